#pragma once
#include <map>
#include <string>
#include <utility>

#include "data/Parser.h"

// Reads "properties/config.xml": the window title, custom cursor hot spots (into the process-wide
// map) and the content version. The application decides what they mean for it.
class ConfigStats : public Parser {
public:
    ConfigStats();
    void OnStartElement(const std::wstring& name) override;

    bool HasVersion() const { return m_hasVersion; }
    int GetVersion() const { return m_version; }
    bool HasTitle() const { return m_hasTitle; }
    const std::wstring& GetTitle() const { return m_title; }

private:
    bool m_hasVersion = false;
    int m_version = 0;
    bool m_hasTitle = false;
    std::wstring m_title;
};

// The custom cursor hot spots that "config.xml" defines, by image name.
std::map<std::wstring, std::pair<int, int>>& GetCursorHotSpots();
