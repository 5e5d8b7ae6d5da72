/*
 * Gives the application a registry store, the clipboard and the opening of web addresses. An
 * installed platform object is used for each; without one, the first use that needs it makes the
 * default and keeps it. An address stays pending from OpenUrl until SettleUrl, given the time and
 * whether the application is active, decides how it went.
 */
#include "app/PlatformServices.h"

#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "platform/UrlOpener.h"

namespace {

// A browser takes a while to come up and take the focus.
constexpr int64_t kUrlOpenedAfterMs = 8000;
constexpr int64_t kUrlFailedAfterMs = 12000;

}  // namespace

PlatformServices::PlatformServices() = default;
PlatformServices::~PlatformServices() = default;

void PlatformServices::SetUrlOpener(std::unique_ptr<platform::UrlOpener> opener) { m_urlOpener = std::move(opener); }
void PlatformServices::SetRegistry(std::unique_ptr<platform::Registry> registry) { m_registry = std::move(registry); }
void PlatformServices::SetClipboard(std::unique_ptr<platform::Clipboard> clipboard) {
    m_clipboard = std::move(clipboard);
}

bool PlatformServices::WriteRegistryString(const std::string& valuePath, const std::string& text) {
    if (m_registryKey.empty()) return false;
    // Only checks that the path names a key as well as a value; the whole path is passed on.
    const size_t split = valuePath.rfind('\\');
    if (split == std::string::npos) return false;
    std::string key = m_registryKey;
    if (key.back() == '\\' || key.back() == '/') key.pop_back();
    if (!m_registry) {
        // The store lives in the per-user folder; before it is known there is nowhere to write.
        if (GetAppDataFolder().empty()) return false;
        m_registry = std::make_unique<platform::Registry>(GetAppDataFolder() + "registry.txt");
    }
    return m_registry->WriteString(m_registryPrefix + key + "\\" + valuePath, text);
}

void PlatformServices::SetClipboardText(const std::string& text) {
    if (!m_clipboard) m_clipboard = platform::MakeClipboard();
    m_clipboard->SetText(text);
}

std::string PlatformServices::GetClipboardText() {
    if (!m_clipboard) m_clipboard = platform::MakeClipboard();
    return m_clipboard->GetText();
}

bool PlatformServices::OpenUrl(const std::wstring& url, bool quitAfter) {
    // Repeating the pending address neither opens it again nor restarts its clock.
    if (m_urlPending && m_pendingUrl == url) return true;
    m_urlPending = true;
    m_quitAfterUrl = quitAfter;
    m_pendingUrl = url;
    m_urlOpenTime = platform::TickCountMs();
    if (!m_urlOpener) m_urlOpener = std::make_unique<platform::UrlOpener>();
    return m_urlOpener->Open(WideToNarrow(url));
}

PlatformServices::UrlOutcome PlatformServices::SettleUrl(int64_t now, bool active) {
    if (!m_urlPending) return UrlOutcome::Undecided;
    UrlOutcome outcome = UrlOutcome::Undecided;
    // Losing the focus counts as success: inactive after 9000 ms is Opened, active then is still
    // undecided, and active after 12001 ms is Failed.
    if (now - m_urlOpenTime > kUrlOpenedAfterMs && !active) {
        outcome = UrlOutcome::Opened;
    } else if (now - m_urlOpenTime > kUrlFailedAfterMs && active) {
        outcome = UrlOutcome::Failed;
    }
    if (outcome != UrlOutcome::Undecided) m_urlPending = false;
    return outcome;
}
