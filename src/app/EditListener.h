#pragma once
#include <string>

// What an edit field tells its listener. The three Allow operations may veto a key, a character
// or the whole text an edit would leave; by default they allow everything.
class EditListener {
public:
    virtual ~EditListener() = default;
    virtual void OnEditEnter(int id, const std::wstring& text) {}
    virtual bool AllowKey(int id, int key) { return true; }
    virtual bool AllowChar(int id, wchar_t c) { return true; }
    virtual bool AllowText(int id, const std::wstring& text) { return true; }
    virtual void OnEditRemoved(int id) {}
};
