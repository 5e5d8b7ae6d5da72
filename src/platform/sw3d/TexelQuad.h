#pragma once
#include <emmintrin.h>

#include "platform/sw3d/Kernels.h"

namespace platform::sw3d {

inline const uint32_t* TexRow(const TexelSource& t, int y) {
    return reinterpret_cast<const uint32_t*>(t.bits + static_cast<size_t>(y) * t.pitch);
}

// The texels (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1) with the sampler's addressing: two
// 64-bit loads inside the texture, single fetches at its edges. SSE2 only, so the AVX2 kernels
// share it.
inline __m128i TexelQuad(const TexelSource& t, int x, int y) {
    if (static_cast<unsigned>(x) < static_cast<unsigned>(t.width - 1) &&
        static_cast<unsigned>(y) < static_cast<unsigned>(t.height - 1)) {
        const uint32_t* r0 = TexRow(t, y) + x;
        const uint32_t* r1 = TexRow(t, y + 1) + x;
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0)),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1)));
    }
    return _mm_setr_epi32(static_cast<int>(FetchTexel(t, x, y)), static_cast<int>(FetchTexel(t, x + 1, y)),
                          static_cast<int>(FetchTexel(t, x, y + 1)), static_cast<int>(FetchTexel(t, x + 1, y + 1)));
}

}  // namespace platform::sw3d
