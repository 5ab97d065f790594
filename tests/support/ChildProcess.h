#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

// Runs the real program binary as a child with its standard streams wired as a case asks, and collects
// what it writes and how it ends.

enum class Stream : std::uint8_t {
    Pipe,       // a pipe the test reads (output), or that holds RunSetup's inputText and is closed (input)
    HeldOpen,   // input only: a pipe whose write end the test keeps open until it writes or closes it
    DevNull,    // /dev/null, open for the stream's own direction
    DevFull,    // output only: /dev/full, where every write fails with ENOSPC
    Closed,     // the descriptor is not open at all
    WrongWay,   // open, but only for the other direction
    PathOnly,   // open only to name a file (O_PATH), for neither reading nor writing
    ReaderGone, // output only: a pipe whose read end is already closed
    Directory,  // input only: a directory, which cannot be read
    Terminal,   // a pseudo-terminal in raw mode, which the test reads (output) or types into (input)
    FullPipe,   // output only: a pipe shrunk to one page and filled before the program starts but for
                // RunSetup's pipeRoom bytes, drained by the test only when it finishes the run (the
                // filling is not part of the output)
    SeqPacket,  // input only: a sequenced-packet socket holding RunSetup's inputMessages, its peer closed
    Datagram,   // input only: a datagram socket holding RunSetup's inputMessages, its peer held by the
                // test as a HeldOpen input's writer is (a datagram socket has no end of input)
    File,       // output: a file of its own, opened for appending after RunSetup's fileFilling bytes, and
                // read back when the program ends (the filling is not part of the output); input: a file
                // of its own holding RunSetup's inputText
};

// No limit, for either of RunSetup's limits.
inline constexpr std::size_t NoFileSizeLimit = SIZE_MAX;

struct RunSetup {
    Stream input = Stream::DevNull;
    Stream output = Stream::Pipe;
    std::string fault;        // the shim's fault name; empty runs the binary without the shim
    bool nonBlocking = false; // the child's two streams are non-blocking, as another program may leave them
    // The shim's file, when not this build's own. The initialiser keeps GCC's missing-initialiser warning
    // quiet for the tables that leave it out.
    std::string shim{};          // NOLINT(readability-redundant-member-init)
    std::size_t fileFilling = 0; // bytes a File output holds before the program starts
    // The child's limit on the size of the files it writes (RLIMIT_FSIZE), in bytes, if any.
    std::size_t fileSizeLimit = NoFileSizeLimit;
    std::string inputText{}; // NOLINT(readability-redundant-member-init)
    // The child's limit on its address space (RLIMIT_AS, a shell's ulimit -v), in bytes, if any.
    std::size_t addressSpaceLimit = NoFileSizeLimit;
    // A signal the child starts with ignored, as nohup or a shell's background job starts a program.
    int ignoredSignal = 0;
    std::size_t pipeRoom = 0; // bytes a FullPipe leaves free
    // The messages a SeqPacket or Datagram input holds.
    std::vector<std::string> inputMessages{}; // NOLINT(readability-redundant-member-init)
};

struct Child {
    pid_t pid = -1;
    int input = -1;          // the test's end of a HeldOpen, Datagram or Terminal input, else -1
    int output = -1;         // the test's end of a Pipe or Terminal output, else -1
    int error = -1;          // the test's end of standard error, always a pipe
    int sharedInput = -1;    // for non-blocking runs, the test's copy of the child's input description
    int sharedOutput = -1;   // and of its output description, to see their flags after it ends
    int file = -1;           // the test's own reading copy of a File output, else -1
    int inputCopy = -1;      // the test's copy of a Pipe, HeldOpen, File or socket input's description, else -1
    std::size_t filling = 0; // bytes of a FullPipe's or a File's filling that precede the child's output
    std::string linkFolder;  // a folder made to preload the shim through a link, removed at the end
};

struct Outcome {
    std::string output;
    std::string error;
    int status = -1;              // the exit status, or 128 + signal number when killed by a signal
    bool timedOut = false;        // the child had to be killed because it did not end in time
    bool leftNonBlocking = false; // non-blocking runs: both streams were still non-blocking after the end
    std::string inputLeft{}; // NOLINT(readability-redundant-member-init): what the next reader of a Pipe, HeldOpen,
                             // File or socket input found there
};

// Starts program, or this build's own binary when program is empty. The child is killed when the thread
// that started it ends, however it ends, so that no test leaves a program running behind it.
[[nodiscard]] Child StartProgram(const RunSetup& setup, const std::string& program = {});

// Collects whatever the child writes within quiet, returning once nothing more arrives for that long.
[[nodiscard]] std::string ReadFor(Child& child, std::chrono::milliseconds quiet);

// True once the child itself is blocked reading its standard input, false if it ends or limit passes first.
[[nodiscard]] bool WaitUntilReadingInput(const Child& child, std::chrono::milliseconds limit);

// Each process but the test's own whose standard input, output or error is the test's pipe of the child's
// output or error: its id and command line.
[[nodiscard]] std::vector<std::string> OthersWithItsStreams(const Child& child);

// A /proc file's whole text, or what was read of it before its process went (read then fails with ESRCH,
// which a stream's buffer would throw as an exception).
[[nodiscard]] std::string ReadProcFile(const std::string& path);

// True once the child sleeps in a system call, waiting for something, false if it ends or limit passes.
[[nodiscard]] bool WaitUntilBlocked(const Child& child, std::chrono::milliseconds limit);

// True while the child has not ended.
[[nodiscard]] bool IsRunning(const Child& child);

// The processor time the child has used so far, in its own code and in the kernel on its behalf.
[[nodiscard]] std::chrono::milliseconds ProcessorTime(const Child& child);

// Sends bytes to a HeldOpen or Terminal input, or as one message to a Datagram input.
void SendInput(const Child& child, const std::string& bytes);

// Closes the test's ends of Terminal input and output, as a terminal that hangs up does.
void HangUp(Child& child);

// Reads all remaining output and waits for the child, killing it if it is not done within limit, then
// reads what it left of its input. A HeldOpen input stays open until the child ends, so a child that
// waits for it is caught by the limit.
[[nodiscard]] Outcome FinishProgram(Child& child, std::string alreadyRead = {},
                                    std::chrono::milliseconds limit = std::chrono::seconds(20));

[[nodiscard]] inline Outcome RunProgram(const RunSetup& setup, const std::string& program = {})
{
    Child child = StartProgram(setup, program);
    return FinishProgram(child);
}
