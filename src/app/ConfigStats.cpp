/*
 * Collects version, title and cursor hot spots from config.xml elements; the hot spots go into one
 * process-wide map and so outlive the parser object.
 */
#include "app/ConfigStats.h"

std::map<std::wstring, std::pair<int, int>>& GetCursorHotSpots() {
    static std::map<std::wstring, std::pair<int, int>> hotSpots;
    return hotSpots;
}

ConfigStats::ConfigStats() { LoadPropertiesFile("config.xml"); }

void ConfigStats::OnStartElement(const std::wstring& name) {
    if (name == L"config") {
        if (HasAttribute(L"version")) {
            m_hasVersion = true;
            m_version = GetIntAttribute(L"version");
        }
    } else if (name == L"title") {
        m_hasTitle = true;
        m_title = GetAttribute(L"name");
    } else if (name == L"cursor") {
        // A repeated name replaces the earlier hot spot.
        GetCursorHotSpots()[GetAttribute(L"name")] = {GetIntAttribute(L"x"), GetIntAttribute(L"y")};
    }
}
