#pragma once
// Scratch files for the data-folder tests: each test writes what it reads into its own folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/GlobalValues.h"
#include "data/LocalizedText.h"
#include "data/Parser.h"
#include "data/ScriptServices.h"

inline std::string ScratchFolder() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "corvane_data" / name;
    std::filesystem::create_directories(folder);
    return folder.string();
}

// Writes the bytes exactly as given and returns the path.
inline std::string WriteScratchFile(const std::string& relative, const std::string& bytes) {
    std::filesystem::path path = std::filesystem::path(ScratchFolder()) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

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

// Runs the test from another folder, so that relative names ("properties/...") resolve there.
class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const std::string& folder) : m_previous(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~ScopedCurrentFolder() { std::filesystem::current_path(m_previous); }
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    std::filesystem::path m_previous;
};

// Other suites of this program install test doubles for the script services and reset them to the
// bare defaults afterwards; tests that read the real tables through the built-ins connect them.
inline void ConnectScriptTables() {
    SetGlobalValueService(&GetGlobalValueTableService());
    SetLocalizedTextService(&GetLocalizedTextTableService());
}
