#pragma once
#include <cstdint>

class Widget;
class WidgetManager;

// One pointer of the widget manager (the mouse is pointer 0): the widget it is over, the widget
// that took its press and the buttons held there. Coordinates are screen pixels.
class PointerState {
public:
    // Button bits of the two masks.
    static constexpr uint32_t kLeft = 1, kRight = 2, kMiddle = 4;

    PointerState(WidgetManager& manager, int id) : m_manager(manager), m_id(id) {}

    void EnterWidget(Widget* widget);
    void LeaveWidget(Widget* widget);
    // Over whatever enabled widget is at the point now.
    void MoveTo(int x, int y);
    // found is the widget at the point and (localX, localY) the point in its coordinates.
    void SetOverWidget(Widget* found, int x, int y, int localX, int localY);
    void MouseMove(int x, int y, Widget* found, int localX, int localY);
    void MouseDrag(int x, int y, Widget* found);
    bool MouseDown(int x, int y, int count);
    bool MouseUp(int x, int y, int count);
    void MouseWheel(int delta);
    // The widget holding buttons gets them back up, as if released where the pointer is.
    void ReleaseButtons();
    // The widget takes these buttons as if they had been pressed on it: the pointer's drags and
    // the release go to it from now on.
    void HoldButtonsOn(Widget* widget, uint32_t buttons);
    void ForgetWidget(Widget* widget);
    void RecheckOverWidget();
    // Leaves the over widget when a modal layer with these masks hides it.
    void LeaveIfBelowModal(uint32_t addMask, uint32_t removeMask);

    int GetId() const { return m_id; }
    Widget* GetDownWidget() const { return m_downWidget; }
    Widget* GetOverWidget() const { return m_overWidget; }
    uint32_t GetHeldButtons() const { return m_heldButtons; }
    uint32_t GetPressedButtons() const { return m_pressedButtons; }
    void ClearPressedButtons() { m_pressedButtons = 0; }
    int GetLastPressedButton() const { return m_lastPressedButton; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    bool HasPosition() const { return m_hasPosition; }
    void ForgetPosition() { m_hasPosition = false; }
    bool IsSeen() const { return m_seen; }
    void SetSeen() { m_seen = true; }

private:
    void SendButtonUps(Widget* widget, uint32_t mask);
    // Clears the over widget and leaves it.
    void LeaveOverWidget();

    WidgetManager& m_manager;
    int m_id;
    Widget* m_downWidget = nullptr;
    Widget* m_overWidget = nullptr;
    uint32_t m_heldButtons = 0;
    uint32_t m_pressedButtons = 0;
    // 1 left, -1 right, 0 middle.
    int m_lastPressedButton = 0;
    int m_x = 0;
    int m_y = 0;
    bool m_hasPosition = false;
    bool m_seen = false;
};
