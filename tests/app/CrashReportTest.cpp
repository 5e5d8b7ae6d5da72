/*
 * Feeds hand-made fault records to the crash report writer and compares the resulting text line by
 * line. SyntheticFault supplies a record with known registers, a test adds frames, a stack or a
 * thread name, and Lines cuts the report so that fixed indexes can be checked: 0 is the exception,
 * 1 and 2 the module and logical address, 4 onwards the call stack. Addresses are taken inside
 * MarkerFunction, a real function of this binary, so that module and symbol lookups have something
 * to find.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/CrashReport.h"
#include "core/StringUtil.h"

// Exported (the suite links with its symbols exported), so the report can name it. Long enough
// for every address the tests take inside it, in any build.
namespace crashtest {
__attribute__((noinline)) int MarkerFunction(int value) {
    // volatile keeps the loops from being folded away, which would shrink the function; the tests
    // take addresses up to 0x40 bytes past its start.
    volatile int sum = 0;
    for (int i = 0; i < value; ++i) sum = sum + i * value;
    for (int i = 0; i < value; ++i) sum = sum - i;
    return sum;
}
}  // namespace crashtest

namespace {

using platform::FaultKind;
using platform::FaultRecord;

uint64_t MarkerAddress() { return reinterpret_cast<uint64_t>(&crashtest::MarkerFunction); }

// Splits at each CRLF and drops it, so "a\r\n\r\n" gives "a" and an empty line. Text after the
// last CRLF fails the check but is not returned as a line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the report must end with a line end";
    return lines;
}

// The register values differ so that a swapped pair would show in the report, and R8 to R15 hold
// their own numbers. rip points into MarkerFunction, and rbp is 0, so there is no frame pointer
// chain unless a test sets one up.
FaultRecord SyntheticFault(FaultKind kind, int signal) {
    FaultRecord fault;
    fault.signal = signal;
    fault.kind = kind;
    fault.threadId = 0x1A2B;
    fault.registers = {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, MarkerAddress() + 4, 0x7FFC0000, 0, 0x246};
    fault.registers.cs = 0x33;
    fault.registers.fs = 0;
    fault.registers.gs = 0x2B;
    return fault;
}

struct FirstLineCase {
    const char* name;
    FaultKind kind;
    int signal;
    std::string start;
};
void PrintTo(const FirstLineCase& c, std::ostream* os) { *os << c.name; }

// The code follows the fault kind, not the signal: an access violation and a stack overflow both
// arrive as SIGSEGV but print different codes. Other has no code of its own and prints the signal
// number, 6 for SIGABRT.
const FirstLineCase kFirstLineCases[] = {
    {"access", FaultKind::AccessViolation, SIGSEGV, "Exception: Access Violation (code 0xc0000005) at address "},
    {"int_divide", FaultKind::IntegerDivideByZero, SIGFPE, "Exception: Integer Divide by Zero (code 0xc0000094) at address "},
    {"stack", FaultKind::StackOverflow, SIGSEGV, "Exception: Stack Overflow (code 0xc00000fd) at address "},
    {"misaligned", FaultKind::Misalignment, SIGBUS, "Exception: Data Type Misalignment (code 0x80000002) at address "},
    {"illegal", FaultKind::IllegalInstruction, SIGILL, "Exception: Illegal Instruction (code 0xc000001d) at address "},
    {"breakpoint", FaultKind::Breakpoint, SIGTRAP, "Exception: Breakpoint (code 0x80000003) at address "},
    {"abort", FaultKind::Other, SIGABRT, "Unknown exception: (code 0x6) at address "},
};

class CrashReportFirstLineTest : public testing::TestWithParam<FirstLineCase> {};

TEST_P(CrashReportFirstLineTest, NamesTheExceptionAndItsCode) {
    const CrashReport report = BuildCrashReport(SyntheticFault(GetParam().kind, GetParam().signal), {});
    // The address is the record's rip, padded to 16 hex digits, while the thread id 0x1A2B is
    // printed unpadded.
    const std::string address = NarrowFormat("%016llX", static_cast<unsigned long long>(MarkerAddress() + 4));
    EXPECT_EQ(Lines(report.text).at(0), GetParam().start + address + " in thread 1A2B");
}

INSTANTIATE_TEST_SUITE_P(Cases, CrashReportFirstLineTest, testing::ValuesIn(kFirstLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CrashReportTest, ASyntheticFaultGivesTheWholeReport) {
    FaultRecord fault = SyntheticFault(FaultKind::AccessViolation, SIGSEGV);
    // Each frame is a frame address followed by a program counter, and is printed in that order.
    // frameCount tells the writer how many entries are filled; with 0 it walks the frame pointers
    // instead.
    fault.frames[0] = {0x7FFC0010, MarkerAddress() + 4};
    fault.frames[1] = {0x7FFC0040, MarkerAddress() + 0x10};
    fault.frameCount = 2;
    CrashAppInfo app{.exists = true, .crashInfo = "Product: P\r\nVersion: 1\r\n", .sdlVersion = "2.26.5"};
    const CrashReport report = BuildCrashReport(fault, app);
    const std::vector<std::string> lines = Lines(report.text);
    ASSERT_GE(lines.size(), 18u) << report.text;

    EXPECT_EQ(lines[1], "Module: app_tests");
    ASSERT_EQ(lines[2].rfind("Logical Address: ", 0), 0u);
    // 17 is the length of "Logical Address: ". The 13 characters that follow are four digits of
    // section, a colon and eight digits of offset, and the title repeats them.
    const std::string logical = lines[2].substr(17);
    EXPECT_EQ(logical.size(), 13u);
    EXPECT_EQ(report.title, "Exception at " + logical);
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "000000007FFC0010 " + NarrowFormat("%016llX", (unsigned long long)(MarkerAddress() + 4)) +
                            " crashtest::MarkerFunction(int)+4");
    // Offsets are in hex without a prefix, so 0x10 prints as +10. The name with its offset is 33
    // characters long.
    EXPECT_EQ(lines[5].substr(lines[5].size() - 33), "crashtest::MarkerFunction(int)+10");
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], "RAX:0000000000000001 RBX:0000000000000002 RCX:0000000000000003 RDX:0000000000000004 "
                        "RSI:0000000000000005 RDI:0000000000000006");
    EXPECT_EQ(lines[8], "R8:0000000000000008 R9:0000000000000009 R10:000000000000000A R11:000000000000000B "
                        "R12:000000000000000C R13:000000000000000D R14:000000000000000E R15:000000000000000F");
    EXPECT_EQ(lines[9], "RIP:" + NarrowFormat("%016llX", (unsigned long long)(MarkerAddress() + 4)) +
                            " RSP:000000007FFC0000  RBP:0000000000000000");
    EXPECT_EQ(lines[10], "CS:0033 FS:0000 GS:002B");
    EXPECT_EQ(lines[11], "Flags:00000246");
    EXPECT_EQ(lines[12], "");
    // Only the prefix is compared, because the rest depends on the machine running the test.
    EXPECT_EQ(lines[13].rfind("Linux Ver: ", 0), 0u);
    EXPECT_EQ(lines[14], "SDL Ver: 2.26.5");
    EXPECT_EQ(lines[15], "");
    EXPECT_EQ(lines[16], "Product: P");
    EXPECT_EQ(lines[17], "Version: 1");
}

TEST(CrashReportTest, WithoutAnApplicationThereAreNoLibraryOrApplicationLines) {
    const CrashReport report = BuildCrashReport(SyntheticFault(FaultKind::AccessViolation, SIGSEGV), {});
    EXPECT_EQ(report.text.find("SDL Ver"), std::string::npos);
    EXPECT_EQ(report.text.substr(report.text.size() - 2), "\r\n");
    EXPECT_EQ(Lines(report.text).back().rfind("Linux Ver: ", 0), 0u);
}

TEST(CrashReportTest, AnAddressOutsideEveryModuleLeavesModuleAndLogicalAddressEmpty) {
    FaultRecord fault = SyntheticFault(FaultKind::AccessViolation, SIGSEGV);
    // No module is mapped at 0x10, and with rbp at 0 the stack section is a single line.
    fault.registers.rip = 0x10;
    const std::vector<std::string> lines = Lines(BuildCrashReport(fault, {}).text);
    EXPECT_EQ(lines[1], "Module: ");
    EXPECT_EQ(lines[2], "Logical Address: ");
    // The frame chain starts at the faulting instruction and stops at a frame it cannot read.
    EXPECT_EQ(lines[4], "0000000000000010  0000000000000000  0000:00000000 ");
    EXPECT_EQ(lines[5], "");
}

TEST(CrashReportTest, WithoutUnwoundFramesTheFramePointerChainIsWalked) {
    // A stack of saved frame pointers and return addresses: the third frame's saved pointer lies
    // below it, which ends the walk.
    alignas(16) uint64_t stack[6] = {};
    const auto at = [&](int i) { return reinterpret_cast<uint64_t>(&stack[i]); };
    // Each pair is a saved frame pointer and a return address. From rbp at slot 0 the walk prints
    // rip with frame 0, slot 1 with frame 2, and slot 3 with frame 4. The pointer in slot 4 leads
    // back down to slot 0, so slot 5 is never printed.
    stack[0] = at(2);
    stack[1] = MarkerAddress() + 0x20;
    stack[2] = at(4);
    stack[3] = MarkerAddress() + 0x30;
    stack[4] = at(0);
    stack[5] = MarkerAddress() + 0x40;
    FaultRecord fault = SyntheticFault(FaultKind::AccessViolation, SIGSEGV);
    fault.registers.rbp = at(0);

    const std::vector<std::string> lines = Lines(BuildCrashReport(fault, {}).text);
    // These lines put the program counter before the frame address, the reverse of the lines for
    // unwound frames.
    const auto expected = [&](uint64_t pc, uint64_t frame) {
        return NarrowFormat("%016llX  %016llX  ", (unsigned long long)pc, (unsigned long long)frame);
    };
    EXPECT_EQ(lines[4].rfind(expected(MarkerAddress() + 4, at(0)), 0), 0u) << lines[4];
    EXPECT_EQ(lines[5].rfind(expected(MarkerAddress() + 0x20, at(2)), 0), 0u) << lines[5];
    EXPECT_EQ(lines[6].rfind(expected(MarkerAddress() + 0x30, at(4)), 0), 0u) << lines[6];
    // Without a symbol lookup by the unwinder's path, the line ends in the module's name.
    EXPECT_EQ(lines[4].substr(lines[4].size() - 10), " app_tests");
    EXPECT_EQ(lines[7], "");
}

TEST(CrashReportTest, TheFirstLineNamesTheThreadByItsName) {
    FaultRecord fault = SyntheticFault(FaultKind::AccessViolation, SIGSEGV);
    // The other tests leave the name empty, and their first line then ends right after the id,
    // without parentheses.
    std::strcpy(fault.threadName, "loading");
    const std::string first = Lines(BuildCrashReport(fault, {}).text).at(0);
    EXPECT_TRUE(first.ends_with(" in thread 1A2B (loading)")) << first;
}

// Without the heap the report is the same but for the names of the functions, which keep the
// linker's form: demangling needs the heap.
TEST(CrashReportTest, WrittenWithoutTheHeapItKeepsTheLinkersNames) {
    FaultRecord fault = SyntheticFault(FaultKind::AccessViolation, SIGSEGV);
    fault.frames[0] = {0x7FFC0010, MarkerAddress() + 4};
    fault.frameCount = 1;
    const CrashAppInfo app{.exists = true, .crashInfo = "Product: P\r\n", .sdlVersion = "2.26.5"};
    // The strings are sized up front and FixedText writes into their memory, so they must stay
    // alive and unresized until the views have been read.
    std::string text(kCrashReportCapacity, '\0'), title(kCrashTitleCapacity, '\0');
    FixedText textOut(text.data(), text.size()), titleOut(title.data(), title.size());
    WriteCrashReport(fault, app, CrashSymbols::AsLinked, textOut, titleOut);

    const CrashReport demangled = BuildCrashReport(fault, app);
    const std::vector<std::string> plain = Lines(std::string(textOut.View())), readable = Lines(demangled.text);
    ASSERT_EQ(plain.size(), readable.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        if (i == 4) continue;
        EXPECT_EQ(plain[i], readable[i]) << i;
    }
    EXPECT_TRUE(plain[4].ends_with(" _ZN9crashtest14MarkerFunctionEi+4")) << plain[4];
    EXPECT_EQ(titleOut.View(), demangled.title);
}

TEST(CrashReportTest, AnUnwinderThatStoppedEarlySaysSo) {
    FaultRecord fault = SyntheticFault(FaultKind::AccessViolation, SIGSEGV);
    fault.frames[0] = {0x1000, MarkerAddress() + 4};
    fault.frameCount = 1;
    fault.unwindError = 3;
    EXPECT_EQ(Lines(BuildCrashReport(fault, {}).text).at(5), "StackWalk failed (error 3)");
}

}  // namespace
