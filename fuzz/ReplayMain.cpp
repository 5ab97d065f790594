// Runs a fuzz target's entry points without libFuzzer, once on every file named and on every file in each
// folder named: the test suite replays the seed corpora this way, with the ordinary compiler.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Runs the target on one file; false when it cannot be read.
bool Replay(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    std::printf("replaying %s (%zu bytes)\n", file.string().c_str(), bytes.size());
    static_cast<void>(std::fflush(stdout));
    static_cast<void>(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    static_cast<void>(LLVMFuzzerInitialize(&argc, &argv));
    std::size_t replayed = 0;
    for (int index = 1; index < argc; ++index) {
        const std::filesystem::path named(argv[index]);
        std::error_code error;
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(named, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(named, error)) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path());
                }
            }
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(named);
        }
        for (const auto& file : files) {
            if (!Replay(file)) {
                static_cast<void>(std::fprintf(stderr, "cannot read %s\n", file.string().c_str()));
                return 1;
            }
            ++replayed;
        }
    }
    std::printf("%zu inputs replayed without a broken promise\n", replayed);
    // A replay of nothing proves nothing.
    return replayed == 0 ? 1 : 0;
}
