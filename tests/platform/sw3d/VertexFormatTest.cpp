// The three vertex layouts the drawing code sends, and the programmable vertex stage.
#include <gtest/gtest.h>

#include "Sw3dTestHelpers.h"

namespace {

using namespace sw3dtest;

struct DualTexturedVertex {
    float x, y, z;
    uint32_t color;
    float u, v, u2, v2;
};

struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t color;
    float u, v;
};

TEST(VertexFormatTest, SecondTextureModulatesTheFirst) {
    TestTarget t(4, 1);
    Ref<Texture> image = t.MakeTexture(4, 1, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    Ref<Texture> mask = t.MakeTexture(4, 1, {0xFFFFFFFF, 0x80808080, 0x00000000, 0x40404040});
    ApplyDrawMode(*t.device, 10);
    ASSERT_EQ(t.device->SetFVF(kFvfXyz | kFvfDiffuse | kFvfTex2), kOk);
    t.device->SetTexture(0, image.Get());
    t.device->SetTexture(1, mask.Get());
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
    EXPECT_EQ(px[4 + 1], 0xFF445566u);
    EXPECT_EQ(px[2], 0u);
}

// Moves every vertex right by the pixel count in constant 0 (in clip units of a 4-pixel-wide target).
class ShiftProgram final : public VertexProgram {
public:
    void Run(const VertexInput& in, const ShaderConstants& c, VertexOutput& out) const override {
        out.position[0] = (in.position[0] + 0.5f + c[0][0]) / 2.0f - 1.0f;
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
    EXPECT_EQ(t.Read(), (std::vector<uint32_t>{0, 0, 0xFF00FF00, 0}));
}

}  // namespace
