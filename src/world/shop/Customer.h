#pragma once
#include <string>

#include "gamedata/ExtendedPropertyContainers.h"
#include "world/shop/CorvanePerson.h"

// A shop person who comes to buy. It only holds what the scripts and task commands read and set:
// patience, the chance of trying clothes on, the outfit worn or wanted, the desires and the
// satisfaction table. The three floats are animatable, so a script can run patience down.
class Customer : public CorvanePerson {
public:
    explicit Customer(const std::wstring& type);

    float* FindAnimatableProperty(const std::wstring& name, int& bits) override;
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<Customer>> PropertyRows();

    float GetPatience() const { return m_patience; }
    void SetPatience(float patience) { m_patience = patience; }
    float GetStartingPatience() const { return m_startingPatience; }
    void SetStartingPatience(float patience) { m_startingPatience = patience; }
    float GetChangingRoomProbability() const { return m_changingRoomProbability; }
    void SetChangingRoomProbability(float probability) { m_changingRoomProbability = probability; }
    const std::wstring& GetOutfit() const { return m_outfit; }
    void SetOutfit(const std::wstring& outfit) { m_outfit = outfit; }
    ExtendedPropertyVector<std::wstring>& GetDesires() { return m_desires; }
    ExtendedPropertyMap<int>& GetSatisfaction() { return m_satisfaction; }

protected:
    float m_patience = 0;
    float m_startingPatience = 0;
    float m_changingRoomProbability = 0;
    std::wstring m_outfit;
    ExtendedPropertyVector<std::wstring> m_desires;
    ExtendedPropertyMap<int> m_satisfaction;
};
