#include <mpg123.h>

#include "platform/AudioStream.h"
#include "platform/MemoryFile.h"

namespace platform {
namespace {

class Mp3StreamSource final : public FileStreamSource {
public:
    explicit Mp3StreamSource(std::vector<uint8_t> file) { m_file.bytes = std::move(file); }
    ~Mp3StreamSource() override {
        if (m_handle) mpg123_delete(m_handle);
    }
    Mp3StreamSource(const Mp3StreamSource&) = delete;
    Mp3StreamSource& operator=(const Mp3StreamSource&) = delete;

    bool Open(std::string& error) {
        int status = MPG123_OK;
        m_handle = mpg123_new(nullptr, &status);
        if (!m_handle) {
            error = "cannot be decoded: " + std::string(mpg123_plain_strerror(status));
            return false;
        }
        mpg123_param(m_handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
        // Signed 16-bit only, whatever the file's rate and channels.
        mpg123_format_none(m_handle);
        mpg123_format2(m_handle, 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_replace_reader_handle(m_handle, &ReadFile, &SeekFile, nullptr) != MPG123_OK ||
            mpg123_open_handle(m_handle, &m_file) != MPG123_OK ||
            mpg123_getformat(m_handle, &rate, &channels, &encoding) != MPG123_OK) {
            error = "holds no MPEG audio frame";
            return false;
        }
        if (encoding != MPG123_ENC_SIGNED_16) {
            error = "has an output encoding other than signed 16-bit";
            return false;
        }
        // Later frames of another rate or channel count cannot change what comes out.
        mpg123_format_none(m_handle);
        mpg123_format(m_handle, rate, channels == 2 ? MPG123_STEREO : MPG123_MONO, MPG123_ENC_SIGNED_16);
        // An encoder's Info header tells the exact length; a file without one has its frames
        // walked once at open, as its length would otherwise be a guess from its size. Seeks are
        // precise either way: the decoder indexes the frames as it passes them.
        if (!TellsItsLength() && mpg123_scan(m_handle) != MPG123_OK) {
            error = "cannot be scanned: " + std::string(mpg123_strerror(m_handle));
            return false;
        }
        return Accept(AudioFormat{channels, int(rate), 16}, mpg123_length(m_handle), error);
    }

    int Read(int16_t* samples, int frames) override {
        const size_t frameBytes = size_t(Format().BlockAlign());
        unsigned char* out = reinterpret_cast<unsigned char*>(samples);
        const size_t wanted = size_t(frames) * frameBytes;
        size_t got = 0;
        while (got < wanted) {
            size_t done = 0;
            const int status = mpg123_read(m_handle, out + got, wanted - got, &done);
            got += done;
            if (status == MPG123_NEW_FORMAT && SameFormat()) continue;
            if (status != MPG123_OK || done == 0) break;
        }
        return int(got / frameBytes);
    }

    bool Seek(int64_t frame) override { return frame >= 0 && frame < Frames() && mpg123_seek(m_handle, off_t(frame), SEEK_SET) >= 0; }

private:
    // The encoder's delay is read from the same Info header as the count of frames.
    bool TellsItsLength() {
        long delay = -1;
        double unused = 0;
        return mpg123_getstate(m_handle, MPG123_ENC_DELAY, &delay, &unused) == MPG123_OK && delay >= 0;
    }

    bool SameFormat() {
        long rate = 0;
        int channels = 0, encoding = 0;
        return mpg123_getformat(m_handle, &rate, &channels, &encoding) == MPG123_OK && rate == Format().rate &&
               channels == Format().channels && encoding == MPG123_ENC_SIGNED_16;
    }

    static mpg123_ssize_t ReadFile(void* source, void* buffer, size_t count) {
        return mpg123_ssize_t(static_cast<MemoryFile*>(source)->Read(buffer, count));
    }
    static off_t SeekFile(void* source, off_t offset, int origin) {
        return off_t(static_cast<MemoryFile*>(source)->Seek(offset, origin));
    }

    MemoryFile m_file;
    mpg123_handle* m_handle = nullptr;
};

}  // namespace

std::unique_ptr<AudioStreamSource> MakeMp3StreamSource(std::vector<uint8_t> file, std::string* error) {
    return OpenStreamSource<Mp3StreamSource>(std::move(file), error);
}

}  // namespace platform
