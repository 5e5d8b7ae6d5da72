#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioStream.h"

// The streams music plays from, each over the bytes of a whole file, which it keeps for as long as
// it lives. Null, with the reason in `error`, when the bytes hold nothing it plays (they are then
// freed).

// RIFF/WAVE under the sound readers' chunk rules ("dep ", "xor "), 8-bit samples widened to 16.
std::unique_ptr<platform::AudioStreamSource> MakeWavStreamSource(std::vector<uint8_t> file,
                                                                 std::string* error = nullptr);
// Chosen by what the bytes begin with: "OggS" is Ogg Vorbis, "RIFF" with "WAVE" a WAV file, an ID3
// tag or an MPEG frame sync MPEG audio.
std::unique_ptr<platform::AudioStreamSource> MakeTrackSource(std::vector<uint8_t> file, std::string* error = nullptr);
