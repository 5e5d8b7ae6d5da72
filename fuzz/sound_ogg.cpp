// Arbitrary bytes as a Ogg Vorbis sound file, loaded and played through the sound manager.
#include <cstddef>
#include <cstdint>

#include "fuzz/SoundFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::FuzzSoundFile(data, size, ".ogg", &LoadOgg);
}
