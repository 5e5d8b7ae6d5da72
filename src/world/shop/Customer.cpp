/*
 * Publishes a customer's fields by name through one table, PropertyRows, which serves both plain
 * reads and animation and leaves unmatched names to CorvanePerson.
 */
#include "world/shop/Customer.h"

Customer::Customer(const std::wstring& type) : CorvanePerson(type) {}

std::span<const PropertyRow<Customer>> Customer::PropertyRows() {
    using Row = PropertyRow<Customer>;
    // Static because the returned span points into this array after the call ends.
    static constexpr Row kRows[] = {
        Row::Animated<&Customer::m_patience>(L"patience"),
        Row::Animated<&Customer::m_startingPatience>(L"starting_patience"),
        Row::Animated<&Customer::m_changingRoomProbability>(L"changing_room_probability"),
        Row::Member<&Customer::m_outfit>(L"outfit"),
        Row::Record<&Customer::m_desires>(L"desires"),
        Row::Record<&Customer::m_satisfaction>(L"satisfaction"),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

// Own rows are tried first, so a row here hides a CorvanePerson property of the same name.
bool Customer::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out) || CorvanePerson::FindProperty(name, out);
}

float* Customer::FindAnimatableProperty(const std::wstring& name, int& bits) {
    if (float* p = AnimatePropertyRow(PropertyRows(), *this, name, bits)) return p;
    return CorvanePerson::FindAnimatableProperty(name, bits);
}
