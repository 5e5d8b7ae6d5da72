/*
 * Checks how fonts are read from text descriptors, then measured, scaled and drawn. Each test
 * writes a descriptor through FontFiles, builds an ImageFont from it, which loads the text in its
 * constructor, and compares widths, layers, defines or the draws a RecordingTarget collected.
 * Tests that expect a parse error create CapturedParserErrors before the font, so that it is in
 * place during the load. Tests of scaled glyph strips first initialise a device on a fake host.
 * The count of strip pixels in use is shared by all fonts, so the exact totals hold only if no
 * earlier font is still alive.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "render/D3DInterface.h"
#include "render/FakeDeviceHost.h"
#include "render/FontData.h"
#include "render/FontTestFiles.h"
#include "render/Graphics.h"
#include "render/ImageFont.h"
#include "support/CapturedLog.h"

namespace {

// One layer over the 64 x 16 glyph image: A is 8 wide, B 6, the space 4; A kerns -2 before B.
const std::string kBase =
    "CreateLayer Main;\n"
    "LayerSetImage Main 'glyphs.png';\n"
    "LayerSetAscent Main 10;\n"
    "LayerSetHeight Main 12;\n"
    "LayerSetCharWidths Main ('A' 'B' ' ') (8 6 4);\n"
    "LayerSetImageMap Main ('A' 'B' ' ') ((0 0 8 12) (8 0 6 12) (14 0 4 12));\n"
    "LayerSetSpacing Main 1;\n"
    "LayerSetKerningPairs Main (\"AB\") (-2);\n"
    "SetDefaultPointSize 12;\n";

struct ErrorCase {
    const char* name;
    std::string commands;  // after kBase
    std::wstring message;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ErrorCase. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// The rectangle rows probe the bounds check against the 64 x 16 image from several sides. 60 + 8 =
// 68 passes the right edge. With x 8 and width -8 the right edge is 0, which a test of the far
// edge alone would accept, so the width's sign matters too. 3000000000 does not fit a signed
// 32-bit integer, so it must be refused before any narrowing. The two layer_taken and copy_over
// rows show that layer names clash whatever their case.
const ErrorCase kErrorCases[] = {
    {"unknown_command", "Frobnicate Main;", L"Unknown Command"},
    {"too_few_parameters", "CreateLayer;", L"Invalid Number of Parameters"},
    {"too_many_parameters", "LayerSetHeight Main 1 2;", L"Invalid Number of Parameters"},
    {"layer_taken_in_any_case", "CreateLayer main;", L"Layer Already Exists"},
    {"copy_over_a_taken_name", "CreateLayerFrom MAIN Main;", L"Layer Already Exists"},
    {"unknown_layer", "LayerSetHeight Other 3;", L"Undefined Layer"},
    {"layer_given_as_list", "LayerSetHeight (Main) 3;", L"Undefined Layer"},
    {"draw_mode_past_10", "LayerSetDrawMode Main 11;", L"Invalid Parameter Type"},
    {"float_given_as_list", "LayerSetHeight Main (1 2);", L"Invalid Parameter Type"},
    {"float_that_is_no_number", "LayerSetAscent Main 'tall';", L"Invalid Parameter Type"},
    {"offset_of_three", "LayerSetOffset Main (1 2 3);", L"Invalid Parameter Type"},
    {"define_a_literal", "Define 5 (1);", L"Invalid Parameter Type"},
    {"lists_of_two_lengths", "LayerSetCharWidths Main ('A' 'B') (1);", L"List Size Mismatch"},
    {"kerning_pair_of_three", "LayerSetKerningPairs Main (\"ABA\" \"BA\") (1 2);", L"Invalid Parameter Type"},
    {"char_of_two_letters", "LayerSetCharOrders Main ('AB') (1);", L"Invalid Parameter Type"},
    {"offset_row_of_three", "LayerSetCharOffsets Main ('A') ((1 2 3));", L"Invalid Parameter Type"},
    {"image_map_without_image", "CreateLayer Bare; LayerSetImageMap Bare ('A') ((0 0 1 1));", L"Layer image not set"},
    {"rect_past_the_right_edge", "LayerSetImageMap Main ('A') ((60 0 8 8));", L"ImageSurface rectangle out of bounds"},
    {"rect_above_the_top", "LayerSetImageMap Main ('A') ((0 -1 8 8));", L"ImageSurface rectangle out of bounds"},
    {"huge_width", "LayerSetImageMap Main ('A') ((0 0 3000000000 1));", L"ImageSurface rectangle out of bounds"},
    {"negative_width_wrapping_back", "LayerSetImageMap Main ('A') ((8 0 -8 1));",
     L"ImageSurface rectangle out of bounds"},
    {"char_map_past_a_byte", "SetCharMap ('a') ('\xC4\x80');", L"Invalid Parameter Type"},
};

class FontDataErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(FontDataErrorTest, ReportsTheMessageWithItsLineAndStops) {
    FontFiles files;
    CapturedParserErrors errors;
    const std::string path = files.Write("font.txt", kBase + GetParam().commands + "\nLayerSetHeight Main 99;\n");
    ImageFont font(path, false, 1.0);
    EXPECT_FALSE(font.IsLoaded());
    ASSERT_EQ(errors.texts.size(), 1u);
    const std::wstring& text = errors.texts[0];
    // Only the head of the message is compared: path, cause and line number. What follows the
    // blank line is left open, and is printed in full when the comparison fails.
    const std::wstring head = L"Font Descriptor Error in " + NarrowToWide(path) + L"\r\n" + GetParam().message +
                              L" on Line 10:\r\n\r\n";
    EXPECT_EQ(text.substr(0, head.size()), head) << WideToNarrow(text);
    // The load stopped there: the failed font measures nothing.
    EXPECT_EQ(font.GetStringWidth(L"AB"), 0.0f);
}

// GoogleTest accepts only letters, digits and underscores in these generated names and needs them
// unique, so each name in kErrorCases must keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, FontDataErrorTest, testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A list command handles its entries one by one: the three-letter pair "ABA" raises the single
// error, yet "BA" still stores its -3. The font counts as failed, but its data can still be
// inspected.
TEST(FontDataTest, EntriesOfTheRightFormStillApplyBesideAWrongOne) {
    FontFiles files;
    CapturedParserErrors errors;
    ImageFont font(files.Write("font.txt", kBase + "LayerSetKerningPairs Main (\"ABA\" \"BA\") (1 -3);"), false, 1.0);
    ASSERT_EQ(errors.texts.size(), 1u);
    const FontLayer* layer = font.GetFontData()->FindLayer(L"main");
    ASSERT_NE(layer, nullptr);
    // Kerning is kept with the first character of the pair, keyed by the second, so "BA" is found
    // under B at A.
    EXPECT_EQ(layer->Find(U'B')->kerning.at(U'A'), -3.0f);
}

TEST(FontDataTest, ReadsTheSampleDescriptor) {
    FontFiles files;
    CapturedParserErrors errors;
    const std::string path =
        files.Write("sample_font.txt", ReadFile(std::string(CORVANE_FIXTURES) + "/data/sample_font.txt"));
    // The image is 19 x 9 because the three widths the descriptor defines, 6 + 6 + 7, add up to
    // 19. It must be on disk before the font is built, since the load reads it.
    std::vector<uint32_t> pixels(19 * 9, 0xFFFFFFFFu);
    std::filesystem::create_directories(ScratchFolder() + "/images");
    ASSERT_TRUE(WritePNGImage(ScratchFolder() + "/images/sample font.png", 19, 9, pixels.data()));
    ImageFont font(path, false, 1.0);
    ASSERT_TRUE(font.IsLoaded()) << (errors.texts.empty() ? "" : WideToNarrow(errors.texts[0]));
    EXPECT_EQ(font.GetPointSize(), 12.0f);
    // 6 + (6 - 1) + trunc(7 - 0.5)
    EXPECT_EQ(font.GetStringWidth(L"012"), 17.0f);
    const FontLayer& layer = *font.GetFontData()->FindLayer(L"MAIN");
    EXPECT_EQ(layer.offsetY, -2);
    EXPECT_EQ(layer.imageMapHeight, 9.0f);
    EXPECT_EQ(font.GetDefine(L"widths"), L"(6, 6, 7)");
}

// Each span keeps its own width, while the next x moves on by the whole part of it: 10 + 8 = 18,
// then 18 + trunc(8.5) = 26. The 99 in the source rectangle does not reach the result, as the
// widths list replaces it.
TEST(FontDataTest, HorizontalSpansStepByTruncatedOffsets) {
    FontFiles files;
    ImageFont font(files.Write("font.txt", "CreateHorzSpanRectList Spans (10 20 99 16) (8 8.5 7);"), false, 1.0);
    ASSERT_TRUE(font.IsLoaded());
    EXPECT_EQ(font.GetDefine(L"SPANS"), L"((10, 20, 8, 16), (18, 20, 8.5, 16), (26, 20, 7, 16))");
}

// Names are resolved when the Define runs, so Alias and Many keep the value 1 after One becomes 5.
// Lookup ignores case, and an undefined name gives an empty string.
TEST(FontDataTest, DefinesCopyValuesAndListsReplaceNames) {
    FontFiles files;
    ImageFont font(files.Write("font.txt", "Define One 1; Define Alias One; Define Many (One 2); Define One 5;"), false,
                   1.0);
    ASSERT_TRUE(font.IsLoaded());
    EXPECT_EQ(font.GetDefine(L"alias"), L"1");
    EXPECT_EQ(font.GetDefine(L"MANY"), L"(1, 2)");
    EXPECT_EQ(font.GetDefine(L"one"), L"5");
    EXPECT_EQ(font.GetDefine(L"none"), L"");
}

// Upper edge of the accepted range; the error table holds the other side, where 11 is refused.
TEST(FontDataTest, DrawModeTenIsTheLastAccepted) {
    FontFiles files;
    ImageFont font(files.Write("font.txt", kBase + "LayerSetDrawMode MAIN 10;"), false, 1.0);
    ASSERT_TRUE(font.IsLoaded());
    EXPECT_EQ(font.GetFontData()->FindLayer(L"Main")->drawMode, 10);
}

TEST(ImageFontTest, MeasuresWithSpacingAndKerningBetweenNeighboursOnly) {
    FontFiles files;
    ImageFont font(files.Write("font.txt", kBase), false, 1.0);
    ASSERT_TRUE(font.IsLoaded());
    EXPECT_EQ(font.GetAscent(), 10.0f);
    EXPECT_EQ(font.GetHeight(), 12.0f);
    // A previous character of 0 means there is none, so neither spacing nor kerning is added.
    EXPECT_EQ(font.GetCharWidthKerned(L'B', 0), 6.0f);
    EXPECT_EQ(font.GetCharWidthKerned(L'B', L'A'), 5.0f);  // trunc(1 - 2 + 6)
    // The first character counts its plain width and later ones their kerned width: 8 + 5 = 13.
    // For "BA" it is 6 + (8 + 1) = 15.
    EXPECT_EQ(font.GetStringWidth(L"AB"), 13.0f);
    EXPECT_EQ(font.GetStringWidth(L"BA"), 15.0f);  // spacing, no kerning
    EXPECT_EQ(font.GetStringWidth(L"A?A"), 17.0f);  // a missing character adds nothing
}

TEST(ImageFontTest, CharactersPastTheBasicPlaneAreNeverCutTo16Bits) {
    FontFiles files;
    // U+F600 has a width; U+1F600, whose low 16 bits are the same, has none.
    ImageFont font(files.Write("font.txt", "\xEF\xBB\xBF" + kBase + "LayerSetCharWidths Main ('\xEF\x98\x80') (7);"),
                   false, 1.0);
    ASSERT_TRUE(font.IsLoaded());
    EXPECT_EQ(font.GetCharWidth(wchar_t(0xF600)), 7.0f);
    // These casts keep the full code only where wchar_t has 32 bits. Cut to 16 bits, 0x1F600 would
    // become 0xF600 and measure 7, and 0x10041 would become 0x41, the letter A, and measure 8.
    EXPECT_EQ(font.GetCharWidth(wchar_t(0x1F600)), 0.0f);
    EXPECT_EQ(font.GetStringWidth(std::wstring(1, wchar_t(0x10041))), 0.0f);  // not 'A'
}

TEST(ImageFontTest, CharMapAppliesInEveryLayerToMeasureAndDraw) {
    FontFiles files;
    ImageFont font(files.Write("font.txt", kBase +
                                               "CreateLayerFrom Shadow Main; LayerSetBaseOrder Shadow -1;"
                                               "SetCharMap ('a') ('B');"),
                   false, 1.0);
    ASSERT_TRUE(font.IsLoaded());
    EXPECT_EQ(font.GetStringWidth(L"a"), 6.0f);
    RecordingTarget target;
    Graphics g(&target);
    font.DrawString(&g, 0, 20, L"a", Color::White, FRect(0, 0, 100, 100));
    ASSERT_EQ(target.draws.size(), 2u);
    // Both layers draw B's rectangle, so the mapping from a to B is applied before either layer
    // looks up its glyph.
    for (const auto& draw : target.draws) EXPECT_EQ(draw.source, FRect(8, 0, 6, 12));
}

// One layer at a time is meant to be active, so the width of A tells which: 5 for Small, 9 for
// Large, 11 for Bold. The upper bound -1 leaves Large without a limit, which is why it still
// applies at size 40.
TEST(ImageFontTest, LayersFollowThePointRangeAndTheTags) {
    FontFiles files;
    ImageFont font(files.Write("font.txt",
                               "CreateLayer Small; LayerPointRange Small 0 11; LayerSetCharWidths Small ('A') (5);"
                               "CreateLayer Large; LayerPointRange Large 12 -1; LayerSetCharWidths Large ('A') (9);"
                               "LayerExcludeTags Large ('bold');"
                               "CreateLayer Bold; LayerRequireTags Bold ('Bold'); LayerSetCharWidths Bold ('A') (11);"
                               "SetDefaultPointSize 12;"),
                   false, 1.0);
    ASSERT_TRUE(font.IsLoaded());
    EXPECT_EQ(font.GetCharWidth(L'A'), 9.0f);
    font.SetPointSize(10);
    EXPECT_EQ(font.GetCharWidth(L'A'), 5.0f);
    font.SetPointSize(40);
    EXPECT_TRUE(font.AddTag(L"bold"));
    // Adding and removing ignore case and return whether the set of tags changed, so a second
    // spelling of a present tag gives false. HasTag instead compares exactly with the stored
    // upper-case form.
    EXPECT_FALSE(font.AddTag(L"BOLD"));
    EXPECT_TRUE(font.HasTag(L"BOLD"));
    EXPECT_FALSE(font.HasTag(L"bold"));
    EXPECT_EQ(font.GetCharWidth(L'A'), 11.0f);  // Large is excluded, Bold required the tag
    EXPECT_TRUE(font.RemoveTag(L"Bold"));
    EXPECT_FALSE(font.RemoveTag(L"bold"));
    EXPECT_EQ(font.GetCharWidth(L'A'), 9.0f);
}

TEST(ImageFontTest, MetricsChangeOnlyWhenAMeasureRebuildsTheLayers) {
    FontFiles files;
    ImageFont font(files.Write("font.txt", kBase + "LayerSetPointSize Main 12;"), false, 1.0);
    font.SetPointSize(24);
    // SetPointSize alone leaves the old ascent in place. The width call below rebuilds the layers
    // at 24 / 12 = 2 times their size, and only then do ascent and height double. A caller that
    // reads the metrics right after a size change gets the earlier values.
    EXPECT_EQ(font.GetAscent(), 10.0f);
    EXPECT_EQ(font.GetStringWidth(L"A"), 16.0f);
    EXPECT_EQ(font.GetAscent(), 20.0f);
    EXPECT_EQ(font.GetHeight(), 24.0f);
}

TEST(ImageFontTest, AScaledLayerDrawsFromAStripOfItsGlyphsAtTheNewSize) {
    FakeDeviceHost host(64, 48);
    D3DInterface device(host);
    ASSERT_EQ(device.Init(nullptr, true, false), 0);
    FontFiles files;
    ImageFont font(files.Write("font.txt", kBase), false, 2.0);
    ASSERT_EQ(font.GetActiveLayers().size(), 1u);
    const ActiveFontLayer& layer = font.GetActiveLayers()[0];
    ASSERT_TRUE(layer.ownsImage);
    EXPECT_EQ(layer.image->GetWidth(), 36);  // (4 + 8 + 6) x 2, in code order: space, A, B
    EXPECT_EQ(layer.image->GetHeight(), 24);
    // A follows the space in the strip, so it starts at 4 x 2 = 8 and is 8 x 2 = 16 wide.
    EXPECT_EQ(layer.glyphs.at(U'A'), Rect(8, 0, 16, 24));
    // The strip holds the glyph's pixels: A's left column was grey 0, B's 8 x 4.
    uint32_t* bits = layer.image->GetBits();
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits[8] & 0xFF, 0u);
    // B starts at (4 + 8) x 2 = 24 in the strip. The tolerance of 2 leaves room for the blending
    // of neighbouring columns when the glyph is enlarged.
    EXPECT_NEAR(int(bits[24 + 1] & 0xFF), 32, 2);
    EXPECT_EQ(font.GetStringWidth(L"AB"), 26.0f);  // 16 + trunc((1 - 2 + 6) x 2)
    // A copy draws from its own strip.
    ImageFont copy(font);
    EXPECT_NE(copy.GetActiveLayers()[0].image, layer.image);
}

// Strips drawn with a device, the debug log on.
class StripBudget : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no strip is tried without a
    // working device.
    void SetUp() override { ASSERT_EQ(device.Init(nullptr, true, false), 0); }

    // The order matters: the device is built on the host and must be destroyed before it, and
    // members are destroyed in reverse.
    FakeDeviceHost host{64, 48};
    D3DInterface device{host};
    FontFiles files;
    const CapturedLog log;
};

// Strips past a font's budget are not made: the layer draws its own glyphs, unscaled, and the log
// says so once.
TEST_F(StripBudget, StripsPastTheFontsBudgetLeaveTheirLayerUnscaled) {
    // Each layer's strip is (4 + 8 + 6) x 12 x 100^2 pixels; two pass the budget of one font.
    constexpr int64_t kStrip = 18 * 12 * 100 * 100;
    // Ties the scale to the budget at compile time. One strip is 2,160,000 pixels and two are
    // 4,320,000; if the limit moves outside that range, the build fails instead of the test losing
    // its point.
    static_assert(kStrip <= ImageFont::kFontStripPixels && 2 * kStrip > ImageFont::kFontStripPixels);
    ImageFont font(files.Write("font.txt", kBase + "CreateLayerFrom Copy Main;"), false, 100.0);
    ASSERT_EQ(font.GetActiveLayers().size(), 2u);
    const ActiveFontLayer& made = font.GetActiveLayers()[0];
    const ActiveFontLayer& cut = font.GetActiveLayers()[1];
    EXPECT_TRUE(made.ownsImage);
    EXPECT_EQ(made.stripPixels, kStrip);
    EXPECT_FALSE(cut.ownsImage);
    EXPECT_EQ(cut.image, made.base->image) << "the layer's own glyph image";
    EXPECT_EQ(cut.glyphs.at(U'A'), Rect(0, 0, 8, 12));
    EXPECT_EQ(ImageFont::GetStripPixelsInUse(), kStrip);
    EXPECT_EQ(log.Count("glyph strips at point size 12, scale 100 pass the budget"), 1) << log.Text();
    // The budget changes only which pixels are drawn, not the measured size: 8 x 100 = 800 even
    // for the layer without a strip.
    EXPECT_EQ(font.GetStringWidth(L"A"), 800.0f) << "measured at its size all the same";

    RecordingTarget target;
    Graphics g(&target);
    font.DrawString(&g, 0, 2000, L"A", Color::White, FRect(0, 0, 4000, 4000));
    ASSERT_EQ(target.draws.size(), 2u);
    // In the strip, A comes after the space, which takes 4 x 100 columns. The layer without a
    // strip reads A at its place in the original image.
    EXPECT_EQ(target.draws[0].source, FRect(4 * 100, 0, 8 * 100, 12 * 100));
    EXPECT_EQ(target.draws[1].source, FRect(0, 0, 8, 12));
}

// Every copy of a font (a widget's) has its own strips; together they stay within the budget of all
// fonts.
TEST_F(StripBudget, CopiesPastTheBudgetOfAllFontsDrawUnscaled) {
    constexpr int64_t kStrip = 18 * 12 * 135 * 135;
    // One strip is 3,936,600 pixels. The original font holds one, so three copies still fit and
    // the fourth copy, the fifth strip, does not.
    static_assert(4 * kStrip <= ImageFont::kAllFontsStripPixels && 5 * kStrip > ImageFont::kAllFontsStripPixels);
    ImageFont font(files.Write("font.txt", kBase), false, 135.0);
    std::vector<std::unique_ptr<Font>> copies;
    // Duplicate hands over ownership of a new font, which the unique_ptr takes. The original stays
    // alive throughout and keeps its share of the budget.
    for (int i = 0; i < 4; ++i) copies.emplace_back(font.Duplicate());
    std::vector<bool> own;
    for (const auto& copy : copies) own.push_back(static_cast<ImageFont&>(*copy).GetActiveLayers()[0].ownsImage);
    EXPECT_EQ(own, (std::vector<bool>{true, true, true, false}));
    RecordingTarget target;
    Graphics g(&target);
    copies[3]->DrawString(&g, 0, 2000, L"A", Color::White, FRect(0, 0, 4000, 4000));
    ASSERT_EQ(target.draws.size(), 1u);
    EXPECT_EQ(target.draws[0].source, FRect(0, 0, 8, 12)) << "the layer's own glyph";
    EXPECT_EQ(ImageFont::GetStripPixelsInUse(), 4 * kStrip);
    EXPECT_EQ(log.Count("pass the budget"), 1) << log.Text();
    copies.clear();
    // Only the original's strip remains counted. If a destroyed copy kept its share, later fonts
    // would lose their strips for no reason.
    EXPECT_EQ(ImageFont::GetStripPixelsInUse(), kStrip) << "a copy gives its strip back";
}

TEST(ImageFontTest, DrawOrderBucketsDrawLowerLayersFirstForTheWholeString) {
    FontFiles files;
    ImageFont font(files.Write("font.txt", kBase +
                                               "CreateLayerFrom Back Main; LayerSetBaseOrder Back -1;"
                                               "LayerSetOffset Back (1 1);"
                                               "LayerSetCharOrders Main ('B') (5);"),
                   false, 1.0);
    RecordingTarget target;
    Graphics g(&target);
    font.DrawString(&g, 10, 20, L"AB", Color::White, FRect(0, 0, 100, 100));
    ASSERT_EQ(target.draws.size(), 4u);
    // Back's A and B, then Main's A; Main's B (order 5) lands in the last bucket.
    EXPECT_EQ(target.draws[0].x, 11.0f);
    EXPECT_EQ(target.draws[0].y, 11.0f);  // 20 - (10 - 1)
    EXPECT_EQ(target.draws[1].x, 18.0f);  // the pen after A, 10 + 8 + (1 - 2), and the offset
    EXPECT_EQ(target.draws[2].x, 10.0f);
    EXPECT_EQ(target.draws[2].y, 10.0f);
    EXPECT_EQ(target.draws[3].x, 17.0f);
    EXPECT_EQ(target.draws[3].source, FRect(8, 0, 6, 12));
}

// Glyphs are found alike below code 256, where a table holds them, and above it.
TEST(ImageFontTest, GlyphsBelowAndAboveCode256DrawFromTheirRectangles) {
    FontFiles files;
    ImageFont font(files.Write("font.txt", "\xEF\xBB\xBF" + kBase +
                                               "LayerSetCharWidths Main ('\xEF\x98\x80') (7);"
                                               "LayerSetImageMap Main ('\xEF\x98\x80') ((18 0 5 12));"),
                   false, 1.0);
    RecordingTarget target;
    Graphics g(&target);
    // The literal is split because a hex escape takes in every hex digit that follows: written as
    // one piece, the A would become part of the character code.
    font.DrawString(&g, 0, 20, L"B\xF600" L"A", Color::White, FRect(0, 0, 100, 100));
    ASSERT_EQ(target.draws.size(), 3u);
    EXPECT_EQ(target.draws[0].source, FRect(8, 0, 6, 12));
    EXPECT_EQ(target.draws[1].source, FRect(18, 0, 5, 12));
    EXPECT_EQ(target.draws[1].x, 7.0f);  // 6 + 1
    EXPECT_EQ(target.draws[2].source, FRect(0, 0, 8, 12));
    EXPECT_EQ(target.draws[2].x, 15.0f);  // 7 + 7 + 1
}

TEST(ImageFontTest, ABatchingFontReachesTheTargetInOneBatchPerImage) {
    FontFiles files;
    // The second argument turns batching on. All four glyphs come from the same image, so they can
    // share one batch; the other tests pass false.
    ImageFont font(files.Write("font.txt", kBase), true, 1.0);
    RecordingTarget target;
    Graphics g(&target);
    font.DrawString(&g, 0, 20, L"ABAB", Color::White, FRect(0, 0, 100, 100));
    EXPECT_EQ(target.batches, 1);
    EXPECT_EQ(target.batchedDraws, 4);
}

TEST(ImageFontTest, AFontThatFailedToLoadMeasuresNothingAndDrawsNothing) {
    FontFiles files;
    CapturedParserErrors errors;
    // The nine valid lines of kBase run before the bad command, so this also shows that a
    // half-read descriptor is not used for measuring or drawing.
    ImageFont font(files.Write("font.txt", kBase + "Nonsense;"), false, 1.0);
    ImageFont missing(ScratchFolder() + "/nowhere.txt", false, 1.0);
    RecordingTarget target;
    Graphics g(&target);
    for (ImageFont* f : {&font, &missing}) {
        EXPECT_EQ(f->GetStringWidth(L"AB"), 0.0f);
        std::vector<GlyphPlacement> glyphs;
        // Starts at a value other than 0, so the check below proves that DrawStringEx writes the
        // width even when it draws nothing.
        int width = 5;
        f->DrawStringEx(&g, 0, 20, L"AB", Color::White, FRect(0, 0, 100, 100), &glyphs, &width);
        EXPECT_EQ(width, 0);
        EXPECT_TRUE(glyphs.empty());
    }
    EXPECT_TRUE(target.draws.empty());
}

TEST(ImageFontTest, CopiesShareTheDescriptorAndOutliveTheOriginal) {
    FontFiles files;
    auto font = std::make_unique<ImageFont>(files.Write("font.txt", kBase), false, 1.0);
    std::unique_ptr<Font> copy(font->Duplicate());
    // Equal pointers show that the parsed data is shared, not read again. It must therefore live
    // as long as its last user, which the measure after the reset relies on.
    EXPECT_EQ(static_cast<ImageFont*>(copy.get())->GetFontData(), font->GetFontData());
    font.reset();
    EXPECT_EQ(copy->GetStringWidth(L"AB"), 13.0f);
}

}  // namespace
