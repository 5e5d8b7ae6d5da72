#pragma once
// Operators and built-in functions of the expression language, shared by the one-pass evaluator
// and the runner of cached forms so that both give the same values and effects.
#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/ExpressionEvaluator.h"
#include "data/ExtendedPropertyInterface.h"
#include "data/PropertyValue.h"

namespace expr {

enum class BinaryOp : uint8_t { kOr, kAnd, kXor, kEq, kNe, kLt, kGt, kLe, kGe, kAdd, kSub, kMul, kDiv };

enum class Builtin : uint8_t {
    kUnknown, kInt, kReal, kBool, kString, kColor, kImage, kSqrt, kDist, kMod, kPow, kLn, kLog, kAbs,
    kSign, kMin, kMax, kSin, kCos, kTan, kAtan, kRand, kNoise, kSubstring, kStrlen, kConstant,
    kLocalize, kIntPtr, kRealPtr, kGlobal, kSysValue, kSound, kTrack, kEval, kFormat, kExists,
    kLiteral, kDefined, kGlobalDefined,
};

Builtin LookupBuiltin(std::wstring_view name);
// No effect outside the value: may be skipped when its value is not used.
bool IsEffectFree(Builtin id);
// Depends on nothing but its arguments: may be computed once from constant arguments.
bool IsFoldable(Builtin id);
// May give a widget, image or property object.
bool MayGiveObject(Builtin id);

PropertyValue ApplyBinary(BinaryOp op, const PropertyValue& a, const PropertyValue& b);
// out = ApplyBinary(op, a, b), out of line: the callers that inline the number cases keep no
// temporary value of their own for the rest.
[[gnu::noinline]] void ApplyBinaryAssign(PropertyValue& out, BinaryOp op, const PropertyValue& a, const PropertyValue& b);

// Marks an evaluator busy while it parses or runs: a text that re-enters it meanwhile takes a
// fresh evaluator.
struct BusyGuard {
    explicit BusyGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyGuard() { m_flag = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    bool& m_flag;
};

constexpr float kPi = 3.1415927f;
constexpr float kDegreesPerRadian = 57.29578f;

// "mod": 0 for a divisor of 0 or -1 (INT_MIN % -1 traps).
inline int Remainder(int a, int b) {
    if (b == 0 || b == -1) return 0;
    return a % b;
}

// The built-ins that read nothing but the numbers of their first one or two arguments: the
// cached form computes them in place, without a call; b is read only by the two-argument ones.
inline bool IsMath(Builtin id) {
    switch (id) {
    case Builtin::kSqrt: case Builtin::kAbs: case Builtin::kSin: case Builtin::kCos: case Builtin::kTan: return true;
    case Builtin::kSign: case Builtin::kLn: return true;
    case Builtin::kMin: case Builtin::kMax: case Builtin::kMod: case Builtin::kPow: case Builtin::kAtan: return true;
    default: return false;
    }
}
inline size_t MathArgumentCount(Builtin id) {
    switch (id) {
    case Builtin::kMin: case Builtin::kMax: case Builtin::kMod: case Builtin::kPow: case Builtin::kAtan: return 2;
    default: return 1;
    }
}
// Whether setting v to a number releases nothing: then the number goes straight into v, with no call
// after it is computed that would make the caller keep it in memory.
inline bool HoldsNoText(const PropertyValue& v) {
    const PropertyValue::Tag tag = v.GetTag();
    return tag != PropertyValue::kString && tag != PropertyValue::kColor;
}
// A bool, int or real as its tag and payload: a number the runners keep in registers.
struct Number {
    uint64_t bits;
    PropertyValue::Tag tag;
};
// kTag, when not -1, is v's tag, known to the caller: a constant of the code.
template <int kTag = -1>
[[gnu::always_inline]] inline Number NumberIn(const PropertyValue& v) {
    return {v.GetRawPayload(), kTag < 0 ? v.GetTag() : static_cast<PropertyValue::Tag>(kTag)};
}
[[gnu::always_inline]] inline void SetNumber(PropertyValue& out, Number n) { out.SetNumber(n.tag, n.bits); }
inline Number IntNumber(int v) { return {static_cast<uint32_t>(v), PropertyValue::kInt}; }
inline Number RealNumber(float v) { return {std::bit_cast<uint32_t>(v), PropertyValue::kReal}; }
inline Number BoolNumber(bool v) { return {v ? 1u : 0u, PropertyValue::kBool}; }
inline int IntOf(Number n) { return static_cast<int32_t>(static_cast<uint32_t>(n.bits)); }
inline float RealBitsOf(Number n) { return std::bit_cast<float>(static_cast<uint32_t>(n.bits)); }
inline bool IsIntOrReal(Number n) { return n.tag == PropertyValue::kInt || n.tag == PropertyValue::kReal; }
// ToReal of an int or a real.
inline float RealOf(Number n) { return n.tag == PropertyValue::kReal ? RealBitsOf(n) : static_cast<float>(IntOf(n)); }

// r = the built-in's value when its arguments are ints or reals (and a square root's is not below
// 0); false for anything else. b is read only by the two-argument ones.
[[gnu::always_inline]] inline bool NumberMathOf(Builtin id, Number a, Number b, Number& r) {
    if (!IsIntOrReal(a) || (MathArgumentCount(id) == 2 && !IsIntOrReal(b))) return false;
    switch (id) {
    case Builtin::kMod:
        if (a.tag != PropertyValue::kInt || b.tag != PropertyValue::kInt) return false;
        r = IntNumber(Remainder(IntOf(a), IntOf(b)));
        return true;
    case Builtin::kPow: r = RealNumber(std::pow(RealOf(a), RealOf(b))); return true;
    case Builtin::kAtan: r = RealNumber(std::atan2(RealOf(a), RealOf(b)) * kDegreesPerRadian); return true;
    case Builtin::kLn: r = RealNumber(std::log(RealOf(a))); return true;
    case Builtin::kSign: {
        const float v = RealOf(a);
        r = IntNumber(v > 0 ? 1 : (v < 0 ? -1 : 0));
        return true;
    }
    case Builtin::kSqrt: {
        // Below 0 (or NaN) the library's answer comes through the general path. At 0 and above the
        // instruction is the library's answer, without the library's call that sets errno.
        const float v = RealOf(a);
        if (!(v >= 0.0f)) return false;
        r = RealNumber(_mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(v))));
        return true;
    }
    case Builtin::kAbs:
        if (a.tag == PropertyValue::kInt) {
            uint32_t v = static_cast<uint32_t>(IntOf(a));
            r = IntNumber(static_cast<int>(IntOf(a) < 0 ? 0u - v : v));
            return true;
        }
        r = RealNumber(std::fabs(RealBitsOf(a)));
        return true;
    case Builtin::kMin:
    case Builtin::kMax: {
        bool isMin = id == Builtin::kMin;
        if (a.tag == PropertyValue::kReal || b.tag == PropertyValue::kReal) {
            float ra = RealOf(a), rb = RealOf(b);
            r = RealNumber((isMin ? rb > ra : rb < ra) ? ra : rb);
            return true;
        }
        int ia = IntOf(a), ib = IntOf(b);
        r = IntNumber((isMin ? ia < ib : ia > ib) ? ia : ib);
        return true;
    }
    case Builtin::kSin: r = RealNumber(std::sin(RealOf(a) * kPi / 180.0f)); return true;
    case Builtin::kCos: r = RealNumber(std::cos(RealOf(a) * kPi / 180.0f)); return true;
    case Builtin::kTan: r = RealNumber(std::tan(RealOf(a) * kPi / 180.0f)); return true;
    default: return false;
    }
}

// out = the built-in's value when its arguments are ints or reals (and a square root's is not
// below 0) and out holds no text; false, out untouched, for anything else. out may be a or b.
[[gnu::always_inline]] inline bool NumberMathTo(PropertyValue& out, Builtin id, const PropertyValue& a, const PropertyValue& b) {
    Number r;
    if (!HoldsNoText(out) || !NumberMathOf(id, NumberIn(a), NumberIn(b), r)) return false;
    SetNumber(out, r);
    return true;
}

// MathAny into a fresh value, then moved into out: for what NumberMathTo leaves.
[[gnu::noinline]] void MathAssign(PropertyValue& out, Builtin id, const PropertyValue& a, const PropertyValue& b);

// out = the built-in's value; out may be a or b.
[[gnu::always_inline]] inline void MathTo(PropertyValue& out, Builtin id, const PropertyValue& a, const PropertyValue& b) {
    if (!NumberMathTo(out, id, a, b)) MathAssign(out, id, a, b);
}

// x / y for y a positive power of two: a shift, rounded toward zero as the division is.
inline int DivideByPowerOfTwo(int x, int y) {
    return (x + ((x >> 31) & (y - 1))) >> std::countr_zero(static_cast<uint32_t>(y));
}

// r = the comparison op of two ints or two floats; false for another operator.
template <class N>
[[gnu::always_inline]] inline bool CompareOf(BinaryOp op, N x, N y, Number& r) {
    switch (op) {
    case BinaryOp::kEq: r = BoolNumber(x == y); return true;
    case BinaryOp::kNe: r = BoolNumber(x != y); return true;
    case BinaryOp::kLt: r = BoolNumber(x < y); return true;
    case BinaryOp::kGt: r = BoolNumber(x > y); return true;
    case BinaryOp::kLe: r = BoolNumber(x <= y); return true;
    case BinaryOp::kGe: r = BoolNumber(x >= y); return true;
    default: return false;
    }
}

// r = ApplyBinary(op, a, b) for the common number cases, with the same results by construction;
// false for anything else (and, or and xor among them).
[[gnu::always_inline]] inline bool NumberBinaryOf(BinaryOp op, Number a, Number b, Number& r) {
    using T = PropertyValue;
    const T::Tag ta = a.tag, tb = b.tag;
    if (ta == T::kInt && tb == T::kInt) {
        int x = IntOf(a), y = IntOf(b);
        auto wrap = [](int64_t v) { return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(v))); };
        switch (op) {
        case BinaryOp::kAdd: r = IntNumber(wrap(int64_t{x} + y)); return true;
        case BinaryOp::kSub: r = IntNumber(wrap(int64_t{x} - y)); return true;
        case BinaryOp::kMul: r = IntNumber(wrap(int64_t{x} * y)); return true;
        // A 32-bit division: the 64-bit one costs several times as much. Only INT_MIN / -1 leaves
        // the 32-bit range; it wraps as the negation does. A power of two, the usual divisor
        // ("width / 2"), is a shift, rounded toward zero as the division is.
        case BinaryOp::kDiv:
            if (y > 0 && (y & (y - 1)) == 0) {
                r = IntNumber(DivideByPowerOfTwo(x, y));
                return true;
            }
            r = IntNumber(y == 0 ? x : (y == -1 ? static_cast<int>(0u - static_cast<uint32_t>(x)) : x / y));
            return true;
        default: return CompareOf(op, x, y, r);
        }
    } else if ((ta == T::kReal || ta == T::kInt) && (tb == T::kReal || tb == T::kInt) && op >= BinaryOp::kEq) {
        float x = ta == T::kReal ? RealBitsOf(a) : static_cast<float>(IntOf(a));
        float y = tb == T::kReal ? RealBitsOf(b) : static_cast<float>(IntOf(b));
        switch (op) {
        case BinaryOp::kDiv:
            // Skipped when the divisor's int view is 0: every real strictly between -1 and 1, and NaN.
            if (tb == T::kInt ? IntOf(b) == 0 : !(std::fabs(y) >= 1.0f)) {
                r = a;
                return true;
            }
            r = RealNumber(static_cast<float>(static_cast<double>(x) / static_cast<double>(y)));
            return true;
        case BinaryOp::kAdd: r = RealNumber(static_cast<float>(static_cast<double>(x) + static_cast<double>(y))); return true;
        case BinaryOp::kSub: r = RealNumber(static_cast<float>(static_cast<double>(x) - static_cast<double>(y))); return true;
        case BinaryOp::kMul: r = RealNumber(static_cast<float>(static_cast<double>(x) * static_cast<double>(y))); return true;
        default: return CompareOf(op, x, y, r);
        }
    }
    return false;
}

// out = ApplyBinary(op, a, b) for the common number cases when out holds no text; false, out
// untouched, for anything else. out may be a.
[[gnu::always_inline]] inline bool NumberBinaryTo(PropertyValue& out, BinaryOp op, const PropertyValue& a,
                                                  const PropertyValue& b) {
    Number r;
    if (!HoldsNoText(out) || !NumberBinaryOf(op, NumberIn(a), NumberIn(b), r)) [[unlikely]]
        return false;
    SetNumber(out, r);
    return true;
}

// out = ApplyBinary(op, a, b); out may be a.
[[gnu::always_inline]] inline void ApplyBinaryTo(PropertyValue& out, BinaryOp op, const PropertyValue& a,
                                                 const PropertyValue& b) {
    if (!NumberBinaryTo(out, op, a, b)) ApplyBinaryAssign(out, op, a, b);
}

}  // namespace expr

class ExpressionRuntime {
public:
    explicit ExpressionRuntime(ExpressionEvaluator& evaluator) : m_evaluator(evaluator) {}

    PropertyValue Call(expr::Builtin id, std::wstring_view name, std::span<const PropertyValue> args);
    const PropertyValue* FindVariable(const std::wstring& name) const;
    const VariableMap& Variables() const { return *m_evaluator.m_variables; }
    bool IsDefined(const std::wstring& name) const { return m_evaluator.m_variables->count(name) != 0; }
    static bool IsGlobalDefined(const std::wstring& name);
    // "." and "[ ]" while the value is an object.
    template <class Parser>
    void MemberAccess(Parser& parser, PropertyValue& value);

    // "[key]": an animation widget's own script variable first, else the object's property.
    static PropertyValue Index(const PropertyValue& object, const std::wstring& key);
    // "name": the object's property; a name it does not know reads false and is noted on the
    // evaluator.
    PropertyValue PropertyOf(const PropertyValue& object, const std::wstring& name);

private:
    static PropertyValue Format(std::span<const PropertyValue> args);

    ExpressionEvaluator& m_evaluator;
};

namespace expr {

// Builds values while parsing: the one-pass evaluator.
class DirectBuilder {
public:
    using Value = PropertyValue;
    explicit DirectBuilder(ExpressionEvaluator& evaluator) : m_runtime(evaluator) {}

    Value Empty() { return PropertyValue(std::wstring()); }
    Value Constant(PropertyValue v) { return v; }
    Value Name(std::wstring_view name) {
        m_scratch.assign(name);
        if (const PropertyValue* found = m_runtime.FindVariable(m_scratch)) return *found;
        return PropertyValue(m_scratch);
    }
    Value Negate(Value v) { return v.Negate(); }
    Value Not(Value v) { return PropertyValue(!v.ToBool()); }
    Value Binary(BinaryOp op, Value a, Value b) {
        ApplyBinaryTo(a, op, a, b);
        return a;
    }
    Value Ternary(Value c, Value yes, Value no) { return c.ToBool() ? std::move(yes) : std::move(no); }
    Value Call(Builtin id, std::wstring_view name, std::vector<Value>&& args) {
        return m_runtime.Call(id, name, args);
    }
    Value RawTest(Builtin id, const std::wstring& raw) {
        return PropertyValue(id == Builtin::kDefined ? m_runtime.IsDefined(raw) : ExpressionRuntime::IsGlobalDefined(raw));
    }
    template <class Parser>
    void Postfix(Parser& parser, Value& v) {
        if (v.IsObject()) m_runtime.MemberAccess(parser, v);
    }

private:
    ExpressionRuntime m_runtime;
    std::wstring m_scratch;
};

}  // namespace expr

template <class Parser>
void ExpressionRuntime::MemberAccess(Parser& parser, PropertyValue& value) {
    while (value.IsObject()) {
        parser.SkipBlanks();
        if (parser.Peek() == L'.') {
            parser.Advance(1);
            value = PropertyOf(value, std::wstring(parser.MemberName()));
        } else if (parser.Peek() == L'[') {
            parser.Advance(1);
            PropertyValue index = parser.Conditional();
            parser.SkipBlanks();
            if (parser.Peek() == L']') parser.Advance(1);
            value = Index(value, index.ToString());
        } else {
            return;
        }
    }
}
