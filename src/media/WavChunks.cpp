/*
 * Reads the chunks ahead of a WAV file's samples and decides whether those samples can be played,
 * answering with an empty string or a phrase such as "ends inside a chunk header". Small readers
 * turn cursor bytes into tags and integers, and the chunk walk builds on them, filling the layout
 * until it meets the samples. Format, sample size and bytes left are judged together only after
 * the walk.
 */
#include "media/WavChunks.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "media/SoundFile.h"

int64_t SoundBytes::Remaining() const { return std::max<int64_t>(0, Size() - Position()); }

bool SoundBytes::Tag(char (&tag)[5]) {
    tag[4] = '\0';
    return Bytes(tag, 4);
}

// Builds the value from the last byte down: bytes 22 56 (hex) give 0x5622, which is 22050. `bytes`
// must be at most 4, the size of the local array, and a short read leaves `value` untouched.
bool SoundBytes::Little(uint32_t& value, int bytes) {
    uint8_t b[4] = {};
    if (!Bytes(b, size_t(bytes))) return false;
    value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | b[i];
    return true;
}

bool SoundBytes::Big32(uint32_t& value) {
    uint8_t b[4] = {};
    if (!Bytes(b, 4)) return false;
    value = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    return true;
}

std::string CheckSoundDataSize(const platform::AudioFormat& format, uint64_t bytes) {
    if (std::string why = platform::CheckAudioFormat(format); !why.empty()) return "has " + why;
    if (bytes > platform::kMaxAudioBufferBytes)
        return "has " + std::to_string(bytes) + " bytes of samples, at most " +
               std::to_string(platform::kMaxAudioBufferBytes) + " are played";
    // The format has passed by now, so BlockAlign() is 1, 2 or 4; 3 bytes of 16-bit stereo are
    // refused as less than one frame.
    if (bytes < uint64_t(format.BlockAlign())) return "holds no whole sample frame";
    return std::string();
}

std::string ReadWavLayout(SoundBytes& in, WavLayout& layout) {
    char riff[5], wave[5];
    uint32_t riffSize = 0;
    if (!in.Tag(riff) || !in.Little(riffSize, 4) || !in.Tag(wave) || std::strcmp(riff, "RIFF") != 0 ||
        std::strcmp(wave, "WAVE") != 0)
        return "is not a RIFF/WAVE file";

    for (;;) {
        char id[5];
        uint32_t size = 0;
        if (in.Remaining() == 0) return "ends before its \"data\" chunk";
        if (!in.Tag(id) || !in.Little(size, 4)) return "ends inside a chunk header";
        const int64_t start = in.Position();
        if (std::strcmp(id, "data") == 0) {
            layout.dataLength = size;
            break;
        }
        if (std::strcmp(id, "fmt ") == 0) {
            if (size < 16) return "has a \"fmt \" chunk of " + std::to_string(size) + " bytes, expected at least 16";
            uint32_t tag = 0, channels = 0, rate = 0, bytesPerSecond = 0, blockAlign = 0, bits = 0;
            if (!in.Little(tag, 2) || !in.Little(channels, 2) || !in.Little(rate, 4) || !in.Little(bytesPerSecond, 4) ||
                !in.Little(blockAlign, 2) || !in.Little(bits, 2))
                return "ends inside its \"fmt \" chunk";
            if (tag != 1) return "has format tag " + std::to_string(tag) + ", expected 1 (PCM)";
            // Capped so that a rate above INT32_MAX stays a large positive number in the error
            // rather than turning negative.
            layout.format = platform::AudioFormat{int(channels), int(std::min<uint32_t>(rate, INT32_MAX)), int(bits)};
        } else if (std::strcmp(id, "dep ") == 0) {
            uint32_t length = 0, low = 0, high = 0;
            if (!in.Little(length, 2)) return "ends inside its \"dep \" chunk";
            std::string name(std::min<uint32_t>(length, 255), '\0');
            if (!in.Bytes(name.data(), name.size()) || !in.Little(low, 4) || !in.Little(high, 4))
                return "ends inside its \"dep \" chunk";
            const uint64_t stored = uint64_t(high) << 32 | low;
            const uint64_t now = GetFileWriteTime(name);
            if (now != stored)
                return "depends on '" + name + "' as written at " + std::to_string(stored) + ", which now has " +
                       std::to_string(now);
        } else if (std::strcmp(id, "xor ") == 0) {
            // Checked before the resize, so a wrong size cannot make it allocate up to 4 GB.
            if (size > in.Remaining()) return "has an \"xor \" chunk running past the end of the file";
            layout.key.resize(size);
            if (!in.Bytes(layout.key.data(), layout.key.size())) return "ends inside its \"xor \" chunk";
        }
        // Goes by the chunk's stated size, not by what was read of it: the last 2 bytes of an
        // 18-byte "fmt " chunk are passed over, and so are whole chunks of other kinds.
        if (!in.SeekTo(start + int64_t(size)) || in.Remaining() == 0)
            return "has a chunk \"" + std::string(id) + "\" of " + std::to_string(size) +
                   " bytes, past which no \"data\" chunk follows";
    }

    if (std::string why = CheckSoundDataSize(layout.format, layout.dataLength); !why.empty()) return why;
    if (layout.dataLength > in.Remaining())
        return "has a \"data\" chunk of " + std::to_string(layout.dataLength) + " bytes, but " +
               std::to_string(in.Remaining()) + " follow";
    return std::string();
}
