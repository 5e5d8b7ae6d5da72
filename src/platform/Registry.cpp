/*
 * Keeps string settings in a map that mirrors a text file. The constructor fills the map from the
 * file, reads are answered from memory alone, and each write changes the map and then saves all of
 * it. Parse and Serialize undo each other through the escaping helpers.
 */
#include "platform/Registry.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

// One "key=value" line per entry; '\\', '=' and line breaks inside are escaped so any text survives.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '=': out += "\\e"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

// Turns a\eb back into a=b. An escape with no special meaning gives the character itself, which
// also covers the doubled backslash; a lone backslash at the end is kept.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 'e' ? '=' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

}  // namespace

Registry::Registry(std::string filePath) : m_path(std::move(filePath)) { Load(); }

std::map<std::string, std::string> Registry::Parse(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Escaping leaves no raw '=' in a key or value, so the first one is the separator. If a
        // key occurs twice, the later line wins.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;  // a damaged line is skipped, the rest still read
        values[Unescape(line.substr(0, eq))] = Unescape(line.substr(eq + 1));
    }
    return values;
}

std::string Registry::Serialize(const std::map<std::string, std::string>& values) {
    std::ostringstream text;
    for (const auto& [key, value] : values) text << Escape(key) << '=' << Escape(value) << '\n';
    return text.str();
}

void Registry::Load() {
    std::ifstream in(m_path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened yields no text, and so an empty map.
    text << in.rdbuf();
    m_values = Parse(text.str());
}

bool Registry::Save() const {
    const std::string text = Serialize(m_values);
    // The temporary lies beside the target, so the rename stays within one file system. The inner
    // block closes the file before it is renamed.
    const std::string temp = m_path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        if (!out.flush()) return false;
    }
    return std::rename(temp.c_str(), m_path.c_str()) == 0;
}

bool Registry::WriteString(const std::string& key, const std::string& value) {
    // The new value stays in memory even when saving fails.
    m_values[key] = value;
    return Save();
}

std::optional<std::string> Registry::ReadString(const std::string& key) const {
    const auto it = m_values.find(key);
    if (it == m_values.end()) return std::nullopt;
    return it->second;
}

}  // namespace platform
