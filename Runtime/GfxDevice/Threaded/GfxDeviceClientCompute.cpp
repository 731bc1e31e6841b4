// The client's compute, readback, plug-in, profiling and remaining slots. Like every client slot,
// each calls the real device (its records replaced by the real objects) when the client does not
// record, and otherwise writes its command; the records it hands out (compute programs, constant
// buffers, readbacks) exist at once and receive their real objects from the worker.
#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/GfxDevice/ComputeResources.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandBlocks.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedComputeObjects.h"
#include "Runtime/Graphics/Texture/GPUFencePool.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
    // The device calls take at most this many constant buffers at once.
    constexpr int kClientComputeMaxBuffers = 16;

    // The cast is unchecked, so a pointer passed here must come from CreateAsyncReadbackData. A
    // plain base record would be read past its end.
    ThreadedAsyncReadbackData* ClientComputeReadback(GfxAsyncReadbackData* data) { return static_cast<ThreadedAsyncReadbackData*>(data); }
}

// ---- Compute buffers ---------------------------------------------------------------------------

void GfxDeviceClient::SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset)
{
    if (!m_Serialize)
        return m_RealDevice->SetComputeBufferData(RealBuffer(buffer), data, size, offset);
    // The flag goes up only on the recording path; CreateComputeProgram raises it for its context
    // as well.
    m_CurrentContext->notReplayable = true;
    WriteCommand(kGfxCmd_SetComputeBufferData);
    // The reader has to take the fields in this order and at these widths. Sizes are widened to 64
    // bits, and the byte count goes ahead of the data it measures.
    WriteA8(buffer);
    WriteA8(int64_t(size));
    WriteA8(int64_t(offset));
    WriteBufferData(data, size, false);
}

// A synchronous read: the command carries the caller's own destination address, and the thread
// blocks until the worker has replied. The destination must therefore stay valid for the whole
// call, and each call costs a round trip through everything queued before it.
void GfxDeviceClient::GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset)
{
    if (!m_Serialize)
        return m_RealDevice->GetComputeBufferData(RealBuffer(buffer), destination, size, offset);
    WriteCommand(kGfxCmd_GetComputeBufferData);
    WriteA8(buffer);
    WriteA8(int64_t(size));
    WriteA8(int64_t(offset));
    WriteA8(destination);
    WaitForReply();
}

void GfxDeviceClient::SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value)
{
    if (!m_Serialize)
        return m_RealDevice->SetComputeBufferCounterValue(RealBuffer(buffer), value);
    WriteCommand(kGfxCmd_SetComputeBufferCounterValue);
    WriteA8(buffer);
    Write(value);
}

void GfxDeviceClient::CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset)
{
    if (!m_Serialize)
        return m_RealDevice->CopyComputeBufferCount(RealBuffer(source), RealBuffer(destination), destinationOffset);
    WriteCommand(kGfxCmd_CopyComputeBufferCount);
    // The command carries the client's buffer pointers as they are; RealBuffer is applied here
    // only on the direct path. Both records must still exist when the command is executed.
    WriteA8(source);
    WriteA8(destination);
    Write(destinationOffset);
}

// ---- Asynchronous readback ---------------------------------------------------------------------

GfxAsyncReadbackData* GfxDeviceClient::CreateAsyncReadbackData()
{
    // The proxy is made on the calling thread so that it can be returned without waiting. Later
    // commands may name it at once, because the creation command stands ahead of them in the
    // stream.
    ThreadedAsyncReadbackData* data = VELTO_NEW(ThreadedAsyncReadbackData, kMemGfxThread);
    if (!m_Serialize)
    {
        data->realData = m_RealDevice->CreateAsyncReadbackData();
        return data;
    }
    WriteCommand(kGfxCmd_CreateAsyncReadbackData);
    WriteA8(data);
    SubmitCommands();
    return data;
}

// Ownership of the record ends here in both modes. Once the command is written the worker may free
// the proxy at any moment, so the caller must not read its state afterwards.
void GfxDeviceClient::DeleteAsyncReadbackData(GfxAsyncReadbackData* data)
{
    if (data == nullptr)
        return;
    ThreadedAsyncReadbackData* proxy = ClientComputeReadback(data);
    if (!m_Serialize)
    {
        // A proxy whose real record was never made is still freed; only the device call is
        // skipped.
        if (proxy->realData != nullptr)
            m_RealDevice->DeleteAsyncReadbackData(proxy->realData);
        VELTO_DELETE(proxy, kMemGfxThread);
        return;
    }
    // The worker deletes the real record and frees the proxy.
    WriteCommand(kGfxCmd_DeleteAsyncReadbackData);
    WriteA8(data);
    SubmitCommands();
}

void GfxDeviceClient::RequestAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackRequestDesc& request)
{
    if (data == nullptr)
        return;
    ThreadedAsyncReadbackData* proxy = ClientComputeReadback(data);
    if (!m_Serialize)
    {
        // The caller reads the proxy's state: it follows the real record's at once.
        m_RealDevice->RequestAsyncReadback(proxy->realData, request);
        // A proxy without a real record reports the refused state, so the caller sees an outcome
        // instead of a request that stays pending.
        proxy->state = proxy->realData != nullptr ? proxy->realData->state : GfxAsyncReadbackData::kStateRefused;
        return;
    }
    // The number ties later updates to this request: if the record stands at 4, the command
    // carries 5, and UpdateAsyncReadbackData writes 5 until the next request raises it.
    ++proxy->requestNumber;
    WriteCommand(kGfxCmd_RequestAsyncReadback);
    WriteA8(data);
    WriteA8(request);
    Write(int32_t(proxy->requestNumber));
    // State 1 marks the request as pending on the client's side. UpdateAsyncReadbackData sends its
    // command only in this state, so without the assignment a fresh request could be taken for one
    // that needs no update.
    proxy->state = 1;
    SubmitCommands();
}

// Polls or waits for a request. When recording, the proxy's state changes only through
// RefreshFromWorker, so a call without waiting may leave it pending and a later call picks up the
// result.
void GfxDeviceClient::UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait)
{
    if (data == nullptr)
        return;
    ThreadedAsyncReadbackData* proxy = ClientComputeReadback(data);
    if (!m_Serialize)
    {
        if (proxy->realData == nullptr)
            return;
        m_RealDevice->UpdateAsyncReadbackData(proxy->realData, wait);
        proxy->state = proxy->realData->state;
        return;
    }
    // Refreshing first spares a command, and with wait set a blocking round trip, when the worker
    // has already published the result.
    proxy->RefreshFromWorker();
    if (proxy->state != 1)
        return;
    WriteCommand(kGfxCmd_UpdateAsyncReadbackData);
    WriteA8(data);
    Write(uint8_t(wait ? 1 : 0));
    Write(int32_t(proxy->requestNumber));
    // Without waiting, the command is only handed over; the state the caller sees is the one
    // refreshed above, not the effect of this update.
    if (!wait)
        return SubmitCommands();
    WaitForReply();
    // The first refresh ran before the worker handled this update, so the state has to be fetched
    // again after the reply.
    proxy->RefreshFromWorker();
}

// ---- Compute programs --------------------------------------------------------------------------

ComputeProgramHandle* GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t codeSize, const char* name)
{
    ThreadedComputeProgram* record = VELTO_NEW(ThreadedComputeProgram, kMemGfxThread);
    // The handle the caller holds is the address of the client's record under another type, not
    // the real program. It has to be turned back with AsThreadedComputeProgram or
    // RealComputeProgram before use.
    ComputeProgramHandle* handle = reinterpret_cast<ComputeProgramHandle*>(record);
    if (!m_Serialize)
    {
        record->realProgram = m_RealDevice->CreateComputeProgram(code, codeSize, name);
        return handle;
    }
    m_CurrentContext->notReplayable = true;
    // The length includes the terminator: "Blur" gives 5 and an empty name gives 1, while a null
    // name gives 0. Zero therefore means that no name block follows, and the reader must skip it.
    const int64_t nameLength = name != nullptr ? int64_t(std::strlen(name) + 1) : 0;
    WriteCommand(kGfxCmd_CreateComputeProgram);
    struct Block { ComputeProgramHandle** result; int64_t nameLength; int64_t codeSize; };
    static_assert(sizeof(Block) == 24, "the compute program block is 24 bytes");
    // The block holds the address of the record's realProgram field, where the result is to be
    // stored. The record must not be freed before that has happened, which is why a recorded
    // destruction leaves the freeing to the worker.
    WriteA8(Block{&record->realProgram, nameLength, int64_t(codeSize)});
    if (nameLength != 0)
        WriteBlock(name, size_t(nameLength), 4);
    WriteBufferData(code, codeSize, false);
    SubmitCommands();
    return handle;
}

void GfxDeviceClient::DestroyComputeProgram(ComputeProgramHandle*& handle)
{
    if (handle == nullptr)
        return;
    ThreadedComputeProgram* record = AsThreadedComputeProgram(handle);
    // The caller's handle is cleared before either path runs, so it cannot be used again or
    // destroyed twice through the same variable.
    handle = nullptr;
    if (!m_Serialize)
    {
        if (record->realProgram != nullptr)
            m_RealDevice->DestroyComputeProgram(record->realProgram);
        VELTO_DELETE(record, kMemGfxThread);
        return;
    }
    // The worker destroys the program and frees the record.
    WriteCommand(kGfxCmd_DestroyComputeProgram);
    // There is no submit here, unlike in DeleteAsyncReadbackData: the command stays in the stream
    // until something else submits it.
    WriteA8(record);
}

void GfxDeviceClient::ResolveComputeProgramResources(ComputeProgramHandle* handle, void* kernel, ComputeConstantBuffers* constantBuffers,
                                                     ComputeBufferResources* resources, uint32_t resolved)
{
    if (handle == nullptr)
        return;
    if (!m_Serialize)
        return m_RealDevice->ResolveComputeProgramResources(RealComputeProgram(handle), kernel, constantBuffers, resources, resolved);
    // The worker fills the caller's records before it replies.
    WriteCommand(kGfxCmd_ResolveComputeProgramResources);
    // Four 8-byte pointers and two 4-byte values make 40 bytes. The explicit pad fills the tail,
    // so no indeterminate bytes enter the stream.
    struct Block { ComputeProgramHandle* program; void* kernel; ComputeConstantBuffers* constantBuffers; ComputeBufferResources* resources; uint32_t resolved; uint32_t pad; };
    static_assert(sizeof(Block) == 40, "the resolve block is 40 bytes");
    WriteA8(Block{handle, kernel, constantBuffers, resources, resolved, 0});
    // The block passes the caller's records by address, not by content. Returning before the reply
    // would let the caller read them half filled or release them while they are being written.
    WaitForReply();
}

void GfxDeviceClient::CreateComputeConstantBuffers(int count, const uint32_t* sizes, void** outHandles)
{
    // A request for 20 buffers makes 16 and leaves outHandles[16] to [19] untouched; a negative
    // count makes none. Callers must split larger sets themselves.
    count = std::clamp(count, 0, kClientComputeMaxBuffers);
    for (int i = 0; i < count; ++i)
    {
        ThreadedComputeConstantBuffer* record = VELTO_NEW(ThreadedComputeConstantBuffer, kMemGfxThread);
        // The recorded command carries only the record addresses, so the size has to be stored in
        // the record before the command is written.
        record->size = sizes[i];
        outHandles[i] = record;
    }
    if (!m_Serialize)
    {
        // The array starts zeroed, so a slot the device does not fill leaves its record with a
        // null real handle.
        void* real[kClientComputeMaxBuffers] = {};
        m_RealDevice->CreateComputeConstantBuffers(count, sizes, real);
        for (int i = 0; i < count; ++i)
            static_cast<ThreadedComputeConstantBuffer*>(outHandles[i])->handle = real[i];
        return;
    }
    WriteCommand(kGfxCmd_CreateComputeConstantBuffers);
    Write(int32_t(count));
    for (int i = 0; i < count; ++i)
        WriteA8(outHandles[i]);
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int count, void* const* handles)
{
    count = std::clamp(count, 0, kClientComputeMaxBuffers);
    if (!m_Serialize)
    {
        void* real[kClientComputeMaxBuffers] = {};
        for (int i = 0; i < count; ++i)
        {
            ThreadedComputeConstantBuffer* record = static_cast<ThreadedComputeConstantBuffer*>(handles[i]);
            // The real handle must be read before the record is freed two lines below. The device
            // is then called with the collected array, which no longer depends on the records.
            real[i] = RealComputeConstantBuffer(record);
            if (record != nullptr)
                VELTO_DELETE(record, kMemGfxThread);
        }
        return m_RealDevice->DestroyComputeConstantBuffers(count, real);
    }
    // The records go to the worker, which frees them.
    WriteCommand(kGfxCmd_DestroyComputeConstantBuffers);
    Write(int32_t(count));
    for (int i = 0; i < count; ++i)
        WriteA8(handles[i]);
}

void GfxDeviceClient::UpdateComputeConstantBuffers(int count, void* const* handles, uint32_t dirtyMask, const uint8_t* data, const uint32_t* sizes,
                                                   const uint32_t* offsets, const int* bindings)
{
    // Returning here also keeps a negative count from reaching the loops and the stream.
    if (count <= 0)
        return;
    count = std::min(count, kClientComputeMaxBuffers);
    if (!m_Serialize)
    {
        void* real[kClientComputeMaxBuffers] = {};
        for (int i = 0; i < count; ++i)
            real[i] = RealComputeConstantBuffer(handles[i]);
        return m_RealDevice->UpdateComputeConstantBuffers(count, real, dirtyMask, data, sizes, offsets, bindings);
    }
    // The block covers every buffer's range; it is copied, the caller's block changes at once.
    size_t dataSize = 0;
    // The size is the furthest end of any range. Offsets 0 and 256 with sizes 64 and 128 give ends
    // 64 and 384, so 384 bytes are copied, gaps included. The dirty mask does not shrink this, so
    // data must be readable up to that end for clean buffers too.
    for (int i = 0; i < count; ++i)
        dataSize = std::max(dataSize, size_t(offsets[i]) + sizes[i]);
    WriteCommand(kGfxCmd_UpdateComputeConstantBuffers);
    Write(int32_t(count));
    Write(dirtyMask);
    for (int i = 0; i < count; ++i)
    {
        // The fields are interleaved per buffer: handle, size, offset, binding. The reader needs
        // the count written above to know where these groups end and the data size begins.
        WriteA8(handles[i]);
        Write(sizes[i]);
        Write(offsets[i]);
        Write(int32_t(bindings[i]));
    }
    WriteA8(int64_t(dataSize));
    WriteBufferData(data, dataSize, false);
}

namespace
{
    // One array of the resource record as its own reservation (none for an empty one); a missing
    // array travels as zeros.
    void ClientComputeWriteArray(ThreadedStreamBuffer& stream, const void* source, int count, size_t elementSize)
    {
        // The skipped block leaves no trace in the stream. The reader learns of it only from the
        // count written beforehand, and must skip its read on the same condition.
        if (count <= 0)
            return;
        WriteGfxCommandBlock(stream, source, size_t(count) * elementSize, 4);
    }
}

void GfxDeviceClient::UpdateComputeResources(const ComputeBufferResources& resources)
{
    if (!m_Serialize)
        return m_RealDevice->UpdateComputeResources(resources);
    // The stream is fetched once for ClientComputeWriteArray, a free function that cannot use the
    // class's own write methods.
    ThreadedStreamBuffer& stream = Stream();
    WriteCommand(kGfxCmd_UpdateComputeResources);
    // Each count precedes the arrays it governs. With two textures the stream holds the count 2
    // and then three blocks of 8 bytes; with none it holds just the count. A new array must be
    // added at the same place in the reader.
    Write(int32_t(resources.textureCount));
    ClientComputeWriteArray(stream, resources.textures, resources.textureCount, 4);
    ClientComputeWriteArray(stream, resources.textureDimensions, resources.textureCount, 4);
    ClientComputeWriteArray(stream, resources.textureBindPoints, resources.textureCount, 4);
    Write(int32_t(resources.builtinSamplerCount));
    ClientComputeWriteArray(stream, resources.builtinSamplers, resources.builtinSamplerCount, 4);
    Write(int32_t(resources.inputCount));
    ClientComputeWriteArray(stream, resources.inputBuffers, resources.inputCount, 4);
    ClientComputeWriteArray(stream, resources.inputBindPoints, resources.inputCount, 4);
    // Device data takes 8 bytes per entry where the other arrays take 4: three inputs give blocks
    // of 12, 12 and 24 bytes.
    ClientComputeWriteArray(stream, resources.inputDeviceData, resources.inputCount, 8);
    Write(int32_t(resources.outputCount));
    ClientComputeWriteArray(stream, resources.outputBuffers, resources.outputCount, 4);
    ClientComputeWriteArray(stream, resources.outputTextures, resources.outputCount, 4);
    ClientComputeWriteArray(stream, resources.outputTextureDimensions, resources.outputCount, 4);
    ClientComputeWriteArray(stream, resources.outputBindPoints, resources.outputCount, 4);
    ClientComputeWriteArray(stream, resources.outputDeviceData, resources.outputCount, 8);
}

void GfxDeviceClient::SetComputeProgram(ComputeProgramHandle* handle)
{
    if (handle == nullptr)
        return;
    if (!m_Serialize)
        return m_RealDevice->SetComputeProgram(RealComputeProgram(handle));
    WriteCommand(kGfxCmd_SetComputeProgramRenderTarget);
    // The handle is the whole payload of this command, whatever else its name suggests.
    WriteA8(handle);
}

void GfxDeviceClient::SetComputeUniform(ComputeProgramHandle* handle, const void* uniform, size_t byteCount, const void* data)
{
    if (!m_Serialize)
        return m_RealDevice->SetComputeUniform(RealComputeProgram(handle), uniform, byteCount, data);
    // The uniform record is the kernel's own (it lives as long as the program); the value is copied.
    WriteCommand(kGfxCmd_SetComputeUniform);
    WriteA8(handle);
    WriteA8(uniform);
    // The byte count goes first because the reader needs it to find the end of the value that
    // follows.
    WriteA8(int64_t(byteCount));
    WriteBufferData(data, byteCount, false);
}

// The dispatch names no resources or uniforms. It relies on the commands recorded before it, so
// those calls must come first.
void GfxDeviceClient::DispatchComputeProgram(ComputeProgramHandle* handle, int x, int y, int z)
{
    if (!m_Serialize)
        return m_RealDevice->DispatchComputeProgram(RealComputeProgram(handle), x, y, z);
    WriteCommand(kGfxCmd_DispatchComputeProgram);
    WriteA8(handle);
    Write(int32_t(x));
    Write(int32_t(y));
    Write(int32_t(z));
}

void GfxDeviceClient::DispatchComputeProgramIndirect(ComputeProgramHandle* handle, ComputeBufferID arguments, uint32_t offset)
{
    if (!m_Serialize)
        return m_RealDevice->DispatchComputeProgramIndirect(RealComputeProgram(handle), arguments, offset);
    WriteCommand(kGfxCmd_DispatchComputeProgramIndirect);
    WriteA8(handle);
    // The argument buffer travels as its bare ID, and the worker has to rebuild the
    // ComputeBufferID from it. The group counts are not known on this side.
    Write(arguments.id);
    Write(offset);
}

// ---- Plug-ins and command buffers --------------------------------------------------------------

void GfxDeviceClient::ExecuteCommandBufferOnWorker(int arg)
{
    if (!m_Serialize)
        return m_RealDevice->ExecuteCommandBufferOnWorker(arg);
    WriteCommand(kGfxCmd_ExecuteCommandBufferOnWorker);
    Write(int32_t(arg));
    SubmitCommands();
}

void GfxDeviceClient::IssuePluginTextureUpdate(GfxPluginTextureUpdateCallback* callback, const PluginTextureUpdateParams& params)
{
    if (!m_Serialize)
        return m_RealDevice->IssuePluginTextureUpdate(callback, params);
    WriteCommand(kGfxCmd_IssuePluginTextureUpdate);
    // The callback travels as a pointer and the parameters by value. The caller may drop the
    // parameters on return, but the function must stay callable until the command has run.
    WriteA8(callback);
    WriteA8(params);
    SubmitCommands();
}

void GfxDeviceClient::InsertCustomMarkerCallback(GfxPluginRenderEventAndData* callback, void* data)
{
    // The parameters are the caller's (on its stack): they travel by value, with the destination
    // surface translated to the worker's.
    PluginCustomBlitParams params{};
    if (data != nullptr)
        params = *static_cast<const PluginCustomBlitParams*>(data);
    if (!m_Serialize)
    {
        // Only the direct path translates the surface here. The recorded block keeps the client's
        // pointer, so whoever executes the command has to translate it, and the record must live
        // until then.
        params.destination = GfxDeviceWorker::RealSurface(params.destination);
        return m_RealDevice->InsertCustomMarkerCallback(callback, data != nullptr ? &params : nullptr);
    }
    static_assert(sizeof(PluginCustomBlitParams) == 32, "the custom marker block is 32 bytes");
    WriteCommand(kGfxCmd_InsertCustomMarkerCallback);
    WriteA8(callback);
    WriteA8(params);
    SubmitCommands();
}

void GfxDeviceClient::InsertCustomMarkerCallbackAndData(GfxPluginRenderEventAndData* callback, int eventID, void* data, int dataSize)
{
    if (!m_Serialize)
        return m_RealDevice->InsertCustomMarkerCallbackAndData(callback, eventID, data, dataSize);
    // Data with a size is copied (the callback then gets the worker's copy); otherwise the pointer
    // itself is the callback's argument.
    WriteCommand(kGfxCmd_InsertCustomMarkerCallbackAndData);
    WriteA8(callback);
    Write(int32_t(eventID));
    // The size decides the form of the payload. Valid data with dataSize 12 sends 12 and a 12-byte
    // block; null data, or a size of zero or less, sends 0 and then the pointer. A pointer sent
    // this way must stay valid until the callback has run.
    const int64_t size = data != nullptr && dataSize > 0 ? dataSize : 0;
    WriteA8(size);
    if (size != 0)
        WriteBlock(data, size_t(size), 4);
    else
        WriteA8(data);
    SubmitCommands();
}

// ---- Profiling, displays, uploads and lost devices ---------------------------------------------

void GfxDeviceClient::BeginProfileEvent(GfxGPUFenceRecord* marker, int value)
{
    if (!m_Serialize)
        return m_RealDevice->BeginProfileEvent(marker, value);
    // The worker drops this reference after the call.
    if (marker != nullptr)
        __atomic_add_fetch(&marker->refCount, 1, __ATOMIC_RELAXED);
    WriteCommand(kGfxCmd_BeginProfileEvent);
    WriteA8(marker);
    Write(int32_t(value));
    SubmitCommands();
}

void GfxDeviceClient::EndProfileEvent(GfxGPUFenceRecord* marker, int value)
{
    if (!m_Serialize)
        return m_RealDevice->EndProfileEvent(marker, value);
    // The queued command holds its own reference, as in BeginProfileEvent. This one is not
    // submitted here and leaves with the next submit.
    if (marker != nullptr)
        __atomic_add_fetch(&marker->refCount, 1, __ATOMIC_RELAXED);
    WriteCommand(kGfxCmd_EndProfileEvent);
    WriteA8(marker);
    Write(int32_t(value));
}

const Matrix4x4f* GfxDeviceClient::GetStereoMatrixByEye(int eye) const
{
    if (!m_Serialize)
        return m_RealDevice->GetStereoMatrixByEye(eye);
    // The worker's stereo object follows along; the answer is the client's own.
    GfxDeviceClient& self = const_cast<GfxDeviceClient&>(*this);
    self.WriteCommand(kGfxCmd_GetStereoMatrixByEye);
    self.Write(int32_t(eye));
    // The qualified call picks the base class's version; an unqualified one would come back to
    // this method. No reply is awaited.
    return GfxDevice::GetStereoMatrixByEye(eye);
}

void GfxDeviceClient::UpdateXRDisplay(const GfxXRDisplayParams& params)
{
    if (!m_Serialize)
        return m_RealDevice->UpdateXRDisplay(params);
    WriteCommand(kGfxCmd_UpdateXRDisplay);
    // The recorded form is written field by field. A member added to GfxXRDisplayParams would
    // reach the real device directly, but would have to be written here to reach the worker.
    Write(params.displayIndex);
    Write(params.flags);
}

void GfxDeviceClient::AsyncUploadSync(uint32_t textureID, void* command, uint64_t version, int bufferSizeMB)
{
    if (!m_Serialize)
        return m_RealDevice->AsyncUploadSync(textureID, command, version, bufferSizeMB);
    WriteCommand(kGfxCmd_AsyncUploadSync);
    Write(textureID);
    struct Block { void* command; uint64_t version; int32_t bufferSizeMB; int32_t pad; };
    // The command pointer is sent as an address, so what it points to is not copied and must
    // outlive this call until the worker is done with it. The pad gives the last four bytes a
    // defined value.
    WriteA8(Block{command, version, bufferSizeMB, 0});
    SubmitCommands();
}

// Without a device the state counts as valid, so HandleInvalidState returns early and never
// reaches the null pointer.
bool GfxDeviceClient::IsValidState() { return m_RealDevice != nullptr ? m_RealDevice->IsValidState() : true; }

// Recovers a lost device on the calling thread. The order matters: geometry jobs end first, then
// an open frame is closed, and only then is the device taken from the worker. Returns true if the
// device is usable again.
bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    // The worker finishes what was queued before the main thread takes the device to recover it.
    EndAllGeometryJobs();
    // The flag is saved before EndFrame, because the need to reopen the frame is decided only
    // after the recovery.
    const bool insideFrame = m_State.insideFrame;
    if (insideFrame)
        EndFrame();
    AcquireThreadOwnership();
    const bool recovered = m_RealDevice->HandleInvalidState();
    ReleaseThreadOwnership();
    // A frame is reopened only if one was closed here and the device came back. After a failed
    // recovery it stays closed although the caller had it open.
    if (insideFrame && recovered)
    {
        BeginFrame();
        return true;
    }
    return recovered;
}

// ---- Answers without commands ------------------------------------------------------------------

int GfxDeviceClient::GetDeviceLevel() const { return m_RealDevice != nullptr ? m_RealDevice->GetDeviceLevel() : 0; }

// Clears the write state of whatever is bound now. Surfaces bound earlier keep theirs;
// ResetSurfaceWriteFlag clears a single one, bound or not.
void GfxDeviceClient::ResetSurfaceWriteFlags()
{
    for (RenderSurfaceBase* surface : m_ActiveColor)
        if (surface != nullptr)
            static_cast<ThreadedRenderSurface*>(surface)->writeState = 0;
    if (m_ActiveDepth != nullptr)
        static_cast<ThreadedRenderSurface*>(m_ActiveDepth)->writeState = 0;
}

void GfxDeviceClient::ResetSurfaceWriteFlag(RenderSurfaceBase* surface)
{
    if (surface != nullptr)
        static_cast<ThreadedRenderSurface*>(surface)->writeState = 0;
}

void GfxDeviceClient::BeforeDrawCall()
{
    // With timing off the bound surfaces keep their previous write state. The reset methods have
    // no such condition and clear it regardless.
    if (!m_Stats.timingActive)
        return;
    for (RenderSurfaceBase* surface : m_ActiveColor)
        if (surface != nullptr)
            static_cast<ThreadedRenderSurface*>(surface)->writeState = 2;
    if (m_ActiveDepth != nullptr)
        static_cast<ThreadedRenderSurface*>(m_ActiveDepth)->writeState = 2;
}

int GfxDeviceClient::GetDefaultRenderTextureFormat() const { return m_RealDevice != nullptr ? m_RealDevice->GetDefaultRenderTextureFormat() : 0; }

int GfxDeviceClient::GetDefaultHDRRenderTextureFormat() const
{
    // With no device the base class supplies the answer, whereas the default format above falls
    // back to 0.
    return m_RealDevice != nullptr ? m_RealDevice->GetDefaultHDRRenderTextureFormat() : GfxDevice::GetDefaultHDRRenderTextureFormat();
}

void* GfxDeviceClient::GetNativeGfxDevice()
{
    // The real device is called on this thread, so ownership must be held around the query. It
    // covers only the query: the returned pointer is used after the release.
    AcquireThreadOwnership();
    void* native = m_RealDevice->GetNativeGfxDevice();
    ReleaseThreadOwnership();
    return native;
}

void* GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    AcquireThreadOwnership();
    void* native = m_RealDevice->GetNativeTexturePointer(texture);
    ReleaseThreadOwnership();
    return native;
}

void* GfxDeviceClient::GetNativeBufferPointer(GfxBuffer* buffer)
{
    // The null check comes before ownership is taken, so a null buffer costs no synchronization
    // with the worker.
    if (buffer == nullptr)
        return nullptr;
    AcquireThreadOwnership();
    // Unlike a TextureID, the buffer is a client record and needs translating. This happens after
    // ownership is taken, when the worker has finished the commands queued before.
    void* native = m_RealDevice->GetNativeBufferPointer(RealBuffer(buffer));
    ReleaseThreadOwnership();
    return native;
}

bool GfxDeviceClient::SupportsThreadedRendering() const { return m_RealDevice != nullptr && m_RealDevice->SupportsThreadedRendering(); }

void* GfxDeviceClient::CreateHandle()
{
    // The record is raw zeroed memory and no constructor runs, so it must be released with
    // VELTO_FREE, as ClearHandle does, and not with VELTO_DELETE. Its realSurface stays null until
    // one is stored.
    ThreadedRenderSurface* surface = static_cast<ThreadedRenderSurface*>(VELTO_MALLOC(kMemGfxDevice, sizeof(ThreadedRenderSurface)));
    std::memset(static_cast<void*>(surface), 0, sizeof(ThreadedRenderSurface));
    surface->samples = 1;
    surface->dimension = 2;
    return surface;
}

void GfxDeviceClient::StoreHandle(void*& handle, void* data)
{
    // The record stands for the real surface from now on.
    if (handle == nullptr)
        return;
    ThreadedRenderSurface* record = static_cast<ThreadedRenderSurface*>(handle);
    RenderSurfaceBase* real = static_cast<RenderSurfaceBase*>(data);
    // Only the base part is copied, since the real surface is not known to have the client's extra
    // fields. With null data the old description stays, while the link below is still cleared.
    if (real != nullptr)
        std::memcpy(static_cast<void*>(record), static_cast<const void*>(real), sizeof(RenderSurfaceBase));
    // The record only points to the real surface and does not own it.
    record->realSurface = real;
    record->aliasWord = 0;
    record->writeState = 0;
}

void GfxDeviceClient::ClearHandle(void*& handle)
{
    // Frees the client's record alone; the real surface must be destroyed elsewhere. Clearing the
    // reference makes a second call harmless.
    if (handle != nullptr)
        VELTO_FREE(kMemGfxDevice, handle);
    handle = nullptr;
}
