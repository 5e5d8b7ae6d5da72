#pragma once
// The instruction set of ExpressionProgram::RunNumbers, shared by NumberOps, which picks each
// instruction's form, and the runner, whose table of labels has the same order. Private to the
// program's own files.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "data/ExpressionRuntime.h"

namespace expr::numbers {

// Where a number instruction reads an operand: a cell in memory (a variable, a constant or a stack
// slot), the value the instruction before it made, kept in registers, or a constant whose tag is
// known when the code is made; kPow2 is an int constant divisor that is a positive power of two.
enum class Src : uint8_t { kMem, kAcc, kInt, kReal, kPow2 };
constexpr Src SrcM = Src::kMem, SrcA = Src::kAcc, SrcI = Src::kInt, SrcR = Src::kReal, SrcP = Src::kPow2;

// Where a number instruction leaves its value: in registers only, also in its stack slot (an
// instruction further on reads it there), or in the result (the code ends with it).
enum Dest : uint16_t { kToAcc, kToSlot, kToResult, kDestCount };

// The binary operators and math built-ins of RunNumbers, each with the sources it has forms for:
// and, or and xor read a constant as any cell; a one-argument built-in reads one operand.
#define CORVANE_LOGIC_SOURCES(X, op) X(op, M, M) X(op, A, M) X(op, M, A)
#define CORVANE_ARITH_SOURCES(X, op) \
    X(op, M, M) X(op, M, I) X(op, M, R) X(op, I, M) X(op, R, M) X(op, A, M) X(op, A, I) X(op, A, R) X(op, M, A)
#define CORVANE_EACH_BINARY_STEP(X)                                                                  \
    CORVANE_LOGIC_SOURCES(X, kOr) CORVANE_LOGIC_SOURCES(X, kAnd) CORVANE_LOGIC_SOURCES(X, kXor)       \
    CORVANE_ARITH_SOURCES(X, kEq) CORVANE_ARITH_SOURCES(X, kNe) CORVANE_ARITH_SOURCES(X, kLt)         \
    CORVANE_ARITH_SOURCES(X, kGt) CORVANE_ARITH_SOURCES(X, kLe) CORVANE_ARITH_SOURCES(X, kGe)         \
    CORVANE_ARITH_SOURCES(X, kAdd) CORVANE_ARITH_SOURCES(X, kSub) CORVANE_ARITH_SOURCES(X, kMul)      \
    CORVANE_ARITH_SOURCES(X, kDiv) X(kDiv, M, P) X(kDiv, A, P)
#define CORVANE_EACH_MATH_STEP(X)                                                                    \
    X(kSqrt, M, M) X(kSqrt, A, A) X(kAbs, M, M) X(kAbs, A, A) X(kSign, M, M) X(kSign, A, A)           \
    X(kMin, M, M) X(kMin, A, M) X(kMin, M, A) X(kMax, M, M) X(kMax, A, M) X(kMax, M, A)               \
    X(kMod, M, M) X(kMod, A, M) X(kMod, M, A)

// The instructions of RunNumbers, in the order of its table; a step comes in its Dest forms.
enum NumberOp : uint16_t {
    kNumberJump, kNumberEndAcc, kNumberEndMem, kNumberJumpIfFalseAcc, kNumberJumpIfFalseMem,
    kNumberCopy,
    kNumberNegateMem = kNumberCopy + kDestCount,
    kNumberNegateAcc = kNumberNegateMem + kDestCount,
    kNumberNotMem = kNumberNegateAcc + kDestCount,
    kNumberNotAcc = kNumberNotMem + kDestCount,
    kFirstNumberStep = kNumberNotAcc + kDestCount,
};

// The steps after kFirstNumberStep: which operator or built-in each is, and its sources.
struct StepKey {
    bool math;
    uint8_t id;  // BinaryOp or Builtin
    Src left, right;
};
#define CORVANE_BINARY_KEY(op, L, R) {false, static_cast<uint8_t>(BinaryOp::op), Src##L, Src##R},
#define CORVANE_MATH_KEY(op, L, R) {true, static_cast<uint8_t>(Builtin::op), Src##L, Src##R},
constexpr StepKey kStepKeys[] = {CORVANE_EACH_BINARY_STEP(CORVANE_BINARY_KEY) CORVANE_EACH_MATH_STEP(CORVANE_MATH_KEY)};
#undef CORVANE_MATH_KEY
#undef CORVANE_BINARY_KEY
constexpr size_t kNumberOpCount = kFirstNumberStep + std::size(kStepKeys) * kDestCount;
static_assert(kNumberOpCount <= UINT16_MAX);

}  // namespace expr::numbers
