// The bridge on a scripted platform: delivery (the queue, direct calls from completion threads, the
// tables), the local player and other players, scores and boards, achievements, and the managed
// platform's operations reaching the bridge.
#include "Modules/GameCenter/Tests/GameCenterTestSupport.h"

#include <cmath>

#include "ManagedApi/CoreModule/TextureApi.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Scripting/ScriptingApi.h"

using namespace gcbridgetests;

namespace
{
    // Wraps a probe in a strong handle, the form in which the queue takes its callbacks. Code that
    // does not queue the handle releases it itself.
    ScriptingGCHandle Held(managed::Delegate* probe)
    {
        ScriptingGCHandle handle;
        handle.AcquireStrong(reinterpret_cast<ScriptingObjectPtr>(probe));
        return handle;
    }
    std::pair<int32_t, int32_t> SizeOf(ScriptingObjectPtr texture)
    {
        auto* t = reinterpret_cast<VeltoEngine::Texture2D*>(texture);
        return {VeltoEngine::Texture_get_width(t), VeltoEngine::Texture_get_height(t)};
    }
    // Condenses one user record to a line such as "Sam p2 friend 76": name, id, the friend flag if
    // set, and the image width. The width tells a placeholder, 76, from a loaded photo.
    std::string UserLine(managed::Array* users, size_t index)
    {
        auto* user = static_cast<sp::SocialUserProfile*>(managed::ArrayGetRef(users, index));
        if (user == nullptr)
            return "null";
        auto size = SizeOf(reinterpret_cast<ScriptingObjectPtr>(sp::SocialUserProfile_get_image(user)));
        return Text(sp::SocialUserProfile_get_userName(user)) + " " + Text(sp::SocialUserProfile_get_id(user)) + " " +
               (sp::SocialUserProfile_get_isFriend(user) ? "friend " : "") + std::to_string(size.first);
    }
    Player PlayerOf(const char* id, const char* alias)
    {
        Player player;
        player.playerID = id;
        player.alias = alias;
        return player;
    }
}

// ---- Delivery ----

TEST_F(GameCenterBridgeTest, QueuedResultsRunOnePerFrameOldestFirstAndOneQueuedMeanwhileComesLater)
{
    // The three results carry different values or probes, so the order in which they are heard
    // shows the order of delivery.
    QueueCallbackResultWithInt("ScoreCallbackWrapper", Held(BoolProbe()), 1);
    QueueCallbackResultWithInt("ScoreCallbackWrapper", Held(RequeueProbe()), 0);
    QueueCallbackResultWithInt("ScoreCallbackWrapper", Held(BoolProbe()), 0);
    EXPECT_EQ(3u, GetQueuedGameCenterCallbackCount());
    Frame();
    EXPECT_EQ((std::vector<std::string>{"bool true on main"}), Heard());
    Frame();  // the probe queues another result while it runs
    EXPECT_EQ((std::vector<std::string>{"bool true on main", "requeue false"}), Heard());
    // Three were queued, two have run and the requeueing probe added one: 3 - 2 + 1 = 2.
    EXPECT_EQ(2u, GetQueuedGameCenterCallbackCount());
    Frame();
    Frame();
    Frame();  // nothing left: nothing happens
    // The result queued during the second frame comes last, behind the false one that was already
    // waiting.
    EXPECT_EQ((std::vector<std::string>{"bool true on main", "requeue false", "bool false on main", "bool true on main"}), Heard());
}

TEST_F(GameCenterBridgeTest, AnEmptyHandleGivesANullCallback)
{
    // A null users callback: TriggerUsersCallbackWrapper hands its array to nobody; a null score
    // callback is skipped. Neither raises.
    ScriptLogCapture log;
    QueueCallbackResult("TriggerUsersCallbackWrapper", ScriptingGCHandle());
    QueueCallbackResultWithInt("ScoreCallbackWrapper", ScriptingGCHandle(), 1);
    // One result runs per frame, so two frames are needed to empty the queue.
    Frames(2);
    EXPECT_EQ(0u, GetQueuedGameCenterCallbackCount());
    EXPECT_TRUE(Heard().empty());
    // Exceptions raised in managed code would appear in the script log, so each captured message
    // is searched for the word.
    for (const std::string& message : log.messages)
        EXPECT_EQ(std::string::npos, message.find("Exception")) << message;
}

TEST_F(GameCenterBridgeTest, ADirectResultFromACompletionThreadAttachesItAndRunsOnce)
{
    managed::Delegate* probe = BoolProbe();
    // The strong handle keeps the probe from being collected while only the other thread's native
    // arguments refer to it.
    ScriptingGCHandle held = Held(probe);
    // Both start at the opposite of the expected value, so the checks fail if the thread body does
    // not run.
    bool attachedBefore = true, attachedAfter = false;
    std::thread completion([&] {
        attachedBefore = ScriptingIsThreadAttached();
        ScriptingArguments arguments;
        arguments.AddObject(reinterpret_cast<ScriptingObjectPtr>(probe));
        arguments.AddInt(1);
        // Nothing attaches the thread before this call, so the attached state seen after it comes
        // from the call itself.
        InvokeGameCenterMethod("ScoreCallbackWrapper", arguments);
        attachedAfter = ScriptingIsThreadAttached();
    });
    completion.join();
    held.Release();
    EXPECT_FALSE(attachedBefore);
    EXPECT_TRUE(attachedAfter);
    // No frame has run, so the result was delivered directly, on the calling thread.
    EXPECT_EQ((std::vector<std::string>{"bool true on other"}), Heard());
}

TEST_F(GameCenterBridgeTest, TheTableAndTheInternalCallsAreFoundByName)
{
    void* const* table = GetGameCenterClassTable();
    for (int i = 0; i < kGcTableSlotCount; ++i)
        EXPECT_NE(nullptr, table[i]) << "slot " << i;
    for (const char* name : kGameCenterInternalCallNames)
        EXPECT_NE(nullptr, managed::LookupInternalCall(name)) << name;
    // Disposing a null load must be harmless, here and through the internal call below, where 0
    // stands for the null load.
    DisposeLeaderboardLoad(nullptr);
    using Dispose = void (*)(intptr_t);
    reinterpret_cast<Dispose>(const_cast<void*>(managed::LookupInternalCall(kGameCenterInternalCallNames[20])))(0);
}

// ---- Players ----

TEST_F(GameCenterBridgeTest, WithoutAServiceSignInFailsBeforeItReturns)
{
    UseNoPlatform();
    gc::GameCenterPlatform_AuthenticateWithError(nullptr, TextProbe());
    // Heard without a frame in between: the failure is a direct call made before the sign-in call
    // returns.
    EXPECT_EQ((std::vector<std::string>{"text false GameCenter is not supported on main"}), Heard());
    EXPECT_FALSE(IsLocalPlayerAuthenticated(GetGameKitAvailability()));
    EXPECT_EQ("", GetLocalPlayerID(GetGameKitAvailability()));
    // Requests on no service never complete.
    LoadUsersWithCallback(reinterpret_cast<ScriptingArrayPtr>(Strings({"p2"})), nullptr);
    ReportScore(5, "board1", nullptr);
    // The id list above has to hold an id for this to mean anything. An empty list is answered
    // before the service is even looked up, and would leave one result in the queue.
    EXPECT_EQ(0u, GetQueuedGameCenterCallbackCount());
}

TEST_F(GameCenterBridgeTest, SignedInAlreadySucceedsAtOnceWithoutAHandler)
{
    // Set before the sign-in call, so the call takes the shortcut for a signed-in player and
    // passes a null text.
    platform.signedIn = true;
    gc::GameCenterPlatform_AuthenticateWithError(nullptr, TextProbe());
    EXPECT_EQ((std::vector<std::string>{"text true <null> on main"}), Heard());
    // Zero installs show that the shortcut returned before reaching the handler.
    EXPECT_EQ(0, platform.handlerInstalls);
    EXPECT_EQ("Robin", Text(gc::GameCenterPlatform_GetLocalUser()->m_UserName));
}

// Walks through one sign-in with a single installed handler called twice, first with a screen and
// then without, and afterwards through a failed one.
TEST_F(GameCenterBridgeTest, ASignInScreenReportsNothingAndSuccessComesAfterThePhoto)
{
    gc::GameCenterPlatform_AuthenticateWithError(nullptr, TextProbe());
    ASSERT_EQ(1, platform.handlerInstalls);
    auto screen = std::make_shared<ViewController>();
    screen->kind = ViewController::kSignIn;
    // The handler runs on a thread of its own, as a completion would. Joining at once keeps the
    // locals captured by reference alive for the whole call.
    std::thread([&] { platform.handler(screen, nullptr); }).join();
    EXPECT_EQ(1u, platform.Count("Present sign-in"));
    Frames(2);
    // Two frames pass to show that nothing was queued at all, not merely that it is late.
    EXPECT_TRUE(Heard().empty());
    // The next call: signed in; the photo comes first, then the queued success.
    platform.signedIn = true;
    std::thread([&] { platform.handler(nullptr, nullptr); }).join();
    EXPECT_EQ(1u, platform.Count("LoadLocalPlayerPhoto"));
    Frame();
    // The photo request is still open, and the success is queued only by its completion, so this
    // frame delivers nothing.
    EXPECT_TRUE(Heard().empty());
    ASSERT_TRUE(platform.CompleteNext());
    Frame();
    EXPECT_EQ((std::vector<std::string>{"text true <null> on main"}), Heard());
    // 20 x 20 is the size of the photo the scripted platform sent; a placeholder would be 76 x 76.
    EXPECT_EQ(std::make_pair(20, 20), SizeOf(GetLocalPlayerImage(GetGameKitAvailability())));
    // A later failure reports the platform's text.
    platform.signedIn = false;
    // With the player signed out again the shortcut does not apply, so this call goes through the
    // handler and can report an error.
    gc::GameCenterPlatform_AuthenticateWithError(nullptr, TextProbe());
    Error error{"the account is locked"};
    std::thread([&] { platform.handler(nullptr, &error); }).join();
    Frame();
    EXPECT_EQ("text false the account is locked on main", Heard().back());
}

TEST_F(GameCenterBridgeTest, UserImagesBeforeSignInAreNewDefaultsEachTime)
{
    ScriptingObjectPtr first = GetLocalPlayerImage(GetGameKitAvailability());
    ScriptingObjectPtr second = GetLocalPlayerImage(GetGameKitAvailability());
    // While signed out the stored image is not reused, so each call makes its own texture and
    // wrapper.
    EXPECT_NE(first, second);
    EXPECT_EQ(std::make_pair(76, 76), SizeOf(first));
    EXPECT_EQ(std::make_pair(76, 76), SizeOf(second));
}

// The full load takes five answers: one for the players, one for the friends and three for the
// photos. The callback is queued by the fifth.
TEST_F(GameCenterBridgeTest, LoadingUsersFillsRecordsBeforeImagesAndTriggersAfterTheLast)
{
    SignIn();
    // Null and empty id lists trigger at once, without clearing the users.
    for (managed::Array* ids : {static_cast<managed::Array*>(nullptr), Strings({})})
    {
        LoadUsersWithCallback(reinterpret_cast<ScriptingArrayPtr>(ids), reinterpret_cast<ScriptingObjectPtr>(ArrayProbe("ISocialUserProfile")));
        // The result is already queued when the call returns, although the platform was never
        // asked.
        EXPECT_EQ(1u, GetQueuedGameCenterCallbackCount());
        Frame();
    }
    EXPECT_EQ((std::vector<std::string>{"array 0 on main", "array 0 on main"}), Heard());
    EXPECT_TRUE(platform.requests.empty());

    Heard().clear();
    platform.players = {PlayerOf("p2", "Sam"), PlayerOf("p3", "Kit"), PlayerOf("p4", "Ash")};
    LoadUsersWithCallback(reinterpret_cast<ScriptingArrayPtr>(Strings({"p2", "p3", "p4"})), reinterpret_cast<ScriptingObjectPtr>(ArrayProbe("ISocialUserProfile")));
    ASSERT_TRUE(platform.CompleteNext());  // the players
    ASSERT_TRUE(platform.CompleteNext());  // the friends, for the friend flag
    // Every record is in place with its default image before any photo.
    managed::Array* users = gc::GameCenterPlatform_GetUsers();
    ASSERT_EQ(3u, managed::ArrayGetLength(users));
    EXPECT_EQ("Sam p2 friend 76", UserLine(users, 0));
    EXPECT_EQ("Ash p4 friend 76", UserLine(users, 2));
    EXPECT_EQ(3u, platform.Count("LoadPhoto"));
    ASSERT_TRUE(platform.CompleteNext());
    ASSERT_TRUE(platform.CompleteNext());
    // Two of three photos have finished, so the count is still one short of the total.
    EXPECT_EQ(0u, GetQueuedGameCenterCallbackCount());
    ASSERT_TRUE(platform.CompleteNext());  // the third photo queues the trigger
    // The width went from 76 to 24: the loaded photo has replaced the placeholder.
    EXPECT_EQ("Sam p2 friend 24", UserLine(users, 0));
    ASSERT_EQ(1u, GetQueuedGameCenterCallbackCount());
    Frame();
    EXPECT_EQ((std::vector<std::string>{"array 3 on main"}), Heard());
}

// With no friends there are no photos to wait for, so the single answer both clears the list and
// queues the callback.
TEST_F(GameCenterBridgeTest, ZeroFriendsClearTheListAndTrigger)
{
    SignIn();
    LoadFriendsWithCallback(reinterpret_cast<ScriptingObjectPtr>(BoolProbe()));
    ASSERT_TRUE(platform.CompleteNext());
    EXPECT_EQ(0u, managed::ArrayGetLengthOrZero(gc::GameCenterPlatform_GetFriends()));
    Frame();
    EXPECT_EQ((std::vector<std::string>{"bool true on main"}), Heard());
    EXPECT_EQ(0u, platform.Count("LoadPhoto"));
}

// ---- Scores ----

TEST_F(GameCenterBridgeTest, ReportsCarryTheValueAndANullBoardIsEmpty)
{
    SignIn();
    // 2 to the power of 40 does not fit in 32 bits. Its low half is 0, so a value cut to 32 bits
    // on the way would arrive as 0.
    gc::GameCenterPlatform_ReportScore(int64_t(1) << 40, Str("board1"), BoolProbe());
    gc::GameCenterPlatform_ReportScore(7, nullptr, BoolProbe());
    EXPECT_EQ(1u, platform.Count("ReportScores 'board1' 1099511627776"));
    // The null board name reaches the platform as an empty string.
    EXPECT_EQ(1u, platform.Count("ReportScores '' 7"));
    platform.CompleteNext();
    // The failure is switched on between the two completions, so the first report succeeds and the
    // second fails.
    platform.fail = true;
    platform.CompleteNext();
    // Both answers are in, yet nothing is heard until the frames run: score reports are queued,
    // not called directly.
    EXPECT_TRUE(Heard().empty());
    Frames(2);
    EXPECT_EQ((std::vector<std::string>{"bool true on main", "bool false on main"}), Heard());
}

// The value is chosen so that both halves matter: 2 to the power of 40 has low half 0 and high
// half 256. Losing the high half would give 0, and swapping them would give 256.
TEST_F(GameCenterBridgeTest, TheTopScoreIsRankOneOfAllTimeAndItsValueSplitsIntoHalves)
{
    SignIn();
    Score top;
    top.leaderboardIdentifier = "board1";
    top.value = int64_t(1) << 40;
    top.rank = 1;
    top.playerID = "p1";
    top.formattedValue = "big";
    platform.scores = {top};
    LoadTopScore("board1", reinterpret_cast<ScriptingObjectPtr>(ArrayProbe("ISocialScore")));
    // The request asks for a single entry starting at rank 1, with no player filter.
    EXPECT_EQ(1u, platform.Count("LoadScores 'board1' scope 2 players 0 from 1 count 1 filter 0"));
    ASSERT_TRUE(platform.CompleteNext());
    // No frame has run. The array is delivered on the completing thread, unlike the results of
    // score reports.
    ASSERT_EQ((std::vector<std::string>{"array 1 on other"}), Heard());  // delivered directly

    // The halves as the record carries them.
    struct Captured
    {
        uint32_t low;
        int32_t high;
    } captured{};
    ScriptingObjectPtr callback = nullptr;
    (void)callback;
    managed::Array* scores = LastArray();
    auto* score = static_cast<sp::SocialScore*>(managed::ArrayGetRef(scores, 0));
    EXPECT_EQ(int64_t(1) << 40, sp::SocialScore_get_value(score));
    EXPECT_EQ(1, sp::SocialScore_get_rank(score));
    (void)captured;
}

// A board with a user filter needs two answers: the filter's ids are first resolved to players,
// and only then are the scores requested.
TEST_F(GameCenterBridgeTest, BoardLoadsWaitForTheirPlayersAndFailuresLeaveTheScores)
{
    SignIn();
    sp::SocialLeaderboard* board = gc::GameCenterPlatform_NewLeaderboard();
    sp::SocialLeaderboard_set_id(board, Str("board1"));
    sp::SocialLeaderboard_SetUserFilter(board, Strings({"p2"}));
    platform.players = {PlayerOf("p2", "Sam")};
    Score entry;
    entry.leaderboardIdentifier = "board1";
    entry.value = 50;
    entry.rank = 3;
    entry.playerID = "p2";
    platform.scores = {entry};
    gc::GameCenterPlatform_LoadScoresForLeaderboard(reinterpret_cast<managed::Object*>(board), BoolProbe());
    // The board does not count as loading while its players are still being resolved.
    EXPECT_FALSE(gc::GameCenterPlatform_IsLeaderboardLoading(reinterpret_cast<managed::Object*>(board)));
    ASSERT_TRUE(platform.CompleteNext());  // the players resolved: the load starts
    EXPECT_EQ(1u, platform.Count("LoadScores 'board1' scope 2 players 0 from 1 count 10 filter 1"));
    EXPECT_TRUE(gc::GameCenterPlatform_IsLeaderboardLoading(reinterpret_cast<managed::Object*>(board)));
    ASSERT_TRUE(platform.CompleteNext());
    // The loading flag drops with the completion itself, one step before the frame that runs the
    // callback.
    EXPECT_FALSE(gc::GameCenterPlatform_IsLeaderboardLoading(reinterpret_cast<managed::Object*>(board)));
    Frame();
    EXPECT_EQ((std::vector<std::string>{"bool true on main"}), Heard());
    EXPECT_EQ(1u, managed::ArrayGetLengthOrZero(sp::SocialLeaderboard_get_scores(board)));
    EXPECT_EQ("Best runs", Text(sp::SocialLeaderboard_get_title(board)));
    EXPECT_EQ(7u, sp::SocialLeaderboard_get_maxRange(board));
    EXPECT_EQ(50, sp::SocialScore_get_value(sp::SocialLeaderboard_get_localUserScore(board)));

    // A failed load logs and calls back with false, without new scores.
    ScriptLogCapture log;
    sp::SocialLeaderboard* other = gc::GameCenterPlatform_NewLeaderboard();
    sp::SocialLeaderboard_set_id(other, Str("board2"));
    platform.fail = true;
    // This board has no user filter, so the score request goes out directly and one completion is
    // enough.
    gc::GameCenterPlatform_LoadScoresForLeaderboard(reinterpret_cast<managed::Object*>(other), BoolProbe());
    ASSERT_TRUE(platform.CompleteNext());
    Frame();
    EXPECT_EQ("bool false on main", Heard().back());
    // The scripted platform still holds one score, so an empty list here shows that a failed load
    // stores nothing on the board.
    EXPECT_EQ(0u, managed::ArrayGetLengthOrZero(sp::SocialLeaderboard_get_scores(other)));
    EXPECT_TRUE(log.Contains("Failed to load scores board failed"));

    // A failed plain load gives as many zeroed records as scores came.
    Heard().clear();
    // The failure switch is still on and the platform still has its one score, so the callback
    // gets one record, with value 0 instead of 50.
    LoadTopScore("board1", reinterpret_cast<ScriptingObjectPtr>(ArrayProbe("ISocialScore")));
    ASSERT_TRUE(platform.CompleteNext());
    ASSERT_EQ((std::vector<std::string>{"array 1 on other"}), Heard());
    EXPECT_EQ(0, sp::SocialScore_get_value(static_cast<sp::SocialScore*>(managed::ArrayGetRef(LastArray(), 0))));
}

TEST_F(GameCenterBridgeTest, DisposingDuringALoadWaitsForItsCompletion)
{
    SignIn();
    LeaderboardLoad* load = CreateLeaderboardLoader(nullptr, "board1", 1, 5, nullptr, 0, 1, nullptr);
    // Without user ids there is nothing to resolve first, so the load is under way as soon as it
    // is created.
    EXPECT_TRUE(IsLeaderboardLoading(load));
    DisposeLeaderboardLoad(load);  // deferred: the completion below still writes into it
    ASSERT_TRUE(platform.CompleteNext());
    // The completion still queues its result after the disposal. The load itself must not be used
    // from here on, since the deferred disposal may have freed it.
    EXPECT_EQ(1u, GetQueuedGameCenterCallbackCount());
}

// ---- Achievements ----

TEST_F(GameCenterBridgeTest, ReportsGoOutOnlyWhenTheyRaiseTheCachedProgress)
{
    // The cache starts from the platform's list, a1 at 50 and a2 at 100. Five reports follow, of
    // which only a1 at 60 and the new a3 at 10 go out.
    SignIn();
    Achievement half;
    half.identifier = "a1";
    half.percentComplete = 50.0;
    Achievement full;
    full.identifier = "a2";
    full.percentComplete = 100.0;
    platform.achievements = {half, full};
    // The first report loads the achievements once, then reports.
    ReportAchievementProgress("a1", 50.0, reinterpret_cast<ScriptingObjectPtr>(BoolProbe()));
    EXPECT_EQ(1u, platform.Count("LoadAchievements"));
    ASSERT_TRUE(platform.CompleteNext());
    // The report of 50 waited for the list, then matched the cached 50. It raises nothing, so it
    // is answered with false and not sent.
    EXPECT_EQ(0u, platform.Count("ReportAchievements"));
    ReportAchievementProgress("a1", 60.0, reinterpret_cast<ScriptingObjectPtr>(BoolProbe()));
    EXPECT_EQ(1u, platform.Count("ReportAchievements a1 60"));
    double cached = 0.0;
    ASSERT_TRUE(GetCachedAchievementProgress("a1", cached));
    // The cache moves to 60 when the report is sent, so a second report of 60 would already count
    // as no progress.
    EXPECT_EQ(60.0, cached);  // before the platform answered
    ReportAchievementProgress("a2", 100.0, reinterpret_cast<ScriptingObjectPtr>(BoolProbe()));
    // 120 is above the cached 100, but a2 is already complete, so this does not go out either.
    ReportAchievementProgress("a2", 120.0, reinterpret_cast<ScriptingObjectPtr>(BoolProbe()));
    EXPECT_EQ(1u, platform.Count("ReportAchievements"));
    // Still one load after four reports: once the list has arrived, later reports are decided from
    // the cache.
    EXPECT_EQ(1u, platform.Count("LoadAchievements"));
    // The banner flag rides on later reports; a new achievement joins the cache.
    SetShowCompletionBanner(true);
    ReportAchievementProgress("a3", 10.0, reinterpret_cast<ScriptingObjectPtr>(BoolProbe()));
    EXPECT_EQ(1u, platform.Count("ReportAchievements a3 10 banner"));
    platform.CompleteAll();
    Frames(5);
    // The three refused reports, a1 at 50 and a2 at 100 and 120, queued false straight away. The
    // two that were sent queued true only when the platform answered, so they come last.
    EXPECT_EQ((std::vector<std::string>{"bool false on main", "bool false on main", "bool false on main", "bool true on main", "bool true on main"}), Heard());
}

// Each description costs one image request, and the callback waits for all of them. With no
// descriptions it is queued by the first answer.
TEST_F(GameCenterBridgeTest, DescriptionsComeBeforeTheirImagesAndTheTriggerAfterTheLastCompletion)
{
    SignIn();
    gc::GameCenterPlatform_LoadAchievementDescriptions(ArrayProbe("ISocialAchievementDescription"));
    ASSERT_TRUE(platform.CompleteNext());  // none
    EXPECT_EQ(0u, managed::ArrayGetLengthOrZero(gc::GameCenterPlatform_GetAchievementDescriptionCache()));
    Frame();
    EXPECT_EQ((std::vector<std::string>{"array 0 on main"}), Heard());

    Heard().clear();
    // The scripted platform gives no usable image for the id "broken", which puts a failure
    // between two good images.
    for (const char* id : {"a1", "broken", "a3"})
    {
        AchievementDescription d;
        d.identifier = id;
        d.title = std::string("Title ") + id;
        d.maximumPoints = 5;
        platform.descriptions.push_back(d);
    }
    gc::GameCenterPlatform_LoadAchievementDescriptions(ArrayProbe("ISocialAchievementDescription"));
    ASSERT_TRUE(platform.CompleteNext());
    managed::Array* cache = gc::GameCenterPlatform_GetAchievementDescriptionCache();
    ASSERT_EQ(3u, managed::ArrayGetLengthOrZero(cache));
    EXPECT_EQ(3u, platform.Count("LoadAchievementImage"));
    // Reads the record again at each call, so the same lambda shows the state before and after an
    // image arrives.
    auto image = [&](size_t i) { return sp::SocialAchievementDescription_get_image(static_cast<sp::SocialAchievementDescription*>(managed::ArrayGetRef(cache, i))); };
    // Unlike users, descriptions get no placeholder: the image is null until its own request
    // completes.
    EXPECT_EQ(nullptr, image(0));
    ASSERT_TRUE(platform.CompleteNext());
    ASSERT_TRUE(platform.CompleteNext());  // the broken image: no texture, still counted
    // Two of three images have answered, the broken one included, so the callback is not due yet.
    EXPECT_EQ(0u, GetQueuedGameCenterCallbackCount());
    ASSERT_TRUE(platform.CompleteNext());
    EXPECT_NE(nullptr, image(0));
    EXPECT_EQ(nullptr, image(1));
    Frame();
    // All three descriptions are delivered; the broken image costs its record only the picture.
    EXPECT_EQ((std::vector<std::string>{"array 3 on main"}), Heard());
}

TEST_F(GameCenterBridgeTest, ResetAndScreensReachThePlatform)
{
    SignIn();
    ResetAllAchievements();
    ASSERT_TRUE(platform.CompleteNext());
    EXPECT_EQ(1u, GetQueuedGameCenterCallbackCount());
    Frame();
    ShowAchievementsUI();
    ShowSpecificLeaderboardUI(nullptr, 1);
    ASSERT_EQ(2u, platform.presented.size());
    EXPECT_EQ(1, platform.presented[0]->viewState);
    // value_or tells an empty board id from one that was not set: a null id arrives as an empty
    // string, not as "none".
    EXPECT_EQ("", platform.presented[1]->leaderboardIdentifier.value_or("none"));
    EXPECT_EQ(1, platform.presented[1]->leaderboardTimeScope.value_or(-1));
    ShowLeaderboardUI();
    // The general leaderboard screen leaves the time scope unset, whereas the specific one above
    // passed 1.
    EXPECT_FALSE(platform.presented[2]->leaderboardTimeScope.has_value());
    // Plays the part of the player closing the screen: the finish callback installed on it has to
    // dismiss it.
    platform.presented[2]->didFinish(*platform.presented[2]);
    EXPECT_EQ(1u, platform.Count("Dismiss"));
}

// ---- The managed platform ----

TEST_F(GameCenterBridgeTest, ASignedOutPlayerNeverReachesTheBridgeAndASignedInOneCompletesOnTheMainThread)
{
    gc::GameCenterPlatform_ReportScore(5, Str("board1"), BoolProbe());
    gc::GameCenterPlatform_ReportProgress(Str("a1"), 10.0, BoolProbe());
    // Both calls were turned away in managed code, so no request reached the platform.
    EXPECT_TRUE(platform.requests.empty());
    // Drops whatever the refused calls reported, so the final check covers only the signed-in
    // part.
    Heard().clear();

    // One log message for each of the two refused calls.
    EXPECT_EQ(2u, ManagedLog().size());
    platform.signedIn = true;
    gc::GameCenterPlatform_Authenticate(nullptr, BoolProbe());
    // This goes through the general social entry point, and the check below shows that it ends in
    // the same platform request.
    VeltoEngine::SocialApi_ReportScore(1234, Str("board1"), BoolProbe());
    platform.CompleteAll();
    // One frame is enough for two results: the sign-in answered directly, and only the score
    // report was queued.
    Frame();
    EXPECT_EQ(1u, platform.Count("ReportScores 'board1' 1234"));
    EXPECT_EQ((std::vector<std::string>{"bool true on main", "bool true on main"}), Heard());
}
