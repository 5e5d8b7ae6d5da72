/*
 * Checks the reading of a localization file that mixes plain texts with lists of person names. The
 * texts go to the process-wide gLocalizedText, while the names stay in the CorvaneLocalization
 * object, grouped by type, for random picks. Clearing the object empties both, and its end clears
 * the texts as well.
 */
#include "gamedata/CorvaneLocalization.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/Random.h"
#include "data/LocalizedText.h"
#include "GamedataTestFiles.h"

namespace {

// A person outside a people element falls under the empty type, the two clerk lists join in input
// order, and a type with no persons gets no entry.
const char kTexts[] = R"(<localization>
  <person name="Stray"/>
  <id tag="hello" value="Hi[br]there"/>
  <people type="clerk"><person name="Ada"/><person name="Bo"/></people>
  <people type="guard"><person name="Cy"/></people>
  <people type="clerk"><person name="Di"/></people>
  <people type="empty"/>
  <title>Shop</title>
</localization>)";

TEST(CorvaneLocalizationTest, PeopleListsBesideTheTexts) {
    CorvaneLocalization texts;
    ASSERT_TRUE(ParseText(texts, kTexts));
    const CorvaneLocalization::PeopleTable expected = {
        {L"", {L"Stray"}}, {L"clerk", {L"Ada", L"Bo", L"Di"}}, {L"guard", {L"Cy"}}};
    EXPECT_EQ(texts.GetPeople(), expected);
    EXPECT_EQ(gLocalizedText.Get(L"hello"), L"Hi\nthere");
    EXPECT_EQ(gLocalizedText.Get(L"title"), L"Shop");
    EXPECT_EQ(texts.GetRandomPersonName(L"empty"), L"");
    EXPECT_EQ(texts.GetRandomPersonName(L"nobody"), L"");

    texts.Clear();
    EXPECT_TRUE(texts.GetPeople().empty());
    EXPECT_EQ(gLocalizedText.Size(), 0u);
    EXPECT_EQ(texts.GetRandomPeopleType(), L"");
}

TEST(CorvaneLocalizationTest, SeededDrawsReachEveryNameAndType) {
    CorvaneLocalization texts;
    ParseText(texts, kTexts);
    RandomReseed(1234);
    std::set<std::wstring> names, types;
    // With the seed fixed, the 60 rounds give the same draws in each run, so the test does not
    // depend on chance.
    for (int i = 0; i < 60; ++i) {
        names.insert(texts.GetRandomPersonName(L"clerk"));
        types.insert(texts.GetRandomPeopleType());
    }
    EXPECT_EQ(names, (std::set<std::wstring>{L"Ada", L"Bo", L"Di"}));
    EXPECT_EQ(types, (std::set<std::wstring>{L"", L"clerk", L"guard"}));

    // One draw each, reduced mod the count: the same seed gives the same names.
    RandomReseed(99);
    const std::wstring first = texts.GetRandomPersonName(L"clerk");
    RandomReseed(99);
    EXPECT_EQ(texts.GetRandomPersonName(L"clerk"), first);
    RandomReseed(99);
    const std::wstring clerks[] = {L"Ada", L"Bo", L"Di"};
    // After the same reseed, the raw number modulo 3 must be the index of the name drawn, with
    // clerks in input order.
    EXPECT_EQ(first, clerks[gRandom.Next() % 3]);
}

TEST(CorvaneLocalizationTest, LoadReadsThePropertiesFolderAndTheEndClearsTheTexts) {
    ScratchWorkingFolder here;
    WriteFile(here.Path() / "properties/localization.xml", kTexts);
    {
        CorvaneLocalization texts;
        EXPECT_TRUE(texts.Load());
        EXPECT_TRUE(texts.IsLoaded());
        EXPECT_EQ(texts.GetPeople().size(), 3u);
    }
    EXPECT_EQ(gLocalizedText.Size(), 0u);
}

}  // namespace
