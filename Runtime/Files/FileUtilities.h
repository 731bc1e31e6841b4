#pragma once
// File utilities over the virtual file system: every path (except where noted) is made absolute by
// the file system, resolved to an entry and handled through the entry's handler.
#include <set>
#include "Runtime/Files/FileSystemHandler.h"

core::string PathToAbsolutePath(const core::string& path);
bool IsFileCreated(const core::string& path);
bool IsDirectoryCreated(const core::string& path);
bool IsFileOrDirectoryInUse(const core::string& path); // path used as given
bool FileOrDirectoryExists(const core::string& path);
[[nodiscard]] bool CreateDirectory(const core::string& path);
[[nodiscard]] bool CreateDirectoryRecursive(const core::string& path);
[[nodiscard]] bool CreateDirectoryIfNeeded(const core::string& path, bool recursive);
[[nodiscard]] bool CreateFileIfNeeded(const core::string& path);
[[nodiscard]] bool DeleteFileOrDirectory(const core::string& path, bool recursive);
uint64_t GetFileLength(const core::string& path);
[[nodiscard]] bool SetFileAttributes(const core::string& path, uint32_t mask, uint32_t value);
uint64_t ReadFileRange(const core::string& path, void* buffer, uint64_t position, uint64_t size); // path used as given

enum FolderContentsNaming
{
    kFolderContentsRelativeToCurrent = 0,
    kFolderContentsRelativeToBase = 1,
    kFolderContentsAbsolute = 2,
};
bool GetFolderContentsAtPath(const core::string& path, std::set<core::string>& contents, int naming, const core::string& base);

core::string GetCurrentDirectory();
core::string SetCurrentDirectory(const core::string& path);
void ClearCurrentDirectory();
core::string GetApplicationContentsPath();
bool IsAbsolutePath(const core::string& path);

enum { kFileOpenFlagRetry = 2 };

class FileAccessor;

class File
{
public:
    File();
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    [[nodiscard]] bool Open(const core::string& path, FileOpenMode mode, uint32_t flags = 0);
    bool Close();
    uint64_t Read(void* buffer, uint64_t size);
    uint64_t ReadAt(uint64_t position, void* buffer, uint64_t size);
    uint64_t GetFileLength();
    bool IsOpen() const { return m_Entry != nullptr && m_Accessor != nullptr; }
    const core::string& GetPath() const { return m_Path; }

private:
    struct ReadWindow;
    uint64_t ReadThroughWindow(uint64_t position, void* buffer, uint64_t size);

    FileEntryData* m_Entry;
    FileAccessor* m_Accessor;
    uint64_t m_Position;
    core::string m_Path;
    // A file opened for reading reads small pieces through a window of the bytes that follow
    // them, so that a reader walking the file in small blocks makes one system read per window,
    // not one per block. Null when the file is closed, not opened for reading, or had no memory
    // for it (then every read goes to the file).
    ReadWindow* m_Window;
};
