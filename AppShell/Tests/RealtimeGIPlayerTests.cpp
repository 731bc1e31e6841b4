// The player started in this process on the realtime GI sample, on Mesa: after a few frames the kit
// has solved the room on its workers, the atlas's irradiance texture is uploaded, the scene's
// lightmap settings publish the atlas's three textures, and the light probes read the coefficients
// the kit writes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Testing/Harness/FreshProcess.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/GI/Enlighten/GIManager.h"
#include "Runtime/Graphics/Mesh/Renderers/LightingSettings.h"
#include "Runtime/Graphics/Texture/Texture2D.h"

TEST(RealtimeGIPlayerTest, TheRoomsAtlasIsUploadedAndPublishedWithTheProbeCoefficients)
{
    RunInFreshProcess([&] {
        WiredPlayer player(VELTO_TEST_BUNDLES "/RealtimeGI");
        ASSERT_TRUE(player.LaunchAndRunOneFrame());
        EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
        ASSERT_NE(nullptr, manager);
        ASSERT_TRUE(GetGISettings().IsRealtimeGIEnabled()) << "the built-in pipeline supports realtime GI";
        // Frames until the kit's first solve was uploaded. The kit is fed at least every fifth frame; a
        // frame that finds it still solving does nothing, so each frame waits (a while at most) for the
        // solve the previous one started.
        for (int frame = 0; frame < 60 && manager->m_TextureUploadCount == 0; ++frame)
        {
            player.Controller().DisplayLink()->Fire();
            for (int wait = 0; wait < 500 && manager->m_UpdateManager != nullptr && manager->m_UpdateManager->IsUpdateBusy(); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_GT(manager->m_TextureUploadCount, 0);
        ASSERT_EQ(1u, manager->m_AtlasTextures.size());
        const AtlasTextureSet& set = *manager->m_AtlasTextures.begin()->second;
        Texture2D* irradiance = set.GetTexture(0);
        ASSERT_NE(nullptr, irradiance);
        EXPECT_TRUE(irradiance->IsUploaded());
        EXPECT_NE(0, set.valid[0]);

        const LightmapSettings* settings = GetLightmapSettings();
        ASSERT_NE(nullptr, settings);
        ASSERT_NE(nullptr, settings->GetSharedData());
        ASSERT_EQ(1, settings->GetSharedData()->m_RealtimeLightmapTextureCount);
        const LightmapRecord& published = settings->GetSharedData()->m_RealtimeLightmapTextures[0];
        // The records hold the textures' device ids, as drawing reads them.
        EXPECT_NE(0, published.colorTextureID);
        EXPECT_EQ(GetLightmapTextureID(irradiance), published.colorTextureID);
        EXPECT_EQ(GetLightmapTextureID(set.GetTexture(1)), published.directionTextureID);
        EXPECT_NE(nullptr, set.GetTexture(2));
        EXPECT_EQ(GetLightmapTextureID(set.GetTexture(2)), published.shadowMaskTextureID);

        const LightProbes* probes = settings->GetLightProbes();
        ASSERT_NE(nullptr, probes);
        EXPECT_EQ(&manager->m_ProbeSHOutput, probes->GetRealtimeCoefficients());
        EXPECT_EQ(size_t(probes->GetProbeCount()), manager->m_ProbeSHOutput.size());

        EXPECT_TRUE(player.Terminate());
    });
}
