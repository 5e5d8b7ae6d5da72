#pragma once
#include <string>

#include "core/Rect.h"
#include "ui/script/AnimationWidget.h"

class Image;

// A sign over a widget the player should look at: an icon above the target, kept inside a bounds
// rectangle, and an arrow that turns toward the target once the sign was pushed away from it. The
// icon and the arrow are centred on the reminder's own position.
class Reminder : public AnimationWidget {
public:
    // The bounds start as the screen; each "reminder_bounds_x", "_y", "_width", "_height" global
    // that is defined replaces its side.
    Reminder(Widget* target, Image* icon, Image* arrow, const std::wstring& animation);

    void Update() override;
    // It follows its target on every tick.
    int OwnQuietTicks() const override { return 0; }

    // In the parent's coordinates.
    void SetBounds(const FRect& bounds) { m_bounds = bounds; }
    const FRect& GetBounds() const { return m_bounds; }
    // The target while it lives; null once it has gone, also when another widget took its address.
    Widget* GetTarget() const;
    int GetTargetId() const { return m_targetId; }
    DynamicWidget* GetIcon() const { return m_icon; }
    DynamicWidget* GetArrow() const { return m_arrow; }

private:
    // A child centred on the reminder's origin, under its script name.
    DynamicWidget* AddCentredChild(const std::wstring& name, Image* image);

    // Kept with its id: the target may go before the reminder does.
    Widget* m_target;
    int m_targetId;
    DynamicWidget* m_icon = nullptr;
    DynamicWidget* m_arrow = nullptr;
    FRect m_bounds;
};
