#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Builds an archive image in memory in the layout PakInterface mounts.
class PakWriter {
public:
    // False, with a reason in `error`, when the name does not fit a directory entry (1 to 255 bytes)
    // or the data are 4 GiB or more.
    [[nodiscard]] bool AddFile(const std::string& name, std::string data, uint64_t fileTime,
                               std::string* error = nullptr);
    // The scrambled archive.
    std::string Build() const;

private:
    struct File {
        std::string name;
        std::string data;
        uint64_t fileTime;
    };
    std::vector<File> m_files;
};
