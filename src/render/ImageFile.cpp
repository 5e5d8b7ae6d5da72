/*
 * Turns picture files into ImageData and back. LoadImageData picks decoders by the path's
 * extension, reads through a replaceable reader and merges a companion mask into the alpha; the
 * format-specific readers go straight to one decoder. Writers encode in memory first and go to
 * disk only if that worked. ImageFileRecord can serve as the reader: Read keeps the bytes of the
 * files it opens, and Replay hands them out again without opening anything.
 */
#include "render/ImageFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/FileUtil.h"
#include "data/PakInterface.h"

namespace {

// Whole file through the file-access layer, so archived and loose files read alike.
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    PakFileHandle* file = PakOpen(path, "rb");
    if (!file) return false;
    uint8_t block[65536];
    while (true) {
        size_t n = PakRead(block, 1, sizeof block, file);
        // A short block is appended like a full one and only an empty read ends the loop, so an
        // empty file gives true with no bytes.
        if (n == 0) break;
        bytes.insert(bytes.end(), block, block + n);
    }
    PakClose(file);
    return true;
}

using Decoder = std::unique_ptr<ImageData> (*)(const uint8_t*, size_t);

[[nodiscard]] std::unique_ptr<ImageData> ReadWith(const std::string& path, Decoder decode,
                                                  const ImageFileReader& read) {
    std::vector<uint8_t> bytes;
    if (!read(path, bytes)) return nullptr;
    return decode(bytes.data(), bytes.size());
}

[[nodiscard]] std::unique_ptr<ImageData> ReadWith(const std::string& path, Decoder decode) {
    return ReadWith(path, decode, ReadWholeFile);
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// No JPEG 2000 decoder: those extensions are known, and never read.
struct Format {
    const char* extension;
    // Null marks an extension that is known but cannot be decoded; ReadFormat then opens no file.
    Decoder decode;
};
const Format kFormats[] = {
    {".png", DecodePNG}, {".jpg", DecodeJPEG}, {".gif", DecodeGIF},
    {".tga", DecodeTGA}, {".j2k", nullptr},    {".jp2", nullptr},
};

[[nodiscard]] std::unique_ptr<ImageData> ReadFormat(const Format& format, const std::string& path,
                                                    const ImageFileReader& read) {
    return format.decode ? ReadWith(path, format.decode, read) : nullptr;
}

}  // namespace

bool ImageFileRecord::Read(const std::string& path, std::vector<uint8_t>& bytes) {
    if (!ReadWholeFile(path, bytes)) return false;
    // Keeps a copy, since the caller's bytes go on to the decoder. A failed read leaves no entry,
    // which is what makes Replay report the file as missing.
    m_files.emplace_back(path, bytes);
    return true;
}

bool ImageFileRecord::Replay(const std::string& path, std::vector<uint8_t>& bytes) const {
    // When a path was read twice, the first reading wins.
    const auto file = std::find_if(m_files.begin(), m_files.end(), [&](const auto& f) { return f.first == path; });
    if (file == m_files.end()) return false;
    bytes = file->second;
    return true;
}

std::unique_ptr<ImageData> ReadPNGImage(const std::string& path) { return ReadWith(path, DecodePNG); }
std::unique_ptr<ImageData> ReadJPEGImage(const std::string& path) { return ReadWith(path, DecodeJPEG); }
std::unique_ptr<ImageData> ReadGIFImage(const std::string& path) { return ReadWith(path, DecodeGIF); }
std::unique_ptr<ImageData> ReadTGAImage(const std::string& path) { return ReadWith(path, DecodeTGA); }

std::unique_ptr<ImageData> ReadJ2KImage(const std::string&) { return nullptr; }
void UnloadJ2KCodec() {}

std::unique_ptr<ImageData> DecodeTGA(const uint8_t* bytes, size_t size) {
    if (size < 18) return nullptr;
    const uint8_t* h = bytes;
    unsigned idLength = h[0];
    unsigned colorMapType = h[1];
    unsigned imageType = h[2];
    unsigned colorMapLength = Le16(h + 5);
    unsigned colorMapEntryBits = h[7];
    int width = Le16(h + 12);
    int height = Le16(h + 14);
    unsigned bitsPerPixel = h[16];
    unsigned descriptor = h[17];
    // Only uncompressed 32-bit pixels with the origin at the top left and 8 alpha bits.
    if (imageType != 2 || bitsPerPixel != 32 || descriptor != 0x28) return nullptr;
    // The pixels follow the 18-byte header, the ID field and a colour map, whose bits are rounded
    // up to whole bytes: 256 entries of 24 bits add 768.
    size_t offset = 18 + idLength;
    if (colorMapType == 1) offset += (static_cast<size_t>(colorMapLength) * colorMapEntryBits + 7) / 8;
    size_t need = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // The offset is tested first, so that size - offset cannot wrap around below zero.
    if (offset > size || size - offset < need) return nullptr;
    auto image = std::make_unique<ImageData>();
    // A width or height of 0 passes the length check with a need of 0 and is refused here.
    if (!image->Allocate(width, height)) return nullptr;
    const uint8_t* p = bytes + offset;
    uint32_t* out = image->GetBits();
    for (size_t i = 0; i < image->GetPixelCount(); ++i, p += 4) {
        // Pixels are stored blue, green, red, alpha. Shifting them together works on any byte
        // order: 10 20 30 FF becomes 0xFF302010.
        out[i] = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                 (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
    return image;
}

std::unique_ptr<ImageData> LoadImageData(const std::string& path, bool withAlphaImage) {
    return LoadImageData(path, withAlphaImage, ReadWholeFile);
}

std::unique_ptr<ImageData> LoadImageData(const std::string& path, bool withAlphaImage, const ImageFileReader& read) {
    size_t separator = path.find_last_of("\\/");
    // The search starts after the last separator, so a dot in a folder name does not count as an
    // extension.
    size_t dot = path.find('.', separator == std::string::npos ? 0 : separator + 1);
    std::string base = dot == std::string::npos ? path : path.substr(0, dot);
    std::string extension = dot == std::string::npos ? std::string() : path.substr(dot);

    std::unique_ptr<ImageData> image;
    for (const Format& format : kFormats) {
        if (extension.empty()) {
            // Tried in table order until one decodes, so a damaged .png still lets the .jpg beside
            // it load.
            image = ReadFormat(format, base + format.extension, read);
        } else if (extension == format.extension) {
            image = ReadFormat(format, path, read);
        }
        if (image) break;
    }
    if (!withAlphaImage) return image;

    std::string folder = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
    std::string file = separator == std::string::npos ? path : path.substr(separator + 1);
    // For "art/rock" this tries "art/_rock" and then "art/rock_". The inner calls pass false, or a
    // mask would go looking for a mask of its own.
    std::unique_ptr<ImageData> mask = LoadImageData(folder + "_" + file, false, read);
    if (!mask) mask = LoadImageData(path + "_", false, read);
    if (!mask) return image;

    if (!image) {
        // Only the mask: white, with the mask's blue channel as alpha.
        uint32_t* bits = mask->GetBits();
        // The shift pushes the other channels out: 0xFF102040 becomes 0x40FFFFFF.
        for (size_t i = 0; i < mask->GetPixelCount(); ++i) bits[i] = (bits[i] << 24) | 0x00FFFFFFu;
        return mask;
    }
    // A mask of another size is ignored, and the image keeps the alpha it was decoded with.
    if (image->GetWidth() == mask->GetWidth() && image->GetHeight() == mask->GetHeight()) {
        uint32_t* bits = image->GetBits();
        const uint32_t* alpha = mask->GetBits();
        for (size_t i = 0; i < image->GetPixelCount(); ++i) bits[i] = (bits[i] & 0x00FFFFFFu) | (alpha[i] << 24);
    }
    return image;
}

namespace {

[[nodiscard]] bool WriteEncoded(const std::string& path, bool ok, const std::string& bytes) {
    // After a failed encode the path is not touched, so a file already there stays as it was.
    return ok && WriteBufferToFile(path, bytes.data(), bytes.size());
}

}  // namespace

bool WritePNGImage(const std::string& path, int width, int height, const uint32_t* pixels) {
    std::string bytes;
    bool ok = EncodePNG(width, height, pixels, bytes);
    return WriteEncoded(path, ok, bytes);
}

bool WriteJPEGImage(const std::string& path, int width, int height, const uint32_t* pixels) {
    std::string bytes;
    bool ok = EncodeJPEG(width, height, pixels, bytes);
    return WriteEncoded(path, ok, bytes);
}

bool WritePNGImage(const std::string& path, const ImageData& image) {
    return WritePNGImage(path, image.GetWidth(), image.GetHeight(), image.GetBits());
}

bool WriteJPEGImage(const std::string& path, const ImageData& image) {
    return WriteJPEGImage(path, image.GetWidth(), image.GetHeight(), image.GetBits());
}
