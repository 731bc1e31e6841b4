#include "PlatformDependent/rAziduZarezo/AssetCatalogFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // An open asset: the catalog file (read-only), its length when opened and the read position.
    struct alignas(16) AssetCatalogFile
    {
        int descriptor = -1;
        uint64_t length = 0;
        uint64_t position = 0;
    };

    AssetCatalogFile* OpenAssetOf(FileEntryData& entry) { return static_cast<AssetCatalogFile*>(entry.openFile); }

    // Whether the name stays inside the catalog: not empty, and no "." or ".." part.
    bool IsCatalogAssetName(const core::string& name)
    {
        if (name.empty())
            return false;
        size_t start = 0;
        while (start <= name.size())
        {
            size_t end = name.find('/', start);
            if (end == core::string::npos)
                end = name.size();
            const size_t length = end - start;
            if ((length == 1 && name[start] == '.') || (length == 2 && name[start] == '.' && name[start + 1] == '.'))
                return false;
            start = end + 1;
        }
        return true;
    }

    // A regular catalog file: its descriptor and length; -1 when the asset is not there (missing, a
    // folder, or unreadable).
    int OpenCatalogFile(const core::string& file, uint64_t& length)
    {
        if (file.empty())
            return -1;
        const int descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            return -1;
        struct stat status;
        if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        {
            close(descriptor);
            return -1;
        }
        length = uint64_t(status.st_size);
        return descriptor;
    }

    // Copies up to size bytes at the position; the count actually read.
    uint64_t ReadCatalogBytes(int descriptor, uint64_t position, uint64_t size, void* buffer)
    {
        uint64_t done = 0;
        while (done < size)
        {
            const ssize_t count = pread(descriptor, static_cast<char*>(buffer) + done, size_t(size - done), off_t(position + done));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            done += uint64_t(count);
        }
        return done;
    }

    // ReadAssetBytes: count = min(size, length - position) when position <= length, else 0; the
    // position moves past what was read. True also at or past the end.
    bool ReadAssetBytes(AssetCatalogFile* file, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
    {
        if (file == nullptr || file->descriptor < 0)
            return false;
        uint64_t count = 0;
        if (position <= file->length)
        {
            const uint64_t left = file->length - position;
            count = size < left ? size : left;
            if (count > 0)
                count = ReadCatalogBytes(file->descriptor, position, count, buffer);
        }
        if (bytesRead != nullptr)
            *bytesRead = count;
        file->position = position + count;
        return true;
    }

    AssetCatalogFileSystemHandler* s_AssetCatalog = nullptr;
}

core::string AssetNameFromPath(const char* path, const core::string& prefix)
{
    if (path == nullptr)
        return core::string();
    size_t common = 0;
    while (common < prefix.size() && path[common] != 0 && path[common] == prefix[common])
        ++common;
    const char* name = path + common;
    while (*name == '/')
        ++name;
    return core::string(name);
}

AssetCatalogFileSystemHandler::AssetCatalogFileSystemHandler(const char* prefix, const char* catalogFolder)
    : m_Prefix(prefix != nullptr ? prefix : ""), m_Folder(catalogFolder != nullptr ? catalogFolder : "")
{
}

AssetCatalogFileSystemHandler::~AssetCatalogFileSystemHandler() = default;

bool AssetCatalogFileSystemHandler::Unsupported(FileEntryData& entry)
{
    entry.lastError = kFileSystemErrorNotSupported;
    return false;
}

core::string AssetCatalogFileSystemHandler::AssetFilePath(const char* path) const
{
    const core::string name = AssetNameFromPath(path, m_Prefix);
    if (m_Folder.empty() || !IsCatalogAssetName(name))
        return core::string();
    return AppendPathName(m_Folder, name);
}

bool AssetCatalogFileSystemHandler::Open(FileEntryData& entry, FileOpenMode mode, uint32_t)
{
    if (mode != kFileOpenRead || entry.openFile != nullptr)
        return false;
    uint64_t length = 0;
    const int descriptor = OpenCatalogFile(AssetFilePath(entry.path), length);
    if (descriptor < 0)
        return false;
    AssetCatalogFile* file = VELTO_NEW(AssetCatalogFile, kMemFile);
    file->descriptor = descriptor;
    file->length = length;
    entry.openFile = file;
    entry.handler = this;
    entry.ioHandler = this;
    return true;
}

bool AssetCatalogFileSystemHandler::ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    return ReadAssetBytes(OpenAssetOf(entry), position, size, buffer, bytesRead);
}

bool AssetCatalogFileSystemHandler::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    AssetCatalogFile* file = OpenAssetOf(entry);
    return file != nullptr && ReadAssetBytes(file, file->position, size, buffer, bytesRead);
}

bool AssetCatalogFileSystemHandler::Close(FileEntryData& entry)
{
    AssetCatalogFile* file = OpenAssetOf(entry);
    if (file == nullptr)
        return false;
    close(file->descriptor);
    VELTO_DELETE(file, kMemFile);
    entry.openFile = nullptr;
    entry.lastError = kFileSystemErrorNone;
    return true;
}

bool AssetCatalogFileSystemHandler::Seek(FileEntryData& entry, int64_t offset, FileOrigin origin)
{
    AssetCatalogFile* file = OpenAssetOf(entry);
    if (file == nullptr)
        return false;
    uint64_t target;
    switch (origin)
    {
        case kFileOriginBegin: target = uint64_t(offset); break;
        case kFileOriginCurrent: target = file->position + uint64_t(offset); break;
        case kFileOriginEnd: target = file->length - uint64_t(offset); break;
        default: file->position = 0; return true;
    }
    // Compared unsigned: a target before the start wraps above the length and fails too.
    if (target > file->length)
        return false;
    file->position = target;
    return true;
}

int64_t AssetCatalogFileSystemHandler::Position(FileEntryData& entry)
{
    AssetCatalogFile* file = OpenAssetOf(entry);
    return file != nullptr ? int64_t(file->position) : 0;
}

uint64_t AssetCatalogFileSystemHandler::Size(FileEntryData& entry)
{
    if (AssetCatalogFile* file = OpenAssetOf(entry))
        return file->length;
    uint64_t length = 0;
    const int descriptor = OpenCatalogFile(AssetFilePath(entry.path), length);
    if (descriptor < 0)
        return 0;
    close(descriptor);
    return length;
}

bool AssetCatalogFileSystemHandler::Owns(const char* path)
{
    return path != nullptr && !m_Prefix.empty() && std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

core::string AssetCatalogFileSystemHandler::ToAbsolute(const char* path) { return AppendPathName(m_Prefix, core::string(path != nullptr ? path : "")); }

bool AssetCatalogFileSystemHandler::Exists(FileEntryData& entry)
{
    uint64_t length = 0;
    const int descriptor = OpenCatalogFile(AssetFilePath(entry.path), length);
    if (descriptor < 0)
        return false;
    close(descriptor);
    return true;
}

void MountAssetCatalog(const char* bundleFolder)
{
    UnmountAssetCatalog();
    FileSystem* files = GetFileSystem();
    if (files == nullptr)
        return;
    const core::string folder = AppendPathName(core::string(bundleFolder != nullptr ? bundleFolder : ""), core::string(kAssetCatalogFolder));
    s_AssetCatalog = VELTO_NEW(AssetCatalogFileSystemHandler, kMemPermanent, kAssetCatalogPrefix, folder.c_str());
    if (!files->Mount(s_AssetCatalog))
    {
        VELTO_DELETE(s_AssetCatalog, kMemPermanent);
        s_AssetCatalog = nullptr;
    }
}

void UnmountAssetCatalog()
{
    if (s_AssetCatalog == nullptr)
        return;
    if (FileSystem* files = GetFileSystem())
        (void)files->Unmount(s_AssetCatalog);  // false only when it was not mounted
    VELTO_DELETE(s_AssetCatalog, kMemPermanent);
    s_AssetCatalog = nullptr;
}

AssetCatalogFileSystemHandler* GetAssetCatalogHandler() { return s_AssetCatalog; }
