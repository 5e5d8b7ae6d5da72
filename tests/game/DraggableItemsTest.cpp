#include <gtest/gtest.h>

#include "PlayScreenHarness.h"
#include "game/DraggableItems.h"
#include "support/CapturedLog.h"
#include "world/shop/Reminder.h"
#include "world/shop/Shelf.h"

namespace {

class Draggables : public testing::Test {
protected:
    void SetUp() override {
        for (GridItem* item : play.grid().GetItems())
            if (auto* shelf = dynamic_cast<Shelf*>(item)) a = shelf;
        ASSERT_NE(a, nullptr) << "high_street has a rack";
        b = dynamic_cast<Shelf*>(play.grid().AddItem(L"rack", 4, 3, 1, L""));
        ASSERT_NE(b, nullptr);
        // Props added after the grid started take the mouse once enabled again.
        play.grid().EnableProps();
        play.game.Tick(1);
        // The shelves really are what the pointer finds at their middles.
        for (Shelf* shelf : {a, b}) {
            const FPoint m = Middle(*shelf);
            ASSERT_EQ(play.manager().GetEnabledWidgetAt(m.x, m.y, nullptr, nullptr), shelf);
        }
        Move(kAway);
    }

    static FPoint Middle(const DynamicWidget& w) { return PlayScreenHarness::Middle(w); }
    void Move(FPoint p) { play.manager().MouseMove(int(p.x), int(p.y)); }
    void Release(FPoint p) {
        play.manager().MouseUp(int(p.x), int(p.y), 1);
        play.game.Tick(1);
    }
    // After the first release the icon is still in hand; pressed again, it is dragged on.
    void Press(FPoint p) { play.manager().MouseDown(int(p.x), int(p.y), 1); }
    template <class Icon>
    Icon* Picked(const wchar_t* action, const wchar_t* name) {
        play.screen->HandleAction(action, name, PropertyValue());
        Icon* found = nullptr;
        for (Widget* child : play.screen->GetChildren())
            if (auto* icon = dynamic_cast<Icon*>(child)) found = icon;
        EXPECT_NE(found, nullptr);
        return found;
    }
    Widget* DropVariable() {
        const PropertyValue* v = play.Variable(L"drop_widget");
        return v ? v->ToWidget() : nullptr;
    }

    // Empty floor left of the shop, inside the screen.
    const FPoint kAway{40, 600};
    PlayScreenHarness play;
    Shelf* a = nullptr;
    Shelf* b = nullptr;
};

// A clothing appears held under the pointer; the release of the click that made it does not drop
// it; a drop tells the screen what it landed on: a dynamic widget, or nothing when the widget
// there is a plain one, so an earlier value is gone.
TEST_F(Draggables, AClothingReportsWhereItLanded) {
    auto* plain = new Widget();
    plain->Resize(0, 700, 120, 60);
    plain->SetZOrder(4000);
    plain->SetMouseVisible(true);
    play.screen->AddWidget(plain);

    auto* shirt = Picked<DraggableClothing>(L"drag_clothing", L"linen_shirt");
    EXPECT_EQ(shirt->GetZOrder(), 1024);
    EXPECT_TRUE(shirt->IsDragging());
    EXPECT_NEAR(Middle(*shirt).x, kAway.x, 1.0f);
    EXPECT_NEAR(Middle(*shirt).y, kAway.y, 1.0f);
    Release(kAway);
    ASSERT_TRUE(IsLiveWidget(shirt)) << "still at home: no drop";
    EXPECT_EQ(play.Variable(L"clothing_name"), nullptr);

    Press(kAway);
    Move(Middle(*a));
    Release(Middle(*a));
    EXPECT_FALSE(IsLiveWidget(shirt));
    EXPECT_EQ(DropVariable(), a);
    ASSERT_NE(play.Variable(L"clothing_name"), nullptr);
    EXPECT_EQ(play.Variable(L"clothing_name")->ToString(), L"linen_shirt");

    auto* chinos = Picked<DraggableClothing>(L"drag_clothing", L"chinos");
    Move({30, 720});
    Release({30, 720});
    EXPECT_FALSE(IsLiveWidget(chinos));
    EXPECT_EQ(play.Variable(L"drop_widget"), nullptr);
    EXPECT_EQ(play.Variable(L"clothing_name")->ToString(), L"chinos");
}

// Moved from shelf A to shelf B the outfit selects B and leaves A; released it restocks B, which is
// deselected, and the screen hears "stop_drag" with the icon.
TEST_F(Draggables, AnOutfitGoesOntoTheShelfUnderIt) {
    auto* outfit = Picked<DraggableOutfit>(L"drag_outfit", L"weekday");
    EXPECT_EQ(outfit->GetZOrder(), 1024);
    ASSERT_NE(play.Variable(L"drag_prop"), nullptr);
    EXPECT_EQ(play.Variable(L"drag_prop")->ToWidget(), outfit) << "its start_drag reached the screen";

    Move(Middle(*a));
    EXPECT_EQ(play.grid().GetSelectedItem(), a);
    Move(Middle(*b));
    EXPECT_EQ(play.grid().GetSelectedItem(), b);
    EXPECT_EQ(outfit->GetTargetShelf(), b);
    Release(Middle(*b));

    EXPECT_FALSE(IsLiveWidget(outfit));
    EXPECT_EQ(b->GetOutfit(), L"weekday");
    EXPECT_EQ(b->GetQuantity(), b->GetCapacity());
    EXPECT_EQ(a->GetOutfit(), L"");
    // The drop deselected B; the pointer resting over it selects it again, as over any prop.
    EXPECT_EQ(play.grid().GetSelectedItem(), b);
}

// Over B's reminder icon the target is B, though A lies nearer.
TEST_F(Draggables, AShelfsReminderIconStandsForTheShelf) {
    Reminder* reminder = play.grid().AddReminder(b, AssetManager::GetImage(L"reminder_icon"),
                                                 AssetManager::GetImage(L"reminder_arrow"), L"");
    ASSERT_NE(reminder, nullptr);
    const FPoint nearA = Middle(*a);
    reminder->SetPosition(reminder->GetParent()->ScreenToLocalPoint(nearA.x + 40, nearA.y).x,
                          reminder->GetParent()->ScreenToLocalPoint(nearA.x + 40, nearA.y).y);
    const FPoint icon = Middle(*reminder->GetIcon());
    ASSERT_EQ(play.manager().GetEnabledWidgetAt(icon.x, icon.y, nullptr, nullptr), reminder->GetIcon());

    auto* outfit = Picked<DraggableOutfit>(L"drag_outfit", L"weekday");
    Move(icon);
    EXPECT_EQ(play.grid().GetSelectedItem(), b);
    Release(icon);
    EXPECT_EQ(b->GetOutfit(), L"weekday");
    EXPECT_EQ(a->GetOutfit(), L"");
    EXPECT_FALSE(IsLiveWidget(outfit));
}

// At home a release does nothing; away from the shelves it reports "cancel_drag" with the icon,
// which goes. An outfit without a picture is logged and drags all the same.
TEST_F(Draggables, AnOutfitDroppedOffTheShelvesIsCancelled) {
    CapturedLog log;
    auto* outfit = Picked<DraggableOutfit>(L"drag_outfit", L"no_such_outfit");
    EXPECT_NE(log.Text().find("no_such_outfit"), std::string::npos) << log.Text();
    Release(kAway);
    ASSERT_TRUE(IsLiveWidget(outfit));
    EXPECT_TRUE(outfit->IsDragging());

    Press(kAway);
    Move(Middle(*a));
    EXPECT_EQ(play.grid().GetSelectedItem(), a);
    Move({kAway.x + 30, kAway.y});
    EXPECT_EQ(play.grid().GetSelectedItem(), nullptr) << "leaving A deselects it";
    Release({kAway.x + 30, kAway.y});
    EXPECT_FALSE(IsLiveWidget(outfit));
    EXPECT_EQ(play.Variable(L"drag_prop"), nullptr) << "cancel_drag erased it";
    EXPECT_EQ(a->GetOutfit(), L"");
    EXPECT_EQ(b->GetOutfit(), L"");
}

}  // namespace
