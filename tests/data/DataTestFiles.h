#pragma once
// Scratch files for the data-folder tests: each test writes what it reads into its own folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/StringUtil.h"
#include "data/GlobalValues.h"
#include "data/LocalizedText.h"
#include "data/Parser.h"
#include "data/ScriptServices.h"
#include "support/DataTables.h"
#include "support/Files.h"
#include "support/TempFolder.h"
#include "support/WorkingFolder.h"

// The running test's own folder: the same for every call within one test, removed when the
// program ends.
inline std::string ScratchFolder() {
    static TempFolder root;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    std::filesystem::path folder = root.path() / name;
    std::filesystem::create_directories(folder);
    return folder.string();
}

// Writes the bytes exactly as given and returns the path.
inline std::string WriteScratchFile(const std::string& relative, const std::string& bytes) {
    const std::filesystem::path path = std::filesystem::path(ScratchFolder()) / relative;
    WriteFile(path, bytes);
    return path.string();
}

// A fresh folder that is the working folder for the test's life, so that names given to the file
// layer resolve there and no loose file of another test can shadow the archive.
struct ScratchWorkingFolder {
    TempFolder folder;
    WorkingFolder here{folder.path()};
    const std::filesystem::path& Path() const { return folder.path(); }
};

// Captures what the parsers show as fatal errors for the life of the object.
class CapturedParserErrors {
public:
    CapturedParserErrors() {
        m_previous = SetParserErrorHandler([this](const std::wstring&, const std::wstring& text) {
            texts.push_back(text);
        });
    }
    ~CapturedParserErrors() { SetParserErrorHandler(m_previous); }
    CapturedParserErrors(const CapturedParserErrors&) = delete;
    CapturedParserErrors& operator=(const CapturedParserErrors&) = delete;

    std::vector<std::wstring> texts;

private:
    ParserErrorHandler m_previous;
};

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
