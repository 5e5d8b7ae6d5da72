/*
 * Maps a regular file read-only in one piece and keeps the view, its length and an open flag in
 * step.
 */
#include "platform/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"

namespace platform {

MappedFile::~MappedFile() { Close(); }

bool MappedFile::Open(const std::string& path) {
    // Drops an earlier mapping first, so the object can be reused; a failed open leaves it closed.
    Close();
    int fd = ::open(ToPosixPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // A directory can also be opened read-only, so the type is checked.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    size_t size = static_cast<size_t>(st.st_size);
    // mmap refuses a length of 0, so an empty file gets no view and only m_open tells it from a
    // closed one.
    if (size > 0) {
        void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (view == MAP_FAILED) {
            ::close(fd);
            return false;
        }
        m_data = static_cast<const uint8_t*>(view);
    }
    // The mapping keeps its own reference to the file.
    ::close(fd);
    m_size = size;
    m_open = true;
    return true;
}

void MappedFile::Close() {
    if (m_data) ::munmap(const_cast<uint8_t*>(m_data), m_size);
    m_data = nullptr;
    m_size = 0;
    m_open = false;
}

}  // namespace platform
