#pragma once
#include <functional>
#include <string>
#include <thread>

namespace platform {

// Every thread the program starts comes through here. The thread gets the alternate signal stack
// the fault handler reports on (without one, a thread whose own stack overflows dies with no
// report) and a name, which the crash report and a debugger show; the desktop keeps 15 bytes of it.
std::thread StartThread(std::string name, std::function<void()> body);

}  // namespace platform
