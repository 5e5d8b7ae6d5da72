/*
 * Shows the game's settings as sliders and checkboxes and passes changes on to the app. Slider
 * moves take effect at once, while the checkboxes are read when the menu closes. The full-screen
 * box also decides which of the other rows are visible. The labels are not widgets: they are
 * worked out from the places of the visible controls and drawn after the whole menu, in the
 * graphics state that Draw saved.
 */
#include "game/OptionsMenu.h"

#include <algorithm>

#include "data/ScriptServices.h"
#include "game/GamePlayedNames.h"
#include "game/GameTexts.h"
#include "render/Font.h"
#include "render/FontRegistry.h"
#include "render/Graphics.h"
#include "render/Image.h"
#include "ui/GameApp.h"
#include "ui/widgets/Checkbox.h"

namespace {

constexpr int kSliderOffset = 90;  // the sliders sit right of the middle, their labels left of them
// One row each, on the script's board (y 48 to 304, its frame within): in full screen all six
// show, and the last must stay above the board's edge and the Close button under it.
constexpr int kMusicY = 72, kSoundY = 108, kMouseSpeedY = 144;
constexpr int kCustomCursorsY = 180, kFullScreenY = 216, kStretchScreenY = 252;

Image* NamedImage(const wchar_t* name) { return GetAssetService().GetImage(name); }

// A missing image counts as 0 wide and 0 high, so layout goes on without it.
int WidthOf(const Image* image) { return image ? image->GetWidth() : 0; }
int HeightOf(const Image* image) { return image ? image->GetHeight() : 0; }

}  // namespace

OptionsMenu::OptionsMenu(const std::wstring& returnName) : DialogMenu(nullptr), m_returnName(returnName) {
    // The caller's name becomes a variable set to true, so the script can tell where the menu was
    // opened from; the main menu passes "main_menu".
    SetVariable(returnName, PropertyValue(true));
    PlayAnimationByName(game_names::Animation(L"options_menu"));
    GameApp* app = GetGameApp();
    if (app) app->StopAllLoopingSounds();

    // With a menu 1024 wide and a track of 200, sliderX is 512 - 100 + 90 = 502, and boxX falls
    // back to 412, where a centred track would start.
    const int sliderX = GetWidth() / 2 - WidthOf(NamedImage(game_names::ImageName(L"Slider"))) / 2 + kSliderOffset;
    const int boxX = sliderX - kSliderOffset;
    m_musicSlider = MakeSlider(sliderX, kMusicY, app ? app->GetNamedVolume(L"music") : 0.0);
    m_soundSlider = MakeSlider(sliderX, kSoundY, app ? app->GetSfxVolume() : 0.0);
    // The app keeps the speed in its own units, so it is converted to a slider position here and
    // back by MouseSpeedFor in OnSliderChanged.
    m_mouseSpeedSlider = MakeSlider(sliderX, kMouseSpeedY, SliderValueFor(app ? app->GetMouseSpeed() : 1));
    m_customCursorsBox = MakeCheckbox(boxX, kCustomCursorsY, app && app->AreCustomCursorsEnabled());
    m_fullScreenBox = MakeCheckbox(boxX, kFullScreenY, app && !app->IsWindowed());
    m_stretchScreenBox = MakeCheckbox(boxX, kStretchScreenY, app && app->IsStretchScreen());
    // Where the desktop has the game's shape, stretching would change nothing.
    m_stretchScreenBox->SetDisabled(app && app->DesktopHasAppShape());
    // Needs both the full-screen and stretch boxes and the mouse slider, so it runs after all of
    // them are made.
    UpdateVisibility();
}

Slider* OptionsMenu::MakeSlider(int x, int y, double value) {
    Image* track = NamedImage(game_names::ImageName(L"Slider"));
    Image* thumb = NamedImage(game_names::ImageName(L"Slider_Thumb"));
    auto* slider = new Slider(track, thumb, this);
    // The taller of the two images sets the height, so a thumb higher than its track still fits
    // within the widget.
    slider->Resize(float(x), float(y), WidthOf(track), std::max(HeightOf(track), HeightOf(thumb)));
    slider->SetValue(value);
    AddWidget(slider);
    return slider;
}

Checkbox* OptionsMenu::MakeCheckbox(int x, int y, bool checked) {
    Image* unchecked = NamedImage(game_names::ImageName(L"Checkbox"));
    auto* box = new Checkbox(unchecked, NamedImage(game_names::ImageName(L"Checkbox_hover")), NamedImage(game_names::ImageName(L"Checkbox_checked")),
                             NamedImage(game_names::ImageName(L"Checkbox_Checked_hover")), this);
    box->Resize(float(x), float(y), WidthOf(unchecked), HeightOf(unchecked));
    box->SetChecked(checked, false);
    AddWidget(box);
    return box;
}

// Mouse speed and stretching are offered only in full screen. A disabled stretch box stays hidden
// there too.
void OptionsMenu::UpdateVisibility() {
    const bool fullScreen = m_fullScreenBox->IsChecked();
    m_mouseSpeedSlider->SetVisible(fullScreen);
    m_stretchScreenBox->SetVisible(!m_stretchScreenBox->IsDisabled() && fullScreen);
}

// Runs while the slider moves, so the player hears or feels the change at once. Sliders are told
// apart by pointer.
void OptionsMenu::OnSliderChanged(Slider* slider, double value) {
    GameApp* app = GetGameApp();
    if (!app) return;
    if (slider == m_musicSlider) {
        app->SetNamedVolume(L"music", value);
    } else if (slider == m_soundSlider) {
        app->SetSfxVolume(value);
    } else if (slider == m_mouseSpeedSlider) {
        app->SetMouseSpeed(MouseSpeedFor(value));
    }
}

void OptionsMenu::OnSliderReleased(Slider* slider, double) {
    GameApp* app = GetGameApp();
    if (!app) return;
    if (slider == m_soundSlider) {
        // A sample of the new volume.
        app->PlaySoundEffectByName(game_names::Sound(L"ding"));
    } else if (slider == m_mouseSpeedSlider) {
        // Snaps to the step the speed was rounded to.
        m_mouseSpeedSlider->SetValue(SliderValueFor(app->GetMouseSpeed()));
    }
}

void OptionsMenu::OnCheckboxChanged(int id, bool checked) {
    // The other boxes need no action here, because Close reads them.
    if (id != m_fullScreenBox->m_id) return;
    UpdateVisibility();
    GameApp* app = GetGameApp();
    if (app && app->IsWindowedUnavailable() && !checked) {
        Menu::Show(new NoticeMenu(game_names::NoticeKey(L"no_windowed_mode"), nullptr, game_names::Font(L"menu")));
        // Ticked again so that Close does not ask for a windowed mode the system cannot give.
        m_fullScreenBox->SetChecked(true, true);
    }
}

void OptionsMenu::Close() {
    if (GameApp* app = GetGameApp()) {
        // The box says full screen but the call takes windowed, hence the negation.
        app->SwitchScreenMode(!m_fullScreenBox->IsChecked(), false);
        // A hidden stretch box is still read, so its setting survives a spell in windowed mode.
        app->SetStretchScreen(m_stretchScreenBox->IsChecked());
        app->EnableCustomCursors(m_customCursorsBox->IsChecked());
    }
    RemoveSelf();
}

void OptionsMenu::Draw(Graphics* g) {
    DialogMenu::Draw(g);
    // Kept for DrawAll, which draws the labels once the base class's pass is over.
    m_labelState = g->GetState();
}

void OptionsMenu::DrawAll(PassFlags& flags, Graphics* g) {
    // Emptied first, so a pass in which Draw does not run draws no labels from an old state.
    m_labelState.reset();
    DialogMenu::DrawAll(flags, g);
    if (!m_labelState) return;
    g->SetState(*m_labelState);
    DrawLabels(g);
}

// Builds the labels afresh on each call, so they follow the visibility of their controls. Each box
// is measured from the font: its top is the baseline less the ascent, so baseline 84 with ascent
// 16 gives 68. Without the font the list is empty.
std::vector<OptionsMenu::Label> OptionsMenu::GetLabels() const {
    std::vector<Label> labels;
    Font* font = gFontRegistry.Find(game_names::Font(L"small"));
    if (!font) return labels;
    const int ascent = static_cast<int>(font->GetAscent()), height = static_cast<int>(font->GetHeight());
    const auto add = [&](const wchar_t* key, int left, int baseline, bool rightAligned) {
        std::wstring text = LocalizedOrEmpty(key);
        const int width = static_cast<int>(font->GetStringWidth(text));
        // For right-aligned text the given left is really the right edge, so the width is taken
        // off it.
        if (rightAligned) left -= width;
        labels.push_back(Label{std::move(text), Rect(left, baseline - ascent, width, height), baseline});
    };
    // A slider's label ends left of it; a box's starts right of it.
    const auto sliderLabel = [&](const Slider* slider, const wchar_t* key) {
        // A slider at x 502, y 72 and 30 high puts the label's right edge at 492 and its baseline
        // at 72 + 30 - 18 = 84.
        if (slider->IsVisible())
            add(key, static_cast<int>(slider->GetX()) - 10, static_cast<int>(slider->GetY()) + slider->GetHeight() - 18, true);
    };
    sliderLabel(m_musicSlider, game_names::Text(L"music_volume"));
    sliderLabel(m_soundSlider, game_names::Text(L"sound_volume"));
    sliderLabel(m_mouseSpeedSlider, game_names::Text(L"mouse_speed"));
    const auto boxLabel = [&](const Checkbox* box, const wchar_t* key) {
        // A box at x 412, y 216 and 36 wide starts its label at 458, with the baseline at 245.
        if (box->IsVisible())
            add(key, static_cast<int>(box->GetX()) + box->GetWidth() + 10, static_cast<int>(box->GetY()) + 29, false);
    };
    boxLabel(m_customCursorsBox, game_names::Text(L"custom_cursors"));
    boxLabel(m_fullScreenBox, game_names::Text(L"full_screen"));
    boxLabel(m_stretchScreenBox, game_names::Text(L"stretch_screen"));
    return labels;
}

void OptionsMenu::DrawLabels(Graphics* g) {
    Font* font = gFontRegistry.Find(game_names::Font(L"small"));
    if (!font) return;
    g->SetFont(font);
    g->SetColor(Color::White);
    // DrawString is given the baseline, not the top of the box.
    for (const Label& label : GetLabels()) g->DrawString(label.text, label.box.x, label.baseline);
}
