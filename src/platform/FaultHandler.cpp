#include "platform/FaultHandler.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cerrno>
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
// Below the alternate stack: a report that overflows it faults at once instead of writing over
// whatever lies beneath.
constexpr size_t kGuardSize = 4096;

struct sigaction gPrevious[kSignalCount];
AlternateSignalStack* gInstallerStack = nullptr;
bool gInstalled = false;
std::atomic<FaultCallback> gCallback{nullptr};
std::atomic<uint64_t> gReportingThread{0};
// The signal of the fault being reported, which the watchdog ends the process by.
std::atomic<int> gFaultSignal{0};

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

void RestoreDefaultAction(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
}

void EndBySignal(int signal) {
    RestoreDefaultAction(signal);
    // Blocked while the handler runs: delivered, with the default action, as it returns. A real
    // fault would also recur at its instruction; a sent or raised signal would not.
    raise(signal);
}

// The watchdog's alarm, on whichever thread takes it: the fault's own signal, unblocked here so
// that it ends the process at once.
void EndByWatchdog(int) {
    const int fault = gFaultSignal.load();
    const int signal = fault != 0 ? fault : SIGALRM;
    RestoreDefaultAction(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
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
    gFaultSignal = signal;
    SetFaultWatchdog(kFaultWatchdogSeconds);
    FaultRecord record;
    record.signal = signal;
    record.code = info ? info->si_code : 0;
    record.address = info ? reinterpret_cast<uint64_t>(info->si_addr) : 0;
    record.threadId = self;
    prctl(PR_GET_NAME, record.threadName);
    record.threadName[sizeof record.threadName - 1] = '\0';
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
    RawAddressInfo* info;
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
            if (search->info->modulePath[0] == '\0' && module->dlpi_name) search->info->modulePath = module->dlpi_name;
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

    gInstallerStack = new AlternateSignalStack;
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
    delete gInstallerStack;
    gInstallerStack = nullptr;
    gCallback = nullptr;
    gInstalled = false;
}

void SetFaultWatchdog(unsigned seconds) {
    if (seconds > 0) {
        struct sigaction action {};
        action.sa_handler = EndByWatchdog;
        action.sa_flags = SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, nullptr);
    }
    alarm(seconds);
}

AlternateSignalStack::AlternateSignalStack() {
    void* memory = mmap(nullptr, kGuardSize + kAlternateStackSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) return;
    m_memory = memory;
    mprotect(memory, kGuardSize, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(memory) + kGuardSize;
    stack.ss_size = kAlternateStackSize;
    stack_t previous{};
    if (sigaltstack(&stack, &previous) != 0) return;
    m_installed = true;
    m_previous = {previous.ss_sp, previous.ss_flags, previous.ss_size};
}

AlternateSignalStack::~AlternateSignalStack() {
    if (m_installed) {
        // What the thread had before (a sanitizer's own, or none) comes back: a runtime that frees
        // the stack it set up at the thread's end must find its own.
        stack_t previous{};
        previous.ss_sp = m_previous.base;
        previous.ss_flags = m_previous.flags & SS_DISABLE;
        previous.ss_size = m_previous.size;
        sigaltstack(&previous, nullptr);
    }
    if (m_memory) munmap(m_memory, kGuardSize + kAlternateStackSize);
}

bool WriteFileWithoutHeap(const char* path, const char* bytes, size_t size) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            ok = false;
            break;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return close(fd) == 0 && ok;
}

void RaiseAccessFault() {
    // A page that may not be touched, so the fault is a real access fault with a real address
    // (and no null store for the sanitizers to catch first).
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED) *static_cast<volatile int*>(page) = 0;
    raise(SIGSEGV);
    std::abort();
}

RawAddressInfo DescribeAddressRaw(uint64_t address) {
    RawAddressInfo info;
    Dl_info symbol{};
    if (dladdr(reinterpret_cast<void*>(address), &symbol) != 0) {
        if (symbol.dli_fname) info.modulePath = symbol.dli_fname;
        if (symbol.dli_sname && symbol.dli_saddr) {
            info.symbol = symbol.dli_sname;
            info.displacement = address - reinterpret_cast<uint64_t>(symbol.dli_saddr);
        }
    }
    SegmentSearch search{address, &info, false};
    dl_iterate_phdr(FindSegment, &search);
    return info;
}

std::string Demangle(const char* symbol) {
    int status = -1;
    char* plain = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
    std::string name = (status == 0 && plain) ? plain : symbol;
    std::free(plain);
    return name;
}

AddressInfo DescribeAddress(uint64_t address) {
    const RawAddressInfo raw = DescribeAddressRaw(address);
    AddressInfo info;
    info.modulePath = raw.modulePath;
    info.segment = raw.segment;
    info.offset = raw.offset;
    if (raw.symbol[0] != '\0') info.symbol = Demangle(raw.symbol);
    info.displacement = raw.displacement;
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

SystemVersion GetSystemVersion() {
    SystemVersion out;
    utsname names{};
    if (uname(&names) != 0) return out;
    const auto copy = [](char (&to)[65], const char* from) {
        size_t i = 0;
        for (; i + 1 < sizeof to && from[i] != '\0'; ++i) to[i] = from[i];
        to[i] = '\0';
    };
    copy(out.release, names.release);
    copy(out.version, names.version);
    copy(out.machine, names.machine);
    return out;
}

}  // namespace platform
