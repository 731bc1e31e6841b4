// System.IO.File and System.IO.Path: whole-file text reads and writes in UTF-8, existence, moving
// and deleting files, and joining two path parts. A move brings the file to the disk before the
// rename and its folder after it, so that a file renamed over another survives a power loss whole.
// Failures raise System.IO.IOException (a missing file System.IO.FileNotFoundException) with a
// message naming the file and the problem. Paths the engine's file system serves from a handler
// mounted at run time (the asset catalog's "res:" files) are read through it and are read-only.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/Library/ManagedLibraryDeclare.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntimeServices.h"

namespace
{
    constinit ManagedRuntimeServices s_ManagedRuntimeServices{};
}

const ManagedRuntimeServices& GetManagedRuntimeServices() { return s_ManagedRuntimeServices; }
void InstallManagedRuntimeServices(const ManagedRuntimeServices& services) { s_ManagedRuntimeServices = services; }
void ResetManagedRuntimeServices() { s_ManagedRuntimeServices = ManagedRuntimeServices(); }

namespace managed
{
    namespace
    {
        // A text file longer than a string can hold is refused before anything is allocated.
        constexpr long long kFileTextLimit = 0x7fffffffLL;

        std::string FilesUtf8(String* text)
        {
            char* utf8 = StringToUtf8(text);
            std::string copy(utf8);
            FreeText(utf8);
            return copy;
        }

        // The path as UTF-8; null raises ArgumentNullException, empty ArgumentException.
        std::string FilesCheckedPath(String* path, const char* parameter)
        {
            if (path == nullptr)
                RaiseArgumentNull(parameter);
            if (StringGetLength(path) == 0)
                RaiseException(ExceptionNewArgument("The path is empty.", parameter));
            return FilesUtf8(path);
        }

        [[noreturn]] void FilesRaise(const char* exceptionName, const std::string& message)
        {
            RaiseByName("System.IO", exceptionName, message.c_str());
        }

        [[noreturn]] void FilesRaiseErrno(const std::string& what, const std::string& path, int error)
        {
            if (error == ENOENT)
                FilesRaise("FileNotFoundException", "Could not find file '" + path + "'.");
            FilesRaise("IOException", what + " '" + path + "': " + std::strerror(error));
        }

        bool FilesIsRegular(const std::string& path)
        {
            struct stat info;
            return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        }

        bool FilesIsMounted(const std::string& path)
        {
            const ManagedRuntimeServices& services = s_ManagedRuntimeServices;
            return services.isMountedFilePath != nullptr && services.isMountedFilePath(path.c_str());
        }

        // A mounted file system is read-only to scripts: writing there would put a file of that
        // name on the local disk instead.
        void FilesRefuseMounted(const std::string& what, const std::string& path)
        {
            if (FilesIsMounted(path))
                FilesRaise("IOException", what + " '" + path + "': the file system there is read-only.");
        }

        bool FilesExistsCall(String* path)
        {
            if (path == nullptr || StringGetLength(path) == 0)
                return false;
            const std::string name = FilesUtf8(path);
            if (FilesIsMounted(name))
                return s_ManagedRuntimeServices.mountedFileExists != nullptr && s_ManagedRuntimeServices.mountedFileExists(name.c_str());
            return FilesIsRegular(name);
        }

        String* FilesTextOf(const std::string& bytes)
        {
            size_t start = 0;
            if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF && static_cast<unsigned char>(bytes[1]) == 0xBB &&
                static_cast<unsigned char>(bytes[2]) == 0xBF)
                start = 3;  // a UTF-8 byte-order mark is not part of the text
            return StringNewLength(bytes.data() + start, bytes.size() - start);
        }

        String* FilesReadMounted(const std::string& name)
        {
            std::string bytes;
            const ManagedRuntimeServices& services = s_ManagedRuntimeServices;
            const ManagedMountedRead result = services.readMountedFile != nullptr
                ? services.readMountedFile(name.c_str(), uint64_t(kFileTextLimit), bytes)
                : kManagedMountedReadMissing;
            switch (result)
            {
                case kManagedMountedReadDone:
                    return FilesTextOf(bytes);
                case kManagedMountedReadMissing:
                    FilesRaise("FileNotFoundException", "Could not find file '" + name + "'.");
                case kManagedMountedReadTooLong:
                    FilesRaise("IOException", "Could not read '" + name + "': the file is longer than a string can hold.");
                case kManagedMountedReadFailed:
                    break;
            }
            FilesRaise("IOException", "Could not read '" + name + "'.");
        }

        void FilesMoveTwo(String* from, String* to) { FileMove(from, to, false); }

        // The folder part of a path ("." for a bare name, "/" for a name in the root).
        std::string FilesFolderOf(const std::string& path)
        {
            const size_t slash = path.find_last_of('/');
            if (slash == std::string::npos)
                return ".";
            return slash == 0 ? std::string("/") : path.substr(0, slash);
        }

        // Brings what was written to the file or folder to the disk; the error number, or 0.
        int FilesSync(const std::string& path, bool folder)
        {
            const int descriptor = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
            if (descriptor < 0)
                return errno;
            const int error = ::fsync(descriptor) == 0 ? 0 : errno;
            ::close(descriptor);
            return error;
        }
    }

    bool FileExists(String* path) { return FilesExistsCall(path); }

    String* FileReadAllText(String* path)
    {
        const std::string name = FilesCheckedPath(path, "path");
        if (FilesIsMounted(name))
            return FilesReadMounted(name);
        FILE* file = std::fopen(name.c_str(), "rb");
        if (file == nullptr)
            FilesRaiseErrno("Could not open the file", name, errno);
        struct stat info;
        if (::fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))
        {
            std::fclose(file);
            FilesRaise("IOException", "Could not read '" + name + "': not a regular file.");
        }
        if (static_cast<long long>(info.st_size) > kFileTextLimit)
        {
            std::fclose(file);
            FilesRaise("IOException", "Could not read '" + name + "': the file is longer than a string can hold.");
        }
        std::string bytes(size_t(info.st_size), '\0');
        const size_t read = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        if (failed)
            FilesRaise("IOException", "Could not read '" + name + "'.");
        bytes.resize(read);
        return FilesTextOf(bytes);
    }

    void FileWriteAllText(String* path, String* contents)
    {
        const std::string name = FilesCheckedPath(path, "path");
        FilesRefuseMounted("Could not write", name);
        const std::string bytes = contents != nullptr ? FilesUtf8(contents) : std::string();
        FILE* file = std::fopen(name.c_str(), "wb");
        if (file == nullptr)
            FilesRaiseErrno("Could not write the file", name, errno == ENOENT ? ENOTDIR : errno);
        const size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), file);
        const bool failed = written != bytes.size() || std::fflush(file) != 0;
        const bool closeFailed = std::fclose(file) != 0;
        if (failed || closeFailed)
            FilesRaise("IOException", "Could not write '" + name + "': the write did not complete.");
    }

    void FileMove(String* from, String* to, bool overwrite)
    {
        const std::string source = FilesCheckedPath(from, "sourceFileName");
        const std::string target = FilesCheckedPath(to, "destFileName");
        FilesRefuseMounted("Could not move", source);
        FilesRefuseMounted("Could not move a file to", target);
        if (!FilesIsRegular(source))
            FilesRaise("FileNotFoundException", "Could not find file '" + source + "'.");
        struct stat info;
        if (!overwrite && ::stat(target.c_str(), &info) == 0)
            FilesRaise("IOException", "Could not move '" + source + "' to '" + target + "': the destination exists.");
        // The file's data reaches the disk before the rename and the folders' entries after it, so
        // that after a power loss the target is the old file or the whole new one, never a torn or
        // empty one.
        if (const int error = FilesSync(source, false); error != 0)
            FilesRaise("IOException", "Could not move '" + source + "' to '" + target + "': the file could not be synced: " + std::strerror(error));
        // rename replaces an existing file in one step, so a reader sees the old or the new file.
        if (std::rename(source.c_str(), target.c_str()) != 0)
        {
            const int error = errno;
            FilesRaise("IOException", "Could not move '" + source + "' to '" + target + "': " + std::strerror(error));
        }
        const std::string targetFolder = FilesFolderOf(target);
        const std::string sourceFolder = FilesFolderOf(source);
        int error = FilesSync(targetFolder, true);
        if (error == 0 && sourceFolder != targetFolder)
            error = FilesSync(sourceFolder, true);
        // A file system that cannot sync a folder keeps its entries its own way.
        if (error != 0 && error != EINVAL && error != ENOTSUP)
            FilesRaise("IOException", "Moved '" + source + "' to '" + target + "', but the folder could not be synced: " + std::strerror(error));
    }

    void FileDelete(String* path)
    {
        const std::string name = FilesCheckedPath(path, "path");
        FilesRefuseMounted("Could not delete", name);
        if (std::remove(name.c_str()) != 0 && errno != ENOENT)
        {
            const int error = errno;
            FilesRaise("IOException", "Could not delete '" + name + "': " + std::strerror(error));
        }
    }

    String* PathCombine(String* first, String* second)
    {
        if (first == nullptr)
            RaiseArgumentNull("path1");
        if (second == nullptr)
            RaiseArgumentNull("path2");
        const int32_t secondLength = StringGetLength(second);
        if (secondLength == 0)
            return first;
        // A rooted second part stands alone.
        if (StringGetLength(first) == 0 || StringGetChars(second)[0] == u'/')
            return second;
        const int32_t firstLength = StringGetLength(first);
        const char16_t last = StringGetChars(first)[firstLength - 1];
        if (last == u'/')
            return StringConcat(first, second);
        return StringConcat(StringConcat(first, StringNew("/")), second);
    }

    void DeclareLibraryFiles(Image* image)
    {
        auto ioException = ClassFromName(image, "System.IO", "IOException");
        (void)DeclareDerivedClass(image, "System.IO", "FileNotFoundException", ioException, kClassPublic | kClassSerializable);

        auto file = DeclareDerivedClass(image, "System.IO", "File", GetCoreClass("System", "Object"), kClassPublic | kClassAbstract | kClassSealed);
        file.Method<&FilesExistsCall>("Exists");
        file.Method<&FileReadAllText>("ReadAllText");
        file.Method<&FileWriteAllText>("WriteAllText");
        file.Method<&FilesMoveTwo>("Move");
        file.Method<&FileMove>("Move");
        file.Method<&FileDelete>("Delete");

        auto path = DeclareDerivedClass(image, "System.IO", "Path", GetCoreClass("System", "Object"), kClassPublic | kClassAbstract | kClassSealed);
        path.Method<&PathCombine>("Combine");
    }
}
