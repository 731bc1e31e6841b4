#pragma once
// The OpenGL ES implementation of the graphics device: created for renderers 8 (ES 2.0), 11 (ES 3.x)
// and 17 (desktop core), it tracks the GL contexts it is used with and keeps one framebuffer cache
// and one vertex array per context. Slots of later work (drawing, surfaces, textures) do nothing yet.
#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/BuffersGLES.h"
#include "Runtime/GfxDevice/GLES/RenderStateGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"

class GLContextRecord;
struct GraphicsCaps;

// Per context: the back-buffer framebuffer and the two back-buffer surfaces.
struct FramebufferCacheGLES
{
    ApiGLES* api = nullptr;
    GLContextRecord* record = nullptr;
    GLFramebufferHandle backBufferFramebuffer = GLFramebufferHandle::Default();
    GLFramebufferHandle boundFramebuffer = GLFramebufferHandle::Default();
    RenderSurfaceBase* backBufferColor = nullptr;
    RenderSurfaceBase* backBufferDepth = nullptr;
    RectInt viewport = {};
    RectInt scissor = {};

    void ResetBackBuffer();
    // The bound framebuffer becomes the one the API has bound; viewport and scissor are forgotten.
    void MarkNeedsRebind();
    void Release();
};

class GLContextRecord
{
public:
    GLContextRecord(int64_t handle, ApiGLES& api);
    int64_t handle;
    ApiGLES* api;
    FramebufferCacheGLES framebufferCache;
    GLVertexArrayHandle vertexArray;
};

class GLContextRegistry
{
public:
    ~GLContextRegistry();
    GLContextRecord* MakeCurrent(ApiGLES& api, int64_t handle);
    GLVertexArrayHandle GetCurrentVertexArray();
    GLFramebufferHandle GetCurrentBackBufferFramebuffer() const;
    void ReleaseAll();

    GLContextRecord* GetCurrentRecord() const { return m_CurrentRecord; }
    GLContextRecord* GetMasterRecord() const { return m_MasterRecord; }
    int64_t GetCurrentHandle() const { return m_CurrentHandle; }
    size_t GetRecordCount() const { return m_Records.size(); }

private:
    std::map<uint64_t, GLContextRecord*> m_Records;
    int64_t m_CurrentHandle = kGLESNoContext;
    GLContextRecord* m_CurrentRecord = nullptr;
    int64_t m_MasterHandle = kGLESNoContext;
    GLContextRecord* m_MasterRecord = nullptr;
};

// The render state cache: the API, the flag that asks the next draw to upload the built-in
// matrices, the constant buffers, the texture units with their sampler objects, the bound state
// objects and the canonical objects by value, viewport and scissor, and the sRGB-write state.
struct GLRenderStateCache
{
    struct TextureUnit
    {
        uint32_t glName = kGLESInvalidName;
        int samplerKey = -1;
        uint32_t target = 0;
    };
    enum { kUnitCount = 64, kSamplerCount = 512 };

    GLRenderStateCache();
    ~GLRenderStateCache();
    GLRenderStateCache(const GLRenderStateCache&) = delete;
    GLRenderStateCache& operator=(const GLRenderStateCache&) = delete;

    ApiGLES* api = nullptr;
    const GraphicsCaps* caps = nullptr;  // the process's capabilities, kept for the hot paths
    bool matricesDirty = false;
    ConstantBuffersGLES constantBuffers;
    TextureUnit units[kUnitCount];
    uint32_t unitsInUse = 0;
    int activeUnit = -1;
    uint32_t samplers[kSamplerCount] = {};
    const DepthStateGLES* currentDepth = nullptr;
    const StencilStateGLES* currentStencil = nullptr;
    const BlendStateGLES* currentBlend = nullptr;
    const RasterStateGLES* currentRaster = nullptr;
    // The raster object the engine asked for last (the bound one may carry a global bias or a
    // forced cull mode).
    const RasterStateGLES* requestedRaster = nullptr;
    const DepthStateGLES* defaultDepth = nullptr;
    const BlendStateGLES* noColorWriteBlend = nullptr;
    RectInt viewport = {};
    RectInt scissor = {};
    int stencilRef = -1;
    bool backfaceMode = false;  // the last back-face mode the device applied
    bool scissorEnabled = false;
    int srgbWriteApplied = -1;
    int targetIsLinear = -1;

    // The canonical object of each distinct value set.
    const DepthStateGLES* GetDepth(const GfxDepthState& desc);
    const StencilStateGLES* GetStencil(const GfxStencilState& desc);
    const BlendStateGLES* GetBlend(const GfxBlendState& desc);
    const BlendStateGLES* GetBlend(const GLESBlendDescriptor& descriptor, uint8_t separateTargets);
    const RasterStateGLES* GetRaster(const RasterStateGLES& values);

    // Once at start-up: the default objects.
    void InitDefaults();
    // Every unit unknown, the default objects bound (the context itself is reset by the API).
    void Reset();
    // Binds the texture on the unit with the sampler object of the key (512 or more, -1 included:
    // sampler 0, so the texture's own parameters apply), reaching GL only for what changed.
    void BindTexture(uint32_t glName, uint32_t target, int unit, int samplerKey);
    // Marks every unit among the first count that holds the name unknown.
    void ForgetTexture(uint32_t glName, int count);

    void SetBlend(const BlendStateGLES* blend, int activeTargets);
    void SetDepth(const DepthStateGLES* depth);
    void SetStencil(const StencilStateGLES* stencil, int reference);
    // Binds raster as it is (bias and forced cull already folded in).
    void SetRaster(const RasterStateGLES* raster);

private:
    struct Maps;
    Maps* m_Maps;
    const StencilStateGLES* m_DefaultStencil = nullptr;
    const BlendStateGLES* m_DefaultBlend = nullptr;
    const RasterStateGLES* m_DefaultRaster = nullptr;
};
GLRenderStateCache* GetCurrentRenderStateCacheGLES();

// The level a renderer asks for (the selected API refines renderer 11).
int GetRequestedGLESLevel(int renderer);
GfxDevice* CreateGfxDeviceGLES(int renderer);
FramebufferCacheGLES* GetCurrentFramebufferCacheGLES(GfxDevice* device);

class GfxDeviceGLES : public GfxThreadableDevice
{
public:
    explicit GfxDeviceGLES(MemLabelId label);
    ~GfxDeviceGLES() override;

    [[nodiscard]] virtual bool Init(int level);
    ApiGLES& GetApi() { return m_Api; }
    GLContextRegistry* GetContexts() const { return m_Contexts; }
    GLRenderStateCache& GetStateCache() { return m_StateCache; }

    void InvalidateState() override;
    void BeforePluginRender() override;
    void AfterPluginRender() override;
    int GetDeviceLevel() const override;
    bool HandlesPresentTiming() const override { return true; }
    bool IsValidState() override { return true; }
    bool HandleInvalidState() override;
    void Flush() override { m_Api.Submit(0); }
    void FinishRendering() override { m_Api.Submit(1); }
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void SetActiveContext(void* context) override;
    int SetActiveDisplay(int) override { return 0; }
    void Clear(int clearFlags, const float color[4], float depth, uint32_t stencil) override;

    // Slots whose work comes later: nothing, null, 0 or false.
    // Fixed-function state: canonical objects, bound through the render state cache.
    const DeviceBlendState* CreateBlendState(const GfxBlendState& desc) override;
    const DeviceDepthState* CreateDepthState(GfxDepthState desc) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& desc) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& desc) override;
    // A blend whose first write mask is 0 binds the no-colour-write object.
    void SetBlendState(const DeviceBlendState* state) override;
    // Null: the last requested object again. The global depth bias and a forced cull mode are
    // folded into the object bound.
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int reference) override;
    void SetSRGBWrite(bool enable) override;
    // Only where the framebuffer's sRGB conversion can be switched (never on this platform).
    bool GetSRGBWrite() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int mode) override;
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }
    void SetBackfaceMode(bool mode) override;
    void BlendBarrier() override;
    void SetViewport(const RectInt&) override {}
    RectInt GetViewport() const override { return RectInt(); }
    void SetScissorRect(const RectInt&) override {}
    void DisableScissor() override {}
    bool IsScissorEnabled() const override { return false; }
    RectInt GetScissorRect() const override { return RectInt(); }
    void SetTextures(int, int, const GfxTextureBinding*) override {}
    void SetTextureParams(TextureID, const GfxTextureSamplingParams&) override {}
    void SetShaderPropertiesCopied(const ShaderPropertySheet&) override {}
    bool IsShaderActive(int) const override { return false; }
    void DestroySubProgram(void*) override {}
    GfxBuffer* CreateBuffer(const GfxBufferDesc&, const void*, uint32_t) override { return nullptr; }
    void UpdateBuffer(GfxBuffer*, const void*, uint32_t) override {}
    void* BeginBufferWrite(GfxBuffer*, size_t, size_t) override { return nullptr; }
    void EndBufferWrite(GfxBuffer*, size_t) override {}
    void DeleteBuffer(GfxBuffer*) override {}
    void ResolveColorSurface(RenderSurfaceBase*, RenderSurfaceBase*) override {}
    void DiscardContents(RenderSurfaceBase*) override {}
    RenderSurfaceBase* GetActiveRenderColorSurface(int) const override { return nullptr; }
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return nullptr; }
    int GetActiveRenderTargetCount() const override { return 0; }
    size_t RenderSurfaceStructMemorySize(bool) const override { return sizeof(RenderSurfaceBase); }
    bool CreateColorSurfacePlatform(RenderSurfaceBase*, int) override { return false; }
    bool CreateDepthSurfacePlatform(RenderSurfaceBase*, int) override { return false; }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase*) override {}
    void UploadTexture2D(TextureID, int, const uint8_t*, int, int, int, int, int, uint32_t, int) override {}
    void UploadTextureSubData2D(TextureID, const uint8_t*, int, int, int, int, int, int, int) override {}
    void UploadTextureCube(TextureID, const uint8_t*, int, int, int, int, int, uint32_t) override {}
    void UploadTexture3D(TextureID, const uint8_t*, int, int, int, int, int, int, uint32_t) override {}
    void DeleteTexture(TextureID) override {}
    void BeginFrame() override {}
    // The data-buffer pool ends its frame.
    void EndFrame() override;
    // The shell presents the display itself; the device hands it the frame's statistics.
    void PresentFrame() override;
    // The base's handling, then the built-in matrices are uploaded before the next draw.
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    // 4 on a 5-6-5 display, else 0; HDR: 2 where half-float RGBA renders, else the default.
    int GetDefaultRenderTextureFormat() const override;
    int GetDefaultHDRRenderTextureFormat() const override;
    bool CaptureScreenshot(int, int, int, int, uint8_t*) override { return false; }
    bool ReadbackImage(ImageReference&, int, int, int, int, int, int) override { return false; }
    void GrabIntoRenderTexture(RenderSurfaceBase*, RenderSurfaceBase*, int, int, int, int) override {}
    void BeforeDrawCall() override {}
    // A GenericDynamicVBO: packed (mode 2, 1 MB and 64 KB buffers) when the capabilities allow it,
    // else one buffer per chunk (mode 1).
    DynamicVBO* CreateDynamicVBO() override;
    void SetRenderTargetsImpl(const RenderTargetSetup&) override {}

private:
    void ResetRenderStateForContext();
    void ApplySRGBWrite();

    GLContextRegistry* m_Contexts = nullptr;
    ApiGLES m_Api;
    GLRenderStateCache m_StateCache;
    bool m_SRGBWriteRequested = false;
};
