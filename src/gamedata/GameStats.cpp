#include "gamedata/GameStats.h"

#include "data/GlobalValues.h"

ClothingTable* gClothing = nullptr;
OutfitTable* gOutfits = nullptr;

PropertyValue CLOTHING::GetProperty(const std::wstring& property) {
    if (property == L"name") return PropertyValue(name);
    if (property == L"cost") return PropertyValue(cost);
    if (property == L"unlock_cost") return PropertyValue(GetUnlockCost());
    return ExtendedPropertyInterface::GetProperty(property);
}

int CLOTHING::GetUnlockCost() {
    // In float, as the multiplier is stored: in double 10 x 0.7 would truncate to 6. The value's
    // own truncation saturates where the product leaves the int range.
    const float multiplier = GetGlobalValue(L"clothing_unlock_cost_multiplier").ToReal();
    return PropertyValue(static_cast<float>(cost) * multiplier).ToInt();
}

PropertyValue OUTFIT::GetProperty(const std::wstring& property) {
    if (property == L"name") return PropertyValue(name);
    if (property == L"cost") return PropertyValue(cost);
    if (property == L"profit") return PropertyValue(profit);
    if (property == L"clothing") return PropertyValue(&clothing);
    return ExtendedPropertyInterface::GetProperty(property);
}

GameStats::~GameStats() {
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
        m_clothing[record->name] = std::move(record);
    } else if (element == L"outfit") {
        auto record = std::make_unique<OUTFIT>();
        record->name = GetAttribute(L"name");
        record->cost = GetIntAttribute(L"cost");
        record->profit = GetIntAttribute(L"profit");
        record->clothing.assign({GetAttribute(L"c1"), GetAttribute(L"c2"), GetAttribute(L"c3")});
        m_outfits[record->name] = std::move(record);
    }
}

CLOTHING* GameStats::GetClothing(const std::wstring& name) {
    if (!gClothing) return nullptr;
    auto it = gClothing->find(name);
    return it == gClothing->end() ? nullptr : it->second.get();
}

OUTFIT* GameStats::GetOutfit(const std::wstring& name) {
    if (!gOutfits) return nullptr;
    auto it = gOutfits->find(name);
    return it == gOutfits->end() ? nullptr : it->second.get();
}
