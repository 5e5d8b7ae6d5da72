/*
 * Builds a table of person names by people type from the localization file and picks random
 * entries from it, leaving other elements to the base text reader.
 */
#include "gamedata/CorvaneLocalization.h"

#include <iterator>

#include "core/Random.h"
#include "data/LocalizedText.h"

// The localized texts are global, so destroying an instance empties them for all users.
CorvaneLocalization::~CorvaneLocalization() { Clear(); }

bool CorvaneLocalization::Load() {
    StatsManager::Load();
    return LoadPropertiesFile("localization.xml");
}

void CorvaneLocalization::Clear() {
    gLocalizedText.Clear();
    m_people.clear();
    m_peopleType.clear();
}

void CorvaneLocalization::OnStartElement(const std::wstring& name) {
    if (name == L"people") {
        m_peopleType = GetAttribute(L"type");
    } else if (name == L"person") {
        // The first person of a type creates its list.
        m_people[m_peopleType].push_back(GetAttribute(L"name"));
    } else {
        Localization::OnStartElement(name);
    }
}

std::wstring CorvaneLocalization::GetRandomPeopleType() const {
    const int index = RandomInt(static_cast<int>(m_people.size()));
    // Covers an empty table too, where no index is in range.
    if (index < 0 || static_cast<size_t>(index) >= m_people.size()) return std::wstring();
    return std::next(m_people.begin(), index)->first;
}

std::wstring CorvaneLocalization::GetRandomPersonName(const std::wstring& type) const {
    auto it = m_people.find(type);
    if (it == m_people.end()) return std::wstring();
    const std::vector<std::wstring>& names = it->second;
    const int index = RandomInt(static_cast<int>(names.size()));
    if (index < 0 || static_cast<size_t>(index) >= names.size()) return std::wstring();
    return names[static_cast<size_t>(index)];
}
