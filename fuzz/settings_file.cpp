// The "settings.xml" reader over arbitrary bytes. Whatever it accepts, writing it back and reading
// that again must give the same file: a start must never change the user's settings by itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "core/FileUtil.h"
#include "app/ToviAppBase.h"
#include "data/Parser.h"

namespace {

const std::string& ScratchFolder() {
    static const std::string folder = [] {
        const auto path = std::filesystem::temp_directory_path() /
                          ("corvane_fuzz_settings_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path);
        return path.string() + "/";
    }();
    return folder;
}

std::string ReadBack() {
    std::ifstream in(ScratchFolder() + "settings.xml", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        SetParserErrorHandler([](const std::wstring&, const std::wstring&) {});
        SetAppDataFolder(ScratchFolder());
        return true;
    }();
    (void)ready;
    {
        std::ofstream out(ScratchFolder() + "settings.xml", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string first;
    {
        ToviAppBase app;
        app.ReadSettings();  // reads the input and writes it back
        first = ReadBack();
    }
    ToviAppBase again;
    again.ReadSettings();
    if (ReadBack() != first) std::abort();
    return 0;
}
