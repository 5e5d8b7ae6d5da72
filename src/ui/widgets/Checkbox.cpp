/*
 * Turns pointer events into a toggle state or a slider position, stores the result, then tells the
 * optional listener and asks for a redraw. The checkbox picks its image from its state at draw
 * time. A slider drag starts in MouseDown, which records where the thumb was gripped, runs through
 * MouseDrag, and ends in MouseReleased. The private length helpers let one set of handlers serve
 * both orientations.
 */
#include "ui/widgets/Checkbox.h"

#include <cmath>

#include "data/ScriptServices.h"
#include "render/Graphics.h"
#include "ui/widgets/UiHost.h"
#include "ui/widgets/UiPlayedNames.h"

namespace {

void PlayEffect(int id) {
    if (id >= 0) GetUiHost().PlaySoundEffect(id, 0, 1.0);
}

// Cursor numbers of the frame: the arrow and the dragging hand.
constexpr int kArrowCursor = 0;
constexpr int kDragCursor = 2;

}  // namespace

Checkbox::Checkbox(Image* unchecked, Image* uncheckedOver, Image* checked, Image* checkedOver,
                   CheckboxListener* listener)
    : DynamicWidget(0, 0, nullptr, 1.0f),
      m_checkboxListener(listener),
      m_highlightSound(GetAssetService().GetSoundId(ui_names::Sound(L"Highlight"))),
      m_pressSound(GetAssetService().GetSoundId(ui_names::Sound(L"Button"))),
      m_unchecked(unchecked),
      m_checkedImage(checked),
      m_uncheckedOver(uncheckedOver),
      m_checkedOver(checkedOver) {
    SetMouseVisible(true);
    SetWantsHandCursor(true);
}

// With notify set, the listener is called even if the state did not change. It runs after the
// store, so it can read the new state back.
void Checkbox::SetChecked(bool checked, bool notify) {
    m_checked = checked;
    if (notify && m_checkboxListener) m_checkboxListener->OnCheckboxChanged(m_id, checked);
    RequestRedraw();
}

void Checkbox::SetDisabledImages(Image* unchecked, Image* checked) {
    m_uncheckedDisabled = unchecked;
    m_checkedDisabled = checked;
    RequestRedraw();
}

// Disabled beats hover, and a missing image falls through to the next choice: a disabled, checked
// box without a disabled image shows its checked hover image while the pointer is on it.
Image* Checkbox::GetStateImage() const {
    Image* plain = m_checked ? m_checkedImage : m_unchecked;
    Image* disabled = m_checked ? m_checkedDisabled : m_uncheckedDisabled;
    Image* over = m_checked ? m_checkedOver : m_uncheckedOver;
    if (IsDisabled() && disabled) return disabled;
    if (m_isOver && over) return over;
    return plain;
}

void Checkbox::Draw(Graphics* g) {
    if (Image* image = GetStateImage()) g->DrawImageCel(image, 0, 0, 0);
}

// The box is still used after the listener returns, so the listener must not destroy it.
void Checkbox::MouseButtonDown(int, int, int, int) {
    m_checked = !m_checked;
    if (m_checkboxListener) m_checkboxListener->OnCheckboxChanged(m_id, m_checked);
    if (m_playSounds) PlayEffect(m_pressSound);
    RequestRedraw();
}

void Checkbox::MouseEnter() {
    RequestRedraw();
    if (m_playSounds) PlayEffect(m_highlightSound);
}

void Checkbox::MouseLeave() { RequestRedraw(); }

Slider::Slider(Image* track, Image* thumb, SliderListener* listener)
    : DynamicWidget(0, 0, nullptr, 1.0f), m_sliderListener(listener), m_track(track), m_thumb(thumb) {
    SetMouseVisible(true);
}

void Slider::SetValue(double value) {
    // The negated test also catches a value that is not a number, which fails every ordered
    // comparison.
    if (!(value >= 0.0)) {
        m_value = 0.0;
    } else {
        m_value = value > 1.0 ? 1.0 : value;
    }
    RequestRedraw();
}

int Slider::ThumbLength() const {
    if (!m_thumb) return 0;
    return m_horizontal ? m_thumb->GetCelWidth() : m_thumb->GetCelHeight();
}

// The thumb travels only the length it does not cover: length 200, thumb 20 and value 0.5 give 90.
int Slider::ThumbStart() const { return static_cast<int>(double(Length() - ThumbLength()) * m_value); }

void Slider::SetCursor(int number) {
    GetUiHost().SetPointerCursor(number);
}

void Slider::Draw(Graphics* g) {
    if (m_track) {
        g->DrawImageCel(m_track, 0, float((GetWidth() - m_track->GetCelWidth()) / 2),
                        float((GetHeight() - m_track->GetCelHeight()) / 2));
    }
    if (!m_thumb) return;
    const int tw = m_thumb->GetCelWidth(), th = m_thumb->GetCelHeight();
    if (m_horizontal) {
        g->DrawImageCel(m_thumb, 0, float(double(GetWidth() - tw) * m_value), float(double(GetHeight() - th) * 0.5));
    } else {
        g->DrawImageCel(m_thumb, 0, float((GetWidth() - tw) / 2), float(double(GetHeight() - th) * m_value));
    }
}

void Slider::MouseDown(int x, int y, int) {
    const int at = Along(x, y);
    const int t = ThumbStart();
    if (at >= t && at < t + ThumbLength()) {
        SetCursor(kDragCursor);
        // Keeping the grip point stops the thumb from jumping under the pointer: a press at 97 on
        // a thumb starting at 90 stores 7.
        m_dragOffset = at - t;
        m_dragging = true;
        m_moved = false;
    } else if (m_clickJumps) {
        // A zero-length slider has nowhere to jump to.
        if (Length() > 0) SetValue(double(at) / double(Length()));
        // A jump is a complete change, so its release is reported here; m_dragging stays false and
        // later movement does not slide the thumb.
        if (m_sliderListener) {
            m_sliderListener->OnSliderChanged(this, m_value);
            m_sliderListener->OnSliderReleased(this, m_value);
        }
        m_moved = false;
    }
}

void Slider::MouseMove(int x, int y) {
    const int at = Along(x, y);
    const int t = ThumbStart();
    SetCursor(at >= t && at < t + ThumbLength() ? kDragCursor : kArrowCursor);
}

void Slider::MouseDrag(int x, int y) {
    if (!m_dragging) return;
    const int free = Length() - ThumbLength();
    // A thumb that fills the track leaves nothing to slide.
    if (free <= 0) return;
    // The inverse of ThumbStart: pointer at 133, grip 7 and 180 free give 126 / 180 = 0.7.
    double value = double(Along(x, y) - m_dragOffset) / double(free);
    value = value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
    // Leaving before m_moved is set means a grip that never changes the value reports no release.
    if (value == m_value) return;
    m_value = value;
    if (m_sliderListener) m_sliderListener->OnSliderChanged(this, m_value);
    m_moved = true;
    RequestRedraw();
}

void Slider::MouseReleased(int, int) {
    // Must be read before m_dragging is cleared. The change is reported on every release, but
    // OnSliderReleased only after a real drag.
    const bool dragged = m_dragging && m_moved;
    m_dragging = false;
    SetCursor(kArrowCursor);
    if (!m_sliderListener) return;
    m_sliderListener->OnSliderChanged(this, m_value);
    if (dragged) m_sliderListener->OnSliderReleased(this, m_value);
}

void Slider::MouseLeave() {
    // A drag may run outside the slider, so the hand stays until the button comes up.
    if (!m_dragging) SetCursor(kArrowCursor);
}
