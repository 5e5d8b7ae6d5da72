#pragma once
#include <string>

#include "data/Parser.h"

class ToviAppBase;

// Reads "properties/config.xml": the window title, custom cursor hot spots and the content
// version. The application decides what a changed version means.
class ConfigStats : public Parser {
public:
    explicit ConfigStats(ToviAppBase* app);
    void OnStartElement(const std::wstring& name) override;

    bool HasVersion() const { return m_hasVersion; }
    int GetVersion() const { return m_version; }

private:
    ToviAppBase* m_app;
    bool m_hasVersion = false;
    int m_version = 0;
};
