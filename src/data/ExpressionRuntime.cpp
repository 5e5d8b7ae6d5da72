/*
 * Carries out the operators and built-in functions of the expression language on PropertyValue
 * operands. A built-in's name is turned into an id once, through a static table that also says how
 * freely a call may be treated; after that Call works from the id alone and uses the name only as
 * a fallback value. Missing arguments, unknown names and absent objects give a plain value instead
 * of an error. Variables are reached through the evaluator that owns the runtime, and a nested
 * eval works on those same variables, bounded by a depth counter kept per thread.
 */
#include "data/ExpressionRuntime.h"

#include <cmath>
#include <limits>
#include <unordered_map>

#include "core/Random.h"
#include "core/StringUtil.h"
#include "data/HandleTable.h"
#include "data/Noise.h"
#include "data/ScriptServices.h"

namespace expr {

namespace {

// The flags are independent of the call's arguments. In the table, a foldable built-in is also
// effect-free and computes from its arguments alone; noise and image are effect-free yet not
// foldable. mayGiveObject marks those whose value can be an object, such as eval or global.
struct BuiltinInfo {
    Builtin id;
    bool effectFree;
    bool foldable;
    bool mayGiveObject;
};

// Built on the first call, so it can be used while other statics are still being initialised. The
// keys are views of string literals, which live as long as the program.
const std::unordered_map<std::wstring_view, BuiltinInfo>& Table() {
    static const std::unordered_map<std::wstring_view, BuiltinInfo> table = {
        {L"int", {Builtin::kInt, true, true, false}},
        {L"real", {Builtin::kReal, true, true, false}},
        {L"bool", {Builtin::kBool, true, true, false}},
        {L"string", {Builtin::kString, true, true, false}},
        {L"color", {Builtin::kColor, true, true, false}},
        {L"image", {Builtin::kImage, true, false, true}},
        {L"sqrt", {Builtin::kSqrt, true, true, false}},
        {L"dist", {Builtin::kDist, true, true, false}},
        {L"mod", {Builtin::kMod, true, true, false}},
        {L"pow", {Builtin::kPow, true, true, false}},
        {L"ln", {Builtin::kLn, true, true, false}},
        {L"log", {Builtin::kLog, true, true, false}},
        {L"abs", {Builtin::kAbs, true, true, false}},
        {L"sign", {Builtin::kSign, true, true, false}},
        {L"min", {Builtin::kMin, true, true, false}},
        {L"max", {Builtin::kMax, true, true, false}},
        {L"sin", {Builtin::kSin, true, true, false}},
        {L"cos", {Builtin::kCos, true, true, false}},
        {L"tan", {Builtin::kTan, true, true, false}},
        {L"atan", {Builtin::kAtan, true, true, false}},
        {L"rand", {Builtin::kRand, false, false, false}},
        {L"noise", {Builtin::kNoise, true, false, false}},
        {L"substring", {Builtin::kSubstring, true, true, false}},
        {L"strlen", {Builtin::kStrlen, true, true, false}},
        {L"constant", {Builtin::kConstant, false, false, true}},
        {L"localize", {Builtin::kLocalize, false, false, false}},
        {L"intptr", {Builtin::kIntPtr, true, false, false}},
        {L"realptr", {Builtin::kRealPtr, true, false, false}},
        {L"global", {Builtin::kGlobal, false, false, true}},
        {L"sysvalue", {Builtin::kSysValue, false, false, true}},
        {L"sound", {Builtin::kSound, true, false, false}},
        {L"track", {Builtin::kTrack, true, false, false}},
        {L"eval", {Builtin::kEval, false, false, true}},
        {L"format", {Builtin::kFormat, true, true, false}},
        {L"exists", {Builtin::kExists, true, false, false}},
        {L"literal", {Builtin::kLiteral, true, true, false}},
        {L"defined", {Builtin::kDefined, true, false, false}},
        {L"globaldefined", {Builtin::kGlobalDefined, true, false, false}},
    };
    return table;
}

// Finds the flags by id without hashing a name. The id is not range-checked: it must be no greater
// than kGlobalDefined.
const BuiltinInfo& Info(Builtin id) {
    static const auto byId = [] {
        // Sized by kGlobalDefined, so that has to stay the highest id in the table; a row with a
        // higher one would be written past the end. An id without a row keeps the default flags,
        // effect-free and foldable, which fits Call giving just the name for it.
        std::vector<BuiltinInfo> v(static_cast<size_t>(Builtin::kGlobalDefined) + 1,
                                   BuiltinInfo{Builtin::kUnknown, true, true, false});
        for (const auto& [name, info] : Table()) v[static_cast<size_t>(info.id)] = info;
        return v;
    }();
    return byId[static_cast<size_t>(id)];
}

// A built-in called with fewer arguments than it reads sees the empty string for the rest, as
// for an empty argument list.
const PropertyValue kMissingArgument{std::wstring()};

// The reference points into the caller's arguments or to the shared empty string, so it must not
// outlive the arguments.
const PropertyValue& Arg(std::span<const PropertyValue> args, size_t i) {
    return i < args.size() ? args[i] : kMissingArgument;
}

// Nested "eval" beyond this reads as the empty string: a variable that evaluates itself must not
// exhaust the stack.
constexpr int kMaxEvalDepth = 16;
// Per thread, so evaluations on different threads do not use up each other's depth.
thread_local int tEvalDepth = 0;

}  // namespace

// The match is exact, case included. An unlisted name is no error here: it becomes kUnknown, for
// which Call returns the name as text.
Builtin LookupBuiltin(std::wstring_view name) {
    auto it = Table().find(name);
    return it == Table().end() ? Builtin::kUnknown : it->second.id;
}
bool IsEffectFree(Builtin id) { return Info(id).effectFree; }
bool IsFoldable(Builtin id) { return Info(id).foldable; }
bool MayGiveObject(Builtin id) { return Info(id).mayGiveObject; }

// ApplyBinary finishes a separate value before the assignment, so out may be one of the operands.
void ApplyBinaryAssign(PropertyValue& out, BinaryOp op, const PropertyValue& a, const PropertyValue& b) {
    out = ApplyBinary(op, a, b);
}

namespace {

// out = the built-in's value, for any values; out may be a or b.
void MathAny(PropertyValue& out, Builtin id, const PropertyValue& a, const PropertyValue& b) {
    switch (id) {
    // Both operands are read as ints, so the result is an int even for reals.
    case Builtin::kMod: out.SetInt(Remainder(a.ToInt(), b.ToInt())); return;
    case Builtin::kPow: out.SetReal(std::pow(a.ToReal(), b.ToReal())); return;
    // The two-argument arctangent, in degrees: a = 1, b = 1 gives 45 and a = 1, b = 0 gives 90.
    case Builtin::kAtan: out.SetReal(std::atan2(a.ToReal(), b.ToReal()) * kDegreesPerRadian); return;
    // Zero gives minus infinity and a negative number gives NaN, as std::log does.
    case Builtin::kLn: out.SetReal(std::log(a.ToReal())); return;
    case Builtin::kSign: {
        const float v = a.ToReal();
        // NaN fails both comparisons and so gives 0.
        out.SetInt(v > 0 ? 1 : (v < 0 ? -1 : 0));
        return;
    }
    case Builtin::kSqrt: out.SetReal(std::sqrt(a.ToReal())); return;
    case Builtin::kAbs:
        // Only an int keeps its type; a bool or a text becomes a real below.
        if (a.GetTag() == PropertyValue::kInt) {
            uint32_t v = static_cast<uint32_t>(a.ToInt());
            // Negated as unsigned because negating the lowest int would overflow, which is
            // undefined for signed values; that one int comes back unchanged.
            out.SetInt(static_cast<int>(a.ToInt() < 0 ? 0u - v : v));
            return;
        }
        out.SetReal(std::fabs(a.ToReal()));
        return;
    case Builtin::kMin:
    case Builtin::kMax: {
        bool isMin = id == Builtin::kMin;
        // One real operand is enough to compare both as reals: min(2, 1.5) gives 1.5, and max(2,
        // 1.5) gives the real 2.
        if (a.IsReal() || b.IsReal()) {
            float ra = a.ToReal(), rb = b.ToReal();
            // Whenever the comparison is false the second operand wins, so NaN is not treated
            // alike on both sides: min(NaN, 2) is 2, but min(2, NaN) is NaN.
            out.SetReal((isMin ? rb > ra : rb < ra) ? ra : rb);
            return;
        }
        int ia = a.ToInt(), ib = b.ToInt();
        // Without a real, everything is compared by its int view, texts and bools included.
        out.SetInt((isMin ? ia < ib : ia > ib) ? ia : ib);
        return;
    }
    // Angles are in degrees, converted here: 90 becomes pi / 2, so the sine is 1.
    case Builtin::kSin: out.SetReal(std::sin(a.ToReal() * kPi / 180.0f)); return;
    case Builtin::kCos: out.SetReal(std::cos(a.ToReal() * kPi / 180.0f)); return;
    case Builtin::kTan: out.SetReal(std::tan(a.ToReal() * kPi / 180.0f)); return;
    default: return;  // not reached: only the ids IsMath accepts come here
    }
}

}  // namespace

// The value is made apart and moved in last, so both operands stay intact while they are read,
// even if out is one of them.
void MathAssign(PropertyValue& out, Builtin id, const PropertyValue& a, const PropertyValue& b) {
    PropertyValue value;
    MathAny(value, id, a, b);
    out = std::move(value);
}

// Both operands are already computed, so or and and skip no evaluation here; jumping over an
// operand is up to the code that calls this.
PropertyValue ApplyBinary(BinaryOp op, const PropertyValue& a, const PropertyValue& b) {
    switch (op) {
    case BinaryOp::kOr: return PropertyValue(b.ToBool() || a.ToBool());
    case BinaryOp::kAnd: return PropertyValue(a.ToBool() && b.ToBool());
    // Unlike or and and, xor gives an int, 1 or 0, and not a bool; BinaryStep in the number runner
    // keeps the same distinction.
    case BinaryOp::kXor: return PropertyValue(a.ToBool() != b.ToBool() ? 1 : 0);
    case BinaryOp::kEq: return PropertyValue(a == b);
    case BinaryOp::kNe: return PropertyValue(a != b);
    case BinaryOp::kLt: return PropertyValue(a < b);
    case BinaryOp::kGt: return PropertyValue(a > b);
    case BinaryOp::kLe: return PropertyValue(a <= b);
    case BinaryOp::kGe: return PropertyValue(a >= b);
    case BinaryOp::kAdd:
        // Two ints are added as unsigned so that overflow wraps instead of being undefined:
        // 2147483647 + 1 gives -2147483648.
        if (a.GetTag() == PropertyValue::kInt && b.GetTag() == PropertyValue::kInt)
            return PropertyValue(static_cast<int>(static_cast<uint32_t>(a.ToInt()) + static_cast<uint32_t>(b.ToInt())));
        return a + b;
    case BinaryOp::kSub: return a - b;
    case BinaryOp::kMul: return a * b;
    case BinaryOp::kDiv:
        // A divisor whose int view is 0 (every real strictly between -1 and 1 too) is skipped.
        if (b.ToInt() == 0) return a;
        // 7 / 0.5 has already returned 7 with its type unchanged, as 0.5 has the int view 0; 7 /
        // 1.5 is divided here.
        return a / b;
    }
    return a;
}

}  // namespace expr

using expr::Arg;
using expr::Builtin;

// Points at the map's own value, or is null for an unknown name. CellOf puts this pointer into
// bound instructions, which is why Resolve must run again once the map's generation has changed.
const PropertyValue* ExpressionRuntime::FindVariable(const std::wstring& name) const {
    auto it = m_evaluator.m_variables->find(name);
    return it == m_evaluator.m_variables->end() ? nullptr : &it->second;
}

// Looks without adding the name, unlike the global built-in. With no current player, nothing is
// defined.
bool ExpressionRuntime::IsGlobalDefined(const std::wstring& name) {
    VariableMap* symbols = GetCurrentPlayerSymbols();
    return symbols && symbols->count(name) != 0;
}

// For a widget, a script variable hides a property with the same key. An object with no property
// interface gives false.
PropertyValue ExpressionRuntime::Index(const PropertyValue& object, const std::wstring& key) {
    if (DynamicWidget* widget = object.ToWidget()) {
        if (const PropertyValue* variable = GetScriptObjectService().FindScriptVariable(widget, key)) return *variable;
    }
    // A key is often a variable the script has not defined (yet): not a name to tell of.
    ExtendedPropertyInterface* properties = object.ToPropertyInterface();
    return properties ? properties->GetProperty(key) : PropertyValue(false);
}

// Looks at properties only, not at script variables as Index does, and reports a name the object
// lacks.
PropertyValue ExpressionRuntime::PropertyOf(const PropertyValue& object, const std::wstring& name) {
    PropertyValue value(false);
    ExtendedPropertyInterface* properties = object.ToPropertyInterface();
    if (properties && !properties->FindProperty(name, value)) [[unlikely]]
        m_evaluator.NoteUnknownProperty(name);
    return value;
}

// Cuts the format at each percent sign so that SafeFormat sees one specifier and one argument at a
// time. "a=%d, b=%s!" gives "a=", then "%d, b=" with argument 1, then "%s!" with argument 2.
PropertyValue ExpressionRuntime::Format(std::span<const PropertyValue> args) {
    std::wstring format = Arg(args, 0).ToString();
    size_t percent = format.find(L'%');
    if (percent == std::wstring::npos) return PropertyValue(std::move(format));
    std::wstring out = format.substr(0, percent);
    size_t next = 1;
    while (percent != std::wstring::npos) {
        // Past the longest string value the rest would only be cut off.
        if (out.size() > PropertyValue::kMaxStringLength) break;
        // A doubled percent sign yields one, plus the text up to the next, and uses no argument:
        // in "50%% of %d" this appends "% of " and leaves the first argument for %d.
        if (percent + 1 < format.size() && format[percent + 1] == L'%') {
            size_t end = format.find(L'%', percent + 2);
            out.append(format, percent + 1, end == std::wstring::npos ? std::wstring::npos : end - percent - 1);
            percent = end;
            continue;
        }
        size_t end = format.find(L'%', percent + 1);
        std::wstring piece = format.substr(percent, end == std::wstring::npos ? std::wstring::npos : end - percent);
        // Counts on past the last argument, where Arg supplies the empty string.
        const PropertyValue& value = Arg(args, next++);
        FormatArg arg;
        // The argument's type follows the value, not the letter in the format; SafeFormat is left
        // to match the two.
        if (value.IsString()) arg = value.StringRef();
        else if (value.IsReal()) arg = static_cast<double>(value.ToReal());
        else arg = static_cast<int64_t>(value.ToInt());
        out += SafeFormat(piece, std::span<const FormatArg>(&arg, 1));
        percent = end;
    }
    return PropertyValue(std::move(out));
}

// RunCall passes arguments that begin in the very slot the result is written to, so the value must
// be complete before it is assigned; returning it by value ensures that. log and exists answer an
// unsupported argument count with their own name as text.
PropertyValue ExpressionRuntime::Call(Builtin id, std::wstring_view name, std::span<const PropertyValue> args) {
    const PropertyValue& a0 = Arg(args, 0);
    switch (id) {
    case Builtin::kInt: return PropertyValue(a0.ToInt());
    case Builtin::kReal: return PropertyValue(a0.ToReal());
    case Builtin::kBool: return PropertyValue(a0.ToBool());
    case Builtin::kString: return PropertyValue(a0.ToString());
    case Builtin::kColor:
        // Exactly three arguments mean an opaque colour; with any other count, the fourth is read
        // as alpha, even if missing.
        if (args.size() == 3) return PropertyValue(Color(a0.ToInt(), args[1].ToInt(), args[2].ToInt(), 255));
        return PropertyValue(Color(a0.ToInt(), Arg(args, 1).ToInt(), Arg(args, 2).ToInt(), Arg(args, 3).ToInt()));
    case Builtin::kImage: {
        // A value that is already an image needs no lookup.
        if (a0.GetTag() == PropertyValue::kImage) return a0;
        Image* image = GetAssetService().GetImage(a0.ToString());
        // While the evaluator is collecting, a name that finds no image is passed through as it
        // came; otherwise the null image is returned.
        if (!image && m_evaluator.IsCollecting()) return a0;
        return PropertyValue(image);
    }
    case Builtin::kSqrt:
    case Builtin::kAbs:
    case Builtin::kMin:
    case Builtin::kMax:
    case Builtin::kSin:
    case Builtin::kCos:
    case Builtin::kTan:
    case Builtin::kMod:
    case Builtin::kPow:
    case Builtin::kLn:
    case Builtin::kSign:
    case Builtin::kAtan: {
        // Goes through the same MathTo as RunAny's math handlers, so a built-in gives the same
        // value by either route. One-argument built-ins ignore the second operand.
        PropertyValue result;
        expr::MathTo(result, id, a0, Arg(args, 1));
        return result;
    }
    case Builtin::kDist: {
        // The arguments are x1, y1, x2, y2: dist(0, 0, 3, 4) has differences -3 and -4 and gives
        // 5.
        float dx = (a0 - Arg(args, 2)).ToReal();
        float dy = (Arg(args, 1) - Arg(args, 3)).ToReal();
        return PropertyValue(std::sqrt(dx * dx + dy * dy));
    }
    case Builtin::kLog:
        // One argument means base 10; with two, the second is the base, so log(8, 2) is 3.
        if (args.size() == 1) return PropertyValue(std::log10(a0.ToReal()));
        if (args.size() == 2) return PropertyValue(std::log(a0.ToReal()) / std::log(args[1].ToReal()));
        return PropertyValue(std::wstring(name));
    case Builtin::kRand:
        if (args.size() >= 2) {
            // A real at either end makes the draw a real one; two non-real bounds draw an int.
            if (a0.IsReal() || args[1].IsReal()) return PropertyValue(RandomFloatRange(a0.ToReal(), args[1].ToReal()));
            return PropertyValue(RandomIntRange(a0.ToInt(), args[1].ToInt()));
        }
        if (a0.IsReal()) return PropertyValue(RandomFloat(a0.ToReal()));
        return PropertyValue(RandomInt(a0.ToInt()));
    case Builtin::kNoise: return PropertyValue(Noise1D(a0.ToReal()));
    case Builtin::kSubstring: {
        std::wstring s = a0.ToString();
        int start = Arg(args, 1).ToInt();
        // A start outside the text gives the empty string; a negative length reads to the end.
        if (start < 0 || static_cast<size_t>(start) > s.size()) return PropertyValue(std::wstring());
        // A start equal to the length has passed the check and gives the empty string; anything
        // beyond would make substr throw. A count past the end is cut off by substr:
        // substring("hello", 1, 3) is "ell".
        size_t count = std::wstring::npos;
        if (args.size() >= 3 && args[2].ToInt() >= 0) count = static_cast<size_t>(args[2].ToInt());
        return PropertyValue(s.substr(static_cast<size_t>(start), count));
    }
    case Builtin::kStrlen:
        // A value that is not a string is measured by its text form.
        return PropertyValue(static_cast<int>(a0.IsString() ? a0.StringRef().size() : a0.ToString().size()));
    case Builtin::kConstant: return GetGlobalValueService().GetGlobalValue(a0.ToString());
    case Builtin::kLocalize: return PropertyValue(GetLocalizedTextService().GetLocalizedText(a0.ToString()));
    case Builtin::kIntPtr:
    case Builtin::kRealPtr: {
        // Only an int can be a published handle; anything else reads as an unknown handle.
        int handle = a0.GetTag() == PropertyValue::kInt ? a0.ToInt() : 0;
        if (id == Builtin::kIntPtr) return PropertyValue(static_cast<int>(GetHandleTable().ReadInt(handle)));
        return PropertyValue(GetHandleTable().ReadReal(handle));
    }
    case Builtin::kGlobal: {
        VariableMap* symbols = GetCurrentPlayerSymbols();
        if (!symbols) return PropertyValue(0);
        // The subscript adds a name that is not there yet, one reason the table does not list
        // global as effect-free.
        return (*symbols)[a0.ToString()];
    }
    case Builtin::kSysValue: return GetSystemValueService().GetSystemValue(a0.ToString());
    case Builtin::kSound: return PropertyValue(GetAssetService().GetSoundId(a0.ToString()));
    case Builtin::kTrack: return PropertyValue(GetAssetService().GetTrackId(a0.ToString()));
    case Builtin::kEval: {
        // The count is tested before it is raised, so sixteen evals can be nested and the
        // seventeenth gives the empty string.
        if (expr::tEvalDepth >= expr::kMaxEvalDepth) return PropertyValue(std::wstring());
        ++expr::tEvalDepth;
        PropertyValue result;
        {
            // A separate evaluator on the same variables: what the text assigns is seen by the
            // caller, and it may add names, which is why RunCall compares generations afterwards.
            ExpressionEvaluator nested(*m_evaluator.m_variables);
            result = nested.Evaluate(a0.ToString());
        }
        --expr::tEvalDepth;
        return result;
    }
    case Builtin::kFormat: return Format(args);
    case Builtin::kExists:
        if (args.size() == 1) return PropertyValue(a0.ToWidget() != nullptr);
        if (args.size() == 2) {
            DynamicWidget* widget = a0.ToWidget();
            if (!widget) return PropertyValue(false);
            const PropertyValue* variable = GetScriptObjectService().FindScriptVariable(widget, args[1].ToString());
            // The variable has to hold a widget itself; one that exists but holds, say, a number
            // gives false.
            return PropertyValue(variable && variable->ToWidget() != nullptr);
        }
        return PropertyValue(std::wstring(name));
    // Unknown names end here, and so do literal, defined and globaldefined when called this way;
    // RunAny answers the last two in handlers of their own.
    default: return PropertyValue(std::wstring(name));
    }
}
