// The image decoders over arbitrary bytes; the first byte picks the decoder.
#include <cstddef>
#include <cstdint>

#include "render/ImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t* bytes = data + 1;
    size_t n = size - 1;
    std::unique_ptr<ImageData> image;
    switch (data[0] % 4) {
        case 0: image = DecodeGIF(bytes, n); break;
        case 1: image = DecodeTGA(bytes, n); break;
        case 2: image = DecodePNG(bytes, n); break;
        default: image = DecodeJPEG(bytes, n); break;
    }
    if (image) {
        // Touch every pixel: a wrong size would show here under the sanitizers.
        volatile uint32_t sum = 0;
        for (size_t i = 0; i < image->GetPixelCount(); ++i) sum = sum + image->GetBits()[i];
    }
    return 0;
}
