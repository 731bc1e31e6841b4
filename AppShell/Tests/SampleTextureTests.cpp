// The player started on the sample bundle as main starts it (no test doubles) loads the sample's
// texture with the scene's shared assets and uploads it at start: on the headless ES context a
// framebuffer with the device's texture attached reads back the sample's texels. The engine starts
// once per process, so this runs in a process of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Testing/Harness/FreshProcess.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"

namespace
{
    std::vector<uint8_t> ReadAttached(ApiGLES& api, GLuint texture, int width, int height)
    {
        auto genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(api.GetEntry(kGL_glGenFramebuffers));
        auto bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(api.GetEntry(kGL_glBindFramebuffer));
        auto framebufferTexture2D = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(api.GetEntry(kGL_glFramebufferTexture2D));
        auto readPixels = reinterpret_cast<PFNGLREADPIXELSPROC>(api.GetEntry(kGL_glReadPixels));
        auto deleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(api.GetEntry(kGL_glDeleteFramebuffers));
        GLuint framebuffer = 0;
        genFramebuffers(1, &framebuffer);
        bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        std::vector<uint8_t> texels(size_t(width * height * 4), 0);
        readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        bindFramebuffer(GL_FRAMEBUFFER, 0);
        deleteFramebuffers(1, &framebuffer);
        return texels;
    }
}

TEST(SampleTextureTest, ThePlayerUploadsTheSampleTextureAtStart)
{
    RunInFreshProcess([&] {
        WiredPlayer player(VELTO_SAMPLE_ONE_SCENE_BUNDLE);
        ASSERT_TRUE(player.LaunchAndRunOneFrame());

        Texture2D* texture = FindSampleTexture();
        ASSERT_NE(nullptr, texture) << "the scene's shared assets did not load the sample texture";
        EXPECT_TRUE(texture->IsUploaded());
        EXPECT_EQ(texture, Texture::FindTextureByTextureID(texture->GetTextureID()));
        ASSERT_NE(nullptr, texture->GetImageData());  // readable: the pixels stay after the upload
        const std::vector<uint8_t> expected(texture->GetImageData()->GetData(), texture->GetImageData()->GetData() + 64);

        GfxDevice* device = GetRealGfxDevicePointer();
        ASSERT_NE(nullptr, device);
        const int renderer = device->GetRenderer();
        ASSERT_TRUE(renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x) << renderer;
        ASSERT_TRUE(IsRealGfxDeviceThread()) << "the test reads the texture on the device's own thread";
        const GLuint name = GLuint(uintptr_t(device->GetNativeTexturePointer(texture->GetTextureID())));
        ASSERT_NE(0u, name);
        EXPECT_EQ(expected, ReadAttached(static_cast<GfxDeviceGLES*>(device)->GetApi(), name, 4, 4));

        EXPECT_TRUE(player.Terminate());
    });
}
