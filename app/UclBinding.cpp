#include "UclBinding.h"

#include "RuntimeError.h"

#include <cstdlib>

#include <ucl/ucl.h>
#include <ucl/ucl_asm.h>

static_assert(sizeof(ucl_uint) == sizeof(std::uint32_t), "byte counts cross the boundary unconverted");

namespace {

constexpr int CompressionLevel = 1;

// Checks the heap's answer itself rather than through a helper, so the run-time error names this hook
// and the library never sees a null pointer.
ucl_voidp __UCL_CDECL AllocateForLibrary(ucl_uint size) noexcept
{
    // The library asks for no empty block, so no test reaches the guard for one (a null answer to malloc(0)).
    void* memory = std::malloc(size == 0 ? 1 : size); // GCOVR_EXCL_BR_LINE
    if (memory == nullptr) {
        RuntimeError(OutOfMemoryError);
    }
    return memory;
}

void __UCL_CDECL FreeForLibrary(ucl_voidp memory) noexcept
{
    std::free(memory);
}

} // namespace

namespace UclBinding {

int Start() noexcept
{
    ucl_set_malloc_hooks(AllocateForLibrary, FreeForLibrary);
    return ucl_init();
}

const char* VersionText() noexcept
{
    return ucl_version_string();
}

const char* DateText() noexcept
{
    return ucl_version_date();
}

int Compress(const unsigned char* source, std::uint32_t sourceSize, unsigned char* destination,
             std::uint32_t* compressedSize) noexcept
{
    return ucl_nrv2e_99_compress(source, sourceSize, destination, compressedSize, nullptr, CompressionLevel, nullptr,
                                 nullptr);
}

int Decompress(const unsigned char* source, std::uint32_t sourceSize, unsigned char* destination,
               std::uint32_t* size) noexcept
{
    // Only the chosen form is referenced, so the other never reaches the linker.
    if constexpr (UsesFastDecoder) {
        return ucl_nrv2e_decompress_asm_fast_safe_8(source, sourceSize, destination, size, nullptr);
    } else {
        return ucl_nrv2e_decompress_safe_8(source, sourceSize, destination, size, nullptr);
    }
}

} // namespace UclBinding
