/*
 * Gives stdio-style access to loose files and archived entries through one handle type.
 * MountArchive decodes and checks a directory and fills m_entries under upper-cased names; Open
 * tries the disk first, then looks up the normalised name there. A handle holds either a FILE, to
 * which calls are passed on, or a pointer into an archive's mapping, whose bytes are unscrambled
 * as they are read. Such a pointer is valid only while the PakInterface that mounted the archive
 * lives. The Pak* functions forward to the registered instance, or use stdio when there is none.
 */
#include "data/PakInterface.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>

#include "data/PakFormat.h"
#include "platform/DirectorySearch.h"
#include "platform/FileSystem.h"
#include "platform/MappedFile.h"

namespace {

std::atomic<PakInterfaceBase*> gSharedPakInterface{nullptr};

// Touches ASCII letters only and ignores the locale. Mounting and NormalizeName both use it, so
// stored keys and looked-up names agree.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string UpperCase(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = UpperAscii(c);
    return out;
}

// Reads the directory straight from the mapping, bounded by the file size.
class DirectoryReader {
public:
    DirectoryReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    // Assembles a little-endian number: the plain bytes 2C 01 give 300. The size check comes
    // before any read, so a failure leaves value and position as they were, and m_pos never passes
    // m_size, which keeps the subtraction from wrapping.
    bool Get(uint64_t& value, int bytes) {
        if (m_size - m_pos < static_cast<size_t>(bytes)) return false;
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<uint64_t>(m_data[m_pos++] ^ kPakScrambleKey) << (8 * i);
        return true;
    }
    bool GetName(std::string& name, size_t length) {
        if (m_size - m_pos < length) return false;
        name.resize(length);
        for (size_t i = 0; i < length; ++i)
            name[i] = static_cast<char>(m_data[m_pos++] ^ kPakScrambleKey);
        return true;
    }
    size_t Position() const { return m_pos; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

bool LooseFileTime(const std::string& name, uint64_t& fileTime) {
    platform::FileInfo info;
    // A directory counts as no file, so PakInterface::GetFileTime goes on to the archive entries.
    if (!platform::GetFileInfo(name, info) || info.isDirectory) return false;
    fileTime = info.fileTime;
    return true;
}

// Archived files are read-only, so an exact match is required: "r+" and "w" are refused. The three
// accepted modes behave alike on an archived file.
bool ArchivedModeAllowed(const char* mode) {
    return std::strcmp(mode, "r") == 0 || std::strcmp(mode, "rb") == 0 || std::strcmp(mode, "rt") == 0;
}

void FillFindData(const PakEntry& entry, const std::string& key, size_t tailLength,
                  PakFindFileData* data) {
    if (!data) return;
    size_t tail = std::min(tailLength, key.size());
    // Looks for a separator only in the key's last tailLength characters, the part matched by the
    // pattern after its '*'. With the tail ".TXT", the key "DATA\A.TXT" has none there and is
    // reported as a file.
    bool directory = key.find('\\', key.size() - tail) != std::string::npos;
    data->attributes = directory ? kPakAttributeDirectory : 0;
    size_t slash = entry.name.find_last_of('\\');
    // Reports the last component in its stored spelling, not the upper-cased key.
    data->fileName = slash == std::string::npos ? entry.name : entry.name.substr(slash + 1);
    data->fileSizeLow = entry.size;
    data->creationTime = data->lastAccessTime = data->lastWriteTime = entry.fileTime;
}

void FillFindData(const platform::FileInfo& info, PakFindFileData* data) {
    if (!data) return;
    data->attributes = info.isDirectory ? kPakAttributeDirectory : 0;
    data->fileName = info.name;
    data->fileSizeLow = static_cast<uint32_t>(info.size);
    data->creationTime = data->lastAccessTime = data->lastWriteTime = info.fileTime;
}

// A pattern matches archive keys only through its first '*': the text before it is a prefix, the
// text after it is nothing, ".*", or a suffix.
bool KeyMatches(const std::string& pattern, const std::string& key) {
    size_t star = pattern.find('*');
    // Without a '*' no archive key matches, so a plain name is left to the disk search.
    if (star == std::string::npos) return false;
    if (key.compare(0, star, pattern, 0, star) != 0 || key.size() < star) return false;
    size_t restLength = pattern.size() - star - 1;
    if (restLength == 0 || pattern.compare(star + 1, std::string::npos, ".*") == 0) return true;
    // The suffix may not overlap the prefix.
    if (key.size() < star + restLength) return false;
    // The '*' also spans separators: "DATA\*.TXT" matches both "DATA\A.TXT" and "DATA\SUB\B.TXT".
    return key.compare(key.size() - restLength, restLength, pattern, star + 1, restLength) == 0;
}

}  // namespace

// Defined here because unique_ptr needs the complete DirectorySearch type to delete it, and the
// header only declares that type.
PakFindData::~PakFindData() = default;

PakInterfaceBase* GetSharedPakInterface() { return gSharedPakInterface.load(std::memory_order_acquire); }

PakInterface::PakInterface() {
    PakInterfaceBase* expected = nullptr;
    // Succeeds only while the pointer is null, so a second instance does not replace the first.
    // The destructor's exchange likewise clears the pointer only if it holds that instance's own
    // address.
    gSharedPakInterface.compare_exchange_strong(expected, this);
}

PakInterface::~PakInterface() {
    // Withdraw the address so that no wrapper calls into a dead instance.
    PakInterfaceBase* expected = this;
    gSharedPakInterface.compare_exchange_strong(expected, nullptr);
}

// Collects everything in local variables and touches the members only after the last check. Each
// early return therefore releases the new mapping and leaves m_archives and m_entries unchanged.
bool PakInterface::MountArchive(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "PakInterface::MountArchive: '" + path + "' " + why;
        return false;
    };
    auto archive = std::make_unique<PakArchive>();
    archive->path = path;
    archive->file = std::make_unique<platform::MappedFile>();
    if (!archive->file->Open(path)) return fail("cannot be opened and mapped");
    const uint8_t* data = archive->file->Data();
    const size_t fileSize = archive->file->Size();
    DirectoryReader reader(data, fileSize);

    uint64_t magic = 0, version = 0;
    if (!reader.Get(magic, 4) || !reader.Get(version, 4))
        return fail("has " + std::to_string(fileSize) + " bytes, the header needs 8");
    if (magic != kPakMagic) return fail("is not an archive (wrong magic)");
    if (version != kPakVersion)
        return fail("has version " + std::to_string(version) + ", expected " + std::to_string(kPakVersion));

    std::vector<PakEntry> entries;
    // Counts from the end of the directory, whose position is unknown until its end mark has been
    // read. Files of 10 and 20 bytes get starts 0 and 10; if the directory ends at 50, the loop
    // below turns them into 50 and 60.
    uint64_t offset = 0;
    for (;;) {
        uint64_t flags = 0, length = 0, size = 0, time = 0;
        std::string name;
        if (!reader.Get(flags, 1)) return fail("directory runs past the end of the file");
        // The end mark is a lone flags byte, so this test must come before the name length is
        // read.
        if (flags & kPakEndOfDirectory) break;
        if (!reader.Get(length, 1) || !reader.GetName(name, static_cast<size_t>(length)) ||
            !reader.Get(size, 4) || !reader.Get(time, 8))
            return fail("directory runs past the end of the file");
        PakEntry entry;
        // Stays valid when the archive moves into m_archives, because moving the unique_ptr does
        // not move the object it owns.
        entry.archive = archive.get();
        entry.name = std::move(name);
        entry.fileTime = time;
        entry.start = offset;
        entry.size = static_cast<uint32_t>(size);
        offset += size;  // at most 2^32 per entry and fewer entries than bytes: no overflow
        entries.push_back(std::move(entry));
    }
    const uint64_t directoryEnd = reader.Position();
    for (PakEntry& entry : entries) {
        entry.start += directoryEnd;
        // The sum is 64-bit, so it cannot wrap. Open and Read rely on this check and do not
        // compare with the file size again.
        uint64_t end = entry.start + entry.size;
        if (end > fileSize)
            return fail("entry '" + entry.name + "' ends at " + std::to_string(end) + ", file has " +
                        std::to_string(fileSize) + " bytes");
    }

    m_archives.push_back(std::move(archive));
    for (PakEntry& entry : entries) {
        std::string key = UpperCase(entry.name);
        // The last entry for a key wins, within one archive and across mounts. The archive of a
        // replaced entry stays in m_archives, so handles already open on it keep their bytes.
        m_entries[key] = std::move(entry);
    }
    return true;
}

void PakInterface::NormalizeName(const std::string& name, std::string& out) {
    out.clear();
    size_t i = 0;
    // Only a name that starts with a separator is treated as absolute. With the current folder
    // "/game", "/game/data/a.txt" becomes "DATA\A.TXT".
    if (!name.empty() && IsSeparator(name[0])) {
        std::string cwd = std::filesystem::current_path().string();
        // The closing separator makes the comparison stop at a whole component; otherwise
        // "/gamedata/x" would count as lying below "/game".
        if (cwd.empty() || !IsSeparator(cwd.back())) cwd += '/';
        bool below = name.size() >= cwd.size();
        for (size_t k = 0; below && k < cwd.size(); ++k) {
            char a = name[k], b = cwd[k];
            below = (IsSeparator(a) && IsSeparator(b)) || UpperAscii(a) == UpperAscii(b);
        }
        if (below) i = cwd.size();
    }
    out.reserve(name.size() - i);
    while (i < name.size()) {
        char c = name[i];
        if (IsSeparator(c)) {
            // A run of separators leaves a single '\'. A leading one is kept when the name is not
            // below the current folder.
            if (out.empty() || out.back() != '\\') out += '\\';
            ++i;
            continue;
        }
        // ".." is applied only as a whole component after a separator, so "A..B" and a leading
        // ".." are copied as they are.
        bool afterSeparator = !out.empty() && out.back() == '\\';
        bool dotDot = c == '.' && i + 1 < name.size() && name[i + 1] == '.' &&
                      (i + 2 == name.size() || IsSeparator(name[i + 2]));
        if (afterSeparator && dotDot) {
            // Drop the previous component and its separator, and the separator after "..".
            size_t previous = out.size() >= 2 ? out.find_last_of('\\', out.size() - 2) : std::string::npos;
            // For "data/x/../a.txt", out is "DATA\X\" here and is cut to "DATA\". With only one
            // component before the "..", nothing is left: "a/../b" gives "B".
            out.resize(previous == std::string::npos ? 0 : previous + 1);
            i += 2;
            while (i < name.size() && IsSeparator(name[i])) ++i;
            continue;
        }
        out += UpperAscii(c);
        ++i;
    }
}

FILE* OpenDiskFile(const std::string& name, const char* mode) {
    std::string path = platform::ToPosixPath(name);
    if (FILE* f = std::fopen(path.c_str(), mode)) return f;
    std::string found = platform::FindPathCaseInsensitive(path);
    // If the search gives back the same path, a second attempt would only repeat the one that
    // failed.
    if (found.empty() || found == path) return nullptr;
    return std::fopen(found.c_str(), mode);
}

PakFileHandle* PakInterface::Open(const std::string& name, const char* mode) {
    // The disk comes first, so a loose file hides an archived one of the same name.
    if (FILE* f = OpenDiskFile(name, mode)) {
        auto* handle = new PakFileHandle;
        handle->file = f;
        return handle;
    }
    if (!ArchivedModeAllowed(mode)) return nullptr;
    std::string key;
    NormalizeName(name, key);
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return nullptr;
    const PakEntry& entry = it->second;
    auto* handle = new PakFileHandle;
    // Points straight into the mapping without copying; the bytes stay scrambled until a read
    // method decodes them.
    handle->data = entry.archive->file->Data() + entry.start;
    handle->size = entry.size;
    return handle;
}

int PakInterface::Close(PakFileHandle* handle) {
    if (!handle) return 0;
    // For an archived file only the handle is freed, since the mapping belongs to the archive.
    if (handle->file) std::fclose(handle->file);
    delete handle;
    return 0;
}

int PakInterface::Seek(PakFileHandle* handle, long offset, int origin) {
    if (handle->file) return std::fseek(handle->file, offset, origin);
    // Clamp the offset first so that the sum cannot overflow.
    int64_t delta = std::clamp<int64_t>(offset, -(int64_t{1} << 33), int64_t{1} << 33);
    // Any origin other than SEEK_CUR and SEEK_END counts from the start. The result is clamped to
    // the file, unlike fseek: at position 90 of 100, moving on by 20 gives 100 and still returns
    // 0.
    int64_t base = origin == SEEK_CUR ? handle->position : origin == SEEK_END ? handle->size : 0;
    handle->position = static_cast<uint32_t>(std::clamp<int64_t>(base + delta, 0, handle->size));
    return 0;
}

long PakInterface::Tell(PakFileHandle* handle) {
    if (handle->file) return std::ftell(handle->file);
    return static_cast<long>(handle->position);
}

size_t PakInterface::Read(void* buffer, size_t size, size_t count, PakFileHandle* handle) {
    if (handle->file) return std::fread(buffer, size, count, handle->file);
    if (size == 0) return 0;
    // Cannot wrap, because no method moves position beyond size.
    size_t remaining = handle->size - handle->position;
    // size x count may not fit size_t; compare by division instead.
    size_t bytes = count > remaining / size ? remaining : size * count;
    const uint8_t* from = handle->data + handle->position;
    auto* to = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i < bytes; ++i) to[i] = from[i] ^ kPakScrambleKey;
    handle->position += static_cast<uint32_t>(bytes);
    // Counts whole elements only, as fread does. With 10 bytes left, a request for 5 elements of 4
    // bytes copies all 10, moves to the end and returns 2.
    return bytes / size;
}

int PakInterface::GetChar(PakFileHandle* handle) {
    if (handle->file) return std::fgetc(handle->file);
    while (handle->position < handle->size) {
        int c = handle->data[handle->position++] ^ kPakScrambleKey;
        // Drops every carriage return, so "\r\n" reads as "\n". Read, by contrast, delivers such
        // bytes unchanged.
        if (c != '\r') return c;
    }
    return EOF;
}

int PakInterface::UngetChar(int c, PakFileHandle* handle) {
    if (handle->file) return std::ungetc(c, handle->file);
    // Only steps back one byte: c is not stored, so the next read gives the archive's own byte
    // whatever c was.
    if (handle->position > 0) --handle->position;
    return c;
}

char* PakInterface::GetLine(char* buffer, int count, PakFileHandle* handle) {
    if (handle->file) return std::fgets(buffer, count, handle->file);
    if (count <= 0) return nullptr;
    int stored = 0;
    // One place is kept for the terminator. Skipped carriage returns use up no room in the buffer.
    while (stored < count - 1 && handle->position < handle->size) {
        char c = static_cast<char>(handle->data[handle->position++] ^ kPakScrambleKey);
        if (c == '\r') continue;
        buffer[stored++] = c;
        if (c == '\n') break;
    }
    buffer[stored] = '\0';
    // Null means the end was reached with nothing stored. A blank line is not the end, as its line
    // feed is stored.
    return (stored == 0 && handle->position >= handle->size) ? nullptr : buffer;
}

int PakInterface::AtEnd(PakFileHandle* handle) {
    if (handle->file) return std::feof(handle->file);
    // True as soon as the last byte has been read, whereas feof turns true only after a read has
    // tried to go past the end.
    return handle->position >= handle->size ? 1 : 0;
}

PakFindData* PakInterface::FindFirst(const std::string& pattern, PakFindFileData* data) {
    auto search = std::make_unique<PakFindData>();
    NormalizeName(pattern, search->pattern);
    // The disk search starts only if no archive entry matches. The caller owns the returned search
    // and ends it with FindClose; a search without a match is freed here.
    if (SearchArchive(search.get(), m_entries.begin(), data) || StartDiskSearch(search.get(), data))
        return search.release();
    return nullptr;
}

bool PakInterface::FindNext(PakFindData* search, PakFindFileData* data) {
    if (!search) return false;
    // A set disk member means the archive part is over.
    if (search->disk) {
        platform::FileInfo info;
        if (!search->disk->Next(info)) return false;
        FillFindData(info, data);
        return true;
    }
    // Resumes after the last reported key rather than from a stored iterator. Once the archive has
    // no more matches, the disk search begins, and names already reported are not filtered out.
    auto last = m_entries.find(search->lastKey);
    if (last != m_entries.end() && SearchArchive(search, std::next(last), data)) return true;
    return StartDiskSearch(search, data);
}

bool PakInterface::FindClose(PakFindData* search) {
    delete search;
    return true;
}

bool PakInterface::SearchArchive(PakFindData* search,
                                 std::map<std::string, PakEntry>::const_iterator from,
                                 PakFindFileData* data) {
    size_t star = search->pattern.find('*');
    if (star == std::string::npos) return false;
    // Visits keys in the map's sorted order, which lets FindNext continue from lastKey.
    for (auto it = from; it != m_entries.end(); ++it) {
        if (!KeyMatches(search->pattern, it->first)) continue;
        FillFindData(it->second, it->first, search->pattern.size() - star - 1, data);
        search->lastKey = it->first;
        return true;
    }
    return false;
}

bool PakInterface::StartDiskSearch(PakFindData* search, PakFindFileData* data) {
    // Setting this also makes later FindNext calls go to the disk.
    search->disk = std::make_unique<platform::DirectorySearch>();
    platform::FileInfo info;
    if (!search->disk->First(search->pattern, info)) return false;
    FillFindData(info, data);
    return true;
}

PakFileHandle* PakOpen(const std::string& name, const char* mode) {
    if (PakInterfaceBase* pak = GetSharedPakInterface()) return pak->Open(name, mode);
    FILE* f = OpenDiskFile(name, mode);
    if (!f) return nullptr;
    // The same handle type as PakInterface::Open gives for a loose file, so an instance created
    // later can work with it.
    auto* handle = new PakFileHandle;
    handle->file = f;
    return handle;
}

int PakClose(PakFileHandle* handle) {
    if (PakInterfaceBase* pak = GetSharedPakInterface()) return pak->Close(handle);
    if (!handle) return 0;
    int result = handle->file ? std::fclose(handle->file) : 0;
    delete handle;
    return result;
}

int PakSeek(PakFileHandle* handle, long offset, int origin) {
    if (PakInterfaceBase* pak = GetSharedPakInterface()) return pak->Seek(handle, offset, origin);
    // With no instance there is no archive data to use, so a handle without a FILE gives the
    // failure value. The functions below follow the same pattern.
    return handle && handle->file ? std::fseek(handle->file, offset, origin) : -1;
}

long PakTell(PakFileHandle* handle) {
    if (PakInterfaceBase* pak = GetSharedPakInterface()) return pak->Tell(handle);
    return handle && handle->file ? std::ftell(handle->file) : -1;
}

size_t PakRead(void* buffer, size_t size, size_t count, PakFileHandle* handle) {
    if (PakInterfaceBase* pak = GetSharedPakInterface()) return pak->Read(buffer, size, count, handle);
    return handle && handle->file ? std::fread(buffer, size, count, handle->file) : 0;
}

int PakGetChar(PakFileHandle* handle) {
    if (PakInterfaceBase* pak = GetSharedPakInterface()) return pak->GetChar(handle);
    return handle && handle->file ? std::fgetc(handle->file) : EOF;
}

int PakUngetChar(int c, PakFileHandle* handle) {
    if (PakInterfaceBase* pak = GetSharedPakInterface()) return pak->UngetChar(c, handle);
    return handle && handle->file ? std::ungetc(c, handle->file) : EOF;
}

char* PakGetLine(char* buffer, int count, PakFileHandle* handle) {
    if (PakInterfaceBase* pak = GetSharedPakInterface()) return pak->GetLine(buffer, count, handle);
    return handle && handle->file ? std::fgets(buffer, count, handle->file) : nullptr;
}

bool PakInterfaceBase::GetFileTime(const std::string& name, uint64_t& fileTime) { return LooseFileTime(name, fileTime); }

bool PakInterface::GetFileTime(const std::string& name, uint64_t& fileTime) {
    // Loose before archived, the same order as in Open.
    if (PakInterfaceBase::GetFileTime(name, fileTime)) return true;
    std::string key;
    NormalizeName(name, key);
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return false;
    fileTime = it->second.fileTime;
    return true;
}

bool PakGetFileTime(const std::string& name, uint64_t& fileTime) {
    if (PakInterfaceBase* pak = GetSharedPakInterface()) return pak->GetFileTime(name, fileTime);
    return LooseFileTime(name, fileTime);
}

int PakAtEnd(PakFileHandle* handle) {
    if (PakInterfaceBase* pak = GetSharedPakInterface()) return pak->AtEnd(handle);
    // A handle without a FILE counts as at its end, so a loop that reads until the end stops.
    return handle && handle->file ? std::feof(handle->file) : 1;
}
