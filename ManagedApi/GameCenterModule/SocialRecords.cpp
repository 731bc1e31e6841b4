/*
 * Builds, reads and prints the records that game code sees for players, achievements, scores and
 * leaderboards, and converts the bridge's Gc structs to and from other forms. Bridge data takes
 * one path in: a Make function allocates the managed object, turns integer flags and Unix seconds
 * into bools and dates, and runs the full constructor. The New functions instead fill a record
 * with placeholders until real data replaces them. The ToString functions share the text helpers
 * at the top. Marshalling to native memory allocates UTF-8 text, which the matching cleanup
 * function must free.
 */
#include "ManagedApi/GameCenterModule/SocialRecords.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/GameCenterModule/GameCenterPlatform.h"
#include "ManagedApi/GameCenterModule/SocialRecordsInternal.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::SocialPlatforms
{
    namespace
    {
        // A tick is 100 nanoseconds, the unit of .NET's DateTime.
        constexpr int64_t kSocialTicksPerSecond = 10000000;
        // Ticks from 1 January of year 1, where DateTime starts, to 1 January 1970, where Unix
        // time starts.
        constexpr int64_t kSocialUnixEpochTicks = 621355968000000000;

        // Boxes the raw value so that the class's own ToString produces the text. The pointer is
        // untyped, so value must point to storage laid out exactly as klass expects; the compiler
        // cannot catch a mismatch.
        managed::String* SocialBoxedText(managed::Class* klass, const void* value) { return managed::ObjectToString(managed::ValueBox(klass, value)); }
        managed::String* SocialText(bool value) { return SocialBoxedText(managed::GetCoreClass("System", "Boolean"), &value); }
        managed::String* SocialText(int32_t value) { return managed::StringNew(std::to_string(value).c_str()); }
        managed::String* SocialText(uint32_t value) { return managed::StringNew(std::to_string(value).c_str()); }
        managed::String* SocialText(int64_t value) { return managed::StringNew(std::to_string(value).c_str()); }
        // Goes through System.Double because std::to_string would print six fixed decimals, such
        // as 50.000000 for 50.
        managed::String* SocialText(double value) { return SocialBoxedText(managed::GetCoreClass("System", "Double"), &value); }
        managed::String* SocialText(SocialDateTime value) { return SocialBoxedText(managed::GetCoreClass("System", "DateTime"), &value); }
        // This overload must stay: without it a string literal would convert silently to bool and
        // pick the Boolean overload.
        managed::String* SocialText(const char* literal) { return managed::StringNew(literal); }

        // The pieces one after the other (null pieces read as empty).
        managed::String* SocialConcat(std::initializer_list<managed::String*> pieces)
        {
            // Starting from the empty string means that an empty list gives empty text, not null.
            managed::String* text = managed::StringEmpty();
            for (managed::String* piece : pieces)
                text = managed::StringConcat(text, piece);
            return text;
        }
        // The values with the shared separator between them.
        managed::String* SocialJoined(std::initializer_list<managed::String*> values)
        {
            // The separator is made once per call and shared by the gaps between the values.
            managed::String* separator = managed::StringNew(kTextSeparator);
            managed::String* text = managed::StringEmpty();
            bool first = true;
            for (managed::String* value : values)
            {
                // The flag marks the first value by position, not by testing whether text is still
                // empty. An empty first value therefore still gets its separator, and the later
                // values keep their column: "" and "a" give the separator followed by "a".
                if (!first)
                    text = managed::StringConcat(text, separator);
                text = managed::StringConcat(text, value);
                first = false;
            }
            return text;
        }
    }

    // Fills a log format that has {0} for the index and, optionally, {1} for the length. With
    // index 5 and length 3, "index {0} is outside the {1} profiles" becomes "index 5 is outside
    // the 3 profiles".
    std::string SocialFormatIndexMessage(const char* format, int64_t index, int64_t length)
    {
        std::string text = format;
        for (auto [key, value] : {std::pair{"{0}", index}, std::pair{"{1}", length}})
        {
            // Only the first occurrence of each key is replaced, and a format without {1} simply
            // ignores the length, as the invalid texture index message does.
            const size_t at = text.find(key);
            // 3 is the length of the key, "{0}" or "{1}"; a longer key would need this number
            // changed.
            if (at != std::string::npos)
                text.replace(at, 3, std::to_string(value));
        }
        return text;
    }
    void SocialLog(const std::string& message) { Debug_Log(managed::StringNew(message.c_str())); }

    // Turns the bridge's Unix seconds into DateTime ticks: 1 gives 621355968010000000. Negative
    // seconds give dates before 1970, and no int32_t input can overflow the 64-bit sum. Zero means
    // 1970 here, not the empty date of zero ticks that a new achievement carries.
    SocialDateTime SocialDateFromUnixSeconds(int32_t seconds)
    {
        return SocialDateTime{uint64_t(kSocialUnixEpochTicks + int64_t(seconds) * kSocialTicksPerSecond)};
    }
    SocialDateTime SocialDateNow()
    {
        // The lookup of DateTime.get_Now runs once, on the first call, so the core classes must be
        // available by then. The property is static, hence no target object and no arguments in
        // the invoke below.
        static managed::Method* now = managed::ClassGetMethodFromName(managed::GetCoreClass("System", "DateTime"), "get_Now", 0);
        managed::Object* boxed = managed::RuntimeInvoke(now, nullptr, nullptr, nullptr);
        SocialDateTime value;
        // The call returns a boxed DateTime; its payload is copied out bytewise, which requires
        // SocialDateTime to have the same size and layout as the managed struct.
        std::memcpy(&value, managed::ObjectUnbox(boxed), sizeof value);
        return value;
    }

    // The second number is how many ranks to take, not the last rank: from 11 with count 10 covers
    // ranks 11 to 20.
    void ScoreRange_ctor(ScoreRange* self, int32_t fromValue, int32_t valueCount)
    {
        self->from = fromValue;
        self->count = valueCount;
    }

    // ---- SocialUserProfile ----
    void SocialUserProfile_ctor(SocialUserProfile* self, managed::String* name, managed::String* id, bool friend_, SocialUserState state,
                                Texture2D* image)
    {
        // The references are stored as given, so the profile shares its strings and texture with
        // whoever passed them in.
        self->m_UserName = name;
        self->m_ID = id;
        self->m_IsFriend = friend_;
        self->m_State = state;
        self->m_Image = image;
    }
    // Each default profile gets a 32 by 32 texture of its own, so making many of them has a cost.
    // Code that already has the real data should run the full constructor instead, as
    // GcUserProfileData_MakeUserProfile does.
    void SocialUserProfile_ctor(SocialUserProfile* self)
    {
        SocialUserProfile_ctor(self, managed::StringNew(kPlaceholderUserName), managed::StringNew(kPlaceholderUserId), false,
                               SocialUserState::Offline, Texture2D_New(32, 32));
    }
    SocialUserProfile* SocialUserProfile_New()
    {
        // ObjectNew is followed by an explicit constructor call here and in the other New and Make
        // functions; the fields get their starting values from that second step.
        auto* profile = static_cast<SocialUserProfile*>(managed::ObjectNew(managed::ClassOf<SocialUserProfile>()));
        SocialUserProfile_ctor(profile);
        return profile;
    }
    managed::String* SocialUserProfile_ToString(SocialUserProfile* self)
    {
        // The id comes before the name, the reverse of the constructor's order, and the image is
        // left out. The state is boxed as its enum class so that the enum's own ToString supplies
        // the text.
        SocialUserState state = self->m_State;
        return SocialJoined({self->m_ID, self->m_UserName, SocialText(self->m_IsFriend),
                             SocialBoxedText(managed::ClassOf<SocialUserState>(), &state)});
    }
    managed::String* SocialUserProfile_get_userName(SocialUserProfile* self) { return self->m_UserName; }
    managed::String* SocialUserProfile_get_id(SocialUserProfile* self) { return self->m_ID; }
    bool SocialUserProfile_get_isFriend(SocialUserProfile* self) { return self->m_IsFriend; }
    SocialUserState SocialUserProfile_get_state(SocialUserProfile* self) { return self->m_State; }
    Texture2D* SocialUserProfile_get_image(SocialUserProfile* self) { return self->m_Image; }
    void SocialUserProfile_SetUserName(SocialUserProfile* self, managed::String* name) { self->m_UserName = name; }
    void SocialUserProfile_SetUserID(SocialUserProfile* self, managed::String* id) { self->m_ID = id; }
    void SocialUserProfile_SetImage(SocialUserProfile* self, Texture2D* image) { self->m_Image = image; }
    void SocialUserProfile_SetIsFriend(SocialUserProfile* self, bool value) { self->m_IsFriend = value; }
    void SocialUserProfile_SetState(SocialUserProfile* self, SocialUserState state) { self->m_State = state; }

    // ---- SocialLocalUser ----
    void SocialLocalUser_ctor(SocialLocalUser* self)
    {
        // A local user is a profile with extra fields, so the base constructor runs first and
        // gives it the placeholder name, id and texture.
        SocialUserProfile_ctor(self);
        // An empty array rather than null, so the friends can be enumerated before any have been
        // loaded.
        self->m_Friends = managed::ArrayNew(managed::ClassOf<SocialUserProfile>(), 0);
        self->m_Authenticated = false;
        self->m_Underage = false;
    }
    SocialLocalUser* SocialLocalUser_New()
    {
        auto* user = static_cast<SocialLocalUser*>(managed::ObjectNew(managed::ClassOf<SocialLocalUser>()));
        SocialLocalUser_ctor(user);
        return user;
    }
    // Starts the sign-in; the outcome arrives through the callback, and this function sets no
    // field of self.
    void SocialLocalUser_Authenticate(SocialLocalUser* self, managed::Object* callback)
    {
        // The platform object is fetched only for this check, and the first fetch also creates it.
        // The request below goes to a free function, because the platform keeps its state in
        // statics and not in the object.
        if (ActiveSocialPlatform_get_Current() == nullptr)
            managed::RaiseNullReference("Object reference not set to an instance of an object.");
        GameCenter::GameCenterPlatform_Authenticate(self, callback);
    }
    managed::Array* SocialLocalUser_get_friends(SocialLocalUser* self) { return self->m_Friends; }
    bool SocialLocalUser_get_authenticated(SocialLocalUser* self) { return self->m_Authenticated; }
    bool SocialLocalUser_get_underage(SocialLocalUser* self) { return self->m_Underage; }
    // Replaces the whole array and keeps the caller's reference, so later changes to that array
    // are visible through this user.
    void SocialLocalUser_SetFriends(SocialLocalUser* self, managed::Array* friends) { self->m_Friends = friends; }
    void SocialLocalUser_SetAuthenticated(SocialLocalUser* self, bool value) { self->m_Authenticated = value; }
    void SocialLocalUser_SetUnderage(SocialLocalUser* self, bool value) { self->m_Underage = value; }

    // ---- SocialAchievement ----
    void SocialAchievement_ctor(SocialAchievement* self, managed::String* id, double percentCompleted, bool completed, bool hidden,
                                SocialDateTime lastReportedDate)
    {
        // The percentage is stored without clamping, and the completed flag is taken as given, not
        // worked out from the percentage.
        self->m_Id = id;
        self->m_PercentCompleted = percentCompleted;
        self->m_Completed = completed;
        self->m_Hidden = hidden;
        self->m_LastReportedDate = lastReportedDate;
    }
    void SocialAchievement_ctor(SocialAchievement* self, managed::String* id, double percentCompleted)
    {
        // A record made this way is not completed and not hidden even when percentCompleted is
        // 100. Zero ticks is DateTime's minimum, 1 January of year 1, and stands for no reported
        // date yet.
        SocialAchievement_ctor(self, id, percentCompleted, false, false, SocialDateTime{0});
    }
    void SocialAchievement_ctor(SocialAchievement* self) { SocialAchievement_ctor(self, managed::StringNew(kPlaceholderAchievementId), 0.0); }
    SocialAchievement* SocialAchievement_New()
    {
        auto* achievement = static_cast<SocialAchievement*>(managed::ObjectNew(managed::ClassOf<SocialAchievement>()));
        SocialAchievement_ctor(achievement);
        return achievement;
    }
    managed::String* SocialAchievement_ToString(SocialAchievement* self)
    {
        // The percentage and the date are formatted by the managed runtime, so their text follows
        // its rules and not those of the C++ library.
        return SocialJoined({self->m_Id, SocialText(self->m_PercentCompleted), SocialText(self->m_Completed), SocialText(self->m_Hidden),
                             SocialText(self->m_LastReportedDate)});
    }
    managed::String* SocialAchievement_get_id(SocialAchievement* self) { return self->m_Id; }
    double SocialAchievement_get_percentCompleted(SocialAchievement* self) { return self->m_PercentCompleted; }
    bool SocialAchievement_get_completed(SocialAchievement* self) { return self->m_Completed; }
    bool SocialAchievement_get_hidden(SocialAchievement* self) { return self->m_Hidden; }
    SocialDateTime SocialAchievement_get_lastReportedDate(SocialAchievement* self) { return self->m_LastReportedDate; }

    // ---- SocialAchievementDescription ----
    void SocialAchievementDescription_ctor(SocialAchievementDescription* self, managed::String* id, managed::String* title, Texture2D* image,
                                           managed::String* achievedDescription, managed::String* unachievedDescription, bool hidden,
                                           int32_t points)
    {
        // The parameters take hidden before points, while ToString prints points before hidden;
        // keep the two orders apart when adding a field.
        self->m_Id = id;
        self->m_Title = title;
        self->m_Image = image;
        self->m_AchievedDescription = achievedDescription;
        self->m_UnachievedDescription = unachievedDescription;
        self->m_Hidden = hidden;
        self->m_Points = points;
    }
    managed::String* SocialAchievementDescription_ToString(SocialAchievementDescription* self)
    {
        return SocialJoined({self->m_Id, self->m_Title, self->m_AchievedDescription, self->m_UnachievedDescription, SocialText(self->m_Points),
                             SocialText(self->m_Hidden)});
    }
    // The image has a setter because the bridge delivers it in a separate call, after the
    // description itself has been stored.
    void SocialAchievementDescription_SetImage(SocialAchievementDescription* self, Texture2D* image) { self->m_Image = image; }
    managed::String* SocialAchievementDescription_get_id(SocialAchievementDescription* self) { return self->m_Id; }
    managed::String* SocialAchievementDescription_get_title(SocialAchievementDescription* self) { return self->m_Title; }
    Texture2D* SocialAchievementDescription_get_image(SocialAchievementDescription* self) { return self->m_Image; }
    managed::String* SocialAchievementDescription_get_achievedDescription(SocialAchievementDescription* self) { return self->m_AchievedDescription; }
    managed::String* SocialAchievementDescription_get_unachievedDescription(SocialAchievementDescription* self)
    {
        return self->m_UnachievedDescription;
    }
    bool SocialAchievementDescription_get_hidden(SocialAchievementDescription* self) { return self->m_Hidden; }
    int32_t SocialAchievementDescription_get_points(SocialAchievementDescription* self) { return self->m_Points; }

    // ---- SocialScore ----
    void SocialScore_ctor(SocialScore* self, managed::String* leaderboardID, int64_t value, managed::String* userID, SocialDateTime date,
                          managed::String* formattedValue, int32_t rank)
    {
        // The value and its formatted text are independent fields; nothing here checks that they
        // agree.
        self->m_LeaderboardID = leaderboardID;
        self->m_Value = value;
        self->m_UserID = userID;
        self->m_Date = date;
        self->m_FormattedValue = formattedValue;
        self->m_Rank = rank;
    }
    void SocialScore_ctor(SocialScore* self, managed::String* leaderboardID, int64_t value)
    {
        // A score made from just a board and a value belongs to the placeholder user and is dated
        // at the moment of the call. Rank -1 means not ranked, and the formatted text is the fixed
        // default, whatever the value is.
        SocialScore_ctor(self, leaderboardID, value, managed::StringNew(kPlaceholderUserId), SocialDateNow(),
                         managed::StringNew(kDefaultFormattedValue), -1);
    }
    SocialScore* SocialScore_New(managed::String* leaderboardID, int64_t value)
    {
        auto* score = static_cast<SocialScore*>(managed::ObjectNew(managed::ClassOf<SocialScore>()));
        SocialScore_ctor(score, leaderboardID, value);
        return score;
    }
    managed::String* SocialScore_ToString(SocialScore* self)
    {
        // Labels and fields alternate in one list, so a new field needs its label beside it. The
        // formatted value is not printed. A new score of 0 starts with "Rank: -1, value: 0,
        // leaderboard: ".
        return SocialConcat({SocialText("Rank: "), SocialText(self->m_Rank), SocialText(", value: "), SocialText(self->m_Value),
                             SocialText(", leaderboard: "), self->m_LeaderboardID, SocialText(", user: "), self->m_UserID,
                             SocialText(", date: "), SocialText(self->m_Date)});
    }
    managed::String* SocialScore_get_leaderboardID(SocialScore* self) { return self->m_LeaderboardID; }
    int64_t SocialScore_get_value(SocialScore* self) { return self->m_Value; }
    SocialDateTime SocialScore_get_date(SocialScore* self) { return self->m_Date; }
    managed::String* SocialScore_get_formattedValue(SocialScore* self) { return self->m_FormattedValue; }
    managed::String* SocialScore_get_userID(SocialScore* self) { return self->m_UserID; }
    int32_t SocialScore_get_rank(SocialScore* self) { return self->m_Rank; }

    // ---- SocialLeaderboard ----
    void SocialLeaderboard_ctor(SocialLeaderboard* self)
    {
        self->m_Id = managed::StringNew(kPlaceholderBoard);
        // From rank 1, ten scores: ranks 1 to 10.
        self->m_Range = ScoreRange{1, 10};
        self->m_UserScope = LeaderboardUserScope::Global;
        self->m_TimeScope = LeaderboardTimeScope::AllTime;
        self->m_Loading = false;
        // The local score is never null after construction, so readers can use it before a load.
        // Making it also reads the current time, so each new leaderboard calls into the managed
        // DateTime class.
        self->m_LocalUserScore = SocialScore_New(managed::StringNew(kPlaceholderBoard), 0);
        self->m_MaxRange = 0;
        self->m_Scores = managed::ArrayNew(managed::ClassOf<SocialScore>(), 0);
        self->m_Title = managed::StringNew(kPlaceholderBoard);
        // No ids means no user filter. The element type must be String, because the array holds
        // player ids.
        self->m_UserIDs = managed::ArrayNew(managed::GetCoreClass("System", "String"), 0);
    }
    SocialLeaderboard* SocialLeaderboard_New()
    {
        auto* board = static_cast<SocialLeaderboard*>(managed::ObjectNew(managed::ClassOf<SocialLeaderboard>()));
        SocialLeaderboard_ctor(board);
        return board;
    }
    managed::String* SocialLeaderboard_ToString(SocialLeaderboard* self)
    {
        // Local copies give the boxing calls below a typed address for each enum.
        LeaderboardUserScope userScope = self->m_UserScope;
        LeaderboardTimeScope timeScope = self->m_TimeScope;
        // The range prints as from and count, so the default shows as [1,10]. Scores and user
        // filter print as lengths, not contents. The int64_t casts are needed: an unsigned 64-bit
        // length matches none of the SocialText overloads exactly, and the call would be
        // ambiguous.
        return SocialConcat({SocialText("ID: '"), self->m_Id, SocialText("', title: '"), self->m_Title, SocialText("', loading: "),
                             SocialText(self->m_Loading), SocialText(", range: ["), SocialText(self->m_Range.from), SocialText(","),
                             SocialText(self->m_Range.count), SocialText("], max range: "), SocialText(self->m_MaxRange),
                             SocialText(", scores: "), SocialText(int64_t(managed::ArrayGetLengthOrZero(self->m_Scores))),
                             SocialText(", user scope: "), SocialBoxedText(managed::ClassOf<LeaderboardUserScope>(), &userScope),
                             SocialText(", time scope: "), SocialBoxedText(managed::ClassOf<LeaderboardTimeScope>(), &timeScope),
                             SocialText(", user filter: "), SocialText(int64_t(managed::ArrayGetLengthOrZero(self->m_UserIDs)))});
    }
    bool SocialLeaderboard_get_loading(SocialLeaderboard* self) { return self->m_Loading; }
    // Keeps the caller's array itself, not a copy.
    void SocialLeaderboard_SetUserFilter(SocialLeaderboard* self, managed::Array* userIDs) { self->m_UserIDs = userIDs; }
    managed::Array* SocialLeaderboard_GetUserFilter(SocialLeaderboard* self) { return self->m_UserIDs; }
    void SocialLeaderboard_SetLocalUserScore(SocialLeaderboard* self, SocialScore* score) { self->m_LocalUserScore = score; }
    void SocialLeaderboard_SetMaxRange(SocialLeaderboard* self, uint32_t maxRange) { self->m_MaxRange = maxRange; }
    void SocialLeaderboard_SetScores(SocialLeaderboard* self, managed::Array* scores) { self->m_Scores = scores; }
    void SocialLeaderboard_SetTitle(SocialLeaderboard* self, managed::String* title) { self->m_Title = title; }
    managed::String* SocialLeaderboard_get_id(SocialLeaderboard* self) { return self->m_Id; }
    // Changes the id alone. The title and the local user's score keep the board name they were
    // built with until their own setters run.
    void SocialLeaderboard_set_id(SocialLeaderboard* self, managed::String* value) { self->m_Id = value; }
    LeaderboardUserScope SocialLeaderboard_get_userScope(SocialLeaderboard* self) { return self->m_UserScope; }
    void SocialLeaderboard_set_userScope(SocialLeaderboard* self, LeaderboardUserScope value) { self->m_UserScope = value; }
    ScoreRange SocialLeaderboard_get_range(SocialLeaderboard* self) { return self->m_Range; }
    void SocialLeaderboard_set_range(SocialLeaderboard* self, ScoreRange value) { self->m_Range = value; }
    LeaderboardTimeScope SocialLeaderboard_get_timeScope(SocialLeaderboard* self) { return self->m_TimeScope; }
    void SocialLeaderboard_set_timeScope(SocialLeaderboard* self, LeaderboardTimeScope value) { self->m_TimeScope = value; }
    SocialScore* SocialLeaderboard_get_localUserScore(SocialLeaderboard* self) { return self->m_LocalUserScore; }
    uint32_t SocialLeaderboard_get_maxRange(SocialLeaderboard* self) { return self->m_MaxRange; }
    managed::Array* SocialLeaderboard_get_scores(SocialLeaderboard* self) { return self->m_Scores; }
    managed::String* SocialLeaderboard_get_title(SocialLeaderboard* self) { return self->m_Title; }
}

namespace VeltoEngine::SocialPlatforms::GameCenter
{
    // Calls the full constructor directly, so no placeholder id is created only to be thrown away.
    // Any nonzero flag counts as true.
    SocialAchievement* GcAchievementData_MakeAchievement(GcAchievementData* self)
    {
        auto* achievement = static_cast<SocialAchievement*>(managed::ObjectNew(managed::ClassOf<SocialAchievement>()));
        SocialAchievement_ctor(achievement, self->m_Identifier, self->m_PercentCompleted, self->m_Completed != 0, self->m_Hidden != 0,
                               SocialDateFromUnixSeconds(self->m_LastReportedDate));
        return achievement;
    }

    SocialAchievementDescription* GcAchievementDescriptionData_MakeAchievementDescription(GcAchievementDescriptionData* self)
    {
        auto* description = static_cast<SocialAchievementDescription*>(managed::ObjectNew(managed::ClassOf<SocialAchievementDescription>()));
        // The image is passed on as it is, whether or not the bridge has supplied one yet.
        SocialAchievementDescription_ctor(description, self->m_Identifier, self->m_Title, self->m_Image, self->m_AchievedDescription,
                                          self->m_UnachievedDescription, self->m_Hidden != 0, self->m_Points);
        return description;
    }

    SocialScore* GcScoreData_MakeScore(GcScoreData* self)
    {
        auto* score = static_cast<SocialScore*>(managed::ObjectNew(managed::ClassOf<SocialScore>()));
        // Joins two 32-bit halves into one signed 64-bit score: high 1 and low 2 give 4294967298,
        // and all bits set in both halves give -1. The work is done unsigned so that a negative
        // high half is shifted as plain bits. The low half must also widen without a sign, or its
        // top bit would overwrite the high half.
        const int64_t value = int64_t((uint64_t(uint32_t(self->m_ValueHigh)) << 32) | uint64_t(self->m_ValueLow));
        SocialScore_ctor(score, self->m_Category, value, self->m_PlayerID, SocialDateFromUnixSeconds(self->m_Date), self->m_FormattedValue,
                         self->m_Rank);
        return score;
    }

    SocialUserProfile* GcUserProfileData_MakeUserProfile(GcUserProfileData* self)
    {
        auto* profile = static_cast<SocialUserProfile*>(managed::ObjectNew(managed::ClassOf<SocialUserProfile>()));
        // Only the exact value 1 means friend, unlike the other Gc flags, where any nonzero value
        // is true. The state is always Offline, since it is not read from the data.
        SocialUserProfile_ctor(profile, self->userName, self->userID, self->isFriend == 1, SocialUserState::Offline, self->image);
        return profile;
    }

    void GcUserProfileData_PutIntoArray(GcUserProfileData* self, managed::Array* array, int32_t index)
    {
        // Valid indexes run from 0 to length - 1: with 3 entries, index 3 is logged and dropped,
        // and nothing is raised. An empty array rejects every index.
        const size_t length = managed::ArrayGetLengthOrZero(array);
        if (index < 0 || size_t(index) >= length)
        {
            SocialLog(SocialFormatIndexMessage(kProfileIndexOutOfRangeFormat, index, int64_t(length)));
            return;
        }
        // The profile is built only after the index has passed the check, so a dropped entry
        // allocates no profile. An entry already at that index is replaced.
        managed::ArraySetRef(array, size_t(index), GcUserProfileData_MakeUserProfile(self));
    }

    namespace
    {
        // Null stays null, so native code can tell a missing string from an empty one. A non-null
        // result is memory that the caller must release with SocialFreeNativeText.
        char* SocialNativeText(managed::String* text) { return text != nullptr ? managed::StringToUtf8(text) : nullptr; }
        // Takes the pointer by reference and clears it, so running a cleanup twice on the same
        // struct does not free the text twice.
        void SocialFreeNativeText(char*& text)
        {
            if (text != nullptr)
                managed::FreeText(text);
            text = nullptr;
        }
    }

    // Writes every field and overwrites the old pointer without freeing it. Run the cleanup before
    // filling the same native struct again, or the earlier text leaks.
    void GcAchievementData_MarshalToNative(const GcAchievementData* self, GcAchievementDataNative* native)
    {
        native->m_Identifier = SocialNativeText(self->m_Identifier);
        native->m_PercentCompleted = self->m_PercentCompleted;
        native->m_Completed = self->m_Completed;
        native->m_Hidden = self->m_Hidden;
        native->m_LastReportedDate = self->m_LastReportedDate;
    }
    // The identifier is the only field that owns memory; the rest are plain numbers.
    void GcAchievementData_MarshalCleanup(GcAchievementDataNative* native) { SocialFreeNativeText(native->m_Identifier); }
    void GcScoreData_MarshalToNative(const GcScoreData* self, GcScoreDataNative* native)
    {
        // Three fields of this struct own text: category, formatted value and player id. A string
        // field added here needs its own line in the cleanup below.
        native->m_Category = SocialNativeText(self->m_Category);
        native->m_ValueLow = self->m_ValueLow;
        native->m_ValueHigh = self->m_ValueHigh;
        native->m_Date = self->m_Date;
        native->m_FormattedValue = SocialNativeText(self->m_FormattedValue);
        native->m_PlayerID = SocialNativeText(self->m_PlayerID);
        // The two score halves cross as they are; only GcScoreData_MakeScore joins them.
        native->m_Rank = self->m_Rank;
    }
    void GcScoreData_MarshalCleanup(GcScoreDataNative* native)
    {
        SocialFreeNativeText(native->m_Category);
        SocialFreeNativeText(native->m_FormattedValue);
        SocialFreeNativeText(native->m_PlayerID);
    }
    // Always raises and writes nothing: the struct holds a managed texture reference, which has no
    // native form. There is no cleanup function for it, because no text is allocated.
    void GcAchievementDescriptionData_MarshalToNative(const GcAchievementDescriptionData*)
    {
        managed::RaiseByName("System.Runtime.InteropServices", "MarshalDirectiveException",
                             "Cannot marshal field 'm_Image' of type 'GcAchievementDescriptionData': Reference type field marshaling is not supported.");
    }
    // Refuses for the same reason as the description data, here because of the profile's image.
    // Turning the struct into a managed profile is not affected.
    void GcUserProfileData_MarshalToNative(const GcUserProfileData*)
    {
        managed::RaiseByName("System.Runtime.InteropServices", "MarshalDirectiveException",
                             "Cannot marshal field 'image' of type 'GcUserProfileData': Reference type field marshaling is not supported.");
    }
}
