/*
 * Builds a table of item records from XML element callbacks and answers property lookups on a
 * record by name. A start tag creates the record, reads its attributes and moves it into m_types,
 * while m_current keeps a raw pointer through which later text and child elements add a footprint,
 * slots or layers. The derived catalogue widens this by overriding CreateElement and
 * ReadAttributes, which the base start handler calls. A group has to be open before its records
 * arrive, because their category and the choice of employee records come from m_group.
 */
#include "gamedata/ItemStats.h"

#include "core/DebugLog.h"
#include "data/GlobalValues.h"
#include "gamedata/GridText.h"

ItemStats* gItemStats = nullptr;

namespace {

struct PropInt {
    const wchar_t* name;
    int PROP_TYPE::*field;
    int fallback;
};
// Each row serves twice: CorvaneItemStats::ReadAttributes fills the field from it, with the
// fallback for a missing attribute, and PROP_TYPE::PropertyRows exposes the field by name. A new
// int needs its member and one row here.
constexpr PropInt kPropInts[] = {
    {L"cost", &PROP_TYPE::cost, 0},
    {L"delay", &PROP_TYPE::delay, 0},
    {L"appeal", &PROP_TYPE::appeal, 0},
    {L"stars_needed", &PROP_TYPE::stars_needed, 0},
    {L"orientations", &PROP_TYPE::orientations, 2},
};

bool IsFootprintLetter(wchar_t c) { return c >= L'A' && c <= L'Z'; }

// Reads a footprint text into the record; the reason when the text is refused.
const wchar_t* ReadFootprint(const std::wstring& text, BUILDING_TYPE& record) {
    const std::vector<std::wstring> rows = SplitGridRows(text);
    if (rows.empty()) return L"it holds no letter";
    const size_t cols = rows[0].size();
    // The scan below indexes every row up to the width of the first, so unequal rows have to be
    // refused before it.
    for (const std::wstring& row : rows) {
        if (row.size() != cols) return L"its rows differ in length";
    }
    struct Cell {
        int x, y;
    };
    bool found = false;
    Cell nearCell{}, farCell{};
    std::vector<DOOR_CELL> doors;
    // Near and far are the letters with the smallest and largest x + y; on a tie the one met
    // first, going column by column, stays. Rows "_AA", "_AA", "_1_" give near (1,0) and far
    // (2,1), so width and height are 2, and the door '1' at (1,2) ends up as (-1,1).
    for (size_t x = 0; x < cols; ++x) {
        for (size_t y = 0; y < rows.size(); ++y) {
            const wchar_t c = rows[y][x];
            const Cell cell{static_cast<int>(x), static_cast<int>(y)};
            if (IsFootprintLetter(c)) {
                if (!found || cell.x + cell.y < nearCell.x + nearCell.y) nearCell = cell;
                if (!found || cell.x + cell.y > farCell.x + farCell.y) farCell = cell;
                found = true;
            } else if (c != L'_') {
                doors.push_back({cell.x, cell.y, c});
            }
        }
    }
    // Every refusal returns before the record is touched, so width and height keep their attribute
    // values.
    if (!found) return L"it holds no letter";
    record.width = farCell.x - nearCell.x + 1;
    record.height = farCell.y - nearCell.y + 1;
    for (DOOR_CELL& door : doors) {
        door.x -= farCell.x;
        door.y -= farCell.y;
    }
    record.doors = std::move(doors);
    return nullptr;
}

}  // namespace

std::span<const PropertyRow<ITEM_TYPE>> ITEM_TYPE::PropertyRows() {
    using Row = PropertyRow<ITEM_TYPE>;
    static constexpr Row kRows[] = {
        Row::Member<&ITEM_TYPE::type>(L"type"),
        Row::Member<&ITEM_TYPE::category>(L"category"),
        Row::Member<&ITEM_TYPE::image>(L"image"),
        Row::Member<&ITEM_TYPE::width>(L"width"),
        Row::Member<&ITEM_TYPE::height>(L"height"),
        Row::Member<&ITEM_TYPE::auto_flip_x>(L"auto_flip_x"),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool ITEM_TYPE::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out);
}

std::span<const PropertyRow<PERSON_TYPE>> PERSON_TYPE::PropertyRows() {
    using Row = PropertyRow<PERSON_TYPE>;
    static constexpr Row kRows[] = {
        Row::Member<&PERSON_TYPE::path_speed>(L"path_speed"),
        Row::Member<&PERSON_TYPE::foot_offset>(L"foot_offset"),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

// The class's own rows are asked first and the base class only when they lack the name, so an own
// row would hide a base row of the same name. HasUniqueNames looks at one table and does not catch
// that.
bool PERSON_TYPE::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out) || ITEM_TYPE::FindProperty(name, out);
}

// The property "doors" yields the number of door cells, not the cells themselves: three doors read
// as 3.
std::span<const PropertyRow<BUILDING_TYPE>> BUILDING_TYPE::PropertyRows() {
    using Row = PropertyRow<BUILDING_TYPE>;
    static constexpr Row kRows[] = {
        Row::Computed(L"doors", [](BUILDING_TYPE& b) { return PropertyValue(static_cast<int>(b.doors.size())); }),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool BUILDING_TYPE::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out) || ITEM_TYPE::FindProperty(name, out);
}

std::span<const PropertyRow<PROP_TYPE>> PROP_TYPE::PropertyRows() {
    // The ints the reader fills, one row each for both.
    static constexpr auto kRows = FieldRows<PROP_TYPE, kPropInts>();
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool PROP_TYPE::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out) || BUILDING_TYPE::FindProperty(name, out);
}

std::span<const PropertyRow<EMPLOYEE_TYPE>> EMPLOYEE_TYPE::PropertyRows() {
    using Row = PropertyRow<EMPLOYEE_TYPE>;
    static constexpr Row kRows[] = {
        Row::Record<&EMPLOYEE_TYPE::range>(L"range"),
        Row::Record<&EMPLOYEE_TYPE::style>(L"style"),
        Row::Record<&EMPLOYEE_TYPE::layers>(L"layers"),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool EMPLOYEE_TYPE::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out) || PERSON_TYPE::FindProperty(name, out);
}

ItemStats::~ItemStats() {
    // Another catalogue may have been installed meanwhile, and its pointer must survive the end of
    // this one.
    if (gItemStats == this) gItemStats = nullptr;
}

bool ItemStats::Load() {
    StatsManager::Load();
    const bool read = LoadPropertiesFile("items.xml");
    // A file that breaks off early can leave both set. A stale group would become the category of
    // records in the next load, and a stale m_current would take stray text.
    m_group.clear();
    m_current = nullptr;
    return read;
}

ITEM_TYPE* ItemStats::GetItemType(const std::wstring& type) const {
    auto it = m_types.find(type);
    return it == m_types.end() ? nullptr : it->second.get();
}

void ItemStats::OnStartElement(const std::wstring& name) {
    if (std::unique_ptr<ITEM_TYPE> record = CreateElement(name)) {
        // Moving the unique_ptr into the table does not move the record, so this pointer stays
        // valid. The attributes are read before that move because the type word is the key.
        m_current = record.get();
        m_footprintRead = false;
        ReadAttributes(*record);
        // A later record of the same type word replaces (and frees) the earlier one.
        m_types[m_current->type] = std::move(record);
        return;
    }
    if (name == L"items") return;
    // Only the first unknown element opens a group; unknown elements inside it leave m_group alone
    // until its end tag.
    if (m_group.empty()) m_group = name;
}

void ItemStats::OnEndElement(const std::wstring& name) {
    if (!m_group.empty() && name == m_group) {
        m_group.clear();
    } else if (m_current && name == m_current->type) {
        m_current = nullptr;
    }
}

void ItemStats::OnText(const std::wstring& text) {
    auto* building = dynamic_cast<BUILDING_TYPE*>(m_current);
    if (!building || m_footprintRead) return;
    // Set before the text is judged, so a refused footprint is not followed by a second try with
    // later text.
    m_footprintRead = true;
    if (const wchar_t* reason = ReadFootprint(text, *building)) {
        WriteLogLine(L"Item type '" + building->type + L"': footprint refused, " + reason, true);
    }
}

std::unique_ptr<ITEM_TYPE> ItemStats::CreateElement(const std::wstring& name) {
    if (name == L"person") return std::make_unique<PERSON_TYPE>();
    if (name == L"building") return std::make_unique<BUILDING_TYPE>();
    return nullptr;
}

bool ItemStats::ReadAttributes(ITEM_TYPE& record) {
    auto* person = dynamic_cast<PERSON_TYPE*>(&record);
    record.type = GetAttribute(L"type");
    record.category = m_group;
    record.width = GetIntAttributeOr(L"width", 1);
    record.height = GetIntAttributeOr(L"height", 1);
    record.image = GetAttributeOr(L"image", record.type);
    record.auto_flip_x = GetBoolAttributeOr(L"auto_flip_x", person != nullptr);
    if (person) {
        person->path_speed = GetFloatAttributeOr(L"path_speed", GetGlobalValue(L"person_path_speed").ToReal());
        person->foot_offset = GetFloatAttributeOr(L"foot_offset", GetGlobalValue(L"person_foot_offset").ToReal());
    }
    return person || dynamic_cast<BUILDING_TYPE*>(&record);
}

void CorvaneItemStats::OnStartElement(const std::wstring& name) {
    if (name == L"style") {
        // Child elements attach to m_current; when that is null or no employee, the cast gives
        // null and the element is dropped. It is not passed to the base, where it could open a
        // group.
        if (auto* employee = dynamic_cast<EMPLOYEE_TYPE*>(m_current))
            employee->range[GetAttribute(L"name")] = GetIntAttribute(L"range");
    } else if (name == L"layer") {
        if (auto* employee = dynamic_cast<EMPLOYEE_TYPE*>(m_current)) {
            const std::wstring& layer = GetAttribute(L"template");
            employee->layers.push_back(layer);
            if (HasAttribute(L"style")) employee->style[layer] = GetAttribute(L"style");
        }
    } else if (name == L"slot") {
        if (auto* prop = dynamic_cast<PROP_TYPE*>(m_current))
            prop->slots.push_back({GetAttribute(L"mask"), GetIntAttribute(L"x"), GetIntAttribute(L"y")});
    } else {
        ItemStats::OnStartElement(name);
    }
}

std::unique_ptr<ITEM_TYPE> CorvaneItemStats::CreateElement(const std::wstring& name) {
    // Decided before the base is asked, since that would make a plain PERSON_TYPE.
    if (name == L"person" && m_group == L"employee") return std::make_unique<EMPLOYEE_TYPE>();
    if (name == L"prop") return std::make_unique<PROP_TYPE>();
    return ItemStats::CreateElement(name);
}

bool CorvaneItemStats::ReadAttributes(ITEM_TYPE& record) {
    if (!ItemStats::ReadAttributes(record)) return false;
    if (auto* prop = dynamic_cast<PROP_TYPE*>(&record)) {
        for (const PropInt& entry : kPropInts) prop->*entry.field = GetIntAttributeOr(entry.name, entry.fallback);
        // The base has already set this, with false as the default for records that are not
        // persons; props default to true instead.
        prop->auto_flip_x = GetBoolAttributeOr(L"auto_flip_x", true);
    }
    return true;
}
