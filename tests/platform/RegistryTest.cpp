/*
 * Checks that string values written to a file-backed registry can be read by a later object on the
 * same path, and that a failed save is reported without losing the value.
 */
#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "support/TempFolder.h"

namespace {

TEST(RegistryTest, ValuesSurviveReopeningWithAwkwardCharacters) {
    TempFolder folder;
    const std::string path = folder / "registry.txt";
    // The text holds an equals sign, a backslash and both line-break characters, which a
    // line-based key=value file cannot store unescaped.
    const std::string awkward = "a=b\\c\nnext line\r";
    {
        platform::Registry registry(path);
        EXPECT_FALSE(registry.ReadString("Test3D\\RuntimeError"));
        ASSERT_TRUE(registry.WriteString("Test3D\\RuntimeError", "first"));
        ASSERT_TRUE(registry.WriteString("Test3D\\RuntimeError", "Present: lost"));
        ASSERT_TRUE(registry.WriteString("Key=With\nBreak", awkward));
    }
    // The first object is already destroyed, so these values can only come from the file.
    platform::Registry reopened(path);
    EXPECT_EQ(reopened.ReadString("Test3D\\RuntimeError").value_or(""), "Present: lost");
    EXPECT_EQ(reopened.ReadString("Key=With\nBreak").value_or(""), awkward);
}

TEST(RegistryTest, UnwritableFolderReportsFailureAndKeepsTheValueInMemory) {
    platform::Registry registry("/nonexistent-folder/registry.txt");
    EXPECT_FALSE(registry.WriteString("k", "v"));
    EXPECT_EQ(registry.ReadString("k").value_or(""), "v");
}

}  // namespace
