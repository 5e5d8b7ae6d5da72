// The targeted commands that set drawing state, pass flags, cels and the widget tree, each row a
// script run against a persisting child "w" (and a sibling "v"), then a check of the result.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "core/StringUtil.h"
#include "data/HandleTable.h"
#include "render/ImageSurface.h"
#include "support/Files.h"
#include "support/ScriptTables.h"
#include "support/TempFolder.h"
#include "ui/GameApp.h"
#include "ui/TitleScreen.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/AnimationWidget.h"
#include "ui/script/WidgetScriptObjects.h"
#include "ui/widgets/WidgetManager.h"
#include "support/HostScopes.h"

namespace {

// Removed widgets wait in the application's deletion queue until the test has looked at them.
class CommandGame final : public GameApp {
public:
    // The size comes from the test program alone, and these tests check none of the drawn output.
    CommandGame() : GameApp("Commands", "1.0", 640, 480) {}
    TitleScreen* CreateLoadingScreen() override { return new TitleScreen(nullptr); }
};

// Bundles references to live widgets for a check. They stay usable after a script has removed "w",
// "v" or "main", because the test flushes the deferred deletes only after the check returns.
struct Scene {
    AnimationWidget& main;
    DynamicWidget& w;
    DynamicWidget& v;
    WidgetManager& manager;
};

// The script text is pasted into the animation "main" behind a one-tick wait, so it may use "w",
// "v", "self" and the image variable "cels". The name becomes part of the test's name, so it has
// to be unique and made of letters, digits and underscores.
struct CommandCase {
    const char* name;
    const char* script;
    std::function<void(Scene&)> check;
};

// GoogleTest finds this through argument-dependent lookup and prints the case name in failure
// messages; without it a case would be shown as raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

// An opaque 4-cel image, 8 pixels a cel.
ImageSurface* FourCels() {
    // The caller owns the returned surface. The bitmap is 32 by 8, and the four columns split its
    // width into cels of 32 / 4 = 8 pixels.
    auto* surface = new ImageSurface();
    const std::vector<uint32_t> white(32 * 8, 0xFFFFFFFFu);
    surface->SetBits(white.data(), 32, 8, true);
    surface->m_columns = 4;
    return surface;
}

const CommandCase kCommandCases[] = {
    // Drawing state.
    {"BlendModes", R"(<blend id="w" mode="overlay"/><blend id="v" mode="glow"/>)",
     [](Scene& s) {
         EXPECT_EQ(s.w.GetDrawMode(), DrawMode::Overlay);
         // The mode "glow" is expected to end as Normal, so a name without a blend mode of its own
         // must not disturb the target or stop the script.
         EXPECT_EQ(s.v.GetDrawMode(), DrawMode::Normal);
     }},
    {"FlipCullTesselate", R"(<flip id="w" dir="vertical"/><flip id="v" dir="sideways"/><cull id="w"/>
                            <tesselate id="w" rows="1"/><tesselate id="v" cols="3"/>)",
     [](Scene& s) {
         EXPECT_TRUE(s.w.IsFlippedVertically());
         // Anything but a plain "vertical" needs a defined outcome too: "sideways" has to come out
         // as a horizontal flip.
         EXPECT_TRUE(s.v.IsFlippedHorizontally());
         EXPECT_TRUE(s.w.IsCulled());
         // A single row with no column count is no tiling, while three columns are, which is why
         // "w" and "v" differ here.
         EXPECT_FALSE(s.w.IsTiled());
         EXPECT_TRUE(s.v.IsTiled());
     }},
    {"MaskRectAndRecursion", R"(<mask-rect id="w" x="1" y="2" width="3" height="4"/>
                               <mask-rect id="v" enable="false" width="5"/>
                               <recursive id="w" transform="true" color="inherit" clipping="true"/>
                               <recursive id="v" color="postrender"/>)",
     [](Scene& s) {
         EXPECT_TRUE(s.w.HasMaskRect());
         EXPECT_EQ(s.w.GetMaskRect(), FRect(1, 2, 3, 4));
         // enable="false" wins over the width given beside it, so no mask may appear.
         EXPECT_FALSE(s.v.HasMaskRect());
         EXPECT_TRUE(s.w.IsTransformEnabled());
         EXPECT_EQ(s.w.GetColorMode(), ColorMode::kInherit);
         EXPECT_TRUE(s.w.IsClipping());
         // The script word "postrender" stands for kGroupOpacity. This command names no transform,
         // so that setting has to stay off on "v".
         EXPECT_EQ(s.v.GetColorMode(), ColorMode::kGroupOpacity);
         EXPECT_FALSE(s.v.IsTransformEnabled());
     }},
    {"WidgetFlags", R"(<check-pixels id="w" enable="false"/><use-hand-cursor id="w" enable="true"/>
                      <mouse-visible id="w" enable="false"/><tile-texture id="v" enable="true"/>
                      <set-shader-constant id="w" name="Glow" real="2"/>)",
     [](Scene& s) {
         EXPECT_FALSE(s.w.HasAlphaHitTest());
         EXPECT_TRUE(s.w.WantsHandCursor());
         EXPECT_FALSE(s.w.IsMouseVisible());
         EXPECT_FALSE(s.v.IsStretched()) << "a target without an image is left alone";
     }},
    {"PassFlagsChangeOnlyTheirBit", R"(<batch-by-depth id="w" enable="false"/><update id="w" disable="true"/>
                                      <allow-mouse id="w"/><crossfade id="v" enable="true" disable="false"/>)",
     [](Scene& s) {
         // The test body gives "w" the masks 0xFF and 0xF0 beforehand, so a command that overwrote
         // a whole mask would show up. Disabling an add flag clears one bit here, disabling
         // "update" sets one bit in the remove mask, and allow-mouse with neither attribute must
         // change nothing.
         EXPECT_EQ(s.w.GetAddMask(), 0xFFu & ~uint32_t{kPassBatchLayer});
         EXPECT_EQ(s.w.GetRemoveMask(), 0xF0u | kPassUpdate);
         // Nothing presets the masks of "v", so enable="true" leaves just the offscreen bit, and
         // disable="false" leaves the remove mask at 0.
         EXPECT_EQ(s.v.GetAddMask(), uint32_t{kPassOffscreen});
         EXPECT_EQ(s.v.GetRemoveMask(), 0u);
     }},
    {"WhenDoneActsAtOnceOnAnIdleTarget", R"(<when-done id="w" remove="true"/><when-done id="v" hide="true"/>)",
     [](Scene& s) {
         EXPECT_EQ(s.w.GetParent(), nullptr);
         EXPECT_FALSE(s.v.IsVisible());
     }},
    {"WhenDoneWaitsForABusyTarget", R"(<change id="w" property="x" end="5" time="3"/><when-done id="w" remove="true"/>
                                      <wait-for time="1"/><define early="w.changing"/>)",
     [](Scene& s) {
         // The tween lasts 3 ticks and "early" is taken after 1, so it must still read true,
         // showing that when-done did not cut the tween short.
         EXPECT_TRUE(s.main.FindVariable(L"early")->ToBool());
         EXPECT_EQ(s.w.GetParent(), nullptr) << "removed once the tween ended";
     }},

    // Cels.
    {"CycleBackToTheCelBeforeTheLast", R"(<replace id="w" image="cels"/><cycle id="w" dir="back" max="-2" rate="1" frame="2"/>
                                         <wait-for time="1"/><define after_one="w.frame"/>)",
     [](Scene& s) {
         // The cycle starts at cel 2 and steps back at rate 1, so one tick later it is at 2 - 1 =
         // 1. The script saves that value itself, because the widget goes on cycling until the
         // check.
         EXPECT_EQ(s.main.FindVariable(L"after_one")->ToInt(), 1);
     }},
    {"FlashVisibility", R"(<flash id="w" cycles="2" interval="5"/><flash id="v" cycles="2" interval="5" timer_init="0"/>)",
     [](Scene& s) {
         EXPECT_FALSE(s.w.IsVisible()) << "the default start hides at once";
         // Both flashes share cycles and interval and differ only in timer_init, which alone must
         // put the two widgets in opposite phases at the check.
         EXPECT_TRUE(s.v.IsVisible());
     }},
    {"FlashWithoutIntervalShows", R"(<hide id="w"/><flash id="w" cycles="3" interval="0"/>)",
     [](Scene& s) { EXPECT_TRUE(s.w.IsVisible()); }},

    // The widget tree.
    {"ResizeKeepsWhatIsNotGiven", R"(<resize id="w" width="30"/>)",
     [](Scene& s) {
         EXPECT_EQ(s.w.GetWidth(), 30);
         // The height of 10 comes from the SetSize(20, 10) in the test body, before the command
         // runs.
         EXPECT_EQ(s.w.GetHeight(), 10);
     }},
    {"ReplaceWithAPlainSurface", R"(<replace id="w" width="4" height="2"/><replace id="v" width="4"/>)",
     [](Scene& s) {
         auto* surface = dynamic_cast<ImageSurface*>(s.w.GetImage());
         // A failed ASSERT returns from this lambda only, so the test's own cleanup still runs.
         ASSERT_NE(surface, nullptr);
         EXPECT_EQ(s.w.GetWidth(), 4);
         // (3, 1) is the last pixel of the 4 by 2 surface, so the opaque black fill must reach the
         // far corner.
         EXPECT_EQ(surface->GetPixel(3, 1, 0), 0xFF000000u);
         // A width without a height is not enough to make a surface, so "v" keeps having no image.
         EXPECT_EQ(s.v.GetImage(), nullptr);
     }},
    {"ShowHideEnableDisable", R"(<hide id="w"/><disable id="v"/><show id="v"/>)",
     [](Scene& s) {
         EXPECT_FALSE(s.w.IsVisible());
         EXPECT_TRUE(s.v.IsVisible());
         // Visibility and the disabled state are separate: show must not enable "v" again.
         EXPECT_TRUE(s.v.IsDisabled());
     }},
    {"DepthAndOrder", R"(<set-depth id="w" depth="5"/>)",
     [](Scene& s) { EXPECT_EQ(s.main.GetLastChild(), &s.w); }},
    {"PutBehindASibling", R"(<put-behind id1="v" id2="w"/>)",
     [](Scene& s) { EXPECT_EQ(s.main.GetFirstChild(), &s.v); }},
    {"AttachKeepsTheScreenPosition", R"(<set id="v" property="x,y" value="100,50"/><attach id="w" to="v"/>)",
     [](Scene& s) {
         EXPECT_EQ(s.w.GetParent(), &s.v);
         // "w" was played at (10, 20) and "v" moved to (100, 50). To stay in place under its new
         // parent, "w" needs the local offset (10 - 100, 20 - 50) = (-90, -30).
         EXPECT_EQ(s.w.GetScreenPosition(), FPoint(10, 20));
     }},
    {"GetPointOnAnEmptyShape", R"(<define px="7" found="true"/><get-point id="v" x="px" y="py" found="found"/>)",
     [](Scene& s) {
         // Both variables are seeded so that the outcome is visible: "px" must keep its 7 when
         // there is no point to give, while "found" starts as true and must be turned to false.
         EXPECT_EQ(s.main.FindVariable(L"px")->ToInt(), 7);
         EXPECT_FALSE(s.main.FindVariable(L"found")->ToBool());
     }},
    {"PickSpawnsOnAnOpaqueTarget", R"(<replace id="w" image="cels"/><pick id="w" animation="idle" points="3"/>)",
     [](Scene& s) { EXPECT_EQ(s.w.GetChildCount(), 3u); }},
    {"RemoveChildren", R"(<attach id="v" to="w"/><remove-children id="w"/><remove id="self"/>)",
     [](Scene& s) {
         EXPECT_EQ(s.w.GetChildCount(), 0u);
         // The script removes its own widget last; "main" can still be asked for its parent
         // because its deletion is deferred.
         EXPECT_EQ(s.main.GetParent(), nullptr);
     }},
};

class WidgetCommands : public testing::TestWithParam<CommandCase> {};

// Each case goes through the same steps: write and load the animations, start "main" up to its
// first wait, prepare the two children from C++, let the ticks run the case's commands, then check
// before anything is freed.
TEST_P(WidgetCommands, ChangeTheTarget) {
    const CommandCase& c = GetParam();
    SavedScriptTables tables;
    TempFolder folder;
    WriteFile(folder / "a.xml",
              std::string("<animations><animation name=\"main\">") +
                  R"(<play animation="idle" id="w" x="10" y="20" remove="false"/>
                     <play animation="idle" id="v" remove="false"/>
                     <set-layer id="self"/><wait-for time="1"/>)" +
                  c.script + "<persist/></animation><animation name=\"idle\"><persist/></animation></animations>");
    // Nothing else passes a.xml on, so this has to follow the write and precede the widget that
    // names "main".
    AnimationStats(false, nullptr, "a.xml", folder.str());
    // Declared before the game, so the image outlives the widgets that may still point to it
    // during teardown.
    std::unique_ptr<ImageSurface> cels(FourCels());
    CommandGame game;
    AppHosts hosts{game};
    // Installed by the application's Init, which a headless run skips.
    WidgetScriptObjects objects;
    tables.SetScriptObjects(&objects);
    WidgetManager& manager = *game.GetWidgetManager();
    auto* main = new AnimationWidget(L"main", 0, 0, false);
    main->SetVariable(L"cels", PropertyValue(static_cast<Image*>(cels.get())));
    // Adding the widget already runs the script up to its one-tick wait. That is why "w" and "v"
    // can be looked up in the next lines and be given a size and masks before the case's commands
    // see them.
    manager.AddWidget(main);
    DynamicWidget* w = main->FindVariable(L"w")->ToWidget();
    DynamicWidget* v = main->FindVariable(L"v")->ToWidget();
    w->SetSize(20, 10);
    w->SetAddMask(0xFF);
    w->SetRemoveMask(0xF0);
    // Twelve ticks outlast the waits and the 3-tick tween of the cases. The deferred deletes are
    // deliberately not flushed in this loop.
    for (int tick = 0; tick < 12; ++tick) manager.UpdateFrameSmooth(1.0f);
    Scene scene{*main, *w, *v, manager};
    c.check(scene);
    manager.RemoveAllWidgets(true, true);
    game.FlushDeferredDeletes();
    // The tables point to a local object, so they must let go of it before it is destroyed.
    tables.SetScriptObjects(nullptr);
}

// The generator turns the case name into the test's suffix, so a single case can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(Scripts, WidgetCommands, testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A shader constant bound to a published property follows it at every draw and reads 0 once the
// publisher is gone; a number that no publisher handed out reads 0 as well.
TEST(ShaderConstants, ReadThroughTheHandleTable) {
    SavedScriptTables tables;
    TempFolder folder;
    WriteFile(folder / "a.xml", R"(<animations><animation name="main">
        <play animation="idle" id="src" remove="false"/>
        <play animation="idle" id="w" remove="false"/>
        <set-shader-constant id="w" name="Pulse" real_ptr="src.x_ptr"/>
        <set-shader-constant id="w" name="Forged" real_ptr="123456789"/>
        <set id="src" property="x" value="42"/>
        <persist/></animation><animation name="idle"><persist/></animation></animations>)");
    AnimationStats(false, nullptr, "a.xml", folder.str());
    CommandGame game;
    AppHosts hosts{game};
    // Installed by the application's Init, which a headless run skips.
    WidgetScriptObjects objects;
    tables.SetScriptObjects(&objects);
    WidgetManager& manager = *game.GetWidgetManager();
    auto* main = new AnimationWidget(L"main", 0, 0, false);
    // This script has no wait, so all its commands have run when the call returns and no tick is
    // needed.
    manager.AddWidget(main);
    DynamicWidget* w = main->FindVariable(L"w")->ToWidget();
    DynamicWidget* src = main->FindVariable(L"src")->ToWidget();
    const int pulse = w->GetShaderConstantHandle("Pulse");
    EXPECT_NE(pulse, 0);
    // The constant was bound before the script set x to 42, so reading 42 shows that the handle
    // leads to the live property and not to a copy taken at binding.
    EXPECT_FLOAT_EQ(GetHandleTable().ReadReal(pulse), 42.0f);
    EXPECT_FLOAT_EQ(GetHandleTable().ReadReal(w->GetShaderConstantHandle("Forged")), 0.0f);
    src->RemoveSelf();
    // Removing "src" only queues it; the flush destroys it, and only then is the publisher really
    // gone.
    game.FlushDeferredDeletes();
    EXPECT_EQ(w->GetShaderConstantHandle("Pulse"), pulse) << "the binding keeps its handle";
    EXPECT_FLOAT_EQ(GetHandleTable().ReadReal(pulse), 0.0f);
    manager.RemoveAllWidgets(true, true);
    game.FlushDeferredDeletes();
    tables.SetScriptObjects(nullptr);
}

// A widget a script keeps in a variable dies and a new widget takes its memory (a pool here, so
// the address is surely reused, whatever the allocator does): the old reference reads as null, a
// wait on it ends at once, and no command through it reaches the newcomer.
TEST(WidgetReferences, ADeadWidgetReadsAsNullEvenWhereANewOneTookItsAddress) {
    SavedScriptTables tables;
    TempFolder folder;
    // The raw string needs the delimiter "xml" because the script contains a closing parenthesis
    // followed by a quote, as in exists(kept), which would end a plain one.
    WriteFile(folder / "a.xml", R"xml(<animations><animation name="main">
        <wait-for cond="go"/>
        <define alive="exists(kept)" named="string(kept)"/>
        <wait-for id="kept"/>
        <remove id="kept"/>
        <define done="true"/>
        <persist/></animation></animations>)xml");
    AnimationStats(false, nullptr, "a.xml", folder.str());
    CommandGame game;
    AppHosts hosts{game};
    WidgetScriptObjects objects;
    tables.SetScriptObjects(&objects);
    WidgetManager& manager = *game.GetWidgetManager();
    auto* main = new AnimationWidget(L"main", 0, 0, false);
    manager.AddWidget(main);

    // Storage on the stack, aligned for the widget: both objects are built here by placement new
    // and ended by explicit destructor calls, never by delete.
    alignas(DynamicWidget) unsigned char pool[sizeof(DynamicWidget)];
    auto* first = new (pool) DynamicWidget(0, 0, nullptr, 1.0f);
    first->SetIdName(L"first");
    main->SetVariable(L"kept", WidgetValue(first));
    ASSERT_EQ(main->FindVariable(L"kept")->ToWidget(), first);
    first->~DynamicWidget();
    auto* second = new (pool) DynamicWidget(0, 0, nullptr, 1.0f);
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(pool));
    second->SetIdName(L"second");
    // The application must not delete a widget that lives in the stack pool.
    second->SetDeleteWhenRemoved(false);
    // The newcomer needs a parent, so that a wrongly aimed remove would be seen as a lost one.
    manager.AddWidget(second);

    EXPECT_EQ(main->FindVariable(L"kept")->ToWidget(), nullptr);
    // The script has stood at its first wait since it was added, so its expressions on "kept" are
    // evaluated only now, after the first widget has died.
    main->SetVariable(L"go", PropertyValue(true));
    for (int tick = 0; tick < 3; ++tick) manager.UpdateFrameSmooth(1.0f);
    ASSERT_NE(main->FindVariable(L"done"), nullptr) << "the wait on the dead widget ended";
    EXPECT_FALSE(main->FindVariable(L"alive")->ToBool());
    EXPECT_EQ(main->FindVariable(L"named")->ToString(), L"");
    EXPECT_EQ(second->GetParent(), &manager) << "\"remove\" through the old reference reached the newcomer";

    // The second widget has to leave the tree before its destructor runs, or the manager would be
    // left with a dead child.
    manager.RemoveWidget(second);
    second->~DynamicWidget();
    manager.RemoveAllWidgets(true, true);
    game.FlushDeferredDeletes();
    tables.SetScriptObjects(nullptr);
}

}  // namespace
