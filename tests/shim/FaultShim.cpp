// Test-only fault injector, preloaded into the real roundtrip binary. The environment variable
// ROUNDTRIP_FAULT names one fault of FaultRules.h; without it every call passes straight through. One
// more, for the benchmark:
//
//   library-cpu       no fault: the processor time spent inside the compressor and decoder calls and
//                     the process's peak resident memory so far go to standard error as
//                     "library-cpu-ns N peak-rss-kib M" once the decoder returns

// The shim defines read and poll itself, which the fortified C library headers define inline.
#undef _FORTIFY_SOURCE

#include "FaultRules.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include <dlfcn.h>
#include <poll.h>
#include <ucl/ucl.h>
#include <unistd.h>

extern "C" void* __libc_malloc(std::size_t size); // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace {

// The fault asked for, read once as the shim loads (the environment does not change while the program
// runs); until then it is empty, so the C library's own start-up allocations pass straight through.
const std::string_view FaultName = [] {
    const char* name = std::getenv("ROUNDTRIP_FAULT");
    return name == nullptr ? std::string_view{} : std::string_view{name};
}();

bool InsideCompressor = false;

void SleepIfTimed() noexcept
{
    if (FaultName == "timed") {
        const timespec pause{0, FaultRules::SlowCallMilliseconds * 1000000L};
        nanosleep(&pause, nullptr);
    }
}

std::int64_t Nanoseconds(clockid_t clock = CLOCK_MONOTONIC) noexcept
{
    timespec now{};
    // The two clocks asked for always exist on Linux, so the call cannot fail.
    static_cast<void>(clock_gettime(clock, &now));
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The process's peak resident memory in KiB, from /proc/self/status, or -1.
long PeakResidentKiB() noexcept
{
    long peak = -1;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::strncmp(line, "VmHWM:", 6) == 0) {
                peak = std::strtol(line + 6, nullptr, 10);
                break;
            }
        }
        static_cast<void>(std::fclose(status));
    }
    return peak;
}

// Processor time inside the library's two calls so far, for library-cpu.
std::int64_t LibraryCpuNanoseconds = 0;

template <typename Function>
Function Next(const char* name) noexcept
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using Decompress = int (*)(const unsigned char*, ucl_uint, unsigned char*, ucl_uint*, void*);

// Calls the decoder form the program imports, cutting the stream short when a decompression error is
// asked for.
int DecodeThrough(const char* name, const unsigned char* src, ucl_uint srcLen, unsigned char* dst, ucl_uint* dstLen,
                  void* wrkmem) noexcept
{
    const auto real = Next<Decompress>(name);
    SleepIfTimed();
    const std::int64_t cpuStart = Nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    const int answer = real(src, FaultRules::StreamLengthFor(FaultName, srcLen), dst, dstLen, wrkmem);
    LibraryCpuNanoseconds += Nanoseconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    if (FaultName == "library-cpu") {
        static_cast<void>(std::fprintf(stderr, "library-cpu-ns %lld peak-rss-kib %ld\n",
                                       static_cast<long long>(LibraryCpuNanoseconds), PeakResidentKiB()));
    }
    return answer;
}

// True the first time it is asked for a flag, so that a fault happens once.
bool FirstTime(bool& happened) noexcept
{
    const bool first = !happened;
    happened = true;
    return first;
}

bool ReadInterrupted = false;
bool WriteInterrupted = false;
bool PollInterrupted = false;

} // namespace

extern "C" {

ssize_t write(int fd, const void* data, std::size_t size) // NOLINT(readability-inconsistent-declaration-parameter-name)
{
    using Write = ssize_t (*)(int, const void*, std::size_t);
    static const auto real = Next<Write>("write");
    if (fd != STDOUT_FILENO || FaultName.empty()) {
        return real(fd, data, size);
    }
    if (FaultName == "write-zero") {
        return 0;
    }
    if (FaultName == "eintr-write" && FirstTime(WriteInterrupted)) {
        errno = EINTR;
        return -1;
    }
    if (FaultName == "write-sizes") {
        static_cast<void>(std::fprintf(stderr, "write %zu\n", size));
    }
    return real(fd, data, FaultRules::WriteSizeFor(FaultName, size));
}

ssize_t read(int fd, void* data, std::size_t size) // NOLINT(readability-inconsistent-declaration-parameter-name)
{
    using Read = ssize_t (*)(int, void*, std::size_t);
    static const auto real = Next<Read>("read");
    if (fd != STDIN_FILENO || FaultName.empty()) {
        return real(fd, data, size);
    }
    if (FaultName == "eintr-read" && FirstTime(ReadInterrupted)) {
        errno = EINTR;
        return -1;
    }
    return real(fd, data, FaultRules::ReadSizeFor(FaultName, size));
}

int poll(pollfd* watched, nfds_t count, int timeout) // NOLINT(readability-inconsistent-declaration-parameter-name)
{
    using Poll = int (*)(pollfd*, nfds_t, int);
    static const auto real = Next<Poll>("poll");
    const bool standard = count == 1 && (watched->fd == STDIN_FILENO || watched->fd == STDOUT_FILENO);
    if (!standard || FaultName.empty()) {
        return real(watched, count, timeout);
    }
    if (FaultName == "eintr-poll" && FirstTime(PollInterrupted)) {
        errno = EINTR;
        return -1;
    }
    if (FaultName == "poll-fails") {
        errno = ENOMEM;
        return -1;
    }
    if (FaultName == "poll-invalid") {
        watched->revents = POLLNVAL;
        return 1;
    }
    return real(watched, count, timeout);
}

void* malloc(std::size_t size)
{
    if (FaultRules::RefusesBlock(FaultName, size, InsideCompressor)) {
        InsideCompressor = false;
        return nullptr;
    }
    if (FaultRules::IsCompressedBuffer(size)) {
        SleepIfTimed();
    }
    return __libc_malloc(size);
}

int __ucl_init2(ucl_uint32 version, int a, int b, int c, int d, int e, int f, int g, int h, int i)
{
    if (FaultName == "init-refused") {
        return -1;
    }
    using Init = int (*)(ucl_uint32, int, int, int, int, int, int, int, int, int);
    return Next<Init>("__ucl_init2")(version, a, b, c, d, e, f, g, h, i);
}

int ucl_nrv2e_99_compress(const unsigned char* src, ucl_uint srcLen, unsigned char* dst, ucl_uint* dstLen,
                          ucl_progress_callback_t* cb, int level, const ucl_compress_config_t* conf, ucl_uint* result)
{
    using Compress = int (*)(const unsigned char*, ucl_uint, unsigned char*, ucl_uint*, ucl_progress_callback_t*, int,
                             const ucl_compress_config_t*, ucl_uint*);
    const auto real = Next<Compress>("ucl_nrv2e_99_compress");
    // Volatile, so that the compiler must keep the loop, which has no other effect.
    volatile bool spinning = FaultName == "endless-compress";
    while (spinning) {
    }
    const std::int64_t start = Nanoseconds();
    InsideCompressor = true;
    SleepIfTimed();
    const std::int64_t cpuStart = Nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    const int answer = real(src, srcLen, dst, dstLen, cb, FaultRules::LevelFor(FaultName, level), conf, result);
    LibraryCpuNanoseconds += Nanoseconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    InsideCompressor = false;
    const std::int64_t duration = Nanoseconds() - start;
    if (FaultName == "timed") {
        static_cast<void>(std::fprintf(stderr, "compress-call-ns %lld\n", static_cast<long long>(duration)));
    }
    return answer;
}

int ucl_nrv2e_decompress_safe_8(const unsigned char* src, ucl_uint srcLen, unsigned char* dst, ucl_uint* dstLen,
                                void* wrkmem)
{
    return DecodeThrough("ucl_nrv2e_decompress_safe_8", src, srcLen, dst, dstLen, wrkmem);
}

int ucl_nrv2e_decompress_asm_fast_safe_8(const unsigned char* src, ucl_uint srcLen, unsigned char* dst,
                                         ucl_uint* dstLen, void* wrkmem)
{
    return DecodeThrough("ucl_nrv2e_decompress_asm_fast_safe_8", src, srcLen, dst, dstLen, wrkmem);
}

} // extern "C"
