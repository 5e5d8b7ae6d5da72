#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/StringUtil.h"

// The localized text of a key, empty when the table has none; asked without adding the key.
std::wstring LocalizedOrEmpty(const std::wstring& key);

// The localized text of a key used as a format with the given values. The text comes from
// content, so it goes through the safe formatter, never the C library's.
std::wstring FormatLocalized(const std::wstring& key, std::initializer_list<FormatArg> args);
