/*
 * Turns pointer moves, presses and releases into enter, leave, move, drag, down and up calls on
 * widgets. With no button held, the widget at the point becomes the over widget. While a button is
 * held, the down widget gets the drags wherever the pointer is, and a drag leaves the over widget
 * as either the down widget or none. Those two links are plain pointers, so ForgetWidget has to be
 * called while a departing widget is still alive.
 */
#include "ui/widgets/PointerState.h"

#include "app/ToviAppBase.h"
#include "ui/widgets/Widget.h"
#include "ui/widgets/WidgetManager.h"

namespace {

// The button of a signed click count: left for a positive one, right for a negative one, middle
// for 0.
uint32_t ButtonBit(int count) {
    if (count > 0) return PointerState::kLeft;
    return count < 0 ? PointerState::kRight : PointerState::kMiddle;
}

// Cuts toward zero, so -0.5 becomes 0 and not -1.
int Truncated(float v) { return static_cast<int>(v); }

}  // namespace

void PointerState::EnterWidget(Widget* widget) {
    widget->m_isOver = true;
    if (widget->m_wantsHandCursor) widget->ShowHandCursor(true);
    widget->MouseEnter();
}

void PointerState::LeaveWidget(Widget* widget) {
    widget->m_isOver = false;
    ToviAppBase* app = m_manager.GetApp();
    // A hidden cursor is left as it is when the pointer leaves.
    if (widget->m_wantsHandCursor && !(app && app->GetCursor() == kHiddenCursor)) {
        widget->ShowHandCursor(false);
    }
    widget->MouseLeave();
}

void PointerState::LeaveOverWidget() {
    Widget* over = m_overWidget;
    // Cleared before the leave calls, so a handler that comes back here does not leave the same
    // widget twice.
    m_overWidget = nullptr;
    if (over) LeaveWidget(over);
}

void PointerState::MoveTo(int x, int y) {
    float localX = 0, localY = 0;
    Widget* found = m_manager.GetEnabledWidgetAt(float(x), float(y), &localX, &localY);
    // With nothing at the point and nothing to leave, x and y are not stored.
    if (found || m_overWidget) SetOverWidget(found, x, y, Truncated(localX), Truncated(localY));
}

void PointerState::SetOverWidget(Widget* found, int x, int y, int localX, int localY) {
    const bool moved = x != m_x || y != m_y;
    m_x = x;
    m_y = y;
    // A change of widget gives leave, enter and then a move, even at an unchanged point; the same
    // widget hears a move only when the point changed.
    if (found != m_overWidget) {
        LeaveOverWidget();
        m_overWidget = found;
        if (found) {
            EnterWidget(found);
            found->MouseMove(localX, localY);
        }
    } else if (found && moved) {
        found->MouseMove(localX, localY);
    }
}

void PointerState::MouseMove(int x, int y, Widget* found, int localX, int localY) {
    // The held bits count even when the press hit no widget: such moves become drags that enter
    // nothing.
    if (m_heldButtons) {
        MouseDrag(x, y, found);
        return;
    }
    m_hasPosition = true;
    SetOverWidget(found, x, y, localX, localY);
}

void PointerState::MouseDrag(int x, int y, Widget* found) {
    m_hasPosition = true;
    m_x = x;
    m_y = y;
    if (m_overWidget && m_overWidget != m_downWidget) LeaveOverWidget();
    if (Widget* down = m_downWidget) {
        const FPoint local = down->ScreenToLocalPoint(float(x), float(y));
        down->MouseDrag(Truncated(local.x), Truncated(local.y));
    }
    // The drag may have moved things: the widget at the point is looked for again.
    Widget* atPoint = found;
    if (atPoint != m_downWidget) atPoint = m_manager.GetEnabledWidgetAt(float(x), float(y), nullptr, nullptr);
    if (m_downWidget && atPoint == m_downWidget) {
        // Dragging off the pressed widget and back gives it a leave and then a new enter.
        if (!m_overWidget) {
            m_overWidget = m_downWidget;
            EnterWidget(m_overWidget);
        }
    } else {
        LeaveOverWidget();
    }
}

bool PointerState::MouseDown(int x, int y, int count) {
    // With only the left button in use, other presses are reported as handled and change nothing.
    if (count <= 0 && m_manager.IsLeftButtonOnly()) return true;
    const uint32_t bit = ButtonBit(count);
    m_pressedButtons |= bit;
    // The widget is entered before it is pressed. The lookup comes after this, since enter and
    // move handlers may change what lies at the point.
    MoveTo(x, y);
    float localX = 0, localY = 0;
    Widget* found = m_manager.GetEnabledWidgetAt(float(x), float(y), &localX, &localY);
    // With left held on one widget, a right press over another still goes to the first.
    Widget* target = m_downWidget ? m_downWidget : found;
    m_heldButtons |= bit;
    m_lastPressedButton = count > 0 ? 1 : count < 0 ? -1 : 0;
    m_downWidget = target;
    if (!target) return true;
    if (target->WantsFocus()) m_manager.SetFocus(target);
    target->m_isDown = true;
    // A widget still holding another button takes the point in its own coordinates, not in those
    // of the widget under the pointer.
    if (target != found) {
        const FPoint local = target->ScreenToLocalPoint(float(x), float(y));
        localX = local.x;
        localY = local.y;
    }
    target->MouseDown(Truncated(localX), Truncated(localY), count);
    return true;
}

bool PointerState::MouseUp(int x, int y, int count) {
    if (count <= 0 && m_manager.IsLeftButtonOnly()) return true;
    const uint32_t bit = ButtonBit(count);
    m_pressedButtons &= ~bit;
    Widget* down = m_downWidget;
    // An up call needs a recorded press: after ReleaseButtons the real release finds its bit gone
    // and sends none.
    if (down && (m_heldButtons & bit)) {
        m_heldButtons &= ~bit;
        // With left and right held, releasing right keeps the down widget until left comes up too.
        if (!m_heldButtons) m_downWidget = nullptr;
        down->m_isDown = false;
        const FPoint local = down->ScreenToLocalPoint(float(x), float(y));
        down->MouseUp(Truncated(local.x), Truncated(local.y), count);
    } else {
        m_heldButtons &= ~bit;
    }
    // The over widget catches up with the point only now, after the up call.
    MoveTo(x, y);
    return true;
}

void PointerState::MouseWheel(int delta) {
    if (m_overWidget) m_overWidget->MouseWheel(delta);
}

void PointerState::ReleaseButtons() {
    Widget* down = m_downWidget;
    const uint32_t held = m_heldButtons;
    if (!down || !held) return;
    // Both are cleared before the up calls, so a handler that calls ReleaseButtons again finds
    // nothing to release.
    m_downWidget = nullptr;
    m_heldButtons = 0;
    SendButtonUps(down, held);
}

void PointerState::HoldButtonsOn(Widget* widget, uint32_t buttons) {
    if (!widget || !buttons) return;
    // Another widget's buttons go up first, so the held bits belong to one down widget.
    if (m_downWidget && m_downWidget != widget) ReleaseButtons();
    m_downWidget = widget;
    m_heldButtons |= buttons;
    widget->m_isDown = true;
}

void PointerState::SendButtonUps(Widget* widget, uint32_t mask) {
    // The release point in the widget's own coordinates, as a real release gives it.
    const FPoint local = widget->ScreenToLocalPoint(float(m_x), float(m_y));
    constexpr struct {
        uint32_t bit;
        int count;
    } kUps[] = {{kLeft, 1}, {kRight, -1}, {kMiddle, 0}};
    // One up call per held button: a mask of 3 sends left (1) and then right (-1).
    for (const auto& up : kUps) {
        if (!(mask & up.bit)) continue;
        widget->m_isDown = false;
        widget->MouseUp(Truncated(local.x), Truncated(local.y), up.count);
    }
}

void PointerState::ForgetWidget(Widget* widget) {
    if (widget == m_overWidget) LeaveOverWidget();
    if (widget == m_downWidget) {
        m_downWidget = nullptr;
        const uint32_t held = m_heldButtons;
        m_heldButtons = 0;
        SendButtonUps(widget, held);
    }
}

void PointerState::RecheckOverWidget() {
    if (m_heldButtons) return;
    if (!m_downWidget) {
        // The point is unchanged, so a widget still under it hears nothing; one that appeared
        // there is entered.
        if (m_hasPosition) MoveTo(m_x, m_y);
    } else if (m_overWidget &&
               m_manager.GetEnabledWidgetAt(float(m_x), float(m_y), nullptr, nullptr) != m_downWidget) {
        LeaveOverWidget();
    }
}

void PointerState::LeaveIfBelowModal(uint32_t, uint32_t removeMask) {
    if (m_overWidget && (removeMask & kPassMouse) && m_manager.ComesBefore(m_overWidget, m_manager.GetModalWidget())) {
        LeaveOverWidget();
    }
}
