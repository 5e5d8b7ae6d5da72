/*
 * Chooses a level's customers by random draws and then balances how often they come. The steps of
 * a run must keep their order, since they build on one another: outfits, customer types, customers
 * with at most one desire, frequency bounds, second desires. One set first holds the clothing of
 * the chosen outfits and later the garments already desired, and a running total follows the
 * frequencies. Every random loop has a limit on its turns, so content that cannot succeed ends in
 * a log line instead of a hang.
 */
#include "game/CustomerSetup.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>

#include "core/DebugLog.h"
#include "data/GlobalValues.h"
#include "game/GamePlayedNames.h"
#include "game/GameRandom.h"

CustomerRules ReadCustomerRules(const CORVANE_LEVEL& level) {
    CustomerRules rules;
    rules.frequencyMin = GetGlobalInt(game_names::Constant(L"customer_frequency_min"));
    rules.frequencyMax = GetGlobalInt(game_names::Constant(L"customer_frequency_max"));
    rules.spawnTotalMin = GetGlobalInt(level.name + game_names::LevelConstant(L"_customer_spawn_total_min"));
    rules.spawnTotalMax = GetGlobalInt(level.name + game_names::LevelConstant(L"_customer_spawn_total_max"));
    // The level is const and may lack the metric, so it is searched with find; an absent one means
    // 0 random days.
    auto days = level.metric.find(L"random_days");
    rules.randomDays = days == level.metric.end() ? 0 : days->second;
    return rules;
}

std::vector<std::wstring> NamedClothing(const OUTFIT& outfit) {
    std::vector<std::wstring> named;
    // Without this filter two outfits that each lack a piece would seem to share the garment "".
    for (const std::wstring& piece : outfit.clothing)
        if (!piece.empty()) named.push_back(piece);
    return named;
}

namespace {

// Rejections of outfits that share clothing with those already chosen, before sharing is allowed.
constexpr int kRejectionBudget = 100;
// Draws per candidate a random search may spend: a name with a chance of one in n is missed after
// 1000 n draws with a probability of about e^-1000, so only content that cannot succeed meets it.
constexpr int64_t kDrawsPerCandidate = 1000;
// Rounds of single steps of the frequencies towards a total: a day's totals are tens, but constants
// in the millions would take millions of rounds.
constexpr int64_t kFrequencyRounds = 100000;

using ClothingSet = std::set<std::wstring>;

bool Contains(const std::vector<std::wstring>& list, const std::wstring& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Good for one Run: the result is moved out at the end, and m_used and m_total are not set back.
// The references must stay valid until then.
class CustomerBuilder {
public:
    CustomerBuilder(CORVANE_LEVEL& level, const OutfitTable& outfits, const CustomerRules& rules)
        : m_level(level), m_outfits(outfits), m_rules(rules) {}

    CustomerSetupResult Run() {
        ChooseOutfits();
        ChooseTypes();
        CreateCustomers();
        // Two more than the shelf limit is the largest count ChooseTypes gives, so that count gets
        // the whole totals and a smaller one a share: with a shelf limit of 4 and a minimum of 30,
        // a count of 6 gives 30 and a count of 4 gives 4 * 30 / 6 = 20.
        const int64_t divisor = int64_t{m_level.shelf_limit} + 2;
        // A shelf limit of -2 would divide by zero.
        if (divisor <= 0) {
            Log(L"a shelf limit of " + std::to_wstring(m_level.shelf_limit) + L" gives no bounds to the frequencies");
        } else {
            RaiseToMinimum(m_count * m_rules.spawnTotalMin / divisor);
            LowerToMaximum(m_count * m_rules.spawnTotalMax / divisor);
        }
        TellOutfitsApart();
        return std::move(m_result);
    }

private:
    const OUTFIT* FindOutfit(const std::wstring& name) const {
        auto it = m_outfits.find(name);
        return it == m_outfits.end() ? nullptr : it->second.get();
    }

    void Log(const std::wstring& text) {
        WriteLogLine(L"Customers of level '" + m_level.name + L"': " + text, true);
        m_result.stops.push_back(text);
    }

    // Locked outfits stand twice in the pool, so they are shown more often.
    void ChooseOutfits() {
        std::vector<std::wstring> pool;
        std::set<std::wstring> known;
        for (const auto& entry : m_level.outfits) {
            pool.push_back(entry->name);
            if (!entry->unlocked) pool.push_back(entry->name);
            if (FindOutfit(entry->name)) known.insert(entry->name);
        }
        size_t target = m_level.shelf_limit > 0 ? static_cast<size_t>(m_level.shelf_limit) : 0;
        if (target > known.size()) {
            Log(L"only " + std::to_wstring(known.size()) + L" known outfits for a shelf limit of " +
                std::to_wstring(target));
            // Each name is chosen at most once, so a higher target could never be met and would
            // only use up the draws. The cap also keeps an empty pool away from RandomIndex:
            // nothing known gives a target of 0.
            target = known.size();
        }
        int budget = kRejectionBudget;
        std::vector<std::wstring>& chosen = m_result.outfits;
        const int64_t limit = kRejectionBudget + kDrawsPerCandidate * static_cast<int64_t>(pool.size());
        for (int64_t draws = 0; chosen.size() < target; ++draws) {
            if (draws == limit) {
                Log(L"outfits given up after " + std::to_wstring(limit) + L" draws");
                break;
            }
            const std::wstring& name = pool[RandomIndex(pool.size())];
            const OUTFIT* outfit = FindOutfit(name);
            if (!outfit || Contains(chosen, name)) continue;
            const std::vector<std::wstring> clothing = NamedClothing(*outfit);
            // Only sharing costs budget; unknown and repeated names just cost a draw. After 100
            // rejections the budget is 0 and the test is skipped, so outfits that share clothing
            // are taken too.
            if (budget > 0 && std::any_of(clothing.begin(), clothing.end(),
                                          [&](const std::wstring& piece) { return m_used.count(piece) != 0; })) {
                --budget;
                continue;
            }
            chosen.push_back(name);
            m_used.insert(clothing.begin(), clothing.end());
        }
        m_result.rejectionsLeft = budget;
    }

    void ChooseTypes() {
        // Below zero it asks for no customer; it must not turn negative constants into bounds.
        m_count = std::max<int64_t>(0, int64_t{m_level.shelf_limit} + std::min(2, m_rules.randomDays));
        auto group = m_level.buildables.find(L"customer");
        if (group == m_level.buildables.end()) {
            if (m_count > 0) Log(L"no \"customer\" list, so no customers");
            return;
        }
        const BuildableGroup& words = group->second;
        // A word listed twice is drawn more often but can be kept only once, so the target is
        // capped by the distinct words: a, a, b allows 2 types.
        const std::set<std::wstring> distinct(words.begin(), words.end());
        size_t wanted = static_cast<size_t>(m_count);
        if (wanted > distinct.size()) {
            Log(L"only " + std::to_wstring(distinct.size()) + L" customer types for " + std::to_wstring(wanted));
            wanted = distinct.size();
        }
        std::vector<std::wstring>& types = m_result.types;
        const int64_t limit = kDrawsPerCandidate * static_cast<int64_t>(words.size());
        for (int64_t draws = 0; types.size() < wanted; ++draws) {
            if (draws == limit) {
                Log(L"customer types given up after " + std::to_wstring(limit) + L" draws");
                break;
            }
            const std::wstring& type = words[RandomIndex(words.size())];
            if (!Contains(types, type)) types.push_back(type);
        }
    }

    // Whether some outfit of the list still has a garment nobody desires.
    bool HasFreeClothing(const std::vector<const OUTFIT*>& list) const {
        for (const OUTFIT* outfit : list)
            for (const std::wstring& piece : NamedClothing(*outfit))
                if (!m_used.count(piece)) return true;
        return false;
    }

    void CreateCustomers() {
        // From here the set means garments that some customer desires, no longer the clothing of
        // the chosen outfits; left filled, it would rule out every garment.
        m_used.clear();
        std::vector<const OUTFIT*> chosen;
        for (const std::wstring& name : m_result.outfits) chosen.push_back(FindOutfit(name));
        std::vector<const OUTFIT*> pool = chosen;
        bool exhausted = false;
        for (const std::wstring& type : m_result.types) {
            auto customer = std::make_unique<LEVEL_CUSTOMER>();
            customer->type = type;
            customer->frequency = RandomWithin(m_rules.frequencyMin, m_rules.frequencyMax);
            customer->changing_room = RandomWithin(0, 2) == 0;
            m_total += customer->frequency;
            // Taken before the move empties the pointer; the customer itself stays in place when
            // the vector grows.
            LEVEL_CUSTOMER& added = *customer;
            m_level.customers.push_back(std::move(customer));

            // An empty pool starts again; so does one whose garments are all desired, which would
            // otherwise be drawn from for ever while another chosen outfit still has a free one.
            if (!HasFreeClothing(pool)) pool = chosen;
            if (!HasFreeClothing(pool)) {
                // Only flagged, so that the log gets one line however many customers go without a
                // desire.
                exhausted = true;
                continue;
            }
            GiveDesire(added, pool, chosen);
        }
        if (exhausted) Log(L"every garment of the chosen outfits is desired; later customers desire nothing");
    }

    // Draws an outfit, then one of its garments, until one is found that nobody desires. The
    // caller makes sure the pool holds such a garment, so the pool is not empty. The outfit then
    // leaves the pool, and the next customers draw from the others.
    void GiveDesire(LEVEL_CUSTOMER& customer, std::vector<const OUTFIT*>& pool, const std::vector<const OUTFIT*>& chosen) {
        const int64_t limit = kDrawsPerCandidate * 3 * static_cast<int64_t>(chosen.size());
        for (int64_t draws = 0; draws < limit; ++draws) {
            const size_t at = RandomIndex(pool.size());
            const std::vector<std::wstring> clothing = NamedClothing(*pool[at]);
            if (clothing.empty()) continue;
            const std::wstring& piece = clothing[RandomIndex(clothing.size())];
            if (m_used.count(piece)) continue;
            customer.desires.push_back(piece);
            m_used.insert(piece);
            // The name is read before the erase, which shifts the later outfits down over this
            // index.
            m_result.outfitOfType[customer.type] = pool[at]->name;
            pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(at));
            return;
        }
        Log(L"no desire for '" + customer.type + L"' after " + std::to_wstring(limit) + L" draws");
    }

    void RaiseToMinimum(int64_t minimum) {
        if (minimum >= 1) StepTowards(minimum, +1);
    }

    void LowerToMaximum(int64_t maximum) {
        if (maximum <= 0) return;
        // With every customer at the lowest frequency the total cannot fall further: 6 customers
        // at 2 make 12, so a maximum of 10 is raised to 12 and the stepping ends there without a
        // complaint in the log.
        const int64_t lowest = int64_t{m_rules.frequencyMin} * static_cast<int64_t>(m_level.customers.size());
        StepTowards(std::max(maximum, lowest), -1);
    }

    // Moves frequencies of customers picked at random by one (up to the highest frequency, or down
    // to the lowest) until the total reaches the bound.
    void StepTowards(int64_t bound, int step) {
        const int limit = step > 0 ? m_rules.frequencyMax : m_rules.frequencyMin;
        auto movable = [&](const LEVEL_CUSTOMER& c) { return step > 0 ? c.frequency < limit : c.frequency > limit; };
        auto& customers = m_level.customers;
        if (customers.empty()) return;  // the missing types were logged already
        // Counts who can still move, so the loop can stop once nobody can. Steps of one meet the
        // limit exactly, and the count drops at that moment.
        size_t free = std::count_if(customers.begin(), customers.end(), [&](const auto& c) { return movable(*c); });
        const std::wstring side = step > 0 ? L"short of the total " : L"above the total ";
        for (int64_t rounds = 0; step > 0 ? m_total < bound : m_total > bound; ++rounds) {
            if (free == 0) {
                Log(std::wstring(L"every customer stands at the ") + (step > 0 ? L"highest" : L"lowest") +
                    L" frequency, " + side + std::to_wstring(bound));
                return;
            }
            if (rounds == kFrequencyRounds) {
                Log(std::wstring(L"frequencies ") + (step > 0 ? L"raised" : L"lowered") + L" for " +
                    std::to_wstring(rounds) + L" rounds, " + side + std::to_wstring(bound));
                return;
            }
            LEVEL_CUSTOMER& customer = *customers[RandomIndex(customers.size())];
            if (!movable(customer)) continue;
            customer.frequency += step;
            m_total += step;
            if (customer.frequency == limit) --free;
        }
    }

    // A customer whose every desire also belongs to another outfit could be served by either: a
    // garment of its own outfit that the other lacks tells them apart.
    void TellOutfitsApart() {
        std::set<std::wstring> examined;
        for (const auto& entry : m_level.outfits) {
            const OUTFIT* outfit = FindOutfit(entry->name);
            if (!outfit || !examined.insert(entry->name).second) continue;
            const std::vector<std::wstring> its = NamedClothing(*outfit);
            for (const auto& customer : m_level.customers) {
                auto recorded = m_result.outfitOfType.find(customer->type);
                // Customers without a recorded outfit are left out here; with no desires at all,
                // the all_of below would be true for them.
                if (recorded == m_result.outfitOfType.end() || recorded->second == entry->name) continue;
                const auto& desires = customer->desires;
                if (!std::all_of(desires.begin(), desires.end(), [&](const std::wstring& d) { return Contains(its, d); }))
                    continue;
                const OUTFIT* own = FindOutfit(recorded->second);
                if (!own) continue;
                for (const std::wstring& piece : NamedClothing(*own)) {
                    // With a desire for a hat, an own outfit of hat, coat and boots and another of
                    // hat and scarf, the coat is added unless some customer already got it as a
                    // first desire. If no piece passes, the customer stays as it was.
                    if (Contains(desires, piece) || m_used.count(piece) || Contains(its, piece)) continue;
                    customer->desires.push_back(piece);
                    break;
                }
            }
        }
    }

    CORVANE_LEVEL& m_level;
    const OutfitTable& m_outfits;
    const CustomerRules& m_rules;
    CustomerSetupResult m_result;
    ClothingSet m_used;
    // The customers asked for; the types may run short of it, yet the bounds are computed from it.
    int64_t m_count = 0;
    int64_t m_total = 0;
};

}  // namespace

CustomerSetupResult SetupCustomers(CORVANE_LEVEL& level, const OutfitTable& outfits, const CustomerRules& rules) {
    return CustomerBuilder(level, outfits, rules).Run();
}
