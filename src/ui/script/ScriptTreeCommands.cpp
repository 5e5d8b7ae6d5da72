// The commands that rearrange the widget tree, reshape a widget or its image, pick points of its
// shape, and measure text.

#include "core/Random.h"
#include "render/Font.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "ui/script/AnimationWidget.h"
#include "ui/script/BuiltInCommands.h"
#include "ui/widgets/WidgetManager.h"
#include "ui/widgets/WidgetText.h"

using namespace std::literals;

namespace {

using enum ScriptGroup;

// Walks up the parent chain from node. A node counts as inside itself, so callers also reject the
// case where both are the same widget; a null node gives false.
bool IsInside(const WidgetContainer* node, const WidgetContainer* ancestor) {
    for (; node; node = node->GetParent()) {
        if (node == ancestor) return true;
    }
    return false;
}

// Moves the target under another parent while keeping its place on screen. When the move is
// refused, the target keeps its old parent and position.
ScriptOutcome Attach(ScriptCall& call) {
    DynamicWidget& target = call.GetTarget();
    DynamicWidget* parent = call.GetWidgetParameter(L"to"sv);
    // Nowhere to go, or a place inside the target itself.
    if (!parent || IsInside(parent, &target) || !parent->HasRoomFor(target)) return ScriptOutcome::kNext;
    // Read before the removal below, after which the old parent can no longer be asked. A target
    // without a parent is taken to be placed relative to the screen origin.
    const FPoint from = target.GetParent() ? target.GetParent()->GetScreenPosition() : FPoint{0, 0};
    const FPoint to = parent->GetScreenPosition();
    const std::wstring name = call.GetStringParameter(L"id"sv);
    const bool deleteWhenRemoved = target.IsDeletedWhenRemoved();
    // The target must survive its removal, as it is added again right after. The flag is therefore
    // off during RemoveWidget, then gets its former value back.
    target.SetDeleteWhenRemoved(false);
    if (target.GetParent()) target.GetParent()->RemoveWidget(&target);
    target.SetDeleteWhenRemoved(deleteWhenRemoved);
    call.GetWidget().AddNamedChildTo(*parent, name, &target);
    // Makes up for the different origins. With the old parent at (100, 50) and the new one at (30,
    // 20), x grows by 70 and y by 30: a target at x 10 was at 110 on screen, and 30 + 80 is 110
    // again.
    target.OffsetProperties(L"x", L"y", from.x - to.x, from.y - to.y);
    return ScriptOutcome::kNext;
}

ScriptOutcome Resize(ScriptCall& call) {
    DynamicWidget& target = call.GetTarget();
    // A dimension the script leaves out keeps its current value.
    const int width = call.GetIntParameterOr(L"width"sv, target.GetWidth());
    target.SetSize(width, call.GetIntParameterOr(L"height"sv, target.GetHeight()));
    target.RequestRedraw();
    return ScriptOutcome::kNext;
}

// Gives the target either a named image or a plain rectangle of one colour. An "image" wins, and
// the size and colour parameters are then not read.
ScriptOutcome Replace(ScriptCall& call) {
    DynamicWidget& target = call.GetTarget();
    if (call.HasParameter(L"image"sv)) {
        target.SetImage(call.GetImageParameter(L"image"sv));
        return ScriptOutcome::kNext;
    }
    if (!call.HasParameter(L"width"sv) || !call.HasParameter(L"height"sv)) return ScriptOutcome::kNext;
    const int width = call.GetIntParameter(L"width"sv), height = call.GetIntParameter(L"height"sv);
    // Checked before the pixel buffer is made: a negative size would turn into a huge size_t, and
    // an unbounded one could ask for an enormous allocation.
    if (width <= 0 || height <= 0 || width > ImageSurface::kMaxDimension || height > ImageSurface::kMaxDimension)
        return ScriptOutcome::kNext;
    // Scripts give colour parts from 0 to 1: 0.5 reaches TruncateScriptNumber as 127.5, and an
    // omitted alpha becomes 255, fully opaque.
    const Color color(TruncateScriptNumber(call.GetRealParameter(L"red"sv) * 255), TruncateScriptNumber(call.GetRealParameter(L"green"sv) * 255),
                      TruncateScriptNumber(call.GetRealParameter(L"blue"sv) * 255), TruncateScriptNumber(call.GetRealParameterOr(L"alpha"sv, 1) * 255));
    // Filled in memory: a fresh surface has no device copy to draw on yet.
    auto surface = std::make_unique<ImageSurface>();
    const std::vector<uint32_t> pixels(size_t(width) * size_t(height), color.ToPackedArgb());
    surface->SetBits(pixels.data(), width, height, true);
    target.SetOwnedImage(surface.release());
    return ScriptOutcome::kNext;
}

ScriptOutcome ChildImage(ScriptCall& call) {
    call.GetTarget().SetImageCopy(call.GetImageParameter(L"image"sv));
    return ScriptOutcome::kNext;
}

ScriptOutcome Remove(ScriptCall& call) {
    // RemoveSelf may delete the target, so nothing may use it after this call.
    call.GetTarget().RemoveSelf();
    return ScriptOutcome::kNext;
}

ScriptOutcome RemoveChildren(ScriptCall& call) {
    call.GetTarget().RemoveAllWidgets(true, true);
    return ScriptOutcome::kNext;
}

ScriptOutcome Show(ScriptCall& call) {
    call.GetTarget().SetVisible(true);
    return ScriptOutcome::kNext;
}

ScriptOutcome Hide(ScriptCall& call) {
    call.GetTarget().SetVisible(false);
    return ScriptOutcome::kNext;
}

ScriptOutcome Enable(ScriptCall& call) {
    call.GetTarget().SetDisabled(false);
    return ScriptOutcome::kNext;
}

ScriptOutcome Disable(ScriptCall& call) {
    call.GetTarget().SetDisabled(true);
    return ScriptOutcome::kNext;
}

ScriptOutcome SetDepth(ScriptCall& call) {
    DynamicWidget& target = call.GetTarget();
    // A widget without a parent has no siblings to be sorted among.
    if (WidgetContainer* parent = target.GetParent()) {
        // The new depth has to be stored before the parent sorts, or the sort would still go by
        // the old one.
        target.SetZOrder(call.GetIntParameter(L"depth"sv));
        parent->SortByZOrder();
    }
    return ScriptOutcome::kNext;
}

ScriptOutcome BringToFront(ScriptCall& call) {
    DynamicWidget& target = call.GetTarget();
    if (WidgetContainer* parent = target.GetParent()) parent->BringToFront(&target);
    return ScriptOutcome::kNext;
}

ScriptOutcome BringToBack(ScriptCall& call) {
    DynamicWidget& target = call.GetTarget();
    if (WidgetContainer* parent = target.GetParent()) parent->SendToBack(&target);
    return ScriptOutcome::kNext;
}

// Draws the target and its children into the image of the "with" widget, first enlarging that
// image if asked to, and by default removes the target afterwards.
ScriptOutcome Merge(ScriptCall& call) {
    DynamicWidget& target = call.GetTarget();
    DynamicWidget* with = call.GetWidgetParameter(L"with"sv);
    // The target draws its whole subtree into W's image: W may not be part of it.
    if (!with || IsInside(with, &target)) return ScriptOutcome::kNext;
    const FPoint targetAt = target.GetScreenPosition();
    FPoint withAt = with->GetScreenPosition();
    if (call.GetBoolParameter(L"expand"sv)) {
        const Rect own(0, 0, with->GetWidth(), with->GetHeight());
        // The offset of the target from W, in W's own coordinates. The sums below use 64 bits so
        // that extreme positions can't overflow before the size check.
        const int64_t ox = TruncateScriptNumber(targetAt.x - withAt.x), oy = TruncateScriptNumber(targetAt.y - withAt.y);
        const int64_t left = std::min<int64_t>(0, ox), top = std::min<int64_t>(0, oy);
        const int64_t right = std::max<int64_t>(own.width, ox + target.GetWidth());
        const int64_t bottom = std::max<int64_t>(own.height, oy + target.GetHeight());
        // A union no surface can hold leaves the image as it is.
        const bool fits = right - left <= ImageSurface::kMaxDimension && bottom - top <= ImageSurface::kMaxDimension;
        // Take W as 100 by 80 at (50, 50) and a target of 60 by 40 at (20, 70). The offset is
        // (-30, 20), so the union starts at (-30, 0) and measures 130 by 80.
        const Rect u = fits ? Rect(int(left), int(top), int(right - left), int(bottom - top)) : own;
        // A target that lies wholly within W needs no new image.
        if (!(u == own)) {
            const int dx = u.x - own.x, dy = u.y - own.y;
            auto surface = std::make_unique<ImageSurface>();
            if (auto* old = dynamic_cast<ImageSurface*>(with->GetImage())) surface->m_flags = old->m_flags;
            surface->Create(u.width, u.height);
            {
                // The old picture is drawn shifted, by 30 to the right in the example, because the
                // new image starts further left. Draw is used, not DrawAll: W's children stay
                // widgets and must not be painted into its image as well. The braces end the
                // Graphics before the surface is handed over.
                Graphics g(surface.get());
                g.Translate(float(-dx), float(-dy));
                with->Draw(&g);
            }
            with->SetOwnedImage(surface.release());
            with->Resize(with->GetX() + float(dx), with->GetY() + float(dy), u.width, u.height);
            // W's origin moved by (dx, dy), so its children move the opposite way and stay put on
            // screen. That also keeps targetAt valid when the target is itself a child of W.
            for (Widget* child : with->GetChildren()) child->Move(child->GetX() - float(dx), child->GetY() - float(dy));
            // Read again because W's corner has moved; the old value would draw the target off by
            // (dx, dy). In the example the shift is now (0, 20).
            withAt = with->GetScreenPosition();
        }
    }
    with->RequestRedraw();
    if (ImageSurface* surface = with->GetImageSurface()) {
        Graphics g(surface);
        g.Translate(targetAt.x - withAt.x, targetAt.y - withAt.y);
        PassFlags flags = call.GetWidget().GetManager() ? call.GetWidget().GetManager()->InitFlags() : PassFlags{};
        target.DrawAll(flags, &g);
    }
    // Comes last, since the drawing above still needs the target and removal may delete it.
    if (call.GetBoolParameterOr(L"remove"sv, true)) target.RemoveSelf();
    return ScriptOutcome::kNext;
}

// Finds a random point of the target's shape by drawing points from its bounding box until one
// passes the hit test. The "x" and "y" parameters name the variables that receive it, relative to
// the target's corner.
ScriptOutcome GetPoint(ScriptCall& call) {
    DynamicWidget& target = call.GetTarget();
    const int tries = call.GetIntParameterOr(L"tries"sv, 100);
    const int width = std::max(target.GetWidth(), 0), height = std::max(target.GetHeight(), 0);
    bool found = false;
    for (int i = 0; i < tries && !found; ++i) {
        const int px = RandomInt(width), py = RandomInt(height);
        if (target.HitTest(float(px), float(py))) {
            call.GetWidget().SetVariable(call.GetParameterText(L"x"sv), PropertyValue(px));
            call.GetWidget().SetVariable(call.GetParameterText(L"y"sv), PropertyValue(py));
            found = true;
        }
    }
    // When all tries miss, x and y keep their old values, so this variable is how a script can
    // tell a fresh point from a stale one.
    if (call.HasParameter(L"found"sv)) call.GetWidget().SetVariable(call.GetParameterText(L"found"sv), PropertyValue(found));
    return ScriptOutcome::kNext;
}

// Starts an animation at random points of the target's shape, found by the same trial and error as
// in GetPoint.
ScriptOutcome Pick(ScriptCall& call) {
    DynamicWidget& target = call.GetTarget();
    DynamicWidget* into = call.HasParameter(L"target"sv) ? call.GetWidgetParameter(L"target"sv) : nullptr;
    // The new animations become children of the target itself when no other widget is named or the
    // named one isn't found.
    if (!into) into = &target;
    // Converts from the target's coordinates to those of the receiving widget. With the target at
    // (200, 100) and the receiver at (150, 90), the point (5, 7) becomes (55, 17).
    const FPoint offset = {target.GetScreenPosition().x - into->GetScreenPosition().x,
                           target.GetScreenPosition().y - into->GetScreenPosition().y};
    const std::wstring name = call.GetStringParameter(L"animation"sv);
    const int points = call.GetIntParameterOr(L"points"sv, 1), tries = call.GetIntParameterOr(L"tries"sv, 100);
    const int width = std::max(target.GetWidth(), 0), height = std::max(target.GetHeight(), 0);
    // The widget limit is asked again before each point, as every hit adds a widget. A point whose
    // tries all miss is skipped, so fewer animations than "points" may appear.
    for (int p = 0; p < points && call.GetWidget().MayMakeWidget(); ++p) {
        for (int i = 0; i < tries; ++i) {
            const int px = RandomInt(width), py = RandomInt(height);
            if (!target.HitTest(float(px), float(py))) continue;
            into->AddWidget(new AnimationWidget(name, TruncateScriptNumber(float(px) + offset.x), TruncateScriptNumber(float(py) + offset.y), true));
            break;
        }
    }
    return ScriptOutcome::kNext;
}

// Moves "id1" directly against "id2" in the drawing order of the script's layer. If either widget
// or the layer is missing, the order stays as it is.
ScriptOutcome PutAgainst(ScriptCall& call, bool inFront) {
    DynamicWidget* moved = call.GetWidgetParameter(L"id1"sv);
    DynamicWidget* beside = call.GetWidgetParameter(L"id2"sv);
    Widget* layer = call.GetWidget().GetLayer();
    if (!moved || !beside || !layer) return ScriptOutcome::kNext;
    if (inFront) layer->PutInFront(moved, beside);
    else layer->PutBehind(moved, beside);
    return ScriptOutcome::kNext;
}

ScriptOutcome PutInFront(ScriptCall& call) { return PutAgainst(call, true); }
ScriptOutcome PutBehind(ScriptCall& call) { return PutAgainst(call, false); }

// Measures text without drawing it. The "width", "height" and "ascent" parameters name variables
// to fill, and a result whose parameter is absent is dropped.
ScriptOutcome Analyze(ScriptCall& call) {
    if (!call.HasParameter(L"font"sv)) return ScriptOutcome::kNext;
    Font* font = call.GetFontParameter(L"font"sv);
    if (!font) return ScriptOutcome::kNext;
    const std::wstring text =
        PrepareDisplayText(call.GetStringParameter(L"text"sv), call.GetBoolParameterOr(L"lookup"sv, true));
    int widest = 0;
    const int height = GetWordWrappedHeight(font, call.GetIntParameterOr(L"maxWidth"sv, 10000), text, &widest);
    if (call.HasParameter(L"width"sv)) call.GetWidget().SetVariable(call.GetParameterText(L"width"sv), PropertyValue(widest));
    if (call.HasParameter(L"height"sv)) call.GetWidget().SetVariable(call.GetParameterText(L"height"sv), PropertyValue(height));
    if (call.HasParameter(L"ascent"sv)) call.GetWidget().SetVariable(call.GetParameterText(L"ascent"sv), PropertyValue(font->GetAscent()));
    return ScriptOutcome::kNext;
}

// The handlers in the kTargeted rows call GetTarget. Those in the last three rows don't: they find
// their widgets through parameters, or need none.
constexpr ScriptVerb kTreeCommands[] = {
    {L"attach", kTargeted, Attach},
    {L"resize", kTargeted, Resize},
    {L"replace", kTargeted, Replace},
    {L"child-image", kTargeted, ChildImage},
    {L"remove", kTargeted, Remove},
    {L"remove-children", kTargeted, RemoveChildren},
    {L"show", kTargeted, Show},
    {L"hide", kTargeted, Hide},
    {L"enable", kTargeted, Enable},
    {L"disable", kTargeted, Disable},
    {L"set-depth", kTargeted, SetDepth},
    {L"bring-to-front", kTargeted, BringToFront},
    {L"bring-to-back", kTargeted, BringToBack},
    {L"merge", kTargeted, Merge},
    {L"get-point", kTargeted, GetPoint},
    {L"pick", kTargeted, Pick},
    {L"put-in-front", kUntargeted, PutInFront},
    {L"put-behind", kUntargeted, PutBehind},
    {L"analyze", kUntargeted, Analyze},
};

}  // namespace

std::span<const ScriptVerb> TreeCommands() { return kTreeCommands; }
