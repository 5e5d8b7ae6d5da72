#pragma once
#include <string>

#include "data/PropertyValue.h"

// The named-property protocol: widgets, images, game records and the property containers publish
// their fields by name. A name an object does not know reads as bool false.
class ExtendedPropertyInterface {
public:
    virtual ~ExtendedPropertyInterface() = default;
    virtual PropertyValue GetProperty(const std::wstring& name) { return PropertyValue(false); }
};
