/*
 * Runs a single-line text field. Key presses and typed characters both end in ProcessKey, which
 * edits the text, cuts it to the limits, scrolls to the cursor and then lets the listener refuse
 * the result. The selection lies between m_anchor and m_cursor, with an anchor of -1 for none; the
 * mouse handlers move the same two positions. Measuring and drawing use the display text, which is
 * the mask when a password character is set, and start at m_firstVisible.
 */
#include "ui/widgets/EditWidget.h"

#include <algorithm>

#include "core/StringUtil.h"
#include "render/Font.h"
#include "render/Graphics.h"
#include "render/SysFont.h"
#include "ui/widgets/UiHost.h"
#include "ui/widgets/WidgetManager.h"

namespace {

constexpr int kShift = 16, kControl = 17;
constexpr int kBackspace = 8, kEnter = 13, kEnd = 35, kHome = 36, kLeft = 37, kRight = 39, kDelete = 46;
// These arrive as characters, not key codes: Control with a letter gives the letter's place in the
// alphabet, as C is 3 and V is 22.
constexpr wchar_t kCopy = 3, kPaste = 22, kCut = 24, kUndo = 26;
constexpr int kArrowCursorNumber = 0, kTextCursorNumber = 3;
// Text starts this far in from the left edge; the visible run ends this far short of the right.
constexpr int kInset = 4, kScrollMargin = 8;

void SetAppCursor(int number) { GetUiHost().SetPointerCursor(number); }

}  // namespace

EditWidget::EditWidget(EditListener* listener) : m_listener(listener) {
    SetMouseVisible(true);
    ResetColors();
}

// Defined here because the header only declares Font, and destroying the owned fonts needs the
// complete type.
EditWidget::~EditWidget() = default;

// Only ASCII letters, digits, the underscore and the null character count; an accented letter ends
// a word.
bool EditWidget::IsWordChar(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_' || c == 0;
}

// Neither the limits nor the listener are consulted here, and the undo text stays as it was. An
// empty text leaves cursor and anchor both at 0, which counts as no selection.
void EditWidget::SetText(const std::wstring& text, bool resetScroll) {
    m_text = text;
    m_cursor = static_cast<int>(m_text.size());
    m_anchor = 0;
    if (resetScroll) {
        m_firstVisible = 0;
    } else {
        ScrollToCursor(true);
    }
    RequestRedraw();
}

// Drops the width limit fonts added before, so AddWidthLimitFont has to be called after this. The
// -1 makes the font measure against m_maxPixels. After a null font, a default one is made when
// first needed.
void EditWidget::SetFont(Font* font, bool addAsWidthLimit) {
    m_font.reset(font ? font->Duplicate() : nullptr);
    m_widthLimitFonts.clear();
    if (addAsWidthLimit && font) m_widthLimitFonts.emplace_back(std::unique_ptr<Font>(font->Duplicate()), -1);
}

void EditWidget::AddWidthLimitFont(Font* font, int limit) {
    if (font) m_widthLimitFonts.emplace_back(std::unique_ptr<Font>(font->Duplicate()), limit);
}

void EditWidget::ResizeField(float x, float y, int width, int height) {
    Resize(x, y, width, height);
    ScrollToCursor(false);
}

// Both positions are brought into the text and any negative anchor becomes -1. The view is not
// scrolled to the new cursor.
void EditWidget::SetCursorAndAnchor(int cursor, int anchor) {
    m_cursor = std::clamp(cursor, 0, static_cast<int>(m_text.size()));
    m_anchor = anchor < 0 ? -1 : std::min(anchor, static_cast<int>(m_text.size()));
    RequestRedraw();
}

const std::wstring& EditWidget::GetDisplayText() {
    if (!m_passwordChar) return m_text;
    // The mask is one repeated character, so comparing its length and first character is enough to
    // tell whether it is out of date.
    if (m_displayText.size() != m_text.size() || (!m_displayText.empty() && m_displayText[0] != m_passwordChar)) {
        m_displayText.assign(m_text.size(), m_passwordChar);
    }
    return m_displayText;
}

// Measures the run as one string of the display text. An empty or reversed range, or a missing
// font, gives 0.
int EditWidget::TextWidth(int from, int to) {
    if (!m_font || to <= from) return 0;
    const std::wstring& shown = GetDisplayText();
    from = std::clamp(from, 0, static_cast<int>(shown.size()));
    to = std::clamp(to, from, static_cast<int>(shown.size()));
    return static_cast<int>(m_font->GetStringWidth(shown.substr(size_t(from), size_t(to - from))));
}

int EditWidget::GetCharIndexAtX(int x, int) {
    int result = m_firstVisible;
    const int length = static_cast<int>(GetDisplayText().size());
    for (int i = m_firstVisible; i < length; ++i) {
        // A position counts as past a character once x reaches the character's middle plus 5. With
        // characters 10 wide and no scrolling the marks are 10, 20 and so on, so x = 12 gives
        // index 1. A click left of the first mark gives m_firstVisible.
        const int m = (TextWidth(m_firstVisible, i) + TextWidth(m_firstVisible, i + 1)) / 2 + 5;
        if (x >= m) result = i + 1;
    }
    return result;
}

// Moves m_firstVisible until the cursor is in view, by 10 characters at a time when fast, else by
// 1. The cursor must not be negative: m_firstVisible stops at 0, and the first loop would never
// end.
void EditWidget::ScrollToCursor(bool fast) {
    const int step = fast ? 10 : 1;
    while (m_cursor < m_firstVisible) {
        m_firstVisible = std::max(0, m_firstVisible - step);
        RequestRedraw();
    }
    if (!m_font) return;
    const int room = GetWidth() - kScrollMargin;
    const int last = std::max(0, static_cast<int>(m_text.size()) - 1);
    while (room >= 1 && TextWidth(0, m_cursor) - TextWidth(0, m_firstVisible) > room) {
        const int next = std::min(last, m_firstVisible + step);
        // At the last character the view can go no further; without this exit a character wider
        // than the room would keep the loop running.
        if (next == m_firstVisible) break;
        m_firstVisible = next;
        RequestRedraw();
    }
}

// Selects the word around the cursor and one character after it. In "one two" with the cursor at
// 1, the anchor goes to 0 and the cursor to 3, then to 4. At the end of the text nothing changes.
void EditWidget::SelectWordAtCursor() {
    const int length = static_cast<int>(m_text.size());
    if (m_cursor < 0 || m_cursor >= length) return;
    int start = m_cursor;
    while (start > 0 && IsWordChar(m_text[size_t(start - 1)])) --start;
    m_anchor = start;
    while (m_cursor < length && IsWordChar(m_text[size_t(m_cursor)])) ++m_cursor;
    m_cursor = std::min(m_cursor + 1, length);
}

bool EditWidget::IsKeyHeld(int key) const {
    const WidgetManager* manager = GetManager();
    return manager && manager->IsKeyDown(key);
}

// Call only with a selection: with an anchor of -1 the start would be -1, which erase rejects as
// out of range.
void EditWidget::DeleteSelection() {
    const int start = SelectionStart();
    m_text.erase(size_t(start), size_t(SelectionEnd() - start));
    m_cursor = start;
    m_anchor = -1;
}

// Measures the display text, so a password field is limited by the width of its mask.
bool EditWidget::TooWide() {
    const std::wstring& shown = GetDisplayText();
    for (auto& [font, ownLimit] : m_widthLimitFonts) {
        const int limit = ownLimit > 0 ? ownLimit : m_maxPixels;
        // Without a maximum width such a font limits nothing.
        if (limit > 0 && font->GetStringWidth(shown) > float(limit)) return true;
    }
    return m_maxPixels > 0 && m_font && m_font->GetStringWidth(shown) > float(m_maxPixels);
}

// Takes either a key with c = 0, from KeyDown, or a character with key = 0, from KeyChar. Shift
// and Control by themselves return at once, so holding one does not clear the selection.
void EditWidget::ProcessKey(int key, wchar_t c) {
    if (key == kShift || key == kControl) return;
    const bool shift = IsKeyHeld(kShift), control = IsKeyHeld(kControl);
    bool clearSelection = !shift;
    bool undoPoint = false;
    // The first key with Shift down plants the anchor where the cursor stands, before the key
    // moves it.
    if (shift && m_anchor < 0) m_anchor = m_cursor;
    // Kept for two uses: putting the field back if the listener refuses the new text, and as the
    // undo step if it accepts.
    const std::wstring oldText = m_text;
    const int oldCursor = m_cursor, oldAnchor = m_anchor;
    const int length = static_cast<int>(m_text.size());
    // A character needs a visible width in the font as well as the listener's consent, so a font
    // must exist before anything is typed.
    auto accepted = [&](wchar_t ch) {
        if (!m_font) m_font = std::make_unique<SysFont>("Arial Unicode MS", 10);
        return m_font->GetCharWidth(ch) > 0 && (!m_listener || m_listener->AllowChar(m_id, ch));
    };

    if (c == kCopy || c == kCut) {
        if (HasSelection()) {
            const std::wstring& shown = GetDisplayText();
            const int start = SelectionStart();
            // Taken from the display text, so a password field puts mask characters on the
            // clipboard.
            GetUiHost().WriteClipboard(WideToNarrow(shown.substr(size_t(start), size_t(SelectionEnd() - start))));
            if (c == kCopy) {
                clearSelection = false;
            } else {
                DeleteSelection();
                undoPoint = true;
            }
        }
    } else if (c == kPaste) {
        std::wstring clip = NarrowToWide(GetUiHost().ReadClipboard());
        // A single-line field takes only the first line. Without a line break the search gives
        // npos, and substr keeps everything.
        clip = clip.substr(0, clip.find_first_of(L"\r\n"));
        std::wstring taken;
        for (wchar_t ch : clip) {
            if (accepted(ch)) taken += ch;
        }
        // The selection goes even if no pasted character was accepted.
        if (HasSelection()) DeleteSelection();
        m_text.insert(size_t(std::min(m_cursor, static_cast<int>(m_text.size()))), taken);
        m_cursor += static_cast<int>(taken.size());
        undoPoint = true;
    } else if (c == kUndo) {
        m_lastEditPosition = -1;
        // Text and positions are exchanged with the saved ones, so a second undo brings the undone
        // state back.
        std::swap(m_text, m_undoText);
        std::swap(m_cursor, m_undoCursor);
        std::swap(m_anchor, m_undoAnchor);
        clearSelection = false;
    } else {
        switch (key) {
            case kLeft:
                // Steps back over separators and then over the word: in "one two" from 7 to 4, the
                // start of "two".
                if (control) {
                    while (m_cursor > 0 && !IsWordChar(m_text[size_t(m_cursor - 1)])) --m_cursor;
                    while (m_cursor > 0 && IsWordChar(m_text[size_t(m_cursor - 1)])) --m_cursor;
                } else if (HasSelection() && !shift) {
                    // Without Shift an arrow key only collapses the selection to the end it points
                    // to.
                    m_cursor = SelectionStart();
                } else {
                    // This may give -1, and the right arrow may pass the end; the clamp after the
                    // switch corrects both.
                    --m_cursor;
                }
                break;
            case kRight:
                // To the start of the next word, or the end; stopping one short and stepping on
                // would land inside the next word.
                if (control) {
                    while (m_cursor < length && IsWordChar(m_text[size_t(m_cursor)])) ++m_cursor;
                    while (m_cursor < length && !IsWordChar(m_text[size_t(m_cursor)])) ++m_cursor;
                } else if (HasSelection() && !shift) {
                    m_cursor = SelectionEnd();
                } else {
                    ++m_cursor;
                }
                break;
            case kBackspace:
                if (length == 0) break;
                if (HasSelection()) {
                    DeleteSelection();
                    undoPoint = true;
                } else if (m_cursor > 0) {
                    // Nothing stands before the first character.
                    undoPoint = m_cursor != m_lastEditPosition;
                    // Remembers where the next Backspace of a run will find the cursor. At cursor
                    // 5 the first one makes an undo point and stores 4; the next, at 4, matches
                    // and makes none, so one undo restores the whole run.
                    m_lastEditPosition = m_cursor - 1;
                    m_text.erase(size_t(m_cursor - 1), 1);
                    --m_cursor;
                    m_anchor = -1;
                }
                break;
            case kDelete:
                if (length == 0) break;
                if (HasSelection()) {
                    DeleteSelection();
                    undoPoint = true;
                } else if (m_cursor < length) {
                    undoPoint = m_cursor != m_lastEditPosition;
                    // Delete leaves the cursor in place, so a run of deletions keeps matching this
                    // same position.
                    m_lastEditPosition = m_cursor;
                    m_text.erase(size_t(m_cursor), 1);
                }
                break;
            case kHome:
                m_cursor = 0;
                break;
            case kEnd:
                m_cursor = length;
                break;
            case kEnter:
                if (m_listener) m_listener->OnEditEnter(m_id, m_text);
                break;
            default:
                // Unhandled keys come with c = 0 and end here too, leaving text and selection
                // alone and skipping the limits and the listener's text check.
                if (c < 32 || !accepted(c)) return;
                if (HasSelection()) {
                    DeleteSelection();
                    undoPoint = true;
                } else {
                    // Typing moves on by one each time, so a character right after the last one
                    // joins the same undo step; typing elsewhere starts a new one.
                    if (m_cursor != m_lastEditPosition + 1) undoPoint = true;
                    m_lastEditPosition = m_cursor;
                }
                m_cursor = std::clamp(m_cursor, 0, static_cast<int>(m_text.size()));
                m_text.insert(size_t(m_cursor), 1, c);
                ++m_cursor;
                m_anchor = -1;
                ScrollToCursor(false);
                break;
        }
    }

    // Excess is cut from the end of the text, not at the cursor: typing in the middle of a full
    // field pushes out its last characters. A negative maximum means no limit.
    if (m_maxChars >= 0 && static_cast<int>(m_text.size()) > m_maxChars) m_text.resize(size_t(m_maxChars));
    while (!m_text.empty() && TooWide()) m_text.pop_back();
    // Must come before ScrollToCursor, which needs a cursor that is not negative.
    m_cursor = std::clamp(m_cursor, 0, static_cast<int>(m_text.size()));
    if (m_anchor > static_cast<int>(m_text.size())) m_anchor = static_cast<int>(m_text.size());
    if (m_cursor != oldCursor) {
        // A moved cursor restarts the blink with the caret shown, so it stays visible while the
        // user types or moves.
        m_blinkCounter = 0;
        m_caretVisible = true;
    }
    ScrollToCursor(true);
    if (clearSelection || m_anchor == m_cursor) m_anchor = -1;
    // The listener judges the text as it stands after the limits. An edit is recorded for undo
    // only once it has been allowed.
    if (m_listener && !m_listener->AllowText(m_id, m_text)) {
        m_text = oldText;
        m_cursor = oldCursor;
        m_anchor = oldAnchor;
    } else if (undoPoint) {
        m_undoText = oldText;
        m_undoCursor = oldCursor;
        m_undoAnchor = oldAnchor;
    }
    RequestRedraw();
}

void EditWidget::KeyDown(int key) {
    // Letter keys arrive as characters.
    if ((key < 65 || key > 89) && (!m_listener || m_listener->AllowKey(m_id, key))) ProcessKey(key, 0);
    // The base class gets the key even when the listener refused it.
    Widget::KeyDown(key);
}

// Key 0 matches no case of the switch, so ordinary characters reach its default branch.
void EditWidget::KeyChar(wchar_t c) { ProcessKey(0, c); }

// A press drops the selection and places the cursor; MouseDrag then uses that cursor as its
// anchor.
void EditWidget::MouseButtonDown(int x, int y, int, int clicks) {
    m_anchor = -1;
    m_cursor = GetCharIndexAtX(x, y);
    if (clicks > 1) {
        m_doubleClickSelecting = true;
        SelectWordAtCursor();
    }
    RequestRedraw();
    ScrollToCursor(false);
}

void EditWidget::MouseButtonUp(int x, int y, int, int) {
    if (m_anchor == m_cursor) m_anchor = -1;
    if (m_doubleClickSelecting) {
        // After a double click the word under the release point is selected, which may differ from
        // the one pressed.
        m_cursor = GetCharIndexAtX(x, y);
        m_doubleClickSelecting = false;
        SelectWordAtCursor();
    }
    RequestRedraw();
}

void EditWidget::MouseDrag(int x, int y) {
    // Planted on the first move only; after that just the cursor follows the mouse.
    if (m_anchor < 0) m_anchor = m_cursor;
    m_cursor = GetCharIndexAtX(x, y);
    RequestRedraw();
    ScrollToCursor(false);
}

void EditWidget::MouseEnter() { SetAppCursor(kTextCursorNumber); }

void EditWidget::MouseLeave() { SetAppCursor(kArrowCursorNumber); }

void EditWidget::OnFocusGained() {
    ColorWidget::OnFocusGained();
    m_caretVisible = true;
    m_blinkCounter = 0;
    RequestRedraw();
}

void EditWidget::OnFocusLost() {
    ColorWidget::OnFocusLost();
    m_caretVisible = false;
    RequestRedraw();
}

void EditWidget::OnRemovedFromManager(WidgetManager* manager) {
    ColorWidget::OnRemovedFromManager(manager);
    if (m_listener) m_listener->OnEditRemoved(m_id);
}

void EditWidget::Update() {
    if (!m_hasFocus) return;
    // With the period at 40 the caret flips on every 41st update, because the count has to exceed
    // it.
    if (++m_blinkCounter > m_blinkPeriod) {
        RequestRedraw();
        m_blinkCounter = 0;
        m_caretVisible = !m_caretVisible;
    }
}

// Draws the text twice at the same place: once in the normal colour, then again clipped to the
// selection or caret box in the colours for that box.
void EditWidget::Draw(Graphics* g) {
    if (!m_font) m_font = std::make_unique<SysFont>("Arial Unicode MS", 10);
    g->SetColor(GetColor(kBackgroundColor));
    g->FillRect(0, 0, GetWidth(), GetHeight());
    g->SetFont(m_font.get());
    // Saved with the font set but before the text clip, so restoring it drops the clip and keeps
    // the font.
    const GraphicsState saved = g->GetState();
    const std::wstring& shown = GetDisplayText();
    const std::wstring visible = shown.substr(size_t(std::min<int>(m_firstVisible, int(shown.size()))));
    const float fontHeight = m_font->GetHeight();
    // Centres the line vertically: a height of 30 with a font height of 20 and an ascent of 15
    // gives 5 + 15 = 20.
    const int baseline = static_cast<int>((float(GetHeight()) - fontHeight) * 0.5f + m_font->GetAscent());

    g->ClipRect(0, 0, GetWidth(), GetHeight());
    g->SetColor(GetColor(kTextColor));
    g->DrawString(visible, kInset, baseline);

    const int room = GetWidth() - kScrollMargin;
    const int cursorX = TextWidth(m_firstVisible, m_cursor);
    int left = cursorX, right = cursorX;
    if (HasSelection()) {
        // An anchor scrolled out on the left gets a negative offset, which the clamp below turns
        // into the left edge.
        const int anchorX = m_anchor < m_firstVisible ? -TextWidth(m_anchor, m_firstVisible)
                                                      : TextWidth(m_firstVisible, m_anchor);
        left = std::min(cursorX, anchorX);
        right = std::max(cursorX, anchorX);
    } else if (m_caretVisible) {
        // The caret is treated as a selection 2 pixels wide and goes through the same box drawing.
        right = cursorX + 2;
    }
    left = std::clamp(left, 0, std::max(0, room)) + kInset;
    right = std::clamp(right, 0, std::max(0, room)) + kInset;
    const int boxTop = static_cast<int>((float(GetHeight()) - fontHeight) * 0.5f);
    if (right > left) {
        g->SetState(saved);
        g->ClipRect(float(left), float(boxTop), right - left, static_cast<int>(fontHeight));
        if (m_hasFocus || m_showSelectionUnfocused) {
            g->SetColor(GetColor(kSelectionColor));
            g->FillRect(left, boxTop, right - left, static_cast<int>(fontHeight));
            g->SetColor(GetColor(kSelectedTextColor));
        } else {
            // Without focus, and unless m_showSelectionUnfocused is set, the box is redrawn as
            // normal text and the selection does not show.
            g->SetColor(GetColor(kTextColor));
        }
        g->DrawString(visible, kInset, baseline);
    }
    // Lifts the box clip so that the outline can go around the whole field, on top of the text.
    g->SetState(saved);
    g->SetColor(GetColor(kOutlineColor));
    g->DrawRectFrame(GetWidth(), GetHeight());
}
