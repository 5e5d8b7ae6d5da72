/*
 * Makes, copies, frees, converts, compares and combines the dynamically typed script value whose
 * quick paths sit inline in the class. A tag tells how one 64-bit payload is read: as a number, as
 * a heap string or colour the value owns, or as a pointer it does not own. Operators look at both
 * tags first, then work on a shared view of the operands: text if a string decides, else float,
 * else integer. Text turns into numbers through two lenient readers that never fail. Widget, image
 * and naming questions go to the script object service, and the character counters and text slots
 * are kept per thread.
 */
#include "data/PropertyValue.h"

#include <bit>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "data/ExtendedPropertyInterface.h"
#include "data/ScriptServices.h"

// The counters are the class's own (read inline); the makers below are the only writers.
struct PropertyValueCounters {
    static uint64_t& Made() { return PropertyValue::s_charactersMade; }
    static uint64_t& Cut() { return PropertyValue::s_stringsCut; }
};

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// The text narrowed to 8-bit characters, as the number readers see it.
unsigned char Narrow(wchar_t c) { return static_cast<unsigned char>(static_cast<uint32_t>(c) & 0xFF); }

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Leading integer: optional blanks, optional sign, decimal digits; 0 when there are none. A value
// past the int range saturates instead of being undefined.
int LeadingInt(const std::wstring& text) {
    // Each character is cut to its low byte before it is tested, so L'\x0131' reads as the digit
    // '1' (0x31). The reader stops at the first character that does not fit: " -12px" gives -12
    // and "px" gives 0.
    size_t i = 0, n = text.size();
    while (i < n && IsBlank(static_cast<wchar_t>(Narrow(text[i])))) ++i;
    bool negative = false;
    if (i < n && (Narrow(text[i]) == '-' || Narrow(text[i]) == '+')) negative = Narrow(text[i++]) == '-';
    int64_t value = 0;
    for (; i < n && IsDigit(Narrow(text[i])); ++i) {
        value = value * 10 + (Narrow(text[i]) - '0');
        // The cap lies outside the int range, so the checks below still saturate, yet is small
        // enough that the next value * 10 + 9 fits in 64 bits however many digits follow.
        if (value > int64_t{1} << 32) value = int64_t{1} << 32;
    }
    // Negated before the range checks, because the negative side reaches one further:
    // "-2147483648" is kept exactly, while "2147483648" becomes 2147483647.
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// Leading decimal number: optional blanks, sign, digits, fraction, exponent; 0 when there is none.
// No "inf", "nan" or hexadecimal forms.
float LeadingReal(const std::wstring& text) {
    size_t i = 0, n = text.size();
    while (i < n && IsBlank(static_cast<wchar_t>(Narrow(text[i])))) ++i;
    bool negative = false;
    if (i < n && (Narrow(text[i]) == '-' || Narrow(text[i]) == '+')) negative = Narrow(text[i++]) == '-';
    // Collects a cleaned number for std::from_chars, which takes no leading '+' and would accept
    // "inf" and "nan". The sign is kept apart and applied at the end.
    std::string number;
    size_t digits = 0;
    for (; i < n && IsDigit(Narrow(text[i])); ++i, ++digits) number += static_cast<char>(Narrow(text[i]));
    if (i < n && Narrow(text[i]) == '.') {
        number += '.';
        for (++i; i < n && IsDigit(Narrow(text[i])); ++i, ++digits) number += static_cast<char>(Narrow(text[i]));
    }
    // Digits on both sides of the point are counted together, so ".5" and "5." are numbers while
    // "." or "-" alone gives 0.
    if (digits == 0) return 0.0f;
    bool tinyExponent = false;
    if (i < n && (Narrow(text[i]) == 'e' || Narrow(text[i]) == 'E')) {
        // Looks ahead with its own index: the 'e' joins the number only once a digit follows it.
        // "2em" therefore reads as 2 instead of handing from_chars a broken exponent.
        size_t j = i + 1;
        bool expNegative = false;
        if (j < n && (Narrow(text[j]) == '-' || Narrow(text[j]) == '+')) expNegative = Narrow(text[j++]) == '-';
        if (j < n && IsDigit(Narrow(text[j]))) {
            int exponent = 0;
            // The cap keeps the exponent itself from overflowing an int on a long run of digits.
            for (; j < n && IsDigit(Narrow(text[j])); ++j) exponent = std::min(exponent * 10 + (Narrow(text[j]) - '0'), 100000);
            tinyExponent = expNegative;
            number += 'e';
            number += std::to_string(expNegative ? -exponent : exponent);
        }
    }
    double value = 0;
    auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars leaves the value unchanged when the result is out of range, so it is set here:
    // "1e999" becomes infinity and "1e-999" becomes 0.
    if (result.ec == std::errc::result_out_of_range) value = tinyExponent ? 0.0 : HUGE_VAL;
    return static_cast<float>(negative ? -value : value);
}

float FloatFromBits(uint64_t bits) { return std::bit_cast<float>(static_cast<uint32_t>(bits)); }

std::wstring Widen(const char* text, size_t length) { return std::wstring(text, text + length); }

// Keeps the low 32 bits, so script integers wrap around: 2147483647 + 1 is worked out in 64 bits
// as 2147483648 and comes back as -2147483648.
int WrapInt(int64_t value) { return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

thread_local std::wstring tCStringRing[16];
thread_local unsigned tCStringSlot = 0;

// Every string value is made here: cut to the longest allowed and counted.
std::wstring* NewText(std::wstring&& text) {
    if (text.size() > PropertyValue::kMaxStringLength) {
        text.resize(PropertyValue::kMaxStringLength);
        // resize keeps the old capacity; this asks for the excess memory to be given back.
        text.shrink_to_fit();
        ++PropertyValueCounters::Cut();
    }
    PropertyValueCounters::Made() += text.size();
    return new std::wstring(std::move(text));
}

// Copies at most one character more than the limit. That extra character makes NewText see an
// overlong string, cut it and count the cut, without a full copy of a huge text first.
std::wstring* CopyText(const std::wstring& text) {
    if (text.size() > PropertyValue::kMaxStringLength) return NewText(std::wstring(text, 0, PropertyValue::kMaxStringLength + 1));
    PropertyValueCounters::Made() += text.size();
    return new std::wstring(text);
}

}  // namespace

DynamicWidget* PropertyValue::ResolveWidget() const {
    DynamicWidget* widget = Pointer<DynamicWidget>();
    return widget ? GetScriptObjectService().ResolveWidget(widget, m_widgetId) : nullptr;
}

PropertyValue::PropertyValue(const std::wstring& text) : m_tag(kString) { SetPointer(CopyText(text)); }
PropertyValue::PropertyValue(std::wstring&& text) : m_tag(kString) { SetPointer(NewText(std::move(text))); }
PropertyValue::PropertyValue(const wchar_t* text) : m_tag(kString) {
    SetPointer(NewText(std::wstring(text ? text : L"")));
}
PropertyValue::PropertyValue(wchar_t ch) : m_tag(kString) { SetPointer(new std::wstring(1, ch)); }
PropertyValue::PropertyValue(const Color& color) : m_tag(kColor) { SetPointer(new Color(color)); }

// Runs after the copy constructor has taken over the other value's bits and tag, so until
// SetPointer both values hold the same address. Only a string or colour tag may come here; without
// the fresh copy both destructors would delete one object.
void PropertyValue::CopyOwned(const PropertyValue& other) {
    if (m_tag == kString) SetPointer(CopyText(other.StringRef()));
    else SetPointer(new Color(*other.Pointer<Color>()));
}

// Reached when at least one side owns heap data. Unless both are strings, the copy is made before
// the old payload is released, so a failed allocation leaves this value as it was.
PropertyValue& PropertyValue::AssignSlow(const PropertyValue& other) {
    if (this == &other) return *this;
    if (m_tag == kString && other.m_tag == kString) {
        *Pointer<std::wstring>() = other.StringRef();  // reuses the buffer
        PropertyValueCounters::Made() += other.StringRef().size();
        return *this;
    }
    PropertyValue copy(other);
    return *this = std::move(copy);
}

// Leaves the tag and the bits as they are, so the caller must overwrite both at once or be the
// destructor; otherwise the payload would be deleted twice.
void PropertyValue::Release() {
    if (m_tag == kString) delete Pointer<std::wstring>();
    else if (m_tag == kColor) delete Pointer<Color>();
}

int PropertyValue::ToIntSlow() const {
    switch (m_tag) {
    case kBool: return (m_bits & 0xFF) != 0 ? 1 : 0;
    case kInt: return LowWord();
    case kReal: {
        // Truncation toward zero; NaN and values past the int range have no C++ result, so they
        // give 0 and the nearest int.
        float f = FloatFromBits(m_bits);
        if (std::isnan(f)) return 0;
        // 2147483648.0f is exactly 2^31, and the next float below it is 2147483520, so whatever
        // passes both checks fits the cast.
        if (f >= 2147483648.0f) return std::numeric_limits<int>::max();
        if (f <= -2147483648.0f) return std::numeric_limits<int>::min();
        return static_cast<int>(f);
    }
    case kString: return LeadingInt(StringRef());
    // A colour's payload is a fresh heap copy each time: its address would make arithmetic on
    // colours change from run to run, so its number views are 0.
    case kColor: return 0;
    // A pointer tag gives the low 32 bits of its address; comparisons use WideInt instead to see
    // all of it.
    default: return LowWord();
    }
}

float PropertyValue::ToRealSlow() const {
    switch (m_tag) {
    case kBool: return (m_bits & 0xFF) != 0 ? 1.0f : 0.0f;
    case kInt: return static_cast<float>(LowWord());
    case kReal: return FloatFromBits(m_bits);
    case kString: return LeadingReal(StringRef());
    case kColor: return 0.0f;
    default: return FloatFromBits(m_bits);
    }
}

bool PropertyValue::ToBoolSlow() const {
    switch (m_tag) {
    case kBool: return (m_bits & 0xFF) != 0;
    case kInt: return LowWord() != 0;
    // NaN differs from 0, so it counts as true.
    case kReal: return FloatFromBits(m_bits) != 0.0f;
    case kString: {
        const std::wstring& s = StringRef();
        // The word must match exactly, otherwise the leading number decides: "0.5" is true
        // although its int view is 0, while "True", "yes" and "0.0" are false.
        return s == L"true" || LeadingReal(s) != 0.0f;
    }
    default: return m_bits != 0;  // a colour always exists; an object is true when it is not null
    }
}

std::wstring PropertyValue::ToString() const {
    char buffer[64];
    switch (m_tag) {
    case kBool: return (m_bits & 0xFF) != 0 ? L"true" : L"false";
    case kInt: {
        auto r = std::to_chars(buffer, buffer + sizeof buffer, LowWord());
        return Widen(buffer, static_cast<size_t>(r.ptr - buffer));
    }
    case kReal: {
        double d = FloatFromBits(m_bits);
        if (std::isnan(d)) return std::signbit(d) ? L"-nan" : L"nan";
        // Six significant digits hide the float's rounding: 0.1f prints as "0.1", and 1234567.0f
        // as "1.23457e+06".
        auto r = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::general, 6);
        return Widen(buffer, static_cast<size_t>(r.ptr - buffer));
    }
    case kString: return StringRef();
    case kWidget: {
        // Resolved first, so a widget that has died gives an empty text and its old address is not
        // passed on for a name.
        DynamicWidget* widget = ToWidget();
        return widget ? GetScriptObjectService().GetWidgetName(widget) : std::wstring();
    }
    case kImage: return m_bits ? GetScriptObjectService().GetImageName(Pointer<Image>()) : std::wstring();
    default: return std::wstring();
    }
}

wchar_t PropertyValue::ToChar() const {
    if (m_tag != kString || StringRef().empty()) return 0;
    return StringRef()[0];
}

Color PropertyValue::ToColor() const { return m_tag == kColor ? *Pointer<Color>() : Color(); }

// Only a widget is checked for being alive. An image or object pointer is used as stored, so its
// target must still exist when this is called.
ExtendedPropertyInterface* PropertyValue::ToPropertyInterface() const {
    if (m_bits == 0) return nullptr;
    switch (m_tag) {
    case kWidget: {
        DynamicWidget* widget = ToWidget();
        return widget ? GetScriptObjectService().GetWidgetProperties(widget) : nullptr;
    }
    case kImage: return GetScriptObjectService().GetImageProperties(Pointer<Image>());
    case kObject: return Pointer<ExtendedPropertyInterface>();
    default: return nullptr;
    }
}

const wchar_t* PropertyValue::ToCString() const {
    std::wstring& slot = tCStringRing[tCStringSlot];
    // Moves on before the text is made, so a nested call on this thread during ToString takes
    // another slot.
    tCStringSlot = (tCStringSlot + 1) % 16;
    if (m_tag == kString) slot = StringRef();
    else slot = ToString();
    return slot.c_str();
}

// A null pointer gives 0 and so equals the int 0 and the bool false.
int64_t PropertyValue::WideInt() const {
    if (IsObject()) return static_cast<int64_t>(m_bits);
    return ToInt();
}

// The order of the cases is the rule: text first, then colour, then float, then integer or
// address. The int 1 equals L"1", but the bool true does not, since its text is "true". A colour
// equals another tag only through the text case, where its own text is empty.
bool PropertyValue::operator==(const PropertyValue& other) const {
    if (m_tag == kString || other.m_tag == kString) {
        if (m_tag == kString && other.m_tag == kString) return StringRef() == other.StringRef();
        return ToString() == other.ToString();
    }
    if (m_tag == kColor || other.m_tag == kColor) {
        return m_tag == kColor && other.m_tag == kColor && *Pointer<Color>() == *other.Pointer<Color>();
    }
    if (m_tag == kReal || other.m_tag == kReal) return ToReal() == other.ToReal();
    // Two widgets at one address at different times are different widgets.
    if (m_tag == kWidget && other.m_tag == kWidget && m_widgetId != other.m_widgetId) return false;
    // Pointers compare by their full address, never by a truncated word.
    return WideInt() == other.WideInt();
}

// Text is ordered character by character, even against a number: the int 10 is less than L"9"
// because "10" sorts before "9". Colours have no case of their own and are ordered by their number
// view, 0.
#define PROPERTY_VALUE_ORDER(op)                                                              \
    bool PropertyValue::operator op(const PropertyValue& other) const {                       \
        if (m_tag == kString || other.m_tag == kString) {                                     \
            if (m_tag == kString && other.m_tag == kString) return StringRef() op other.StringRef(); \
            return ToString() op other.ToString();                                            \
        }                                                                                     \
        if (m_tag == kReal || other.m_tag == kReal) return ToReal() op other.ToReal();        \
        return WideInt() op other.WideInt();                                                  \
    }
// Each operator is generated separately instead of negating another, so that a NaN operand makes
// all four false.
PROPERTY_VALUE_ORDER(<)
PROPERTY_VALUE_ORDER(>)
PROPERTY_VALUE_ORDER(<=)
PROPERTY_VALUE_ORDER(>=)
#undef PROPERTY_VALUE_ORDER

PropertyValue PropertyValue::operator+(const PropertyValue& other) const {
    // One string operand is enough to join: 1 + L"2" gives "12". The result goes through the
    // string constructor, which applies the length limit.
    if (m_tag == kString || other.m_tag == kString) {
        std::wstring text = m_tag == kString ? StringRef() : ToString();
        if (other.m_tag == kString) text += other.StringRef();
        else text += other.ToString();
        return PropertyValue(std::move(text));
    }
    if (m_tag == kReal || other.m_tag == kReal) {
        return PropertyValue(static_cast<float>(static_cast<double>(ToReal()) + static_cast<double>(other.ToReal())));
    }
    return PropertyValue(WrapInt(int64_t{ToInt()} + other.ToInt()));
}

// Strings have no text meaning here and count as numbers. Unless the other side is a real they go
// through the int view, so L"2.5" - 1 gives 1, not 1.5.
PropertyValue PropertyValue::operator-(const PropertyValue& other) const {
    if (m_tag == kReal || other.m_tag == kReal) {
        return PropertyValue(static_cast<float>(static_cast<double>(ToReal()) - static_cast<double>(other.ToReal())));
    }
    return PropertyValue(WrapInt(int64_t{ToInt()} - other.ToInt()));
}

PropertyValue PropertyValue::operator*(const PropertyValue& other) const {
    if (m_tag == kReal || other.m_tag == kReal) {
        return PropertyValue(static_cast<float>(static_cast<double>(ToReal()) * static_cast<double>(other.ToReal())));
    }
    // The product of two ints fits in 64 bits, so only the final wrap loses anything.
    return PropertyValue(WrapInt(int64_t{ToInt()} * other.ToInt()));
}

PropertyValue PropertyValue::operator/(const PropertyValue& other) const {
    if (m_tag == kReal || other.m_tag == kReal) {
        return PropertyValue(static_cast<float>(static_cast<double>(ToReal()) / static_cast<double>(other.ToReal())));
    }
    // The divisor's int view is tested, not its original form: 1 / L"0.5" truncates the divisor to
    // 0 and gives 0.
    int divisor = other.ToInt();
    if (divisor == 0) return PropertyValue(0);
    return PropertyValue(WrapInt(int64_t{ToInt()} / divisor));
}

PropertyValue PropertyValue::Negate() const {
    if (m_tag == kReal) return PropertyValue(-ToReal());
    // Widened before the sign changes, since the smallest int has no positive counterpart; it
    // wraps back to itself.
    return PropertyValue(WrapInt(-int64_t{ToInt()}));
}
