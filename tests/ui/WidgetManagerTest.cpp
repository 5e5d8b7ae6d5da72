#include <gtest/gtest.h>

#include "ui/Widget.h"
#include "ui/WidgetManager.h"

namespace {

// Records the keys it is told about.
class KeyLog : public WidgetManager {
public:
    KeyLog() : WidgetManager(nullptr) {}
    std::vector<int> ups;
    bool KeyUp(int key) override {
        ups.push_back(key);
        return WidgetManager::KeyUp(key);
    }
};

TEST(WidgetManagerTest, KeyTableKeepsCodesBelow255Only) {
    KeyLog manager;
    EXPECT_TRUE(manager.KeyDown(254));
    EXPECT_TRUE(manager.KeyDown(255));
    EXPECT_TRUE(manager.KeyDown(-3));
    EXPECT_TRUE(manager.IsKeyDown(254));
    EXPECT_FALSE(manager.IsKeyDown(255));
    EXPECT_FALSE(manager.IsKeyDown(-3));
}

TEST(WidgetManagerTest, FocusLossReleasesHeldKeysOnce) {
    KeyLog manager;
    manager.KeyDown('A');
    manager.KeyDown(16);
    manager.KeyUp('A');
    manager.ups.clear();
    manager.OnAppFocusLost();
    EXPECT_EQ(manager.ups, std::vector<int>{16});
    EXPECT_FALSE(manager.IsKeyDown(16));
    manager.OnAppFocusLost();
    manager.OnAppFocusGained();
    EXPECT_EQ(manager.ups.size(), 1u) << "nothing is sent again";
}

struct MapCase {
    const char* name;
    Rect dest, source;
    int x, y, outX, outY;
    int width, height;
};
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

const MapCase kMapCases[] = {
    {"identity", {0, 0, 800, 600}, {0, 0, 800, 600}, 10, 20, 10, 20, 800, 600},
    {"window_half_size", {0, 0, 800, 600}, {0, 0, 400, 300}, 100, 150, 200, 300, 800, 600},
    {"offset_destination", {10, 20, 800, 600}, {0, 0, 800, 600}, 0, 0, 10, 20, 820, 640},
    {"negative_points", {0, 0, 800, 600}, {0, 0, 400, 300}, -10, -1, -20, -2, 800, 600},
};

class ScreenMappingTest : public testing::TestWithParam<MapCase> {};

TEST_P(ScreenMappingTest, MapsWindowPointsToTheScreen) {
    WidgetManager manager(nullptr);
    manager.SetScreenMapping(GetParam().dest, GetParam().source);
    int x = 0, y = 0;
    manager.WindowToScreen(GetParam().x, GetParam().y, x, y);
    EXPECT_EQ(x, GetParam().outX);
    EXPECT_EQ(y, GetParam().outY);
    EXPECT_EQ(manager.m_width, GetParam().width);
    EXPECT_EQ(manager.m_height, GetParam().height);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenMappingTest, testing::ValuesIn(kMapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WidgetManagerTest, DrawsOnlyWhenSomethingAskedForIt) {
    WidgetManager manager(nullptr);
    struct Counting : Widget {
        int draws = 0;
        void Draw() override { ++draws; }
    } widget;
    manager.AddWidget(&widget);
    EXPECT_TRUE(manager.DrawWidgets());
    EXPECT_FALSE(manager.DrawWidgets());
    widget.MarkDirty();
    EXPECT_TRUE(manager.DrawWidgets());
    EXPECT_EQ(widget.draws, 2);
    manager.RemoveWidget(&widget);
}

TEST(WidgetManagerTest, WidgetRemovingItselfDuringTheTickIsSafe) {
    WidgetManager manager(nullptr);
    struct Leaving : Widget {
        void Update() override { m_widgetManager->RemoveWidget(this); }
    };
    struct Counting : Widget {
        int updates = 0;
        void Update() override { ++updates; }
    };
    Leaving leaving;
    Counting staying;
    manager.AddWidget(&leaving);
    manager.AddWidget(&staying);
    manager.UpdateWidgets();
    EXPECT_EQ(staying.updates, 1);
    EXPECT_EQ(manager.GetChildren().size(), 1u);
    manager.RemoveWidget(&staying);
}

}  // namespace
