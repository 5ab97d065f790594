#pragma once

#include <string>

// The path by which a shim can be preloaded into a program. LD_PRELOAD splits its list at spaces and colons,
// and qemu's -E its own at commas, so a shim whose path holds any of them is reached through a link in a
// fresh folder of a plain name, which goes to folder; the path is empty, with errno set, when that link
// cannot be made.
[[nodiscard]] std::string PreloadPath(const std::string& shim, std::string& folder);

// Removes the link and the folder that PreloadPath made, if it made one, and empties folder.
void RemovePreloadLink(std::string& folder) noexcept;
