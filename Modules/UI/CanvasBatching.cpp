// The canvas batching's records and its job chain: gather (parallel over record ranges), combine,
// depth and sort on an overlap grid, batch building, and the geometry write of CanvasGeometry.cpp.
#include "Modules/UI/CanvasBatching.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>
#include <vector>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "Modules/UI/CanvasGeometry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace UI
{
    namespace
    {
        // Used only by FillSheet, as the clip rectangle of an element without clipping: a
        // rectangle from -infinity to +infinity contains each finite point.
        constexpr float kInfinity = std::numeric_limits<float>::infinity();
        // Passed to ConfigureJobRanges as the minimum size of a range, so that a small canvas is
        // not spread over many gather jobs with little work each.
        constexpr int kMinRecordsPerGatherJob = 1024;
        // Clip rectangles whose x, y, width and height each differ by no more than this count as
        // equal, so that rounding differences do not split a batch.
        constexpr float kClipRectTolerance = 1e-6f;

        // Counts the rebuilds that get past the early return of StartBatching. Relaxed order is
        // enough because no other data is published through the counter.
        std::atomic<uint64_t> s_JobChainCount{0};

        struct BatchPropertyNames
        {
            FastPropertyName mainTex;
            FastPropertyName mainTexTexelSize;
            FastPropertyName alphaTex;
            FastPropertyName textureSampleAdd;
            FastPropertyName useClipRect;
            FastPropertyName clipRect;
        };

        // Registered on the main thread by the first rebuild; only read afterwards.
        const BatchPropertyNames& GetBatchPropertyNames()
        {
            static const BatchPropertyNames names = [] {
                BatchPropertyNames n;
                n.mainTex.Init("_MainTex");
                n.mainTexTexelSize.Init("_MainTex_TexelSize");
                n.alphaTex.Init("_AlphaTex");
                n.textureSampleAdd.Init("_TextureSampleAdd");
                n.useClipRect.Init("_UseClipRect");
                n.clipRect.Init("_ClipRect");
                return n;
            }();
            return names;
        }

        bool IsFiniteVector(const Vector4f& v)
        {
            return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
        }

        void Unite(MinMaxAABB& into, const MinMaxAABB& other)
        {
            into.m_Min = Vector3f(std::min(into.m_Min.x, other.m_Min.x), std::min(into.m_Min.y, other.m_Min.y), std::min(into.m_Min.z, other.m_Min.z));
            into.m_Max = Vector3f(std::max(into.m_Max.x, other.m_Max.x), std::max(into.m_Max.y, other.m_Max.y), std::max(into.m_Max.z, other.m_Max.z));
        }

        // A NaN in either rectangle makes its comparison false, so such a rectangle matches
        // nothing, not even itself, and its element gets its own batch.
        bool ClipRectsWithin(const Rectf& a, const Rectf& b)
        {
            return std::fabs(a.x - b.x) <= kClipRectTolerance && std::fabs(a.y - b.y) <= kClipRectTolerance &&
                   std::fabs(a.width - b.width) <= kClipRectTolerance && std::fabs(a.height - b.height) <= kClipRectTolerance;
        }

        // floor / ceil of a cell coordinate, kept inside the integer range.
        int32_t ToCell(double value)
        {
            constexpr double kLimit = double(1 << 30);
            // The negated comparison also catches NaN, which ends up at the lower limit. Without
            // these limits the cast below would be undefined for values outside the int32_t range.
            if (!(value > -kLimit))
                return -(1 << 30);
            if (value > kLimit)
                return 1 << 30;
            return int32_t(value);
        }

        // The sub-mesh can be read from the mesh data without leaving its arrays.
        bool IsSubMeshReadable(const SharedMeshData& data, const SubMesh& subMesh)
        {
            // The sums are made in 64 bits because a 32-bit sum could wrap and pass the test:
            // firstVertex 4294967295 plus 2 vertices would become 1.
            const uint64_t vertexEnd = uint64_t(subMesh.firstVertex) + subMesh.vertexCount;
            if (vertexEnd > data.m_VertexData.GetVertexCount() || !data.m_VertexData.HasChannel(kShaderChannelVertex) ||
                data.m_VertexData.GetDataPtr() == nullptr)
                return false;
            // Example with 16-bit indices: firstByte 6 and indexCount 3 need an even start and 6 +
            // 2 * 3 = 12 bytes in the index buffer. A misaligned start is refused as well.
            const uint64_t indexSize = data.m_IndexFormat == kIndexFormat16 ? 2 : 4;
            return subMesh.firstByte % indexSize == 0 && uint64_t(subMesh.firstByte) + indexSize * subMesh.indexCount <= data.m_IndexBuffer.size();
        }

        // Every vertex of the sub-mesh has a colour whose alpha is exactly 0 (a vertex without a colour
        // is white).
        bool IsSubMeshClear(const SharedMeshData& data, const SubMesh& subMesh)
        {
            const VertexData& vertices = data.m_VertexData;
            // Each case that cannot be decided (no vertices, no colours, an unexpected dimension
            // or format) answers false, so the element stays in the drawing. The vertices are read
            // without a range check, therefore GatherRecord calls IsSubMeshReadable first.
            if (subMesh.vertexCount == 0 || !vertices.HasChannel(kShaderChannelColor))
                return false;
            const ChannelInfo& info = vertices.GetChannel(kShaderChannelColor);
            if (info.GetDimension() != 4)
                return false;
            const uint8_t* colors = vertices.GetChannelPointer(kShaderChannelColor, subMesh.firstVertex);
            const size_t stride = vertices.GetChannelStride(kShaderChannelColor);
            if (colors == nullptr)
                return false;
            const bool bytes = info.format == kChannelFormatColor || info.format == kChannelFormatUNorm8;
            if (!bytes && info.format != kChannelFormatFloat)
                return false;
            for (uint32_t v = 0; v < subMesh.vertexCount; ++v)
            {
                const uint8_t* color = colors + size_t(v) * stride;
                if (bytes)
                {
                    if (color[3] != 0)
                        return false;
                }
                else
                {
                    float alpha;
                    // Alpha is the fourth float, 12 bytes into the colour. Copying the bytes
                    // avoids any demand on the alignment of the vertex stream.
                    std::memcpy(&alpha, color + 12, 4);
                    if (alpha != 0.0f)
                        return false;
                }
            }
            return true;
        }

        // Depth and material (signed, made unsigned-ordered) in the high key, texture (unsigned) and
        // element index in the low one.
        struct SortRecord
        {
            // Flipping the top bit makes unsigned comparison follow signed order: -1 becomes
            // 0x7FFFFFFF and 0 becomes 0x80000000. Depth 2 with material -5 gives
            // 0x800000027FFFFFFB, so depth decides first and material second.
            uint64_t high;
            // The element index in the lower half makes each record unique. The sorted order is
            // therefore fully determined, although std::sort is not stable.
            uint64_t low;

            SortRecord() = default;
            SortRecord(int32_t elementIndex, int32_t depth, int32_t materialId, int32_t textureId)
                : high((uint64_t(uint32_t(depth) ^ 0x80000000u) << 32) | (uint32_t(materialId) ^ 0x80000000u))
                , low((uint64_t(uint32_t(textureId)) << 32) | uint32_t(elementIndex))
            {
            }
            int32_t ElementIndex() const { return int32_t(uint32_t(low)); }
            bool operator<(const SortRecord& o) const { return high != o.high ? high < o.high : low < o.low; }
        };

        // What the depth pass reads of an element, in one cache line.
        struct DepthKey
        {
            Vector4f rects[2];  // the overlap rectangle pair
            Rectf clipRect;
            int32_t materialId;
            // Together with the material id this is compared for equality in KeyBreakReason, and
            // it also becomes part of the sort key.
            int32_t textureId;
            int32_t elementIndex;
            uint8_t clipEnabled;
            uint8_t alphaOnlyTexture;
            uint8_t flat;
            uint8_t placeholder;
        };
        // Two rectangles (32 bytes), the clip rectangle (16), three ids (12) and four flags (4)
        // make 64 bytes. A new field breaks this and has to be paid for elsewhere.
        static_assert(sizeof(DepthKey) == 64);

        DepthKey MakeDepthKey(const UIRenderElement& e)
        {
            // The values are matched to the fields by position, so this list has to follow the
            // declaration order of DepthKey. The element index must already be set, which
            // CombineJob does just before the call.
            return DepthKey{{e.overlapRects[0], e.overlapRects[1]}, e.clipRect, e.materialId, e.textureId, e.elementIndex, e.clipEnabled,
                            e.alphaOnlyTexture, e.flat, e.placeholder};
        }

        // GetBatchBreakReason on the keys.
        int KeyBreakReason(const DepthKey& a, const DepthKey& b)
        {
            // The test is not symmetric: only b is checked for flat and placeholder, because a
            // comes from the overlap grid, which takes only flat elements that are not
            // placeholders. The first difference found is returned. CellDepth asks only whether
            // the result is nonzero, but the codes and their order have to stay in step with
            // GetBatchBreakReason.
            if (a.elementIndex == b.elementIndex)
                return 0;
            if (b.flat == 0)
                return 1;
            if (b.placeholder != 0)
                return 2;
            if (a.materialId != b.materialId)
                return 4;
            if (a.clipEnabled != b.clipEnabled)
                return 8;
            if (a.textureId != b.textureId)
                return 16;
            if (a.alphaOnlyTexture != b.alphaOnlyTexture)
                return 32;
            if (a.clipEnabled != 0 && !ClipRectsWithin(a.clipRect, b.clipRect))
                return 64;
            return 0;
        }

        // The state of one rebuild, shared by its jobs; freed by the batches job (or inline).
        struct BatchJobContext
        {
            // Borrowed from the caller and read by the gather jobs, so the array must neither move
            // nor change until they have finished. The batch data's functions wait on a fence
            // before they touch it.
            const CanvasSlotRecord* records = nullptr;
            int recordCount = 0;
            CanvasBatchSettings settings;
            CanvasBatchOutput* output = nullptr;
            ColorRGBA32 canvasColor = ColorRGBA32(255, 255, 255, 255);
            bool linear = false;
            // Both capacities count elements, not bytes, and equal the totals for which the
            // buffers were prepared. FitsNowhere keeps the batches within them.
            uint32_t vertexCapacity = 0;
            uint32_t indexCapacity = 0;
            // Gather jobs run side by side. The atomic exchange lets just one of them log, so a
            // rebuild warns once however many oversized elements it has.
            std::atomic<bool> warnedOversized{false};

            JobRange ranges[kMaxJobRanges] = {};
            int rangeCount = 0;
            // Owned by the batch output and kept between rebuilds, so it outlives this context.
            // The memory is raw: only the first rangeElementCount[r] elements of each range hold
            // values.
            UIRenderElement* scratch = nullptr;  // 8 per record; ranges write at their start x 8
            int rangeElementCount[kMaxJobRanges] = {};
            // Besides being a sum, this tells CombineJob whether the range gathered a drawable
            // element and so has bounds worth uniting.
            uint32_t rangeVertexSum[kMaxJobRanges] = {};
            MinMaxAABB rangeBounds[kMaxJobRanges];

            std::vector<UIRenderElement*> elements;  // into scratch: combined, then in drawing order
            // DepthAndSort reorders the elements but leaves the keys alone, so an element index
            // remains the valid position in this array.
            std::vector<DepthKey> keys;              // one per combined element, in combined order
            MinMaxAABB bounds;
            // Created by StartBatching and filled by BuildBatches. It is not freed with the
            // context, because the geometry job needs it after the batches job has ended.
            CanvasGeometryJobData* geometry = nullptr;
        };

        // ---- Gather ------------------------------------------------------------------------------

        // The materials a gather job found alive, so that a material shared by many records is looked up
        // once per job.
        struct LiveMaterialCache
        {
            static constexpr int kSize = 8;
            int32_t ids[kSize] = {};
            bool alive[kSize] = {};
            int used = 0;
            int next = 0;

            // Dead ids are remembered too, so a missing material is also looked up once while it
            // stays in the cache. Id 0 is never alive. The cache belongs to one job and needs no
            // lock.
            bool IsAlive(int32_t id)
            {
                for (int i = 0; i < used; ++i)
                    if (ids[i] == id)
                        return alive[i];
                const bool found = id != 0 && FindRegisteredObject(id) != nullptr;
                ids[next] = id;
                alive[next] = found;
                // The slots are overwritten in turn: eight different ids fill slots 0 to 7, next
                // returns to 0, and the ninth id replaces the first.
                next = (next + 1) % kSize;
                used = std::min(used + 1, kSize);
                return found;
            }
        };

        void GatherRecord(BatchJobContext& context, const CanvasSlotRecord& s, LiveMaterialCache& materials, UIRenderElement*& out, int& count,
                          uint32_t& vertexSum, MinMaxAABB& bounds)
        {
            // The clamp keeps k inside the record's material and sub-mesh arrays and limits the
            // record to its share of the scratch memory.
            const int drawCount = std::clamp(s.drawCount, 0, kCanvasMaxMaterials);
            // A placeholder with a draw count of 0 still has to produce an element, so at least
            // one pass runs. An ordinary record with no draws leaves that pass at the test against
            // drawCount.
            const int passes = std::max(drawCount, 1);
            for (int k = 0; k < passes; ++k)
            {
                if (s.nestedCanvasPlaceholder != 0)
                {
                    // The scratch is raw memory and this branch sets only some fields.
                    // Constructing the element gives the others, such as the material and texture
                    // ids that go into its depth key, defined values.
                    UIRenderElement& e = *new (out) UIRenderElement();
                    e.placeholder = 1;
                    e.meshData = s.meshData;  // no reference: never written
                    e.canvasMatrix = s.canvasMatrix;
                    e.canvasBounds = s.canvasBounds;
                    e.overlapRects[0] = s.overlapRects[0];
                    e.overlapRects[1] = s.overlapRects[1];
                    e.color = s.color;
                    e.inheritedAlpha = s.inheritedAlpha;
                    e.drawable = 1;
                    ++out;
                    ++count;
                    continue;
                }
                // This also skips the records of released slots: ReleaseSlot leaves them in the
                // array with a null mesh.
                if (s.culled != 0 || s.meshData == nullptr || k >= drawCount)
                    continue;
                // With the pair laid out as in ComputeOverlapRects, this compares min with max: a
                // box from x 10 to x 10 has no width and is dropped. A NaN passes here and is
                // caught by the finite test below.
                if (context.settings.screenSpace && (s.overlapRects[0].x >= s.overlapRects[1].x || s.overlapRects[0].y >= s.overlapRects[1].y))
                    continue;
                // Written as negated comparisons so that a NaN alpha is rejected together with
                // zero and negative ones.
                if (!(s.inheritedAlpha > 0.0f) || !(s.color.a > 0.0f))
                    continue;
                const SubMesh& subMesh = s.subMeshes[k];
                if (subMesh.vertexCount == 0 || subMesh.indexCount == 0)
                    continue;
                // This only warns. The element goes on through the chain, and FitsNowhere leaves
                // it out when the batches are built.
                if (subMesh.vertexCount >= kCanvasMaxBatchVertices && !context.warnedOversized.exchange(true))
                    WarningStringFormat("A canvas element with %u vertices is not drawn: a canvas batch holds at most 65535 vertices.",
                                        subMesh.vertexCount);
                // Geometry that cannot be placed or read is never drawn.
                if (!IsFiniteVector(s.overlapRects[0]) || !IsFiniteVector(s.overlapRects[1]) || !IsSubMeshReadable(*s.meshData, subMesh))
                    continue;
                if (!materials.IsAlive(s.materialIds[k]))
                    continue;
                // Clear geometry under the default material would shade its pixels to no change (a
                // full-screen flash at rest, a clear touch area): it is left out.
                if (s.materialIds[k] == context.settings.clearGeometryMaterialId && context.settings.clearGeometryMaterialId != 0 &&
                    IsSubMeshClear(*s.meshData, subMesh))
                    continue;

                // Every field is written: the scratch needs no default values first.
                UIRenderElement& e = *out;
                e.materialId = s.materialIds[k];
                e.textureId = s.textureId;
                e.alphaTextureId = s.alphaTextureId;
                e.textureInfo = s.textureInfo;
                e.meshData = s.meshData;
                // The reference keeps the mesh data alive while the later jobs run, even if the
                // renderer gets another mesh meanwhile. BuildBatches hands it on to the geometry
                // item, or drops it for an element it cannot place.
                s.meshData->AddRef();
                e.subMesh = subMesh;
                e.canvasMatrix = s.canvasMatrix;
                e.overlapRects[0] = s.overlapRects[0];
                e.overlapRects[1] = s.overlapRects[1];
                e.canvasBounds = s.canvasBounds;
                e.color = s.color;
                e.inheritedAlpha = s.inheritedAlpha;
                e.clipRect = s.clipRect;
                e.alphaOnlyTexture = s.alphaOnlyTexture;
                e.clipEnabled = s.clipEnabled;
                e.placeholder = 0;
                e.flat = s.flat;
                e.drawable = 1;
                // A range does not know how many elements the ranges before it will produce, so
                // the real index is assigned by CombineJob.
                e.elementIndex = 0;
                ++out;
                ++count;
                // Empty sub-meshes were skipped above, so a range with a drawable element has a
                // sum above 0, while placeholders add nothing.
                vertexSum += subMesh.vertexCount;
                bounds.Encapsulate(s.canvasBounds.m_Min);
                bounds.Encapsulate(s.canvasBounds.m_Max);
            }
        }

        void GatherJob(void* userData, unsigned rangeIndex)
        {
            BatchJobContext& context = *static_cast<BatchJobContext*>(userData);
            const JobRange& range = context.ranges[rangeIndex];
            // Each range writes from the place its first record would have if each record used its
            // full share. A range starting at record 1024 writes from element 8192, so ranges
            // cannot overlap and need no lock.
            UIRenderElement* out = context.scratch + range.startIndex * kCanvasMaxMaterials;
            int count = 0;
            uint32_t vertexSum = 0;
            MinMaxAABB bounds;
            LiveMaterialCache materials;
            for (size_t i = range.startIndex; i < range.startIndex + range.count; ++i)
                GatherRecord(context, context.records[i], materials, out, count, vertexSum, bounds);
            context.rangeElementCount[rangeIndex] = count;
            context.rangeVertexSum[rangeIndex] = vertexSum;
            context.rangeBounds[rangeIndex] = bounds;
        }

        // Runs once after the gather ranges are done. It does not move elements but collects
        // pointers in range order, which keeps record order and closes the gaps the ranges left in
        // the scratch memory.
        void CombineJob(void* userData)
        {
            BatchJobContext& context = *static_cast<BatchJobContext*>(userData);
            int total = 0;
            for (int r = 0; r < context.rangeCount; ++r)
                total += context.rangeElementCount[r];
            context.elements.reserve(size_t(total));
            context.keys.reserve(size_t(total));
            context.bounds = MinMaxAABB();
            for (int r = 0; r < context.rangeCount; ++r)
            {
                UIRenderElement* first = context.scratch + context.ranges[r].startIndex * kCanvasMaxMaterials;
                for (int i = 0; i < context.rangeElementCount[r]; ++i)
                {
                    // The index equals the position in both elements and keys. CellDepth and the
                    // final sort rely on that to find an element again.
                    first[i].elementIndex = int32_t(context.elements.size());
                    context.elements.push_back(&first[i]);
                    context.keys.push_back(MakeDepthKey(first[i]));
                }
                // A range with only placeholders, or with nothing, has a sum of 0. Its bounds were
                // not extended by any element and are left out.
                if (context.rangeVertexSum[r] != 0)
                    Unite(context.bounds, context.rangeBounds[r]);
            }
        }

        // ---- Depth and sort ----------------------------------------------------------------------

        // Cells keyed by their integer coordinates, created on first visit; each cell's entries are a chain
        // through one pool, each entry with a copy of its element's first rectangle form. The cells over
        // the combined bounds live in a table; any other cell in a map.
        struct OverlapGrid
        {
            struct Entry
            {
                Vector4f rect;  // (min.x, min.y, -max.x, -max.y)
                int32_t elementIndex;
                int32_t depth;
                int32_t next;  // -1 ends the cell's chain
            };
            // Limits the table to 65536 cells. For larger bounds no table is made and the cells go
            // into the map, which costs memory only for visited cells.
            static constexpr int64_t kMaxTableCells = 1 << 16;

            std::vector<int32_t> table;                   // heads of the cells in [x0, x0 + width) x [y0, y0 + height)
            int32_t tableX0 = 0, tableY0 = 0, tableWidth = 0, tableHeight = 0;
            std::unordered_map<uint64_t, int32_t> cells;  // other cells: key -> first entry
            std::vector<Entry> entries;
            const DepthKey* keys = nullptr;
            // Entries store depths relative to this value. Place adds it to its result, so a
            // section of the drawing order starts above the one before it.
            int32_t baseDepth = 0;
            double cellSize = 120.0;

            void SetTableBounds(const MinMaxAABB& bounds)
            {
                // Without usable bounds the table keeps width 0, and Head sends each cell to the
                // map. The depths come out the same.
                if (!std::isfinite(bounds.m_Min.x) || !std::isfinite(bounds.m_Min.y) || !std::isfinite(bounds.m_Max.x) || !std::isfinite(bounds.m_Max.y))
                    return;
                const int32_t x0 = ToCell(std::floor(double(bounds.m_Min.x) / cellSize)), x1 = ToCell(std::ceil(double(bounds.m_Max.x) / cellSize));
                const int32_t y0 = ToCell(std::floor(double(bounds.m_Min.y) / cellSize)), y1 = ToCell(std::ceil(double(bounds.m_Max.y) / cellSize));
                // Both end cells are included. Bounds from 0 to 250 with a cell size of 120 give
                // x0 = 0 and x1 = 3, so the width is 4. The product is tested in 64 bits before
                // anything is allocated.
                const int64_t width = int64_t(x1) - x0 + 1, height = int64_t(y1) - y0 + 1;
                if (width <= 0 || height <= 0 || width * height > kMaxTableCells)
                    return;
                tableX0 = x0;
                tableY0 = y0;
                tableWidth = int32_t(width);
                tableHeight = int32_t(height);
                table.assign(size_t(width * height), -1);
            }

            // Answers a changeable reference to the first entry of a cell's chain, or -1 for an
            // empty cell. Even a lookup creates a missing map cell. The map key holds x in the
            // upper half and y in the lower: (-1, 2) becomes 0xFFFFFFFF00000002.
            int32_t& Head(int32_t x, int32_t y)
            {
                const int64_t tx = int64_t(x) - tableX0, ty = int64_t(y) - tableY0;
                if (tx >= 0 && ty >= 0 && tx < tableWidth && ty < tableHeight)
                    return table[size_t(ty * tableWidth + tx)];
                return cells.try_emplace((uint64_t(uint32_t(x)) << 32) | uint32_t(y), -1).first->second;
            }

            // The arguments must be the first form of one box and the second form of the other.
            // Thanks to the negated halves, four "greater than" tests cover both axes. Touching
            // edges do not overlap: x from 0 to 10 against 10 to 20 compares -10 > -10 and fails.
            static bool Overlaps(const Vector4f& a, const Vector4f& b)
            {
#if defined(__SSE2__)
                const __m128 first = _mm_loadu_ps(&a.x);
                const __m128 second = _mm_loadu_ps(&b.x);
                // Each lane that passes sets one bit of the mask, so 0xF means that all four
                // comparisons hold.
                return _mm_movemask_ps(_mm_cmpgt_ps(second, first)) == 0xF;
#else
                return b.x > a.x && b.y > a.y && b.z > a.z && b.w > a.w;
#endif
            }

            void Clear()
            {
                // The table keeps its size and only its heads return to -1. Heads and entries have
                // to be cleared together, because a head is an index into the entries.
                std::fill(table.begin(), table.end(), -1);
                cells.clear();
                entries.clear();
            }

            // Finds the highest depth among the cell's entries that overlap the element. The
            // element may share that depth if it can batch with all of those entries, otherwise it
            // goes one higher. With overlapping entries at depths 1 and 2, the answer is 2 if the
            // entry at 2 does not break the batch and 3 if it does. Nothing overlapping gives 0.
            int32_t CellDepth(int32_t first, const DepthKey& e) const
            {
                int32_t maxDepth = -1;
                bool breaks = false;
                for (int32_t i = first; i >= 0; i = entries[size_t(i)].next)
                {
                    const Entry& entry = entries[size_t(i)];
                    // Lower entries cannot influence the result and skip the overlap test. Entries
                    // equal to the maximum must still be looked at, since one break among them is
                    // enough.
                    if (entry.depth < maxDepth || !Overlaps(entry.rect, e.rects[1]))
                        continue;
                    const bool entryBreaks = KeyBreakReason(keys[entry.elementIndex], e) != 0;
                    if (entry.depth > maxDepth)
                    {
                        // A new maximum replaces the break state instead of adding to it: a break
                        // with a lower entry no longer matters.
                        maxDepth = entry.depth;
                        breaks = entryBreaks;
                    }
                    else
                        breaks = breaks || entryBreaks;
                }
                if (maxDepth < 0)
                    return 0;
                return breaks ? maxDepth + 1 : maxDepth;
            }

            // Covers the cells from floor(min) up to, but not including, ceil(max). With a cell
            // size of 120, x from 100 to 250 visits cells 0, 1 and 2. The element's depth is the
            // highest one that any of these cells asks for.
            int32_t Place(const DepthKey& e)
            {
                const int32_t x0 = ToCell(std::floor(double(e.rects[0].x) / cellSize));
                const int32_t y0 = ToCell(std::floor(double(e.rects[0].y) / cellSize));
                const int32_t x1 = ToCell(std::ceil(double(-e.rects[0].z) / cellSize));
                const int32_t y1 = ToCell(std::ceil(double(-e.rects[0].w) / cellSize));
                int32_t local = 0;
                for (int32_t x = x0; x < x1; ++x)
                    for (int32_t y = y0; y < y1; ++y)
                        local = std::max(local, CellDepth(Head(x, y), e));
                // A second pass is needed because the entry stores the depth taken over all cells,
                // which is known only when the first pass has ended.
                for (int32_t x = x0; x < x1; ++x)
                    for (int32_t y = y0; y < y1; ++y)
                    {
                        int32_t& head = Head(x, y);
                        // The new entry goes to the front of the chain and points to the former
                        // head. Links are indices, not pointers, because the vector may move its
                        // entries when it grows.
                        entries.push_back(Entry{e.rects[0], e.elementIndex, local, head});
                        head = int32_t(entries.size() - 1);
                    }
                return baseDepth + local;
            }
        };

        // Gives each element a depth such that overlapping elements that cannot share a batch are
        // drawn in their original order, then sorts by depth, material, texture and index.
        // Elements that do not overlap may change places, which brings equal materials together.
        void DepthAndSort(BatchJobContext& context)
        {
            std::vector<UIRenderElement*>& elements = context.elements;
            float cell = 120.0f;
            if (!elements.empty() && !IsEmptyBounds(context.bounds))
            {
                // The cell size is the longer side of the bounds times the bucket size, cut to a
                // whole number: bounds of 1920 by 1080 with a bucket size of 0.25 give 480. The
                // cap keeps an infinite extent finite.
                const float extent = std::fabs(std::max(context.bounds.m_Max.x - context.bounds.m_Min.x, context.bounds.m_Max.y - context.bounds.m_Min.y));
                const float scaled = std::min(extent * context.settings.bucketSize, 2147483520.0f);
                cell = std::isnan(scaled) ? 120.0f : std::trunc(scaled);
            }
            cell = std::max(cell, float(context.settings.cellSizeHint));
            // A bucket size of 0 gives a cell size of 0 above. This lower limit prevents a
            // division by zero in the cell computations.
            cell = std::max(cell, 1.0f);

            OverlapGrid grid;
            grid.cellSize = cell;
            grid.keys = context.keys.data();
            grid.entries.reserve(elements.size() * 2);
            // SetTableBounds divides by the cell size, so the size has to be set before this call.
            if (!elements.empty() && !IsEmptyBounds(context.bounds))
                grid.SetTableBounds(context.bounds);
            std::vector<SortRecord> sorted(elements.size());
            // The highest depth given out so far, over all sections.
            int32_t top = 0;
            bool resetPending = false;
            for (size_t i = 0; i < elements.size(); ++i)
            {
                const DepthKey& e = context.keys[i];
                int32_t depth;
                // Flat elements find their depth through the grid. Any other element gets a depth
                // of its own above everything before it. For flat, non-flat, flat the depths are
                // 0, 1, 2: the last one starts a new section even if it overlaps nothing.
                if (e.flat != 0 && e.placeholder == 0)
                {
                    if (resetPending)
                    {
                        // What was placed before the non-flat element lies below the new base and
                        // cannot affect later depths. Clearing is put off until a flat element
                        // comes, so a run of non-flat elements clears the grid once.
                        grid.Clear();
                        grid.baseDepth = top + 1;
                        top = grid.baseDepth;
                        resetPending = false;
                    }
                    depth = grid.Place(e);
                    top = std::max(top, depth);
                }
                else
                {
                    top += 1;
                    depth = top;
                    resetPending = true;
                }
                sorted[i] = SortRecord(e.elementIndex, depth, e.materialId, e.textureId);
            }
            // Overlapping elements with equal depth have no break reason between them, so material
            // and texture are the same and the element index keeps their drawing order.
            std::sort(sorted.begin(), sorted.end());
            std::vector<UIRenderElement*> ordered;
            ordered.reserve(elements.size());
            for (const SortRecord& record : sorted)
                ordered.push_back(elements[size_t(record.ElementIndex())]);
            elements.swap(ordered);
        }

        void DepthJob(void* userData) { DepthAndSort(*static_cast<BatchJobContext*>(userData)); }

        // ---- Batches -----------------------------------------------------------------------------

        float GammaToLinearChannel(float x) { return CanvasGammaToLinear(x); }

        // Multiplies the canvas colour, the renderer's colour and the inherited alpha. In linear
        // colour space both colours are converted before the multiplication, but alpha is not. A
        // canvas alpha of 1, a colour alpha of 0.5 and an inherited alpha of 0.5 give 0.25.
        ColorRGBAf ItemColor(const BatchJobContext& context, const UIRenderElement& e)
        {
            ColorRGBAf c(context.canvasColor.r / 255.0f, context.canvasColor.g / 255.0f, context.canvasColor.b / 255.0f, context.canvasColor.a / 255.0f);
            ColorRGBAf tint = e.color;
            if (context.linear)
            {
                c = ColorRGBAf(GammaToLinearChannel(c.r), GammaToLinearChannel(c.g), GammaToLinearChannel(c.b), c.a);
                tint = ColorRGBAf(GammaToLinearChannel(tint.r), GammaToLinearChannel(tint.g), GammaToLinearChannel(tint.b), tint.a);
            }
            return ColorRGBAf(c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * e.color.a * e.inheritedAlpha);
        }

        void FillSheet(ShaderPropertySheet& sheet, const UIRenderElement& s)
        {
            const BatchPropertyNames& names = GetBatchPropertyNames();
            // NextBatch may return a sheet from an earlier rebuild, so the old values have to go
            // first.
            sheet.Clear(true);
            sheet.SetTextureParams(names.mainTex.index, s.textureId, kTexDim2D, 0);
            sheet.SetVector(names.mainTexTexelSize.index, s.textureInfo, 0);
            sheet.SetTextureParams(names.alphaTex.index, s.alphaTextureId, kTexDim2D, 0);
            // The built-in UI shaders add this vector to the sampled texture colour. For an
            // alpha-only texture it raises red, green and blue to white and leaves the sampled
            // alpha as it is.
            const float add = s.alphaOnlyTexture != 0 ? 1.0f : 0.0f;
            sheet.SetVector(names.textureSampleAdd.index, Vector4f(add, add, add, 0.0f), 0);
            sheet.SetFloat(names.useClipRect.index, 0, s.clipEnabled != 0 ? 1.0f : 0.0f);
            // The shader value holds two corners instead of a corner and a size: x 10, y 20, width
            // 100 and height 50 become (10, 20, 110, 70).
            if (s.clipEnabled != 0)
                sheet.SetVector(names.clipRect.index, Vector4f(s.clipRect.x, s.clipRect.y, s.clipRect.x + s.clipRect.width, s.clipRect.y + s.clipRect.height), 0);
            else
                sheet.SetVector(names.clipRect.index, Vector4f(-kInfinity, -kInfinity, kInfinity, kInfinity), 0);
        }

        // Batches of earlier rebuilds are reused with their sheets, so only the first
        // usedBatchCount entries are current. The returned reference holds only until the next
        // call, which may grow the array.
        UIBatch& NextBatch(CanvasBatchOutput& output)
        {
            if (size_t(output.usedBatchCount) == output.batches.size())
                output.batches.push_back(UIBatch());
            UIBatch& batch = output.batches[size_t(output.usedBatchCount)];
            ++output.usedBatchCount;
            // A count above 1 means somebody else still uses the sheet. Refilling it would change
            // what they draw, so this batch gives up its reference and gets a new sheet.
            if (batch.sheet != nullptr && batch.sheet->GetRefCount() > 1)
            {
                // A camera's renderer still holds it: leave it to them.
                batch.sheet->Release();
                batch.sheet = nullptr;
            }
            if (batch.sheet == nullptr)
                batch.sheet = VELTO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
            batch.range = DrawBuffersRange();
            return batch;
        }

        // An element no batch can take (too many vertices for 16-bit indices, or beyond the buffers).
        bool FitsNowhere(const BatchJobContext& context, const UIRenderElement& e, uint32_t vertexTotal, uint32_t indexTotal)
        {
            // Tests the element's own size and then the space left after the current totals, in 64
            // bits so that the sums cannot wrap.
            return e.subMesh.vertexCount >= kCanvasMaxBatchVertices || uint64_t(vertexTotal) + e.subMesh.vertexCount > context.vertexCapacity ||
                   uint64_t(indexTotal) + e.subMesh.indexCount > context.indexCapacity;
        }

        // Compares with the first element of the batch, not the previous one, so small clip
        // differences cannot add up along the batch. Flatness is not tested: elements are already
        // in drawing order, and a batch keeps that order.
        bool JoinsBatch(const UIRenderElement& s, const UIRenderElement& e, uint32_t batchVertices)
        {
            if (e.placeholder != 0 || e.materialId != s.materialId || e.clipEnabled != s.clipEnabled || e.textureId != s.textureId ||
                e.alphaOnlyTexture != s.alphaOnlyTexture)
                return false;
            if (s.clipEnabled != 0 && !ClipRectsWithin(s.clipRect, e.clipRect))
                return false;
            // Keeps the vertex count of the batch below the limit that its 16-bit indices set.
            return uint64_t(batchVertices) + e.subMesh.vertexCount < kCanvasMaxBatchVertices;
        }

        void BuildBatches(BatchJobContext& context)
        {
            CanvasBatchOutput& output = *context.output;
            const std::vector<UIRenderElement*>& ordered = context.elements;
            auto elementAt = [&ordered](size_t index) -> const UIRenderElement& { return *ordered[index]; };
            // Item i of this list belongs to the element at position i in drawing order. The
            // geometry job reads the list later, so everything it needs has to be copied into the
            // items.
            CanvasGeometryItemList& list = *context.geometry->list;
            if (!ordered.empty())
            {
                // The memory is raw, so the items are constructed one by one below. An item that
                // no batch fills stays disabled.
                list.items = static_cast<CanvasGeometryItem*>(VELTO_MALLOC(kMemTempJobAlloc, sizeof(CanvasGeometryItem) * ordered.size()));
                for (size_t i = 0; i < ordered.size(); ++i)
                    new (&list.items[i]) CanvasGeometryItem();
                list.count = int32_t(ordered.size());
            }

            // The two totals are also the write positions in the vertex and index buffers, which
            // all batches of the canvas share.
            uint32_t vertexTotal = 0;
            uint32_t indexTotal = 0;
            MinMaxAABB bounds;
            size_t i = 0;
            const size_t count = ordered.size();
            auto skipUnplaceable = [&](size_t index) {
                // The item stays disabled; the element's reference is dropped here.
                if (elementAt(index).meshData != nullptr && elementAt(index).placeholder == 0)
                    elementAt(index).meshData->Release();
            };
            while (i < count)
            {
                // Each turn handles one placeholder or one run of equal material. Groups refer to
                // batches by index, because the batch array may move while it grows.
                const UIRenderElement& f = elementAt(i);
                BatchGroup group;
                if (f.placeholder != 0)
                {
                    // The placeholder takes no batch. Its group marks the point between the
                    // batches where the nested canvas belongs.
                    group.placeholder = 1;
                    group.firstBatch = output.usedBatchCount;
                    output.groups.push_back(group);
                    ++i;
                    continue;
                }
                group.materialId = f.materialId;
                group.firstBatch = output.usedBatchCount;
                while (i < count && elementAt(i).placeholder == 0 && elementAt(i).materialId == f.materialId)
                {
                    if (FitsNowhere(context, elementAt(i), vertexTotal, indexTotal))
                    {
                        skipUnplaceable(i);
                        ++i;
                        continue;
                    }
                    const UIRenderElement& s = elementAt(i);
                    // The reference stays valid through the inner loop, which fills this batch and
                    // does not ask for another.
                    UIBatch& batch = NextBatch(output);
                    FillSheet(*batch.sheet, s);
                    batch.range.topology = kPrimitiveTriangles;
                    // Indices take 2 bytes: after 300 indices the next batch starts at byte 600.
                    // The index count below divides by 2 again for the same reason.
                    batch.range.firstIndexByte = 2 * indexTotal;
                    batch.range.baseVertex = vertexTotal;
                    batch.range.firstVertex = 0;
                    uint32_t batchVertices = 0;
                    bool first = true;
                    while (i < count)
                    {
                        const UIRenderElement& e = elementAt(i);
                        // The first element skips both tests: it was already found to fit, and it
                        // defines the batch. So each batch takes at least one element and the
                        // loops go forward.
                        if (!first && !JoinsBatch(s, e, batchVertices))
                            break;
                        if (!first && FitsNowhere(context, e, vertexTotal, indexTotal))
                            break;  // starts (or is skipped by) the next batch
                        first = false;
                        CanvasGeometryItem& item = list.items[i];
                        item.meshData = e.meshData;  // takes over the element's reference
                        item.firstVertex = e.subMesh.firstVertex;
                        item.vertexCount = e.subMesh.vertexCount;
                        item.indexByteOffset = e.subMesh.firstByte;
                        item.indexCount = e.subMesh.indexCount;
                        item.transform = e.canvasMatrix;
                        // Each item of a batch carries the same base vertex, that of the batch,
                        // not the item's own position.
                        item.indexBias = batch.range.baseVertex;
                        item.enabled = 1;
                        item.color = ItemColor(context, e);
                        vertexTotal += e.subMesh.vertexCount;
                        indexTotal += e.subMesh.indexCount;
                        batchVertices += e.subMesh.vertexCount;
                        Unite(bounds, e.canvasBounds);
                        ++i;
                    }
                    // The totals have moved on by what the batch took, so the differences are its
                    // counts. With a base vertex of 500 and a total of 620, the batch has 120
                    // vertices.
                    batch.range.vertexCount = vertexTotal - batch.range.baseVertex;
                    batch.range.indexCount = indexTotal - batch.range.firstIndexByte / 2;
                    ++group.batchCount;
                }
                // A run whose elements were all skipped leaves no group behind.
                if (group.batchCount > 0)
                    output.groups.push_back(group);
            }
            output.bounds = bounds;
        }

        void DestroyContext(BatchJobContext* context) { VELTO_DELETE(context, kMemTempJobAlloc); }

        void BatchesJob(void* userData)
        {
            BatchJobContext* context = static_cast<BatchJobContext*>(userData);
            // This is the last job that uses the context, which is freed right after. Whoever
            // needs the geometry data later has to hold its pointer separately, as StartBatching
            // does.
            BuildBatches(*context);
            DestroyContext(context);
        }

    }

    // ---- Records ---------------------------------------------------------------------------------

    void CanvasSlotRecord::SetMeshData(SharedMeshData* data)
    {
        // The new reference is taken before the old one is released. Setting the same data again
        // would otherwise release what may be the last reference to it.
        if (data != nullptr)
            data->AddRef();
        if (meshData != nullptr)
            meshData->Release();
        meshData = data;
    }

    void CanvasSlotRecord::ReleaseMeshData()
    {
        if (meshData != nullptr)
            meshData->Release();
        // Setting null makes a second call harmless, and GatherRecord then takes the record as
        // having nothing to draw.
        meshData = nullptr;
    }

    void ComputeOverlapRects(const MinMaxAABB& bounds, Vector4f out[2])
    {
        // A box from (10, 20) to (110, 70) gives (10, 20, -110, -70) and (110, 70, -10, -20). The
        // overlap test compares one box's first form with another's second.
        out[0] = Vector4f(bounds.m_Min.x, bounds.m_Min.y, -bounds.m_Max.x, -bounds.m_Max.y);
        out[1] = Vector4f(bounds.m_Max.x, bounds.m_Max.y, -bounds.m_Min.x, -bounds.m_Min.y);
    }

    int GetBatchBreakReason(const UIRenderElement& a, const UIRenderElement& b)
    {
        // An element never breaks with itself. The codes are distinct bits, but only the first
        // reason in this order is returned. The depth pass has the same tests in KeyBreakReason,
        // so a new condition has to be added to both.
        if (&a == &b || a.elementIndex == b.elementIndex)
            return 0;
        if (b.flat == 0)
            return 1;
        if (b.placeholder != 0)
            return 2;
        if (a.materialId != b.materialId)
            return 4;
        if (a.clipEnabled != b.clipEnabled)
            return 8;
        if (a.textureId != b.textureId)
            return 16;
        if (a.alphaOnlyTexture != b.alphaOnlyTexture)
            return 32;
        if (a.clipEnabled != 0 && !ClipRectsWithin(a.clipRect, b.clipRect))
            return 64;
        return 0;
    }

    // ---- Batch data ------------------------------------------------------------------------------

    CanvasBatchData::~CanvasBatchData()
    {
        // This fence waits for nothing, so the owner must have waited for the batching jobs before
        // the data is destroyed.
        JobFence none;
        Reset(none, *this);
    }

    void CanvasBatchData::AllocateSlot(JobFence& fence, CanvasRenderDataSlot& slot, CanvasBatchData& data)
    {
        // Appending may move the record array that the gather jobs read, so they have to be
        // finished first.
        SyncFence(fence);
        // A slot attached again leaves its old place first: the list must never keep a second
        // pointer to it, which would dangle once its renderer is gone.
        if (CanvasBatchData* old = slot.owner)
        {
            if (slot.recordIndex >= 0 && size_t(slot.recordIndex) < old->records.size())
                old->records[size_t(slot.recordIndex)].ReleaseMeshData();
            if (slot.slotIndex >= 0 && size_t(slot.slotIndex) < old->slots.size() && old->slots[size_t(slot.slotIndex)] == &slot)
                old->slots[size_t(slot.slotIndex)] = nullptr;
            // The old owner lost a slot and has to rebuild as well, even when it is the same batch
            // data.
            old->flags |= kCanvasRebuildBatches | kCanvasRendererListChanged;
        }
        slot.slotIndex = int32_t(data.slots.size());
        slot.recordIndex = int32_t(data.records.size());
        slot.owner = &data;
        data.records.push_back(CanvasSlotRecord());
        data.slots.push_back(&slot);
        data.flags |= kCanvasRebuildBatches | kCanvasRendererListChanged;
    }

    void CanvasBatchData::ReleaseSlot(JobFence& fence, CanvasRenderDataSlot& slot, CanvasBatchData& data)
    {
        SyncFence(fence);
        // A slot that belongs to other batch data is left untouched. For its own slot the place is
        // set to null instead of being removed, because removal would shift the indices stored in
        // the slots behind it.
        if (slot.owner == &data)
        {
            if (slot.recordIndex >= 0 && size_t(slot.recordIndex) < data.records.size())
                data.records[size_t(slot.recordIndex)].ReleaseMeshData();
            if (slot.slotIndex >= 0 && size_t(slot.slotIndex) < data.slots.size())
                data.slots[size_t(slot.slotIndex)] = nullptr;
            slot.MakeEmpty();
        }
        data.flags |= kCanvasRebuildBatches | kCanvasRendererListChanged;
    }

    void CanvasBatchData::Reset(JobFence& fence, CanvasBatchData& data)
    {
        SyncFence(fence);
        // The slots belong to the renderers and outlive this list. Emptying them keeps them from
        // pointing at batch data whose records are gone.
        for (CanvasRenderDataSlot* slot : data.slots)
            if (slot != nullptr && slot->owner == &data)
                slot->MakeEmpty();
        data.slots.clear();
        // The mesh references are counted by hand, so they have to be released before the records
        // are dropped.
        for (CanvasSlotRecord& record : data.records)
            record.ReleaseMeshData();
        data.records.clear();
        data.vertexTotal = 0;
        data.indexTotal = 0;
        data.flags = 0;
    }

    void CanvasBatchData::Clear(JobFence& fence, CanvasBatchData& data)
    {
        SyncFence(fence);
        for (CanvasRenderDataSlot* slot : data.slots)
            if (slot != nullptr && slot->owner == &data)
                slot->MakeEmpty();
        // Unlike Reset, this gives the arrays' memory back and leaves the totals and the rebuild
        // flags as they are.
        data.slots.clear_dealloc();
        for (CanvasSlotRecord& record : data.records)
            record.ReleaseMeshData();
        data.records.clear_dealloc();
    }

    // ---- Output ----------------------------------------------------------------------------------

    void CanvasBatchOutput::WaitForJobs()
    {
        // The order follows the chain: the batches job ends first, then the geometry job that
        // depends on it. The pending flag makes sure the device is asked to end a geometry job
        // only once.
        SyncFence(jobFence);
        if (geometryJobPending)
        {
            if (IsGfxDeviceCreated())
                GetGfxDevice().EndGeometryJob(geometryFence);
            geometryJobPending = false;
        }
    }

    void CanvasBatchOutput::Release(CanvasBatchOutput& output)
    {
        // The jobs write into everything released below, so they must have ended first.
        output.WaitForJobs();
        for (UIBatch& batch : output.batches)
        {
            if (batch.sheet != nullptr)
                batch.sheet->Release();
            batch.sheet = nullptr;
        }
        if (output.buffers != nullptr)
            output.buffers->Release();
        output.buffers = nullptr;
        output.groups.clear_dealloc();
        output.batches.clear_dealloc();
        // The scratch can be freed without visiting its elements: their mesh references went to
        // the geometry items or were dropped by BuildBatches.
        if (output.elementScratch != nullptr)
            VELTO_FREE(kMemGeometry, output.elementScratch);
        output.elementScratch = nullptr;
        output.elementScratchCount = 0;
        output.usedBatchCount = 0;
        output.channelMask = 0;
        output.geometryFence = 0;
        output.bounds = MinMaxAABB();
    }

    // ---- Starting a rebuild ----------------------------------------------------------------------

    uint64_t GetCanvasBatchJobChainCount() { return s_JobChainCount.load(std::memory_order_relaxed); }

    void StartBatching(CanvasBatchOutput& output, int n, const CanvasSlotRecord* records, uint32_t vertexTotal, uint32_t indexTotal,
                       const CanvasBatchSettings& settings, float alpha)
    {
        // The previous chain may still be writing the groups, batches and scratch memory that are
        // reused from here on.
        output.WaitForJobs();
        output.groups.clear();
        // Only the count is reset. The batches stay in the array so that NextBatch can reuse their
        // sheets.
        output.usedBatchCount = 0;
        output.bounds = MinMaxAABB();

        CanvasBuffers::Prepare(output, vertexTotal, indexTotal, settings.additionalShaderChannels);
        // With nothing to draw, the output stays valid with no groups, no used batches and default
        // bounds.
        if (n <= 0 || vertexTotal == 0 || indexTotal == 0 || records == nullptr || output.buffers == nullptr)
            return;

        // FillSheet needs the names on a job thread. This call registers them here, before any job
        // is scheduled.
        GetBatchPropertyNames();
        s_JobChainCount.fetch_add(1, std::memory_order_relaxed);

        BatchJobContext* context = VELTO_NEW(BatchJobContext, kMemTempJobAlloc);
        context->records = records;
        context->recordCount = n;
        context->settings = settings;
        context->output = &output;
        // Adding 0.5 before the cut rounds to the nearest step: alpha 0.5 gives 127.5 + 0.5 = 128,
        // and alpha 1 gives 255.5, cut to 255.
        const float scaled = std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f;
        context->canvasColor = ColorRGBA32(255, 255, 255, uint8_t(std::trunc(scaled)));
        context->linear = GetActiveColorSpace() == kLinearColorSpace;
        context->vertexCapacity = vertexTotal;
        context->indexCapacity = indexTotal;
        const size_t scratchCount = size_t(n) * kCanvasMaxMaterials;
        // The scratch only grows. Its old contents are not copied, because each rebuild writes the
        // elements it reads.
        if (output.elementScratchCount < scratchCount)
        {
            if (output.elementScratch != nullptr)
                VELTO_FREE(kMemGeometry, output.elementScratch);
            output.elementScratch = static_cast<UIRenderElement*>(VELTO_MALLOC(kMemGeometry, sizeof(UIRenderElement) * scratchCount));
            output.elementScratchCount = scratchCount;
        }
        context->scratch = output.elementScratch;

        const int32_t stride = GetCanvasVertexStride(settings.additionalShaderChannels);
        CanvasGeometryJobData* geometry = CanvasGeometryJob::CreateJobData(0);
        geometry->linearColorSpace = context->linear;
        geometry->channelBits = settings.additionalShaderChannels;
        geometry->stride = stride;
        context->geometry = geometry;

        const bool withWorkers = IsJobQueueCreated();
        // Without workers the thread count is 0, but the ranges are still set up, so both paths
        // below gather in the same way.
        context->rangeCount = ConfigureJobRanges(context->ranges, n, kMinRecordsPerGatherJob, withWorkers ? GetJobQueueThreadCount() : 0);
        GfxDevice& device = GetGfxDevice();
        GeometryJobInstruction instruction;
        instruction.data = &geometry->device;
        instruction.vertexBuffer = output.buffers->vertexBuffer;
        instruction.vertexOffset = 0;
        instruction.vertexSize = vertexTotal * uint32_t(stride);
        instruction.indexBuffer = output.buffers->indexBuffer;
        instruction.indexOffset = 0;
        instruction.indexSize = 2 * indexTotal;

        if (!withWorkers)
        {
            // No job system (tools, some tests): the same chain on this thread.
            for (int r = 0; r < context->rangeCount; ++r)
                GatherJob(context, unsigned(r));
            // The context is gone after BatchesJob, so the code below it uses the local geometry
            // pointer.
            CombineJob(context);
            DepthJob(context);
            BatchesJob(context);
            geometry->device.vertexData = device.BeginBufferWrite(instruction.vertexBuffer, 0, instruction.vertexSize);
            geometry->device.indexData = device.BeginBufferWrite(instruction.indexBuffer, 0, instruction.indexSize);
            geometry->device.vertexSize = int(instruction.vertexSize);
            geometry->device.indexSize = int(instruction.indexSize);
            // The pointers are copied before the run so that the checks afterwards do not read the
            // job data again.
            void* vertexData = geometry->device.vertexData;
            void* indexData = geometry->device.indexData;
            CanvasGeometryJob::Run(&geometry->device);
            if (vertexData != nullptr)
                device.EndBufferWrite(instruction.vertexBuffer, instruction.vertexSize);
            if (indexData != nullptr)
                device.EndBufferWrite(instruction.indexBuffer, instruction.indexSize);
            return;
        }

        JobFence gatherFence;
        // CombineJob is the completion step of the parallel gather, so a job that depends on this
        // fence also finds the combined elements.
        ScheduleJobForEach(gatherFence, &GatherJob, context, context->rangeCount, &CombineJob);
        JobFence depthFence;
        ScheduleJobDepends(depthFence, &DepthJob, context, gatherFence);
        ScheduleJobDepends(output.jobFence, &BatchesJob, context, depthFence);
        // Nothing has to wait on these two fences: the batches job runs after both, and its fence
        // is kept in the output.
        ClearFenceWithoutSync(gatherFence);
        ClearFenceWithoutSync(depthFence);

        // The geometry job reads the item list that the batches job fills, so it must not start
        // before that job has ended.
        geometry->dependency = output.jobFence;
        instruction.handle = device.CreateGeometryJobHandle();
        output.geometryFence = instruction.handle;
        // Tells WaitForJobs that a geometry job has to be ended through the device before the
        // buffers are used again or released.
        output.geometryJobPending = true;
        device.ScheduleGeometryJobs(&CanvasGeometryJob::Run, &instruction, 1);
    }
}
