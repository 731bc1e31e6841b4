/*
 * Keeps a tree of files and folders in one sorted map from lower-case relative path to entry, so
 * lookups ignore ASCII case. An entry without data is a folder, and the empty key is the root.
 * Open marks the entry's state (1 for reading, 2 for writing) and makes a MemoryFile that holds
 * its own reference to the data; Close drops that reference and may set the state to 8. Copies
 * share data until one side is opened for writing. One mutex guards the map, and the path and
 * lookup helpers take no lock, so their callers hold it around any use of the map or an entry.
 */
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Files/MemoryFile.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <cstring>
#include <strings.h>

namespace
{
    // The casts make no check at run time, so openFile must be null or point to a MemoryFile.
    MemoryFile* OpenFileOf(FileEntryData& entry) { return static_cast<MemoryFile*>(static_cast<IFile*>(entry.openFile)); }

    // The test for '/' right after the folder's name keeps "docs2" from counting as inside "docs".
    // A folder is not under itself, and every key but the root's own is under the root.
    bool IsUnder(const std::string& key, const std::string& dir)
    {
        if (dir.empty())
            return !key.empty();
        return key.size() > dir.size() && strncasecmp(key.c_str(), dir.c_str(), dir.size()) == 0 && key[dir.size()] == '/';
    }
}

MemoryFileSystem::MemoryFileSystem(const char* mountPoint)
    : m_MountPoint(mountPoint)
{
    // One trailing slash is dropped, since paths are later joined as mount point, slash, name.
    if (!m_MountPoint.empty() && m_MountPoint[m_MountPoint.size() - 1] == '/')
        m_MountPoint = core::string(m_MountPoint.c_str(), m_MountPoint.size() - 1);
    m_Entries[std::string()] = VELTO_NEW(MemoryFileEntry, kMemFile);
}

MemoryFileSystem::~MemoryFileSystem()
{
    for (auto& kv : m_Entries)
    {
        // Only the map's reference is dropped here; a file that is still open keeps its data
        // through its own.
        if (kv.second->data != nullptr)
            kv.second->data->Release();
        VELTO_DELETE(kv.second, kMemFile);
    }
}

// Takes what follows the mount point, wherever that occurs in the path, then strips leading
// slashes and one trailing slash. With mount point "/mem", "/mem/Docs/A.txt" becomes "Docs/A.txt"
// and "/mem/" becomes the empty root path. The path must not be null.
std::string MemoryFileSystem::DisplayOf(const char* path) const
{
    const char* p = path;
    if (!m_MountPoint.empty())
        if (const char* found = strstr(path, m_MountPoint.c_str()))
            p = found + m_MountPoint.size();
    while (*p == '/')
        ++p;
    std::string r(p);
    if (!r.empty() && r.back() == '/')
        r.pop_back();
    return r;
}

std::string MemoryFileSystem::KeyOf(const char* path) const
{
    std::string r = DisplayOf(path);
    // Only A to Z are folded, so the bytes of other characters, UTF-8 ones included, stay as they
    // are and still have to match exactly.
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return r;
}

MemoryFileEntry* MemoryFileSystem::Find(const std::string& key)
{
    auto it = m_Entries.find(key);
    return it != m_Entries.end() ? it->second : nullptr;
}

// An existing entry is returned unchanged, whether file or folder, so callers that care about the
// kind check it first. Only this one key is added; no entries are made for parent folders.
MemoryFileEntry* MemoryFileSystem::FindOrCreate(const char* path, const std::string& key, bool directory)
{
    MemoryFileEntry* e = Find(key);
    if (e != nullptr)
        return e;
    e = VELTO_NEW(MemoryFileEntry, kMemFile);
    if (!directory)
        e->data = VELTO_NEW(MultiBlocksMemoryFileData, kMemFile, kMemFile, 8192);
    std::string display = DisplayOf(path);
    // The original spelling is stored only when it differs from the key. Code that shows names
    // falls back to the key when displayPath is empty.
    if (display != key)
        e->displayPath = core::string(display.c_str(), display.size());
    m_Entries[key] = e;
    return e;
}

// The iterator is invalid after this call. Data still used by an open file or a shared copy
// survives through the other reference.
void MemoryFileSystem::RemoveEntry(std::map<std::string, MemoryFileEntry*>::iterator it)
{
    if (it->second->data != nullptr)
        it->second->data->Release();
    VELTO_DELETE(it->second, kMemFile);
    m_Entries.erase(it);
}

bool MemoryFileSystem::Open(FileEntryData& entry, FileOpenMode mode, uint32_t)
{
    MemoryFile* file = nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        const std::string key = KeyOf(entry.path);
        if (mode == kFileOpenRead)
        {
            MemoryFileEntry* e = Find(key);
            // A file being written cannot be opened for reading. Several readers can be open
            // together.
            if (e == nullptr || (e->data != nullptr && e->state == 2))
                return false;
            e->state = 1;
            file = VELTO_NEW(MemoryFile, kMemFile, kMemFile, e->data, kFileOpenRead);
        }
        else if (mode == kFileOpenWrite || mode == kFileOpenReadWrite || mode == kFileOpenAppend)
        {
            MemoryFileEntry* e = Find(key);
            if (e != nullptr && (e->data == nullptr || e->state == 2))
                return false;
            e = FindOrCreate(entry.path, key, false);
            // The kind was checked above, so this yields an existing file or creates an empty one;
            // write, read-write and append all create a missing file.
            if (e->copyOnWrite)
            {
                // The split must come before the file object is made and truncated; otherwise
                // opening one copy for writing would empty the other. The clone's first reference
                // becomes the entry's, and readers already open keep the old bytes.
                MemoryFileData* own = e->data->Clone();
                e->data->Release();
                e->data = own;
                e->copyOnWrite = false;
            }
            e->state = 2;
            file = VELTO_NEW(MemoryFile, kMemFile, kMemFile, e->data, mode);
            // Write mode empties the file, append moves to its end, and read-write keeps the
            // content and starts at position 0.
            const bool positioned = mode == kFileOpenWrite    ? file->SetLength(0)
                                  : mode == kFileOpenAppend ? file->Seek(0, kFileOriginEnd)
                                                            : true;
            if (!positioned)
            {
                // Deleting the file returns the reference it took, and the state goes back to the
                // closed value so that the entry can be opened again.
                VELTO_DELETE(file, kMemFile);
                e->state = 8;
                return false;
            }
        }
        else
            return false;
    }
    return AttachOpenFile(entry, file);
}







bool MemoryFileSystem::SetLength(FileEntryData& entry, uint64_t length)
{
    MemoryFile* f = OpenFileOf(entry);
    return f != nullptr && f->SetLength(length);
}

uint64_t MemoryFileSystem::Size(FileEntryData& entry)
{
    // An open file answers from the data it holds, which may differ from the entry's if the path
    // has since been deleted or split from a copy. Folders and missing paths give 0.
    if (MemoryFile* f = OpenFileOf(entry))
        return f->Size();
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* e = Find(KeyOf(entry.path));
    return e != nullptr && e->data != nullptr ? e->data->Size() : 0;
}

bool MemoryFileSystem::Close(FileEntryData& entry)
{
    MemoryFile* f = OpenFileOf(entry);
    entry.openFile = nullptr;
    entry.lastError = kFileSystemErrorNone;
    if (f == nullptr)
        return true;
    Mutex::AutoLock lock(m_Mutex);
    // The file must be deleted before the count is read, because it holds a reference itself. A
    // count of 1 then means that only the entry is left. Another reader or a shared copy keeps the
    // count higher, and the state stays as it was.
    VELTO_DELETE(f, kMemFile);
    MemoryFileEntry* e = Find(KeyOf(entry.path));
    if (e != nullptr && (e->data == nullptr || e->data->RefCount() <= 1))
        e->state = 8;
    return true;
}

// Accepts the mount point anywhere in the path, as DisplayOf does, while IsAbsolute wants it at
// the start. An empty mount point matches any path that is not null.
bool MemoryFileSystem::Owns(const char* path)
{
    return path != nullptr && strstr(path, m_MountPoint.c_str()) != nullptr;
}

bool MemoryFileSystem::IsAbsolute(const char* path)
{
    return path != nullptr && strncmp(path, m_MountPoint.c_str(), m_MountPoint.size()) == 0;
}

core::string MemoryFileSystem::ToAbsolute(const char* path)
{
    return AppendPathName(m_MountPoint, core::string(path));
}

// The parent is written even when the result is false; the result only tells whether that folder
// has an entry.
bool MemoryFileSystem::GetParentPath(const char* path, core::string& parent)
{
    parent = DeleteLastPathNameComponent(core::string(path));
    Mutex::AutoLock lock(m_Mutex);
    return Find(KeyOf(parent.c_str())) != nullptr;
}

// The result points into the caller's string and lives only as long as it does. Backslashes count
// only when there is no slash, so "a\b.txt" gives "b.txt", and a path ending in a slash gives an
// empty name.
const char* MemoryFileSystem::GetFileName(const char* path)
{
    const char* slash = strrchr(path, '/');
    if (slash != nullptr)
        return slash + 1;
    const char* back = strrchr(path, '\\');
    return back != nullptr ? back + 1 : path;
}

bool MemoryFileSystem::IsDirectory(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* e = Find(KeyOf(entry.path));
    return e != nullptr && e->data == nullptr;
}

bool MemoryFileSystem::HasFlag4(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* e = Find(KeyOf(entry.path));
    return e != nullptr && (e->attributes & 4) != 0;
}

DateTime MemoryFileSystem::GetLastModified(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* e = Find(KeyOf(entry.path));
    return e != nullptr ? e->lastModified : 0;
}

bool MemoryFileSystem::IsLocked(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* e = Find(KeyOf(entry.path));
    return e != nullptr && e->data != nullptr && e->state == 2;
}

bool MemoryFileSystem::SetAttributes(FileEntryData& entry, uint32_t mask, uint32_t value)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* e = Find(KeyOf(entry.path));
    if (e == nullptr)
        return false;
    // Bits in the mask are cleared before value is added, and the others are kept. With attributes
    // 5, mask 4 and value 0 the result is 1.
    e->attributes = value | (e->attributes & ~mask);
    return true;
}

bool MemoryFileSystem::CreateAsFile(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    const std::string key = KeyOf(entry.path);
    // The check also refuses an existing folder, which FindOrCreate would otherwise return as if
    // the call had succeeded.
    if (Find(key) != nullptr)
        return false;
    FindOrCreate(entry.path, key, false);
    return true;
}

bool MemoryFileSystem::CreateAsDirectory(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    const std::string key = KeyOf(entry.path);
    if (Find(key) != nullptr)
    {
        entry.lastError = kFileSystemErrorAlreadyExists;
        return false;
    }
    FindOrCreate(entry.path, key, true);
    entry.lastError = kFileSystemErrorNone;
    return true;
}

bool MemoryFileSystem::Delete(FileEntryData& entry, bool recursive)
{
    Mutex::AutoLock lock(m_Mutex);
    const std::string key = KeyOf(entry.path);
    auto it = m_Entries.find(key);
    if (it == m_Entries.end())
        return false;
    if (it->second->data == nullptr)
    {
        // The keys are gathered first because RemoveEntry erases from the map, which would break
        // the loop that is walking it. A folder with content is refused unless recursive is set,
        // and nothing has been removed by then.
        std::vector<std::string> below;
        for (auto& kv : m_Entries)
            if (IsUnder(kv.first, key))
                below.push_back(kv.first);
        if (!below.empty() && !recursive)
            return false;
        for (const std::string& k : below)
            RemoveEntry(m_Entries.find(k));
        it = m_Entries.find(key);
    }
    if (key.empty())
        return true; // the root stays
    RemoveEntry(it);
    return true;
}

bool MemoryFileSystem::Copy(FileEntryData& from, FileEntryData& to)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* source = Find(KeyOf(from.path));
    if (source == nullptr || source->data == nullptr || source->state == 2)
        return false;
    const std::string targetKey = KeyOf(to.path);
    MemoryFileEntry* target = Find(targetKey);
    // This must come before the release below, which would otherwise drop the source's own data.
    if (target == source)
        return true;
    if (target != nullptr && target->data == nullptr)
        return false;
    if (target == nullptr)
    {
        // Asking for a folder gives an entry without data, so no empty store is made only to be
        // replaced by the source's data.
        target = FindOrCreate(to.path, targetKey, true);
    }
    else if (target->data != nullptr)
        target->data->Release();
    source->data->AddRef();
    target->data = source->data;
    // Both sides share the bytes until one of them is opened for writing.
    target->copyOnWrite = true;
    source->copyOnWrite = true;
    return true;
}

bool MemoryFileSystem::Move(FileEntryData& from, FileEntryData& to)
{
    Mutex::AutoLock lock(m_Mutex);
    const std::string sourceKey = KeyOf(from.path);
    const std::string targetKey = KeyOf(to.path);
    MemoryFileEntry* source = Find(sourceKey);
    MemoryFileEntry* target = Find(targetKey);
    if (source == nullptr || sourceKey == targetKey || (target != nullptr && target->data == nullptr) ||
        (target != nullptr && target->state == 2))
        return false;
    // The source and everything below it are listed before any change, since the loop below adds
    // and erases entries. A file being written inside the folder stops the move while nothing has
    // moved yet.
    std::vector<std::string> keys;
    keys.push_back(sourceKey);
    if (source->data == nullptr)
    {
        for (auto& kv : m_Entries)
            if (IsUnder(kv.first, sourceKey))
            {
                if (kv.second->data != nullptr && kv.second->state == 2)
                    return false;
                keys.push_back(kv.first);
            }
    }
    const std::string targetDisplay = DisplayOf(to.path);
    for (const std::string& oldKey : keys)
    {
        auto it = m_Entries.find(oldKey);
        MemoryFileEntry* old = it->second;
        // Moving "Docs" to "Old" with "Docs/Readme.txt" inside: the old key "docs/readme.txt"
        // gives the suffix "/readme.txt" and the new key "old/readme.txt". The last 11 characters
        // of the old display path supply "/Readme.txt", so the child is shown as "Old/Readme.txt".
        const std::string suffix = oldKey.substr(sourceKey.size());
        const std::string newKey = targetKey + suffix;
        std::string newDisplay = targetDisplay;
        if (!suffix.empty())
        {
            const std::string oldDisplay = old->displayPath.empty() ? oldKey : std::string(old->displayPath.c_str());
            newDisplay += oldDisplay.substr(oldDisplay.size() - suffix.size());
        }
        MemoryFileEntry* dest = Find(newKey);
        if (dest != nullptr)
        {
            if (dest->data != nullptr)
                dest->data->Release();
        }
        else
        {
            dest = VELTO_NEW(MemoryFileEntry, kMemFile);
            if (newDisplay != newKey)
                dest->displayPath = core::string(newDisplay.c_str(), newDisplay.size());
            m_Entries[newKey] = dest;
        }
        dest->data = old->data;
        dest->lastModified = old->lastModified;
        dest->attributes = old->attributes;
        dest->copyOnWrite = old->copyOnWrite;
        dest->state = old->state;
        // The reference passes to the new entry without touching the count, so the old entry must
        // let go of it before it is deleted.
        old->data = nullptr;
        VELTO_DELETE(old, kMemFile);
        m_Entries.erase(m_Entries.find(oldKey));
    }
    return true;
}

bool MemoryFileSystem::Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, uint64_t&, uint32_t flags)
{
    const bool absolute = IsAbsolute(entry.path);
    Mutex::AutoLock lock(m_Mutex);
    const std::string dir = KeyOf(entry.path);
    // Sorted keys put a folder's content after the folder, so the walk can start there and stop
    // early. For "docs", the key "docs-old" is passed over, "docs/a.txt" is listed, "docs2" is
    // passed over and "etc" ends the loop.
    auto it = m_Entries.lower_bound(dir);
    if (it == m_Entries.end())
        return false;
    if (it->first == dir)
        ++it;
    for (; it != m_Entries.end(); ++it)
    {
        const std::string& key = it->first;
        if (!IsUnder(key, dir))
        {
            if (dir.empty() || key.compare(0, dir.size(), dir) != 0)
                break;
            continue; // "dir-x" sorts between "dir" and "dir/..."
        }
        const size_t childStart = dir.empty() ? 0 : dir.size() + 1;
        // A further slash after the child's first character means a deeper level. For "docs" the
        // search starts at 5, so "docs/sub/b.txt" is left out of a listing that is not recursive.
        if (!recursive && key.find('/', childStart) != std::string::npos)
            continue;
        MemoryFileEntry* e = it->second;
        const std::string shown = e->displayPath.empty() ? key : std::string(e->displayPath.c_str());
        const size_t slash = shown.rfind('/');
        const char* name = shown.c_str() + (slash == std::string::npos ? 0 : slash + 1);
        const bool isDirectory = e->data == nullptr;
        if (FileEntryFilteredOut(name, isDirectory, flags & (8 | 16 | 32 | 64)))
            continue;
        // Results take the form of the request: a path that began with the mount point gets it
        // back in front, and a relative one stays relative.
        std::string path = absolute ? std::string(m_MountPoint.c_str()) + "/" + shown : shown;
        list.Add(path.c_str(), e->lastModified, isDirectory, false, false);
    }
    return true;
}

bool MemoryFileSystem::Exists(FileEntryData& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return Find(KeyOf(entry.path)) != nullptr;
}
