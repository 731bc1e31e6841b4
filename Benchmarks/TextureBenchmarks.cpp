// Texture upload on a real headless ES context: a 1024 x 1024 RGBA32 texture with its 11 mip levels
// through Texture2D::UploadTexture, against the same 11 levels given to glTexImage2D directly through
// the entry table. Both finish the context after each upload. The ratio of the best rates is printed;
// the texture's path is expected within 1.2 times the direct one.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/HeadlessGLESDevice.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "Platform/EGL/EGLShell.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    constexpr int kSize = 1024;
    constexpr int kLevels = 11;
    GfxDeviceGLES* s_Device = nullptr;
    Texture2D* s_Texture = nullptr;

    class TextureBenchmarkEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override { ProvideTextureClassImplementations(); }
    };

    void Finish()
    {
        reinterpret_cast<PFNGLFINISHPROC>(s_Device->GetApi().GetEntry(kGL_glFinish))();
    }

    void BM_Texture2DUploadTexture(benchmark::State& state)
    {
        for (auto _ : state)
        {
            s_Texture->UploadTexture();
            Finish();
        }
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_Texture2DUploadTexture)->Iterations(20)->Repetitions(9);

    void BM_TexImage2DDirect(benchmark::State& state)
    {
        ApiGLES& api = s_Device->GetApi();
        auto genTextures = reinterpret_cast<PFNGLGENTEXTURESPROC>(api.GetEntry(kGL_glGenTextures));
        auto bindTexture = reinterpret_cast<PFNGLBINDTEXTUREPROC>(api.GetEntry(kGL_glBindTexture));
        auto texImage2D = reinterpret_cast<PFNGLTEXIMAGE2DPROC>(api.GetEntry(kGL_glTexImage2D));
        auto deleteTextures = reinterpret_cast<PFNGLDELETETEXTURESPROC>(api.GetEntry(kGL_glDeleteTextures));
        auto activeTexture = reinterpret_cast<PFNGLACTIVETEXTUREPROC>(api.GetEntry(kGL_glActiveTexture));
        const uint8_t* pixels = s_Texture->GetImageData()->GetData();
        // A unit of its own, so that the device's cache of what its units hold stays true.
        activeTexture(GL_TEXTURE7);
        GLuint name = 0;
        genTextures(1, &name);
        for (auto _ : state)
        {
            bindTexture(GL_TEXTURE_2D, name);
            const uint8_t* level = pixels;
            for (int mip = 0; mip < kLevels; ++mip)
            {
                const int size = std::max(kSize >> mip, 1);
                texImage2D(GL_TEXTURE_2D, mip, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, level);
                level += size_t(size) * size_t(size) * 4;
            }
            Finish();
        }
        deleteTextures(1, &name);
        activeTexture(GL_TEXTURE0);
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_TexImage2DDirect)->Iterations(20)->Repetitions(9);
}

int main(int argc, char** argv)
{
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    TextureBenchmarkEnvironment environment;
    environment.SetUp();
    InstallEGLLayer();
    GfxDevice* device = CreateHeadlessGLESDevice();
    if (device == nullptr)
        return 1;
    TextureIdMap::Create();  // the device keeps its texture records in the id map, as the engine's device start makes it
    s_Device = static_cast<GfxDeviceGLES*>(device);
    SetRealGfxDevice(device);

    s_Texture = CreateObjectOfType<Texture2D>();
    s_Texture->Reset();
    if (!s_Texture->InitTexture(kSize, kSize, kTexFormatRGBA32, Texture2D::kMipmapMask) || s_Texture->CountDataMipmaps() != kLevels)
    {
        printf("the 1024 x 1024 texture with 11 levels could not be made\n");
        return 1;
    }
    SharedTextureData* data = s_Texture->GetImageData();
    for (uint64_t i = 0; i < data->GetDataSize(); ++i)
        data->GetData()[i] = uint8_t(i * 7);

    BestRateReporter reporter;
    RunInterleavedBenchmarks(argc, argv, reporter);

    const double texture = reporter.BestRate("BM_Texture2DUploadTexture");
    const double direct = reporter.BestRate("BM_TexImage2DDirect");
    const double ratio = MeasuredRatio(direct, texture);
    if (std::isfinite(ratio))
    {
        printf("1024 x 1024 RGBA32 with 11 levels: %.3f ms through Texture2D::UploadTexture, %.3f ms through glTexImage2D: %.2fx the direct time\n",
               1e3 / texture, 1e3 / direct, ratio);
    }
    ReportGoal("Texture", ratio, 1.2, GoalBound::kAtMost);
    DeleteEngineObject(s_Texture);
    s_Texture = nullptr;
    SetRealGfxDevice(nullptr);
    s_Device = nullptr;
    DestroyHeadlessGLESDevice(device);
    TextureIdMap::Destroy();
    environment.TearDown();
    return 0;
}
