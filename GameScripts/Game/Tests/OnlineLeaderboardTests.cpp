// The leaderboard facade on script components over the social platform's fake service: the
// service chosen by platform, the sign-in one second of scaled time after Start, the stored best
// score reported after a sign-in, reports dropped while signed out, the board id table, the
// leaderboard view before sign-in, and the social-network service's score post and visibility.
#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Game/Online/AuthSocial.h"
#include "GameScripts/Game/Online/PushScheduler.h"
#include "GameScripts/Game/Tests/OnlineTestSupport.h"
#include "ManagedApi/GameCenterModule/GameCenterPlatform.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    using namespace onlinetests;

    // Counted at file scope because the service table takes a plain function. A test that uses it
    // has to set it to 0 first.
    int g_BadgeShown = 0;
    // Builds an expected line with the game log's own decoration, so the tests compare colour and
    // size along with the text.
    std::string LogLine(const std::string& text, int32_t colour, int32_t size) { return GameLog::Decorate(text, colour, size); }
    void LeaderboardBadge(bool) { ++g_BadgeShown; }

    // Facade builds the object under test and ServiceClass names the service it chose. Sign-ins
    // stay open until a test answers them, so what happens before and after an answer can be
    // checked separately.
    class LeaderboardTest : public OnlineTest
    {
    protected:
        // An AuthSocial with the serialized index, woken on the given platform, with the board table.
        AuthSocial* Facade(int32_t platform, int32_t index)
        {
            // The platform has to be set before the object is activated, since waking is when the
            // facade picks its service. For the same reason the object stays inactive until its
            // index and boards are filled in.
            SetPlatform(platform);
            GameObject* holder = NewGameObject("AuthSocial", false);
            auto* facade = static_cast<AuthSocial*>(AddScript(holder, GameClass("AuthSocial"))->GetInstance());
            facade->platformIndex = index;
            // Wraps the facade's own list, so the entries added here are the ones its lookups go
            // through.
            managed::ListOf<BoardIdEntry*> boards(facade->boardIds);
            // The first number of each pair matches a service index: 1 goes with the Game Center
            // service and 2 with the social network's. The default name occurs twice on purpose of
            // the lookup: under index 1 the first entry matches by name but has no id, so the
            // second must be used, and of its two ids the first.
            boards.Add(NewBoardIdEntry(GameNames::kDefaultBoardName, {{2, "social.best"}}));
            boards.Add(NewBoardIdEntry(GameNames::kDefaultBoardName, {{1, "gc.best"}, {1, "gc.other"}}));
            boards.Add(NewBoardIdEntry("Distance", {{2, "social.distance"}}));
            holder->Activate();
            return facade;
        }
        static std::string ServiceClass(AuthSocial* facade)
        {
            // A facade without a service gives a readable name, so the comparison fails with a
            // message and nothing is read through a null pointer.
            return facade->service != nullptr ? managed::ClassGetName(managed::ObjectGetClass(facade->service)) : "none";
        }
    };

    TEST_F(LeaderboardTest, PlatformDecidesTheServiceAndOtherwiseTheSerializedIndex)
    {
        struct Case
        {
            // Holds the index before waking and the one expected afterwards, because the facade
            // writes its choice back to the field.
            int32_t platform, index;
            const char* service;
            int32_t indexAfter;
        };
        // Platforms 8 and 1 force index 1 and platform 11 forces index 0, whatever was serialized.
        // Platform 13 leaves the index alone, so there 0, 1 and 2 each select their own service.
        const Case cases[] = {{8, 2, "GameCenterLeaderboardService", 1},   {8, 0, "GameCenterLeaderboardService", 1},
                              {1, 2, "GameCenterLeaderboardService", 1},   {11, 1, "NullLeaderboardService", 0},
                              {13, 0, "NullLeaderboardService", 0},        {13, 1, "GameCenterLeaderboardService", 1},
                              {13, 2, "SocialNetworkLeaderboardService", 2}};
        for (const Case& c : cases)
        {
            // The loop wakes several facades within one test, so the shared instance left by the
            // previous case is cleared before the next one wakes.
            AuthSocial::InstanceSlot() = nullptr;
            AuthSocial* facade = Facade(c.platform, c.index);
            EXPECT_EQ(c.service, ServiceClass(facade)) << c.platform << " " << c.index;
            EXPECT_EQ(c.indexAfter, facade->platformIndex) << c.platform << " " << c.index;
        }
    }

    TEST_F(LeaderboardTest, SignInComesOneSecondOfScaledTimeAfterStartThenReportsTheStoredBest)
    {
        MakeDataStore();
        Save()->overallStats->bestScore = 900;
        // Differs from the best score, so reporting the last score by mistake would show up in the
        // final check.
        Save()->overallStats->lastScore = 120;
        PushScheduler* scheduler = AddGame<PushScheduler>("PushScheduler");
        Facade(8, 0);
        Frame(0.5f);  // Start
        GameClock().engineTimeScale = 0.0f;
        // Five seconds of frames, far more than the wait, pass while the engine's time scale is 0.
        Frames(0.5f, 10);
        EXPECT_EQ(0, GameService().authenticateCalls);  // paused: the second does not pass
        GameClock().engineTimeScale = 1.0f;
        // Half a second of running time is still short of the one second; the two frames after it
        // carry the wait past its end.
        Frame(0.5f);
        EXPECT_EQ(0, GameService().authenticateCalls);
        Frames(0.5f, 2);
        EXPECT_EQ(1, GameService().authenticateCalls);
        Frames(0.5f, 4);
        EXPECT_EQ(1, GameService().authenticateCalls);  // once per start
        // A successful answer does two things: it starts the push service and reports the stored
        // best score to the first Game Center id.
        AnswerSignIn(true);
        EXPECT_EQ(1, Push().starts);
        EXPECT_TRUE(scheduler->pushStarted);
        EXPECT_EQ(std::vector<std::string>{"gc.best 900"}, GameService().reports);
    }

    TEST_F(LeaderboardTest, FailedSignInOnlyLogsAndReportsAreDroppedWithTheWarning)
    {
        AuthSocial* facade = Facade(8, 1);
        // Two seconds of frames take the facade past its wait, so that there is a sign-in to
        // answer.
        Frames(0.5f, 4);
        ASSERT_EQ(1, GameService().authenticateCalls);
        GameLogCapture log;
        AnswerSignIn(false);
        EXPECT_TRUE(log.Contains(AuthTexts::kSignInFailed));
        AuthSocial_ReportScore(facade, 500);
        AuthSocial_ReportScoreToBoard(facade, Text("Distance"), 70);
        EXPECT_TRUE(GameService().reports.empty());
        // Each dropped score has its own decorated line, in colour 4 and size 12, so the two
        // counts add up to 2.
        EXPECT_EQ(2, log.Count(LogLine(std::string(AuthTexts::kReportDropped) + "500", 4, 12)) +
                         log.Count(LogLine(std::string(AuthTexts::kReportDropped) + "70", 4, 12)));
    }

    TEST_F(LeaderboardTest, BoardIdsComeFromTheFirstEntryWithAnIdForThePlatform)
    {
        AuthSocial* facade = Facade(8, 1);
        GameService().signedIn = true;
        AnswerSignIn(true);  // no data store: the best score reads 0
        // A successful sign-in reports a score by itself. That report is cleared so that only the
        // three explicit ones below are compared.
        GameService().reports.clear();
        AuthSocial_ReportScore(facade, -1);
        AuthSocial_ReportScoreToBoard(facade, Text("Distance"), 42);  // no Game Center id
        AuthSocial_ReportScoreToBoard(facade, Text("Missing"), 7);
        // A report is the board id, a space and the score. A board without an id for this service
        // is still reported, under an empty id, hence the leading space; the negative score goes
        // through unchanged.
        const std::vector<std::string> expected = {"gc.best -1", " 42", " 7"};
        EXPECT_EQ(expected, GameService().reports);
        EXPECT_EQ("gc.best", Utf8(AuthSocial_GetBoardId(facade, Text(GameNames::kDefaultBoardName))));
        EXPECT_EQ("", Utf8(AuthSocial_GetBoardId(facade, Text("bestscore"))));  // ordinal comparison
    }

    // The badge says the player is signed in: showing the board before a sign-in starts one and
    // shows no badge; a failed sign-in shows none, a successful one does, and so does a later showing.
    TEST_F(LeaderboardTest, ShowingBeforeSignInSignsInAndTheBadgeShowsOnlyOnceASignInSucceeded)
    {
        // The installed services are copied, one entry is replaced and the whole table is
        // installed again, which keeps the other entries as they were.
        GameServices services = GetGameServices();
        services.leaderboardPanelShowSignedIn = &LeaderboardBadge;
        InstallGameServices(services);
        g_BadgeShown = 0;
        AuthSocial* facade = Facade(8, 1);
        EXPECT_EQ("", ManagedRaisedText([&] { AuthSocial_ShowLeaderboard(facade); }));
        // No frame has run yet, so this sign-in comes from the call itself and not from the timed
        // one after Start.
        EXPECT_EQ(1, GameService().authenticateCalls);
        EXPECT_EQ(0, GameService().leaderboardViews);
        EXPECT_EQ(0, g_BadgeShown);
        AnswerSignIn(false);
        EXPECT_EQ(0, g_BadgeShown);
        // Shown again, the board starts another sign-in, which succeeds.
        AuthSocial_ShowLeaderboard(facade);
        EXPECT_EQ(2, GameService().authenticateCalls);
        EXPECT_EQ(0, g_BadgeShown);
        AnswerSignIn(true);
        EXPECT_EQ(1, g_BadgeShown);
        AuthSocial_ShowLeaderboard(facade);
        // One view in all: the earlier calls only started sign-ins. The badge count is 2, once for
        // the successful answer and once for this showing.
        EXPECT_EQ(1, GameService().leaderboardViews);
        EXPECT_EQ(2, g_BadgeShown);
    }

    TEST_F(LeaderboardTest, SocialNetworkServicePostsTheScoreOnlyWhenLoggedIn)
    {
        AuthSocial* facade = Facade(13, 2);
        EXPECT_EQ(std::vector<std::string>{"activate"}, Social().calls);  // the SDK was ready
        // Not logged in yet, so this score must leave no request behind, not even a delayed one
        // after the login below.
        AuthSocial_ReportScore(facade, 300);
        EXPECT_TRUE(Social().requests.empty());
        Social().loggedIn = true;
        AuthSocial_ReportScore(facade, 300);
        AuthSocial_ReportScoreToBoard(facade, Text("Distance"), 12);
        // Each request is a POST to the scores path with the board id as the key and the score as
        // its value.
        const std::vector<std::string> expected = {std::string("POST ") + GameNames::kSocialScoresPath + " social.best=300",
                                                   std::string("POST ") + GameNames::kSocialScoresPath + " social.distance=12"};
        EXPECT_EQ(expected, Social().requests);
        // Stops the test before the two callbacks are read by index.
        ASSERT_EQ(2u, Social().requestCallbacks.size());
        EXPECT_EQ(Social().requestCallbacks[0], Social().requestCallbacks[1]);  // one callback, reused
    }

    TEST_F(LeaderboardTest, SocialNetworkSignInAsksFourPermissionsAndLogsOnlyThroughTheGameLog)
    {
        AuthSocial* facade = Facade(13, 2);
        Frames(0.5f, 4);
        // The first call is the activation on waking, the second the login that follows the
        // one-second wait.
        ASSERT_EQ(2u, Social().calls.size());
        EXPECT_EQ("login profile,id,friends,scores", Social().calls[1]);
        Social().loggedIn = true;
        // The switch is static and shared beyond this test, so it is turned on again below before
        // the second half. The same login callback is answered both times; only the switch
        // differs.
        LogTool::enabled = false;
        GameLogCapture quiet;
        Answer(Social().loginCallback, NewResult(false, ""));
        EXPECT_TRUE(quiet.messages.empty());  // the id and permissions stay out of the engine log
        LogTool::enabled = true;
        GameLogCapture log;
        Answer(Social().loginCallback, NewResult(false, ""));
        EXPECT_TRUE(log.Contains(std::string(AuthTexts::kSocialUserId) + "u-42"));
        EXPECT_TRUE(log.Contains(std::string(AuthTexts::kSocialPermission) + "friends"));
        (void)facade;
    }

    TEST_F(LeaderboardTest, SocialNetworkVisibilitySetsTheEngineTimeScale)
    {
        // With the SDK not yet initialised, the facade hands over a visibility callback as it
        // wakes, and this test then calls it directly.
        Social().initialised = false;
        Facade(13, 2);
        ASSERT_NE(nullptr, Social().visibilityCallback);
        // Hidden, shown, hidden again: the time scale must follow in both directions and not just
        // on the first call.
        for (bool shown : {false, true, false})
        {
            // The argument array holds the address of the bool, as a managed call expects for a
            // value type.
            void* args[] = {&shown};
            managed::Object* raised = nullptr;
            (void)managed::DelegateInvoke(Social().visibilityCallback, args, &raised);
            EXPECT_EQ(nullptr, raised);
            EXPECT_EQ(shown ? 1.0f : 0.0f, GameClock().engineTimeScale);
        }
    }

    TEST_F(LeaderboardTest, FinishingAGameReportsTheBestScoreOnceThroughTheFacade)
    {
        MakeDataStore();
        Save()->overallStats->bestScore = 900;
        // Signs in directly instead of waiting for the timed sign-in; no frames are run in this
        // test.
        AuthSocial_SignIn(Facade(8, 1));
        AnswerSignIn(true);
        ASSERT_EQ(std::vector<std::string>{"gc.best 900"}, GameService().reports);
        GameService().reports.clear();
        GameObject* holder = NewGameObject("GameDirector", false);
        auto* director = static_cast<GameDirector*>(AddScript(holder, GameClass("GameDirector"))->GetInstance());
        // Higher than the stored 900, so the new score becomes the best one and is what gets
        // reported.
        director->score = 1200;
        director->FinishGame();
        director->FinishGame();  // the same game again (a second result button): no second report
        EXPECT_EQ(std::vector<std::string>{"gc.best 1200"}, GameService().reports);
        // Signed out, the next game's report is dropped with the warning.
        GameService().signedIn = false;
        // The fake's state alone was changed above. The platform's local user is filled in again
        // so that it follows before the next report.
        VeltoEngine::SocialPlatforms::GameCenter::GameCenterPlatform_PopulateLocalUser();
        // Without this the director would treat the call below as the same finished game and
        // report nothing, as shown above.
        director->gameFinished = false;  // a new game
        director->score = 50;
        GameLogCapture log;
        director->FinishGame();
        EXPECT_EQ(std::vector<std::string>{"gc.best 1200"}, GameService().reports);
        // The dropped value is 1200 and not 50: the best score is reported, and a weaker game does
        // not change it.
        EXPECT_TRUE(log.Contains(std::string(AuthTexts::kReportDropped) + "1200"));
    }
}
