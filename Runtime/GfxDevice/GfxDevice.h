#pragma once
// The graphics device interface: the one object through which the engine issues GPU work. Real
// devices (one per graphics API) derive from GfxThreadableDevice; the threaded client derives from
// GfxDevice directly and records each call for a worker that replays it on the real device.
//
// The base keeps the state every device shares (built-in shader values, transforms, a render-state
// block, statistics, the render pass in progress) and gives most operations a default body; the
// operations without one (pure) are implemented by every real device and by the client. The order
// of the virtual operations is the interface's: devices and the client follow it.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/StereoRenderState.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/ThreadSharedObject.h"

class GfxDevice;
class ShaderPropertySheet;
struct DynamicScaleRecord;
struct BatchVertexSource;

// The bone matrices of one skinning: 64 bytes a bone in the skeleton's order, allocated under
// TempJobAlloc by the skinning code, written by the job of the fence; the device frees them.
struct GfxSkinBonePoses
{
    Matrix4x4f* poses = nullptr;
    uint32_t boneCount = 0;
    JobFence fence;
};

// A built-in texture slot: six 32-bit words (texture id, dimension, sampler words, ...), defaults
// 0, 0, 1, 0, 0, -1.
struct BuiltinTextureEntry
{
    int32_t words[6];
};

// The values of the built-in shader parameters, by the indices of the built-in name tables.
struct BuiltinShaderParamValues
{
    bool dirty;
    Vector4f vectors[kBuiltinVectorCount];
    Matrix4x4f matrices[kBuiltinMatrixCount];
    BuiltinTextureEntry textures[kBuiltinTextureCount];

    // Clears everything, then: x = 1 in the light positions (vectors 8 to 15), texture words
    // 0, 0, 1, 0, 0, -1; dirty false.
    void SetDefaults();

    const Vector4f& GetVector(int index) const { return vectors[index]; }
    const Matrix4x4f& GetMatrix(int index) const { return matrices[index]; }
    void SetVector(int index, const Vector4f& value)
    {
        vectors[index] = value;
        dirty = true;
    }
    void SetMatrix(int index, const Matrix4x4f& value)
    {
        matrices[index] = value;
        dirty = true;
    }
};

// The small render-state block that state save and restore copy whole.
struct DeviceRenderState
{
    bool insideFrame;
    int activeCubeFace;
    int activeMipLevel;
    int activeDepthSlice;
    int currentStereoEye;
    int singlePassStereoMode;
    int stereoActiveEyeMask;  // 1 << eye; 3 both
    bool invertProjection;
    bool userBackface;
    int forceCullMode;        // -1 none
    float globalDepthBias;
    float globalSlopeDepthBias;
    int reserved[4];          // carried by save and restore; no meaning in the base
    bool renderStateDirty;

    void SetDefaults();
};

// Per-frame counters of the device, with the frame's render timing. Each device keeps the current
// record and a saved copy.
struct GfxDeviceStats
{
    // Render-target changes and the like; ResetFrameStats clears all but the last word.
    struct StateCounters
    {
        int renderTargetChanges = 0;
        int reserved[3] = {};
        int keptWord = 0;
    };
    // The estimate of the screen's memory: a 64 x 64 screen until a device knows better. Set when the
    // record is made; reset, save and restore leave it alone.
    struct ScreenMemory
    {
        int width = 64;
        int height = 64;
        int colorBytes = 4;
        int depthBytes = 4;
        int stencilBytes = 4;
        int64_t totalBytes = 64 * 64 * 4 * 3;
        int64_t extraBytes = 0;
    };
    StateCounters state;
    // The draw counters (from setPassCalls to dynamicBatchingTime).
    int setPassCalls = 0;
    int drawCalls = 0;
    int batches = 0;
    int triangles = 0;
    int vertices = 0;
    int dynamicBatchedDrawCalls = 0;
    int instancedBatchedDrawCalls = 0;
    // Copies of the active render target into render textures.
    int grabs = 0;
    // Shadow caster draws (one per material of every caster drawn into a shadow map pass).
    int shadowCasters = 0;
    // Immediate dynamic batching: batches drawn, meshes, primitives and vertices they held, and the
    // time spent between their begin and end (seconds).
    int dynamicBatches = 0;
    int dynamicBatchedMeshes = 0;
    int dynamicBatchedPrimitives = 0;
    int dynamicBatchedVertices = 0;
    double dynamicBatchingTime = 0.0;
    // Buffer uploads: vertex and index buffers written (a buffer of both kinds counts for each) and
    // the dynamic vertex data the frame's chunks took, with their bytes.
    int64_t vertexUploadBytes = 0;
    int64_t indexUploadBytes = 0;
    int64_t dynamicVertexUploadBytes = 0;
    int vertexUploads = 0;
    int indexUploads = 0;
    int dynamicVertexUploads = 0;
    ScreenMemory screen;
    int32_t furtherCounters[16] = {};
    double frameStartTime = 0.0;
    float renderTime = 0.0f;
    float workerRenderTime = 0.0f;
    bool timingActive = false;

    // What ResetFrameStats clears: the counters (the state block's last word kept).
    void ResetCounters();
    // The threaded client's partial reset: the counters after the draw block, and the render time.
    void ResetFurtherCountersAndRenderTime();
    // Copies the counters and the two render times (what SaveDrawStats and RestoreDrawStats move).
    void CopyCountersAndTimesFrom(const GfxDeviceStats& other);
    // Copies the counter blocks only.
    void CopyCountersFrom(const GfxDeviceStats& other);
    // Timing on any record: begin notes the time since start-up; end adds the elapsed time to the
    // render time (the client's worker passes worker = true to add to the worker render time).
    void BeginTiming();
    void EndTiming(bool worker = false);
};

// The per-request readback record of a device; devices with GPU readback derive their own.
struct GfxAsyncReadbackData
{
    static constexpr int kStateRefused = 2147483647;
    virtual ~GfxAsyncReadbackData() = default;
    // 1 while the readback is in progress; kStateRefused when made and after a refused request.
    int state = kStateRefused;
};

// What SaveState copies, in this order.
struct GfxDeviceSavedState
{
    BuiltinShaderParamValues builtins;
    Matrix4x4f worldMatrix;
    Matrix4x4f projectionMatrix;
    Matrix4x4f worldViewMatrix;
    bool worldViewDirty;
    DeviceRenderState renderState;
};

// The argument of one asynchronous device job: reference counted, destroyed through its virtual
// destructor when the last reference goes.
class GfxDeviceAsyncCommandArg
{
public:
    virtual ~GfxDeviceAsyncCommandArg() = default;
    // Runs after the job function has run on the argument.
    virtual void OnJobComplete() {}

    void AddRef() { __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED); }
    // Drops one reference; true when it was the last (the argument is then deleted).
    bool Release();

    GfxDevice* device = nullptr;

private:
    int m_RefCount = 1;
};
typedef void GfxDeviceAsyncJobFunc(GfxDeviceAsyncCommandArg* argument, void* userData);

// A recorded run of device calls, replayed by Call with the values of a property sheet (and the
// device's built-in values) patched in. Shared between the recording thread and the render worker.
class GfxDisplayList : public ThreadSharedObject<GfxDisplayList>
{
public:
    explicit GfxDisplayList(MemLabelId label) : ThreadSharedObject<GfxDisplayList>(label) {}
    virtual ~GfxDisplayList() = default;
    virtual void Call(const ShaderPropertySheet* properties) = 0;
};

class GfxDevice
{
public:
    explicit GfxDevice(MemLabelId label);
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // Validating entry points; each calls its virtual ...Impl operation.
    void SetRenderTargets(const RenderTargetSetup& setup);
    void BeginRenderPass(const RenderPassSetup& setup);
    void NextSubPass();
    void EndRenderPass();

    // ---- Lifetime and state ----
    virtual ~GfxDevice();
    virtual void InvalidateState();
    virtual void BeforePluginRender() { InvalidateState(); }
    virtual void AfterPluginRender() { InvalidateState(); }
    virtual int GetDeviceLevel() const { return 0; }
    // Writes the value into the capability record's override slot.
    virtual void OverrideCapsFlag(int value);
    virtual void SetMaxBufferedFrames(int frames) { m_MaxBufferedFrames = frames; }
    virtual void Clear(int clearFlags, const float color[4], float depth, uint32_t stencil) = 0;
    virtual void SetInvertProjectionMatrix(bool invert);
    virtual void BlendBarrier() {}
    virtual int GetParallelRenderJobCount(int) const { return 1; }
    virtual int GetParallelRenderJobBatchSize() const { return 128; }
    virtual const DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;
    virtual const DeviceDepthState* CreateDepthState(GfxDepthState state) = 0;
    virtual const DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;
    virtual const DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;
    virtual void SetBlendState(const DeviceBlendState* state) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) = 0;
    virtual void SetStencilRefOnly(int stencilRef) { m_StencilRef = stencilRef; }
    virtual void SetSRGBWrite(bool enable) = 0;
    virtual bool GetSRGBWrite() = 0;
    virtual void SetUserBackfaceMode(bool enable) = 0;
    virtual void SetForceCullMode(int cullMode) = 0;
    virtual void SetWireframe(bool wire) = 0;
    virtual bool GetWireframe() const = 0;

    // ---- Transforms and stereo ----
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType);
    virtual void SetWorldMatrix(const Matrix4x4f& matrix);
    virtual void SetViewMatrix(const Matrix4x4f& matrix);
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix);
    virtual void UpdateViewProjectionMatrix();
    // The stereo object's per-eye matrices; null until stereo rendering is built.
    virtual const Matrix4x4f* GetStereoMatrixByEye(int) const { return nullptr; }
    // The stereo object's matrices, viewports and scissors (eye 2: both at once, the mono slots).
    virtual void SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix);
    virtual Matrix4x4f GetStereoMatrix(int eye, int kind) const;
    virtual void SetStereoViewport(int eye, const RectInt& rect);
    // Replaces one eye's scissor rectangle and applies the current eye's.
    virtual void SetStereoScissor(int eye, const RectInt& rect);
    virtual void SetStereoConstantBuffers(int, int, int) {}
    virtual void SetStereoActiveEye(int eyeMask);
    virtual void SuspendSinglePassStereo() { m_Stereo.Suspend(); }
    virtual void ResumeSinglePassStereo() { m_Stereo.Resume(); }
    virtual const Matrix4x4f& GetWorldViewMatrix() const;
    virtual const Matrix4x4f& GetWorldMatrix() const { return m_WorldMatrix; }
    virtual const Matrix4x4f& GetViewMatrix() const { return m_BuiltinParamValues.matrices[kShaderMatView]; }
    virtual const Matrix4x4f& GetProjectionMatrix() const { return m_ProjectionMatrix; }
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const { return m_BuiltinParamValues.matrices[kShaderMatProj]; }
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool usesGLDepthRange, bool invertY) const;
    virtual void SetBackfaceMode(bool clockwise) = 0;

    // ---- Viewport, scissor, textures and GPU programs ----
    virtual void SetViewport(const RectInt& rect) = 0;
    virtual RectInt GetViewport() const = 0;
    virtual RectInt GetViewportForDisplay() const { return GetViewport(); }
    virtual void SetScissorRect(const RectInt& rect) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual RectInt GetScissorRect() const = 0;
    virtual void SetTextures(int shaderStage, int count, const GfxTextureBinding* bindings) = 0;
    virtual void SetTextureSamplers(int, int, const GfxTextureSamplerBinding*) {}
    virtual void SetTextureParams(TextureID texture, const GfxTextureSamplingParams& params) = 0;
    virtual void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) = 0;
    virtual void SetShaderPropertiesShared(const ShaderPropertySheet& properties) { SetShaderPropertiesCopied(properties); }
    // The program factory (CreateGpuProgram of GpuProgram.h) over a GpuProgramSource; outResult
    // receives 1 when a program came back, else 0. Programs are freed by DestroyGpuProgram.
    virtual GpuProgram* CreateGpuProgram(int programType, const void* source, int* outResult);
    virtual void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const ShaderPropertySheet* properties) = 0;
    virtual bool IsShaderActive(int shaderStage) const = 0;
    virtual void DestroySubProgram(void* subProgram) = 0;
    virtual void DestroyGpuProgram(GpuProgram* program);
    virtual void UpdateConstantBuffer(int, const void*, int) {}
    // Instancing buffers change size: each buffer named in the current id list (name id | size << 32)
    // becomes the buffer of the wanted list's entry; instanceCount is the sizing count of the draw.
    virtual void SetConstantBuffers(const uint64_t*, const uint64_t*, int, int) {}
    virtual void AllocateConstantBufferMemory(void** outBlocks, void* reserved, const int* sizes, int count);
    // Waits for the fence, uploads each block into the buffer of its id (name id | size << 32; the base
    // passes the name id to UpdateConstantBuffer) and frees the blocks.
    virtual void UpdateConstantBuffersFromMemory(JobFence& fence, void* const* blocks, const uint64_t* ids, const int* sizes, int count);

    // ---- Buffers and draws ----
    virtual GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t flags) = 0;
    virtual void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) = 0;
    virtual void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) = 0;
    virtual void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) = 0;
    virtual void DeleteBuffer(GfxBuffer* buffer) = 0;
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo&) { return nullptr; }
    virtual GfxBuffer* GetScratchBuffer(int, int, int* outStride);
    virtual void DrawBuffers(GfxBuffer*, int, const VertexStreamSource*, int, const DrawBuffersRange*, int, VertexDeclaration*) {}
    // DrawBuffers with the index size of the index buffer (4 for a 32-bit one, else 2; 2 without one).
    void DrawBuffersFromIndexBuffer(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                                    VertexDeclaration* declaration);
    virtual void DrawBuffersIndirect(GfxBuffer*, const VertexStreamSource*, int, VertexDeclaration*, GfxPrimitiveType, ComputeBufferID, uint32_t) {}
    // Geometry jobs (GeometryJobs.h). Each job of the first two runs job(instruction.data) into the
    // table entry of its handle; the post-schedule function gets a pointer to the job's fence.
    virtual void ScheduleGeometryJobs(GeometryJobFunc* job, const GeometryJobInstruction* instructions, int count);
    virtual void ScheduleGeometryJobsToTempMemory(GeometryJobFunc* job, GeometryJobPostScheduleFunc* postSchedule, const GeometryJobInstruction* instructions,
                                                  int count);
    // job(&records[i]) for each record, then completion(records) once; all write one dynamic-VBO chunk.
    virtual void ScheduleDynamicVBOGeometryJobs(GeometryJobFunc* job, GeometryJobFunc* completion, GeometryJobPostScheduleFunc* postSchedule,
                                                GeometryJobData* records, int count, GfxPrimitiveType type, DynamicVBOChunkHandle* outChunk);
    virtual void EndGeometryJob(GeometryJobHandle handle);
    // Waits for the last dynamic-VBO job batch and releases its chunk, ready to be drawn.
    void EndDynamicVBOGeometryJobs() { EndDynamicVBOJobBatch(); }
    virtual void EndAllGeometryJobs();
    virtual void WaitForPendingGeometryJobs();
    // Immediate dynamic batching on the calling thread: one dynamic-VBO chunk of the stride and counts
    // (quads counted as triangles), meshes transformed into it one by one, drawn at the end.
    virtual void BeginDynamicBatching(uint32_t shaderChannels, uint32_t meshChannels, uint32_t stride, VertexDeclaration* declaration, size_t vertexCount,
                                      size_t indexCount, GfxPrimitiveType topology);
    virtual void DynamicBatchMesh(const Matrix4x4f& matrix, const BatchVertexSource& vertices, uint32_t firstVertex, uint32_t vertexCount,
                                  const uint16_t* indices, uint32_t indexCount);
    virtual void EndDynamicBatching(int transformType);
    virtual void AddSetPassCallStat() { m_Stats.setPassCalls++; }
    void AddGrabStat() { m_Stats.grabs++; }
    // An upload of the bytes to a buffer of the target kinds (bit 0 vertex, bit 1 index); uploads can
    // come from graphics jobs, so the counts add atomically.
    void AddBufferUploadStats(int targetKinds, size_t bytes)
    {
        if ((targetKinds & 1) != 0)
        {
            __atomic_add_fetch(&m_Stats.vertexUploads, 1, __ATOMIC_RELAXED);
            __atomic_add_fetch(&m_Stats.vertexUploadBytes, int64_t(bytes), __ATOMIC_RELAXED);
        }
        if ((targetKinds & 2) != 0)
        {
            __atomic_add_fetch(&m_Stats.indexUploads, 1, __ATOMIC_RELAXED);
            __atomic_add_fetch(&m_Stats.indexUploadBytes, int64_t(bytes), __ATOMIC_RELAXED);
        }
    }
    void AddDynamicVertexUploadStats(size_t bytes)
    {
        __atomic_add_fetch(&m_Stats.dynamicVertexUploads, 1, __ATOMIC_RELAXED);
        __atomic_add_fetch(&m_Stats.dynamicVertexUploadBytes, int64_t(bytes), __ATOMIC_RELAXED);
    }
    void AddShadowCasterStats(int count) { __atomic_add_fetch(&m_Stats.shadowCasters, count, __ATOMIC_RELAXED); }
    // One draw call and one batch of the given primitive and vertex counts.
    void AddDrawCallStats(int primitives, int vertices)
    {
        m_Stats.drawCalls++;
        m_Stats.batches++;
        m_Stats.triangles += primitives;
        m_Stats.vertices += vertices;
    }
    virtual void ReleaseSharedMeshData(SharedMeshData*) {}
    virtual void ReleaseSharedTextureData(SharedTextureData*) {}
    virtual void ReleaseAsyncCommandArg(GfxDeviceAsyncCommandArg* argument);
    virtual GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() { return nullptr; }
    virtual void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer*) {}
    virtual void UpdateSkinPoseBuffer(GPUSkinPoseBuffer*, const Matrix4x4f*, int) {}
    virtual void SkinOnGPU(const SkinMeshInfo&, GfxBuffer*, GfxBuffer*, uint32_t) {}
    // Deforms vertexCount vertices with the built-in skinning compute shader; nothing without it or
    // for skin flags other than 1, 3, 5 and 7.
    virtual void SkinOnGPUCompute(GfxBuffer* source, GfxBuffer* skin, GfxBuffer* bones, GfxBuffer* output, int vertexCount, int channelKind, int skinFlags);
    // Waits for the poses' job, uploads bones x 64 bytes into the bone buffer and frees the poses.
    virtual void UpdateSkinBonePoses(GfxBuffer* boneBuffer, GfxSkinBonePoses& poses);

    // ---- Render surfaces ----
    // A surface record filled from the arguments; returned also when the platform creation fails
    // (then with flag 0x40).
    virtual RenderSurfaceBase* CreateRenderColorSurface(TextureID id, int width, int height, int samples, int depth, int dimension, int colorFormat, int flags);
    virtual RenderSurfaceBase* CreateRenderDepthSurface(TextureID id, int width, int height, int samples, int depth, int dimension, int depthFormat, int flags);
    virtual void DestroyRenderSurface(RenderSurfaceBase*& surface);
    virtual void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) = 0;
    virtual void ResolveDepthIntoTexture(RenderSurfaceBase*, RenderSurfaceBase*) {}
    virtual void DiscardContents(RenderSurfaceBase* surface) = 0;
    virtual void ResetSurfaceWriteFlags() {}
    virtual void ResetSurfaceWriteFlag(RenderSurfaceBase*) {}
    virtual RenderSurfaceBase* GetActiveRenderColorSurface(int index) const = 0;
    virtual RenderSurfaceBase* GetActiveRenderDepthSurface() const = 0;
    virtual int GetActiveRenderTargetCount() const = 0;
    virtual int GetActiveRenderSurfaces(RenderSurfaceBase** outColor, RenderSurfaceBase*& outDepth) const;
    virtual int GetActiveRenderSurfaceWidth() const;
    virtual int GetActiveRenderSurfaceHeight() const;
    virtual bool IsRenderingToBackBuffer() const;
    virtual RenderSurfaceBase* GetBackBufferColorSurface() const { return m_BackBufferColor; }
    virtual RenderSurfaceBase* GetBackBufferDepthSurface() const { return m_BackBufferDepth; }
    virtual void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    // The dynamic-scale manager hands over its latest scale record; the devices ignore it.
    virtual void RegisterDynamicScaleManager(DynamicScaleRecord*) {}
    virtual size_t RenderSurfaceStructMemorySize(bool color) const = 0;
    virtual RenderSurfaceBase* AllocRenderSurface(bool color);
    virtual void DeallocRenderSurface(RenderSurfaceBase* surface);
    virtual bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, int colorFormat) = 0;
    virtual bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) = 0;
    virtual void SetColorSurfaceLoadStore(RenderSurfaceBase*, int) {}
    virtual void SetDepthSurfaceLoadStore(RenderSurfaceBase*, int) {}
    virtual void SetSurfaceResolveOptions(RenderSurfaceBase*, int, int, int) {}
    virtual void SetSurfaceResolveOptionsDepth(RenderSurfaceBase*, int, int, int, int) {}
    virtual void ScaleRenderSurface(RenderSurfaceBase*, float, float) {}
    virtual void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) = 0;
    virtual void AliasRenderSurface(RenderSurfaceBase* destination, const RenderSurfaceBase* source);
    virtual void AliasRenderSurfaceTexture(RenderSurfaceBase*, TextureID) {}
    // A new surface with the source's fields under a new texture id (a render texture taking over an
    // existing surface).
    RenderSurfaceBase* CloneRenderSurface(TextureID newID, const RenderSurfaceBase& source);
    virtual bool IsTextureSizeSupported(int width, int height) const;
    virtual void SetRenderTargetsAfterResolve(RenderSurfaceBase*, int) {}

    // ---- Textures ----
    virtual TextureID CreateTextureID();
    virtual void FreeTextureID(TextureID) {}
    // The texture-id map records native textures; nothing until it exists.
    // Enters a native texture under the id in the texture-id map (a present id keeps its record);
    // unregistering removes the id.
    virtual void RegisterNativeTexture(TextureID id, intptr_t nativeTexture);
    virtual void UnregisterNativeTexture(TextureID id);
    virtual void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height, int graphicsFormat, int mipCount, uint32_t uploadFlags, int usage) = 0;
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mip, int x, int y, int width, int height, int graphicsFormat) = 0;
    virtual void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int width, int graphicsFormat, int mipCount, uint32_t uploadFlags) = 0;
    virtual void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount, uint32_t uploadFlags) = 0;
    virtual void DeleteTexture(TextureID texture) = 0;
    virtual void UploadTexture2DArray(TextureID, const uint8_t*, size_t, int, int, int, int, int, uint32_t) {}
    virtual void UploadTextureCubeArray(TextureID, const uint8_t*, size_t, int, int, int, int, uint32_t) {}
    virtual void GenerateMips(RenderSurfaceBase*) {}
    virtual void CopyTexture(TextureID, TextureID) {}
    virtual void CopyTextureElementMip(TextureID, int, int, TextureID, int, int) {}
    virtual void CopyTextureRegion(TextureID, int, int, int, int, int, int, TextureID, int, int, int, int) {}
    // Tile size 1 x 1.
    virtual void CreateSparseTexture(TextureID, int, int, int, int, int* outTileWidth, int* outTileHeight);
    virtual void UploadSparseTextureTile(TextureID, int, int, int, const uint8_t*, int, int) {}

    // ---- Frames, fences, threads and immediate mode ----
    virtual bool HandlesPresentTiming() const = 0;
    virtual void SetRenderTargetsFrameCounter() {}
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void PresentFrame() = 0;
    virtual void PresentFrameForEye(int) { PresentFrame(); }
    // Resets the dynamic VBO's frame when it exists.
    virtual void FinishDynamicVBOFrame(uint32_t frame);
    virtual bool IsValidState() { return true; }
    virtual bool HandleInvalidState() { return true; }
    virtual void Flush() {}
    virtual void FinishRendering() = 0;
    virtual uint32_t InsertCPUFence() { return 0; }
    virtual uint32_t GetNextCPUFence() { return 0; }
    virtual void WaitOnCPUFence(uint32_t) {}
    virtual void AcquireThreadOwnership() {}
    virtual void ReleaseThreadOwnership() {}
    // Immediate mode: vertices go into dynamic-VBO chunks of 768 and are drawn at the end or when a
    // chunk is full.
    virtual void ImmediateVertex(float x, float y, float z);
    virtual void ImmediateNormal(float x, float y, float z);
    virtual void ImmediateColor(float r, float g, float b, float a);
    virtual void ImmediateTexCoordAll(float x, float y, float z);
    virtual void ImmediateTexCoord(int unit, float x, float y, float z);
    virtual void ImmediateBegin(GfxPrimitiveType type, uint32_t channelMask);
    virtual void ImmediateEnd();
    virtual bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) = 0;
    virtual bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) = 0;
    virtual void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height) = 0;
    virtual void BeforeDrawCall() = 0;
    virtual void AfterDrawCall() {}
    virtual void SetActiveContext(void*) {}

    // ---- Statistics, debug names, native access and plug-ins ----
    virtual void ResetFrameStats() { m_Stats.ResetCounters(); }
    virtual void BeginFrameStats() { m_Stats.BeginTiming(); }
    virtual void EndFrameStats() { m_Stats.EndTiming(); }
    virtual void SaveDrawStats() { m_SavedStats.CopyCountersAndTimesFrom(m_Stats); }
    virtual void RestoreDrawStats() { m_Stats.CopyCountersAndTimesFrom(m_SavedStats); }
    virtual void SynchronizeStats() {}
    virtual void SetGlobalDepthBias(float bias, float slopeBias);
    virtual void GetGlobalDepthBias(float& outBias, float& outSlopeBias) const;
    // Reserved operations: no device overrides them and nothing calls them.
    virtual void ReservedOperation0() {}
    virtual void ReservedOperation1() {}
    virtual void ReservedOperation2() {}
    virtual void ReservedOperation3() {}
    virtual void ReservedOperation4() {}
    virtual void ReservedOperation5() {}
    virtual int ReservedOperation6() { return 0; }
    virtual int ReservedOperation7() { return 0; }
    virtual void SetTextureName(TextureID, const char*) {}
    virtual void SetRenderSurfaceName(RenderSurfaceBase*, const char*) {}
    virtual void SetBufferName(GfxBuffer*, const char*) {}
    virtual void SetGpuProgramName(GpuProgram*, const char*) {}
    virtual int GetDefaultRenderTextureFormat() const { return 0; }
    virtual int GetDefaultHDRRenderTextureFormat() const { return 2; }
    virtual void* GetNativeGfxDevice() { return nullptr; }
    virtual void* GetNativeTexturePointer(TextureID) { return nullptr; }
    virtual void* GetNativeBufferPointer(GfxBuffer*) { return nullptr; }
    virtual RenderSurfaceBase* GetRealRenderSurface(RenderSurfaceBase* surface) { return surface; }
    virtual void InsertCustomMarkerCallbackAndData(GfxPluginRenderEventAndData* callback, int eventID, void* data, int reserved);
    virtual void InsertCustomMarkerCallback(GfxPluginRenderEventAndData* callback, void* data);
    virtual void IssuePluginTextureUpdate(GfxPluginTextureUpdateCallback*, const PluginTextureUpdateParams&) {}
    // Runs every device-event listener with the event, each between BeforePluginRender and
    // AfterPluginRender.
    virtual void SendDeviceEvent(int eventType);
    virtual void IssuePluginEvent(GfxPluginRenderEvent* callback, int eventID);

    // ---- Compute ----
    virtual ComputeBufferID CreateComputeBufferID();
    virtual void FreeComputeBufferID(ComputeBufferID) {}
    virtual void SetComputeBufferData(GfxBuffer*, const void*, size_t, size_t) {}
    virtual void GetComputeBufferData(GfxBuffer*, void*, size_t, size_t) {}
    virtual void SetComputeBufferCounterValue(GfxBuffer*, uint32_t) {}
    virtual void CopyComputeBufferCount(GfxBuffer*, GfxBuffer*, uint32_t) {}
    // Devices without GPU readback make plain records and refuse every request.
    virtual GfxAsyncReadbackData* CreateAsyncReadbackData();
    virtual void DeleteAsyncReadbackData(GfxAsyncReadbackData* data);
    virtual void RequestAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackRequestDesc& request);
    // wait: finish a readback in progress before answering.
    virtual void UpdateAsyncReadbackData(GfxAsyncReadbackData*, bool /*wait*/) {}
    virtual void SetRandomWriteTargetTexture(int, TextureID) {}
    virtual void SetRandomWriteTargetBuffer(int, ComputeBufferID) {}
    virtual void ClearRandomWriteTargets() {}
    virtual bool HasActiveRandomWriteTarget() const { return false; }
    virtual ComputeProgramHandle* CreateComputeProgram(const uint8_t*, size_t, const char*) { return nullptr; }
    virtual void DestroyComputeProgram(ComputeProgramHandle*&) {}
    virtual void ResolveComputeProgramResources(ComputeProgramHandle*, void*, ComputeConstantBuffers*, ComputeBufferResources*, uint32_t) {}
    virtual void CreateComputeConstantBuffers(int, const uint32_t*, void**) {}
    virtual void DestroyComputeConstantBuffers(int, void* const*) {}
    virtual void SetComputeUniform(ComputeProgramHandle*, const void*, size_t, const void*) {}
    virtual void UpdateComputeConstantBuffers(int, void* const*, uint32_t, const uint8_t*, const uint32_t*, const uint32_t*, const int*) {}
    virtual void UpdateComputeResources(const ComputeBufferResources&) {}
    virtual void SetComputeProgram(ComputeProgramHandle*) {}
    virtual void DispatchComputeProgram(ComputeProgramHandle*, int, int, int) {}
    virtual void DispatchComputeProgramIndirect(ComputeProgramHandle*, ComputeBufferID, uint32_t) {}
    virtual void ExecuteCommandBufferMarker(int) {}
    // Runs a command buffer's work on the render worker; a real device has no worker, so nothing.
    virtual void ExecuteCommandBufferOnWorker(int) {}
    // Display lists: a device that records answers true and writes the calls up to EndRecording into
    // a list, which EndRecording then runs once; a device that draws directly answers false (the
    // calls were executed as they came) and gives no list.
    virtual bool BeginRecording() { return false; }
    [[nodiscard]] virtual bool EndRecording(GfxDisplayList** outList, const ShaderPropertySheet* properties)
    {
        (void)properties;
        *outList = nullptr;
        return false;
    }
    virtual void DrawNullGeometry(GfxPrimitiveType, int, int) {}
    virtual void DrawNullGeometryIndirect(GfxPrimitiveType, ComputeBufferID, uint32_t) {}
    virtual void DrawIndexedNullGeometry(GfxPrimitiveType, GfxBuffer*, int, int, int) {}
    virtual void DrawIndexedNullGeometryIndirect(GfxPrimitiveType, GfxBuffer*, ComputeBufferID, uint32_t) {}

    // ---- Stereo targets, displays, state copies and jobs ----
    virtual void SetStereoTarget(int) {}
    virtual void ResetStereoTarget(int) {}
    virtual void SetSinglePassStereo(int mode);
    // Forwards to the VR device module when one is registered (none is in this engine).
    virtual void UpdateXRDisplay(const GfxXRDisplayParams&) {}
    virtual bool SupportsThreadedRendering() const { return true; }
    virtual void* GetRenderThreadJobQueue() { return nullptr; }
    virtual int ReservedOperation8() { return 0; }
    virtual int SetActiveDisplay(int) { return 0; }
    // One step of the asynchronous texture upload for this device (time slice in milliseconds, ring
    // buffer size in megabytes, the texture id after whose upload the step stops, 0 for none), and the
    // wait until one queued command (with its version at queueing) is done.
    virtual void AsyncUploadProcess(int timeSliceMs, int bufferSizeMB, int stopTextureID);
    virtual void AsyncUploadSync(uint32_t textureID, void* command, uint64_t version, int bufferSizeMB);
    virtual void SaveState(GfxDeviceSavedState* state) const;
    virtual void ApplySavedState(const GfxDeviceSavedState* state);
    virtual void CopyStateFrom(const GfxDevice& other);
    virtual bool IsDynamicVBOFrameEndedByDevice() const { return true; }
    virtual void SetMainThread(ThreadId) {}
    virtual void ExecuteAsyncJobs(int count, GfxDeviceAsyncJobFunc* job, GfxDeviceAsyncCommandArg** arguments, void* userData, JobFence& fence);
    virtual void* CreateHandle() { return nullptr; }
    virtual void StoreHandle(void*& handle, void* data) { handle = data; }
    virtual void ClearHandle(void*& handle)
    {
        if (handle != nullptr)
            handle = nullptr;
    }
    virtual void BeginProfileEvent(GfxGPUFenceRecord*, int) {}
    virtual void EndProfileEvent(GfxGPUFenceRecord*, int) {}
    virtual DynamicVBO* CreateDynamicVBO() = 0;
    virtual void SetRenderTargetsImpl(const RenderTargetSetup& setup) = 0;
    virtual bool HasGPUFencePassed(GfxGPUFence) { return true; }
    virtual void ReleaseGPUFence(GfxGPUFence) {}
    // Render passes emulated over SetRenderTargets, for devices without native passes.
    virtual void BeginRenderPassImpl(const RenderPassSetup& setup);
    virtual void NextSubPassImpl();
    virtual void EndRenderPassImpl();

    // ---- Non-virtual state ----
    MemLabelId GetMemoryLabel() const { return m_MemoryLabel; }
    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }
    bool IsThreadable() const { return m_IsThreadable; }
    bool IsRecording() const { return m_IsRecording; }
    int GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    int GetFallbackDepthFormat() const { return m_FallbackDepthFormat; }
    int GetStencilRefOnly() const { return m_StencilRef; }
    int GetStereoActiveEye() const { return m_State.stereoActiveEyeMask; }
    int GetSinglePassStereoMode() const { return m_Stereo.mode; }
    void SetSinglePassStereoMode(int mode) { m_Stereo.mode = mode; }
    StereoRenderState& GetStereoState() { return m_Stereo; }
    const StereoRenderState& GetStereoState() const { return m_Stereo; }
    void MarkRenderStateDirty() { m_State.renderStateDirty = true; }
    // True unless single-pass stereo mode 1 excludes the eye from the mask in this pass (0 or 1).
    bool IsStereoEyeSelected(int eye, uint32_t eyeMask, int pass) const;
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParamValues; }
    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParamValues; }
    const DeviceRenderState& GetRenderState() const { return m_State; }
    // Bit 0: the view changed, bit 1: the projection changed; real devices read and clear them.
    uint32_t GetMatrixChangeFlags() const { return m_MatrixChangeFlags; }
    void ClearMatrixChangeFlags() { m_MatrixChangeFlags = 0; }
    const GfxDeviceStats& GetFrameStats() const { return m_Stats; }
    int GetCurrentSubpass() const { return m_CurrentSubpass; }
    // The copy of the render pass in progress (or the last one).
    const RenderPassSetup& GetCurrentRenderPass() const;
    int GetFramebufferFetchInputID(int index) const { return m_FramebufferFetchInputIDs[index]; }
    DynamicVBO* GetDynamicVBOIfCreated() const { return m_DynamicVBO; }
    // The device's dynamic VBO, made by CreateDynamicVBO on the first request (under a lock); null
    // when the device has none.
    DynamicVBO* GetDynamicVBO();
    // A most-recently-used cache (0 to 3) in front of GetVertexDeclaration.
    VertexDeclaration* GetVertexDeclarationCached(const VertexChannelsInfo& layout, int cacheIndex);
    // Run by each real device's destructor (and the client's) before the base destructor.
    void ReleaseDeviceResources();
    // Deletes the dynamic VBO (device destructors).
    void ReleaseDynamicVBO();

    // Immediate mode for engine callers that draw without a material pass (skipPassCheck true).
    void ImmediateBegin(GfxPrimitiveType type, uint32_t channelMask, bool skipPassCheck);
    // Issues a geometry-job handle (low 24 bits: the job's table index, never 0, so 0 can stand for no
    // job); EndGeometryJob frees it.
    GeometryJobHandle CreateGeometryJobHandle();
    bool IsGeometryJobHandleValid(GeometryJobHandle handle) const;
    // Ends the job of a table index whose handle another table issued (the threaded client's).
    void EndGeometryJobAtIndex(uint32_t index) { EndGeometryJobAt(index); }
    // The next ScheduleDynamicVBOGeometryJobs reserves its chunk with this identity (the one a threaded
    // client handed out), so that the client's later draws of the handle name that chunk.
    void SetNextDynamicVBOJobChunk(const DynamicVBOChunkHandle& chunk);
    // The shared quad index buffer for n quads: 16-bit up to 16384 quads, else 32-bit (null without
    // 32-bit index support).
    GfxBuffer* GetQuadIndexBuffer(int quadCount);
    // The two default-channel buffers with one element each (real devices, once initialised).
    void CreateScratchBuffers();
    // The device buffer list; real devices link each buffer they create and unlink it on delete.
    void AddBufferToDeviceList(GfxBuffer* buffer);
    void RemoveBufferFromDeviceList(GfxBuffer* buffer);
    int GetDeviceBufferCount() const;

protected:
    struct ImmediateModeContext;
    struct GeometryJobEntry;
    struct BufferListHead;
    struct SharedContainers;

    StereoRenderState m_Stereo;
    MemLabelId m_MemoryLabel;
    BuiltinShaderParamValues m_BuiltinParamValues;
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_WorldViewMatrix;
    mutable bool m_WorldViewDirty = false;
    DeviceRenderState m_State;
    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;
    bool m_IsRecording = false;
    bool m_IsThreadable = false;
    GfxBuffer* m_DefaultChannelBuffers[2] = {nullptr, nullptr};
    GfxBuffer* m_QuadIndexBuffer16 = nullptr;
    GfxBuffer* m_QuadIndexBuffer32 = nullptr;
    int m_QuadCount32 = 0;
    int m_StencilRef = 0;
    uint32_t m_MatrixChangeFlags = 0;
    GfxDeviceRenderer m_Renderer = kGfxRendererNull;
    int m_MaxBufferedFrames = 0;
    int m_FallbackDepthFormat = 0;
    RenderSurfaceBase* m_BackBufferColor = nullptr;
    RenderSurfaceBase* m_BackBufferDepth = nullptr;
    ImmediateModeContext* m_ImmediateContext = nullptr;
    struct DynamicBatchContext;
    DynamicBatchContext* m_DynamicBatch = nullptr;
    // Geometry jobs, handles, pending fences, render-pass records, parameter scratch, vertex
    // declaration caches and the load/store list.
    SharedContainers* m_Containers = nullptr;
    int m_CurrentSubpass = -1;
    int m_DepthAttachmentIndex = -1;
    DynamicVBO* m_DynamicVBO = nullptr;
    BufferListHead* m_BufferList = nullptr;
    int m_FramebufferFetchInputIDs[8];

private:
    GeometryJobEntry& GetGeometryJobEntry(uint32_t index);
    void EndGeometryJobAt(uint32_t index);
    void EndDynamicVBOJobBatch();
    bool OpenImmediateChunk();
    void DestroyDynamicBatchContext();
};

// Turns a rectangle upside down for a back-buffer surface or one rendered upside down; other
// surfaces (and null) leave it unchanged.
void FlipRectForSurface(const RenderSurfaceBase* surface, RectInt& rect);
// The centred rectangle of the source's aspect inside the target.
RectInt FitRectKeepingAspect(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);

// The base of every real device.
class GfxThreadableDevice : public GfxDevice
{
public:
    explicit GfxThreadableDevice(MemLabelId label) : GfxDevice(label) {}

    // A threadable device binds programs through SetShadersThreadable: this logs an error and binds
    // nothing.
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const ShaderPropertySheet* properties) override;

    virtual void OnDeviceCreated() {}
    virtual void SetShadersThreadable(GpuProgram* const*, const GpuProgramParameters* const*, const uint8_t* const*) {}
};
