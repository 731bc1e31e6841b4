// The canvas renderer: its setters' dirty bits, the synchronisation into its slot records, the
// vertex and index contributions, finding its canvas, and its life with the transform changes.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/Tests/UITestSupport.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

using UI::Canvas;
using UI::CanvasGroup;
using UI::CanvasRenderer;
using UI::CanvasSlotRecord;

namespace
{
    // Tests in this fixture attach and synchronise renderers by hand instead of waiting for a
    // canvas to collect them, so each step's effect on the dirty bits, the slot record and the
    // canvas flags can be checked on its own. Objects are built inactive, given their components
    // and then activated, because activation is what makes a renderer look for its canvas.
    class CanvasRendererTest : public ::testing::Test
    {
    protected:
        // The roots go in reverse order of creation. They are looked up by instance ID, so a root
        // that a test has already destroyed is skipped instead of being reached through a stale
        // pointer.
        void TearDown() override
        {
            // Destroyed as a scene object is: deactivated and marked first, so the canvases let go of
            // their renderers before either is deleted.
            for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
                if (GameObject* go = static_cast<GameObject*>(FindRegisteredObject(*it)))
                    DestroyGameObjectHierarchy(*go);
            m_Roots.clear();
        }

        // An inactive game object with a transform, below parent when given.
        GameObject* NewObject(const char* name, GameObject* parent = nullptr)
        {
            GameObject* go = CreateObjectOfType<GameObject>();
            go->SetName(name);
            Transform* transform = CreateObjectOfType<Transform>();
            transform->Reset();
            go->AddComponentInternal(transform);
            if (parent != nullptr)
                EXPECT_TRUE(SetParent(*transform, &TransformOf(*parent), 0));
            else
                m_Roots.push_back(go->GetInstanceID());
            return go;
        }

        template<class T>
        T* Add(GameObject& go)
        {
            // As the component rules add one: the transform hears of the new component's type.
            T* component = CreateObjectOfType<T>();
            go.AddComponentInternal(component);
            component->Reset();
            MessageData data;
            data.SetData(static_cast<Component*>(component), TYPEOF(Component));
            go.SendEngineMessage(kOnDidAddComponentMessage, data);
            return component;
        }

        static Transform& TransformOf(GameObject& go) { return *static_cast<Transform*>(go.GetTransformComponent()); }

        // An active world-space canvas at the position.
        Canvas* NewCanvas(const char* name, const Vector3f& position, GameObject* parent = nullptr)
        {
            GameObject* go = NewObject(name, parent);
            TransformOf(*go).SetLocalPosition(position);
            Canvas* canvas = Add<Canvas>(*go);
            canvas->SetRenderMode(UI::kRenderModeWorldSpace);
            go->Activate();
            return canvas;
        }

        // An active renderer at the local position below the parent.
        CanvasRenderer* NewRenderer(GameObject& parent, const Vector3f& position = Vector3f(0, 0, 0), const char* name = "Element")
        {
            GameObject* go = NewObject(name, &parent);
            TransformOf(*go).SetLocalPosition(position);
            CanvasRenderer* renderer = Add<CanvasRenderer>(*go);
            go->Activate();
            return renderer;
        }

        // The renderer with its main slot on its canvas, synchronised once.
        CanvasRenderer* NewAttachedRenderer(Canvas& canvas, const Vector3f& position = Vector3f(0, 0, 0))
        {
            CanvasRenderer* renderer = NewRenderer(canvas.GetGameObject(), position);
            Attach(*renderer, canvas);
            return renderer;
        }

        // The last argument of AttachToSlot chooses the slot: false for the main one, true for the
        // pop one. Attaching requests every bit, so the closing Sync leaves the renderer with no
        // dirty bits and a filled record, which is the clean start the tests compare against.
        void Attach(CanvasRenderer& renderer, Canvas& canvas, bool withPop = false)
        {
            renderer.AttachToSlot(canvas.GetBatchOutput().jobFence, &canvas, false);
            if (withPop)
                renderer.AttachToSlot(canvas.GetBatchOutput().jobFence, &canvas, true);
            Sync(renderer);
        }

        // The canvas pointer is used unchecked, so the renderer must have a canvas. It need not
        // have a slot: without one the call simply leaves the bits set.
        static void Sync(CanvasRenderer& renderer) { renderer.SyncToRenderData(renderer.GetCanvas()->GetBatchOutput().jobFence); }

        // The slot must be attached, because its owner and record index are used unchecked. The
        // result is a reference to the live record, so a test can hold it across several
        // synchronisations and watch it change, or overwrite it to prove that it gets rewritten.
        static CanvasSlotRecord& RecordOf(const UI::CanvasRenderDataSlot& slot) { return slot.owner->records[size_t(slot.recordIndex)]; }

        // The manager may have no set at all for a canvas, which counts as not dirty.
        static bool IsMarkedDirty(Canvas& canvas, CanvasRenderer& renderer)
        {
            const std::set<CanvasRenderer*>* set = UI::GetCanvasManager()->GetDirtyRenderers(&canvas);
            return set != nullptr && set->count(&renderer) != 0;
        }

        // quadsPerSubMesh quads of 10 x 10 at the origin per sub-mesh (4 vertices and 6 indices each).
        Mesh* NewMesh(int subMeshCount, int quadsPerSubMesh = 1)
        {
            Mesh* mesh = CreateObjectOfType<Mesh>();
            mesh->Reset();
            mesh->SetName("Quads");
            const int quads = subMeshCount * quadsPerSubMesh;
            std::vector<Vector3f> positions;
            for (int q = 0; q < quads; ++q)
                positions.insert(positions.end(), {Vector3f(0, 0, 0), Vector3f(0, 10, 0), Vector3f(10, 10, 0), Vector3f(10, 0, 0)});
            EXPECT_TRUE(mesh->SetVertices(positions.data(), uint32_t(positions.size())));
            mesh->SetSubMeshCount(size_t(subMeshCount), false);
            for (int s = 0; s < subMeshCount; ++s)
            {
                std::vector<uint32_t> indices;
                for (int q = 0; q < quadsPerSubMesh; ++q)
                {
                    // First vertex of this quad in the shared vertex array. With 2 quads per
                    // sub-mesh, quad 0 of sub-mesh 1 starts at (1 * 2 + 0) * 4 = 8 and gets the
                    // triangles 8, 9, 10 and 10, 11, 8.
                    const uint32_t b = uint32_t((s * quadsPerSubMesh + q) * 4);
                    indices.insert(indices.end(), {b, b + 1, b + 2, b + 2, b + 3, b});
                }
                EXPECT_TRUE(mesh->SetIndices(indices.data(), uint32_t(indices.size()), uint32_t(s), kMeshTopologyTriangles, true, 0));
            }
            mesh->RecalculateBounds();
            return mesh;
        }

        Material* NewMaterial()
        {
            Material* material = CreateObjectOfType<Material>();
            material->Reset();
            return material;
        }

        Texture2D* NewTexture(int width, int height, int format)
        {
            Texture2D* texture = CreateObjectOfType<Texture2D>();
            texture->Reset();
            EXPECT_TRUE(texture->InitTexture(width, height, format, 0));
            return texture;
        }

        // A renderer drawing the mesh with one material per sub-mesh, synchronised.
        void Fill(CanvasRenderer& renderer, Mesh* mesh, int materials)
        {
            renderer.SetMesh(mesh);
            renderer.SetMaterialCount(materials);
            for (int i = 0; i < materials; ++i)
                renderer.SetMaterial(NewMaterial(), i);
            Sync(renderer);
        }

        std::vector<int32_t> m_Roots;
    };

    TEST_F(CanvasRendererTest, AwakeFindsTheCanvasAndAttachingRequestsEverything)
    {
        Canvas* canvas = NewCanvas("Canvas", Vector3f(0, 0, 0));
        // Cleared so that the list-changed flag checked below can only come from the renderer's
        // activation.
        canvas->GetBatchData().flags = 0;
        CanvasRenderer* renderer = NewRenderer(canvas->GetGameObject());
        EXPECT_EQ(renderer->GetCanvas(), canvas);
        EXPECT_EQ(renderer->GetDirtyBits(), UI::kCanvasRendererFirstRegistrationBits);
        EXPECT_NE(canvas->GetBatchData().flags & UI::kCanvasRendererListChanged, 0);
        EXPECT_EQ(renderer->GetAbsoluteDepth(), -1);

        // Without a slot the synchronisation keeps the bits for later.
        Sync(*renderer);
        EXPECT_EQ(renderer->GetDirtyBits(), UI::kCanvasRendererFirstRegistrationBits);

        renderer->AttachToSlot(canvas->GetBatchOutput().jobFence, canvas, false);
        // All twelve low bits: a newly attached record holds nothing yet, so every part of it has
        // to be written. The first-registration bits alone would not be enough.
        EXPECT_EQ(renderer->GetDirtyBits(), 0xFFF);
        EXPECT_TRUE(IsMarkedDirty(*canvas, *renderer));
        EXPECT_EQ(renderer->GetMainSlot().owner, &canvas->GetBatchData());
        Sync(*renderer);
        EXPECT_EQ(renderer->GetDirtyBits(), 0);
    }

    // Runs all cases on one renderer in table order, so each case starts from the state the
    // earlier ones left. The \"unchanged\" entries depend on this: they repeat the value just set
    // and expect no bits. Moving or removing an entry can therefore change what a later one should
    // expect.
    TEST_F(CanvasRendererTest, EverySetterMarksItsBitsAndJoinsTheDirtySet)
    {
        Canvas* canvas = NewCanvas("Canvas", Vector3f(0, 0, 0));
        CanvasRenderer* renderer = NewAttachedRenderer(*canvas);
        Mesh* mesh = NewMesh(1);
        Material* material = NewMaterial();
        // Without a graphics device every texture id is 0: the alpha-only flag tells the textures apart.
        Texture2D* colour = NewTexture(4, 4, kTexFormatRGBA32);
        Texture2D* alpha = NewTexture(4, 4, kTexFormatAlpha8);

        struct Case
        {
            const char* what;
            std::function<void()> act;
            // The exact mask expected after the call, not a subset. Zero also means that the
            // renderer must stay out of the canvas's dirty set.
            uint16_t bits;
        };
        // Every non-zero mask contains 0x800, the rebuild request, plus the parts to rewrite.
        // SetMesh, for example, gives 0x825 = 0x800 + 0x020 + 0x004 + 0x001, and Clear gives 0xC6D
        // = 0x800 + 0x400 + 0x040 + 0x020 + 0x008 + 0x004 + 0x001. Clear leaves out 0x010 and
        // 0x200, the bits of clipping and cull, which it does not touch. SetColor marks its bits
        // even for an equal colour, unlike the setters that compare first.
        const std::vector<Case> cases = {
            {"SetColor with the same colour", [&] { renderer->SetColor(ColorRGBAf(1, 1, 1, 1)); }, 0x840},
            {"SetColor", [&] { renderer->SetColor(ColorRGBAf(1, 0, 0, 1)); }, 0x840},
            {"SetMesh", [&] { renderer->SetMesh(mesh); }, 0x825},
            {"SetMaterialCount", [&] { renderer->SetMaterialCount(1); }, 0x808},
            {"SetMaterialCount unchanged", [&] { renderer->SetMaterialCount(1); }, 0},
            {"SetMaterial", [&] { renderer->SetMaterial(material, 0); }, 0x808},
            {"SetMaterial unchanged", [&] { renderer->SetMaterial(material, 0); }, 0},
            {"SetPopMaterialCount", [&] { renderer->SetPopMaterialCount(1); }, 0x808},
            {"SetPopMaterial", [&] { renderer->SetPopMaterial(material, 0); }, 0x808},
            {"SetTexture alpha-only", [&] { renderer->SetTexture(alpha); }, 0x808},
            {"SetTexture unchanged", [&] { renderer->SetTexture(alpha); }, 0},
            {"SetTexture of another size only", [&] { renderer->SetTexture(NewTexture(8, 8, kTexFormatAlpha8)); }, 0},
            {"SetTexture with colour", [&] { renderer->SetTexture(colour); }, 0x808},
            {"SetAlphaTexture unchanged", [&] { renderer->SetAlphaTexture(alpha); }, 0},
            {"EnableRectClipping", [&] { renderer->EnableRectClipping(Rectf(0, 0, 5, 5)); }, 0x810},
            {"EnableRectClipping unchanged", [&] { renderer->EnableRectClipping(Rectf(0, 0, 5, 5)); }, 0},
            {"EnableRectClipping moved", [&] { renderer->EnableRectClipping(Rectf(1, 0, 5, 5)); }, 0x810},
            {"DisableRectClipping", [&] { renderer->DisableRectClipping(); }, 0x810},
            {"DisableRectClipping when off", [&] { renderer->DisableRectClipping(); }, 0},
            {"SetCull", [&] { renderer->SetCull(true); }, 0xA00},
            {"SetCull unchanged", [&] { renderer->SetCull(true); }, 0},
            {"OnCanvasGroupChanged", [&] { renderer->SendEngineMessage(kOnCanvasGroupChangedMessage); }, 0x880},
            {"a moved transform", [&] { TransformOf(renderer->GetGameObject()).SetLocalPosition(Vector3f(3, 0, 0)); (void)renderer->HasMoved(); }, 0x813},
            {"SetHasPopInstruction", [&] { renderer->SetHasPopInstruction(true); }, 0},
            {"Clear", [&] { renderer->Clear(); }, 0xC6D},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            Sync(*renderer);
            ASSERT_EQ(renderer->GetDirtyBits(), 0);
            // Sync clears the renderer's own bits; this call empties the canvas's dirty set as
            // well. Without it a renderer queued by an earlier case would still be found there,
            // and the cases that expect no change would fail.
            UI::GetCanvasManager()->SyncDirtyRenderers(canvas->GetBatchOutput().jobFence, canvas);
            c.act();
            EXPECT_EQ(renderer->GetDirtyBits(), c.bits);
            EXPECT_EQ(IsMarkedDirty(*canvas, *renderer), c.bits != 0);
        }
        // The pop flag asked the canvas to collect its renderers again; Clear kept the pop state,
        // clipping and cull.
        EXPECT_NE(canvas->GetBatchData().flags & UI::kCanvasRendererListChanged, 0);
        EXPECT_TRUE(renderer->GetHasPopInstruction());
        EXPECT_EQ(renderer->GetPopMaterialCount(), 1);
        EXPECT_TRUE(renderer->GetCull());
        EXPECT_EQ(renderer->GetMaterialCount(), 0);
        EXPECT_EQ(renderer->GetTextureID(), 0);
        EXPECT_EQ(renderer->GetMeshData(), nullptr);
        EXPECT_EQ(renderer->GetColor(), ColorRGBAf(1, 1, 1, 1));
    }

    TEST_F(CanvasRendererTest, SynchronisationWritesTheRecordInStepOrder)
    {
        Canvas* canvas = NewCanvas("Canvas", Vector3f(100, 0, 0));
        CanvasRenderer* renderer = NewAttachedRenderer(*canvas, Vector3f(5, 7, 0));
        Mesh* mesh = NewMesh(2);
        Material* first = NewMaterial();
        Texture2D* texture = NewTexture(8, 4, kTexFormatAlpha8);

        // Moved, re-meshed, re-textured and tinted in one go: the bounds (step 6) use the matrix
        // (step 2) and the local bounds (step 5) of the same synchronisation, and the draw count
        // (step 10) the materials of the moment.
        TransformOf(renderer->GetGameObject()).SetLocalPosition(Vector3f(20, 30, 0));
        // Changing the transform does not mark the renderer by itself. HasMoved() picks up the
        // change and sets the transform bits, so without this call the matrix and bounds below
        // would keep the old position.
        ASSERT_TRUE(renderer->HasMoved());
        renderer->SetMesh(mesh);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(first, 0);
        renderer->SetTexture(texture);
        renderer->SetColor(ColorRGBAf(0.5f, 0.25f, 1, 0.75f));
        renderer->EnableRectClipping(Rectf(1, 2, 3, 4));
        // Cleared after the setters, so the rebuild flag checked below must have been raised by
        // the synchronisation itself.
        canvas->GetBatchData().flags = 0;
        Sync(*renderer);

        const CanvasSlotRecord& record = RecordOf(renderer->GetMainSlot());
        EXPECT_EQ(renderer->GetDirtyBits(), 0);
        EXPECT_NE(canvas->GetBatchData().flags & UI::kCanvasRebuildBatches, 0);
        // The matrix is relative to the canvas: the canvas stands at x = 100 and the element at 20
        // below it, so the record holds 20 and not 120.
        EXPECT_FLOAT_EQ(record.canvasMatrix.Get(0, 3), 20);
        EXPECT_FLOAT_EQ(record.canvasMatrix.Get(1, 3), 30);
        EXPECT_EQ(record.meshData, renderer->GetMeshData());
        EXPECT_EQ(record.subMeshes[1].indexCount, 6u);
        // The draw count is the smaller of the material count and the sub-mesh count, here min(1,
        // 2) = 1. The second sub-mesh is still recorded above, although nothing draws it yet.
        EXPECT_EQ(record.drawCount, 1);
        EXPECT_EQ(record.materialIds[0], first->GetInstanceID());
        EXPECT_EQ(record.materialIds[1], 0);
        // The mesh spans 0 to 10 on both axes, so moving it by (20, 30) gives canvas bounds from
        // (20, 30) to (30, 40).
        EXPECT_FLOAT_EQ(record.canvasBounds.m_Min.x, 20);
        EXPECT_FLOAT_EQ(record.canvasBounds.m_Max.x, 30);
        EXPECT_FLOAT_EQ(record.canvasBounds.m_Max.y, 40);
        // The first vector is (min, -max) and the second (max, -min). With the signs arranged like
        // this, two rectangles overlap exactly when every component of one's first vector is less
        // than the matching component of the other's second, so a single four-way comparison is
        // enough.
        EXPECT_EQ(record.overlapRects[0], Vector4f(20, 30, -30, -40));
        EXPECT_EQ(record.overlapRects[1], Vector4f(30, 40, -20, -30));
        EXPECT_EQ(record.flat, 1);
        EXPECT_EQ(record.color, ColorRGBAf(0.5f, 0.25f, 1, 0.75f));
        EXPECT_EQ(record.clipEnabled, 1);
        EXPECT_EQ(record.clipRect, Rectf(1, 2, 3, 4));
        EXPECT_EQ(record.textureId, renderer->GetTextureID());
        EXPECT_EQ(record.alphaOnlyTexture, 1);
        // The texel size comes first and the size in pixels second: (1/8, 1/4, 8, 4) for the 8 x 4
        // texture.
        EXPECT_EQ(record.textureInfo, Vector4f(1.0f / 8, 1.0f / 4, 8, 4));
        EXPECT_FLOAT_EQ(record.inheritedAlpha, 1);
        EXPECT_EQ(record.culled, 0);

        // A second material lifts the draw count to the sub-mesh count.
        renderer->SetMaterialCount(2);
        Sync(*renderer);
        EXPECT_EQ(record.drawCount, 2);
    }

    TEST_F(CanvasRendererTest, OnlyContentChangesRebuildBatchesWithoutTheRebuildRequest)
    {
        Canvas* canvas = NewCanvas("Canvas", Vector3f(0, 0, 0));
        CanvasRenderer* renderer = NewAttachedRenderer(*canvas);
        // Matrix, bounds and clipping changes rebuild only when bit 0x800 asks for it.
        const struct
        {
            uint16_t bits;
            bool rebuild;
        } cases[] = {
            {0x001, false}, {0x002, false}, {0x010, false}, {0x004, true}, {0x008, true}, {0x020, true},
            {0x040, true},  {0x080, true},  {0x100, true},  {0x200, true}, {0x811, true}, {0x802, true},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.bits);
            canvas->GetBatchData().flags = 0;
            renderer->MarkDirty(c.bits);
            Sync(*renderer);
            EXPECT_EQ(renderer->GetDirtyBits(), 0);
            EXPECT_EQ((canvas->GetBatchData().flags & UI::kCanvasRebuildBatches) != 0, c.rebuild);
        }
    }

    TEST_F(CanvasRendererTest, SetColorWithTheSameColourStillRewritesTheRecord)
    {
        Canvas* canvas = NewCanvas("Canvas", Vector3f(0, 0, 0));
        CanvasRenderer* renderer = NewAttachedRenderer(*canvas);
        CanvasSlotRecord& record = RecordOf(renderer->GetMainSlot());
        // The record is spoiled by hand while the renderer still believes its colour is white.
        // Only a real rewrite can bring white back, so this fails if SetColor ever starts to skip
        // equal values.
        record.color = ColorRGBAf(0, 0, 0, 0);
        canvas->GetBatchData().flags = 0;
        renderer->SetColor(renderer->GetColor());
        Sync(*renderer);
        EXPECT_EQ(record.color, ColorRGBAf(1, 1, 1, 1));
        EXPECT_NE(canvas->GetBatchData().flags & UI::kCanvasRebuildBatches, 0);
    }

    TEST_F(CanvasRendererTest, MaterialIndexOutOfBoundsLogsAndChangesNothing)
    {
        Canvas* canvas = NewCanvas("Canvas", Vector3f(0, 0, 0));
        CanvasRenderer* renderer = NewAttachedRenderer(*canvas);
        Material* material = NewMaterial();
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(material, 0);
        // Growing from 1 to 3 keeps the existing material and fills the new entries with ID 0.
        renderer->SetMaterialCount(3);
        ASSERT_EQ(renderer->GetMaterialCount(), 3);
        EXPECT_EQ(renderer->GetMaterialIDs()[0], material->GetInstanceID());
        EXPECT_EQ(renderer->GetMaterialIDs()[1], 0);
        EXPECT_EQ(renderer->GetMaterialIDs()[2], 0);
        Sync(*renderer);

        // The three calls cover one past the end, a negative index, and index 0 of an empty pop
        // array. Each logs the same message and returns without marking anything, so a rejected
        // call causes no rebuild.
        UILogCapture log;
        renderer->SetMaterial(material, 3);
        renderer->SetMaterial(material, -1);
        renderer->SetPopMaterial(material, 0);
        EXPECT_EQ(log.Count("Failed setting material. Index is out of bounds."), 3);
        EXPECT_EQ(renderer->GetDirtyBits(), 0);
        EXPECT_EQ(renderer->GetMaterialIDs()[1], 0);
        EXPECT_EQ(renderer->GetMaterialIDs()[2], 0);
        EXPECT_EQ(renderer->GetPopMaterialCount(), 0);

        // Negative counts empty the array rather than growing it.
        renderer->SetMaterialCount(-2);
        EXPECT_EQ(renderer->GetMaterialCount(), 0);
    }

    // The canvas totals are running sums: a synchronisation takes out what the renderer added
    // before and puts in what it contributes now. With two renderers of one quad each they are 2 *
    // 4 = 8 vertices and 2 * 6 = 12 indices, and culling one drops its share to 0.
    TEST_F(CanvasRendererTest, ContributionsFollowCullAndPopAndTotalsNeverGoNegative)
    {
        Canvas* canvas = NewCanvas("Canvas", Vector3f(0, 0, 0));
        UI::CanvasBatchData& data = canvas->GetBatchData();
        CanvasRenderer* renderer = NewAttachedRenderer(*canvas);
        CanvasRenderer* other = NewAttachedRenderer(*canvas);
        Fill(*renderer, NewMesh(1), 1);
        Fill(*other, NewMesh(1), 1);
        EXPECT_EQ(renderer->GetVertexContribution(), 4u);
        EXPECT_EQ(renderer->GetIndexContribution(), 6u);
        EXPECT_EQ(data.vertexTotal, 8u);
        EXPECT_EQ(data.indexTotal, 12u);

        renderer->SetCull(true);
        Sync(*renderer);
        EXPECT_EQ(RecordOf(renderer->GetMainSlot()).culled, 1);
        EXPECT_EQ(renderer->GetVertexContribution(), 0u);
        EXPECT_EQ(data.vertexTotal, 4u);
        EXPECT_EQ(data.indexTotal, 6u);
        renderer->SetCull(false);
        Sync(*renderer);
        EXPECT_EQ(data.vertexTotal, 8u);
        EXPECT_EQ(data.indexTotal, 12u);

        // A pop renderer counts its mesh twice, once per slot; the canvas collects its renderers
        // again, which starts the totals from 0.
        renderer->SetHasPopInstruction(true);
        UI::CanvasBatchData::Reset(canvas->GetBatchOutput().jobFence, data);
        Attach(*renderer, *canvas, true);
        Attach(*other, *canvas);
        // The pop renderer now counts 2 * 4 = 8 vertices and 2 * 6 = 12 indices. The other one
        // adds its single 4 and 6, which gives the totals 12 and 18.
        EXPECT_EQ(renderer->GetVertexContribution(), 8u);
        EXPECT_EQ(renderer->GetIndexContribution(), 12u);
        EXPECT_EQ(data.vertexTotal, 12u);
        EXPECT_EQ(data.indexTotal, 18u);
        EXPECT_EQ(RecordOf(renderer->GetPopSlot()).meshData, renderer->GetMeshData());

        // Totals reset elsewhere: the old contribution is not taken from below zero.
        data.vertexTotal = 0;
        data.indexTotal = 0;
        // The new mesh has two quads, so with both slots it contributes 2 * 8 = 16 vertices and 2
        // * 12 = 24 indices. The old share of 8 and 12 is still remembered and is taken off first,
        // but the subtraction stops at 0. Without that limit the totals would end at 8 and 12.
        renderer->SetMesh(NewMesh(1, 2));
        Sync(*renderer);
        EXPECT_EQ(data.vertexTotal, 16u);
        EXPECT_EQ(data.indexTotal, 24u);
    }

    TEST_F(CanvasRendererTest, TenSubMeshesDrawEightAndWarnOncePerSetMesh)
    {
        Canvas* canvas = NewCanvas("Canvas", Vector3f(0, 0, 0));
        CanvasRenderer* renderer = NewAttachedRenderer(*canvas);
        Mesh* mesh = NewMesh(10);
        UILogCapture log;
        Fill(*renderer, mesh, 10);
        // A second SetMesh with the same mesh, after the one inside Fill, warns again. The count
        // of 2 also shows that the synchronisations themselves do not warn.
        renderer->SetMesh(mesh);
        Sync(*renderer);
        EXPECT_EQ(log.Count("Mesh 'Quads' has more than the 8 submeshes. Extra submeshes will be ignored."), 2);
        const CanvasSlotRecord& record = RecordOf(renderer->GetMainSlot());
        EXPECT_EQ(record.drawCount, 8);
        EXPECT_EQ(record.materialIds[7], renderer->GetMaterialIDs()[7]);
        EXPECT_EQ(record.subMeshes[7].firstByte, mesh->GetSharedData().m_SubMeshes[7].firstByte);
        // Only the eight recorded sub-meshes count: 8 * 4 = 32 of the mesh's 40 vertices and 8 * 6
        // = 48 of its 60 indices.
        EXPECT_EQ(renderer->GetVertexContribution(), 32u);
        EXPECT_EQ(renderer->GetIndexContribution(), 48u);
    }

    TEST_F(CanvasRendererTest, AnInactiveRendererSynchronisesOnlyTheClear)
    {
        Canvas* canvas = NewCanvas("Canvas", Vector3f(0, 0, 0));
        CanvasRenderer* renderer = NewAttachedRenderer(*canvas);
        Fill(*renderer, NewMesh(1), 1);
        const CanvasSlotRecord& record = RecordOf(renderer->GetMainSlot());
        // Deactivating leaves the canvas pointer and the slot in place, which is why Sync and the
        // record reference can still be used below.
        renderer->GetGameObject().Deactivate(0);

        // The change is kept, not lost: the colour bit stays set and the record stays white,
        // because an inactive renderer's ordinary changes are not written.
        renderer->SetColor(ColorRGBAf(1, 0, 0, 1));
        Sync(*renderer);
        EXPECT_EQ(renderer->GetDirtyBits() & 0x040, 0x040);
        EXPECT_EQ(record.color, ColorRGBAf(1, 1, 1, 1));

        // Clearing does go through while inactive, so an object that is switched off gives up its
        // mesh and its share of the totals. It also uses up the colour bits that were waiting.
        renderer->Clear();
        Sync(*renderer);
        EXPECT_EQ(renderer->GetDirtyBits(), 0);
        EXPECT_EQ(record.meshData, nullptr);
        EXPECT_EQ(record.drawCount, 0);
        EXPECT_EQ(canvas->GetBatchData().vertexTotal, 0u);

        // Once only: the next change waits for the object to become active again.
        renderer->SetColor(ColorRGBAf(0, 1, 0, 1));
        Sync(*renderer);
        EXPECT_EQ(renderer->GetDirtyBits(), 0x840);
    }

    // The flag depends on where the mesh's corners lie in canvas space, not on the element's
    // position alone. The rotated case sits at z = 0, yet turning around y lifts the corners at x
    // = 10 out of the plane, well beyond the 0.001 tolerance.
    TEST_F(CanvasRendererTest, FlatFlagFollowsTheCanvasSpaceDepth)
    {
        Canvas* canvas = NewCanvas("Canvas", Vector3f(0, 0, 0));
        const struct
        {
            const char* what;
            Vector3f position;
            Quaternionf rotation;
            uint8_t flat;
        } cases[] = {
            {"in the plane", Vector3f(0, 0, 0), Quaternionf::identity, 1},
            {"within 0.001", Vector3f(0, 0, 0.0009f), Quaternionf::identity, 1},
            {"in front", Vector3f(0, 0, 0.01f), Quaternionf::identity, 0},
            {"rotated", Vector3f(0, 0, 0), EulerToQuaternion(Vector3f(0, 0.5f, 0)), 0},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.what);
            CanvasRenderer* renderer = NewAttachedRenderer(*canvas, c.position);
            // The rotation is applied after the first synchronisation, so HasMoved() is needed to
            // mark the matrix for the one inside Fill.
            TransformOf(renderer->GetGameObject()).SetLocalRotation(c.rotation);
            (void)renderer->HasMoved();
            Fill(*renderer, NewMesh(1), 1);
            EXPECT_EQ(RecordOf(renderer->GetMainSlot()).flat, c.flat);
        }
    }

    TEST_F(CanvasRendererTest, ParentChangesFindTheNewCanvas)
    {
        Canvas* first = NewCanvas("First", Vector3f(0, 0, 0));
        Canvas* second = NewCanvas("Second", Vector3f(0, 0, 0));
        // An active object with no canvas on it or above it. Being active, it keeps the renderer
        // active too, so the renderer loses its canvas through the new parent and not through
        // deactivation.
        GameObject* loose = NewObject("Loose");
        loose->Activate();
        CanvasRenderer* renderer = NewAttachedRenderer(*first);
        Sync(*renderer);
        first->GetBatchData().flags = 0;
        second->GetBatchData().flags = 0;

        ASSERT_TRUE(SetParent(TransformOf(renderer->GetGameObject()), &TransformOf(second->GetGameObject()), 0));
        // SetParent alone does not update the renderer; the transform change passes make it search
        // for its canvas again.
        CanvasRenderer::RunTransformChangePasses();
        EXPECT_EQ(renderer->GetCanvas(), second);
        EXPECT_NE(second->GetBatchData().flags & UI::kCanvasRendererListChanged, 0);
        // The old canvas still holds the slot and collects its renderers again.
        EXPECT_NE(first->GetBatchData().flags & UI::kCanvasRendererListChanged, 0);

        // Out of every canvas: the slot's canvas is told, the renderer keeps no canvas.
        first->GetBatchData().flags = 0;
        // The renderer was never attached to the second canvas, so its slot still belongs to the
        // first. That is why the first canvas is the one told here, although the renderer's canvas
        // was the second.
        ASSERT_TRUE(SetParent(TransformOf(renderer->GetGameObject()), &TransformOf(*loose), 0));
        CanvasRenderer::RunTransformChangePasses();
        EXPECT_EQ(renderer->GetCanvas(), nullptr);
        EXPECT_NE(first->GetBatchData().flags & UI::kCanvasRendererListChanged, 0);
    }

    // While a nested canvas has no records, a new renderer below it flags both that canvas and its
    // parent. Both flags are cleared after the canvases are built, so only the renderer's
    // activation can set them.
    TEST_F(CanvasRendererTest, ANestedCanvasWithoutRecordsAsksItsParentsToCollectAgain)
    {
        Canvas* root = NewCanvas("Root", Vector3f(0, 0, 0));
        Canvas* nested = NewCanvas("Nested", Vector3f(0, 0, 0), &root->GetGameObject());
        ASSERT_EQ(nested->GetParentCanvas(), root);
        root->GetBatchData().flags = 0;
        nested->GetBatchData().flags = 0;
        CanvasRenderer* renderer = NewRenderer(nested->GetGameObject());
        EXPECT_EQ(renderer->GetCanvas(), nested);
        EXPECT_NE(nested->GetBatchData().flags & UI::kCanvasRendererListChanged, 0);
        EXPECT_NE(root->GetBatchData().flags & UI::kCanvasRendererListChanged, 0);

        // Once the nested canvas holds records its parent is left alone.
        Attach(*renderer, *nested);
        root->GetBatchData().flags = 0;
        CanvasRenderer* second = NewRenderer(nested->GetGameObject());
        EXPECT_EQ(second->GetCanvas(), nested);
        EXPECT_EQ(root->GetBatchData().flags & UI::kCanvasRendererListChanged, 0);
    }

    TEST_F(CanvasRendererTest, ACanvasBeingDestroyedIsPassedOver)
    {
        Canvas* root = NewCanvas("Root", Vector3f(0, 0, 0));
        Canvas* dying = NewCanvas("Dying", Vector3f(0, 0, 0), &root->GetGameObject());
        CanvasRenderer* renderer = NewRenderer(dying->GetGameObject());
        ASSERT_EQ(renderer->GetCanvas(), dying);
        // Called directly, so the component is still on its object while it counts as being
        // destroyed. The search must step over it and carry on to the root, or the renderer would
        // keep a canvas that is about to vanish.
        dying->WillDestroyComponent();
        EXPECT_TRUE(renderer->FindCanvas());
        EXPECT_EQ(renderer->GetCanvas(), root);
    }

    TEST_F(CanvasRendererTest, CanvasGroupsBelowTheCanvasGiveTheInheritedAlpha)
    {
        GameObject* above = NewObject("Above");
        // This group sits above the canvas and must not count. If the search went past the canvas,
        // the result below would be 0.5 * 0.5 * 0.1 = 0.025 instead of 0.25.
        Add<CanvasGroup>(*above)->SetAlpha(0.1f);
        above->Activate();
        Canvas* canvas = NewCanvas("Canvas", Vector3f(0, 0, 0), above);
        GameObject* grandparent = NewObject("Grandparent", &canvas->GetGameObject());
        CanvasGroup* outer = Add<CanvasGroup>(*grandparent);
        GameObject* parent = NewObject("Parent", grandparent);
        CanvasGroup* inner = Add<CanvasGroup>(*parent);
        grandparent->Activate();
        parent->Activate();
        outer->SetAlpha(0.5f);
        inner->SetAlpha(0.5f);
        CanvasRenderer* renderer = NewRenderer(*parent);
        ASSERT_EQ(renderer->GetCanvas(), canvas);
        Attach(*renderer, *canvas);
        EXPECT_FLOAT_EQ(RecordOf(renderer->GetMainSlot()).inheritedAlpha, 0.25f);

        // A group change reaches the renderer as a message and is read at the next synchronisation.
        inner->SetAlpha(1.0f);
        // SetAlpha on the group has already marked the renderer, but the record changes only at
        // the next synchronisation, to 0.5 * 1.0 = 0.5.
        EXPECT_EQ(renderer->GetDirtyBits() & 0x880, 0x880);
        Sync(*renderer);
        EXPECT_FLOAT_EQ(RecordOf(renderer->GetMainSlot()).inheritedAlpha, 0.5f);
    }

    TEST_F(CanvasRendererTest, DeactivationHandlesPendingMovesAndReactivationRegistersAgain)
    {
        Canvas* canvas = NewCanvas("Canvas", Vector3f(0, 0, 0));
        CanvasRenderer* renderer = NewAttachedRenderer(*canvas);
        TransformOf(renderer->GetGameObject()).SetLocalPosition(Vector3f(1, 2, 0));
        // No change pass has run since the move, so deactivation itself has to pick it up.
        // Otherwise the move would be missing from the bits checked next.
        renderer->GetGameObject().Deactivate(0);
        EXPECT_EQ(renderer->GetDirtyBits(), UI::kCanvasRendererTransformBits);

        // The transform no longer reports to the renderer while it is inactive.
        Sync(*renderer);
        TransformOf(renderer->GetGameObject()).SetLocalPosition(Vector3f(3, 2, 0));
        CanvasRenderer::RunTransformChangePasses();
        EXPECT_EQ(renderer->GetDirtyBits(), UI::kCanvasRendererTransformBits);

        renderer->GetGameObject().Activate();
        EXPECT_EQ(renderer->GetDirtyBits() & UI::kCanvasRendererFirstRegistrationBits, UI::kCanvasRendererFirstRegistrationBits);
        Sync(*renderer);
        // The record gets x = 3, the position set while the renderer was inactive, and not the 1
        // from before. Registering again requests the matrix, which is computed from where the
        // transform stands now.
        EXPECT_FLOAT_EQ(RecordOf(renderer->GetMainSlot()).canvasMatrix.Get(0, 3), 3);
    }

    TEST_F(CanvasRendererTest, DestroyingTheRendererReleasesItsSlotsAndMesh)
    {
        Canvas* canvas = NewCanvas("Canvas", Vector3f(0, 0, 0));
        CanvasRenderer* renderer = NewAttachedRenderer(*canvas);
        Mesh* mesh = NewMesh(1);
        renderer->SetHasPopInstruction(true);
        Attach(*renderer, *canvas, true);
        Fill(*renderer, mesh, 1);
        ASSERT_EQ(mesh->GetSharedData().GetRefCount(), 4);  // the mesh, the renderer and both records
        // Puts the renderer in the dirty set, so that its destruction has an entry to remove. A
        // pointer left there would be followed at the canvas's next synchronisation.
        renderer->SetColor(ColorRGBAf(0, 0, 0, 1));
        ASSERT_TRUE(IsMarkedDirty(*canvas, *renderer));

        // Read before the destruction, since the renderer cannot be used afterwards. The canvas
        // keeps the slot entries, and they must be null.
        const int32_t mainSlot = renderer->GetMainSlot().slotIndex;
        const int32_t popSlot = renderer->GetPopSlot().slotIndex;
        DestroyGameObjectHierarchy(renderer->GetGameObject());
        EXPECT_EQ(canvas->GetBatchData().slots[size_t(mainSlot)], nullptr);
        EXPECT_EQ(canvas->GetBatchData().slots[size_t(popSlot)], nullptr);
        // Three of the four references are gone, the renderer's and one per record, which leaves
        // the mesh's own.
        EXPECT_EQ(mesh->GetSharedData().GetRefCount(), 1);
        // Either outcome is accepted: no set for the canvas, or an empty one.
        EXPECT_FALSE(UI::GetCanvasManager()->GetDirtyRenderers(canvas) != nullptr &&
                     !UI::GetCanvasManager()->GetDirtyRenderers(canvas)->empty());
    }
}

namespace
{
    // A fixture of its own, so that these cases run on what UIFixture sets up rather than on the
    // bare world-space objects above.
    class CanvasRendererPoseTest : public UIFixture
    {
    };

    // A moved element of a pixel-perfect screen canvas is told that its rectangle changed (its
    // snapped geometry depends on where it is); in world space, or without pixel perfect, it is not.
    TEST_F(CanvasRendererPoseTest, MovesOnAPixelPerfectScreenCanvasTellTheElementItsRectChanged)
    {
        const struct
        {
            int32_t mode;
            bool pixelPerfect;
            int told;
        } cases[] = {
            {UI::kRenderModeScreenSpaceOverlay, true, 1},
            {UI::kRenderModeScreenSpaceOverlay, false, 0},
            {UI::kRenderModeWorldSpace, true, 0},
        };
        for (const auto& c : cases)
        {
            // Packs both inputs into one number for the failure message: the mode times ten, plus
            // 1 when pixel perfect is on.
            SCOPED_TRACE(c.mode * 10 + int(c.pixelPerfect));
            Canvas* canvas = NewCanvas("Canvas", c.mode);
            canvas->SetPixelPerfect(c.pixelPerfect);
            GameObject* go = NewUIObject("Element", &TransformOf(*canvas));
            AddMessageRecorder(*go);
            CanvasRenderer* renderer = CreateObjectOfType<CanvasRenderer>();
            go->AddComponentInternal(renderer);
            renderer->Reset();
            MessageData added;
            added.SetData(static_cast<Component*>(renderer), TYPEOF(Component));
            go->SendEngineMessage(kOnDidAddComponentMessage, added);
            // The renderer was added by hand, so it is woken explicitly. This is the step that
            // makes it find its canvas, which the next line requires.
            renderer->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            ASSERT_EQ(renderer->GetCanvas(), canvas);
            // Works off the changes caused by building the objects. The message log is then
            // replaced by an empty one, so the count below covers only the move that follows.
            CanvasRenderer::RunTransformChangePasses();
            GetUITestMessageLog() = UITestMessageLog();

            TransformOf(*go).SetLocalPosition(Vector3f(3, 4, 0));
            CanvasRenderer::RunTransformChangePasses();
            EXPECT_EQ(GetUITestMessageLog().Count("Element:OnRectTransformDimensionsChange"), c.told);
            // The transform bits are set in all three cases; only the message to the element
            // depends on the mode and the pixel-perfect setting.
            EXPECT_EQ(renderer->GetDirtyBits() & UI::kCanvasRendererTransformBits, UI::kCanvasRendererTransformBits);
            // Each round removes its canvas, so the next case does not share the scene with it.
            DestroyGameObjectHierarchy(canvas->GetGameObject());
        }
    }
}
