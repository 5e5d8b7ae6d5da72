#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <strings.h>
#include <sys/stat.h>

namespace platform {

std::string ToPosixPath(const std::string& path) {
    std::string out = path;
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string FindPathCaseInsensitive(const std::string& rawPath) {
    std::string path = ToPosixPath(rawPath);
    if (path.empty()) return {};
    if (Exists(path)) return path;

    const bool absolute = path[0] == '/';
    std::string resolved(absolute ? 1 : 0, '/');
    size_t pos = absolute ? 1 : 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        std::string part = path.substr(pos, next - pos);
        pos = next + 1;
        if (part.empty()) continue;
        std::string candidate = resolved + part;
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
        if (next < path.size()) resolved += '/';
    }
    return resolved;
}

bool WriteFileAtomic(const std::string& rawPath, const void* bytes, size_t size) {
    static std::atomic<unsigned> counter{0};
    std::string path = ToPosixPath(rawPath);
    if (path.empty()) return false;
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".tmp%d.%u", static_cast<int>(::getpid()), counter++);
    std::string temp = path + suffix;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const auto* p = static_cast<const char*>(bytes);
    size_t left = size;
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace platform
