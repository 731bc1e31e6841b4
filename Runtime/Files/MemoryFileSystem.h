/*
 * Declares a file-system handler that keeps its files and directories as entries in one map, keyed
 * by the normalised path that KeyOf returns. Attach points a FileEntryData at this object for both
 * path and I/O calls, so later calls on that entry come back here. Requests such as locking,
 * touching and resolving a real path are answered inline with a fixed result that does not depend
 * on the entry.
 */
#pragma once
// A file-system handler whose files and directories live only in memory.
#include <map>
#include <string>
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Threads/Mutex.h"

class MemoryFileData;

struct MemoryFileEntry
{
    // An entry counts as a directory until file data is set, so check for null before using it as
    // a file.
    MemoryFileData* data = nullptr; // null for a directory
    DateTime lastModified = 0;
    uint32_t state = 8;             // 8 closed, 1 open for reading, 2 open for writing
    uint32_t attributes = 0;
    bool copyOnWrite = false;
    // The map key is lower case, so the spelling to show must be kept apart from it.
    core::string displayPath;
};

class MemoryFileSystem : public IFileSystemHandler
{
public:
    explicit MemoryFileSystem(const char* mountPoint);
    ~MemoryFileSystem() override;

    [[nodiscard]] bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags) override;
    bool Close(FileEntryData& entry) override;
    [[nodiscard]] bool SetLength(FileEntryData& entry, uint64_t length) override;
    uint64_t Size(FileEntryData& entry) override;

    bool Owns(const char* path) override;
    core::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override;
    // One class serves both the path queries and the open, size and close calls, so both pointers
    // name the same object.
    void Attach(FileEntryData& entry) override { entry.handler = this; entry.ioHandler = this; }
    void Detach(FileEntryData&) override {}
    const char* GetName() override { return "Memory"; }
    bool GetParentPath(const char* path, core::string& parent) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileEntryData& entry) override;
    bool HasFlag4(FileEntryData& entry) override;
    bool IsSymLink(FileEntryData&) override { return false; }
    DateTime GetLastModified(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    bool ReservedQuery(FileEntryData&, uint32_t) override { return false; }
    [[nodiscard]] bool SetAttributes(FileEntryData& entry, uint32_t mask, uint32_t value) override;
    [[nodiscard]] bool CreateAsFile(FileEntryData& entry) override;
    [[nodiscard]] bool CreateAsDirectory(FileEntryData& entry) override;
    [[nodiscard]] bool Delete(FileEntryData& entry, bool recursive) override;
    [[nodiscard]] bool DeleteRecursive(FileEntryData&) override { return false; }
    [[nodiscard]] bool ResolveRealPath(const char*, FileEntryData&) override { return false; }
    [[nodiscard]] bool Lock(FileEntryData&, int) override { return false; }
    [[nodiscard]] bool Copy(FileEntryData& from, FileEntryData& to) override;
    [[nodiscard]] bool Move(FileEntryData& from, FileEntryData& to) override;
    // Writes both outputs, so the caller does not read uninitialised values.
    void ReservedPairQuery(FileEntryData&, uint64_t& first, uint64_t& second) override { first = second = 0; }
    // Answers false without looking at the entry, so false here does not mean that the path is
    // absent.
    bool ExistsUnlessFlagged(FileEntryData&, uint32_t) override { return false; }
    bool GetFileLocation(FileEntryData&, core::string&, uint64_t&, uint64_t&) override { return false; }
    [[nodiscard]] bool Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, uint64_t& totalSize, uint32_t flags) override;
    [[nodiscard]] bool Touch(FileEntryData&) override { return false; }
    bool Exists(FileEntryData& entry) override;

    // The key of a path: mount point and leading "/" removed, one trailing "/" removed, lower case.
    std::string KeyOf(const char* path) const;

private:
    MemoryFileEntry* Find(const std::string& key);
    MemoryFileEntry* FindOrCreate(const char* path, const std::string& key, bool directory);
    void RemoveEntry(std::map<std::string, MemoryFileEntry*>::iterator it);
    std::string DisplayOf(const char* path) const;

    // Keys have the form KeyOf gives: "/Dir/A.txt" and "/dir/a.txt/" both meet in "dir/a.txt". The
    // map holds raw pointers, so erasing a node does not free its entry.
    std::map<std::string, MemoryFileEntry*> m_Entries;
    Mutex m_Mutex;
    core::string m_MountPoint;
};
