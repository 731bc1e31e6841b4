// The player started on the sample bundle with its emitter as main starts it (no test doubles) loads
// level0's "Quad" with its mesh filter and mesh renderer: the renderer has the filter's mesh, the mesh
// was uploaded when it woke, and preparing the render nodes of the renderer gives one node that draws
// the quad. The real cull of the "Main Camera" lists the quad, and preparing the culled nodes gives
// its node. The "Emitter" loads with its particle system's stored settings and modules. The engine
// starts once per process, so this runs in a process of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // One player for this file's tests, launched and activated only (the sample's script moves on to its
    // second scene a frame later), terminated after the last test.
    WiredPlayer* s_QuadPlayer = nullptr;

    class SampleQuadPlayerEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            if (!RunSelectsTestsOf({TestFileName(__FILE__)}))
                return;
            s_QuadPlayer = new WiredPlayer(VELTO_EMITTER_BUNDLE);
            s_QuadPlayer->Controller().DidFinishLaunching();
            s_QuadPlayer->Application().PostEvent(kShellEventBecomeActive);
            ASSERT_TRUE(s_QuadPlayer->Application().ProcessPending());
            ASSERT_TRUE(s_QuadPlayer->Controller().Flags().appReady);
        }
        void TearDown() override
        {
            if (s_QuadPlayer == nullptr)
                return;
            EXPECT_TRUE(s_QuadPlayer->Terminate());
            delete s_QuadPlayer;
            s_QuadPlayer = nullptr;
        }
    };
    ::testing::Environment* const s_QuadEnvironment = ::testing::AddGlobalTestEnvironment(new SampleQuadPlayerEnvironment);
}

TEST(SampleQuadTest, TheQuadLoadsWithItsFilterAndRendererUploadsAndGivesOneRenderNode)
{
    GameObject* quad = FindGameObjectByName("Quad");
    ASSERT_NE(nullptr, quad) << "level0 has no Quad";
    MeshFilter* filter = quad->QueryComponent<MeshFilter>();
    MeshRenderer* renderer = quad->QueryComponent<MeshRenderer>();
    ASSERT_NE(nullptr, filter);
    ASSERT_NE(nullptr, renderer);
    Mesh* mesh = filter->GetSharedMesh();
    ASSERT_NE(nullptr, mesh);
    EXPECT_STREQ("Quad", mesh->GetName());
    EXPECT_EQ(mesh, renderer->GetCachedMesh());
    EXPECT_EQ(1, renderer->GetMaterialCount());
    EXPECT_TRUE(renderer->IsInScene());
    ASSERT_NE(nullptr, mesh->GetMeshBuffers());
    EXPECT_NE(nullptr, mesh->GetMeshBuffers()->vertexFormat) << "the mesh was not uploaded when it woke";
    EXPECT_NE(nullptr, mesh->GetMeshBuffers()->indexBuffer);
    EXPECT_EQ(0, mesh->GetDirtyFlags() & (kMeshVerticesDirty | kMeshIndicesDirty));

    SceneNode record;
    record.renderer = renderer;
    int32_t visible = 0;
    RenderNodeSceneList scenes[kRenderNodeListCount];
    RenderNodeVisibleList lists[kRenderNodeListCount];
    scenes[1].count = 1;
    scenes[1].nodes = &record;
    lists[1].indices = &visible;
    lists[1].count = 1;
    RenderNodeQueue queue(kMemTempAlloc);
    (void)PrepareRenderNodesForCamera(scenes, lists, nullptr, 0, queue);
    ASSERT_EQ(1, queue.GetNodeCount());
    EXPECT_EQ(mesh->GetMeshID(), queue.GetNode(0).meshID);
    EXPECT_NE(nullptr, queue.GetNode(0).drawCallback);
    EXPECT_EQ(renderer->GetInstanceID(), queue.GetNode(0).rendererInstanceID);
    queue.ReleaseNodes();

    // The main camera's cull lists the quad among its visible nodes, and the culled nodes prepared
    // give the quad's render node.
    GameObject* cameraObject = FindGameObjectByName("Main Camera");
    ASSERT_NE(nullptr, cameraObject);
    Camera* camera = cameraObject->QueryComponent<Camera>();
    ASSERT_NE(nullptr, camera);
    {
        CullResults results;
        camera->Cull(results);
        results.WaitForAllJobs();
        int found = 0;
        for (int i = 0; i < kSceneCullingListCount; ++i)
            for (int v = 0; v < results.output.visible[i].size; ++v)
            {
                const RendererSceneNode& node = results.groups[i].nodes[results.output.visible[i].items[v]];
                if (node.renderer != nullptr && node.renderer->GetBaseRenderer() == renderer)
                    ++found;
            }
        EXPECT_EQ(1, found) << "the main camera's cull does not list the quad";
        SharedSceneRenderData* data = CullResults::GetOrCreateSharedSceneRenderData(results);
        ASSERT_NE(nullptr, data);
        int nodes = 0;
        for (int n = 0; n < data->queue.GetNodeCount(); ++n)
            if (data->queue.GetNode(n).rendererInstanceID == renderer->GetInstanceID())
            {
                ++nodes;
                EXPECT_EQ(mesh->GetMeshID(), data->queue.GetNode(n).meshID);
                EXPECT_NE(nullptr, data->queue.GetNode(n).drawCallback);
            }
        EXPECT_EQ(1, nodes);
    }
}

// The emitter's particle system, read by the engine's own class: the settings the content builder
// gave it (its emission: 20 a second and one burst of 30 at 0), the rest at their defaults, and the
// modules' switches as a new system has them.
TEST(SampleQuadTest, TheEmitterLoadsWithItsParticleSystemsStoredSettings)
{
    GameObject* emitter = FindGameObjectByName("Emitter");
    ASSERT_NE(nullptr, emitter) << "level0 has no Emitter";
    EXPECT_TRUE(emitter->IsActive());
    Transform* transform = emitter->QueryComponent<Transform>();
    ASSERT_NE(nullptr, transform);
    EXPECT_EQ(Vector3f(0, 2, -1), transform->GetPosition());
    ParticleSystem* system = emitter->QueryComponent<ParticleSystem>();
    ASSERT_NE(nullptr, system) << "the Emitter has no particle system";
    EXPECT_EQ(emitter, &system->GetGameObject());

    const PlaybackSettings& settings = system->GetSettings();
    EXPECT_TRUE(settings.looping);
    EXPECT_FLOAT_EQ(3.0f, settings.lengthInSec);
    EXPECT_FALSE(settings.autoRandomSeed);
    EXPECT_EQ(12345u, settings.randomSeed);
    EXPECT_FLOAT_EQ(1.0f, settings.simulationSpeed);
    EXPECT_FALSE(settings.prewarm);
    EXPECT_TRUE(settings.playOnAwake);
    EXPECT_EQ(0, settings.stopAction);
    EXPECT_EQ(0, settings.moveWithTransform);
    EXPECT_EQ(1, settings.scalingMode);
    EXPECT_EQ(kMinMaxCurveScalar, settings.startDelay.GetMode());
    EXPECT_EQ(0.0f, settings.startDelay.scalar);

    const ParticleModuleBlock& modules = system->GetModules();
    const InitialModule& initial = modules.initial;
    EXPECT_TRUE(initial.enabled);
    const struct
    {
        const char* name;
        const MinMaxCurve& curve;
        float value;
    } constants[] = {{"startLifetime", initial.startLifetime, 1.0f},
                     {"startSpeed", initial.startSpeed, 0.5f},
                     {"startSize", initial.startSize, 0.15f},
                     {"gravityModifier", initial.gravityModifier, 0.5f},
                     {"startRotation", initial.startRotation, 0.0f}};
    for (const auto& c : constants)
    {
        EXPECT_EQ(kMinMaxCurveScalar, c.curve.GetMode()) << c.name;
        EXPECT_FLOAT_EQ(c.value, c.curve.scalar) << c.name;
        EXPECT_FLOAT_EQ(c.value, c.curve.Evaluate(0.5f, 0.5f)) << c.name;
    }
    EXPECT_EQ(500, initial.maxNumParticles);
    EXPECT_FALSE(initial.size3D);
    EXPECT_FALSE(initial.rotation3D);
    // The shape: an edge of radius 1 along x, unturned, placing at random along it.
    const ShapeModule& shape = modules.shape;
    EXPECT_TRUE(shape.enabled);
    EXPECT_EQ(kShapeSingleSidedEdge, shape.type);
    EXPECT_FLOAT_EQ(1.0f, shape.radius.value);
    EXPECT_EQ(MultiModeParameter::kModeRandom, shape.radius.mode);
    EXPECT_EQ(Vector3f(0, 0, 0), shape.m_Rotation);
    EXPECT_EQ(Vector3f(1, 1, 1), shape.m_Scale);
    EXPECT_FALSE(shape.alignToDirection);
    EXPECT_TRUE(modules.emission.enabled);
    const EmissionModule& emission = modules.emission;
    EXPECT_EQ(kMinMaxCurveScalar, emission.rateOverTime.GetMode());
    EXPECT_FLOAT_EQ(20.0f, emission.rateOverTime.scalar);
    EXPECT_EQ(0.0f, emission.rateOverDistance.scalar);
    ASSERT_EQ(1, emission.m_BurstCount);
    EXPECT_EQ(0.0f, emission.m_Bursts[0].time);
    EXPECT_EQ(kMinMaxCurveScalar, emission.m_Bursts[0].countCurve.GetMode());
    EXPECT_FLOAT_EQ(30.0f, emission.m_Bursts[0].countCurve.scalar);
    EXPECT_EQ(1, emission.m_Bursts[0].cycleCount);
    EXPECT_FALSE(modules.trail.enabled);
    EXPECT_FALSE(modules.lights.enabled);
    EXPECT_FALSE(modules.inheritVelocity.enabled);
}
