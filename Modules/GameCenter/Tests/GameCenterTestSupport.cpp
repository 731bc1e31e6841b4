/*
 * Supplies the probes, the platform double and the fixture on which the bridge tests run. The
 * environment registers the module's image and a small image of probe methods; delegates on those
 * methods write a text line for each call into a shared list. The double notes requests as text
 * and queues their completions, which CompleteNext runs on a separate thread. Results then wait in
 * the bridge's queue until a frame delivers them to a probe. The lists and flags are globals, so
 * SetUp clears them before each test.
 */
#include "Modules/GameCenter/Tests/GameCenterTestSupport.h"

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Modules/VeltoWebRequest/WebRequestLayer.h"
#include "Runtime/Export/Tests/ExportTestSupport.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"
#include "Testing/GameServiceServer/GameServiceServer.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Testing/Harness/EngineTestEnvironment.h"

namespace gcbridgetests
{
    namespace
    {
        // There is no lock on this list, so the probes have to run on the thread that reads it;
        // the thread tag in most lines makes a call from elsewhere visible.
        std::vector<std::string> g_Heard;
        managed::Array* g_LastArray = nullptr;
        // Set when DeclareProbes runs. ProbeMethod looks methods up on this class, so no probe
        // delegate can be made before that.
        managed::Class* g_ProbeClass = nullptr;
        bool g_Requeued = false;

        std::string ThreadTag() { return CurrentThreadIsMainThread() ? "main" : "other"; }
        void ProbeBool(bool value) { g_Heard.push_back(std::string("bool ") + (value ? "true" : "false") + " on " + ThreadTag()); }
        // A successful call without an error reads "text true <null> on main", because Text turns
        // a null string into "<null>".
        void ProbeText(bool value, managed::String* error) { g_Heard.push_back(std::string("text ") + (value ? "true " : "false ") + Text(error) + " on " + ThreadTag()); }
        void ProbeArray(managed::Array* array)
        {
            g_LastArray = array;
            // A null array and an empty one stay distinguishable: "array null on main" against
            // "array 0 on main".
            g_Heard.push_back((array == nullptr ? std::string("array null") : "array " + std::to_string(managed::ArrayGetLength(array))) + " on " + ThreadTag());
        }
        // Queues a new result from inside a callback, while the bridge is still delivering the
        // current one. The flag limits this to the first call; later calls only add their line,
        // which carries no thread tag.
        void ProbeRequeue(bool value)
        {
            g_Heard.push_back(std::string("requeue ") + (value ? "true" : "false"));
            if (!g_Requeued)
            {
                g_Requeued = true;
                ScriptingGCHandle handle;
                // The delegate is new and nothing else here refers to it, so a strong handle keeps
                // the collector from taking it while the result waits.
                handle.AcquireStrong(reinterpret_cast<ScriptingObjectPtr>(BoolProbe()));
                QueueCallbackResultWithInt("ScoreCallbackWrapper", handle, 1);
            }
        }

        void DeclareProbes(managed::Image* image)
        {
            using namespace managed;
            auto probes = DeclareDerivedClass(image, "GameCenterBridgeTests", "Probes", GetCoreClass("System", "Object"), kClassPublic | kClassAbstract);
            g_ProbeClass = probes.Get();
            probes.Method<&ProbeBool>("OnBool");
            probes.Method<&ProbeText>("OnText");
            // The C++ type managed::Array says nothing about the elements, so the parameter is
            // declared as System.Array. Delegate parameters are contravariant, which lets this one
            // method serve every element type ArrayProbe asks for.
            probes.Method<&ProbeArray>("OnArray").Param(0, GetCoreClass("System", "Array"));
            probes.Method<&ProbeRequeue>("OnRequeue");
        }

        // The managed log's engine call, as the system calls' layer would give it.
        std::vector<std::string> g_ManagedLog;
        // The message arrives as a pointer to the string reference, hence the dereference. The
        // first and last arguments are dropped, so only the text can be checked.
        void ManagedLogLine(int32_t, managed::String* const* message, managed::Object*) { g_ManagedLog.push_back(Text(*message)); }

        class GameCenterBridgeEnvironment : public ExportTestEnvironment
        {
        protected:
            void BeforeEngineClasses() override
            {
                ExportTestEnvironment::BeforeEngineClasses();
                ProvideTextureClassImplementations();
            }
            void AfterEngineClasses() override
            {
                // Web requests for the tests against the loopback service.
                if (GetFileSystem() == nullptr)
                    CreateFileSystem();
                // A job system may already exist. The flag remembers whether this environment made
                // it, so that TearDown destroys only its own.
                if (!IsJobQueueCreated())
                {
                    CreateJobSystem();
                    m_CreatedJobs = true;
                }
                InstallWebRequestLayer();
                VeltoWebRequestModuleInitialize();
                RegisterGameCenterModuleImage();
                managed::RegisterImageContents("GameCenterBridgeTests.dll", &DeclareProbes);
                ExportTestEnvironment::AfterEngineClasses();
            }

        public:
            void TearDown() override
            {
                // Undoes the setup in reverse: web requests first, then the base environment, and
                // the job system last, since it was there before the others.
                VeltoWebRequestModuleCleanup();
                ExportTestEnvironment::TearDown();
                if (m_CreatedJobs)
                    DestroyJobSystem();
            }

        private:
            bool m_CreatedJobs = false;
        };

        // The `1 in the name is the number of type parameters; given Boolean, the result is
        // Action<bool>.
        managed::Class* ActionOf(managed::Class* argument) { return managed::ClassInflate(managed::GetCoreClass("System", "Action`1"), &argument, 1); }
        // The -1 leaves the parameter count open, so OnBool with one parameter and OnText with two
        // are found the same way. Probe names must therefore stay unique.
        managed::Method* ProbeMethod(const char* name) { return managed::ClassGetMethodFromName(g_ProbeClass, name, -1); }
        managed::Class* ModuleClass(const char* nameSpace, const char* name)
        {
            return managed::ClassFromName(managed::ImageFromName(VeltoEngine::kGameCenterModuleImageName), nameSpace, name);
        }

        // Makes a square picture whose size tells its source: 20 for the local player's photo, 24
        // for another player's, 16 for an achievement.
        Image ImageOf(int32_t size)
        {
            Image image;
            image.width = image.height = size;
            image.png = MakeTestPng(size, size);
            return image;
        }
    }

    std::vector<std::string>& Heard() { return g_Heard; }
    std::vector<std::string>& ManagedLog() { return g_ManagedLog; }
    managed::Array* LastArray() { return g_LastArray; }

    std::string Text(managed::String* text)
    {
        if (text == nullptr)
            return "<null>";
        // The UTF-8 buffer belongs to the caller, so it is copied into the result before FreeText
        // releases it.
        char* utf8 = managed::StringToUtf8(text);
        std::string result = utf8;
        managed::FreeText(utf8);
        return result;
    }
    // Null passes through, so Strings can also build an array with null elements.
    managed::String* Str(const char* text) { return text == nullptr ? nullptr : managed::StringNew(text); }
    managed::Array* Strings(std::initializer_list<const char*> items)
    {
        managed::Array* array = managed::ArrayNew(managed::GetCoreClass("System", "String"), items.size());
        size_t i = 0;
        for (const char* item : items)
            managed::ArraySetRef(array, i++, Str(item));
        return array;
    }

    // The null target means the probe is called as a static method. Each call makes a new
    // delegate.
    managed::Delegate* BoolProbe() { return managed::DelegateNew(ActionOf(managed::GetCoreClass("System", "Boolean")), nullptr, ProbeMethod("OnBool")); }
    managed::Delegate* RequeueProbe() { return managed::DelegateNew(ActionOf(managed::GetCoreClass("System", "Boolean")), nullptr, ProbeMethod("OnRequeue")); }
    managed::Delegate* TextProbe()
    {
        // The order must match ProbeText's parameters: the bool first, then the string.
        managed::Class* arguments[] = {managed::GetCoreClass("System", "Boolean"), managed::GetCoreClass("System", "String")};
        return managed::DelegateNew(managed::ClassInflate(managed::GetCoreClass("System", "Action`2"), arguments, 2), nullptr, ProbeMethod("OnText"));
    }
    managed::Delegate* ArrayProbe(const char* interfaceName)
    {
        managed::Class* element = ModuleClass("VeltoEngine.SocialPlatforms", interfaceName);
        return managed::DelegateNew(ActionOf(managed::ArrayClassOf(element, 1)), nullptr, ProbeMethod("OnArray"));
    }

    // ---- The double ----
    void PlatformDouble::SetAuthenticateHandler(AuthenticateHandler h)
    {
        ++handlerInstalls;
        requests.push_back("SetAuthenticateHandler");
        handler = std::move(h);
    }
    void PlatformDouble::LoadLocalPlayerPhoto(ImageCompletion completion)
    {
        requests.push_back("LoadLocalPlayerPhoto");
        // The fail flag is read when the completion runs, not when the request is made, so a test
        // can still change it in between. The image and error are locals of the lambda, so the
        // receiver must copy whatever it wants to keep.
        Keep([this, completion] {
            Image image = ImageOf(20);
            Error error{"no photo"};
            fail ? completion(nullptr, &error) : completion(&image, nullptr);
        });
    }
    void PlatformDouble::LoadFriendPlayers(PlayersCompletion completion)
    {
        requests.push_back("LoadFriendPlayers");
        // This completion ignores the fail flag and always succeeds.
        Keep([this, completion] {
            std::vector<Player> list = players;
            completion(&list, nullptr);
        });
    }
    void PlatformDouble::LoadFriendIdentifiers(IdentifiersCompletion completion)
    {
        requests.push_back("LoadFriendIdentifiers");
        Keep([this, completion] {
            std::vector<std::string> ids;
            for (const Player& p : players)
                ids.push_back(p.playerID);
            completion(&ids, nullptr);
        });
    }
    void PlatformDouble::LoadPlayers(const std::vector<std::string>& identifiers, PlayersCompletion completion)
    {
        std::string line = "LoadPlayers";
        for (const std::string& id : identifiers)
            line += " " + id;
        requests.push_back(line);
        // The identifiers only shape the recorded line, such as "LoadPlayers p1 p2". The answer is
        // the whole players list, not filtered by them.
        Keep([this, completion] {
            std::vector<Player> list = players;
            Error error{"unknown players"};
            fail ? completion(nullptr, &error) : completion(&list, nullptr);
        });
    }
    void PlatformDouble::LoadPhoto(const Player& player, ImageCompletion completion)
    {
        requests.push_back("LoadPhoto " + player.playerID);
        Keep([completion] {
            Image image = ImageOf(24);
            completion(&image, nullptr);
        });
    }
    void PlatformDouble::LoadAchievementDescriptions(DescriptionsCompletion completion)
    {
        requests.push_back("LoadAchievementDescriptions");
        Keep([this, completion] {
            std::vector<AchievementDescription> list = descriptions;
            Error error{"descriptions failed"};
            fail ? completion(nullptr, &error) : completion(&list, nullptr);
        });
    }
    void PlatformDouble::LoadAchievementImage(const AchievementDescription& description, ImageCompletion completion)
    {
        requests.push_back("LoadAchievementImage " + description.identifier);
        // Worked out now because the description is a reference that may be gone when the
        // completion runs. Failure depends on this identifier alone, not on the fail flag, so one
        // list can mix good and broken images.
        const bool broken = description.identifier == "broken";
        Keep([completion, broken] {
            Image image = ImageOf(16);
            Error error{"no image"};
            broken ? completion(nullptr, &error) : completion(&image, nullptr);
        });
    }
    void PlatformDouble::LoadAchievements(AchievementsCompletion completion)
    {
        requests.push_back("LoadAchievements");
        Keep([this, completion] {
            std::vector<Achievement> list = achievements;
            Error error{"achievements failed"};
            fail ? completion(nullptr, &error) : completion(&list, nullptr);
        });
    }
    void PlatformDouble::ReportAchievements(const std::vector<Achievement>& reported, ErrorCompletion completion)
    {
        // Writes one line per achievement, so an empty list leaves no line but still queues one
        // completion. The percentage loses its fraction: a1 at 25.5 with a banner gives
        // "ReportAchievements a1 25 banner".
        for (const Achievement& a : reported)
            requests.push_back("ReportAchievements " + a.identifier + " " + std::to_string(int(a.percentComplete)) + (a.showsCompletionBanner ? " banner" : ""));
        Keep([completion] { completion(nullptr); });
    }
    void PlatformDouble::ResetAchievements(ErrorCompletion completion)
    {
        requests.push_back("ResetAchievements");
        Keep([completion] { completion(nullptr); });
    }
    void PlatformDouble::ReportScores(const std::vector<Score>& reported, ErrorCompletion completion)
    {
        // The quotes make an empty board name visible; 1234 on board1 gives "ReportScores 'board1'
        // 1234".
        for (const Score& s : reported)
            requests.push_back("ReportScores '" + s.leaderboardIdentifier + "' " + std::to_string(s.value));
        Keep([this, completion] {
            Error error{"report failed"};
            completion(fail ? &error : nullptr);
        });
    }
    void PlatformDouble::LoadScores(std::shared_ptr<Leaderboard> leaderboard, ScoresCompletion completion)
    {
        requests.push_back("LoadScores '" + leaderboard->identifier + "' scope " + std::to_string(leaderboard->timeScope) + " players " +
                           std::to_string(leaderboard->playerScope) + " from " + std::to_string(leaderboard->rangeLocation) + " count " +
                           std::to_string(leaderboard->rangeLength) + " filter " + std::to_string(leaderboard->playerIDs.size()));
        boards.push_back(leaderboard);
        // Stays true until the queued completion runs, so a test can look at the board in
        // mid-load. The lambda's shared pointer keeps the board alive until then.
        leaderboard->loading.store(true);
        Keep([this, leaderboard, completion] {
            std::vector<Score> list = scores;
            {
                // The completion runs on another thread, so the fields are written under the
                // board's lock. The block ends before the callback is called, because a callback
                // taking the same non-recursive mutex would otherwise deadlock.
                std::lock_guard<std::mutex> lock(leaderboard->mutex);
                leaderboard->title = "Best runs";
                leaderboard->maxRange = 7;
                if (!list.empty())
                    leaderboard->localPlayerScore = list[0];
            }
            // Cleared before the callback, which therefore sees a finished load.
            leaderboard->loading.store(false);
            Error error{"board failed"};
            // A failed load passes the scores together with the error, unlike the other loads,
            // which pass null in place of the result.
            fail ? completion(&list, &error) : completion(&list, nullptr);
        });
    }
    bool PlatformDouble::PresentViewController(ViewControllerPtr viewController)
    {
        requests.push_back(std::string("Present ") + (viewController->kind == ViewController::kSignIn ? "sign-in" : std::to_string(viewController->viewState)));
        presented.push_back(viewController);
        // The request is recorded even when the answer is false.
        return screens;
    }

    bool PlatformDouble::CompleteNext()
    {
        if (pending.empty())
            return false;
        // Taken out of the queue before it runs, so a completion that makes a further request can
        // add to the queue freely.
        std::function<void()> completion = std::move(pending.front());
        pending.pop_front();
        std::thread thread(completion);
        // Joining means the completion has fully ended when this returns, so the test can go
        // straight on to run frames.
        thread.join();
        return true;
    }
    void PlatformDouble::CompleteAll()
    {
        // Also runs completions that earlier ones add along the way, until the queue is empty.
        while (CompleteNext())
        {
        }
    }
    size_t PlatformDouble::Count(const std::string& prefix) const
    {
        size_t n = 0;
        // Matches by prefix, so "LoadAchievement" also counts the lines for descriptions and
        // images, while "LoadPhoto p1" counts requests for one player, plus any whose ID begins
        // with p1.
        for (const std::string& r : requests)
            n += r.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        return n;
    }

    // ---- The fixture ----
    GameCenterBridgeTest::GameCenterBridgeTest() : ScriptComponentTest({VeltoEngine::kGameCenterModuleImageName, "GameCenterBridgeTests.dll"}) {}

    void GameCenterBridgeTest::SetUp()
    {
        ScriptComponentTest::SetUp();
        SetRealGfxDevice(&m_Device);
        GetGraphicsCaps().maxTextureSize = 16384;
        // The test pictures have sides such as 20 and 24, which are not powers of two, so the
        // capabilities are set to support such textures.
        GetGraphicsCaps().features.npotSupport = 2;
        // The managed platform keeps its state in statics, which would otherwise carry over from
        // one test to the next.
        gc::GameCenterPlatform_ResetStaticState();
        ClearGameCenterCallbacks();
        SetGameServicePlatform(&platform);
        g_Heard.clear();
        g_LastArray = nullptr;
        g_Requeued = false;
        g_ManagedLog.clear();
        managed::AddInternalCall("VeltoEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&ManagedLogLine));
    }
    void GameCenterBridgeTest::TearDown()
    {
        // Drops results that were never delivered while the base fixture is still up. The double
        // and the device are then unset, as both are members that die with the fixture.
        ClearGameCenterCallbacks();
        SetGameServicePlatform(nullptr);
        SetRealGfxDevice(nullptr);
        ScriptComponentTest::TearDown();
    }
    void GameCenterBridgeTest::SignIn()
    {
        // Set before the call because the double answers IsAuthenticated from this flag.
        platform.signedIn = true;
        gc::GameCenterPlatform_AuthenticateWithError(nullptr, TextProbe());
        // Drops the lines heard so far, so a test's own first line is at index 0. The double's
        // request list is not cleared and still holds what sign-in asked for.
        g_Heard.clear();
    }
}

using gcbridgetests::GameCenterBridgeEnvironment;
VELTO_TEST_ENVIRONMENT(GameCenterBridgeEnvironment);
