// The real binary as a user meets it: real pipes, files, terminals and the real library, with faults
// injected by the preloaded shim. Outputs are compared byte for byte after Mask().

#include "ChildProcess.h"
#include "FaultRules.h"
#include "PreloadPath.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr std::string_view Digits = "0123456789";
// The hexadecimal digits of a run-time error's code address.
constexpr std::size_t AddressDigits = 8;

// Whether a text is one or more characters, each of the set given.
bool AllOf(std::string_view text, std::string_view set)
{
    return !text.empty() && text.find_first_not_of(set) == std::string_view::npos;
}

// Whether a text is the first word given, then digits alone, then the second.
bool DigitsBetween(std::string_view text, std::string_view before, std::string_view after)
{
    return text.size() > before.size() + after.size() && text.starts_with(before) && text.ends_with(after) &&
           AllOf(text.substr(before.size(), text.size() - before.size() - after.size()), Digits);
}

// The digits of a report's timing line, its fifth, each of the four lines before it ending in CR LF and
// holding neither CR nor LF, and the timing line digits alone before its CR LF; empty when there is none.
// Hand-written, as are the other forms here, since std::regex slows the build of this file threefold.
std::string_view TimingDigits(std::string_view text)
{
    std::size_t at = 0;
    for (int line = 0; line < 4; ++line) {
        at = text.find_first_of("\r\n", at);
        if (at == std::string_view::npos || text.compare(at, 2, "\r\n") != 0) {
            return {};
        }
        at += 2;
    }
    const std::size_t end = text.find_first_not_of(Digits, at);
    if (end == at || end == std::string_view::npos || text.compare(end, 2, "\r\n") != 0) {
        return {};
    }
    return text.substr(at, end - at);
}

// Where the code address of each run-time error line lies in a text: after "Runtime error ", three
// characters of the status padded with spaces and " at ", eight upper-case hexadecimal digits and CR LF.
std::vector<std::size_t> RuntimeErrorAddresses(std::string_view text)
{
    constexpr std::string_view Lead = "Runtime error ";
    std::vector<std::size_t> addresses;
    for (std::size_t at = text.find(Lead); at != std::string_view::npos; at = text.find(Lead, at + 1)) {
        const std::string_view rest = text.substr(at + Lead.size());
        if (rest.size() >= 7 + AddressDigits + 2 && AllOf(rest.substr(0, 3), " 0123456789") &&
            rest.substr(3, 4) == " at " && AllOf(rest.substr(7, AddressDigits), "0123456789ABCDEF") &&
            rest.substr(7 + AddressDigits, 2) == "\r\n") {
            addresses.push_back(at + Lead.size() + 7);
        }
    }
    return addresses;
}

// Wine's console hides the cursor before each write a Windows program makes to it and shows it after:
// those codes are Wine's, not the program's.
std::string WithoutWineCursorCodes(const std::string& text)
{
    if (!ROUNDTRIP_TARGET_WINDOWS) {
        return text;
    }
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
        if (text.compare(at, 5, "\x1b[?25") == 0 && at + 5 < text.size() &&
            (text[at + 5] == 'l' || text[at + 5] == 'h')) {
            at += 6;
        } else {
            kept += text[at++];
        }
    }
    return kept;
}

// An emulated program that a signal ends with a core dump has qemu say so on standard error: the
// emulator's words, not the program's.
std::string WithoutEmulatorSignalReport(const std::string& error)
{
    constexpr std::string_view Lead = "qemu: uncaught target signal ";
    const std::size_t end = error.find('\n');
    if (std::string_view(ROUNDTRIP_PROGRAM_LAUNCHER).empty() || !error.starts_with(Lead) || end == std::string::npos) {
        return error;
    }
    return error.substr(end + 1);
}

// The two variable parts of a report, checked for their form and replaced by fixed marks: the timing
// line becomes "#", a run-time error's code address becomes "########".
std::string Mask(const std::string& written)
{
    std::string masked = WithoutWineCursorCodes(written);
    if (masked.rfind("UCL-Version:", 0) == 0) {
        const std::string_view digits = TimingDigits(masked);
        if (!digits.empty()) {
            masked.replace(static_cast<std::size_t>(digits.data() - masked.data()), digits.size(), "#");
        }
    }
    for (const std::size_t address : RuntimeErrorAddresses(masked)) {
        masked.replace(address, AddressDigits, AddressDigits, '#');
    }
    return masked;
}

const std::string Head = "UCL-Version:        1.03\r\n"
                         "UCL-Date:           Jul 20 2004\r\n";
const std::string Original = "\r\n"
                             "Original Size:      1048576\r\n";
// The compressed size is UCL 1.03's for this fixed text: another library release may change it.
const std::string Sizes = "\r\n"
                          "Compressed Size:    344787\r\n"
                          "Compression Ratio:  68 %\r\n";
const std::string Decompressed = "\r\n"
                                 "Decompressed Size:  1048576\r\n";
const std::string Prompt = "\r\n"
                           "Press Enter to exit\r\n";
const std::string FullReport = Head + Original + "#\r\n" + Sizes + Decompressed + Prompt;

std::string Stop(int code)
{
    char line[64];
    static_cast<void>(std::snprintf(line, sizeof line, "Runtime error %3d at ########\r\n", code));
    return line;
}

struct Case {
    const char* name = nullptr;
    RunSetup setup;
    std::string output;
    std::string error;
    int status = 0;
};

void ExpectOutcome(const Case& test, const Outcome& outcome)
{
    SCOPED_TRACE(test.name);
    EXPECT_FALSE(outcome.timedOut) << "the program did not end by itself";
    // 127 is what a loader or an emulator answers when the program cannot start at all.
    EXPECT_NE(outcome.status, 127) << "the program could not start: " << outcome.error;
    EXPECT_EQ(Mask(outcome.output), test.output);
    EXPECT_EQ(Mask(outcome.error), test.error);
    EXPECT_EQ(outcome.status, test.status);
}

// Runs the program as RunProgram does, but drains a full pipe, and gives held-open input its line, only
// once the program waits on it (or has ended), so that the wait does happen.
Outcome RunUntilItWaits(const RunSetup& setup)
{
    Child child = StartProgram(setup);
    const bool waits = setup.input == Stream::HeldOpen || setup.output == Stream::FullPipe;
    if (waits && WaitUntilBlocked(child, 20s) && setup.input == Stream::HeldOpen) {
        SendInput(child, "\n");
    }
    return FinishProgram(child);
}

TEST(Program, WritesTheWholeReport)
{
    ExpectOutcome({"plain run", {Stream::DevNull, Stream::Pipe, ""}, FullReport, "", 0},
                  RunProgram({Stream::DevNull, Stream::Pipe, ""}));
}

constexpr const char* NoShimReason =
    "a sanitized binary cannot take the preloaded shim; these cases run in the plain build";

TEST(Program, ReportsEveryLibraryAndMemoryFailure)
{
    if (!ROUNDTRIP_SHIM_USABLE) {
        GTEST_SKIP() << NoShimReason;
    }
    const std::vector<Case> cases{
        // stdin is held open and never written: the refused start-up must not wait for it
        {"start-up refused", {Stream::HeldOpen, Stream::Pipe, "init-refused"}, "ucl_init failed\r\n", "", 0},
        {"compression error",
         {Stream::DevNull, Stream::Pipe, "compress-error"},
         Head + Original + "#\r\nCompression Error: -2\r\n" + Prompt,
         "",
         0},
        {"decompression error",
         {Stream::DevNull, Stream::Pipe, "decompress-error"},
         Head + Original + "#\r\n" + Sizes + "Decompression Error: -201\r\n" + Prompt,
         "",
         0},
        {"no memory for the text", {Stream::DevNull, Stream::Pipe, "oom-text"}, Head + Stop(203), "", 203},
        {"no memory for the compressed buffer",
         {Stream::DevNull, Stream::Pipe, "oom-compressed"},
         Head + Original + Stop(203),
         "",
         203},
        {"no working memory for the library",
         {Stream::DevNull, Stream::Pipe, "oom-library"},
         Head + Original + Stop(203),
         "",
         203},
        // the stop cannot send the pending lines, so its own line goes to standard error
        {"no memory for the text, output to a full disk",
         {Stream::DevNull, Stream::DevFull, "oom-text"},
         "",
         Stop(203),
         203},
        {"the shim without a fault passes through", {Stream::DevNull, Stream::Pipe, "none"}, FullReport, "", 0},
    };
    for (const Case& test : cases) {
        ExpectOutcome(test, RunProgram(test.setup));
    }
}

// The timing line is the compressor call's duration: slow steps just before and after the call (the
// shim's sleeps in the buffer's allocation and in the decoder) must not show in it.
TEST(Program, TimesTheCompressorCallAndNothingElse)
{
    if (!ROUNDTRIP_SHIM_USABLE) {
        GTEST_SKIP() << NoShimReason;
    }
    // The shim's clock runs inside the program's two counter readings, so truncation to whole
    // milliseconds alone keeps the printed figure above the call's time less one. Above it, the time
    // between the readings and the shim's clock is scheduling and, under an emulator, first-time
    // translation: unbounded in principle, so allowed up to half a sleep, which must not show.
    constexpr double TruncationBelow = 1.0;
    constexpr double OverheadAbove = FaultRules::SlowCallMilliseconds / 2.0;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        const Outcome outcome = RunProgram({Stream::DevNull, Stream::Pipe, "timed"});
        ASSERT_EQ(outcome.status, 0);
        constexpr std::string_view Measured = "compress-call-ns ";
        const std::string_view printed = TimingDigits(outcome.output);
        ASSERT_FALSE(printed.empty()) << outcome.output;
        ASSERT_TRUE(DigitsBetween(outcome.error, Measured, "\n")) << outcome.error;
        const double printedMilliseconds = std::stod(std::string(printed));
        const double callMilliseconds = std::stod(outcome.error.substr(Measured.size())) / 1e6;
        EXPECT_GE(callMilliseconds, FaultRules::SlowCallMilliseconds)
            << "the shim's sleep inside the call did not happen";
        EXPECT_GT(printedMilliseconds, callMilliseconds - TruncationBelow);
        EXPECT_LT(printedMilliseconds, callMilliseconds + OverheadAbove);
    }
}

// A clone may lie in any folder: a shim whose path holds the characters that split a preload list (space
// and colon) or the emulator's list of guest variables (comma) still reaches the program.
TEST(Program, TakesTheShimFromAFolderOfAnyName)
{
    if (!ROUNDTRIP_SHIM_USABLE) {
        GTEST_SKIP() << NoShimReason;
    }
    if (ROUNDTRIP_TARGET_WINDOWS) {
        GTEST_SKIP() << "a Windows program's faults come from the stand-in library beside it, not a preload list";
    }
    std::string scratch = "/tmp/roundtrip-test.XXXXXX";
    ASSERT_NE(mkdtemp(scratch.data()), nullptr);
    const std::string folder = scratch + "/my dir, with: marks";
    const std::string shim = folder + "/fault shim.so";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    {
        std::ifstream from(ROUNDTRIP_FAULT_SHIM, std::ios::binary);
        std::ofstream to(shim, std::ios::binary);
        to << from.rdbuf();
        ASSERT_TRUE(from && to) << "could not copy the shim to " << shim;
    }
    RunSetup setup{Stream::DevNull, Stream::Pipe, "compress-error"};
    setup.shim = shim;
    const Outcome outcome = RunProgram(setup);
    unlink(shim.c_str());
    rmdir(folder.c_str());
    rmdir(scratch.c_str());
    ExpectOutcome(
        {"shim in an oddly named folder", setup, Head + Original + "#\r\nCompression Error: -2\r\n" + Prompt, "", 0},
        outcome);
}

// The numbers a console failure ends the program with, where the platform's own error number is the one
// reported: Linux's errno values, and a Windows program's GetLastError() values as Wine gives them.
struct ErrorNumbers {
    int diskFull = 0;
    int readerGone = 0;
    int inputClosed = 0;
    int directory = 0;
};
// Windows itself answers 232 (ERROR_NO_DATA) where Wine answers 233 for a reader gone, and starts a
// program whose input is closed with no handle for it (104); Wine gives such a program a handle whose
// reads fail as a directory's do, with 1 (ERROR_INVALID_FUNCTION).
constexpr ErrorNumbers Numbers =
    ROUNDTRIP_TARGET_WINDOWS ? ErrorNumbers{112, 233, 1, 1} : ErrorNumbers{28, 32, 104, 21};

TEST(Program, ReportsEveryConsoleFailure)
{
    const std::vector<Case> cases{
        {"output to a full disk", {Stream::DevNull, Stream::DevFull, ""}, "", Stop(Numbers.diskFull), Numbers.diskFull},
        {"output closed", {Stream::DevNull, Stream::Closed, ""}, "", Stop(105), 105},
        {"output open only for reading", {Stream::DevNull, Stream::WrongWay, ""}, "", Stop(105), 105},
        {"output reader gone",
         {Stream::DevNull, Stream::ReaderGone, ""},
         "",
         Stop(Numbers.readerGone),
         Numbers.readerGone},
        {"input closed",
         {Stream::Closed, Stream::Pipe, ""},
         FullReport + Stop(Numbers.inputClosed),
         "",
         Numbers.inputClosed},
        {"input open only for writing", {Stream::WrongWay, Stream::Pipe, ""}, FullReport + Stop(104), "", 104},
        {"input a directory",
         {Stream::Directory, Stream::Pipe, ""},
         FullReport + Stop(Numbers.directory),
         "",
         Numbers.directory},
        // on a terminal every line has gone out before the stop, which then has nothing pending
        {"input a directory, output a terminal",
         {Stream::Directory, Stream::Terminal, ""},
         FullReport + Stop(Numbers.directory),
         "",
         Numbers.directory},
    };
    for (const Case& test : cases) {
        ExpectOutcome(test, RunProgram(test.setup));
    }
}

// A file that reaches the size limit a shell's ulimit -f sets fails the write that would pass it (EFBIG),
// which ends the program as any failed write does, with what fitted kept.
TEST(Program, StopsAtTheFileSizeLimitWithItsError)
{
    if (ROUNDTRIP_TARGET_WINDOWS) {
        GTEST_SKIP() << "Windows has no limit on the size of a process's files";
    }
    if (ROUNDTRIP_COUNTS_COVERAGE) {
        GTEST_SKIP() << "the coverage build writes its counts to files as it ends, which the limit would cut short";
    }
    constexpr int TooLarge = 27;
    struct LimitCase {
        const char* name = nullptr;
        std::size_t filling = 0;
        std::size_t limit = 0;
    };
    const std::vector<LimitCase> cases{
        {"a fresh file, no room at all", 0, 0},
        {"a fresh file, room for part of the first buffer", 0, 64},
        {"a file already near the limit", 1000, 1024},
    };
    for (const LimitCase& test : cases) {
        RunSetup setup{Stream::DevNull, Stream::File, ""};
        setup.fileFilling = test.filling;
        setup.fileSizeLimit = test.limit;
        ExpectOutcome({test.name, setup, FullReport.substr(0, test.limit - test.filling), Stop(TooLarge), TooLarge},
                      RunProgram(setup));
    }
}

// The statuses the system gives a program that an address-space limit (ulimit -v) leaves too little room,
// as the documents give them: too little for the loader itself, or for the libraries it loads.
TEST(Program, EndsAsTheDocumentsSayUnderAnAddressSpaceLimit)
{
    if (ROUNDTRIP_TARGET_WINDOWS || !std::string_view(ROUNDTRIP_PROGRAM_LAUNCHER).empty()) {
        GTEST_SKIP() << "the limit would bind the emulator that runs this build's program, not the program";
    }
    struct LimitCase {
        const char* name = nullptr;
        std::size_t limit = 0;
        int status = 0;
        std::string_view said; // what standard error holds, in part
    };
    constexpr std::size_t KiB = 1024;
    const std::vector<LimitCase> cases{
        {"too small for the loader", 256 * KiB, 128 + SIGSEGV, ""},
        {"too small for the libraries", 1024 * KiB, 127, "error while loading shared libraries"},
    };
    for (const LimitCase& test : cases) {
        SCOPED_TRACE(test.name);
        RunSetup setup{Stream::DevNull, Stream::Pipe, ""};
        setup.addressSpaceLimit = test.limit;
        const Outcome outcome = RunProgram(setup);
        EXPECT_EQ(outcome.output, "");
        EXPECT_EQ(outcome.status, test.status) << outcome.error;
        EXPECT_NE(outcome.error.find(test.said), std::string::npos) << outcome.error;
    }
}

// The stop's line goes whole to standard error when standard output will not take it whole: a file that
// reaches the size limit within the line, a terminal that has hung up.
TEST(Program, WritesTheStopLineToStandardErrorWhenOutputRefusesIt)
{
    const std::string inputClosedLine = Stop(104);
    if (!ROUNDTRIP_TARGET_WINDOWS && !ROUNDTRIP_COUNTS_COVERAGE) {
        // The limit falls inside the line's first 21 bytes, "Runtime error 104 at ", whatever the timing
        // line's length (one to five digits), so the line's end is cut off.
        RunSetup setup{Stream::Closed, Stream::File, ""};
        setup.fileSizeLimit = FullReport.size() + 12;
        const Outcome outcome = RunProgram(setup);
        const std::string masked = Mask(outcome.output);
        ASSERT_TRUE(masked.starts_with(FullReport)) << masked;
        const std::string cut = masked.substr(FullReport.size());
        EXPECT_TRUE(!cut.empty() && cut.size() < 21 && inputClosedLine.starts_with(cut)) << cut;
        EXPECT_EQ(Mask(outcome.error), inputClosedLine);
        EXPECT_EQ(outcome.status, 104);
    }
    // The read of a terminal that hung up fails with EIO, as does the write of the line.
    constexpr int HungUp = 5;
    if (ROUNDTRIP_TARGET_WINDOWS) {
        GTEST_SKIP() << "Wine fails the read of a terminal that hung up (21, ERROR_NOT_READY) but reports the "
                        "write of the line to it as done, so there is no refusal to see";
    }
    Child child = StartProgram({Stream::Terminal, Stream::Terminal, ""});
    ASSERT_TRUE(WaitUntilReadingInput(child, 20s));
    const std::string early = ReadFor(child, 200ms);
    HangUp(child);
    ExpectOutcome({"terminal hung up", {}, FullReport, Stop(HungUp), HungUp}, FinishProgram(child, early));
}

// The partial, interrupted and failing calls that real pipes, terminals and signals give now and then,
// made by the fault injector on the program's own console calls. A wait happens only on a non-blocking
// stream that has nothing to give or no room to take, so the wait's cases make their streams so.
TEST(Program, CarriesOnThroughWhatConsoleCallsReallyGive)
{
    if (!ROUNDTRIP_SHIM_USABLE) {
        GTEST_SKIP() << NoShimReason;
    }
    struct CallCase {
        Case expected;
        bool posixOnly = false; // the fault is of a call only POSIX has, or needs a non-blocking stream
    };
    // What a write that takes nothing and reports no error ends with: EIO, or ERROR_WRITE_FAULT.
    constexpr int NothingWritten = ROUNDTRIP_TARGET_WINDOWS ? 29 : 5;
    // ENOMEM, the error the failing wait gives.
    constexpr int WaitFailed = 12;
    const std::vector<CallCase> cases{
        {{"every write takes a few bytes", {Stream::DevNull, Stream::Pipe, "short-writes"}, FullReport, "", 0}},
        {{"a write takes nothing",
          {Stream::DevNull, Stream::Pipe, "write-zero"},
          "",
          Stop(NothingWritten),
          NothingWritten}},
        {{"a write interrupted", {Stream::DevNull, Stream::Pipe, "eintr-write"}, FullReport, "", 0}, true},
        {{"a read interrupted", {Stream::DevNull, Stream::Pipe, "eintr-read"}, FullReport, "", 0}, true},
        {{"the wait for input interrupted", {Stream::HeldOpen, Stream::Pipe, "eintr-poll", true}, FullReport, "", 0},
         true},
        {{"the wait for output interrupted",
          {Stream::DevNull, Stream::FullPipe, "eintr-poll", true},
          FullReport,
          "",
          0},
         true},
        {{"the wait for input fails",
          {Stream::HeldOpen, Stream::Pipe, "poll-fails", true},
          FullReport + Stop(WaitFailed),
          "",
          WaitFailed},
         true},
        {{"the wait for output fails",
          {Stream::DevNull, Stream::FullPipe, "poll-fails", true},
          "",
          Stop(WaitFailed),
          WaitFailed},
         true},
        {{"input found invalid in the wait",
          {Stream::HeldOpen, Stream::Pipe, "poll-invalid", true},
          FullReport + Stop(104),
          "",
          104},
         true},
        {{"output found invalid in the wait",
          {Stream::DevNull, Stream::FullPipe, "poll-invalid", true},
          "",
          Stop(105),
          105},
         true},
        {{"the wait for a message fails",
          {Stream::Datagram, Stream::Pipe, "poll-fails", true},
          FullReport + Stop(WaitFailed),
          "",
          WaitFailed},
         true},
    };
    for (const CallCase& test : cases) {
        if (test.posixOnly && ROUNDTRIP_TARGET_WINDOWS) {
            continue;
        }
        ExpectOutcome(test.expected, RunUntilItWaits(test.expected.setup));
    }
}

// A line may reach the program in pieces, a slow producer's or a byte at a time: it waits for the
// newline however many reads that takes.
TEST(Program, WaitsForTheWholeLineWhateverPiecesItComesIn)
{
    struct PieceCase {
        const char* name = nullptr;
        std::string fault;
        std::vector<std::string> pieces;
    };
    const std::vector<PieceCase> cases{
        {"a line in two parts", "", {"first ", "part\n"}},
        {"every read gives one byte", "byte-reads", {"ab", "c\n"}},
    };
    for (const PieceCase& test : cases) {
        SCOPED_TRACE(test.name);
        if (!ROUNDTRIP_SHIM_USABLE && !test.fault.empty()) {
            std::printf("skipped %s: %s\n", test.name, NoShimReason);
            continue;
        }
        Child child = StartProgram({Stream::HeldOpen, Stream::Pipe, test.fault});
        for (const std::string& piece : test.pieces) {
            const bool waiting = WaitUntilReadingInput(child, 20s);
            EXPECT_TRUE(waiting) << "the program did not wait for the rest of the line";
            if (!waiting) {
                break;
            }
            SendInput(child, piece);
            // Long enough for a program that took the piece for the whole line to have ended.
            std::this_thread::sleep_for(200ms);
        }
        ExpectOutcome({test.name, {}, FullReport, "", 0}, FinishProgram(child));
    }
}

// Another program sharing the console may leave it non-blocking: the program then waits for the
// descriptor to be ready, using no processor time, and leaves the descriptions' flags as it found them.
TEST(Program, WaitsOnNonBlockingConsoles)
{
    if (ROUNDTRIP_TARGET_WINDOWS) {
        GTEST_SKIP() << "a Windows console or pipe handle has no non-blocking mode";
    }
    struct WaitCase {
        const char* name = nullptr;
        RunSetup setup;
    };
    // A second of waiting in a busy loop would take about a second of processor time.
    constexpr auto SpinLimit = std::chrono::milliseconds(100);
    const std::vector<WaitCase> cases{
        {"input a non-blocking pipe", {Stream::HeldOpen, Stream::Terminal, "", true}},
        {"input a non-blocking terminal", {Stream::Terminal, Stream::Terminal, "", true}},
        {"output a full non-blocking pipe", {Stream::DevNull, Stream::FullPipe, "", true}},
        {"input a non-blocking datagram socket", {Stream::Datagram, Stream::Terminal, "", true}},
    };
    for (const WaitCase& test : cases) {
        SCOPED_TRACE(test.name);
        Child child = StartProgram(test.setup);
        const bool waiting = WaitUntilBlocked(child, 20s);
        EXPECT_TRUE(waiting) << "the program ended instead of waiting";
        const bool onTerminal = test.setup.output == Stream::Terminal;
        const std::string early = waiting && onTerminal ? ReadFor(child, 200ms) : std::string{};
        if (waiting) {
            if (onTerminal) {
                EXPECT_EQ(Mask(early), FullReport) << "the prompt must show before the wait";
            }
            const auto before = ProcessorTime(child);
            std::this_thread::sleep_for(1s);
            EXPECT_TRUE(IsRunning(child)) << "the program stopped waiting";
            EXPECT_LT(ProcessorTime(child) - before, SpinLimit) << "the program spun while it waited";
            if (test.setup.input != Stream::DevNull) {
                SendInput(child, "\n");
            }
        }
        const Outcome outcome = FinishProgram(child, early);
        ExpectOutcome({test.name, {}, FullReport, "", 0}, outcome);
        EXPECT_TRUE(outcome.leftNonBlocking) << "the program cleared O_NONBLOCK on a shared description";
    }
}

// The program takes its one line and leaves the rest of the input to whoever reads it next, as head -n 1
// does: a file at the byte after the line, a pipe unread past it.
TEST(Program, TakesOneLineAndLeavesTheRest)
{
    struct LineCase {
        const char* name = nullptr;
        Stream input = Stream::Pipe;
        std::string given;
        std::string left;
        std::vector<std::string> messages{}; // NOLINT(readability-redundant-member-init)
    };
    const std::string longLine(300, 'x');
    const std::vector<LineCase> cases{
        {"a pipe of two lines", Stream::Pipe, "a\nb\n", "b\n"},
        {"a pipe whose first line is empty", Stream::Pipe, "\n\nafter\n", "\nafter\n"},
        {"a pipe, a line longer than one read", Stream::Pipe, longLine + "\nrest\n", "rest\n"},
        {"a file of two lines", Stream::File, "first line\r\nsecond line\r\n", "second line\r\n"},
        {"a file, a line longer than one read", Stream::File, longLine + "\nrest\n", "rest\n"},
        {"a file of one line", Stream::File, "only line\n", ""},
        {"a file with no line end", Stream::File, "no end", ""},
        {"an empty file", Stream::File, "", ""},
        // Each read of a message socket takes a whole message: the rest of the one that holds the line is
        // lost with it, and the messages after it are left.
        {"sequenced packets, lines in one and one more",
         Stream::SeqPacket,
         "",
         "fourth\n",
         {"first\nsecond\nthird\n", "fourth\n"}},
        {"sequenced packets, a line over two", Stream::SeqPacket, "", "rest\n", {"a line ", "in two\n", "rest\n"}},
        {"sequenced packets, no line end", Stream::SeqPacket, "", "", {"no end"}},
        {"datagrams, lines in one and one more", Stream::Datagram, "", "third\n", {"first\nsecond\n", "third\n"}},
        {"datagrams, a line longer than one read", Stream::Datagram, "", "rest\n", {longLine + "\n", "rest\n"}},
    };
    for (const LineCase& test : cases) {
        SCOPED_TRACE(test.name);
        if (ROUNDTRIP_TARGET_WINDOWS && !test.messages.empty()) {
            continue;
        }
        RunSetup setup{test.input, Stream::Pipe, ""};
        setup.inputText = test.given;
        setup.inputMessages = test.messages;
        const Outcome outcome = RunProgram(setup);
        ExpectOutcome({test.name, setup, FullReport, "", 0}, outcome);
        EXPECT_EQ(outcome.inputLeft, test.left);
    }
    // Typed after the prompt, while the program waits.
    Child child = StartProgram({Stream::HeldOpen, Stream::Pipe, ""});
    ASSERT_TRUE(WaitUntilReadingInput(child, 20s));
    SendInput(child, "first line\nsecond line\n");
    const Outcome outcome = FinishProgram(child);
    ExpectOutcome({"enter pressed", {}, FullReport, "", 0}, outcome);
    EXPECT_EQ(outcome.inputLeft, "second line\n");
}

// A signal that ends the program while it waits for its line still gets the whole report out first, and
// the program then ends by that signal; one it was started with ignored stays ignored. Under Wine the
// interrupt reaches the Windows program as a Ctrl-C event, at which the report must go out whole.
TEST(Program, SendsTheWholeReportBeforeASignalEndsIt)
{
    struct SignalCase {
        const char* name = nullptr;
        int signal = 0;
        Stream output = Stream::Pipe;
        int ignored = 0;
    };
    const std::vector<SignalCase> cases{
        {"interrupt, output a pipe", SIGINT},
        {"terminate, output a pipe", SIGTERM},
        {"hang-up, output a file", SIGHUP, Stream::File},
        {"quit, output a file", SIGQUIT, Stream::File},
        {"hang-up ignored from the start", SIGHUP, Stream::Pipe, SIGHUP},
    };
    for (const SignalCase& test : cases) {
        SCOPED_TRACE(test.name);
        if (ROUNDTRIP_TARGET_WINDOWS && (test.signal != SIGINT || test.ignored != 0)) {
            continue;
        }
        RunSetup setup{Stream::HeldOpen, test.output, ""};
        setup.ignoredSignal = test.ignored;
        Child child = StartProgram(setup);
        ASSERT_TRUE(WaitUntilReadingInput(child, 20s)) << "the program did not wait for its line";
        ASSERT_EQ(kill(child.pid, test.signal), 0);
        const bool goesOn = test.ignored != 0 || ROUNDTRIP_TARGET_WINDOWS;
        std::string early;
        if (goesOn) {
            // Long enough for a program that the signal ended to have gone, and for an event's report.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            early = ReadFor(child, 200ms);
            while (test.ignored == 0 && Mask(early) != FullReport && std::chrono::steady_clock::now() < deadline) {
                early += ReadFor(child, 200ms);
            }
            if (ROUNDTRIP_TARGET_WINDOWS) {
                EXPECT_EQ(Mask(early), FullReport) << "the report did not go out at the Ctrl-C event";
            } else {
                EXPECT_TRUE(IsRunning(child)) << "an ignored signal ended the program";
            }
            // Wine 8's default for the event leaves the program waiting, and a line ends the wait.
            if (IsRunning(child)) {
                SendInput(child, "\n");
            }
        }
        Outcome outcome = FinishProgram(child, early);
        outcome.error = WithoutEmulatorSignalReport(outcome.error);
        int status = goesOn ? 0 : 128 + test.signal;
        // Wine 10's default ends the program as Windows' does, with STATUS_CONTROL_C_EXIT, of which a
        // Linux parent sees the low byte.
        constexpr int ControlCExit = 0xC000013A & 0xFF;
        if (ROUNDTRIP_TARGET_WINDOWS && test.ignored == 0 && outcome.status == ControlCExit) {
            status = ControlCExit;
        }
        ExpectOutcome({test.name, setup, FullReport, "", status}, outcome);
    }
}

// An ending signal that comes while the output takes nothing still gets out every byte the program had
// written, a buffer whose send it interrupted among them, as soon as the reader takes them, and then ends
// the program; when the reader takes nothing for the wait's length, or a second signal comes, the
// program ends without them.
TEST(Program, SendsTheBlockedBufferBeforeASignalEndsIt)
{
    if (ROUNDTRIP_TARGET_WINDOWS) {
        GTEST_SKIP() << "a Windows console event waits for a blocked send on a thread of its own, which a Linux "
                        "signal to Wine does not reach";
    }
    enum class Sent : std::uint8_t { Nothing, FirstBuffer, Whole };
    struct EndingCase {
        const char* name = nullptr;
        Stream input = Stream::DevNull;
        std::size_t pipeRoom = 0;
        int second = 0;
        bool drained = false;
        Sent sent = Sent::Nothing;
        int status = 128 + SIGTERM;
        std::chrono::milliseconds endsWithin = 2500ms;
    };
    // The wait's length, 3 s, with time to spare for an emulator.
    constexpr auto AfterTheWait = 4500ms;
    // Long past that, for a program that never ends.
    constexpr auto GiveUpAfter = std::chrono::seconds(10);
    // The first buffer fits into 150 bytes of room and the rest of the report does not.
    const std::vector<EndingCase> cases{
        {"send blocked, drained a second later", Stream::DevNull, 0, 0, true, Sent::FirstBuffer},
        {"send blocked, never drained", Stream::DevNull, 0, 0, false, Sent::Nothing, 128 + SIGTERM, AfterTheWait},
        {"send blocked, a second signal", Stream::DevNull, 0, SIGINT, false, Sent::Nothing, 128 + SIGINT, 1500ms},
        {"waiting, little room, drained a second later", Stream::HeldOpen, 150, 0, true, Sent::Whole},
        {"waiting, little room, never drained", Stream::HeldOpen, 150, 0, false, Sent::FirstBuffer, 128 + SIGTERM,
         AfterTheWait},
    };
    const auto firstBuffer = [](const std::string& output) {
        return output.size() == 128 && FullReport.starts_with(Mask(output));
    };
    for (const EndingCase& test : cases) {
        SCOPED_TRACE(test.name);
        RunSetup setup{test.input, Stream::FullPipe, ""};
        setup.pipeRoom = test.pipeRoom;
        Child child = StartProgram(setup);
        ASSERT_TRUE(WaitUntilBlocked(child, 20s)) << "the program did not wait for its output or its line";
        const auto signalled = std::chrono::steady_clock::now();
        ASSERT_EQ(kill(child.pid, SIGTERM), 0);
        if (test.second != 0) {
            std::this_thread::sleep_for(200ms);
            ASSERT_EQ(kill(child.pid, test.second), 0);
        }
        if (test.drained) {
            std::this_thread::sleep_for(1s);
        }
        // The reader takes nothing until the program ends, or the drain starts.
        while (!test.drained && IsRunning(child) && std::chrono::steady_clock::now() - signalled < GiveUpAfter) {
            std::this_thread::sleep_for(10ms);
        }
        Outcome outcome = FinishProgram(child);
        const auto took = std::chrono::steady_clock::now() - signalled;
        outcome.error = WithoutEmulatorSignalReport(outcome.error);
        EXPECT_LT(took, test.endsWithin) << "the program did not end in time";
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_EQ(outcome.status, test.status);
        EXPECT_EQ(outcome.error, "");
        switch (test.sent) {
        case Sent::Nothing:
            EXPECT_EQ(outcome.output, "");
            break;
        case Sent::FirstBuffer:
            EXPECT_TRUE(firstBuffer(outcome.output)) << "not the report's first 128 bytes: " << outcome.output;
            break;
        case Sent::Whole:
            EXPECT_EQ(Mask(outcome.output), FullReport);
            break;
        }
    }
}

// Once the program has ended, no other process has its output or error as a stream of its own: under
// Wine, the processes of a session that the program was the first of do, which would hold back the end
// of its streams until the session ends and could write words of their own there.
TEST(Program, LeavesItsStreamsToNoOtherProcess)
{
    Child child = StartProgram({Stream::DevNull, Stream::Pipe, ""});
    for (int tries = 0; tries < 2000 && IsRunning(child); ++tries) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(IsRunning(child)) << "the program did not end";
    std::string named;
    for (const std::string& holder : OthersWithItsStreams(child)) {
        named += holder + "\n";
    }
    EXPECT_EQ(named, "") << "after the program ended, these processes still had its streams as theirs";
    ExpectOutcome({"plain run", {}, FullReport, "", 0}, FinishProgram(child));
}

TEST(Program, HoldsBackPipedOutputUntilItEnds)
{
    Child child = StartProgram({Stream::HeldOpen, Stream::Pipe, ""});
    ASSERT_TRUE(WaitUntilReadingInput(child, 20s));
    const std::string early = ReadFor(child, 200ms);
    SendInput(child, "\n");
    const Outcome outcome = FinishProgram(child, early);
    ExpectOutcome({"piped", {}, FullReport, "", 0}, outcome);
    // The report before the prompt is over 128 bytes and under 256: one full buffer goes out early.
    EXPECT_EQ(early, outcome.output.substr(0, 128)) << "exactly the first full buffer goes out before the wait";
}

// Redirected output goes out as the buffer gives it: 128 bytes each time it fills, the rest at the end.
TEST(Program, SendsRedirectedOutputInWholeBuffers)
{
    if (!ROUNDTRIP_SHIM_USABLE) {
        GTEST_SKIP() << NoShimReason;
    }
    const Outcome outcome = RunProgram({Stream::DevNull, Stream::Pipe, "write-sizes"});
    ExpectOutcome({"write sizes", {}, FullReport, "", 0}, {outcome.output, "", outcome.status});
    ASSERT_GT(outcome.output.size(), 128U);
    EXPECT_EQ(outcome.error, "write 128\nwrite " + std::to_string(outcome.output.size() - 128) + "\n");
}

TEST(Program, ShowsThePromptOnATerminalBeforeWaiting)
{
    Child child = StartProgram({Stream::HeldOpen, Stream::Terminal, ""});
    ASSERT_TRUE(WaitUntilReadingInput(child, 20s));
    const std::string early = ReadFor(child, 200ms);
    EXPECT_EQ(Mask(early), FullReport);
    SendInput(child, "\n");
    ExpectOutcome({"terminal", {}, FullReport, "", 0}, FinishProgram(child, early));
}

// True once a process that is not this one's child has gone, or has ended and waits to be collected.
bool HasEnded(pid_t pid)
{
    const std::string stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name, in parentheses, may hold spaces, so the state follows the last ')'.
    const std::size_t end = stat.rfind(") ");
    return end == std::string::npos || stat.compare(end + 2, 1, "Z") == 0 || stat.compare(end + 2, 1, "X") == 0;
}

// The harness reads /proc files of processes that may go at any moment, and a read that fails then (ESRCH
// once the process is reaped after the open) gives what was read, not an exception that fails the test.
TEST(Harness, ReadsAProcFileThatCannotBeReadAsEmpty)
{
    EXPECT_EQ(ReadProcFile("/proc/self"), "") << "reading a folder fails, as reading a gone process's file does";
    EXPECT_EQ(ReadProcFile("/proc/0/stat"), "") << "no process has the id 0";
    EXPECT_NE(ReadProcFile("/proc/self/stat").find(") "), std::string::npos);
}

// A test that ends without finishing its program, killed by its time limit say, takes the program with
// it: here a stand-in test process starts the program, whose compressor call never returns, and is killed.
TEST(Program, EndsWithTheTestThatStartedIt)
{
    if (!ROUNDTRIP_SHIM_USABLE) {
        GTEST_SKIP() << NoShimReason;
    }
    if (ROUNDTRIP_TARGET_WINDOWS) {
        GTEST_SKIP() << "Wine runs a Windows program in processes of its own, outside the test's";
    }
    int started[2];
    // Closed on exec, so that the program holds no writing end and the reader sees the pipe's end.
    ASSERT_EQ(pipe2(started, O_CLOEXEC), 0);
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        close(started[0]);
        const Child child = StartProgram({Stream::DevNull, Stream::Pipe, "endless-compress"});
        // The program's pid, then the folder of the shim's link, if one was made, which this process
        // killed cannot remove.
        [[maybe_unused]] const ssize_t sent = write(started[1], &child.pid, sizeof child.pid);
        [[maybe_unused]] const ssize_t named = write(started[1], child.linkFolder.data(), child.linkFolder.size());
        close(started[1]);
        pause();
        _exit(0);
    }
    close(started[1]);
    pid_t program = -1;
    const bool told = read(started[0], &program, sizeof program) == static_cast<ssize_t>(sizeof program);
    std::string linkFolder;
    char piece[256];
    for (ssize_t got = 0; (got = read(started[0], piece, sizeof piece)) > 0;) {
        linkFolder.append(piece, static_cast<std::size_t>(got));
    }
    close(started[0]);
    kill(test, SIGKILL);
    waitpid(test, nullptr, 0);
    ASSERT_TRUE(told) << "the stand-in test could not start the program";
    bool ended = false;
    for (int tries = 0; tries < 500 && !ended; ++tries) {
        std::this_thread::sleep_for(10ms);
        ended = HasEnded(program);
    }
    if (!ended) {
        kill(program, SIGKILL);
    }
    RemovePreloadLink(linkFolder);
    EXPECT_TRUE(ended) << "the program went on running 5 s after its test had ended";
}

// What a shell command writes to its standard output.
std::string CommandOutput(const std::string& command)
{
    std::string written;
    // The commands are the tests' own, naming only this build's files.
    if (FILE* pipe = popen(command.c_str(), "r")) { // NOLINT(cert-env33-c)
        char chunk[512];
        while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) {
            written += chunk;
        }
        pclose(pipe);
    }
    return written;
}

// The library functions the program takes from the dynamic linker, one name per line.
TEST(Program, ImportsTheDecoderFormOfItsTarget)
{
    if (ROUNDTRIP_TARGET_WINDOWS) {
        GTEST_SKIP() << "a Windows image's imports are checked by Build.ImageIsOfItsTarget";
    }
    const std::string imports =
        CommandOutput("'" ROUNDTRIP_NM "' -D --undefined-only --format=just-symbols '" ROUNDTRIP_PROGRAM "'");
    ASSERT_NE(imports.find("\nucl_nrv2e_99_compress\n"), std::string::npos) << imports;
    for (const char* decoder : {"ucl_nrv2e_decompress_safe_8", "ucl_nrv2e_decompress_asm_fast_safe_8"}) {
        SCOPED_TRACE(decoder);
        const bool imported = imports.find("\n" + std::string(decoder) + "\n") != std::string::npos;
        EXPECT_EQ(imported, std::string_view(decoder) == ROUNDTRIP_EXPECTED_DECODER);
    }
}

// A build for another word size writes the same report: the compressed stream does not depend on it.
TEST(Program, WritesTheReportOfTheReferenceBuild)
{
    // Configured per build: empty when no reference build is named.
    const std::string reference = ROUNDTRIP_REFERENCE_PROGRAM; // NOLINT(readability-redundant-string-init)
    // cppcheck-suppress knownConditionTrueFalse ; the reference is set per build
    if (reference.empty()) {
        GTEST_SKIP() << "no reference build configured (ROUNDTRIP_REFERENCE_PROGRAM)";
    }
    // cppcheck-suppress knownConditionTrueFalse ; set per build
    if (ROUNDTRIP_REFERENCE_IS_DEFAULT && access(reference.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "the 64-bit reference build " << reference << " is not there; it is made by "
                     << "cmake --preset ci && cmake --build --preset ci";
    }
    ASSERT_EQ(access(reference.c_str(), X_OK), 0) << reference << " is not there: build it first";
    const Outcome theirs = RunProgram({Stream::DevNull, Stream::Pipe, ""}, reference);
    const Outcome ours = RunProgram({Stream::DevNull, Stream::Pipe, ""});
    EXPECT_EQ(theirs.status, 0);
    EXPECT_EQ(ours.status, 0);
    EXPECT_EQ(Mask(ours.output), Mask(theirs.output));
    EXPECT_EQ(Mask(ours.output), FullReport);
}

#if ROUNDTRIP_HAS_DEBUG_INFO
// The code address of the run-time error line in what a run wrote, or an empty text.
std::string AddressIn(const Outcome& outcome)
{
    const std::string written = outcome.output + outcome.error;
    const std::vector<std::size_t> addresses = RuntimeErrorAddresses(written);
    return addresses.empty() ? std::string{} : written.substr(addresses.front(), AddressDigits);
}

// One place of addr2line's answer for a code address: a function it names and the source line there.
struct Place {
    std::string function;
    std::string line;
};

// The text of line number of a source file, named as the debug information names it: a relative name
// is the source tree's, as a Windows build maps its paths, and addr2line may join the build folder, also
// relative, before it with "/./".
std::string SourceLine(const std::string& file, unsigned long number)
{
    const std::size_t joined = file.rfind("/./");
    const std::string relative = joined == std::string::npos ? file : file.substr(joined + 3);
    std::ifstream source(file.front() == '/' ? file : std::string(ROUNDTRIP_SOURCE_DIR "/") + relative);
    std::string line;
    for (unsigned long at = 0; at < number && std::getline(source, line); ++at) {
    }
    return line;
}

// The source line of a place that addr2line names as "file:line", maybe followed by
// " (discriminator N)"; empty for any other answer.
std::string LineAt(std::string_view location)
{
    constexpr std::string_view Discriminator = " (discriminator ";
    const std::size_t noted = location.rfind(Discriminator);
    if (noted != std::string_view::npos && DigitsBetween(location.substr(noted), Discriminator, ")")) {
        location = location.substr(0, noted);
    }
    const std::size_t colon = location.rfind(':');
    if (colon == std::string_view::npos || !AllOf(location.substr(colon + 1), Digits)) {
        return {};
    }
    return SourceLine(std::string(location.substr(0, colon)), std::stoul(std::string(location.substr(colon + 1))));
}

// What the manual's addr2line command says of a code address of the program: each function it names, and
// the source line of each place ("file:line", maybe with a discriminator).
std::vector<Place> PlacesOf(const std::string& address)
{
    // addr2line takes an address where the image would lie at its preferred base (0 for a Linux program).
    const unsigned long long placed = std::stoull(address, nullptr, 16) + ROUNDTRIP_IMAGE_BASE;
    char hex[32];
    static_cast<void>(std::snprintf(hex, sizeof hex, "%llx", placed));
    std::istringstream said(CommandOutput(
        "'" ROUNDTRIP_ADDR2LINE "' " ROUNDTRIP_ADDR2LINE_OPTIONS "-e '" ROUNDTRIP_PROGRAM "' 0x" + std::string(hex)));
    std::vector<Place> places;
    std::string function;
    std::string location;
    while (std::getline(said, function) && std::getline(said, location)) {
        places.push_back({function, LineAt(location)});
    }
    return places;
}

// Every kind of stop names the code that detected it: the statement that stops, or for a buffer the
// allocation that failed, and the function it lies in.
TEST(Program, RunTimeErrorsNameTheDetectingCode)
{
    struct PlaceCase {
        const char* name = nullptr;
        RunSetup setup;
        const char* function = nullptr;
        const char* statement = nullptr;
        bool posixOnly = false;
    };
    constexpr const char* OutputFirstCheck = "OutputRuntimeError(NotOpenForOutput)";
    constexpr const char* OutputWrite = "OutputRuntimeError(MeansNotOpen(error) ? NotOpenForOutput : error)";
    constexpr const char* InputFirstCheck = "RuntimeError(NotOpenForInput)";
    constexpr const char* InputRead = "RuntimeError(Reported(error))";
    const std::vector<PlaceCase> cases{
        {"no memory for the text",
         {Stream::DevNull, Stream::Pipe, "oom-text"},
         "RoundTripDriver",
         "AllocateBytes(TestSize"},
        {"no memory for the compressed buffer",
         {Stream::DevNull, Stream::Pipe, "oom-compressed"},
         "CompressAndDecompress",
         "AllocateBytes(compressedSize"},
        {"no memory for the library",
         {Stream::DevNull, Stream::Pipe, "oom-library"},
         "AllocateForLibrary",
         "RuntimeError(OutOfMemoryError)"},
        // Wine gives a program whose output is closed a handle, and Windows finds a handle open the wrong
        // way only when a write fails.
        {"output closed",
         {Stream::DevNull, Stream::Closed, ""},
         ROUNDTRIP_TARGET_WINDOWS ? "Flush" : "PrepareOutput",
         ROUNDTRIP_TARGET_WINDOWS ? OutputWrite : OutputFirstCheck},
        {"output open only for reading",
         {Stream::DevNull, Stream::WrongWay, ""},
         ROUNDTRIP_TARGET_WINDOWS ? "Flush" : "PrepareOutput",
         ROUNDTRIP_TARGET_WINDOWS ? OutputWrite : OutputFirstCheck},
        {"output found invalid at a write",
         {Stream::DevNull, Stream::FullPipe, "poll-invalid", true},
         "Flush",
         OutputWrite,
         true},
        {"output to a full disk", {Stream::DevNull, Stream::DevFull, ""}, "Flush", OutputWrite},
        {"input closed", {Stream::Closed, Stream::Pipe, ""}, "ReadLineAndDiscard", InputFirstCheck, true},
        {"input open only for writing",
         {Stream::WrongWay, Stream::Pipe, ""},
         "ReadLineAndDiscard",
         ROUNDTRIP_TARGET_WINDOWS ? InputRead : InputFirstCheck},
        // found at the first check, so that 104 at the read is a read's ECONNRESET alone
        {"input open only to name a file",
         {Stream::PathOnly, Stream::Pipe, ""},
         "ReadLineAndDiscard",
         InputFirstCheck,
         true},
        {"output open only to name a file",
         {Stream::DevNull, Stream::PathOnly, ""},
         "PrepareOutput",
         OutputFirstCheck,
         true},
        {"input found invalid at a read",
         {Stream::HeldOpen, Stream::Pipe, "poll-invalid", true},
         "ReadLineAndDiscard",
         InputRead,
         true},
        {"input a directory", {Stream::Directory, Stream::Pipe, ""}, "ReadLineAndDiscard", InputRead},
    };
    for (const PlaceCase& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.posixOnly && ROUNDTRIP_TARGET_WINDOWS) {
            continue;
        }
        if (!ROUNDTRIP_SHIM_USABLE && !test.setup.fault.empty()) {
            std::printf("skipped %s: %s\n", test.name, NoShimReason);
            continue;
        }
        const std::string address = AddressIn(RunUntilItWaits(test.setup));
        ASSERT_FALSE(address.empty());
        EXPECT_EQ(AddressIn(RunUntilItWaits(test.setup)), address) << "the address moved between runs";
        const std::vector<Place> places = PlacesOf(address);
        std::string said;
        bool named = false;
        bool stated = false;
        for (const Place& place : places) {
            said += place.function + ": " + place.line + "\n";
            named = named || place.function.find(test.function) != std::string::npos;
            stated = stated || place.line.find(test.statement) != std::string::npos;
        }
        EXPECT_TRUE(named && stated) << "wanted " << test.function << " at " << test.statement << "; addr2line:\n"
                                     << said;
    }
}
#endif

} // namespace
