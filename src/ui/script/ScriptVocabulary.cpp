/*
 * Indexes tables of command rows by name and answers commands from them. Building a vocabulary
 * files a pointer to each row under its name and group without copying, so the tables must outlive
 * it. Answer then finds the rows for a command, runs them and reduces their outcome to a hook's
 * answer. The registry also holds plain pointers, and both its lookups across vocabularies ask the
 * built-ins apart from the registered ones.
 */
#include "ui/script/ScriptVocabulary.h"

#include "ui/script/AnimationWidget.h"
#include "ui/script/BuiltInCommands.h"
#include "ui/script/ScriptCall.h"

namespace {

// By ScriptGroup.
constexpr const wchar_t* kGroupNames[] = {L"always", L"targeted", L"untargeted"};

}  // namespace

// Goes by the presence of an "id" alone, where Run needs it to name a widget that exists. A name
// with just a targeted row still yields that row for a command without "id".
const ScriptVerb* ScriptVerbs::ForDryRun(bool hasId) const {
    if (hasId && targeted) return targeted;
    if (always) return always;
    return untargeted ? untargeted : targeted;
}

ScriptVocabulary::ScriptVocabulary(std::wstring name, std::vector<std::span<const ScriptVerb>> tables)
    : m_name(std::move(name)) {
    for (std::span<const ScriptVerb> table : tables) {
        for (const ScriptVerb& row : table) {
            m_rows.push_back(&row);
            // The map's key is a view of the row's own name, so those characters must stay in
            // place too.
            ScriptVerbs& verbs = m_verbs[row.name];
            const ScriptVerb*& slot = row.group == ScriptGroup::kAlways     ? verbs.always
                                      : row.group == ScriptGroup::kTargeted ? verbs.targeted
                                                                            : verbs.untargeted;
            // The slot keeps its first row; a later one is reported and stays in m_rows, but is
            // never run from here.
            if (slot) {
                m_duplicates.push_back(std::wstring(row.name) + L" (" + kGroupNames[size_t(row.group)] + L")");
                continue;
            }
            slot = &row;
        }
    }
}

int ScriptVocabulary::Answer(AnimationWidget& widget, const ScriptCommand& command) const {
    const ScriptVerbs* verbs = Find(command.GetName());
    if (!verbs) return AnimationWidget::kNotHandled;
    ScriptCall call(widget, &command);
    const ScriptOutcome outcome = verbs->Run(call);
    if (outcome == ScriptOutcome::kNotHandled) return AnimationWidget::kNotHandled;
    // Both stopping outcomes give one answer. All the rest, kSkipChildren and kLeave among them,
    // become kHandledGoOn.
    if (outcome == ScriptOutcome::kWait || outcome == ScriptOutcome::kSuspend) return AnimationWidget::kHandledSuspend;
    return AnimationWidget::kHandledGoOn;
}

const ScriptVocabulary& BuiltInScriptVocabulary() {
    // Built on the first call, and C++ lets just one thread do it, so the loading thread may ask
    // first.
    static const ScriptVocabulary vocabulary(
        L"built-in", {FlowCommands(), MotionCommands(), TreeCommands(), SoundCommands(), BuilderCommands()});
    return vocabulary;
}

void ScriptVocabularies::Register(const ScriptVocabulary& vocabulary) {
    m_vocabularies[vocabulary.GetName()] = &vocabulary;
    // Kept in step with the map, since registering the name again must replace both.
    if (vocabulary.GetName() == kApplication) m_application = &vocabulary;
}

const ScriptVocabulary* ScriptVocabularies::Find(std::wstring_view name) const {
    const auto it = m_vocabularies.find(name);
    return it == m_vocabularies.end() ? nullptr : it->second;
}

std::vector<const ScriptVocabulary*> ScriptVocabularies::GetAll() const {
    std::vector<const ScriptVocabulary*> all{&BuiltInScriptVocabulary()};
    for (const auto& [name, vocabulary] : m_vocabularies) all.push_back(vocabulary);
    return all;
}

bool ScriptVocabularies::Knows(std::wstring_view commandName) const {
    return BuiltInScriptVocabulary().Find(commandName) || KnowsBeyondBuiltIns(commandName);
}

bool ScriptVocabularies::KnowsBeyondBuiltIns(std::wstring_view commandName) const {
    for (const auto& [name, vocabulary] : m_vocabularies) {
        if (vocabulary->Find(commandName)) return true;
    }
    return false;
}
