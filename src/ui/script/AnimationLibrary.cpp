#include "ui/script/AnimationLibrary.h"

#include <algorithm>

#include "core/StringUtil.h"
#include "ui/script/ScriptOutput.h"
#include "ui/script/ScriptVocabulary.h"

AnimationRegistry gAnimationRegistry;

namespace {

// Commands nested deeper than this are refused: scripts never come near it, and destroying a
// deeper tree would recurse once per level.
constexpr size_t kMaxNesting = 200;

// One spelling per file: the archive and the loose-file lookup ignore case and take either slash.
std::string FileKey(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return ToLowerNarrow(name);
}

}  // namespace

std::shared_ptr<AnimationRecord> AnimationRegistry::Find(const std::wstring& name, bool* known) {
    {
        CriticalSectionGuard guard(m_lock);
        const auto it = m_records.find(name);
        if (known) *known = it != m_records.end();
        if (it != m_records.end()) return it->second;
    }
    auto record = std::make_shared<AnimationRecord>();
    record->name = name;
    return record;
}

bool AnimationRegistry::Has(const std::wstring& name) const {
    CriticalSectionGuard guard(m_lock);
    return m_records.contains(name);
}

void AnimationRegistry::Put(std::shared_ptr<AnimationRecord> record) {
    if (!record) return;
    std::shared_ptr<AnimationRecord> replaced;
    CriticalSectionGuard guard(m_lock);
    // The old record, when this was its last holder, is freed after the lock is left.
    replaced = std::exchange(m_records[record->name], std::move(record));
    guard.Release();
}

size_t AnimationRegistry::GetCount() const {
    CriticalSectionGuard guard(m_lock);
    return m_records.size();
}

std::vector<std::wstring> AnimationRegistry::GetNames() const {
    std::vector<std::wstring> names;
    CriticalSectionGuard guard(m_lock);
    for (const auto& entry : m_records) names.push_back(entry.first);
    return names;
}

void AnimationRegistry::Clear() { Exchange(Records()); }

AnimationRegistry::Records AnimationRegistry::Exchange(Records records) {
    CriticalSectionGuard guard(m_lock);
    records.swap(m_records);
    m_toldUnknownProperties.clear();
    guard.Release();
    // What the library held goes to the caller; records it drops are freed outside the lock.
    return records;
}

AnimationStats::AnimationStats(bool countOnly, std::function<void()> onStep, const std::string& firstFile,
                               std::string folder, const ScriptVocabularies* vocabularies)
    : m_countOnly(countOnly), m_onStep(std::move(onStep)), m_folder(std::move(folder)), m_vocabularies(vocabularies) {
    m_files.push_back(firstFile);
    m_listed.insert(FileKey(firstFile));
    // The list grows while it is read: an include is read after every file listed before it.
    for (size_t i = 0; i < m_files.size(); ++i) {
        m_currentFile = m_files[i];
        ParseFile(m_folder + m_currentFile);
        CloseRecords();
    }
}

void AnimationStats::AddFile(const std::wstring& name) {
    std::string file = WideToNarrow(name);
    if (!m_listed.insert(FileKey(file)).second) {
        // An include that leads back to a file already read would otherwise load without end.
        WriteScriptOutput(ScriptOutputKind::kWarning, L"AnimationStats: '" + NarrowToWide(m_currentFile) +
                                                          L"' includes '" + name + L"' again; each file is read once");
        return;
    }
    m_files.push_back(std::move(file));
}

void AnimationStats::OnStartElement(const std::wstring& name) {
    if (m_refusedDepth > 0) {
        ++m_refusedDepth;
        return;
    }
    if (name == L"include") {
        AddFile(GetAttribute(L"file"));
        return;
    }
    if (m_countOnly) {
        if (name == L"animation") ++m_animationCount;
        return;
    }
    if (name == L"animations") return;
    if (name == L"animation") {
        auto record = std::make_shared<AnimationRecord>();
        record->name = GetAttribute(L"name");
        m_records.emplace_back(record, m_open.size());
        m_open.push_back(&record->commands);
        ++m_animationCount;
        if (m_onStep) m_onStep();
        return;
    }
    if (m_open.empty() || m_open.size() > kMaxNesting) {
        const wchar_t* where = m_open.empty() ? L"' stands outside any animation" : L"' is nested too deeply";
        WriteScriptOutput(ScriptOutputKind::kWarning, L"AnimationStats: the command '" + name + where + L" in '" +
                                                          NarrowToWide(m_currentFile) + L"'; it is ignored");
        m_refusedDepth = 1;
        return;
    }
    CheckName(name);
    std::vector<std::pair<std::wstring, std::wstring>> attributes(m_element.attributes.begin(),
                                                                  m_element.attributes.end());
    std::vector<ScriptCommand>& list = *m_open.back();
    list.emplace_back(name, std::move(attributes), m_vocabularies,
                      std::make_shared<const ScriptPlace>(ScriptPlace{NarrowToWide(m_currentFile), GetLineNumber()}));
    m_open.push_back(&list.back().GetChildren());
}

void AnimationStats::OnEndElement(const std::wstring& name) {
    if (m_countOnly) return;
    if (m_refusedDepth > 0) {
        --m_refusedDepth;
        return;
    }
    if (name == L"animations" || name == L"include" || m_open.empty()) return;
    m_open.pop_back();
    if (!m_records.empty() && m_records.back().second == m_open.size()) {
        gAnimationRegistry.Put(std::move(m_records.back().first));
        m_records.pop_back();
    }
}

void AnimationStats::CheckName(const std::wstring& name) {
    if (!m_vocabularies || m_vocabularies->Knows(name) || !m_unknownNames.insert(name).second) return;
    WriteScriptOutput(ScriptOutputKind::kWarning, L"AnimationStats: no vocabulary knows the command '" + name +
                                                      L"' on line " + std::to_wstring(GetLineNumber()) + L" of '" +
                                                      NarrowToWide(m_currentFile) + L"'; it does nothing");
}

bool AnimationRegistry::FirstToTellOfProperty(const std::wstring& name) {
    CriticalSectionGuard guard(m_lock);
    return m_toldUnknownProperties.insert(name).second;
}

void AnimationStats::CloseRecords() {
    // A file that broke off inside an animation keeps what was read of it, as the records of
    // earlier files do.
    while (!m_records.empty()) {
        gAnimationRegistry.Put(std::move(m_records.back().first));
        m_records.pop_back();
    }
    m_open.clear();
    m_refusedDepth = 0;
}
