// Message boxes, the screen-saver error file and the crash description.
#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>

#include "core/StringUtil.h"
#include "app/ToviAppBase.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

namespace {

std::atomic<bool> gErrorFileStarted{false};
std::mutex gErrorFileLock;

std::tm LocalNow() {
    static std::mutex lock;
    const std::time_t now = std::time(nullptr);
    std::lock_guard guard(lock);
    return *std::localtime(&now);
}

}  // namespace

void ToviAppBase::WriteErrorLog(const std::string& text) {
    std::lock_guard guard(gErrorFileLock);
    const std::tm t = LocalNow();
    // The first report of a run starts the file afresh.
    const bool first = !gErrorFileStarted.exchange(true);
    std::FILE* file = std::fopen("ScrError.txt", first ? "w" : "a+");
    if (!file) return;
    const std::string line = NarrowFormat("%s %02d:%02d:%02d %llu\n", text.c_str(), t.tm_hour, t.tm_min, t.tm_sec,
                                          static_cast<unsigned long long>(platform::TickCountMs()));
    std::fputs(line.c_str(), file);
    std::fclose(file);
}

void ToviAppBase::RestartErrorLog() { gErrorFileStarted = false; }

void ToviAppBase::ModalCleanup() {
    ResetElapsed();
    m_widgetManager->ClearKeyTable();
    m_ctrlHeld = m_altHeld = false;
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
    if (m_screenSaverMode) {
        WriteErrorLog(text);
        return 1;
    }
    if (!m_messageBox) m_messageBox = platform::MakeMessageBox();
    const bool main = IsMainThread();
    if (main && !m_runningWindowed && m_window) m_window->Show(platform::ShowCommand::Minimize);
    // The box answers with a button index; callers compare with the first button's id, 1.
    const int result = ShowBox(*m_messageBox, NarrowToWide(caption), NarrowToWide(text),
                               platform::MessageBoxIcon::None) + 1;
    if (main) ModalCleanup();
    return result;
}

void ToviAppBase::ShowFatalError(const std::wstring& text) {
    if (m_screenSaverMode) {
        WriteErrorLog(WideToNarrow(text));
        return;
    }
    if (!m_messageBox) m_messageBox = platform::MakeMessageBox();
    const bool main = IsMainThread();
    if (main && !m_runningWindowed && m_window) m_window->Show(platform::ShowCommand::Minimize);
    if (!IsShuttingDown()) ShowBox(*m_messageBox, L"FATAL ERROR", text, platform::MessageBoxIcon::Error);
    if (main) ModalCleanup();
}

void ToviAppBase::ShowFatalErrorNarrow(const std::string& text) { ShowFatalError(NarrowToWide(text)); }

std::string ToviAppBase::GetCrashInfo() {
    const int64_t seconds = (platform::TickCountMs() - m_constructionTick) / 1000;
    const size_t threadId = std::hash<std::thread::id>{}(m_primaryThread);
    return "Product: " + m_productName + "\r\n" + "Version: " + m_productVersion + "\r\n" + "Time Loaded: " +
           NarrowFormat("%02d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60)) +
           "\r\nFullscreen: " + (m_runningWindowed ? "No" : "Yes") + "\r\nPrimary ThreadId: " +
           NarrowFormat("%X", static_cast<unsigned>(threadId)) + "\r\n";
}
