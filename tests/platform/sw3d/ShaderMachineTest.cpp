// Compiled programs over spans give exactly what they give one pixel at a time: at every vector width
// through the program interface, and through the device with every kernel set, thread count and kind
// of draw, against its one-pixel reference path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Sw3dTestHelpers.h"
#include "platform/sw3d/Kernels.h"
#include "platform/sw3d/ShaderCompiler.h"

namespace {

using namespace sw3dtest;

// Any deterministic float function of the coordinates will do; the program must pass it on unchanged.
class MathSampler final : public TextureSampler {
public:
    void Sample(int stage, float u, float v, float rgba[4]) const override {
        rgba[0] = u * 2.0f + static_cast<float>(stage);
        rgba[1] = v - 1.0f;
        rgba[2] = u * v;
        rgba[3] = 1.0f / (u + v);
    }
};

const float kNan = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();
// Values where widths could part ways: signed zeros, denormals, NaN, infinities, halves, values past
// 2^23 and past the int range, near-ones.
const float kSpecial[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 1e-40f, -1e-40f, 1e30f, -1e30f, kInf, -kInf, kNan,
                          3.5f, -2.25f, 0.99999994f, 255.49f, 8388608.5f, 2.1e9f, -3e9f, 0.25f, 1e-3f};

struct SpanCase {
    const char* name;
    std::string source;
};
void PrintTo(const SpanCase& c, std::ostream* os) { *os << c.name; }
const std::string kHead = "float4 PS(float2 t : TEXCOORD0, float4 c : COLOR0, float4 q : TEXCOORD1) : COLOR\n";
const SpanCase kSpanCases[] = {
    {"arithmetic", kHead + "{ return float4(t.x + t.y, t.x - c.r, c.g * t.y, c.b / t.x); }"},
    {"signs", kHead + "{ return float4(-t.x, abs(c.g), -abs(t.y), -(c.a * 0)); }"},
    {"roots_and_fractions", kHead + "{ return float4(sqrt(t.x), frac(t.y), frac(-c.r * 1000), sqrt(-c.g)); }"},
    {"min_max", kHead + "{ return float4(min(t.x, c.r), max(t.y, c.g), min(c.b, t.x), max(c.a, t.y)); }"},
    {"powers", kHead + "{ return float4(pow(t.x, c.r), pow(abs(t.y), 2.2), pow(c.g, -1.5), pow(c.a, t.y)); }"},
    {"choices", kHead + "{ return float4(t.x < c.r ? t.y : c.g, t.x >= c.b ? 1 : t.y, t.y == c.a ? c.r : 2,\n"
                        "                t.x != t.y ? -1 : 3); }"},
    {"intrinsics", kHead + "{ return float4(lerp(t.x, t.y, c.r), saturate(c.g), clamp(c.b, t.x, t.y), step(t.x, c.a))\n"
                           "         + dot(c, q); }"},
    {"matrices", "float4x4 M;\nfloat4 K;\n" + kHead + "{ return mul(c, M) + mul(M, float4(t, t)) * K; }"},
    {"textures", "sampler2D A;\nsampler2D B;\n" + kHead + "{ return tex2D(A, t) * c + tex2D(B, q.xy); }"},
    {"multiply", ReadContent("multiply.hlsl")},
    {"overlay", ReadContent("overlay.hlsl")},
    {"softlight", ReadContent("softlight.hlsl")},
    {"pulse", ReadContent("pulse.hlsl")},
};

// Runs n pixels of random and special inputs one at a time and as a span at each width; the bits
// must agree. Inputs flagged in same are given once, with NaN past [0] that nothing may read.
void CheckSpan(const PixelProgram& program, const ShaderConstants& constants, uint32_t same, int n, std::mt19937& rng) {
    std::uniform_real_distribution<float> any(-4.0f, 4.0f);
    std::vector<float> in[8];
    for (int a = 0; a < 8; ++a) {
        in[a].resize(static_cast<size_t>(n));
        for (float& f : in[a]) f = rng() % 3 == 0 ? kSpecial[rng() % std::size(kSpecial)] : any(rng);
        if ((same >> a) & 1) std::fill(in[a].begin(), in[a].end(), in[a][0]);
    }
    const MathSampler sampler;
    std::vector<float> want[4];
    for (auto& w : want) w.resize(static_cast<size_t>(n));
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        const PixelInput p{{in[0][i], in[1][i], in[2][i], in[3][i]}, {{in[4][i], in[5][i]}, {in[6][i], in[7][i]}}, 0, 0};
        float rgba[4];
        program.Run(p, constants, sampler, rgba);
        for (int ch = 0; ch < 4; ++ch) want[ch][i] = rgba[ch];
    }
    std::vector<float> given[8];
    for (int a = 0; a < 8; ++a) {
        given[a] = in[a];
        if ((same >> a) & 1) std::fill(given[a].begin() + 1, given[a].end(), kNan);
    }
    for (int width : {1, 4, 8}) {
        PixelSpan span;
        span.count = n;
        span.same = same;
        span.vectorWidth = width;
        for (int ch = 0; ch < 4; ++ch) span.diffuse[ch] = given[ch].data();
        span.tex[0][0] = given[4].data();
        span.tex[0][1] = given[5].data();
        span.tex[1][0] = given[6].data();
        span.tex[1][1] = given[7].data();
        std::vector<float> got[4];
        for (auto& g : got) g.assign(static_cast<size_t>(n), 123.0f);
        float* const out[4] = {got[0].data(), got[1].data(), got[2].data(), got[3].data()};
        program.RunSpan(span, constants, sampler, out);
        for (int ch = 0; ch < 4; ++ch)
            for (size_t i = 0; i < static_cast<size_t>(n); ++i)
                if (std::memcmp(&got[ch][i], &want[ch][i], sizeof(float)) != 0) {
                    ADD_FAILURE() << "width " << width << ", " << n << " pixels, same " << same << ": pixel " << i
                                  << " channel " << ch << " is " << got[ch][i] << " in the span, " << want[ch][i]
                                  << " alone";
                    return;
                }
    }
}

class SpanTest : public testing::TestWithParam<SpanCase> {};
TEST_P(SpanTest, EveryWidthGivesTheOnePixelBits) {
    const CompiledShader shader = CompileShader(GetParam().source, "PS", "ps_2_0");
    ASSERT_EQ(shader.error, "");
    std::mt19937 rng(11);
    ShaderConstants constants;
    for (auto& reg : constants)
        for (float& f : reg) f = rng() % 3 == 0 ? kSpecial[rng() % std::size(kSpecial)] : 0.25f * static_cast<float>(rng() % 16);
    // One piece, a short one, exactly one, several with a tail; then with the tint and the second
    // stage's coordinates given once.
    for (const uint32_t same : {0u, 0x0Fu | 0xC0u})
        for (int n : {1, 7, 128, 300}) CheckSpan(*shader.pixel, constants, same, n, rng);
}
INSTANTIATE_TEST_SUITE_P(Cases, SpanTest, testing::ValuesIn(kSpanCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- through the device ----

struct TwoTextureVertex {
    float x, y, z;
    uint32_t color;
    float u0, v0, u1, v1;
};

std::vector<uint32_t> Premultiplied(int n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> px(static_cast<size_t>(n));
    for (uint32_t& p : px) {
        const uint32_t a = rng() % 4 == 0 ? 255 : rng() & 0xFF;
        auto c = [&] { return a ? rng() % (a + 1) : 0u; };
        p = (a << 24) | (c() << 16) | (c() << 8) | c();
    }
    return px;
}

// Quads through a blend shader: 1:1 (texels on pixel centres), shifted by a fraction, scaled, rotated,
// in perspective, wrapped, tinted by a gradient, and clipped by the stencil.
void DrawShaderScene(TestTarget& t, const CompiledShader& shader) {
    Ref<Texture> image = t.MakeTexture(24, 20, Premultiplied(24 * 20, 3));
    Ref<Texture> backdrop = t.MakeTexture(24, 20, Premultiplied(24 * 20, 4));
    Ref<Texture> small = t.MakeTexture(5, 3, Premultiplied(15, 5), kFormatA4R4G4B4);
    t.device->SetFVF(kFvfXyz | kFvfDiffuse | kFvfTex2);
    t.device->SetPixelShader(shader.pixel.Get());
    ApplyDrawMode(*t.device, 10);
    // u0 shifts the first texture's coordinates by that many texels.
    auto quad = [&](Texture* a, Texture* b, float x, float y, float w, float h, float uw, float vh, uint32_t c0,
                    uint32_t c1, float u0 = 0) {
        t.device->SetTexture(0, a);
        t.device->SetTexture(1, b);
        const float l = x - 0.5f, tp = y - 0.5f, r = x + w - 0.5f, bt = y + h - 0.5f, du = u0 / 24;
        const TwoTextureVertex v[4] = {{l, tp, 0, c0, du, 0, 0, 0},
                                       {l, bt, 0, c1, du, vh, 0, 1},
                                       {r, tp, 0, c0, uw + du, 0, 1, 0},
                                       {r, bt, 0, c1, uw + du, vh, 1, 1}};
        EXPECT_EQ(t.device->DrawPrimitiveUP(kPrimTriangleStrip, 2, v, sizeof v[0]), kOk);
    };
    quad(image.Get(), backdrop.Get(), 0, 0, 24, 20, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF);
    // Just off the texel centres: a quarter texel, and 1/256 (the least the bilinear weights can see).
    quad(image.Get(), backdrop.Get(), 30.75f, 2.75f, 24, 20, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF);
    quad(image.Get(), backdrop.Get(), 40, 0, 24, 20, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF, 1.0f / 256);
    quad(image.Get(), small.Get(), 2, 24, 40, 17, 1, 1, 0x80808080, 0xFF102030);
    for (uint32_t s = 0; s < 2; ++s) {
        t.device->SetSamplerState(s, kSampAddressU, kAddressWrap);
        t.device->SetSamplerState(s, kSampAddressV, kAddressWrap);
    }
    quad(backdrop.Get(), image.Get(), 44, 24, 19, 23, 2.5f, 1.5f, 0xFFFFFFFF, 0xC0C0C0C0);
    quad(image.Get(), backdrop.Get(), 48, 8, 24, 20, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF);
    quad(image.Get(), backdrop.Get(), 20, 2, 24, 20, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF, 12);  // 1:1 across the wrap
    Matrix view = Matrix::Identity();
    view.m[0][0] = view.m[1][1] = std::cos(0.4f);
    view.m[0][1] = std::sin(0.4f);
    view.m[1][0] = -std::sin(0.4f);
    view.m[2][3] = 0.0004f;  // a little perspective
    t.device->SetTransform(kTransformView, Matrix::Translation(-20, -40, 0) * view * Matrix::Translation(20, 40, 0));
    quad(image.Get(), backdrop.Get(), 10, 36, 26, 18, 1, 1, 0xFFFFFFFF, 0xFF808080);
    t.device->SetTransform(kTransformView, Matrix::Identity());
    ApplyDrawMode(*t.device, 6);
    t.device->SetFVF(kTexturedFvf);
    t.DrawQuad(nullptr, 0, 0, 64, 10);  // the stencil is 1 on the top rows
    t.device->SetFVF(kFvfXyz | kFvfDiffuse | kFvfTex2);
    ApplyDrawMode(*t.device, 10, 2);   // draw where it is 0
    quad(image.Get(), backdrop.Get(), 0, 2, 64, 12, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF);
}

TEST(ShaderDeviceTest, EveryKernelSetAndThreadCountMatchesTheOnePixelPath) {
    for (const char* file : {"softlight.hlsl", "overlay.hlsl"}) {
        const CompiledShader shader = CompileShader(ReadContent(file), "PS", "ps_2_0");
        ASSERT_EQ(shader.error, "");
        TestTarget ref(64, 48);
        ref.device->SetFastPaths(false);
        DrawShaderScene(ref, shader);
        const std::vector<uint32_t> want = ref.Read();
        EXPECT_GT(std::count_if(want.begin(), want.end(), [](uint32_t p) { return p != 0; }), 64 * 40);
        struct Variant {
            const Kernels* kernels;
            int threads;
        };
        for (const Variant& v : {Variant{&ScalarKernels(), 1}, Variant{&Sse2Kernels(), 1}, Variant{Avx2Kernels(), 1},
                                 Variant{&BestKernels(), 3}}) {
            if (!v.kernels) continue;
            TestTarget t(64, 48);
            t.device->SetKernels(*v.kernels);
            t.device->SetRasterThreads(v.threads, 0);  // bands for any flush, however small
            DrawShaderScene(t, shader);
            EXPECT_EQ(t.Read(), want) << file << ": " << v.kernels->name << ", threads " << v.threads;
        }
    }
}

}  // namespace
