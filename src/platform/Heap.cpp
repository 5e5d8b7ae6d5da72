/*
 * Asks the C library to trim its heap, with no spare room kept at the top.
 */
#include "platform/Heap.h"

#include <malloc.h>

namespace platform {

void ReturnFreeHeapPages() { malloc_trim(0); }

}  // namespace platform
