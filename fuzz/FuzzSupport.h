#pragma once
// What several fuzz targets share: a scratch folder of their own and a silent error hook.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "data/Parser.h"

namespace fuzz {

// One folder per process, so parallel fuzzing jobs never share files.
inline const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / ("corvane_fuzz_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

inline std::string ScratchFile(const std::string& name) { return (ScratchFolder() / name).string(); }

inline void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    WriteBytes(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Error boxes would only slow the run down: the reader's return values are what is checked.
inline void SilenceParserErrors() {
    static const bool done = [] {
        SetParserErrorHandler([](const std::wstring&, const std::wstring&) {});
        return true;
    }();
    (void)done;
}

}  // namespace fuzz
