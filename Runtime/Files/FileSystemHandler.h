#pragma once
// The virtual file system's handler interface, the resolved-path record (FileEntryData), the
// open-file object (FileAccessor), the file interface behind archive and memory entries (IFile) and
// its adapter, and the listing records.
#include <cstdint>
#include <vector>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/CoreString.h"

typedef int64_t DateTime; // 100-nanosecond ticks since the start of year 1; 0 means no time

// A POSIX time in seconds as a DateTime.
inline DateTime DateTimeFromPosixSeconds(int64_t seconds) { return seconds * 10000000LL + 621355968000000000LL; }

enum FileSystemError : uint8_t
{
    kFileSystemErrorNone = 0,
    kFileSystemErrorNotFound = 1,
    kFileSystemErrorAlreadyExists = 7,
    kFileSystemErrorAccessDenied = 9,
    kFileSystemErrorCrossDevice = 10,
    kFileSystemErrorFailed = 14,
    kFileSystemErrorNotSupported = 15,
};

enum FileOpenMode : uint32_t
{
    kFileOpenRead = 0,
    kFileOpenWrite = 1,     // create, truncate
    kFileOpenReadWrite = 2, // create when missing
    kFileOpenAppend = 3,    // create when missing, position at the end
};

// Seek origins. Every handler reads them the same way: Begin = offset, Current = position + offset,
// End = size + offset (so the last byte is at offset -1 from the end).
enum FileOrigin : uint32_t
{
    kFileOriginBegin = 1,
    kFileOriginCurrent = 2,
    kFileOriginEnd = 3,
};

// Enumerate filter flags: an item is skipped when any set flag matches it.
enum FileEnumerateFlags : uint32_t
{
    kEnumerateSkipHiddenFiles = 2,
    kEnumerateSkipHiddenDirectories = 4,
    kEnumerateSkipVisibleFiles = 8,
    kEnumerateSkipVisibleDirectories = 16,
    kEnumerateSkipIgnoredNames = 32, // ".*", "cvs", "*~"
    kEnumerateSkipTempFiles = 64,    // "*.tmp" files
    kEnumerateSizeOnly = 128,        // local handler: list nothing, add file sizes to the total
};

enum { kFileEntryPathSize = 1040 };

class FileSystemHandler;
class FileAccessorHandler;
class FileAccessor;
class IFile;

struct FileEntryData
{
    char path[kFileEntryPathSize];
    FileSystemHandler* handler;
    FileAccessorHandler* ioHandler;
    void* openFile;
    FileSystemError lastError;

    FileEntryData();
    explicit FileEntryData(const char* path);
    FileEntryData(const FileEntryData& other);
    FileEntryData& operator=(const FileEntryData& other);
    ~FileEntryData();

    void SetPath(const char* path);
    void Clear();
    // Detaches from the owning handler and forgets it and the io handler; the path and the last
    // error stay.
    void ReleaseHandlers();

    bool Exists();
    bool IsDirectory();
    bool IsDirectoryCreated() { return IsDirectory() && Exists(); }
    [[nodiscard]] bool CreateAsFile();
    [[nodiscard]] bool CreateAsDirectory();
    [[nodiscard]] bool Delete(bool recursive);
    bool IsLocked();
    [[nodiscard]] bool SetAttributes(uint32_t mask, uint32_t value);
    bool GetFileLocation(core::string& outPath, uint64_t& offset, uint64_t& size);
    uint64_t Size();
    [[nodiscard]] bool LockInto(int operation, FileAccessor* accessor);

private:
    void CopyFrom(const FileEntryData& other);
    void DetachFromHandler();
};

// An entry with no path and no owning handler, read and written through an IFileAdapter around
// file. The adapter destroys itself on its first Close, so the entry serves one open.
FileEntryData MakeFileEntryForFile(MemLabelId label, IFile* file, bool ownsFile);

struct FileEntryInfo
{
    char path[kFileEntryPathSize];
    DateTime lastModified;
    bool isDirectory;
    bool isSymLink;
    bool isHidden;
};

// Listing results in blocks of 32 records; appending never moves a record.
class FileEntryInfoList
{
public:
    enum { kBlockSize = 32 };
    // The blocks come from the standard allocator; the label is kept for callers that name one.
    explicit FileEntryInfoList(MemLabelId = kMemFile) {}
    FileEntryInfo& Add();
    void Add(const char* path, DateTime lastModified, bool isDirectory, bool isSymLink, bool isHidden);
    uint64_t Count() const { return m_Count; }
    FileEntryInfo& operator[](uint64_t i) { return m_Blocks[i / kBlockSize][i % kBlockSize]; }
    const FileEntryInfo& operator[](uint64_t i) const { return m_Blocks[i / kBlockSize][i % kBlockSize]; }
    void Clear() { m_Blocks.clear(); m_Count = 0; }
private:
    uint64_t m_Count = 0;
    std::vector<std::vector<FileEntryInfo>> m_Blocks;
};

// Whether an item is skipped by the filter flags (the handlers' common rule; flag 128 aside).
bool FileEntryFilteredOut(const char* name, bool isDirectory, uint32_t flags);

class FileAccessorHandler
{
public:
    virtual ~FileAccessorHandler() {}
    [[nodiscard]] virtual bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags) = 0;
    [[nodiscard]] virtual bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    [[nodiscard]] virtual bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    [[nodiscard]] virtual bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten) = 0;
    [[nodiscard]] virtual bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t* bytesWritten) = 0;
    virtual bool Close(FileEntryData& entry) = 0;
    [[nodiscard]] virtual bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) = 0;
    virtual int64_t Position(FileEntryData& entry) = 0;
    [[nodiscard]] virtual bool SetLength(FileEntryData& entry, uint64_t length) = 0;
    virtual uint64_t Size(FileEntryData& entry) = 0;
};

class FileSystemHandler : public FileAccessorHandler
{
public:
    virtual bool Owns(const char* path) = 0;
    virtual core::string ToAbsolute(const char* path) = 0;
    virtual bool IsAbsolute(const char* path) = 0;
    virtual void Attach(FileEntryData& entry) = 0;
    virtual void Detach(FileEntryData& entry) = 0;
    virtual const char* GetName() = 0;
    virtual bool GetParentPath(const char* path, core::string& parent) = 0;
    virtual const char* GetFileName(const char* path) = 0;
    virtual bool IsDirectory(FileEntryData& entry) = 0;
    virtual bool HasFlag4(FileEntryData& entry) = 0;
    virtual bool IsSymLink(FileEntryData& entry) = 0;
    virtual bool IsReadOnly(FileEntryData& entry);
    virtual DateTime GetLastModified(FileEntryData& entry) = 0;
    virtual bool IsLocked(FileEntryData& entry) = 0;
    virtual bool ReservedQuery(FileEntryData& entry, uint32_t value);
    [[nodiscard]] virtual bool SetAttributes(FileEntryData& entry, uint32_t mask, uint32_t value) = 0;
    [[nodiscard]] virtual bool CreateAsFile(FileEntryData& entry) = 0;
    [[nodiscard]] virtual bool CreateAsDirectory(FileEntryData& entry) = 0;
    [[nodiscard]] virtual bool Delete(FileEntryData& entry, bool recursive) = 0;
    [[nodiscard]] virtual bool DeleteRecursive(FileEntryData& entry);
    [[nodiscard]] virtual bool ResolveRealPath(const char* path, FileEntryData& entry) = 0;
    [[nodiscard]] virtual bool Lock(FileEntryData& entry, int operation) = 0; // 1 shared, 2 exclusive, 8 unlock
    [[nodiscard]] virtual bool SetReadOnly(FileEntryData& entry, bool readOnly);
    [[nodiscard]] virtual bool Copy(FileEntryData& from, FileEntryData& to) = 0;
    [[nodiscard]] virtual bool Move(FileEntryData& from, FileEntryData& to);
    virtual void ReservedPairQuery(FileEntryData& entry, uint64_t& first, uint64_t& second);
    virtual bool ExistsUnlessFlagged(FileEntryData& entry, uint32_t flags) = 0;
    virtual bool GetFileLocation(FileEntryData& entry, core::string& path, uint64_t& offset, uint64_t& size) = 0;
    [[nodiscard]] virtual bool Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, uint64_t& totalSize, uint32_t flags) = 0;
    [[nodiscard]] virtual bool Touch(FileEntryData& entry) = 0;
    virtual bool Exists(FileEntryData& entry) = 0;
    virtual bool ReservedOperation(FileEntryData& entry);
    virtual bool HandlesRelativePaths() { return false; }
};

enum { kFileLockShared = 1, kFileLockExclusive = 2, kFileLockUnlock = 8 };

class IFile
{
public:
    virtual ~IFile() {}
    virtual bool IsValid() = 0;
    virtual bool Close() = 0;
    [[nodiscard]] virtual bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    [[nodiscard]] virtual bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) = 0;
    [[nodiscard]] virtual bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten) = 0;
    [[nodiscard]] virtual bool Write(uint64_t size, const void* data, uint64_t* bytesWritten) = 0;
    [[nodiscard]] virtual bool Seek(int64_t offset, FileOrigin origin) = 0;
    virtual int64_t Position() = 0;
    [[nodiscard]] virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;
    virtual bool ReservedFileQuery() { return true; }
};

// The seek rule every file object shares: the target position for (offset, origin) from the current
// position and the size, or false when it would be negative or past the end (limit).
bool ComputeSeekTarget(int64_t offset, FileOrigin origin, uint64_t position, uint64_t size, uint64_t limit, uint64_t& target);

// A handler whose open entries hold an IFile (stored as IFile*): entry I/O forwards to that file.
class IFileSystemHandler : public FileSystemHandler
{
public:
    [[nodiscard]] bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    [[nodiscard]] bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    [[nodiscard]] bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten) override;
    [[nodiscard]] bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t* bytesWritten) override;
    [[nodiscard]] bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) override;
    int64_t Position(FileEntryData& entry) override;

protected:
    // Puts a newly made file (allocated with kMemFile) behind the entry, closing what the entry had
    // open. A file that is not valid is deleted instead and the entry marked failed.
    [[nodiscard]] bool AttachOpenFile(FileEntryData& entry, IFile* file);
};

// Lets an IFile stand behind an entry that no handler owns.
class IFileAdapter : public FileAccessorHandler
{
public:
    IFileAdapter(IFile* file, MemLabelId label, bool ownsFile) : m_File(file), m_Label(label), m_OwnsFile(ownsFile) {}
    [[nodiscard]] bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags) override;
    [[nodiscard]] bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    [[nodiscard]] bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    [[nodiscard]] bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten) override;
    [[nodiscard]] bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t* bytesWritten) override;
    bool Close(FileEntryData& entry) override;
    [[nodiscard]] bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) override;
    int64_t Position(FileEntryData& entry) override;
    [[nodiscard]] bool SetLength(FileEntryData& entry, uint64_t length) override;
    uint64_t Size(FileEntryData& entry) override;
private:
    IFile* m_File;
    MemLabelId m_Label;
    bool m_OwnsFile;
};

class FileAccessor
{
public:
    FileAccessor() : isOpen(false) {}
    virtual ~FileAccessor();
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    [[nodiscard]] bool OpenPath(const char* path, FileOpenMode mode, uint32_t flags = 0);
    [[nodiscard]] bool Open(const FileEntryData& entry, FileOpenMode mode, uint32_t flags = 0);
    bool Close();
    [[nodiscard]] bool Read(uint64_t size, void* buffer, uint64_t* bytesRead);
    [[nodiscard]] bool Write(uint64_t size, const void* data, uint64_t* bytesWritten);
    [[nodiscard]] bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead);
    [[nodiscard]] bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten);
    [[nodiscard]] bool Seek(int64_t offset, FileOrigin origin);
    int64_t Position();
    uint64_t GetFileLength();
    FileSystemError GetLastError() const { return entry.lastError; }

    FileEntryData entry;
    bool isOpen;
};
