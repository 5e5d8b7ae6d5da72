#pragma once
#include <set>
#include <string>

class DynamicWidget;

// Hears its member widgets' scripts end, persist and signal. The members keep a back pointer,
// cleared when the listener goes; a member that goes leaves the set.
class AnimationListener {
public:
    AnimationListener() = default;
    AnimationListener(const AnimationListener&) = delete;
    AnimationListener& operator=(const AnimationListener&) = delete;
    virtual ~AnimationListener();

    virtual void AnimationFinished(int id) {}
    virtual void AnimationPersisting(int id) {}
    virtual void OnSignal(int id, const std::wstring& message) {}

    // The widget leaves its previous listener's set, points here and joins this set.
    void AttachWidget(DynamicWidget* widget);
    // The widget leaves this set (its back pointer is the caller's business).
    void ForgetMember(DynamicWidget* widget) { m_members.erase(widget); }
    const std::set<DynamicWidget*>& GetMembers() const { return m_members; }

private:
    friend class DynamicWidget;

    std::set<DynamicWidget*> m_members;
};
