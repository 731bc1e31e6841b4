// Mesh particles drawn instanced on the Metal device, in the test's own process: the player started
// on the --emitter-mesh bundle with the Metal framework there (as --graphics-api metal starts it),
// headless over the recording Metal layer. The layer draws nothing, so what is checked is its record
// of the frame: the draws and their instance counts. The engine starts once per process, so this
// runs in a process of its own with one player for its tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppShell/Tests/MetalRecordTestSupport.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Objects/GameObject.h"

namespace metalinstancing
{
    WiredPlayer* s_Player = nullptr;
    ::testing::Environment* const s_Environment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_TEST_BUNDLES "/EmitterMeshOneScene", s_Player, MetalPlayerSteps()));

    // The draw lines of the last committed buffer that presented a drawable.
    std::vector<std::string> LastFrameDraws()
    {
        std::vector<std::string> draws;
        for (const std::string& line : LastPresentedBufferLines())
            if (IsMetalDrawLine(line))
                draws.push_back(line);
        return draws;
    }
}

// With the burst in the air, the frame draws the quad once for all particles: one indexed draw of the
// quad's six indices with one instance per particle, the frame's particle count. Switched off on the renderer, the particles'
// copies of the quad go out in one draw of one instance, as many indices as the copies hold. Neither
// frame fails the layer's validation.
TEST(MetalMeshParticles, TheQuadIsDrawnOnceWithAnInstancePerParticle)
{
    ASSERT_NE(nullptr, metalinstancing::s_Player);
    ASSERT_EQ(4, metalinstancing::s_Player->Controller().RenderingAPI());
    GameObject* emitter = FindGameObjectByName("Emitter");
    ASSERT_NE(nullptr, emitter);
    ParticleSystemRenderer* renderer = emitter->QueryComponent<ParticleSystemRenderer>();
    ASSERT_NE(nullptr, renderer);
    ASSERT_TRUE(renderer->CanUseGPUInstancing()) << "the particle shader has no instancing variant on Metal";

    RunMetalFrames(*metalinstancing::s_Player, 4);
    ParticleSystem* system = renderer->GetParticleSystem();
    ASSERT_NE(nullptr, system);
    system->SyncJobs(true);
    const long particles = long(system->GetStore().GetParticleCount());
    ASSERT_GT(particles, 1) << "the burst has not been emitted";
    const std::vector<std::string> instanced = metalinstancing::LastFrameDraws();
    int instancedDraws = 0;
    for (const std::string& line : instanced)
        if (MetalDrawInstanceCount(line) > 1)
        {
            ++instancedDraws;
            EXPECT_NE(std::string::npos, line.find("indexCount:6 ")) << line;
            EXPECT_EQ(particles, MetalDrawInstanceCount(line)) << line;
        }
    EXPECT_EQ(1, instancedDraws) << JoinedRecordLines(instanced);

    renderer->GetWritableSettings().m_EnableGPUInstancing = false;
    renderer->InvalidateVertexLayout();
    RunMetalFrames(*metalinstancing::s_Player, 1);
    const std::vector<std::string> copies = metalinstancing::LastFrameDraws();
    renderer->GetWritableSettings().m_EnableGPUInstancing = true;
    renderer->InvalidateVertexLayout();
    ASSERT_FALSE(copies.empty());
    for (const std::string& line : copies)
        EXPECT_LE(MetalDrawInstanceCount(line), 1) << line;
    EXPECT_EQ(instanced.size(), copies.size()) << JoinedRecordLines(instanced) << "against\n" << JoinedRecordLines(copies);
    EXPECT_TRUE(VeltoGetMetalDevice()->ValidationFailures().empty()) << JoinedRecordLines(VeltoGetMetalDevice()->ValidationFailures());
}
