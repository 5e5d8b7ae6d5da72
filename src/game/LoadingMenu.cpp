/*
 * Shows the loading screen with its progress bar, then a button once loading is done, and a name
 * entry for a player who has no name yet. The loading screen's m_button also serves as its state:
 * while it is null the bar is drawn and redrawn, and OnLoadingComplete ends that by making it.
 * Releasing the button finishes the screen or opens the name entry. Accepting a name there, by
 * button or Enter, asks for a profile, removes the entry and finishes the loading screen it came
 * from.
 */
#include "game/LoadingMenu.h"

#include "data/AssetManager.h"
#include "data/GlobalValues.h"
#include "data/LocalizedText.h"
#include "game/GamePlayedNames.h"
#include "game/ProfileNameFilter.h"
#include "gamedata/ProfileManager.h"
#include "render/Font.h"
#include "render/FontRegistry.h"
#include "render/Graphics.h"
#include "render/Image.h"
#include "ui/GameApp.h"
#include "ui/script/ButtonWidget.h"
#include "ui/widgets/EditWidget.h"
#include "ui/widgets/WidgetManager.h"

namespace {

constexpr int kEnterKey = 13;
// The name entry's picture: the title's band above the line at this height, the field's bed below
// it with room for the button's label at its right.
constexpr int kTitleBandHeight = 52;
constexpr int kFieldX = 90, kFieldY = 70, kFieldWidth = 200, kFieldHeight = 30;
constexpr int kButtonGap = 10;

// The button both screens make: its label alone, no picture.
ButtonWidget* AddGoButton(Menu& menu, int x, int y) { return menu.AddButton(x, y, L"", L"loading_button", true); }

}  // namespace

LoadingMenu::LoadingMenu()
    : TitleScreen(AssetManager::GetImage(game_names::ImageName(L"loading_bg"))),
      m_base(AssetManager::GetImage(game_names::ImageName(L"loading_base"))),
      m_bar(AssetManager::GetImage(game_names::ImageName(L"loading_bar"))) {
    // A missing picture counts as 0 by 0, so the layout still works without it.
    const int baseWidth = m_base ? m_base->GetCelWidth() : 0;
    const int baseHeight = m_base ? m_base->GetCelHeight() : 0;
    m_barX = (GetWidth() - baseWidth) / 2;
    // Leaves half the base's height free below it: 40 high on a screen of 600, it starts at 540
    // and ends at 580.
    m_barY = GetHeight() - (baseHeight * 3) / 2;
}

void LoadingMenu::OnLoadingComplete() {
    TitleScreen::OnLoadingComplete();
    // A second call would otherwise add a second button over the first.
    if (m_button) return;
    const int baseHeight = m_base ? m_base->GetCelHeight() : 0;
    m_button = AddGoButton(*this, GetWidth() / 2, baseHeight / 2 + m_barY);
    // The button is made with its corner at the centre of the base and then moved back by half its
    // size, which is known only once it exists.
    m_button->Move(m_button->GetX() - m_button->GetWidth() / 2, m_button->GetY() - m_button->GetHeight() / 2);
}

void LoadingMenu::Update() {
    TitleScreen::Update();
    if (!m_button) RequestRedraw();  // the progress moves while loading runs
}

void LoadingMenu::Draw(Graphics* g) {
    TitleScreen::Draw(g);
    if (m_button) return;
    if (m_base) g->DrawImageCel(m_base, 0, static_cast<float>(m_barX), static_cast<float>(m_barY));
    GameApp* app = GetGameApp();
    if (!m_bar || !app) return;
    // The bar is uncovered from the left, not stretched: a bar 400 wide at progress 0.25 shows its
    // first 100 pixels.
    const int width = static_cast<int>(m_bar->GetCelWidth() * app->GetLoadingProgress());
    if (width <= 0) return;
    g->DrawImage(m_bar, 0, static_cast<float>(m_barX), static_cast<float>(m_barY),
                 FRect(0, 0, static_cast<float>(width), static_cast<float>(m_bar->GetCelHeight())));
}

void LoadingMenu::OnButtonRelease(int id) {
    if (!m_button || id != m_button->m_id) {
        TitleScreen::OnButtonRelease(id);
        return;
    }
    GameApp* app = GetGameApp();
    if (app && app->GetPlayerName().empty()) {
        // Hidden while the name is asked for; the loading screen is then finished by
        // EnterNameMenu::Accept, not from here.
        m_button->SetVisible(false);
        Show(new EnterNameMenu(this));
        return;
    }
    Finish();
}

EnterNameMenu::EnterNameMenu(LoadingMenu* loading)
    : Menu(AssetManager::GetImage(game_names::ImageName(L"enter_name")), true, true), m_loading(loading) {
    m_field = new EditWidget(this);
    m_field->SetFont(gFontRegistry.Find(game_names::Font(L"large")), false);
    m_field->SetColor(EditWidget::kBackgroundColor, Color(0, 0, 0, 0));
    m_field->SetColor(EditWidget::kOutlineColor, Color(0, 0, 0, 0));
    m_field->SetColor(EditWidget::kTextColor, Color(255, 255, 255, 255));
    m_field->SetColor(EditWidget::kSelectionColor, gGlobalValues.Get(game_names::Constant(L"enter_name_cursor")).ToColor());
    m_field->ResizeField(kFieldX, kFieldY, kFieldWidth, kFieldHeight);
    m_field->SetVisible(true);
    AddWidget(m_field);
    // On the field's row, right of it: above, it would sit on the title's line.
    m_button = AddGoButton(*this, 0, 0);
    // Starts at 90 + 200 + 10 = 300 and is centred on the field's height: a button 20 high sits at
    // 70 + 5 = 75.
    m_button->Move(float(kFieldX + kFieldWidth + kButtonGap), float(kFieldY + (kFieldHeight - m_button->GetHeight()) / 2));
}

void EnterNameMenu::OnAddedToManager(WidgetManager* manager) {
    Menu::OnAddedToManager(manager);
    // Gives the field the keyboard, so the player can type without clicking it first.
    if (manager) manager->SetFocus(m_field);
}

Rect EnterNameMenu::GetTitleBox() const {
    Font* font = gFontRegistry.Find(game_names::Font(L"large"));
    if (!font) return Rect();
    const int width = static_cast<int>(font->GetStringWidth(gLocalizedText.Get(game_names::Text(L"enter_name_menu"))));
    const int height = static_cast<int>(font->GetHeight());
    // Centred across the menu and within the title band: a text 20 high starts at (52 - 20) / 2 =
    // 16.
    return Rect(GetWidth() / 2 - width / 2, (kTitleBandHeight - height) / 2, width, height);
}

void EnterNameMenu::Draw(Graphics* g) {
    Menu::Draw(g);
    Font* font = gFontRegistry.Find(game_names::Font(L"large"));
    if (!font) return;
    g->SetFont(font);
    g->SetColor(Color(255, 255, 255, 255));
    const Rect title = GetTitleBox();
    // DrawString is given the baseline, so the ascent is added to the top of the box.
    g->DrawString(gLocalizedText.Get(game_names::Text(L"enter_name_menu")), title.x, title.y + static_cast<int>(font->GetAscent()));
}

void EnterNameMenu::OnButtonRelease(int id) {
    if (id == m_button->m_id) {
        Accept();
        return;
    }
    Menu::OnButtonRelease(id);
}

void EnterNameMenu::Accept() {
    // An empty name is ignored and the entry stays open.
    if (m_field->GetText().empty()) return;
    // With every slot taken nothing is created; the map then offers the profile screen.
    if (gProfileManager) gProfileManager->CreateProfile(m_field->GetText(), -1, true);
    RemoveSelf();
    if (m_loading) m_loading->Finish();
}

bool EnterNameMenu::AllowKey(int id, int key) {
    // Enter in the field accepts a non-empty name and is then swallowed by the false below; other
    // keys, and Enter on an empty field, pass through.
    if (id != m_field->m_id || key != kEnterKey || m_field->GetText().empty()) return true;
    Accept();
    return false;
}

bool EnterNameMenu::AllowChar(int id, wchar_t ch) {
    if (id != m_field->m_id) return true;
    // The filter judges the character together with the text typed so far.
    return ProfileNameAccepts(m_field->GetText(), ch);
}
