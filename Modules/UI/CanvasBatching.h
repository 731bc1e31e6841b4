#pragma once
// Canvas batching: the per-canvas records that the canvas renderers fill, and the worker-job chain
// that turns them into batch groups of draw calls once a rebuild is due.
//
// A canvas keeps one slot record per renderer slot (in hierarchy order) plus one placeholder record
// per nested canvas drawn inside its stream. A rebuild gathers the drawable elements (one per record
// and material), gives each an overlap depth on a spatial grid, sorts them by depth, material and
// texture, merges neighbours into batches and writes all geometry into the canvas's buffer pair
// (CanvasGeometry.h). The main thread waits on the output's job fence before it touches the records,
// the slot list or the output again, and on the geometry fence before the buffers are drawn.
#include <cstdint>
#include <limits>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Mesh/MeshTypes.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Transform/Rectf.h"
#include "Runtime/Utilities/dynamic_array.h"

class SharedMeshData;
class ShaderPropertySheet;
class Transform;

namespace UI
{
    // Whether a box was never grown (a minimum of +infinity or a maximum of -infinity throughout).
    inline bool IsEmptyBounds(const MinMaxAABB& b)
    {
        const float inf = std::numeric_limits<float>::infinity();
        return (b.m_Min.x == inf && b.m_Min.y == inf && b.m_Min.z == inf) || (b.m_Max.x == -inf && b.m_Max.y == -inf && b.m_Max.z == -inf);
    }

    class Canvas;
    struct CanvasBatchData;
    struct CanvasBuffers;

    // Flag values of CanvasBatchData::flags.
    enum CanvasBatchFlags : uint16_t
    {
        kCanvasRebuildBatches = 2,          // the batches must be rebuilt
        kCanvasRendererListChanged = 4,     // the slot list must be collected again
    };

    // Materials a slot record (and so a canvas renderer) draws at most.
    inline constexpr int kCanvasMaxMaterials = 8;
    // A batch stays below this many vertices so that 16-bit indices relative to its base vertex reach.
    inline constexpr uint32_t kCanvasMaxBatchVertices = 65536;

    // Held by a canvas renderer: where its record lives. The three integers are -1 while empty.
    struct CanvasRenderDataSlot
    {
        CanvasBatchData* owner = nullptr;
        int32_t recordIndex = -1;
        int32_t slotIndex = -1;
        int32_t absoluteDepth = -1;

        bool IsEmpty() const { return owner == nullptr; }
        void MakeEmpty()
        {
            owner = nullptr;
            recordIndex = -1;
            slotIndex = -1;
            absoluteDepth = -1;
        }
    };

    // The render data of one renderer slot (or of one nested-canvas placeholder). Plain data: the
    // mesh data reference is taken and dropped explicitly (SetMeshData / ReleaseMeshData).
    struct CanvasSlotRecord
    {
        int32_t materialIds[kCanvasMaxMaterials] = {};
        SubMesh subMeshes[kCanvasMaxMaterials] = {};
        int32_t drawCount = 0;
        int32_t textureId = 0;
        int32_t alphaTextureId = 0;
        Vector4f textureInfo = Vector4f(0.0f, 0.0f, 0.0f, 0.0f); // texel size x, y, width, height
        SharedMeshData* meshData = nullptr;                        // counted
        Matrix4x4f canvasMatrix = Matrix4x4f::identity;
        MinMaxAABB localBounds;
        MinMaxAABB canvasBounds;
        // (min.x, min.y, -max.x, -max.y) and (max.x, max.y, -min.x, -min.y) of the canvas bounds.
        Vector4f overlapRects[2] = {Vector4f(0.0f, 0.0f, 0.0f, 0.0f), Vector4f(0.0f, 0.0f, 0.0f, 0.0f)};
        ColorRGBAf color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        float inheritedAlpha = 1.0f;
        Rectf clipRect;                                            // canvas space
        uint8_t alphaOnlyTexture = 0;
        uint8_t clipEnabled = 0;
        uint8_t nestedCanvasPlaceholder = 0;
        uint8_t flat = 1;
        uint8_t culled = 0;

        // Takes a reference on data (may be null) and drops the one held before.
        void SetMeshData(SharedMeshData* data);
        void ReleaseMeshData();
    };

    // The overlap rectangle pair of a canvas-space box.
    void ComputeOverlapRects(const MinMaxAABB& bounds, Vector4f out[2]);

    // The unit of sorting and batching: one sub-mesh of one record.
    struct UIRenderElement
    {
        int32_t materialId = 0;
        int32_t textureId = 0;
        int32_t alphaTextureId = 0;
        Vector4f textureInfo = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        SharedMeshData* meshData = nullptr;  // referenced for drawable non-placeholder elements
        SubMesh subMesh;
        int32_t elementIndex = 0;
        Matrix4x4f canvasMatrix = Matrix4x4f::identity;
        Vector4f overlapRects[2] = {Vector4f(0.0f, 0.0f, 0.0f, 0.0f), Vector4f(0.0f, 0.0f, 0.0f, 0.0f)};
        MinMaxAABB canvasBounds;
        ColorRGBAf color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        float inheritedAlpha = 1.0f;
        Rectf clipRect;
        uint8_t alphaOnlyTexture = 0;
        uint8_t clipEnabled = 0;
        uint8_t placeholder = 0;
        uint8_t flat = 1;
        uint8_t drawable = 0;
    };

    // Why two elements (a earlier than b) cannot share a batch: 0 when they can (or are the same element,
    // by element index), else one of
    // 1 (b not flat), 2 (b a placeholder), 4 (materials), 8 (clip flags), 16 (textures),
    // 32 (alpha-only flags), 64 (clip rectangles more than 1e-6 apart while clipping).
    int GetBatchBreakReason(const UIRenderElement& a, const UIRenderElement& b);

    // The render data of a canvas (embedded in every UI::Canvas).
    struct CanvasBatchData
    {
        Matrix4x4f rootSpaceMatrix = Matrix4x4f::identity;  // world-to-local of the root canvas
        dynamic_array<CanvasRenderDataSlot*> slots;          // null where a slot was released
        dynamic_array<CanvasSlotRecord> records;
        uint32_t vertexTotal = 0;
        uint32_t indexTotal = 0;
        uint16_t flags = 0;

        CanvasBatchData() = default;
        CanvasBatchData(const CanvasBatchData&) = delete;
        CanvasBatchData& operator=(const CanvasBatchData&) = delete;
        // Empties the slots still owned and drops every record's mesh data.
        ~CanvasBatchData();

        // Waits out fence, then gives slot a new record (initial values) at the end: its slot index is
        // the slot list's size, its record index the record count; flags |= 6.
        static void AllocateSlot(JobFence& fence, CanvasRenderDataSlot& slot, CanvasBatchData& data);
        // Waits out fence; when slot belongs to data its record drops its mesh data, the list entry
        // becomes null and the slot empty. flags |= 6 in every case.
        static void ReleaseSlot(JobFence& fence, CanvasRenderDataSlot& slot, CanvasBatchData& data);
        // Waits out fence; empties every slot still owned, the list and the records; totals and flags 0.
        static void Reset(JobFence& fence, CanvasBatchData& data);
        // As Reset, but keeps the totals and flags and frees the arrays' storage.
        static void Clear(JobFence& fence, CanvasBatchData& data);
    };

    // A run of batches sharing a material, or one nested-canvas placeholder.
    struct BatchGroup
    {
        uint8_t placeholder = 0;
        int32_t materialId = 0;
        int32_t firstBatch = 0;
        int32_t batchCount = 0;
    };

    // One draw call: its property sheet (counted; a camera's renderer may hold it too) and its range
    // in the canvas buffers (topology triangles, first vertex 0, the last two words 0).
    struct UIBatch
    {
        ShaderPropertySheet* sheet = nullptr;
        DrawBuffersRange range;
    };

    // The result of the batching (embedded in every UI::Canvas).
    struct CanvasBatchOutput
    {
        dynamic_array<BatchGroup> groups;       // drawing order
        dynamic_array<UIBatch> batches;         // entries are reused from rebuild to rebuild
        int32_t usedBatchCount = 0;
        MinMaxAABB bounds;                      // canvas space, empty when nothing is drawn
        CanvasBuffers* buffers = nullptr;       // counted
        int32_t channelMask = 0;                // of the canvas vertex layout
        JobFence jobFence;                      // the batches are built
        GeometryJobHandle geometryFence = 0;    // the geometry job (graphics device)
        bool geometryJobPending = false;        // geometryFence names a job not ended yet (0 is a handle)
        // The rebuilds' element scratch (room for 8 elements per record), kept from rebuild to rebuild.
        UIRenderElement* elementScratch = nullptr;
        size_t elementScratchCount = 0;

        CanvasBatchOutput() = default;
        CanvasBatchOutput(const CanvasBatchOutput&) = delete;
        CanvasBatchOutput& operator=(const CanvasBatchOutput&) = delete;
        ~CanvasBatchOutput() { Release(*this); }

        // Waits for both fences (and ends the geometry job): the batches and the buffers are complete
        // afterwards. Everything that draws the batches or hands them on calls this first.
        void WaitForJobs();
        // Drops every entry's sheet, waits for the geometry job, drops the buffer pair, frees both
        // arrays; used count, channel mask and geometry fence 0. Waits for the job fence first.
        static void Release(CanvasBatchOutput& output);
    };

    // What each rebuild is told about its canvas.
    struct CanvasBatchSettings
    {
        bool screenSpace = true;            // render mode is not world space
        float bucketSize = 0.1f;            // root canvas's normalized sorting bucket size (0.1 for 0)
        int32_t cellSizeHint = 120;
        int32_t additionalShaderChannels = 0;
        // The material under which geometry whose vertices are all clear (colour alpha 0) leaves every
        // pixel as it was, so that it is not drawn (GetDefaultCanvasMaterialIDForClearGeometry); 0 for none.
        int32_t clearGeometryMaterialId = 0;
    };

    // Starts a rebuild of output from records[0, n) (see the batching's job chain). V and I are the
    // vertex and index totals, alpha the canvas's inherited alpha. Prepares the buffers in every case;
    // with n, V or I 0 nothing is drawn. Main thread; the jobs end by output's two fences.
    void StartBatching(CanvasBatchOutput& output, int n, const CanvasSlotRecord* records, uint32_t vertexTotal, uint32_t indexTotal,
                       const CanvasBatchSettings& settings, float alpha);

    // Counts of rebuilds started (StartBatching calls reaching the jobs); a frame with nothing changed
    // starts none.
    uint64_t GetCanvasBatchJobChainCount();

    // ---- The canvas's side (called with UI::Canvas) ----------------------------------------------

    // The per-frame update of one canvas and, recursively, its nested canvases (canvas manager).
    void UpdateCanvasBatches(Canvas& canvas, bool driveRect);
    // Collects the slot list again when the renderer list changed; always leaves the rebuild flag set
    // when it did.
    void RebuildCanvasRendererList(Canvas& canvas);
    // Depth-first walk below canvas from transform, attaching renderers and placing nested canvases.
    void CollectCanvasRenderers(JobFence& fence, Transform& transform, Canvas& canvas, int& counter);
    // Numbers the slots of the sorting root's stream (nested canvases in place) from 0.
    void AssignCanvasAbsoluteDepths(Canvas& canvas);
    // Takes the pending pose changes and refreshes the root-space matrix of the canvases they concern.
    void RefreshCanvasRootMatrices(Canvas& canvas);
    // True when nested canvas a draws before b.
    bool CompareNestedCanvases(const Canvas* a, const Canvas* b);
    // The grid cell size hint of the canvas's rebuilds: trunc(min(|max(w, h)| x bucket, 2147483520))
    // with a rect transform, else 120; at least 1.
    int32_t ComputeCanvasCellSizeHint(Canvas& canvas);
}
