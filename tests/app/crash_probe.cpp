// Faults the hard ways for crash_check.sh, with the game's fault handler and report writer, on the C
// library's own allocator and without sanitizers (which would catch these faults first):
//   crash_probe heap REPORT     the C library finds the heap broken inside free() and aborts with
//                               its allocator locked
//   crash_probe thread REPORT   a second thread runs out of stack
// Each must end by its signal within seconds, with the report written.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/CrashReport.h"
#include "core/FixedText.h"
#include "platform/FaultHandler.h"
#include "platform/Threads.h"

namespace {

const char* gPath = nullptr;
char gText[kCrashReportCapacity];
char gTitle[kCrashTitleCapacity];

// What the game's reporter does: the report without the heap first, then with it.
void Report(const platform::FaultRecord& fault) {
    FixedText text(gText, sizeof gText), title(gTitle, sizeof gTitle);
    WriteCrashReport(fault, {}, CrashSymbols::AsLinked, text, title);
    text << "\r\n";
    (void)platform::WriteFileWithoutHeap(gPath, text.View().data(), text.Size());
    const std::string file = BuildCrashReport(fault, {}).text + "\r\n";
    (void)platform::WriteFileWithoutHeap(gPath, file.data(), file.size());
}

__attribute__((noinline)) int Recurse(volatile char* previous, int depth) {
    volatile char block[512];
    block[0] = previous ? previous[0] : 1;
    if (depth == -1) return 0;
    return Recurse(block, depth + 1) + block[511];
}

// Clears the in-use mark that the second block's header keeps for the first: freeing the first is
// then a double free to the C library, found with the arena locked (a second thread exists, so
// the allocator locks).
void BreakTheHeap() {
    char* first = static_cast<char*>(std::malloc(2000));
    char* second = static_cast<char*>(std::malloc(2000));
    asm volatile("" : : "r"(first), "r"(second) : "memory");
    auto* header = reinterpret_cast<volatile size_t*>(reinterpret_cast<uintptr_t>(second) - sizeof(size_t));
    *header = *header & ~size_t{1};
    asm volatile("" : : "r"(first), "r"(second) : "memory");
    std::free(first);
    std::free(second);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: crash_probe heap|thread REPORT\n");
        return 2;
    }
    gPath = argv[2];
    platform::InstallFaultHandler(Report);
    if (std::strcmp(argv[1], "heap") == 0) {
        platform::StartThread("idle", [] {
            for (;;) pause();
        }).detach();
        BreakTheHeap();
    } else if (std::strcmp(argv[1], "thread") == 0) {
        platform::StartThread("overflow", [] { Recurse(nullptr, 0); }).join();
    }
    std::fprintf(stderr, "crash_probe: %s did not fault\n", argv[1]);
    return 1;
}
