#include "core/StringUtil.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <limits>
#include <string_view>

#include "platform/Utf8.h"

namespace {

bool IsSpace(unsigned ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

// Latin letters of ASCII and Latin-1 change case; everything else stays (locale-independent).
wchar_t UpperChar(wchar_t ch) {
    if (ch >= L'a' && ch <= L'z') return ch - 32;
    if (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7) return ch - 32;
    if (ch == 0xFF) return 0x178;
    return ch;
}

wchar_t LowerChar(wchar_t ch) {
    if (ch >= L'A' && ch <= L'Z') return ch + 32;
    if (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7) return ch + 32;
    if (ch == 0x178) return 0xFF;
    return ch;
}

}  // namespace

std::wstring NarrowToWide(const std::string& text) {
    std::wstring out = platform::Utf8ToWide(text);
    // Wide text holds characters of the basic plane only.
    for (wchar_t& c : out) {
        if (static_cast<uint32_t>(c) > 0xFFFF) c = static_cast<wchar_t>(0xFFFD);
    }
    return out;
}

std::string WideToNarrow(const std::wstring& text) { return platform::WideToUtf8(text); }

std::wstring CopyWideString(const std::wstring& text) { return text; }

std::wstring ToUpperWide(const std::wstring& text) {
    std::wstring out = text;
    for (wchar_t& c : out) c = UpperChar(c);
    return out;
}

std::wstring ToLowerWide(const std::wstring& text) {
    std::wstring out = text;
    for (wchar_t& c : out) c = LowerChar(c);
    return out;
}

std::string ToLowerNarrow(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

std::string ToUpperNarrow(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return out;
}

namespace {

template <class S>
S Trim(const S& text) {
    size_t begin = 0;
    size_t end = text.size();
    auto code = [](auto ch) { return static_cast<unsigned>(static_cast<std::make_unsigned_t<decltype(ch)>>(ch)); };
    while (begin < end && IsSpace(code(text[begin]))) ++begin;
    while (end > begin && IsSpace(code(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

std::string TrimNarrow(const std::string& text) { return Trim(text); }
std::wstring TrimWide(const std::wstring& text) { return Trim(text); }

std::string EncodeUtf16Le(const std::wstring& text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (wchar_t wc : text) {
        auto cp = static_cast<uint32_t>(wc);
        auto unit = [&out](uint32_t u) {
            out.push_back(static_cast<char>(u & 0xFF));
            out.push_back(static_cast<char>((u >> 8) & 0xFF));
        };
        if (cp > 0xFFFF && cp <= 0x10FFFF) {
            cp -= 0x10000;
            unit(0xD800 | (cp >> 10));
            unit(0xDC00 | (cp & 0x3FF));
        } else if (cp > 0x10FFFF) {
            unit(0xFFFD);
        } else {
            unit(cp);
        }
    }
    return out;
}

// ---- number readers ----

namespace {

// The value of a digit in base 10 or 16, or -1.
int DigitValue(uint32_t ch, uint32_t base) {
    if (ch >= '0' && ch <= '9') return static_cast<int>(ch - '0');
    if (base == 16 && ch >= 'a' && ch <= 'f') return static_cast<int>(ch - 'a' + 10);
    if (base == 16 && ch >= 'A' && ch <= 'F') return static_cast<int>(ch - 'A' + 10);
    return -1;
}

template <class S>
bool ParseIntImpl(const S& text, int& out) {
    out = 0;
    if (text.empty()) return false;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '-') {
        negative = true;
        i = 1;
    }
    // Unsigned arithmetic: the value wraps in 32 bits without signed overflow.
    uint32_t value = 0;
    uint32_t base = 10;
    for (; i < text.size(); ++i) {
        auto ch = static_cast<uint32_t>(static_cast<std::make_unsigned_t<typename S::value_type>>(text[i]));
        int digit = DigitValue(ch, base);
        if (digit < 0) {
            if ((ch == 'x' || ch == 'X') && i == 1 && value == 0 && base == 10 && !negative) {
                base = 16;
                continue;
            }
            break;
        }
        value = value * base + static_cast<uint32_t>(digit);
    }
    if (negative) value = 0u - value;
    out = static_cast<int>(value);
    return true;
}

template <class T, class S>
bool ParseRealImpl(const S& text, T& out) {
    out = 0;
    if (text.empty()) return false;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '-') {
        negative = true;
        i = 1;
    }
    T value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * T(10) + T(text[i] - '0');
    }
    if (i < text.size() && text[i] == '.') {
        T weight = T(0.1);
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            value += T(text[i] - '0') * weight;
            weight /= T(10);
        }
    }
    if (i != text.size()) return false;
    out = negative ? -value : value;
    return true;
}

}  // namespace

bool ParseIntWide(const std::wstring& text, int& out) { return ParseIntImpl(text, out); }
bool ParseIntNarrow(const std::string& text, int& out) { return ParseIntImpl(text, out); }
bool ParseFloatWide(const std::wstring& text, float& out) { return ParseRealImpl(text, out); }
bool ParseDoubleWide(const std::wstring& text, double& out) { return ParseRealImpl(text, out); }
bool ParseFloatNarrow(const std::string& text, float& out) { return ParseRealImpl(text, out); }
bool ParseDoubleNarrow(const std::string& text, double& out) { return ParseRealImpl(text, out); }

bool ParseHexNarrow(const std::string& text, unsigned& out) {
    out = 0;
    if (text.empty()) return false;
    unsigned value = 0;
    for (char c : text) {
        int digit = DigitValue(static_cast<unsigned char>(c), 16);
        if (digit < 0) return false;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    out = value;
    return true;
}

float StringToFloat(const std::wstring& text) {
    double value = 0;
    if (!ParseDoubleWide(text, value)) return 0.0f;
    return static_cast<float>(value);
}

namespace {

// Digits d1 d2 ... with the value 0.d1d2... x 10^(exponent + 1), laid out without an exponent.
std::wstring LayOutFixed(bool negative, const std::string& digits, int exponent) {
    std::wstring out = negative ? L"-" : L"";
    if (exponent < 0) {
        out += L"0.";
        out.append(static_cast<size_t>(-exponent - 1), L'0');
        out.append(digits.begin(), digits.end());
    } else {
        const size_t whole = static_cast<size_t>(exponent) + 1;
        for (size_t i = 0; i < whole; ++i) out.push_back(i < digits.size() ? wchar_t(digits[i]) : L'0');
        if (digits.size() > whole) {
            out.push_back(L'.');
            out.append(digits.begin() + static_cast<std::ptrdiff_t>(whole), digits.end());
        }
    }
    return out;
}

// The significant digits of |value| rounded to `precision` digits, trailing zeros dropped, and
// the decimal exponent of the first one.
void SignificantDigits(double value, int precision, std::string& digits, int& exponent) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific,
                                precision - 1);
    const std::string text(buffer, result.ptr);  // "d.ddde+XX"
    const size_t e = text.find('e');
    digits.clear();
    for (size_t i = 0; i < e; ++i) {
        if (text[i] != '.') digits.push_back(text[i]);
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    exponent = std::atoi(text.c_str() + e + 1);
}

// What the real reader makes of LayOutFixed(negative, digits, exponent), step for step as it
// reads the text (the same sums in the same order), without the text.
float ReadBackAsFloat(bool negative, std::string_view digits, int exponent) {
    double value = 0;
    double weight = 0.1;
    const auto fraction = [&](double digit) {
        value += digit * weight;
        weight /= double(10);
    };
    if (exponent < 0) {
        for (int zeros = -exponent - 1; zeros > 0; --zeros) fraction(0);
        for (char digit : digits) fraction(double(digit - '0'));
    } else {
        const size_t whole = static_cast<size_t>(exponent) + 1;
        for (size_t i = 0; i < whole; ++i) value = value * double(10) + double(i < digits.size() ? digits[i] - '0' : 0);
        for (size_t i = whole; i < digits.size(); ++i) fraction(double(digits[i] - '0'));
    }
    return static_cast<float>(negative ? -value : value);
}

// SignificantDigits for every precision from one set of 17 digits (which identify the double):
// rounding those to fewer gives the same digits as rounding the value itself, unless the digits
// cut off are exactly a half, where the value may lie either side. False then.
bool RoundedDigits(std::string_view seventeen, int exponent17, int precision, std::string& digits, int& exponent) {
    const size_t keep = static_cast<size_t>(precision);
    const std::string_view cut = seventeen.substr(keep);
    if (!cut.empty() && cut[0] == '5' && cut.find_first_not_of('0', 1) == std::string_view::npos) return false;
    digits.assign(seventeen.substr(0, keep));
    exponent = exponent17;
    if (!cut.empty() && cut[0] >= '5') {
        size_t i = keep;
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i == 0) {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++exponent;
        } else {
            ++digits[i - 1];
        }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return true;
}

}  // namespace

std::wstring FormatReal(float value) {
    if (std::isnan(value)) return L"0";
    if (std::isinf(value)) value = std::copysign(std::numeric_limits<float>::max(), value);
    if (value == 0.0f) return L"0";
    // Nine digits always identify a float; fewer usually do, and read better. The reader sums
    // digits in double, so each candidate is checked through it rather than assumed.
    // The 17 digits are taken once: converting at every precision was most of a profile save.
    std::string seventeen;
    int exponent17 = 0;
    SignificantDigits(value, 17, seventeen, exponent17);
    seventeen.resize(17, '0');
    std::string digits, nineDigits;
    int exponent = 0, nineExponent = 0;
    for (int precision = 1; precision <= 17; ++precision) {
        if (!RoundedDigits(seventeen, exponent17, precision, digits, exponent))
            SignificantDigits(value, precision, digits, exponent);
        if (ReadBackAsFloat(value < 0, digits, exponent) == value) return LayOutFixed(value < 0, digits, exponent);
        if (precision == 9) {
            nineDigits = digits;
            nineExponent = exponent;
        }
    }
    return LayOutFixed(value < 0, nineDigits, nineExponent);
}

std::wstring QuotedForMessage(std::wstring_view text) {
    constexpr size_t kEnd = 100;  // characters kept at each end
    if (text.size() <= 2 * kEnd) return std::wstring(text);
    return std::wstring(text.substr(0, kEnd)) + L"..." + std::wstring(text.substr(text.size() - kEnd));
}

std::wstring FormatWithCommas(int value) {
    if (value < 0) return std::wstring();
    std::wstring digits = std::to_wstring(value);
    std::wstring out;
    out.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(L',');
        out.push_back(digits[i]);
    }
    return out;
}

void OutputDebugText(const std::string& text) {
    // There is no debugger channel here; developers opt in to seeing it on stderr.
    static const bool enabled = std::getenv("CORVANE_DEBUG_OUTPUT") != nullptr;
    if (enabled) std::fputs(text.c_str(), stderr);
}

void DebugPrintf(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring text = WideFormatV(format, args);
    va_end(args);
    OutputDebugText(WideToNarrow(text));
}

// ---- entities ----

namespace {

// A numeric reference body ("#65", "#x41") as a character; false when it is not one.
bool DecodeNumericReference(std::wstring_view name, wchar_t& out) {
    if (name.size() < 2 || name[0] != L'#') return false;
    bool hex = name[1] == L'x' || name[1] == L'X';
    size_t i = hex ? 2 : 1;
    if (i >= name.size()) return false;
    uint32_t value = 0;
    for (; i < name.size(); ++i) {
        int digit = DigitValue(static_cast<uint32_t>(name[i]), hex ? 16 : 10);
        if (digit < 0) return false;
        value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
        if (value > 0x10FFFF) value = 0x110000;  // saturate: long inputs stay out of range
    }
    // Characters past the basic plane, surrogates and NUL have no place in our wide text.
    if (value == 0 || value > 0xFFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        out = static_cast<wchar_t>(0xFFFD);
    } else {
        out = static_cast<wchar_t>(value);
    }
    return true;
}

}  // namespace

std::wstring DecodeXmlEntities(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    // The first ';' after the '&' in hand. It is looked for again only once passed: a text of many
    // '&' and few ';' is read once, not once for each '&'.
    size_t semi = 0;
    size_t i = 0;
    while (i < text.size()) {
        const size_t amp = text.find(L'&', i);
        out.append(text, i, amp == std::wstring::npos ? std::wstring::npos : amp - i);
        if (amp == std::wstring::npos) break;
        i = amp;
        if (semi != std::wstring::npos && semi <= i) semi = text.find(L';', i + 1);
        if (semi == std::wstring::npos) {
            out.push_back(L'&');
            ++i;
            continue;
        }
        const std::wstring_view name(text.data() + i + 1, semi - i - 1);
        wchar_t decoded;
        if (name == L"lt") {
            out.push_back(L'<');
        } else if (name == L"amp") {
            out.push_back(L'&');
        } else if (name == L"gt") {
            out.push_back(L'>');
        } else if (name == L"quot") {
            out.push_back(L'"');
        } else if (name == L"apos") {
            out.push_back(L'\'');
        } else if (name == L"nbsp") {
            out.push_back(L' ');
        } else if (name == L"cr") {
            out.push_back(L'\n');
        } else if (DecodeNumericReference(name, decoded)) {
            out.push_back(decoded);
        } else {
            out.push_back(L'&');
        }
        i = semi + 1;
    }
    return out;
}

std::wstring EncodeXmlEntities(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
            case L'&': out += L"&amp;"; break;
            case L'<': out += L"&lt;"; break;
            case L'>': out += L"&gt;"; break;
            case L'"': out += L"&quot;"; break;
            case L'\'': out += L"&apos;"; break;
            default: {
                const auto code = static_cast<uint32_t>(c);
                if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0xFFFF) {
                    out.push_back(static_cast<wchar_t>(0xFFFD));
                } else if (code < 0x20 || code == 0xFFFE || code == 0xFFFF) {
                    out += L"&#" + std::to_wstring(code) + L";";
                } else {
                    out.push_back(c);
                }
                break;
            }
        }
    }
    return out;
}
