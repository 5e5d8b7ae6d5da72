// Message boxes, the screen-saver error file and the crash description.
#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>

#include "core/StringUtil.h"
#include "app/ToviAppBase.h"
#include "app/VideoStats.h"
#include "core/FileUtil.h"
#include "app/ImageListDump.h"
#include "media/SoundManager.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "render/ImageFile.h"
#include "render/LiveImages.h"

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

namespace {

// The number in "image<N>.png", or -1 for any other name.
int ScreenshotNumber(const std::string& name) {
    const std::string prefix = "image", suffix = ".png";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return -1;
    }
    int number = 0;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return ParseIntNarrow(digits, number) && number >= 0 ? number : -1;
}

}  // namespace

std::string ToviAppBase::TakeScreenshot() {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!m_device || !m_device->CaptureScreen(pixels, width, height) || width <= 0 || height <= 0) return {};
    const std::string folder = "_screenshots";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        highest = std::max(highest, ScreenshotNumber(entry.path().filename().string()));
    }
    const std::string path = folder + "/" + NarrowFormat("image%d.png", highest + 1);
    if (!WritePNGImage(path, width, height, pixels.data())) return {};
    return path;
}

// ---- live images and video statistics ----

std::vector<Image*> ToviAppBase::GetLiveImages() { return LiveImages().Snapshot(); }

std::string ToviAppBase::GetVideoStatsText() {
    VideoStats stats;
    if (m_device) m_device->GetVideoStats(stats);
    stats.images = static_cast<int>(LiveImages().Size());
    stats.sounds = GetSoundManager() ? GetSoundManager()->GetSoundCount() : 0;
    return stats.Format();
}

bool ToviAppBase::DumpImageList() {
    std::string folder = GetAppDataFolder();
    if (folder.empty()) return false;
    // Images being built on the loading thread are registered before their pixels arrive.
    if (m_loadingThreadStarted && !m_resourcesLoaded) return false;
    // Held throughout: the loading thread may otherwise destroy an image while it is written.
    CriticalSectionGuard guard(LiveImages().Lock());
    const std::vector<Image*> images = LiveImages().Snapshot();
    if (folder.back() != '/') folder += '/';
    return ImageListDump::Write(folder + "_dump", images, std::time(nullptr));
}
