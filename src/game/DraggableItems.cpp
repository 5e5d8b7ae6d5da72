/*
 * Lets the player pull an icon out of a list and drop it on the screen. The icon starts dragging
 * itself as soon as a widget manager takes it, and looks for the widget under its own middle. On
 * release the clothing icon hands its owner script variables and launches an animation, while the
 * outfit icon sets the outfit on the shelf found by the last move. Each then removes itself.
 * Owner, grid and shelf may vanish meanwhile, so they are stored with their ids and checked before
 * use.
 */
#include "game/DraggableItems.h"

#include "core/DebugLog.h"
#include "data/AssetManager.h"
#include "game/GamePlayedNames.h"
#include "ui/widgets/PointerState.h"
#include "ui/widgets/WidgetManager.h"
#include "world/shop/CorvaneGrid.h"
#include "world/shop/Reminder.h"
#include "world/shop/Shelf.h"

namespace {

Image* IconImage(const std::wstring& name) {
    Image* image = AssetManager::GetImage(name);
    if (!image) WriteLogLine(L"No image named '" + name + L"' for the dragged icon: it drags without a picture", true);
    return image;
}

}  // namespace

DraggableIcon::DraggableIcon(const std::wstring& name)
    : DragWidget(0, 0, IconImage(name), 1.0f, false), m_name(name) {
    SetDraggable(true, false);
    SetAlphaHitTest(false);
}

void DraggableIcon::OnAddedToManager(WidgetManager* manager) {
    AnimationWidget::OnAddedToManager(manager);
    StartDrag(int(GetFrameOffsetX() + GetFrameWidth() * 0.5f), int(GetFrameOffsetY() + GetFrameHeight() * 0.5f));
    int x = 0, y = 0;
    manager->GetPointerPosition(WidgetManager::kMouseSource, x, y);
    const FPoint local = ScreenToLocalPoint(float(x), float(y));
    DragTo(int(local.x), int(local.y));
    // Home is the place after the jump to the pointer. StopDrag ignores a release at home, so a
    // press and release without a move leaves the icon dragging.
    m_homeX = GetX();
    m_homeY = GetY();
}

void DraggableIcon::StartDrag(int x, int y) {
    if (IsDragging()) return;
    // The press that made the icon belongs to a list's button: the icon takes it over, so the
    // moves and the release of the real button come here.
    if (WidgetManager* manager = GetManager()) {
        PointerState* pointer = manager->GetPointer(WidgetManager::kMouseSource);
        pointer->ReleaseButtons();
        pointer->HoldButtonsOn(this, PointerState::kLeft);
    }
    SetAddBits(kPassMouse, true);
    SetMouseVisible(true);
    DragWidget::StartDrag(x, y);
}

Widget* DraggableIcon::FindWidgetUnder() {
    WidgetManager* manager = GetManager();
    if (!manager) return nullptr;
    // The icon lies over the spot it asks about and would find itself, so it is hidden from the
    // mouse for the lookup and must be shown again after it.
    SetMouseVisible(false);
    const FRect middle =
        LocalToScreenRect(FRect(GetFrameCenterX(), GetFrameOffsetY() + GetFrameHeight() * 0.5f, 0, 0));
    Widget* under = manager->GetEnabledWidgetAt(middle.x, middle.y, nullptr, nullptr);
    SetMouseVisible(true);
    return under;
}

DraggableClothing::DraggableClothing(const std::wstring& clothingName, AnimationWidget* owner)
    : DraggableIcon(clothingName), m_owner(owner), m_ownerId(owner ? owner->m_id : 0) {}

void DraggableClothing::StopDrag() {
    if (!IsDragging() || IsAtHome()) return;
    SetAddBits(kPassMouse, false);
    // The id tells the owner from a new widget that was given the same address.
    if (m_owner && IsLiveWidget(m_owner) && m_owner->m_id == m_ownerId) {
        if (auto* dropped = dynamic_cast<DynamicWidget*>(FindWidgetUnder())) {
            m_owner->SetVariable(L"drop_widget", WidgetValue(dropped));
        } else {
            // A value from an earlier drop would otherwise still name a widget.
            m_owner->EraseVariable(L"drop_widget");
        }
        m_owner->SetVariable(L"clothing_name", PropertyValue(GetName()));
        m_owner->LaunchAnimationByName(game_names::Animation(L"on_drop_clothing"));
    }
    DragWidget::StopDrag();
    RemoveSelf();
}

DraggableOutfit::DraggableOutfit(const std::wstring& outfitName, CorvaneGrid* grid)
    : DraggableIcon(outfitName), m_grid(grid), m_gridId(grid ? grid->m_id : 0) {}

CorvaneGrid* DraggableOutfit::GetGrid() const {
    return m_grid && IsLiveWidget(m_grid) && m_grid->m_id == m_gridId ? m_grid : nullptr;
}

Shelf* DraggableOutfit::GetTargetShelf() const {
    return m_target && IsLiveWidget(m_target) && m_target->m_id == m_targetId ? m_target : nullptr;
}

void DraggableOutfit::StartDrag(int x, int y) {
    // The base version would return quietly, but a second "start_drag" would still be sent.
    if (IsDragging()) return;
    DraggableIcon::StartDrag(x, y);
    HandleAction(L"start_drag", GetName(), WidgetValue(this));
}

void DraggableOutfit::DragTo(int x, int y) {
    DragWidget::DragTo(x, y);
    Shelf* previous = GetTargetShelf();
    m_target = nullptr;
    m_targetId = 0;
    if (!GetManager()) return;
    Widget* under = FindWidgetUnder();
    Shelf* target = nullptr;
    // A reminder can lie over a shelf: a hit on its child counts as a hit on the reminder's
    // target.
    if (auto* reminder = under ? dynamic_cast<Reminder*>(under->GetParent()) : nullptr) {
        target = dynamic_cast<Shelf*>(reminder->GetTarget());
    } else {
        target = dynamic_cast<Shelf*>(under);
    }
    m_target = target;
    m_targetId = target ? target->m_id : 0;
    CorvaneGrid* grid = GetGrid();
    if (!grid) return;
    // Selecting only on a change keeps moves within one shelf from selecting it again and again.
    if (target && target != previous) {
        grid->SelectItem(target);
    } else if (!target && previous) {
        grid->DeselectItem(previous);
    }
}

void DraggableOutfit::StopDrag() {
    if (!IsDragging() || IsAtHome()) return;
    SetAddBits(kPassMouse, false);
    // Not looked up again: the shelf under the last move counts, unless it has gone since.
    Shelf* shelf = GetTargetShelf();
    if (shelf) {
        shelf->SetOutfit(GetName());
        if (CorvaneGrid* grid = GetGrid()) grid->DeselectItem(shelf);
    }
    DragWidget::StopDrag();
    // The icon goes with the object: the screen's "cancel_drag" removes it, which is no harm here.
    HandleAction(shelf ? L"stop_drag" : L"cancel_drag", GetName(), WidgetValue(this));
    RemoveSelf();
}
