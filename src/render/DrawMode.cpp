/*
 * Translates draw modes between content's names, their numbers and the device settings they need.
 * The functions keep no state; the drawing code asks BlendFor and StencilFor about the same mode
 * and applies both answers. They belong together: the stencil-writing modes can leave blend
 * factors out only because StencilFor gives them a test that never passes.
 */
#include "render/DrawMode.h"

#include <algorithm>
#include <string>

namespace d3d = platform::sw3d;

DrawMode DrawModeFromName(std::wstring_view name) {
    for (const DrawModeName& entry : kDrawModeNames) {
        // The four-iterator form compares lengths too, so "add" does not match "additive". Case
        // matters.
        if (std::equal(name.begin(), name.end(), entry.name, entry.name + std::char_traits<char>::length(entry.name)))
            return entry.mode;
    }
    return DrawMode::Normal;
}

std::string_view NameOfDrawMode(DrawMode mode) {
    for (const DrawModeName& entry : kDrawModeNames) {
        if (entry.mode == mode) return entry.name;
    }
    return {};
}

BlendState BlendFor(DrawMode mode, bool hasShader) {
    constexpr BlendFactors kPremultipliedOver{d3d::kBlendOne, d3d::kBlendInvSrcAlpha};
    switch (mode) {
        case DrawMode::Additive: return {true, d3d::kBlendOpAdd, BlendFactors{d3d::kBlendOne, d3d::kBlendOne}, {}};
        case DrawMode::Multiply:
        case DrawMode::Overlay:
        case DrawMode::SoftLight:
            // Without a shader to define them these modes blend as Normal, never with stale factors.
            return {true, d3d::kBlendOpAdd, hasShader ? std::nullopt : std::optional(kPremultipliedOver), {}};
        case DrawMode::Subtractive:
            // Reverse subtraction takes the source from the target: 0.7 in the target and 0.2 in
            // the source leave 0.5.
            return {true, d3d::kBlendOpRevSubtract, BlendFactors{d3d::kBlendOne, d3d::kBlendOne}, {}};
        case DrawMode::StencilSet:
        case DrawMode::StencilClear:
        case DrawMode::StencilInvert: return {true, d3d::kBlendOpAdd, {}, {}};  // no colour reaches the target
        case DrawMode::StraightAlpha:
            return {true, d3d::kBlendOpAdd, BlendFactors{d3d::kBlendSrcAlpha, d3d::kBlendInvSrcAlpha},
                    SeparateAlphaBlend{d3d::kBlendOpAdd, {d3d::kBlendOne, d3d::kBlendInvSrcAlpha}}};
        case DrawMode::Copy: return {false, d3d::kBlendOpAdd, {}, {}};
        case DrawMode::Normal: break;
    }
    // Numbers outside the enum match no case and arrive here as well.
    return {true, d3d::kBlendOpAdd, kPremultipliedOver, {}};
}

StencilState StencilFor(DrawMode mode, int32_t stencilMode) {
    // A test that never passes draws no colour; its fail operation writes the stencil.
    switch (mode) {
        case DrawMode::StencilSet:
            return {StencilTest{d3d::kCmpNever, 1, d3d::kStencilReplace, d3d::kStencilKeep, d3d::kStencilKeep}};
        case DrawMode::StencilClear:
            return {StencilTest{d3d::kCmpNever, 0, d3d::kStencilReplace, d3d::kStencilKeep, d3d::kStencilKeep}};
        case DrawMode::StencilInvert:
            return {StencilTest{d3d::kCmpNever, 0, d3d::kStencilInvert, d3d::kStencilKeep, d3d::kStencilKeep}};
        default: break;
    }
    if (stencilMode == 0) return {};
    // The reference is 0, so every nonzero stencil value counts as inside: the 1 that StencilSet
    // writes as well as the bits StencilInvert flips on.
    const d3d::Compare func = stencilMode == 1 ? d3d::kCmpNotEqual : d3d::kCmpEqual;
    return {StencilTest{func, 0, d3d::kStencilKeep, d3d::kStencilKeep, d3d::kStencilKeep}};
}
