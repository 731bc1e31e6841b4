#pragma once
// The read-only file-system handler of the application's asset catalog: paths beginning "res:"
// name data assets, served from the bundle's catalog folder ("Data/Resources/Catalog", written by
// the content builder). "res:name" and "res:/name" are the same asset. The handler keeps no per-path
// state; each open file has its own handle. Writing, directories and metadata are not supported:
// those operations fail, most of them with the entry's error kFileSystemErrorNotSupported (15).
#include <cstdint>

#include "Runtime/Files/FileSystemHandler.h"

// The bundle's catalog folder, below the bundle folder.
constexpr const char* kAssetCatalogFolder = "Data/Resources/Catalog";
constexpr const char* kAssetCatalogPrefix = "res:";

// The asset name of a path: the longest common leading run of the path and the prefix removed,
// then every "/" that follows.
core::string AssetNameFromPath(const char* path, const core::string& prefix);

class AssetCatalogFileSystemHandler : public FileSystemHandler
{
public:
    // Serves the prefix's paths from the files of the catalog folder.
    AssetCatalogFileSystemHandler(const char* prefix, const char* catalogFolder);
    ~AssetCatalogFileSystemHandler() override;

    [[nodiscard]] bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags) override;
    [[nodiscard]] bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    [[nodiscard]] bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    [[nodiscard]] bool WriteAt(FileEntryData&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    [[nodiscard]] bool Write(FileEntryData&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileEntryData& entry) override;
    // Origins as the device's asset handler reads them: from the start (1), from the position (2),
    // back from the end (3: length - offset); any other origin goes to 0. A target past the end fails
    // and leaves the position.
    [[nodiscard]] bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) override;
    int64_t Position(FileEntryData& entry) override;
    [[nodiscard]] bool SetLength(FileEntryData&, uint64_t) override { return false; }
    uint64_t Size(FileEntryData& entry) override;

    bool Owns(const char* path) override;
    core::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override { return Owns(path); }
    void Attach(FileEntryData& entry) override { entry.handler = this; entry.ioHandler = this; }
    void Detach(FileEntryData&) override {}
    const char* GetName() override { return "AssetCatalog"; }
    bool GetParentPath(const char*, core::string&) override { return false; }
    const char* GetFileName(const char*) override { return nullptr; }
    bool IsDirectory(FileEntryData&) override { return false; }
    bool HasFlag4(FileEntryData& entry) override { return Unsupported(entry); }
    bool IsSymLink(FileEntryData& entry) override { return Unsupported(entry); }
    bool IsReadOnly(FileEntryData& entry) override { return Unsupported(entry); }
    DateTime GetLastModified(FileEntryData& entry) override { return Unsupported(entry), 0; }
    bool IsLocked(FileEntryData& entry) override { return Unsupported(entry); }
    bool ReservedQuery(FileEntryData&, uint32_t) override { return false; }
    [[nodiscard]] bool SetAttributes(FileEntryData&, uint32_t, uint32_t) override { return false; }
    [[nodiscard]] bool CreateAsFile(FileEntryData&) override { return false; }
    [[nodiscard]] bool CreateAsDirectory(FileEntryData&) override { return false; }
    [[nodiscard]] bool Delete(FileEntryData&, bool) override { return false; }
    [[nodiscard]] bool DeleteRecursive(FileEntryData& entry) override { return (void)Delete(entry, true), true; }
    [[nodiscard]] bool ResolveRealPath(const char*, FileEntryData& entry) override { return Unsupported(entry); }
    [[nodiscard]] bool Lock(FileEntryData& entry, int operation) override { return operation == kFileLockUnlock || Unsupported(entry); }
    [[nodiscard]] bool SetReadOnly(FileEntryData& entry, bool) override { return Unsupported(entry); }
    [[nodiscard]] bool Copy(FileEntryData& from, FileEntryData&) override { return Unsupported(from); }
    [[nodiscard]] bool Move(FileEntryData& from, FileEntryData&) override { return Unsupported(from); }
    void ReservedPairQuery(FileEntryData&, uint64_t& first, uint64_t& second) override { first = second = 0; }
    bool ExistsUnlessFlagged(FileEntryData& entry, uint32_t) override { return Unsupported(entry); }
    bool GetFileLocation(FileEntryData& entry, core::string&, uint64_t&, uint64_t&) override { return Unsupported(entry); }
    [[nodiscard]] bool Enumerate(FileEntryData&, FileEntryInfoList&, bool, uint64_t&, uint32_t) override { return false; }
    [[nodiscard]] bool Touch(FileEntryData& entry) override { return Unsupported(entry); }
    bool Exists(FileEntryData& entry) override;
    bool ReservedOperation(FileEntryData& entry) override { return Unsupported(entry); }

    const core::string& GetRootPrefix() const { return m_Prefix; }

private:
    // Sets the entry's error 15; false.
    static bool Unsupported(FileEntryData& entry);
    // The catalog file of the entry's asset; empty when the name is not a catalog name.
    core::string AssetFilePath(const char* path) const;

    core::string m_Prefix;
    core::string m_Folder;
};

// The handler of the running player: created with the prefix "res:" over the bundle's catalog
// folder and mounted on the file system (which must exist), or unmounted and destroyed. Mounting
// again replaces the previous one.
void MountAssetCatalog(const char* bundleFolder);
void UnmountAssetCatalog();
AssetCatalogFileSystemHandler* GetAssetCatalogHandler();
