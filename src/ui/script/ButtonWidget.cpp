/*
 * Drives a button's sounds, state animations and label font from mouse events and from the script.
 * The mouse handlers and SetDisabled set the matching script variable, launch a state animation,
 * let UpdateState choose the font and then hand over to AnimationWidget. The variable is set
 * before the launch, so the animation's script can read the new value. Draw paints the image
 * through DynamicWidget and then the wrapped label with m_font, a borrowed pointer to one of the
 * state fonts or to the fallback font.
 */
#include "ui/script/ButtonWidget.h"

#include "data/LocalizedText.h"
#include "data/ScriptServices.h"
#include "render/Font.h"
#include "render/FontRegistry.h"
#include "render/Graphics.h"
#include "render/SysFont.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/widgets/UiHost.h"
#include "ui/widgets/UiPlayedNames.h"

namespace {

void PlayInterfaceSound(int id) {
    if (id >= 0) GetUiHost().PlaySound(id);
}

}  // namespace

ButtonWidget::ButtonWidget(int x, int y, const std::wstring& imageName, const std::wstring& label, bool translate)
    : AnimationWidget(std::wstring(), x, y, false), m_prefix(imageName) {
    if (Image* image = GetAssetService().GetImage(imageName)) SetImage(image);
    SetAlphaHitTest(false);
    SetMouseVisible(true);
    SetWantsHandCursor(true);
    m_highlightSound = GetAssetService().GetSoundId(ui_names::Sound(L"Highlight"));
    m_pressSound = GetAssetService().GetSoundId(ui_names::Sound(L"Button"));
    m_stateFonts[kNormal].reset(gFontRegistry.Duplicate(ui_names::Font(L"button")));
    m_font = m_stateFonts[kNormal].get();
    m_label = translate ? gLocalizedText.Get(label) : label;
    // Without an image the label, laid out on one line, sets the size; AddButton measures again
    // once the final font and wrap width are known.
    if (!GetImage() && m_font && !m_label.empty()) {
        Resize(GetX(), GetY(), static_cast<int>(m_font->GetStringWidth(m_label)), static_cast<int>(m_font->GetHeight()));
    }
    SetVariable(L"disabled", PropertyValue(false));
    SetVariable(L"mouse_over", PropertyValue(false));
    SetVariable(L"mouse_down", PropertyValue(false));
    LaunchStateAnimation(L"init");
}

ButtonWidget::~ButtonWidget() = default;

void ButtonWidget::SetStateFont(int state, Font* font) {
    if (state < kNormal || state > kDisabled) return;
    // The duplicate is made before reset frees the old font, so a state's own font may be passed
    // in. When the state is the one shown, m_font has to be set anew, or it would point at the
    // freed font.
    m_stateFonts[state].reset(font ? font->Duplicate() : nullptr);
    if (state == m_state) {
        m_font = m_stateFonts[state].get();
        RequestRedraw();
    }
    UpdateState();
}

// Disabled beats pressed and pressed beats hovered; a button held down with the pointer moved off
// it counts as normal. m_state changes only together with the font, so it names the state whose
// font is shown.
void ButtonWidget::UpdateState() {
    int target = kNormal;
    if (IsDisabled()) {
        target = kDisabled;
    } else if (m_isDown && m_isOver) {
        target = kDown;
    } else if (m_isOver && !m_isDown) {
        target = kOver;
    }
    // A state without a font of its own keeps the look of the one before.
    if (target == m_state || !m_stateFonts[target]) return;
    m_state = target;
    m_font = m_stateFonts[target].get();
    RequestRedraw();
}

void ButtonWidget::LaunchStateAnimation(const std::wstring& state) {
    // A button without an image name launches nothing, not even the shared "button_" animations.
    if (m_prefix.empty()) return;
    std::wstring name = m_prefix + L"_" + state;
    if (!gAnimationRegistry.Has(name)) name = L"button_" + state;
    if (gAnimationRegistry.Has(name)) LaunchAnimationByName(name);
}

void ButtonWidget::MouseEnter() {
    if (m_playSounds && !IsDisabled()) PlayInterfaceSound(m_highlightSound);
    SetVariable(L"mouse_over", PropertyValue(m_isOver));
    LaunchStateAnimation(L"hover");
    UpdateState();
    AnimationWidget::MouseEnter();
}

void ButtonWidget::MouseLeave() {
    SetVariable(L"mouse_over", PropertyValue(m_isOver));
    LaunchStateAnimation(L"leave");
    UpdateState();
    AnimationWidget::MouseLeave();
}

void ButtonWidget::MouseDown(int x, int y, int count) {
    if (count != 1) {
        // A double click or another button is no press.
        m_isDown = false;
        UpdateState();
        return;
    }
    if (m_playSounds && !IsDisabled()) PlayInterfaceSound(m_pressSound);
    SetVariable(L"mouse_down", PropertyValue(true));
    LaunchStateAnimation(L"down");
    UpdateState();
    AnimationWidget::MouseDown(x, y, count);
}

void ButtonWidget::MouseReleased(int x, int y) {
    SetVariable(L"mouse_down", PropertyValue(false));
    LaunchStateAnimation(L"up");
    UpdateState();
    AnimationWidget::MouseReleased(x, y);
}

void ButtonWidget::SetDisabled(bool disabled) {
    SetVariable(L"disabled", PropertyValue(disabled));
    LaunchStateAnimation(disabled ? L"disabled" : L"enabled");
    SetDisabledFlag(disabled);
    UpdateState();
    AnimationWidget::SetDisabled(disabled);
}

int ButtonWidget::WrapWidth() const {
    if (m_wrapWidth < 0) return 4096;
    return m_wrapWidth == 0 ? GetWidth() : m_wrapWidth;
}

void ButtonWidget::Draw(Graphics* g) {
    DynamicWidget::Draw(g);
    if (m_label.empty()) return;
    if (!m_font) {
        m_fallbackFont = std::make_unique<SysFont>("Arial Unicode MS", 10);
        m_font = m_fallbackFont.get();
    }
    g->SetFont(m_font);
    g->SetColor(Color::White);
    const int w = WrapWidth();
    // Places the wrap box; the text is justified inside it. On a button 100 wide, a box of 60
    // starts at 20 when centred and at 40 when right-aligned. A centred box of 4096 starts at
    // -1998, so its middle still falls on the button's middle.
    int x = m_justification == 0 ? (GetWidth() - w) / 2 : m_justification == 1 ? GetWidth() - w : 0;
    x += m_labelOffsetX;
    const float ascent = m_font->GetAscent();
    const int textHeight = GetWordWrappedHeight(m_font, w, m_label);
    // With ascent 12, height 40 and one line of 16 in a font 16 high without padding, y is 24; a
    // second line lifts it by 8 to 16, which keeps the block centred.
    int y = static_cast<int>(((ascent + float(GetHeight())) - ascent / 6 - 1) * 0.5f + float(m_labelOffsetY) -
                             (float(textHeight) - (m_font->GetHeight() - m_font->GetAscentPadding())) * 0.5f);
    if (m_isDown && m_isOver && !IsDisabled()) {
        x += m_pressOffsetX;
        y += m_pressOffsetY;
    }
    g->WriteWordWrappedAt(x, y, m_label, w, m_justification);
}
