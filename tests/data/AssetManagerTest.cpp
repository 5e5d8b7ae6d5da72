/*
 * Runs the asset manager's two list passes against in-memory loaders and checks which names end up
 * registered, then repeats the list load with real image files. The fixture writes a scratch asset
 * list, runs a startup pass and then a game pass, and each test starts from that state, looking
 * names up through static calls. The fake loaders record loads, flags and releases in one shared
 * record, which the tests compare with the registry. Order matters: the record must be reachable
 * before a loader runs, and the registry is emptied before the earlier loaders return.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "DataTestFiles.h"
#include "data/AssetLoaders.h"
#include "data/AssetManager.h"
#include "data/PakInterface.h"
#include "render/ImageAssets.h"
#include "render/ImageAtlasPiece.h"
#include "render/ImageSurface.h"

namespace {

// The list every test reads: resident groups, counted game entries, dynamic folders and aliases.
const char* const kAssetList = R"(<assets>
<dynamic path="dyn"/>
<intro/>
<image path="images" name="intro_logo"/>
<sound path="sounds" name="intro_jingle"/>
<persistent/>
<image path="images" name="cursor" singleframe="true"/>
<game files="7"/>
<image path="images" name="plain"/>
<image path="images" name="cels" cols="4" rows="2" premultiply="false" minsubdivide="true"/>
<image path="images" name="pal" singleframe="palette"/>
<image path="images" name="wide" format="A8R8G8B8"/>
<image path="images" name="small" format="A4R4G4B4"/>
<image path="images" name="sheet">
  <piece name="sheet" cols="2"><frame width="8" height="8" source-width="8" source-height="8"/>
    <frame width="8" height="8" source-x="8" source-width="8" source-height="8"/></piece>
  <piece name="button"><frame width="4" height="4" source-y="8" source-width="4" source-height="4"/></piece>
</image>
<image path="images" name="broken"/>
<image path="images/dyn" name="shelf"/>
<image path="images/dyn" name="atlas2"><piece name="hat"/></image>
<image path="images/dyn" name="unreadable"/>
<sound path="sounds" name="click"/>
<sound path="sounds" name="bad"/>
<sound path="sounds/dyn" name="later"/>
<track path="sounds/music/a" name="both"/>
<track path="sounds/music" name="onlymp3"/>
<track path="sounds/music" name="neither"/>
<track path="sounds/dyn" name="dyntrack"/>
<alias name="plain2" image="plain"/>
<alias name="shelf2" image="shelf"/>
<alias name="click2" sound="click"/>
<alias name="later2" sound="later"/>
<alias name="button2" image="button"/>
</assets>)";

// Fake loaders: images become bare surfaces (atlases when the definition has pieces), files whose
// name contains "broken", "unreadable" or "bad" fail, tracks exist only as listed.
struct FakeAssets {
    // Taken by the image, track and release callbacks, because one test loads and unloads on a
    // second thread. Test bodies read the record without it, which works because the threaded test
    // never looks at these fields.
    std::mutex lock;
    // Keyed by the image's own name, never by an alias, and filled only when a load succeeds. That
    // is why alias rows in the table below leave their flags unchecked.
    std::map<std::wstring, int> imageFlags;
    std::map<std::wstring, bool> imagePremultiply;
    // A multiset, so that loading one path twice gives a count of 2; the tests for failed loads
    // and for load-once rely on exact counts.
    std::multiset<std::string> imageLoads;
    std::set<int> releasedSounds, releasedTracks;
    // Full paths with extension, as the track loader receives them. "both" is found as .ogg,
    // "onlymp3" is found only when .mp3 is tried as well, and "neither" is left out so that its
    // load fails.
    std::set<std::string> trackFiles{"sounds/music/a/both.ogg", "sounds/music/onlymp3.mp3",
                                     "sounds/dyn/dyntrack.ogg"};
    // Keeps repeats and call order, as the test compares the whole sequence.
    std::vector<std::wstring> volumeGroups;
    int progress = 0;
};

// The fake loaders capture nothing and reach their record through this pointer without a null
// check, so it must be set for as long as they are installed.
FakeAssets* gFake = nullptr;

AssetLoaders FakeLoaders() {
    AssetLoaders loaders;
    loaders.createImage = [](const ImageDefinition& d) -> Image* {
        std::lock_guard<std::mutex> guard(gFake->lock);
        // Recorded before the failure check, so an attempt that returns null is counted too.
        gFake->imageLoads.insert(d.path);
        if (d.path.find("broken") != std::string::npos || d.path.find("unreadable") != std::string::npos)
            return nullptr;
        gFake->imageFlags[d.name] = d.flags;
        gFake->imagePremultiply[d.name] = d.premultiply;
        // The bare pointer goes to the caller and the fake keeps no copy, so tests judge lifetime
        // through the registry alone.
        auto* surface = new ImageSurface();
        std::vector<AtlasPieceInfo> pieces;
        // Name, columns and rows are carried over; the frame rectangles from the list are not, so
        // frame geometry cannot be tested with these atlases.
        for (const AssetPiece& p : d.pieces) pieces.push_back({p.name, p.columns, p.rows, 0, {}});
        // Skipped when there are no pieces, so an ordinary image stays a plain surface instead of
        // becoming an atlas with nothing in it.
        if (!pieces.empty()) surface->SetAtlasPieces(std::move(pieces));
        return surface;
    };
    // Needs no lock, since it looks only at its argument. "sounds/bad" gives false and
    // "sounds/click" gives true.
    loaders.loadSound = [](int, const SoundDefinition& d) { return d.path.find("bad") == std::string::npos; };
    loaders.releaseSound = [](int id) {
        std::lock_guard<std::mutex> guard(gFake->lock);
        gFake->releasedSounds.insert(id);
    };
    loaders.loadTrack = [](int, const std::string& path, const std::wstring&) {
        std::lock_guard<std::mutex> guard(gFake->lock);
        // False here makes the manager try another extension or, when none is left, record the
        // track as failed.
        return gFake->trackFiles.count(path) > 0;
    };
    loaders.releaseTrack = [](int id) {
        std::lock_guard<std::mutex> guard(gFake->lock);
        gFake->releasedTracks.insert(id);
    };
    loaders.advanceProgress = [] { ++gFake->progress; };
    loaders.ensureNamedVolume = [](const std::wstring& group) { gFake->volumeGroups.push_back(group); };
    return loaders;
}

// Gives each test a registry filled by both passes: intro and persistent entries from the first,
// non-dynamic game entries from the second. Dynamic entries are defined at that point but not
// loaded.
class AssetManagerTest : public testing::Test {
protected:
    void SetUp() override {
        // Comes first because the loads further down already write to the record.
        gFake = &m_fake;
        SetAssetImageKinds(&ImageAssetKinds());
        m_previous = SetAssetLoaders(FakeLoaders());
        // The registries are static and outlive a test, so whatever an earlier test left has to go
        // before the list is read.
        AssetManager::ForgetAll();
        WriteScratchFile("properties/assets.xml", kAssetList);
        // The list was written under the scratch folder, so both passes have to run with that as
        // the working folder.
        WorkingFolder here(ScratchFolder());
        AssetManager startup(true);
        startup.Load();
        m_startupSteps = startup.GetStepCount();
        // Read between the two passes. The counter is not reset, so this value is what lets a test
        // credit the later total to the game pass.
        m_startupProgress = m_fake.progress;
        AssetManager game(false);
        game.Load();
    }
    void TearDown() override {
        // The registry is emptied while the fake loaders and their record are still in place;
        // clearing the pointer earlier would leave any loader call with a null record.
        AssetManager::ForgetAll();
        SetAssetLoaders(m_previous);
        gFake = nullptr;
    }

    FakeAssets m_fake;
    AssetLoaders m_previous;
    int m_startupSteps = 0;
    int m_startupProgress = 0;
};

// What one name looks like after both passes.
enum class Kind { Image, Sound, Track };
struct RegistryCase {
    // Also becomes the suffix of the generated test name, so it must be unique and hold only
    // letters, digits or underscores.
    const char* name;
    Kind kind;
    const wchar_t* key;
    bool present;   // image registered / sound or track registered with an id > 0
    int value;      // image: expected load flags (-1 unchecked); sound/track: -1 for a failed load
};
// Found by argument-dependent lookup, so it has to stay in the namespace of RegistryCase; without
// it a failing case would be printed as raw bytes.
void PrintTo(const RegistryCase& c, std::ostream* os) { *os << c.name; }

// Each row names an entry of the list above. Absent rows cover three causes: the load failed
// ("broken"), the entry is dynamic and not yet requested ("shelf"), or an alias points at such an
// entry ("shelf2"). A piece of a loaded atlas counts as loaded, so "button2" resolves.
const RegistryCase kRegistryCases[] = {
    {"IntroImageLoaded", Kind::Image, L"intro_logo", true, 0},
    {"PersistentSingleFrame", Kind::Image, L"cursor", true, 0x09},
    {"PlainGameImage", Kind::Image, L"plain", true, 0},
    {"MinSubdivide", Kind::Image, L"cels", true, 0x01},
    {"Palette", Kind::Image, L"pal", true, 0x59},
    {"Format32", Kind::Image, L"wide", true, 0x20},
    {"Format16", Kind::Image, L"small", true, 0x40},
    {"AtlasCarriesSuffix", Kind::Image, L"sheet____ATLAS", true, 0},
    {"FailedImageUnregistered", Kind::Image, L"broken", false, -1},
    {"DynamicImageNotLoaded", Kind::Image, L"shelf", false, -1},
    {"DynamicPieceNotLoaded", Kind::Image, L"hat", false, -1},
    {"AliasOfLoadedImage", Kind::Image, L"plain2", true, -1},
    {"AliasOfUnloadedImageEmpty", Kind::Image, L"shelf2", false, -1},
    {"AliasOfAtlasPiece", Kind::Image, L"button2", true, -1},
    {"IntroSound", Kind::Sound, L"intro_jingle", true, 0},
    {"GameSound", Kind::Sound, L"click", true, 0},
    {"SoundAlias", Kind::Sound, L"click2", true, 0},
    {"FailedSoundMinusOne", Kind::Sound, L"bad", true, -1},
    {"DynamicSoundNotLoaded", Kind::Sound, L"later", false, 0},
    {"AliasOfDynamicSoundNotYet", Kind::Sound, L"later2", false, 0},
    {"TrackOgg", Kind::Track, L"both", true, 0},
    {"TrackMp3Fallback", Kind::Track, L"onlymp3", true, 0},
    {"TrackNeitherMinusOne", Kind::Track, L"neither", true, -1},
    {"DynamicTrackNotLoaded", Kind::Track, L"dyntrack", false, 0},
};

// The fixture already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class AssetRegistryTableTest : public AssetManagerTest, public testing::WithParamInterface<RegistryCase> {};

TEST_P(AssetRegistryTableTest, RegistryAfterBothPasses) {
    const RegistryCase& c = GetParam();
    if (c.kind == Kind::Image) {
        Image* image = AssetManager::GetImage(c.key);
        EXPECT_EQ(image != nullptr, c.present);
        if (c.present && c.value >= 0) {
            EXPECT_EQ(m_fake.imageFlags[c.key], c.value);
        }
        return;
    }
    int id = c.kind == Kind::Sound ? AssetManager::GetSoundId(c.key) : AssetManager::GetTrackId(c.key);
    // A sound that was never loaded and one whose load failed both read as -1, so the two kinds of
    // row share this check.
    if (!c.present || c.value == -1) {
        EXPECT_EQ(id, -1);
    } else {
        EXPECT_GT(id, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AssetRegistryTableTest, testing::ValuesIn(kRegistryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AssetManagerTest, StartupPassCountsFilesAndStopsAndGamePassAdvancesPerAsset) {
    // The files attribute is taken as it stands: the list says 7, although the game pass goes on
    // to advance 12 times. The startup pass stops at that element, which is why its progress stays
    // 0.
    EXPECT_EQ(m_startupSteps, 7);
    EXPECT_EQ(m_startupProgress, 0);
    // Game pass: 7 listed images (the broken one too), 2 sounds, 3 tracks; dynamic ones not.
    EXPECT_EQ(m_fake.progress, 12);
    // Premultiplying is on unless the entry turns it off: "cels" does so, "plain" says nothing.
    EXPECT_FALSE(m_fake.imagePremultiply[L"cels"]);
    EXPECT_TRUE(m_fake.imagePremultiply[L"plain"]);
    // One call for each track in list order, using the folder after "sounds": "sounds/music/a"
    // gives "music", not "a". The closing "dyn" shows that a dynamic track gets its group when it
    // is listed, before it is loaded.
    EXPECT_EQ(m_fake.volumeGroups, (std::vector<std::wstring>{L"music", L"music", L"music", L"dyn"}));
}

// With no files attribute the entries are counted instead: x, s and y make 3. Track t lies in a
// dynamic folder and is left out, and piece p belongs to y, so it adds nothing.
TEST_F(AssetManagerTest, StartupPassWithoutFilesCountsNonDynamicGameEntries) {
    WriteScratchFile("properties/assets.xml",
                     R"(<assets><dynamic path="dyn"/><game/><image path="a" name="x"/><sound path="a" name="s"/>
                     <track path="a/dyn" name="t"/><image path="a" name="y"><piece name="p"/></image></assets>)");
    WorkingFolder here(ScratchFolder());
    AssetManager startup(true);
    startup.Load();
    EXPECT_EQ(startup.GetStepCount(), 3);
    // Counting does not load: game entries wait for the second pass.
    EXPECT_EQ(AssetManager::GetImage(L"x"), nullptr);
}

// The "sheet" image has a piece of the same name. The piece takes the plain name and the atlas
// moves to the suffixed one, so both can be looked up.
TEST_F(AssetManagerTest, AtlasPiecesAreRegisteredUnderPlainNames) {
    Image* atlas = AssetManager::GetImage(L"sheet____ATLAS");
    auto* piece = dynamic_cast<ImageAtlasPiece*>(AssetManager::GetImage(L"sheet"));
    auto* button = dynamic_cast<ImageAtlasPiece*>(AssetManager::GetImage(L"button"));
    ASSERT_NE(atlas, nullptr);
    ASSERT_NE(piece, nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(piece->GetSurface(), atlas);
    EXPECT_EQ(button->Info().name, L"button");
    // Releasing one piece frees the atlas with every piece, not the siblings alone.
    AssetManager::ReleaseImage(L"button");
    // Only names are looked up from here on, because the pointers fetched above refer to freed
    // images.
    for (const wchar_t* name : {L"sheet____ATLAS", L"sheet", L"button"})
        EXPECT_EQ(AssetManager::GetImage(name), nullptr) << name;
}

TEST_F(AssetManagerTest, DynamicSetLoadsAndUnloadsWithFreshIds) {
    AssetSet set;
    // "hat" is a piece of "atlas2", which the set does not mention; asking for the piece has to
    // bring in the whole atlas, and unloading it has to take the atlas away again.
    set.m_images = {L"shelf", L"hat"};
    set.m_sounds = {L"later"};
    set.m_tracks = {L"dyntrack"};
    EXPECT_TRUE(AssetManager::IsImageDefined(L"hat", true));
    EXPECT_TRUE(AssetManager::IsSoundDefined(L"later"));
    AssetManager::LoadAssetSet(set);
    EXPECT_NE(AssetManager::GetImage(L"shelf"), nullptr);
    EXPECT_NE(AssetManager::GetImage(L"atlas2"), nullptr);
    EXPECT_NE(AssetManager::GetImage(L"hat"), nullptr);
    // With true as second argument the answer covers only what is still waiting to be loaded, so
    // it turns false once the piece is there.
    EXPECT_FALSE(AssetManager::IsImageDefined(L"hat", true));
    // The ids are kept in locals because the lookup gives -1 after the unload, and the release
    // record is checked against the old values.
    int sound = AssetManager::GetSoundId(L"later");
    int track = AssetManager::GetTrackId(L"dyntrack");
    EXPECT_GT(sound, 0);
    EXPECT_GT(track, 0);
    // Every listed sound has its own id.
    std::set<int> ids{AssetManager::GetSoundId(L"intro_jingle"), AssetManager::GetSoundId(L"click"), sound};
    // Equal ids would collapse in the set and give a size below 3.
    EXPECT_EQ(ids.size(), 3u);

    AssetManager::UnloadAssetSet(set);
    EXPECT_EQ(AssetManager::GetImage(L"hat"), nullptr);
    EXPECT_EQ(AssetManager::GetImage(L"atlas2"), nullptr);
    EXPECT_EQ(AssetManager::GetSoundId(L"later"), -1);
    EXPECT_EQ(AssetManager::GetTrackId(L"dyntrack"), -1);
    EXPECT_TRUE(m_fake.releasedSounds.count(sound));
    EXPECT_TRUE(m_fake.releasedTracks.count(track));
}

// What the list loaded at once has no definition to come back from: releasing a set that names it
// (directly, through an alias or as an atlas piece) leaves it for the whole run.
TEST_F(AssetManagerTest, UnloadLeavesWhatTheListLoadedAtOnce) {
    Image* plain = AssetManager::GetImage(L"plain");
    Image* button = AssetManager::GetImage(L"button");
    const int click = AssetManager::GetSoundId(L"click");
    const int both = AssetManager::GetTrackId(L"both");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(button, nullptr);
    AssetSet set;
    set.m_images = {L"plain", L"plain2", L"button"};
    set.m_sounds = {L"click2"};
    set.m_tracks = {L"both"};
    AssetManager::UnloadAssetSet(set);
    // Loading the same set again must not create second copies either, so the pointers and ids are
    // compared after both calls.
    AssetManager::LoadAssetSet(set);
    EXPECT_EQ(AssetManager::GetImage(L"plain"), plain);
    EXPECT_EQ(AssetManager::GetImage(L"plain2"), plain);
    EXPECT_EQ(AssetManager::GetImage(L"button"), button);
    EXPECT_EQ(AssetManager::GetSoundId(L"click"), click);
    EXPECT_EQ(AssetManager::GetTrackId(L"both"), both);
    // Unchanged ids alone would not reveal a release of the underlying sound, so the loader's own
    // record is checked too.
    EXPECT_TRUE(m_fake.releasedSounds.empty());
    EXPECT_TRUE(m_fake.releasedTracks.empty());
}

// What the kept set names stays, also where the released set reaches it through an alias; the rest
// goes.
TEST_F(AssetManagerTest, UnloadSparesWhatTheKeptSetNames) {
    AssetSet set;
    // Aliases are followed on both sides: "shelf2" here meets "shelf" in the kept set, and "later"
    // here meets "later2" there. "hat" and the track have no counterpart and are released.
    set.m_images = {L"shelf2", L"hat"};
    set.m_sounds = {L"later"};
    set.m_tracks = {L"dyntrack"};
    AssetManager::LoadAssetSet(set);
    Image* shelf = AssetManager::GetImage(L"shelf");
    const int later = AssetManager::GetSoundId(L"later");
    const int track = AssetManager::GetTrackId(L"dyntrack");
    ASSERT_NE(shelf, nullptr);
    AssetSet keep;
    keep.m_images = {L"shelf"};
    keep.m_sounds = {L"later2"};
    AssetManager::UnloadAssetSet(set, keep);
    EXPECT_EQ(AssetManager::GetImage(L"shelf"), shelf);
    EXPECT_EQ(AssetManager::GetImage(L"hat"), nullptr);
    EXPECT_EQ(AssetManager::GetSoundId(L"later"), later);
    EXPECT_EQ(AssetManager::GetTrackId(L"dyntrack"), -1);
    EXPECT_TRUE(m_fake.releasedTracks.count(track));
}

TEST_F(AssetManagerTest, FailedLoadsEndAndAreReportedMissing) {
    AssetSet set;
    // Three outcomes in one set: "unreadable" is defined but its loader returns null, "nowhere"
    // has no definition, and "shelf" loads normally despite the other two.
    set.m_images = {L"unreadable", L"nowhere", L"shelf"};
    std::vector<std::wstring> missing;
    AssetManager::LoadAssetSet(set, nullptr, true, &missing);
    // Exactly one attempt: a failed image must not be retried within the same call, or loading
    // might never end.
    EXPECT_EQ(m_fake.imageLoads.count("images/dyn/unreadable"), 1u);
    // The missing names come out in name order, not in the order they were written above.
    EXPECT_EQ(missing, (std::vector<std::wstring>{L"nowhere", L"unreadable"}));
    EXPECT_NE(AssetManager::GetImage(L"shelf"), nullptr);
}

TEST_F(AssetManagerTest, AliasOfDynamicImageResolvesOnLoadAndGoesWithRelease) {
    AssetSet set;
    // Only the alias is requested; its target is loaded and both names give the same image.
    set.m_images = {L"shelf2"};
    AssetManager::LoadAssetSet(set);
    Image* shelf = AssetManager::GetImage(L"shelf");
    ASSERT_NE(shelf, nullptr);
    EXPECT_EQ(AssetManager::GetImage(L"shelf2"), shelf);
    AssetManager::ReleaseImage(L"shelf");
    EXPECT_EQ(AssetManager::GetImage(L"shelf2"), nullptr);
    EXPECT_EQ(AssetManager::GetImage(L"plain2"), AssetManager::GetImage(L"plain"));
    // A direct release frees even an image the list loaded at once, unlike unloading a set that
    // names it. The alias must not keep pointing at the freed image.
    AssetManager::ReleaseImage(L"plain");
    EXPECT_EQ(AssetManager::GetImage(L"plain2"), nullptr);
}

// Before the load the alias reads as -1. Loading or unloading through the alias acts on its
// target, and both names show the same id afterwards.
TEST_F(AssetManagerTest, AliasOfDynamicSoundTakesItsIdOnceLoaded) {
    AssetSet set;
    set.m_sounds = {L"later2"};
    AssetManager::LoadAssetSet(set);
    const int later = AssetManager::GetSoundId(L"later");
    EXPECT_GT(later, 0);
    EXPECT_EQ(AssetManager::GetSoundId(L"later2"), later);
    AssetManager::UnloadAssetSet(set);
    EXPECT_EQ(AssetManager::GetSoundId(L"later"), -1);
    EXPECT_EQ(AssetManager::GetSoundId(L"later2"), -1);
    AssetManager::LoadAssetSet(set);  // again after the release: the alias follows
    EXPECT_GT(AssetManager::GetSoundId(L"later2"), 0);
    EXPECT_EQ(AssetManager::GetSoundId(L"later2"), AssetManager::GetSoundId(L"later"));
}

// A name listed again replaces the registry entry; the earlier image stays usable for whoever took
// it (the sanitizers see any use after free), and the earlier sound id is freed in the mixer.
TEST_F(AssetManagerTest, NameListedAgainReplacesWithoutFreeingWhatIsInUse) {
    // Drops what the fixture loaded, so that only the short list below fills the registry.
    AssetManager::ForgetAll();
    WriteScratchFile("properties/assets.xml",
                     R"(<assets><persistent/><image path="a" name="dup"/><sound path="a" name="ding"/>
                     <game/><image path="b" name="dup"/><image path="b" name="sheet"><piece name="sheet"/>
                     <piece name="dup"/></image><sound path="b" name="ding"/></assets>)");
    WorkingFolder here(ScratchFolder());
    // Loads the persistent "dup" and "ding". The game pass then lists "dup" twice more, first as
    // an image and then as a piece of "sheet", so the name is replaced two times and ends as the
    // piece.
    AssetManager(true).Load();
    Image* first = AssetManager::GetImage(L"dup");
    const int firstDing = AssetManager::GetSoundId(L"ding");
    ASSERT_NE(first, nullptr);
    AssetManager(false).Load();
    Image* piece = AssetManager::GetImage(L"dup");
    ASSERT_NE(piece, nullptr);
    EXPECT_NE(piece, first);
    EXPECT_NE(dynamic_cast<ImageAtlasPiece*>(piece), nullptr) << "the last listing wins";
    EXPECT_EQ(first->m_path, "");  // still alive: the fake surfaces carry no path
    EXPECT_EQ(first->GetWidth(), 0);
    EXPECT_TRUE(m_fake.releasedSounds.count(firstDing));
    // Ids keep rising and a released one is not handed out again here, so a stale id cannot refer
    // to the new sound.
    EXPECT_GT(AssetManager::GetSoundId(L"ding"), firstDing);
}

TEST_F(AssetManagerTest, ReleaseQueuesFreeTheIntroGroupOnly) {
    // Read before the queues run, since the name no longer leads to the id afterwards. Intro
    // assets outlive both passes and go only with this call, while the persistent "cursor" stays.
    int jingle = AssetManager::GetSoundId(L"intro_jingle");
    AssetManager::ProcessReleaseQueues();
    EXPECT_EQ(AssetManager::GetImage(L"intro_logo"), nullptr);
    EXPECT_EQ(AssetManager::GetSoundId(L"intro_jingle"), -1);
    EXPECT_TRUE(m_fake.releasedSounds.count(jingle));
    EXPECT_NE(AssetManager::GetImage(L"cursor"), nullptr);
}

// The flag is already set on entry, so neither the image nor the sound may be loaded. It is passed
// by address and has to outlive the call.
TEST_F(AssetManagerTest, StopFlagEndsLoadingBeforeAnything) {
    std::atomic<bool> stop{true};
    AssetSet set;
    set.m_images = {L"shelf"};
    set.m_sounds = {L"later"};
    AssetManager::LoadAssetSet(set, &stop);
    EXPECT_EQ(AssetManager::GetImage(L"shelf"), nullptr);
    EXPECT_EQ(AssetManager::GetSoundId(L"later"), -1);
}

TEST_F(AssetManagerTest, CollectMatchingFindsDynamicDefinitions) {
    AssetSet set;
    // The text is matched against the path, not the bare name: "hat" is found through the folder
    // of its atlas. "plain" lies outside that folder.
    AssetManager::CollectAssetsMatching(set, L"dyn/");
    EXPECT_TRUE(set.m_images.count(L"shelf"));
    EXPECT_TRUE(set.m_images.count(L"hat"));
    EXPECT_TRUE(set.m_sounds.count(L"later"));
    EXPECT_TRUE(set.m_tracks.count(L"dyntrack"));
    EXPECT_FALSE(set.m_images.count(L"plain"));
}

// "loose" is not in the list, so its path comes with the call. The second call returns the
// registered image without reaching the loader again.
TEST_F(AssetManagerTest, GetOrLoadImageLoadsOnceAndReleaseAllFreesEverything) {
    Image* first = AssetManager::GetOrLoadImage(L"loose", "images/loose");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(AssetManager::GetOrLoadImage(L"loose", "images/loose"), first);
    EXPECT_EQ(m_fake.imageLoads.count("images/loose"), 1u);
    // Goes further than the release queues: persistent, game and separately loaded images all go,
    // and so do aliases, sounds and tracks.
    AssetManager::ReleaseAll();
    for (const wchar_t* name : {L"loose", L"plain", L"plain2", L"sheet", L"cursor"})
        EXPECT_EQ(AssetManager::GetImage(name), nullptr) << name;
    EXPECT_EQ(AssetManager::GetSoundId(L"click"), -1);
    EXPECT_EQ(AssetManager::GetTrackId(L"both"), -1);
}

// The loading thread fills the registries while the main thread looks names up; under the
// thread sanitizer this shows any access without the registry's lock.
TEST_F(AssetManagerTest, LoadingThreadAndMainThreadLookupsShareTheRegistries) {
    AssetSet set;
    AssetManager::CollectAssetsMatching(set, L"dyn/");
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int i = 0; i < 20; ++i) {
            AssetManager::LoadAssetSet(set);
            AssetManager::UnloadAssetSet(set);
        }
        // The rounds above end with an unload, so one more load leaves "hat" registered for the
        // final check.
        AssetManager::LoadAssetSet(set);
        done = true;
    });
    int seen = 0;
    // At least one round, however soon a busy machine lets the loader finish.
    do {
        // Only tested for null, never dereferenced. "plain" was loaded by the list, so the unloads
        // on the other thread leave it alone and each round should find it.
        if (AssetManager::GetImage(L"plain")) ++seen;
        (void)AssetManager::IsImageDefined(L"hat", true);
        (void)AssetManager::GetSoundId(L"later");
        (void)AssetManager::GetTrackId(L"dyntrack");
    } while (!done);
    // Must come before any assertion that can return early: destroying a joinable thread ends the
    // program, and the thread uses locals of this test by reference.
    loader.join();
    EXPECT_GT(seen, 0);
    EXPECT_NE(AssetManager::GetImage(L"hat"), nullptr);
}

// The demo list with the real image loader, from the packed main.pak and from the loose folder:
// every image form the list uses comes out as listed.
class AssetContentTest : public testing::TestWithParam<bool> {};

TEST_P(AssetContentTest, LoadsEveryDemoImageForm) {
    // Declared before the loads and kept to the end of the test, so a mounted archive stays
    // available throughout.
    PakInterface pak;
    std::string folder = CORVANE_SOURCE_DIR "/content";
    if (GetParam()) {
        std::string error;
        ASSERT_TRUE(pak.MountArchive(CORVANE_BINARY_DIR "/main.pak", &error)) << error;
        // The pak run works from the scratch folder instead of the content folder, so the loose
        // demo files are not under the working folder.
        folder = ScratchFolder();
    }
    WorkingFolder here(folder);
    SetAssetImageKinds(&ImageAssetKinds());
    AssetLoaders previous = SetAssetLoaders(WithImageFiles(DefaultAssetLoaders()));
    AssetManager::ReleaseAll();
    // Set up before the first pass so that it catches errors from both; the demo list has to parse
    // without one.
    CapturedParserErrors shown;
    AssetManager startup(true);
    startup.Load();
    AssetManager game(false);
    game.Load();
    EXPECT_TRUE(shown.texts.empty());
    EXPECT_EQ(startup.GetStepCount(), 5);

    Image* cels = AssetManager::GetImage(L"demo_cels");
    ASSERT_NE(cels, nullptr);
    EXPECT_EQ(cels->CelCount(), 8);
    EXPECT_EQ(cels->GetCelWidth(), 16);
    // A second name for the same image: the pointers are equal, so no copy was made.
    EXPECT_EQ(AssetManager::GetImage(L"demo_shirts"), cels);

    Image* atlas = AssetManager::GetImage(L"demo_atlas____ATLAS");
    ASSERT_NE(atlas, nullptr);
    EXPECT_TRUE(atlas->IsAtlas());
    auto* coin = dynamic_cast<ImageAtlasPiece*>(AssetManager::GetImage(L"demo_atlas"));
    auto* tag = dynamic_cast<ImageAtlasPiece*>(AssetManager::GetImage(L"demo_tag"));
    ASSERT_NE(coin, nullptr);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(coin->CelCount(), 2);
    EXPECT_EQ(tag->GetCelWidth(), 4);

    // Unlike the table test, this reads the flags from the finished image, not from the definition
    // handed to a loader. 0x21 is 0x20 and 0x01 together.
    const std::pair<const wchar_t*, int> flags[] = {
        {L"demo_single", 0x09}, {L"demo_palette", 0x59}, {L"demo_small", 0x40}, {L"demo_wide", 0x21}};
    for (const auto& [name, expected] : flags) {
        Image* image = AssetManager::GetImage(name);
        ASSERT_NE(image, nullptr) << name;
        EXPECT_EQ(image->GetFlags(), expected) << name;
    }
    Image* masked = AssetManager::GetImage(L"demo_masked");
    ASSERT_NE(masked, nullptr);
    // The shift leaves the top byte of the 32-bit pixel: 0 in the corner and 0xFF at (8, 8), so
    // the mask has reached the image.
    EXPECT_EQ(masked->GetPixel(0, 0, 0) >> 24, 0u);
    EXPECT_EQ(masked->GetPixel(8, 8, 0) >> 24, 0xFFu);

    // The images go while the loaders that made them are still installed; only then are the
    // earlier loaders put back.
    AssetManager::ReleaseAll();
    SetAssetLoaders(previous);
}

// Bool() supplies false and true, which become the Loose and Pak runs.
INSTANTIATE_TEST_SUITE_P(Sources, AssetContentTest, testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Pak" : "Loose"); });

}  // namespace
