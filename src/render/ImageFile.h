#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/ImageData.h"

// Loads "path" as a picture: without an extension every known format is tried in turn (".png",
// ".jpg", ".gif", ".tga", ".j2k", ".jp2"); with one, only that format (case-sensitive). With
// withAlphaImage, the companion "_name" (or "name_") supplies the alpha from its blue channel.
[[nodiscard]] std::unique_ptr<ImageData> LoadImageData(const std::string& path, bool withAlphaImage);

// Reads a whole file into bytes; false when it cannot be opened.
using ImageFileReader = std::function<bool(const std::string& path, std::vector<uint8_t>& bytes)>;
// The same load with every file read through `read`.
[[nodiscard]] std::unique_ptr<ImageData> LoadImageData(const std::string& path, bool withAlphaImage,
                                                       const ImageFileReader& read);

// The files one load read, as they were then: a load replayed from it decodes the same picture,
// whatever happened to the files since.
class ImageFileRecord {
public:
    // Through the file-access layer, keeping each file read.
    [[nodiscard]] bool Read(const std::string& path, std::vector<uint8_t>& bytes);
    // Only the files kept; any other is missing, as it was at the load.
    [[nodiscard]] bool Replay(const std::string& path, std::vector<uint8_t>& bytes) const;

private:
    std::vector<std::pair<std::string, std::vector<uint8_t>>> m_files;
};

// Each reads through the file-access layer (archive or disk); null for a missing file, a format
// it does not accept, or damaged data, a file cut short included. The one exception is a JPEG
// whose scan data stops early: the library finishes it, the missing rest grey.
[[nodiscard]] std::unique_ptr<ImageData> ReadPNGImage(const std::string& path);
[[nodiscard]] std::unique_ptr<ImageData> ReadJPEGImage(const std::string& path);
[[nodiscard]] std::unique_ptr<ImageData> ReadGIFImage(const std::string& path);
[[nodiscard]] std::unique_ptr<ImageData> ReadTGAImage(const std::string& path);
// No JPEG 2000 codec is ever loaded, so this yields no image.
[[nodiscard]] std::unique_ptr<ImageData> ReadJ2KImage(const std::string& path);
void UnloadJ2KCodec();

// The decoders behind the readers, over bytes in memory.
[[nodiscard]] std::unique_ptr<ImageData> DecodePNG(const uint8_t* bytes, size_t size);
[[nodiscard]] std::unique_ptr<ImageData> DecodeJPEG(const uint8_t* bytes, size_t size);
[[nodiscard]] std::unique_ptr<ImageData> DecodeGIF(const uint8_t* bytes, size_t size);
[[nodiscard]] std::unique_ptr<ImageData> DecodeTGA(const uint8_t* bytes, size_t size);

// 8-bit RGBA, not interlaced / RGB at quality 80. Written to a temporary file and renamed, so a
// failure leaves no partial file.
[[nodiscard]] bool WritePNGImage(const std::string& path, const ImageData& image);
[[nodiscard]] bool WriteJPEGImage(const std::string& path, const ImageData& image);
// The same over a bare block of 0xAARRGGBB pixels (screen captures).
[[nodiscard]] bool WritePNGImage(const std::string& path, int width, int height, const uint32_t* pixels);
[[nodiscard]] bool WriteJPEGImage(const std::string& path, int width, int height, const uint32_t* pixels);
// In-memory encoders behind the writers.
[[nodiscard]] bool EncodePNG(int width, int height, const uint32_t* pixels, std::string& out);
[[nodiscard]] bool EncodeJPEG(int width, int height, const uint32_t* pixels, std::string& out);
