#include "ui/Menu.h"

#include <set>

#include "media/SoundPlayer.h"
#include "render/D3DInterface.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "ui/GameApp.h"
#include "ui/script/ButtonWidget.h"
#include "ui/widgets/WidgetManager.h"

namespace {

SoundPlayer* Player() {
    GameApp* app = GetGameApp();
    return app ? app->GetSoundPlayer() : nullptr;
}

std::set<int> SoundIds(const std::map<int, int>& counts) {
    std::set<int> ids;
    for (const auto& [id, count] : counts) ids.insert(id);
    return ids;
}

}  // namespace

Menu::Menu(Image* image, bool onTop, bool centred) : AnimationWidget(std::wstring(), 0, 0, false) {
    // Every widget of the subtree asks this menu whether it is paused.
    SetPauseOwner(this, true);
    SetMouseVisible(true);
    if (onTop) SetZOrder(2);
    const int screenWidth = gAppBase ? gAppBase->GetWidth() : 0;
    const int screenHeight = gAppBase ? gAppBase->GetHeight() : 0;
    if (!image) {
        Resize(0, 0, screenWidth, screenHeight);
    } else {
        SetImage(image);
        if (centred) Move(float(screenWidth / 2 - GetWidth() / 2), float(screenHeight / 2 - GetHeight() / 2));
    }
    if (gAppBase) gAppBase->SetCursor(0);
}

Menu::~Menu() = default;

Menu* Menu::MenuFromAnimation(const std::wstring& animation) {
    auto* menu = new Menu(nullptr, false, false);
    menu->PlayAnimationByName(animation);
    return menu;
}

void Menu::Show(Menu* menu) {
    if (!menu || !gAppBase) return;
    Widget* shown = menu->m_useTransition ? menu->MakeTransition() : menu;
    gAppBase->AddDialog(shown ? shown : menu);
}

Widget* Menu::MakeTransition() {
    GameApp* app = GetGameApp();
    return app ? app->WrapScreenChange(this) : this;
}

bool Menu::IsPaused() const {
    GameApp* app = GetGameApp();
    if (app && app->GetPauseCount() > 0) return true;
    return m_pauseWithPopups && GetManager() && !m_active && !(app && app->IsScreenSaverPreview());
}

void Menu::UpdatePauseState() {
    if (IsPaused()) {
        if (m_removedInputMask == 0) {
            // Only what this call takes away is remembered: input removed for another reason
            // stays removed when the menu resumes.
            m_removedInputMask = ~GetRemoveMask() & kPassMouse;
            SetRemoveBits(m_removedInputMask, true);
        }
        if (SoundPlayer* player = Player(); player && !m_loopingSounds.empty())
            player->SilenceLoops(true, SoundIds(m_loopingSounds));
    } else {
        SetRemoveBits(m_removedInputMask, false);
        m_removedInputMask = 0;
        if (SoundPlayer* player = Player(); player && !m_loopingSounds.empty())
            player->SilenceLoops(false, SoundIds(m_loopingSounds));
    }
}

void Menu::SetActive(bool active) {
    m_active = active;
    UpdatePauseState();
}

bool Menu::SetPauseWithPopups(bool pause) {
    const bool previous = m_pauseWithPopups;
    if (pause != previous) {
        m_pauseWithPopups = pause;
        UpdatePauseState();
    }
    return previous;
}

ButtonWidget* Menu::AddButton(int x, int y, const std::wstring& imageName, const std::wstring& label, bool translate) {
    auto* button = new ButtonWidget(x, y, imageName, label, translate);
    AddWidget(button);
    return button;
}

void Menu::RemoveSelf() {
    m_removalRequested = true;
    if (!IsDeletedWhenRemoved()) {
        // Detached, not removed: it leaves the dialogs and the screen but lives on.
        if (gAppBase && gAppBase->RemoveDialogById(m_id, true, false)) return;
    } else if (gAppBase && gAppBase->DeleteDialog(this)) {
        return;
    }
    // Not a dialog (a menu put into the tree as a plain child): it leaves its parent instead, and
    // the deferred deletion frees it all the same.
    if (GetParent()) GetParent()->RemoveWidget(this);
}

void Menu::OnFocusGained() {
    AnimationWidget::OnFocusGained();
    if (GameApp* app = GetGameApp()) app->SetActiveMenu(this);
    RequestRedraw();
}

void Menu::OnAddedToManager(WidgetManager* manager) {
    // Taking a widget out of its parent clears its pause owner: a menu shown again owns its pause
    // again, unless the parent it went into has one.
    if (!GetPauseOwner()) SetPauseOwner(this, true);
    if (GameApp* app = GetGameApp()) app->AddMenu(this);
    AnimationWidget::OnAddedToManager(manager);
    if (m_removalRequested) {
        RemoveSelf();
    } else if (GetManager() == manager) {
        manager->SetFocus(this);
    }
}

void Menu::OnRemovedFromManager(WidgetManager* manager) {
    StopAllLoopingSounds(0.0f);
    AnimationWidget::OnRemovedFromManager(manager);
    if (GameApp* app = GetGameApp()) app->RemoveMenu(this);
}

void Menu::MouseDown(int x, int y, int count) {
    AnimationWidget::MouseDown(x, y, count);
    if (!IsPaused()) return;
    if (WidgetManager* manager = GetManager()) manager->SetFocus(this);
    UpdatePauseState();
}

void Menu::KeyChar(wchar_t ch) {
    m_typed.push_back(ch);
    if (m_typed.size() > kTypedLength) m_typed.erase(0, m_typed.size() - kTypedLength);
    if (m_typed.size() != kTypedLength) return;
    if (GameApp* app = GetGameApp()) app->HandleTypedCode(m_typed);
}

void Menu::StartLoopingSound(int soundId, float fade) {
    ++m_loopingSounds[soundId];
    if (SoundPlayer* player = Player()) player->StartLoop(soundId, fade);
}

void Menu::StopLoopingSound(int soundId, float fade) {
    auto it = m_loopingSounds.find(soundId);
    if (it == m_loopingSounds.end()) return;
    if (--it->second <= 0) m_loopingSounds.erase(it);
    if (SoundPlayer* player = Player()) player->StopLoop(soundId, fade);
}

void Menu::StopAllLoopingSounds(float fade) {
    // Emptied first: the player's calls must not find the menu's counts half taken apart.
    const std::map<int, int> counts = std::move(m_loopingSounds);
    m_loopingSounds.clear();
    SoundPlayer* player = Player();
    if (!player) return;
    for (const auto& [id, count] : counts) {
        for (int i = 0; i < count; ++i) player->StopLoop(id, fade);
    }
}

void Menu::CaptureScreenshot(bool drawTree) {
    m_screenshot.reset();
    if (drawTree) {
        WidgetManager* manager = GetManager();
        if (!manager) {
            GameApp* app = GetGameApp();
            manager = app ? app->GetWidgetManager() : nullptr;
        }
        auto surface = std::make_unique<ImageSurface>(false);
        surface->Create(GetWidth(), GetHeight());
        if (manager) {
            Graphics g(surface.get());
            manager->DrawTo(&g);
        }
        // As a capture of the screen: only drawn from now on, it keeps one screenful (its textures)
        // instead of the device surface, the memory copy and the textures at once.
        surface->PurgeBits();
        m_screenshot = std::move(surface);
    } else if (gD3DInterface) {
        m_screenshot.reset(gD3DInterface->CaptureScreen());
    }
}
