#pragma once
#include <string>

#include "data/PropertyValue.h"

// The named-property protocol: widgets, images, game records and the property containers publish
// their fields by name (as tables of rows, data/PropertyTable.h).
class ExtendedPropertyInterface {
public:
    virtual ~ExtendedPropertyInterface() = default;
    // The value of the name into `out`; false, and `out` untouched, when the object knows no such
    // property. Scripts are told of a name no object knows.
    virtual bool FindProperty(const std::wstring& name, PropertyValue& out) { return false; }
    // A name the object does not know reads as bool false.
    PropertyValue GetProperty(const std::wstring& name) {
        PropertyValue value(false);
        FindProperty(name, value);
        return value;
    }
};
