/*
 * Pins down how a fault signal is named and how it is reported before the process dies. A table
 * test feeds made-up signals to ClassifyFault, while the death tests install a handler, cause a
 * real fault in a child process and check both the signal that ended it and what it left on
 * stderr. Where the report's content matters, TellFault is the link: it turns the FaultRecord into
 * one line of text for the parent to match. The remaining tests stay in the test process and look
 * at alternate stacks, restored signal actions and refused memory reads.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>
#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/FaultHandler.h"
#include "platform/Threads.h"

// The report is built inside the handler, allocations and all, as the program does on a fault;
// under ThreadSanitizer that is reported as a signal-unsafe call. (Read only in such a build.)
extern "C" const char* __tsan_default_options() { return "report_signal_unsafe=0"; }

namespace {

using platform::FaultKind;

struct ClassifyCase {
    const char* name;
    int signal;
    int code;
    uint64_t address;
    FaultKind kind;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type; without it a failing case is printed as raw bytes.
void PrintTo(const ClassifyCase& c, std::ostream* os) { *os << c.name; }

constexpr uint64_t kStack = 0x7FFD12340000;

// For SIGSEGV with SEGV_MAPERR the address decides: 8 bytes below kStack counts as a stack
// overflow, while 0x100000 bytes (1 MiB) below it is an ordinary access violation, as is address
// 0.
const ClassifyCase kClassifyCases[] = {
    {"null_read", SIGSEGV, SEGV_MAPERR, 0, FaultKind::AccessViolation},
    {"protected_page", SIGSEGV, SEGV_ACCERR, 0x55AA00001000, FaultKind::AccessViolation},
    {"below_stack_pointer", SIGSEGV, SEGV_MAPERR, kStack - 8, FaultKind::StackOverflow},
    {"far_below_stack", SIGSEGV, SEGV_MAPERR, kStack - 0x100000, FaultKind::AccessViolation},
    {"misaligned", SIGBUS, BUS_ADRALN, 0x1001, FaultKind::Misalignment},
    {"mapped_file_gone", SIGBUS, BUS_ADRERR, 0x1000, FaultKind::PageError},
    {"int_divide", SIGFPE, FPE_INTDIV, 0, FaultKind::IntegerDivideByZero},
    {"int_overflow", SIGFPE, FPE_INTOVF, 0, FaultKind::IntegerOverflow},
    {"float_divide", SIGFPE, FPE_FLTDIV, 0, FaultKind::FloatDivideByZero},
    {"float_invalid", SIGFPE, FPE_FLTINV, 0, FaultKind::FloatInvalid},
    {"privileged", SIGILL, ILL_PRVOPC, 0, FaultKind::PrivilegedInstruction},
    {"illegal", SIGILL, ILL_ILLOPC, 0, FaultKind::IllegalInstruction},
    {"breakpoint", SIGTRAP, TRAP_BRKPT, 0, FaultKind::Breakpoint},
    {"single_step", SIGTRAP, TRAP_TRACE, 0, FaultKind::SingleStep},
    {"abort", SIGABRT, SI_TKILL, 0, FaultKind::Other},
};

class ClassifyFaultTest : public testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyFaultTest, NamesTheKind) {
    const ClassifyCase& c = GetParam();
    EXPECT_EQ(platform::ClassifyFault(c.signal, c.code, c.address, kStack), c.kind);
}

// The row names become part of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ClassifyFaultTest, testing::ValuesIn(kClassifyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the handler saw, told through stderr to the test that watches the process die.
void TellFault(const platform::FaultRecord& fault) {
    // The frame count is tested first because frames[0] means nothing in an empty trace.
    // "from-fault" requires the trace to begin at the faulting instruction itself, not inside the
    // handler.
    bool startsAtFault = fault.frameCount > 0 && fault.frames[0].pc == fault.registers.rip;
    const platform::AddressInfo where = platform::DescribeAddress(fault.registers.rip);
    std::fprintf(stderr, "kind=%d signal=%d frames=%s module=%s segment=%s thread=%s name=%s\n", int(fault.kind),
                 fault.signal, startsAtFault ? "from-fault" : "none", where.modulePath.empty() ? "none" : "known",
                 where.segment > 0 ? "known" : "none", fault.threadId == platform::CurrentThreadId() ? "same" : "other",
                 fault.threadName);
    // A process ended by a signal runs no stdio cleanup, so the line has to be out before the
    // handler returns.
    std::fflush(stderr);
}

TEST(FaultHandlerDeathTest, AnAccessFaultIsReportedThenEndsTheProcessByItsSignal) {
    // In this style the child runs the test binary afresh up to the EXPECT_EXIT statement instead
    // of continuing from a bare fork, which matters once other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::InstallFaultHandler(TellFault);
            platform::RaiseAccessFault();
        },
        testing::KilledBySignal(SIGSEGV),
        "kind=1 signal=11 frames=from-fault module=known segment=known thread=same");
}

// Deep enough to run through any stack; the depth test only keeps the compiler from calling it
// endless.
__attribute__((noinline)) int Recurse(volatile char* previous, int depth) {
    // The volatile block keeps its 512 bytes in every frame, and the addition after the recursive
    // call keeps that call from becoming a jump that reuses the frame. An 8 MiB stack therefore
    // lasts fewer than 16384 calls, long before depth could come near -1.
    volatile char block[512];
    block[0] = previous ? previous[0] : 1;
    if (depth == -1) return 0;
    return Recurse(block, depth + 1) + block[511];
}

// No StartThread is involved here, so the calling thread's alternate stack has to be in place once
// InstallFaultHandler has returned.
TEST(FaultHandlerDeathTest, AStackOverflowIsReportedFromTheAlternateStack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::InstallFaultHandler(TellFault);
            Recurse(nullptr, 0);
        },
        testing::KilledBySignal(SIGSEGV), "kind=2 signal=11");
}

// Every thread the program starts gets the handler's stack: without one the kernel has nowhere to
// put the handler's frame, and the thread dies unreported.
TEST(FaultHandlerDeathTest, AStackOverflowOnAStartedThreadIsReportedWithTheThreadsName) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::InstallFaultHandler(TellFault);
            platform::StartThread("overflowing", [] { Recurse(nullptr, 0); }).join();
        },
        testing::KilledBySignal(SIGSEGV), "kind=2 signal=11 .* thread=same name=overflowing");
}

// An alternate stack belongs to one thread, so it is queried from inside the started thread;
// sigaltstack with a null first argument only reads the setting. The join comes before the checks,
// so the lambda has finished writing to inside.
TEST(FaultHandlerTest, AStartedThreadHasAnAlternateStackWithRoomForTheReport) {
    stack_t before{};
    sigaltstack(nullptr, &before);
    stack_t inside{};
    platform::StartThread("first", [&] { sigaltstack(nullptr, &inside); }).join();
    EXPECT_FALSE(inside.ss_flags & SS_DISABLE);
    EXPECT_GE(inside.ss_size, size_t{256 * 1024});
    // Two threads may fault at the same time, and handlers sharing one stack would overwrite each
    // other's frames.
    EXPECT_NE(inside.ss_sp, before.ss_sp);
}

// A report that waits on a lock the fault left taken (the allocator's, a widget's) must not keep
// the process: the watchdog, armed before the report begins, ends it by the fault's own signal.
TEST(FaultHandlerDeathTest, AReportStuckOnALockEndsByTheFaultsSignal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Static storage lets the handler lambda use the mutex without capturing it.
    static std::timed_mutex taken;
    EXPECT_EXIT(
        {
            platform::InstallFaultHandler([](const platform::FaultRecord&) {
                if (!taken.try_lock_for(std::chrono::seconds(60))) std::fputs("waited out\n", stderr);
            });
            taken.lock();
            std::abort();
        },
        testing::KilledBySignal(SIGABRT), testing::Not(testing::HasSubstr("waited out")));
}

TEST(FaultHandlerDeathTest, AnAbortIsReportedAsAFaultOfNoKnownKind) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::InstallFaultHandler(TellFault);
            std::abort();
        },
        testing::KilledBySignal(SIGABRT), "kind=0 signal=6");
}

// With a null new action sigaction only reads the current one, so the three snapshots change
// nothing themselves.
TEST(FaultHandlerTest, RemovingPutsThePreviousActionsBack) {
    struct sigaction before {};
    sigaction(SIGSEGV, nullptr, &before);
    platform::InstallFaultHandler(TellFault);
    struct sigaction during {};
    sigaction(SIGSEGV, nullptr, &during);
    EXPECT_NE(during.sa_sigaction, before.sa_sigaction);
    platform::RemoveFaultHandler();
    struct sigaction after {};
    sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(after.sa_sigaction, before.sa_sigaction);
}

TEST(FaultHandlerTest, ReadStackWordsRefusesMemoryItCannotRead) {
    const uint64_t words[2] = {0x1122334455667788, 42};
    uint64_t read[2] = {};
    EXPECT_TRUE(platform::ReadStackWords(reinterpret_cast<uint64_t>(words), read));
    EXPECT_EQ(read[0], words[0]);
    EXPECT_EQ(read[1], words[1]);
    // Neither the lowest addresses nor those at the very top are readable by a process; the call
    // must answer false instead of faulting on them.
    EXPECT_FALSE(platform::ReadStackWords(0, read));
    EXPECT_FALSE(platform::ReadStackWords(8, read));
    EXPECT_FALSE(platform::ReadStackWords(0xFFFFFFFFFFFF0000, read));
}

}  // namespace
