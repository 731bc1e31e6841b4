#pragma once
// The canvas's vertex and index buffers and the geometry job that fills them.
//
// All drawn sub-meshes of a canvas are written, transformed into canvas space, with converted and
// tinted colours and re-based 16-bit indices, into one vertex buffer and one index buffer. The
// vertex layout follows the canvas's additional shader channels: position (3 floats), normal
// (3 floats, bit 3), tangent (4 floats, bit 4), colour (4 bytes), uv0 (2 floats), uv1..uv3
// (2 floats each, bits 0..2).
#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryLabels.h"

class GfxBuffer;
class SharedMeshData;

namespace UI
{
    struct CanvasBatchOutput;

    // Bits of a canvas's additional shader channels.
    enum CanvasShaderChannelBits
    {
        kCanvasChannelUV1 = 1 << 0,
        kCanvasChannelUV2 = 1 << 1,
        kCanvasChannelUV3 = 1 << 2,
        kCanvasChannelNormal = 1 << 3,
        kCanvasChannelTangent = 1 << 4,
    };

    // Bytes per canvas vertex: 24, plus 12 for the normal, 16 for the tangent, 8 per extra uv.
    int32_t GetCanvasVertexStride(int32_t channelBits);
    // The device channel mask: position (bit 0), colour (3), uv0 (4) always; normal (1), tangent (2)
    // from bits 3 and 4; uv1..uv3 (5..7) from bits 0..2.
    uint32_t GetCanvasVertexChannelMask(int32_t channelBits);

    // The buffer pair of a canvas, counted.
    struct CanvasBuffers
    {
        MemLabelId label = kMemGeometry;
        std::atomic<int32_t> refCount{1};
        GfxBuffer* vertexBuffer = nullptr;
        GfxBuffer* indexBuffer = nullptr;

        void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
        // Drops one reference; the last deletes both buffers through the graphics device and the pair.
        void Release();

        // Sets output's channel mask and makes sure its pair holds vertexCount vertices of the layout
        // and indexCount 16-bit indices: a pair held only by output and large enough is kept; otherwise
        // output drops it, and a new one is made unless both counts are 0. Main thread.
        static void Prepare(CanvasBatchOutput& output, uint32_t vertexCount, uint32_t indexCount, int32_t channelBits);
    };

    // One sub-mesh to write (prepared by the batching).
    struct CanvasGeometryItem
    {
        SharedMeshData* meshData = nullptr;  // referenced while enabled; the job drops it
        uint32_t firstVertex = 0;
        uint32_t vertexCount = 0;
        uint32_t indexByteOffset = 0;
        uint32_t indexCount = 0;
        Matrix4x4f transform = Matrix4x4f::identity;
        ColorRGBAf color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);  // in the output's colour space
        uint32_t indexBias = 0;                                 // the first vertex of the item's batch
        uint8_t enabled = 0;
    };

    // The list the batching fills before the geometry job runs.
    struct CanvasGeometryItemList
    {
        int32_t count = 0;
        CanvasGeometryItem* items = nullptr;  // allocated with kMemTempJobAlloc
    };

    // What the geometry job gets. `device` comes first: the graphics device fills its output
    // pointers (vertexData, indexData) when it maps the buffers.
    struct CanvasGeometryJobData
    {
        GeometryJobData device;
        JobFence dependency;                 // the batch jobs
        CanvasGeometryItemList* list = nullptr;
        bool linearColorSpace = false;
        int32_t channelBits = 0;
        int32_t stride = 24;
    };

    struct CanvasGeometryJob
    {
        // The job body (a GeometryJobFunc on a CanvasGeometryJobData): waits for the dependency, writes
        // every enabled item, then drops the items' mesh data and frees the list and the job data
        // (allocated with kMemTempJobAlloc through VELTO_NEW / new as CreateJobData does).
        static void Run(GeometryJobData* data);
        // A job data record with its item list for itemCount items (0: no item array).
        static CanvasGeometryJobData* CreateJobData(int32_t itemCount);
        // Frees what Run frees without running (for a job that is never scheduled).
        static void DestroyJobData(CanvasGeometryJobData* data);
    };

    // sRGB-to-linear of one value in [0, 1] (above 1: x^2.2).
    float CanvasGammaToLinear(float value);
    // Writes items into vertices and indices exactly as the job does (stride and channels given):
    // the single-threaded core of CanvasGeometryJob::Run.
    void WriteCanvasGeometry(const CanvasGeometryItem* items, int32_t count, void* vertices, uint16_t* indices, bool linearColorSpace,
                             int32_t channelBits, int32_t stride);
}
