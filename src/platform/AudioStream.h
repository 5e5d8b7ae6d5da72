#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioBuffer.h"

namespace platform {

// Where a stream's audio comes from: signed 16-bit frames, channels interleaved, decoded as they
// are asked for, from any frame.
class AudioStreamSource {
public:
    virtual ~AudioStreamSource() = default;
    // 1 or 2 channels, 16 bits, 100..200000 Hz.
    virtual AudioFormat Format() const = 0;
    // Frames of the whole stream, at least 1.
    virtual int64_t Frames() const = 0;
    // Up to `frames` frames into `samples`; the number read, 0 at the end or where the data are
    // damaged.
    virtual int Read(int16_t* samples, int frames) = 0;
    // The next Read starts at `frame` (0 <= frame < Frames()); false when the source cannot go there.
    [[nodiscard]] virtual bool Seek(int64_t frame) = 0;
};

// What the sources over files share: the format and length they found, checked once.
class FileStreamSource : public AudioStreamSource {
public:
    AudioFormat Format() const override { return m_format; }
    int64_t Frames() const override { return m_frames; }

protected:
    // Kept when a stream can play them; otherwise false, with the reason in `error`.
    bool Accept(const AudioFormat& format, int64_t frames, std::string& error) {
        if (std::string why = CheckAudioFormat(format); !why.empty() || format.bits != 16) {
            error = "has " + (why.empty() ? std::to_string(format.bits) + "-bit output" : why);
            return false;
        }
        if (frames <= 0) {
            error = "tells a length of " + std::to_string(frames) + " frames";
            return false;
        }
        m_format = format;
        m_frames = frames;
        return true;
    }

private:
    AudioFormat m_format;
    int64_t m_frames = 0;
};

// Makes a source of type `Source` over the bytes and opens it (`bool Open(std::string& why)`); null,
// with the reason in `error`, when it does not open.
template <class Source>
std::unique_ptr<AudioStreamSource> OpenStreamSource(std::vector<uint8_t> file, std::string* error) {
    auto source = std::make_unique<Source>(std::move(file));
    std::string why;
    if (source->Open(why)) return source;
    if (error) *error = why;
    return nullptr;
}

// The sources over the bytes of a whole file, which each keeps for as long as it lives. Null, with
// the reason in `error`, when the bytes hold nothing a stream can play; the bytes are then freed.
std::unique_ptr<AudioStreamSource> MakeOggStreamSource(std::vector<uint8_t> file, std::string* error = nullptr);
// MPEG audio (an ID3 tag is skipped), decoded gaplessly where the file tells its encoder's delay and padding.
std::unique_ptr<AudioStreamSource> MakeMp3StreamSource(std::vector<uint8_t> file, std::string* error = nullptr);

}  // namespace platform
