// Temporary render textures on a real headless ES context: eight 512 x 512 textures with a depth
// buffer taken from the pool and given back each frame (with the frame's collection), against
// creating and releasing the same eight render textures each frame, nine repetitions of each,
// interleaved. The ratio of the median rates is printed (the best ones swung 2.9x between two runs
// of a loaded machine); the pool is expected at least 10 times faster.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/HeadlessGLESDevice.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "Platform/EGL/EGLShell.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

void InstallImageLayer();

namespace
{
    constexpr int kTexturesPerFrame = 8;
    constexpr int kSize = 512;

    class RenderTextureBenchmarkEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ProvideTextureClassImplementations();
            ProvideRenderTextureClassImplementation();
        }
    };

    RenderTextureDescriptor FrameDescriptor()
    {
        RenderTextureDescriptor desc;
        desc.width = kSize;
        desc.height = kSize;
        desc.depthFormat = 2;
        return desc;
    }

    void BM_PooledTemporaries(benchmark::State& state)
    {
        RenderBufferManager& pool = *GetRenderBufferManager();
        RenderTexture* textures[kTexturesPerFrame] = {};
        for (auto _ : state)
        {
            for (RenderTexture*& texture : textures)
            {
                RenderTextureDescriptor desc = FrameDescriptor();
                texture = pool.GetTempBufferWithDesc(desc);
            }
            for (RenderTexture* texture : textures)
                pool.ReleaseTempBuffer(texture);
            pool.GarbageCollect(15);
        }
        state.SetItemsProcessed(state.iterations() * kTexturesPerFrame);
    }
    BENCHMARK(BM_PooledTemporaries)->Iterations(50)->Repetitions(9);

    void BM_CreateAndRelease(benchmark::State& state)
    {
        RenderTexture* textures[kTexturesPerFrame] = {};
        for (RenderTexture*& texture : textures)
        {
            texture = CreateObjectOfType<RenderTexture>();
            texture->SetRenderTextureDesc(FrameDescriptor());
            texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
        }
        for (auto _ : state)
        {
            for (RenderTexture* texture : textures)
                (void)texture->Create();
            for (RenderTexture* texture : textures)
                texture->Release();
        }
        for (RenderTexture* texture : textures)
            DeleteEngineObject(texture);
        state.SetItemsProcessed(state.iterations() * kTexturesPerFrame);
    }
    BENCHMARK(BM_CreateAndRelease)->Iterations(50)->Repetitions(9);
}

int main(int argc, char** argv)
{
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    RenderTextureBenchmarkEnvironment environment;
    environment.SetUp();
    InstallEGLLayer();
    InstallImageLayer();
    GfxDevice* device = CreateHeadlessGLESDevice();
    if (device == nullptr)
        return 1;
    TextureIdMap::Create();
    SetRealGfxDevice(device);
    RenderTexture::InitializeSurfaceMap();
    CreateRenderBufferManager();
    {
        RenderTextureDescriptor desc = FrameDescriptor();
        RenderTexture* probe = GetRenderBufferManager()->GetTempBufferWithDesc(desc);
        if (probe == nullptr || !probe->IsCreated())
        {
            printf("a 512 x 512 render texture with depth could not be made\n");
            return 1;
        }
        GetRenderBufferManager()->ReleaseTempBuffer(probe);
    }

    BestRateReporter reporter;
    RunInterleavedBenchmarks(argc, argv, reporter);

    const double pooled = reporter.MedianRate("BM_PooledTemporaries");
    const double created = reporter.MedianRate("BM_CreateAndRelease");
    const double ratio = MeasuredRatio(pooled, created);
    if (std::isfinite(ratio))
    {
        printf("eight 512 x 512 render textures with depth a frame: %.3f ms from the pool, %.3f ms created and released: %.1fx faster\n",
               1e3 * kTexturesPerFrame / pooled, 1e3 * kTexturesPerFrame / created, ratio);
    }
    ReportGoal("RenderTexturePool", ratio, 10.0, GoalBound::kAtLeast);
    GetRenderBufferManager()->Cleanup();
    DestroyRenderBufferManager();
    RenderTexture::CleanupSurfaceMap();
    SetRealGfxDevice(nullptr);
    DestroyHeadlessGLESDevice(device);
    TextureIdMap::Destroy();
    environment.TearDown();
    return 0;
}
