/*
 * Declares the read-only file system over mounted archives and the file object it hands out. The
 * file system owns a reference to each mounted reader and an index from path to node; an open file
 * holds a further reference of its own. Operations that would change, lock or create something are
 * answered here with a plain false, so the source file holds just the lookups and reads.
 */
#pragma once
// The nodes of mounted archive containers as read-only files under one mount point.
#include <map>
#include <string>
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Utilities/hash_map.h"

class ArchiveStorageReader;
struct ArchiveNode;

class ArchiveFileSystem : public IFileSystemHandler
{
public:
    ArchiveFileSystem(MemLabelId label, const char* mountPoint);
    ~ArchiveFileSystem() override;

    // Mounts the container at archivePath; every node becomes prefix + node path. False when the
    // container is missing or invalid, or already mounted.
    [[nodiscard]] bool Mount(const char* archivePath, const char* prefix);

    [[nodiscard]] bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags) override;
    bool Close(FileEntryData& entry) override;
    [[nodiscard]] bool SetLength(FileEntryData&, uint64_t) override { return false; }
    uint64_t Size(FileEntryData& entry) override;

    bool Owns(const char* path) override;
    core::string ToAbsolute(const char* path) override;
    // Absolute means owned by this handler: under the mount point or under the prefix of a mounted
    // container.
    bool IsAbsolute(const char* path) override { return Owns(path); }
    // The handler serves both roles for an entry, the path queries and the input and output.
    void Attach(FileEntryData& entry) override { entry.handler = this; entry.ioHandler = this; }
    void Detach(FileEntryData&) override {}
    const char* GetName() override { return "Archive"; }
    bool GetParentPath(const char* path, core::string& parent) override;
    // Gives the path back whole; no last component is cut out.
    const char* GetFileName(const char* path) override { return path; }
    bool IsDirectory(FileEntryData& entry) override;
    bool HasFlag4(FileEntryData&) override { return false; }
    bool IsSymLink(FileEntryData&) override { return false; }
    DateTime GetLastModified(FileEntryData&) override { return 0; }
    bool IsLocked(FileEntryData&) override { return false; }
    bool ReservedQuery(FileEntryData&, uint32_t) override { return false; }
    [[nodiscard]] bool SetAttributes(FileEntryData&, uint32_t, uint32_t) override { return false; }
    [[nodiscard]] bool CreateAsFile(FileEntryData&) override { return false; }
    [[nodiscard]] bool CreateAsDirectory(FileEntryData&) override { return false; }
    [[nodiscard]] bool Delete(FileEntryData&, bool) override { return false; }
    [[nodiscard]] bool DeleteRecursive(FileEntryData&) override { return false; }
    [[nodiscard]] bool ResolveRealPath(const char*, FileEntryData&) override { return false; }
    [[nodiscard]] bool Lock(FileEntryData&, int) override { return false; }
    [[nodiscard]] bool Copy(FileEntryData&, FileEntryData&) override { return false; }
    // Both outputs are still set, so a caller never reads them uninitialized.
    void ReservedPairQuery(FileEntryData&, uint64_t& first, uint64_t& second) override { first = second = 0; }
    bool ExistsUnlessFlagged(FileEntryData&, uint32_t) override { return false; }
    bool GetFileLocation(FileEntryData& entry, core::string& path, uint64_t& offset, uint64_t& size) override;
    [[nodiscard]] bool Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, uint64_t& totalSize, uint32_t flags) override;
    [[nodiscard]] bool Touch(FileEntryData&) override { return false; }
    bool Exists(FileEntryData& entry) override;

    const core::string& GetMountPoint() const { return m_MountPoint; }

private:
    struct NodeRef
    {
        ArchiveStorageReader* reader;
        // Points into the reader's node list, so it is valid only as long as the reader lives and
        // that list is unchanged.
        const ArchiveNode* node;
    };
    // The part of a path looked up among the node keys (mount point or reader prefix and one "/"
    // removed); false when the path is under neither.
    std::string LookupKey(const char* path);
    // Takes the mutex itself and copies the result out, so no iterator leaves the lock. On a miss,
    // out is left untouched.
    bool FindNode(const char* path, NodeRef& out);

    core::string m_MountPoint;
    // The order matters: a search by prefix takes the first reader that matches. These pointers
    // carry no reference of their own.
    dynamic_array<ArchiveStorageReader*> m_Readers;                    // in mount order
    // Keyed by the container's path as given to Mount, which is how a second mount of the same
    // path is noticed.
    hash_map<core::string, ArchiveStorageReader*> m_ReadersByPath; // holds this handler's reference
    // Guards both reader lists and the node index.
    Mutex m_Mutex;
    // An ordered map, because Enumerate finds a directory with lower_bound and walks on from
    // there; a hash map could not give that range.
    std::map<std::string, NodeRef> m_NodesByPath;
};

// One open node: reads through the container's reader.
class ArchiveReadFile : public IFile
{
public:
    ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode* node);
    ~ArchiveReadFile() override;

    // Turns false after Close, which clears the reader.
    bool IsValid() override { return m_Reader != nullptr; }
    bool Close() override;
    [[nodiscard]] bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    [[nodiscard]] bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) override;
    [[nodiscard]] bool WriteAt(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    [[nodiscard]] bool Write(uint64_t, const void*, uint64_t*) override { return false; }
    [[nodiscard]] bool Seek(int64_t offset, FileOrigin origin) override;
    int64_t Position() override { return (int64_t)m_Position; }
    [[nodiscard]] bool SetLength(uint64_t) override { return false; }
    uint64_t Size() override;

private:
    // Null once closed; until then it stands for one reference and one use of the container's
    // file.
    ArchiveStorageReader* m_Reader;
    const ArchiveNode* m_Node;
    // Relative to the start of the node, not of the container. Both Read and ReadAt move it.
    uint64_t m_Position;
};
