// "settings.xml" (the user's choices, UTF-16 with a signature) and "config.xml" (the game's).
#include <cmath>

#include "app/ConfigStats.h"
#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "app/ToviAppBase.h"

namespace {

int Percent(double volume) { return static_cast<int>(std::lround(volume * 100.0)); }

// A name the file can carry as part of an attribute name; anything else would make the file
// unreadable for the next start.
bool IsAttributeNamePart(const std::wstring& name) {
    if (name.empty()) return false;
    for (wchar_t c : name) {
        const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                        c == L'-' || c == L'_' || c == L'.';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::wstring ToviAppBase::GetSettingsAttributes() {
    std::wstring volumes;
    for (const auto& [name, volume] : GetNamedVolumes()) {
        if (!IsAttributeNamePart(name)) continue;
        volumes += L"vol-" + name + L"=\"" + std::to_wstring(Percent(volume)) + L"\" ";
    }
    auto n = [](int v) { return std::to_wstring(v); };
    const int sfx = Percent(m_sound.GetSfxVolume());
    const bool customCursors = m_mainWindow.AreCustomCursorsEnabled();
    return L"version=\"" + n(m_configVersion) + L"\" sfx=\"" + n(sfx) + L"\" mouse-speed=\"" +
           n(m_gameMouseSpeed) + L"\" \n" + volumes + L"\nwindowed=\"" + n(m_windowedWanted) +
           L"\" stretch-screen=\"" + n(m_stretchScreen) + L"\" preferred-x=\"" + n(m_preferredX) +
           L"\" preferred-y=\"" + n(m_preferredY) + L"\" \nwait-for-vsync=\"" + n(m_waitForVsync) +
           L"\" in-progress=\"" + n(m_runInProgress) + L"\" custom-cursors=\"" + n(customCursors) + L"\"";
}

void ToviAppBase::ReadSettings() {
    m_settingsRead = true;
    // Without the per-user folder the file would be read from and written to the working folder.
    if (!GetAppDataFolder().empty()) ParseFile(GetAppDataFolder() + "settings.xml");
    if (!m_screenSaverMode) {
        m_runInProgress = true;
        WriteSettings();
    }
}

void ToviAppBase::WriteSettings() {
    if (GetAppDataFolder().empty()) return;
    const std::wstring text = L"<settings " + GetSettingsAttributes() + L"/>\n";
    // Written to a temporary file and renamed: a crash mid-write keeps the old settings.
    (void)WriteWideTextFile(GetAppDataFolder() + "settings.xml", text);
}

void ToviAppBase::OnStartElement(const std::wstring& name) {
    if (name != L"settings") return;
    m_configVersion = GetIntAttribute(L"version");
    m_sound.StoreSfxVolume(GetIntAttribute(L"sfx") / 100.0);
    m_gameMouseSpeed = GetIntAttribute(L"mouse-speed");
    for (const auto& [attribute, value] : m_element.attributes) {
        if (attribute.size() > 4 && attribute.compare(0, 4, L"vol-") == 0) {
            SetNamedVolume(attribute.substr(4), StringToInt(value) / 100.0);
        }
    }
    m_windowedWanted = GetBoolAttribute(L"windowed");
    m_stretchScreen = GetBoolAttribute(L"stretch-screen");
    m_preferredX = GetIntAttribute(L"preferred-x");
    m_preferredY = GetIntAttribute(L"preferred-y");
    m_waitForVsync = GetBoolAttribute(L"wait-for-vsync");
    EnableCustomCursors(GetBoolAttribute(L"custom-cursors"));
}

void ToviAppBase::ReadConfig() {
    const ConfigStats config;
    if (config.HasTitle()) m_title = config.GetTitle();
    if (!config.HasVersion() || config.GetVersion() == m_configVersion) return;
    // New content: the user's old data goes. The guarded delete refuses an empty, root or
    // relative-fallback folder.
    const std::string& folder = GetAppDataFolder();
    if (!folder.empty()) DeleteDirectoryTree(folder);
    m_configVersion = config.GetVersion();
    // Write the new version at once: a crash before the end of the run must not wipe again.
    WriteSettings();
}
