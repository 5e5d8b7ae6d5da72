#include "game/CustomerSetup.h"

#include "data/GlobalValues.h"

CustomerRules ReadCustomerRules(const CORVANE_LEVEL& level) {
    CustomerRules rules;
    rules.frequencyMin = GetGlobalInt(L"customer_frequency_min");
    rules.frequencyMax = GetGlobalInt(L"customer_frequency_max");
    rules.spawnTotalMin = GetGlobalInt(level.name + L"_customer_spawn_total_min");
    rules.spawnTotalMax = GetGlobalInt(level.name + L"_customer_spawn_total_max");
    auto days = level.metric.find(L"random_days");
    rules.randomDays = days == level.metric.end() ? 0 : days->second;
    return rules;
}

CustomerSetupResult SetupCustomers(CORVANE_LEVEL&, const OutfitTable&, const CustomerRules&) { return {}; }
