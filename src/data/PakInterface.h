#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class MappedFile;
class DirectorySearch;
}  // namespace platform

// One mounted archive: its read-only view stays mapped while the PakInterface lives.
struct PakArchive {
    std::string path;
    std::unique_ptr<platform::MappedFile> file;
};

struct PakEntry {
    PakArchive* archive = nullptr;
    std::string name;       // as stored in the directory
    uint64_t fileTime = 0;  // 100 ns units since 1601
    uint64_t start = 0;     // from the beginning of the archive file
    uint32_t size = 0;
};

// An open file: a stdio FILE for a loose file, else the bytes of an archived one. The handle keeps
// the entry's view rather than the entry, so a later mount that replaces the entry cannot change
// what an open handle reads.
struct PakFileHandle {
    FILE* file = nullptr;
    const uint8_t* data = nullptr;  // still scrambled
    uint32_t size = 0;
    uint32_t position = 0;
};

constexpr uint32_t kPakAttributeDirectory = 0x10;

// What a directory search reports for each match.
struct PakFindFileData {
    uint32_t attributes = 0;
    std::string fileName;
    uint32_t fileSizeLow = 0;
    uint64_t creationTime = 0;
    uint64_t lastAccessTime = 0;
    uint64_t lastWriteTime = 0;
};

// A running search: the archive is searched first, then the disk.
struct PakFindData {
    std::unique_ptr<platform::DirectorySearch> disk;  // null while the archive is searched
    std::string lastKey;                              // the archive entry reported last
    std::string pattern;                              // normalised
    ~PakFindData();
};

// stdio-style access to loose files and archived ones. Origins are SEEK_SET, SEEK_CUR, SEEK_END.
class PakInterfaceBase {
public:
    virtual ~PakInterfaceBase() = default;
    virtual PakFileHandle* Open(const std::string& name, const char* mode) = 0;
    virtual int Close(PakFileHandle* handle) = 0;
    virtual int Seek(PakFileHandle* handle, long offset, int origin) = 0;
    virtual long Tell(PakFileHandle* handle) = 0;
    virtual size_t Read(void* buffer, size_t size, size_t count, PakFileHandle* handle) = 0;
    virtual int GetChar(PakFileHandle* handle) = 0;
    virtual int UngetChar(int c, PakFileHandle* handle) = 0;
    virtual char* GetLine(char* buffer, int count, PakFileHandle* handle) = 0;
    virtual int AtEnd(PakFileHandle* handle) = 0;
    // Null when nothing matches.
    virtual PakFindData* FindFirst(const std::string& pattern, PakFindFileData* data) = 0;
    virtual bool FindNext(PakFindData* search, PakFindFileData* data) = 0;
    virtual bool FindClose(PakFindData* search) = 0;
    // When the file was last written, in 100 ns units since 1601: a loose file's time; false when
    // there is no such file. An archive adds its entries' stored times.
    virtual bool GetFileTime(const std::string& name, uint64_t& fileTime);
};

// Loose files first, then the mounted archives. The first instance constructed becomes the
// process-wide one that the Pak* functions use.
class PakInterface : public PakInterfaceBase {
public:
    PakInterface();
    ~PakInterface() override;
    PakInterface(const PakInterface&) = delete;
    PakInterface& operator=(const PakInterface&) = delete;

    // Refuses a damaged archive as a whole (nothing of it becomes visible) and says why in
    // `error`; archives mounted before stay usable.
    [[nodiscard]] bool MountArchive(const std::string& path, std::string* error = nullptr);

    // The directory key of a name: separators folded to one '\', ".." applied, upper case, and
    // an absolute name below the current folder made relative to it.
    static void NormalizeName(const std::string& name, std::string& out);

    PakFileHandle* Open(const std::string& name, const char* mode) override;
    int Close(PakFileHandle* handle) override;
    int Seek(PakFileHandle* handle, long offset, int origin) override;
    long Tell(PakFileHandle* handle) override;
    size_t Read(void* buffer, size_t size, size_t count, PakFileHandle* handle) override;
    int GetChar(PakFileHandle* handle) override;
    int UngetChar(int c, PakFileHandle* handle) override;
    char* GetLine(char* buffer, int count, PakFileHandle* handle) override;
    int AtEnd(PakFileHandle* handle) override;
    PakFindData* FindFirst(const std::string& pattern, PakFindFileData* data) override;
    bool FindNext(PakFindData* search, PakFindFileData* data) override;
    bool FindClose(PakFindData* search) override;
    bool GetFileTime(const std::string& name, uint64_t& fileTime) override;

private:
    bool SearchArchive(PakFindData* search, std::map<std::string, PakEntry>::const_iterator from,
                       PakFindFileData* data);
    bool StartDiskSearch(PakFindData* search, PakFindFileData* data);

    std::vector<std::unique_ptr<PakArchive>> m_archives;
    std::map<std::string, PakEntry> m_entries;  // by upper-cased name
};

// The process-wide instance, or null when none lives.
PakInterfaceBase* GetSharedPakInterface();

// Opens a loose file: '\' counts as '/', and a name not found exactly is looked up without regard
// to case.
FILE* OpenDiskFile(const std::string& name, const char* mode);

// The file-access functions every reader uses: through the process-wide instance when there is
// one, else straight to stdio.
PakFileHandle* PakOpen(const std::string& name, const char* mode);
int PakClose(PakFileHandle* handle);
int PakSeek(PakFileHandle* handle, long offset, int origin);
long PakTell(PakFileHandle* handle);
size_t PakRead(void* buffer, size_t size, size_t count, PakFileHandle* handle);
int PakGetChar(PakFileHandle* handle);
int PakUngetChar(int c, PakFileHandle* handle);
char* PakGetLine(char* buffer, int count, PakFileHandle* handle);
int PakAtEnd(PakFileHandle* handle);
bool PakGetFileTime(const std::string& name, uint64_t& fileTime);
