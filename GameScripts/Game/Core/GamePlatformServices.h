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

#include "Platform/ManagedRuntime/ManagedHandles.h"

namespace managed
{
    class Delegate;
    class ListObject;
}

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
        std::string value;         // read entry: the entry's bytes
        bool missing = false;      // read entry: faulted because there is no entry at the path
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
    // Reads the entry at the path back: its date and bytes arrive in the result; a path without an
    // entry faults with `missing` set.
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

    // ---- Social network ----
    // The SDK: initialised test, initialisation with its completion (Action) and game-visibility
    // (Action<bool>) callbacks, app activation, logged-in test, login with read permissions
    // (List<string>), logout, the access token's user id and granted permissions (List<string>).
    // Results reach Action<SocialNetworkResult> callbacks (Online/SocialNetwork.h).
    // Filled by VeltoAppShell.
    bool (*socialIsInitialized)() = nullptr;
    // Filled by VeltoAppShell.
    void (*socialInit)(managed::Delegate* onInitComplete, managed::Delegate* onGameVisibility) = nullptr;
    // Filled by VeltoAppShell.
    void (*socialActivateApp)() = nullptr;
    // Filled by VeltoAppShell.
    bool (*socialIsLoggedIn)() = nullptr;
    // Filled by VeltoAppShell.
    void (*socialLogInWithReadPermissions)(managed::ListObject* permissions, managed::Delegate* callback) = nullptr;
    // Filled by VeltoAppShell.
    void (*socialLogOut)() = nullptr;
    // Filled by VeltoAppShell.
    managed::String* (*socialAccessTokenUserId)() = nullptr;
    // Filled by VeltoAppShell.
    managed::ListObject* (*socialAccessTokenPermissions)() = nullptr;
    // An API request of the social network: path, method (0 GET, 1 POST), form (a WWWForm, or
    // null), callback.
    // Filled by VeltoAppShell.
    void (*socialApiRequest)(managed::String* path, int32_t method, managed::Object* form, managed::Delegate* callback) = nullptr;
    // A link share: link, title, description, picture address (null: none), callback.
    // Filled by VeltoAppShell.
    void (*socialShareLink)(managed::String* link, managed::String* title, managed::String* description, managed::String* picture,
                            managed::Delegate* callback) = nullptr;
    // An app request (invitation) with its message, callback.
    // Filled by VeltoAppShell.
    void (*socialAppRequest)(managed::String* message, managed::Delegate* callback) = nullptr;
    // Where the stand-in's API requests go (the path is appended); null or empty: every request
    // fails.
    // Empty in the player: no social network serves the game.
    const char* socialApiBaseAddress = nullptr;

    // ---- Push notifications ----
    // The start with the application id, a second parameter and the opened-notification handler
    // (PushOpenedHandler), then its completion.
    // Filled by VeltoAppShell.
    void (*pushStartInit)(managed::String* appId, managed::String* second, managed::Delegate* openedHandler) = nullptr;
    // Filled by VeltoAppShell.
    void (*pushEndInit)() = nullptr;
    // The subscription's user id (empty: none yet).
    // Filled by VeltoAppShell.
    managed::String* (*pushGetSubscriptionUserId)() = nullptr;
    // The in-focus display option.
    // Filled by VeltoAppShell.
    void (*pushSetInFocusDisplay)(int32_t option) = nullptr;

    // ---- The machine's input devices ----
    // Whether the machine has a keyboard and whether it has a touch screen: the input hub offers the
    // desktop schemes where there is a keyboard and no touch screen. Both empty: a touch device
    // without a keyboard (the hub's touch selection).
    // Filled by VeltoAppShell.
    bool (*hasKeyboard)() = nullptr;
    // Filled by VeltoAppShell.
    bool (*hasTouchScreen)() = nullptr;
};

const GamePlatformServices& GetGamePlatformServices();
// Replaces the whole record.
void InstallGamePlatformServices(const GamePlatformServices& services);
// Back to the defaults (all empty).
void ResetGamePlatformServices();
