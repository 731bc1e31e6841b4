// Texture upload on a real headless ES context: a 1024 x 1024 RGBA32 texture with its 11 mip levels
// through Texture2D::UploadTexture, against the same 11 levels given to glTexImage2D directly through
// the entry table. Both finish the context after each upload. The two are timed on the main thread's
// processor clock in alternating rounds (AlternatingRounds.h), one upload of each a round, so that a
// slow stretch of the shared machine falls on both; the goal reads the median of the round pairs'
// ratios: the texture's path is expected within 1.2 times the direct one.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "Benchmarks/AlternatingRounds.h"
#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/HeadlessGLESDevice.h"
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

    // One upload through the texture, finished: the main thread's processor time.
    bool TextureUpload()
    {
        s_Texture->UploadTexture();
        Finish();
        return true;
    }

    // The same 11 levels through glTexImage2D into a texture of the benchmark's own, on a unit of
    // its own, so that the device's cache of what its units hold stays true.
    class DirectUpload
    {
    public:
        DirectUpload()
        {
            ApiGLES& api = s_Device->GetApi();
            m_GenTextures = reinterpret_cast<PFNGLGENTEXTURESPROC>(api.GetEntry(kGL_glGenTextures));
            m_BindTexture = reinterpret_cast<PFNGLBINDTEXTUREPROC>(api.GetEntry(kGL_glBindTexture));
            m_TexImage2D = reinterpret_cast<PFNGLTEXIMAGE2DPROC>(api.GetEntry(kGL_glTexImage2D));
            m_DeleteTextures = reinterpret_cast<PFNGLDELETETEXTURESPROC>(api.GetEntry(kGL_glDeleteTextures));
            m_ActiveTexture = reinterpret_cast<PFNGLACTIVETEXTUREPROC>(api.GetEntry(kGL_glActiveTexture));
            m_GenTextures(1, &m_Name);
        }
        ~DirectUpload() { m_DeleteTextures(1, &m_Name); }
        DirectUpload(const DirectUpload&) = delete;
        DirectUpload& operator=(const DirectUpload&) = delete;

        bool operator()() const
        {
            m_ActiveTexture(GL_TEXTURE7);
            m_BindTexture(GL_TEXTURE_2D, m_Name);
            const uint8_t* level = s_Texture->GetImageData()->GetData();
            for (int mip = 0; mip < kLevels; ++mip)
            {
                const int size = std::max(kSize >> mip, 1);
                m_TexImage2D(GL_TEXTURE_2D, mip, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, level);
                level += size_t(size) * size_t(size) * 4;
            }
            Finish();
            m_ActiveTexture(GL_TEXTURE0);
            return true;
        }

    private:
        PFNGLGENTEXTURESPROC m_GenTextures = nullptr;
        PFNGLBINDTEXTUREPROC m_BindTexture = nullptr;
        PFNGLTEXIMAGE2DPROC m_TexImage2D = nullptr;
        PFNGLDELETETEXTURESPROC m_DeleteTextures = nullptr;
        PFNGLACTIVETEXTUREPROC m_ActiveTexture = nullptr;
        GLuint m_Name = 0;
    };
}

int main()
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

    // Uploads of 0.2 to 0.7 ms in blocks of 200 rounds, at least four seconds of them, more while the
    // last two blocks lie more than 1.1 times apart; the first uploads of each side (the driver's
    // first allocations of the levels) are left out.
    AlternatingResult rounds;
    {
        const DirectUpload direct;
        const AlternatingPlan plan{.warmUp = 20, .roundsPerBlock = 200, .minSeconds = 4.0, .maxSeconds = 10.0, .steady = 1.1};
        rounds = TimeAlternatingRounds(&TextureUpload, std::cref(direct), RoundClock::kThreadProcessor, plan);
    }
    PrintAlternatingRounds("1024 x 1024 RGBA32 with 11 levels through Texture2D::UploadTexture against glTexImage2D", rounds);
    const double ratio = rounds.ratio;
    if (std::isfinite(ratio))
    {
        printf("1024 x 1024 RGBA32 with 11 levels: %.3f ms through Texture2D::UploadTexture, %.3f ms through glTexImage2D (medians): %.2fx the direct "
               "time\n",
               1e3 * rounds.firstSeconds, 1e3 * rounds.secondSeconds, ratio);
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
