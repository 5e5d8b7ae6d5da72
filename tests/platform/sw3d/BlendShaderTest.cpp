// The blend shaders of content/properties/ against the compositing formula computed directly: every
// source pixel of a table over every destination pixel, drawn as the blend draws do (the image on
// stage 0 tinted by the diffuse colour, the copied destination on stage 1, the result copied).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Sw3dTestHelpers.h"
#include "platform/sw3d/ShaderCompiler.h"

namespace {

using namespace sw3dtest;

// Premultiplied: transparent, opaque white, black and colour, half alpha, faint, mostly opaque.
const std::vector<uint32_t> kSources = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFF336699,
                                        0x80402010, 0x80808080, 0x40102030, 0xC0A05010};
// As in the sources, no colour channel exceeds its alpha, which premultiplied pixels require.
const std::vector<uint32_t> kBackdrops = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0xFF996633,
                                          0x80204060, 0x807F0000, 0xC0C0C0C0, 0x20101010};

// The separable blend functions on colours without alpha: backdrop cb, source cs.
double Multiply(double cb, double cs) { return cb * cs; }
double Screen(double cb, double cs) { return cb + cs - cb * cs; }
// The branches meet at cs = 0.5, where both Multiply(cb, 1) and Screen(cb, 0) give cb.
double HardLight(double cb, double cs) { return cs <= 0.5 ? Multiply(cb, 2 * cs) : Screen(cb, 2 * cs - 1); }
double Overlay(double cb, double cs) { return HardLight(cs, cb); }
double SoftLight(double cb, double cs) {
    if (cs <= 0.5) return cb - (1 - 2 * cs) * cb * (1 - cb);
    // The polynomial meets the square root at cb = 0.25: ((4 - 12) * 0.25 + 4) * 0.25 = 0.5, so
    // there is no jump between the two.
    const double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
    return cb + (2 * cs - 1) * (d - cb);
}

double Unit(uint32_t p, int shift) { return ((p >> shift) & 0xFF) / 255.0; }

// Source-over with the blend where both are present: co = cs (1 - ab) + cb (1 - as) + as ab B(Cb, Cs).
uint32_t Composite(uint32_t src, uint32_t dst, uint32_t tint, const std::function<double(double, double)>& blend) {
    // The tint scales alpha here and colour below. A tint of 0x80808080 scales both by 128/255,
    // which keeps the source premultiplied while fading it.
    const double as = Unit(src, 24) * Unit(tint, 24), ab = Unit(dst, 24);
    const double ao = as + ab * (1 - as);
    uint32_t out = static_cast<uint32_t>(std::lround(ao * 255)) << 24;
    for (int shift : {16, 8, 0}) {
        const double cs = Unit(src, shift) * Unit(tint, shift), cb = Unit(dst, shift);
        // The blend functions take colours without alpha, so alpha is divided out first. Where it
        // is zero the quotient is undefined, but the blend term is then multiplied by zero, so 0
        // serves.
        const double Cs = as > 0 ? cs / as : 0, Cb = ab > 0 ? cb / ab : 0;
        // With both opaque only the last term is left: red 0x33 multiplied over 0x99 is 0.2 * 0.6
        // = 0.12, which rounds from 30.6 to 31.
        const double co = cs * (1 - ab) + cb * (1 - as) + as * ab * blend(Cb, Cs);
        out |= static_cast<uint32_t>(std::lround(std::clamp(co, 0.0, 1.0) * 255)) << shift;
    }
    return out;
}

// The fields must keep the order and sizes that the vertex format set on the device declares:
// position, diffuse colour, then two pairs of texture coordinates.
struct TwoTextureVertex {
    float x, y, z;
    uint32_t color;
    float u0, v0, u1, v1;
};

struct BlendCase {
    const char* name;
    const char* file;
    double (*blend)(double, double);
    uint32_t tint;
};
void PrintTo(const BlendCase& c, std::ostream* os) { *os << c.name; }
const BlendCase kBlends[] = {
    {"multiply", "multiply.hlsl", Multiply, 0xFFFFFFFF},
    {"overlay", "overlay.hlsl", Overlay, 0xFFFFFFFF},
    {"softlight", "softlight.hlsl", SoftLight, 0xFFFFFFFF},
    {"multiply_faded", "multiply.hlsl", Multiply, 0x80808080},
    {"overlay_faded", "overlay.hlsl", Overlay, 0x80808080},
    {"softlight_faded", "softlight.hlsl", SoftLight, 0x80808080},
};
class BlendShaderTest : public testing::TestWithParam<BlendCase> {};
TEST_P(BlendShaderTest, EachChannelWithinOneOfTheFormula) {
    const BlendCase& c = GetParam();
    const CompiledShader shader = CompileShader(ReadContent(c.file), "PS", "ps_2_0");
    ASSERT_EQ(shader.error, "");
    const int w = static_cast<int>(kSources.size()), h = static_cast<int>(kBackdrops.size());
    // One target pixel for each pair: the column picks the source and the row the backdrop, so a
    // single draw covers the whole table.
    TestTarget t(w, h);
    std::vector<uint32_t> image, backdrop;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            image.push_back(kSources[static_cast<size_t>(x)]);
            backdrop.push_back(kBackdrops[static_cast<size_t>(y)]);
        }
    Ref<Texture> imageTex = t.MakeTexture(w, h, image), backdropTex = t.MakeTexture(w, h, backdrop);
    t.device->SetTexture(0, imageTex.Get());
    t.device->SetTexture(1, backdropTex.Get());
    t.device->SetFVF(kFvfXyz | kFvfDiffuse | kFvfTex2);
    t.device->SetPixelShader(shader.pixel.Get());
    ApplyDrawMode(*t.device, 10);
    // Pixel centres lie at whole coordinates, so the quad starts half a pixel early. Pixel x then
    // samples at (x + 0.5) / w, the middle of its own texel; column 3 of 8 reads at 0.4375.
    // Without the shift samples would fall on texel edges and could pick a neighbour.
    const float r = w - 0.5f, b = h - 0.5f;
    const TwoTextureVertex v[4] = {{-0.5f, -0.5f, 0, c.tint, 0, 0, 0, 0},
                                   {-0.5f, b, 0, c.tint, 0, 1, 0, 1},
                                   {r, -0.5f, 0, c.tint, 1, 0, 1, 0},
                                   {r, b, 0, c.tint, 1, 1, 1, 1}};
    ASSERT_EQ(t.device->DrawPrimitiveUP(kPrimTriangleStrip, 2, v, sizeof v[0]), kOk);
    const std::vector<uint32_t> got = t.Read();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t src = kSources[static_cast<size_t>(x)], dst = kBackdrops[static_cast<size_t>(y)];
            const uint32_t want = Composite(src, dst, c.tint, c.blend), have = t.At(got, x, y);
            for (int shift : {24, 16, 8, 0}) {
                // The channels become signed before the subtraction, because an unsigned
                // difference would wrap when the drawn value is the smaller one.
                const int d = static_cast<int>((have >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF);
                char text[96];
                std::snprintf(text, sizeof text, "source %08X over %08X: got %08X, want %08X", src, dst, have, want);
                EXPECT_LE(std::abs(d), 1) << text;
            }
        }
}
INSTANTIATE_TEST_SUITE_P(Cases, BlendShaderTest, testing::ValuesIn(kBlends),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
