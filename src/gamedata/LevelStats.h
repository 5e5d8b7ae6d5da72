#pragma once
#include <memory>
#include <string>
#include <vector>

#include "gamedata/ExtendedPropertyContainers.h"
#include "gamedata/GridParser.h"
#include "gamedata/Indexable.h"
#include "gamedata/StatsManager.h"

// The common base of the level records: found by their first string, read by name from scripts.
class LEVEL_ELEMENT : public Indexable, public ExtendedPropertyInterface {};

class LEVEL_GOAL : public LEVEL_ELEMENT {
public:
    static constexpr int kBelow = 0;
    static constexpr int kExactly = 1;
    static constexpr int kAbove = 2;
    // A goal read without "above", "exactly" or "below": it is never met, and written back so.
    static constexpr int kNever = -1;

    bool IsNamed(const std::wstring& key) const override { return key == name; }
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<LEVEL_GOAL>> PropertyRows();

    std::wstring name;
    std::wstring metric;  // the level metric it watches
    float requirement = 0;
    int comparison = kNever;
    bool completed = false;
};

// An item placed on a level's grid.
class LEVEL_ITEM : public LEVEL_ELEMENT {
public:
    bool IsNamed(const std::wstring& key) const override { return key == type; }
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<LEVEL_ITEM>> PropertyRows();

    std::wstring type;
    int col = 0;
    int row = 0;
    int orientation = 0;
    std::wstring action;
};

class LEVEL : public LEVEL_ELEMENT {
public:
    bool IsNamed(const std::wstring& key) const override { return key == name; }
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<LEVEL>> PropertyRows();

    std::wstring name;
    std::wstring background;
    int cols = 0;
    int rows = 0;
    int grid_x = 0;
    int grid_y = 0;
    int camera_x = 0;
    int camera_y = 0;
    ExtendedPropertyMap<int> metric;
    ExtendedPropertyVector<std::unique_ptr<LEVEL_GOAL>> goals;
    ExtendedPropertyVector<std::unique_ptr<LEVEL_ITEM>> items;
    // The tile grid: cols columns, each a string of rows material characters.
    std::vector<std::wstring> tiles;
};

using LevelTable = ExtendedPropertyMap<std::unique_ptr<LEVEL>>;

// Reads and writes the level format: "levels.xml", and the saved levels of every profile. A level
// read replaces (and frees) an earlier one of the same name; levels are written in name order.
class LevelStats : public GridParser, public StatsManager {
public:
    LevelStats() = default;
    LevelStats(const LevelStats&) = delete;
    LevelStats& operator=(const LevelStats&) = delete;
    ~LevelStats() override;

    void OnStartElement(const std::wstring& name) override;
    void OnEndElement(const std::wstring& name) override;
    // Any text inside a level is its tile grid, one row per run of white space.
    void OnText(const std::wstring& text) override;

    // Every level, each line starting with `indent`, into `out`.
    virtual void WriteLevels(std::string& out, const std::string& indent);
    virtual void ClearLevels();
    // This table becomes a deep copy of another's.
    virtual void CopyFrom(const LevelStats& other);
    virtual void WriteLevelAttributes(const LEVEL& level, std::string& out);
    virtual void WriteLevelChildren(const LEVEL& level, std::string& out, const std::string& indent);
    // A goal or an item, closed.
    virtual void WriteElement(const LEVEL_ELEMENT& element, std::string& out, const std::string& indent);
    virtual void WriteTile(std::string& out, wchar_t character);
    virtual void WriteItem(const LEVEL_ITEM& item, std::string& out, const std::string& indent, bool close);
    virtual void WriteGoal(const LEVEL_GOAL& goal, std::string& out, const std::string& indent, bool close);
    // The attributes of a level, goal or item start tag.
    virtual void ReadAttributes(LEVEL_ELEMENT& element);
    virtual std::unique_ptr<LEVEL> NewLevelFor(const LEVEL* source);
    virtual std::unique_ptr<LEVEL> CreateLevel();
    virtual std::unique_ptr<LEVEL> CopyLevel(const LEVEL& level);
    virtual std::unique_ptr<LEVEL_ITEM> NewItemFor(const LEVEL_ITEM* source);
    virtual std::unique_ptr<LEVEL_ITEM> CreateItem();
    virtual std::unique_ptr<LEVEL_ITEM> CopyItem(const LEVEL_ITEM& item);
    virtual std::unique_ptr<LEVEL_GOAL> NewGoalFor(const LEVEL_GOAL* source);
    virtual std::unique_ptr<LEVEL_GOAL> CreateGoal();
    virtual std::unique_ptr<LEVEL_GOAL> CopyGoal(const LEVEL_GOAL& goal);

    // Reads "levels.xml".
    bool Load() override;
    LEVEL* GetLevel(const std::wstring& name) const;  // null when none has the name
    // The level read first (after a copy: the copy of the source's first level); null when none.
    LEVEL* GetFirstLevel() const;
    LevelTable& GetLevels() { return m_levels; }
    const LevelTable& GetLevels() const { return m_levels; }

protected:
    // Rows of a grid (tiles or styles), each `indent` + tab + the characters.
    void WriteGrid(const std::vector<std::wstring>& columns, int cols, int rows, wchar_t fill, std::string& out,
                   const std::string& indent);
    void ReadTiles(LEVEL& level, const std::wstring& text);

    LevelTable m_levels;
    // The first level by name, so a later level of that name takes its place there too.
    std::wstring m_firstLevel;
    bool m_hasFirstLevel = false;
    // Parsing state.
    LEVEL* m_currentLevel = nullptr;
    LEVEL_ITEM* m_currentItem = nullptr;
    LEVEL_GOAL* m_currentGoal = nullptr;
};

// The game's level data, installed by the game's start-up; null without one and after it is gone.
extern LevelStats* gLevelStats;
