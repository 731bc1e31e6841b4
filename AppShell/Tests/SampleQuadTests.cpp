// The player started on the sample bundle as main starts it (no test doubles) loads level0's "Quad"
// with its mesh filter and mesh renderer: the renderer has the filter's mesh, the mesh was uploaded
// when it woke, and preparing the render nodes of the renderer gives one node that draws the quad.
// The engine starts once per process, so this runs in its own executable.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    GameObject* FindGameObject(const char* name)
    {
        std::vector<Object*> objects;
        Object::CollectObjectsOfType(TYPEOF(GameObject), objects, false);
        for (Object* object : objects)
            if (std::strcmp(object->GetName(), name) == 0)
                return static_cast<GameObject*>(object);
        return nullptr;
    }
}

TEST(SampleQuadTest, TheQuadLoadsWithItsFilterAndRendererUploadsAndGivesOneRenderNode)
{
    WiredPlayer player(VELTO_SAMPLE_BUNDLE);
    // Launched and activated only: the sample's script moves on to its second scene a frame later.
    player.Controller().DidFinishLaunching();
    player.Application().PostEvent(kShellEventBecomeActive);
    ASSERT_TRUE(player.Application().ProcessPending());
    ASSERT_TRUE(player.Controller().Flags().appReady);

    GameObject* quad = FindGameObject("Quad");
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

    EXPECT_TRUE(player.Terminate());
}
