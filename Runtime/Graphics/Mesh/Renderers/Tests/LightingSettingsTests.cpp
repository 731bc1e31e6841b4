// The global-illumination settings queries and the scene renderers' collection.
#include <algorithm>
#include <vector>

#include "Runtime/Graphics/Mesh/Renderers/LightingSettings.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderersServices.h"
#include "Runtime/Graphics/Mesh/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderers/Tests/MeshRenderersTestSupport.h"

namespace
{
    // Each test may install its own services table, whose function pointers and returned objects
    // belong to that test. TearDown resets the table before the base fixture tears down, so no
    // answer carries over into the next test.
    class LightingSettingsTest : public MeshRenderersFixture
    {
    protected:
        void TearDown() override
        {
            ResetMeshRenderersServices();
            MeshRenderersFixture::TearDown();
        }
        static void AnswerRealtime(bool answer)
        {
            MeshRenderersServices services;
            // Neither lambda captures anything, so both convert to the same plain function pointer
            // type and can share one conditional expression. With answer true, only the realtime
            // bake type is reported as supported.
            services.isLightmapBakeTypeSupported = answer ? [](int type) { return type == kLightmapBakeTypeRealtime; } : [](int) { return false; };
            InstallMeshRenderersServices(services);
        }
    };

    TEST_F(LightingSettingsTest, RealtimeGINeedsThePipelinesAnswer)
    {
        GISettings settings;
        EXPECT_EQ(1.0f, settings.m_BounceScale);
        EXPECT_TRUE(settings.m_EnableBakedLightmaps);
        EXPECT_TRUE(settings.m_EnableRealtimeLightmaps);
        EXPECT_FALSE(settings.IsRealtimeGIEnabled()) << "no pipeline answers";
        EXPECT_FALSE(settings.UsesRealtimeEnvironmentLighting());

        AnswerRealtime(true);
        EXPECT_TRUE(settings.IsRealtimeGIEnabled());
        struct Row
        {
            bool baked;
            uint32_t mode;
            bool expected;
        };
        // Realtime GI stays on for all three rows. Baked lightmaps together with mode 1 give
        // false; switching the baked ones off, or choosing mode 0, gives true.
        for (const Row& row : {Row{true, 1, false}, Row{false, 1, true}, Row{true, 0, true}})
        {
            settings.m_EnableBakedLightmaps = row.baked;
            settings.m_EnvironmentLightingMode = row.mode;
            EXPECT_EQ(row.expected, settings.UsesRealtimeEnvironmentLighting()) << row.baked << " " << row.mode;
        }
        settings.m_EnableRealtimeLightmaps = false;
        EXPECT_FALSE(settings.IsRealtimeGIEnabled());
        AnswerRealtime(false);
        settings.Init();
        EXPECT_FALSE(settings.IsRealtimeGIEnabled());
    }

    TEST_F(LightingSettingsTest, WithoutLightmapSettingsTheDefaultsAreKept)
    {
        GISettings& settings = GetGISettings();
        // Repeated calls return the same object, not a copy.
        EXPECT_EQ(&settings, &GetGISettings());
        EXPECT_EQ(1.0f, settings.m_AlbedoBoost);
        // Static, so the lambda below can return its address without a capture and still convert
        // to a function pointer.
        static GISettings scene;
        scene.m_AlbedoBoost = 2;
        MeshRenderersServices services;
        services.getLightmapGISettings = [] { return &scene; };
        InstallMeshRenderersServices(services);
        EXPECT_EQ(2.0f, GetGISettings().m_AlbedoBoost);
    }

    TEST_F(LightingSettingsTest, AssetRenderersAreNotCollected)
    {
        Renderer* inScene = AddComponent<SkinnedMeshRenderer>(*NewGameObject("scene"));
        Renderer* asset = AddComponent<SkinnedMeshRenderer>(*NewGameObject("asset"));
        // Both renderers are built alike, so this flag alone decides which one is collected.
        Object::SetPersistentFlag(asset, true);
        std::vector<Renderer*> renderers;
        CollectSceneRenderers(renderers);
        EXPECT_NE(renderers.end(), std::find(renderers.begin(), renderers.end(), inScene));
        EXPECT_EQ(renderers.end(), std::find(renderers.begin(), renderers.end(), asset));
        // Put back, so both objects reach the fixture's teardown in the same state.
        Object::SetPersistentFlag(asset, false);
    }
}
