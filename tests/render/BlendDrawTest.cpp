/*
 * Checks Graphics::DrawImageBlended on a fake device against blend results computed here in
 * floating point. The fixture loads the content's shaders into the host and builds a two-cel
 * image; Scene then paints a known backdrop, runs a draw and returns the pixels. Expected pixels
 * come from the same Texel and Backdrop functions that filled the inputs, passed through Modulate
 * and Composite. Further tests compare the plain and the transformed way under a clip, and cover a
 * mode without a shader and a destination that is not a surface.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/D3DInterface.h"
#include "render/FakeDeviceHost.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "render/ShaderProgram.h"
#include "support/Files.h"

namespace {

constexpr int kW = 10, kH = 6;

// The separable blends of the content's shaders, on colours without their alpha.
double Multiply(double cs, double cb) { return cs * cb; }
// Both branches give cs at cb = 0.5, so the turn has no jump. A source of 0.5 returns the backdrop
// unchanged.
double Overlay(double cs, double cb) { return cb <= 0.5 ? 2 * cs * cb : 1 - 2 * (1 - cs) * (1 - cb); }
double SoftLight(double cs, double cb) {
    if (cs <= 0.5) return cb - (1 - 2 * cs) * cb * (1 - cb);
    // The polynomial and the square root both give 0.5 at cb = 0.25, so the curve stays
    // continuous.
    const double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
    return cb + (2 * cs - 1) * (d - cb);
}

// Source over backdrop, both premultiplied 0xAARRGGBB, with the blend where both are.
uint32_t Composite(uint32_t s, uint32_t b, double (*blend)(double, double)) {
    auto at = [](uint32_t p, int shift) { return ((p >> shift) & 0xFF) / 255.0; };
    const double sa = at(s, 24), ba = at(b, 24);
    uint32_t out = static_cast<uint32_t>(std::lround((sa + ba * (1 - sa)) * 255)) << 24;
    for (int shift : {16, 8, 0}) {
        const double sc = at(s, shift), bc = at(b, shift);
        // The blend functions expect straight colours, so alpha is divided out. A zero alpha gives
        // 0 instead of a division by zero, and the blend term below is then multiplied by 0
        // anyway.
        const double cs = sa > 0 ? sc / sa : 0, cb = ba > 0 ? bc / ba : 0;
        // Adds the source where the backdrop is missing, the backdrop where the source is missing,
        // and the blend where both are. Over an opaque backdrop with sa = 0.5 that is 0, half of
        // bc and half of the blend.
        const double c = sc * (1 - ba) + bc * (1 - sa) + sa * ba * blend(cs, cb);
        // Without the clamp a value above 255 would carry into the neighbouring channel.
        out |= static_cast<uint32_t>(std::lround(std::clamp(c, 0.0, 1.0) * 255)) << shift;
    }
    return out;
}

// Alpha is scaled like the colours. A channel of 200 with a tint of 128 gives 100.4, rounded to
// 100.
uint32_t Modulate(uint32_t texel, uint32_t tint) {
    uint32_t out = 0;
    for (int shift : {24, 16, 8, 0})
        out |= static_cast<uint32_t>(std::lround(((texel >> shift) & 0xFF) * ((tint >> shift) & 0xFF) / 255.0)) << shift;
    return out;
}

// Works channel by channel, as a difference of one in red is 0x10000 in the packed value.
bool Within1(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 1) return false;
    return true;
}

// Integer division rounds down, so a channel of at most 255 never ends above alpha: 200 at alpha
// 160 gives 125.
uint32_t Premul(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
}

// Every kind of pixel the blends meet, on both sides: opaque, partly and fully transparent, dark
// and light against the 0.5 and 0.25 turns of overlay and soft light.
uint32_t Backdrop(int x, int y) {
    const uint32_t alphas[] = {255, 255, 160, 60, 0, 255};
    return Premul(alphas[(x + y) % 6], (x * 53 + 30) % 256, (y * 71 + 10) % 256, (x * y * 29 + 200) % 256);
}
// The cel number shifts alpha and red, so drawing the wrong cel changes the pixels: (0, 0) has
// alpha 255 in cel 0 and 200 in cel 1.
uint32_t Texel(int x, int y, int cel) {
    const uint32_t alphas[] = {255, 200, 128, 30, 0};
    return Premul(alphas[(x + 2 * y + cel) % 5], (x * 90 + 20 * cel) % 256, (y * 80 + 140) % 256, (x * 40 + y * 60) % 256);
}

struct BlendMode {
    const char* name;
    DrawMode mode;
    const char* file;
    double (*blend)(double, double);
};
// GoogleTest finds this through the argument's type and prints the name instead of raw bytes.
void PrintTo(const BlendMode& m, std::ostream* os) { *os << m.name; }
const BlendMode kModes[] = {{"multiply", DrawMode::Multiply, "multiply.hlsl", Multiply},
                            {"overlay", DrawMode::Overlay, "overlay.hlsl", Overlay},
                            {"softlight", DrawMode::SoftLight, "softlight.hlsl", SoftLight}};

class BlendDraw : public testing::TestWithParam<BlendMode> {
protected:
    void SetUp() override {
        ASSERT_EQ(di.Init(nullptr, true, false), 0);
        for (const BlendMode& m : kModes) {
            const std::string source = ReadFile(std::string(CORVANE_SOURCE_DIR) + "/content/properties/" + m.file);
            programs.push_back(std::make_unique<ShaderProgram>(m.name, source));
            // The host gets a bare pointer; programs owns the object, which stays in place when
            // the vector grows.
            host.blendShaders[m.mode] = programs.back().get();
        }
        // Two 4 x 4 cels side by side.
        std::vector<uint32_t> px(8 * 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) px[static_cast<size_t>(y * 8 + x)] = Texel(x % 4, y, x / 4);
        image.SetBits(px.data(), 8, 4, false);
        // Two columns split the 8-pixel width into cels 4 pixels wide.
        image.m_columns = 2;
    }

    // A fresh backdrop, the draw, the pixels.
    std::vector<uint32_t> Scene(const std::function<void(Graphics&)>& draw) {
        std::vector<uint32_t> px(kW * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) px[static_cast<size_t>(y * kW + x)] = Backdrop(x, y);
        ImageSurface target;
        target.SetBits(px.data(), kW, kH, false);
        {
            // The inner block destroys the Graphics before the pixels are read.
            Graphics g(&target);
            draw(g);
        }
        return std::vector<uint32_t>(target.GetBits(), target.GetBits() + kW * kH);
    }

    // di is built from host, so host has to be declared first; it is then also destroyed after di.
    FakeDeviceHost host{16, 12};
    D3DInterface di{host};
    std::vector<std::unique_ptr<ShaderProgram>> programs;
    ImageSurface image;
};

struct BlendCall {
    const char* name;
    Color tint;
    bool transformed;
    int cel;
};
const BlendCall kKinds[] = {
    {"plain", Color::White, false, 0},
    {"plain_tinted_second_cel", Color(255, 128, 40, 200), false, 1},
    {"transformed", Color::White, true, 0},
    {"transformed_tinted_second_cel", Color(255, 128, 40, 200), true, 1},
};

TEST_P(BlendDraw, MatchesTheBlendFormulaWithinOne) {
    const BlendMode& m = GetParam();
    for (const BlendCall& k : kKinds) {
        SCOPED_TRACE(k.name);
        const std::vector<uint32_t> px = Scene([&](Graphics& g) {
            g.SetDrawMode(m.mode);
            g.SetColor(k.tint);
            g.SetColorizeImages(true);
            g.Translate(1, 0);
            if (k.transformed) g.MultiplyMatrix(Matrix4());  // a view matrix takes the transformed way
            g.DrawImageBlended(FRect(0, 0, 4, 4), &image, 2, 1, k.cel);
        });
        const uint32_t tint = k.tint.ToPackedArgb();
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                // The translation by 1 adds to the draw position 2, so the 4 x 4 cel covers x 3 to
                // 6 and y 1 to 4.
                const bool under = x >= 3 && x < 7 && y >= 1 && y < 5;
                const uint32_t expected =
                    under ? Composite(Modulate(Texel(x - 3, y - 1, k.cel), tint), Backdrop(x, y), m.blend) : Backdrop(x, y);
                const uint32_t got = px[static_cast<size_t>(y * kW + x)];
                // The tolerance of one is for rounding under the image; elsewhere the backdrop has
                // to be unchanged to the bit.
                EXPECT_TRUE(under ? Within1(got, expected) : got == expected)
                    << x << "," << y << ": " << std::hex << got << " expected " << expected;
            }
        }
    }
}

TEST_P(BlendDraw, TheTransformedWayKeepsToAClipAwayFromTheOrigin) {
    const BlendMode& m = GetParam();
    auto draw = [&](bool transformed) {
        // A wide draw first leaves the work surfaces larger than the clip below.
        (void)Scene([&](Graphics& g) {
            g.SetDrawMode(m.mode);
            g.MultiplyMatrix(Matrix4());
            g.DrawImageBlended(FRect(0, 0, 4, 4), &image, 0, 0, 0);
        });
        return Scene([&](Graphics& g) {
            g.SetDrawMode(m.mode);
            // The image spans x 2 to 5 and y 1 to 4, so within this clip it reaches only x 4 and
            // 5. As the clip starts away from (0, 0), a mix-up between target and work surface
            // positions would show.
            g.ClipRect(4, 2, 4, 3);
            if (transformed) g.MultiplyMatrix(Matrix4());
            g.DrawImageBlended(FRect(0, 0, 4, 4), &image, 2, 1, 0);
        });
    };
    const std::vector<uint32_t> plain = draw(false), transformed = draw(true);
    for (int i = 0; i < kW * kH; ++i) {
        const int x = i % kW, y = i / kW;
        const bool inClip = x >= 4 && x < 8 && y >= 2 && y < 5;
        if (!inClip) {
            EXPECT_EQ(transformed[static_cast<size_t>(i)], Backdrop(x, y)) << x << "," << y;
            EXPECT_EQ(plain[static_cast<size_t>(i)], Backdrop(x, y)) << x << "," << y;
        } else {
            EXPECT_TRUE(Within1(transformed[static_cast<size_t>(i)], plain[static_cast<size_t>(i)])) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, BlendDraw, testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

// Lets plain TEST_F tests use the parameterised fixture, which works because its SetUp and Scene
// never call GetParam.
class BlendWithout : public BlendDraw {};

TEST_F(BlendWithout, AModeWithoutAShaderDrawsNothing) {
    // SetUp has registered a shader for this mode, so the entry is cleared here; it registers none
    // for Normal.
    host.blendShaders[DrawMode::Overlay] = nullptr;
    for (const DrawMode mode : {DrawMode::Normal, DrawMode::Overlay}) {
        const std::vector<uint32_t> px = Scene([&](Graphics& g) {
            g.SetDrawMode(mode);
            g.DrawImageBlended(FRect(0, 0, 4, 4), &image, 2, 1, 0);
        });
        for (int i = 0; i < kW * kH; ++i) ASSERT_EQ(px[static_cast<size_t>(i)], Backdrop(i % kW, i / kW));
    }
}

// A destination that is not a surface: nothing can be copied from it.
class Elsewhere final : public ImageRenderTarget {
public:
    int GetWidth() override { return 30; }
    int GetHeight() override { return 20; }
    void DrawImageMaskedClipped(ImageSurface*, float, float, const FRect&, ImageSurface*, const FRect&, const FRect&,
                                const Color&, const DrawState&) override {
        ++draws;
    }
    void DrawImageMasked(ImageSurface*, float, float, const FRect&, ImageSurface*, const FRect&, const Color&,
                         const DrawState&) override {
        ++draws;
    }
    int draws = 0;
};

TEST_F(BlendWithout, ADestinationThatIsNoSurfaceGetsNothingButSizesTheWorkSurfaces) {
    Elsewhere target;
    Graphics g(&target);
    g.SetDrawMode(DrawMode::Multiply);
    g.DrawImageBlended(FRect(0, 0, 3, 2), &image, 2, 1, 0);
    ASSERT_NE(di.m_blendSurfaces[0], nullptr);
    // The plain way sizes its work surface by the 3 x 2 source rectangle, while the transformed
    // way below takes the whole 30 x 20 destination.
    EXPECT_EQ(di.m_blendSurfaces[0]->GetWidth(), 3);
    EXPECT_EQ(di.m_blendSurfaces[0]->GetHeight(), 2);
    g.MultiplyMatrix(Matrix4());
    g.DrawImageBlended(FRect(0, 0, 3, 2), &image, 2, 1, 0);
    ASSERT_NE(di.m_blendSurfaces[1], nullptr);
    EXPECT_EQ(di.m_blendSurfaces[0]->GetWidth(), 30);
    EXPECT_EQ(di.m_blendSurfaces[1]->GetHeight(), 20);
    EXPECT_EQ(target.draws, 0);
}

}  // namespace
