/*
 * Loads small fonts.xml documents through Fonts and checks what then stands in the global
 * registry: names, sharing of descriptor data, attributes, warnings and the size limit. A test
 * first makes a FontsFile, writes its elements, and then constructs Fonts, whose constructor does
 * the loading and reports a step for each font. The registry outlives both Fonts and the test
 * body, so the FontsFile destructor has to empty it, or one test's fonts would be counted in the
 * next.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "core/StringUtil.h"
#include "render/FontData.h"
#include "render/FontRegistry.h"
#include "render/FontTestFiles.h"
#include "render/ImageFont.h"
#include "render/SysFont.h"

namespace {

// The expected numbers below come from here: 'A' is 8 wide, so a string "A" measures 8 at scale 1,
// and the line spacing offset is 3 unless the font element gives another.
const std::string kDescriptor =
    "CreateLayer Main; LayerSetImage Main 'glyphs.png'; LayerSetAscent Main 10; LayerSetHeight Main 12;"
    "LayerSetLineSpacingOffset Main 3;"
    "LayerSetCharWidths Main ('A') (8); LayerSetImageMap Main ('A') ((0 0 8 12));";

// fonts/a.txt and its image in a working folder of the test's own, and "properties/fonts.xml".
class FontsFile {
public:
    // The members are built before this body runs, so FontFiles has already written glyphs.png
    // when it is copied. The copy goes beside a.txt because a descriptor's images resolve there.
    FontsFile() {
        WriteFile(folder.Path() / "fonts/a.txt", kDescriptor);
        std::filesystem::copy_file(ScratchFolder() + "/glyphs.png", folder.Path() / "fonts/glyphs.png");
    }
    // A destructor's body runs before its members are destroyed, so the fonts go first, and then
    // FontFiles releases the images and puts the old loaders back.
    ~FontsFile() { ReleaseFonts(); }
    void Write(const std::string& elements) const {
        WriteFile(folder.Path() / "properties/fonts.xml", "<fonts>\n" + elements + "</fonts>\n");
    }
    // Null means either that the name is absent or that its font is not an ImageFont, since
    // dynamic_cast passes a null pointer through.
    static const FontData* DataOf(const std::wstring& name) {
        auto* font = dynamic_cast<ImageFont*>(gFontRegistry.Find(name));
        return font ? font->GetFontData() : nullptr;
    }

    FontFiles files;
    ScratchWorkingFolder folder;
};

TEST(FontRegistryTest, FontsOfOneDescriptorScaleAndBatchShareOneReading) {
    FontsFile file;
    file.Write(R"(<font name="large" path="a.txt"/>
                  <font name="same" path="a.txt" scale="1"/>
                  <font name="twice" path="a.txt" scale="2"/>
                  <font name="unbatched" path="a.txt" batch="yes"/>
                  <font name="again" path="a.txt"/>)");
    int steps = 0;
    Fonts fonts(false, [&] { ++steps; });
    EXPECT_EQ(steps, 5);
    ASSERT_NE(FontsFile::DataOf(L"large"), nullptr);
    EXPECT_TRUE(FontsFile::DataOf(L"large")->IsLoaded());
    // Leaving out the scale is the same as writing 1, so the second element finds the first one's
    // data in the cache.
    EXPECT_EQ(FontsFile::DataOf(L"same"), FontsFile::DataOf(L"large"));
    // The cache keeps only the last font made from a path: the unbatched one took its place.
    EXPECT_NE(FontsFile::DataOf(L"again"), FontsFile::DataOf(L"large"));
    EXPECT_NE(FontsFile::DataOf(L"twice"), FontsFile::DataOf(L"large"));
    EXPECT_NE(FontsFile::DataOf(L"unbatched"), FontsFile::DataOf(L"large"));
    // Batching is on when the attribute is absent, and the value "yes" does not count as true.
    EXPECT_TRUE(gFontRegistry.Find(L"large")->IsBatching());
    EXPECT_FALSE(gFontRegistry.Find(L"unbatched")->IsBatching());
    EXPECT_EQ(gFontRegistry.Find(L"twice")->GetStringWidth(L"A"), 16.0f);
}

TEST(FontRegistryTest, CountOnlyCountsFontsAndAliasesAndMakesNothing) {
    FontsFile file;
    file.Write(R"(<font name="large" path="a.txt"/><alias name="menu" font="large"/><other/>)");
    int steps = 0;
    Fonts fonts(true, [&] { ++steps; });
    // The font and the alias make 2; the unknown element is left out. With true as the first
    // argument no step is reported and nothing enters the registry.
    EXPECT_EQ(fonts.GetCount(), 2);
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(gFontRegistry.Size(), 0u);
}

TEST(FontRegistryTest, TheEmptyNameAndAliasesAreIndependentCopies) {
    FontsFile file;
    file.Write(R"(<font name="large" path="a.txt" red="10" green="20" blue="30" alpha="40"/>
                  <font name="small" path="a.txt" line-spacing-offset="7"/>
                  <alias name="menu" font="large"/>
                  <alias name="ghost" font="nowhere"/>)");
    Fonts fonts(false);
    // Three names are entered by the elements and the empty one comes with the first font; the
    // alias to an unknown font adds none.
    EXPECT_EQ(gFontRegistry.Names(), (std::vector<std::wstring>{L"", L"large", L"menu", L"small"}));
    Font* first = gFontRegistry.Find(L"");
    Font* large = gFontRegistry.Find(L"large");
    Font* menu = gFontRegistry.Find(L"menu");
    EXPECT_NE(first, large);
    EXPECT_EQ(first->GetColor(), Color(10, 20, 30, 40));
    EXPECT_EQ(menu->GetColor(), Color(10, 20, 30, 40));
    // The alias started with the colour of its font but is an object of its own, so blackening it
    // must not reach "large".
    menu->SetColor(Color::Black);
    EXPECT_EQ(large->GetColor(), Color(10, 20, 30, 40));
    EXPECT_EQ(large->GetLineSpacingOffset(), 3.0f);
    // The attribute replaces the descriptor's offset and is not added to it: 7, not 3 + 7 = 10.
    EXPECT_EQ(gFontRegistry.Find(L"small")->GetLineSpacingOffset(), 7.0f);
    EXPECT_EQ(gFontRegistry.Find(L"small")->GetColor(), Color::White);
    ASSERT_EQ(fonts.GetWarnings().size(), 1u);
    EXPECT_EQ(fonts.GetWarnings()[0], L"fonts.xml: alias \"ghost\" names no font \"nowhere\"; skipped");
}

TEST(FontRegistryTest, ARedefinedNameFreesItsFontAndTheCacheStaysUsable) {
    FontsFile file;
    file.Write(R"(<font name="large" path="a.txt"/>
                  <font name="large" face="DejaVu Sans" size="10"/>
                  <font name="menu" path="a.txt"/>)");
    Fonts fonts(false);
    EXPECT_NE(dynamic_cast<SysFont*>(gFontRegistry.Find(L"large")), nullptr);
    EXPECT_EQ(gFontRegistry.Find(L"menu")->GetStringWidth(L"A"), 8.0f);
    // The empty name keeps its own copy of the first "large", so that reading of a.txt outlives
    // the replacement and "menu" can share it.
    EXPECT_EQ(FontsFile::DataOf(L"menu"), FontsFile::DataOf(L""));
}

TEST(FontRegistryTest, ADescriptorThatFailsStillEntersAndMeasuresNothing) {
    FontsFile file;
    CapturedParserErrors errors;
    WriteFile(file.folder.Path() / "fonts/bad.txt", "Nonsense;");
    file.Write(R"(<font name="bad" path="bad.txt"/><font name="missing" path="missing.txt"/>)");
    Fonts fonts(false);
    // Two fonts fail but a single parser error is captured, and both names are entered all the
    // same.
    EXPECT_EQ(errors.texts.size(), 1u);
    ASSERT_NE(gFontRegistry.Find(L"bad"), nullptr);
    ASSERT_NE(gFontRegistry.Find(L"missing"), nullptr);
    EXPECT_EQ(gFontRegistry.Find(L"bad")->GetStringWidth(L"A"), 0.0f);
}

TEST(FontRegistryTest, SystemFontsTakeTheirAttributesAndTwelvePointsWithoutASize) {
    FontsFile file;
    file.Write(R"(<font name="plain" face="DejaVu Sans"/>
                  <font name="fancy" face="DejaVu Sans" size="20" bold="true" italics="1" shadow="true"/>)");
    Fonts fonts(false);
    auto* plain = dynamic_cast<SysFont*>(gFontRegistry.Find(L"plain"));
    auto* fancy = dynamic_cast<SysFont*>(gFontRegistry.Find(L"fancy"));
    ASSERT_TRUE(plain && fancy);
    // Twelve points at 96 dots to the inch are 12 x 96 / 72 = 16 pixels; the minus sign marks an
    // em height as opposed to a cell height.
    EXPECT_EQ(plain->GetRequestedHeight(), -16);
    EXPECT_FALSE(plain->HasShadow());
    EXPECT_EQ(fancy->GetRequestedHeight(), -27);  // 20 x 96 / 72 = 26.67
    EXPECT_TRUE(fancy->IsBold() && fancy->IsItalic() && fancy->HasShadow());
}

// The requested height has the opposite sign of the size. 384 x 96 / 72 is exactly 512 and passes,
// 385 gives 513.3 and is cut; the largest int times 96 would not fit in 32 bits.
struct SizeCase {
    const char* name;
    const char* size;
    int requestedHeight;
    bool cut;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

// A glyph costs its em squared: sizes from content are cut to a 512-pixel em, and the log says which
// font was cut. A negative size asks for a cell height, cut the same way.
const SizeCase kSizeCases[] = {
    {"largest", "384", -512, false},
    {"just_past", "385", -512, true},
    {"huge", "12000", -512, true},
    {"huge_cell", "-12000", 512, true},
    {"int_max", "2147483647", -512, true},
};

class SystemFontSizeTest : public testing::TestWithParam<SizeCase> {};

TEST_P(SystemFontSizeTest, SizesPastTheLargestAreCutWithAWarning) {
    FontsFile file;
    file.Write(std::string(R"(<font name="big" face="DejaVu Sans" size=")") + GetParam().size + R"("/>)");
    Fonts fonts(false);
    auto* big = dynamic_cast<SysFont*>(gFontRegistry.Find(L"big"));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->GetRequestedHeight(), GetParam().requestedHeight);
    const std::vector<std::wstring> expected = {
        L"fonts.xml: font \"big\" size " + NarrowToWide(GetParam().size) +
        L" is past the largest, 512 pixels to the em; made at that"};
    // The whole list is compared, so a size that is not cut must leave no warning at all. The
    // warning quotes the size as written, not the one used.
    EXPECT_EQ(fonts.GetWarnings(), GetParam().cut ? expected : std::vector<std::wstring>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, SystemFontSizeTest, testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FontRegistryTest, LookupsDuringLoadingSeeWholeFonts) {
    FontsFile file;
    file.Write(R"(<font name="large" path="a.txt"/><alias name="menu" font="large"/>)");
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            // Duplicate hands the reader a copy of its own, which the loading thread cannot free
            // during the measurement. Null is accepted, because the name may not be entered yet.
            std::unique_ptr<Font> copy(gFontRegistry.Duplicate(L"menu"));
            if (copy) {
                EXPECT_EQ(copy->GetStringWidth(L"A"), 8.0f);
            }
        }
    });
    for (int i = 0; i < 20; ++i) Fonts fonts(false);
    // The flag has to be set before the join, or the reader would loop for ever.
    done = true;
    reader.join();
    EXPECT_EQ(gFontRegistry.Size(), 3u);
    ReleaseFonts();
    EXPECT_EQ(gFontRegistry.Size(), 0u);
}

}  // namespace
