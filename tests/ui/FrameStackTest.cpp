#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "ui/script/FrameStack.h"

namespace {

// Entries that own heap blocks, so that one lost, freed twice or read after its move shows under
// the sanitizers; the stack must hold what a deque does after every step, inline and spilled.
TEST(FrameStackTest, HoldsWhatADequeHoldsAcrossSpills) {
    enum Op { kBack, kFront, kPop, kClear };
    struct Step {
        Op op;
        int count;
    };
    const Step steps[] = {
        {kBack, 2}, {kFront, 1}, {kPop, 1}, {kBack, 1}, {kFront, 1},  // spills at the front push
        {kPop, 4}, {kBack, 7}, {kFront, 2}, {kPop, 5}, {kClear, 1}, {kBack, 2}, {kFront, 1},
    };
    FrameStack<std::wstring, 3> stack;
    std::deque<std::wstring> model;
    bool spilled = false;
    int made = 0;
    for (const Step& step : steps) {
        for (int i = 0; i < step.count; ++i) {
            const std::wstring entry = L"an entry long enough for a heap block " + std::to_wstring(made++);
            switch (step.op) {
                case kBack:
                    stack.push_back(entry);
                    model.push_back(entry);
                    break;
                case kFront:
                    stack.push_front(entry);
                    model.push_front(entry);
                    break;
                case kPop:
                    stack.pop_back();
                    model.pop_back();
                    break;
                case kClear:
                    stack.clear();
                    model.clear();
                    break;
            }
            spilled = spilled || model.size() > 3;
            ASSERT_EQ(std::vector<std::wstring>(stack.begin(), stack.end()),
                      std::vector<std::wstring>(model.begin(), model.end()))
                << "after step " << (&step - steps) << ", entry " << i;
            EXPECT_EQ(stack.IsInline(), !spilled) << "a stack once spilled keeps its block";
        }
    }
}

}  // namespace
