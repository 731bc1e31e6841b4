// The Metal device's render pipeline cache: a hit of GetRenderPipelineState against building the
// state of the same key through CreateRenderPipelineState each time (descriptor, functions, vertex
// descriptor and the layer's creation). Expected at least 20 times as fast.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "Benchmarks/BestRateReporter.h"
#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalGpuProgram.h"
#include "Runtime/GfxDevice/Metal/MetalServices.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
    const int kLookups = 10000;
    mtl::DeviceRef s_Device;
    GpuProgramMetal* s_Vertex = nullptr;
    GpuProgramMetal* s_Fragment = nullptr;
    metal::PipeKey s_Key;

    mtl::DeviceRef BenchmarkDevice() { return s_Device; }

    void BM_PipelineCacheHits(benchmark::State& state)
    {
        (void)metal::GetRenderPipelineState(*s_Vertex, s_Key);
        for (auto _ : state)
        {
            for (int i = 0; i < kLookups; ++i)
                benchmark::DoNotOptimize(metal::GetRenderPipelineState(*s_Vertex, s_Key).get());
        }
        state.SetItemsProcessed(state.iterations() * kLookups);
    }
    BENCHMARK(BM_PipelineCacheHits)->Iterations(5)->Repetitions(3);

    void BM_PipelineBuiltEachTime(benchmark::State& state)
    {
        for (auto _ : state)
        {
            for (int i = 0; i < kLookups; ++i)
                benchmark::DoNotOptimize(metal::CreateRenderPipelineState(s_Key).get());
        }
        state.SetItemsProcessed(state.iterations() * kLookups);
    }
    BENCHMARK(BM_PipelineBuiltEachTime)->Iterations(5)->Repetitions(3);
}

int main(int argc, char** argv)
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
        return 1;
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

    benchmark::Initialize(&argc, argv);
    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double hits = reporter.BestRate("BM_PipelineCacheHits");
    const double built = reporter.BestRate("BM_PipelineBuiltEachTime");
    if (hits > 0 && built > 0)
    {
        const double ratio = hits / built;
        printf("render pipeline state: %.1f ns a cache hit, %.1f ns built each time: the cache is %.1fx as fast%s\n", 1e9 / hits, 1e9 / built, ratio,
               ratio >= 20.0 ? "" : " (below the expected 20x)");
    }
    VELTO_DELETE(s_Vertex, kMemGfxDevice);
    VELTO_DELETE(s_Fragment, kMemGfxDevice);
    VELTO_DELETE(device, kMemGfxDevice);
    TextureIdMap::Destroy();
    s_Device.reset();
    return 0;
}
