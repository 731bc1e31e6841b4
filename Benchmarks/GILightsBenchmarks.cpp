// The realtime GI step's light and environment updates on unchanged frames: 256 realtime point lights
// and an unchanged environment, against computing those 256 light hashes alone (expected at most
// 1.3x their time, since unchanged frames send nothing).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/GILightsBenchmarks.h"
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

    // The engine's core, the object model, 256 realtime point lights and a manager without a kit
    // (unchanged frames would call none anyway) that has seen them once; made on first use, so the
    // kit's benchmarks of this binary run without them. False when the lights are not all realtime.
    bool GILightsBenchSetUp()
    {
        static int s_State = 0;  // 0 not made, 1 ready, -1 failed
        if (s_State != 0)
            return s_State > 0;
        s_State = -1;
        if (!StartEngine(EngineStartProfile::kCore))
            return false;
        static GILightsBenchEnvironment s_Environment;
        s_Environment.SetUp();
        CreateLightManager();
        // The built-in pipeline supports every bake type; the scene runs realtime GI.
        MeshRenderersServices renderers = GetMeshRenderersServices();
        renderers.isLightmapBakeTypeSupported = [](int) { return true; };
        InstallMeshRenderersServices(renderers);
        GetGISettings().m_EnableRealtimeLightmaps = true;
        for (int i = 0; i < kGILightsBenchCount; ++i)
            s_GILightsBenchLights.push_back(GILightsBenchLight(i));
        s_GILightsBenchManager = new EnlightenRuntimeManager();
        UpdateLights(*s_GILightsBenchManager);
        if (s_GILightsBenchManager->m_Lights.size() != size_t(kGILightsBenchCount))
            return false;
        s_State = 1;
        return true;
    }

    // The manager's light and environment updates of one frame.
    void BM_GIUnchangedLightsFrame(benchmark::State& state)
    {
        if (!GILightsBenchSetUp())
        {
            state.SkipWithError("the 256 lights are not all realtime GI lights");
            return;
        }
        for (auto _ : state)
        {
            UpdateEnvironment(*s_GILightsBenchManager);
            UpdateLights(*s_GILightsBenchManager);
        }
        benchmark::DoNotOptimize(s_GILightsBenchManager->m_Lights.contentHash);
    }

    void BM_GILightHashesAlone(benchmark::State& state)
    {
        if (!GILightsBenchSetUp())
        {
            state.SkipWithError("the 256 lights are not all realtime GI lights");
            return;
        }
        for (auto _ : state)
            for (Light* light : s_GILightsBenchLights)
            {
                Hash128 hash = HashLight(*light);
                benchmark::DoNotOptimize(hash);
            }
    }
}

BENCHMARK(BM_GIUnchangedLightsFrame)->Unit(benchmark::kMicrosecond)->Repetitions(10);
BENCHMARK(BM_GILightHashesAlone)->Unit(benchmark::kMicrosecond)->Repetitions(10);

void ReportGILightsBenchmarks(const BestRateReporter& reporter)
{
    const double frame = reporter.BestWallSeconds("BM_GIUnchangedLightsFrame"), hashes = reporter.BestWallSeconds("BM_GILightHashesAlone");
    const double ratio = MeasuredRatio(frame, hashes);
    if (std::isfinite(ratio))
    {
        std::printf("GI frame with 256 unchanged realtime lights and an unchanged environment / their 256 light hashes alone: %.2fx the "
                    "time\n",
                    ratio);
    }
    ReportGoal("GILights", ratio, 1.3, GoalBound::kAtMost);
}
