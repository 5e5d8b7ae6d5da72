#pragma once

namespace platform {

// Gives the free pages anywhere inside the heap back to the system. The allocator returns only
// the free space at the top of its heap by itself, so what a screen freed below a block still
// in use would go on counting as held.
void ReturnFreeHeapPages();

}  // namespace platform
