#pragma once
// The graphics device tests' doubles: a threadable device that records its calls, the shell and
// texture-service doubles behind the layer's service record, and a small format fallback chain.
#include <array>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Logging/LogAssert.h"

// A real device that records the calls the tests look at ("SetBackfaceMode 1", "SetMainThread", ...).
class TestGfxDevice : public GfxThreadableDevice
{
public:
    explicit TestGfxDevice(int renderer);
    ~TestGfxDevice() override;

    static int s_Destroyed;
    std::vector<std::string> calls;
    bool frameEndedByDevice = true;
    size_t surfaceSize = sizeof(RenderSurfaceBase) + 16;
    RenderSurfaceBase* activeColor = nullptr;
    // Platform surface creation answers this.
    bool platformCreationSucceeds = true;
    struct ClearCall
    {
        int flags;
        float color[4];
        float depth;
        uint32_t stencil;
    };
    std::vector<RenderTargetSetup> renderTargetCalls;
    std::vector<ClearCall> clearCalls;
    // "color <source> <destination>" or "depth <source> <destination>" by texture id.
    std::vector<std::string> resolves;

    int CountCalls(const std::string& call) const;
    // Clears the built-in and render-state dirty flags and the matrix-change flags.
    void ClearDirtyFlags();
    // Gives the device buffers for ReleaseDeviceResources to delete.
    void SetSharedBuffers(GfxBuffer* channel0, GfxBuffer* quad16, GfxBuffer* quad32);
    int GetQuadCount32() const { return m_QuadCount32; }
    void SetRenderStateReservedWord(int index, int value) { m_State.reserved[index] = value; }

    void InvalidateState() override;
    // "UpdateConstantBuffer <name id> <size>" and "SetStereoConstantBuffers <left> <right> <both>".
    void UpdateConstantBuffer(int nameID, const void*, int size) override
    {
        calls.push_back("UpdateConstantBuffer " + std::to_string(nameID) + " " + std::to_string(size));
    }
    void SetStereoConstantBuffers(int left, int right, int both) override
    {
        calls.push_back("SetStereoConstantBuffers " + std::to_string(left) + " " + std::to_string(right) + " " + std::to_string(both));
    }
    RectInt displayViewport = {0, 0, 640, 480};
    RectInt GetViewportForDisplay() const override { return displayViewport; }
    bool scissorEnabled = false;
    void Clear(int flags, const float* color, float depth, uint32_t stencil) override;
    const DeviceBlendState* CreateBlendState(const GfxBlendState&) override { return nullptr; }
    const DeviceDepthState* CreateDepthState(GfxDepthState) override { return nullptr; }
    const DeviceStencilState* CreateStencilState(const GfxStencilState&) override { return nullptr; }
    const DeviceRasterState* CreateRasterState(const GfxRasterState&) override { return nullptr; }
    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int) override {}
    void SetSRGBWrite(bool) override {}
    bool GetSRGBWrite() override { return false; }
    // The user back-face flag is kept in the render state, as devices keep it.
    void SetUserBackfaceMode(bool enable) override { m_State.userBackface = enable; }
    void SetForceCullMode(int) override {}
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }
    void SetBackfaceMode(bool clockwise) override;
    void SetViewport(const RectInt&) override {}
    RectInt GetViewport() const override { return RectInt(); }
    void SetScissorRect(const RectInt&) override {}
    void DisableScissor() override {}
    bool IsScissorEnabled() const override { return scissorEnabled; }
    RectInt GetScissorRect() const override { return RectInt(); }
    void SetTextures(int, int, const GfxTextureBinding*) override { calls.push_back("SetTextures"); }
    void SetTextureParams(TextureID, const GfxTextureSamplingParams&) override {}
    void SetShaderPropertiesCopied(const ShaderPropertySheet&) override {}
    bool IsShaderActive(int) const override { return false; }
    void DestroySubProgram(void*) override {}
    GfxBuffer* CreateBuffer(const GfxBufferDesc&, const void*, uint32_t) override { return nullptr; }
    void UpdateBuffer(GfxBuffer*, const void*, uint32_t) override {}
    void* BeginBufferWrite(GfxBuffer*, size_t, size_t) override { return nullptr; }
    void EndBufferWrite(GfxBuffer*, size_t) override {}
    void DeleteBuffer(GfxBuffer* buffer) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void DiscardContents(RenderSurfaceBase*) override {}
    RenderSurfaceBase* GetActiveRenderColorSurface(int index) const override { return index == 0 ? activeColor : nullptr; }
    RenderSurfaceBase* GetActiveRenderDepthSurface() const override { return nullptr; }
    int GetActiveRenderTargetCount() const override { return activeColor != nullptr ? 1 : 0; }
    size_t RenderSurfaceStructMemorySize(bool) const override { return surfaceSize; }
    bool CreateColorSurfacePlatform(RenderSurfaceBase*, int) override { return platformCreationSucceeds; }
    bool CreateDepthSurfacePlatform(RenderSurfaceBase*, int) override { return platformCreationSucceeds; }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase*) override { calls.push_back("DestroyRenderSurfacePlatform"); }
    void UploadTexture2D(TextureID, int, const uint8_t*, int, int, int, int, int, uint32_t, int) override {}
    void UploadTextureSubData2D(TextureID, const uint8_t*, int, int, int, int, int, int, int) override {}
    void UploadTextureCube(TextureID, const uint8_t*, int, int, int, int, int, uint32_t) override {}
    void UploadTexture3D(TextureID, const uint8_t*, int, int, int, int, int, int, uint32_t) override {}
    void DeleteTexture(TextureID) override {}
    bool HandlesPresentTiming() const override { return false; }
    void BeginFrame() override {}
    void EndFrame() override {}
    void PresentFrame() override {}
    void FinishRendering() override {}
    bool CaptureScreenshot(int, int, int, int, uint8_t*) override { return false; }
    bool ReadbackImage(ImageReference&, int, int, int, int, int, int) override { return false; }
    void GrabIntoRenderTexture(RenderSurfaceBase*, RenderSurfaceBase*, int, int, int, int) override {}
    void BeforeDrawCall() override {}
    DynamicVBO* CreateDynamicVBO() override { return nullptr; }
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override { renderTargetCalls.push_back(setup); }
    void WaitForPendingGeometryJobs() override { calls.push_back("WaitForPendingGeometryJobs"); }
    void FinishDynamicVBOFrame(uint32_t) override { calls.push_back("FinishDynamicVBOFrame"); }
    bool IsDynamicVBOFrameEndedByDevice() const override { return frameEndedByDevice; }
    void SetMainThread(ThreadId) override { calls.push_back("SetMainThread"); }
    void OnDeviceCreated() override { calls.push_back("OnDeviceCreated"); }
    // Immediate-mode positions and all-unit texture coordinates as they reach the device, in order.
    std::vector<std::array<float, 3>> immediateVertices;
    std::vector<std::array<float, 3>> immediateTexCoords;
    void ImmediateVertex(float x, float y, float z) override
    {
        immediateVertices.push_back({x, y, z});
        GfxDevice::ImmediateVertex(x, y, z);
    }
    void ImmediateTexCoordAll(float x, float y, float z) override
    {
        immediateTexCoords.push_back({x, y, z});
        GfxDevice::ImmediateTexCoordAll(x, y, z);
    }
};

// A test device whose buffers are memory: buffers are created, mapped and written, draws and
// declarations are recorded. Declarations record their layout's bytes; scratch buffers hold the
// default vertices of kinds 0 and 1.
class BufferTestDevice : public TestGfxDevice
{
public:
    struct Buffer : GfxBuffer
    {
        explicit Buffer(const GfxBufferDesc& desc) : GfxBuffer(desc), bytes(desc.size, 0) {}
        std::vector<uint8_t> bytes;
    };
    struct Declaration : VertexDeclaration
    {
        uint8_t layout[48];
    };
    struct Draw
    {
        GfxBuffer* indexBuffer;
        int indexSize;
        std::vector<VertexStreamSource> streams;
        std::vector<DrawBuffersRange> ranges;
        VertexDeclaration* declaration;
    };

    BufferTestDevice() : TestGfxDevice(11) {}
    ~BufferTestDevice() override;

    std::vector<GfxBufferDesc> created;
    int deleted = 0;
    std::vector<Draw> draws;
    std::vector<Declaration*> declarations;
    bool failCreation = false;

    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer*, size_t) override {}
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& layout) override;
    GfxBuffer* GetScratchBuffer(int kind, int vertexCount, int* outStride) override;
    void DrawBuffers(GfxBuffer* indexBuffer, int indexSize, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration* declaration) override;

private:
    Buffer* m_Scratch[2] = {nullptr, nullptr};
};

// What the service doubles saw, reset by the test environment after every test.
struct GfxServiceDoubles
{
    int renderingAPI = 0;
    int processorCount = 4;
    int64_t physicalMemoryMB = 2048;
    int notifyGfxInited = 0;
    std::vector<int> createdRenderers;
    std::vector<int> clientModes;
    GfxDevice* clientResult = nullptr;
    std::vector<GfxTextureService> textureServices;
    int fallbackCalls = 0;
};
GfxServiceDoubles& GetGfxServiceDoubles();

// The record with every double installed: the shell, the test device for renderers 8, 11 and 16,
// the client factory, the texture services and the fallback chain 10 -> 11 -> 12 -> 0,
// 20 -> 21 -> 20 (a loop).
GfxDeviceServices MakeDoubleGfxDeviceServices();
int DoubleFallbackFormat(int graphicsFormat);

// The player-loop step "EndGraphicsJobsLate", or -1.
int FindEndGraphicsJobsLateStep();

// Collects the log entries posted while it lives.
class GfxLogCapture
{
public:
    GfxLogCapture();
    ~GfxLogCapture();
    GfxLogCapture(const GfxLogCapture&) = delete;
    GfxLogCapture& operator=(const GfxLogCapture&) = delete;
    bool Contains(const std::string& text) const { return m_Text.find(text) != std::string::npos; }
    const std::string& Text() const { return m_Text; }

private:
    static void OnLogEntry(const void* self, const LogEntry& entry, LogType type, bool isMainThread);
    std::string m_Text;
};
