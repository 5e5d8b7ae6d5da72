#pragma once
#include <string>

#include "core/Rect.h"
#include "ui/script/AnimationWidget.h"

// A scripted widget the player can drag, and that scrolls itself or its parent while a point
// stays near the edge of its push box. A confined widget is larger than the screen and may only
// move so far that it still covers it.
class DragWidget : public AnimationWidget {
public:
    DragWidget(const std::wstring& script, int x, int y, bool removeWhenFinished, bool confined);
    // Showing the image; opacity is its factor.
    DragWidget(int x, int y, Image* image, float opacity, bool confined);

    // Widget and AnimationWidget.
    void Update() override;
    // Busy while it glides or a drag scrolls its parent; otherwise as its script.
    int OwnQuietTicks() const override;
    void MouseMove(int x, int y) override;
    void MouseDown(int x, int y, int count) override;
    void MouseReleased(int x, int y) override;
    void MouseDrag(int x, int y) override;
    bool HitTest(float x, float y) const override;
    void OnRemovedFromParent(WidgetContainer* parent) override;
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<DragWidget>> PropertyRows();

    // Switching off during a drag ends it only with stopDrag.
    virtual void SetDraggable(bool on, bool stopDrag);
    // Whether this widget's drags push its parent.
    virtual void SetPushable(bool on);
    // (x, y) in this widget's coordinates.
    virtual void StartDrag(int x, int y);
    virtual void StopDrag();
    // Whether mouse moves over this widget push it.
    virtual void SetPushing(bool on);
    // A negative margin takes the largest: half the smaller of the widget and the screen.
    virtual void SetPushMargin(float marginX, float marginY);
    // (x, y) in this widget's coordinates.
    virtual void DragTo(int x, int y);
    // Sets the push velocity from a point in this widget's coordinates.
    virtual void Push(float x, float y);

    bool IsConfined() const { return m_confined; }
    bool IsDraggable() const { return m_draggable; }
    bool IsDragging() const { return m_dragging; }
    bool PushesParent() const { return m_pushesParent; }
    bool IsPushable() const { return m_pushable; }
    float GetPushSpeed() const { return m_pushSpeed; }
    void SetPushSpeed(float speed) { m_pushSpeed = speed; }
    int GetGrabOffsetX() const { return m_grabX; }
    int GetGrabOffsetY() const { return m_grabY; }
    float GetPushMarginX() const { return m_marginX; }
    float GetPushMarginY() const { return m_marginY; }
    const FRect& GetPushBox() const { return m_pushBox; }
    float GetPushVelocityX() const { return m_velocityX; }
    float GetPushVelocityY() const { return m_velocityY; }

private:
    // The point in the parent's coordinates, truncated.
    void ToParent(int x, int y, int& px, int& py) const;
    // Stops the parent's push, when the parent is a DragWidget.
    void StopParentPush(WidgetContainer* parent);

    float m_pushSpeed = 5.0f;
    bool m_confined;
    bool m_draggable = true;
    bool m_dragging = false;
    bool m_pushesParent = false;
    int m_grabX = 0;
    int m_grabY = 0;
    bool m_pushable = false;
    float m_marginX;
    float m_marginY;
    FRect m_pushBox;
    float m_velocityX = 0;
    float m_velocityY = 0;
};
