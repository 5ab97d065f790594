// Test-only stand-in for the library's DLL on Windows, placed as libucl-1.dll beside a copy of the real
// program with the real DLL beside it as libucl-real.dll: it passes every call on to the real DLL and
// applies the fault of FaultRules.h that the environment variable ROUNDTRIP_FAULT names. The program's own
// heap requests and console calls reach it through the program's imports of malloc, WriteFile and
// ReadFile, which it redirects as it loads.

#include "FaultRules.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <windows.h>

#include <ucl/ucl.h>

namespace {

const std::string_view FaultName = [] {
    const char* name = std::getenv("ROUNDTRIP_FAULT");
    return name == nullptr ? std::string_view{} : std::string_view{name};
}();

bool InsideCompressor = false;

using Malloc = void* (*)(std::size_t);
Malloc RealMalloc = nullptr;

HMODULE RealLibrary() noexcept
{
    static const HMODULE library = LoadLibraryW(L"libucl-real.dll");
    if (library == nullptr) {
        std::abort();
    }
    return library;
}

template <typename Function>
Function Real(const char* name) noexcept
{
    // GetProcAddress answers with a generic function pointer that must be cast to the function's type,
    // through the one type that GCC's -Wcast-function-type lets any function pointer become.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(RealLibrary(), name)));
}

void SleepIfTimed() noexcept
{
    if (FaultName == "timed") {
        Sleep(static_cast<DWORD>(FaultRules::SlowCallMilliseconds));
    }
}

// Writes text to standard error as it is, with no text-mode translation.
void Report(const char* text) noexcept
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

void* FaultyMalloc(std::size_t size)
{
    if (FaultRules::RefusesBlock(FaultName, size, InsideCompressor)) {
        InsideCompressor = false;
        return nullptr;
    }
    if (FaultRules::IsCompressedBuffer(size)) {
        SleepIfTimed();
    }
    return RealMalloc(size);
}

using WriteFileCall = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
using ReadFileCall = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
WriteFileCall RealWriteFile = nullptr;
ReadFileCall RealReadFile = nullptr;

BOOL WINAPI FaultyWriteFile(HANDLE handle, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped)
{
    if (handle != GetStdHandle(STD_OUTPUT_HANDLE)) {
        return RealWriteFile(handle, data, size, written, overlapped);
    }
    if (FaultName == "write-zero") {
        *written = 0;
        return TRUE;
    }
    if (FaultName == "write-sizes") {
        char line[32];
        static_cast<void>(std::snprintf(line, sizeof line, "write %lu\n", static_cast<unsigned long>(size)));
        Report(line);
    }
    return RealWriteFile(handle, data, static_cast<DWORD>(FaultRules::WriteSizeFor(FaultName, size)), written,
                         overlapped);
}

BOOL WINAPI FaultyReadFile(HANDLE handle, LPVOID data, DWORD size, LPDWORD read, LPOVERLAPPED overlapped)
{
    const DWORD asked =
        handle == GetStdHandle(STD_INPUT_HANDLE) ? static_cast<DWORD>(FaultRules::ReadSizeFor(FaultName, size)) : size;
    return RealReadFile(handle, data, asked, read, overlapped);
}

// Points the program's import of function from library (matched without regard to case) at replacement,
// returning what it pointed at before, or nullptr when the program does not import it. An image's import
// slots are unions that Windows' own format defines, holding addresses as integers.
// NOLINTBEGIN(cppcoreguidelines-pro-type-union-access,performance-no-int-to-ptr)
void* RedirectImport(const char* library, const char* function, void* replacement) noexcept
{
    auto* image = reinterpret_cast<unsigned char*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image + imports.VirtualAddress);
         entry->Name != 0; ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(image + entry->Name), library) != 0) {
            continue;
        }
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(image + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(image + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(image + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) {
                continue;
            }
            DWORD before = 0;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &before);
            auto* const original = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, before, &before);
            return original;
        }
    }
    return nullptr;
}
// NOLINTEND(cppcoreguidelines-pro-type-union-access,performance-no-int-to-ptr)

// Points the program's imports of the C runtime's malloc and of the console's WriteFile and ReadFile at
// the faulty forms above.
void RedirectProgramImports() noexcept
{
    RealMalloc =
        reinterpret_cast<Malloc>(RedirectImport("msvcrt.dll", "malloc", reinterpret_cast<void*>(&FaultyMalloc)));
    RealWriteFile = reinterpret_cast<WriteFileCall>(
        RedirectImport("kernel32.dll", "WriteFile", reinterpret_cast<void*>(&FaultyWriteFile)));
    RealReadFile = reinterpret_cast<ReadFileCall>(
        RedirectImport("kernel32.dll", "ReadFile", reinterpret_cast<void*>(&FaultyReadFile)));
}

using Decompress = int(__UCL_CDECL*)(const unsigned char*, ucl_uint, unsigned char*, ucl_uint*, void*);

int DecodeThrough(const char* name, const unsigned char* src, ucl_uint srcLen, unsigned char* dst, ucl_uint* dstLen,
                  void* wrkmem) noexcept
{
    SleepIfTimed();
    return Real<Decompress>(name)(src, FaultRules::StreamLengthFor(FaultName, srcLen), dst, dstLen, wrkmem);
}

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH) {
        RedirectProgramImports();
    }
    return TRUE;
}

int __UCL_CDECL __ucl_init2(ucl_uint32 version, int a, int b, int c, int d, int e, int f, int g, int h, int i)
{
    if (FaultName == "init-refused") {
        return -1;
    }
    using Init = int(__UCL_CDECL*)(ucl_uint32, int, int, int, int, int, int, int, int, int);
    return Real<Init>("__ucl_init2")(version, a, b, c, d, e, f, g, h, i);
}

void __UCL_CDECL ucl_set_malloc_hooks(ucl_malloc_hook_t allocate, ucl_free_hook_t release)
{
    using Hooks = void(__UCL_CDECL*)(ucl_malloc_hook_t, ucl_free_hook_t);
    Real<Hooks>("ucl_set_malloc_hooks")(allocate, release);
}

const char* __UCL_CDECL ucl_version_string(void)
{
    using Text = const char*(__UCL_CDECL*)();
    return Real<Text>("ucl_version_string")();
}

const char* __UCL_CDECL ucl_version_date(void)
{
    using Text = const char*(__UCL_CDECL*)();
    return Real<Text>("ucl_version_date")();
}

int __UCL_CDECL ucl_nrv2e_99_compress(const unsigned char* src, ucl_uint srcLen, unsigned char* dst, ucl_uint* dstLen,
                                      ucl_progress_callback_t* cb, int level, const ucl_compress_config_t* conf,
                                      ucl_uint* result)
{
    using Compress = int(__UCL_CDECL*)(const unsigned char*, ucl_uint, unsigned char*, ucl_uint*,
                                       ucl_progress_callback_t*, int, const ucl_compress_config_t*, ucl_uint*);
    const auto real = Real<Compress>("ucl_nrv2e_99_compress");
    LARGE_INTEGER frequency{};
    LARGE_INTEGER start{};
    LARGE_INTEGER end{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    InsideCompressor = true;
    SleepIfTimed();
    const int answer = real(src, srcLen, dst, dstLen, cb, FaultRules::LevelFor(FaultName, level), conf, result);
    InsideCompressor = false;
    QueryPerformanceCounter(&end);
    if (FaultName == "timed") {
        const double nanoseconds =
            static_cast<double>(end.QuadPart - start.QuadPart) * 1e9 / static_cast<double>(frequency.QuadPart);
        char line[64];
        static_cast<void>(
            std::snprintf(line, sizeof line, "compress-call-ns %lld\n", static_cast<long long>(nanoseconds)));
        Report(line);
    }
    return answer;
}

int __UCL_CDECL ucl_nrv2e_decompress_safe_8(const unsigned char* src, ucl_uint srcLen, unsigned char* dst,
                                            ucl_uint* dstLen, void* wrkmem)
{
    return DecodeThrough("ucl_nrv2e_decompress_safe_8", src, srcLen, dst, dstLen, wrkmem);
}

int __UCL_CDECL ucl_nrv2e_decompress_asm_fast_safe_8(const unsigned char* src, ucl_uint srcLen, unsigned char* dst,
                                                     ucl_uint* dstLen, void* wrkmem)
{
    return DecodeThrough("ucl_nrv2e_decompress_asm_fast_safe_8", src, srcLen, dst, dstLen, wrkmem);
}

} // extern "C"
