/*
 * Implements the OpenGL ES device's start-up and shutdown, its switching between GL contexts and
 * its buffer entry points. Init has the shell create the display, starts the GL API object, then
 * activates pseudo-handle 1, which registers the master context. Every later switch goes through
 * SetActiveContext: the registry finds or creates the context's record, the state cache is reset
 * and the back buffer is bound again. The state cache and API object belong to the device and
 * serve all contexts, while framebuffer cache and vertex array are kept per context. GL work needs
 * a current context, which fixes the order in both Init and the destructor.
 */
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include <new>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GLES/DebugMarkerGLES.h"
#include "Runtime/GfxDevice/GLES/GLESCapsDetection.h"
#include "Runtime/GfxDevice/GLES/GLESServices.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/SkinningGLES.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    int s_RequestedGLESLevel = 0;
    // Borrowed pointer into the device that ran Init last; null before any Init and after that
    // device is destroyed.
    GLRenderStateCache* s_CurrentRenderStateCache = nullptr;
}

GLRenderStateCache* GetCurrentRenderStateCacheGLES() { return s_CurrentRenderStateCache; }

// ---- Contexts ----

GLContextRecord::GLContextRecord(int64_t contextHandle, ApiGLES& contextApi) : handle(contextHandle), api(&contextApi)
{
    framebufferCache.api = &contextApi;
    framebufferCache.record = this;
    framebufferCache.ResetBackBuffer();
    // Reads the capability record, so the capabilities must be filled before the first record is
    // made. Without vertex array objects the handle only holds a placeholder.
    if (GetGraphicsCaps().gles.useVertexArrayObjects)
        vertexArray = contextApi.GenVertexArray();
    else
        vertexArray = GLVertexArrayHandle{0, -1};
}

// The registry owns its records; the master and current pointers are aliases into the map and must
// not be deleted separately.
GLContextRegistry::~GLContextRegistry()
{
    for (auto& entry : m_Records)
        delete entry.second;
}

// Handle 1 stands for whatever context the shell has current. On an empty registry it falls
// through to the look-up, so the first record is stored under key 1 and becomes the master; later
// calls with 1 return to the master without a look-up. Any other handle is a real context and gets
// its own record on first use.
GLContextRecord* GLContextRegistry::MakeCurrent(ApiGLES& api, int64_t handle)
{
    bool lookUp = true;
    int64_t key = handle;
    if (handle == 1)
    {
        // The shell's current context: the master once one is registered.
        (void)api.SetCurrentContext(GetShellCurrentContextGLES());  // the marker when there is none: kept
        if (!m_Records.empty())
        {
            m_CurrentHandle = m_MasterHandle;
            m_CurrentRecord = m_MasterRecord;
            lookUp = false;
        }
    }
    else
    {
        // A failed switch leaves the registry as it was and returns the previous record, which is
        // null if none was ever made current.
        if (!api.SetCurrentContext(handle))
            return m_CurrentRecord;
        if (handle == m_CurrentHandle)
            lookUp = false;
    }
    if (lookUp)
    {
        auto found = m_Records.find((uint64_t)key);
        GLContextRecord* record;
        if (found == m_Records.end())
        {
            // Must be read before the insertion below, since the map is no longer empty
            // afterwards.
            const bool first = m_Records.empty();
            record = new GLContextRecord(key, api);
            m_Records[(uint64_t)key] = record;
            if (first)
            {
                m_MasterHandle = key;
                m_MasterRecord = record;
            }
        }
        else
            record = found->second;
        m_CurrentHandle = key;
        m_CurrentRecord = record;
    }
    // Runs even when the handle did not change, so asking for the current context again still
    // discards the cached GL state.
    api.Invalidate(this);
    return m_CurrentRecord;
}

GLVertexArrayHandle GLContextRegistry::GetCurrentVertexArray()
{
    if (m_CurrentRecord == nullptr)
        return GLVertexArrayHandle::Default();
    // Replaces the name when the context does not recognise it as a vertex array, so callers don't
    // get a stale one.
    if (GetGraphicsCaps().gles.useVertexArrayObjects && !m_CurrentRecord->api->IsVertexArray(m_CurrentRecord->vertexArray))
        m_CurrentRecord->vertexArray = m_CurrentRecord->api->GenVertexArray();
    return m_CurrentRecord->vertexArray;
}

GLFramebufferHandle GLContextRegistry::GetCurrentBackBufferFramebuffer() const
{
    return m_CurrentRecord != nullptr ? m_CurrentRecord->framebufferCache.backBufferFramebuffer : GLFramebufferHandle::Default();
}

// Empties the framebuffer caches but keeps the records in the map. Clearing the current handle
// makes the next switch to a real context look its record up again.
void GLContextRegistry::ReleaseAll()
{
    for (auto& entry : m_Records)
    {
        entry.second->framebufferCache.Release();
        entry.second->api->BindVertexArray(entry.second->vertexArray);
    }
    m_CurrentHandle = 0;
    m_CurrentRecord = nullptr;
}

// ---- Creation ----

int GetRequestedGLESLevel(int renderer)
{
    switch (renderer)
    {
        case kGfxRendererOpenGLES20:
            return 1;
        case kGfxRendererOpenGLES3x:
        {
            // The chosen API 3 asks for the highest ES 3 level: the capability detection lowers it
            // to what the shell's context offers (3.0, 3.1 or 3.2). The other values name a level.
            const int api = (int)QueryGfxShell(GfxShellQuery::SelectedRenderingAPI);
            // The ES levels lie one below these API values: 2 gives 1, 4 gives 3 and 5 gives 4.
            // Everything else, 3 included, gives 4.
            return api == 2 || api == 4 || api == 5 ? api - 1 : 4;
        }
        case kGfxRendererOpenGLCore:
            return 12;
        default:
            return 0;
    }
}

GfxDevice* CreateGfxDeviceGLES(int renderer)
{
    const int level = GetRequestedGLESLevel(renderer);
    GfxDeviceGLES* device = VELTO_NEW(GfxDeviceGLES, kMemGfxDevice, kMemGfxDevice);
    if (!device->Init(level))
    {
        VELTO_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    return device;
}

// The device must be a GfxDeviceGLES, because the cast is unchecked. Returns null before Init has
// made the registry or while no context is current.
FramebufferCacheGLES* GetCurrentFramebufferCacheGLES(GfxDevice* device)
{
    GLContextRegistry* contexts = static_cast<GfxDeviceGLES*>(device)->GetContexts();
    return contexts != nullptr && contexts->GetCurrentRecord() != nullptr ? &contexts->GetCurrentRecord()->framebufferCache : nullptr;
}

GfxDeviceGLES::GfxDeviceGLES(MemLabelId label) : GfxThreadableDevice(label)
{
    m_IsThreadable = true;
    m_StateCache.api = &m_Api;
    m_StateCache.device = this;
}

DynamicVBO* GfxDeviceGLES::CreateDynamicVBO()
{
    if (GetGraphicsCaps().gles.useLargeDynamicBuffer)
        return VELTO_NEW(GenericDynamicVBO, m_MemoryLabel, *this, 2, 0x100000u, 0x10000u);
    return VELTO_NEW(GenericDynamicVBO, m_MemoryLabel, *this, 1, 0u, 0u);
}

// Releases GL objects while a context is current and the registry still exists; the registry and
// the shell's display record go last. Listeners are told first, while the device's resources are
// still there.
GfxDeviceGLES::~GfxDeviceGLES()
{
    const GLESServices& shell = GetGLESServices();
    if (shell.ensureMainRenderingSurface != nullptr)
        (void)shell.ensureMainRenderingSurface();  // the main context is current for the deletions
    NotifyGfxDeviceCreated(nullptr, m_Renderer, 1);
    DeleteSkinningProgramsGLES(m_Api);
    ReleaseComputeConstantBuffers();
    if (m_Counters.buffer != nullptr)
        m_Counters.buffer->Release();
    m_Counters.buffer = nullptr;
    ReleaseDeviceResources();
    m_StateCache.constantBuffers.Clear();
    ReleaseTextureRecordsGLES();
    DataBufferPoolGLES::Destroy();
    delete m_Contexts;
    m_Contexts = nullptr;
    if (shell.resetDisplayRecord != nullptr)
        shell.resetDisplayRecord();
    // Another device may have run Init since, so the shared pointer is cleared only if it still
    // refers to this cache.
    if (s_CurrentRenderStateCache == &m_StateCache)
        s_CurrentRenderStateCache = nullptr;
}

bool GfxDeviceGLES::Init(int level)
{
    s_RequestedGLESLevel = level;
    const GLESServices& shell = GetGLESServices();
    // The shell knows only APIs 2 and 3: level 1 asks for 2, and every other level, desktop level
    // 12 included, asks for 3.
    if (shell.initializeDisplay != nullptr)
        (void)shell.initializeDisplay(level == 1 ? 2 : 3);  // a missing context shows up as GL errors later
    s_CurrentRenderStateCache = &m_StateCache;
    if (level == 1)
        m_Renderer = kGfxRendererOpenGLES20;
    else if (level >= 2 && level <= 4)
        m_Renderer = kGfxRendererOpenGLES3x;
    else if (level >= 5 && level <= 12)
        m_Renderer = kGfxRendererOpenGLCore;
    // Needed before SetActiveContext, which uses the registry without a null check.
    m_Contexts = new GLContextRegistry();
    m_Api.Init(level);
    m_StateCache.api = &m_Api;
    m_StateCache.InitDefaults();
    // Handle 1 adopts the context the shell has just made current, and its record becomes the
    // master.
    SetActiveContext((void*)1);
    const core::string marker = Format("OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
    GLESInsertDebugMarker(m_Api.GetDebugMarkerRecord(), marker.c_str());
    const GLESCaps& gles = GetGraphicsCaps().gles;
    // The context handle is pointer-sized: printed whole.
    LogPrintf("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %lld\n",
              level >= 1 && level <= 4 ? " ES " : " ", gles.majorVersion, gles.minorVersion,
              GetGLESDeviceNameSuffix(level), (long long)m_Api.GetCurrentContext());
    m_StateCache.Reset();
    InvalidateState();
    m_State.globalDepthBias = 0.0f;
    m_State.globalSlopeDepthBias = 0.0f;
    m_State.userBackface = false;
    m_State.renderStateDirty = true;
    m_Stereo.Bind(this, this);
    // The default-channel buffers that draws read for channels a mesh lacks.
    CreateScratchBuffers();
    // glClear ignores the viewport: partial viewports are cleared with a quad.
    GetGraphicsCaps().clearsAnyViewport = false;
    NotifyGfxDeviceCreated(nullptr, m_Renderer, 0);
    return true;
}

// Reports the level in the capability record, which detection may have set lower than the level
// Init was given.
int GfxDeviceGLES::GetDeviceLevel() const { return GetGraphicsCaps().gles.level; }

void GfxDeviceGLES::ResetRenderStateForContext()
{
    m_StateCache.Reset();
    // The sRGB-write state is applied again on the new context.
    ApplySRGBWrite();
}

// Switches context and brings the device's state in line with it. After a failed switch the record
// is the previous context's, so that one's back buffer is set up again; with no record at all,
// only the render state is reset.
void GfxDeviceGLES::SetActiveContext(void* context)
{
    GLContextRecord* record = m_Contexts->MakeCurrent(m_Api, (int64_t)(intptr_t)context);
    ResetRenderStateForContext();
    if (record != nullptr)
    {
        FramebufferCacheGLES& cache = record->framebufferCache;
        cache.device = this;
        GenerateQueuedMips();
        cache.ResetBackBuffer(cache.backBufferFramebuffer);
        // The surfaces live inside the context's record, so the device has to be pointed at the
        // new record's pair on every switch.
        SetBackBufferColorDepthSurface(&cache.backBufferColor, &cache.backBufferDepth);
        m_Api.BindFramebuffer(0, cache.backBufferFramebuffer);
    }
}

void GfxDeviceGLES::InvalidateState()
{
    GfxThreadableDevice::InvalidateState();
    m_StateCache.matricesDirty = true;
    ResetRenderStateForContext();
    // GL calls made outside the device (a plug-in, another library) leave the context in a state the
    // GL cache does not know: the context is put back into the default state and the cache forgets
    // everything it held, so that no later request is skipped.
    if (m_Contexts != nullptr)
        m_Api.Invalidate(m_Contexts);
    // The front face follows the back-face mode the cache holds against the user's flag.
    m_Api.SetFrontFace(m_StateCache.backfaceMode == m_State.userBackface);
    // The framebuffer binding may have changed along with the rest of the state, so the cache must
    // bind again instead of trusting what it remembers.
    if (m_Contexts != nullptr && m_Contexts->GetCurrentRecord() != nullptr)
        m_Contexts->GetCurrentRecord()->framebufferCache.MarkNeedsRebind();
}

void GfxDeviceGLES::BeforePluginRender()
{
    (void)CheckErrorGLES(m_Api, "OPENGL NATIVE PLUG-IN ERROR", "Runtime/GfxDevice/opengles/GfxDeviceGLES", 336);  // reported, not fatal
}

void GfxDeviceGLES::AfterPluginRender()
{
    (void)CheckErrorGLES(m_Api, "OPENGL NATIVE PLUG-IN ERROR", "Runtime/GfxDevice/opengles/GfxDeviceGLES", 341);  // reported, not fatal
    InvalidateState();
}

// Returns false, touching no state, only when the shell reports the context invalid; a missing
// callback counts as valid.
bool GfxDeviceGLES::HandleInvalidState()
{
    const GLESServices& shell = GetGLESServices();
    if (shell.isContextValid != nullptr && !shell.isContextValid())
        return false;
    InvalidateState();
    return true;
}

void GfxDeviceGLES::AcquireThreadOwnership()
{
    if (GetGLESServices().ensureMainRenderingSurface != nullptr)
        (void)GetGLESServices().ensureMainRenderingSurface();  // always succeeds on this platform
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    // Submission has to come before the release, since GL commands need a context current on this
    // thread.
    if (IsValidState())
        m_Api.Submit(0);
    if (GetGLESServices().releaseCurrentContext != nullptr)
        GetGLESServices().releaseCurrentContext();
}



// ---- Buffers ----

GfxBuffer* GfxDeviceGLES::CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t)
{
    // The memory label must match the one in DeleteBuffer, which also undoes the listing made
    // here.
    GfxBuffer* buffer = VELTO_NEW(BufferGLES, kMemGfxDevice, desc, initialData);
    AddBufferToDeviceList(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer != nullptr && data != nullptr)
        static_cast<BufferGLES*>(buffer)->Update(data);
}

void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    return buffer != nullptr ? static_cast<BufferGLES*>(buffer)->BeginWrite(offset, size) : nullptr;
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer != nullptr)
        static_cast<BufferGLES*>(buffer)->EndWrite(bytesWritten);
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Copied by value because the description goes away with the buffer, while the ID is freed
    // only after the deletion. An ID of 0 means there is none to free.
    const ComputeBufferID id = buffer->GetDesc().computeBufferID;
    RemoveBufferFromDeviceList(buffer);
    ForgetCounterOwner(static_cast<BufferGLES*>(buffer));
    VELTO_DELETE(static_cast<BufferGLES*>(buffer), kMemGfxDevice);
    if (id.id != 0)
        FreeComputeBufferID(id);
}

void* GfxDeviceGLES::GetNativeBufferPointer(GfxBuffer* buffer)
{
    const DataBufferGLES* data = buffer != nullptr ? static_cast<BufferGLES*>(buffer)->GetDataBuffer() : nullptr;
    // The pointer carries the GL buffer name as a number and must not be dereferenced: name 7
    // comes back as address 7.
    return data != nullptr ? reinterpret_cast<void*>((uintptr_t)data->GetName()) : nullptr;
}
