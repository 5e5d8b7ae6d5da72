// The GIF decoder over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "render/ImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<ImageData> image = DecodeGIF(data, size);
    if (image) {
        // Touch every pixel: a wrong size would show here under the sanitizers.
        volatile uint32_t sum = 0;
        for (size_t i = 0; i < image->GetPixelCount(); ++i) sum = sum + image->GetBits()[i];
    }
    return 0;
}
