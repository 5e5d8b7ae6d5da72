#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../app/AppFakes.h"
#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "data/Localization.h"
#include "data/LocalizedText.h"
#include "platform/InputEvent.h"
#include "render/D3DInterface.h"
#include "render/FakeDeviceHost.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "support/GoldenImage.h"
#include "support/InputEvents.h"
#include "support/ScriptTables.h"
#include "ui/PopupMenu.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/ButtonWidget.h"
#include "ui/script/ScriptOutput.h"
#include "ui/widgets/TextWidgets.h"

namespace {

// The application with the demo content's scripts, images, fonts, constants and texts, stepped one
// update tick at a time as the main loop does: the fixed update, the smooth one, then the deferred
// deletions.
struct PopupRig {
    // Gone after the application: the next test finds no texts, scripts or data folder of this one.
    SavedScriptTables tables;
    struct Leftovers {
        ~Leftovers() { SetAppDataFolder(""); }
    } leftovers;
    TempFolder home;
    WorkingFolder cwd{CORVANE_SOURCE_DIR "/content"};
    AppRig rig;
    std::vector<std::string> printed;

    PopupRig() {
        setenv("HOME", home.path().c_str(), 1);
        SetAppDataFolder(home.str() + "data/");
        rig.app.LoadResources();
        gLocalizedText.Clear();
        Localization().LoadPropertiesFile("localization.xml");
        tables.SetOutputSink(
            [this](ScriptOutputKind, const std::wstring& text) { printed.push_back(WideToNarrow(text)); });
    }
    // The application takes what is still shown with it.
    ~PopupRig() { tables.SetOutputSink(nullptr); }

    void Tick(int ticks = 1) {
        for (int i = 0; i < ticks; ++i) {
            rig.app.UpdateOnce();
            rig.app.UpdateSmooth(1.0f);
            rig.app.DeleteDueWidgets(0);
        }
    }
    // Ticks until the widget is freed; false when it outlives the limit.
    bool TickUntilGone(const Widget* widget, int limit = 200) {
        for (int i = 0; i < limit && IsLiveWidget(widget); ++i) Tick();
        return !IsLiveWidget(widget);
    }
    bool Shown(const Widget* widget) const { return IsLiveWidget(widget) && widget->GetManager() == rig.widgets; }
};

int CountOverlays(const Widget& popup) {
    int count = 0;
    for (Widget* child : popup.GetChildren()) count += dynamic_cast<OverlayAnimation*>(child) != nullptr;
    return count;
}

ButtonWidget* Button(AnimationWidget& menu, const wchar_t* name) {
    const PropertyValue* value = menu.FindVariable(name);
    return value ? dynamic_cast<ButtonWidget*>(value->ToWidget()) : nullptr;
}

std::wstring LabelText(AnimationWidget& menu, const wchar_t* name) {
    const PropertyValue* value = menu.FindVariable(name);
    auto* label = value ? dynamic_cast<TextLabel*>(value->ToWidget()) : nullptr;
    return label ? label->GetText() : L"<none>";
}

// A popup that notes, inside its own outro's report, whether it is still alive and still shown.
class WatchedPopup final : public PopupMenu {
public:
    explicit WatchedPopup(std::vector<std::string>* reports) : PopupMenu(nullptr), m_reports(reports) {}
    void AnimationFinished(int id) override {
        const bool outro = id != 0 && id == GetOutroId();
        PopupMenu::AnimationFinished(id);
        if (!outro) return;
        m_reports->push_back(std::string(IsLiveWidget(this) ? "alive" : "dead") + (GetManager() ? " shown" : " off"));
    }

private:
    std::vector<std::string>* m_reports;
};

// Shown: the intro plays over the popup, the dimming runs just below it. Removed: the outro plays
// while the popup stays; when it ends the popup comes off the screen inside the outro's report, is
// still alive there, and is freed only with the deferred deletions, its background with it.
TEST(PopupMenuTest, IntroOutroAndDeferredDeletionTickByTick) {
    PopupRig p;
    std::vector<std::string> reports;
    auto* popup = new WatchedPopup(&reports);
    Menu::Show(popup);
    ASSERT_TRUE(p.Shown(popup));
    EXPECT_EQ(CountOverlays(*popup), 1) << "the intro";
    AnimationWidget* background = popup->GetBackground();
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(popup->GetPreviousSibling(), background) << "the dimming lies directly below the popup";
    ASSERT_NE(background->FindVariable(L"dim"), nullptr);
    const Widget* dim = background->FindVariable(L"dim")->ToWidget();
    ASSERT_NE(dim, nullptr);
    EXPECT_EQ(dim->GetWidth(), gAppBase->GetWidth()) << "the dimming covers the screen";
    EXPECT_EQ(dim->GetHeight(), gAppBase->GetHeight());
    EXPECT_LT(popup->GetOpacity(), 1.0f) << "the intro fades the popup in";

    p.Tick(30);
    EXPECT_EQ(CountOverlays(*popup), 0) << "the intro has ended and gone";
    EXPECT_FLOAT_EQ(popup->GetOpacity(), 1.0f);
    ASSERT_TRUE(IsLiveWidget(background));

    popup->RemoveSelf();
    EXPECT_TRUE(p.Shown(popup)) << "the outro plays first";
    EXPECT_TRUE(popup->IsOutroRunning());
    EXPECT_EQ(background->GetCurrentScript()->name, L"popup_background_outro");
    p.Tick(5);
    EXPECT_TRUE(p.Shown(popup));
    EXPECT_LT(popup->GetOpacity(), 1.0f);

    ASSERT_TRUE(p.TickUntilGone(popup, 40));
    EXPECT_FALSE(IsLiveWidget(background));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), "alive off");
    EXPECT_EQ(p.rig.app.GetDialogCount(), 0u);
}

// A second removal while the outro runs takes the popup off at once: no second outro starts.
TEST(PopupMenuTest, ClosingTwiceStartsOneOutroAndTheSecondRemoves) {
    PopupRig p;
    auto* dialog = new DialogMenu(nullptr);
    Menu::Show(dialog);
    p.Tick(30);
    dialog->HandleAction(L"close", L"", PropertyValue());
    EXPECT_TRUE(p.Shown(dialog));
    EXPECT_EQ(CountOverlays(*dialog), 1);
    dialog->HandleAction(L"close", L"", PropertyValue());
    EXPECT_FALSE(p.Shown(dialog)) << "the second close removes it";
    EXPECT_TRUE(IsLiveWidget(dialog)) << "freed with the deferred deletions, not here";
    EXPECT_EQ(CountOverlays(*dialog), 1);
    p.Tick();
    EXPECT_FALSE(IsLiveWidget(dialog));
}

// Nothing to see, nothing to play: an invisible dialog without an owner goes at once.
TEST(PopupMenuTest, InvisibleDialogWithoutOwnerGoesAtOnce) {
    PopupRig p;
    auto* dialog = new DialogMenu(nullptr);
    Menu::Show(dialog);
    p.Tick(30);
    dialog->SetVisible(false);
    dialog->Close();
    EXPECT_FALSE(p.Shown(dialog));
    EXPECT_EQ(CountOverlays(*dialog), 0) << "no outro";
    p.Tick();
    EXPECT_FALSE(IsLiveWidget(dialog));
}

// With an owner: no intro; the pictures fade into each other (state 1), the dialog then stands in
// for the owner (state 2), closing fades back (state 3), and once the dialog has gone the owner
// draws again.
TEST(PopupMenuTest, DialogWithOwnerCrossFadesThroughItsStates) {
    PopupRig p;
    auto* owner = new AnimationWidget(0, 0, nullptr, 1.0f);
    owner->Resize(0, 0, 800, 600);
    p.rig.widgets->AddWidget(owner);
    auto* dialog = new DialogMenu(owner);
    EXPECT_EQ(dialog->GetFadeState(), DialogMenu::kShown) << "before it is added";
    Menu::Show(dialog);
    EXPECT_EQ(dialog->GetFadeState(), DialogMenu::kFadingIn);
    EXPECT_EQ(CountOverlays(*dialog), 0) << "no intro";
    EXPECT_TRUE(owner->GetRemoveMask() & kPassDraw);
    EXPECT_TRUE(dialog->GetRemoveMask() & kPassDraw);
    EXPECT_TRUE(dialog->GetRemoveMask() & kPassMouse) << "no input while fading";

    std::vector<int> states;
    auto record = [&] {
        if (states.empty() || states.back() != dialog->GetFadeState()) states.push_back(dialog->GetFadeState());
    };
    for (int i = 0; i < 40; ++i) {
        p.Tick();
        record();
    }
    EXPECT_EQ(states, (std::vector<int>{1, 2}));
    EXPECT_FALSE(dialog->GetRemoveMask() & (kPassDraw | kPassMouse)) << "the dialog draws and takes input";
    EXPECT_TRUE(owner->GetRemoveMask() & kPassDraw) << "the dialog stands in for its owner";

    dialog->HandleAction(L"close", L"", PropertyValue());
    for (int i = 0; i < 40 && IsLiveWidget(dialog); ++i) {
        record();
        p.Tick();
    }
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(IsLiveWidget(dialog));
    EXPECT_FALSE(owner->GetRemoveMask() & kPassDraw) << "the owner draws again";
    EXPECT_TRUE(p.Shown(owner));
}

// A dialog taken down without its close (by the application, or a second removal) gives its owner
// back all the same, whether it was still fading in or already standing in for it.
TEST(PopupMenuTest, ADialogTakenDownWithoutClosingLetsItsOwnerDrawAgain) {
    for (const int ticks : {3, 40}) {
        SCOPED_TRACE(ticks);
        PopupRig p;
        auto* owner = new AnimationWidget(0, 0, nullptr, 1.0f);
        owner->Resize(0, 0, 800, 600);
        p.rig.widgets->AddWidget(owner);
        auto* dialog = new DialogMenu(owner);
        Menu::Show(dialog);
        p.Tick(ticks);
        ASSERT_TRUE(owner->GetRemoveMask() & kPassDraw);
        dialog->RemoveSelf();
        EXPECT_FALSE(p.Shown(dialog));
        EXPECT_FALSE(owner->GetRemoveMask() & kPassDraw) << "the owner draws again";
        EXPECT_TRUE(p.TickUntilGone(dialog, 5));
    }
}

// A confirmation that records its answer before it closes.
class RecordingConfirm final : public ConfirmMenu {
public:
    RecordingConfirm(const std::wstring& ok, std::vector<std::string>* log, Widget* owner = nullptr)
        : ConfirmMenu(L"Sell?", L"Sell the shelf?", ok, L"no", owner), m_log(log) {}
    void OnConfirm() override {
        m_log->push_back("confirmed");
        ConfirmMenu::OnConfirm();
    }

private:
    std::vector<std::string>* m_log;
};

struct AnswerCase {
    const char* name;
    const wchar_t* button;
    bool confirmed;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

const AnswerCase kAnswers[] = {
    {"Ok", L"ok_button", true},
    {"Cancel", L"cancel_button", false},
};

class ConfirmAnswerTest : public testing::TestWithParam<AnswerCase> {};

// The script's buttons carry the answers: "ok" confirms and then closes, "close" only closes.
TEST_P(ConfirmAnswerTest, ButtonsConfirmOrOnlyClose) {
    PopupRig p;
    std::vector<std::string> log;
    auto* menu = new RecordingConfirm(L"yes", &log);
    Menu::Show(menu);
    p.Tick(30);
    ButtonWidget* button = Button(*menu, GetParam().button);
    ASSERT_NE(button, nullptr);
    menu->OnButtonPress(button->m_id);
    EXPECT_EQ(log.size(), GetParam().confirmed ? 1u : 0u);
    EXPECT_TRUE(menu->IsOutroRunning()) << "closing";
    EXPECT_TRUE(p.TickUntilGone(menu, 40));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfirmAnswerTest, testing::ValuesIn(kAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

// While the outro runs it lies over the whole screen and takes the mouse: a second press on the
// answer the player already gave reaches no button, so the answer runs once.
TEST(PopupMenuTest, PressesDuringTheOutroReachNoButton) {
    PopupRig p;
    std::vector<std::string> log;
    auto* menu = new RecordingConfirm(L"yes", &log);
    Menu::Show(menu);
    p.Tick(30);
    ButtonWidget* ok = Button(*menu, L"ok_button");
    ASSERT_NE(ok, nullptr);
    const FPoint at = ok->GetScreenPosition();
    const int x = static_cast<int>(at.x) + ok->GetWidth() / 2, y = static_cast<int>(at.y) + ok->GetHeight() / 2;
    auto click = [&] {
        p.rig.widgets->MouseMove(x, y);
        p.rig.widgets->MouseDown(x, y, 1);
        p.rig.widgets->MouseUp(x, y, 1);
    };
    click();
    ASSERT_EQ(log.size(), 1u) << "the press reached the button";
    ASSERT_TRUE(menu->IsOutroRunning());
    p.Tick(2);
    click();
    EXPECT_EQ(log.size(), 1u);
    EXPECT_TRUE(p.TickUntilGone(menu, 40));
}

// With an owner the dialog fades out in place: once closing begins it takes no input, so a double
// click on "ok" answers once, and clicking on through the fade (the desktop's clicks, through the
// window's queue) neither answers again nor keeps the dialog.
TEST(PopupMenuTest, ADialogWithAnOwnerAnswersOnceWhateverTheClicks) {
    PopupRig p;
    p.rig.app.Input().SetMouseInside(true);
    auto* owner = new AnimationWidget(0, 0, nullptr, 1.0f);
    owner->Resize(0, 0, 800, 600);
    p.rig.widgets->AddWidget(owner);
    std::vector<std::string> log;
    auto* menu = new RecordingConfirm(L"yes", &log, owner);
    Menu::Show(menu);
    p.Tick(40);
    ASSERT_EQ(menu->GetFadeState(), DialogMenu::kShown);
    ButtonWidget* ok = Button(*menu, L"ok_button");
    ASSERT_NE(ok, nullptr);
    const FPoint at = ok->GetScreenPosition();
    const int x = static_cast<int>(at.x) + ok->GetWidth() / 2, y = static_cast<int>(at.y) + ok->GetHeight() / 2;
    using Kind = platform::InputEvent::Kind;
    auto click = [&](int count) {
        p.rig.window->Feed(input::Mouse(Kind::ButtonDown, x, y, platform::InputEvent::Button::Left, count));
        p.rig.window->Feed(input::Mouse(Kind::ButtonUp, x, y, platform::InputEvent::Button::Left, count));
    };
    // Steps of the loop until the queued clicks are in and one update has run.
    auto stepThroughAnUpdate = [&] {
        bool updated = false;
        for (int i = 0; i < 100 && !updated; ++i) p.rig.app.RunApplicationStep(&updated);
    };

    click(1);
    click(2);
    stepThroughAnUpdate();
    stepThroughAnUpdate();
    EXPECT_EQ(log.size(), 1u) << "a double click answers once";
    EXPECT_EQ(menu->GetFadeState(), DialogMenu::kFadingOut);
    for (int tick = 0; tick < 200 && IsLiveWidget(menu); ++tick) {
        click(1);
        stepThroughAnUpdate();
    }
    EXPECT_FALSE(IsLiveWidget(menu)) << "clicking on does not keep it";
    EXPECT_EQ(log.size(), 1u);
    EXPECT_FALSE(owner->GetRemoveMask() & kPassDraw) << "the owner draws again";
}

// The quit confirmation: its texts from the table, its answers as keys; "ok" shuts the
// application down and leaves the dialog shown, "close" only closes.
TEST(PopupMenuTest, ConfirmQuitShutsDownOnOkAndOnlyClosesOnClose) {
    PopupRig p;
    auto* quit = new ConfirmQuitMenu();
    Menu::Show(quit);
    p.Tick(30);
    EXPECT_EQ(LabelText(*quit, L"title_label"), L"Quit");
    EXPECT_EQ(LabelText(*quit, L"text_label"), L"Close the shop for today?\nYour progress is saved.");
    ASSERT_NE(Button(*quit, L"ok_button"), nullptr);
    EXPECT_EQ(Button(*quit, L"ok_button")->m_label, L"Quit") << "a key, looked up";
    EXPECT_EQ(Button(*quit, L"cancel_button")->m_label, L"Stay");

    quit->OnButtonPress(Button(*quit, L"cancel_button")->m_id);
    EXPECT_FALSE(p.rig.app.IsShuttingDown());
    EXPECT_TRUE(p.TickUntilGone(quit, 40));

    auto* again = new ConfirmQuitMenu();
    Menu::Show(again);
    p.Tick(30);
    again->OnButtonPress(Button(*again, L"ok_button")->m_id);
    EXPECT_TRUE(p.rig.app.IsShuttingDown());
    EXPECT_TRUE(p.Shown(again)) << "not closed first";
    EXPECT_FALSE(again->IsOutroRunning());
}

// Answers given as words are shown as they are.
TEST(PopupMenuTest, ConfirmAnswersThatAreNoKeysShowAsWords) {
    PopupRig p;
    auto* menu = new ConfirmMenu(L"Sell?", L"Sell it?", L"sure", L"quit_cancel", nullptr);
    Menu::Show(menu);
    p.Tick(30);
    EXPECT_EQ(Button(*menu, L"ok_button")->m_label, L"sure");
    EXPECT_EQ(Button(*menu, L"cancel_button")->m_label, L"Stay");
}

struct NoticeCase {
    const char* name;
    const wchar_t* key;
    const wchar_t* title;
    const wchar_t* text;
};
void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.name; }

const NoticeCase kNotices[] = {
    {"Known", L"demo_notice", L"Delivery", L"A box of linen shirts has come in.\nPut them on a shelf before noon."},
    {"Unknown", L"no_such_notice", L"", L""},
    {"Empty", L"", L"", L""},
};

class NoticeTextTest : public testing::TestWithParam<NoticeCase> {};

// Title and text come from key + "_title" and key + "_text"; an unknown key gives empty texts and
// leaves the table as it was.
TEST_P(NoticeTextTest, TextsComeFromTheTable) {
    PopupRig p;
    const size_t entries = gLocalizedText.Size();
    auto* notice = new NoticeMenu(GetParam().key, nullptr, L"small");
    Menu::Show(notice);
    p.Tick();
    EXPECT_EQ(LabelText(*notice, L"title_label"), GetParam().title);
    EXPECT_EQ(LabelText(*notice, L"text_label"), GetParam().text);
    EXPECT_EQ(notice->FindVariable(L"text_font")->ToString(), L"small");
    EXPECT_EQ(gLocalizedText.Size(), entries);
    ASSERT_NE(Button(*notice, L"ok_button"), nullptr);
    EXPECT_EQ(Button(*notice, L"ok_button")->m_label, L"OK");
}

INSTANTIATE_TEST_SUITE_P(Cases, NoticeTextTest, testing::ValuesIn(kNotices),
                         [](const auto& info) { return std::string(info.param.name); });

struct NoticeCommandCase {
    const char* name;
    const char* attributes;
    bool waits;
    bool pausesWhileShown;  // the asking menu's pause-with-popups while the notice shows
};
void PrintTo(const NoticeCommandCase& c, std::ostream* os) { *os << c.name; }

const NoticeCommandCase kNoticeCommands[] = {
    {"WaitsAndUnpauses", "", true, false},
    {"KeepsThePause", R"( unpause="false")", true, true},
    {"Continue", R"( continue="true")", false, true},
};

class NoticeCommandTest : public testing::TestWithParam<NoticeCommandCase> {};

// "notice-menu" shows the notice over the asking menu. Waiting, the script resumes when the
// notice has gone and the menu's pause setting is given back; with "continue" it stays at the
// command and never resumes.
TEST_P(NoticeCommandTest, WaitsUnpausesAndResumes) {
    PopupRig p;
    TempFolder scripts;
    WriteFile(scripts.path() / "ask.xml",
              std::string(R"x(<animations><animation name="ask_notice"><wait-for time="2"/><notice-menu text="literal(demo_notice)")x") +
                  GetParam().attributes + R"x(/><print message="literal(resumed)"/></animation></animations>)x");
    AnimationStats(false, nullptr, "ask.xml", scripts.str());
    Menu* asker = Menu::MenuFromAnimation(L"ask_notice");
    Menu::Show(asker);
    p.Tick(5);
    ASSERT_EQ(p.rig.app.GetDialogCount(), 2u) << "the notice shows";
    EXPECT_EQ(asker->GetWaitState(), GetParam().waits ? AnimationWidget::kWaitNotice : AnimationWidget::kNotWaiting);
    EXPECT_EQ(asker->SetPauseWithPopups(GetParam().pausesWhileShown), GetParam().pausesWhileShown);
    EXPECT_EQ(asker->IsPaused(), GetParam().pausesWhileShown) << "the notice is the active menu";

    NoticeMenu* notice = nullptr;
    for (Widget* child : p.rig.widgets->GetChildren()) {
        if (auto* n = dynamic_cast<NoticeMenu*>(child)) notice = n;
    }
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->FindVariable(L"title")->ToString(), L"Delivery");
    notice->Close();
    ASSERT_TRUE(p.TickUntilGone(notice, 40));
    p.Tick();
    EXPECT_EQ(p.printed, GetParam().waits ? std::vector<std::string>{"resumed"} : std::vector<std::string>{});
    EXPECT_TRUE(asker->SetPauseWithPopups(true)) << "the setting it had is back";
    EXPECT_FALSE(asker->IsPaused()) << "active again";
}

INSTANTIATE_TEST_SUITE_P(Cases, NoticeCommandTest, testing::ValuesIn(kNoticeCommands),
                         [](const auto& info) { return std::string(info.param.name); });

// The quit confirmation over a plain screen once its intro has ended, cut to the dialog and a margin
// of the dimmed screen around it (tests/fixtures/ui/confirm_menu.md).
TEST(PopupMenuTest, ConfirmMenuOverAPlainScreenMatchesTheFixture) {
    constexpr int kScreenWidth = 800, kScreenHeight = 600;
    constexpr int kLeft = 190, kTop = 180, kWidth = 420, kHeight = 240;
    constexpr uint32_t kPlain = 0xFF4080C0u;
    FakeDeviceHost host{kScreenWidth, kScreenHeight};
    D3DInterface device{host};
    ASSERT_EQ(device.Init(nullptr, true, false), 0);
    PopupRig p;
    auto* quit = new ConfirmQuitMenu();
    Menu::Show(quit);
    p.Tick(30);
    EXPECT_EQ(quit->GetX(), 200.0f) << "centred";
    EXPECT_EQ(quit->GetY(), 190.0f);

    ImageSurface surface(false);
    surface.Create(kScreenWidth, kScreenHeight);
    p.rig.widgets->SetDirty();
    p.rig.widgets->SetDrawImage(&surface);
    {
        Graphics g(&surface);
        g.SetDrawMode(DrawMode::Copy);
        g.SetColor(Color::FromPackedArgb(kPlain));
        g.FillRect(0, 0, kScreenWidth, kScreenHeight);
        g.SetDrawMode(DrawMode::Normal);
        p.rig.widgets->DrawTo(&g);
    }
    p.rig.widgets->SetDrawImage(nullptr);
    const uint32_t* bits = surface.GetBits();
    ASSERT_NE(bits, nullptr);
    auto at = [&](int x, int y) { return bits[static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x)]; };
    // The dimming: 45% black over the plain screen, everywhere outside the dialog.
    for (uint32_t pixel : {at(0, 0), at(799, 599), at(195, 300)}) {
        EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), 0x40 * 55 / 100, 2);
        EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 0xC0 * 55 / 100, 2);
    }
    EXPECT_EQ(at(201, 191) & 0xFFFFFFu, 0x4A3020u) << "the frame, undimmed";
    EXPECT_EQ(at(205, 200) & 0xFFFFFFu, 0xD8B884u) << "the title band";
    EXPECT_EQ(at(205, 300) & 0xFFFFFFu, 0xF6EEDAu) << "the page";

    std::vector<uint32_t> cut;
    for (int y = kTop; y < kTop + kHeight; ++y)
        for (int x = kLeft; x < kLeft + kWidth; ++x) cut.push_back(at(x, y) | 0xFF000000u);
    ExpectMatchesGolden(std::string(CORVANE_FIXTURES) + "/ui/confirm_menu.png", kWidth, kHeight, cut);
}

}  // namespace
