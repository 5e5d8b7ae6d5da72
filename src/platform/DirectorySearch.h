#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

struct FileInfo {
    std::string name;       // the name within its folder
    bool isDirectory = false;
    uint64_t size = 0;
    uint64_t fileTime = 0;  // last write, in 100 ns units since 1601-01-01 UTC
};

// Facts about one file or folder; false when it does not exist. '\' counts as '/'.
bool GetFileInfo(const std::string& path, FileInfo& info);

// Converts seconds since 1970 to the 1601-based time of archives.
uint64_t UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds);

// The entries of one folder whose names match a pattern with '*' and '?', compared without regard
// to ASCII case ("images\\*.PNG"). The folder part is resolved case-insensitively as well. "." and
// ".." are never reported.
class DirectorySearch {
public:
    DirectorySearch();
    ~DirectorySearch();
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    // False when the folder cannot be read or nothing matches.
    [[nodiscard]] bool First(const std::string& pattern, FileInfo& info);
    [[nodiscard]] bool Next(FileInfo& info);
    void Close();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// '*' matches any run, '?' one character; letters compare without regard to ASCII case.
bool WildcardMatch(const std::string& pattern, const std::string& name);

}  // namespace platform
