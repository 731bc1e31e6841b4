// The social platform over the counting double of the game-service bridge: what a signed-out player
// gets, the sign-in and the local user, the profile and description arrays the bridge fills, the
// leaderboard loads, the result callbacks, the facade, and the calls with no bridge registered.
#include <gtest/gtest.h>

#include "ManagedApi/GameCenterModule/GameCenterPlatform.h"
#include "ManagedApi/GameCenterModule/Tests/GameCenterTestSupport.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace gamecentertests
{
    namespace
    {
        // Builds a bridge profile record with the friend flag 1, the one value that counts as
        // true, and a 76 x 76 texture. That size differs from the 32 x 32 of a freshly made
        // profile, so the two images can be told apart.
        gc::GcUserProfileData ProfileData(const char* name, const char* id)
        {
            return gc::GcUserProfileData{Str(name), Str(id), 1, NewTexture(76, 76)};
        }

        // The service signs the player in and the bridge hands back the result.
        void SignIn()
        {
            // Set before the sign-in because GetLocalUser asks the service about a user that still
            // has the placeholder id; with the flag on, that user is filled even before the result
            // arrives.
            g_Bridge.signedIn = true;
            g_Bridge.userImage = NewTexture(64, 64);
            int32_t result = 1;
            gc::GameCenterPlatform_Authenticate(gc::GameCenterPlatform_GetLocalUser(), nullptr);
            // Arguments follow the runtime's invoke convention: a value type goes by address, a
            // reference goes as the pointer itself. The null here is the absent error text.
            CallPlatform("AuthenticateCallbackWrapper", {&result, nullptr});
        }

        // The cast is unchecked, so the array must hold profiles. A slot that has not been filled
        // yet gives null, which callers test before reading a field.
        sp::SocialUserProfile* ProfileAt(managed::Array* array, size_t index)
        {
            return static_cast<sp::SocialUserProfile*>(managed::ArrayGetRef(array, index));
        }
    }

    using GameCenterPlatformTest = GameCenterTest;

    // Runs each operation without a sign-in. The callback has to run inside the call itself, since
    // no result from the bridge will follow to run it later.
    TEST_F(GameCenterPlatformTest, SignedOutEveryOperationCompletesAtOnceWithoutTheService)
    {
        sp::SocialLeaderboard* board = gc::GameCenterPlatform_NewLeaderboard();
        gc::GameCenterPlatform_LoadFriends(nullptr, BoolProbe());
        gc::GameCenterPlatform_ReportProgress(Str("a"), 50.0, BoolProbe());
        gc::GameCenterPlatform_ReportScore(10, Str("board"), BoolProbe());
        gc::GameCenterPlatform_LoadScoresForLeaderboard(board, BoolProbe());
        // One line for each of the four calls above, in call order. The part after "as" is the
        // local user's id at that moment, here still the placeholder "0".
        EXPECT_EQ((std::vector<std::string>{"bool false as 0", "bool false as 0", "bool false as 0", "bool false as 0"}), g_Heard);

        // Pairs the interface name of the array's elements, from which the probe is made, with the
        // load that should deliver such an array.
        struct ArrayCase
        {
            const char* element;
            std::function<void(managed::Delegate*)> call;
        };
        const ArrayCase arrays[] = {
            {"ISocialUserProfile", [](managed::Delegate* probe) { gc::GameCenterPlatform_LoadUsers(nullptr, probe); }},
            {"ISocialAchievementDescription", [](managed::Delegate* probe) { gc::GameCenterPlatform_LoadAchievementDescriptions(probe); }},
            {"ISocialAchievement", [](managed::Delegate* probe) { gc::GameCenterPlatform_LoadAchievements(probe); }},
            {"ISocialScore", [](managed::Delegate* probe) { gc::GameCenterPlatform_LoadScores(Str("board"), probe); }},
        };
        for (const ArrayCase& entry : arrays)
        {
            // Cleared for each case, otherwise the array of the previous load would satisfy the
            // check below even if this load delivered nothing.
            g_LastArray = nullptr;
            entry.call(ArrayProbe(entry.element));
            ASSERT_NE(nullptr, g_LastArray) << entry.element;
            // Game code gets an empty array and not null, so a loop over the result needs no extra
            // check.
            EXPECT_EQ(0u, managed::ArrayGetLength(g_LastArray)) << entry.element;
        }
        // The loading query also checks the sign-in and logs, so it counts in the total below.
        EXPECT_FALSE(gc::GameCenterPlatform_IsLeaderboardLoading(board));
        gc::GameCenterPlatform_ShowAchievementsUI();
        gc::GameCenterPlatform_ShowLeaderboardUI();
        // Null callbacks are skipped.
        gc::GameCenterPlatform_ReportScore(10, Str("board"), nullptr);
        gc::GameCenterPlatform_LoadAchievements(nullptr);

        // Only the sign-in state was asked; each operation logged once.
        EXPECT_EQ(g_Bridge.calls["GetAuthenticated"], g_Bridge.CallCount());
        // 4 calls with a bool callback, 4 array loads, 1 loading query, 2 UI calls and 2 calls
        // with a null callback make 13. Creating the leaderboard logs nothing.
        EXPECT_EQ(13u, g_Log.size());
        for (const std::string& line : g_Log)
            EXPECT_EQ(gc::kNotSignedInMessage, line);
        // The signed-out leaderboard load returned before it made a wrapper, so nothing is left in
        // the list that would later need disposing.
        EXPECT_EQ(0, managed::ListOf<gc::GcLeaderboard*>(gc::GameCenterPlatform_GetLeaderboardList()).Count());
    }

    // Pins the order within the sign-in result: the service's values are copied into the local
    // user first, then the callback runs, so game code can read the user from inside its callback.
    TEST_F(GameCenterPlatformTest, LocalUserHoldsTheServiceValuesBeforeTheSignInCallbackRuns)
    {
        sp::SocialLocalUser* user = gc::GameCenterPlatform_GetLocalUser();
        EXPECT_EQ(sp::kPlaceholderUserId, Text(user->m_ID));
        EXPECT_FALSE(user->m_Authenticated);
        EXPECT_EQ(std::make_pair(32, 32), TextureSize(user->m_Image));
        // The friends array exists from the start, with length 0, so it can be read before any
        // friends load.
        ASSERT_NE(nullptr, user->m_Friends);
        EXPECT_EQ(0u, managed::ArrayGetLength(user->m_Friends));

        // The local user's own sign-in goes through the active platform.
        sp::SocialLocalUser_Authenticate(user, BoolProbe());
        EXPECT_EQ(1, g_Bridge.calls["Authenticate"]);
        // The request has reached the bridge, but the callback is held back until the bridge
        // reports the result.
        EXPECT_TRUE(g_Heard.empty());
        // Switched on after the request, so it is the result wrapper that has to fetch the new
        // values; nothing before it could have seen them.
        g_Bridge.signedIn = true;
        g_Bridge.userImage = NewTexture(64, 64);
        int32_t result = 1;
        CallPlatform("AuthenticateCallbackWrapper", {&result, nullptr});
        // The id in this line is read while the callback runs. "G:1234" instead of "0" proves that
        // the user was already filled.
        EXPECT_EQ((std::vector<std::string>{"bool true as G:1234"}), g_Heard);
        // The user is updated in place, so a reference that game code took before the sign-in
        // stays valid and shows the new values.
        EXPECT_EQ(user, gc::GameCenterPlatform_GetLocalUser());
        EXPECT_TRUE(user->m_Authenticated);
        EXPECT_EQ("Robin", Text(user->m_UserName));
        EXPECT_EQ("G:1234", Text(user->m_ID));
        EXPECT_TRUE(user->m_Underage);
        // The image is the very texture the service supplied, and it replaces the 32 x 32 one from
        // the constructor.
        EXPECT_EQ(g_Bridge.userImage, user->m_Image);

        // The callback is one-shot.
        CallPlatform("AuthenticateCallbackWrapper", {&result, nullptr});
        // A repeated result finds no pending callback: the count stays at 1.
        EXPECT_EQ(1u, g_Heard.size());
    }

    // Both sign-in forms share a single pending callback. The cases cover a failure with an error
    // text, a null callback in either form, and a second sign-in that starts before the first has
    // its result.
    TEST_F(GameCenterPlatformTest, SignInCallbacksGetTheResultAndANullOneIsSkipped)
    {
        sp::SocialLocalUser* user = gc::GameCenterPlatform_GetLocalUser();
        gc::GameCenterPlatform_AuthenticateWithError(user, TextProbe());
        int32_t failed = 0;
        CallPlatform("AuthenticateCallbackWrapper", {&failed, Str("GameCenter is not supported")});
        // The two-argument form passes the bridge's error text on unchanged beside the false
        // result.
        EXPECT_EQ((std::vector<std::string>{"text false GameCenter is not supported"}), g_Heard);
        EXPECT_FALSE(user->m_Authenticated);
        // The service's values are taken on failure too.
        EXPECT_EQ("G:1234", Text(user->m_ID));

        // Neither form raises when the result of a sign-in without a callback arrives.
        int32_t result = 1;
        for (bool withError : {false, true})
        {
            if (withError)
                gc::GameCenterPlatform_AuthenticateWithError(user, nullptr);
            else
                gc::GameCenterPlatform_Authenticate(user, nullptr);
            EXPECT_EQ("", RaisedBy([&] { gc::GameCenterPlatform_AuthenticateCallbackWrapper(result, nullptr); })) << withError;
        }
        // Still the one line from the failed sign-in: the later results did not run that old
        // callback again.
        EXPECT_EQ(1u, g_Heard.size());
        // A second sign-in replaces the pending callback.
        gc::GameCenterPlatform_AuthenticateWithError(user, TextProbe());
        gc::GameCenterPlatform_Authenticate(user, BoolProbe());
        gc::GameCenterPlatform_AuthenticateCallbackWrapper(result, nullptr);
        ASSERT_EQ(2u, g_Heard.size());
        // The service state was not switched to signed in here, so the true comes from the result
        // argument. One new line in all means that the replaced text callback was dropped, not
        // queued.
        EXPECT_EQ("bool true as G:1234", g_Heard[1]);
    }

    // Covers a player whom the service already knows as signed in, with no Authenticate call from
    // the game: asking for the local user is enough to fill it.
    TEST_F(GameCenterPlatformTest, GetLocalUserFillsAPlaceholderUserOnceTheServiceSaysSignedIn)
    {
        g_Bridge.signedIn = true;
        sp::SocialLocalUser* user = gc::GameCenterPlatform_GetLocalUser();
        EXPECT_TRUE(user->m_Authenticated);
        EXPECT_EQ("G:1234", Text(user->m_ID));
        (void)gc::GameCenterPlatform_GetLocalUser();
        // Once the id is no longer the placeholder, a further call returns the user as it is. Two
        // calls to GetLocalUser thus read the service's id once.
        EXPECT_EQ(1, g_Bridge.calls["Internal_UserID"]);
    }

    // The bridge announces the count through ClearFriends and then fills the slots one by one. An
    // equal count keeps both the array and its entries; a different count makes a new array.
    TEST_F(GameCenterPlatformTest, ProfileArraysAreKeptWhileTheirCountStays)
    {
        SignIn();
        int32_t three = 3;
        CallPlatform("ClearFriends", {&three});
        managed::Array* friends = gc::GameCenterPlatform_GetFriends();
        ASSERT_EQ(3u, managed::ArrayGetLength(friends));
        gc::GcUserProfileData first = ProfileData("Ash", "G:1");
        int32_t zero = 0;
        // The record and the index are both value types, so both go by address. The record is
        // turned into a profile object that is stored in slot 0.
        CallPlatform("SetFriends", {&first, &zero});
        CallPlatform("ClearFriends", {&three});
        EXPECT_EQ(friends, gc::GameCenterPlatform_GetFriends());
        // The second ClearFriends(3) did not empty the slots, so despite its name old entries
        // remain until the bridge overwrites them.
        ASSERT_NE(nullptr, ProfileAt(friends, 0));
        EXPECT_EQ("Ash", Text(ProfileAt(friends, 0)->m_UserName));
        int32_t two = 2;
        gc::GameCenterPlatform_ClearFriends(two);
        // Going from 3 to 2 makes a new array, so the entry written above is not carried over.
        EXPECT_NE(friends, gc::GameCenterPlatform_GetFriends());
        EXPECT_EQ(2u, managed::ArrayGetLength(gc::GameCenterPlatform_GetFriends()));

        // The bridge's end of a friends load hands the array to the local user.
        gc::GameCenterPlatform_LoadFriends(nullptr, BoolProbe());
        EXPECT_EQ(1, g_Bridge.calls["LoadFriends"]);
        int32_t done = 1;
        managed::Delegate* probe = BoolProbe();
        // The friends callback travels through the bridge and comes back as an argument, unlike
        // the sign-in callback, which the platform keeps itself.
        CallPlatform("TriggerFriendsCallbackWrapper", {probe, &done});
        // The local user gets the platform's own array and not a copy, so both see later writes to
        // its slots.
        EXPECT_EQ(gc::GameCenterPlatform_GetFriends(), gc::GameCenterPlatform_GetLocalUser()->m_Friends);
        EXPECT_EQ("bool true as G:1234", g_Heard.back());
    }

    // An image can arrive for a slot that does not exist. Each such image must leave the array and
    // the profiles' textures as they were and raise nothing.
    TEST_F(GameCenterPlatformTest, UserImagesOutsideTheArrayAreLoggedAndDropped)
    {
        gc::GameCenterPlatform_ClearUsers(3);
        for (int32_t i = 0; i < 3; ++i)
        {
            gc::GcUserProfileData data = ProfileData("User", "G:U");
            gc::GameCenterPlatform_SetUser(data, i);
        }
        managed::Array* users = gc::GameCenterPlatform_GetUsers();
        // Taken before the bad indices, so that a write to any of the three slots would show in
        // the comparison afterwards.
        VeltoEngine::Texture2D* before[3] = {ProfileAt(users, 0)->m_Image, ProfileAt(users, 1)->m_Image, ProfileAt(users, 2)->m_Image};
        VeltoEngine::Texture2D* photo = NewTexture(8, 8);
        // 5 lies well past the end, 3 equals the length and is the first invalid index, and -1
        // checks the lower bound.
        for (int32_t index : {5, 3, -1})
        {
            g_Log.clear();
            int32_t at = index;
            CallPlatform("SetUserImage", {photo, &at});
            // Each dropped image writes two log lines. The log is cleared per index, so the three
            // cases do not add up.
            EXPECT_EQ(2u, g_Log.size()) << index;
        }
        EXPECT_EQ(users, gc::GameCenterPlatform_GetUsers());
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(before[i], ProfileAt(users, i)->m_Image);
        gc::GameCenterPlatform_SetUserImage(photo, 1);
        EXPECT_EQ(photo, ProfileAt(users, 1)->m_Image);
        g_Log.clear();
        gc::GameCenterPlatform_SetFriendImage(photo, 0);  // no friends: logged, nothing set
        EXPECT_EQ(2u, g_Log.size());

        managed::Delegate* probe = ArrayProbe("ISocialUserProfile");
        CallPlatform("TriggerUsersCallbackWrapper", {probe});
        // The trigger needs no count or array from the bridge; it delivers the users array that
        // SetUser filled.
        EXPECT_EQ(users, g_LastArray);
    }

    // The bridge sets the size of the cache, fills it by index, adds the images separately and
    // triggers the callback last. The records and the images treat a bad index differently, which
    // the middle part pins down.
    TEST_F(GameCenterPlatformTest, DescriptionCacheIsFilledByIndexAndHandedOverWhole)
    {
        SignIn();
        gc::GameCenterPlatform_LoadAchievementDescriptions(ArrayProbe("ISocialAchievementDescription"));
        EXPECT_EQ(1, g_Bridge.calls["InternalLoadAchievementDescriptions"]);
        // While signed in, the load just starts and the callback waits for the trigger. The
        // signed-out path would have called it here with an empty array.
        EXPECT_TRUE(g_Heard.empty());
        gc::GameCenterPlatform_ClearAchievementDescriptions(2);
        managed::Array* cache = gc::GameCenterPlatform_GetAchievementDescriptionCache();
        for (int32_t i = 0; i < 2; ++i)
        {
            // The description starts without an image; the bridge delivers that later through a
            // call of its own.
            gc::GcAchievementDescriptionData data{Str(i == 0 ? "first" : "second"), Str("T"), nullptr, Str("a"), Str("u"), 0, 10};
            CallPlatform("SetAchievementDescription", {&data, &i});
        }
        // With 2 slots, index 2 is one past the end. Setting a description there raises, while
        // setting an image at a bad index is logged and ignored.
        EXPECT_EQ("System.IndexOutOfRangeException: Index was outside the bounds of the array.", RaisedBy([] {
                      gc::GcAchievementDescriptionData data{};
                      gc::GameCenterPlatform_SetAchievementDescription(data, 2);
                  }));
        VeltoEngine::Texture2D* image = NewTexture(16, 16);
        gc::GameCenterPlatform_SetAchievementDescriptionImage(image, 1);
        gc::GameCenterPlatform_SetAchievementDescriptionImage(image, 7);
        // Index 7 accounts for this line. Neither the valid image nor the raised exception logged
        // anything.
        EXPECT_EQ(1u, g_Log.size());
        auto* second = static_cast<sp::SocialAchievementDescription*>(managed::ArrayGetRef(cache, 1));
        EXPECT_EQ(image, second->m_Image);
        gc::GameCenterPlatform_ClearAchievementDescriptions(2);
        // As with the profile arrays, an equal count keeps the cache, so descriptions set earlier
        // survive a repeated load.
        EXPECT_EQ(cache, gc::GameCenterPlatform_GetAchievementDescriptionCache());

        managed::Delegate* probe = ArrayProbe("ISocialAchievementDescription");
        CallPlatform("TriggerAchievementDescriptionCallback", {probe});
        EXPECT_EQ(cache, g_LastArray);
        EXPECT_EQ(1u, g_Log.size());
        // A failed load: an empty cache, logged and still delivered.
        gc::GameCenterPlatform_ClearAchievementDescriptions(0);
        gc::GameCenterPlatform_TriggerAchievementDescriptionCallback(probe);
        ASSERT_NE(nullptr, g_LastArray);
        EXPECT_EQ(0u, managed::ArrayGetLength(g_LastArray));
        EXPECT_EQ(gc::kNoAchievementDescriptionsMessage, g_Log.back());
    }

    // These wrappers get whole arrays of value records, which are stored inline in the array, and
    // must deliver one object per record in the same order.
    TEST_F(GameCenterPlatformTest, ResultCallbacksConvertTheBridgeRecordsInOrder)
    {
        managed::Array* achievements = managed::ArrayNew(managed::ClassOf<gc::GcAchievementData>(), 2);
        // The elements are structs, not references, so they are written through the address of
        // element 0; ArraySetRef would not suit them.
        auto* records = static_cast<gc::GcAchievementData*>(managed::ArrayElementAddress(achievements, sizeof(gc::GcAchievementData), 0));
        records[0] = gc::GcAchievementData{Str("one"), 100.0, 1, 0, 0};
        records[1] = gc::GcAchievementData{Str("two"), 5.0, 0, 1, 0};
        managed::Delegate* probe = ArrayProbe("ISocialAchievement");
        CallPlatform("AchievementCallbackWrapper", {probe, achievements});
        ASSERT_EQ(2u, managed::ArrayGetLength(g_LastArray));
        EXPECT_EQ("one", Text(static_cast<sp::SocialAchievement*>(managed::ArrayGetRef(g_LastArray, 0))->m_Id));
        // Element 1 is the hidden one and element 0 is not, so a swapped order or mixed-up flags
        // would fail here.
        EXPECT_TRUE(static_cast<sp::SocialAchievement*>(managed::ArrayGetRef(g_LastArray, 1))->m_Hidden);
        EXPECT_TRUE(g_Log.empty());
        gc::GameCenterPlatform_AchievementCallbackWrapper(probe, managed::ArrayNew(managed::ClassOf<gc::GcAchievementData>(), 0));
        EXPECT_EQ(0u, managed::ArrayGetLength(g_LastArray));
        // An empty achievement list is logged and still delivered as an empty array, so the game's
        // callback runs in either case.
        EXPECT_EQ((std::vector<std::string>{gc::kNoAchievementsMessage}), g_Log);

        managed::Array* scores = managed::ArrayNew(managed::ClassOf<gc::GcScoreData>(), 1);
        *static_cast<gc::GcScoreData*>(managed::ArrayElementAddress(scores, sizeof(gc::GcScoreData), 0)) =
            gc::GcScoreData{Str("board"), 9u, 0, 0, Str("9"), Str("G:5"), 1};
        managed::Delegate* scoreProbe = ArrayProbe("ISocialScore");
        CallPlatform("ScoreLoaderCallbackWrapper", {scoreProbe, scores});
        ASSERT_EQ(1u, managed::ArrayGetLength(g_LastArray));
        // The bridge splits the 64-bit score in two: a low half of 9 and a high half of 0 give 9.
        EXPECT_EQ(9, static_cast<sp::SocialScore*>(managed::ArrayGetRef(g_LastArray, 0))->m_Value);
        gc::GameCenterPlatform_ScoreLoaderCallbackWrapper(scoreProbe, managed::ArrayNew(managed::ClassOf<gc::GcScoreData>(), 0));
        EXPECT_EQ(1u, g_Log.size());  // no line for an empty score list

        g_Heard.clear();
        // These three wrappers take a one-byte bool, whereas the sign-in and friends wrappers take
        // the bridge's 32-bit integer; the address passed must match the parameter's type.
        bool yes = true;
        for (const char* wrapper : {"ProgressCallbackWrapper", "ScoreCallbackWrapper", "LeaderboardCallbackWrapper"})
            CallPlatform(wrapper, {BoolProbe(), &yes});
        EXPECT_EQ(3u, g_Heard.size());
        // The reset callback stays until replaced.
        gc::GameCenterPlatform_ResetAllAchievements(BoolProbe());
        EXPECT_EQ(1, g_Bridge.calls["ResetAllAchievements"]);
        bool no = false;
        CallPlatform("TriggerResetAchievementCallback", {&no});
        CallPlatform("TriggerResetAchievementCallback", {&yes});
        // Both results reach the same callback, in contrast to the one-shot sign-in. The id is "0"
        // because nobody signed in here, yet the reset still went to the bridge.
        EXPECT_EQ((std::vector<std::string>{"bool false as 0", "bool true as 0"}), std::vector<std::string>(g_Heard.end() - 2, g_Heard.end()));
    }

    // Each load makes a wrapper that ties the game's record to a native leaderboard. The bridge
    // fills the record through the wrapper, and the wrappers of earlier loads stay in the list.
    TEST_F(GameCenterPlatformTest, LeaderboardLoadsKeepOneWrapperPerLoad)
    {
        SignIn();
        sp::SocialLeaderboard* board = gc::GameCenterPlatform_NewLeaderboard();
        sp::SocialLeaderboard_set_id(board, Str("weekly"));
        sp::SocialLeaderboard_set_timeScope(board, sp::LeaderboardTimeScope::Week);
        gc::GameCenterPlatform_LoadScoresForLeaderboard(board, BoolProbe());
        managed::Array* filter = managed::ArrayNew(managed::GetCoreClass("System", "String"), 2);
        managed::ArraySetRef(filter, 0, Str("G:1"));
        managed::ArraySetRef(filter, 1, Str("G:2"));
        sp::SocialLeaderboard_SetUserFilter(board, filter);
        sp::SocialLeaderboard_set_range(board, sp::ScoreRange{5, 20});
        gc::GameCenterPlatform_LoadScoresForLeaderboard(board, BoolProbe());
        // The fields are id, first rank, count, filter length, user scope and time scope. A new
        // board asks for ranks 1 to 10 with no filter; the second load passes the range 5, 20 and
        // the 2 ids. Week is 1, Global is 0.
        EXPECT_EQ((std::vector<std::string>{"board weekly 1 10 null 0 1 wrapper", "board weekly 5 20 2 0 1 wrapper"}), g_Bridge.arguments);

        managed::ListOf<gc::GcLeaderboard*> list(gc::GameCenterPlatform_GetLeaderboardList());
        // Loading the same board twice adds two wrappers, and both point at the one record. The
        // list does not merge them.
        ASSERT_EQ(2, list.Count());
        EXPECT_EQ(board, list[0]->m_GenericLeaderboard);
        EXPECT_EQ(board, list[1]->m_GenericLeaderboard);
        EXPECT_EQ(100, list[0]->m_InternalLeaderboard);
        EXPECT_EQ(101, list[1]->m_InternalLeaderboard);
        // The first wrapper answers.
        g_Bridge.loading = {{100, true}, {101, false}};
        // The two opposite states together show the rule: the answer follows handle 100, the
        // earliest load. In the second state handle 101 is still loading and the answer is
        // nevertheless false.
        EXPECT_TRUE(gc::GameCenterPlatform_IsLeaderboardLoading(board));
        g_Bridge.loading = {{100, false}, {101, true}};
        EXPECT_FALSE(gc::GameCenterPlatform_IsLeaderboardLoading(board));
        // A board that was not loaded has no wrapper in the list, so it is not loading.
        EXPECT_FALSE(gc::GameCenterPlatform_IsLeaderboardLoading(gc::GameCenterPlatform_NewLeaderboard()));
        // The query accepts null and answers false, while a load with null raises, as checked
        // further down.
        EXPECT_FALSE(gc::GameCenterPlatform_IsLeaderboardLoading(nullptr));

        // The bridge's end of the load fills the record, then calls back.
        managed::Array* scores = managed::ArrayNew(managed::ClassOf<gc::GcScoreData>(), 2);
        auto* records = static_cast<gc::GcScoreData*>(managed::ArrayElementAddress(scores, sizeof(gc::GcScoreData), 0));
        records[0] = gc::GcScoreData{Str("weekly"), 30u, 0, 0, Str("30"), Str("G:1"), 1};
        records[1] = gc::GcScoreData{Str("weekly"), 20u, 0, 0, Str("20"), Str("G:2"), 2};
        gc::GcScoreData local{Str("weekly"), 20u, 0, 0, Str("20"), Str("G:2"), 2};
        uint32_t maxRange = 250;
        // Wrapper 0 writes straight into the shared record, so the results appear in the board
        // that game code holds.
        CallWrapper(list[0], "SetScores", {scores});
        CallWrapper(list[0], "SetLocalScore", {&local});
        CallWrapper(list[0], "SetMaxRange", {&maxRange});
        CallWrapper(list[0], "SetTitle", {Str("This week")});
        bool done = true;
        // This call just passes on the result and carries no scores. The record has to be filled
        // before it, because game code reads the board in the callback.
        CallPlatform("LeaderboardCallbackWrapper", {BoolProbe(), &done});
        ASSERT_EQ(2u, managed::ArrayGetLength(board->m_Scores));
        EXPECT_EQ(30, static_cast<sp::SocialScore*>(managed::ArrayGetRef(board->m_Scores, 0))->m_Value);
        EXPECT_EQ("G:2", Text(board->m_LocalUserScore->m_UserID));
        EXPECT_EQ(250u, board->m_MaxRange);
        EXPECT_EQ("This week", Text(board->m_Title));
        EXPECT_EQ("bool true as G:1234", g_Heard.back());
        // A wrapper whose record is gone ignores the bridge.
        list[1]->m_GenericLeaderboard = nullptr;
        CallWrapper(list[1], "SetMaxRange", {&maxRange});
        // Disposal depends on the native handle alone, so it works although the record is gone.
        // The handle becomes 0 afterwards.
        gc::GcLeaderboard_DisposeNative(list[1]);
        EXPECT_EQ(0, list[1]->m_InternalLeaderboard);
        EXPECT_EQ(1, g_Bridge.calls["GcLeaderboard_Dispose"]);

        // Only a SocialLeaderboard loads.
        sp::SocialScore* notABoard = sp::SocialScore_New(Str("x"), 1);
        // Position 0 means that the text begins with the exception's name. The rest of the message
        // is left open.
        EXPECT_EQ(0u, RaisedBy([&] { gc::GameCenterPlatform_LoadScoresForLeaderboard(notABoard, nullptr); }).find("System.InvalidCastException"));
        EXPECT_EQ(0u, RaisedBy([&] { gc::GameCenterPlatform_IsLeaderboardLoading(notABoard); }).find("System.InvalidCastException"));
        EXPECT_EQ(0u, RaisedBy([] { gc::GameCenterPlatform_LoadScoresForLeaderboard(nullptr, nullptr); }).find("System.NullReferenceException"));
        // The rejected loads failed before a wrapper was added, so the list still holds the two
        // from above.
        EXPECT_EQ(2, list.Count());
    }

    // Reaches the platform by three routes: direct calls to the facade, the facade's methods
    // looked up by name as scripts do it, and the interface's virtual methods.
    TEST_F(GameCenterPlatformTest, TheFacadeForwardsToTheOneActivePlatform)
    {
        managed::Object* current = sp::ActiveSocialPlatform_get_Current();
        ASSERT_NE(nullptr, current);
        EXPECT_EQ(PlatformClass(), managed::ObjectGetClass(current));
        EXPECT_EQ(current, sp::ActiveSocialPlatform_get_Current());
        EXPECT_EQ(current, VeltoEngine::SocialApi_GetActivePlatform());
        EXPECT_TRUE(managed::ObjectIsInstanceOf(current, ModuleClass("VeltoEngine.SocialPlatforms", "ISocialService")));

        // Scripts find the facade and call it by name.
        managed::Class* facade = ModuleClass("VeltoEngine", "SocialApi");
        ASSERT_NE(nullptr, facade);
        // The facade's methods are static, so the invoke gets no instance.
        managed::Object* user = managed::RuntimeInvoke(managed::ClassGetMethodFromName(facade, "GetLocalUser", 0), nullptr, nullptr, nullptr);
        EXPECT_EQ(gc::GameCenterPlatform_GetLocalUser(), user);
        // Needed before the calls below, because without a sign-in they would be logged and stop
        // before the bridge.
        SignIn();
        // Greater than 4294967295, so a score cut to 32 bits anywhere on its way to the bridge
        // would show up as a different number.
        int64_t score = 5000000000LL;
        managed::Delegate* probe = BoolProbe();
        void* args[] = {&score, Str("best"), probe};
        (void)managed::RuntimeInvoke(managed::ClassGetMethodFromName(facade, "ReportScore", 3), nullptr, args, nullptr);
        VeltoEngine::SocialApi_ShowLeaderboardUI();
        EXPECT_EQ(1, g_Bridge.calls["InternalReportScore"]);
        EXPECT_EQ(1, g_Bridge.calls["Internal_ShowLeaderboardUI"]);
        EXPECT_EQ((std::vector<std::string>{"score 5000000000 best"}), g_Bridge.arguments);

        // The platform's interface methods reach the same operations.
        managed::Method* load = managed::ClassGetMethodFromName(ModuleClass("VeltoEngine.SocialPlatforms", "ISocialService"), "LoadUsers", 2);
        // The three entries stay null, which is enough here: the bridge double notes the length of
        // the list.
        managed::Array* ids = managed::ArrayNew(managed::GetCoreClass("System", "String"), 3);
        void* loadArgs[] = {ids, ArrayProbe("ISocialUserProfile")};
        (void)managed::RuntimeInvoke(managed::ObjectGetVirtualMethod(current, load), current, loadArgs, nullptr);
        EXPECT_EQ("users 3", g_Bridge.arguments.back());
        gc::GameCenterPlatform_ShowDefaultAchievementBanner(true);
        gc::GameCenterPlatform_ShowSpecificLeaderboardUI(Str("best"), sp::LeaderboardTimeScope::Today);
        gc::GameCenterPlatform_ReportProgress(Str("a"), 12.5, nullptr);
        // The three latest entries, in call order. Today arrives as 0, the enum's number passed on
        // unchanged.
        EXPECT_EQ((std::vector<std::string>{"banner true", "specific best 0", "progress a 12.500000"}),
                  std::vector<std::string>(g_Bridge.arguments.end() - 3, g_Bridge.arguments.end()));
    }

    // A bridge function that is not registered must surface as a managed exception naming the
    // class and the method, not as a jump through a null pointer.
    TEST_F(GameCenterPlatformTest, WithoutTheBridgeTheCallsRaiseTheMissingMethod)
    {
        BindBridge(false);
        // Made directly, since GetLocalUser would ask the bridge about the sign-in state and could
        // raise before the call under test.
        sp::SocialLocalUser* user = sp::SocialLocalUser_New();
        EXPECT_EQ("System.MissingMethodException: VeltoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Authenticate",
                  RaisedBy([&] { gc::GameCenterPlatform_Authenticate(user, BoolProbe()); }));
        // The name in the message is that of the reset itself and not of the sign-in query, so the
        // reset goes to the bridge without asking for the sign-in state first.
        EXPECT_EQ("System.MissingMethodException: VeltoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ResetAllAchievements",
                  RaisedBy([] { gc::GameCenterPlatform_ResetAllAchievements(nullptr); }));
    }
}
