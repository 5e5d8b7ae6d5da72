// JPEG through libjpeg. Its errors arrive by longjmp, so the functions that call setjmp hold only
// plain data; every C++ object they fill lives in the caller's frame.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "render/ImageFile.h"

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

void ErrorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    longjmp(errors->jump, 1);
}

void SilentMessage(j_common_ptr) {}

// A real progressive file has about ten scans; each scan costs a pass over the whole coefficient
// buffer, so a crafted file with thousands of them would keep the decoder busy for a long time.
constexpr int kMaxScans = 1000;
// Above what the largest accepted picture needs (three full-resolution coefficient planes of
// kMaxPixels); past it the library refuses rather than growing.
constexpr long kMaxMemory = 256L * 1024 * 1024;

void StopAfterTooManyScans(j_common_ptr info) {
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
        info->err->error_exit(info);
}

[[nodiscard]] bool DecodeInto(const uint8_t* bytes, size_t size, ImageData* image, uint8_t* row) {
    jpeg_decompress_struct info;
    ErrorManager errors;
    jpeg_progress_mgr progress{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = ErrorExit;
    errors.base.output_message = SilentMessage;
    progress.progress_monitor = StopAfterTooManyScans;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.progress = &progress;
    info.mem->max_memory_to_use = kMaxMemory;
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Grey and colour only: CMYK and other layouts have no faithful 0xRRGGBB form here.
    // Sizes are checked before decompression starts: a damaged header could otherwise make the
    // library set up buffers for a whole huge picture.
    if ((info.num_components != 1 && info.num_components != 3) || info.image_width > ImageData::kMaxDimension ||
        info.image_height > ImageData::kMaxDimension ||
        static_cast<size_t>(info.image_width) * info.image_height > ImageData::kMaxPixels) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    int components = info.output_components;
    if ((components != 1 && components != 3) || info.output_width > ImageData::kMaxDimension ||
        info.output_height > ImageData::kMaxDimension ||
        !image->Allocate(static_cast<int>(info.output_width), static_cast<int>(info.output_height))) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    uint32_t* bits = image->GetBits();
    const size_t width = info.output_width;
    while (info.output_scanline < info.output_height) {
        size_t y = info.output_scanline;
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
        uint32_t* out = bits + y * width;
        for (size_t x = 0; x < width; ++x) {
            if (components == 3) {
                const uint8_t* p = row + x * 3;
                out[x] = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
            } else {
                uint32_t v = row[x];
                out[x] = 0xFF000000u | (v << 16) | (v << 8) | v;
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool EncodeInto(int width, int height, const uint32_t* pixels, uint8_t* row, unsigned char** buffer,
                unsigned long* length) {
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = ErrorExit;
    errors.base.output_message = SilentMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, length);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 80, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < height; ++y) {
        const uint32_t* in = pixels + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            row[x * 3] = static_cast<uint8_t>(in[x] >> 16);
            row[x * 3 + 1] = static_cast<uint8_t>(in[x] >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(in[x]);
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::unique_ptr<ImageData> DecodeJPEG(const uint8_t* bytes, size_t size) {
    if (size == 0) return nullptr;
    auto image = std::make_unique<ImageData>();
    auto row = std::make_unique<uint8_t[]>(static_cast<size_t>(ImageData::kMaxDimension) * 4);
    if (!DecodeInto(bytes, size, image.get(), row.get())) return nullptr;
    return image;
}

bool EncodeJPEG(int width, int height, const uint32_t* pixels, std::string& out) {
    out.clear();
    if (width <= 0 || height <= 0 || width > ImageData::kMaxDimension || height > ImageData::kMaxDimension ||
        !pixels) {
        return false;
    }
    auto row = std::make_unique<uint8_t[]>(static_cast<size_t>(width) * 3);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    bool ok = EncodeInto(width, height, pixels, row.get(), &buffer, &length);
    if (ok && buffer) out.assign(reinterpret_cast<const char*>(buffer), length);
    std::free(buffer);
    return ok && !out.empty();
}
