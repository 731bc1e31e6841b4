/*
 * Creates and tears down the Metal graphics device, keeps its process-wide objects and texture
 * records, and writes what a draw needs just before it is issued. CreateGfxDeviceMetal takes the
 * shell's device into s_MetalDevice, fills the capabilities from it and then builds
 * GfxDeviceMetal, whose constructor hands the same device to its scratch buffers. Texture records
 * are found through TextureIdMap, while a second, locked map lists them so the destructor can free
 * those still registered. BeforeDrawCall opens the pass first, then sends matrices, stereo
 * constants and random-write targets to it.
 */
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/MetalCapsSetup.h"
#include "Runtime/GfxDevice/Metal/MetalClassTable.h"
#include "Runtime/GfxDevice/Metal/MetalServices.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"

// The class is incomplete here, so the destructor cannot delete the cache itself and hands the
// pointer to the function below.
class VertexDeclarationCacheMetal;
void DestroyVertexDeclarationsMetal(VertexDeclarationCacheMetal*& cache);

namespace
{
    // Set by CreateGfxDeviceMetal before the device object exists. The destructor of
    // GfxDeviceMetal does not reset it, so it can outlive s_CurrentDevice.
    mtl::DeviceRef s_MetalDevice;
    GfxDeviceMetal* s_CurrentDevice = nullptr;
    RenderSurfaceMetal s_BackBufferColor;
    RenderSurfaceMetal s_BackBufferDepth;
    // Every texture record made, by id: the device frees what is left when it goes.
    std::mutex s_TextureRecordsMutex;
    std::map<uint32_t, TextureMetal*> s_TextureRecords;
}

const mtl::DeviceRef& GetMetalDevice() { return s_MetalDevice; }
GfxDeviceMetal* GetCurrentGfxDeviceMetal() { return s_CurrentDevice; }
RenderSurfaceMetal& GetDefaultBackBufferColor() { return s_BackBufferColor; }
RenderSurfaceMetal& GetDefaultBackBufferDepth() { return s_BackBufferDepth; }

GfxDeviceMetal* GetRealGfxDeviceMetal()
{
    GfxDevice* real = GetRealGfxDevicePointer();
    // The renderer check is what makes the downcast below valid, as another renderer's device is a
    // different class.
    if (real == nullptr || real->GetRenderer() != kGfxRendererMetal)
        return nullptr;
    return static_cast<GfxDeviceMetal*>(real);
}

mtl::CommandBufferRef GetMetalPresentCommandBuffer()
{
    GfxDeviceMetal* device = GetRealGfxDeviceMetal();
    if (device == nullptr)
        return nullptr;
    mtl::CommandBufferRef buffer = device->GetCommandBuffer();
    if (buffer != nullptr)
        mtl::Autorelease(buffer);
    return buffer;
}

// ---- Texture records ---------------------------------------------------------------------------

TextureMetal* FindTextureMetal(TextureID id)
{
    // The map stores the record's address as a 64-bit integer, so every reader and writer of these
    // values must cast to and from TextureMetal*.
    const uint64_t* value = TextureIdMap::Find(id, nullptr);
    return value != nullptr ? reinterpret_cast<TextureMetal*>(*value) : nullptr;
}

// Replaces only the texture of a record that already exists; its second texture and sampler key
// stay as they were. Returns null when there is no map, the id is invalid or the map gives back no
// entry.
TextureMetal* RegisterTextureMetal(TextureID id, mtl::TextureRef texture)
{
    if (!TextureIdMap::Exists() || !id.IsValid())
        return nullptr;
    TextureMetal* record = FindTextureMetal(id);
    if (record == nullptr)
    {
        record = VELTO_NEW(TextureMetal, kMemGfxDevice);
        // The new record is only a candidate until the returned entry is compared with it. If the
        // entry holds another record, the candidate is deleted and the stored one is used, so an
        // id never ends up with two records. Only a record the map accepted enters
        // s_TextureRecords, which would otherwise free it a second time or keep a dead pointer.
        uint64_t* stored = TextureIdMap::Update(id, reinterpret_cast<uint64_t>(record));
        if (stored == nullptr || *stored != reinterpret_cast<uint64_t>(record))
        {
            VELTO_DELETE(record, kMemGfxDevice);
            if (stored == nullptr)
                return nullptr;
            record = reinterpret_cast<TextureMetal*>(*stored);
        }
        else
        {
            std::lock_guard<std::mutex> lock(s_TextureRecordsMutex);
            s_TextureRecords[id.id] = record;
        }
    }
    record->texture = std::move(texture);
    return record;
}

void SetSecondTextureMetal(TextureID id, mtl::TextureRef texture)
{
    if (TextureMetal* record = FindTextureMetal(id))
        record->second = std::move(texture);
}

void UnregisterTextureMetal(TextureID id)
{
    TextureMetal* record = FindTextureMetal(id);
    if (record == nullptr)
        return;
    // The id leaves both maps before the record is deleted, so neither is left holding a pointer
    // to freed memory.
    TextureIdMap::Remove(id);
    {
        std::lock_guard<std::mutex> lock(s_TextureRecordsMutex);
        s_TextureRecords.erase(id.id);
    }
    VELTO_DELETE(record, kMemGfxDevice);
}

void ReleaseTextureRecordsMetal()
{
    std::map<uint32_t, TextureMetal*> records;
    {
        std::lock_guard<std::mutex> lock(s_TextureRecordsMutex);
        // Swapping empties the shared map in one step, so the lock is not held while the records
        // are removed and deleted below.
        records.swap(s_TextureRecords);
    }
    for (const auto& entry : records)
    {
        TextureID id;
        id.id = entry.first;
        TextureIdMap::Remove(id);
        VELTO_DELETE(entry.second, kMemGfxDevice);
    }
}

// ---- Creation ----------------------------------------------------------------------------------

MetalDeviceAnswers GatherMetalDeviceAnswers(const mtl::Device& device)
{
    const MetalServices& services = GetMetalServices();
    MetalDeviceAnswers answers;
    answers.name = device.Name();
    // Feature set 5 is asked as the system asks it; its answer is not used.
    (void)device.SupportsFeatureSet(5);
    for (int set : {1, 4, 7})
    {
        // Each supported set becomes the bit of its own number: sets 1 and 4 add 0x2 and 0x10.
        if (device.SupportsFeatureSet(set))
            answers.featureSets |= 1u << set;
    }
    answers.sampleCount2 = device.SupportsTextureSampleCount(2);
    answers.sampleCount4 = device.SupportsTextureSampleCount(4);
    answers.sampleCount8 = device.SupportsTextureSampleCount(8);
    // The shell's service has priority; the device's own answer is used only when that service is
    // not installed. The video memory below follows the same rule, with 256 MB as its fallback.
    answers.osVersion = services.getOSVersionPacked != nullptr ? services.getOSVersionPacked() : device.SystemVersion();
    answers.encoderHasVertexBufferOffset = device.ProtocolDeclaresInstanceMethod("MTLRenderCommandEncoder", "setVertexBufferOffset:atIndex:");
    answers.textureHasSliceViews = device.ProtocolDeclaresInstanceMethod("MTLTexture", "newTextureViewWithPixelFormat:textureType:levels:slices:");
    answers.functionHasLabel = device.ProtocolDeclaresInstanceMethod("MTLFunction", "setLabel:");
    answers.videoMemoryMB = services.estimateVideoMemoryMB != nullptr ? services.estimateVideoMemoryMB() : 256.0f;
    return answers;
}

GfxDevice* CreateGfxDeviceMetal()
{
    const MetalServices& services = GetMetalServices();
    const mtl::BundleRef bundle = services.getMetalBundle != nullptr ? services.getMetalBundle() : mtl::MetalBundle();
    if (bundle != nullptr)
        (void)metal::LookUpMetalClasses(*bundle);
    if (services.initMainDisplayRendering != nullptr)
        services.initMainDisplayRendering();
    s_MetalDevice = services.getMetalDevice != nullptr ? services.getMetalDevice() : nullptr;
    // Leaving here keeps the capabilities untouched when there is no Metal device. Everything
    // below dereferences it or passes it on.
    if (s_MetalDevice == nullptr)
        return nullptr;
    if (services.addMetalCapabilityShims != nullptr)
        services.addMetalCapabilityShims(s_MetalDevice);
    // Runs after the shims were added to the device, so the answers gathered here can reflect
    // them, and before the device object is constructed.
    InitializeMetalCaps(GetGraphicsCaps(), GatherMetalDeviceAnswers(*s_MetalDevice));
    return VELTO_NEW(GfxDeviceMetal, kMemGfxDevice, kMemGfxDevice);
}

// ---- Construction and destruction --------------------------------------------------------------

GfxDeviceMetalBase::GfxDeviceMetalBase(MemLabelId label) : GfxThreadableDevice(label)
{
    // The arrays cleared here have no initialisers in the class. A zero stageMask means no stage
    // reads the matrix, so BeforeDrawCall writes none until a binding is set.
    std::memset(m_BuiltinMatrixBindings, 0, sizeof(m_BuiltinMatrixBindings));
    std::memset(m_ActivePrograms, 0, sizeof(m_ActivePrograms));
    std::memset(m_ActiveProgramParams, 0, sizeof(m_ActiveProgramParams));
    m_Viewport = RectInt();
    m_ScissorRect = RectInt();
    m_RenderTargetFormatId = 0xFFFF;
    m_StencilRef = -1;
    std::memset(&m_Targets, 0, sizeof(m_Targets));
    m_ComputeProgramState = nullptr;
    m_RasterStateDirty = true;
    m_DepthStencilStateDirty = true;
    m_RemapKey = 0x0123456701234567ull;
    m_DepthAttachmentIndexInPass = -1;
    std::memset(m_BoundBuffers, 0, sizeof(m_BoundBuffers));
    std::memset(m_BoundOffsets, 0, sizeof(m_BoundOffsets));
    std::memset(m_RandomWriteTextures, 0, sizeof(m_RandomWriteTextures));
    std::memset(m_RandomWriteBuffers, 0, sizeof(m_RandomWriteBuffers));
    std::memset(m_BoundTextures, 0, sizeof(m_BoundTextures));
    std::memset(m_BoundSamplers, 0, sizeof(m_BoundSamplers));
    std::memset(m_ClearColors, 0, sizeof(m_ClearColors));
    std::memset(&m_DepthStencilClear, 0, sizeof(m_DepthStencilClear));

    // Through the virtual table: the random-write targets, the state, the frame statistics.
    ClearRandomWriteTargets();
    // Must follow the memsets above: they leave every bound offset at 0, which is a real offset,
    // and this call turns them into -1. During construction a virtual call reaches the body of
    // this class, not one of a derived class.
    InvalidateState();
    ResetFrameStats();

    m_Renderer = kGfxRendererMetal;
    m_IsThreadable = true;
    // GfxDeviceMetal's constructor reads this to size its frame limiter, which works because the
    // base constructor has finished by then.
    m_MaxBufferedFrames = 4;
    m_State.globalDepthBias = 0.0f;
    m_State.globalSlopeDepthBias = 0.0f;
    m_State.userBackface = false;
    m_State.renderStateDirty = true;
    m_FallbackDepthFormat = 2;
    m_RemapKey = 0x0123456701234567ull;
    m_Stereo.Bind(this, this);
}

GfxDeviceMetalBase::~GfxDeviceMetalBase()
{
    // Encoders are released before the command buffers they write to, and those before the queue.
    m_RenderPassDescriptor.reset();
    m_RenderEncoder.reset();
    m_ComputeEncoder.reset();
    m_CommandBuffer.reset();
    m_ComputeCommandBuffer.reset();
    m_CommandQueue.reset();
    m_BoundRenderPipeline.reset();
    m_BoundComputePipeline.reset();
    m_SamplerStates.clear();
    m_FallbackTexture = TextureMetal();
}

GfxDeviceMetal::GfxDeviceMetal(MemLabelId label) : GfxDeviceMetalBase(label), m_DepthStencilStates(label)
{
    s_CurrentDevice = this;
    m_StateCaches = VELTO_NEW(metal::StateCaches, label, label);
    // The limiter is built with a maximum of 4 and then released four times, so it starts with
    // room for four frames in flight.
    m_Sync = std::make_shared<FrameSync>((int64_t)m_MaxBufferedFrames);
    for (int i = 0; i < m_MaxBufferedFrames; ++i)
        m_Sync->limiter.Release(1);

    // The default back-buffer records: 2D, one sample; the colour one with the colour flag.
    s_BackBufferColor = RenderSurfaceMetal();
    s_BackBufferColor.samples = 1;
    s_BackBufferColor.dimension = 2;
    s_BackBufferColor.isColor = 1;
    s_BackBufferColor.isBackBuffer = 1;
    s_BackBufferDepth = RenderSurfaceMetal();
    s_BackBufferDepth.samples = 1;
    s_BackBufferDepth.dimension = 2;
    s_BackBufferDepth.isColor = 0;
    s_BackBufferDepth.isBackBuffer = 1;
    // The qualified name calls the GfxDevice body directly and skips the override in
    // GfxDeviceMetalBase. The target record is therefore filled by hand below, which makes the
    // back buffer the current target from the start.
    GfxDevice::SetBackBufferColorDepthSurface(&s_BackBufferColor, &s_BackBufferDepth);
    m_Targets.color[0] = &s_BackBufferColor;
    m_Targets.depth = &s_BackBufferDepth;
    m_Targets.colorCount = 1;

    // Both scratch buffers take the counters from m_Sync and the address of m_RetiredScratch, so
    // m_Sync has to be created before this line.
    m_MainScratch = VELTO_NEW(metal::MetalScratchBuffer, label, 0, 0x400000u, 16, 4, s_MetalDevice, m_Sync->counters, &m_RetiredScratch);
    m_TessellationScratch = VELTO_NEW(metal::MetalScratchBuffer, label, 5, 0x400000u, 1, 4, s_MetalDevice, m_Sync->counters, &m_RetiredScratch);
    m_ConstantBuffers.SetScratch(m_MainScratch);
    // Each value packs a number into the high 32 bits and the property name id into the low 32.
    // With a name id of 7 the first is 0x0000001000000007. The cast to uint32_t keeps a negative
    // id from sign-extending over the high half.
    m_ConstantBuffers.SetSpecialIds((uint64_t)16 << 32 | (uint32_t)ShaderPropertyNameToID("VeltoDrawCallInfo"),
                                    (uint64_t)1088 << 32 | (uint32_t)ShaderPropertyNameToID("VeltoStereoGlobals"),
                                    (uint64_t)16 << 32 | (uint32_t)ShaderPropertyNameToID("VeltoStereoEyeIndex"));
    m_ConstantBuffers.ResetFrame();
    // The two default-channel buffers, kinds 0 and 1 with one element each.
    CreateScratchBuffers();
    NotifyGfxDeviceCreated(this, kGfxRendererMetal, 0);
}

GfxDeviceMetal::~GfxDeviceMetal()
{
    // Sent while the device is still whole, mirroring the constructor, which notifies as its last
    // step.
    NotifyGfxDeviceCreated(nullptr, kGfxRendererMetal, 1);
    ReleaseDeviceResources();
    ReleaseClearShader();
    DestroyVertexDeclarationsMetal(m_VertexDeclarations);
    // Work still encoded goes to the GPU; what is open is ended first.
    if (m_RenderEncoder != nullptr)
        EndRenderEncoder();
    // Mode 0 does not wait for the GPU, so completion handlers may run after this destructor; they
    // share ownership of m_Sync for that reason.
    SubmitCommandBuffer(0);
    m_DepthStencilStates.Clear();
    VELTO_DELETE(m_StateCaches, GetMemoryLabel());
    m_StateCaches = nullptr;
    // The state pointers refer to states interned in the caches just deleted, so they are cleared
    // along with them.
    m_BlendState = nullptr;
    m_RasterState = nullptr;
    m_DepthState = nullptr;
    m_StencilState = nullptr;
    // The constant-buffer manager belongs to the base class and outlives this body, so it must
    // drop the main scratch buffer before that is deleted.
    m_ConstantBuffers.SetScratch(nullptr);
    m_ConstantBuffers.ResetLayout();
    VELTO_DELETE(m_MainScratch, GetMemoryLabel());
    m_MainScratch = nullptr;
    VELTO_DELETE(m_TessellationScratch, GetMemoryLabel());
    m_TessellationScratch = nullptr;
    // Comes after both scratch buffers are deleted, because each was given a pointer to this list.
    m_RetiredScratch.Purge(m_Sync->counters, true);
    ReleaseTextureRecordsMetal();
    // The back-buffer records let go of the shell's textures.
    s_BackBufferColor.texture.reset();
    s_BackBufferColor.resolveOrStencil.reset();
    s_BackBufferDepth.texture.reset();
    s_BackBufferDepth.resolveOrStencil.reset();
    s_BackBufferDepth.depthResolve.reset();
    s_BackBufferDepth.stencilResolve.reset();
    // A device created later may already have taken the pointer, and then it must stay.
    if (s_CurrentDevice == this)
        s_CurrentDevice = nullptr;
}

void GfxDeviceMetalBase::InvalidateState()
{
    m_RasterStateDirty = true;
    m_DepthStencilStateDirty = true;
    for (int stage = 0; stage < 3; ++stage)
    {
        for (int i = 0; i < 31; ++i)
        {
            // Null and -1 match no real binding, so the cache cannot mistake a buffer bound on an
            // earlier encoder for one already set on the next.
            m_BoundBuffers[stage][i] = nullptr;
            m_BoundOffsets[stage][i] = -1;
        }
    }
    m_ConstantBuffers.MarkRebind();
    m_BoundRenderPipeline.reset();
    m_BoundComputePipeline.reset();
    // The requested reference stays: only what the encoder was sent is forgotten, so a new pass gets
    // the reference the engine asked for.
    m_SentStencilRef = -1;
}

bool GfxDeviceMetalBase::IsShaderActive(int shaderStage) const
{
    // Slots are shifted by one: stage 0 reads slot 1 and stage 4 reads slot 5. Stages -1 and 5
    // fall outside the range and answer false instead of reading a wrong slot.
    const int index = shaderStage + 1;
    return index >= 1 && index < 6 && m_ActivePrograms[index] != nullptr;
}

void GfxDeviceMetalBase::DestroySubProgram(void* subProgram)
{
    if (GetGfxDeviceServices().destroySubProgram != nullptr)
        GetGfxDeviceServices().destroySubProgram(subProgram);
}

void GfxDeviceMetalBase::BeforeDrawCall()
{
    // The world-view product is not brought up to date here: nothing below reads it, and
    // GetWorldViewMatrix computes it on first read after a change, so a draw that only changes the
    // world matrix costs no product.
    EnsureRenderPass();
    // Writes one built-in matrix to each stage that uses it; a stageMask of 5 selects stages 0 and
    // 2. The table order is world, inverse world, view, inverse view, projection, view-projection.
    // Each write is 64 bytes, 16 floats.
    auto writeMatrix = [this](int matrix, const Matrix4x4f& value) {
        const BuiltinMatrixBinding& binding = m_BuiltinMatrixBindings[matrix];
        for (int stage = 0; stage < 5; ++stage)
        {
            if ((binding.stageMask & (1u << stage)) == 0 || binding.parameters[stage] == nullptr)
                continue;
            // The binding holds a pointer to the offset, not the offset itself, so it is read
            // afresh for each write and must stay valid while the program is bound. A negative
            // offset skips the stage.
            const int offset = *static_cast<const int*>(binding.parameters[stage]);
            if (offset >= 0)
                (void)m_ConstantBuffers.Write(binding.constantBufferIndex[stage], (uint32_t)offset, value.m_Data, 64);
        }
    };
    writeMatrix(0, m_WorldMatrix);
    // The world matrix is written on every draw, but its inverse is computed only if some stage
    // has a binding for it.
    if (m_BuiltinMatrixBindings[1].stageMask != 0)
    {
        Matrix4x4f inverse;
        (void)InvertAffineMatrix4x4(m_WorldMatrix.m_Data, inverse.m_Data);
        writeMatrix(1, inverse);
    }
    // Bit 0 stands for the view and bit 1 for the projection. Any change also writes the
    // view-projection product: flags of 2 write matrices 4 and 5 and leave 2 and 3 alone. The
    // flags are then cleared, so the next draw skips all of this unless a matrix changes again.
    const uint32_t changes = GetMatrixChangeFlags();
    if (changes != 0)
    {
        if ((changes & 1) != 0)
        {
            writeMatrix(2, m_BuiltinParamValues.matrices[kShaderMatView]);
            writeMatrix(3, m_BuiltinParamValues.matrices[kShaderMatInvView]);
        }
        if ((changes & 2) != 0)
            writeMatrix(4, m_BuiltinParamValues.matrices[kShaderMatProj]);
        writeMatrix(5, m_BuiltinParamValues.matrices[kShaderMatViewProj]);
        ClearMatrixChangeFlags();
    }
    // The stereo step ends with SetStereoConstants for the current eye: the eye index, the stereo
    // block when a program declares it, and every constant buffer bound.
    m_Stereo.PrepareStereoDraw();
    // The maximum is the highest used index, so the loop includes it, and -1 means no targets and
    // no pass through the loop. Slots in between may be empty and are skipped. When a slot has
    // both a texture and a buffer, the texture is bound. Stage 2 is the fragment stage.
    for (int j = 0; j <= m_RandomWriteTargetMax && j < 8; ++j)
    {
        if (m_RandomWriteTextures[j] != 0)
        {
            TextureID id;
            id.id = m_RandomWriteTextures[j];
            (void)SetTexture(2, j, -1, id);
        }
        else if (m_RandomWriteBuffers[j] != 0)
        {
            ComputeBufferID id;
            id.id = m_RandomWriteBuffers[j];
            BindComputeBuffer(id, j, true, 2);
        }
    }
}
