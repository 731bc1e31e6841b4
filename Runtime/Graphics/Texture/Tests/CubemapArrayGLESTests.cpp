// Cube map arrays on a real headless ES context that has them: the engine's built-in grey cube
// array exists after the built-in textures are made, and every face of a created array reads back
// what was written into it.
#include <gtest/gtest.h>
#include <vector>

#include "Platform/EGL/EGLShell.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/CubemapArray.h"
#include "Runtime/Memory/MemoryMacros.h"

void InstallImageLayer();
void InstallTexturesLayer();

namespace
{
    // The texels of one layer (cube index x 6 + face) of a cube-array texture's top level.
    std::vector<uint8_t> CubeArrayReadLayer(ApiGLES& api, GLuint texture, int layer, int width)
    {
        auto genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(api.GetEntry(kGL_glGenFramebuffers));
        auto bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(api.GetEntry(kGL_glBindFramebuffer));
        auto framebufferTextureLayer = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURELAYERPROC>(api.GetEntry(kGL_glFramebufferTextureLayer));
        auto checkStatus = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(api.GetEntry(kGL_glCheckFramebufferStatus));
        auto readPixels = reinterpret_cast<PFNGLREADPIXELSPROC>(api.GetEntry(kGL_glReadPixels));
        auto deleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(api.GetEntry(kGL_glDeleteFramebuffers));
        GLuint framebuffer = 0;
        genFramebuffers(1, &framebuffer);
        bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        framebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0, layer);
        std::vector<uint8_t> texels;
        if (checkStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        {
            texels.assign(size_t(width * width * 4), 0);
            readPixels(0, 0, width, width, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        }
        bindFramebuffer(GL_FRAMEBUFFER, 0);
        deleteFramebuffers(1, &framebuffer);
        return texels;
    }
}

class CubemapArrayGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallEGLLayer();
        InstallImageLayer();
        InstallTexturesLayer();
        InitializeGraphicsCaps();
        device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
        if (device == nullptr)
            GTEST_SKIP() << "no headless OpenGL ES 3 context";
        TextureIdMap::Create();
        SetRealGfxDevice(device);
    }
    void TearDown() override
    {
        for (CubemapArray* texture : textures)
            DeleteEngineObject(texture);
        if (device == nullptr)
            return;
        SetRealGfxDevice(nullptr);
        VELTO_DELETE(device, kMemGfxDevice);
        ShutdownDisplayForGLES();
        TextureIdMap::Destroy();
    }
    GLuint NativeName(const Texture& texture) { return GLuint(uintptr_t(device->GetNativeTexturePointer(texture.GetTextureID()))); }
    ApiGLES& Api() { return static_cast<GfxDeviceGLES*>(device)->GetApi(); }

    GfxDevice* device = nullptr;
    std::vector<CubemapArray*> textures;
};

TEST_F(CubemapArrayGLESTest, TheBuiltinGreyCubeArrayExistsAndEveryFaceReadsGrey)
{
    ASSERT_NE(0u, GetGraphicsCaps().shaderCaps & kShaderCapsCubeArray) << "this context has cube-map arrays";
    CreateBuiltinTextures();
    const int32_t id = GetBuiltinDefaultTextureID(6, 0);
    ASSERT_NE(0, id);
    Texture* texture = Texture::FindTextureByTextureID(TextureID{uint32_t(id)});
    ASSERT_NE(nullptr, texture);
    EXPECT_STREQ("VeltoDefaultCubeArray", texture->GetName());
    EXPECT_EQ(6, texture->GetDimension());
    EXPECT_EQ(61, texture->GetHideFlags());
    const GLuint name = NativeName(*texture);
    ASSERT_NE(0u, name);
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ((std::vector<uint8_t>{128, 128, 128, 128}), CubeArrayReadLayer(Api(), name, face, 1)) << "face " << face;
    textures.push_back(static_cast<CubemapArray*>(texture));
    CleanupBuiltinTextures();
}

TEST_F(CubemapArrayGLESTest, EveryFaceOfEveryCubeReadsBackTheColourWrittenIntoIt)
{
    CubemapArray* texture = CubemapArray::Produce(kMemBaseObject, AwakeFromLoadMode(4));
    textures.push_back(texture);
    ASSERT_TRUE(texture->Create(4, 4, 2, kTexFormatRGBA32, true));
    const uint32_t face = texture->GetFaceSize();
    for (int i = 0; i < 12; ++i)
        for (int t = 0; t < 16; ++t)
        {
            uint8_t* p = texture->GetPixelData() + i * face + t * 4;
            p[0] = uint8_t(20 * i);
            p[1] = uint8_t(255 - 20 * i);
            p[2] = uint8_t(t * 16);
            p[3] = 255;
        }
    texture->Apply(true);
    ASSERT_TRUE(texture->IsUploaded());
    const GLuint name = NativeName(*texture);
    ASSERT_NE(0u, name);
    for (int i = 0; i < 12; ++i)
    {
        const std::vector<uint8_t> texels = CubeArrayReadLayer(Api(), name, i, 4);
        ASSERT_EQ(64u, texels.size());
        EXPECT_EQ(std::vector<uint8_t>(texture->GetPixelData() + i * face, texture->GetPixelData() + i * face + 64), texels) << "layer " << i;
    }
}
