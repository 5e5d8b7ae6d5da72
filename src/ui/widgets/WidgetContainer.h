#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Rect.h"

class Graphics;
class Widget;
class WidgetManager;

// Bits of the pass flags: what a node may do in a pass over the tree.
enum PassFlag : uint32_t {
    kPassUpdate = 1,        // its own Update and UpdateSmooth run
    kPassDraw = 2,          // its own Draw runs
    kPassMouse = 4,         // the hit test may return it
    kPassFocus = 8,         // it may keep the keyboard focus below a modal widget
    kPassBatching = 16,     // drawn with batching on
    kPassBatchLayer = 32,   // its z-order is added to the batch layer
    kPassOffscreen = 64,    // drawn through an offscreen layer
};

// What a pass carries down the tree. Everything from the modal widget up uses the flags word,
// everything below it the below-modal word.
struct PassFlags {
    uint32_t flags = 0;
    uint32_t belowModal = 0;
    bool pastModal = false;

    uint32_t Effective() const { return pastModal ? flags : belowModal; }
};

// A node that holds child widgets in z-order (front of the list at the bottom, back on top), with
// a position and size and the recursive passes: update, smooth update, draw and hit test. The list
// does not own the children: a removed child is queued for deletion by the application, so no
// widget is freed while its own code may still run.
class WidgetContainer {
public:
    WidgetContainer() = default;
    WidgetContainer(const WidgetContainer&) = delete;
    WidgetContainer& operator=(const WidgetContainer&) = delete;

    // The point is in this container's coordinates; the out pointers may be null.
    virtual Widget* FindWidgetAt(float x, float y, uint32_t flags, float* outX, float* outY);
    virtual ~WidgetContainer();
    virtual void AddWidget(Widget* widget);
    virtual void RemoveWidget(Widget* widget);
    virtual void SetFocus(Widget* widget) {}
    virtual FRect LocalToParent(const FRect& rect) const;
    virtual FRect ParentToLocal(const FRect& rect) const;
    virtual void RequestRedraw();
    virtual void UpdateUnlessPaused();
    virtual void UpdateAll(PassFlags& flags);
    virtual void UpdateSmoothUnlessPaused(float fraction);
    virtual void UpdateSmooth(float fraction) {}
    virtual void UpdateSmoothAll(PassFlags& flags, float fraction);
    // Asks for what the update passes read of this widget outside its own lines; called a step
    // before its turn, once its own lines have been asked for.
    virtual void PrefetchForUpdate() const {}
    // True while this node's own Update would do nothing; a class that answers true says when that
    // may change (UpdateWorkChanged). Asked of the exact class only, since a subclass's Update may
    // do what its base's does not.
    virtual bool UpdateIsIdle() const { return false; }
    virtual void Draw(Graphics* g) {}
    virtual void DrawAll(PassFlags& flags, Graphics* g);
    virtual bool IsPaused() const;
    // How many of the coming ticks leave this node as it is (its state and its look) while no
    // input arrives, its children aside; 0 when the next tick may change something. The default
    // is WidgetRoot::kQuietForever for a node whose Update is this class's (it does nothing), and
    // 0 for one whose class overrides Update: such a class is busy unless it answers for itself.
    virtual int OwnQuietTicks() const;
    // The least answer of this node and its subtree; a paused node's own updates do not run.
    int SubtreeQuietTicks() const;

    // Levels below the root a tree may have: every pass recurses once per level. A child that
    // would stand deeper is refused (logged once per container).
    static constexpr int kMaxTreeDepth = 256;
    // Levels between this node and its root (0 for the root).
    int GetDepth() const;
    // Whether the widget and its subtree fit below this node.
    bool HasRoomFor(const Widget& widget) const;

    void RemoveAllWidgets(bool setDeleteFlag, bool recurse);
    // Newest on top among equal z-orders.
    void BringToFront(Widget* widget);
    // Below its equals.
    void SendToBack(Widget* widget);
    // Moves a child directly after (above) or before (below) another child; anything else stays.
    void PutInFront(Widget* widget, Widget* other);
    void PutBehind(Widget* widget, Widget* other);
    // After z-orders of existing children changed; equal z-orders keep their order.
    void SortByZOrder();
    void SetPauseOwner(WidgetContainer* owner, bool force);
    // Depth first through this subtree in list order, a child before its own children: true when
    // target is met before limit.
    bool ComesBefore(const Widget* target, const Widget* limit) const;

    FRect LocalToScreenRect(const FRect& rect) const;
    FRect ScreenToLocalRect(const FRect& rect) const;
    FPoint GetScreenPosition() const;
    FPoint ScreenToLocalPoint(float x, float y) const;

    // The children from bottom to top.
    std::vector<Widget*> GetChildren() const;
    Widget* GetFirstChild() const { return m_firstChild; }
    Widget* GetLastChild() const { return m_lastChild; }
    uint32_t GetChildCount() const { return m_childCount; }
    WidgetManager* GetManager() const { return m_manager; }
    WidgetContainer* GetParent() const { return m_parent; }
    WidgetContainer* GetPauseOwner() const { return m_pauseOwner; }

    // The place in the parent's coordinates and the size; widgets move with Move and Resize.
    float GetX() const { return m_x; }
    float GetY() const { return m_y; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // Higher on top among siblings; a child in a list is placed anew by its parent's SortByZOrder.
    int GetZOrder() const { return m_zOrder; }
    void SetZOrder(int zOrder);
    // Drawing is clipped to (0, 0, width, height), and the hit test looks at no child outside it.
    bool ClipsChildren() const { return m_clipChildren; }
    void SetClipChildren(bool clip);
    // Applied to the pass flags on the way down: (flags | add) & ~remove. The caller asks for the
    // redraw a change of the draw bits needs.
    uint32_t GetAddMask() const { return m_addMask; }
    uint32_t GetRemoveMask() const { return m_removeMask; }
    void SetAddMask(uint32_t mask) { m_addMask = mask; }
    void SetRemoveMask(uint32_t mask) { m_removeMask = mask; }
    // Sets or clears the bits in one mask, the others kept.
    void SetAddBits(uint32_t bits, bool on) { m_addMask = on ? m_addMask | bits : m_addMask & ~bits; }
    void SetRemoveBits(uint32_t bits, bool on) { m_removeMask = on ? m_removeMask | bits : m_removeMask & ~bits; }

protected:
    // The parent's update pass may pass over this node: to be called when what UpdateIsIdle
    // answers may have changed.
    void UpdateWorkChanged();

public:
    // The bytes of a widget the smooth pass asks for ahead, from its start: the scripted widget's
    // per-update fields end within them (AnimationWidget.cpp holds it to that).
    static constexpr size_t kUpdateBytes = 1664;

private:
    static void PrefetchAhead(const Widget& child);

    // The children in list order, kept for containers with many: the passes read this dense array
    // instead of each child, and the update pass passes over a child whose update would do nothing
    // (bit 0 of its entry) without touching it. Valid while `changes` equals `builtAt`; any change
    // of the list or of a child's answer during a pass leaves the rest of that pass to the list.
    struct PassOrder {
        static constexpr uintptr_t kIdle = 1;
        std::vector<uintptr_t> entries;
        uint32_t changes = 1;
        uint32_t builtAt = 0;
    };
    static constexpr uint32_t kPassOrderChildren = 16;
    // The pass order, brought up to date; null for a container with few children.
    PassOrder* PreparePassOrder();
    void PassOrderChanged() {
        if (m_passOrder) ++m_passOrder->changes;
    }
    friend class Widget;
    friend class WidgetManager;
    // Publishes the position as animatable floats.
    friend class DynamicWidget;

    // Kept in this order: the passes read the first lines of every widget.
    float m_x = 0;
    float m_y = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_clipChildren = false;
    bool m_cursorAdvanced = false;
    bool m_warnedDepth = false;
    // This node's Update is the default one: it ran (until then the node counts as busy).
    bool m_updateDoesNothing = false;
    uint32_t m_addMask = 0;
    uint32_t m_removeMask = 0;
    int m_zOrder = 0;

    void InsertFromBack(Widget* widget);
    void InsertFromFront(Widget* widget);
    void LinkAfter(Widget* widget, Widget* previous);
    // Takes the child out of the list; a pass standing on it moves on to the next one.
    void Unlink(Widget* widget);
    bool IsAncestorOrSelf(const WidgetContainer* node) const;
    bool IsManager() const;
    // The tick of a node whose class adds nothing; it notes that it ran, which makes the node
    // quiet. Private, so that an override cannot call it and pass for a node that does nothing.
    virtual void Update() { m_updateDoesNothing = true; }

    Widget* m_firstChild = nullptr;
    Widget* m_lastChild = nullptr;
    uint32_t m_childCount = 0;
    // The manager's update pass this node was added in; that pass passes it over.
    uint32_t m_addedInPass = 0;
    WidgetManager* m_manager = nullptr;
    WidgetContainer* m_parent = nullptr;
    WidgetContainer* m_pauseOwner = nullptr;
    // The child the running update pass stands on; null at the end of the list.
    Widget* m_cursor = nullptr;
    std::unique_ptr<PassOrder> m_passOrder;
};
