#pragma once
// The OpenGL ES implementation of the graphics device: created for renderers 8 (ES 2.0), 11 (ES 3.x)
// and 17 (desktop core), it tracks the GL contexts it is used with and keeps one framebuffer cache
// and one vertex array per context. Slots of later work (drawing, surfaces, textures) do nothing yet.
#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/BuffersGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"

class GLContextRecord;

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
// matrices, the sRGB-write state and the texture-unit records (known or not).
struct GLRenderStateCache
{
    ApiGLES* api = nullptr;
    bool matricesDirty = false;
    ConstantBuffersGLES constantBuffers;
    bool srgbWrite = false;
    bool scissorEnabled = false;
    bool backfaceMode = false;  // the last back-face mode the device applied
    int textureUnits[64] = {};
    RectInt viewport = {};
    RectInt scissor = {};

    void Reset();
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
    const DeviceBlendState* CreateBlendState(const GfxBlendState&) override { return nullptr; }
    const DeviceDepthState* CreateDepthState(GfxDepthState) override { return nullptr; }
    const DeviceStencilState* CreateStencilState(const GfxStencilState&) override { return nullptr; }
    const DeviceRasterState* CreateRasterState(const GfxRasterState&) override { return nullptr; }
    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int) override {}
    void SetSRGBWrite(bool enable) override { m_SRGBWriteRequested = enable; }
    bool GetSRGBWrite() override { return m_SRGBWriteRequested; }
    void SetUserBackfaceMode(bool) override {}
    void SetForceCullMode(int) override {}
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }
    void SetBackfaceMode(bool) override {}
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
    void PresentFrame() override {}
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

    GLContextRegistry* m_Contexts = nullptr;
    ApiGLES m_Api;
    GLRenderStateCache m_StateCache;
    bool m_SRGBWriteRequested = false;
};
