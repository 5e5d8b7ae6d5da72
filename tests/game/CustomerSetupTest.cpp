/*
 * Runs SetupCustomers on small hand-built levels and checks the customers it makes. MakeOutfits
 * and MakeLevel build the input, CheckRun works out the expected counts and bounds anew from that
 * input and compares them with the level and the returned result, and the tests add expectations
 * for single situations. Draws come from a shared random generator, so tests loop over seeds set
 * with RandomReseed just before the call and name the seed when a rule breaks. The later tests
 * feed extreme constants and random levels, where returning in time matters as much as the rules.
 */
#include "game/CustomerSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "data/GlobalValues.h"
#include "support/CapturedLog.h"
#include "support/DataTables.h"
#include "support/SeededRandom.h"

namespace {

// An empty string in c1 to c3 stands for a slot without a garment, so a two-piece outfit leaves
// one of them empty, in any position.
struct OutfitRow {
    const wchar_t* name;
    const wchar_t* c1;
    const wchar_t* c2;
    const wchar_t* c3;
};

// The table is keyed by the outfit's own name and owns the outfits; a repeated name would replace
// the earlier row.
OutfitTable MakeOutfits(const std::vector<OutfitRow>& rows) {
    OutfitTable table;
    for (const OutfitRow& row : rows) {
        auto outfit = std::make_unique<OUTFIT>();
        outfit->name = row.name;
        outfit->clothing = {row.c1, row.c2, row.c3};
        table[row.name] = std::move(outfit);
    }
    return table;
}

// A level showing the named outfits (locked unless marked), with the customer types as its list.
std::unique_ptr<CORVANE_LEVEL> MakeLevel(int shelfLimit, const std::vector<std::wstring>& outfits,
                                         const std::vector<std::wstring>* types) {
    auto level = std::make_unique<CORVANE_LEVEL>();
    // The name is also the prefix of the constants a level reads, so it has to match the
    // "mall_customer_spawn_total_min" and "_max" set in the rules test.
    level->name = L"mall";
    level->shelf_limit = shelfLimit;
    // Names go in unfiltered: repeated ones and ones the outfit table lacks are wanted input for
    // some tests.
    for (const std::wstring& name : outfits) {
        auto entry = std::make_unique<LEVEL_OUTFIT>();
        entry->name = name;
        level->outfits.push_back(std::move(entry));
    }
    // A null list leaves the "customer" key out altogether, which is a different case from a key
    // with an empty list.
    if (types) level->buildables[L"customer"] = BuildableGroup(types->begin(), types->end());
    return level;
}

bool Has(const std::vector<std::wstring>& list, const std::wstring& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Summed in 64 bits because frequencies may lie near INT_MAX, where two of them would already
// overflow an int.
int64_t Total(const CORVANE_LEVEL& level) {
    int64_t total = 0;
    for (const auto& customer : level.customers) total += customer->frequency;
    return total;
}

// Every rule a run keeps, for a level that had no customers before it. Returns the first broken
// rule, or "" when all hold.
std::string CheckRun(const CORVANE_LEVEL& level, const OutfitTable& table, const CustomerRules& rules,
                     const CustomerSetupResult& result) {
    // Outfits: distinct, known, the level's own, as many as the shelves and the content allow.
    std::set<std::wstring> known;
    // A set, so repeated level entries count once and unknown ones not at all: entries a, a, ghost
    // with only a in the table give one known outfit.
    for (const auto& entry : level.outfits)
        if (table.count(entry->name)) known.insert(entry->name);
    // A negative limit means no shelves; cast straight to size_t it would become a huge number and
    // std::min would then pick the number of known outfits.
    const size_t shelves = level.shelf_limit > 0 ? static_cast<size_t>(level.shelf_limit) : 0;
    if (result.outfits.size() != std::min(shelves, known.size())) return "number of outfits";
    std::set<std::wstring> chosen(result.outfits.begin(), result.outfits.end());
    if (chosen.size() != result.outfits.size()) return "an outfit chosen twice";
    std::vector<std::wstring> offered;  // every named garment of the chosen outfits
    std::set<std::wstring> seen;
    bool disjoint = true;
    for (const std::wstring& name : result.outfits) {
        if (!known.count(name)) return "an outfit that is not the level's or not known";
        for (const std::wstring& piece : NamedClothing(*table.at(name))) {
            // The insert fails when an outfit handled earlier already brought this garment, which
            // is what sharing means here. The offered list still takes the garment once, since it
            // later limits how many customers can have a first desire.
            if (!seen.insert(piece).second) disjoint = false;
            if (!Has(offered, piece)) offered.push_back(piece);
        }
    }
    // Sharing is accepted only once the rejections are used up; with some left, another outfit
    // should have been drawn instead.
    if (result.rejectionsLeft > 0 && !disjoint) return "shared clothing while rejections were left";

    // Types: distinct words of the "customer" list, as many as asked and available.
    auto group = level.buildables.find(L"customer");
    const std::set<std::wstring> words =
        group == level.buildables.end() ? std::set<std::wstring>{} : std::set<std::wstring>(group->second.begin(), group->second.end());
    // Random days add at most two customers, but a negative value subtracts in full: 2 shelves and
    // 5 days give 4, 2 shelves and -7 days give -5, taken as 0. The sum is 64-bit because INT_MAX
    // shelves plus 2 does not fit an int.
    const int64_t count = std::max<int64_t>(0, int64_t{level.shelf_limit} + std::min(2, rules.randomDays));
    // Repeated words in the list do not add types. With INT_MAX shelves and the four distinct
    // words of kTypes, four customers are expected.
    const size_t wanted = count > 0 ? std::min(static_cast<size_t>(count), words.size()) : 0;
    if (result.types.size() != wanted) return "number of types";
    if (std::set<std::wstring>(result.types.begin(), result.types.end()).size() != wanted) return "a type drawn twice";
    if (level.customers.size() != wanted) return "number of customers";

    // Desires: the first ones distinct garments of the chosen outfits, given while any is free.
    std::set<std::wstring> firsts;
    // Two customers may not share a first desire, so distinct garments set the limit: three
    // customers and one garment leave the second and third without any.
    const size_t withDesire = std::min(level.customers.size(), offered.size());
    for (size_t i = 0; i < level.customers.size(); ++i) {
        const LEVEL_CUSTOMER& customer = *level.customers[i];
        if (customer.type != result.types[i]) return "customer types out of drawing order";
        // Both directions are checked: customers before the limit must have a desire, those from
        // it on must have none.
        if (customer.desires.empty() != (i >= withDesire)) return "a customer without a desire while clothing was free";
        if (customer.desires.empty()) continue;
        if (!firsts.insert(customer.desires[0]).second) return "two customers given the same first desire";
        // The record is looked up by type, which identifies one customer of the run because the
        // types were found distinct above.
        auto recorded = result.outfitOfType.find(customer.type);
        if (recorded == result.outfitOfType.end() || !chosen.count(recorded->second)) return "no chosen outfit recorded";
        if (!Has(NamedClothing(*table.at(recorded->second)), customer.desires[0])) return "first desire not of its outfit";
    }

    // Second desires: from the customer's own outfit, at most one per other outfit, and only where
    // the desires so far would not tell the two apart.
    std::set<std::wstring> examined;
    // Takes in the level's known outfits whether chosen or not, so a customer must also be told
    // apart from an outfit that got no shelf.
    for (const auto& entry : level.outfits)
        if (table.count(entry->name)) examined.insert(entry->name);
    for (const auto& customer : level.customers) {
        const auto& desires = customer->desires;
        for (const std::wstring& desire : desires)
            if (desire.empty() || !Has(offered, desire)) return "a desire that is no garment of a chosen outfit";
        if (std::set<std::wstring>(desires.begin(), desires.end()).size() != desires.size()) return "a desire twice";
        if (desires.empty()) continue;
        // Cannot throw: the loop over first desires has already returned if a customer with a
        // desire lacked a recorded outfit.
        const std::wstring& own = result.outfitOfType.at(customer->type);
        const std::vector<std::wstring> ownClothing = NamedClothing(*table.at(own));
        // One first desire plus at most one for each other outfit makes the number of examined
        // outfits the upper limit: with a and b examined, two desires at most.
        if (desires.size() > examined.size()) return "more than one added desire for an outfit";
        // Starts at 1 to pass over the first desire. An added one may not be the first desire of
        // any customer, so it never takes a garment given out before.
        for (size_t d = 1; d < desires.size(); ++d)
            if (firsts.count(desires[d]) || !Has(ownClothing, desires[d])) return "an added desire not free or not its own";
        for (const std::wstring& other : examined) {
            if (other == own) continue;
            const std::vector<std::wstring> its = NamedClothing(*table.at(other));
            // If the other outfit lacks even one of the desires, it could not satisfy this
            // customer, and the two are already told apart.
            if (!std::all_of(desires.begin(), desires.end(), [&](const std::wstring& d) { return Has(its, d); })) continue;
            // Ambiguity is a failure only if it could have been removed: some garment of the
            // customer's own outfit is not yet desired, is nobody's first desire and is missing
            // from the other outfit.
            for (const std::wstring& piece : ownClothing)
                if (!Has(desires, piece) && !firsts.count(piece) && !Has(its, piece))
                    return "a customer left undistinguished from another outfit";
        }
    }

    // Frequencies and totals.
    const int top = std::max(rules.frequencyMin, rules.frequencyMax);
    // When the highest frequency lies below the lowest, the lowest serves as both ends: with -5
    // and -9 the one value allowed is -5.
    for (const auto& customer : level.customers)
        if (customer->frequency < rules.frequencyMin || customer->frequency > top) return "frequency out of range";
    // The divisor is zero for a shelf limit of -2 and negative below that. The totals then have no
    // meaning, and the early return further down skips them before any division.
    const int64_t divisor = int64_t{level.shelf_limit} + 2;
    // A run that gave up stepping after its limit of rounds may miss the totals, so its recorded
    // stop excuses it from them.
    const bool stepsCut = std::any_of(result.stops.begin(), result.stops.end(),
                                      [](const std::wstring& stop) { return stop.find(L" rounds") != std::wstring::npos; });
    if (divisor <= 0 || level.customers.empty() || stepsCut) return "";
    // Scales the constants by the customers asked for, not by those the type list could supply.
    // Three shelves and no random days with a minimum of 10 give 3 * 10 / 5 = 6.
    const int64_t minimum = count * rules.spawnTotalMin / divisor;
    int64_t maximum = count * rules.spawnTotalMax / divisor;
    const int64_t total = Total(level);
    if (maximum > 0) {
        // No frequency can go below the lowest one, so the maximum cannot be less than that for
        // each customer: four customers at 2 turn a maximum of 5 into 8. A maximum of zero or less
        // is no bound.
        maximum = std::max(maximum, int64_t{rules.frequencyMin} * static_cast<int64_t>(level.customers.size()));
        if (total > maximum) return "total above the maximum";
    }
    // Customers already at the highest frequency cannot be raised further, so a total still short
    // of the minimum is then accepted.
    const bool allAtTop = std::all_of(level.customers.begin(), level.customers.end(),
                                      [&](const auto& c) { return c->frequency >= rules.frequencyMax; });
    // The minimum binds only if it is at least 1 and does not exceed the maximum as raised above;
    // otherwise the two contradict and the maximum wins.
    if (minimum >= 1 && (maximum <= 0 || minimum <= maximum) && total < minimum && !allAtTop) return "total below the minimum";
    return "";
}

class CustomerSetupTest : public testing::Test {
protected:
    SavedDataTables m_tables;
    SeededRandom m_random{20240611};
    CapturedLog m_log;
};

// Without the log: the stops of each run are in its result.
class CustomerSetupRandomTest : public testing::Test {
protected:
    SavedDataTables m_tables;
    SeededRandom m_random{1};
};

// Six entries but four distinct words, so no run can draw more than four types from it. It must
// stay above kDegenerate, whose initializer copies it.
const std::vector<std::wstring> kTypes = {L"teen", L"teen", L"granny", L"punk", L"clerk", L"punk"};

TEST_F(CustomerSetupTest, RulesComeFromTheConstantsNamedAfterTheLevelAndItsRandomDays) {
    gGlobalValues.Set(L"customer_frequency_min", PropertyValue(2));
    gGlobalValues.Set(L"customer_frequency_max", PropertyValue(7));
    gGlobalValues.Set(L"mall_customer_spawn_total_min", PropertyValue(12));
    gGlobalValues.Set(L"mall_customer_spawn_total_max", PropertyValue(30));
    // A decoy for another level's name: a lookup that ignored the level "mall" could return 99
    // instead of 12.
    gGlobalValues.Set(L"park_customer_spawn_total_min", PropertyValue(99));
    auto level = MakeLevel(1, {}, nullptr);
    level->metric[L"random_days"] = 3;
    const CustomerRules rules = ReadCustomerRules(*level);
    EXPECT_EQ(rules.frequencyMin, 2);
    EXPECT_EQ(rules.frequencyMax, 7);
    EXPECT_EQ(rules.spawnTotalMin, 12);
    EXPECT_EQ(rules.spawnTotalMax, 30);
    EXPECT_EQ(rules.randomDays, 3);
    // A level without the metric has to read as no random days.
    level->metric.clear();
    EXPECT_EQ(ReadCustomerRules(*level).randomDays, 0);
}

TEST_F(CustomerSetupTest, ChosenOutfitsShareNoClothingWhileRejectionsLast) {
    // Overlapping outfits, with a disjoint choice of three among them.
    const OutfitTable table = MakeOutfits({{L"a", L"x", L"y", L"z"},
                                           {L"b", L"x", L"p", L""},
                                           {L"c", L"q", L"", L"r"},
                                           {L"d", L"y", L"s", L""},
                                           {L"e", L"t", L"u", L"v"},
                                           {L"f", L"z", L"w", L""}});
    int disjointRuns = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        RandomReseed(seed);
        auto level = MakeLevel(3, {L"a", L"b", L"c", L"d", L"e", L"f"}, &kTypes);
        // In order: lowest and highest frequency, lowest and highest total, random days. For three
        // shelves CheckRun scales the totals by 3 / 5, giving 6 to 12.
        const CustomerRules rules{1, 4, 10, 20, 0};
        const CustomerSetupResult result = SetupCustomers(*level, table, rules);
        ASSERT_EQ(CheckRun(*level, table, rules, result), "") << "seed " << seed;
        if (result.rejectionsLeft > 0) ++disjointRuns;
    }
    // CheckRun accepts shared clothing once no rejections are left, so this keeps the loop from
    // passing mainly on such runs; up to nine of the 200 seeds may end that way.
    EXPECT_GT(disjointRuns, 190);

    // Outfits that all share a garment are still shown once the rejections are spent.
    const OutfitTable sharing = MakeOutfits({{L"a", L"x", L"y", L""}, {L"b", L"x", L"z", L""}, {L"c", L"x", L"", L""}});
    // Three shelves need all three outfits and each contains x, so no disjoint choice exists and
    // filling the shelves has to spend the rejections down to zero.
    auto level = MakeLevel(3, {L"a", L"b", L"c"}, &kTypes);
    const CustomerSetupResult result = SetupCustomers(*level, sharing, CustomerRules{1, 4, 0, 0, 0});
    EXPECT_EQ(result.outfits.size(), 3u);
    EXPECT_EQ(result.rejectionsLeft, 0);
}

TEST_F(CustomerSetupTest, DistinctTypesFromTheCustomerListEachDesiringAGarmentOfAChosenOutfit) {
    // Two-piece outfits: their empty third entry is never a desire.
    const OutfitTable table = MakeOutfits({{L"a", L"x", L"y", L""}, {L"b", L"", L"p", L"q"}, {L"c", L"r", L"", L"s"}});
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        RandomReseed(seed);
        auto level = MakeLevel(2, {L"a", L"b", L"c"}, &kTypes);
        // One unlocked outfit among locked ones; the rules in CheckRun take no notice of the flag
        // and must hold for the mix.
        level->outfits[2]->unlocked = true;
        const CustomerRules rules{2, 6, 8, 12, 5};  // two random days: four customers
        const CustomerSetupResult result = SetupCustomers(*level, table, rules);
        ASSERT_EQ(level->customers.size(), 4u);
        for (const auto& customer : level->customers) {
            EXPECT_TRUE(Has(kTypes, customer->type));
            // Any two of these outfits offer four distinct garments between them, enough for a
            // first desire for each of the four customers.
            ASSERT_FALSE(customer->desires.empty());
            for (const std::wstring& desire : customer->desires) EXPECT_NE(desire, L"");
        }
        ASSERT_EQ(CheckRun(*level, table, rules, result), "") << "seed " << seed;
    }
}

TEST_F(CustomerSetupTest, APoolWhoseGarmentsAreAllDesiredStartsAgain) {
    // When the first customer takes x from "pair", the pool keeps only "lone", whose one garment is
    // taken: drawing from it alone would never end, while z is still free.
    const OutfitTable table = MakeOutfits({{L"lone", L"x", L"", L""}, {L"pair", L"x", L"z", L""}});
    for (uint32_t seed = 1; seed <= 50; ++seed) {
        RandomReseed(seed);
        auto level = MakeLevel(2, {L"lone", L"pair"}, &kTypes);
        // Zero totals set no bounds, which leaves the drawing of desires as the one thing under
        // test.
        const CustomerRules rules{1, 3, 0, 0, 0};
        const CustomerSetupResult result = SetupCustomers(*level, table, rules);
        ASSERT_EQ(level->customers.size(), 2u);
        std::set<std::wstring> firsts;
        for (const auto& customer : level->customers) {
            ASSERT_FALSE(customer->desires.empty()) << "seed " << seed;
            firsts.insert(customer->desires[0]);
        }
        EXPECT_EQ(firsts, (std::set<std::wstring>{L"x", L"z"}));
        // Starting the pool again is ordinary work, so it must not be recorded as a stop.
        EXPECT_TRUE(result.stops.empty());
        ASSERT_EQ(CheckRun(*level, table, rules, result), "") << "seed " << seed;
    }
}

TEST_F(CustomerSetupTest, TotalsLandInsideTheBounds) {
    const OutfitTable table = MakeOutfits({{L"a", L"x", L"y", L""}, {L"b", L"p", L"q", L"r"}});
    // The expected range is written out by hand, so the test does not lean on CheckRun's own
    // arithmetic. In the second case a minimum of 4 is below what four customers at 2 already
    // make, hence 8; in the third the maximum of 5 is raised to 8, leaving a single possible
    // total.
    struct Bounds {
        CustomerRules rules;
        int64_t lowest, highest;
    };
    // Four customers over four: the totals are the constants, the floor four lowest frequencies.
    for (const Bounds& b : {Bounds{{2, 12, 30, 40, 2}, 30, 40}, Bounds{{2, 12, 4, 10, 2}, 8, 10},
                            Bounds{{2, 12, 4, 5, 2}, 8, 8}}) {
        for (uint32_t seed = 1; seed <= 50; ++seed) {
            RandomReseed(seed);
            auto level = MakeLevel(2, {L"a", L"b"}, &kTypes);
            const CustomerSetupResult result = SetupCustomers(*level, table, b.rules);
            ASSERT_EQ(level->customers.size(), 4u);
            EXPECT_GE(Total(*level), b.lowest) << "seed " << seed;
            EXPECT_LE(Total(*level), b.highest) << "seed " << seed;
            ASSERT_EQ(CheckRun(*level, table, b.rules, result), "") << "seed " << seed;
        }
    }
}

TEST_F(CustomerSetupTest, ASecondDesireTellsOutfitsApartAndOnlyCustomersOfThisRunGetOne) {
    // "x" is in both outfits: a customer of b desiring only x could be served with a; z tells.
    const OutfitTable table = MakeOutfits({{L"a", L"x", L"y", L""}, {L"b", L"x", L"z", L""}});
    const std::vector<std::wstring> one = {L"teen"};
    // Set once a seed has drawn the ambiguous case, which ends the loop; the check at the end
    // fails if no seed reached it, so the test cannot pass without having seen it.
    bool told = false;
    for (uint32_t seed = 1; seed <= 200 && !told; ++seed) {
        RandomReseed(seed);
        // One shelf and one type make one customer, while the second outfit stays in the level to
        // be compared with.
        auto level = MakeLevel(1, {L"a", L"b"}, &one);
        // An earlier customer of another type with the same ambiguous desire stays as it was.
        auto earlier = std::make_unique<LEVEL_CUSTOMER>();
        earlier->type = L"old";
        earlier->desires = {L"x"};
        level->customers.push_back(std::move(earlier));
        const CustomerSetupResult result = SetupCustomers(*level, table, CustomerRules{1, 2, 0, 0, 0});
        ASSERT_EQ(level->customers.size(), 2u);
        EXPECT_EQ(level->customers[0]->desires, (ExtendedPropertyVector<std::wstring>{L"x"}));
        const LEVEL_CUSTOMER& teen = *level->customers[1];
        if (result.outfitOfType.at(L"teen") == L"b" && teen.desires[0] == L"x") {
            EXPECT_EQ(teen.desires, (ExtendedPropertyVector<std::wstring>{L"x", L"z"}));
            told = true;
        } else {
            EXPECT_EQ(teen.desires.size(), 1u);  // y or z alone tells them apart already
        }
    }
    EXPECT_TRUE(told);
}

TEST_F(CustomerSetupTest, NoShelvesAndNoRandomDaysMakeNoCustomerAndChangeNoFrequency) {
    const OutfitTable table = MakeOutfits({{L"a", L"x", L"y", L""}});
    auto level = MakeLevel(0, {L"a"}, &kTypes);
    auto earlier = std::make_unique<LEVEL_CUSTOMER>();
    earlier->type = L"teen";
    earlier->frequency = 3;
    level->customers.push_back(std::move(earlier));
    // The totals contradict each other on purpose. With no customers asked for, both scale to zero
    // (0 * 500 / 2), so nothing calls for changing the earlier customer's 3, even though its type
    // is in the list.
    const CustomerSetupResult result = SetupCustomers(*level, table, CustomerRules{1, 9, 500, 1, 0});
    EXPECT_TRUE(result.outfits.empty());
    EXPECT_TRUE(result.types.empty());
    ASSERT_EQ(level->customers.size(), 1u);
    EXPECT_EQ(level->customers[0]->frequency, 3);
}

struct DegenerateCase {
    const char* name;
    int shelfLimit;
    std::vector<std::wstring> outfits;  // the level's outfit entries
    bool hasCustomerList;
    std::vector<std::wstring> types;
    CustomerRules rules;
    const char* logged;  // the guard's line, "" when none should speak
};
// GoogleTest finds this through the argument's namespace, so it has to stay beside the struct;
// without it a failing case would be printed as raw bytes.
void PrintTo(const DegenerateCase& c, std::ostream* os) { *os << c.name; }

// Each row drives one limit. "every_garment_desired" asks for 1 + 2 customers with one garment to
// give; "negative_shelf_limit" still makes -1 + 2 = 1 customer, with no outfit to choose from;
// "minimum_equals_maximum_frequency" reaches 4 * 3 = 12 of the 1000 wanted; "negative_constants"
// asks for 2 - 7 customers, so none are made and nothing is logged; "extreme_frequency_range"
// spans more values than an int can count.
const DegenerateCase kDegenerate[] = {
    {"no_outfits", 2, {}, true, {L"teen", L"punk", L"clerk"}, {1, 5, 10, 20, 0}, "later customers desire nothing"},
    {"fewer_outfits_than_shelves", 4, {L"a", L"b"}, true, {L"teen", L"punk"}, {1, 5, 10, 20, 0}, "only 2 known outfits"},
    {"outfits_unknown_to_the_table", 2, {L"ghost", L"phantom"}, true, {L"teen"}, {1, 5, 0, 0, 0}, "only 0 known outfits"},
    {"no_customer_list", 2, {L"a", L"b"}, false, {}, {1, 5, 10, 20, 2}, "no \"customer\" list"},
    {"fewer_types_than_needed", 3, {L"a", L"b", L"c"}, true, {L"teen", L"teen"}, {1, 5, 10, 20, 2}, "only 1 customer types"},
    {"every_garment_desired", 1, {L"single"}, true, {L"teen", L"punk", L"clerk"}, {1, 5, 0, 0, 2}, "later customers desire nothing"},
    {"outfit_of_no_garment", 1, {L"empty"}, true, {L"teen"}, {1, 5, 0, 0, 0}, "later customers desire nothing"},
    {"minimum_equals_maximum_frequency", 2, {L"a", L"b"}, true, kTypes, {3, 3, 1000, 2000, 2}, "highest frequency"},
    {"negative_constants", 2, {L"a", L"b"}, true, kTypes, {-5, -9, -100, -1, -7}, ""},
    {"negative_shelf_limit", -1, {L"a"}, true, kTypes, {1, 5, 10, 20, 2}, "later customers desire nothing"},
    {"shelf_limit_gives_no_divisor", -2, {L"a"}, true, kTypes, {1, 5, 10, 20, 2}, "gives no bounds"},
    {"extreme_frequency_range", 2, {L"a", L"b"}, true, kTypes, {INT_MIN, INT_MAX, INT_MIN, INT_MIN, INT_MAX}, ""},
    {"huge_totals_stop_stepping", 2, {L"a", L"b"}, true, kTypes, {0, 1000000, INT_MAX, INT_MAX, 2}, "raised for 100000 rounds"},
    {"shelf_limit_past_the_outfits", INT_MAX, {L"a", L"b"}, true, kTypes, {1, 5, 10, 20, 2}, "only 4 customer types"},
};

// Builds on the fixture with the log because the cases check it. WithParamInterface adds GetParam
// without bringing in a second testing::Test base.
class CustomerSetupDegenerateTest : public CustomerSetupTest, public testing::WithParamInterface<DegenerateCase> {};

TEST_P(CustomerSetupDegenerateTest, ReturnsPromptlyAndSaysWhichGuardStopped) {
    const DegenerateCase& c = GetParam();
    // One table serves all cases; "ghost" and "phantom" are left out of it so that a level can
    // name outfits nobody knows.
    const OutfitTable table = MakeOutfits(
        {{L"a", L"x", L"y", L""}, {L"b", L"x", L"z", L"w"}, {L"c", L"q", L"", L""}, {L"single", L"s", L"", L""}, {L"empty", L"", L"", L""}});
    auto level = MakeLevel(c.shelfLimit, c.outfits, c.hasCustomerList ? &c.types : nullptr);
    // A steady clock, so a change of the system time during the run cannot affect the measured
    // span.
    const auto start = std::chrono::steady_clock::now();
    const CustomerSetupResult result = SetupCustomers(*level, table, c.rules);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(CheckRun(*level, table, c.rules, result), "");
    // The expected line must appear exactly once, so a guard that speaks in each round fails too.
    // Other guards may speak in the same run; only a case with an empty text demands that there be
    // no line about the level's customers.
    if (*c.logged) EXPECT_EQ(m_log.Count(c.logged), 1) << m_log.Text();
    else EXPECT_EQ(m_log.Count("Customers of level"), 0) << m_log.Text();
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CustomerSetupDegenerateTest, testing::ValuesIn(kDegenerate),
                         [](const auto& info) { return std::string(info.param.name); });

// Any level and any constants: nothing hangs and every rule holds.
TEST_F(CustomerSetupRandomTest, TenThousandLevelsKeepEveryRule) {
    // Fixed seed, so a given build makes the same levels each time. Adding, removing or reordering
    // a pick call changes the content of what follows.
    std::mt19937 content(7);  // the content's own generator; the shared one draws the customers
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(content); };
    // About one constant in forty is an extreme value; the rest come from the ordinary range, so
    // most levels still exercise the normal path.
    auto constant = [&](int lo, int hi) {
        const int extremes[] = {INT_MIN, -1, 0, INT_MAX};
        return pick(0, 39) == 0 ? extremes[pick(0, 3)] : pick(lo, hi);
    };
    // The empty string is listed twice, making a slot empty in about one case out of six.
    const std::wstring garments[] = {L"", L"", L"g0", L"g1", L"g2", L"g3", L"g4", L"g5", L"g6", L"g7", L"g8", L"g9"};
    // Processor time: the machine's load must not fail the test, a hang or a slow loop must.
    const std::clock_t start = std::clock();
    for (int run = 0; run < 10000; ++run) {
        OutfitTable table;
        const int outfitCount = pick(0, 7);
        for (int i = 0; i < outfitCount; ++i) {
            auto outfit = std::make_unique<OUTFIT>();
            outfit->name = L"o" + std::to_wstring(i);
            outfit->clothing = {garments[pick(0, 11)], garments[pick(0, 11)], garments[pick(0, 11)]};
            // A garment twice in one outfit is not content; keep the second one empty.
            if (!outfit->clothing[1].empty() && outfit->clothing[1] == outfit->clothing[0]) outfit->clothing[1].clear();
            // Runs after the second slot was settled, and the emptiness test comes first so two
            // empty slots do not count as a repeat: g1, g1, g1 ends as g1 and two empty slots.
            for (int k : {0, 1})
                if (!outfit->clothing[2].empty() && outfit->clothing[2] == outfit->clothing[k]) outfit->clothing[2].clear();
            table[outfit->name] = std::move(outfit);
        }
        std::vector<std::wstring> entries;
        // Entries may repeat and may name outfits this run did not make, since at most o0 to o6
        // exist.
        for (int i = pick(0, 9); i > 0; --i) entries.push_back(L"o" + std::to_wstring(pick(0, 8)));  // o8 is never known
        std::vector<std::wstring> types;
        for (int i = pick(0, 8); i > 0; --i) types.push_back(L"t" + std::to_wstring(pick(0, 5)));
        // The range reaches -3, where the divisor for the totals is negative, and about one level
        // in ten has no customer list at all.
        auto level = MakeLevel(pick(-3, 6), entries, pick(0, 9) == 0 ? nullptr : &types);
        for (auto& entry : level->outfits) entry->unlocked = pick(0, 1) == 1;
        const CustomerRules rules{constant(-2, 8), constant(-2, 12), constant(-20, 120), constant(-20, 160), constant(-3, 5)};
        // Seeds the shared generator apart from the content. Replaying a failed run also needs the
        // content draws of the runs before it, because that generator is not reseeded.
        RandomReseed(static_cast<uint32_t>(run) + 1);
        const CustomerSetupResult result = SetupCustomers(*level, table, rules);
        ASSERT_EQ(CheckRun(*level, table, rules, result), "") << "run " << run;
    }
    // The limit covers the whole loop, including building the levels and CheckRun itself, so
    // costlier checks use up the same ten seconds.
    EXPECT_LT(static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC, 10.0);
}

}  // namespace
