#pragma once
// "VeltoEngine.GameCenterModule.dll": the managed social platform. Game code signs the player in to
// the device's game service, reports scores and achievement progress, loads leaderboards,
// achievements, their descriptions and player profiles, and opens the service's own screens,
// through the static facade SocialApi, which forwards to the one platform, GameCenterPlatform
// (namespace VeltoEngine.SocialPlatforms.GameCenter), behind the interface ISocialService.
//
// The platform reaches the game service through internal calls bound by full name
// ("VeltoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::<name>", and GcLeaderboard's); the
// game-service bridge registers them with the signatures listed below. Callbacks go to native code
// as opaque objects and come back as the first argument of the static callback methods, which the
// bridge calls by name on the main thread. An operation that needs a signed-in player logs one line
// and completes at once with false or an empty array when nobody is signed in.
#include <cstdint>

#include "ManagedApi/GameCenterModule/SocialRecords.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace managed
{
    class ListObject;
}

namespace VeltoEngine
{
    inline constexpr const char* kGameCenterModuleImageName = "VeltoEngine.GameCenterModule.dll";
}

namespace VeltoEngine::SocialPlatforms::GameCenter
{
    // The platform's log lines ({0}: the index, {1}: the length).
    inline constexpr const char* kNotSignedInMessage = "The game service has no signed-in player: the request is not sent.";
    inline constexpr const char* kNoAchievementDescriptionsMessage = "The game service returned no achievement descriptions.";
    inline constexpr const char* kNoAchievementsMessage = "The game service returned no achievements.";
    inline constexpr const char* kDescriptionIndexOutOfRangeFormat = "Achievement description index {0} is outside the {1} descriptions; its image is dropped.";
    inline constexpr const char* kInvalidTextureIndexFormat = "Invalid texture index {0}: the user image is replaced by a placeholder.";
    inline constexpr const char* kUserImageIndexOutOfRangeFormat = "User profile index {0} is outside the {1} profiles; its image is dropped.";

    // The internal calls (full names "VeltoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Authenticate"
    // and so on) and the C++ signatures their functions have. Callbacks are delegates passed as
    // plain objects; the bridge hands them back unchanged.
    //   Authenticate                         void ()
    //   GetAuthenticated                     bool ()
    //   Internal_UserName, Internal_UserID   managed::String* ()
    //   GetIsUnderage                        bool ()
    //   GetUserImage                         Texture2D* ()
    //   LoadFriends                          void (managed::Object* callback)
    //   InternalLoadAchievementDescriptions  void (managed::Object* callback)
    //   InternalLoadAchievements             void (managed::Object* callback)
    //   InternalReportProgress               void (managed::String* id, double progress, managed::Object* callback)
    //   InternalReportScore                  void (int64_t score, managed::String* board, managed::Object* callback)
    //   InternalLoadScores                   void (managed::String* board, managed::Object* callback)
    //   Internal_ShowAchievementsUI          void ()
    //   Internal_ShowLeaderboardUI           void ()
    //   Internal_LoadUsers                   void (managed::Array* ids, managed::Object* callback)
    //   ResetAllAchievements                 void ()
    //   ShowDefaultAchievementBanner         void (bool value)
    //   ShowSpecificLeaderboardUI            void (managed::String* board, int32_t timeScope)
    // On "VeltoEngine.SocialPlatforms.GameCenter.GcLeaderboard":
    //   GcLeaderboard_LoadScores             intptr_t (GcLeaderboard* wrapper, managed::String* id, int32_t first,
    //                                                  int32_t count, managed::Array* filter, int32_t userScope,
    //                                                  int32_t timeScope, managed::Object* callback)
    //   GcLeaderboard_Loading                bool (intptr_t handle)
    //   GcLeaderboard_Dispose                void (intptr_t handle)
    inline constexpr const char* kGameCenterPlatformClassName = "VeltoEngine.SocialPlatforms.GameCenter.GameCenterPlatform";
    inline constexpr const char* kGcLeaderboardClassName = "VeltoEngine.SocialPlatforms.GameCenter.GcLeaderboard";

    // The one platform; its state is static (below), the object carries none.
    class GameCenterPlatform : public managed::Object
    {
    };

    // A leaderboard load: the native leaderboard's handle (0 when none) and the record it fills.
    class GcLeaderboard : public managed::Object
    {
    public:
        intptr_t m_InternalLeaderboard;
        SocialLeaderboard* m_GenericLeaderboard;
    };

    // ---- GameCenterPlatform: the operations (callbacks may be null) ----
    SocialLocalUser* GameCenterPlatform_GetLocalUser();
    // The user argument is not used: the platform signs in the device's player.
    void GameCenterPlatform_Authenticate(managed::Object* user, managed::Object* callback);          // Action<bool>
    void GameCenterPlatform_AuthenticateWithError(managed::Object* user, managed::Object* callback); // Action<bool, string>
    void GameCenterPlatform_LoadFriends(managed::Object* user, managed::Object* callback);           // Action<bool>
    void GameCenterPlatform_LoadUsers(managed::Array* userIds, managed::Object* callback);           // Action<ISocialUserProfile[]>
    void GameCenterPlatform_ReportProgress(managed::String* id, double progress, managed::Object* callback);  // Action<bool>
    void GameCenterPlatform_LoadAchievementDescriptions(managed::Object* callback);  // Action<ISocialAchievementDescription[]>
    void GameCenterPlatform_LoadAchievements(managed::Object* callback);             // Action<ISocialAchievement[]>
    void GameCenterPlatform_ReportScore(int64_t score, managed::String* board, managed::Object* callback);  // Action<bool>
    void GameCenterPlatform_LoadScores(managed::String* board, managed::Object* callback);  // Action<ISocialScore[]>
    // board: an ISocialLeaderboard that must be a SocialLeaderboard (else InvalidCastException; null
    // raises NullReferenceException).
    void GameCenterPlatform_LoadScoresForLeaderboard(managed::Object* board, managed::Object* callback);  // Action<bool>
    bool GameCenterPlatform_IsLeaderboardLoading(managed::Object* board);
    void GameCenterPlatform_ShowAchievementsUI();
    void GameCenterPlatform_ShowLeaderboardUI();
    SocialAchievement* GameCenterPlatform_NewAchievement();
    SocialLeaderboard* GameCenterPlatform_NewLeaderboard();
    void GameCenterPlatform_ResetAllAchievements(managed::Object* callback);  // Action<bool>
    void GameCenterPlatform_ShowDefaultAchievementBanner(bool value);
    void GameCenterPlatform_ShowSpecificLeaderboardUI(managed::String* board, LeaderboardTimeScope timeScope);
    // True when the local user is signed in; otherwise logs the not-signed-in line.
    bool GameCenterPlatform_RequireAuthentication();

    // ---- GameCenterPlatform: the methods the bridge calls by name ----
    void GameCenterPlatform_AuthenticateCallbackWrapper(int32_t result, managed::String* error);
    void GameCenterPlatform_PopulateLocalUser();
    void GameCenterPlatform_ClearAchievementDescriptions(int32_t count);
    void GameCenterPlatform_SetAchievementDescription(GcAchievementDescriptionData data, int32_t index);
    void GameCenterPlatform_SetAchievementDescriptionImage(Texture2D* texture, int32_t index);
    void GameCenterPlatform_TriggerAchievementDescriptionCallback(managed::Object* callback);
    void GameCenterPlatform_ClearFriends(int32_t count);
    void GameCenterPlatform_SetFriends(GcUserProfileData data, int32_t index);
    void GameCenterPlatform_SetFriendImage(Texture2D* texture, int32_t index);
    void GameCenterPlatform_TriggerFriendsCallbackWrapper(managed::Object* callback, int32_t result);
    void GameCenterPlatform_ClearUsers(int32_t count);
    void GameCenterPlatform_SetUser(GcUserProfileData data, int32_t index);
    void GameCenterPlatform_SetUserImage(Texture2D* texture, int32_t index);
    void GameCenterPlatform_TriggerUsersCallbackWrapper(managed::Object* callback);
    void GameCenterPlatform_SafeSetUserImage(managed::Array*& array, Texture2D* texture, int32_t index);
    void GameCenterPlatform_AchievementCallbackWrapper(managed::Object* callback, managed::Array* result);  // GcAchievementData[]
    void GameCenterPlatform_ProgressCallbackWrapper(managed::Object* callback, bool success);
    void GameCenterPlatform_ScoreCallbackWrapper(managed::Object* callback, bool success);
    void GameCenterPlatform_ScoreLoaderCallbackWrapper(managed::Object* callback, managed::Array* result);  // GcScoreData[]
    void GameCenterPlatform_LeaderboardCallbackWrapper(managed::Object* callback, bool success);
    void GameCenterPlatform_TriggerResetAchievementCallback(bool result);
    // Keeps the array when it has exactly count entries, else replaces it by count new profiles.
    void GameCenterPlatform_ResizeProfileArray(managed::Array*& array, int32_t count);

    // The static state, for the bridge's tests and the platform's own.
    managed::Array* GameCenterPlatform_GetAchievementDescriptionCache();  // SocialAchievementDescription[]
    managed::Array* GameCenterPlatform_GetFriends();                      // SocialUserProfile[]
    managed::Array* GameCenterPlatform_GetUsers();                        // SocialUserProfile[]
    managed::ListObject* GameCenterPlatform_GetLeaderboardList();         // List<GcLeaderboard>
    // Puts the static state back as its static initialisation left it (tests).
    void GameCenterPlatform_ResetStaticState();

    // ---- GcLeaderboard ----
    void GcLeaderboard_ctor(GcLeaderboard* self, SocialLeaderboard* board);
    bool GcLeaderboard_Wraps(GcLeaderboard* self, SocialLeaderboard* board);  // it wraps that very record
    void GcLeaderboard_SetScores(GcLeaderboard* self, managed::Array* scoreDatas);  // GcScoreData[]
    void GcLeaderboard_SetLocalScore(GcLeaderboard* self, GcScoreData scoreData);
    void GcLeaderboard_SetMaxRange(GcLeaderboard* self, uint32_t maxRange);
    void GcLeaderboard_SetTitle(GcLeaderboard* self, managed::String* title);
    void GcLeaderboard_StartLoadScores(GcLeaderboard* self, managed::String* id, ScoreRange range, managed::Array* userIDs,
                                       LeaderboardUserScope userScope, LeaderboardTimeScope timeScope, managed::Object* callback);
    bool GcLeaderboard_IsLoading(GcLeaderboard* self);
    void GcLeaderboard_DisposeNative(GcLeaderboard* self);
}

namespace VeltoEngine::SocialPlatforms
{
    // The active platform: made on the first call, then the same object for the process.
    managed::Object* ActiveSocialPlatform_get_Current();
}

namespace VeltoEngine
{
    // The static facade: each operation forwards to the active platform (none raises
    // NullReferenceException).
    managed::Object* SocialApi_GetActivePlatform();
    SocialPlatforms::SocialLocalUser* SocialApi_GetLocalUser();
    void SocialApi_ReportScore(int64_t score, managed::String* board, managed::Object* callback);
    void SocialApi_ShowLeaderboardUI();
}

// Declares the image's classes at the managed runtime's start (or at once after it); once.
void RegisterGameCenterModuleImage();
