/*
 * Holds one process-wide setting in an atomic, so threads can share it without a lock.
 */
#include "platform/MouseSpeed.h"

#include <algorithm>
#include <atomic>

namespace platform {
namespace {
std::atomic<int> gMouseSpeed{10};
}

int GetSystemMouseSpeed() { return gMouseSpeed.load(); }
void SetSystemMouseSpeed(int speed) { gMouseSpeed.store(std::clamp(speed, 1, 20)); }

}  // namespace platform
