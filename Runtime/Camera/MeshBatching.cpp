/*
 * Draws runs of mesh nodes with as few draws as it can. DrawMeshNodesBatched hands an instanced
 * run over whole, and otherwise walks the items and picks a static batch, a dynamic batch or a
 * single draw callback for each stretch. Static batches reuse the shared buffers and merge
 * neighbouring index ranges into one call. Dynamic batches are split into chunks and jobs that
 * transform the CPU vertices into the device's dynamic buffer. The chunks own their jobs until the
 * completion callback frees both, while references on the meshes are held until the last chunk has
 * been handed over.
 */
#include "Runtime/Camera/MeshBatching.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderNodeDrawing.h"
#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    GfxPrimitiveType TopologyOf(const SubMesh& subMesh) { return GfxPrimitiveType(subMesh.topology); }

    // The shared gate for reading a node's mesh. When it returns true, out.mesh is set and has at
    // least one sub-mesh, which SubMeshOf needs. Every caller treats false as nothing to draw from
    // this node.
    bool GetMeshData(const RenderNode& node, uint32_t channels, MeshBatchSource& out)
    {
        const CameraServices& services = GetCameraServices();
        const uint32_t type = node.rendererFlags & kRendererTypeMask;
        if (services.getNodeMeshData == nullptr || !(type == kRendererTypeMeshRenderer || type >= 12))
            return false;
        // Cleared first, so a field the service leaves alone holds its default and not whatever
        // the caller had in it.
        out = MeshBatchSource();
        if (!services.getNodeMeshData(node, channels, out) || out.mesh == nullptr)
            return false;
        // Only mesh renderers keep the flag for additional streams. It would otherwise bar the
        // other accepted types from dynamic batching.
        if (type != kRendererTypeMeshRenderer)
            out.additionalStreams = false;
        return !out.mesh->m_SubMeshes.empty();
    }

    const SubMesh& SubMeshOf(const SharedMeshData& mesh, uint32_t subMesh)
    {
        // An index past the end takes the last sub-mesh: index 5 in a mesh of three gives sub-mesh
        // 2. The mesh must not be empty, since size() - 1 would wrap around.
        return mesh.m_SubMeshes[std::min<size_t>(subMesh, mesh.m_SubMeshes.size() - 1)];
    }

    // Uses one sheet for the whole node, or one for each material when bit 0 of the flags is set.
    // A node without a matching sheet leaves the device's properties as they are.
    void ApplyCustomProperties(GfxDevice& device, const RenderNode& node, uint32_t subMesh)
    {
        const ShaderPropertySheet* sheet = nullptr;
        if ((node.customPropertiesFlags & 1) != 0)
        {
            // The array starts at the node's first subset within the static batch: with a first
            // subset of 4, sub-mesh 6 uses entry 2. The subtraction is signed, so a sub-mesh
            // before the first subset gives a negative entry that the range check rejects.
            const int entry = int(subMesh) - int(node.staticBatchFirstSubset);
            if (node.customProperties != nullptr && entry >= 0 && entry < node.materialCount)
                sheet = node.GetCustomPropertiesArray()[entry].sheet;
        }
        else
            sheet = node.GetSingleCustomProperties();
        if (sheet != nullptr)
            device.SetShaderPropertiesShared(*sheet);
    }

    // Batching reads the sub-mesh's indices and its vertex range from the CPU copies: both must lie
    // inside them.
    bool SubMeshReadableForBatching(const SharedMeshData& mesh, const SubMesh& subMesh)
    {
        // The sum is made in 64 bits, so a large firstVertex cannot wrap round and pass as a small
        // one.
        return IsSubMeshInRange(mesh, subMesh) && uint64_t(subMesh.firstVertex) + subMesh.vertexCount <= mesh.m_VertexData.GetVertexCount();
    }

    // Strips count one index more than they have. The result is used for limits only, not for the
    // number of indices drawn.
    uint32_t StripAdjusted(const SubMesh& subMesh) { return subMesh.indexCount + (TopologyOf(subMesh) == kPrimitiveTriangleStrip ? 1 : 0); }

    // The source layout of a mesh's CPU vertices.
    BatchVertexSource MakeVertexSource(const SharedMeshData& mesh)
    {
        BatchVertexSource source;
        const VertexData& data = mesh.m_VertexData;
        // The channel table is copied as raw bytes below, which works only while both records have
        // the same size.
        static_assert(sizeof(BatchChannel) * kBatchChannelCount == sizeof(VertexChannelsInfo), "the channel records match");
        std::memcpy(source.channels, &data.GetChannelsInfo(), sizeof(VertexChannelsInfo));
        for (int s = 0; s < kBatchMaxStreams; ++s)
        {
            const StreamInfo& stream = data.GetStream(s);
            // A stream without channels, or a mesh without a CPU copy, gets a null pointer in
            // place of an address that must not be read.
            source.streams[s] = data.GetDataPtr() != nullptr && stream.channelMask != 0 ? data.GetDataPtr() + stream.offset : nullptr;
            source.strides[s] = stream.stride;
        }
        return source;
    }

    // A dynamic batch has one source layout, taken from its first mesh, so the other meshes must
    // store the requested channels in the same format and dimension. Channels 0 to 2 are not
    // compared.
    bool SameChannelFormats(const SharedMeshData& a, const SharedMeshData& b, uint32_t channels)
    {
        for (int c = 3; c < kShaderChannelCount; ++c)
        {
            if ((channels & (1u << c)) == 0)
                continue;
            const ChannelInfo& x = a.m_VertexData.GetChannel(c);
            const ChannelInfo& y = b.m_VertexData.GetChannel(c);
            if (x.format != y.format || x.GetDimension() != y.GetDimension())
                return false;
        }
        return true;
    }

    // ---- Dynamic batching jobs ----

    struct BatchedMesh
    {
        // A copy of the node's matrix, so the job does not need the node later on.
        Matrix4x4f matrix;
        // Points into the mesh's own index buffer, which is why the scheduling code holds a
        // reference on the mesh. Null when the sub-mesh's bytes do not fit in that buffer, and
        // then no indices are written for it.
        const uint16_t* indices;
        BatchVertexSource source;
        uint32_t indexCount;
        uint32_t firstVertex;
        uint32_t vertexCount;
        uint32_t mode;
    };

    // The work of one geometry job: up to kDynamicBatchMeshesPerJob meshes written one after
    // another. It is filled on the scheduling side, only read by TransformJob and deleted by
    // CompleteJobs.
    struct DynamicBatchJob
    {
        GfxPrimitiveType topology;
        // Set for the job that opens its chunk. Its first mesh is the only one in the chunk that
        // is written without a join to a mesh before it.
        bool firstInChunk;
        uint32_t firstOutputVertex = 0;  // the job's first vertex in the chunk
        BatchVertexLayout layout;
        uint32_t meshCount = 0;
        uint32_t vertexCount = 0;
        uint32_t indexCount = 0;
        BatchedMesh meshes[kDynamicBatchMeshesPerJob];
    };

    struct DynamicBatchChunk
    {
        // Has to stay the first member: CompleteJobs receives a pointer to this array and casts it
        // back to the chunk.
        GeometryJobData records[kDynamicBatchJobsPerChunk];
        int jobCount = 0;
        uint32_t indexCount = 0;
    };

    void TransformJob(GeometryJobData* record)
    {
        const DynamicBatchJob& job = *static_cast<const DynamicBatchJob*>(record->userData);
        // Without output memory the job writes nothing. Its data is still freed by CompleteJobs.
        if (record->vertexData == nullptr || record->indexData == nullptr)
            return;
        uint8_t* vertices = static_cast<uint8_t*>(record->vertexData);
        uint16_t* indices = static_cast<uint16_t*>(record->indexData);
        // The job's vertices start at this chunk position (the device lays the jobs out back to back).
        uint32_t outputVertex = 0;
        for (uint32_t m = 0; m < job.meshCount; ++m)
        {
            const BatchedMesh& mesh = job.meshes[m];
            // Must match the flag used when the indices were counted during scheduling, or the job
            // would write more or fewer indices than its record asked for.
            const bool first = job.firstInChunk && m == 0;
            if (mesh.indices != nullptr)
                indices += WriteBatchIndices(indices, mesh.indices, mesh.indexCount, job.topology,
                                             int32_t(job.firstOutputVertex + outputVertex) - int32_t(mesh.firstVertex), first);
            TransformBatchVertices(mesh.matrix, mesh.source, mesh.firstVertex, mesh.vertexCount, job.layout, vertices, mesh.mode);
            // The write position moves on by the batch's stride, not by the stride of the source
            // mesh.
            vertices += size_t(mesh.vertexCount) * job.layout.stride;
            outputVertex += mesh.vertexCount;
        }
    }

    // Frees everything the scheduling code allocated for one chunk. The jobs go first, as the
    // chunk holds the only pointers to them.
    void CompleteJobs(GeometryJobData* records)
    {
        DynamicBatchChunk* chunk = reinterpret_cast<DynamicBatchChunk*>(records);
        for (int j = 0; j < chunk->jobCount; ++j)
            delete static_cast<DynamicBatchJob*>(chunk->records[j].userData);
        delete chunk;
    }

    void DrawDynamicBatchThroughJobs(GfxDevice& device, RenderNodeQueue& nodes, const BatchedDrawItem* items, int count, uint32_t channels,
                                     uint32_t meshChannels, const BatchChannel* sourceLayout, GfxPrimitiveType topology)
    {
        BatchVertexLayout layout;
        BuildBatchVertexLayout(layout, sourceLayout, meshChannels, channels);
        // One declaration serves all chunks, since every job writes the same layout.
        VertexDeclaration* declaration = device.GetVertexDeclarationCached(*reinterpret_cast<const VertexChannelsInfo*>(layout.channels), 1);
        // The budget splits the batch into jobs of a useful size for the number of worker threads.
        const uint32_t budget = GetDynamicBatchJobIndexBudget(GetJobQueueThreadCount());
        // Quads leave the jobs as triangles, so the draw has to ask for triangles. The jobs
        // themselves still get the original topology, because they need it to convert the indices.
        const GfxPrimitiveType drawnTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;

        // Each distinct mesh is listed once, with one reference, however many items use it. The
        // references go back after the last chunk.
        std::vector<SharedMeshData*> referenced;
        std::vector<DynamicBatchChunk*> chunks;
        DynamicBatchChunk* chunk = nullptr;
        DynamicBatchJob* job = nullptr;
        auto closeJob = [&] {
            if (job == nullptr)
                return;
            // The record tells the device how much memory the job needs, so it is filled in only
            // when the job's totals are final.
            GeometryJobData& record = chunk->records[chunk->jobCount++];
            record.userData = job;
            record.vertexCount = job->vertexCount;
            record.vertexStride = layout.stride;
            record.indexCount = job->indexCount;
            // Output indices have 16 bits, hence two bytes each.
            record.indexStride = 2;
            // Ownership has passed to the record. Clearing the pointer makes the next mesh open a
            // new job and makes a second closeJob do nothing.
            job = nullptr;
        };
        uint32_t chunkVertices = 0;
        for (int i = 0; i < count; ++i)
        {
            const RenderNode& node = nodes.GetNode(int(items[i].nodeIndex));
            MeshBatchSource source;
            // The caller steps over such nodes in the same way when it measures the run, so both
            // agree on which items belong to it.
            if (!GetMeshData(node, channels, source))
                continue;
            SharedMeshData* mesh = source.mesh;
            if (std::find(referenced.begin(), referenced.end(), mesh) == referenced.end())
            {
                mesh->AddRef();
                referenced.push_back(mesh);
            }
            const SubMesh& subMesh = SubMeshOf(*mesh, items[i].subsetIndex);
            // The first mesh of a chunk needs no strip join, so its index count depends on whether
            // the chunk has anything in it yet.
            const bool chunkEmpty = chunk == nullptr || chunk->indexCount == 0;
            const uint32_t outputIndices = GetBatchIndexCount(topology, subMesh.indexCount, chunkEmpty);
            if (chunk != nullptr && job != nullptr && chunk->indexCount + outputIndices >= uint32_t(kDynamicBatchMaxIndices))
            {
                closeJob();
                chunks.push_back(chunk);
                chunk = nullptr;
            }
            if (chunk == nullptr)
            {
                chunk = new DynamicBatchChunk;
                // Vertex positions count from the start of the chunk, since each chunk is drawn by
                // itself with 16-bit indices.
                chunkVertices = 0;
            }
            if (job == nullptr)
            {
                job = new DynamicBatchJob;
                job->topology = topology;
                job->firstInChunk = chunk->jobCount == 0;
                // TransformJob adds this to its indices, so jobs can run independently and still
                // point at the right vertices.
                job->firstOutputVertex = chunkVertices;
                job->layout = layout;
            }
            // Has to be read before meshCount goes up on the next statement.
            const bool first = job->firstInChunk && job->meshCount == 0;
            BatchedMesh& out = job->meshes[job->meshCount++];
            out.matrix = node.worldMatrix;
            // Two bytes per index: CanDynamicBatchMesh lets only meshes with 16-bit indices
            // through.
            const size_t indexBytes = size_t(subMesh.indexCount) * 2;
            out.indices = subMesh.firstByte + indexBytes <= mesh->m_IndexBuffer.size() ? reinterpret_cast<const uint16_t*>(mesh->m_IndexBuffer.data() + subMesh.firstByte)
                                                                                          : nullptr;
            out.source = MakeVertexSource(*mesh);
            out.indexCount = subMesh.indexCount;
            out.firstVertex = subMesh.firstVertex;
            out.vertexCount = subMesh.vertexCount;
            out.mode = GetBatchTransformMode(source.channelMask, channels, int(node.transformType));
            const uint32_t added = GetBatchIndexCount(topology, subMesh.indexCount, first);
            job->vertexCount += subMesh.vertexCount;
            // A mesh without readable indices adds none to the job, matching what TransformJob
            // writes. The chunk's total below counts them anyway, so it can be too high but not
            // too low.
            job->indexCount += out.indices != nullptr ? added : 0;
            chunk->indexCount += added;
            chunkVertices += subMesh.vertexCount;
            // The mesh limit protects the fixed array in the job. The budget is checked after
            // adding, so one large mesh can take a job past it.
            if (job->indexCount >= budget || job->meshCount == kDynamicBatchMeshesPerJob)
            {
                closeJob();
                // Strip joins read the previous mesh's indices: a strip chunk holds one job.
                if (chunk->jobCount == kDynamicBatchJobsPerChunk || topology == kPrimitiveTriangleStrip)
                {
                    chunks.push_back(chunk);
                    chunk = nullptr;
                }
            }
        }
        if (chunk != nullptr)
        {
            // Does nothing if the last mesh has just filled its job. Otherwise it puts the job
            // still open into the chunk.
            closeJob();
            chunks.push_back(chunk);
        }

        DynamicVBO* vbo = device.GetDynamicVBO();
        for (DynamicBatchChunk* c : chunks)
        {
            if (c->jobCount == 0)
            {
                delete c;
                continue;
            }
            DynamicVBOChunkHandle handle;
            // Read before scheduling, because CompleteJobs deletes the chunk and c must not be
            // touched afterwards.
            const int jobCount = c->jobCount;
            device.ScheduleDynamicVBOGeometryJobs(&TransformJob, &CompleteJobs, nullptr, c->records, jobCount, drawnTopology, &handle);
            device.EndDynamicVBOGeometryJobs();
            // The jobs have already applied each node's own matrix to the vertices, so the draw
            // uses identity. Any other matrix would transform them twice.
            device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
            if (vbo != nullptr)
                vbo->DrawChunk(handle, declaration, nullptr, 0);
        }
        // Released only here, because the jobs read vertices and indices directly from these
        // meshes.
        for (SharedMeshData* mesh : referenced)
            mesh->Release();
    }

    // The items a static run covers, starting at i.
    int ExtendStaticRun(RenderNodeQueue& nodes, const BatchedDrawItem* items, int count, int i, uint32_t channels, const MeshBatchSource& firstSource)
    {
        // Returns the index after the last item that fits. The first item always counts, so the
        // result is at least i + 1 and the caller's loop moves on.
        const RenderNode& firstNode = nodes.GetNode(int(items[i].nodeIndex));
        const SubMesh& firstSubMesh = SubMeshOf(*firstSource.mesh, items[i].subsetIndex);
        const GfxPrimitiveType topology = TopologyOf(firstSubMesh);
        // Strips are counted with spare room for joining: 3 extra for each one. Strips of 10 and
        // 20 indices use 13 + 23 = 36 of the limit.
        uint32_t indices = StripAdjusted(firstSubMesh) + (topology == kPrimitiveTriangleStrip ? 2 : 0);
        int end = i + 1;
        for (; end < count; ++end)
        {
            const RenderNode& node = nodes.GetNode(int(items[end].nodeIndex));
            // A node outside a static batch, or one from another combined mesh, ends the run,
            // because the whole run is drawn from the first node's buffers.
            if (node.staticBatchSubsetCount == 0 || node.meshID != firstNode.meshID)
                break;
            MeshBatchSource source;
            if (!GetMeshData(node, channels, source))
                break;
            const SubMesh& subMesh = SubMeshOf(*source.mesh, items[end].subsetIndex);
            // The first stream's buffer and the requested channels must be the same too, since the
            // first item's vertex streams and declaration are used for every item.
            if (TopologyOf(subMesh) != topology || source.buffers.streams[0].buffer != firstSource.buffers.streams[0].buffer ||
                (source.channelMask & channels) != (firstSource.channelMask & channels))
                break;
            const uint32_t added = subMesh.indexCount + (topology == kPrimitiveTriangleStrip ? 3 : 0);
            // Reaching the limit exactly is allowed. The item that would pass it starts the next
            // run.
            if (indices + added > uint32_t(kStaticBatchMaxIndices))
                break;
            indices += added;
        }
        return end;
    }
}

bool CanDynamicBatchMesh(const SharedMeshData& mesh, uint32_t channels, uint32_t vertexCount, uint32_t baseVertex)
{
    // The vertex limit is tested first, which keeps the product further on small. That product is
    // vertices times requested channels: 200 vertices with 3 channels count as 600. The mesh also
    // needs CPU copies of indices and vertices, a base vertex of 0 and 16-bit indices, because the
    // jobs read them directly.
    return vertexCount <= uint32_t(kDynamicBatchMaxVertices) && !mesh.m_IndexBuffer.empty() && mesh.m_VertexData.GetDataPtr() != nullptr &&
           vertexCount * uint32_t(std::popcount(channels)) <= uint32_t(kDynamicBatchMaxComponents) && baseVertex == 0 && mesh.m_IndexFormat == kIndexFormat16;
}

uint32_t GetDynamicBatchJobIndexBudget(int workerThreads)
{
    // A share for each worker, but at least 4000, so many threads do not lead to tiny jobs. If the
    // index limit were 32000, four workers would get 8000 each and sixteen would get 4000, not
    // 2000. A thread count of zero or less is taken as one, which avoids a division by zero.
    return std::max<uint32_t>(4000, uint32_t(kDynamicBatchMaxIndices) / uint32_t(std::max(workerThreads, 1)));
}

// Passed to DrawInstancedBatch as its callback. It returns the number of ranges filled in: 1, or 0
// when the node has nothing to draw.
int GetMeshNodeDrawBuffers(const RenderNode& node, uint32_t channels, int subMesh, MeshDrawBuffers& buffers, DrawBuffersRange& range)
{
    const CameraServices& services = GetCameraServices();
    if (services.getNodeDrawBuffers == nullptr || !services.getNodeDrawBuffers(node, channels, subMesh, buffers, range))
        return 0;
    // The instance count is not known for a single node, so whatever the service put there is
    // cleared.
    range.instanceCount = 0;
    return 1;
}

void DrawStaticBatch(GfxDevice& device, const Matrix4x4f& matrix, const SubMesh* subMeshes, int subMeshCount, const MeshDrawBuffers& buffers,
                     const BatchedDrawItem* items, int count, int indexSize)
{
    // One matrix serves all the items, because the combined mesh already has its vertices in a
    // common space.
    device.SetWorldMatrixAndType(matrix, 0);
    // With tessellation quads are drawn as they are and strips need the triangle list. Without it
    // the reverse holds: quads need the list and strips are drawn directly.
    const bool tessellated = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    std::vector<DrawBuffersRange> ranges;
    ranges.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        // Clamped to the last sub-mesh, the same rule as in SubMeshOf.
        const SubMesh& s = subMeshes[std::min<int>(int(items[i].subsetIndex), subMeshCount - 1)];
        const GfxPrimitiveType topology = TopologyOf(s);
        const bool fromCopy = tessellated ? topology == kPrimitiveTriangleStrip : topology == kPrimitiveQuads;
        // What is actually drawn: the triangulated copy or the sub-mesh's own indices.
        DrawBuffersRange drawn;
        drawn.topology = fromCopy ? kPrimitiveTriangles : topology;
        drawn.firstIndexByte = fromCopy ? s.triangleListFirstByte : s.firstByte;
        drawn.indexCount = fromCopy ? s.triangleListIndexCount : s.indexCount;
        drawn.baseVertex = s.baseVertex;
        drawn.firstVertex = s.firstVertex;
        drawn.vertexCount = s.vertexCount;
        if (!ranges.empty())
        {
            DrawBuffersRange& previous = ranges.back();
            // Two ranges become one only if the second starts at the byte where the first ends.
            // With 2-byte indices, 36 indices from byte 0 end at byte 72. Only triangle and quad
            // lists qualify: joining strips this way would add triangles between them. The base
            // vertex must match because a range has only one.
            const bool mergeable = drawn.topology == previous.topology && (drawn.topology == kPrimitiveTriangles || drawn.topology == kPrimitiveQuads) &&
                                   drawn.baseVertex == previous.baseVertex &&
                                   drawn.firstIndexByte == previous.firstIndexByte + uint32_t(indexSize) * previous.indexCount;
            if (mergeable)
            {
                previous.indexCount += drawn.indexCount;
                // The merged range has to span both vertex ranges, including a gap between them: 0
                // to 24 and 40 to 50 become 0 to 50. Both ends are worked out before firstVertex
                // is overwritten, since the end depends on the old value.
                const uint32_t first = std::min(previous.firstVertex, drawn.firstVertex);
                const uint32_t end = std::max(previous.firstVertex + previous.vertexCount, drawn.firstVertex + drawn.vertexCount);
                previous.firstVertex = first;
                previous.vertexCount = end - first;
                continue;
            }
        }
        ranges.push_back(drawn);
    }
    // Ranges that could not be merged still go to the device in one call, as they share buffers
    // and declaration.
    device.DrawBuffersFromIndexBuffer(buffers.indexBuffer, buffers.streams, buffers.streamCount, ranges.data(), int(ranges.size()),
                                      buffers.vertexDeclaration);
}

void DrawMeshNodesBatched(RenderNodeQueue& nodes, const MeshBatchRun& run, uint32_t channels)
{
    if (run.count <= 0)
        return;
    // Instancing takes the whole run, so none of the batching below applies to it.
    if (run.instancing != nullptr && run.instancing->HasInstancing())
    {
        DrawInstancedBatch(*run.instancing, nodes, run.instanceEntries, run.instanceSlotCount, channels, &GetMeshNodeDrawBuffers);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    // Only the first item's properties are applied, and they stay in force for all draws of the
    // run. The items in a run therefore have to agree on them.
    ApplyCustomProperties(device, nodes.GetNode(int(run.items[0].nodeIndex)), run.items[0].subsetIndex);

    // Texture coordinates and colour: every channel from the lowest used one to the highest.
    uint32_t compatibility = channels;
    // The mask covers bits 3 to 11. With bits 3 and 6 in use, bits 4 and 5 are added as well, so
    // 0x48 becomes 0x78. The wider set is used only to decide whether meshes fit together, while
    // drawing keeps the channels that were asked for.
    const uint32_t used = channels & 0xFF8u;
    if (used != 0)
    {
        // Needs at least one bit set: for zero the lowest bit would come out as 32.
        const int low = std::countr_zero(used);
        const int high = 31 - std::countl_zero(used);
        for (int b = low; b <= high; ++b)
            compatibility |= 1u << b;
    }

    int i = 0;
    // Each path through the loop moves i forward: by one for a skipped or single item, or to the
    // end of the batch that was drawn.
    while (i < run.count)
    {
        const BatchedDrawItem& item = run.items[i];
        const RenderNode& node = nodes.GetNode(int(item.nodeIndex));
        MeshBatchSource source;
        if (!GetMeshData(node, channels, source))
        {
            ++i;
            continue;
        }
        const SharedMeshData& mesh = *source.mesh;
        const SubMesh& subMesh = SubMeshOf(mesh, item.subsetIndex);
        const GfxPrimitiveType topology = TopologyOf(subMesh);

        // Static batches are tried first, and such a node never reaches the dynamic path, even
        // when its run holds only itself.
        if (node.staticBatchSubsetCount != 0)
        {
            const int end = ExtendStaticRun(nodes, run.items, run.count, i, channels, source);
            // DrawStaticBatch measures in bytes whether ranges touch, so it needs the real size of
            // an index.
            const int indexSize = mesh.m_IndexFormat == kIndexFormat32 ? 4 : 2;
            DrawStaticBatch(device, node.worldMatrix, mesh.m_SubMeshes.data(), int(mesh.m_SubMeshes.size()), source.buffers, run.items + i, end - i, indexSize);
            i = end;
            continue;
        }

        // Dynamic batching has to rebuild the vertices from the mesh alone, so a node with
        // additional streams is drawn singly. Line strips are too.
        if (source.buffers.streamCount > 0 && !source.additionalStreams && topology != kPrimitiveLineStrip)
        {
            // Bit 2 of the transform type rules a node out, here as the start of a batch and below
            // as a later member.
            const bool candidate = run.allowDynamicBatching && (node.transformType & 4) == 0 && StripAdjusted(subMesh) < uint32_t(kDynamicBatchMaxIndices);
            // A sub-mesh out of range is never batched (its single draw draws nothing).
            if (candidate && SubMeshReadableForBatching(mesh, subMesh) && CanDynamicBatchMesh(mesh, compatibility, subMesh.vertexCount, subMesh.baseVertex))
            {
                // Running totals for the batch, starting with this item. They are compared with
                // the limits before another mesh is let in.
                uint32_t vertices = subMesh.vertexCount;
                uint32_t indices = subMesh.indexCount;
                int meshes = 1;
                int end = i + 1;
                for (; end < run.count; ++end)
                {
                    const RenderNode& other = nodes.GetNode(int(run.items[end].nodeIndex));
                    MeshBatchSource otherSource;
                    if (!GetMeshData(other, channels, otherSource))
                        continue;  // no sub-meshes: stepped over
                    const SubMesh& otherSubMesh = SubMeshOf(*otherSource.mesh, run.items[end].subsetIndex);
                    const uint32_t type = other.rendererFlags & kRendererTypeMask;
                    // A strip joined to the one before it costs up to three more indices, so that
                    // room is set aside in advance.
                    const uint32_t join = topology == kPrimitiveTriangleStrip ? 3 : 0;
                    // The first item that fails any of these tests ends the batch and starts the
                    // next round of the outer loop. The vertex total must stay below 65536 because
                    // the output has 16-bit indices. The channel tests use the widened set, as the
                    // whole batch is read with the first mesh's layout.
                    if (other.staticBatchSubsetCount != 0 || (other.transformType & 4) != 0 || otherSource.additionalStreams ||
                        !(type == kRendererTypeMeshRenderer || type >= 12) || TopologyOf(otherSubMesh) != topology ||
                        !SubMeshReadableForBatching(*otherSource.mesh, otherSubMesh) ||
                        !CanDynamicBatchMesh(*otherSource.mesh, compatibility, otherSubMesh.vertexCount, otherSubMesh.baseVertex) ||
                        vertices + otherSubMesh.vertexCount >= 65536 || indices + otherSubMesh.indexCount + join > uint32_t(kDynamicBatchMaxIndices) ||
                        !SameChannelFormats(mesh, *otherSource.mesh, compatibility) ||
                        (otherSource.channelMask & compatibility) != (source.channelMask & compatibility))
                        break;
                    vertices += otherSubMesh.vertexCount;
                    indices += otherSubMesh.indexCount + join;
                    ++meshes;
                }
                // A single mesh gains nothing here and falls through to the ordinary draw. Items
                // stepped over during the search are met again by the outer loop and skipped
                // there.
                if (meshes > 1)
                {
                    BatchChannel layout[kBatchChannelCount];
                    // The first mesh's layout stands for the whole batch, which SameChannelFormats
                    // has made sure of for the channels from 3 up.
                    std::memcpy(layout, &mesh.m_VertexData.GetChannelsInfo(), sizeof(layout));
                    DrawDynamicBatchThroughJobs(device, nodes, run.items + i, end - i, channels, source.channelMask, layout, topology);
                    i = end;
                    continue;
                }
            }
        }

        // Set before the callback, which gets no matrix of its own and draws with the device's
        // current one.
        SetRenderNodeWorldMatrix(device, node, int(node.transformType));
        if (node.drawCallback != nullptr)
        {
            // The callback gets a pointer to a copy, so a change it makes does not carry over to
            // the next item. A node without a callback draws nothing.
            uint32_t drawChannels = channels;
            node.drawCallback(nodes.GetNodes(), int(item.nodeIndex), int(item.subsetIndex), &drawChannels);
        }
        ++i;
    }
}
