#include "gamedata/ProfileManager.h"

#include <cstdio>

#include "app/ToviAppBase.h"
#include "core/DebugLog.h"
#include "core/FileUtil.h"
#include "core/StringUtil.h"
#include "data/XMLParser.h"
#include "gamedata/XmlText.h"
#include "platform/FileSystem.h"
#include "ui/GameApp.h"

CorvaneProfileManager* gProfileManager = nullptr;

namespace {

// A symbol's value as an expression that evaluates back to it. A string goes inside literal(),
// which keeps any text whose ")" are all matched; a real always has its '.', or it would read
// back as an int. Widgets, images and objects can only be kept by their names, as text.
void AppendValueAttribute(std::string& out, const PropertyValue& value) {
    switch (value.GetTag()) {
        case PropertyValue::kBool: AppendAttribute(out, L"value", value.ToBool()); return;
        case PropertyValue::kInt: AppendAttribute(out, L"value", value.ToInt()); return;
        case PropertyValue::kReal: {
            const std::wstring text = FormatReal(value.ToReal());
            AppendAttribute(out, L"value", {text, text.find(L'.') == std::wstring::npos ? L".0" : L""});
            return;
        }
        case PropertyValue::kColor: {
            const Color color = value.ToColor();
            AppendAttribute(out, L"value",
                            WideFormat(L"color(%d, %d, %d, %d)", color.red, color.green, color.blue, color.alpha));
            return;
        }
        case PropertyValue::kString: AppendAttribute(out, L"value", {L"literal(", value.StringRef(), L")"}); return;
        default: AppendAttribute(out, L"value", {L"literal(", value.ToString(), L")"}); return;
    }
}

}  // namespace

// ---- ProfileManager ----

ProfileManager::ProfileManager() { ForgetProfiles(); }

ProfileManager::~ProfileManager() = default;

void ProfileManager::ForgetProfiles() {
    profiles.clear();
    profiles.resize(kSlotCount);
    selected = -1;
}

void ProfileManager::WriteProfiles(std::string& out) {
    out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<profiles selected=\"";
    out += std::to_string(selected);
    out += "\">\n\n";
    const std::string levelIndent = "\t\t";
    for (const PROFILE& profile : profiles) {
        if (profile.name.empty() || !profile.state) {
            out += "\t<profile name=\"\"/>\n\n";
            continue;
        }
        out += "\t<profile";
        AppendAttribute(out, L"name", profile.name);
        profile.state->WriteTimes(out);
        out += ">\n\n";
        profile.state->WriteLevels(out, levelIndent);
        out += "\t\t";
        for (const auto& [name, value] : profile.state->symbols) {
            out += "<symbol";
            AppendAttribute(out, L"name", name);
            AppendValueAttribute(out, value);
            out += "/>";
        }
        out += "\n\n\t</profile>\n\n";
    }
    out += "</profiles>\n";
}

bool ProfileManager::Save() {
    // Like the settings: without a per-user folder there is nowhere to keep them.
    if (GetAppDataFolder().empty()) return false;
    // Saves come at every day start: the text's buffer is kept, as growing and returning a buffer
    // of this size costs more than building the text.
    // The mark makes the reader decode UTF-8; without it each byte would be read as a character of
    // its own, and every save would mangle a name like "Zoë" further.
    m_text = "\xEF\xBB\xBF";
    WriteProfiles(m_text);
    const std::string path = GetProfilesPath();
    // Only a run killed mid-save leaves a temporary behind, and one instance runs at a time: what the
    // first save here finds is all there will be. Looking at every save costs as many system calls
    // as the write itself, and slows its flush: reading the folder updates the folder's access time.
    if (path != m_clearedPath) platform::RemoveLeftoverTemporaries(path);
    std::string reason;
    const bool written = WriteBufferToFile(path, m_text.data(), m_text.size(), &reason);
    m_clearedPath = written ? path : std::string();
    if (!written) {
        const std::wstring line =
            L"ProfileManager::Save: cannot write '" + NarrowToWide(path) + L"': " + NarrowToWide(reason);
        WriteLogLine(line, true);
        // The log is off unless the content asks for it: days of play must not go without a word.
        std::fprintf(stderr, "%s\n", WideToNarrow(line).c_str());
        if (!m_lastSaveFailed && m_saveFailureListener) {
            m_saveFailureListener->OnSaveFailed(NarrowToWide(platform::ToPosixPath(GetAppDataFolder())),
                                                NarrowToWide(reason));
        }
    }
    m_lastSaveFailed = !written;
    if (gAppBase) gAppBase->WriteSettings();
    return written;
}

std::wstring ProfileManager::GetProfileName(int index) const {
    return IsSlot(index) ? profiles[index].name : std::wstring();
}

void ProfileManager::SelectProfile(int index) {
    if (!IsSlot(index) || profiles[index].name.empty() || !profiles[index].state) {
        selected = -1;
        return;
    }
    selected = index;
    profiles[index].state->MakeCurrent();
    if (GameApp* app = GetGameApp()) app->SetPlayerName(profiles[index].name);
}

int ProfileManager::CreateProfile(const std::wstring& name, int index, bool select) {
    if (name.empty()) return -1;
    if (index == -1) {
        for (int slot = 0; slot < kSlotCount && index == -1; ++slot) {
            if (profiles[slot].name.empty()) index = slot;
        }
    }
    if (!IsSlot(index)) return -1;
    profiles[index].name = name;
    profiles[index].state = CreatePlayerState();
    if (select) SelectProfile(index);
    return index;
}

void ProfileManager::RenameProfile(const std::wstring& name, int index) {
    if (!IsSlot(index) || name.empty()) return;
    if (profiles[index].name.empty()) {
        CreateProfile(name, index, false);
    } else {
        profiles[index].name = name;
    }
    SelectProfile(index);
}

void ProfileManager::DeleteProfile(int index) {
    if (!IsSlot(index)) return;
    PROFILE& profile = profiles[index];
    if (!profile.name.empty()) {
        // Only the slot's own folder: the guarded delete refuses anything that is not below a
        // real per-user folder.
        (void)DeleteDirectoryTree(GetProfileFolder(index, false));
        profile.name.clear();
        profile.state.reset();
    }
    if (selected == index) selected = -1;
}

void ProfileManager::ResetProfile(int index) {
    if (!IsSlot(index)) return;
    const std::wstring name = profiles[index].name;
    DeleteProfile(index);
    CreateProfile(name, index, true);
}

std::string ProfileManager::GetProfileFolder(int index, bool create) const {
    if (!IsSlot(index)) return std::string();
    const std::string folder = GetAppDataFolder() + std::to_string(index) + "\\";
    if (create) {
        CreateDirectories(folder);
        GrantEveryoneAccess(folder);
    }
    return folder;
}

std::string ProfileManager::GetProfilesPath() const {
    const std::string path = GetAppDataFolder() + "profiles.xml";
    GrantEveryoneAccess(path);
    return path;
}

// ---- CorvaneProfileManager ----

CorvaneProfileManager::CorvaneProfileManager() = default;

CorvaneProfileManager::~CorvaneProfileManager() {
    if (gProfileManager == this) gProfileManager = nullptr;
}

std::unique_ptr<PlayerState> CorvaneProfileManager::CreatePlayerState() {
    return std::make_unique<CorvanePlayerState>();
}

bool CorvaneProfileManager::Load() {
    StatsManager::Load();
    ForgetProfiles();
    m_readIndex = 0;
    m_readState = nullptr;
    m_profileDepth = 0;
    m_profilesClosed = false;
    const std::string path = GetProfilesPath();
    const bool read = !FileExists(path) || ReadProfiles(path);
    ClearLevels();  // only the reading needed them
    if (read) {
        SelectProfile(selected);
    } else {
        ForgetProfiles();
        m_loaded = false;
    }
    m_readIndex = -1;
    return read;
}

bool CorvaneProfileManager::Save() { return IsLoaded() && ProfileManager::Save(); }

bool CorvaneProfileManager::ReadProfiles(const std::string& path) {
    XMLParser reader;
    if (!reader.OpenFile(path)) {
        ReportParserError(L"Cannot Read File '" + NarrowToWide(path) + L"'");
        return false;
    }
    m_errorText.clear();
    return ParseElements(reader);
}

void CorvaneProfileManager::OnEndOfInput(const std::wstring& openElements) {
    // A cut file reads as a whole one with fewer profiles; saved over, the rest would be lost.
    if (!openElements.empty()) {
        m_errorText = L"Unexpected End of File in '" + QuotedForMessage(openElements) + L"'";
    } else if (!m_profilesClosed) {
        m_errorText = L"No 'profiles' Element";
    }
}

void CorvaneProfileManager::OnStartElement(const std::wstring& name) {
    if (name == L"profiles") {
        selected = GetIntAttribute(L"selected");
    } else if (name == L"profile") {
        StartProfile();
    } else if (name == L"symbol" && m_readState) {
        m_readState->symbols[AsWrittenText(GetAttribute(L"name"))] = m_evaluator.Evaluate(GetAttribute(L"value"));
    }
    CorvaneLevelStats::OnStartElement(name);
}

void CorvaneProfileManager::OnEndElement(const std::wstring& name) {
    if (name == L"profiles") {
        m_profilesClosed = true;
    } else if (name == L"profile") {
        EndProfile();
    }
    CorvaneLevelStats::OnEndElement(name);
}

void CorvaneProfileManager::StartProfile() {
    if (m_profileDepth++ > 0 || !IsSlot(m_readIndex)) return;  // a fifth profile is ignored
    // Each profile's saved levels go over a fresh copy of "levels.xml": another profile's levels
    // must not leak in, and a level added to the game since the save must be there.
    if (gLevelStats && gLevelStats != this) {
        CopyFrom(*gLevelStats);
    } else {
        ClearLevels();
    }
    PROFILE& slot = profiles[m_readIndex];
    slot.state = CreatePlayerState();
    slot.name = GetAttributeOr(L"name", L"default").substr(0, kMaxReadNameLength);
    m_readState = slot.state.get();
    m_readState->started = GetBoolAttribute(L"started");
    m_readState->playTime = PlayTime::Clamped(GetIntAttribute(L"hours"), GetIntAttribute(L"minutes"),
                                              GetIntAttribute(L"centiseconds"));
}

void CorvaneProfileManager::EndProfile() {
    if (m_profileDepth == 0 || --m_profileDepth > 0) return;
    if (m_readState) m_readState->CopyLevelsFrom(*this);
    m_readState = nullptr;
    if (m_readIndex >= 0) ++m_readIndex;
}
