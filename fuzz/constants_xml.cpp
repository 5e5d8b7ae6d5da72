// The "constants.xml" reader over arbitrary bytes: XML, attribute order and every definition
// evaluated as an expression over the global value table.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/CriticalSection.h"
#include "data/Constants.h"
#include "data/GlobalValues.h"
#include "data/Parser.h"

namespace {

const std::string& ScratchPath() {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("corvane_fuzz_constants_" + std::to_string(std::random_device{}())))
            .string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        SetParserErrorHandler([](const std::wstring&, const std::wstring&) {});
        return true;
    }();
    (void)quiet;
    {
        std::ofstream out(ScratchPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Constants constants(ScratchPath());
    // Each input starts from an empty table, so runs do not depend on each other.
    CriticalSectionGuard guard(gGlobalValues.GetLock());
    gGlobalValues.GetMapLocked().clear();
    return 0;
}
