// A canvas's per-frame batch update with real canvases and canvas renderers: a frame with nothing
// changed starts no job, a nested canvas takes one place in its parent's element stream, and a
// nested overlay canvas is drawn in the pixels of its own display.
#include <gtest/gtest.h>

#include <vector>

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasBatching.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/CanvasRendering.h"
#include "Modules/UI/Tests/CanvasBatchingTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

namespace canvas_batching_test
{
    class CanvasUpdateBatchesTest : public CanvasBatchingFixture
    {
    protected:
        void TearDown() override
        {
            // Roots go in the reverse order of creation, each with everything below it, which is
            // why children aren't recorded. A root that a test has already destroyed is no longer
            // found by its id and is skipped. This has to happen before the base fixture is taken
            // down.
            for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
                if (GameObject* go = static_cast<GameObject*>(FindRegisteredObject(*it)))
                    DestroyGameObjectHierarchy(*go);
            m_Roots.clear();
            CanvasBatchingFixture::TearDown();
        }

        // Builds an object with a plain transform and leaves it inactive, so callers can add and
        // set up components before they activate it. Only objects without a parent are noted for
        // the teardown.
        GameObject* NewObject(const char* name, GameObject* parent = nullptr)
        {
            GameObject* go = CreateObjectOfType<GameObject>();
            go->SetName(name);
            Transform* transform = CreateObjectOfType<Transform>();
            transform->Reset();
            go->AddComponentInternal(transform);
            if (parent != nullptr)
                EXPECT_TRUE(SetParent(*transform, static_cast<Transform*>(parent->GetTransformComponent()), 0));
            else
                m_Roots.push_back(go->GetInstanceID());
            return go;
        }

        // Attaches the component, gives it its default values and then announces it to its game
        // object. The message comes last so that whoever handles it sees a component that is
        // attached and reset.
        template<class T>
        T* Add(GameObject& go)
        {
            T* component = CreateObjectOfType<T>();
            go.AddComponentInternal(component);
            component->Reset();
            MessageData data;
            // The message carries an untyped pointer with its type next to it, so the pointer has
            // to be a Component pointer, as the type says, and not one to T.
            data.SetData(static_cast<Component*>(component), TYPEOF(Component));
            go.SendEngineMessage(kOnDidAddComponentMessage, data);
            return component;
        }

        Canvas* NewCanvas(const char* name, GameObject* parent = nullptr)
        {
            GameObject* go = NewObject(name, parent);
            Canvas* canvas = Add<Canvas>(*go);
            // World space is the starting mode, set before the object is activated. A test that
            // needs another mode changes it afterwards.
            canvas->SetRenderMode(kRenderModeWorldSpace);
            go->Activate();
            return canvas;
        }

        // An active renderer drawing a 10 x 10 quad at x with the material.
        CanvasRenderer* NewQuad(GameObject& parent, float x, Material* material)
        {
            GameObject* go = NewObject("Quad", &parent);
            CanvasRenderer* renderer = Add<CanvasRenderer>(*go);
            go->Activate();
            Mesh* mesh = CreateObjectOfType<Mesh>();
            mesh->Reset();
            const Vector3f positions[4] = {Vector3f(x, 0, 0), Vector3f(x, 10, 0), Vector3f(x + 10, 10, 0), Vector3f(x + 10, 0, 0)};
            EXPECT_TRUE(mesh->SetVertices(positions, 4));
            // Two triangles that share the diagonal from corner 0 to corner 2, hence the 6 indices
            // a single quad adds to a batch.
            const uint32_t indices[6] = {0, 1, 2, 2, 3, 0};
            mesh->SetSubMeshCount(1, false);
            EXPECT_TRUE(mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0));
            renderer->SetMesh(mesh);
            // The count is set first so that slot 0 exists when the material is put into it.
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(material, 0);
            return renderer;
        }

        Material* NewMaterial()
        {
            Material* material = CreateObjectOfType<Material>();
            material->Reset();
            return material;
        }

        // Instance ids instead of pointers, so the teardown can tell whether a root still exists
        // without touching a destroyed object.
        std::vector<int32_t> m_Roots;
    };

    TEST_F(CanvasUpdateBatchesTest, AFrameWithNothingChangedStartsNoJob)
    {
        Canvas* canvas = NewCanvas("Canvas");
        Material* material = NewMaterial();
        CanvasRenderer* renderer = NewQuad(canvas->GetGameObject(), 0, material);

        // The counter keeps running across tests, so the checks compare with its value at the
        // start, not with fixed numbers.
        const uint64_t before = GetCanvasBatchJobChainCount();
        UpdateCanvasBatches(*canvas, false);
        EXPECT_EQ(before + 1, GetCanvasBatchJobChainCount());
        // The jobs fill the batch output, so it may be read only after the wait.
        canvas->GetBatchOutput().WaitForJobs();
        EXPECT_EQ(1, canvas->GetBatchOutput().usedBatchCount);
        EXPECT_EQ(6u, canvas->GetBatchOutput().batches[0].range.indexCount);

        for (int frame = 0; frame < 3; ++frame)
            UpdateCanvasBatches(*canvas, false);
        // Three more frames leave the count at one chain, and the batch from the first frame is
        // still there to be drawn.
        EXPECT_EQ(before + 1, GetCanvasBatchJobChainCount());
        EXPECT_EQ(1, canvas->GetBatchOutput().usedBatchCount);

        // One colour change is enough to make the canvas dirty again, so the next update starts
        // exactly one more chain.
        renderer->SetColor(ColorRGBAf(1, 0, 0, 1));
        UpdateCanvasBatches(*canvas, false);
        EXPECT_EQ(before + 2, GetCanvasBatchJobChainCount());
        // Waits so that no job is still working on the canvas when the teardown destroys it.
        canvas->GetBatchOutput().WaitForJobs();
    }

    // Parent stream A, nested canvas (B), C: the nested canvas is one placeholder between A and C,
    // its own renderer numbered between theirs; the groups never merge A and C across it.
    TEST_F(CanvasUpdateBatchesTest, ANestedCanvasTakesOnePlaceInItsParentsStream)
    {
        Canvas* parent = NewCanvas("Parent");
        Material* material = NewMaterial();
        CanvasRenderer* a = NewQuad(parent->GetGameObject(), 0, material);
        Canvas* nested = NewCanvas("Nested", &parent->GetGameObject());
        // All three quads share one material, so the material gives no reason to keep A and C in
        // separate groups. Only the placeholder between them does.
        CanvasRenderer* b = NewQuad(nested->GetGameObject(), 100, material);
        CanvasRenderer* c = NewQuad(parent->GetGameObject(), 200, material);
        ASSERT_EQ(parent, nested->GetParentCanvas());

        // Updating the parent also updates the nested canvas; the test makes no call for it and
        // just waits for both outputs.
        UpdateCanvasBatches(*parent, false);
        parent->GetBatchOutput().WaitForJobs();
        nested->GetBatchOutput().WaitForJobs();

        const CanvasBatchData& data = parent->GetBatchData();
        // Three records for four participants: the parent sees A, the placeholder and C, while B
        // is left to the nested canvas.
        ASSERT_EQ(3u, data.records.size());
        EXPECT_EQ(0, data.records[0].nestedCanvasPlaceholder);
        EXPECT_EQ(1, data.records[1].nestedCanvasPlaceholder);
        EXPECT_EQ(0, data.records[2].nestedCanvasPlaceholder);
        EXPECT_EQ(0.0f, nested->GetPlacementIndex());
        EXPECT_EQ(0, a->GetAbsoluteDepth());
        // Depths run on through the nested canvas, so B gets 1 and C gets 2, although B has no
        // record of its own in the parent.
        EXPECT_EQ(1, b->GetAbsoluteDepth());
        EXPECT_EQ(2, c->GetAbsoluteDepth());

        const CanvasBatchOutput& output = parent->GetBatchOutput();
        ASSERT_EQ(3u, output.groups.size());
        EXPECT_EQ(0, output.groups[0].placeholder);
        EXPECT_EQ(1, output.groups[1].placeholder);
        EXPECT_EQ(0, output.groups[2].placeholder);
        EXPECT_EQ(1, nested->GetBatchOutput().usedBatchCount);
    }

    // A nested overlay canvas whose own target display is 1 draws with the projection of display 1's
    // pixels (300 x 200) and its root's placement, though its root targets display 0.
    TEST_F(CanvasUpdateBatchesTest, ANestedOverlayCanvasDrawsInItsOwnDisplaysPixels)
    {
        void* screens[] = {reinterpret_cast<void*>(1), reinterpret_cast<void*>(2)};
        UpdateDisplayList(screens, 2);
        // The assertions below leave the test at once when they fail. Resetting in a destructor
        // restores the global display list on those paths too.
        struct DisplayListReset
        {
            ~DisplayListReset() { ResetDisplayList(); }
        } reset;
        GetDisplayRecord(1)->renderingWidth = 300;
        GetDisplayRecord(1)->renderingHeight = 200;

        Canvas* parent = NewCanvas("Parent");
        parent->SetRenderMode(kRenderModeScreenSpaceOverlay);
        Material* material = NewMaterial();
        (void)NewQuad(parent->GetGameObject(), 0, material);
        Canvas* nested = NewCanvas("Nested", &parent->GetGameObject());
        nested->SetTargetDisplay(1);
        (void)NewQuad(nested->GetGameObject(), 100, material);
        ASSERT_EQ(parent, nested->GetParentCanvas());
        // Makes sure the two displays differ; if the parent were on display 1 as well, the test
        // couldn't tell whose pixels were used.
        ASSERT_EQ(0, parent->GetTargetDisplay());
        UpdateCanvasBatches(*parent, false);
        nested->GetBatchOutput().WaitForJobs();
        ASSERT_EQ(1, nested->GetBatchOutput().usedBatchCount);

        // Overwritten with the identity, so the comparison can only succeed if the draw call
        // stores a new projection.
        nested->GetOverlayProjection() = Matrix4x4f::identity;
        // Only the parent is drawn; the nested canvas has to be reached from there.
        DrawCanvasOverlay(*parent);
        Matrix4x4f expected;
        // One unit per pixel of display 1, so x is scaled by 2 / 300 and y by 2 / 200. With
        // display 0's size both numbers would be different.
        expected.SetOrtho(0.0f, 300.0f, 0.0f, 200.0f, -1000.0f, 1000.0f);
        // The placement stands on the right, so a point goes from the root's space to the world
        // first and is projected after that.
        expected = expected * parent->GetRootLocalToWorld();
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(expected.m_Data[i], nested->GetOverlayProjection().m_Data[i], 1e-6f) << i;
    }
}
