/*
 * Shows or edits text of many lines, wrapped to the field's width, with a scroll bar when framed.
 * m_lines holds index ranges into m_text, and Layout rebuilds them only when the width changed or
 * m_layoutWidth was set to -1, so a change of the text must reset it before the lines are read.
 * Edits and cursor keys move m_cursor, an index into m_text, and ScrollToCursor then brings it
 * into view. Wheel, thumb and bar clicks go through ScrollTo, which keeps m_firstLine in range.
 */
#include "ui/widgets/TextArea.h"

#include <algorithm>

#include "platform/Messages.h"
#include "render/Font.h"
#include "render/Graphics.h"

namespace {

constexpr int kInsetX = 3;
constexpr int kInsetY = 2;
constexpr int kWheelLines = 3;

bool IsBreak(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

TextArea::TextArea(Font* font, bool readOnly, bool framed) : m_font(font), m_readOnly(readOnly), m_framed(framed) {
    ResetColors();
    SetMouseVisible(true);
}

void TextArea::SetText(const std::wstring& text) {
    m_text.clear();
    m_text.reserve(text.size());
    for (wchar_t c : text) {
        // Line ends become a bare newline, the one break that Layout knows.
        if (c != L'\r') m_text += c;
    }
    m_cursor = 0;
    m_firstLine = 0;
    // TextWidth is at least 1, so -1 never matches it and the next Layout rebuilds.
    m_layoutWidth = -1;
    RequestRedraw();
}

void TextArea::SetCursor(int cursor) {
    m_cursor = std::clamp(cursor, 0, static_cast<int>(m_text.size()));
    ScrollToCursor();
    RequestRedraw();
}

int TextArea::LineHeight() const {
    // At least 1, because other methods divide by it.
    return m_font ? std::max(1, static_cast<int>(m_font->GetLineSpacing())) : 1;
}

// The bar's strip stays free even when nothing scrolls, so the wrapping does not depend on the
// line count.
int TextArea::TextWidth() const { return std::max(1, GetWidth() - 2 * kInsetX - (m_framed ? kScrollBarWidth : 0)); }

// Counts whole lines: a height of 50 with a spacing of 15 gives 46 / 15 = 3.
int TextArea::GetVisibleLineCount() const { return std::max(1, (GetHeight() - 2 * kInsetY) / LineHeight()); }

int TextArea::WidthOf(size_t from, size_t to) const {
    if (!m_font) return 0;
    float width = 0;
    for (size_t i = from; i < to && i < m_text.size(); ++i) width += m_font->GetCharWidth(m_text[i]);
    return static_cast<int>(width);
}

// Greedy wrapping: a line breaks after its last blank that still fits, or inside a word that is
// wider than the whole field.
void TextArea::Layout() {
    const int room = TextWidth();
    if (m_layoutWidth == room) return;
    m_layoutWidth = room;
    m_lines.clear();
    size_t start = 0;
    while (true) {
        size_t i = start;
        size_t lastBreak = std::wstring::npos;
        float width = 0;
        while (i < m_text.size() && m_text[i] != L'\n') {
            const float w = m_font ? m_font->GetCharWidth(m_text[i]) : 0.0f;
            // A blank that does not fit stays at the end of its line instead of starting the next.
            // The test i > start lets a single character wider than the field through; without it
            // the line would be empty and the loop would never move on.
            if (width + w > float(room) && i > start && !IsBreak(m_text[i])) break;
            width += w;
            if (IsBreak(m_text[i])) lastBreak = i;
            ++i;
        }
        if (i >= m_text.size() || m_text[i] == L'\n') {
            // The newline belongs to no line: "ab\ncd" gives {0, 2} and {3, 5}. Empty text gives
            // {0, 0} and a final newline gives an empty last line, so m_lines is never empty after
            // Layout, as its readers rely on.
            m_lines.push_back({start, i});
            if (i >= m_text.size()) break;
            start = i + 1;
            continue;
        }
        // With room for five equal characters, "one two" breaks at the w; the last blank is at 3,
        // so the lines are {0, 4} and {4, 7}.
        const size_t end = lastBreak != std::wstring::npos ? lastBreak + 1 : i;
        m_lines.push_back({start, end});
        start = end;
    }
}

int TextArea::GetLineCount() {
    Layout();
    return static_cast<int>(m_lines.size());
}

int TextArea::LineOfIndex(size_t index) {
    Layout();
    for (size_t line = 0; line + 1 < m_lines.size(); ++line) {
        // The end of a wrapped line is also the start of the next: the caret shows on the next.
        if (index < m_lines[line + 1].start) return static_cast<int>(line);
    }
    return static_cast<int>(m_lines.size()) - 1;
}

int TextArea::IndexAt(int x, int y) {
    Layout();
    // A point below the text picks the last line.
    const int line = std::clamp(m_firstLine + (y - kInsetY) / LineHeight(), 0, static_cast<int>(m_lines.size()) - 1);
    const Line& l = m_lines[static_cast<size_t>(line)];
    float left = float(kInsetX);
    for (size_t i = l.start; i < l.end; ++i) {
        const float w = m_font ? m_font->GetCharWidth(m_text[i]) : 0.0f;
        // The nearer edge of a character wins: with characters 10 wide, x = 17 gives the second
        // position of the line and x = 19 the third.
        if (float(x) < left + w / 2) return static_cast<int>(i);
        left += w;
    }
    return static_cast<int>(l.end);
}

int TextArea::MaxFirstLine() { return std::max(0, GetLineCount() - GetVisibleLineCount()); }

void TextArea::ScrollTo(int line) {
    const int first = std::clamp(line, 0, MaxFirstLine());
    if (first == m_firstLine) return;
    m_firstLine = first;
    RequestRedraw();
}

void TextArea::ScrollToCursor() {
    const int line = LineOfIndex(static_cast<size_t>(m_cursor));
    if (line < m_firstLine) ScrollTo(line);
    if (line >= m_firstLine + GetVisibleLineCount()) ScrollTo(line - GetVisibleLineCount() + 1);
}

void TextArea::Insert(const std::wstring& text) {
    m_text.insert(static_cast<size_t>(m_cursor), text);
    m_cursor += static_cast<int>(text.size());
    // Marked stale before ScrollToCursor, which lays the new text out to find the cursor's line.
    m_layoutWidth = -1;
    ScrollToCursor();
    RequestRedraw();
}

void TextArea::KeyChar(wchar_t c) {
    if (m_readOnly) return;
    // Backspace and the other control characters arrive as keys; Enter breaks the line.
    if (c == L'\r') {
        Insert(L"\n");
    } else if (c >= 32 && c != 127) {
        Insert(std::wstring(1, c));
    }
}

void TextArea::KeyDown(int key) {
    using namespace platform;
    // Tab is left to the base class, in a read-only field too; KeyChar drops its character.
    if (key == VK_TAB) {
        ColorWidget::KeyDown(key);
        return;
    }
    // Without editing there is no caret to move, so the keys scroll the view.
    if (m_readOnly) {
        if (key == VK_UP) ScrollTo(m_firstLine - 1);
        if (key == VK_DOWN) ScrollTo(m_firstLine + 1);
        if (key == VK_PRIOR) ScrollTo(m_firstLine - GetVisibleLineCount());
        if (key == VK_NEXT) ScrollTo(m_firstLine + GetVisibleLineCount());
        return;
    }
    Layout();
    const int line = LineOfIndex(static_cast<size_t>(m_cursor));
    // The cases below only mark the layout stale and do not rebuild it, so this reference holds
    // through the switch.
    const Line& l = m_lines[static_cast<size_t>(line)];
    switch (key) {
        case VK_BACK:
            if (m_cursor > 0) {
                m_text.erase(static_cast<size_t>(m_cursor - 1), 1);
                --m_cursor;
                m_layoutWidth = -1;
            }
            break;
        case VK_DELETE:
            if (m_cursor < static_cast<int>(m_text.size())) {
                m_text.erase(static_cast<size_t>(m_cursor), 1);
                m_layoutWidth = -1;
            }
            break;
        case VK_LEFT: m_cursor = std::max(0, m_cursor - 1); break;
        case VK_RIGHT: m_cursor = std::min(static_cast<int>(m_text.size()), m_cursor + 1); break;
        case VK_HOME: m_cursor = static_cast<int>(l.start); break;
        case VK_END: m_cursor = static_cast<int>(l.end); break;
        case VK_UP:
        case VK_DOWN: {
            const int target = line + (key == VK_UP ? -1 : 1);
            if (target < 0 || target >= static_cast<int>(m_lines.size())) break;
            const Line& t = m_lines[static_cast<size_t>(target)];
            // The column counts characters, not pixels, and a shorter line cuts it: column 8 on a
            // line of 5 lands at its end.
            const size_t column = static_cast<size_t>(m_cursor) - l.start;
            m_cursor = static_cast<int>(std::min(t.start + column, t.end));
            break;
        }
        // Other keys return here, so they do not scroll the view back to the caret.
        default: return;
    }
    ScrollToCursor();
    RequestRedraw();
}

void TextArea::ThumbBounds(int& top, int& height) {
    const int track = std::max(0, GetHeight() - 2 * kScrollBarWidth);
    const int lines = std::max(1, GetLineCount());
    // The thumb is to the track as the visible lines are to all lines: a track of 100 with 10 of
    // 40 lines visible gives 25. The lower bound is min(track, 8) because clamp needs it no
    // greater than the upper one, even in a very low field.
    height = std::clamp(track * GetVisibleLineCount() / lines, std::min(track, 8), track);
    const int maxFirst = MaxFirstLine();
    top = kScrollBarWidth + (maxFirst > 0 ? (track - height) * m_firstLine / maxFirst : 0);
}

void TextArea::ScrollToThumb(int y) {
    int top = 0, height = 0;
    ThumbBounds(top, height);
    const int room = GetHeight() - 2 * kScrollBarWidth - height;
    // A thumb that fills the track has nowhere to go, and the division below needs a room above 0.
    if (room <= 0) return;
    // Taking off the grab offset keeps the same spot of the thumb under the pointer.
    const int at = std::clamp(y - m_dragOffset - kScrollBarWidth, 0, room);
    // Half the room is added to round to the nearest line: at = 39 of 75 with 30 lines gives 1207
    // / 75 = 16, where plain division gives 15.
    ScrollTo((at * MaxFirstLine() + room / 2) / room);
}

void TextArea::MouseButtonDown(int x, int y, int button, int) {
    if (button != 0) return;
    // The bar is handled before the read-only test, so read-only text can be scrolled too. Arrow
    // boxes step one line, the track a page.
    if (m_framed && x >= GetWidth() - kScrollBarWidth) {
        int top = 0, height = 0;
        ThumbBounds(top, height);
        if (y < kScrollBarWidth) {
            ScrollTo(m_firstLine - 1);
        } else if (y >= GetHeight() - kScrollBarWidth) {
            ScrollTo(m_firstLine + 1);
        } else if (y < top) {
            ScrollTo(m_firstLine - GetVisibleLineCount());
        } else if (y >= top + height) {
            ScrollTo(m_firstLine + GetVisibleLineCount());
        } else {
            m_draggingThumb = true;
            m_dragOffset = y - top;
        }
        return;
    }
    if (m_readOnly) return;
    m_cursor = IndexAt(x, y);
    RequestRedraw();
}

void TextArea::MouseButtonUp(int, int, int, int) { m_draggingThumb = false; }

void TextArea::MouseDrag(int, int y) {
    if (m_draggingThumb) ScrollToThumb(y);
}

// A notch up is positive.
void TextArea::MouseWheel(int notches) { ScrollTo(m_firstLine - notches * kWheelLines); }

void TextArea::Draw(Graphics* g) {
    Layout();
    g->SetColor(GetColor(kBackgroundColor));
    g->FillRect(0, 0, GetWidth(), GetHeight());
    if (m_font) {
        // The clip to the text area must be undone before the bar is drawn, as the bar lies
        // outside it.
        const GraphicsState saved = g->GetState();
        const int lineHeight = LineHeight();
        g->ClipRect(0, 0, GetWidth() - (m_framed ? kScrollBarWidth : 0), GetHeight() - kInsetY);
        g->SetFont(m_font);
        g->SetColor(GetColor(kTextColor));
        // One line more than fits whole, so a partly visible line shows at the bottom; the clip
        // cuts it off.
        const int last = std::min(static_cast<int>(m_lines.size()), m_firstLine + GetVisibleLineCount() + 1);
        for (int i = m_firstLine; i < last; ++i) {
            const Line& l = m_lines[static_cast<size_t>(i)];
            const int baseline = kInsetY + (i - m_firstLine) * lineHeight + static_cast<int>(m_font->GetAscent());
            g->DrawString(m_text.substr(l.start, l.end - l.start), kInsetX, baseline);
        }
        if (m_hasFocus && !m_readOnly) {
            const int line = LineOfIndex(static_cast<size_t>(m_cursor));
            // The caret is drawn only on a wholly visible line.
            if (line >= m_firstLine && line < m_firstLine + GetVisibleLineCount()) {
                const int x = kInsetX + WidthOf(m_lines[static_cast<size_t>(line)].start, static_cast<size_t>(m_cursor));
                g->SetColor(GetColor(kCaretColor));
                g->FillRect(x, kInsetY + (line - m_firstLine) * lineHeight, 1, lineHeight);
            }
        }
        g->SetState(saved);
    }
    if (!m_framed) return;

    // The scroll bar: two arrow boxes and the thumb on a lighter track.
    const int bar = GetWidth() - kScrollBarWidth;
    const Color face(212, 208, 200, 255);
    g->SetColor(Color(236, 234, 230, 255));
    g->FillRect(bar, 0, kScrollBarWidth, GetHeight());
    int top = 0, height = 0;
    ThumbBounds(top, height);
    // Each pair is a top and a height: the upper arrow box, the lower one, the thumb.
    const int boxes[3][2] = {{0, kScrollBarWidth}, {GetHeight() - kScrollBarWidth, kScrollBarWidth}, {top, height}};
    for (const auto& box : boxes) {
        g->SetColor(face);
        g->FillRect(bar + 1, box[0] + 1, kScrollBarWidth - 2, box[1] - 2);
        g->SetColor(GetColor(kOutlineColor));
        g->FillRect(bar, box[0], kScrollBarWidth, 1);
        g->FillRect(bar, box[0] + box[1] - 1, kScrollBarWidth, 1);
        g->FillRect(bar, box[0], 1, box[1]);
        g->FillRect(bar + kScrollBarWidth - 1, box[0], 1, box[1]);
    }
    // The arrows, one row of pixels at a time.
    g->SetColor(GetColor(kTextColor));
    // The rows are 2, 4, 6 and 8 pixels wide, growing down from the upper tip and up from the
    // lower one, so the arrows point outward.
    for (int row = 0; row < 4; ++row) {
        const int half = row;
        g->FillRect(bar + 8 - half - 1, 6 + row, 2 * half + 2, 1);
        g->FillRect(bar + 8 - half - 1, GetHeight() - 7 - row, 2 * half + 2, 1);
    }
    g->SetColor(GetColor(kOutlineColor));
    // Drawn last, so the frame lies over the background and the bar's edges.
    g->DrawRectFrame(GetWidth(), GetHeight());
}
