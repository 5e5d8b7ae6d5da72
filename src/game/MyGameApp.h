#pragma once
#include "ui/GameApp.h"

// The game's application class.
class MyGameApp : public GameApp {
public:
    static constexpr const char* kProductName = "Corvane Brindell";
    static constexpr const char* kVersion = "v1.0";

    MyGameApp();
    ~MyGameApp() override;

    void LoadResources() override;
    int GetExtraLoadingSteps() override { return 5; }
    TitleScreen* CreateLoadingScreen() override;
    void LoadingScreenFinished() override;
    Widget* WrapScreenChange(Widget* screen) override;
    PropertyValue GetSystemValue(const std::wstring& name) override;
    int HandleScriptCommand(const ScriptCommand& command, AnimationWidget* widget) override { return 0; }
    void HandleTypedCode(const std::wstring& text) override { GameApp::HandleTypedCode(text); }
    // The current player state's clock; null while no player state is current.
    PlayTime* GetPlayTime() override;
};
