// The player started in this process on the realtime GI sample, on Mesa: the room's albedo is
// rendered through the materials' meta passes into its system's texture data (red on the wall's
// texels, white on the floor's) and applied, the scene's realtime light reached the kit, and the sky
// was sent.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Testing/Harness/FreshProcess.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Runtime/GI/Enlighten/GIDataCache.h"
#include "Runtime/GI/Enlighten/GIManager.h"
#include "Runtime/Graphics/Mesh/Renderers/LightingSettings.h"

TEST(RealtimeGIInputsPlayerTest, TheRoomsAlbedoIsRenderedAndAppliedAndItsLightAndSkyAreSent)
{
    RunInFreshProcess([&] {
        WiredPlayer player(VELTO_TEST_BUNDLES "/RealtimeGI");
        ASSERT_TRUE(player.LaunchAndRunOneFrame());
        EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
        ASSERT_NE(nullptr, manager);
        for (int frame = 0; frame < 60 && (manager->m_AlbedoApplyCount == 0 || !manager->m_PendingAlbedoApplies.empty()); ++frame)
        {
            player.Controller().DisplayLink()->Fire();
            for (int wait = 0; wait < 500 && manager->m_UpdateManager != nullptr && manager->m_UpdateManager->IsUpdateBusy(); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_GT(manager->m_AlbedoApplyCount, 0);
        EXPECT_TRUE(manager->m_PendingMaterialRenders.empty());
        EXPECT_TRUE(manager->m_PendingAlbedoApplies.empty());

        // Over the scene's systems: the wall's texels come out red, the floor's white.
        ASSERT_FALSE(manager->m_Systems.empty());
        int red = 0, white = 0;
        for (const auto& system : manager->m_Systems)
        {
            RadiosityData* data = manager->m_DataCache.FindRadiosityData(manager->m_GuidToHash[system.first]);
            ASSERT_NE(nullptr, data);
            int32_t width = 0, height = 0;
            ASSERT_TRUE(data->GetAlbedoTextureSize(width, height));
            const uint8_t* texels = static_cast<const uint8_t*>(data->GetAlbedoTextureData());
            ASSERT_NE(nullptr, texels);
            for (int i = 0; i < width * height; ++i)
            {
                const uint8_t* t = texels + size_t(i) * 4;
                red += t[0] > 180 && t[1] < 80 && t[2] < 80 ? 1 : 0;
                white += t[0] > 180 && t[1] > 180 && t[2] > 180 ? 1 : 0;
            }
        }
        EXPECT_GT(red, 0);
        EXPECT_GT(white, 0);

        EXPECT_EQ(1u, manager->m_Lights.size()) << "the sample's directional light";
        EXPECT_TRUE(manager->m_EnvironmentSource[0] != 0 || manager->m_EnvironmentSource[1] != 0);

        EXPECT_TRUE(player.Terminate());
    });
}
