#pragma once
// The online managers' tests: the game's script world with the engine's time, time scale and
// platform code answered by the test, a fake of the social platform's game-service calls (sign-in
// delivered when the test says, scores recorded and answered at once), the notification layer's
// recording double, social-network and push doubles in the platform record, and a data store on an
// inactive object holding the test's definitions (three notice texts) and a new save.
#include <string>
#include <vector>

#include "GameScripts/Game/Tests/GameCoreTestSupport.h"

namespace managed
{
    class Delegate;
}

class DataStore;
class SaveData;

namespace onlinetests
{
    // The social platform's fake service.
    struct GameServiceFake
    {
        bool signedIn = false;
        int authenticateCalls = 0;
        int leaderboardViews = 0;
        // "board score" per report.
        std::vector<std::string> reports;
    };
    GameServiceFake& GameService();
    // Delivers the pending sign-in's answer, as the bridge does.
    void AnswerSignIn(bool success);

    // The social network's double: logged in or not, with the token's user id and permissions; what
    // each call asked for, one line a call; the last callbacks given.
    struct SocialFake
    {
        bool initialised = true;
        bool loggedIn = false;
        std::string userId = "u-42";
        std::vector<std::string> permissions = {"profile", "id", "friends"};
        std::vector<std::string> calls;
        managed::Delegate* loginCallback = nullptr;
        managed::Delegate* shareCallback = nullptr;
        managed::Delegate* inviteCallback = nullptr;
        // The API requests: "GET path" / "POST path name=value", and their callbacks.
        std::vector<std::string> requests;
        std::vector<managed::Delegate*> requestCallbacks;
        managed::Delegate* initCallback = nullptr;
        managed::Delegate* visibilityCallback = nullptr;
    };
    SocialFake& Social();

    struct PushFake
    {
        std::string userId;  // empty: no subscription yet
        int starts = 0;
        std::vector<int32_t> displayOptions;
        managed::Delegate* openedHandler = nullptr;
    };
    PushFake& Push();

    // The notification layer: one line a call ("schedule <body> <seconds ahead>", "clear", "cancel all", "register 7 remote").
    std::vector<std::string>& NotificationCalls();

    class OnlineTest : public GameCoreTest
    {
    protected:
        void SetUp() override;
        void TearDown() override;

        // One frame of raw seconds; the engine's scaled time advances by raw times its scale.
        void Frame(float raw);
        void Frames(float raw, int count);
        // The engine's scaled time now.
        static double EngineTime();
        static void SetPlatform(int32_t code);
        // A data store with the definitions' three notice texts (or none) and a new save.
        DataStore* MakeDataStore(bool withNotices = true);
        SaveData* Save();
        int32_t Coins();
        // A result for the social callbacks.
        static managed::Object* NewResult(bool cancelled, const char* error, const char* postId = "");
        static void Answer(managed::Delegate* callback, managed::Object* result);
        // The texts of the notice definitions.
        static const char* const kNotices[3];

    private:
        std::vector<const void*> m_Saved;
    };

    std::string Utf8(managed::String* text);
}
