/*
 * Keeps a shelf's stock as one outfit name and a count between 0 and the capacity, which is the
 * number of slots in its type. Joining the widget tree sets the capacity and builds the slot
 * children, so that has to happen before SetOutfit can fill anything. Stock changes update the
 * frame; a new outfit or a change of draggability also asks for the refresh task.
 */
#include "world/shop/Shelf.h"

#include <algorithm>

#include "core/StringUtil.h"
#include "data/AssetManager.h"
#include "gamedata/ItemStats.h"
#include "world/grid/Task.h"

Shelf::Shelf(const std::wstring& type) : CorvaneProp(type) {}

std::span<const PropertyRow<Shelf>> Shelf::PropertyRows() {
    using Row = PropertyRow<Shelf>;
    static constexpr Row kRows[] = {
        Row::Member<&Shelf::m_outfit>(L"outfit"),
        Row::Member<&Shelf::m_quantity>(L"quantity"),
        Row::Member<&Shelf::m_capacity>(L"capacity"),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool Shelf::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out) || CorvaneProp::FindProperty(name, out);
}

void Shelf::OnAddedToManager(WidgetManager* manager) {
    CorvaneProp::OnAddedToManager(manager);
    const auto* type = dynamic_cast<const PROP_TYPE*>(FindType());
    const size_t count = type ? type->slots.size() : 0;
    m_capacity = int(count);
    // Stock held from before is cut to the slots there are: 5 pieces on a type with 3 slots become
    // 3.
    m_quantity = std::min(m_quantity, m_capacity);
    for (size_t i = 0; i < count; ++i) {
        // A kept slot counts only while its variable still holds a widget whose parent is this
        // shelf; otherwise a new child is made and the variable replaced.
        const std::wstring name = WideFormat(L"slot%d", int(i));
        // A shelf that comes back into the tree keeps the slots it made the first time.
        if (const PropertyValue* kept = FindVariable(name); kept && kept->ToWidget() && kept->ToWidget()->GetParent() == this)
            continue;
        const PROP_SLOT& slot = type->slots[i];
        auto* child = new DynamicWidget(slot.x, slot.y, slot.mask.empty() ? nullptr : AssetManager::GetImage(slot.mask), 1.0f);
        // Not a spawned child: replaying the shelf's script at every change of stock must not take
        // its slots away.
        child->SetIdName(name);
        SetVariable(name, WidgetValue(child));
        AddWidget(child);
    }
}

void Shelf::SetOutfit(const std::wstring& name) {
    m_outfit = name;
    // Before the slots are counted the capacity is 0, and a named outfit would then get no pieces.
    m_quantity = name.empty() ? 0 : m_capacity;
    UpdateFrame();
    StartRefresh();
}

void Shelf::AddOutfit() {
    if (m_quantity >= m_capacity) return;
    ++m_quantity;
    UpdateFrame();
}

void Shelf::RemoveOutfit() {
    if (m_quantity <= 0) return;
    --m_quantity;
    UpdateFrame();
}

void Shelf::SetDraggable(bool on, bool stopDrag) {
    CorvaneProp::SetDraggable(on, stopDrag);
    StartRefresh();
}

void Shelf::StartRefresh() {
    if (!TaskExists(kRefreshTask)) return;
    const TaskSequence* root = GetTaskSequence();
    if (!root) return;
    const auto& pending = root->GetPending();
    // Only waiting tasks are compared, so a refresh already running does not block a new one,
    // which will show the later stock.
    if (std::any_of(pending.begin(), pending.end(), [](const Task* t) { return t->GetName() == kRefreshTask; })) return;
    AddTask(CreateTask(kRefreshTask), 0.5f);
}
