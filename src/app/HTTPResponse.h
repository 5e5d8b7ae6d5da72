#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Reads an HTTP/1.x response as its bytes arrive: the status line, the header lines (names in
// any case), then a chunked body, a body of the stated length, or everything until the close.
// Limits keep a hostile or broken server from costing more than a few megabytes: a longer line, a
// larger chunk or body, or a cut-off response ends in Failed with the reason in GetError.
class HTTPResponseParser {
public:
    static constexpr size_t kMaxLineLength = 64 * 1024;
    static constexpr size_t kMaxContentLength = 16 * 1024 * 1024;

    enum class State { Header, Body, Complete, Failed };

    // Consumes the bytes; the state after them. Bytes after a complete response are ignored.
    State Feed(const char* bytes, size_t size);
    // The peer closed the connection.
    State Finish();

    State GetState() const { return m_state; }
    bool HasStatus() const { return m_sawStatus; }
    // The three characters after "HTTP/1.x " of the latest status line.
    const std::string& GetStatus() const { return m_status; }
    const std::string& GetContent() const { return m_content; }
    const std::string& GetError() const { return m_error; }

private:
    enum class BodyMode { UntilClose, Length, Chunked };
    enum class ChunkStep { Size, Data, Trailer };

    // Each consumes from m_buffer at m_read; false when it needs more bytes.
    bool ReadHeaderLine();
    bool ReadBody();
    bool ReadChunked();
    bool TakeLine(std::string& line);
    void HeaderLine(const std::string& line);
    void Append(const char* bytes, size_t size);
    void Fail(const std::string& reason);

    State m_state = State::Header;
    BodyMode m_mode = BodyMode::UntilClose;
    ChunkStep m_chunkStep = ChunkStep::Size;
    bool m_chunked = false;
    bool m_sawStatus = false;
    uint64_t m_remaining = 0;  // of the stated length, or of the current chunk
    std::string m_buffer;
    size_t m_read = 0;
    std::string m_status;
    std::string m_content;
    std::string m_error;
};
