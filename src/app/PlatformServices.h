#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class UrlOpener;
class Registry;
class Clipboard;
}  // namespace platform

// The small desktop services the application offers by name: the registry writer, the clipboard,
// and opening an address in the browser with the check whether the browser came up. Each platform
// seam may be set before first use; otherwise the real one is made then.
class PlatformServices {
public:
    // What the focus said about a pending address.
    enum class UrlOutcome { Undecided, Opened, Failed };

    PlatformServices();
    ~PlatformServices();

    void SetUrlOpener(std::unique_ptr<platform::UrlOpener> opener);
    void SetRegistry(std::unique_ptr<platform::Registry> registry);
    void SetClipboard(std::unique_ptr<platform::Clipboard> clipboard);
    // The key under "SOFTWARE\\" the application's values go to.
    void SetRegistryKey(const std::string& key) { m_registryKey = key; }

    // Stores text under the application's registry key; false while that key is empty, for a path
    // without a '\\' (no value name) and when the store cannot be written.
    [[nodiscard]] bool WriteRegistryString(const std::string& valuePath, const std::string& text);
    void SetClipboardText(const std::string& text);
    std::string GetClipboardText();

    // Starts the browser on the address and keeps it pending; true also when that very address
    // is pending already (the browser is not started twice). False when the browser could not be
    // started; reporting that failure ends the wait.
    [[nodiscard]] bool OpenUrl(const std::wstring& url, bool quitAfter);
    bool IsUrlPending() const { return m_urlPending; }
    const std::wstring& GetPendingUrl() const { return m_pendingUrl; }
    int64_t GetUrlOpenTimeMs() const { return m_urlOpenTime; }  // the platform clock's
    bool QuitsAfterUrl() const { return m_quitAfterUrl; }
    void EndPendingUrl() { m_urlPending = false; }
    // The window timer's verdict on a pending address: the application lost the focus, so the
    // browser came up; or it kept the focus, so it did not. A verdict ends the wait.
    UrlOutcome SettleUrl(int64_t now, bool active);

private:
    std::string m_registryPrefix = "SOFTWARE\\";
    std::string m_registryKey;
    std::unique_ptr<platform::UrlOpener> m_urlOpener;
    std::unique_ptr<platform::Registry> m_registry;
    std::unique_ptr<platform::Clipboard> m_clipboard;
    bool m_urlPending = false;
    bool m_quitAfterUrl = false;
    std::wstring m_pendingUrl;
    int64_t m_urlOpenTime = 0;
};
