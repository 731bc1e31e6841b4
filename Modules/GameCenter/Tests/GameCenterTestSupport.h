#pragma once
// What the bridge's tests share: the script component's environment with the social platform's
// image, a scripted GameServicePlatform double whose completions the test runs (on threads of its
// own), probe callbacks recording what managed code heard, and frames that drain the queue.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ManagedApi/GameCenterModule/GameCenterPlatform.h"
#include "Modules/GameCenter/GameCenterBridge.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"

namespace gcbridgetests
{
    namespace gc = VeltoEngine::SocialPlatforms::GameCenter;
    namespace sp = VeltoEngine::SocialPlatforms;
    using namespace gameservice;

    // The double: every request is recorded ("ReportScores board1 1099511627776") and its completion
    // kept until the test runs it.
    class PlatformDouble : public GameServicePlatform
    {
    public:
        bool signedIn = false;
        std::string alias = "Robin", playerID = "p1";
        bool underage = false;
        bool screens = true;  // PresentViewController answers
        bool friendPlayersForm = true;
        int handlerInstalls = 0;
        AuthenticateHandler handler;
        std::vector<std::string> requests;
        std::vector<ViewControllerPtr> presented;
        std::vector<std::shared_ptr<Leaderboard>> boards;
        // Completions not run yet, oldest first.
        std::deque<std::function<void()>> pending;
        // What the next completion of each kind brings.
        std::vector<Player> players;
        std::vector<AchievementDescription> descriptions;
        std::vector<Achievement> achievements;
        std::vector<Score> scores;
        bool fail = false;  // completions bring an error

        bool IsAuthenticated() override { return signedIn; }
        std::string LocalPlayerAlias() override { return alias; }
        std::string LocalPlayerID() override { return playerID; }
        bool IsUnderage() override { return underage; }
        void SetAuthenticateHandler(AuthenticateHandler h) override;
        void LoadLocalPlayerPhoto(ImageCompletion completion) override;
        bool RespondsToLoadFriendPlayers() override { return friendPlayersForm; }
        void LoadFriendPlayers(PlayersCompletion completion) override;
        void LoadFriendIdentifiers(IdentifiersCompletion completion) override;
        void LoadPlayers(const std::vector<std::string>& identifiers, PlayersCompletion completion) override;
        void LoadPhoto(const Player& player, ImageCompletion completion) override;
        void LoadAchievementDescriptions(DescriptionsCompletion completion) override;
        void LoadAchievementImage(const AchievementDescription& description, ImageCompletion completion) override;
        void LoadAchievements(AchievementsCompletion completion) override;
        void ReportAchievements(const std::vector<Achievement>& reported, ErrorCompletion completion) override;
        void ResetAchievements(ErrorCompletion completion) override;
        void ReportScores(const std::vector<Score>& reported, ErrorCompletion completion) override;
        void LoadScores(std::shared_ptr<Leaderboard> leaderboard, ScoresCompletion completion) override;
        bool PresentViewController(ViewControllerPtr viewController) override;
        void DismissViewController(ViewControllerPtr) override { requests.push_back("Dismiss"); }

        // Runs the oldest pending completion on a thread of its own (joined); false when none.
        bool CompleteNext();
        void CompleteAll();
        size_t Count(const std::string& prefix) const;

    private:
        void Keep(std::function<void()> completion) { pending.push_back(std::move(completion)); }
    };

    // What the probes heard, one line a call.
    std::vector<std::string>& Heard();
    // The social platform's own log lines.
    std::vector<std::string>& ManagedLog();
    managed::Delegate* BoolProbe();
    managed::Delegate* TextProbe();
    managed::Delegate* ArrayProbe(const char* interfaceName);
    // A bool probe that, on its first call, queues a score result for the plain bool probe.
    managed::Delegate* RequeueProbe();
    managed::Array* LastArray();
    std::string Text(managed::String* text);
    managed::String* Str(const char* text);
    managed::Array* Strings(std::initializer_list<const char*> items);

    // The bridge on the double (or on no platform), the social platform as at start, the queue empty.
    class GameCenterBridgeTest : public ScriptComponentTest
    {
    protected:
        GameCenterBridgeTest();
        void SetUp() override;
        void TearDown() override;
        // Drains one queued result, as one frame does.
        void Frame() { ExecuteGameCenterCallback(); }
        void Frames(int n)
        {
            for (int i = 0; i < n; ++i)
                Frame();
        }
        void UseNoPlatform() { SetGameServicePlatform(nullptr); }
        void SignIn();  // the double signed in, the managed local user populated

        PlatformDouble platform;

    private:
        TestGfxDevice m_Device{8};
    };
}
