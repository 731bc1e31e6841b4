// The client's geometry slots: its dynamic vertex buffer (chunks staged on the main thread and sent
// to the worker), GPU skinning with its pose-buffer proxies, indirect draws, the shared-data
// releases and the ends of geometry jobs. Each slot records a command when the client records and
// otherwise calls the real device with the proxies replaced by their real objects.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/ThreadedGeometryObjects.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

// ---- The client's dynamic vertex buffer --------------------------------------------------------

ThreadedDynamicVBO::ThreadedDynamicVBO(GfxDeviceClient& client)
    : m_Client(client), m_VertexStaging(kMemGfxThread), m_IndexStaging(kMemGfxThread), m_OwnerThread(CurrentThreadID())
{
}

ThreadedDynamicVBO::~ThreadedDynamicVBO() { FreeStaging(); }

// Both recording exits of ReleaseChunk and a failed reservation come through here, so staging
// memory does not outlive the chunk it was taken for.
void ThreadedDynamicVBO::FreeStaging()
{
    m_VertexStaging.clear_dealloc();
    m_IndexStaging.clear_dealloc();
}

DynamicVBO* ThreadedDynamicVBO::RealVBO() const { return m_Client.m_RealDevice->GetDynamicVBO(); }

// Gives the caller memory to fill for one chunk. A client that records hands out staging memory of
// its own, which ReleaseChunk later copies into the stream; otherwise the real buffer serves the
// request. A stride of 32 with 100 vertices and 2-byte indices with 150 of them stage 3200 and 300
// bytes. When staging fails, both pointers in the handle are null and the result is false.
bool ThreadedDynamicVBO::GetChunkWithIndexSize(uint32_t stride, uint32_t maxVertices, uint32_t indexSize, uint32_t maxIndices, int renderMode,
                                               DynamicVBOChunkHandle* handle)
{
    // Kept for ReleaseChunk, which must give the chunk back by the route it was taken, even if the
    // client starts or stops recording in between.
    m_ChunkDirect = !m_Client.IsSerializing();
    if (m_ChunkDirect)
    {
        DynamicVBO* real = RealVBO();
        return m_ChunkValid = real != nullptr && real->GetChunkWithIndexSize(stride, maxVertices, indexSize, maxIndices, renderMode, handle);
    }
    m_VertexStride = stride;
    m_IndexSize = indexSize;
    m_RenderMode = uint32_t(renderMode);
    // The identity comes from the same counters as the real buffer's, so the worker's chunk keeps it.
    AllocateHandle(*handle);
    // A request for no vertices and no indices stays valid without staging; its release then finds
    // nothing to send.
    bool valid = true;
    const size_t vertexBytes = size_t(stride) * maxVertices;
    if (maxVertices != 0)
    {
        m_VertexStaging.clear_dealloc();
        valid = m_VertexStaging.reserve(vertexBytes) && vertexBytes != 0;
        if (valid)
        {
            // The bytes start out undefined, and the caller has to write those it will report as
            // used. The pointer is taken after the resize and holds until the staging is freed or
            // taken again.
            m_VertexStaging.resize_uninitialized(vertexBytes);
            handle->vbPtr = m_VertexStaging.data();
        }
    }
    // Lets ReleaseChunk tell a chunk that never had indices, which is still sent, from an indexed
    // one that ended with none, which is dropped.
    m_IndicesRequested = maxIndices != 0;
    if (valid && maxIndices != 0)
    {
        const size_t indexBytes = size_t(indexSize) * maxIndices;
        m_IndexStaging.clear_dealloc();
        valid = m_IndexStaging.reserve(indexBytes) && indexBytes != 0;
        if (valid)
        {
            m_IndexStaging.resize_uninitialized(indexBytes);
            handle->ibPtr = m_IndexStaging.data();
        }
    }
    // If only the index part failed, the vertex pointer is withdrawn as well, so no half chunk is
    // handed out.
    if (!valid)
    {
        handle->vbPtr = nullptr;
        handle->ibPtr = nullptr;
        FreeStaging();
    }
    m_ChunkValid = valid;
    return valid;
}

// Takes the filled chunk back. While recording it sends a header block, the used vertex bytes and
// then the used index bytes, and keeps the counts for a later DrawChunk of the same handle. With
// 3200 bytes staged at stride 32, a report of 60 vertices sends 1920 bytes and a report of 120 is
// cut to 100.
void ThreadedDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t actualVertices, uint32_t actualIndices)
{
    if (m_ChunkDirect)
    {
        m_LastVertexCount = actualVertices;
        m_LastIndexCount = actualIndices;
        m_ChunkValid = false;
        if (DynamicVBO* real = RealVBO())
            real->ReleaseChunk(handle, actualVertices, actualIndices);
        return;
    }
    // Read before it is cleared: releasing the same chunk twice finds no chunk the second time and
    // sends nothing.
    const bool hadChunk = m_ChunkValid;
    m_ChunkValid = false;
    // Stored even when the release turns out empty, so that DrawChunk recognises the handle, finds
    // a count of 0 and skips the draw.
    m_LastReleasedChunk = handle.chunkIndex;
    m_LastReleasedFrame = handle.frame;
    // Counts above what was staged would send bytes that were never written.
    const uint32_t vertexCount = m_VertexStride != 0 ? std::min<uint32_t>(actualVertices, uint32_t(m_VertexStaging.size() / m_VertexStride)) : 0;
    const uint32_t indexCount = m_IndexSize != 0 ? std::min<uint32_t>(actualIndices, uint32_t(m_IndexStaging.size() / m_IndexSize)) : 0;
    m_LastVertexCount = hadChunk ? vertexCount : 0;
    m_LastIndexCount = hadChunk ? indexCount : 0;
    // A chunk that asked for indices but reports none has nothing to draw, so its vertices are not
    // sent either. For 40 vertices and 0 indices both counts are set back to 0.
    if (!hadChunk || vertexCount == 0 || (m_IndicesRequested && indexCount == 0))
    {
        m_LastVertexCount = 0;
        m_LastIndexCount = 0;
        FreeStaging();
        return;
    }
    // Six 32-bit fields make 24 bytes, which puts the handle, another 24, on an 8-byte boundary.
    // The reader takes the block as one piece, so both sides must agree on this layout.
    struct Block { uint32_t vertexStride; uint32_t indexSize; uint32_t vertexCount; uint32_t indexCount; uint32_t renderMode; uint32_t pad; DynamicVBOChunkHandle chunk; };
    static_assert(sizeof(Block) == 48, "the chunk fill block is 48 bytes");
    m_Client.WriteCommand(kGfxCmd_DynamicVBOChunk);
    m_Client.WriteA8(Block{m_VertexStride, m_IndexSize, vertexCount, indexCount, m_RenderMode, 0, handle});
    ThreadedStreamBuffer& stream = m_Client.Stream();
    stream.WriteStreamingData(m_VertexStaging.data(), vertexCount * m_VertexStride, 0, 4, kGfxStreamPieceSize);
    if (indexCount != 0)
        stream.WriteStreamingData(m_IndexStaging.data(), indexCount * m_IndexSize, 0, 4, kGfxStreamPieceSize);
    m_Client.SubmitCommands(true);
    FreeStaging();
}

// Draws a chunk by its handle, either through the real buffer with the real declaration or as a
// command that carries the handle, the client's declaration and the ranges.
void ThreadedDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, VertexDeclaration* declaration, const DynamicVBOChunkRange* ranges, int rangeCount)
{
    m_Client.BeforeDrawCall();
    if (!m_Client.IsSerializing())
    {
        if (DynamicVBO* real = RealVBO())
            real->DrawChunk(handle, m_Client.RealDeclaration(declaration), ranges, rangeCount);
        return;
    }
    if (ranges == nullptr)
        rangeCount = 0;
    // Without ranges the counts are the chunk's own: the last released chunk's are known here; a
    // chunk the worker fills itself (geometry jobs) is drawn with the counts the worker knows.
    const bool releasedHere = handle.chunkIndex == m_LastReleasedChunk && handle.frame == m_LastReleasedFrame;
    // This number is only tested for 0 and is not sent. The first range stands for all of them,
    // and a chunk not released here gets 1 so that its draw is recorded.
    const uint32_t vertices = rangeCount > 0 ? ranges[0].vertexCount : releasedHere ? m_LastVertexCount : 1;
    if (vertices == 0)
        return;
    struct Block { VertexDeclaration* declaration; DynamicVBOChunkHandle chunk; uint32_t rangeCount; uint32_t pad; };
    static_assert(sizeof(Block) == 40, "the chunk draw block is 40 bytes");
    m_Client.WriteCommand(kGfxCmd_DynamicVBODrawChunk);
    m_Client.WriteA8(Block{declaration, handle, uint32_t(rangeCount), 0});
    if (rangeCount > 0)
        m_Client.WriteBlock(ranges, sizeof(DynamicVBOChunkRange) * size_t(rangeCount), 4);
    m_Client.SubmitCommands();
}

// ScheduleDynamicVBOGeometryJobs casts the client's dynamic buffer to ThreadedDynamicVBO without a
// check, so this has to keep returning that type.
DynamicVBO* GfxDeviceClient::CreateDynamicVBO() { return VELTO_NEW(ThreadedDynamicVBO, GetMemoryLabel(), *this); }

// ---- Indirect draws ----------------------------------------------------------------------------

void GfxDeviceClient::DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, VertexDeclaration* declaration,
                                          GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset)
{
    // Cut to the size of the array below, and the cut count is what both routes use.
    const int count = std::min(streamCount, int(kMaxVertexStreams));
    if (!m_Serialize)
    {
        VertexStreamSource real[kMaxVertexStreams];
        for (int i = 0; i < count; ++i)
            real[i] = VertexStreamSource{RealBuffer(streams[i].buffer), streams[i].stride};
        return m_RealDevice->DrawBuffersIndirect(RealBuffer(indexBuffer), real, count, RealDeclaration(declaration), topology, arguments, offset);
    }
    WriteCommand(kGfxCmd_DrawBuffersIndirect);
    struct Block { GfxBuffer* indexBuffer; int32_t streamCount; int32_t pad0; VertexDeclaration* declaration; int32_t topology; ComputeBufferID arguments; uint32_t offset; int32_t pad1; };
    static_assert(sizeof(Block) == 40, "the indirect draw block is 40 bytes");
    struct StreamRecord { GfxBuffer* buffer; uint32_t stride; uint32_t pad; };
    WriteA8(Block{indexBuffer, count, 0, declaration, int32_t(topology), arguments, offset, 0});
    // The records are built in the stream itself, so they must be complete before SubmitCommands
    // hands them to the worker.
    StreamRecord* records = static_cast<StreamRecord*>(Reserve(sizeof(StreamRecord) * size_t(count), 8));
    for (int i = 0; i < count; ++i)
        records[i] = StreamRecord{streams[i].buffer, streams[i].stride, 0};
    SubmitCommands();
}

// ---- Geometry jobs and shared data -------------------------------------------------------------

void GfxDeviceClient::EndGeometryJob(GeometryJobHandle handle)
{
    // Only a job the client's own table still holds is ended; its entry is freed first.
    if (!IsGeometryJobHandleValid(handle))
        return;
    GfxDevice::EndGeometryJob(handle);
    if (!m_Threaded)
        return m_RealDevice->EndGeometryJobAtIndex(handle & kGeometryJobIndexMask);
    WriteCommand(kGfxCmd_EndGeometryJob);
    // Only the index part of the handle travels, as its validity was settled above against the
    // client's table.
    Write(uint32_t(handle & kGeometryJobIndexMask));
}

void GfxDeviceClient::EndAllGeometryJobs()
{
    GfxDevice::EndAllGeometryJobs();
    if (!m_Threaded)
        return m_RealDevice->EndAllGeometryJobs();
    WriteCommand(kGfxCmd_EndAllGeometryJobs);
    SubmitCommands();
}

// Gives up one use of the mesh data. In threaded mode the extra hold is taken before the command
// is written, because the caller may let go of its own reference as soon as this returns. Without
// the service, or with null data, the command is written just the same.
void GfxDeviceClient::ReleaseSharedMeshData(SharedMeshData* data)
{
    if (!m_Threaded)
        return m_RealDevice->ReleaseSharedMeshData(data);
    // The worker may still read the arrays of commands written before: it drops this reference.
    if (data != nullptr && GetGfxDeviceServices().holdSharedMeshData != nullptr)
        GetGfxDeviceServices().holdSharedMeshData(data, true);
    WriteCommand(kGfxCmd_ReleaseSharedMeshData);
    WriteA8(data);
}

void GfxDeviceClient::ReleaseSharedTextureData(SharedTextureData* data)
{
    if (!m_Threaded)
        return m_RealDevice->ReleaseSharedTextureData(data);
    // The worker may still read the pixels of uploads written before: it drops this reference.
    if (data != nullptr && GetGfxDeviceServices().holdSharedTextureData != nullptr)
        GetGfxDeviceServices().holdSharedTextureData(data, true);
    WriteCommand(kGfxCmd_ReleaseSharedTextureData);
    WriteA8(data);
}

// ---- GPU skinning ------------------------------------------------------------------------------

namespace
{
    // For the routes that call the real device directly; in threaded mode the real objects are the
    // worker's business and this thread must not rely on them. The cast is unchecked and expects a
    // proxy from CreateGPUSkinPoseBuffer.
    GPUSkinPoseBuffer* ClientGeometryRealPoses(GPUSkinPoseBuffer* poses)
    {
        return poses != nullptr ? static_cast<ThreadedGPUSkinPoseBuffer*>(poses)->realPoseBuffer : nullptr;
    }
}

// Returns a proxy at once. Without a worker thread its real object is made here; with one, the
// proxy's address travels in the command and the real pointer may still be unset when the caller
// gets it.
GPUSkinPoseBuffer* GfxDeviceClient::CreateGPUSkinPoseBuffer()
{
    ThreadedGPUSkinPoseBuffer* poses = VELTO_NEW(ThreadedGPUSkinPoseBuffer, kMemGfxThread);
    if (!m_Threaded)
    {
        poses->realPoseBuffer = m_RealDevice->CreateGPUSkinPoseBuffer();
        return poses;
    }
    WriteCommand(kGfxCmd_CreateGPUSkinPoseBuffer);
    WriteA8(poses);
    SubmitCommands();
    return poses;
}

// With a worker the proxy is left alive, because commands already in the stream may still name it;
// the delete command comes after them. Without one, both objects are deleted here and now.
void GfxDeviceClient::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* poses)
{
    if (poses == nullptr)
        return;
    if (!m_Threaded)
    {
        ThreadedGPUSkinPoseBuffer* proxy = static_cast<ThreadedGPUSkinPoseBuffer*>(poses);
        if (proxy->realPoseBuffer != nullptr)
            m_RealDevice->DeleteGPUSkinPoseBuffer(proxy->realPoseBuffer);
        VELTO_DELETE(proxy, kMemGfxThread);
        return;
    }
    WriteCommand(kGfxCmd_DeleteGPUSkinPoseBuffer);
    WriteA8(poses);
    SubmitCommands();
}

// Replaces the poses. The proxy's bone count changes on the calling thread at once, ahead of the
// worker. A negative count is stored as 0.
void GfxDeviceClient::UpdateSkinPoseBuffer(GPUSkinPoseBuffer* poses, const Matrix4x4f* bones, int count)
{
    if (poses != nullptr)
        static_cast<ThreadedGPUSkinPoseBuffer*>(poses)->boneCount = uint32_t(std::max(count, 0));
    if (!m_Threaded)
        return m_RealDevice->UpdateSkinPoseBuffer(ClientGeometryRealPoses(poses), bones, count);
    // The bone matrices are copied into the stream: the caller's array is free to change at once.
    WriteCommand(kGfxCmd_UpdateSkinPoseBuffer);
    WriteA8(poses);
    // The count goes out as given while the data size is clamped: 40 bones send 2560 bytes of
    // matrices, and -1 sends the count and no matrix bytes.
    Write(int32_t(count));
    WriteBufferData(bones, sizeof(Matrix4x4f) * size_t(std::max(count, 0)), false);
    SubmitCommands();
}

void GfxDeviceClient::SkinOnGPU(const SkinMeshInfo& info, GfxBuffer* destination, GfxBuffer* unused, uint32_t flush)
{
    if (!m_Threaded)
    {
        SkinMeshInfo real = info;
        real.sourceBuffer = RealBuffer(info.sourceBuffer);
        real.influenceBuffer = RealBuffer(info.influenceBuffer);
        real.poses = ClientGeometryRealPoses(info.poses);
        return m_RealDevice->SkinOnGPU(real, RealBuffer(destination), RealBuffer(unused), flush);
    }
    WriteCommand(kGfxCmd_SkinOnGPU);
    struct Block { SkinMeshInfo info; GfxBuffer* destination; GfxBuffer* unused; uint32_t flush; uint32_t pad; };
    // The proxies go out unresolved, since their real objects may not exist yet when this thread
    // records the command.
    WriteA8(Block{info, destination, unused, flush, 0});
    SubmitCommands();
}

void GfxDeviceClient::UpdateSkinBonePoses(GfxBuffer* boneBuffer, GfxSkinBonePoses& poses)
{
    if (!m_Threaded)
        return m_RealDevice->UpdateSkinBonePoses(RealBuffer(boneBuffer), poses);
    // The worker waits for the poses' job and frees them (they belong to the device from here on).
    WriteCommand(kGfxCmd_UpdateSkinBonePoses);
    WriteA8(boneBuffer);
    // The caller's structure may be gone before the worker reads the command, so its contents move
    // into an allocation that travels by pointer.
    GfxSkinBonePoses* moved = VELTO_NEW(GfxSkinBonePoses, kMemGfxThread);
    *moved = poses;
    // With the pointer, count and fence reset, the caller has nothing left to free or wait for.
    poses.poses = nullptr;
    poses.boneCount = 0;
    poses.fence = JobFence();
    WriteA8(moved);
    SubmitCommands();
}

// ---- Constant buffers from job memory, geometry jobs and dynamic batching -----------------------

void GfxDeviceClient::UpdateConstantBuffersFromMemory(JobFence& fence, void* const* blocks, const uint64_t* ids, const int* sizes, int count)
{
    if (!m_Serialize)
        return m_RealDevice->UpdateConstantBuffersFromMemory(fence, blocks, ids, sizes, count);
    // The fence moves into the command: the worker waits for it and frees the blocks.
    WriteCommand(kGfxCmd_UpdateConstantBuffersFromMemory);
    struct Block { JobFence fence; int64_t count; };
    static_assert(sizeof(Block) == 24, "the constant-buffer block is 24 bytes");
    WriteA8(Block{fence, int64_t(count)});
    // Reset only after it was written into the block: the caller keeps an empty fence and cannot
    // wait on the job a second time.
    fence = JobFence();
    // Three parallel arrays of count entries follow, in the order pointers, ids, sizes. For 3
    // buffers they take 24, 24 and 12 bytes; the blocks themselves stay where they are and are
    // named by pointer.
    if (count > 0)
    {
        WriteBlock(blocks, sizeof(void*) * size_t(count), 8);
        WriteBlock(ids, sizeof(uint64_t) * size_t(count), 8);
        WriteBlock(sizes, sizeof(int) * size_t(count), 8);
    }
    SubmitCommands();
}

namespace
{
    // The instructions with their client buffers replaced by the real ones (a client that does not record).
    std::vector<GeometryJobInstruction> ClientGeometryRealInstructions(const GeometryJobInstruction* instructions, int count)
    {
        std::vector<GeometryJobInstruction> real(instructions, instructions + std::max(count, 0));
        for (GeometryJobInstruction& instruction : real)
        {
            if (instruction.vertexBuffer != nullptr)
                instruction.vertexBuffer = static_cast<ThreadedBuffer*>(instruction.vertexBuffer)->realBuffer;
            if (instruction.indexBuffer != nullptr)
                instruction.indexBuffer = static_cast<ThreadedBuffer*>(instruction.indexBuffer)->realBuffer;
        }
        return real;
    }
}

// Schedules one job function over a list of instructions. The direct route resolves the buffers in
// a copy that lasts for this call; the recorded one sends the instructions with the client's
// buffers in them.
void GfxDeviceClient::ScheduleGeometryJobs(GeometryJobFunc* job, const GeometryJobInstruction* instructions, int count)
{
    if (!m_Threaded)
    {
        const std::vector<GeometryJobInstruction> real = ClientGeometryRealInstructions(instructions, count);
        return m_RealDevice->ScheduleGeometryJobs(job, real.data(), count);
    }
    WriteCommand(kGfxCmd_ScheduleGeometryJobs);
    WriteA8(job);
    Write(int32_t(count));
    if (count > 0)
        WriteBlock(instructions, sizeof(GeometryJobInstruction) * size_t(count), 8);
    SubmitCommands();
}

// Works as ScheduleGeometryJobs does, with the post-schedule function written between the job and
// the count; the reader must take the fields in that order.
void GfxDeviceClient::ScheduleGeometryJobsToTempMemory(GeometryJobFunc* job, GeometryJobPostScheduleFunc* postSchedule, const GeometryJobInstruction* instructions,
                                                       int count)
{
    if (!m_Threaded)
    {
        const std::vector<GeometryJobInstruction> real = ClientGeometryRealInstructions(instructions, count);
        return m_RealDevice->ScheduleGeometryJobsToTempMemory(job, postSchedule, real.data(), count);
    }
    WriteCommand(kGfxCmd_ScheduleGeometryJobsToTempMemory);
    WriteA8(job);
    WriteA8(postSchedule);
    Write(int32_t(count));
    if (count > 0)
        WriteBlock(instructions, sizeof(GeometryJobInstruction) * size_t(count), 8);
    SubmitCommands();
}

// Has the worker fill a dynamic buffer chunk from jobs. Unlike the instructions of the two methods
// above, the records go as a bare pointer, so the array must stay alive until the worker has
// handled the command.
void GfxDeviceClient::ScheduleDynamicVBOGeometryJobs(GeometryJobFunc* job, GeometryJobFunc* completion, GeometryJobPostScheduleFunc* postSchedule,
                                                     GeometryJobData* records, int count, GfxPrimitiveType type, DynamicVBOChunkHandle* outChunk)
{
    if (!m_Threaded)
        return m_RealDevice->ScheduleDynamicVBOGeometryJobs(job, completion, postSchedule, records, count, type, outChunk);
    // The chunk's identity is the client's; the worker's real chunk takes it, so later draws of the
    // handle name that chunk. The memory exists only on the worker: the handle has no pointers here.
    DynamicVBOChunkHandle chunk;
    static_cast<ThreadedDynamicVBO*>(GetDynamicVBO())->ReserveChunkIdentity(chunk);
    WriteCommand(kGfxCmd_ScheduleDynamicVBOGeometryJobs);
    WriteA8(postSchedule);
    WriteA8(job);
    WriteA8(completion);
    Write(int32_t(count));
    WriteA8(records);
    Write(int32_t(type));
    WriteA8(chunk);
    SubmitCommands();
    if (outChunk != nullptr)
        *outChunk = chunk;
}

// Opens a batch that DynamicBatchMesh adds to and EndDynamicBatching closes. The command is not
// submitted here; the two that follow do that.
void GfxDeviceClient::BeginDynamicBatching(uint32_t shaderChannels, uint32_t meshChannels, uint32_t stride, VertexDeclaration* declaration, size_t vertexCount,
                                           size_t indexCount, GfxPrimitiveType topology)
{
    if (!m_Threaded)
        return m_RealDevice->BeginDynamicBatching(shaderChannels, meshChannels, stride, RealDeclaration(declaration), vertexCount, indexCount, topology);
    WriteCommand(kGfxCmd_BeginDynamicBatching);
    struct Block { uint32_t shaderChannels; uint32_t meshChannels; uint32_t stride; uint32_t pad0; VertexDeclaration* declaration; int64_t vertexCount; int64_t indexCount; int32_t topology; uint32_t pad1; };
    static_assert(sizeof(Block) == 48, "the batch block is 48 bytes");
    WriteA8(Block{shaderChannels, meshChannels, stride, 0, declaration, int64_t(vertexCount), int64_t(indexCount), int32_t(topology), 0});
}

void GfxDeviceClient::DynamicBatchMesh(const Matrix4x4f& matrix, const BatchVertexSource& vertices, uint32_t firstVertex, uint32_t vertexCount,
                                       const uint16_t* indices, uint32_t indexCount)
{
    if (!m_Threaded)
        return m_RealDevice->DynamicBatchMesh(matrix, vertices, firstVertex, vertexCount, indices, indexCount);
    // The stream description travels by value; the vertex and index bytes it points at are the
    // caller's mesh data, which stays alive for the frame.
    WriteCommand(kGfxCmd_DynamicBatchMesh);
    struct Block { Matrix4x4f matrix; uint32_t firstVertex; uint32_t vertexCount; const uint16_t* indices; uint32_t indexCount; uint32_t pad; };
    WriteA8(Block{matrix, firstVertex, vertexCount, indices, indexCount, 0});
    WriteA8(vertices);
    SubmitCommands();
}

void GfxDeviceClient::EndDynamicBatching(int transformType)
{
    if (!m_Threaded)
        return m_RealDevice->EndDynamicBatching(transformType);
    WriteCommand(kGfxCmd_EndDynamicBatching);
    Write(int32_t(transformType));
    SubmitCommands();
}
