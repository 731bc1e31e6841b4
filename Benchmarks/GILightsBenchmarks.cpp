// The realtime GI step's light and environment updates on unchanged frames: 256 realtime point lights
// and an unchanged environment, against computing those 256 light hashes alone (expected at most
// 1.3x their time, since unchanged frames send nothing).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "Benchmarks/BestRateReporter.h"
#include "Runtime/Camera/LightTypes.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/GI/Enlighten/GIInputHashes.h"
#include "Runtime/GI/Enlighten/GIInputUpdates.h"
#include "Runtime/GI/Enlighten/GIManager.h"
#include "Runtime/GI/Enlighten/GIRealtimeLights.h"
#include "Runtime/Graphics/Mesh/Renderers/LightingSettings.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderersServices.h"
#include "Runtime/Misc/Settings/SettingsLayer.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    const int kGILightsBenchCount = 256;

    class GILightsBenchEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideLightClassImplementation();
            ProvideSettingsClassImplementations();
        }
    };

    std::vector<Light*> s_GILightsBenchLights;
    EnlightenRuntimeManager* s_GILightsBenchManager = nullptr;

    Light* GILightsBenchLight(int index)
    {
        GameObject* go = CreateObjectOfType<GameObject>();
        Object* transform = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
        transform->Reset();
        go->AddComponentInternal(static_cast<Component*>(transform));
        static_cast<Transform*>(transform)->SetPosition(Vector3f(float(index % 16), 2.0f, float(index / 16)));
        Light* light = CreateObjectOfType<Light>();
        light->Reset();
        light->GetSharedLightData()->m_Type = kLightPoint;
        go->AddComponentInternal(light);
        light->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        go->SetActive(true);
        return light;
    }

    // The manager's light and environment updates of one frame.
    void BM_GIUnchangedLightsFrame(benchmark::State& state)
    {
        for (auto _ : state)
        {
            UpdateEnvironment(*s_GILightsBenchManager);
            UpdateLights(*s_GILightsBenchManager);
        }
        benchmark::DoNotOptimize(s_GILightsBenchManager->m_Lights.contentHash);
    }

    void BM_GILightHashesAlone(benchmark::State& state)
    {
        for (auto _ : state)
            for (Light* light : s_GILightsBenchLights)
            {
                Hash128 hash = HashLight(*light);
                benchmark::DoNotOptimize(hash);
            }
    }
}

BENCHMARK(BM_GIUnchangedLightsFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_GILightHashesAlone)->Unit(benchmark::kMicrosecond)->Repetitions(5);

int main(int argc, char** argv)
{
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    benchmark::Initialize(&argc, argv);
    GILightsBenchEnvironment environment;
    environment.SetUp();
    CreateLightManager();
    // The built-in pipeline supports every bake type; the scene runs realtime GI.
    MeshRenderersServices renderers = GetMeshRenderersServices();
    renderers.isLightmapBakeTypeSupported = [](int) { return true; };
    InstallMeshRenderersServices(renderers);
    GetGISettings().m_EnableRealtimeLightmaps = true;
    for (int i = 0; i < kGILightsBenchCount; ++i)
        s_GILightsBenchLights.push_back(GILightsBenchLight(i));
    // No kit: the first frame records the lights, and unchanged frames would call none anyway.
    EnlightenRuntimeManager manager;
    s_GILightsBenchManager = &manager;
    UpdateLights(manager);
    if (manager.m_Lights.size() != size_t(kGILightsBenchCount))
    {
        std::printf("expected %d realtime lights, found %zu\n", kGILightsBenchCount, manager.m_Lights.size());
        return 1;
    }

    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double frame = reporter.BestWallSeconds("BM_GIUnchangedLightsFrame"), hashes = reporter.BestWallSeconds("BM_GILightHashesAlone");
    if (frame > 0 && hashes > 0)
    {
        const double ratio = frame / hashes;
        std::printf("GI frame with 256 unchanged realtime lights and an unchanged environment / their 256 light hashes alone: %.2fx the "
                    "time (%s the 1.3x limit)\n",
                    ratio, ratio <= 1.3 ? "within" : "beyond");
    }
    benchmark::Shutdown();
    return 0;
}
