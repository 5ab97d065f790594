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

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <dlfcn.h>
#include <ucl/ucl.h>

extern "C" void* __libc_malloc(std::size_t size); // NOLINT(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace {

constexpr std::size_t TextBytes = 1048576;
constexpr std::size_t TextSpareBytes = 3;
constexpr std::size_t CompressedSlackBytes = 1;
constexpr std::size_t CompressedBytes = TextBytes + TextBytes / 8 + 256;

std::string_view Fault() noexcept
{
    const char* fault = std::getenv("ROUNDTRIP_FAULT");
    return fault == nullptr ? std::string_view{} : std::string_view{fault};
}

bool InsideCompressor = false;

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
    return real(src, Fault() == "decompress-error" ? srcLen - 1 : srcLen, dst, dstLen, wrkmem);
}

} // namespace

extern "C" {

void* malloc(std::size_t size)
{
    const std::string_view fault = Fault();
    if ((fault == "oom-text" && size >= TextBytes && size <= TextBytes + TextSpareBytes) ||
        (fault == "oom-compressed" && size >= CompressedBytes && size <= CompressedBytes + CompressedSlackBytes) ||
        (fault == "oom-library" && InsideCompressor)) {
        return nullptr;
    }
    return __libc_malloc(size);
}

int __ucl_init2(ucl_uint32 version, int a, int b, int c, int d, int e, int f, int g, int h, int i)
{
    if (Fault() == "init-refused") {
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
    const std::string_view fault = Fault();
    InsideCompressor = true;
    const int answer = real(src, srcLen, dst, dstLen, cb, fault == "compress-error" ? 0 : level, conf, result);
    InsideCompressor = false;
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
