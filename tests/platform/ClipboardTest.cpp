/*
 * Sends text through both clipboards the platform code can make, including non-ASCII bytes, empty
 * text and an embedded NUL.
 */
#include <gtest/gtest.h>

#include "platform/Clipboard.h"

namespace {

TEST(ClipboardTest, TextGoesRoundUnderTheDummyDriver) {
    auto clipboard = platform::MakeClipboard();
    clipboard->SetText("caf\xC3\xA9 au lait");
    EXPECT_EQ(clipboard->GetText(), "caf\xC3\xA9 au lait");
    clipboard->SetText("");
    EXPECT_EQ(clipboard->GetText(), "");
}

TEST(ClipboardTest, MemoryClipboardEndsTextAtNul) {
    auto clipboard = platform::MakeMemoryClipboard();
    EXPECT_EQ(clipboard->GetText(), "");
    // Length 9 keeps the NUL and "rest" in the string handed over.
    clipboard->SetText(std::string("line\0rest", 9));
    EXPECT_EQ(clipboard->GetText(), "line");
}

}  // namespace
