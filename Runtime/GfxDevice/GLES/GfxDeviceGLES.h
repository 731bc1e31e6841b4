#pragma once
// The OpenGL ES implementation of the graphics device: created for renderers 8 (ES 2.0), 11 (ES 3.x)
// and 17 (desktop core), it tracks the GL contexts it is used with and keeps one framebuffer cache
// and one vertex array per context. Render targets, surfaces, textures, buffers and fixed-function
// state are served here; GLSL programs, draws, compute and skinning in their own files.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/BlitterGLES.h"
#include "Runtime/GfxDevice/GLES/BuffersGLES.h"
#include "Runtime/GfxDevice/GLES/ComputeGLES.h"
#include "Runtime/GfxDevice/GLES/DrawGLES.h"
#include "Runtime/GfxDevice/GLES/RenderStateGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"

class GLContextRecord;
class GlslGpuProgramGLES;
struct GraphicsCaps;

// The OpenGL ES part of a render surface: the engine allocates surfaces at the size the device
// reports, so these fields follow the base record.
struct RenderSurfaceGLES : public RenderSurfaceBase
{
    uint32_t renderbuffer = 0;         // colour or depth renderbuffer, 0 when the surface is a texture
    int format = 0;                    // graphics format
    uint32_t stencilRenderbuffer = 0;  // separate stencil renderbuffer
};
inline RenderSurfaceGLES* ToGLES(RenderSurfaceBase* surface) { return static_cast<RenderSurfaceGLES*>(surface); }
inline const RenderSurfaceGLES* ToGLES(const RenderSurfaceBase* surface) { return static_cast<const RenderSurfaceGLES*>(surface); }

// The device's record of a texture id (the value kept in the texture-id map).
struct TextureGLES
{
    uint32_t name = 0;
    int64_t writeStamp = 0;         // random-write pass that last wrote it
    uint32_t target = 0x0DE1;       // GL_TEXTURE_2D
    int format = 8;
    int width = 1, height = 1, depth = 1;  // depth 6 for cube maps
    int mipCount = 1;
    uint32_t viewName = 0;          // the image view's GL name
};
// The record of the id, or null.
TextureGLES* FindTextureGLES(TextureID id);
// The record of the id, made (without a GL name) when missing; null without a texture-id map.
TextureGLES* FindOrCreateTextureGLES(TextureID id);
// Enters a copy of the value under the id unless the id has a record; the id's record (null without
// a texture-id map).
TextureGLES* EnterTextureRecordGLES(TextureID id, const TextureGLES& value);
// Takes the id out of the map and frees its record; the GL objects are left alone.
void RemoveTextureRecordGLES(TextureID id);
// Frees every record the device made (the device's destructor).
void ReleaseTextureRecordsGLES();

// The key of a framebuffer: the GL objects of its attachments and the level, slice and face.
struct FramebufferKeyGLES
{
    int colorCount = 0;
    uint32_t colorTexture[kMaxColorRenderTargets] = {};
    uint32_t colorRenderbuffer[kMaxColorRenderTargets] = {};
    bool hasDepth = false;
    uint32_t depthTexture = 0, depthRenderbuffer = 0, stencilRenderbuffer = 0;
    int mipLevel = 0, depthSlice = 0, cubeFace = 0;

    static FramebufferKeyGLES Make(const RenderTargetSetup& target);
    bool operator<(const FramebufferKeyGLES& other) const;
    bool operator==(const FramebufferKeyGLES& other) const { return !(*this < other) && !(other < *this); }
    // Whether one of the attachments uses the texture id or one of the renderbuffers.
    bool Uses(uint32_t textureID, uint32_t renderbuffer, uint32_t stencilRenderbuffer) const;
};

class GfxDeviceGLES;

// Per context: one framebuffer per distinct set of surfaces, the target requested and the one
// bound, viewport and scissor, and the back buffer of the shell's display. A target change is
// recorded and applied just before the next GL use of the framebuffer (Apply).
struct FramebufferCacheGLES
{
    ApiGLES* api = nullptr;
    GLContextRecord* record = nullptr;
    GfxDeviceGLES* device = nullptr;  // clears and mip generation; may be null
    std::map<FramebufferKeyGLES, GLFramebufferHandle> framebuffers;
    RenderTargetSetup defaultTarget;
    RenderTargetSetup currentTarget;
    GLFramebufferHandle boundFramebuffer = GLFramebufferHandle::Default();
    RectInt appliedViewport = {};
    RectInt appliedScissor = {};
    bool currentValid = false;
    RenderTargetSetup pendingTarget;
    GLFramebufferHandle pendingFramebuffer = GLFramebufferHandle::Default();
    RectInt viewport = {};
    RectInt scissor = {};
    bool pendingValid = false;
    bool needsApply = true;
    GLFramebufferHandle backBufferFramebuffer = GLFramebufferHandle::Default();
    RenderSurfaceGLES backBufferColor;
    RenderSurfaceGLES backBufferDepth;
    // Names deleted while this context was not current: their framebuffers go when it returns.
    std::vector<uint32_t> deletedTextures;
    std::vector<uint32_t> deletedRenderbuffers;
    // Draws grabbed texture regions into their destination (kept alpha, no conversion).
    BlitterGLES blitter;

    GLFramebufferHandle GetOrCreateFramebuffer(const RenderTargetSetup& target);
    // Records a new pending target (store actions of the current one handled first).
    void SetTarget(const RenderTargetSetup& target);
    // Binds the pending target, applies viewport and scissor, queued mip generation and load actions.
    void Apply();
    // Rebuilds the back-buffer surfaces for the system framebuffer, which becomes the default target,
    // and deletes the framebuffers of names deleted while this context was away.
    void ResetBackBuffer(GLFramebufferHandle systemFramebuffer = GLFramebufferHandle::Default());
    // Copies the two surfaces into the back buffer; with a handle that framebuffer is entered for
    // them, without one a framebuffer is made.
    void SetBackBufferSurfaces(const RenderSurfaceBase* color, const RenderSurfaceBase* depth, const GLFramebufferHandle* handle);
    // Enters an existing framebuffer (the shell's) under the key of the target.
    void RegisterFramebuffer(const RenderTargetSetup& target, GLFramebufferHandle handle);
    // The bound framebuffer becomes the one the API has bound; viewport and scissor are forgotten.
    void MarkNeedsRebind();
    // Invalidates colour attachments (bit j: attachment j), depth and stencil of the bound framebuffer.
    void InvalidateAttachments(uint32_t colorMask, bool depth, bool separateStencil);
    // Deletes (binding, detaching) every framebuffer whose key satisfies the test.
    template<typename Test>
    void DeleteFramebuffersWhere(Test test);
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
    const std::map<uint64_t, GLContextRecord*>& GetRecords() const { return m_Records; }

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
    GfxDevice* device = nullptr;  // the device that owns the cache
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
    // Makes the program current (patch vertices for tessellation, the clip distances) and asks
    // for the built-in matrices to be uploaded before the next draw.
    void UseProgram(uint32_t program, bool usesTessellation, int patchVertices, uint32_t clipDistanceMask);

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

class GfxDeviceGLES : public GfxThreadableDevice, public ISinglePassStereoImpl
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
    // A full-screen clear of a pending target replaces the clear of its don't-care load actions.
    void Clear(int clearFlags, const float color[4], float depth, uint32_t stencil) override;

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
    // Viewport and scissor reach GL when the target is applied, or at once when it is.
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_StateCache.viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_StateCache.scissorEnabled; }
    RectInt GetScissorRect() const override { return m_StateCache.scissor; }
    // Hands the sub-program to the shader layer's destruction (its device program included).
    void DestroySubProgram(void* subProgram) override;
    // Buffers: pooled GL buffers by usage class; writes map where the context can, else go through
    // a CPU copy uploaded at the end.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;

    // Render targets and surfaces.
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    void DiscardContents(RenderSurfaceBase* surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override;
    int GetActiveRenderTargetCount() const override;
    size_t RenderSurfaceStructMemorySize(bool) const override { return sizeof(RenderSurfaceGLES); }
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, int renderTextureFormat) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    // Dynamic resolution: the surface's storage made again at its created size times the factors
    // (rounded up); its width and height stay the created ones.
    void ScaleRenderSurface(RenderSurfaceBase* surface, float widthScale, float heightScale) override;
    // A handle given back (the shell frees the handles over its own GL objects this way, without
    // destroying them): no context's requested or bound target keeps pointing at it.
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    void AliasRenderSurfaceTexture(RenderSurfaceBase* surface, TextureID textureID) override;
    void SetStereoTarget(int eye) override;
    void ResetStereoTarget(int) override;

    // Textures.
    void RegisterNativeTexture(TextureID id, intptr_t nativeTexture) override;
    void UnregisterNativeTexture(TextureID id) override;
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height, int graphicsFormat,
                         int mipCount, uint32_t uploadFlags, int usage) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mip, int x, int y, int width, int height,
                                int graphicsFormat) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int width, int graphicsFormat,
                           int mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, int format,
                         int mipCount, uint32_t uploadFlags) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t sliceSize, int width, int height, int slices, int format,
                              int mipCount, uint32_t uploadFlags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceSize, int size, int cubes, int format, int mipCount,
                                uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    void GenerateMips(RenderSurfaceBase* surface) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElementMip(TextureID source, int sourceElement, int sourceMip, TextureID destination, int destinationElement,
                               int destinationMip) override;
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int x, int y, int width, int height, TextureID destination,
                           int destinationElement, int destinationMip, int destinationX, int destinationY) override;
    void CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount, int* outTileWidth,
                             int* outTileHeight) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize, int rowBytes) override;
    void* GetNativeTexturePointer(TextureID texture) override;

    // The default target's load actions become don't-care, and it is set.
    void BeginFrame() override;
    // Depth and stencil of a bound back buffer are invalidated; the data-buffer pool ends its frame.
    void EndFrame() override;
    // The shell presents the display itself; the device hands it the frame's statistics.
    void PresentFrame() override;
    // The base's handling, then the built-in matrices are uploaded before the next draw.
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    // 4 on a 5-6-5 display, else 0; HDR: 2 where half-float RGBA renders, else the default.
    int GetDefaultRenderTextureFormat() const override;
    int GetDefaultHDRRenderTextureFormat() const override;
    bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32) override;
    // Reads the rectangle of the active colour surface into the image at (destX, destY), clipped to it.
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height) override;
    // A GenericDynamicVBO: packed (mode 2, 1 MB and 64 KB buffers) when the capabilities allow it,
    // else one buffer per chunk (mode 1).
    DynamicVBO* CreateDynamicVBO() override;

    // The current context's framebuffer cache, or null.
    FramebufferCacheGLES* GetFramebufferCache() const;
    // Clears the bound framebuffer with the write masks the clear needs (no target is applied).
    void ClearBound(uint32_t glMask, const float color[4], float depth, int stencil);
    // Colour surfaces rendered with automatic mip generation, generated when a target is applied.
    std::vector<RenderSurfaceBase*>& GetMipQueue() { return m_MipQueue; }
    void GenerateQueuedMips();
    // Surface creation as the shell glue and grabs use it.
    bool CreateSurfaceObjects(RenderSurfaceGLES* surface, int graphicsFormat, bool depth);
    void ReleaseSurfaceObjects(RenderSurfaceGLES* surface);

    // ---- Programs and draws ----
    // A GLSL vertex program becomes the bound program and takes the values; anything else unbinds.
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const uint8_t* const* values) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override;
    bool IsShaderActive(int stage) const override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void UpdateConstantBuffer(int id, const void* data, int size) override;
    // Moves the binding of each changed buffer to its new id and keeps the stamp (the instance count
    // the buffers are sized for, 0 when they are back at their declared size) for the next draw, which
    // applies the program's variant for that instancing array size.
    void SetConstantBuffers(const uint64_t* current, const uint64_t* wanted, int count, int stamp) override;
    // Each block goes into the front of the buffer of its full id (name and size).
    void UpdateConstantBuffersFromMemory(JobFence& fence, void* const* blocks, const uint64_t* ids, const int* sizes, int count) override;
    // Binds the program, uploads changed uniforms and the built-in matrices, runs the stereo step.
    void BeforeDrawCall() override;
    void AfterDrawCall() override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    // Ranges from the streams through the declaration; nothing without a declaration.
    void DrawBuffers(GfxBuffer* indexBuffer, int indexSize, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration* declaration) override;
    // Nothing without an index buffer.
    void DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int firstIndex) override;
    // Each texture on its unit (an unknown id binds no texture); a texture written by a random-write
    // pass asks for a texture-fetch barrier first.
    void SetTextures(int stage, int count, const GfxTextureBinding* bindings) override;
    // Dimensions 2 to 6: the texture's sampling parameters, its record and GL texture made when missing.
    void SetTextureParams(TextureID texture, const GfxTextureSamplingParams& params) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& layout) override;
    // Pose buffers only where GPU skinning is supported.
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override;
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* buffer, const Matrix4x4f* bones, int count) override;
    // Queues the request writing into destination; a non-zero flush runs every queued request.
    void SkinOnGPU(const SkinMeshInfo& info, GfxBuffer* destination, GfxBuffer* unused, uint32_t flush) override;
    GlslGpuProgramGLES* GetBoundProgram() const { return m_Draw.program; }
    int64_t GetProgramChangeCounter() const { return m_Draw.programChanges; }

    // ---- Compute and random-write targets ----
    // Indexes outside 0 to 7 are reported and change nothing.
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override { return m_RandomWrite.maxTarget != -1; }
    // Null without compute or when the source does not compile and link.
    ComputeProgramHandle* CreateComputeProgram(const uint8_t* source, size_t size, const char* name) override;
    void DestroyComputeProgram(ComputeProgramHandle*& handle) override;
    // The uniform is a ComputeUniformGLES; byteSize / 4 values, the excess dropped (reported).
    void SetComputeUniform(ComputeProgramHandle* handle, const void* uniform, size_t byteSize, const void* data) override;
    void DispatchComputeProgram(ComputeProgramHandle* handle, int x, int y, int z) override;
    // Handles are compute buffer ids; each maps to a pooled uniform data buffer.
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, void** outHandles) override;
    void DestroyComputeConstantBuffers(int count, void* const* handles) override;
    void UpdateComputeConstantBuffers(int count, void* const* handles, uint32_t dirtyMask, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int* bindings) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle* handle, ComputeBufferID arguments, uint32_t offset) override;
    // The program's default-block values (not samplers or images) as loose uniform records.
    void ResolveComputeProgramResources(ComputeProgramHandle* handle, void* kernel, ComputeConstantBuffers* constantBuffers,
                                        ComputeBufferResources* resources, uint32_t resolved) override;
    // Textures sampled on their units (a texture-fetch barrier first when a random write changed
    // one), input and output buffers as storage buffers at their bind points (outputs marked
    // written), and random-write textures as images.
    void UpdateComputeResources(const ComputeBufferResources& resources) override;
    // Indirect draws read their arguments from a compute buffer (nothing when the id is unknown).
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, VertexDeclaration* declaration,
                             GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset) override;
    void DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, ComputeBufferID arguments, uint32_t offset) override;
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset) override;
    void GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) override;
    void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset) override;
    // The texture bound as image on the unit (sRGB textures through a linear view, skipped without
    // texture views).
    void BindImageTexture(TextureID texture, int unit);
    // The compute buffer of the id bound for shaders: as storage buffer at the binding, or through
    // its texture-buffer view (binding bit 31: sampled on unit binding & 0xFFFF, bit 30: image);
    // its hidden counter (counter offset 0 or more) moved into the shared counter buffer.
    void BindStorageBuffer(ComputeBufferID buffer, int binding, int counterBinding, int counterOffset, bool markUsed, bool written);
    BarriersGLES& GetBarriers() { return m_Barriers; }
    const RandomWriteTargetsGLES& GetRandomWriteTargets() const { return m_RandomWrite; }

    // ---- The stereo object's device side ----
    void SetStereoConstantBuffers(int left, int right, int target) override;
    void SetViewport(const RectInt* rect) override;
    void EnableScissor() override;
    void SetScissorRect(const RectInt* rect) override;
    void SetStereoConstants(int eye, bool eyeSwitched) override;
    void CreateStereoConstantBuffer(int block, uint64_t key, const void* data) override;
    void UpdateStereoConstantBuffer(int block, const void* data) override;
    void UpdateStereoMatrixConstant(int block, int offset, const Matrix4x4f& matrix) override;
    void UpdateStereoVectorConstant(int block, int offset, const float vector[4]) override;
    void DrawStereo(const StereoDrawArgs& args, bool instanced) override;

private:
    bool NeedsResolve(const RenderSurfaceGLES* source, const RenderSurfaceGLES* destination);
    void ResolveInto(RenderSurfaceGLES* source, RenderSurfaceGLES* destination);
    RenderSurfaceGLES* CreateResolveSurface(const RenderSurfaceGLES* source);
    void DestroyTemporarySurface(RenderSurfaceGLES* surface);
    void FullUpload(TextureGLES* texture, int sourceFormat, const uint8_t* data, size_t elementStride, int width, int height, int depth,
                    int elements, int mipCount);
    void CopyTextureCommon(TextureID source, int sourceElement, int sourceMip, int x, int y, int width, int height,
                           TextureID destination, int destinationElement, int destinationMip, int destinationX, int destinationY,
                           bool whole);

    void ResetRenderStateForContext();
    void ApplySRGBWrite();

    void UploadBuiltinMatrix(int index, const Matrix4x4f& matrix);
    static bool CheckRandomWriteIndex(int index);
    void ReleaseComputeConstantBuffers();
    void BindVertexStreams(VertexDeclaration* declaration, const VertexStreamSource* streams, int streamCount, uint32_t baseVertex,
                           uint32_t defaultStreamSize);
    void BindRandomWriteTargets();
    void DrawIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, VertexDeclaration* declaration,
                      GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset);
    DataBufferGLES* GetSharedCounterBuffer();
    void ForgetCounterOwner(const BufferGLES* buffer);
public:
    // A buffer parameter's value: the compute buffer bound at the parameter's binding.
    void BindBufferParameter(const GpuProgramParameters::BufferParameter& parameter, int32_t handle);
private:
    enum { kCounterBufferSize = 1024, kCounterSlotCount = 256 };
    struct CounterSlotsGLES
    {
        DataBufferGLES* buffer = nullptr;
        BufferGLES* owners[kCounterSlotCount] = {};
    };
    CounterSlotsGLES m_Counters;

    GLContextRegistry* m_Contexts = nullptr;
    DrawStateGLES m_Draw;
    BarriersGLES m_Barriers;
    RandomWriteTargetsGLES m_RandomWrite;
    std::map<uint32_t, DataBufferGLES*> m_ComputeConstantBuffers;
    ApiGLES m_Api;
    GLRenderStateCache m_StateCache;
    bool m_SRGBWriteRequested = false;
    std::vector<RenderSurfaceBase*> m_MipQueue;
};

// The shell glue's device functions.
// A placeholder surface without GL objects (flag 0x40), allocated by the device.
struct ShellSurfaceParamsGLES
{
    int width = 0, height = 0;
    int samples = 1;
    bool isBackBuffer = false;
};
RenderSurfaceGLES* AllocDummySurface(GfxDevice& device, bool isColor, const ShellSurfaceParamsGLES& params);
// Wraps the shell's GL texture or renderbuffer as a surface (allocated when surface is null).
RenderSurfaceGLES* WrapShellSurface(GfxDevice& device, RenderSurfaceGLES* surface, bool isColor, int dimension, TextureID textureID,
                                    uint32_t renderbuffer, uint32_t shellFormat, int flags, const ShellSurfaceParamsGLES& params);
// Gives the surface a texture id for the shell's GL texture; the id (0 when none).
TextureID RegisterShellTexture(GfxDevice& device, RenderSurfaceGLES* surface, uint32_t glTexture);
// Enters the shell's framebuffer for the target / makes the surfaces the back buffer.
void RegisterFramebuffer(GfxDevice& device, const RenderTargetSetup& target, GLFramebufferHandle handle);
void SetBackBufferSurfaces(GfxDevice& device, const RenderSurfaceBase* color, const RenderSurfaceBase* depth, const GLFramebufferHandle* handle);
