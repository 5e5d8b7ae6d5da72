/*
 * Chooses a stream decoder for a music file in memory by its leading bytes, and supplies the WAV
 * one itself. Open reads the layout once, and Read then converts samples to 16 bits from wherever
 * Seek or the previous read left off. Open must succeed before either is used, since format, key
 * and data offset come from it.
 */
#include "media/TrackSource.h"

#include <algorithm>
#include <cstring>

#include "media/WavChunks.h"

namespace {

// A cursor over borrowed bytes, which lets the WAV parser treat memory like a file; the vector
// must outlive it.
class MemoryBytes final : public SoundBytes {
public:
    explicit MemoryBytes(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    int64_t Size() const override { return int64_t(m_bytes.size()); }
    int64_t Position() const override { return m_position; }
    bool SeekTo(int64_t position) override {
        if (position < 0 || position > Size()) return false;
        m_position = position;
        return true;
    }
    bool Bytes(void* out, size_t count) override {
        // A read that asks for too much fails whole and leaves the position where it was.
        if (int64_t(count) > Remaining()) return false;
        if (count > 0) std::memcpy(out, m_bytes.data() + m_position, count);
        m_position += int64_t(count);
        return true;
    }

private:
    const std::vector<uint8_t>& m_bytes;
    int64_t m_position = 0;
};

// The samples stay as the file has them; each read unscrambles and widens only what it returns.
class WavStreamSource final : public platform::FileStreamSource {
public:
    explicit WavStreamSource(std::vector<uint8_t> file) : m_file(std::move(file)) {}

    bool Open(std::string& error) {
        MemoryBytes in(m_file);
        error = ReadWavLayout(in, m_layout);
        if (!error.empty()) return false;
        // The parser stops at the first sample byte; the offset is kept because the cursor ends
        // with this call.
        m_data = size_t(in.Position());
        // Announced as 16-bit because Read widens, while the length is counted in the file's own
        // blocks: 10 bytes of 4-byte frames make 2.
        return Accept({m_layout.format.channels, m_layout.format.rate, 16},
                      m_layout.dataLength / uint32_t(m_layout.format.BlockAlign()), error);
    }

    int Read(int16_t* samples, int frames) override {
        // At the end, or for a negative request, this gives 0 frames.
        const int n = int(std::clamp<int64_t>(Frames() - m_next, 0, std::max(frames, 0)));
        const int bytesPerSample = m_layout.format.bits / 8;
        const size_t count = size_t(n) * size_t(m_layout.format.channels);
        size_t offset = size_t(m_next) * size_t(m_layout.format.BlockAlign());
        const std::vector<uint8_t>& key = m_layout.key;
        for (size_t i = 0; i < count; ++i, offset += size_t(bytesPerSample)) {
            uint8_t b[2];
            for (int k = 0; k < bytesPerSample; ++k) {
                const size_t at = offset + size_t(k);
                // The key index counts from the start of the data, not of this read, so it stays
                // right after a seek: byte 20 under an 8-byte key uses key[4].
                b[k] = m_file[m_data + at] ^ (key.empty() ? 0 : key[at % key.size()]);
            }
            // 8-bit samples are centred on 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
            // 32512.
            samples[i] = bytesPerSample == 2 ? int16_t(uint16_t(b[0] | b[1] << 8)) : int16_t((int(b[0]) - 128) * 256);
        }
        m_next += n;
        return n;
    }

    bool Seek(int64_t frame) override {
        if (frame < 0 || frame >= Frames()) return false;
        m_next = frame;
        return true;
    }

private:
    std::vector<uint8_t> m_file;
    WavLayout m_layout;
    size_t m_data = 0;  // where the samples start
    int64_t m_next = 0;
};

bool StartsWith(const std::vector<uint8_t>& bytes, size_t at, const char* text) {
    const size_t n = std::strlen(text);
    return bytes.size() >= at + n && std::memcmp(bytes.data() + at, text, n) == 0;
}

}  // namespace

std::unique_ptr<platform::AudioStreamSource> MakeWavStreamSource(std::vector<uint8_t> file, std::string* error) {
    return platform::OpenStreamSource<WavStreamSource>(std::move(file), error);
}

std::unique_ptr<platform::AudioStreamSource> MakeTrackSource(std::vector<uint8_t> file, std::string* error) {
    if (StartsWith(file, 0, "OggS")) return platform::MakeOggStreamSource(std::move(file), error);
    if (StartsWith(file, 0, "RIFF") && StartsWith(file, 8, "WAVE")) return MakeWavStreamSource(std::move(file), error);
    // An MPEG frame opens with eleven set bits, so 0xFF followed by 0xFB passes.
    const bool frameSync = file.size() >= 2 && file[0] == 0xFF && (file[1] & 0xE0) == 0xE0;
    if (StartsWith(file, 0, "ID3") || frameSync) return platform::MakeMp3StreamSource(std::move(file), error);
    if (error) *error = "is neither Ogg Vorbis, RIFF/WAVE nor MPEG audio";
    return nullptr;
}
