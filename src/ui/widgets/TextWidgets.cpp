/*
 * Draws three kinds of text on a widget: a wrapped label, a label fed by an expression, and a
 * number that steps towards a watched int. In the labels a change of text or font goes through
 * Layout(), which measures once and stores the offsets and size that drawing and hit testing
 * reuse. The expression label re-evaluates on smooth updates and the counter steps on ticks; both
 * rebuild their text only after a change. Both also report themselves busy until what they show
 * matches their source, so that pending changes still get an update. Drawing goes through a shared
 * loop that repeats a pass for colours brighter than 1.0.
 */
#include "ui/widgets/TextWidgets.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>

#include "core/DebugLog.h"
#include "app/WidgetRoot.h"
#include "core/StringUtil.h"
#include "data/ExpressionRuntime.h"
#include "render/Font.h"
#include "render/FontRegistry.h"
#include "render/Graphics.h"
#include "ui/widgets/UiHost.h"

namespace {

// A channel of 1e30 would otherwise draw for ever.
constexpr int kMaxPasses = 256;

// Whether the text calls the random built-in: the names that stand before a "(". A name inside a
// literal counts too, which only keeps the widget busy.
bool CallsRandom(const std::wstring& text) {
    const auto isName = [](wchar_t c) { return std::iswalnum(c) || c == L'_'; };
    for (size_t at = 0; at < text.size();) {
        if (!isName(text[at])) {
            ++at;
            continue;
        }
        const size_t begin = at;
        while (at < text.size() && isName(text[at])) ++at;
        // The scan for "(" uses its own index, so blanks between name and bracket are accepted and
        // the outer loop resumes right after the name.
        size_t next = at;
        while (next < text.size() && std::iswspace(text[next])) ++next;
        if (next < text.size() && text[next] == L'(' &&
            expr::LookupBuiltin(std::wstring_view(text).substr(begin, at - begin)) == expr::Builtin::kRand)
            return true;
    }
    return false;
}

}  // namespace

void DrawOverBright(DynamicWidget& widget, Graphics* g, bool batch, const std::function<void(const Color&)>& pass) {
    const float o = widget.GetOpacity();
    // Opacity is applied before the brightness test: red 2.0 at opacity 0.5 needs a single pass.
    float r = widget.GetRed() * o, gr = widget.GetGreen() * o, b = widget.GetBlue() * o, a = widget.GetAlpha() * o;
    const bool wasBatching = g->IsBatching();
    const bool over = r > 1 || gr > 1 || b > 1;
    if (batch && over) g->SetBatching(true);
    for (int i = 0; i < kMaxPasses; ++i) {
        pass(Color::FromFloats(r, gr, b, a));
        // Red 2.5 gives three passes, at 2.5, 1.5 and 0.5; exactly 1.0 gives one. At 1e30
        // subtracting 1 leaves the float unchanged, so only the pass limit ends the loop.
        if (!(r > 1 || gr > 1 || b > 1)) break;
        r -= 1;
        gr -= 1;
        b -= 1;
        a = 0;
    }
    if (batch && over) g->SetBatching(wasBatching);
}

TextLabel::TextLabel(int x, int y, const std::wstring& text, int wrapWidth, const std::wstring& fontAlias,
                     int justification, int horizontalAnchor, int verticalAnchor)
    : DynamicWidget(x, y, nullptr, 1.0f),
      m_justification(justification),
      m_text(text),
      m_font(gFontRegistry.Find(fontAlias)),
      m_wrapWidth(wrapWidth < 1 ? 10000 : wrapWidth),
      m_horizontalAnchor(horizontalAnchor),
      m_verticalAnchor(verticalAnchor) {
    // Needs the font, wrap width and anchors, so it runs once the initialisers have set them.
    Layout();
}

void TextLabel::SetText(const std::wstring& text) {
    m_text = text;
    Layout();
}

void TextLabel::SetFont(const std::wstring& fontAlias) {
    m_font = gFontRegistry.Find(fontAlias);
    Layout();
}

// Must run after a change of text, font or wrap width, or the stored box no longer fits what is
// drawn.
void TextLabel::Layout() {
    Graphics g;
    g.SetFont(m_font);
    int widest = 0;
    m_textHeight = g.WriteWordWrapped(&widest, Rect(0, 0, m_wrapWidth, 0), m_text, -1, -1);
    m_textWidth = widest;
    RequestRedraw();
    // Anchors -1, 0 and 1 become factors 0, 1 and 2 of half the size: a width of 101 gives x = 0,
    // -50 or -101.
    m_textX = -(((m_horizontalAnchor + 1) * m_textWidth) / 2);
    const float ascent = m_font ? m_font->GetAscent() : 0.0f;
    // Text is placed by its baseline, hence the ascent: height 40, anchor 1 and ascent 12 give y =
    // -28.
    m_textY = static_cast<int>(ascent + float(-(((m_verticalAnchor + 1) * m_textHeight) / 2)));
}

void TextLabel::Draw(Graphics* g) {
    g->SetFont(m_font);
    DrawOverBright(*this, g, true, [&](const Color& c) {
        // Wraps and justifies within the widest measured line, not the wrap width, so the text
        // stays inside its anchored box.
        g->SetColor(c);
        g->WriteWordWrappedAt(m_textX, m_textY, m_text, m_textWidth, m_justification);
    });
}

bool TextLabel::HitTest(float x, float y) const {
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    return m_textX <= ix && ix < m_textX + m_textWidth && m_textY <= iy && iy < m_textY + m_textHeight;
}

ExpressionTextWidget::ExpressionTextWidget(const VariableMap& variables, int x, int y, const std::wstring& expression,
                                           int wrapWidth, const std::wstring& fontAlias, int justification,
                                           int horizontalAnchor, int verticalAnchor)
    : TextLabel(x, y, std::wstring(), wrapWidth, fontAlias, justification, horizontalAnchor, verticalAnchor),
      m_expression(expression),
      m_variables(variables),
      m_drawsRandom(CallsRandom(expression)) {
    // The base label starts out empty because the evaluator does not exist until the base is
    // constructed.
    SetText(m_evaluator.Evaluate(m_expression).ToString());
    ++m_layouts;
}

int ExpressionTextWidget::OwnQuietTicks() const {
    // Random expressions return before being evaluated, so asking for quiet draws no random
    // number.
    if (m_drawsRandom || DynamicWidget::OwnQuietTicks() == 0) return 0;
    return m_evaluator.Evaluate(m_expression).ToString() == GetText() ? WidgetRoot::kQuietForever : 0;
}

void ExpressionTextWidget::UpdateSmooth(float fraction) {
    DynamicWidget::UpdateSmooth(fraction);
    std::wstring text = m_evaluator.Evaluate(m_expression).ToString();
    if (text != GetText()) {
        SetText(text);
        ++m_layouts;
    }
}

int WatchedInt::Read() const {
    // The address wins when both are set; with neither the value is 0.
    if (address) return *address;
    return handle ? GetHandleTable().ReadInt(handle) : 0;
}

NumericalTextWidget::NumericalTextWidget(int x, int y, int justification, const std::wstring& fontAlias,
                                         const std::wstring& format, WatchedInt watched, int step, int period)
    : DynamicWidget(x, y, nullptr, 1.0f),
      m_format(format),
      m_font(gFontRegistry.Find(fontAlias)),
      m_justification(justification),
      m_watched(watched),
      m_displayed(watched.Read()),
      m_step(step),
      m_period(period) {
    // During construction this virtual call runs this class's version, not an override in a
    // derived class.
    UpdateText();
    if (m_font) Resize(GetX(), GetY(), GetWidth(), static_cast<int>(m_font->GetHeight()));
}

void NumericalTextWidget::UpdateText() {
    // The template comes from content: never a C library format.
    const FormatArg arg = int64_t{m_displayed};
    bool capped = false;
    m_text = SafeFormat(m_format, std::span<const FormatArg>(&arg, 1), &capped);
    if (capped && !m_toldCapped) {
        m_toldCapped = true;
        WriteLogLine(L"NumericalTextWidget: the template '" + QuotedForMessage(m_format) +
                         L"' asks for fields wider than " + std::to_wstring(kMaxFormatField) + L" characters",
                     true);
    }
}

void NumericalTextWidget::Update() {
    DynamicWidget::Update();
    if (++m_ticks < m_period) return;
    // The count restarts even when the value turns out unchanged, so a later change can wait up to
    // a full period.
    m_ticks = 0;
    const int watched = m_watched.Read();
    if (watched == m_displayed) return;
    // A step of zero or less jumps straight to the value without a sound, and keeps zero out of
    // the division below.
    if (m_step <= 0) {
        m_displayed = watched;
    } else {
        int step = m_step;
        // Widened first, because two ints can lie further apart than an int holds.
        const int64_t distance = std::llabs(int64_t{watched} - m_displayed);
        // Step 5 at distance 12345: n goes 2469, 246, 24 and the step becomes 500. It is worked
        // out afresh from m_step at each move, so the count slows as it closes in. The bound on
        // step keeps the multiplication from overflowing.
        for (int64_t n = distance / step; n >= 100 && step <= INT32_MAX / 10; n /= 10) step *= 10;
        int sound;
        if (watched > m_displayed) {
            // Clamped to the target so that it never overshoots: 98 with step 5 towards 100 lands
            // on 100.
            m_displayed = static_cast<int>(std::min<int64_t>(int64_t{m_displayed} + step, watched));
            sound = m_upSound;
        } else {
            m_displayed = static_cast<int>(std::max<int64_t>(int64_t{m_displayed} - step, watched));
            sound = m_downSound;
        }
        // A negative id, the default, means silence.
        if (sound >= 0) GetUiHost().PlaySoundEffect(sound, 0, 1.0);
    }
    UpdateText();
    RequestRedraw();
}

int NumericalTextWidget::OwnQuietTicks() const {
    if (DynamicWidget::OwnQuietTicks() == 0) return 0;
    return m_watched.Read() == m_displayed ? WidgetRoot::kQuietForever : 0;
}

void NumericalTextWidget::Draw(Graphics* g) {
    g->SetFont(m_font);
    const int ascent = m_font ? static_cast<int>(m_font->GetAscent()) : 0;
    DrawOverBright(*this, g, true, [&](const Color& c) {
        g->SetColor(c);
        g->WriteString(m_text, 0, ascent, 0, m_justification);
    });
}
