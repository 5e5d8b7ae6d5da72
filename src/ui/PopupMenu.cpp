#include "ui/PopupMenu.h"

#include "app/ToviAppBase.h"
#include "data/AssetManager.h"
#include "data/GlobalValues.h"
#include "data/LocalizedText.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "ui/widgets/UiPlayedNames.h"
#include "ui/widgets/WidgetManager.h"

namespace {

std::wstring LocalizedOrEmpty(const std::wstring& key) {
    // Asked without adding: a notice with an unknown key must not grow the table.
    return gLocalizedText.IsDefined(key) ? gLocalizedText.Get(key) : std::wstring();
}

float DialogFadeTime() { return GetGlobalValue(ui_names::Constant(L"dialog_fade_time")).ToReal(); }

}  // namespace

// ---- PopupMenu ----

PopupMenu::PopupMenu(Image* image) : Menu(image, true, true) {
    // Transparent corners of the frame still belong to the popup.
    SetAlphaHitTest(false);
}

void PopupMenu::OnAddedToManager(WidgetManager* manager) {
    m_deleting = false;
    Menu::OnAddedToManager(manager);
    if (!GetManager()) return;  // removed again while being added
    if (m_playIntro) {
        auto* intro = new OverlayAnimation(ui_names::Animation(L"popup_intro"));
        intro->SetVariable(L"menu", WidgetValue(this));
        AddWidget(intro);
    }
    if (m_useBackground && !m_background) {
        auto* background = new AnimationWidget(ui_names::Animation(L"popup_background_intro"), 0, 0, false);
        background->SetVariable(L"do_popup", PropertyValue(m_playIntro));
        background->SetZOrder(GetZOrder());
        AnimationListener::AttachWidget(background);
        m_background = background;
        m_backgroundId = background->m_id;
        manager->AddWidget(background);
        manager->PutBehind(background, this);
        background->OnZOrderChanged();
    }
}

void PopupMenu::OnRemovedFromManager(WidgetManager* manager) {
    AnimationWidget* background = m_background;
    m_background = nullptr;
    if (IsLiveWidget(background)) background->RemoveSelf();
    Menu::OnRemovedFromManager(manager);
}

void PopupMenu::RemoveSelf() {
    if (m_deleting) return;
    if (m_playIntro && !m_outro && IsVisible() && !(GetRemoveMask() & kPassDraw)) {
        // The outro must play even when another menu has become the active one meanwhile.
        SetPauseWithPopups(false);
        auto* outro = new OverlayAnimation(ui_names::Animation(L"popup_outro"));
        outro->SetVariable(L"menu", WidgetValue(this));
        m_outro = outro;
        m_outroId = outro->m_id;
        AnimationListener::AttachWidget(outro);
        AddWidget(outro);
    } else {
        m_deleting = true;
        Menu::RemoveSelf();
    }
    if (IsLiveWidget(m_background)) m_background->PlayAnimationByName(ui_names::Animation(L"popup_background_outro"));
}

void PopupMenu::AnimationFinished(int id) {
    Menu::AnimationFinished(id);
    if (id != 0 && id == m_outroId) {
        m_outroId = 0;
        RemoveSelf();
    }
    if (id != 0 && id == m_backgroundId) {
        m_background = nullptr;
        m_backgroundId = 0;
    }
}

// ---- DialogMenu ----

DialogMenu::DialogMenu(Widget* owner)
    : PopupMenu(AssetManager::GetImage(ui_names::ImageName(L"Dialog"))), m_fadeState(owner ? kShown : kNoFade), m_owner(owner) {
    if (owner) m_playIntro = false;
}

DynamicWidget* DialogMenu::TakePicture(Widget& widget, WidgetManager& manager) {
    auto* surface = new ImageSurface();
    surface->Create(gAppBase ? gAppBase->GetWidth() : manager.GetWidth(), gAppBase ? gAppBase->GetHeight() : manager.GetHeight());
    {
        Graphics g(surface);
        g.ClearRect(0, 0, surface->GetWidth(), surface->GetHeight());
        PassFlags flags = manager.InitFlags();
        g.Translate(widget.GetX(), widget.GetY());
        widget.DrawAll(flags, &g);
    }
    auto* picture = new DynamicWidget(0, 0, surface, 1.0f);
    picture->SetOwnedImage(surface);
    // Drawn even where the widget it stands in for no longer draws.
    picture->SetAddBits(kPassDraw, true);
    widget.SetRemoveBits(kPassDraw, true);
    return picture;
}

void DialogMenu::OnAddedToManager(WidgetManager* manager) {
    PopupMenu::OnAddedToManager(manager);
    if (m_fadeState == kNoFade || !GetManager()) return;
    // No input until the dialog itself is shown.
    SetRemoveBits(kPassMouse, true);
    manager->RequestMouseRecheck();
    if (!IsLiveWidget(m_owner)) {
        // Nothing to fade with: the dialog simply shows.
        m_owner = nullptr;
        SetRemoveBits(kPassMouse, false);
        m_fadeState = kShown;
        return;
    }
    m_ownerPicture = TakePicture(*m_owner, *manager);
    m_dialogPicture = TakePicture(*this, *manager);
    m_ownerPicture->AddWidget(m_dialogPicture);
    m_ownerPicture->SetAddBits(kPassOffscreen, true);
    m_ownerPicture->Move(-GetX(), -GetY());
    AddWidget(m_ownerPicture);
    const float time = DialogFadeTime();
    m_ownerPicture->TweenPropertyTo(L"opacity", 0.0f, time);
    m_dialogPicture->SetFloatProperty(L"opacity", 0.0f, false);
    m_dialogPicture->TweenPropertyTo(L"opacity", 1.0f, time);
    m_fadeState = kFadingIn;
}

void DialogMenu::OnRemovedFromManager(WidgetManager* manager) {
    if (m_fadeState != kNoFade && IsLiveWidget(m_owner)) m_owner->SetRemoveBits(kPassDraw, false);
    PopupMenu::OnRemovedFromManager(manager);
}

void DialogMenu::Update() {
    PopupMenu::Update();
    if (m_fadeState == kFadingIn && IsLiveWidget(m_ownerPicture) && !m_ownerPicture->IsAnimating()) {
        // The owner stays undrawn: the dialog stands in for it until it goes.
        m_ownerPicture->SetVisible(false);
        SetRemoveBits(kPassDraw | kPassMouse, false);
        if (GetManager()) GetManager()->RequestMouseRecheck();
        m_fadeState = kShown;
    } else if (m_fadeState == kFadingOut && IsLiveWidget(m_dialogPicture) && !m_dialogPicture->IsAnimating()) {
        if (IsLiveWidget(m_owner)) m_owner->SetRemoveBits(kPassDraw, false);
        RemoveSelf();
    }
}

void DialogMenu::HandleAction(const std::wstring& action, const std::wstring& parameter, const PropertyValue& object) {
    if (action == L"close") {
        Close();
        return;
    }
    PopupMenu::HandleAction(action, parameter, object);
}

void DialogMenu::Close() {
    // Closing already: one answer per dialog, and a click more does not start the fade again.
    if (m_fadeState == kFadingOut) return;
    if (m_fadeState == kNoFade || !IsLiveWidget(m_ownerPicture) || !IsLiveWidget(m_dialogPicture)) {
        // A dialog that never got to fade (closed before it was shown) goes as a plain popup does.
        if (m_fadeState != kNoFade && IsLiveWidget(m_owner)) m_owner->SetRemoveBits(kPassDraw, false);
        RemoveSelf();
        return;
    }
    const float time = DialogFadeTime();
    m_ownerPicture->SetVisible(true);
    m_ownerPicture->TweenPropertyTo(L"opacity", 1.0f, time);
    m_dialogPicture->TweenPropertyTo(L"opacity", 0.0f, time);
    // Its buttons take no more clicks while it fades out.
    SetRemoveBits(kPassDraw | kPassMouse, true);
    if (GetManager()) GetManager()->RequestMouseRecheck();
    RequestRedraw();
    m_fadeState = kFadingOut;
}

// ---- ConfirmMenu, NoticeMenu, ConfirmQuitMenu ----

ConfirmMenu::ConfirmMenu(const std::wstring& title, const std::wstring& text, const std::wstring& okText,
                         const std::wstring& cancelText, Widget* owner)
    : DialogMenu(owner) {
    SetVariable(L"title", PropertyValue(title));
    SetVariable(L"text", PropertyValue(text));
    SetVariable(L"ok_text", PropertyValue(okText));
    SetVariable(L"cancel_text", PropertyValue(cancelText));
    PlayAnimationByName(ui_names::Animation(L"confirm_menu"));
}

void ConfirmMenu::HandleAction(const std::wstring& action, const std::wstring& parameter,
                               const PropertyValue& object) {
    if (action == L"ok") {
        // An answer given while the dialog closes (a key, a script) is one too many; a dialog
        // without an owner closes through its outro, not the fade.
        if (GetFadeState() != kFadingOut && !IsOutroRunning()) OnConfirm();
        return;
    }
    DialogMenu::HandleAction(action, parameter, object);
}

void ConfirmMenu::OnConfirm() { Close(); }

NoticeMenu::NoticeMenu(const std::wstring& key, Widget* owner, const std::wstring& textFont) : DialogMenu(owner) {
    SetVariable(L"title", PropertyValue(LocalizedOrEmpty(key + L"_title")));
    SetVariable(L"text", PropertyValue(LocalizedOrEmpty(key + L"_text")));
    SetVariable(L"text_font", PropertyValue(textFont));
    PlayAnimationByName(ui_names::Animation(L"notice_menu"));
}

ConfirmQuitMenu::ConfirmQuitMenu() : ConfirmQuitMenu(LocalizedOrEmpty(ui_names::Text(L"quit_text"))) {}

ConfirmQuitMenu::ConfirmQuitMenu(const std::wstring& text)
    : ConfirmMenu(LocalizedOrEmpty(ui_names::Text(L"quit_title")), text, ui_names::Text(L"quit_confirm"),
                  ui_names::Text(L"quit_cancel"), nullptr) {}

void ConfirmQuitMenu::OnConfirm() {
    // The dialog stays: the application takes everything down with it.
    if (gAppBase) gAppBase->Shutdown();
}

// ---- "notice-menu" ----

namespace {

class MenuNoticeMaker final : public NoticeMenuMaker {
public:
    DynamicWidget* ShowNoticeMenu(const std::wstring& key, AnimationWidget&) override {
        auto* notice = new NoticeMenu(key, nullptr, ui_names::Font(L"menu"));
        Menu::Show(notice);
        return notice;
    }
    bool SetPauseWithPopups(WidgetContainer* pauseOwner, bool pause) override {
        // A script outside any menu has no pause to lend; it reports the default back.
        auto* menu = dynamic_cast<Menu*>(pauseOwner);
        return menu ? menu->SetPauseWithPopups(pause) : true;
    }
};

}  // namespace

NoticeMenuMaker& GetMenuNoticeMaker() {
    static MenuNoticeMaker maker;
    return maker;
}
