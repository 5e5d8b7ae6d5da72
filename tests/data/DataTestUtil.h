#pragma once
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/StringUtil.h"

namespace datatest {

// A fresh folder that becomes the current folder for the test's life, so that names given to the
// file layer resolve there and no loose file of another test can shadow the archive.
class ScratchFolder {
public:
    ScratchFolder() : m_previous(std::filesystem::current_path()) {
        std::random_device seed;
        m_path = std::filesystem::temp_directory_path() /
                 ("corvane_data_" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(m_path);
        std::filesystem::current_path(m_path);
    }
    ~ScratchFolder() {
        std::filesystem::current_path(m_previous);
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

enum class Encoding { Utf8Bom, Utf16Le, Utf16Be, NoBom };

// NoBom writes one byte per character, as the reader reads such files.
inline std::string Encode(const std::wstring& text, Encoding encoding) {
    switch (encoding) {
        case Encoding::Utf8Bom: return "\xEF\xBB\xBF" + WideToNarrow(text);
        case Encoding::Utf16Le: return "\xFF\xFE" + EncodeUtf16Le(text);
        case Encoding::Utf16Be: {
            std::string bytes = EncodeUtf16Le(text);
            for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
            return "\xFE\xFF" + bytes;
        }
        case Encoding::NoBom: {
            std::string bytes;
            for (wchar_t c : text) bytes.push_back(static_cast<char>(c));
            return bytes;
        }
    }
    return {};
}

}  // namespace datatest
