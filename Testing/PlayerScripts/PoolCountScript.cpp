// PlayerTests.PoolCountScript, on the game bundle's "Driver" (--driver PoolCountScript): it keeps its
// game object across loads and every 50 frames logs the prefab pool's instance counts, idle (summed
// over its idle records) and active (summed over its active records): "PoolCount frame <frame>:
// idle <idle> active <active>", or "PoolCount frame <frame>: no pool".
#include "Testing/PlayerScripts/PoolCountScript.h"

#include <string>

#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        class PoolCountScript : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Frames;
        };

        int32_t PoolCountSum(managed::ListObject* records)
        {
            int32_t sum = 0;
            for (int32_t i = 0; i < playmanaged::Count(records); ++i)
                if (PoolRecord* record = playmanaged::At<PoolRecord*>(records, i))
                    sum += PoolRecord_Count(record);
            return sum;
        }

        void PoolCountAwake(PoolCountScript* self)
        {
            self->m_Frames = 0;
            VeltoEngine::Object_DontDestroyOnLoad(VeltoEngine::Component_get_gameObject(self));
        }

        void PoolCountUpdate(PoolCountScript* self)
        {
            if (++self->m_Frames % kPoolCountEveryFrames != 0)
                return;
            std::string line = kPoolCountPrefix + std::to_string(self->m_Frames) + ": ";
            if (PrefabPool* pool = PrefabPoolInstance())
                line += "idle " + std::to_string(PoolCountSum(pool->idleRecords)) + " active " + std::to_string(PoolCountSum(pool->activeRecords));
            else
                line += "no pool";
            VeltoEngine::Debug_Log(managed::StringNew(line.c_str()));
        }
    }

    void DeclarePoolCountScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<PoolCountScript>(image, "PlayerTests", "PoolCountScript", ClassOf<VeltoEngine::MonoBehaviour>());
        script.Field("m_Frames", &PoolCountScript::m_Frames, kFieldPrivate | kFieldNotSerialized);
        script.InstanceMethod<&PoolCountAwake>("Awake", kMethodPrivate);
        script.InstanceMethod<&PoolCountUpdate>("Update", kMethodPrivate);
    }
}
