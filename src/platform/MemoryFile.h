#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {

// The bytes of a whole file, read and sought like a file: what the decoders' callbacks read from.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    size_t position = 0;

    size_t Read(void* out, size_t count) {
        const size_t n = std::min(count, bytes.size() - position);
        if (n > 0) std::memcpy(out, bytes.data() + position, n);
        position += n;
        return n;
    }
    // The new position, or -1 (nothing moves) for one before the start or past the end.
    int64_t Seek(int64_t offset, int origin) {
        const int64_t base = origin == SEEK_CUR ? int64_t(position) : origin == SEEK_END ? int64_t(bytes.size()) : 0;
        if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) return -1;
        if (offset < -base || offset > int64_t(bytes.size()) - base) return -1;
        position = size_t(base + offset);
        return int64_t(position);
    }
};

}  // namespace platform
