// The desktop's user-dirs file and the UTF-8 text that comes from the desktop (typed text, the
// clipboard) are outside data.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/UserFolders.h"
#include "platform/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::string desktop = platform::ParseUserDirsEntry(text, "XDG_DESKTOP_DIR", "/home/p");
    if (!desktop.empty() && desktop[0] != '/') std::abort();  // only absolute folders come out

    // Whatever the bytes, decoding gives text that encodes and decodes to itself.
    const std::wstring wide = platform::Utf8ToWide(text);
    if (platform::Utf8ToWide(platform::WideToUtf8(wide)) != wide) std::abort();
    return 0;
}
