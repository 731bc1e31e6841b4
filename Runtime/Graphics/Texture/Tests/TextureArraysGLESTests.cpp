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
#include "Runtime/Graphics/Texture/Tests/TextureGLESTestSupport.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class TextureArraysGLESEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        // Shader property names are set up here along with the two texture class providers,
        // because the tests in this environment run on a GLES device and not on a recording one.
        void BeforeEngineClasses() override
        {
            InitializeShaderPropertyNames();
            ProvideTextureClassImplementations();
            ProvideTextureArrayClassImplementations();
        }
        void ResetAfterTest() override { ResetGfxDeviceServices(); }
    };


    // A colour of its own for every layer.
    std::vector<uint8_t> LayerColour(int layer) { return {uint8_t(40 + 60 * layer), uint8_t(200 - 50 * layer), uint8_t(17 * layer), 255}; }
}

VELTO_TEST_ENVIRONMENT(TextureArraysGLESEnvironment);

class TextureArraysGLESTest : public TextureGLESFixture<Object>
{
protected:
    // Reset runs before the texture is handed out, and the pointer also goes into the fixture's
    // textures list.
    template<class T>
    T* New()
    {
        T* texture = CreateObjectOfType<T>();
        texture->Reset();
        textures.push_back(texture);
        return texture;
    }
    // A texture without a native name yields an empty vector, so the caller's comparison fails
    // without a framebuffer read. EXPECT_NE is used because the ASSERT macros return void and
    // cannot stand in a function with a result.
    std::vector<uint8_t> ReadLayer(Texture& texture, int layer, int width, int height)
    {
        const GLuint name = NativeName(texture);
        EXPECT_NE(0u, name);
        return name != 0 ? ReadTextureThroughFramebuffer(Api(), name, width, height, layer) : std::vector<uint8_t>();
    }
};

TEST_F(TextureArraysGLESTest, EveryLayerOfAnArrayAndAVolumeReadsBackItsColour)
{
    // A context lacking either feature fails the test here instead of skipping it.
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
            // Without mips a slice is 2 x 2 x 4 = 16 bytes, so pixel 3 of layer 2 starts at 16 * 2
            // + 4 * 3 = 44. The array takes raw bytes, while the volume goes through float colours
            // and SetPixels.
            std::copy(colour.begin(), colour.end(), array->GetData() + array->GetSliceSize() * layer + 4 * i);
            volumeColours.push_back(ColorRGBAf(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1.0f));
        }
    }
    // The 12 colours were pushed layer by layer, which is the order level 0 of the volume stores
    // its depth slices in.
    ASSERT_TRUE(volume->SetPixels(int64_t(volumeColours.size()), volumeColours.data(), 0));
    array->Apply(false, false);
    volume->Apply(false, false);
    ASSERT_TRUE(array->IsUploaded());
    ASSERT_TRUE(volume->IsUploaded());
    for (int layer = 0; layer < kLayers; ++layer)
    {
        SCOPED_TRACE(layer);
        // One colour fills the whole layer, so the comparison does not depend on the row order of
        // the read-back.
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
