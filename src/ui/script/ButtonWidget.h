#pragma once
#include <memory>
#include <string>

#include "ui/script/AnimationWidget.h"

class Font;

// The push button: an image, a word-wrapped label whose font follows the state, interface sounds,
// the script variables "disabled", "mouse_over" and "mouse_down", and a state animation launched
// on every change ("<image>_hover", else "button_hover", ...).
class ButtonWidget : public AnimationWidget {
public:
    enum State : int { kNormal = 0, kOver = 1, kDown = 2, kDisabled = 3 };

    ButtonWidget(int x, int y, const std::wstring& imageName, const std::wstring& label, bool translate);
    ~ButtonWidget() override;

    void Draw(Graphics* g) override;
    void SetDisabled(bool disabled) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void MouseDown(int x, int y, int count) override;
    void MouseReleased(int x, int y) override;

    // The button keeps a duplicate of the font (null clears the state's font).
    void SetStateFont(int state, Font* font);
    Font* GetStateFont(int state) const { return m_stateFonts[state].get(); }
    Font* GetCurrentFont() const { return m_font; }
    int GetState() const { return m_state; }
    void UpdateState();
    void LaunchStateAnimation(const std::wstring& state);

    std::wstring m_label;
    // 0 centred, 1 right, anything else left.
    int m_justification = 0;
    bool m_playSounds = true;
    int m_highlightSound = -1;
    int m_pressSound = -1;
    // 0: the button's width; negative: 4096.
    int m_wrapWidth = 0;
    int m_labelOffsetX = 0, m_labelOffsetY = 0;
    // Added to the label while the button is held down.
    int m_pressOffsetX = 1, m_pressOffsetY = 1;

private:
    int WrapWidth() const;

    Font* m_font = nullptr;
    std::unique_ptr<Font> m_stateFonts[4];
    // The fallback made when a label must be drawn without any font.
    std::unique_ptr<Font> m_fallbackFont;
    std::wstring m_prefix;
    int m_state = kNormal;
};
