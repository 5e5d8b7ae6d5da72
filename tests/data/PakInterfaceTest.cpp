/*
 * Checks the archive reader against real bytes: a fixture folder is packed and mounted, and what
 * comes back through reads, seeks, name lookups and searches is compared with the files on disk.
 * PakWriter builds small archives in memory for the damage, patch and file time tests. A handle's
 * file member tells the two sources apart: null for an archived entry, set for a loose file. The
 * free Pak functions work through the first living PakInterface, or as plain stdio when there is
 * none.
 */
#include "data/PakInterface.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "DataTestFiles.h"
#include "data/PakFormat.h"
#include "data/PakWriter.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFixtureFolder = fs::path(CORVANE_FIXTURES) / "data" / "pak";

// Relative name with '/' -> bytes, for every file of the fixture folder.
std::map<std::string, std::string> FixtureFiles() {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(kFixtureFolder)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), kFixtureFolder).generic_string()] = ReadFile(entry.path());
    }
    return files;
}

// Predicts what GetLine and GetChar return for an archived file, since both drop carriage returns
// while Read keeps them.
std::string WithoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// An element size of 1 makes the returned count a byte count, so a partly filled last block is
// still appended whole. The loop ends at the first read that yields 0.
std::string ReadAll(PakInterface& pak, PakFileHandle* handle) {
    std::string bytes;
    char block[37];  // odd size: reads end in the middle of entries
    while (size_t n = pak.Read(block, 1, sizeof block, handle)) bytes.append(block, n);
    return bytes;
}

// The fixture folder packed by the real tool into main.pak of a scratch folder, mounted.
class PakTest : public testing::Test {
protected:
    // Runs the packing tool as a separate process, so the archive format is tested from end to
    // end. The paths are quoted for the shell, and a nonzero exit status stops the test before the
    // mount. The relative name main.pak works because m_scratch has already made its folder the
    // current one.
    void SetUp() override {
        std::string command = std::string(CORVANE_MAKEPAK) + " '" + kFixtureFolder.string() + "' '" +
                              (m_scratch.Path() / "main.pak").string() + "' > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::string error;
        ASSERT_TRUE(m_pak.MountArchive("main.pak", &error)) << error;
    }

    // Declared before m_pak, so the folder is in place first and is given up after the archive
    // reader is gone.
    ScratchWorkingFolder m_scratch;
    PakInterface m_pak;
};

// One handle per file passes through all the readers, with a seek to 0 between them, so state left
// over from one reader would show up in the next.
TEST_F(PakTest, EveryFileReadsBackThroughReadGetLineGetCharAndSeeks) {
    for (const auto& [name, bytes] : FixtureFiles()) {
        SCOPED_TRACE(name);
        PakFileHandle* handle = m_pak.Open(name, "rb");
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(handle->file, nullptr) << "must come from the archive";
        EXPECT_EQ(ReadAll(m_pak, handle), bytes);
        EXPECT_TRUE(m_pak.AtEnd(handle));

        // Lines: carriage returns dropped, line feeds kept, a short buffer splits long lines.
        // (A line is a C string, so files holding NUL bytes are checked by GetChar alone.)
        if (bytes.find('\0') == std::string::npos) {
            m_pak.Seek(handle, 0, SEEK_SET);
            std::string lines;
            // Holds seven characters and the terminator, so longer lines arrive in pieces that
            // have to join up without loss.
            char line[8];
            while (m_pak.GetLine(line, sizeof line, handle)) lines += line;
            EXPECT_EQ(lines, WithoutCarriageReturns(bytes));
        }

        m_pak.Seek(handle, 0, SEEK_SET);
        std::string chars;
        // The result stays an int until it has been compared, which keeps a 0xFF byte apart from
        // EOF.
        for (int c; (c = m_pak.GetChar(handle)) != EOF;) chars.push_back(static_cast<char>(c));
        EXPECT_EQ(chars, WithoutCarriageReturns(bytes));

        const long size = static_cast<long>(bytes.size());
        EXPECT_EQ(m_pak.Seek(handle, 0, SEEK_END), 0);
        EXPECT_EQ(m_pak.Tell(handle), size);
        // A file shorter than 4 bytes would land before its start; the position stops at 0
        // instead.
        m_pak.Seek(handle, -4, SEEK_END);
        EXPECT_EQ(m_pak.Tell(handle), std::max(size - 4, 0L));
        m_pak.Seek(handle, size / 3, SEEK_SET);
        m_pak.Seek(handle, 2, SEEK_CUR);
        // With 300 bytes the two seeks give 100 + 2 = 102. With 1 byte they give 0 + 2, which is
        // held at the size, 1, and the read then returns nothing.
        const long at = std::min(size / 3 + 2, size);
        char piece[16] = {};
        size_t got = m_pak.Read(piece, 1, sizeof piece, handle);
        EXPECT_EQ(std::string(piece, got), bytes.substr(static_cast<size_t>(at), sizeof piece));
        // Seeks clamp to the entry, whatever the offset.
        m_pak.Seek(handle, LONG_MAX, SEEK_CUR);
        EXPECT_EQ(m_pak.Tell(handle), size);
        // An extreme offset in either direction has to clamp without the sum of position and
        // offset overflowing.
        m_pak.Seek(handle, LONG_MIN, SEEK_END);
        EXPECT_EQ(m_pak.Tell(handle), 0);
        EXPECT_EQ(m_pak.Close(handle), 0);
    }
}

TEST_F(PakTest, ReadCountsWholeElementsAndNeverOverflowsSizeTimesCount) {
    PakFileHandle* handle = m_pak.Open("images/a.png", "rb");  // 300 bytes
    ASSERT_NE(handle, nullptr);
    // Larger than the entry, because the reads below take all 300 bytes whatever count they
    // report.
    std::vector<char> buffer(400);
    // The 6 bytes left after 42 x 7 = 294 are consumed too, so the position ends at 300 and not at
    // 294.
    EXPECT_EQ(m_pak.Read(buffer.data(), 7, 100, handle), 42u);  // 300 bytes = 42 whole elements
    EXPECT_EQ(m_pak.Tell(handle), 300);
    m_pak.Seek(handle, 0, SEEK_SET);
    // 2^63 x 2 wraps to 0 in size_t: the read must still take the whole entry.
    EXPECT_EQ(m_pak.Read(buffer.data(), (SIZE_MAX >> 1) + 1, 2, handle), 0u);
    EXPECT_EQ(m_pak.Tell(handle), 300);
    // An element size of 0 gives a count of 0 and must not lead to a division by it.
    EXPECT_EQ(m_pak.Read(buffer.data(), 0, 10, handle), 0u);
    m_pak.Close(handle);
}

// The character passed in is returned but not stored: only the position moves back by one, so the
// next GetChar yields the archive's own byte. This differs from stdio, where the pushed character
// comes back.
TEST_F(PakTest, UngetCharStepsBackWithoutReplacingTheByte) {
    PakFileHandle* handle = m_pak.Open("readme.txt", "rb");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(m_pak.UngetChar('x', handle), 'x');  // at 0: stays at 0
    EXPECT_EQ(m_pak.GetChar(handle), 'f');
    EXPECT_EQ(m_pak.UngetChar('x', handle), 'x');
    EXPECT_EQ(m_pak.GetChar(handle), 'f');
    m_pak.Close(handle);
}

// One spelling of a path and the fixture file whose bytes it has to lead to.
struct NameCase {
    const char* name;
    std::string path;  // "$CWD" stands for the current folder
    const char* entry;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

// The spellings differ in case, separators and dot-dot parts but fold to the key of the entry. In
// dot_dot_twice the first ".." removes shop and the second removes images, which leaves
// PROPERTIES\ASSETS.XML.
const NameCase kNameCases[] = {
    {"exact", "properties/assets.xml", "properties/assets.xml"},
    {"upper_case", "Properties/Assets.XML", "properties/assets.xml"},
    {"backslashes", "properties\\assets.xml", "properties/assets.xml"},
    {"doubled_separator", "properties//assets.xml", "properties/assets.xml"},
    {"absolute_below_cwd", "$CWD/properties//assets.xml", "properties/assets.xml"},
    {"dot_dot", "images/../properties/assets.xml", "properties/assets.xml"},
    {"dot_dot_twice", "images\\shop\\..\\..\\Properties\\assets.xml", "properties/assets.xml"},
    {"case_folded_folders_share_a_key", "IMAGES/shop/shelf.png", "Images/Shop/Shelf.PNG"},
};

// Takes the packed and mounted archive from PakTest and adds the case as a parameter.
class PakNameTest : public PakTest, public testing::WithParamInterface<NameCase> {};

TEST_P(PakNameTest, FindsTheArchivedEntry) {
    std::string path = GetParam().path;
    // The scratch folder is known only at run time, so the marker is replaced here; substr(4)
    // skips its four characters.
    if (path.starts_with("$CWD")) path = fs::current_path().string() + path.substr(4);
    PakFileHandle* handle = m_pak.Open(path, "rb");
    ASSERT_NE(handle, nullptr) << path;
    EXPECT_EQ(handle->file, nullptr);
    EXPECT_EQ(ReadAll(m_pak, handle), ReadFile(kFixtureFolder / GetParam().entry));
    m_pak.Close(handle);
}

INSTANTIATE_TEST_SUITE_P(Forms, PakNameTest, testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The key form uses single backslashes and upper case. A ".." component takes the one before it
// away, so a/b/../c becomes A\C. No instance is needed, since NormalizeName is static.
TEST(PakNormalizeNameTest, FoldsSeparatorsAppliesDotDotAndUpperCases) {
    const std::pair<std::string, std::string> cases[] = {
        {"a/b\\\\c", "A\\B\\C"},
        {"a/b/../c", "A\\C"},
        {"a/../b", "B"},
        {"..\\a", "..\\A"},          // not after a separator: kept
        {"a/...b", "A\\...B"},       // not a ".." component
        {"/not/below/cwd/x", "\\NOT\\BELOW\\CWD\\X"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        std::string key;
        PakInterface::NormalizeName(in, key);
        EXPECT_EQ(key, out) << in;
    }
}

TEST_F(PakTest, LooseFilesComeFirstAndAreFoundWithoutRegardToCase) {
    // The same name exists in the archive, so the text "loose" proves which source won. The file
    // is also created in a different case from the one it is opened with.
    WriteFile("Properties/Assets.xml", "loose");
    PakFileHandle* handle = m_pak.Open("properties\\assets.XML", "rb");
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(handle->file, nullptr);
    EXPECT_EQ(ReadAll(m_pak, handle), "loose");
    m_pak.Close(handle);

    EXPECT_EQ(m_pak.Open("missing.txt", "rb"), nullptr);
    // No loose readme.txt exists here, so the update mode falls to the archived entry and is
    // refused, while the reading mode "rt" below is accepted.
    EXPECT_EQ(m_pak.Open("readme.txt", "r+"), nullptr) << "archived files are read-only";
    EXPECT_NE(handle = m_pak.Open("readme.txt", "rt"), nullptr);
    m_pak.Close(handle);
}

// One way to spoil an archive and the message that the mount must give for it. The lambdas capture
// nothing, which lets them convert to the plain function pointer.
struct DamageCase {
    const char* name;
    // Changes a sound archive of two files ("a.txt" 10 bytes, "b.txt" 5 bytes).
    void (*damage)(std::string& pak);
    const char* error;  // expected within the mount's error text
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// Writes the lowest bytes of value in little-endian order, each combined with the key by XOR, so
// the reader gets value back when it unscrambles them. For 0x12345678 the byte stored first is
// 0x78 before the XOR.
void SetScrambled(std::string& pak, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        pak[at + i] = static_cast<char>(((value >> (8 * i)) & 0xFF) ^ kPakScrambleKey);
}
// Offsets in the sound archive: header 8; entry a: flags 8, length 9, name 10-14, size 15-18.
constexpr size_t kSizeOfA = 15;
// Each entry takes 19 bytes: flag, name length, 5 name bytes, 4 size bytes and 8 time bytes. With
// the header and the end flag that makes 8 + 38 + 1 = 47, where the file data starts.
constexpr size_t kDirectoryEnd = 8 + 2 * (1 + 1 + 5 + 4 + 8) + 1;

// The sound archive has 47 + 10 + 5 = 62 bytes. Making a.txt one byte longer pushes the end of
// b.txt to 63. The largest size gives 47 + 4294967295 = 4294967342, a sum that would wrap in 32
// bits and slip past the check.
const DamageCase kDamageCases[] = {
    {"empty", [](std::string& p) { p.clear(); }, "has 0 bytes, the header needs 8"},
    {"cut_in_header", [](std::string& p) { p.resize(6); }, "the header needs 8"},
    {"wrong_magic", [](std::string& p) { SetScrambled(p, 0, 0x12345678, 4); }, "wrong magic"},
    {"version_1", [](std::string& p) { SetScrambled(p, 4, 1, 4); }, "has version 1, expected 0"},
    {"cut_in_name", [](std::string& p) { p.resize(12); }, "directory runs past the end"},
    {"cut_before_end_flag", [](std::string& p) { p.resize(kDirectoryEnd - 1); }, "directory runs past the end"},
    {"name_length_past_end", [](std::string& p) { SetScrambled(p, 9, 255, 1); }, "directory runs past the end"},
    {"cut_in_data", [](std::string& p) { p.pop_back(); }, "entry 'b.txt' ends at 62, file has 61 bytes"},
    {"size_past_end", [](std::string& p) { SetScrambled(p, kSizeOfA, 11, 4); }, "entry 'b.txt' ends at 63, file has 62 bytes"},
    {"size_near_4g", [](std::string& p) { SetScrambled(p, kSizeOfA, 0xFFFFFFFFu, 4); },
     "entry 'a.txt' ends at 4294967342"},
};

class PakDamageTest : public PakTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(PakDamageTest, IsRefusedWholeAndTheEarlierMountStaysUsable) {
    PakWriter writer;
    ASSERT_TRUE(writer.AddFile("a.txt", "0123456789", 1));
    ASSERT_TRUE(writer.AddFile("b.txt", "abcde", 2));
    std::string pak = writer.Build();
    // Guards the offsets above: if the writer's layout changes, this stops the test before the
    // damage lands on the wrong bytes.
    ASSERT_EQ(pak.size(), kDirectoryEnd + 15);
    GetParam().damage(pak);
    WriteFile("damaged.pak", pak);

    std::string error;
    // Some cases spoil only the second entry, so the mount has to check the whole directory before
    // it publishes any of it. The archive mounted in SetUp must still serve readme.txt afterwards.
    EXPECT_FALSE(m_pak.MountArchive("damaged.pak", &error));
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
    EXPECT_EQ(m_pak.Open("a.txt", "rb"), nullptr) << "nothing of a refused archive is visible";
    PakFileHandle* handle = m_pak.Open("readme.txt", "rb");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ReadAll(m_pak, handle), ReadFile(kFixtureFolder / "readme.txt"));
    m_pak.Close(handle);
}

INSTANTIATE_TEST_SUITE_P(Archives, PakDamageTest, testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The patch stores README.TXT, which folds to the same key as readme.txt and so replaces it for
// later opens. The handle opened before the mount is read after it, so the old bytes have to
// outlive the replaced entry for as long as that handle is open.
TEST_F(PakTest, LaterMountReplacesEntriesButOpenHandlesKeepTheirBytes) {
    PakFileHandle* before = m_pak.Open("readme.txt", "rb");
    ASSERT_NE(before, nullptr);
    PakWriter writer;
    ASSERT_TRUE(writer.AddFile("README.TXT", "patched", 7));
    WriteFile("patch.pak", writer.Build());
    ASSERT_TRUE(m_pak.MountArchive("patch.pak"));
    PakFileHandle* after = m_pak.Open("readme.txt", "rb");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(ReadAll(m_pak, after), "patched");
    EXPECT_EQ(ReadAll(m_pak, before), ReadFile(kFixtureFolder / "readme.txt"));
    m_pak.Close(before);
    m_pak.Close(after);
    EXPECT_FALSE(m_pak.MountArchive("no-such.pak"));
}

TEST_F(PakTest, SearchReportsArchivedMatchesOnceEachThenTheDisk) {
    WriteFile("images/loose.png", "x");
    WriteFile("images/other.txt", "x");
    PakFindFileData data;
    std::vector<std::string> found;
    PakFindData* search = m_pak.FindFirst("IMAGES\\*.PNG", &data);
    ASSERT_NE(search, nullptr);
    // FindFirst has already filled data with the first match, so the body runs before FindNext is
    // asked for more.
    do {
        // The slash would make a folder stand out in the list; the expected names have none.
        found.push_back(data.fileName + (data.attributes & kPakAttributeDirectory ? "/" : ""));
        if (data.fileName == "a.png") {
            EXPECT_EQ(data.fileSizeLow, 300u);
        }
    } while (m_pak.FindNext(search, &data));
    EXPECT_TRUE(m_pak.FindClose(search));
    // Key order: IMAGES\A.PNG, IMAGES\B.PNG, IMAGES\SHOP\SHELF.PNG; then the loose file.
    EXPECT_EQ(found, (std::vector<std::string>{"a.png", "b.png", "Shelf.PNG", "loose.png"}));

    // With no match there is no search object, and so nothing to close.
    EXPECT_EQ(m_pak.FindFirst("nothing\\*.png", &data), nullptr);
    // Without '*' only the disk is searched.
    search = m_pak.FindFirst("images/LOOSE.png", &data);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(data.fileName, "loose.png");
    EXPECT_FALSE(m_pak.FindNext(search, &data));
    m_pak.FindClose(search);
}

// Each call is mirrored on a FILE opened on the same text, and the two have to agree step by step.
// Here the pushed 'z' does come back, and the line reads as "z" never having replaced the file: b,
// CR, LF follow it.
TEST(PakWrapperTest, WithoutAnInstanceEveryWrapperActsAsStdio) {
    ScratchWorkingFolder scratch;
    ASSERT_EQ(GetSharedPakInterface(), nullptr);
    const std::string text = "ab\r\ncd\nlast";
    WriteFile("f.txt", text);
    PakFileHandle* handle = PakOpen("F.TXT", "rb");
    FILE* reference = std::fopen("f.txt", "rb");
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(reference, nullptr);
    char a[8], b[8];
    EXPECT_EQ(PakGetChar(handle), std::fgetc(reference));
    EXPECT_EQ(PakUngetChar('z', handle), std::ungetc('z', reference));
    EXPECT_EQ(PakGetChar(handle), std::fgetc(reference));
    EXPECT_STREQ(PakGetLine(a, sizeof a, handle), std::fgets(b, sizeof b, reference));  // keeps the CR
    // Takes "cd" and its line feed, which leaves both positions at 7. The seek then goes to 11 - 2
    // = 9, and asking for 8 bytes there gets 2 and sets the end flag on both sides.
    EXPECT_EQ(PakRead(a, 1, 3, handle), std::fread(b, 1, 3, reference));
    EXPECT_EQ(std::string(a, 3), std::string(b, 3));
    EXPECT_EQ(PakTell(handle), std::ftell(reference));
    EXPECT_EQ(PakSeek(handle, -2, SEEK_END), std::fseek(reference, -2, SEEK_END));
    EXPECT_EQ(PakRead(a, 1, 8, handle), std::fread(b, 1, 8, reference));
    EXPECT_EQ(PakAtEnd(handle) != 0, std::feof(reference) != 0);
    EXPECT_EQ(PakClose(handle), std::fclose(reference));
    EXPECT_EQ(PakOpen("missing.txt", "rb"), nullptr);
}

TEST(PakWrapperTest, TheSharedInstanceIsTheFirstAndIsWithdrawnWhenItDies) {
    {
        PakInterface first;
        PakInterface second;
        // Creating a second instance does not displace the first. Both die at the closing brace,
        // and the shared pointer has to be null from then on.
        EXPECT_EQ(GetSharedPakInterface(), &first);
    }
    EXPECT_EQ(GetSharedPakInterface(), nullptr);
    // A wrapper after the instance died must not call into it.
    ScratchWorkingFolder scratch;
    WriteFile("f.txt", "x");
    PakFileHandle* handle = PakOpen("f.txt", "rb");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(PakGetChar(handle), 'x');
    PakClose(handle);
}

// A loose file tells its write time; an archived one the time its entry stores.
TEST(PakWrapperTest, FileTimesOfLooseAndArchivedFiles) {
    ScratchWorkingFolder scratch;
    PakWriter writer;
    ASSERT_TRUE(writer.AddFile("sounds\\a.ogg", "x", 130000000000000000ull));
    ASSERT_TRUE(writer.AddFile("both.txt", "x", 5));
    WriteFile("main.pak", writer.Build());
    WriteFile("both.txt", "loose");
    fs::create_directories("sounds");
    uint64_t time = 0;
    // No instance exists yet, so this is the time of the loose file alone. It is kept to compare
    // with the answer after the mount, where the archived both.txt stores 5.
    ASSERT_TRUE(PakGetFileTime("both.txt", time));
    const uint64_t looseTime = time;
    EXPECT_GT(looseTime, 130000000000000000ull) << "written after 2012";
    EXPECT_FALSE(PakGetFileTime("sounds/a.ogg", time)) << "not mounted yet";

    // Becomes the shared instance, which is how the free function below reaches the archive
    // mounted here.
    PakInterface pak;
    ASSERT_TRUE(pak.MountArchive("main.pak"));
    ASSERT_TRUE(PakGetFileTime("SOUNDS/A.OGG", time));
    EXPECT_EQ(time, 130000000000000000ull);
    ASSERT_TRUE(PakGetFileTime("both.txt", time));
    EXPECT_EQ(time, looseTime) << "the loose file first";
    EXPECT_FALSE(PakGetFileTime("missing.txt", time));
    EXPECT_FALSE(PakGetFileTime("sounds", time)) << "a folder is no file";
}

// The directory stores a name's length in one byte, so 255 is the longest that fits, and an empty
// name is refused as well. The last call shows that the limit itself is still accepted.
TEST(PakWriterTest, RefusesNamesThatDoNotFitTheDirectory) {
    PakWriter writer;
    std::string error;
    EXPECT_FALSE(writer.AddFile("", "x", 0, &error));
    EXPECT_FALSE(writer.AddFile(std::string(256, 'n'), "x", 0, &error));
    EXPECT_NE(error.find("must have 1 to 255 bytes"), std::string::npos) << error;
    EXPECT_TRUE(writer.AddFile(std::string(255, 'n'), "x", 0));
}

}  // namespace
