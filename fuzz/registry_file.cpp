// The settings store's file sits in the user's folder, where anything may have changed it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto values = platform::Registry::Parse(text);
    // Whatever was read is written so that it reads back the same.
    if (platform::Registry::Parse(platform::Registry::Serialize(values)) != values) std::abort();
    return 0;
}
