// The social network's API requests in the player started as main starts it, against the loopback
// server: the social-network leaderboard service posts one form field (board id, score) only while
// logged in, and the profile screen shows the name and a picture sprite of the downloaded image's
// size. The login members are a double (logged in or not); the API member is the player's stand-in
// over the engine's web requests, its base address the server's.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "GameScripts/Game/Core/GamePlatformServices.h"
#include "GameScripts/Game/Core/WebTransfer.h"
#include "GameScripts/Game/GameScripts.h"
#include "GameScripts/Game/Online/AuthSocial.h"
#include "GameScripts/Game/Online/SocialNetwork.h"
#include "GameScripts/Game/Online/SocialProfile.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Jobs/BackgroundWorker.h"
#include "Testing/GameServiceServer/GameServiceServer.h"
#include "Testing/HttpServer/HttpServer.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace ui = VeltoEngine::UI;

    // Read through a function pointer in the installed services, so a test can change it midway
    // and later login checks through that pointer see the new value. SetUp clears it, so each test
    // starts logged out.
    bool g_OnlineLoggedIn = false;
    bool OnlineLoggedIn() { return g_OnlineLoggedIn; }

    // Copies the managed text into a std::string and frees the UTF-8 buffer, which the caller of
    // StringToUtf8 owns. A null string becomes "<null>", so a failed comparison prints something
    // readable instead of dereferencing null.
    std::string OnlineText(managed::String* text)
    {
        if (text == nullptr)
            return "<null>";
        char* utf8 = managed::StringToUtf8(text);
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    }

    // One player for this file's tests and every repetition of them, with the game's scripts and the
    // host that runs the transfers.
    WiredPlayer* s_OnlineSocialPlayer = nullptr;
    ::testing::Environment* const s_OnlineSocialPlayerEnvironment = ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(
        VELTO_SAMPLE_BUNDLE, s_OnlineSocialPlayer,
        WiredPlayerSteps{[] { RegisterGameScripts(); },
                         [] {
                             ve::GameObject* holder = ve::GameObject_New(managed::StringNew("TransferHost"));
                             ASSERT_NE(nullptr, ve::GameObject_AddComponent<TransferHost>(holder));
                         }}));

    // Every test gets a new fixture, and with it its own server and recorded requests, while the
    // player and its engine state are shared. Whatever a test changes in the player or in the
    // global services therefore has to be put back.
    class OnlineSocialPlayerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            g_OnlineLoggedIn = false;
            // The time scale belongs to the shared player, so a value left by an earlier test
            // would otherwise carry over.
            ve::Time_set_timeScale(1.0f);
            ASSERT_TRUE(server.Start());
            server.SetRecordingRoute("/api/me/scores", {200});
            HttpRoute name;
            name.body = R"({"name":"Ann Lee","id":"sn-9"})";
            name.headers.push_back({"Content-Type", "application/json"});
            server.SetRoute("/api/me/name", name);
            base = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
            HttpRoute picture;
            picture.body = R"({"data":{"url":")" + base + R"(picture.png"}})";
            server.SetRoute("/api/me/picture", picture);
            // The sides differ, so a swapped width and height would fail the size checks.
            const std::vector<uint8_t> png = MakeTestPng(48, 24);
            HttpRoute image;
            image.body.assign(png.begin(), png.end());
            image.headers.push_back({"Content-Type", "image/png"});
            server.SetRoute("/picture.png", image);
            api = base + "api/";
            m_Saved = GetGamePlatformServices();
            GamePlatformServices services = m_Saved;
            FillSocialNetworkStandIns(services);
            services.socialIsLoggedIn = &OnlineLoggedIn;
            // Only a pointer into the string is handed over, so api must stay alive and unchanged
            // while these services are installed. That is why it is a fixture member and not a
            // local.
            services.socialApiBaseAddress = api.c_str();
            InstallGamePlatformServices(services);
        }
        void TearDown() override
        {
            // Restored first, while the server still runs and api still exists, so the installed
            // services never point at a destroyed string.
            InstallGamePlatformServices(m_Saved);
            server.Stop();
        }

        // Runs frames until the condition holds; false when seconds of real time pass first.
        static bool RunFramesUntil(const std::function<bool()>& done, double seconds = 20.0)
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (!done())
            {
                if (std::chrono::steady_clock::now() > until)
                    return false;
                s_OnlineSocialPlayer->Controller().DisplayLink()->Fire();
                GetBackgroundWorker()->RunMainThreadCallbacks();
                // Gives the server's and the worker's threads time to move on between frames.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return true;
        }
        // For checks that something does not happen, where there is no condition to wait for: 20
        // frames leave at least 40 ms for an unwanted request to arrive.
        static void RunFrames(int count)
        {
            for (int i = 0; i < count; ++i)
            {
                s_OnlineSocialPlayer->Controller().DisplayLink()->Fire();
                GetBackgroundWorker()->RunMainThreadCallbacks();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }

        HttpServer server;
        std::string base, api;

    private:
        GamePlatformServices m_Saved;
    };
}

TEST_F(OnlineSocialPlayerTest, LoggedInScoreReportPostsOneFormFieldAndLoggedOutSendsNothing)
{
    ve::GameObject* holder = ve::GameObject_New(managed::StringNew("AuthSocial"));
    auto* facade = ve::GameObject_AddComponent<AuthSocial>(holder);
    ASSERT_NE(nullptr, facade);
    // The same index as the key of the board entry below, which is how "BestScore" resolves to
    // "social.best".
    facade->platformIndex = 2;
    facade->service = managed::ObjectNew(managed::ClassOf<SocialNetworkLeaderboardService>());
    managed::ListOf<BoardIdEntry*>(facade->boardIds).Add(NewBoardIdEntry("BestScore", {{2, "social.best"}}));
    AuthSocial_ReportScore(facade, 300);
    RunFrames(20);
    EXPECT_TRUE(server.Recorded("/api/me/scores").empty());
    g_OnlineLoggedIn = true;
    AuthSocial_ReportScore(facade, 300);
    ASSERT_TRUE(RunFramesUntil([&] { return !server.Recorded("/api/me/scores").empty(); }));
    // The wait ends at the first post, so these frames let a second one show up before the count
    // is checked.
    RunFrames(10);
    const std::vector<RecordedRequest> posted = server.Recorded("/api/me/scores");
    ASSERT_EQ(1u, posted.size());
    EXPECT_EQ("POST", posted[0].method);
    EXPECT_EQ("social.best=300", posted[0].body);
    ve::Object_Destroy(holder);
    RunFrames(2);
}

TEST_F(OnlineSocialPlayerTest, ProfileScreenShowsTheNameAndAPictureOfTheDownloadedSize)
{
    ve::GameObject* profileHolder = ve::GameObject_New(managed::StringNew("SocialProfile"));
    ASSERT_NE(nullptr, ve::GameObject_AddComponent<SocialProfile>(profileHolder));
    ve::GameObject* screenHolder = ve::GameObject_New(managed::StringNew("ProfileScreen"));
    auto* screen = ve::GameObject_AddComponent<ProfileScreen>(screenHolder);
    ve::GameObject* nameHolder = ve::GameObject_New(managed::StringNew("Name"));
    screen->nameText = ve::GameObject_AddComponent<ui::Text>(nameHolder);
    ve::GameObject* pictureHolder = ve::GameObject_New(managed::StringNew("Picture"));
    screen->pictureImage = ve::GameObject_AddComponent<ui::ImageGraphic>(pictureHolder);
    ASSERT_NE(nullptr, screen->nameText);
    ASSERT_NE(nullptr, screen->pictureImage);
    ProfileScreen_EnsureLoaded(screen);  // logged out: nothing asked
    RunFrames(10);
    EXPECT_FALSE(screen->profileLoaded);
    g_OnlineLoggedIn = true;
    // The same call again on the same screen: the refused attempt while logged out must not have
    // marked it as loaded.
    ProfileScreen_EnsureLoaded(screen);
    // Both are awaited because the picture takes two requests of its own, first the JSON with its
    // address and then the image, so the loaded flag alone does not show that the sprite is there.
    ASSERT_TRUE(RunFramesUntil([&] { return screen->profileLoaded && ui::Image_get_sprite(screen->pictureImage) != nullptr; }));
    EXPECT_EQ("Ann Lee", OnlineText(ui::Text_get_text(screen->nameText)));
    ve::Sprite* sprite = ui::Image_get_sprite(screen->pictureImage);
    ve::Texture2D* texture = ve::Sprite_get_texture(sprite);
    EXPECT_EQ(48, ve::Texture_get_width(texture));
    EXPECT_EQ(24, ve::Texture_get_height(texture));
    // The texture's size shows that the image was decoded, and the rect shows that the sprite
    // covers all of it.
    const ve::Rect rect = ve::Sprite_get_rect(sprite);
    EXPECT_EQ(48.0f, rect.width);
    EXPECT_EQ(24.0f, rect.height);
    for (ve::GameObject* holder : {profileHolder, screenHolder, nameHolder, pictureHolder})
        ve::Object_Destroy(holder);
    RunFrames(2);
}
