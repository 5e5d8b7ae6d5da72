#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "ui/widgets/CurveFactory.h"
#include "ui/widgets/EasingCurve.h"
#include "ui/widgets/OscillatingCurve.h"

namespace {

// The attributes of the command that names the curve.
class Attributes final : public CurveParameters {
public:
    Attributes() = default;
    Attributes(std::initializer_list<std::pair<const std::wstring, float>> values) : m_values(values) {}
    float GetReal(const std::wstring& name, float fallback) const override {
        const auto it = m_values.find(name);
        return it == m_values.end() ? fallback : it->second;
    }
    int GetInt(const std::wstring& name, int fallback) const override {
        const auto it = m_values.find(name);
        return it == m_values.end() ? fallback : static_cast<int>(it->second);
    }

private:
    std::map<std::wstring, float> m_values;
};

struct CurveCase {
    const char* label;
    std::wstring name;
    Attributes attributes;
    float t;
    float expected;
    float tolerance = 1e-5f;
};
void PrintTo(const CurveCase& c, std::ostream* os) { *os << c.label; }

const float kBounceAtZero = 0.027f - 8.0f * (0.0603075f * 0.0603075f);

const CurveCase kCurveCases[] = {
    {"empty_is_linear", L"", {}, 0.3f, 0.3f},
    {"linear", L"linear", {}, 1.7f, 1.7f},  // t is not clamped
    {"quad", L"in_quad", {}, 0.5f, 0.25f},
    {"cubic", L"in_cubic", {}, 0.5f, 0.125f},
    {"quart", L"in_quart", {}, 0.5f, 0.0625f},
    {"quint", L"in_quint", {}, 0.5f, 0.03125f},
    {"sine", L"in_sine", {}, 0.5f, 1.0f - std::cos(0.5f * 3.1415925f * 0.5f)},
    {"sine_end", L"in_sine", {}, 1.0f, 1.0f},
    {"circ", L"in_circ", {}, 0.5f, std::sqrt(0.75f)},
    {"expo_default_base", L"in_expo", {}, 0.5f, (std::sqrt(10.0f) - 1.0f) / 9.0f},
    {"expo_base_2", L"in_expo", {{L"base", 2.0f}}, 0.5f, std::sqrt(2.0f) - 1.0f},
    {"expo_base_1_is_its_limit", L"in_expo", {{L"base", 1.0f}}, 0.25f, 0.25f},
    {"back_end", L"in_back", {}, 1.0f, 1.0f},
    {"back_dips", L"in_back", {}, 0.1f, -0.017f},
    {"back_accel_0_is_cubic", L"in_back", {{L"accel", 0.0f}}, 0.5f, 0.125f},
    {"bounce_end", L"in_bounce", {}, 1.0f, 1.0f},
    {"bounce_half", L"in_bounce", {}, 0.5f, 0.2426f, 1e-4f},
    {"bounce_start_is_below_0", L"in_bounce", {}, 0.0f, kBounceAtZero},
    // Each breakpoint belongs to the band below it.
    {"bounce_at_0_646", L"in_bounce", {}, 0.646f, 0.25f - 8.0f * (0.646f - 0.46967f) * (0.646f - 0.46967f)},
    {"bounce_at_0_293", L"in_bounce", {}, 0.293f, 0.0625f - 8.0f * (0.293f - 0.204505f) * (0.293f - 0.204505f)},
    {"bounce_at_0_116", L"in_bounce", {}, 0.116f, 0.027f - 8.0f * (0.116f - 0.0603075f) * (0.116f - 0.0603075f)},
    {"elastic_end", L"in_elastic", {}, 1.0f, 1.0f, 1e-4f},
    {"elastic_start", L"in_elastic", {}, 0.0f, 0.0f},
    // Period 2: k = 5π, sin(2.5π) = 1 at t = 0.5; fraction 0.5 halves the swing.
    {"elastic_period_2", L"in_elastic", {{L"period", 2}, {L"base", 2}}, 0.5f, std::sqrt(2.0f) - 1.0f, 1e-4f},
    {"elastic_fraction", L"in_elastic", {{L"period", 2}, {L"base", 2}, {L"fraction", 0.5f}}, 0.3f,
     (std::pow(2.0f, 0.3f) - 1.0f) * (0.5f * std::sin(5.0f * 3.1415925f * 0.3f) + 0.5f), 1e-4f},
    {"out_quad", L"out_quad", {}, 0.25f, 0.4375f},
    {"out_expo_reads_base", L"out_expo", {{L"base", 2.0f}}, 0.5f, 1.0f - (std::sqrt(2.0f) - 1.0f)},
    {"in_out_quad_first_half", L"in_out_quad", {}, 0.25f, 0.125f},
    {"in_out_quad_second_half", L"in_out_quad", {}, 0.75f, 0.875f},
    // An inner curve that ends at 0 tells the branches apart: 1 - 0 × 0.5 against 0 × 0.5.
    {"in_out_at_half_takes_second_branch", L"in_out_elastic", {{L"period", 2}, {L"base", 2}}, 0.5f, 1.0f, 1e-4f},
    {"out_in_quad_first_half", L"out_in_quad", {}, 0.25f, 0.375f},
    {"out_in_quad_second_half", L"out_in_quad", {}, 0.75f, 0.625f},
    {"out_in_back_reads_accel", L"out_in_back", {{L"accel", 0.0f}}, 0.25f, 0.5f * (1.0f - 0.125f)},
    {"expression", L"t*t", {}, 0.3f, 0.09f},
    {"expression_without_t", L"3", {}, 0.8f, 3.0f},
};

class CurveValues : public testing::TestWithParam<CurveCase> {};

TEST_P(CurveValues, FactoryBuildsTheNamedCurve) {
    const CurveCase& c = GetParam();
    VariableMap variables;
    const std::unique_ptr<EasingCurve> curve = CreateEasingCurve(c.name, variables, c.attributes);
    ASSERT_NE(curve, nullptr);
    const float v = curve->Evaluate(c.t);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(v, c.expected, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Cases, CurveValues, testing::ValuesIn(kCurveCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(CurveFactoryTest, NamesPickTheirClasses) {
    VariableMap v;
    const Attributes none;
    EXPECT_NE(dynamic_cast<Linear*>(CreateEasingCurve(L"", v, none).get()), nullptr);
    EXPECT_NE(dynamic_cast<Linear*>(CreateEasingCurve(L"linear", v, none).get()), nullptr);
    EXPECT_NE(dynamic_cast<InBounce*>(CreateEasingCurve(L"in_bounce", v, none).get()), nullptr);
    EXPECT_NE(dynamic_cast<OutCurve*>(CreateEasingCurve(L"out_quad", v, none).get()), nullptr);
    // "out_in_" is tested before "out_".
    EXPECT_NE(dynamic_cast<OutInCurve*>(CreateEasingCurve(L"out_in_quad", v, none).get()), nullptr);
    EXPECT_NE(dynamic_cast<InOutCurve*>(CreateEasingCurve(L"in_out_sine", v, none).get()), nullptr);
    EXPECT_NE(dynamic_cast<ExpressionCurve*>(CreateEasingCurve(L"in_wobble", v, none).get()), nullptr);
    const auto elastic = CreateEasingCurve(L"in_elastic", v, none);
    ASSERT_NE(dynamic_cast<InElastic*>(elastic.get()), nullptr);
    EXPECT_NEAR(static_cast<InElastic*>(elastic.get())->GetK(), 39.2699f, 1e-3f);
}

TEST(CurveFactoryTest, ParabolaAndCompositesOfAnyCurve) {
    ParabolicCurve parabola(4, -3, 0.5f);
    EXPECT_FLOAT_EQ(parabola.Evaluate(0.5f), 0.0f);
    OutCurve outCirc(std::make_unique<InCirc>());
    EXPECT_NEAR(outCirc.Evaluate(0.5f), 1.0f - std::sqrt(0.75f), 1e-6f);
    OutInCurve outInLinear(std::make_unique<Linear>());
    EXPECT_FLOAT_EQ(outInLinear.Evaluate(0.3f), 0.3f);
}

TEST(CurveFactoryTest, CurveAttributeMayNameAVariable) {
    VariableMap variables{{L"style", PropertyValue(L"in_sine")}};
    const Attributes none;
    const auto curve = GetCurveParameter(L"style", variables, none);
    EXPECT_NE(dynamic_cast<InSine*>(curve.get()), nullptr);
    EXPECT_NE(dynamic_cast<InQuad*>(GetCurveParameter(L"in_quad", variables, none).get()), nullptr);
    EXPECT_NE(dynamic_cast<Linear*>(GetCurveParameter(L"", variables, none).get()), nullptr);
}

TEST(CurveFactoryTest, ExpressionCurveWorksOnACopyOfTheVariables) {
    VariableMap variables{{L"k", PropertyValue(2)}};
    const Attributes none;
    const auto curve = CreateEasingCurve(L"t*k", variables, none);
    variables[L"k"] = PropertyValue(100);
    EXPECT_FLOAT_EQ(curve->Evaluate(0.5f), 1.0f) << "a change after creation is not seen";
    EXPECT_FALSE(variables.contains(L"t")) << "t is set in the copy only";
}

struct WaveCase {
    const char* label;
    double x;
    double sine;
    double zigzag;
};
void PrintTo(const WaveCase& c, std::ostream* os) { *os << c.label; }

const WaveCase kWaveCases[] = {
    {"start", 0.0, 0.0, 0.0},
    {"quarter", 0.25, 1.0, 1.0},
    {"half", 0.5, 0.0, 0.0},
    {"three_quarters", 0.75, -1.0, -1.0},
    {"whole", 1.0, 0.0, 0.0},
    {"eighth", 0.125, std::sqrt(0.5), 0.5},
    {"negative_keeps_the_fraction_sign", -0.25, -1.0, -1.0},
    {"negative_below_minus_one", -0.5, 0.0, -2.0},
};

class WaveValues : public testing::TestWithParam<WaveCase> {};

TEST_P(WaveValues, SineAndZigZag) {
    SineWave sine;
    ZigZagWave zigzag;
    EXPECT_NEAR(sine.Evaluate(GetParam().x), GetParam().sine, 1e-6);
    EXPECT_NEAR(zigzag.Evaluate(GetParam().x), GetParam().zigzag, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaveValues, testing::ValuesIn(kWaveCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(WaveTest, ExpressionWaveReadsThePhaseAsT) {
    VariableMap variables{{L"a", PropertyValue(3)}};
    std::unique_ptr<OscillatingCurve> wave = std::make_unique<ExpressionWave>(L"t*a", variables);
    EXPECT_NEAR(wave->Evaluate(0.5), 1.5, 1e-6);
}

}  // namespace
