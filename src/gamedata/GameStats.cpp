/*
 * Parses game.xml into clothing and outfit tables keyed by name and answers script properties from
 * the records. The static lookups go through global pointers instead of an instance, so they find
 * nothing until those are set to an object's tables. The destructor withdraws the pointers again.
 */
#include "gamedata/GameStats.h"

#include "data/GlobalValues.h"

ClothingTable* gClothing = nullptr;
OutfitTable* gOutfits = nullptr;

std::span<const PropertyRow<CLOTHING>> CLOTHING::PropertyRows() {
    using Row = PropertyRow<CLOTHING>;
    static constexpr Row kRows[] = {
        Row::Member<&CLOTHING::name>(L"name"),
        Row::Member<&CLOTHING::cost>(L"cost"),
        Row::Computed(L"unlock_cost", [](CLOTHING& c) { return PropertyValue(c.GetUnlockCost()); }),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool CLOTHING::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out);
}

int CLOTHING::GetUnlockCost() {
    // In float, as the multiplier is stored: in double 10 x 0.7 would truncate to 6. The value's
    // own truncation saturates where the product leaves the int range.
    const float multiplier = GetGlobalValue(L"clothing_unlock_cost_multiplier").ToReal();
    // The float product of 10 and 0.7 rounds to exactly 7; a product of 7.5 gives 7.
    return PropertyValue(static_cast<float>(cost) * multiplier).ToInt();
}

std::span<const PropertyRow<OUTFIT>> OUTFIT::PropertyRows() {
    using Row = PropertyRow<OUTFIT>;
    static constexpr Row kRows[] = {
        Row::Member<&OUTFIT::name>(L"name"),
        Row::Member<&OUTFIT::cost>(L"cost"),
        Row::Member<&OUTFIT::profit>(L"profit"),
        Row::Record<&OUTFIT::clothing>(L"clothing"),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool OUTFIT::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out);
}

GameStats::~GameStats() {
    // Cleared just when it still points here, so that destroying an old instance leaves a newer
    // one installed.
    if (gClothing == &m_clothing) gClothing = nullptr;
    if (gOutfits == &m_outfits) gOutfits = nullptr;
}

bool GameStats::Load() {
    StatsManager::Load();
    return LoadPropertiesFile("game.xml");
}

void GameStats::OnStartElement(const std::wstring& element) {
    if (element == L"clothing") {
        auto record = std::make_unique<CLOTHING>();
        record->name = GetAttribute(L"name");
        record->cost = GetIntAttribute(L"cost");
        // The move takes effect in the assignment, after the key has been read from the record. A
        // later element of the same name replaces and destroys the earlier record, so pointers to
        // it must not be kept.
        m_clothing[record->name] = std::move(record);
    } else if (element == L"outfit") {
        auto record = std::make_unique<OUTFIT>();
        record->name = GetAttribute(L"name");
        record->cost = GetIntAttribute(L"cost");
        record->profit = GetIntAttribute(L"profit");
        // Fixed places: "c2" is at index 1 even when "c1" is absent.
        record->clothing.assign({GetAttribute(L"c1"), GetAttribute(L"c2"), GetAttribute(L"c3")});
        m_outfits[record->name] = std::move(record);
    }
}

CLOTHING* GameStats::GetClothing(const std::wstring& name) {
    if (!gClothing) return nullptr;
    // Uses find, so asking for an unknown name adds no empty entry.
    auto it = gClothing->find(name);
    return it == gClothing->end() ? nullptr : it->second.get();
}

OUTFIT* GameStats::GetOutfit(const std::wstring& name) {
    if (!gOutfits) return nullptr;
    auto it = gOutfits->find(name);
    return it == gOutfits->end() ? nullptr : it->second.get();
}
