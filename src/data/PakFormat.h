#pragma once
#include <cstdint>

// The layout of "main.pak", shared by the reader and the writer. Every byte of the file, header and
// directory included, is stored exclusive-or'ed with kPakScrambleKey.
//   u32 magic, u32 version (little-endian)
//   per file: u8 flags (0), u8 name length, name bytes ('\' separators), u32 size, u64 file time
//   u8 flags with kPakEndOfDirectory
//   the file data, in directory order, without gaps
constexpr uint32_t kPakMagic = 0xBAC04AC0u;
constexpr uint32_t kPakVersion = 0;
constexpr uint8_t kPakScrambleKey = 0xF7;
constexpr uint8_t kPakEndOfDirectory = 0x80;
