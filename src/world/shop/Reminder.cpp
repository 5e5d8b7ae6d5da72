#include "world/shop/Reminder.h"

#include <algorithm>
#include <cmath>

#include "data/GlobalValues.h"
#include "ui/widgets/UiHost.h"
#include "world/grid/DragWidget.h"
#include "world/shop/ShopPlayedNames.h"

namespace {

// The upper limit wins when the range is empty (bounds narrower than the arrow).
float ClampUpperWins(float v, float lo, float hi) {
    const float low = std::max(v, lo);
    return low >= hi ? hi : low;
}

// The point (x, y) of `from` in the coordinates of `to`, through the screen.
FPoint Convert(const Widget& from, const WidgetContainer& to, float x, float y) {
    const FRect onScreen = from.LocalToScreenRect(FRect(x, y, 1, 1));
    const FRect local = to.ScreenToLocalRect(onScreen);
    return FPoint(local.x, local.y);
}

}  // namespace

Reminder::Reminder(Widget* target, Image* icon, Image* arrow, const std::wstring& animation)
    : AnimationWidget(animation, 0, 0, false), m_target(target), m_targetId(target ? target->m_id : 0) {
    m_bounds = FRect(0, 0, float(GetUiHost().GetScreenWidth()), float(GetUiHost().GetScreenHeight()));
    float* sides[] = {&m_bounds.x, &m_bounds.y, &m_bounds.width, &m_bounds.height};
    const wchar_t* names[] = {shop_names::Constant(L"reminder_bounds_x"), shop_names::Constant(L"reminder_bounds_y"),
                              shop_names::Constant(L"reminder_bounds_width"),
                              shop_names::Constant(L"reminder_bounds_height")};
    for (int i = 0; i < 4; ++i)
        if (gGlobalValues.IsDefined(names[i])) *sides[i] = GetGlobalValue(names[i]).ToReal();
    SetVariable(L"target", WidgetValue(dynamic_cast<DynamicWidget*>(target)));
    m_arrow = AddCentredChild(L"arrow", arrow);
    m_icon = AddCentredChild(L"icon", icon);
    // The icon takes the mouse: an outfit dropped on it restocks the shelf it points at.
    m_icon->SetMouseVisible(true);
}

DynamicWidget* Reminder::AddCentredChild(const std::wstring& name, Image* image) {
    auto* child = new DynamicWidget(0, 0, image, 1.0f);
    child->Move(-float(child->GetWidth()) * 0.5f, -float(child->GetHeight()) * 0.5f);
    AddNamedChild(name, child);
    return child;
}

Widget* Reminder::GetTarget() const {
    return IsLiveWidget(m_target) && m_target->m_id == m_targetId ? m_target : nullptr;
}

void Reminder::Update() {
    AnimationWidget::Update();
    Widget* target = GetTarget();
    WidgetContainer* parent = GetParent();
    // The grid takes away a reminder whose target went; until then it points at nothing.
    if (!target) {
        SetVisible(false);
        return;
    }
    if (!parent || !IsLiveWidget(m_icon) || !IsLiveWidget(m_arrow)) return;

    float midX = float(target->GetWidth()) * 0.5f, midY = float(target->GetHeight()) * 0.5f;
    float topY = 0;
    if (auto* drag = dynamic_cast<DragWidget*>(target)) {
        midX = drag->GetFrameCenterX();
        topY = drag->GetFrameOffsetY();
        midY = topY + drag->GetFrameHeight() * 0.5f;
    }
    const FPoint middle = Convert(*target, *parent, midX, midY);
    const FPoint top = Convert(*target, *parent, midX, topY);

    const float ah = float(m_arrow->GetHeight()) / 2, ih = float(m_icon->GetHeight()) / 2;
    const float x = ClampUpperWins(top.x, m_bounds.x + ah, m_bounds.x + m_bounds.width - ah);
    const float y = ClampUpperWins(top.y - ih, m_bounds.y + ah, m_bounds.y + m_bounds.height - ah);
    SetPosition(x, y);
    RequestRedraw();

    // Screen y grows downwards: dy is positive when the target is above.
    const float dx = middle.x - x, dy = y - middle.y;
    const float f = float(m_icon->GetHeight()) < ah && y < middle.y ? 2.0f : 1.0f;
    if (dx * dx + dy * dy < f * ah * ah) {
        m_arrow->SetVisible(false);
        return;
    }
    m_arrow->SetVisible(true);
    const float length = std::sqrt(dx * dx + dy * dy);
    const float nx = length > 0 ? dx / length : 0, ny = length > 0 ? dy / length : 0;
    // Rounding can put the cosine past 1, whose arc cosine is not a number.
    float angle = std::acos(std::clamp(ny, -1.0f, 1.0f)) * 180.0f / 3.1415927f;
    if (nx > 0) angle = -angle;
    m_arrow->SetRotation(angle);
}
