#pragma once
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "app/ButtonListener.h"
#include "app/CrashWindows.h"
#include "ui/widgets/WidgetManager.h"

struct CrashReportState;
class ButtonWidget;
class Font;
class HTTPTransfer;
class TextArea;
class Widget;
namespace platform {
class MessageBox;
}

// Where and how large the window on show is; the desktop window follows it.
struct CrashWindowLook {
    std::wstring title;
    int x = 0, y = 0;
    int width = 0, height = 0;  // client area
};

// The report process's three windows as widgets, one window at a time in a widget tree of its own:
// the crash window (the header, the report, "Send Report" and "Close Now"), the details window
// (the prompt, the user's own text, "Continue" and "Abort") and the submission's progress
// (growing dots and "Abort"; the transfer polled every 20 ms; a failure asks whether to retry).
// The caller feeds input to GetWidgets, ticks the clock and follows GetLook until IsFinished.
class CrashDialogs final : public ButtonListener {
public:
    enum class Window { Report, Details, Progress };

    static constexpr size_t kMaxUserText = 8192;  // characters kept of the user's text
    static constexpr int kDotPeriodMs = 1000;
    static constexpr int kPollPeriodMs = 20;

    // Opens the crash window. The state gets the user's text; the transfer carries the submission.
    CrashDialogs(CrashReportState& state, HTTPTransfer& transfer, platform::MessageBox& box);
    ~CrashDialogs() override;
    CrashDialogs(const CrashDialogs&) = delete;
    CrashDialogs& operator=(const CrashDialogs&) = delete;

    WidgetManager& GetWidgets() { return m_widgets; }
    Window GetWindow() const { return m_window; }
    const CrashWindowLook& GetLook() const { return m_look; }
    // Grows each time another window opens.
    int GetLookSerial() const { return m_lookSerial; }
    bool IsFinished() const { return m_finished; }

    // The progress window's timers, from a millisecond clock. Call it after the input of each
    // step: it also frees the window that input closed.
    void Tick(int64_t nowMs);
    // The desktop's close box of the window on show.
    void CloseWindow();

    // The buttons on show, by label; null when none has it.
    ButtonWidget* FindButton(const std::wstring& label) const;
    std::vector<ButtonWidget*> GetButtons() const;
    // The crash window's report, the details window's user text; null in another window.
    TextArea* GetReportField() const { return m_reportField; }
    TextArea* GetUserField() const { return m_userField; }
    // The progress window's text.
    std::wstring GetProgressText() const;

    void OnButtonRelease(int id) override;

private:
    void ShowReport();
    void ShowDetails();
    void ShowProgress();
    void Open(const wchar_t* title, int x, int y, int width, int height);
    void Add(Widget* widget);
    TextArea* AddText(Font* font, bool readOnly, bool framed, int x, int y, int width, int height);
    ButtonWidget* AddButton(const std::wstring& label, int x, int y, int width, int height, Font* font);
    void Press(ButtonWidget* button);
    void ShowDots();
    void Poll();

    CrashReportState& m_state;
    HTTPTransfer& m_transfer;
    platform::MessageBox& m_box;
    WidgetManager m_widgets{nullptr};
    std::unique_ptr<Font> m_smallFont;    // Tahoma 8
    std::unique_ptr<Font> m_boldFont;     // Tahoma 10 bold
    std::unique_ptr<Font> m_headerFont;   // Arial 9 bold
    std::unique_ptr<Font> m_reportFont;   // Courier New 8
    std::vector<std::unique_ptr<Widget>> m_shown;
    std::vector<std::unique_ptr<Widget>> m_closed;  // the last window's, until the next tick
    std::vector<ButtonWidget*> m_buttons;
    TextArea* m_reportField = nullptr;
    TextArea* m_userField = nullptr;
    TextArea* m_progressField = nullptr;
    Window m_window = Window::Report;
    CrashWindowLook m_look;
    int m_lookSerial = 0;
    bool m_finished = false;
    int m_dots = 0;
    bool m_clockStarted = false;
    int64_t m_nextDot = 0;
    int64_t m_nextPoll = 0;
};

// The windows on the desktop, in a small loop of their own. Where no window can open (no display,
// the dummy video driver) the logging form runs instead, writing to `out`.
std::unique_ptr<CrashWindows> MakeWidgetCrashWindows(std::ostream& out);
