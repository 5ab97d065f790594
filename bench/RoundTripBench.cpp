// Measures the program's own costs beside the library's: the fast fill against the literal algorithm,
// the library's two calls (the floor), the round trip as the driver runs it, and the real program as a
// process. Prints one table with throughputs and ratios; --heap-bound prints only the most heap the
// program may use: its two buffers, the library's peak working memory and 128 KiB.

#include "FillWithWords.h"
#include "LiteralFill.h"
#include "PreloadPath.h"
#include "RoundTripDriver.h"
#include "RoundTripFigures.h"
#include "UclBinding.h"

#include "ConsoleOutput.h"

#include <benchmark/benchmark.h>
#include <ucl/ucl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

std::vector<unsigned char> MakeTestText()
{
    std::vector<unsigned char> text(TestSize);
    std::uint32_t state = 0;
    FillWithWords(text, state);
    return text;
}

const std::vector<unsigned char>& TestText()
{
    static const std::vector<unsigned char> text = MakeTestText();
    return text;
}

const std::vector<unsigned char>& TestStream()
{
    static const std::vector<unsigned char> stream = [] {
        std::vector<unsigned char> compressed(UclBinding::OutputBound(TestSize) + UclBinding::DecoderInputSlack);
        std::uint32_t size = UclBinding::OutputBound(TestSize);
        if (UclBinding::Compress(TestText().data(), TestSize, compressed.data(), &size) != 0) {
            std::abort();
        }
        compressed.resize(size + UclBinding::DecoderInputSlack);
        return compressed;
    }();
    return stream;
}

std::uint32_t StreamSize()
{
    return static_cast<std::uint32_t>(TestStream().size() - UclBinding::DecoderInputSlack);
}

using FillFunction = void (*)(std::span<unsigned char>, std::uint32_t&) noexcept;

// One fill of the whole test text per iteration, the draws going on from fill to fill.
void MeasureFill(benchmark::State& state, FillFunction fill)
{
    std::vector<unsigned char> buffer(TestSize);
    std::uint32_t words = 0;
    for (auto _ : state) {
        fill(buffer, words);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * TestSize);
}

void LibraryCompress(benchmark::State& state)
{
    std::vector<unsigned char> compressed(UclBinding::OutputBound(TestSize));
    for (auto _ : state) {
        std::uint32_t size = UclBinding::OutputBound(TestSize);
        benchmark::DoNotOptimize(UclBinding::Compress(TestText().data(), TestSize, compressed.data(), &size));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * TestSize);
}

void LibraryDecompress(benchmark::State& state)
{
    std::vector<unsigned char> decoded(TestSize + UclBinding::DecoderSpareBytes);
    for (auto _ : state) {
        std::uint32_t size = TestSize;
        benchmark::DoNotOptimize(UclBinding::Decompress(TestStream().data(), StreamSize(), decoded.data(), &size));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * TestSize);
}

// Each benchmark's processor time per iteration, collected instead of printed as it goes.
struct Collected {
    double seconds = std::numeric_limits<double>::infinity();
};
std::map<std::string, Collected> Results;

// Keeps the lowest of the seconds offered under name: slower repetitions lost time to the rest of the
// machine.
void KeepLowest(const std::string& name, double seconds)
{
    double& kept = Results[name].seconds;
    kept = std::min(kept, seconds);
}

// The median of some samples.
double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0.0 : samples[samples.size() / 2];
}

// Page faults this process has taken so far: each is a fresh page the kernel had to supply.
long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt; // NOLINT(cppcoreguidelines-pro-type-union-access): glibc's field is in a union
}

// Processor time this process has used so far, in seconds.
double ProcessSeconds()
{
    timespec now{};
    // This process's own processor clock always exists, so the call cannot fail.
    static_cast<void>(clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now));
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// What one kind of run cost, run by run, and the fresh pages it took in all.
struct Samples {
    std::vector<double> seconds;
    long faults = 0;
};

// Fresh pages per run of the floor and of the driver's round trip.
double FloorFaultsPerRun = 0;
double DriverFaultsPerRun = 0;

double FaultsPerRun(const Samples& samples)
{
    return static_cast<double>(samples.faults) / static_cast<double>(samples.seconds.size());
}

// Runs step once, adding its processor time and fresh pages to samples.
template <typename Step>
void MeasureRun(Samples& samples, Step step)
{
    const long faultsBefore = MinorFaults();
    const double start = ProcessSeconds();
    step();
    samples.seconds.push_back(ProcessSeconds() - start);
    samples.faults += MinorFaults() - faultsBefore;
}

// The library floor and the round trip as the program runs it, in alternation so that both meet the
// same machine. The floor is both library calls as the driver makes them, on buffers that stay warm
// from run to run. The driver runs in this process with standard output and input on /dev/null, so the
// report costs its buffered writes but no terminal.
void DriverAgainstFloor(benchmark::State& state)
{
    Samples floorRuns;
    Samples driverRuns;
    std::vector<unsigned char> text(TestText());
    text.resize(TestSize + UclBinding::DecoderSpareBytes);
    std::vector<unsigned char> compressed(UclBinding::OutputBound(TestSize) + UclBinding::DecoderInputSlack);
    bool floorFailed = false;
    const auto libraryCalls = [&text, &compressed, &floorFailed] {
        std::uint32_t size = UclBinding::OutputBound(TestSize);
        const int compressResult = UclBinding::Compress(text.data(), TestSize, compressed.data(), &size);
        std::uint32_t decodedSize = TestSize;
        const int decodeResult = UclBinding::Decompress(compressed.data(), size, text.data(), &decodedSize);
        floorFailed = floorFailed || compressResult != 0 || decodeResult != 0 || decodedSize != TestSize;
        benchmark::ClobberMemory();
    };
    const auto roundTrip = [] {
        RoundTripDriver();
        FinishOutput();
    };

    const int savedOutput = dup(STDOUT_FILENO);
    const int savedInput = dup(STDIN_FILENO);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (savedOutput < 0 || savedInput < 0 || null < 0) {
        state.SkipWithError("cannot redirect the standard streams");
        return;
    }
    static_cast<void>(std::fflush(stdout));
    dup2(null, STDOUT_FILENO);
    dup2(null, STDIN_FILENO);
    for (auto _ : state) {
        MeasureRun(floorRuns, libraryCalls);
        MeasureRun(driverRuns, roundTrip);
        state.SetIterationTime(floorRuns.seconds.back() + driverRuns.seconds.back());
    }
    dup2(savedOutput, STDOUT_FILENO);
    dup2(savedInput, STDIN_FILENO);
    close(null);
    close(savedOutput);
    close(savedInput);
    if (floorFailed) {
        state.SkipWithError("the library floor's round trip failed");
        return;
    }
    // The two medians of the least disturbed repetition are kept together, so that they stay a pair.
    const double floor = Median(floorRuns.seconds);
    const double driver = Median(driverRuns.seconds);
    if (floor + driver < Results["LibraryFloor"].seconds + Results["DriverRoundTrip"].seconds) {
        Results["LibraryFloor"].seconds = floor;
        Results["DriverRoundTrip"].seconds = driver;
    }
    FloorFaultsPerRun = FaultsPerRun(floorRuns);
    DriverFaultsPerRun = FaultsPerRun(driverRuns);
}

std::int64_t MicrosecondsOf(const timeval& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1000000 + time.tv_usec;
}

// The process's own peak resident memory as the shim reads it from /proc (a spawned child's ru_maxrss
// would count the benchmark's memory from before the exec).
long PeakResidentKiB = 0;
std::int64_t LibraryCpuNanosecondsInProcess = 0;

// Runs the real program once, with the measuring shim preloaded from shim unless that is empty (it then
// adds what the shim saw inside the library calls); returns the processor time the process used (user and
// system) in microseconds, or -1 on failure.
std::int64_t RunProgramOnce(const char* path, const std::string& shim)
{
    const bool measureLibrary = !shim.empty();
    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
    std::string program = path;
    std::string preload = "LD_PRELOAD=" + shim;
    char mode[] = "ROUNDTRIP_FAULT=library-cpu";
    char* const argv[] = {program.data(), nullptr};
    char* const shimEnvironment[] = {preload.data(), mode, nullptr};
    char* const plainEnvironment[] = {nullptr};
    pid_t child = -1;
    const int started = posix_spawn(&child, program.c_str(), &actions, nullptr, argv,
                                    measureLibrary ? shimEnvironment : plainEnvironment);
    posix_spawn_file_actions_destroy(&actions);
    close(errorPipe[1]);
    std::string said;
    char chunk[256];
    for (ssize_t got = 0; started == 0 && (got = read(errorPipe[0], chunk, sizeof chunk)) > 0;) {
        said.append(chunk, static_cast<std::size_t>(got));
    }
    close(errorPipe[0]);
    int status = 0;
    rusage usage{};
    if (started != 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    if (measureLibrary) {
        // The shim's line: "library-cpu-ns N peak-rss-kib M".
        const std::string cpuLabel = "library-cpu-ns ";
        const std::string peakLabel = " peak-rss-kib ";
        const std::size_t peakAt = said.find(peakLabel);
        if (said.rfind(cpuLabel, 0) != 0 || peakAt == std::string::npos) {
            return -1;
        }
        LibraryCpuNanosecondsInProcess += std::stoll(said.substr(cpuLabel.size(), peakAt - cpuLabel.size()));
        PeakResidentKiB = std::max(PeakResidentKiB, std::stol(said.substr(peakAt + peakLabel.size())));
    }
    return MicrosecondsOf(usage.ru_utime) + MicrosecondsOf(usage.ru_stime);
}

// One run of the real program under the measuring shim: its processor time from exec to exit, and the
// part of it spent inside the two library calls, both from the same process.
struct ProcessRun {
    double whole = std::numeric_limits<double>::infinity();
    double library = 0;
};

// The process rows of the table, all from one repetition: its median run with that run's own parts, so
// that the parts add up to the whole exactly; the spread of its runs' wholes (the interquartile range);
// and the medians of the same repetition's runs without the shim and of /bin/true's runs.
struct ProcessFigures {
    ProcessRun middle;
    double spread = 0;
    double withoutShim = 0;
    double anyProcess = 0;
};
ProcessFigures ProcessResult;

// The real program from exec to exit, timed by the processor time it used. Each iteration runs it once
// under the measuring shim, which tells the time inside its library calls in that same process, once
// without the shim, and /bin/true once for what any process costs. Of the repetitions, the one whose
// median run is fastest, the least disturbed, gives the figures.
void ProgramProcess(benchmark::State& state)
{
    std::vector<ProcessRun> runs;
    std::vector<double> plain;
    std::vector<double> empty;
    std::string linkFolder;
    const std::string shim = PreloadPath(ROUNDTRIP_SHIM, linkFolder);
    if (shim.empty()) {
        state.SkipWithError("the shim cannot be linked into a folder that a preload list can name");
        return;
    }
    for (auto _ : state) {
        LibraryCpuNanosecondsInProcess = 0;
        const std::int64_t measuredCpu = RunProgramOnce(ROUNDTRIP_PROGRAM, shim);
        const std::int64_t cpu = RunProgramOnce(ROUNDTRIP_PROGRAM, {});
        const std::int64_t emptyCpu = RunProgramOnce("/bin/true", {});
        if (cpu < 0 || emptyCpu < 0 || measuredCpu < 0) {
            state.SkipWithError("the program or /bin/true did not run to its end");
            break;
        }
        runs.push_back(
            {static_cast<double>(measuredCpu) / 1e6, static_cast<double>(LibraryCpuNanosecondsInProcess) / 1e9});
        plain.push_back(static_cast<double>(cpu) / 1e6);
        empty.push_back(static_cast<double>(emptyCpu) / 1e6);
        state.SetIterationTime(runs.back().whole);
    }
    RemovePreloadLink(linkFolder);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * TestSize);
    if (runs.empty()) {
        return;
    }
    std::sort(runs.begin(), runs.end(), [](const ProcessRun& a, const ProcessRun& b) { return a.whole < b.whole; });
    const ProcessRun& middle = runs[runs.size() / 2];
    if (middle.whole < ProcessResult.middle.whole) {
        ProcessResult = {middle, runs[runs.size() * 3 / 4].whole - runs[runs.size() / 4].whole, Median(plain),
                         Median(empty)};
    }
}

// Counts the library's memory requests while it compresses the test text once.
std::size_t LiveBytes = 0;
std::size_t PeakBytes = 0;
std::map<void*, std::size_t> Blocks;

ucl_voidp __UCL_CDECL CountingAllocate(ucl_uint size)
{
    void* block = std::malloc(size);
    // cppcheck-suppress uninitdata ; the block's address is the key, its bytes are never read
    Blocks[block] = size;
    LiveBytes += size;
    PeakBytes = std::max(PeakBytes, LiveBytes);
    return block;
}

void __UCL_CDECL CountingFree(ucl_voidp block)
{
    LiveBytes -= Blocks[block];
    Blocks.erase(block);
    std::free(block);
}

std::size_t LibraryWorkingMemory()
{
    ucl_set_malloc_hooks(CountingAllocate, CountingFree);
    std::vector<unsigned char> compressed(UclBinding::OutputBound(TestSize));
    std::uint32_t size = UclBinding::OutputBound(TestSize);
    static_cast<void>(UclBinding::Compress(TestText().data(), TestSize, compressed.data(), &size));
    static_cast<void>(UclBinding::Start()); // back to the program's own hooks
    return PeakBytes;
}

// A failed run's message, or nullptr when the run went well. Google Benchmark 1.8 renamed the fields, so this
// serves both the release Debian 12 ships and the later one of Debian 13.
template <typename Run>
[[nodiscard]] const std::string* RunError(const Run& run)
{
    if constexpr (requires { run.error_occurred; }) {
        if (run.error_occurred) {
            return &run.error_message;
        }
    } else if (run.skipped == decltype(run.skipped)::SkippedWithError) {
        return &run.skip_message;
    }
    return nullptr;
}

class CollectingReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context& /*context*/) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (const std::string* error = RunError(run)) {
                static_cast<void>(
                    std::fprintf(stderr, "%s failed: %s\n", run.benchmark_name().c_str(), error->c_str()));
                std::exit(1);
            }
            // The process and the floor keep their own figures, run by run; the rest keep the lowest.
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate || name == "ProgramProcess" || name == "DriverAgainstFloor") {
                continue;
            }
            KeepLowest(name, run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit));
        }
    }
};

double MiBPerSecond(double seconds)
{
    return static_cast<double>(TestSize) / (1024.0 * 1024.0) / seconds;
}

// One table row; a part of a whole has no throughput of its own.
void PrintRow(const char* name, double seconds, const std::string& comparison, bool throughput = true)
{
    if (throughput) {
        std::printf("| %-38s | %10.3f | %9.1f | %-34s |\n", name, seconds * 1e3, MiBPerSecond(seconds),
                    comparison.c_str());
    } else {
        std::printf("| %-38s | %10.3f | %9s | %-34s |\n", name, seconds * 1e3, "", comparison.c_str());
    }
}

std::string SpeedComparison(double speedup)
{
    char text[64];
    if (speedup >= 1) {
        static_cast<void>(std::snprintf(text, sizeof text, "%.1f times faster than literal", speedup));
    } else {
        static_cast<void>(std::snprintf(text, sizeof text, "literal is %.1f times FASTER here", 1 / speedup));
    }
    return text;
}

// "+x% over the floor", or with another word for what is compared against.
std::string Over(double seconds, double reference, const char* what = "the floor")
{
    char text[64];
    static_cast<void>(std::snprintf(text, sizeof text, "%+.1f%% over %s", (seconds / reference - 1) * 100, what));
    return text;
}

std::string ShareOf(double part, double whole, const char* what)
{
    char text[64];
    static_cast<void>(std::snprintf(text, sizeof text, "%.1f%% of %s", part / whole * 100, what));
    return text;
}

void PrintTable()
{
    const double literal = Results["LiteralFill"].seconds;
    const double fast = Results["FastFill"].seconds;
    const double compress = Results["LibraryCompress"].seconds;
    const double decompress = Results["LibraryDecompress"].seconds;
    const double floor = Results["LibraryFloor"].seconds;
    const double driver = Results["DriverRoundTrip"].seconds;
    const ProcessFigures& process = ProcessResult;
    const double speedup = literal / fast;

    std::printf("| %-38s | %10s | %9s | %-34s |\n", "measured on 1 MiB of test text", "CPU ms/run", "MiB/s",
                "against its reference");
    std::printf("|%s|%s|%s|%s|\n", std::string(40, '-').c_str(), std::string(12, '-').c_str(),
                std::string(11, '-').c_str(), std::string(36, '-').c_str());
    PrintRow("literal byte-at-a-time fill", literal, "reference");
    PrintRow("FillWithWords", fast, SpeedComparison(speedup));
    PrintRow("ucl_nrv2e_99_compress, level 1", compress, "library");
    PrintRow("safe decoder", decompress, "library");
    PrintRow("library floor: both calls", floor, "reference");
    PrintRow("round trip in the driver", driver, Over(driver, floor));
    // The process rows are one run's, the median of its repetition, its parts measured inside it by the
    // shim, so they add up to it; the spread is the interquartile range of that repetition's runs.
    char spread[64];
    static_cast<void>(std::snprintf(spread, sizeof spread, "%s; IQR %.2f ms", Over(process.middle.whole, floor).c_str(),
                                    process.spread * 1e3));
    const double library = process.middle.library;
    const double rest = process.middle.whole - library;
    PrintRow("whole program process (exec to exit)", process.middle.whole, spread);
    PrintRow("  inside its two library calls", library, "measured in the process by a shim", false);
    PrintRow("  everything else in the process", rest, ShareOf(rest, library, "the library calls"), false);
    PrintRow("  of that, any process (/bin/true)", process.anyProcess,
             ShareOf(process.anyProcess, library, "the library calls"), false);
    PrintRow("  of that, the program's own work", rest - process.anyProcess,
             ShareOf(rest - process.anyProcess, library, "the library calls"), false);
    PrintRow("the process without the shim (median)", process.withoutShim,
             ShareOf(process.withoutShim, process.middle.whole, "the run with it"));
    std::printf("Fresh pages from the kernel per run: library floor %.0f, round trip in the driver %.0f\n",
                FloorFaultsPerRun, DriverFaultsPerRun);
    std::printf("Program process peak resident memory: %ld KiB\n", PeakResidentKiB);
}

} // namespace

void RegisterBenchmarks()
{
    constexpr int Repetitions = 5;
    benchmark::RegisterBenchmark("LiteralFill", MeasureFill, &LiteralFillWithWords)
        ->MinTime(0.3)
        ->Repetitions(Repetitions);
    benchmark::RegisterBenchmark("FastFill", MeasureFill, FillFunction{&FillWithWords})
        ->MinTime(0.3)
        ->Repetitions(Repetitions);
    benchmark::RegisterBenchmark("LibraryCompress", LibraryCompress)->MinTime(1.0)->Repetitions(Repetitions);
    benchmark::RegisterBenchmark("LibraryDecompress", LibraryDecompress)->MinTime(0.5)->Repetitions(Repetitions);
    // These two keep figures of their own from each call, so each is called with a fixed count of runs:
    // Google Benchmark's probe calls of one or a few runs, made to choose a count, would have no spread.
    benchmark::RegisterBenchmark("DriverAgainstFloor", DriverAgainstFloor)
        ->UseManualTime()
        ->Iterations(50)
        ->Repetitions(Repetitions);
    benchmark::RegisterBenchmark("ProgramProcess", ProgramProcess)
        ->UseManualTime()
        ->Iterations(25)
        ->Repetitions(Repetitions);
}

int main(int argc, char** argv)
{
    // glibc raises this threshold once a large block is freed, after which the library's working memory
    // and the driver's buffers would come back warm from run to run, as they never do in the program's
    // one run. Holding it at its starting value hands every run fresh pages from the kernel.
    if (mallopt(M_MMAP_THRESHOLD, 128 * 1024) != 1) {
        static_cast<void>(std::fputs("cannot hold the heap's mapping threshold\n", stderr));
        return 1;
    }
    if (UclBinding::Start() != 0) {
        static_cast<void>(std::fputs("the library refused to start\n", stderr));
        return 1;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--heap-bound") {
        const std::size_t buffers = std::size_t{TestSize} + UclBinding::DecoderSpareBytes +
                                    UclBinding::OutputBound(TestSize) + UclBinding::DecoderInputSlack;
        const std::size_t working = LibraryWorkingMemory();
        std::printf("%zu %zu %zu\n", buffers + working + std::size_t{128} * 1024U, buffers, working);
        return 0;
    }
    RegisterBenchmarks();
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintTable();
    benchmark::Shutdown();
    return 0;
}
