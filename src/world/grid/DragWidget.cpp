/*
 * Moves a widget in two ways: by following the pointer and by gliding at a push velocity.
 * StartDrag stores the distance from the widget's position to the pointer in the parent's
 * coordinates, and DragTo subtracts it from later pointer positions. Push turns a point into a
 * velocity that Update applies on each call until it is changed or stopped. The two meet when a
 * dragged child pushes its DragWidget parent: the parent scrolls, and the child's own Update puts
 * it back under the pointer.
 */
#include "world/grid/DragWidget.h"

#include <algorithm>

#include "ui/widgets/UiHost.h"
#include "ui/widgets/WidgetManager.h"

namespace {

// The lower bound of a confined axis: the widget still covers the screen at [limit, 0]. A widget
// smaller than the screen has no such range and is left where it is.
bool ConfinedRange(int screen, int size, float& limit) {
    // A widget 1200 wide on a screen of 800 gives -400, so x may run from -400 to 0; one 600 wide
    // gives 200 and has no range.
    limit = float(screen - size);
    return limit <= 0;
}

// One component of the push velocity: how far past the box edge the point lies, in margins.
float PushComponent(float p, float boxStart, float boxSize, float margin) {
    // Without a margin every point lies on the edge: nothing pushes.
    if (!(margin > 0)) return 0;
    // A point before the box gives a positive value, which moves the widget right or down and
    // brings its near side into view. With a box from 100 to 700 and a margin of 100, 50 gives 0.5
    // and 775 gives -0.75.
    float v = 0;
    if (p < boxStart) {
        v = (boxStart - p) / margin;
    } else if (p > boxStart + boxSize) {
        v = -(p - boxStart - boxSize) / margin;
    }
    // Farther than one margin out, the speed grows no more.
    return std::clamp(v, -1.0f, 1.0f);
}

}  // namespace

// The base class is built first, so the size is known here. The push box starts as a single point
// at the centre with margins of half the size.
DragWidget::DragWidget(const std::wstring& script, int x, int y, bool removeWhenFinished, bool confined)
    : AnimationWidget(script, x, y, removeWhenFinished),
      m_confined(confined),
      m_marginX(float(GetWidth()) / 2),
      m_marginY(float(GetHeight()) / 2),
      m_pushBox(float(GetWidth()) / 2, float(GetHeight()) / 2, 0, 0) {}

// The size is read once: if the image changes later, the margins and the box stay as they are
// until SetPushMargin is called.
DragWidget::DragWidget(int x, int y, Image* image, float opacity, bool confined)
    : AnimationWidget(x, y, image, opacity),
      m_confined(confined),
      m_marginX(float(GetWidth()) / 2),
      m_marginY(float(GetHeight()) / 2),
      m_pushBox(float(GetWidth()) / 2, float(GetHeight()) / 2, 0, 0) {}

void DragWidget::ToParent(int x, int y, int& px, int& py) const {
    const FRect r = LocalToParent(FRect(float(x), float(y), 0, 0));
    px = TruncateScriptNumber(r.x);
    py = TruncateScriptNumber(r.y);
}

void DragWidget::StopParentPush(WidgetContainer* parent) {
    // The cast also gives null for a null parent, so callers need not check.
    if (auto* drag = dynamic_cast<DragWidget*>(parent)) drag->m_velocityX = drag->m_velocityY = 0;
}

void DragWidget::SetDraggable(bool on, bool stopDrag) {
    if (on == m_draggable) return;
    // Without stopDrag the drag goes on, since the mouse handlers look at m_dragging and not at
    // m_draggable.
    if (!on && m_dragging && stopDrag) StopDrag();
    m_draggable = on;
}

void DragWidget::SetPushable(bool on) {
    // The parent keeps its last velocity by itself, so it would glide on once this widget no
    // longer steers it. Note that this method sets m_pushesParent, while SetPushing sets
    // m_pushable.
    if (!on) StopParentPush(GetParent());
    m_pushesParent = on;
}

void DragWidget::SetPushing(bool on) {
    m_pushable = on;
    m_velocityX = m_velocityY = 0;
}

void DragWidget::StartDrag(int x, int y) {
    int px = 0, py = 0;
    ToParent(x, y, px, py);
    // A widget at (100, 50) grabbed at the parent's point (130, 70) stores (30, 20).
    m_grabX = TruncateScriptNumber(float(px) - GetX());
    m_grabY = TruncateScriptNumber(float(py) - GetY());
    m_dragging = true;
}

void DragWidget::StopDrag() {
    // Without this the parent would keep scrolling after the release.
    if (m_pushesParent) StopParentPush(GetParent());
    m_dragging = false;
}

void DragWidget::DragTo(int x, int y) {
    int px = 0, py = 0;
    // Converted before the position changes, because (x, y) is relative to where the widget stands
    // now.
    ToParent(x, y, px, py);
    float nx = float(px) - float(m_grabX), ny = float(py) - float(m_grabY);
    float limit = 0;
    if (m_confined) {
        // A clamped axis moves the grab point instead, so that the widget follows again as soon
        // as the mouse turns back.
        if (ConfinedRange(GetUiHost().GetScreenWidth(), GetWidth(), limit)) {
            // Grabbed at 30 with the pointer at 50, the widget would go to 20 and is held at 0, so
            // the grab point becomes 50. When the pointer returns to 40 the widget moves to -10 at
            // once.
            const float clamped = std::clamp(nx, limit, 0.0f);
            if (clamped != nx) m_grabX = TruncateScriptNumber(float(px) - clamped);
            nx = clamped;
        }
        if (ConfinedRange(GetUiHost().GetScreenHeight(), GetHeight(), limit)) {
            const float clamped = std::clamp(ny, limit, 0.0f);
            if (clamped != ny) m_grabY = TruncateScriptNumber(float(py) - clamped);
            ny = clamped;
        }
    }
    SetPosition(nx, ny);
    RequestRedraw();
    if (m_pushesParent) {
        // The point is already in the parent's coordinates, which is what its Push expects.
        if (auto* parent = dynamic_cast<DragWidget*>(GetParent())) parent->Push(float(px), float(py));
    }
}

void DragWidget::SetPushMargin(float marginX, float marginY) {
    const UiHost& host = GetUiHost();
    // Capping the margin at half the screen keeps the confined box from getting a negative size.
    const float limitX = float(std::min(GetWidth(), host.GetScreenWidth())) / 2;
    const float limitY = float(std::min(GetHeight(), host.GetScreenHeight())) / 2;
    m_marginX = marginX < 0 ? limitX : std::min(marginX, limitX);
    m_marginY = marginY < 0 ? limitY : std::min(marginY, limitY);
    // A confined box stays fixed on the screen, so its place within the widget depends on the
    // position: at x = -300 with a margin of 160 it starts at 460. Update shifts it during a
    // glide.
    if (m_confined) {
        // The screen less its margins, in this widget's coordinates.
        m_pushBox = FRect(m_marginX - GetX(), m_marginY - GetY(), float(host.GetScreenWidth()) - 2 * m_marginX,
                          float(host.GetScreenHeight()) - 2 * m_marginY);
    } else {
        m_pushBox = FRect(m_marginX, m_marginY, float(GetWidth()) - 2 * m_marginX, float(GetHeight()) - 2 * m_marginY);
    }
}

void DragWidget::Push(float x, float y) {
    // Replaces the old velocity instead of adding to it. A component of 0.5 at speed 5 moves the
    // widget 2.5 per update.
    m_velocityX = PushComponent(x, m_pushBox.x, m_pushBox.width, m_marginX) * m_pushSpeed;
    m_velocityY = PushComponent(y, m_pushBox.y, m_pushBox.height, m_marginY) * m_pushSpeed;
}

void DragWidget::Update() {
    AnimationWidget::Update();
    if (m_draggable && m_dragging && m_pushesParent) {
        // The parent scrolls under a still mouse: the dragged widget stays under it.
        if (WidgetManager* manager = GetManager()) {
            // A still mouse sends no move events, so the pointer is asked for. The DragTo below
            // also renews the push on the parent.
            int sx = 0, sy = 0;
            manager->GetPointerPosition(WidgetManager::kMouseSource, sx, sy);
            const FPoint local = ScreenToLocalPoint(float(sx), float(sy));
            DragTo(TruncateScriptNumber(local.x), TruncateScriptNumber(local.y));
        }
    }
    if (m_velocityX == 0 && m_velocityY == 0) return;
    float nx = GetX() + m_velocityX, ny = GetY() + m_velocityY;
    if (m_confined) {
        float limit = 0;
        // At the end of the range the position is held, but the velocity stays until the next Push
        // or stop.
        if (ConfinedRange(GetUiHost().GetScreenWidth(), GetWidth(), limit)) nx = std::clamp(nx, limit, 0.0f);
        if (ConfinedRange(GetUiHost().GetScreenHeight(), GetHeight(), limit)) ny = std::clamp(ny, limit, 0.0f);
        m_pushBox.x = m_marginX - nx;
        m_pushBox.y = m_marginY - ny;
    }
    SetPosition(nx, ny);
    RequestRedraw();
}

int DragWidget::OwnQuietTicks() const {
    // Zero asks for an update without delay. The conditions repeat those under which Update has
    // work of its own, and the two must be changed together.
    const bool scrolling = m_draggable && m_dragging && m_pushesParent;
    return scrolling || m_velocityX != 0 || m_velocityY != 0 ? 0 : AnimationWidget::OwnQuietTicks();
}

void DragWidget::MouseMove(int x, int y) {
    AnimationWidget::MouseMove(x, y);
    if (m_dragging) DragTo(x, y);
    if (m_pushable) Push(float(x), float(y));
}

void DragWidget::MouseDown(int x, int y, int count) {
    AnimationWidget::MouseDown(x, y, count);
    // A single press of the left button.
    if (m_draggable && !m_dragging && count == 1) StartDrag(x, y);
}

void DragWidget::MouseReleased(int x, int y) {
    AnimationWidget::MouseReleased(x, y);
    if (m_dragging) StopDrag();
}

void DragWidget::MouseDrag(int x, int y) {
    AnimationWidget::MouseDrag(x, y);
    // MouseMove does the same, so a drag that began without a button press follows the pointer
    // too.
    if (m_dragging) DragTo(x, y);
}

bool DragWidget::HitTest(float x, float y) const {
    // The pointer may run ahead of a dragged widget.
    if (m_dragging) return true;
    if (!AnimationWidget::HitTest(x, y)) return false;
    Image* image = GetImage();
    // Here the base class's answer is taken as final, with no further check against the frame.
    if (image && HasAlphaHitTest() && image->CanGetBits()) return true;
    // Decided by the rectangle alone: only the visible part of the cel counts.
    const float left = GetFrameOffsetX(), top = GetFrameOffsetY();
    return left <= x && x <= left + GetFrameWidth() && top <= y && y <= top + GetFrameHeight();
}

void DragWidget::OnRemovedFromParent(WidgetContainer* parent) {
    // Removal does not pass through StopDrag, so the parent's push is ended here.
    if (m_pushesParent) StopParentPush(parent);
    AnimationWidget::OnRemovedFromParent(parent);
}

std::span<const PropertyRow<DragWidget>> DragWidget::PropertyRows() {
    using Row = PropertyRow<DragWidget>;
    static constexpr Row kRows[] = {
        Row::Member<&DragWidget::m_draggable>(L"draggable"),
        Row::Member<&DragWidget::m_dragging>(L"dragging"),
        Row::Member<&DragWidget::m_pushable>(L"pushable"),
        Row::Computed(L"bounding_box_offset_x", [](DragWidget& w) { return PropertyValue(w.GetFrameOffsetX()); }),
        Row::Computed(L"bounding_box_offset_y", [](DragWidget& w) { return PropertyValue(w.GetFrameOffsetY()); }),
        Row::Computed(L"bounding_box_width", [](DragWidget& w) { return PropertyValue(w.GetFrameWidth()); }),
        Row::Computed(L"bounding_box_height", [](DragWidget& w) { return PropertyValue(w.GetFrameHeight()); }),
        Row::Computed(L"bounding_box_center_x",
                      [](DragWidget& w) { return PropertyValue(w.GetFrameOffsetX() + w.GetFrameWidth() * 0.5f); }),
        Row::Computed(L"bounding_box_center_y",
                      [](DragWidget& w) { return PropertyValue(w.GetFrameOffsetY() + w.GetFrameHeight() * 0.5f); }),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool DragWidget::FindProperty(const std::wstring& name, PropertyValue& out) {
    // The rows above are looked up first and hide a base class property of the same name.
    return ReadPropertyRow(PropertyRows(), *this, name, out) || AnimationWidget::FindProperty(name, out);
}
