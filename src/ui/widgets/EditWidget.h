#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/EditListener.h"
#include "app/WidgetRoot.h"
#include "ui/widgets/RectWidget.h"

class Font;

// The single-line text field: caret, selection, horizontal scrolling, a one-step undo, the
// clipboard, password masking and limits in characters and in pixels. Colours: 0 background,
// 1 outline, 2 text, 3 selection and caret, 4 selected text.
class EditWidget : public ColorWidget {
public:
    static constexpr int kBackgroundColor = 0, kOutlineColor = 1, kTextColor = 2, kSelectionColor = 3,
                         kSelectedTextColor = 4;

    explicit EditWidget(EditListener* listener);
    ~EditWidget() override;

    // The whole text ends up selected, the cursor at its end.
    void SetText(const std::wstring& text, bool resetScroll);
    const std::wstring& GetText() const { return m_text; }
    // The field keeps a duplicate; with the flag the font also limits the width.
    void SetFont(Font* font, bool addAsWidthLimit);
    // The font measures at most `limit` pixels of text; a limit of 0 or less uses the maximum width.
    void AddWidthLimitFont(Font* font, int limit);
    const std::wstring& GetDisplayText();
    void ResizeField(float x, float y, int width, int height);

    void SetMaxChars(int count) { m_maxChars = count; }
    void SetMaxPixels(int width) { m_maxPixels = width; }
    void SetPasswordChar(wchar_t c) { m_passwordChar = c; }
    int GetCursor() const { return m_cursor; }
    int GetAnchor() const { return m_anchor; }
    int GetFirstVisible() const { return m_firstVisible; }
    bool IsCaretVisible() const { return m_caretVisible; }
    void SetCursorAndAnchor(int cursor, int anchor);

    static bool IsWordChar(wchar_t c);
    int GetCharIndexAtX(int x, int y);
    void ScrollToCursor(bool fast);
    void SelectWordAtCursor();
    void ProcessKey(int key, wchar_t c);

    bool WantsFocus() const override { return false; }
    void Update() override;
    // The caret blinks while it has the focus.
    // Without the focus its ticks do nothing.
    int OwnQuietTicks() const override { return m_hasFocus ? 0 : WidgetRoot::kQuietForever; }
    void Draw(Graphics* g) override;
    void KeyDown(int key) override;
    void KeyChar(wchar_t c) override;
    void MouseButtonDown(int x, int y, int button, int clicks) override;
    void MouseButtonUp(int x, int y, int button, int clicks) override;
    void MouseDrag(int x, int y) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void OnFocusGained() override;
    void OnFocusLost() override;
    void OnRemovedFromManager(WidgetManager* manager) override;

    EditListener* m_listener;
    bool m_showSelectionUnfocused = false;
    int m_blinkPeriod = 40;

private:
    int TextWidth(int from, int to);
    bool HasSelection() const { return m_anchor >= 0 && m_anchor != m_cursor; }
    int SelectionStart() const { return std::min(m_anchor, m_cursor); }
    int SelectionEnd() const { return std::max(m_anchor, m_cursor); }
    bool IsKeyHeld(int key) const;
    void DeleteSelection();
    // The text is too wide for a limit font or the maximum width.
    bool TooWide();

    std::wstring m_text;
    std::wstring m_displayText;
    std::unique_ptr<Font> m_font;
    std::vector<std::pair<std::unique_ptr<Font>, int>> m_widthLimitFonts;
    bool m_caretVisible = false;
    bool m_doubleClickSelecting = false;
    int m_cursor = 0;
    int m_anchor = -1;
    int m_blinkCounter = 0;
    int m_firstVisible = 0;
    int m_maxChars = -1;
    int m_maxPixels = -1;
    wchar_t m_passwordChar = 0;
    std::wstring m_undoText;
    int m_undoCursor = 0;
    int m_undoAnchor = 0;
    int m_lastEditPosition = 0;
};
