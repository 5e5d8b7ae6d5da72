#pragma once
#include <cstdarg>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// Wide text is std::wstring holding BMP characters; narrow text is UTF-8.

// UTF-8 to wide; a byte that is not part of valid UTF-8 reads as its Latin-1 character.
std::wstring NarrowToWide(const std::string& text);
// Wide to UTF-8; a character that cannot be encoded (a lone surrogate, past U+10FFFF) becomes '?'.
std::string WideToNarrow(const std::wstring& text);
std::wstring CopyWideString(const std::wstring& text);

std::wstring ToUpperWide(const std::wstring& text);
std::wstring ToLowerWide(const std::wstring& text);
std::string ToLowerNarrow(const std::string& text);
std::string ToUpperNarrow(const std::string& text);
std::string TrimNarrow(const std::string& text);
std::wstring TrimWide(const std::wstring& text);

// UTF-16 little-endian code units, for the files that store wide text. No byte-order mark.
std::string EncodeUtf16Le(const std::wstring& text);

// Number readers: the out value is set to 0 first. Integers: optional '-', decimal digits, "0x"
// switches to hex (only without a sign); reading stops at the first non-digit with success;
// 32-bit wrap-around. Floats: optional '-', digits, optional '.' and digits; anything else fails.
bool ParseIntWide(const std::wstring& text, int& out);
bool ParseIntNarrow(const std::string& text, int& out);
bool ParseFloatWide(const std::wstring& text, float& out);
bool ParseDoubleWide(const std::wstring& text, double& out);
bool ParseFloatNarrow(const std::string& text, float& out);
bool ParseDoubleNarrow(const std::string& text, double& out);
bool ParseHexNarrow(const std::string& text, unsigned& out);
float StringToFloat(const std::wstring& text);  // 0 when the text does not parse

// The shortest decimal text (at most nine significant digits, never an exponent) that the real
// reader above reads back as the same float: 2500000 -> "2500000", 0.5f -> "0.5", 3 -> "3".
// NaN writes as "0" and an infinity as the largest float of its sign.
std::wstring FormatReal(float value);

// printf-style formatting by our own engine. In a wide format "%s" takes a wide string
// (const wchar_t*) and "%S" a narrow one; in a narrow format "%s" takes a narrow string and
// "%S"/"%ls" a wide one. "%n" is refused (writes nothing).
std::wstring WideFormat(const wchar_t* format, ...);
std::wstring WideFormatV(const wchar_t* format, va_list args);
std::string NarrowFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string NarrowFormatV(const char* format, va_list args);

// One argument of a format that comes from content: each conversion takes what it needs from it
// ("%d" of a string reads its number, "%s" of a number prints it). Content text is never handed
// to the C library as a format.
// A width or precision beyond kMaxFormatField characters is made at it, and `capped` (when
// given) says so: a template cannot make a text of megabytes.
using FormatArg = std::variant<int64_t, double, std::wstring>;
constexpr size_t kMaxFormatField = 4096;
std::wstring SafeFormat(const std::wstring& format, std::span<const FormatArg> args, bool* capped = nullptr);

// A text quoted in a message, cut in the middle past 200 characters: a damaged file may hold a
// name or a path of megabytes.
std::wstring QuotedForMessage(std::wstring_view text);

// 1234567 -> "1,234,567"; a negative number gives "".
std::wstring FormatWithCommas(int value);

// Formats and writes a line to the debug output (stderr when CORVANE_DEBUG_OUTPUT is set).
void DebugPrintf(const wchar_t* format, ...);
void OutputDebugText(const std::string& text);

// "&lt;" "&gt;" "&amp;" "&quot;" "&apos;" "&nbsp;" "&cr;" and numeric references "&#65;" "&#x41;";
// any other name between '&' and ';' gives a lone '&'.
std::wstring DecodeXmlEntities(const std::wstring& text);
// The reverse, for values written into XML attributes and text. Control characters and U+FFFE,
// U+FFFF (which a UTF-8 file cannot carry to our reader) become numeric references; NUL, lone
// surrogates and characters past the basic plane become U+FFFD, as their references read.
std::wstring EncodeXmlEntities(const std::wstring& text);
