// Where a reminder sits and where its arrow points, for targets inside and outside its bounds, on
// the 800 x 600 test application.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../app/AppFakes.h"
#include "data/GlobalValues.h"
#include "render/ImageSurface.h"
#include "support/HostScopes.h"
#include "support/ScriptTables.h"
#include "ui/widgets/DynamicWidget.h"
#include "world/shop/Reminder.h"

namespace {

std::unique_ptr<ImageSurface> Blank(int width, int height) {
    auto image = std::make_unique<ImageSurface>();
    image->Create(width, height);
    return image;
}

struct ReminderRig {
    AppRig app;
    SavedScriptTables tables;
    // The arrow is 64 high (half 32), the icon 16 (half 8), targets 20 x 20.
    std::unique_ptr<ImageSurface> arrowImage = Blank(64, 64), iconImage = Blank(16, 16);

    DynamicWidget* AddTarget(float x, float y) {
        auto* target = new DynamicWidget(0, 0, nullptr, 1.0f);
        target->Resize(x, y, 20, 20);
        app.widgets->AddWidget(target);
        return target;
    }
    Reminder* AddReminder(Widget* target) {
        auto* reminder = new Reminder(target, iconImage.get(), arrowImage.get(), L"reminder");
        app.widgets->AddWidget(reminder);
        return reminder;
    }
    void Tick() {
        app.app.UpdateOnce();
        app.app.FlushDeferredDeletes();
    }
    ~ReminderRig() {
        app.widgets->RemoveAllWidgets(true, false);
        app.app.FlushDeferredDeletes();
    }
};

// The arrow's angle for a target at (dx, dy) from the reminder, y up, as the reminder turns it.
float AngleToward(float dx, float dy) {
    const float angle = std::acos(dy / std::sqrt(dx * dx + dy * dy)) * 180.0f / 3.1415927f;
    return dx > 0 ? -angle : angle;
}

struct GeometryCase {
    const char* name;
    float targetX, targetY;
    std::vector<std::pair<const wchar_t*, float>> globals;  // reminder bounds
    float x, y;  // of the reminder
    bool arrow;
    float angle;
};
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

// A target at (tx, ty) has its top middle at (tx + 10, ty) and its centre 10 lower.
const GeometryCase kGeometry[] = {
    // 8 above the target's top; 18 from its centre is within the arrow's half height.
    {"inside_the_bounds", 400, 300, {}, 410, 292, false, 0},
    // Held at 800 - 32; the arrow turns right and down toward (910, 310).
    {"right_of_the_bounds", 900, 300, {}, 768, 292, true, AngleToward(910 - 768, 292 - 310)},
    {"straight_below", 400, 700, {}, 410, 568, true, 180.0f},
    {"left_and_above", -300, -200, {}, 32, 32, true, AngleToward(-290 - 32, 32 + 190)},
    // 40 wide is narrower than the arrow: the upper limit 100 + 40 - 32 wins.
    {"bounds_narrower_than_the_arrow", 400, 300,
     {{L"reminder_bounds_x", 100.0f}, {L"reminder_bounds_width", 40.0f}}, 108, 292, true,
     AngleToward(410 - 108, 292 - 310)},
    {"bounds_from_all_four_globals", 400, 300,
     {{L"reminder_bounds_x", 500}, {L"reminder_bounds_y", 400}, {L"reminder_bounds_width", 200},
      {L"reminder_bounds_height", 100}},
     532, 432, true, AngleToward(410 - 532, 432 - 310)},
};

class ReminderGeometryTest : public testing::TestWithParam<GeometryCase> {};

TEST_P(ReminderGeometryTest, SitsAboveTheTargetWithinItsBounds) {
    const GeometryCase& c = GetParam();
    ReminderRig rig;
    for (const auto& [name, value] : c.globals) gGlobalValues.Set(name, PropertyValue(value));
    Reminder* reminder = rig.AddReminder(rig.AddTarget(c.targetX, c.targetY));
    if (c.globals.empty()) {
        EXPECT_EQ(reminder->GetBounds(), FRect(0, 0, 800, 600));
    }
    rig.Tick();
    EXPECT_FLOAT_EQ(reminder->GetX(), c.x);
    EXPECT_FLOAT_EQ(reminder->GetY(), c.y);
    EXPECT_EQ(reminder->GetArrow()->IsVisible(), c.arrow);
    if (c.arrow) {
        EXPECT_FLOAT_EQ(reminder->GetArrow()->GetRotation(), c.angle);
    }
    // Icon and arrow are centred on the reminder's origin.
    EXPECT_FLOAT_EQ(reminder->GetIcon()->GetX(), -8);
    EXPECT_FLOAT_EQ(reminder->GetArrow()->GetY(), -32);
    EXPECT_TRUE(reminder->GetIcon()->IsVisible());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReminderGeometryTest, testing::ValuesIn(kGeometry),
                         [](const auto& info) { return std::string(info.param.name); });

// The screen is the widgets' host's, whatever size the application's window has.
TEST(Reminder, BoundsAreTheUiHostsScreen) {
    ReminderRig rig;
    ScreenHost large(1024, 768);
    UiHostScope host(large);
    EXPECT_EQ(rig.AddReminder(rig.AddTarget(400, 300))->GetBounds(), FRect(0, 0, 1024, 768));
}

TEST(Reminder, ScriptSeesTheTargetAndItsChildren) {
    ReminderRig rig;
    DynamicWidget* target = rig.AddTarget(10, 10);
    Reminder* reminder = rig.AddReminder(target);
    ASSERT_NE(reminder->FindVariable(L"target"), nullptr);
    EXPECT_EQ(reminder->FindVariable(L"target")->ToWidget(), target);
    EXPECT_EQ(reminder->FindVariable(L"icon")->ToWidget(), reminder->GetIcon());
    EXPECT_EQ(reminder->FindVariable(L"arrow")->ToWidget(), reminder->GetArrow());
}

// The target goes first (a customer sent home at the day's end): the reminder no longer reads it,
// even once another widget is made, and hides until its owner takes it away.
TEST(Reminder, TargetThatLeftIsNeverReadAgain) {
    ReminderRig rig;
    DynamicWidget* target = rig.AddTarget(400, 300);
    Reminder* reminder = rig.AddReminder(target);
    rig.Tick();
    EXPECT_EQ(reminder->GetTarget(), target);
    target->RemoveSelf();
    rig.Tick();
    rig.AddTarget(100, 100);
    rig.Tick();
    EXPECT_EQ(reminder->GetTarget(), nullptr);
    EXPECT_FALSE(reminder->IsVisible());
    EXPECT_FLOAT_EQ(reminder->GetX(), 410);
}

}  // namespace
