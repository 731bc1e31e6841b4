// Mesh particles drawn instanced on the Metal device, in the test's own process: the player started
// on the --emitter-mesh bundle with the Metal framework there (as --graphics-api metal starts it),
// headless over the recording Metal layer. The layer draws nothing, so what is checked is its record
// of the frame: the draws and their instance counts. The engine starts once per process, so this
// runs in a process of its own with one player for its tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppShell/MetalFramework.h"
#include "AppShell/MetalHelper.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/GameObject.h"

namespace metalinstancing
{
    WiredPlayer* s_Player = nullptr;

    class MetalInstancingEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            if (!RunSelectsTestsOf({TestFileName(__FILE__)}))
                return;
            SetMetalFrameworkPresent(true);
            s_Player = new WiredPlayer(VELTO_TEST_BUNDLES "/EmitterMeshOneScene");
            ASSERT_TRUE(s_Player->LaunchAndRunOneFrame());
        }
        void TearDown() override
        {
            if (s_Player == nullptr)
                return;
            EXPECT_TRUE(s_Player->Terminate());
            delete s_Player;
            s_Player = nullptr;
        }
    };
    ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new MetalInstancingEnvironment);

    void RunFrames(int count)
    {
        for (int i = 0; i < count; ++i)
            s_Player->Controller().DisplayLink()->Fire();
        WaitForRenderWorker();
        VeltoGetMetalDevice()->WaitUntilIdle();
    }

    // The draw lines of the last committed buffer that presented a drawable.
    std::vector<std::string> LastFrameDraws()
    {
        const std::vector<mtl::CommandBufferRecord> records = VeltoGetMetalDevice()->RecentRecords();
        for (auto it = records.rbegin(); it != records.rend(); ++it)
        {
            bool presents = false;
            std::vector<std::string> draws;
            for (const std::string& line : it->lines)
            {
                presents = presents || line.find("presentDrawable:") != std::string::npos;
                if (line.find("drawIndexedPrimitives:") != std::string::npos || line.find("drawPrimitives:") != std::string::npos)
                    draws.push_back(line);
            }
            if (presents)
                return draws;
        }
        return {};
    }

    // The instance count a draw line records (0 when it names none).
    long InstanceCount(const std::string& line)
    {
        const size_t at = line.find("instanceCount:");
        return at == std::string::npos ? 0 : std::stol(line.substr(at + 14));
    }

    std::string Joined(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += "   " + line + "\n";
        return text;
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

    metalinstancing::RunFrames(4);
    ParticleSystem* system = renderer->GetParticleSystem();
    ASSERT_NE(nullptr, system);
    system->SyncJobs(true);
    const long particles = long(system->GetStore().GetParticleCount());
    ASSERT_GT(particles, 1) << "the burst has not been emitted";
    const std::vector<std::string> instanced = metalinstancing::LastFrameDraws();
    int instancedDraws = 0;
    for (const std::string& line : instanced)
        if (metalinstancing::InstanceCount(line) > 1)
        {
            ++instancedDraws;
            EXPECT_NE(std::string::npos, line.find("indexCount:6 ")) << line;
            EXPECT_EQ(particles, metalinstancing::InstanceCount(line)) << line;
        }
    EXPECT_EQ(1, instancedDraws) << metalinstancing::Joined(instanced);

    renderer->GetWritableSettings().m_EnableGPUInstancing = false;
    renderer->InvalidateVertexLayout();
    metalinstancing::RunFrames(1);
    const std::vector<std::string> copies = metalinstancing::LastFrameDraws();
    renderer->GetWritableSettings().m_EnableGPUInstancing = true;
    renderer->InvalidateVertexLayout();
    ASSERT_FALSE(copies.empty());
    for (const std::string& line : copies)
        EXPECT_LE(metalinstancing::InstanceCount(line), 1) << line;
    EXPECT_EQ(instanced.size(), copies.size()) << metalinstancing::Joined(instanced) << "against\n" << metalinstancing::Joined(copies);
    EXPECT_TRUE(VeltoGetMetalDevice()->ValidationFailures().empty()) << metalinstancing::Joined(VeltoGetMetalDevice()->ValidationFailures());
}
