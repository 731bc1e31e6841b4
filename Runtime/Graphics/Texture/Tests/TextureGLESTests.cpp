// Textures on a real headless ES context: the sample's texture goes up through the device and a
// framebuffer with the texture attached reads back its texels.
#include <gtest/gtest.h>
#include <vector>
#include <cstring>

#include "Platform/EGL/EGLShell.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/SoftwareDecoding.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Testing/ContentBuilder/ContentBuilder.h"
#include "Runtime/Graphics/Texture/Tests/TextureGLESTestSupport.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    // Prepares what the tests in this program share: shader property names and texture class
    // implementations before the engine classes, and a reset of the device services after a test
    // so that they do not carry over into the next.
    class TextureGLESEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            InitializeShaderPropertyNames();
            ProvideTextureClassImplementations();
        }
        void ResetAfterTest() override { ResetGfxDeviceServices(); }
    };
}

VELTO_TEST_ENVIRONMENT(TextureGLESEnvironment);

// Adds Texture2D helpers to the headless device fixture. Whatever is put in textures is deleted by
// the fixture's TearDown while the device still exists, so tests must not delete those objects
// themselves.
class TextureGLESTest : public TextureGLESFixture<Texture2D>
{
protected:
    // The object goes into the list before anything else is done with it, so it is deleted even if
    // the test stops early.
    Texture2D* NewTexture()
    {
        textures.push_back(CreateObjectOfType<Texture2D>());
        textures.back()->Reset();
        return textures.back();
    }
    // Width and height must be those of the top level. A texture without a native name fails the
    // expectation and gives an empty vector, so framebuffer reading is not tried with name 0.
    std::vector<uint8_t> ReadBack(Texture2D& texture, int width, int height)
    {
        const GLuint name = NativeName(texture);
        EXPECT_NE(0u, name);
        return name != 0 ? ReadTextureThroughFramebuffer(Api(), name, width, height) : std::vector<uint8_t>();
    }

};

TEST_F(TextureGLESTest, TheSampleTextureUploadsAndAFramebufferReadsBackItsTexels)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(contentbuilder::MakeSampleTextureContent(*texture));
    // The 64 bytes are copied before the upload, so the comparison does not depend on the readable
    // pixels staying in place after it.
    const std::vector<uint8_t> expected(texture->GetImageData()->GetData(), texture->GetImageData()->GetData() + 4 * 4 * 4);
    texture->UploadTexture();
    EXPECT_TRUE(texture->IsUploaded());
    const std::vector<uint8_t> texels = ReadBack(*texture, 4, 4);
    EXPECT_EQ(expected, texels);
    // Bottom-left red and the centre orange, as the sample draws them.
    ASSERT_EQ(64u, texels.size());
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), std::vector<uint8_t>(texels.begin(), texels.begin() + 4));
    // Byte 20 is pixel 5, which is column 1 of row 1 in a texture 4 wide. OpenGL reads rows from
    // the bottom up, so byte 0 is the bottom-left pixel.
    EXPECT_EQ((std::vector<uint8_t>{255, 128, 0, 255}), std::vector<uint8_t>(texels.begin() + 20, texels.begin() + 24));
}

TEST_F(TextureGLESTest, AFormatTheDeviceCannotSampleGoesUpDecodedByTheTextureLayer)
{
    // PVRTC 2 bits per pixel, which this context cannot sample: the device converts it through the
    // texture layer's decoder into the format it falls back to.
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(8, 8, 30, 0));
    uint8_t* blocks = texture->GetImageData()->GetData();
    // 8 x 8 pixels at 2 bits would be 16 bytes, but PVRTC data is at least 2 x 2 blocks of 8
    // bytes, hence 32. The odd factor gives each byte a different value.
    for (int i = 0; i < 32; ++i)
        blocks[i] = uint8_t(i * 37 + 11);
    std::vector<uint8_t> expected(8 * 8 * 4, 0);
    // The expected pixels come from the same decoder, called directly with RGBA32 as the target.
    // The test therefore checks that the upload path gives the decoder's result, not which colours
    // PVRTC should produce.
    ASSERT_TRUE(DecompressTextureData(30, 4, 8, 8, blocks, 8, 8, expected.data()));
    texture->UploadTexture();
    ASSERT_TRUE(texture->IsUploaded());
    EXPECT_EQ(expected, ReadBack(*texture, 8, 8));
}

TEST_F(TextureGLESTest, ACubeOfSixColoursReadsEachColourOnTheFaceOfItsAxis)
{
    // Faces in the order +X, -X, +Y, -Y, +Z, -Z.
    const uint8_t colours[6][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    Cubemap* cube = CreateObjectOfType<Cubemap>();
    // A cube can share the list because Cubemap converts to Texture2D, so the fixture deletes it
    // too.
    textures.push_back(cube);
    cube->Reset();
    ASSERT_TRUE(cube->InitTexture(2, 2, kTexFormatRGBA32, 0, 6, 1));
    SharedTextureData* data = cube->GetImageData();
    for (int face = 0; face < 6; ++face)
        for (int texel = 0; texel < 4; ++texel)
            memcpy(data->GetData() + face * data->GetImageSize() + texel * 4, colours[face], 4);
    cube->UploadTexture();
    ASSERT_TRUE(cube->IsUploaded());
    const GLuint name = GLuint(uintptr_t(device->GetNativeTexturePointer(cube->GetTextureID())));
    ASSERT_NE(0u, name);
    for (int face = 0; face < 6; ++face)
    {
        // OpenGL numbers the six face targets consecutively from +X in the order of the colour
        // table, so adding the index picks the face. Layer -1 makes the helper attach by target
        // instead of by layer.
        const std::vector<uint8_t> texels =
            ReadTextureThroughFramebuffer(Api(), name, 2, 2, -1, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face));
        // An incomplete framebuffer gives an empty vector, so the size must be right before the
        // iterators below are formed.
        ASSERT_EQ(16u, texels.size()) << face;
        for (int texel = 0; texel < 4; ++texel)
            EXPECT_EQ(std::vector<uint8_t>(colours[face], colours[face] + 4), std::vector<uint8_t>(texels.begin() + texel * 4, texels.begin() + texel * 4 + 4))
                << "face " << face << " texel " << texel;
    }
}

TEST_F(TextureGLESTest, TheLayersBuiltInCubeGoesUpAsOneHiddenCube)
{
    const TextureServices& services = GetTextureServices();
    ASSERT_NE(nullptr, services.makeBuiltinCubemap);
    const uint8_t grey[4] = {128, 128, 128, 128};
    Texture* made = services.makeBuiltinCubemap("TestCube", grey, true);
    ASSERT_NE(nullptr, made);
    // The service returns a plain Texture, so its type is confirmed before the static cast.
    ASSERT_TRUE(made->Is(TYPEOF(Cubemap)));
    Cubemap* cube = static_cast<Cubemap*>(made);
    textures.push_back(cube);
    EXPECT_TRUE(cube->IsUploaded());
    EXPECT_EQ(4, cube->GetDimension());
    EXPECT_EQ(61, cube->GetHideFlags());
    EXPECT_STREQ("TestCube", cube->GetName());
    const GLuint name = GLuint(uintptr_t(device->GetNativeTexturePointer(cube->GetTextureID())));
    ASSERT_NE(0u, name);
    // One pixel is enough here and fits a cube of whatever edge length. Alpha is compared as well,
    // so the value 128 must come back unchanged in all four channels.
    const std::vector<uint8_t> texels = ReadTextureThroughFramebuffer(Api(), name, 1, 1, -1, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z);
    EXPECT_EQ(std::vector<uint8_t>(grey, grey + 4), texels);
}
