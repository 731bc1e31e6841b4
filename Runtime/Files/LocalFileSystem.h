/*
 * Declares the path and file operations for the device's disk in three layers. An abstract class
 * adds folder and free-space queries to the general handler interface, a POSIX class overrides
 * both sets, and an iPhone class replaces four folder queries and the attribute setter. Calls
 * arrive through the virtual functions, so code in the POSIX class that asks for, say, the caches
 * folder gets the iPhone answer when the object is an iPhone one. What the iPhone class does not
 * override, file reading and writing included, runs in the POSIX class.
 */
#pragma once
// The device's own file system through POSIX calls.
#include <mutex>
#include "Runtime/Files/FileSystemHandler.h"

class LocalFileSystemHandler : public FileSystemHandler
{
public:
    virtual core::string GetApplicationPath() = 0;
    virtual core::string GetApplicationContentsPath() = 0;
    virtual core::string GetManagedPath() = 0;
    virtual core::string GetDataPath() = 0;
    virtual core::string GetApplicationPathAlias() = 0;
    virtual core::string GetCachesPath() = 0;
    virtual core::string GetUserAppDataPath() = 0;
    virtual core::string GetUserConfigPath() = 0;
    virtual core::string GetLastErrorText() = 0;
    // This is the one query here with a body, so a derived class may leave it out. The others
    // declared in this class are pure and must be overridden before an object can be created.
    virtual int ReservedLocalQuery() { return 0; }
    virtual bool GetAvailableSpace(const char* path, uint64_t& bytes) = 0;
};

// The std::mutex member makes objects of this class, and of classes derived from it, neither
// copyable nor movable, so they have to be passed by pointer or reference.
class LocalFileSystemPosix : public LocalFileSystemHandler
{
public:
    [[nodiscard]] bool Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags) override;
    [[nodiscard]] bool ReadAt(FileEntryData& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    [[nodiscard]] bool Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* bytesRead) override;
    [[nodiscard]] bool WriteAt(FileEntryData& entry, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten) override;
    [[nodiscard]] bool Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t* bytesWritten) override;
    bool Close(FileEntryData& entry) override;
    [[nodiscard]] bool Seek(FileEntryData& entry, int64_t offset, FileOrigin origin) override;
    int64_t Position(FileEntryData& entry) override;
    [[nodiscard]] bool SetLength(FileEntryData& entry, uint64_t length) override;
    uint64_t Size(FileEntryData& entry) override;

    // Every path is accepted, even null. Where several handlers are asked in turn, those placed
    // after this one are never reached, so handlers with a narrower claim have to come first.
    bool Owns(const char*) override { return true; }
    core::string ToAbsolute(const char* path) override;
    // The null test must come first because path[0] is read next. "/var/a" is absolute, while
    // "var/a" and an empty string are not, since the first character of an empty string is its
    // terminator.
    bool IsAbsolute(const char* path) override { return path != nullptr && path[0] == '/'; }
    // Both roles of the entry, path queries and open-file input and output, go to this same
    // object. Detach has an empty body, so the entry still names this handler afterwards.
    void Attach(FileEntryData& entry) override { entry.handler = this; entry.ioHandler = this; }
    void Detach(FileEntryData&) override {}
    const char* GetName() override { return "Local"; }
    bool GetParentPath(const char* path, core::string& parent) override;
    const char* GetFileName(const char* path) override;
    bool IsDirectory(FileEntryData& entry) override;
    bool HasFlag4(FileEntryData&) override { return false; }
    bool IsSymLink(FileEntryData& entry) override;
    bool IsReadOnly(FileEntryData& entry) override;
    DateTime GetLastModified(FileEntryData& entry) override;
    bool IsLocked(FileEntryData& entry) override;
    bool ReservedQuery(FileEntryData&, uint32_t) override { return false; }
    // Reports success without changing anything, so a true result here does not prove that an
    // attribute was stored. The iPhone class overrides it.
    [[nodiscard]] bool SetAttributes(FileEntryData&, uint32_t, uint32_t) override { return true; }
    [[nodiscard]] bool CreateAsFile(FileEntryData& entry) override;
    [[nodiscard]] bool CreateAsDirectory(FileEntryData& entry) override;
    [[nodiscard]] bool Delete(FileEntryData& entry, bool recursive) override;
    [[nodiscard]] bool ResolveRealPath(const char* path, FileEntryData& entry) override;
    [[nodiscard]] bool Lock(FileEntryData& entry, int operation) override;
    [[nodiscard]] bool SetReadOnly(FileEntryData& entry, bool readOnly) override;
    [[nodiscard]] bool Copy(FileEntryData& from, FileEntryData& to) override;
    [[nodiscard]] bool Move(FileEntryData& from, FileEntryData& to) override;
    // Both outputs are set to zero, so the caller never reads uninitialised values.
    void ReservedPairQuery(FileEntryData&, uint64_t& first, uint64_t& second) override { first = second = 0; }
    bool ExistsUnlessFlagged(FileEntryData& entry, uint32_t flags) override;
    bool GetFileLocation(FileEntryData& entry, core::string& path, uint64_t& offset, uint64_t& size) override;
    [[nodiscard]] bool Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, uint64_t& totalSize, uint32_t flags) override;
    [[nodiscard]] bool Touch(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;
    bool HandlesRelativePaths() override { return true; }

    core::string GetApplicationPath() override;
    core::string GetApplicationContentsPath() override;
    core::string GetManagedPath() override;
    core::string GetDataPath() override;
    core::string GetApplicationPathAlias() override;
    core::string GetCachesPath() override;
    core::string GetUserAppDataPath() override;
    core::string GetUserConfigPath() override;
    core::string GetLastErrorText() override { return core::string(); }
    bool GetAvailableSpace(const char* path, uint64_t& bytes) override;

protected:
    core::string GetHomeDirectory();

private:
    std::mutex m_HomeMutex;
    core::string m_HomeDirectory;
};

// The iOS application's folders: the bundle, the library and caches folders of the user domain,
// and the backup attribute.
class LocalFileSystemiPhone : public LocalFileSystemPosix
{
public:
    // Replaces the POSIX version, which ignores its arguments, so here the entry, mask and value
    // matter.
    [[nodiscard]] bool SetAttributes(FileEntryData& entry, uint32_t mask, uint32_t value) override;
    core::string GetApplicationPath() override;
    core::string GetApplicationContentsPath() override;
    core::string GetCachesPath() override;
    core::string GetUserAppDataPath() override;
};

// The system error number as a FileSystemError.
FileSystemError FileSystemErrorFromErrno(int error);
