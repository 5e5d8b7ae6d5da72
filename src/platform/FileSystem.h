#pragma once
#include <string>

namespace platform {

// Paths from content and the original program use '\'; the file system takes '/'.
std::string ToPosixPath(const std::string& path);

// The path as it exists on disk: the exact name when it exists, else the first match of each
// component compared without regard to ASCII case. Empty when nothing matches.
std::string FindPathCaseInsensitive(const std::string& path);

}  // namespace platform
