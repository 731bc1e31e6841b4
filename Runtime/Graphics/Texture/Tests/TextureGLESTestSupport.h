#pragma once
// Texture tests on a real headless OpenGL ES 3 device: a fixture that makes the device for each
// test (skipping the test without a context) and deletes the objects the test made, and the
// read-back of a texture's top level through a framebuffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Platform/EGL/EGLShell.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/BaseObject.h"

void InstallImageLayer();
void InstallTexturesLayer();

// The texels of the top level of a texture attached to a framebuffer: a 2D texture or a cube face
// (layer < 0, target the 2D target or the face), or one layer of an array, a volume or a cube array.
inline std::vector<uint8_t> ReadTextureThroughFramebuffer(ApiGLES& api, GLuint texture, int width, int height, int layer = -1,
                                                          GLenum target = GL_TEXTURE_2D)
{
    auto genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(api.GetEntry(kGL_glGenFramebuffers));
    auto bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(api.GetEntry(kGL_glBindFramebuffer));
    auto framebufferTexture2D = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(api.GetEntry(kGL_glFramebufferTexture2D));
    auto framebufferTextureLayer = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURELAYERPROC>(api.GetEntry(kGL_glFramebufferTextureLayer));
    auto checkStatus = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(api.GetEntry(kGL_glCheckFramebufferStatus));
    auto readPixels = reinterpret_cast<PFNGLREADPIXELSPROC>(api.GetEntry(kGL_glReadPixels));
    auto deleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(api.GetEntry(kGL_glDeleteFramebuffers));
    GLuint framebuffer = 0;
    genFramebuffers(1, &framebuffer);
    bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (layer < 0)
        framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, 0);
    else
        framebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, 0, layer);
    std::vector<uint8_t> texels;
    if (checkStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
    {
        texels.assign(size_t(width) * size_t(height) * 4, 0);
        readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    }
    bindFramebuffer(GL_FRAMEBUFFER, 0);
    deleteFramebuffers(1, &framebuffer);
    return texels;
}

// T: the type of the objects the test keeps in `textures` (deleted after each test).
template<class T>
class TextureGLESFixture : public ::testing::Test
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
        TextureIdMap::Create();  // the device keeps its texture records in the id map, as the engine's device start makes it
        SetRealGfxDevice(device);
    }
    void TearDown() override
    {
        for (T* texture : textures)
            DeleteEngineObject(texture);
        if (device == nullptr)
            return;
        SetRealGfxDevice(nullptr);
        VELTO_DELETE(device, kMemGfxDevice);
        ShutdownDisplayForGLES();
        TextureIdMap::Destroy();
    }
    ApiGLES& Api() { return static_cast<GfxDeviceGLES*>(device)->GetApi(); }
    GLuint NativeName(const Texture& texture) { return GLuint(uintptr_t(device->GetNativeTexturePointer(texture.GetTextureID()))); }

    GfxDevice* device = nullptr;
    std::vector<T*> textures;
};
