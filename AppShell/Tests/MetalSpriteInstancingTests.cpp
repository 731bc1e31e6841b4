// The sprite sample drawn instanced on the Metal device, in the test's own process: the player
// started on the sprite sample with the Metal framework there (as --graphics-api metal starts it),
// headless over the recording Metal layer. The layer draws nothing, so what is checked is its record
// of the frame: the draws, their instance counts and the per-instance buffer bound for them. The
// engine starts once per process, so this runs in a process of its own with one player for its tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppShell/MetalFramework.h"
#include "AppShell/MetalHelper.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/Material/Material.h"

namespace metalspriteinstancing
{
    WiredPlayer* s_Player = nullptr;

    class MetalSpriteInstancingEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            if (!RunSelectsTestsOf({TestFileName(__FILE__)}))
                return;
            SetMetalFrameworkPresent(true);
            s_Player = new WiredPlayer(VELTO_SPRITE_SAMPLE_BUNDLE);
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
    ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new MetalSpriteInstancingEnvironment);

    // The lines of the last committed buffer that presented a drawable, after the given frames.
    std::vector<std::string> FrameLines(int frames)
    {
        for (int i = 0; i < frames; ++i)
            s_Player->Controller().DisplayLink()->Fire();
        WaitForRenderWorker();
        VeltoGetMetalDevice()->WaitUntilIdle();
        const std::vector<mtl::CommandBufferRecord> records = VeltoGetMetalDevice()->RecentRecords();
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            for (const std::string& line : it->lines)
                if (line.find("presentDrawable:") != std::string::npos)
                    return it->lines;
        return {};
    }

    bool IsDraw(const std::string& line) { return line.find("drawIndexedPrimitives:") != std::string::npos || line.find("drawPrimitives:") != std::string::npos; }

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

// As the bundle has it, the sprite material's instancing is on: the plain, mirrored and tinted
// sprites, which share the sprite's mesh, go out as one draw of three instances, with the vertex
// stage's per-instance buffer bound at index 15 before it; the quad and the sliced sprite are one
// draw of one instance each. With instancing switched off on the material, the four sprites are one
// dynamic batch: two draws, none of several instances. No frame fails the layer's validation.
TEST(MetalSpriteInstancing, TheSpritesSharingAMeshAreOneDrawOfThreeInstances)
{
    ASSERT_NE(nullptr, metalspriteinstancing::s_Player);
    ASSERT_EQ(4, metalspriteinstancing::s_Player->Controller().RenderingAPI());
    GameObject* plain = FindGameObjectByName("Sprite Plain");
    ASSERT_NE(nullptr, plain);
    SpriteRenderer* renderer = plain->QueryComponent<SpriteRenderer>();
    ASSERT_NE(nullptr, renderer);
    Material* material = PPtr<Material>(renderer->GetMaterial(0)).Resolve();
    ASSERT_NE(nullptr, material);
    ASSERT_TRUE(material->GetEnableInstancingVariants());

    const std::vector<std::string> instanced = metalspriteinstancing::FrameLines(2);
    std::vector<std::string> draws;
    int instancedDraw = -1;
    for (size_t i = 0; i < instanced.size(); ++i)
        if (metalspriteinstancing::IsDraw(instanced[i]))
        {
            draws.push_back(instanced[i]);
            if (metalspriteinstancing::InstanceCount(instanced[i]) > 1)
                instancedDraw = int(i);
        }
    EXPECT_EQ(3u, draws.size()) << metalspriteinstancing::Joined(instanced);
    ASSERT_GE(instancedDraw, 0) << "no draw of several instances\n" << metalspriteinstancing::Joined(instanced);
    EXPECT_EQ(3, metalspriteinstancing::InstanceCount(instanced[size_t(instancedDraw)])) << instanced[size_t(instancedDraw)];
    bool boundBefore = false;
    for (int i = instancedDraw - 1; i >= 0 && !metalspriteinstancing::IsDraw(instanced[size_t(i)]); --i)
        boundBefore = boundBefore || (instanced[size_t(i)].find("setVertexBuffer:") != std::string::npos &&
                                      instanced[size_t(i)].find("atIndex:15") != std::string::npos);
    EXPECT_TRUE(boundBefore) << "the per-instance buffer is not bound for the instanced draw\n" << metalspriteinstancing::Joined(instanced);

    material->SetEnableInstancingVariants(false);
    const std::vector<std::string> batched = metalspriteinstancing::FrameLines(1);
    material->SetEnableInstancingVariants(true);
    int batchedDraws = 0;
    for (const std::string& line : batched)
        if (metalspriteinstancing::IsDraw(line))
        {
            ++batchedDraws;
            EXPECT_LE(metalspriteinstancing::InstanceCount(line), 1) << line;
        }
    EXPECT_EQ(2, batchedDraws) << metalspriteinstancing::Joined(batched);
    EXPECT_TRUE(VeltoGetMetalDevice()->ValidationFailures().empty()) << metalspriteinstancing::Joined(VeltoGetMetalDevice()->ValidationFailures());
}
