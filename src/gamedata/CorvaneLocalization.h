#pragma once
#include <map>
#include <string>
#include <vector>

#include "data/Localization.h"
#include "gamedata/StatsManager.h"

// The game's texts ("localization.xml") with lists of person names by people type, from which the
// game names new employees.
class CorvaneLocalization : public Localization, public StatsManager {
public:
    using PeopleTable = std::map<std::wstring, std::vector<std::wstring>>;

    CorvaneLocalization() = default;
    CorvaneLocalization(const CorvaneLocalization&) = delete;
    CorvaneLocalization& operator=(const CorvaneLocalization&) = delete;
    ~CorvaneLocalization() override;

    // <people type="..."> makes its type current; <person name="..."/> adds to the current type's
    // list (the type "" before any people element). Everything else goes to the base reader.
    void OnStartElement(const std::wstring& name) override;
    bool Load() override;
    // Empties the localized texts and the people table.
    virtual void Clear();

    std::wstring GetRandomPeopleType() const;                         // "" when none
    std::wstring GetRandomPersonName(const std::wstring& type) const;  // "" when the type has none
    const PeopleTable& GetPeople() const { return m_people; }

private:
    PeopleTable m_people;
    std::wstring m_peopleType;  // while parsing
};
