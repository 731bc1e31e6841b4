// GL texture objects and samplers on the recording GL: storage by format row, level counts of
// block-compressed formats, mutable images, binding put back, deletion and sampler objects.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/TranslateGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/RecordingGL.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"

namespace
{
    struct TextureFixture
    {
        RecordingGL gl;
        ApiGLES api;
        explicit TextureFixture(int level = 2)
        {
            gl.ScriptES3Limits();
            if (level == 1)
                gl.script.version = "OpenGL ES 2.0 Recording";
            int negotiated = level;
            api.Init(negotiated);
            api.Invalidate(nullptr);
            gl.ClearLog();
        }
        GLFormatRow& Row(int format) { return const_cast<GLFormatRow&>(api.GetTranslate().GetFormat(format)); }
        std::vector<std::string> Only(const char* prefix) const
        {
            std::vector<std::string> out;
            for (const std::string& call : gl.calls)
                if (call.rfind(prefix, 0) == 0)
                    out.push_back(call);
            return out;
        }
    };

    // A block-compressed format of 4 x 4 blocks that the translation record knows.
    int FindFourByFourBlockFormat(const ApiGLES& api)
    {
        for (uint32_t format = 1; format < 145; ++format)
        {
            const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
            if (IsCompressedFormat(format) && desc.blockWidth == 4 && desc.blockHeight == 4 && api.GetTranslate().GetFormat((int)format).internalFormat != 0)
                return (int)format;
        }
        return -1;
    }
}

TEST(TexturesGLES, BlockCompressedChainsSkipLevelsBelowOneBlock)
{
    for (bool maxLevel : {false, true})
    {
        TextureFixture t;
        const int format = FindFourByFourBlockFormat(t.api);
        ASSERT_GE(format, 0);
        t.Row(format).useStorage = 1;
        GetGraphicsCaps().gles.hasMipMaxLevel = maxLevel;
        GetGraphicsCaps().features.hasMipLevelControl = true;
        EXPECT_EQ(t.api.AllocateTextureStorage(7, GL_TEXTURE_2D, format, 9, 1, 256, 256, 1), 7);
        const uint32_t internal = t.api.GetTranslate().GetFormat(format).internalFormat;
        EXPECT_EQ(t.Only("glTexStorage2D"), (std::vector<std::string>{GLCall("glTexStorage2D", {GL_TEXTURE_2D, maxLevel ? 9 : 7, internal, 256, 256})}));
        EXPECT_EQ(t.gl.Count(GLCall("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 6})), 1);
        EXPECT_EQ(t.gl.Count(GLCall("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST})), 1);
    }
}

TEST(TexturesGLES, MutableImagesUseTheRowAndCubesGetSixFacesThenMips)
{
    {
        TextureFixture t(1);
        const GLFormatRow& row = t.Row(8);
        t.Row(8).useStorage = 0;
        EXPECT_EQ(t.api.AllocateTextureStorage(7, GL_TEXTURE_2D, 8, 1, 1, 16, 8, 1), 1);
        EXPECT_EQ(t.Only("glTexImage2D"), (std::vector<std::string>{GLCall("glTexImage2D", {GL_TEXTURE_2D, 0, row.format, 16, 8})}));
        EXPECT_TRUE(t.Only("glGenerateMipmap").empty());
    }
    {
        TextureFixture t;
        t.Row(8).useStorage = 0;
        const uint32_t internal = t.api.GetTranslate().GetFormat(8).internalFormat;
        EXPECT_EQ(t.api.AllocateTextureStorage(7, GL_TEXTURE_CUBE_MAP, 8, 3, 1, 4, 4, 1), 3);
        std::vector<std::string> expected;
        for (int face = 0; face < 6; ++face)
            expected.push_back(GLCall("glTexImage2D", {GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, internal, 4, 4}));
        expected.push_back(GLCall("glGenerateMipmap", {GL_TEXTURE_CUBE_MAP}));
        std::vector<std::string> issued;
        for (const std::string& call : t.gl.calls)
            if (call.rfind("glTexImage2D", 0) == 0 || call.rfind("glGenerateMipmap", 0) == 0)
                issued.push_back(call);
        EXPECT_EQ(issued, expected);
    }
}

TEST(TexturesGLES, CompressedArraysWithoutStorageGetOneCompressedVolumeImage)
{
    TextureFixture t;
    const int format = FindFourByFourBlockFormat(t.api);
    ASSERT_GE(format, 0);
    t.Row(format).useStorage = 0;
    (void)t.api.AllocateTextureStorage(7, GL_TEXTURE_2D_ARRAY, format, 1, 1, 8, 8, 3);
    const uint32_t internal = t.api.GetTranslate().GetFormat(format).internalFormat;
    EXPECT_EQ(t.Only("glCompressedTexImage3D"),
              (std::vector<std::string>{GLCall("glCompressedTexImage3D", {GL_TEXTURE_2D_ARRAY, 0, internal, 8, 8, 3, (long long)ComputeVolumeSize(8, 8, 3, (uint32_t)format)})}));
}

TEST(TexturesGLES, ImmutableTexturesAreLeftAloneAndTheUnitsBindingIsPutBack)
{
    TextureFixture t;
    t.api.BindTexture(2, 30, GL_TEXTURE_2D);
    t.gl.immutableTexture = 1;
    t.gl.ClearLog();
    EXPECT_EQ(t.api.AllocateTextureStorage(31, GL_TEXTURE_2D, 8, 1, 1, 4, 4, 1), 1);
    EXPECT_EQ(t.gl.calls, (std::vector<std::string>{GLCall("glBindTexture", {GL_TEXTURE_2D, 31}), GLCall("glBindTexture", {GL_TEXTURE_2D, 30})}));
    EXPECT_EQ(t.api.GetBoundTexture(2), 30u);
}

TEST(TexturesGLES, DeletingUnbindsEveryUnitAndKeepsTheActiveUnit)
{
    TextureFixture t;
    t.api.BindTexture(0, 40, GL_TEXTURE_2D);
    t.api.BindTexture(5, 40, GL_TEXTURE_2D);
    t.api.BindTexture(3, 41, GL_TEXTURE_2D);
    uint32_t name = 40;
    t.api.DeleteTexture(name);
    EXPECT_EQ(name, kGLESInvalidName);
    EXPECT_EQ(t.api.GetBoundTexture(0), 0u);
    EXPECT_EQ(t.api.GetBoundTexture(5), 0u);
    EXPECT_EQ(t.api.GetBoundTexture(3), 41u);
    EXPECT_EQ(t.api.GetActiveTextureUnit(), 3);
    EXPECT_EQ(t.gl.Count(GLCall("glDeleteTextures", {40})), 1);
    t.gl.ClearLog();
    t.api.DeleteTexture(name);
    uint32_t none = 0;
    t.api.DeleteTexture(none);
    EXPECT_TRUE(t.gl.calls.empty());
}

TEST(TexturesGLES, SamplerObjectsNeverMinifyWithAMipmappedFilter)
{
    TextureFixture t;
    GetGraphicsCaps().features.hasMirrorOnceWrap = false;
    const uint32_t sampler = t.api.CreateSampler(2, 3, 1, 0, 0);
    EXPECT_EQ(t.gl.Count(GLCall("glSamplerParameteri", {sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR})), 1);
    EXPECT_EQ(t.gl.Count(GLCall("glSamplerParameteri", {sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR})), 1);
    EXPECT_EQ(t.gl.Count(GLCall("glSamplerParameteri", {sampler, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT})), 1);
    EXPECT_EQ(t.gl.Count(GLCall("glSamplerParameteri", {sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE})), 1);
    uint32_t name = sampler;
    t.api.DeleteSampler(name);
    EXPECT_EQ(name, kGLESInvalidName);
    EXPECT_EQ(t.gl.Count(GLCall("glDeleteSamplers", {sampler})), 1);
}
