// makepak FOLDER ARCHIVE: packs every file below FOLDER into ARCHIVE, named by its path relative to
// FOLDER with '\' separators, in sorted order so the same folder always gives the same archive.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/FileUtil.h"
#include "data/PakWriter.h"
#include "platform/DirectorySearch.h"

namespace fs = std::filesystem;

// Lists the regular files below the folder, sorts their relative names, feeds each file's bytes
// and time to a PakWriter, and only then builds and writes the archive. The whole archive is held
// in memory, and a failure while reading or adding returns before the write, leaving an existing
// archive as it was. Exit code 2 means wrong arguments, 1 a failed run.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: makepak FOLDER ARCHIVE\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const std::string archive = argv[2];
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        std::fprintf(stderr, "makepak: '%s' is not a folder\n", folder.c_str());
        return 1;
    }
    std::vector<std::string> names;
    // The error_code overloads report through ec instead of throwing; a failed increment ends the
    // loop and is reported below.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // generic_string gives '/' on every platform, which the replacement below relies on.
        if (it->is_regular_file(ec)) names.push_back(fs::relative(it->path(), folder, ec).generic_string());
    }
    if (ec) {
        std::fprintf(stderr, "makepak: cannot list '%s': %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }
    // Directory iteration order is unspecified.
    std::sort(names.begin(), names.end());

    PakWriter writer;
    for (const std::string& name : names) {
        const std::string path = (folder / name).string();
        std::string bytes;
        platform::FileInfo info;
        if (!ReadFileToString(path, bytes) || !platform::GetFileInfo(path, info)) {
            std::fprintf(stderr, "makepak: cannot read '%s'\n", path.c_str());
            return 1;
        }
        // A copy, because name is still the path on disk: "a/b.png" is stored as "a\b.png".
        std::string stored = name;
        std::replace(stored.begin(), stored.end(), '/', '\\');
        std::string error;
        if (!writer.AddFile(stored, std::move(bytes), info.fileTime, &error)) {
            std::fprintf(stderr, "makepak: %s\n", error.c_str());
            return 1;
        }
    }
    const std::string image = writer.Build();
    if (!WriteBufferToFile(archive, image.data(), image.size())) {
        std::fprintf(stderr, "makepak: cannot write '%s'\n", archive.c_str());
        return 1;
    }
    std::printf("makepak: %zu files, %zu bytes -> %s\n", names.size(), image.size(), archive.c_str());
    return 0;
}
