/*
 * Splits and joins path strings, and reads, writes and deletes files through the platform layer.
 * The string helpers accept both separators and leave the disk alone; the disk functions first
 * turn a path into its POSIX form or look it up without regard to case. Saving goes through
 * WriteBufferToFile, which makes missing folders and tries again. Failures come back as false or
 * are dropped, and the system calls here take an error code instead of throwing.
 */
#include "core/FileUtil.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/StringUtil.h"
#include "platform/FileSystem.h"

namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

std::string g_appDataFolder;

}  // namespace

std::string GetFileNamePart(const std::string& path) { return std::string(FileNameView(path)); }

// Empty when the path has no separator, which WriteBufferToFile takes to mean that there is no
// folder to make.
std::string GetDirectoryPart(const std::string& path) {
    size_t pos = LastSeparator(path);
    return pos == std::string::npos ? std::string() : path.substr(0, pos);
}

// Drops one separator at most: "a//" becomes "a/".
std::string RemoveTrailingSlash(const std::string& path) {
    if (!path.empty() && IsSeparator(path.back())) return path.substr(0, path.size() - 1);
    return path;
}

std::string AddTrailingSlash(const std::string& path) {
    const char separator = MissingTrailingSeparator(path);
    return separator ? path + separator : path;
}

// Walks the relative path piece by piece, with the result ending in a separator between steps.
// Base "C:\game\data" and "..\img\a.png" go through "\game\data\", "\game\" and "\game\img\" to
// give "C:\game\img\a.png".
std::string ResolvePath(const std::string& relative, const std::string& base) {
    // A path with its own drive letter is already complete, so the base is ignored.
    if (relative.size() >= 2 && relative[1] == ':') return relative;
    char separator = '/';
    if (relative.find('\\') != std::string::npos || base.find('\\') != std::string::npos) separator = '\\';

    std::string drive;
    std::string result = base;
    if (result.size() >= 2 && result[1] == ':') {
        // The drive is set aside so that ".." can never remove it.
        drive = result.substr(0, 2);
        result = result.substr(2);
    }
    if (!result.empty() && !IsSeparator(result.back())) result += separator;

    size_t pos = 0;
    while (true) {
        size_t next = relative.find_first_of("\\/", pos);
        if (next == std::string::npos) {
            result += relative.substr(pos);  // the file name
            break;
        }
        std::string part = relative.substr(pos, next - pos);
        pos = next + 1;
        // Empty pieces are skipped too, so a leading or doubled separator in the relative path has
        // no effect.
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // The last directory of the base is the text between its last two separators.
            std::string trimmed = result.empty() ? result : result.substr(0, result.size() - 1);
            size_t cut = trimmed.find_last_of("\\/");
            std::string last = cut == std::string::npos ? trimmed : trimmed.substr(cut + 1);
            // With no directory left to remove, the ".." is kept, and later ones pile up behind
            // it: an empty base with "../../a" stays "../../a".
            if (result.empty() || last == "..") {
                result += "..";
                result += separator;
            } else {
                result = cut == std::string::npos ? std::string() : trimmed.substr(0, cut + 1);
            }
            continue;
        }
        result += part;
        result += separator;
    }
    return drive + result;
}

bool FileExists(const std::string& path) { return !platform::FindPathCaseInsensitive(path).empty(); }

void CreateDirectories(const std::string& rawPath) {
    std::string path = platform::ToPosixPath(rawPath);
    std::error_code ec;
    // Starting at 1 passes over the leading slash. "/a/b/c" makes "/a" and "/a/b" here and the
    // full path after the loop. Errors are dropped, so a caller learns of a failure only when it
    // uses the folder.
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] == '/') fs::create_directory(path.substr(0, i), ec);
    }
    if (!path.empty()) fs::create_directory(path, ec);
}

bool DeleteDirectoryTree(const std::string& rawPath) {
    // Guards: this deletes user folders, so an empty, relative or root path, or one that climbs with
    // "..", is refused outright; a misconfigured folder must never become the working directory or /.
    std::string path = RemoveTrailingSlash(platform::ToPosixPath(rawPath));
    // The root "/" has lost its only slash by now and is refused here as empty.
    if (path.empty() || path[0] != '/') return false;
    fs::path target(path);
    bool hasName = false;
    for (const auto& part : target.relative_path()) {
        if (part == "..") return false;
        // A path such as "/." names no folder below the root, so it must not pass.
        if (!part.empty() && part != ".") hasName = true;
    }
    if (!hasName) return false;

    std::error_code ec;
    fs::file_status status = fs::symlink_status(target, ec);
    if (ec || !fs::is_directory(status)) return false;  // a link to a folder is not followed

    struct Local {
        static void Clear(const fs::path& folder) {
            std::error_code err;
            // Children go before their parent, because fs::remove deletes a directory only when it
            // is empty.
            for (fs::directory_iterator it(folder, err), end; !err && it != end; it.increment(err)) {
                const fs::path& entry = it->path();
                fs::file_status st = fs::symlink_status(entry, err);
                if (err) {
                    // The loop condition tests the same error code, so without the reset one
                    // unreadable entry would end the whole pass.
                    err.clear();
                    continue;
                }
                if (fs::is_directory(st)) {
                    Clear(entry);
                }
                std::error_code removeErr;
                fs::remove(entry, removeErr);  // a symbolic link is removed itself, never its target
            }
        }
    };
    Local::Clear(target);
    // Failures further down were not reported, but anything left behind keeps the folder from
    // being empty, so this last removal fails and the result is false.
    return fs::remove(target, ec) && !ec;
}

bool WriteBufferToFile(const std::string& path, const void* bytes, size_t size, std::string* reason) {
    // The folders nearly always exist: they are made only when a first try finds them missing, as
    // making them costs two system calls a folder, at every save.
    std::string firstReason;
    if (platform::WriteFileAtomic(path, bytes, size, &firstReason)) return true;
    const std::string directory = GetDirectoryPart(path);
    std::error_code ec;
    // If the folder is there, or the path names none, making folders cannot help, and the first
    // attempt's reason is the one worth reporting.
    if (directory.empty() || fs::exists(platform::ToPosixPath(directory), ec)) {
        if (reason) *reason = std::move(firstReason);
        return false;
    }
    CreateDirectories(directory);
    return platform::WriteFileAtomic(path, bytes, size, reason);
}

bool WriteWideTextFile(const std::string& path, const std::wstring& text) {
    std::string bytes = "\xFF\xFE" + EncodeUtf16Le(text);
    return WriteBufferToFile(path, bytes.data(), bytes.size());
}

bool ReadFileToString(const std::string& path, std::string& bytes) {
    // Cleared before the lookup, so a missing file leaves no old contents behind.
    bytes.clear();
    // The same lookup as in FileExists, so a name that differs only in case is found by both.
    std::string found = platform::FindPathCaseInsensitive(path);
    if (found.empty()) return false;
    std::ifstream in(found, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool GrantEveryoneAccess(const std::string& path) {
    // File access for other users follows the folder's own permissions here; nothing to change.
    return false;
}

// The reference is to the stored string itself, so a caller that keeps it sees a later
// SetAppDataFolder.
const std::string& GetAppDataFolder() { return g_appDataFolder; }
void SetAppDataFolder(const std::string& folder) { g_appDataFolder = folder; }

void WriteLeakReport(const std::string& path) {
    // Allocation tracking is never enabled, so the report has no entries.
    std::time_t now = std::time(nullptr);
    char when[64] = "";
    std::strftime(when, sizeof when, "%c", std::localtime(&now));
    std::string text = NarrowFormat("Memory Leak Report for %s\n", when);
    text += std::string(59, '-') + "\n";
    text += NarrowFormat("Total Unfreed: %d bytes\n\n", 0);
    // Sent to the debug output before the file is tried, so the report still appears there when
    // the path cannot be written.
    OutputDebugText(text);
    if (!WriteBufferToFile(path, text.data(), text.size())) {
        OutputDebugText("WriteLeakReport: cannot write " + path + "\n");
    }
}
