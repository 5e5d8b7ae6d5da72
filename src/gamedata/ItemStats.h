#pragma once
#include <memory>
#include <string>
#include <vector>

#include "gamedata/ExtendedPropertyContainers.h"
#include "gamedata/GridParser.h"
#include "gamedata/Indexable.h"
#include "gamedata/StatsManager.h"

// One kind of thing that stands on the shop grid, keyed by its type word ("items.xml").
class ITEM_TYPE : public Indexable, public ExtendedPropertyInterface {
public:
    bool IsNamed(const std::wstring& name) const override { return name == type; }
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<ITEM_TYPE>> PropertyRows();

    std::wstring type;
    std::wstring category;  // the group element around the record
    std::wstring image;
    int width = 1;
    int height = 1;
    bool auto_flip_x = false;
};

class PERSON_TYPE : public ITEM_TYPE {
public:
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<PERSON_TYPE>> PropertyRows();

    float path_speed = 0;
    float foot_offset = 0;
};

// A footprint cell from which people use a building, relative to the footprint's anchor (its far
// corner), with the door's code.
struct DOOR_CELL {
    int x = 0;
    int y = 0;
    wchar_t character = 0;
};

class BUILDING_TYPE : public ITEM_TYPE {
public:
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<BUILDING_TYPE>> PropertyRows();

    std::vector<DOOR_CELL> doors;
};

// Where a shelf shows its stock: a mask image name and an offset.
struct PROP_SLOT {
    std::wstring mask;
    int x = 0;
    int y = 0;
};

class PROP_TYPE : public BUILDING_TYPE {
public:
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<PROP_TYPE>> PropertyRows();

    int cost = 0;
    int delay = 0;
    int appeal = 0;
    int stars_needed = 0;
    int orientations = 2;
    std::vector<PROP_SLOT> slots;
};

class EMPLOYEE_TYPE : public PERSON_TYPE {
public:
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<EMPLOYEE_TYPE>> PropertyRows();

    ExtendedPropertyMap<int> range;            // style name -> its range
    ExtendedPropertyMap<std::wstring> style;   // layer template -> the style it shows
    ExtendedPropertyVector<std::wstring> layers;  // layer templates in file order
};

using ItemTypeTable = ExtendedPropertyMap<std::unique_ptr<ITEM_TYPE>>;

// The catalogue of item types: people, buildings (and, in the game's catalogue, employees and
// props), grouped by the element around them, which becomes their category.
class ItemStats : public GridParser, public StatsManager {
public:
    ItemStats() = default;
    ItemStats(const ItemStats&) = delete;
    ItemStats& operator=(const ItemStats&) = delete;
    ~ItemStats() override;

    void OnStartElement(const std::wstring& name) override;
    void OnEndElement(const std::wstring& name) override;
    // The first text of a building is its footprint.
    void OnText(const std::wstring& text) override;
    // A new record for a record element, else null.
    virtual std::unique_ptr<ITEM_TYPE> CreateElement(const std::wstring& name);
    // True when the record is a person or a building.
    virtual bool ReadAttributes(ITEM_TYPE& record);

    // Reads "items.xml".
    bool Load() override;
    ITEM_TYPE* GetItemType(const std::wstring& type) const;  // null when no type has the word
    ItemTypeTable& GetTypes() { return m_types; }

protected:
    ItemTypeTable m_types;
    // Parsing state.
    std::wstring m_group;
    ITEM_TYPE* m_current = nullptr;
    bool m_footprintRead = false;
};

// The game's catalogue: persons inside the group "employee" are employee types, and props have
// prices, orientations and shelf slots.
class CorvaneItemStats : public ItemStats {
public:
    void OnStartElement(const std::wstring& name) override;
    std::unique_ptr<ITEM_TYPE> CreateElement(const std::wstring& name) override;
    bool ReadAttributes(ITEM_TYPE& record) override;
};

// The game's item catalogue, installed by the game's start-up; null without one and after it is gone.
extern ItemStats* gItemStats;
