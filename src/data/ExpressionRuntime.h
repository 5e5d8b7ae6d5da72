#pragma once
// Operators and built-in functions of the expression language, shared by the one-pass evaluator
// and the runner of cached forms so that both give the same values and effects.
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

}  // namespace expr

class ExpressionRuntime {
public:
    explicit ExpressionRuntime(ExpressionEvaluator& evaluator) : m_evaluator(evaluator) {}

    PropertyValue Call(expr::Builtin id, std::wstring_view name, std::span<const PropertyValue> args);
    const PropertyValue* FindVariable(const std::wstring& name) const;
    bool IsDefined(const std::wstring& name) const { return m_evaluator.m_variables->count(name) != 0; }
    static bool IsGlobalDefined(const std::wstring& name);
    // "." and "[ ]" while the value is an object.
    template <class Parser>
    void MemberAccess(Parser& parser, PropertyValue& value);

    // "[key]": an animation widget's own script variable first, else the object's property.
    static PropertyValue Index(const PropertyValue& object, const std::wstring& key);
    static PropertyValue GetPropertyOf(ExtendedPropertyInterface* properties, const std::wstring& name) {
        return properties->GetProperty(name);
    }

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
    Value Binary(BinaryOp op, Value a, Value b) { return ApplyBinary(op, a, b); }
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
            std::wstring name(parser.MemberName());
            ExtendedPropertyInterface* properties = value.ToPropertyInterface();
            value = properties ? GetPropertyOf(properties, name) : PropertyValue(false);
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
