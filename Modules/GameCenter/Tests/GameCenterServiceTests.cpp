// The bridge on the HTTP game-service client against the in-memory service on loopback: the
// managed social platform signs in, reports and loads as a game would.
#include "Modules/GameCenter/Tests/GameCenterTestSupport.h"

#include <chrono>
#include <thread>

#include "ManagedApi/CoreModule/TextureApi.h"
#include "Platform/GameService/GameServiceClient.h"
#include "Testing/GameServiceServer/GameServiceServer.h"

using namespace gcbridgetests;

namespace
{
    // Swaps the base fixture's scripted double for a real HTTP client that talks to a service
    // started by the test itself. No completions are run by hand here: answers arrive in their own
    // time, so the tests wait by running frames.
    class GameCenterServiceTest : public GameCenterBridgeTest
    {
    protected:
        void SetUp() override
        {
            // The base step installs the double as the platform, so it must run before the client
            // is set below, or the double would replace the client.
            GameCenterBridgeTest::SetUp();
            ASSERT_TRUE(service.Start());
            service.AddPlayer("p1", "Robin", 40);
            service.AddPlayer("p2", "Sam", 16);
            service.SetLocalPlayer("p1");
            service.AddFriend("p2");
            client = CreateGameServiceClient(service.Url());
            // Only a raw pointer is handed over; the fixture's client member keeps the ownership.
            SetGameServicePlatform(client.get());
        }
        void TearDown() override
        {
            // The platform is unset before the client is destroyed, so the bridge is not left with
            // a dangling pointer. The service stops last, after its client is gone.
            SetGameServicePlatform(nullptr);
            client.reset();
            service.Stop();
            GameCenterBridgeTest::TearDown();
        }
        // Runs frames until the probes heard count lines (or a minute, against a hang).
        bool FramesUntilHeard(size_t count)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // The count is a running total since SetUp, not the number of new lines: a test waits
            // for 1 after sign-in, then 3 after two reports, then 4.
            while (Heard().size() < count)
            {
                if (std::chrono::steady_clock::now() > deadline)
                    return false;
                Frame();
                // The pause gives the HTTP answers time to arrive instead of spinning through
                // empty frames.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return true;
        }

        GameServiceServer service;
        std::unique_ptr<GameServicePlatform> client;
    };
}

TEST_F(GameCenterServiceTest, SignInFillsTheLocalUserAndReportsReachTheService)
{
    gc::GameCenterPlatform_AuthenticateWithError(nullptr, TextProbe());
    ASSERT_TRUE(FramesUntilHeard(1));
    EXPECT_EQ("text true <null> on main", Heard()[0]);
    sp::SocialLocalUser* user = VeltoEngine::SocialApi_GetLocalUser();
    EXPECT_EQ("Robin", Text(user->m_UserName));
    EXPECT_EQ("p1", Text(user->m_ID));
    auto* photo = reinterpret_cast<VeltoEngine::Texture2D*>(GetLocalPlayerImage(GetGameKitAvailability()));
    // The 40 given to AddPlayer for p1 comes back as the width of the photo's texture.
    EXPECT_EQ(40, VeltoEngine::Texture_get_width(photo));

    VeltoEngine::SocialApi_ReportScore(1234, Str("board1"), BoolProbe());
    gc::GameCenterPlatform_ReportProgress(Str("a1"), 25.0, BoolProbe());
    ASSERT_TRUE(FramesUntilHeard(3));
    // Both reports give the same line, so the checks hold whichever answer comes first.
    EXPECT_EQ("bool true on main", Heard()[1]);
    EXPECT_EQ("bool true on main", Heard()[2]);
    ASSERT_EQ(1u, service.ScoresOf("board1").size());
    EXPECT_EQ(1234, service.ScoresOf("board1")[0].value);
    ASSERT_EQ(1u, service.ReportedAchievements().size());
    EXPECT_EQ(25.0, service.ReportedAchievements()[0].percentComplete);

    gc::GameCenterPlatform_ResetAllAchievements(BoolProbe());
    ASSERT_TRUE(FramesUntilHeard(4));
    EXPECT_EQ(1, service.Resets());
}

TEST_F(GameCenterServiceTest, ABoardLoadsWithItsRanksTitleRangeAndLocalScore)
{
    service.AddBoard("board1", "Best runs");
    // The lower score is added first, so rank 1 for 1500 shows that ranks follow the value and not
    // the order of adding.
    service.AddScore("board1", "p2", 900);
    service.AddScore("board1", "p1", 1500);
    gc::GameCenterPlatform_AuthenticateWithError(nullptr, TextProbe());
    ASSERT_TRUE(FramesUntilHeard(1));
    sp::SocialLeaderboard* board = gc::GameCenterPlatform_NewLeaderboard();
    sp::SocialLeaderboard_set_id(board, Str("board1"));
    gc::GameCenterPlatform_LoadScoresForLeaderboard(reinterpret_cast<managed::Object*>(board), BoolProbe());
    ASSERT_TRUE(FramesUntilHeard(2));
    EXPECT_EQ("bool true on main", Heard()[1]);
    managed::Array* scores = sp::SocialLeaderboard_get_scores(board);
    ASSERT_EQ(2u, managed::ArrayGetLengthOrZero(scores));
    auto* first = static_cast<sp::SocialScore*>(managed::ArrayGetRef(scores, 0));
    auto* second = static_cast<sp::SocialScore*>(managed::ArrayGetRef(scores, 1));
    EXPECT_EQ(1, sp::SocialScore_get_rank(first));
    EXPECT_EQ(1500, sp::SocialScore_get_value(first));
    EXPECT_EQ(2, sp::SocialScore_get_rank(second));
    EXPECT_EQ("p2", Text(sp::SocialScore_get_userID(second)));
    EXPECT_EQ("Best runs", Text(sp::SocialLeaderboard_get_title(board)));
    EXPECT_EQ(2u, sp::SocialLeaderboard_get_maxRange(board));
    // The local player is p1, so the local score is 1500 and not p2's 900.
    EXPECT_EQ(1500, sp::SocialScore_get_value(sp::SocialLeaderboard_get_localUserScore(board)));
}

TEST_F(GameCenterServiceTest, ARefusedSignInGivesTheServiceText)
{
    service.FailRoute("auth", 401, "the device has no account");
    gc::GameCenterPlatform_AuthenticateWithError(nullptr, TextProbe());
    ASSERT_TRUE(FramesUntilHeard(1));
    // The service's refusal text reaches the probe as its error argument, between "false" and the
    // thread tag.
    EXPECT_EQ("text false the device has no account on main", Heard()[0]);
}
