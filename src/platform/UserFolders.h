#pragma once
#include <functional>
#include <string>

namespace platform {

// Where the program keeps per-user files, after the XDG base-directory rules. Folders end in '/'.
class UserFolders {
public:
    using Environment = std::function<const char*(const char* name)>;

    UserFolders();  // the process environment; HOME falls back to the password database
    explicit UserFolders(Environment environment);

    // $XDG_DATA_HOME, or ~/.local/share, then company and product. "AppData/" (relative) when
    // there is no home at all.
    std::string DataFolder(const std::string& company, const std::string& product) const;

    // The XDG desktop folder when it exists, else the given data folder.
    std::string DesktopFolder(const std::string& dataFolder) const;

    // $XDG_RUNTIME_DIR, else the data base folder: a place for the single-instance lock that the
    // wipe of the product's data folder never touches. Empty when there is neither.
    std::string RuntimeFolder() const;

private:
    std::string Home() const;
    std::string DataHome() const;
    std::string AbsoluteVariable(const char* name) const;

    Environment m_environment;
};

// The folder a "user-dirs.dirs" text gives for a key such as "XDG_DESKTOP_DIR", with "$HOME"
// expanded; empty when the key is missing or its value is neither absolute nor under $HOME.
std::string ParseUserDirsEntry(const std::string& text, const std::string& key, const std::string& home);

}  // namespace platform
