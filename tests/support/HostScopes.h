#pragma once
// The hosts the program's start-up installs, installed by a test for its own life and given back
// as they were at its end.
#include "ui/GameApp.h"
#include "ui/script/ScriptHost.h"
#include "ui/widgets/UiHost.h"

// The application as the widgets' and the interpreter's host, as the program's start-up makes it;
// the application's end takes it down again.
class AppHosts {
public:
    explicit AppHosts(GameApp& app) {
        SetUiHost(&app);
        SetScriptHost(&app);
    }
};

class UiHostScope {
public:
    explicit UiHostScope(UiHost& host) : m_previous(&GetUiHost()) { SetUiHost(&host); }
    ~UiHostScope() { SetUiHost(m_previous); }
    UiHostScope(const UiHostScope&) = delete;
    UiHostScope& operator=(const UiHostScope&) = delete;

private:
    UiHost* m_previous;
};

// nullptr installs the default host: no commands of the application, no vocabularies, no notices.
class ScriptHostScope {
public:
    explicit ScriptHostScope(ScriptHost* host) : m_previous(&GetScriptHost()) { SetScriptHost(host); }
    ~ScriptHostScope() { SetScriptHost(m_previous); }
    ScriptHostScope(const ScriptHostScope&) = delete;
    ScriptHostScope& operator=(const ScriptHostScope&) = delete;

private:
    ScriptHost* m_previous;
};

// A host that knows only the screen's size.
class ScreenHost final : public UiHost {
public:
    ScreenHost(int width, int height) : m_width(width), m_height(height) {}
    int GetScreenWidth() const override { return m_width; }
    int GetScreenHeight() const override { return m_height; }

private:
    int m_width, m_height;
};
