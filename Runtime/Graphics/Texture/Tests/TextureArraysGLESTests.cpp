// Texture arrays and volume textures on a real headless ES context: colours written into each slice
// go up through the device, and a framebuffer with that slice attached reads them back.
#include <gtest/gtest.h>
#include <vector>

#include "Platform/EGL/EGLShell.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureArrays.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

// The layers' installers, as the player's start runs them.
void InstallImageLayer();
void InstallTexturesLayer();

namespace
{
    class TextureArraysGLESEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            InitializeShaderPropertyNames();
            ProvideTextureClassImplementations();
            ProvideTextureArrayClassImplementations();
        }
        void ResetAfterTest() override { ResetGfxDeviceServices(); }
    };

    // The texels of one layer (array slice or volume slice) of the texture, rows from the bottom up.
    std::vector<uint8_t> ReadLayerThroughFramebuffer(ApiGLES& api, GLuint texture, int layer, int width, int height)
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
            texels.assign(size_t(width * height * 4), 0);
            readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        }
        bindFramebuffer(GL_FRAMEBUFFER, 0);
        deleteFramebuffers(1, &framebuffer);
        return texels;
    }

    // A colour of its own for every layer.
    std::vector<uint8_t> LayerColour(int layer) { return {uint8_t(40 + 60 * layer), uint8_t(200 - 50 * layer), uint8_t(17 * layer), 255}; }
}

VELTO_TEST_ENVIRONMENT(TextureArraysGLESEnvironment);

class TextureArraysGLESTest : public ::testing::Test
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
        for (Object* texture : textures)
            DeleteEngineObject(texture);
        if (device == nullptr)
            return;
        SetRealGfxDevice(nullptr);
        VELTO_DELETE(device, kMemGfxDevice);
        ShutdownDisplayForGLES();
        TextureIdMap::Destroy();
    }
    template<class T>
    T* New()
    {
        T* texture = CreateObjectOfType<T>();
        texture->Reset();
        textures.push_back(texture);
        return texture;
    }
    std::vector<uint8_t> ReadLayer(Texture& texture, int layer, int width, int height)
    {
        const GLuint name = GLuint(uintptr_t(device->GetNativeTexturePointer(texture.GetTextureID())));
        EXPECT_NE(0u, name);
        return name != 0 ? ReadLayerThroughFramebuffer(static_cast<GfxDeviceGLES*>(device)->GetApi(), name, layer, width, height)
                         : std::vector<uint8_t>();
    }

    GfxDevice* device = nullptr;
    std::vector<Object*> textures;
};

TEST_F(TextureArraysGLESTest, EveryLayerOfAnArrayAndAVolumeReadsBackItsColour)
{
    ASSERT_TRUE(GetGraphicsCaps().features.has2DArrayTextures);
    ASSERT_TRUE(GetGraphicsCaps().features.has3DTextures);
    constexpr int kLayers = 3;
    Texture2DArray* array = New<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(2, 2, kLayers, kTexFormatRGBA32, false));
    Texture3D* volume = New<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(2, 2, kLayers, kTexFormatRGBA32, false));
    std::vector<ColorRGBAf> volumeColours;
    for (int layer = 0; layer < kLayers; ++layer)
    {
        const std::vector<uint8_t> colour = LayerColour(layer);
        for (int i = 0; i < 4; ++i)
        {
            std::copy(colour.begin(), colour.end(), array->GetData() + array->GetSliceSize() * layer + 4 * i);
            volumeColours.push_back(ColorRGBAf(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1.0f));
        }
    }
    ASSERT_TRUE(volume->SetPixels(int64_t(volumeColours.size()), volumeColours.data(), 0));
    array->Apply(false, false);
    volume->Apply(false, false);
    ASSERT_TRUE(array->IsUploaded());
    ASSERT_TRUE(volume->IsUploaded());
    for (int layer = 0; layer < kLayers; ++layer)
    {
        SCOPED_TRACE(layer);
        std::vector<uint8_t> expected;
        for (int i = 0; i < 4; ++i)
        {
            const std::vector<uint8_t> colour = LayerColour(layer);
            expected.insert(expected.end(), colour.begin(), colour.end());
        }
        EXPECT_EQ(expected, ReadLayer(*array, layer, 2, 2));
        EXPECT_EQ(expected, ReadLayer(*volume, layer, 2, 2));
    }
}
