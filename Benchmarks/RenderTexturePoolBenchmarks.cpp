// Temporary render textures on a real headless ES context: eight 512 x 512 textures with a depth
// buffer taken from the pool and given back each frame (with the frame's collection), against
// creating and releasing the same eight render textures each frame. The two are timed in
// alternating rounds of ten frames each (the calling thread's processor time) and the ratio is the
// median of the round pairs' own (the median rates of nine interleaved repetitions of each, measured
// apart, swung between two runs of a loaded machine); the pool is expected at least 10 times faster.
// The C heap's thresholds are fixed first: left to glibc's own choice, which moves with a process's
// first frees, the textures' megabyte allocations came from fresh pages (each one faulted in) in
// some runs and from reused heap memory in others, creating took 1.2 to 4.2 ms a frame and the
// figure swung 3x between two runs; fixed, every run creates from reused memory (about 1 ms a
// frame), the cheaper baseline.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <malloc.h>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/AlternatingRounds.h"
#include "Benchmarks/HeadlessGLESDevice.h"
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

    constexpr int kFramesPerRound = 10;

    bool PooledRound()
    {
        RenderBufferManager& pool = *GetRenderBufferManager();
        RenderTexture* textures[kTexturesPerFrame] = {};
        bool made = true;
        for (int frame = 0; frame < kFramesPerRound; ++frame)
        {
            for (RenderTexture*& texture : textures)
            {
                RenderTextureDescriptor desc = FrameDescriptor();
                texture = pool.GetTempBufferWithDesc(desc);
                made = made && texture != nullptr;
            }
            for (RenderTexture* texture : textures)
                pool.ReleaseTempBuffer(texture);
            pool.GarbageCollect(15);
        }
        return made;
    }

    RenderTexture* g_Created[kTexturesPerFrame] = {};

    bool CreateAndReleaseRound()
    {
        bool made = true;
        for (int frame = 0; frame < kFramesPerRound; ++frame)
        {
            for (RenderTexture* texture : g_Created)
                made = texture->Create() && made;
            for (RenderTexture* texture : g_Created)
                texture->Release();
        }
        return made;
    }
}

int main()
{
    (void)mallopt(M_MMAP_THRESHOLD, 32 << 20);
    (void)mallopt(M_TRIM_THRESHOLD, 1 << 30);
    if (!StartEngine(EngineStartProfile::kCore))
        return ReportUnmeasured("RenderTexturePool", 10.0, GoalBound::kAtLeast);
    RenderTextureBenchmarkEnvironment environment;
    environment.SetUp();
    InstallEGLLayer();
    InstallImageLayer();
    GfxDevice* device = CreateHeadlessGLESDevice();
    if (device == nullptr)
        return ReportUnmeasured("RenderTexturePool", 10.0, GoalBound::kAtLeast);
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
            return ReportUnmeasured("RenderTexturePool", 10.0, GoalBound::kAtLeast);
        }
        GetRenderBufferManager()->ReleaseTempBuffer(probe);
    }

    for (RenderTexture*& texture : g_Created)
    {
        texture = CreateObjectOfType<RenderTexture>();
        texture->SetRenderTextureDesc(FrameDescriptor());
        texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
    }
    const AlternatingResult rounds = TimeAlternatingRounds(&CreateAndReleaseRound, &PooledRound, RoundClock::kThreadProcessor);
    for (RenderTexture* texture : g_Created)
        DeleteEngineObject(texture);
    PrintAlternatingRounds("creating and releasing against pooled temporaries, ten frames a round", rounds);
    const double ratio = rounds.ratio;
    if (std::isfinite(ratio))
    {
        printf("eight 512 x 512 render textures with depth a frame: %.3f ms from the pool, %.3f ms created and released: %.1fx faster\n",
               1e3 * rounds.secondSeconds / kFramesPerRound, 1e3 * rounds.firstSeconds / kFramesPerRound, ratio);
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
