#include "platform/FaultHandler.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
// A fault this close to the stack pointer is the stack running into its guard page.
constexpr uint64_t kStackReach = 64 * 1024;
// Building the report formats text and walks the stack: far more than SIGSTKSZ, and under the
// sanitizers every frame is larger still.
constexpr size_t kAlternateStackSize = 512 * 1024;

struct sigaction gPrevious[kSignalCount];
stack_t gPreviousStack{};
void* gAlternateStack = nullptr;
bool gInstalled = false;
std::atomic<FaultCallback> gCallback{nullptr};
std::atomic<uint64_t> gReportingThread{0};

struct UnwindWalk {
    FaultRecord* record;
    bool started;
};

// The unwinder starts in the handler itself; frames count from the one that faulted.
_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void* argument) {
    auto* walk = static_cast<UnwindWalk*>(argument);
    int beforeInstruction = 0;
    const uint64_t pc = _Unwind_GetIPInfo(context, &beforeInstruction);
    if (!walk->started) {
        if (pc != walk->record->registers.rip) return _URC_NO_REASON;
        walk->started = true;
    }
    FaultRecord& record = *walk->record;
    if (record.frameCount >= FaultRecord::kMaxFrames) return _URC_END_OF_STACK;
    const uint64_t frame = _Unwind_GetCFA(context);
    // The outermost frame has no caller to return to.
    if (pc != 0 && frame != 0) record.frames[record.frameCount++] = {frame, pc};
    return _URC_NO_REASON;
}

void FillRegisters(const ucontext_t& context, FaultRegisters& out) {
    const greg_t* r = context.uc_mcontext.gregs;
    auto word = [&](int index) { return static_cast<uint64_t>(r[index]); };
    out = {word(REG_RAX), word(REG_RBX), word(REG_RCX), word(REG_RDX), word(REG_RSI), word(REG_RDI),
           word(REG_R8),  word(REG_R9),  word(REG_R10), word(REG_R11), word(REG_R12), word(REG_R13),
           word(REG_R14), word(REG_R15), word(REG_RIP), word(REG_RSP), word(REG_RBP), word(REG_EFL)};
    const uint64_t segments = word(REG_CSGSFS);
    out.cs = static_cast<uint16_t>(segments);
    out.gs = static_cast<uint16_t>(segments >> 16);
    out.fs = static_cast<uint16_t>(segments >> 32);
}

void EndBySignal(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // Blocked while the handler runs: delivered, with the default action, as it returns. A real
    // fault would also recur at its instruction; a sent or raised signal would not.
    raise(signal);
}

void HandleFault(int signal, siginfo_t* info, void* rawContext) {
    const uint64_t self = CurrentThreadId();
    uint64_t reporting = 0;
    if (!gReportingThread.compare_exchange_strong(reporting, self)) {
        if (reporting == self) {
            EndBySignal(signal);
            return;
        }
        // Another thread is writing the report and will end the process.
        for (;;) pause();
    }
    FaultRecord record;
    record.signal = signal;
    record.code = info ? info->si_code : 0;
    record.address = info ? reinterpret_cast<uint64_t>(info->si_addr) : 0;
    record.threadId = self;
    if (rawContext) FillRegisters(*static_cast<const ucontext_t*>(rawContext), record.registers);
    record.kind = ClassifyFault(signal, record.code, record.address, record.registers.rsp);
    UnwindWalk walk{&record, false};
    const _Unwind_Reason_Code end = _Unwind_Backtrace(CollectFrame, &walk);
    if (walk.started && end != _URC_END_OF_STACK) record.unwindError = static_cast<int>(end);
    if (FaultCallback callback = gCallback.load()) callback(record);
    EndBySignal(signal);
}

// A pipe that copies memory through the kernel, which answers EFAULT instead of faulting.
int* ProbePipe() {
    static int fds[2] = {-1, -1};
    static const bool made = pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0;
    return made ? fds : nullptr;
}

struct SegmentSearch {
    uint64_t address;
    AddressInfo* info;
    bool found;
};

int FindSegment(dl_phdr_info* module, size_t, void* argument) {
    auto* search = static_cast<SegmentSearch*>(argument);
    int loadable = 0;
    for (int i = 0; i < module->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = module->dlpi_phdr[i];
        if (header.p_type != PT_LOAD) continue;
        ++loadable;
        const uint64_t start = module->dlpi_addr + header.p_vaddr;
        if (search->address >= start && search->address < start + header.p_memsz) {
            search->info->segment = loadable;
            search->info->offset = search->address - start;
            if (search->info->modulePath.empty() && module->dlpi_name) search->info->modulePath = module->dlpi_name;
            search->found = true;
            return 1;
        }
    }
    return 0;
}

}  // namespace

FaultKind ClassifyFault(int signal, int code, uint64_t address, uint64_t stackPointer) {
    switch (signal) {
        case SIGSEGV: {
            const bool besideStack =
                address != 0 && address + kStackReach >= stackPointer && address <= stackPointer + kStackReach;
            return besideStack ? FaultKind::StackOverflow : FaultKind::AccessViolation;
        }
        case SIGBUS: return code == BUS_ADRALN ? FaultKind::Misalignment : FaultKind::PageError;
        case SIGFPE:
            switch (code) {
                case FPE_INTDIV: return FaultKind::IntegerDivideByZero;
                case FPE_INTOVF: return FaultKind::IntegerOverflow;
                case FPE_FLTDIV: return FaultKind::FloatDivideByZero;
                case FPE_FLTOVF: return FaultKind::FloatOverflow;
                case FPE_FLTUND: return FaultKind::FloatUnderflow;
                case FPE_FLTRES: return FaultKind::FloatInexact;
                case FPE_FLTSUB: return FaultKind::SubscriptRange;
                default: return FaultKind::FloatInvalid;
            }
        case SIGILL:
            return (code == ILL_PRVOPC || code == ILL_PRVREG) ? FaultKind::PrivilegedInstruction
                                                                : FaultKind::IllegalInstruction;
        case SIGTRAP: return code == TRAP_TRACE ? FaultKind::SingleStep : FaultKind::Breakpoint;
        default: return FaultKind::Other;
    }
}

void InstallFaultHandler(FaultCallback callback) {
    gCallback = callback;
    if (gInstalled) return;
    // First uses that may load or allocate happen now, not in the handler.
    (void)ProbePipe();
    UnwindWalk warm{nullptr, true};
    FaultRecord scratch;
    warm.record = &scratch;
    _Unwind_Backtrace(CollectFrame, &warm);
    (void)DescribeAddress(reinterpret_cast<uint64_t>(&InstallFaultHandler));

    gAlternateStack = mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (gAlternateStack == MAP_FAILED) {
        gAlternateStack = nullptr;
    } else {
        stack_t stack{};
        stack.ss_sp = gAlternateStack;
        stack.ss_size = kAlternateStackSize;
        sigaltstack(&stack, &gPreviousStack);
    }
    struct sigaction action {};
    action.sa_sigaction = HandleFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &gPrevious[i]);
    gInstalled = true;
}

void RemoveFaultHandler() {
    if (!gInstalled) return;
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
    if (gAlternateStack) {
        sigaltstack(&gPreviousStack, nullptr);
        munmap(gAlternateStack, kAlternateStackSize);
        gAlternateStack = nullptr;
    }
    gCallback = nullptr;
    gInstalled = false;
}

void SetFaultWatchdog(unsigned seconds) {
    if (seconds > 0) {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(SIGALRM, &fallback, nullptr);
    }
    alarm(seconds);
}

void RaiseAccessFault() {
    // A page that may not be touched, so the fault is a real access fault with a real address
    // (and no null store for the sanitizers to catch first).
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED) *static_cast<volatile int*>(page) = 0;
    raise(SIGSEGV);
    std::abort();
}

AddressInfo DescribeAddress(uint64_t address) {
    AddressInfo info;
    Dl_info symbol{};
    if (dladdr(reinterpret_cast<void*>(address), &symbol) != 0) {
        if (symbol.dli_fname) info.modulePath = symbol.dli_fname;
        if (symbol.dli_sname && symbol.dli_saddr) {
            int status = -1;
            char* plain = abi::__cxa_demangle(symbol.dli_sname, nullptr, nullptr, &status);
            info.symbol = (status == 0 && plain) ? plain : symbol.dli_sname;
            std::free(plain);
            info.displacement = address - reinterpret_cast<uint64_t>(symbol.dli_saddr);
        }
    }
    SegmentSearch search{address, &info, false};
    dl_iterate_phdr(FindSegment, &search);
    return info;
}

bool ReadStackWords(uint64_t address, uint64_t words[2]) {
    int* fds = ProbePipe();
    if (!fds || address == 0) return false;
    // The system calls themselves: the library's wrappers may be watched by a sanitizer that
    // would check the address first.
    constexpr long kSize = 2 * sizeof(uint64_t);
    if (syscall(SYS_write, fds[1], reinterpret_cast<const void*>(address), kSize) != kSize) return false;
    return syscall(SYS_read, fds[0], words, kSize) == kSize;
}

uint64_t CurrentThreadId() { return static_cast<uint64_t>(syscall(SYS_gettid)); }

std::string SystemVersionText() {
    utsname names{};
    if (uname(&names) != 0) return "unknown";
    return std::string(names.release) + " " + names.version + " " + names.machine;
}

}  // namespace platform
