#pragma once
// What the game-data suites share: readers fed from text, a small item catalogue, and the debug log
// captured as text.
#include <string>

#include "core/DebugLog.h"
#include "core/StringUtil.h"
#include "data/DataTestFiles.h"
#include "gamedata/CorvaneLevelStats.h"
#include "gamedata/ItemStats.h"

// Parses the text as a file of the running test's folder; the reader's answer.
template <class Reader>
bool ParseText(Reader& reader, const std::string& xml) {
    static int count = 0;
    return reader.ParseFile(WriteScratchFile("input" + std::to_string(++count) + ".xml", xml));
}

// The catalogue the level tests read employees against: "clerk" lists the style "tone".
class TestCatalogue {
public:
    TestCatalogue() {
        ParseText(m_items,
                  "<items><employee><person type=\"clerk\"><style name=\"tone\" range=\"3\"/></person></employee>"
                  "<customer><person type=\"shopper\"/></customer></items>");
        m_previous = gItemStats;
        gItemStats = &m_items;
    }
    ~TestCatalogue() { gItemStats = m_previous; }
    TestCatalogue(const TestCatalogue&) = delete;
    TestCatalogue& operator=(const TestCatalogue&) = delete;

private:
    CorvaneItemStats m_items;
    ItemStats* m_previous = nullptr;
};

// "levels.xml" read from the text, as gLevelStats for the life of the object.
class GameLevels {
public:
    explicit GameLevels(const std::string& xml) {
        ParseText(m_levels, xml);
        m_previous = gLevelStats;
        gLevelStats = &m_levels;
    }
    ~GameLevels() { gLevelStats = m_previous; }
    GameLevels(const GameLevels&) = delete;
    GameLevels& operator=(const GameLevels&) = delete;

    CorvaneLevelStats& Get() { return m_levels; }

private:
    CorvaneLevelStats m_levels;
    LevelStats* m_previous = nullptr;
};

// The debug log, on for the life of the object, in a file of the test's own.
class CapturedLog {
public:
    CapturedLog() : m_path(ScratchFolder() + "/debug.log") { OpenLogAt(m_path); }
    ~CapturedLog() { CloseLog(); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // The lines written so far; the log is UTF-16 with a signature.
    std::wstring Text() const {
        const std::string bytes = ReadFile(m_path);
        std::wstring text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                                (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        return text;
    }
    bool Contains(const std::wstring& piece) const { return Text().find(piece) != std::wstring::npos; }

private:
    std::string m_path;
};
