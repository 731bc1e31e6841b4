/*
 * Serves the files inside mounted archive containers through the common file system interface, for
 * reading. Mount opens a container once, indexes its nodes by path and closes it again; lookups
 * then need just the index. Open turns an indexed node into an ArchiveReadFile, which keeps the
 * container's reader alive and its file open until it is closed. Reads are clamped to the node and
 * shifted by its offset in the decoded stream before they go to the reader. The index and the
 * reader list are used under one mutex.
 */
#include "Runtime/Files/ArchiveFileSystem.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <cstring>
#include <strings.h>

namespace
{
    // Goes back through IFile before the downcast. The cast is unchecked, so the entry must be one
    // that this handler opened, or one with no open file.
    ArchiveReadFile* OpenArchiveFileOf(FileEntryData& entry) { return static_cast<ArchiveReadFile*>(static_cast<IFile*>(entry.openFile)); }

    bool StartsWith(const char* path, const core::string& prefix)
    {
        return strncmp(path, prefix.c_str(), prefix.size()) == 0;
    }
}

ArchiveFileSystem::ArchiveFileSystem(MemLabelId label, const char* mountPoint)
    : m_MountPoint(mountPoint), m_Readers(label), m_ReadersByPath(label)
{
    // One trailing slash is dropped, so "/data/" is kept as "/data" and LookupKey can strip the
    // separator by itself.
    if (!m_MountPoint.empty() && m_MountPoint[m_MountPoint.size() - 1] == '/')
        m_MountPoint = core::string(m_MountPoint.c_str(), m_MountPoint.size() - 1);
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    // This gives back the handler's own references. Files still open hold one each, so their
    // readers live on until they close.
    for (auto& kv : m_ReadersByPath)
        kv.second->Release();
    m_NodesByPath.clear();
    m_Readers.clear();
}

bool ArchiveFileSystem::Mount(const char* archivePath, const char* prefix)
{
    ArchiveStorageReader* reader = VELTO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    FileEntryData entry(archivePath);
    // No ReleaseFile is needed on failure, because Initialize gives its use back or the reader
    // goes away with the Release below.
    if (reader->Initialize(entry, 0, true) != 0)
    {
        reader->Release();
        return false;
    }
    reader->mountPrefix = core::string(prefix != nullptr ? prefix : "");
    {
        Mutex::AutoLock lock(m_Mutex);
        // The insert doubles as the test for an archive that is already mounted. The new reader is
        // then dropped and the first mount stays untouched.
        if (!m_ReadersByPath.insert(core::string(archivePath), reader).second)
        {
            reader->ReleaseFile();
            reader->Release();
            return false;
        }
        reader->archiveFolder = DeleteLastPathNameComponent(core::string(archivePath));
        m_Readers.push_back(reader);
        // The index stores pointers into the reader's own node list, so that list must not change
        // while the reader is mounted. A later container with an equal key replaces the earlier
        // entry.
        for (const ArchiveNode& node : reader->GetNodes())
        {
            std::string key(reader->mountPrefix.c_str());
            key += node.path.c_str();
            m_NodesByPath[key] = NodeRef{ reader, &node };
        }
    }
    // Gives back the use that Initialize took, so a mounted container with no open files keeps no
    // file handle.
    reader->ReleaseFile();
    return true;
}

std::string ArchiveFileSystem::LookupKey(const char* path)
{
    const char* rest = path;
    if (StartsWith(path, m_MountPoint))
        rest = path + m_MountPoint.size();
    else
    {
        for (ArchiveStorageReader* reader : m_Readers)
            if (StartsWith(path, reader->mountPrefix))
            {
                rest = path + reader->mountPrefix.size();
                break;
            }
    }
    if (*rest == '/')
        ++rest;
    return std::string(rest);
}

bool ArchiveFileSystem::FindNode(const char* path, NodeRef& out)
{
    Mutex::AutoLock lock(m_Mutex);
    auto it = m_NodesByPath.find(LookupKey(path));
    if (it == m_NodesByPath.end())
        return false;
    out = it->second;
    return true;
}

bool ArchiveFileSystem::Open(FileEntryData& entry, FileOpenMode mode, uint32_t)
{
    if (mode != kFileOpenRead)
        return false;
    NodeRef ref;
    if (!FindNode(entry.path, ref))
        return false;
    // The new file takes its own reference and its own use of the container, both returned when it
    // is deleted in Close.
    ArchiveReadFile* file = VELTO_NEW(ArchiveReadFile, kMemFile, ref.reader, ref.node);
    return AttachOpenFile(entry, file);
}







bool ArchiveFileSystem::Close(FileEntryData& entry)
{
    ArchiveReadFile* f = OpenArchiveFileOf(entry);
    if (f == nullptr)
        return false;
    VELTO_DELETE(f, kMemFile);
    entry.openFile = nullptr;
    entry.lastError = kFileSystemErrorNone;
    return true;
}

uint64_t ArchiveFileSystem::Size(FileEntryData& entry)
{
    // An open file answers from its node; otherwise the path is looked up, and a missing one has
    // size 0.
    if (ArchiveReadFile* f = OpenArchiveFileOf(entry))
        return f->Size();
    NodeRef ref;
    return FindNode(entry.path, ref) ? ref.node->size : 0;
}

bool ArchiveFileSystem::Owns(const char* path)
{
    if (path == nullptr)
        return false;
    // An empty mount point is left out here because an empty prefix matches any path.
    if (!m_MountPoint.empty() && StartsWith(path, m_MountPoint))
        return true;
    Mutex::AutoLock lock(m_Mutex);
    for (ArchiveStorageReader* reader : m_Readers)
        if (StartsWith(path, reader->mountPrefix))
            return true;
    return false;
}

core::string ArchiveFileSystem::ToAbsolute(const char* path)
{
    return AppendPathName(m_MountPoint, core::string(path));
}

// The parent path is written even when the result is false, which means that no node is stored
// under it.
bool ArchiveFileSystem::GetParentPath(const char* path, core::string& parent)
{
    parent = DeleteLastPathNameComponent(core::string(path));
    NodeRef ref;
    return FindNode(parent.c_str(), ref);
}

bool ArchiveFileSystem::IsDirectory(FileEntryData& entry)
{
    NodeRef ref;
    return FindNode(entry.path, ref) && (ref.node->flags & 1) != 0;
}

bool ArchiveFileSystem::Exists(FileEntryData& entry)
{
    NodeRef ref;
    return FindNode(entry.path, ref);
}

bool ArchiveFileSystem::GetFileLocation(FileEntryData& entry, core::string& path, uint64_t& offset, uint64_t& size)
{
    NodeRef ref;
    if (!FindNode(entry.path, ref))
        return false;
    return ref.reader->GetUncompressedLocation(*ref.node, path, offset, size);
}

bool ArchiveFileSystem::Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, uint64_t&, uint32_t flags)
{
    // Asked before the lock is taken, because IsAbsolute goes through Owns, which locks the same
    // mutex.
    const bool absolute = IsAbsolute(entry.path);
    Mutex::AutoLock lock(m_Mutex);
    std::string dir = LookupKey(entry.path);
    if (!dir.empty() && dir.back() == '/')
        dir.pop_back();
    // Keys are sorted, so everything below a directory lies at or after its name and the walk can
    // stop at the first key without that prefix.
    auto it = dir.empty() ? m_NodesByPath.begin() : m_NodesByPath.lower_bound(dir);
    if (it == m_NodesByPath.end())
        return false;
    // Skip the directory's own node (a directory without a node of its own has nothing to skip).
    if (!dir.empty() && it->first == dir)
        ++it;
    for (; it != m_NodesByPath.end(); ++it)
    {
        const std::string& key = it->first;
        if (!dir.empty())
        {
            if (key.compare(0, dir.size(), dir) != 0)
                break;
            if (key.size() <= dir.size() || key[dir.size()] != '/')
                continue; // "dir-x" sorts between "dir" and "dir/..."
        }
        const size_t childStart = dir.empty() ? 0 : dir.size() + 1;
        // Without recursion, a slash after the child's start means a deeper level: for "a", the
        // key "a/b" is listed and "a/b/c" is not.
        if (!recursive && key.find('/', childStart) != std::string::npos)
            continue;
        const bool isDirectory = (it->second.node->flags & 1) != 0;
        const size_t slash = key.rfind('/');
        const char* name = key.c_str() + (slash == std::string::npos ? 0 : slash + 1);
        if (FileEntryFilteredOut(name, isDirectory, flags & (8 | 16 | 32 | 64)))
            continue;
        std::string path = absolute ? std::string(it->second.reader->archiveFolder.c_str()) + "/" + key : key;
        list.Add(path.c_str(), 0, isDirectory, false, false);
    }
    return true;
}

// ---- ArchiveReadFile ----

ArchiveReadFile::ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode* node)
    : m_Reader(reader), m_Node(node), m_Position(0)
{
    if (m_Reader != nullptr)
    {
        m_Reader->AddRef();
        // A container that cannot be opened shows later as failing reads.
        (void)m_Reader->AcquireFile();
    }
}

ArchiveReadFile::~ArchiveReadFile() { Close(); }

bool ArchiveReadFile::Close()
{
    // Clearing the pointer makes a second call harmless, which the destructor relies on after an
    // explicit Close. The file use goes back before the reference, which may be the last one.
    if (m_Reader != nullptr)
    {
        m_Reader->ReleaseFile();
        m_Reader->Release();
        m_Reader = nullptr;
    }
    return true;
}

uint64_t ArchiveReadFile::Size() { return m_Node != nullptr ? m_Node->size : 0; }

bool ArchiveReadFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (m_Reader == nullptr || position > m_Node->size)
        return false;
    // Written as a subtraction so that a huge size cannot overflow. In a node of 100 bytes, a read
    // of 50 at 80 wants 20 and succeeds with 20.
    const uint64_t want = size < m_Node->size - position ? size : m_Node->size - position;
    uint64_t got = 0;
    bool ok = m_Reader->Read(m_Node->offset + position, want, buffer, &got);
    // The node's bytes must all exist in the stream; a node that claims more is cut short.
    if (got != want)
        ok = false;
    if (bytesRead)
        *bytesRead = got;
    // ReadAt moves the position that Read continues from. After a failure it stays at the start of
    // the failed read, even if some bytes arrived.
    m_Position = ok ? position + got : position;
    return ok;
}

bool ArchiveReadFile::Read(uint64_t size, void* buffer, uint64_t* bytesRead) { return ReadAt(m_Position, size, buffer, bytesRead); }

bool ArchiveReadFile::Seek(int64_t offset, FileOrigin origin)
{
    uint64_t target;
    // The target goes to a local first, so a refused seek leaves the position alone.
    if (!ComputeSeekTarget(offset, origin, m_Position, Size(), Size(), target))
        return false;
    m_Position = target;
    return true;
}
