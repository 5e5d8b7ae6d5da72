// Employees' pictures composed from layer parts: names of styled layers, which parts are loaded and
// released, the union of each cel over the layers, the packing into rows, and a composed picture
// drawn against the layers drawn one over another (tests/fixtures/world/employee_compose.png).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/StringUtil.h"
#include "data/AssetManager.h"
#include "render/D3DInterface.h"
#include "render/FakeDeviceHost.h"
#include "render/Graphics.h"
#include "render/ImageAssets.h"
#include "render/ImageFile.h"
#include "render/ImageSurface.h"
#include "support/Files.h"
#include "support/GoldenImage.h"
#include "support/TempFolder.h"
#include "support/WorkingFolder.h"
#include "WorldRig.h"
#include "render/LiveImages.h"
#include "world/shop/Employee.h"

namespace {

// Cels of 16 x 16, trimmed. "body": cel 0 is 8 x 10 at (2, 4), cel 1 10 x 8 at (4, 6). "hat": cel 0
// is 6 x 4 at (6, 1) and overlaps the body's top row half transparent, cel 1 6 x 4 at (0, 0). "cap"
// has one cel, 4 x 3 at (8, 0), and so has "cap0". "tall" is a plain sheet of one column and two rows.
// "tailor_stand" is a whole picture of its own, loaded with the list.
const char kAssets[] = R"(<assets><dynamic path="employees"/><game/>
<image path="images/employees" name="tailor_walk_body">
  <piece name="tailor_walk_body" cols="2">
    <frame width="16" height="16" dest-offset-x="2" dest-offset-y="4" source-x="0" source-y="0" source-width="8" source-height="10"/>
    <frame width="16" height="16" dest-offset-x="4" dest-offset-y="6" source-x="8" source-y="0" source-width="10" source-height="8"/>
  </piece>
</image>
<image path="images/employees" name="tailor_walk_hat">
  <piece name="tailor_walk_hat" cols="2">
    <frame width="16" height="16" dest-offset-x="6" dest-offset-y="1" source-x="0" source-y="0" source-width="6" source-height="4"/>
    <frame width="16" height="16" source-x="6" source-y="0" source-width="6" source-height="4"/>
  </piece>
</image>
<image path="images/employees" name="tailor_walk_hat16" format="A4R4G4B4">
  <piece name="tailor_walk_hat16" cols="2">
    <frame width="16" height="16" dest-offset-x="6" dest-offset-y="1" source-x="0" source-y="0" source-width="6" source-height="4"/>
    <frame width="16" height="16" source-x="6" source-y="0" source-width="6" source-height="4"/>
  </piece>
</image>
<image path="images/employees" name="tailor_walk_cap">
  <piece name="tailor_walk_cap">
    <frame width="16" height="16" dest-offset-x="8" source-x="0" source-y="0" source-width="4" source-height="3"/>
  </piece>
</image>
<image path="images/employees" name="tailor_walk_cap0">
  <piece name="tailor_walk_cap0">
    <frame width="16" height="16" dest-offset-x="8" source-x="0" source-y="0" source-width="4" source-height="3"/>
  </piece>
</image>
<image path="images/employees" name="tailor_walk_tall" rows="2"/>
<image path="images/other" name="tailor_stand"/>
</assets>)";

void WriteSheet(const std::string& path, int width, int height, const std::function<uint32_t(int, int)>& colour) {
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[size_t(y) * size_t(width) + size_t(x)] = colour(x, y);
    ASSERT_TRUE(WritePNGImage(path, width, height, pixels.data())) << path;
}

struct ComposeRig {
    static constexpr int kWidth = 48, kHeight = 24;
    TempFolder folder;
    AssetLoaders previousLoaders;
    FakeDeviceHost host{kWidth, kHeight};
    std::unique_ptr<D3DInterface> device;
    std::unique_ptr<WorkingFolder> here;

    ComposeRig() {
        AssetManager::ForgetAll();
        SetAssetImageKinds(&ImageAssetKinds());
        previousLoaders = SetAssetLoaders(WithImageFiles(CurrentAssetLoaders()));
        WriteFile(folder / "properties/assets.xml", kAssets);
        const std::string images = folder / "images/employees/";
        WriteSheet(images + "tailor_walk_body.png", 18, 10, [](int x, int y) {
            if (x < 8) return x == 0 && y == 0 ? 0x80FF0000u : 0xFFC04040u;
            return 0xFF4040C0u;
        });
        for (const char* hat : {"tailor_walk_hat.png", "tailor_walk_hat16.png"})
            WriteSheet(images + hat, 12, 4, [](int x, int y) {
                if (x < 6) return y == 3 ? 0x8020E020u : 0xFF40C040u;
                return 0xC0E0E040u;
            });
        for (const char* cap : {"tailor_walk_cap.png", "tailor_walk_cap0.png"})
            WriteSheet(images + cap, 4, 3, [](int, int) { return 0xFF202020u; });
        std::filesystem::create_directories(folder / "images/other");
        WriteSheet(folder / "images/other/tailor_stand.png", 16, 16, [](int, int) { return 0xFF808080u; });
        WriteSheet(images + "tailor_walk_tall.png", 16, 32, [](int, int y) { return y < 16 ? 0x40FFFFFFu : 0x40000000u; });
        here = std::make_unique<WorkingFolder>(folder.path());
        AssetManager(false).Load();
        device = std::make_unique<D3DInterface>(host);
        EXPECT_EQ(device->Init(nullptr, true, false), 0);
    }
    ~ComposeRig() {
        AssetManager::ForgetAll();
        SetAssetLoaders(previousLoaders);
        device.reset();
    }

    void SetTextureWidth(int width) {
        TextureLimits limits = device->Capabilities().textureLimits;
        limits.maxWidth = width;
        device->SetTextureLimits(limits);
    }

    // The picture the drawing gives on a dark ground.
    std::vector<uint32_t> Draw(const std::function<void(Graphics&)>& draw) {
        ImageSurface* buffer = device->GetDrawBuffer();
        {
            Graphics g(buffer);
            g.SetDrawMode(DrawMode::Copy);
            g.SetColor(Color(20, 30, 40, 255));
            g.FillRect(0, 0, kWidth, kHeight);
            g.SetDrawMode(DrawMode::Normal);
            draw(g);
        }
        EXPECT_TRUE(device->Present());
        std::unique_ptr<ImageSurface> shot(device->CaptureScreen());
        const uint32_t* bits = shot ? shot->GetBits() : nullptr;
        if (!bits) return {};
        return std::vector<uint32_t>(bits, bits + size_t(kWidth) * kHeight);
    }
};

// Cels 0 and 1 side by side, each at its own 16 x 16 place.
void DrawCels(Graphics& g, Image* image) {
    for (int cel = 0; cel < 2; ++cel) g.DrawImageCel(image, cel, float(4 + cel * 22), 4);
}

TEST(EmployeeParts, StyledTemplatesAreFormatsOnlyWithOneIntegerConversion) {
    const struct {
        const wchar_t* layer;
        const wchar_t* part;
    } cases[] = {
        {L"apron%d", L"apron2"},     {L"apron%02d", L"apron02"}, {L"apron%x_top", L"apron2_top"},
        {L"apron", L"apron"},        {L"a%d%d", L"a%d%d"},       {L"a%s", L"a%s"},
        {L"a%n", L"a%n"},            {L"a%*d", L"a%*d"},         {L"100%%", L"100%%"},
        {L"%%%d", L"%2"},            {L"a%", L"a%"},             {L"a%f", L"a%f"},
    };
    for (const auto& c : cases) EXPECT_EQ(LayerPartName(c.layer, 2), c.part) << c.layer;
}

struct PackCase {
    const char* name;
    std::vector<std::wstring> parts;
    int textureWidth;
    int columns, rows;
    std::vector<CelFrame> frames;  // placed x, y, width, height; offset x, y; the cel's size
    int width, height;
};
void PrintTo(const PackCase& c, std::ostream* os) { *os << c.name; }

const PackCase kPacking[] = {
    // Cel 0: (2, 4)-(10, 14) and (6, 1)-(12, 5) unite to (2, 1)-(12, 14); cel 1: (4, 6)-(14, 14)
    // and (0, 0)-(6, 4) to (0, 0)-(14, 14). A part without an image is passed over.
    {"union_in_one_row", {L"body", L"nothing", L"hat"}, 1024, 2, 1,
     {{0, 0, 10, 13, 2, 1, 16, 16}, {10, 0, 14, 14, 0, 0, 16, 16}}, 24, 14},
    {"wraps_at_the_texture_width", {L"body", L"hat"}, 16, 2, 1,
     {{0, 0, 10, 13, 2, 1, 16, 16}, {0, 13, 14, 14, 0, 0, 16, 16}}, 14, 27},
    // One column in the last part: one cel a row, and cels of plain sheets are whole.
    {"rows_of_the_last_parts_columns", {L"body", L"tall"}, 1024, 1, 2,
     {{0, 0, 16, 16, 0, 0, 16, 16}, {0, 16, 16, 16, 0, 0, 16, 16}}, 16, 32},
    // The last part has one cel: the body's second cel lies outside the grid and is left out.
    {"grid_of_the_last_part", {L"body", L"cap"}, 1024, 1, 1, {{0, 0, 10, 14, 2, 0, 16, 16}}, 10, 14},
};

class EmployeePackingTest : public testing::TestWithParam<PackCase> {};

TEST_P(EmployeePackingTest, UnitesEachCelOverTheLayersAndPacksThem) {
    const PackCase& c = GetParam();
    ComposeRig rig;
    rig.SetTextureWidth(c.textureWidth);
    const std::unique_ptr<ImageSurface> image = ComposeLayerImage(L"tailor", L"walk", c.parts);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetFlags() & (kImageMinSubdivide | kImageCompactCels), kImageMinSubdivide | kImageCompactCels);
    EXPECT_FALSE(image->IsAtlas());
    EXPECT_EQ(image->m_columns, c.columns);
    EXPECT_EQ(image->m_rows, c.rows);
    EXPECT_EQ(image->GetWidth(), c.width);
    EXPECT_EQ(image->GetHeight(), c.height);
    ASSERT_EQ(image->m_frames.size(), c.frames.size());
    for (size_t i = 0; i < c.frames.size(); ++i) {
        const CelFrame &f = image->m_frames[i], &e = c.frames[i];
        EXPECT_EQ((std::vector<float>{f.sourceX, f.sourceY, f.sourceWidth, f.sourceHeight, f.trimX, f.trimY, f.width,
                                      f.height}),
                  (std::vector<float>{e.sourceX, e.sourceY, e.sourceWidth, e.sourceHeight, e.trimX, e.trimY, e.width,
                                      e.height}))
            << "cel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EmployeePackingTest, testing::ValuesIn(kPacking),
                         [](const auto& info) { return std::string(info.param.name); });

// The composed cels show what the layers drawn one over the other show, half transparent pixels
// included (premultiplied once, not twice), also after the device was lost and made again. Parts
// held in memory are blended without the device; a 16-bit part ("hat16") is drawn on it.
TEST(EmployeeCompose, ComposedCelsLookLikeTheLayersDrawnInOrder) {
    ComposeRig rig;
    for (const std::wstring hat : {L"hat", L"hat16"}) {
        SCOPED_TRACE(testing::Message() << "with " << WideToNarrow(hat));
        const std::unique_ptr<ImageSurface> image = ComposeLayerImage(L"tailor", L"walk", {L"body", hat});
        const std::vector<uint32_t> composed = rig.Draw([&](Graphics& g) { DrawCels(g, image.get()); });
        if (hat == L"hat")
            ExpectMatchesGolden(CORVANE_FIXTURES "/world/employee_compose.png", ComposeRig::kWidth,
                                ComposeRig::kHeight, composed);
        std::vector<uint32_t> layered;
        {
            std::atomic<bool> stop{false};
            AssetSet parts;
            parts.m_images = {L"tailor_walk_body", L"tailor_walk_" + hat};
            AssetManager::LoadAssetSet(parts, &stop);
            layered = rig.Draw([&](Graphics& g) {
                DrawCels(g, AssetManager::GetImage(L"tailor_walk_body"));
                DrawCels(g, AssetManager::GetImage(L"tailor_walk_" + hat));
            });
            AssetManager::UnloadAssetSet(parts);
        }
        EXPECT_EQ(ComparePixels(layered, composed, ComposeRig::kWidth).Describe(), "the pictures are equal");

        rig.device->Device()->SimulateDeviceLoss();
        EXPECT_FALSE(rig.device->Present());
        rig.device->Cleanup();
        ASSERT_EQ(rig.device->Init(nullptr, true, false), 0);
        EXPECT_EQ(ComparePixels(composed, rig.Draw([&](Graphics& g) { DrawCels(g, image.get()); }), ComposeRig::kWidth)
                      .Describe(),
                  "the pictures are equal");
    }
}

TEST(EmployeeCompose, ReleasesOnlyThePartsItLoaded) {
    ComposeRig rig;
    AssetSet body;
    body.m_images = {L"tailor_walk_body"};
    AssetManager::LoadAssetSet(body);
    ASSERT_NE(AssetManager::GetImage(L"tailor_walk_body"), nullptr);
    const std::unique_ptr<ImageSurface> image = ComposeLayerImage(L"tailor", L"walk", {L"body", L"hat"});
    EXPECT_EQ(image->m_frames.size(), 2u);
    EXPECT_NE(AssetManager::GetImage(L"tailor_walk_body"), nullptr);
    EXPECT_EQ(AssetManager::GetImage(L"tailor_walk_hat"), nullptr);
    EXPECT_TRUE(AssetManager::IsImageDefined(L"tailor_walk_hat", true));
}

// Nothing to compose still gives an image, one that has no cels and is never 0 x 0.
TEST(EmployeeCompose, NothingToComposeGivesAnImageWithoutCels) {
    ComposeRig rig;
    const std::vector<std::vector<std::wstring>> partLists = {{}, {L"nothing"}, {L"nothing", L"else"}};
    for (const auto& parts : partLists) {
        const std::unique_ptr<ImageSurface> image = ComposeLayerImage(L"tailor", L"walk", parts);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->CelCount(), 0);
        EXPECT_TRUE(image->m_frames.empty());
        EXPECT_EQ(image->GetWidth(), 1);
        EXPECT_EQ(image->GetHeight(), 1);
        // Drawing it draws nothing.
        const std::vector<uint32_t> drawn = rig.Draw([&](Graphics& g) { g.DrawImageCel(image.get(), 0, 0, 0); });
        EXPECT_EQ(drawn, rig.Draw([](Graphics&) {}));
    }
}

// A tailor drawn from a body and a cap whose variant its "cap" style picks.
const char kTailorItems[] = R"(<items><employee><person type="tailor">
  <style name="cap" range="2"/>
  <layer template="body"/>
  <layer template="cap%d" style="cap"/>
</person></employee></items>)";

const char kTailorShop[] = R"(<levels><level name="shop"><tiles>
oooo
oooo
oooo
</tiles></level></levels>)";

// The shop grid of the game makes employees for employee types; this one for the tailor.
struct StaffGrid : CorvaneGrid {
    GridItem* CreateItem(const std::wstring& type) override {
        return type == L"tailor" ? new Employee(type) : CorvaneGrid::CreateItem(type);
    }
};

struct EmployeeTest : testing::Test {
    WorldRig world{kTailorShop, false};
    std::unique_ptr<ComposeRig> compose;
    StaffGrid* grid = nullptr;

    void SetUp() override {
        ASSERT_TRUE(world.items.ParseFile(WriteScratchFile("tailor_items.xml", kTailorItems)));
        compose = std::make_unique<ComposeRig>();
        grid = new StaffGrid();
        world.app.widgets->AddWidget(grid);
    }
    Employee* Hire(const std::wstring& action, std::optional<int> cap) {
        auto* hired = dynamic_cast<Employee*>(grid->AddItem(L"tailor", 1, 1, 2, L""));
        if (cap) hired->GetStyle()[L"cap"] = *cap;
        hired->SetAction(action);
        return hired;
    }
};

TEST_F(EmployeeTest, StartsNamelessWithEmptyTablesAndTakesTheMouse) {
    Employee* employee = Hire(L"", std::nullopt);
    ASSERT_NE(employee, nullptr);
    EXPECT_EQ(employee->GetProperty(L"name").ToString(), L"");
    EXPECT_TRUE(employee->GetStyle().empty());
    EXPECT_FALSE(employee->GetProperty(L"skill").ToPropertyInterface()->GetProperty(L"sales").ToBool());
    EXPECT_TRUE(employee->IsMouseVisible());
    EXPECT_TRUE(employee->IsDraggable());
    EXPECT_EQ(employee->LoadImage(), nullptr) << "no action, no picture";
}

// A picture of its own under "<type>_<action>" is used as it is, composes nothing and is not the
// employee's to free.
TEST_F(EmployeeTest, APictureOfItsOwnIsUsedWithoutComposing) {
    Employee* employee = Hire(L"stand", std::nullopt);
    EXPECT_EQ(employee->GetImage(), AssetManager::GetImage(L"tailor_stand"));
    EXPECT_EQ(employee->GetComposedImageCount(), 0u);
}

// A style the employee lacks reads as variant 0 ("cap0", one cel) and is kept; variant 1 names a
// part without an image and leaves the body's two cels.
TEST_F(EmployeeTest, StylesPickThePartsAndAMissingStyleReadsZero) {
    Employee* plain = Hire(L"walk", std::nullopt);
    ASSERT_NE(plain->GetImage(), nullptr);
    EXPECT_EQ(plain->GetImage()->CelCount(), 1);
    EXPECT_EQ(plain->GetStyle().at(L"cap"), 0);
    EXPECT_EQ(plain->GetProperty(L"style").ToPropertyInterface()->GetProperty(L"cap").ToInt(), 0);
    Employee* capless = Hire(L"walk", 1);
    EXPECT_EQ(capless->GetImage()->CelCount(), 2);
    EXPECT_NE(capless->GetImage(), plain->GetImage());
}

// One picture per action, made once; all of them go when the employee leaves the tree.
TEST_F(EmployeeTest, ComposesEachActionOnceAndFreesThePicturesWhenItLeaves) {
    Employee* employee = Hire(L"walk", std::nullopt);
    Image* walking = employee->GetImage();
    EXPECT_EQ(employee->LoadImage(), walking);
    employee->SetAction(L"run");
    Image* running = employee->GetImage();
    EXPECT_EQ(running->CelCount(), 0) << "no part of running exists";
    EXPECT_EQ(employee->GetComposedImageCount(), 2u);
    employee->SetAction(L"walk");
    EXPECT_EQ(employee->GetImage(), walking);
    ASSERT_TRUE(LiveImages().Contains(walking) && LiveImages().Contains(running));
    employee->RemoveSelf();
    world.Tick();
    EXPECT_FALSE(LiveImages().Contains(walking));
    EXPECT_FALSE(LiveImages().Contains(running));
}

}  // namespace
