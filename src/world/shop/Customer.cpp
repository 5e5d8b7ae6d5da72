#include "world/shop/Customer.h"

Customer::Customer(const std::wstring& type) : CorvanePerson(type) {}

float* Customer::FindAnimatableProperty(const std::wstring& name, int& bits) {
    if (name == L"patience") return &m_patience;
    if (name == L"starting_patience") return &m_startingPatience;
    if (name == L"changing_room_probability") return &m_changingRoomProbability;
    return CorvanePerson::FindAnimatableProperty(name, bits);
}

PropertyValue Customer::GetProperty(const std::wstring& name) {
    if (name == L"patience") return PropertyValue(m_patience);
    if (name == L"starting_patience") return PropertyValue(m_startingPatience);
    if (name == L"changing_room_probability") return PropertyValue(m_changingRoomProbability);
    if (name == L"outfit") return PropertyValue(m_outfit);
    if (name == L"desires") return PropertyValue(static_cast<ExtendedPropertyInterface*>(&m_desires));
    if (name == L"satisfaction") return PropertyValue(static_cast<ExtendedPropertyInterface*>(&m_satisfaction));
    return CorvanePerson::GetProperty(name);
}
