// Cube map arrays on a real headless ES context that has them: the engine's built-in grey cube
// array exists after the built-in textures are made, and every face of a created array reads back
// what was written into it.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/CubemapArray.h"
#include "Runtime/Graphics/Texture/Tests/TextureGLESTestSupport.h"

// Checks cube map arrays by what a framebuffer read returns, not by what the engine reports about
// itself. Both tests get the GL object through NativeName and address a face by one flat layer
// index, which runs on from cube to cube.
class CubemapArrayGLESTest : public TextureGLESFixture<CubemapArray>
{
};

TEST_F(CubemapArrayGLESTest, TheBuiltinGreyCubeArrayExistsAndEveryFaceReadsGrey)
{
    // A context without the capability fails the test here rather than skipping it.
    ASSERT_NE(0u, GetGraphicsCaps().shaderCaps & kShaderCapsCubeArray) << "this context has cube-map arrays";
    CreateBuiltinTextures();
    // The 6 is the dimension that GetDimension reports below, and an ID of 0 counts as no texture.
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
        EXPECT_EQ((std::vector<uint8_t>{128, 128, 128, 128}), ReadTextureThroughFramebuffer(Api(), name, 1, 1, face)) << "face " << face;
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
            // A face holds its whole mip chain, 4 * (16 + 4 + 1) = 84 bytes, so layer 3, texel 2
            // starts at 3 * 84 + 8 = 260.
            uint8_t* p = texture->GetPixelData() + i * face + t * 4;
            // With i at most 11 this peaks at 220, so no layer wraps round to another's colour.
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
        const std::vector<uint8_t> texels = ReadTextureThroughFramebuffer(Api(), name, 4, 4, i);
        ASSERT_EQ(64u, texels.size());
        // Only the 64 bytes of level 0 are compared.
        EXPECT_EQ(std::vector<uint8_t>(texture->GetPixelData() + i * face, texture->GetPixelData() + i * face + 64), texels) << "layer " << i;
    }
}
