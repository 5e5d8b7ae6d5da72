// The shader machine's operations, written once over a lane type V: float for one lane, or a vector.
// A file that runs one vector width defines SW3D_LANES (the function attribute that width needs) and
// its lane type, then includes this. The code sits in an unnamed namespace so that each width gets its
// own copy, compiled for its own processor features, and no copy can stand in for another at link time.
//
// V provides: kWidth, Load, Store, Splat, + - * /, Min, Max (the a < b ? a : b forms), Less,
// LessEqual, Equal, NotEqual (masks), Select, And, Or, Xor, Sqrt, Truncate (toward zero, as float;
// anything where |x| >= 2^31), Mantissa (x's mantissa with exponent 0, in [1, 2)), Exponent (x's
// unbiased exponent as float) and Pow2 (2^i for integral i in [-126, 127]).
#include <limits>

#include "platform/sw3d/Programs.h"
#include "platform/sw3d/ShaderCode.h"

namespace platform::sw3d {
namespace {

inline constexpr int kSpanLanes = 128;  // lanes one instruction covers in a span: the dispatch cost is spread thin

template <class V>
SW3D_LANES inline V NegLanes(V x) {
    return V::Xor(x, V::Splat(-0.0f));
}

template <class V>
SW3D_LANES inline V AbsLanes(V x) {
    return V::Xor(V::Or(x, V::Splat(-0.0f)), V::Splat(-0.0f));
}

// Floor from truncation, so that every width rounds (and passes NaN) the same way.
template <class V>
SW3D_LANES inline V FloorLanes(V x) {
    V t = V::Truncate(x);
    t = t - V::And(V::Less(x, t), V::Splat(1.0f));
    const V small = V::Less(AbsLanes(x), V::Splat(8388608.0f));  // below 2^23 a float may have a fraction
    const V r = V::Select(small, t, x);
    return V::Or(r, V::And(x, V::Splat(-0.0f)));  // floor(-0) is -0
}

// x^y as 2^(y log2 x), with polynomials accurate to a few units in the 7th digit: ample for 8-bit colour.
template <class V>
SW3D_LANES inline V PowLanes(V x, V y) {
    const V one = V::Splat(1.0f), zero = V::Splat(0.0f);
    const V inf = V::Splat(std::numeric_limits<float>::infinity());
    const V nan = V::Splat(std::numeric_limits<float>::quiet_NaN());
    // log2 x = e + log2 m with m in [sqrt(1/2), sqrt(2)], through the series of atanh.
    V m = V::Mantissa(x), e = V::Exponent(x);
    const V high = V::Less(V::Splat(1.41421356f), m);
    m = V::Select(high, m * V::Splat(0.5f), m);
    e = V::Select(high, e + one, e);
    const V t = (m - one) / (m + one);
    const V t2 = t * t;
    const V series = one + t2 * (V::Splat(1.0f / 3) + t2 * (V::Splat(1.0f / 5) + t2 * V::Splat(1.0f / 7)));
    const V log2x = e + t * series * V::Splat(2.88539008f);  // 2 / ln 2
    const V p = y * log2x;
    // 2^p = 2^i * 2^f with |f| <= 1/2, through the exponential series.
    const V clamped = V::Min(V::Max(p, V::Splat(-126.0f)), V::Splat(127.0f));
    const V i = FloorLanes(clamped + V::Splat(0.5f));
    const V f = clamped - i;
    V poly = V::Splat(1.5403530e-4f);  // ln2^6 / 6!
    poly = poly * f + V::Splat(1.3333558e-3f);
    poly = poly * f + V::Splat(9.6181291e-3f);
    poly = poly * f + V::Splat(5.5504109e-2f);
    poly = poly * f + V::Splat(2.4022651e-1f);
    poly = poly * f + V::Splat(6.9314718e-1f);
    poly = poly * f + one;
    V r = poly * V::Pow2(i);
    r = V::Select(V::Less(V::Splat(127.0f), p), inf, r);
    r = V::Select(V::Less(p, V::Splat(-126.0f)), zero, r);
    // What the series cannot see: zero (and values too small for it), infinity, negatives and NaN.
    const V yPos = V::Less(zero, y), yNeg = V::Less(y, zero), yZero = V::Equal(y, zero);
    const V tiny = V::Less(x, V::Splat(1.17549435e-38f));
    const V special = V::Select(yPos, zero, V::Select(yNeg, inf, V::Select(yZero, one, nan)));
    r = V::Select(tiny, special, r);
    const V atInf = V::Equal(x, inf);
    r = V::Select(atInf, V::Select(yPos, inf, V::Select(yNeg, zero, V::Select(yZero, one, nan))), r);
    r = V::Select(V::Less(x, zero), nan, r);
    r = V::Select(V::NotEqual(x, x), nan, r);
    r = V::Select(V::NotEqual(y, y), nan, r);
    return r;
}

template <class V>
SW3D_LANES inline V ApplyLanes(ShaderOpCode code, V a, V b, V c) {
    switch (code) {
    case ShaderOpCode::Add: return a + b;
    case ShaderOpCode::Sub: return a - b;
    case ShaderOpCode::Mul: return a * b;
    case ShaderOpCode::Div: return a / b;
    case ShaderOpCode::Min: return V::Min(a, b);
    case ShaderOpCode::Max: return V::Max(a, b);
    case ShaderOpCode::Neg: return NegLanes(a);
    case ShaderOpCode::Abs: return AbsLanes(a);
    case ShaderOpCode::Sqrt: return V::Sqrt(a);
    case ShaderOpCode::Floor: return FloorLanes(a);
    case ShaderOpCode::Pow: return PowLanes(a, b);
    case ShaderOpCode::Less: return V::Less(a, b);
    case ShaderOpCode::LessEqual: return V::LessEqual(a, b);
    case ShaderOpCode::Equal: return V::Equal(a, b);
    case ShaderOpCode::NotEqual: return V::NotEqual(a, b);
    case ShaderOpCode::Select: return V::Select(a, b, c);
    case ShaderOpCode::Sample:
    case ShaderOpCode::Pair:
    case ShaderOpCode::CompareSelect: break;
    }
    return a;
}

template <class V, ShaderOpCode Code>
SW3D_LANES inline V Arith(V a, V b) {
    if constexpr (Code == ShaderOpCode::Add) return a + b;
    if constexpr (Code == ShaderOpCode::Sub) return a - b;
    if constexpr (Code == ShaderOpCode::Mul) return a * b;
    if constexpr (Code == ShaderOpCode::Less) return V::Less(a, b);
    if constexpr (Code == ShaderOpCode::LessEqual) return V::LessEqual(a, b);
    if constexpr (Code == ShaderOpCode::Equal) return V::Equal(a, b);
    if constexpr (Code == ShaderOpCode::NotEqual) return V::NotEqual(a, b);
}

template <class V, int Lanes, ShaderOpCode Outer, ShaderOpCode Inner, bool Right>
SW3D_LANES void RunPair(float* d, const float* a, const float* b, const float* c) {
    for (int k = 0; k < Lanes; k += V::kWidth) {
        const V t = Arith<V, Inner>(V::Load(a + k), V::Load(b + k)), o = V::Load(c + k);
        (Right ? Arith<V, Outer>(o, t) : Arith<V, Outer>(t, o)).Store(d + k);
    }
}

template <class V, int Lanes, ShaderOpCode Compare>
SW3D_LANES void RunCompareSelect(float* d, const float* a, const float* b, const float* c, const float* e) {
    for (int k = 0; k < Lanes; k += V::kWidth)
        V::Select(Arith<V, Compare>(V::Load(a + k), V::Load(b + k)), V::Load(c + k), V::Load(e + k)).Store(d + k);
}

template <class V, int Lanes, ShaderOpCode Outer, ShaderOpCode Inner>
SW3D_LANES void RunPairSide(const ShaderOp& op, float* d, const float* a, const float* b, const float* c) {
    if (op.innerRight) RunPair<V, Lanes, Outer, Inner, true>(d, a, b, c);
    else RunPair<V, Lanes, Outer, Inner, false>(d, a, b, c);
}

template <class V, int Lanes, ShaderOpCode Outer>
SW3D_LANES void RunPairInner(const ShaderOp& op, float* d, const float* a, const float* b, const float* c) {
    switch (op.inner) {
    case ShaderOpCode::Add: RunPairSide<V, Lanes, Outer, ShaderOpCode::Add>(op, d, a, b, c); break;
    case ShaderOpCode::Sub: RunPairSide<V, Lanes, Outer, ShaderOpCode::Sub>(op, d, a, b, c); break;
    default: RunPairSide<V, Lanes, Outer, ShaderOpCode::Mul>(op, d, a, b, c); break;
    }
}

// Runs every operation over Lanes lanes of each slot; valid of them are real (the sampler sees only those).
template <class V, int Lanes>
SW3D_LANES void RunShaderOps(const ShaderCode& code, float* const* slot, int valid, const TextureSampler* sampler) {
    static_assert(Lanes % V::kWidth == 0);
    for (const ShaderOp& op : code.ops) {
        float* d = slot[op.dst];
        const float* a = slot[op.a];
        const float* b = slot[op.b];
        const float* c = slot[op.c];
#define SW3D_EACH(expr)                                                 \
    for (int k = 0; k < Lanes; k += V::kWidth) (expr).Store(d + k); \
    break
        switch (op.code) {
        case ShaderOpCode::Add: SW3D_EACH(V::Load(a + k) + V::Load(b + k));
        case ShaderOpCode::Sub: SW3D_EACH(V::Load(a + k) - V::Load(b + k));
        case ShaderOpCode::Mul: SW3D_EACH(V::Load(a + k) * V::Load(b + k));
        case ShaderOpCode::Div: SW3D_EACH(V::Load(a + k) / V::Load(b + k));
        case ShaderOpCode::Min: SW3D_EACH(V::Min(V::Load(a + k), V::Load(b + k)));
        case ShaderOpCode::Max: SW3D_EACH(V::Max(V::Load(a + k), V::Load(b + k)));
        case ShaderOpCode::Neg: SW3D_EACH(NegLanes(V::Load(a + k)));
        case ShaderOpCode::Abs: SW3D_EACH(AbsLanes(V::Load(a + k)));
        case ShaderOpCode::Sqrt: SW3D_EACH(V::Sqrt(V::Load(a + k)));
        case ShaderOpCode::Floor: SW3D_EACH(FloorLanes(V::Load(a + k)));
        case ShaderOpCode::Pow: SW3D_EACH(PowLanes(V::Load(a + k), V::Load(b + k)));
        case ShaderOpCode::Less: SW3D_EACH(V::Less(V::Load(a + k), V::Load(b + k)));
        case ShaderOpCode::LessEqual: SW3D_EACH(V::LessEqual(V::Load(a + k), V::Load(b + k)));
        case ShaderOpCode::Equal: SW3D_EACH(V::Equal(V::Load(a + k), V::Load(b + k)));
        case ShaderOpCode::NotEqual: SW3D_EACH(V::NotEqual(V::Load(a + k), V::Load(b + k)));
        case ShaderOpCode::Select: SW3D_EACH(V::Select(V::Load(a + k), V::Load(b + k), V::Load(c + k)));
        case ShaderOpCode::Pair:
            switch (op.outer) {
            case ShaderOpCode::Add: RunPairInner<V, Lanes, ShaderOpCode::Add>(op, d, a, b, c); break;
            case ShaderOpCode::Sub: RunPairInner<V, Lanes, ShaderOpCode::Sub>(op, d, a, b, c); break;
            default: RunPairInner<V, Lanes, ShaderOpCode::Mul>(op, d, a, b, c); break;
            }
            break;
        case ShaderOpCode::CompareSelect: {
            const float* e = slot[op.e];
            switch (op.inner) {
            case ShaderOpCode::Less: RunCompareSelect<V, Lanes, ShaderOpCode::Less>(d, a, b, c, e); break;
            case ShaderOpCode::LessEqual: RunCompareSelect<V, Lanes, ShaderOpCode::LessEqual>(d, a, b, c, e); break;
            case ShaderOpCode::Equal: RunCompareSelect<V, Lanes, ShaderOpCode::Equal>(d, a, b, c, e); break;
            default: RunCompareSelect<V, Lanes, ShaderOpCode::NotEqual>(d, a, b, c, e); break;
            }
            break;
        }
        case ShaderOpCode::Sample: {
            float* const out[4] = {d, slot[op.dst1], slot[op.dst2], slot[op.dst3]};
            if (Lanes == 1) {
                float rgba[4];
                sampler->Sample(op.stage, *a, *b, rgba);
                for (int ch = 0; ch < 4; ++ch) *out[ch] = rgba[ch];
            } else {
                sampler->SampleSpan(op.stage, a, b, valid, out);
                for (int ch = 0; ch < 4; ++ch)
                    for (int k = valid; k < Lanes; ++k) out[ch][k] = 0.0f;
            }
            break;
        }
        }
#undef SW3D_EACH
    }
}

}  // namespace
}  // namespace platform::sw3d
