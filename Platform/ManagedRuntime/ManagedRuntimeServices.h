#pragma once
// What the managed runtime's class library needs from the engine above it: the engine's file system
// for the paths it serves from a handler mounted at run time (the asset catalog's "res:" paths),
// which System.IO.File reads through it instead of the local disk. The scripting layer fills the
// record once at start-up (copy the current record, set the members, install it). Without a
// provider every path is a local disk path.
#include <cstdint>
#include <string>

// The results of reading a mounted file.
enum ManagedMountedRead
{
    kManagedMountedReadDone = 0,
    kManagedMountedReadMissing = 1,  // it cannot be opened
    kManagedMountedReadTooLong = 2,  // longer than the limit; nothing was read
    kManagedMountedReadFailed = 3,   // a read failed or came back short
};

struct ManagedRuntimeServices
{
    // Whether a handler mounted at run time serves the path. Null: none does.
    // Filled by VeltoScripting.
    bool (*isMountedFilePath)(const char* path) = nullptr;
    // Whether the mounted path names a file that can be opened for reading.
    // Filled by VeltoScripting.
    bool (*mountedFileExists)(const char* path) = nullptr;
    // The whole file of a mounted path, at most limit bytes, into bytes.
    // Filled by VeltoScripting.
    ManagedMountedRead (*readMountedFile)(const char* path, uint64_t limit, std::string& bytes) = nullptr;
};

const ManagedRuntimeServices& GetManagedRuntimeServices();
// Replaces the whole record.
void InstallManagedRuntimeServices(const ManagedRuntimeServices& services);
// Back to the defaults (all null).
void ResetManagedRuntimeServices();
