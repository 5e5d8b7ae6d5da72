#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

// Pieces of the XML the game-data writers produce, appended in UTF-8 to the writer's buffer: every
// value escaped, numbers in the C locale.

// Appends ` name="value"`.
void AppendAttribute(std::string& out, std::wstring_view name, const std::wstring& value);
// The value is the pieces one after another, with no text built to hold them.
void AppendAttribute(std::string& out, std::wstring_view name, std::initializer_list<std::wstring_view> pieces);
void AppendAttribute(std::string& out, std::wstring_view name, int value);
void AppendAttribute(std::string& out, std::wstring_view name, bool value);  // "true" / "false"
void AppendAttribute(std::string& out, std::wstring_view name, float value);  // FormatReal
// A literal would otherwise pick the bool form.
void AppendAttribute(std::string& out, std::wstring_view name, const wchar_t* value) = delete;

// The text as it reads back once written: NUL, surrogates and characters past the basic plane
// become U+FFFD. Keys read from a file pass through it, so that a table written and read again
// keeps its keys and their order.
std::wstring AsWrittenText(const std::wstring& text);

// An element or attribute name, as it is: a name needs no escape.
void AppendXmlName(std::string& out, std::wstring_view name);

// One character of element text, escaped.
void AppendTextChar(std::string& out, wchar_t c);

// Whether the text is an XML name (a letter, '_' or ':' first, then also digits, '-' and '.',
// with the wider letter ranges XML allows), so it can stand as an element or attribute name.
bool IsXmlName(const std::wstring& text);
