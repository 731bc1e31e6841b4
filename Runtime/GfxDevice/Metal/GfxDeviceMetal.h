#pragma once
// The Metal implementation of the graphics device (renderer 16), over the Metal layer. Render
// passes are opened lazily: SetRenderTargets only records the targets, and the first operation that
// needs a render encoder opens a pass with the recorded load and store actions. Frames are bounded by
// a frame-in-flight limiter released by each frame's completion handler; fixed-function states are
// interned and applied when their dirty flags are set.
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Metal/MetalConstantBuffers.h"
#include "Runtime/GfxDevice/Metal/MetalCopies.h"
#include "Runtime/GfxDevice/Metal/MetalPassRules.h"
#include "Runtime/GfxDevice/Metal/MetalPipelines.h"
#include "Runtime/GfxDevice/Metal/MetalScratchBuffer.h"
#include "Runtime/GfxDevice/Metal/MetalStateCaches.h"

// A render surface with the Metal device's fields after the base record.
struct RenderSurfaceMetal : RenderSurfaceBase
{
    mtl::TextureRef texture;
    int resolveFlags = 0;
    // Colour: the single-sample resolve target of a multisampled surface; depth: the Stencil8 texture.
    mtl::TextureRef resolveOrStencil;
    // Colour: the shell surface whose next drawable the surface stands for (taken once a frame).
    void* drawableSource = nullptr;
    // Depth: the engine depth format the surface was created with.
    int depthFormat = 0;
    mtl::TextureRef depthResolve;
    mtl::TextureRef stencilResolve;
};
inline RenderSurfaceMetal* ToMetal(RenderSurfaceBase* surface) { return static_cast<RenderSurfaceMetal*>(surface); }
inline const RenderSurfaceMetal* ToMetal(const RenderSurfaceBase* surface) { return static_cast<const RenderSurfaceMetal*>(surface); }

// The sampling parameters of a texture as its sampler states are keyed: filter (0 point, 1 bilinear,
// 2 trilinear), wrap modes (0 repeat, 1 clamp, 2 mirror, 3 mirror once), anisotropy (0 off) and
// flag bit 0 (the texture has mip maps); every other byte 0.
struct MetalSamplerKey
{
    uint32_t reserved = 0;
    uint8_t filter = 0;
    uint8_t wrapU = 0;
    uint8_t wrapV = 0;
    uint8_t wrapW = 0;
    uint8_t anisotropy = 0;
    uint8_t flags = 0;
    uint8_t padding[2] = {0, 0};
    bool operator<(const MetalSamplerKey& other) const { return std::memcmp(this, &other, sizeof(*this)) < 0; }
    bool operator==(const MetalSamplerKey& other) const { return std::memcmp(this, &other, sizeof(*this)) == 0; }
};
static_assert(sizeof(MetalSamplerKey) == 12, "the sampler key is 12 bytes");

// The device's record of a texture id (the value of the texture-id map): the texture, a second one
// (the resolve texture of a multisampled surface) and the texture's sampler key.
struct TextureMetal
{
    mtl::TextureRef texture;
    mtl::TextureRef second;
    MetalSamplerKey samplerKey;
};
// The record of the id, or null.
TextureMetal* FindTextureMetal(TextureID id);
// Enters the texture under the id (a present record gets the texture); null without a map.
TextureMetal* RegisterTextureMetal(TextureID id, mtl::TextureRef texture);
void SetSecondTextureMetal(TextureID id, mtl::TextureRef texture);
// Takes the id out of the map and frees its record.
void UnregisterTextureMetal(TextureID id);
// Frees every record still registered (the device's destructor).
void ReleaseTextureRecordsMetal();

// The active render-target setup as the Metal device keeps it.
struct MetalRenderTargets
{
    RenderSurfaceBase* color[8];
    RenderSurfaceBase* depth;
    int colorCount;
    int mipLevel;
    int cubeFace;
    int depthSlice;
    int flags;
    uint8_t colorLoad[8];
    uint8_t colorStore[8];
    uint8_t depthLoad;
    uint8_t depthStore;
};

class GfxDeviceMetal;
class GpuProgramMetal;

// The key of a tessellated draw's compute pipeline: the patch kernel, the vertex program and
// declaration, the index type (0 none, 2 or 4 bytes), the stage input's first buffer index and the
// four stream strides (255 absent).
struct MetalTessellationKey
{
    const void* function;
    const void* vertexProgram;
    const void* declaration;
    uint8_t indexType;
    uint16_t stageInputBase;
    uint8_t streamStrides[4];
    bool operator<(const MetalTessellationKey& other) const { return std::memcmp(this, &other, sizeof(*this)) < 0; }
};
class Image;
class ImageReference;

class GfxDeviceMetalBase : public GfxThreadableDevice, public ISinglePassStereoImpl
{
public:
    explicit GfxDeviceMetalBase(MemLabelId label);
    ~GfxDeviceMetalBase() override;

    // ---- State ----
    void InvalidateState() override;
    // The base bodies of the slots GfxDeviceMetal fills in have no effect (a device object of a
    // graphics job has no frame, textures or buffers of its own).
    void Clear(int, const float[4], float, uint32_t) override {}
    void SetInvertProjectionMatrix(bool invert) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override { m_SRGBWrite = enable ? 1 : 0; }
    bool GetSRGBWrite() override { return m_SRGBWrite != 0; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override { return m_Wireframe != 0; }
    void SetBackfaceMode(bool clockwise) override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;

    // ---- Viewport, scissor, textures, programs ----
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    RectInt GetScissorRect() const override { return m_ScissorRect; }
    void SetTextures(int shaderStage, int count, const GfxTextureBinding* bindings) override;
    void SetTextureParams(TextureID, const GfxTextureSamplingParams&) override {}
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    bool IsShaderActive(int shaderStage) const override;
    // Opens the pass, makes the programs (one per engine stage) the active ones, registers their
    // constant buffers, writes their value streams and builds the built-in matrix table.
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const uint8_t* const* values) override;
    void DestroySubProgram(void* subProgram) override;

    // ---- Buffers ----
    // Graphics jobs' device objects cannot make or delete buffers (the Metal device itself can).
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void SetComputeBufferData(GfxBuffer*, const void*, size_t, size_t) override {}
    void GetComputeBufferData(GfxBuffer*, void*, size_t, size_t) override {}
    void SetComputeBufferCounterValue(GfxBuffer*, uint32_t) override {}
    void CopyComputeBufferCount(GfxBuffer*, GfxBuffer*, uint32_t) override {}

    // ---- Render surfaces ----
    void ResolveColorSurface(RenderSurfaceBase*, RenderSurfaceBase*) override {}
    void DiscardContents(RenderSurfaceBase* surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return m_Targets.depth; }
    int GetActiveRenderTargetCount() const override { return m_Targets.colorCount; }
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    size_t RenderSurfaceStructMemorySize(bool) const override { return sizeof(RenderSurfaceMetal); }
    RenderSurfaceBase* AllocRenderSurface(bool color) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    void AliasRenderSurface(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    // A surface with a texture id and a texture registers the texture under that id.
    void AliasRenderSurfaceTexture(RenderSurfaceBase* surface, TextureID previous) override;
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, int colorFormat) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    // Dynamic resolution: the surface's textures made again at its created size times the factors
    // (rounded up); its width and height stay the created ones.
    void ScaleRenderSurface(RenderSurfaceBase* surface, float widthScale, float heightScale) override;
    void SetRenderTargetsAfterResolve(RenderSurfaceBase* surface, int flags) override;

    // ---- Textures ----
    void UploadTexture2D(TextureID, int, const uint8_t*, int, int, int, int, int, uint32_t, int) override {}
    void UploadTextureSubData2D(TextureID, const uint8_t*, int, int, int, int, int, int, int) override {}
    void UploadTextureCube(TextureID, const uint8_t*, int, int, int, int, int, uint32_t) override {}
    void UploadTexture3D(TextureID, const uint8_t*, int, int, int, int, int, int, uint32_t) override {}
    // A texture for the data (bytesPerSlice 0: the slices follow each other); the data size is checked
    // against what the format, size and mip levels need before anything is read.
    void CreateAndUploadTexture(TextureID id, int dimension, uint32_t graphicsFormat, const uint8_t* data, size_t dataSize, size_t bytesPerSlice, int width,
                                int height, int depth, int mipCount);
    void DeleteTexture(TextureID texture) override;

    // ---- Frames ----
    bool HandlesPresentTiming() const override { return true; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override {}
    void Flush() override {}
    void FinishRendering() override {}
    int ReservedOperation6() override { return 0; }
    // The default render-texture formats (MetalDefaults.cpp): 27 when the player asked for wide
    // colour, else 0; HDR 2.
    int GetDefaultRenderTextureFormat() const override;
    int GetDefaultHDRRenderTextureFormat() const override { return 2; }
    int SetActiveDisplay(int) override { return 0; }
    // Read-back and grabs (MetalReadback.cpp).
    // The base answers false; GfxDeviceMetal reads.
    bool CaptureScreenshot(int, int, int, int, uint8_t*) override { return false; }
    bool ReadbackImage(ImageReference&, int, int, int, int, int, int) override { return false; }
    void GrabIntoRenderTexture(RenderSurfaceBase* destination, RenderSurfaceBase* unused, int x, int y, int width, int height) override;
    // The synchronous GPU read of a rectangle (origin bottom-left) into new pixels, rows top first.
    Image ReadPixelsFromSurface(RenderSurfaceBase* surface, int x, int y, int width, int height);
    void ReadSurfaceIntoImage(ImageReference& destination, RenderSurfaceBase* surface, int x, int y, int width, int height);
    // The first colour and the depth target load their contents when the pass opens again.
    void PrepareTargetsForRead();
    void BeforeDrawCall() override;
    void DrawBuffers(GfxBuffer* indexBuffer, int indexStride, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration* declaration) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    // Words past the argument buffer draw nothing.
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, VertexDeclaration* declaration, GfxPrimitiveType topology,
                             ComputeBufferID argumentBuffer, uint32_t argumentOffset) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset) override;
    void DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount, int startIndex) override;
    void DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, ComputeBufferID argumentBuffer, uint32_t argumentOffset) override;
    // The single-pass stereo component's after-draw step.
    void AfterDrawCall() override;
    // Tessellated DrawBuffers (MetalTessellation.cpp): per range the patch kernel's compute pass
    // (when the program has one) and drawPatches; instances shifted left by instanceShift.
    void DrawTessellatedPatches(const metal::PipeKey& key, GfxBuffer* indexBuffer, int indexStride, const VertexStreamSource* streams, int streamCount,
                                const DrawBuffersRange* ranges, int rangeCount, int instanceShift);
    // The patch kernel's compute pipeline for the key, with the control points as its stage input;
    // cached, failures included.
    mtl::ComputePipelineStateRef GetTessellationPipelineState(const MetalTessellationKey& key, const mtl::FunctionRef& function,
                                                              const GpuProgramMetal& vertex, const uint8_t (*channels)[4]);
    size_t GetTessellationPipelineCount() const { return m_TessellationPipelines.size(); }
    // Null-geometry draws: two passes in multi-pass stereo (mode 1), else one; whether a pass draws
    // (its eye enabled; the eye is switched before the second).
    int NullGeometryStereoPasses() const;
    bool BeginNullGeometryStereoPass(int pass, int passes);
    // An indirect null-geometry draw (indexed when given the index buffer), once per stereo pass.
    void DrawNullGeometryIndirectPasses(GfxPrimitiveType topology, GfxBuffer* indexBuffer, ComputeBufferID argumentBuffer, uint32_t argumentOffset);
    // The draw of an argument buffer's words, read by the GPU when the device draws indirectly, else on
    // the CPU: indexed (count, instances) or not (count, instances, first vertex); false when the
    // words lie past the buffer.
    bool IssueIndirectDraw(GfxPrimitiveType topology, GfxBuffer* indexBuffer, ComputeBufferID argumentBuffer, uint32_t argumentOffset);
    // The pipeline key of the bound programs and the draw's layout, its state set on the encoder
    // with the fixed-function state; false when the draw must be skipped.
    bool PrepareDraw(const VertexDeclaration* declaration, const VertexStreamSource* streams, int streamCount, metal::PipeKey& key);
    void UpdateConstantBuffer(int nameID, const void* data, int size) override;
    void SetConstantBuffers(const uint64_t* ids, const uint64_t* records, int count, int instanceCount) override;
    // The Metal dynamic vertex buffer over the main scratch buffer (MetalDynamicVBO.cpp); the base
    // asks the current device.
    DynamicVBO* CreateDynamicVBO() override;
    // The current device's declaration of the layout (MetalDefaults.cpp).
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& layout) override;
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;

    // ---- Render passes with subpasses (MetalRenderPasses.cpp) ----
    // One Metal pass over every attachment; each subpass sets the remap key of its outputs and inputs.
    void BeginRenderPassImpl(const RenderPassSetup& setup) override;
    void NextSubPassImpl() override;
    void EndRenderPassImpl() override;
    int GetDepthAttachmentIndexInPass() const { return m_DepthAttachmentIndexInPass; }

    // ---- Compute and random-write targets (MetalCompute.cpp) ----
    // The base keeps the targets the draws bind; GfxDeviceMetal does the compute work.
    void SetRandomWriteTargetTexture(int index, TextureID id) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID id) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTarget() const override { return m_RandomWriteTargetMax != -1; }
    ComputeProgramHandle* CreateComputeProgram(const uint8_t*, size_t, const char*) override { return nullptr; }
    void DestroyComputeProgram(ComputeProgramHandle*&) override {}
    void CreateComputeConstantBuffers(int, const uint32_t*, void**) override {}
    void DestroyComputeConstantBuffers(int, void* const*) override {}
    void UpdateComputeConstantBuffers(int, void* const*, uint32_t, const uint8_t*, const uint32_t*, const uint32_t*, const int*) override {}
    void UpdateComputeResources(const ComputeBufferResources&) override {}
    void DispatchComputeProgram(ComputeProgramHandle*, int, int, int) override {}
    void DispatchComputeProgramIndirect(ComputeProgramHandle*, ComputeBufferID, uint32_t) override {}
    // Binds a compute buffer's storage at offset 0 for a stage (0 compute, 1 vertex, 2 fragment);
    // written: the current command buffer becomes its last GPU writer.
    void BindComputeBuffer(ComputeBufferID id, int index, bool written, int stage);
    const void* GetCurrentComputeProgram() const { return m_ComputeProgramState; }
    int GetHighestRandomWriteIndex() const { return m_RandomWriteTargetMax; }

    // ---- Debug names, native handles, array uploads (MetalDebugNames.cpp) ----
    void RegisterNativeTexture(TextureID id, intptr_t nativeTexture) override;
    void UnregisterNativeTexture(TextureID id) override;
    void UploadTexture2DArray(TextureID, const uint8_t*, size_t, int, int, int, int, int, uint32_t) override {}
    void UploadTextureCubeArray(TextureID, const uint8_t*, size_t, int, int, int, int, uint32_t) override {}
    void SetTextureName(TextureID id, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void* GetNativeGfxDevice() override;
    void* GetNativeTexturePointer(TextureID id) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    // The plug-in fills the texture's first level between events 7 and 8 (MetalPluginInterface.cpp).
    void IssuePluginTextureUpdate(GfxPluginTextureUpdateCallback* callback, const PluginTextureUpdateParams& params) override;

    // ---- ISinglePassStereoImpl ----
    void SetViewport(const RectInt* rect) override { SendViewport(*rect); }
    void EnableScissor() override { m_ScissorEnabled = true; }
    void SetScissorRect(const RectInt* rect) override;
    // The eye index, and unless bindOnly the stereo matrix block of the eye mode; then the binding.
    void SetStereoConstants(int eyeMode, bool bindOnly) override;
    void CreateStereoConstantBuffer(int, uint64_t, const void*) override {}
    void UpdateStereoConstantBuffer(int, const void*) override {}
    void UpdateStereoMatrixConstant(int, int, const Matrix4x4f&) override {}
    void UpdateStereoVectorConstant(int, int, const float[4]) override {}
    // The real DrawBuffers, once or once per eye as the stereo component asks; both eyes: instanced
    // stereo, twice the instances.
    void DrawStereo(const StereoDrawArgs& args, bool bothEyes) override;

    // ---- Metal operations ----
    // Render targets and passes.
    void ApplyRenderTargets(const RenderTargetSetup& setup, const float (*clearColors)[4], const float* depthStencilClear);
    void CloseRenderPass(bool keepTargets);
    // The present's close: a multisample back buffer's last pass resolves without keeping its samples.
    void CloseLastPassOfFrame();
    // ---- Clears (MetalClear.cpp) ----
    // With no pass open the clear opens one with the clear as its load actions; inside a pass a quad
    // is drawn with the built-in clear programs and the bound state is put back after it.
    void ClearRenderTargets(int clearFlags, const float color[4], int stencil, float depth);
    // Builds the clear programs on first use; false when the vertex program is missing.
    bool EnsureClearShader();
    void DrawClearQuad(int clearFlags, const float color[4]);
    void ReleaseClearShader();
    struct ClearShader
    {
        GpuProgramMetal* vertex = nullptr;
        GpuProgramMetal* fragment = nullptr;
        GpuProgramParameters* vertexParameters = nullptr;
        GpuProgramParameters* fragmentParameters = nullptr;
    };
    const ClearShader& GetClearShader() const { return m_ClearShader; }
    GpuProgram* GetActiveProgram(int stage) const { return stage >= 0 && stage < 6 ? m_ActivePrograms[stage] : nullptr; }
    ClearShader m_ClearShader;
    std::map<MetalTessellationKey, std::pair<mtl::FunctionRef, mtl::ComputePipelineStateRef>> m_TessellationPipelines;
    void EnsureRenderPass();
    void OpenRenderPass(int clearFlags, const float color[4], int stencil, float depth);
    uint16_t GetRenderTargetFormatSet(const metal::FormatSignature& signature);
    void BeginMetalFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    void EndMetalFrame();
    // Command buffers and encoders.
    void EnsureCommandBuffer();
    // Wait mode 0 none, 1 until scheduled, 2 until completed.
    void SubmitCommandBuffer(int waitMode);
    void BeginRenderEncoder(const mtl::RenderPassDescriptorRef& descriptor);
    void EndRenderEncoder();
    void EnsureComputeEncoder(const mtl::CommandBufferRef& commandBuffer);
    void EnsureComputeEncoderOnCurrent() { EnsureComputeEncoder(m_CommandBuffer); }
    const mtl::ComputeCommandEncoderRef& GetComputeEncoder();
    void EndComputeEncoder();
    mtl::BlitCommandEncoderRef GetBlitEncoder();
    // Fixed-function state application (the draw path, when the dirty flags are set).
    void ApplyDepthStencilState();
    void ApplyRasterState();
    // Textures and samplers (stages 0 compute, 1 vertex, 2 fragment).
    const mtl::SamplerStateRef& GetSamplerState(const MetalSamplerKey& key);
    // 1 when something was bound.
    int SetTexture(int stage, int unit, int samplerSlot, TextureID id);
    void RebindAllTextures();
    void RebindStageToCompute(const mtl::ComputeCommandEncoderRef& encoder, int stage);
    TextureMetal& GetFallbackTexture();
    size_t GetSamplerStateCount() const { return m_SamplerStates.size(); }
    TextureID GetBoundTexture(int stage, int unit) const { return m_BoundTextures[stage][unit]; }
    // Surface textures.
    mtl::TextureDescriptor MakeSurfaceTexture(RenderSurfaceMetal& surface, uint32_t pixelFormat);
    mtl::TextureRef CreateResolveTexture(RenderSurfaceMetal& surface, const mtl::TextureDescriptor& descriptor);
    void CreateColorSurfaceTextures(RenderSurfaceMetal& surface, int renderTextureFormat);
    void CreateDepthSurfaceTextures(RenderSurfaceMetal& surface, int depthFormat);
    void CreateDepthResolveTextures(RenderSurfaceMetal& surface, int depthFormat);
    static void ReleaseSurfaceTextures(RenderSurfaceMetal& surface);
    // The sample-count rule on the Metal device in use.
    static int SupportedSampleCount(int requested);
    // One stage's (1 vertex, 2 fragment) packed values: value blocks into the constant buffers,
    // textures and buffers; the position after them. end: the stream's end when known.
    const uint8_t* ApplyGpuProgram(int stage, const GpuProgramParameters& parameters, const uint8_t* stream, const uint8_t* end);
    // Converts floats to the parameter's type and writes them (nothing for buffer index -1).
    void WriteConstantValues(int bufferIndex, int type, uint32_t offset, const float* values, uint32_t count);
    // Binds a compute buffer's storage for a stage (1 vertex, else fragment).
    void BindRandomWriteBuffer(ComputeBufferID id, int index, int stage, bool written);
    // Constant buffers: the draw-call information of a draw, and one buffer bound for a stage
    // (0 compute, 1 vertex, 2 fragment, 3 to 5 compute) through the per-stage binding cache.
    void SetDrawCallInfo(int firstInstance, int instanceCount);
    void BindBuffer(int stage, const mtl::BufferRef& buffer, uint32_t offset, int index);
    metal::ConstantBufferManager& GetConstantBuffers() { return m_ConstantBuffers; }
    // The built-in matrix a stage's program reads: its constant-buffer entry and byte offset.
    void SetBuiltinMatrixBinding(int matrix, int stage, int entryIndex, const int* offsetParameter);
    // Frame allocators.
    void BeginMetalFrameAllocators();
    void CommitMetalFrameAllocators();

    // What the device holds (tests and the platform layer).
    const mtl::CommandBufferRef& GetCommandBuffer() const { return m_CommandBuffer; }
    const mtl::CommandBufferRef& GetComputeCommandBuffer() const { return m_ComputeCommandBuffer; }
    const mtl::RenderCommandEncoderRef& GetRenderEncoder() const { return m_RenderEncoder; }
    const mtl::RenderPassDescriptorRef& GetRenderPassDescriptor() const { return m_RenderPassDescriptor; }
    bool IsRenderPassOpen() const { return m_RenderPassOpen; }
    uint16_t GetRenderTargetFormatId() const { return m_RenderTargetFormatId; }
    const MetalRenderTargets& GetRenderTargetsRecord() const { return m_Targets; }
    int GetStencilRef() const { return m_StencilRef; }
    // The reference last sent to the encoder; -1 when none was sent since the state was invalidated.
    int GetSentStencilRef() const { return m_SentStencilRef; }
    bool IsRasterStateDirty() const { return m_RasterStateDirty; }
    bool IsDepthStencilStateDirty() const { return m_DepthStencilStateDirty; }
    const void* GetBoundBuffer(int stage, int index) const { return m_BoundBuffers[stage][index]; }
    int GetBoundBufferOffset(int stage, int index) const { return m_BoundOffsets[stage][index]; }
    uint64_t GetRemapKey() const { return m_RemapKey; }
    uint32_t GetFrameSerial() const { return m_Sync->counters.frame.load(); }
    uint32_t GetLastCompletedFrameSerial() const { return m_Sync->counters.completed.load(); }
    const float* GetStoredClearColor(int index) const { return m_ClearColors[index]; }
    metal::FrameLimiter& GetFrameLimiter() { return m_Sync->limiter; }
    metal::FrameCounters& GetFrameCounters() { return m_Sync->counters; }

protected:
    virtual GfxDeviceMetal& Self() = 0;
    void SetViewportAndScissorToSurface(const RenderSurfaceBase* surface, int mip);
    void SendViewportAndScissor();
    void SendViewport(const RectInt& rect);
    void SendScissor(const RectInt& rect);
    metal::DepthStencilKey MakeCurrentDepthStencilKey() const;

    // Built-in matrix bindings, programs and parameter blocks (the draw path's).
    struct BuiltinMatrixBinding
    {
        uint8_t stageMask;
        const void* parameters[5];
        int constantBufferIndex[5];
    };
    BuiltinMatrixBinding m_BuiltinMatrixBindings[6];
    GpuProgram* m_ActivePrograms[6];
    const void* m_ActiveProgramParams[6];
    // The command objects.
    mtl::CommandQueueRef m_CommandQueue;
    mtl::CommandBufferRef m_CommandBuffer;
    mtl::CommandBufferRef m_ComputeCommandBuffer;
    mtl::RenderCommandEncoderRef m_RenderEncoder;
    mtl::ComputeCommandEncoderRef m_ComputeEncoder;
    bool m_UsingParallelEncoder = false;
    bool m_PassTargetsBackBuffer = false;
    mtl::RenderPassDescriptorRef m_RenderPassDescriptor;
    RectInt m_Viewport;
    RectInt m_ScissorRect;
    bool m_ScissorEnabled = false;
    bool m_RenderPassOpen = false;
    uint16_t m_RenderTargetFormatId = 0xFFFF;
    const metal::BlendState* m_BlendState = nullptr;
    const metal::RasterState* m_RasterState = nullptr;
    const metal::DepthState* m_DepthState = nullptr;
    const metal::StencilState* m_StencilState = nullptr;
    int m_StencilRef = -1;
    int m_SentStencilRef = -1;
    MetalRenderTargets m_Targets;
    void* m_ComputeProgramState = nullptr;
    bool m_RasterStateDirty = true;
    bool m_DepthStencilStateDirty = true;
    uint64_t m_RemapKey = 0x0123456701234567ull;
    int m_DepthAttachmentIndexInPass = -1;
    const void* m_BoundBuffers[3][31];
    int m_BoundOffsets[3][31];
    mtl::RenderPipelineStateRef m_BoundRenderPipeline;
    mtl::ComputePipelineStateRef m_BoundComputePipeline;
    metal::StateCaches* m_StateCaches = nullptr;
    uint8_t m_BackfaceMode = 0;
    uint8_t m_Wireframe = 0;
    uint8_t m_SRGBWrite = 0;
    int m_RandomWriteTargetMax = 0;
    uint32_t m_RandomWriteTextures[8];
    uint32_t m_RandomWriteBuffers[8];
    // Process-wide values kept beside the device.
    metal::ConstantBufferManager m_ConstantBuffers;
    // The texture and sampler bindings.
    std::map<MetalSamplerKey, mtl::SamplerStateRef> m_SamplerStates;
    TextureID m_BoundTextures[3][64];
    MetalSamplerKey m_BoundSamplers[3][16];
    TextureMetal m_FallbackTexture;
    // Shared with the completion handlers, which may run after the device is gone.
    struct FrameSync
    {
        explicit FrameSync(int64_t maximum) : limiter(maximum) {}
        metal::FrameCounters counters;
        metal::FrameLimiter limiter;
    };
    std::shared_ptr<FrameSync> m_Sync;
    float m_ClearColors[8][4];
    struct
    {
        float depth;
        int32_t stencil;
        int32_t padding[2];
    } m_DepthStencilClear;
};

class GfxDeviceMetal final : public GfxDeviceMetalBase
{
public:
    explicit GfxDeviceMetal(MemLabelId label);
    ~GfxDeviceMetal() override;

    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(GfxDepthState state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;

    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t flags) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& layout) override;
    DynamicVBO* CreateDynamicVBO() override;

    // ---- The slots whose base bodies have no effect ----
    void Clear(int clearFlags, const float color[4], float depth, uint32_t stencil) override;
    void SetTextureParams(TextureID texture, const GfxTextureSamplingParams& params) override;
    void PresentFrame() override;
    void Flush() override;
    void FinishRendering() override;
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t length, size_t offset) override;
    void GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t length, size_t offset) override;
    void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) override;
    void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset) override;
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height, int graphicsFormat, int mipCount,
                         uint32_t uploadFlags, int usage) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mip, int x, int y, int width, int height, int graphicsFormat) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int width, int graphicsFormat, int mipCount,
                           uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount,
                         uint32_t uploadFlags) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t sliceSize, int width, int height, int slices, int format, int mipCount,
                              uint32_t flags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceSize, int size, int cubes, int format, int mipCount,
                                uint32_t flags) override;
    void RegisterComputeBuffer(ComputeBufferID id, class BufferMetal* buffer);
    void UnregisterComputeBuffer(ComputeBufferID id);
    class BufferMetal* FindComputeBuffer(ComputeBufferID id) const;

    // ---- Read-back (MetalReadback.cpp) ----
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY) override;

    // ---- Resolves, mipmaps, copies and the final blit (MetalCopies.cpp) ----
    // Registers the source's resolve texture (else its texture) under the destination's id; the
    // resolve itself happened through the pass's store action.
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* destination) override;
    void GenerateMips(RenderSurfaceBase* surface) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElementMip(TextureID source, int sourceElement, int sourceMip, TextureID destination, int destinationElement, int destinationMip) override;
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width, int height, TextureID destination,
                           int destinationElement, int destinationMip, int destinationX, int destinationY) override;
    void CopyTextureCore(const metal::TextureViewPair& pair, int sourceElement, int sourceMip, int sourceX, int sourceY, int destinationElement,
                         int destinationMip, int destinationX, int destinationY, int elementCount, int mipCount, int width, int height, int depth);
    // Draws the source's slice and level onto the record's target (fit: centred at the source's
    // aspect ratio on a black clear).
    void TextureViewBlit(metal::FinalBlitRecord& record, mtl::TextureRef source, int sourceSlice, int sourceLevel, int destinationSlice, int destinationLevel,
                         bool fit);
    void FinalBlitById(metal::FinalBlitRecord& record, TextureID id, bool fit);

    // ---- Compute (MetalCompute.cpp) ----
    ComputeProgramHandle* CreateComputeProgram(const uint8_t* blob, size_t size, const char* kernelName) override;
    void DestroyComputeProgram(ComputeProgramHandle*& handle) override;
    void UpdateComputeConstantBuffers(int count, void* const* buffers, uint32_t dirtyMask, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int* bindIndices) override;
    void UpdateComputeResources(const ComputeBufferResources& resources) override;
    void SetComputeProgram(ComputeProgramHandle* handle) override;
    void DispatchComputeProgram(ComputeProgramHandle* handle, int x, int y, int z) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle* handle, ComputeBufferID arguments, uint32_t argumentOffset) override;
    // The compute-pipeline cache: one state per kernel function.
    mtl::ComputePipelineStateRef GetComputePipelineState(const mtl::FunctionRef& function);
    size_t GetComputePipelineCount() const { return m_ComputePipelines.size(); }

    metal::StateCaches& GetStateCaches() { return *m_StateCaches; }
    const mtl::DepthStencilStateRef& GetDepthStencilState(const metal::DepthStencilKey& key);
    metal::DepthStencilCache<mtl::DepthStencilStateRef>& GetDepthStencilCache() { return m_DepthStencilStates; }
    metal::MetalScratchBuffer& GetMainScratch() { return *m_MainScratch; }
    metal::MetalScratchBuffer& GetTessellationScratch() { return *m_TessellationScratch; }
    metal::RetiredScratchBuffers& GetRetiredScratchBuffers() { return m_RetiredScratch; }
    const metal::FormatSetTable& GetFormatSets() const { return m_FormatSets; }
    uint16_t AddFormatSet(const metal::FormatSignature& signature) { return m_FormatSets.Get(signature); }

private:
    GfxDeviceMetal& Self() override { return *this; }

    metal::FormatSetTable m_FormatSets;
    class VertexDeclarationCacheMetal* m_VertexDeclarations = nullptr;
    std::map<uint32_t, class BufferMetal*> m_ComputeBuffers;
    metal::DepthStencilCache<mtl::DepthStencilStateRef> m_DepthStencilStates;
    metal::RetiredScratchBuffers m_RetiredScratch;
    metal::MetalScratchBuffer* m_MainScratch = nullptr;
    metal::MetalScratchBuffer* m_TessellationScratch = nullptr;
    std::vector<std::pair<mtl::FunctionRef, mtl::ComputePipelineStateRef>> m_ComputePipelines;
};

// The process-wide Metal device in use (set at creation) and the live device (null without one).
const mtl::DeviceRef& GetMetalDevice();
GfxDeviceMetal* GetCurrentGfxDeviceMetal();
// The real device as a Metal device (null when it is not one).
GfxDeviceMetal* GetRealGfxDeviceMetal();
// The real Metal device's current command buffer, autoreleased (the shell presents on it).
mtl::CommandBufferRef GetMetalPresentCommandBuffer();
// Runs one worker command inside an autorelease pool and answers its result.
template<class Worker, class Operation, class Stream>
int RunInAutoreleasePool(Worker& worker, Operation operation, Stream& stream)
{
    mtl::AutoreleasePool pool;
    return (worker.*operation)(stream);
}

// Device creation: looks up the classes, takes the shell's device (null without one), fills the
// capabilities and makes the device.
GfxDevice* CreateGfxDeviceMetal();
// The capability answers of a Metal device (the shell's system version through MetalServices).
struct MetalDeviceAnswers;
MetalDeviceAnswers GatherMetalDeviceAnswers(const mtl::Device& device);

// Shell surfaces: a texture id for the shell's texture, registered; and a surface record (allocated
// when null) and its real twin filled for a shell texture.
struct ShellSurfaceSize
{
    int width = 0;
    int height = 0;
    int depth = 1;
    int samples = 1;
    bool backBuffer = false;
};
TextureID RegisterShellTexture(RenderSurfaceBase* surface, mtl::TextureRef texture);
RenderSurfaceBase* InitShellRenderSurface(RenderSurfaceBase* surface, bool color, int dimension, TextureID id, uint32_t pixelFormat, int flags,
                                          const ShellSurfaceSize& size);
// The default back-buffer records.
RenderSurfaceMetal& GetDefaultBackBufferColor();
RenderSurfaceMetal& GetDefaultBackBufferDepth();

// The mip levels an upload keeps: none smaller than the format's smallest size (texture formats).
int MetalUploadLevelCount(int textureFormat, int dimension, int width, int height, int depth, int mipCount);

// Builds the final-blit functions and quad on first use and the pipeline for the target's format
// (kept while the format stays); false when the functions are missing.
bool CreateMetalFinalBlitPipeline(metal::FinalBlitRecord& record, const mtl::TextureRef& target);

// The remap key of a subpass: colour outputs in the high word, framebuffer inputs in the low word,
// one nibble each; the depth attachment is left out of the numbering (an input reading it is 7).
uint64_t MetalSubpassRemapKey(const RenderPassSubpass& subpass, int depthAttachment);

// The Metal source of the built-in clear programs ("Hidden/InternalClearMetal").
const char* GetMetalClearShaderSource();

// Fills GfxDeviceServices::createMetalDevice.
void InstallGfxDeviceMetalLayer();
