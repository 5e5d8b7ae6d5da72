// Compares a window dump (xwd, as X's own xwd writes it) with a PNG picture, pixel for pixel in
// RGB, and can keep the dump as a PNG to look at.
// Usage: xwd_compare SHOT.xwd PICTURE.png [--keep SHOT.png]
// Exit: 0 equal; 1 different (the size, or how many pixels and the first); 2 a file unreadable.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The common form both readers fill: the channels are always R, G, B with no padding between rows,
// so pixel i starts at rgb[i * 3] whatever the source file's layout was.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel, rows top-down
};

// The caller must make sure that at + 3 lies inside the bytes. Each byte is widened before its
// shift, since a byte of 0x80 or more shifted by 24 as a plain int would reach the sign bit.
uint32_t BigEndian(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// One channel of a pixel through its mask, scaled to 8 bits.
uint8_t Channel(uint32_t pixel, uint32_t mask) {
    // Without this the search for the mask's lowest set bit would never end.
    if (mask == 0) return 0;
    int shift = 0;
    while (!(mask >> shift & 1)) ++shift;
    // For the mask 0xff0000 the shift is 16 and max is 255, so the byte comes out unchanged; a
    // 5-bit mask has max 31, and a value of 16 becomes 16 * 255 / 31 = 131.
    const uint32_t max = mask >> shift;
    return uint8_t(((pixel & mask) >> shift) * 255 / max);
}

// The header's 32-bit fields, in order: the ones read here.
enum Field { kHeaderSize = 0, kFormat = 2, kWidth = 4, kHeight = 5, kByteOrder = 7, kBitsPerPixel = 11,
             // Each value is an index of a 4-byte field, not a byte offset: kColors is read at
             // byte 76, and the 25 fields take 100 bytes.
             kBytesPerLine = 12, kRedMask = 14, kGreenMask = 15, kBlueMask = 16, kColors = 19, kFieldCount = 25 };

bool ReadXwd(const std::string& path, Picture& out, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that can't be opened ends here too, as 0 bytes. Past this check every field can be
    // read without a further bounds test.
    if (bytes.size() < kFieldCount * 4) {
        error = path + ": " + std::to_string(bytes.size()) + " bytes, shorter than a window dump's header";
        return false;
    }
    const auto field = [&](Field f) { return BigEndian(bytes, size_t(f) * 4); };
    const uint32_t bpp = field(kBitsPerPixel), format = field(kFormat);
    // ZPixmap (2) of true colour, 24 or 32 bits a pixel: what a 24-bit virtual screen gives.
    if (format != 2 || (bpp != 24 && bpp != 32)) {
        error = path + ": format " + std::to_string(format) + " with " + std::to_string(bpp) +
                " bits a pixel; expected format 2 with 24 or 32";
        return false;
    }
    out.width = field(kWidth);
    out.height = field(kHeight);
    // The pixels follow the header, whose stated size is used because it may exceed the fixed
    // fields, and a colour table of 12 bytes an entry.
    const uint64_t line = field(kBytesPerLine), start = uint64_t(field(kHeaderSize)) + uint64_t(field(kColors)) * 12;
    // A line may be longer than its pixels, for padding, but not shorter: 800 pixels at 32 bits
    // need at least 3200 bytes.
    if (out.width == 0 || out.height == 0 || line < uint64_t(out.width) * bpp / 8 ||
        start + line * out.height > bytes.size()) {
        error = path + ": " + std::to_string(out.width) + " x " + std::to_string(out.height) + " pixels of " +
                std::to_string(line) + " bytes a line from byte " + std::to_string(start) + " pass its end at " +
                std::to_string(bytes.size());
        return false;
    }
    const bool mostFirst = field(kByteOrder) == 1;
    const uint32_t masks[] = {field(kRedMask), field(kGreenMask), field(kBlueMask)};
    const size_t step = bpp / 8;
    out.rgb.resize(size_t(out.width) * out.height * 3);
    for (uint32_t y = 0; y < out.height; ++y) {
        for (uint32_t x = 0; x < out.width; ++x) {
            const uint8_t* p = &bytes[start + y * line + x * step];
            uint32_t pixel = 0;
            // The byte order decides which byte is the highest. With 3 bytes a pixel, 33 22 11
            // stored least significant first gives 0x112233, the same as 11 22 33 stored most
            // significant first.
            for (size_t i = 0; i < step; ++i) pixel |= uint32_t(p[mostFirst ? i : step - 1 - i]) << (8 * (step - 1 - i));
            uint8_t* rgb = &out.rgb[(size_t(y) * out.width + x) * 3];
            for (int c = 0; c < 3; ++c) rgb[c] = Channel(pixel, masks[c]);
        }
    }
    return true;
}

bool ReadPng(const std::string& path, Picture& out, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = path + ": " + image.message;
        return false;
    }
    // Set after the header is read, which fills in the file's own format, and before the buffer is
    // sized, because PNG_IMAGE_SIZE depends on it.
    image.format = PNG_FORMAT_RGB;
    out.width = image.width;
    out.height = image.height;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
        error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

bool WritePng(const std::string& path, const Picture& picture, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr)) {
        error = path + ": " + image.message;
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool keep = argc == 5 && std::string(argv[3]) == "--keep";
    if (argc != 3 && !keep) {
        std::fprintf(stderr, "usage: %s SHOT.xwd PICTURE.png [--keep SHOT.png]\n", argv[0]);
        return 2;
    }
    Picture shot, expected;
    std::string error;
    // The order matters: the dump is kept before the expected picture is read, so it is there to
    // look at even when that picture is missing. The first failure stops the chain and leaves its
    // message in error.
    if (!ReadXwd(argv[1], shot, error) || (keep && !WritePng(argv[4], shot, error)) ||
        !ReadPng(argv[2], expected, error)) {
        std::fprintf(stderr, "xwd_compare: %s\n", error.c_str());
        return 2;
    }
    // The loop below indexes both pictures by the dump's size, so the sizes must agree first.
    if (shot.width != expected.width || shot.height != expected.height) {
        std::printf("%s is %u x %u, %s %u x %u\n", argv[1], shot.width, shot.height, argv[2], expected.width,
                    expected.height);
        return 1;
    }
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < size_t(shot.width) * shot.height; ++i) {
        if (shot.rgb[i * 3] == expected.rgb[i * 3] && shot.rgb[i * 3 + 1] == expected.rgb[i * 3 + 1] &&
            shot.rgb[i * 3 + 2] == expected.rgb[i * 3 + 2])
            continue;
        // Only the first difference finds the count still at 0, so first keeps the topmost, then
        // leftmost, differing pixel.
        if (differing++ == 0) first = i;
    }
    if (differing == 0) return 0;
    const uint8_t* a = &shot.rgb[first * 3];
    const uint8_t* b = &expected.rgb[first * 3];
    // The index turns back into column and row: 1605 in a picture 800 wide is (5, 2).
    std::printf("%zu pixels differ; the first at (%zu, %zu): %02x%02x%02x, expected %02x%02x%02x\n", differing,
                first % shot.width, first / shot.width, a[0], a[1], a[2], b[0], b[1], b[2]);
    return 1;
}
