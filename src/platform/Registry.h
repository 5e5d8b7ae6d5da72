#pragma once
#include <map>
#include <optional>
#include <string>

namespace platform {

// The settings store that stands in for the system registry: string values under '\\'-separated
// keys, kept in one small text file in the per-user folder. Every write rewrites the file whole
// (through a temporary and a rename) so a crash never leaves it half written.
class Registry {
public:
    explicit Registry(std::string filePath);

    [[nodiscard]] bool WriteString(const std::string& key, const std::string& value);
    std::optional<std::string> ReadString(const std::string& key) const;

    // The file's text form: one "key=value" line per entry, with '\\', '=' and line breaks escaped.
    // Damaged lines are skipped.
    static std::map<std::string, std::string> Parse(const std::string& text);
    static std::string Serialize(const std::map<std::string, std::string>& values);

private:
    void Load();
    [[nodiscard]] bool Save() const;

    std::string m_path;
    std::map<std::string, std::string> m_values;
};

}  // namespace platform
