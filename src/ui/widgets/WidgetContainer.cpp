/*
 * Keeps child widgets in a doubly linked list, bottom to top, and walks that list recursively to
 * update, draw, hit test and convert coordinates. List changes go through LinkAfter and Unlink,
 * except in SortByZOrder, which rewrites the links itself. Between them these two keep the child
 * count, the cached pass order and the cursor of a running update in step, so children may come
 * and go while UpdateAll or UpdateSmoothAll is on them. Adding links a widget before its hooks
 * run; removing unlinks it before its hooks run. The passes combine each node's masks into the
 * flags on the way down and put the flags back on leaving.
 */
#include "ui/widgets/WidgetContainer.h"

#include <algorithm>
#include <cstddef>

#include "app/WidgetRoot.h"
#include "core/DebugLog.h"
#include "render/Graphics.h"
#include "ui/widgets/Widget.h"
#include "ui/widgets/WidgetManager.h"

namespace {

// Set by the outermost AddWidget into a live tree: the pointers are rechecked and the screen
// marked dirty once, after every nested addition of the same call.
bool gAddingWidget = false;

// Remove wins where a bit stands in both masks: flags 3 with add 4 and remove 2 become (3 | 4) &
// ~2 = 5. Both words change, because a modal widget deeper in the subtree may switch the pass from
// one to the other.
void CombineMasks(PassFlags& f, uint32_t add, uint32_t remove) {
    f.flags = (f.flags | add) & ~remove;
    f.belowModal = (f.belowModal | add) & ~remove;
}

}  // namespace

// During destruction virtual calls stop at this class, so the children leave through
// WidgetContainer::RemoveWidget and not through a subclass's override. Each keeps its own
// delete-when-removed setting, and grandchildren stay with their parents.
WidgetContainer::~WidgetContainer() { RemoveAllWidgets(false, false); }

bool WidgetContainer::IsManager() const { return m_manager && static_cast<const WidgetContainer*>(m_manager) == this; }

// Walks up from this node, so the answer is true when node is this container or one that holds it.
bool WidgetContainer::IsAncestorOrSelf(const WidgetContainer* node) const {
    for (const WidgetContainer* c = this; c; c = c->m_parent) {
        if (c == node) return true;
    }
    return false;
}

// A null previous puts the widget at the bottom of the list. The widget must be in no list at this
// point, since its old links are overwritten without being followed.
void WidgetContainer::LinkAfter(Widget* widget, Widget* previous) {
    Widget* next = previous ? previous->m_nextSibling : m_firstChild;
    widget->m_previousSibling = previous;
    widget->m_nextSibling = next;
    (previous ? previous->m_nextSibling : m_firstChild) = widget;
    (next ? next->m_previousSibling : m_lastChild) = widget;
    PassOrderChanged();
    // A node with a child is never marked idle in its parent's pass order, so the first child
    // arriving has to invalidate that order, as does the last one leaving in Unlink.
    if (++m_childCount == 1) UpdateWorkChanged();
}

void WidgetContainer::Unlink(Widget* widget) {
    // A pass standing on this widget would lose its way once the links are cleared below. The
    // cursor takes the next sibling now, and the flag tells the loop not to step again, which
    // would skip that sibling.
    if (m_cursor == widget) {
        m_cursor = widget->m_nextSibling;
        m_cursorAdvanced = true;
    }
    Widget* previous = widget->m_previousSibling;
    Widget* next = widget->m_nextSibling;
    (previous ? previous->m_nextSibling : m_firstChild) = next;
    (next ? next->m_previousSibling : m_lastChild) = previous;
    widget->m_previousSibling = widget->m_nextSibling = nullptr;
    PassOrderChanged();
    if (--m_childCount == 0) UpdateWorkChanged();
}

void WidgetContainer::UpdateWorkChanged() {
    if (m_parent) m_parent->PassOrderChanged();
}

// The cache appears once there are 16 children and then stays, even if the count falls below that.
// A new one has changes 1 and builtAt 0, so its first use fills it.
WidgetContainer::PassOrder* WidgetContainer::PreparePassOrder() {
    if (!m_passOrder) {
        if (m_childCount < kPassOrderChildren) return nullptr;
        m_passOrder = std::make_unique<PassOrder>();
    }
    PassOrder& order = *m_passOrder;
    if (order.builtAt != order.changes) {
        order.entries.clear();
        order.entries.reserve(m_childCount);
        for (Widget* c = m_firstChild; c; c = c->m_nextSibling) {
            const bool idle = !c->m_firstChild && c->UpdateIsIdle();
            // Widgets are aligned to more than one byte, so bit 0 of the address is free to hold
            // the idle mark.
            order.entries.push_back(reinterpret_cast<uintptr_t>(c) | (idle ? PassOrder::kIdle : 0));
        }
        order.builtAt = order.changes;
    }
    return &order;
}

// Searches down from the top past higher z-orders and stops above the equals: a 5 joining 0, 5, 5,
// 9 lands between the second 5 and the 9.
void WidgetContainer::InsertFromBack(Widget* widget) {
    Widget* after = m_lastChild;
    while (after && after->m_zOrder > widget->m_zOrder) after = after->m_previousSibling;
    LinkAfter(widget, after);
}

// The mirror of InsertFromBack: a 5 joining 0, 5, 5, 9 lands between the 0 and the first 5. If no
// child has an equal or higher z-order, the widget goes on top.
void WidgetContainer::InsertFromFront(Widget* widget) {
    Widget* before = m_firstChild;
    while (before && before->m_zOrder < widget->m_zOrder) before = before->m_nextSibling;
    LinkAfter(widget, before ? before->m_previousSibling : m_lastChild);
}

int WidgetContainer::GetDepth() const {
    int depth = 0;
    for (const WidgetContainer* c = m_parent; c; c = c->m_parent) ++depth;
    return depth;
}

bool WidgetContainer::HasRoomFor(const Widget& widget) const {
    // Room is the number of levels the widget may have beneath it. At depth 254 it is 256 - 254 -
    // 1 = 1, so children fit but grandchildren do not; at depth 256 it is -1 and nothing fits.
    const int room = kMaxTreeDepth - GetDepth() - 1;
    if (room < 0) return false;
    if (!widget.m_firstChild) return true;
    // The subtree's height, without recursing.
    std::vector<std::pair<const WidgetContainer*, int>> pending{{&widget, 0}};
    while (!pending.empty()) {
        const auto [node, level] = pending.back();
        pending.pop_back();
        if (level > room) return false;
        for (const Widget* c = node->m_firstChild; c; c = c->m_nextSibling) pending.emplace_back(c, level + 1);
    }
    return true;
}

// The checks that can refuse the widget come before it leaves its old parent, so a refusal for
// depth or for a cycle leaves it where it was.
void WidgetContainer::AddWidget(Widget* widget) {
    if (!widget || widget->m_parent == this) return;
    // A widget holding this container would hang in its own subtree.
    if (IsAncestorOrSelf(widget)) return;
    if (!HasRoomFor(*widget)) {
        if (!m_warnedDepth) {
            m_warnedDepth = true;
            WriteLogLine(L"WidgetContainer: a widget refused: the tree would grow deeper than " +
                             std::to_wstring(kMaxTreeDepth) + L" levels",
                         true);
        }
        return;
    }
    // One widget, one parent: taken from the old one as DetachSelf would, so it is not deleted.
    if (widget->m_parent) {
        const bool deleteWhenRemoved = widget->m_deleteWhenRemoved;
        // Cleared for the move only, since OnRemovedFromParent would otherwise queue for deletion
        // a widget that is about to live on here. The saved value is put back right after.
        widget->m_deleteWhenRemoved = false;
        widget->m_parent->RemoveWidget(widget);
        widget->m_deleteWhenRemoved = deleteWhenRemoved;
        if (widget->m_parent) return;  // the old parent refused to let go
    }
    // Held in a local because the hooks below may take this container out of its tree and change
    // m_manager before the closing steps run.
    WidgetManager* manager = m_manager;
    const bool outermost = manager && !gAddingWidget;
    if (outermost) gAddingWidget = true;

    InsertFromBack(widget);
    // Stamped before any hook runs, so a pass already under way recognises the newcomer and leaves
    // it for the next one. Without a manager the stamp is 0, which never makes a widget wait.
    widget->m_addedInPass = m_manager ? m_manager->m_updatePass : 0;
    widget->m_manager = m_manager;
    widget->m_parent = this;
    // Without force a null owner changes nothing, so a widget that brings its own pause owner
    // keeps it when this container has none.
    widget->SetPauseOwner(m_pauseOwner, false);
    widget->OnAddedToParent(this);
    // OnAddedToParent may already have removed the widget or moved it elsewhere, hence the second
    // look at its parent.
    if (m_manager && widget->m_parent == this) widget->OnAddedToManager(m_manager);

    if (outermost) {
        gAddingWidget = false;
        if (manager->m_recheckMouse) {
            manager->m_recheckMouse = false;
            manager->RecheckMouseOver();
        }
        manager->m_dirty = true;
    }
    // A removal requested before the widget was fully in place is carried out here, after its
    // hooks have run.
    if (widget->m_removalRequested && widget->m_parent == this) RemoveWidget(widget);
}

// The widget is out of the list and has no parent before any hook runs, so a hook that asks for
// the same removal again finds nothing to do. It is still used after OnRemovedFromParent, which
// relies on deletion being deferred and not immediate.
void WidgetContainer::RemoveWidget(Widget* widget) {
    if (!widget || widget->m_parent != this) return;
    Unlink(widget);
    widget->m_removalRequested = false;
    widget->m_parent = nullptr;
    widget->DetachFromManager();
    widget->OnRemovedFromParent(this);
    widget->SetPauseOwner(nullptr, true);
}

void WidgetContainer::RemoveAllWidgets(bool setDeleteFlag, bool recurse) {
    // The first child is read afresh each round because removal hooks may change the list, which
    // would leave a saved next pointer stale.
    while (Widget* child = m_firstChild) {
        if (setDeleteFlag) child->m_deleteWhenRemoved = true;
        RemoveWidget(child);
        // An override that keeps the child would make this loop endless.
        if (m_firstChild == child) WidgetContainer::RemoveWidget(child);
        // The child is emptied after it has left, so it must outlive its own removal; the deferred
        // deletion provides for that.
        if (recurse) child->RemoveAllWidgets(setDeleteFlag, recurse);
    }
}

// Moves the widget to the top of its own z-order only; siblings with a higher one stay above it.
void WidgetContainer::BringToFront(Widget* widget) {
    // Only a child moves: linking a stranger in would give it two lists.
    if (!widget || widget->m_parent != this) return;
    Unlink(widget);
    InsertFromBack(widget);
    widget->OnZOrderChanged();
}

void WidgetContainer::SendToBack(Widget* widget) {
    if (!widget || widget->m_parent != this) return;
    Unlink(widget);
    InsertFromFront(widget);
    widget->OnZOrderChanged();
}

// Places the widget whatever its z-order, so the list may no longer be sorted; a later
// SortByZOrder can undo the placement. Passing the same widget twice is ignored, as it would be
// linked after itself.
void WidgetContainer::PutInFront(Widget* widget, Widget* other) {
    if (!widget || !other || widget == other || widget->m_parent != this || other->m_parent != this) return;
    Unlink(widget);
    LinkAfter(widget, other);
    widget->OnZOrderChanged();
}

void WidgetContainer::PutBehind(Widget* widget, Widget* other) {
    if (!widget || !other || widget == other || widget->m_parent != this || other->m_parent != this) return;
    Unlink(widget);
    // The sibling below other is read after Unlink. If the widget stood directly below other,
    // reading it earlier would give the widget itself and link it to itself.
    LinkAfter(widget, other->m_previousSibling);
    widget->OnZOrderChanged();
}

// Sorts a copy and then rewrites the links from bottom to top. The cursor is left alone, so a
// running pass carries on from its child's new place.
void WidgetContainer::SortByZOrder() {
    std::vector<Widget*> children = GetChildren();
    std::stable_sort(children.begin(), children.end(),
                     [](const Widget* a, const Widget* b) { return a->m_zOrder < b->m_zOrder; });
    Widget* previous = nullptr;
    for (Widget* child : children) {
        child->m_previousSibling = previous;
        child->m_nextSibling = nullptr;
        (previous ? previous->m_nextSibling : m_firstChild) = child;
        previous = child;
    }
    m_lastChild = previous;
    if (!previous) m_firstChild = nullptr;
    // The links were rewritten without LinkAfter or Unlink, so the cached order has to be
    // invalidated here.
    PassOrderChanged();
}

std::vector<Widget*> WidgetContainer::GetChildren() const {
    std::vector<Widget*> children;
    children.reserve(m_childCount);
    for (Widget* c = m_firstChild; c; c = c->m_nextSibling) children.push_back(c);
    return children;
}

void WidgetContainer::SetZOrder(int zOrder) {
    m_zOrder = zOrder;
    RequestRedraw();
}

void WidgetContainer::SetClipChildren(bool clip) {
    m_clipChildren = clip;
    RequestRedraw();
}

// Stops at a node that already has this owner, without looking at its subtree. Clearing the owner
// takes force, which RemoveWidget uses and AddWidget does not.
void WidgetContainer::SetPauseOwner(WidgetContainer* owner, bool force) {
    if (owner == m_pauseOwner || (!owner && !force)) return;
    m_pauseOwner = owner;
    for (Widget* c = m_firstChild; c; c = c->m_nextSibling) c->SetPauseOwner(owner, force);
}

// A node with a pause owner leaves the answer to it, and the owner may in turn defer to its own;
// the application's pause is asked about only where that chain ends.
bool WidgetContainer::IsPaused() const {
    if (m_pauseOwner) return m_pauseOwner->IsPaused();
    return m_manager && m_manager->IsAppPaused();
}

// Stays 0 until the default Update has run once, because only that run shows that the class does
// not override it.
int WidgetContainer::OwnQuietTicks() const { return m_updateDoesNothing ? WidgetRoot::kQuietForever : 0; }

int WidgetContainer::SubtreeQuietTicks() const {
    // The manager and a paused node count as quiet themselves, but their children are still asked,
    // since a child may have another pause owner. Children answering 30 and 12 under a quiet node
    // give 12, and a 0 ends the search.
    int quiet = IsManager() || IsPaused() ? WidgetRoot::kQuietForever : OwnQuietTicks();
    for (const Widget* c = m_firstChild; c && quiet > 0; c = c->m_nextSibling)
        quiet = std::min(quiet, c->SubtreeQuietTicks());
    return quiet;
}

void WidgetContainer::UpdateUnlessPaused() {
    if (!IsPaused()) Update();
}

void WidgetContainer::UpdateSmoothUnlessPaused(float fraction) {
    if (!IsPaused()) UpdateSmooth(fraction);
}

// Climbs to the root, and only there is the manager told. In a tree without a manager the request
// has no effect.
void WidgetContainer::RequestRedraw() {
    if (m_parent) {
        m_parent->RequestRedraw();
    } else if (m_manager) {
        m_manager->SetDirty();
    }
}

// With thousands of children each one's first touch would wait on memory, one after another.
// While a child updates, the lines of the second one after it are asked for, and the next one,
// whose lines were asked for a step before, asks for what it reads elsewhere. The update pass
// reads little of each widget; the smooth pass, where scripts run, reads most of it.
void WidgetContainer::PrefetchAhead(const Widget& child) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // Every pass reads the container's fields and then the sibling links: one after the other, in
    // a widget's first two lines.
    static_assert(offsetof(Widget, m_previousSibling) == sizeof(WidgetContainer) &&
                  offsetof(Widget, m_nextSibling) == offsetof(Widget, m_previousSibling) + sizeof(Widget*) &&
                  offsetof(Widget, m_nextSibling) + sizeof(Widget*) <= 2 * 64);
#pragma GCC diagnostic pop
    const Widget* next = child.m_nextSibling;
    if (!next) return;
    if (const Widget* second = next->m_nextSibling) {
        const char* at = reinterpret_cast<const char*>(second);
        // Covers 1664 / 64 = 26 cache lines. Prefetching past the end of a smaller widget is
        // harmless, as a prefetch does not fault.
        for (size_t offset = 0; offset < kUpdateBytes; offset += 64) __builtin_prefetch(at + offset);
    }
    next->PrefetchForUpdate();
}

void WidgetContainer::UpdateAll(PassFlags& f) {
    // The flag words are restored on the way out so that this node's masks do not reach its
    // siblings. pastModal is deliberately not restored: once set, it holds for whatever the pass
    // visits later.
    const PassFlags saved = f;
    CombineMasks(f, m_addMask, m_removeMask);
    if (!m_manager) {
        f.flags = saved.flags;
        f.belowModal = saved.belowModal;
        return;
    }
    if ((f.Effective() & kPassUpdate) && !IsManager()) UpdateUnlessPaused();
    // Prepared after the node's own Update, which may have added or removed children.
    const PassOrder* order = PreparePassOrder();
    const uint32_t built = order ? order->builtAt : 0;
    size_t at = 0;
    // The cursor survives a child removing itself (or a sibling) during its own pass.
    m_cursor = m_firstChild;
    while (m_cursor) {
        Widget* child = m_cursor;
        m_cursorAdvanced = false;
        if (m_manager && child == m_manager->GetModalWidget()) f.pastModal = true;
        // While nothing changed, entry `at` is the cursor, and a child whose update would do
        // nothing is left untouched: its next sibling is the next entry.
        if (order && order->changes == built && (order->entries[at] & PassOrder::kIdle)) {
            ++at;
            m_cursor = at < order->entries.size() ? reinterpret_cast<Widget*>(order->entries[at]) : nullptr;
            continue;
        }
        // One added during this pass waits for the next.
        if (child->m_addedInPass == 0 || !m_manager || child->m_addedInPass != m_manager->m_updatePass) child->UpdateAll(f);
        // Unlink has already moved the cursor if the child left the list; stepping again would
        // pass over a sibling.
        if (!m_cursorAdvanced) m_cursor = m_cursor ? m_cursor->m_nextSibling : nullptr;
        ++at;
    }
    m_cursorAdvanced = true;
    f.flags = saved.flags;
    f.belowModal = saved.belowModal;
}

void WidgetContainer::UpdateSmoothAll(PassFlags& f, float fraction) {
    const PassFlags saved = f;
    CombineMasks(f, m_addMask, m_removeMask);
    if (!m_manager) {
        f.flags = saved.flags;
        f.belowModal = saved.belowModal;
        return;
    }
    // UpdateAll leaves out the manager's own update; here there is no such exception. This pass
    // also visits children without the cached order, so idle ones are not passed over.
    if (f.Effective() & kPassUpdate) UpdateSmoothUnlessPaused(fraction);
    m_cursor = m_firstChild;
    while (m_cursor) {
        Widget* child = m_cursor;
        PrefetchAhead(*child);
        m_cursorAdvanced = false;
        if (m_manager && child == m_manager->GetModalWidget()) f.pastModal = true;
        // One added during this pass waits for the next.
        if (child->m_addedInPass == 0 || !m_manager || child->m_addedInPass != m_manager->m_updatePass) child->UpdateSmoothAll(f, fraction);
        if (!m_cursorAdvanced) m_cursor = m_cursor ? m_cursor->m_nextSibling : nullptr;
    }
    m_cursorAdvanced = true;
    f.flags = saved.flags;
    f.belowModal = saved.belowModal;
}

void WidgetContainer::DrawAll(PassFlags& f, Graphics* g) {
    const PassFlags saved = f;
    CombineMasks(f, m_addMask, m_removeMask);
    // Clipping comes before the state is captured below, so the children are drawn with the clip
    // in force.
    if (m_clipChildren) g->ClipRect(0, 0, m_width, m_height);
    const uint32_t effective = f.Effective();
    const bool draws = (effective & kPassDraw) != 0;
    if (draws) {
        g->SetBatching((effective & kPassBatching) != 0);
        if (effective & kPassBatchLayer) g->AddBatchLayer(m_zOrder);
        g->SetOffscreenLayer((effective & kPassOffscreen) != 0);
    }
    if (!m_firstChild) {
        if (draws) Draw(g);
    } else {
        // Captured before Draw and set again for each child, so neither what Draw changes nor one
        // child's translation carries over to the next. A node without children skips the capture.
        const GraphicsState state = g->GetState();
        if (draws) Draw(g);
        const Widget* modal = m_manager ? m_manager->GetModalWidget() : nullptr;
        // No cursor guards this loop, so drawing code must not change the list: a child that
        // unlinked itself would have a null next link, and the siblings above it would not be
        // drawn.
        for (Widget* child = m_firstChild; child; child = child->m_nextSibling) {
            // Checked before visibility, so a hidden modal widget still switches the children
            // above it to the other flags word.
            if (child == modal) f.pastModal = true;
            if (!child->m_visible) continue;
            g->SetState(state);
            g->Translate(child->m_x, child->m_y);
            child->DrawAll(f, g);
        }
    }
    f.flags = saved.flags;
    f.belowModal = saved.belowModal;
}

// Searches from the top down, the reverse of drawing, and tries a child's descendants before the
// child because they are drawn over it. The out values are in the found widget's own coordinates
// and stay untouched when nothing is found.
Widget* WidgetContainer::FindWidgetAt(float x, float y, uint32_t flags, float* outX, float* outY) {
    flags = (flags | m_addMask) & ~m_removeMask;
    bool belowModal = false;
    for (Widget* child = m_lastChild; child; child = child->m_previousSibling) {
        WidgetManager* manager = child->m_manager;
        if (manager) {
            uint32_t childFlags = (child->m_addMask | flags) & ~child->m_removeMask;
            if (belowModal) childFlags = (childFlags | manager->GetBelowModalAdd()) & ~manager->GetBelowModalRemove();
            if (child->m_visible) {
                const FRect local = child->ParentToLocal(FRect(x, y, 1, 1));
                // The cast truncates toward zero, so a local x of -0.5 is tested as 0.
                if (!child->m_clipChildren || child->Contains(static_cast<int>(local.x), static_cast<int>(local.y))) {
                    if (child->m_firstChild) {
                        if (Widget* found = child->FindWidgetAt(local.x, local.y, childFlags, outX, outY)) return found;
                    }
                    if ((childFlags & kPassMouse) && child->m_mouseVisible && child->HitTest(local.x, local.y)) {
                        if (outX) *outX = local.x;
                        if (outY) *outY = local.y;
                        return child;
                    }
                }
            }
            // Set after the modal widget itself has been tried, so only the siblings beneath it in
            // this list get the manager's below-modal masks.
            if (child == manager->GetModalWidget()) belowModal = true;
        }
    }
    return nullptr;
}

bool WidgetContainer::ComesBefore(const Widget* target, const Widget* limit) const {
    // Iterative depth-first walk: deep trees must not exhaust the stack.
    std::vector<const Widget*> pending;
    // Pushed from last to first so that the first child is popped first; the stack then yields
    // list order, a parent ahead of its children.
    for (const Widget* c = m_lastChild; c; c = c->m_previousSibling) pending.push_back(c);
    while (!pending.empty()) {
        const Widget* node = pending.back();
        pending.pop_back();
        // Tested before target, so the same widget given for both yields false, as does a target
        // that is not in the subtree.
        if (node == limit) return false;
        if (node == target) return true;
        for (const Widget* c = node->m_lastChild; c; c = c->m_previousSibling) pending.push_back(c);
    }
    return false;
}

FRect WidgetContainer::LocalToParent(const FRect& r) const { return FRect(r.x + m_x, r.y + m_y, r.width, r.height); }

FRect WidgetContainer::ParentToLocal(const FRect& r) const { return FRect(r.x - m_x, r.y - m_y, r.width, r.height); }

FRect WidgetContainer::LocalToScreenRect(const FRect& rect) const {
    FRect r = rect;
    // Starts with this node's own offset and includes the root's: local x 5 in a widget at 10
    // inside a root at 100 becomes 115.
    for (const WidgetContainer* c = this; c; c = c->m_parent) r = c->LocalToParent(r);
    return r;
}

FRect WidgetContainer::ScreenToLocalRect(const FRect& rect) const {
    std::vector<const WidgetContainer*> chain;
    for (const WidgetContainer* c = this; c; c = c->m_parent) chain.push_back(c);
    FRect r = rect;
    // Goes from the root down to this node, the exact reverse of LocalToScreenRect. The order
    // matters because ParentToLocal is virtual and an override may do more than subtract an
    // offset.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) r = (*it)->ParentToLocal(r);
    return r;
}

FPoint WidgetContainer::GetScreenPosition() const {
    // The size of 1 by 1 only makes a rectangle for the virtual conversions to work on; the
    // position alone is returned.
    const FRect r = LocalToScreenRect(FRect(0, 0, 1, 1));
    return FPoint(r.x, r.y);
}

FPoint WidgetContainer::ScreenToLocalPoint(float x, float y) const {
    const FRect r = ScreenToLocalRect(FRect(x, y, 1, 1));
    return FPoint(r.x, r.y);
}
