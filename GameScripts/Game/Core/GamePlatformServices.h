#pragma once
// The game's outside services: the cloud platform the progress copies are written to, the analytics
// service, and (filled by their own modules) the social network and push notifications. Like
// GameServices, an empty member acts as an absent service: the caller logs and carries on as the
// service's failure. The filler copies the current record, sets its members and installs it.
//
// Cloud calls are asynchronous: each ends once, canceled, faulted or done, on any thread (the
// caller posts its engine work to the main thread). The player fills the cloud members with a local
// database (GamePlatform::FillLocalCloudDatabase): one file per child path under the
// persistent-data folder's "cloud" folder, written new-then-renamed, dated by its write, completing
// on a worker thread. Nothing in the player provides analytics: those members stay empty.
#include <cstdint>
#include <functional>
#include <map>
#include <string>

struct GamePlatformServices;

namespace GamePlatform
{
    enum class TaskStatus : int32_t
    {
        Done = 0,
        Canceled = 1,
        Faulted = 2,
    };
    struct TaskResult
    {
        TaskStatus status = TaskStatus::Faulted;
        std::string error;         // the fault's text
        int64_t unixSeconds = 0;   // read entry: the entry's date (seconds since 1970, UTC)
    };
    using TaskDone = std::function<void(const TaskResult&)>;

    // The local database's folder below the persistent-data folder.
    inline constexpr const char* kLocalCloudFolder = "cloud";
    // The local database's members.
    void FillLocalCloudDatabase(GamePlatformServices& services);
    // The folder the local database writes to; empty (the default): the persistent-data folder's
    // kLocalCloudFolder, read when a call is made.
    void SetLocalCloudRoot(const std::string& folder);
}

struct GamePlatformServices
{
    // ---- Cloud platform ----
    // Anonymous sign-in (the player: the local database).
    // Filled by VeltoAppShell.
    void (*cloudSignIn)(GamePlatform::TaskDone done) = nullptr;
    // Writes the bytes at the database path + "/" + child path.
    // Filled by VeltoAppShell.
    void (*cloudWrite)(const std::string& databasePath, const std::string& childPath, const std::string& bytes, GamePlatform::TaskDone done) = nullptr;
    // Reads the entry at the path back: its date arrives in the result.
    // Filled by VeltoAppShell.
    void (*cloudReadEntry)(const std::string& databasePath, const std::string& childPath, GamePlatform::TaskDone done) = nullptr;

    // ---- Analytics ----
    // Empty in the player: no analytics service.
    void (*analyticsStart)(const std::string& applicationKey) = nullptr;
    // Empty in the player: no analytics service.
    void (*analyticsSetUserId)(const std::string& userId) = nullptr;
    // Empty in the player: no analytics service.
    void (*analyticsLogEvent)(const std::string& name) = nullptr;
    // Empty in the player: no analytics service.
    void (*analyticsLogEventParameters)(const std::string& name, const std::map<std::string, std::string>& parameters) = nullptr;
};

const GamePlatformServices& GetGamePlatformServices();
// Replaces the whole record.
void InstallGamePlatformServices(const GamePlatformServices& services);
// Back to the defaults (all empty).
void ResetGamePlatformServices();
