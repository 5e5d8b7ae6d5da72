#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/PakInterface.h"

// What the sound readers read files through: the shared archive interface when one is
// registered (loose files first, then "main.pak"), else stdio.
PakFileHandle* SoundFileOpen(const std::string& path);
int SoundFileClose(PakFileHandle* file);
int SoundFileSeek(PakFileHandle* file, long offset, int origin);
long SoundFileTell(PakFileHandle* file);
// The number of whole items read.
size_t SoundFileRead(void* buffer, size_t size, size_t count, PakFileHandle* file);
int SoundFileAtEnd(PakFileHandle* file);

// When the file was last written (100 ns units since 1601): a loose file's time, else the archive
// entry's stored time; 0 when there is no such file.
uint64_t GetFileWriteTime(const std::string& path);
