// Pixel rules of the software device: coverage, blending, stencil, culling, sampling and formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Sw3dTestHelpers.h"
#include "platform/sw3d/DrawQueue.h"
#include "platform/sw3d/Kernels.h"
#include "platform/sw3d/PixelShading.h"

namespace {

using namespace sw3dtest;

// Callers that pass the same seed get the same pixels, which lets a test draw one picture on
// separate targets and compare them.
std::vector<uint32_t> Pattern(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> px(static_cast<size_t>(w * h));
    for (uint32_t& p : px) {
        // A pixel with alpha 0 comes out as plain 0 and draws no further numbers from the
        // generator.
        const uint32_t a = rng() & 0xFF;
        auto c = [&] { return a ? rng() % (a + 1) : 0u; };  // premultiplied: channels <= alpha
        p = (a << 24) | (c() << 16) | (c() << 8) | c();
    }
    return px;
}

// ---- 1:1 textured quads are exact ----

struct OneToOneCase {
    // The name becomes part of the test's name through the generator given at instantiation, so in
    // this and the later tables it must be unique and hold only letters, digits and underscores.
    const char* name;
    // The position is in whole target pixels and may be negative, in which case the quad is
    // clipped.
    int texW, texH, x, y, mode;
    bool fast;
};
// GoogleTest finds this overload by the argument's type and uses it when it prints a parameter;
// without it a failure would show the struct's raw bytes.
void PrintTo(const OneToOneCase& c, std::ostream* os) { *os << c.name; }
// Blending over a cleared pixel adds nothing to a premultiplied source, so mode 0 must leave
// texels as exact as the copy does. The clipped case shows only texel columns 4 to 19 and rows 0
// to 4, and the last case fills whole target rows edge to edge.
const OneToOneCase kOneToOne[] = {
    {"copy_odd_size", 5, 3, 3, 2, 10, true},
    {"over_on_black", 5, 3, 3, 2, 0, true},
    {"copy_large", 37, 29, 1, 4, 10, true},
    {"reference_path", 5, 3, 3, 2, 10, false},
    {"clipped_at_edges", 20, 10, -4, 35, 10, true},
    {"copy_full_width_rows", 40, 12, 0, 5, 10, true},
};
class OneToOneTest : public testing::TestWithParam<OneToOneCase> {};
// The whole target is checked, so a stray write outside the quad fails as surely as a wrong texel
// inside it.
TEST_P(OneToOneTest, TexelsLandOnPixelsUnchanged) {
    const OneToOneCase& c = GetParam();
    TestTarget t(40, 40);
    t.device->SetFastPaths(c.fast);
    const std::vector<uint32_t> tex = Pattern(c.texW, c.texH, 7);
    Ref<Texture> texture = t.MakeTexture(c.texW, c.texH, tex);
    ApplyDrawMode(*t.device, c.mode);
    t.DrawQuad(texture.Get(), static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.texW),
               static_cast<float>(c.texH));
    const std::vector<uint32_t> px = t.Read();
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x) {
            // Going back from pixel to texel handles clipping by itself: with the quad at (-4,
            // 35), pixel (0, 35) must hold texel (4, 0).
            const int tx = x - c.x, ty = y - c.y;
            const bool inside = tx >= 0 && ty >= 0 && tx < c.texW && ty < c.texH;
            const uint32_t want = inside ? tex[static_cast<size_t>(ty * c.texW + tx)] : 0u;
            // An assertion rather than an expectation, so that a broken path reports its first
            // wrong pixel and not up to 1,600 of them.
            ASSERT_EQ(t.At(px, x, y), want) << "pixel " << x << "," << y;
        }
}
// The generator takes the case's name; without it the tests would be called by their index in the
// table, and adding a case would renumber those after it.
INSTANTIATE_TEST_SUITE_P(Cases, OneToOneTest, testing::ValuesIn(kOneToOne),
                         [](const auto& c) { return std::string(c.param.name); });

// ---- coverage of fills and lines ----

struct CoverageCase {
    const char* name;
    // In the units of DrawQuad, where whole numbers are pixel edges and the centre of pixel i lies
    // at i + 0.5.
    float x, y, w, h;
    std::vector<std::string> want;  // 6 x 4 target
};
void PrintTo(const CoverageCase& c, std::ostream* os) { *os << c.name; }
const CoverageCase kFills[] = {
    {"integer", 1, 1, 3, 2, {"......", ".###..", ".###..", "......"}},
    {"quarter_offset_rounds_same", 1.25f, 1.25f, 3, 2, {"......", ".###..", ".###..", "......"}},
    {"three_quarter_offset_moves", 1.75f, 0.75f, 3, 2, {"......", "..###.", "..###.", "......"}},
    {"edge_on_centre_left_top_in", 1.5f, 1.5f, 2, 1, {"......", ".##...", "......", "......"}},
    {"thin_misses_centres", 1.1f, 1.1f, 0.3f, 3, {"......", "......", "......", "......"}},
    {"clipped_by_target", -2, -1, 4, 3, {"##....", "##....", "......", "......"}},
};
class FillCoverageTest : public testing::TestWithParam<CoverageCase> {};
TEST_P(FillCoverageTest, CoversPixelCentresByTheTopLeftRule) {
    const CoverageCase& c = GetParam();
    TestTarget t(6, 4);
    t.DrawQuad(nullptr, c.x, c.y, c.w, c.h, 0xFF102030);
    const std::vector<uint32_t> px = t.Read();
    EXPECT_EQ(Coverage(px, 6, 4), c.want);
    // Coverage is all or nothing: a pixel is either untouched or has the full colour, with no
    // blended edge values.
    for (uint32_t p : px) EXPECT_TRUE(p == 0 || p == 0xFF102030u);
}
INSTANTIATE_TEST_SUITE_P(Cases, FillCoverageTest, testing::ValuesIn(kFills),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(FillCoverageTest, TrianglesSharingEdgesCoverEachPixelOnce) {
    // A fan of triangles around an off-grid centre, added up: every pixel of the square exactly once.
    TestTarget t(16, 16);
    // Adding makes a count out of the colour. Each triangle adds 1 to each channel, so a pixel
    // drawn twice along a shared edge would read 2 and a crack between triangles would read 0.
    ApplyDrawMode(*t.device, 1);
    const float cx = 7.3f, cy = 6.6f;
    // These vertices go straight to the device, where pixel centres are whole numbers, so 0.5 to
    // 15.5 holds pixels 1 to 15. The ninth point repeats the first to close the ring, and some
    // points lie in the middle of a side, where two triangles meet on a straight edge.
    const float ring[][2] = {{0.5f, 0.5f}, {8.25f, 0.5f}, {15.5f, 0.5f}, {15.5f, 9.7f}, {15.5f, 15.5f},
                             {4.1f, 15.5f}, {0.5f, 15.5f}, {0.5f, 3.3f}, {0.5f, 0.5f}};
    std::vector<TexturedVertex> v;
    // Nine points give eight triangles. The loop bound and the count passed to the draw below both
    // follow the length of the ring.
    for (int i = 0; i + 1 < 9; ++i) {
        v.push_back({cx, cy, 0, 0x01010101, 0, 0});
        v.push_back({ring[i][0], ring[i][1], 0, 0x01010101, 0, 0});
        v.push_back({ring[i + 1][0], ring[i + 1][1], 0, 0x01010101, 0, 0});
    }
    ASSERT_EQ(t.device->DrawPrimitiveUP(kPrimTriangleList, 8, v.data(), sizeof(TexturedVertex)), kOk);
    const std::vector<uint32_t> px = t.Read();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(t.At(px, x, y), (x >= 1 && y >= 1) ? 0x01010101u : 0u) << x << "," << y;
}

struct LineCase {
    const char* name;
    // Points of one connected strip, in device coordinates with pixel centres at whole numbers.
    std::vector<std::pair<float, float>> points;
    std::vector<std::string> want;  // 12 x 6 target
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
// A line lights its first pixel and stops before its last, whichever way it runs: from (3, 5) up
// to (3, 1) it lights rows 5 to 2. In the nudged case the second line starts on pixel 10, which
// the first left out, and lights it. In the closed frame each corner is left out by one line and
// lit by the next.
const LineCase kLines[] = {
    {"last_pixel_left_out", {{0, 0}, {10, 0}}, {"##########..", "............", "............", "............", "............", "............"}},
    {"single_line_with_end_nudge",  // a one-line draw adds a half-pixel step to light its end
     {{0, 1}, {10, 1}, {10.5f, 1.5f}},
     {"............", "###########.", "............", "............", "............", "............"}},
    {"closed_frame", {{0, 0}, {9, 0}, {9, 4}, {0, 4}, {0, 0}},
     {"##########..", "#........#..", "#........#..", "#........#..", "##########..", "............"}},
    {"diagonal", {{1, 0}, {6, 5}}, {".#..........", "..#.........", "...#........", "....#.......", ".....#......", "............"}},
    {"backwards_vertical", {{3, 5}, {3, 1}}, {"............", "............", "...#........", "...#........", "...#........", "...#........"}},
};
class LineCoverageTest : public testing::TestWithParam<LineCase> {};
TEST_P(LineCoverageTest, LightsEveryPixelButTheLast) {
    const LineCase& c = GetParam();
    TestTarget t(12, 6);
    // The draw call below takes no texture, so the stage is emptied first and the vertex colour
    // alone decides the pixel.
    t.device->SetTexture(0, nullptr);
    std::vector<TexturedVertex> v;
    for (auto [x, y] : c.points) v.push_back({x, y, 0, 0xFFFFFFFF, 0, 0});
    // A strip of n points holds n - 1 lines.
    ASSERT_EQ(t.device->DrawPrimitiveUP(kPrimLineStrip, static_cast<uint32_t>(v.size() - 1), v.data(),
                                        sizeof(TexturedVertex)),
              kOk);
    EXPECT_EQ(Coverage(t.Read(), 12, 6), c.want);
}
INSTANTIATE_TEST_SUITE_P(Cases, LineCoverageTest, testing::ValuesIn(kLines),
                         [](const auto& c) { return std::string(c.param.name); });

// ---- blending in every draw mode ----

uint32_t Expected(int mode, uint32_t s, uint32_t d) {
    uint32_t out = 0;
    const double sa = s >> 24;
    for (int c = 0; c < 32; c += 8) {
        const double sc = (s >> c) & 0xFF, dc = (d >> c) & 0xFF;
        double v = 0;
        switch (mode) {
        case 0: v = sc + dc * (255 - sa) / 255; break;
        case 1: v = sc + dc; break;
        case 5: v = dc - sc; break;
        // Alpha is not weighted by itself. Source alpha 128 over 255 gives 128 + 127 = 255, where
        // the colour formula would give 191.
        case 9: v = c == 24 ? sc + dc * (255 - sa) / 255 : (sc * sa + dc * (255 - sa)) / 255; break;
        case 10: v = sc; break;
        }
        // Sums can pass 255 and differences fall below 0; without the clamp they would spill into
        // the neighbouring channels.
        out |= static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)) << c;
    }
    return out;
}

struct BlendCase {
    const char* name;
    int mode;
};
void PrintTo(const BlendCase& c, std::ostream* os) { *os << c.name; }
const BlendCase kBlends[] = {{"premultiplied_over", 0}, {"additive", 1}, {"subtractive", 5},
                             {"straight_over", 9},      {"copy", 10}};
class BlendTest : public testing::TestWithParam<BlendCase> {};
// Each run lays the destination down with a plain copy and then blends the source over it 1:1, so
// pixel i of the result depends only on src[i] and dst[i].
TEST_P(BlendTest, MatchesTheBlendEquationInEveryKernel) {
    const int mode = GetParam().mode;
    // Sources and destinations including the extremes; 16 x 16 of every pairing.
    std::vector<uint32_t> src = Pattern(16, 16, 3), dst = Pattern(16, 16, 4);
    src[0] = 0;
    src[1] = 0xFFFFFFFF;
    src[2] = 0x80FF0000;  // not premultiplied: colour above alpha
    // Colour with no alpha separates the two kinds of over: mode 0 still adds the white, while
    // mode 9 leaves the destination as it was.
    src[3] = 0x00FFFFFF;
    // The four hand-made sources get a grey, opaque destination, in which both too much and too
    // little colour can be seen.
    dst[0] = dst[1] = dst[2] = dst[3] = 0xFF808080;
    // The AVX2 entry is a pointer that may be null, and the loop then passes over it, so the test
    // runs with the kernels the machine has.
    const std::vector<const Kernels*> kernels = {&ScalarKernels(), &Sse2Kernels(), Avx2Kernels()};
    for (const Kernels* k : kernels) {
        if (!k) continue;
        for (bool fast : {true, false}) {
            TestTarget t(16, 16);
            t.device->SetKernels(*k);
            t.device->SetFastPaths(fast);
            Ref<Texture> bg = t.MakeTexture(16, 16, dst), fg = t.MakeTexture(16, 16, src);
            ApplyDrawMode(*t.device, 10);
            t.DrawQuad(bg.Get(), 0, 0, 16, 16);
            ApplyDrawMode(*t.device, mode);
            t.DrawQuad(fg.Get(), 0, 0, 16, 16);
            const std::vector<uint32_t> px = t.Read();
            for (size_t i = 0; i < px.size(); ++i)
                ASSERT_EQ(px[i], Expected(mode, src[i], dst[i]))
                    << k->name << (fast ? " fast" : " reference") << " pixel " << i << std::hex << " src " << src[i]
                    << " dst " << dst[i];
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, BlendTest, testing::ValuesIn(kBlends),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(BlendTest, DiffuseTintMultipliesEachChannelRounded) {
    TestTarget t(4, 1);
    Ref<Texture> tex = t.MakeTexture(4, 1, {0xFFFFFFFF, 0x80808080, 0xFF102030, 0x00000000});
    ApplyDrawMode(*t.device, 10);
    // The tint has a different value in each channel, so swapped channels would show. For texel
    // 0x80808080, alpha is 128 * 128 / 255 = 64.25, stored as 0x40, and green is 128 * 64 / 255 =
    // 32.1, stored as 0x20.
    t.DrawQuad(tex.Get(), 0, 0, 4, 1, 0x80FF4000);
    const std::vector<uint32_t> px = t.Read();
    // round(a * b / 255) per channel
    EXPECT_EQ(px, (std::vector<uint32_t>{0x80FF4000, 0x40802000, 0x80100800, 0x00000000}));
}

// ---- stencil ----

TEST(StencilTest, WrittenShapeLimitsLaterDraws) {
    // The test relies on the stencil of a new target being 0, as the draw limited to 0 has to
    // reach the pixels outside the shape.
    TestTarget t(8, 4);
    ApplyDrawMode(*t.device, 6);  // writes 1 where drawn, no colour
    t.DrawQuad(nullptr, 2, 1, 3, 2, 0xFFFFFFFF);
    ApplyDrawMode(*t.device, 10, 1);  // where the stencil is not 0
    t.DrawQuad(nullptr, 0, 0, 8, 4, 0xFF0000FF);
    ApplyDrawMode(*t.device, 10, 2);  // where it is 0
    t.DrawQuad(nullptr, 0, 0, 8, 2, 0xFF00FF00);
    const std::vector<uint32_t> px = t.Read();
    // The shape covers columns 2 to 4 of rows 1 and 2. The blue draw reaches only that part; the
    // green one covers two rows and must leave the blue in row 1 alone, so row 2 has blue and
    // nothing else.
    const std::vector<std::string> want = {"GGGGGGGG", "GGBBBGGG", "..BBB...", "........"};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const char w = want[static_cast<size_t>(y)][static_cast<size_t>(x)];
            EXPECT_EQ(t.At(px, x, y), w == 'G' ? 0xFF00FF00u : w == 'B' ? 0xFF0000FFu : 0u) << x << "," << y;
        }
    // Invert over part of it, and clear back to 0 with mode 7.
    ApplyDrawMode(*t.device, 8);
    t.DrawQuad(nullptr, 4, 0, 2, 4);
    // The inverted strip covers columns 4 and 5. Pixel (3, 1) lies beside it and keeps 1, (4, 1)
    // turns from 1 to 0xFE, and (5, 0) turns from 0 to 0xFF, which shows that all eight bits are
    // flipped.
    std::vector<uint8_t> s = t.ReadStencil();
    EXPECT_EQ(s[1 * 8 + 3], 1);
    EXPECT_EQ(s[1 * 8 + 4], 0xFE);
    EXPECT_EQ(s[0 * 8 + 5], 0xFF);
    ApplyDrawMode(*t.device, 7);
    t.DrawQuad(nullptr, 0, 0, 8, 4);
    s = t.ReadStencil();
    // The count of 32 is the whole 8 x 4 target.
    EXPECT_EQ(std::count(s.begin(), s.end(), 0), 32);
}

// ---- culling ----

TEST(CullTest, ClockwiseCullingDropsOnlyTheMirroredQuad) {
    // The run without culling proves that the mirrored quad does cover pixel (6, 1), so that its
    // absence in the other run can only come from the culling.
    for (uint32_t cull : {kCullCw, kCullNone}) {
        TestTarget t(8, 4);
        t.device->SetRenderState(kRsCullMode, cull);
        t.DrawQuad(nullptr, 0, 0, 3, 3, 0xFFFFFFFF);
        // Mirrored: left and right swapped, as a matrix with a negative x scale makes it.
        const TexturedVertex v[4] = {{7.5f, -0.5f, 0, 0xFFFFFFFF, 0, 0}, {7.5f, 2.5f, 0, 0xFFFFFFFF, 0, 1},
                                     {4.5f, -0.5f, 0, 0xFFFFFFFF, 1, 0}, {4.5f, 2.5f, 0, 0xFFFFFFFF, 1, 1}};
        // Starting from the right-hand side reverses the winding of both triangles. The quad spans
        // 4.5 to 7.5, which is pixels 5 to 7.
        ASSERT_EQ(t.device->DrawPrimitiveUP(kPrimTriangleStrip, 2, v, sizeof(TexturedVertex)), kOk);
        const std::vector<uint32_t> px = t.Read();
        EXPECT_EQ(t.At(px, 1, 1), 0xFFFFFFFFu);
        EXPECT_EQ(t.At(px, 6, 1), cull == kCullCw ? 0u : 0xFFFFFFFFu);
    }
}

// ---- sampling ----

TEST(SamplingTest, WrapRepeatsWhereClampHoldsTheEdge) {
    // Two texels, red then blue, stretched over u 0..2 across 8 pixels.
    for (bool wrap : {false, true}) {
        TestTarget t(8, 1);
        Ref<Texture> tex = t.MakeTexture(2, 1, {0xFFFF0000, 0xFF0000FF});
        t.device->SetSamplerState(0, kSampAddressU, wrap ? kAddressWrap : kAddressClamp);
        ApplyDrawMode(*t.device, 10);
        // A u range of 0 to 2 over 8 pixels runs through the two texels twice, so half of the
        // pixels sample beyond the texture.
        t.DrawQuad(tex.Get(), 0, 0, 8, 1, 0xFFFFFFFF, 0, 0, 2, 1);
        const std::vector<uint32_t> px = t.Read();
        // Pixel i samples texel coordinate i/2 - 1/4 (weights in 1/256).
        const std::vector<uint32_t> clamp = {0xFFFF0000, 0xFFBF0040, 0xFF4000BF, 0xFF0000FF,
                                             0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
        // Pixel 0 samples at -0.25, a quarter of the way back into the texel before the first.
        // Wrapped, that one is blue: red is 0.75 * 255 = 191 (0xBF) and blue 64 (0x40). Clamped,
        // it is the red texel again and the pixel stays pure red. Pixel 3, at 1.25, shows the same
        // at the other end.
        const std::vector<uint32_t> repeat = {0xFFBF0040, 0xFFBF0040, 0xFF4000BF, 0xFF4000BF,
                                              0xFFBF0040, 0xFFBF0040, 0xFF4000BF, 0xFF4000BF};
        EXPECT_EQ(px, wrap ? repeat : clamp) << (wrap ? "wrap" : "clamp");
    }
}

// Bilinear sample in doubles, for the perspective reference.
double SampleChannel(const std::vector<uint32_t>& tex, int w, int h, double u, double v, int shift) {
    // Texel centres lie at half positions, so half a texel is taken off before splitting into
    // index and weight: u = 0.5 on 8 texels gives 3.5, midway between texels 3 and 4.
    const double x = u * w - 0.5, y = v * h - 0.5;
    // Floor, and not a cast, keeps the weights right below 0: -0.25 becomes index -1 with weight
    // 0.75.
    const double fx = std::floor(x), fy = std::floor(y);
    auto at = [&](int tx, int ty) {
        tx = std::clamp(tx, 0, w - 1);
        ty = std::clamp(ty, 0, h - 1);
        return static_cast<double>((tex[static_cast<size_t>(ty * w + tx)] >> shift) & 0xFF);
    };
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const double ax = x - fx, ay = y - fy;
    return (at(ix, iy) * (1 - ax) + at(ix + 1, iy) * ax) * (1 - ay) + (at(ix, iy + 1) * (1 - ax) + at(ix + 1, iy + 1) * ax) * ay;
}

TEST(SamplingTest, PerspectiveQuadIsWithinOneOfReference) {
    const int W = 48, H = 48, texW = 8, texH = 8;
    TestTarget t(W, H);
    std::vector<uint32_t> tex(texW * texH);
    // The channels step by different amounts from texel to texel, so a sample taken at the wrong
    // place differs in at least one of them. Blue runs from 255 down to 3 and stays in range for
    // the 64 texels.
    for (int i = 0; i < texW * texH; ++i) tex[static_cast<size_t>(i)] = 0xFF000000u | ((i * 37 % 256) << 16) | ((i * 11 % 256) << 8) | (255 - i * 4);
    Ref<Texture> texture = t.MakeTexture(texW, texH, tex);
    ApplyDrawMode(*t.device, 10);
    // Rotated 50 degrees about the vertical axis through the target centre: strongly foreshortened.
    const double angle = 50.0 * 3.14159265358979 / 180.0;
    // The quad is moved so that the target's centre is the origin, turned there and moved back;
    // without the two moves it would swing about the top left corner.
    Matrix view = Matrix::Translation(-24, -24, 0);
    Matrix rot = Matrix::Identity();
    rot.m[0][0] = static_cast<float>(std::cos(angle));
    // This entry turns distance along x into depth, and the projection then makes one side of the
    // quad larger than the other.
    rot.m[0][2] = static_cast<float>(-std::sin(angle));
    rot.m[2][0] = static_cast<float>(std::sin(angle));
    rot.m[2][2] = static_cast<float>(std::cos(angle));
    view = view * rot * Matrix::Translation(24, 24, 0);
    t.device->SetTransform(kTransformView, view);
    t.DrawQuad(texture.Get(), 4, 4, 40, 40);
    const std::vector<uint32_t> px = t.Read();

    // Reference: map each pixel centre back onto the quad's plane through the same matrices.
    const Matrix full = view * TargetProjection(W, H);
    auto project = [&](double x, double y, double& sx, double& sy) {
        double o[4];
        // The quad lies at z = 0, so the third row of the matrix drops out. Points are row
        // vectors, which is why the row index goes with x, y and the constant.
        for (int j = 0; j < 4; ++j) o[j] = x * full.m[0][j] + y * full.m[1][j] + full.m[3][j];
        sx = (1 + o[0] / o[3]) * W / 2;
        // Clip space y points up and rows count down, hence the minus sign.
        sy = (1 - o[1] / o[3]) * H / 2;
    };
    int compared = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Newton search for quad coordinates (s, q) in 0..1 whose projection is the pixel centre.
            double s = 0.5, q = 0.5;
            // The projection is not linear in s and q, so each round measures how the screen
            // position changes with either one, using a step of 1e-6, and solves the resulting 2 x
            // 2 system for the correction. The number of rounds is fixed; there is no test for
            // convergence.
            for (int it = 0; it < 30; ++it) {
                double px0, py0, pxs, pys, pxq, pyq;
                const double e = 1e-6;
                // DrawQuad at 4 puts the corner at 3.5 in device coordinates, so s and q run over
                // 40 units from there.
                project(3.5 + 40 * s, 3.5 + 40 * q, px0, py0);
                project(3.5 + 40 * (s + e), 3.5 + 40 * q, pxs, pys);
                project(3.5 + 40 * s, 3.5 + 40 * (q + e), pxq, pyq);
                const double a = (pxs - px0) / e, b = (pxq - px0) / e, c = (pys - py0) / e, d = (pyq - py0) / e;
                const double rx = x - px0, ry = y - py0, det = a * d - b * c;
                // a and b are the changes of screen x with s and q, c and d those of screen y.
                // This is the inverse of that matrix applied to the remaining distance to the
                // pixel centre.
                s += (d * rx - b * ry) / det;
                q += (a * ry - c * rx) / det;
            }
            // The same test drops the pixels outside the quad, whose s or q lies outside 0 to 1.
            // The margin of 0.03 is 1.2 units of the quad.
            if (s < 0.03 || s > 0.97 || q < 0.03 || q > 0.97) continue;  // edge pixels depend on the fill rule
            ++compared;
            const uint32_t got = t.At(px, x, y);
            for (int shift : {16, 8, 0}) {
                // The reference is rounded before it is compared, so the tolerance is one whole
                // step of a channel.
                const double want = std::round(SampleChannel(tex, texW, texH, s, q, shift));
                EXPECT_NEAR(static_cast<double>((got >> shift) & 0xFF), want, 1.0) << x << "," << y << " shift " << shift;
            }
        }
    // If the quad missed the target, the loops would compare nothing and pass; the lower bound
    // rules that out.
    EXPECT_GT(compared, 600);
}

// ---- formats ----

TEST(FormatTest, A4R4G4B4TexturesExpandAndTargetsRoundTrip) {
    TestTarget t(4, 1);
    // Storing in 4 bits keeps the upper half of each byte and reading doubles the digit:
    // 0xF0E0D0C0 is held as 0xFEDC and comes back as 0xFFEEDDCC, and 0x12345678 as 0x11335577.
    Ref<Texture> tex = t.MakeTexture(4, 1, {0x12345678, 0xFFFFFFFF, 0xF0E0D0C0, 0x00000000}, kFormatA4R4G4B4);
    ApplyDrawMode(*t.device, 10);
    t.DrawQuad(tex.Get(), 0, 0, 4, 1);
    EXPECT_EQ(t.Read(), (std::vector<uint32_t>{0x11335577, 0xFFFFFFFF, 0xFFEEDDCC, 0x00000000}));

    // Drawing into a 4-bit target rounds to the nearest of 16 levels. Read returns the stored
    // 16-bit words as they are, without expanding them.
    TestTarget narrow(3, 1, kFormatA4R4G4B4);
    ApplyDrawMode(*narrow.device, 10);
    narrow.DrawQuad(nullptr, 0, 0, 1, 1, 0xFF808080);  // 128 * 15 / 255 = 7.5 -> 8
    narrow.DrawQuad(nullptr, 1, 0, 1, 1, 0x11223344);
    ApplyDrawMode(*narrow.device, 0);
    narrow.DrawQuad(nullptr, 2, 0, 1, 1, 0x88888888);  // over a cleared pixel: itself
    EXPECT_EQ(narrow.Read(), (std::vector<uint32_t>{0xF888, 0x1234, 0x8888}));

    // Upload from system memory into a texture of the same format and read it back.
    Ref<Surface> mem, level;
    Ref<Texture> dest;
    ASSERT_EQ(t.device->CreateOffscreenPlainSurface(2, 1, kFormatA4R4G4B4, kPoolSystemMem, mem.Out()), kOk);
    // The texture is created as a render target because GetRenderTargetData reads it back further
    // down.
    ASSERT_EQ(t.device->CreateTexture(2, 1, 1, kUsageRenderTarget, kFormatA4R4G4B4, kPoolDefault, dest.Out()), kOk);
    LockedRect lr;
    ASSERT_EQ(mem->LockRect(&lr, nullptr, kLockNoSysLock), kOk);
    // Both pixels are in the first row, so the pitch plays no part. The two words have different
    // digits throughout, which would show a swapped byte or channel.
    static_cast<uint16_t*>(lr.bits)[0] = 0xABCD;
    static_cast<uint16_t*>(lr.bits)[1] = 0x0123;
    mem->UnlockRect();
    ASSERT_EQ(dest->GetSurfaceLevel(0, level.Out()), kOk);
    ASSERT_EQ(t.device->UpdateSurface(mem.Get(), nullptr, level.Get(), nullptr), kOk);
    // The data comes back into a second surface; reading the first one again would prove nothing
    // about the two copies.
    Ref<Surface> back;
    ASSERT_EQ(t.device->CreateOffscreenPlainSurface(2, 1, kFormatA4R4G4B4, kPoolSystemMem, back.Out()), kOk);
    ASSERT_EQ(t.device->GetRenderTargetData(level.Get(), back.Get()), kOk);
    ASSERT_EQ(back->LockRect(&lr, nullptr, kLockReadOnly), kOk);
    EXPECT_EQ(static_cast<uint16_t*>(lr.bits)[0], 0xABCD);
    EXPECT_EQ(static_cast<uint16_t*>(lr.bits)[1], 0x0123);
    back->UnlockRect();
}

// ---- indexed lists ----

TEST(IndexedTest, IndexedListDrawsLikeTheStripAndRejectsBadIndices) {
    // Two targets get the same texels and the same quad, one through the strip that DrawQuad sends
    // and one through an index list.
    TestTarget strip(12, 8), list(12, 8);
    const std::vector<uint32_t> texels = Pattern(4, 4, 9);
    Ref<Texture> a = strip.MakeTexture(4, 4, texels), b = list.MakeTexture(4, 4, texels);
    strip.DrawQuad(a.Get(), 1.3f, 0.6f, 9.5f, 6.2f, 0xFFC08040);
    list.device->SetTexture(0, b.Get());
    // The same rectangle in device coordinates, half a pixel less than DrawQuad takes: 1.3 becomes
    // 0.8, and the right edge is 1.3 + 9.5 - 0.5 = 10.3.
    const float l = 0.8f, tp = 0.1f, r = 10.3f, bt = 6.3f;
    const TexturedVertex v[4] = {{l, tp, 0, 0xFFC08040, 0, 0}, {l, bt, 0, 0xFFC08040, 0, 1},
                                 {r, tp, 0, 0xFFC08040, 1, 0}, {r, bt, 0, 0xFFC08040, 1, 1}};
    // A strip's second triangle is wound the other way, so the list names it as 2, 1, 3 to keep
    // both facing the same way and split along the same diagonal.
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_EQ(list.device->DrawIndexedPrimitiveUP(kPrimTriangleList, 0, 4, 2, idx, kFormatIndex16, v,
                                                  sizeof(TexturedVertex)),
              kOk);
    EXPECT_EQ(list.Read(), strip.Read());

    // Four vertices allow indices 0 to 3, so 4 is the first one out of range.
    const uint16_t bad[3] = {0, 1, 4};
    EXPECT_EQ(list.device->DrawIndexedPrimitiveUP(kPrimTriangleList, 0, 4, 1, bad, kFormatIndex16, v,
                                                  sizeof(TexturedVertex)),
              kErrInvalidCall);
}

// ---- fast paths, kernels and threads give the reference's bits ----

void DrawRandomScene(TestTarget& t, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Ref<Texture>> textures;
    // Widths and heights run from 3 to 22, mostly no multiple of a vector's width, and the fourth
    // texture is 4-bit.
    for (int i = 0; i < 4; ++i) {
        const int w = 3 + static_cast<int>(rng() % 20), h = 3 + static_cast<int>(rng() % 20);
        textures.push_back(t.MakeTexture(w, h, Pattern(w, h, rng()), i == 3 ? kFormatA4R4G4B4 : kFormatA8R8G8B8));
    }
    // Mode 0 fills three of the seven places, so about three draws in seven use it.
    const int modes[] = {0, 1, 5, 9, 10, 0, 0};
    for (int i = 0; i < 60; ++i) {
        ApplyDrawMode(*t.device, modes[rng() % 7]);
        t.device->SetSamplerState(0, kSampAddressU, rng() % 2 ? kAddressWrap : kAddressClamp);
        Texture* tex = rng() % 6 == 0 ? nullptr : textures[rng() % textures.size()].Get();
        SurfaceDesc d{};
        if (tex) tex->GetLevelDesc(0, &d);
        // Such a quad has the texture's own size and a whole position, which is what lets texels
        // fall on pixels; the others get a position in eighths of a pixel and a size of their own.
        const bool oneToOne = tex && rng() % 2;
        // The cast comes before the subtraction, since the generator's result is unsigned and
        // would wrap round below 0. Positions from -10 to 59 make quads hang over the left and
        // right edges.
        const float x = static_cast<float>(static_cast<int>(rng() % 70) - 10) + (oneToOne ? 0.0f : (rng() % 8) / 8.0f);
        const float y = static_cast<float>(static_cast<int>(rng() % 50) - 10) + (oneToOne ? 0.0f : (rng() % 8) / 8.0f);
        const float w = oneToOne ? static_cast<float>(d.width) : 2.0f + rng() % 30;
        const float h = oneToOne ? static_cast<float>(d.height) : 2.0f + rng() % 30;
        const uint32_t colors[] = {0xFFFFFFFF, 0x80808080, 0xFF40C0FF, 0x20FFFFFF};
        Matrix view = Matrix::Identity();
        // One quad in four is turned. The corner stays in place, so the quad remains near the
        // position chosen for it.
        if (rng() % 4 == 0) {  // rotated about the quad's corner
            const float a = static_cast<float>(rng() % 360) * 0.0174533f;
            view.m[0][0] = std::cos(a);
            view.m[0][1] = std::sin(a);
            view.m[1][0] = -std::sin(a);
            view.m[1][1] = std::cos(a);
            view = Matrix::Translation(-x, -y, 0) * view * Matrix::Translation(x, y, 0);
        }
        t.device->SetTransform(kTransformView, view);
        // One draw in three stretches u to 2.5, past the end of the texture, where the addressing
        // mode chosen above matters. This also applies to quads sized 1:1, which then no longer
        // map texel to pixel.
        t.DrawQuad(tex, x, y, w, h, colors[rng() % 4], 0, 0, rng() % 3 ? 1.0f : 2.5f, 1.0f);
    }
}

TEST(FastPathTest, EveryKernelAndThreadCountMatchesTheReference) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        TestTarget ref(64, 48);
        // The reference runs with the fast paths switched off; its result is what the variants
        // must match bit for bit.
        ref.device->SetFastPaths(false);
        DrawRandomScene(ref, seed);
        const std::vector<uint32_t> want = ref.Read();
        struct Variant {
            const Kernels* kernels;
            int threads;
        };
        // The first three vary the kernels on one thread, the fourth adds threads to the best
        // kernels, so a failure points at one or the other.
        for (const Variant& v : {Variant{&ScalarKernels(), 1}, Variant{&Sse2Kernels(), 1}, Variant{Avx2Kernels(), 1},
                                 Variant{&BestKernels(), 3}}) {
            if (!v.kernels) continue;
            TestTarget t(64, 48);
            t.device->SetKernels(*v.kernels);
            t.device->SetRasterThreads(v.threads, 0);  // bands for any flush, however small
            DrawRandomScene(t, seed);
            EXPECT_EQ(t.Read(), want) << v.kernels->name << " threads " << v.threads << " seed " << seed;
        }
    }
}

// A frame of many draws of every kind, more than one batch of set-up work: 1:1 sprites, quads turned
// about a vertical axis (perspective, the wide ones across the near plane), triangle lists with and
// without indices, line strips.
void DrawMixedScene(TestTarget& t, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Ref<Texture>> textures;
    for (int i = 0; i < 3; ++i) {
        const int w = 3 + static_cast<int>(rng() % 20), h = 3 + static_cast<int>(rng() % 20);
        textures.push_back(t.MakeTexture(w, h, Pattern(w, h, rng())));
    }
    const int modes[] = {0, 1, 5, 9, 10};
    for (int i = 0; i < 150; ++i) {
        ApplyDrawMode(*t.device, modes[rng() % 5]);
        Texture* tex = rng() % 5 == 0 ? nullptr : textures[rng() % textures.size()].Get();
        SurfaceDesc d{};
        if (tex) tex->GetLevelDesc(0, &d);
        const float x = static_cast<float>(static_cast<int>(rng() % 70) - 10);
        const float y = static_cast<float>(static_cast<int>(rng() % 50) - 10);
        const uint32_t color = rng() % 2 ? 0xFFFFFFFF : 0x80C0A0FF;
        // The vertex arrays below go to the device without a texture argument, so the stage is set
        // here; otherwise they would use whatever the draw before left there.
        t.device->SetTexture(0, tex);
        switch (rng() % 5) {
        case 0:
            t.DrawQuad(tex, x, y, tex ? static_cast<float>(d.width) : 9.0f, tex ? static_cast<float>(d.height) : 7.0f);
            break;
        case 1: {
            // The angle runs from -80 to 79 degrees and the width from 10 to 409, so a wide quad
            // at a steep angle has ends far in front of and behind the target's plane.
            const double angle = (static_cast<double>(rng() % 160) - 80.0) * 3.14159265358979 / 180.0;
            const float width = 10.0f + static_cast<float>(rng() % 400);
            Matrix rot = Matrix::Identity();
            rot.m[0][0] = static_cast<float>(std::cos(angle));
            rot.m[0][2] = static_cast<float>(-std::sin(angle));
            rot.m[2][0] = static_cast<float>(std::sin(angle));
            rot.m[2][2] = static_cast<float>(std::cos(angle));
            t.device->SetTransform(kTransformView, Matrix::Translation(-32, -24, 0) * rot * Matrix::Translation(32, 24, 0));
            t.DrawQuad(tex, x - width / 2, y, width, 20.0f, color);
            // The view goes back to identity at once, because the other kinds of draw do not set
            // it.
            t.device->SetTransform(kTransformView, Matrix::Identity());
            break;
        }
        case 2:
        case 3: {
            std::vector<TexturedVertex> v;
            // Six vertices serve both calls below: unindexed they are two triangles, indexed they
            // are shared among three. The extra 0.25 keeps the corners' y off the pixel centres,
            // while x stays on them.
            for (int k = 0; k < 6; ++k)
                v.push_back({x + static_cast<float>(rng() % 40), y + static_cast<float>(rng() % 40) + 0.25f, 0, color,
                             static_cast<float>(rng() % 5) / 4, static_cast<float>(rng() % 5) / 4});
            // Nine indices, three triangles, with no index above 5. The first list has two
            // separate triangles and a third that takes a corner or two from each; the second
            // shares vertex 0 throughout and an edge between its first two.
            const uint16_t pairs[9] = {0, 1, 2, 3, 4, 5, 0, 2, 4};
            const uint16_t fan[9] = {0, 1, 2, 0, 2, 3, 0, 4, 5};
            if (rng() % 2)
                EXPECT_EQ(t.device->DrawPrimitiveUP(kPrimTriangleList, 2, v.data(), sizeof(TexturedVertex)), kOk);
            else
                EXPECT_EQ(t.device->DrawIndexedPrimitiveUP(kPrimTriangleList, 0, 6, 3, rng() % 2 ? pairs : fan,
                                                           kFormatIndex16, v.data(), sizeof(TexturedVertex)),
                          kOk);
            break;
        }
        // Four points joined into three lines, which may run in any direction and leave the
        // target.
        default: {
            std::vector<TexturedVertex> v;
            for (int k = 0; k < 4; ++k)
                v.push_back({x + static_cast<float>(rng() % 50), y + static_cast<float>(rng() % 50), 0, color, 0, 0});
            EXPECT_EQ(t.device->DrawPrimitiveUP(kPrimLineStrip, 3, v.data(), sizeof(TexturedVertex)), kOk);
        }
        }
    }
}

TEST(BandTest, EveryThreadCountDrawsWhatOneThreadDraws) {
    for (uint32_t seed : {1u, 2u}) {
        TestTarget one(64, 48);
        DrawMixedScene(one, seed);
        const std::vector<uint32_t> want = one.Read();
        // The scene has to leave some pixels clear, or a write to a place where nothing was drawn
        // could go unseen.
        ASSERT_GT(std::count(want.begin(), want.end(), 0u), 0);
        // One thread is in the list too: with a band work of 0 it draws in bands, which is not the
        // same route as the plain target it is compared with.
        for (const int threads : {1, 2, 3, 8}) {
            TestTarget t(64, 48);
            t.device->SetRasterThreads(threads, 0);  // bands for any flush, however small
            DrawMixedScene(t, seed);
            EXPECT_EQ(t.Read(), want) << "threads " << threads << " seed " << seed;
            // The count finds what the picture cannot: a row copied by two bands looks right but
            // is counted twice.
            EXPECT_EQ(t.device->Stats().pixelsWritten, one.device->Stats().pixelsWritten) << "threads " << threads;
        }
    }
}

// The threads draw what is queued while the caller goes on: a texture rewritten between two draws of a
// frame shows its old texels in the first and its new ones in the second, however many threads draw.
TEST(BandTest, ATextureRewrittenMidFrameDrawsItsOldTexelsFirst) {
    // The lambda returns a value, so it has to use expectations; GoogleTest's assertions return
    // without one and would not compile here.
    auto draw = [](int threads) {
        TestTarget t(64, 48);
        t.device->SetRasterThreads(threads, 0);  // bands for any flush, however small
        Ref<Texture> tex = t.MakeTexture(16, 16, Pattern(16, 16, 3));
        // The 40 quads form overlapping rows of five, 9 pixels apart across and 4 down, giving the
        // threads work that may still be under way when the texture is locked.
        for (int i = 0; i < 40; ++i) t.DrawQuad(tex.Get(), static_cast<float>(i % 5) * 9, static_cast<float>(i / 5) * 4, 16, 16);
        LockedRect lr;
        EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), kOk);
        // Rows are reached through the pitch, in bytes, because a row in memory may be longer than
        // its 16 texels.
        for (int y = 0; y < 16; ++y) std::fill_n(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + y * lr.pitch), 16, 0xFF3060C0u);
        tex->UnlockRect(0);
        t.DrawQuad(tex.Get(), 40, 30, 16, 16);
        return t.Read();
    };
    const std::vector<uint32_t> want = draw(1);
    // The last quad lies inside the target, so the new colour must fill exactly 256 pixels. More
    // would mean that an earlier draw saw the new texels, fewer that the last one saw old ones.
    // This is checked on one thread; the other counts are then compared with that picture.
    EXPECT_EQ(std::count(want.begin(), want.end(), 0xFF3060C0u), 16 * 16);
    for (const int threads : {2, 5}) EXPECT_EQ(draw(threads), want) << "threads " << threads;
}

// A texture drawn into and then drawn from in one flush shows what was drawn into it, however many threads
// draw: bands split each draw by rows, and the second draw reads rows of the texture that other bands wrote.
TEST(BandTest, ATextureDrawnIntoThenDrawnFromInOneFlushShowsWhatWasDrawn) {
    auto draw = [](int threads) {
        TestTarget t(64, 64);
        // The band work is 80,000 pixels. The 24 full-target quads below come to 24 * 4,096 =
        // 98,304, which is past it.
        t.device->SetRasterThreads(threads, 16 * 5000);
        Ref<Texture> solid = t.MakeTexture(2, 2, {0xFF20A040u, 0xFF802010u, 0xFF1050C0u, 0xFFE0E0E0u});
        Ref<Texture> rendered;
        EXPECT_EQ(t.device->CreateTexture(64, 64, 1, kUsageRenderTarget, kFormatA8R8G8B8, kPoolDefault, rendered.Out()), kOk);
        Ref<Surface> level;
        EXPECT_EQ(rendered->GetSurfaceLevel(0, level.Out()), kOk);
        for (int i = 0; i < 24; ++i) t.DrawQuad(solid.Get(), 0, 0, 64, 64);  // past the band work: the next flush is queued whole
        // Reading ends the large frame, so the draws that matter start a new one.
        t.Read();
        // Rendering goes to the texture and then back to the main target with no read in between,
        // so both draws can wait in the same queue.
        t.device->SetRenderTarget(0, level.Get());
        t.DrawQuad(solid.Get(), 0, 0, 64, 64);
        t.device->SetRenderTarget(0, t.target.Get());
        // With v running from 1 to 0, target row 0 reads texture row 63. A band that went on to
        // the second draw before the others had finished the first would read rows not yet
        // written.
        t.DrawQuad(rendered.Get(), 0, 0, 64, 64, 0xFFFFFFFF, 0, 1, 1, 0);  // upside down: each row from another band
        return t.Read();
    };
    const std::vector<uint32_t> want = draw(1);
    for (const int threads : {2, 4, 8}) EXPECT_EQ(draw(threads), want) << "threads " << threads;
}

// Frames of little work are drawn straight on the calling thread; one that grows past the band work
// queues its rest, and the frames after it go to the bands whole. Every frame shows what one thread draws.
struct BandWorkCase {
    const char* name;
    // The amount of work, in pixels, from which a flush goes to the bands; the second argument of
    // SetRasterThreads.
    int64_t bandWork;
    int64_t minBandFlushes, maxBandFlushes;  // over three frames
};
void PrintTo(const BandWorkCase& c, std::ostream* os) { *os << c.name; }
// With 0 the three frames all go to the bands. With 1,500 the first frame starts on the calling
// thread and may queue its rest, and the two after it go whole, so the count is 2 or 3. The last
// limit is out of reach; its 1 is widened before the shift, as a shift by 40 does not fit an int.
const BandWorkCase kBandWorkCases[] = {
    {"every_flush_in_bands", 0, 3, 3},
    {"past_the_band_work_midway", 1500, 2, 3},
    {"all_below_the_band_work", int64_t{1} << 40, 0, 0},
};
class BandWorkTest : public testing::TestWithParam<BandWorkCase> {};
TEST_P(BandWorkTest, FramesAfterALargeOneGoToTheBands) {
    // Both targets live through the three frames, because the choice for a frame depends on the
    // one before. The pictures build up, as neither target is cleared in between.
    TestTarget one(64, 48), t(64, 48);
    t.device->SetRasterThreads(4, GetParam().bandWork);
    for (uint32_t frame = 1; frame <= 3; ++frame) {
        DrawMixedScene(one, frame);
        DrawMixedScene(t, frame);
        EXPECT_EQ(t.Read(), one.Read()) << "frame " << frame;
    }
    // The counters are read once at the end and cover the three frames together.
    EXPECT_EQ(t.device->Stats().pixelsWritten, one.device->Stats().pixelsWritten);
    EXPECT_GE(t.device->Stats().bandFlushes, GetParam().minBandFlushes);
    EXPECT_LE(t.device->Stats().bandFlushes, GetParam().maxBandFlushes);
}
INSTANTIATE_TEST_SUITE_P(Cases, BandWorkTest, testing::ValuesIn(kBandWorkCases),
                         [](const auto& c) { return std::string(c.param.name); });

// Where bands pay by default: a frame of text (2,000 glyph rectangles, some 600,000 pixels, drawn line
// by line) with a second thread to draw beside the caller; a frame of sprites that covers a 1024 x 768
// target five times over (4 million pixels) on any count, one thread included, whose bands keep the
// rows in the cache.
struct PayingBandCase {
    const char* name;
    int threads;
    int64_t work;
    bool bands;
};
void PrintTo(const PayingBandCase& c, std::ostream* os) { *os << c.name; }
// Together the cases pin the limit between bounds: for one thread above 600,000 and at most
// 4,000,000, for two to four at most 600,000, and for eight above 20,000 and at most 600,000.
const PayingBandCase kPayingBands[] = {
    {"text_on_one_thread", 1, 600000, false},   {"text_on_two", 2, 600000, true},
    {"text_on_three", 3, 600000, true},         {"text_on_four", 4, 600000, true},
    {"text_on_eight", 8, 600000, true},         {"sprites_on_one_thread", 1, 4000000, true},
    {"sprites_on_two", 2, 4000000, true},       {"a_few_lines_on_eight", 8, 20000, false},
};
class PayingBandTest : public testing::TestWithParam<PayingBandCase> {};
TEST_P(PayingBandTest, BandsWhereTheyPayForTheThreads) {
    const PayingBandCase& c = GetParam();
    // Only the limit is asked for; nothing is drawn and no thread is started, so the result does
    // not depend on the machine's speed.
    EXPECT_EQ(c.work >= DrawQueue::BandWorkFor(c.threads), c.bands);
}
INSTANTIATE_TEST_SUITE_P(Cases, PayingBandTest, testing::ValuesIn(kPayingBands),
                         [](const auto& c) { return std::string(c.param.name); });

// 1:1 quads whose texture coordinates sit a fraction of a texel off the centres, around where rows stop
// being read as texel rows (offsets in 1/65536 texel): fast paths and threads draw what the reference draws.
struct NudgeCase {
    const char* name;
    // In 1/65536 of a texel, so 128 is 1/512 of a texel, half of one 1/256 step of the filter
    // weights.
    int du, dv;
    bool flipped;  // texture upside down: rows run backwards through the texels
};
void PrintTo(const NudgeCase& c, std::ostream* os) { *os << c.name; }
// The offsets come in pairs on either side of a limit, 64 and 65, 127 and 128, in both directions
// and signs. An error of one in a comparison therefore falls on a case of its own.
const NudgeCase kNudges[] = {
    {"on_centres", 0, 0, false},       {"u_inside_margin", 64, 0, false},  {"u_past_margin", 65, 0, false},
    {"u_at_edge", 127, 0, false},      {"u_past_edge", 128, 0, false},     {"u_below_edge", -129, 0, false},
    {"v_inside_margin", 0, -64, false}, {"v_past_margin", 0, -65, false},  {"v_at_edge", 0, -128, false},
    {"v_past_edge", 0, 128, false},    {"both_far", 200, -200, false},     {"flipped", 0, 0, true},
};
class NudgeTest : public testing::TestWithParam<NudgeCase> {};
TEST_P(NudgeTest, FastPathsMatchTheReference) {
    const NudgeCase& c = GetParam();
    const int w = 12, h = 20;
    const std::vector<uint32_t> texels = Pattern(w, h, 11);
    // Texture coordinates run from 0 to 1 over the whole texture, so an offset in texels is
    // divided by its size: 64 becomes 64 / (65536 * 12), about 0.00008.
    const float du = static_cast<float>(c.du) / (65536.0f * w), dv = static_cast<float>(c.dv) / (65536.0f * h);
    const float v0 = c.flipped ? 1.0f : 0.0f, v1 = c.flipped ? 0.0f : 1.0f;
    auto draw = [&](bool fast, int threads) {
        TestTarget t(24, 32);
        t.device->SetFastPaths(fast);
        t.device->SetRasterThreads(threads, 0);  // bands for any flush, however small
        Ref<Texture> tex = t.MakeTexture(w, h, texels);
        for (const int mode : {10, 0}) {  // a copy, then an over onto it
            ApplyDrawMode(*t.device, mode);
            // The mode also shifts the quad: the copy lands at x = 15 and is cut off by the right
            // edge at 24, the over lands at x = 5. They share columns 15 and 16, so the over is
            // tried on drawn and on clear pixels.
            t.DrawQuad(tex.Get(), 5.0f + mode, 6.0f, w, h, 0xFFFFFFFF, du, v0 + dv, 1.0f + du, v1 + dv);
        }
        return t.Read();
    };
    // Fast paths off and one thread make the reference, drawn anew for each offset because the
    // offset may change the right answer too.
    const std::vector<uint32_t> want = draw(false, 1);
    EXPECT_EQ(draw(true, 1), want);
    EXPECT_EQ(draw(true, 3), want);
}
INSTANTIATE_TEST_SUITE_P(Cases, NudgeTest, testing::ValuesIn(kNudges),
                         [](const auto& c) { return std::string(c.param.name); });

// Small quads of one colour, as glyphs are drawn: those whose texels land on pixel centres 1:1 go
// straight to a blit; the rest (sub-pixel, stretched, mirrored, nudged past the margin) must not, and
// every one draws what the reference draws, clipped at each edge of the target and by a scissor.
struct TexelRectCase {
    const char* name;
    float x, y, w, h;        // the quad as the drawing code sends it
    float u0, v0, u1, v1;
    uint32_t color;
    int mode;
    bool acrossFirst;        // the strip runs along the top row first
    bool scissor;
};
void PrintTo(const TexelRectCase& c, std::ostream* os) { *os << c.name; }
// This is 100/65536 of a texel. The table uses 0.6 of it, 60, which stays within the margin of 64,
// and 1.4 of it, 140, which lies past 128.
constexpr float kNudge = 100.0f / (65536.0f * 8);  // texels are 8 wide
// The part of the texture is still 1:1: u from 0.25 to 0.75 is 4 of 8 texels on 4 pixels, v from
// 0.5 to 1 is 3 of 6 on 3. The quad past the texture is also 1:1, but its last two columns have no
// texel of their own, so it cannot be blitted.
const TexelRectCase kTexelRects[] = {
    {"inside", 5, 4, 8, 6, 0, 0, 1, 1, 0xFFFFFFFF, 0, false, false},
    {"tinted", 5, 4, 8, 6, 0, 0, 1, 1, 0x80C0A0FF, 0, false, false},
    {"tinted_copy", 5, 4, 8, 6, 0, 0, 1, 1, 0xFF40C0FF, 10, false, false},
    {"tinted_straight", 5, 4, 8, 6, 0, 0, 1, 1, 0xC0FFFFFF, 9, false, false},
    {"tinted_additive", 5, 4, 8, 6, 0, 0, 1, 1, 0x20FF80FF, 1, false, false},
    {"tinted_subtractive", 5, 4, 8, 6, 0, 0, 1, 1, 0xFF102030, 5, false, false},
    {"part_of_texture", 5, 4, 4, 3, 0.25f, 0.5f, 0.75f, 1, 0x80C0A0FF, 0, false, false},
    {"across_first", 5, 4, 8, 6, 0, 0, 1, 1, 0x80C0A0FF, 0, true, false},
    {"off_left", -3, 4, 8, 6, 0, 0, 1, 1, 0x80C0A0FF, 0, false, false},
    {"off_right", 20, 4, 8, 6, 0, 0, 1, 1, 0x80C0A0FF, 0, false, false},
    {"off_top", 5, -2, 8, 6, 0, 0, 1, 1, 0x80C0A0FF, 0, false, false},
    {"off_bottom", 5, 17, 8, 6, 0, 0, 1, 1, 0x80C0A0FF, 0, false, false},
    {"off_every_corner", -7, -5, 8, 6, 0, 0, 1, 1, 0xFFFFFFFF, 0, false, false},
    {"outside", 30, 4, 8, 6, 0, 0, 1, 1, 0x80C0A0FF, 0, false, false},
    {"scissored", 2, 1, 8, 6, 0, 0, 1, 1, 0x80C0A0FF, 0, false, true},
    {"quarter_pixel", 5.25f, 4, 8, 6, 0, 0, 1, 1, 0x80C0A0FF, 0, false, false},
    {"half_pixel_down", 5, 4.5f, 8, 6, 0, 0, 1, 1, 0x80C0A0FF, 0, false, false},
    {"u_nudged_in_margin", 5, 4, 8, 6, kNudge * 0.6f, 0, 1 + kNudge * 0.6f, 1, 0x80C0A0FF, 0, false, false},
    {"u_nudged_past_edge", 5, 4, 8, 6, kNudge * 1.4f, 0, 1 + kNudge * 1.4f, 1, 0x80C0A0FF, 0, false, false},
    {"v_nudged_past_edge", 5, 4, 8, 6, 0, 0.2f / 6, 1, 1.2f / 6 + 1, 0x80C0A0FF, 0, false, false},
    {"stretched", 5, 4, 16, 6, 0, 0, 1, 1, 0x80C0A0FF, 0, false, false},
    {"squeezed", 5, 4, 8, 3, 0, 0, 1, 1, 0x80C0A0FF, 0, false, false},
    {"mirrored", 5, 4, 8, 6, 1, 0, 0, 1, 0x80C0A0FF, 0, false, false},
    {"flipped", 5, 4, 8, 6, 0, 1, 1, 0, 0x80C0A0FF, 0, false, false},
    {"past_texture", 5, 4, 8, 6, 0.25f, 0, 1.25f, 1, 0x80C0A0FF, 0, false, false},
};
class TexelRectTest : public testing::TestWithParam<TexelRectCase> {};
TEST_P(TexelRectTest, DrawsWhatTheReferenceDraws) {
    const TexelRectCase& c = GetParam();
    const std::vector<uint32_t> texels = Pattern(8, 6, 21), background = Pattern(24, 20, 22);
    // Everything but the three arguments is the same from call to call, so a difference between
    // two results comes from the path taken.
    auto draw = [&](bool fast, const Kernels& kernels, int threads) {
        TestTarget t(24, 20);
        t.device->SetFastPaths(fast);
        t.device->SetKernels(kernels);
        t.device->SetRasterThreads(threads, 0);  // bands for any flush, however small
        Ref<Texture> bg = t.MakeTexture(24, 20, background), tex = t.MakeTexture(8, 6, texels);
        ApplyDrawMode(*t.device, 10);
        t.DrawQuad(bg.Get(), 0, 0, 24, 20);
        ApplyDrawMode(*t.device, c.mode);
        // The background is already drawn at this point, so the scissor cuts the quad but not what
        // lies beneath it. The rectangle is set in all cases and matters only when the test is on.
        t.device->SetRenderState(kRsScissorTestEnable, c.scissor ? 1 : 0);
        t.device->SetScissorRect(Rect{4, 3, 9, 5});
        t.device->SetTexture(0, tex.Get());
        // The corners are built by hand, half a pixel up and left as the device expects, because
        // DrawQuad leaves no choice of the strip's order.
        const float l = c.x - 0.5f, tp = c.y - 0.5f, r = l + c.w, b = tp + c.h;
        const TexturedVertex tl{l, tp, 0, c.color, c.u0, c.v0}, bl{l, b, 0, c.color, c.u0, c.v1},
            tr{r, tp, 0, c.color, c.u1, c.v0}, br{r, b, 0, c.color, c.u1, c.v1};
        // Both orders split the quad along the same diagonal but wind their triangles in opposite
        // directions, so code that recognises a rectangle has to accept either.
        const TexturedVertex down[4] = {tl, bl, tr, br}, across[4] = {tl, tr, bl, br};
        EXPECT_EQ(t.device->DrawPrimitiveUP(kPrimTriangleStrip, 2, c.acrossFirst ? across : down, sizeof(TexturedVertex)),
                  kOk);
        const std::vector<uint32_t> px = t.Read();
        // The count goes along with the picture, since a pixel written twice with a copy, or
        // written with the value it had, looks the same.
        return std::make_pair(px, t.device->Stats().pixelsWritten);
    };
    const auto want = draw(false, ScalarKernels(), 1);
    for (const Kernels* k : {&ScalarKernels(), &Sse2Kernels(), Avx2Kernels()}) {
        if (!k) continue;
        for (const int threads : {1, 3}) {
            const auto got = draw(true, *k, threads);
            EXPECT_EQ(got.first, want.first) << k->name << " threads " << threads;
            EXPECT_EQ(got.second, want.second) << k->name << " threads " << threads;
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, TexelRectTest, testing::ValuesIn(kTexelRects),
                         [](const auto& c) { return std::string(c.param.name); });

// Runs of texel rectangles, as a line of glyphs goes to the device in one call: each kernel and thread
// count draws what the reference draws for the same rectangles sent as quads, and counts the same
// pixels. Overlaps keep their order; clipping, scissor, stencil and 16-bit formats take their paths.
struct TexelRunCase {
    const char* name;
    // A rectangle lists its position and size on the target, its first texel, and its colour. Size
    // is given once, so it maps texels to pixels 1:1 by construction.
    std::vector<TexelRect> rects;
    int mode, stencilMode;
    bool scissor;
    Format textureFormat, targetFormat;
};
void PrintTo(const TexelRunCase& c, std::ostream* os) { *os << c.name; }
// All six lie within the 16 x 12 texture. Neighbours among the first five share one column, 6, 9,
// 14 and 16, so a wrong order shows there under blending; the fifth runs off the right edge of the
// 24-pixel target; the sixth is one row high.
const std::vector<TexelRect> kGlyphRun = {{2, 3, 5, 7, 0, 0, 0xFFFFFFFF},  {6, 3, 4, 7, 5, 0, 0xFFFFFFFF},
                                          {9, 4, 6, 8, 9, 2, 0xFFFFFFFF},  {14, 2, 3, 9, 13, 3, 0xFFFFFFFF},
                                          {16, 5, 16, 6, 0, 6, 0xFFFFFFFF}, {1, 11, 7, 1, 2, 11, 0xFFFFFFFF}};
// The list is taken by value, so the shared run keeps its white colour for the other cases.
std::vector<TexelRect> Tinted(std::vector<TexelRect> rects, uint32_t color) {
    for (TexelRect& r : rects) r.color = color;
    return rects;
}
// The table copies kGlyphRun when it is initialised, so the run has to stay defined above it. The
// case off the edges also holds a rectangle wholly outside and one of width 0; both are valid and
// draw nothing.
const TexelRunCase kTexelRuns[] = {
    {"over", kGlyphRun, 0, 0, false, kFormatA8R8G8B8, kFormatA8R8G8B8},
    {"tinted_over", Tinted(kGlyphRun, 0x80C0A0FF), 0, 0, false, kFormatA8R8G8B8, kFormatA8R8G8B8},
    {"copy", kGlyphRun, 10, 0, false, kFormatA8R8G8B8, kFormatA8R8G8B8},
    {"tinted_copy", Tinted(kGlyphRun, 0xFF40C0FF), 10, 0, false, kFormatA8R8G8B8, kFormatA8R8G8B8},
    {"tinted_additive", Tinted(kGlyphRun, 0x20FF80FF), 1, 0, false, kFormatA8R8G8B8, kFormatA8R8G8B8},
    {"subtractive", kGlyphRun, 5, 0, false, kFormatA8R8G8B8, kFormatA8R8G8B8},
    {"tinted_straight", Tinted(kGlyphRun, 0xC0FFFFFF), 9, 0, false, kFormatA8R8G8B8, kFormatA8R8G8B8},
    {"whole_texture_rows", {{0, 2, 16, 5, 0, 1, 0xFFFFFFFF}}, 10, 0, false, kFormatA8R8G8B8, kFormatA8R8G8B8},
    {"off_every_edge",
     {{-3, 4, 8, 6, 0, 0, 0x80C0A0FF}, {20, 2, 8, 6, 2, 1, 0xFFFFFFFF}, {5, -2, 8, 6, 4, 3, 0x80C0A0FF},
      {7, 17, 8, 6, 8, 6, 0xFFFFFFFF}, {-7, -5, 9, 8, 1, 1, 0xFFFFFFFF}, {30, 4, 8, 6, 0, 0, 0xFFFFFFFF},
      {4, 4, 0, 6, 0, 0, 0xFFFFFFFF}},
     0, 0, false, kFormatA8R8G8B8, kFormatA8R8G8B8},
    {"scissored", kGlyphRun, 0, 0, true, kFormatA8R8G8B8, kFormatA8R8G8B8},
    {"stencil_masked", Tinted(kGlyphRun, 0x80C0A0FF), 0, 1, false, kFormatA8R8G8B8, kFormatA8R8G8B8},
    {"texture_16_bit", kGlyphRun, 0, 0, false, kFormatA4R4G4B4, kFormatA8R8G8B8},
    {"target_16_bit", Tinted(kGlyphRun, 0x80C0A0FF), 0, 0, false, kFormatA8R8G8B8, kFormatA4R4G4B4},
};
class TexelRunTest : public testing::TestWithParam<TexelRunCase> {};
TEST_P(TexelRunTest, DrawsWhatTheReferenceDrawsForTheQuads) {
    const TexelRunCase& c = GetParam();
    constexpr int kTexW = 16, kTexH = 12;
    const std::vector<uint32_t> texels = Pattern(kTexW, kTexH, 31), background = Pattern(24, 20, 32);
    auto draw = [&](bool fast, const Kernels& kernels, int threads, bool asQuads) {
        TestTarget t(24, 20, c.targetFormat);
        t.device->SetFastPaths(fast);
        t.device->SetKernels(kernels);
        t.device->SetRasterThreads(threads, 0);  // bands for any flush, however small
        Ref<Texture> bg = t.MakeTexture(24, 20, background), tex = t.MakeTexture(kTexW, kTexH, texels, c.textureFormat);
        ApplyDrawMode(*t.device, 10);
        t.DrawQuad(bg.Get(), 0, 0, 24, 20);
        // The mask is written after the background and covers columns 3 to 13 of rows 1 to 9, so
        // it cuts through the run and leaves the background whole.
        if (c.stencilMode) {
            ApplyDrawMode(*t.device, 6);
            t.DrawQuad(nullptr, 3, 1, 11, 9);
        }
        ApplyDrawMode(*t.device, c.mode, c.stencilMode);
        t.device->SetRenderState(kRsScissorTestEnable, c.scissor ? 1 : 0);
        t.device->SetScissorRect(Rect{4, 3, 12, 8});
        t.device->SetTexture(0, tex.Get());
        if (asQuads) {
            // Texel positions are divided by the texture's size to give the quad the same texels
            // that the rectangle names.
            for (const TexelRect& r : c.rects)
                t.DrawQuad(tex.Get(), float(r.x), float(r.y), float(r.width), float(r.height), r.color, float(r.tx) / kTexW,
                           float(r.ty) / kTexH, float(r.tx + r.width) / kTexW, float(r.ty + r.height) / kTexH);
        } else {
            EXPECT_EQ(t.device->DrawTexelRects(c.rects.data(), static_cast<uint32_t>(c.rects.size())), kOk);
        }
        const std::vector<uint32_t> px = t.Read();
        return std::make_pair(px, t.device->Stats().pixelsWritten);
    };
    // The picture and the pixel count are compared as one pair. The reference is drawn as quads,
    // so it does not pass through the code for runs at all.
    const auto want = draw(false, ScalarKernels(), 1, true);
    // With fast paths off the run itself is checked first; if this fails, the fault is in how
    // rectangles become draws and not in a kernel.
    EXPECT_EQ(draw(false, ScalarKernels(), 1, false), want) << "reference";
    for (const Kernels* k : {&ScalarKernels(), &Sse2Kernels(), Avx2Kernels()}) {
        if (!k) continue;
        for (const int threads : {1, 3}) EXPECT_EQ(draw(true, *k, threads, false), want) << k->name << " threads " << threads;
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, TexelRunTest, testing::ValuesIn(kTexelRuns),
                         [](const auto& c) { return std::string(c.param.name); });

// What a run of texel rectangles cannot be: it is refused whole and draws nothing.
TEST(TexelRunTest, RefusesRectanglesOutsideTheTextureAndOtherStages) {
    TestTarget t(16, 16);
    Ref<Texture> tex = t.MakeTexture(8, 8, Pattern(8, 8, 5)), other = t.MakeTexture(8, 8, Pattern(8, 8, 6));
    const TexelRect inside{1, 1, 4, 4, 0, 0, 0xFFFFFFFF};
    // No texture has been set on this device yet, so there is nothing to take texels from.
    EXPECT_EQ(t.device->DrawTexelRects(&inside, 1), kErrInvalidCall) << "no texture";
    t.device->SetTexture(0, tex.Get());
    // Each run starts with a good rectangle, so drawing up to the bad one would leave pixels
    // behind. The second ones reach column 5 + 4 = 9 of 8, reach row 9 of 8, start at texel -1,
    // and have a negative width.
    const TexelRect run[][2] = {{inside, {1, 1, 4, 4, 5, 0, 0xFFFFFFFF}},
                                {inside, {1, 1, 4, 9, 0, 0, 0xFFFFFFFF}},
                                {inside, {1, 1, 4, 4, -1, 0, 0xFFFFFFFF}},
                                {inside, {1, 1, -2, 4, 0, 0, 0xFFFFFFFF}}};
    for (const auto& rects : run) EXPECT_EQ(t.device->DrawTexelRects(rects, 2), kErrInvalidCall);
    t.device->SetTexture(1, other.Get());
    EXPECT_EQ(t.device->DrawTexelRects(&inside, 1), kErrInvalidCall) << "second texture";
    // The second stage is emptied again so that the calls below are refused for their own
    // arguments and not for this texture.
    t.device->SetTexture(1, nullptr);
    EXPECT_EQ(t.device->DrawTexelRects(nullptr, 1), kErrInvalidCall);
    // A count of 0 is an error here, unlike a rectangle of width 0 in a run.
    EXPECT_EQ(t.device->DrawTexelRects(&inside, 0), kErrInvalidCall);
    // One read after all the refused calls is enough: any pixel drawn by any of them would still
    // be there.
    const std::vector<uint32_t> px = t.Read();
    EXPECT_EQ(std::count(px.begin(), px.end(), 0u), static_cast<long>(px.size()));
    // The same rectangle is accepted in the end, which shows that the refusals came from what was
    // wrong each time and not from the rectangle or the device.
    EXPECT_EQ(t.device->DrawTexelRects(&inside, 1), kOk);
}

// ---- opaque textures are copied where blending would give the same bytes ----

struct OpaqueBlendCase {
    const char* name;
    BlendKind kind;
    // Says whether the texture's alpha is known to be 255 throughout.
    bool opaqueTexels;
    uint32_t color;
    BlendKind want;
};
void PrintTo(const OpaqueBlendCase& c, std::ostream* os) { *os << c.name; }
// With source alpha 255 both kinds of over give the destination a weight of 0, leaving the source.
// The colour's alpha counts as well: 254 lets 1/255 of the destination through, so the blend has
// to stay. Adding and subtracting use the destination at any alpha.
const OpaqueBlendCase kOpaqueBlends[] = {
    {"over_white", BlendKind::Over, true, 0xFFFFFFFF, BlendKind::Copy},
    {"over_tinted", BlendKind::Over, true, 0xFF80C0A0, BlendKind::Copy},
    {"straight_over", BlendKind::OverStraight, true, 0xFFFFFFFF, BlendKind::Copy},
    {"over_colour_alpha_254", BlendKind::Over, true, 0xFEFFFFFF, BlendKind::Over},
    {"straight_over_colour_alpha_0", BlendKind::OverStraight, true, 0x00FFFFFF, BlendKind::OverStraight},
    {"over_texels_not_opaque", BlendKind::Over, false, 0xFFFFFFFF, BlendKind::Over},
    {"additive", BlendKind::Add, true, 0xFFFFFFFF, BlendKind::Add},
    {"subtractive", BlendKind::RevSub, true, 0xFFFFFFFF, BlendKind::RevSub},
    {"generic", BlendKind::Generic, true, 0xFFFFFFFF, BlendKind::Generic},
    {"copy", BlendKind::Copy, false, 0x80FFFFFF, BlendKind::Copy},
};
class OpaqueBlendTest : public testing::TestWithParam<OpaqueBlendCase> {};
TEST_P(OpaqueBlendTest, OverAnOpaqueSourceIsACopy) {
    const OpaqueBlendCase& c = GetParam();
    // This tests the decision alone; the draws that act on it are tested below.
    EXPECT_EQ(TexelBlendKind(c.kind, c.opaqueTexels, c.color), c.want);
}
INSTANTIATE_TEST_SUITE_P(Cases, OpaqueBlendTest, testing::ValuesIn(kOpaqueBlends),
                         [](const auto& c) { return std::string(c.param.name); });

// Which draws of a texture marked opaque take the copy. The texels are not opaque at all, so the copy
// shows: where it must be taken the quad draws what the same draw with blending off draws, and
// everywhere else what the unmarked texture draws.
struct OpaqueDrawCase {
    const char* name;
    int mode, stencilMode;
    uint32_t color;
    bool texelRects;   // sent as texel rectangles rather than a quad
    bool offTexels;    // the quad reaches past the texture's texels 1:1: no blit at all
    bool writtenAfter;  // the texture locked for writing after it was marked
    int threads;
    bool copies;
};
void PrintTo(const OpaqueDrawCase& c, std::ostream* os) { *os << c.name; }
// The stencil case passes on the whole target, whose stencil is still 0, so its pixels are all
// drawn, but through the blend. The tinted cases keep an alpha of 255 and may still be copied.
const OpaqueDrawCase kOpaqueDraws[] = {
    {"over", 0, 0, 0xFFFFFFFF, false, false, false, 1, true},
    {"over_tinted", 0, 0, 0xFF80C0A0, false, false, false, 1, true},
    {"straight_over", 9, 0, 0xFFFFFFFF, false, false, false, 1, true},
    {"over_in_bands", 0, 0, 0xFFFFFFFF, false, false, false, 3, true},
    {"texel_rects", 0, 0, 0xFFFFFFFF, true, false, false, 1, true},
    {"texel_rects_in_bands", 9, 0, 0xFF80C0A0, true, false, false, 3, true},
    {"colour_alpha_below_255", 0, 0, 0xFEFFFFFF, false, false, false, 1, false},
    {"texel_rects_colour_alpha_below_255", 0, 0, 0x80FFFFFF, true, false, false, 1, false},
    {"additive", 1, 0, 0xFFFFFFFF, false, false, false, 1, false},
    {"subtractive", 5, 0, 0xFFFFFFFF, false, false, false, 1, false},
    {"stencil_test", 0, 2, 0xFFFFFFFF, false, false, false, 1, false},
    {"stretched", 0, 0, 0xFFFFFFFF, false, true, false, 1, false},
    {"written_after_the_mark", 0, 0, 0xFFFFFFFF, false, false, true, 1, false},
};
class OpaqueDrawTest : public testing::TestWithParam<OpaqueDrawCase> {};
TEST_P(OpaqueDrawTest, CopiesOnlyWhereBlendingGivesTheSource) {
    const OpaqueDrawCase& c = GetParam();
    const std::vector<uint32_t> texels = Pattern(8, 6, 31), background = Pattern(24, 20, 32);
    // mark: 0 unmarked, 1 marked opaque; blend: the draw's mode, or copy.
    auto draw = [&](bool mark, bool blend) {
        TestTarget t(24, 20);
        t.device->SetRasterThreads(c.threads, 0);  // bands for any flush, however small
        Ref<Texture> bg = t.MakeTexture(24, 20, background), tex = t.MakeTexture(8, 6, texels);
        ApplyDrawMode(*t.device, 10);
        t.DrawQuad(bg.Get(), 0, 0, 24, 20);
        // The mark is the caller's promise and is taken as given. These texels break it on
        // purpose, so that a copy and a blend give different pictures.
        if (mark) tex->Level()->MarkOpaque();
        // Locking without the read-only flag is enough to drop the mark, even though no byte is
        // changed, because the writer could have stored any alpha.
        if (c.writtenAfter) {
            LockedRect lr;
            EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), kOk);
            tex->UnlockRect(0);
        }
        // Without blending the stencil test is off as well, so the picture to compare with is the
        // plain copy.
        ApplyDrawMode(*t.device, blend ? c.mode : 10, blend ? c.stencilMode : 0);
        t.device->SetTexture(0, tex.Get());
        if (c.texelRects) {
            // The rectangles lie apart on the target, and the second starts inside the texture, so
            // the copy is also tried from a texel other than the first.
            const TexelRect rects[2] = {{5, 4, 8, 6, 0, 0, c.color}, {14, 11, 5, 4, 2, 1, c.color}};
            EXPECT_EQ(t.device->DrawTexelRects(rects, 2), kOk);
        } else {
            // Twelve pixels for 8 texels stretch the quad, and no row of texels can be copied as
            // it is.
            t.DrawQuad(tex.Get(), 5, 4, c.offTexels ? 12 : 8, 6, c.color);
        }
        return t.Read();
    };
    const std::vector<uint32_t> blended = draw(false, true), copied = draw(false, false);
    // If both pictures were equal, the last comparison would pass whichever way the draw went.
    ASSERT_NE(blended, copied) << "the texels must show whether they were copied";
    EXPECT_EQ(draw(true, true), c.copies ? copied : blended);
}
INSTANTIATE_TEST_SUITE_P(Cases, OpaqueDrawTest, testing::ValuesIn(kOpaqueDraws),
                         [](const auto& c) { return std::string(c.param.name); });

// Truly opaque texels copied give exactly the bytes every blend kernel gives them, tinted or not.
TEST(OpaqueDrawTest, CopiedOpaqueTexelsMatchTheReferenceBlend) {
    std::vector<uint32_t> texels = Pattern(8, 6, 41);
    // Only alpha is raised; the colours stay as random as before. This makes the mark true, unlike
    // in the test above.
    for (uint32_t& p : texels) p |= 0xFF000000u;
    const std::vector<uint32_t> background = Pattern(24, 20, 42);
    for (const int mode : {0, 9})
        for (const uint32_t color : {0xFFFFFFFFu, 0xFF80C0A0u, 0xFF000000u}) {
            auto draw = [&](bool fast, const Kernels& kernels, bool mark) {
                TestTarget t(24, 20);
                t.device->SetFastPaths(fast);
                t.device->SetKernels(kernels);
                Ref<Texture> bg = t.MakeTexture(24, 20, background), tex = t.MakeTexture(8, 6, texels);
                ApplyDrawMode(*t.device, 10);
                t.DrawQuad(bg.Get(), 0, 0, 24, 20);
                if (mark) tex->Level()->MarkOpaque();
                ApplyDrawMode(*t.device, mode);
                t.DrawQuad(tex.Get(), 5, 4, 8, 6, color);
                // The same texture is drawn once as a quad and once as a rectangle, in separate
                // places, so one picture covers both ways to the copy.
                const TexelRect rect{14, 11, 5, 4, 2, 1, color};
                EXPECT_EQ(t.device->DrawTexelRects(&rect, 1), kOk);
                return t.Read();
            };
            // The reference has neither the fast paths nor the mark, so it does the full blend.
            const std::vector<uint32_t> want = draw(false, ScalarKernels(), false);
            for (const Kernels* k : {&ScalarKernels(), &Sse2Kernels(), Avx2Kernels()}) {
                if (!k) continue;
                EXPECT_EQ(draw(true, *k, true), want) << k->name << " mode " << mode << " colour " << std::hex << color;
            }
        }
}

// The row kernels at every width up to two vectors and a few pixels, from several starts, so that every
// tail (whole vectors, the masked or shorter rest) is taken; the pixels past a row must stay as they were.
TEST(RowKernelTest, EveryWidthMatchesTheScalarKernel) {
    // The furthest row starts at 11 and is 19 long, ending before pixel 30, so of the 48 pixels at
    // least 18 lie behind it to show an overrun.
    std::vector<uint32_t> src = Pattern(48, 1, 31);
    // The pattern repeats every 11 texels: three transparent, three opaque, five mixed. As 11 has
    // no factor in common with 4 or 8, the runs fall at different places within the vectors.
    for (size_t i = 0; i < src.size(); ++i) {  // runs of transparent and of opaque texels, which kernels skip
        if (i % 11 < 3) src[i] = 0;
        if (i % 11 >= 3 && i % 11 < 6) src[i] |= 0xFF000000u;
    }
    const std::vector<uint32_t> dst = Pattern(48, 1, 32);
    const Kernels& ref = ScalarKernels();
    using Row = void (*)(uint32_t*, const uint32_t*, int);
    for (const Kernels* k : {&Sse2Kernels(), Avx2Kernels()}) {
        if (!k) continue;
        const std::pair<const char*, std::pair<Row, Row>> rows[] = {{"over", {ref.over, k->over}},
                                                                    {"overStraight", {ref.overStraight, k->overStraight}},
                                                                    {"add", {ref.add, k->add}},
                                                                    {"revSub", {ref.revSub, k->revSub}}};
        // Eight pixels fill an AVX2 vector, so 19 is two of them and three more. Length 0 must
        // change nothing.
        for (int n = 0; n <= 19; ++n)
            for (const int start : {0, 1, 5, 11}) {
                for (const auto& [name, fns] : rows) {
                    // Both start from the same destination and are compared in full, so pixels
                    // before and behind the row are checked along with those in it.
                    std::vector<uint32_t> want = dst, got = dst;
                    fns.first(want.data() + start, src.data() + start, n);
                    fns.second(got.data() + start, src.data() + start, n);
                    ASSERT_EQ(got, want) << k->name << " " << name << " n " << n << " from " << start;
                }
                // White, a mixed tint and 0 are tried: the first should change no channel and the
                // last should clear them all.
                for (const uint32_t color : {0xFFFFFFFFu, 0x80C0A0FFu, 0u}) {
                    std::vector<uint32_t> want = dst, got = dst;
                    ref.modulate(want.data() + start, src.data() + start, color, n);
                    k->modulate(got.data() + start, src.data() + start, color, n);
                    ASSERT_EQ(got, want) << k->name << " modulate n " << n << " from " << start;
                }
            }
    }
}

// The float kernels of the pixel-program path, against the scalar ones, at values where a vector
// version could round or compare differently.
TEST(ProgramKernelTest, EveryVersionMatchesTheScalarOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The list has the halves between two levels, the floats next to 1 on both sides, a negative
    // zero, a value too small for a normal float, and NaN and the infinities. Its length of 22 is
    // no multiple of 4 or 8, so the rest behind the last full vector is run as well.
    const std::vector<float> values = {0.0f, -0.0f, 1.0f, 0.5f / 255, 1.5f / 255, 127.5f / 255, 0.99999994f, 1.0000001f,
                                       -1e-30f, 1e-40f, nan, inf, -inf, 254.5f / 255, 300.0f, -255.0f, 127.49f, 255.0f,
                                       0.3f, 0.7f, 1e9f, 64.0f};
    const int n = static_cast<int>(values.size());
    std::vector<uint32_t> texels;
    // At least 15 texels are needed because the 5 x 3 texture further down is read from this
    // array.
    for (int i = 0; i < std::max(n, 15); ++i) texels.push_back(0x01234567u * static_cast<uint32_t>(i + 1) ^ 0xFF00FF00u);
    for (const Kernels* k : {&Sse2Kernels(), Avx2Kernels()}) {
        if (!k) continue;
        const Kernels& ref = ScalarKernels();
        std::vector<float> a(values.size()), b(values.size());
        ref.unitColor(a.data(), values.data(), n);
        k->unitColor(b.data(), values.data(), n);
        // Bits are compared and not values: NaN is unequal to itself, and 0 equals -0, so an
        // ordinary comparison would fail on the one and miss the other.
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * 4), 0) << k->name << " unitColor";
        // Steps such as 1/3 have no exact binary form, so a version that rounds at another point
        // in the sum gives other bits.
        for (const double c : {0.0, 1e-7, 255.0, -3.5})
            for (const double dx : {0.0, 1.0 / 3, -2.7e-3}) {
                ref.planeRow(a.data(), c, dx, 0.125, -7, n);
                k->planeRow(b.data(), c, dx, 0.125, -7, n);
                EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * 4), 0) << k->name << " planeRow";
            }
        std::vector<uint32_t> pa(values.size()), pb(values.size());
        std::vector<float> shifted(values.size());
        // Turning the list by 5 pairs each value with a different one, so a pixel can have NaN in
        // one channel and an ordinary number in the next.
        std::rotate_copy(values.begin(), values.begin() + 5, values.end(), shifted.begin());
        const float* const rgba[4] = {values.data(), shifted.data(), values.data() + 0, shifted.data()};
        ref.packColor(pa.data(), rgba, n);
        k->packColor(pb.data(), rgba, n);
        EXPECT_EQ(pa, pb) << k->name << " packColor";
        std::vector<float> ua[4], ub[4];
        for (int c = 0; c < 4; ++c) ua[c].resize(values.size()), ub[c].resize(values.size());
        float* const outA[4] = {ua[0].data(), ua[1].data(), ua[2].data(), ua[3].data()};
        float* const outB[4] = {ub[0].data(), ub[1].data(), ub[2].data(), ub[3].data()};
        ref.unpackColor(outA, texels.data(), n);
        k->unpackColor(outB, texels.data(), n);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(std::memcmp(ua[c].data(), ub[c].data(), ua[c].size() * 4), 0) << k->name << " unpackColor";
        // Bilinear reads at wild coordinates, clamped and wrapped, on a 5 x 3 texture of the texels above.
        for (const bool wrap : {false, true}) {
            // The pitch is 20 bytes, 5 texels of 4, with no gap between rows.
            const TexelSource tex{reinterpret_cast<const uint8_t*>(texels.data()), 5, 3, 20, wrap, wrap};
            // Besides ordinary positions there are some far too large for an integer texel index,
            // and NaN and infinity, where scalar and vector conversions differ unless the kernel
            // limits the value first. Fifteen samples leave a rest behind the full vectors.
            const std::vector<float> coords = {0.5f, 0.1f, -0.3f, 1.7f, 0.99f, 1e9f, -1e9f, nan, inf, 0.0f, 0.3333f, 2.5f,
                                               0.7f, 0.05f, -2.0f};
            std::vector<uint32_t> sa(coords.size()), sb(coords.size());
            std::vector<float> vs(coords.size());
            // The v coordinates are the same list turned by 4, so a wild u meets an ordinary v and
            // the reverse.
            std::rotate_copy(coords.begin(), coords.begin() + 4, coords.end(), vs.begin());
            ref.sampleAt(sa.data(), tex, coords.data(), vs.data(), static_cast<int>(coords.size()));
            k->sampleAt(sb.data(), tex, coords.data(), vs.data(), static_cast<int>(coords.size()));
            EXPECT_EQ(sa, sb) << k->name << " sampleAt, wrap " << wrap;
        }
    }
    // The rounding itself: halves go up, NaN and below 0 give 0, 1 and above give 255.
    const std::vector<float> probe = {127.5f / 255, 0.0f, nan, -1.0f, 1.0f, 2.0f, 0.5f / 255, 0.49f / 255};
    // The four channels read the same list, so each result repeats one byte four times.
    const float* const same[4] = {probe.data(), probe.data(), probe.data(), probe.data()};
    std::vector<uint32_t> out(probe.size());
    ScalarKernels().packColor(out.data(), same, static_cast<int>(probe.size()));
    EXPECT_EQ(out, (std::vector<uint32_t>{0x80808080u, 0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x01010101u, 0}));
}

}  // namespace
