// The threaded device client's command stream alone: 100,000 groups of recorded state changes and a
// draw (viewport, blend state, world matrix, DrawBuffers) written by a threaded client and read by
// its worker into a counting device, until the worker has executed them all, against the same calls
// made directly on that device. The goals read the ratio of the median rates (the main thread's
// processor time) of nine interleaved repetitions, which a busy stretch of a shared machine moves
// far less than the best ones (printed beside them); the writer is expected within 3 times the
// direct calls. The wall-clock ratio is printed as well.
//
// Where the writer's time goes (about 30 ns a group on a quiet machine against 6 to 9 ns directly):
// the four client calls run about 190 instructions a group against about 55 for the direct calls,
// the shadow state and the 192 bytes of the four commands included; storing the same bytes into the
// same ring by hand takes about 10 to 12 ns, so the form of the commands is not what bounds it. With
// the worker slower than the writer the main queue fills up: the writer then sleeps until an eighth
// of the ring is free rather than spinning, so that time is not the writer's.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    const int kStreamGroupCount = 100000;

    // Counts what reaches it; every other slot does nothing.
    class CountingStreamDevice : public GfxThreadableDevice
    {
    public:
        CountingStreamDevice() : GfxThreadableDevice(kMemGfxDevice) { m_Renderer = kGfxRendererMetal; }
        ~CountingStreamDevice() override { ReleaseDeviceResources(); }
        long viewports = 0;
        long draws = 0;
        float lastX = 0;
        void SetViewport(const RectInt& rect) override { viewports += rect.width; }
        void SetWorldMatrix(const Matrix4x4f& matrix) override { lastX = matrix.m_Data[12]; }
        void DrawBuffers(GfxBuffer*, int, const VertexStreamSource*, int, const DrawBuffersRange* ranges, int, VertexDeclaration*) override
        {
            draws += ranges[0].indexCount;
        }

        void Clear(int, const float*, float, uint32_t) override {}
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
        void SetUserBackfaceMode(bool) override {}
        void SetForceCullMode(int) override {}
        void SetWireframe(bool) override {}
        bool GetWireframe() const override { return false; }
        void SetBackfaceMode(bool) override {}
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
        bool CreateColorSurfacePlatform(RenderSurfaceBase*, int) override { return true; }
        bool CreateDepthSurfacePlatform(RenderSurfaceBase*, int) override { return true; }
        void DestroyRenderSurfacePlatform(RenderSurfaceBase*) override {}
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
        void SetRenderTargetsImpl(const RenderTargetSetup&) override {}
    };

    void RecordStreamGroups(GfxDevice& device, int groupCount = kStreamGroupCount)
    {
        GfxBlendState blendDescriptor;
        const DeviceBlendState* blend = device.CreateBlendState(blendDescriptor);
        VertexChannelsInfo layout = {};
        layout.channels[0].dimension = 3;
        VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
        VertexStreamSource stream;
        stream.stride = 12;
        DrawBuffersRange range;
        range.indexCount = 6;
        Matrix4x4f world;
        world.SetIdentity();
        for (int i = 0; i < groupCount; ++i)
        {
            device.SetViewport(RectInt{0, 0, 1 + (i & 7), 1});
            device.SetBlendState(blend);
            world.m_Data[12] = float(i);
            device.SetWorldMatrix(world);
            device.DrawBuffers(nullptr, 0, &stream, 1, &range, 1, declaration);
        }
    }

    void BM_DirectCalls(benchmark::State& state)
    {
        CountingStreamDevice* device = VELTO_NEW(CountingStreamDevice, kMemGfxDevice);
        for (auto _ : state)
            RecordStreamGroups(*device);
        benchmark::DoNotOptimize(device->draws);
        VELTO_DELETE(device, kMemGfxDevice);
        state.SetItemsProcessed(state.iterations() * kStreamGroupCount);
    }
    BENCHMARK(BM_DirectCalls)->Iterations(5)->Repetitions(9);

    void RunThroughTheStream(benchmark::State& state, uint32_t queueSize)
    {
        CountingStreamDevice* device = VELTO_NEW(CountingStreamDevice, kMemGfxDevice);
        GfxDeviceClient* client = VELTO_NEW(GfxDeviceClient, kMemGfxDevice, kMemGfxDevice, 0, queueSize, kGfxThreadingModeThreaded);
        client->SetRealGfxDevice(device);
        SetRealGfxDevice(device);
        client->GetWorker()->StartThread();
        for (auto _ : state)
        {
            RecordStreamGroups(*client);
            client->FinishRendering();  // until the worker executed every command
        }
        benchmark::DoNotOptimize(device->draws);
        VELTO_DELETE(client, kMemGfxDevice);  // destroys the device through the worker
        SetRealGfxDevice(nullptr);
        state.SetItemsProcessed(state.iterations() * kStreamGroupCount);
    }

    void BM_ThroughTheStream(benchmark::State& state) { RunThroughTheStream(state, kGfxMainQueueSize); }
    BENCHMARK(BM_ThroughTheStream)->Iterations(5)->Repetitions(9);

    // A frame of 10,000 groups, which the main queue holds whole: the writer's processor time for
    // recording it, without the wait for the worker's execution that follows.
    const int kFrameGroupCount = 10000;
    void BM_WritingAFrame(benchmark::State& state)
    {
        CountingStreamDevice* device = VELTO_NEW(CountingStreamDevice, kMemGfxDevice);
        GfxDeviceClient* client = VELTO_NEW(GfxDeviceClient, kMemGfxDevice, kMemGfxDevice, 0, kGfxMainQueueSize, kGfxThreadingModeThreaded);
        client->SetRealGfxDevice(device);
        SetRealGfxDevice(device);
        client->GetWorker()->StartThread();
        for (auto _ : state)
        {
            RecordStreamGroups(*client, kFrameGroupCount);
            state.PauseTiming();
            client->FinishRendering();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(device->draws);
        VELTO_DELETE(client, kMemGfxDevice);
        SetRealGfxDevice(nullptr);
        state.SetItemsProcessed(state.iterations() * kFrameGroupCount);
    }
    BENCHMARK(BM_WritingAFrame)->Iterations(20)->Repetitions(9);

    // The same stream through a ring of 256 KiB, which stays in a core's own cache: the writer's
    // cost without the main queue's 8 MiB, whose every line is a miss by the time the writer comes
    // round to it again.
    void BM_ThroughASmallRing(benchmark::State& state) { RunThroughTheStream(state, 256 * 1024); }
    BENCHMARK(BM_ThroughASmallRing)->Iterations(5)->Repetitions(9);
}

int main(int argc, char** argv)
{
    InitializeInterleaved(argc, argv);
    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double direct = reporter.MedianRate("BM_DirectCalls");
    const double stream = reporter.MedianRate("BM_ThroughTheStream");
    const double bestDirect = reporter.BestRate("BM_DirectCalls");
    const double ratio = MeasuredRatio(direct, stream);
    if (std::isfinite(ratio))
    {
        printf("a group of three state changes and a draw: %.1f ns directly, %.1f ns through the stream (medians): the stream takes %.2fx the "
               "direct time (best times: %.2fx)\n",
               1e9 / direct, 1e9 / stream, ratio, bestDirect / reporter.BestRate("BM_ThroughTheStream"));
    }
    ReportGoal("ThreadedStream, the writer's processor time", ratio, 3.0, GoalBound::kAtMost);
    const double frame = reporter.MedianRate("BM_WritingAFrame");
    const double ratio2 = MeasuredRatio(direct, frame);
    if (std::isfinite(ratio2))
    {
        printf("writing a frame of 10,000 groups: %.1f ns a group for the writer (median), %.2fx the direct time (best times: %.2fx)\n", 1e9 / frame,
               ratio2, bestDirect / reporter.BestRate("BM_WritingAFrame"));
    }
    ReportGoal("ThreadedStream, a frame's recording", ratio2, 3.0, GoalBound::kAtMost);
    const double small = reporter.MedianRate("BM_ThroughASmallRing");
    if (direct > 0 && small > 0)
        printf("through a 256 KiB ring: %.1f ns a group (median), %.2fx the direct time\n", 1e9 / small, direct / small);
    // The wall-clock time also holds the worker's drain of the last commands after the writer is done.
    const double directWall = reporter.MedianWallSeconds("BM_DirectCalls");
    const double streamWall = reporter.MedianWallSeconds("BM_ThroughTheStream");
    if (directWall > 0 && streamWall > 0)
        printf("wall-clock time until the worker executed every command: %.1f ns a group, %.2fx the direct time\n",
               1e9 * streamWall / kStreamGroupCount, streamWall / directWall);
    return 0;
}
