/*
 * Checks which addresses are handed to the browser and how the application follows a browser
 * start. The parameterised cases drive platform::UrlOpener directly, with a lambda in place of the
 * process start that records the argument list it is given. The UrlRig tests put such an opener
 * inside an application and go through OpenURL, the pending state kept by Services() and the
 * OnURLOpened call that ends it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppFakes.h"
#include "platform/UrlOpener.h"

namespace {

using Calls = std::vector<std::vector<std::string>>;

struct UrlCase {
    const char* name;
    const char* url;
    bool opened;
};

class UrlKindTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlKindTest, OnlyWebAndMailAddressesReachTheBrowserAsOneArgument) {
    Calls calls;
    platform::UrlOpener opener([&](const std::vector<std::string>& args) {
        calls.push_back(args);
        return true;
    });
    EXPECT_EQ(opener.Open(GetParam().url), GetParam().opened);
    if (GetParam().opened) {
        // The comparison covers the whole argument list, so the address has to arrive as one
        // untouched element. In the HttpsUpperCase case the space and the text "$(id)" stay inside
        // the second argument, and the scheme keeps its capitals.
        EXPECT_EQ(calls, (Calls{{"xdg-open", GetParam().url}}));
    } else {
        EXPECT_TRUE(calls.empty());
    }
}

const UrlCase kUrlCases[] = {
    {"Http", "http://example.com/a?b=1&c=2", true},
    {"HttpsUpperCase", "HTTPS://example.com/x y;$(id)", true},
    {"Mailto", "mailto:help@example.com", true},
    {"LocalFile", "file:///etc/passwd", false},
    {"Script", "javascript:alert(1)", false},
    {"OptionLike", "--help", false},
    {"ShellText", "; rm -rf ~", false},
    {"SchemeOnly", "https://", false},
    {"Empty", "", false},
    {"NewLine", "http://example.com/\nfile:///etc/passwd", false},
    {"SchemeLater", "xhttp://example.com", false},
};
INSTANTIATE_TEST_SUITE_P(Cases, UrlKindTest, ::testing::ValuesIn(kUrlCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The lambda captures this, so a rig must stay where it was built. It reads spawnWorks at each
// call, which lets a test change the outcome after construction.
struct UrlRig : AppRig {
    Calls calls;
    bool spawnWorks = true;
    UrlRig() {
        app.SetUrlOpener(std::make_unique<platform::UrlOpener>([this](const std::vector<std::string>& args) {
            calls.push_back(args);
            return spawnWorks;
        }));
    }
};

TEST(OpenUrlTest, SamePendingAddressStartsTheBrowserOnce) {
    UrlRig rig;
    EXPECT_TRUE(rig.app.OpenURL(L"https://example.com/", false));
    EXPECT_TRUE(rig.app.OpenURL(L"https://example.com/", false));
    EXPECT_EQ(rig.calls.size(), 1u);
    EXPECT_TRUE(rig.app.Services().IsUrlPending());
    EXPECT_EQ(rig.app.Services().GetUrlOpenTimeMs(), rig.clock.now);

    // A different address is started even while one is pending.
    EXPECT_TRUE(rig.app.OpenURL(L"https://example.com/other", false));
    EXPECT_EQ(rig.calls.size(), 2u);
}

TEST(OpenUrlTest, FailureIsReportedAtOnce) {
    UrlRig rig;
    rig.spawnWorks = false;
    EXPECT_FALSE(rig.app.OpenURL(L"https://example.com/", true));
    EXPECT_FALSE(rig.app.Services().IsUrlPending());  // no timer check follows
    EXPECT_FALSE(rig.app.OpenURL(L"file:///etc/passwd", true));
    // The count stays at 1 because the first address reached the spawn function and failed there,
    // while the file address was refused before it.
    EXPECT_EQ(rig.calls.size(), 1u);
    EXPECT_FALSE(rig.app.Services().IsUrlPending());
    EXPECT_FALSE(rig.app.IsShuttingDown());
}

TEST(OpenUrlTest, OpenedAddressEndsTheRunOnlyWhenAsked) {
    UrlRig rig;
    (void)rig.app.OpenURL(L"https://example.com/", false);
    rig.app.OnURLOpened(rig.app.Services().GetPendingUrl());
    EXPECT_FALSE(rig.app.Services().IsUrlPending());
    EXPECT_FALSE(rig.app.IsShuttingDown());

    (void)rig.app.OpenURL(L"https://example.com/", true);
    rig.app.OnURLOpened(rig.app.Services().GetPendingUrl());
    EXPECT_FALSE(rig.app.Services().IsUrlPending());
    EXPECT_TRUE(rig.app.IsShuttingDown());
}

}  // namespace
