// Arbitrary bytes as a WAV sound file, loaded and played through the sound manager.
#include <cstddef>
#include <cstdint>

#include "fuzz/SoundFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::FuzzSoundFile(data, size, ".wav", &LoadWav);
}
