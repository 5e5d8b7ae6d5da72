#pragma once
#include <string>

// A record found by its key (a type word or a name).
class Indexable {
public:
    virtual ~Indexable() = default;
    virtual bool IsNamed(const std::wstring& name) const = 0;
    bool IsNotNamed(const std::wstring& name) const { return !IsNamed(name); }
};
