#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct PakFileHandle;

// Turns the bytes of one file into 16-bit characters, choosing the decoding from the byte-order
// mark, counting lines and keeping the first error.
class EncodingParser {
public:
    enum class Decoder { SingleByte, Utf8, Utf16 };

    EncodingParser();
    virtual ~EncodingParser();
    EncodingParser(const EncodingParser&) = delete;
    EncodingParser& operator=(const EncodingParser&) = delete;

    // Opens through the file-access layer. A file with FF FE or FE FF first is UTF-16, one with
    // EF BB BF first is UTF-8, any other is read one byte per character.
    [[nodiscard]] bool OpenFile(const std::string& path);
    virtual void Reset();

    // The next character; false at the end of input or on a decoding error ("Illegal Character").
    bool GetChar(wchar_t& out) {
        if (!m_pushBack.empty()) {
            out = m_pushBack.back();
            m_pushBack.pop_back();
        } else if (m_bufferPos < m_bufferEnd && m_buffer[m_bufferPos] < m_fastLimit) {
            out = m_buffer[m_bufferPos++];
        } else if (!GetCharSlow(out)) {
            return false;
        }
        if (out == L'\n') ++m_lineNumber;
        return true;
    }
    // The last character pushed is read first.
    void PushBack(wchar_t c) { m_pushBack.push_back(c); }
    // Appends the characters from here up to the first that stops(c) is true for, as long as each is a
    // byte of the buffer below the fast limit: what GetChar would give one by one, with the lines
    // counted alike. Anything else (a pushed-back character, one to decode, the buffer's end) is left
    // for GetChar.
    template <class Stops>
    void TakeRun(std::wstring& out, Stops stops) {
        if (!m_pushBack.empty()) return;
        const uint8_t* const from = m_buffer.get() + m_bufferPos;
        const uint8_t* const end = m_buffer.get() + m_bufferEnd;
        const uint8_t* at = from;
        while (at < end && *at < m_fastLimit && !stops(*at)) ++at;
        const size_t n = static_cast<size_t>(at - from), size = out.size();
        out.resize(size + n);  // a range append would build a temporary string first
        for (size_t i = 0; i < n; ++i) {
            out[size + i] = static_cast<wchar_t>(from[i]);
            m_lineNumber += from[i] == '\n';
        }
        m_bufferPos += n;
    }

    // Keeps the first error of the file: later ones are consequences of it.
    void SetError(const std::wstring& text);
    bool HasError() const { return m_hasError; }
    const std::wstring& GetErrorText() const { return m_errorText; }
    int GetLineNumber() const { return m_lineNumber; }
    const std::string& GetFileName() const { return m_fileName; }

    // Makes OpenFile keep this decoder instead of looking at the first bytes.
    void SetFixedDecoder(Decoder decoder);
    Decoder GetDecoder() const { return m_decoder; }

private:
    enum class Result { Char, End, Error };
    bool GetCharSlow(wchar_t& out);
    Result DecodeSingleByte(wchar_t& out);
    Result DecodeUtf8(wchar_t& out);
    Result DecodeUtf16(wchar_t& out);
    bool ReadByte(uint8_t& byte);
    void UpdateFastLimit();
    void CloseFile();

    std::string m_fileName;
    std::wstring m_errorText;
    int m_lineNumber = 0;
    PakFileHandle* m_file = nullptr;
    bool m_hasError = false;
    std::vector<wchar_t> m_pushBack;
    Decoder m_decoder = Decoder::Utf8;
    bool m_decoderFixed = false;
    bool m_firstChar = true;
    bool m_byteSwap = false;

    // Bytes come through the file layer a block at a time; bytes below m_fastLimit are characters
    // by themselves and skip the decoder.
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_bufferPos = 0;
    size_t m_bufferEnd = 0;
    unsigned m_fastLimit = 0;
};
