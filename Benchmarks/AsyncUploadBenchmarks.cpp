// Streamed texture loading on a real headless ES context: 32 non-readable 1024 x 1024 RGBA32
// textures whose pixels lie in one resource file, queued as a scene load queues them and uploaded by
// the per-frame upload steps (2 ms slice, 4 MB buffer) until all are on the device, against reading
// the same bytes with one pread each and giving them to Texture::UploadTexture2DData directly. Both
// finish the context after each round, after two unmeasured rounds of each. The ratio of the best
// rates and the longest upload step of the streamed rounds are printed, with the number of textures
// that step uploaded: one texture's upload is never divided, so a single upload that takes longer
// than the slice makes its step as long. The goal reads the frame time a step that uploads adds, the
// 90th percentile over all streamed steps that uploaded (640 of them), within the 2 ms slice. A step
// that starts another upload after its slice has run out, or a slower upload path, misses it. The
// share of steps of 1.5 ms or more is printed beside it. Each streamed upload allocates the
// texture's storage afresh (ApiGLES::AllocateTextureStorage, the reload's full upload), which the
// driver zeroes; the direct uploads write into the storage they have. With the engine's heap giving
// blocks of 128 KB and more mappings of their own, each 4 MB storage is faulted in as it is zeroed
// (96 % of the run's page faults): every streamed step takes 2.1 to 2.3 ms. While the heap recycled
// the last round's storage, a step took 0.4 ms and 3 to 7 % of them 2 to 3 ms, so a median of
// rounds' longest steps swung from 1.85 to 3.68 ms between two runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/HeadlessGLESDevice.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "Platform/EGL/EGLShell.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/AsyncUploadManager.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

void InstallImageLayer();
void InstallTexturesLayer();

namespace
{
    constexpr int kTextureCount = 32;
    constexpr int kSize = 1024;
    constexpr uint64_t kTextureBytes = uint64_t(kSize) * kSize * 4;
    GfxDeviceGLES* s_Device = nullptr;
    std::vector<Texture2D*> s_Textures;
    std::string s_ResourcePath;
    double s_LongestStepMs = 0;
    // Each streamed step that uploaded, and each direct texture's read and upload, in ms.
    std::vector<double> s_UploadStepsMs;
    std::vector<double> s_DirectUploadsMs;
    // The textures the longest step uploaded: the loop checks its slice between commands only, so a
    // step that holds one upload can last no less than that texture's whole upload (on the headless
    // ES context mostly the driver's zeroing of the storage each streamed upload makes afresh).
    uint32_t s_LongestStepUploads = 0;

    class AsyncUploadBenchmarkEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override { ProvideTextureClassImplementations(); }
    };

    void Finish() { reinterpret_cast<PFNGLFINISHPROC>(s_Device->GetApi().GetEntry(kGL_glFinish))(); }

    // One streamed round: every texture queued again and the upload steps run until all are on the
    // device, the time of each step that uploaded kept in `stepsMs`.
    void StreamRound(std::vector<double>& stepsMs)
    {
        AsyncUploadManager& manager = *GetAsyncUploadManager();
        for (Texture2D* texture : s_Textures)
            texture->AfterReload();
        for (;;)
        {
            const auto start = std::chrono::steady_clock::now();
            const uint32_t completedBefore = manager.GetCompletedCount(), queued = manager.GetQueuedCount();
            s_Device->AsyncUploadProcess(2, 4, 0);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            // The step that completes the queue sets the counts back to zero.
            const uint32_t completedAfter = manager.GetCompletedCount();
            const uint32_t uploads = completedAfter >= completedBefore ? completedAfter - completedBefore : queued - completedBefore;
            if (uploads > 0)
                stepsMs.push_back(ms);
            if (ms > s_LongestStepMs)
            {
                s_LongestStepMs = ms;
                s_LongestStepUploads = uploads;
            }
            if (manager.GetQueuedCount() == 0 || manager.GetCompletedCount() == manager.GetQueuedCount())
                break;
        }
        // The step after the last upload frees the idle buffer, as the next frame would.
        s_Device->AsyncUploadProcess(2, 4, 0);
        Finish();
    }

    void BM_StreamedAsyncUpload(benchmark::State& state)
    {
        for (auto _ : state)
            StreamRound(s_UploadStepsMs);
        state.SetItemsProcessed(state.iterations() * kTextureCount);
    }
    BENCHMARK(BM_StreamedAsyncUpload)->Iterations(2)->Repetitions(10)->Unit(benchmark::kMillisecond);

    // One direct round: each texture's bytes read with one pread and uploaded, each read and upload
    // timed into `uploadsMs`. False when a read comes back short.
    bool DirectRound(std::vector<double>& uploadsMs)
    {
        std::vector<uint8_t> bytes(kTextureBytes);
        const int file = open(s_ResourcePath.c_str(), O_RDONLY);
        bool whole = file >= 0;
        for (int i = 0; whole && i < kTextureCount; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            if (pread(file, bytes.data(), kTextureBytes, off_t(uint64_t(i) * kTextureBytes)) != ssize_t(kTextureBytes))
                whole = false;
            TextureUploadRequest request;
            request.textureID = s_Textures[size_t(i)]->GetMainTextureID();
            request.data = bytes.data();
            request.dataSize = kTextureBytes;
            request.width = kSize;
            request.height = kSize;
            request.format = kTexFormatRGBA32;
            request.uploadFlags = 1;
            request.device = s_Device;
            (void)Texture::UploadTexture2DData(request);
            uploadsMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        Finish();
        if (file >= 0)
            close(file);
        return whole;
    }

    void BM_ReadAndUploadDirect(benchmark::State& state)
    {
        for (auto _ : state)
            if (!DirectRound(s_DirectUploadsMs))
                state.SkipWithError("the resource file read short");
        state.SetItemsProcessed(state.iterations() * kTextureCount);
    }
    BENCHMARK(BM_ReadAndUploadDirect)->Iterations(2)->Repetitions(10)->Unit(benchmark::kMillisecond);

    double SlowShare(const std::vector<double>& values, double ms)
    {
        return values.empty() ? 0 : double(std::count_if(values.begin(), values.end(), [ms](double v) { return v >= ms; })) / double(values.size());
    }

    // The resource file of all 32 textures' pixels, and the textures that refer to it.
    bool MakeStreamedTextures()
    {
        char folder[] = "/tmp/velto-stream-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            return false;
        s_ResourcePath = std::string(folder) + "/sharedassets0.resS";
        FILE* out = fopen(s_ResourcePath.c_str(), "wb");
        if (out == nullptr)
            return false;
        std::vector<uint8_t> pixels(kTextureBytes);
        for (int i = 0; i < kTextureCount; ++i)
        {
            for (uint64_t b = 0; b < kTextureBytes; ++b)
                pixels[b] = uint8_t(b * 7 + uint64_t(i) * 31);
            fwrite(pixels.data(), 1, pixels.size(), out);
            Texture2D* texture = CreateObjectOfType<Texture2D>();
            texture->Reset();
            if (!texture->InitTexture(kSize, kSize, kTexFormatRGBA32, 0))
                return false;
            texture->SetIsReadable(false);
            texture->ReleaseImageDataAndDeviceTextures();
            texture->GetStreamData().path = s_ResourcePath.c_str();
            texture->GetStreamData().offset = uint64_t(i) * kTextureBytes;
            texture->GetStreamData().size = uint32_t(kTextureBytes);
            s_Textures.push_back(texture);
        }
        fclose(out);
        return true;
    }
}

int main(int argc, char** argv)
{
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    AsyncUploadBenchmarkEnvironment environment;
    environment.SetUp();
    InstallEGLLayer();
    InstallImageLayer();
    InstallTexturesLayer();
    GfxDevice* device = CreateHeadlessGLESDevice();
    if (device == nullptr)
        return 1;
    TextureIdMap::Create();
    s_Device = static_cast<GfxDeviceGLES*>(device);
    SetRealGfxDevice(device);
    CreateFileSystem();
    CreateAsyncReadManager();
    CreateAsyncUploadManager();
    if (!MakeStreamedTextures())
    {
        printf("the resource file of 32 textures could not be written\n");
        return 1;
    }

    // Two rounds of each path before any is measured: the first rounds pay for the driver's first
    // storage of 32 textures and the heap's first pages (151 and 53 ms a streamed round against 12
    // once warm), which no later frame pays again.
    std::vector<double> warmStepsMs, warmUploadsMs;
    for (int round = 0; round < 2; ++round)
    {
        StreamRound(warmStepsMs);
        (void)DirectRound(warmUploadsMs);
    }
    s_LongestStepMs = 0;
    s_LongestStepUploads = 0;

    BestRateReporter reporter;
    RunInterleavedBenchmarks(argc, argv, reporter);

    const double streamed = reporter.BestRate("BM_StreamedAsyncUpload");
    const double direct = reporter.BestRate("BM_ReadAndUploadDirect");
    if (streamed > 0 && direct > 0)
    {
        printf("32 streamed 1024 x 1024 RGBA32 textures: %.1f ms through the time-sliced upload, %.1f ms read and uploaded directly: "
               "%.2fx the direct time; the longest upload step %.2f ms (2 ms slice)\n",
               1e3 * kTextureCount / streamed, 1e3 * kTextureCount / direct, direct / streamed, s_LongestStepMs);
        printf("the longest step uploaded %u texture%s (a texture's upload is never cut by the slice)\n", s_LongestStepUploads,
               s_LongestStepUploads == 1 ? "" : "s");
        const double oneUpload = MedianOf(s_DirectUploadsMs), step = PercentileOf(s_UploadStepsMs, 0.9);
        printf("a step that uploads %.2f ms (the 90th percentile of %zu), the median %.2f ms; one texture read and uploaded directly %.2f ms "
               "(the median of %zu); %.1f %% of the steps that upload take 1.5 ms or more\n",
               step, s_UploadStepsMs.size(), MedianOf(s_UploadStepsMs), oneUpload, s_DirectUploadsMs.size(),
               100.0 * SlowShare(s_UploadStepsMs, 1.5));
        ReportGoal("AsyncUpload, a step that uploads (the 90th percentile), ms", step > 0 ? step : kNotMeasured, 2.0, GoalBound::kAtMost);
    }
    for (Texture2D* texture : s_Textures)
        DeleteEngineObject(texture);
    s_Textures.clear();
    DestroyAsyncUploadManager();
    DestroyAsyncReadManager();
    DestroyFileSystem();
    unlink(s_ResourcePath.c_str());
    rmdir(s_ResourcePath.substr(0, s_ResourcePath.rfind('/')).c_str());
    SetRealGfxDevice(nullptr);
    s_Device = nullptr;
    DestroyHeadlessGLESDevice(device);
    TextureIdMap::Destroy();
    environment.TearDown();
    return 0;
}
