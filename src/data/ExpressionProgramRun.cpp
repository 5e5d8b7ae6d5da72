// Running a program: binding its code to an evaluator's variables, and the two runners, RunAny
// for any value and RunNumbers for numbers held in registers. Both stay in this one file with
// everything they inline, so that what their loops compile to depends on nothing elsewhere.
#include <cstdint>
#include <iterator>
#include <span>

#include "data/ExpressionProgram.h"
#include "data/ExpressionProgramSteps.h"

using expr::BinaryOp;
using expr::Builtin;
using namespace expr::numbers;

namespace {

// The handlers of Run, in this order: one per Op up to kEnd, one per binary operator, the same
// again for an operator that ends the code (it writes the returned value and returns at once
// instead of dispatching kEnd), one per math built-in, and those again for the end of the code.
constexpr size_t kBinaryCount = static_cast<size_t>(BinaryOp::kDiv) + 1;
constexpr size_t kMathCount = 12;
constexpr size_t kFirstBinary = 13;
constexpr size_t kFirstLastBinary = kFirstBinary + kBinaryCount;
constexpr size_t kFirstMath = kFirstLastBinary + kBinaryCount;
constexpr size_t kFirstLastMath = kFirstMath + kMathCount;
constexpr size_t kHandlerCount = kFirstLastMath + kMathCount;

size_t MathHandler(Builtin id) {
    switch (id) {
    case Builtin::kSqrt: return 0;
    case Builtin::kAbs: return 1;
    case Builtin::kMin: return 2;
    case Builtin::kMax: return 3;
    case Builtin::kSin: return 4;
    case Builtin::kCos: return 5;
    case Builtin::kTan: return 6;
    case Builtin::kMod: return 7;
    case Builtin::kPow: return 8;
    case Builtin::kLn: return 9;
    case Builtin::kSign: return 10;
    default: return 11;  // atan: only the ids IsMath accepts come here
    }
}

}  // namespace

bool ExpressionProgram::IsEnd(const std::vector<Instr>& code, size_t at) {
    return code[at].op == Op::kEnd || (code[at].op == Op::kJump && code[static_cast<size_t>(code[at].a)].op == Op::kEnd);
}

const PropertyValue* ExpressionProgram::CellOf(ExpressionRuntime& runtime, Binding& binding, int32_t cell) const {
    size_t index = static_cast<size_t>(cell);
    if (index < m_stackSlots) return &binding.Stack()[index];
    if (index < m_firstVarCell) return &m_constants[index - m_stackSlots];
    const VarRef& var = m_vars[index - m_firstVarCell];
    const PropertyValue* value = runtime.FindVariable(m_names[static_cast<size_t>(var.name)]);
    return value ? value : &m_constants[static_cast<size_t>(var.fallback)];
}

std::unique_ptr<uint8_t[]> ExpressionProgram::AnyOps() const {
    static_assert(static_cast<size_t>(Op::kBinary) == kFirstBinary && kHandlerCount <= UINT8_MAX);
    auto ops = std::make_unique<uint8_t[]>(m_code.size());
    for (size_t i = 0; i < m_code.size(); ++i) {
        const Instr& in = m_code[i];
        // The last instruction of the code, or of a branch that then jumps to the end; it writes
        // the slot of the value (a branch run only for its effects writes another).
        const bool last = in.a == 0 && i + 1 < m_code.size() && IsEnd(m_code, i + 1);
        size_t handler = static_cast<size_t>(in.op);
        if (in.op == Op::kJump && IsEnd(m_code, i)) {
            handler = static_cast<size_t>(Op::kEnd);  // a jump to the end is the end
        } else if (in.op == Op::kMath) {
            handler = (last ? kFirstLastMath : kFirstMath) + MathHandler(static_cast<Builtin>(in.sub));
        } else if (in.op >= Op::kBinary && last) {
            handler += kBinaryCount;
        }
        ops[i] = static_cast<uint8_t>(handler);
    }
    return ops;
}

void ExpressionProgram::Resolve(ExpressionRuntime& runtime, Binding& binding) const {
    PropertyValue* stack = binding.Stack();
    for (size_t i = 0; i < m_code.size(); ++i) {
        const Instr& in = m_code[i];
        BoundInstr& out = binding.Code()[i];
        out = BoundInstr{};
        switch (in.op) {
        case Op::kCopy:
            out.out = &stack[in.a];
            out.left = CellOf(runtime, binding, in.b);
            break;
        case Op::kNegate:
        case Op::kNot:
        case Op::kDefined:
        case Op::kGlobalDefined: out.out = &stack[in.a]; break;
        case Op::kJumpIfFalse:
            out.target = &binding.Code()[static_cast<size_t>(in.a)];
            out.left = &stack[in.b];
            if (m_numberOps) out.targetOp = &m_numberOps[static_cast<size_t>(in.a)];
            break;
        case Op::kJump:
            out.target = &binding.Code()[static_cast<size_t>(in.a)];
            if (m_numberOps) out.targetOp = &m_numberOps[static_cast<size_t>(in.a)];
            if (IsEnd(m_code, i)) out.left = &stack[0];
            break;
        case Op::kCall: out.out = &stack[in.c]; break;
        case Op::kMember:
            out.out = &stack[in.a];
            out.left = CellOf(runtime, binding, in.b);
            break;
        case Op::kGuard: out.left = CellOf(runtime, binding, in.b); break;
        case Op::kEnd: out.left = &stack[0]; break;
        default:  // a binary operator, a math built-in or an index
            out.out = &stack[in.a];
            out.left = CellOf(runtime, binding, in.b);
            out.right = CellOf(runtime, binding, in.c);
            break;
        }
    }
    binding.generation = runtime.Variables().Generation();
}

void ExpressionProgram::RunCall(ExpressionRuntime& runtime, Binding& binding, const BoundInstr* in) const {
    const Instr& op = m_code[static_cast<size_t>(in - binding.Code())];
    *in->out = runtime.Call(static_cast<Builtin>(op.sub), m_names[static_cast<size_t>(op.b)],
                            std::span<const PropertyValue>(in->out, static_cast<size_t>(op.a)));
    // Only a built-in can add or remove a name while the code runs.
    if (binding.generation != runtime.Variables().Generation()) Resolve(runtime, binding);
}

bool ExpressionProgram::RunMember(ExpressionRuntime& runtime, Binding& binding, const BoundInstr* in) const {
    const PropertyValue& object = *in->left;
    if (!object.IsObject()) return false;
    const Instr& op = m_code[static_cast<size_t>(in - binding.Code())];
    if (op.op == Op::kMember) *in->out = runtime.PropertyOf(object, m_names[static_cast<size_t>(op.c)]);
    else *in->out = ExpressionRuntime::Index(object, in->right->ToString());
    // A getter may run anything, as a built-in may.
    if (binding.generation != runtime.Variables().Generation()) Resolve(runtime, binding);
    return true;
}

void ExpressionProgram::RunDirect(ExpressionEvaluator& evaluator, PropertyValue& result) const {
    result = evaluator.EvaluateDirect(*m_text);
}

// The binary operators and the math built-ins both runners compute, each as its label, the label
// of its form that ends the code, and its id.
#define CORVANE_EACH_BINARY(X)                                                                       \
    X(orOp, orLast, kOr) X(andOp, andLast, kAnd) X(xorOp, xorLast, kXor) X(eqOp, eqLast, kEq)       \
    X(neOp, neLast, kNe) X(ltOp, ltLast, kLt) X(gtOp, gtLast, kGt) X(leOp, leLast, kLe)             \
    X(geOp, geLast, kGe) X(addOp, addLast, kAdd) X(subOp, subLast, kSub) X(mulOp, mulLast, kMul)    \
    X(divOp, divLast, kDiv)
#define CORVANE_EACH_NUMBER_MATH(X)                                                                  \
    X(sqrtOp, sqrtLast, kSqrt) X(absOp, absLast, kAbs) X(minOp, minLast, kMin) X(maxOp, maxLast, kMax) \
    X(signOp, signLast, kSign) X(modOp, modLast, kMod)

// Each instruction ends with its own jump to the next one (labels as values, a GNU extension
// that g++ and clang share): the branch predictor then learns what follows each kind of
// instruction instead of guessing from one shared jump.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#if defined(__GNUC__) && !defined(__clang__)
// g++ would otherwise merge the equal tails of the instructions back into one shared jump. Flattened:
// a function this large otherwise leaves the values' small accessors as calls, and a call in an
// instruction makes it keep its value in memory around it.
[[gnu::optimize("no-crossjumping", "no-gcse"), gnu::flatten]]
#endif
void ExpressionProgram::RunAny(ExpressionEvaluator& evaluator, Binding& binding, PropertyValue& result) const {
    static const void* const kHandlers[] = {
        &&copy, &&negate, &&logicalNot, &&jumpIfFalse, &&jump, &&call, &&math, &&defined, &&globalDefined,
        &&member, &&member, &&guard, &&end,
        &&orOp, &&andOp, &&xorOp, &&eqOp, &&neOp, &&ltOp, &&gtOp, &&leOp, &&geOp, &&addOp, &&subOp, &&mulOp, &&divOp,
        &&orLast, &&andLast, &&xorLast, &&eqLast, &&neLast, &&ltLast, &&gtLast, &&leLast, &&geLast, &&addLast,
        &&subLast, &&mulLast, &&divLast,
        &&sqrtOp, &&absOp, &&minOp, &&maxOp, &&sinOp, &&cosOp, &&tanOp, &&modOp, &&powOp, &&lnOp, &&signOp, &&atanOp,
        &&sqrtLast, &&absLast, &&minLast, &&maxLast, &&sinLast, &&cosLast, &&tanLast, &&modLast, &&powLast, &&lnLast,
        &&signLast, &&atanLast,
    };
    static_assert(std::size(kHandlers) == kHandlerCount);
    // Re-entered through a property getter, the evaluator gives the nested text a fresh one.
    expr::BusyGuard busy(evaluator.m_busy);
    ExpressionRuntime runtime(evaluator);
    // Only a built-in can add or remove a name while the code runs: check again after each.
    const VariableMap& variables = *evaluator.m_variables;
    if (binding.generation != variables.Generation()) Resolve(runtime, binding);
    PropertyValue* const stack = binding.Stack();
    const BoundInstr* const code = binding.Code();
    const BoundInstr* in = code;
    // The handler of each instruction is the program's; the code holds only what it reads.
    const uint8_t* const ops = m_anyOps.get();
    const uint8_t* op = ops;
    // The last instruction writes the value straight into the result.
#define CORVANE_DISPATCH() goto* kHandlers[*op]
#define CORVANE_NEXT() \
    ++in;              \
    ++op;              \
    CORVANE_DISPATCH()
#define CORVANE_JUMP()             \
    op = ops + (in->target - code); \
    in = in->target;               \
    CORVANE_DISPATCH()
#define CORVANE_BINARY(label, last, op)                                   \
    label : expr::ApplyBinaryTo(*in->out, BinaryOp::op, *in->left, *in->right); \
    CORVANE_NEXT();                                                       \
    last : expr::ApplyBinaryTo(result, BinaryOp::op, *in->left, *in->right);    \
    return;
#define CORVANE_MATH(label, last, id)                                      \
    label : expr::MathTo(*in->out, Builtin::id, *in->left, *in->right);    \
    CORVANE_NEXT();                                                        \
    last : expr::MathTo(result, Builtin::id, *in->left, *in->right);       \
    return;
    CORVANE_DISPATCH();
copy:
    *in->out = *in->left;
    CORVANE_NEXT();
negate:
    *in->out = in->out->Negate();
    CORVANE_NEXT();
logicalNot:
    in->out->SetBool(!in->out->ToBool());
    CORVANE_NEXT();
jumpIfFalse:
    if (!in->left->ToBool()) {
        CORVANE_JUMP();
    }
    CORVANE_NEXT();
jump:
    CORVANE_JUMP();
call:
    RunCall(runtime, binding, in);
    CORVANE_NEXT();
math:  // not reached: Resolve gives each math built-in its own handler
    CORVANE_NEXT();
defined:
    *in->out = PropertyValue(runtime.IsDefined(m_names[static_cast<size_t>(m_code[static_cast<size_t>(in - code)].b)]));
    CORVANE_NEXT();
globalDefined:
    *in->out = PropertyValue(
        ExpressionRuntime::IsGlobalDefined(m_names[static_cast<size_t>(m_code[static_cast<size_t>(in - code)].b)]));
    CORVANE_NEXT();
member:  // or an index
    if (!RunMember(runtime, binding, in)) [[unlikely]]
        goto handOver;
    CORVANE_NEXT();
guard:
    if (!in->left->IsObject()) [[unlikely]]
        goto handOver;
    CORVANE_NEXT();
handOver:
    // Nothing with an effect has run (Compile): the one-pass evaluation starts afresh.
    RunDirect(evaluator, result);
    return;
    // No generation check after these: they read no variables and change none.
    CORVANE_EACH_BINARY(CORVANE_BINARY)
    CORVANE_EACH_NUMBER_MATH(CORVANE_MATH)
    CORVANE_MATH(sinOp, sinLast, kSin)
    CORVANE_MATH(cosOp, cosLast, kCos)
    CORVANE_MATH(tanOp, tanLast, kTan)
    CORVANE_MATH(powOp, powLast, kPow)
    CORVANE_MATH(lnOp, lnLast, kLn)
    CORVANE_MATH(atanOp, atanLast, kAtan)
end:
    result = std::move(stack[0]);
    return;
#undef CORVANE_MATH
#undef CORVANE_BINARY
#undef CORVANE_JUMP
#undef CORVANE_NEXT
#undef CORVANE_DISPATCH
}
#pragma GCC diagnostic pop

namespace {

using expr::Number;

bool IsNumberLike(Number n) {
    return static_cast<uint32_t>(n.tag) <= PropertyValue::kReal;  // bool, int or real
}

bool NumberToBool(Number n) {
    switch (n.tag) {
    case PropertyValue::kBool: return (n.bits & 0xFF) != 0;
    case PropertyValue::kInt: return expr::IntOf(n) != 0;
    default: return expr::RealBitsOf(n) != 0.0f;
    }
}

template <Src kSrc>
[[gnu::always_inline]] inline Number Fetch(const PropertyValue* cell, Number acc) {
    if constexpr (kSrc == Src::kAcc) return acc;
    else if constexpr (kSrc == Src::kInt || kSrc == Src::kPow2) return expr::NumberIn<PropertyValue::kInt>(*cell);
    else if constexpr (kSrc == Src::kReal) return expr::NumberIn<PropertyValue::kReal>(*cell);
    else return expr::NumberIn(*cell);
}

// acc = ApplyBinary(op, a, b) where RunNumbers computes it; false elsewhere. and, or and xor read
// any number as a truth value; the rest are the evaluator's own number cases.
template <BinaryOp kOp, Src kLeft, Src kRight>
[[gnu::always_inline]] inline bool BinaryStep(const ExpressionProgram::BoundInstr* in, Number& acc) {
    const Number a = Fetch<kLeft>(in->left, acc), b = Fetch<kRight>(in->right, acc);
    if constexpr (kOp <= BinaryOp::kXor) {
        if (!IsNumberLike(a) || !IsNumberLike(b)) return false;
        const bool x = NumberToBool(a), y = NumberToBool(b);
        if constexpr (kOp == BinaryOp::kXor) acc = expr::IntNumber(x != y ? 1 : 0);
        else acc = expr::BoolNumber(kOp == BinaryOp::kOr ? (y || x) : (x && y));
        return true;
    } else {
        if constexpr (kRight == Src::kPow2) {
            if (a.tag == PropertyValue::kInt) {
                acc = expr::IntNumber(expr::DivideByPowerOfTwo(expr::IntOf(a), expr::IntOf(b)));
                return true;
            }
        }
        return expr::NumberBinaryOf(kOp, a, b, acc);
    }
}

template <Builtin kId, Src kLeft, Src kRight>
[[gnu::always_inline]] inline bool MathStep(const ExpressionProgram::BoundInstr* in, Number& acc) {
    return expr::NumberMathOf(kId, Fetch<kLeft>(in->left, acc), Fetch<kRight>(in->right, acc), acc);
}

[[gnu::always_inline]] inline bool CopyStep(const PropertyValue& from, Number& acc) {
    acc = expr::NumberIn(from);
    return IsNumberLike(acc);
}

// As PropertyValue::Negate: a real changes sign, anything else becomes the int negation of its int view.
[[gnu::always_inline]] inline bool NegateStep(Number v, Number& acc) {
    switch (v.tag) {
    case PropertyValue::kReal: acc = expr::RealNumber(-expr::RealBitsOf(v)); return true;
    case PropertyValue::kInt: acc = expr::IntNumber(static_cast<int>(0u - static_cast<uint32_t>(expr::IntOf(v)))); return true;
    case PropertyValue::kBool: acc = expr::IntNumber(NumberToBool(v) ? -1 : 0); return true;
    default: return false;
    }
}

[[gnu::always_inline]] inline bool NotStep(Number v, Number& acc) {
    if (!IsNumberLike(v)) return false;
    acc = expr::BoolNumber(!NumberToBool(v));
    return true;
}

// A number into a value that holds no text; a value that holds text is left to the general run,
// so that no release call keeps the runner's values in memory around it.
[[gnu::always_inline]] inline bool Store(PropertyValue& out, Number n) {
    if (!expr::HoldsNoText(out)) return false;
    expr::SetNumber(out, n);
    return true;
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#if defined(__GNUC__) && !defined(__clang__)
// As RunAny's. On a line of its own, so that where its steps fall in the lines does not move
// with the code before it.
[[gnu::optimize("no-crossjumping", "no-gcse"), gnu::flatten, gnu::aligned(64)]]
#endif
bool ExpressionProgram::RunNumbers(const ExpressionEvaluator& evaluator, const Binding& binding, PropertyValue& result) const {
#define CORVANE_FORM_LABELS(label) &&label##Acc, &&label##Slot, &&label##Result,
#define CORVANE_STEP_LABELS(op, L, R) CORVANE_FORM_LABELS(op##L##R)
    static const void* const kOps[] = {
        &&jump, &&endAcc, &&endMem, &&jumpIfFalseAcc, &&jumpIfFalseMem,
        CORVANE_FORM_LABELS(copy) CORVANE_FORM_LABELS(negateMem) CORVANE_FORM_LABELS(negateAcc)
        CORVANE_FORM_LABELS(notMem) CORVANE_FORM_LABELS(notAcc)
        CORVANE_EACH_BINARY_STEP(CORVANE_STEP_LABELS) CORVANE_EACH_MATH_STEP(CORVANE_STEP_LABELS)
    };
#undef CORVANE_STEP_LABELS
#undef CORVANE_FORM_LABELS
    static_assert(std::size(kOps) == kNumberOpCount);
    // A result that holds text is refused where it is written.
    if (binding.generation != evaluator.m_variables->Generation()) [[unlikely]]
        return false;
    // Only the instruction, its place in the code and the last value made: the run keeps
    // everything in registers.
    const BoundInstr* in = binding.Code();
    const uint16_t* op = m_numberOps.get();
    Number acc{0, PropertyValue::kInt};
#define CORVANE_DISPATCH() goto* kOps[*op]
#define CORVANE_NEXT() \
    ++in;              \
    ++op;              \
    CORVANE_DISPATCH()
#define CORVANE_JUMP()    \
    op = in->targetOp;    \
    in = in->target;      \
    CORVANE_DISPATCH()
// A step that leaves its value in acc, then the forms that also store it in the slot or the result.
#define CORVANE_FORMS(label, step)                            \
    label##Acc : if (!(step)) return false;                   \
    CORVANE_NEXT();                                           \
    label##Slot : if (!(step) || !Store(*in->out, acc)) return false; \
    CORVANE_NEXT();                                           \
    label##Result : return (step) && Store(result, acc);
#define CORVANE_BINARY_STEP(op, L, R) CORVANE_FORMS(op##L##R, (BinaryStep<BinaryOp::op, Src##L, Src##R>(in, acc)))
#define CORVANE_MATH_STEP(op, L, R) CORVANE_FORMS(op##L##R, (MathStep<Builtin::op, Src##L, Src##R>(in, acc)))
    CORVANE_DISPATCH();
jump:
    CORVANE_JUMP();
endAcc:
    return Store(result, acc);
endMem:
    return CopyStep(*in->left, acc) && Store(result, acc);
jumpIfFalseAcc:
    if (!IsNumberLike(acc)) return false;
    if (!NumberToBool(acc)) {
        CORVANE_JUMP();
    }
    CORVANE_NEXT();
jumpIfFalseMem:
    if (!IsNumberLike(expr::NumberIn(*in->left))) return false;
    if (!NumberToBool(expr::NumberIn(*in->left))) {
        CORVANE_JUMP();
    }
    CORVANE_NEXT();
    // A negation or not works on its slot in place.
    CORVANE_FORMS(copy, CopyStep(*in->left, acc))
    CORVANE_FORMS(negateMem, NegateStep(expr::NumberIn(*in->out), acc))
    CORVANE_FORMS(negateAcc, NegateStep(acc, acc))
    CORVANE_FORMS(notMem, NotStep(expr::NumberIn(*in->out), acc))
    CORVANE_FORMS(notAcc, NotStep(acc, acc))
    CORVANE_EACH_BINARY_STEP(CORVANE_BINARY_STEP)
    CORVANE_EACH_MATH_STEP(CORVANE_MATH_STEP)
#undef CORVANE_MATH_STEP
#undef CORVANE_BINARY_STEP
#undef CORVANE_FORMS
#undef CORVANE_JUMP
#undef CORVANE_NEXT
#undef CORVANE_DISPATCH
}
#undef CORVANE_EACH_MATH_STEP
#undef CORVANE_EACH_BINARY_STEP
#undef CORVANE_ARITH_SOURCES
#undef CORVANE_LOGIC_SOURCES
#undef CORVANE_EACH_NUMBER_MATH
#undef CORVANE_EACH_BINARY
#pragma GCC diagnostic pop

void ExpressionProgram::RunInto(ExpressionEvaluator& evaluator, Binding& binding, const std::wstring& name) const {
    VariableMap& variables = *evaluator.m_variables;
    if (!m_calls && binding.targetName == &name && binding.targetGeneration == variables.Generation()) {
        // Nothing in the run can add or remove a name: the kept place stays the variable's.
        RunTo(evaluator, binding, *binding.target);
        return;
    }
    PropertyValue value = Run(evaluator, binding);
    if (binding.targetName == &name && binding.targetGeneration == variables.Generation()) {
        *binding.target = std::move(value);
        return;
    }
    binding.target = &variables.insert_or_assign(name, std::move(value)).first->second;
    binding.targetName = &name;
    binding.targetGeneration = variables.Generation();
}
