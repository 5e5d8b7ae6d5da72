#pragma once

class RemovalListener;

// A widget that an owner (a RemovalListener) hears of when it is removed. At most one owner; the
// pair keep each other's links, so neither side is left pointing at a dead object.
class RemovalWidget {
public:
    RemovalWidget() = default;
    RemovalWidget(const RemovalWidget&) = delete;
    RemovalWidget& operator=(const RemovalWidget&) = delete;
    virtual ~RemovalWidget();

    RemovalListener* GetRemovalListener() const { return m_removalListener; }

protected:
    // Tells the owner, while the widget is still whole.
    void ReportRemoval();

private:
    friend class RemovalListener;

    RemovalListener* m_removalListener = nullptr;
};
