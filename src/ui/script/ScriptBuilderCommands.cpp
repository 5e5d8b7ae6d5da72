// The "add" commands, the text-box and button builders and "config-label".
#include <algorithm>

#include "core/StringUtil.h"
#include "data/ScriptServices.h"
#include "render/Font.h"
#include "render/FontRegistry.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/AnimationWidget.h"
#include "ui/script/BuiltInCommands.h"
#include "ui/script/ButtonWidget.h"
#include "ui/script/ScriptOutput.h"
#include "ui/widgets/FlashWidget.h"
#include "ui/widgets/RectWidget.h"
#include "ui/widgets/TextWidgets.h"
#include "ui/widgets/WidgetText.h"

using namespace std::literals;

namespace {

using enum ScriptGroup;

// The text-ends width grows in steps of 10 until the text fits; past this it stops growing.
constexpr int kMaxTextEndsWidth = 1 << 16;
// Sizes and margins of text widgets are held within this, so that their sums stay ints.
constexpr int kMaxTextSize = 1 << 24;

void Warn(const std::wstring& text) { WriteScriptOutput(ScriptOutputKind::kWarning, text); }

// 2 for the far word, 1 for "center", 0 otherwise: the share of the size the position moves by.
int MoveFactor(const std::wstring& word, const wchar_t* far) {
    // Callers subtract size * factor / 2: a width of 50 moves the widget by 50 for the far word
    // and by 25 for "center".
    if (word == far) return 2;
    return word == L"center" ? 1 : 0;
}

// The borrowed images of a text box: the first letter tells the column (left, centre, right), the
// second the row (top, centre, bottom). LeftWidth and RightWidth read their images without a
// check, so complete() must hold before they are called.
struct NineSlice {
    Image* lt; Image* lc; Image* lb; Image* ct; Image* cc; Image* cb; Image* rt; Image* rc; Image* rb;
    bool complete() const { return lt && lc && lb && ct && cc && cb && rt && rc && rb; }
    int LeftWidth() const { return std::max({lt->GetWidth(), lc->GetWidth(), lb->GetWidth()}); }
    int RightWidth() const { return std::max({rt->GetWidth(), rc->GetWidth(), rb->GetWidth()}); }
};

// The image a "to" widget is drawn on: its own, copied first when it shows a shared one. A shared
// image that could not be copied is never drawn on, since every widget showing it would change.
ImageSurface* SurfaceToDrawOn(DynamicWidget* target, const std::wstring& name) {
    ImageSurface* surface = target ? target->GetImageSurface() : nullptr;
    // Ownership is tested after GetImageSurface, because that call is what gives a widget showing
    // a shared image its own copy. Callers draw nothing when they get null.
    if (!target || (target->GetImage() && !target->OwnsImage())) {
        Warn(L"AnimationWidget: no widget '" + name + L"' with an image of its own to draw the text into");
        return nullptr;
    }
    target->RequestRedraw();
    return surface;
}

NineSlice FindNineSlice(const std::wstring& prefix) {
    // An image that is not found leaves null in its slot, which complete() reports. The braces
    // below fill NineSlice by position, so their order has to follow the order of its members.
    auto get = [&](const wchar_t* suffix) { return GetAssetService().GetImage(prefix + L"_" + suffix); };
    return {get(L"lt"), get(L"lc"), get(L"lb"), get(L"ct"), get(L"cc"), get(L"cb"), get(L"rt"), get(L"rc"), get(L"rb")};
}


// The nine images of the box around the wrapped text; the corners keep their size, edges and
// centre stretch.
void DrawTextBox(Graphics& g, const NineSlice& box, const std::wstring& text, int width, int x, int height, int align,
                 int justification, int textDY, bool forceWidth) {
    // No usable width means a practically unlimited one, which the next step cuts down to the
    // text.
    if (width <= 0) width = 10000;
    const int lw = box.LeftWidth(), rw = box.RightWidth();
    Font* font = g.GetFont();
    if (!text.empty() && !forceWidth && font) {
        const int sw = static_cast<int>(font->GetStringWidth(text));
        // A box wider than its text on one line shrinks to it: a text of 80 with side columns of
        // 10 turns a width of 200 into 100. A longer text keeps the given width and wraps.
        if (width >= sw + lw + rw) width = sw + lw + rw;
    }
    // x comes in as the middle of the box for 0, as its right edge for 1 and as its left edge
    // otherwise; from here on it is the left edge.
    if (align == 0) {
        x -= width / 2;
    } else if (align == 1) {
        x -= width;
    }
    int iw = width - (lw + rw);
    // With height 0 the inner height is measured from the wrapped text. Otherwise the height given
    // is that of the whole box, so the top and bottom edges are taken off to leave the inner
    // height.
    if (height == 0 && !text.empty()) {
        int widest = 0;
        height = GetWordWrappedHeight(font, iw, text, &widest);
        if (!forceWidth) iw = widest;
    } else {
        height -= box.ct->GetHeight() + box.cb->GetHeight();
    }
    // The box is at least one pixel taller than the two corners of either side, so the stretched
    // side pieces never get a height below 1. With edges of 8, an inner height of 20 and corners
    // of 24, the centre column needs 36 but the corners need 49, and 49 is used.
    const int total = std::max({box.ct->GetHeight() + height + box.cb->GetHeight(),
                                box.rt->GetHeight() + box.rb->GetHeight() + 1,
                                box.lt->GetHeight() + box.lb->GetHeight() + 1});
    // xl and xr are the left and right borders of the centre column. Left pieces are set flush
    // against xl, so one narrower than its column leaves its gap on the outside: with a column of
    // 10 at x 0, a piece 6 wide is drawn at 4. Right pieces all start at xr.
    const float xl = float(x + lw), xr = xl + float(iw);
    auto h = [](Image* i) { return float(i->GetHeight()); };
    auto w = [](Image* i) { return float(i->GetWidth()); };
    const float t = float(total);
    g.DrawImageCel(box.lt, 0, xl - w(box.lt), 0);
    g.DrawImageScaledTo(box.lc, xl - w(box.lc), h(box.lt), w(box.lc), t - h(box.lt) - h(box.lb));
    g.DrawImageCel(box.lb, 0, xl - w(box.lb), t - h(box.lb));
    g.DrawImageScaledTo(box.ct, xl, 0, float(iw), h(box.ct));
    g.DrawImageScaledTo(box.cc, xl, h(box.ct), float(iw), t - h(box.ct) - h(box.cb));
    g.DrawImageScaledTo(box.cb, xl, t - h(box.cb), float(iw), h(box.cb));
    g.DrawImageCel(box.rt, 0, xr, 0);
    g.DrawImageScaledTo(box.rc, xr, h(box.rt), w(box.rc), t - h(box.rt) - h(box.rb));
    g.DrawImageCel(box.rb, 0, xr, t - h(box.rb));
    if (!text.empty()) {
        // AddTextWidget may pass a surface in Copy mode, which serves the box pieces; the text has
        // to be drawn over them, so the mode is changed first.
        g.SetDrawMode(DrawMode::Normal);
        g.WriteWordWrapped(nullptr, Rect(static_cast<int>(xl), box.ct->GetHeight() + textDY, iw, height), text, -1,
                           justification);
    }
}

// A new widget at (x, y) showing a new, empty image of its own, with the command's "opacity",
// "depth", "z" and "id"; the image to draw on is returned.
ImageSurface* AddDrawnWidget(ScriptCall& call, int x, int y, int width, int height, DynamicWidget** widget) {
    auto* surface = new ImageSurface();
    // Negative sizes, which script attributes can lead to, become an empty image.
    surface->Create(std::max(width, 0), std::max(height, 0));
    auto* drawn = new DynamicWidget(x, y, surface, call.GetRealParameterOr(L"opacity"sv, 1.0f));
    // The widget takes ownership of the surface here. The pointer returned to the caller is only
    // borrowed for drawing and must not be deleted.
    drawn->SetOwnedImage(surface);
    drawn->SetZOrder(call.GetIntParameter(L"depth"sv));
    drawn->SetZ(call.GetRealParameter(L"z"sv));
    call.GetWidget().AddNamedChild(call.GetStringParameter(L"id"sv), drawn);
    *widget = drawn;
    return surface;
}

// A text label or nine-slice text box: a new image widget, or drawn into the "to" widget.
DynamicWidget* AddTextWidget(ScriptCall& call, int textDY, int extraHeight) {
    std::wstring text = call.GetStringParameter(L"text"sv);
    // The lookup is on unless the command carries a "lookup" attribute that turns it off.
    text = PrepareDisplayText(text, !call.HasParameter(L"lookup"sv) || call.GetBoolParameter(L"lookup"sv));
    const bool hasWidth = call.HasParameter(L"width"sv);
    // Sizes and places meet margins below: held where their sums stay ints.
    const int width = hasWidth ? std::clamp(call.GetIntParameter(L"width"sv), -kMaxTextSize, kMaxTextSize) : 10000;
    const int justification = AlignFactor(call.GetStringParameter(L"justification"sv), L"right");
    const std::wstring boxName = call.GetStringParameter(L"textbox"sv);
    NineSlice box{};
    if (!boxName.empty()) {
        box = FindNineSlice(boxName);
        // A box with a piece missing is dropped as a whole: withBox stays false, and the text gets
        // the plain margins and drawing below.
        if (!box.complete()) {
            Warn(L"AnimationWidget: the text box '" + boxName + L"' lacks some of its nine images; drawn without one");
        }
    }
    const bool withBox = !boxName.empty() && box.complete();
    // Both margins are totals for two sides. A box brings its side columns as the horizontal
    // margin and adds its edges to the height later; plain text gets 8 pixels left and right and 4
    // above and below.
    const int hm = withBox ? box.LeftWidth() + box.RightWidth() : 16;
    const int vm = withBox ? 0 : 8;
    const int height = std::clamp(call.GetIntParameter(L"height"sv), -kMaxTextSize, kMaxTextSize);
    const std::wstring fontName = call.GetStringParameter(L"font"sv);
    Font* font = gFontRegistry.Find(fontName);
    if (!font && !text.empty()) Warn(L"AnimationWidget: no font '" + fontName + L"' for the text '" + text + L"'");
    int W, H;
    // The text is wrapped in a trial run first, since the widget's image must have its size before
    // anything is drawn. Plain text with a width of 200 wraps at 184; if its widest line is 90 and
    // its height 40, the image becomes 106 by 48 when no extra height is asked for.
    if (!text.empty()) {
        Graphics measure;
        measure.SetFont(font);
        int widest = 0;
        const int textHeight = measure.WriteWordWrapped(&widest, Rect(0, 0, width - hm, 0), text, -1, -1);
        H = ClampScriptInt(int64_t{textHeight} + vm + std::clamp(extraHeight, -kMaxTextSize, kMaxTextSize));
        W = call.GetBoolParameter(L"force_width"sv) ? width + hm : widest + hm;
    } else {
        // Without text there is nothing to measure, so the attributes give the size and 64 stands
        // in for a missing one.
        W = hasWidth ? width : 64;
        H = height != 0 ? height : 64;
    }
    if (withBox) H += box.ct->GetHeight() + box.cb->GetHeight();
    // DrawTextBox expects the height of the whole box and takes the edges off again, so the
    // fallback is H with the edges already added.
    const int finalHeight = height != 0 ? height : H;
    const int align = AlignFactor(call.GetStringParameter(L"align"sv), L"right");
    const int valign = AlignFactor(call.GetStringParameter(L"valign"sv), L"bottom");
    // The factors -1, 0 and 1 become 0, 1 and 2 halves of the size: a width of 100 moves x by 0,
    // 50 or 100. The sums run in 64 bits and are clamped afterwards, so extreme script values
    // cannot overflow. Taking vm / 2 off y makes up for the top margin, so top-aligned plain text
    // starts at the y the script gave.
    const int x0 = ClampScriptInt(int64_t{call.GetIntParameter(L"x"sv)} - ((align + 1) * int64_t{W}) / 2);
    const int y0 = ClampScriptInt(int64_t{call.GetIntParameter(L"y"sv)} - vm / 2 - ((valign + 1) * int64_t{H}) / 2);

    DynamicWidget* result;
    std::unique_ptr<Graphics> g;
    if (call.HasParameter(L"to"sv)) {
        DynamicWidget* target = call.GetWidgetParameter(L"to"sv);
        ImageSurface* surface = SurfaceToDrawOn(target, call.GetParameterText(L"to"sv));
        if (!surface) return nullptr;
        g = std::make_unique<Graphics>(surface);
        Color color = call.GetColorParameters();
        // The target's own opacity also covers what it already shows, so the command's opacity
        // goes into the colour instead: alpha 200 with opacity 0.5 draws with 100.
        color.alpha = static_cast<int>(float(color.alpha) * call.GetRealParameterOr(L"opacity"sv, 1.0f));
        g->SetColor(color);
        // The script gives the place in the running widget's coordinates, while the surface counts
        // from the target's corner. The difference of the two screen origins converts it: with
        // this widget at 100, the target at 130 and x0 at 50, drawing starts at 20.
        const FRect self = call.GetWidget().LocalToScreenRect(FRect(0, 0, 0, 0));
        const FRect there = target->LocalToScreenRect(FRect(0, 0, 0, 0));
        g->Translate(float(x0) + self.x - there.x, float(y0) + self.y - there.y);
        result = target;
    } else {
        g = std::make_unique<Graphics>(AddDrawnWidget(call, x0, y0, W, H, &result));
        g->SetColor(call.GetColorParameters());
        g->SetDrawMode(DrawMode::Copy);
    }
    g->SetFont(font);
    if (!withBox) {
        g->SetDrawMode(DrawMode::Normal);
        // Half of each margin goes before the text. For the 106 by 48 image the rectangle is 90 by
        // 40 at (8, 4), the same space the trial run measured.
        g->WriteWordWrapped(nullptr, Rect(hm / 2, vm / 2, W - hm, H - vm), text, -1, justification);
    } else {
        // DrawTextBox shifts x by the alignment once more, so x is passed as the matching anchor
        // inside the image. With W at 100 a centred box gets 50 and subtracts 50, a right-aligned
        // one gets 100 and subtracts 100, and both start at 0.
        DrawTextBox(*g, box, text, W, ((align + 1) * W) / 2, finalHeight, align, justification, textDY,
                    call.GetBoolParameter(L"force-width"sv));
    }
    return result;
}


// Shared by "add-button" and "config-button". An attribute that is absent leaves its setting
// alone, so a script can change one thing on a finished button without repeating the rest. The
// fields are written directly, which asks for no redraw; ConfigButton does that itself.
void ConfigureButton(ScriptCall& call, ButtonWidget& button) {
    if (call.HasParameter(L"text"sv)) {
        const std::wstring text = call.GetStringParameter(L"text"sv);
        // With the lookup off the text is taken exactly as written and does not pass through
        // PrepareDisplayText.
        button.m_label = call.GetBoolParameterOr(L"lookup"sv, true) ? PrepareDisplayText(text, true) : text;
    }
    static constexpr std::pair<std::wstring_view, int> kFonts[] = {
        {L"font", ButtonWidget::kNormal}, {L"font_over", ButtonWidget::kOver},
        {L"font_down", ButtonWidget::kDown}, {L"font_disabled", ButtonWidget::kDisabled}};
    for (const auto& [name, state] : kFonts) {
        // SetStateFont keeps a duplicate, so the font found for the command need not outlive it.
        if (call.HasParameter(name)) button.SetStateFont(state, call.GetFontParameter(name));
    }
    if (call.HasParameter(L"width"sv)) button.m_wrapWidth = call.GetIntParameter(L"width"sv);
    if (call.HasParameter(L"check_pixels"sv)) button.SetAlphaHitTest(call.GetBoolParameter(L"check_pixels"sv));
    if (call.HasParameter(L"text_offset_x"sv)) button.m_labelOffsetX = call.GetIntParameter(L"text_offset_x"sv);
    if (call.HasParameter(L"text_offset_y"sv)) button.m_labelOffsetY = call.GetIntParameter(L"text_offset_y"sv);
    if (call.HasParameter(L"down_text_offset_x"sv)) button.m_pressOffsetX = call.GetIntParameter(L"down_text_offset_x"sv);
    if (call.HasParameter(L"down_text_offset_y"sv)) button.m_pressOffsetY = call.GetIntParameter(L"down_text_offset_y"sv);
    if (call.HasParameter(L"use_hand_cursor"sv)) button.SetWantsHandCursor(call.GetBoolParameter(L"use_hand_cursor"sv));
    if (call.HasParameter(L"sound"sv)) button.m_playSounds = call.GetBoolParameter(L"sound"sv);
    if (call.HasParameter(L"sound_down"sv)) button.m_pressSound = call.GetSoundParameter(L"sound_down"sv);
    if (call.HasParameter(L"sound_over"sv)) button.m_highlightSound = call.GetSoundParameter(L"sound_over"sv);
}

ScriptOutcome AddImage(ScriptCall& call) {
    // When no further widget may be made, the command is skipped before anything is allocated, and
    // the script goes on with the next one.
    if (!call.GetWidget().MayMakeWidget()) return ScriptOutcome::kNext;
    const int x = call.GetIntParameter(L"x"sv), y = call.GetIntParameter(L"y"sv);
    Image* image = call.GetImageParameter(L"image"sv);
    const float opacity = call.GetRealParameterOr(L"opacity"sv, 1.0f);
    DynamicWidget* widget;
    if (call.HasParameter(L"animation"sv)) {
        // With "animation" the image is shown by a widget that runs a script of its own. Its
        // constructor takes neither image nor opacity, so both are set afterwards.
        auto* animated = new AnimationWidget(call.GetStringParameter(L"animation"sv), x, y, false);
        animated->SetImage(image);
        animated->SetFloatProperty(L"opacity", opacity, false);
        widget = animated;
    } else {
        widget = new DynamicWidget(x, y, image, opacity);
    }
    widget->SetZOrder(call.GetIntParameter(L"depth"sv));
    widget->SetZ(call.GetRealParameter(L"z"sv));
    call.GetWidget().AddNamedChild(call.GetStringParameter(L"id"sv), widget);
    // Alignment comes last because it needs the finished widget's size: at x 200 a width of 50
    // gives 175 for "center" and 150 for "right".
    if (call.HasParameter(L"align"sv) || call.HasParameter(L"valign"sv)) {
        const int h = MoveFactor(call.GetStringParameter(L"align"sv), L"right");
        const int v = MoveFactor(call.GetStringParameter(L"valign"sv), L"bottom");
        const int ax = ClampScriptInt(int64_t{call.GetIntParameter(L"x"sv)} - (int64_t{widget->GetWidth()} * h) / 2);
        const int ay = ClampScriptInt(int64_t{call.GetIntParameter(L"y"sv)} - (int64_t{widget->GetHeight()} * v) / 2);
        widget->Move(float(ax), float(ay));
    }
    return ScriptOutcome::kNext;
}

ScriptOutcome AddButton(ScriptCall& call) {
    if (!call.GetWidget().MayMakeWidget()) return ScriptOutcome::kNext;
    // The "type" serves twice: as the image name and as the prefix of the state animations. An
    // "image" attribute below replaces the picture only, and the animations still go by the type.
    auto* button = new ButtonWidget(call.GetIntParameter(L"x"sv), call.GetIntParameter(L"y"sv), call.GetStringParameter(L"type"sv),
                                    call.GetStringParameter(L"text"sv), call.GetBoolParameterOr(L"lookup"sv, true));
    button->SetZOrder(call.GetIntParameter(L"depth"sv));
    const std::wstring justification = call.GetStringParameter(L"justification"sv);
    // Other words, and no word at all, leave the button's default of 0, which centres the label.
    if (justification == L"left") button->m_justification = -1;
    if (justification == L"right") button->m_justification = 1;
    if (call.HasParameter(L"image"sv)) button->SetImage(call.GetImageParameter(L"image"sv));
    // Sheets of three cels or more hold the pressed look: such buttons act on release.
    const bool celStates = button->GetImage() && button->GetImage()->CelCount() >= 3;
    ConfigureButton(call, *button);
    // This has to follow ConfigureButton, which may change the label, the font and the wrap width
    // the size depends on. With a width of 120 the label wraps there and the button takes the
    // width of its widest line, perhaps 95. Without a positive width the limit is too large to
    // cause any wrapping.
    if (!button->GetImage() && button->GetCurrentFont()) {
        int widest = 0;
        const int limit = button->m_wrapWidth > 0 ? button->m_wrapWidth : (1 << 30);
        const int height = GetWordWrappedHeight(button->GetCurrentFont(), limit, button->m_label, &widest);
        button->Resize(button->GetX(), button->GetY(), widest, height);
    }
    button->SetListener(&call.GetWidget());
    ButtonAction action;
    action.button = button;
    action.hover = call.GetStringParameter(L"hover"sv);
    action.leave = call.GetStringParameter(L"leave"sv);
    // The first attribute with a value wins, in this order: a button with both "launch" and "call"
    // only launches.
    static constexpr std::pair<std::wstring_view, ButtonActionKind> kKinds[] = {
        {L"launch", ButtonActionKind::kLaunch}, {L"call", ButtonActionKind::kCall}, {L"action", ButtonActionKind::kAction}};
    for (const auto& [name, kind] : kKinds) {
        std::wstring target = call.GetStringParameter(name);
        if (!target.empty()) {
            action.target = std::move(target);
            action.kind = kind;
            break;
        }
    }
    action.parameter = call.GetStringParameter(L"parameter"sv);
    action.object = call.EvaluateParameter(L"object"sv);
    // An explicit "depress" overrides what the image's cel count suggests.
    action.depress = call.GetBoolParameterOr(L"depress"sv, celStates);
    call.GetWidget().AddButtonAction(action);
    call.GetWidget().AddNamedChild(call.GetStringParameter(L"id"sv), button);
    // The button is moved only now that its size is final. Halves are whole pixels: a width of 75
    // moves a centred button by 37.
    float x = button->GetX(), y = button->GetY();
    const std::wstring align = call.GetStringParameter(L"align"sv), valign = call.GetStringParameter(L"valign"sv);
    if (align == L"center") x -= float(button->GetWidth() / 2);
    if (valign == L"center") y -= float(button->GetHeight() / 2);
    if (align == L"right") x -= float(button->GetWidth());
    if (valign == L"bottom") y -= float(button->GetHeight());
    button->Move(x, y);
    // Told last, when the button is already a child and stands in its final place.
    call.GetWidget().OnButtonAdded(action);
    return ScriptOutcome::kNext;
}

ScriptOutcome AddTextEnds(ScriptCall& call) {
    const std::wstring text = PrepareDisplayText(call.GetStringParameter(L"text"sv), call.GetBoolParameterOr(L"lookup"sv, true));
    const std::wstring justificationWord = call.GetStringParameter(L"justification"sv);
    const int justification = justificationWord == L"center" ? 0 : justificationWord == L"right" ? 1 : -1;
    const std::wstring prefix = call.GetStringParameter(L"textends"sv);
    Image* left = GetAssetService().GetImage(prefix + L"_left");
    Image* centre = GetAssetService().GetImage(prefix + L"_center");
    Image* right = GetAssetService().GetImage(prefix + L"_right");
    const std::wstring fontName = call.GetStringParameter(L"font"sv);
    Font* font = gFontRegistry.Find(fontName);
    // All three images and the font are needed for the measuring below, so a missing one ends the
    // command before any of them is used.
    if (!left || !centre || !right || !font) {
        Warn(L"AnimationWidget: the text ends '" + prefix + L"' with the font '" + fontName +
             L"' lack an image or the font; nothing added");
        return ScriptOutcome::kNext;
    }
    const int marginTop = std::clamp(call.GetIntParameter(L"margin_top"sv), -kMaxTextSize, kMaxTextSize);
    const int marginBottom = std::clamp(call.GetIntParameter(L"margin_bottom"sv), -kMaxTextSize, kMaxTextSize);
    const int minWidth = std::clamp(call.GetIntParameter(L"min_width"sv), -kMaxTextSize, kMaxTextSize);
    // The height left for text between the margins: a centre image of 40 with margins of 5 and 5
    // leaves 30.
    const int areaHeight = centre->GetHeight() - marginBottom - marginTop;
    int width = std::max(areaHeight, minWidth);
    int widest = 0;
    int textHeight = GetWordWrappedHeight(font, width, text, &widest);
    // Widening lowers the number of lines until the text fits the fixed height. With 30 to fill
    // and lines of 14, it goes on until two lines remain, 28 high. The width limit ends the loop
    // for a text that can never fit, such as one whose single line is taller than the area.
    while (textHeight > areaHeight && width < kMaxTextEndsWidth) {
        width += 10;
        textHeight = GetWordWrappedHeight(font, width, text, &widest);
    }
    int textWidth = widest;
    const int marginLeft = std::clamp(call.GetIntParameterOr(L"margin_left"sv, left->GetWidth()), -kMaxTextSize, kMaxTextSize);
    const int marginRight = std::clamp(call.GetIntParameterOr(L"margin_right"sv, right->GetWidth()), -kMaxTextSize, kMaxTextSize);
    int textX = marginLeft;
    // A text narrower than the minimum is centred in it: 60 wide with a minimum of 100 and a left
    // margin of 12 starts at 32. Otherwise the area closes in on the widest line, which may be
    // narrower than the width the loop reached.
    if (textWidth < minWidth) {
        textX = marginLeft + (minWidth - textWidth) / 2;
        width = minWidth;
    } else {
        width = textWidth;
    }
    const int totalWidth = marginLeft + width + marginRight;
    const int totalHeight = centre->GetHeight();
    const std::wstring align = call.GetStringParameter(L"align"sv), valign = call.GetStringParameter(L"valign"sv);
    const int h = align == L"center" ? 0 : align == L"right" ? 1 : -1;
    const int v = valign == L"center" ? 0 : valign == L"bottom" ? 1 : -1;
    const int x = ClampScriptInt(int64_t{call.GetIntParameter(L"x"sv)} - ((h + 1) * int64_t{totalWidth}) / 2);
    const int y = ClampScriptInt(int64_t{call.GetIntParameter(L"y"sv)} - ((v + 1) * int64_t{totalHeight}) / 2);

    std::unique_ptr<Graphics> g;
    // Drawing into an existing widget makes no new one, so the allowance for new widgets is asked
    // for only in the other branch.
    if (call.HasParameter(L"to"sv)) {
        ImageSurface* surface = SurfaceToDrawOn(call.GetWidgetParameter(L"to"sv), call.GetParameterText(L"to"sv));
        if (!surface) return ScriptOutcome::kNext;
        g = std::make_unique<Graphics>(surface);
        g->Translate(float(x), float(y));
    } else {
        if (!call.GetWidget().MayMakeWidget()) return ScriptOutcome::kNext;
        DynamicWidget* widget = nullptr;
        g = std::make_unique<Graphics>(AddDrawnWidget(call, x, y, totalWidth, totalHeight, &widget));
    }
    Color color = call.GetColorParameters();
    color.alpha = static_cast<int>(float(color.alpha) * call.GetRealParameterOr(L"opacity"sv, 1.0f));
    g->SetColor(color);
    g->DrawImageCel(left, 0, 0, 0);
    // The ends keep their width and the centre fills what lies between: a total of 124 with ends
    // of 12 leaves 100. This goes by the image widths, not by the margins, so a margin smaller
    // than its end image lets the text reach over that image.
    g->DrawImageScaledTo(centre, float(left->GetWidth()), 0,
                         float(totalWidth - left->GetWidth() - right->GetWidth()), float(totalHeight));
    g->DrawImageCel(right, 0, float(totalWidth - right->GetWidth()), 0);
    g->SetDrawMode(DrawMode::Normal);
    g->SetFont(font);
    g->WriteWordWrapped(nullptr,
                        Rect(textX, (totalHeight - textHeight - marginBottom + marginTop) / 2, textWidth, textHeight),
                        text, -1, justification);
    return ScriptOutcome::kNext;
}

ScriptOutcome AddLabel(ScriptCall& call) {
    if (!call.GetWidget().MayMakeWidget()) return ScriptOutcome::kNext;
    const int justification = AlignFactor(call.GetStringParameter(L"justification"sv), L"right");
    const int align = AlignFactor(call.GetStringParameter(L"align"sv), L"right");
    const int valign = AlignFactor(call.GetStringParameter(L"valign"sv), L"bottom");
    const int x = call.GetIntParameter(L"x"sv), y = call.GetIntParameter(L"y"sv), width = call.GetIntParameter(L"width"sv);
    const std::wstring font = call.GetStringParameter(L"font"sv);
    TextLabel* label;
    if (call.HasParameter(L"text"sv)) {
        const std::wstring text = PrepareDisplayText(call.GetStringParameter(L"text"sv), call.GetBoolParameterOr(L"lookup"sv, true));
        label = new TextLabel(x, y, text, width, font, justification, align, valign);
    } else {
        // The expression is passed as its source text together with the widget's variables, so the
        // label can work out its value itself instead of being given a finished one.
        label = new ExpressionTextWidget(call.GetWidget().GetVariables(), x, y, call.GetParameterText(L"expression"sv), width, font,
                                         justification, align, valign);
    }
    // Without "depth" the label keeps the order its constructor gave it.
    label->SetZOrder(call.GetIntParameterOr(L"depth"sv, label->GetZOrder()));
    if (call.HasParameter(L"opacity"sv)) label->SetFloatProperty(L"opacity", call.GetRealParameter(L"opacity"sv), false);
    call.GetWidget().AddNamedChild(call.GetStringParameter(L"id"sv), label);
    return ScriptOutcome::kNext;
}

ScriptOutcome AddRect(ScriptCall& call) {
    if (!call.GetWidget().MayMakeWidget()) return ScriptOutcome::kNext;
    // The place is held in 64 bits so that taking off the size cannot overflow; it is clamped when
    // the widget is made.
    int64_t x = call.GetIntParameter(L"x"sv), y = call.GetIntParameter(L"y"sv);
    const int width = call.GetIntParameter(L"width"sv), height = call.GetIntParameter(L"height"sv);
    const std::wstring align = call.GetStringParameter(L"align"sv), valign = call.GetStringParameter(L"valign"sv);
    if (align == L"right") x -= width;
    if (align == L"center") x -= width / 2;
    if (valign == L"bottom") y -= height;
    if (valign == L"center") y -= height / 2;
    // Scripts give colour parts from 0 to 1, scaled here so that 1 becomes 255. A missing "alpha"
    // means opaque.
    const Color color(TruncateScriptNumber(call.GetRealParameter(L"red"sv) * 255.0f),
                      TruncateScriptNumber(call.GetRealParameter(L"green"sv) * 255.0f),
                      TruncateScriptNumber(call.GetRealParameter(L"blue"sv) * 255.0f),
                      TruncateScriptNumber(call.GetRealParameterOr(L"alpha"sv, 1.0f) * 255.0f));
    auto* rect = new RectWidget(color, ClampScriptInt(x), ClampScriptInt(y), width, height);
    if (call.HasParameter(L"opacity"sv)) rect->SetFloatProperty(L"opacity", call.GetRealParameter(L"opacity"sv), false);
    rect->SetZOrder(call.GetIntParameter(L"depth"sv));
    call.GetWidget().AddNamedChild(call.GetStringParameter(L"id"sv), rect);
    return ScriptOutcome::kNext;
}

ScriptOutcome AddCounter(ScriptCall& call) {
    if (!call.GetWidget().MayMakeWidget()) return ScriptOutcome::kNext;
    const std::wstring format = PrepareDisplayText(call.GetStringParameter(L"template"sv), call.GetBoolParameterOr(L"lookup"sv, true));
    const int align = AlignFactor(call.GetStringParameter(L"align"sv), L"right");
    WatchedInt watched;
    watched.handle = call.GetIntParameter(L"integer"sv);
    auto* counter = new NumericalTextWidget(call.GetIntParameter(L"x"sv), call.GetIntParameter(L"y"sv), align,
                                            call.GetStringParameter(L"font"sv), format, watched,
                                            call.GetIntParameterOr(L"speed"sv, 1), call.GetIntParameterOr(L"delay"sv, 1));
    counter->SetZOrder(call.GetIntParameter(L"depth"sv));
    if (call.HasParameter(L"up_sound"sv)) counter->m_upSound = call.GetSoundParameter(L"up_sound"sv);
    if (call.HasParameter(L"down_sound"sv)) counter->m_downSound = call.GetSoundParameter(L"down_sound"sv);
    call.GetWidget().AddNamedChild(call.GetStringParameter(L"id"sv), counter);
    const std::wstring valign = call.GetStringParameter(L"valign"sv);
    // The constructor takes only the horizontal alignment, so the vertical one is applied here,
    // once the counter knows its height.
    if (valign == L"bottom") counter->Move(counter->GetX(), counter->GetY() - float(counter->GetHeight()));
    if (valign == L"center") counter->Move(counter->GetX(), counter->GetY() - float(counter->GetHeight() / 2));
    return ScriptOutcome::kNext;
}

ScriptOutcome AddVideo(ScriptCall& call) {
    if (!call.GetWidget().MayMakeWidget()) return ScriptOutcome::kNext;
    auto* video = new FlashWidget(call.GetIntParameter(L"x"sv), call.GetIntParameter(L"y"sv),
                                  WideToNarrow(call.GetStringParameter(L"video"sv)), call.GetIntParameter(L"width"sv),
                                  call.GetIntParameter(L"height"sv), call.GetBoolParameter(L"loop"sv));
    video->SetZOrder(call.GetIntParameter(L"depth"sv));
    call.GetWidget().AddNamedChild(call.GetStringParameter(L"id"sv), video);
    // Placed as in AddImage, after the widget exists and can tell its size.
    if (call.HasParameter(L"align"sv) || call.HasParameter(L"valign"sv)) {
        const int h = MoveFactor(call.GetStringParameter(L"align"sv), L"right");
        const int v = MoveFactor(call.GetStringParameter(L"valign"sv), L"bottom");
        video->Move(float(int64_t{call.GetIntParameter(L"x"sv)} - (int64_t{video->GetWidth()} * h) / 2),
                    float(int64_t{call.GetIntParameter(L"y"sv)} - (int64_t{video->GetHeight()} * v) / 2));
    }
    return ScriptOutcome::kNext;
}

ScriptOutcome Add(ScriptCall& call) {
    // The order of these tests decides what a command with several of the attributes adds: "image"
    // beats "text", so a command with both adds only the image. One with none of them does
    // nothing.
    if (call.HasParameter(L"image"sv)) return AddImage(call);
    if (call.HasParameter(L"textends"sv)) return AddTextEnds(call);
    if (call.HasParameter(L"text"sv) || call.HasParameter(L"textbox"sv)) {
        // With "to" the text goes into a widget that already exists, so it is drawn even when no
        // new widget may be made.
        if (call.GetWidget().MayMakeWidget() || call.HasParameter(L"to"sv)) {
            AddTextWidget(call, call.GetIntParameter(L"aTextDY"sv), call.GetIntParameter(L"aPaddingBottom"sv));
        }
        return ScriptOutcome::kNext;
    }
    if (call.HasParameter(L"template"sv)) return AddCounter(call);
    if (call.HasParameter(L"video"sv)) return AddVideo(call);
    return ScriptOutcome::kNext;
}

ScriptOutcome ConfigButton(ScriptCall& call) {
    // A target that is no button is passed over silently, and the script goes on.
    if (auto* button = dynamic_cast<ButtonWidget*>(&call.GetTarget())) {
        ConfigureButton(call, *button);
        button->RequestRedraw();
    }
    return ScriptOutcome::kNext;
}

ScriptOutcome ConfigLabel(ScriptCall& call) {
    DynamicWidget& target = call.GetTarget();
    // The cast also lets through the ExpressionTextWidget that AddLabel makes, since that is a
    // TextLabel too.
    auto* label = dynamic_cast<TextLabel*>(&target);
    if (!label) return ScriptOutcome::kNext;
    if (call.HasParameter(L"font"sv)) label->SetFont(call.GetStringParameter(L"font"sv));
    if (call.HasParameter(L"text"sv)) {
        label->SetText(PrepareDisplayText(call.GetStringParameter(L"text"sv), call.GetBoolParameterOr(L"lookup"sv, true)));
    }
    if (call.HasParameter(L"justification"sv)) {
        label->SetJustification(AlignFactor(call.GetStringParameter(L"justification"sv), L"right"));
    }
    return ScriptOutcome::kNext;
}

// The "config" rows are kTargeted because their functions work on call.GetTarget(); the "add" rows
// build on call.GetWidget(). The image entry of "add-button" tells that its "type" attribute names
// an image, which lets AssetCollector find it without running AddButton.
constexpr ScriptVerb kBuilderCommands[] = {
    {L"add", kAlways, Add},
    {L"add-button", kAlways, AddButton, {.image = L"type"}},
    {L"add-label", kAlways, AddLabel},
    {L"add-rect", kAlways, AddRect},
    {L"config-button", kTargeted, ConfigButton},
    {L"config-label", kTargeted, ConfigLabel},
};

}  // namespace

std::span<const ScriptVerb> BuilderCommands() { return kBuilderCommands; }

// The pointer leads into m_buttonActions and is good only while that entry stays there; an unknown
// id gives null.
const ButtonAction* AnimationWidget::FindButtonAction(int buttonId) const {
    const auto it = m_buttonActions.find(buttonId);
    return it == m_buttonActions.end() ? nullptr : &it->second;
}

void AnimationWidget::OnButtonAction(const ButtonAction& action) {
    // Set before the action runs, so a script it launches or calls can already read which button
    // was used.
    SetVariable(L"button_id", PropertyValue(action.button->GetIdName()));
    switch (action.kind) {
        case ButtonActionKind::kLaunch:
            PlayAnimationByName(action.target);
            break;
        case ButtonActionKind::kCall: {
            // The current command runs again when the called script ends.
            std::shared_ptr<AnimationScript> script = FindAnimation(action.target);
            // The local pointer ends with this block, while the called commands may still be
            // needed afterwards, so the script is pinned before its list is entered.
            Pin(script);
            // The present position has to be saved before EnterList replaces it with the called
            // script's list.
            m_calls.push_back(CallFrame{m_at, m_end});
            EnterList(script->commands);
            // Starts the called script at once instead of leaving it to a later run.
            RunScript(false);
            break;
        }
        case ButtonActionKind::kAction:
            HandleAction(action.target, action.parameter, action.object);
            break;
        case ButtonActionKind::kNone:
            break;
    }
}
