#include "PreloadPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A shim file in a fresh folder of the given name, and the folder's parent, for the test to remove.
struct ShimInFolder {
    std::filesystem::path scratch;
    std::string shim;
};

ShimInFolder MakeShim(const std::string& folderName)
{
    std::string scratch = "/tmp/roundtrip-preload.XXXXXX";
    EXPECT_NE(mkdtemp(scratch.data()), nullptr);
    const std::filesystem::path folder = std::filesystem::path(scratch) / folderName;
    std::filesystem::create_directories(folder);
    const std::string shim = (folder / "fault shim.so").string();
    std::ofstream(shim) << "a shim";
    return {scratch, shim};
}

// The benchmark and the program tests preload their shims through this one function, from a clone in any
// folder: the path they hand to LD_PRELOAD or qemu's -E must name the shim and hold none of the characters
// that split those lists.
TEST(PreloadPath, ReachesAShimInAFolderOfAnyName)
{
    for (const char* name : {"my dir", "with:colon", "with,comma", "round trip, v1: copy"}) {
        SCOPED_TRACE(name);
        const ShimInFolder made = MakeShim(name);
        std::string folder;
        const std::string path = PreloadPath(made.shim, folder);
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.find_first_of(" :,"), std::string::npos) << path;
        EXPECT_TRUE(std::filesystem::equivalent(path, made.shim)) << path << " does not lead to " << made.shim;
        ASSERT_FALSE(folder.empty());
        const std::string link = folder;
        RemovePreloadLink(folder);
        EXPECT_TRUE(folder.empty());
        EXPECT_FALSE(std::filesystem::exists(link)) << "the link's folder was left behind";
        std::filesystem::remove_all(made.scratch);
    }
}

TEST(PreloadPath, TakesAPlainPathAsItIs)
{
    const ShimInFolder made = MakeShim("plain");
    const std::string plain = made.scratch.string() + "/plain/shim.so";
    std::filesystem::rename(made.shim, plain);
    std::string folder;
    EXPECT_EQ(PreloadPath(plain, folder), plain);
    EXPECT_TRUE(folder.empty()) << "a link was made where none was needed";
    std::filesystem::remove_all(made.scratch);
}

} // namespace
