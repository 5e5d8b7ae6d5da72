#include "ui/script/AssetCollector.h"

#include <algorithm>
#include <optional>

#include "core/CriticalSection.h"
#include "data/AssetManager.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/ScriptOutput.h"

using namespace std::literals;

namespace {

// The animations being walked on this thread, outermost first. A sub-animation already on the way
// down is not walked again: the walk further up collects its names into the same target, so a
// cycle loses nothing but the parameters of its second visit, and it ends at once where a depth
// bound would walk a self-spawning animation again and again for nothing.
thread_local std::vector<std::wstring> gWalking;
// Each walk nests inside the one that reached it: a long chain of distinct animations stops here
// rather than at the end of the stack.
constexpr size_t kMaxWalkDepth = 32;
// The collection under way on this thread: the walks open in it, and whether its running out of
// budget was told already (once, not once per walk it cuts).
thread_local struct {
    int depth = 0;
    bool warned = false;
    std::wstring name;
    // The outermost walk's: every walk it reaches spends it. Apart from the update's: a walk asked
    // for by a running script neither eats that script's budget nor is cut by the update's, since
    // a walk has no next update.
    ScriptBudget* budget = nullptr;
    // What the outermost walks have made (CharactersMadeByWalks).
    uint64_t characters = 0;
} gCollection;

// The records' caches are written by whichever thread collects first.
CriticalSection gCacheLock;

void Merge(const AssetSet& from, AssetSet& into) {
    into.m_images.insert(from.m_images.begin(), from.m_images.end());
    into.m_sounds.insert(from.m_sounds.begin(), from.m_sounds.end());
    into.m_tracks.insert(from.m_tracks.begin(), from.m_tracks.end());
}

// False when the record is not walked: it is on the way down already, or the chain is too deep.
bool WalkRecord(const AnimationRecord& record, AssetSet& target, const VariableMap* variables) {
    if (std::find(gWalking.begin(), gWalking.end(), record.name) != gWalking.end()) return false;
    if (gWalking.size() >= kMaxWalkDepth) {
        WriteScriptOutput(ScriptOutputKind::kWarning, L"AssetCollector: '" + record.name + L"' is reached through " +
                                                          std::to_wstring(kMaxWalkDepth) +
                                                          L" nested animations; its assets are not collected");
        return false;
    }
    gWalking.push_back(record.name);
    struct Pop {
        ~Pop() { gWalking.pop_back(); }
    } pop;
    RunAssetCollector(record.commands, target, variables);
    return true;
}

}  // namespace

AssetCollector::AssetCollector(const VariableMap* variables, const std::vector<ScriptCommand>& commands,
                               AssetSet& target)
    : AnimationWidget(L"", 0, 0, false), m_target(target), m_walked(std::make_shared<AnimationRecord>()) {
    if (variables) {
        for (const auto& [name, value] : *variables) SetVariable(name, value);
    }
    // Every command passes through ExecuteCustomCommand, which decides how it runs dry.
    AskForEveryCommand();
    // Whatever the caller's "self" was, commands aimed at it reach this widget only.
    DefineSelf();
    m_walked->name = gWalking.empty() ? std::wstring() : gWalking.back();
    m_walked->commands = commands;
    GetEvaluator().SetCollecting(true);
    PlayAnimation(m_walked);
    Walk();
}

void AssetCollector::Walk() {
    if (IsScriptDone()) return;
    const int budget = GetScriptLimits().dryRunCommands;
    // The outermost walk counts for every walk it reaches: one budget for the whole collection.
    std::optional<ScriptBudget> own;
    const uint64_t charactersBefore = PropertyValue::CharactersMade();
    const bool outermost = gCollection.depth == 0;
    if (outermost) {
        gCollection.budget = &own.emplace(std::max(1, budget), 0);
        gCollection.warned = false;
        gCollection.name = m_walked->name;
    }
    struct Depth {
        Depth() { ++gCollection.depth; }
        ~Depth() {
            if (--gCollection.depth == 0) gCollection.budget = nullptr;
        }
    };
    {
        Depth depth;
        RunScript(false);
    }
    if (outermost) gCollection.characters += PropertyValue::CharactersMade() - charactersBefore;
    // A played script cut by its budget goes on at the next update; a walk has none.
    if (GetWaitState() != kWaitNextUpdate) return;
    StopAnimation();
    if (gCollection.warned) return;
    gCollection.warned = true;
    WriteScriptOutput(ScriptOutputKind::kWarning, L"AssetCollector: the walk of '" + gCollection.name + L"' ran past " +
                                                      std::to_wstring(budget) +
                                                      L" commands; the assets it names later are not collected");
}

ScriptBudget* AssetCollector::GetRunBudget() { return gCollection.budget; }

uint64_t CharactersMadeByWalks() { return gCollection.characters; }

void AssetCollector::AddName(std::set<std::wstring>& names, std::wstring_view attribute) {
    if (!HasParameter(attribute)) return;
    std::wstring name = GetStringParameter(attribute);
    // An attribute that comes out empty names nothing to load.
    if (!name.empty()) names.insert(std::move(name));
}

void AssetCollector::CollectChild(std::initializer_list<std::wstring_view> excluded) {
    VariableMap parameters = GetVariables();
    for (const auto& [name, expression] : GetCurrentCommand()->GetAttributes()) {
        if (std::find(excluded.begin(), excluded.end(), name) != excluded.end()) continue;
        parameters[name] = Evaluate(expression);
    }
    CollectAnimationAssetsByName(GetStringParameter(L"animation"sv), m_target, &parameters);
}

int AssetCollector::ExecuteCustomCommand(const ScriptCommand& command) {
    const ScriptVerbs* verbs = command.GetBuiltIns();
    const ScriptVerb* row = verbs ? verbs->ForDryRun(command.Has(L"id"sv)) : nullptr;
    const DryRun dryRun = row ? row->dryRun : DryRun::kRecord;
    if (dryRun == DryRun::kRun) return kNotHandled;
    if (dryRun == DryRun::kSkip) return kHandledGoOn;
    if (dryRun == DryRun::kCountedLoop) {
        // Counted loops only: a condition or an endless count could depend on time passing.
        EnterLoop(std::max(0, GetIntParameterOr(L"count"sv, 1)));
        return kHandledGoOn;
    }
    AddName(m_target.m_images, L"image"sv);
    if (!row) return kHandledGoOn;
    const ScriptAssetNames& names = row->assets;
    if (names.image) AddName(m_target.m_images, names.image);
    if (names.sound) AddName(m_target.m_sounds, names.sound);
    if (names.track) AddName(m_target.m_tracks, names.track);
    if (names.pattern) {
        const std::wstring pattern = GetStringParameter(names.pattern);
        if (!pattern.empty()) AssetManager::CollectAssetsMatching(m_target, pattern);
    }
    if (names.animation == ChildAnimation::kPlaced) {
        CollectChild({L"id"sv, L"animation"sv, L"x"sv, L"y"sv, L"depth"sv, L"remove"sv});
    } else if (names.animation == ChildAnimation::kSpawned) {
        CollectChild({L"id"sv, L"animation"sv});
    }
    return kHandledGoOn;
}

void CollectAnimationAssetsByName(const std::wstring& name, AssetSet& target, const VariableMap* variables) {
    if (!AnimationStats::HasAnimation(name)) return;
    CollectAnimationAssets(*gAnimationRegistry.Find(name), target, variables);
}

void CollectAnimationAssets(AnimationRecord& record, AssetSet& target, const VariableMap* variables) {
    if (variables && !variables->empty()) {
        WalkRecord(record, target, variables);
        return;
    }
    AssetSet cached;
    {
        CriticalSectionGuard guard(gCacheLock);
        if (record.assets.IsCollected()) cached = record.assets;
    }
    // Walked outside the lock: a walk may reach further records, on this thread or another.
    if (!cached.IsCollected()) {
        if (!WalkRecord(record, cached, nullptr)) return;
        CriticalSectionGuard guard(gCacheLock);
        if (!record.assets.IsCollected()) record.assets = cached;
    }
    Merge(cached, target);
}

void RunAssetCollector(const std::vector<ScriptCommand>& commands, AssetSet& target, const VariableMap* variables) {
    target.m_flags |= AssetSet::kCollected;
    AssetCollector collector(variables, commands, target);
}
