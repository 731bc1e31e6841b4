// The social records: the defaults of the records the platform makes, the conversions of the
// bridge's result records, PutIntoArray's bounds, and which records may cross to native code.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "ManagedApi/GameCenterModule/SocialRecords.h"
#include "ManagedApi/GameCenterModule/Tests/GameCenterTestSupport.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace gamecentertests
{
    namespace
    {
        // Managed dates count in ticks of 100 nanoseconds, ten million to a second.
        constexpr int64_t kTicksPerSecond = 10000000;
        // Ticks from 0001-01-01, where managed dates start, to 1970-01-01, where the bridge's
        // second counts start.
        constexpr int64_t kUnixEpochTicks = 621355968000000000;

        // Allocates a record without running its constructor. The tests that use it call the
        // record's _ctor themselves straight afterwards, with values of their own choice.
        template <class T>
        T* NewRecord()
        {
            return static_cast<T*>(managed::ObjectNew(managed::ClassOf<T>()));
        }
    }

    using SocialRecordsTest = GameCenterTest;

    TEST_F(SocialRecordsTest, NewRecordsCarryThePlaceholders)
    {
        // Read before the score is made, so the score's date can be no earlier. The check below is
        // "at least", because two reads of the clock may fall in the same tick.
        const int64_t before = sp::SocialDateTicks(sp::SocialDateNow());
        sp::SocialScore* score = sp::SocialScore_New(Str("board"), 42);
        EXPECT_EQ(-1, score->m_Rank);
        EXPECT_EQ(sp::kPlaceholderUserId, Text(score->m_UserID));
        EXPECT_EQ(sp::kDefaultFormattedValue, Text(score->m_FormattedValue));
        EXPECT_EQ("board", Text(score->m_LeaderboardID));
        EXPECT_EQ(42, score->m_Value);
        EXPECT_GE(sp::SocialDateTicks(score->m_Date), before);
        // The top two bits of a managed date hold its kind and the low 62 its ticks. This is why
        // the comparison above goes through SocialDateTicks and not through the raw data.
        EXPECT_EQ(2u, score->m_Date.data >> 62);  // local time

        sp::SocialLeaderboard* board = sp::SocialLeaderboard_New();
        EXPECT_EQ(sp::kPlaceholderBoard, Text(board->m_Id));
        EXPECT_EQ(sp::kPlaceholderBoard, Text(board->m_Title));
        EXPECT_EQ(1, board->m_Range.from);
        EXPECT_EQ(10, board->m_Range.count);
        EXPECT_EQ(sp::LeaderboardUserScope::Global, board->m_UserScope);
        EXPECT_EQ(sp::LeaderboardTimeScope::AllTime, board->m_TimeScope);
        EXPECT_FALSE(board->m_Loading);
        EXPECT_EQ(0u, board->m_MaxRange);
        // The arrays must exist and be empty, not be null. ASSERT ends the test here, because the
        // next line would read the length of a null array.
        ASSERT_NE(nullptr, board->m_Scores);
        EXPECT_EQ(0u, managed::ArrayGetLength(board->m_Scores));
        ASSERT_NE(nullptr, board->m_UserIDs);
        EXPECT_EQ(0u, managed::ArrayGetLength(board->m_UserIDs));
        // A new board already owns a score record for the local user, tied to the same placeholder
        // board and with value 0.
        ASSERT_NE(nullptr, board->m_LocalUserScore);
        EXPECT_EQ(sp::kPlaceholderBoard, Text(board->m_LocalUserScore->m_LeaderboardID));
        EXPECT_EQ(0, board->m_LocalUserScore->m_Value);

        // This constructor gets just an id and a percentage, so the flags and the date checked
        // below can come from nothing but its defaults.
        auto* achievement = NewRecord<sp::SocialAchievement>();
        sp::SocialAchievement_ctor(achievement, Str("first"), 25.0);
        EXPECT_FALSE(achievement->m_Completed);
        EXPECT_FALSE(achievement->m_Hidden);
        EXPECT_EQ(0u, achievement->m_LastReportedDate.data);  // 0001-01-01 00:00:00
        sp::SocialAchievement* blank = sp::SocialAchievement_New();
        EXPECT_EQ(sp::kPlaceholderAchievementId, Text(blank->m_Id));
        EXPECT_EQ(0.0, blank->m_PercentCompleted);

        sp::SocialUserProfile* profile = sp::SocialUserProfile_New();
        EXPECT_EQ(sp::kPlaceholderUserId, Text(profile->m_ID));
        EXPECT_EQ(sp::kPlaceholderUserName, Text(profile->m_UserName));
        EXPECT_FALSE(profile->m_IsFriend);
        EXPECT_EQ(sp::SocialUserState::Offline, profile->m_State);
        ASSERT_NE(nullptr, profile->m_Image);
        EXPECT_EQ(std::make_pair(32, 32), TextureSize(profile->m_Image));
    }

    // The low half is unsigned and the high half carries the sign: value = high * 4294967296 +
    // low. For low 0xFFFFFFFF and high -1 that is -4294967296 + 4294967295 = -1. The first case
    // would also give -1 if the low half were sign-extended.
    TEST_F(SocialRecordsTest, ScoreDataJoinsItsHalvesIntoOneValue)
    {
        const std::tuple<uint32_t, int32_t, int64_t> cases[] = {
            {0xFFFFFFFFu, 0, 4294967295LL}, {0u, 1, 4294967296LL}, {5u, 0, 5}, {0u, -1, -4294967296LL}, {0xFFFFFFFFu, -1, -1},
            {0xFFFFFFFFu, 0x7FFFFFFF, INT64_MAX},
        };
        for (const auto& [low, high, value] : cases)
        {
            // The date is in seconds since 1970, so 86400 is one day and must come out as
            // 864000000000 ticks past the epoch.
            gc::GcScoreData data{Str("board"), low, high, 86400, Str("1,000"), Str("G:7"), 3};
            sp::SocialScore* score = gc::GcScoreData_MakeScore(&data);
            EXPECT_EQ(value, score->m_Value) << low << " " << high;
            EXPECT_EQ(kUnixEpochTicks + 86400 * kTicksPerSecond, sp::SocialDateTicks(score->m_Date));
            EXPECT_EQ("board", Text(score->m_LeaderboardID));
            EXPECT_EQ("G:7", Text(score->m_UserID));
            EXPECT_EQ("1,000", Text(score->m_FormattedValue));
            EXPECT_EQ(3, score->m_Rank);
        }
    }

    TEST_F(SocialRecordsTest, FlagsOfTheResultRecords)
    {
        // A profile is a friend only for 1; an achievement's flags are true for any non-zero value.
        for (auto [flag, friend_] : {std::pair{1, true}, std::pair{2, false}, std::pair{0, false}, std::pair{-1, false}})
        {
            // -1 and 2 are in the list to tell "equal to 1" from "not zero".
            gc::GcUserProfileData data{Str("Sam"), Str("G:9"), flag, NewTexture(4, 4)};
            sp::SocialUserProfile* profile = gc::GcUserProfileData_MakeUserProfile(&data);
            EXPECT_EQ(friend_, profile->m_IsFriend) << flag;
            EXPECT_EQ(sp::SocialUserState::Offline, profile->m_State);
            EXPECT_EQ("Sam", Text(profile->m_UserName));
            EXPECT_EQ("G:9", Text(profile->m_ID));
            // The profile must hold the very texture the record carried, not a copy of it.
            EXPECT_EQ(data.image, profile->m_Image);
        }
        // Completed is 2 here, so a conversion that tested for 1 would fail the check.
        gc::GcAchievementData achieved{Str("a"), 50.5, 2, 0, 60};
        sp::SocialAchievement* achievement = gc::GcAchievementData_MakeAchievement(&achieved);
        EXPECT_TRUE(achievement->m_Completed);
        EXPECT_FALSE(achievement->m_Hidden);
        EXPECT_EQ(50.5, achievement->m_PercentCompleted);
        EXPECT_EQ("a", Text(achievement->m_Id));
        EXPECT_EQ(kUnixEpochTicks + 60 * kTicksPerSecond, sp::SocialDateTicks(achievement->m_LastReportedDate));

        // Hidden is 7, once more a non-zero value other than 1. The two description texts differ,
        // so swapping the achieved and unachieved ones would show.
        gc::GcAchievementDescriptionData described{Str("d"), Str("Title"), NewTexture(2, 2), Str("done"), Str("not yet"), 7, 15};
        sp::SocialAchievementDescription* description = gc::GcAchievementDescriptionData_MakeAchievementDescription(&described);
        EXPECT_TRUE(description->m_Hidden);
        EXPECT_EQ(15, description->m_Points);
        EXPECT_EQ("d", Text(description->m_Id));
        EXPECT_EQ("Title", Text(description->m_Title));
        EXPECT_EQ("done", Text(description->m_AchievedDescription));
        EXPECT_EQ("not yet", Text(description->m_UnachievedDescription));
        EXPECT_EQ(described.m_Image, description->m_Image);
    }

    TEST_F(SocialRecordsTest, PutIntoArrayFillsOnlyIndicesInside)
    {
        // Both slots start out null, which lets the checks below tell a written slot from an
        // untouched one.
        managed::Array* array = managed::ArrayNew(managed::ClassOf<sp::SocialUserProfile>(), 2);
        gc::GcUserProfileData data{Str("Kim"), Str("G:2"), 1, nullptr};
        gc::GcUserProfileData_PutIntoArray(&data, array, 1);
        EXPECT_EQ(nullptr, managed::ArrayGetRef(array, 0));
        auto* placed = static_cast<sp::SocialUserProfile*>(managed::ArrayGetRef(array, 1));
        ASSERT_NE(nullptr, placed);
        EXPECT_EQ("Kim", Text(placed->m_UserName));
        EXPECT_TRUE(g_Log.empty());
        // For a length of 2, index 2 is the first one past the end and -1 lies just below the
        // start. Each must log one message and leave both slots as they were.
        for (int32_t index : {2, -1})
            gc::GcUserProfileData_PutIntoArray(&data, array, index);
        EXPECT_EQ(2u, g_Log.size());
        EXPECT_EQ(placed, managed::ArrayGetRef(array, 1));
        EXPECT_EQ(nullptr, managed::ArrayGetRef(array, 0));
        // The managed method is found by name and does the same.
        managed::Method* put = managed::ClassGetMethodFromName(managed::ClassOf<gc::GcUserProfileData>(), "PutIntoArray", 2);
        // The lookup goes by name and argument count, so a method registered under another name or
        // with another count gives null here.
        ASSERT_NE(nullptr, put);
        // Slot 0 is still empty at this point, so finding it filled afterwards proves that the
        // invoked method did the work.
        int32_t index = 0;
        // RuntimeInvoke takes a reference argument as the object itself and a value argument by
        // its address.
        void* args[] = {array, &index};
        (void)managed::RuntimeInvoke(put, &data, args, nullptr);
        EXPECT_NE(nullptr, managed::ArrayGetRef(array, 0));
    }

    TEST_F(SocialRecordsTest, TextFormsJoinTheFieldsInOrder)
    {
        gc::GcUserProfileData data{Str("Kim"), Str("G:2"), 1, nullptr};
        EXPECT_EQ("G:2 - Kim - True - Offline", Text(sp::SocialUserProfile_ToString(gc::GcUserProfileData_MakeUserProfile(&data))));
        auto* achievement = NewRecord<sp::SocialAchievement>();
        sp::SocialAchievement_ctor(achievement, Str("first"), 25.5);
        // The date was never set, so it prints as tick 0, the first day of year 1.
        EXPECT_EQ("first - 25.5 - False - False - 01/01/0001 00:00:00", Text(sp::SocialAchievement_ToString(achievement)));
        sp::SocialLeaderboard* board = sp::SocialLeaderboard_New();
        EXPECT_EQ("ID: 'unknown', title: 'unknown', loading: False, range: [1,10], max range: 0, scores: 0, user scope: Global, time scope: "
                  "AllTime, user filter: 0",
                  Text(sp::SocialLeaderboard_ToString(board)));
    }

    TEST_F(SocialRecordsTest, OnlyRecordsWithoutTexturesCrossToNativeCode)
    {
        // The record is blank and its image null, yet the call must raise: the refusal depends on
        // the field's type and not on what it holds.
        EXPECT_EQ("System.Runtime.InteropServices.MarshalDirectiveException: Cannot marshal field 'm_Image' of type "
                  "'GcAchievementDescriptionData': Reference type field marshaling is not supported.",
                  RaisedBy([] {
                      gc::GcAchievementDescriptionData data{};
                      gc::GcAchievementDescriptionData_MarshalToNative(&data);
                  }));
        EXPECT_EQ("System.Runtime.InteropServices.MarshalDirectiveException: Cannot marshal field 'image' of type 'GcUserProfileData': "
                  "Reference type field marshaling is not supported.",
                  RaisedBy([] {
                      gc::GcUserProfileData data{};
                      gc::GcUserProfileData_MarshalToNative(&data);
                  }));
        // The player id is null on purpose; it has to stay a null pointer on the native side and
        // not turn into an empty text.
        gc::GcScoreData score{Str("board"), 7u, 1, 30, Str("7 pts"), nullptr, 2};
        // Starts zeroed, so the texts and numbers checked below must have been written by the
        // conversion.
        gc::GcScoreDataNative native{};
        gc::GcScoreData_MarshalToNative(&score, &native);
        EXPECT_STREQ("board", native.m_Category);
        EXPECT_STREQ("7 pts", native.m_FormattedValue);
        EXPECT_EQ(nullptr, native.m_PlayerID);
        EXPECT_EQ(7u, native.m_ValueLow);
        EXPECT_EQ(1, native.m_ValueHigh);
        EXPECT_EQ(2, native.m_Rank);
        // Cleanup must also reset the text pointers to null. The text comparisons have to come
        // before it, while the native texts still exist.
        gc::GcScoreData_MarshalCleanup(&native);
        EXPECT_EQ(nullptr, native.m_Category);
        EXPECT_EQ(nullptr, native.m_FormattedValue);
        // The second record allowed across, with an identifier as its one text.
        gc::GcAchievementData achievement{Str("a"), 10.0, 1, 0, 5};
        gc::GcAchievementDataNative nativeAchievement{};
        gc::GcAchievementData_MarshalToNative(&achievement, &nativeAchievement);
        EXPECT_STREQ("a", nativeAchievement.m_Identifier);
        EXPECT_EQ(1, nativeAchievement.m_Completed);
        gc::GcAchievementData_MarshalCleanup(&nativeAchievement);
        EXPECT_EQ(nullptr, nativeAchievement.m_Identifier);
    }
}
