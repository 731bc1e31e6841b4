// PlayerTests.SceneWalker, on the game bundle's "Driver" (--driver SceneWalker): it keeps its game
// object across loads and walks every scene of the build, two frames into each logging
// "scene <index> <name>: <root names>" (the active scene's roots in their order, separated by ", ",
// itself left out), and quits after the last. The first four it reaches as a user does, on a fresh
// home: the launch scene starts, its launcher opens "Tutorial", whose skip button the walker clicks
// (logging "SceneWalker: skipping the tutorial"), which leads to "Menu", where it clicks the lobby's
// play button once it shows ("SceneWalker: press at (x, y)"), which plays the first level, "TimedRun".
// Every later scene it loads by its build index (single mode, completing next frame): the second and
// the third levels' scenes open from the lobby only once runs have unlocked them, and the menu's
// shortcuts to them and to the transfer test scene, like the sound and log viewer test scenes, have
// no button a user could press, so no user reaches them on a fresh home. A scene that has not
// become active kSceneWalkerGiveUpFrames after the walker asked for it (or, for the four a user
// reaches, clicked its way there) is logged as "SceneWalker: scene <index> did not load" and ends
// the walk.
#include "Testing/PlayerScripts/SceneWalkerScript.h"

#include <string>
#include <string_view>

#include "GameScripts/Game/Core/GameNames.h"

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/SceneLoading/RuntimeSceneManager.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"

namespace PlayerTests
{
    namespace
    {
        class SceneWalker : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Step;     // the place in the walk of the scene walked to
            int32_t m_Frames;   // frames since it was asked for
            int32_t m_Arrived;  // frames it has been active
            int32_t m_Skip;     // the tutorial's skip button: 0 not clicked, 1 pressed, 2 released
            int32_t m_Play;     // the lobby's play button: frames it has shown, then -1 pressed, -2 released
        };

        // The build indices in the walk's order: the launch, the tutorial, the menu and the first
        // level as a user comes to them, then the rest of the build by index.
        constexpr int32_t kSceneWalkerUserSteps = 4;
        constexpr int32_t kSceneWalkerOrder[] = {0, 2, 1, 3, 4, 5, 6, 7, 8};
        static_assert(sizeof(kSceneWalkerOrder) / sizeof(kSceneWalkerOrder[0]) == size_t(GameNames::kBuildSceneCount));
        static_assert(std::string_view(GameNames::kBuildScenes[0]) == GameNames::kLaunchScene &&
                      std::string_view(GameNames::kBuildScenes[1]) == GameNames::kMenuScene &&
                      std::string_view(GameNames::kBuildScenes[2]) == GameNames::kTutorialScene &&
                      std::string_view(GameNames::kBuildScenes[3]) == GameNames::kTimedRunScene);
        constexpr int32_t kSceneWalkerWaitFrames = 2;
        constexpr int32_t kSceneWalkerGiveUpFrames = 900;
        // The lobby's play button (Testing/ContentBuilder/Game/GameContentMenu.h), pressed once it has
        // shown for this many frames (its page's fade is over by then).
        constexpr const char* kSceneWalkerPlayButton = "LobbyPlayButton";
        constexpr int32_t kSceneWalkerSettleFrames = 20;

        void SceneWalkerAwake(SceneWalker* self)
        {
            self->m_Step = 0;
            self->m_Frames = 0;
            self->m_Arrived = 0;
            self->m_Skip = 0;
            self->m_Play = 0;
            VeltoEngine::Object_DontDestroyOnLoad(VeltoEngine::Component_get_gameObject(self));
        }

        void SceneWalkerLogRoots(SceneWalker* self, RuntimeScene* scene)
        {
            dynamic_array<Transform*> roots(kMemTempAlloc);
            scene->GetRoots(roots);
            std::string names;
            for (Transform* root : roots)
            {
                const GameObject* go = root->GetGameObjectPtr();
                if (go == nullptr)
                    continue;
                names += (names.empty() ? "" : ", ") + std::string(go->GetName());
            }
            ScriptLog("scene " + std::to_string(kSceneWalkerOrder[self->m_Step]) + " " + scene->GetName().c_str() + ": " + names);
        }

        // The user's way on from the scene just logged: true once it has led there.
        bool SceneWalkerUserMove(SceneWalker* self, const std::string& name)
        {
            if (name == GameNames::kLaunchScene)
                return true;  // its launcher moves on by itself
            if (name == GameNames::kTutorialScene)
            {
                (void)SkipTheTutorial("SceneWalker", self->m_Skip);
                return self->m_Skip == 2;
            }
            if (name != GameNames::kMenuScene)
                return true;
            static ScreenRect s_Play;
            if (self->m_Play == -1)
            {
                PushMouse("SceneWalker", MouseEvent::Release, s_Play.CentreX(), s_Play.CentreY());
                self->m_Play = -2;
                return true;
            }
            VeltoEngine::GameObject* button = VeltoEngine::GameObject_Find(managed::StringNew(kSceneWalkerPlayButton));
            const bool shows = button != nullptr && VeltoEngine::GameObject_get_activeInHierarchy(button);
            self->m_Play = shows ? self->m_Play + 1 : 0;
            if (self->m_Play < kSceneWalkerSettleFrames || !FindScreenRect(kSceneWalkerPlayButton, s_Play))
                return false;
            PushMouse("SceneWalker", MouseEvent::Press, s_Play.CentreX(), s_Play.CentreY());
            self->m_Play = -1;
            return false;
        }

        void SceneWalkerUpdate(SceneWalker* self)
        {
            if (self->m_Step >= GameNames::kBuildSceneCount)
                return;
            ++self->m_Frames;
            RuntimeScene* scene = GetSceneManager().GetActiveScene();
            const bool arrived = scene != nullptr && scene->GetBuildIndex() == kSceneWalkerOrder[self->m_Step];
            if (!arrived)
            {
                self->m_Arrived = 0;
                if (self->m_Frames >= kSceneWalkerGiveUpFrames)
                {
                    LogAndQuit("SceneWalker: scene " + std::to_string(kSceneWalkerOrder[self->m_Step]) + " did not load");
                    self->m_Step = GameNames::kBuildSceneCount;
                }
                return;
            }
            ++self->m_Arrived;
            if (self->m_Arrived < kSceneWalkerWaitFrames)
                return;
            if (self->m_Arrived == kSceneWalkerWaitFrames)
                SceneWalkerLogRoots(self, scene);
            if (self->m_Step + 1 >= GameNames::kBuildSceneCount)
            {
                self->m_Step = GameNames::kBuildSceneCount;
                VeltoEngine::Application_Quit();
                return;
            }
            // The walk goes on from the next frame: where a user's move leads on, once it has.
            if (self->m_Step + 1 < kSceneWalkerUserSteps && !SceneWalkerUserMove(self, scene->GetName().c_str()))
                return;
            ++self->m_Step;
            self->m_Frames = 0;
            self->m_Arrived = 0;
            // The scenes no user reaches on a fresh home (see the header).
            if (self->m_Step >= kSceneWalkerUserSteps)
                (void)VeltoEngine::SceneManager_LoadSceneAsyncNameIndexInternal(nullptr, kSceneWalkerOrder[self->m_Step], false, true);
        }
    }

    void DeclareSceneWalkerScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<SceneWalker>(image, "PlayerTests", "SceneWalker", ClassOf<VeltoEngine::MonoBehaviour>());
        script.Field("m_Step", &SceneWalker::m_Step, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Frames", &SceneWalker::m_Frames, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Arrived", &SceneWalker::m_Arrived, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Skip", &SceneWalker::m_Skip, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Play", &SceneWalker::m_Play, kFieldPrivate | kFieldNotSerialized);
        script.InstanceMethod<&SceneWalkerAwake>("Awake", kMethodPrivate);
        script.InstanceMethod<&SceneWalkerUpdate>("Update", kMethodPrivate);
    }
}
