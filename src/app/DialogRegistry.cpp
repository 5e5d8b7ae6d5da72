/*
 * Keeps two views of the same dialogs: a map from id to dialog, and a list that holds each dialog
 * once in the order added. A dialog whose id was taken over by another is in the list alone, so
 * removal by pointer has to search both. Removal clears the entries before it touches the root or
 * queues the deletion; a Forget for the same widget then finds nothing and cannot drop its modal
 * layer a second time.
 */
#include "app/DialogRegistry.h"

#include <algorithm>
#include <iterator>

#include "app/WidgetRoot.h"

DialogRegistry::DialogRegistry(Frame frame) : m_frame(std::move(frame)) {}

Widget* DialogRegistry::GetDialog(int id) const {
    auto it = m_dialogMap.find(id);
    // The map holds plain pointers, so the root is asked whether the widget still exists before it
    // is handed out.
    if (it == m_dialogMap.end() || !m_frame.root().IsLive(it->second)) return nullptr;
    return it->second;
}

void DialogRegistry::AddDialog(Widget* dialog) {
    if (dialog) AddDialogWithId(m_frame.root().GetWidgetId(dialog), dialog);
}

void DialogRegistry::AddDialogWithId(int id, Widget* dialog) {
    if (!dialog) return;
    // Added again: only its id changes. A second entry would be deleted twice, and a second modal
    // layer never dropped.
    if (std::find(m_dialogs.begin(), m_dialogs.end(), dialog) != m_dialogs.end()) {
        // Every old id of the dialog goes first. Entered under 5 and added again under 9, it is
        // found by 9 and no longer by 5.
        for (auto it = m_dialogMap.begin(); it != m_dialogMap.end();)
            it = it->second == dialog ? m_dialogMap.erase(it) : std::next(it);
        m_dialogMap[id] = dialog;
        return;
    }
    // An earlier holder of this id loses its map entry but stays in the list, where RemoveDialog
    // can still find it.
    m_dialogMap[id] = dialog;
    m_dialogs.push_back(dialog);
    WidgetRoot& root = m_frame.root();
    root.AddWidget(dialog);
    // Asked after AddWidget, so that a modal layer is made only for a dialog the root really
    // holds.
    if (root.IsModal(dialog) && root.Holds(dialog)) {
        root.AddModalWidget(dialog);
        m_frame.modalAdded();
    }
    root.OnDialogAdded(dialog);
}

bool DialogRegistry::RemoveDialogById(int id, bool removeWidget, bool deleteIt) {
    auto it = m_dialogMap.find(id);
    if (it == m_dialogMap.end()) return false;
    Widget* dialog = it->second;
    m_dialogMap.erase(it);
    auto listed = std::find(m_dialogs.begin(), m_dialogs.end(), dialog);
    if (listed != m_dialogs.end()) m_dialogs.erase(listed);
    WidgetRoot& root = m_frame.root();
    const bool modal = root.IsModal(dialog);
    // With both flags false the widget stays on the root; only its entries and its modal layer go.
    if (removeWidget || deleteIt) root.RemoveWidget(dialog);
    if (modal) {
        m_frame.modalRemoved();
        root.RemoveModalWidget(dialog);
    }
    // Comes last, after the final use of the pointer in this method.
    if (deleteIt) m_frame.queueDelete(dialog);
    return true;
}

bool DialogRegistry::DeleteDialog(Widget* dialog) {
    if (!dialog) return false;
    const int id = m_frame.root().GetWidgetId(dialog);
    if (GetDialog(id) == dialog) return RemoveDialogById(id, true, true);
    // Entered under another id: that dialog is the one to go, never whatever holds its own id.
    if (std::find(m_dialogs.begin(), m_dialogs.end(), dialog) == m_dialogs.end()) return false;
    RemoveDialog(dialog);
    return true;
}

void DialogRegistry::RemoveDialog(Widget* dialog) {
    if (!dialog) return;
    for (const auto& [id, entry] : m_dialogMap) {
        if (entry == dialog) {
            // This call erases the map entry the loop stands on, so the loop must end right after
            // it. The id is passed by value and outlives the entry.
            RemoveDialogById(id, true, true);
            return;
        }
    }
    // Entered under an id another dialog took over later: still listed, still shown.
    auto listed = std::find(m_dialogs.begin(), m_dialogs.end(), dialog);
    if (listed == m_dialogs.end()) return;
    m_dialogs.erase(listed);
    WidgetRoot& root = m_frame.root();
    root.RemoveWidget(dialog);
    if (root.IsModal(dialog)) root.RemoveModalWidget(dialog);
    m_frame.queueDelete(dialog);
}

std::vector<Widget*> DialogRegistry::ReleaseAll() {
    std::vector<Widget*> dialogs = std::move(m_dialogs);
    // A moved-from vector has no guaranteed content, so it is cleared explicitly. Both containers
    // are empty before the root is called.
    m_dialogs.clear();
    m_dialogMap.clear();
    WidgetRoot& root = m_frame.root();
    // One freed by its owner meanwhile is neither touched nor handed back.
    std::erase_if(dialogs, [&root](Widget* dialog) { return !root.IsLive(dialog); });
    for (Widget* dialog : dialogs) root.RemoveWidget(dialog);
    return dialogs;
}

void DialogRegistry::Forget(Widget* widget) {
    auto listed = std::find(m_dialogs.begin(), m_dialogs.end(), widget);
    if (!widget || listed == m_dialogs.end()) return;
    // The entries go before the modal hook runs, so a lookup from the hook no longer finds the
    // dialog. Taking the widget off the root and deleting it are left to the caller.
    m_dialogs.erase(listed);
    std::erase_if(m_dialogMap, [widget](const auto& entry) { return entry.second == widget; });
    WidgetRoot& root = m_frame.root();
    if (root.IsModal(widget)) {
        m_frame.modalRemoved();
        root.RemoveModalWidget(widget);
    }
}
