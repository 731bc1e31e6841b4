#pragma once
// Sign-in and leaderboards ("Assembly-CSharp.dll", global namespace).
//
// AuthSocial picks one leaderboard service at Awake: on Android (platform 11) the null service, on
// iPhone (8) and the macOS player (1) the Game Center service over the engine's social platform
// (SocialApi, whose one platform is the game-centre bridge), elsewhere the serialized
// platformIndex (0 null, 1 Game Center, 2 social network). One second of scaled game time after
// Start it signs in. A Game Center sign-in that succeeds starts the push service and reports the
// stored overall best score. Reports while signed out are dropped: the Game Center service warns,
// the social-network service stays silent. Board names translate into board ids per platform
// through boardIds; a name without an id for the platform gives the empty id, and the report still
// goes with it.
//
// The social-network sign-in's user id and permissions are written through LogTool (off unless the
// game log is switched on), not unconditionally to the engine log.
#include <cstdint>

#include "GameScripts/Game/Core/SingletonBehaviour.h"

namespace managed
{
    class ListObject;
}

namespace AuthTexts
{
    inline constexpr int32_t kPlatformAndroid = 11;
    inline constexpr int32_t kPlatformIPhone = 8;
    inline constexpr int32_t kPlatformMacPlayer = 1;
    inline constexpr float kSignInDelay = 1.0f;
    inline constexpr const char* kNoService = "AuthSocial: no leaderboard service, no sign-in";
    inline constexpr const char* kBoardIdFound = "Board id for ";
    inline constexpr const char* kBoardIdIs = ": ";
    inline constexpr const char* kSigningIn = "Leaderboard: signing in";
    inline constexpr const char* kPushStarted = "Leaderboard: signed in, push service started";
    inline constexpr const char* kNoPushScheduler = "Leaderboard: signed in, but there is no push scheduler";
    inline constexpr const char* kReportingBest = "Leaderboard: reporting the best score";
    inline constexpr const char* kSignInFailed = "Leaderboard: sign-in failed";
    inline constexpr const char* kReportDropped = "Leaderboard: not signed in, score report dropped: ";
    inline constexpr const char* kReportSent = "Leaderboard: score reported";
    inline constexpr const char* kReportFailed = "Leaderboard: score report failed";
    inline constexpr const char* kReportedScore = "Leaderboard: reported score ";
    inline constexpr const char* kShowSignsIn = "Leaderboard: not signed in, signing in instead of showing the board";
    inline constexpr const char* kSocialInitFailed = "Social leaderboard: the SDK did not initialise";
    inline constexpr const char* kSocialUserId = "Social leaderboard: user id ";
    inline constexpr const char* kSocialPermission = "Social leaderboard: permission ";
    inline constexpr const char* kSocialNotLoggedIn = "Social leaderboard: not logged in";
    inline constexpr const char* kSocialPosted = "Social leaderboard: score posted: ";
}

// platform (compared with platformIndex) and the board's id there.
class PlatformBoardId : public managed::Object
{
public:
    int32_t platform;
    managed::String* id;
};

class BoardIdEntry : public managed::Object
{
public:
    managed::String* name;
    managed::ListObject* ids;  // List<PlatformBoardId>
};

class AuthSocial : public SingletonBehaviour<AuthSocial>
{
public:
    int32_t platformIndex;
    managed::ListObject* boardIds;  // List<BoardIdEntry>
    managed::Object* service;       // ILeaderboardService
};

class NullLeaderboardService : public managed::Object
{
};
class GameCenterLeaderboardService : public managed::Object
{
};
class SocialNetworkLeaderboardService : public managed::Object
{
};

void AuthSocial_ctor(AuthSocial* self);
void AuthSocial_Awake(AuthSocial* self);
void AuthSocial_Start(AuthSocial* self);
void AuthSocial_SignIn(AuthSocial* self);
void AuthSocial_ReportScore(AuthSocial* self, int32_t score);
void AuthSocial_ReportScoreToBoard(AuthSocial* self, managed::String* board, int32_t score);
void AuthSocial_ShowLeaderboard(AuthSocial* self);
managed::String* AuthSocial_GetBoardId(AuthSocial* self, managed::String* name);
managed::Object* AuthSocial_DelayedSignIn(AuthSocial* self);  // IEnumerator
// The end of a game's report: when the manager is present, the save's overall best score goes to
// its one-argument report.
void AuthSocial_ReportBestScore();

bool GameCenterLeaderboardService_IsSignedIn(GameCenterLeaderboardService* self);
void GameCenterLeaderboardService_OnSignedIn(GameCenterLeaderboardService* self, bool success);

void SocialNetworkLeaderboardService_OnInitComplete(SocialNetworkLeaderboardService* self);
void SocialNetworkLeaderboardService_OnGameVisibility(SocialNetworkLeaderboardService* self, bool shown);

// A new board id table entry (tests and content): the name with (platform, id) pairs.
BoardIdEntry* NewBoardIdEntry(const char* name, std::initializer_list<std::pair<int32_t, const char*>> ids);

void DeclareAuthSocialClasses(managed::Image* image);
