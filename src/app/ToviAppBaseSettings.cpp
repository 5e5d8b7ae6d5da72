// "settings.xml" (the user's choices, UTF-16 with a signature) and "config.xml" (the game's).
#include "app/ConfigStats.h"
#include "app/SettingsValues.h"
#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "app/ToviAppBase.h"

using settings_values::IsAttributeNamePart;
using settings_values::ParseVersion;
using settings_values::Percent;
using settings_values::PercentAttribute;

std::wstring ToviAppBase::GetSettingsAttributes() {
    std::wstring volumes;
    for (const auto& [name, volume] : GetNamedVolumes()) {
        if (!IsAttributeNamePart(name)) continue;
        volumes += L"vol-" + name + L"=\"" + std::to_wstring(Percent(volume)) + L"\" ";
    }
    auto n = [](int v) { return std::to_wstring(v); };
    const int sfx = Percent(m_sound.GetSfxVolume());
    const bool customCursors = m_mainWindow.AreCustomCursorsEnabled();
    // A version this run has not seen stays out: a run that ends before the content's version is
    // read must not write one that the next start takes for old content.
    const std::wstring version = m_settingsVersionStated ? L"version=\"" + n(m_configVersion) + L"\" " : L"";
    return version + L"sfx=\"" + n(sfx) + L"\" mouse-speed=\"" +
           n(m_mainWindow.GetGameMouseSpeed()) + L"\" \n" + volumes + L"\nwindowed=\"" + n(m_screen.windowedWanted) +
           L"\" stretch-screen=\"" + n(m_screen.stretchScreen) + L"\" preferred-x=\"" + n(m_screen.preferredX) +
           L"\" preferred-y=\"" + n(m_screen.preferredY) + L"\" \nwait-for-vsync=\"" + n(m_screen.waitForVsync) +
           L"\" in-progress=\"" + n(m_runInProgress) + L"\" custom-cursors=\"" + n(customCursors) + L"\"";
}

void ToviAppBase::ReadSettings() {
    m_settingsRead = true;
    m_settingsVersionStated = false;
    // Without the per-user folder the file would be read from and written to the working folder.
    // A file that cannot be read whole (missing, empty, cut short) leaves the defaults, and its
    // stated version counts for nothing: the content check must not wipe the folder for it.
    if (!GetAppDataFolder().empty() && !ParseFile(GetAppDataFolder() + "settings.xml")) {
        m_settingsVersionStated = false;
    }
    if (!m_run.screenSaverMode) {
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

// The user's own file, damaged by a crash or a full disk: no box, the defaults stand.
void ToviAppBase::OnParseError(const std::wstring& text) {
    OutputDebugText("settings.xml not read: " + WideToNarrow(text) + "\r\n");
}

void ToviAppBase::OnStartElement(const std::wstring& name) {
    if (name != L"settings") return;
    int version = 0;
    m_settingsVersionStated = ParseVersion(GetAttribute(L"version"), version);
    if (m_settingsVersionStated) m_configVersion = version;
    m_sound.StoreSfxVolume(PercentAttribute(GetAttribute(L"sfx")) / 100.0);
    m_mainWindow.SetGameMouseSpeed(GetIntAttribute(L"mouse-speed"));
    for (const auto& [attribute, value] : m_element.attributes) {
        if (attribute.size() > 4 && attribute.compare(0, 4, L"vol-") == 0) {
            SetNamedVolume(attribute.substr(4), PercentAttribute(value) / 100.0);
        }
    }
    m_screen.windowedWanted = GetBoolAttribute(L"windowed");
    m_screen.stretchScreen = GetBoolAttribute(L"stretch-screen");
    m_screen.preferredX = GetIntAttribute(L"preferred-x");
    m_screen.preferredY = GetIntAttribute(L"preferred-y");
    m_screen.waitForVsync = GetBoolAttribute(L"wait-for-vsync");
    EnableCustomCursors(GetBoolAttribute(L"custom-cursors"));
}

void ToviAppBase::ReadConfig() {
    const ConfigStats config;
    if (config.HasTitle()) m_mainWindow.SetTitle(config.GetTitle());
    if (!config.HasVersion()) return;
    if (m_settingsVersionStated && config.GetVersion() == m_configVersion) return;
    // New content: the user's old data goes, but only when the settings were read whole and named
    // another version; a damaged or missing settings file, or a version of 0 (no content seen),
    // is no reason to lose the saves. The guarded delete refuses an empty, root or
    // relative-fallback folder.
    const std::string& folder = GetAppDataFolder();
    if (m_settingsVersionStated && m_configVersion != 0 && !folder.empty()) (void)DeleteDirectoryTree(folder);
    m_configVersion = config.GetVersion();
    m_settingsVersionStated = true;
    // Write the new version at once: a crash before the end of the run must not wipe again.
    WriteSettings();
}
