#include "app/CrashReport.h"

#include "core/FileUtil.h"
#include "core/StringUtil.h"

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

constexpr int kMaxChainFrames = 64;

std::string Hex16(uint64_t value) { return NarrowFormat("%016llX", static_cast<unsigned long long>(value)); }

std::string LogicalAddress(const platform::AddressInfo& where) {
    return NarrowFormat("%04X:%08llX", unsigned(where.segment), static_cast<unsigned long long>(where.offset));
}

// Frames as the unwinder found them: symbol and distance where a symbol is known, else the
// logical address in its module.
void AppendUnwoundFrames(const platform::FaultRecord& fault, std::string& out) {
    for (int i = 0; i < fault.frameCount; ++i) {
        const platform::StackFrame& frame = fault.frames[size_t(i)];
        const platform::AddressInfo where = platform::DescribeAddress(frame.pc);
        out += Hex16(frame.frame) + " " + Hex16(frame.pc) + " ";
        if (!where.symbol.empty()) {
            out += where.symbol + NarrowFormat("+%llX", static_cast<unsigned long long>(where.displacement));
        } else {
            out += LogicalAddress(where) + " " + GetFileNamePart(where.modulePath);
        }
        out += "\r\n";
    }
    if (fault.unwindError != 0) out += NarrowFormat("StackWalk failed (error %d)\r\n", fault.unwindError);
}

// Follows the saved frame pointers from the faulting frame while each next frame lies above the
// last, is aligned and can be read.
void AppendFrameChain(const platform::FaultRecord& fault, std::string& out) {
    uint64_t pc = fault.registers.rip;
    uint64_t frame = fault.registers.rbp;
    for (int i = 0; i < kMaxChainFrames; ++i) {
        const platform::AddressInfo where = platform::DescribeAddress(pc);
        out += Hex16(pc) + "  " + Hex16(frame) + "  " + LogicalAddress(where) + " " + GetFileNamePart(where.modulePath) +
               "\r\n";
        uint64_t words[2] = {0, 0};
        if (!platform::ReadStackWords(frame, words)) break;
        const uint64_t next = words[0];
        uint64_t probe[2];
        if (next % 8 != 0 || next <= frame || !platform::ReadStackWords(next, probe)) break;
        pc = words[1];
        frame = next;
    }
}

}  // namespace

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

const char* ExceptionName(uint32_t code) {
    for (const ExceptionEntry& entry : kExceptions) {
        if (entry.code == code) return entry.name;
    }
    return nullptr;
}

CrashReport BuildCrashReport(const platform::FaultRecord& fault, const CrashAppInfo& app) {
    const platform::FaultRegisters& r = fault.registers;
    const uint32_t code = ExceptionCode(fault.kind, fault.signal);
    const platform::AddressInfo where = platform::DescribeAddress(r.rip);
    const auto ull = [](uint64_t v) { return static_cast<unsigned long long>(v); };

    CrashReport report;
    std::string& out = report.text;
    if (const char* name = ExceptionName(code)) {
        out += NarrowFormat("Exception: %s (code 0x%x) at address %016llX in thread %llX\r\n", name, code, ull(r.rip),
                            ull(fault.threadId));
    } else {
        out += NarrowFormat("Unknown exception: (code 0x%x) at address %016llX in thread %llX\r\n", code, ull(r.rip),
                            ull(fault.threadId));
    }
    out += "Module: " + GetFileNamePart(where.modulePath) + "\r\n";
    out += "Logical Address: " + (where.segment ? LogicalAddress(where) : std::string()) + "\r\n\r\n";

    if (fault.frameCount > 0) {
        AppendUnwoundFrames(fault, out);
    } else {
        AppendFrameChain(fault, out);
    }
    out += "\r\n";

    out += NarrowFormat("RAX:%016llX RBX:%016llX RCX:%016llX RDX:%016llX RSI:%016llX RDI:%016llX\r\n", ull(r.rax),
                        ull(r.rbx), ull(r.rcx), ull(r.rdx), ull(r.rsi), ull(r.rdi));
    out += NarrowFormat("R8:%016llX R9:%016llX R10:%016llX R11:%016llX R12:%016llX R13:%016llX R14:%016llX R15:%016llX\r\n",
                        ull(r.r8), ull(r.r9), ull(r.r10), ull(r.r11), ull(r.r12), ull(r.r13), ull(r.r14), ull(r.r15));
    out += NarrowFormat("RIP:%016llX RSP:%016llX  RBP:%016llX\r\n", ull(r.rip), ull(r.rsp), ull(r.rbp));
    out += NarrowFormat("CS:%04X FS:%04X GS:%04X\r\n", unsigned(r.cs), unsigned(r.fs), unsigned(r.gs));
    out += NarrowFormat("Flags:%08llX\r\n\r\n", ull(r.flags));

    out += "Linux Ver: " + platform::SystemVersionText() + "\r\n";
    if (app.exists) out += "SDL Ver: " + app.sdlVersion + "\r\n";
    if (!app.crashInfo.empty()) out += "\r\n" + app.crashInfo;

    report.title = "Exception at " + LogicalAddress(where);
    return report;
}
