// The HTTP game-service client against the in-memory service on loopback: sign-in, players and
// photos, achievements, scores and boards, the service's error texts, and completions on the
// client's own thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "Modules/VeltoWebRequest/WebRequestLayer.h"
#include "Platform/GameService/GameServiceClient.h"
#include "Platform/GameService/GameServiceJson.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Jobs/Jobs.h"
#include "Testing/GameServiceServer/GameServiceServer.h"
#include "Testing/Harness/EngineTestEnvironment.h"

using namespace gameservice;

namespace
{
    // Process-wide setup for these tests: it starts the engine services the client's web requests
    // run on. It does not start a game service; each GameServiceClientTest runs its own.
    class GameServiceEnvironment : public EngineTestEnvironment
    {
    public:
        void SetUp() override
        {
            // A file system may already exist when this runs, so one is created only if none is
            // installed.
            if (GetFileSystem() == nullptr)
                CreateFileSystem();
            // The job system comes up before the web request module, and TearDown goes in the
            // reverse order, so the module is never running without it.
            CreateJobSystem();
            InstallWebRequestLayer();
            VeltoWebRequestModuleInitialize();
        }
        void TearDown() override
        {
            VeltoWebRequestModuleCleanup();
            DestroyJobSystem();
        }
    };
    VELTO_TEST_ENVIRONMENT(GameServiceEnvironment);

    // Waits for one completion and keeps what it brought.
    template<class T>
    class Awaited
    {
    public:
        // Called from the handler, usually on the client's thread. The notify happens with the
        // lock still held, so a waiter cannot leave Wait and destroy this object while notify_all
        // is still using m_Wake.
        void Set(T value)
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Value = std::move(value);
            m_Thread = std::this_thread::get_id();
            m_Done = true;
            m_Wake.notify_all();
        }
        // Returns false on timeout. The m_Done predicate covers a Set that came before the wait as
        // well as spurious wakeups, so a fast completion is not missed.
        [[nodiscard]] bool Wait(int ms = 10000)
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            return m_Wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_Done; });
        }
        // Read without the lock, so call it only after Wait has returned true: taking the mutex in
        // Wait is what makes the value written by Set visible here.
        T& Value() { return m_Value; }
        std::thread::id Thread() const { return m_Thread; }

    private:
        std::mutex m_Mutex;
        std::condition_variable m_Wake;
        bool m_Done = false;
        // Value-initialised, so a number or pair reads as zero rather than garbage when a wait has
        // timed out.
        T m_Value{};
        std::thread::id m_Thread;
    };

    Score ScoreFor(const char* board, int64_t value)
    {
        Score score;
        score.leaderboardIdentifier = board;
        score.value = value;
        return score;
    }

    // Turns a completion's error into comparable text. A null error means success and gives
    // "none", which is what the tests expect of a call that worked.
    std::string ErrorText(const Error* error) { return error != nullptr ? error->localizedDescription : std::string("none"); }

    // Gives each test its own service with three players and a client pointed at it. Nobody is
    // signed in after SetUp; tests that need a session call SignIn first.
    class GameServiceClientTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The service has to be running before its Url is handed to the client.
            ASSERT_TRUE(service.Start());
            // The last argument is the photo's side in pixels: Robin's photo loads as 48 by 48,
            // and Kit's 0 means no photo, which a test below relies on.
            service.AddPlayer("p1", "Robin", 48);
            service.AddPlayer("p2", "Sam", 16);
            service.AddPlayer("p3", "Kit", 0);
            // The flag comes back as the local player's IsUnderage.
            service.SetLocalPlayer("p1", true);
            service.AddFriend("p2");
            client = CreateGameServiceClient(service.Url());
        }
        // Setting the handler is what starts the sign-in. A failed ASSERT in here ends only this
        // function; the calling test carries on, already marked as failed.
        void SignIn()
        {
            Awaited<std::string> signedIn;
            // A view in place of a result would mean the client wants a screen shown. It is
            // recorded as "view" so that the comparison with "none" fails.
            client->SetAuthenticateHandler([&](ViewControllerPtr view, const Error* error) {
                signedIn.Set(view != nullptr ? "view" : ErrorText(error));
            });
            ASSERT_TRUE(signedIn.Wait());
            ASSERT_EQ("none", signedIn.Value());
        }

        GameServiceServer service;
        // Declared after the service, so it is destroyed first and the service is still there
        // while the client shuts down.
        std::unique_ptr<GameServicePlatform> client;
    };
}

TEST(GameServiceEnvironmentTest, NoServiceWithoutTheVariable)
{
    unsetenv(kGameServiceUrlVariable);
    EXPECT_EQ(nullptr, CreateGameServiceFromEnvironment());
    // An empty variable counts the same as an unset one.
    setenv(kGameServiceUrlVariable, "", 1);
    EXPECT_EQ(nullptr, CreateGameServiceFromEnvironment());
    // No service was started at this address, so a client must be created without needing an
    // answer from it.
    setenv(kGameServiceUrlVariable, "http://127.0.0.1:1/", 1);
    EXPECT_NE(nullptr, CreateGameServiceFromEnvironment());
    // The environment belongs to the whole process; leaving the variable set would reach tests
    // that run later.
    unsetenv(kGameServiceUrlVariable);
}

TEST(GameServicePngTest, SizesComeFromTheHeaderAndOtherBytesAreRefused)
{
    int32_t w = 0, h = 0;
    // Width and height differ so that reading them in the wrong order would show.
    ASSERT_TRUE(ReadPngSize(MakeTestPng(76, 30), w, h));
    EXPECT_EQ(76, w);
    EXPECT_EQ(30, h);
    std::vector<uint8_t> cut = MakeTestPng(4, 4);
    // A PNG starts with an 8-byte signature, a 4-byte chunk length, a 4-byte chunk type and a
    // 4-byte width. Cut at 20 bytes, the height is missing.
    cut.resize(20);
    EXPECT_FALSE(ReadPngSize(cut, w, h));
    // Long enough to hold both sizes, so the refusal must come from the content and not from the
    // length.
    std::vector<uint8_t> text(40, 'x');
    EXPECT_FALSE(ReadPngSize(text, w, h));
}

TEST(GameServiceJsonTest, TheReaderTakesWholeDocumentsAndRefusesTheRest)
{
    JsonValue value;
    const char* document = " {\"a\": [1, 2.5, -3e2], \"big\": 1099511627777, \"s\": \"x\\u00e9\\ud83d\\ude00\\n\", \"t\": true, \"n\": null} ";
    ASSERT_TRUE(ParseJson(document, std::strlen(document), value));
    // 1099511627777 is 2^40 + 1, so it is lost if the reader goes through 32 bits.
    EXPECT_EQ(1099511627777, value.Integer("big"));
    // Numbers past 64 bits (or with a fraction) read as the nearest integer 64 bits hold.
    const char* numbers = "{\"huge\": 1e300, \"low\": -1e300, \"past\": 9223372036854775808, \"frac\": -2.75, \"edge\": -9223372036854775808}";
    JsonValue limits;
    ASSERT_TRUE(ParseJson(numbers, std::strlen(numbers), limits));
    EXPECT_EQ(INT64_MAX, limits.Integer("huge"));
    EXPECT_EQ(INT64_MIN, limits.Integer("low"));
    // The text is 2^63, one more than INT64_MAX, and is clamped to it.
    EXPECT_EQ(INT64_MAX, limits.Integer("past"));
    // The fraction is dropped towards zero: -2.75 reads as -2, not -3.
    EXPECT_EQ(-2, limits.Integer("frac"));
    EXPECT_EQ(INT64_MIN, limits.Integer("edge"));
    EXPECT_EQ("x\xc3\xa9\xf0\x9f\x98\x80\n", value.String("s"));
    ASSERT_NE(nullptr, value.Array("a"));
    EXPECT_EQ(-300.0, (*value.Array("a"))[2].number);
    EXPECT_TRUE(value.Bool("t"));
    EXPECT_EQ("", value.String("t"));  // the wrong type reads as empty
    // In order: empty text, an unclosed object, a missing value, a trailing comma, text after the
    // document, half a surrogate pair, a raw tab inside a string, a number with a leading zero,
    // and a cut-off null. The loop parses into value again, so the checks on the first document
    // have to stand before it.
    const char* refused[] = {"", "{", "{\"a\":}", "[1,]", "{\"a\":1} x", "\"\\ud800\"", "\"tab\there\"", "01x", "nul"};
    for (const char* text : refused)
        EXPECT_FALSE(ParseJson(text, std::strlen(text), value)) << text;
    // Properly closed, yet refused: nesting 100 deep is past what the reader accepts.
    std::string deep(100, '[');
    deep += std::string(100, ']');
    EXPECT_FALSE(ParseJson(deep.data(), deep.size(), value));
    JsonValue quoted;
    // A round trip: quotes, backslash, newline and the control character 0x01 must be escaped in
    // such a way that ParseJson gives the same bytes back.
    const std::string text = JsonQuote("a\"b\\c\n\x01");
    ASSERT_TRUE(ParseJson(text.data(), text.size(), quoted));
    EXPECT_EQ("a\"b\\c\n\x01", quoted.text);
}

TEST_F(GameServiceClientTest, SignInFillsTheLocalPlayerOnTheCompletionThread)
{
    EXPECT_FALSE(client->IsAuthenticated());
    Awaited<std::string> signedIn;
    client->SetAuthenticateHandler([&](ViewControllerPtr, const Error* error) { signedIn.Set(ErrorText(error)); });
    ASSERT_TRUE(signedIn.Wait());
    EXPECT_EQ("none", signedIn.Value());
    // The handler runs on another thread than the one that set it, so whatever it touches needs
    // the locking Awaited provides.
    EXPECT_NE(std::this_thread::get_id(), signedIn.Thread());
    // These checks follow straight after the wait, so the client must have stored the player
    // before it called the handler.
    EXPECT_TRUE(client->IsAuthenticated());
    EXPECT_EQ("Robin", client->LocalPlayerAlias());
    EXPECT_EQ("p1", client->LocalPlayerID());
    EXPECT_TRUE(client->IsUnderage());

    Awaited<std::pair<int32_t, int32_t>> photo;
    // A pair of -1 stands for a missing image, so a failure shows up as a wrong size instead of a
    // null dereference.
    client->LoadLocalPlayerPhoto([&](const Image* image, const Error*) { photo.Set(image != nullptr ? std::make_pair(image->width, image->height) : std::make_pair(-1, -1)); });
    ASSERT_TRUE(photo.Wait());
    EXPECT_EQ(std::make_pair(48, 48), photo.Value());
}

TEST_F(GameServiceClientTest, ServiceErrorsGiveTheirTextAndAStalledRouteHoldsNothingElse)
{
    service.FailRoute("auth", 401, "the device has no account");
    Awaited<std::string> failed;
    client->SetAuthenticateHandler([&](ViewControllerPtr, const Error* error) { failed.Set(ErrorText(error)); });
    ASSERT_TRUE(failed.Wait());
    EXPECT_EQ("the device has no account", failed.Value());
    EXPECT_FALSE(client->IsAuthenticated());

    service.ClearFaults();
    // Setting the handler a second time signs in again, so the earlier failure does not stick.
    SignIn();
    // A stalled photo does not hold the score report behind it.
    service.StallRoute("photo");
    Awaited<std::string> stalled;
    client->LoadPhoto(Player{"p2", "Sam"}, [&](const Image*, const Error* error) { stalled.Set(ErrorText(error)); });
    Awaited<std::string> reported;
    client->ReportScores({ScoreFor("board1", 5)}, [&](const Error* error) { reported.Set(ErrorText(error)); });
    ASSERT_TRUE(reported.Wait());
    EXPECT_EQ("none", reported.Value());
    // This wait is meant to time out, which is why it is short: the photo must still be pending
    // after the score report has completed.
    EXPECT_FALSE(stalled.Wait(50));

    // A status without an error text, and a player without a photo.
    service.ClearFaults();
    service.FailRoute("scores", 500, "");
    Awaited<std::string> bare;
    client->ReportScores({ScoreFor("board1", 5)}, [&](const Error* error) { bare.Set(ErrorText(error)); });
    ASSERT_TRUE(bare.Wait());
    // With no text from the service, the client makes up its own from the status code.
    EXPECT_EQ("HTTP status 500", bare.Value());
    Awaited<std::string> noPhoto;
    client->LoadPhoto(Player{"p3", "Kit"}, [&](const Image* image, const Error* error) { noPhoto.Set(image != nullptr ? "image" : ErrorText(error)); });
    ASSERT_TRUE(noPhoto.Wait());
    // A player without a photo completes with an error and a null image, not with an empty
    // picture.
    EXPECT_EQ("no image", noPhoto.Value());
}

TEST_F(GameServiceClientTest, RequestsBeforeSignInAreRefusedByTheService)
{
    Awaited<std::string> refused;
    // The client sends the request even without a session; the refusal text comes from the
    // service.
    client->LoadAchievements([&](const std::vector<Achievement>* list, const Error* error) { refused.Set(list != nullptr ? "list" : ErrorText(error)); });
    ASSERT_TRUE(refused.Wait());
    EXPECT_EQ("not signed in", refused.Value());
}

TEST_F(GameServiceClientTest, PlayersFriendsAndAchievementsTravelWithTheirFields)
{
    SignIn();
    Awaited<std::vector<Player>> players;
    // The unknown id is left out of the answer without failing the call, and the two known players
    // come back in the order asked.
    client->LoadPlayers({"p2", "p3", "nobody"}, [&](const std::vector<Player>* list, const Error*) { players.Set(list != nullptr ? *list : std::vector<Player>()); });
    ASSERT_TRUE(players.Wait());
    ASSERT_EQ(2u, players.Value().size());
    EXPECT_EQ("Sam", players.Value()[0].alias);
    EXPECT_EQ("p3", players.Value()[1].playerID);

    Awaited<std::vector<Player>> friends;
    client->LoadFriendPlayers([&](const std::vector<Player>* list, const Error*) { friends.Set(list != nullptr ? *list : std::vector<Player>()); });
    ASSERT_TRUE(friends.Wait());
    ASSERT_EQ(1u, friends.Value().size());
    EXPECT_TRUE(friends.Value()[0].isFriend);

    GameServiceServer::Description first;
    first.identifier = "a1";
    first.title = "First";
    first.achievedDescription = "done";
    first.unachievedDescription = "not yet";
    first.hidden = true;
    first.maximumPoints = 10;
    first.imageSize = 24;
    service.AddDescription(first);
    Awaited<std::vector<AchievementDescription>> descriptions;
    client->LoadAchievementDescriptions([&](const std::vector<AchievementDescription>* list, const Error*) {
        descriptions.Set(list != nullptr ? *list : std::vector<AchievementDescription>());
    });
    ASSERT_TRUE(descriptions.Wait());
    ASSERT_EQ(1u, descriptions.Value().size());
    // Refers into the vector held by descriptions, which lives to the end of the test, so d stays
    // valid for the image request below.
    const AchievementDescription& d = descriptions.Value()[0];
    EXPECT_EQ("First", d.title);
    EXPECT_EQ("not yet", d.unachievedDescription);
    EXPECT_TRUE(d.hidden);
    EXPECT_EQ(10, d.maximumPoints);
    Awaited<int32_t> image;
    // The picture is not part of the description; it takes a request of its own, and 24 is the
    // imageSize set above.
    client->LoadAchievementImage(d, [&](const Image* picture, const Error*) { image.Set(picture != nullptr ? picture->width : -1); });
    ASSERT_TRUE(image.Wait());
    EXPECT_EQ(24, image.Value());

    Achievement progress;
    progress.identifier = "a1";
    progress.percentComplete = 60.0;
    progress.showsCompletionBanner = true;
    Awaited<std::string> reported;
    client->ReportAchievements({progress}, [&](const Error* error) { reported.Set(ErrorText(error)); });
    ASSERT_TRUE(reported.Wait());
    // Looks at the service's side first, to show that the fields arrived, before they are loaded
    // back through the client.
    ASSERT_EQ(1u, service.ReportedAchievements().size());
    EXPECT_EQ(60.0, service.ReportedAchievements()[0].percentComplete);
    EXPECT_TRUE(service.ReportedAchievements()[0].showsCompletionBanner);

    Awaited<std::vector<Achievement>> achievements;
    client->LoadAchievements([&](const std::vector<Achievement>* list, const Error*) { achievements.Set(list != nullptr ? *list : std::vector<Achievement>()); });
    ASSERT_TRUE(achievements.Wait());
    ASSERT_EQ(1u, achievements.Value().size());
    EXPECT_EQ(60.0, achievements.Value()[0].percentComplete);

    Awaited<std::string> reset;
    client->ResetAchievements([&](const Error* error) { reset.Set(ErrorText(error)); });
    ASSERT_TRUE(reset.Wait());
    EXPECT_EQ(1, service.Resets());
}

TEST_F(GameServiceClientTest, ABoardLoadsItsRanksTitleRangeAndLocalScore)
{
    SignIn();
    service.AddBoard("board1", "Best runs");
    service.AddScore("board1", "p2", 900);
    service.AddScore("board1", "p3", 400);
    Awaited<std::string> reported;
    // 2^40 does not fit 32 bits, so a narrowed score would fail here. It also puts the local
    // player p1 above 900 and 400.
    client->ReportScores({ScoreFor("board1", int64_t(1) << 40)}, [&](const Error* error) { reported.Set(ErrorText(error)); });
    ASSERT_TRUE(reported.Wait());
    ASSERT_EQ(3u, service.ScoresOf("board1").size());
    // The service keeps scores in the order they came in, so the reported one is last, not first
    // by rank.
    EXPECT_EQ(int64_t(1) << 40, service.ScoresOf("board1")[2].value);

    auto board = std::make_shared<Leaderboard>();
    board->identifier = "board1";
    // Ranks count from 1: start 2 and length 2 ask for ranks 2 and 3, which are p2 with 900 and p3
    // with 400.
    board->rangeLocation = 2;
    board->rangeLength = 2;
    Awaited<std::vector<Score>> scores;
    client->LoadScores(board, [&](const std::vector<Score>* list, const Error*) { scores.Set(list != nullptr ? *list : std::vector<Score>()); });
    EXPECT_TRUE(board->loading.load());
    ASSERT_TRUE(scores.Wait());
    EXPECT_FALSE(board->loading.load());
    ASSERT_EQ(2u, scores.Value().size());
    EXPECT_EQ("p2", scores.Value()[0].playerID);
    EXPECT_EQ(2, scores.Value()[0].rank);
    EXPECT_EQ("900", scores.Value()[0].formattedValue);
    EXPECT_EQ(3, scores.Value()[1].rank);
    // The client fills these fields from its own thread, so they are read under the board's mutex.
    std::lock_guard<std::mutex> lock(board->mutex);
    EXPECT_EQ("Best runs", board->title);
    // The number of scores on the whole board, not the length of the range asked for.
    EXPECT_EQ(3u, board->maxRange);
    ASSERT_TRUE(board->localPlayerScore.has_value());
    // Rank 1 lies outside the range 2 to 3, yet the local player's score is delivered anyway.
    EXPECT_EQ(1, board->localPlayerScore->rank);
    EXPECT_EQ(int64_t(1) << 40, board->localPlayerScore->value);
    const std::vector<std::string> requests = service.Requests();
    // The scopes and the player list were not set on the board, so the query shows the
    // Leaderboard's defaults, with players left empty.
    EXPECT_EQ("GET leaderboards/board1?timeScope=2&playerScope=0&from=2&count=2&players=", requests.back());
}

TEST_F(GameServiceClientTest, AnUnknownBoardFailsWithTheServiceText)
{
    SignIn();
    auto board = std::make_shared<Leaderboard>();
    board->identifier = "missing";
    Awaited<std::string> failed;
    client->LoadScores(board, [&](const std::vector<Score>* list, const Error* error) { failed.Set(list != nullptr ? "list" : ErrorText(error)); });
    ASSERT_TRUE(failed.Wait());
    EXPECT_EQ("no leaderboard \"missing\"", failed.Value());
    // A failed load must clear the flag too, or the board would look busy forever.
    EXPECT_FALSE(board->loading.load());
}

TEST_F(GameServiceClientTest, TheServiceHasNoScreens)
{
    auto view = std::make_shared<ViewController>();
    view->viewState = 0;
    view->leaderboardIdentifier = "board1";
    // Presenting a view is refused by the return value; no sign-in is needed to find that out.
    EXPECT_FALSE(client->PresentViewController(view));
}
