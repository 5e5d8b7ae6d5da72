#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/CheckboxListener.h"
#include "app/SliderListener.h"
#include "core/Rect.h"
#include "render/GraphicsState.h"
#include "ui/PopupMenu.h"

class Checkbox;
class Slider;

// The options dialog: music and sound volumes and the mouse speed on sliders that act while they
// move, and three boxes (custom cursors, full screen, stretched screen) that act when it closes.
// The mouse speed is the game's own: it is stored and reported, never given to the desktop.
class OptionsMenu : public DialogMenu, public SliderListener, public CheckboxListener {
public:
    // returnName says where it was opened from ("main_menu", "in_game"): that script variable is
    // set to true for the "options_menu" script.
    explicit OptionsMenu(const std::wstring& returnName);

    void Draw(Graphics* g) override;
    void DrawAll(PassFlags& flags, Graphics* g) override;
    void Close() override;
    void OnSliderChanged(Slider* slider, double value) override;
    void OnSliderReleased(Slider* slider, double value) override;
    void OnCheckboxChanged(int id, bool checked) override;

    const std::wstring& GetReturnName() const { return m_returnName; }
    Slider* GetMusicSlider() const { return m_musicSlider; }
    Slider* GetSoundSlider() const { return m_soundSlider; }
    Slider* GetMouseSpeedSlider() const { return m_mouseSpeedSlider; }
    Checkbox* GetCustomCursorsBox() const { return m_customCursorsBox; }
    Checkbox* GetFullScreenBox() const { return m_fullScreenBox; }
    Checkbox* GetStretchScreenBox() const { return m_stretchScreenBox; }

    // A shown control's label: its text and where its letters go, in the dialog's coordinates.
    struct Label {
        std::wstring text;
        Rect box;
        int baseline;
    };
    std::vector<Label> GetLabels() const;

    // The mouse speed (1 to 20) a slider position stands for, and back.
    static int MouseSpeedFor(double value) { return static_cast<int>(value * 19.0 + 1.5); }
    static double SliderValueFor(int mouseSpeed) { return (mouseSpeed - 1) / 19.0; }

private:
    Slider* MakeSlider(int x, int y, double value);
    Checkbox* MakeCheckbox(int x, int y, bool checked);
    void UpdateVisibility();
    void DrawLabels(Graphics* g);

    std::wstring m_returnName;
    // Children of the dialog: they live as long as it does.
    Slider* m_musicSlider;
    Slider* m_soundSlider;
    Slider* m_mouseSpeedSlider;
    Checkbox* m_customCursorsBox;
    Checkbox* m_fullScreenBox;
    Checkbox* m_stretchScreenBox;
    // Where Draw drew the panel: the labels go there once the children are drawn, so that what
    // the script lays over the panel does not hide them.
    std::optional<GraphicsState> m_labelState;
};
