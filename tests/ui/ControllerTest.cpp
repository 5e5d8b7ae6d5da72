/*
 * Steps one bare widget by hand and checks how its controllers and filters move its floats.
 * Controllers hold raw pointers to those floats, obtained by property name, and run in name order
 * at each update. Oscillations and clamps are filters around them: their effect is taken out
 * before the controllers run and put back afterwards, so controllers work on unfiltered values
 * while the getters return the filtered ones. Finite controllers also keep the widget animating
 * until they finish or are stopped, which propellers and binders do not.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "data/HandleTable.h"
#include "ui/widgets/ClampSet.h"
#include "ui/widgets/Controller.h"
#include "ui/widgets/DynamicWidget.h"
#include "ui/widgets/Oscillation.h"

namespace {

// A widget without image or tree: the controllers' target.
struct Target : testing::Test {
    // The fixture is built anew for each test, so x, y and the running controllers never carry
    // over from one test to the next.
    DynamicWidget widget{0, 0, nullptr, 1.0f};

    // What a controller moves: the float behind an animatable name.
    float* Property(const wchar_t* name) {
        // The call needs this second argument, but its value is dropped: each test passes its own
        // change flags to the controller it builds.
        int bits = 0;
        return widget.FindAnimatableProperty(name, bits);
    }

    // f is the time one update covers, so Step(3.0f) is a single long update while Step(1.0f, 3)
    // is three, with controllers and filters run three times.
    void Step(float f = 1.0f, int times = 1) {
        for (int i = 0; i < times; ++i) widget.UpdateSmooth(f);
    }
};

// Records what a controller sees of a property at its update.
class Peek final : public Controller {
public:
    // The fixed name "peek" decides when it reads, since controllers run in name order. Both
    // pointers are borrowed, so the float and the vector must be alive at every update.
    Peek(DynamicWidget* w, const float* p, std::vector<float>* seen)
        : Controller(L"peek", w, nullptr, 0, false), m_p(p), m_seen(seen) {}
    // Returning false keeps the controller on the widget, so it records one value per update.
    bool Update(float) override {
        m_seen->push_back(*m_p);
        return false;
    }

private:
    const float* m_p;
    std::vector<float>* m_seen;
};

using TweenerTest = Target;

TEST_F(TweenerTest, RunsAlongItsCurveAndKeepsTheWidgetBusyUntilDone) {
    widget.AddController(std::make_unique<Tweener>(L"move", &widget, std::make_unique<InQuad>(),
                                                   std::vector<PropertyRange>{{Property(L"x"), 0, 100}}, 4.0f,
                                                   kChangePosition, 0.0f));
    EXPECT_TRUE(widget.IsAnimating());
    // Halfway through 4 units the quadratic curve gives 0.5 * 0.5 = 0.25, hence 25 of 100.
    Step(2.0f);
    EXPECT_FLOAT_EQ(widget.GetX(), 25.0f);
    Step(3.0f);  // progress capped at 1
    EXPECT_FLOAT_EQ(widget.GetX(), 100.0f);
    EXPECT_FALSE(widget.HasController(L"move"));
    EXPECT_EQ(widget.GetControllerCount(), 0);
    EXPECT_FALSE(widget.IsAnimating());
}

TEST_F(TweenerTest, TimeZeroOrLessRunsAsTimeOne) {
    for (float time : {0.0f, -5.0f}) {
        widget.SetPosition(0, widget.GetY());
        // The null curve is a straight line, so half a unit of time 1 gives 5 of 10. The elapsed
        // 3.0 has no effect here; counted against a time of 1 it would have ended the tween on the
        // first step.
        widget.AddController(std::make_unique<Tweener>(L"", &widget, nullptr,
                                                       std::vector<PropertyRange>{{Property(L"x"), 0, 10}}, time, 0, 3.0f));
        Step(0.5f);
        EXPECT_FLOAT_EQ(widget.GetX(), 5.0f) << time;
        Step(0.5f);
        EXPECT_FLOAT_EQ(widget.GetX(), 10.0f) << time;
        EXPECT_FALSE(widget.IsAnimating());
    }
}

TEST_F(TweenerTest, ElapsedStartsPartWay) {
    widget.AddController(std::make_unique<Tweener>(L"", &widget, nullptr,
                                                   std::vector<PropertyRange>{{Property(L"y"), 0, 10}}, 10.0f, 0, 5.0f));
    // The tween starts at 5 of 10 units, so one more makes 6 of 10 and y = 6.
    Step(1.0f);
    EXPECT_FLOAT_EQ(widget.GetY(), 6.0f);
}

TEST_F(TweenerTest, SameNameReplacesAndTheBusyCountFollows) {
    auto tween = [&](float to) {
        return std::make_unique<Tweener>(L"slide", &widget, nullptr,
                                         std::vector<PropertyRange>{{Property(L"x"), 0, to}}, 10.0f, 0, 0.0f);
    };
    widget.AddController(tween(10));
    widget.AddController(tween(50));
    // The replaced tween must give its count back, or the widget would stay busy after the second
    // one ends.
    EXPECT_EQ(widget.GetControllerCount(), 1);
    Step(5.0f);
    EXPECT_FLOAT_EQ(widget.GetX(), 25.0f) << "only the second runs";
    widget.StopController(L"slide");
    EXPECT_EQ(widget.GetControllerCount(), 0);
}

TEST_F(TweenerTest, UnnamedControllersCountUpProgramWide) {
    // Neither tween is added to the widget: construction alone draws the name and raises the busy
    // count.
    Tweener a(L"", &widget, nullptr, {}, 1.0f, 0, 0.0f);
    Tweener b(L"", &widget, nullptr, {}, 1.0f, 0, 0.0f);
    ASSERT_EQ(a.GetName().rfind(L"controller", 0), 0u);
    // "controller" has 10 letters, so the number starts at index 10. Its value depends on what ran
    // earlier in the program, so only the difference between two neighbours is compared.
    const int first = std::stoi(a.GetName().substr(10));
    EXPECT_EQ(b.GetName(), L"controller" + std::to_wstring(first + 1));
    EXPECT_EQ(widget.GetControllerCount(), 2) << "both counted while they live";
}

// The order is a_move, peek, z_move, whatever the order of adding: peek reads the 10 left by the
// first tween before the last one writes 20.
TEST_F(TweenerTest, ControllersRunInNameOrder) {
    std::vector<float> seen;
    widget.AddController(std::make_unique<Peek>(&widget, Property(L"x"), &seen));  // "peek"
    widget.AddController(std::make_unique<Tweener>(L"a_move", &widget, nullptr,
                                                   std::vector<PropertyRange>{{Property(L"x"), 0, 10}}, 1.0f, 0, 0.0f));
    widget.AddController(std::make_unique<Tweener>(L"z_move", &widget, nullptr,
                                                   std::vector<PropertyRange>{{Property(L"x"), 0, 20}}, 1.0f, 0, 0.0f));
    Step();
    EXPECT_EQ(seen, std::vector<float>{10.0f});
    EXPECT_FLOAT_EQ(widget.GetX(), 20.0f);
}

using CirclerTest = Target;

TEST_F(CirclerTest, QuarterTurnIsCounterClockwiseOnScreenAndAFullTurnComesBack) {
    widget.SetPosition(110, 50);
    // The widget starts 10 to the right of the centre (100, 50), so the radius is 10. Y grows
    // downwards, so a quarter turn ending at y = 40 ends above the centre.
    widget.StartCircle(L"orbit", 100, 50, 90, 10, nullptr);
    Step(1.0f, 10);
    EXPECT_NEAR(widget.GetX(), 100.0f, 1e-4f);
    EXPECT_NEAR(widget.GetY(), 40.0f, 1e-4f) << "up the screen";
    // The second circle starts where the first ended, at (100, 40), and must return there after 3
    // + 5 = 8 units.
    widget.StartCircle(L"orbit", 100, 50, 360, 8, nullptr);
    Step(1.0f, 3);
    EXPECT_TRUE(widget.IsAnimating());
    Step(1.0f, 5);
    EXPECT_NEAR(widget.GetX(), 100.0f, 1e-4f);
    EXPECT_NEAR(widget.GetY(), 40.0f, 1e-4f);
    EXPECT_FALSE(widget.IsAnimating());
}

TEST_F(CirclerTest, TimeZeroFinishesWithoutNaN) {
    widget.SetPosition(10, widget.GetY());
    // Half a turn about the origin takes x from 10 to -10, all in the first update. Dividing by
    // the time of 0 would spoil both coordinates.
    widget.StartCircle(L"", 0, 0, 180, 0, nullptr);
    Step();
    EXPECT_NEAR(widget.GetX(), -10.0f, 1e-4f);
    EXPECT_TRUE(std::isfinite(widget.GetY()));
}

using PropellerTest = Target;

TEST_F(PropellerTest, MovesByItsAmountPerUnitAndNeverEnds) {
    widget.AddController(std::make_unique<Propeller>(L"drift", &widget, std::make_unique<Linear>(),
                                                     std::vector<PropertyAmount>{{Property(L"x"), 2.0f}}, 0.0f, 0.01f,
                                                     kChangePosition));
    EXPECT_FALSE(widget.IsAnimating()) << "a propeller is not counted";
    // 50 units at 2 each make 100, so the rate of 0.01 does not scale the distance. The wider
    // tolerance allows for rounding over 50 additions.
    Step(1.0f, 50);
    EXPECT_NEAR(widget.GetX(), 100.0f, 1e-3f);
    EXPECT_TRUE(widget.HasController(L"drift"));
}

TEST_F(PropellerTest, RateZeroStandsStillInsteadOfDividingByZero) {
    widget.AddController(std::make_unique<Propeller>(L"", &widget, nullptr,
                                                     std::vector<PropertyAmount>{{Property(L"x"), 2.0f}}, 0.0f, 0.0f, 0));
    Step(1.0f, 3);
    EXPECT_EQ(widget.GetX(), 0.0f);
}

TEST_F(PropellerTest, TerminalPropellerStopsOnCrossingAndSnaps) {
    struct Case {
        bool snap;
        float expected;
    };
    for (const Case c : {Case{false, 4.0f}, Case{true, 4.2f}}) {
        // The first round leaves x at 4, already past the target, so each round must start from 10
        // again.
        widget.SetPosition(10, widget.GetY());
        widget.AddController(std::make_unique<TerminalPropeller>(
            L"fall", &widget, nullptr, std::vector<PropertyTarget>{{Property(L"x"), -1.5f, 4.2f}}, 0.0f, 1.0f, 0, c.snap));
        EXPECT_TRUE(widget.IsAnimating()) << "a terminal propeller is counted";
        Step(1.0f, 3);
        EXPECT_TRUE(widget.HasController(L"fall")) << "10, 8.5, 7, 5.5: still above";
        // The fourth step goes from 5.5 to 4, beyond 4.2. Without snap the overshoot stays; with
        // snap x is set to the target.
        Step();
        EXPECT_FALSE(widget.HasController(L"fall")) << "4 is past 4.2 going down";
        EXPECT_FLOAT_EQ(widget.GetX(), c.expected) << c.snap;
        EXPECT_FALSE(widget.IsAnimating());
    }
}

using ShearerTest = Target;

TEST_F(ShearerTest, SpeedZeroSetsAtOnceAndFinishesFirstUpdate) {
    // With speed 0 the shear and its offsets are set inside the call, before any update; the
    // controller itself stays until the next one. kUnchanged leaves the y shear at 0.
    widget.StartShear(L"tilt", 0.5f, Shearer::kUnchanged, 3, 4, 0, 0, 1);
    EXPECT_EQ(widget.GetShearX(), 0.5f);
    EXPECT_EQ(widget.GetShearY(), 0.0f);
    EXPECT_EQ(widget.GetShearXOffset(), 3.0f);
    EXPECT_EQ(widget.GetShearYOffset(), 4.0f);
    Step();
    EXPECT_FALSE(widget.HasController(L"tilt"));
}

TEST_F(ShearerTest, ConstantSpeedStopsExactlyOnTarget) {
    widget.StartShear(L"tilt", 1.0f, Shearer::kUnchanged, 0, 0, 0.3f, 0, 1);
    Step(1.0f, 3);
    EXPECT_NEAR(widget.GetShearX(), 0.9f, 1e-6f);
    // From 0.9 a full step would reach 1.2, so the last step is cut to land on the target, which
    // is why the comparison is exact.
    Step();
    EXPECT_EQ(widget.GetShearX(), 1.0f);
    EXPECT_FALSE(widget.HasController(L"tilt"));
}

TEST_F(ShearerTest, AccelerationRampsUpToTopSpeed) {
    // The speed is given as positive and the target sets the direction. It grows by 1 per unit up
    // to 2, so the steps are 1, 2, 2 and the shear goes -1, -3, -5.
    widget.StartShear(L"", -10.0f, Shearer::kUnchanged, 0, 0, 2.0f, 1.0f, 1);
    Step();
    EXPECT_FLOAT_EQ(widget.GetShearX(), -1.0f);
    Step();
    EXPECT_FLOAT_EQ(widget.GetShearX(), -3.0f);
    Step();
    EXPECT_FLOAT_EQ(widget.GetShearX(), -5.0f) << "capped at 2 per unit";
}

using BinderTest = Target;

TEST_F(BinderTest, ExpressionsReadTheRunningTimeOnACopyOfTheVariables) {
    VariableMap variables{{L"speed", PropertyValue(3)}};
    auto binder = std::make_unique<Binder>(
        L"bind", &widget, std::vector<PropertyBinding>{{Property(L"angle"), L"realptr(time_ptr)*speed"}}, variables,
        kChangeTransform);
    EXPECT_FALSE(variables.contains(L"time_ptr")) << "published in the copy only";
    widget.AddController(std::move(binder));
    // The binder still reads its own speed of 3: three steps of 0.5 make a time of 1.5, and 1.5 *
    // 3 = 4.5. Reading the caller's map would give 150.
    variables[L"speed"] = PropertyValue(100);
    Step(0.5f, 3);
    EXPECT_FLOAT_EQ(widget.GetRotation(), 4.5f);
    EXPECT_FALSE(widget.IsAnimating()) << "a binder is not counted";
}

TEST_F(BinderTest, TimeHandleIsWithdrawnWithTheBinder) {
    int handle = 0;
    {
        Binder binder(L"", &widget, {}, VariableMap{}, 0);
        // time_ptr holds a handle, not the time itself; the running time is read through the
        // handle table.
        handle = binder.GetVariables()[L"time_ptr"].ToInt();
        binder.Update(2.0f);
        EXPECT_EQ(GetHandleTable().ReadReal(handle), 2.0f);
    }
    // The number outlives the binder, but its entry is gone, so a late reader gets 0 and not a
    // dangling pointer.
    EXPECT_EQ(GetHandleTable().ReadReal(handle), 0.0f);
}

using FilterTest = Target;

TEST_F(FilterTest, OscillationIsTakenOutBeforeControllersLookAndPutBackForDrawing) {
    std::vector<float> seen;
    widget.SetPosition(widget.GetX(), 10);
    widget.AddController(std::make_unique<Peek>(&widget, Property(L"y"), &seen));
    // A period of 4 moves the phase by 0.25 per unit, so the sine is 1 after one step and 0 after
    // two. At the second step y stands at 15, yet peek must read 10; otherwise offsets would pile
    // up in the value.
    widget.AddOscillation(std::make_unique<Oscillation>(L"bob", &widget, 4.0, 0.0, std::make_unique<SineWave>(),
                                                        std::vector<PropertyAmount>{{Property(L"y"), 5.0f}},
                                                        kChangePosition));
    Step();  // phase 0.25: +5
    EXPECT_NEAR(widget.GetY(), 15.0f, 1e-5f);
    Step();  // phase 0.5: +0
    EXPECT_NEAR(widget.GetY(), 10.0f, 1e-5f);
    EXPECT_EQ(seen, (std::vector<float>{10.0f, 10.0f}));
    // Stopped without undo, the last offset would stay in y; here it is about 0, so y remains 10.
    widget.StopOscillation(L"bob", false);
    Step();
    EXPECT_NEAR(widget.GetY(), 10.0f, 1e-5f);
}

TEST_F(FilterTest, StoppingWithUndoTakesTheOffsetBackOut) {
    widget.AddOscillation(std::make_unique<Oscillation>(L"", &widget, 4.0, 0.0, std::make_unique<SineWave>(),
                                                        std::vector<PropertyAmount>{{Property(L"x"), 5.0f}}, 0));
    Step();
    ASSERT_NEAR(widget.GetX(), 5.0f, 1e-5f);
    // The undo acts at once: x is back at 0 with no further update.
    widget.StopAllOscillations(true);
    EXPECT_NEAR(widget.GetX(), 0.0f, 1e-5f);
}

TEST_F(FilterTest, PeriodZeroHoldsThePhaseInsteadOfGoingInfinite) {
    Oscillation o(L"", &widget, 0.0, 0.25, std::make_unique<SineWave>(),
                  std::vector<PropertyAmount>{{Property(L"x"), 2.0f}}, 0);
    // The start phase of 0.25 is the sine's peak, so the full amount of 2 is applied. The phase
    // cannot advance by 1 / 0, so it stays put.
    o.Apply(1.0f);
    EXPECT_NEAR(widget.GetX(), 2.0f, 1e-5f);
    EXPECT_EQ(o.GetPhase(), 0.25);
}

TEST_F(FilterTest, UnnamedFiltersCountOnTheirOwn) {
    // Declarators are constructed from left to right, so b takes the number right after a. The
    // substr offsets 11 and 5 are the lengths of "oscillation" and "clamp".
    Oscillation a(L"", &widget, 1, 0, nullptr, {}, 0), b(L"", &widget, 1, 0, nullptr, {}, 0);
    ClampSet c(L"", &widget, {}, 0), d(L"", &widget, {}, 0);
    ASSERT_EQ(a.GetName().rfind(L"oscillation", 0), 0u);
    EXPECT_EQ(b.GetName(), L"oscillation" + std::to_wstring(std::stoi(a.GetName().substr(11)) + 1));
    ASSERT_EQ(c.GetName().rfind(L"clamp", 0), 0u);
    EXPECT_EQ(d.GetName(), L"clamp" + std::to_wstring(std::stoi(c.GetName().substr(5)) + 1));
}

TEST_F(FilterTest, ClampShowsTheLimitWhileScriptsKeepTheirValue) {
    std::vector<float> seen;
    widget.AddController(std::make_unique<Peek>(&widget, Property(L"angle"), &seen));
    widget.AddClamp(std::make_unique<ClampSet>(L"limit", &widget,
                                               std::vector<PropertyLimits>{{Property(L"angle"), 0.0f, 90.0f}},
                                               kChangeTransform));
    widget.SetFloatProperty(L"angle", 120, false);
    Step();
    EXPECT_EQ(widget.GetRotation(), 90.0f) << "drawn clamped";
    EXPECT_EQ(seen, std::vector<float>{120.0f}) << "seen unclamped";
    // Undo restores the 120 set by the script, so the clamp must keep the unclamped value while it
    // shows 90.
    widget.StopClamp(L"limit", true);
    EXPECT_EQ(widget.GetRotation(), 120.0f);
}

}  // namespace
