/*
 * Connects paths to the handlers that serve them and carries file I/O through to those handlers.
 * SetPath normalises a path and lets its owner attach to the entry; FileAccessor copies such an
 * entry, opens it and sends reads and writes to entry.ioHandler, which the open may have changed.
 * Where an IFile backs an entry, its pointer sits in openFile and shared forwarding functions cast
 * it back. An IFileAdapter lets a bare IFile take the same route and destroys itself on Close.
 * Listing records, the name filter and the seek rule are helpers for handlers.
 */
#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <cstring>
#include <strings.h>

// ---- FileEntryData ----

FileEntryData::FileEntryData()
{
    Clear();
}

FileEntryData::FileEntryData(const char* p)
{
    // SetPath detaches from the current handler first, so the fields must be cleared before it
    // reads them.
    Clear();
    SetPath(p);
}

FileEntryData::FileEntryData(const FileEntryData& other)
{
    Clear();
    CopyFrom(other);
}

FileEntryData& FileEntryData::operator=(const FileEntryData& other)
{
    // Without this check, assigning an entry to itself would detach it and lose its openFile.
    if (this == &other)
        return *this;
    DetachFromHandler();
    CopyFrom(other);
    return *this;
}

FileEntryData::~FileEntryData()
{
    DetachFromHandler();
}

// Copies the path and handlers but not the open file, so a copy of an open entry starts closed and
// the file stays with the original. Attach runs last and may replace ioHandler, as
// HandlerChain::Attach does.
void FileEntryData::CopyFrom(const FileEntryData& other)
{
    memcpy(path, other.path, sizeof(path));
    handler = other.handler;
    ioHandler = other.ioHandler;
    openFile = nullptr;
    lastError = kFileSystemErrorNone;
    if (handler != nullptr)
        handler->Attach(*this);
}

// Leaves the handler pointer set; callers must overwrite or clear it, or the destructor would
// detach a second time.
void FileEntryData::DetachFromHandler()
{
    if (handler != nullptr)
        handler->Detach(*this);
}

void FileEntryData::ReleaseHandlers()
{
    DetachFromHandler();
    handler = nullptr;
    ioHandler = nullptr;
    openFile = nullptr;
}

// Resets the fields without calling Detach or closing openFile, so an attached or open entry has
// to be released first.
void FileEntryData::Clear()
{
    path[0] = 0;
    path[kFileEntryPathSize - 1] = 0;
    handler = nullptr;
    ioHandler = nullptr;
    openFile = nullptr;
    lastError = kFileSystemErrorNone;
}

void FileEntryData::SetPath(const char* p)
{
    DetachFromHandler();
    handler = nullptr;
    ioHandler = nullptr;
    if (p == nullptr)
        p = "";
    // Keeps at most 1039 characters; the last byte is reserved for the terminator.
    strncpy(path, p, kFileEntryPathSize - 1);
    path[kFileEntryPathSize - 1] = 0;
    for (char* c = path; *c; ++c)
        if (*c == '\\')
            *c = '/';
    // The owner is asked with the normalised path, so "a\b" and "a/b" resolve alike.
    if (FileSystem* fs = GetFileSystem())
    {
        // Attach is what fills in the handler fields. Without a file system the entry keeps its
        // path but has no handler, and the queries below answer false.
        FileSystemHandler* owner = fs->FindHandler(path);
        if (owner != nullptr)
            owner->Attach(*this);
    }
}

bool FileEntryData::Exists() { return handler != nullptr && handler->Exists(*this); }
bool FileEntryData::IsDirectory() { return handler != nullptr && handler->IsDirectory(*this); }
bool FileEntryData::CreateAsFile() { return handler != nullptr && handler->CreateAsFile(*this); }
bool FileEntryData::CreateAsDirectory() { return handler != nullptr && handler->CreateAsDirectory(*this); }
bool FileEntryData::Delete(bool recursive) { return handler != nullptr && handler->Delete(*this, recursive); }
bool FileEntryData::IsLocked() { return handler != nullptr && handler->IsLocked(*this); }
bool FileEntryData::SetAttributes(uint32_t mask, uint32_t value) { return handler != nullptr && handler->SetAttributes(*this, mask, value); }
bool FileEntryData::GetFileLocation(core::string& outPath, uint64_t& offset, uint64_t& size)
{
    return handler != nullptr && handler->GetFileLocation(*this, outPath, offset, size);
}
// Goes through ioHandler because an entry around an adapter has no owning handler.
uint64_t FileEntryData::Size() { return ioHandler != nullptr ? ioHandler->Size(*this) : 0; }

// Locks the entry and, when an accessor is given, moves the open file into it. The accessor must
// not hold an open file already, since the assignment drops its openFile without closing it.
bool FileEntryData::LockInto(int operation, FileAccessor* accessor)
{
    if (handler == nullptr || !handler->Lock(*this, operation))
        return false;
    if (accessor != nullptr)
    {
        accessor->entry = *this;
        // Assignment does not copy openFile, so it is handed over here and cleared below, leaving
        // the accessor as its one holder.
        accessor->entry.openFile = openFile;
        accessor->isOpen = true;
        openFile = nullptr;
    }
    return true;
}

FileEntryData MakeFileEntryForFile(MemLabelId label, IFile* file, bool ownsFile)
{
    FileEntryData entry;
    // The label is passed twice: once to allocate the adapter and once so that Close can free it.
    // Copies of the entry share this adapter, so after one is closed the others must not be used
    // for I/O.
    entry.ioHandler = VELTO_NEW(IFileAdapter, label, file, label, ownsFile);
    return entry;
}

// ---- listings ----

FileEntryInfo& FileEntryInfoList::Add()
{
    // Adds a block when all existing ones are full. With 32 records in one block, 32 == 1 * 32
    // adds a second, and the new record goes to block 1, slot 0. Growing the outer vector moves
    // the inner vectors but not their storage, so references to records stay valid.
    if (m_Count == (uint64_t)m_Blocks.size() * kBlockSize)
        m_Blocks.emplace_back(kBlockSize);
    FileEntryInfo& info = m_Blocks[m_Count / kBlockSize][m_Count % kBlockSize];
    ++m_Count;
    memset(&info, 0, sizeof(info));
    return info;
}

void FileEntryInfoList::Add(const char* p, DateTime lastModified, bool isDirectory, bool isSymLink, bool isHidden)
{
    FileEntryInfo& info = Add();
    strncpy(info.path, p, kFileEntryPathSize - 1);
    info.path[kFileEntryPathSize - 1] = 0;
    info.lastModified = lastModified;
    info.isDirectory = isDirectory;
    info.isSymLink = isSymLink;
    info.isHidden = isHidden;
}

static bool EndsWithNoCase(const char* name, const char* suffix)
{
    size_t n = strlen(name), s = strlen(suffix);
    // The length test keeps the pointer inside the name. For "a.TMP" and ".tmp", 5 >= 4 holds and
    // the comparison starts at index 1, giving a match.
    return n >= s && strcasecmp(name + n - s, suffix) == 0;
}

// Expects the bare item name, not a path, since a leading dot marks it hidden. With flags 66 (2 +
// 64), the files ".a" and "b.tmp" are skipped, while a directory "x.tmp" is kept.
bool FileEntryFilteredOut(const char* name, bool isDirectory, uint32_t flags)
{
    if (flags == 0)
        return false;
    const bool hidden = name[0] == '.';
    if (!isDirectory && hidden && (flags & kEnumerateSkipHiddenFiles))
        return true;
    if (isDirectory && hidden && (flags & kEnumerateSkipHiddenDirectories))
        return true;
    if (!isDirectory && !hidden && (flags & kEnumerateSkipVisibleFiles))
        return true;
    if (isDirectory && !hidden && (flags & kEnumerateSkipVisibleDirectories))
        return true;
    // Applies to files and directories alike, whatever the case of the letters.
    if ((flags & kEnumerateSkipIgnoredNames) && (hidden || strcasecmp(name, "cvs") == 0 || EndsWithNoCase(name, "~")))
        return true;
    if ((flags & kEnumerateSkipTempFiles) && !isDirectory && EndsWithNoCase(name, ".tmp"))
        return true;
    return false;
}

// ---- defaults of the handler interface ----

bool FileSystemHandler::IsReadOnly(FileEntryData& entry) { entry.lastError = kFileSystemErrorNotSupported; return false; }
bool FileSystemHandler::ReservedQuery(FileEntryData&, uint32_t) { return false; }
// Calls the virtual Delete, so a handler that overrides only Delete gets the recursive form as
// well.
bool FileSystemHandler::DeleteRecursive(FileEntryData& entry) { return Delete(entry, true); }
bool FileSystemHandler::SetReadOnly(FileEntryData& entry, bool) { entry.lastError = kFileSystemErrorNotSupported; return false; }
// The error is recorded on the source entry; the target is left alone.
bool FileSystemHandler::Move(FileEntryData& from, FileEntryData&) { from.lastError = kFileSystemErrorNotSupported; return false; }
void FileSystemHandler::ReservedPairQuery(FileEntryData&, uint64_t& first, uint64_t& second) { first = 0; second = 0; }
bool FileSystemHandler::ReservedOperation(FileEntryData& entry) { entry.lastError = kFileSystemErrorNotSupported; return false; }

// An origin other than End or Current counts from 0. With size 100, End and -1 give 99; from
// position 10, Current and -11 give -1 and fail. A target equal to limit is accepted, and on
// failure target is not written.
bool ComputeSeekTarget(int64_t offset, FileOrigin origin, uint64_t position, uint64_t size, uint64_t limit, uint64_t& target)
{
    int64_t base = 0;
    if (origin == kFileOriginEnd)
        base = (int64_t)size;
    else if (origin == kFileOriginCurrent)
        base = (int64_t)position;
    int64_t t;
    // The sum is checked for overflow and sign before the cast, because a negative value would
    // become a huge unsigned one.
    if (__builtin_add_overflow(base, offset, &t) || t < 0 || (uint64_t)t > limit)
        return false;
    target = (uint64_t)t;
    return true;
}

// ---- IFileAdapter ----

static IFile* OpenIFile(FileEntryData& entry) { return static_cast<IFile*>(entry.openFile); }

bool IFileAdapter::Open(FileEntryData& entry, FileOpenMode, uint32_t)
{
    // Mode and flags are ignored: the file is used as it stands, with its position unchanged. On
    // failure the adapter stays alive until Close.
    if (m_File == nullptr || !m_File->IsValid())
        return false;
    entry.openFile = m_File;
    return true;
}

namespace
{
    bool IFileReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
    {
        // The cast from void* is valid only if openFile was stored as an IFile*, not as a pointer
        // to a derived class. An entry with nothing open fails without writing bytesRead.
        IFile* f = OpenIFile(entry);
        return f != nullptr && f->ReadAt(position, size, buffer, bytesRead);
    }
    bool IFileRead(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* bytesRead)
    {
        IFile* f = OpenIFile(entry);
        return f != nullptr && f->Read(size, buffer, bytesRead);
    }
    bool IFileWriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten)
    {
        IFile* f = OpenIFile(entry);
        return f != nullptr && f->WriteAt(position, size, data, bytesWritten);
    }
    bool IFileWrite(FileEntryData& entry, uint64_t size, const void* data, uint64_t* bytesWritten)
    {
        IFile* f = OpenIFile(entry);
        return f != nullptr && f->Write(size, data, bytesWritten);
    }
    bool IFileSeek(FileEntryData& entry, int64_t offset, FileOrigin origin)
    {
        IFile* f = OpenIFile(entry);
        return f != nullptr && f->Seek(offset, origin);
    }
    int64_t IFilePosition(FileEntryData& entry)
    {
        IFile* f = OpenIFile(entry);
        return f != nullptr ? f->Position() : 0;
    }
}

// Both classes keep an IFile* in openFile, so one set of definitions serves them.
#define VELTO_FORWARD_IFILE_IO(Class) \
    bool Class::ReadAt(FileEntryData& e, uint64_t p, uint64_t n, void* b, uint64_t* r) { return IFileReadAt(e, p, n, b, r); } \
    bool Class::Read(FileEntryData& e, uint64_t n, void* b, uint64_t* r) { return IFileRead(e, n, b, r); } \
    bool Class::WriteAt(FileEntryData& e, uint64_t p, uint64_t n, const void* d, uint64_t* w) { return IFileWriteAt(e, p, n, d, w); } \
    bool Class::Write(FileEntryData& e, uint64_t n, const void* d, uint64_t* w) { return IFileWrite(e, n, d, w); } \
    bool Class::Seek(FileEntryData& e, int64_t o, FileOrigin origin) { return IFileSeek(e, o, origin); } \
    int64_t Class::Position(FileEntryData& e) { return IFilePosition(e); }

VELTO_FORWARD_IFILE_IO(IFileAdapter)
VELTO_FORWARD_IFILE_IO(IFileSystemHandler)
#undef VELTO_FORWARD_IFILE_IO

bool IFileSystemHandler::AttachOpenFile(FileEntryData& entry, IFile* file)
{
    // Ownership of the file passes to this method either way, so the caller must not use it after
    // false. A failed attach leaves the entry's earlier file open.
    if (!file->IsValid())
    {
        VELTO_DELETE(file, kMemFile);
        entry.lastError = kFileSystemErrorFailed;
        return false;
    }
    // The old file is closed while openFile still points to it. Setting both handlers afterwards
    // sends later I/O straight here, even if the open came through a chain.
    if (entry.openFile != nullptr)
        Close(entry);
    entry.handler = this;
    entry.ioHandler = this;
    entry.openFile = file;
    return true;
}

bool IFileAdapter::SetLength(FileEntryData& entry, uint64_t length)
{
    IFile* f = OpenIFile(entry);
    return f != nullptr && f->SetLength(length);
}

uint64_t IFileAdapter::Size(FileEntryData& entry)
{
    IFile* f = OpenIFile(entry);
    // Falls back to the wrapped file so that the size is available before Open.
    if (f == nullptr)
        f = m_File;
    return f != nullptr ? f->Size() : 0;
}

// Ends the adapter's life: after this call neither the adapter nor an owned file may be used. A
// borrowed file is closed too but not freed, and the result is then true.
bool IFileAdapter::Close(FileEntryData& entry)
{
    bool result = true;
    if (m_File != nullptr)
    {
        result = m_File->Close();
        if (m_OwnsFile)
        {
            IFile* file = m_File;
            file->~IFile();
            // An owned file must have been allocated with the label given to the adapter, since it
            // is freed with that label.
            VELTO_FREE(m_Label, file);
        }
        else
            result = true;
        m_File = nullptr;
    }
    entry.openFile = nullptr;
    // Cleared so that the accessor's destructor does not call into the destroyed adapter.
    entry.ioHandler = nullptr;
    // Copied to a local because the member cannot be read once the destructor has run.
    MemLabelId label = m_Label;
    this->~IFileAdapter();
    VELTO_FREE(label, this);
    return result;
}

// ---- FileAccessor ----

FileAccessor::~FileAccessor()
{
    if (isOpen && entry.ioHandler != nullptr)
        entry.ioHandler->Close(entry);
}

bool FileAccessor::OpenPath(const char* path, FileOpenMode mode, uint32_t flags)
{
    FileEntryData e(path);
    return Open(e, mode, flags);
}

// Close an open accessor before reusing it, as the assignment below drops the previous openFile
// without closing it.
bool FileAccessor::Open(const FileEntryData& e, FileOpenMode mode, uint32_t flags)
{
    // Set before the outcome is known, so Close or the destructor still reaches the handler after
    // a failed open; this is how an adapter gets freed then. Handlers must therefore accept Close
    // on an entry they failed to open.
    isOpen = true;
    // Copy the path and handlers; an adapter entry carries only its ioHandler.
    entry = e;
    entry.ioHandler = e.ioHandler;
    entry.openFile = nullptr;
    if (entry.ioHandler == nullptr)
        return false;
    return entry.ioHandler->Open(entry, mode, flags);
}

bool FileAccessor::Close()
{
    // Closing again, or closing an accessor that was not opened, counts as success.
    if (!isOpen)
        return true;
    const bool closed = entry.ioHandler != nullptr && entry.ioHandler->Close(entry);
    // Closed once: the destructor does not close again, and the entry lets go of its handlers, so an
    // accessor may outlive the mount (an archive) its file came from.
    isOpen = false;
    entry.ReleaseHandlers();
    return closed;
}

// Uses the ioHandler held at the time of the call, since Open may have replaced it. Before Open
// and after Close it is null, and the I/O methods return false.
bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t* bytesRead)
{
    return entry.ioHandler != nullptr && entry.ioHandler->Read(entry, size, buffer, bytesRead);
}

bool FileAccessor::Write(uint64_t size, const void* data, uint64_t* bytesWritten)
{
    return entry.ioHandler != nullptr && entry.ioHandler->Write(entry, size, data, bytesWritten);
}

bool FileAccessor::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    return entry.ioHandler != nullptr && entry.ioHandler->ReadAt(entry, position, size, buffer, bytesRead);
}

bool FileAccessor::WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    return entry.ioHandler != nullptr && entry.ioHandler->WriteAt(entry, position, size, data, bytesWritten);
}

bool FileAccessor::Seek(int64_t offset, FileOrigin origin)
{
    return entry.ioHandler != nullptr && entry.ioHandler->Seek(entry, offset, origin);
}

// Returns 0 both at the start of a file and when there is no ioHandler, so 0 does not prove that a
// file is open.
int64_t FileAccessor::Position()
{
    return entry.ioHandler != nullptr ? entry.ioHandler->Position(entry) : 0;
}

uint64_t FileAccessor::GetFileLength()
{
    return entry.ioHandler != nullptr ? entry.ioHandler->Size(entry) : 0;
}
