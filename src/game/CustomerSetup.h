#pragma once
#include <map>
#include <string>
#include <vector>

#include "gamedata/CorvaneLevelStats.h"
#include "gamedata/GameStats.h"

// The numbers that shape a day's customers.
struct CustomerRules {
    int frequencyMin = 0;   // "customer_frequency_min"
    int frequencyMax = 0;   // "customer_frequency_max"
    int spawnTotalMin = 0;  // "<level>_customer_spawn_total_min"
    int spawnTotalMax = 0;  // "<level>_customer_spawn_total_max"
    int randomDays = 0;     // the level's metric "random_days"
};

// What a run chose, for the caller's log and for tests.
struct CustomerSetupResult {
    std::vector<std::wstring> outfits;  // the chosen outfits, in choosing order
    std::vector<std::wstring> types;    // the customer types kept, in drawing order
    std::map<std::wstring, std::wstring> outfitOfType;  // the outfit a type's first desire came from
    std::vector<std::wstring> stops;    // why a step gave less than asked, as logged
    int rejectionsLeft = 0;             // while above 0, the chosen outfits share no clothing
};

// The outfit's garments in order; the "" of a missing piece is no garment.
std::vector<std::wstring> NamedClothing(const OUTFIT& outfit);

// The rules from the global constants and the level's own metric.
CustomerRules ReadCustomerRules(const CORVANE_LEVEL& level);

// Builds the day's expected customers of the level: the outfits on show, one customer per type with
// one desire from them, the frequencies held to the level's totals, and a second desire where one
// garment alone would not tell two outfits apart. Draws from the shared generator. Appends to the
// level's customers; content that cannot give what is asked gives less, with a line in the log.
CustomerSetupResult SetupCustomers(CORVANE_LEVEL& level, const OutfitTable& outfits, const CustomerRules& rules);
