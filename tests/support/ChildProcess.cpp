#include "ChildProcess.h"

#include "PreloadPath.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

void Check(bool ok, const char* what)
{
    if (!ok) {
        throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
    }
}

// A socket of type holding messages, each sent whole; returns the child's end. A sequenced-packet peer
// is closed, so that the child sees the end of input; a datagram socket has no end of input, so its peer
// goes to peerEnd, for the test to send more.
int OpenMessageInput(int type, const std::vector<std::string>& messages, int& peerEnd)
{
    std::array<int, 2> ends{};
    Check(socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, ends.data()) == 0, "socketpair");
    for (const std::string& message : messages) {
        Check(send(ends[1], message.data(), message.size(), 0) == static_cast<ssize_t>(message.size()), "send");
    }
    if (type == SOCK_DGRAM) {
        peerEnd = ends[1];
    } else {
        close(ends[1]);
    }
    return ends[0];
}

// The descriptor the child gets for one stream, opened in the parent; -1 leaves the stream closed.
// For pipes and terminals the parent's end goes to parentEnd; a Pipe input is given inputText first, and
// a socket input its messages.
int OpenChildEnd(Stream stream, bool forOutput, int& parentEnd, const std::string& inputText = {},
                 const std::vector<std::string>& messages = {})
{
    switch (stream) {
    case Stream::Pipe:
    case Stream::FullPipe:
    case Stream::HeldOpen:
    case Stream::ReaderGone: {
        std::array<int, 2> ends{};
        Check(pipe2(ends.data(), O_CLOEXEC) == 0, "pipe");
        const int childEnd = forOutput ? ends[1] : ends[0];
        const int otherEnd = forOutput ? ends[0] : ends[1];
        if (stream == Stream::ReaderGone || (stream == Stream::Pipe && !forOutput)) {
            const auto given = static_cast<ssize_t>(inputText.size());
            Check(inputText.empty() || write(otherEnd, inputText.data(), inputText.size()) == given, "write");
            close(otherEnd);
        } else {
            parentEnd = otherEnd;
        }
        return childEnd;
    }
    case Stream::SeqPacket:
    case Stream::Datagram:
        return OpenMessageInput(stream == Stream::SeqPacket ? SOCK_SEQPACKET : SOCK_DGRAM, messages, parentEnd);
    case Stream::DevNull:
        return open("/dev/null", (forOutput ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    case Stream::DevFull:
        return open("/dev/full", O_WRONLY | O_CLOEXEC);
    case Stream::Closed:
    case Stream::File:
        return -1;
    case Stream::WrongWay:
        return open("/dev/null", (forOutput ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
    case Stream::PathOnly:
        return open("/dev/null", O_PATH | O_CLOEXEC);
    case Stream::Directory:
        return open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    case Stream::Terminal: {
        int master = -1;
        int slave = -1;
        Check(openpty(&master, &slave, nullptr, nullptr, nullptr) == 0, "openpty");
        termios raw{};
        Check(tcgetattr(slave, &raw) == 0, "tcgetattr");
        cfmakeraw(&raw);
        Check(tcsetattr(slave, TCSANOW, &raw) == 0, "tcsetattr");
        Check(fcntl(master, F_SETFD, FD_CLOEXEC) == 0 && fcntl(slave, F_SETFD, FD_CLOEXEC) == 0, "fcntl");
        parentEnd = master;
        return slave;
    }
    }
    return -1;
}

// Makes a scratch file holding contents, already unlinked so that nothing is left behind; returns the
// child's end, opened with flags, and the test's own end, open for reading and writing, in testEnd.
int OpenScratchFile(const std::string& contents, int flags, int& testEnd)
{
    char name[] = "/tmp/roundtrip-stream.XXXXXX";
    testEnd = mkostemp(name, O_CLOEXEC);
    Check(testEnd >= 0, "mkostemp");
    const int childEnd = open(name, flags | O_CLOEXEC);
    Check(childEnd >= 0 && unlink(name) == 0, "open");
    Check(write(testEnd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size()), "write");
    return childEnd;
}

// A File output holds filling bytes; the child appends, and the test reads it back through readEnd.
int OpenFileOutput(std::size_t filling, int& readEnd)
{
    return OpenScratchFile(std::string(filling, '.'), O_WRONLY | O_APPEND, readEnd);
}

// A File input holds text; copy is the test's own copy of the child's description, sharing its offset.
int OpenFileInput(const std::string& text, int& copy)
{
    int testEnd = -1;
    const int childEnd = OpenScratchFile(text, O_RDONLY, testEnd);
    close(testEnd);
    copy = fcntl(childEnd, F_DUPFD_CLOEXEC, 0);
    Check(copy >= 0, "fcntl");
    return childEnd;
}

// Makes the open file description behind fd non-blocking; returns its flags from before.
int AddNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    Check(flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0, "fcntl");
    return flags;
}

// Closes each descriptor that is open and marks it closed (-1).
void CloseHeld(std::initializer_list<int*> fds)
{
    for (int* fd : fds) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

// Shrinks the pipe whose write end is fd to its smallest size, one page, and fills it but for room bytes;
// returns the bytes written.
std::size_t FillPipe(int fd, std::size_t room)
{
    const int size = fcntl(fd, F_SETPIPE_SZ, 1);
    Check(size > 0, "F_SETPIPE_SZ");
    // Non-blocking only while filling, so that the write stops where the pipe is full.
    const int flags = AddNonBlocking(fd);
    const std::string chunk(256, '.');
    const std::size_t wanted = static_cast<std::size_t>(size) - std::min(room, static_cast<std::size_t>(size));
    std::size_t filled = 0;
    while (filled < wanted) {
        const ssize_t written = write(fd, chunk.data(), std::min(chunk.size(), wanted - filled));
        if (written < 0) {
            Check(errno == EAGAIN, "write");
            break;
        }
        filled += static_cast<std::size_t>(written);
    }
    Check(fcntl(fd, F_SETFL, flags) == 0, "fcntl");
    return filled;
}

// Makes the open file description behind fd non-blocking and returns the test's own copy of it.
int ShareNonBlocking(int fd)
{
    if (fd < 0) {
        return -1;
    }
    static_cast<void>(AddNonBlocking(fd));
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    Check(copy >= 0, "fcntl");
    return copy;
}

// True when the description behind fd is non-blocking; a missing one (-1) counts as such.
bool IsNonBlocking(int fd)
{
    return fd < 0 || (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0;
}

// The words of the command that starts this build's program before its path: empty when it runs directly.
std::vector<std::string> LauncherWords()
{
    std::vector<std::string> words;
    // Configured per build: empty when the program runs directly.
    std::string_view rest = ROUNDTRIP_PROGRAM_LAUNCHER; // NOLINT(readability-redundant-string-init)
    while (!rest.empty()) {
        const std::size_t end = rest.find('|');
        words.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    return words;
}

// The fields of the child's /proc stat line after its command name, from its state on; empty when the
// line cannot be read. The name, in parentheses, may hold spaces and ')' itself, so it ends at the last ')'.
std::string StatFields(const Child& child)
{
    const std::string stat = ReadProcFile("/proc/" + std::to_string(child.pid) + "/stat");
    const std::size_t end = stat.rfind(')');
    return end == std::string::npos ? std::string{} : stat.substr(end + 1);
}

// Appends what one read from fd gives; false at end of stream (a terminal whose slave closed says EIO).
bool ReadSome(int fd, std::string& into)
{
    std::array<char, 4096> chunk{};
    for (;;) {
        const ssize_t got = read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        into.append(chunk.data(), static_cast<std::size_t>(got));
        return true;
    }
}

} // namespace

Child StartProgram(const RunSetup& setup, const std::string& program)
{
    Child child;
    const int input = setup.input == Stream::File
                          ? OpenFileInput(setup.inputText, child.inputCopy)
                          : OpenChildEnd(setup.input, false, child.input, setup.inputText, setup.inputMessages);
    if (setup.input == Stream::Pipe || setup.input == Stream::HeldOpen || setup.input == Stream::SeqPacket ||
        setup.input == Stream::Datagram) {
        child.inputCopy = fcntl(input, F_DUPFD_CLOEXEC, 0);
        Check(child.inputCopy >= 0, "fcntl");
    }
    const int output = setup.output == Stream::File ? OpenFileOutput(setup.fileFilling, child.file)
                                                    : OpenChildEnd(setup.output, true, child.output);
    if (setup.output == Stream::FullPipe) {
        child.filling = FillPipe(output, setup.pipeRoom);
    }
    if (setup.output == Stream::File) {
        child.filling = setup.fileFilling;
    }
    if (setup.nonBlocking) {
        child.sharedInput = ShareNonBlocking(input);
        child.sharedOutput = ShareNonBlocking(output);
    }
    int errorPipe[2];
    Check(pipe2(errorPipe, O_CLOEXEC) == 0, "pipe");
    child.error = errorPipe[0];

    // This build's own program starts through the launcher, if there is one; another build's directly.
    std::vector<std::string> words = program.empty() ? LauncherWords() : std::vector<std::string>{};
    // The guest's environment reaches an emulated program only through the emulator's -E, and a preload
    // in the emulator's own environment would be applied to the emulator.
    const bool emulated = !words.empty();
    // On Windows a fault comes from the stand-in library beside a copy of the program, on Linux from the
    // shim preloaded into it.
    // Configured per build: empty on Linux.
    constexpr std::string_view FaultedProgram = ROUNDTRIP_FAULTED_PROGRAM; // NOLINT(readability-redundant-string-init)
    // cppcheck-suppress knownConditionTrueFalse ; set per build, so constant in any one
    const bool standIn = !setup.fault.empty() && !FaultedProgram.empty();
    // cppcheck-suppress knownConditionTrueFalse ; set per build, so constant in any one
    const bool preloaded = !setup.fault.empty() && !standIn;
    const std::string preload =
        preloaded ? PreloadPath(setup.shim.empty() ? ROUNDTRIP_FAULT_SHIM : setup.shim, child.linkFolder) : "";
    Check(!preloaded || !preload.empty(), "linking the shim into a plain folder");
    if (preloaded && emulated) {
        words.insert(words.end(), {"-E", "LD_PRELOAD=" + preload});
    }
    if (!program.empty()) {
        words.push_back(program);
    } else {
        // cppcheck-suppress knownConditionTrueFalse ; set per build, so constant in any one
        words.emplace_back(standIn ? FaultedProgram : ROUNDTRIP_PROGRAM);
    }
    // execv's list, ended by a null pointer.
    std::vector<char*> argv(words.size() + 1, nullptr);
    // cppcheck-suppress constParameterReference ; execv takes char*, which only a non-const string's data() gives
    std::transform(words.begin(), words.end(), argv.begin(), [](std::string& word) { return word.data(); });
    // The child reports a failed exec through this pipe, which a successful exec closes unwritten.
    int execReport[2];
    Check(pipe2(execReport, O_CLOEXEC) == 0, "pipe");

    const pid_t parent = getpid();
    child.pid = fork();
    Check(child.pid >= 0, "fork");
    if (child.pid == 0) {
        // In the child only async-signal-safe calls: tie its life to the test's, wire the three streams,
        // set the limit and the signal a shell would give it, then exec. A test killed by its time limit
        // before the tie was made has already gone, and the child goes too.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
            _exit(126);
        }
        const int wanted[3] = {input, output, errorPipe[1]};
        int moved[3];
        for (int fd = 0; fd < 3; ++fd) {
            moved[fd] = wanted[fd] < 0 ? -1 : fcntl(wanted[fd], F_DUPFD_CLOEXEC, 10);
        }
        for (int fd = 0; fd < 3; ++fd) {
            if (moved[fd] < 0) {
                close(fd);
            } else if (dup2(moved[fd], fd) < 0) {
                _exit(126);
            }
        }
        for (const auto& [resource, bytes] :
             {std::pair{RLIMIT_FSIZE, setup.fileSizeLimit}, std::pair{RLIMIT_AS, setup.addressSpaceLimit}}) {
            const rlimit limit{bytes, bytes};
            if (bytes != NoFileSizeLimit && setrlimit(resource, &limit) != 0) {
                _exit(126);
            }
        }
        // A test runner that ignores or blocks a signal (autopkgtest ignores the interrupt, say) would
        // hide what it does to a shell's child: the size limit's, and those that end a program.
        for (const int ending : {SIGXFSZ, SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
            static_cast<void>(signal(ending, SIG_DFL));
        }
        sigset_t none{};
        if (sigemptyset(&none) != 0 || sigprocmask(SIG_SETMASK, &none, nullptr) != 0) {
            _exit(126);
        }
        if (setup.ignoredSignal != 0) {
            static_cast<void>(signal(setup.ignoredSignal, SIG_IGN));
        }
        // A program a test ends by a signal that dumps core leaves no core file behind.
        const rlimit noCore{0, 0};
        if (setrlimit(RLIMIT_CORE, &noCore) != 0) {
            _exit(126);
        }
        if (!setup.fault.empty()) {
            if (preloaded && !emulated) {
                setenv("LD_PRELOAD", preload.c_str(), 1);
            }
            setenv("ROUNDTRIP_FAULT", setup.fault.c_str(), 1);
        }
        execv(argv[0], argv.data());
        const int error = errno;
        // Should the report itself fail, the parent still sees the child end with 127.
        [[maybe_unused]] const ssize_t reported = write(execReport[1], &error, sizeof error);
        _exit(127);
    }
    close(execReport[1]);
    int execError = 0;
    const ssize_t reported = read(execReport[0], &execError, sizeof execError);
    close(execReport[0]);
    if (reported == static_cast<ssize_t>(sizeof execError)) {
        errno = execError;
        Check(false, ("could not start " + words.front()).c_str());
    }
    for (const int fd : {input, output, errorPipe[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    return child;
}

std::string ReadFor(Child& child, std::chrono::milliseconds quiet)
{
    std::string got;
    pollfd watched{child.output, POLLIN, 0};
    while (child.output >= 0 && poll(&watched, 1, static_cast<int>(quiet.count())) > 0) {
        if (!ReadSome(child.output, got)) {
            break;
        }
    }
    return got;
}

bool WaitUntilReadingInput(const Child& child, std::chrono::milliseconds limit)
{
    // /proc/PID/task/TID/syscall names the system call a blocked thread sits in: read (0 on x86-64, 3 on
    // 32-bit x86) with a descriptor as its first argument, which must name the same pipe or terminal as
    // the child's descriptor 0. Only the child's own threads count: under Wine the program runs in the
    // loader process the test started, and one that the loader started again elsewhere would not do.
    const std::filesystem::path process = "/proc/" + std::to_string(child.pid);
    std::error_code error;
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        const std::filesystem::path input = std::filesystem::read_symlink(process / "fd" / "0", error);
        if (error) {
            return false;
        }
        for (const auto& task : std::filesystem::directory_iterator(process / "task", error)) {
            std::ifstream file(task.path() / "syscall");
            std::string number;
            std::string firstArgument;
            if (!(file >> number >> firstArgument) || (number != "0" && number != "3")) {
                continue;
            }
            const std::string fd = std::to_string(std::stoul(firstArgument, nullptr, 16));
            if (std::filesystem::read_symlink(process / "fd" / fd, error) == input && !error) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string ReadProcFile(const std::string& path)
{
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    while (ReadSome(fd, text)) {
    }
    close(fd);
    return text;
}

std::vector<std::string> OthersWithItsStreams(const Child& child)
{
    // A pipe end shows in /proc/PID/fd as "pipe:[INODE]", the inode of the pipe that the test reads.
    std::vector<std::string> pipes;
    for (const int fd : {child.output, child.error}) {
        struct stat status = {};
        if (fd >= 0 && fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) {
            pipes.push_back("pipe:[" + std::to_string(status.st_ino) + "]");
        }
    }
    const std::string self = std::to_string(getpid());
    std::vector<std::string> holders;
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos || name == self) {
            continue;
        }
        for (const char* stream : {"0", "1", "2"}) {
            const std::string target = std::filesystem::read_symlink(process.path() / "fd" / stream, error).string();
            if (!error && std::find(pipes.begin(), pipes.end(), target) != pipes.end()) {
                std::string holder = name + " " + ReadProcFile((process.path() / "cmdline").string());
                std::replace(holder.begin(), holder.end(), '\0', ' ');
                holders.push_back(holder);
                break;
            }
        }
    }
    return holders;
}

bool WaitUntilBlocked(const Child& child, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    int sleepingReads = 0;
    while (Clock::now() < deadline && IsRunning(child)) {
        std::istringstream fields(StatFields(child));
        std::string state;
        // Sleeping in two reads 50 ms apart: not a passing wait inside a computation.
        sleepingReads = fields >> state && state == "S" ? sleepingReads + 1 : 0;
        if (sleepingReads == 2) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool IsRunning(const Child& child)
{
    siginfo_t info{};
    // WNOWAIT leaves an ended child to be collected by FinishProgram.
    return waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

std::chrono::milliseconds ProcessorTime(const Child& child)
{
    std::istringstream fields(StatFields(child));
    Check(!fields.str().empty(), "reading the child's /proc stat");
    // The state, then ten fields, then user and system time in clock ticks.
    std::string skipped;
    for (int field = 0; field < 11; ++field) {
        fields >> skipped;
    }
    long long user = 0;
    long long system = 0;
    fields >> user >> system;
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    return std::chrono::milliseconds((user + system) * 1000 / ticksPerSecond);
}

void SendInput(const Child& child, const std::string& bytes)
{
    Check(child.input >= 0, "the child's input is not held open");
    Check(write(child.input, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write");
}

void HangUp(Child& child)
{
    // Output first, so that the program, woken by its input's end, finds its output gone too.
    CloseHeld({&child.output, &child.input});
}

Outcome FinishProgram(Child& child, std::string alreadyRead, std::chrono::milliseconds limit)
{
    Outcome outcome;
    outcome.output = std::move(alreadyRead);
    const auto deadline = Clock::now() + limit;
    std::array<pollfd, 2> watched{{{child.output, POLLIN, 0}, {child.error, POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&outcome.output, &outcome.error};
    bool shared = child.sharedInput >= 0 || child.sharedOutput >= 0;
    while (watched[0].fd >= 0 || watched[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            outcome.timedOut = true;
            kill(child.pid, SIGKILL);
            break;
        }
        // The test's copies of the child's descriptions keep its output from ending, so while it holds
        // them it looks every 50 ms whether the child has ended, then reads their flags and lets go.
        const int wait = shared ? std::min(50, static_cast<int>(left.count())) : static_cast<int>(left.count());
        if (poll(watched.data(), watched.size(), wait) < 0 && errno != EINTR) {
            break;
        }
        for (std::size_t i = 0; i < watched.size(); ++i) {
            if (watched[i].fd >= 0 && watched[i].revents != 0 && !ReadSome(watched[i].fd, *sinks[i])) {
                watched[i].fd = -1;
            }
        }
        if (shared && !IsRunning(child)) {
            outcome.leftNonBlocking = IsNonBlocking(child.sharedInput) && IsNonBlocking(child.sharedOutput);
            CloseHeld({&child.sharedInput, &child.sharedOutput});
            shared = false;
        }
    }
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    RemovePreloadLink(child.linkFolder);
    if (child.file >= 0) {
        Check(lseek(child.file, 0, SEEK_SET) == 0, "lseek");
        while (ReadSome(child.file, outcome.output)) {
        }
    }
    // The input's writer closes its end, so that the next reader sees the end of what was left; the next
    // reader does not wait, as a datagram socket, which has no end, would have it do.
    CloseHeld({&child.input});
    if (child.inputCopy >= 0) {
        static_cast<void>(AddNonBlocking(child.inputCopy));
    }
    while (child.inputCopy >= 0 && ReadSome(child.inputCopy, outcome.inputLeft)) {
    }
    CloseHeld({&child.output, &child.error, &child.sharedInput, &child.sharedOutput, &child.file, &child.inputCopy});
    // The filling comes out first; only what follows it is the child's.
    if (outcome.output.size() >= child.filling && outcome.output.find_first_not_of('.') >= child.filling) {
        outcome.output.erase(0, child.filling);
    }
    return outcome;
}
