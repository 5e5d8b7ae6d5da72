#pragma once
#include <map>
#include <memory>
#include <string>

#include "gamedata/ExtendedPropertyContainers.h"
#include "gamedata/GridParser.h"
#include "gamedata/StatsManager.h"

// A garment the shop can stock.
class CLOTHING : public ExtendedPropertyInterface {
public:
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<CLOTHING>> PropertyRows();
    // cost x the constant "clothing_unlock_cost_multiplier", taken in float and truncated.
    virtual int GetUnlockCost();

    std::wstring name;
    int cost = 0;
};

// A set of up to three garments that customers ask for.
class OUTFIT : public ExtendedPropertyInterface {
public:
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<OUTFIT>> PropertyRows();

    std::wstring name;
    int cost = 0;
    int profit = 0;
    ExtendedPropertyVector<std::wstring> clothing;  // always three: "c1", "c2", "c3", "" when absent
};

using ClothingTable = std::map<std::wstring, std::unique_ptr<CLOTHING>>;
using OutfitTable = std::map<std::wstring, std::unique_ptr<OUTFIT>>;

// The game's clothing and outfits by name: the tables of the GameStats the game's start-up
// installs; null without one and after it is gone.
extern ClothingTable* gClothing;
extern OutfitTable* gOutfits;

// Reads "game.xml" into tables of its own.
class GameStats : public GridParser, public StatsManager {
public:
    GameStats() = default;
    GameStats(const GameStats&) = delete;
    GameStats& operator=(const GameStats&) = delete;
    ~GameStats() override;

    void OnStartElement(const std::wstring& name) override;
    bool Load() override;

    ClothingTable& GetClothingTable() { return m_clothing; }
    OutfitTable& GetOutfitTable() { return m_outfits; }

    // From the installed tables; null when none has the name or no tables are installed.
    static CLOTHING* GetClothing(const std::wstring& name);
    static OUTFIT* GetOutfit(const std::wstring& name);

private:
    ClothingTable m_clothing;
    OutfitTable m_outfits;
};
