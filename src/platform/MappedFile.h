#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A whole file mapped read-only into memory. The view stays valid until Close or destruction, so
// pointers into it may be handed out for that long.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // False when the file cannot be opened, is not a regular file, or cannot be mapped. An empty
    // file opens with a null view of size 0.
    [[nodiscard]] bool Open(const std::string& path);
    void Close();

    const uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    bool IsOpen() const { return m_open; }

private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    bool m_open = false;
};

}  // namespace platform
