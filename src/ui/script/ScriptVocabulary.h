#pragma once
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/script/ScriptCall.h"

class AnimationWidget;
class ScriptCommand;

// Which commands of a name a row answers: every one, those whose "id" names a widget (the
// target), or those without one.
enum class ScriptGroup : uint8_t { kAlways, kTargeted, kUntargeted };

// How a command ends.
enum class ScriptOutcome : uint8_t {
    kNotHandled,    // not this row's after all: the next handler tries
    kNext,          // the next command
    kSkipChildren,  // the next command after the nested ones
    kNoAdvance,     // where the command left the interpreter, without stepping on
    kWait,          // the command set a wait state: the run stops until the update ends it
    kSuspend,       // the run stops without a wait; only a new script moves the widget on
    kLeave,         // the script has ended
};

using ScriptHandler = ScriptOutcome (*)(ScriptCall& call);

// What the asset collector does with a command: record the assets it names, let it run as when
// playing (variables, conditions, calls, loop control), walk its body as a counted loop, or pass
// over it without a word (it would act on a live widget).
enum class DryRun : uint8_t { kRecord, kRun, kCountedLoop, kSkip };

// A sub-animation a command plays, which the collector walks with the command's other attributes
// as variables: one placed at "x", "y" and "depth", or one spawned in the player's own variables.
enum class ChildAnimation : uint8_t { kNone, kPlaced, kSpawned };

// The attributes of a command that name assets the collector loads (each null when none does).
// Every command's "image" names an image besides.
struct ScriptAssetNames {
    const wchar_t* image = nullptr;
    const wchar_t* sound = nullptr;
    const wchar_t* track = nullptr;
    // Every defined asset whose path holds this attribute's value.
    const wchar_t* pattern = nullptr;
    ChildAnimation animation = ChildAnimation::kNone;
};

// One command of a vocabulary: one row, one function.
struct ScriptVerb {
    const wchar_t* name;
    ScriptGroup group;
    ScriptHandler handler;
    ScriptAssetNames assets = {};
    DryRun dryRun = DryRun::kRecord;
};

// The rows of one name, at most one per group.
struct ScriptVerbs {
    const ScriptVerb* always = nullptr;
    const ScriptVerb* targeted = nullptr;
    const ScriptVerb* untargeted = nullptr;

    // The always row first; when it leaves the command, the targeted row if the command's "id"
    // names a widget, else the untargeted one. kNotHandled when no row took the command.
    ScriptOutcome Run(ScriptCall& call) const {
        if (always) {
            const ScriptOutcome outcome = always->handler(call);
            if (outcome != ScriptOutcome::kNotHandled) return outcome;
        }
        if (!targeted && !untargeted) return ScriptOutcome::kNotHandled;
        DynamicWidget* target = call.HasParameter(ScriptKey::kId) ? call.GetWidgetParameter(ScriptKey::kId) : nullptr;
        const ScriptVerb* row = target ? targeted : untargeted;
        if (!row) return ScriptOutcome::kNotHandled;
        call.SetTarget(target);
        return row->handler(call);
    }
    // The row the collector goes by: the targeted one when the command has an "id" and the name
    // has one, else the always row, else the untargeted one, else the targeted one.
    const ScriptVerb* ForDryRun(bool hasId) const;
};

// The commands of one party (the built-ins, a widget class, the application), found by name.
class ScriptVocabulary {
public:
    ScriptVocabulary(std::wstring name, std::vector<std::span<const ScriptVerb>> tables);
    ScriptVocabulary(const ScriptVocabulary&) = delete;
    ScriptVocabulary& operator=(const ScriptVocabulary&) = delete;

    const std::wstring& GetName() const { return m_name; }
    // Null for a name it does not know.
    const ScriptVerbs* Find(std::wstring_view name) const {
        const auto it = m_verbs.find(name);
        return it == m_verbs.end() ? nullptr : &it->second;
    }
    // Every row in table order.
    const std::vector<const ScriptVerb*>& GetRows() const { return m_rows; }
    // "name (group)" of every row whose name and group an earlier row took already; the earlier
    // row answers.
    const std::vector<std::wstring>& GetDuplicates() const { return m_duplicates; }

    // A hook's answer from the rows of the command's name: 0 when there are none or they leave
    // it, 1 when the command waits or suspends the script, 2 when it is done.
    int Answer(AnimationWidget& widget, const ScriptCommand& command) const;

private:
    std::wstring m_name;
    std::unordered_map<std::wstring_view, ScriptVerbs> m_verbs;
    std::vector<const ScriptVerb*> m_rows;
    std::vector<std::wstring> m_duplicates;
};

// The interpreter's own commands, grouped by family: flow and variables, motion and drawing, the
// widget tree, sound and music, the widget builders.
const ScriptVocabulary& BuiltInScriptVocabulary();

// The vocabularies the composition root registers beside the built-ins: the application's, under
// kApplication, and those a widget class answers by name. They are registered before the animation
// library loads and only read after that, from the loading thread too.
class ScriptVocabularies {
public:
    static constexpr std::wstring_view kApplication = L"application";

    // Not owned: vocabularies are the registering folder's constants. A name registered again
    // takes the later vocabulary.
    void Register(const ScriptVocabulary& vocabulary);
    const ScriptVocabulary* Find(std::wstring_view name) const;
    // The one registered under kApplication, asked once for every command; null when none is.
    const ScriptVocabulary* GetApplication() const { return m_application; }
    // The built-ins first, then the registered ones by name.
    std::vector<const ScriptVocabulary*> GetAll() const;
    // Some vocabulary, the built-ins included, has a row of this name.
    bool Knows(std::wstring_view commandName) const;
    // Some registered vocabulary has a row of this name.
    bool KnowsBeyondBuiltIns(std::wstring_view commandName) const;

private:
    std::map<std::wstring, const ScriptVocabulary*, std::less<>> m_vocabularies;
    const ScriptVocabulary* m_application = nullptr;
};
