// Test-only fault injector, preloaded into the real roundtrip binary. The environment variable
// ROUNDTRIP_FAULT names one fault; without it every call passes straight through.
//
//   init-refused      the library's start-up check answers -1
//   compress-error    the compressor is called with level 0, which the library rejects (-2)
//   decompress-error  the decoder is given one byte less than the stream (-201)
//   oom-text          the heap refuses a block the size of the test text (with or without the
//                     fast decoder's three spare bytes)
//   oom-compressed    the heap refuses a block the size of the compressed buffer (with or without
//                     the decoder's slack byte)
//   oom-library       the heap refuses every block asked for while the compressor runs
//   timed             the compressor call sleeps SlowCallMilliseconds inside and its duration, taken
//                     with a nanosecond clock, goes to standard error as "compress-call-ns N"; the
//                     compressed buffer's allocation and the decoder sleep as long, outside the call
//   library-cpu       no fault: the processor time spent inside the compressor and decoder calls and
//                     the process's peak resident memory so far go to standard error as
//                     "library-cpu-ns N peak-rss-kib M" once the decoder returns

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include <dlfcn.h>
#include <ucl/ucl.h>
#include <unistd.h>

extern "C" void* __libc_malloc(std::size_t size); // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace {

constexpr std::size_t TextBytes = 1048576;
constexpr std::size_t TextSpareBytes = 3;
constexpr std::size_t CompressedSlackBytes = 1;
constexpr std::size_t CompressedBytes = TextBytes + TextBytes / 8 + 256;

// The fault asked for, read once as the shim loads (the environment does not change while the program
// runs); until then it is empty, so the C library's own start-up allocations pass straight through.
const std::string_view FaultName = [] {
    const char* name = std::getenv("ROUNDTRIP_FAULT");
    return name == nullptr ? std::string_view{} : std::string_view{name};
}();

// The program's two buffers, told apart by their sizes.
bool IsTextBuffer(std::size_t size) noexcept
{
    return size >= TextBytes && size <= TextBytes + TextSpareBytes;
}

bool IsCompressedBuffer(std::size_t size) noexcept
{
    return size >= CompressedBytes && size <= CompressedBytes + CompressedSlackBytes;
}

bool InsideCompressor = false;

constexpr long SlowCallMilliseconds = 40;

void SleepIfTimed() noexcept
{
    if (FaultName == "timed") {
        const timespec pause{0, SlowCallMilliseconds * 1000000L};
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
    const int answer = real(src, FaultName == "decompress-error" ? srcLen - 1 : srcLen, dst, dstLen, wrkmem);
    LibraryCpuNanoseconds += Nanoseconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    if (FaultName == "library-cpu") {
        static_cast<void>(std::fprintf(stderr, "library-cpu-ns %lld peak-rss-kib %ld\n",
                                       static_cast<long long>(LibraryCpuNanoseconds), PeakResidentKiB()));
    }
    return answer;
}

} // namespace

extern "C" {

void* malloc(std::size_t size)
{
    if ((FaultName == "oom-text" && IsTextBuffer(size)) ||
        (FaultName == "oom-compressed" && IsCompressedBuffer(size)) ||
        (FaultName == "oom-library" && InsideCompressor)) {
        return nullptr;
    }
    if (IsCompressedBuffer(size)) {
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
    const std::int64_t start = Nanoseconds();
    InsideCompressor = true;
    SleepIfTimed();
    const std::int64_t cpuStart = Nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    const int answer = real(src, srcLen, dst, dstLen, cb, FaultName == "compress-error" ? 0 : level, conf, result);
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
