/*
 * Turns response bytes that arrive in pieces of any size into a status, a body or an error. Feed
 * appends each piece to one buffer and runs the header or body step until a step lacks bytes or
 * the state is final; the steps move a read position, and Feed cuts off the used bytes once at the
 * end. The blank line after the header turns what the header lines set into a body mode, and that
 * mode decides how the rest is counted. Finish must be called at the close, since a body read
 * until the close ends only there.
 */
#include "app/HTTPResponse.h"

#include <algorithm>
#include <cctype>

#include "core/StringUtil.h"

namespace {

// The loop ends with the shorter string, so the last test tells a full match from a prefix:
// "Content" against "Content-Length" stops at i = 7 with b[7] = '-' and is unequal. The casts are
// needed because tolower is undefined for negative char values.
bool EqualsNoCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return i == a.size() && !b[i];
}

// Gives -1 for other characters, which is what ends the digits of a chunk size such as "1a;x".
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

HTTPResponseParser::State HTTPResponseParser::Feed(const char* bytes, size_t size) {
    if (m_state == State::Complete || m_state == State::Failed) return m_state;
    m_buffer.append(bytes, size);
    bool progress = true;
    // A step that returns true may still have ended the parse, as when HeaderLine calls Fail, so
    // the state is tested on each round too.
    while (progress && (m_state == State::Header || m_state == State::Body)) {
        progress = m_state == State::Header ? ReadHeaderLine() : ReadBody();
    }
    // Unused bytes, such as half a line, stay for the next call. m_read goes back to 0 because it
    // is an offset into the part just cut off.
    m_buffer.erase(0, m_read);
    m_read = 0;
    // TakeLine sees only lines whose end has arrived, so a line that never ends is caught here by
    // the size of what is left over; otherwise the buffer would grow with each call.
    if (m_state == State::Header && m_buffer.size() > kMaxLineLength) {
        Fail("a header line longer than " + std::to_string(kMaxLineLength) + " bytes");
    }
    if (m_state == State::Body && m_mode == BodyMode::Chunked && m_chunkStep == ChunkStep::Size &&
        m_buffer.size() > kMaxLineLength) {
        Fail("a chunk-size line longer than " + std::to_string(kMaxLineLength) + " bytes");
    }
    return m_state;
}

HTTPResponseParser::State HTTPResponseParser::Finish() {
    if (m_state == State::Header) {
        Fail("the connection closed inside the header");
    } else if (m_state == State::Body) {
        // In this mode the close is the end mark, so it means success; in the others it means a
        // cut-off response.
        if (m_mode == BodyMode::UntilClose) {
            m_state = State::Complete;
        } else {
            Fail("the connection closed inside the body");
        }
    }
    return m_state;
}

bool HTTPResponseParser::TakeLine(std::string& line) {
    // A "\r\n" split between two calls is not found until its '\n' arrives. m_read stays put until
    // then, so the line is searched again from its start.
    const size_t end = m_buffer.find("\r\n", m_read);
    if (end == std::string::npos) return false;
    line.assign(m_buffer, m_read, end - m_read);
    m_read = end + 2;
    return true;
}

bool HTTPResponseParser::ReadHeaderLine() {
    std::string line;
    if (!TakeLine(line)) return false;
    if (line.size() > kMaxLineLength) {
        Fail("a header line longer than " + std::to_string(kMaxLineLength) + " bytes");
        return false;
    }
    if (!line.empty()) {
        HeaderLine(line);
        return true;
    }
    if (!m_sawStatus) {
        Fail("the header has no status line");
        return false;
    }
    m_state = State::Body;
    // Chunked wins over a stated length, whose value in m_remaining is then replaced as chunks are
    // read.
    m_mode = m_chunked ? BodyMode::Chunked : (m_remaining > 0 ? BodyMode::Length : BodyMode::UntilClose);
    return true;
}

void HTTPResponseParser::HeaderLine(const std::string& line) {
    if (line.compare(0, 7, "HTTP/1.") == 0) {
        m_sawStatus = true;
        // In "HTTP/1.1 200 OK" the code starts at index 9, after eight characters of version and a
        // space. A line too short for it leaves the status empty.
        m_status = line.size() > 9 ? line.substr(9, 3) : std::string();
        return;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return;
    const std::string name = line.substr(0, colon);
    const std::string value = TrimNarrow(line.substr(colon + 1));
    if (EqualsNoCase(name, "Transfer-Encoding")) {
        m_chunked = !EqualsNoCase(value, "identity");
    } else if (EqualsNoCase(name, "Content-Length")) {
        uint64_t length = 0;
        for (char c : value) {
            if (c < '0' || c > '9') break;
            // Holding the value at one past the limit keeps a long row of digits from overflowing
            // 64 bits and still fails the test below: 99999999 becomes 16777217, and further
            // digits leave it there.
            length = std::min<uint64_t>(length * 10 + uint64_t(c - '0'), kMaxContentLength + 1);
        }
        if (length > kMaxContentLength) {
            Fail("a body of more than " + std::to_string(kMaxContentLength) + " bytes");
            return;
        }
        m_remaining = length;
    }
}

bool HTTPResponseParser::ReadBody() {
    if (m_mode == BodyMode::Chunked) return ReadChunked();
    const size_t available = m_buffer.size() - m_read;
    if (available == 0) return false;
    if (m_mode == BodyMode::UntilClose) {
        Append(m_buffer.data() + m_read, available);
        m_read += available;
        return m_state == State::Body;
    }
    // Bytes beyond the stated length are left unread: with 10 to go and 25 at hand, 10 are taken
    // and the body is complete.
    const size_t take = static_cast<size_t>(std::min<uint64_t>(available, m_remaining));
    Append(m_buffer.data() + m_read, take);
    m_read += take;
    m_remaining -= take;
    // Append can set Failed, and the test of the state keeps Complete from covering it.
    if (m_remaining == 0 && m_state == State::Body) m_state = State::Complete;
    return m_state == State::Body;
}

bool HTTPResponseParser::ReadChunked() {
    switch (m_chunkStep) {
        case ChunkStep::Size: {
            std::string line;
            if (!TakeLine(line)) return false;
            line = TrimNarrow(line);
            uint64_t size = 0;
            size_t digits = 0;
            // Extensions after the digits are ignored.
            for (; digits < line.size() && HexDigit(line[digits]) >= 0; ++digits) {
                // "1a" gives 1 * 16 + 10 = 26. Leaving the loop once the limit is passed keeps a
                // long number from overflowing.
                size = size * 16 + uint64_t(HexDigit(line[digits]));
                if (size > kMaxContentLength) break;
            }
            if (digits == 0) {
                Fail("a chunk size that is no hexadecimal number");
                return false;
            }
            // The limit counts all chunks together. m_content never exceeds it, so the subtraction
            // cannot wrap below zero.
            if (size > kMaxContentLength - m_content.size()) {
                Fail("a body of more than " + std::to_string(kMaxContentLength) + " bytes");
                return false;
            }
            // A chunk of size 0 ends the body; whatever follows it stays unread.
            if (size == 0) {
                m_state = State::Complete;
                return false;
            }
            m_remaining = size;
            m_chunkStep = ChunkStep::Data;
            return true;
        }
        case ChunkStep::Data: {
            const size_t available = m_buffer.size() - m_read;
            if (available == 0) return false;
            const size_t take = static_cast<size_t>(std::min<uint64_t>(available, m_remaining));
            Append(m_buffer.data() + m_read, take);
            m_read += take;
            m_remaining -= take;
            if (m_remaining == 0) {
                m_chunkStep = ChunkStep::Trailer;
                m_remaining = 2;  // the "\r\n" after the data
            }
            return m_state == State::Body;
        }
        case ChunkStep::Trailer: {
            // The two bytes may come in separate calls, so they are counted down: one now leaves
            // m_remaining at 1 and the step unchanged.
            const size_t take = static_cast<size_t>(std::min<uint64_t>(m_buffer.size() - m_read, m_remaining));
            if (take == 0) return false;
            m_read += take;
            m_remaining -= take;
            if (m_remaining == 0) m_chunkStep = ChunkStep::Size;
            return true;
        }
    }
    return false;
}

void HTTPResponseParser::Append(const char* bytes, size_t size) {
    // A piece is added whole or not at all, which keeps m_content within the limit that the
    // subtractions here and in ReadChunked rely on.
    if (size > kMaxContentLength - m_content.size()) {
        Fail("a body of more than " + std::to_string(kMaxContentLength) + " bytes");
        return;
    }
    m_content.append(bytes, size);
}

// Feed and Finish do nothing more in this state, so the first reason is the one GetError keeps.
void HTTPResponseParser::Fail(const std::string& reason) {
    m_state = State::Failed;
    m_error = "HTTP response: " + reason;
}
