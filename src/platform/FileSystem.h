#pragma once
#include <cstddef>
#include <string>

namespace platform {

// Paths from content and the original program use '\'; the file system takes '/'.
std::string ToPosixPath(const std::string& path);

// The path as it exists on disk: the exact name when it exists, else the first match of each
// component compared without regard to ASCII case. Empty when nothing matches.
std::string FindPathCaseInsensitive(const std::string& path);

// Writes the bytes to a temporary file in the same folder, flushes it to disk and renames it over
// the target: readers see the old file or the new one, never a torn one. On failure the old file
// is untouched and `reason` (when given) gets the system's text for what went wrong.
[[nodiscard]] bool WriteFileAtomic(const std::string& path, const void* bytes, size_t size,
                                   std::string* reason = nullptr);
// Removes the temporary files that writes of `path` killed before their rename left beside it.
void RemoveLeftoverTemporaries(const std::string& path);
// The same for every file in the folder. Only while no other process may be writing there: its
// temporary would go from under it.
void RemoveLeftoverTemporariesIn(const std::string& folder);

}  // namespace platform
