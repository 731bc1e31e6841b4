#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandBlocks.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandWriter.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
    std::atomic<int64_t> s_ClientQueueWaitNanoseconds{0};
    thread_local std::chrono::steady_clock::time_point s_ClientQueueWaitStart;

    void ClientAccumulateQueueWait(bool waiting)
    {
        const auto now = std::chrono::steady_clock::now();
        if (waiting)
            s_ClientQueueWaitStart = now;
        else
            s_ClientQueueWaitNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(now - s_ClientQueueWaitStart).count();
    }

    // The main queue publishes what it holds before it waits for room, so that a worker waiting
    // for data always sees everything the writer is blocked behind.
    class ClientMainQueue : public ThreadedStreamBuffer
    {
    public:
        ClientMainQueue(uint32_t size, MemLabelId label) : ThreadedStreamBuffer(kModeThreaded, size, label) {}
        void HandleWriteOverflow(uint32_t& position, uint32_t& end) override
        {
            WriteSubmitData();
            ThreadedStreamBuffer::HandleWriteOverflow(position, end);
        }
    };

    RenderSurfaceBase* ClientRealSurface(RenderSurfaceBase* surface) { return GfxDeviceWorker::RealSurface(surface); }

    // While the base keeps the client's own state it may call other virtual operations (the
    // view-projection product, the applied scissor, the stereo matrices); those only update the
    // client's state: the real device makes the same calls itself.
    struct ClientBaseUpdate
    {
        explicit ClientBaseUpdate(bool& flag) : m_Flag(flag), m_Outer(flag) { flag = true; }
        ~ClientBaseUpdate() { m_Flag = m_Outer; }
        bool& m_Flag;
        bool m_Outer;
    };
}

double GetGfxCommandQueueWaitTime() { return double(s_ClientQueueWaitNanoseconds.load()) * 1e-9; }

GfxDeviceClient::GfxDeviceClient(MemLabelId label, int flags, uint32_t queueSize, int threadingMode)
    : GfxDevice(label), m_Threaded(threadingMode != kGfxThreadingModeNonThreadedClient), m_Serialize(m_Threaded), m_NoWorker((flags & 1) != 0)
{
    MarkRenderStateDirty();
    if (m_Threaded)
    {
        m_Contexts[0].stream = VELTO_NEW(ClientMainQueue, kMemGfxThread, queueSize, label);
        if (!m_NoWorker)
            m_Contexts[0].stream->SetWriterWaitHook(&ClientAccumulateQueueWait);
    }
    m_Contexts[1].stream = VELTO_NEW(ThreadedStreamBuffer, kMemGfxThread, ThreadedStreamBuffer::kModeGrowable, 0, label);
    m_CurrentContext = &m_Contexts[0];
    m_CurrentStream = m_Contexts[0].stream;

    Matrix4x4f identity;
    identity.SetIdentity();
    m_WorldMatrix = identity;
    m_ProjectionMatrix = identity;
    m_WorldViewMatrix = identity;
    for (int index : {int(kShaderMatView), int(kShaderMatProj), int(kShaderMatViewProj)})
        m_BuiltinParamValues.matrices[index] = identity;

    if (!m_NoWorker)
        m_Worker = VELTO_NEW(GfxDeviceWorker, kMemGfxDevice, m_CurrentStream);

    // The back buffer's two records; their real surfaces come with the real device.
    for (int color = 1; color >= 0; --color)
    {
        ThreadedRenderSurface* surface = static_cast<ThreadedRenderSurface*>(GfxDevice::AllocRenderSurface(color != 0));
        surface->samples = 1;
        surface->dimension = 2;
        surface->isBackBuffer = 1;
        (color != 0 ? m_BackBufferColor : m_BackBufferDepth) = surface;
    }
    m_ActiveColor[0] = m_BackBufferColor;
    m_ActiveDepth = m_BackBufferDepth;
}

GfxDeviceClient::~GfxDeviceClient()
{
    // The wrapped scratch buffers are the real device's own: only the wrappers go.
    FreeScratchWrappers();
    ReleaseDeviceResources();
    if (m_Threaded && !m_NoWorker && m_RealDevice != nullptr && m_Worker != nullptr && m_Worker->HasThread())
    {
        m_CurrentStream = m_Contexts[0].stream;
        WriteCommand(kGfxCmd_Quit);
        WaitForReply();
    }
    for (RecordingContext& context : m_Contexts)
    {
        if (context.stream != nullptr)
            VELTO_DELETE(context.stream, kMemGfxThread);
        context.stream = nullptr;
    }
    m_CurrentStream = nullptr;
    if (m_Worker != nullptr)
        VELTO_DELETE(m_Worker, kMemGfxDevice);
    m_Worker = nullptr;
    m_RealDevice = nullptr;
    m_Declarations.Clear();
    for (auto& entry : m_BlendStates)
        VELTO_DELETE(entry.second, kMemGfxDevice);
    for (auto& entry : m_DepthStates)
        VELTO_DELETE(entry.second, kMemGfxDevice);
    for (auto& entry : m_StencilStates)
        VELTO_DELETE(entry.second, kMemGfxDevice);
    for (auto& entry : m_RasterStates)
        VELTO_DELETE(entry.second, kMemGfxDevice);
    GfxDevice::DeallocRenderSurface(m_BackBufferColor);
    GfxDevice::DeallocRenderSurface(m_BackBufferDepth);
    m_BackBufferColor = m_BackBufferDepth = nullptr;
}

void GfxDeviceClient::SetRealGfxDevice(GfxDevice* device)
{
    m_RealDevice = device;
    if (m_Worker != nullptr)
        m_Worker->SetRealDevice(device);
    ThreadedRenderSurface* color = static_cast<ThreadedRenderSurface*>(m_BackBufferColor);
    ThreadedRenderSurface* depth = static_cast<ThreadedRenderSurface*>(m_BackBufferDepth);
    if (device == nullptr)
    {
        m_Renderer = kGfxRendererNull;
        m_MaxBufferedFrames = 1;
        color->realSurface = depth->realSurface = nullptr;
        return;
    }
    m_Renderer = device->GetRenderer();
    m_MaxBufferedFrames = device->GetMaxBufferedFrames();
    m_RenderThreadJobQueue = device->GetRenderThreadJobQueue();
    WrapRealScratchBuffers();
    for (ThreadedRenderSurface* record : {color, depth})
    {
        RenderSurfaceBase* real = record == color ? device->GetBackBufferColorSurface() : device->GetBackBufferDepthSurface();
        record->realSurface = real;
        if (real != nullptr)
        {
            // The record answers size queries as the real back buffer would.
            record->textureID = real->textureID;
            record->width = real->width;
            record->height = real->height;
            record->samples = real->samples;
            record->flags = real->flags;
        }
        record->isColor = record == color ? 1 : 0;
        record->isBackBuffer = 1;
    }
}

void GfxDeviceClient::FreeScratchWrappers()
{
    if (!m_ScratchWrapped)
        return;
    for (GfxBuffer*& buffer : m_DefaultChannelBuffers)
    {
        if (buffer != nullptr)
            VELTO_DELETE(static_cast<ThreadedBuffer*>(buffer), kMemGfxThread);
        buffer = nullptr;
    }
    m_ScratchWrapped = false;
}

void GfxDeviceClient::WrapRealScratchBuffers()
{
    // A device whose scratch buffers are fixed hands out the same two buffers for good: the client
    // answers with proxies of exactly those, so that no scratch buffer of its own is ever made.
    if (!GetGraphicsCaps().hasZeroStrideVertexStreams)
        return;
    FreeScratchWrappers();
    for (int kind = 0; kind < 2; ++kind)
    {
        GfxBuffer*& slot = m_DefaultChannelBuffers[kind];
        if (slot != nullptr)
            DeleteBuffer(slot);
        slot = nullptr;
        int stride = 0;
        if (GfxBuffer* real = m_RealDevice->GetScratchBuffer(kind, 1, &stride))
        {
            ThreadedBuffer* proxy = VELTO_NEW(ThreadedBuffer, kMemGfxThread, real->GetDesc());
            proxy->realBuffer = real;
            slot = proxy;
        }
    }
    m_ScratchWrapped = true;
}

// ---- Recording ---------------------------------------------------------------------------------

void GfxDeviceClient::WriteCommand(GfxCommand id) { *static_cast<uint32_t*>(Stream().GetWriteDataPointer(4, 4)) = id; }

void* GfxDeviceClient::Reserve(size_t size, uint32_t alignment) { return Stream().GetWriteDataPointer(uint32_t(size), alignment); }

void* GfxDeviceClient::WriteBlock(const void* data, size_t size, uint32_t alignment) { return WriteGfxCommandBlock(Stream(), data, size, alignment); }

void GfxDeviceClient::SubmitCommands(bool wake)
{
    if (!wake)
        return Stream().WriteSubmitDataBatched(kGfxClientPublishBytes);
    Stream().WriteSubmitData();
    Stream().SendWriteSignal();
}

void GfxDeviceClient::WaitForReply()
{
    SubmitCommands(true);
    m_Worker->GetReplySemaphore().WaitForSignal();
}

void GfxDeviceClient::WriteBufferData(const void* data, size_t size, bool byPointer)
{
    ThreadedStreamBuffer& stream = Stream();
    if (byPointer)
    {
        WriteA8(data);
        SubmitCommands(true);
        return;
    }
    if (size > stream.GetMaxInPlaceSize())
    {
        stream.WriteStreamingData(data, uint32_t(size), 0, 4, kGfxStreamPieceSize);
        return;
    }
    SubmitCommands();
    if (size != 0)
        std::memcpy(Reserve(size, 4), data, size);
    SubmitCommands();
}

GfxBuffer* GfxDeviceClient::RealBuffer(GfxBuffer* buffer) const { return buffer != nullptr ? static_cast<ThreadedBuffer*>(buffer)->realBuffer : nullptr; }

VertexDeclaration* GfxDeviceClient::RealDeclaration(VertexDeclaration* declaration)
{
    ThreadedVertexDeclaration* proxy = static_cast<ThreadedVertexDeclaration*>(declaration);
    if (proxy == nullptr)
        return nullptr;
    if (proxy->realDeclaration == nullptr)
        proxy->realDeclaration = m_RealDevice->GetVertexDeclaration(*reinterpret_cast<const VertexChannelsInfo*>(proxy->layout));
    return proxy->realDeclaration;
}

void GfxDeviceClient::WriteMatrix(GfxCommand id, const Matrix4x4f& matrix)
{
    WriteFixedGfxCommand(Stream(), id, GfxAt4(matrix));
}

// ---- State -------------------------------------------------------------------------------------

void GfxDeviceClient::InvalidateState()
{
    MarkRenderStateDirty();
    if (!m_Serialize)
        return m_RealDevice->InvalidateState();
    WriteCommand(kGfxCmd_InvalidateState);
}

void GfxDeviceClient::SetMaxBufferedFrames(int frames)
{
    {
        ClientBaseUpdate inside(m_InsideBaseUpdate);
        GfxDevice::SetMaxBufferedFrames(frames);
    }
    if (m_InsideBaseUpdate)
        return;
    if (!m_Serialize)
        return m_RealDevice->SetMaxBufferedFrames(frames);
    WriteCommand(kGfxCmd_SetMaxBufferedFrames);
    Write(int32_t(frames));
}

void GfxDeviceClient::Clear(int clearFlags, const float color[4], float depth, uint32_t stencil)
{
    if (!m_Serialize)
        return m_RealDevice->Clear(clearFlags, color, depth, stencil);
    WriteCommand(kGfxCmd_Clear);
    struct Block { uint32_t flags; float color[4]; float depth; int32_t stencil; };
    Block block{uint32_t(clearFlags), {color[0], color[1], color[2], color[3]}, depth, int32_t(stencil)};
    Write(block);
    SubmitCommands();
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool invert)
{
    if (m_State.invertProjection == invert)
        return;
    {
        ClientBaseUpdate inside(m_InsideBaseUpdate);
        GfxDevice::SetInvertProjectionMatrix(invert);
    }
    if (!m_Serialize)
        return m_RealDevice->SetInvertProjectionMatrix(invert);
    WriteCommand(kGfxCmd_SetInvertProjectionMatrix);
    Write(int32_t(invert ? 1 : 0));
}

void GfxDeviceClient::BlendBarrier()
{
    if (!m_Serialize)
        return m_RealDevice->BlendBarrier();
    WriteCommand(kGfxCmd_BlendBarrier);
}

namespace
{
    // One client record per descriptor; the first sight writes its creation command.
    template<class Map, class Record, class Descriptor, class CreateReal>
    Record* ClientInternState(Map& map, const Descriptor& descriptor, bool& isNew, CreateReal)
    {
        auto found = map.find(descriptor);
        if (found != map.end())
        {
            isNew = false;
            return found->second;
        }
        Record* record = VELTO_NEW(Record, kMemGfxDevice);
        record->descriptor = descriptor;
        map.emplace(descriptor, record);
        isNew = true;
        return record;
    }
}

#define VELTO_CLIENT_CREATE_STATE(Kind, Command)                                                              \
    bool isNew = false;                                                                                       \
    Threaded##Kind##State* record = ClientInternState<decltype(m_##Kind##States), Threaded##Kind##State>(     \
        m_##Kind##States, state, isNew, 0);                                                                   \
    if (isNew)                                                                                                \
    {                                                                                                         \
        if (!m_Serialize)                                                                                     \
            record->realState = m_RealDevice->Create##Kind##State(state);                                     \
        else                                                                                                  \
        {                                                                                                     \
            WriteCommand(Command);                                                                            \
            WriteA8(record);                                                                                  \
            SubmitCommands();                                                                                 \
        }                                                                                                     \
    }                                                                                                         \
    return reinterpret_cast<const Device##Kind##State*>(record);

const DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state) { VELTO_CLIENT_CREATE_STATE(Blend, kGfxCmd_CreateBlendState) }
const DeviceDepthState* GfxDeviceClient::CreateDepthState(GfxDepthState state) { VELTO_CLIENT_CREATE_STATE(Depth, kGfxCmd_CreateDepthState) }
const DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state) { VELTO_CLIENT_CREATE_STATE(Stencil, kGfxCmd_CreateStencilState) }
const DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state) { VELTO_CLIENT_CREATE_STATE(Raster, kGfxCmd_CreateRasterState) }
#undef VELTO_CLIENT_CREATE_STATE

void GfxDeviceClient::SetBlendState(const DeviceBlendState* state)
{
    const ThreadedBlendState* record = reinterpret_cast<const ThreadedBlendState*>(state);
    if (!m_Serialize)
        return m_RealDevice->SetBlendState(record != nullptr ? record->realState : nullptr);
    WriteFixedGfxCommand(Stream(), kGfxCmd_SetBlendState, GfxAt8(record));
}

void GfxDeviceClient::SetRasterState(const DeviceRasterState* state)
{
    const ThreadedRasterState* record = reinterpret_cast<const ThreadedRasterState*>(state);
    if (!m_Serialize)
        return m_RealDevice->SetRasterState(record != nullptr ? record->realState : nullptr);
    WriteFixedGfxCommand(Stream(), kGfxCmd_SetRasterState, GfxAt8(record));
}

void GfxDeviceClient::SetDepthState(const DeviceDepthState* state)
{
    const ThreadedDepthState* record = reinterpret_cast<const ThreadedDepthState*>(state);
    if (!m_Serialize)
        return m_RealDevice->SetDepthState(record != nullptr ? record->realState : nullptr);
    WriteFixedGfxCommand(Stream(), kGfxCmd_SetDepthState, GfxAt8(record));
}

void GfxDeviceClient::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    const ThreadedStencilState* record = reinterpret_cast<const ThreadedStencilState*>(state);
    m_StencilRef = stencilRef;
    if (!m_Serialize)
        return m_RealDevice->SetStencilState(record != nullptr ? record->realState : nullptr, stencilRef);
    const int32_t reference = stencilRef;
    WriteFixedGfxCommand(Stream(), kGfxCmd_SetStencilState, GfxAt8(record), GfxAt4(reference));
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
    if (!m_Serialize)
        return m_RealDevice->SetSRGBWrite(enable);
    WriteCommand(kGfxCmd_SetSRGBWrite);
    Write(int32_t(enable ? 1 : 0));
}

void GfxDeviceClient::SetUserBackfaceMode(bool enable)
{
    m_State.userBackface = enable;
    if (!m_Serialize)
        return m_RealDevice->SetUserBackfaceMode(enable);
    WriteCommand(kGfxCmd_SetUserBackfaceMode);
    Write(int32_t(enable ? 1 : 0));
}

void GfxDeviceClient::SetForceCullMode(int cullMode)
{
    m_State.forceCullMode = cullMode;
    if (!m_Serialize)
        return m_RealDevice->SetForceCullMode(cullMode);
    WriteCommand(kGfxCmd_SetForceCullMode);
    Write(int32_t(cullMode));
}

void GfxDeviceClient::SetWireframe(bool wire)
{
    m_Wireframe = wire;
    if (!m_Serialize)
        return m_RealDevice->SetWireframe(wire);
    WriteCommand(kGfxCmd_SetWireframe);
    Write(int32_t(wire ? 1 : 0));
}

// ---- Transforms --------------------------------------------------------------------------------

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    if (m_InsideBaseUpdate || !m_Serialize)
    {
        {
            ClientBaseUpdate inside(m_InsideBaseUpdate);
            GfxDevice::SetWorldMatrix(matrix);
        }
        if (m_InsideBaseUpdate)
            return;
        return m_RealDevice->SetWorldMatrix(matrix);
    }
    // Every draw's call: the command, then the kept world matrix, which is all the base's own
    // SetWorldMatrix keeps.
    WriteFixedGfxCommand(Stream(), kGfxCmd_SetWorldMatrix, GfxAt4(matrix));
    m_WorldMatrix = matrix;
    m_WorldViewDirty = true;
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    {
        ClientBaseUpdate inside(m_InsideBaseUpdate);
        GfxDevice::SetViewMatrix(matrix);
    }
    if (m_InsideBaseUpdate)
        return;
    if (!m_Serialize)
        return m_RealDevice->SetViewMatrix(matrix);
    WriteMatrix(kGfxCmd_SetViewMatrix, matrix);
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    {
        ClientBaseUpdate inside(m_InsideBaseUpdate);
        GfxDevice::SetProjectionMatrix(matrix);
    }
    if (m_InsideBaseUpdate)
        return;
    if (!m_Serialize)
        return m_RealDevice->SetProjectionMatrix(matrix);
    WriteMatrix(kGfxCmd_SetProjectionMatrix, matrix);
}

void GfxDeviceClient::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    if (m_InsideBaseUpdate)
        return;
    if (!m_Serialize)
        return m_RealDevice->UpdateViewProjectionMatrix();
    WriteCommand(kGfxCmd_UpdateViewProjectionMatrix);
}

void GfxDeviceClient::SetStereoActiveEye(int eyeMask)
{
    if (GetStereoActiveEye() == eyeMask)
        return;
    {
        ClientBaseUpdate inside(m_InsideBaseUpdate);
        GfxDevice::SetStereoActiveEye(eyeMask);
    }
    if (m_InsideBaseUpdate)
        return;
    if (!m_Serialize)
        return m_RealDevice->SetStereoActiveEye(eyeMask);
    WriteCommand(kGfxCmd_SetStereoActiveEye);
    Write(int32_t(eyeMask));
}

void GfxDeviceClient::SetBackfaceMode(bool clockwise)
{
    if (!m_Serialize)
        return m_RealDevice->SetBackfaceMode(clockwise);
    WriteCommand(kGfxCmd_SetBackfaceMode);
    *static_cast<uint8_t*>(Reserve(1, 4)) = clockwise ? 1 : 0;
}

// ---- Viewport, scissor, textures, programs -----------------------------------------------------

void GfxDeviceClient::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    if (m_InsideBaseUpdate)
        return;
    if (!m_Serialize)
        return m_RealDevice->SetViewport(rect);
    WriteFixedGfxCommand(Stream(), kGfxCmd_SetViewport, GfxAt4(rect));
}

void GfxDeviceClient::SetScissorRect(const RectInt& rect)
{
    m_Scissor = rect;
    m_ScissorState = 1;
    if (m_InsideBaseUpdate)
        return;
    if (!m_Serialize)
        return m_RealDevice->SetScissorRect(rect);
    GfxCommandWriter command(Stream(), kGfxCmd_SetScissorRect, GfxCommandWriter::Room(sizeof(RectInt)));
    command.Write(rect);
}

void GfxDeviceClient::DisableScissor()
{
    m_ScissorState = 0;
    if (m_InsideBaseUpdate)
        return;
    if (!m_Serialize)
        return m_RealDevice->DisableScissor();
    WriteCommand(kGfxCmd_DisableScissor);
}

void GfxDeviceClient::SetTextures(int shaderStage, int count, const GfxTextureBinding* bindings)
{
    if (!m_Serialize)
        return m_RealDevice->SetTextures(shaderStage, count, bindings);
    WriteCommand(kGfxCmd_SetTextures);
    int32_t* header = static_cast<int32_t*>(Reserve(8, 4));
    header[0] = shaderStage;
    header[1] = count;
    if (count > 0)
        WriteBlock(bindings, sizeof(GfxTextureBinding) * size_t(count), 4);
}

void GfxDeviceClient::SetTextureParams(TextureID texture, const GfxTextureSamplingParams& params)
{
    if (!m_Serialize)
        return m_RealDevice->SetTextureParams(texture, params);
    WriteCommand(kGfxCmd_SetTextureParams);
    Write(texture.id);
    Write(params);
}

void GfxDeviceClient::SetShaderPropertiesCopied(const ShaderPropertySheet& properties)
{
    if (!m_Serialize)
        return m_RealDevice->SetShaderPropertiesCopied(properties);
    if (properties.GetPropertyCount() == 0)
        return;
    // The worker reads a copy of the sheet as it is now and drops it after the call.
    ShaderPropertySheet* copy = VELTO_NEW(ShaderPropertySheet, kMemGfxThread, properties, kMemGfxThread);
    WriteCommand(kGfxCmd_SetShaderPropertiesCopied);
    WriteA8(copy);
}

GpuProgram* GfxDeviceClient::CreateGpuProgram(int programType, const void* source, int* outResult)
{
    if (!m_Threaded || IsRealGfxDeviceThread() || m_Worker == nullptr || !m_Worker->HasThread())
        return m_RealDevice->CreateGpuProgram(programType, source, outResult);
    GpuProgram* program = nullptr;
    GpuProgramCreateRequest* request = VELTO_NEW(GpuProgramCreateRequest, kMemTempJobAlloc);
    request->programType = programType;
    request->source = source;
    request->outResult = outResult;
    request->resultSlot = &program;
    m_Worker->QueueGpuProgramRequest(request);
    // Through the main queue even while a display list is recorded.
    ThreadedStreamBuffer& queue = *m_Contexts[0].stream;
    *static_cast<uint32_t*>(queue.GetWriteDataPointer(4, 4)) = kGfxCmd_ProcessGpuProgramRequests;
    queue.WriteSubmitData();
    queue.SendWriteSignal();
    request->done.WaitForSignal();
    VELTO_DELETE(request, kMemTempJobAlloc);
    return program;
}

void GfxDeviceClient::SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const ShaderPropertySheet* properties)
{
    RecordingContext& context = *m_CurrentContext;
    GpuProgramStageRecord records[kShaderStageCount];
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        context.stageActive[stage] = false;
        records[stage].program = programs[stage];
        records[stage].parameters = programs[stage] != nullptr ? parameters[stage] : nullptr;
    }
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        const GpuProgram* program = programs[stage];
        if (program == nullptr)
            continue;
        if (program->m_StageWord == 6)
            context.stageActive[kShaderVertex] = context.stageActive[kShaderFragment] = true;
        else if (program->m_StageWord - 1 == stage)
            context.stageActive[stage] = true;
    }
    context.shadersSet = true;

    // The values are packed here from the sheet and this device's built-in values, as the real
    // device would have packed them at this point of the frame.
    ParameterLookupContext lookup;
    lookup.first = properties;
    lookup.builtins = &m_BuiltinParamValues;
    // While recording, the values that did not come from the draw's own sheet are noted so that each
    // replay can write its own.
    const bool recording = m_RecordingDepth != 0;
    lookup.patches = recording ? &m_PatchScratch : nullptr;
    GpuProgram* outPrograms[kShaderStageCount];
    const GpuProgramParameters* outParameters[kShaderStageCount];
    const uint8_t* values[kShaderStageCount];
    m_ValueScratch.clear();
    WriteStageValueStreams(m_ValueScratch, outPrograms, outParameters, values, records, lookup);
    if (!m_Serialize)
    {
        if (m_RealDevice->IsThreadable())
            static_cast<GfxThreadableDevice*>(m_RealDevice)->SetShadersThreadable(outPrograms, outParameters, values);
        else
            m_RealDevice->SetShadersMainThread(programs, parameters, properties);
        return;
    }
    WriteCommand(kGfxCmd_SetShadersThreadable);
    struct Block { GpuProgram* programs[kShaderStageCount]; const GpuProgramParameters* parameters[kShaderStageCount]; };
    Block block;
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        block.programs[stage] = outPrograms[stage];
        block.parameters[stage] = outParameters[stage];
    }
    WriteA8(block);
    size_t streamOffsets[kShaderStageCount] = {};
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        if (outPrograms[stage] == nullptr)
            continue;
        // Each stage's stream runs to the next stage's start (or the end of the scratch).
        size_t end = m_ValueScratch.size();
        for (int next = stage + 1; next < kShaderStageCount; ++next)
            if (values[next] != nullptr)
            {
                end = size_t(values[next] - m_ValueScratch.data());
                break;
            }
        const uint32_t size = uint32_t(end - size_t(values[stage] - m_ValueScratch.data()));
        Write(size);
        if (size != 0)
        {
            void* place = WriteBlock(values[stage], size, 4);
            if (recording && place != nullptr)
                streamOffsets[stage] = size_t(static_cast<const uint8_t*>(place) - static_cast<const uint8_t*>(Stream().GetBuffer()));
        }
    }
    if (recording)
        AddRecordedValuePatches(values, streamOffsets);
    SubmitCommands();
}

bool GfxDeviceClient::IsShaderActive(int shaderStage) const
{
    return shaderStage >= 0 && shaderStage < kShaderStageCount && m_CurrentContext->stageActive[shaderStage];
}

void GfxDeviceClient::DestroySubProgram(void* subProgram)
{
    if (!m_Serialize)
        return m_RealDevice->DestroySubProgram(subProgram);
    m_CurrentContext->notReplayable = true;
    WriteCommand(kGfxCmd_DestroySubProgram);
    WriteA8(subProgram);
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    if (!m_Threaded || IsRealGfxDeviceThread())
        return m_RealDevice->DestroyGpuProgram(program);
    m_CurrentContext->notReplayable = true;
    WriteCommand(kGfxCmd_DestroyGpuProgram);
    WriteA8(program);
    SubmitCommands();
}

void GfxDeviceClient::UpdateConstantBuffer(int bufferID, const void* data, int size)
{
    if (!m_Serialize)
        return m_RealDevice->UpdateConstantBuffer(bufferID, data, size);
    WriteCommand(kGfxCmd_UpdateConstantBuffer);
    WriteA8(int64_t(bufferID));
    // A buffer declared without contents (no data) travels with its size negated and no bytes.
    const bool declared = data == nullptr && size > 0;
    Write(int64_t(declared ? -int64_t(size) : int64_t(size)));
    if (size > 0 && !declared)
        WriteBufferData(data, size_t(size), false);
    if (size <= 0 || declared)
        SubmitCommands();
}

// ---- Buffers and draws -------------------------------------------------------------------------

GfxBuffer* GfxDeviceClient::CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t flags)
{
    ThreadedBuffer* buffer = VELTO_NEW(ThreadedBuffer, kMemGfxThread, desc);
    if (!m_Serialize)
    {
        buffer->realBuffer = m_RealDevice->CreateBuffer(desc, initialData, flags);
        return buffer;
    }
    WriteCommand(kGfxCmd_CreateBuffer);
    WriteA8(buffer);
    *static_cast<uint8_t*>(Reserve(1, 4)) = initialData != nullptr ? 1 : 0;
    Write(flags);
    if (initialData != nullptr)
        WriteBufferData(initialData, desc.size, (flags & 1u) != 0);
    SubmitCommands();
    return buffer;
}

void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags)
{
    if (!m_Serialize)
        return m_RealDevice->UpdateBuffer(RealBuffer(buffer), data, flags);
    WriteCommand(kGfxCmd_UpdateBuffer);
    struct Block { GfxBuffer* buffer; uint32_t flags; int32_t hasData; };
    WriteA8(Block{buffer, flags, data != nullptr ? 1 : 0});
    if (data != nullptr)
        WriteBufferData(data, buffer->GetBufferSize(), (flags & 1u) != 0);
    SubmitCommands();
}

void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (!m_Serialize)
        return m_RealDevice->BeginBufferWrite(RealBuffer(buffer), offset, size);
    m_BufferWrite.resize(size);
    m_BufferWriteTarget = buffer;
    m_BufferWriteOffset = offset;
    return m_BufferWrite.data();
}

void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (!m_Serialize)
        return m_RealDevice->EndBufferWrite(RealBuffer(buffer), bytesWritten);
    const size_t size = std::min(bytesWritten, m_BufferWrite.size());
    WriteCommand(kGfxCmd_EndBufferWrite);
    struct Block { GfxBuffer* buffer; uint64_t offset; uint64_t size; };
    WriteA8(Block{buffer, uint64_t(m_BufferWriteOffset), uint64_t(size)});
    WriteBufferData(m_BufferWrite.data(), size, false);
    SubmitCommands();
    m_BufferWriteTarget = nullptr;
}

void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    if (!m_Serialize)
    {
        ThreadedBuffer* proxy = static_cast<ThreadedBuffer*>(buffer);
        if (proxy->realBuffer != nullptr)
            m_RealDevice->DeleteBuffer(proxy->realBuffer);
        VELTO_DELETE(proxy, kMemGfxThread);
        return;
    }
    WriteCommand(kGfxCmd_DeleteBuffer);
    WriteA8(buffer);
    SubmitCommands();
}

VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const VertexChannelsInfo& layout)
{
    // Layouts never cost a command: the worker makes each real declaration on first use.
    return m_Declarations.GetVertexDeclaration(layout);
}

void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, int indexSize, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                                  int rangeCount, VertexDeclaration* declaration)
{
    if (__builtin_expect(!m_Serialize || streamCount != 1 || rangeCount != 1 || IsStreamedGfxCommandBlock(Stream(), sizeof(DrawBuffersRange)), 0))
        return DrawBuffersAnyForm(indexBuffer, indexSize, streams, streamCount, ranges, rangeCount, declaration);
    // The common draw, one stream and one range: the bytes DrawBuffersAnyForm writes for it.
    const DrawBuffersBlock block{indexBuffer, indexSize, 1, 1, 0, declaration};
    const DrawBuffersStreamRecord record{streams[0].buffer, streams[0].stride, 0};
    WriteFixedGfxCommand(Stream(), kGfxCmd_DrawBuffers, GfxAt8(block), GfxAt8(record), GfxAt4(ranges[0]));
    SubmitCommands();
}

void GfxDeviceClient::DrawBuffersAnyForm(GfxBuffer* indexBuffer, int indexSize, const VertexStreamSource* streams, int streamCount,
                                         const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration)
{
    if (!m_Serialize)
    {
        VertexStreamSource real[kMaxVertexStreams];
        const int count = std::min(streamCount, int(kMaxVertexStreams));
        for (int i = 0; i < count; ++i)
            real[i] = VertexStreamSource{RealBuffer(streams[i].buffer), streams[i].stride};
        return m_RealDevice->DrawBuffers(RealBuffer(indexBuffer), indexSize, real, count, ranges, rangeCount, RealDeclaration(declaration));
    }
    const uint32_t recordBytes = uint32_t(sizeof(DrawBuffersStreamRecord) * size_t(streamCount > 0 ? streamCount : 0));
    const uint32_t rangeBytes = uint32_t(sizeof(DrawBuffersRange) * size_t(rangeCount > 0 ? rangeCount : 0));
    {
        GfxCommandWriter command(Stream(), kGfxCmd_DrawBuffers,
                                 GfxCommandWriter::Room(sizeof(DrawBuffersBlock), 8) + GfxCommandWriter::Room(recordBytes, 8) + GfxCommandWriter::Room(rangeBytes));
        command.WriteA8(DrawBuffersBlock{indexBuffer, indexSize, streamCount, rangeCount, 0, declaration});
        DrawBuffersStreamRecord* records = static_cast<DrawBuffersStreamRecord*>(command.Reserve(recordBytes, 8));
        for (int i = 0; i < streamCount; ++i)
            records[i] = DrawBuffersStreamRecord{streams[i].buffer, streams[i].stride, 0};
        if (rangeCount > 0)
            command.WriteBlock(ranges, rangeBytes, 4);
    }
    SubmitCommands();
}

// ---- Render surfaces ---------------------------------------------------------------------------

RenderSurfaceBase* GfxDeviceClient::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < kMaxColorRenderTargets ? m_ActiveColor[index] : nullptr;
}

RenderSurfaceBase* GfxDeviceClient::GetRealRenderSurface(RenderSurfaceBase* surface) { return ClientRealSurface(surface); }

RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool color)
{
    ThreadedRenderSurface* surface = static_cast<ThreadedRenderSurface*>(GfxDevice::AllocRenderSurface(color));
    surface->dimension = 2;
    if (!m_Serialize)
    {
        surface->realSurface = m_RealDevice->AllocRenderSurface(color);
        return surface;
    }
    WriteCommand(kGfxCmd_AllocRenderSurface);
    WriteA8(surface);
    *static_cast<uint8_t*>(Reserve(1, 4)) = color ? 1 : 0;
    return surface;
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    if (!m_Serialize)
    {
        RenderSurfaceBase* real = ClientRealSurface(surface);
        if (real != nullptr)
            m_RealDevice->DeallocRenderSurface(real);
        GfxDevice::DeallocRenderSurface(surface);
        return;
    }
    WriteCommand(kGfxCmd_DeallocRenderSurface);
    WriteA8(surface);
    SubmitCommands();
}

bool GfxDeviceClient::CreateColorSurfacePlatform(RenderSurfaceBase* surface, int colorFormat)
{
    ThreadedRenderSurface* client = static_cast<ThreadedRenderSurface*>(surface);
    if (!m_Serialize)
    {
        RenderSurfaceBase* real = client->realSurface;
        std::memcpy(static_cast<void*>(real), static_cast<const RenderSurfaceBase*>(client), offsetof(RenderSurfaceBase, sharedRefCount));
        real->resolveSurface = ClientRealSurface(client->resolveSurface);
        const bool created = m_RealDevice->CreateColorSurfacePlatform(real, colorFormat);
        if (!created)
            real->flags |= kSurfaceCreateFailed;
        return created;
    }
    WriteCommand(kGfxCmd_CreateColorSurfacePlatform);
    WriteA8(surface);
    Write(int32_t(colorFormat));
    SubmitCommands();
    return true;
}

bool GfxDeviceClient::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    ThreadedRenderSurface* client = static_cast<ThreadedRenderSurface*>(surface);
    if (!m_Serialize)
    {
        RenderSurfaceBase* real = client->realSurface;
        std::memcpy(static_cast<void*>(real), static_cast<const RenderSurfaceBase*>(client), offsetof(RenderSurfaceBase, sharedRefCount));
        real->resolveSurface = ClientRealSurface(client->resolveSurface);
        const bool created = m_RealDevice->CreateDepthSurfacePlatform(real, depthFormat);
        if (!created)
            real->flags |= kSurfaceCreateFailed;
        return created;
    }
    WriteCommand(kGfxCmd_CreateDepthSurfacePlatform);
    WriteA8(surface);
    Write(int32_t(depthFormat));
    SubmitCommands();
    return true;
}

void GfxDeviceClient::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    for (RenderSurfaceBase*& active : m_ActiveColor)
        if (active == surface)
            active = m_BackBufferColor;
    if (m_ActiveDepth == surface)
        m_ActiveDepth = m_BackBufferDepth;
    if (!m_Serialize)
    {
        if (RenderSurfaceBase* real = ClientRealSurface(surface))
            m_RealDevice->DestroyRenderSurfacePlatform(real);
        return;
    }
    WriteCommand(kGfxCmd_DestroyRenderSurfacePlatform);
    WriteA8(surface);
    SubmitCommands();
}

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (!m_Serialize)
        return m_RealDevice->ResolveColorSurface(ClientRealSurface(source), ClientRealSurface(destination));
    WriteCommand(kGfxCmd_ResolveColorSurface);
    WriteA8(source);
    WriteA8(destination);
}

void GfxDeviceClient::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    surface->loadAction = 2;
    static_cast<ThreadedRenderSurface*>(surface)->writeState = 0;
    if (!m_Serialize)
        return m_RealDevice->DiscardContents(ClientRealSurface(surface));
    WriteCommand(kGfxCmd_DiscardContents);
    WriteA8(surface);
}

void GfxDeviceClient::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    const int count = std::clamp(setup.colorCount, 0, int(kMaxColorRenderTargets));
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
        m_ActiveColor[i] = i < count ? (setup.color[i] != nullptr ? setup.color[i] : m_BackBufferColor) : nullptr;
    m_ActiveDepth = setup.depth != nullptr ? setup.depth : m_BackBufferDepth;
    m_ActiveColorCount = count;
    if (!m_Serialize)
    {
        RenderTargetSetup real = setup;
        for (int i = 0; i < count; ++i)
        {
            RenderSurfaceBase* surface = ClientRealSurface(setup.color[i]);
            real.color[i] = surface != nullptr ? surface : m_RealDevice->GetBackBufferColorSurface();
        }
        RenderSurfaceBase* depth = ClientRealSurface(setup.depth);
        real.depth = depth != nullptr ? depth : m_RealDevice->GetBackBufferDepthSurface();
        return m_RealDevice->SetRenderTargets(real);
    }
    WriteCommand(kGfxCmd_SetRenderTargets);
    WriteA8(setup);
}

// ---- Textures ----------------------------------------------------------------------------------

void GfxDeviceClient::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height, int graphicsFormat, int mipCount,
                                      uint32_t uploadFlags, int usage)
{
    if (!m_Serialize)
        return m_RealDevice->UploadTexture2D(texture, dimension, data, dataSize, width, height, graphicsFormat, mipCount, uploadFlags, usage);
    m_CurrentContext->notReplayable = true;
    WriteCommand(kGfxCmd_UploadTexture2D);
    const int32_t block[9] = {int32_t(texture.id), dimension, dataSize, width, height, graphicsFormat, mipCount, int32_t(uploadFlags), usage};
    std::memcpy(Reserve(sizeof(block), 4), block, sizeof(block));
    WriteBufferData(data, size_t(uint32_t(dataSize)), (uploadFlags & 1u) != 0);
    SubmitCommands();
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mip, int x, int y, int width, int height, int graphicsFormat)
{
    if (!m_Serialize)
        return m_RealDevice->UploadTextureSubData2D(texture, data, dataSize, mip, x, y, width, height, graphicsFormat);
    m_CurrentContext->notReplayable = true;
    WriteCommand(kGfxCmd_UploadTextureSubData2D);
    const int32_t block[8] = {int32_t(texture.id), dataSize, mip, x, y, width, height, graphicsFormat};
    std::memcpy(Reserve(sizeof(block), 4), block, sizeof(block));
    WriteBufferData(data, size_t(uint32_t(dataSize)), false);
    SubmitCommands();
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int width, int graphicsFormat, int mipCount,
                                        uint32_t uploadFlags)
{
    if (!m_Serialize)
        return m_RealDevice->UploadTextureCube(texture, data, dataSize, faceDataSize, width, graphicsFormat, mipCount, uploadFlags);
    m_CurrentContext->notReplayable = true;
    WriteCommand(kGfxCmd_UploadTextureCube);
    const int32_t block[7] = {int32_t(texture.id), dataSize, faceDataSize, width, graphicsFormat, mipCount, int32_t(uploadFlags)};
    std::memcpy(Reserve(sizeof(block), 4), block, sizeof(block));
    WriteBufferData(data, size_t(uint32_t(dataSize)), (uploadFlags & 1u) != 0);
    SubmitCommands();
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount,
                                      uint32_t uploadFlags)
{
    if (!m_Serialize)
        return m_RealDevice->UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
    m_CurrentContext->notReplayable = true;
    WriteCommand(kGfxCmd_UploadTexture3D);
    const int32_t block[8] = {int32_t(texture.id), dataSize, width, height, depth, format, mipCount, int32_t(uploadFlags)};
    std::memcpy(Reserve(sizeof(block), 4), block, sizeof(block));
    WriteBufferData(data, size_t(uint32_t(dataSize)), (uploadFlags & 1u) != 0);
    SubmitCommands();
}

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    if (!m_Serialize)
        return m_RealDevice->DeleteTexture(texture);
    WriteCommand(kGfxCmd_DeleteTexture);
    Write(texture.id);
    SubmitCommands();
}

// ---- Frames, fences and threads ----------------------------------------------------------------

bool GfxDeviceClient::HandlesPresentTiming() const { return m_RealDevice != nullptr && m_RealDevice->HandlesPresentTiming(); }

void GfxDeviceClient::BeginFrame()
{
    m_State.insideFrame = true;
    MarkRenderStateDirty();
    if (!m_Serialize)
        return m_RealDevice->BeginFrame();
    if (m_PresentPending)
    {
        m_Worker->GetPresentSemaphore().WaitForSignal();
        m_PresentPending = false;
    }
    WriteCommand(kGfxCmd_BeginFrame);
    SubmitCommands();
}

void GfxDeviceClient::EndFrame()
{
    if (!m_State.insideFrame)
        return;
    m_State.insideFrame = false;
    if (!m_Serialize)
        return m_RealDevice->EndFrame();
    WriteCommand(kGfxCmd_EndFrame);
    SubmitCommands();
}

void GfxDeviceClient::PresentFrameForEye(int eye)
{
    static_cast<ThreadedRenderSurface*>(m_BackBufferColor)->writeState = 0;
    static_cast<ThreadedRenderSurface*>(m_BackBufferDepth)->writeState = 0;
    if (!m_Serialize)
        return eye == -1 ? m_RealDevice->PresentFrame() : m_RealDevice->PresentFrameForEye(eye);
    const bool wasPending = m_PresentPending;
    m_PresentPending = true;
    ++m_PresentCount;
    WriteCommand(kGfxCmd_PresentFrame);
    struct Block { uint8_t signalPresent; uint8_t pad[3]; int32_t eye; int32_t presentCount; };
    Write(Block{uint8_t(wasPending ? 0 : 1), {0, 0, 0}, eye, m_PresentCount});
    SubmitCommands(true);
}

void GfxDeviceClient::Flush()
{
    if (!m_Serialize)
        return m_RealDevice->Flush();
    WriteCommand(kGfxCmd_Flush);
    SubmitCommands(true);
}

void GfxDeviceClient::FinishRendering()
{
    if (!m_Serialize)
        return m_RealDevice->FinishRendering();
    WriteCommand(kGfxCmd_FinishRendering);
    WaitForReply();
}

uint32_t GfxDeviceClient::InsertCPUFence()
{
    if (!m_Threaded)
        return 0;
    WriteCommand(kGfxCmd_InsertCPUFence);
    SubmitCommands(true);
    m_LastCPUFence = NextGfxCPUFence(m_LastCPUFence);
    return m_LastCPUFence;
}

uint32_t GfxDeviceClient::GetNextCPUFence() { return m_Threaded ? NextGfxCPUFence(m_LastCPUFence) : 0; }

void GfxDeviceClient::WaitOnCPUFence(uint32_t fence)
{
    if (!m_Threaded)
        return;
    if (int32_t(fence - m_LastCPUFence) > 0)
    {
        ErrorString("CPU fence is invalid or very old!");
        return;
    }
    while (int32_t(fence - m_Worker->GetExecutedFence()) > 0)
        m_Worker->GetFenceSemaphore().WaitForSignal();
}

void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Threaded)
        return;
    if (m_OwnershipCount++ > 0)
        return;
    WriteCommand(kGfxCmd_WorkerReleaseThreadOwnership);
    if (m_Worker != nullptr && !m_NoWorker && m_Worker->HasThread())
        WaitForReply();
    else
        SubmitCommands(true);
    m_RealDevice->AcquireThreadOwnership();
    SetRealGfxDeviceThread(CurrentThreadID());
    m_Serialize = false;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_Threaded)
        return;
    if (m_OwnershipCount-- > 1)
        return;
    m_RealDevice->ReleaseThreadOwnership();
    m_Serialize = true;
    WriteCommand(kGfxCmd_WorkerAcquireThreadOwnership);
    if (m_Worker != nullptr && !m_NoWorker && m_Worker->HasThread())
        WaitForReply();
    else
        SubmitCommands(true);
}

bool GfxDeviceClient::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    if (!m_Serialize)
        return m_RealDevice->CaptureScreenshot(left, bottom, width, height, rgba32);
    uint8_t result = 0;
    WriteCommand(kGfxCmd_CaptureScreenshot);
    struct Block { int32_t left, bottom, width, height; uint8_t* rgba; uint8_t* result; };
    WriteA8(Block{left, bottom, width, height, rgba32, &result});
    WaitForReply();
    return result != 0;
}

bool GfxDeviceClient::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    if (!m_Serialize)
        return m_RealDevice->ReadbackImage(image, left, bottom, width, height, destX, destY);
    uint8_t result = 0;
    WriteCommand(kGfxCmd_ReadbackImage);
    struct Block { ImageReference* image; int32_t a[6]; uint8_t* result; };
    WriteA8(Block{&image, {left, bottom, width, height, destX, destY}, &result});
    WaitForReply();
    return result != 0;
}

void GfxDeviceClient::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height)
{
    if (!m_Serialize)
        return m_RealDevice->GrabIntoRenderTexture(ClientRealSurface(color), ClientRealSurface(depth), x, y, width, height);
    WriteCommand(kGfxCmd_GrabIntoRenderTexture);
    struct Block { RenderSurfaceBase* color; RenderSurfaceBase* depth; int32_t x, y, width, height; };
    WriteA8(Block{color, depth, x, y, width, height});
    SubmitCommands();
}

// ---- Stereo ------------------------------------------------------------------------------------

void GfxDeviceClient::SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix)
{
    {
        ClientBaseUpdate inside(m_InsideBaseUpdate);
        GfxDevice::SetStereoMatrix(eye, kind, matrix);
    }
    if (m_InsideBaseUpdate)
        return;
    if (!m_Serialize)
        return m_RealDevice->SetStereoMatrix(eye, kind, matrix);
    WriteCommand(kGfxCmd_SetStereoMatrix);
    Write(int32_t(eye));
    Write(int32_t(kind));
    std::memcpy(Reserve(sizeof(Matrix4x4f), 4), &matrix, sizeof(Matrix4x4f));
}

void GfxDeviceClient::SetStereoViewport(int eye, const RectInt& rect)
{
    {
        ClientBaseUpdate inside(m_InsideBaseUpdate);
        GfxDevice::SetStereoViewport(eye, rect);
    }
    if (!m_Serialize)
        return m_RealDevice->SetStereoViewport(eye, rect);
    WriteCommand(kGfxCmd_SetStereoViewport);
    Write(int32_t(eye));
    Write(rect);
}

void GfxDeviceClient::SetStereoScissor(int eye, const RectInt& rect)
{
    {
        ClientBaseUpdate inside(m_InsideBaseUpdate);
        GfxDevice::SetStereoScissor(eye, rect);
    }
    if (!m_Serialize)
        return m_RealDevice->SetStereoScissor(eye, rect);
    // This interface sets one eye at a time: the eye, then its rectangle.
    WriteCommand(kGfxCmd_SetStereoScissor);
    Write(int32_t(eye));
    Write(rect);
}

void GfxDeviceClient::SetStereoConstantBuffers(int left, int right, int both)
{
    if (!m_Serialize)
        return m_RealDevice->SetStereoConstantBuffers(left, right, both);
    WriteCommand(kGfxCmd_SetStereoConstantBuffers);
    struct Block { int32_t a1, a2, a3, pad; int64_t a4; };
    WriteA8(Block{left, right, both, 0, 0});
}

void GfxDeviceClient::SuspendSinglePassStereo()
{
    GfxDevice::SuspendSinglePassStereo();
    if (!m_Serialize)
        return m_RealDevice->SuspendSinglePassStereo();
    WriteCommand(kGfxCmd_SuspendSinglePassStereo);
}

void GfxDeviceClient::ResumeSinglePassStereo()
{
    GfxDevice::ResumeSinglePassStereo();
    if (!m_Serialize)
        return m_RealDevice->ResumeSinglePassStereo();
    WriteCommand(kGfxCmd_ResumeSinglePassStereo);
}

void GfxDeviceClient::SetSinglePassStereo(int mode)
{
    {
        ClientBaseUpdate inside(m_InsideBaseUpdate);
        GfxDevice::SetSinglePassStereo(mode);
    }
    if (!m_Serialize)
        return m_RealDevice->SetSinglePassStereo(mode);
    WriteCommand(kGfxCmd_SetSinglePassStereo);
    Write(int32_t(mode));
}

void GfxDeviceClient::SetStereoTarget(int eye)
{
    if (!m_Serialize)
        return m_RealDevice->SetStereoTarget(eye);
    WriteCommand(kGfxCmd_SetStereoTarget);
    Write(int32_t(eye));
}

void GfxDeviceClient::ResetStereoTarget(int arg)
{
    if (!m_Serialize)
        return m_RealDevice->ResetStereoTarget(arg);
    WriteCommand(kGfxCmd_ResetStereoTarget);
    Write(int32_t(arg));
}

// ---- Further program, texture and surface slots ------------------------------------------------

void GfxDeviceClient::SetShaderPropertiesShared(const ShaderPropertySheet& properties)
{
    if (!m_Serialize)
        return m_RealDevice->SetShaderPropertiesShared(properties);
    if (properties.GetPropertyCount() == 0)
        return;
    // The worker drops this reference once the device used the sheet.
    properties.AddRef();
    WriteCommand(kGfxCmd_SetShaderPropertiesShared);
    WriteA8(&properties);
}

void GfxDeviceClient::SetTextureSamplers(int a1, int count, const GfxTextureSamplerBinding* samplers)
{
    if (!m_Serialize)
        return m_RealDevice->SetTextureSamplers(a1, count, samplers);
    WriteCommand(kGfxCmd_SetTextureSamplers);
    int32_t* header = static_cast<int32_t*>(Reserve(8, 4));
    header[0] = a1;
    header[1] = count;
    if (count > 0)
        WriteBlock(samplers, sizeof(GfxTextureSamplerBinding) * size_t(count), 4);
}

void GfxDeviceClient::SetConstantBuffers(const uint64_t* current, const uint64_t* wanted, int count, int instanceCount)
{
    if (!m_Serialize)
        return m_RealDevice->SetConstantBuffers(current, wanted, count, instanceCount);
    WriteCommand(kGfxCmd_SetConstantBuffers);
    WriteA8(int64_t(count));
    if (count > 0)
    {
        WriteBlock(current, sizeof(uint64_t) * size_t(count), 8);
        WriteBlock(wanted, sizeof(uint64_t) * size_t(count), 8);
    }
    Write(int32_t(instanceCount));
}

void GfxDeviceClient::AddSetPassCallStat()
{
    if (!m_Threaded)
        return m_RealDevice->AddSetPassCallStat();
    WriteCommand(kGfxCmd_AddSetPassCallStat);
}

void GfxDeviceClient::WriteSurfaceCommand(GfxCommand id, RenderSurfaceBase* surface)
{
    WriteCommand(id);
    WriteA8(surface);
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (!m_Serialize)
        return m_RealDevice->ResolveDepthIntoTexture(ClientRealSurface(source), ClientRealSurface(destination));
    WriteCommand(kGfxCmd_ResolveDepthIntoTexture);
    struct Block { RenderSurfaceBase* a1; RenderSurfaceBase* a2; };
    WriteA8(Block{source, destination});
}

void GfxDeviceClient::SetColorSurfaceLoadStore(RenderSurfaceBase* surface, int arg)
{
    if (!m_Serialize)
        return m_RealDevice->SetColorSurfaceLoadStore(ClientRealSurface(surface), arg);
    WriteSurfaceCommand(kGfxCmd_SetColorSurfaceLoadStore, surface);
    *static_cast<uint8_t*>(Reserve(1, 4)) = uint8_t(arg);
}

void GfxDeviceClient::SetDepthSurfaceLoadStore(RenderSurfaceBase* surface, int arg)
{
    if (!m_Serialize)
        return m_RealDevice->SetDepthSurfaceLoadStore(ClientRealSurface(surface), arg);
    WriteSurfaceCommand(kGfxCmd_SetDepthSurfaceLoadStore, surface);
    *static_cast<uint8_t*>(Reserve(1, 4)) = uint8_t(arg);
}

void GfxDeviceClient::ScaleRenderSurface(RenderSurfaceBase* surface, float widthScale, float heightScale)
{
    if (!m_Serialize)
        return m_RealDevice->ScaleRenderSurface(ClientRealSurface(surface), widthScale, heightScale);
    WriteSurfaceCommand(kGfxCmd_ScaleRenderSurface, surface);
    Write(widthScale);
    Write(heightScale);
    SubmitCommands();
}

void GfxDeviceClient::AliasRenderSurface(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    // Only the common part moves over: each client record keeps its own worker-side surface.
    ThreadedRenderSurface* client = static_cast<ThreadedRenderSurface*>(destination);
    const ThreadedRenderSurface* from = static_cast<const ThreadedRenderSurface*>(source);
    std::memcpy(static_cast<void*>(client), static_cast<const RenderSurfaceBase*>(from), sizeof(RenderSurfaceBase));
    client->aliasWord = from->aliasWord;
    if (!m_Serialize)
        return m_RealDevice->AliasRenderSurface(client->realSurface, from->realSurface);
    WriteCommand(kGfxCmd_AliasRenderSurface);
    WriteA8(destination);
    WriteA8(source);
}

void GfxDeviceClient::AliasRenderSurfaceTexture(RenderSurfaceBase* surface, TextureID texture)
{
    if (!m_Serialize)
    {
        RenderSurfaceBase* real = ClientRealSurface(surface);
        if (real != nullptr)
            real->textureID = surface->textureID;
        return m_RealDevice->AliasRenderSurfaceTexture(real, texture);
    }
    WriteSurfaceCommand(kGfxCmd_AliasRenderSurfaceTexture, surface);
    Write(texture.id);
}

void GfxDeviceClient::GenerateMips(RenderSurfaceBase* surface)
{
    if (!m_Serialize)
        return m_RealDevice->GenerateMips(ClientRealSurface(surface));
    WriteSurfaceCommand(kGfxCmd_GenerateMips, surface);
}

void GfxDeviceClient::SetRenderTargetsAfterResolve(RenderSurfaceBase* surface, int arg)
{
    if (!m_Serialize)
        return m_RealDevice->SetRenderTargetsAfterResolve(ClientRealSurface(surface), arg);
    WriteCommand(kGfxCmd_SetRenderTargetsAfterResolve);
    struct Block { RenderSurfaceBase* surface; int32_t arg; int32_t pad; };
    WriteA8(Block{surface, arg, 0});
}

void GfxDeviceClient::RegisterNativeTexture(TextureID id, intptr_t nativeTexture)
{
    if (!m_Serialize)
        return m_RealDevice->RegisterNativeTexture(id, nativeTexture);
    WriteCommand(kGfxCmd_RegisterNativeTexture);
    struct Block { int32_t id; int32_t pad; int64_t native; int32_t a3; int32_t pad2; };
    WriteA8(Block{int32_t(id.id), 0, int64_t(nativeTexture), 0, 0});
}

void GfxDeviceClient::UnregisterNativeTexture(TextureID id)
{
    if (!m_Serialize)
        return m_RealDevice->UnregisterNativeTexture(id);
    WriteCommand(kGfxCmd_UnregisterNativeTexture);
    Write(id.id);
}

void GfxDeviceClient::CopyTexture(TextureID source, TextureID destination)
{
    if (!m_Serialize)
        return m_RealDevice->CopyTexture(source, destination);
    m_CurrentContext->notReplayable = true;
    WriteCommand(kGfxCmd_CopyTexture);
    const uint32_t block[2] = {source.id, destination.id};
    std::memcpy(Reserve(sizeof(block), 4), block, sizeof(block));
}

void GfxDeviceClient::CopyTextureElementMip(TextureID source, int sourceElement, int sourceMip, TextureID destination, int destinationElement, int destinationMip)
{
    if (!m_Serialize)
        return m_RealDevice->CopyTextureElementMip(source, sourceElement, sourceMip, destination, destinationElement, destinationMip);
    m_CurrentContext->notReplayable = true;
    WriteCommand(kGfxCmd_CopyTextureElementMip);
    const int32_t block[8] = {int32_t(source.id), sourceElement, sourceMip, int32_t(destination.id), destinationElement, destinationMip, 0, 0};
    std::memcpy(Reserve(sizeof(block), 4), block, sizeof(block));
}

void GfxDeviceClient::CopyTextureRegion(TextureID source, int a2, int a3, int a4, int a5, int a6, int a7, TextureID destination, int a9, int a10, int a11, int a12)
{
    if (!m_Serialize)
        return m_RealDevice->CopyTextureRegion(source, a2, a3, a4, a5, a6, a7, destination, a9, a10, a11, a12);
    m_CurrentContext->notReplayable = true;
    WriteCommand(kGfxCmd_CopyTextureRegion);
    const int32_t block[14] = {int32_t(source.id), a2, a3, a4, a5, a6, a7, int32_t(destination.id), a9, a10, a11, a12, 0, 0};
    std::memcpy(Reserve(sizeof(block), 4), block, sizeof(block));
}

// ---- Statistics, names, plug-ins, compute targets ----------------------------------------------

void GfxDeviceClient::ResetFrameStats()
{
    GfxDevice::ResetFrameStats();
    if (!m_Serialize)
        return m_RealDevice->ResetFrameStats();
    WriteCommand(kGfxCmd_ResetFrameStats);
}

void GfxDeviceClient::BeginFrameStats()
{
    static_cast<ThreadedRenderSurface*>(m_BackBufferColor)->writeState = 0;
    static_cast<ThreadedRenderSurface*>(m_BackBufferDepth)->writeState = 0;
    m_QueueWaitAtFrameStart = GetGfxCommandQueueWaitTime();
    GfxDevice::BeginFrameStats();
    if (!m_Serialize)
        return m_RealDevice->BeginFrameStats();
    WriteCommand(kGfxCmd_BeginFrameStats);
}

void GfxDeviceClient::EndFrameStats()
{
    GfxDevice::EndFrameStats();
    // The main thread's frame time is net of its waits for room in the queue.
    m_Stats.renderTime -= float(GetGfxCommandQueueWaitTime() - m_QueueWaitAtFrameStart);
    if (!m_Serialize)
        return m_RealDevice->EndFrameStats();
    WriteCommand(kGfxCmd_EndFrameStats);
}

void GfxDeviceClient::SaveDrawStats()
{
    GfxDevice::SaveDrawStats();
    if (!m_Serialize)
        return m_RealDevice->SaveDrawStats();
    WriteCommand(kGfxCmd_SaveDrawStats);
}

void GfxDeviceClient::RestoreDrawStats()
{
    GfxDevice::RestoreDrawStats();
    if (!m_Serialize)
        return m_RealDevice->RestoreDrawStats();
    WriteCommand(kGfxCmd_RestoreDrawStats);
}

void GfxDeviceClient::SynchronizeStats()
{
    if (!m_Serialize || m_Worker == nullptr)
    {
        if (m_RealDevice != nullptr)
            m_Stats.CopyCountersFrom(m_RealDevice->GetFrameStats());
        return;
    }
    // What the worker copied at its last synchronisation (the request travels with this frame).
    GfxDeviceStats copy;
    m_Worker->CopyStatistics(copy);
    m_Stats.CopyCountersFrom(copy);
    m_Stats.workerRenderTime = copy.renderTime;
    WriteCommand(kGfxCmd_SynchronizeStats);
}

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    if (!m_Serialize)
        return m_RealDevice->SetGlobalDepthBias(bias, slopeBias);
    WriteCommand(kGfxCmd_SetGlobalDepthBias);
    Write(bias);
    Write(slopeBias);
}

void GfxDeviceClient::WriteName(GfxCommand id, const void* object, const char* name)
{
    const int32_t length = int32_t(std::strlen(name) + 1);
    m_CurrentContext->notReplayable = true;
    WriteCommand(id);
    struct Block { const void* object; int32_t length; int32_t pad; };
    WriteA8(Block{object, length, 0});
    WriteBlock(name, size_t(length), 4);
}

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    if (name == nullptr)
        return;
    if (!m_Serialize)
        return m_RealDevice->SetTextureName(texture, name);
    const int32_t length = int32_t(std::strlen(name) + 1);
    m_CurrentContext->notReplayable = true;
    WriteCommand(kGfxCmd_SetTextureName);
    const int32_t header[2] = {int32_t(texture.id), length};
    std::memcpy(Reserve(sizeof(header), 4), header, sizeof(header));
    WriteBlock(name, size_t(length), 4);
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (name == nullptr)
        return;
    if (!m_Serialize)
        return m_RealDevice->SetRenderSurfaceName(ClientRealSurface(surface), name);
    WriteName(kGfxCmd_SetRenderSurfaceName, surface, name);
}

void GfxDeviceClient::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (name == nullptr)
        return;
    if (!m_Serialize)
        return m_RealDevice->SetBufferName(RealBuffer(buffer), name);
    WriteName(kGfxCmd_SetBufferName, buffer, name);
}

void GfxDeviceClient::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (name == nullptr)
        return;
    if (!m_Serialize)
        return m_RealDevice->SetGpuProgramName(program, name);
    WriteName(kGfxCmd_SetGpuProgramName, program, name);
}

void GfxDeviceClient::IssuePluginEvent(GfxPluginRenderEvent* callback, int eventID)
{
    if (!m_Serialize)
        return m_RealDevice->IssuePluginEvent(callback, eventID);
    WriteCommand(kGfxCmd_IssuePluginEvent);
    WriteA8(callback);
    Write(int32_t(eventID));
    SubmitCommands();
}

void GfxDeviceClient::ExecuteCommandBufferMarker(int arg)
{
    if (!m_Serialize)
        return m_RealDevice->ExecuteCommandBufferMarker(arg);
    WriteCommand(kGfxCmd_ExecuteCommandBufferMarker);
    Write(int32_t(arg));
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    m_RandomWriteTarget = true;
    if (!m_Serialize)
        return m_RealDevice->SetRandomWriteTargetTexture(index, texture);
    WriteCommand(kGfxCmd_SetRandomWriteTargetTexture);
    Write(int32_t(index));
    Write(texture.id);
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    m_RandomWriteTarget = true;
    if (!m_Serialize)
        return m_RealDevice->SetRandomWriteTargetBuffer(index, buffer);
    WriteCommand(kGfxCmd_SetRandomWriteTargetBuffer);
    Write(int32_t(index));
    Write(buffer.id);
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_RandomWriteTarget = false;
    if (!m_Serialize)
        return m_RealDevice->ClearRandomWriteTargets();
    WriteCommand(kGfxCmd_ClearRandomWriteTargets);
}

void GfxDeviceClient::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    if (!m_Serialize)
        return m_RealDevice->DrawNullGeometry(topology, vertexCount, instanceCount);
    WriteCommand(kGfxCmd_DrawNullGeometry);
    Write(int32_t(topology));
    Write(int32_t(vertexCount));
    Write(int32_t(instanceCount));
    SubmitCommands();
}

void GfxDeviceClient::ReleaseAsyncCommandArg(GfxDeviceAsyncCommandArg* argument)
{
    if (!m_Threaded)
        return m_RealDevice->ReleaseAsyncCommandArg(argument);
    WriteCommand(kGfxCmd_ReleaseAsyncCommandArg);
    WriteA8(argument);
}

void GfxDeviceClient::AsyncUploadProcess(int a1, int a2, int a3)
{
    if (!m_Serialize)
        return m_RealDevice->AsyncUploadProcess(a1, a2, a3);
    WriteCommand(kGfxCmd_AsyncUploadProcess);
    Write(int32_t(a1));
    Write(int32_t(a2));
    Write(int32_t(a3));
}

void GfxDeviceClient::UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int a3, int a4, int elementCount, int a6, int a7,
                                           uint32_t flags)
{
    if (!m_Serialize)
        return m_RealDevice->UploadTexture2DArray(texture, data, elementSize, a3, a4, elementCount, a6, a7, flags);
    m_CurrentContext->notReplayable = true;
    WriteCommand(kGfxCmd_UploadTexture2DArray);
    struct Block { int32_t id; int32_t pad; int64_t elementSize; int32_t a3, a4, elementCount, a6, a7, flags; };
    WriteA8(Block{int32_t(texture.id), 0, int64_t(elementSize), a3, a4, elementCount, a6, a7, int32_t(flags)});
    WriteBufferData(data, elementSize * size_t(elementCount < 0 ? 0 : elementCount), (flags & 1u) != 0);
    SubmitCommands();
}

void GfxDeviceClient::UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceSize, int a3, int cubeCount, int a5, int a6, uint32_t flags)
{
    if (!m_Serialize)
        return m_RealDevice->UploadTextureCubeArray(texture, data, faceSize, a3, cubeCount, a5, a6, flags);
    m_CurrentContext->notReplayable = true;
    WriteCommand(kGfxCmd_UploadTextureCubeArray);
    struct Block { int32_t id; int32_t pad; int64_t faceSize; int32_t a3, cubeCount, a5, a6, flags, pad2; };
    WriteA8(Block{int32_t(texture.id), 0, int64_t(faceSize), a3, cubeCount, a5, a6, int32_t(flags), 0});
    WriteBufferData(data, faceSize * size_t(cubeCount < 0 ? 0 : cubeCount) * 6, (flags & 1u) != 0);
    SubmitCommands();
}

void GfxDeviceClient::CreateSparseTexture(TextureID texture, int a2, int a3, int a4, int a5, int* outTileWidth, int* outTileHeight)
{
    if (!m_Serialize)
        return m_RealDevice->CreateSparseTexture(texture, a2, a3, a4, a5, outTileWidth, outTileHeight);
    m_CurrentContext->notReplayable = true;
    // The worker's answer, 1 x 1 when it leaves the slot untouched.
    int32_t tile[2] = {1, 1};
    WriteCommand(kGfxCmd_CreateSparseTexture);
    struct Block { int32_t id, a2, a3, a4, a5, pad; int32_t* result; };
    WriteA8(Block{int32_t(texture.id), a2, a3, a4, a5, 0, tile});
    WaitForReply();
    if (outTileWidth != nullptr)
        *outTileWidth = tile[0];
    if (outTileHeight != nullptr)
        *outTileHeight = tile[1];
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID texture, int a2, int a3, int a4, const uint8_t* data, int dataSize, int a6)
{
    if (!m_Serialize)
        return m_RealDevice->UploadSparseTextureTile(texture, a2, a3, a4, data, dataSize, a6);
    m_CurrentContext->notReplayable = true;
    WriteCommand(kGfxCmd_UploadSparseTextureTile);
    const int32_t block[6] = {int32_t(texture.id), a2, a3, a4, dataSize, a6};
    std::memcpy(Reserve(sizeof(block), 4), block, sizeof(block));
    if (dataSize != 0)
        WriteBufferData(data, size_t(uint32_t(dataSize)), false);
    SubmitCommands();
}

void GfxDeviceClient::SetSurfaceResolveOptions(RenderSurfaceBase* surface, int a2, int a3, int a4)
{
    if (!m_Serialize)
        return m_RealDevice->SetSurfaceResolveOptions(ClientRealSurface(surface), a2, a3, a4);
    WriteSurfaceCommand(kGfxCmd_SetSurfaceResolveOptions, surface);
    Write(int32_t(a2));
    Write(int32_t(a3));
    *static_cast<uint8_t*>(Reserve(1, 4)) = uint8_t(a4);
    Write(0.0f);
}

void GfxDeviceClient::SetSurfaceResolveOptionsDepth(RenderSurfaceBase* surface, int a2, int a3, int a4, int a5)
{
    if (!m_Serialize)
        return m_RealDevice->SetSurfaceResolveOptionsDepth(ClientRealSurface(surface), a2, a3, a4, a5);
    WriteSurfaceCommand(kGfxCmd_SetSurfaceResolveOptionsDepth, surface);
    *static_cast<uint8_t*>(Reserve(1, 4)) = uint8_t(a2);
    Write(int32_t(a3));
    Write(int32_t(a4));
    *static_cast<uint8_t*>(Reserve(1, 4)) = uint8_t(a5);
    Write(0.0f);
}

void GfxDeviceClient::RegisterDynamicScaleManager(DynamicScaleRecord* record)
{
    if (!m_Serialize)
        return m_RealDevice->RegisterDynamicScaleManager(record);
    WriteCommand(kGfxCmd_RegisterDynamicScaleManager);
    WriteA8(record);
    SubmitCommands();
}

void GfxDeviceClient::FinishDynamicVBOFrame(uint32_t frame)
{
    if (!m_Threaded)
        return m_RealDevice->FinishDynamicVBOFrame(frame);
    WriteCommand(kGfxCmd_FinishDynamicVBOFrame);
    Write(frame);
}

void GfxDeviceClient::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset)
{
    if (!m_Serialize)
        return m_RealDevice->DrawNullGeometryIndirect(topology, arguments, offset);
    WriteCommand(kGfxCmd_DrawNullGeometryIndirect);
    Write(int32_t(topology));
    Write(arguments.id);
    Write(offset);
    SubmitCommands();
}

void GfxDeviceClient::DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int a3, int a4, int a5)
{
    if (!m_Serialize)
        return m_RealDevice->DrawIndexedNullGeometry(topology, RealBuffer(indexBuffer), a3, a4, a5);
    WriteCommand(kGfxCmd_DrawIndexedNullGeometry);
    Write(int32_t(topology));
    WriteA8(indexBuffer);
    Write(int32_t(a3));
    Write(int32_t(a4));
    Write(int32_t(a5));
    SubmitCommands();
}

void GfxDeviceClient::DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, ComputeBufferID arguments, uint32_t offset)
{
    if (!m_Serialize)
        return m_RealDevice->DrawIndexedNullGeometryIndirect(topology, RealBuffer(indexBuffer), arguments, offset);
    WriteCommand(kGfxCmd_DrawIndexedNullGeometryIndirect);
    Write(int32_t(topology));
    WriteA8(indexBuffer);
    Write(arguments.id);
    Write(offset);
    SubmitCommands();
}

// ---- Render passes -----------------------------------------------------------------------------
// The client validates the pass (the base entry points, which keep the sub-pass index the client
// answers from); the worker runs the real device's validating entries on the worker-side surfaces.

void GfxDeviceClient::BeginRenderPassImpl(const RenderPassSetup& setup)
{
    if (!m_Serialize)
    {
        RenderPassSetup real = setup;
        for (RenderPassAttachment& attachment : real.attachments)
            attachment.surface = ClientRealSurface(attachment.surface);
        return m_RealDevice->BeginRenderPass(real);
    }
    WriteCommand(kGfxCmd_BeginRenderPass);
    WriteA8(int64_t(setup.subpasses.size()));
    for (const RenderPassSubpass& subpass : setup.subpasses)
    {
        for (const std::vector<int>* indices : {&subpass.inputAttachments, &subpass.colorAttachments})
        {
            WriteA8(int64_t(indices->size()));
            if (!indices->empty())
                WriteBlock(indices->data(), sizeof(int32_t) * indices->size(), 4);
        }
        *static_cast<uint8_t*>(Reserve(1, 4)) = subpass.flags;
    }
    WriteA8(int64_t(setup.attachments.size()));
    static_assert(sizeof(RenderPassAttachment) == 40, "the attachment record travels as it is");
    if (!setup.attachments.empty())
        WriteBlock(setup.attachments.data(), sizeof(RenderPassAttachment) * setup.attachments.size(), 8);
    Write(int32_t(setup.depthAttachment));
    SubmitCommands();
}

void GfxDeviceClient::NextSubPassImpl()
{
    if (!m_Serialize)
        return m_RealDevice->NextSubPass();
    WriteCommand(kGfxCmd_NextSubPass);
    SubmitCommands();
}

void GfxDeviceClient::EndRenderPassImpl()
{
    if (!m_Serialize)
        return m_RealDevice->EndRenderPass();
    WriteCommand(kGfxCmd_EndRenderPass);
    SubmitCommands();
}

// ---- Immediate mode ----------------------------------------------------------------------------
// The vertices go to the real device's own immediate mode, which fills its dynamic buffer.

void GfxDeviceClient::ImmediateVertex(float x, float y, float z)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateVertex(x, y, z);
    WriteCommand(kGfxCmd_ImmediateVertex);
    const float values[3] = {x, y, z};
    std::memcpy(Reserve(sizeof(values), 4), values, sizeof(values));
}

void GfxDeviceClient::ImmediateNormal(float x, float y, float z)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateNormal(x, y, z);
    WriteCommand(kGfxCmd_ImmediateNormal);
    const float values[3] = {x, y, z};
    std::memcpy(Reserve(sizeof(values), 4), values, sizeof(values));
}

void GfxDeviceClient::ImmediateColor(float r, float g, float b, float a)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateColor(r, g, b, a);
    WriteCommand(kGfxCmd_ImmediateColor);
    const float values[4] = {r, g, b, a};
    std::memcpy(Reserve(sizeof(values), 4), values, sizeof(values));
}

void GfxDeviceClient::ImmediateTexCoordAll(float x, float y, float z)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateTexCoordAll(x, y, z);
    WriteCommand(kGfxCmd_ImmediateTexCoordAll);
    const float values[3] = {x, y, z};
    std::memcpy(Reserve(sizeof(values), 4), values, sizeof(values));
}

void GfxDeviceClient::ImmediateTexCoord(int unit, float x, float y, float z)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateTexCoord(unit, x, y, z);
    WriteCommand(kGfxCmd_ImmediateTexCoord);
    Write(int32_t(unit));
    const float values[3] = {x, y, z};
    std::memcpy(Reserve(sizeof(values), 4), values, sizeof(values));
}

void GfxDeviceClient::ImmediateBegin(GfxPrimitiveType type, uint32_t channelMask)
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateBegin(type, channelMask);
    WriteCommand(kGfxCmd_ImmediateBegin);
    Write(int32_t(type));
    Write(channelMask);
}

void GfxDeviceClient::ImmediateEnd()
{
    if (!m_Serialize)
        return m_RealDevice->ImmediateEnd();
    WriteCommand(kGfxCmd_ImmediateEnd);
    SubmitCommands();
}

// ---- Back buffers, contexts and displays -------------------------------------------------------

void GfxDeviceClient::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
    if (!m_Serialize)
        return m_RealDevice->SetBackBufferColorDepthSurface(ClientRealSurface(color), ClientRealSurface(depth));
    WriteCommand(kGfxCmd_SetBackBufferColorDepthSurface);
    WriteA8(color);
    WriteA8(depth);
}

void GfxDeviceClient::SetActiveContext(void* context)
{
    ThreadedRenderSurface* color = static_cast<ThreadedRenderSurface*>(m_BackBufferColor);
    ThreadedRenderSurface* depth = static_cast<ThreadedRenderSurface*>(m_BackBufferDepth);
    if (!m_Serialize)
    {
        m_RealDevice->SetActiveContext(context);
        color->realSurface = m_RealDevice->GetBackBufferColorSurface();
        depth->realSurface = m_RealDevice->GetBackBufferDepthSurface();
        return;
    }
    WriteCommand(kGfxCmd_SetActiveContext);
    WriteA8(context);
    WriteA8(color);
    WriteA8(depth);
    WaitForReply();
}

int GfxDeviceClient::SetActiveDisplay(int display)
{
    ThreadedRenderSurface* color = static_cast<ThreadedRenderSurface*>(m_BackBufferColor);
    ThreadedRenderSurface* depth = static_cast<ThreadedRenderSurface*>(m_BackBufferDepth);
    if (!m_Serialize)
    {
        const int result = m_RealDevice->SetActiveDisplay(display);
        color->realSurface = m_RealDevice->GetBackBufferColorSurface();
        depth->realSurface = m_RealDevice->GetBackBufferDepthSurface();
        return result;
    }
    WriteCommand(kGfxCmd_SetActiveDisplay);
    Write(int32_t(display));
    WriteA8(color);
    WriteA8(depth);
    SubmitCommands();
    return 0;
}
