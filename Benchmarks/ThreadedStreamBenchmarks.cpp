// The threaded device client's command stream alone: 100,000 groups of recorded state changes and a
// draw (viewport, blend state, world matrix, DrawBuffers) written by a threaded client and read by
// its worker into a counting device, until the worker has executed them all, against the same calls
// made directly on that device. The goals read the main thread's processor time against the direct
// calls', timed in alternating rounds (AlternatingRounds.h): one recording through the stream and
// one of direct calls a round, one right after the other, so that a slow stretch of the shared
// machine falls on both, and the median of the round pairs' ratios, which the stretches that slow
// one side alone leave out. The writer is expected within 3 times the direct calls. The wall-clock
// time of the stream, the worker's execution included, is printed as well.
//
// The worker runs on the writer's core. On another core the writer's processor time follows how far
// apart the two cores are: a worker reading right behind the writer takes the ring's lines and the
// published position away from it, and on a virtual machine whose two cores the host puts now on
// one cache complex, now on two, the same run gave 30 ns a group one minute and 85 ns the next. On
// one core the worker runs while the writer waits (for room, or in FinishRendering), and the
// writer's figure is its own work.
//
// Where the writer's time goes (about 30 ns a group on a quiet machine against 6 to 9 ns directly):
// the four client calls run about 190 instructions a group against about 55 for the direct calls,
// the shadow state and the 192 bytes of the four commands included; storing the same bytes into the
// same ring by hand takes about 10 to 12 ns, so the form of the commands is not what bounds it. With
// the worker slower than the writer the main queue fills up: the writer then sleeps until an eighth
// of the ring is free rather than spinning, so that time is not the writer's.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include <sched.h>

#include "Benchmarks/AlternatingRounds.h"
#include "Benchmarks/BenchmarkGoal.h"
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
    // A frame of 10,000 groups, which the main queue holds whole.
    const int kFrameGroupCount = 10000;
    const long kIndicesPerGroup = 6;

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

    // The direct calls of groupCount groups on the device, timed on the main thread's processor clock
    // or the wall clock; not measured unless every draw reached the device.
    double DirectCalls(CountingStreamDevice& device, int groupCount, RoundClock clock = RoundClock::kThreadProcessor)
    {
        const long before = device.draws;
        const double start = RoundClockSeconds(clock);
        RecordStreamGroups(device, groupCount);
        const double end = RoundClockSeconds(clock);
        return device.draws - before == kIndicesPerGroup * groupCount ? end - start : kNotMeasured;
    }

    // A threaded client over a counting device, its worker started on the calling thread's core,
    // where the calling thread stays until the client goes; the client destroys the device through
    // the worker when it goes.
    class StreamClient
    {
    public:
        explicit StreamClient(uint32_t queueSize)
            : m_Device(VELTO_NEW(CountingStreamDevice, kMemGfxDevice)),
              m_Client(VELTO_NEW(GfxDeviceClient, kMemGfxDevice, kMemGfxDevice, 0, queueSize, kGfxThreadingModeThreaded))
        {
            sched_getaffinity(0, sizeof(m_Cores), &m_Cores);
            KeepThreadOnCore(sched_getcpu());
            m_Client->SetRealGfxDevice(m_Device);
            SetRealGfxDevice(m_Device);
            m_Client->GetWorker()->StartThread();
        }
        ~StreamClient()
        {
            VELTO_DELETE(m_Client, kMemGfxDevice);
            SetRealGfxDevice(nullptr);
            sched_setaffinity(0, sizeof(m_Cores), &m_Cores);
        }
        StreamClient(const StreamClient&) = delete;
        StreamClient& operator=(const StreamClient&) = delete;

        // The groups written and executed, from the first call until the worker has executed every
        // command: the main thread's processor time (the wait for the worker sleeps, so little of it
        // counts), or the wall-clock time, the worker's execution included.
        double ThroughTheStream(int groupCount, RoundClock clock = RoundClock::kThreadProcessor)
        {
            const long before = m_Device->draws;
            const double start = RoundClockSeconds(clock);
            RecordStreamGroups(*m_Client, groupCount);
            m_Client->FinishRendering();
            const double end = RoundClockSeconds(clock);
            return Executed(before, groupCount) ? end - start : kNotMeasured;
        }

        // A frame recorded: the writer's processor time for writing it, without the wait for the
        // worker's execution that follows.
        double WritingAFrame(int groupCount)
        {
            const long before = m_Device->draws;
            const double start = RoundClockSeconds(RoundClock::kThreadProcessor);
            RecordStreamGroups(*m_Client, groupCount);
            const double end = RoundClockSeconds(RoundClock::kThreadProcessor);
            m_Client->FinishRendering();
            return Executed(before, groupCount) ? end - start : kNotMeasured;
        }

    private:
        bool Executed(long before, int groupCount) const { return m_Device->draws - before == kIndicesPerGroup * groupCount; }

        cpu_set_t m_Cores;
        CountingStreamDevice* m_Device;
        GfxDeviceClient* m_Client;
    };
}

int main()
{
    CountingStreamDevice* direct = VELTO_NEW(CountingStreamDevice, kMemGfxDevice);
    // Rounds of about 8 ms (the stream) and 1 ms (the frame, the small ring's direct calls and
    // the like) in blocks of 40, at least three seconds of them a figure, more while the last two
    // blocks lie more than 1.1 times apart.
    const AlternatingPlan plan{.warmUp = 5, .roundsPerBlock = 40, .maxBlocks = 40, .minSeconds = 3.0, .maxSeconds = 6.0, .steady = 1.1};
    // The printed figures' rounds: two short blocks.
    const AlternatingPlan printedPlan{.warmUp = 2, .roundsPerBlock = 20, .maxBlocks = 2, .minSeconds = 1.0, .maxSeconds = 2.0};
    double ratio = kNotMeasured, ratio2 = kNotMeasured, wallRatio = kNotMeasured, streamWall = kNotMeasured;
    {
        StreamClient stream(kGfxMainQueueSize);
        const AlternatingResult rounds = TimeAlternatingRoundsTimedBySides([&] { return stream.ThroughTheStream(kStreamGroupCount); },
                                                                           [&] { return DirectCalls(*direct, kStreamGroupCount); }, plan);
        PrintAlternatingRounds("100,000 groups through the stream against direct calls, the main thread's processor time", rounds);
        ratio = rounds.ratio;
        if (std::isfinite(ratio))
            std::printf("a group of three state changes and a draw: %.1f ns directly, %.1f ns through the stream (medians): the stream takes %.2fx "
                        "the direct time\n",
                        1e9 * rounds.secondSeconds / kStreamGroupCount, 1e9 * rounds.firstSeconds / kStreamGroupCount, ratio);

        const AlternatingResult frames = TimeAlternatingRoundsTimedBySides([&] { return stream.WritingAFrame(kFrameGroupCount); },
                                                                           [&] { return DirectCalls(*direct, kFrameGroupCount); }, plan);
        PrintAlternatingRounds("a frame of 10,000 groups written against direct calls, the main thread's processor time", frames);
        ratio2 = frames.ratio;
        if (std::isfinite(ratio2))
            std::printf("writing a frame of 10,000 groups: %.1f ns a group for the writer (median), %.2fx the direct time\n",
                        1e9 * frames.firstSeconds / kFrameGroupCount, ratio2);

        // The wall-clock time also holds the worker's execution, which shares the writer's core.
        const AlternatingResult wall = TimeAlternatingRoundsTimedBySides([&] { return stream.ThroughTheStream(kStreamGroupCount, RoundClock::kWall); },
                                                                         [&] { return DirectCalls(*direct, kStreamGroupCount, RoundClock::kWall); },
                                                                         printedPlan);
        wallRatio = wall.ratio;
        streamWall = wall.firstSeconds;
    }
    ReportGoal("ThreadedStream, the writer's processor time", ratio, 3.0, GoalBound::kAtMost);
    ReportGoal("ThreadedStream, a frame's recording", ratio2, 3.0, GoalBound::kAtMost);
    {
        // The same stream through a ring of 256 KiB, which stays in a core's own cache: the writer's
        // cost without the main queue's 8 MiB, whose every line is a miss by the time the writer comes
        // round to it again.
        StreamClient small(256 * 1024);
        const AlternatingResult rounds = TimeAlternatingRoundsTimedBySides([&] { return small.ThroughTheStream(kStreamGroupCount); },
                                                                           [&] { return DirectCalls(*direct, kStreamGroupCount); }, printedPlan);
        if (std::isfinite(rounds.ratio))
            std::printf("through a 256 KiB ring: %.1f ns a group (median), %.2fx the direct time\n", 1e9 * rounds.firstSeconds / kStreamGroupCount,
                        rounds.ratio);
    }
    if (std::isfinite(wallRatio))
        std::printf("wall-clock time until the worker executed every command: %.1f ns a group, %.2fx the direct time\n",
                    1e9 * streamWall / kStreamGroupCount, wallRatio);
    VELTO_DELETE(direct, kMemGfxDevice);
    return 0;
}
