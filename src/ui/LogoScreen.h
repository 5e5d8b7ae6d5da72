#pragma once
#include <vector>

#include "ui/Menu.h"
#include "ui/widgets/DynamicWidget.h"

class Image;

// One letter of the studio name. It drops from above the screen and springs back to its resting
// line; tilted by the ball, it dips with it and carries the ball until it springs back.
class LogoLetter : public DynamicWidget {
public:
    LogoLetter(int x, int y, Image* image);

    // Drops the letter in.
    void Start();
    // The ball lands on the letter: it shows its tilted image and sinks dTarget deeper, at the
    // ball's speed, with a softer spring.
    void Tilt(DynamicWidget* ball, Image* image, float dx, float dTarget, double vy);
    void UpdateSmooth(float t) override;
    // It falls, springs or carries the ball.
    int OwnQuietTicks() const override { return 0; }

    bool IsSettled() const { return m_settled; }
    void ClearSettled() { m_settled = false; }
    double GetVelocity() const { return m_vy; }

private:
    double m_vy = 0;
    double m_targetY = 0;
    double m_k = 0;
    bool m_falling = false;
    bool m_settled = false;
    DynamicWidget* m_carried = nullptr;
    double m_carryOffset = 0;
};

// The last letter of the name: a ball that flies in, bounces on two letters and lands, squashing
// through its cels at every landing.
class LogoBall : public DynamicWidget {
public:
    static constexpr int kCelColumns = 3;

    LogoBall();

    void Update() override;
    void UpdateSmooth(float t) override;
    // It flies and bounces.
    int OwnQuietTicks() const override { return 0; }
    void Draw(Graphics* g) override;

    // Set at each landing; the screen clears it once it has tilted the letter under the ball.
    bool HasLanded() const { return m_landed; }
    void ClearLanded() { m_landed = false; }
    int GetBounceIndex() const { return m_bounceIndex; }
    double GetVelocityX() const { return m_vx; }
    double GetVelocityY() const { return m_vy; }
    int GetFrameCounter() const { return m_frameCounter; }
    // The cel a draw shows now.
    int GetCel() const;

private:
    double m_vx = 4.41;
    double m_vy = -9.6;
    int m_bounceIndex = 0;
    bool m_landed = false;
    int m_frameCounter = -1;  // -1 in the air
    int m_framePeriod = 0;
    int m_floors[3];
    // An image without the squash cels is not drawn.
    bool m_drawable = false;
};

// The studio's animated logo, the first screen of a normal start. It hands over to the next
// start-up screen after 500 ticks, or at once on a left click.
class LogoScreen : public Menu {
public:
    static constexpr int kShowTicks = 500;

    LogoScreen();

    void Update() override;
    // It counts down to the next screen.
    int OwnQuietTicks() const override { return 0; }
    void UpdateSmooth(float t) override;
    void Draw(Graphics* g) override;
    void MouseDown(int x, int y, int clicks) override;
    // Leaves and asks for the next start-up screen; only the first call does anything.
    void Finish();

    const std::vector<LogoLetter*>& GetLetters() const { return m_letters; }
    LogoBall* GetBall() const { return m_ball; }

private:
    std::vector<LogoLetter*> m_letters;
    LogoBall* m_ball = nullptr;
    Image* m_trail = nullptr;
    Image* m_trademark = nullptr;
    int m_ticks = 0;
    bool m_finished = false;
};
