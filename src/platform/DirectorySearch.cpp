/*
 * Answers file queries and wildcard searches over POSIX calls. A path is converted first and tried
 * as written; the lookup that ignores case runs only when that fails. A search keeps a directory
 * handle open between calls: First opens it and hands over to Next, which reads on until an entry
 * both matches and can be examined.
 */
#include "platform/DirectorySearch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>

#include "platform/FileSystem.h"

namespace platform {

namespace {

bool StatPath(const std::string& path, FileInfo& info) {
    struct stat st;
    // stat follows links, so a link reports its target's size and time, and a dangling one fails.
    if (::stat(path.c_str(), &st) != 0) return false;
    info.isDirectory = S_ISDIR(st.st_mode);
    info.size = static_cast<uint64_t>(st.st_size);
    info.fileTime = UnixTimeToFileTime(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
    return true;
}

}  // namespace

uint64_t UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds) {
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
    int64_t since1601 = seconds + kSecondsFrom1601To1970;
    // The result is unsigned, so a time before 1601 becomes 0 instead of wrapping to a huge value.
    if (since1601 < 0) return 0;
    // In 100 ns ticks, rounded down: 0 s and 250 ns give 116444736000000002.
    return static_cast<uint64_t>(since1601) * 10000000u + nanoseconds / 100u;
}

bool GetFileInfo(const std::string& rawPath, FileInfo& info) {
    std::string path = ToPosixPath(rawPath);
    if (!StatPath(path, info)) {
        path = FindPathCaseInsensitive(path);
        if (path.empty() || !StatPath(path, info)) return false;
    }
    size_t slash = path.find_last_of('/');
    info.name = slash == std::string::npos ? path : path.substr(slash + 1);
    return true;
}

bool WildcardMatch(const std::string& pattern, const std::string& name) {
    size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        // Tested before the literal compare, or a '*' in the name would use up the wildcard as a
        // plain character.
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' ||
                    std::tolower(static_cast<unsigned char>(pattern[p])) ==
                        std::tolower(static_cast<unsigned char>(name[n])))) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
            // On a mismatch the latest '*' takes one more character and matching resumes behind
            // it. With "*.png" and "a.b.png" the first dot matches but 'b' does not, so the star
            // grows until it holds "a.b".
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

struct DirectorySearch::State {
    DIR* dir = nullptr;
    std::string folder;   // as found on disk, with a trailing '/' unless empty
    std::string pattern;  // the name part
};

DirectorySearch::DirectorySearch() = default;
DirectorySearch::~DirectorySearch() { Close(); }

bool DirectorySearch::First(const std::string& rawPattern, FileInfo& info) {
    Close();
    std::string pattern = ToPosixPath(rawPattern);
    size_t slash = pattern.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
    std::string onDisk = folder.empty() ? std::string(".") : folder;
    DIR* dir = ::opendir(onDisk.c_str());
    if (!dir && !folder.empty()) {
        onDisk = FindPathCaseInsensitive(folder);
        if (onDisk.empty()) return false;
        if (onDisk.back() != '/') onDisk += '/';
        // Next builds its paths from this folder, so it needs the spelling that opened.
        folder = onDisk;
        dir = ::opendir(onDisk.c_str());
    }
    if (!dir) return false;
    m_state = std::make_unique<State>();
    m_state->dir = dir;
    m_state->folder = folder;
    m_state->pattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    return Next(info);
}

bool DirectorySearch::Next(FileInfo& info) {
    if (!m_state) return false;
    while (dirent* entry = ::readdir(m_state->dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!WildcardMatch(m_state->pattern, name)) continue;
        std::string full = (m_state->folder.empty() ? std::string() : m_state->folder) + name;
        if (!StatPath(full, info)) continue;  // vanished or a dangling link
        info.name = name;
        return true;
    }
    return false;
}

void DirectorySearch::Close() {
    // The state holds a raw handle that its destruction would not close, so this comes before the
    // reset.
    if (m_state && m_state->dir) ::closedir(m_state->dir);
    m_state.reset();
}

}  // namespace platform
