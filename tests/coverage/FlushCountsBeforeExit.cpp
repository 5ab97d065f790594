// Linked into the coverage build's program alone, with the linker's --wrap=_Exit and --wrap=raise: every
// call the program makes to either comes here first, so that the counts of a run ended by the run-time
// error stop, or by a signal after its pending output was sent, are written.

extern "C" {

void __gcov_dump();                         // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
[[noreturn]] void __real__Exit(int status); // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
[[noreturn]] void __wrap__Exit(int status); // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
int __real_raise(int signal);               // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
int __wrap_raise(int signal);               // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

void __wrap__Exit(int status)
{
    __gcov_dump();
    __real__Exit(status);
}

int __wrap_raise(int signal)
{
    __gcov_dump();
    return __real_raise(signal);
}

} // extern "C"
