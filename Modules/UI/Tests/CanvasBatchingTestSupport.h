#pragma once
// What the batching and geometry tests share: the object model with the canvas classes (materials are
// looked up by instance id) and the job system, a memory-buffer device, quad meshes made in memory,
// slot records of quads, and the written vertices and indices read back.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Modules/UI/CanvasBatching.h"
#include "Modules/UI/CanvasGeometry.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Transform/Rectf.h"

namespace canvas_batching_test
{
    using namespace UI;

    // One vertex of the default layout (no extra channels), as written.
    struct WrittenVertex
    {
        float x, y, z;
        uint8_t r, g, b, a;
        float u, v;
    };
    static_assert(sizeof(WrittenVertex) == 24);

    // Quads as a mesh: four vertices (lower-left, upper-left, upper-right, lower-right) with uvs 0/1
    // and six indices each; sub-mesh i holds quad i. Colours are 8-bit unless floatColors. Reference
    // count 1 (the caller's).
    SharedMeshData* MakeQuadMesh(const std::vector<Rectf>& quads, ColorRGBAf color = ColorRGBAf(1, 1, 1, 1), bool floatColors = false);
    // vertexCount vertices at the origin and one sub-mesh of indexCount indices 0, 1, 2, ... (mod the
    // vertex count).
    SharedMeshData* MakeLargeMesh(uint32_t vertexCount, uint32_t indexCount);

    // A canvas's records and totals, rebuilt into an output as the canvas does.
    struct TestCanvas
    {
        std::vector<CanvasSlotRecord> records;
        uint32_t vertexTotal = 0;
        uint32_t indexTotal = 0;
        CanvasBatchSettings settings;
        CanvasBatchOutput output;

        TestCanvas() = default;
        TestCanvas(const TestCanvas&) = delete;
        TestCanvas& operator=(const TestCanvas&) = delete;
        ~TestCanvas();

        // A record drawing sub-mesh `subMesh` of mesh with the material, canvas bounds rect (z 0),
        // identity canvas matrix; the totals grow by the sub-mesh's counts. The record takes its own
        // reference. Answers the record.
        CanvasSlotRecord& AddQuad(SharedMeshData* mesh, int subMesh, int32_t material, const Rectf& rect);
        // A nested-canvas placeholder record over rect.
        CanvasSlotRecord& AddPlaceholder(const Rectf& rect);
        // StartBatching with the records and the canvas's inherited alpha, then waits for the jobs.
        void Rebuild(float alpha = 1.0f);

        std::vector<WrittenVertex> Vertices() const;   // the default layout only
        std::vector<uint16_t> Indices() const;
        // Material id of each batch in drawing order (one entry per batch).
        std::vector<int32_t> BatchMaterials() const;
    };

    class CanvasBatchingFixture : public ::testing::Test
    {
    protected:
        void SetUp() override;
        void TearDown() override;
        // The instance id of a new live object (materials are only looked up by id).
        static int32_t LiveId();

        BufferTestDevice device;
    };

    // The float value of a sheet property, or NaN.
    float SheetFloat(const ShaderPropertySheet& sheet, const char* name);
    Vector4f SheetVector(const ShaderPropertySheet& sheet, const char* name);
    int32_t SheetTexture(const ShaderPropertySheet& sheet, const char* name);
}
