#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The built program's image, by the path its build gives.
std::wstring Program()
{
    const std::string narrow = ROUNDTRIP_PROGRAM_IMAGE;
    return {narrow.begin(), narrow.end()};
}

// The changelog's version of its first entry ("roundtrip (1.0.0) unstable; ..."), in the four parts
// Windows gives a version: missing parts are 0.
std::wstring ChangelogVersion()
{
    std::ifstream changelog(ROUNDTRIP_CHANGELOG);
    std::string entry;
    std::getline(changelog, entry);
    const std::size_t open = entry.find('(');
    std::string version = open == std::string::npos ? std::string{} : entry.substr(open + 1);
    version.resize(std::min(version.size(), version.find_first_not_of("0123456789.")));
    for (auto parts = version.empty() ? 0 : 1 + std::count(version.begin(), version.end(), '.'); parts < 4; ++parts) {
        version += ".0";
    }
    return std::wstring(version.begin(), version.end());
}

// The program's whole version resource, empty when it has none.
std::vector<unsigned char> VersionResource()
{
    const std::wstring program = Program();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    std::vector<unsigned char> info(size);
    if (size == 0 || GetFileVersionInfoW(program.c_str(), 0, size, info.data()) == 0) {
        info.clear();
    }
    return info;
}

// One text of the version resource, in the first language it lists; empty when it is missing.
std::wstring VersionText(std::vector<unsigned char>& info, const wchar_t* name)
{
    struct Translation {
        WORD language;
        WORD codePage;
    };
    void* found = nullptr;
    UINT length = 0;
    if (VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &found, &length) == 0 ||
        length < sizeof(Translation)) {
        return {};
    }
    const auto* translation = static_cast<const Translation*>(found);
    wchar_t path[96];
    if (swprintf(path, sizeof path / sizeof *path, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language,
                 translation->codePage, name) < 0 ||
        VerQueryValueW(info.data(), path, &found, &length) == 0 || length == 0) {
        return {};
    }
    return std::wstring(static_cast<const wchar_t*>(found));
}

// An ASCII text as the test's messages print it.
std::string Narrow(const std::wstring& text)
{
    return {text.begin(), text.end()};
}

std::wstring FourParts(DWORD high, DWORD low)
{
    return std::to_wstring(HIWORD(high)) + L"." + std::to_wstring(LOWORD(high)) + L"." + std::to_wstring(HIWORD(low)) +
           L"." + std::to_wstring(LOWORD(low));
}

TEST(WindowsResources, VersionIsTheChangelogs)
{
    std::vector<unsigned char> info = VersionResource();
    ASSERT_FALSE(info.empty()) << "the program has no version resource";
    void* found = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", &found, &length) && length >= sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(found);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDU);
    // VFT_APP, whose lower-case suffix in MinGW's header clang-tidy reports in every file that uses it.
    constexpr DWORD ProgramFileType = 1;
    EXPECT_EQ(fixed->dwFileType, ProgramFileType);
    const std::wstring version = ChangelogVersion();
    EXPECT_EQ(FourParts(fixed->dwFileVersionMS, fixed->dwFileVersionLS), version);
    EXPECT_EQ(FourParts(fixed->dwProductVersionMS, fixed->dwProductVersionLS), version);
    EXPECT_EQ(VersionText(info, L"FileVersion"), version);
    EXPECT_EQ(VersionText(info, L"ProductVersion"), version);
}

TEST(WindowsResources, NameTheProgramAndItsLicence)
{
    std::vector<unsigned char> info = VersionResource();
    ASSERT_FALSE(info.empty()) << "the program has no version resource";
    const struct {
        const wchar_t* name;
        const wchar_t* wanted; // the whole text, or nullptr where only some text is asked for
        const wchar_t* within;
    } cases[] = {
        {L"ProductName", L"roundtrip", nullptr},           {L"OriginalFilename", L"roundtrip.exe", nullptr},
        {L"InternalName", L"roundtrip", nullptr},          {L"FileDescription", nullptr, L"UCL"},
        {L"LegalCopyright", nullptr, L"GPL-2.0-or-later"},
    };
    for (const auto& entry : cases) {
        const std::wstring text = VersionText(info, entry.name);
        if (entry.wanted != nullptr) {
            EXPECT_EQ(text, entry.wanted) << "in " << Narrow(entry.name);
        } else {
            EXPECT_NE(text.find(entry.within), std::wstring::npos)
                << Narrow(entry.name) << " is \"" << Narrow(text) << "\"";
        }
    }
}

TEST(WindowsResources, ManifestAsksForNoPrivilegeAndNamesTheReleases)
{
    const HMODULE image =
        LoadLibraryExW(Program().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr) << "cannot open the program's image: " << GetLastError();
    // CREATEPROCESS_MANIFEST_RESOURCE_ID of RT_MANIFEST, which Windows reads as it starts a program.
    const HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr) << "the program has no application manifest";
    const HGLOBAL loaded = LoadResource(image, found);
    ASSERT_NE(loaded, nullptr);
    const std::string manifest(static_cast<const char*>(LockResource(loaded)), SizeofResource(image, found));
    FreeLibrary(image);

    EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\""), std::string::npos) << manifest;
    for (const char* release : {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                                "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
        EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + release + "\"/>"), std::string::npos)
            << "no supportedOS " << release;
    }
    // Nothing that would change what the program does: its code page, scaling or path handling.
    for (const char* setting : {"activeCodePage", "dpiAware", "dpiAwareness", "longPathAware"}) {
        EXPECT_EQ(manifest.find(setting), std::string::npos) << "the manifest sets " << setting;
    }
}

} // namespace
