#pragma once
#include <string>

#include "app/EditListener.h"
#include "ui/TitleScreen.h"

class ButtonWidget;
class EditWidget;
class Image;

// The game's loading screen: a bar over "loading_bg" while loading runs, then a button that goes
// on into the game, asking a new player for a name first.
class LoadingMenu : public TitleScreen {
public:
    LoadingMenu();
    void OnLoadingComplete() override;
    bool IsLoadingComplete() const { return m_button != nullptr; }
    void Update() override;
    // The bar moves while loading runs.
    int OwnQuietTicks() const override { return m_button ? TitleScreen::OwnQuietTicks() : 0; }
    void Draw(Graphics* g) override;
    void OnButtonRelease(int id) override;

    ButtonWidget* GetButton() const { return m_button; }
    int GetBarX() const { return m_barX; }
    int GetBarY() const { return m_barY; }

private:
    Image* m_base = nullptr;
    Image* m_bar = nullptr;
    ButtonWidget* m_button = nullptr;
    int m_barX = 0, m_barY = 0;
};

// The first player's name, asked over the loading screen; a name creates and selects a profile.
class EnterNameMenu : public Menu, public EditListener {
public:
    explicit EnterNameMenu(LoadingMenu* loading);
    void OnAddedToManager(WidgetManager* manager) override;
    void Draw(Graphics* g) override;
    void OnButtonRelease(int id) override;

    // EditListener.
    bool AllowKey(int id, int key) override;
    bool AllowChar(int id, wchar_t ch) override;

    EditWidget* GetField() const { return m_field; }
    ButtonWidget* GetButton() const { return m_button; }
    // Where the title's letters go, in the menu's coordinates.
    Rect GetTitleBox() const;

private:
    void Accept();

    LoadingMenu* m_loading;
    EditWidget* m_field = nullptr;
    ButtonWidget* m_button = nullptr;
};
