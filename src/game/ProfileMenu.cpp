/*
 * Runs the profile screen, from the script command that builds the slots to choosing, naming and
 * deleting profiles. An index means the same slot in both button lists and in the profile manager,
 * so the lists must grow together. m_selected is the chosen index or -1. Typed text stays in the
 * slot's label until FinishNameEntry or the choice of another slot leads to ApplySelection, which
 * renames or deletes the profile and updates the "main" and "delete" buttons.
 */
#include "game/ProfileMenu.h"

#include "game/ConfirmMenus.h"
#include "game/GamePlayedNames.h"
#include "game/GameTexts.h"
#include "game/ProfileNameFilter.h"
#include "gamedata/ProfileManager.h"
#include "ui/Board.h"
#include "ui/GameApp.h"
#include "ui/script/ScriptOutput.h"
#include "ui/widgets/WidgetManager.h"

using namespace std::literals;

namespace {

constexpr wchar_t kBackspace = 8;
constexpr wchar_t kEnter = 13;

// The state animations read these: 2 is the chosen slot's frame.
constexpr int kSelectedFrame = 2;

void Warn(const std::wstring& text) { WriteScriptOutput(ScriptOutputKind::kWarning, text); }

// Reports kNotHandled only when the widget is no ProfileMenu. A refused slot still gives kNext, so
// the script carries on after the warning.
ScriptOutcome AddProfile(ScriptCall& call) {
    auto* menu = dynamic_cast<ProfileMenu*>(&call.GetWidget());
    if (!menu) return ScriptOutcome::kNotHandled;
    menu->AddProfileButton(call);
    return ScriptOutcome::kNext;
}

// It makes a live button: the asset collector passes over it.
constexpr ScriptVerb kProfileMenuCommands[] = {
    {L"add-profile", ScriptGroup::kAlways, AddProfile, {}, DryRun::kSkip},
};

}  // namespace

// Built on the first call and then shared, so it does not depend on the order in which global
// objects are constructed.
const ScriptVocabulary& ProfileMenuScriptVocabulary() {
    static const ScriptVocabulary vocabulary(std::wstring(ProfileMenu::kVocabulary), {kProfileMenuCommands});
    return vocabulary;
}

// ---- ProfileNameWidget ----

ProfileNameWidget::ProfileNameWidget(int x, int y, const std::wstring& type, const std::wstring& name, ProfileMenu* owner)
    : ButtonWidget(x, y, type, std::wstring(), true), m_unnamed(name.empty()), m_owner(owner) {
    // The label holds either a name or a prompt, so m_unnamed has to be asked before the label is
    // used as a name.
    m_label = m_unnamed ? LocalizedOrEmpty(game_names::Text(L"no_name")) : name;
}

void ProfileNameWidget::ShowSelected() {
    if (m_unnamed) m_label = LocalizedOrEmpty(game_names::Text(L"enter_your_name"));
    // Both are set before "refresh" is launched, as that animation is to show the new frame.
    SetVariable(L"up_frame", PropertyValue(kSelectedFrame));
    SetVariable(L"over_frame", PropertyValue(kSelectedFrame));
    LaunchStateAnimation(L"refresh");
    RequestRedraw();
}

void ProfileNameWidget::ShowNormal() {
    if (m_unnamed) m_label = LocalizedOrEmpty(game_names::Text(L"no_name"));
    // No frame variables are set here, so the return to the normal look rests on the slot's "init"
    // animation, which goes before "refresh".
    LaunchStateAnimation(L"init");
    LaunchStateAnimation(L"refresh");
    RequestRedraw();
}

void ProfileNameWidget::ClearName() {
    // Set first, so that ShowNormal replaces the old name with the prompt.
    m_unnamed = true;
    ShowNormal();
}

void ProfileNameWidget::KeyChar(wchar_t ch) {
    // The prompt is not text to edit: typing "A" into an unnamed slot gives "A", not the prompt
    // with an A behind it.
    if (m_unnamed) m_label.clear();
    // Backspace and Enter lie below the space character and are refused here, so they reach the
    // branches below, even when the name already has ten characters.
    if (ProfileNameAccepts(m_label, ch)) {
        m_label += ch;
        m_unnamed = false;
    } else if (ch == kBackspace && !m_label.empty()) {
        m_label.pop_back();
        m_unnamed = m_label.empty();
    } else if (ch == kEnter && m_owner) {
        m_owner->FinishNameEntry();
    }
    // Covers a name deleted to nothing and a first character that was refused, such as a space.
    // After Enter in an unnamed slot, ShowNormal has already put the "no_name" text here.
    if (m_label.empty()) m_label = LocalizedOrEmpty(game_names::Text(L"enter_your_name"));
    RequestRedraw();
}

// ---- ProfileMenu ----

ProfileMenu::ProfileMenu()
    : Menu(nullptr, false, false), m_selected(gProfileManager ? gProfileManager->GetSelected() : -1) {
    m_useTransition = true;
    SetPauseWithPopups(false);
    PlayAnimationByName(game_names::Animation(L"profile_menu"));
}

ProfileNameWidget* ProfileMenu::GetNameButton(size_t index) const {
    return index < m_nameButtons.size() ? m_nameButtons[index] : nullptr;
}

ButtonWidget* ProfileMenu::GetCompanionButton(size_t index) const {
    if (index >= m_companionButtons.size()) return nullptr;
    ButtonWidget* button = m_companionButtons[index];
    return IsLiveWidget(button) ? button : nullptr;
}

int ProfileMenu::ExecuteCustomCommand(const ScriptCommand& command) {
    return ProfileMenuScriptVocabulary().Answer(*this, command);
}

void ProfileMenu::AddProfileButton(ScriptCall& call) {
    if (m_nameButtons.size() >= static_cast<size_t>(ProfileManager::kSlotCount)) {
        Warn(L"ProfileMenu: 'add-profile' past the " + std::to_wstring(ProfileManager::kSlotCount) +
             L" profile slots; ignored");
        return;
    }
    // Checked before anything is made, so a refused command leaves both lists at equal length.
    auto* companion = dynamic_cast<ButtonWidget*>(call.GetWidgetParameter(L"button"sv));
    if (!companion) {
        Warn(L"ProfileMenu: 'add-profile' names no button as its \"button\" ('" + call.GetStringParameter(L"button"sv) +
             L"'); ignored");
        return;
    }
    if (!MayMakeWidget()) return;
    // The count before adding is the new slot's index: with two slots present, the third command
    // gets index 2 and shows profile 2.
    const int index = static_cast<int>(m_nameButtons.size());
    const std::wstring name = gProfileManager ? gProfileManager->GetProfileName(index) : std::wstring();
    auto* button = new ProfileNameWidget(call.GetIntParameter(L"x"sv), call.GetIntParameter(L"y"sv),
                                         call.GetStringParameter(L"type"sv), name, this);
    button->SetZOrder(call.GetIntParameter(L"depth"sv));
    button->SetListener(this);
    // The button has to exist before it can be aligned, since its size is needed. With x 400 and
    // width 121, "center" gives 400 - 60 = 340 and "right" gives 279; other values leave x alone.
    int x = static_cast<int>(button->GetX()), y = static_cast<int>(button->GetY());
    const std::wstring align = call.GetStringParameter(L"align"sv), valign = call.GetStringParameter(L"valign"sv);
    if (align == L"center") x -= button->GetWidth() / 2;
    if (align == L"right") x -= button->GetWidth();
    if (valign == L"center") y -= button->GetHeight() / 2;
    if (valign == L"bottom") y -= button->GetHeight();
    button->Move(float(x), float(y));
    AddNamedChild(call.GetStringParameter(L"id"sv), button);
    // Stays hidden until SelectSlot chooses this slot while it is unnamed.
    companion->SetVisible(false);
    m_nameButtons.push_back(button);
    m_companionButtons.push_back(companion);
}

bool ProfileMenu::NamedSlotSelected() const { return IsSlot(m_selected) && !m_nameButtons[m_selected]->IsUnnamed(); }

void ProfileMenu::FocusScreen() {
    if (WidgetManager* manager = GetManager()) manager->SetFocus(this);
}

void ProfileMenu::ApplySelection() {
    if (IsSlot(m_selected) && gProfileManager) {
        ProfileNameWidget* button = m_nameButtons[m_selected];
        // Without this test the prompt text would be stored as the profile's name.
        if (!button->IsUnnamed()) {
            gProfileManager->RenameProfile(button->GetLabel(), m_selected);
        } else {
            gProfileManager->DeleteProfile(m_selected);
        }
    }
    const bool enable = NamedSlotSelected();
    for (const wchar_t* name : {L"main", L"delete"}) {
        const PropertyValue* value = FindVariable(name);
        // The script may not have set the variable, or its widget may be gone; that button is then
        // skipped.
        if (DynamicWidget* widget = value ? value->ToWidget() : nullptr) widget->SetDisabled(!enable);
    }
}

void ProfileMenu::FinishNameEntry() {
    // With nothing chosen, -1 becomes the largest size_t, which GetCompanionButton rejects as out
    // of range.
    if (ButtonWidget* companion = GetCompanionButton(static_cast<size_t>(m_selected))) companion->SetVisible(false);
    FocusScreen();
    ApplySelection();
    if (NamedSlotSelected()) {
        if (GameApp* app = GetGameApp()) app->SetPlayerName(m_nameButtons[m_selected]->GetLabel());
        return;
    }
    // No name was given, so the slot shows its prompt again and the choice is dropped.
    // ApplySelection has already disabled "main" and "delete".
    if (IsSlot(m_selected)) m_nameButtons[m_selected]->ShowNormal();
    m_selected = -1;
}

void ProfileMenu::SelectSlot(int index) {
    // The slot being left is finished while m_selected still points to it, so a name typed without
    // Enter is kept.
    if (IsSlot(m_selected)) {
        ProfileNameWidget* previous = m_nameButtons[m_selected];
        previous->ShowNormal();
        previous->PlayFrames(0, 20.0f, 0);
        FinishNameEntry();
    }
    m_selected = index;
    ProfileNameWidget* button = m_nameButtons[index];
    button->ShowSelected();
    if (!button->IsUnnamed()) {
        if (GameApp* app = GetGameApp()) app->SetPlayerName(button->GetLabel());
        FocusScreen();
    } else {
        // The slot takes the focus so that typed characters reach its KeyChar.
        if (WidgetManager* manager = GetManager()) manager->SetFocus(button);
        if (ButtonWidget* companion = GetCompanionButton(static_cast<size_t>(index))) companion->SetVisible(true);
    }
    ApplySelection();
}

void ProfileMenu::OnButtonRelease(int id) {
    Menu::OnButtonRelease(id);
    for (size_t i = 0; i < m_nameButtons.size(); ++i) {
        if (m_nameButtons[i]->m_id == id) {
            // The chosen slot clicked again keeps its state.
            if (static_cast<int>(i) != m_selected) SelectSlot(static_cast<int>(i));
            return;
        }
        const ButtonWidget* companion = GetCompanionButton(i);
        if (companion && companion->m_id == id) {
            // This acts on the chosen slot, not on i; the two agree because SelectSlot shows a
            // companion only for the slot it has just chosen.
            FinishNameEntry();
            return;
        }
    }
}

void ProfileMenu::HandleAction(const std::wstring& action, const std::wstring&, const PropertyValue&) {
    if (!NamedSlotSelected()) return;
    if (action == L"main") {
        if (gProfileManager) gProfileManager->Save();
        RemoveSelf();
        GameApp* app = GetGameApp();
        if (Board* board = app ? app->GetScriptRoot() : nullptr) board->ShowMainMenu();
    } else if (action == L"delete") {
        Menu::Show(new ConfirmDeleteMenu(m_nameButtons[m_selected]->GetLabel(), this));
    }
}

void ProfileMenu::DeleteSelectedProfile() {
    if (!IsSlot(m_selected)) return;
    // Emptied before ApplySelection, which would otherwise rename the profile back to the label.
    // m_selected is reset last because both calls need it.
    m_nameButtons[m_selected]->ClearName();
    if (gProfileManager) gProfileManager->DeleteProfile(m_selected);
    ApplySelection();
    m_selected = -1;
}

// m_selected has held the manager's selection since construction, but its button exists only once
// the script has added that slot, so the choice is shown here.
void ProfileMenu::OnAnimationFinished() {
    if (IsSlot(m_selected)) m_nameButtons[m_selected]->ShowSelected();
    ApplySelection();
}
