#pragma once
#include <string>
#include <string_view>

class AnimationWidget;
class DynamicWidget;
class ScriptCommand;
class ScriptVocabulary;
class WidgetContainer;

// The notice popup of "notice-menu" belongs to the menu family, which implements this.
class NoticeMenuMaker {
public:
    virtual ~NoticeMenuMaker() = default;
    // Shows the notice of the localization key as a dialog; null when none could be made.
    virtual DynamicWidget* ShowNoticeMenu(const std::wstring& key, AnimationWidget& owner) = 0;
    // The pause owner's pause-with-popups setting; returns the one it replaces.
    virtual bool SetPauseWithPopups(WidgetContainer* pauseOwner, bool pause) = 0;
};

// What the interpreter asks of the application: its own script commands, the vocabularies
// registered at start-up and the notice popups; sound goes through the UiHost. The application
// installs its own at start-up; without one scripts run with none of these (notices do nothing).
class ScriptHost {
public:
    virtual ~ScriptHost() = default;

    // Asked after the running widget's ExecuteCustomCommand: 0 not handled, 1 handled and the
    // script waits, 2 handled and the script goes on. A library read with the registered
    // vocabularies asks the hooks only for the commands one of them knows by name.
    virtual int HandleScriptCommand(const ScriptCommand& command, AnimationWidget* widget) { return 0; }
    // A vocabulary registered at start-up under the name; null when there is none.
    virtual const ScriptVocabulary* FindScriptVocabulary(std::wstring_view name) const { return nullptr; }
    virtual NoticeMenuMaker* FindNoticeMenuMaker() const { return nullptr; }
    // Whether some class's table declares a property of this name: read of an object without it,
    // it is no misspelling and goes untold. With none installed, every name is told.
    virtual bool IsDeclaredProperty(std::wstring_view name) const { return false; }
};

ScriptHost& GetScriptHost();
// nullptr restores the default.
void SetScriptHost(ScriptHost* host);
