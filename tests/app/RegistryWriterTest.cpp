/*
 * Checks that text written through the application ends up in a file-backed registry under the
 * right path, and that clipboard text comes back unchanged. Each registry case sets a key, writes
 * one value through WriteAppRegistryString and compares the result with the file on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "AppFakes.h"
#include "platform/Clipboard.h"
#include "platform/Registry.h"

namespace {

struct RegistryCase {
    const char* name;
    const char* registryKey;
    const char* valuePath;
    bool written;
    const char* storedUnder;
};

class RegistryWriterTest : public ::testing::TestWithParam<RegistryCase> {};

TEST_P(RegistryWriterTest, WritesUnderPrefixAndKeyOnlyWhenTheKeyIsSet) {
    const RegistryCase& c = GetParam();
    TempFolder temp;
    const std::string file = temp.str() + "registry.txt";
    AppRig rig;
    rig.app.SetRegistry(std::make_unique<platform::Registry>(file));
    rig.app.Services().SetRegistryKey(c.registryKey);
    EXPECT_EQ(WriteAppRegistryString(c.valuePath, "Present: lost"), c.written);
    if (c.written) {
        // A second Registry object opens the same file, so the value is proved to be on disk and
        // not just held by the first one.
        EXPECT_EQ(platform::Registry(file).ReadString(c.storedUnder), std::optional<std::string>("Present: lost"));
    } else {
        // A refused write must not even create an empty file.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

// Both spellings of the key give a single backslash at the join: "Maker\Shop\" and "Maker\Shop"
// each lead to "SOFTWARE\Maker\Shop\" plus the value path. "RuntimeError" has no backslash to part
// a subkey from a value name, so it is refused although the key is set.
const RegistryCase kRegistryCases[] = {
    {"EmptyKeyWritesNothing", "", "Test3D\\RuntimeError", false, ""},
    {"KeyWithTrailingSlash", "Maker\\Shop\\", "Test3D\\RuntimeError", true, "SOFTWARE\\Maker\\Shop\\Test3D\\RuntimeError"},
    {"KeyWithoutSlash", "Maker\\Shop", "A\\B\\Value", true, "SOFTWARE\\Maker\\Shop\\A\\B\\Value"},
    {"NoValueName", "Maker\\Shop", "RuntimeError", false, ""},
};
INSTANTIATE_TEST_SUITE_P(Cases, RegistryWriterTest, ::testing::ValuesIn(kRegistryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ClipboardServiceTest, TextGoesThroughTheClipboard) {
    AppRig rig;
    rig.app.SetClipboard(platform::MakeMemoryClipboard());
    EXPECT_EQ(rig.app.GetClipboardText(), "");
    rig.app.SetClipboardText("caf\xC3\xA9 42");
    EXPECT_EQ(rig.app.GetClipboardText(), "caf\xC3\xA9 42");
}

}  // namespace
