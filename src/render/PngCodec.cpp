// PNG through libpng. libpng reports errors by longjmp, so the functions that call setjmp hold
// only plain data; every C++ object they fill lives in the caller's frame.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "render/ImageFile.h"

namespace {

// Cursor over bytes the caller owns. ReadFromMemory moves `position` only after its length check,
// so `position` never exceeds `size` and `size - position` cannot wrap below zero.
struct PngSource {
    const uint8_t* bytes;
    size_t size;
    size_t position;
};

// libpng calls this for each stretch of input it wants. A short buffer ends in png_error, which
// does not return but jumps to the setjmp in DecodeInto; with 10 bytes left, a request for 12
// copies nothing.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (source->size - source->position < length) png_error(png, "Read Error");
    std::memcpy(out, source->bytes + source->position, length);
    source->position += length;
}

void IgnoreWarning(png_structp, png_const_charp) {}

// Fills `image` (already constructed by the caller). Returns false on any libpng error.
[[nodiscard]] bool DecodeInto(PngSource* source, ImageData* image, png_bytep* rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnoreWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // A png_error in any call below comes back here with a nonzero value. `png` and `info` are set
    // before this point and not reassigned after it, so they are still valid to destroy.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, source, ReadFromMemory);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    // The height bound also protects `rows`, which DecodePNG allocates with kMaxDimension entries.
    if (width > ImageData::kMaxDimension || height > ImageData::kMaxDimension ||
        !image->Allocate(static_cast<int>(width), static_cast<int>(height))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Together these bring every colour type to four 8-bit channels: palette, low-depth grey and
    // transparency chunks are expanded, 16-bit samples cut to 8, opaque pictures given alpha 0xFF,
    // and grey spread over three channels.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    // Must follow the transform calls: only then does png_get_rowbytes report the size of the
    // converted row.
    png_read_update_info(png, info);
    // The rows are written straight into 4-byte pixels: any layout the transforms did not bring
    // to exactly that would write past them.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) png_error(png, "unexpected row size");
    uint32_t* bits = image->GetBits();
    // With a width of 100, row 2 starts at pixel 200, byte 800. Full row pointers let libpng merge
    // the passes of an interlaced picture in place.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = reinterpret_cast<png_bytep>(bits + static_cast<size_t>(y) * width);
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct PngSink {
    std::string* out;
};

void WriteToMemory(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    sink->out->append(reinterpret_cast<const char*>(data), length);
}

void FlushNothing(png_structp) {}

// Writes 8-bit RGBA rows to the sink; a libpng error on the way lands in the setjmp branch, which
// frees both structs and returns false.
[[nodiscard]] bool EncodeInto(PngSink* sink, int width, int height, const uint32_t* pixels) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnoreWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, sink, WriteToMemory, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color_8 significant = {8, 8, 8, 8, 8};
    png_set_sBIT(png, info, &significant);
    // The pixels lie in memory as blue, green, red, alpha: on a little-endian machine 0x80112233
    // is the bytes 33 22 11 80, and the file gets 11 22 33 80.
    png_set_bgr(png);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, reinterpret_cast<png_const_bytep>(pixels + static_cast<size_t>(y) * width));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::unique_ptr<ImageData> DecodePNG(const uint8_t* bytes, size_t size) {
    // The size test comes first because the signature comparison reads 8 bytes. It consumes
    // nothing: the source still starts at position 0, where libpng reads the signature itself.
    if (size < 8 || png_sig_cmp(bytes, 0, 8) != 0) return nullptr;
    auto image = std::make_unique<ImageData>();
    PngSource source{bytes, size, 0};
    // One row pointer per possible row, owned here rather than inside the setjmp frame.
    auto rows = std::make_unique<png_bytep[]>(ImageData::kMaxDimension);
    if (!DecodeInto(&source, image.get(), rows.get())) return nullptr;
    return image;
}

bool EncodePNG(int width, int height, const uint32_t* pixels, std::string& out) {
    out.clear();
    if (width <= 0 || height <= 0 || !pixels) return false;
    PngSink sink{&out};
    return EncodeInto(&sink, width, height, pixels);
}
