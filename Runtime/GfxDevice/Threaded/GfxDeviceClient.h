/*
 * Puts a recording front on the GfxDevice interface: calls that act on the device are packed as a
 * command id plus raw values into the stream that Stream() returns, through WriteCommand, Reserve
 * and the Write templates. Inline getters answer from plain fields, so those fields change when
 * the call is made, not when the worker replays it. Streams belong to a RecordingContext, one for
 * the main queue and one for a display list being recorded, and m_CurrentStream with
 * m_CurrentContext select the active one. The real device has to be attached with SetRealGfxDevice
 * after construction. Threaded* objects stand in for its states, surfaces and declarations.
 */
#pragma once
// The threaded device client: the device the engine draws through when a client stands in front of
// the real device. In the threaded mode every call that acts on the device becomes a command in the
// main queue, which the worker replays on the real device on its own thread; in the non-threaded
// client mode the calls go straight to the real device. Either way the client keeps the state that
// callers read back (matrices, viewport, scissor, render targets, sRGB write, wireframe, stereo), so
// no query waits for the worker.
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/GfxDevice/Threaded/ThreadedComputeObjects.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/Threaded/ThreadedObjects.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

// This header uses the worker and the stream buffer through pointers and references only, so
// including it does not pull in their definitions.
class GfxDeviceWorker;
class ThreadedStreamBuffer;

// Orders plain descriptors by their bytes.
template<class T>
struct GfxDescriptorLess
{
    // memcmp looks at the full sizeof(T) bytes, padding included, so two descriptors are the same
    // key only when their padding matches too: build them from zeroed memory or equal states end
    // up as separate map entries. The order is consistent but not numeric. On a little-endian
    // machine an int of 256 (bytes 00 01 00 00) sorts before 1 (bytes 01 00 00 00), which is
    // enough for std::map. T must be plain data without owned memory.
    bool operator()(const T& a, const T& b) const { return std::memcmp(&a, &b, sizeof(T)) < 0; }
};

// The fields that callers read back are plain members without a lock or atomic access. They belong
// to the thread that issues the device calls; worker code must take its values from the commands
// instead of reading them here.
class GfxDeviceClient : public GfxDevice
{
public:
    // threadingMode 1: no queue and no worker thread; otherwise the main queue of queueSize bytes.
    GfxDeviceClient(MemLabelId label, int flags, uint32_t queueSize, int threadingMode);
    // CreateThreadedClientGfxDevice hands the client out as a GfxDevice pointer, so deletion
    // arrives through the base class. The worker, the streams and the values of the state maps are
    // raw pointers, which the implicit member destruction does not free.
    ~GfxDeviceClient() override;

    // Attaches the real device (renderer id, back-buffer surfaces, buffered frames).
    void SetRealGfxDevice(GfxDevice* device);
    // The constructor receives no device and the field starts null, so this answers null until
    // SetRealGfxDevice has attached one.
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    bool IsThreaded() const { return m_Threaded; }
    // Kept apart from IsThreaded, since whether calls go into a stream and whether a worker thread
    // runs are separate questions. Code that chooses between writing a command and calling the
    // real device, as CallDisplayList does, has to test this flag.
    bool IsSerializing() const { return m_Serialize; }
    // Reads context 0 directly instead of m_CurrentStream, so during a recording it still gives
    // the main queue and not the stream of the list. The pointer is null when context 0 has no
    // stream.
    ThreadedStreamBuffer* GetMainQueue() const { return m_Contexts[0].stream; }
    int GetThreadOwnershipCount() const { return m_OwnershipCount; }

    // Publishes the current stream's write position: with wake at once, waking a sleeping reader;
    // without, once a batch of commands is written or the reader waits.
    void SubmitCommands(bool wake = false);
    // Bulk data: by pointer (the caller keeps it until the command ran), streamed in 4096-byte
    // pieces when larger than half the ring, else inline.
    void WriteBufferData(const void* data, size_t size, bool byPointer);

    // ---- Lifetime and state ----
    void InvalidateState() override;
    void SetMaxBufferedFrames(int frames) override;
    void Clear(int clearFlags, const float color[4], float depth, uint32_t stencil) override;
    void SetInvertProjectionMatrix(bool invert) override;
    void BlendBarrier() override;
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(GfxDepthState state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    // Answers with the value last set on the client. The worker may not have replayed that change
    // yet, so this can be ahead of the real device; the same holds for the wireframe, viewport and
    // scissor getters.
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override { return m_Wireframe; }

    // ---- Transforms ----
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    void SetStereoActiveEye(int eyeMask) override;
    void SetStereoMatrix(int eye, int kind, const Matrix4x4f& matrix) override;
    void SetStereoViewport(int eye, const RectInt& rect) override;
    void SetStereoScissor(int eye, const RectInt& rect) override;
    void SetStereoConstantBuffers(int left, int right, int both) override;
    void SuspendSinglePassStereo() override;
    void ResumeSinglePassStereo() override;
    void SetSinglePassStereo(int mode) override;
    void SetStereoTarget(int eye) override;
    void ResetStereoTarget(int arg) override;
    void SetBackfaceMode(bool clockwise) override;

    // ---- Viewport, scissor, textures and programs ----
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    // Only the value 1 counts as enabled. The field starts at -1, so a client whose scissor was
    // never touched reports disabled, just as it does for 0.
    bool IsScissorEnabled() const override { return m_ScissorState == 1; }
    // Returns the stored rectangle whatever the scissor state is, so ask IsScissorEnabled first
    // when the rectangle should matter only while the test is on.
    RectInt GetScissorRect() const override { return m_Scissor; }
    void SetTextures(int shaderStage, int count, const GfxTextureBinding* bindings) override;
    void SetTextureParams(TextureID texture, const GfxTextureSamplingParams& params) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    void SetShaderPropertiesShared(const ShaderPropertySheet& properties) override;
    void SetTextureSamplers(int a1, int count, const GfxTextureSamplerBinding* samplers) override;
    void SetConstantBuffers(const uint64_t* current, const uint64_t* wanted, int count, int instanceCount) override;
    void AddSetPassCallStat() override;
    GpuProgram* CreateGpuProgram(int programType, const void* source, int* outResult) override;
    // A bind made while recording also leaves value patches. They are first noted against scratch
    // memory, and AddRecordedValuePatches then moves them to stream positions using one scratch
    // start and one stream offset per stage. For example, a value 20 bytes past its stage's
    // scratch start, with that block at stream offset 512, is patched at 532. Without this step a
    // replay would write the new property values to the wrong bytes.
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const ShaderPropertySheet* properties) override;
    // The stage flags live in RecordingContext, so the answer concerns the context that is current
    // and not the whole device.
    bool IsShaderActive(int shaderStage) const override;
    void DestroySubProgram(void* subProgram) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void UpdateConstantBuffer(int bufferID, const void* data, int size) override;

    // ---- Buffers and draws ----
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t flags) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override;
    // Opens a range write whose bytes gather in m_BufferWrite until EndBufferWrite. There is one
    // byte vector, one target and one offset, so a single range can be open at a time: a second
    // call before the matching end would take over the storage of the first. Do not use the
    // returned pointer after EndBufferWrite.
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    // Receives the buffer and the byte count but no offset; the position in the buffer is the one
    // kept in m_BufferWriteOffset since BeginBufferWrite.
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& layout) override;
    // Handles the common draw inside this function and leaves the rarer forms to
    // DrawBuffersAnyForm, which is marked noinline so that its code does not grow this frequently
    // used path. A change to the command's layout has to be made in both.
    void DrawBuffers(GfxBuffer* indexBuffer, int indexSize, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration* declaration) override;

    // ---- Render surfaces ----
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void DiscardContents(RenderSurfaceBase* surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return m_ActiveDepth; }
    // Starts at 1 before any target has been set, at which time the first colour slot is still
    // null. Check the surface pointer as well as the count.
    int GetActiveRenderTargetCount() const override { return m_ActiveColorCount; }
    size_t RenderSurfaceStructMemorySize(bool) const override { return sizeof(ThreadedRenderSurface); }
    RenderSurfaceBase* AllocRenderSurface(bool color) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, int colorFormat) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    RenderSurfaceBase* GetRealRenderSurface(RenderSurfaceBase* surface) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void SetColorSurfaceLoadStore(RenderSurfaceBase* surface, int arg) override;
    void SetDepthSurfaceLoadStore(RenderSurfaceBase* surface, int arg) override;
    void ScaleRenderSurface(RenderSurfaceBase* surface, float widthScale, float heightScale) override;
    void AliasRenderSurface(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void AliasRenderSurfaceTexture(RenderSurfaceBase* surface, TextureID texture) override;
    void GenerateMips(RenderSurfaceBase* surface) override;
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    void SetActiveContext(void* context) override;
    int SetActiveDisplay(int display) override;

    // ---- Textures ----
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height, int graphicsFormat, int mipCount, uint32_t uploadFlags,
                         int usage) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mip, int x, int y, int width, int height, int graphicsFormat) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int width, int graphicsFormat, int mipCount, uint32_t uploadFlags) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    void RegisterNativeTexture(TextureID id, intptr_t nativeTexture) override;
    void UnregisterNativeTexture(TextureID id) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElementMip(TextureID source, int sourceElement, int sourceMip, TextureID destination, int destinationElement, int destinationMip) override;
    void CopyTextureRegion(TextureID source, int a2, int a3, int a4, int a5, int a6, int a7, TextureID destination, int a9, int a10, int a11, int a12) override;

    // ---- Frames, fences, threads ----
    bool HandlesPresentTiming() const override;
    void BeginFrame() override;
    void EndFrame() override;
    // Goes through PresentFrameForEye with -1, a value outside the eye indices, so that mono and
    // per-eye presentation share one path and its bookkeeping.
    void PresentFrame() override { PresentFrameForEye(-1); }
    void PresentFrameForEye(int eye) override;
    void Flush() override;
    void FinishRendering() override;
    uint32_t InsertCPUFence() override;
    uint32_t GetNextCPUFence() override;
    void WaitOnCPUFence(uint32_t fence) override;
    // Ownership is tracked with a counter, m_OwnershipCount, so each acquire needs its own
    // release; a missing one leaves GetThreadOwnershipCount off for the rest of the run.
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(GfxPrimitiveType type, uint32_t channelMask) override;
    void ImmediateEnd() override;
    // The pixels go to the caller's memory and success is the return value, so both must be
    // settled when the call returns. In the threaded mode that cannot be a fire-and-forget
    // command, and it costs a wait for the queued work before it.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height) override;
    void SetRenderTargetsAfterResolve(RenderSurfaceBase* surface, int arg) override;
    void BeforeDrawCall() override;
    DynamicVBO* CreateDynamicVBO() override;
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;
    void BeginRenderPassImpl(const RenderPassSetup& setup) override;
    void NextSubPassImpl() override;
    void EndRenderPassImpl() override;

    // ---- Statistics, names, plug-ins, compute targets ----
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveDrawStats() override;
    void RestoreDrawStats() override;
    void SynchronizeStats() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void IssuePluginEvent(GfxPluginRenderEvent* callback, int eventID) override;
    void ExecuteCommandBufferMarker(int arg) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    // One flag covers all the indices: it tells that a random write target is set, not which one.
    bool HasActiveRandomWriteTarget() const override { return m_RandomWriteTarget; }
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void ReleaseAsyncCommandArg(GfxDeviceAsyncCommandArg* argument) override;
    void AsyncUploadProcess(int a1, int a2, int a3) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, size_t elementSize, int a3, int a4, int elementCount, int a6, int a7, uint32_t flags) override;
    void UploadTextureCubeArray(TextureID texture, const uint8_t* data, size_t faceSize, int a3, int cubeCount, int a5, int a6, uint32_t flags) override;
    // The tile size comes back through the two pointers, so the caller depends on an answer from
    // the real device before it can go on to cut its data into tiles.
    void CreateSparseTexture(TextureID texture, int a2, int a3, int a4, int a5, int* outTileWidth, int* outTileHeight) override;
    void UploadSparseTextureTile(TextureID texture, int a2, int a3, int a4, const uint8_t* data, int dataSize, int a6) override;
    void SetSurfaceResolveOptions(RenderSurfaceBase* surface, int a2, int a3, int a4) override;
    void SetSurfaceResolveOptionsDepth(RenderSurfaceBase* surface, int a2, int a3, int a4, int a5) override;
    void RegisterDynamicScaleManager(DynamicScaleRecord* record) override;
    void FinishDynamicVBOFrame(uint32_t frame) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset) override;
    void DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int a3, int a4, int a5) override;
    void DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, ComputeBufferID arguments, uint32_t offset) override;

    // ---- Geometry: indirect draws, geometry-job ends, shared-data releases, GPU skinning
    // (GfxDeviceClientGeometry.cpp) ----
    void DrawBuffersIndirect(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, VertexDeclaration* declaration,
                             GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t offset) override;
    void UpdateConstantBuffersFromMemory(JobFence& fence, void* const* blocks, const uint64_t* ids, const int* sizes, int count) override;
    void ScheduleGeometryJobs(GeometryJobFunc* job, const GeometryJobInstruction* instructions, int count) override;
    void ScheduleGeometryJobsToTempMemory(GeometryJobFunc* job, GeometryJobPostScheduleFunc* postSchedule, const GeometryJobInstruction* instructions,
                                          int count) override;
    void ScheduleDynamicVBOGeometryJobs(GeometryJobFunc* job, GeometryJobFunc* completion, GeometryJobPostScheduleFunc* postSchedule, GeometryJobData* records,
                                        int count, GfxPrimitiveType type, DynamicVBOChunkHandle* outChunk) override;
    // Opens a batch that DynamicBatchMesh fills and EndDynamicBatching closes. The counts are
    // given before any mesh is known to the device, so they have to cover the sum of the meshes
    // that follow: two meshes of 24 and 36 vertices need a vertexCount of at least 60.
    void BeginDynamicBatching(uint32_t shaderChannels, uint32_t meshChannels, uint32_t stride, VertexDeclaration* declaration, size_t vertexCount,
                              size_t indexCount, GfxPrimitiveType topology) override;
    void DynamicBatchMesh(const Matrix4x4f& matrix, const BatchVertexSource& vertices, uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
                          uint32_t indexCount) override;
    void EndDynamicBatching(int transformType) override;
    void EndGeometryJob(GeometryJobHandle handle) override;
    void EndAllGeometryJobs() override;
    void ReleaseSharedMeshData(SharedMeshData* data) override;
    void ReleaseSharedTextureData(SharedTextureData* data) override;
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* poses) override;
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* poses, const Matrix4x4f* bones, int count) override;
    void SkinOnGPU(const SkinMeshInfo& info, GfxBuffer* destination, GfxBuffer* unused, uint32_t flush) override;
    void UpdateSkinBonePoses(GfxBuffer* boneBuffer, GfxSkinBonePoses& poses) override;
    // ---- Compute, readback, plug-ins, profiling and the remaining slots (GfxDeviceClientCompute.cpp) ----
    void SetComputeBufferData(GfxBuffer* buffer, const void* data, size_t size, size_t offset) override;
    // No fence or request object comes back, so the caller takes the destination as filled on
    // return. Earlier writes still in the queue must therefore run first, which makes this much
    // slower than the asynchronous readback calls below.
    void GetComputeBufferData(GfxBuffer* buffer, void* destination, size_t size, size_t offset) override;
    void SetComputeBufferCounterValue(GfxBuffer* buffer, uint32_t value) override;
    void CopyComputeBufferCount(GfxBuffer* source, GfxBuffer* destination, uint32_t destinationOffset) override;
    // The object made here is the handle for one readback: pass it to RequestAsyncReadback, then
    // poll or wait with UpdateAsyncReadbackData, and give it back with DeleteAsyncReadbackData.
    GfxAsyncReadbackData* CreateAsyncReadbackData() override;
    void DeleteAsyncReadbackData(GfxAsyncReadbackData* data) override;
    void RequestAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackRequestDesc& request) override;
    void UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait) override;
    ComputeProgramHandle* CreateComputeProgram(const uint8_t* code, size_t codeSize, const char* name) override;
    // Takes the caller's variable by reference, so the call can change that pointer itself. Copies
    // of the handle kept elsewhere are not updated and must not be used afterwards.
    void DestroyComputeProgram(ComputeProgramHandle*& handle) override;
    void ResolveComputeProgramResources(ComputeProgramHandle* handle, void* kernel, ComputeConstantBuffers* constantBuffers, ComputeBufferResources* resources,
                                        uint32_t resolved) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, void** outHandles) override;
    void DestroyComputeConstantBuffers(int count, void* const* handles) override;
    void SetComputeUniform(ComputeProgramHandle* handle, const void* uniform, size_t byteCount, const void* data) override;
    void UpdateComputeConstantBuffers(int count, void* const* handles, uint32_t dirtyMask, const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                      const int* bindings) override;
    void UpdateComputeResources(const ComputeBufferResources& resources) override;
    void SetComputeProgram(ComputeProgramHandle* handle) override;
    void DispatchComputeProgram(ComputeProgramHandle* handle, int x, int y, int z) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle* handle, ComputeBufferID arguments, uint32_t offset) override;
    void ExecuteCommandBufferOnWorker(int arg) override;
    void IssuePluginTextureUpdate(GfxPluginTextureUpdateCallback* callback, const PluginTextureUpdateParams& params) override;
    void InsertCustomMarkerCallback(GfxPluginRenderEventAndData* callback, void* data) override;
    void InsertCustomMarkerCallbackAndData(GfxPluginRenderEventAndData* callback, int eventID, void* data, int dataSize) override;
    void BeginProfileEvent(GfxGPUFenceRecord* marker, int value) override;
    void EndProfileEvent(GfxGPUFenceRecord* marker, int value) override;
    const Matrix4x4f* GetStereoMatrixByEye(int eye) const override;
    void UpdateXRDisplay(const GfxXRDisplayParams& params) override;
    void AsyncUploadSync(uint32_t textureID, void* command, uint64_t version, int bufferSizeMB) override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    int GetDeviceLevel() const override;
    void ResetSurfaceWriteFlags() override;
    void ResetSurfaceWriteFlag(RenderSurfaceBase* surface) override;
    int GetDefaultRenderTextureFormat() const override;
    int GetDefaultHDRRenderTextureFormat() const override;
    void* GetNativeGfxDevice() override;
    void* GetNativeTexturePointer(TextureID texture) override;
    void* GetNativeBufferPointer(GfxBuffer* buffer) override;
    bool SupportsThreadedRendering() const override;
    void* GetRenderThreadJobQueue() override { return m_RenderThreadJobQueue; }
    void* CreateHandle() override;
    void StoreHandle(void*& handle, void* data) override;
    // As with DestroyComputeProgram, the reference allows the caller's own variable to be changed,
    // while other copies of the handle keep their old value.
    void ClearHandle(void*& handle) override;

    // ---- Display lists (ThreadedDisplayList.cpp) ----
    bool BeginRecording() override;
    // Look at the result before using the list; nodiscard makes the compiler warn when it is
    // dropped. The list takes over the patches and the references to called lists gathered in the
    // context, and the stream and context have to point back at the main queue afterwards.
    [[nodiscard]] bool EndRecording(GfxDisplayList** outList, const ShaderPropertySheet* properties) override;
    // Replays a list of this client: through the stream while serializing, else on this thread.
    void CallDisplayList(ThreadedDisplayList& list, const ShaderPropertySheet* properties);

private:
    // The dynamic vertex buffer can reach the private stream helpers and fields, so check that
    // class too when changing them.
    friend class ThreadedDynamicVBO;

    // What belongs to one command stream. Keeping it together means that shader and stencil state
    // set while recording a list does not overwrite what is known about the main queue, since
    // switching m_CurrentContext switches all of it.
    struct RecordingContext
    {
        ThreadedStreamBuffer* stream = nullptr;
        bool notReplayable = false;
        // Separates a context in which no programs were bound yet from one whose bind left the
        // stages inactive; stageActive alone is all false in both cases.
        bool shadersSet = false;
        // Indexed by shader stage, from 0 to kShaderStageCount - 1.
        bool stageActive[kShaderStageCount] = {};
        int stencilRef = 0;
        // Where the recorded bytes hold shader values to patch at each replay.
        DisplayListPatches patches;
        // Lists called inside the recording, one reference each (handed to the list at its end).
        std::vector<ThreadedDisplayList*> calledLists;
    };
    // Moves the value patches of a program bind just recorded to their places in the stream.
    void AddRecordedValuePatches(const uint8_t* const scratchStarts[kShaderStageCount], const size_t streamOffsets[kShaderStageCount]);

    // Dereferences without a null check, and the pointer starts null, so call it only on paths
    // where a stream is known to be in place. A client created without a queue must not come here
    // outside a recording.
    ThreadedStreamBuffer& Stream() { return *m_CurrentStream; }
    // Starts a command; its values follow with Write, WriteA8 or WriteBlock. Nothing in the stream
    // describes types or sizes, so the code that replays the command must read the same types in
    // the same order and with the same alignment, or it and the commands after it are misread.
    void WriteCommand(GfxCommand id);
    void* Reserve(size_t size, uint32_t alignment);
    // A variable-size block of the command: in place, or streamed in pieces when it passes the
    // stream's in-place limit (null answer).
    void* WriteBlock(const void* data, size_t size, uint32_t alignment);
    // A draw's command: the values after its id.
    struct DrawBuffersBlock { GfxBuffer* indexBuffer; int32_t indexSize; int32_t streamCount; int32_t drawCount; int32_t pad; VertexDeclaration* declaration; };
    // The explicit pad fields leave no hidden gaps, so the copied bytes all belong to named
    // members. With 8-byte pointers this record takes 16 bytes and DrawBuffersBlock 32, so a draw
    // with two streams needs 32 + 2 * 16 = 64 bytes for them, besides its id and ranges.
    struct DrawBuffersStreamRecord { GfxBuffer* buffer; uint32_t stride; uint32_t pad; };
    // Any draw, and the draws recorded through the real device; DrawBuffers keeps the common one.
    __attribute__((noinline)) void DrawBuffersAnyForm(GfxBuffer* indexBuffer, int indexSize, const VertexStreamSource* streams, int streamCount,
                                                      const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration);
    // Copies the object's bytes, so T must be trivially copyable, and a pointer inside it travels
    // as a pointer: what it refers to has to live until the command has run. The start is aligned
    // to 4 bytes, so after a one-byte bool at offset 8 the next value begins at 12, not at 9.
    template<class T> void Write(const T& value) { std::memcpy(Reserve(sizeof(T), 4), &value, sizeof(T)); }
    // The same copy aligned to 8 bytes, for pointers and other 8-byte values. After a 4-byte id at
    // offset 0 the value begins at 8, where Write would place it at 4, so swapping the two calls
    // changes the layout and needs the same change on the reading side.
    template<class T> void WriteA8(const T& value) { std::memcpy(Reserve(sizeof(T), 8), &value, sizeof(T)); }
    // Publishes, wakes the worker and waits for its reply.
    void WaitForReply();
    void WriteMatrix(GfxCommand id, const Matrix4x4f& matrix);
    void WriteSurfaceCommand(GfxCommand id, RenderSurfaceBase* surface);
    // The object travels as an untyped pointer, so the command id alone tells the reader what kind
    // it is. The characters belong to the caller and may be gone by replay, so they have to go
    // into the stream by content.
    void WriteName(GfxCommand id, const void* object, const char* name);
    GfxBuffer* RealBuffer(GfxBuffer* buffer) const;
    // Scratch buffers of a device that keeps fixed ones, wrapped in proxies (and their release).
    void WrapRealScratchBuffers();
    void FreeScratchWrappers();
    VertexDeclaration* RealDeclaration(VertexDeclaration* declaration);

    GfxDeviceWorker* m_Worker = nullptr;
    GfxDevice* m_RealDevice = nullptr;
    // This flag and the two after it have no default value, so the constructor must set them
    // before any code branches on them.
    bool m_Threaded;
    bool m_Serialize;
    bool m_NoWorker;
    int m_RecordingDepth = 0;
    // Has to change together with m_CurrentContext. Command bytes go to this stream while patches
    // and called lists go to the context; switching just one would leave patches that point into
    // the wrong stream.
    ThreadedStreamBuffer* m_CurrentStream = nullptr;
    // Entry 0 is the main queue's, as GetMainQueue relies on; the other leaves room for one
    // recording stream.
    RecordingContext m_Contexts[2];
    // Points into this same object, so a memberwise copy of the client would go on using the
    // contexts of the original. Treat the device as neither copyable nor movable.
    RecordingContext* m_CurrentContext = &m_Contexts[0];
    std::map<GfxBlendState, ThreadedBlendState*, GfxDescriptorLess<GfxBlendState>> m_BlendStates;
    std::map<GfxDepthState, ThreadedDepthState*, GfxDescriptorLess<GfxDepthState>> m_DepthStates;
    std::map<GfxStencilState, ThreadedStencilState*, GfxDescriptorLess<GfxStencilState>> m_StencilStates;
    std::map<GfxRasterState, ThreadedRasterState*, GfxDescriptorLess<GfxRasterState>> m_RasterStates;
    bool m_InsideBaseUpdate = false;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    RectInt m_Viewport;
    RectInt m_Scissor;
    int m_ScissorState = -1;
    // Valid indices run from 0 to kMaxColorRenderTargets - 1; the slots start out null.
    RenderSurfaceBase* m_ActiveColor[kMaxColorRenderTargets] = {};
    RenderSurfaceBase* m_ActiveDepth = nullptr;
    int m_ActiveColorCount = 1;
    bool m_RandomWriteTarget = false;
    // GetGfxCommandQueueWaitTime only gives a total for the process, so a frame's share is the
    // difference from this value. With 12.50 s at the start and 12.53 s at the end, 0.03 s of the
    // main thread's frame was spent waiting and is taken off its time.
    double m_QueueWaitAtFrameStart = 0.0;
    int m_OwnershipCount = 0;
    uint32_t m_LastCPUFence = 0;
    int m_PresentCount = 0;
    bool m_PresentPending = false;
    // The open buffer range write: the bytes the caller fills before EndBufferWrite.
    std::vector<uint8_t> m_BufferWrite;
    // Starts null, which stands for no range being open.
    GfxBuffer* m_BufferWriteTarget = nullptr;
    size_t m_BufferWriteOffset = 0;
    ThreadedVertexDeclarationCache m_Declarations;
    void* m_RenderThreadJobQueue = nullptr;
    // Remembers that the scratch buffers have been wrapped, so that WrapRealScratchBuffers and
    // FreeScratchWrappers stay paired.
    bool m_ScratchWrapped = false;
    // This and the two members below are working memory. As members they keep their capacity from
    // call to call, which avoids an allocation per bind; their contents mean nothing between
    // calls, and code using them must not be re-entered while it still needs them.
    std::vector<uint8_t> m_ValueScratch;
    ParameterPatchLists m_PatchScratch;
    std::vector<uint8_t> m_PatchBlockScratch;
};

// The device stack's client factory (the threading modes 1, 2, 3 and 5): the client in front of a
// new real device for the renderer, its worker thread started in modes 2 and 3; null when the real
// device cannot be created.
GfxDevice* CreateThreadedClientGfxDevice(int renderer, int flags, int threadingMode);

// The time the main thread spent waiting for room in a main queue, accumulated over the process
// (seconds); the frame statistics subtract it from the main thread's frame time.
double GetGfxCommandQueueWaitTime();
