/*
 * Reads, writes and copies shop levels as XML on top of the base level format, and offers their
 * records to scripts by property name. While parsing, OnStartElement offers elements inside a
 * level to ReadShopChild first and passes on what that refuses to the base reader. Hints, desires
 * and buildables are attached through raw pointers to the parent last read, so these pointers must
 * be dropped before the owning level goes away. One table of integer counters drives reading,
 * writing, copying and script rows, which keeps them in step. Texts are told apart by order: tiles
 * first, then styles.
 */
#include "gamedata/CorvaneLevelStats.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "core/DebugLog.h"
#include "core/StringUtil.h"
#include "data/GlobalValues.h"
#include "gamedata/GridText.h"
#include "gamedata/ItemStats.h"
#include "gamedata/XmlText.h"

namespace {

// One integer attribute of a level: its name in the file and in the script rows, the field it
// fills, and the value taken when the file lacks it. An entry added to the table below is read,
// written, copied and shown to scripts with no further code.
struct ShopInt {
    const wchar_t* name;
    int CORVANE_LEVEL::*field;
    int fallback;
};
// In the order they are written.
constexpr ShopInt kShopInts[] = {
    {L"day", &CORVANE_LEVEL::day, 1},
    {L"money", &CORVANE_LEVEL::money, 0},
    {L"hints", &CORVANE_LEVEL::hints, 1},
    {L"rent", &CORVANE_LEVEL::rent, 0},
    {L"shelf_limit", &CORVANE_LEVEL::shelf_limit, 1},
    {L"employee_limit", &CORVANE_LEVEL::employee_limit, 1},
    {L"stars_needed", &CORVANE_LEVEL::stars_needed, 0},
    {L"appeal_needed", &CORVANE_LEVEL::appeal_needed, 1},
    {L"perfect_days_needed", &CORVANE_LEVEL::perfect_days_needed, 1},
};

// Element names the level reader gives a meaning to: a buildable group of such a name would come
// back as something else.
// Views, so that a comparison with a name of another length costs nothing: every save compares
// every group.
constexpr std::wstring_view kLevelElementNames[] = {
    L"levels", L"level", L"metric", L"goal", L"item", L"clothing", L"outfit",
    L"hint", L"expected_customer", L"desire", L"employee", L"buildable",
};

// The comparison is exact, as in the reader: "hint" is refused because it would come back as an
// outfit's hint, while "Hint" passes.
bool IsSavableGroupName(const std::wstring& name) {
    return IsXmlName(name) && std::none_of(std::begin(kLevelElementNames), std::end(kLevelElementNames),
                                           [&](std::wstring_view reserved) { return name == reserved; });
}

// An element holding one `<child attribute="value"/>` per value, one step further in.
void WriteList(std::string& out, const std::string& indent, std::wstring_view tag, const std::string& attributes,
               std::wstring_view child, const wchar_t* attribute, const std::vector<std::wstring>& values) {
    // The attributes go in as they stand, so the caller must have built them with AppendAttribute.
    // An empty value list still gives an opening and a closing tag, which keeps an outfit without
    // hints in the file.
    out += indent;
    out += '<';
    AppendXmlName(out, tag);
    out += attributes;
    out += ">\n";
    for (const std::wstring& value : values) {
        out += indent;
        out += "\t<";
        AppendXmlName(out, child);
        AppendAttribute(out, attribute, value);
        out += "/>\n";
    }
    out += indent;
    out += "</";
    AppendXmlName(out, tag);
    out += ">\n";
}

}  // namespace

// The bounds are compared in 64 bits and the cast comes last, so with a 32-bit int a sum of
// 3000000000 becomes 2147483647.
int ClampToInt(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The three refused names are attributes WriteEmployee writes itself. A style or skill of such a
// name would repeat an attribute in one tag, which XML forbids, and ReadEmployee would skip it
// anyway.
bool IsSavableKey(const std::wstring& key) {
    return IsXmlName(key) && key != L"hired" && key != L"type" && key != L"name";
}

// ---- records ----

std::span<const PropertyRow<LEVEL_UNLOCKABLE>> LEVEL_UNLOCKABLE::PropertyRows() {
    using Row = PropertyRow<LEVEL_UNLOCKABLE>;
    static constexpr Row kRows[] = {
        Row::Member<&LEVEL_UNLOCKABLE::name>(L"name"),
        Row::Member<&LEVEL_UNLOCKABLE::unlocked>(L"unlocked"),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool LEVEL_UNLOCKABLE::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out);
}

std::span<const PropertyRow<LEVEL_OUTFIT>> LEVEL_OUTFIT::PropertyRows() {
    using Row = PropertyRow<LEVEL_OUTFIT>;
    static constexpr Row kRows[] = {
        Row::Record<&LEVEL_OUTFIT::hints>(L"hints"),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

// The outfit's own rows are tried first; "name" and "unlocked" are then answered by the base
// class, whose rows are not repeated here.
bool LEVEL_OUTFIT::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out) || LEVEL_UNLOCKABLE::FindProperty(name, out);
}

std::span<const PropertyRow<LEVEL_CUSTOMER>> LEVEL_CUSTOMER::PropertyRows() {
    using Row = PropertyRow<LEVEL_CUSTOMER>;
    static constexpr Row kRows[] = {
        Row::Member<&LEVEL_CUSTOMER::type>(L"type"),
        Row::Member<&LEVEL_CUSTOMER::frequency>(L"frequency"),
        Row::Member<&LEVEL_CUSTOMER::changing_room>(L"changing_room"),
        Row::Record<&LEVEL_CUSTOMER::desires>(L"desires"),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool LEVEL_CUSTOMER::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out);
}

std::span<const PropertyRow<LEVEL_EMPLOYEE>> LEVEL_EMPLOYEE::PropertyRows() {
    using Row = PropertyRow<LEVEL_EMPLOYEE>;
    // Salary and hiring cost are worked out at each read, so a script sees the effect of a changed
    // skill or constant at once.
    static constexpr Row kRows[] = {
        Row::Member<&LEVEL_EMPLOYEE::hired>(L"hired"),
        Row::Member<&LEVEL_EMPLOYEE::type>(L"type"),
        Row::Member<&LEVEL_EMPLOYEE::name>(L"name"),
        Row::Record<&LEVEL_EMPLOYEE::style>(L"style"),
        Row::Record<&LEVEL_EMPLOYEE::skill>(L"skill"),
        Row::Computed(L"salary", [](LEVEL_EMPLOYEE& e) { return PropertyValue(e.GetSalary()); }),
        Row::Computed(L"hiring_cost", [](LEVEL_EMPLOYEE& e) { return PropertyValue(e.GetHiringCost()); }),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool LEVEL_EMPLOYEE::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out);
}

// Each skill's level picks a constant; the skill's name plays no part. With level_name "mall" and
// skills at levels 2 and 3, the sum is "mall_employee_hire_cost_skill2" plus
// "mall_employee_hire_cost_skill3". Two skills at the same level add that constant twice, and an
// employee without skills costs 0. The sum is kept in 64 bits so that it cannot wrap before the
// clamp.
int LEVEL_EMPLOYEE::GetHiringCost() {
    int64_t sum = 0;
    for (const auto& [skillName, skillLevel] : skill)
        sum += GetGlobalInt(WideFormat(L"%s_employee_hire_cost_skill%d", level_name.c_str(), skillLevel));
    return ClampToInt(sum);
}

int LEVEL_EMPLOYEE::GetSalary() {
    const int divisor = GetGlobalInt(L"employee_salary_cost_divisor");
    if (divisor == 0) return 0;
    // Integer division drops the fraction: a hiring cost of 250 with divisor 100 gives 2. It is
    // done in 64 bits because the lowest int divided by -1 does not fit an int.
    return ClampToInt(int64_t{GetHiringCost()} / divisor);
}

int LEVEL_EMPLOYEE::GetTrainingCost(const std::wstring& skillName) {
    // Looked up with find, since operator[] would add the missing skill at level 0 and so change
    // the hiring cost and the saved file.
    auto it = skill.find(skillName);
    const int skillLevel = it == skill.end() ? 0 : it->second;
    return GetGlobalInt(WideFormat(L"%s_employee_train_cost_skill%d", level_name.c_str(), skillLevel));
}

std::span<const PropertyRow<CORVANE_LEVEL>> CORVANE_LEVEL::PropertyRows() {
    using Row = PropertyRow<CORVANE_LEVEL>;
    using L = CORVANE_LEVEL;
    // The array size is written out and must grow with the rows, or the build fails on too many
    // initializers. The "_ptr" rows give scripts a handle to the live counter, where the plain
    // counter rows go by its value.
    static constexpr std::array<Row, 9> kOwnRows = {
        Row::Member<&L::unlocked>(L"unlocked"),
        Row::Computed(L"day_ptr", [](L& l) { return PropertyValue(l.day_ptr.Handle()); }),
        Row::Computed(L"money_ptr", [](L& l) { return PropertyValue(l.money_ptr.Handle()); }),
        Row::Computed(L"hints_ptr", [](L& l) { return PropertyValue(l.hints_ptr.Handle()); }),
        Row::Record<&L::clothing>(L"clothing"),
        Row::Record<&L::outfits>(L"outfits"),
        Row::Record<&L::customers>(L"customers"),
        Row::Record<&L::employees>(L"employees"),
        Row::Record<&L::buildables>(L"buildables"),
    };
    // The ints the reader and writer go by are rows as they stand.
    static constexpr auto kRows = JoinRows(kOwnRows, FieldRows<L, kShopInts>());
    // Checked after joining, so a counter added to kShopInts under a name already used above, such
    // as "unlocked", stops the build.
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool CORVANE_LEVEL::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out) || LEVEL::FindProperty(name, out);
}

// ---- reading ----

bool CorvaneLevelStats::Load() {
    // The result is kept while the parsing pointers are dropped, which happens on failure too: a
    // read that stopped inside a level could otherwise leave them pointing into its records.
    const bool read = LevelStats::Load();
    ForgetShopChildren();
    return read;
}

// The pointers do not own their records, so they are just reset. The group name goes with the
// group pointer because OnEndElement uses the two together.
void CorvaneLevelStats::ForgetShopChildren() {
    m_currentOutfit = nullptr;
    m_currentCustomer = nullptr;
    m_currentGroup = nullptr;
    m_currentGroupName.clear();
}

// The casts to CORVANE_LEVEL in the reader, writer and copier depend on levels being made as this
// type; for a plain LEVEL they give null and the shop parts are skipped.
std::unique_ptr<LEVEL> CorvaneLevelStats::CreateLevel() { return std::make_unique<CORVANE_LEVEL>(); }

void CorvaneLevelStats::OnStartElement(const std::wstring& name) {
    // Without this, a hint or desire placed before the new level's first outfit or customer would
    // be added to a record of the level before.
    if (name == L"level") ForgetShopChildren();
    auto* level = dynamic_cast<CORVANE_LEVEL*>(m_currentLevel);
    if (!level || !ReadShopChild(*level, name)) LevelStats::OnStartElement(name);
    // Set last, because ReadShopChild needs the name of the element before this one. Set earlier,
    // it would name every new group "buildable".
    m_lastStartElement = name;
}

void CorvaneLevelStats::OnEndElement(const std::wstring& name) {
    // The closing tags of the buildables inside do not match the group's name, so the group stays
    // open until its own end tag. The next buildable after that starts a new group.
    if (m_currentGroup && name == m_currentGroupName) {
        m_currentGroup = nullptr;
        m_currentGroupName.clear();
    }
    LevelStats::OnEndElement(name);
    if (!m_currentLevel) ForgetShopChildren();
}

// Returns whether the element was taken, not whether it was stored: a hint without an outfit or a
// desire without a customer is dropped, yet still kept from the base reader.
bool CorvaneLevelStats::ReadShopChild(CORVANE_LEVEL& level, const std::wstring& name) {
    if (name == L"clothing") {
        auto clothing = std::make_unique<LEVEL_UNLOCKABLE>();
        clothing->name = GetAttribute(L"name");
        clothing->unlocked = GetBoolAttribute(L"unlocked");
        level.clothing.push_back(std::move(clothing));
    } else if (name == L"outfit") {
        auto outfit = std::make_unique<LEVEL_OUTFIT>();
        outfit->name = GetAttribute(L"name");
        outfit->unlocked = GetBoolAttribute(L"unlocked");
        // Taken before the move into the list. The record itself stays where it is when the list
        // grows, as the list holds unique_ptrs, so the pointer remains good for the hints that
        // follow.
        m_currentOutfit = outfit.get();
        level.outfits.push_back(std::move(outfit));
    } else if (name == L"hint") {
        if (m_currentOutfit) m_currentOutfit->hints.push_back(GetAttribute(L"clothing"));
    } else if (name == L"expected_customer") {
        auto customer = std::make_unique<LEVEL_CUSTOMER>();
        customer->type = GetAttribute(L"type");
        customer->frequency = GetIntAttribute(L"frequency");
        customer->changing_room = GetBoolAttribute(L"changing_room");
        m_currentCustomer = customer.get();
        level.customers.push_back(std::move(customer));
    } else if (name == L"desire") {
        if (m_currentCustomer) m_currentCustomer->desires.push_back(GetAttribute(L"name"));
    } else if (name == L"employee") {
        ReadEmployee(level);
    } else if (name == L"buildable") {
        // The group is named by the element read just before its first buildable.
        if (!m_currentGroup) {
            // For a "shelves" element holding two buildables, the first finds "shelves" as the
            // last start element and opens the group. At the second the last start element is
            // "buildable", but the group is already open and keeps its name.
            m_currentGroupName = m_lastStartElement;
            // References into a std::map survive later insertions, so the pointer holds. A group
            // name met twice in a level adds to the same list.
            m_currentGroup = &level.buildables[m_currentGroupName];
        }
        m_currentGroup->push_back(GetAttribute(L"type"));
    } else {
        return false;
    }
    return true;
}

void CorvaneLevelStats::ReadEmployee(CORVANE_LEVEL& level) {
    auto employee = std::make_unique<LEVEL_EMPLOYEE>();
    employee->hired = GetBoolAttributeOr(L"hired", true);
    employee->type = GetAttribute(L"type");
    employee->name = GetAttribute(L"name");
    // Copied because the cost constants are named after the level and the employee has no link
    // back to it. The level's name must be set before its employees are read.
    employee->level_name = level.name;
    // An attribute the employee type lists as a style is a style; any other is a skill, also
    // every attribute of a type the catalogue does not know.
    const EMPLOYEE_TYPE* kind = gItemStats ? dynamic_cast<EMPLOYEE_TYPE*>(gItemStats->GetItemType(employee->type))
                                           : nullptr;
    for (const auto& [key, value] : m_element.attributes) {
        if (key == L"hired" || key == L"type" || key == L"name") continue;
        // If the type's range lists "hat" but not "sewing", hat="2" goes to style and sewing="3"
        // to skill. The split is made here once, so the item catalogue must be filled before
        // levels are read; otherwise styles would land among the skills and count in the hiring
        // cost.
        const bool isStyle = kind && kind->range.count(key);
        (isStyle ? employee->style : employee->skill)[key] = StringToInt(value);
    }
    level.employees.push_back(std::move(employee));
}

void CorvaneLevelStats::OnText(const std::wstring& text) {
    auto* level = dynamic_cast<CORVANE_LEVEL*>(m_currentLevel);
    // A column count above 0 marks the tiles as read, so this text is styles. While it is still 0,
    // the text goes to the base reader as tiles.
    if (level && level->cols > 0) {
        ReadStyles(*level, text);
        return;
    }
    LevelStats::OnText(text);
    // Until style text comes, every tile has the default style '0' (not '_', which would blank
    // every floor tile).
    if (level && level->cols > 0) ReadStyles(*level, std::wstring());
}

void CorvaneLevelStats::ReadStyles(CORVANE_LEVEL& level, const std::wstring& text) {
    const std::vector<std::wstring> rows = SplitGridRows(text);
    const bool changed = ColumnsFromRows(rows, level.cols, level.rows, L'0', level.styles);
    // Filling in the default styles passes an empty text and is expected to change the grid, so a
    // log line is written just for real style text of the wrong shape, such as two rows for three
    // rows of tiles.
    if (changed && !text.empty()) {
        WriteLogLine(L"Level '" + level.name + L"': style rows cut or filled with '0' to the tiles' " +
                         std::to_wstring(level.cols) + L" x " + std::to_wstring(level.rows),
                     true);
    }
}

void CorvaneLevelStats::ReadAttributes(LEVEL_ELEMENT& element) {
    if (auto* level = dynamic_cast<CORVANE_LEVEL*>(&element)) {
        level->unlocked = GetBoolAttribute(L"unlocked");
        // A missing attribute takes the table's fallback, so a level without "shelf_limit" gets 1
        // and one without "rent" gets 0.
        for (const ShopInt& entry : kShopInts) level->*entry.field = GetIntAttributeOr(entry.name, entry.fallback);
    }
    LevelStats::ReadAttributes(element);
}

// ---- writing ----

void CorvaneLevelStats::WriteLevelAttributes(const LEVEL& level, std::string& out) {
    LevelStats::WriteLevelAttributes(level, out);
    auto* shop = dynamic_cast<const CORVANE_LEVEL*>(&level);
    if (!shop) return;
    AppendAttribute(out, L"unlocked", shop->unlocked);
    // Counters are written even when they equal their fallback, so a saved level keeps its values
    // if a fallback is changed later.
    for (const ShopInt& entry : kShopInts) AppendAttribute(out, entry.name, shop->*entry.field);
}

void CorvaneLevelStats::WriteLevelChildren(const LEVEL& level, std::string& out, const std::string& indent) {
    auto* shop = dynamic_cast<const CORVANE_LEVEL*>(&level);
    if (!shop) {
        LevelStats::WriteLevelChildren(level, out, indent);
        return;
    }
    // The record lists must hold no null entries, as each is dereferenced unchecked. List order is
    // kept in the file.
    for (const auto& clothing : shop->clothing) {
        out += indent;
        out += "<clothing";
        AppendAttribute(out, L"name", clothing->name);
        AppendAttribute(out, L"unlocked", clothing->unlocked);
        out += "/>\n";
    }
    for (const auto& outfit : shop->outfits) {
        std::string attributes;
        AppendAttribute(attributes, L"name", outfit->name);
        AppendAttribute(attributes, L"unlocked", outfit->unlocked);
        WriteList(out, indent, L"outfit", attributes, L"hint", L"clothing", outfit->hints);
    }
    for (const auto& customer : shop->customers) {
        std::string attributes;
        AppendAttribute(attributes, L"type", customer->type);
        AppendAttribute(attributes, L"frequency", customer->frequency);
        AppendAttribute(attributes, L"changing_room", customer->changing_room);
        WriteList(out, indent, L"expected_customer", attributes, L"desire", L"name", customer->desires);
    }
    for (const auto& employee : shop->employees) WriteEmployee(*shop, *employee, out, indent);
    for (const auto& [group, types] : shop->buildables) {
        if (IsSavableGroupName(group)) {
            WriteList(out, indent, group, std::string(), L"buildable", L"type", types);
        } else {
            WriteLogLine(L"Level '" + shop->name + L"': the buildable group '" + group +
                             L"' cannot be saved under that name and is left out",
                         true);
        }
    }
    // The base part has to come between the shop's children and the styles: OnText takes the first
    // text of a level as tiles and the next as styles.
    LevelStats::WriteLevelChildren(level, out, indent);
    out += indent;
    out += "<styles>\n";
    WriteGrid(shop->styles, shop->cols, shop->rows, L'0', out, indent);
    out += indent;
    out += "</styles>\n";
}

void CorvaneLevelStats::WriteEmployee(const CORVANE_LEVEL& level, const LEVEL_EMPLOYEE& employee, std::string& out,
                                      const std::string& indent) {
    out += indent;
    out += "<employee";
    AppendAttribute(out, L"hired", employee.hired);
    AppendAttribute(out, L"type", employee.type);
    AppendAttribute(out, L"name", employee.name);
    // Styles and skills share one flat attribute list, and ReadEmployee sorts them again by the
    // employee type. A key must therefore be in one of the two maps, not both, or the tag would
    // carry the same attribute twice.
    for (const ExtendedPropertyMap<int>* values : {&employee.style, &employee.skill}) {
        for (const auto& [key, value] : *values) {
            if (IsSavableKey(key)) {
                AppendAttribute(out, key.c_str(), value);
            } else {
                WriteLogLine(L"Level '" + level.name + L"': employee '" + employee.name + L"' (" + employee.type +
                                 L"): the key '" + key + L"' cannot be saved and is left out",
                             true);
            }
        }
    }
    out += "/>\n";
}

// ---- records and copies ----

void CorvaneLevelStats::ClearLevels() {
    // Done first, while the records pointed to still exist.
    ForgetShopChildren();
    LevelStats::ClearLevels();
}

void CorvaneLevelStats::CopyFrom(const LevelStats& other) {
    // Copying onto itself would append to the very lists the loops below are walking.
    if (&other == this) return;
    // The base copy must come first, as it supplies the levels that are filled in here by name.
    // The lists below are appended to, which relies on those levels starting with empty ones.
    LevelStats::CopyFrom(other);
    for (auto& [name, level] : m_levels) {
        auto* copy = dynamic_cast<CORVANE_LEVEL*>(level.get());
        auto* source = dynamic_cast<const CORVANE_LEVEL*>(other.GetLevel(name));
        if (!copy || !source) continue;
        copy->unlocked = source->unlocked;
        // Counter values are copied but the "_ptr" handles are not: they must go on referring to
        // the copy's own fields.
        for (const ShopInt& entry : kShopInts) copy->*entry.field = source->*entry.field;
        copy->styles = source->styles;
        // Each record is cloned, so a later change to one set of levels does not reach the other.
        for (const auto& clothing : source->clothing) copy->clothing.push_back(std::make_unique<LEVEL_UNLOCKABLE>(*clothing));
        for (const auto& outfit : source->outfits) copy->outfits.push_back(std::make_unique<LEVEL_OUTFIT>(*outfit));
        for (const auto& customer : source->customers)
            copy->customers.push_back(std::make_unique<LEVEL_CUSTOMER>(*customer));
        for (const auto& employee : source->employees)
            copy->employees.push_back(std::make_unique<LEVEL_EMPLOYEE>(*employee));
        copy->buildables = source->buildables;
    }
}
