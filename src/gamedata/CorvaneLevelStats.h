#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/HandleTable.h"
#include "gamedata/LevelStats.h"

// A clothing a level unlocks.
class LEVEL_UNLOCKABLE : public LEVEL_ELEMENT {
public:
    bool IsNamed(const std::wstring& key) const override { return key == name; }
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<LEVEL_UNLOCKABLE>> PropertyRows();

    std::wstring name;
    bool unlocked = false;
};

// An outfit a level unlocks, with the clothing given as hints for it.
class LEVEL_OUTFIT : public LEVEL_UNLOCKABLE {
public:
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<LEVEL_OUTFIT>> PropertyRows();

    ExtendedPropertyVector<std::wstring> hints;
};

// A person type that comes to the level's shop.
class LEVEL_CUSTOMER : public LEVEL_ELEMENT {
public:
    bool IsNamed(const std::wstring& key) const override { return key == type; }
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<LEVEL_CUSTOMER>> PropertyRows();

    std::wstring type;
    int frequency = 0;
    bool changing_room = false;
    ExtendedPropertyVector<std::wstring> desires;
};

// An employee of a level. Costs are constants named after the level:
// "<level>_employee_hire_cost_skill<n>" and "<level>_employee_train_cost_skill<n>".
class LEVEL_EMPLOYEE : public LEVEL_ELEMENT {
public:
    bool IsNamed(const std::wstring& key) const override { return key == type; }
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<LEVEL_EMPLOYEE>> PropertyRows();

    // The hiring cost divided by "employee_salary_cost_divisor"; 0 when the divisor is 0.
    virtual int GetSalary();
    // The hire cost of each skill's level, summed.
    virtual int GetHiringCost();
    // The training cost from the skill's level; a skill the employee lacks counts as level 0.
    virtual int GetTrainingCost(const std::wstring& skill);

    bool hired = true;
    std::wstring type;  // an employee type of the item catalogue
    std::wstring name;
    std::wstring level_name;
    ExtendedPropertyMap<int> style;  // values of the styles the employee type lists
    ExtendedPropertyMap<int> skill;  // every other value: skills and their levels
};

using BuildableGroup = ExtendedPropertyVector<std::wstring>;

class CORVANE_LEVEL : public LEVEL {
public:
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<CORVANE_LEVEL>> PropertyRows();

    bool unlocked = false;
    int day = 1;
    int money = 0;
    int hints = 1;
    int rent = 0;
    int shelf_limit = 1;
    int employee_limit = 1;
    int stars_needed = 0;
    int appeal_needed = 1;
    int perfect_days_needed = 1;
    ExtendedPropertyVector<std::unique_ptr<LEVEL_UNLOCKABLE>> clothing;
    ExtendedPropertyVector<std::unique_ptr<LEVEL_OUTFIT>> outfits;
    ExtendedPropertyVector<std::unique_ptr<LEVEL_CUSTOMER>> customers;
    ExtendedPropertyVector<std::unique_ptr<LEVEL_EMPLOYEE>> employees;
    ExtendedPropertyMap<BuildableGroup> buildables;  // group name -> item type words
    // The floor style of every tile, one base-62 digit each, shaped like the tile grid.
    std::vector<std::wstring> styles;
    // Handles through which scripts read the live counters ("day_ptr" ...); this level's own.
    PublishedAddress day_ptr{&day};
    PublishedAddress money_ptr{&money};
    PublishedAddress hints_ptr{&hints};
};

// A sum of counters or costs, held to the int range rather than wrapping into a wrong sign.
int ClampToInt(int64_t value);

// Whether a style or skill key can be saved as an attribute of an employee: an XML name other
// than "hired", "type" and "name". Scripts must refuse other keys; the writer leaves them out.
bool IsSavableKey(const std::wstring& key);

// The game's levels: the shop's counters, unlocks, customers, employees, buildable groups and the
// style grid on top of the level format. The first text of a level is its tiles, the next its styles.
class CorvaneLevelStats : public LevelStats {
public:
    void OnStartElement(const std::wstring& name) override;
    void OnEndElement(const std::wstring& name) override;
    void OnText(const std::wstring& text) override;
    void ClearLevels() override;
    void CopyFrom(const LevelStats& other) override;
    void WriteLevelAttributes(const LEVEL& level, std::string& out) override;
    void WriteLevelChildren(const LEVEL& level, std::string& out, const std::string& indent) override;
    void ReadAttributes(LEVEL_ELEMENT& element) override;
    std::unique_ptr<LEVEL> CreateLevel() override;

    bool Load() override;

private:
    bool ReadShopChild(CORVANE_LEVEL& level, const std::wstring& name);
    void ReadEmployee(CORVANE_LEVEL& level);
    void ReadStyles(CORVANE_LEVEL& level, const std::wstring& text);
    void WriteEmployee(const CORVANE_LEVEL& level, const LEVEL_EMPLOYEE& employee, std::string& out,
                       const std::string& indent);
    void ForgetShopChildren();

    // Parsing state.
    LEVEL_OUTFIT* m_currentOutfit = nullptr;
    LEVEL_CUSTOMER* m_currentCustomer = nullptr;
    BuildableGroup* m_currentGroup = nullptr;
    std::wstring m_currentGroupName;
    std::wstring m_lastStartElement;
};
