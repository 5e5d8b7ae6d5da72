/*
 * Parses an expression by recursive descent: each precedence level calls the next tighter one,
 * from Conditional down to Primary, and passes finished operands to the builder. The levels share
 * the caller's text position and one depth count. Malformed text raises no error: a missing
 * operand becomes an empty value or an empty name, a missing bracket is let pass, and reading
 * stops at the first character no rule takes, which is left to the caller. Postfix reads are the
 * builder's work, done through the parser's public methods.
 */
#pragma once
// The grammar of the expression language, shared by the one-pass evaluator and the compiler of
// cached forms: a builder turns each rule into a value (one-pass) or a node (compiler).
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/ExpressionRuntime.h"

namespace expr {

inline bool IsBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }
inline bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
// Letters of the scripts content is written in; the ASCII ones decide every case that matters.
inline bool IsLetter(wchar_t c) {
    if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z')) return true;
    // The Latin-1 signs that count as letters: the two ordinal indicators and the micro sign.
    if (c < 0xC0) return c == 0xAA || c == 0xB5 || c == 0xBA;
    // The multiplication and division signs sit among the accented letters.
    if (c == 0xD7 || c == 0xF7) return false;
    // The characters cut out of the ranges are punctuation, signs and combining marks, such as the
    // Greek question mark (0x37E) and the katakana middle dot (0x30FB).
    return (c <= 0x24F) || (c >= 0x370 && c <= 0x3FF && c != 0x37E && c != 0x387) ||
           (c >= 0x400 && c <= 0x52F && !(c >= 0x482 && c <= 0x489)) || (c >= 0x5D0 && c <= 0x5EA) ||
           (c >= 0x620 && c <= 0x64A) || (c >= 0x3041 && c <= 0x30FF && c != 0x30FB) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x1E00 && c <= 0x1FFF);
}
// "%" belongs to names, so "a%b" is one name and there is no remainder operator.
inline bool IsNameChar(wchar_t c) { return IsLetter(c) || IsDigit(c) || c == L'_' || c == L'%'; }
inline bool IsMemberChar(wchar_t c) { return IsLetter(c) || IsDigit(c) || c == L'_'; }

// Deeper nesting than this reads as the end of the text: no stack can overflow on hostile input.
constexpr int kMaxDepth = 160;

// A number: digits and "." starting with either. Without "." a wrapping decimal int; with one a
// plain decimal real ("f" suffix allowed); any other shape gives 0.0.
inline PropertyValue ReadNumber(const std::wstring& text, size_t& pos) {
    // The caller has seen a digit or "." at pos, so at least one character is read.
    size_t start = pos;
    size_t dots = 0;
    while (pos < text.size() && (IsDigit(text[pos]) || text[pos] == L'.')) {
        if (text[pos] == L'.') ++dots;
        ++pos;
    }
    if (dots == 0) {
        uint32_t value = 0;
        // Unsigned arithmetic keeps the wrap defined: "4294967297" gives 1, "2147483648" gives
        // -2147483648.
        for (size_t i = start; i < pos; ++i) value = value * 10u + static_cast<uint32_t>(text[i] - L'0');
        return PropertyValue(static_cast<int>(value));
    }
    size_t end = pos;
    // Reached only with a "." present: in "1f" the "f" stays unread.
    if (pos < text.size() && text[pos] == L'f') ++pos;
    // "1.2.3" is consumed whole and gives 0.0, as does a lone ".".
    if (dots > 1 || end - start == 1) return PropertyValue(0.0f);
    std::string narrow(end - start, '0');
    for (size_t i = start; i < end; ++i) narrow[i - start] = static_cast<char>(text[i]);
    // from_chars reports too large and too small with the same error and leaves the value alone,
    // so the whole part decides: a nonzero digit before the "." means infinity, otherwise zero. In
    // "10.5" the digit is at 0 and the "." at 2, so true; in "0.05" they are at 3 and 1, so false.
    bool nonZeroWhole = narrow.find_first_of("123456789") < narrow.find('.');
    float value = 0.0f;
    auto result = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range) value = nonZeroWhole ? HUGE_VALF : 0.0f;
    else if (result.ec != std::errc()) value = 0.0f;
    return PropertyValue(value);
}

template <class Builder>
class Parser {
public:
    using Value = typename Builder::Value;

    // Text, position and builder are held by reference and must outlive the parser; afterwards the
    // caller's position shows where reading stopped.
    Parser(const std::wstring& text, size_t& pos, Builder& builder) : m_text(text), m_pos(pos), m_b(builder) {}

    // Both branches go through the builder before Ternary is called, whatever the condition is.
    // The last branch recurses, so "a ? b : c ? d : e" groups as a ? b : (c ? d : e), and each
    // further link of such a chain takes one more level of depth.
    Value Conditional() {
        if (m_depth >= kMaxDepth) return m_b.Empty();
        ++m_depth;
        Value condition = Or();
        SkipBlanks();
        if (Peek() == L'?') {
            ++m_pos;
            // Or, not Conditional: a conditional between "?" and ":" needs parentheses.
            Value yes = Or();
            SkipBlanks();
            if (Peek() == L':') ++m_pos;
            Value no = Conditional();
            condition = m_b.Ternary(std::move(condition), std::move(yes), std::move(no));
        }
        --m_depth;
        return condition;
    }

    // Conditionals separated by ","; the character after the last one is consumed.
    std::vector<Value> ArgumentList() {
        // Holds at least one value: "f()" gives one argument, the empty name. Going round again
        // takes a consumed comma, so the loop ends with the text.
        std::vector<Value> values;
        for (;;) {
            values.push_back(Conditional());
            SkipBlanks();
            if (Peek() == L',') {
                ++m_pos;
                continue;
            }
            if (m_pos < m_text.size()) ++m_pos;
            return values;
        }
    }

    void SkipBlanks() {
        while (m_pos < m_text.size() && IsBlank(m_text[m_pos])) ++m_pos;
    }
    wchar_t Peek() const { return m_pos < m_text.size() ? m_text[m_pos] : L'\0'; }
    wchar_t PeekAt(size_t offset) const {
        return m_pos + offset < m_text.size() ? m_text[m_pos + offset] : L'\0';
    }
    // Makes no check against the end: the caller must have peeked at what it skips.
    void Advance(size_t count) { m_pos += count; }
    // The member name after ".": letters, digits and "_", possibly empty.
    std::wstring_view MemberName() {
        // The view points into the text and is valid only while the text is unchanged.
        size_t start = m_pos;
        while (m_pos < m_text.size() && IsMemberChar(m_text[m_pos])) ++m_pos;
        return std::wstring_view(m_text.data() + start, m_pos - start);
    }

private:
    // Takes both characters or neither, so a single "|" or "=" stays unread and ends the
    // expression there.
    bool Match2(wchar_t a, wchar_t b) {
        if (Peek() == a && PeekAt(1) == b) {
            m_pos += 2;
            return true;
        }
        return false;
    }

    // The loop makes operators of one level group from the left. The right side is parsed before
    // Binary is called, so skipping it is not decided here; the levels below follow the same
    // pattern.
    Value Or() {
        Value left = And();
        for (;;) {
            SkipBlanks();
            if (!Match2(L'|', L'|')) return left;
            Value right = And();
            left = m_b.Binary(BinaryOp::kOr, std::move(left), std::move(right));
        }
    }
    Value And() {
        Value left = Xor();
        for (;;) {
            SkipBlanks();
            if (!Match2(L'&', L'&')) return left;
            Value right = Xor();
            left = m_b.Binary(BinaryOp::kAnd, std::move(left), std::move(right));
        }
    }
    // "^^" binds tighter than "&&": "a && b ^^ c" is a && (b ^^ c).
    Value Xor() {
        Value left = Equality();
        for (;;) {
            SkipBlanks();
            if (!Match2(L'^', L'^')) return left;
            Value right = Equality();
            left = m_b.Binary(BinaryOp::kXor, std::move(left), std::move(right));
        }
    }
    Value Equality() {
        Value left = Relational();
        for (;;) {
            SkipBlanks();
            BinaryOp op;
            if (Match2(L'=', L'=')) op = BinaryOp::kEq;
            else if (Match2(L'!', L'=')) op = BinaryOp::kNe;
            else return left;
            Value right = Relational();
            left = m_b.Binary(op, std::move(left), std::move(right));
        }
    }
    Value Relational() {
        Value left = Additive();
        for (;;) {
            SkipBlanks();
            BinaryOp op;
            // The two-character operators are tried first; otherwise "<=" would be taken as "<"
            // with "=" left in front of the operand.
            if (Match2(L'<', L'=')) op = BinaryOp::kLe;
            else if (Match2(L'>', L'=')) op = BinaryOp::kGe;
            else if (Peek() == L'<') op = BinaryOp::kLt, ++m_pos;
            else if (Peek() == L'>') op = BinaryOp::kGt, ++m_pos;
            else return left;
            Value right = Additive();
            left = m_b.Binary(op, std::move(left), std::move(right));
        }
    }
    // "10 - 4 - 3" makes 6 first and then 3.
    Value Additive() {
        Value left = Multiplicative();
        for (;;) {
            SkipBlanks();
            BinaryOp op;
            if (Peek() == L'+') op = BinaryOp::kAdd;
            else if (Peek() == L'-') op = BinaryOp::kSub;
            else return left;
            ++m_pos;
            Value right = Multiplicative();
            left = m_b.Binary(op, std::move(left), std::move(right));
        }
    }
    Value Multiplicative() {
        Value left = Unary();
        for (;;) {
            SkipBlanks();
            BinaryOp op;
            if (Peek() == L'*') op = BinaryOp::kMul;
            else if (Peek() == L'/') op = BinaryOp::kDiv;
            else return left;
            ++m_pos;
            Value right = Unary();
            left = m_b.Binary(op, std::move(left), std::move(right));
        }
    }
    Value Unary() {
        SkipBlanks();
        wchar_t c = Peek();
        // The operand includes its postfix reads, so "-a.b" negates a.b.
        if (c == L'-' || c == L'!') {
            // Signs recurse without passing through Conditional, so a long run of "-" must be
            // counted here too.
            if (m_depth >= kMaxDepth) return m_b.Empty();
            ++m_pos;
            ++m_depth;
            Value operand = Unary();
            --m_depth;
            return c == L'-' ? m_b.Negate(std::move(operand)) : m_b.Not(std::move(operand));
        }
        // Just one "+" is skipped and no sign may follow it: "+-5" reads as the empty name minus
        // 5.
        if (c == L'+') ++m_pos;
        Value value = Primary();
        m_b.Postfix(*this, value);
        return value;
    }
    Value Primary() {
        // Unary skipped blanks before a "+", not after it.
        SkipBlanks();
        if (m_pos >= m_text.size()) return m_b.Empty();
        wchar_t c = m_text[m_pos];
        if (c == L'(') {
            ++m_pos;
            Value inner = Conditional();
            SkipBlanks();
            if (Peek() == L')') ++m_pos;
            return inner;
        }
        if (IsDigit(c) || c == L'.') return m_b.Constant(ReadNumber(m_text, m_pos));
        // A character that starts no operand gives an empty name and is not consumed, so the
        // calling levels still see it.
        size_t start = m_pos;
        while (m_pos < m_text.size() && IsNameChar(m_text[m_pos])) ++m_pos;
        std::wstring_view name(m_text.data() + start, m_pos - start);
        if (name == L"true") return m_b.Constant(PropertyValue(true));
        if (name == L"false") return m_b.Constant(PropertyValue(false));
        // Blanks may stand between a name and its "(". Without a "(" the position goes back, so
        // Postfix starts right behind the name.
        size_t afterName = m_pos;
        SkipBlanks();
        if (Peek() != L'(') {
            m_pos = afterName;
            return m_b.Name(name);
        }
        ++m_pos;
        Builtin id = LookupBuiltin(name);
        switch (id) {
        case Builtin::kLiteral:
            // The argument is taken as raw text, not parsed as an expression; reading starts just
            // after the "(".
            return m_b.Constant(PropertyValue(ExpressionEvaluator::ReadRawArgument(m_text, m_pos, false)));
        case Builtin::kDefined:
        case Builtin::kGlobalDefined:
            return m_b.RawTest(id, ExpressionEvaluator::ReadRawArgument(m_text, m_pos, true));
        default:
            // The call and the Conditional of its argument each take a level, so nested calls use
            // up the depth twice as fast as parentheses.
            if (m_depth >= kMaxDepth) return m_b.Empty();
            ++m_depth;
            std::vector<Value> args = ArgumentList();
            --m_depth;
            return m_b.Call(id, name, std::move(args));
        }
    }

    const std::wstring& m_text;
    size_t& m_pos;
    Builder& m_b;
    // The Conditional, sign and call levels now open. The limit is tested before each increase, so
    // early returns leave it balanced.
    int m_depth = 0;
};

}  // namespace expr
