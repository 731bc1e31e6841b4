/*
 * Wraps the file system in calls that take a plain path, and provides File, a reader over one
 * opened file. Most path calls make the path absolute, build a FileEntryData from it and let the
 * entry or its handler do the work. File owns an entry, an accessor and, in read mode, a window of
 * buffered bytes; Open sets them up and Close frees them. Read and ReadAt move one shared position
 * without a lock, so threads sharing a File must take turns.
 */
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <cstring>
#include "Runtime/Threads/Thread.h"

// With no file system installed the path comes back unchanged rather than empty.
core::string PathToAbsolutePath(const core::string& path)
{
    FileSystem* fs = GetFileSystem();
    return fs != nullptr ? fs->ToAbsolute(path.c_str()) : path;
}

bool IsFileCreated(const core::string& path)
{
    FileEntryData entry(PathToAbsolutePath(path).c_str());
    return entry.Exists() && !entry.IsDirectory();
}

bool IsDirectoryCreated(const core::string& path)
{
    FileEntryData entry(PathToAbsolutePath(path).c_str());
    return entry.IsDirectoryCreated();
}

bool IsFileOrDirectoryInUse(const core::string& path)
{
    FileEntryData entry(path.c_str());
    return entry.IsLocked();
}

bool FileOrDirectoryExists(const core::string& path)
{
    if (path.empty())
        return false;
    FileEntryData entry(PathToAbsolutePath(path).c_str());
    return entry.Exists();
}

bool CreateDirectory(const core::string& path)
{
    core::string absolute = PathToAbsolutePath(path);
    FileEntryData entry(absolute.c_str());
    // An existing directory counts as success, but a file of the same name makes the call fail.
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.CreateAsDirectory())
        return true;
    // Another thread or process may create the directory between the Exists test and the creation.
    // The loser of that race still finds the directory it wanted, so this is a success and nothing
    // is logged.
    if (entry.lastError == kFileSystemErrorAlreadyExists && entry.IsDirectory())
        return true;
    FileSystem* fs = GetFileSystem();
    LogPrintf("CreateDirectory '%s' failed: %s (current dir: %s)\n", absolute.c_str(),
              fs ? fs->GetLastErrorText().c_str() : "", fs ? fs->GetCurrentDirectory().c_str() : "");
    return false;
}

bool CreateDirectoryRecursive(const core::string& path)
{
    if (path.empty())
        return false;
    // Recursion climbs until a parent exists or no parent is left, then creates on the way back
    // down. With only "a" present, "a/b/c" first creates "a/b" and then itself. A parent that is a
    // file fails in CreateDirectory and stops the whole chain.
    core::string parent = DeleteLastPathNameComponent(path);
    if (!parent.empty() && !IsDirectoryCreated(parent))
        if (!CreateDirectoryRecursive(parent))
            return false;
    return CreateDirectory(path);
}

bool CreateDirectoryIfNeeded(const core::string& path, bool recursive)
{
    FileEntryData entry(PathToAbsolutePath(path).c_str());
    if (entry.Exists())
        return entry.IsDirectory();
    if (recursive)
        return CreateDirectoryRecursive(path);
    // This branch creates on the entry directly, so unlike the recursive one it does not log a
    // failure.
    return entry.CreateAsDirectory();
}

bool CreateFileIfNeeded(const core::string& path)
{
    FileEntryData entry(PathToAbsolutePath(path).c_str());
    // An existing file is left as it is, contents included; a directory at the path is a failure.
    if (entry.Exists())
        return !entry.IsDirectory();
    return entry.CreateAsFile();
}

bool DeleteFileOrDirectory(const core::string& path, bool recursive)
{
    FileEntryData entry(PathToAbsolutePath(path).c_str());
    // A missing path gives false, so false does not mean that something is still there.
    if (!entry.Exists())
        return false;
    return entry.Delete(recursive);
}

uint64_t GetFileLength(const core::string& path)
{
    FileEntryData entry(PathToAbsolutePath(path).c_str());
    // Zero stands for an empty file as well as for a path without a handler; callers that care
    // must test existence separately.
    return entry.handler != nullptr ? entry.handler->Size(entry) : 0;
}

bool SetFileAttributes(const core::string& path, uint32_t mask, uint32_t value)
{
    FileEntryData entry(PathToAbsolutePath(path).c_str());
    return entry.handler != nullptr && entry.handler->SetAttributes(entry, mask, value);
}

// Opens, reads and closes in one call. The result may be less than size when the range passes the
// end of the file, and it is 0 when opening or reading fails.
uint64_t ReadFileRange(const core::string& path, void* buffer, uint64_t position, uint64_t size)
{
    FileAccessor accessor;
    if (!accessor.OpenPath(path.c_str(), kFileOpenRead, 0))
        return 0;
    uint64_t got = 0;
    if (!accessor.ReadAt(position, size, buffer, &got))
        got = 0;
    accessor.Close();
    return got;
}

// Adds to contents without clearing it, so several folders can be gathered in one set; being a
// set, it sorts the names and drops duplicates. The base argument matters only for
// kFolderContentsRelativeToBase, and a naming value other than the two relative ones keeps the
// path as enumerated.
bool GetFolderContentsAtPath(const core::string& path, std::set<core::string>& contents, int naming, const core::string& base)
{
    FileSystem* fs = GetFileSystem();
    if (fs == nullptr)
        return false;
    core::string absolute = PathToAbsolutePath(path);
    FileEntryInfoList list;
    if (!fs->Enumerate(absolute.c_str(), list, false, 0))
        return false;
    core::string current = fs->GetCurrentDirectory();
    for (uint64_t i = 0; i < list.Count(); ++i)
    {
        core::string item(list[i].path);
        if (naming == kFolderContentsRelativeToCurrent)
            item = SkipPathPrefix(item, current.c_str(), current.size(), true);
        else if (naming == kFolderContentsRelativeToBase)
            item = SkipPathPrefix(item, base.c_str(), base.size(), true);
        contents.insert(item);
    }
    return true;
}

core::string GetCurrentDirectory()
{
    FileSystem* fs = GetFileSystem();
    return fs != nullptr ? fs->GetCurrentDirectory() : core::string();
}

core::string SetCurrentDirectory(const core::string& path)
{
    FileSystem* fs = GetFileSystem();
    return fs != nullptr ? fs->SetCurrentDirectory(path.c_str()) : core::string();
}

void ClearCurrentDirectory() { SetCurrentDirectory(core::string()); }

core::string GetApplicationContentsPath()
{
    FileSystem* fs = GetFileSystem();
    return fs != nullptr ? fs->GetApplicationContentsPath() : core::string();
}

bool IsAbsolutePath(const core::string& path)
{
    FileSystem* fs = GetFileSystem();
    return fs != nullptr && fs->IsAbsolute(path.c_str());
}

// ---- File ----

namespace
{
    // The limit below works out at 16,384 bytes, so one full window serves at least four
    // consecutive pieces.
    const uint64_t kReadWindowSize = 65536;
    // Larger reads go to the file directly: the window would only add a copy.
    const uint64_t kWindowedReadLimit = kReadWindowSize / 4;
}

// Allocated as raw memory with no constructor run, so Open must zero start and length before the
// first read; a length of 0 marks the window as empty.
struct File::ReadWindow
{
    uint64_t start;   // the file position of data[0]
    uint64_t length;  // how many bytes from start the window holds
    uint8_t data[kReadWindowSize];
};

File::File() : m_Entry(nullptr), m_Accessor(nullptr), m_Position(0), m_Window(nullptr) {}

File::~File() { Close(); }

bool File::Open(const core::string& path, FileOpenMode mode, uint32_t flags)
{
    // Reopening a File first releases what the previous Open made; otherwise the pointers assigned
    // below would leak it.
    Close();
    m_Path = PathToAbsolutePath(path);
    m_Entry = VELTO_NEW(FileEntryData, kMemResource, m_Path.c_str());
    m_Accessor = VELTO_NEW(FileAccessor, kMemResource);
    // With the retry flag there are up to five attempts and four pauses between them.
    const int attempts = (flags & kFileOpenFlagRetry) ? 5 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (attempt > 0)
        {
            Thread::Sleep(0.2);
            // A failed open can leave state behind in the entry, as the local handler does, so it
            // is released before the next attempt.
            m_Accessor->Close();
        }
        if (m_Accessor->Open(*m_Entry, mode, flags))
        {
            if (mode == kFileOpenRead)
            {
                m_Window = static_cast<ReadWindow*>(VELTO_MALLOC_NULL(kMemFile, sizeof(ReadWindow)));
                if (m_Window != nullptr)
                    m_Window->start = m_Window->length = 0;
            }
            return true;
        }
    }
    // Leaves the File closed, so IsOpen is false after a failed Open, though m_Path still names
    // the file that was tried.
    Close();
    return false;
}

// Frees everything even when the accessor fails to close, and reports that failure only through
// the log and the result. A repeated call finds no accessor and returns true.
bool File::Close()
{
    bool result = true;
    if (m_Accessor != nullptr && !m_Accessor->Close())
    {
        core::string message("Closing file ");
        message.append(m_Path.c_str(), m_Path.size());
        ErrorString(message.c_str());
        result = false;
    }
    VELTO_DELETE(m_Accessor, kMemResource);
    VELTO_DELETE(m_Entry, kMemResource);
    m_Accessor = nullptr;
    m_Entry = nullptr;
    m_Position = 0;
    VELTO_FREE(kMemFile, m_Window);
    m_Window = nullptr;
    return result;
}

uint64_t File::Read(void* buffer, uint64_t size)
{
    return ReadAt(m_Position, buffer, size);
}

// Moves the shared position as well: after ReadAt(100, ..., 20) delivers 20 bytes, Read goes on at
// 120. A failed read returns 0 and leaves the position at the place asked for.
uint64_t File::ReadAt(uint64_t position, void* buffer, uint64_t size)
{
    if (!IsOpen())
        return 0;
    uint64_t got = 0;
    if (m_Window != nullptr && size <= kWindowedReadLimit)
        got = ReadThroughWindow(position, buffer, size);
    else if (!m_Accessor->ReadAt(position, size, buffer, &got))
        got = 0;
    m_Position = position + got;
    return got;
}

uint64_t File::ReadThroughWindow(uint64_t position, void* buffer, uint64_t size)
{
    ReadWindow& window = *m_Window;
    // The position is compared with start before the unsigned subtraction, which would otherwise
    // wrap. Comparing the remainder with size avoids adding position and size, a sum that could
    // overflow.
    const bool inside = position >= window.start && position - window.start <= window.length &&
                        window.length - (position - window.start) >= size;
    if (!inside)
    {
        // The window moves to the position; near the file's end it holds what is left. A piece that
        // begins inside the window keeps the bytes it already has, and the file is read on from
        // where the window ended, without moving the file's position.
        uint64_t kept = 0;
        if (position >= window.start && position - window.start < window.length)
        {
            kept = window.length - (position - window.start);
            // Source and target can overlap, hence memmove. With start 0 and length 65,536, a
            // 10-byte read at 65,530 keeps 6 bytes, moves them to the front and reads up to 65,530
            // more from 65,536.
            memmove(window.data, window.data + (position - window.start), size_t(kept));
        }
        uint64_t filled = 0;
        // A false result may just mean the end of the file, so it is no error here: the kept bytes
        // are still served. A count beyond the free space is dropped so that length cannot exceed
        // the buffer.
        if (!m_Accessor->ReadAt(position + kept, kReadWindowSize - kept, window.data + kept, &filled) ||
            filled > kReadWindowSize - kept)
            filled = 0;
        window.start = position;
        window.length = kept + filled;
    }
    // After a refill the offset is 0; on a hit it lies within the window, so the subtraction below
    // cannot wrap.
    const uint64_t offset = position - window.start;
    const uint64_t available = window.length - offset;
    const uint64_t count = size < available ? size : available;
    if (count > 0)
        memcpy(buffer, window.data + offset, size_t(count));
    return count;
}

uint64_t File::GetFileLength()
{
    return IsOpen() ? m_Accessor->GetFileLength() : 0;
}
