// The golden comparison's own report, checked directly so that no golden test has to fail for it:
// one planted wrong pixel is counted, placed and measured, and both pictures are left to look at.
// Then the report of an update: each changed picture's line, and the pictures grouped by the box
// that changed.
#include "support/GoldenImage.h"

#include <gtest/gtest.h>

#include "support/GoldenReport.h"
#include "support/TempFolder.h"

namespace {

TEST(GoldenImageTest, OnePlantedWrongPixelIsCountedPlacedAndPictured) {
    constexpr int kSide = 16;
    const std::vector<uint32_t> golden(kSide * kSide, 0xFF336699u);
    EXPECT_EQ(ComparePixels(golden, golden, kSide).Describe(), "the pictures are equal");

    std::vector<uint32_t> drawn = golden;
    drawn[5 * kSide + 3] = 0xFF3366FFu;  // blue 0x99 became 0xFF
    const PixelDifference difference = ComparePixels(golden, drawn, kSide);
    EXPECT_EQ(difference.count, 1);
    EXPECT_EQ(difference.box, Rect(3, 5, 1, 1));
    EXPECT_EQ(difference.largestChannel, 0x66);
    EXPECT_EQ(difference.Describe(), "1 pixel differs within x 3..3, y 5..5; the largest channel difference is 102");

    TempFolder folder;
    const auto [drawnPath, differencePath] =
        WriteGoldenFailurePictures("fixtures/planted.png", golden, drawn, kSide, kSide, folder / "failures");
    EXPECT_EQ(drawnPath, folder / "failures/planted.drawn.png");
    const std::unique_ptr<ImageData> written = ReadPNGImage(drawnPath);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(written->GetBits(), written->GetBits() + written->GetPixelCount()), drawn);
    const std::unique_ptr<ImageData> marked = ReadPNGImage(differencePath);
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(marked->GetBits()[5 * kSide + 3], 0xFFFF00FFu) << "the wrong pixel stands out";
    EXPECT_EQ(marked->GetBits()[0], 0xFF0C1926u) << "the rest is the golden, darkened";
}

// Two tiny pictures: the golden, one colour all over, and the drawn one with a few pixels planted.
constexpr int kWidth = 4, kHeight = 3;
constexpr uint32_t kGoldenColour = 0xFF336699u;
struct Planted {
    int x, y;
    uint32_t colour;
};
std::vector<uint32_t> Drawn(std::initializer_list<Planted> planted) {
    std::vector<uint32_t> pixels(kWidth * kHeight, kGoldenColour);
    for (const Planted& p : planted) pixels[size_t(p.y * kWidth + p.x)] = p.colour;
    return pixels;
}

struct ChangeCase {
    const char* name;
    std::vector<uint32_t> drawn;
    int count;
    Rect box;
    int largest;
    std::string line;
};
void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }
const ChangeCase kChangeCases[] = {
    {"one_pixel", Drawn({{2, 0, 0xFF3366FFu}}), 1, Rect(2, 0, 1, 1), 0x66, "pic.png\t4x3\t1\t2 0 1 1\t102"},
    {"opposite_corners", Drawn({{0, 0, 0xFF336698u}, {3, 2, 0x80336699u}}), 2, Rect(0, 0, 4, 3), 0x7F,
     "pic.png\t4x3\t2\t0 0 4 3\t127"},
    {"one_row", Drawn({{0, 1, 0xFF346699u}, {1, 1, 0xFF346699u}, {2, 1, 0xFF346699u}, {3, 1, 0xFF346699u}}), 4,
     Rect(0, 1, 4, 1), 1, "pic.png\t4x3\t4\t0 1 4 1\t1"},
};
class GoldenChangeLineTest : public testing::TestWithParam<ChangeCase> {};
TEST_P(GoldenChangeLineTest, CountsBoxesMeasuresAndReadsBack) {
    const ChangeCase& c = GetParam();
    GoldenChange change{"pic.png", kWidth, kHeight, false, ComparePixels(Drawn({}), c.drawn, kWidth)};
    EXPECT_EQ(change.difference.count, c.count);
    EXPECT_EQ(change.difference.box, c.box);
    EXPECT_EQ(change.difference.largestChannel, c.largest);
    EXPECT_EQ(GoldenChangeLine(change), c.line);
    EXPECT_EQ(ParseGoldenChangeLine(c.line), change);
}
INSTANTIATE_TEST_SUITE_P(Cases, GoldenChangeLineTest, testing::ValuesIn(kChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GoldenChangeLineTest, RefusesWhatItDoesNotWrite) {
    for (const char* line : {"", "pic.png", "pic.png\t4x3", "pic.png\tfour\tnew", "pic.png\t4x3\tnew\t1",
                             "pic.png\t4x3\t0\t0 0 1 1\t3", "pic.png\t4x3\t2\t0 0 1\t3", "pic.png\t4x3\t2\t0 0 1 1\t3x",
                             "\t4x3\tnew"})
        EXPECT_EQ(ParseGoldenChangeLine(line), std::nullopt) << line;
}

// An update over four goldens and one new picture: the unchanged golden and a second update of the
// same picture add no line; the two pictures changed in the same row group together whatever their
// counts; a line for a picture written again later gives way to the later one; a damaged line is
// refused with its number.
TEST(GoldenReportTest, GroupsThePicturesAnUpdateChangedByTheirBox) {
    TempFolder folder;
    const std::string report = folder / "Testing/golden-updates.txt";
    const std::vector<uint32_t> golden = Drawn({});
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
        ASSERT_TRUE(WritePNGImage(folder / name, kWidth, kHeight, golden.data()));
    ASSERT_TRUE(AppendGoldenChange(report, {folder / "b.png", kWidth, kHeight, false, {9, Rect(0, 0, 1, 1), 9}}));
    ASSERT_TRUE(AppendGoldenChange(report, {"", 0, 0, true, {}}));  // no name: no change line

    const std::pair<const char*, std::vector<uint32_t>> updates[] = {
        {"a.png", Drawn({{0, 1, 0xFF336698u}, {1, 1, 0xFF336698u}, {2, 1, 0xFF336698u}, {3, 1, 0xFF336698u}})},
        {"b.png", Drawn({{0, 1, 0xFFFB6699u}, {3, 1, 0xFFFB6699u}})},
        {"c.png", Drawn({{2, 0, 0xFF3366FFu}})},
        {"c.png", Drawn({{2, 0, 0xFF3366FFu}})},
        {"d.png", golden},
        {"e.png", golden},
    };
    for (const auto& [name, drawn] : updates) ASSERT_TRUE(UpdateGolden(folder / name, kWidth, kHeight, drawn, report));
    const std::unique_ptr<ImageData> written = ReadPNGImage(folder / "c.png");
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->GetBits()[2], 0xFF3366FFu) << "the golden is rewritten";

    std::vector<std::string> refused;
    std::string text = DescribeGoldenChanges(ReadGoldenChanges(report, refused));
    for (size_t at; (at = text.find(folder.str())) != std::string::npos;) text.erase(at, folder.str().size());
    EXPECT_EQ(text,
              "4 pictures changed: 3 in 2 boxes, 1 new\n"
              "2 pictures changed only within x 0..3, y 1..1: 2 to 4 pixels, largest channel difference 1 to 200\n"
              "  a.png: 4 pixels, largest channel difference 1\n"
              "  b.png: 2 pixels, largest channel difference 200\n"
              "1 picture changed only within x 2..2, y 0..0: 1 pixel, largest channel difference 102\n"
              "  c.png: 1 pixel, largest channel difference 102\n"
              "1 picture new or of another size:\n"
              "  e.png: 4 x 3\n");
    EXPECT_EQ(refused, std::vector<std::string>{"line 2: \t0x0\tnew"});
    EXPECT_EQ(DescribeGoldenChanges({}), "No golden picture changed.\n");
}

}  // namespace
