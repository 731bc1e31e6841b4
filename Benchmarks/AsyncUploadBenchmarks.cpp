// Streamed texture loading on a real headless ES context: 32 non-readable 1024 x 1024 RGBA32
// textures whose pixels lie in one resource file, queued as a scene load queues them and uploaded by
// the per-frame upload steps (2 ms slice, 4 MB buffer) until all are on the device, against reading
// the same bytes with one pread each and giving them to Texture::UploadTexture2DData directly. Both
// finish the context after each round. The ratio of the best rates and the longest upload step of
// the streamed rounds (the frame time the upload adds) are printed, with the number of textures that
// step uploaded: one texture's upload is never divided, so a single upload that takes longer than
// the slice makes its step as long (mostly the driver's fresh storage, zeroed and faulted in, for
// the device texture each upload deletes first). The goal reads what the slice governs: a step's
// time beyond the one upload it cannot divide, the median over the streamed rounds of each round's
// longest step less the median time of one texture read and uploaded directly, within the 2 ms
// slice. A step that starts another upload after its slice has run out, or a slower upload path,
// misses it.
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
    // Each streamed round's longest step, and each direct texture's read and upload, in ms.
    std::vector<double> s_RoundLongestStepsMs;
    std::vector<double> s_DirectUploadsMs;
    // The textures the longest step uploaded: the loop checks its slice between commands only, so a
    // step that holds one upload can last no less than that texture's whole upload (on the headless
    // ES context mostly the driver's fresh storage for the texture deleted before each upload).
    uint32_t s_LongestStepUploads = 0;

    class AsyncUploadBenchmarkEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override { ProvideTextureClassImplementations(); }
    };

    void Finish() { reinterpret_cast<PFNGLFINISHPROC>(s_Device->GetApi().GetEntry(kGL_glFinish))(); }

    void BM_StreamedAsyncUpload(benchmark::State& state)
    {
        AsyncUploadManager& manager = *GetAsyncUploadManager();
        for (auto _ : state)
        {
            for (Texture2D* texture : s_Textures)
                texture->AfterReload();
            double roundLongestMs = 0;
            for (;;)
            {
                const auto start = std::chrono::steady_clock::now();
                const uint32_t completedBefore = manager.GetCompletedCount();
                s_Device->AsyncUploadProcess(2, 4, 0);
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                roundLongestMs = std::max(roundLongestMs, ms);
                if (ms > s_LongestStepMs)
                {
                    s_LongestStepMs = ms;
                    s_LongestStepUploads = manager.GetCompletedCount() - completedBefore;
                }
                if (manager.GetQueuedCount() == 0 || manager.GetCompletedCount() == manager.GetQueuedCount())
                    break;
            }
            s_RoundLongestStepsMs.push_back(roundLongestMs);
            // The step after the last upload frees the idle buffer, as the next frame would.
            s_Device->AsyncUploadProcess(2, 4, 0);
            Finish();
        }
        state.SetItemsProcessed(state.iterations() * kTextureCount);
    }
    BENCHMARK(BM_StreamedAsyncUpload)->Iterations(2)->Repetitions(5)->Unit(benchmark::kMillisecond);

    void BM_ReadAndUploadDirect(benchmark::State& state)
    {
        std::vector<uint8_t> bytes(kTextureBytes);
        const int file = open(s_ResourcePath.c_str(), O_RDONLY);
        for (auto _ : state)
        {
            for (int i = 0; i < kTextureCount; ++i)
            {
                const auto start = std::chrono::steady_clock::now();
                if (pread(file, bytes.data(), kTextureBytes, off_t(uint64_t(i) * kTextureBytes)) != ssize_t(kTextureBytes))
                    state.SkipWithError("short read");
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
                s_DirectUploadsMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            }
            Finish();
        }
        close(file);
        state.SetItemsProcessed(state.iterations() * kTextureCount);
    }
    BENCHMARK(BM_ReadAndUploadDirect)->Iterations(2)->Repetitions(5)->Unit(benchmark::kMillisecond);

    // The resource file of all 32 textures' pixels, and the textures that refer to it.
    double MedianMs(std::vector<double> values)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        const size_t middle = values.size() / 2;
        return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }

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
        const double roundLongest = MedianMs(s_RoundLongestStepsMs), oneUpload = MedianMs(s_DirectUploadsMs);
        printf("a round's longest step %.2f ms (median of %zu rounds), one texture read and uploaded directly %.2f ms (median of %zu): "
               "%.2f ms beyond one undividable upload\n",
               roundLongest, s_RoundLongestStepsMs.size(), oneUpload, s_DirectUploadsMs.size(), roundLongest - oneUpload);
        ReportGoal("AsyncUpload, a step beyond its one upload, ms", roundLongest > 0 && oneUpload > 0 ? roundLongest - oneUpload : kNotMeasured, 2.0,
                   GoalBound::kAtMost);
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
