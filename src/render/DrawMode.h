#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/sw3d/Types.h"

// How a draw combines with the target. The numbers are the ones content and scripts give.
enum class DrawMode : int32_t {
    Normal = 0,  // premultiplied source over the target
    Additive = 1,
    // 2-4 are blended by the shader; without one they draw as Normal.
    Multiply = 2,
    Overlay = 3,
    SoftLight = 4,
    Subtractive = 5,  // target minus source
    // 6-8 write the stencil under the shape and never touch colour.
    StencilSet = 6,
    StencilClear = 7,
    StencilInvert = 8,
    StraightAlpha = 9,  // Normal for pixels that are not premultiplied
    Copy = 10,          // the source replaces the target, alpha included
};

// Where content gives a mode as a number. Any other number is kept as it is and draws as Normal
// over premultiplied pixels, as it always has.
constexpr DrawMode DrawModeFromNumber(int32_t number) { return static_cast<DrawMode>(number); }

// The modes content names: scripts' "blend" and the blend shaders' files ("multiply.hlsl").
struct DrawModeName {
    const char* name;
    DrawMode mode;
};
inline constexpr DrawModeName kDrawModeNames[] = {
    {"additive", DrawMode::Additive}, {"multiply", DrawMode::Multiply},       {"overlay", DrawMode::Overlay},
    {"softlight", DrawMode::SoftLight}, {"subtractive", DrawMode::Subtractive}, {"none", DrawMode::Copy},
};
// Normal for a name the table lacks.
DrawMode DrawModeFromName(std::wstring_view name);
// The table's name of the mode; empty for a mode content does not name.
std::string_view NameOfDrawMode(DrawMode mode);

struct BlendFactors {
    platform::sw3d::Blend src, dst;
    bool operator==(const BlendFactors&) const = default;
};

struct SeparateAlphaBlend {
    platform::sw3d::BlendOp op;
    BlendFactors factors;
    bool operator==(const SeparateAlphaBlend&) const = default;
};

// The device's blend settings for a draw.
struct BlendState {
    bool enabled = true;
    platform::sw3d::BlendOp op = platform::sw3d::kBlendOpAdd;
    std::optional<BlendFactors> factors;             // none: the device keeps the factors it has
    std::optional<SeparateAlphaBlend> separateAlpha;  // none: alpha blends as colour does
    bool operator==(const BlendState&) const = default;
};

struct StencilTest {
    platform::sw3d::Compare func;
    uint32_t ref;
    platform::sw3d::StencilOp fail, zFail, pass;
    bool operator==(const StencilTest&) const = default;
};

// The device's stencil settings for a draw.
struct StencilState {
    std::optional<StencilTest> test;  // none: stencil off, the other settings kept
    bool operator==(const StencilState&) const = default;
};

BlendState BlendFor(DrawMode mode, bool hasShader);
// stencilMode: 0 no test, 1 draw inside the stencil shape, any other number outside it. The
// stencil-writing modes ignore it.
StencilState StencilFor(DrawMode mode, int32_t stencilMode);
