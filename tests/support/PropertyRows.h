#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/StringUtil.h"
#include "data/PropertyTable.h"

// Holds every row of T's property table to what it declares, on an object of T: the object
// answers each name from that row (no row of a base class takes it first), a row that is only
// animated reads false, and an animatable row gives a float inside the object that no other row
// gives, with the row's change categories, and a value written there reads back by name. A name
// no row holds stays unknown and leaves the value alone.
template <class T>
void ExpectPropertyRowsHold(T& object) {
    std::vector<const float*> floats;
    for (const PropertyRow<T>& row : T::PropertyRows()) {
        const std::wstring name(row.name);
        SCOPED_TRACE(WideToNarrow(name));
        PropertyValue read(L"unread");
        ASSERT_TRUE(object.FindProperty(name, read));
        EXPECT_EQ(read, row.read ? row.read(object) : PropertyValue(false));
        if constexpr (requires(int& bits) { object.FindAnimatableProperty(name, bits); }) {
            int bits = 0;
            float* p = object.FindAnimatableProperty(name, bits);
            if (!row.animate) {
                EXPECT_EQ(p, nullptr);
                continue;
            }
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(bits, row.changeBits);
            const auto* at = reinterpret_cast<const char*>(p);
            const auto* begin = reinterpret_cast<const char*>(&object);
            EXPECT_TRUE(at >= begin && at + sizeof(float) <= begin + sizeof(T)) << "a float of the object's own";
            EXPECT_EQ(std::count(floats.begin(), floats.end(), p), 0) << "no other row's float";
            floats.push_back(p);
            *p = 1234.5f;
            if (row.read) {
                EXPECT_EQ(object.GetProperty(name), PropertyValue(1234.5f));
            }
        } else {
            EXPECT_EQ(row.animate, nullptr) << "nothing animates this class";
        }
    }
    PropertyValue kept(L"kept");
    EXPECT_FALSE(object.FindProperty(L"no_such_property", kept));
    EXPECT_EQ(kept, PropertyValue(L"kept"));
}
