#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AppFakes.h"
#include "ui/widgets/Widget.h"
#include "support/HostScopes.h"

namespace {

// Logged by name, not by id: two dialogs may share an id, and the log must tell them apart.
struct Dialog : Widget {
    std::string name;
    bool modal;
    std::vector<std::string>* log;
    Dialog(std::string n, int id, bool m, std::vector<std::string>* l) : name(std::move(n)), modal(m), log(l) {
        m_id = id;
    }
    ~Dialog() override { log->push_back("deleted " + name); }
    bool IsModal() const override { return modal; }
    void OnDialogAdded() override {
        // The manager has it, and a modal one already is the modal widget.
        log->push_back("added " + name + (GetManager() ? " shown" : "") +
                       (GetManager() && GetManager()->GetModalWidget() == this ? " modal" : ""));
    }
};

struct HookApp : TestApp {
    std::vector<std::string>* log = nullptr;
    void OnModalDialogAdded() override { log->push_back("modal added"); }
    void OnModalDialogRemoved() override { log->push_back("modal removed"); }
};

TEST(DialogRegistryTest, AddsByOwnOrGivenIdAndRemovesOnlyRegisteredIds) {
    AppRig rig;
    std::vector<std::string> log;
    auto* a = new Dialog("a", 5, false, &log);
    auto* b = new Dialog("b", 5, false, &log);
    rig.app.AddDialog(a);
    rig.app.AddDialogWithId(9, b);
    EXPECT_EQ(rig.app.GetDialog(5), a);
    EXPECT_EQ(rig.app.GetDialog(9), b);
    EXPECT_EQ(rig.app.GetDialog(1), nullptr);
    EXPECT_EQ(rig.app.GetDialogCount(), 2u);
    EXPECT_EQ(log, (std::vector<std::string>{"added a shown", "added b shown"}));

    EXPECT_FALSE(rig.app.RemoveDialogById(1, true, true));
    EXPECT_EQ(rig.app.GetDialogCount(), 2u);
    EXPECT_EQ(rig.widgets->GetChildren().size(), 2u);

    // Kept on screen and alive when neither flag is given.
    EXPECT_TRUE(rig.app.RemoveDialogById(9, false, false));
    EXPECT_EQ(rig.app.GetDialog(9), nullptr);
    EXPECT_EQ(rig.widgets->GetChildren().size(), 2u);
    // Its owner frees it at once; the deletion its removal queued finds it gone.
    rig.widgets->RemoveWidget(b);
    delete b;

    // Deleting goes through the deferred list, so the dialog may delete itself from its own code.
    EXPECT_TRUE(rig.app.DeleteDialog(a));
    EXPECT_TRUE(rig.widgets->GetChildren().empty());
    EXPECT_EQ(log.back(), "deleted b");
    rig.app.FlushDeferredDeletes();
    EXPECT_EQ(log.back(), "deleted a");
    EXPECT_EQ(log.size(), 4u);
    EXPECT_FALSE(rig.app.DeleteDialogById(5));
    EXPECT_EQ(rig.app.GetDialogCount(), 0u);
}

// A dialog entered under another id than its own, and one entered twice, go exactly once and
// never take another dialog with them.
TEST(DialogRegistryTest, DeletingFindsTheDialogItselfWhateverItsId) {
    AppRig rig;
    std::vector<std::string> log;
    auto* a = new Dialog("a", 5, false, &log);
    auto* b = new Dialog("b", 5, false, &log);
    auto* modal = new Dialog("modal", 7, true, &log);
    rig.app.AddDialog(a);
    rig.app.AddDialogWithId(9, b);
    rig.app.AddDialog(modal);
    rig.app.AddDialogWithId(8, modal);  // again: re-keyed, not shown twice
    EXPECT_EQ(rig.app.GetDialog(7), nullptr);
    EXPECT_EQ(rig.app.GetDialog(8), modal);
    EXPECT_EQ(rig.widgets->GetModalLayerCount(), 1u);
    EXPECT_EQ(rig.app.GetDialogCount(), 3u);

    EXPECT_TRUE(rig.app.DeleteDialog(b));
    EXPECT_EQ(rig.app.GetDialog(5), a);
    EXPECT_EQ(rig.app.GetDialog(9), nullptr);
    EXPECT_TRUE(rig.app.DeleteDialog(modal));
    EXPECT_EQ(rig.widgets->GetModalLayerCount(), 0u);
    EXPECT_FALSE(rig.app.DeleteDialog(modal)) << "already gone";
    rig.app.FlushDeferredDeletes();
    EXPECT_EQ(rig.widgets->GetChildren().size(), 1u);
    EXPECT_EQ(std::count(log.begin(), log.end(), "deleted b"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "deleted a"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "deleted modal"), 1);
    EXPECT_TRUE(rig.app.DeleteDialog(a));
    rig.app.FlushDeferredDeletes();
    EXPECT_EQ(log.back(), "deleted a");
}

TEST(DialogRegistryTest, RemovingModalDialogsGivesTheFocusBack) {
    AppRig rig;
    std::vector<std::string> log;
    Widget base;
    rig.widgets->AddWidget(&base);
    rig.widgets->SetFocus(&base);
    auto* first = new Dialog("1", 1, true, &log);
    auto* second = new Dialog("2", 2, true, &log);
    auto* plain = new Dialog("3", 3, false, &log);
    rig.app.AddDialog(first);
    rig.app.AddDialog(second);
    rig.app.AddDialog(plain);
    EXPECT_EQ(log, (std::vector<std::string>{"added 1 shown modal", "added 2 shown modal", "added 3 shown"}));
    EXPECT_EQ(rig.widgets->GetFocus(), nullptr) << "the base, below the modal dialogs, lost the focus";
    EXPECT_EQ(rig.widgets->GetModalLayerCount(), 2u);

    // The lower layer goes first: the top one still rules, and when it goes the base gets back
    // the focus it had.
    EXPECT_TRUE(rig.app.DeleteDialogById(1));
    EXPECT_EQ(rig.widgets->GetModalWidget(), second);
    EXPECT_EQ(rig.widgets->GetFocus(), nullptr);
    EXPECT_TRUE(rig.app.DeleteDialogById(2));
    EXPECT_EQ(rig.widgets->GetFocus(), &base);
    EXPECT_EQ(rig.widgets->GetModalLayerCount(), 0u);
    EXPECT_TRUE(rig.app.DeleteDialogById(3));
    EXPECT_EQ(rig.widgets->GetFocus(), &base);
    rig.app.FlushDeferredDeletes();
    EXPECT_EQ(log.size(), 6u);
    rig.widgets->RemoveWidget(&base);
}

TEST(DialogRegistryTest, ModalHooksRunAroundTheLayer) {
    FakeClock clock;
    ClockScope scope(&clock);
    HookApp app;
    AppHosts hosts{app};
    std::vector<std::string> log;
    app.log = &log;
    auto widgets = std::make_unique<FakeWidgetManager>(&app);
    FakeWidgetManager* manager = widgets.get();
    app.SetWidgetManager(std::move(widgets));
    app.AddDialog(new Dialog("4", 4, true, &log));
    EXPECT_EQ(log, (std::vector<std::string>{"modal added", "added 4 shown modal"}));
    app.DeleteDialogById(4);
    EXPECT_EQ(log.back(), "modal removed");
    EXPECT_EQ(manager->GetModalWidget(), nullptr);
    app.FlushDeferredDeletes();
    EXPECT_EQ(log.back(), "deleted 4");
}

// A dialog that asked for its own deletion and is still registered when the application ends is
// deleted once, not once for the request and once as a dialog.
TEST(DialogRegistryTest, DialogQueuedForDeletionAtTheEndIsDeletedOnce) {
    std::vector<std::string> log;
    {
        AppRig rig;
        auto* dialog = new Dialog("self", 6, false, &log);
        rig.app.AddDialog(dialog);
        rig.app.QueueWidgetDelete(dialog);
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), "deleted self"), 1);
}

// A dialog that removes itself leaves the registry as it goes: its id answers nothing, its modal
// layer and hook go with it, and it is freed once, by the deletion its removal queued.
TEST(DialogRegistryTest, ADialogRemovingItselfLeavesTheRegistryAtOnce) {
    std::vector<std::string> log;
    {
        FakeClock clock;
        ClockScope scope(&clock);
        HookApp app;
        AppHosts hosts{app};
        app.log = &log;
        auto widgets = std::make_unique<FakeWidgetManager>(&app);
        FakeWidgetManager* manager = widgets.get();
        app.SetWidgetManager(std::move(widgets));
        auto* dialog = new Dialog("self", 6, true, &log);
        app.AddDialog(dialog);
        dialog->RemoveSelf();
        EXPECT_EQ(app.GetDialog(6), nullptr);
        EXPECT_EQ(app.GetDialogCount(), 0u);
        EXPECT_EQ(manager->GetModalWidget(), nullptr);
        EXPECT_EQ(manager->GetModalLayerCount(), 0u);
        EXPECT_EQ(log, (std::vector<std::string>{"modal added", "added self shown modal", "modal removed"}));
        app.FlushDeferredDeletes();
        EXPECT_EQ(log.back(), "deleted self");
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), "deleted self"), 1);
}

// A dialog its owner frees behind the registry's back reads as no dialog, and the application's
// end does not touch it again.
TEST(DialogRegistryTest, ADialogFreedElsewhereReadsAsNone) {
    std::vector<std::string> log;
    {
        AppRig rig;
        auto* dialog = new Dialog("freed", 3, false, &log);
        rig.app.AddDialog(dialog);
        delete dialog;
        EXPECT_EQ(rig.app.GetDialog(3), nullptr);
        EXPECT_TRUE(rig.widgets->GetChildren().empty());
    }
    EXPECT_EQ(log, (std::vector<std::string>{"added freed shown", "deleted freed"}));
}

}  // namespace
