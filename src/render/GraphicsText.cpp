/*
 * Draws and measures text in the current font, as single aligned lines or wrapped blocks.
 * WriteWordWrapped adds up kerned character widths until a line overflows, then sends the slice
 * through WriteLineSlice to WriteString, which aligns it, draws it and returns its width.
 * GetWordWrappedHeight runs the same wrapper on a Graphics without a destination, so measured and
 * drawn text break by the same rules.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "render/Font.h"
#include "render/Graphics.h"

namespace {

// The word wrapper gives up after this many lines: a narrow width over a long text must still end.
constexpr int kMaxWrappedLines = 100000;

int Trunc(double value) {
    // The negated test also catches NaN, which gives 0. Values out of range stop at the ends of
    // int, since casting them would be undefined: 3.9 gives 3, and 3e9 gives INT32_MAX.
    if (!(value > -2147483648.0)) return value != value ? 0 : INT32_MIN;
    if (!(value < 2147483648.0)) return INT32_MAX;
    return static_cast<int>(value);
}

// A running width that no font's numbers (infinite, not a number) can push past int64; NaN adds
// nothing.
int64_t TruncWide(double value) {
    constexpr double kLimit = 4.0e18;
    if (value != value) return 0;
    return static_cast<int64_t>(std::clamp(value, -kLimit, kLimit));
}

}  // namespace

void Graphics::DrawString(const std::wstring& text, int x, int y) {
    if (font) font->DrawString(this, float(x), float(y), text, GetEffectiveColor(color), clip);
}

int Graphics::WriteString(const std::wstring& text, int x, int y, int width, int justification, bool draw, int start,
                          int length) {
    if (!font) return 0;
    // Keeping the start within the text means substr cannot throw and the subtraction below cannot
    // wrap. For 10 characters, start 7 and length 5, only 3 are left, so the slice runs to the
    // end.
    const size_t from = std::min(text.size(), size_t(std::max(start, 0)));
    const size_t count = length < 0 || size_t(length) > text.size() - from ? std::wstring::npos : size_t(length);
    const std::wstring slice = text.substr(from, count);
    if (justification == 0 || justification == 1) {
        // Justification -1 skips this branch, so the recursion goes one level deep and only
        // measures.
        const int measured = WriteString(slice, 0, 0, 0, -1, false);
        const int64_t room = int64_t{width} - measured;
        // With width 100 and text 60 wide, centring adds 20 and right alignment 40. Text 120 wide
        // gives a room of -20, so centred text starts 10 to the left and overhangs both sides.
        x = Trunc(double(x) + double(justification == 0 ? room / 2 : room));
    }
    if (draw) DrawString(slice, x, y);
    return Trunc(font->GetStringWidth(slice));
}

int WriteLineSlice(int length, int stringLength, int start, Graphics& g, const std::wstring& text, int x, int y,
                   int width, int justification) {
    // The sum is taken in 64 bits so that it cannot overflow. A length of 0 inside the string
    // passes, because it is an empty line and not the end of the text.
    if (int64_t(start) + length > stringLength) {
        length = stringLength - start;
        if (length < 1) return -1;
    }
    return g.WriteString(text, x, y, width, justification, true, start, length);
}

int Graphics::WriteWordWrapped(int* widest, const Rect& rect, const std::wstring& text, int lineSpacing,
                               int justification) {
    Font* f = font;
    if (!f) return 0;
    const bool batched = f->IsBatching();
    GraphicsState saved;
    if (batched) {
        saved = GetState();
        SetBatching(true);
    }
    // Wide enough that 100,000 lines of any spacing cannot overflow it.
    int64_t yOffset = Trunc(f->GetAscent() - f->GetAscentPadding());
    if (lineSpacing == -1) lineSpacing = Trunc(f->GetLineSpacing());
    const int W = rect.width;
    // The string's length as the line output takes it; a longer string wraps its first 2^31 - 1.
    const int length = int(std::min<size_t>(text.size(), INT32_MAX));

    // breakPos is where the current line may be cut, -1 while there is no such place. skip is how
    // many characters vanish at the cut: 1 for a space or newline, 0 for a hyphen, which stays on
    // its line.
    int i = 0, lineStart = 0, breakPos = -1, skip = 1, lines = 0, widestLine = 0;
    int64_t lineWidth = 0;  // a forced break is one past any width
    wchar_t previous = 0, c = 0;
    bool limitReached = false;
    while (i < length) {
        c = text[size_t(i)];
        if (c == L' ') {
            breakPos = i;
            skip = 1;
        } else if (c == L'-') {
            breakPos = i + 1;
            skip = 0;
        } else if (c == L'\n') {
            lineWidth = int64_t{W} + 1;
            breakPos = i;
            skip = 1;
            ++i;
        }
        // The fraction is dropped after each character: three of width 5.6 add up to 15 here,
        // though together they measure 16.
        lineWidth = TruncWide(std::trunc(double(lineWidth) + double(f->GetCharWidthKerned(c, previous))));
        previous = c;
        if (lineWidth <= W) {
            ++i;
            continue;
        }
        const int lineY = Trunc(double(rect.y) + double(yOffset));
        int written;
        if (breakPos != -1) {
            written =
                WriteLineSlice(breakPos - lineStart, length, lineStart, *this, text, rect.x, lineY, W, justification);
            i = breakPos + skip;
            // After a soft break the following spaces and one newline are swallowed, so the next
            // line starts with no indent and no empty line appears. After a real newline they are
            // kept.
            if (c != L'\n') {
                while (i < length && text[size_t(i)] == L' ') ++i;
                if (i < length && text[size_t(i)] == L'\n') ++i;
            }
        } else {
            // One word wider than the line: at least one character goes on each line.
            if (i < lineStart + 1) i = lineStart + 1;
            written = WriteLineSlice(i - lineStart, length, lineStart, *this, text, rect.x, lineY, W, justification);
        }
        if (written < 0) break;
        widestLine = std::max(widestLine, written);
        if (widest) *widest = widestLine;
        lineWidth = 0;
        previous = 0;
        breakPos = -1;
        lineStart = i;
        yOffset += lineSpacing;
        if (++lines >= kMaxWrappedLines) {
            // Suppresses the tail below, so the rest of the text is neither drawn nor counted in
            // the height.
            limitReached = true;
            break;
        }
    }
    if (!limitReached) {
        if (lineStart < length) {
            const int written = WriteLineSlice(length - lineStart, length, lineStart, *this, text, rect.x,
                                               Trunc(double(rect.y) + double(yOffset)), W, justification);
            widestLine = std::max(widestLine, written);
            yOffset += lineSpacing;
        } else if (c == L'\n') {
            // A trailing newline counts as one more, empty line: "a\n" is two lines high.
            yOffset += lineSpacing;
        }
    }
    if (widest) *widest = widestLine;
    // If batching was off before, this restore also flushes the queued text.
    if (batched) SetState(saved);
    // yOffset is one spacing past the last baseline. With a first baseline at 12, spacing 15,
    // descent 4 and two lines, it is 42, and the height is 4 + 42 - 15 = 31.
    return Trunc(double(f->GetDescent()) + double(yOffset) - lineSpacing);
}

int Graphics::WriteWordWrappedAt(int x, int y, const std::wstring& text, int width, int justification, int* widest) {
    if (!font) return 0;
    // Takes off the same truncated ascent that WriteWordWrapped adds, so the first baseline lands
    // on y again.
    const int top = Trunc(double(y) - double(Trunc(font->GetAscent() - font->GetAscentPadding())));
    return WriteWordWrapped(widest, Rect(x, top, width, 0), text, -1, justification);
}

int GetWordWrappedHeight(Font* font, int width, const std::wstring& text, int* widest) {
    Graphics g(nullptr);
    // With a null font the result is 0 and widest is left unwritten.
    g.SetFont(font);
    return g.WriteWordWrapped(widest, Rect(0, 0, width, 0), text, -1, -1);
}
