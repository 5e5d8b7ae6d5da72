#include <gtest/gtest.h>

#include "ui/GameApp.h"
#include "ui/LoadingScreen.h"

namespace {

class MinimalGame final : public GameApp {
public:
    MinimalGame() : GameApp("Minimal", "1.0", 640, 480) {}
    LoadingScreen* CreateLoadingScreen() override { return new LoadingScreen(); }
};

// The widget layer finds its application through the one global: the GameApp while one lives,
// nothing for a bare frame and nothing once the game is gone.
TEST(GameAppTest, GetGameAppAnswersFromTheOneApplicationGlobal) {
    EXPECT_EQ(GetGameApp(), nullptr);
    {
        ToviAppBase frame;
        ASSERT_EQ(gAppBase, &frame);
        EXPECT_EQ(GetGameApp(), nullptr) << "a bare frame is no GameApp";
    }
    {
        MinimalGame game;
        EXPECT_EQ(GetGameApp(), &game);
    }
    EXPECT_EQ(GetGameApp(), nullptr);
}

}  // namespace
