// The emitter's particles drawn as copies of the sample's "Quad" mesh (--emitter-mesh). In the test's
// own process the player started on that bundle as main starts it (headless, on Mesa) loads the
// emitter's renderer in Mesh mode with the quad as its mesh, and draws the same picture whether
// instancing is left on or switched off on the renderer. The real player's frame 40 shows the mesh
// particles where the billboard sample shows its particles, each particle's quad twice as wide as a
// billboard. The engine starts once per process, so this runs in a process of its own with one
// player for its tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "AppShell/Tests/BackBufferPicture.h"
#include "AppShell/Tests/ParticleSampleCheck.h"
#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    WiredPlayer* s_MeshParticlePlayer = nullptr;

    ::testing::Environment* const s_MeshParticleEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_TEST_BUNDLES "/EmitterMeshOneScene", s_MeshParticlePlayer));

    ParticleSystemRenderer* EmitterRenderer()
    {
        GameObject* emitter = FindGameObjectByName("Emitter");
        EXPECT_NE(nullptr, emitter) << "level0 has no Emitter";
        return emitter != nullptr ? emitter->QueryComponent<ParticleSystemRenderer>() : nullptr;
    }

    // Renders the on-screen cameras as the player's frame does, then reads the back buffer back;
    // the frame's draw counters are kept when asked for.
    BackBufferPicture MeshParticleRenderAndRead(GfxDeviceStats* stats = nullptr)
    {
        GetGfxDevice().ResetFrameStats();
        GetRenderManager()->RenderDisplayCameras(0);
        if (stats != nullptr)
            *stats = GetGfxDevice().GetFrameStats();
        return ReadBackBufferPicture();
    }

    // Texels that differ by more than a rounding step.
    size_t MeshParticleDifferingTexels(const BackBufferPicture& a, const BackBufferPicture& b)
    {
        size_t differing = 0;
        for (size_t i = 0; i + 3 < a.pixels.size() && i + 3 < b.pixels.size(); i += 4)
            for (size_t c = 0; c < 3; ++c)
                if (std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])) > 2)
                {
                    ++differing;
                    break;
                }
        return differing;
    }
}

TEST(MeshParticleSampleTest, TheEmittersRendererDrawsTheQuadMeshWithInstancingLeftOn)
{
    ASSERT_NE(nullptr, s_MeshParticlePlayer);
    ParticleSystemRenderer* renderer = EmitterRenderer();
    ASSERT_NE(nullptr, renderer);
    const ParticleRendererSettings& settings = renderer->GetSettings();
    EXPECT_EQ(kParticleRenderMesh, settings.m_RenderMode);
    EXPECT_TRUE(settings.m_EnableGPUInstancing);
    ASSERT_NE(nullptr, renderer->GetResolvedMesh(0)) << "the quad was not resolved";
    EXPECT_STREQ("Quad", renderer->GetResolvedMesh(0)->GetName());
    EXPECT_EQ(nullptr, renderer->GetResolvedMesh(1));
}

// A few frames in, the emitter's burst is in the air. Its picture is drawn twice without a frame
// between (the particles stay where they are): as loaded, with instancing on, where the quad is drawn
// once for all particles by one instanced draw, and with instancing switched off on the renderer,
// which rebuilds its layout and draws each particle's copy of the quad without any instanced draw.
// The pictures are the same (no texel's channel more than 2 apart: the copies' colours are rounded
// to bytes per vertex), and both show particles: hiding the emitter changes the picture.
TEST(MeshParticleSampleTest, TheMeshParticlesDrawTheSamePixelsInstancedAndNot)
{
    ASSERT_NE(nullptr, s_MeshParticlePlayer);
    ParticleSystemRenderer* renderer = EmitterRenderer();
    ASSERT_NE(nullptr, renderer);
    for (int frame = 0; frame < 4; ++frame)
        s_MeshParticlePlayer->Controller().DisplayLink()->Fire();
    ParticleSystem* system = renderer->GetParticleSystem();
    ASSERT_NE(nullptr, system);
    system->SyncJobs(true);
    ASSERT_GT(system->GetStore().GetParticleCount(), 0u) << "no particle emitted yet";

    renderer->GetWritableSettings().m_EnableGPUInstancing = true;
    renderer->InvalidateVertexLayout();
    ASSERT_TRUE(renderer->CanUseGPUInstancing()) << "the particle shader has no instancing variant";
    GfxDeviceStats instancedStats, copiesStats;
    const BackBufferPicture instanced = MeshParticleRenderAndRead(&instancedStats);
    renderer->GetWritableSettings().m_EnableGPUInstancing = false;
    renderer->InvalidateVertexLayout();
    const BackBufferPicture copies = MeshParticleRenderAndRead(&copiesStats);
    EXPECT_FALSE(renderer->CanUseGPUInstancing());
    EXPECT_EQ(1, instancedStats.instancedBatchedDrawCalls) << "the particles were not drawn instanced";
    EXPECT_EQ(0, copiesStats.instancedBatchedDrawCalls);
    // The same number of calls: the copies go out in one chunk draw, the instances in one draw.
    EXPECT_EQ(copiesStats.drawCalls, instancedStats.drawCalls);
    renderer->GetWritableSettings().m_EnableGPUInstancing = true;
    renderer->InvalidateVertexLayout();

    renderer->GetGameObject().SetActive(false);
    const BackBufferPicture hidden = MeshParticleRenderAndRead();
    renderer->GetGameObject().SetActive(true);

    ASSERT_GT(instanced.width, 0);
    ASSERT_EQ(instanced.pixels.size(), copies.pixels.size());
    EXPECT_EQ(0u, MeshParticleDifferingTexels(instanced, copies)) << "instanced and per-particle copies differ";
    EXPECT_GT(MeshParticleDifferingTexels(instanced, hidden), 0u) << "no mesh particle drawn";
}

// Frame 40 of the real player: the mesh particles lie where the billboard sample's particles lie (in
// and below the emitter's band, red to blue without green), and a quad twice a billboard's width
// covers more of the picture.
TEST(MeshParticleProcessTest, FrameFortyShowsTheQuadParticlesWiderThanTheBillboards)
{
    const SavedFrame meshes = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/EmitterMeshOneScene", 40, "mesh-particles");
    const SavedFrame billboards = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/EmitterOneScene", 40, "mesh-particles-billboards");
    const SavedFrame plain = RunPlayerSavingFrame(VELTO_TEST_BUNDLES "/SampleOneSceneTall", 40, "mesh-particles-plain");
    for (const SavedFrame* frame : {&meshes, &billboards, &plain})
        ASSERT_TRUE(frame->read) << frame->run.output;
    EXPECT_EQ(0, meshes.run.exitCode) << meshes.run.output;

    const std::vector<ParticlePixel> meshPixels = ParticlePixelsAgainstPlain(meshes, plain);
    const std::vector<ParticlePixel> billboardPixels = ParticlePixelsAgainstPlain(billboards, plain);
    ASSERT_FALSE(billboardPixels.empty());
    ASSERT_FALSE(meshPixels.empty()) << "no mesh particle drawn\n" << meshes.run.output;
    EXPECT_GT(meshPixels.size(), billboardPixels.size() * 3 / 2) << "the quads are no wider than billboards";
    size_t solid = 0, below = 0;
    for (const ParticlePixel& p : meshPixels)
    {
        // Within the band's width (and a quad's reach past it), never above the emitter.
        EXPECT_LE(std::fabs(p.x), 1.6f) << p.x << ", " << p.y;
        EXPECT_LE(p.y, 2.6f) << p.x << ", " << p.y;
        if (p.y < 1.7f)
            ++below;
        if (SolidParticle(p))
            ++solid;
    }
    EXPECT_GT(below, 0u) << "no mesh particle has fallen below the band";
    EXPECT_GT(solid, 0u) << "no pixel shows a particle's own red-to-blue colour";
}
