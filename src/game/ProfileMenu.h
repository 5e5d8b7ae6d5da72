#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "app/EditListener.h"
#include "ui/Menu.h"
#include "ui/script/ButtonWidget.h"
#include "ui/script/ScriptVocabulary.h"

class ProfileMenu;

// One profile slot of the profile screen: the profile's name, or a prompt while the slot has none.
// Typing into it names the slot.
class ProfileNameWidget : public ButtonWidget {
public:
    ProfileNameWidget(int x, int y, const std::wstring& type, const std::wstring& name, ProfileMenu* owner);

    void KeyChar(wchar_t ch) override;
    // The looks of the slot: chosen ("enter_your_name" when unnamed), normal ("no_name" when
    // unnamed), and emptied.
    void ShowSelected();
    void ShowNormal();
    void ClearName();

    bool IsUnnamed() const { return m_unnamed; }
    // The name, or the prompt shown in its place.
    const std::wstring& GetLabel() const { return m_label; }

private:
    bool m_unnamed;
    ProfileMenu* m_owner;
};

// The profile screen: its script makes up to four slots with "add-profile", slot i standing for
// profile i of the profile manager. Choosing a named slot selects its profile; typing into an
// empty one names a new profile. "main" and "delete" act only while a named slot is chosen.
class ProfileMenu : public Menu, public EditListener {
public:
    static constexpr std::wstring_view kVocabulary = L"profile_menu";

    ProfileMenu();

    void OnAnimationFinished() override;
    // "add-profile" only: every other command is left to the interpreter.
    int ExecuteCustomCommand(const ScriptCommand& command) override;
    void HandleAction(const std::wstring& action, const std::wstring& parameter, const PropertyValue& object) override;
    void OnButtonRelease(int id) override;

    // The "add-profile" command: the next slot's button at the command's place, with the
    // script's button named by "button" as its companion. A fifth slot, or a companion that is
    // no button, is refused with a warning.
    void AddProfileButton(ScriptCall& call);
    // The chosen slot's profile goes and the slot is emptied; nothing is chosen afterwards.
    void DeleteSelectedProfile();
    // The chosen slot becomes the profile manager's selection (a named slot) or an empty entry;
    // "main" and "delete" follow.
    void ApplySelection();
    // Enter in a slot, or its companion button: the typed name is taken, or the slot left empty.
    void FinishNameEntry();

    int GetSelected() const { return m_selected; }
    size_t GetSlotCount() const { return m_nameButtons.size(); }
    ProfileNameWidget* GetNameButton(size_t index) const;
    ButtonWidget* GetCompanionButton(size_t index) const;

private:
    bool IsSlot(int index) const { return index >= 0 && static_cast<size_t>(index) < m_nameButtons.size(); }
    bool NamedSlotSelected() const;
    void SelectSlot(int index);
    void FocusScreen();

    // Children of this screen: they live as long as it does.
    std::vector<ProfileNameWidget*> m_nameButtons;
    // Script-made, so each may be gone by the time it is used: checked before every use.
    std::vector<ButtonWidget*> m_companionButtons;
    int m_selected;
};

// The screen's one command, registered at start-up under ProfileMenu::kVocabulary.
const ScriptVocabulary& ProfileMenuScriptVocabulary();
