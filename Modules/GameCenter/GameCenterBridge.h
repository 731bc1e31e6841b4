#pragma once
// The game-centre bridge: the native side of the managed social platform
// ("VeltoEngine.GameCenterModule.dll", namespace VeltoEngine.SocialPlatforms.GameCenter). Its
// internal calls reach the device's game service through one GameServicePlatform (the HTTP client
// of VELTO_GAME_SERVICE_URL in the player, a double in tests); results come back to managed code by
// calling static methods of GameCenterPlatform (and instance methods of GcLeaderboard) by name,
// either queued and run on the main thread one per frame (step
// "PostLateUpdate/ExecuteGameCenterCallbacks"), or directly on the completion's own thread after
// attaching it to the scripting root domain.
#include <cstdint>
#include <string>

#include "Platform/GameService/GameServicePlatform.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// ---- The platform ----
// The platform the bridge talks to (not owned; null: no game service). Setting it starts the
// bridge afresh: class slots, availability record, achievement cache, banner flag and sign-in flag
// as at process start (the callback queue is left alone).
void SetGameServicePlatform(gameservice::GameServicePlatform* platform);
gameservice::GameServicePlatform* GetInstalledGameServicePlatform();

// The service's classes, resolved once from the installed platform; each null (nil) when there is
// no service, so that every request on it does nothing.
gameservice::GameServicePlatform* GetGKScoreClass();
gameservice::GameServicePlatform* GetGKAchievementClass();
gameservice::GameServicePlatform* GetGKAchievementDescriptionClass();
gameservice::GameServicePlatform* GetGKLeaderboardClass();
gameservice::GameServicePlatform* GetGKPlayerClass();
gameservice::GameServicePlatform* GetGKGameCenterViewControllerClass();
gameservice::GameServicePlatform* GetGKLocalPlayerClass();

// ---- Delivery ----
// Calls the static method of GameCenterPlatform by name with the arguments; a thread that is not
// the main thread is attached to the root domain first (and stays attached).
void InvokeGameCenterMethod(const char* methodName, ScriptingArguments& arguments);
// The four queued shapes: (int code, string message), (object callback), (object callback, int
// value), (int value). The method name must be a static string. A queued callback handle passes to
// the queue, which releases it once the entry ran.
void QueueAuthenticateResult(const char* methodName, int32_t code, const char* message);
void QueueCallbackResult(const char* methodName, ScriptingGCHandle callback);
void QueueCallbackResultWithInt(const char* methodName, ScriptingGCHandle callback, int32_t value);
void QueueIntResult(const char* methodName, int32_t value);
// Runs the oldest queued result, if any; one per call. The player-loop step.
void ExecuteGameCenterCallback();
size_t GetQueuedGameCenterCallbackCount();
// Drops every queued result without running it (process exit; tests).
void ClearGameCenterCallbacks();
// The root domain the completion threads attach to: captured by the first availability check, or
// taken from the runtime by the first delivery that finds none.
ScriptingDomainPtr GetGameCenterRootDomain();

// The class table: 26 slots, in this order.
enum GameCenterClassTableSlot
{
    kGcTableGameCenterPlatform = 0,
    kGcTableAchievementCallbackWrapper,
    kGcTableAuthenticateCallbackWrapper,
    kGcTableClearAchievementDescriptions,
    kGcTableClearFriends,
    kGcTableClearUsers,
    kGcTableLeaderboardCallbackWrapper,
    kGcTablePopulateLocalUser,
    kGcTableProgressCallbackWrapper,
    kGcTableSafeSetUserImage,
    kGcTableScoreCallbackWrapper,
    kGcTableScoreLoaderCallbackWrapper,
    kGcTableSetAchievementDescription,
    kGcTableSetAchievementDescriptionImage,
    kGcTableSetFriendImage,
    kGcTableSetFriends,
    kGcTableSetUser,
    kGcTableSetUserImage,
    kGcTableTriggerAchievementDescriptionCallback,
    kGcTableTriggerFriendsCallbackWrapper,
    kGcTableTriggerResetAchievementCallback,
    kGcTableTriggerUsersCallbackWrapper,
    kGcTableGcAchievementData,
    kGcTableGcAchievementDescriptionData,
    kGcTableGcScoreData,
    kGcTableGcUserProfileData,
    kGcTableSlotCount
};
// The table, built on first use (and rebuilt with the scripting domain).
void* const* GetGameCenterClassTable();
// The five class accessors' registry names.
extern const char* const kGameCenterAccessorNames[5];

// ---- Players ----
struct GameKitAvailability
{
    bool available = false;
    ScriptingObjectPtr localPlayerPhoto = nullptr;  // a Texture2D wrapper, held by localPlayerPhotoHandle
    ScriptingGCHandle localPlayerPhotoHandle;
};
GameKitAvailability& GetGameKitAvailability();
void AuthenticateLocalPlayer(GameKitAvailability& availability);
bool IsLocalPlayerAuthenticated(GameKitAvailability& availability);
std::string GetLocalPlayerAlias(GameKitAvailability& availability);
std::string GetLocalPlayerID(GameKitAvailability& availability);
bool IsLocalPlayerUnderage(GameKitAvailability& availability);
ScriptingObjectPtr GetLocalPlayerImage(GameKitAvailability& availability);
void LoadFriendsWithCallback(ScriptingObjectPtr callback);
void LoadUsersWithCallback(ScriptingArrayPtr userIds, ScriptingObjectPtr callback);
// Textures for photos: a new 76 x 76 default image; one sized as the image with its PNG decoded in.
ScriptingObjectPtr CreateDefaultUserImage();
ScriptingObjectPtr CreateTextureFromImage(const gameservice::Image& image);
ScriptingObjectPtr UserPhotoToTexture(const gameservice::Image* image, const gameservice::Error* error);

// ---- Achievements ----
void LoadAchievementDescriptions(ScriptingObjectPtr callback);
void LoadAchievements(ScriptingObjectPtr callback);
void ReportAchievementProgress(const char* identifier, double progress, ScriptingObjectPtr callback);
void ResetAllAchievements();
void SetShowCompletionBanner(bool value);
bool GetShowCompletionBanner();
void ShowAchievementsUI();
// The cached progress of an achievement; false when the cache or the entry is absent.
bool GetCachedAchievementProgress(const std::string& identifier, double& percent);

// ---- Scores and leaderboards ----
struct LeaderboardLoad;
void ReportScore(int64_t score, const char* category, ScriptingObjectPtr callback);
void LoadTopScore(const char* category, ScriptingObjectPtr callback);
LeaderboardLoad* CreateLeaderboardLoader(ScriptingObjectPtr managedLeaderboard, const char* category, int32_t from, int32_t count,
                                         ScriptingArrayPtr userIds, int32_t playerScope, int32_t timeScope, ScriptingObjectPtr callback);
bool IsLeaderboardLoading(LeaderboardLoad* load);
// Frees the record (null: nothing); while its load runs, the release waits for the completion.
void DisposeLeaderboardLoad(LeaderboardLoad* load);
void ShowLeaderboardUI();
void ShowSpecificLeaderboardUI(const char* identifier, int32_t timeScope);

// ---- Internal calls ----
// Registers the 21 internal calls under their full managed names.
void RegisterGameCenterInternalCalls();
// The full names, in the managed classes' order.
extern const char* const kGameCenterInternalCallNames[21];
