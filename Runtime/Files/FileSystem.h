#pragma once
// The process-wide registry of file-system handlers: which handler owns a path, the run-time mounts,
// the player-data archive mount, and the process's current directory.
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Threads/ReadWriteLock.h"
#include "Runtime/Utilities/dynamic_array.h"

class LocalFileSystemHandler;
class MemoryFileSystem;
class ArchiveFileSystem;
class HandlerChain;

class FileSystem
{
public:
    FileSystem();
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    FileSystemHandler* FindHandler(const char* path); // never null
    [[nodiscard]] bool Mount(FileSystemHandler* handler);
    [[nodiscard]] bool Unmount(FileSystemHandler* handler);

    // The player-data mount: archivePath (a container in mountPoint) is served under mountPoint, ahead
    // of the local disk. A missing archive answers false without a message.
    [[nodiscard]] bool MountDataArchive(const char* mountPoint, const char* archivePath);
    // Puts the local disk back as the default handler and drops the data archive. Entries that still
    // refer to the archive must be gone. True when an archive was mounted.
    [[nodiscard]] bool UnmountDataArchive();

    core::string ToAbsolute(const char* path);
    bool IsAbsolute(const char* path);
    [[nodiscard]] bool Enumerate(const char* path, FileEntryInfoList& list, bool recursive, uint32_t flags);

    core::string SetCurrentDirectory(const char* path); // returns the previous one
    core::string GetCurrentDirectory();
    core::string GetApplicationContentsPath();
    core::string GetLastErrorText();

    LocalFileSystemHandler* GetLocalHandler() { return m_LocalHandler; }
    MemoryFileSystem* GetMemoryHandler() { return m_MemoryHandler; }
    ArchiveFileSystem* GetArchiveHandler() { return m_ArchiveHandler; }
    FileSystemHandler* GetDefaultHandler() { return m_DefaultHandler; }

private:
    FileSystemHandler* m_DefaultHandler;
    LocalFileSystemHandler* m_LocalHandler;
    ArchiveFileSystem* m_ArchiveHandler;
    MemoryFileSystem* m_MemoryHandler;
    HandlerChain* m_Chain;
    dynamic_array<FileSystemHandler*> m_Mounted; // not owned, in mount order
    ReadWriteLock m_MountLock; // guards m_Mounted and the creation of the archive handler and chain
};

void CreateFileSystem();
void DestroyFileSystem();
FileSystem* GetFileSystem();

// An ordered chain of handlers; the last added is asked first.
class HandlerChain : public FileSystemHandler
{
public:
    HandlerChain() : m_Handlers(kMemFile) {}
    void Add(FileSystemHandler* handler) { m_Handlers.push_back(handler); }

    [[nodiscard]] bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags) override;
    [[nodiscard]] bool ReadAt(FileEntryData&, uint64_t, uint64_t, void*, uint64_t*) override { return false; }
    [[nodiscard]] bool Read(FileEntryData&, uint64_t, void*, uint64_t*) override { return false; }
    [[nodiscard]] bool WriteAt(FileEntryData&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    [[nodiscard]] bool Write(FileEntryData&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileEntryData&) override { return true; }
    [[nodiscard]] bool Seek(FileEntryData&, int64_t, FileOrigin) override { return false; }
    int64_t Position(FileEntryData&) override { return 0; }
    [[nodiscard]] bool SetLength(FileEntryData&, uint64_t) override { return false; }
    uint64_t Size(FileEntryData& entry) override;

    bool Owns(const char* path) override;
    core::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override;
    void Attach(FileEntryData& entry) override { entry.handler = this; entry.ioHandler = this; }
    void Detach(FileEntryData&) override {}
    const char* GetName() override { return "Chain"; }
    bool GetParentPath(const char* path, core::string& parent) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileEntryData& entry) override;
    bool HasFlag4(FileEntryData& entry) override;
    bool IsSymLink(FileEntryData& entry) override;
    DateTime GetLastModified(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    bool ReservedQuery(FileEntryData& entry, uint32_t value) override;
    [[nodiscard]] bool SetAttributes(FileEntryData& entry, uint32_t mask, uint32_t value) override;
    [[nodiscard]] bool CreateAsFile(FileEntryData& entry) override;
    [[nodiscard]] bool CreateAsDirectory(FileEntryData& entry) override;
    [[nodiscard]] bool Delete(FileEntryData& entry, bool recursive) override;
    [[nodiscard]] bool DeleteRecursive(FileEntryData& entry) override { return Delete(entry, true); }
    [[nodiscard]] bool ResolveRealPath(const char* path, FileEntryData& entry) override;
    [[nodiscard]] bool Lock(FileEntryData& entry, int operation) override;
    [[nodiscard]] bool Copy(FileEntryData& from, FileEntryData& to) override;
    [[nodiscard]] bool Move(FileEntryData& from, FileEntryData& to) override;
    void ReservedPairQuery(FileEntryData& entry, uint64_t& first, uint64_t& second) override;
    bool ExistsUnlessFlagged(FileEntryData& entry, uint32_t flags) override;
    bool GetFileLocation(FileEntryData& entry, core::string& path, uint64_t& offset, uint64_t& size) override;
    [[nodiscard]] bool Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, uint64_t& totalSize, uint32_t flags) override;
    [[nodiscard]] bool Touch(FileEntryData&) override { return false; }
    bool Exists(FileEntryData& entry) override;

private:
    FileSystemHandler* FirstExisting(FileEntryData& entry);
    dynamic_array<FileSystemHandler*> m_Handlers; // not owned, in the order added
};
