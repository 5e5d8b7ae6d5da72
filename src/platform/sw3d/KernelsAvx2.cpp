#include "platform/sw3d/Kernels.h"

namespace platform::sw3d {

const Kernels* Avx2Kernels() { return nullptr; }

}  // namespace platform::sw3d
