/*
 * Reads levels from XML callbacks into a table keyed by name, writes the table back in the same
 * format, and copies one table into another. A level's start tag sets m_currentLevel, and metrics,
 * goals, items and tile text go to that level until an end tag clears it. Writing runs from
 * WriteLevels through the attribute, child and grid writers, all appending to one string. Records
 * come from virtual Create and New...For methods, so a derived class can supply its own types. A
 * field added to a record has to be carried through reading, writing and copying.
 */
#include "gamedata/LevelStats.h"

#include <algorithm>

#include "core/DebugLog.h"
#include "gamedata/GridText.h"
#include "gamedata/XmlText.h"

LevelStats* gLevelStats = nullptr;

// The table leaves out comparison, so a lookup by name finds the requirement but not which way it
// is compared.
std::span<const PropertyRow<LEVEL_GOAL>> LEVEL_GOAL::PropertyRows() {
    using Row = PropertyRow<LEVEL_GOAL>;
    static constexpr Row kRows[] = {
        Row::Member<&LEVEL_GOAL::name>(L"name"),
        Row::Member<&LEVEL_GOAL::metric>(L"metric"),
        Row::Member<&LEVEL_GOAL::requirement>(L"requirement"),
        Row::Member<&LEVEL_GOAL::completed>(L"completed"),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool LEVEL_GOAL::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out);
}

std::span<const PropertyRow<LEVEL_ITEM>> LEVEL_ITEM::PropertyRows() {
    using Row = PropertyRow<LEVEL_ITEM>;
    static constexpr Row kRows[] = {
        Row::Member<&LEVEL_ITEM::type>(L"type"),
        Row::Member<&LEVEL_ITEM::action>(L"action"),
        Row::Member<&LEVEL_ITEM::col>(L"col"),
        Row::Member<&LEVEL_ITEM::row>(L"row"),
        Row::Member<&LEVEL_ITEM::orientation>(L"orientation"),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool LEVEL_ITEM::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out);
}

std::span<const PropertyRow<LEVEL>> LEVEL::PropertyRows() {
    using Row = PropertyRow<LEVEL>;
    static constexpr Row kRows[] = {
        Row::Member<&LEVEL::name>(L"name"),
        Row::Member<&LEVEL::background>(L"background"),
        Row::Member<&LEVEL::cols>(L"cols"),
        Row::Member<&LEVEL::rows>(L"rows"),
        Row::Member<&LEVEL::grid_x>(L"grid_x"),
        Row::Member<&LEVEL::grid_y>(L"grid_y"),
        Row::Member<&LEVEL::camera_x>(L"camera_x"),
        Row::Member<&LEVEL::camera_y>(L"camera_y"),
        Row::Record<&LEVEL::metric>(L"metric"),
        Row::Record<&LEVEL::goals>(L"goals"),
        Row::Record<&LEVEL::items>(L"items"),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool LEVEL::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out);
}

LevelStats::~LevelStats() {
    // During destruction this virtual call runs LevelStats's own ClearLevels; an override in a
    // derived class is not reached from here.
    ClearLevels();
    if (gLevelStats == this) gLevelStats = nullptr;
}

bool LevelStats::Load() {
    StatsManager::Load();
    const bool read = LoadPropertiesFile("levels.xml");
    // These point into records owned by m_levels, so they are dropped after the parse even when
    // the file broke off inside a level.
    m_currentLevel = nullptr;
    m_currentItem = nullptr;
    m_currentGoal = nullptr;
    return read;
}

LEVEL* LevelStats::GetLevel(const std::wstring& name) const {
    auto it = m_levels.find(name);
    return it == m_levels.end() ? nullptr : it->second.get();
}

// The flag, not an empty string, marks that there is no first level, so a first level with an
// empty name still counts. The lookup can also give null when the name is no longer in the table.
LEVEL* LevelStats::GetFirstLevel() const { return m_hasFirstLevel ? GetLevel(m_firstLevel) : nullptr; }

// ---- reading ----

void LevelStats::OnStartElement(const std::wstring& name) {
    if (name == L"level") {
        std::unique_ptr<LEVEL> level = CreateLevel();
        m_currentLevel = level.get();
        m_currentItem = nullptr;
        m_currentGoal = nullptr;
        // The name has to be read before the level enters the table, because it is the key.
        // m_currentLevel stays valid, since the move hands over ownership and not the object.
        ReadAttributes(*level);
        // Set once and then kept: for levels read as "a", "b", "a" the first level is "a", and
        // looking it up gives the later record of that name.
        if (!m_hasFirstLevel) {
            m_firstLevel = level->name;
            m_hasFirstLevel = true;
        }
        m_levels[m_currentLevel->name] = std::move(level);
    } else if (!m_currentLevel) {
        return;
    } else if (name == L"metric") {
        m_currentLevel->metric[AsWrittenText(GetAttribute(L"name"))] = GetIntAttribute(L"value");
    } else if (name == L"goal") {
        std::unique_ptr<LEVEL_GOAL> goal = CreateGoal();
        m_currentGoal = goal.get();
        ReadAttributes(*goal);
        m_currentLevel->goals.push_back(std::move(goal));
    } else if (name == L"item") {
        std::unique_ptr<LEVEL_ITEM> item = CreateItem();
        m_currentItem = item.get();
        ReadAttributes(*item);
        m_currentLevel->items.push_back(std::move(item));
    }
}

void LevelStats::OnEndElement(const std::wstring& name) {
    // Without this reset, text between two levels would be read as tiles of the one just closed.
    if (name == L"level" || name == L"levels") {
        m_currentLevel = nullptr;
        m_currentItem = nullptr;
        m_currentGoal = nullptr;
    }
}

void LevelStats::OnText(const std::wstring& text) {
    if (m_currentLevel) ReadTiles(*m_currentLevel, text);
}

void LevelStats::ReadTiles(LEVEL& level, const std::wstring& text) {
    const std::vector<std::wstring> rows = SplitGridRows(text);
    // Text made only of spaces leaves the grid as it was, while a further text with rows replaces
    // it.
    if (rows.empty()) return;
    // The first row fixes the width. Cells are bounded, so a damaged file cannot ask for gigabytes.
    const size_t cols = std::min(rows[0].size(), kMaxGridCells);
    // SplitGridRows returns no empty row, so cols is at least 1 and the division is defined. With
    // a limit of 1048576 cells, a first row of 2048 allows 512 rows, and a first row at the limit
    // allows one.
    const size_t rowCount = std::min(rows.size(), kMaxGridCells / cols);
    if (ColumnsFromRows(rows, static_cast<int>(cols), static_cast<int>(rowCount), L'X', level.tiles)) {
        WriteLogLine(L"Level '" + level.name + L"': tile rows cut or filled with 'X' to " + std::to_wstring(cols) +
                         L" x " + std::to_wstring(rowCount),
                     true);
    }
    // The size comes from the text alone, and WriteLevelAttributes writes none, so the shape of
    // the written tile rows carries it through a save.
    level.cols = static_cast<int>(cols);
    level.rows = static_cast<int>(rowCount);
}

void LevelStats::ReadAttributes(LEVEL_ELEMENT& element) {
    if (auto* level = dynamic_cast<LEVEL*>(&element)) {
        // Keys as they will read back, or a saved table could change its order or merge two levels.
        level->name = AsWrittenText(GetAttribute(L"name"));
        // The name has to be set first, since it stands in for a missing background. The fallback
        // is stored, so a save writes it out as an explicit background.
        level->background = GetAttributeOr(L"background", level->name);
        level->camera_x = GetIntAttribute(L"camera_x");
        level->camera_y = GetIntAttribute(L"camera_y");
        level->grid_x = GetIntAttribute(L"grid_x");
        level->grid_y = GetIntAttribute(L"grid_y");
    } else if (auto* goal = dynamic_cast<LEVEL_GOAL*>(&element)) {
        goal->name = GetAttribute(L"name");
        goal->metric = GetAttribute(L"metric");
        goal->completed = GetBoolAttribute(L"completed");
        static constexpr std::pair<const wchar_t*, int> kComparisons[] = {
            {L"above", LEVEL_GOAL::kAbove}, {L"exactly", LEVEL_GOAL::kExactly}, {L"below", LEVEL_GOAL::kBelow}};
        goal->comparison = LEVEL_GOAL::kNever;
        goal->requirement = 0;
        // The first attribute present in table order wins: a goal with "above" 5 and "below" 9
        // gets kAbove and requirement 5, and "below" is ignored. With none present, the kNever set
        // above remains.
        for (const auto& [attribute, comparison] : kComparisons) {
            if (!HasAttribute(attribute)) continue;
            goal->comparison = comparison;
            goal->requirement = GetFloatAttribute(attribute);
            break;
        }
    } else if (auto* item = dynamic_cast<LEVEL_ITEM*>(&element)) {
        item->type = GetAttribute(L"type");
        item->col = GetIntAttribute(L"col");
        item->row = GetIntAttribute(L"row");
        item->orientation = GetIntAttribute(L"orientation");
        item->action = GetAttribute(L"action");
    }
}

// ---- writing ----

void LevelStats::WriteLevels(std::string& out, const std::string& indent) {
    const std::string childIndent = indent + "\t";
    for (const auto& [name, level] : m_levels) {
        out += indent;
        out += "<level";
        WriteLevelAttributes(*level, out);
        out += ">\n";
        WriteLevelChildren(*level, out, childIndent);
        out += indent;
        out += "</level>\n\n";
    }
}

void LevelStats::WriteLevelAttributes(const LEVEL& level, std::string& out) {
    AppendAttribute(out, L"name", level.name);
    AppendAttribute(out, L"background", level.background);
    AppendAttribute(out, L"grid_x", level.grid_x);
    AppendAttribute(out, L"grid_y", level.grid_y);
    AppendAttribute(out, L"camera_x", level.camera_x);
    AppendAttribute(out, L"camera_y", level.camera_y);
}

void LevelStats::WriteLevelChildren(const LEVEL& level, std::string& out, const std::string& indent) {
    for (const auto& [name, value] : level.metric) {
        out += indent;
        out += "<metric";
        AppendAttribute(out, L"name", name);
        AppendAttribute(out, L"value", value);
        out += "/>\n";
    }
    for (const auto& goal : level.goals) WriteElement(*goal, out, indent);
    for (const auto& item : level.items) WriteElement(*item, out, indent);
    out += indent;
    out += "<tiles>\n";
    WriteGrid(level.tiles, level.cols, level.rows, L'X', out, indent);
    out += indent;
    out += "</tiles>\n";
}

void LevelStats::WriteGrid(const std::vector<std::wstring>& columns, int cols, int rows, wchar_t fill,
                           std::string& out, const std::string& indent) {
    // The grid is stored by column but written by row: columns {"AB", "CD"} come out as the lines
    // "AC" and "BD". GridCell supplies the fill where a column is short or missing, so each line
    // gets cols cells.
    for (int r = 0; r < rows; ++r) {
        out += indent;
        out += '\t';
        for (int c = 0; c < cols; ++c) WriteTile(out, GridCell(columns, c, r, fill));
        out += '\n';
    }
}

void LevelStats::WriteElement(const LEVEL_ELEMENT& element, std::string& out, const std::string& indent) {
    // The casts also accept types derived from the goal and item records; an element that is
    // neither writes nothing.
    if (auto* goal = dynamic_cast<const LEVEL_GOAL*>(&element)) {
        WriteGoal(*goal, out, indent, true);
    } else if (auto* item = dynamic_cast<const LEVEL_ITEM*>(&element)) {
        WriteItem(*item, out, indent, true);
    }
}

void LevelStats::WriteTile(std::string& out, wchar_t character) { AppendTextChar(out, character); }

// With close false the tag is left without its ending, so the caller can append more attributes or
// children and must finish the tag itself.
void LevelStats::WriteItem(const LEVEL_ITEM& item, std::string& out, const std::string& indent, bool close) {
    out += indent;
    out += "<item";
    AppendAttribute(out, L"type", item.type);
    AppendAttribute(out, L"col", item.col);
    AppendAttribute(out, L"row", item.row);
    AppendAttribute(out, L"orientation", item.orientation);
    AppendAttribute(out, L"action", item.action);
    if (close) out += "/>\n";
}

void LevelStats::WriteGoal(const LEVEL_GOAL& goal, std::string& out, const std::string& indent, bool close) {
    out += indent;
    out += "<goal";
    AppendAttribute(out, L"name", goal.name);
    AppendAttribute(out, L"metric", goal.metric);
    // At most one comparison attribute is written. kNever falls to the default and writes none, so
    // the goal reads back as kNever, and its requirement is not saved.
    switch (goal.comparison) {
        case LEVEL_GOAL::kBelow: AppendAttribute(out, L"below", goal.requirement); break;
        case LEVEL_GOAL::kExactly: AppendAttribute(out, L"exactly", goal.requirement); break;
        case LEVEL_GOAL::kAbove: AppendAttribute(out, L"above", goal.requirement); break;
        default: break;
    }
    AppendAttribute(out, L"completed", goal.completed);
    if (close) out += "/>\n";
}

// ---- records and copies ----

void LevelStats::ClearLevels() {
    m_currentLevel = nullptr;
    m_currentItem = nullptr;
    m_currentGoal = nullptr;
    m_levels.clear();
    m_firstLevel.clear();
    m_hasFirstLevel = false;
}

void LevelStats::CopyFrom(const LevelStats& other) {
    // ClearLevels would otherwise empty the source before it is copied.
    if (&other == this) return;
    ClearLevels();
    for (const auto& [name, level] : other.m_levels) m_levels[name] = CopyLevel(*level);
    // Looks the level up instead of copying the flag, so a source whose first level has left its
    // table gives a copy without one.
    m_hasFirstLevel = other.GetFirstLevel() != nullptr;
    if (m_hasFirstLevel) m_firstLevel = other.m_firstLevel;
}

// The New...For methods here ignore the source and pass on to the plain Create methods. The copy
// methods hand them the record being copied, so an override can choose the new record's type by
// it.
std::unique_ptr<LEVEL> LevelStats::NewLevelFor(const LEVEL* source) { return CreateLevel(); }
std::unique_ptr<LEVEL> LevelStats::CreateLevel() { return std::make_unique<LEVEL>(); }
std::unique_ptr<LEVEL_ITEM> LevelStats::NewItemFor(const LEVEL_ITEM* source) { return CreateItem(); }
std::unique_ptr<LEVEL_ITEM> LevelStats::CreateItem() { return std::make_unique<LEVEL_ITEM>(); }
std::unique_ptr<LEVEL_GOAL> LevelStats::NewGoalFor(const LEVEL_GOAL* source) { return CreateGoal(); }
std::unique_ptr<LEVEL_GOAL> LevelStats::CreateGoal() { return std::make_unique<LEVEL_GOAL>(); }

// Copies field by field, so a field added to LEVEL is missing from copies until it is added here.
// Goals and items are owned through unique_ptr, which cannot be shared, so each one is copied into
// a new record.
std::unique_ptr<LEVEL> LevelStats::CopyLevel(const LEVEL& level) {
    std::unique_ptr<LEVEL> copy = NewLevelFor(&level);
    copy->name = level.name;
    copy->background = level.background;
    copy->camera_x = level.camera_x;
    copy->camera_y = level.camera_y;
    copy->grid_x = level.grid_x;
    copy->grid_y = level.grid_y;
    copy->cols = level.cols;
    copy->rows = level.rows;
    copy->tiles = level.tiles;
    copy->metric = level.metric;
    for (const auto& item : level.items) copy->items.push_back(CopyItem(*item));
    for (const auto& goal : level.goals) copy->goals.push_back(CopyGoal(*goal));
    return copy;
}

std::unique_ptr<LEVEL_ITEM> LevelStats::CopyItem(const LEVEL_ITEM& item) {
    std::unique_ptr<LEVEL_ITEM> copy = NewItemFor(&item);
    copy->type = item.type;
    copy->col = item.col;
    copy->row = item.row;
    copy->orientation = item.orientation;
    copy->action = item.action;
    return copy;
}

std::unique_ptr<LEVEL_GOAL> LevelStats::CopyGoal(const LEVEL_GOAL& goal) {
    std::unique_ptr<LEVEL_GOAL> copy = NewGoalFor(&goal);
    copy->name = goal.name;
    copy->metric = goal.metric;
    // The requirement has meaning only together with the comparison: 5 with kAbove and 5 with
    // kBelow are different goals.
    copy->requirement = goal.requirement;
    copy->comparison = goal.comparison;
    copy->completed = goal.completed;
    return copy;
}
