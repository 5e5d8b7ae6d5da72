/*
 * Holds a table of the blend and stencil settings each draw mode must give and checks it twice.
 * The first test asks BlendFor and StencilFor directly, without a device. The second fills the
 * device's render states with a marker value, applies a draw state and rebuilds the settings from
 * what the device then reports, so settings left unwritten can be told from written ones. A last
 * test checks the table of mode names in both directions.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "render/D3DInterface.h"
#include "render/DrawMode.h"
#include "render/FakeDeviceHost.h"
#include "render/ShaderProgram.h"

namespace d3d = platform::sw3d;

namespace {

// The source is added whole and the target is scaled by what the source's alpha leaves, which is
// right for premultiplied colour.
constexpr BlendFactors kOver{d3d::kBlendOne, d3d::kBlendInvSrcAlpha};
// With add this sums source and target; with reverse subtract it takes the source from the target.
constexpr BlendFactors kOneOne{d3d::kBlendOne, d3d::kBlendOne};
const BlendState kNormal{true, d3d::kBlendOpAdd, kOver, {}};
// Blending is on, but the empty factors mean that the mode writes none and the device keeps those
// it had.
const BlendState kFactorsKept{true, d3d::kBlendOpAdd, {}, {}};
const StencilState kNoTest{};
// Passes where the stencil is not 0, that is, inside a shape. All three operations keep the
// stencil, so drawing through the shape does not alter it.
const StencilState kInside{StencilTest{d3d::kCmpNotEqual, 0, d3d::kStencilKeep, d3d::kStencilKeep, d3d::kStencilKeep}};
const StencilState kOutside{StencilTest{d3d::kCmpEqual, 0, d3d::kStencilKeep, d3d::kStencilKeep, d3d::kStencilKeep}};
// The test can never pass, so no colour is drawn and the fail operation runs on the covered
// pixels. Replace writes ref, 1 to mark and 0 to clear; invert flips the stored bits and makes no
// use of ref.
StencilState Writes(uint32_t ref, d3d::StencilOp op) {
    return {StencilTest{d3d::kCmpNever, ref, op, d3d::kStencilKeep, d3d::kStencilKeep}};
}

// What the back end left on the device for each mode before the modes had names: read from the
// device after applying each mode, shader and stencil mode over settings no mode uses.
struct ModeRow {
    const char* name;
    DrawMode mode;
    BlendState blend, blendWithShader;
    StencilState noTest, inside, outside;  // stencil modes 0, 1 and 2; any other number reads as 2
};
void PrintTo(const ModeRow& row, std::ostream* os) { *os << row.name; }

// Multiply, Overlay and SoftLight blend as Normal until a shader is present, and then leave the
// factors alone. The three stencil modes have the same entry in each stencil column, because they
// write the stencil whatever the stencil mode says. Copy turns blending off but still sets the
// operation to add. A number without a mode of its own, here 11, has to behave as Normal.
const ModeRow kRows[] = {
    {"normal", DrawMode::Normal, kNormal, kNormal, kNoTest, kInside, kOutside},
    {"additive", DrawMode::Additive, {true, d3d::kBlendOpAdd, kOneOne, {}}, {true, d3d::kBlendOpAdd, kOneOne, {}},
     kNoTest, kInside, kOutside},
    {"multiply", DrawMode::Multiply, kNormal, kFactorsKept, kNoTest, kInside, kOutside},
    {"overlay", DrawMode::Overlay, kNormal, kFactorsKept, kNoTest, kInside, kOutside},
    {"soft_light", DrawMode::SoftLight, kNormal, kFactorsKept, kNoTest, kInside, kOutside},
    {"subtractive", DrawMode::Subtractive, {true, d3d::kBlendOpRevSubtract, kOneOne, {}},
     {true, d3d::kBlendOpRevSubtract, kOneOne, {}}, kNoTest, kInside, kOutside},
    {"stencil_set", DrawMode::StencilSet, kFactorsKept, kFactorsKept, Writes(1, d3d::kStencilReplace),
     Writes(1, d3d::kStencilReplace), Writes(1, d3d::kStencilReplace)},
    {"stencil_clear", DrawMode::StencilClear, kFactorsKept, kFactorsKept, Writes(0, d3d::kStencilReplace),
     Writes(0, d3d::kStencilReplace), Writes(0, d3d::kStencilReplace)},
    {"stencil_invert", DrawMode::StencilInvert, kFactorsKept, kFactorsKept, Writes(0, d3d::kStencilInvert),
     Writes(0, d3d::kStencilInvert), Writes(0, d3d::kStencilInvert)},
    {"straight_alpha", DrawMode::StraightAlpha,
     {true, d3d::kBlendOpAdd, BlendFactors{d3d::kBlendSrcAlpha, d3d::kBlendInvSrcAlpha},
      SeparateAlphaBlend{d3d::kBlendOpAdd, kOver}},
     {true, d3d::kBlendOpAdd, BlendFactors{d3d::kBlendSrcAlpha, d3d::kBlendInvSrcAlpha},
      SeparateAlphaBlend{d3d::kBlendOpAdd, kOver}},
     kNoTest, kInside, kOutside},
    {"copy", DrawMode::Copy, {false, d3d::kBlendOpAdd, {}, {}}, {false, d3d::kBlendOpAdd, {}, {}}, kNoTest, kInside,
     kOutside},
    {"unknown_number_as_normal", DrawModeFromNumber(11), kNormal, kNormal, kNoTest, kInside, kOutside},
};

}  // namespace

// Failures print the settings rather than their bytes.
void PrintTo(const BlendState& b, std::ostream* os) {
    *os << (b.enabled ? "on" : "off") << " op " << b.op;
    if (b.factors) *os << " factors " << b.factors->src << "/" << b.factors->dst;
    if (b.separateAlpha)
        *os << " alpha op " << b.separateAlpha->op << " " << b.separateAlpha->factors.src << "/"
            << b.separateAlpha->factors.dst;
}
// Stands outside the unnamed namespace because GoogleTest finds it by argument-dependent lookup,
// which searches the namespace of the type and would not look into an unnamed one inside it.
void PrintTo(const StencilState& s, std::ostream* os) {
    if (!s.test) {
        *os << "off";
        return;
    }
    *os << "func " << s.test->func << " ref " << s.test->ref << " ops " << s.test->fail << "/" << s.test->zFail << "/"
        << s.test->pass;
}

namespace {

class DrawModeStates : public testing::TestWithParam<ModeRow> {};

// Stencil mode 3 stands for the numbers above 2, which have to give the same as 2.
TEST_P(DrawModeStates, FollowFromModeShaderAndStencilMode) {
    const ModeRow& row = GetParam();
    EXPECT_EQ(BlendFor(row.mode, false), row.blend);
    EXPECT_EQ(BlendFor(row.mode, true), row.blendWithShader);
    EXPECT_EQ(StencilFor(row.mode, 0), row.noTest);
    EXPECT_EQ(StencilFor(row.mode, 1), row.inside);
    EXPECT_EQ(StencilFor(row.mode, 2), row.outside);
    EXPECT_EQ(StencilFor(row.mode, 3), row.outside);
}

// A value no setting takes: what still reads so afterwards was left as the device had it.
constexpr uint32_t kKept = 0xEE;
// These two lists have to hold each state that the readers below look at. One left out would keep
// its value from an earlier round and pass for written.
constexpr d3d::RenderState kBlendStates[] = {d3d::kRsAlphaBlendEnable, d3d::kRsSeparateAlphaBlendEnable,
                                             d3d::kRsBlendOp,          d3d::kRsSrcBlend,
                                             d3d::kRsDestBlend,        d3d::kRsBlendOpAlpha,
                                             d3d::kRsSrcBlendAlpha,    d3d::kRsDestBlendAlpha};
constexpr d3d::RenderState kStencilStates[] = {d3d::kRsStencilEnable, d3d::kRsStencilFunc,  d3d::kRsStencilRef,
                                               d3d::kRsStencilFail,   d3d::kRsStencilZFail, d3d::kRsStencilPass};

// A failed read is reported as a test failure, and the caller goes on with whatever value holds, 0
// if nothing was stored.
uint32_t Get(d3d::Device& device, d3d::RenderState state) {
    uint32_t value = 0;
    EXPECT_EQ(device.GetRenderState(state, &value), d3d::kOk);
    return value;
}

// Rebuilds a BlendState from the device, to be compared with a table row. The operation is read
// without a check for the marker, so a mode that did not write it shows up as a mismatch.
BlendState BlendOnDevice(d3d::Device& d) {
    BlendState b{Get(d, d3d::kRsAlphaBlendEnable) != 0, static_cast<d3d::BlendOp>(Get(d, d3d::kRsBlendOp)), {}, {}};
    // One factor different from the marker is enough to count the pair as written. If just one was
    // written, the other appears as 0xEE and the comparison fails.
    if (Get(d, d3d::kRsSrcBlend) != kKept || Get(d, d3d::kRsDestBlend) != kKept)
        b.factors = BlendFactors{static_cast<d3d::Blend>(Get(d, d3d::kRsSrcBlend)),
                                 static_cast<d3d::Blend>(Get(d, d3d::kRsDestBlend))};
    const bool separate = Get(d, d3d::kRsSeparateAlphaBlendEnable) != 0;
    const bool alphaWritten = Get(d, d3d::kRsBlendOpAlpha) != kKept || Get(d, d3d::kRsSrcBlendAlpha) != kKept ||
                              Get(d, d3d::kRsDestBlendAlpha) != kKept;
    // The marker is not 0, so a switch left unwritten reads as on. With the alpha factors
    // untouched, the two sides then differ, which forces each mode to write the switch even when
    // it turns separate alpha off.
    EXPECT_EQ(alphaWritten, separate) << "alpha factors and their switch disagree";
    if (separate)
        b.separateAlpha = SeparateAlphaBlend{static_cast<d3d::BlendOp>(Get(d, d3d::kRsBlendOpAlpha)),
                                             {static_cast<d3d::Blend>(Get(d, d3d::kRsSrcBlendAlpha)),
                                              static_cast<d3d::Blend>(Get(d, d3d::kRsDestBlendAlpha))}};
    return b;
}

// Works as BlendOnDevice does: the stencil switch must be written in each case, and the other five
// settings just when it is on.
StencilState StencilOnDevice(d3d::Device& d) {
    const bool enabled = Get(d, d3d::kRsStencilEnable) != 0;
    bool written = false;
    // The switch itself is left out, since it is written to turn the stencil off as well as on.
    for (d3d::RenderState s : kStencilStates)
        if (s != d3d::kRsStencilEnable) written = written || Get(d, s) != kKept;
    EXPECT_EQ(written, enabled) << "stencil settings and their switch disagree";
    if (!enabled) return {};
    return {StencilTest{static_cast<d3d::Compare>(Get(d, d3d::kRsStencilFunc)), Get(d, d3d::kRsStencilRef),
                        static_cast<d3d::StencilOp>(Get(d, d3d::kRsStencilFail)),
                        static_cast<d3d::StencilOp>(Get(d, d3d::kRsStencilZFail)),
                        static_cast<d3d::StencilOp>(Get(d, d3d::kRsStencilPass))}};
}

TEST_P(DrawModeStates, AreWhatTheBackEndLeavesOnTheDevice) {
    const ModeRow& row = GetParam();
    FakeDeviceHost host(16, 12);
    D3DInterface di(host);
    ASSERT_EQ(di.Init(nullptr, true, false), 0);
    d3d::Device& device = *di.Device();
    // The shader passes its colour through. Only its presence matters here, as nothing is drawn.
    ShaderProgram program("passthrough", "float4 PS(float4 c : COLOR0) : COLOR { return c; }");
    ShaderProgram* const shader = &program;
    for (const bool withShader : {false, true}) {
        for (const int stencilMode : {0, 1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "shader " << withShader << ", stencil mode " << stencilMode);
            // The markers go straight to the device, past the interface. Whatever it remembers of
            // the settings last applied has to be dropped first, or it could skip writing those it
            // believes unchanged, and they would read as kept.
            di.InvalidateDrawState();
            for (d3d::RenderState s : kBlendStates) device.SetRenderState(s, kKept);
            for (d3d::RenderState s : kStencilStates) device.SetRenderState(s, kKept);
            DrawState state;
            state.drawMode = row.mode;
            state.stencilMode = stencilMode;
            state.shader = withShader ? shader : nullptr;
            di.ApplyDrawState(DrawKind::OneTexture, nullptr, state);
            EXPECT_EQ(BlendOnDevice(device), withShader ? row.blendWithShader : row.blend);
            const StencilState& stencil = stencilMode == 0 ? row.noTest : stencilMode == 1 ? row.inside : row.outside;
            EXPECT_EQ(StencilOnDevice(device), stencil);
        }
    }
}

// The names become part of the test names, so they have to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, DrawModeStates, testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Content names the modes through one table; a name it lacks is Normal, and each name is found back
// from its mode (the blend shaders' files are named so).
TEST(DrawModeNames, ReadBothWays) {
    // Going both ways requires that no two entries share a name or a mode, for the lookup could
    // then return the other one. The name is widened character by character, which suits plain
    // ASCII.
    for (const DrawModeName& entry : kDrawModeNames) {
        const std::wstring wide(entry.name, entry.name + std::char_traits<char>::length(entry.name));
        EXPECT_EQ(DrawModeFromName(wide), entry.mode) << entry.name;
        EXPECT_EQ(NameOfDrawMode(entry.mode), entry.name);
    }
    EXPECT_EQ(DrawModeFromName(L"glow"), DrawMode::Normal);
    EXPECT_EQ(DrawModeFromName(L"Additive"), DrawMode::Normal) << "names are exact";
    // A mode that is not in the table has an empty name, not that of Normal.
    EXPECT_EQ(NameOfDrawMode(DrawMode::StencilSet), "");
}

}  // namespace
