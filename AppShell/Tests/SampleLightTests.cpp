// The player started on the sample bundle as main starts it lists the sample's directional light,
// culls it as the main camera's main light, and applies the scene's render settings: fog off and a
// flat black ambient, so the ambient probe is zero. The engine starts once per process, so this runs
// in a process of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Testing/Harness/FreshProcess.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightingLayer.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/ShaderLightValues.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"

namespace
{
    Vector4f Builtin(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
        return GetGfxDevice().GetBuiltinParamValues().GetVector(index);
    }
}

TEST(SampleLightTest, ThePlayerListsTheSunCullsItAsTheMainLightAndAppliesFogAndAmbient)
{
    RunInFreshProcess([&] {
        WiredPlayer player(VELTO_SAMPLE_ONE_SCENE_BUNDLE);
        ASSERT_TRUE(player.LaunchAndRunOneFrame());

        LightManager* manager = GetLightManager();
        ASSERT_NE(nullptr, manager);
        ASSERT_EQ(1, manager->Count());
        Light* sun = manager->First();
        EXPECT_STREQ("Directional Light", sun->GetGameObject().GetName());
        EXPECT_EQ(kLightDirectional, sun->GetLightData().m_Type);
        EXPECT_EQ(sun, manager->FindMainLight(true));
        EXPECT_EQ(Vector4f(0, 0, 1, 0), sun->GetLightData().m_LightVectors.Position());  // its direction, +Z

        RenderSettings* settings = GetRenderSettings();
        ASSERT_NE(nullptr, settings);
        EXPECT_FALSE(settings->m_Fog);
        EXPECT_EQ(kAmbientFlat, settings->m_AmbientMode);
        for (float coefficient : settings->GetAmbientProbeForRendering().sh)
            EXPECT_EQ(0.0f, coefficient);
        EXPECT_EQ(Vector4f(10000, 10000, 10000, 10000), Builtin("velto_FogStart"));
        EXPECT_EQ(Vector4f(20000, 20000, 20000, 20000), Builtin("velto_FogEnd"));
        ASSERT_NE(nullptr, GetGlobalPassContext());
        for (int keyword : {17, 18, 19})
            EXPECT_FALSE(GetGlobalPassContext()->keywords.IsEnabled(keyword));

        // The main camera's cull runs light culling after its scene culling: the sun is its main light.
        std::vector<Object*> cameras;
        Object::CollectObjectsOfType(TYPEOF(Camera), cameras, false);
        ASSERT_EQ(1u, cameras.size());
        Camera& camera = *static_cast<Camera*>(cameras[0]);
        CullResults results;
        camera.Cull(results);
        EXPECT_TRUE(results.visibleLights.hasMainLight);
        ASSERT_EQ(1, results.visibleLights.runCounts[kRunDirectional]);
        EXPECT_EQ(kLightDirectional, results.visibleLights.lights[0].type);

        // The forward base pass of an object lit by it carries its colour and reversed direction.
        ActiveLightList lights;
        CullLightsForCamera(MakeLightCullingParameters(results), nullptr, lights);
        ASSERT_EQ(1, lights.directionalCount);
        EXPECT_EQ(sun->GetSharedLightData(), lights.lights[0].lightData);
        ObjectLightRecord record;
        const LightCandidate candidate{0, 1.0f};
        SelectLightsForObject(record, &candidate, 1, lights, 0, Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0), true, 0, 4);
        EXPECT_EQ(0, record.mainLight);
        SetForwardBaseLights(record, lights, GetGfxDevice().GetBuiltinParamValues(), GetGlobalPassContext()->keywords, nullptr, 0, 0);
        EXPECT_EQ(Vector4f(0, 0, -1, 0), Builtin("_WorldSpaceLightPos0"));
        EXPECT_EQ(Vector4f(1, 1, 1, 1), Builtin("_LightColor0"));
        lights.Clear();

        EXPECT_TRUE(player.Terminate());
    });
}
