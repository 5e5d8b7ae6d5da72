// The game's script commands. Each acts on the current level of the current player state; the
// result attributes ("_value", "_unlocked" ...) hold, unevaluated, the name of the variable that
// receives the result.
#include "game/GameScriptCommands.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/StringUtil.h"
#include "data/GlobalValues.h"
#include "data/Parser.h"
#include "game/CustomerSetup.h"
#include "game/GamePlayedNames.h"
#include "game/GameRandom.h"
#include "game/MyGameApp.h"
#include "gamedata/CorvaneLevelStats.h"
#include "gamedata/GameStats.h"
#include "gamedata/ItemStats.h"
#include "gamedata/PlayerState.h"
#include "ui/script/AnimationWidget.h"
#include "ui/script/ScriptHost.h"
#include "ui/script/ScriptOutput.h"

using namespace std::literals;

namespace {

using enum ScriptGroup;

// The two answers of the game's commands: done, and (for "earn-money" and "use-hint") done here
// yet left to the interpreter, which knows no command of these names.
constexpr ScriptOutcome kDone = ScriptOutcome::kNext;
constexpr ScriptOutcome kPassOn = ScriptOutcome::kNotHandled;

// Adds delta to the metric: the true asks SetMetric for a relative change, as the "offset" of
// set-metric does. Without a player state the count is dropped silently.
void AddMetric(const std::wstring& name, int delta) {
    if (CorvanePlayerState* state = CurrentPlayerState()) state->SetMetric(name, delta, true);
}

// Money moves are held to the int range: content costs and profits may be anything.
void ChangeMoney(CORVANE_LEVEL& level, int64_t delta) { level.money = ClampToInt(level.money + delta); }

// Takes the variable's name from the attribute's raw text, so _value="total" sets the variable
// total on the call's widget. Evaluating the attribute instead would yield the variable's old
// content as the name.
void WriteResult(ScriptCall& call, std::wstring_view attribute, PropertyValue value) {
    call.GetWidget().SetVariable(call.GetParameterText(attribute), std::move(value));
}

// For results a script may leave out: without the test, the name of the variable would come from
// an attribute that is not there.
void WriteResultIfAsked(ScriptCall& call, std::wstring_view attribute, PropertyValue value) {
    if (call.HasParameter(attribute)) WriteResult(call, attribute, std::move(value));
}

// Exact comparison, case included, by a walk through the whole list.
bool Contains(const std::vector<std::wstring>& names, const std::wstring& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A list attribute as names. Empty items name nothing and are left out; an empty attribute reads
// as one empty item, so it becomes the empty list.
std::vector<std::wstring> NameList(ScriptCall& call, std::wstring_view attribute) {
    std::vector<std::wstring> names;
    for (const PropertyValue& value : call.GetValueListParameter(attribute, false)) {
        std::wstring name = value.ToString();
        if (!name.empty()) names.push_back(std::move(name));
    }
    // Order and repeats survive. unlock-outfit relies on that: each repeat of a piece in the list
    // is charged again and counts in its comparison.
    return names;
}

// The first entry of that name, or null when the level does not list it. The list keeps ownership,
// so the pointer is good only while the entry stays in it.
template <class Entry>
Entry* FindEntry(const ExtendedPropertyVector<std::unique_ptr<Entry>>& entries, const std::wstring& name) {
    for (const auto& entry : entries) {
        if (entry->name == name) return entry.get();
    }
    return nullptr;
}

// The current level and the employee its "index" selects; the employee is null without a level
// or for an index outside the list.
struct Staff {
    // The level may be set while the employee is null, but never the other way round. Callers
    // therefore test the employee alone before using both.
    CORVANE_LEVEL* level = nullptr;
    LEVEL_EMPLOYEE* employee = nullptr;
    int index = 0;
};

// With three employees the indices 0 to 2 select one; -1 and 3 leave the employee null. The index
// is kept as given, since fire-employee needs the position as well as the record.
Staff IndexedEmployee(ScriptCall& call) {
    Staff staff{CurrentShopLevel(), nullptr, call.GetIntParameter(L"index"sv)};
    if (staff.level && staff.index >= 0 && static_cast<size_t>(staff.index) < staff.level->employees.size())
        staff.employee = staff.level->employees[static_cast<size_t>(staff.index)].get();
    return staff;
}

// A skill the employee lacks counts as 0. It is looked up with find because operator[] would add
// the key, and asking would then change the employee.
int SkillLevel(const LEVEL_EMPLOYEE& employee, const std::wstring& skill) {
    const auto it = employee.skill.find(skill);
    return it == employee.skill.end() ? 0 : it->second;
}

// True when each skill has reached the maximum: with a maximum of 3, levels 3, 3, 2 are not enough
// and 3, 3, 3 are. The test for an empty map is needed because all_of holds for one, which would
// make an employee without skills count as trained.
bool FullyTrained(const LEVEL_EMPLOYEE& employee) {
    const int top = GetGlobalInt(game_names::Constant(L"employee_max_skill"));
    return !employee.skill.empty() &&
           std::all_of(employee.skill.begin(), employee.skill.end(), [top](const auto& entry) { return entry.second >= top; });
}

// The style or skill key an attribute names. Keys become attribute names in profiles.xml: one
// that cannot be would make the file unreadable at the next start, so it is refused (nullopt).
std::optional<std::wstring> SavableKey(ScriptCall& call, std::wstring_view attribute, const wchar_t* what) {
    // Callers must leave on nullopt before they change anything, since the warning tells the
    // content's author that nothing changed. The parameter what only words that warning.
    std::wstring key = call.GetStringParameter(attribute);
    if (IsSavableKey(key)) return key;
    WriteScriptOutput(ScriptOutputKind::kWarning, call.GetCommand()->GetName() + L": the " + what + L" '" + key +
                                                      L"' cannot be saved with the employee; nothing changed");
    return std::nullopt;
}

// Null without a catalogue, for a type it does not have, and for an item that is not a prop: the
// dynamic_cast passes a null on and turns other kinds into null.
PROP_TYPE* FindPropType(const std::wstring& type) {
    return gItemStats ? dynamic_cast<PROP_TYPE*>(gItemStats->GetItemType(type)) : nullptr;
}

// Null when the script host is not the game application; reset-employee then has no people to draw
// from and does nothing.
CorvaneLocalization* GameTexts() {
    auto* app = dynamic_cast<MyGameApp*>(&GetScriptHost());
    return app ? &app->GetLocalization() : nullptr;
}

// ---- metrics and money ----

ScriptOutcome GetMetricTotal(ScriptCall& call) {
    CorvanePlayerState* state = CurrentPlayerState();
    if (!state) return kDone;
    WriteResult(call, L"_value"sv, state->GetMetricTotal(call.GetStringParameter(L"name"sv)));
    return kDone;
}

ScriptOutcome UnlockLevel(ScriptCall& call) {
    CorvanePlayerState* state = CurrentPlayerState();
    if (!state) return kDone;
    // The cast leaves null for a level of another class as well as for a missing one, and both end
    // the command without a result.
    auto* level = dynamic_cast<CORVANE_LEVEL*>(state->GetLevel(call.GetStringParameter(L"name"sv)));
    if (!level) return kDone;
    // This only ever opens a level. With 5 stars needed, a total of 5 unlocks it, while a total of
    // 4 leaves the flag as it was, so a level opened earlier stays open.
    if (state->GetMetricTotal(L"stars") >= level->stars_needed) level->unlocked = true;
    // Reports the state after the attempt, so asking about a level that was already open gives
    // true.
    WriteResultIfAsked(call, L"_unlocked"sv, level->unlocked);
    return kDone;
}

ScriptOutcome SetMetric(ScriptCall& call) {
    CorvanePlayerState* state = CurrentPlayerState();
    if (!state) return kDone;
    const std::wstring name = call.GetStringParameter(L"name"sv);
    if (call.HasParameter(L"value"sv)) state->SetMetric(name, call.GetIntParameter(L"value"sv), false);
    // Runs after "value" so that the two can be combined: value 10 with offset 2 ends at 12. In
    // the other order the absolute value would wipe out the offset.
    if (call.HasParameter(L"offset"sv)) state->SetMetric(name, call.GetIntParameter(L"offset"sv), true);
    return kDone;
}

ScriptOutcome EarnMoney(ScriptCall& call) {
    // A negative profit takes money away. ChangeMoney adds in 64 bits and clamps the sum, so a
    // huge profit stops at the int limit instead of wrapping.
    if (CORVANE_LEVEL* level = CurrentShopLevel()) ChangeMoney(*level, call.GetIntParameter(L"profit"sv));
    return kPassOn;
}

ScriptOutcome DeductRent(ScriptCall&) {
    // The balance may go below zero: the loan notice looks for that.
    if (CORVANE_LEVEL* level = CurrentShopLevel()) ChangeMoney(*level, -int64_t{level->rent});
    return kDone;
}

// ---- records ----

ScriptOutcome GetClothing(ScriptCall& call) {
    // An unknown name leaves the script's variable untouched, so a value from an earlier call
    // stays in it. get-outfit and get-item behave the same way.
    if (CLOTHING* clothing = GameStats::GetClothing(call.GetStringParameter(L"name"sv)))
        WriteResult(call, L"_clothing"sv, static_cast<ExtendedPropertyInterface*>(clothing));
    return kDone;
}

ScriptOutcome GetOutfit(ScriptCall& call) {
    if (OUTFIT* outfit = GameStats::GetOutfit(call.GetStringParameter(L"name"sv)))
        WriteResult(call, L"_outfit"sv, static_cast<ExtendedPropertyInterface*>(outfit));
    return kDone;
}

ScriptOutcome GetItem(ScriptCall& call) {
    // Accepts each kind of item in the catalogue, whereas buy-prop and sell-prop go through
    // FindPropType and take props only.
    ITEM_TYPE* type = gItemStats ? gItemStats->GetItemType(call.GetStringParameter(L"type"sv)) : nullptr;
    if (type) WriteResult(call, L"_item"sv, static_cast<ExtendedPropertyInterface*>(type));
    return kDone;
}

ScriptOutcome HasClothing(ScriptCall& call) {
    const OUTFIT* outfit = GameStats::GetOutfit(call.GetStringParameter(L"outfit"sv));
    if (!outfit) return kDone;
    const std::vector<std::wstring> pieces = NamedClothing(*outfit);
    const std::vector<std::wstring> listed = NameList(call, L"clothing"sv);
    // An empty list gives true, as all_of does. Repeats are matched by the same piece, so
    // "scarf,scarf" holds for an outfit with one scarf; unlock-outfit is stricter.
    const bool has = std::all_of(listed.begin(), listed.end(), [&](const std::wstring& name) { return Contains(pieces, name); });
    WriteResultIfAsked(call, L"_has"sv, has);
    return kDone;
}

// ---- clothing and outfits ----

ScriptOutcome UnlockClothing(ScriptCall& call) {
    const std::wstring name = call.GetStringParameter(L"name"sv);
    CLOTHING* clothing = GameStats::GetClothing(name);
    CORVANE_LEVEL* level = CurrentShopLevel();
    if (!clothing || !level) return kDone;
    LEVEL_UNLOCKABLE* entry = FindEntry(level->clothing, name);
    // An entry already unlocked skips the purchase, so repeating the command neither charges nor
    // counts again.
    if (entry && !entry->unlocked) {
        const int cost = clothing->GetUnlockCost();
        // Having exactly the cost is enough: 100 for a cost of 100 unlocks the piece and leaves 0.
        if (level->money >= cost) {
            ChangeMoney(*level, -int64_t{cost});
            entry->unlocked = true;
            AddMetric(L"clothing_unlocked", 1);
        }
    }
    // False both when the money is short and when the level does not list the piece; true also for
    // a piece unlocked before.
    WriteResultIfAsked(call, L"_unlocked"sv, entry && entry->unlocked);
    return kDone;
}

// The player pays for every attempt at assembling an outfit and the tried pieces become its
// hints; only the outfit's own pieces, each once, unlock it.
ScriptOutcome UnlockOutfit(ScriptCall& call) {
    const std::wstring name = call.GetStringParameter(L"name"sv);
    const OUTFIT* outfit = GameStats::GetOutfit(name);
    CORVANE_LEVEL* level = CurrentShopLevel();
    if (!outfit || !level) return kDone;
    LEVEL_OUTFIT* entry = FindEntry(level->outfits, name);
    if (entry && !entry->unlocked) {
        const std::vector<std::wstring> listed = NameList(call, L"clothing"sv);
        // Summed in 64 bits because several int costs together may pass the int range. An outfit
        // of 50 tried with a scarf of 10 and a coat of 20 costs 80; a name without a clothing
        // record adds nothing.
        int64_t price = outfit->cost;
        for (const std::wstring& piece : listed) {
            if (const CLOTHING* clothing = GameStats::GetClothing(piece)) price += clothing->cost;
        }
        // Compared as sorted lists: a count and a membership test would take "scarf,scarf,coat"
        // for an outfit of scarf, coat and boots.
        std::vector<std::wstring> wanted = NamedClothing(*outfit);
        // A copy is sorted, so that listed keeps the script's order for the hints added below.
        std::vector<std::wstring> given = listed;
        std::sort(wanted.begin(), wanted.end());
        std::sort(given.begin(), given.end());
        // An outfit without pieces would equal an empty list, so an empty attempt is ruled out
        // explicitly.
        const bool correct = !given.empty() && given == wanted;
        // An attempt the player cannot pay for changes nothing at all: no hint is gained, no piece
        // is remembered, and even the right combination stays locked.
        if (level->money >= price) {
            // Each paid attempt earns one hint to spend, whether the combination was right or not.
            level->hints = ClampToInt(int64_t{level->hints} + 1);
            ChangeMoney(*level, -price);
            // The tried pieces are first taken out and then appended, which moves a piece known
            // from before to the end. Hints of scarf, coat and a try of scarf, boots become coat,
            // scarf, boots.
            for (const std::wstring& piece : listed) std::erase(entry->hints, piece);
            for (const std::wstring& piece : listed) entry->hints.push_back(piece);
            if (correct) {
                entry->unlocked = true;
                AddMetric(L"outfits_unlocked", 1);
            }
        }
    }
    WriteResultIfAsked(call, L"_unlocked"sv, entry && entry->unlocked);
    return kDone;
}

ScriptOutcome SellOutfit(ScriptCall& call) {
    const OUTFIT* outfit = GameStats::GetOutfit(call.GetStringParameter(L"name"sv));
    CORVANE_LEVEL* level = CurrentShopLevel();
    if (!outfit || !level) return kDone;
    ChangeMoney(*level, outfit->profit);
    // The script gets the outfit's full profit, even if the balance was cut at the int limit.
    WriteResultIfAsked(call, L"_profit"sv, outfit->profit);
    return kDone;
}

ScriptOutcome UseHint(ScriptCall& call) {
    const std::wstring name = call.GetStringParameter(L"outfit"sv);
    const OUTFIT* outfit = GameStats::GetOutfit(name);
    CORVANE_LEVEL* level = CurrentShopLevel();
    // A non-null entry implies that both outfit and level exist, which is why the code below uses
    // them without testing them again.
    LEVEL_OUTFIT* entry = outfit && level ? FindEntry(level->outfits, name) : nullptr;
    // Nothing is spent on an outfit that is already open, and "_hint" is not written, so the
    // script's variable keeps its value.
    if (!entry || entry->unlocked) return kPassOn;
    const std::vector<std::wstring> ignored = NameList(call, L"ignore"sv);
    std::wstring hint;
    std::wstring firstIgnored;
    // Goes in the outfit's own order. For scarf, coat, boots with scarf already hinted, ignoring
    // coat gives boots; ignoring coat and boots gives coat, the first one passed over.
    for (const std::wstring& piece : NamedClothing(*outfit)) {
        if (Contains(entry->hints, piece)) continue;
        if (!Contains(ignored, piece)) {
            hint = piece;
            break;
        }
        if (firstIgnored.empty()) firstIgnored = piece;
    }
    // When every piece left is ignored, the first of them is the hint all the same.
    if (hint.empty()) hint = firstIgnored;
    // The hint is empty only when each piece has been revealed already; then no hint is charged.
    if (!hint.empty()) {
        // Remembering the piece makes the next use-hint move on to another one.
        entry->hints.push_back(hint);
        // Hints may go below zero, as money may.
        level->hints = ClampToInt(int64_t{level->hints} - 1);
    }
    // Written even when empty, which lets the script tell that nothing was left to reveal.
    WriteResultIfAsked(call, L"_hint"sv, hint);
    return kPassOn;
}

// ---- props ----

// One of a prop type's counts ("owned" or "bought"): by category and number of slots (as
// shelf4_owned), then by category, then by type.
void CountProp(const PROP_TYPE& type, const wchar_t* count, int delta, bool bySlots) {
    // A shelf type with 4 slots bought once adds 1 to shelf4_owned, to shelf_owned and to the
    // type's own "_owned" metric. Without bySlots the first of the three is left alone.
    const int slots = static_cast<int>(type.slots.size());
    if (bySlots) AddMetric(WideFormat(L"%s%d_%s", type.category.c_str(), slots, count), delta);
    AddMetric(WideFormat(L"%s_%s", type.category.c_str(), count), delta);
    AddMetric(WideFormat(L"%s_%s", type.type.c_str(), count), delta);
}

ScriptOutcome BuyProp(ScriptCall& call) {
    const PROP_TYPE* type = FindPropType(call.GetStringParameter(L"type"sv));
    CORVANE_LEVEL* level = CurrentShopLevel();
    if (!type || !level) return kDone;
    // Decided before the money moves: after the charge the same comparison could fail, and a prop
    // just paid for would be reported as not owned.
    const bool bought = level->money >= type->cost;
    if (bought) {
        ChangeMoney(*level, -int64_t{type->cost});
        // Only shelves are counted by their number of slots when bought.
        const bool shelf = type->category == L"shelf";
        CountProp(*type, L"owned", 1, shelf);
        CountProp(*type, L"bought", 1, shelf);
    }
    WriteResultIfAsked(call, L"_owned"sv, bought);
    return kDone;
}

// Lowers the slot count of any slotted type, though buying raises it for shelves only.
ScriptOutcome SellProp(ScriptCall& call) {
    const PROP_TYPE* type = FindPropType(call.GetStringParameter(L"type"sv));
    CORVANE_LEVEL* level = CurrentShopLevel();
    if (!type || !level) return kDone;
    // The player gets the full price back, and the same amount is reported in "_profit".
    ChangeMoney(*level, type->cost);
    // Only "owned" goes down. The "bought" metrics are left as they are, so they keep counting
    // purchases after a sale.
    CountProp(*type, L"owned", -1, !type->slots.empty());
    WriteResultIfAsked(call, L"_profit"sv, type->cost);
    return kDone;
}

// ---- customers ----

ScriptOutcome ResetCustomers(ScriptCall&) {
    // The list owns its customers, so popping destroys them and pointers kept to them become
    // invalid.
    if (CORVANE_LEVEL* level = CurrentShopLevel()) {
        while (!level->customers.empty()) level->customers.pop_back();
    }
    return kDone;
}

ScriptOutcome SetupCustomersOfDay(ScriptCall&) {
    // Takes the place of the outfit table while none is installed, since SetupCustomers is handed
    // a reference and cannot be given null.
    static const OutfitTable kNoOutfits;
    if (CORVANE_LEVEL* level = CurrentShopLevel())
        SetupCustomers(*level, gOutfits ? *gOutfits : kNoOutfits, ReadCustomerRules(*level));
    return kDone;
}

ScriptOutcome SetupCustomer(ScriptCall& call) {
    CORVANE_LEVEL* level = CurrentShopLevel();
    if (!level) return kDone;
    auto customer = std::make_unique<LEVEL_CUSTOMER>();
    customer->type = call.GetStringParameter(L"type"sv);
    customer->frequency = call.GetIntParameter(L"frequency"sv);
    customer->changing_room = call.GetBoolParameter(L"changing_room"sv);
    for (const PropertyValue& desire : call.GetValueListParameter(L"desires"sv, false))
        customer->desires.push_back(desire.ToString());
    // Added once it is filled in, so the level does not hold a half-built customer. Repeated
    // commands append in script order until reset-customers empties the list.
    level->customers.push_back(std::move(customer));
    return kDone;
}

// ---- employees ----

ScriptOutcome GetTrainingCost(ScriptCall& call) {
    const auto [level, employee, index] = IndexedEmployee(call);
    if (!employee) return kDone;
    const std::optional<std::wstring> skill = SavableKey(call, L"skill"sv, L"skill");
    if (!skill) return kDone;
    // Asking creates the skill at level 0.
    const int skillLevel = employee->skill[*skill];
    if (skillLevel >= GetGlobalInt(game_names::Constant(L"employee_max_skill"))) {
        // At the maximum the variable is removed rather than set to 0, so a script can tell a
        // skill that cannot be trained further from one that costs nothing.
        call.GetWidget().EraseVariable(call.GetParameterText(L"_cost"sv));
    } else {
        WriteResult(call, L"_cost"sv, employee->GetTrainingCost(*skill));
    }
    return kDone;
}

ScriptOutcome DeductSalary(ScriptCall& call) {
    const auto [level, employee, index] = IndexedEmployee(call);
    // The balance is not compared first: as with the rent, a salary may take it below zero.
    if (employee) ChangeMoney(*level, -int64_t{employee->GetSalary()});
    return kDone;
}

ScriptOutcome HireEmployee(ScriptCall& call) {
    const auto [level, employee, index] = IndexedEmployee(call);
    // Hiring one already hired would charge and count a second time.
    if (!employee || employee->hired) return kDone;
    const int cost = employee->GetHiringCost();
    // Compared before anything changes, so a hire that is too expensive leaves the employee, the
    // money and the metric alone.
    if (level->money < cost) return kDone;
    employee->hired = true;
    ChangeMoney(*level, -int64_t{cost});
    AddMetric(L"employees_hired", 1);
    return kDone;
}

ScriptOutcome TrainEmployee(ScriptCall& call) {
    const auto [level, employee, index] = IndexedEmployee(call);
    if (!employee) return kDone;
    const std::optional<std::wstring> skill = SavableKey(call, L"skill"sv, L"skill");
    if (!skill) return kDone;
    // Read through SkillLevel so that a refused training does not leave a new skill at level 0
    // behind.
    const int skillLevel = SkillLevel(*employee, *skill);
    if (skillLevel >= GetGlobalInt(game_names::Constant(L"employee_max_skill"))) return kDone;
    // Taken before the level is raised, so the charge is for the step from the present level, the
    // one get-training-cost quotes.
    const int cost = employee->GetTrainingCost(*skill);
    if (level->money < cost) return kDone;
    employee->skill[*skill] = skillLevel + 1;
    ChangeMoney(*level, -int64_t{cost});
    AddMetric(L"skills_trained", 1);
    // The trained skill was below the maximum a moment ago, so the employee cannot have been fully
    // trained before this step. With a maximum of 3, going from 3, 3, 2 to 3, 3, 3 adds one, and
    // later tries on these skills stop at the check above.
    if (FullyTrained(*employee)) AddMetric(L"employees_trained", 1);
    return kDone;
}

ScriptOutcome FireEmployee(ScriptCall& call) {
    const auto [level, employee, index] = IndexedEmployee(call);
    // Firing one not hired would count the hired below zero.
    if (!employee || !employee->hired) return kDone;
    employee->hired = false;
    AddMetric(L"employees_hired", -1);
    if (FullyTrained(*employee)) AddMetric(L"employees_trained", -1);
    // Behind the hired ones that follow it, so the hired stay ahead of the rest.
    auto& list = level->employees;
    // Valid because IndexedEmployee returned an employee, which it does only for an index inside
    // the list.
    const auto first = list.begin() + index;
    auto end = first + 1;
    while (end != list.end() && (*end)->hired) ++end;
    // Firing A out of hired A, B, C followed by candidate D gives B, C, A, D. The indices of B and
    // C drop by one, so a script must not reuse indices it read before; the records themselves
    // stay where they are in memory.
    std::rotate(first, first + 1, end);
    return kDone;
}

ScriptOutcome ResetEmployee(ScriptCall& call) {
    CORVANE_LEVEL* level = CurrentShopLevel();
    if (!level) return kDone;
    const int index = call.GetIntParameter(L"index"sv);
    // Unlike IndexedEmployee this allows the index just past the end. With 3 employees, 0 to 2 are
    // made anew, 3 appends one and 4 is refused.
    if (index < 0 || static_cast<size_t>(index) > level->employees.size()) return kDone;
    const CorvaneLocalization* texts = GameTexts();
    const std::wstring type = texts ? texts->GetRandomPeopleType() : std::wstring();
    // Without people there is no candidate to offer.
    if (type.empty()) return kDone;
    // Appended only after a type was drawn, so a failure above leaves no blank employee in the
    // list.
    if (static_cast<size_t>(index) == level->employees.size()) level->employees.push_back(std::make_unique<LEVEL_EMPLOYEE>());
    LEVEL_EMPLOYEE& employee = *level->employees[static_cast<size_t>(index)];
    employee.hired = false;
    employee.level_name = level->name;
    employee.type = type;
    // texts cannot be null here: without it the type is empty and the command has already
    // returned.
    employee.name = texts->GetRandomPersonName(type);

    // Styles of the former person must go, as another type may use other keys.
    employee.style.clear();
    const auto* kind = gItemStats ? dynamic_cast<const EMPLOYEE_TYPE*>(gItemStats->GetItemType(type)) : nullptr;
    if (kind) {
        for (const auto& [key, range] : kind->range) {
            const auto group = level->buildables.find(key);
            if (group != level->buildables.end() && !group->second.empty()) {
                // The values the level lists for a style take precedence over the type's range.
                // They are text, hence the parse, and RandomIndex needs the group to be non-empty.
                employee.style[key] = Parser::StringToInt(group->second[RandomIndex(group->second.size())]);
            } else {
                // Styles count from 1: a range of 4 draws 0 to 3 and gives 1 to 4, and a range of
                // 0 gives 1.
                employee.style[key] = RandomWithin(0, range) + 1;
            }
        }
    }

    // One more than the constant because RandomWithin leaves out its upper end: a constant of 2
    // makes top 3 and skills from 0 to 2. The sum is made in 64 bits, so the largest int does not
    // overflow.
    const int top = ClampToInt(int64_t{GetGlobalInt(level->name + game_names::LevelConstant(L"_employee_skill"))} + 1);
    employee.skill.clear();
    // Each skill is drawn on its own, and all four are present afterwards, even at level 0.
    for (const wchar_t* skill : {L"entryway", L"shelf", L"changing_room", L"cash_register"})
        employee.skill[skill] = RandomWithin(0, top);
    return kDone;
}

ScriptOutcome SetStyle(ScriptCall& call) {
    const auto [level, employee, index] = IndexedEmployee(call);
    if (!employee) return kDone;
    const std::optional<std::wstring> name = SavableKey(call, L"name"sv, L"style");
    if (!name) return kDone;
    // Overwrites the style or adds it when the employee has none of that name.
    employee->style[*name] = call.GetIntParameter(L"value"sv);
    return kDone;
}

// In the order the game compares the names. All act on the game's state: the asset collector
// passes over them.
constexpr ScriptVerb kGameCommands[] = {
    {L"get-metric-total", kAlways, GetMetricTotal, {}, DryRun::kSkip},
    {L"unlock-level", kAlways, UnlockLevel, {}, DryRun::kSkip},
    {L"set-metric", kAlways, SetMetric, {}, DryRun::kSkip},
    {L"earn-money", kAlways, EarnMoney, {}, DryRun::kSkip},
    {L"get-clothing", kAlways, GetClothing, {}, DryRun::kSkip},
    {L"get-outfit", kAlways, GetOutfit, {}, DryRun::kSkip},
    {L"has-clothing", kAlways, HasClothing, {}, DryRun::kSkip},
    {L"get-item", kAlways, GetItem, {}, DryRun::kSkip},
    {L"unlock-clothing", kAlways, UnlockClothing, {}, DryRun::kSkip},
    {L"unlock-outfit", kAlways, UnlockOutfit, {}, DryRun::kSkip},
    {L"sell-outfit", kAlways, SellOutfit, {}, DryRun::kSkip},
    {L"use-hint", kAlways, UseHint, {}, DryRun::kSkip},
    {L"buy-prop", kAlways, BuyProp, {}, DryRun::kSkip},
    {L"sell-prop", kAlways, SellProp, {}, DryRun::kSkip},
    {L"reset-customers", kAlways, ResetCustomers, {}, DryRun::kSkip},
    {L"setup-customers", kAlways, SetupCustomersOfDay, {}, DryRun::kSkip},
    {L"setup-customer", kAlways, SetupCustomer, {}, DryRun::kSkip},
    {L"get-training-cost", kAlways, GetTrainingCost, {}, DryRun::kSkip},
    {L"deduct-salary", kAlways, DeductSalary, {}, DryRun::kSkip},
    {L"hire-employee", kAlways, HireEmployee, {}, DryRun::kSkip},
    {L"train-employee", kAlways, TrainEmployee, {}, DryRun::kSkip},
    {L"fire-employee", kAlways, FireEmployee, {}, DryRun::kSkip},
    {L"reset-employee", kAlways, ResetEmployee, {}, DryRun::kSkip},
    {L"set-style", kAlways, SetStyle, {}, DryRun::kSkip},
    {L"deduct-rent", kAlways, DeductRent, {}, DryRun::kSkip},
};

}  // namespace

// Built on the first call and kept until the program ends, so the reference may be stored by
// whoever registers it.
const ScriptVocabulary& GameScriptVocabulary() {
    static const ScriptVocabulary vocabulary(std::wstring(kGameVocabularyName), {kGameCommands});
    return vocabulary;
}
