/*
 * Turns WAV, Ogg Vorbis and AU files into PCM buffers in memory, and writes such a buffer back out
 * as a WAV file. Each loader returns a bare null when the file does not open, checks format and
 * size before it gathers samples, then decodes and moves the bytes into the buffer. Refusals of an
 * opened file go through one helper that words the error. The reader object closes its handle on
 * every way out of a loader, except for Ogg, where the handle is first taken from it for the
 * decoder.
 */
#include "media/SoundReaders.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "core/FileUtil.h"
#include "media/SoundFile.h"
#include "media/WavChunks.h"
#include "platform/FileSystem.h"
#include "platform/VorbisFile.h"

using platform::AudioBuffer;
using platform::AudioFormat;

namespace {

// An open sound file and its size, closed when it goes.
class SoundFileReader final : public SoundBytes {
public:
    explicit SoundFileReader(const std::string& path) : m_file(SoundFileOpen(path)) {
        if (!m_file) return;
        // The size is found by seeking to the end, then the file is rewound. If measuring or
        // rewinding fails the size stays 0, so later bounds checks refuse the content.
        if (SoundFileSeek(m_file, 0, SEEK_END) == 0) m_size = SoundFileTell(m_file);
        if (m_size < 0 || SoundFileSeek(m_file, 0, SEEK_SET) != 0) m_size = 0;
    }
    ~SoundFileReader() override {
        if (m_file) SoundFileClose(m_file);
    }
    SoundFileReader(const SoundFileReader&) = delete;
    SoundFileReader& operator=(const SoundFileReader&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    // The handle passes to a new owner, which closes it.
    PakFileHandle* Release() { return std::exchange(m_file, nullptr); }

    int64_t Size() const override { return m_size; }
    int64_t Position() const override { return SoundFileTell(m_file); }
    bool SeekTo(int64_t position) override {
        // The end itself is a legal position, so an empty data block at the end of a file can
        // still be reached.
        return position >= 0 && position <= m_size && SoundFileSeek(m_file, long(position), SEEK_SET) == 0;
    }
    bool Bytes(void* out, size_t count) override {
        // A count of 0 succeeds without a read, as an empty vector may give a null pointer.
        return count == 0 || SoundFileRead(out, 1, count, m_file) == count;
    }

private:
    PakFileHandle* m_file;
    int64_t m_size = 0;
};

std::shared_ptr<const AudioBuffer> Fail(std::string* error, const char* reader, const std::string& file,
                                        const std::string& why) {
    // The result is null in every case, so a loader can return this call directly.
    if (error) *error = std::string(reader) + ": '" + file + "' " + why;
    return nullptr;
}

void Unscramble(std::vector<uint8_t>& data, const std::vector<uint8_t>& key) {
    // Without this the remainder below would divide by zero.
    if (key.empty()) return;
    // The key restarts at the first sample byte: with a key of 3 bytes, data byte 4 is XORed with
    // key[1].
    for (size_t i = 0; i < data.size(); ++i) data[i] ^= key[i % key.size()];
}

void PutLittle(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    // Lowest byte first whatever the host's order: 0x1234 in 2 bytes goes out as 34 12.
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// Copies exactly four characters without the terminator, so a tag must not be shorter.
void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// The decoder's callbacks over a sound file.
size_t OggRead(void* buffer, size_t size, size_t count, void* source) {
    return SoundFileRead(buffer, size, count, static_cast<PakFileHandle*>(source));
}
int OggSeek(void* source, int64_t offset, int origin) {
    // The decoder's offsets have 64 bits while long has 32 on some platforms; one that does not
    // fit is refused, not cut down to a wrong place.
    if (!source || offset < LONG_MIN || offset > LONG_MAX) return -1;
    return SoundFileSeek(static_cast<PakFileHandle*>(source), long(offset), origin);
}
int OggClose(void* source) { return SoundFileClose(static_cast<PakFileHandle*>(source)); }
long OggTell(void* source) { return SoundFileTell(static_cast<PakFileHandle*>(source)); }

}  // namespace

std::shared_ptr<const AudioBuffer> LoadWav(const std::string& file, std::string* error) {
    constexpr const char* kReader = "LoadWav";
    SoundFileReader in(file);
    if (!in.IsOpen()) return nullptr;
    WavLayout layout;
    // The parser leaves the reader at the first sample byte, so the read that follows needs no
    // seek.
    if (std::string why = ReadWavLayout(in, layout); !why.empty()) return Fail(error, kReader, file, why);
    std::vector<uint8_t> data(layout.dataLength);
    if (!in.Bytes(data.data(), data.size())) return Fail(error, kReader, file, "could not be read whole");
    Unscramble(data, layout.key);
    return AudioBuffer::Make(layout.format, std::move(data));
}

std::shared_ptr<const AudioBuffer> LoadOgg(const std::string& file, std::string* error) {
    constexpr const char* kReader = "LoadOgg";
    SoundFileReader in(file);
    if (!in.IsOpen()) return nullptr;
    platform::VorbisFile vorbis;
    // Taken out of the reader before Open: an accepted handle belongs to the decoder, and a second
    // close by the reader must not follow.
    PakFileHandle* handle = in.Release();
    if (!vorbis.Open(handle, {&OggRead, &OggSeek, &OggClose, &OggTell})) {
        // A refused stream is not the decoder's: it is closed here.
        SoundFileClose(handle);
        return Fail(error, kReader, file, "is not an Ogg Vorbis stream");
    }
    const AudioFormat format{vorbis.Channels(), vorbis.Rate(), 16};
    const int64_t frames = vorbis.TotalFrames();
    if (frames <= 0) return Fail(error, kReader, file, "tells a length of " + std::to_string(frames) + " frames");
    if (std::string why = platform::CheckAudioFormat(format); !why.empty()) return Fail(error, kReader, file, "has " + why);
    // The frame count is compared with the limit before it is multiplied, which keeps the product
    // from wrapping round to a small size. A larger count becomes the greatest 64-bit value and is
    // left to the size check.
    const uint64_t bytes = uint64_t(frames) <= platform::kMaxAudioBufferBytes ? uint64_t(frames) * format.BlockAlign()
                                                                              : UINT64_MAX;
    if (std::string why = CheckSoundDataSize(format, bytes); !why.empty()) return Fail(error, kReader, file, why);

    // Grown as the decoder delivers, so a length the file cannot back costs nothing.
    std::vector<uint8_t> data;
    std::vector<uint8_t> chunk(65536);
    while (data.size() < bytes) {
        // The last request is cut to what is missing: for 100000 bytes in all, after a full 65536
        // at most 34464 are asked for.
        const int ask = int(std::min<uint64_t>(chunk.size(), bytes - data.size()));
        const long got = vorbis.Read(chunk.data(), ask);
        // Both the end of the stream and a decoding error stop the loop; the length comparison
        // below then reports whatever is missing.
        if (got <= 0) break;
        data.insert(data.end(), chunk.begin(), chunk.begin() + std::min<long>(got, ask));
    }
    vorbis.Clear();
    if (data.size() < bytes)
        return Fail(error, kReader, file,
                    "decodes to " + std::to_string(data.size()) + " bytes, its length says " + std::to_string(bytes));
    return AudioBuffer::Make(format, std::move(data));
}

// Setting the top bit folds both halves of the byte range onto one magnitude, and the original top
// bit picks the sign. Each 16 codes form a segment whose step is twice that of the segment above
// it, from 2 up to 256, before the final factor of 4. So 255 gives 0, 240 gives 15 * 2 * 4 = 120,
// and 0 gives -(40672 - 32768) * 4 = -31616, which still fits 16 bits.
int DecodeMuLaw(uint8_t byte) {
    const int u = byte | 128;
    int m;
    if (u >= 240) m = (255 - u) * 2;
    else if (u >= 224) m = (247 - u) * 4;
    else if (u >= 208) m = (235 - u) * 8;
    else if (u >= 192) m = (221 - u) * 16;
    else if (u >= 176) m = (206 - u) * 32;
    else if (u >= 160) m = 12192 - 64 * u;
    else if (u >= 144) m = 22368 - 128 * u;
    else m = 40672 - 256 * u;  // 128 continues the loudest segment
    return (byte >= 128 ? 1 : -1) * m * 4;
}

std::shared_ptr<const AudioBuffer> LoadAu(const std::string& file, std::string* error) {
    constexpr const char* kReader = "LoadAu";
    SoundFileReader in(file);
    if (!in.IsOpen()) return nullptr;
    char magic[5];
    uint32_t offset = 0, size = 0, encoding = 0, rate = 0, channels = 0;
    if (!in.Tag(magic) || std::strcmp(magic, ".snd") != 0) return Fail(error, kReader, file, "is not a Sun AU file");
    if (!in.Big32(offset) || !in.Big32(size) || !in.Big32(encoding) || !in.Big32(rate) || !in.Big32(channels))
        return Fail(error, kReader, file, "ends inside its header");
    if (encoding != 1 && encoding != 2)
        return Fail(error, kReader, file,
                    "has encoding " + std::to_string(encoding) + ", expected 1 (mu-law) or 2 (8-bit linear)");
    // Caught ahead of the bounds check, so that the error names the unknown length and not a data
    // block past the end.
    if (size == 0xFFFFFFFFu) return Fail(error, kReader, file, "does not tell its data size");
    // The seek has to come first, because Remaining is then counted from the start of the data.
    if (!in.SeekTo(offset) || size > in.Remaining())
        return Fail(error, kReader, file,
                    "has " + std::to_string(size) + " bytes of data at offset " + std::to_string(offset) +
                        ", past the end of its " + std::to_string(in.Size()) + " bytes");
    const int bits = encoding == 1 ? 16 : 8;
    // The header fields are unsigned; capping them keeps a huge value from turning negative in the
    // format's int fields.
    const AudioFormat format{int(std::min<uint32_t>(channels, INT32_MAX)), int(std::min<uint32_t>(rate, INT32_MAX)),
                             bits};
    // This is the decoded size, worked out in 64 bits: 1000 mu-law bytes become 16 * 1000 / 8 =
    // 2000.
    if (std::string why = CheckSoundDataSize(format, uint64_t(bits) * size / 8); !why.empty())
        return Fail(error, kReader, file, why);

    std::vector<uint8_t> raw(size);
    if (!in.Bytes(raw.data(), raw.size())) return Fail(error, kReader, file, "could not be read whole");
    std::vector<uint8_t> data;
    if (encoding == 2) {
        // Signed in the file, unsigned in the buffer.
        data = std::move(raw);
        // Flipping the top bit adds 128: -128 becomes 0, silence becomes 128 and 127 becomes 255.
        for (uint8_t& b : data) b ^= 0x80;
    } else {
        data.resize(size_t(size) * 2);
        for (size_t i = 0; i < raw.size(); ++i) {
            const int16_t sample = int16_t(DecodeMuLaw(raw[i]));
            std::memcpy(&data[2 * i], &sample, 2);
        }
    }
    return AudioBuffer::Make(format, std::move(data));
}

bool WriteCachedWav(const AudioBuffer& buffer, const std::string& path) {
    if (path.empty()) return false;
    const AudioFormat& format = buffer.Format();
    const std::vector<uint8_t>& pcm = buffer.Bytes();
    std::vector<uint8_t> out;
    out.reserve(44 + pcm.size());
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own 8-byte start, so of the 44 header bytes 36 count: 1000
    // bytes of samples give 1036.
    PutLittle(out, uint32_t(pcm.size() + 36), 4);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutLittle(out, 16, 4);
    // Format tag 1 is plain PCM.
    PutLittle(out, 1, 2);
    PutLittle(out, uint32_t(format.channels), 2);
    PutLittle(out, uint32_t(format.rate), 4);
    // Bytes per second: 16-bit stereo at 44100 gives 4 * 44100 = 176400.
    PutLittle(out, uint32_t(format.BlockAlign() * format.rate), 4);
    PutLittle(out, uint32_t(format.BlockAlign()), 2);
    PutLittle(out, uint32_t(format.bits), 2);
    PutTag(out, "data");
    PutLittle(out, uint32_t(pcm.size()), 4);
    out.insert(out.end(), pcm.begin(), pcm.end());
    // A plain write: a copy cut short by a crash fails the reader's size checks at the next start
    // and is simply made again.
    CreateDirectories(GetDirectoryPart(path));
    FILE* file = OpenDiskFile(path, "wb");
    if (!file) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // fclose stands first so that the file is closed even after a short write. It also flushes, so
    // a full disk may show only here; the partial file is then removed.
    if (std::fclose(file) != 0 || !written) {
        std::remove(platform::ToPosixPath(path).c_str());
        return false;
    }
    return true;
}
