// Linked into the coverage build's program alone, with the linker's --wrap=_Exit: every call the program
// makes to _Exit comes here first, so that the counts of a run ended by the run-time error stop are written.

extern "C" {

void __gcov_dump();                         // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
[[noreturn]] void __real__Exit(int status); // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
[[noreturn]] void __wrap__Exit(int status); // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

void __wrap__Exit(int status)
{
    __gcov_dump();
    __real__Exit(status);
}

} // extern "C"
