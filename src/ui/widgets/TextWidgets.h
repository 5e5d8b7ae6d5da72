#pragma once
#include <functional>
#include <string>

#include "data/ExpressionEvaluator.h"
#include "data/VariableMap.h"
#include "ui/widgets/DynamicWidget.h"

class Font;

// Draws `pass` once with the widget's effective colour, then again for every whole unit a colour
// channel goes above 1.0, with alpha 0, so that premultiplied passes add light.
void DrawOverBright(DynamicWidget& widget, Graphics* g, bool batch, const std::function<void(const Color&)>& pass);

// A word-wrapped text in a registry font, anchored on its position: -1 puts the left (top) edge,
// 0 the centre, 1 the right (bottom) edge at x (y).
class TextLabel : public DynamicWidget {
public:
    TextLabel(int x, int y, const std::wstring& text, int wrapWidth, const std::wstring& fontAlias, int justification,
              int horizontalAnchor, int verticalAnchor);

    void SetText(const std::wstring& text);
    void SetFont(const std::wstring& fontAlias);
    void SetJustification(int justification) { m_justification = justification; }
    const std::wstring& GetText() const { return m_text; }
    Font* GetFont() const { return m_font; }
    int GetJustification() const { return m_justification; }
    int GetTextX() const { return m_textX; }
    int GetTextY() const { return m_textY; }
    int GetTextWidth() const { return m_textWidth; }
    int GetTextHeight() const { return m_textHeight; }
    void Layout();

    void Draw(Graphics* g) override;
    bool HitTest(float x, float y) const override;

private:
    int m_justification;
    std::wstring m_text;
    Font* m_font = nullptr;
    int m_wrapWidth;
    int m_horizontalAnchor;
    int m_verticalAnchor;
    int m_textX = 0, m_textY = 0, m_textWidth = 0, m_textHeight = 0;
};

// A label showing the value of an expression, evaluated again every frame over a copy of the
// variables it was made with; laid out again only when the text changes.
class ExpressionTextWidget : public TextLabel {
public:
    ExpressionTextWidget(const VariableMap& variables, int x, int y, const std::wstring& expression, int wrapWidth,
                         const std::wstring& fontAlias, int justification, int horizontalAnchor, int verticalAnchor);
    void UpdateSmooth(float fraction) override;
    // Quiet while the expression still gives the text shown: what it reads changes only on a tick
    // of a busy widget or on input, either of which runs the next tick. The value is asked afresh,
    // since a widget ticked after this one may have changed it. An expression that draws random
    // numbers is always busy.
    int OwnQuietTicks() const override;
    int GetLayoutCount() const { return m_layouts; }

private:
    std::wstring m_expression;
    VariableMap m_variables;
    // Evaluating may cache a parsed form or set a variable, as an update's evaluation does.
    mutable ExpressionEvaluator m_evaluator{m_variables};
    bool m_drawsRandom;
    int m_layouts = 0;
};

// The int a counter follows: an address code gives, or a handle a script gives (a withdrawn
// handle reads 0).
struct WatchedInt {
    const int* address = nullptr;
    int handle = 0;
    int Read() const;
};

// A number counting towards a watched int: every `period` updates it moves by `step`, enlarged
// tenfold while the distance is 100 steps or more, with a sound per step up or down.
class NumericalTextWidget : public DynamicWidget {
public:
    NumericalTextWidget(int x, int y, int justification, const std::wstring& fontAlias, const std::wstring& format,
                        WatchedInt watched, int step, int period);

    void Update() override;
    // Quiet while it shows the number it follows (its updates then change nothing seen); the
    // number is read afresh, since a widget ticked after this one may have changed it.
    int OwnQuietTicks() const override;
    void Draw(Graphics* g) override;
    virtual void UpdateText();
    int GetDisplayed() const { return m_displayed; }
    const std::wstring& GetText() const { return m_text; }

    int m_upSound = -1;
    int m_downSound = -1;

private:
    std::wstring m_format;
    Font* m_font;
    int m_justification;
    WatchedInt m_watched;
    int m_displayed;
    int m_step;
    int m_period;
    std::wstring m_text;
    int m_ticks = 0;
    bool m_toldCapped = false;  // the template's capped fields are logged once
};
