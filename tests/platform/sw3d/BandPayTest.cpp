// Whether the band threads paid for a flush, and how long the bands rest after flushes they did not pay for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sw3d/DrawQueue.h"

namespace {

using platform::sw3d::BandPay;

// Flushes at 1 ns a pixel of the caller's once told (its first flush draws 40,000 pixels in 40 us), and
// the flushes each leaves the bands resting for.
struct PayCase {
    const char* name;
    std::vector<BandPay::Flush> flushes;
    std::vector<int> rests;
};
void PrintTo(const PayCase& c, std::ostream* os) { *os << c.name; }

constexpr BandPay::Flush kTold{40000, 120000, 40000, 0};        // the others drew three quarters, no wait
constexpr BandPay::Flush kCallerAlone{100000, 0, 100000, 0};    // the threads woke too late to draw anything
constexpr BandPay::Flush kLongWait{40000, 60000, 40000, 70000};  // waited longer than their pixels took it
constexpr BandPay::Flush kShortWait{40000, 60000, 40000, 50000}; // their pixels saved more than the wait
constexpr BandPay::Flush kTooLittle{94000, 6000, 94000, 0};      // theirs: under a sixteenth of the flush
constexpr BandPay::Flush kEnough{92000, 8000, 92000, 0};         // theirs: over a sixteenth
constexpr BandPay::Flush kUntoldMost{1000, 99000, 1000, 0};      // the caller's part too small to tell
constexpr BandPay::Flush kUntoldLeast{1000, 900, 1000, 0};

const PayCase kPayCases[] = {
    {"threads_that_draw_most_pay", {kTold, kTold}, {0, 0}},
    {"threads_that_draw_nothing_rest", {kTold, kCallerAlone}, {0, 1}},
    {"a_wait_longer_than_their_part_rests", {kTold, kLongWait}, {0, 1}},
    {"a_wait_shorter_than_their_part_pays", {kTold, kShortWait}, {0, 0}},
    {"less_than_the_queue_costs_rests", {kTold, kTooLittle}, {0, 1}},
    {"more_than_the_queue_costs_pays", {kTold, kEnough}, {0, 0}},
    {"untold_they_pay_for_the_larger_part", {kUntoldMost, kUntoldLeast}, {0, 1}},
    {"rests_double_while_tries_fail", {kCallerAlone, kCallerAlone, kCallerAlone, kCallerAlone}, {1, 2, 4, 8}},
    {"a_paying_try_ends_the_doubling", {kCallerAlone, kCallerAlone, kTold, kCallerAlone}, {1, 2, 0, 1}},
    {"rests_stop_growing",
     {kCallerAlone, kCallerAlone, kCallerAlone, kCallerAlone, kCallerAlone, kCallerAlone, kCallerAlone, kCallerAlone},
     {1, 2, 4, 8, 16, 32, BandPay::kLongestRest, BandPay::kLongestRest}},
};
class BandPayTest : public testing::TestWithParam<PayCase> {};
TEST_P(BandPayTest, RestsAfterFlushesTheThreadsDidNotPayFor) {
    const PayCase& c = GetParam();
    BandPay pay;
    for (size_t i = 0; i < c.flushes.size(); ++i) {
        pay.Note(c.flushes[i]);
        int rest = 0;
        for (; pay.Resting() && rest <= 2 * BandPay::kLongestRest; ++rest) pay.Rested();
        EXPECT_EQ(rest, c.rests[i]) << "flush " << i;
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, BandPayTest, testing::ValuesIn(kPayCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
