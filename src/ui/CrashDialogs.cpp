/*
 * Drives a crash report from first notice to submission through three windows built from widgets.
 * Each Show method calls Open, which retires the old window's widgets and raises the look serial,
 * and then adds its own fields and buttons. A button release reaches Press, which either opens the
 * next window, ends the dialogs or aborts the transfer. Tick moves the dots and polls the transfer
 * while the progress window is up. The user's text passes from the details window into the shared
 * state before the submission starts from that state.
 */
#include "ui/CrashDialogs.h"

#include <algorithm>

#include "app/CrashReportProcess.h"
#include "app/CrashSubmission.h"
#include "app/HTTPTransfer.h"
#include "core/StringUtil.h"
#include "platform/MessageBox.h"
#include "render/Graphics.h"
#include "render/SysFont.h"
#include "ui/script/ButtonWidget.h"
#include "ui/widgets/RectWidget.h"
#include "ui/widgets/TextArea.h"

namespace {

const Color kWindowColor(212, 208, 200, 255);
const Color kFieldColor(255, 255, 255, 255);
const Color kShadowColor(128, 128, 128, 255);

// A desktop push button: a face that follows the state under the button's label.
class CrashButton final : public ButtonWidget {
public:
    CrashButton(const std::wstring& label, Font* font) : ButtonWidget(0, 0, std::wstring(), label, false) {
        m_playSounds = false;
        SetWantsHandCursor(false);
        // The font passed in is shared by the buttons of a window, so the colours for the states
        // are set on a duplicate.
        std::unique_ptr<Font> ink(font->Duplicate());
        ink->SetColor(Color::Black);
        for (int state : {kOver, kDown, kNormal}) SetStateFont(state, ink.get());
        ink->SetColor(kShadowColor);
        SetStateFont(kDisabled, ink.get());
    }

    void Draw(Graphics* g) override {
        const int state = GetState();
        // A disabled button falls through to the normal face; only its grey label tells it apart.
        g->SetColor(state == kDown ? Color(190, 186, 178, 255) : state == kOver ? Color(226, 223, 216, 255) : kWindowColor);
        g->FillRect(0, 0, GetWidth(), GetHeight());
        g->SetColor(state == kDown ? kShadowColor : Color(64, 64, 64, 255));
        g->DrawRectFrame(GetWidth(), GetHeight());
        ButtonWidget::Draw(g);
    }
};

// The user's text as the form sends it: lines end in CR LF, as the desktop's fields give them.
std::wstring WithCrLf(const std::wstring& text) {
    // A lone LF gains a CR before it, so "a", LF, "b" grows from three characters to four. The
    // reserve leaves room for one line end in 16 characters; more of them only cost a
    // reallocation.
    std::wstring out;
    out.reserve(text.size() + text.size() / 16);
    for (wchar_t c : text) {
        if (c == L'\n') out += L'\r';
        out += c;
    }
    return out;
}

}  // namespace

// The state, the transfer and the message box are held by reference and must outlive the dialogs.
// ShowReport runs in the body because it needs the fonts, so the look serial is already 1 when the
// constructor returns.
CrashDialogs::CrashDialogs(CrashReportState& state, HTTPTransfer& transfer, platform::MessageBox& box)
    : m_state(state),
      m_transfer(transfer),
      m_box(box),
      m_smallFont(std::make_unique<SysFont>("Tahoma", 8, false, false, false)),
      m_boldFont(std::make_unique<SysFont>("Tahoma", 10, true, false, false)),
      m_headerFont(std::make_unique<SysFont>("Arial", 9, true, false, false)),
      m_reportFont(std::make_unique<SysFont>("Courier New", 8, false, false, false)) {
    ShowReport();
}

CrashDialogs::~CrashDialogs() {
    // Members are destroyed in reverse order, so m_shown and m_closed free their widgets before
    // m_widgets goes. Taking the widgets out first keeps the manager from holding pointers to
    // freed ones.
    m_widgets.RemoveAllWidgets(false, false);
}

void CrashDialogs::Open(const wchar_t* title, int x, int y, int width, int height) {
    m_widgets.RemoveAllWidgets(false, false);
    // A button of the old window may be the one whose press got here: its code runs on, so it
    // is freed at the next tick.
    for (auto& widget : m_shown) m_closed.push_back(std::move(widget));
    // The moves above leave empty pointers behind, and the button list and field pointers refer to
    // widgets that are about to be freed. All of them are reset before the new window fills them
    // again.
    m_shown.clear();
    m_buttons.clear();
    m_reportField = m_userField = m_progressField = nullptr;
    m_look = {title, x, y, width, height};
    // The window loop compares this number with the last one it saw to learn that it needs a new
    // desktop window and picture size.
    ++m_lookSerial;
    m_widgets.SetScreenMapping(Rect(0, 0, width, height), Rect(0, 0, width, height));
    // The backdrop is added before the fields and buttons that lie on it.
    Add(new RectWidget(kWindowColor, 0, 0, width, height));
    m_widgets.SetDirty();
}

void CrashDialogs::Add(Widget* widget) {
    // The dialogs own their widgets: no application frees them.
    widget->SetDeleteWhenRemoved(false);
    m_shown.emplace_back(widget);
    m_widgets.AddWidget(widget);
}

TextArea* CrashDialogs::AddText(Font* font, bool readOnly, bool framed, int x, int y, int width, int height) {
    auto* text = new TextArea(font, readOnly, framed);
    text->Resize(float(x), float(y), width, height);
    text->SetColor(TextArea::kBackgroundColor, framed ? kFieldColor : kWindowColor);
    text->SetColor(TextArea::kOutlineColor, kShadowColor);
    Add(text);
    return text;
}

ButtonWidget* CrashDialogs::AddButton(const std::wstring& label, int x, int y, int width, int height, Font* font) {
    auto* button = new CrashButton(label, font);
    button->Resize(float(x), float(y), width, height);
    button->SetListener(this);
    Add(button);
    // This second, unowned pointer is what OnButtonRelease and FindButton search; m_shown holds
    // the ownership.
    m_buttons.push_back(button);
    return button;
}

void CrashDialogs::ShowReport() {
    m_window = Window::Report;
    Open(L"Fatal Error!", 64, 64, 400, 300);
    AddText(m_headerFont.get(), true, false, 8, 8, 384, 84)->SetText(m_state.header);
    m_reportField = AddText(m_reportFont.get(), true, true, 8, 92, 384, 168);
    m_reportField->SetText(NarrowToWide(m_state.report));
    if (m_state.server.empty()) {
        // With no server to send to, a single button takes the whole row. Otherwise two buttons
        // share it: 8 + 188 + 8 + 188 + 8 makes up the width of 400.
        AddButton(L"Close Now", 8, 268, 384, 24, m_smallFont.get());
    } else {
        // Without an application object there is nothing to say what the product is.
        AddButton(L"Send Report", 8, 268, 188, 24, m_smallFont.get())->SetDisabled(!m_state.application);
        AddButton(L"Close Now", 204, 268, 188, 24, m_smallFont.get());
    }
}

void CrashDialogs::ShowDetails() {
    m_window = Window::Details;
    Open(L"Error Details", 80, 80, 400, 300);
    AddText(m_headerFont.get(), true, false, 8, 8, 384, 84)->SetText(m_state.submitPrompt);
    m_userField = AddText(m_smallFont.get(), false, true, 8, 92, 384, 168);
    AddButton(L"Continue", 8, 268, 188, 24, m_smallFont.get())->SetDisabled(!m_state.application);
    AddButton(L"Abort", 204, 268, 188, 24, m_smallFont.get());
    // The focus goes to the text field so that the user can type at once.
    m_widgets.SetFocus(m_userField);
}

void CrashDialogs::ShowProgress() {
    m_window = Window::Progress;
    Open(L"Submitting Report", 64, 64, 240, 64);
    m_progressField = AddText(m_boldFont.get(), true, false, 24, 10, 224, 24);
    AddButton(L"Abort", 72, 36, 96, 22, m_smallFont.get());
    m_dots = 0;
    // The first Tick after this sets both deadlines, because no clock value is at hand here.
    m_clockStarted = false;
    ShowDots();
}

void CrashDialogs::ShowDots() {
    std::wstring text = L"Please Wait";
    // The row holds 0 to 9 dots and then starts over: a count of 9 shows nine, 10 shows none and
    // 12 shows two.
    for (int i = 0; i < m_dots % 10; ++i) text += L" .";
    m_progressField->SetText(text);
}

std::wstring CrashDialogs::GetProgressText() const { return m_progressField ? m_progressField->GetText() : L""; }

ButtonWidget* CrashDialogs::FindButton(const std::wstring& label) const {
    for (ButtonWidget* button : m_buttons) {
        if (button->m_label == label) return button;
    }
    return nullptr;
}

std::vector<ButtonWidget*> CrashDialogs::GetButtons() const { return m_buttons; }

void CrashDialogs::OnButtonRelease(int id) {
    for (ButtonWidget* button : m_buttons) {
        // Press may open another window, which empties m_buttons, so the loop has to end here and
        // not step on.
        if (button->m_id == id) return Press(button);
    }
}

void CrashDialogs::Press(ButtonWidget* button) {
    const std::wstring label = button->m_label;  // the button goes with its window
    switch (m_window) {
        case Window::Report:
            if (label == L"Send Report") {
                ShowDetails();
            } else {
                m_finished = true;
            }
            break;
        case Window::Details:
            if (label == L"Continue") {
                // The text must be read before ShowProgress, since Open sets m_userField to null.
                const std::wstring text = WithCrLf(m_userField->GetText());
                // The limit applies after the CRs are added: 8000 characters, 300 of them line
                // ends, grow to 8300 and lose the last 108.
                m_state.userText = WideToNarrow(text.substr(0, kMaxUserText));
                ShowProgress();
                // The submission starts from m_state, so the user's text has to be stored there
                // first.
                StartSubmission(m_state, m_transfer);
            } else {
                m_finished = true;
            }
            break;
        case Window::Progress:
            // The poll sees the transfer end as aborted and closes the window.
            m_transfer.Abort();
            break;
    }
}

void CrashDialogs::CloseWindow() {
    // A running submission is not dropped at once: the abort is seen by a later Poll, which then
    // ends the dialogs. The other two windows have nothing under way and finish directly.
    if (m_window == Window::Progress) {
        m_transfer.Abort();
    } else {
        m_finished = true;
    }
}

void CrashDialogs::Tick(int64_t nowMs) {
    // This runs ahead of the early return, so the closed window's widgets are freed whichever
    // window is up. By now the button handler that closed them has returned.
    m_closed.clear();
    if (m_window != Window::Progress || m_finished) return;
    if (!m_clockStarted) {
        m_clockStarted = true;
        // If the first tick comes at 5000, the first poll is due at 5020 and the first dot at
        // 6000. A tick as late as 6700 then adds one dot, not two, and sets the next for 7700.
        m_nextDot = nowMs + kDotPeriodMs;
        m_nextPoll = nowMs + kPollPeriodMs;
        return;
    }
    if (nowMs >= m_nextDot) {
        // A late tick counts once, as a timer message does.
        m_nextDot = nowMs + kDotPeriodMs;
        ++m_dots;
        ShowDots();
    }
    if (nowMs >= m_nextPoll) {
        m_nextPoll = nowMs + kPollPeriodMs;
        Poll();
    }
}

void CrashDialogs::Poll() {
    // While the transfer runs nothing changes, and a finished one closes the dialogs. Only a
    // failure goes on to the question below.
    switch (CheckSubmission(m_transfer)) {
        case SubmissionProgress::Running: return;
        case SubmissionProgress::Finished: m_finished = true; return;
        case SubmissionProgress::Failed: break;
    }
    const std::wstring buttons[] = {L"Retry", L"Cancel"};
    // Nobody to answer (a box that cannot show) means Cancel: a retry nobody asked for would
    // repeat without end.
    if (m_box.Show(L"Connection Failed", m_state.failureText, buttons, 1, platform::MessageBoxIcon::Warning) == 0) {
        // Retry is button 0. The same state is sent again with the user's text still in it, and
        // the progress window stays up with its dots counting on.
        StartSubmission(m_state, m_transfer);
    } else {
        m_finished = true;
    }
}
