// The worker's geometry commands: dynamic-buffer chunks written and drawn through the real device's
// dynamic buffer, indirect draws, geometry-job ends, shared-data releases and GPU skinning, each with
// the client's proxies replaced by their real objects.
#include <cstring>

#include <vector>

#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandBlocks.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedGeometryObjects.h"
#include "Runtime/GfxDevice/Threaded/ThreadedObjects.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
    // Copies one value out of the stream at 8-byte alignment, for blocks that hold pointers or
    // 64-bit fields. The memcpy gives the caller a value of its own, which stays good after the
    // stream bytes are released, so T has to be trivially copyable. Size and alignment must match
    // what the client wrote: a mismatch moves the read position and garbles the commands that
    // follow.
    template<class T> T WorkerGeometryReadA8(ThreadedStreamBuffer& stream)
    {
        T value;
        std::memcpy(&value, stream.GetReadDataPointer(sizeof(T), 8), sizeof(T));
        return value;
    }
    // The same copy at 4-byte alignment, for 32-bit values. Mixing the two follows the writer's
    // padding: with three pointers at offsets 0, 8 and 16, a count read here sits at 24, and the
    // next 8-aligned pointer at 32, not 28.
    template<class T> T WorkerGeometryRead(ThreadedStreamBuffer& stream)
    {
        T value;
        std::memcpy(&value, stream.GetReadDataPointer(sizeof(T), 4), sizeof(T));
        return value;
    }
    // Null passes through, since a draw may have no index buffer. A non-null pointer must be a
    // ThreadedBuffer, because the static_cast does not check it.
    GfxBuffer* WorkerGeometryRealBuffer(GfxBuffer* buffer) { return buffer != nullptr ? static_cast<ThreadedBuffer*>(buffer)->realBuffer : nullptr; }
    // The field read here is filled by the kGfxCmd_CreateGPUSkinPoseBuffer case below, so the
    // lookup has to happen while a command executes, after the creation has run. Resolving earlier
    // would yield a pointer that is not set yet.
    GPUSkinPoseBuffer* WorkerGeometryRealPoses(GPUSkinPoseBuffer* poses)
    {
        return poses != nullptr ? static_cast<ThreadedGPUSkinPoseBuffer*>(poses)->realPoseBuffer : nullptr;
    }
    // The real declaration is made on first use and kept in the proxy, so later draws with the
    // same proxy skip the device call. A null declaration stays null.
    VertexDeclaration* WorkerGeometryDeclaration(GfxDevice& device, VertexDeclaration* declaration)
    {
        ThreadedVertexDeclaration* proxy = static_cast<ThreadedVertexDeclaration*>(declaration);
        if (proxy == nullptr)
            return nullptr;
        // The proxy's layout bytes are reinterpreted as a VertexChannelsInfo, so they must have
        // exactly that struct's layout. When the device answers null, the next use asks again.
        if (proxy->realDeclaration == nullptr)
            proxy->realDeclaration = device.GetVertexDeclaration(*reinterpret_cast<const VertexChannelsInfo*>(proxy->layout));
        return proxy->realDeclaration;
    }
}

// Returns true once a command of this group has run, and false for another id without touching the
// stream, so the caller can still offer that id elsewhere. Each case has to consume all the data
// written for its command, even when the device cannot act on it, because the next command id
// follows directly.
bool GfxDeviceWorker::ExecuteGeometryCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    GfxDevice& device = *m_RealDevice;
    switch (GfxCommand(id))
    {
        case kGfxCmd_DynamicVBOChunk:
        {
            // The six 32-bit fields take 24 bytes, which puts the pointers in the chunk handle on
            // an 8-byte boundary. The layout has to agree field by field with what the client
            // writes.
            struct Block { uint32_t vertexStride; uint32_t indexSize; uint32_t vertexCount; uint32_t indexCount; uint32_t renderMode; uint32_t pad; DynamicVBOChunkHandle chunk; };
            Block block = WorkerGeometryReadA8<Block>(stream);
            DynamicVBO* vbo = device.IsValidState() ? device.GetDynamicVBO() : nullptr;
            bool reserved = false;
            // The call receives the address of the handle that came through the stream and updates
            // it in place, which is why the block is not const here.
            if (vbo != nullptr)
                reserved = vbo->GetChunkWithIndexSize(block.vertexStride, block.vertexCount, block.indexSize, block.indexCount, int(block.renderMode), &block.chunk);
            // The handle came from the stream, so without a reservation its pointers do not name
            // memory of the real buffer. Clearing both makes the reads below discard the data
            // instead of writing through them.
            if (!reserved)
            {
                block.chunk.vbPtr = nullptr;
                block.chunk.ibPtr = nullptr;
            }
            // A null destination consumes the pieces, so the stream stays in step without a chunk.
            stream.ReadStreamingData(block.chunk.vbPtr, block.vertexStride * block.vertexCount, 0, 4, kGfxStreamPieceSize);
            // This read has to be skipped exactly when the client wrote no index bytes. With four
            // 12-byte vertices and six 2-byte indices, 48 bytes are read above and 12 here.
            if (block.indexCount != 0)
                stream.ReadStreamingData(block.chunk.ibPtr, block.indexSize * block.indexCount, 0, 4, kGfxStreamPieceSize);
            if (reserved)
                vbo->ReleaseChunk(block.chunk, block.vertexCount, block.indexCount);
            return true;
        }
        case kGfxCmd_DynamicVBODrawChunk:
        {
            struct Block { VertexDeclaration* declaration; DynamicVBOChunkHandle chunk; uint32_t rangeCount; uint32_t pad; };
            const Block block = WorkerGeometryReadA8<Block>(stream);
            // The ranges are read before the device state is checked, so the command is consumed
            // even when nothing can be drawn.
            GfxCommandBlockReader blocks(stream, m_BlockCopies);
            // No ranges means a null pointer and a count of 0, which is how a caller asks for the
            // whole chunk.
            const DynamicVBOChunkRange* ranges =
                block.rangeCount != 0 ? blocks.Get<DynamicVBOChunkRange>(blocks.Read(sizeof(DynamicVBOChunkRange) * block.rangeCount, 4)) : nullptr;
            if (device.IsValidState())
                if (DynamicVBO* vbo = device.GetDynamicVBO())
                    vbo->DrawChunk(block.chunk, WorkerGeometryDeclaration(device, block.declaration), ranges, int(block.rangeCount));
            return true;
        }
        case kGfxCmd_DrawBuffersIndirect:
        {
            struct Block { GfxBuffer* indexBuffer; int32_t streamCount; int32_t pad0; VertexDeclaration* declaration; int32_t topology; ComputeBufferID arguments; uint32_t offset; int32_t pad1; };
            struct StreamRecord { GfxBuffer* buffer; uint32_t stride; uint32_t pad; };
            const Block block = WorkerGeometryReadA8<Block>(stream);
            // The read covers the full count the client sent, not the clamped one below, so the
            // position ends up behind the last record whatever the count is.
            const StreamRecord* records = static_cast<const StreamRecord*>(stream.GetReadDataPointer(uint32_t(sizeof(StreamRecord) * size_t(block.streamCount)), 8));
            VertexStreamSource streams[kMaxVertexStreams];
            // The local array has kMaxVertexStreams entries. Records beyond that are consumed but
            // not handed to the device.
            const int count = block.streamCount < int(kMaxVertexStreams) ? block.streamCount : int(kMaxVertexStreams);
            for (int i = 0; i < count; ++i)
                streams[i] = VertexStreamSource{WorkerGeometryRealBuffer(records[i].buffer), records[i].stride};
            device.DrawBuffersIndirect(WorkerGeometryRealBuffer(block.indexBuffer), streams, count, WorkerGeometryDeclaration(device, block.declaration),
                                       GfxPrimitiveType(block.topology), block.arguments, block.offset);
            // The records are read in place, so the stream bytes are given back to the writer
            // after the last use of them.
            stream.ReadReleaseData();
            return true;
        }
        case kGfxCmd_EndAllGeometryJobs: device.EndAllGeometryJobs(); return true;
        // The mask keeps the index bits of the word the client sent; the other bits do not select
        // a job.
        case kGfxCmd_EndGeometryJob: device.EndGeometryJobAtIndex(WorkerGeometryRead<uint32_t>(stream) & kGeometryJobIndexMask); return true;
        case kGfxCmd_ReleaseSharedMeshData:
        {
            SharedMeshData* data = WorkerGeometryReadA8<SharedMeshData*>(stream);
            // The real device lets go first and the optional hook is told false afterwards, so
            // whatever the hold protects is still held during the device call. Null data reaches
            // the device but not the hook.
            device.ReleaseSharedMeshData(data);
            if (data != nullptr && GetGfxDeviceServices().holdSharedMeshData != nullptr)
                GetGfxDeviceServices().holdSharedMeshData(data, false);
            return true;
        }
        case kGfxCmd_ReleaseSharedTextureData:
        {
            SharedTextureData* data = WorkerGeometryReadA8<SharedTextureData*>(stream);
            device.ReleaseSharedTextureData(data);
            if (data != nullptr && GetGfxDeviceServices().holdSharedTextureData != nullptr)
                GetGfxDeviceServices().holdSharedTextureData(data, false);
            return true;
        }
        case kGfxCmd_CreateGPUSkinPoseBuffer:
        {
            // The pointer is the client's own proxy, which the client could already use in later
            // commands. Stream order makes sure the real buffer is filled in before those commands
            // look it up.
            ThreadedGPUSkinPoseBuffer* poses = WorkerGeometryReadA8<ThreadedGPUSkinPoseBuffer*>(stream);
            poses->realPoseBuffer = device.CreateGPUSkinPoseBuffer();
            return true;
        }
        case kGfxCmd_DeleteGPUSkinPoseBuffer:
        {
            ThreadedGPUSkinPoseBuffer* poses = WorkerGeometryReadA8<ThreadedGPUSkinPoseBuffer*>(stream);
            // The proxy is deleted here and not on the client, because earlier commands in the
            // stream still read through it. The real buffer goes first, as its address is in the
            // proxy.
            if (poses->realPoseBuffer != nullptr)
                device.DeleteGPUSkinPoseBuffer(poses->realPoseBuffer);
            VELTO_DELETE(poses, kMemGfxThread);
            return true;
        }
        case kGfxCmd_UpdateSkinPoseBuffer:
        {
            ThreadedGPUSkinPoseBuffer* poses = WorkerGeometryReadA8<ThreadedGPUSkinPoseBuffer*>(stream);
            const int count = WorkerGeometryRead<int32_t>(stream);
            // A negative count reads no bytes but is passed on unchanged. Two bones read 2 * 64 =
            // 128 bytes, and the pointer has to stay valid until the device call has returned, so
            // the release comes after it.
            const uint8_t* bones = ReadBufferData(stream, sizeof(Matrix4x4f) * size_t(count > 0 ? count : 0), false);
            device.UpdateSkinPoseBuffer(WorkerGeometryRealPoses(poses), reinterpret_cast<const Matrix4x4f*>(bones), count);
            ReleaseBufferData(stream);
            return true;
        }
        case kGfxCmd_SkinOnGPU:
        {
            struct Block { SkinMeshInfo info; GfxBuffer* destination; GfxBuffer* unused; uint32_t flush; uint32_t pad; };
            const Block block = WorkerGeometryReadA8<Block>(stream);
            // A copy is needed because the three proxies inside the record are replaced before the
            // device sees it. The remaining fields pass through as they were sent.
            SkinMeshInfo info = block.info;
            info.sourceBuffer = WorkerGeometryRealBuffer(info.sourceBuffer);
            info.influenceBuffer = WorkerGeometryRealBuffer(info.influenceBuffer);
            info.poses = WorkerGeometryRealPoses(info.poses);
            device.SkinOnGPU(info, WorkerGeometryRealBuffer(block.destination), WorkerGeometryRealBuffer(block.unused), block.flush);
            return true;
        }
        case kGfxCmd_UpdateSkinBonePoses:
        {
            GfxBuffer* boneBuffer = WorkerGeometryReadA8<GfxBuffer*>(stream);
            // The client gives this record away: the worker deletes it after use, with the memory
            // label it has to have been allocated under.
            GfxSkinBonePoses* poses = WorkerGeometryReadA8<GfxSkinBonePoses*>(stream);
            device.UpdateSkinBonePoses(WorkerGeometryRealBuffer(boneBuffer), *poses);
            VELTO_DELETE(poses, kMemGfxThread);
            return true;
        }
        case kGfxCmd_UpdateConstantBuffersFromMemory:
        {
            struct Block { JobFence fence; int64_t count; };
            Block block = WorkerGeometryReadA8<Block>(stream);
            const size_t count = block.count > 0 ? size_t(block.count) : 0;
            // A count of zero or less leaves the three arrays empty and reads nothing more.
            std::vector<void*> blocks(count);
            std::vector<uint64_t> ids(count);
            std::vector<int> sizes(count);
            if (count != 0)
            {
                // The arrays come as separate blocks and must be read in the order blocks, ids,
                // sizes. The first carries addresses, not the constants themselves, so that memory
                // has to stay valid until the device call.
                GfxCommandBlockReader reader(stream, m_BlockCopies);
                reader.ReadInto(blocks.data(), sizeof(void*) * count, 8);
                reader.ReadInto(ids.data(), sizeof(uint64_t) * count, 8);
                reader.ReadInto(sizes.data(), sizeof(int) * count, 8);
            }
            device.UpdateConstantBuffersFromMemory(block.fence, blocks.data(), ids.data(), sizes.data(), int(count));
            return true;
        }
        case kGfxCmd_ScheduleGeometryJobs:
        case kGfxCmd_ScheduleGeometryJobsToTempMemory:
        {
            // Both commands share this layout except for one pointer: the temporary-memory form
            // has a post-schedule function right behind the job. Reading it for the plain form
            // would take the count as part of a pointer.
            GeometryJobFunc* job = WorkerGeometryReadA8<GeometryJobFunc*>(stream);
            GeometryJobPostScheduleFunc* postSchedule = id == kGfxCmd_ScheduleGeometryJobsToTempMemory ? WorkerGeometryReadA8<GeometryJobPostScheduleFunc*>(stream) : nullptr;
            const int count = WorkerGeometryRead<int32_t>(stream);
            std::vector<GeometryJobInstruction> instructions(size_t(count > 0 ? count : 0));
            if (count > 0)
            {
                GfxCommandBlockReader blocks(stream, m_BlockCopies);
                blocks.ReadInto(static_cast<void*>(instructions.data()), sizeof(GeometryJobInstruction) * size_t(count), 8);
            }
            // The real device writes into the real buffers of the client's ones.
            for (GeometryJobInstruction& instruction : instructions)
            {
                instruction.vertexBuffer = WorkerGeometryRealBuffer(instruction.vertexBuffer);
                instruction.indexBuffer = WorkerGeometryRealBuffer(instruction.indexBuffer);
            }
            if (id == kGfxCmd_ScheduleGeometryJobs)
                device.ScheduleGeometryJobs(job, instructions.data(), count);
            else
            {
                device.ScheduleGeometryJobsToTempMemory(job, postSchedule, instructions.data(), count);
                stream.ReadReleaseData();
            }
            return true;
        }
        case kGfxCmd_ScheduleDynamicVBOGeometryJobs:
        {
            // The stream order is post-schedule, job, completion, while the device call below
            // takes job, completion, post-schedule. Job and completion have the same type, so the
            // compiler would not notice a swap.
            GeometryJobPostScheduleFunc* postSchedule = WorkerGeometryReadA8<GeometryJobPostScheduleFunc*>(stream);
            GeometryJobFunc* job = WorkerGeometryReadA8<GeometryJobFunc*>(stream);
            GeometryJobFunc* completion = WorkerGeometryReadA8<GeometryJobFunc*>(stream);
            const int count = WorkerGeometryRead<int32_t>(stream);
            // Just the address of the records travels, so the caller's array must outlive the jobs
            // that write to it.
            GeometryJobData* records = WorkerGeometryReadA8<GeometryJobData*>(stream);
            const GfxPrimitiveType type = GfxPrimitiveType(WorkerGeometryRead<int32_t>(stream));
            const DynamicVBOChunkHandle chunk = WorkerGeometryReadA8<DynamicVBOChunkHandle>(stream);
            // The client has already given its caller a handle to draw with. Telling the real
            // device which chunk that is must come before scheduling, or the jobs would fill a
            // chunk the later draw does not name. The handle returned below is not needed.
            device.SetNextDynamicVBOJobChunk(chunk);
            DynamicVBOChunkHandle reserved;
            device.ScheduleDynamicVBOGeometryJobs(job, completion, postSchedule, records, count, type, &reserved);
            stream.ReadReleaseData();
            return true;
        }
        case kGfxCmd_BeginDynamicBatching:
        {
            struct Block { uint32_t shaderChannels; uint32_t meshChannels; uint32_t stride; uint32_t pad0; VertexDeclaration* declaration; int64_t vertexCount; int64_t indexCount; int32_t topology; uint32_t pad1; };
            const Block block = WorkerGeometryReadA8<Block>(stream);
            device.BeginDynamicBatching(block.shaderChannels, block.meshChannels, block.stride, WorkerGeometryDeclaration(device, block.declaration),
                                        size_t(block.vertexCount), size_t(block.indexCount), GfxPrimitiveType(block.topology));
            return true;
        }
        case kGfxCmd_DynamicBatchMesh:
        {
            // The indices pointer, like the stream pointers in the vertex source read next, refers
            // to the mesh's own memory. That memory must stay readable until the device call here
            // returns.
            struct Block { Matrix4x4f matrix; uint32_t firstVertex; uint32_t vertexCount; const uint16_t* indices; uint32_t indexCount; uint32_t pad; };
            const Block block = WorkerGeometryReadA8<Block>(stream);
            const BatchVertexSource vertices = WorkerGeometryReadA8<BatchVertexSource>(stream);
            device.DynamicBatchMesh(block.matrix, vertices, block.firstVertex, block.vertexCount, block.indices, block.indexCount);
            stream.ReadReleaseData();
            return true;
        }
        case kGfxCmd_EndDynamicBatching: device.EndDynamicBatching(WorkerGeometryRead<int32_t>(stream)); return true;
        default: return false;
    }
}
