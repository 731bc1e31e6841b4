// The dynamic font texture on a real headless ES context: a glyph packed into the font's texture
// reads back from the device equal to FreeType's bitmap.
#include <gtest/gtest.h>
#include <vector>

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/FontEngine.h"
#include "Platform/EGL/EGLShell.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

// The layers' installers, as the player's start runs them.
void InstallImageLayer();
void InstallTexturesLayer();

using namespace TextRendering;

namespace
{
    class FontGLESEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            InitializeShaderPropertyNames();
            ProvideTextureClassImplementations();
            ProvideFontClassImplementation();
        }
        void ResetAfterTest() override { ResetGfxDeviceServices(); }
    };

    // The first channel of the texels of the texture attached to a new framebuffer, rows from the
    // bottom up; empty when the texture cannot be attached.
    std::vector<uint8_t> ReadThroughFramebuffer(ApiGLES& api, GLuint texture, int width, int height)
    {
        // ES has no call that reads a texture's texels directly, so the texture is attached to a
        // framebuffer and read from there. The entry points come from the device's own table and
        // are cast to their GL types.
        auto genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(api.GetEntry(kGL_glGenFramebuffers));
        auto bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(api.GetEntry(kGL_glBindFramebuffer));
        auto framebufferTexture2D = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(api.GetEntry(kGL_glFramebufferTexture2D));
        auto checkStatus = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(api.GetEntry(kGL_glCheckFramebufferStatus));
        auto readPixels = reinterpret_cast<PFNGLREADPIXELSPROC>(api.GetEntry(kGL_glReadPixels));
        auto deleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(api.GetEntry(kGL_glDeleteFramebuffers));
        GLuint framebuffer = 0;
        genFramebuffers(1, &framebuffer);
        bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        std::vector<uint8_t> first;
        // A texture whose format cannot be rendered to leaves the framebuffer incomplete. Nothing
        // is read then, and the empty result tells the caller to skip.
        if (checkStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        {
            std::vector<uint8_t> texels(size_t(width * height * 4), 0);
            // RGBA with unsigned bytes is a pair ES accepts for any normalized colour buffer,
            // whatever the texture's own format. Row 0 is the first row that was uploaded, so no
            // flip is needed later.
            readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            first.resize(size_t(width * height));
            // Keeps one byte in four: texel 5 comes from byte 20.
            for (size_t i = 0; i < first.size(); ++i)
                first[i] = texels[i * 4];
        }
        bindFramebuffer(GL_FRAMEBUFFER, 0);
        deleteFramebuffers(1, &framebuffer);
        return first;
    }
}

VELTO_TEST_ENVIRONMENT(FontGLESEnvironment);

// Runs the engine on a real GL device instead of the recording one. TearDown undoes SetUp in
// reverse, with the engine objects going first, while the device and the texture id map still
// exist.
class FontTextureGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallEGLLayer();
        InstallImageLayer();
        InstallTexturesLayer();
        InitializeGraphicsCaps();
        device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
        // The skip leaves SetUp at once and the test body does not run, but TearDown still does,
        // with a null device and no id map.
        if (device == nullptr)
            GTEST_SKIP() << "no headless OpenGL ES 3 context";
        TextureIdMap::Create();
        SetGfxDeviceForTests(device);  // the engine's device and the real one
    }
    void TearDown() override
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DeleteEngineObject(*it);
        // Without a device SetUp stopped before the id map was made, so there is nothing further
        // to undo.
        if (device == nullptr)
            return;
        SetGfxDeviceForTests(nullptr);
        VELTO_DELETE(device, kMemGfxDevice);
        ShutdownDisplayForGLES();
        TextureIdMap::Destroy();
    }

    GfxDevice* device = nullptr;
    std::vector<Object*> objects;
};

// Compares two paths to the same glyph: the texels that went through packing, upload and GL, and a
// fresh rasterisation with the same size, style and scale.
TEST_F(FontTextureGLESTest, APackedGlyphReadsBackAsFreeTypesBitmap)
{
    Texture2D* texture = CreateObjectOfType<Texture2D>();
    texture->Reset();
    objects.push_back(texture);
    Font* font = CreateObjectOfType<Font>();
    font->Reset();
    objects.push_back(font);
    FontState& state = font->GetState();
    state.m_ConvertCase = -2;
    font->SetFontSize(32);
    font->SetTexture(PPtr<Texture>(texture->GetInstanceID()));
    FILE* file = std::fopen("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb");
    ASSERT_NE(nullptr, file);
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (size_t read; (read = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + read);
    std::fclose(file);
    state.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
    // Awakened only after the size, texture and file data are set, as in FontTest::NewDynamicFont.
    font->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);

    const uint16_t text[] = {'R', 'g'};
    ASSERT_TRUE(EnsureCharactersInTexture(state, text, 2, 32, 0, nullptr, 0, 1.0f));
    ASSERT_TRUE(texture->IsUploaded());
    // The native pointer carries the GL texture name as a number, not an address.
    const GLuint name = GLuint(uintptr_t(device->GetNativeTexturePointer(texture->GetTextureID())));
    ASSERT_NE(0u, name);
    const std::vector<uint8_t> texels = ReadThroughFramebuffer(static_cast<GfxDeviceGLES*>(device)->GetApi(), name, 256, 256);
    if (texels.empty())
        GTEST_SKIP() << "this context cannot attach the font texture to a framebuffer";

    for (uint16_t code : text)
    {
        SCOPED_TRACE(char(code));
        int32_t width = 0, rows = 0, pitch = 0;
        Rectf vert;
        float advance = 0.0f;
        const uint8_t* bits = RasterizeGlyph(state, width, rows, pitch, vert, advance, code, 32, 1.0f, 0);
        ASSERT_NE(nullptr, bits);
        // The key repeats the request's size 32, style 0 and scale 1; any other value would name a
        // different glyph.
        const CharacterInfo* info = state.FindCharacter(state.MakeKey(code, 32, 0, nullptr, 1.0f));
        ASSERT_NE(nullptr, info);
        // The comparison below walks both images upright, so a glyph stored rotated could not be
        // matched.
        ASSERT_FALSE(info->flipped);
        const int p = state.m_CharacterPadding;
        // Turns uv back into texels; the added 0.5 rounds off float error, and the padding leads
        // from the packed rectangle to the glyph: 0.09375 * 256 is 24, then + p.
        const int x0 = int(info->uv.x * 256.0f + 0.5f) + p;
        // The uv height is negative, so y + height is the rectangle's first stored row: y =
        // 0.09375 with height -0.09375 gives row 0, then + p.
        const int y0 = int((info->uv.y + info->uv.height) * 256.0f + 0.5f) + p;
        // Counted rather than expected pixel by pixel, so a bad glyph gives one message with its
        // dimensions.
        int mismatches = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x)
                if (texels[size_t(y0 + y) * 256 + size_t(x0 + x)] != bits[size_t(y) * size_t(pitch) + size_t(x)])
                    ++mismatches;
        EXPECT_EQ(0, mismatches) << width << " x " << rows;
        // An empty bitmap would pass the comparison with no pixel looked at.
        EXPECT_GT(width * rows, 0);
    }
}
