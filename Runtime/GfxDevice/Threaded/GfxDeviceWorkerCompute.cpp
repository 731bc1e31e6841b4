// The worker's compute, readback, plug-in, profiling and nested-stream commands, and the remaining
// single slots: each reads its payload as the client wrote it, replaces the client's records by
// their real objects, calls the real device and writes back what the client waits for.
#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/GfxDevice/ComputeResources.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandBlocks.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedComputeObjects.h"
#include "Runtime/Graphics/Texture/GPUFencePool.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
    // Bounds the stack arrays of the three constant-buffer commands. Their counts are clamped to
    // 0..16, so a count of -1 becomes 0 and the loops do nothing. A client must not put more than
    // 16 entries in one such command, because only that many are read.
    constexpr int kWorkerComputeMaxBuffers = 16;

    // Copies a value out of the stream at 4-byte alignment. The choice between this and the 8-byte
    // version is part of the command's format: with the read position at 12, this one reads at 12
    // and the other at 16, so each field has to be read with the alignment it was written with.
    template<class T> T WorkerComputeRead(ThreadedStreamBuffer& stream)
    {
        T value;
        std::memcpy(&value, stream.GetReadDataPointer(sizeof(T), 4), sizeof(T));
        return value;
    }
    // For pointers, 64-bit values and structs that contain them. The memcpy gives the caller its
    // own copy, which does not depend on the stream space afterwards.
    template<class T> T WorkerComputeReadA8(ThreadedStreamBuffer& stream)
    {
        T value;
        std::memcpy(&value, stream.GetReadDataPointer(sizeof(T), 8), sizeof(T));
        return value;
    }
    // A null buffer stays null and is passed on to the device as such. Any other pointer has to be
    // a ThreadedBuffer, since the cast is unchecked.
    GfxBuffer* WorkerComputeRealBuffer(GfxBuffer* buffer) { return buffer != nullptr ? static_cast<ThreadedBuffer*>(buffer)->realBuffer : nullptr; }
}

// Each case must consume exactly the payload its client call wrote, in the same order, because the
// next command id is read from where this one stops. Cases that answer the client signal m_Reply
// as their last step, after the results are in place.
bool GfxDeviceWorker::ExecuteComputeCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    // Dereferenced without a check, so the real device has to be set before any of these commands
    // is run.
    GfxDevice& device = *m_RealDevice;
    switch (GfxCommand(id))
    {
        case kGfxCmd_SetComputeBufferData:
        {
            GfxBuffer* buffer = WorkerComputeRealBuffer(WorkerComputeReadA8<GfxBuffer*>(stream));
            const int64_t size = WorkerComputeReadA8<int64_t>(stream);
            const int64_t offset = WorkerComputeReadA8<int64_t>(stream);
            // The false means the bytes are in the stream itself and not behind a pointer. They
            // follow the fixed fields, so buffer, size and offset must all be read before this
            // call.
            const uint8_t* data = ReadBufferData(stream, size_t(size), false);
            device.SetComputeBufferData(buffer, data, size_t(size), size_t(uint32_t(offset)));
            // Must come after the device call: data points either into the stream or into the
            // scratch copy, and this gives up both.
            ReleaseBufferData(stream);
            return true;
        }
        case kGfxCmd_GetComputeBufferData:
        {
            GfxBuffer* buffer = WorkerComputeRealBuffer(WorkerComputeReadA8<GfxBuffer*>(stream));
            const int64_t size = WorkerComputeReadA8<int64_t>(stream);
            const int64_t offset = WorkerComputeReadA8<int64_t>(stream);
            void* destination = WorkerComputeReadA8<void*>(stream);
            // The device writes straight into the client's memory. The destination stays valid
            // because the client is waiting for the reply, so the signal may only follow the
            // finished copy.
            device.GetComputeBufferData(buffer, destination, size_t(size), size_t(offset));
            m_Reply.Signal();
            return true;
        }
        case kGfxCmd_SetComputeBufferCounterValue:
        {
            GfxBuffer* buffer = WorkerComputeRealBuffer(WorkerComputeReadA8<GfxBuffer*>(stream));
            // At most one read may stand inside a call's argument list. C++ leaves the order of
            // argument evaluation open, so two reads there could take the fields in the wrong
            // order; the buffer is therefore read in a statement of its own.
            device.SetComputeBufferCounterValue(buffer, WorkerComputeRead<uint32_t>(stream));
            return true;
        }
        case kGfxCmd_CopyComputeBufferCount:
        {
            GfxBuffer* source = WorkerComputeRealBuffer(WorkerComputeReadA8<GfxBuffer*>(stream));
            GfxBuffer* destination = WorkerComputeRealBuffer(WorkerComputeReadA8<GfxBuffer*>(stream));
            device.CopyComputeBufferCount(source, destination, WorkerComputeRead<uint32_t>(stream));
            return true;
        }
        case kGfxCmd_CreateAsyncReadbackData:
        {
            ThreadedAsyncReadbackData* data = WorkerComputeReadA8<ThreadedAsyncReadbackData*>(stream);
            // No reply is sent. Commands run in stream order, so later commands for this record
            // find realData filled in, but the client cannot assume that it is set as soon as it
            // has recorded the command.
            data->realData = device.CreateAsyncReadbackData();
            return true;
        }
        case kGfxCmd_DeleteAsyncReadbackData:
        {
            ThreadedAsyncReadbackData* data = WorkerComputeReadA8<ThreadedAsyncReadbackData*>(stream);
            if (data->realData != nullptr)
                device.DeleteAsyncReadbackData(data->realData);
            // The record is freed here and not by the client, because commands recorded earlier
            // may still use it until the worker reaches this point. No later command may name it.
            VELTO_DELETE(data, kMemGfxThread);
            return true;
        }
        case kGfxCmd_RequestAsyncReadback:
        {
            ThreadedAsyncReadbackData* data = WorkerComputeReadA8<ThreadedAsyncReadbackData*>(stream);
            const AsyncReadbackRequestDesc* request = static_cast<const AsyncReadbackRequestDesc*>(stream.GetReadDataPointer(sizeof(AsyncReadbackRequestDesc), 8));
            const int32_t number = WorkerComputeRead<int32_t>(stream);
            device.RequestAsyncReadback(data->realData, *request);
            // Published after the device call, so that the state made visible under this number
            // already includes the request.
            data->PublishWorkerState(number);
            return true;
        }
        case kGfxCmd_UpdateAsyncReadbackData:
        {
            ThreadedAsyncReadbackData* data = WorkerComputeReadA8<ThreadedAsyncReadbackData*>(stream);
            // The flag takes one byte, but the number after it is read at 4-byte alignment: with
            // the flag at offset 8, the number is at 12, not at 9.
            const bool wait = WorkerComputeRead<uint8_t>(stream) != 0;
            const int32_t number = WorkerComputeRead<int32_t>(stream);
            // Without a real object there is nothing to update, yet the steps below still run, so
            // a waiting client gets its answer in that case too.
            if (data->realData != nullptr)
                device.UpdateAsyncReadbackData(data->realData, wait);
            data->PublishWorkerState(number);
            // Signal only when the client asked to wait. An extra signal would stay in the
            // semaphore and release a later exchange before its result is ready.
            if (wait)
                m_Reply.Signal();
            return true;
        }
        case kGfxCmd_CreateComputeProgram:
        {
            // Read as one unit, so the field order and sizes must match what the client writes:
            // with 64-bit pointers, 8 + 8 + 8 = 24 bytes.
            struct Block { ComputeProgramHandle** result; int64_t nameLength; int64_t codeSize; };
            const Block block = WorkerComputeReadA8<Block>(stream);
            // The name is copied first: the code's bulk data hands the stream space back to the writer.
            std::string name;
            // Length 0 means no name: no block is read, and the device is given null instead of an
            // empty string.
            if (block.nameLength != 0)
            {
                GfxCommandBlockReader blocks(stream, m_BlockCopies);
                // The assign takes a C string and stops at the first zero byte, so the block has
                // to include the terminator: a name of four letters needs a nameLength of at least
                // 5.
                name.assign(blocks.Get<char>(blocks.Read(size_t(block.nameLength), 4)));
            }
            const uint8_t* code = ReadBufferData(stream, size_t(block.codeSize), false);
            *block.result = device.CreateComputeProgram(code, size_t(block.codeSize), block.nameLength != 0 ? name.c_str() : nullptr);
            ReleaseBufferData(stream);
            return true;
        }
        case kGfxCmd_DestroyComputeProgram:
        {
            ThreadedComputeProgram* record = WorkerComputeReadA8<ThreadedComputeProgram*>(stream);
            if (record->realProgram != nullptr)
                device.DestroyComputeProgram(record->realProgram);
            VELTO_DELETE(record, kMemGfxThread);
            return true;
        }
        case kGfxCmd_ResolveComputeProgramResources:
        {
            // With 64-bit pointers this is four pointers and two 32-bit values, 40 bytes. The pad
            // spells out the tail that 8-byte alignment would add anyway, which keeps the layout
            // explicit on both sides.
            struct Block { ComputeProgramHandle* program; void* kernel; ComputeConstantBuffers* constantBuffers; ComputeBufferResources* resources; uint32_t resolved; uint32_t pad; };
            const Block block = WorkerComputeReadA8<Block>(stream);
            device.ResolveComputeProgramResources(RealComputeProgram(block.program), block.kernel, block.constantBuffers, block.resources, block.resolved);
            // The block's pointers are handed to the device as they are, so what they lead to must
            // stay alive until this signal lets the client go on.
            m_Reply.Signal();
            return true;
        }
        case kGfxCmd_CreateComputeConstantBuffers:
        {
            const int count = std::clamp(WorkerComputeRead<int32_t>(stream), 0, kWorkerComputeMaxBuffers);
            ThreadedComputeConstantBuffer* records[kWorkerComputeMaxBuffers] = {};
            uint32_t sizes[kWorkerComputeMaxBuffers] = {};
            // Zeroed first, so a slot that the device leaves alone ends up as a null handle in its
            // record and not as stack garbage.
            void* handles[kWorkerComputeMaxBuffers] = {};
            for (int i = 0; i < count; ++i)
            {
                records[i] = WorkerComputeReadA8<ThreadedComputeConstantBuffer*>(stream);
                // The size comes from the record and not from the stream, so the client must not
                // change or free the record before this command has run.
                sizes[i] = records[i]->size;
            }
            device.CreateComputeConstantBuffers(count, sizes, handles);
            // The handles are written back by index, so records, sizes and handles have to keep
            // the same order.
            for (int i = 0; i < count; ++i)
                records[i]->handle = handles[i];
            return true;
        }
        case kGfxCmd_DestroyComputeConstantBuffers:
        {
            const int count = std::clamp(WorkerComputeRead<int32_t>(stream), 0, kWorkerComputeMaxBuffers);
            void* handles[kWorkerComputeMaxBuffers] = {};
            for (int i = 0; i < count; ++i)
            {
                ThreadedComputeConstantBuffer* record = WorkerComputeReadA8<ThreadedComputeConstantBuffer*>(stream);
                // The handle is taken before the record is deleted, since the device call after
                // the loop needs it. A null record still uses up its index, so the number of
                // handles passed stays equal to count.
                handles[i] = RealComputeConstantBuffer(record);
                if (record != nullptr)
                    VELTO_DELETE(record, kMemGfxThread);
            }
            device.DestroyComputeConstantBuffers(count, handles);
            return true;
        }
        case kGfxCmd_UpdateComputeConstantBuffers:
        {
            const int count = std::clamp(WorkerComputeRead<int32_t>(stream), 0, kWorkerComputeMaxBuffers);
            const uint32_t dirtyMask = WorkerComputeRead<uint32_t>(stream);
            void* handles[kWorkerComputeMaxBuffers] = {};
            uint32_t sizes[kWorkerComputeMaxBuffers] = {};
            uint32_t offsets[kWorkerComputeMaxBuffers] = {};
            int bindings[kWorkerComputeMaxBuffers] = {};
            for (int i = 0; i < count; ++i)
            {
                // One entry is 8 + 4 + 4 + 4 = 20 bytes, and the next handle is aligned to 8. With
                // count at offset 0 and the mask at 4, entry 0 starts at 8 and ends at 28, and
                // entry 1 starts at 32.
                handles[i] = RealComputeConstantBuffer(WorkerComputeReadA8<void*>(stream));
                sizes[i] = WorkerComputeRead<uint32_t>(stream);
                offsets[i] = WorkerComputeRead<uint32_t>(stream);
                bindings[i] = WorkerComputeRead<int32_t>(stream);
            }
            // Aligned to 8 again: after two entries, which end at offset 52, the size is at 56.
            // One block of data follows for all buffers together, and the device gets it with the
            // sizes and offsets arrays.
            const int64_t dataSize = WorkerComputeReadA8<int64_t>(stream);
            const uint8_t* data = ReadBufferData(stream, size_t(dataSize), false);
            device.UpdateComputeConstantBuffers(count, handles, dirtyMask, data, sizes, offsets, bindings);
            ReleaseBufferData(stream);
            return true;
        }
        case kGfxCmd_SetComputeProgramRenderTarget:
            device.SetComputeProgram(RealComputeProgram(WorkerComputeReadA8<ComputeProgramHandle*>(stream)));
            return true;
        case kGfxCmd_UpdateComputeResources:
        {
            ComputeBufferResources resources;
            // Addresses have to wait until the last Read because the copies live in m_BlockCopies:
            // when a vector grows, it moves its contents, and a pointer taken earlier would
            // dangle.
            GfxCommandBlockReader blocks(stream, m_BlockCopies);
            // Each array's block index (-1: none); the addresses are taken once all are read.
            auto array = [&](int count, size_t elementSize) { return count > 0 ? blocks.Read(size_t(count) * elementSize, 4) : -1; };
            // Each count stands directly before its arrays. A count of 3 reads three blocks of 3 *
            // 4 = 12 bytes here, while a count of 0 reads none, so the client must leave out empty
            // arrays entirely.
            resources.textureCount = WorkerComputeRead<int32_t>(stream);
            const int textures = array(resources.textureCount, 4);
            const int textureDimensions = array(resources.textureCount, 4);
            const int textureBindPoints = array(resources.textureCount, 4);
            resources.builtinSamplerCount = WorkerComputeRead<int32_t>(stream);
            const int builtinSamplers = array(resources.builtinSamplerCount, 4);
            resources.inputCount = WorkerComputeRead<int32_t>(stream);
            const int inputBuffers = array(resources.inputCount, 4);
            const int inputBindPoints = array(resources.inputCount, 4);
            // Eight bytes per element instead of four: two inputs take a 16-byte block.
            const int inputDeviceData = array(resources.inputCount, 8);
            resources.outputCount = WorkerComputeRead<int32_t>(stream);
            const int outputBuffers = array(resources.outputCount, 4);
            const int outputTextures = array(resources.outputCount, 4);
            const int outputTextureDimensions = array(resources.outputCount, 4);
            const int outputBindPoints = array(resources.outputCount, 4);
            const int outputDeviceData = array(resources.outputCount, 8);
            // An index of -1 becomes a null pointer, so an array that was not sent reaches the
            // device as null with a count of zero or less.
            auto at = [&](int index) { return index >= 0 ? blocks.Data(index) : nullptr; };
            resources.textures = static_cast<const TextureID*>(at(textures));
            resources.textureDimensions = static_cast<const int32_t*>(at(textureDimensions));
            resources.textureBindPoints = static_cast<const int32_t*>(at(textureBindPoints));
            resources.builtinSamplers = static_cast<const uint32_t*>(at(builtinSamplers));
            resources.inputBuffers = static_cast<const ComputeBufferID*>(at(inputBuffers));
            resources.inputBindPoints = static_cast<const int32_t*>(at(inputBindPoints));
            resources.inputDeviceData = static_cast<const uint8_t(*)[8]>(at(inputDeviceData));
            resources.outputBuffers = static_cast<const ComputeBufferID*>(at(outputBuffers));
            resources.outputTextures = static_cast<const TextureID*>(at(outputTextures));
            resources.outputTextureDimensions = static_cast<const int32_t*>(at(outputTextureDimensions));
            resources.outputBindPoints = static_cast<const uint32_t*>(at(outputBindPoints));
            resources.outputDeviceData = static_cast<const uint8_t(*)[8]>(at(outputDeviceData));
            // The arrays belong to the worker and serve only for this call, as later commands
            // reuse m_BlockCopies.
            device.UpdateComputeResources(resources);
            return true;
        }
        case kGfxCmd_SetComputeUniform:
        {
            ComputeProgramHandle* program = RealComputeProgram(WorkerComputeReadA8<ComputeProgramHandle*>(stream));
            // Unlike the program, the uniform pointer is not translated: the device receives
            // exactly the value the client recorded.
            const void* uniform = WorkerComputeReadA8<const void*>(stream);
            const int64_t byteCount = WorkerComputeReadA8<int64_t>(stream);
            const uint8_t* data = ReadBufferData(stream, size_t(byteCount), false);
            device.SetComputeUniform(program, uniform, size_t(byteCount), data);
            ReleaseBufferData(stream);
            return true;
        }
        case kGfxCmd_DispatchComputeProgram:
        {
            ComputeProgramHandle* program = RealComputeProgram(WorkerComputeReadA8<ComputeProgramHandle*>(stream));
            const int32_t x = WorkerComputeRead<int32_t>(stream);
            const int32_t y = WorkerComputeRead<int32_t>(stream);
            const int32_t z = WorkerComputeRead<int32_t>(stream);
            device.DispatchComputeProgram(program, x, y, z);
            return true;
        }
        case kGfxCmd_DispatchComputeProgramIndirect:
        {
            ComputeProgramHandle* program = RealComputeProgram(WorkerComputeReadA8<ComputeProgramHandle*>(stream));
            // The argument buffer travels as an id and not as a client record, so there is no real
            // buffer to look up here.
            ComputeBufferID arguments;
            arguments.id = WorkerComputeRead<uint32_t>(stream);
            device.DispatchComputeProgramIndirect(program, arguments, WorkerComputeRead<uint32_t>(stream));
            return true;
        }
        case kGfxCmd_ExecuteCommandBufferOnWorker: device.ExecuteCommandBufferOnWorker(WorkerComputeRead<int32_t>(stream)); return true;
        case kGfxCmd_IssuePluginTextureUpdate:
        {
            GfxPluginTextureUpdateCallback* callback = WorkerComputeReadA8<GfxPluginTextureUpdateCallback*>(stream);
            // Used in place in the stream without a copy, so the pointer is good only for the
            // duration of the call.
            const PluginTextureUpdateParams* params = static_cast<const PluginTextureUpdateParams*>(stream.GetReadDataPointer(sizeof(PluginTextureUpdateParams), 8));
            device.IssuePluginTextureUpdate(callback, *params);
            return true;
        }
        case kGfxCmd_InsertCustomMarkerCallback:
        {
            GfxPluginRenderEventAndData* callback = WorkerComputeReadA8<GfxPluginRenderEventAndData*>(stream);
            // Copied, unlike the texture update's parameters, because destination is about to be
            // replaced and the stream's own bytes should stay as written.
            PluginCustomBlitParams params = WorkerComputeReadA8<PluginCustomBlitParams>(stream);
            // The client's surface means nothing to the real device, so it is swapped for the
            // worker-side one; null stays null.
            params.destination = RealSurface(params.destination);
            device.InsertCustomMarkerCallback(callback, &params);
            return true;
        }
        case kGfxCmd_InsertCustomMarkerCallbackAndData:
        {
            GfxPluginRenderEventAndData* callback = WorkerComputeReadA8<GfxPluginRenderEventAndData*>(stream);
            const int32_t eventID = WorkerComputeRead<int32_t>(stream);
            const int64_t size = WorkerComputeReadA8<int64_t>(stream);
            GfxCommandBlockReader blocks(stream, m_BlockCopies);
            // The size decides what follows in the stream. If it is not 0, that many bytes were
            // recorded with the command and the callback gets the worker's copy of them. If it is
            // 0, an 8-byte aligned pointer follows instead, and it is passed on untouched.
            void* data = size != 0 ? const_cast<void*>(blocks.Data(blocks.Read(size_t(size), 4))) : WorkerComputeReadA8<void*>(stream);
            device.InsertCustomMarkerCallbackAndData(callback, eventID, data, 0);
            return true;
        }
        case kGfxCmd_BeginProfileEvent:
        case kGfxCmd_EndProfileEvent:
        {
            // Begin and end share one payload layout and differ only in the device call. The
            // marker may be null. It must not be touched once the reference is dropped below, as
            // that may have been the last one.
            GfxGPUFenceRecord* marker = WorkerComputeReadA8<GfxGPUFenceRecord*>(stream);
            const int32_t value = WorkerComputeRead<int32_t>(stream);
            if (id == kGfxCmd_BeginProfileEvent)
                device.BeginProfileEvent(marker, value);
            else
                device.EndProfileEvent(marker, value);
            // The client took a reference for this command.
            if (marker != nullptr)
                ReleaseGPUFence(*marker);
            // Hands the space read so far back to the writer, so it must come after the last read
            // of this command.
            stream.ReadReleaseData();
            return true;
        }
        // The returned matrix is dropped, but the eye index still has to be read, or the next
        // command would start at the wrong place.
        case kGfxCmd_GetStereoMatrixByEye: (void)device.GetStereoMatrixByEye(WorkerComputeRead<int32_t>(stream)); return true;
        case kGfxCmd_HandleInvalidState:
        {
            // Points into the client's memory. The byte is written before the signal, because the
            // client may read it, and let go of it, as soon as the reply arrives.
            uint8_t* result = WorkerComputeReadA8<uint8_t*>(stream);
            *result = device.HandleInvalidState() ? 1 : 0;
            m_Reply.Signal();
            return true;
        }
        case kGfxCmd_UpdateXRDisplay:
        {
            GfxXRDisplayParams params;
            params.displayIndex = WorkerComputeRead<int32_t>(stream);
            params.flags = WorkerComputeRead<int32_t>(stream);
            device.UpdateXRDisplay(params);
            return true;
        }
        case kGfxCmd_AsyncUploadSync:
        {
            const uint32_t textureID = WorkerComputeRead<uint32_t>(stream);
            // The id before it takes 4 bytes and the block is aligned to 8: with the id at offset
            // 0, the block starts at 8 and, with 64-bit pointers, is 8 + 8 + 4 + 4 = 24 bytes
            // long.
            struct Block { void* command; uint64_t version; int32_t bufferSizeMB; int32_t pad; };
            const Block block = WorkerComputeReadA8<Block>(stream);
            device.AsyncUploadSync(textureID, block.command, block.version, block.bufferSizeMB);
            return true;
        }
        case kGfxCmd_RunNestedStream:
        {
            // The nested stream runs up to its end command; then this stream goes on.
            ThreadedStreamBuffer* nested = WorkerComputeReadA8<ThreadedStreamBuffer*>(stream);
            // This is a recursive call on the same thread, so the outer stream stands still until
            // the nested one reaches its end command. The nested commands use the same m_Scratch
            // and m_BlockCopies, so no data from either may be held across this call. A null
            // stream is skipped.
            if (nested != nullptr)
                RunCommandLoop(*nested);
            return true;
        }
        // Nothing has been read from the stream at this point, so the payload is still whole for
        // whoever handles the id next.
        default: return false;
    }
}
