/*
 * Implements the file system handler on POSIX calls, followed by a variant that answers with iOS
 * folders and sets the backup attribute. While open, an entry carries a heap cell holding the
 * descriptor and the offset it is known to stand at: Open makes the cell, Read, Write and Seek
 * update its offset, and Close frees it. Calls such as Size, Delete and SetLength go by entry.path
 * and need no open descriptor. Many failures are turned from errno into entry.lastError, where
 * callers can look for the reason.
 */
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Files/PlatformFolders.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

// Errors without a case of their own collapse into kFileSystemErrorFailed. CreateDirectory relies
// on EEXIST keeping a separate code to recognise a directory made by someone else in the meantime.
FileSystemError FileSystemErrorFromErrno(int error)
{
    switch (error)
    {
        case 0: return kFileSystemErrorNone;
        case EPERM:
        case EACCES: return kFileSystemErrorAccessDenied;
        case ENOENT: return kFileSystemErrorNotFound;
        case EEXIST: return kFileSystemErrorAlreadyExists;
        case EXDEV: return kFileSystemErrorCrossDevice;
        default: return kFileSystemErrorFailed;
    }
}

// The call expression is evaluated again after each interruption, so its arguments must bear
// repeating. The result variable must be signed, because failure is recognised as -1; errno is
// left as the last attempt set it.
#define RETRY_EINTR(result, call) do { result = (call); } while (result == -1 && errno == EINTR)

namespace
{
    // An open entry's descriptor, with its offset as this handler last moved it (-1 when not known,
    // e.g. after a write to a file opened for appending), so a positioned read that continues where
    // the previous read ended needs no seek.
    struct LocalDescriptorCell
    {
        int fd;
        int64_t offset;
    };

    LocalDescriptorCell* Cell(FileEntryData& entry) { return static_cast<LocalDescriptorCell*>(entry.openFile); }
    // Gives -1 both for an entry that was never opened and for one whose Open failed, so callers
    // need a single test.
    int Descriptor(FileEntryData& entry) { LocalDescriptorCell* c = Cell(entry); return c != nullptr ? c->fd : -1; }
}

bool LocalFileSystemPosix::Open(FileEntryData& entry, FileOpenMode mode, uint32_t)
{
    // A second Open on the same entry would otherwise lose the old cell and its descriptor.
    if (entry.openFile != nullptr)
        Close(entry);
    int fd;
    switch (mode)
    {
        case kFileOpenWrite:
            RETRY_EINTR(fd, open(entry.path, O_WRONLY | O_CREAT | O_TRUNC, 0666));
            break;
        case kFileOpenReadWrite:
            // The first try has neither O_CREAT nor O_TRUNC, so an existing file keeps its
            // contents; only when that fails is a file created.
            RETRY_EINTR(fd, open(entry.path, O_RDWR, 0666));
            if (fd == -1)
                RETRY_EINTR(fd, open(entry.path, O_RDWR | O_CREAT | O_TRUNC, 0666));
            break;
        case kFileOpenAppend:
            RETRY_EINTR(fd, open(entry.path, O_WRONLY | O_CREAT | O_APPEND, 0666));
            if (fd != -1)
                lseek(fd, 0, SEEK_END);
            break;
        default:
            RETRY_EINTR(fd, open(entry.path, O_RDONLY));
            break;
    }
    // errno is saved before the allocation below, which may change it.
    const int error = fd == -1 ? errno : 0;
    // The cell is made even when opening failed, with fd set to -1. Callers must therefore Close
    // the entry after a failed Open too, or the cell leaks.
    LocalDescriptorCell* cell = static_cast<LocalDescriptorCell*>(VELTO_MALLOC(kMemFile, sizeof(LocalDescriptorCell)));
    cell->fd = fd;
    // For appending the offset starts as unknown, since the kernel picks the write position; the
    // other modes start at 0.
    cell->offset = mode == kFileOpenAppend ? -1 : 0;
    entry.openFile = cell;
    entry.handler = this;
    entry.ioHandler = this;
    entry.lastError = FileSystemErrorFromErrno(error);
    return error == 0;
}

// Returns true only when at least one byte arrived. The end of the file gives false with lastError
// set to kFileSystemErrorNone, which is how a caller tells it from a real failure. A short read is
// a success, so bytesRead must be checked.
bool LocalFileSystemPosix::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    const int fd = Descriptor(entry);
    if (fd == -1)
        return false;
    errno = 0;
    ssize_t n;
    RETRY_EINTR(n, read(fd, buffer, size));
    LocalDescriptorCell* cell = Cell(entry);
    // After a failed read the descriptor's place is treated as unknown, which forces the next
    // ReadAt to seek.
    if (n < 0)
        cell->offset = -1;
    else if (cell->offset >= 0)
        cell->offset += n;
    if (n >= 1)
    {
        if (bytesRead)
            *bytesRead = (uint64_t)n;
        return true;
    }
    if (bytesRead)
        *bytesRead = 0;
    entry.lastError = FileSystemErrorFromErrno(n == 0 ? 0 : errno);
    return false;
}

// A partial write returns true, so the caller must compare bytesWritten with size, as Copy does.
bool LocalFileSystemPosix::Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    const int fd = Descriptor(entry);
    if (fd == -1)
        return false;
    ssize_t n;
    RETRY_EINTR(n, write(fd, data, size));
    // A file opened for appending writes at its end, wherever the offset was.
    Cell(entry)->offset = -1;
    if (n >= 0)
    {
        if (bytesWritten)
            *bytesWritten = (uint64_t)n;
        return true;
    }
    if (bytesWritten)
        *bytesWritten = 0;
    entry.lastError = FileSystemErrorFromErrno(errno);
    return false;
}

bool LocalFileSystemPosix::ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    // Reading a file block after block: the descriptor already stands where this read starts.
    const LocalDescriptorCell* cell = Cell(entry);
    // After reading 4,096 bytes from 0 the cell holds 4,096, so a ReadAt at 4,096 skips the seek.
    // This holds only while the descriptor is moved through this handler: an lseek elsewhere that
    // bypasses the cell would make the read start at the wrong place.
    const bool inPlace = cell != nullptr && cell->fd != -1 && cell->offset >= 0 && uint64_t(cell->offset) == position;
    if (!inPlace && !Seek(entry, (int64_t)position, kFileOriginBegin))
        return false;
    return Read(entry, size, buffer, bytesRead);
}

bool LocalFileSystemPosix::WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    if (!Seek(entry, (int64_t)position, kFileOriginBegin))
        return false;
    return Write(entry, size, data, bytesWritten);
}

// Closing an entry that is not open, or whose Open failed, succeeds.
bool LocalFileSystemPosix::Close(FileEntryData& entry)
{
    LocalDescriptorCell* cell = Cell(entry);
    if (cell == nullptr)
        return true;
    const int fd = cell->fd;
    // The cell goes before the descriptor is closed, so the entry counts as closed whatever close
    // reports.
    VELTO_FREE(kMemFile, cell);
    entry.openFile = nullptr;
    if (fd == -1)
        return true;
    // Not wrapped in RETRY_EINTR: after an interrupted close the descriptor may already be
    // released, and its number reused by another thread.
    if (close(fd) == 0)
        return true;
    entry.lastError = FileSystemErrorFromErrno(errno);
    return false;
}

bool LocalFileSystemPosix::Seek(FileEntryData& entry, int64_t offset, FileOrigin origin)
{
    const int fd = Descriptor(entry);
    if (fd == -1)
        return false;
    int whence = SEEK_SET;
    if (origin == kFileOriginCurrent)
        whence = SEEK_CUR;
    else if (origin == kFileOriginEnd)
        whence = SEEK_END;
    const off_t result = lseek(fd, (off_t)offset, whence);
    // The cell takes the absolute position lseek returns, so it is right for seeks from the
    // current place or the end as well.
    Cell(entry)->offset = result >= 0 ? int64_t(result) : -1;
    if (result < 0)
        entry.lastError = FileSystemErrorFromErrno(errno);
    return result >= 0;
}

int64_t LocalFileSystemPosix::Position(FileEntryData& entry)
{
    const int fd = Descriptor(entry);
    if (fd == -1)
        return 0;
    // Asks the kernel rather than the cell, whose offset may be unknown. An entry that is not open
    // gives 0, while a failing lseek gives -1.
    return (int64_t)lseek(fd, 0, SEEK_CUR);
}

bool LocalFileSystemPosix::SetLength(FileEntryData& entry, uint64_t length)
{
    int r;
    // Works on the path, so the file must exist but need not be open; an open descriptor keeps its
    // offset.
    RETRY_EINTR(r, truncate(entry.path, (off_t)length));
    if (r != 0)
        entry.lastError = FileSystemErrorFromErrno(errno);
    return r == 0;
}

// Follows symbolic links, and gives 0 for a file that cannot be examined just as for an empty one.
uint64_t LocalFileSystemPosix::Size(FileEntryData& entry)
{
    struct stat st;
    if (stat(entry.path, &st) != 0)
        return 0;
    return (uint64_t)st.st_size;
}

// The first non-empty answer is kept under the mutex, so later changes to HOME have no effect
// here. An empty answer is not kept, and the next call tries again.
core::string LocalFileSystemPosix::GetHomeDirectory()
{
    std::lock_guard<std::mutex> lock(m_HomeMutex);
    if (m_HomeDirectory.empty())
    {
        const char* home = getenv("HOME");
        if (home != nullptr && home[0] != 0)
            m_HomeDirectory = core::string(home);
        else
        {
            struct passwd pw;
            struct passwd* result = nullptr;
            char buffer[4096];
            // The strings in pw point into the local buffer, so the directory must be copied
            // before this block ends.
            if (getpwuid_r(getuid(), &pw, buffer, sizeof(buffer), &result) == 0 && result != nullptr && result->pw_dir != nullptr)
                m_HomeDirectory = core::string(result->pw_dir);
        }
    }
    return m_HomeDirectory;
}

core::string LocalFileSystemPosix::ToAbsolute(const char* path)
{
    if (IsAbsolute(path))
        return core::string(path);
    if (path != nullptr && path[0] == '~')
    {
        // The tilde is replaced by the home directory: with home "/home/u", "~/a" becomes
        // "/home/u/a".
        core::string r = GetHomeDirectory();
        r.append(path + 1, strlen(path + 1));
        return r;
    }
    FileSystem* fs = GetFileSystem();
    core::string current = fs != nullptr ? fs->GetCurrentDirectory() : core::string();
    return AppendPathName(current, core::string(path != nullptr ? path : ""));
}

// Returns the part before the last separator, with backslashes turned into slashes and trailing
// separators ignored: "/a/b/" gives "/a". A path without a separator, such as "a", gives false and
// leaves parent untouched.
bool LocalFileSystemPosix::GetParentPath(const char* path, core::string& parent)
{
    core::string copy(path);
    for (size_t i = 0; i < copy.size(); ++i)
        if (copy[i] == '\\')
            copy[i] = '/';
    size_t n = copy.size();
    while (n > 0 && copy[n - 1] == '/')
        --n;
    long slash = -1;
    for (size_t i = 0; i < n; ++i)
        if (copy[i] == '/')
            slash = (long)i;
    if (slash < 0)
        return false;
    parent = core::string(copy.c_str(), (size_t)slash);
    return true;
}

// The result points into path and lives no longer than it does. Backslashes count only when there
// is no slash at all, so "a/b\c" gives "b\c".
const char* LocalFileSystemPosix::GetFileName(const char* path)
{
    const char* slash = strrchr(path, '/');
    if (slash != nullptr)
        return slash + 1;
    const char* back = strrchr(path, '\\');
    if (back != nullptr)
        return back + 1;
    return path;
}

// Uses stat, so a link to a directory counts as a directory. Delete depends on pairing this with
// IsSymLink to avoid emptying the link's target.
bool LocalFileSystemPosix::IsDirectory(FileEntryData& entry)
{
    struct stat st;
    return stat(entry.path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool LocalFileSystemPosix::IsSymLink(FileEntryData& entry)
{
    struct stat st;
    return lstat(entry.path, &st) == 0 && S_ISLNK(st.st_mode);
}

bool LocalFileSystemPosix::IsReadOnly(FileEntryData& entry)
{
    struct stat st;
    // Looks only at the owner's write bit, not at whether this process could write; an item that
    // cannot be examined counts as writable.
    return lstat(entry.path, &st) == 0 && (st.st_mode & 0200) == 0;
}

DateTime LocalFileSystemPosix::GetLastModified(FileEntryData& entry)
{
    struct stat st;
    if (stat(entry.path, &st) != 0)
        return 0;
    return DateTimeFromPosixSeconds((int64_t)st.st_mtime);
}

// A directory is in use as soon as one item in it is, and subfolders are searched the same way
// through IsFileOrDirectoryInUse. For a file, the test is whether an exclusive flock can be had at
// once.
bool LocalFileSystemPosix::IsLocked(FileEntryData& entry)
{
    if (IsDirectory(entry))
    {
        std::set<core::string> contents;
        GetFolderContentsAtPath(core::string(entry.path), contents, kFolderContentsAbsolute, core::string());
        for (const core::string& item : contents)
            if (IsFileOrDirectoryInUse(item))
                return true;
        return false;
    }
    if (!Exists(entry))
        return false;
    FileEntryData copy(entry);
    // The copy must not share the caller's cell: Open would close and free it while the original
    // entry still points to it.
    copy.openFile = nullptr;
    // A file that cannot be opened for reading is reported as in use, whatever the reason.
    if (!Open(copy, kFileOpenRead, 0))
    {
        Close(copy);
        return true;
    }
    int r;
    // LOCK_NB makes the call fail instead of waiting. Even a shared lock held through another open
    // descriptor blocks the exclusive one, so shared holders are found too.
    RETRY_EINTR(r, flock(Descriptor(copy), LOCK_EX | LOCK_NB));
    const bool locked = r != 0;
    if (!locked)
        flock(Descriptor(copy), LOCK_UN);
    Close(copy);
    return locked;
}

bool LocalFileSystemPosix::CreateAsFile(FileEntryData& entry)
{
    // kFileOpenWrite truncates, so an existing file must be turned away before the Open below.
    if (Exists(entry))
        return false;
    FileEntryData copy(entry);
    copy.openFile = nullptr;
    const bool opened = Open(copy, kFileOpenWrite, 0);
    const bool closed = Close(copy);
    // The error was recorded in the copy, and the caller looks at the original entry.
    entry.lastError = copy.lastError;
    return opened && closed;
}

bool LocalFileSystemPosix::CreateAsDirectory(FileEntryData& entry)
{
    int r;
    RETRY_EINTR(r, mkdir(entry.path, 0755));
    entry.lastError = FileSystemErrorFromErrno(r == 0 ? 0 : errno);
    return r == 0;
}

bool LocalFileSystemPosix::Delete(FileEntryData& entry, bool recursive)
{
    if (IsDirectory(entry))
    {
        // A link to a directory is removed with unlink below and its target's contents stay.
        const bool link = IsSymLink(entry);
        if (recursive && !link)
        {
            FileEntryInfoList children;
            uint64_t total = 0;
            // The listing is complete and the directory closed before the first child is removed,
            // so deletion does not disturb the readdir walk.
            if (!Enumerate(entry, children, false, total, 0))
                return false;
            // A child that cannot go leaves the folder non-empty: the folder's own removal below
            // then fails and reports it.
            for (uint64_t i = 0; i < children.Count(); ++i)
            {
                // Each child is resolved anew, so its own handler removes it, which need not be
                // this one.
                FileEntryData child(children[i].path);
                if (child.handler != nullptr)
                    (void)child.handler->Delete(child, true);
            }
        }
        if (!link)
        {
            int r;
            // Without the recursive flag, rmdir refuses a folder that still has contents, and that
            // error reaches lastError.
            RETRY_EINTR(r, rmdir(entry.path));
            entry.lastError = FileSystemErrorFromErrno(r == 0 ? 0 : errno);
            return r == 0;
        }
    }
    int r;
    RETRY_EINTR(r, unlink(entry.path));
    entry.lastError = FileSystemErrorFromErrno(r == 0 ? 0 : errno);
    return r == 0;
}

bool LocalFileSystemPosix::ResolveRealPath(const char* path, FileEntryData& entry)
{
    // realpath may write up to PATH_MAX bytes, so the buffer must have that room even though the
    // result is cut shorter.
    char buffer[PATH_MAX > 1024 ? PATH_MAX : 1024];
    if (realpath(path, buffer) == nullptr)
        return false;
    buffer[1023] = 0; // the resolved path is kept to 1,024 characters
    entry.SetPath(buffer);
    return true;
}

// A successful lock leaves the entry open, because flock lasts only as long as the open file it
// was taken on; unlocking closes the entry. Locks are requested without waiting, so a conflict
// returns false at once.
bool LocalFileSystemPosix::Lock(FileEntryData& entry, int operation)
{
    if (operation != kFileLockUnlock)
    {
        // Read-write mode creates the lock file when it is missing. An entry that is already open
        // is locked through its existing descriptor.
        if (entry.openFile == nullptr && !Open(entry, kFileOpenReadWrite, 1))
        {
            Close(entry);
            return false;
        }
        const int op = (operation == kFileLockShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
        int r;
        RETRY_EINTR(r, flock(Descriptor(entry), op));
        if (r == 0)
            return true;
        entry.lastError = FileSystemErrorFromErrno(errno);
        // A refused lock closes the entry even if the caller had opened it before.
        Close(entry);
        return false;
    }
    if (Descriptor(entry) == -1)
        return false;
    int r;
    RETRY_EINTR(r, flock(Descriptor(entry), LOCK_UN));
    if (r != 0)
        return false;
    return Close(entry);
}

bool LocalFileSystemPosix::SetReadOnly(FileEntryData& entry, bool readOnly)
{
    struct stat st;
    if (lstat(entry.path, &st) != 0)
        return false;
    mode_t mode = st.st_mode & 07777;
    // Turning read-only on clears the write bits of owner, group and others; turning it off
    // restores only the owner's. Thus 0666 becomes 0444 and then 0644.
    mode = readOnly ? (mode & ~(mode_t)0222) : (mode | 0200);
    return chmod(entry.path, mode) == 0;
}

bool LocalFileSystemPosix::Copy(FileEntryData& from, FileEntryData& to)
{
    FileAccessor source;
    FileAccessor target;
    if (!source.Open(from, kFileOpenRead, 0) || !target.Open(to, kFileOpenWrite, 0))
        return false;
    const uint64_t size = source.GetFileLength();
    // Opening the target for writing has already created or emptied it, so nothing is left to
    // copy.
    if (size == 0)
        return true;
    const uint64_t bufferSize = size < 65536 ? size : 65536;
    void* buffer = VELTO_MALLOC(kMemTempAlloc, bufferSize);
    uint64_t copied = 0;
    bool ok = false;
    for (;;)
    {
        uint64_t got = 0;
        // The loop runs until the length measured at the start is reached. If the source shrinks
        // meanwhile, this read hits the end, returns false and the copy fails.
        if (!source.Read(bufferSize, buffer, &got))
            break;
        uint64_t written = 0;
        if (!target.Write(got, buffer, &written) || written != got)
            break;
        copied += written;
        if (copied >= size)
        {
            // Closing can report a write error that surfaced late, so its result decides whether
            // the copy succeeded.
            ok = target.Close();
            break;
        }
    }
    VELTO_FREE(kMemTempAlloc, buffer);
    return ok;
}

// rename replaces an existing target file but cannot cross file systems; that case ends as
// kFileSystemErrorCrossDevice. The error is stored on the source entry only.
bool LocalFileSystemPosix::Move(FileEntryData& from, FileEntryData& to)
{
    core::string a = ToAbsolute(from.path);
    core::string b = ToAbsolute(to.path);
    int r;
    RETRY_EINTR(r, rename(a.c_str(), b.c_str()));
    from.lastError = FileSystemErrorFromErrno(r == 0 ? 0 : errno);
    return r == 0;
}

bool LocalFileSystemPosix::ExistsUnlessFlagged(FileEntryData& entry, uint32_t flags)
{
    if (flags & 1)
        return false;
    return Exists(entry);
}

bool LocalFileSystemPosix::GetFileLocation(FileEntryData& entry, core::string& path, uint64_t& offset, uint64_t& size)
{
    if (!Exists(entry))
        return false;
    path = core::string(entry.path);
    // A local file is its own container, so its data starts at 0 and runs for the whole size.
    offset = 0;
    size = entry.handler != nullptr ? entry.handler->Size(entry) : Size(entry);
    return true;
}

// Adds to list and totalSize without resetting them, since recursion shares both; the caller must
// start totalSize at 0. With kEnumerateSizeOnly the sizes of files are summed and nothing is
// listed. On failure the results gathered so far remain.
bool LocalFileSystemPosix::Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, uint64_t& totalSize, uint32_t flags)
{
    DIR* dir = opendir(entry.path);
    if (dir == nullptr)
        return false;
    core::string base(entry.path);
    if (base.empty() || base[base.size() - 1] != '/')
        base.append("/", 1);
    bool ok = true;
    while (struct dirent* item = readdir(dir))
    {
        char name[1025];
        strncpy(name, item->d_name, 1024);
        name[1024] = 0;
        // Without this test a recursive walk would descend into the folder itself and its parent.
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        core::string full = base;
        full.append(name, strlen(name));
        struct stat st;
        // An item whose status cannot be read is listed as a plain file with no time.
        const bool haveStatus = stat(full.c_str(), &st) == 0;
        const bool isDirectory = haveStatus && S_ISDIR(st.st_mode);
        const bool isHidden = name[0] == '.';
        // The size-only bit concerns this method alone and is masked out for the filter. A
        // directory that is filtered out is skipped together with its contents.
        if (FileEntryFilteredOut(name, isDirectory, flags & ~(uint32_t)kEnumerateSizeOnly))
            continue;
        if (flags & kEnumerateSizeOnly)
        {
            if (!isDirectory && haveStatus)
                totalSize += (uint64_t)st.st_size;
        }
        else
        {
            struct stat lst;
            // stat above described the target, so a second look with lstat is needed to see the
            // link itself.
            const bool isLink = lstat(full.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
            list.Add(full.c_str(), haveStatus ? DateTimeFromPosixSeconds((int64_t)st.st_mtime) : 0, isDirectory, isLink, isHidden);
        }
        if (isDirectory && recursive)
        {
            FileEntryData child(full.c_str());
            if (!Enumerate(child, list, true, totalSize, flags))
            {
                ok = false;
                // Leaves the loop instead of returning, so that closedir still runs.
                break;
            }
        }
    }
    closedir(dir);
    return ok;
}

bool LocalFileSystemPosix::Touch(FileEntryData& entry)
{
    // A null time pointer sets access and modification times to now; a missing file is not
    // created.
    return utimes(entry.path, nullptr) == 0;
}

bool LocalFileSystemPosix::Exists(FileEntryData& entry)
{
    // access follows links, so a link whose target is gone counts as missing.
    return access(entry.path, F_OK) == 0;
}

core::string LocalFileSystemPosix::GetApplicationPath()
{
    static char applicationPath[kFileEntryPathSize];
    return core::string(applicationPath);
}

core::string LocalFileSystemPosix::GetApplicationContentsPath()
{
    return DeleteLastPathNameComponent(GetApplicationPath());
}

core::string LocalFileSystemPosix::GetManagedPath() { return AppendPathName(GetDataPath(), core::string("Managed")); }
core::string LocalFileSystemPosix::GetDataPath() { return AppendPathName(GetApplicationContentsPath(), core::string("Data")); }
core::string LocalFileSystemPosix::GetApplicationPathAlias() { return GetApplicationPath(); }

// Creates the folder on first use. The path is returned even when creation fails, and is empty
// when there is no user folder to put it in.
core::string LocalFileSystemPosix::GetCachesPath()
{
    core::string appData = GetUserAppDataPath();
    if (appData.empty())
        return core::string();
    core::string caches = AppendPathName(appData, core::string("Caches"));
    if (!IsDirectoryCreated(caches))
        // A folder that cannot be made shows when files are written into it.
        (void)CreateDirectory(caches);
    return caches;
}

core::string LocalFileSystemPosix::GetUserAppDataPath() { return GetUserConfigPath(); }

// Reads HOME on each call and, unlike GetHomeDirectory, has no fallback to the user database:
// without HOME the result is empty.
core::string LocalFileSystemPosix::GetUserConfigPath()
{
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] == 0)
        return core::string();
    core::string path = AppendPathName(core::string(home), core::string(".config/velto3d"));
    if (!IsDirectoryCreated(path))
    {
        LogPrintf("Creating user config folder: %s\n", path.c_str());
        // ".config" itself may be missing under a fresh home.
        core::string parent = DeleteLastPathNameComponent(path);
        // Both results are ignored: the parent usually exists already, and the path is returned
        // whether or not it could be made. The inner folder is open to its owner only.
        mkdir(parent.c_str(), 0755);
        mkdir(path.c_str(), 0700);
    }
    return path;
}

bool LocalFileSystemPosix::GetAvailableSpace(const char* path, uint64_t& bytes)
{
    struct statvfs st;
    if (statvfs(path, &st) != 0)
    {
        LogPrintf("statvfs failed with errno=%d; path was %s\n", errno, path);
        return false;
    }
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1,000 blocks of
    // 4,096 bytes give 4,096,000. Both factors are widened first so the product is not computed in
    // a narrower type.
    bytes = (uint64_t)st.f_bavail * (uint64_t)st.f_frsize;
    return true;
}

// ---- iOS folders ----

bool LocalFileSystemiPhone::SetAttributes(FileEntryData& entry, uint32_t mask, uint32_t value)
{
    // Only bits 1 and 8 matter here. Mask 8 with value 0 clears the backup exclusion, and mask 1
    // with value 1 sets it, but mask 1 with value 0 changes nothing and returns true.
    if ((mask & (1 | 8)) && ((mask & 8) || (value & (1 | 8))))
        return SetFileExcludedFromBackup(entry.path, (value & (1 | 8)) != 0);
    return true;
}

core::string LocalFileSystemiPhone::GetApplicationPath() { return VeltoDataBundlePath(); }
// Gives the application path itself, where the POSIX handler gives its parent folder.
core::string LocalFileSystemiPhone::GetApplicationContentsPath() { return GetApplicationPath(); }
// Unlike the POSIX version, this does not create the folder itself.
core::string LocalFileSystemiPhone::GetCachesPath() { return VeltoCachesPath(); }
core::string LocalFileSystemiPhone::GetUserAppDataPath() { return VeltoLibraryPath(); }
