#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// A data source in the shape of stdio's calls. `seek` answers -1 for a source that cannot seek.
struct VorbisCallbacks {
    size_t (*read)(void* buffer, size_t size, size_t count, void* source) = nullptr;
    int (*seek)(void* source, int64_t offset, int origin) = nullptr;
    int (*close)(void* source) = nullptr;
    long (*tell)(void* source) = nullptr;
};

// One Ogg Vorbis stream, decoded by libvorbisfile.
class VorbisFile {
public:
    VorbisFile();
    ~VorbisFile();  // Clear
    VorbisFile(const VorbisFile&) = delete;
    VorbisFile& operator=(const VorbisFile&) = delete;

    // False when the source holds no Vorbis stream; the source is then not closed, the caller
    // still owns it. Once open, Clear closes it.
    [[nodiscard]] bool Open(void* source, const VorbisCallbacks& callbacks);
    bool IsOpen() const { return m_open; }
    // Of the stream being read; 0 when not open.
    int Channels() const;
    int Rate() const;
    // Sample frames of the whole file; negative when unknown.
    int64_t TotalFrames() const;
    // Signed 16-bit samples, host order, channels interleaved, at most `bytes`; 0 at the end,
    // negative for damaged data.
    long Read(void* buffer, int bytes);
    // The next Read starts at sample frame `frame`; false when the source cannot seek or the
    // stream has no such frame.
    [[nodiscard]] bool SeekFrame(int64_t frame);
    // Frees the decoder and closes the source.
    void Clear();

private:
    struct State;
    std::unique_ptr<State> m_state;
    bool m_open = false;
};

}  // namespace platform
