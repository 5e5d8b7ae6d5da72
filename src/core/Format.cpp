// Our own printf engine behind WideFormat, NarrowFormat and SafeFormat. Conversions are parsed here;
// only numbers are rendered by the C library, from a conversion text this code builds itself, so no
// caller's text is ever used as a C format.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "core/StringUtil.h"

namespace {

// Tested only between conversions, so a single wide field can carry the output past this size; the
// resize at the end of FormatImpl cuts off the excess.
constexpr size_t kMaxOutput = 999999;  // the original gave up growing its buffer at 1,000,000
constexpr int kMaxField = 100000;     // width and precision beyond this are the program's mistakes
constexpr int kMaxContentField = static_cast<int>(kMaxFormatField);

enum class Length { None, Char, Short, Long, LongLong, LongDouble, Size, Max, PtrDiff };

// One parsed conversion. A width or precision of -1 means that none was given, which must stay
// distinct from 0: "%.0f" prints 3.0 as "3", while "%f" prints "3.000000".
struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = -1;
    int precision = -1;
    Length length = Length::None;
    bool narrowString = false;  // "%hs" / "%S" in a wide format
    bool wideString = false;    // "%ls" / "%S" in a narrow format
    char conv = 0;
};

// A string argument as it came: either narrow bytes or wide characters.
struct StringArg {
    const char* narrow = nullptr;
    const wchar_t* wide = nullptr;
    std::wstring owned;
    // A flag is needed because an owned string may rightly be empty while both pointers are null;
    // without it AppendText would build a string from a null pointer.
    bool useOwned = false;
};

// Reads the arguments of a C variadic call. It works on its own copy of the list, so the caller's
// list does not move and the caller must still end it. Every Next call steps past one argument, so
// the type read has to match what was passed or the later arguments go out of step.
class VaSource {
public:
    explicit VaSource(va_list args) { va_copy(m_args, args); }
    ~VaSource() { va_end(m_args); }

    int NextWidth() { return va_arg(m_args, int); }
    long long NextSigned(Length len) {
        switch (len) {
            case Length::Long: return va_arg(m_args, long);
            case Length::LongLong:
            case Length::Max: return va_arg(m_args, long long);
            case Length::Size: return static_cast<long long>(va_arg(m_args, size_t));
            case Length::PtrDiff: return va_arg(m_args, ptrdiff_t);
            // Types narrower than int are promoted to int when passed through "...", so they are
            // read as int and then cut down: "%hhd" with 300 gives 44.
            case Length::Char: return static_cast<signed char>(va_arg(m_args, int));
            case Length::Short: return static_cast<short>(va_arg(m_args, int));
            default: return va_arg(m_args, int);
        }
    }
    unsigned long long NextUnsigned(Length len) {
        switch (len) {
            case Length::Long: return va_arg(m_args, unsigned long);
            case Length::LongLong:
            case Length::Max: return va_arg(m_args, unsigned long long);
            case Length::Size: return va_arg(m_args, size_t);
            case Length::PtrDiff: return static_cast<unsigned long long>(va_arg(m_args, ptrdiff_t));
            case Length::Char: return static_cast<unsigned char>(va_arg(m_args, unsigned));
            case Length::Short: return static_cast<unsigned short>(va_arg(m_args, unsigned));
            default: return va_arg(m_args, unsigned);
        }
    }
    double NextReal(Length len) {
        // The argument must be read at its full size to keep the list in step; it is then narrowed
        // because AppendNumber renders reals as plain double.
        if (len == Length::LongDouble) return static_cast<double>(va_arg(m_args, long double));
        return va_arg(m_args, double);
    }
    wchar_t NextChar(bool wide) {
        if (wide) return static_cast<wchar_t>(va_arg(m_args, wint_t));
        // Going through unsigned char keeps byte 0xE9 as character 0xE9; a signed char would widen
        // to a negative value first.
        return static_cast<wchar_t>(static_cast<unsigned char>(va_arg(m_args, int)));
    }
    StringArg NextString(bool wide) {
        StringArg s;
        if (wide) {
            s.wide = va_arg(m_args, const wchar_t*);
            // Replacing null here means AppendText can rely on having a real string to copy.
            if (!s.wide) s.wide = L"(null)";
        } else {
            s.narrow = va_arg(m_args, const char*);
            if (!s.narrow) s.narrow = "(null)";
        }
        return s;
    }
    const void* NextPointer() { return va_arg(m_args, const void*); }
    bool AllowPointers() const { return true; }
    static constexpr int MaxField() { return kMaxField; }

private:
    va_list m_args;
};

// Serves arguments from a typed list through the same method names as VaSource, which is all that
// FormatImpl relies on. A conversion need not match the type of its argument: the value is
// converted, and once the list is used up numbers read as zero and strings as empty. The span does
// not own its elements, so they must outlive this object.
class ContentSource {
public:
    explicit ContentSource(std::span<const FormatArg> args) : m_args(args) {}

    int NextWidth() {
        // Clamping to one past the cap, in both directions, keeps the value small enough to negate
        // while FormatImpl can still see that it was too large and set its capped flag.
        return static_cast<int>(std::clamp<long long>(NextSigned(Length::None), -kMaxContentField - 1, kMaxContentField + 1));
    }
    // A template from content pads and prints digits up to a few thousand characters a field.
    static constexpr int MaxField() { return kMaxContentField; }
    long long NextSigned(Length len) {
        const FormatArg* arg = Next();
        long long value = 0;
        if (!arg) return 0;
        if (auto* i = std::get_if<int64_t>(arg)) {
            value = *i;
        } else if (auto* d = std::get_if<double>(arg)) {
            value = RealToInt(*d);
        } else {
            int parsed = 0;
            ParseIntWide(std::get<std::wstring>(*arg), parsed);
            value = parsed;
        }
        // Without a length the conversion takes an int, as it would from a C argument list.
        if (len == Length::None) return static_cast<int>(static_cast<uint32_t>(value));
        return value;
    }
    unsigned long long NextUnsigned(Length len) {
        // Asks for LongLong so that NextSigned hands back all 64 bits, then keeps the low 32 when
        // no length was given: -1 under "%u" becomes 4294967295.
        auto value = static_cast<unsigned long long>(NextSigned(Length::LongLong));
        if (len == Length::None) return static_cast<uint32_t>(value);
        return value;
    }
    double NextReal(Length) {
        const FormatArg* arg = Next();
        if (!arg) return 0.0;
        if (auto* i = std::get_if<int64_t>(arg)) return static_cast<double>(*i);
        if (auto* d = std::get_if<double>(arg)) return *d;
        double parsed = 0;
        ParseDoubleWide(std::get<std::wstring>(*arg), parsed);
        return parsed;
    }
    wchar_t NextChar(bool) {
        const FormatArg* arg = Next();
        if (!arg) return 0;
        // Strings give their first character. An empty string, like a missing argument, gives
        // character 0, which FormatImpl still adds to the output as one character.
        if (auto* s = std::get_if<std::wstring>(arg)) return s->empty() ? 0 : (*s)[0];
        long long v = std::holds_alternative<int64_t>(*arg) ? std::get<int64_t>(*arg) : RealToInt(std::get<double>(*arg));
        // Numbers outside 1 to 0xFFFF become the replacement character, so both 0 and 0x1F600 give
        // U+FFFD.
        return (v > 0 && v <= 0xFFFF) ? static_cast<wchar_t>(v) : static_cast<wchar_t>(0xFFFD);
    }
    StringArg NextString(bool) {
        StringArg s;
        // Set before the lookup so that a missing argument comes back as valid empty text. The
        // width flag is ignored because the argument carries its own type.
        s.useOwned = true;
        const FormatArg* arg = Next();
        if (!arg) return s;
        if (auto* str = std::get_if<std::wstring>(arg)) {
            s.owned = *str;
        } else if (auto* i = std::get_if<int64_t>(arg)) {
            s.owned = std::to_wstring(*i);
        } else {
            char buffer[64];
            // "%g" keeps six significant digits and drops trailing zeros: 0.5 gives "0.5" and
            // 1234567.0 gives "1.23457e+06".
            std::snprintf(buffer, sizeof buffer, "%g", std::get<double>(*arg));
            s.owned = NarrowToWide(buffer);
        }
        return s;
    }
    const void* NextPointer() {
        // The argument is used up although its value is not, so the conversions that follow still
        // find theirs.
        Next();
        return nullptr;
    }
    // FormatImpl asks this before printing a "%p", so such a conversion adds nothing to text made
    // from a content template.
    bool AllowPointers() const { return false; }

private:
    // Casting a double that long long cannot hold is undefined behaviour, so NaN and the extremes
    // are handled first. The limit of 9.2e18 lies just under 2^63, about 9.223e18. Other values
    // lose their fraction toward zero: -3.9 gives -3.
    static long long RealToInt(double d) {
        if (std::isnan(d)) return 0;
        if (d >= 9.2e18) return LLONG_MAX;
        if (d <= -9.2e18) return LLONG_MIN;
        return static_cast<long long>(d);
    }
    // At the end of the list the index stays put, so every further call returns null as well.
    const FormatArg* Next() { return m_next < m_args.size() ? &m_args[m_next++] : nullptr; }

    std::span<const FormatArg> m_args;
    size_t m_next = 0;
};

template <class Ch>
void AppendAscii(std::basic_string<Ch>& out, const char* text, size_t size) {
    // The step through unsigned char stops bytes above 127 from being sign-extended when Ch is a
    // wide character.
    for (size_t i = 0; i < size; ++i) out.push_back(static_cast<Ch>(static_cast<unsigned char>(text[i])));
}

template <class Ch>
void Pad(std::basic_string<Ch>& out, int count, Ch fill) {
    // A count is negative when the text is longer than its field. Without this test the cast to
    // size_t would turn it into an enormous length.
    if (count > 0) out.append(static_cast<size_t>(count), fill);
}

// Renders one number conversion through the C library with a conversion text we built.
template <class Ch, class T>
void AppendNumber(std::basic_string<Ch>& out, const Spec& spec, const char* lengthText, T value) {
    // The longest text is a percent sign, five flags, "*.*", "ll", the letter and the terminator,
    // 13 characters in all.
    char conv[32];
    char* p = conv;
    *p++ = '%';
    if (spec.left) *p++ = '-';
    if (spec.plus) *p++ = '+';
    if (spec.space) *p++ = ' ';
    if (spec.alt) *p++ = '#';
    if (spec.zero) *p++ = '0';
    *p++ = '*';
    *p++ = '.';
    *p++ = '*';
    // This text must agree with T: "ll" for the 64-bit integers, nothing for double or a pointer.
    // The length in spec is not used, since the source has already applied it.
    for (const char* l = lengthText; *l; ++l) *p++ = *l;
    *p++ = spec.conv;
    *p = 0;
    // C reads a negative width argument as the '-' flag plus a positive width, so the -1 for "not
    // given" must not be passed on.
    int width = spec.width < 0 ? 0 : spec.width;
    int precision = spec.precision;  // negative: as if none was given
    // The first call only measures and the second writes. The buffer has one extra byte for the
    // terminator, which is not appended.
    int size = std::snprintf(nullptr, 0, conv, width, precision, value);
    // Negative means the C library failed; zero is a legitimate empty result, as "%.0d" gives for
    // 0.
    if (size <= 0) return;
    std::string buffer(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(buffer.data(), buffer.size(), conv, width, precision, value);
    AppendAscii(out, buffer.data(), static_cast<size_t>(size));
}

// Converts the argument to the output's character type first, then cuts and pads, so width and
// precision count units of the output: bytes in narrow text, wide characters in wide text.
template <class Ch>
void AppendText(std::basic_string<Ch>& out, const Spec& spec, const StringArg& arg) {
    std::basic_string<Ch> text;
    if constexpr (sizeof(Ch) == 1) {
        if (arg.narrow) {
            text = arg.narrow;
        } else {
            text = WideToNarrow(arg.useOwned ? arg.owned : std::wstring(arg.wide));
        }
    } else {
        if (arg.narrow) {
            text = NarrowToWide(arg.narrow);
        } else {
            text = arg.useOwned ? arg.owned : std::wstring(arg.wide);
        }
    }
    if (spec.precision >= 0 && text.size() > static_cast<size_t>(spec.precision)) {
        text.resize(static_cast<size_t>(spec.precision));
    }
    // "%5s" with "ab" gives 3 fill characters. A missing width of -1 makes this negative, and Pad
    // then adds nothing.
    int padding = spec.width - static_cast<int>(text.size());
    if (!spec.left) Pad(out, padding, static_cast<Ch>(spec.zero ? '0' : ' '));
    out += text;
    // Fill on the right is made of spaces even with the '0' flag, because zeros after the text
    // would read as part of it.
    if (spec.left) Pad(out, padding, static_cast<Ch>(' '));
}

// Walks the format once, copying plain text and parsing each conversion as flags, width,
// precision, length and letter. Sources only move forward, so the order of Next calls is fixed: a
// '*' width, then a '*' precision, then the value. The capped flag is only ever raised here, so
// the caller has to clear it beforehand.
template <class Ch, class Source>
std::basic_string<Ch> FormatImpl(const Ch* format, size_t formatSize, Source& source, bool* capped = nullptr) {
    constexpr int kFieldCap = Source::MaxField();
    // A field asked wider or more precise than the cap is made at the cap.
    auto cap = [&](int value) {
        if (value <= kFieldCap) return value;
        if (capped) *capped = true;
        return kFieldCap;
    };
    constexpr bool kWide = sizeof(Ch) != 1;
    std::basic_string<Ch> out;
    out.reserve(formatSize + 16);
    size_t i = 0;
    // The size, not a terminator, ends the loop, so a zero character inside a SafeFormat template
    // is copied like any other.
    while (i < formatSize && out.size() < kMaxOutput) {
        Ch c = format[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        // Remembers where the conversion began so that an incomplete or unknown one can be copied
        // out whole.
        size_t start = i++;
        if (i < formatSize && format[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        Spec spec;
        for (; i < formatSize; ++i) {
            Ch f = format[i];
            if (f == '-') spec.left = true;
            else if (f == '+') spec.plus = true;
            else if (f == ' ') spec.space = true;
            else if (f == '#') spec.alt = true;
            else if (f == '0') spec.zero = true;
            else break;
        }
        if (i < formatSize && format[i] == '*') {
            int w = source.NextWidth();
            if (w < 0) {
                spec.left = true;
                // INT_MIN has no positive counterpart in an int, and negating it would overflow;
                // INT_MAX is then brought down by cap.
                w = w == INT_MIN ? INT_MAX : -w;
            }
            spec.width = cap(w);
            ++i;
        } else {
            for (; i < formatSize && format[i] >= '0' && format[i] <= '9'; ++i) {
                // Holding the running value at one past the cap prevents overflow on long digit
                // strings and still lets cap notice the excess. With a cap of 100000, "%99999999d"
                // stays at 100001 from the sixth digit on and ends as 100000.
                spec.width = std::min((spec.width < 0 ? 0 : spec.width) * 10 + int(format[i] - '0'), kFieldCap + 1);
            }
            if (spec.width >= 0) spec.width = cap(spec.width);
        }
        if (i < formatSize && format[i] == '.') {
            ++i;
            // A dot without digits means precision 0, so this is set before any digit is read.
            spec.precision = 0;
            if (i < formatSize && format[i] == '*') {
                int p = source.NextWidth();
                // A negative '*' precision counts as none given, unlike a negative width, which
                // means left alignment.
                spec.precision = p < 0 ? -1 : cap(p);
                ++i;
            } else {
                for (; i < formatSize && format[i] >= '0' && format[i] <= '9'; ++i) {
                    spec.precision = std::min(spec.precision * 10 + int(format[i] - '0'), kFieldCap + 1);
                }
                spec.precision = cap(spec.precision);
            }
        }
        bool explicitWide = false, explicitNarrow = false;
        if (i < formatSize) {
            Ch l = format[i];
            // The letter is not known yet, so the prefix is recorded twice: as an integer size for
            // numbers and as a character kind for "%c" and "%s".
            if (l == 'h') {
                ++i;
                spec.length = Length::Short;
                explicitNarrow = true;
                if (i < formatSize && format[i] == 'h') {
                    spec.length = Length::Char;
                    ++i;
                }
            } else if (l == 'l' || l == 'w') {
                ++i;
                spec.length = Length::Long;
                explicitWide = true;
                if (l == 'l' && i < formatSize && format[i] == 'l') {
                    spec.length = Length::LongLong;
                    ++i;
                }
            } else if (l == 'L') {
                spec.length = Length::LongDouble;
                ++i;
            } else if (l == 'z') {
                spec.length = Length::Size;
                ++i;
            } else if (l == 'j') {
                spec.length = Length::Max;
                ++i;
            } else if (l == 't') {
                spec.length = Length::PtrDiff;
                ++i;
            } else if (l == 'I') {
                // The Windows C runtime's prefix: "I64" is 64 bits, "I32" a plain int, and "I"
                // alone the size of size_t. Both digits are checked before either is skipped, so
                // in "%I6d" the '6' is left to be taken as the conversion letter.
                ++i;
                spec.length = Length::Size;
                if (i + 1 < formatSize && format[i] == '6' && format[i + 1] == '4') {
                    spec.length = Length::LongLong;
                    i += 2;
                } else if (i + 1 < formatSize && format[i] == '3' && format[i + 1] == '2') {
                    spec.length = Length::None;
                    i += 2;
                }
            }
        }
        if (i >= formatSize) {
            // A conversion cut off at the end of the text is copied as it stands.
            out.append(format + start, format + formatSize);
            break;
        }
        Ch conv = format[i++];
        spec.conv = static_cast<char>(conv);
        // Switches on the full character and not on the narrowed copy in spec; otherwise wide
        // character 0x0164, whose low byte is 'd', would pass for "%d".
        switch (conv) {
            case 'd':
            case 'i':
                // The source returns 64 bits for every length, so "ll" is right whatever prefix
                // the format had.
                AppendNumber(out, spec, "ll", source.NextSigned(spec.length));
                break;
            case 'u':
            case 'o':
            case 'x':
            case 'X':
                AppendNumber(out, spec, "ll", source.NextUnsigned(spec.length));
                break;
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                AppendNumber(out, spec, "", source.NextReal(spec.length));
                break;
            case 'c':
            case 'C': {
                // In a wide format "%c" is a wide character and "%C" a narrow one; the reverse in
                // a narrow format.
                bool wideChar = (conv == 'c') == kWide;
                if (explicitWide) wideChar = true;
                if (explicitNarrow) wideChar = false;
                wchar_t ch = source.NextChar(wideChar);
                std::wstring text(1, ch);
                StringArg arg;
                arg.useOwned = true;
                arg.owned = text;
                Spec charSpec = spec;
                // Precision would cut the one-character text, and "%.0c" would print nothing.
                charSpec.precision = -1;
                AppendText(out, charSpec, arg);
                break;
            }
            case 's':
            case 'S': {
                // True when the plain letter is used in a wide format or the capital in a narrow
                // one: "%s" in a wide format and "%S" in a narrow one both take wide text. An 'l',
                // 'w' or 'h' prefix then overrides this.
                bool wideString = (conv == 's') == kWide;
                if (explicitWide) wideString = true;
                if (explicitNarrow) wideString = false;
                AppendText(out, spec, source.NextString(wideString));
                break;
            }
            case 'p': {
                // Fetched before the permission test, so that the argument is used up even when
                // nothing is printed.
                const void* pointer = source.NextPointer();
                if (source.AllowPointers()) {
                    Spec pointerSpec = spec;
                    // C defines no precision for "%p", so a given one is dropped.
                    pointerSpec.precision = -1;
                    AppendNumber(out, pointerSpec, "", pointer);
                }
                break;
            }
            case 'n':
                // Writing through an argument is refused; the argument is still consumed.
                source.NextPointer();
                break;
            // An unknown letter is printed with everything since its percent sign, so "%5q" stays
            // "%5q". It takes no value from the source, though a '*' before it already has.
            default:
                out.append(format + start, format + i);
                break;
        }
    }
    if (out.size() > kMaxOutput) out.resize(kMaxOutput);
    return out;
}

}  // namespace

// A null format gives an empty string. The list is copied by VaSource, and ending the original is
// left to whoever started it.
std::wstring WideFormatV(const wchar_t* format, va_list args) {
    if (!format) return std::wstring();
    VaSource source(args);
    return FormatImpl(format, std::wcslen(format), source);
}

std::wstring WideFormat(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring out = WideFormatV(format, args);
    va_end(args);
    return out;
}

std::string NarrowFormatV(const char* format, va_list args) {
    if (!format) return std::string();
    VaSource source(args);
    return FormatImpl(format, std::strlen(format), source);
}

std::string NarrowFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = NarrowFormatV(format, args);
    va_end(args);
    return out;
}

std::wstring SafeFormat(const std::wstring& format, std::span<const FormatArg> args, bool* capped) {
    ContentSource source(args);
    // Cleared here so that the result speaks for this call only and not for an earlier one with
    // the same variable.
    if (capped) *capped = false;
    return FormatImpl(format.data(), format.size(), source, capped);
}
