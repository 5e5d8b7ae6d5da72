#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/AssetSet.h"
#include "data/VariableMap.h"
#include "ui/script/AnimationWidget.h"
#include "ui/script/ScriptCommand.h"

// Finds the images, sounds and music tracks an animation names without playing it: a dry-run
// widget walks the commands through the interpreter and records names where playing would make
// widgets, wait or sound. Which commands run and which attributes name assets, the rows of the
// built-in commands tell. Variables, conditions, "call" and loop control work as when playing, so
// names built from variables come out as the script would build them. It lives for one walk, which
// runs whole inside its constructor.
class AssetCollector final : public AnimationWidget {
public:
    // `variables` (may be null) are copied in as the script's own; the names go to `target`.
    AssetCollector(const VariableMap* variables, const std::vector<ScriptCommand>& commands, AssetSet& target);

    int ExecuteCustomCommand(const ScriptCommand& command) override;
    ScriptBudget* GetRunBudget() override;

protected:
    // The walk's owner tells what its budget cut.
    bool TellsOfCuts() const override { return false; }

private:
    void AddName(std::set<std::wstring>& names, std::wstring_view attribute);
    // The assets of the command's "animation", walked with this walk's variables and the
    // command's attributes but the excluded ones.
    void CollectChild(std::initializer_list<std::wstring_view> excluded);
    void Walk();

    AssetSet& m_target;
    std::shared_ptr<AnimationRecord> m_walked;
};

// The assets of the library's animation of that name; a name the library lacks adds nothing and
// makes no record.
void CollectAnimationAssetsByName(const std::wstring& name, AssetSet& target, const VariableMap* variables);
// With variables, the record is walked with them straight into `target`. Without, its cache is
// filled on the first request and merged into `target` from then on.
void CollectAnimationAssets(AnimationRecord& record, AssetSet& target, const VariableMap* variables);
// The characters of string values the walks on this thread have made: a script that asks for a
// walk does not count them as its own work, nor does its update.
uint64_t CharactersMadeByWalks();
// Walks the commands into `target` and marks it collected.
void RunAssetCollector(const std::vector<ScriptCommand>& commands, AssetSet& target, const VariableMap* variables);
