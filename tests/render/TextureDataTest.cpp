#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "render/D3DInterface.h"
#include "render/FakeDeviceHost.h"
#include "render/Graphics.h"
#include "render/ImageChild.h"
#include "render/ImageFile.h"
#include "render/ImageSurface.h"
#include "render/TextureData.h"
#include "support/TempFolder.h"

namespace d3d = platform::sw3d;

namespace {

// Forces the device's texture limits for one test and restores them. A test without a device gets
// one that is never started: the limits need no more.
class LimitsGuard {
public:
    explicit LimitsGuard(TextureLimits forced) {
        if (!gD3DInterface) m_device = std::make_unique<D3DInterface>(m_host);
        m_saved = gD3DInterface->Capabilities().textureLimits;
        gD3DInterface->SetTextureLimits(forced);
    }
    ~LimitsGuard() { gD3DInterface->SetTextureLimits(m_saved); }

private:
    FakeDeviceHost m_host{16, 12};
    std::unique_ptr<D3DInterface> m_device;
    TextureLimits m_saved;
};

TextureLimits Limits(bool pow2, int max, int aspect) {
    TextureLimits l;
    l.powerOfTwoOnly = pow2;
    l.maxWidth = l.maxHeight = max;
    l.maxAspectRatio = aspect;
    return l;
}

struct PieceCase {
    const char* name;
    bool pow2;
    int max, aspect;
    int w, h;
    bool remainder;
    int flags;
    int pw, ph;
};
const PieceCase kPieceCases[] = {
    {"table_pads_small_gap", true, 2048, 2048, 100, 100, false, 0, 128, 128},
    {"table_halves_big_gap", true, 2048, 2048, 129, 191, false, 0, 128, 128},
    {"table_pads_at_64", true, 2048, 2048, 192, 192, false, 0, 256, 256},
    {"minsubdivide_pads", true, 2048, 2048, 129, 129, false, kImageMinSubdivide, 256, 256},
    {"remainder_pads", true, 2048, 2048, 44, 100, true, 0, 64, 128},
    {"any_size_even", false, 4096, 4096, 301, 151, false, 0, 302, 152},
    {"capped_at_max", true, 2048, 8, 4096, 16, false, 0, 2048, 256},
    {"minimum_two", false, 4096, 4096, 1, 1, false, 0, 2, 2},
};
class PieceSizeTest : public testing::TestWithParam<PieceCase> {};
TEST_P(PieceSizeTest, Sizes) {
    const PieceCase& c = GetParam();
    LimitsGuard guard(Limits(c.pow2, c.max, c.aspect));
    int w = c.w, h = c.h;
    GetTexturePieceSize(&w, &h, c.remainder, c.pow2, c.flags);
    EXPECT_EQ(w, c.pw);
    EXPECT_EQ(h, c.ph);
}
INSTANTIATE_TEST_SUITE_P(Cases, PieceSizeTest, testing::ValuesIn(kPieceCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(TextureDataTest, LayoutOfAWideImageOnAPowerOfTwoDevice) {
    LimitsGuard guard(Limits(true, 2048, 2048));
    ImageSurface s;
    s.Create(300, 100);
    TextureData t(&s);
    t.Layout(300, 100);
    EXPECT_EQ(t.Columns(), 2);
    EXPECT_EQ(t.Rows(), 1);
    EXPECT_EQ(t.PieceWidth(), 256);
    EXPECT_EQ(t.Pieces()[0].width, 256);
    EXPECT_EQ(t.Pieces()[1].width, 64);
    EXPECT_EQ(t.Pieces()[1].height, 128);
    EXPECT_EQ(NextPowerOfTwo(0), 1);
    EXPECT_EQ(NextPowerOfTwo(1025), 2048);
}

// Pixel (x, y) of the test pattern: every pixel distinct.
uint32_t Pattern(int x, int y) { return 0xFF000000u | static_cast<uint32_t>(x * 0x0101 + y * 0x010000); }

class PiecesOnDevice : public testing::Test {
protected:
    void SetUp() override {
        host.adapter.caps.textureCaps = d3d::kTextureCapsPow2;
        host.adapter.caps.maxTextureWidth = host.adapter.caps.maxTextureHeight = 16;
        host.adapter.caps.maxTextureAspectRatio = 16;
        ASSERT_EQ(di.Init(nullptr, true, false), 0);
        pixels.resize(static_cast<size_t>(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) pixels[static_cast<size_t>(y) * kW + x] = Pattern(x, y);
    }

    uint32_t Texel(const TextureData::Piece& piece, int x, int y) {
        d3d::LockedRect locked;
        EXPECT_EQ(piece.texture->LockRect(0, &locked, nullptr, d3d::kLockReadOnly), d3d::kOk);
        uint32_t v = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.bits) + y * locked.pitch)[x];
        piece.texture->UnlockRect(0);
        return v;
    }

    static constexpr int kW = 37, kH = 21;
    FakeDeviceHost host{16, 12};
    D3DInterface di{host};
    std::vector<uint32_t> pixels;
};

TEST_F(PiecesOnDevice, ForcedLimitsCutWithoutSeamsAndExtendEdges) {
    ImageSurface s;
    s.SetBits(pixels.data(), kW, kH, false);
    ASSERT_TRUE(CreateImageTexture(&s));
    const TextureData& t = *s.Textures();
    EXPECT_EQ(t.PieceWidth(), 16);
    ASSERT_EQ(t.Columns(), 3);
    ASSERT_EQ(t.Rows(), 2);
    // Every image pixel is in exactly the texel GetPieceAt names.
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            float w = 1, h = 1, uL, vT, uR, vB;
            int index = -1;
            ASSERT_NE(t.GetPieceAt(float(x), float(y), &w, &h, &uL, &vT, &uR, &vB, &index), nullptr);
            const TextureData::Piece& p = t.Pieces()[static_cast<size_t>(index)];
            const int tx = static_cast<int>(uL * p.width + 0.5f), ty = static_cast<int>(vT * p.height + 0.5f);
            ASSERT_EQ(Texel(p, tx, ty), Pattern(x, y)) << x << "," << y;
        }
    }
    // The last column is 5 wide in an 8-wide texture: texel 5 repeats pixel 36.
    const TextureData::Piece& corner = t.Pieces().back();
    EXPECT_EQ(corner.width, 8);
    EXPECT_EQ(Texel(corner, 5, 0), Pattern(36, 16));
    EXPECT_EQ(Texel(corner, 5, 5), Pattern(36, 20));
    // Beyond the image the walk finds nothing.
    float w = 1, h = 1, a, b, c, d;
    EXPECT_EQ(t.GetPieceAt(48, 0, &w, &h, &a, &b, &c, &d), nullptr);
}

// A texture is marked opaque (drawn over, it is copied) only when every texel it holds is: from a
// picture whose every alpha is 255, without padding past the one edge texel, as the picture is now.
TEST_F(PiecesOnDevice, OnlyTexturesOfOpaquePixelsAreMarkedOpaque) {
    std::vector<uint32_t> opaque = pixels;
    for (uint32_t& p : opaque) p |= 0xFF000000u;
    std::vector<uint32_t> oneTranslucent = opaque;
    oneTranslucent[static_cast<size_t>(kW) * 3 + 3] &= 0xFEFFFFFFu;
    auto marks = [](ImageSurface& s) {
        EXPECT_TRUE(CreateImageTexture(&s));
        std::string out;
        for (const TextureData::Piece& p : s.Textures()->Pieces()) out += p.texture->Level()->IsOpaque() ? '#' : '.';
        return out;
    };
    ImageSurface s;
    s.SetBits(opaque.data(), kW, kH, false);
    // 3 x 2 pieces of 16 x 16; the last column holds 5 of 8 texels and the last row 5 of 8.
    EXPECT_EQ(marks(s), "##....");
    EXPECT_TRUE(s.IsOpaque());
    s.SetBits(oneTranslucent.data(), kW, kH, false);
    EXPECT_EQ(marks(s), "......");
    EXPECT_FALSE(s.IsOpaque());
    s.SetBits(opaque.data(), kW, kH, true);
    EXPECT_EQ(marks(s), "##....");
    // Written after it was marked, a texture is opaque no more.
    d3d::LockedRect locked;
    ASSERT_EQ(s.Textures()->Pieces()[0].texture->LockRect(0, &locked, nullptr, 0), d3d::kOk);
    s.Textures()->Pieces()[0].texture->UnlockRect(0);
    EXPECT_FALSE(s.Textures()->Pieces()[0].texture->Level()->IsOpaque());
}

TEST_F(PiecesOnDevice, StorageCycleSurvivesALossAndRebuild) {
    ImageSurface s;
    s.SetBits(pixels.data(), kW, kH, false);
    ASSERT_TRUE(CreateImageTexture(&s));
    s.PurgeBits();  // textures only now
    EXPECT_FALSE(s.HasMemoryPixels());
    di.Device()->SimulateDeviceLoss();
    EXPECT_FALSE(di.Present());
    di.Cleanup();  // the pixels come back from the textures
    EXPECT_EQ(s.Textures(), nullptr);
    ASSERT_TRUE(s.HasMemoryPixels());
    ASSERT_EQ(di.Init(nullptr, true, false), 0);
    ASSERT_TRUE(CreateImageTexture(&s));
    di.Flush(false);  // one copy where cheapest
    s.ReleaseDeviceObjects();
    const uint32_t* bits = s.GetBits();
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(bits, bits + pixels.size()), pixels);
}

TEST_F(PiecesOnDevice, CompactCelsFillTheirPiecesOneCelAtATime) {
    ImageSurface s;
    s.m_flags = kImageCompactCels | kImage16Bit;
    s.m_columns = 2;
    std::vector<uint32_t> px(8 * 4, 0);
    for (int y = 0; y < 4; ++y) px[static_cast<size_t>(y) * 8 + 5] = 0xFF00FF00u;  // cel 1, column 1
    px[0] = 0x00FF0000u;  // alpha 0: transparent in cel 0
    s.SetBits(px.data(), 8, 4, false);
    EXPECT_FALSE(s.CanGetBits());
    EXPECT_EQ(s.GetBits(), nullptr);
    const FPoint cel1(4, 0);
    ASSERT_TRUE(s.CreateTextures(&cel1));
    const TextureData& t = *s.Textures();
    ASSERT_EQ(t.Pieces().size(), 1u);
    EXPECT_EQ(t.Region(), Rect(4, 0, 4, 4));
    EXPECT_EQ(t.Format(), d3d::kFormatA4R4G4B4);
    d3d::LockedRect locked;
    ASSERT_EQ(t.Pieces()[0].texture->LockRect(0, &locked, nullptr, d3d::kLockReadOnly), d3d::kOk);
    const auto* row = static_cast<const uint16_t*>(locked.bits);
    EXPECT_EQ(row[1], 0xF0F0);
    EXPECT_EQ(row[0], 0);
    t.Pieces()[0].texture->UnlockRect(0);
    const FPoint cel0(0, 0);
    ASSERT_TRUE(s.CreateTextures(&cel0));
    ASSERT_EQ(t.Pieces()[0].texture->LockRect(0, &locked, nullptr, d3d::kLockReadOnly), d3d::kOk);
    EXPECT_EQ(static_cast<const uint16_t*>(locked.bits)[0], 0);
    EXPECT_EQ(static_cast<const uint16_t*>(locked.bits)[1], 0);
    t.Pieces()[0].texture->UnlockRect(0);
}

}  // namespace

namespace {

TEST_F(PiecesOnDevice, ReduceMemoryKeepsOneCopyWhereItIsCheapest) {
    // 16 x 16 fits one 16 x 16 piece exactly: the textures cost no more than the buffer, so the
    // memory copy goes.
    ImageSurface fits;
    const std::vector<uint32_t> px(16 * 16, 0xFF336699u);
    fits.SetBits(px.data(), 16, 16, false);
    ASSERT_TRUE(CreateImageTexture(&fits));
    fits.ReduceMemory();
    EXPECT_FALSE(fits.HasMemoryPixels());
    EXPECT_NE(fits.Textures(), nullptr);
    // 9 x 9 pads to 16 x 16: keeping the memory copy is cheaper.
    ImageSurface padded;
    padded.SetBits(px.data(), 9, 9, false);
    ASSERT_TRUE(CreateImageTexture(&padded));
    padded.ReduceMemory();
    EXPECT_TRUE(padded.HasMemoryPixels());
    EXPECT_EQ(padded.Textures(), nullptr);
    // Either way the pixels are still there to draw and to read.
    EXPECT_EQ(fits.GetBits()[255], 0xFF336699u);
    EXPECT_EQ(padded.GetBits()[80], 0xFF336699u);
}

struct DrawnCase {
    const char* name;
    bool frames;  // a sheet of frames gives up its textures whatever they cost
};
void PrintTo(const DrawnCase& c, std::ostream* os) { *os << c.name; }
const DrawnCase kDrawnCases[] = {{"padded", false}, {"sheet_of_frames", true}};
class DrawnEveryFrame : public PiecesOnDevice, public testing::WithParamInterface<DrawnCase> {};
// A frame draws, then the device flush reduces the images' memory.
TEST_P(DrawnEveryFrame, KeepsItsTexturesThroughTheFlushUntilAFrameWithoutIt) {
    const std::vector<uint32_t> px(9 * 9, 0xFF336699u);
    ImageSurface image;  // pads to 16 x 16
    image.SetBits(px.data(), 9, 9, false);
    if (GetParam().frames) image.m_frames = {CelFrame{0, 0, 9, 9, 0, 0, 9, 9}};
    ImageSurface target;
    target.Create(16, 16);
    auto frame = [&] {
        Graphics g(&target);
        g.DrawImageCel(&image, 0, 0, 0);
    };
    frame();
    ASSERT_NE(image.Textures(), nullptr);
    const d3d::Texture* uploaded = image.Textures()->Pieces()[0].texture;
    for (int i = 0; i < 3; ++i) {
        di.Flush(false);
        frame();
        ASSERT_NE(image.Textures(), nullptr);
        EXPECT_EQ(image.Textures()->Pieces()[0].texture, uploaded) << "made again in frame " << i;
    }
    di.Flush(false);
    di.Flush(false);  // a frame without it
    EXPECT_EQ(image.Textures(), nullptr);
    EXPECT_TRUE(image.HasMemoryPixels());
    EXPECT_EQ(image.GetPixel(8, 8, 0), 0xFF336699u);
}
INSTANTIATE_TEST_SUITE_P(Cases, DrawnEveryFrame, testing::ValuesIn(kDrawnCases),
                         [](const auto& info) { return std::string(info.param.name); });


// A picture from a file: two cels of 2 x 2; column 0 of the first is clear, so its covered part
// starts at x 1, and its pixel (1, 1) is 0x80FF0000 (0x80800000 premultiplied).
std::unique_ptr<ImageSurface> LoadSheet(const TempFolder& folder) {
    const std::string path = folder / "sheet.png";
    const uint32_t file[8] = {0x00000000u, 0xFF102030u, 0xFF405060u, 0xFF708090u,
                              0x00000000u, 0x80FF0000u, 0xFFA0B0C0u, 0xFFD0E0F0u};
    if (!WritePNGImage(path, 4, 2, file)) return nullptr;
    return std::unique_ptr<ImageSurface>(CreateImageSurfaceFromFile(path, L"sheet", true, 2, 1, 0, {}));
}

// A picture from a file gives up its memory copy once its textures hold it; every reader of its
// pixels after that still gets what the file holds, and a picture changed since its load keeps the
// change.
struct ReaderCase {
    const char* name;
    bool changedBeforeTexturing;
    std::function<uint32_t(ImageSurface&, D3DInterface&)> read;  // the pixel at (1, 1)
};
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }
const ReaderCase kReaderCases[] = {
    {"alpha_hit_test", false, [](ImageSurface& s, D3DInterface&) { return s.GetPixel(1, 1, 0); }},
    {"child_hit_test", false,
     [](ImageSurface& s, D3DInterface&) { return std::unique_ptr<ImageChild>(s.CreateChild())->GetPixel(1, 1, 0); }},
    {"compose_reads_buffer", false, [](ImageSurface& s, D3DInterface&) { return s.GetBits()[5]; }},
    {"covered_part", false,
     [](ImageSurface& s, D3DInterface&) { return s.CoveredRect(Rect(0, 0, 4, 2)) == Rect(1, 0, 3, 2) ? s.GetBits()[5] : 0u; }},
    {"device_rebuilt", false,
     [](ImageSurface& s, D3DInterface& di) {
         di.Cleanup();
         return di.Init(nullptr, true, false) == 0 && CreateImageTexture(&s) ? s.GetPixel(1, 1, 0) : 0u;
     }},
    {"changed_after_load", true, [](ImageSurface& s, D3DInterface&) { return s.GetBits()[5]; }},
};
class FileImageAfterTexturing : public PiecesOnDevice, public testing::WithParamInterface<ReaderCase> {};
TEST_P(FileImageAfterTexturing, ReadersStillGetItsPixels) {
    TempFolder folder;
    std::unique_ptr<ImageSurface> image = LoadSheet(folder);
    ASSERT_NE(image, nullptr);
    uint32_t expected = 0x80800000u;  // 0x80FF0000 premultiplied
    if (GetParam().changedBeforeTexturing) {
        expected = 0xFF00FF00u;
        image->GetBits()[5] = expected;
        image->BitsChanged();
    }
    ASSERT_TRUE(CreateImageTexture(image.get()));
    EXPECT_EQ(image->HasMemoryPixels(), GetParam().changedBeforeTexturing) << "the memory copy after texturing";
    EXPECT_EQ(GetParam().read(*image, di), expected);
    // Drawn again after the read: the same picture.
    ASSERT_TRUE(CreateImageTexture(image.get()));
    EXPECT_EQ(Texel(image->Textures()->Pieces()[0], 1, 1), expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, FileImageAfterTexturing, testing::ValuesIn(kReaderCases),
                         [](const auto& info) { return std::string(info.param.name); });


// Textures that no frame drew for a while go where the file can give the picture again; drawn
// again, it shows the same.
struct UndrawnCase {
    const char* name;
    bool drawnEachFrame;
    std::function<void(ImageSurface&)> before;  // after its first draw
    bool texturesGo;
};
void PrintTo(const UndrawnCase& c, std::ostream* os) { *os << c.name; }
const UndrawnCase kUndrawnCases[] = {
    {"left_undrawn", false, [](ImageSurface&) {}, true},
    {"drawn_every_frame", true, [](ImageSurface&) {}, false},
    {"changed_since_load", false,
     [](ImageSurface& s) {
         s.GetBits()[5] = 0xFF00FF00u;
         s.BitsChanged();
     },
     false},
    {"drawn_by_another_thread", false,
     [](ImageSurface& s) {
         std::thread other([&] {
             ImageSurface canvas;
             canvas.Create(4, 2);
             Graphics(&canvas).DrawImageCel(&s, 0, 0, 0);
         });
         other.join();
     },
     false},
};
class FileImageUndrawn : public PiecesOnDevice, public testing::WithParamInterface<UndrawnCase> {};
TEST_P(FileImageUndrawn, GivesUpItsTexturesAfterFramesWithoutIt) {
    TempFolder folder;
    std::unique_ptr<ImageSurface> image = LoadSheet(folder);
    ASSERT_NE(image, nullptr);
    auto frame = [&](bool withImage) {
        {
            Graphics g(di.GetDrawBuffer());
            g.FillRect(0, 0, 16, 12);  // a new picture each frame
            if (withImage) g.DrawImageCel(image.get(), 0, 0, 0);
        }
        (void)di.Present();
    };
    frame(true);
    GetParam().before(*image);
    const uint32_t shown = image->GetPixel(1, 1, 0);
    for (uint64_t i = 0; i < D3DInterface::kFramesBeforeTexturesGo; ++i) {
        EXPECT_NE(image->Textures(), nullptr) << "gone after " << i << " frames";
        frame(GetParam().drawnEachFrame);
    }
    EXPECT_EQ(image->Textures() == nullptr, GetParam().texturesGo);
    frame(true);
    ASSERT_NE(image->Textures(), nullptr);
    EXPECT_EQ(Texel(image->Textures()->Pieces()[0], 1, 1), shown);
}
INSTANTIATE_TEST_SUITE_P(Cases, FileImageUndrawn, testing::ValuesIn(kUndrawnCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
