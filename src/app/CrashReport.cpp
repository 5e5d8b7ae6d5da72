/*
 * Turns a fault record into the text of a crash report and a short title. WriteCrashReport names
 * the fault through ExceptionCode and ExceptionName, then adds the stack, the registers and the
 * system and application details, appending to buffers its caller owns. The stack comes from the
 * unwinder's frames when the record has some, otherwise from following saved frame pointers.
 * BuildCrashReport wraps the same writer for callers that want strings.
 */
#include "app/CrashReport.h"

#include <initializer_list>
#include <utility>

#include "core/FileUtil.h"

namespace {

struct ExceptionEntry {
    uint32_t code;
    const char* name;
};

// Searched in this order.
constexpr ExceptionEntry kExceptions[] = {
    {0x40000005, "Segment Notification"},
    {0x80000003, "Breakpoint"},
    {0x80000004, "Single step"},
    {0x00000000, "Wait 0"},
    {0x00000080, "Abandoned Wait 0"},
    {0x000000C0, "User APC"},
    {0x00000102, "Timeout"},
    {0x00000103, "Pending"},
    {0x80000001, "Guard Page Violation"},
    {0x80000002, "Data Type Misalignment"},
    {0xC0000005, "Access Violation"},
    {0xC0000006, "In Page Error"},
    {0xC0000017, "No Memory"},
    {0xC000001D, "Illegal Instruction"},
    {0xC0000025, "Noncontinuable Exception"},
    {0xC0000026, "Invalid Disposition"},
    {0xC000008C, "Array Bounds Exceeded"},
    {0xC000008D, "Float Denormal Operand"},
    {0xC000008E, "Divide by Zero"},
    {0xC000008F, "Float Inexact Result"},
    {0xC0000090, "Float Invalid Operation"},
    {0xC0000091, "Float Overflow"},
    {0xC0000092, "Float Stack Check"},
    {0xC0000093, "Float Underflow"},
    {0xC0000094, "Integer Divide by Zero"},
    {0xC0000095, "Integer Overflow"},
    {0xC0000096, "Privileged Instruction"},
    {0xC00000FD, "Stack Overflow"},
    {0xC000013A, "Ctrl+C Exit"},
};

// Ends the frame pointer walk even when the chain goes on, as in deep recursion.
constexpr int kMaxChainFrames = 64;

// Segment 1 with offset 0x1234 comes out as 0001:00001234.
void LogicalAddress(FixedText& out, const platform::RawAddressInfo& where) {
    out.Hex(unsigned(where.segment), 4) << ":";
    out.Hex(where.offset, 8);
}

// Frames as the unwinder found them: symbol and distance where a symbol is known, else the
// logical address in its module.
void AppendUnwoundFrames(const platform::FaultRecord& fault, CrashSymbols symbols, FixedText& out) {
    for (int i = 0; i < fault.frameCount; ++i) {
        const platform::StackFrame& frame = fault.frames[size_t(i)];
        const platform::RawAddressInfo where = platform::DescribeAddressRaw(frame.pc);
        out.Hex(frame.frame, 16) << " ";
        out.Hex(frame.pc, 16) << " ";
        if (where.symbol[0] != '\0') {
            if (symbols == CrashSymbols::Demangled) {
                out << platform::Demangle(where.symbol);
            } else {
                out << where.symbol;
            }
            out << "+";
            out.Hex(where.displacement);
        } else {
            LogicalAddress(out, where);
            out << " " << FileNameView(where.modulePath);
        }
        out << "\r\n";
    }
    // The frames gathered before the unwinder failed stay in the report above this line.
    if (fault.unwindError != 0) {
        out << "StackWalk failed (error ";
        out.Decimal(fault.unwindError) << ")\r\n";
    }
}

// Follows the saved frame pointers from the faulting frame while each next frame lies above the
// last, is aligned and can be read.
void AppendFrameChain(const platform::FaultRecord& fault, FixedText& out) {
    // On x86-64 with frame pointers, the word at rbp is the caller's rbp and the word above it is
    // the return address; words[0] and words[1] pick these up.
    uint64_t pc = fault.registers.rip;
    uint64_t frame = fault.registers.rbp;
    for (int i = 0; i < kMaxChainFrames; ++i) {
        const platform::RawAddressInfo where = platform::DescribeAddressRaw(pc);
        out.Hex(pc, 16) << "  ";
        out.Hex(frame, 16) << "  ";
        LogicalAddress(out, where);
        out << " " << FileNameView(where.modulePath) << "\r\n";
        uint64_t words[2] = {0, 0};
        // The line for this frame is already written, so an unreadable rbp still leaves the
        // faulting address in the report.
        if (!platform::ReadStackWords(frame, words)) break;
        const uint64_t next = words[0];
        uint64_t probe[2];
        // The stack grows down, so a caller's frame lies higher. From frame 0x1000, a next of
        // 0x1010 goes on, 0x1014 fails the alignment test, and 0x1000 or 0 ends the walk, which
        // rules out loops. The probe's words are thrown away: it only checks that next can be read
        // before it becomes the frame.
        if (next % 8 != 0 || next <= frame || !platform::ReadStackWords(next, probe)) break;
        pc = words[1];
        frame = next;
    }
}

// Registers as "NAME:value" pairs, one line.
void AppendRegisters(FixedText& out, std::initializer_list<std::pair<std::string_view, uint64_t>> registers) {
    bool first = true;
    for (const auto& [name, value] : registers) {
        if (!first) out << " ";
        first = false;
        out << name << ":";
        out.Hex(value, 16);
    }
    out << "\r\n";
}

}  // namespace

// Every code in this switch also has an entry in kExceptions; a new one without an entry would be
// reported as unknown. Other leaves the switch and returns the signal, so signal 6 gives code 6.
uint32_t ExceptionCode(platform::FaultKind kind, int signal) {
    using platform::FaultKind;
    switch (kind) {
        case FaultKind::AccessViolation: return 0xC0000005;
        case FaultKind::StackOverflow: return 0xC00000FD;
        case FaultKind::Misalignment: return 0x80000002;
        case FaultKind::PageError: return 0xC0000006;
        case FaultKind::IntegerDivideByZero: return 0xC0000094;
        case FaultKind::IntegerOverflow: return 0xC0000095;
        case FaultKind::FloatDivideByZero: return 0xC000008E;
        case FaultKind::FloatOverflow: return 0xC0000091;
        case FaultKind::FloatUnderflow: return 0xC0000093;
        case FaultKind::FloatInexact: return 0xC000008F;
        case FaultKind::FloatInvalid: return 0xC0000090;
        case FaultKind::SubscriptRange: return 0xC000008C;
        case FaultKind::IllegalInstruction: return 0xC000001D;
        case FaultKind::PrivilegedInstruction: return 0xC0000096;
        case FaultKind::Breakpoint: return 0x80000003;
        case FaultKind::SingleStep: return 0x80000004;
        case FaultKind::Other: break;
    }
    return static_cast<uint32_t>(signal);
}

// The names are string literals, so the returned pointer stays valid. A nullptr makes
// WriteCrashReport use its unknown exception wording.
const char* ExceptionName(uint32_t code) {
    for (const ExceptionEntry& entry : kExceptions) {
        if (entry.code == code) return entry.name;
    }
    return nullptr;
}

// Appends to both texts without clearing them, so they should arrive empty. The symbols choice
// matters only when the record has unwound frames; the frame pointer walk prints no symbols.
void WriteCrashReport(const platform::FaultRecord& fault, const CrashAppInfo& app, CrashSymbols symbols,
                      FixedText& out, FixedText& title) {
    const platform::FaultRegisters& r = fault.registers;
    const uint32_t code = ExceptionCode(fault.kind, fault.signal);
    const platform::RawAddressInfo where = platform::DescribeAddressRaw(r.rip);

    if (const char* name = ExceptionName(code)) {
        out << "Exception: " << name << " (code 0x";
    } else {
        out << "Unknown exception: (code 0x";
    }
    out.LowerHex(code) << ") at address ";
    out.Hex(r.rip, 16) << " in thread ";
    out.Hex(fault.threadId);
    if (fault.threadName[0] != '\0') out << " (" << fault.threadName << ")";
    out << "\r\n";
    out << "Module: " << FileNameView(where.modulePath) << "\r\n";
    out << "Logical Address: ";
    // With segment 0 only the label is written.
    if (where.segment) LogicalAddress(out, where);
    out << "\r\n\r\n";

    if (fault.frameCount > 0) {
        AppendUnwoundFrames(fault, symbols, out);
    } else {
        AppendFrameChain(fault, out);
    }
    out << "\r\n";

    AppendRegisters(out, {{"RAX", r.rax}, {"RBX", r.rbx}, {"RCX", r.rcx}, {"RDX", r.rdx}, {"RSI", r.rsi}, {"RDI", r.rdi}});
    AppendRegisters(out, {{"R8", r.r8}, {"R9", r.r9}, {"R10", r.r10}, {"R11", r.r11}, {"R12", r.r12}, {"R13", r.r13},
                          {"R14", r.r14}, {"R15", r.r15}});
    out << "RIP:";
    out.Hex(r.rip, 16) << " RSP:";
    out.Hex(r.rsp, 16) << "  RBP:";
    out.Hex(r.rbp, 16) << "\r\n";
    out << "CS:";
    out.Hex(r.cs, 4) << " FS:";
    out.Hex(r.fs, 4) << " GS:";
    out.Hex(r.gs, 4) << "\r\n";
    out << "Flags:";
    out.Hex(r.flags, 8) << "\r\n\r\n";

    const platform::SystemVersion system = platform::GetSystemVersion();
    out << "Linux Ver: " << system.release;
    // An empty version also leaves out the machine name.
    if (system.version[0] != '\0') out << " " << system.version << " " << system.machine;
    out << "\r\n";
    if (app.exists) out << "SDL Ver: " << app.sdlVersion << "\r\n";
    if (!app.crashInfo.empty()) out << "\r\n" << app.crashInfo;

    // The title has a buffer of its own, so a report text that is full does not cut it short.
    title << "Exception at ";
    LogicalAddress(title, where);
}

CrashReport BuildCrashReport(const platform::FaultRecord& fault, const CrashAppInfo& app) {
    // Both strings start at full capacity because FixedText writes into their memory rather than
    // growing them; Size then tells how much to keep.
    std::string text(kCrashReportCapacity, '\0'), title(kCrashTitleCapacity, '\0');
    FixedText textOut(text.data(), text.size()), titleOut(title.data(), title.size());
    WriteCrashReport(fault, app, CrashSymbols::Demangled, textOut, titleOut);
    // Drops the unused zero bytes at the end; without this the strings would keep the full
    // capacity as their length.
    text.resize(textOut.Size());
    title.resize(titleOut.Size());
    return {std::move(text), std::move(title)};
}
