// Canvas batching on worker jobs: overlap depths, sorting and batch building over small canvases,
// the 16-bit split, canvas alpha, property sheets per batch and their sharing with cameras, the
// records' slot bookkeeping, and what a rebuild leaves out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Modules/UI/CanvasBatching.h"
#include "Modules/UI/Tests/CanvasBatchingTestSupport.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace canvas_batching_test
{
    namespace
    {
        std::string g_BatchingLog;
        bool CaptureBatchingLog(int, const char* format, va_list args)
        {
            char line[512];
            std::vsnprintf(line, sizeof line, format, args);
            g_BatchingLog += line;
            return true;
        }

        // One element of a small canvas: a quad over rect with material 0, 1 or 2 (ascending ids).
        struct Quad
        {
            Rectf rect;
            int material = 0;
            int32_t texture = 0;
            bool flat = true;
            bool placeholder = false;
        };

        // A drawn batch: its group's material (-1 for a placeholder group) and its element count.
        struct DrawnBatch
        {
            int material;
            uint32_t quads;
            bool operator==(const DrawnBatch& o) const { return material == o.material && quads == o.quads; }
        };

        void PrintTo(const DrawnBatch& b, std::ostream* os) { *os << "{m" << b.material << " x" << b.quads << "}"; }

        struct LayoutCase
        {
            const char* name;
            std::vector<Quad> quads;
            bool screenSpace;
            std::vector<DrawnBatch> expected;
        };
    }

    class CanvasBatchingTest : public CanvasBatchingFixture
    {
    protected:
        // Three live ids in ascending order.
        void MakeMaterials()
        {
            for (int32_t& id : materials)
                id = LiveId();
            std::sort(std::begin(materials), std::end(materials));
        }
        int MaterialIndex(int32_t id) const
        {
            for (int i = 0; i < 3; ++i)
                if (materials[i] == id)
                    return i;
            return -1;
        }
        std::vector<DrawnBatch> Drawn(const TestCanvas& canvas) const
        {
            std::vector<DrawnBatch> drawn;
            for (const BatchGroup& group : canvas.output.groups)
            {
                if (group.placeholder != 0)
                {
                    drawn.push_back({-1, 0});
                    continue;
                }
                for (int32_t b = 0; b < group.batchCount; ++b)
                    drawn.push_back({MaterialIndex(group.materialId), canvas.output.batches[size_t(group.firstBatch + b)].range.indexCount / 6});
            }
            return drawn;
        }

        int32_t materials[3] = {};
    };

    // Small canvases: which quads share a batch and in which order the batches draw.
    TEST_F(CanvasBatchingTest, SmallCanvasesBatchByOverlapDepthMaterialAndTexture)
    {
        MakeMaterials();
        const Rectf a(0, 0, 100, 100), overlapsA(50, 50, 100, 100), farRight(300, 0, 100, 100), touchesA(100, 0, 100, 100), farther(600, 0, 100, 100);
        const std::vector<LayoutCase> cases = {
            {"overlapping, same material: one batch", {{a, 1}, {overlapsA, 1}}, true, {{1, 2}}},
            {"overlapping, later material smaller: drawn above anyway", {{a, 1}, {overlapsA, 0}}, true, {{1, 1}, {0, 1}}},
            {"apart, different materials: by material id", {{a, 1}, {farRight, 0}}, true, {{0, 1}, {1, 1}}},
            {"touching edges do not overlap", {{a, 1}, {touchesA, 0}}, true, {{0, 1}, {1, 1}}},
            {"same material with a different texture between: textures split", {{a, 1, 5}, {farRight, 1, 6}, {farther, 1, 5}}, true, {{1, 2}, {1, 1}}},
            {"a non-flat element lifts all after it", {{a, 1}, {farRight, 0, 0, false}, {farther, 0}}, true, {{1, 1}, {0, 2}}},
            {"all flat: the same three by material", {{a, 1}, {farRight, 0}, {farther, 0}}, true, {{0, 2}, {1, 1}}},
            {"a nested canvas splits the groups", {{a, 1}, {farRight, 0, 0, true, true}, {farther, 1}}, true, {{1, 1}, {-1, 0}, {1, 1}}},
            {"zero width in screen space is left out", {{Rectf(0, 0, 0, 100), 1}, {farRight, 1}}, true, {{1, 1}}},
            {"zero width in world space is drawn", {{Rectf(0, 0, 0, 100), 1}, {farRight, 1}}, false, {{1, 2}}},
        };
        SharedMeshData* mesh = MakeQuadMesh({Rectf(0, 0, 1, 1)});
        for (const LayoutCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            TestCanvas canvas;
            canvas.settings.screenSpace = c.screenSpace;
            for (const Quad& q : c.quads)
            {
                if (q.placeholder)
                {
                    canvas.AddPlaceholder(q.rect);
                    continue;
                }
                CanvasSlotRecord& record = canvas.AddQuad(mesh, 0, materials[q.material], q.rect);
                record.textureId = q.texture;
                record.flat = q.flat ? 1 : 0;
            }
            canvas.Rebuild();
            EXPECT_EQ(c.expected, Drawn(canvas));
        }
        mesh->Release();
    }

    // Batches keep 16-bit indices: 65,536 vertices of one material make two batches of one group, the
    // second starting where the first ended, its indices relative to its own base vertex.
    TEST_F(CanvasBatchingTest, SixtyFiveThousandFiveHundredThirtySixVerticesSplitIntoTwoBatchesOfOneGroup)
    {
        MakeMaterials();
        SharedMeshData* half = MakeLargeMesh(32768, 6);
        TestCanvas canvas;
        canvas.AddQuad(half, 0, materials[0], Rectf(0, 0, 10, 10));
        canvas.AddQuad(half, 0, materials[0], Rectf(20, 0, 10, 10));
        canvas.Rebuild();
        ASSERT_EQ(1u, canvas.output.groups.size());
        EXPECT_EQ(2, canvas.output.groups[0].batchCount);
        ASSERT_EQ(2, canvas.output.usedBatchCount);
        const DrawBuffersRange& first = canvas.output.batches[0].range;
        const DrawBuffersRange& second = canvas.output.batches[1].range;
        EXPECT_EQ(0u, first.baseVertex);
        EXPECT_EQ(32768u, first.vertexCount);
        EXPECT_EQ(32768u, second.baseVertex);
        EXPECT_EQ(12u, second.firstIndexByte);
        EXPECT_EQ(6u, second.indexCount);
        const std::vector<uint16_t> indices = canvas.Indices();
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}), indices);

        // One below the limit still fits one batch.
        SharedMeshData* rest = MakeLargeMesh(32767, 6);
        TestCanvas fits;
        fits.AddQuad(half, 0, materials[0], Rectf(0, 0, 10, 10));
        fits.AddQuad(rest, 0, materials[0], Rectf(20, 0, 10, 10));
        fits.Rebuild();
        EXPECT_EQ(1, fits.output.usedBatchCount);
        half->Release();
        rest->Release();
    }

    // A single element that 16-bit indices cannot reach is left out with one warning per rebuild; the
    // others still draw from the buffer's start.
    TEST_F(CanvasBatchingTest, AnElementOfSixtyFiveThousandFiveHundredThirtySixVerticesIsLeftOutWithOneWarning)
    {
        MakeMaterials();
        SharedMeshData* huge = MakeLargeMesh(65536, 3);
        SharedMeshData* quad = MakeQuadMesh({Rectf(0, 0, 10, 10)});
        TestCanvas canvas;
        canvas.AddQuad(huge, 0, materials[0], Rectf(0, 0, 10, 10));
        canvas.AddQuad(huge, 0, materials[0], Rectf(0, 0, 10, 10));
        canvas.AddQuad(quad, 0, materials[0], Rectf(0, 0, 10, 10));
        g_BatchingLog.clear();
        SetLogPrintHook(&CaptureBatchingLog);
        canvas.Rebuild();
        SetLogPrintHook(nullptr);
        EXPECT_NE(std::string::npos, g_BatchingLog.find("65536 vertices is not drawn")) << g_BatchingLog;
        EXPECT_EQ(g_BatchingLog.find("vertices is not drawn"), g_BatchingLog.rfind("vertices is not drawn")) << g_BatchingLog;
        ASSERT_EQ(1, canvas.output.usedBatchCount);
        EXPECT_EQ(0u, canvas.output.batches[0].range.baseVertex);
        EXPECT_EQ(4u, canvas.output.batches[0].range.vertexCount);
        const std::vector<uint16_t> indices = canvas.Indices();
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 3, 0}), std::vector<uint16_t>(indices.begin(), indices.begin() + 6));
        huge->Release();
        quad->Release();
    }

    // Clipping: rectangles within 1e-6 batch, farther apart they split; the sheet carries the clip
    // rectangle as min and max corners, and without clipping an infinite one.
    TEST_F(CanvasBatchingTest, ClipRectanglesBatchWithinToleranceAndReachTheSheet)
    {
        MakeMaterials();
        SharedMeshData* mesh = MakeQuadMesh({Rectf(0, 0, 1, 1)});
        const struct
        {
            float offset;
            int batches;
        } cases[] = {{0.0f, 1}, {5e-7f, 1}, {1e-3f, 2}};
        for (const auto& c : cases)
        {
            TestCanvas canvas;
            for (int i = 0; i < 2; ++i)
            {
                CanvasSlotRecord& record = canvas.AddQuad(mesh, 0, materials[0], Rectf(float(i) * 200.0f, 0, 100, 100));
                record.clipEnabled = 1;
                record.clipRect = Rectf(10.0f + (i == 1 ? c.offset : 0.0f), 20, 300, 400);
            }
            canvas.Rebuild();
            EXPECT_EQ(c.batches, canvas.output.usedBatchCount) << c.offset;
            const ShaderPropertySheet& sheet = *canvas.output.batches[0].sheet;
            EXPECT_EQ(1.0f, SheetFloat(sheet, "_UseClipRect"));
            const Vector4f clip = SheetVector(sheet, "_ClipRect");
            EXPECT_EQ(Vector4f(10, 20, 310, 420), clip);
        }
        TestCanvas unclipped;
        unclipped.AddQuad(mesh, 0, materials[0], Rectf(0, 0, 100, 100)).textureId = 42;
        unclipped.records.back().alphaOnlyTexture = 1;
        unclipped.records.back().textureInfo = Vector4f(0.5f, 0.25f, 2, 4);
        unclipped.Rebuild();
        const ShaderPropertySheet& sheet = *unclipped.output.batches[0].sheet;
        EXPECT_EQ(0.0f, SheetFloat(sheet, "_UseClipRect"));
        EXPECT_TRUE(std::isinf(SheetVector(sheet, "_ClipRect").x) && SheetVector(sheet, "_ClipRect").x < 0);
        EXPECT_TRUE(std::isinf(SheetVector(sheet, "_ClipRect").w) && SheetVector(sheet, "_ClipRect").w > 0);
        EXPECT_EQ(Vector4f(1, 1, 1, 0), SheetVector(sheet, "_TextureSampleAdd"));
        EXPECT_EQ(Vector4f(0.5f, 0.25f, 2, 4), SheetVector(sheet, "_MainTex_TexelSize"));
        EXPECT_EQ(42, SheetTexture(sheet, "_MainTex"));
        mesh->Release();
    }

    // The canvas colour's alpha is the inherited alpha in bytes (0.5 gives 128), times the element's
    // colour alpha and its own inherited alpha; 0 or less draws nothing but keeps the buffers.
    TEST_F(CanvasBatchingTest, CanvasAlphaReachesTheVertexColours)
    {
        MakeMaterials();
        SharedMeshData* mesh = MakeQuadMesh({Rectf(0, 0, 10, 10)});
        TestCanvas canvas;
        canvas.AddQuad(mesh, 0, materials[0], Rectf(0, 0, 10, 10));
        canvas.Rebuild(0.5f);
        ASSERT_EQ(4u, canvas.Vertices().size());
        EXPECT_EQ(128, canvas.Vertices()[0].a);
        EXPECT_EQ(255, canvas.Vertices()[0].r);

        canvas.records[0].inheritedAlpha = 0.5f;
        canvas.records[0].color = ColorRGBAf(1, 0.5f, 1, 0.5f);
        canvas.Rebuild(1.0f);
        EXPECT_EQ(64, canvas.Vertices()[0].a);
        EXPECT_EQ(128, canvas.Vertices()[0].g);

        canvas.Rebuild(0.0f);
        EXPECT_EQ(0, canvas.output.usedBatchCount);
        EXPECT_TRUE(canvas.output.groups.empty());
        EXPECT_NE(nullptr, canvas.output.buffers);
        mesh->Release();
    }

    // What no element is made of: culled, no mesh, zero alpha, a material that is gone, an empty
    // sub-mesh, a sub-mesh outside its mesh. Nothing is drawn; the mesh references all come back.
    TEST_F(CanvasBatchingTest, InvisibleOrBrokenRecordsAreLeftOutAndTheirMeshesReleased)
    {
        MakeMaterials();
        SharedMeshData* mesh = MakeQuadMesh({Rectf(0, 0, 10, 10)});
        {
            TestCanvas canvas;
            canvas.AddQuad(mesh, 0, materials[0], Rectf(0, 0, 10, 10)).culled = 1;
            canvas.AddQuad(mesh, 0, materials[0], Rectf(0, 0, 10, 10)).color.a = 0.0f;
            canvas.AddQuad(mesh, 0, materials[0], Rectf(0, 0, 10, 10)).inheritedAlpha = 0.0f;
            canvas.AddQuad(mesh, 0, 0x7ffffff0, Rectf(0, 0, 10, 10));
            canvas.AddQuad(mesh, 0, materials[0], Rectf(0, 0, 10, 10)).subMeshes[0].indexCount = 0;
            canvas.AddQuad(mesh, 0, materials[0], Rectf(0, 0, 10, 10)).subMeshes[0].firstVertex = 3;
            canvas.AddQuad(mesh, 0, materials[0], Rectf(0, 0, 10, 10)).subMeshes[0].firstByte = 1000;
            canvas.AddQuad(mesh, 0, materials[0], Rectf(0, 0, 10, 10)).drawCount = 0;
            canvas.AddQuad(mesh, 0, materials[0], Rectf(0, 0, 10, 10)).ReleaseMeshData();
            canvas.Rebuild();
            EXPECT_EQ(0, canvas.output.usedBatchCount);
            EXPECT_TRUE(canvas.output.groups.empty());
            EXPECT_EQ(9, mesh->GetRefCount());
        }
        EXPECT_EQ(1, mesh->GetRefCount());
        mesh->Release();
    }

    // Under the material that clear geometry leaves the pixels alone with, a sub-mesh whose vertices are
    // all clear (8-bit or float colours) is left out; one visible vertex, another material, or no such
    // material draws it.
    TEST_F(CanvasBatchingTest, ClearGeometryIsLeftOutOnlyUnderTheMaterialItDrawsNothingWith)
    {
        MakeMaterials();
        SharedMeshData* clear = MakeQuadMesh({Rectf(0, 0, 10, 10)}, ColorRGBAf(1, 0, 0, 0));
        SharedMeshData* clearFloats = MakeQuadMesh({Rectf(0, 0, 10, 10)}, ColorRGBAf(1, 0, 0, 0), true);
        SharedMeshData* faint = MakeQuadMesh({Rectf(0, 0, 10, 10)}, ColorRGBAf(1, 0, 0, 0));
        const uint8_t oneVertexVisible[4] = {255, 0, 0, 1};
        std::memcpy(faint->m_VertexData.GetChannelPointer(kShaderChannelColor, 2), oneVertexVisible, 4);
        struct Case
        {
            const char* name;
            SharedMeshData* mesh;
            int material;
            int32_t clearMaterial;  // index into materials, -1 for none
            uint32_t drawnQuads;
        } cases[] = {
            {"clear bytes under the clear material", clear, 0, 0, 0},
            {"clear floats under the clear material", clearFloats, 0, 0, 0},
            {"one vertex visible", faint, 0, 0, 1},
            {"clear under another material", clear, 1, 0, 1},
            {"no clear material", clear, 0, -1, 1},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            TestCanvas canvas;
            canvas.settings.clearGeometryMaterialId = c.clearMaterial >= 0 ? materials[c.clearMaterial] : 0;
            canvas.AddQuad(c.mesh, 0, materials[c.material], Rectf(0, 0, 10, 10));
            canvas.Rebuild();
            uint32_t quads = 0;
            for (const DrawnBatch& batch : Drawn(canvas))
                quads += batch.quads;
            EXPECT_EQ(c.drawnQuads, quads);
        }
        for (SharedMeshData* mesh : {clear, clearFloats, faint})
        {
            EXPECT_EQ(1, mesh->GetRefCount()) << "every reference comes back";
            mesh->Release();
        }
    }

    // A sheet a camera's renderer still holds is never rewritten: the batch gets a new sheet and the
    // held one keeps its values; an unshared sheet is reused.
    TEST_F(CanvasBatchingTest, ASheetHeldByACameraIsNeverRewritten)
    {
        MakeMaterials();
        SharedMeshData* mesh = MakeQuadMesh({Rectf(0, 0, 10, 10)});
        TestCanvas canvas;
        canvas.AddQuad(mesh, 0, materials[0], Rectf(0, 0, 10, 10)).textureId = 7;
        canvas.Rebuild();
        ShaderPropertySheet* first = canvas.output.batches[0].sheet;
        canvas.Rebuild();
        EXPECT_EQ(first, canvas.output.batches[0].sheet);

        first->AddRef();  // as a camera's batch renderer does
        canvas.records[0].textureId = 8;
        canvas.Rebuild();
        EXPECT_NE(first, canvas.output.batches[0].sheet);
        EXPECT_EQ(7, SheetTexture(*first, "_MainTex"));
        EXPECT_EQ(8, SheetTexture(*canvas.output.batches[0].sheet, "_MainTex"));
        EXPECT_EQ(1, first->GetRefCount());
        first->Release();
        mesh->Release();
    }

    // Slots: allocation appends a record and sets both flags; release empties the slot and drops the
    // record's mesh; reset empties every slot still owned.
    TEST_F(CanvasBatchingTest, SlotsAllocateReleaseAndResetTheirRecords)
    {
        SharedMeshData* mesh = MakeQuadMesh({Rectf(0, 0, 10, 10)});
        CanvasBatchData data;
        JobFence fence;
        CanvasRenderDataSlot a, b;
        CanvasBatchData::AllocateSlot(fence, a, data);
        CanvasBatchData::AllocateSlot(fence, b, data);
        EXPECT_EQ(&data, b.owner);
        EXPECT_EQ(1, b.slotIndex);
        EXPECT_EQ(1, b.recordIndex);
        EXPECT_EQ(6, data.flags);
        ASSERT_EQ(2u, data.records.size());
        data.records[0].SetMeshData(mesh);
        EXPECT_EQ(2, mesh->GetRefCount());

        data.flags = 0;
        CanvasBatchData::ReleaseSlot(fence, a, data);
        EXPECT_TRUE(a.IsEmpty());
        EXPECT_EQ(-1, a.recordIndex);
        EXPECT_EQ(nullptr, data.slots[0]);
        EXPECT_EQ(1, mesh->GetRefCount());
        EXPECT_EQ(6, data.flags);

        // Attached again, a slot leaves its old place: the list keeps one pointer to it.
        CanvasBatchData::AllocateSlot(fence, b, data);
        EXPECT_EQ(nullptr, data.slots[1]);
        EXPECT_EQ(&b, data.slots[2]);
        EXPECT_EQ(2, b.slotIndex);

        data.vertexTotal = 4;
        CanvasBatchData::Reset(fence, data);
        EXPECT_TRUE(b.IsEmpty());
        EXPECT_TRUE(data.slots.empty());
        EXPECT_TRUE(data.records.empty());
        EXPECT_EQ(0u, data.vertexTotal);
        EXPECT_EQ(0, data.flags);
        mesh->Release();
    }

    // A rebuild with nothing to draw starts no job; one with records starts one chain.
    TEST_F(CanvasBatchingTest, OnlyARebuildWithGeometryStartsJobs)
    {
        MakeMaterials();
        SharedMeshData* mesh = MakeQuadMesh({Rectf(0, 0, 10, 10)});
        TestCanvas canvas;
        const uint64_t before = GetCanvasBatchJobChainCount();
        canvas.Rebuild();
        EXPECT_EQ(before, GetCanvasBatchJobChainCount());
        EXPECT_EQ(nullptr, canvas.output.buffers);
        canvas.AddQuad(mesh, 0, materials[0], Rectf(0, 0, 10, 10));
        canvas.Rebuild();
        EXPECT_EQ(before + 1, GetCanvasBatchJobChainCount());
        mesh->Release();
    }

    // Many records (several gather ranges) come out in the same order as one range would give.
    TEST_F(CanvasBatchingTest, GatherRangesCombineInRecordOrder)
    {
        MakeMaterials();
        std::vector<Rectf> rects;
        for (int i = 0; i < 3000; ++i)
            rects.push_back(Rectf(float(i % 60) * 12.0f, float(i / 60) * 12.0f, 10, 10));
        SharedMeshData* mesh = MakeQuadMesh(rects);
        TestCanvas canvas;
        for (int i = 0; i < 3000; ++i)
            canvas.AddQuad(mesh, i, materials[i % 3], rects[size_t(i)]);
        canvas.Rebuild();
        // No overlap: everything at depth 0, so one batch per material in id order.
        EXPECT_EQ((std::vector<int32_t>{materials[0], materials[1], materials[2]}), canvas.BatchMaterials());
        const std::vector<WrittenVertex> vertices = canvas.Vertices();
        // Material 0's quads are records 0, 3, 6, ...: the first two written quads are records 0 and 3.
        EXPECT_EQ(rects[0].x, vertices[0].x);
        EXPECT_EQ(rects[3].x, vertices[4].x);
        EXPECT_EQ(rects[3].y, vertices[4].y);
        mesh->Release();
    }
}
