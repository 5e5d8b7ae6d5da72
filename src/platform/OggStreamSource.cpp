/*
 * Plays an Ogg Vorbis file held whole in memory as 16-bit samples. Open comes first: it gives the
 * decoder callbacks that read the byte buffer, then passes the stream's format and length to
 * Accept. After that, Read decodes forward from the current place and Seek moves that place.
 */
#include <climits>

#include "platform/AudioStream.h"
#include "platform/MemoryFile.h"
#include "platform/VorbisFile.h"

namespace platform {
namespace {

class OggStreamSource final : public FileStreamSource {
public:
    explicit OggStreamSource(std::vector<uint8_t> file) { m_file.bytes = std::move(file); }

    bool Open(std::string& error) {
        const VorbisCallbacks callbacks{&ReadFile, &SeekFile, [](void*) { return 0; }, &TellFile};
        if (!m_vorbis.Open(&m_file, callbacks)) {
            error = "holds no Ogg Vorbis stream";
            return false;
        }
        return Accept(AudioFormat{m_vorbis.Channels(), m_vorbis.Rate(), 16}, m_vorbis.TotalFrames(), error);
    }

    int Read(int16_t* samples, int frames) override {
        const int frameBytes = Format().BlockAlign();
        char* out = reinterpret_cast<char*>(samples);
        // The decoder counts bytes and may return fewer than asked, so the loop goes on until the
        // request is filled. For stereo, 100 frames of 4 bytes make 400 bytes wanted.
        const int wanted = frames * frameBytes;
        int got = 0;
        // A hole in the data is passed over; a run of them ends the stream.
        for (int holes = 0; got < wanted && holes < 4;) {
            const long n = m_vorbis.Read(out + got, wanted - got);
            if (n == 0) break;
            if (n < 0) {
                ++holes;
                continue;
            }
            // Only holes in a row count towards the limit of four; good data starts the count
            // again.
            holes = 0;
            got += int(n);
        }
        return got / frameBytes;
    }

    bool Seek(int64_t frame) override { return frame < Frames() && m_vorbis.SeekFrame(frame); }

private:
    static size_t ReadFile(void* buffer, size_t size, size_t count, void* source) {
        // Keeps the product below from wrapping round, and the division from having a zero
        // divisor.
        if (size == 0 || count > SIZE_MAX / size) return 0;
        return static_cast<MemoryFile*>(source)->Read(buffer, size * count) / size;
    }
    static int SeekFile(void* source, int64_t offset, int origin) {
        return static_cast<MemoryFile*>(source)->Seek(offset, origin) < 0 ? -1 : 0;
    }
    static long TellFile(void* source) { return long(static_cast<MemoryFile*>(source)->position); }

    MemoryFile m_file;
    VorbisFile m_vorbis;  // declared after the bytes it reads, so it goes first
};

}  // namespace

std::unique_ptr<AudioStreamSource> MakeOggStreamSource(std::vector<uint8_t> file, std::string* error) {
    return OpenStreamSource<OggStreamSource>(std::move(file), error);
}

}  // namespace platform
