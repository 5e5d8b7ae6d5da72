/*
 * Drives the crash report windows from the first window through the user's details to the upload,
 * using synthetic mouse and key input. Each test fills the shared CrashReportState, builds a
 * CrashDialogs on it with the fixture's transfer and fake message box, then clicks and ticks by
 * hand. State and server have to be set before the dialogs are built, since the first window's
 * buttons depend on them. Uploads go to loopback servers, so tests can check the exact bytes sent
 * as well as the transfer's result code and the message boxes raised.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/CrashReportProcess.h"
#include "app/CrashReporter.h"
#include "app/CrashSubmission.h"
#include "app/HTTPTransfer.h"
#include "platform/Clock.h"
#include "platform/FakeMessageBox.h"
#include "platform/Messages.h"
#include "render/D3DInterface.h"
#include "render/FakeDeviceHost.h"
#include "support/GoldenImage.h"
#include "support/LoopbackServer.h"
#include "support/WidgetShot.h"
#include "ui/CrashDialogs.h"
#include "ui/script/ButtonWidget.h"
#include "ui/widgets/TextArea.h"

namespace {

// The report windows driven through their widgets, drawn by the software device; no window opens.
struct CrashDialogsTest : testing::Test {
    // Members are initialised in declaration order: the device needs the host, and deviceReady
    // needs the device. The 400 x 300 size equals that of the crash window.
    FakeDeviceHost host{400, 300};
    D3DInterface device{host};
    // Kept as a flag because gtest's fatal assertions cannot be used during construction; tests
    // that depend on the device assert it first.
    bool deviceReady = device.Init(nullptr, true, false) == 0;
    platform::FakeMessageBox box;
    HTTPTransfer transfer;
    CrashReportState state;

    CrashDialogsTest() {
        // The CRLF breaks matter: the button test expects the report field to show the same text
        // with bare LF.
        state.report = "Exception: Access Violation (code 0xc0000005) at address 00401000 in thread 1F\r\n"
                       "Module: corvane\r\n";
        state.title = "Exception at 0001:00000010";
        state.application = true;
        state.product = "Corvane Brindell";
        state.version = "1.0";
    }
    // Aborts first, so that a transfer left running by a failed test is stopped before the server
    // setting changes. That setting lives outside the fixture and would otherwise carry over into
    // the next test.
    ~CrashDialogsTest() override {
        transfer.Abort();
        SetReportServer("");
    }

    // The address goes to two places: the state, which the windows read, and the setting outside
    // it. Tests call this before building CrashDialogs.
    void UseServer(const std::string& server) {
        state.server = server;
        SetReportServer(server);
    }
    // Presses the button at its centre, so one at 8, 268 sized 188 x 24 is hit at 102, 280. A null
    // button ends only this helper, not the calling test. The closing tick lets the dialogs act on
    // the release; look buttons up again afterwards, because the window may have changed.
    static void Click(CrashDialogs& dialogs, ButtonWidget* button) {
        ASSERT_NE(button, nullptr);
        const int x = int(button->GetX()) + button->GetWidth() / 2, y = int(button->GetY()) + button->GetHeight() / 2;
        dialogs.GetWidgets().MouseMove(x, y);
        dialogs.GetWidgets().MouseDown(x, y, 1);
        dialogs.GetWidgets().MouseUp(x, y, 1);
        dialogs.Tick(platform::TickCountMs());
    }
    // From the crash window through the details to the progress window, with the user's text.
    void Submit(CrashDialogs& dialogs, const std::wstring& userText = L"It broke.") {
        Click(dialogs, dialogs.FindButton(L"Send Report"));
        ASSERT_NE(dialogs.GetUserField(), nullptr);
        // The characters go to whichever widget has the focus. The details window gives it to the
        // user field on opening, so no click is needed first.
        for (wchar_t c : userText) dialogs.GetWidgets().KeyChar(c);
        Click(dialogs, dialogs.FindButton(L"Continue"));
        ASSERT_EQ(dialogs.GetWindow(), CrashDialogs::Window::Progress);
    }
    // The progress window's timers, for at most a few seconds: on the real clock, or on the
    // test's own clock, moved a poll period per step.
    static void RunUntilFinished(CrashDialogs& dialogs, int64_t* testClock = nullptr) {
        // The deadline stays on the real clock even when the test supplies its own, so a stuck
        // transfer cannot hang the run. Running out of time is not reported here: callers must
        // check IsFinished() themselves.
        const int64_t end = platform::TickCountMs() + 5000;
        while (!dialogs.IsFinished() && platform::TickCountMs() < end) {
            // Advances the caller's variable, so its clock continues from where this loop stopped.
            if (testClock) *testClock += CrashDialogs::kPollPeriodMs;
            dialogs.Tick(testClock ? *testClock : platform::TickCountMs());
            // Leaves time for the server's handler, which runs alongside the test.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

// Used for both the expected and the observed buttons; positions are whole pixels, so widget
// coordinates are truncated before comparing.
struct Layout {
    std::wstring label;
    int x, y, width, height;
    bool disabled;
};

struct ButtonCase {
    const char* name;
    std::string server;
    bool application;
    std::vector<Layout> buttons;
};
// gtest finds this by argument-dependent lookup and prints the case name on failure instead of the
// struct's raw bytes.
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }

// The numbers follow from a 400 x 300 window with 8-pixel gaps. Two buttons share 400 - 3 x 8 =
// 376, so each is 188 wide and the second starts at 8 + 188 + 8 = 204. A lone button takes 400 - 2
// x 8 = 384. The top is 300 - 8 - 24 = 268.
const ButtonCase kButtonCases[] = {
    {"server", "reports.example", true,
     {{L"Send Report", 8, 268, 188, 24, false}, {L"Close Now", 204, 268, 188, 24, false}}},
    {"no_server", "", true, {{L"Close Now", 8, 268, 384, 24, false}}},
    {"server_without_application", "reports.example", false,
     {{L"Send Report", 8, 268, 188, 24, true}, {L"Close Now", 204, 268, 188, 24, false}}},
};

// Adds only the parameter interface, because the fixture already derives from testing::Test and
// TestWithParam would bring in a second copy of that base.
struct CrashWindowButtons : CrashDialogsTest, testing::WithParamInterface<ButtonCase> {};

TEST_P(CrashWindowButtons, OfferSendingOnlyWithAServer) {
    state.server = GetParam().server;
    state.application = GetParam().application;
    CrashDialogs dialogs(state, transfer, box);
    EXPECT_EQ(dialogs.GetWindow(), CrashDialogs::Window::Report);
    EXPECT_EQ(dialogs.GetLook().title, L"Fatal Error!");
    EXPECT_EQ(dialogs.GetLook().width, 400);
    EXPECT_EQ(dialogs.GetLook().height, 300);
    std::vector<Layout> shown;
    for (ButtonWidget* b : dialogs.GetButtons()) {
        shown.push_back({b->m_label, int(b->GetX()), int(b->GetY()), b->GetWidth(), b->GetHeight(), b->IsDisabled()});
    }
    // Fatal, because the loop below indexes both lists by the same position; order therefore
    // counts too.
    ASSERT_EQ(shown.size(), GetParam().buttons.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        const Layout& want = GetParam().buttons[i];
        EXPECT_EQ(shown[i].label, want.label);
        EXPECT_EQ((std::vector<int>{shown[i].x, shown[i].y, shown[i].width, shown[i].height}),
                  (std::vector<int>{want.x, want.y, want.width, want.height}))
            << "button " << i;
        EXPECT_EQ(shown[i].disabled, want.disabled) << "button " << i;
    }
    // The report as the field shows it, line breaks without their CR.
    ASSERT_NE(dialogs.GetReportField(), nullptr);
    EXPECT_EQ(dialogs.GetReportField()->GetText(),
              L"Exception: Access Violation (code 0xc0000005) at address 00401000 in thread 1F\nModule: corvane\n");
    EXPECT_TRUE(dialogs.GetReportField()->IsReadOnly());

    // "Close Now" ends; so does the close box, in a crash window opened again.
    Click(dialogs, dialogs.FindButton(L"Close Now"));
    EXPECT_TRUE(dialogs.IsFinished());
    CrashDialogs again(state, transfer, box);
    again.CloseWindow();
    EXPECT_TRUE(again.IsFinished());
}

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CrashWindowButtons, testing::ValuesIn(kButtonCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CrashDialogsTest, TheDetailsFieldTakesTheFocusAndKeepsAtMost8192Characters) {
    ASSERT_TRUE(deviceReady);
    // Declared before the server, so it outlives the handler that writes to it by reference. It is
    // read only once the dialogs have finished.
    std::string request;
    LoopbackServer server([&](LoopbackConnection& c) {
        request = c.ReadRequest();
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    });
    UseServer(server.Address());
    CrashDialogs dialogs(state, transfer, box);
    Click(dialogs, dialogs.FindButton(L"Send Report"));
    ASSERT_EQ(dialogs.GetWindow(), CrashDialogs::Window::Details);
    EXPECT_EQ(dialogs.GetLook().title, L"Error Details");
    EXPECT_EQ(dialogs.GetLook().x, 80);
    EXPECT_EQ(dialogs.GetLook().width, 400);
    EXPECT_EQ(dialogs.FindButton(L"Send Report"), nullptr) << "the crash window is gone";
    ASSERT_NE(dialogs.FindButton(L"Continue"), nullptr);
    ASSERT_NE(dialogs.FindButton(L"Abort"), nullptr);
    TextArea* field = dialogs.GetUserField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(dialogs.GetWidgets().GetFocus(), field);

    // Typed through the widget tree: Enter breaks the line, Backspace takes a character back.
    WidgetManager& widgets = dialogs.GetWidgets();
    for (wchar_t c : std::wstring(L"Shelfx")) widgets.KeyChar(c);
    // Backspace arrives as a key press, while Enter arrives as the character CR and is stored in
    // the field as LF.
    widgets.KeyDown(platform::VK_BACK);
    widgets.KeyChar(L'\r');
    EXPECT_EQ(field->GetText(), L"Shelf\n");
    // Past the limit; counted in characters, so a two-byte character is never cut in half.
    field->SetText(field->GetText() + std::wstring(9000, L'\u00e9'));
    Click(dialogs, dialogs.FindButton(L"Continue"));
    EXPECT_EQ(dialogs.GetWindow(), CrashDialogs::Window::Progress);
    std::string expected = "Shelf\r\n";
    // The limit applies after line breaks become CRLF. "Shelf\r\n" uses 7 of the 8192 characters,
    // leaving 8185 accented ones of two bytes each, so the stored text is 7 + 16370 = 16377 bytes
    // long. The index counts characters, not bytes.
    for (size_t i = expected.size(); i < CrashDialogs::kMaxUserText; ++i) expected += "\xC3\xA9";
    EXPECT_EQ(state.userText, expected);

    RunUntilFinished(dialogs);
    EXPECT_TRUE(dialogs.IsFinished());
    EXPECT_TRUE(box.texts.empty());
    // Looks for the whole form part, from the blank line after its header to the closing CRLF, so
    // text that was not cut to the limit would fail.
    EXPECT_NE(request.find("name=\"usertext\"\r\n\r\n" + expected + "\r\n"), std::string::npos);
}

TEST_F(CrashDialogsTest, ContinueNeedsAnApplicationObjectAndAbortEnds) {
    state.application = false;
    state.server = "reports.example";
    CrashDialogs dialogs(state, transfer, box);
    // The crash window's "Send Report" is disabled too; the details are reached here all the same
    // to show their own rule.
    dialogs.OnButtonRelease(dialogs.FindButton(L"Send Report")->m_id);
    dialogs.Tick(0);
    ASSERT_EQ(dialogs.GetWindow(), CrashDialogs::Window::Details);
    EXPECT_TRUE(dialogs.FindButton(L"Continue")->IsDisabled());
    Click(dialogs, dialogs.FindButton(L"Abort"));
    EXPECT_TRUE(dialogs.IsFinished());
    // Idle differs from aborted: the transfer was never started, so "Abort" here had nothing to
    // stop.
    EXPECT_EQ(transfer.GetResultCode(), HTTPTransfer::kResultIdle) << "nothing was sent";
}

// A server that takes the request and never answers, until the test ends.
struct SilentServer {
    // The handler captures this object's address, so a SilentServer must stay where it was built.
    // It polls Stopping() so that the server can shut down although no answer is ever sent.
    LoopbackServer server{[this](LoopbackConnection& c) {
        c.ReadRequest();
        while (!server.Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }};
};

TEST_F(CrashDialogsTest, TheProgressWindowAddsADotEachSecondAndAbortEndsTheTransfer) {
    ASSERT_TRUE(deviceReady);
    SilentServer silent;
    UseServer(silent.server.Address());
    CrashDialogs dialogs(state, transfer, box);
    Submit(dialogs);
    EXPECT_EQ(dialogs.GetLook().title, L"Submitting Report");
    EXPECT_EQ(dialogs.GetLook().width, 240);
    EXPECT_EQ(dialogs.GetLook().height, 64);
    EXPECT_EQ(dialogs.GetProgressText(), L"Please Wait");

    // The window's timers count from its first tick, which the click on "Continue" gave; from
    // here the test moves the clock itself.
    const int64_t start = platform::TickCountMs();
    // The number of dots is the elapsed seconds modulo 10: 9 s gives nine, 10 s gives none and 12
    // s gives two. Rows must be in ascending order because the clock only moves forward from one
    // to the next.
    const std::vector<std::pair<int, std::wstring>> seconds = {
        {1, L"Please Wait ."}, {3, L"Please Wait . . ."}, {9, L"Please Wait . . . . . . . . ."},
        {10, L"Please Wait"}, {12, L"Please Wait . ."}};
    dialogs.Tick(start);
    int64_t now = start;
    for (const auto& [second, text] : seconds) {
        // Steps one poll period at a time instead of jumping, so the timers see the intermediate
        // ticks they would get in use.
        while (now < start + second * 1000) {
            now += CrashDialogs::kPollPeriodMs;
            dialogs.Tick(now);
        }
        EXPECT_EQ(dialogs.GetProgressText(), text) << second << " s";
    }
    EXPECT_FALSE(dialogs.IsFinished()) << "the server has not answered";
    EXPECT_EQ(transfer.GetResultCode(), HTTPTransfer::kResultPending);

    Click(dialogs, dialogs.FindButton(L"Abort"));
    // Continues on the test's clock, which is by now about 12 s ahead of the real one. "Abort"
    // does not have to finish the window at once; the following ticks may do so.
    RunUntilFinished(dialogs, &now);
    EXPECT_TRUE(dialogs.IsFinished());
    EXPECT_EQ(transfer.GetResultCode(), HTTPTransfer::kResultAborted);
    EXPECT_TRUE(box.texts.empty());
}

TEST_F(CrashDialogsTest, ARefusedConnectionAsksWhetherToRetryAndCancelEnds) {
    // Nothing listens on this port, so the connection is refused without needing a server.
    UseServer("127.0.0.1:" + std::to_string(LoopbackServer::ClosedPort()));
    box.answer = 1;  // Cancel
    CrashDialogs dialogs(state, transfer, box);
    Submit(dialogs);
    RunUntilFinished(dialogs);
    EXPECT_TRUE(dialogs.IsFinished());
    EXPECT_EQ(box.titles, std::vector<std::wstring>{L"Connection Failed"});
    EXPECT_EQ(box.texts, std::vector<std::wstring>{L"Failed to connect to server."});
    // Exactly one box means that Cancel did not start another attempt. The check is fatal because
    // the next line reads the first entry.
    ASSERT_EQ(box.buttons.size(), 1u);
    EXPECT_EQ(box.buttons[0], (std::vector<std::wstring>{L"Retry", L"Cancel"}));
}

TEST_F(CrashDialogsTest, RetrySendsTheSameBytesAgain) {
    std::vector<std::string> requests;
    {
        // The inner block destroys the server before the requests are examined, while the vector
        // its handler fills lives on outside.
        LoopbackServer server([&](LoopbackConnection& c) {
            requests.push_back(c.ReadRequest());
            // The request is stored before the size is tested, so the first one sees size 1 and
            // gets the 503, and the retry gets the 200.
            c.Send(requests.size() == 1 ? "HTTP/1.1 503 Busy\r\n\r\n" : "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        });
        UseServer(server.Address());
        box.answer = 0;  // Retry
        CrashDialogs dialogs(state, transfer, box);
        Submit(dialogs, L"Twice\r");
        RunUntilFinished(dialogs);
        EXPECT_TRUE(dialogs.IsFinished());
        EXPECT_EQ(box.texts.size(), 1u);
    }
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1], requests[0]);
    // Rebuilding the request from the state afterwards must give identical bytes, so nothing in it
    // may vary from one build to the next, and a retry must not alter the state.
    EXPECT_EQ(requests[0], BuildSubmissionRequest(state));
    EXPECT_EQ(state.userText, "Twice\r\n");
}

TEST_F(CrashDialogsTest, TheReportFieldScrollsByWheelAndScrollBar) {
    ASSERT_TRUE(deviceReady);
    state.report.clear();
    for (int i = 0; i < 60; ++i) state.report += "line " + std::to_string(i) + "\r\n";
    CrashDialogs dialogs(state, transfer, box);
    TextArea* report = dialogs.GetReportField();
    ASSERT_NE(report, nullptr);
    const int visible = report->GetVisibleLineCount();
    ASSERT_GT(visible, 3);
    EXPECT_EQ(report->GetLineCount(), 61) << "and the empty line after the last break";
    WidgetManager& widgets = dialogs.GetWidgets();
    // The horizontal middle of the scroll bar, which occupies the right edge of the field.
    const int barX = int(report->GetX()) + report->GetWidth() - TextArea::kScrollBarWidth / 2;
    const int top = int(report->GetY());
    widgets.MouseMove(100, top + 50);
    widgets.MouseWheel(-2);
    EXPECT_EQ(report->GetFirstLine(), 6);
    widgets.MouseWheel(5);
    EXPECT_EQ(report->GetFirstLine(), 0) << "kept within the text";
    // The arrow below steps a line; the track below the thumb steps a page.
    widgets.MouseMove(barX, top + report->GetHeight() - 4);
    widgets.MouseDown(barX, top + report->GetHeight() - 4, 1);
    widgets.MouseUp(barX, top + report->GetHeight() - 4, 1);
    EXPECT_EQ(report->GetFirstLine(), 1);
    widgets.MouseMove(barX, top + report->GetHeight() - 24);
    widgets.MouseDown(barX, top + report->GetHeight() - 24, 1);
    widgets.MouseUp(barX, top + report->GetHeight() - 24, 1);
    EXPECT_EQ(report->GetFirstLine(), 1 + visible);
    widgets.MouseWheel(-100);
    // With 15 lines visible, for example, the first line could be at most 61 - 15 = 46, although
    // 100 notches ask for far more.
    EXPECT_EQ(report->GetFirstLine(), 61 - visible) << "the last line at the bottom";
}

// The crash window as the desktop shows it, with a report server set; the pointer rests on
// "Close Now". See tests/fixtures/ui/README.md.
TEST_F(CrashDialogsTest, TheCrashWindowMatchesItsGolden) {
    ASSERT_TRUE(deviceReady);
    state.server = "reports.example";
    CrashDialogs dialogs(state, transfer, box);
    // The point lies inside "Close Now", which covers 204 to 392 across and 268 to 292 down when
    // the server is set. The state check below catches a lost hover before the pictures are
    // compared.
    dialogs.GetWidgets().MouseMove(300, 280);
    ASSERT_EQ(dialogs.FindButton(L"Close Now")->GetState(), ButtonWidget::kOver);
    const std::vector<uint32_t> shot = DrawWidgetsAndCapture(device, dialogs.GetWidgets(), 0xFF000000u, 400, 300);
    ExpectMatchesGolden(std::string(CORVANE_FIXTURES) + "/ui/crash_window.png", 400, 300, shot);
}

}  // namespace
