#pragma once
#include <string>

// The grammar of the values "settings.xml" keeps, read back as forgivingly as a damaged file needs.
namespace settings_values {

// A volume of 0 to 1 as the file's whole percent.
int Percent(double volume);
// A name the file can carry as part of an attribute name; anything else would make the file
// unreadable for the next start.
bool IsAttributeNamePart(const std::wstring& name);
// A volume in percent as the file gives it (the integer grammar of every attribute: "-", then
// decimal digits or "0x" and hex digits, up to the first other character), kept within 0..100.
// Digits beyond any percentage saturate instead of wrapping around into range.
int PercentAttribute(const std::wstring& text);
// The stored content version: digits only, within int. Anything else is no version at all, so it
// can never be taken for a different one.
bool ParseVersion(const std::wstring& text, int& version);

}  // namespace settings_values
