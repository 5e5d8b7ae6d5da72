// Arbitrary bytes mounted as an archive; every entry the directory names is then read through
// every access path. A mount may refuse, but must never read outside the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "data/PakFormat.h"
#include "data/PakInterface.h"
#include "fuzz/FuzzSupport.h"

namespace {

// The names the directory lists, read independently of the mount, up to the first overrun.
std::vector<std::string> ListedNames(const uint8_t* data, size_t size) {
    std::vector<std::string> names;
    size_t pos = 8;
    while (pos < size && !((data[pos] ^ kPakScrambleKey) & kPakEndOfDirectory) && pos + 1 < size) {
        size_t length = data[pos + 1] ^ kPakScrambleKey;
        pos += 2;
        if (size - pos < length + 12) break;
        std::string name;
        for (size_t i = 0; i < length; ++i) name.push_back(static_cast<char>(data[pos + i] ^ kPakScrambleKey));
        pos += length + 12;
        // Names that would reach outside the scratch folder on disk are not opened.
        if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find("..") != std::string::npos) continue;
        names.push_back(name);
    }
    return names;
}

void Exercise(PakInterface& pak, const std::string& name, size_t fileSize) {
    PakFileHandle* handle = pak.Open(name, "rb");
    if (!handle) return;
    if (handle->file) {  // a loose file of that name: not ours to read
        pak.Close(handle);
        return;
    }
    if (handle->size > fileSize) __builtin_trap();
    char buffer[64];
    size_t total = 0;
    while (size_t n = pak.Read(buffer, 1, sizeof buffer, handle)) total += n;
    if (total != handle->size || !pak.AtEnd(handle)) __builtin_trap();
    pak.Seek(handle, -3, SEEK_END);
    pak.UngetChar('x', handle);
    while (pak.GetChar(handle) != EOF) {
    }
    pak.Seek(handle, 0, SEEK_SET);
    while (pak.GetLine(buffer, sizeof buffer, handle)) {
    }
    pak.Seek(handle, 1, SEEK_SET);
    pak.Read(buffer, 3, 5, handle);
    pak.Close(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::ScratchFile("fuzz.pak");
    fuzz::WriteBytes(path, data, size);
    PakInterface pak;
    std::string error;
    if (pak.MountArchive(path, &error)) {
        for (const std::string& name : ListedNames(data, size)) Exercise(pak, name, size);
        PakFindFileData found;
        if (PakFindData* search = pak.FindFirst("*", &found)) {
            for (int i = 0; i < 10000 && pak.FindNext(search, &found); ++i) {
            }
            pak.FindClose(search);
        }
    } else if (error.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    return 0;
}
