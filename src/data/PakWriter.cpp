/*
 * Collects files in memory and writes them as one archive image: header, directory, end mark, then
 * the data.
 */
#include "data/PakWriter.h"

#include "data/PakFormat.h"

namespace {

void PutBytes(std::string& out, uint64_t value, int count) {
    for (int i = 0; i < count; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

bool PakWriter::AddFile(const std::string& name, std::string data, uint64_t fileTime,
                        std::string* error) {
    // The directory stores the length in one byte, so a length of 300 would be written as 44.
    if (name.empty() || name.size() > 255) {
        if (error) *error = "PakWriter: name '" + name + "' must have 1 to 255 bytes";
        return false;
    }
    if (data.size() > 0xFFFFFFFFull) {
        if (error) *error = "PakWriter: file '" + name + "' is 4 GiB or larger";
        return false;
    }
    m_files.push_back({name, std::move(data), fileTime});
    return true;
}

std::string PakWriter::Build() const {
    std::string out;
    PutBytes(out, kPakMagic, 4);
    PutBytes(out, kPakVersion, 4);
    for (const File& f : m_files) {
        out.push_back(0);
        out.push_back(static_cast<char>(f.name.size()));
        out += f.name;
        PutBytes(out, f.data.size(), 4);
        PutBytes(out, f.fileTime, 8);
    }
    out.push_back(static_cast<char>(kPakEndOfDirectory));
    // No start offsets are stored: the reader adds up the sizes, so this loop must follow the
    // directory's order.
    for (const File& f : m_files) out += f.data;
    // Comes last so that it covers header, directory and data alike.
    for (char& c : out) c = static_cast<char>(c ^ kPakScrambleKey);
    return out;
}
