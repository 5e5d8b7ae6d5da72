#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The processor state of a faulting thread (x86-64).
struct FaultRegisters {
    uint64_t rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0;
    uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
    uint64_t rip = 0, rsp = 0, rbp = 0, flags = 0;
    uint16_t cs = 0, fs = 0, gs = 0;
};

struct StackFrame {
    uint64_t frame = 0;  // the frame's canonical address (the stack pointer before its call)
    uint64_t pc = 0;
};

// What kind of fault a signal reports, by its signal, its si_code and where it struck.
enum class FaultKind {
    Other,  // a signal no kind below describes, such as an abort
    AccessViolation,
    StackOverflow,  // an access fault right beside the stack pointer
    Misalignment,
    PageError,  // a mapped file's page that could not be read in
    IntegerDivideByZero,
    IntegerOverflow,
    FloatDivideByZero,
    FloatOverflow,
    FloatUnderflow,
    FloatInexact,
    FloatInvalid,
    SubscriptRange,
    IllegalInstruction,
    PrivilegedInstruction,
    Breakpoint,
    SingleStep,
};
FaultKind ClassifyFault(int signal, int code, uint64_t address, uint64_t stackPointer);

// What the fault handler knows of a fault when it calls back.
struct FaultRecord {
    static constexpr int kMaxFrames = 64;

    int signal = 0;
    int code = 0;             // the signal's si_code
    FaultKind kind = FaultKind::Other;
    uint64_t address = 0;     // the data address of a memory fault
    uint64_t threadId = 0;
    char threadName[16] = {};  // as the thread named itself; empty when unknown
    FaultRegisters registers;
    // The unwinder's walk from the faulting instruction outwards; empty when it could not start
    // there. unwindError is the unwinder's reason when it stopped before the end of the stack.
    std::array<StackFrame, kMaxFrames> frames{};
    int frameCount = 0;
    int unwindError = 0;
};

// Called on the faulting thread, on an alternate stack, with the fault's signal blocked. When it
// returns, the process ends by that signal. The watchdog is armed before it is called: whatever
// the fault left behind (a lock held, a heap in pieces), the process ends within seconds.
using FaultCallback = void (*)(const FaultRecord& fault);

// Catches SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP and SIGABRT. The first fault is reported; a
// fault inside the report ends the process at once, and other threads faulting meanwhile wait
// for the report to end it. The installing thread gets an alternate stack; every other thread
// gets one from StartThread (Threads.h).
void InstallFaultHandler(FaultCallback callback);
void RemoveFaultHandler();  // puts the previous actions back

// How long a report may take before the watchdog ends the process, from the fault.
inline constexpr unsigned kFaultWatchdogSeconds = 5;

// Ends the process after this many seconds unless called again (0 disarms): by the signal of the
// fault being reported, or by SIGALRM outside a fault. For steps of the report that may wait on a
// lock the fault left taken.
void SetFaultWatchdog(unsigned seconds);

// The stack the fault handler runs on, for the thread that makes it, until it is destroyed (on
// that thread). Without one, a thread whose own stack overflows dies with no report.
class AlternateSignalStack {
public:
    AlternateSignalStack();
    ~AlternateSignalStack();
    AlternateSignalStack(const AlternateSignalStack&) = delete;
    AlternateSignalStack& operator=(const AlternateSignalStack&) = delete;

private:
    void* m_memory = nullptr;
    bool m_installed = false;
    struct Previous {
        void* base;
        int flags;
        size_t size;
    } m_previous{};
};

// Writes the file whole with plain system calls, nothing allocated: works when the heap is broken.
bool WriteFileWithoutHeap(const char* path, const char* bytes, size_t size);

// Faults on purpose, as a write to memory nobody may touch would.
[[noreturn]] void RaiseAccessFault();

// Where a code address lies: module, the 1-based loadable segment and the offset within it, and
// the nearest exported symbol (demangled) with the distance from it.
struct AddressInfo {
    std::string modulePath;
    int segment = 0;  // 0: in no segment of a loaded module
    uint64_t offset = 0;
    std::string symbol;
    uint64_t displacement = 0;
};
AddressInfo DescribeAddress(uint64_t address);

// The same without the heap: the texts are the loader's own (empty, never null, when unknown) and
// the symbol is as the linker knows it, not demangled.
struct RawAddressInfo {
    const char* modulePath = "";
    int segment = 0;
    uint64_t offset = 0;
    const char* symbol = "";
    uint64_t displacement = 0;
};
RawAddressInfo DescribeAddressRaw(uint64_t address);
// The readable form of a linker symbol; the symbol itself when it is not a mangled name.
std::string Demangle(const char* symbol);

// Reads two machine words at the address; false when that memory cannot be read.
bool ReadStackWords(uint64_t address, uint64_t words[2]);

uint64_t CurrentThreadId();

// The kernel's release, version and machine, as uname gives them.
struct SystemVersion {
    char release[65] = "unknown";
    char version[65] = "";
    char machine[65] = "";
};
SystemVersion GetSystemVersion();  // allocates nothing

}  // namespace platform
