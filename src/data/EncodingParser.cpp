/*
 * Feeds characters to GetChar from a file read in blocks. OpenFile picks a decoder from the first
 * bytes; afterwards GetChar takes bytes below m_fastLimit straight from the buffer and sends the
 * rest through GetCharSlow to a decoder, which draws on ReadByte. The limit stays 0 until the
 * first character has been decoded, so that a byte-order mark is not taken for text. The end of
 * input and a decoding error both make GetChar return false; HasError tells them apart.
 */
#include "data/EncodingParser.h"

#include <cstdio>

#include "core/StringUtil.h"
#include "data/PakInterface.h"

namespace {

constexpr size_t kBufferSize = 64 * 1024;

}  // namespace

EncodingParser::EncodingParser() = default;

EncodingParser::~EncodingParser() { CloseFile(); }

void EncodingParser::CloseFile() {
    if (m_file) PakClose(m_file);
    m_file = nullptr;
    // Equal positions mark the buffer as empty, so GetChar cannot go on serving bytes of the
    // closed file.
    m_bufferPos = m_bufferEnd = 0;
}

bool EncodingParser::OpenFile(const std::string& path) {
    CloseFile();
    m_pushBack.clear();
    m_fileName.clear();
    m_file = PakOpen(path, "rb");
    if (!m_file) {
        m_lineNumber = 0;
        m_hasError = true;
        m_errorText = L"Unable to open file " + NarrowToWide(path);
        return false;
    }
    if (!m_decoderFixed) {
        // Start from the default again, or the decoder found for the previous file would remain.
        m_decoder = Decoder::SingleByte;
        PakSeek(m_file, 0, SEEK_END);
        long length = PakTell(m_file);
        PakSeek(m_file, 0, SEEK_SET);
        uint8_t head[3] = {};
        if (length >= 2 && PakRead(head, 1, 2, m_file) == 2 &&
            ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF)))
            m_decoder = Decoder::Utf16;
        if (m_decoder == Decoder::SingleByte && length >= 3) {
            // The first test has already consumed two bytes, so the three-byte mark must be read
            // from the start.
            PakSeek(m_file, 0, SEEK_SET);
            if (PakRead(head, 1, 3, m_file) == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)
                m_decoder = Decoder::Utf8;
        }
        // The decoders skip the mark themselves, so reading starts over at the first byte.
        PakSeek(m_file, 0, SEEK_SET);
    }
    if (!m_buffer) m_buffer = std::make_unique<uint8_t[]>(kBufferSize);
    // Reset leaves this flag alone, so the byte order of an earlier UTF-16 file has to be cleared
    // here.
    m_byteSwap = false;
    m_fileName = path;
    // Must follow the choice of decoder, from which Reset derives the fast limit.
    Reset();
    return true;
}

// Clears the line count, error and first-character state only; the file position, buffer and
// pushed-back characters are not touched.
void EncodingParser::Reset() {
    m_lineNumber = 1;
    m_hasError = false;
    m_errorText.clear();
    m_firstChar = true;
    UpdateFastLimit();
}

void EncodingParser::SetError(const std::wstring& text) {
    if (m_hasError) return;
    m_hasError = true;
    m_errorText = text;
}

// Takes effect at once and holds for later files as well.
void EncodingParser::SetFixedDecoder(Decoder decoder) {
    m_decoder = decoder;
    m_decoderFixed = true;
    UpdateFastLimit();
}

// A single-byte file can take every byte directly, UTF-8 only those below 0x80, and UTF-16 none,
// since a character there needs two bytes. In UTF-8, 0x41 skips the decoder while 0xC3 goes
// through it.
void EncodingParser::UpdateFastLimit() {
    // Until the first character is read the decoder must see it (it may be a mark to skip).
    if (m_firstChar || m_decoder == Decoder::Utf16) m_fastLimit = 0;
    else m_fastLimit = m_decoder == Decoder::SingleByte ? 0x100 : 0x80;
}

bool EncodingParser::ReadByte(uint8_t& byte) {
    if (m_bufferPos == m_bufferEnd) {
        if (!m_file) return false;
        m_bufferPos = 0;
        // A block may be shorter than the buffer; the count read becomes its end, and zero is
        // treated as the end of input.
        m_bufferEnd = PakRead(m_buffer.get(), 1, kBufferSize, m_file);
        if (m_bufferEnd == 0) return false;
    }
    byte = m_buffer[m_bufferPos++];
    return true;
}

bool EncodingParser::GetCharSlow(wchar_t& out) {
    if (!m_file) return false;
    // Remembered beforehand because two of the decoders clear m_firstChar themselves, and the fast
    // limit must still be raised after the first call.
    const bool wasFirst = m_firstChar;
    Result result = Result::End;
    switch (m_decoder) {
        case Decoder::SingleByte: result = DecodeSingleByte(out); break;
        case Decoder::Utf8: result = DecodeUtf8(out); break;
        case Decoder::Utf16: result = DecodeUtf16(out); break;
    }
    if (wasFirst) {
        m_firstChar = false;
        UpdateFastLimit();
    }
    if (result == Result::Error) {
        SetError(L"Illegal Character");
        return false;
    }
    return result == Result::Char;
}

EncodingParser::Result EncodingParser::DecodeSingleByte(wchar_t& out) {
    uint8_t byte;
    if (!ReadByte(byte)) return Result::End;
    // The byte's value is the character code, so 0xE9 becomes U+00E9.
    out = byte;
    return Result::Char;
}

EncodingParser::Result EncodingParser::DecodeUtf16(wchar_t& out) {
    for (;;) {
        uint8_t low, high;
        // An odd byte left at the end counts as the end of input, not as an error.
        if (!ReadByte(low) || !ReadByte(high)) return Result::End;
        // Bytes are joined low first, so the mark FE FF reads as 0xFFFE and turns swapping on. The
        // following 00 41 reads as 0x4100 and is swapped to 0x0041, the letter A.
        unsigned unit = low | (high << 8);
        if (m_firstChar) {
            m_firstChar = false;
            if (unit == 0xFEFF) continue;
            if (unit == 0xFFFE) {
                m_byteSwap = true;
                continue;
            }
        }
        if (m_byteSwap) unit = ((unit & 0xFF) << 8) | (unit >> 8);
        out = static_cast<wchar_t>(unit);
        return Result::Char;
    }
}

EncodingParser::Result EncodingParser::DecodeUtf8(wchar_t& out) {
    for (;;) {
        uint8_t lead;
        if (!ReadByte(lead)) return Result::End;
        // Only the first character can be a mark; a later U+FEFF is returned as text.
        bool first = m_firstChar;
        m_firstChar = false;
        if (lead < 0x80) {
            out = lead;
            return Result::Char;
        }
        int extra;
        uint32_t code;
        // The lead byte gives the number of bytes to follow and the top bits of the code. E2 82 AC
        // starts with 2, then becomes 0x82 and finally 0x20AC.
        if ((lead & 0xE0) == 0xC0) extra = 1, code = lead & 0x1F;
        else if ((lead & 0xF0) == 0xE0) extra = 2, code = lead & 0x0F;
        else if ((lead & 0xF8) == 0xF0) extra = 3, code = lead & 0x07;
        else if ((lead & 0xFC) == 0xF8) extra = 4, code = lead & 0x03;
        else return Result::Error;  // a continuation byte as lead, or FC-FF
        for (int i = 0; i < extra; ++i) {
            uint8_t next;
            // Input that ends inside a sequence is an error, unlike an end before a lead byte.
            if (!ReadByte(next) || (next & 0xC0) != 0x80) return Result::Error;
            if (i == 0) {
                // Refuses codes written with more bytes than they need, such as C1 81 for 0x41.
                // The lead and the first following byte are enough to tell.
                bool overlong = (extra == 1 && (lead & 0x3E) == 0) ||
                                (extra == 2 && (lead & 0x1F) == 0 && (next & 0x20) == 0) ||
                                (extra == 3 && (lead & 0x0F) == 0 && (next & 0x30) == 0) ||
                                (extra == 4 && (lead & 0x07) == 0 && (next & 0x38) == 0);
                if (overlong) return Result::Error;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Surrogate halves are not valid characters in UTF-8, and the last two 16-bit codes are
        // refused as well.
        if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) return Result::Error;
        if (first && code == 0xFEFF) continue;
        // Characters are 16-bit: one beyond that cannot be kept, and its low bits would be a
        // different, wrong character.
        out = code > 0xFFFF ? wchar_t{0xFFFD} : static_cast<wchar_t>(code);
        return Result::Char;
    }
}
