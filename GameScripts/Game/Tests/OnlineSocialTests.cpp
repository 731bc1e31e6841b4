// The social profile and its screen on script components over the social-network double: the
// one-time login, share and invitation rewards against a data store with a new save, the profile
// result's user id, the recipients' pieces, the lobby and screen stack through the game's service
// record, and Escape on the profile screen with and without a running tutorial.
#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/GamePlatformServices.h"
#include "GameScripts/Game/Data/DataCloudSync.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Online/SocialNetwork.h"
#include "GameScripts/Game/Online/SocialProfile.h"
#include "GameScripts/Game/Tests/OnlineTestSupport.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Utilities/BoundedJSONParse.h"

namespace
{
    using namespace onlinetests;
    namespace ve = VeltoEngine;

    // The screen stack and lobby as the game UI would answer.
    struct ScreensFake
    {
        ve::MonoBehaviour* stack = nullptr;
        std::string shown;  // the screen whose first child is active
        // Every screen action in the order it was asked for. Tests compare the whole list, so an
        // extra, missing or reordered action fails as well.
        std::vector<std::string> calls;
        // Two flags give three states: no tutorial (ScreensTutorial answers null), a running one,
        // and one that is finished while its director is still there.
        bool tutorial = false;
        bool tutorialFinished = false;
        ve::MonoBehaviour* tutorialDirector = nullptr;
    };
    ScreensFake g_Screens;

    std::string SocialText(managed::String* text) { return Utf8(text); }
    ve::MonoBehaviour* ScreensStack() { return g_Screens.stack; }
    bool ScreensSwitching(ve::MonoBehaviour*) { return false; }
    void ScreensSetSwitching(ve::MonoBehaviour*, bool) {}
    // The name is taken by value so that the coroutine frame owns a copy. A reference would dangle
    // if the body resumed after the temporary string in ScreensOpen had gone.
    managed::Iterator ScreensOpenRun(std::string name)
    {
        g_Screens.calls.push_back("open " + name);
        co_return;
    }
    managed::Object* ScreensOpen(ve::MonoBehaviour*, managed::String* name) { return ScreensOpenRun(SocialText(name)).Get(); }
    void ScreensGoBack(ve::MonoBehaviour*) { g_Screens.calls.push_back("back"); }
    // After SetUp the shown name is empty, so no named screen counts as open until a test sets
    // one.
    bool ScreensIsOpen(ve::MonoBehaviour*, managed::String* name) { return SocialText(name) == g_Screens.shown; }
    void ScreensLobbyRefresh(bool) { g_Screens.calls.push_back("lobby refresh"); }
    ve::MonoBehaviour* ScreensTutorial() { return g_Screens.tutorial ? g_Screens.tutorialDirector : nullptr; }
    bool ScreensTutorialFinished() { return g_Screens.tutorialFinished; }

    bool g_EscapeDown = false;
    // Answers true for as long as the flag is set, not for one frame only, so each Update call in
    // a test sees a new Escape press.
    bool ScreensKeyDown(int32_t key) { return key == 27 && g_EscapeDown; }

    std::vector<std::string> g_CloudWrites;
    // Keeps only the path. The completion callback is dropped, so from the caller's side the write
    // never finishes and nothing may wait for it.
    void SocialCloudWrite(const std::string&, const std::string& childPath, const std::string&, GamePlatform::TaskDone)
    {
        g_CloudWrites.push_back(childPath);
    }

    managed::KeyedStoreObject* Dictionary(const std::string& json) { return SocialNetwork_ParseObject(json); }

    class SocialTest : public OnlineTest
    {
    protected:
        void SetUp() override
        {
            // The base goes first because it resets the doubles and empties the instance slots.
            // Run later, it would clear the DataStore slot that MakeDataStore fills below.
            OnlineTest::SetUp();
            g_Screens = ScreensFake{};
            g_Screens.stack = AddGame<ve::MonoBehaviour>("TimeScaler");  // any live component serves as the stack
            g_Screens.tutorialDirector = g_Screens.stack;
            // Works on a copy of the installed table, so services not replaced here keep the
            // entries they had.
            GameServices services = GetGameServices();
            services.getUIScreenStack = &ScreensStack;
            services.getUIScreenStackSwitching = &ScreensSwitching;
            services.setUIScreenStackSwitching = &ScreensSetSwitching;
            services.uiScreenStackOpenScreenRoutine = &ScreensOpen;
            services.uiScreenStackGoBack = &ScreensGoBack;
            services.uiScreenStackIsScreenOpen = &ScreensIsOpen;
            services.lobbyScreenOnSocialLogin = &ScreensLobbyRefresh;
            services.findTutorialDirector = &ScreensTutorial;
            services.getTutorialDirectorFinished = &ScreensTutorialFinished;
            InstallGameServices(services);
            MakeDataStore();
            g_EscapeDown = false;
            m_SavedKeyDown = managed::LookupInternalCall(kKeyDownCall);
            managed::AddInternalCall(kKeyDownCall, reinterpret_cast<const void*>(&ScreensKeyDown));
        }
        void TearDown() override
        {
            if (m_SavedKeyDown != nullptr)
                managed::AddInternalCall(kKeyDownCall, m_SavedKeyDown);
            OnlineTest::TearDown();
        }
        static constexpr const char* kKeyDownCall = "VeltoEngine.Input::GetKeyDownInt";
        const void* m_SavedKeyDown = nullptr;
        SocialProfile* Profile() { return AddGame<SocialProfile>("SocialProfile"); }
        // Runs one whole login. The flag must be false first, because a logged-in profile asks
        // nothing and no new callback would be stored. It must be true again before the answer,
        // because the profile treats an answer received while logged out as a failed login.
        void LogInAndAnswer(SocialProfile* profile)
        {
            Social().loggedIn = false;
            SocialProfile_LogIn(profile);
            Social().loggedIn = true;
            Answer(Social().loginCallback, NewResult(false, ""));
        }
        // Builds a clean result, neither cancelled nor with an error, that carries the same JSON
        // both parsed and as raw text. The text has to be a JSON object, since the parser gives
        // null for anything else.
        static SocialNetworkResult* WithDictionary(const std::string& json)
        {
            auto* result = static_cast<SocialNetworkResult*>(NewResult(false, ""));
            result->resultDictionary = Dictionary(json);
            result->rawResult = managed::StringNew(json.c_str());
            return result;
        }
        static std::vector<std::string> Invited(SaveData* save)
        {
            std::vector<std::string> ids;
            // Reads the list's backing array directly. Only the first m_Size slots hold entries,
            // because the array may have spare capacity behind them.
            auto* list = static_cast<managed::ListObject*>(save->invitedIds);
            for (int32_t i = 0; i < list->m_Size; ++i)
                ids.push_back(Utf8(static_cast<managed::String*>(managed::ArrayGetRef(list->m_Items, size_t(i)))));
            return ids;
        }
    };

    TEST_F(SocialTest, FirstLoginRewardsOnceAndASecondOpensTheProfileFromTheLobby)
    {
        SocialProfile* profile = Profile();
        // Comparing the whole list also proves that creating the profile did not call init.
        EXPECT_EQ(std::vector<std::string>{"activate"}, Social().calls);
        const int32_t before = Coins();
        LogInAndAnswer(profile);
        // Index 1, since "activate" is entry 0. The permissions appear in the order they were
        // asked for, joined by commas.
        EXPECT_EQ("login profile,id,friends", Social().calls[1]);
        EXPECT_EQ(before + 250, Coins());
        EXPECT_TRUE(Save()->socialLoginRewarded);
        EXPECT_EQ("u-42", Utf8(SocialProfile_GetUserId(profile)));
        EXPECT_EQ(std::vector<std::string>{std::string("GET ") + GameNames::kSocialProfilePath}, Social().requests);
        EXPECT_EQ(std::vector<std::string>{"lobby refresh"}, g_Screens.calls);
        // The second login in this save, with the lobby shown: no coins, the profile screen opens.
        g_Screens.calls.clear();
        // The lobby has to be the shown screen here, as this is the case in which a repeated login
        // leads on to the profile screen.
        g_Screens.shown = GameNames::kLobbyScreen;
        LogInAndAnswer(profile);
        // The screen is opened by a routine, so a frame runs before the recorded actions are
        // checked.
        Frame(0.1f);
        EXPECT_EQ(before + 250, Coins());
        // The list holds the opening alone, so unlike the first login this one does not refresh
        // the lobby.
        EXPECT_EQ(std::vector<std::string>{std::string("open ") + GameNames::kProfileScreen}, g_Screens.calls);
        // Logged in already: the login asks nothing.
        const size_t calls = Social().calls.size();
        SocialProfile_LogIn(profile);
        EXPECT_EQ(calls, Social().calls.size());
    }

    TEST_F(SocialTest, FailedLoginGrantsNothingAndTokenDetailsStayOutOfTheEngineLog)
    {
        SocialProfile* profile = Profile();
        SocialProfile_LogIn(profile);
        // The answer is cancelled and the double's login flag is untouched, so neither the reward
        // nor the profile request may follow.
        Answer(Social().loginCallback, NewResult(true, ""));  // still logged out
        EXPECT_FALSE(Save()->socialLoginRewarded);
        EXPECT_TRUE(Social().requests.empty());
        // With the game's own log switched off, a successful login must leave neither the user id
        // nor the permission names in the engine log. The capture starts after the failed login,
        // so it sees only the second one.
        LogTool::enabled = false;
        GameLogCapture log;
        LogInAndAnswer(profile);
        EXPECT_FALSE(log.Contains("u-42"));
        EXPECT_FALSE(log.Contains("friends"));
    }

    TEST_F(SocialTest, ProfileResultSetsTheSocialUserIdOnlyWithAllFourValues)
    {
        SocialProfile* profile = Profile();
        // Three of the four values are present and the id is missing, so the new save keeps its
        // empty user id.
        SocialProfile_OnProfileResult(profile, WithDictionary(R"({"name":"Ann Lee","first_name":"Ann","last_name":"Lee"})"));
        EXPECT_EQ("", Utf8(Save()->socialUserId));
        SocialProfile_OnProfileResult(profile, WithDictionary(R"({"name":"Ann Lee","first_name":"Ann","last_name":"Lee","id":"sn-9"})"));
        EXPECT_EQ("sn-9", Utf8(Save()->socialUserId));
        // A null result must be survived and must not wipe the id stored by the previous one.
        SocialProfile_OnProfileResult(profile, nullptr);
        EXPECT_EQ("sn-9", Utf8(Save()->socialUserId));
    }

    TEST_F(SocialTest, ShareRewardsOnlyACleanShareAndOnlyOnce)
    {
        SocialProfile* profile = Profile();
        Social().loggedIn = true;
        const int32_t before = Coins();
        SocialProfile_ShareLink(profile);
        EXPECT_EQ(std::string("share ") + GameNames::kSocialShareLink, Social().calls.back());
        // Each of these three results spoils one thing: a post id, a cancellation, an error text.
        // None may pay or set the flag, because a flag set here would block the reward for the
        // clean share below.
        SocialProfile_OnShareResult(profile, static_cast<SocialNetworkResult*>(NewResult(false, "", "post-1")));
        SocialProfile_OnShareResult(profile, static_cast<SocialNetworkResult*>(NewResult(true, "")));
        SocialProfile_OnShareResult(profile, static_cast<SocialNetworkResult*>(NewResult(false, "denied")));
        EXPECT_EQ(before, Coins());
        EXPECT_FALSE(Save()->shareRewarded);
        SocialProfile_OnShareResult(profile, static_cast<SocialNetworkResult*>(NewResult(false, "")));
        // The second clean share finds shareRewarded set, so the total stays at 100 and does not
        // become 200.
        SocialProfile_OnShareResult(profile, static_cast<SocialNetworkResult*>(NewResult(false, "")));
        EXPECT_EQ(before + 100, Coins());
        EXPECT_TRUE(Save()->shareRewarded);
    }

    TEST_F(SocialTest, InvitationRecipientsArePiecesAddedOnceWithOneReward)
    {
        SocialProfile* profile = Profile();
        const int32_t before = Coins();
        struct Case
        {
            const char* json;
            // The whole list expected after this step, not just what the step adds. All cases
            // share one save, so their order matters.
            std::vector<std::string> invited;
            // Total coins gained since the start of the test. It stays at 150 once the first
            // recipients have been rewarded.
            int32_t coins;
        };
        // Traced through: "[a,b,a]" loses its brackets and splits into a, b, a, of which the
        // second a is already known. "c" then makes the list a, b, c. "a,,d" splits into a, an
        // empty piece and d, so only the empty piece and d are appended.
        const Case cases[] = {
            {R"({"request":"r1"})", {}, 0},                        // no recipients key: nothing
            {R"({"to":""})", {}, 0},                               // empty recipients: nothing
            {R"({"to":"[a,b,a]"})", {"a", "b"}, 150},              // three pieces, a and b once
            {R"({"to":"c"})", {"a", "b", "c"}, 150},               // no comma: one piece, no second reward
            {R"({"to":"a,,d"})", {"a", "b", "c", "", "d"}, 150},   // empty pieces are kept
        };
        for (const Case& c : cases)
        {
            SocialProfile_OnInviteResult(profile, WithDictionary(c.json));
            EXPECT_EQ(c.invited, Invited(Save())) << c.json;
            EXPECT_EQ(before + c.coins, Coins()) << c.json;
        }
        GameLogCapture log;
        SocialProfile_OnInviteResult(profile, WithDictionary(R"({"to":"[x,y,z]"})"));
        // The log reports the number of pieces in the answer, here x, y and z, not the size of the
        // stored list, which is longer by now.
        EXPECT_TRUE(log.Contains(std::string(ProfileTexts::kPieces) + "3"));
        // A failed and a missing result must both be survived, and the reward flag set earlier
        // must remain.
        SocialProfile_OnInviteResult(profile, static_cast<SocialNetworkResult*>(NewResult(false, "no network")));
        SocialProfile_OnInviteResult(profile, nullptr);
        EXPECT_TRUE(Save()->inviteRewarded);
    }

    TEST_F(SocialTest, ProfileScreenRequestsOnlyWhenLoggedInAndEscapeRespectsTheTutorial)
    {
        Profile();
        // The holder is inactive, so the engine does not drive the screen and the test calls its
        // methods by hand.
        GameObject* holder = NewGameObject("ProfileScreen", false);
        auto* screen = static_cast<ProfileScreen*>(AddScript(holder, GameClass("ProfileScreen"))->GetInstance());
        ProfileScreen_EnsureLoaded(screen);
        EXPECT_TRUE(Social().requests.empty());
        Social().loggedIn = true;
        // The earlier call while logged out must not have marked the screen as loaded, or this one
        // would request nothing.
        ProfileScreen_EnsureLoaded(screen);
        const std::vector<std::string> expected = {std::string("GET ") + GameNames::kSocialNamePath,
                                                   std::string("GET ") + GameNames::kSocialPicturePath};
        EXPECT_EQ(expected, Social().requests);
        // A picture result whose address is not text starts nothing.
        ProfileScreen_OnPictureResult(screen, WithDictionary(R"({"data":{"url":5}})"));
        ProfileScreen_OnPictureResult(screen, WithDictionary(R"({"data":"x"})"));
        // The buttons and Escape go back; Escape not while a tutorial runs.
        ProfileScreen_OnBackButton(screen);
        // Logging out also leaves the screen, which accounts for the second "back".
        ProfileScreen_OnLogOutButton(screen);
        EXPECT_EQ((std::vector<std::string>{"back", "back"}), g_Screens.calls);
        EXPECT_EQ("logout", Social().calls.back());
        ProfileScreen_Update(screen);  // no key went down
        g_EscapeDown = true;
        ProfileScreen_Update(screen);
        // Two entries come from the buttons and one from Escape. The Update without a key added
        // none.
        EXPECT_EQ(3u, g_Screens.calls.size());
        g_Screens.tutorial = true;
        ProfileScreen_Update(screen);
        EXPECT_EQ(3u, g_Screens.calls.size());
        // A director that is still present but finished no longer blocks Escape, so the count
        // moves from 3 to 4.
        g_Screens.tutorialFinished = true;
        ProfileScreen_Update(screen);
        EXPECT_EQ(4u, g_Screens.calls.size());
    }

    TEST_F(SocialTest, AnAnswerNestedDeeperThanTheLimitIsRefusedWithoutConversion)
    {
        // The answer object is the first level; arrays become lists, objects dictionaries.
        const auto nested = [](size_t levels) { return "{\"deep\": " + std::string(levels, '[') + std::string(levels, ']') + "}"; };
        std::string problem = "left over";
        // The deepest text that is accepted: one object and 255 arrays make 256 levels. The same
        // helper called with 256 makes 257 and is refused below. The old text in problem must be
        // cleared on success.
        managed::KeyedStoreObject* kept = SocialNetwork_ParseObject(nested(size_t(kBoundedJSONMaxDepth) - 1), &problem);
        ASSERT_NE(nullptr, kept);
        EXPECT_EQ("", problem);
        managed::Object* deep = nullptr;
        EXPECT_TRUE(SocialNetwork_TryGet(kept, "deep", &deep));
        EXPECT_NE(nullptr, deep);
        // A million levels would exhaust the stack of a parser that recursed without a limit. The
        // last text is only one level too deep and pins the exact border.
        for (const std::string& text : {std::string(1000000, '[') + std::string(1000000, ']'), nested(1000000), nested(size_t(kBoundedJSONMaxDepth))})
        {
            problem.clear();
            EXPECT_EQ(nullptr, SocialNetwork_ParseObject(text, &problem)) << text.size();
            EXPECT_EQ("nested deeper than 256 levels", problem) << text.size();
        }
        // The loop leaves its message in problem, so the empty text expected next shows that this
        // call cleared it.
        EXPECT_EQ(nullptr, SocialNetwork_ParseObject("[1]", &problem));
        EXPECT_EQ("", problem);  // JSON, only not an object
    }

    TEST_F(SocialTest, UploadWritesTheSocialCopyOnlyForALoggedInProfileWithAnId)
    {
        g_CloudWrites.clear();
        // Extends the installed table instead of building a new one, because the upload still
        // needs the social doubles that the base put there.
        GamePlatformServices platform = GetGamePlatformServices();
        platform.cloudWrite = &SocialCloudWrite;
        InstallGamePlatformServices(platform);
        Save()->deviceId = managed::StringNew("dev1");
        GameObject* holder = NewGameObject("DataCloudSync", false);
        auto* cloud = static_cast<DataCloudSync*>(AddScript(holder, GameClass("DataCloudSync"))->GetInstance());
        struct Case
        {
            bool profile, loggedIn;
            const char* socialId;
            size_t writes;
        };
        // Each of the first three cases lacks one condition: the profile, the login, the id. They
        // write the device copy alone; only the last case meets all three and writes twice.
        const Case cases[] = {{false, true, "sn-9", 1}, {true, false, "sn-9", 1}, {true, true, "", 1}, {true, true, "sn-9", 2}};
        for (const Case& c : cases)
        {
            // Without this, a profile from an earlier case would still be found, and a case would
            // not control whether one exists.
            SocialProfile::InstanceSlot() = nullptr;
            if (c.profile)
                Profile();
            Social().loggedIn = c.loggedIn;
            Save()->socialUserId = managed::StringNew(c.socialId);
            g_CloudWrites.clear();
            DataCloudSync_Upload(cloud);
            // Stops the test on a wrong count, because the lines below index into the list. The
            // device copy is expected first and the social copy second.
            ASSERT_EQ(c.writes, g_CloudWrites.size()) << c.profile << c.loggedIn << c.socialId;
            EXPECT_EQ("progress/dev1/save", g_CloudWrites[0]);
            if (c.writes == 2)
                EXPECT_EQ("progress/sn-9/save", g_CloudWrites[1]);
        }
    }
}
