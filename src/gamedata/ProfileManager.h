#pragma once
#include <memory>
#include <string>
#include <vector>

#include "data/ExpressionEvaluator.h"
#include "data/VariableMap.h"
#include "gamedata/CorvaneLevelStats.h"
#include "gamedata/PlayerState.h"

// One profile slot: a name, empty when the slot is free, and the player's state.
struct PROFILE {
    std::wstring name;
    std::unique_ptr<PlayerState> state;  // null for a slot never used
};

// Told when a save could not be written, so that the player hears of it whatever the log does.
class SaveFailureListener {
public:
    virtual ~SaveFailureListener() = default;
    // folder: the per-user folder; reason: the system's text for what went wrong.
    virtual void OnSaveFailed(const std::wstring& folder, const std::wstring& reason) = 0;
};

// The four profile slots, the selection and the writer of "profiles.xml" in the per-user folder.
// Indexes outside 0-3 change nothing. A profile needs a name: an empty one creates or renames nothing.
class ProfileManager {
public:
    static constexpr int kSlotCount = 4;
    // Longer names read from the file are cut: the menus lay out every name they show.
    static constexpr size_t kMaxReadNameLength = 64;

    ProfileManager();
    virtual ~ProfileManager();
    ProfileManager(const ProfileManager&) = delete;
    ProfileManager& operator=(const ProfileManager&) = delete;

    // Writes "profiles.xml", then the application's settings. False when the file could not be
    // written: the old file stays, and the log and stderr say why. The first save to a path, and
    // the one after a failure, first removes the temporary files of writes killed there.
    virtual bool Save();
    // Told of the first of a run of failed saves, not of every day that fails again; null for
    // none. Not owned.
    void SetSaveFailureListener(SaveFailureListener* listener) { m_saveFailureListener = listener; }
    // The last save could not be written: nothing may tell the player the progress is kept.
    bool LastSaveFailed() const { return m_lastSaveFailed; }
    virtual std::unique_ptr<PlayerState> CreatePlayerState() = 0;
    // The whole text of "profiles.xml", as Save writes it.
    void WriteProfiles(std::string& out);

    std::wstring GetProfileName(int index) const;  // "" for a bad index
    // The slot's state becomes the current one and its name the player's name. A bad index, a
    // free slot or one without a state selects nothing (-1).
    void SelectProfile(int index);
    // With index -1, the first free slot. The slot gets a new player state (a free slot's old one
    // goes). The slot used, or -1 when none is free or the name is empty.
    int CreateProfile(const std::wstring& name, int index, bool select);
    // Creates the profile when the slot is free, then selects it.
    void RenameProfile(const std::wstring& name, int index);
    // Forgets a profile in use, with its state and its folder. Deleting the selected slot leaves -1.
    void DeleteProfile(int index);
    // The same name in the same slot, with a fresh state, selected.
    void ResetProfile(int index);
    // The per-user folder + the index + "\"; "" for a bad index.
    std::string GetProfileFolder(int index, bool create) const;
    std::string GetProfilesPath() const;

    int GetSelected() const { return selected; }
    const std::vector<PROFILE>& GetProfiles() const { return profiles; }

protected:
    static bool IsSlot(int index) { return index >= 0 && index < kSlotCount; }
    // Four free slots, nothing selected.
    void ForgetProfiles();

    std::vector<PROFILE> profiles;
    int selected = -1;

private:
    std::string m_text;  // the bytes of the last save
    std::string m_clearedPath;  // the path of the last save when it succeeded: its leftovers are gone
    SaveFailureListener* m_saveFailureListener = nullptr;
    bool m_lastSaveFailed = false;
};

// The game's profile manager: reads "profiles.xml" with the level reader for the saved levels.
class CorvaneProfileManager : public ProfileManager, public CorvaneLevelStats {
public:
    CorvaneProfileManager();
    ~CorvaneProfileManager() override;

    // Reads "profiles.xml" (a missing file is a fresh install) and selects the profile it names.
    // A damaged file is reported through the parser's error hook, left as it is, and leaves the
    // manager unloaded with four free slots: false.
    [[nodiscard]] bool Load() override;
    // Writes nothing while the manager is not loaded, so a damaged file is never saved over.
    bool Save() override;
    std::unique_ptr<PlayerState> CreatePlayerState() override;

    void OnStartElement(const std::wstring& name) override;
    void OnEndElement(const std::wstring& name) override;

protected:
    void OnEndOfInput(const std::wstring& openElements) override;

private:
    bool ReadProfiles(const std::string& path);
    void StartProfile();
    void EndProfile();

    // Symbol values are evaluated against no variables: a name stands for itself.
    VariableMap m_noVariables;
    ExpressionEvaluator m_evaluator{m_noVariables};
    int m_readIndex = 0;                  // the slot the next profile fills
    PlayerState* m_readState = nullptr;   // the state of the profile being read; null outside one
    int m_profileDepth = 0;               // profiles open: one inside another is not a profile
    bool m_profilesClosed = false;        // "</profiles>" was read: the file is whole
};

// The game's profile manager, installed by the game's start-up; null without one and after it is gone.
extern CorvaneProfileManager* gProfileManager;
