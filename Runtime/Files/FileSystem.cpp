/*
 * Routes each path to the handler that serves it and combines several handlers into one.
 * FindHandler asks the mounted handlers first and falls back to a default, which is the local disk
 * until MountDataArchive replaces it with a HandlerChain of local disk and archive. FileEntryData
 * reaches FindHandler through GetFileSystem, so CreateFileSystem has to run before paths can
 * resolve. m_MountLock guards the mount list and the switch of the default handler, while the
 * current directory is process-wide text under its own mutex.
 */
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/ArchiveFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <cstring>
#include <algorithm>
#include <mutex>

namespace
{
    FileSystem* gFileSystem = nullptr;
    char gCurrentDirectory[kFileEntryPathSize];
    std::mutex gCurrentDirectoryMutex;
}

void CreateFileSystem()
{
    if (gFileSystem == nullptr)
        gFileSystem = VELTO_NEW(FileSystem, kMemFile);
}

void DestroyFileSystem()
{
    // The global is cleared before the delete, so a path set while the destructor runs finds no
    // file system and stays without a handler.
    FileSystem* fs = gFileSystem;
    gFileSystem = nullptr;
    VELTO_DELETE(fs, kMemFile);
    std::lock_guard<std::mutex> lock(gCurrentDirectoryMutex);
    gCurrentDirectory[0] = 0;
}

FileSystem* GetFileSystem() { return gFileSystem; }

FileSystem::FileSystem()
    : m_ArchiveHandler(nullptr), m_Chain(nullptr), m_Mounted(kMemFile)
{
    m_LocalHandler = VELTO_NEW(LocalFileSystemiPhone, kMemFile);
    m_DefaultHandler = m_LocalHandler;
    // Creating the memory handler does not add it to m_Mounted here, and FindHandler asks only the
    // mounted handlers and the default one.
    m_MemoryHandler = VELTO_NEW(MemoryFileSystem, kMemFile, "mem:/");
}

FileSystem::~FileSystem()
{
    // The archive's container entries are attached through the chain and the local handler, so
    // the archive goes first.
    VELTO_DELETE(m_ArchiveHandler, kMemFile);
    VELTO_DELETE(m_Chain, kMemFile);
    VELTO_DELETE(m_MemoryHandler, kMemFile);
    VELTO_DELETE(m_LocalHandler, kMemFile);
}

// Searches from the newest mount to the oldest, so when two mounted handlers own a path, the one
// mounted last wins. The read lock covers only the lookup and does not keep the returned handler
// alive.
FileSystemHandler* FileSystem::FindHandler(const char* path)
{
    ReadWriteLock::AutoReadLock guard(m_MountLock);
    for (size_t i = m_Mounted.size(); i-- > 0;)
        if (m_Mounted[i]->Owns(path))
            return m_Mounted[i];
    return m_DefaultHandler;
}

// Stores the pointer without taking ownership, so the caller has to unmount a handler before
// destroying it. Null and a handler already in the list are refused.
bool FileSystem::Mount(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return false;
    ReadWriteLock::AutoWriteLock guard(m_MountLock);
    if (std::find(m_Mounted.begin(), m_Mounted.end(), handler) != m_Mounted.end())
        return false;
    m_Mounted.push_back(handler);
    return true;
}

bool FileSystem::Unmount(FileSystemHandler* handler)
{
    // Removal only stops new lookups from finding the handler; entries already attached keep their
    // pointer to it.
    ReadWriteLock::AutoWriteLock guard(m_MountLock);
    auto it = std::find(m_Mounted.begin(), m_Mounted.end(), handler);
    if (it == m_Mounted.end())
        return false;
    m_Mounted.erase(it);
    return true;
}

bool FileSystem::MountDataArchive(const char* mountPoint, const char* archivePath)
{
    {
        // The entry is resolved ahead of the write lock because its constructor reaches
        // FindHandler, which takes the read lock on the same m_MountLock.
        FileEntryData entry(archivePath);
        if (entry.handler == nullptr || !entry.Exists())
            return false;
    }
    LogPrintf("Loading player data from %s\n", archivePath);
    {
        ReadWriteLock::AutoWriteLock guard(m_MountLock);
        // Handler and chain are built once and reused: a later call passes its archive to the
        // existing handler, and its mountPoint is not used.
        if (m_ArchiveHandler == nullptr)
        {
            m_ArchiveHandler = VELTO_NEW(ArchiveFileSystem, kMemFile, kMemFile, mountPoint);
            m_Chain = VELTO_NEW(HandlerChain, kMemFile);
            // The archive is added last because the chain asks from the end, so a file present in
            // both places is served from the archive.
            m_Chain->Add(m_LocalHandler);
            m_Chain->Add(m_ArchiveHandler);
            m_DefaultHandler = m_Chain;
        }
    }
    // Runs after the write lock is released, so path lookups made while mounting can take the read
    // lock.
    if (!m_ArchiveHandler->Mount(archivePath, nullptr))
    {
        LogPrintf("Failed to install Player data archive: %s!\n", archivePath);
        return false;
    }
    return true;
}

bool FileSystem::UnmountDataArchive()
{
    ArchiveFileSystem* archive;
    HandlerChain* chain;
    {
        // The fields are switched under the lock and the objects deleted after it, so new lookups
        // already get the local disk while the archive is torn down. The chain outlives the
        // archive here too, as in the destructor.
        ReadWriteLock::AutoWriteLock guard(m_MountLock);
        archive = m_ArchiveHandler;
        chain = m_Chain;
        m_ArchiveHandler = nullptr;
        m_Chain = nullptr;
        m_DefaultHandler = m_LocalHandler;
    }
    VELTO_DELETE(archive, kMemFile);
    VELTO_DELETE(chain, kMemFile);
    return archive != nullptr;
}

core::string FileSystem::ToAbsolute(const char* path)
{
    {
        ReadWriteLock::AutoReadLock guard(m_MountLock);
        for (size_t i = m_Mounted.size(); i-- > 0;)
        {
            // An absolute path comes back unchanged. Otherwise the newest mount that handles
            // relative paths converts it, and older mounts are not asked.
            if (m_Mounted[i]->IsAbsolute(path))
                return core::string(path);
            if (m_Mounted[i]->HandlesRelativePaths())
                return m_Mounted[i]->ToAbsolute(path);
        }
    }
    // The fallback is the local handler rather than m_DefaultHandler, so the archive chain has no
    // say here.
    return m_LocalHandler->ToAbsolute(path);
}

bool FileSystem::IsAbsolute(const char* path)
{
    {
        ReadWriteLock::AutoReadLock guard(m_MountLock);
        for (FileSystemHandler* h : m_Mounted)
            if (h->IsAbsolute(path))
                return true;
    }
    return m_LocalHandler->IsAbsolute(path);
}

bool FileSystem::Enumerate(const char* path, FileEntryInfoList& list, bool recursive, uint32_t flags)
{
    FileEntryData entry(path);
    if (entry.handler == nullptr)
        return false;
    // The handler interface needs a running size total; this call discards it.
    uint64_t total = 0;
    return entry.handler->Enumerate(entry, list, recursive, total, flags);
}

core::string FileSystem::SetCurrentDirectory(const char* path)
{
    std::lock_guard<std::mutex> lock(gCurrentDirectoryMutex);
    // The old text is copied under the same lock as the overwrite, so concurrent callers each get
    // the directory they replaced.
    core::string previous(gCurrentDirectory);
    // A null path clears the directory. Longer text is cut to 1039 characters, and strncpy then
    // writes no terminator, so the next line does.
    strncpy(gCurrentDirectory, path ? path : "", kFileEntryPathSize - 1);
    gCurrentDirectory[kFileEntryPathSize - 1] = 0;
    return previous;
}

core::string FileSystem::GetCurrentDirectory()
{
    std::lock_guard<std::mutex> lock(gCurrentDirectoryMutex);
    return core::string(gCurrentDirectory);
}

core::string FileSystem::GetApplicationContentsPath() { return m_LocalHandler->GetApplicationContentsPath(); }
core::string FileSystem::GetLastErrorText() { return m_LocalHandler->GetLastErrorText(); }

// ---- HandlerChain ----

#define CHAIN_FIRST_TRUE(call) \
    for (size_t i = m_Handlers.size(); i-- > 0;) \
        if (m_Handlers[i]->call) \
            return true; \
    return false

// Asks from the last handler added to the first and stops at the first true, as do the one-line
// methods below. A successful Open has to put another handler in entry.ioHandler, as
// AttachOpenFile does, because the chain's own Read, Write and Seek return false.
bool HandlerChain::Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags) { CHAIN_FIRST_TRUE(Open(entry, mode, flags)); }
bool HandlerChain::Owns(const char* path) { CHAIN_FIRST_TRUE(Owns(path)); }
bool HandlerChain::IsAbsolute(const char* path) { CHAIN_FIRST_TRUE(IsAbsolute(path)); }
bool HandlerChain::GetParentPath(const char* path, core::string& parent) { CHAIN_FIRST_TRUE(GetParentPath(path, parent)); }
bool HandlerChain::IsLocked(FileEntryData& entry) { CHAIN_FIRST_TRUE(IsLocked(entry)); }
bool HandlerChain::ReservedQuery(FileEntryData& entry, uint32_t value) { CHAIN_FIRST_TRUE(ReservedQuery(entry, value)); }
bool HandlerChain::SetAttributes(FileEntryData& entry, uint32_t mask, uint32_t value) { CHAIN_FIRST_TRUE(SetAttributes(entry, mask, value)); }
bool HandlerChain::CreateAsFile(FileEntryData& entry) { CHAIN_FIRST_TRUE(CreateAsFile(entry)); }
bool HandlerChain::CreateAsDirectory(FileEntryData& entry) { CHAIN_FIRST_TRUE(CreateAsDirectory(entry)); }
// Stops at the first handler that reports success, so the same path in a handler added earlier is
// not touched.
bool HandlerChain::Delete(FileEntryData& entry, bool recursive) { CHAIN_FIRST_TRUE(Delete(entry, recursive)); }
bool HandlerChain::ResolveRealPath(const char* path, FileEntryData& entry) { CHAIN_FIRST_TRUE(ResolveRealPath(path, entry)); }
bool HandlerChain::Lock(FileEntryData& entry, int operation) { CHAIN_FIRST_TRUE(Lock(entry, operation)); }
bool HandlerChain::Copy(FileEntryData& from, FileEntryData& to) { CHAIN_FIRST_TRUE(Copy(from, to)); }
bool HandlerChain::Move(FileEntryData& from, FileEntryData& to) { CHAIN_FIRST_TRUE(Move(from, to)); }
bool HandlerChain::ExistsUnlessFlagged(FileEntryData& entry, uint32_t flags) { CHAIN_FIRST_TRUE(ExistsUnlessFlagged(entry, flags)); }
bool HandlerChain::GetFileLocation(FileEntryData& entry, core::string& path, uint64_t& offset, uint64_t& size) { CHAIN_FIRST_TRUE(GetFileLocation(entry, path, offset, size)); }
bool HandlerChain::Exists(FileEntryData& entry) { CHAIN_FIRST_TRUE(Exists(entry)); }

#undef CHAIN_FIRST_TRUE

const char* HandlerChain::GetFileName(const char* path)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
        if (const char* name = m_Handlers[i]->GetFileName(path))
            return name;
    return nullptr;
}

// Picks one handler to answer the queries below. If a path is a file in the archive and a
// directory on disk, IsDirectory gives the archive's false; a first-true loop would go on and give
// the disk's true.
FileSystemHandler* HandlerChain::FirstExisting(FileEntryData& entry)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
        if (m_Handlers[i]->Exists(entry))
            return m_Handlers[i];
    return nullptr;
}

uint64_t HandlerChain::Size(FileEntryData& entry)
{
    FileSystemHandler* h = FirstExisting(entry);
    return h != nullptr ? h->Size(entry) : 0;
}

bool HandlerChain::IsDirectory(FileEntryData& entry)
{
    FileSystemHandler* h = FirstExisting(entry);
    return h != nullptr && h->IsDirectory(entry);
}

bool HandlerChain::HasFlag4(FileEntryData& entry)
{
    FileSystemHandler* h = FirstExisting(entry);
    return h != nullptr && h->HasFlag4(entry);
}

bool HandlerChain::IsSymLink(FileEntryData& entry)
{
    FileSystemHandler* h = FirstExisting(entry);
    return h != nullptr && h->IsSymLink(entry);
}

DateTime HandlerChain::GetLastModified(FileEntryData& entry)
{
    FileSystemHandler* h = FirstExisting(entry);
    return h != nullptr ? h->GetLastModified(entry) : 0;
}

core::string HandlerChain::ToAbsolute(const char* path)
{
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        core::string result = m_Handlers[i]->ToAbsolute(path);
        // Unchanged text counts as no answer, so the next handler is tried; a path that no handler
        // rewrites is returned as it came.
        if (strcmp(result.c_str(), path) != 0)
            return result;
    }
    return core::string(path);
}

void HandlerChain::ReservedPairQuery(FileEntryData& entry, uint64_t& first, uint64_t& second)
{
    first = second = 0;
    for (size_t i = m_Handlers.size(); i-- > 0;)
    {
        m_Handlers[i]->ReservedPairQuery(entry, first, second);
        // A pair of zeros means no answer, which is also what the base class default writes.
        if (first != 0 || second != 0)
            return;
    }
}

bool HandlerChain::Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, uint64_t& totalSize, uint32_t flags)
{
    bool any = false;
    // Every handler is asked, even after a success, so the list merges their items; the chain
    // itself removes no duplicates.
    for (size_t i = m_Handlers.size(); i-- > 0;)
        any |= m_Handlers[i]->Enumerate(entry, list, recursive, totalSize, flags);
    return any;
}
