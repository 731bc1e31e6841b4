#pragma once
// The plain records of "VeltoEngine.GameCenterModule.dll": the value types of leaderboard queries,
// the record classes the social platform hands to game code (user profiles, the local user,
// achievements, achievement descriptions, scores, leaderboards), and the four records in which the
// game-service bridge passes its results to managed code, with their conversions to the former.
// They hold data only; the platform (GameCenterPlatform.h) fills and returns them.
#include <cstdint>

#include "ManagedApi/CoreModule/TextureApi.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine::SocialPlatforms
{
    // The texts the records start with (placeholders until the service fills them), and the
    // separator and labels of their text forms.
    inline constexpr const char* kPlaceholderUserId = "0";
    inline constexpr const char* kPlaceholderUserName = "Guest";
    inline constexpr const char* kPlaceholderAchievementId = "unknown";
    inline constexpr const char* kPlaceholderBoard = "unknown";
    inline constexpr const char* kDefaultFormattedValue = "-";
    inline constexpr const char* kTextSeparator = " - ";
    // The log line of PutIntoArray for an index outside the array ({0}: index, {1}: length).
    inline constexpr const char* kProfileIndexOutOfRangeFormat = "User profile index {0} is outside the {1} entries; the profile is dropped.";

    // A DateTime as managed code holds it: ticks of 100 ns since 0001-01-01 in the low 62 bits, the
    // kind (0 unspecified, 1 UTC, 2 local) in the top two.
    struct SocialDateTime
    {
        uint64_t data;
    };
    // 1970-01-01 00:00:00 plus the seconds (kind unspecified).
    SocialDateTime SocialDateFromUnixSeconds(int32_t seconds);
    // The current local date and time (DateTime.Now).
    SocialDateTime SocialDateNow();
    inline int64_t SocialDateTicks(SocialDateTime date) { return int64_t(date.data & ((uint64_t(1) << 62) - 1)); }

    struct ScoreRange
    {
        int32_t from;   // first rank, 1-based
        int32_t count;  // number of entries
    };
    static_assert(sizeof(ScoreRange) == 8);
    void ScoreRange_ctor(ScoreRange* self, int32_t fromValue, int32_t valueCount);

    // Handed unchanged to the game service's player and time scopes.
    enum class LeaderboardUserScope : int32_t
    {
        Global = 0,
        FriendsOnly = 1,
    };
    enum class LeaderboardTimeScope : int32_t
    {
        Today = 0,
        Week = 1,
        AllTime = 2,
    };
    // The state code of a profile; every profile made here is Offline.
    enum class SocialUserState : int32_t
    {
        Online = 0,
        OnlineAndAway = 1,
        OnlineAndBusy = 2,
        Offline = 3,
        Playing = 4,
    };

    class SocialUserProfile : public managed::Object
    {
    public:
        managed::String* m_UserName;
        managed::String* m_ID;
        bool m_IsFriend;
        SocialUserState m_State;
        Texture2D* m_Image;
    };

    class SocialLocalUser : public SocialUserProfile
    {
    public:
        managed::Array* m_Friends;  // SocialUserProfile[]
        bool m_Authenticated;
        bool m_Underage;
    };

    class SocialAchievement : public managed::Object
    {
    public:
        bool m_Completed;
        bool m_Hidden;
        SocialDateTime m_LastReportedDate;
        managed::String* m_Id;
        double m_PercentCompleted;
    };

    class SocialAchievementDescription : public managed::Object
    {
    public:
        managed::String* m_Title;
        Texture2D* m_Image;
        managed::String* m_AchievedDescription;
        managed::String* m_UnachievedDescription;
        bool m_Hidden;
        int32_t m_Points;
        managed::String* m_Id;
    };

    class SocialScore : public managed::Object
    {
    public:
        SocialDateTime m_Date;
        managed::String* m_FormattedValue;
        managed::String* m_UserID;
        int32_t m_Rank;
        managed::String* m_LeaderboardID;
        int64_t m_Value;
    };

    class SocialLeaderboard : public managed::Object
    {
    public:
        bool m_Loading;
        SocialScore* m_LocalUserScore;
        uint32_t m_MaxRange;
        managed::Array* m_Scores;      // SocialScore[] (ISocialScore[] once loaded)
        managed::String* m_Title;
        managed::Array* m_UserIDs;     // string[]
        managed::String* m_Id;
        LeaderboardUserScope m_UserScope;
        ScoreRange m_Range;
        LeaderboardTimeScope m_TimeScope;
    };

    // ---- SocialUserProfile ----
    // The parameterless constructor: placeholder name and id, not a friend, Offline, a new 32 x 32
    // texture.
    void SocialUserProfile_ctor(SocialUserProfile* self);
    void SocialUserProfile_ctor(SocialUserProfile* self, managed::String* name, managed::String* id, bool friend_, SocialUserState state,
                                Texture2D* image);
    SocialUserProfile* SocialUserProfile_New();
    managed::String* SocialUserProfile_ToString(SocialUserProfile* self);
    managed::String* SocialUserProfile_get_userName(SocialUserProfile* self);
    managed::String* SocialUserProfile_get_id(SocialUserProfile* self);
    bool SocialUserProfile_get_isFriend(SocialUserProfile* self);
    SocialUserState SocialUserProfile_get_state(SocialUserProfile* self);
    Texture2D* SocialUserProfile_get_image(SocialUserProfile* self);
    void SocialUserProfile_SetUserName(SocialUserProfile* self, managed::String* name);
    void SocialUserProfile_SetUserID(SocialUserProfile* self, managed::String* id);
    void SocialUserProfile_SetImage(SocialUserProfile* self, Texture2D* image);
    void SocialUserProfile_SetIsFriend(SocialUserProfile* self, bool value);
    void SocialUserProfile_SetState(SocialUserProfile* self, SocialUserState state);

    // ---- SocialLocalUser ----
    void SocialLocalUser_ctor(SocialLocalUser* self);
    SocialLocalUser* SocialLocalUser_New();
    // Signs in through the active platform (Authenticate (this, callback) on ActiveSocialPlatform.Current).
    void SocialLocalUser_Authenticate(SocialLocalUser* self, managed::Object* callback);
    managed::Array* SocialLocalUser_get_friends(SocialLocalUser* self);
    bool SocialLocalUser_get_authenticated(SocialLocalUser* self);
    bool SocialLocalUser_get_underage(SocialLocalUser* self);
    void SocialLocalUser_SetFriends(SocialLocalUser* self, managed::Array* friends);
    void SocialLocalUser_SetAuthenticated(SocialLocalUser* self, bool value);
    void SocialLocalUser_SetUnderage(SocialLocalUser* self, bool value);

    // ---- SocialAchievement ----
    void SocialAchievement_ctor(SocialAchievement* self, managed::String* id, double percentCompleted, bool completed, bool hidden,
                                SocialDateTime lastReportedDate);
    // Neither completed nor hidden, reported at the minimum date (0001-01-01 00:00:00).
    void SocialAchievement_ctor(SocialAchievement* self, managed::String* id, double percentCompleted);
    // The placeholder id and 0 percent.
    void SocialAchievement_ctor(SocialAchievement* self);
    SocialAchievement* SocialAchievement_New();
    managed::String* SocialAchievement_ToString(SocialAchievement* self);
    managed::String* SocialAchievement_get_id(SocialAchievement* self);
    double SocialAchievement_get_percentCompleted(SocialAchievement* self);
    bool SocialAchievement_get_completed(SocialAchievement* self);
    bool SocialAchievement_get_hidden(SocialAchievement* self);
    SocialDateTime SocialAchievement_get_lastReportedDate(SocialAchievement* self);

    // ---- SocialAchievementDescription ----
    void SocialAchievementDescription_ctor(SocialAchievementDescription* self, managed::String* id, managed::String* title, Texture2D* image,
                                           managed::String* achievedDescription, managed::String* unachievedDescription, bool hidden,
                                           int32_t points);
    managed::String* SocialAchievementDescription_ToString(SocialAchievementDescription* self);
    void SocialAchievementDescription_SetImage(SocialAchievementDescription* self, Texture2D* image);
    managed::String* SocialAchievementDescription_get_id(SocialAchievementDescription* self);
    managed::String* SocialAchievementDescription_get_title(SocialAchievementDescription* self);
    Texture2D* SocialAchievementDescription_get_image(SocialAchievementDescription* self);
    managed::String* SocialAchievementDescription_get_achievedDescription(SocialAchievementDescription* self);
    managed::String* SocialAchievementDescription_get_unachievedDescription(SocialAchievementDescription* self);
    bool SocialAchievementDescription_get_hidden(SocialAchievementDescription* self);
    int32_t SocialAchievementDescription_get_points(SocialAchievementDescription* self);

    // ---- SocialScore ----
    // Dated now, the default formatted value, the placeholder user id, rank -1.
    void SocialScore_ctor(SocialScore* self, managed::String* leaderboardID, int64_t value);
    void SocialScore_ctor(SocialScore* self, managed::String* leaderboardID, int64_t value, managed::String* userID, SocialDateTime date,
                          managed::String* formattedValue, int32_t rank);
    SocialScore* SocialScore_New(managed::String* leaderboardID, int64_t value);
    managed::String* SocialScore_ToString(SocialScore* self);
    managed::String* SocialScore_get_leaderboardID(SocialScore* self);
    int64_t SocialScore_get_value(SocialScore* self);
    SocialDateTime SocialScore_get_date(SocialScore* self);
    managed::String* SocialScore_get_formattedValue(SocialScore* self);
    managed::String* SocialScore_get_userID(SocialScore* self);
    int32_t SocialScore_get_rank(SocialScore* self);

    // ---- SocialLeaderboard ----
    void SocialLeaderboard_ctor(SocialLeaderboard* self);
    SocialLeaderboard* SocialLeaderboard_New();
    managed::String* SocialLeaderboard_ToString(SocialLeaderboard* self);
    bool SocialLeaderboard_get_loading(SocialLeaderboard* self);
    void SocialLeaderboard_SetUserFilter(SocialLeaderboard* self, managed::Array* userIDs);
    managed::Array* SocialLeaderboard_GetUserFilter(SocialLeaderboard* self);
    void SocialLeaderboard_SetLocalUserScore(SocialLeaderboard* self, SocialScore* score);
    void SocialLeaderboard_SetMaxRange(SocialLeaderboard* self, uint32_t maxRange);
    void SocialLeaderboard_SetScores(SocialLeaderboard* self, managed::Array* scores);
    void SocialLeaderboard_SetTitle(SocialLeaderboard* self, managed::String* title);
    managed::String* SocialLeaderboard_get_id(SocialLeaderboard* self);
    void SocialLeaderboard_set_id(SocialLeaderboard* self, managed::String* value);
    LeaderboardUserScope SocialLeaderboard_get_userScope(SocialLeaderboard* self);
    void SocialLeaderboard_set_userScope(SocialLeaderboard* self, LeaderboardUserScope value);
    ScoreRange SocialLeaderboard_get_range(SocialLeaderboard* self);
    void SocialLeaderboard_set_range(SocialLeaderboard* self, ScoreRange value);
    LeaderboardTimeScope SocialLeaderboard_get_timeScope(SocialLeaderboard* self);
    void SocialLeaderboard_set_timeScope(SocialLeaderboard* self, LeaderboardTimeScope value);
    SocialScore* SocialLeaderboard_get_localUserScore(SocialLeaderboard* self);
    uint32_t SocialLeaderboard_get_maxRange(SocialLeaderboard* self);
    managed::Array* SocialLeaderboard_get_scores(SocialLeaderboard* self);
    managed::String* SocialLeaderboard_get_title(SocialLeaderboard* self);
}

namespace VeltoEngine::SocialPlatforms::GameCenter
{
    // The bridge's result records, passed by value to the platform's callback methods. Booleans are
    // 32-bit integers (non-zero true; a profile's friend flag is true only for 1), dates whole
    // seconds since 1970-01-01 00:00:00.
    struct GcAchievementData
    {
        managed::String* m_Identifier;
        double m_PercentCompleted;
        int32_t m_Completed;
        int32_t m_Hidden;
        int32_t m_LastReportedDate;
    };

    struct GcAchievementDescriptionData
    {
        managed::String* m_Identifier;
        managed::String* m_Title;
        Texture2D* m_Image;
        managed::String* m_AchievedDescription;
        managed::String* m_UnachievedDescription;
        int32_t m_Hidden;
        int32_t m_Points;
    };

    struct GcScoreData
    {
        managed::String* m_Category;  // the leaderboard id
        uint32_t m_ValueLow;
        int32_t m_ValueHigh;
        int32_t m_Date;
        managed::String* m_FormattedValue;
        managed::String* m_PlayerID;
        int32_t m_Rank;
    };

    struct GcUserProfileData
    {
        managed::String* userName;
        managed::String* userID;
        int32_t isFriend;
        Texture2D* image;
    };

    SocialAchievement* GcAchievementData_MakeAchievement(GcAchievementData* self);
    SocialAchievementDescription* GcAchievementDescriptionData_MakeAchievementDescription(GcAchievementDescriptionData* self);
    SocialScore* GcScoreData_MakeScore(GcScoreData* self);
    SocialUserProfile* GcUserProfileData_MakeUserProfile(GcUserProfileData* self);
    // Puts MakeUserProfile at the index when 0 <= index < length; otherwise logs and changes nothing.
    void GcUserProfileData_PutIntoArray(GcUserProfileData* self, managed::Array* array, int32_t index);

    // The records as they cross to native code. The ones with only strings and numbers go field by
    // field, each string as a new UTF-8 text that the clean-up frees; the ones holding a texture
    // cannot cross and raise System.Runtime.InteropServices.MarshalDirectiveException.
    struct GcAchievementDataNative
    {
        char* m_Identifier;
        double m_PercentCompleted;
        int32_t m_Completed;
        int32_t m_Hidden;
        int32_t m_LastReportedDate;
    };
    struct GcScoreDataNative
    {
        char* m_Category;
        uint32_t m_ValueLow;
        int32_t m_ValueHigh;
        int32_t m_Date;
        char* m_FormattedValue;
        char* m_PlayerID;
        int32_t m_Rank;
    };
    void GcAchievementData_MarshalToNative(const GcAchievementData* self, GcAchievementDataNative* native);
    void GcAchievementData_MarshalCleanup(GcAchievementDataNative* native);
    void GcScoreData_MarshalToNative(const GcScoreData* self, GcScoreDataNative* native);
    void GcScoreData_MarshalCleanup(GcScoreDataNative* native);
    [[noreturn]] void GcAchievementDescriptionData_MarshalToNative(const GcAchievementDescriptionData* self);
    [[noreturn]] void GcUserProfileData_MarshalToNative(const GcUserProfileData* self);
}
