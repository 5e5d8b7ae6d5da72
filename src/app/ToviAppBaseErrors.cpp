// Message boxes and the crash description.
#include <mutex>

#include "app/ErrorFile.h"
#include "app/ToviAppBase.h"
#include "core/StringUtil.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

void ToviAppBase::ModalCleanup() {
    ResetElapsed();
    m_widgetManager->ClearKeyTable();
    m_input.ClearModifiers();
    if (m_window) m_window->SetCapture(false);
    m_widgetManager->ReleaseAllPointers();
}

namespace {

// A box asked for on another thread must not touch the window or the loop's state: it is shown
// alone (one box at a time) and nothing else happens.
int ShowBox(platform::MessageBox& box, const std::wstring& caption, const std::wstring& text,
            platform::MessageBoxIcon icon) {
    static std::mutex lock;
    std::lock_guard guard(lock);
    return box.Show(caption, text, {}, 0, icon);
}

}  // namespace

int ToviAppBase::ShowMessageBox(const std::string& text, const std::string& caption) {
    if (m_run.screenSaverMode) {
        ErrorFile::Write(text);
        return 1;
    }
    if (!m_messageBox) m_messageBox = platform::MakeMessageBox();
    const bool main = IsMainThread();
    if (main && !m_screen.runningWindowed && m_window) m_window->Show(platform::ShowCommand::Minimize);
    // The box answers with a button index; callers compare with the first button's id, 1.
    const int result = ShowBox(*m_messageBox, NarrowToWide(caption), NarrowToWide(text),
                               platform::MessageBoxIcon::None) + 1;
    if (main) ModalCleanup();
    return result;
}

void ToviAppBase::ShowFatalError(const std::wstring& text) {
    if (m_run.screenSaverMode) {
        ErrorFile::Write(WideToNarrow(text));
        return;
    }
    if (!m_messageBox) m_messageBox = platform::MakeMessageBox();
    const bool main = IsMainThread();
    if (main && !m_screen.runningWindowed && m_window) m_window->Show(platform::ShowCommand::Minimize);
    if (!IsShuttingDown()) ShowBox(*m_messageBox, L"FATAL ERROR", text, platform::MessageBoxIcon::Error);
    if (main) ModalCleanup();
}

void ToviAppBase::ShowFatalErrorNarrow(const std::string& text) { ShowFatalError(NarrowToWide(text)); }

void ToviAppBase::WriteCrashInfo(FixedText& out) const {
    const int64_t seconds = (platform::TickCountMs() - m_constructionTick) / 1000;
    out << "Product: " << m_productName << "\r\nVersion: " << m_productVersion << "\r\nTime Loaded: ";
    out.Decimal(seconds / 3600, 2) << ":";
    out.Decimal(seconds / 60 % 60, 2) << ":";
    out.Decimal(seconds % 60, 2) << "\r\nFullscreen: " << (m_screen.runningWindowed ? "No" : "Yes");
    // The kernel's id, as the report's first line names the faulting thread.
    out << "\r\nPrimary ThreadId: ";
    out.Hex(m_primaryThreadId) << "\r\n";
}

std::string ToviAppBase::GetCrashInfo() const {
    std::string text(kCrashInfoCapacity, '\0');
    FixedText out(text.data(), text.size());
    WriteCrashInfo(out);
    text.resize(out.Size());
    return text;
}
