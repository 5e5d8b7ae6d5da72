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
#include "ui/script/ButtonWidget.h"
#include "ui/widgets/FlashWidget.h"
#include "ui/widgets/RectWidget.h"
#include "ui/script/ScriptOutput.h"
#include "ui/widgets/TextWidgets.h"
#include "ui/widgets/WidgetText.h"

using namespace std::literals;

namespace {

// The text-ends width grows in steps of 10 until the text fits; past this it stops growing.
constexpr int kMaxTextEndsWidth = 1 << 16;

void Warn(const std::wstring& text) { WriteScriptOutput(ScriptOutputKind::kWarning, text); }

// 2 for the far word, 1 for "center", 0 otherwise: the share of the size the position moves by.
int MoveFactor(const std::wstring& word, const wchar_t* far) {
    if (word == far) return 2;
    return word == L"center" ? 1 : 0;
}

// The first letter of a field is its column (left, centre, right) and the second its row (top,
// centre, bottom), as DrawTextBox places them. The pointers may be null after a lookup, and the
// width methods read through them, so complete() has to hold before either is called. A column is
// as wide as its widest image.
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
    // Tested only after GetImageSurface, since that call is what may give the widget its own copy.
    // A widget with no m_image passes this test too, so callers still have to check the returned
    // surface for null, as AddTextWidget and AddTextEnds do.
    if (!target || (target->m_image && !target->m_ownsImage)) {
        Warn(L"AnimationWidget: no widget '" + name + L"' with an image of its own to draw the text into");
        return nullptr;
    }
    target->RequestRedraw();
    return surface;
}

// Looks up prefix + "_" + suffix, so the prefix "box" asks for "box_lt", "box_lc" and so on. The
// list fills NineSlice by position and must stay in the order of its fields.
NineSlice FindNineSlice(const std::wstring& prefix) {
    auto get = [&](const wchar_t* suffix) { return GetAssetService().GetImage(prefix + L"_" + suffix); };
    return {get(L"lt"), get(L"lc"), get(L"lb"), get(L"ct"), get(L"cc"), get(L"cb"), get(L"rt"), get(L"rc"), get(L"rb")};
}

}  // namespace

// The nine images of the box around the wrapped text; the corners keep their size, edges and
// centre stretch.
void DrawTextBox(Graphics& g, const NineSlice& box, const std::wstring& text, int width, int x, int height, int align,
                 int justification, int textDY, bool forceWidth) {
    // No usable width means practically unlimited; the shrinking below then brings it down to the
    // text.
    if (width <= 0) width = 10000;
    const int lw = box.LeftWidth(), rw = box.RightWidth();
    Font* font = g.GetFont();
    if (!text.empty() && !forceWidth && font) {
        const int sw = static_cast<int>(font->GetStringWidth(text));
        // A single line that fits pulls the box in around it: with side columns of 10 each and a
        // text 80 wide, a width of 10000 becomes 100. Longer text keeps the width and wraps.
        if (width >= sw + lw + rw) width = sw + lw + rw;
    }
    // x is the anchor, not the left edge: 0 centres the box on it, 1 ends the box there, and other
    // values start the box at it.
    if (align == 0) {
        x -= width / 2;
    } else if (align == 1) {
        x -= width;
    }
    int iw = width - (lw + rw);
    if (height == 0 && !text.empty()) {
        int widest = 0;
        // With no height given, the wrapped text decides it. The inner width then drops to the
        // widest wrapped line unless the width is forced, so the box hugs the text.
        height = GetWordWrappedHeight(font, iw, text, &widest);
        if (!forceWidth) iw = widest;
    } else {
        // A given height is that of the whole box, so the top and bottom edges come off to leave
        // the inner part: 100 with edges of 12 each leaves 76, and the total below comes back to
        // 100.
        height -= box.ct->GetHeight() + box.cb->GetHeight();
    }
    // The total is never less than the two corners of either side plus one pixel, so the stretched
    // side images keep a height of at least 1 even when the text is short or missing.
    const int total = std::max({box.ct->GetHeight() + height + box.cb->GetHeight(),
                                box.rt->GetHeight() + box.rb->GetHeight() + 1,
                                box.lt->GetHeight() + box.lb->GetHeight() + 1});
    // xl and xr are the inner left and right edges. Left images are placed at xl minus their own
    // width, so images of different widths still meet the centre without a gap.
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
        // The box images are drawn in the mode the caller left set, which is Copy for the new
        // surface made by AddTextWidget; the text has to blend over them, hence the switch. textDY
        // moves the text alone, not the box.
        g.SetDrawMode(DrawMode::Normal);
        g.WriteWordWrapped(nullptr, Rect(static_cast<int>(xl), box.ct->GetHeight() + textDY, iw, height), text, -1,
                           justification);
    }
}

// Channels are given as fractions and scaled to 255, dropping the remainder: 0.5 gives 127. A
// channel left out keeps its value from white, so a command without colours draws its images and
// text untinted.
Color AnimationWidget::GetColorParameters() {
    Color color = Color::White;
    if (HasParameter(L"red"sv)) color.red = static_cast<int>(GetRealParameter(L"red"sv) * 255.0f);
    if (HasParameter(L"green"sv)) color.green = static_cast<int>(GetRealParameter(L"green"sv) * 255.0f);
    if (HasParameter(L"blue"sv)) color.blue = static_cast<int>(GetRealParameter(L"blue"sv) * 255.0f);
    if (HasParameter(L"alpha"sv)) color.alpha = static_cast<int>(GetRealParameter(L"alpha"sv) * 255.0f);
    return color;
}

// Picks the builder from the attributes present, and the order matters: a command with "textends"
// also carries its words in "text", so it has to be tested before the plain text case. A command
// with none of these attributes adds nothing and the script goes on.
AnimationWidget::Outcome AnimationWidget::Add() {
    if (HasParameter(L"image"sv)) return AddImage();
    if (HasParameter(L"textends"sv)) return AddTextEnds();
    if (HasParameter(L"text"sv) || HasParameter(L"textbox"sv)) {
        // Drawing into an existing widget makes no new one, so "to" is let through even when
        // MayMakeWidget says no.
        if (MayMakeWidget() || HasParameter(L"to"sv)) AddTextWidget(GetIntParameter(L"aTextDY"sv), GetIntParameter(L"aPaddingBottom"sv));
        return Outcome::kNext;
    }
    if (HasParameter(L"template"sv)) return AddCounter();
    if (HasParameter(L"video"sv)) return AddVideo();
    return Outcome::kNext;
}

AnimationWidget::Outcome AnimationWidget::AddImage() {
    if (!MayMakeWidget()) return Outcome::kNext;
    const int x = GetIntParameter(L"x"sv), y = GetIntParameter(L"y"sv);
    Image* image = GetImageParameter(L"image"sv);
    const float opacity = GetRealParameterOr(L"opacity"sv, 1.0f);
    DynamicWidget* widget;
    // With "animation" the child is itself an animation widget that runs the named script and
    // starts out showing the image. Its opacity is set as a property because the constructor call
    // takes none.
    if (HasParameter(L"animation"sv)) {
        auto* animated = new AnimationWidget(GetStringParameter(L"animation"sv), x, y, false);
        animated->SetImage(image);
        animated->SetFloatProperty(L"opacity", opacity, false);
        widget = animated;
    } else {
        widget = new DynamicWidget(x, y, image, opacity);
    }
    widget->m_zOrder = GetIntParameter(L"depth"sv);
    widget->m_z = GetRealParameter(L"z"sv);
    AddNamedChild(GetStringParameter(L"id"sv), widget);
    // Alignment waits until the widget exists because it uses the widget's own size. For a width
    // of 101, "right" moves it by 101 * 2 / 2 = 101 and "center" by 101 / 2 = 50; other words
    // leave it at x.
    if (HasParameter(L"align"sv) || HasParameter(L"valign"sv)) {
        const int h = MoveFactor(GetStringParameter(L"align"sv), L"right");
        const int v = MoveFactor(GetStringParameter(L"valign"sv), L"bottom");
        const int ax = GetIntParameter(L"x"sv) - (widget->m_width * h) / 2;
        const int ay = GetIntParameter(L"y"sv) - (widget->m_height * v) / 2;
        widget->Move(float(ax), float(ay));
    }
    return Outcome::kNext;
}

// Builds the button in a fixed order: image, then the optional attributes, then size, action,
// child entry and alignment. Each step reads what earlier ones set, the size above all, so moving
// one can misplace the button.
AnimationWidget::Outcome AnimationWidget::AddButton() {
    if (!MayMakeWidget()) return Outcome::kNext;
    auto* button = new ButtonWidget(GetIntParameter(L"x"sv), GetIntParameter(L"y"sv), GetStringParameter(L"type"sv),
                                    GetStringParameter(L"text"sv), GetBoolParameterOr(L"lookup"sv, true));
    button->m_zOrder = GetIntParameter(L"depth"sv);
    const std::wstring justification = GetStringParameter(L"justification"sv);
    if (justification == L"left") button->m_justification = -1;
    if (justification == L"right") button->m_justification = 1;
    if (HasParameter(L"image"sv)) button->SetImage(GetImageParameter(L"image"sv));
    // Sheets of three cels or more hold the pressed look: such buttons act on release.
    const bool celStates = button->m_image && button->m_image->CelCount() >= 3;
    ConfigureButton(*button);
    // A button without an image takes its size from its label. This has to follow ConfigureButton,
    // which sets the label, fonts and wrap width that are measured here. Without a wrap width the
    // limit is so large that only breaks within the text itself split lines.
    if (!button->m_image && button->GetCurrentFont()) {
        int widest = 0;
        const int limit = button->m_wrapWidth > 0 ? button->m_wrapWidth : (1 << 30);
        const int height = GetWordWrappedHeight(button->GetCurrentFont(), limit, button->m_label, &widest);
        button->Resize(button->m_x, button->m_y, widest, height);
    }
    button->SetListener(this);
    ButtonAction action;
    action.button = button;
    action.hover = GetStringParameter(L"hover"sv);
    action.leave = GetStringParameter(L"leave"sv);
    static constexpr std::pair<std::wstring_view, int> kKinds[] = {{L"launch", 1}, {L"call", 2}, {L"action", 3}};
    // The first non-empty attribute wins, in the order launch, call, action; the others are then
    // ignored. The numbers are the cases of OnButtonAction.
    for (const auto& [name, kind] : kKinds) {
        std::wstring target = GetStringParameter(name);
        if (!target.empty()) {
            action.target = std::move(target);
            action.kind = kind;
            break;
        }
    }
    action.parameter = GetStringParameter(L"parameter"sv);
    // Parameter and object are worked out now, while the add command and its variables are
    // current; a later press hands on these stored values.
    action.object = EvaluateParameter(L"object"sv);
    // An explicit "depress" overrides the choice made from the number of cels.
    action.depress = GetBoolParameterOr(L"depress"sv, celStates);
    // Stored under the widget's numeric id, which is the key FindButtonAction searches by, and not
    // under the script's "id" name.
    m_buttonActions[button->m_id] = action;
    AddNamedChild(GetStringParameter(L"id"sv), button);
    float x = button->m_x, y = button->m_y;
    const std::wstring align = GetStringParameter(L"align"sv), valign = GetStringParameter(L"valign"sv);
    // Halves are whole numbers, so a width of 101 moves the button by 50. The size is final by
    // now, whether it came from the image or from the label.
    if (align == L"center") x -= float(button->m_width / 2);
    if (valign == L"center") y -= float(button->m_height / 2);
    if (align == L"right") x -= float(button->m_width);
    if (valign == L"bottom") y -= float(button->m_height);
    button->Move(x, y);
    OnButtonAdded(action);
    return Outcome::kNext;
}

// Changes just what the command names; an attribute left out keeps the button's present value.
// AddButton relies on this to lay the attributes over the defaults from the constructor.
void AnimationWidget::ConfigureButton(ButtonWidget& button) {
    if (HasParameter(L"text"sv)) {
        const std::wstring text = GetStringParameter(L"text"sv);
        button.m_label = GetBoolParameterOr(L"lookup"sv, true) ? PrepareDisplayText(text, true) : text;
    }
    static constexpr std::pair<std::wstring_view, int> kFonts[] = {
        {L"font", ButtonWidget::kNormal}, {L"font_over", ButtonWidget::kOver},
        {L"font_down", ButtonWidget::kDown}, {L"font_disabled", ButtonWidget::kDisabled}};
    for (const auto& [name, state] : kFonts) {
        if (HasParameter(name)) button.SetStateFont(state, GetFontParameter(name));
    }
    if (HasParameter(L"width"sv)) button.m_wrapWidth = GetIntParameter(L"width"sv);
    if (HasParameter(L"check_pixels"sv)) button.m_alphaHitTest = GetBoolParameter(L"check_pixels"sv);
    if (HasParameter(L"text_offset_x"sv)) button.m_labelOffsetX = GetIntParameter(L"text_offset_x"sv);
    if (HasParameter(L"text_offset_y"sv)) button.m_labelOffsetY = GetIntParameter(L"text_offset_y"sv);
    if (HasParameter(L"down_text_offset_x"sv)) button.m_pressOffsetX = GetIntParameter(L"down_text_offset_x"sv);
    if (HasParameter(L"down_text_offset_y"sv)) button.m_pressOffsetY = GetIntParameter(L"down_text_offset_y"sv);
    if (HasParameter(L"use_hand_cursor"sv)) button.m_wantsHandCursor = GetBoolParameter(L"use_hand_cursor"sv);
    if (HasParameter(L"sound"sv)) button.m_playSounds = GetBoolParameter(L"sound"sv);
    if (HasParameter(L"sound_down"sv)) button.m_pressSound = GetSoundParameter(L"sound_down"sv);
    if (HasParameter(L"sound_over"sv)) button.m_highlightSound = GetSoundParameter(L"sound_over"sv);
}

// Returns null for a button with no recorded action. The pointer leads into m_buttonActions, so it
// must not be kept beyond the life of that entry.
const ButtonAction* AnimationWidget::FindButtonAction(int buttonId) const {
    const auto it = m_buttonActions.find(buttonId);
    return it == m_buttonActions.end() ? nullptr : &it->second;
}

void AnimationWidget::OnButtonAction(const ButtonAction& action) {
    // Set before the action starts, so that the launched or called script can already read which
    // button was pressed.
    SetVariable(L"button_id", PropertyValue(action.button->m_idName));
    switch (action.kind) {
        case 1:
            PlayAnimationByName(action.target);
            break;
        case 2: {
            // The current command runs again when the called script ends.
            std::shared_ptr<AnimationScript> script = gAnimationRegistry.Find(action.target);
            Pin(script);
            // The frame saves the present list and position before both are replaced. m_list
            // becomes a plain pointer into the called script's commands, so that script has to
            // stay alive while it runs; this is why it is pinned first.
            m_calls.push_back(CallFrame{m_list, m_index});
            m_list = &script->commands;
            m_index = 0;
            RunScript(false);
            break;
        }
        case 3:
            HandleAction(action.target, action.parameter, action.object);
            break;
        default:
            break;
    }
}

// Measures the text, works out the outer size and position, then draws the text once into a
// surface, either a new widget's or that of the widget named by "to". Returns the widget drawn on,
// or null when the "to" target offers no surface. The text is then part of the image and does not
// follow later changes of variables.
DynamicWidget* AnimationWidget::AddTextWidget(int textDY, int extraHeight) {
    std::wstring text = GetStringParameter(L"text"sv);
    text = PrepareDisplayText(text, !HasParameter(L"lookup"sv) || GetBoolParameter(L"lookup"sv));
    const bool hasWidth = HasParameter(L"width"sv);
    const int width = hasWidth ? GetIntParameter(L"width"sv) : 10000;
    const int justification = AlignFactor(GetStringParameter(L"justification"sv), L"right");
    const std::wstring boxName = GetStringParameter(L"textbox"sv);
    NineSlice box{};
    if (!boxName.empty()) {
        box = FindNineSlice(boxName);
        if (!box.complete()) {
            Warn(L"AnimationWidget: the text box '" + boxName + L"' lacks some of its nine images; drawn without one");
        }
    }
    // An incomplete box falls back to plain text. The box measurements read all nine images, so
    // they may be used only when this is true.
    const bool withBox = !boxName.empty() && box.complete();
    // Without a box the surface gets a margin of 8 pixels left and right and 4 above and below.
    // With a box the side columns take the place of the horizontal margin, and the edge heights
    // are added to H further down.
    const int hm = withBox ? box.LeftWidth() + box.RightWidth() : 16;
    const int vm = withBox ? 0 : 8;
    const int height = GetIntParameter(L"height"sv);
    const std::wstring fontName = GetStringParameter(L"font"sv);
    Font* font = gFontRegistry.Find(fontName);
    if (!font && !text.empty()) Warn(L"AnimationWidget: no font '" + fontName + L"' for the text '" + text + L"'");
    int W, H;
    if (!text.empty()) {
        // This Graphics has no surface: it only measures. The text is wrapped in the width left
        // after the margins, and the widest line comes back through the pointer.
        Graphics measure;
        measure.SetFont(font);
        int widest = 0;
        const int textHeight = measure.WriteWordWrapped(&widest, Rect(0, 0, width - hm, 0), text, -1, -1);
        H = textHeight + vm + extraHeight;
        W = GetBoolParameter(L"force_width"sv) ? width + hm : widest + hm;
    } else {
        W = hasWidth ? width : 64;
        H = height != 0 ? height : 64;
    }
    if (withBox) H += box.ct->GetHeight() + box.cb->GetHeight();
    const int finalHeight = height != 0 ? height : H;
    const int align = AlignFactor(GetStringParameter(L"align"sv), L"right");
    const int valign = AlignFactor(GetStringParameter(L"valign"sv), L"bottom");
    // For factors of -1, 0 and 1 a width of 200 moves the widget left by 0, 100 and 200.
    const int x0 = GetIntParameter(L"x"sv) - ((align + 1) * W) / 2;
    // The extra vm / 2 cancels the top margin: with vm at 8 and top alignment the surface starts 4
    // pixels above y and the text 4 pixels inside it, so the text itself begins at y.
    const int y0 = GetIntParameter(L"y"sv) - vm / 2 - ((valign + 1) * H) / 2;

    DynamicWidget* result;
    std::unique_ptr<Graphics> g;
    if (HasParameter(L"to"sv)) {
        DynamicWidget* target = GetWidgetParameter(L"to"sv);
        ImageSurface* surface = SurfaceToDrawOn(target, GetParameterText(L"to"sv));
        if (!surface) return nullptr;
        g = std::make_unique<Graphics>(surface);
        Color color = GetColorParameters();
        // Pixels drawn into another widget have no opacity of their own, so it is worked into the
        // colour: alpha 200 at opacity 0.5 becomes 100. On the other branch AddDrawnWidget gives
        // the opacity to the new widget instead.
        color.alpha = static_cast<int>(float(color.alpha) * GetRealParameterOr(L"opacity"sv, 1.0f));
        g->SetColor(color);
        const FRect self = LocalToScreenRect(FRect(0, 0, 0, 0));
        const FRect there = target->LocalToScreenRect(FRect(0, 0, 0, 0));
        // x0 and y0 are relative to this widget, but drawing is relative to the target. The
        // difference of the two screen origins converts them: with this widget at 100, the target
        // at 30 and x0 at 5, drawing starts at 75.
        g->Translate(float(x0) + self.x - there.x, float(y0) + self.y - there.y);
        result = target;
    } else {
        g = std::make_unique<Graphics>(AddDrawnWidget(x0, y0, W, H, &result));
        g->SetColor(GetColorParameters());
        g->SetDrawMode(DrawMode::Copy);
    }
    g->SetFont(font);
    if (!withBox) {
        g->SetDrawMode(DrawMode::Normal);
        g->WriteWordWrapped(nullptr, Rect(hm / 2, vm / 2, W - hm, H - vm), text, -1, justification);
    } else {
        // DrawTextBox subtracts the alignment again from the x it gets, so the anchor is passed
        // in: a centred box 200 wide gets 100 and starts at 0 on the surface.
        DrawTextBox(*g, box, text, W, ((align + 1) * W) / 2, finalHeight, align, justification, textDY,
                    GetBoolParameter(L"force-width"sv));
    }
    return result;
}

// Draws a one-piece banner: a left and a right image at their own size, a centre stretched between
// them, and text on top. The centre image fixes the height, so the text is fitted by widening the
// banner, not by making it taller.
AnimationWidget::Outcome AnimationWidget::AddTextEnds() {
    const std::wstring text = PrepareDisplayText(GetStringParameter(L"text"sv), GetBoolParameterOr(L"lookup"sv, true));
    const std::wstring justificationWord = GetStringParameter(L"justification"sv);
    const int justification = justificationWord == L"center" ? 0 : justificationWord == L"right" ? 1 : -1;
    const std::wstring prefix = GetStringParameter(L"textends"sv);
    Image* left = GetAssetService().GetImage(prefix + L"_left");
    Image* centre = GetAssetService().GetImage(prefix + L"_center");
    Image* right = GetAssetService().GetImage(prefix + L"_right");
    const std::wstring fontName = GetStringParameter(L"font"sv);
    Font* font = gFontRegistry.Find(fontName);
    // Nothing can be measured without all three images and the font, so the command is dropped
    // with a warning before any of them is used.
    if (!left || !centre || !right || !font) {
        Warn(L"AnimationWidget: the text ends '" + prefix + L"' with the font '" + fontName +
             L"' lack an image or the font; nothing added");
        return Outcome::kNext;
    }
    const int marginTop = GetIntParameter(L"margin_top"sv), marginBottom = GetIntParameter(L"margin_bottom"sv);
    const int minWidth = GetIntParameter(L"min_width"sv);
    const int areaHeight = centre->GetHeight() - marginBottom - marginTop;
    int width = std::max(areaHeight, minWidth);
    int widest = 0;
    int textHeight = GetWordWrappedHeight(font, width, text, &widest);
    // With a centre 40 high and margins of 4 and 4 the text has 32 to fit into; with no minimum
    // width the search tries 32, 42, 52 and so on. If the limit is reached first, the last
    // measurement is used although the text is still too tall.
    while (textHeight > areaHeight && width < kMaxTextEndsWidth) {
        width += 10;
        textHeight = GetWordWrappedHeight(font, width, text, &widest);
    }
    int textWidth = widest;
    // The margins default to the widths of the end images, which keeps the text off them; a
    // smaller margin lets it run over the ends.
    const int marginLeft = GetIntParameterOr(L"margin_left"sv, left->GetWidth());
    const int marginRight = GetIntParameterOr(L"margin_right"sv, right->GetWidth());
    int textX = marginLeft;
    // Short text is centred in the minimum width: left margin 12, minimum 100 and text 60 put it
    // at 12 + 20 = 32. Wider text makes the banner exactly as wide as it needs.
    if (textWidth < minWidth) {
        textX = marginLeft + (minWidth - textWidth) / 2;
        width = minWidth;
    } else {
        width = textWidth;
    }
    const int totalWidth = marginLeft + width + marginRight;
    const int totalHeight = centre->GetHeight();
    const std::wstring align = GetStringParameter(L"align"sv), valign = GetStringParameter(L"valign"sv);
    const int h = align == L"center" ? 0 : align == L"right" ? 1 : -1;
    const int v = valign == L"center" ? 0 : valign == L"bottom" ? 1 : -1;
    const int x = GetIntParameter(L"x"sv) - ((h + 1) * totalWidth) / 2;
    const int y = GetIntParameter(L"y"sv) - ((v + 1) * totalHeight) / 2;

    std::unique_ptr<Graphics> g;
    if (HasParameter(L"to"sv)) {
        ImageSurface* surface = SurfaceToDrawOn(GetWidgetParameter(L"to"sv), GetParameterText(L"to"sv));
        if (!surface) return Outcome::kNext;
        g = std::make_unique<Graphics>(surface);
        g->Translate(float(x), float(y));
    } else {
        // Checked only on this branch, since drawing into an existing widget creates nothing.
        if (!MayMakeWidget()) return Outcome::kNext;
        DynamicWidget* widget = nullptr;
        g = std::make_unique<Graphics>(AddDrawnWidget(x, y, totalWidth, totalHeight, &widget));
    }
    Color color = GetColorParameters();
    color.alpha = static_cast<int>(float(color.alpha) * GetRealParameterOr(L"opacity"sv, 1.0f));
    g->SetColor(color);
    g->DrawImageCel(left, 0, 0, 0);
    g->DrawImageScaledTo(centre, float(left->GetWidth()), 0,
                         float(totalWidth - left->GetWidth() - right->GetWidth()), float(totalHeight));
    g->DrawImageCel(right, 0, float(totalWidth - right->GetWidth()), 0);
    g->SetDrawMode(DrawMode::Normal);
    g->SetFont(font);
    // The text is centred between the margins, not in the full height: height 40, text 20, top
    // margin 6 and bottom 2 give (40 - 20 - 2 + 6) / 2 = 12, the middle of the span from 6 to 38.
    g->WriteWordWrapped(nullptr,
                        Rect(textX, (totalHeight - textHeight - marginBottom + marginTop) / 2, textWidth, textHeight),
                        text, -1, justification);
    return Outcome::kNext;
}

// Makes an empty surface and a widget showing it, adds the widget under the command's "id", and
// returns the surface for the caller to draw on. The widget is already a child before anything is
// drawn. Negative sizes are raised to 0.
ImageSurface* AnimationWidget::AddDrawnWidget(int x, int y, int width, int height, DynamicWidget** widget) {
    auto* surface = new ImageSurface();
    surface->Create(std::max(width, 0), std::max(height, 0));
    auto* drawn = new DynamicWidget(x, y, surface, GetRealParameterOr(L"opacity"sv, 1.0f));
    // Marks the surface as this widget's own, so a later command with "to" may draw on it without
    // touching an image shared with others.
    drawn->m_ownsImage = true;
    drawn->m_zOrder = GetIntParameter(L"depth"sv);
    drawn->m_z = GetRealParameter(L"z"sv);
    AddNamedChild(GetStringParameter(L"id"sv), drawn);
    *widget = drawn;
    return surface;
}

// Unlike AddTextWidget this keeps the text live in a label widget, which ConfigLabel can change
// later. Position and alignment factors go to the label as they are, with no shift worked out
// here.
AnimationWidget::Outcome AnimationWidget::AddLabel() {
    if (!MayMakeWidget()) return Outcome::kNext;
    const int justification = AlignFactor(GetStringParameter(L"justification"sv), L"right");
    const int align = AlignFactor(GetStringParameter(L"align"sv), L"right");
    const int valign = AlignFactor(GetStringParameter(L"valign"sv), L"bottom");
    const int x = GetIntParameter(L"x"sv), y = GetIntParameter(L"y"sv), width = GetIntParameter(L"width"sv);
    const std::wstring font = GetStringParameter(L"font"sv);
    TextLabel* label;
    if (HasParameter(L"text"sv)) {
        const std::wstring text = PrepareDisplayText(GetStringParameter(L"text"sv), GetBoolParameterOr(L"lookup"sv, true));
        label = new TextLabel(x, y, text, width, font, justification, align, valign);
    } else {
        // The expression is passed on as unevaluated text together with this widget's variables,
        // so the label can work it out itself.
        label = new ExpressionTextWidget(GetVariables(), x, y, GetParameterText(L"expression"sv), width, font,
                                         justification, align, valign);
    }
    // Without "depth" the label keeps the order its constructor gave it, where the other builders
    // read the attribute directly.
    label->m_zOrder = GetIntParameterOr(L"depth"sv, label->m_zOrder);
    if (HasParameter(L"opacity"sv)) label->SetFloatProperty(L"opacity", GetRealParameter(L"opacity"sv), false);
    AddNamedChild(GetStringParameter(L"id"sv), label);
    return Outcome::kNext;
}

AnimationWidget::Outcome AnimationWidget::AddRect() {
    if (!MayMakeWidget()) return Outcome::kNext;
    int x = GetIntParameter(L"x"sv), y = GetIntParameter(L"y"sv);
    const int width = GetIntParameter(L"width"sv), height = GetIntParameter(L"height"sv);
    const std::wstring align = GetStringParameter(L"align"sv), valign = GetStringParameter(L"valign"sv);
    if (align == L"right") x -= width;
    // The size comes from the command, so alignment is settled before the rectangle is made; an
    // odd width such as 101 is moved by 50.
    if (align == L"center") x -= width / 2;
    if (valign == L"bottom") y -= height;
    if (valign == L"center") y -= height / 2;
    const Color color(static_cast<int>(GetRealParameter(L"red"sv) * 255.0f),
                      static_cast<int>(GetRealParameter(L"green"sv) * 255.0f),
                      static_cast<int>(GetRealParameter(L"blue"sv) * 255.0f),
                      static_cast<int>(GetRealParameterOr(L"alpha"sv, 1.0f) * 255.0f));
    auto* rect = new RectWidget(color, x, y, width, height);
    if (HasParameter(L"opacity"sv)) rect->SetFloatProperty(L"opacity", GetRealParameter(L"opacity"sv), false);
    rect->m_zOrder = GetIntParameter(L"depth"sv);
    AddNamedChild(GetStringParameter(L"id"sv), rect);
    return Outcome::kNext;
}

// Builds a number display from a text template and an integer handle. Speed and delay are 1 unless
// the command sets them, and the sounds are replaced only when named.
AnimationWidget::Outcome AnimationWidget::AddCounter() {
    if (!MayMakeWidget()) return Outcome::kNext;
    const std::wstring format = PrepareDisplayText(GetStringParameter(L"template"sv), GetBoolParameterOr(L"lookup"sv, true));
    const int align = AlignFactor(GetStringParameter(L"align"sv), L"right");
    WatchedInt watched;
    watched.handle = GetIntParameter(L"integer"sv);
    auto* counter = new NumericalTextWidget(GetIntParameter(L"x"sv), GetIntParameter(L"y"sv), align,
                                            GetStringParameter(L"font"sv), format, watched,
                                            GetIntParameterOr(L"speed"sv, 1), GetIntParameterOr(L"delay"sv, 1));
    counter->m_zOrder = GetIntParameter(L"depth"sv);
    if (HasParameter(L"up_sound"sv)) counter->m_upSound = GetSoundParameter(L"up_sound"sv);
    if (HasParameter(L"down_sound"sv)) counter->m_downSound = GetSoundParameter(L"down_sound"sv);
    AddNamedChild(GetStringParameter(L"id"sv), counter);
    // Horizontal alignment went to the constructor, but vertical alignment needs the finished
    // widget's height and so is applied here by moving it up by all or half of it.
    const std::wstring valign = GetStringParameter(L"valign"sv);
    if (valign == L"bottom") counter->Move(counter->m_x, counter->m_y - float(counter->m_height));
    if (valign == L"center") counter->Move(counter->m_x, counter->m_y - float(counter->m_height / 2));
    return Outcome::kNext;
}

AnimationWidget::Outcome AnimationWidget::AddVideo() {
    if (!MayMakeWidget()) return Outcome::kNext;
    auto* video = new FlashWidget(GetIntParameter(L"x"sv), GetIntParameter(L"y"sv),
                                  WideToNarrow(GetStringParameter(L"video"sv)), GetIntParameter(L"width"sv),
                                  GetIntParameter(L"height"sv), GetBoolParameter(L"loop"sv));
    video->m_zOrder = GetIntParameter(L"depth"sv);
    AddNamedChild(GetStringParameter(L"id"sv), video);
    if (HasParameter(L"align"sv) || HasParameter(L"valign"sv)) {
        const int h = MoveFactor(GetStringParameter(L"align"sv), L"right");
        const int v = MoveFactor(GetStringParameter(L"valign"sv), L"bottom");
        // Uses the widget's own size rather than the "width" and "height" attributes, in the same
        // way as AddImage.
        video->Move(float(GetIntParameter(L"x"sv) - (video->m_width * h) / 2),
                    float(GetIntParameter(L"y"sv) - (video->m_height * v) / 2));
    }
    return Outcome::kNext;
}

AnimationWidget::Outcome AnimationWidget::ConfigLabel(DynamicWidget& target) {
    // A target that is not a label is passed over silently and the script goes on. The expression
    // labels made by AddLabel are TextLabels too and are accepted. Attributes left out change
    // nothing.
    auto* label = dynamic_cast<TextLabel*>(&target);
    if (!label) return Outcome::kNext;
    if (HasParameter(L"font"sv)) label->SetFont(GetStringParameter(L"font"sv));
    if (HasParameter(L"text"sv)) {
        label->SetText(PrepareDisplayText(GetStringParameter(L"text"sv), GetBoolParameterOr(L"lookup"sv, true)));
    }
    if (HasParameter(L"justification"sv)) {
        label->SetJustification(AlignFactor(GetStringParameter(L"justification"sv), L"right"));
    }
    return Outcome::kNext;
}
