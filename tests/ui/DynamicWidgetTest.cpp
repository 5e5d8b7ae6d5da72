#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UiFakes.h"
#include "core/StringUtil.h"
#include "data/ExpressionEvaluator.h"
#include "data/HandleTable.h"
#include "data/ScriptServices.h"
#include "render/DrawBatchTable.h"
#include "render/ImageSurface.h"
#include "support/DataTables.h"
#include "ui/script/WidgetScriptObjects.h"
#include "ui/widgets/DynamicWidget.h"
#include "ui/widgets/Oscillation.h"
#include "ui/widgets/RemovalListener.h"
#include "ui/widgets/WidgetManager.h"

namespace {

// A row of cels of 1 x 1 pixel each, all opaque white.
std::unique_ptr<ImageSurface> CelStrip(int cels) {
    auto image = std::make_unique<ImageSurface>();
    std::vector<uint32_t> px(static_cast<size_t>(cels), 0xFFFFFFFFu);
    image->SetBits(px.data(), cels, 1, true);
    image->m_columns = cels;
    return image;
}

// Keeps every fill that covers pixels as "fill x,y", every image draw as "x,y #AARRGGBB" (the
// colour the draw was tinted with) and every matrix draw as "matrix x,y".
class DrawLog final : public ImageSurface {
public:
    std::vector<std::string> draws;
    int GetWidth() override { return 64; }
    int GetHeight() override { return 64; }
    void FillRect(const Rect& r, const Color&, const DrawState&) override {
        if (r.width > 0 && r.height > 0) draws.push_back("fill " + std::to_string(r.x) + "," + std::to_string(r.y));
    }
    void ClearRect(const Rect&) override {}
    void DrawImageClipped(ImageSurface*, float x, float y, const FRect&, const FRect&, const Color& color,
                          const DrawState&) override {
        char text[64];
        std::snprintf(text, sizeof text, "%g,%g #%08X", x, y, color.ToPackedArgb());
        draws.push_back(text);
    }
    void DrawImageMatrix(ImageSurface*, float x, float y, const Matrix4&, const FRect&, const Color&, const DrawState&,
                         const FRect&) override {
        draws.push_back("matrix " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    }
    // Batched draws arrive together when the batch is flushed; each is kept as a single draw is.
    void DrawImageBatch(ImageSurface* surface, const std::vector<ImageDrawCommand>& commands,
                        const DrawState& state) override {
        for (const ImageDrawCommand& c : commands) {
            if (c.positionForm) {
                DrawImageClipped(surface, c.x, c.y, c.source, FRect(), c.color, state);
            } else {
                DrawImageMatrix(surface, c.x, c.y, c.matrix, FRect(), c.color, state, c.source);
            }
        }
    }
};

// A widget in a tree with a manager, drawn onto a log.
struct Tree : testing::Test {
    DrawLog screen;
    WidgetManager manager{nullptr};

    Tree() { manager.SetDrawImage(&screen); }
    ~Tree() override { manager.RemoveAllWidgets(false, false); }
    void Draw() {
        screen.draws.clear();
        manager.MarkAllDirty();
        manager.DrawWidgets();
    }
};

using DynamicWidgetPropertiesTest = Tree;

TEST_F(DynamicWidgetPropertiesTest, NamesReadTheWidgetsState) {
    auto image = CelStrip(4);
    DynamicWidget parent(30, 40, nullptr, 1.0f);
    DynamicWidget w(5, 6, image.get(), -0.5f);
    manager.AddWidget(&parent);
    parent.AddWidget(&w);
    w.SetIdName(L"star");
    w.SetZOrder(7);
    w.SetFrame(2);
    w.Flip(false);
    struct Case {
        const wchar_t* name;
        PropertyValue expected;
    };
    const Case cases[] = {
        {L"x", PropertyValue(5.0f)},          {L"right", PropertyValue(6.0f)},   {L"bottom", PropertyValue(7.0f)},
        {L"center_x", PropertyValue(5.5f)},   {L"abs_x", PropertyValue(35.0f)},  {L"abs_y", PropertyValue(46.0f)},
        {L"width", PropertyValue(1)},         {L"depth", PropertyValue(7)},      {L"opacity", PropertyValue(0.5f)},
        {L"frame", PropertyValue(2)},         {L"flip_x", PropertyValue(true)},  {L"flip_y", PropertyValue(false)},
        {L"id", PropertyValue(L"star")},      {L"timer", PropertyValue(1.0f)},   {L"changing", PropertyValue(false)},
        {L"rel_clip_x2", PropertyValue(1e6f)}, {L"last_x", PropertyValue(5.0f)}, {L"unknown", PropertyValue(false)},
    };
    for (const Case& c : cases) {
        const PropertyValue v = w.GetProperty(c.name);
        EXPECT_EQ(v.GetTag(), c.expected.GetTag()) << WideToNarrow(c.name);
        EXPECT_TRUE(v == c.expected) << WideToNarrow(c.name) << " = " << WideToNarrow(v.ToString());
    }
    EXPECT_EQ(w.GetProperty(L"image").ToImage(), image.get());
    w.Flip(false);
    EXPECT_FALSE(w.GetProperty(L"flip_x").ToBool()) << "two flips undo each other";
}

TEST_F(DynamicWidgetPropertiesTest, PointerPropertiesArePublishedHandlesWithdrawnWithTheWidget) {
    int handle = 0;
    {
        DynamicWidget w(0, 0, nullptr, 1.0f);
        w.SetOpacity(0.25f);
        handle = w.GetProperty(L"opacity_ptr").ToInt();
        EXPECT_EQ(w.GetProperty(L"opacity_ptr").ToInt(), handle) << "one handle per property";
        EXPECT_EQ(GetHandleTable().ReadReal(handle), 0.25f);
        VariableMap variables{{L"p", PropertyValue(handle)}};
        ExpressionEvaluator e(variables);
        EXPECT_EQ(e.Evaluate(L"realptr(p)").ToReal(), 0.25f);
    }
    EXPECT_EQ(GetHandleTable().ReadReal(handle), 0.0f);
}

TEST_F(DynamicWidgetPropertiesTest, ExpressionsReachWidgetsThroughTheScriptObjectService) {
    SavedDataTables tables;
    WidgetScriptObjects objects;
    tables.SetScriptObjects(&objects);
    auto* w = new DynamicWidget(12, 0, nullptr, 1.0f);
    w->SetIdName(L"panel");
    VariableMap variables{{L"w", PropertyValue(w)}};
    ExpressionEvaluator e(variables);
    EXPECT_EQ(e.Evaluate(L"w.x").ToReal(), 12.0f);
    EXPECT_EQ(PropertyValue(w).ToString(), L"panel");
    delete w;
    EXPECT_EQ(PropertyValue(w).ToString(), L"") << "a dead widget has no name";
    tables.SetScriptObjects(nullptr);
}

TEST_F(DynamicWidgetPropertiesTest, WritesApplyTheirChangeCategory) {
    DynamicWidget w(0, 0, nullptr, 0.0f);
    manager.AddWidget(&w);
    struct Case {
        const wchar_t* name;
        bool redrawsAtOpacity0;
    };
    // At opacity 0 only a colour change is worth a redraw: it may make the widget visible.
    for (const Case c : {Case{L"x", false}, Case{L"angle", false}, Case{L"red", true}, Case{L"rel_clip_x1", false}}) {
        Draw();
        ASSERT_FALSE(manager.IsDirty());
        w.SetFloatProperty(c.name, 3, true);
        EXPECT_EQ(manager.IsDirty(), c.redrawsAtOpacity0) << WideToNarrow(c.name);
    }
    w.SetOpacity(1);
    Draw();
    w.SetFloatProperty(L"x", 1, false);
    EXPECT_TRUE(manager.IsDirty());
    EXPECT_EQ(w.GetX(), 1.0f);
    w.SetFloatProperty(L"nothing", 5, false);  // not animatable: ignored
    int bits = 0;
    *w.FindAnimatableProperty(L"shear_y_offset", bits) = 7;
    EXPECT_EQ(w.GetShearYOffset(), 7.0f);
    *w.FindAnimatableProperty(L"abs_clip_y2", bits) = 9;
    EXPECT_EQ(w.GetAbsoluteClip()[3], 9.0f);
    EXPECT_EQ(w.FindAnimatableProperty(L"frame_rate", bits) != nullptr, true);
    EXPECT_EQ(bits, kChangeTransform | kChangeClip);
}

// The setters are the named writes: each applies its change category as a script's write of the
// property does, and writes under the oscillations and clamps.
TEST_F(DynamicWidgetPropertiesTest, SettersApplyTheirChangeCategory) {
    DynamicWidget w(0, 0, nullptr, 0.0f);
    manager.AddWidget(&w);
    struct Case {
        const char* name;
        std::function<void()> set;
        bool redrawsAtOpacity0;
    };
    const Case cases[] = {
        {"SetPosition", [&] { w.SetPosition(4, 5); }, false},
        {"SetZ", [&] { w.SetZ(2); }, false},
        {"SetRotation", [&] { w.SetRotation(30); }, false},
        {"SetScale", [&] { w.SetScale(2, 3); }, false},
        {"SetColor", [&] { w.SetColor(0.5f, 0.5f, 0.5f, 1); }, true},
        {"SetOpacity", [&] { w.SetOpacity(0.25f); }, true},
    };
    for (const Case& c : cases) {
        Draw();
        c.set();
        EXPECT_EQ(manager.IsDirty(), c.redrawsAtOpacity0) << c.name;
    }
    EXPECT_EQ(w.GetProperty(L"x").ToReal(), 4.0f);
    EXPECT_EQ(w.GetProperty(L"scale_y").ToReal(), 3.0f);
    EXPECT_TRUE(w.HasTransform()) << "the turn and the scale rebuilt the matrix";
    int bits = 0;
    float* angle = w.FindAnimatableProperty(L"angle", bits);
    w.AddClamp(std::make_unique<ClampSet>(L"limit", &w, std::vector<PropertyLimits>{{angle, 0, 90}}, bits));
    w.SetRotation(120);
    EXPECT_EQ(w.GetRotation(), 90.0f) << "shown clamped";
    w.StopClamp(L"limit", true);
    EXPECT_EQ(w.GetRotation(), 120.0f) << "the write itself was kept";
}

TEST_F(DynamicWidgetPropertiesTest, CentreArgumentsNotGivenStayAsTheyWere) {
    DynamicWidget w(0, 0, nullptr, 1.0f);
    w.Resize(0, 0, 20, 10);
    w.SetCenter(4, 3, 2);
    w.SetCenter(DynamicWidget::kNotGiven, DynamicWidget::kNotGiven, 0);
    EXPECT_EQ(w.GetCenterOffset()[0], 6.0f);
    EXPECT_EQ(w.GetCenterOffset()[1], 2.0f);
    EXPECT_EQ(w.GetCenterOffset()[2], 0.0f);
}

using DynamicWidgetTransformTest = Tree;

TEST_F(DynamicWidgetTransformTest, QuarterTurnMapsPointsTheWayTheImageIsDrawn) {
    DynamicWidget w(100, 50, nullptr, 1.0f);
    w.Resize(100, 50, 20, 10);
    w.SetTransformEnabled(true);
    w.SetRotation(90);
    // The right edge's centre turns to the top: positive angles turn counter-clockwise on screen,
    // as the rotation matrix draws them (and as the golden picture shows).
    const FRect right = w.LocalToParent(FRect(20, 5, 1, 1));
    EXPECT_FLOAT_EQ(right.x, 110.0f);
    EXPECT_FLOAT_EQ(right.y, 45.0f);
    const FRect back = w.ParentToLocal(right);
    EXPECT_NEAR(back.x, 20.0f, 1e-4f);
    EXPECT_NEAR(back.y, 5.0f, 1e-4f);
    w.SetTransformEnabled(false);
    EXPECT_EQ(w.LocalToParent(FRect(20, 5, 1, 1)), FRect(120, 55, 1, 1)) << "the plain offset";
}

TEST_F(DynamicWidgetTransformTest, ScaleAboutTheCentreAndShear) {
    DynamicWidget w(0, 0, nullptr, 1.0f);
    w.Resize(0, 0, 20, 20);
    w.SetTransformEnabled(true);
    w.SetFloatProperty(L"scale_x", 2, false);
    EXPECT_EQ(w.LocalToParent(FRect(15, 10, 1, 1)).x, 20.0f) << "5 right of the centre becomes 10";
    w.SetCenter(0, 10, DynamicWidget::kNotGiven);
    EXPECT_EQ(w.LocalToParent(FRect(5, 10, 1, 1)).x, 10.0f) << "scaled about the left edge";
    w.SetCenter(10, 10, DynamicWidget::kNotGiven);
    w.SetFloatProperty(L"scale_x", 1, false);
    w.SetFloatProperty(L"shear_x", 0.5f, false);
    EXPECT_EQ(w.LocalToParent(FRect(10, 14, 1, 1)).x, 12.0f) << "x + shear_x × y, y from the centre";
}

using DynamicWidgetDrawTest = Tree;

TEST_F(DynamicWidgetDrawTest, OverBrightRedIsDrawnInAdditivePasses) {
    auto image = CelStrip(1);
    DynamicWidget w(2, 3, image.get(), 1.0f);
    manager.AddWidget(&w);
    w.SetColor(2.5f, 1, 1, 1);
    Draw();
    // Factors clamped to 1 (no tint), then the rest of red with alpha 0 (adding), twice.
    EXPECT_EQ(screen.draws, (std::vector<std::string>{"2,3 #FFFFFFFF", "2,3 #00FF0000", "2,3 #00800000"}));
    w.SetColor(0.5f, 1, 1, 1);
    w.SetOpacity(0.5f);
    Draw();
    EXPECT_EQ(screen.draws, (std::vector<std::string>{"2,3 #80408080"})) << "one tinted pass";
    w.SetColor(1e30f, 1, 1, 1);
    Draw();
    EXPECT_EQ(screen.draws.size(), 256u) << "a huge factor stops at saturation";
}

TEST_F(DynamicWidgetDrawTest, OpacityZeroHidesTheImageAndWithTheColourPassedDownTheSubtree) {
    auto image = CelStrip(1);
    DynamicWidget w(0, 0, image.get(), 0.0f);
    Probe child("child", nullptr, 1, 1, 2, 2);
    manager.AddWidget(&w);
    w.AddWidget(&child);
    Draw();
    EXPECT_EQ(screen.draws, std::vector<std::string>{"fill 1,1"});
    w.SetColorMode(ColorMode::kInherit);
    Draw();
    EXPECT_TRUE(screen.draws.empty());
}

TEST_F(DynamicWidgetDrawTest, ClipSubtreeCutsDrawingAndHitsOfChildren) {
    DynamicWidget w(0, 0, nullptr, 1.0f);
    w.Resize(0, 0, 40, 40);
    Probe inside("inside", nullptr, 2, 2, 4, 4), outside("outside", nullptr, 20, 20, 4, 4);
    manager.AddWidget(&w);
    w.AddWidget(&inside);
    w.AddWidget(&outside);
    for (const wchar_t* corner : {L"rel_clip_x1", L"rel_clip_y1"}) w.SetFloatProperty(corner, 0, false);
    for (const wchar_t* corner : {L"rel_clip_x2", L"rel_clip_y2"}) w.SetFloatProperty(corner, 10, false);
    w.SetClipping(true);
    Draw();
    EXPECT_EQ(screen.draws, std::vector<std::string>{"fill 2,2"});
    EXPECT_EQ(manager.FindWidgetAt(21, 21, kPassMouse, nullptr, nullptr), nullptr);
    EXPECT_EQ(manager.FindWidgetAt(3, 3, kPassMouse, nullptr, nullptr), &inside);
    w.SetClipping(false);
    EXPECT_EQ(manager.FindWidgetAt(21, 21, kPassMouse, nullptr, nullptr), &outside);
}

TEST_F(DynamicWidgetDrawTest, ClickOnATransparentPixelFallsThrough) {
    std::vector<uint32_t> px = {0x00000000u, 0xFF00FF00u};  // left clear, right opaque
    ImageSurface image;
    image.SetBits(px.data(), 2, 1, true);
    Probe below("below", nullptr, 0, 0, 10, 10);
    DynamicWidget top(0, 0, &image, 1.0f);
    top.SetMouseVisible(true);
    manager.AddWidget(&below);
    manager.AddWidget(&top);
    EXPECT_EQ(manager.FindWidgetAt(0.5f, 0.5f, kPassMouse, nullptr, nullptr), &below);
    EXPECT_EQ(manager.FindWidgetAt(1.5f, 0.5f, kPassMouse, nullptr, nullptr), &top);
    top.SetAlphaHitTest(false);
    EXPECT_EQ(manager.FindWidgetAt(0.5f, 0.5f, kPassMouse, nullptr, nullptr), &top);
    top.SetNoMouseInput(true);
    EXPECT_EQ(manager.FindWidgetAt(1.5f, 0.5f, kPassMouse, nullptr, nullptr), &below);
}

TEST_F(DynamicWidgetDrawTest, OffscreenCacheDrawsLiveWhileChangingThenFromTheCache) {
    auto image = CelStrip(1);
    ImageSurface cache;
    cache.Create(64, 64);
    DynamicWidget w(2, 3, image.get(), 1.0f);
    manager.AddWidget(&w);
    w.EnableOffscreenCache(true, false, &cache);
    for (int frame = 1; frame < 30; ++frame) {
        Draw();
        ASSERT_EQ(screen.draws, std::vector<std::string>{"2,3 #FFFFFFFF"}) << frame;
    }
    Draw();
    EXPECT_EQ(screen.draws, std::vector<std::string>{"0,0 #FFFFFFFF"}) << "held still for 30 frames";
    w.SetFloatProperty(L"x", 5, false);  // a cache of its own place only moves the parent's picture
    Draw();
    EXPECT_EQ(screen.draws, std::vector<std::string>{"0,0 #FFFFFFFF"});
    w.SetFloatProperty(L"angle", 5, false);
    Draw();
    EXPECT_EQ(screen.draws, std::vector<std::string>{"matrix 5,3"}) << "a change is drawn live again, turned";
}

struct CelCase {
    const char* label;
    int start, first, last;
    CelDirection direction;
    float rate;
    int repeat;
    std::vector<int> sequence;
    float step;
    std::vector<int> shown;  // after each step
};
void PrintTo(const CelCase& c, std::ostream* os) { *os << c.label; }

const CelCase kCelCases[] = {
    {"forward_twice_stays_on_the_last", 0, 0, 3, CelDirection::kForward, 1, 2, {}, 1, {1, 2, 3, 0, 1, 2, 3, 3, 3}},
    {"back_and_forth_endless", 0, 0, 2, CelDirection::kBackAndForth, 1, 0, {}, 1, {1, 2, 1, 0, 1, 2, 1}},
    {"backward_once", 3, 0, 3, CelDirection::kBackward, 1, 1, {}, 1, {2, 1, 0, 0}},
    {"half_a_tick_per_cel", 0, 0, 3, CelDirection::kForward, 0.5f, 0, {}, 1, {2, 0, 2}},
    {"last_counts_from_the_end", 0, 1, -2, CelDirection::kForward, 1, 0, {}, 1, {1, 2, 1}},
    {"sequence_once", 0, 0, 0, CelDirection::kForward, 1, 1, {3, 1, 2}, 1, {3, 1, 2, 2}},
    {"sequence_endless", 0, 0, 0, CelDirection::kForward, 2, 0, {3, 1}, 1, {0, 3, 3, 1, 1, 3}},
    {"random_of_one_cel_stays", 2, 2, 2, CelDirection::kRandom, 1, 0, {}, 1, {2, 2}},
    {"random_never_repeats", 0, 0, 1, CelDirection::kRandom, 1, 0, {}, 1, {1, 0, 1, 0}},
};

class CelAnimation : public testing::TestWithParam<CelCase> {};

TEST_P(CelAnimation, ShowsTheCels) {
    const CelCase& c = GetParam();
    auto image = CelStrip(4);
    DynamicWidget w(0, 0, image.get(), 1.0f);
    w.SetFrame(c.start);
    w.SetFrameAnimation(CelTrack::kImage, c.first, c.last, c.direction, c.rate, c.repeat, 0, 0, c.sequence);
    std::vector<int> shown;
    for (size_t i = 0; i < c.shown.size(); ++i) {
        w.UpdateSmooth(c.step);
        shown.push_back(w.GetFrame());
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(w.IsAnimating(), false) << "no repeat count left pending" << (c.repeat == 0 ? " (endless)" : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, CelAnimation, testing::ValuesIn(kCelCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(CelAnimationTest, PlayFramesRestartsOverTheWholeImage) {
    auto image = CelStrip(3);
    DynamicWidget w(0, 0, image.get(), 1.0f);
    w.PlayFrames(1, 2.0f, 1);
    EXPECT_EQ(w.GetFrame(), 1);
    EXPECT_TRUE(w.IsAnimating());
    std::vector<int> shown;
    for (int i = 0; i < 4; ++i) {
        w.UpdateSmooth(2);
        shown.push_back(w.GetFrame());
    }
    EXPECT_EQ(shown, (std::vector<int>{2, 2, 2, 2})) << "one pass, stopping on the last cel";
    EXPECT_FALSE(w.IsAnimating());
}

TEST(CelAnimationTest, FrameGeometryComesFromTheFrameList) {
    auto image = CelStrip(2);
    DynamicWidget w(0, 0, image.get(), 1.0f);
    w.Resize(0, 0, 30, 20);
    EXPECT_EQ(w.GetFrameOffsetX(), 0.0f) << "no frame list";
    EXPECT_EQ(w.GetFrameWidth(), 30.0f);
    image->m_frames = {CelFrame{0, 0, 4, 4, 1, 2, 8, 8}, CelFrame{4, 0, 6, 5, 3, 1, 8, 8}};
    w.SetFrame(1);
    EXPECT_EQ(w.GetFrameOffsetX(), 3.0f);
    EXPECT_EQ(w.GetFrameOffsetY(), 1.0f);
    EXPECT_EQ(w.GetFrameWidth(), 6.0f);
    EXPECT_EQ(w.GetFrameHeight(), 5.0f);
    EXPECT_EQ(w.GetFrameCenterX(), 6.0f);
}

// A widget whose smooth update had nothing to do skips its animation fields; each way of giving
// it work again must be seen at the next update, also a frame rate written through its address.
struct WorkCase {
    const char* label;
    // Ahead of the quiet updates; may keep an address for `give`.
    std::function<void(DynamicWidget&, float*&)> before;
    std::function<void(DynamicWidget&, float*)> give;
    std::function<float(const DynamicWidget&)> read;
    float expected;  // after one update of 1
};
void PrintTo(const WorkCase& c, std::ostream* os) { *os << c.label; }

float* Address(DynamicWidget& w, const wchar_t* name) {
    int bits = 0;
    return w.FindAnimatableProperty(name, bits);
}
void StillCels(DynamicWidget& w, float*&) {
    w.SetFrameAnimation(CelTrack::kImage, 0, 3, CelDirection::kForward, 0, 0, 0, 0, {});
}
float X(const DynamicWidget& w) { return w.GetX(); }
float Frame(const DynamicWidget& w) { return float(w.GetFrame()); }

const WorkCase kWorkCases[] = {
    {"tween", nullptr, [](DynamicWidget& w, float*) { w.TweenPropertyTo(L"x", 10, 2); }, X, 5},
    {"second_tween_after_the_first_ended", [](DynamicWidget& w, float*&) { w.TweenPropertyTo(L"x", 10, 1); },
     [](DynamicWidget& w, float*) { w.TweenPropertyTo(L"x", 20, 2); }, X, 15},
    {"oscillation", nullptr,
     [](DynamicWidget& w, float*) {
         w.AddOscillation(std::make_unique<Oscillation>(L"", &w, 4.0, 0.0, std::make_unique<SineWave>(),
                                                        std::vector<PropertyAmount>{{Address(w, L"x"), 5.0f}}, 0));
     },
     X, 5},
    {"cels", nullptr,
     [](DynamicWidget& w, float*) {
         w.SetFrameAnimation(CelTrack::kImage, 0, 3, CelDirection::kForward, 1, 0, 0, 0, {});
     },
     Frame, 1},
    {"play_frames", nullptr, [](DynamicWidget& w, float*) { w.PlayFrames(0, 1, 0); }, Frame, 1},
    {"frame_rate_property", StillCels, [](DynamicWidget& w, float*) { w.SetFloatProperty(L"frame_rate", 1, false); },
     Frame, 1},
    {"frame_rate_through_an_address_kept",
     [](DynamicWidget& w, float*& kept) {
         StillCels(w, kept);
         kept = Address(w, L"frame_rate");
     },
     [](DynamicWidget&, float* kept) { *kept = 1; }, Frame, 1},
};

class SmoothWork : public testing::TestWithParam<WorkCase> {};

TEST_P(SmoothWork, IsSeenAfterQuietUpdates) {
    const WorkCase& c = GetParam();
    auto image = CelStrip(4);
    DynamicWidget w(0, 0, image.get(), 1.0f);
    float* kept = nullptr;
    if (c.before) c.before(w, kept);
    for (int i = 0; i < 3; ++i) w.UpdateSmooth(1);
    c.give(w, kept);
    w.UpdateSmooth(1);
    EXPECT_EQ(c.read(w), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SmoothWork, testing::ValuesIn(kWorkCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Reports its own deletion.
class WatchedCurve final : public EasingCurve {
public:
    explicit WatchedCurve(bool* deleted) : m_deleted(deleted) {}
    ~WatchedCurve() override { *m_deleted = true; }
    float Evaluate(float t) override { return t; }

private:
    bool* m_deleted;
};

TEST(CrossfadeTest, FadeToTheCurrentCelStartsNothingAndDropsTheCurve) {
    auto image = CelStrip(4);
    DynamicWidget w(0, 0, image.get(), 1.0f);
    bool deleted = false;
    w.FadeToFrame(0, 10, std::make_unique<WatchedCurve>(&deleted));
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(w.IsAnimating());
    w.FadeToFrame(2, 4, nullptr);
    EXPECT_EQ(w.GetFrame(), 2);
    EXPECT_EQ(w.GetCrossfadeAmount(), 1.0f);
    EXPECT_TRUE(w.IsAnimating());
    w.UpdateSmooth(1);
    EXPECT_EQ(w.GetCrossfadeAmount(), 0.75f);
    w.FadeToFrame(3, 2, nullptr);  // takes over from the running fade
    EXPECT_EQ(w.GetControllerCount(), 1);
    w.UpdateSmooth(2);
    EXPECT_EQ(w.GetCrossfadeAmount(), 0.0f);
    EXPECT_FALSE(w.IsAnimating());
}

TEST(CrossfadeTest, AnimatorWithCrossfadeTimeFadesEachNewCel) {
    auto image = CelStrip(4);
    DynamicWidget w(0, 0, image.get(), 1.0f);
    w.SetFrameAnimation(CelTrack::kImage, 0, 3, CelDirection::kForward, 10, 0, 0, 5, {});
    w.UpdateSmooth(10);
    EXPECT_EQ(w.GetFrame(), 1);
    EXPECT_EQ(w.GetCrossfadeAmount(), 1.0f);
    w.ClearControllers();
    EXPECT_EQ(w.GetCrossfadeAmount(), 0.0f);
}

TEST(CrossfadeTest, StartCrossfadeFadesFromTheLookShownNow) {
    auto before = CelStrip(2), after = CelStrip(3);
    DynamicWidget w(0, 0, before.get(), 1.0f);
    w.SetFrame(1);
    w.StartCrossfade(2, nullptr);
    w.SetImage(after.get());
    EXPECT_EQ(w.GetCrossfadeAmount(), 1.0f);
    w.UpdateSmooth(1);
    EXPECT_EQ(w.GetCrossfadeAmount(), 0.5f);
    w.UpdateSmooth(1);
    EXPECT_EQ(w.GetCrossfadeAmount(), 0.0f);
    EXPECT_FALSE(w.IsAnimating());
}

TEST(ArcTest, JumpEndsOnTargetAndRisesAboveTheLineAtHalfTime) {
    DynamicWidget w(0, 100, nullptr, 1.0f);
    w.StartArc(40, 80, 30, 30, 10);
    EXPECT_TRUE(w.IsAnimating());
    w.UpdateSmooth(5);
    EXPECT_FLOAT_EQ(w.GetX(), 20.0f);
    EXPECT_FLOAT_EQ(w.GetY(), 60.0f) << "30 above the line's 90";
    w.UpdateSmooth(5);
    EXPECT_FLOAT_EQ(w.GetX(), 40.0f);
    EXPECT_FLOAT_EQ(w.GetY(), 80.0f);
    EXPECT_FALSE(w.IsAnimating());
}

TEST(BlinkTest, TenOnTenOffThreeTimesThenVisibleForGood) {
    DynamicWidget w(0, 0, nullptr, 1.0f);
    w.Blink(10, 3, 0);
    std::string seen;
    for (int tick = 0; tick < 80; ++tick) {
        seen += w.IsVisible() ? '#' : '.';
        w.Update();
    }
    const std::string on(10, '#'), off(10, '.');
    EXPECT_EQ(seen, on + off + on + off + on + off + std::string(20, '#'));
    EXPECT_FALSE(w.IsAnimating());
}

TEST(BlinkTest, HalfPeriodZeroDoesNotBlinkOrDivideByZero) {
    DynamicWidget w(0, 0, nullptr, 1.0f);
    w.Blink(0, 3, 0);
    w.Update();
    EXPECT_TRUE(w.IsVisible());
    EXPECT_FALSE(w.IsAnimating());
}

using WhenDoneTest = Tree;

TEST_F(WhenDoneTest, RemoveWhenDoneActsAtOnceOrWhenTheLastControllerEnds) {
    DynamicWidget idle(0, 0, nullptr, 1.0f), busy(0, 0, nullptr, 1.0f);
    manager.AddWidget(&idle);
    manager.AddWidget(&busy);
    idle.RemoveWhenDone(true);
    EXPECT_EQ(idle.GetParent(), nullptr);
    busy.TweenPropertyTo(L"x", 10, 2);
    busy.RemoveWhenDone(true);
    busy.HideWhenDone(true);
    busy.UpdateSmooth(1);
    EXPECT_EQ(busy.GetParent(), &manager);
    busy.UpdateSmooth(1);
    EXPECT_EQ(busy.GetParent(), nullptr);
    EXPECT_TRUE(busy.IsVisible()) << "removal comes alone";
}

// Records what reaches it.
struct Listening final : AnimationListener, RemovalListener {
    std::vector<std::string> heard;
    void AnimationFinished(int id) override { heard.push_back("finished " + std::to_string(id)); }
    void OnWidgetRemoved(RemovalWidget* widget) override {
        heard.push_back("removed " + std::to_string(dynamic_cast<DynamicWidget*>(widget)->m_id));
    }
};

using ListenerTest = Tree;

TEST_F(ListenerTest, RemovalIsReportedAndEitherSideMayGoFirst) {
    auto* w = new DynamicWidget(0, 0, nullptr, 1.0f);
    {
        Listening first, second;
        first.AnimationListener::AttachWidget(w);
        second.AnimationListener::AttachWidget(w);
        EXPECT_TRUE(first.GetMembers().empty());
        EXPECT_EQ(w->GetAnimationListener(), &second);
        second.RemovalListener::AttachWidget(w);
        manager.AddWidget(w);
        manager.RemoveWidget(w);
        EXPECT_EQ(second.heard, (std::vector<std::string>{"finished " + std::to_string(w->m_id),
                                                          "removed " + std::to_string(w->m_id)}));
        EXPECT_EQ(w->GetAnimationListener(), nullptr);
        first.AnimationListener::AttachWidget(w);
    }
    EXPECT_EQ(w->GetAnimationListener(), nullptr) << "the listener went first";
    EXPECT_EQ(w->GetRemovalListener(), nullptr);
    Listening last;
    last.AnimationListener::AttachWidget(w);
    last.RemovalListener::AttachWidget(w);
    delete w;
    EXPECT_TRUE(last.GetMembers().empty()) << "the widget went first";
    EXPECT_TRUE(last.GetRemovalWidgets().empty());
}

TEST(CelRectTest, CelNumbersPastIntGiveNoCel) {
    ImageSurface image;
    image.Create(8, 8);
    image.m_columns = image.m_rows = 2;
    EXPECT_EQ(image.GetCelRect(1, 1), Rect(4, 4, 4, 4));
    EXPECT_EQ(image.GetCelRect(INT_MAX / 2, 0), Rect());
    EXPECT_EQ(image.GetCelRect(0, INT_MIN / 2), Rect());
}

}  // namespace
