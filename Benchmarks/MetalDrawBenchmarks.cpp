// The Metal device's render pipeline cache: a hit of GetRenderPipelineState against building the
// state of the same key through CreateRenderPipelineState each time (descriptor, functions, vertex
// descriptor and the layer's creation). Expected at least 20 times as fast. And per draw, a new world
// matrix written through BeforeDrawCall's path (the constant-buffer write, copied to a fresh layout
// because the last one was bound, and bound again) against memcpy of the same 128-byte layout and
// matrix into a ring. Expected within 3 times. Each pair is timed in alternating rounds (the calling
// thread's processor time) and its goal reads the median of the round pairs' ratios: the ratio of
// the best repetitions of each, measured apart (the hits' fifteen took 6 ms in all), swung 1.7x
// between two runs of a loaded machine. The pipeline rounds are 20,000 hits against 1,000 states
// built, a few milliseconds each, compared per state, for at least five seconds.
//
// Where a draw's time goes (about 110 to 190 ns against 10 to 12 ns for the ring): about half is
// BeforeDrawCall, mostly the copy on write of the constant-buffer layout (the bound layout is never
// written again, so a changed matrix copies the whole layout, which the ring does too) and its bind
// at the new offset through the recording layer, which checks the call and keeps a record line under
// a lock for every offset; the rest is the frame's end and start in each round (the pass, its texture
// bindings and the submit), spread over its 2,000 draws.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Benchmarks/AlternatingRounds.h"
#include "Benchmarks/MetalBenchmarkSupport.h"
#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalGpuProgram.h"
#include "Runtime/GfxDevice/Metal/MetalServices.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
    mtl::DeviceRef s_Device;
    GpuProgramMetal* s_Vertex = nullptr;
    GpuProgramMetal* s_Fragment = nullptr;
    metal::PipeKey s_Key;

    mtl::DeviceRef BenchmarkDevice() { return s_Device; }

    const int kHitsPerRound = 20000;
    const int kBuildsPerRound = 1000;

    // The processor seconds per state of a round of cache hits; not measured where the cache gave none.
    double PipelineCacheHits()
    {
        const double start = RoundClockSeconds(RoundClock::kThreadProcessor);
        bool all = true;
        for (int i = 0; i < kHitsPerRound; ++i)
        {
            const mtl::RenderPipelineState* state = metal::GetRenderPipelineState(*s_Vertex, s_Key).get();
            benchmark::DoNotOptimize(state);
            all = all && state != nullptr;
        }
        const double end = RoundClockSeconds(RoundClock::kThreadProcessor);
        return all ? (end - start) / kHitsPerRound : kNotMeasured;
    }

    // The processor seconds per state of a round of states built each time.
    double PipelineBuiltEachTime()
    {
        const double start = RoundClockSeconds(RoundClock::kThreadProcessor);
        bool all = true;
        for (int i = 0; i < kBuildsPerRound; ++i)
        {
            const mtl::RenderPipelineStateRef state = metal::CreateRenderPipelineState(s_Key);
            benchmark::DoNotOptimize(state.get());
            all = all && state != nullptr;
        }
        const double end = RoundClockSeconds(RoundClock::kThreadProcessor);
        return all ? (end - start) / kBuildsPerRound : kNotMeasured;
    }

    GfxDeviceMetal* s_Gfx = nullptr;
    RenderTargetSetup s_Target;
    GpuProgram* s_Programs[kShaderStageCount] = {};
    const GpuProgramParameters* s_Descriptions[kShaderStageCount] = {};
    const int kDraws = 2000;

    constexpr int kFramesPerRound = 5;

    bool WorldMatrixThroughBeforeDrawCall()
    {
        Matrix4x4f world;
        world.SetIdentity();
        for (int frame = 0; frame < kFramesPerRound; ++frame)
        {
            for (int i = 0; i < kDraws; ++i)
            {
                world.m_Data[12] = (float)i;
                s_Gfx->SetWorldMatrix(world);
                s_Gfx->BeforeDrawCall();
            }
            // A frame's end and the next one's start as the present runs them: the pass closed, the
            // submit with its
            // completion handler (which frees the frame's scratch memory for reuse), then the new
            // frame's allocators, targets and programs.
            s_Gfx->CloseLastPassOfFrame();
            s_Gfx->EndMetalFrame();
            s_Gfx->BeginMetalFrame(&GetDefaultBackBufferColor(), &GetDefaultBackBufferDepth());
            s_Gfx->SetRenderTargets(s_Target);
            s_Gfx->SetShadersThreadable(s_Programs, s_Descriptions, nullptr);
        }
        return true;
    }

    std::vector<uint8_t> s_Ring((size_t)kDraws * 128 + 128);

    bool WorldMatrixMemcpyRing()
    {
        Matrix4x4f world;
        world.SetIdentity();
        uint8_t layout[128] = {};
        for (int frame = 0; frame < kFramesPerRound; ++frame)
        {
            for (int i = 0; i < kDraws; ++i)
            {
                world.m_Data[12] = (float)i;
                uint8_t* slot = s_Ring.data() + (size_t)i * 128;
                std::memcpy(slot, layout, 128);
                std::memcpy(slot, world.m_Data, 64);
                std::memcpy(layout, slot, 128);
                benchmark::DoNotOptimize(slot);
            }
        }
        return true;
    }
}

int main()
{
    InitializeShaderPropertyNames();
    InitializeGraphicsCaps();
    TextureIdMap::Create();
    s_Device = std::make_shared<mtl::Device>();
    MetalServices services;
    services.getMetalDevice = &BenchmarkDevice;
    InstallMetalServices(services);
    GfxDeviceMetal* device = static_cast<GfxDeviceMetal*>(CreateGfxDeviceMetal());
    if (device == nullptr)
    {
        printf("no Metal device over the layer: nothing to measure\n");
        ReportGoal("render pipeline state", kNotMeasured, 20.0, GoalBound::kAtLeast);
        return ReportUnmeasured("world matrix per draw", 3.0, GoalBound::kAtMost);
    }
    const char* vertexSource = "vertex float4 vmain(uint vid [[vertex_id]]) { return float4(0.0); }\n";
    const char* fragmentSource = "fragment half4 fmain() { return half4(1.0); }\n";
    s_Vertex = VELTO_NEW(GpuProgramMetal, kMemGfxDevice);
    s_Fragment = VELTO_NEW(GpuProgramMetal, kMemGfxDevice);
    (void)s_Vertex->CreateFromSource(1, vertexSource, std::strlen(vertexSource), "vmain");
    (void)s_Fragment->CreateFromSource(2, fragmentSource, std::strlen(fragmentSource), "fmain");
    metal::FormatSignature set;
    std::memset(&set, 0, sizeof(set));
    set.colorFormats[0] = mtl::kPixelFormatBGRA8Unorm;
    set.depthFormat = mtl::kPixelFormatDepth32Float;
    set.sampleCount = 1;
    set.colorCount = 1;
    s_Key = metal::MakeEmptyPipeKey();
    s_Key.vertexProgram = s_Vertex;
    s_Key.fragmentProgram = s_Fragment;
    s_Key.blendState = reinterpret_cast<const metal::BlendState*>(device->CreateBlendState(GfxBlendState()));
    s_Key.renderTargetSet = device->AddFormatSet(set);

    // A vertex stage whose constant buffer "VGlobals" (128 bytes, bind index 0) holds the world matrix.
    MetalServices withQueue = GetMetalServices();
    static mtl::CommandQueueRef s_Queue = s_Device->NewCommandQueue();
    withQueue.mainDisplayCommandQueue = [] { return s_Queue; };
    InstallMetalServices(withQueue);
    s_Gfx = device;
    static GpuProgramParameters s_Parameters;
    GpuProgramParameters::ConstantBuffer globals;
    globals.nameID = ShaderPropertyNameToID("VGlobals");
    globals.size = 128;
    globals.bindIndex = 0;
    globals.kind = GpuProgramParameters::kConstantBufferOrdinary;
    s_Parameters.m_ConstantBuffers.push_back(globals);
    s_Parameters.AddMatrixParameter("velto_ObjectToWorld", 0, 0, 0, 4, 4, 0, (1 << 16) | 0xFFFF, nullptr);
    s_Parameters.FinishParameters();
    s_Programs[0] = s_Vertex;
    s_Programs[1] = s_Fragment;
    s_Descriptions[0] = &s_Parameters;
    device->BeginMetalFrame(&GetDefaultBackBufferColor(), &GetDefaultBackBufferDepth());
    RenderSurfaceBase* color = device->CreateRenderColorSurface(device->CreateTextureID(), 64, 64, 1, 1, 2, 0, 0);
    RenderSurfaceBase* depth = device->CreateRenderDepthSurface(TextureID(), 64, 64, 1, 1, 2, 0, 0);
    s_Target.color[0] = color;
    s_Target.depth = depth;
    s_Target.colorCount = 1;
    s_Target.cubemapFace = -1;
    device->SetRenderTargets(s_Target);
    device->SetShadersThreadable(s_Programs, s_Descriptions, nullptr);

    const AlternatingPlan pipelinePlan{.roundsPerBlock = 200, .minSeconds = 5.0, .maxSeconds = 30.0, .steady = 1.1};
    const AlternatingResult pipeline = TimeAlternatingRoundsTimedBySides(&PipelineBuiltEachTime, &PipelineCacheHits, pipelinePlan);
    PrintAlternatingRounds("render pipeline states built each time against cache hits, per state (1,000 built or 20,000 hits a round)", pipeline);
    PrintMetalRatioOf("render pipeline state", 1.0 / pipeline.secondSeconds, "a cache hit", 1.0 / pipeline.firstSeconds, "built each time", pipeline.ratio,
                      20.0, false);
    const AlternatingResult world = TimeAlternatingRounds(&WorldMatrixThroughBeforeDrawCall, &WorldMatrixMemcpyRing, RoundClock::kThreadProcessor);
    PrintAlternatingRounds("world matrix per draw through BeforeDrawCall against memcpy into a ring, five frames of 2,000 draws a round", world);
    if (std::isfinite(world.ratio))
        std::printf("world matrix per draw: %.1f ns through BeforeDrawCall, %.1f ns by memcpy into a ring: the time through BeforeDrawCall is %.2fx the "
                    "time by memcpy into a ring\n",
                    1e9 * world.firstSeconds / (kFramesPerRound * kDraws), 1e9 * world.secondSeconds / (kFramesPerRound * kDraws), world.ratio);
    ReportGoal("world matrix per draw", world.ratio, 3.0, GoalBound::kAtMost);
    device->SetShadersThreadable(nullptr, nullptr, nullptr);
    device->FinishRendering();
    device->DestroyRenderSurface(color);
    device->DestroyRenderSurface(depth);
    VELTO_DELETE(s_Vertex, kMemGfxDevice);
    VELTO_DELETE(s_Fragment, kMemGfxDevice);
    VELTO_DELETE(device, kMemGfxDevice);
    TextureIdMap::Destroy();
    s_Device.reset();
    return 0;
}
