/*
 * Connects scripting to two service tables: the loading services receive thread-attach hooks, and
 * the managed runtime receives functions that read files served by handlers mounted at run time.
 * The layer registration carries the installer, which reads each table, changes its own entries
 * and installs the table again, so the other entries go back as they were read.
 */
#include <string>

#include "Platform/ManagedRuntime/ManagedRuntimeServices.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // A path a handler mounted at run time serves: any handler but the file system's default one.
    bool IsMountedFilePath(const char* path)
    {
        FileSystem* files = GetFileSystem();
        return files != nullptr && path != nullptr && files->FindHandler(path) != files->GetDefaultHandler();
    }

    bool MountedFileExists(const char* path)
    {
        FileAccessor file;
        return IsMountedFilePath(path) && file.OpenPath(path, kFileOpenRead);
    }

    ManagedMountedRead ReadMountedFile(const char* path, uint64_t limit, std::string& bytes)
    {
        FileAccessor file;
        if (!IsMountedFilePath(path) || !file.OpenPath(path, kFileOpenRead))
            return kManagedMountedReadMissing;
        const uint64_t length = file.GetFileLength();
        // The length is tested before the buffer is sized, so a file over the limit leaves bytes
        // untouched.
        if (length > limit)
            return kManagedMountedReadTooLong;
        bytes.assign(size_t(length), '\0');
        uint64_t count = 0;
        // An empty file skips Read and counts as done. A short read, say 90 of 100 bytes, fails,
        // but bytes has been resized by then.
        if (length != 0 && (!file.Read(length, bytes.data(), &count) || count != length))
            return kManagedMountedReadFailed;
        return kManagedMountedReadDone;
    }
}

void InstallScriptingLayer()
{
    LoadingServices services = GetLoadingServices();
    FillScriptingLayer(services);
    InstallLoadingServices(services);

    ManagedRuntimeServices runtime = GetManagedRuntimeServices();
    runtime.isMountedFilePath = &IsMountedFilePath;
    runtime.mountedFileExists = &MountedFileExists;
    runtime.readMountedFile = &ReadMountedFile;
    InstallManagedRuntimeServices(runtime);
}

namespace
{
    LayerRegistration s_ScriptingLayer({"VeltoScripting", &InstallScriptingLayer, nullptr, nullptr});
}
