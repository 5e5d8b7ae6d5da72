#pragma once
#include <memory>
#include <string>

#include "platform/AudioBuffer.h"

// The sound-file readers, each giving the file's PCM as a buffer, or null. Every size a file
// gives is checked against the file before anything is allocated. `error` is set when a file
// exists but is refused, and stays empty when there is no such file.

// RIFF/WAVE, PCM only. "dep " names a file whose write time must match the one stored; "xor "
// holds a key whose bytes, repeated, were XORed over the sample data (an empty key means none).
// Chunks are read without a pad byte after odd sizes.
std::shared_ptr<const platform::AudioBuffer> LoadWav(const std::string& file, std::string* error = nullptr);
// Ogg Vorbis, decoded whole to 16-bit samples.
std::shared_ptr<const platform::AudioBuffer> LoadOgg(const std::string& file, std::string* error = nullptr);
// Sun AU: 8-bit mu-law (to 16-bit) or 8-bit linear.
std::shared_ptr<const platform::AudioBuffer> LoadAu(const std::string& file, std::string* error = nullptr);

// The buffer as a plain 44-byte-header WAV file on disk (never through the archive), making the
// folders on the way.
[[nodiscard]] bool WriteCachedWav(const platform::AudioBuffer& buffer, const std::string& path);

// The mu-law byte as a 16-bit sample.
int DecodeMuLaw(uint8_t byte);
