// PlayerTests.SceneWalker, on the game bundle's "Driver" (--driver SceneWalker): it keeps its game
// object across loads and, from the launch scene, loads each scene of the build by index in order
// (single mode, completing next frame), waits two frames in each and logs
// "scene <index> <name>: <root names>" (the active scene's roots in their order, separated by ", ",
// itself left out), then quits after the last. A scene that has not become active 120 frames after
// its load was asked for is logged as "SceneWalker: scene <index> did not load" and ends the walk.
#include "Testing/PlayerScripts/SceneWalkerScript.h"

#include <string>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/SceneLoading/RuntimeSceneManager.h"
#include "Runtime/Transform/Transform.h"

namespace PlayerTests
{
    namespace
    {
        class SceneWalker : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Index;   // the build index walked to
            int32_t m_Frames;  // frames since it was asked for
        };

        constexpr int32_t kSceneWalkerWaitFrames = 2;
        constexpr int32_t kSceneWalkerGiveUpFrames = 120;

        void SceneWalkerLog(const std::string& line) { VeltoEngine::Debug_Log(managed::StringNew(line.c_str())); }

        void SceneWalkerAwake(SceneWalker* self)
        {
            self->m_Index = 0;
            self->m_Frames = 0;
            VeltoEngine::Object_DontDestroyOnLoad(VeltoEngine::Component_get_gameObject(self));
        }

        void SceneWalkerUpdate(SceneWalker* self)
        {
            ++self->m_Frames;
            RuntimeScene* scene = GetSceneManager().GetActiveScene();
            const bool arrived = scene != nullptr && scene->GetBuildIndex() == self->m_Index;
            if (!arrived)
            {
                if (self->m_Frames >= kSceneWalkerGiveUpFrames)
                {
                    SceneWalkerLog("SceneWalker: scene " + std::to_string(self->m_Index) + " did not load");
                    VeltoEngine::Application_Quit();
                }
                return;
            }
            if (self->m_Frames != kSceneWalkerWaitFrames)
                return;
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
            SceneWalkerLog("scene " + std::to_string(self->m_Index) + " " + scene->GetName().c_str() + ": " + names);
            if (self->m_Index + 1 >= VeltoEngine::SceneManager_get_sceneCountInBuildSettings())
            {
                VeltoEngine::Application_Quit();
                return;
            }
            ++self->m_Index;
            self->m_Frames = 0;
            (void)VeltoEngine::SceneManager_LoadSceneAsyncNameIndexInternal(nullptr, self->m_Index, false, true);
        }
    }

    void DeclareSceneWalkerScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<SceneWalker>(image, "PlayerTests", "SceneWalker", ClassOf<VeltoEngine::MonoBehaviour>());
        script.Field("m_Index", &SceneWalker::m_Index, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Frames", &SceneWalker::m_Frames, kFieldPrivate | kFieldNotSerialized);
        script.InstanceMethod<&SceneWalkerAwake>("Awake", kMethodPrivate);
        script.InstanceMethod<&SceneWalkerUpdate>("Update", kMethodPrivate);
    }
}
