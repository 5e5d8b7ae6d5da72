#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Narrow paths; '\' and '/' are both separators.
// The two below allocate nothing, for the crash report.
inline std::string_view FileNameView(std::string_view path) {
    const size_t pos = path.find_last_of("\\/");
    return pos == std::string_view::npos ? path : path.substr(pos + 1);
}
// The separator AddTrailingSlash adds ('/' when the path already uses it, else '\'); 0 when it adds
// none (an empty path, or one that ends in a separator).
inline char MissingTrailingSeparator(std::string_view path) {
    if (path.empty() || path.back() == '\\' || path.back() == '/') return 0;
    const size_t pos = path.find_last_of("\\/");
    return pos != std::string_view::npos && path[pos] == '/' ? '/' : '\\';
}
std::string GetFileNamePart(const std::string& path);
std::string GetDirectoryPart(const std::string& path);
std::string RemoveTrailingSlash(const std::string& path);
std::string AddTrailingSlash(const std::string& path);
// Joins a relative path onto a base, folding "." and ".." (used for file names inside descriptions).
std::string ResolvePath(const std::string& relative, const std::string& base);

bool FileExists(const std::string& path);
void CreateDirectories(const std::string& path);
// Deletes a folder and everything below it. Refuses an empty, root or relative-fallback path and
// never follows a symbolic link (a link is removed, not its target). True when the folder itself
// was removed.
[[nodiscard]] bool DeleteDirectoryTree(const std::string& path);

// Writes to a temporary file beside the target and renames it over the old one, so a crash never
// leaves a half-written file. Creates the missing folders first. On failure the old file stays and
// `reason` (when given) says why, in the system's words.
[[nodiscard]] bool WriteBufferToFile(const std::string& path, const void* bytes, size_t size,
                                     std::string* reason = nullptr);
// U+FEFF and the text as UTF-16 little-endian.
[[nodiscard]] bool WriteWideTextFile(const std::string& path, const std::wstring& text);
// Whole file into bytes; false when it cannot be read.
[[nodiscard]] bool ReadFileToString(const std::string& path, std::string& bytes);

// File permissions for other users are the system's business here: does nothing, returns false.
bool GrantEveryoneAccess(const std::string& path);

// The per-user data folder, set once at start-up.
const std::string& GetAppDataFolder();
void SetAppDataFolder(const std::string& folder);

// The memory-leak report: allocation tracking is never enabled, so this writes the empty report
// to "mem_leaks.txt" in the working folder only when asked.
void WriteLeakReport(const std::string& path);
