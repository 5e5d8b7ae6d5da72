/*
 * Finds files whose paths were written with backslashes or other letter case, and replaces files
 * whole through a temporary beside the target. Paths are turned to the '/' form before they reach
 * the disk. The writer ends its temporary's name in the mark, process id and counter, and the two
 * cleaners accept only that pattern, so a change to the name must be made on both sides. The
 * counter is the only state kept between calls.
 */
#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <strings.h>
#include <sys/stat.h>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

std::string ToPosixPath(const std::string& path) {
    std::string out = path;
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

namespace {

// Between the target's name and "<pid>.<counter>" in the name of a temporary file.
constexpr const char* kTemporaryMark = ".tmp";

bool IsNumber(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// Matches one component at a time. With data/maps/A.TXT on disk, "Data\MAPS\a.txt" grows through
// "data/" and "data/maps/" to "data/maps/A.TXT".
std::string FindPathCaseInsensitive(const std::string& rawPath) {
    std::string path = ToPosixPath(rawPath);
    if (path.empty()) return {};
    if (Exists(path)) return path;

    const bool absolute = path[0] == '/';
    // Between components this is empty or ends in '/', so the next name can be appended as it is.
    std::string resolved(absolute ? 1 : 0, '/');
    size_t pos = absolute ? 1 : 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        std::string part = path.substr(pos, next - pos);
        pos = next + 1;
        if (part.empty()) continue;
        std::string candidate = resolved + part;
        // The folder is listed only when the exact name is missing, so an exact match wins over
        // one that differs in case.
        if (!Exists(candidate)) {
            std::string folder = resolved.empty() ? "." : resolved;
            DIR* dir = ::opendir(folder.c_str());
            if (!dir) return {};
            bool found = false;
            while (dirent* entry = ::readdir(dir)) {
                if (::strcasecmp(entry->d_name, part.c_str()) == 0) {
                    candidate = resolved + entry->d_name;
                    found = true;
                    break;
                }
            }
            ::closedir(dir);
            if (!found) return {};
        }
        resolved = candidate;
        // Added only where the input had one, so "Maps/" keeps its trailing slash.
        if (next < path.size()) resolved += '/';
    }
    return resolved;
}

bool WriteFileAtomic(const std::string& rawPath, const void* bytes, size_t size, std::string* reason) {
    static std::atomic<unsigned> counter{0};
    std::string path = ToPosixPath(rawPath);
    if (path.empty()) {
        if (reason) *reason = std::generic_category().message(ENOENT);
        return false;
    }
    char suffix[64];
    // The process id keeps processes apart and the counter keeps calls within one apart:
    // "save.dat" becomes, say, "save.dat.tmp812.0".
    std::snprintf(suffix, sizeof suffix, "%s%d.%u", kTemporaryMark, static_cast<int>(::getpid()), counter++);
    std::string temp = path + suffix;
    int error = 0;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (reason) *reason = std::generic_category().message(errno);
        return false;
    }
    const auto* p = static_cast<const char*>(bytes);
    size_t left = size;
    while (left > 0) {
        // A write may take only part of the bytes, so the loop goes on from where it stopped.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The data must be on disk before the rename, or a power loss could leave the new name on an
    // incomplete file.
    if (!error && ::fsync(fd) != 0) error = errno;
    // Closed even after a failure, but the first error is the one reported.
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (!error) return true;
    ::unlink(temp.c_str());
    if (reason) *reason = std::generic_category().message(error);
    return false;
}

namespace {

// Only names WriteFileAtomic makes: the target's name, the mark, then "<pid>.<counter>". An empty
// target stands for any.
bool IsTemporaryName(std::string_view name, const std::string& target) {
    const std::string_view mark = kTemporaryMark;
    // Where the mark must begin. Without a target the last mark counts, as the target's own name
    // may contain ".tmp".
    const size_t at = target.empty() ? name.rfind(mark) : target.size();
    if (at == 0 || at == std::string::npos || name.size() < at + mark.size()) return false;
    if (!target.empty() && name.compare(0, at, target) != 0) return false;
    if (name.compare(at, mark.size(), mark) != 0) return false;
    const std::string_view rest = name.substr(at + mark.size());
    const size_t dot = rest.find('.');
    // For "save.dat.tmp812.0" the rest is "812.0", which passes; "812" and "8.1.2" do not.
    return dot != std::string::npos && IsNumber(rest.substr(0, dot)) && IsNumber(rest.substr(dot + 1));
}

// The entries are read straight into a buffer on the stack, as opendir would add an fstat and a
// 32 KiB allocation.
void RemoveTemporariesIn(const std::string& folder, const std::string& target) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // Names are gathered first and removed after the listing ends, so that no deletion changes the
    // folder while it is being read.
    std::vector<std::string> leftovers;
    alignas(dirent64) char entries[4096];
    for (ssize_t got; (got = ::getdents64(fd, entries, sizeof entries)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            if (IsTemporaryName(entry->d_name, target)) leftovers.emplace_back(entry->d_name);
            // Records vary in length, and each carries its own.
            at += entry->d_reclen;
        }
    }
    ::close(fd);
    // Both callers pass the folder with its trailing '/', which this joining needs.
    for (const std::string& name : leftovers) ::unlink((folder + name).c_str());
}

}  // namespace

void RemoveLeftoverTemporaries(const std::string& rawPath) {
    const std::string path = ToPosixPath(rawPath);
    const size_t slash = path.rfind('/');
    const std::string target = slash == std::string::npos ? path : path.substr(slash + 1);
    if (target.empty()) return;  // a folder: no file's temporaries
    RemoveTemporariesIn(slash == std::string::npos ? "./" : path.substr(0, slash + 1), target);
}

void RemoveLeftoverTemporariesIn(const std::string& rawFolder) {
    // An empty name has no last character to look at below.
    if (rawFolder.empty()) return;
    std::string folder = ToPosixPath(rawFolder);
    if (folder.back() != '/') folder += '/';
    RemoveTemporariesIn(folder, "");
}

}  // namespace platform
