// The three vertex layouts the drawing code sends, and the programmable vertex stage.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "Sw3dTestHelpers.h"

namespace {

using namespace sw3dtest;

// The colour comes before both coordinate pairs, as the format flags demand; u, v serve texture
// stage 0 and u2, v2 stage 1. One vertex takes 32 bytes.
struct DualTexturedVertex {
    float x, y, z;
    uint32_t color;
    float u, v, u2, v2;
};

// The normal moves the colour from byte 12 to byte 24, so a reader that ignored it would take nx
// for the colour.
struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t color;
    float u, v;
};

TEST(VertexFormatTest, SecondTextureModulatesTheFirst) {
    TestTarget t(4, 1);
    Ref<Texture> image = t.MakeTexture(4, 1, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    // The mask scales all four channels: 0x80 times the opaque green of the second texel gives
    // 0x80008000.
    Ref<Texture> mask = t.MakeTexture(4, 1, {0xFFFFFFFF, 0x80808080, 0x00000000, 0x40404040});
    ApplyDrawMode(*t.device, 10);
    ASSERT_EQ(t.device->SetFVF(kFvfXyz | kFvfDiffuse | kFvfTex2), kOk);
    t.device->SetTexture(0, image.Get());
    t.device->SetTexture(1, mask.Get());
    // Edges at -0.5 and 3.5 put each texel centre on a pixel centre, so linear filtering returns
    // the texels unmixed.
    const DualTexturedVertex v[4] = {{-0.5f, -0.5f, 0, 0xFFFFFFFF, 0, 0, 0, 0}, {-0.5f, 0.5f, 0, 0xFFFFFFFF, 0, 1, 0, 1},
                                     {3.5f, -0.5f, 0, 0xFFFFFFFF, 1, 0, 1, 0}, {3.5f, 0.5f, 0, 0xFFFFFFFF, 1, 1, 1, 1}};
    ASSERT_EQ(t.device->DrawPrimitiveUP(kPrimTriangleStrip, 2, v, sizeof v[0]), kOk);
    EXPECT_EQ(t.Read(), (std::vector<uint32_t>{0xFFFF0000, 0x80008000, 0x00000000, 0x40404040}));
}

TEST(VertexFormatTest, MeshVerticesSkipTheirNormal) {
    TestTarget t(4, 2);
    Ref<Texture> tex = t.MakeTexture(2, 1, {0xFF112233, 0xFF445566});
    ApplyDrawMode(*t.device, 10);
    ASSERT_EQ(t.device->SetFVF(kFvfXyz | kFvfNormal | kFvfDiffuse | kFvfTex1), kOk);
    t.device->SetTexture(0, tex.Get());
    const MeshVertex v[4] = {{-0.5f, -0.5f, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {-0.5f, 1.5f, 0, 0, 0, 1, 0xFFFFFFFF, 0, 1},
                             {1.5f, -0.5f, 0, 0, 0, 1, 0xFFFFFFFF, 1, 0}, {1.5f, 1.5f, 0, 0, 0, 1, 0xFFFFFFFF, 1, 1}};
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_EQ(t.device->DrawIndexedPrimitiveUP(kPrimTriangleList, 0, 4, 2, idx, kFormatIndex16, v, sizeof v[0]), kOk);
    const std::vector<uint32_t> px = t.Read();
    EXPECT_EQ(px[0], 0xFF112233u);
    EXPECT_EQ(px[1], 0xFF445566u);
    // Index 4 + 1 is the second pixel of the second row. Pixel 2 lies beyond the quad's right edge
    // at 1.5 and keeps the cleared 0.
    EXPECT_EQ(px[4 + 1], 0xFF445566u);
    EXPECT_EQ(px[2], 0u);
}

// Moves every vertex right by the pixel count in constant 0 (in clip units of a 4-pixel-wide target).
class ShiftProgram final : public VertexProgram {
public:
    void Run(const VertexInput& in, const ShaderConstants& c, VertexOutput& out) const override {
        // With a shift of 2, DrawQuad's left edge at -0.5 gives (0 + 2) / 2 - 1 = 0, the middle of
        // the target, and its right edge at 0.5 gives 0.5.
        out.position[0] = (in.position[0] + 0.5f + c[0][0]) / 2.0f - 1.0f;
        // Maps -0.5 to 1 and 0.5 to -1, which fills the height of a target one pixel high.
        out.position[1] = 1.0f - (in.position[1] + 0.5f) / 0.5f;
        out.position[2] = 0.5f;
        out.position[3] = 1.0f;
        for (int i = 0; i < 4; ++i) out.diffuse[i] = in.diffuse[i];
        out.tex[0][0] = in.tex[0][0];
        out.tex[0][1] = in.tex[0][1];
        out.tex[1][0] = out.tex[1][1] = 0;
    }
};

TEST(VertexFormatTest, VertexProgramReplacesTheTransforms) {
    TestTarget t(4, 1);
    Ref<VertexProgram> program(new ShiftProgram);
    const float shift[4] = {2, 0, 0, 0};
    ASSERT_EQ(t.device->SetVertexShaderConstantF(0, shift, 1), kOk);
    ASSERT_EQ(t.device->SetVertexShader(program.Get()), kOk);
    ApplyDrawMode(*t.device, 10);
    t.DrawQuad(nullptr, 0, 0, 1, 1, 0xFF00FF00);
    // Through the usual transforms the quad would cover pixel 0; the shift of 2 moves it to pixel
    // 2.
    EXPECT_EQ(t.Read(), (std::vector<uint32_t>{0, 0, 0xFF00FF00, 0}));
}


TEST(VertexFormatTest, HostileCoordinatesDrawNothingHarmful) {
    // NaN, infinities, huge and behind-the-eye positions and texture coordinates, through every primitive.
    TestTarget t(16, 16);
    Ref<Texture> tex = t.MakeTexture(2, 2, {0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF});
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f, 7.5f, -3.0f, 1e30f, -1e30f, nan, inf, -inf, 3e5f, 1e-30f};
    // A fixed seed gives the same vertices on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    t.device->SetTexture(0, tex.Get());
    // Well-placed triangles with one wild attribute each.
    for (float wild : {1e30f, -1e30f, nan, inf, 3e9f}) {
        const TexturedVertex tri[3] = {{0, 0, 0, 0xFFFFFFFF, 0, 0}, {15, 0, 0, 0xFFFFFFFF, wild, 0}, {0, 15, 0, 0xFF808080, 0, wild}};
        EXPECT_EQ(t.device->DrawPrimitiveUP(kPrimTriangleList, 1, tri, sizeof tri[0]), kOk);
        EXPECT_EQ(t.device->DrawPrimitiveUP(kPrimLineStrip, 2, tri, sizeof tri[0]), kOk);
    }
    for (int round = 0; round < 300; ++round) {
        TexturedVertex v[6];
        for (TexturedVertex& p : v) {
            // About two picks in three are whole numbers from -12 to 27, partly outside the
            // 16-pixel target; the rest come from the table.
            auto pick = [&] { return rng() % 3 ? static_cast<float>(rng() % 40) - 12.0f : values[rng() % 10]; };
            p = {pick(), pick(), rng() % 4 ? 0.0f : pick(), static_cast<uint32_t>(rng()), pick(), pick()};
        }
        if (round % 50 == 0) {  // perspective with a tilted view puts vertices behind the eye too
            Matrix view = Matrix::Identity();
            // Makes depth depend on x: with -10 here, a vertex at x = 10 and z = 0 gets 32 - 100 =
            // -68. The matrix stays set until it is replaced 50 rounds later.
            view.m[0][2] = static_cast<float>(rng() % 200) - 100.0f;
            t.device->SetTransform(kTransformView, view);
        }
        ApplyDrawMode(*t.device, round % 2 ? 0 : 9);
        t.device->SetSamplerState(0, kSampAddressU, round % 3 ? kAddressWrap : kAddressClamp);
        // Two separate triangles, a strip of four and a line strip of five segments each use
        // exactly the six vertices.
        EXPECT_EQ(t.device->DrawPrimitiveUP(kPrimTriangleList, 2, v, sizeof v[0]), kOk);
        EXPECT_EQ(t.device->DrawPrimitiveUP(kPrimTriangleStrip, 4, v, sizeof v[0]), kOk);
        EXPECT_EQ(t.device->DrawPrimitiveUP(kPrimLineStrip, 5, v, sizeof v[0]), kOk);
    }
    t.Read();  // still readable; the sanitizers watch the arithmetic
}

}  // namespace
