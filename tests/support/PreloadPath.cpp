/*
 * Gives a shim a path free of separators, through a link in a fresh temporary folder where needed,
 * and later removes both.
 */
#include "PreloadPath.h"

#include <cerrno>
#include <cstdlib>

#include <unistd.h>

namespace {

constexpr const char* LinkName = "/fault_shim.so";

} // namespace

std::string PreloadPath(const std::string& shim, std::string& folder)
{
    if (shim.find_first_of(" :,") == std::string::npos) {
        return shim;
    }
    std::string made = "/tmp/roundtrip-shim.XXXXXX";
    if (mkdtemp(made.data()) == nullptr) {
        return {};
    }
    std::string link = made + LinkName;
    if (symlink(shim.c_str(), link.c_str()) != 0) {
        // rmdir can overwrite errno, and the caller is to see symlink's reason.
        const int error = errno;
        rmdir(made.c_str());
        errno = error;
        return {};
    }
    // Set only once the link exists, so a failed call leaves folder as it was.
    folder = made;
    return link;
}

void RemovePreloadLink(std::string& folder) noexcept
{
    if (folder.empty()) {
        return;
    }
    // The link goes first, since rmdir removes only empty folders.
    unlink((folder + LinkName).c_str());
    rmdir(folder.c_str());
    folder.clear();
}
