// One camera pass of particle geometry: the main thread reserves one dynamic-VBO chunk for every
// visible billboard and mesh renderer plus one shared run of quad indices, and the worker jobs fill
// it; instanced mesh renderers get jobs of their own that write their instance buffers.
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJob.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "Modules/ParticleSystem/Core/ParticleBounds.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/Rendering/BillboardWriters.h"
#include "Modules/ParticleSystem/Rendering/MeshParticleSet.h"
#include "Modules/ParticleSystem/Rendering/MeshParticleWriters.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Rendering/ParticleTrailGeometry.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material/ComputeShader.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/dynamic_array.h"

// The batch block is freed as raw memory once the jobs ran; its records need no destruction.
static_assert(std::is_trivially_destructible_v<ParticleRenderJobData>, "job records are freed without destruction");

namespace
{
    // Divides and multiplies instead of masking, so the unit need not be a power of two: 100 bytes
    // with a stride of 24 give (100 + 23) / 24 * 24 = 120. A unit of 0 returns the value as it is,
    // which lets a layout without a stride reach its own check instead of dividing by zero.
    uint64_t GeometryRoundUp(uint64_t value, uint64_t unit) { return unit == 0 ? value : (value + unit - 1) / unit * unit; }

    // The particle batch: the device's records first (the completion sees only them and frees the
    // block through them), then one job record per record.
    struct GeometryBatchBlock
    {
        // The record array's size rounded up to the job record's alignment. The result depends on
        // the capacity, so Allocate and Jobs must be given the same one or the job records land at
        // another address.
        static size_t JobsOffset(int capacity)
        {
            return size_t(GeometryRoundUp(sizeof(GeometryJobData) * size_t(capacity), alignof(ParticleRenderJobData)));
        }
        // Returns raw memory: no record or job is constructed here, each slot is built with
        // placement new when it is taken. Null when the allocation fails.
        static GeometryBatchBlock* Allocate(int capacity)
        {
            const size_t bytes = JobsOffset(capacity) + sizeof(ParticleRenderJobData) * size_t(capacity);
            return static_cast<GeometryBatchBlock*>(VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, std::max<size_t>(alignof(ParticleRenderJobData), 16)));
        }
        GeometryJobData* Records() { return reinterpret_cast<GeometryJobData*>(this); }
        ParticleRenderJobData* Jobs(int capacity)
        {
            return reinterpret_cast<ParticleRenderJobData*>(reinterpret_cast<uint8_t*>(this) + JobsOffset(capacity));
        }
    };

    // The batch's release: every job of it has run.
    void FreeGeometryBatchBlock(GeometryJobData* records) { VELTO_FREE(kMemTempJobAlloc, records); }

    // The batch's fence goes to the manager, which completes it before the next update and before
    // scripts touch particles.
    void KeepGeometryBatchFence(void* fence)
    {
        if (fence != nullptr)
            ParticleSystem::SetRenderJobFence(0, *static_cast<const JobFence*>(fence));
    }

    // Two triangles per quad that share the diagonal from corner 0 to corner 2: quad 1 becomes 4,
    // 5, 6 and 4, 6, 7. Indices are 16-bit, so quad 16383 (65532 to 65535) is the last one before
    // they wrap; the caller caps the count before it gets here.
    void WriteGeometryQuadIndices(uint16_t* indices, uint32_t quadCount)
    {
        for (uint32_t q = 0; q < quadCount; ++q)
        {
            const uint16_t base = uint16_t(4 * q);
            uint16_t* quad = indices + 6 * size_t(q);
            quad[0] = base;
            quad[1] = uint16_t(base + 1);
            quad[2] = uint16_t(base + 2);
            quad[3] = base;
            quad[4] = uint16_t(base + 2);
            quad[5] = uint16_t(base + 3);
        }
    }

    // An instanced renderer's job: the device writes the temporary memory's address into the
    // record's first field; the block lives until its job ends.
    struct GeometryInstanceBlock
    {
        // Has to stay the first member: ParticleInstanceDataJob receives a pointer to this record
        // and casts it back to the whole block.
        GeometryJobData record;
        ParticleRenderJobData job;
    };
    static_assert(offsetof(GeometryInstanceBlock, record) == 0, "the device writes the block address first");

    // Builds both parts in one allocation and links the record to its job. Null on failure;
    // otherwise the block belongs to the job scheduled with it, which frees it at its end.
    GeometryInstanceBlock* AllocateGeometryInstanceBlock()
    {
        void* bytes = VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(GeometryInstanceBlock), std::max<size_t>(alignof(GeometryInstanceBlock), 16));
        if (bytes == nullptr)
            return nullptr;
        GeometryInstanceBlock* block = static_cast<GeometryInstanceBlock*>(bytes);
        new (&block->record) GeometryJobData();
        new (&block->job) ParticleRenderJobData();
        block->record.userData = &block->job;
        return block;
    }

    // Gives back the memory only. The store user and the mesh set held by the job must be released
    // before this call.
    void FreeGeometryInstanceBlock(GeometryInstanceBlock* block) { VELTO_FREE(kMemTempJobAlloc, block); }

    // The instanced jobs' fences join the manager's, completed with the others.
    void KeepGeometryInstanceFence(void* fence)
    {
        if (fence != nullptr)
            ParticleSystem::AddRenderJobFence(*static_cast<const JobFence*>(fence));
    }

    const char* const kGeometryWideIndexWarning = "Trying to render a mesh with 32 bit indices, but only 16 bit indices are supported on this platform.";

    // Decides whether the scratch gets frame values. A 1 x 1 grid has a single frame, so it counts
    // as no sheet, except in mode 1, which counts whatever the tile numbers are.
    bool GeometryUsesTextureSheet(const ParticleModuleBlock& modules, const ParticleRenderContext& context)
    {
        if (!modules.uv.enabled)
            return false;
        int32_t tilesX = 1, tilesY = 1;
        GetTextureSheetTiles(modules, tilesX, tilesY);
        return tilesX > 1 || tilesY > 1 || context.sheet.mode == 1;
    }
}

// Carves one block into colours, frames and sort entries, in that order. Five particles are padded
// to 8: colours take bytes 0 to 31, frames 32 to 63, and sort entries start at 64. A part that was
// not asked for takes no bytes and its pointer stays null. On failure the scratch is left empty.
bool ParticleRenderScratch::Allocate(size_t particleCount, bool withFrames, bool withSortOrder)
{
    // Drops an earlier block first, so allocating twice on the same scratch does not leak.
    Free();
    const size_t padded = size_t(GeometryRoundUp(particleCount, 4));
    // Every part is a multiple of 16 bytes long (four particles at least 4 bytes each), so each
    // starts 16-byte aligned.
    const size_t colorBytes = padded * sizeof(uint32_t);
    const size_t frameBytes = withFrames ? padded * sizeof(float) : 0;
    const size_t sortBytes = withSortOrder ? padded * sizeof(ParticleSortEntry) : 0;
    // Asks for at least 16 bytes, so a count of zero still requests a real block and null can only
    // mean failure.
    uint8_t* bytes = static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(kMemTempJobAlloc, std::max<size_t>(colorBytes + frameBytes + sortBytes, 16), 16));
    if (bytes == nullptr)
        return false;
    block = bytes;
    paddedCount = padded;
    colors = reinterpret_cast<uint32_t*>(bytes);
    frames = withFrames ? reinterpret_cast<float*>(bytes + colorBytes) : nullptr;
    sortEntries = withSortOrder ? reinterpret_cast<ParticleSortEntry*>(bytes + colorBytes + frameBytes) : nullptr;
    return true;
}

// The part pointers all point into the one block, so they are cleared along with it; a second call
// finds a null block and frees nothing.
void ParticleRenderScratch::Free()
{
    if (block != nullptr)
        VELTO_FREE(kMemTempJobAlloc, block);
    block = nullptr;
    colors = nullptr;
    frames = nullptr;
    sortEntries = nullptr;
    paddedCount = 0;
}

// Runs inside the jobs and fills memory that was already reserved. It returns without writing when
// there is no store, module block, output or particle, or when the scratch cannot be had. It does
// not release the job; both callers do that afterwards, whatever happened here. The index output
// may be null for billboards and instanced meshes.
void WriteParticleGeometry(ParticleRenderJobData& job, void* vertexOutput, void* indexOutput)
{
    if (job.store == nullptr || job.modules == nullptr || vertexOutput == nullptr)
        return;
    const ParticleStore& store = *job.store;
    const size_t count = store.GetParticleCount();
    if (count == 0)
        return;
    ParticleRenderScratch scratch;
    if (!scratch.Allocate(count, GeometryUsesTextureSheet(*job.modules, job.context), job.settings.m_SortMode != kParticleSortNone))
        return;
    // Has to run before a writer is called, because the writers take the scratch it is given here.
    PrepareParticleJobAttributes(*job.modules, scratch, store, job.context, job.settings);
    // A mesh count of zero is what marks a billboard job, here and in the scheduling code.
    if (job.meshSet.meshCount == 0)
    {
        const bool pivoted = UsesPivotedBillboardWriter(job.settings, store, job.context);
        if (BillboardParticleWriterFunction* writer = SelectBillboardParticleWriter(job.settings.m_RenderMode, job.settings.m_RenderAlignment, store.has3DRotation, pivoted))
            writer(static_cast<uint8_t*>(vertexOutput), job.context, job.settings, *job.modules, store, scratch);
    }
    else if (MeshParticleWriterFunction* writer = SelectMeshParticleWriter(job.meshSet.meshCount, job.settings.m_RenderAlignment))
        writer(job.meshSet, job.context, store, scratch, job.settings, *job.modules, static_cast<uint8_t*>(vertexOutput), static_cast<uint8_t*>(indexOutput));
    scratch.Free();
}

// Gives back what scheduling took: the mesh set and the one store user counted for this job.
// Clearing the store makes a second call do nothing, and a job that never had a store, like the
// one behind the shared quad indices, passes straight through.
void ReleaseParticleRenderJob(ParticleRenderJobData& job)
{
    if (job.store == nullptr)
        return;
    ReleaseMeshParticleSet(job.meshSet);
    job.meshSet.meshCount = 0;
    // The last user (the component is gone) frees the store and the module block.
    ReleaseParticleStoreUser(job.store, job.modules);
    job.store = nullptr;
    job.modules = nullptr;
}

// Serves both kinds of batch record, told apart by the memory the device filled in: index data
// without vertex data is the shared quad run, vertex data means one renderer's geometry. With
// neither, nothing is written.
void ParticleGeometryJob(GeometryJobData* record)
{
    ParticleRenderJobData& job = *static_cast<ParticleRenderJobData*>(record->userData);
    if (record->vertexData == nullptr && record->indexData != nullptr)
        WriteGeometryQuadIndices(static_cast<uint16_t*>(record->indexData), record->indexCount / 6);
    else if (record->vertexData != nullptr && job.store != nullptr)
    {
        // Never more vertices than were reserved: billboards take four per particle slot up to a
        // multiple of four; the mesh writers stop at the set's vertex and index totals.
        if (job.meshSet.meshCount != 0 || GeometryRoundUp(job.store->GetParticleCount(), 4) * 4 <= record->vertexCount)
            WriteParticleGeometry(job, record->vertexData, record->indexData);
    }
    // Stands outside the branches because the store user was counted at scheduling; a job that
    // wrote nothing must still give it back, or the store would never lose its last user.
    ReleaseParticleRenderJob(job);
}

void ParticleInstanceDataJob(GeometryJobData* record)
{
    GeometryInstanceBlock* block = reinterpret_cast<GeometryInstanceBlock*>(record);
    // Without a device buffer (no compute buffers) there is no memory to write.
    if (block->record.vertexData != nullptr)
        WriteParticleGeometry(block->job, block->record.vertexData, nullptr);
    // The job lives inside the block, so it is released before the block is freed. Neither the
    // record nor the job may be touched after that.
    ReleaseParticleRenderJob(block->job);
    FreeGeometryInstanceBlock(block);
}

// Works in two steps: the loop sizes every renderer, assigns byte offsets and builds job records,
// then the jobs are scheduled once the totals are known. Every entry must be a
// ParticleSystemRenderer, since the loop casts without checking.
void PrepareParticleRenderers(BaseRenderer* const* renderers, int count, const CameraRenderInfo& camera)
{
    if (count <= 0 || !IsGfxDeviceCreated())
        return;
    // One slot more than there are renderers, for the shared quad index record added after the
    // loop.
    const int capacity = count + 1;
    GeometryBatchBlock* block = GeometryBatchBlock::Allocate(capacity);
    if (block == nullptr)
        return;
    GeometryJobData* records = block->Records();
    ParticleRenderJobData* jobs = block->Jobs(capacity);
    dynamic_array<ParticleRenderData*> scheduled(kMemTempAlloc);
    // Room for every renderer is reserved while no store user or mesh set has been taken yet, so
    // giving up only needs the block freed.
    if (!scheduled.reserve(size_t(count)))
    {
        FreeGeometryBatchBlock(records);
        return;
    }

    ParticleTrailBatch trails(count);
    dynamic_array<GeometryJobInstruction> instanceEntries(kMemTempAlloc);
    if (!instanceEntries.reserve(size_t(count)))
    {
        FreeGeometryBatchBlock(records);
        return;
    }

    GfxDevice& device = GetGfxDevice();
    int jobCount = 0;
    uint64_t vertexBytes = 0;
    uint64_t indexBytes = 0;
    uint32_t largestQuadCount = 0;
    bool anyBillboards = false;
    for (int i = 0; i < count; ++i)
    {
        ParticleSystemRenderer& renderer = *static_cast<ParticleSystemRenderer*>(renderers[i]);
        ParticleRenderData& data = renderer.GetRenderData();
        ParticleSystem* system = renderer.GetParticleSystem();
        ParticleStore* store = nullptr;
        size_t particleCount = 0;
        if (system != nullptr)
        {
            // The particle count read next sizes the reservation, so the system's own jobs are
            // synchronised first.
            system->SyncJobs(false);
            store = &system->GetStore();
            particleCount = store->GetParticleCount();
        }
        data.particleCount = uint32_t(particleCount);
        // A hash of zero marks a layout that has not been built. Building it has to come before
        // the stride is read below.
        if (renderer.GetSettings().m_VertexStreamHash == 0)
            renderer.BuildVertexLayout();
        ParticleRendererSettings& settings = renderer.GetWritableSettings();
        data.vertexStride = settings.m_VertexStride;
        // Clears what an earlier pass left behind; the loop that hands out the quad index offset
        // takes a zero mesh count to mean a billboard.
        data.meshSet.meshCount = 0;
        settings.m_TrailBatchBreaker = system != nullptr ? ParticleTrailBatchBreaker(system->GetModules()) : 0;
        data.trailVertexCount = 0;

        const int mode = settings.m_RenderMode;
        const bool isMesh = mode == kParticleRenderMesh;
        if (isMesh && !MeshParticleFirstMeshUsable(settings))
        {
            data.meshSet.indexCount = 0;
            data.meshSet.instanced = 0;
            data.trailVertexCount = 0;
            continue;
        }
        // Also covers a renderer without a system, whose count stayed zero, so system and store
        // are non-null from here on.
        if (particleCount == 0)
            continue;
        // Comes before the mode check, so a renderer that draws no particles itself still gets its
        // trails.
        trails.AddRenderer(data, *system, *store, settings, camera);
        if (mode == kParticleRenderNone)
            continue;
        const uint32_t stride = settings.m_VertexStride;
        // Starts on a whole multiple of the stride, so the offset is also a whole vertex number:
        // after 100 used bytes a stride of 24 starts at 120, which is vertex 5.
        const uint64_t vertexOffset = GeometryRoundUp(vertexBytes, stride);
        // Relies on the enum order: every mode up to the vertical billboard is a billboard mode.
        const bool isBillboard = mode <= kParticleRenderVerticalBillboard;
        const uint64_t quads = GeometryRoundUp(particleCount, 4);
        // A layout without bytes has nothing to write; a chunk past 32-bit sizes cannot be had.
        if (stride == 0 || (!isBillboard && !isMesh) || (isBillboard && vertexOffset + uint64_t(stride) * 4 * quads > 0xFFFFFFFFull))
        {
            data.particleCount = 0;
            continue;
        }

        // The job's record: instanced renderers get a block of their own, the others the batch's
        // next record (taken for good only once a job is scheduled for it).
        const bool instanced = isMesh && renderer.CanUseGPUInstancing();
        GeometryInstanceBlock* instanceBlock = instanced ? AllocateGeometryInstanceBlock() : nullptr;
        if (instanced && instanceBlock == nullptr)
        {
            data.particleCount = 0;
            continue;
        }
        // The slot is only kept once jobCount moves on. A mesh renderer rejected further down
        // leaves it unchanged, and the next renderer builds its job over the same slot.
        ParticleRenderJobData& job = instanced ? instanceBlock->job : *new (&jobs[jobCount]) ParticleRenderJobData();
        job.label = system->GetMemoryLabel();
        job.store = store;
        job.modules = &system->GetModules();
        job.meshSet.meshCount = 0;
        job.meshSet.instanced = instanced ? 1 : 0;
        renderer.PrepareRenderContext(*system, camera, *store, job.context, job.settings);
        const bool drawable = !isMesh || renderer.PrepareMeshParticleSet(job.meshSet, *system, job.context, job.settings);

        if (instanced)
        {
            // The instance job writes into temporary memory the device uploads into the renderer's
            // buffer once the job ran.
            ComputeBuffer* buffer = data.instanceBuffer;
            data.geometryJobId = device.CreateGeometryJobHandle();
            data.meshSet = job.meshSet;
            // Counted before the job is scheduled, so the store outlives its component if that
            // goes away first. ReleaseParticleRenderJob gives it back.
            store->userCount.fetch_add(1, std::memory_order_acq_rel);
            GeometryJobInstruction entry;
            entry.handle = data.geometryJobId;
            entry.data = &instanceBlock->record;
            entry.vertexBuffer = buffer != nullptr ? buffer->GetGfxBuffer() : nullptr;
            entry.vertexSize = buffer != nullptr ? uint32_t(buffer->GetStride() * particleCount) : 0u;
            instanceEntries.push_back(entry);
            continue;
        }
        if (isMesh)
        {
            const uint32_t indexSize = job.meshSet.outputIndexFormat == 1 ? 4u : 2u;
            // Index sizes can differ between renderers, so each run is aligned to its own: after
            // three 16-bit indices (6 bytes) a 32-bit run starts at byte 8.
            const uint64_t indexOffset = GeometryRoundUp(indexBytes, indexSize);
            const uint64_t vertexEnd = vertexOffset + uint64_t(stride) * job.meshSet.vertexCount;
            const uint64_t indexEnd = indexOffset + uint64_t(indexSize) * job.meshSet.indexCount;
            if (!drawable || vertexEnd > 0xFFFFFFFFull || indexEnd > 0xFFFFFFFFull)
            {
                if (!drawable)
                    WarningStringObject(kGeometryWideIndexWarning, renderer.GetInstanceID());
                // Releases only the mesh set. ReleaseParticleRenderJob would also give back a
                // store user, and none has been counted for this job yet.
                ReleaseMeshParticleSet(job.meshSet);
                data.meshSet.indexCount = 0;
                continue;
            }
            // Uses the same index as the job slot. The block never grows, so the pointer to the
            // job stays valid until the batch is freed.
            GeometryJobData& record = *new (&records[jobCount]) GeometryJobData();
            record.vertexCount = job.meshSet.vertexCount;
            record.indexCount = job.meshSet.indexCount;
            record.vertexStride = stride;
            record.indexStride = indexSize;
            record.userData = &job;
            ++jobCount;

            data.vertexByteOffset = uint32_t(vertexOffset);
            data.indexByteOffset = uint32_t(indexOffset);
            data.meshSet = job.meshSet;
            store->userCount.fetch_add(1, std::memory_order_acq_rel);
            vertexBytes = vertexEnd;
            indexBytes = indexEnd;
            scheduled.push_back(&data);
            continue;
        }

        GeometryJobData& record = *new (&records[jobCount]) GeometryJobData();
        // Counts whole groups of four particles, the same rounding the job checks before writing:
        // 5 particles reserve 8 quads, or 32 vertices.
        record.vertexCount = uint32_t(4 * quads);
        record.indexCount = 0;
        record.vertexStride = stride;
        record.indexStride = 2;
        record.userData = &job;
        ++jobCount;

        data.vertexByteOffset = uint32_t(vertexOffset);
        data.indexByteOffset = 0;
        store->userCount.fetch_add(1, std::memory_order_acq_rel);
        vertexBytes = vertexOffset + uint64_t(stride) * 4 * quads;
        // The index run is shared, so the largest renderer sizes it, not the sum: renderers of 8
        // and 20 quads need 20 quads, 120 indices.
        largestQuadCount = std::max(largestQuadCount, uint32_t(quads));
        anyBillboards = true;
        scheduled.push_back(&data);
    }

    if (!instanceEntries.empty())
    {
        device.ScheduleGeometryJobsToTempMemory(&ParticleInstanceDataJob, &KeepGeometryInstanceFence, instanceEntries.data(), int(instanceEntries.size()));
        ParticleSystem::SetRenderGpuFence(2, device.InsertCPUFence());
    }

    if (jobCount == 0)
    {
        // No batch job will run, so the completion callback that normally frees the block never
        // comes and it is freed here. Trails may still have work.
        FreeGeometryBatchBlock(records);
        trails.Schedule(device);
        return;
    }

    // The shared quad indices follow every mesh renderer's indices (where the device places the
    // next 16-bit run): one run of at most the quads a 16-bit draw can address.
    if (anyBillboards)
    {
        // Can only be worked out after the loop, because any later mesh renderer may still have
        // added indices.
        const uint32_t quadIndexOffset = uint32_t(GeometryRoundUp(indexBytes, 2));
        for (ParticleRenderData* data : scheduled)
            if (data->meshSet.meshCount == 0)
                data->indexByteOffset = quadIndexOffset;
        // This job gets no store, so nothing is released for it when it ends.
        new (&jobs[jobCount]) ParticleRenderJobData();
        GeometryJobData& indexRecord = *new (&records[jobCount]) GeometryJobData();
        indexRecord.indexCount = 6 * std::min(largestQuadCount, kParticleQuadsPerDraw);
        indexRecord.indexStride = 2;
        indexRecord.userData = &jobs[jobCount];
        ++jobCount;
    }

    DynamicVBOChunkHandle chunk = UnsetParticleChunk();
    // From this call on the block belongs to the batch and may be freed as soon as its jobs have
    // run, so records and jobs are not touched below.
    device.ScheduleDynamicVBOGeometryJobs(&ParticleGeometryJob, &FreeGeometryBatchBlock, &KeepGeometryBatchFence, records, jobCount, kPrimitiveTriangles,
                                          &chunk);
    // The chunk handle exists only once the batch is scheduled. The list points at the renderers'
    // own data, not into the block, so it can still be written here.
    for (ParticleRenderData* data : scheduled)
        data->particleChunk = chunk;
    ParticleSystem::SetRenderGpuFence(0, device.InsertCPUFence());
    trails.Schedule(device);
}
