/*
 * Turns calls on a graphics device into text that tests can compare. A call made on the stack's
 * Device() goes straight to the double or, with a client in front, is replayed on it; the double's
 * method then formats its arguments with Join and Text and appends a line to the stack's log.
 * Results are fixed or numbered values, so the lines can be foretold. The log belongs to the stack
 * and is shared by reference with the double and its dynamic buffer. It has no lock, so a test
 * calls Sync() before it reads Lines() or the recorded fields.
 */
#pragma once
// The threaded client tests' recording double of the real device: every slot the client reaches
// logs its arguments as one line (with the thread it ran on kept aside), and the client stacks the
// tests compare: the double alone, and the client in mode 1 and in mode 2 in front of it.
#include <atomic>
#include <map>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/DynamicBatching.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/ComputeResources.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Graphics/Texture/GPUFencePool.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/Semaphore.h"

// What outlives a double: its log after it was destroyed.
struct ThreadedTestLog
{
    // Runs parallel to threads: entry i of one belongs to entry i of the other, so whoever appends
    // a line must append a thread id with it.
    std::vector<std::string> lines;
    std::vector<ThreadId> threads;
};

// The double's dynamic buffer: chunks in plain memory; the commit logs the counts and the bytes'
// checksums, a draw logs its ranges as the device would get them.
class ThreadedTestDynamicVBO : public DynamicVBO
{
public:
    // Keeps a reference only, so the log must outlive the buffer. Sharing the device's log puts
    // chunk lines and device lines into one sequence, in the order they ran.
    explicit ThreadedTestDynamicVBO(ThreadedTestLog& log) : m_Log(log) {}

protected:
    // One chunk: the record the base class works with, and the bytes a caller writes through the
    // mapped pointers.
    struct Storage
    {
        // CommitChunk reads the stride and index size from here to turn counts into byte sizes.
        DynamicVBOChunk record;
        std::vector<uint8_t> vertices;
        std::vector<uint8_t> indices;
    };
    // With create set, an unknown chunk index gets a new default record; without it the answer is
    // null and the map stays as it was. The returned pointer stays good while other chunks are
    // added, because a std::map does not move its elements.
    DynamicVBOChunk* GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create) override
    {
        // A find rather than operator[], which would insert an entry for a chunk that was only
        // asked about.
        auto found = m_Chunks.find(handle.chunkIndex);
        if (found == m_Chunks.end())
            return create ? &m_Chunks[handle.chunkIndex].record : nullptr;
        return &found->second.record;
    }
    // Zero-fills the memory, so bytes the caller leaves unwritten still give the same checksum on
    // each run. Mapping the same chunk again refills the vector and may move it, which ends the
    // life of the pointer handed out before.
    void* MapVertexMemory(size_t bytes, const DynamicVBOChunkHandle& handle) override
    {
        std::vector<uint8_t>& v = m_Chunks[handle.chunkIndex].vertices;
        v.assign(bytes, 0);
        return v.data();
    }
    // Works as MapVertexMemory does, on the chunk's separate index bytes, so that mapping one kind
    // leaves the other untouched.
    void* MapIndexMemory(size_t bytes, const DynamicVBOChunkHandle& handle) override
    {
        std::vector<uint8_t>& v = m_Chunks[handle.chunkIndex].indices;
        v.assign(bytes, 0);
        return v.data();
    }
    // Defined after ThreadedTestDevice, since its body needs that class's Join; the same holds for
    // CommitChunk.
    void DrawChunkRanges(const DynamicVBOChunkHandle&, VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount, uint32_t stride,
                         uint32_t indexSize) override;
    void CommitChunk(const DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices) override;

private:
    ThreadedTestLog& m_Log;
    // Keyed by chunk index and never erased from, so an index used again finds its earlier record
    // and storage.
    std::map<uint32_t, Storage> m_Chunks;
};

// A pose buffer of the double: its number in creation order.
class ThreadedTestPoseBuffer : public GPUSkinPoseBuffer
{
public:
    // CreateGPUSkinPoseBuffer numbers from 1, which leaves 0 free for PoseName to stand for a null
    // buffer.
    explicit ThreadedTestPoseBuffer(int number) : number(number) {}
    int GetBoneCount() const override { return 0; }
    int number;
};

// The recording device itself. Methods that return objects either hand out made-up handles, which
// must not be dereferenced, or pass the call on to a base class that makes a working object.
// Pointers are logged as presence flags, sizes, ids or numbers rather than raw addresses of real
// objects, so logs from different stacks can be compared line by line.
class ThreadedTestDevice : public BufferTestDevice
{
public:
    // The log is held by reference and is still written to in the destructor, so it has to outlive
    // the device.
    explicit ThreadedTestDevice(ThreadedTestLog& log) : m_Log(log) {}
    // Logs its own end, so a test can see when, and on which thread, the device was destroyed.
    // State pointers handed out by the Create...State methods are invalid from here on.
    ~ThreadedTestDevice() override
    {
        Log("destroyed");
        // The records were allocated as byte arrays in State(), hence the array form of delete.
        for (uint8_t* state : m_States)
            delete[] state;
    }

    // The first SetViewport waits until the test signals this (when armed).
    std::atomic<bool> blockFirstViewport{false};
    // Once a viewport call is held, the test has to signal this before it waits for the device in
    // any way, such as through Sync(); otherwise the two sides wait for each other.
    Semaphore viewportRelease;
    // The return value of both CaptureScreenshot and ReadbackImage; set it to false to see how a
    // failed read travels back to the caller.
    bool screenshotAnswer = true;

    // Appends to both vectors without a lock. Reading them from another thread is sound only after
    // that thread has waited for the device's work to end.
    void Log(const std::string& line)
    {
        m_Log.lines.push_back(line);
        m_Log.threads.push_back(CurrentThreadID());
    }
    // Appends a space and the text of each value, left to right: Join("SetViewport", 0, 0, 1, 1)
    // gives "SetViewport 0 0 1 1". An empty name gives a string that starts with a space, which
    // the loops below use to append groups to a line.
    template<class... Values> static std::string Join(const char* name, Values... values)
    {
        std::string line = name;
        ((line += " " + Text(values)), ...);
        return line;
    }
    // The integer overloads cover int, uint32_t and size_t. Another width has no best match among
    // them, so callers cast first, as RegisterNativeTexture does with its intptr_t.
    static std::string Text(int v) { return std::to_string(v); }
    static std::string Text(uint32_t v) { return std::to_string(v); }
    static std::string Text(size_t v) { return std::to_string(v); }
    // The %g format keeps six significant digits and drops trailing zeros: 1.0f becomes "1" and
    // 0.1f becomes "0.1". Floats that differ only beyond the sixth digit therefore log alike.
    static std::string Text(float v)
    {
        char buffer[32];
        snprintf(buffer, sizeof(buffer), "%g", double(v));
        return buffer;
    }
    static std::string Text(const char* v) { return v; }
    static std::string Text(const std::string& v) { return v; }
    // An order-sensitive checksum that wraps at 32 bits. The bytes 1, 2, 3, 4 go through 1, 33 and
    // 1026 to 31810. Size 0 gives 0 without touching the pointer, so null is allowed then. Leading
    // zero bytes do not change the result; a size logged beside it, as in UploadTexture2D, tells
    // such inputs apart.
    static uint32_t Sum(const void* data, size_t size)
    {
        uint32_t sum = 0;
        for (size_t i = 0; i < size; ++i)
            sum = sum * 31u + static_cast<const uint8_t*>(data)[i];
        return sum;
    }

    void InvalidateState() override { Log("InvalidateState"); }
    void SetMaxBufferedFrames(int frames) override { Log(Join("SetMaxBufferedFrames", frames)); }
    // Reads four colour floats whatever the flags say, so the colour pointer must be valid even
    // for a clear of depth or stencil alone.
    void Clear(int flags, const float* c, float depth, uint32_t stencil) override { Log(Join("Clear", flags, c[0], c[1], c[2], c[3], depth, stencil)); }
    void SetInvertProjectionMatrix(bool invert) override { Log(Join("SetInvertProjectionMatrix", int(invert))); }
    void BlendBarrier() override { Log("BlendBarrier"); }
    // The name comes from one field only, here the source blend of the first target. States that
    // differ elsewhere get the same name but still separate records.
    const DeviceBlendState* CreateBlendState(const GfxBlendState& s) override { return State<DeviceBlendState>("Blend", int(s.renderTargets[0].srcBlend)); }
    // A depthFunc of 4 logs "Create Depth 4" and returns a record named "Depth4", which a later
    // SetDepthState shows as "SetDepthState Depth4".
    const DeviceDepthState* CreateDepthState(GfxDepthState s) override { return State<DeviceDepthState>("Depth", int(s.depthFunc)); }
    const DeviceStencilState* CreateStencilState(const GfxStencilState& s) override { return State<DeviceStencilState>("Stencil", int(s.readMask)); }
    const DeviceRasterState* CreateRasterState(const GfxRasterState& s) override { return State<DeviceRasterState>("Raster", s.cullMode); }
    void SetBlendState(const DeviceBlendState* s) override { Log(Join("SetBlendState", StateName(s))); }
    void SetRasterState(const DeviceRasterState* s) override { Log(Join("SetRasterState", StateName(s))); }
    void SetDepthState(const DeviceDepthState* s) override { Log(Join("SetDepthState", StateName(s))); }
    void SetStencilState(const DeviceStencilState* s, int ref) override { Log(Join("SetStencilState", StateName(s), ref)); }
    void SetSRGBWrite(bool on) override { Log(Join("SetSRGBWrite", int(on))); }
    void SetUserBackfaceMode(bool on) override { Log(Join("SetUserBackfaceMode", int(on))); }
    void SetForceCullMode(int mode) override { Log(Join("SetForceCullMode", mode)); }
    void SetWireframe(bool on) override { Log(Join("SetWireframe", int(on))); }
    // Elements 12 and 13 are the x and y translation. A test that wants to tell two matrices apart
    // in the log has to vary these; the projection line shows the diagonal elements 0 and 5
    // instead.
    void SetWorldMatrix(const Matrix4x4f& m) override { Log(Join("SetWorldMatrix", m.m_Data[12], m.m_Data[13])); }
    void SetViewMatrix(const Matrix4x4f& m) override { Log(Join("SetViewMatrix", m.m_Data[12], m.m_Data[13])); }
    void SetProjectionMatrix(const Matrix4x4f& m) override { Log(Join("SetProjectionMatrix", m.m_Data[0], m.m_Data[5])); }
    void UpdateViewProjectionMatrix() override { Log("UpdateViewProjectionMatrix"); }
    void SetStereoActiveEye(int eye) override { Log(Join("SetStereoActiveEye", eye)); }
    void SetBackfaceMode(bool clockwise) override { Log(Join("SetBackfaceMode", int(clockwise))); }
    void SetViewport(const RectInt& r) override
    {
        // The exchange tests and disarms in one atomic step, so one arming holds one call and
        // later viewports pass. The wait comes before the log line, so the line is missing while
        // the call is held. With the double alone, the test's own thread would be the one to wait.
        if (blockFirstViewport.exchange(false))
            viewportRelease.WaitForSignal();
        Log(Join("SetViewport", r.x, r.y, r.width, r.height));
    }
    void SetScissorRect(const RectInt& r) override { Log(Join("SetScissorRect", r.x, r.y, r.width, r.height)); }
    void DisableScissor() override { Log("DisableScissor"); }
    void SetTextures(int stage, int count, const GfxTextureBinding* b) override
    {
        std::string line = Join("SetTextures", stage, count);
        // The name "unit" is only there to give Join a start: substr(5) cuts "unit " off again.
        // Units 2 and 2 with texture 9 become "unit 2 2 9" and are appended as " 2 2 9".
        for (int i = 0; i < count; ++i)
            line += " " + Join("unit", b[i].textureUnit, b[i].samplerUnit, b[i].texture.id).substr(5);
        Log(line);
    }
    void SetTextureParams(TextureID t, const GfxTextureSamplingParams& p) override { Log(Join("SetTextureParams", t.id, p.filterMode, p.wrapU, p.anisoLevel, p.mipBias)); }
    void SetShaderPropertiesCopied(const ShaderPropertySheet&) override { Log("SetShaderPropertiesCopied"); }
    // Logs whether the first two programs and the first value stream are present, not their
    // addresses or contents. The programs and values arrays themselves must not be null.
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const*, const uint8_t* const* values) override
    {
        Log(Join("SetShadersThreadable", int(programs[0] != nullptr), int(programs[1] != nullptr), int(values[0] != nullptr)));
    }
    // Returns a made-up pointer built from the type, which must never be dereferenced: type 4
    // gives 0x1004, so destroying it logs "DestroyGpuProgram 4100". The result is set to 1 when
    // the caller asks for one.
    GpuProgram* CreateGpuProgram(int type, const void*, int* outResult) override
    {
        Log(Join("CreateGpuProgram", type));
        if (outResult != nullptr)
            *outResult = 1;
        return reinterpret_cast<GpuProgram*>(uintptr_t(0x1000 + type));
    }
    void DestroyGpuProgram(GpuProgram* program) override { Log(Join("DestroyGpuProgram", uint32_t(reinterpret_cast<uintptr_t>(program)))); }
    void DestroySubProgram(void* sub) override { Log(Join("DestroySubProgram", uint32_t(reinterpret_cast<uintptr_t>(sub)))); }
    void UpdateConstantBuffer(int id, const void* data, int size) override
    {
        // The temporary string behind c_str() lives until the end of the whole statement, so the
        // pointer is still good when Join reads it. Both branches have to be const char* for the
        // conditional to compile.
        Log(Join("UpdateConstantBuffer", id, size, data == nullptr ? "null" : Text(Sum(data, size_t(size))).c_str()));
    }
    // Sums desc.size bytes, so non-null data must hold that many at the time the call runs here.
    // The base class then makes the buffer, which later calls identify by its size.
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags) override
    {
        Log(Join("CreateBuffer", desc.size, flags, data == nullptr ? "null" : Text(Sum(data, desc.size)).c_str()));
        lastBufferData = data;
        return BufferTestDevice::CreateBuffer(desc, data, flags);
    }
    // An update has no size of its own: the checksum runs over the whole buffer, so the source
    // must be that long. The bytes are logged but not stored in the buffer.
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t flags) override
    {
        Log(Join("UpdateBuffer", buffer->GetBufferSize(), flags, data == nullptr ? "null" : Text(Sum(data, buffer->GetBufferSize())).c_str()));
        lastBufferData = data;
    }
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        Log(Join("BeginBufferWrite", offset, size));
        // The base class supplies the memory to write to. EndBufferWrite only logs the size, so
        // the written bytes do not appear in the log.
        return BufferTestDevice::BeginBufferWrite(buffer, offset, size);
    }
    void EndBufferWrite(GfxBuffer*, size_t size) override { Log(Join("EndBufferWrite", size)); }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        // Logged before the base call, after which the buffer must not be used.
        Log("DeleteBuffer");
        BufferTestDevice::DeleteBuffer(buffer);
    }
    void DrawBuffers(GfxBuffer* index, int indexSize, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration* declaration) override
    {
        // The line shows the index count of the first range only, or 0 when there is no range.
        Log(Join("DrawBuffers", int(index != nullptr), indexSize, streamCount, rangeCount, rangeCount > 0 ? ranges[0].indexCount : 0u, int(declaration != nullptr)));
        // Covers what the line leaves out: a checksum over the whole range array, so a change in a
        // later range is still noticed. A count of zero or less sums no bytes.
        payloads.push_back(Join("DrawBuffers", rangeCount, Sum(ranges, sizeof(DrawBuffersRange) * size_t(rangeCount > 0 ? rangeCount : 0))));
        // Adds the same two figures for any draw, whatever its ranges, so the frame statistics a
        // test expects depend only on the number of draws.
        AddDrawCallStats(2, 4);
        // The base class keeps the draw's arguments for tests to inspect, such as which buffer
        // each stream really got.
        BufferTestDevice::DrawBuffers(index, indexSize, streams, streamCount, ranges, rangeCount, declaration);
    }
    RenderSurfaceBase* AllocRenderSurface(bool color) override
    {
        Log(Join("AllocRenderSurface", int(color)));
        // Names GfxDevice directly, so an override in BufferTestDevice, if there is one, is passed
        // over.
        return GfxDevice::AllocRenderSurface(color);
    }
    void DeallocRenderSurface(RenderSurfaceBase* surface) override
    {
        // Reads the texture id before the base call takes the surface back.
        Log(Join("DeallocRenderSurface", surface->textureID.id));
        GfxDevice::DeallocRenderSurface(surface);
    }
    bool CreateColorSurfacePlatform(RenderSurfaceBase* s, int format) override
    {
        Log(Join("CreateColorSurfacePlatform", s->textureID.id, s->width, s->height, format));
        // A flag a test can clear to make the creation fail; the depth version answers from the
        // same flag.
        return platformCreationSucceeds;
    }
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* s, int format) override
    {
        Log(Join("CreateDepthSurfacePlatform", s->textureID.id, s->width, s->height, format));
        return platformCreationSucceeds;
    }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* s) override { Log(Join("DestroyRenderSurfacePlatform", s->textureID.id)); }
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override
    {
        // The last two values are 1 when the targets are this device's own back-buffer records.
        // Through a client, that shows its back buffer was translated to the real one and not
        // passed on as a record of the client's.
        Log(Join("SetRenderTargets", setup.colorCount, setup.color[0] != nullptr ? setup.color[0]->textureID.id : 0u, int(setup.color[0] == GetBackBufferColorSurface()),
                 int(setup.depth == GetBackBufferDepthSurface())));
    }
    void DiscardContents(RenderSurfaceBase* s) override { Log(Join("DiscardContents", s != nullptr ? s->textureID.id : 0u)); }
    void UploadTexture2D(TextureID t, int dimension, const uint8_t* data, int size, int w, int h, int format, int mips, uint32_t flags, int usage) override
    {
        // The checksum is taken while the call runs, so the source bytes must still be alive then,
        // even when the client passed only their pointer.
        Log(Join("UploadTexture2D", t.id, dimension, size, w, h, format, mips, flags, usage, Sum(data, size_t(size))));
        // Only the address is kept, for comparison with the caller's own pointer. It may dangle
        // once the call has returned.
        lastTextureData = data;
    }
    void UploadTextureSubData2D(TextureID t, const uint8_t* data, int size, int mip, int x, int y, int w, int h, int format) override
    {
        Log(Join("UploadTextureSubData2D", t.id, size, mip, x, y, w, h, format, Sum(data, size_t(size))));
    }
    void DeleteTexture(TextureID t) override { Log(Join("DeleteTexture", t.id)); }
    void BeginFrame() override { Log("BeginFrame"); }
    void EndFrame() override { Log("EndFrame"); }
    void PresentFrame() override { Log("PresentFrame"); }
    // Does nothing and logs nothing, so a Sync() leaves no trace in the lines a test compares,
    // even if the call is passed on to the double.
    void FinishRendering() override {}
    // Ownership changes are logged, but Lines() filters both kinds out; a test that cares about
    // them reads the log itself.
    void AcquireThreadOwnership() override { Log("AcquireThreadOwnership"); }
    void ReleaseThreadOwnership() override { Log("ReleaseThreadOwnership"); }
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba) override
    {
        Log(Join("CaptureScreenshot", left, bottom, width, height));
        // Writes one byte into the caller's memory, also when the answer is false, so a test can
        // see that the caller's own buffer was reached. The buffer needs room for at least that
        // byte.
        rgba[0] = 42;
        return screenshotAnswer;
    }
    bool ReadbackImage(ImageReference&, int left, int bottom, int width, int height, int x, int y) override
    {
        Log(Join("ReadbackImage", left, bottom, width, height, x, y));
        return screenshotAnswer;
    }

    void SetStereoMatrix(int eye, int kind, const Matrix4x4f& m) override { Log(Join("SetStereoMatrix", eye, kind, m.m_Data[12])); }
    void SetStereoViewport(int eye, const RectInt& r) override { Log(Join("SetStereoViewport", eye, r.x, r.width)); }
    void SetStereoScissor(int eye, const RectInt& r) override { Log(Join("SetStereoScissor", eye, r.x, r.width)); }
    void SetSinglePassStereo(int mode) override { Log(Join("SetSinglePassStereo", mode)); }
    void SetStereoTarget(int eye) override { Log(Join("SetStereoTarget", eye)); }
    void SetShaderPropertiesShared(const ShaderPropertySheet&) override { Log("SetShaderPropertiesShared"); }
    void SetConstantBuffers(const uint64_t* current, const uint64_t* wanted, int count, int instances) override
    {
        // Shows the low 32 bits of the last pair, or zeros when the count is 0. The payload below
        // covers both arrays in full.
        Log(Join("SetConstantBuffers", count, count > 0 ? uint32_t(current[count - 1]) : 0u, count > 0 ? uint32_t(wanted[count - 1]) : 0u, instances));
        const size_t bytes = sizeof(uint64_t) * size_t(count > 0 ? count : 0);
        payloads.push_back(Join("SetConstantBuffers", count, Sum(current, bytes), Sum(wanted, bytes)));
    }
    void AddSetPassCallStat() override { Log("AddSetPassCallStat"); }
    void SetColorSurfaceLoadStore(RenderSurfaceBase* s, int arg) override { Log(Join("SetColorSurfaceLoadStore", s->textureID.id, arg)); }
    void ScaleRenderSurface(RenderSurfaceBase* s, float w, float h) override { Log(Join("ScaleRenderSurface", s->textureID.id, w, h)); }
    void GenerateMips(RenderSurfaceBase* s) override { Log(Join("GenerateMips", s->textureID.id)); }
    void AliasRenderSurface(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override
    {
        // The last value tells whether the two records are distinct objects. The base version then
        // does the real aliasing, so the records change as they would on a device.
        Log(Join("AliasRenderSurface", source->textureID.id, int(destination != source)));
        GfxDevice::AliasRenderSurface(destination, source);
    }
    void AliasRenderSurfaceTexture(RenderSurfaceBase* s, TextureID previous) override { Log(Join("AliasRenderSurfaceTexture", s->textureID.id, previous.id)); }
    void RegisterNativeTexture(TextureID id, intptr_t native) override { Log(Join("RegisterNativeTexture", id.id, uint32_t(native))); }
    void CopyTexture(TextureID a, TextureID b) override { Log(Join("CopyTexture", a.id, b.id)); }
    void CopyTextureRegion(TextureID a, int a2, int a3, int a4, int a5, int a6, int a7, TextureID b, int a9, int a10, int a11, int a12) override
    {
        Log(Join("CopyTextureRegion", a.id, a2, a3, a4, a5, a6, a7, b.id, a9, a10, a11, a12));
    }
    void SetGlobalDepthBias(float bias, float slope) override { Log(Join("SetGlobalDepthBias", bias, slope)); }
    void SetTextureName(TextureID t, const char* name) override { Log(Join("SetTextureName", t.id, name)); }
    void SetBufferName(GfxBuffer* b, const char* name) override { Log(Join("SetBufferName", b->GetBufferSize(), name)); }
    void IssuePluginEvent(GfxPluginRenderEvent*, int eventID) override { Log(Join("IssuePluginEvent", eventID)); }
    void ExecuteCommandBufferMarker(int arg) override { Log(Join("ExecuteCommandBufferMarker", arg)); }
    void SetRandomWriteTargetTexture(int index, TextureID t) override { Log(Join("SetRandomWriteTargetTexture", index, t.id)); }
    void ClearRandomWriteTargets() override { Log("ClearRandomWriteTargets"); }
    void DrawNullGeometry(GfxPrimitiveType topology, int vertices, int instances) override { Log(Join("DrawNullGeometry", int(topology), vertices, instances)); }

    void UploadTexture2DArray(TextureID t, const uint8_t* data, size_t elementSize, int, int, int count, int, int, uint32_t flags) override
    {
        Log(Join("UploadTexture2DArray", t.id, elementSize, count, flags, Sum(data, elementSize * size_t(count))));
    }
    // The caller gets its answer through the two pointers, neither of which may be null. Width 4
    // and height 8 differ, so a mix-up of the two would show.
    void CreateSparseTexture(TextureID t, int, int, int, int, int* tileWidth, int* tileHeight) override
    {
        Log(Join("CreateSparseTexture", t.id));
        *tileWidth = 4;
        *tileHeight = 8;
    }
    void UploadSparseTextureTile(TextureID t, int x, int y, int mip, const uint8_t* data, int size, int) override
    {
        Log(Join("UploadSparseTextureTile", t.id, x, y, mip, size, data == nullptr ? "null" : Text(Sum(data, size_t(size))).c_str()));
    }
    void SetSurfaceResolveOptions(RenderSurfaceBase* s, int a2, int a3, int a4) override { Log(Join("SetSurfaceResolveOptions", s->textureID.id, a2, a3, a4)); }
    void FinishDynamicVBOFrame(uint32_t frame) override
    {
        Log(Join("FinishDynamicVBOFrame", frame));
        // Without the flag the base class does not see the end of the frame, so its frame counters
        // stay where the test left them.
        if (startsDynamicVBOFrames)
            GfxDevice::FinishDynamicVBOFrame(frame);
    }
    DynamicVBO* CreateDynamicVBO() override { return VELTO_NEW(ThreadedTestDynamicVBO, GetMemoryLabel(), m_Log); }
    void DrawBuffersIndirect(GfxBuffer* index, const VertexStreamSource* streams, int streamCount, VertexDeclaration* declaration, GfxPrimitiveType topology,
                             ComputeBufferID arguments, uint32_t offset) override
    {
        // Buffers appear by size, with 0 for a missing one, so buffers a test wants to tell apart
        // need different sizes. The size_t(0) gives both branches of the conditional the same
        // type, which picks the matching Text overload.
        Log(Join("DrawBuffersIndirect", index != nullptr ? index->GetBufferSize() : size_t(0), streamCount,
                 streamCount > 0 && streams[0].buffer != nullptr ? streams[0].buffer->GetBufferSize() : size_t(0), streamCount > 0 ? streams[0].stride : 0u,
                 int(declaration != nullptr), int(topology), arguments.id, offset));
    }
    void EndAllGeometryJobs() override
    {
        Log("EndAllGeometryJobs");
        BufferTestDevice::EndAllGeometryJobs();
    }
    // Buffer jobs run at once on the calling thread, so the test reads their results after a sync.
    void ScheduleGeometryJobs(GeometryJobFunc* job, const GeometryJobInstruction* instructions, int count) override
    {
        // The line is written before the jobs run, so anything a job logs comes after it. The jobs
        // run one after another in array order and are finished when the call returns.
        LogGeometryJobs("ScheduleGeometryJobs", instructions, count, false);
        for (int i = 0; i < count; ++i)
            job(instructions[i].data);
    }
    void ScheduleGeometryJobsToTempMemory(GeometryJobFunc* job, GeometryJobPostScheduleFunc* postSchedule, const GeometryJobInstruction* instructions,
                                          int count) override
    {
        // The post-schedule callback shows up only as a 0 or 1 in the line; the jobs run in place
        // as above.
        LogGeometryJobs("ScheduleGeometryJobsToTempMemory", instructions, count, postSchedule != nullptr);
        for (int i = 0; i < count; ++i)
            job(instructions[i].data);
    }
    void ScheduleDynamicVBOGeometryJobs(GeometryJobFunc* job, GeometryJobFunc* completion, GeometryJobPostScheduleFunc* postSchedule, GeometryJobData* records,
                                        int count, GfxPrimitiveType type, DynamicVBOChunkHandle* outChunk) override
    {
        Log(Join("ScheduleDynamicVBOGeometryJobs", count, int(type), int(completion != nullptr), int(postSchedule != nullptr)));
        // Handed on to the base class, which receives the chunk pointer and the callbacks.
        BufferTestDevice::ScheduleDynamicVBOGeometryJobs(job, completion, postSchedule, records, count, type, outChunk);
    }
    void BeginDynamicBatching(uint32_t shaderChannels, uint32_t meshChannels, uint32_t stride, VertexDeclaration* declaration, size_t vertexCount,
                              size_t indexCount, GfxPrimitiveType topology) override
    {
        Log(Join("BeginDynamicBatching", shaderChannels, meshChannels, stride, int(declaration != nullptr), vertexCount, indexCount, int(topology)));
    }
    void DynamicBatchMesh(const Matrix4x4f& matrix, const BatchVertexSource& vertices, uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices,
                          uint32_t indexCount) override
    {
        // The checksum starts at the beginning of stream 0, not at firstVertex. With a stride of
        // 12, a first vertex of 2 and 3 vertices it covers 12 * 5 = 60 bytes, so the vertices
        // before the range must be readable too.
        Log(Join("DynamicBatchMesh", matrix.m_Data[12], firstVertex, vertexCount, indexCount, indices != nullptr ? uint32_t(indices[0]) : 0u,
                 vertices.strides[0], Sum(vertices.streams[0], size_t(vertices.strides[0]) * (firstVertex + vertexCount))));
    }
    void EndDynamicBatching(int transformType) override { Log(Join("EndDynamicBatching", transformType)); }
    void ReleaseSharedMeshData(SharedMeshData* data) override { Log(Join("ReleaseSharedMeshData", int(data != nullptr))); }
    void ReleaseSharedTextureData(SharedTextureData* data) override { Log(Join("ReleaseSharedTextureData", int(data != nullptr))); }
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override
    {
        // The counter is raised inside the log call, so the first buffer is number 1 and the
        // object made on the next line carries the number just logged.
        Log(Join("CreateGPUSkinPoseBuffer", ++m_PoseBuffers));
        return new ThreadedTestPoseBuffer(m_PoseBuffers);
    }
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* poses) override
    {
        // The number is read before the object is deleted. A null buffer logs 0, and deleting null
        // does nothing.
        Log(Join("DeleteGPUSkinPoseBuffer", PoseName(poses)));
        delete poses;
    }
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer* poses, const Matrix4x4f* bones, int count) override
    {
        Log(Join("UpdateSkinPoseBuffer", PoseName(poses), count, Sum(bones, sizeof(Matrix4x4f) * size_t(count))));
    }
    void SkinOnGPU(const SkinMeshInfo& info, GfxBuffer* destination, GfxBuffer* unused, uint32_t flush) override
    {
        Log(Join("SkinOnGPU", info.sourceBuffer != nullptr ? info.sourceBuffer->GetBufferSize() : size_t(0),
                 info.influenceBuffer != nullptr ? info.influenceBuffer->GetBufferSize() : size_t(0), PoseName(info.poses), info.vertexCount, info.bonesPerVertex,
                 info.channels, destination != nullptr ? destination->GetBufferSize() : size_t(0), int(unused != nullptr), flush));
    }
    // Takes over the bone matrices: they must have been allocated under kMemTempJobAlloc, because
    // they are freed here under that label.
    void UpdateSkinBonePoses(GfxBuffer* bones, GfxSkinBonePoses& poses) override
    {
        // The checksum has to come before the matrices are freed.
        Log(Join("UpdateSkinBonePoses", bones != nullptr ? bones->GetBufferSize() : size_t(0), poses.boneCount,
                 Sum(poses.poses, size_t(poses.boneCount) * sizeof(Matrix4x4f))));
        if (poses.poses != nullptr)
            VELTO_FREE(kMemTempJobAlloc, poses.poses);
        // Clearing the pointer and the count tells the caller that the matrices are gone and keeps
        // it from freeing them twice.
        poses.poses = nullptr;
        poses.boneCount = 0;
    }
    void DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* index, int a3, int a4, int a5) override
    {
        Log(Join("DrawIndexedNullGeometry", int(topology), index != nullptr ? index->GetBufferSize() : size_t(0), a3, a4, a5));
    }

    // Compute: programs and constant buffers are numbered handles; read-backs fill with 0x5A;
    // a resolve writes 77 into the caller's kernel word.
    void SetComputeBufferData(GfxBuffer* b, const void* data, size_t size, size_t offset) override
    {
        Log(Join("SetComputeBufferData", b != nullptr ? b->GetBufferSize() : size_t(0), size, offset, Sum(data, size)));
    }
    void GetComputeBufferData(GfxBuffer* b, void* destination, size_t size, size_t offset) override
    {
        Log(Join("GetComputeBufferData", b != nullptr ? b->GetBufferSize() : size_t(0), size, offset));
        // Fills the full size, so a test can check that each byte it asked for came back through
        // the client.
        std::memset(destination, 0x5A, size);
    }
    void SetComputeBufferCounterValue(GfxBuffer* b, uint32_t value) override { Log(Join("SetComputeBufferCounterValue", b->GetBufferSize(), value)); }
    void CopyComputeBufferCount(GfxBuffer* a, GfxBuffer* b, uint32_t offset) override
    {
        Log(Join("CopyComputeBufferCount", a->GetBufferSize(), b->GetBufferSize(), offset));
    }
    ComputeProgramHandle* CreateComputeProgram(const uint8_t* code, size_t size, const char* name) override
    {
        Log(Join("CreateComputeProgram", size, name != nullptr ? name : "null", Sum(code, size)));
        // The handle is built from the code size: 4 bytes give 0x2004, logged later as 8196.
        // Programs of equal size share a handle, so tests need different sizes to tell them apart.
        return reinterpret_cast<ComputeProgramHandle*>(uintptr_t(0x2000 + size));
    }
    void DestroyComputeProgram(ComputeProgramHandle*& handle) override
    {
        // Logged first, since the next line sets the caller's own variable to null through the
        // reference.
        Log(Join("DestroyComputeProgram", Handle(handle)));
        handle = nullptr;
    }
    void ResolveComputeProgramResources(ComputeProgramHandle* handle, void* kernel, ComputeConstantBuffers*, ComputeBufferResources*, uint32_t resolved) override
    {
        Log(Join("ResolveComputeProgramResources", Handle(handle), resolved));
        // The kernel argument is treated as a pointer to an int, and the write gives the caller a
        // result to wait for. Null is allowed and skipped.
        if (kernel != nullptr)
            *static_cast<int*>(kernel) = 77;
    }
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, void** handles) override
    {
        std::string line = Join("CreateComputeConstantBuffers", count);
        for (int i = 0; i < count; ++i)
        {
            line += " " + Text(sizes[i]);
            // Numbering starts over in each call: the first handle is 0x3000, logged as 12288, the
            // second 12289.
            handles[i] = reinterpret_cast<void*>(uintptr_t(0x3000 + i));
        }
        Log(line);
    }
    void DestroyComputeConstantBuffers(int count, void* const* handles) override
    {
        std::string line = Join("DestroyComputeConstantBuffers", count);
        for (int i = 0; i < count; ++i)
            line += " " + Text(Handle(handles[i]));
        Log(line);
    }
    void UpdateComputeConstantBuffers(int count, void* const* handles, uint32_t dirty, const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                      const int* bindings) override
    {
        std::string line = Join("UpdateComputeConstantBuffers", count, dirty);
        // The empty name makes each group begin with a space, so groups follow one another on the
        // line. The checksum covers the slice of data that starts at the buffer's own offset. All
        // count buffers are summed whatever the dirty mask says, so each slice must be readable.
        for (int i = 0; i < count; ++i)
            line += Join("", Handle(handles[i]), sizes[i], offsets[i], bindings[i], Sum(data + offsets[i], sizes[i]));
        Log(line);
    }
    void SetComputeUniform(ComputeProgramHandle* handle, const void* uniform, size_t size, const void* data) override
    {
        // Reads the uniform as an int through its pointer, so it must point to at least four
        // readable bytes.
        Log(Join("SetComputeUniform", Handle(handle), *static_cast<const int*>(uniform), size, Sum(data, size)));
    }
    void UpdateComputeResources(const ComputeBufferResources& r) override
    {
        // Shows the first entry of each list, with 0 in its place when the list is empty, so the
        // arrays are read only when their count is above zero. Device data is cut to its low 32
        // bits.
        Log(Join("UpdateComputeResources", r.textureCount, r.textureCount > 0 ? r.textures[0].id : 0u, r.textureCount > 0 ? r.textureBindPoints[0] : 0,
                 r.builtinSamplerCount, r.inputCount, r.inputCount > 0 ? r.inputBuffers[0].id : 0u, r.inputCount > 0 ? uint32_t(r.inputDeviceData[0][7]) : 0u,
                 r.outputCount, r.outputCount > 0 ? r.outputBindPoints[0] : 0u, r.outputCount > 0 ? uint32_t(r.outputDeviceData[0][0]) : 0u));
        const size_t bytes = sizeof(int32_t) * size_t(r.textureCount > 0 ? r.textureCount : 0);
        // Sums the texture ids, dimensions and bind points as three arrays of textureCount
        // four-byte entries, so an error past the first entry is caught.
        payloads.push_back(Join("UpdateComputeResources", r.textureCount, Sum(r.textures, bytes), Sum(r.textureDimensions, bytes), Sum(r.textureBindPoints, bytes)));
    }
    void SetComputeProgram(ComputeProgramHandle* handle) override { Log(Join("SetComputeProgram", Handle(handle))); }
    void DispatchComputeProgram(ComputeProgramHandle* handle, int x, int y, int z) override { Log(Join("DispatchComputeProgram", Handle(handle), x, y, z)); }
    void DispatchComputeProgramIndirect(ComputeProgramHandle* handle, ComputeBufferID arguments, uint32_t offset) override
    {
        Log(Join("DispatchComputeProgramIndirect", Handle(handle), arguments.id, offset));
    }

    // Read-backs: a request leaves the record in progress (1), an update finishes it (0).
    GfxAsyncReadbackData* CreateAsyncReadbackData() override
    {
        Log("CreateAsyncReadbackData");
        return new GfxAsyncReadbackData;
    }
    void DeleteAsyncReadbackData(GfxAsyncReadbackData* data) override
    {
        // The state is read before the record goes, so the line tells whether the read-back was
        // still in progress (1) or finished (0).
        Log(Join("DeleteAsyncReadbackData", data->state));
        delete data;
    }
    void RequestAsyncReadback(GfxAsyncReadbackData* data, const AsyncReadbackRequestDesc& request) override
    {
        Log(Join("RequestAsyncReadback", request.textureID, request.width, request.height));
        data->state = 1;
    }
    void UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait) override
    {
        Log(Join("UpdateAsyncReadbackData", int(wait)));
        // Finishes the request whether or not the caller waits, so a single update is always
        // enough on this device.
        data->state = 0;
    }

    // Plug-ins, markers, profiling and the remaining slots.
    void ExecuteCommandBufferOnWorker(int arg) override { Log(Join("ExecuteCommandBufferOnWorker", arg)); }
    void IssuePluginTextureUpdate(GfxPluginTextureUpdateCallback*, const PluginTextureUpdateParams& p) override
    {
        Log(Join("IssuePluginTextureUpdate", p.textureID, p.userData, p.width));
    }
    void InsertCustomMarkerCallback(GfxPluginRenderEventAndData*, void* data) override
    {
        // The data must be a valid PluginCustomBlitParams, not null. The destination's id and
        // colour flag are read from its surface record, which shows whether the client put a real
        // record in place. The callback itself is not called.
        const PluginCustomBlitParams* p = static_cast<const PluginCustomBlitParams*>(data);
        Log(Join("InsertCustomMarkerCallback", p->sourceTexture, p->destination != nullptr ? p->destination->textureID.id : 0u,
                 int(p->destination != nullptr && p->destination->isColor != 0), p->command, p->argument1));
    }
    void InsertCustomMarkerCallbackAndData(GfxPluginRenderEventAndData*, int eventID, void* data, int) override
    {
        // Sums the first 8 bytes, so data that is not null must be at least that long.
        Log(Join("InsertCustomMarkerCallbackAndData", eventID, data != nullptr ? Sum(data, 8) : 0u));
    }
    void BeginProfileEvent(GfxGPUFenceRecord* marker, int value) override { Log(Join("BeginProfileEvent", int(marker != nullptr), value)); }
    void EndProfileEvent(GfxGPUFenceRecord* marker, int value) override { Log(Join("EndProfileEvent", int(marker != nullptr), value)); }
    const Matrix4x4f* GetStereoMatrixByEye(int eye) const override
    {
        // The override has to be const while Log is not. The cast is valid because the double is
        // created as a non-const object.
        const_cast<ThreadedTestDevice*>(this)->Log(Join("GetStereoMatrixByEye", eye));
        return nullptr;
    }
    void UpdateXRDisplay(const GfxXRDisplayParams& p) override { Log(Join("UpdateXRDisplay", p.displayIndex, p.flags)); }
    void AsyncUploadSync(uint32_t texture, void* command, uint64_t version, int bufferSizeMB) override
    {
        Log(Join("AsyncUploadSync", texture, int(command != nullptr), uint32_t(version), bufferSizeMB));
    }
    bool HandleInvalidState() override
    {
        // Answers as the test set it and leaves validState alone, so a test that plays a
        // successful recovery sets validState back itself.
        Log("HandleInvalidState");
        return recoverAnswer;
    }
    // Not logged, so checks of the state add no lines for a test to expect.
    bool IsValidState() override { return validState; }
    bool recoverAnswer = true;
    bool validState = true;

    void ImmediateBegin(GfxPrimitiveType type, uint32_t mask) override { Log(Join("ImmediateBegin", int(type), mask)); }
    void ImmediateVertex(float x, float y, float z) override { Log(Join("ImmediateVertex", x, y, z)); }
    void ImmediateNormal(float x, float y, float z) override { Log(Join("ImmediateNormal", x, y, z)); }
    void ImmediateColor(float r, float g, float b, float a) override { Log(Join("ImmediateColor", r, g, b, a)); }
    void ImmediateTexCoordAll(float x, float y, float z) override { Log(Join("ImmediateTexCoordAll", x, y, z)); }
    void ImmediateTexCoord(int unit, float x, float y, float z) override { Log(Join("ImmediateTexCoord", unit, x, y, z)); }
    void ImmediateEnd() override { Log("ImmediateEnd"); }

    // A new context brings its own back buffer (records owned by the double).
    void SetActiveContext(void*) override
    {
        Log("SetActiveContext");
        // The records are members, so they live as long as the device. From here on
        // SetRenderTargetsImpl compares targets with these two and not with the earlier back
        // buffer.
        m_ContextColor.isColor = 1;
        m_ContextColor.isBackBuffer = 1;
        m_ContextDepth.isBackBuffer = 1;
        SetBackBufferColorDepthSurface(&m_ContextColor, &m_ContextDepth);
    }

    // Whether the end of a dynamic-buffer frame starts the render thread's next one, as a real
    // device's does (off: the tests that end frames with numbers of their own keep the counters).
    bool startsDynamicVBOFrames = false;
    // The whole of the arrays some calls received, as checksums (their log lines show a few values).
    std::vector<std::string> payloads;
    // An address for comparison only: equal to the caller's pointer when the bytes were not copied
    // on the way. It may dangle after the call.
    const void* lastBufferData = nullptr;
    const uint8_t* lastTextureData = nullptr;

private:
    // Makes a state object that is in truth a C string with its name, such as "Raster0", behind a
    // pointer of the wanted type. No member of T may be read through it; StateName turns it back
    // into text. Equal values still get a new record per call, so a repeated creation shows in the
    // log. The records live until the device is destroyed.
    template<class T> const T* State(const char* kind, int value)
    {
        Log(Join("Create", kind, value));
        std::string name = std::string(kind) + Text(value);
        uint8_t* record = new uint8_t[name.size() + 1];
        // The extra byte copies the terminating zero, which StateName relies on to find the end.
        std::memcpy(record, name.c_str(), name.size() + 1);
        m_States.push_back(record);
        return reinterpret_cast<const T*>(record);
    }
    // Reads the pointer as the string State() stored, so it takes only states this device made, or
    // null. A client must hand over the real state and not an object of its own.
    template<class T> static std::string StateName(const T* state) { return state != nullptr ? reinterpret_cast<const char*>(state) : "null"; }

    void LogGeometryJobs(const char* name, const GeometryJobInstruction* instructions, int count, bool postSchedule)
    {
        std::string line = Join(name, count, int(postSchedule));
        // Adds one group per instruction: the index part of the handle, with its other bits masked
        // off, then the buffers by size and the vertex size. A missing buffer counts as 0.
        for (int i = 0; i < count; ++i)
            line += Join("", instructions[i].handle & kGeometryJobIndexMask, instructions[i].vertexBuffer != nullptr ? instructions[i].vertexBuffer->GetBufferSize() : size_t(0),
                         instructions[i].vertexSize, instructions[i].indexBuffer != nullptr ? instructions[i].indexBuffer->GetBufferSize() : size_t(0));
        Log(line);
    }
    // Keeps the low 32 bits, which is enough for the small made-up handles: 0x2004 gives 8196.
    static uint32_t Handle(const void* handle) { return uint32_t(reinterpret_cast<uintptr_t>(handle)); }
    // The downcast is unchecked, so the buffer must come from this device's
    // CreateGPUSkinPoseBuffer.
    static int PoseName(const GPUSkinPoseBuffer* poses) { return poses != nullptr ? static_cast<const ThreadedTestPoseBuffer*>(poses)->number : 0; }

    ThreadedTestLog& m_Log;
    int m_PoseBuffers = 0;
    RenderSurfaceBase m_ContextColor;
    RenderSurfaceBase m_ContextDepth;
    // Owns the byte arrays made by State(); the destructor frees them.
    std::vector<uint8_t*> m_States;
};

inline void ThreadedTestDynamicVBO::DrawChunkRanges(const DynamicVBOChunkHandle&, VertexDeclaration* declaration, const DrawBuffersRange* ranges,
                                                    int rangeCount, uint32_t stride, uint32_t indexSize)
{
    std::string line = ThreadedTestDevice::Join("DrawChunk", rangeCount, stride, indexSize, int(declaration != nullptr));
    // Join with an empty name starts with a space, so each range is set off as " | " followed by
    // its five numbers.
    for (int i = 0; i < rangeCount; ++i)
        line += " |" + ThreadedTestDevice::Join("", int(ranges[i].topology), ranges[i].firstVertex, ranges[i].vertexCount, ranges[i].firstIndexByte, ranges[i].indexCount);
    m_Log.lines.push_back(line);
    // Written beside the line by hand, because this class holds the log and not the device whose
    // Log() does both.
    m_Log.threads.push_back(CurrentThreadID());
}

inline void ThreadedTestDynamicVBO::CommitChunk(const DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices)
{
    const Storage& storage = m_Chunks[handle.chunkIndex];
    // Sums only the vertices committed, not the whole mapping: 4 vertices of stride 20 cover 80
    // bytes even if 100 were mapped. The minimum also stops a count that is too large from reading
    // past the storage.
    const size_t vertexBytes = std::min(storage.vertices.size(), size_t(vertices) * storage.record.stride);
    const size_t indexBytes = std::min(storage.indices.size(), size_t(indices) * storage.record.indexSize);
    m_Log.lines.push_back(ThreadedTestDevice::Join("CommitChunk", vertices, indices, ThreadedTestDevice::Sum(storage.vertices.data(), vertexBytes),
                                                   ThreadedTestDevice::Sum(storage.indices.data(), indexBytes)));
    m_Log.threads.push_back(CurrentThreadID());
}

// A device stack over the double: mode 0 the double alone, 1 and 2 the client in front of it (the
// worker thread started in mode 2), its main queue of the given size. Destroying the stack destroys
// the double.
class ThreadedTestStack
{
public:
    // Any mode but 0 builds a client, and only mode 2 gives its worker a thread. A small queue
    // size lets a test make the command queue wrap or fill early.
    explicit ThreadedTestStack(int mode, uint32_t queueSize = kGfxMainQueueSize) : mode(mode)
    {
        real = VELTO_NEW(ThreadedTestDevice, kMemGfxDevice, log);
        if (mode == 0)
        {
            // Without a client the double is used directly, and the client pointer stays null,
            // which is how the other methods recognise this mode.
            SetRealGfxDevice(real);
            return;
        }
        client = VELTO_NEW(GfxDeviceClient, kMemGfxDevice, kMemGfxDevice, 0, queueSize, mode);
        // The client has to know the device before the worker thread starts, because the worker
        // begins by taking the device over.
        client->SetRealGfxDevice(real);
        SetRealGfxDevice(real);
        if (mode == 2)
            client->GetWorker()->StartThread();
    }
    // Runs before the members are destroyed, so the log is still there for the double's last line.
    ~ThreadedTestStack() { Destroy(); }
    // A copy would destroy the same devices a second time, and its double would still write to the
    // first stack's log.
    ThreadedTestStack(const ThreadedTestStack&) = delete;
    ThreadedTestStack& operator=(const ThreadedTestStack&) = delete;

    // Must not be called after Destroy(), when both pointers are null.
    GfxDevice& Device() { return client != nullptr ? static_cast<GfxDevice&>(*client) : *real; }
    // Everything recorded so far has run on the double.
    void Sync()
    {
        // Without a client, calls have already run on the double when they return, so there is
        // nothing to wait for.
        if (client != nullptr)
            client->FinishRendering();
    }
    void Destroy()
    {
        // The client takes the double down with it, so the double is deleted here only when it
        // stands alone. A test may call this early and then look for "destroyed" in the log.
        if (client != nullptr)
            VELTO_DELETE(client, kMemGfxDevice);
        else if (real != nullptr)
        {
            // Unset first, so the global never points at a deleted device.
            SetRealGfxDevice(nullptr);
            VELTO_DELETE(real, kMemGfxDevice);
        }
        // With both pointers null, a second call, such as the destructor's after an explicit
        // Destroy(), does nothing.
        client = nullptr;
        real = nullptr;
    }
    // The log lines after the start of the worker (its own take-over of the device left out).
    std::vector<std::string> Lines() const
    {
        // Returns a copy, so later calls do not change what the test compares. With a worker
        // thread, Sync() has to come first. The filter drops the lines wherever they occur, not
        // only at the start.
        std::vector<std::string> lines;
        for (const std::string& line : log.lines)
            if (line != "AcquireThreadOwnership" && line != "ReleaseThreadOwnership" && line != "OnDeviceCreated")
                lines.push_back(line);
        return lines;
    }

    int mode;
    ThreadedTestLog log;
    // Owned by this stack in mode 0 and by the client otherwise. Tests use it to arm answers and
    // to read what was recorded.
    ThreadedTestDevice* real = nullptr;
    GfxDeviceClient* client = nullptr;
};
