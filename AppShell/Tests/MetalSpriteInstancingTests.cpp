// The sprite sample drawn instanced on the Metal device, in the test's own process: the player
// started on the sprite sample with the Metal framework there (as --graphics-api metal starts it),
// headless over the recording Metal layer. The layer draws nothing, so what is checked is its record
// of the frame: the draws, their instance counts and the per-instance buffer bound for them. The
// engine starts once per process, so this runs in a process of its own with one player for its tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppShell/Tests/MetalRecordTestSupport.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/Material/Material.h"

namespace metalspriteinstancing
{
    WiredPlayer* s_Player = nullptr;
    ::testing::Environment* const s_Environment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SPRITE_SAMPLE_BUNDLE, s_Player, MetalPlayerSteps()));

    // The lines of the last committed buffer that presented a drawable, after the given frames.
    std::vector<std::string> FrameLines(int frames)
    {
        RunMetalFrames(*s_Player, frames);
        return LastPresentedBufferLines();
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
        if (IsMetalDrawLine(instanced[i]))
        {
            draws.push_back(instanced[i]);
            if (MetalDrawInstanceCount(instanced[i]) > 1)
                instancedDraw = int(i);
        }
    EXPECT_EQ(3u, draws.size()) << JoinedRecordLines(instanced);
    ASSERT_GE(instancedDraw, 0) << "no draw of several instances\n" << JoinedRecordLines(instanced);
    EXPECT_EQ(3, MetalDrawInstanceCount(instanced[size_t(instancedDraw)])) << instanced[size_t(instancedDraw)];
    bool boundBefore = false;
    for (int i = instancedDraw - 1; i >= 0 && !IsMetalDrawLine(instanced[size_t(i)]); --i)
        boundBefore = boundBefore || (instanced[size_t(i)].find("setVertexBuffer:") != std::string::npos &&
                                      instanced[size_t(i)].find("atIndex:15") != std::string::npos);
    EXPECT_TRUE(boundBefore) << "the per-instance buffer is not bound for the instanced draw\n" << JoinedRecordLines(instanced);

    material->SetEnableInstancingVariants(false);
    const std::vector<std::string> batched = metalspriteinstancing::FrameLines(1);
    material->SetEnableInstancingVariants(true);
    int batchedDraws = 0;
    for (const std::string& line : batched)
        if (IsMetalDrawLine(line))
        {
            ++batchedDraws;
            EXPECT_LE(MetalDrawInstanceCount(line), 1) << line;
        }
    EXPECT_EQ(2, batchedDraws) << JoinedRecordLines(batched);
    EXPECT_TRUE(VeltoGetMetalDevice()->ValidationFailures().empty()) << JoinedRecordLines(VeltoGetMetalDevice()->ValidationFailures());
}
