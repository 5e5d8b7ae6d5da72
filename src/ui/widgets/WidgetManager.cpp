/*
 * Routes application input, update passes, drawing and focus changes into the widget tree of which
 * the manager is the root. Mouse input first passes through GetWidgetAtForPointer, which picks the
 * pointer record that then acts on it, while keys go to the focused widget. Update and draw passes
 * both start from InitFlags, so they share the focus masks and the masks of the top modal layer.
 * Pushing or removing the top layer goes through ApplyModalLayer, which keeps the current modal
 * widget and masks in step with the stack. Widgets leaving the tree must be taken out through
 * ForgetWidget and OnWidgetDetached, because focus, pointers and layers hold plain pointers.
 */
#include "ui/widgets/WidgetManager.h"

#include <algorithm>

#include "data/PropertyValue.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "ui/widgets/ClickListener.h"
#include "ui/widgets/UiHost.h"
#include "ui/widgets/Widget.h"

// The host is the application's, installed before it makes its manager; a manager without an
// application has none, and nothing pauses it.
WidgetManager::WidgetManager(ToviAppBase* app) : m_app(app), m_host(app ? &GetUiHost() : nullptr) {
    m_manager = this;
    // The base layer makes back() valid at all times, and its zero masks take nothing from the
    // widgets.
    m_modalLayers.push_back({nullptr, nullptr, 0, 0});
}

WidgetManager::~WidgetManager() {
    // The children leave before the pointers and layers that may still name them.
    WidgetContainer::RemoveAllWidgets(false, false);
}

void WidgetManager::SetScreenMapping(const Rect& dest, const Rect& source) {
    m_dest = dest;
    m_source = source;
    // The margin before dest is counted again after it: x 100 and width 800 give a full width of
    // 1000.
    m_width = dest.width + 2 * dest.x;
    m_height = dest.height + 2 * dest.y;
}

void WidgetManager::WindowToScreen(int x, int y, int& outX, int& outY) const {
    // Multiplying before dividing keeps the integer precision. With a source of x 0, width 400 and
    // a dest of x 100, width 800, x 50 becomes 50 * 800 / 400 + 100 = 200. A source without width
    // passes x through instead of dividing by zero.
    outX = m_source.width ? (x - m_source.x) * m_dest.width / m_source.width + m_dest.x : x;
    outY = m_source.height ? (y - m_source.y) * m_dest.height / m_source.height + m_dest.y : y;
}

uint32_t WidgetManager::GetBaseFlags() const {
    if (m_appHasFocus) return m_baseFlags;
    // Removal comes last, so a bit in both masks ends up cleared.
    return (m_baseFlags | m_noFocusAdd) & ~m_noFocusRemove;
}

PassFlags WidgetManager::InitFlags() const {
    PassFlags f;
    f.flags = GetBaseFlags();
    f.belowModal = (f.flags | m_belowModalAdd) & ~m_belowModalRemove;
    // Without a modal widget nothing lies below one, so the pass starts as already past it;
    // otherwise DrawChildren sets this on reaching the modal widget.
    f.pastModal = m_modalWidget == nullptr;
    return f;
}

namespace {

// Numbers the pass for the time it runs and gives its scripts their budget; a nested pass (a
// widget updating the tree from its own update) is part of the outer one.
struct UpdatePassScope {
    uint32_t& current;
    uint32_t outer;
    UpdatePassScope(uint32_t& pass, uint32_t& last, ScriptBudget& budget, bool smooth) : current(pass), outer(pass) {
        if (current == 0) {
            // 0 means that no pass is running, so a counter that wraps around moves on to 1.
            if (++last == 0) ++last;
            current = last;
            // Scripts run in the smooth pass: there the passes take turns.
            budget.BeginPass(current, smooth, PropertyValue::CharactersMade());
        }
    }
    // A nested scope puts back the outer pass's own number; only the outermost one returns it to
    // 0.
    ~UpdatePassScope() { current = outer; }
};

}  // namespace

bool WidgetManager::UpdateWidgets() {
    PassFlags f = InitFlags();
    UpdatePassScope pass(m_updatePass, m_lastUpdatePass, m_scriptBudget, false);
    UpdateAll(f);
    // The flag stays up until DrawWidgets lowers it, so true may also stem from a request made
    // before this pass.
    return m_dirty;
}

int WidgetManager::QuietTicks() const { return HasPressedButtons() ? 0 : SubtreeQuietTicks(); }

bool WidgetManager::UpdateFrameSmooth(float fraction) {
    PassFlags f = InitFlags();
    UpdatePassScope pass(m_updatePass, m_lastUpdatePass, m_scriptBudget, true);
    UpdateSmoothAll(f, fraction);
    return m_dirty;
}

void WidgetManager::DrawChildren(Graphics& g, PassFlags& f) {
    for (Widget* child = GetFirstChild(); child; child = child->GetNextSibling()) {
        // Tested before visibility, so that even a hidden modal widget ends the part of the tree
        // below it. The flags are shared by reference, and the later siblings see the change.
        if (child == m_modalWidget) f.pastModal = true;
        if (!child->m_visible) continue;
        // Each child gets its own copy, so one child's translation does not add to the next one's.
        Graphics moved(g);
        moved.Translate(child->m_x, child->m_y);
        child->DrawAll(f, &moved);
    }
}

bool WidgetManager::DrawWidgets() {
    if (!m_dirty) return false;
    PassFlags f = InitFlags();
    // Nothing shows through where no widget paints: the screen starts as transparent black.
    if (m_drawImage) m_drawImage->ClearRect(Rect(0, 0, m_drawImage->GetWidth(), m_drawImage->GetHeight()));
    Graphics g(m_drawImage);
    // This points at a local, so it must be null again before the function returns.
    m_currentGraphics = &g;
    DrawChildren(g, f);
    m_currentGraphics = nullptr;
    // Lowered after the whole tree is drawn: a SetDirty call made during the draw does not bring
    // another one.
    m_dirty = false;
    return true;
}

// The target is not cleared first and m_currentGraphics is not set, so the caller's earlier
// content stays beneath the widgets.
void WidgetManager::DrawTo(Graphics* g) {
    PassFlags f = InitFlags();
    DrawChildren(*g, f);
}

bool WidgetManager::KeyChar(wchar_t ch) {
    if (m_focus) m_focus->KeyChar(ch);
    return true;
}

bool WidgetManager::KeyDown(int key) {
    // A key outside 0 to 254 has no place in the table but still reaches the focused widget.
    if (key >= 0 && key < kKeyCount) m_keyDown[key] = true;
    if (m_focus) m_focus->KeyDown(key);
    return true;
}

bool WidgetManager::KeyUp(int key) {
    if (key >= 0 && key < kKeyCount) m_keyDown[key] = false;
    if (m_focus) m_focus->KeyUp(key);
    return true;
}

void WidgetManager::ClearKeyTable() { std::fill(std::begin(m_keyDown), std::end(m_keyDown), false); }

void WidgetManager::OnAppFocusGained() {
    if (m_appHasFocus) return;
    m_appHasFocus = true;
    if (m_focus) m_focus->OnFocusGained();
}

void WidgetManager::OnAppFocusLost() {
    if (!m_appHasFocus) return;
    for (auto& [id, pointer] : m_pointers) pointer->ClearPressedButtons();
    // Keys held when the window loses the focus would never see their key-up.
    for (int key = 0; key < kKeyCount; ++key) {
        // KeyUp both clears the entry and tells the focused widget, which must happen before that
        // widget hears OnFocusLost below.
        if (m_keyDown[key]) KeyUp(key);
    }
    m_appHasFocus = false;
    // m_focus itself is kept, so OnAppFocusGained can tell the same widget when the window is
    // active again.
    if (m_focus) m_focus->OnFocusLost();
}

void WidgetManager::MouseMove(int x, int y) {
    Widget* found = nullptr;
    float localX = 0, localY = 0;
    // A pointer can come back with a null widget: it was over one earlier and now has to learn
    // that it is over none.
    if (PointerState* pointer = GetWidgetAtForPointer(x, y, kMouseSource, &found, &localX, &localY)) {
        pointer->MouseMove(x, y, found, static_cast<int>(localX), static_cast<int>(localY));
    }
}

void WidgetManager::MouseDown(int x, int y, int clickCount) {
    Widget* found = nullptr;
    float localX = 0, localY = 0;
    // Looked up before the listeners run. The record outlives whatever they do to the tree, since
    // records are kept as long as the manager.
    PointerState* pointer = GetWidgetAtForPointer(x, y, kMouseSource, &found, &localX, &localY);
    // A listener may drop another one (or itself) while it is told: only those still listening hear.
    const std::vector<ClickListener*> listeners = m_clickListeners;
    // Compares addresses only, so a listener that was removed and freed is never dereferenced.
    auto listening = [this](ClickListener* l) {
        return std::find(m_clickListeners.begin(), m_clickListeners.end(), l) != m_clickListeners.end();
    };
    for (ClickListener* l : listeners) {
        if (listening(l)) l->OnPress();
    }
    if (pointer) pointer->MouseDown(x, y, clickCount);
    // The same snapshot is used again, so a listener added during the press first hears of the
    // next one. Listeners are told even when no pointer took the press.
    for (ClickListener* l : listeners) {
        if (listening(l)) l->OnRelease();
    }
}

void WidgetManager::MouseUp(int x, int y, int clickCount) {
    Widget* found = nullptr;
    float localX = 0, localY = 0;
    if (PointerState* pointer = GetWidgetAtForPointer(x, y, kMouseSource, &found, &localX, &localY)) {
        pointer->MouseUp(x, y, clickCount);
    }
}

void WidgetManager::MouseWheel(int notches) { GetPointer(0)->MouseWheel(notches); }

void WidgetManager::ReleaseAllPointers() {
    for (auto& [id, pointer] : m_pointers) pointer->ReleaseButtons();
}

bool WidgetManager::ForgetPointerPositions() {
    for (auto& [id, pointer] : m_pointers) pointer->ForgetPosition();
    return true;
}

void WidgetManager::RecheckMouseOver() {
    for (auto& [id, pointer] : m_pointers) pointer->RecheckOverWidget();
}

PointerState* WidgetManager::GetPointer(int id) {
    // The map may grow, but the record is held by unique_ptr and its address stays the same.
    std::unique_ptr<PointerState>& pointer = m_pointers[id];
    if (!pointer) pointer = std::make_unique<PointerState>(*this, id);
    return pointer.get();
}

void WidgetManager::GetPointerPosition(int id, int& x, int& y) const {
    // Uses find rather than GetPointer, so that asking for a position does not create a record.
    const auto it = m_pointers.find(id);
    x = it == m_pointers.end() ? 0 : it->second->GetX();
    y = it == m_pointers.end() ? 0 : it->second->GetY();
}

PointerState* WidgetManager::GetWidgetAtForPointer(int x, int y, int source, Widget** outWidget, float* outX,
                                                   float* outY) {
    if (outWidget) *outWidget = nullptr;
    const auto known = m_sources.find(source);
    // An ignored source leaves before the search, with outX and outY untouched.
    if (known != m_sources.end() && known->second == kIgnoredSource) return nullptr;
    Widget* found = GetEnabledWidgetAt(float(x), float(y), outX, outY);
    if (outWidget) *outWidget = found;
    if (!found) {
        // A source gets its entry on its first hit. Before that a miss returns null; afterwards a
        // miss returns the record with a null widget.
        if (known == m_sources.end()) return nullptr;
        const auto pointer = m_pointers.find(static_cast<int>(known->second));
        return pointer == m_pointers.end() ? nullptr : pointer->second.get();
    }
    // Whatever the source, a hit assigns it to pointer 0.
    m_sources[source] = 0;
    PointerState* pointer = GetPointer(0);
    pointer->SetSeen();
    return pointer;
}

bool WidgetManager::HasPressedButtons() const {
    return std::any_of(m_pointers.begin(), m_pointers.end(),
                       [](const auto& entry) { return entry.second->GetHeldButtons() != 0; });
}

void WidgetManager::SetFocus(Widget* widget) {
    if (widget == m_focus) return;
    Widget* old = m_focus;
    // Cleared before the call, so that the old widget no longer counts as focused while it handles
    // the loss.
    m_focus = nullptr;
    if (old) old->OnFocusLost();
    // A widget that is not in this manager's tree cannot take the focus, and the old one has lost
    // it by then.
    if (!widget || widget->GetManager() != this) return;
    m_focus = widget;
    // While the window is inactive the widget is only recorded; OnAppFocusGained tells it later.
    if (m_appHasFocus) widget->OnFocusGained();
}

void WidgetManager::AddModalWidget(Widget* widget) { PushModalLayer(widget, 0, kDefaultBelowModalRemove); }

void WidgetManager::PushModalLayer(Widget* widget, uint32_t belowModalAdd, uint32_t belowModalRemove) {
    // Saved in the layer being covered, and before ApplyModalLayer can clear it. If a field has
    // the focus when a dialog comes, the base layer remembers the field and RemoveModalWidget
    // gives it back.
    m_modalLayers.back().savedFocus = m_focus;
    m_modalLayers.push_back({widget, nullptr, belowModalAdd, belowModalRemove});
    ApplyModalLayer(m_modalLayers.back());
}

void WidgetManager::ApplyModalLayer(const ModalLayer& layer) {
    // The layer is read completely before any widget is told: PushModalLayer passes a reference
    // into m_modalLayers, which a callback that pushes another layer could leave dangling.
    m_modalWidget = layer.widget;
    m_belowModalAdd = layer.belowModalAdd;
    m_belowModalRemove = layer.belowModalRemove;
    if (m_modalWidget) {
        GetPointer(m_modalWidget->m_pointerId)->LeaveIfBelowModal(m_belowModalAdd, m_belowModalRemove);
    }
    // Only a focus that comes before the modal widget is taken away; one inside or after it stays.
    if (m_focus && (m_belowModalRemove & kPassFocus) && ComesBefore(m_focus, m_modalWidget)) {
        Widget* old = m_focus;
        m_focus = nullptr;
        old->OnFocusLost();
    }
    if (m_belowModalRemove & kPassMouse) ReleaseAllPointers();
    RecheckMouseOver();
}

void WidgetManager::RemoveModalWidget(Widget* widget) {
    // With fewer than two layers only the base is left, and that must stay.
    if (!widget || m_modalLayers.size() < 2) return;
    if (m_modalLayers.back().widget != widget) {
        // A lower layer goes quietly: the top one still rules.
        for (size_t i = m_modalLayers.size() - 1; i-- > 1;) {
            if (m_modalLayers[i].widget == widget) {
                m_modalLayers.erase(m_modalLayers.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
        return;
    }
    m_modalLayers.pop_back();
    // A copy, because callbacks during ApplyModalLayer may change the stack while savedFocus is
    // still needed.
    const ModalLayer top = m_modalLayers.back();
    ApplyModalLayer(top);
    // The saved widget gets the focus back only if no other widget holds it now.
    if (!m_focus && top.savedFocus) {
        m_focus = top.savedFocus;
        m_focus->OnFocusGained();
    }
}

void WidgetManager::ForgetWidget(Widget* widget) {
    for (auto& [id, pointer] : m_pointers) pointer->ForgetWidget(widget);
    if (widget == m_focus) {
        m_focus = nullptr;
        widget->OnFocusLost();
    }
    if (widget == m_modalWidget) m_modalWidget = nullptr;
}

void WidgetManager::OnWidgetDetached(Widget* widget) {
    for (ModalLayer& layer : m_modalLayers) {
        // Done before the layers are removed, or RemoveModalWidget could hand the focus back to
        // the widget that is leaving.
        if (layer.savedFocus == widget) layer.savedFocus = nullptr;
    }
    // A modal widget that leaves the tree by itself takes its layer along, as its removal as a
    // dialog would: a layer kept would name a widget about to be freed.
    while (std::any_of(m_modalLayers.begin() + 1, m_modalLayers.end(),
                       [widget](const ModalLayer& layer) { return layer.widget == widget; })) {
        // Each call drops one layer, so a widget pushed several times takes several rounds.
        RemoveModalWidget(widget);
    }
}

void WidgetManager::AddClickListener(ClickListener* listener) {
    if (!listener) return;
    // A second registration is ignored, so a listener hears each press once.
    if (std::find(m_clickListeners.begin(), m_clickListeners.end(), listener) != m_clickListeners.end()) return;
    m_clickListeners.push_back(listener);
}

void WidgetManager::RemoveClickListener(ClickListener* listener) { std::erase(m_clickListeners, listener); }

Widget* WidgetManager::FindWidgetAtWithFlags(WidgetContainer* container, float x, float y, float* outX, float* outY) {
    return container->FindWidgetAt(x, y, GetBaseFlags(), outX, outY);
}

Widget* WidgetManager::GetEnabledWidgetAt(float x, float y, float* outX, float* outY) {
    Widget* found = FindWidgetAtWithFlags(this, x, y, outX, outY);
    // A disabled widget still covers what lies under it: the search is not continued below, and
    // the answer is null.
    return found && !found->m_disabled ? found : nullptr;
}

bool WidgetManager::IsAppPaused() const { return m_host && m_host->GetPauseCount() > 0; }

int WidgetManager::GetWidgetId(const Widget* widget) const { return widget->m_id; }
bool WidgetManager::IsModal(const Widget* widget) const { return widget->IsModal(); }
bool WidgetManager::Holds(const Widget* widget) const { return widget->GetManager() == this; }
bool WidgetManager::IsLive(const Widget* widget) const { return IsLiveWidget(widget); }
void WidgetManager::OnDialogAdded(Widget* dialog) { dialog->OnDialogAdded(); }

void WidgetManager::DeleteWidget(Widget* widget) {
    if (IsLiveWidget(widget)) delete widget;
}
