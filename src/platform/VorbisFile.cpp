/*
 * Decodes an Ogg Vorbis stream from a caller's source to 16-bit samples through libvorbisfile.
 * Open hands the library the State as its data source, and the thunks turn each library call into
 * a call on the caller's source. m_open guards the other methods, which answer 0, -1 or false
 * while nothing is open.
 */
#include "platform/VorbisFile.h"

#include <vorbis/vorbisfile.h>

#include <bit>

namespace platform {

// The decoder calls back with its own integer types; these thunks pass on to ours.
struct VorbisFile::State {
    OggVorbis_File file{};
    VorbisCallbacks callbacks;
    void* source = nullptr;

    static size_t Read(void* buffer, size_t size, size_t count, void* self) {
        auto* s = static_cast<State*>(self);
        // Without a read callback the source looks ended, as 0 items is what stdio gives at the
        // end.
        return s->callbacks.read ? s->callbacks.read(buffer, size, count, s->source) : 0;
    }
    static int Seek(void* self, ogg_int64_t offset, int origin) {
        auto* s = static_cast<State*>(self);
        return s->callbacks.seek ? s->callbacks.seek(s->source, offset, origin) : -1;
    }
    static int Close(void* self) {
        auto* s = static_cast<State*>(self);
        return s->callbacks.close ? s->callbacks.close(s->source) : 0;
    }
    static long Tell(void* self) {
        auto* s = static_cast<State*>(self);
        return s->callbacks.tell ? s->callbacks.tell(s->source) : -1;
    }
};

VorbisFile::VorbisFile() : m_state(std::make_unique<State>()) {}

VorbisFile::~VorbisFile() { Clear(); }

bool VorbisFile::Open(void* source, const VorbisCallbacks& callbacks) {
    // A stream still open is closed first, since State holds just one source.
    Clear();
    m_state->callbacks = callbacks;
    m_state->source = source;
    const ov_callbacks thunks{&State::Read, &State::Seek, &State::Close, &State::Tell};
    m_open = ov_open_callbacks(m_state.get(), &m_state->file, nullptr, 0, thunks) == 0;
    return m_open;
}

int VorbisFile::Channels() const {
    if (!m_open) return 0;
    // -1 asks for the stream being decoded now; in a chained file it can change between reads.
    const vorbis_info* info = ov_info(&m_state->file, -1);
    return info ? info->channels : 0;
}

int VorbisFile::Rate() const {
    if (!m_open) return 0;
    const vorbis_info* info = ov_info(&m_state->file, -1);
    return info ? static_cast<int>(info->rate) : 0;
}

int64_t VorbisFile::TotalFrames() const { return m_open ? ov_pcm_total(&m_state->file, -1) : -1; }

long VorbisFile::Read(void* buffer, int bytes) {
    if (!m_open || bytes <= 0) return 0;
    int bitstream = 0;
    constexpr int kBigEndian = std::endian::native == std::endian::big ? 1 : 0;
    return ov_read(&m_state->file, static_cast<char*>(buffer), bytes, kBigEndian, 2, 1, &bitstream);
}

bool VorbisFile::SeekFrame(int64_t frame) {
    return m_open && frame >= 0 && ov_pcm_seek(&m_state->file, frame) == 0;
}

void VorbisFile::Clear() {
    if (!m_open) return;
    // Calls the Close thunk, so the callbacks and the source must still be in place here.
    ov_clear(&m_state->file);
    m_state->file = OggVorbis_File{};
    m_open = false;
}

}  // namespace platform
