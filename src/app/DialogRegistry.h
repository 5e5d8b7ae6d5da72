#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <vector>

class Widget;
class WidgetRoot;

// The dialogs the application keeps: screens and menus shown on top of everything, found by id
// (the widget's own id unless one is given) and listed in the order they were added.
class DialogRegistry {
public:
    // What the registry needs of its frame: the root the dialogs are shown on (the frame may
    // replace it), the deferred deletion that frees them (a dialog may be the widget whose code
    // runs now) and the hooks around a modal layer.
    struct Frame {
        std::function<WidgetRoot&()> root;
        std::function<void(Widget*)> queueDelete;
        std::function<void()> modalAdded;
        std::function<void()> modalRemoved;
    };

    explicit DialogRegistry(Frame frame);

    // Null for an id not registered, and for a dialog freed meanwhile.
    Widget* GetDialog(int id) const;
    void AddDialog(Widget* dialog);
    void AddDialogWithId(int id, Widget* dialog);
    // False when the id is not registered. deleteIt also takes the widget off the screen.
    bool RemoveDialogById(int id, bool removeWidget, bool deleteIt);
    // The dialog itself goes, whatever id it was entered under; false when it is not a dialog.
    bool DeleteDialog(Widget* dialog);
    // Takes this very widget off the screen and deletes it, whatever its id.
    void RemoveDialog(Widget* dialog);
    size_t GetDialogCount() const { return m_dialogMap.size(); }
    // Every dialog off the screen and out of the registry, in the order added; the caller frees them.
    std::vector<Widget*> ReleaseAll();
    // The widget is queued for deletion, by the registry or by whatever removed it: when it is a
    // dialog it leaves the registry at once, with its modal layer, so no entry outlives it.
    void Forget(Widget* widget);

private:
    Frame m_frame;
    std::map<int, Widget*> m_dialogMap;
    std::vector<Widget*> m_dialogs;
};
