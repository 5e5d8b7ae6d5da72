/*
 * Passes the sound readers' file calls straight to the archive interface, giving back its handles
 * and results unchanged.
 */
#include "media/SoundFile.h"

PakFileHandle* SoundFileOpen(const std::string& path) { return PakOpen(path, "rb"); }
int SoundFileClose(PakFileHandle* file) { return PakClose(file); }
int SoundFileSeek(PakFileHandle* file, long offset, int origin) { return PakSeek(file, offset, origin); }
long SoundFileTell(PakFileHandle* file) { return PakTell(file); }
size_t SoundFileRead(void* buffer, size_t size, size_t count, PakFileHandle* file) {
    return PakRead(buffer, size, count, file);
}
int SoundFileAtEnd(PakFileHandle* file) { return PakAtEnd(file); }

uint64_t GetFileWriteTime(const std::string& path) {
    uint64_t time = 0;
    // A failed lookup becomes 0, whatever the call may have left in time.
    return PakGetFileTime(path, time) ? time : 0;
}
