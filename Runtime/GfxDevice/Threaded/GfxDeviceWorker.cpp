/*
 * Carries out on the real device what the client recorded in a ThreadedStreamBuffer. StartThread
 * hands the device to a new thread, whose Run takes it over and enters RunCommandLoop; there
 * RunCommand reads an id, and ExecuteCommand reads the payload and makes the device call. A case
 * must read its fields in the order, sizes and alignments they were written in, or the next id is
 * lost. Client objects arrive as proxies and are resolved to the real objects they hold. Waiting
 * callers are released through m_Reply, m_Present or m_Fence, and a command that returns non-zero
 * ends the loop.
 */
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandBlocks.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/ThreadedObjects.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
    // Fields read in place: 4-aligned, or 8-aligned (pointers, 64-bit values and blocks with them).
    template<class T> T WorkerRead(ThreadedStreamBuffer& stream)
    {
        // Copied out of the stream, so the value stays good after later reads and after the space
        // is given back to the writer.
        T value;
        std::memcpy(&value, stream.GetReadDataPointer(sizeof(T), 4), sizeof(T));
        return value;
    }
    // Must be paired with the writer's WriteA8, so that both skip the same padding. Right after a
    // 4-byte id on an 8-byte boundary, for example, this skips 4 bytes where WorkerRead would skip
    // none.
    template<class T> T WorkerReadA8(ThreadedStreamBuffer& stream)
    {
        T value;
        std::memcpy(&value, stream.GetReadDataPointer(sizeof(T), 8), sizeof(T));
        return value;
    }
    // One byte is used, yet the read starts on a 4-byte boundary, and so does whatever field comes
    // next.
    bool WorkerReadFlag(ThreadedStreamBuffer& stream) { return *static_cast<const uint8_t*>(stream.GetReadDataPointer(1, 4)) != 0; }
    // Returns a pointer into the stream and not a copy, so callers take over what they need before
    // they read further or release the space.
    const void* WorkerReadBlock(ThreadedStreamBuffer& stream, size_t size, uint32_t alignment) { return stream.GetReadDataPointer(uint32_t(size), alignment); }

    void* WorkerThreadEntry(void* worker)
    {
        static_cast<GfxDeviceWorker*>(worker)->Run();
        return nullptr;
    }

    // Makes the real declaration the first time a proxy is drawn with and keeps it in the proxy,
    // so later draws find it ready. If the device returns null, the next draw asks again.
    VertexDeclaration* WorkerResolveDeclaration(GfxDevice& device, VertexDeclaration* declaration)
    {
        ThreadedVertexDeclaration* proxy = static_cast<ThreadedVertexDeclaration*>(declaration);
        if (proxy == nullptr)
            return nullptr;
        if (proxy->realDeclaration == nullptr)
            proxy->realDeclaration = device.GetVertexDeclaration(*reinterpret_cast<const VertexChannelsInfo*>(proxy->layout));
        return proxy->realDeclaration;
    }

    // Null for no buffer, and also for a proxy whose real buffer is not there.
    GfxBuffer* WorkerRealBuffer(GfxBuffer* buffer) { return buffer != nullptr ? static_cast<ThreadedBuffer*>(buffer)->realBuffer : nullptr; }

    // Copies the client's common surface part over the worker-side surface, keeping the real
    // record's own links.
    void WorkerCopyCommonSurfacePart(ThreadedRenderSurface& client)
    {
        RenderSurfaceBase* real = client.realSurface;
        if (real == nullptr)
            return;
        // The copy below overwrites the whole base part, this pointer included, so the real
        // record's own is saved and put back.
        int* sharedRefCount = real->sharedRefCount;
        // Just the base part is copied; what a real surface type adds behind it stays as it is.
        std::memcpy(static_cast<void*>(real), static_cast<const RenderSurfaceBase*>(&client), sizeof(RenderSurfaceBase));
        real->sharedRefCount = sharedRefCount;
        // The copied link named a client surface, which the real device must not follow.
        real->resolveSurface = GfxDeviceWorker::RealSurface(client.resolveSurface);
    }
}

GfxDeviceWorker::GfxDeviceWorker(ThreadedStreamBuffer* clientStream) : m_ClientStream(clientStream)
{
    m_Requests = CreateAtomicQueue(kMemThread);
}

// Waits for the thread, then takes the device over and deletes it, and destroys the queue last.
// The thread leaves its loop only after a command that ends the stream, so a quit has to be in the
// stream before this runs.
GfxDeviceWorker::~GfxDeviceWorker()
{
    if (m_Thread != nullptr)
    {
        m_Thread->WaitForExit(true);
        VELTO_DELETE(m_Thread, kMemGfxThread);
        m_Thread = nullptr;
    }
    // The deletion below runs on this thread, so from here on it counts as the device's thread.
    SetRealGfxDeviceThread(CurrentThreadID());
    if (m_RealDevice != nullptr)
    {
        GfxDevice* device = m_RealDevice;
        // Set by the quit command after it unbound the device from the worker; when it is not set,
        // ownership is left as it stands.
        if (m_ReleasedAtQuit)
            device->AcquireThreadOwnership();
        // Cleared before the deletion, so nothing finds a half-destroyed device through this
        // member or the global pointer. The global is reset only if it still names this device,
        // and one installed since is kept.
        m_RealDevice = nullptr;
        if (GetRealGfxDevicePointer() == device)
            ::SetRealGfxDevice(nullptr);
        VELTO_DELETE(device, kMemGfxDevice);
    }
    DestroyAtomicQueue(m_Requests, kMemThread);
}

// Maps a client surface to the real one behind it. The cast is unchecked and expects a
// ThreadedRenderSurface; the result is null for a null surface and for one whose real part has not
// been allocated.
RenderSurfaceBase* GfxDeviceWorker::RealSurface(RenderSurfaceBase* clientSurface)
{
    return clientSurface != nullptr ? static_cast<ThreadedRenderSurface*>(clientSurface)->realSurface : nullptr;
}

// Starts the worker thread and returns only once Run owns the device. The real device must be set
// before the call, and the calling thread must be the one that holds it, since it is released
// here.
void GfxDeviceWorker::StartThread()
{
    m_Thread = VELTO_NEW(Thread, kMemGfxThread);
    m_Thread->SetName("VeltoGfxDeviceWorker");
    m_Thread->SetTempAllocatorBlockSize(0x40000);
    // The device moves to the worker: the main thread lets go of it first.
    m_RealDevice->ReleaseThreadOwnership();
    // Name, block size and priority are settled before Run lets the thread go.
    m_Thread->SetPriority(GetThreadPriority());
    m_Thread->Run(&WorkerThreadEntry, this, 0, GetThreadAffinity());
    // Until then the calling thread would still pass for the device's thread.
    m_Started.WaitForSignal();
}

// Body of the worker thread. The device is bound, its thread recorded and the flag set before
// m_Started is signalled, so StartThread returns to a caller that sees all three. The creation
// callback runs after the signal but ahead of the first command.
void GfxDeviceWorker::Run()
{
    m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThread(CurrentThreadID());
    // The release store makes the binding done above visible to a thread that reads the flag with
    // acquire order.
    m_OwnsDevice.store(true, std::memory_order_release);
    m_Started.Signal();
    if (m_RealDevice->IsThreadable())
        static_cast<GfxThreadableDevice*>(m_RealDevice)->OnDeviceCreated();
    RunCommandLoop(*m_ClientStream);
}

// Runs commands until one returns non-zero, which the quit, display list end and nested stream end
// commands do.
void GfxDeviceWorker::RunCommandLoop(ThreadedStreamBuffer& stream)
{
    // Saved and put back at the end, so a loop run from within a command leaves the outer stream
    // current again.
    ThreadedStreamBuffer* previous = m_CurrentStream;
    m_CurrentStream = &stream;
    int sincePublished = 0;
    // A Metal device's objects made by a command are autoreleased at the command's end.
    int (*runInPool)(GfxDeviceWorker&, ThreadedStreamBuffer&) =
        m_RealDevice != nullptr && m_RealDevice->GetRenderer() == kGfxRendererMetal ? GetGfxDeviceServices().runMetalWorkerCommand : nullptr;
    for (;;)
    {
        // The command before is done with: a client waiting for room gets it now, and the worker
        // hands it back before it waits for the next command.
        stream.MarkReadBoundary();
        // After the command that ends the stream nothing touches it again: the quit command's
        // reply lets the client destroy the main queue at once.
        if ((runInPool != nullptr ? runInPool(*this, stream) : RunCommand(stream)) != 0)
            break;
        // Counts up before comparing, so the space goes back to the writer after exactly
        // kGfxWorkerPublishInterval commands and the count starts over. Releasing in batches costs
        // less than doing it for each command, and commands that release by themselves do not
        // reset the count.
        if (++sincePublished == kGfxWorkerPublishInterval)
        {
            stream.ReadReleaseData();
            sincePublished = 0;
        }
    }
    m_CurrentStream = previous;
}

// m_LastCommand is still the command before this one, because RunCommand sets it after execution.
// That one is the first to look at, as a wrong payload size there makes the next id unreadable.
void GfxDeviceWorker::ReportUnhandledCommand(int id, ThreadedStreamBuffer&)
{
    ErrorStringFormat("Gfx command not handled: %d (Last command: %d)", id, m_LastCommand);
}

// Wraps the request in a queue node for the worker. The node is freed by ProcessGpuProgramRequests
// with the same memory label; the request is not copied and must live until its done member is
// signalled.
void GfxDeviceWorker::QueueGpuProgramRequest(GpuProgramCreateRequest* request)
{
    AtomicNode* node = static_cast<AtomicNode*>(VELTO_MALLOC(kMemThread, sizeof(AtomicNode)));
    node->_next = nullptr;
    node->data[0] = request;
    node->data[1] = node->data[2] = nullptr;
    m_Requests->Enqueue(node);
}

// Empties the queue, creating one program per request on the thread that runs the commands. A call
// may find several requests waiting, or none if an earlier one already took them.
void GfxDeviceWorker::ProcessGpuProgramRequests()
{
    while (AtomicNode* node = m_Requests->Dequeue())
    {
        // Taken out of the node first, as the node is freed before the request is handled.
        GpuProgramCreateRequest* request = static_cast<GpuProgramCreateRequest*>(node->Data(0));
        VELTO_FREE(kMemThread, node);
        *request->resultSlot = m_RealDevice->CreateGpuProgram(request->programType, request->source, request->outResult);
        // The last touch of the request: whoever waits may destroy it right after the signal, so
        // the result has to be in its slot by then.
        request->done.Signal();
    }
}

// Returns the bytes of a payload in one of three ways: at the address the stream carries, gathered
// from pieces into m_Scratch, or in place in the stream. The choice has to match the writer's, so
// size and byPointer must come from the same values it used. Stream and scratch bytes hold until
// ReleaseBufferData.
const uint8_t* GfxDeviceWorker::ReadBufferData(ThreadedStreamBuffer& stream, size_t size, bool byPointer)
{
    if (byPointer)
        return WorkerReadA8<const uint8_t*>(stream);
    // A size equal to the limit still fits in place; one byte more takes the scratch route.
    if (size > stream.GetMaxInPlaceSize())
    {
        m_Scratch.resize(size);
        stream.ReadStreamingData(m_Scratch.data(), uint32_t(size), 0, 4, kGfxStreamPieceSize);
        return m_Scratch.data();
    }
    // What was read so far may be reused by the writer; the data itself only after the call.
    stream.ReadReleaseData();
    return static_cast<const uint8_t*>(stream.GetReadDataPointer(uint32_t(size), 4));
}

// To be called once the device has used the data, because the writer may then overwrite the
// in-place bytes. The scratch buffer's memory is given up too, so one large upload does not keep
// it occupied.
void GfxDeviceWorker::ReleaseBufferData(ThreadedStreamBuffer& stream)
{
    stream.ReadReleaseData();
    m_Scratch.clear();
    m_Scratch.shrink_to_fit();
}

// Hands out the snapshot that the last SynchronizeStats command stored, not live numbers; the lock
// keeps it from being read half written.
void GfxDeviceWorker::CopyStatistics(GfxDeviceStats& destination)
{
    Mutex::AutoLock lock(m_StatsLock);
    destination = m_Stats;
}

// Reads one id and runs its command. The result is 0 to carry on and non-zero to end the loop.
int GfxDeviceWorker::RunCommand(ThreadedStreamBuffer& stream)
{
    const uint32_t id = WorkerRead<uint32_t>(stream);
    if (!IsHandledGfxCommand(id))
    {
        ReportUnhandledCommand(int(id), stream);
        // The framing is lost after an id no writer produces: skip what the writer published.
        stream.ReadSkipToPublishedWritePosition();
        // Leaves before m_LastCommand is set, so an unknown id does not show up as the last
        // command in a later report.
        return 0;
    }
    const int result = ExecuteCommand(id, stream);
    m_LastCommand = int(id);
    return result;
}

// Reads the payload of one command and makes the matching device call. Where there are several
// fields they are read into locals first and at most the last is read within the call, because C++
// does not fix the order in which arguments are evaluated.
int GfxDeviceWorker::ExecuteCommand(uint32_t id, ThreadedStreamBuffer& stream)
{
    GfxDevice& device = *m_RealDevice;
    switch (GfxCommand(id))
    {
        case kGfxCmd_InvalidateState: device.InvalidateState(); break;
        case kGfxCmd_SetMaxBufferedFrames: device.SetMaxBufferedFrames(WorkerRead<int32_t>(stream)); break;
        case kGfxCmd_Clear:
        {
            // Seven 4-byte fields, 28 bytes without padding, so the block can be used where it
            // lies in the stream.
            struct Block { uint32_t flags; float color[4]; float depth; int32_t stencil; };
            const Block* block = static_cast<const Block*>(WorkerReadBlock(stream, sizeof(Block), 4));
            device.Clear(int(block->flags), block->color, block->depth, uint32_t(block->stencil));
            break;
        }
        case kGfxCmd_SetUserBackfaceMode: device.SetUserBackfaceMode(WorkerRead<int32_t>(stream) != 0); break;
        case kGfxCmd_SetForceCullMode: device.SetForceCullMode(WorkerRead<int32_t>(stream)); break;
        case kGfxCmd_SetInvertProjectionMatrix: device.SetInvertProjectionMatrix(WorkerRead<int32_t>(stream) != 0); break;
        case kGfxCmd_BlendBarrier: device.BlendBarrier(); break;
        // The proxy brings its descriptor along and gets the real state back in realState.
        // Commands that set it come later in the stream and so find it filled. The three cases
        // below work alike.
        case kGfxCmd_CreateBlendState:
        {
            ThreadedBlendState* state = WorkerReadA8<ThreadedBlendState*>(stream);
            state->realState = device.CreateBlendState(state->descriptor);
            break;
        }
        case kGfxCmd_CreateDepthState:
        {
            ThreadedDepthState* state = WorkerReadA8<ThreadedDepthState*>(stream);
            state->realState = device.CreateDepthState(state->descriptor);
            break;
        }
        case kGfxCmd_CreateStencilState:
        {
            ThreadedStencilState* state = WorkerReadA8<ThreadedStencilState*>(stream);
            state->realState = device.CreateStencilState(state->descriptor);
            break;
        }
        case kGfxCmd_CreateRasterState:
        {
            ThreadedRasterState* state = WorkerReadA8<ThreadedRasterState*>(stream);
            state->realState = device.CreateRasterState(state->descriptor);
            break;
        }
        case kGfxCmd_SetBlendState:
        {
            ThreadedBlendState* state = WorkerReadA8<ThreadedBlendState*>(stream);
            device.SetBlendState(state != nullptr ? state->realState : nullptr);
            break;
        }
        case kGfxCmd_SetDepthState:
        {
            ThreadedDepthState* state = WorkerReadA8<ThreadedDepthState*>(stream);
            device.SetDepthState(state != nullptr ? state->realState : nullptr);
            break;
        }
        case kGfxCmd_SetStencilState:
        {
            ThreadedStencilState* state = WorkerReadA8<ThreadedStencilState*>(stream);
            // The reference value is in the payload even when the proxy is null, so it is read
            // either way.
            const int32_t stencilRef = WorkerRead<int32_t>(stream);
            device.SetStencilState(state != nullptr ? state->realState : nullptr, stencilRef);
            break;
        }
        case kGfxCmd_SetRasterState:
        {
            ThreadedRasterState* state = WorkerReadA8<ThreadedRasterState*>(stream);
            device.SetRasterState(state != nullptr ? state->realState : nullptr);
            break;
        }
        case kGfxCmd_SetSRGBWrite: device.SetSRGBWrite(WorkerRead<int32_t>(stream) != 0); break;
        // The three matrix commands have the same 64-byte payload and differ only in the device
        // call.
        case kGfxCmd_SetWorldMatrix:
        case kGfxCmd_SetViewMatrix:
        case kGfxCmd_SetProjectionMatrix:
        {
            const Matrix4x4f* matrix = static_cast<const Matrix4x4f*>(WorkerReadBlock(stream, sizeof(Matrix4x4f), 4));
            if (id == kGfxCmd_SetWorldMatrix)
                device.SetWorldMatrix(*matrix);
            else if (id == kGfxCmd_SetViewMatrix)
                device.SetViewMatrix(*matrix);
            else
                device.SetProjectionMatrix(*matrix);
            break;
        }
        case kGfxCmd_UpdateViewProjectionMatrix: device.UpdateViewProjectionMatrix(); break;
        case kGfxCmd_SetStereoActiveEye: device.SetStereoActiveEye(WorkerRead<int32_t>(stream)); break;
        // One byte here, where SetUserBackfaceMode sends its flag as a full 32-bit value.
        case kGfxCmd_SetBackfaceMode: device.SetBackfaceMode(WorkerReadFlag(stream)); break;
        case kGfxCmd_SetViewport: device.SetViewport(*static_cast<const RectInt*>(WorkerReadBlock(stream, sizeof(RectInt), 4))); break;
        case kGfxCmd_SetScissorRect: device.SetScissorRect(*static_cast<const RectInt*>(WorkerReadBlock(stream, sizeof(RectInt), 4))); break;
        case kGfxCmd_DisableScissor: device.DisableScissor(); break;
        case kGfxCmd_SetTextures:
        {
            // Stage and count are copied out before the binding block is read behind them.
            const int32_t* header = static_cast<const int32_t*>(WorkerReadBlock(stream, 8, 4));
            const int32_t stage = header[0];
            const int32_t count = header[1];
            GfxCommandBlockReader blocks(stream, m_BlockCopies);
            // A negative count reads no bytes, but the device still gets the count as it was sent.
            const int bindings = blocks.Read(sizeof(GfxTextureBinding) * size_t(count > 0 ? count : 0), 4);
            device.SetTextures(stage, count, blocks.Get<GfxTextureBinding>(bindings));
            break;
        }
        case kGfxCmd_SetTextureParams:
        {
            TextureID texture;
            texture.id = WorkerRead<uint32_t>(stream);
            const GfxTextureSamplingParams* params = static_cast<const GfxTextureSamplingParams*>(WorkerReadBlock(stream, sizeof(GfxTextureSamplingParams), 4));
            device.SetTextureParams(texture, *params);
            break;
        }
        case kGfxCmd_SetShadersThreadable:
        {
            struct Block { GpuProgram* programs[kShaderStageCount]; const GpuProgramParameters* parameters[kShaderStageCount]; };
            const Block block = WorkerReadA8<Block>(stream);
            GfxCommandBlockReader blocks(stream, m_BlockCopies);
            // Only a stage with a program is followed by a size and its parameter bytes. With
            // programs in stages 0 and 1 alone, two such pairs are read and the remaining entries
            // are -1.
            int valueBlocks[kShaderStageCount];
            for (int stage = 0; stage < kShaderStageCount; ++stage)
                valueBlocks[stage] = block.programs[stage] != nullptr ? blocks.Read(WorkerRead<uint32_t>(stream), 4) : -1;
            const uint8_t* values[kShaderStageCount] = {};
            // Pointers are fetched after the last block has been read; stages at -1 keep a null
            // pointer.
            for (int stage = 0; stage < kShaderStageCount; ++stage)
                if (valueBlocks[stage] >= 0)
                    values[stage] = blocks.Get<uint8_t>(valueBlocks[stage]);
            // Tested after the whole payload was read, so that a device which cannot take the call
            // still leaves the stream at the next command.
            if (device.IsThreadable())
                static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(block.programs, block.parameters, values);
            break;
        }
        case kGfxCmd_DestroySubProgram: device.DestroySubProgram(WorkerReadA8<void*>(stream)); break;
        case kGfxCmd_UpdateConstantBuffer:
        {
            const int64_t bufferID = WorkerReadA8<int64_t>(stream);
            // Read with 4-byte alignment although it has 64 bits; right behind an 8-byte value it
            // already lies on an 8-byte boundary.
            const int64_t size = WorkerRead<int64_t>(stream);
            // A negative size: the buffer declared without contents.
            const uint8_t* data = size > 0 ? ReadBufferData(stream, size_t(size), false) : nullptr;
            // For a size of -256 no bytes are read and the device gets a null pointer with the
            // size 256.
            device.UpdateConstantBuffer(int(bufferID), data, int(size < 0 ? -size : size));
            if (size > 0)
                ReleaseBufferData(stream);
            break;
        }
        case kGfxCmd_CreateColorSurfacePlatform:
        case kGfxCmd_CreateDepthSurfacePlatform:
        {
            ThreadedRenderSurface* surface = WorkerReadA8<ThreadedRenderSurface*>(stream);
            const int32_t format = WorkerRead<int32_t>(stream);
            // The real record takes over the client's current settings before the platform part is
            // created from it.
            WorkerCopyCommonSurfacePart(*surface);
            const bool created = id == kGfxCmd_CreateColorSurfacePlatform ? device.CreateColorSurfacePlatform(surface->realSurface, format)
                                                                          : device.CreateDepthSurfacePlatform(surface->realSurface, format);
            if (!created)
            {
                // The failure is marked on both records. The client's flags are changed atomically
                // because other threads may use that record meanwhile, while the real one belongs
                // to this side.
                surface->realSurface->flags |= kSurfaceCreateFailed;
                __atomic_or_fetch(&surface->flags, int(kSurfaceCreateFailed), __ATOMIC_RELEASE);
            }
            break;
        }
        // Destroys the platform part alone; the real record lives on until its
        // DeallocRenderSurface command.
        case kGfxCmd_DestroyRenderSurfacePlatform:
        {
            ThreadedRenderSurface* surface = WorkerReadA8<ThreadedRenderSurface*>(stream);
            if (surface->realSurface != nullptr)
                device.DestroyRenderSurfacePlatform(surface->realSurface);
            break;
        }
        case kGfxCmd_DiscardContents:
        {
            ThreadedRenderSurface* surface = WorkerReadA8<ThreadedRenderSurface*>(stream);
            device.DiscardContents(surface->realSurface);
            break;
        }
        case kGfxCmd_SetRenderTargets:
        {
            // A local copy, so replacing client surfaces with real ones changes nothing on the
            // client's side.
            RenderTargetSetup setup = WorkerReadA8<RenderTargetSetup>(stream);
            for (int i = 0; i < setup.colorCount && i < kMaxColorRenderTargets; ++i)
            {
                RenderSurfaceBase* real = RealSurface(setup.color[i]);
                // The resolve link is renewed at each binding, and it has to be read through the
                // client surface before setup.color[i] is replaced below.
                if (real != nullptr)
                    real->resolveSurface = RealSurface(setup.color[i]->resolveSurface);
                // A target without a real surface stands for the device's back buffer.
                setup.color[i] = real != nullptr ? real : device.GetBackBufferColorSurface();
            }
            RenderSurfaceBase* depth = RealSurface(setup.depth);
            if (depth != nullptr)
                depth->resolveSurface = RealSurface(setup.depth->resolveSurface);
            setup.depth = depth != nullptr ? depth : device.GetBackBufferDepthSurface();
            device.SetRenderTargets(setup);
            break;
        }
        case kGfxCmd_ResolveColorSurface:
        {
            RenderSurfaceBase* source = WorkerReadA8<RenderSurfaceBase*>(stream);
            RenderSurfaceBase* destination = WorkerReadA8<RenderSurfaceBase*>(stream);
            device.ResolveColorSurface(RealSurface(source), RealSurface(destination));
            break;
        }
        case kGfxCmd_UploadTexture2D:
        {
            const int32_t* b = static_cast<const int32_t*>(WorkerReadBlock(stream, 36, 4));
            int32_t a[9];
            // Copied before ReadBufferData, which may hand the block's space back to the writer.
            // a[2] is the byte count, and the lowest bit of the flags in a[7] says that the data
            // comes by pointer.
            std::memcpy(a, b, sizeof(a));
            const uint8_t* data = ReadBufferData(stream, size_t(uint32_t(a[2])), (uint32_t(a[7]) & 1u) != 0);
            TextureID texture;
            texture.id = uint32_t(a[0]);
            device.UploadTexture2D(texture, a[1], data, a[2], a[3], a[4], a[5], a[6], uint32_t(a[7]), a[8]);
            ReleaseBufferData(stream);
            break;
        }
        case kGfxCmd_UploadTextureSubData2D:
        case kGfxCmd_UploadTexture3D:
        {
            int32_t a[8];
            std::memcpy(a, WorkerReadBlock(stream, sizeof(a), 4), sizeof(a));
            // In the sub-data command a[7] is a plain argument and not a flag word, so its lowest
            // bit is looked at for the 3D upload only.
            const bool byPointer = id == kGfxCmd_UploadTexture3D && (uint32_t(a[7]) & 1u) != 0;
            const uint8_t* data = ReadBufferData(stream, size_t(uint32_t(a[1])), byPointer);
            TextureID texture;
            texture.id = uint32_t(a[0]);
            if (id == kGfxCmd_UploadTextureSubData2D)
                device.UploadTextureSubData2D(texture, data, a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
            else
                device.UploadTexture3D(texture, data, a[1], a[2], a[3], a[4], a[5], a[6], uint32_t(a[7]));
            ReleaseBufferData(stream);
            break;
        }
        case kGfxCmd_UploadTextureCube:
        {
            int32_t a[7];
            std::memcpy(a, WorkerReadBlock(stream, sizeof(a), 4), sizeof(a));
            // a[1] is the byte count for the whole upload as it stands; the cube array command
            // below multiplies a face size instead.
            const uint8_t* data = ReadBufferData(stream, size_t(uint32_t(a[1])), (uint32_t(a[6]) & 1u) != 0);
            TextureID texture;
            texture.id = uint32_t(a[0]);
            device.UploadTextureCube(texture, data, a[1], a[2], a[3], a[4], a[5], uint32_t(a[6]));
            ReleaseBufferData(stream);
            break;
        }
        case kGfxCmd_DeleteTexture:
        {
            TextureID texture;
            texture.id = WorkerRead<uint32_t>(stream);
            device.DeleteTexture(texture);
            break;
        }
        case kGfxCmd_BeginFrame: device.BeginFrame(); break;
        case kGfxCmd_EndFrame: device.EndFrame(); break;
        case kGfxCmd_PresentFrame:
        {
            struct Block { uint8_t signalPresent; uint8_t pad[3]; int32_t eye; int32_t presentCount; };
            const Block block = WorkerRead<Block>(stream);
            // An eye of -1 presents the whole frame, any other value just that eye.
            if (block.eye == -1)
                device.PresentFrame();
            else
                device.PresentFrameForEye(block.eye);
            if (block.signalPresent != 0)
                m_Present.Signal();
            std::atomic_thread_fence(std::memory_order_seq_cst);
            // The count is the client's own, sent along with the command; nothing is counted on
            // this side.
            m_PresentedCount.store(uint32_t(block.presentCount), std::memory_order_release);
            // The frame's end gives the space back at once instead of waiting for the loop's
            // interval.
            stream.ReadReleaseData();
            break;
        }
        case kGfxCmd_Flush:
            device.Flush();
            stream.ReadReleaseData();
            break;
        case kGfxCmd_FinishRendering:
            device.FinishRendering();
            stream.ReadReleaseData();
            // The reply comes last, when the device has finished and the read space is free for
            // the waiting client to write into.
            m_Reply.Signal();
            break;
        case kGfxCmd_InsertCPUFence:
            // Stored before the signal, so that a woken waiter finds the new value, and with
            // release order, so that it also sees the work done before the fence.
            m_FenceCounter.store(NextGfxCPUFence(m_FenceCounter.load(std::memory_order_relaxed)), std::memory_order_release);
            m_Fence.Signal();
            break;
        case kGfxCmd_CaptureScreenshot:
        {
            // The pixels and the result go straight to the caller's memory, which must stay valid
            // until the reply.
            struct Block { int32_t left, bottom, width, height; uint8_t* rgba; uint8_t* result; };
            const Block block = WorkerReadA8<Block>(stream);
            *block.result = device.CaptureScreenshot(block.left, block.bottom, block.width, block.height, block.rgba) ? 1 : 0;
            m_Reply.Signal();
            break;
        }
        case kGfxCmd_ReadbackImage:
        {
            struct Block { ImageReference* image; int32_t a[6]; uint8_t* result; };
            const Block block = WorkerReadA8<Block>(stream);
            *block.result = device.ReadbackImage(*block.image, block.a[0], block.a[1], block.a[2], block.a[3], block.a[4], block.a[5]) ? 1 : 0;
            // Signalled after the result byte is written, as the caller reads it on waking.
            m_Reply.Signal();
            break;
        }
        case kGfxCmd_GrabIntoRenderTexture:
        {
            struct Block { RenderSurfaceBase* color; RenderSurfaceBase* depth; int32_t x, y, width, height; };
            const Block block = WorkerReadA8<Block>(stream);
            device.GrabIntoRenderTexture(RealSurface(block.color), RealSurface(block.depth), block.x, block.y, block.width, block.height);
            break;
        }
        case kGfxCmd_SynchronizeStats:
        {
            // The same lock CopyStatistics takes, so a reader gets either the old or the new
            // snapshot as a whole.
            Mutex::AutoLock lock(m_StatsLock);
            m_Stats = device.GetFrameStats();
            break;
        }
        case kGfxCmd_SetWireframe: device.SetWireframe(WorkerRead<int32_t>(stream) != 0); break;
        case kGfxCmd_Quit:
            // The device is destroyed on the destroying thread: it must not stay bound to this one
            // (an OpenGL ES context current on a finished thread cannot be used for the clean-up).
            if (m_OwnsDevice.load(std::memory_order_acquire))
            {
                device.ReleaseThreadOwnership();
                m_OwnsDevice.store(false, std::memory_order_release);
                // Tells the destructor to bind the device to its own thread before deleting it. It
                // stays unset if the device was not bound here at that point.
                m_ReleasedAtQuit = true;
            }
            m_Reply.Signal();
            return 1;
        case kGfxCmd_CreateBuffer:
        {
            ThreadedBuffer* buffer = WorkerReadA8<ThreadedBuffer*>(stream);
            const bool hasData = WorkerReadFlag(stream);
            const uint32_t flags = WorkerRead<uint32_t>(stream);
            // The byte count comes from the proxy's description and not from the stream, so that
            // description must not change before the worker gets here.
            const uint8_t* data = hasData ? ReadBufferData(stream, buffer->GetBufferSize(), (flags & 1u) != 0) : nullptr;
            buffer->realBuffer = device.CreateBuffer(buffer->GetDesc(), data, flags);
            if (hasData)
                ReleaseBufferData(stream);
            break;
        }
        case kGfxCmd_DeleteBuffer:
        {
            ThreadedBuffer* buffer = WorkerReadA8<ThreadedBuffer*>(stream);
            if (buffer->realBuffer != nullptr)
                device.DeleteBuffer(buffer->realBuffer);
            // The proxy is freed here and not by the client, after the commands ahead in the
            // stream that may name it have run.
            VELTO_DELETE(buffer, kMemGfxThread);
            break;
        }
        case kGfxCmd_UpdateBuffer:
        {
            struct Block { ThreadedBuffer* buffer; uint32_t flags; int32_t hasData; };
            const Block block = WorkerReadA8<Block>(stream);
            const uint8_t* data = block.hasData != 0 ? ReadBufferData(stream, block.buffer->GetBufferSize(), (block.flags & 1u) != 0) : nullptr;
            device.UpdateBuffer(block.buffer->realBuffer, data, block.flags);
            if (block.hasData != 0)
                ReleaseBufferData(stream);
            break;
        }
        case kGfxCmd_EndBufferWrite:
        {
            struct Block { ThreadedBuffer* buffer; uint64_t offset; uint64_t size; };
            const Block block = WorkerReadA8<Block>(stream);
            // Read before the range check, so a refused write still leaves the stream at the next
            // command.
            const uint8_t* data = ReadBufferData(stream, size_t(block.size), false);
            GfxBuffer* real = block.buffer->realBuffer;
            const uint64_t limit = real != nullptr ? uint64_t(real->GetBufferSize()) : 0;
            // With a limit of 1024, offset 1000 and size 100 end at 1100 and are refused. The
            // separate tests catch sums that wrap: offset 2^64 - 8 with size 16 adds up to 8, but
            // the offset alone is over the limit.
            if (real == nullptr || block.offset + block.size > limit || block.offset > limit || block.size > limit)
            {
                ErrorString("Illegal offset/size in BeginBufferWrite()");
            }
            else if (void* target = device.BeginBufferWrite(real, size_t(block.offset), size_t(block.size)))
            {
                // If the device hands out no memory, the data is dropped and no write is ended.
                std::memcpy(target, data, size_t(block.size));
                device.EndBufferWrite(real, size_t(block.size));
            }
            ReleaseBufferData(stream);
            break;
        }
        case kGfxCmd_DrawBuffers:
        {
            struct Block { ThreadedBuffer* indexBuffer; int32_t indexSize; int32_t streamCount; int32_t drawCount; int32_t pad; VertexDeclaration* declaration; };
            struct StreamRecord { GfxBuffer* buffer; uint32_t stride; uint32_t pad; };
            const Block block = WorkerReadA8<Block>(stream);
            GfxCommandBlockReader blocks(stream, m_BlockCopies);
            // Both blocks are read before either pointer is fetched: Read returns a block number,
            // and Get turns it into an address.
            const int recordBlock = blocks.Read(sizeof(StreamRecord) * size_t(block.streamCount), 8);
            const int rangeBlock = blocks.Read(sizeof(DrawBuffersRange) * size_t(block.drawCount), 4);
            const StreamRecord* records = blocks.Get<StreamRecord>(recordBlock);
            const DrawBuffersRange* ranges = blocks.Get<DrawBuffersRange>(rangeBlock);
            VertexStreamSource streams[kMaxVertexStreams];
            // The stream holds block.streamCount records and all of them were read above; the
            // device gets at most as many as the array holds.
            const int streamCount = block.streamCount < kMaxVertexStreams ? block.streamCount : kMaxVertexStreams;
            for (int i = 0; i < streamCount; ++i)
            {
                streams[i].buffer = WorkerRealBuffer(records[i].buffer);
                streams[i].stride = records[i].stride;
            }
            device.DrawBuffers(WorkerRealBuffer(block.indexBuffer), block.indexSize, streams, streamCount, ranges, block.drawCount,
                               WorkerResolveDeclaration(device, block.declaration));
            break;
        }
        case kGfxCmd_AllocRenderSurface:
        {
            ThreadedRenderSurface* surface = WorkerReadA8<ThreadedRenderSurface*>(stream);
            const bool color = WorkerReadFlag(stream);
            surface->realSurface = device.AllocRenderSurface(color);
            break;
        }
        case kGfxCmd_DeallocRenderSurface:
        {
            ThreadedRenderSurface* surface = WorkerReadA8<ThreadedRenderSurface*>(stream);
            if (surface->realSurface != nullptr)
                device.DeallocRenderSurface(surface->realSurface);
            // The proxy is raw memory freed with its label, not a deleted object like a buffer
            // proxy, and nothing later in the stream may name it.
            VELTO_FREE(kMemGfxDevice, surface);
            break;
        }
        case kGfxCmd_WorkerAcquireThreadOwnership:
            device.AcquireThreadOwnership();
            SetRealGfxDeviceThread(CurrentThreadID());
            m_OwnsDevice.store(true, std::memory_order_release);
            // A client waiting for this goes on only when the device is bound here and the flag
            // says so.
            m_Reply.Signal();
            break;
        case kGfxCmd_WorkerReleaseThreadOwnership:
            device.ReleaseThreadOwnership();
            m_OwnsDevice.store(false, std::memory_order_release);
            // From this reply on another thread may bind the device, so the worker has to have let
            // go of it before.
            m_Reply.Signal();
            break;
        case kGfxCmd_DestroyGpuProgram: device.DestroyGpuProgram(WorkerReadA8<GpuProgram*>(stream)); break;
        case kGfxCmd_ProcessGpuProgramRequests: ProcessGpuProgramRequests(); break;
        case kGfxCmd_SetStereoMatrix:
        {
            const int32_t eye = WorkerRead<int32_t>(stream);
            const int32_t kind = WorkerRead<int32_t>(stream);
            const Matrix4x4f* matrix = static_cast<const Matrix4x4f*>(WorkerReadBlock(stream, sizeof(Matrix4x4f), 4));
            device.SetStereoMatrix(eye, kind, *matrix);
            break;
        }
        case kGfxCmd_SetStereoViewport:
        case kGfxCmd_SetStereoScissor:
        {
            const int32_t eye = WorkerRead<int32_t>(stream);
            const RectInt rect = WorkerRead<RectInt>(stream);
            if (id == kGfxCmd_SetStereoViewport)
                device.SetStereoViewport(eye, rect);
            else
                device.SetStereoScissor(eye, rect);
            break;
        }
        case kGfxCmd_SetStereoConstantBuffers:
        {
            struct Block { int32_t a1, a2, a3, pad; int64_t a4; };
            const Block block = WorkerReadA8<Block>(stream);
            device.SetStereoConstantBuffers(block.a1, block.a2, block.a3);
            break;
        }
        case kGfxCmd_SuspendSinglePassStereo: device.SuspendSinglePassStereo(); break;
        case kGfxCmd_ResumeSinglePassStereo: device.ResumeSinglePassStereo(); break;
        case kGfxCmd_SetSinglePassStereo: device.SetSinglePassStereo(WorkerRead<int32_t>(stream)); break;
        case kGfxCmd_SetStereoTarget: device.SetStereoTarget(WorkerRead<int32_t>(stream)); break;
        case kGfxCmd_ResetStereoTarget: device.ResetStereoTarget(WorkerRead<int32_t>(stream)); break;
        case kGfxCmd_SetShaderPropertiesCopied:
        case kGfxCmd_SetShaderPropertiesShared:
        {
            const ShaderPropertySheet* sheet = WorkerReadA8<const ShaderPropertySheet*>(stream);
            if (id == kGfxCmd_SetShaderPropertiesCopied)
                device.SetShaderPropertiesCopied(*sheet);
            else
                device.SetShaderPropertiesShared(*sheet);
            // Drops the reference that came with the command. It must follow the device call,
            // since the sheet may be destroyed by it.
            sheet->Release();
            break;
        }
        case kGfxCmd_SetTextureSamplers:
        {
            const int32_t* header = static_cast<const int32_t*>(WorkerReadBlock(stream, 8, 4));
            const int32_t a1 = header[0];
            const int32_t count = header[1];
            GfxCommandBlockReader blocks(stream, m_BlockCopies);
            // Without samplers the payload holds no block, so none is read and the device gets
            // null.
            const GfxTextureSamplerBinding* samplers =
                count > 0 ? blocks.Get<GfxTextureSamplerBinding>(blocks.Read(sizeof(GfxTextureSamplerBinding) * size_t(count), 4)) : nullptr;
            device.SetTextureSamplers(a1, count, samplers);
            break;
        }
        case kGfxCmd_SetConstantBuffers:
        {
            const int64_t count = WorkerReadA8<int64_t>(stream);
            const uint64_t* current = nullptr;
            const uint64_t* wanted = nullptr;
            GfxCommandBlockReader blocks(stream, m_BlockCopies);
            // The two arrays are there only for a positive count; 2 buffers give 16 bytes of
            // current ids and 16 of wanted ones. The 32-bit value read in the call below is in the
            // payload in either case.
            if (count > 0)
            {
                const int currentBlock = blocks.Read(sizeof(uint64_t) * size_t(count), 8);
                const int wantedBlock = blocks.Read(sizeof(uint64_t) * size_t(count), 8);
                current = blocks.Get<uint64_t>(currentBlock);
                wanted = blocks.Get<uint64_t>(wantedBlock);
            }
            device.SetConstantBuffers(current, wanted, int(count), WorkerRead<int32_t>(stream));
            break;
        }
        case kGfxCmd_AddSetPassCallStat: device.AddSetPassCallStat(); break;
        case kGfxCmd_ReleaseAsyncCommandArg: device.ReleaseAsyncCommandArg(WorkerReadA8<GfxDeviceAsyncCommandArg*>(stream)); break;
        case kGfxCmd_SetColorSurfaceLoadStore:
        case kGfxCmd_SetDepthSurfaceLoadStore:
        {
            RenderSurfaceBase* surface = RealSurface(WorkerReadA8<RenderSurfaceBase*>(stream));
            // Taken as a number from 0 to 255, where WorkerReadFlag would reduce it to true or
            // false.
            const int arg = *static_cast<const uint8_t*>(WorkerReadBlock(stream, 1, 4));
            if (id == kGfxCmd_SetColorSurfaceLoadStore)
                device.SetColorSurfaceLoadStore(surface, arg);
            else
                device.SetDepthSurfaceLoadStore(surface, arg);
            stream.ReadReleaseData();
            break;
        }
        case kGfxCmd_ScaleRenderSurface:
        {
            RenderSurfaceBase* surface = RealSurface(WorkerReadA8<RenderSurfaceBase*>(stream));
            const float widthScale = WorkerRead<float>(stream);
            const float heightScale = WorkerRead<float>(stream);
            device.ScaleRenderSurface(surface, widthScale, heightScale);
            stream.ReadReleaseData();
            break;
        }
        case kGfxCmd_AliasRenderSurfaceTexture:
        {
            ThreadedRenderSurface* surface = WorkerReadA8<ThreadedRenderSurface*>(stream);
            TextureID texture;
            texture.id = WorkerRead<uint32_t>(stream);
            // As at creation, the client's settings are copied over before the device works on the
            // real record.
            WorkerCopyCommonSurfacePart(*surface);
            device.AliasRenderSurfaceTexture(surface->realSurface, texture);
            break;
        }
        case kGfxCmd_ResolveDepthIntoTexture:
        {
            struct Block { RenderSurfaceBase* a1; RenderSurfaceBase* a2; };
            const Block block = WorkerReadA8<Block>(stream);
            device.ResolveDepthIntoTexture(RealSurface(block.a1), RealSurface(block.a2));
            break;
        }
        case kGfxCmd_SetRenderTargetsAfterResolve:
        {
            struct Block { RenderSurfaceBase* surface; int32_t arg; int32_t pad; };
            const Block block = WorkerReadA8<Block>(stream);
            device.SetRenderTargetsAfterResolve(RealSurface(block.surface), block.arg);
            break;
        }
        case kGfxCmd_GenerateMips: device.GenerateMips(RealSurface(WorkerReadA8<RenderSurfaceBase*>(stream))); break;
        case kGfxCmd_AliasRenderSurface:
        {
            // The destination comes first in the stream, the source second.
            RenderSurfaceBase* destination = WorkerReadA8<RenderSurfaceBase*>(stream);
            RenderSurfaceBase* source = WorkerReadA8<RenderSurfaceBase*>(stream);
            device.AliasRenderSurface(RealSurface(destination), RealSurface(source));
            break;
        }
        case kGfxCmd_RegisterNativeTexture:
        {
            struct Block { int32_t id; int32_t pad; int64_t native; int32_t a3; int32_t pad2; };
            const Block block = WorkerReadA8<Block>(stream);
            TextureID texture;
            texture.id = uint32_t(block.id);
            device.RegisterNativeTexture(texture, intptr_t(block.native));
            break;
        }
        case kGfxCmd_UnregisterNativeTexture:
        {
            TextureID texture;
            texture.id = WorkerRead<uint32_t>(stream);
            device.UnregisterNativeTexture(texture);
            break;
        }
        case kGfxCmd_CopyTexture:
        {
            const uint32_t* ids = static_cast<const uint32_t*>(WorkerReadBlock(stream, 8, 4));
            TextureID source, destination;
            source.id = ids[0];
            destination.id = ids[1];
            device.CopyTexture(source, destination);
            break;
        }
        case kGfxCmd_CopyTextureElementMip:
        {
            int32_t a[8];
            std::memcpy(a, WorkerReadBlock(stream, sizeof(a), 4), sizeof(a));
            TextureID source, destination;
            // The source takes a[0] to a[2] and the destination a[3] to a[5].
            source.id = uint32_t(a[0]);
            destination.id = uint32_t(a[3]);
            device.CopyTextureElementMip(source, a[1], a[2], destination, a[4], a[5]);
            break;
        }
        case kGfxCmd_CopyTextureRegion:
        {
            int32_t a[14];
            std::memcpy(a, WorkerReadBlock(stream, sizeof(a), 4), sizeof(a));
            TextureID source, destination;
            // Seven values describe the source, a[0] to a[6], and the destination starts at a[7].
            source.id = uint32_t(a[0]);
            destination.id = uint32_t(a[7]);
            device.CopyTextureRegion(source, a[1], a[2], a[3], a[4], a[5], a[6], destination, a[8], a[9], a[10], a[11]);
            break;
        }
        case kGfxCmd_ResetFrameStats: device.ResetFrameStats(); break;
        case kGfxCmd_BeginFrameStats: device.BeginFrameStats(); break;
        case kGfxCmd_EndFrameStats: device.EndFrameStats(); break;
        case kGfxCmd_SaveDrawStats: device.SaveDrawStats(); break;
        case kGfxCmd_RestoreDrawStats: device.RestoreDrawStats(); break;
        case kGfxCmd_SetGlobalDepthBias:
        {
            const float bias = WorkerRead<float>(stream);
            const float slopeBias = WorkerRead<float>(stream);
            device.SetGlobalDepthBias(bias, slopeBias);
            break;
        }
        case kGfxCmd_SetTextureName:
        {
            const int32_t* header = static_cast<const int32_t*>(WorkerReadBlock(stream, 8, 4));
            TextureID texture;
            texture.id = uint32_t(header[0]);
            const int32_t length = header[1];
            GfxCommandBlockReader blocks(stream, m_BlockCopies);
            // The device gets a bare character pointer without the length, so the written block
            // has to include the terminating zero.
            device.SetTextureName(texture, blocks.Get<char>(blocks.Read(size_t(length), 4)));
            break;
        }
        case kGfxCmd_SetRenderSurfaceName:
        case kGfxCmd_SetBufferName:
        case kGfxCmd_SetGpuProgramName:
        {
            // The id decides what the pointer is: surfaces and buffers are proxies to be resolved,
            // while a GpuProgram pointer is used directly.
            struct Block { void* object; int32_t length; int32_t pad; };
            const Block block = WorkerReadA8<Block>(stream);
            GfxCommandBlockReader blocks(stream, m_BlockCopies);
            const char* name = blocks.Get<char>(blocks.Read(size_t(block.length), 4));
            if (id == kGfxCmd_SetRenderSurfaceName)
                device.SetRenderSurfaceName(RealSurface(static_cast<RenderSurfaceBase*>(block.object)), name);
            else if (id == kGfxCmd_SetBufferName)
                device.SetBufferName(WorkerRealBuffer(static_cast<GfxBuffer*>(block.object)), name);
            else
                device.SetGpuProgramName(static_cast<GpuProgram*>(block.object), name);
            break;
        }
        case kGfxCmd_IssuePluginEvent:
        {
            GfxPluginRenderEvent* callback = WorkerReadA8<GfxPluginRenderEvent*>(stream);
            device.IssuePluginEvent(callback, WorkerRead<int32_t>(stream));
            break;
        }
        case kGfxCmd_ExecuteCommandBufferMarker: device.ExecuteCommandBufferMarker(WorkerRead<int32_t>(stream)); break;
        case kGfxCmd_SetRandomWriteTargetTexture:
        {
            const int32_t index = WorkerRead<int32_t>(stream);
            TextureID texture;
            texture.id = WorkerRead<uint32_t>(stream);
            device.SetRandomWriteTargetTexture(index, texture);
            break;
        }
        case kGfxCmd_SetRandomWriteTargetBuffer:
        {
            const int32_t index = WorkerRead<int32_t>(stream);
            ComputeBufferID buffer;
            buffer.id = WorkerRead<uint32_t>(stream);
            device.SetRandomWriteTargetBuffer(index, buffer);
            break;
        }
        case kGfxCmd_ClearRandomWriteTargets: device.ClearRandomWriteTargets(); break;
        case kGfxCmd_DrawNullGeometry:
        {
            const int32_t topology = WorkerRead<int32_t>(stream);
            const int32_t vertexCount = WorkerRead<int32_t>(stream);
            const int32_t instanceCount = WorkerRead<int32_t>(stream);
            device.DrawNullGeometry(GfxPrimitiveType(topology), vertexCount, instanceCount);
            break;
        }
        case kGfxCmd_AsyncUploadProcess:
        {
            const int32_t a1 = WorkerRead<int32_t>(stream);
            const int32_t a2 = WorkerRead<int32_t>(stream);
            const int32_t a3 = WorkerRead<int32_t>(stream);
            device.AsyncUploadProcess(a1, a2, a3);
            break;
        }
        case kGfxCmd_UploadTexture2DArray:
        {
            struct Block { int32_t id; int32_t pad; int64_t elementSize; int32_t a3, a4, elementCount, a6, a7, flags; };
            const Block block = WorkerReadA8<Block>(stream);
            // An element size of 4096 with 6 elements means 24576 bytes; a negative count reads as
            // 0 bytes.
            const size_t size = size_t(block.elementSize) * size_t(block.elementCount < 0 ? 0 : block.elementCount);
            const uint8_t* data = ReadBufferData(stream, size, (uint32_t(block.flags) & 1u) != 0);
            TextureID texture;
            texture.id = uint32_t(block.id);
            device.UploadTexture2DArray(texture, data, size_t(block.elementSize), block.a3, block.a4, block.elementCount, block.a6, block.a7, uint32_t(block.flags));
            ReleaseBufferData(stream);
            break;
        }
        case kGfxCmd_UploadTextureCubeArray:
        {
            struct Block { int32_t id; int32_t pad; int64_t faceSize; int32_t a3, cubeCount, a5, a6, flags, pad2; };
            const Block block = WorkerReadA8<Block>(stream);
            // The size is per face, so it is multiplied by 6: faces of 1024 bytes in 2 cubes make
            // 12288.
            const size_t size = size_t(block.faceSize) * size_t(block.cubeCount < 0 ? 0 : block.cubeCount) * 6;
            const uint8_t* data = ReadBufferData(stream, size, (uint32_t(block.flags) & 1u) != 0);
            TextureID texture;
            texture.id = uint32_t(block.id);
            device.UploadTextureCubeArray(texture, data, size_t(block.faceSize), block.a3, block.cubeCount, block.a5, block.a6, uint32_t(block.flags));
            ReleaseBufferData(stream);
            break;
        }
        case kGfxCmd_CreateSparseTexture:
        {
            struct Block { int32_t id, a2, a3, a4, a5, pad; int32_t* result; };
            const Block block = WorkerReadA8<Block>(stream);
            TextureID texture;
            texture.id = uint32_t(block.id);
            // Two integers are written through the caller's pointer, which must hold until the
            // reply below.
            device.CreateSparseTexture(texture, block.a2, block.a3, block.a4, block.a5, &block.result[0], &block.result[1]);
            m_Reply.Signal();
            break;
        }
        case kGfxCmd_UploadSparseTextureTile:
        {
            int32_t a[6];
            std::memcpy(a, WorkerReadBlock(stream, sizeof(a), 4), sizeof(a));
            // A size of 0 means that no data follows, and the device call is made with a null
            // pointer.
            const uint8_t* data = a[4] != 0 ? ReadBufferData(stream, size_t(uint32_t(a[4])), false) : nullptr;
            TextureID texture;
            texture.id = uint32_t(a[0]);
            device.UploadSparseTextureTile(texture, a[1], a[2], a[3], data, a[4], a[5]);
            if (a[4] != 0)
                ReleaseBufferData(stream);
            break;
        }
        case kGfxCmd_SetSurfaceResolveOptions:
        {
            RenderSurfaceBase* surface = RealSurface(WorkerReadA8<RenderSurfaceBase*>(stream));
            const int32_t a2 = WorkerRead<int32_t>(stream);
            const int32_t a3 = WorkerRead<int32_t>(stream);
            const int a4 = WorkerReadFlag(stream) ? 1 : 0;
            (void)WorkerRead<float>(stream);
            // The float before this is read and dropped: the device call does not take it, but the
            // next command starts behind it.
            device.SetSurfaceResolveOptions(surface, a2, a3, a4);
            stream.ReadReleaseData();
            break;
        }
        case kGfxCmd_SetSurfaceResolveOptionsDepth:
        {
            RenderSurfaceBase* surface = RealSurface(WorkerReadA8<RenderSurfaceBase*>(stream));
            const int a2 = *static_cast<const uint8_t*>(WorkerReadBlock(stream, 1, 4));
            const int32_t a3 = WorkerRead<int32_t>(stream);
            const int32_t a4 = WorkerRead<int32_t>(stream);
            const int a5 = *static_cast<const uint8_t*>(WorkerReadBlock(stream, 1, 4));
            (void)WorkerRead<float>(stream);
            device.SetSurfaceResolveOptionsDepth(surface, a2, a3, a4, a5);
            stream.ReadReleaseData();
            break;
        }
        case kGfxCmd_RegisterDynamicScaleManager:
            device.RegisterDynamicScaleManager(WorkerReadA8<DynamicScaleRecord*>(stream));
            stream.ReadReleaseData();
            break;
        case kGfxCmd_FinishDynamicVBOFrame: device.FinishDynamicVBOFrame(WorkerRead<uint32_t>(stream)); break;
        case kGfxCmd_DrawNullGeometryIndirect:
        {
            const int32_t topology = WorkerRead<int32_t>(stream);
            ComputeBufferID arguments;
            arguments.id = WorkerRead<uint32_t>(stream);
            device.DrawNullGeometryIndirect(GfxPrimitiveType(topology), arguments, WorkerRead<uint32_t>(stream));
            break;
        }
        case kGfxCmd_DrawIndexedNullGeometry:
        {
            const int32_t topology = WorkerRead<int32_t>(stream);
            // The pointer sits on the next 8-byte boundary behind the topology, so it needs
            // WorkerReadA8.
            GfxBuffer* indexBuffer = WorkerRealBuffer(WorkerReadA8<GfxBuffer*>(stream));
            const int32_t a3 = WorkerRead<int32_t>(stream);
            const int32_t a4 = WorkerRead<int32_t>(stream);
            const int32_t a5 = WorkerRead<int32_t>(stream);
            device.DrawIndexedNullGeometry(GfxPrimitiveType(topology), indexBuffer, a3, a4, a5);
            break;
        }
        case kGfxCmd_DrawIndexedNullGeometryIndirect:
        {
            const int32_t topology = WorkerRead<int32_t>(stream);
            GfxBuffer* indexBuffer = WorkerRealBuffer(WorkerReadA8<GfxBuffer*>(stream));
            ComputeBufferID arguments;
            arguments.id = WorkerRead<uint32_t>(stream);
            device.DrawIndexedNullGeometryIndirect(GfxPrimitiveType(topology), indexBuffer, arguments, WorkerRead<uint32_t>(stream));
            break;
        }
        case kGfxCmd_BeginRenderPass:
        {
            // The setup is rebuilt piece by piece: the number of subpasses, for each its input and
            // color index lists and a flag byte, then the attachments and the depth index. Each
            // list is preceded by its 64-bit length.
            RenderPassSetup setup;
            GfxCommandBlockReader blocks(stream, m_BlockCopies);
            setup.subpasses.resize(size_t(WorkerReadA8<int64_t>(stream)));
            for (RenderPassSubpass& subpass : setup.subpasses)
            {
                for (std::vector<int>* indices : {&subpass.inputAttachments, &subpass.colorAttachments})
                {
                    indices->resize(size_t(WorkerReadA8<int64_t>(stream)));
                    // A list of length 0 has no block behind its count.
                    if (!indices->empty())
                        blocks.ReadInto(indices->data(), sizeof(int32_t) * indices->size(), 4);
                }
                subpass.flags = *static_cast<const uint8_t*>(WorkerReadBlock(stream, 1, 4));
            }
            setup.attachments.resize(size_t(WorkerReadA8<int64_t>(stream)));
            // The attachments arrive as raw bytes with client surfaces in them; the loop below
            // replaces those.
            if (!setup.attachments.empty())
                blocks.ReadInto(static_cast<void*>(setup.attachments.data()), sizeof(RenderPassAttachment) * setup.attachments.size(), 8);
            setup.depthAttachment = WorkerRead<int32_t>(stream);
            for (RenderPassAttachment& attachment : setup.attachments)
            {
                // Kept because the resolve link has to be read from the client surface after
                // attachment.surface was overwritten.
                RenderSurfaceBase* client = attachment.surface;
                attachment.surface = RealSurface(client);
                if (attachment.surface != nullptr)
                    attachment.surface->resolveSurface = RealSurface(client->resolveSurface);
            }
            device.BeginRenderPass(setup);
            stream.ReadReleaseData();
            break;
        }
        case kGfxCmd_NextSubPass:
            device.NextSubPass();
            stream.ReadReleaseData();
            break;
        case kGfxCmd_EndRenderPass:
            device.EndRenderPass();
            stream.ReadReleaseData();
            break;
        case kGfxCmd_ImmediateVertex:
        case kGfxCmd_ImmediateNormal:
        case kGfxCmd_ImmediateTexCoordAll:
        {
            float v[3];
            std::memcpy(v, WorkerReadBlock(stream, sizeof(v), 4), sizeof(v));
            if (id == kGfxCmd_ImmediateVertex)
                device.ImmediateVertex(v[0], v[1], v[2]);
            else if (id == kGfxCmd_ImmediateNormal)
                device.ImmediateNormal(v[0], v[1], v[2]);
            else
                device.ImmediateTexCoordAll(v[0], v[1], v[2]);
            break;
        }
        case kGfxCmd_ImmediateColor:
        {
            float v[4];
            std::memcpy(v, WorkerReadBlock(stream, sizeof(v), 4), sizeof(v));
            device.ImmediateColor(v[0], v[1], v[2], v[3]);
            break;
        }
        case kGfxCmd_ImmediateTexCoord:
        {
            const int32_t unit = WorkerRead<int32_t>(stream);
            float v[3];
            std::memcpy(v, WorkerReadBlock(stream, sizeof(v), 4), sizeof(v));
            device.ImmediateTexCoord(unit, v[0], v[1], v[2]);
            break;
        }
        case kGfxCmd_ImmediateBegin:
        {
            const int32_t type = WorkerRead<int32_t>(stream);
            device.ImmediateBegin(GfxPrimitiveType(type), WorkerRead<uint32_t>(stream));
            break;
        }
        case kGfxCmd_ImmediateEnd: device.ImmediateEnd(); break;
        case kGfxCmd_SetBackBufferColorDepthSurface:
        {
            RenderSurfaceBase* color = WorkerReadA8<RenderSurfaceBase*>(stream);
            RenderSurfaceBase* depth = WorkerReadA8<RenderSurfaceBase*>(stream);
            device.SetBackBufferColorDepthSurface(RealSurface(color), RealSurface(depth));
            break;
        }
        case kGfxCmd_SetActiveContext:
        case kGfxCmd_SetActiveDisplay:
        {
            void* context = nullptr;
            int32_t display = 0;
            if (id == kGfxCmd_SetActiveContext)
                context = WorkerReadA8<void*>(stream);
            else
                display = WorkerRead<int32_t>(stream);
            ThreadedRenderSurface* color = WorkerReadA8<ThreadedRenderSurface*>(stream);
            ThreadedRenderSurface* depth = WorkerReadA8<ThreadedRenderSurface*>(stream);
            if (id == kGfxCmd_SetActiveContext)
                device.SetActiveContext(context);
            else
                (void)device.SetActiveDisplay(display);
            // Asked for after the switch, because the back buffer surfaces may be others now; the
            // client's two proxies are pointed at them.
            color->realSurface = device.GetBackBufferColorSurface();
            depth->realSurface = device.GetBackBufferDepthSurface();
            // Only the context switch is answered; a display switch sends no reply.
            if (id == kGfxCmd_SetActiveContext)
                m_Reply.Signal();
            break;
        }
        case kGfxCmd_CallDisplayList: ExecuteCallDisplayList(stream); break;
        // Ends just the loop that runs this stream; RunCommandLoop then makes the outer stream
        // current again.
        case kGfxCmd_DisplayListEnd: return 1;
        case kGfxCmd_NestedStreamEnd: return 1;
        default:
            // The second handler sees only ids the first one refused, so a handler that returns
            // false must not have read from the payload.
            if (ExecuteGeometryCommand(id, stream) || ExecuteComputeCommand(id, stream))
                break;
            // A command of the table whose writer this client does not have yet: its payload is
            // unknown here, so it is reported and skipped like an id outside the table.
            ReportUnhandledCommand(int(id), stream);
            // This also drops complete commands behind it that are already published.
            stream.ReadSkipToPublishedWritePosition();
            break;
    }
    return 0;
}
