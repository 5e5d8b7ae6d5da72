#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "ui/widgets/RectWidget.h"

class Font;

// A multi-line text field: word-wrapped lines and, when framed, an outline and a vertical scroll
// bar (arrows, track, a thumb to drag) besides the wheel. Unless it is read-only it takes the
// focus and a caret: typing, Enter, Backspace, Delete, the arrows, Home and End. Line breaks are
// '\n'; a '\r' is dropped. Colours: 0 background, 1 outline, 2 text, 3 caret.
class TextArea : public ColorWidget {
public:
    static constexpr int kBackgroundColor = 0, kOutlineColor = 1, kTextColor = 2, kCaretColor = 3;
    static constexpr int kScrollBarWidth = 16;

    // The font is the caller's and must outlive the field.
    TextArea(Font* font, bool readOnly, bool framed);

    // The caret goes to the start and the view to the first line.
    void SetText(const std::wstring& text);
    const std::wstring& GetText() const { return m_text; }
    bool IsReadOnly() const { return m_readOnly; }

    int GetCursor() const { return m_cursor; }
    void SetCursor(int cursor);
    int GetLineCount();
    // Lines the field shows at once.
    int GetVisibleLineCount() const;
    int GetFirstLine() const { return m_firstLine; }
    // Kept within the lines there are to show.
    void ScrollTo(int line);

    bool WantsFocus() const override { return !m_readOnly; }
    void Draw(Graphics* g) override;
    void KeyDown(int key) override;
    void KeyChar(wchar_t c) override;
    void MouseButtonDown(int x, int y, int button, int clicks) override;
    void MouseButtonUp(int x, int y, int button, int clicks) override;
    void MouseDrag(int x, int y) override;
    void MouseWheel(int notches) override;

private:
    struct Line {
        size_t start;
        size_t end;  // past the last character shown, before any '\n'
    };

    void Layout();
    int LineHeight() const;
    int TextWidth() const;
    int LineOfIndex(size_t index);
    int IndexAt(int x, int y);
    int WidthOf(size_t from, size_t to) const;
    void Insert(const std::wstring& text);
    void ScrollToCursor();
    int MaxFirstLine();
    // The scroll bar's thumb: top and height within the track.
    void ThumbBounds(int& top, int& height);
    void ScrollToThumb(int y);

    Font* m_font;
    bool m_readOnly;
    bool m_framed;
    std::wstring m_text;
    std::vector<Line> m_lines;
    int m_layoutWidth = -1;  // the text width the lines were made for; -1 after a change
    int m_cursor = 0;
    int m_firstLine = 0;
    bool m_draggingThumb = false;
    int m_dragOffset = 0;
};
