/*
 * Gives device tests a 2D set-up whose units are target pixels, and hands the result back as plain
 * vectors. TestTarget creates the device and its surfaces, then uses ApplyStartupStates,
 * TargetProjection and ApplyDrawMode to bring them to a known state. A test changes the mode or
 * vertex format as it needs, draws, and compares what Read or ReadStencil returns. States stay in
 * the device from one draw to the next, so a test that changes one has to set it back before it
 * relies on the earlier value.
 */
#pragma once
// Shared set-up of the device tests: a small render target, the states the drawing code sets at
// start-up, and the draw modes as the drawing code maps them to blend and stencil states.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sw3d/Direct3D.h"

namespace sw3dtest {

using namespace platform::sw3d;

struct TexturedVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

inline constexpr uint32_t kTexturedFvf = kFvfXyz | kFvfDiffuse | kFvfTex1;

// Translation(-W/2, -H/2, 2W) x perspective: z = 0 maps to pixels, other z get a true perspective.
inline Matrix TargetProjection(float w, float h) {
    // With w = 4, a point at z = 0 moves to depth 8, so x = 0 becomes 4 * (0 - 2) / 8 = -1 and x =
    // 4 becomes 1. The bottom value passed is the positive one, which makes y grow downwards like
    // the rows of an image.
    return Matrix::Translation(-w / 2, -h / 2, 2 * w) *
           Matrix::PerspectiveOffCenterLH(-0.25f, 0.25f, h / (4 * w), -0.25f * h / w, 1.0f, 100.0f * w);
}

inline void ApplyStartupStates(Device& d) {
    for (uint32_t s = 0; s < 2; ++s) {
        d.SetSamplerState(s, kSampMinFilter, kFilterLinear);
        d.SetSamplerState(s, kSampMagFilter, kFilterLinear);
        d.SetSamplerState(s, kSampMipFilter, kFilterLinear);
        d.SetSamplerState(s, kSampAddressU, kAddressClamp);
        d.SetSamplerState(s, kSampAddressV, kAddressClamp);
        d.SetTexture(s, nullptr);
    }
    // Direct3D's default for stage 0 multiplies the colours but takes alpha from the first
    // argument alone, so only the alpha operation needs setting.
    d.SetTextureStageState(0, kTssAlphaOp, kTopModulate);
    d.SetTextureStageState(1, kTssColorArg2, kTaCurrent);
    d.SetTextureStageState(1, kTssAlphaArg2, kTaCurrent);
    d.SetTextureStageState(1, kTssColorArg1, kTaTexture);
    d.SetTextureStageState(1, kTssAlphaArg1, kTaTexture);
    d.SetTextureStageState(1, kTssColorOp, kTopModulate);
    d.SetTextureStageState(1, kTssAlphaOp, kTopModulate);
    d.SetRenderState(kRsZEnable, 0);
    d.SetRenderState(kRsCullMode, kCullNone);
    d.SetRenderState(kRsLighting, 0);
    d.SetRenderState(kRsStencilEnable, 0);
    // DrawQuad sends TexturedVertex data without setting a format, so it needs this one to be
    // current.
    d.SetFVF(kTexturedFvf);
}

// Draw modes: 0 premultiplied over, 1 additive, 5 subtractive, 6/7 stencil write 1/0, 8 stencil
// invert, 9 straight-alpha over, 10 copy. Stencil mode 1 draws where the stencil is not 0, 2 where 0.
inline void ApplyDrawMode(Device& d, int mode, int stencilMode = 0) {
    d.SetRenderState(kRsStencilEnable, (stencilMode != 0 || (mode >= 6 && mode <= 8)) ? 1 : 0);
    // The comparison is against 0 and each outcome keeps the stored value, so masked drawing
    // leaves the mask as it was. Modes 6 to 8 replace the comparison and the fail action further
    // down.
    if (stencilMode != 0) {
        d.SetRenderState(kRsStencilRef, 0);
        d.SetRenderState(kRsStencilFunc, stencilMode == 1 ? kCmpNotEqual : kCmpEqual);
        d.SetRenderState(kRsStencilZFail, kStencilKeep);
        d.SetRenderState(kRsStencilFail, kStencilKeep);
        d.SetRenderState(kRsStencilPass, kStencilKeep);
    }
    // These three lines undo what modes 5, 9 and 10 leave behind; without them an additive draw
    // after mode 5 would still subtract.
    d.SetRenderState(kRsAlphaBlendEnable, 1);
    d.SetRenderState(kRsSeparateAlphaBlendEnable, 0);
    d.SetRenderState(kRsBlendOp, kBlendOpAdd);
    switch (mode) {
    case 0: d.SetRenderState(kRsSrcBlend, kBlendOne); d.SetRenderState(kRsDestBlend, kBlendInvSrcAlpha); break;
    case 1: d.SetRenderState(kRsSrcBlend, kBlendOne); d.SetRenderState(kRsDestBlend, kBlendOne); break;
    case 5:
        // Reverse subtraction gives destination minus source, for alpha as well because separate
        // alpha blending is off.
        d.SetRenderState(kRsBlendOp, kBlendOpRevSubtract);
        d.SetRenderState(kRsSrcBlend, kBlendOne);
        d.SetRenderState(kRsDestBlend, kBlendOne);
        break;
    case 6:
    case 7:
        // A comparison that never passes leaves the colours untouched, and the fail action then
        // stores the reference value under the shape.
        d.SetRenderState(kRsStencilEnable, 1);
        d.SetRenderState(kRsStencilFunc, kCmpNever);
        d.SetRenderState(kRsStencilRef, mode == 6 ? 1 : 0);
        d.SetRenderState(kRsStencilFail, kStencilReplace);
        break;
    case 8:
        d.SetRenderState(kRsStencilEnable, 1);
        d.SetRenderState(kRsStencilFunc, kCmpNever);
        // Flips all the stencil bits of a drawn pixel: 0 becomes 255, which stencil mode 1
        // accepts, and a second pass brings back 0.
        d.SetRenderState(kRsStencilFail, kStencilInvert);
        break;
    case 9:
        // Alpha needs its own factors: weighted by itself like the colours, a source alpha of 0.5
        // over an empty target would store 0.25 instead of 0.5.
        d.SetRenderState(kRsSeparateAlphaBlendEnable, 1);
        d.SetRenderState(kRsBlendOpAlpha, kBlendOpAdd);
        d.SetRenderState(kRsSrcBlend, kBlendSrcAlpha);
        d.SetRenderState(kRsSrcBlendAlpha, kBlendOne);
        d.SetRenderState(kRsDestBlend, kBlendInvSrcAlpha);
        d.SetRenderState(kRsDestBlendAlpha, kBlendInvSrcAlpha);
        break;
    case 10: d.SetRenderState(kRsAlphaBlendEnable, 0); break;
    default: break;
    }
}

// A device whose render target is a width x height A8R8G8B8 surface, in a scene, in draw mode 0.
struct TestTarget {
    Ref<Direct3D> d3d;
    Ref<Device> device;
    Ref<Surface> target;
    Ref<Surface> stencil;
    int width, height;

    TestTarget(int w, int h, Format format = kFormatA8R8G8B8) : width(w), height(h) {
        AdapterConfig config = DefaultAdapterConfig();
        d3d = Ref<Direct3D>(CreateDirect3D(config));
        PresentParameters pp;
        pp.backBufferWidth = static_cast<uint32_t>(w);
        pp.backBufferHeight = static_cast<uint32_t>(h);
        pp.backBufferFormat = kFormatX8R8G8B8;
        // GoogleTest's ASSERT macros cannot be used in a constructor, so a failed step is recorded
        // and the code goes on.
        EXPECT_EQ(d3d->CreateDevice(0, kDeviceHal, nullptr, kCreateMultithreaded, &pp, device.Out()), kOk);
        EXPECT_EQ(device->CreateRenderTarget(w, h, format, 0, 0, false, target.Out()), kOk);
        EXPECT_EQ(device->CreateDepthStencilSurface(w, h, kFormatD24S8, 0, 0, true, stencil.Out()), kOk);
        ApplyStartupStates(*device);
        device->SetRenderTarget(0, target.Get());
        device->SetDepthStencilSurface(stencil.Get());
        device->SetTransform(kTransformProjection, TargetProjection(static_cast<float>(w), static_cast<float>(h)));
        ApplyDrawMode(*device, 0);
        // Clears the two surfaces bound above, so a pixel that a test does not draw reads as 0 in
        // both colour and stencil.
        device->Clear(0, nullptr, kClearTarget | kClearStencil, 0, 0, 0);
        EXPECT_EQ(device->BeginScene(), kOk);
    }

    // A texture of w x h texels filled from the given A8R8G8B8 pixels (row-major).
    Ref<Texture> MakeTexture(int w, int h, const std::vector<uint32_t>& pixels, Format format = kFormatA8R8G8B8) {
        Ref<Texture> t;
        EXPECT_EQ(device->CreateTexture(w, h, 1, 0, format, kPoolManaged, t.Out()), kOk);
        LockedRect lr;
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), kOk);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t p = pixels[static_cast<size_t>(y * w + x)];
                // The pitch is in bytes and may exceed the pixels of a row, so the row start is
                // found on a byte pointer before the cast.
                uint8_t* row = static_cast<uint8_t*>(lr.bits) + y * lr.pitch;
                // Each channel keeps its upper four bits: 0x80FF4020 becomes 0x8F42. Other formats
                // are written as 32-bit words.
                if (format == kFormatA4R4G4B4)
                    reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(
                        ((p >> 16) & 0xF000) | ((p >> 12) & 0x0F00) | ((p >> 8) & 0x00F0) | ((p >> 4) & 0x000F));
                else
                    reinterpret_cast<uint32_t*>(row)[x] = p;
            }
        t->UnlockRect(0);
        return t;
    }

    // A quad at (x, y) of size w x h as the drawing code sends one: corners moved by -0.5 so that
    // texel centres meet pixel centres, as a two-triangle strip.
    void DrawQuad(Texture* tex, float x, float y, float w, float h, uint32_t color = 0xFFFFFFFF, float u0 = 0,
                  float v0 = 0, float u1 = 1, float v1 = 1) {
        device->SetTexture(0, tex);
        // A quad at x = 1 with width 2 runs from 0.5 to 2.5 and so covers the pixel centres 1 and
        // 2.
        const float l = x - 0.5f, t = y - 0.5f, r = x + w - 0.5f, b = y + h - 0.5f;
        const TexturedVertex v[4] = {{l, t, 0, color, u0, v0}, {l, b, 0, color, u0, v1},
                                     {r, t, 0, color, u1, v0}, {r, b, 0, color, u1, v1}};
        EXPECT_EQ(device->DrawPrimitiveUP(kPrimTriangleStrip, 2, v, sizeof(TexturedVertex)), kOk);
    }

    // The target is created as not lockable, so its pixels go through a system memory surface,
    // which GetRenderTargetData needs in the same size and format. An A4R4G4B4 target gives its
    // raw 16-bit words, not widened.
    std::vector<uint32_t> Read() {
        Ref<Surface> mem;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(width, height, target->GetFormat(), kPoolSystemMem, mem.Out()), kOk);
        EXPECT_EQ(device->GetRenderTargetData(target.Get(), mem.Get()), kOk);
        LockedRect lr;
        EXPECT_EQ(mem->LockRect(&lr, nullptr, kLockReadOnly), kOk);
        std::vector<uint32_t> out(static_cast<size_t>(width * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* row = static_cast<const uint8_t*>(lr.bits) + y * lr.pitch;
                out[static_cast<size_t>(y * width + x)] =
                    mem->GetFormat() == kFormatA4R4G4B4 ? reinterpret_cast<const uint16_t*>(row)[x]
                                                        : reinterpret_cast<const uint32_t*>(row)[x];
            }
        mem->UnlockRect();
        return out;
    }

    uint32_t At(const std::vector<uint32_t>& px, int x, int y) const { return px[static_cast<size_t>(y * width + x)]; }

    std::vector<uint8_t> ReadStencil() {
        // The stencil rows are read directly, without a lock, so draws still pending have to be
        // finished first.
        device->Flush();
        std::vector<uint8_t> out(static_cast<size_t>(width * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) out[static_cast<size_t>(y * width + x)] = stencil->Row(y)[x];
        return out;
    }
};

// A file of content/properties/, such as a shader source.
inline std::string ReadContent(const std::string& name) {
    // Binary mode keeps line ends as stored. A file that cannot be opened gives an empty string
    // and no error.
    std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/content/properties/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Coverage of a frame as text rows ('#' where the pixel is not 0), for readable failures.
inline std::vector<std::string> Coverage(const std::vector<uint32_t>& px, int w, int h) {
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
        std::string r;
        // Any set bit counts, so opaque black, 0xFF000000, shows as '#'.
        for (int x = 0; x < w; ++x) r += px[static_cast<size_t>(y * w + x)] ? '#' : '.';
        rows.push_back(r);
    }
    return rows;
}

}  // namespace sw3dtest
