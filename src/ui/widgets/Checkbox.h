#pragma once
#include "app/CheckboxListener.h"
#include "app/SliderListener.h"
#include "ui/widgets/DynamicWidget.h"

// A toggle drawn from four images (unchecked, checked, each plain and under the pointer) and,
// when set, two disabled ones. Any mouse button toggles it.
class Checkbox : public DynamicWidget {
public:
    Checkbox(Image* unchecked, Image* uncheckedOver, Image* checked, Image* checkedOver, CheckboxListener* listener);

    void SetChecked(bool checked, bool notify);
    bool IsChecked() const { return m_checked; }
    void SetDisabledImages(Image* unchecked, Image* checked);
    // The image the current state shows.
    Image* GetStateImage() const;

    void Draw(Graphics* g) override;
    // Presses are the widget's own, never a button listener's.
    void MouseDown(int x, int y, int count) override { Widget::MouseDown(x, y, count); }
    void MouseButtonDown(int x, int y, int button, int clicks) override;
    void MouseEnter() override;
    void MouseLeave() override;

    CheckboxListener* m_checkboxListener;
    bool m_playSounds = true;

private:
    bool m_checked = false;
    int m_highlightSound;
    int m_pressSound;
    Image* m_unchecked;
    Image* m_checkedImage;
    Image* m_uncheckedOver;
    Image* m_checkedOver;
    Image* m_uncheckedDisabled = nullptr;
    Image* m_checkedDisabled = nullptr;
};

// A value in [0, 1] set by dragging the thumb along the track or clicking the track.
class Slider : public DynamicWidget {
public:
    Slider(Image* track, Image* thumb, SliderListener* listener);

    // Out of range stores the nearer end; not a number stores 0.
    void SetValue(double value);
    double GetValue() const { return m_value; }
    bool WantsFocus() const override { return false; }

    void Draw(Graphics* g) override;
    void MouseDown(int x, int y, int count) override;
    void MouseMove(int x, int y) override;
    void MouseDrag(int x, int y) override;
    void MouseReleased(int x, int y) override;
    void MouseLeave() override;

    SliderListener* m_sliderListener;
    bool m_horizontal = true;
    bool m_clickJumps = true;

private:
    int Along(int x, int y) const { return m_horizontal ? x : y; }
    int Length() const { return m_horizontal ? GetWidth() : GetHeight(); }
    int ThumbLength() const;
    int ThumbStart() const;
    void SetCursor(int number);

    double m_value = 0.0;
    Image* m_track;
    Image* m_thumb;
    bool m_dragging = false;
    bool m_moved = false;
    int m_dragOffset = 0;
};
