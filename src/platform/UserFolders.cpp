/*
 * Works out per-user folders from environment variables, falling back step by step when one is
 * unset, empty or relative. Every lookup goes through the injected environment function and then
 * AbsoluteVariable, so an empty string is the one sign of "not available" that the other methods
 * test for. The desktop folder also depends on a parsed settings file and on what exists on disk.
 * Nothing is created here; folders are only named.
 */
#include "platform/UserFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

namespace platform {
namespace {

// An empty HOME is treated like an unset one. The database answer is looked up once and kept in a
// static string, so the returned pointer stays valid after the call.
const char* ProcessEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if ((!value || !*value) && std::string_view(name) == "HOME") {
        static const std::string home = [] {
            struct passwd entry;
            struct passwd* found = nullptr;
            char buffer[4096];
            if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir) {
                return std::string(found->pw_dir);
            }
            return std::string();
        }();
        return home.empty() ? nullptr : home.c_str();
    }
    return value;
}

// stat follows symbolic links, so a link to a folder counts as one.
bool IsFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty path becomes "/", the root, so callers rule out empty first.
std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// A company or product name is one folder name, never a path.
std::string FolderName(std::string name) {
    for (char& c : name) {
        if (c == '/' || c == '\\') c = '_';
    }
    // Separators are already replaced, so "a/b" is now "a_b"; these two names contain none but
    // would still step out of the intended folder.
    if (name == "." || name == "..") name = "_";
    return name;
}

}  // namespace

UserFolders::UserFolders() : m_environment(ProcessEnvironment) {}
UserFolders::UserFolders(Environment environment) : m_environment(std::move(environment)) {}

std::string UserFolders::AbsoluteVariable(const char* name) const {
    // The XDG rules ignore relative values.
    const char* value = m_environment(name);
    // A null, empty or relative value ends up as the same empty string.
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string UserFolders::Home() const { return AbsoluteVariable("HOME"); }

std::string UserFolders::DataHome() const {
    std::string base = AbsoluteVariable("XDG_DATA_HOME");
    if (!base.empty()) return WithSlash(base);
    const std::string home = Home();
    return home.empty() ? std::string() : WithSlash(home) + ".local/share/";
}

std::string UserFolders::DataFolder(const std::string& company, const std::string& product) const {
    std::string folder = DataHome();
    // Without a base the company and product are left out too, and the result is relative to the
    // working directory.
    if (folder.empty()) return "AppData/";
    if (!company.empty()) folder += FolderName(company) + "/";
    if (!product.empty()) folder += FolderName(product) + "/";
    return folder;
}

std::string UserFolders::DesktopFolder(const std::string& dataFolder) const {
    const std::string home = Home();
    std::string config = AbsoluteVariable("XDG_CONFIG_HOME");
    // An empty config skips the settings file, which happens only when neither the variable nor a
    // home is there.
    if (config.empty() && !home.empty()) config = WithSlash(home) + ".config";
    if (!config.empty()) {
        std::ifstream file(WithSlash(config) + "user-dirs.dirs", std::ios::binary);
        if (file) {
            std::ostringstream text;
            text << file.rdbuf();
            const std::string desktop = ParseUserDirsEntry(text.str(), "XDG_DESKTOP_DIR", home);
            // A missing entry parses to an empty string, which IsFolder rejects, so it falls
            // through to ~/Desktop just like an entry naming a folder that is gone.
            if (IsFolder(desktop)) return WithSlash(desktop);
        }
    }
    if (!home.empty() && IsFolder(WithSlash(home) + "Desktop")) return WithSlash(home) + "Desktop/";
    return dataFolder;
}

std::string UserFolders::RuntimeFolder() const {
    const std::string runtime = AbsoluteVariable("XDG_RUNTIME_DIR");
    if (!runtime.empty()) return WithSlash(runtime);
    return DataHome();
}

// Reads the text line by line as data, with no shell involved. A malformed line is skipped and
// leaves an earlier valid result in place.
std::string ParseUserDirsEntry(const std::string& text, const std::string& key, const std::string& home) {
    std::string found;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t pos = line.find_first_not_of(" \t");
        if (pos == std::string::npos || line[pos] == '#') continue;
        if (line.compare(pos, key.size(), key) != 0) continue;
        pos += key.size();
        // The equals sign must follow the key directly, which also rejects a longer key that
        // merely begins with this one.
        if (pos >= line.size() || line[pos] != '=') continue;
        ++pos;
        if (pos >= line.size() || line[pos] != '"') continue;
        ++pos;
        std::string value;
        bool closed = false;
        for (; pos < line.size(); ++pos) {
            char c = line[pos];
            // A backslash makes the next character literal, so an escaped quote does not end the
            // value.
            if (c == '\\' && pos + 1 < line.size()) {
                value += line[++pos];
            } else if (c == '"') {
                closed = true;
                break;
            } else {
                value += c;
            }
        }
        // Text after the closing quote is ignored, but a value without one is dropped whole.
        if (!closed) continue;
        // Only "$HOME/..." and absolute paths are valid values; the last valid line wins.
        static const std::string kHome = "$HOME";
        // The name must end there or at a slash: with home "/home/u", "$HOME/Desk" becomes
        // "/home/u/Desk", while "$HOMEX/Desk" is ignored.
        if (value.compare(0, kHome.size(), kHome) == 0 && (value.size() == kHome.size() || value[kHome.size()] == '/')) {
            // Expanding with no home would turn "$HOME/Desk" into "/Desk", a folder at the root.
            if (home.empty()) continue;
            found = home + value.substr(kHome.size());
        } else if (!value.empty() && value[0] == '/') {
            found = value;
        }
    }
    return found;
}

}  // namespace platform
