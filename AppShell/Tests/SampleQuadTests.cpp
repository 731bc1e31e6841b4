// The player started on the sample bundle as main starts it (no test doubles) loads level0's "Quad"
// with its mesh filter and mesh renderer: the renderer has the filter's mesh, the mesh was uploaded
// when it woke, and preparing the render nodes of the renderer gives one node that draws the quad.
// The real cull of the "Main Camera" lists the quad, and preparing the culled nodes gives its node.
// The engine starts once per process, so this runs in its own executable.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Objects/GameObject.h"

TEST(SampleQuadTest, TheQuadLoadsWithItsFilterAndRendererUploadsAndGivesOneRenderNode)
{
    WiredPlayer player(VELTO_SAMPLE_BUNDLE);
    // Launched and activated only: the sample's script moves on to its second scene a frame later.
    player.Controller().DidFinishLaunching();
    player.Application().PostEvent(kShellEventBecomeActive);
    ASSERT_TRUE(player.Application().ProcessPending());
    ASSERT_TRUE(player.Controller().Flags().appReady);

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

    EXPECT_TRUE(player.Terminate());
}
