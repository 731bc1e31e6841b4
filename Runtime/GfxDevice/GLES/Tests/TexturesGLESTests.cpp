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
    // Recording GL plus an initialised ApiGLES, so a test can compare the exact GL calls its own
    // actions cause. gl is declared before api and so is constructed before it and destroyed after
    // it.
    struct TextureFixture
    {
        RecordingGL gl;
        ApiGLES api;
        // Level 2 keeps the scripted ES 3 context. Level 1 replaces the version string before Init
        // runs, because Init is where the context level is negotiated.
        explicit TextureFixture(int level = 2)
        {
            gl.ScriptES3Limits();
            if (level == 1)
                gl.script.version = "OpenGL ES 2.0 Recording";
            int negotiated = level;
            api.Init(negotiated);
            api.Invalidate(nullptr);
            // Cleared last, so the calls made by Init and Invalidate do not show up in tests that
            // compare the whole log.
            gl.ClearLog();
        }
        // Writes through to the row that the api itself reads, which lets a test force the storage
        // or the mutable path whatever the capabilities chose.
        GLFormatRow& Row(int format) { return const_cast<GLFormatRow&>(api.GetTranslate().GetFormat(format)); }
        // Keeps the recorded calls that start with the prefix, in the order they were issued.
        // Matching at position 0 means a longer GL name with the same beginning is kept too.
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
        // Searches instead of naming a format, since which rows are filled depends on the
        // capabilities. An internalFormat of 0 marks a row without a GL format. The result is -1
        // when nothing fits, which callers must check before using it as a row index.
        for (uint32_t format = 1; format < 145; ++format)
        {
            const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
            if (IsCompressedFormat(format) && desc.blockWidth == 4 && desc.blockHeight == 4 && api.GetTranslate().GetFormat((int)format).internalFormat != 0)
                return (int)format;
        }
        return -1;
    }
}

// A 256 x 256 chain of nine levels runs 256, 128, 64, 32, 16, 8, 4, 2, 1. Levels 7 and 8 are
// smaller than one 4 x 4 block, so seven levels are usable and the last usable one is 6.
TEST(TexturesGLES, BlockCompressedChainsSkipLevelsBelowOneBlock)
{
    // The flag changes just the level count given to glTexStorage2D: all 9 when the maximum level
    // can hide the tail, 7 when it cannot. The returned count and the GL_TEXTURE_MAX_LEVEL of 6
    // are the same in both passes.
    for (bool maxLevel : {false, true})
    {
        TextureFixture t;
        const int format = FindFourByFourBlockFormat(t.api);
        ASSERT_GE(format, 0);
        t.Row(format).useStorage = 1;
        // The capability record is shared by the whole process, so each pass sets both flags
        // itself and does not depend on what ran before.
        GetGraphicsCaps().gles.hasMipMaxLevel = maxLevel;
        GetGraphicsCaps().features.hasMipLevelControl = true;
        EXPECT_EQ(t.api.AllocateTextureStorage(7, GL_TEXTURE_2D, format, 9, 1, 256, 256, 1), 7);
        const uint32_t internal = t.api.GetTranslate().GetFormat(format).internalFormat;
        EXPECT_EQ(t.Only("glTexStorage2D"), (std::vector<std::string>{GLCall("glTexStorage2D", {GL_TEXTURE_2D, maxLevel ? 9 : 7, internal, 256, 256})}));
        EXPECT_EQ(t.gl.Count(GLCall("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 6})), 1);
        EXPECT_EQ(t.gl.Count(GLCall("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST})), 1);
    }
}

// Without immutable storage the level count is met by specifying level 0 and letting GL generate
// the rest. The two blocks cover the ES 2 and ES 3 choice of internal format and the calls a cube
// needs.
TEST(TexturesGLES, MutableImagesUseTheRowAndCubesGetSixFacesThenMips)
{
    {
        // On ES 2 the image takes the unsized row.format as its internal format, because
        // glTexImage2D there requires the internal format to equal the pixel format.
        TextureFixture t(1);
        const GLFormatRow& row = t.Row(8);
        t.Row(8).useStorage = 0;
        EXPECT_EQ(t.api.AllocateTextureStorage(7, GL_TEXTURE_2D, 8, 1, 1, 16, 8, 1), 1);
        EXPECT_EQ(t.Only("glTexImage2D"), (std::vector<std::string>{GLCall("glTexImage2D", {GL_TEXTURE_2D, 0, row.format, 16, 8})}));
        // One level was asked for, so there is nothing to generate.
        EXPECT_TRUE(t.Only("glGenerateMipmap").empty());
    }
    {
        TextureFixture t;
        t.Row(8).useStorage = 0;
        // On ES 3 the sized internalFormat is expected in the same argument.
        const uint32_t internal = t.api.GetTranslate().GetFormat(8).internalFormat;
        EXPECT_EQ(t.api.AllocateTextureStorage(7, GL_TEXTURE_CUBE_MAP, 8, 3, 1, 4, 4, 1), 3);
        std::vector<std::string> expected;
        // The face targets are consecutive enums, so POSITIVE_X + face walks all six. Each gets
        // level 0 at 4 x 4; the 2 x 2 and 1 x 1 levels come from the single glGenerateMipmap,
        // which must follow the last face because it reads level 0 of all of them.
        for (int face = 0; face < 6; ++face)
            expected.push_back(GLCall("glTexImage2D", {GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, internal, 4, 4}));
        expected.push_back(GLCall("glGenerateMipmap", {GL_TEXTURE_CUBE_MAP}));
        // Both call names are collected in one pass, since two separate Only lists would lose
        // their order relative to each other.
        std::vector<std::string> issued;
        for (const std::string& call : t.gl.calls)
            if (call.rfind("glTexImage2D", 0) == 0 || call.rfind("glGenerateMipmap", 0) == 0)
                issued.push_back(call);
        EXPECT_EQ(issued, expected);
    }
}

// A block-compressed array is specified with one call for all slices. At 8 x 8 x 3 each slice
// holds 2 x 2 blocks, so the byte size passed covers 12 blocks.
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

// AllocateTextureStorage has to bind the texture it works on, so it borrows the active unit and
// must restore what was there. A texture GL reports as immutable gets no storage or parameter
// calls, since its storage cannot be specified again.
TEST(TexturesGLES, ImmutableTexturesAreLeftAloneAndTheUnitsBindingIsPutBack)
{
    TextureFixture t;
    // Leaves unit 2 active with texture 30 bound, which is the binding the allocation of texture
    // 31 disturbs.
    t.api.BindTexture(2, 30, GL_TEXTURE_2D);
    t.gl.immutableTexture = 1;
    t.gl.ClearLog();
    EXPECT_EQ(t.api.AllocateTextureStorage(31, GL_TEXTURE_2D, 8, 1, 1, 4, 4, 1), 1);
    // The whole log is compared, so any further call between the two binds would fail the test.
    EXPECT_EQ(t.gl.calls, (std::vector<std::string>{GLCall("glBindTexture", {GL_TEXTURE_2D, 31}), GLCall("glBindTexture", {GL_TEXTURE_2D, 30})}));
    // The api's own record of the unit must agree with GL again, or a later bind of 30 could be
    // judged wrongly.
    EXPECT_EQ(t.api.GetBoundTexture(2), 30u);
}

// Texture 40 sits on units 0 and 5, and 41 is bound last, which makes unit 3 active. Clearing the
// two stale units must leave both unit 3's texture and the active unit as they were.
TEST(TexturesGLES, DeletingUnbindsEveryUnitAndKeepsTheActiveUnit)
{
    TextureFixture t;
    t.api.BindTexture(0, 40, GL_TEXTURE_2D);
    t.api.BindTexture(5, 40, GL_TEXTURE_2D);
    t.api.BindTexture(3, 41, GL_TEXTURE_2D);
    uint32_t name = 40;
    t.api.DeleteTexture(name);
    // DeleteTexture overwrites the caller's variable, so a name that has been deleted cannot be
    // passed to GL a second time.
    EXPECT_EQ(name, kGLESInvalidName);
    EXPECT_EQ(t.api.GetBoundTexture(0), 0u);
    EXPECT_EQ(t.api.GetBoundTexture(5), 0u);
    EXPECT_EQ(t.api.GetBoundTexture(3), 41u);
    EXPECT_EQ(t.api.GetActiveTextureUnit(), 3);
    EXPECT_EQ(t.gl.Count(GLCall("glDeleteTextures", {40})), 1);
    // With the log emptied, the next two deletes show that the invalid name and name 0 both end
    // before any GL call.
    t.gl.ClearLog();
    t.api.DeleteTexture(name);
    uint32_t none = 0;
    t.api.DeleteTexture(none);
    EXPECT_TRUE(t.gl.calls.empty());
}

// Filter 2 is trilinear for a mipmapped texture, yet a sampler object gets plain GL_LINEAR, as it
// is created without knowing which textures it will be used with. A mipmapped filter on a texture
// without a full chain would make that texture incomplete.
TEST(TexturesGLES, SamplerObjectsNeverMinifyWithAMipmappedFilter)
{
    TextureFixture t;
    // With this capability off, wrap mode 3 comes out as GL_MIRRORED_REPEAT. Mode 1 on the other
    // axis gives GL_CLAMP_TO_EDGE, which shows that the axes are translated separately.
    GetGraphicsCaps().features.hasMirrorOnceWrap = false;
    const uint32_t sampler = t.api.CreateSampler(2, 3, 1, 0, 0);
    EXPECT_EQ(t.gl.Count(GLCall("glSamplerParameteri", {sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR})), 1);
    EXPECT_EQ(t.gl.Count(GLCall("glSamplerParameteri", {sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR})), 1);
    EXPECT_EQ(t.gl.Count(GLCall("glSamplerParameteri", {sampler, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT})), 1);
    EXPECT_EQ(t.gl.Count(GLCall("glSamplerParameteri", {sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE})), 1);
    // A copy is deleted because DeleteSampler overwrites its argument and the check below still
    // needs the original name.
    uint32_t name = sampler;
    t.api.DeleteSampler(name);
    EXPECT_EQ(name, kGLESInvalidName);
    EXPECT_EQ(t.gl.Count(GLCall("glDeleteSamplers", {sampler})), 1);
}

// The page size comes from GL queries, here scripted as 128 x 128 with two sparse levels. A size
// that is not a whole number of pages is refused with a message before any storage is made.
TEST(TexturesGLES, SparseTexturesMustBeWholePages)
{
    TextureFixture t;
    t.api.SetEntry(kGL_glTexPageCommitment, RecordingGL::Resolve("glTexPageCommitment"));  // the driver's sparse extension
    t.gl.script.integers[GL_VIRTUAL_PAGE_SIZE_X_EXT] = 128;
    t.gl.script.integers[GL_VIRTUAL_PAGE_SIZE_Y_EXT] = 128;
    t.gl.script.integers[GL_NUM_SPARSE_LEVELS_EXT] = 2;
    int pageWidth = 0, pageHeight = 0, sparseLevels = 0;
    // 256 is two pages, but 257 leaves one texel over, and one bad side is enough to refuse.
    EXPECT_FALSE(t.api.CreateSparseTexture(GL_TEXTURE_2D, 8, 4, 257, 256, &pageWidth, &pageHeight, &sparseLevels));
    EXPECT_NE(t.gl.posted.find("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is 128x128; trying to create texture of size 257x256"),
              std::string::npos) << t.gl.posted;
    EXPECT_TRUE(t.Only("glTexStorage2D").empty());

    // The four levels are 256, 128, 64 and 32. With two sparse levels the tail starts at level 2,
    // whose size 256 >> 2 gives the 64 x 64 in the commit call.
    ASSERT_TRUE(t.api.CreateSparseTexture(GL_TEXTURE_2D, 8, 4, 256, 256, &pageWidth, &pageHeight, &sparseLevels));
    EXPECT_EQ(pageWidth, 128);
    EXPECT_EQ(sparseLevels, 2);
    // The mip tail (levels from 2 on) is committed in one call.
    EXPECT_EQ(t.Only("glTexPageCommitment"), (std::vector<std::string>{GLCall("glTexPageCommitment", {GL_TEXTURE_2D, 2, 0, 0, 0, 64, 64, 1, 1})}));
    t.gl.ClearLog();
    // Offsets are in texels, so x = 128 is the second page of the row. The last argument false
    // becomes a commit flag of 0, which releases the page. No bind is issued, so the caller must
    // have the texture bound to the target.
    t.api.CommitSparsePage(GL_TEXTURE_2D, 0, 128, 0, 0, 128, 128, 1, false);
    EXPECT_EQ(t.gl.calls, (std::vector<std::string>{GLCall("glTexPageCommitment", {GL_TEXTURE_2D, 0, 128, 0, 0, 128, 128, 1, 0})}));
}

TEST(TexturesGLES, SamplingFallsBackToMirrorAndMinifiesWithMipsOnlyWhenTheTextureHasThem)
{
    TextureFixture t;
    GraphicsFeatureCaps& features = GetGraphicsCaps().features;
    features.hasMirrorOnceWrap = false;
    features.hasAnisotropicFiltering = true;
    features.maxAnisotropy = 4;
    features.hasShadowSamplers = true;
    GLTextureSampling sampling;
    sampling.filter = 2;
    sampling.wrapU = 3;
    // The request of 9 exceeds the maximum of 4 and is clamped. The recording GL logs this float
    // scaled by 100, hence 400 in the expectation.
    sampling.anisotropy = 9;
    sampling.compareMode = 0;
    // Only the minification filter may differ between the passes; wrap, anisotropy and comparison
    // must not depend on the mipmaps.
    for (bool mips : {false, true})
    {
        t.gl.ClearLog();
        sampling.hasMipmaps = mips;
        t.api.SetTextureSampling(GL_TEXTURE_2D, sampling, 1);
        EXPECT_EQ(t.gl.Count(GLCall("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR})), 1);
        EXPECT_EQ(t.gl.Count(GLCall("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT})), 1);
        EXPECT_EQ(t.gl.Count(GLCall("glTexParameterf", {GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 400})), 1);
        EXPECT_EQ(t.gl.Count(GLCall("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL})), 1);
    }
    t.gl.ClearLog();
    // GL has no sampling parameters for multisample textures and raises an error if they are set,
    // so the whole request is dropped.
    t.api.SetTextureSampling(GL_TEXTURE_2D_MULTISAMPLE, sampling, 1);
    EXPECT_TRUE(t.gl.calls.empty());
    // Values 0, 1 and 2 select red, green and blue, and 5 selects the constant one. This call
    // therefore swaps red and blue and makes alpha opaque.
    t.api.SetTextureSwizzle(GL_TEXTURE_2D, 2, 1, 0, 5);
    EXPECT_EQ(t.gl.calls, (std::vector<std::string>{GLCall("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_BLUE}),
                                                     GLCall("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_GREEN}),
                                                     GLCall("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED}),
                                                     GLCall("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE})}));
}

// One upload call is expected per level. A cube face is chosen through the target enum, while an
// array slice is passed as the z offset.
TEST(TexturesGLES, LevelUploadsPickTheFaceTargetOrTheSliceByTheRow)
{
    // The storage member is written to the row's useStorage before the upload, so it selects
    // between replacing part of an existing level and specifying the level anew.
    struct Case
    {
        uint32_t target;
        int faceOrSlice;
        bool storage;
        std::string expected;
    };
    const uint8_t pixels[64] = {};
    TextureFixture t;
    const uint32_t internal = t.api.GetTranslate().GetFormat(8).internalFormat;
    // Cube and volume uploads follow the row: a sub-image when the level already exists, a full
    // image otherwise. The array case expects glTexSubImage3D even with storage off, as arrays are
    // given their storage up front. Face 3 becomes POSITIVE_X + 3, and slice 4 becomes z = 4.
    const Case cases[] = {
        {GL_TEXTURE_CUBE_MAP, 3, true, GLCall("glTexSubImage2D", {GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3, 1, 0, 0, 2, 2})},
        {GL_TEXTURE_CUBE_MAP, 3, false, GLCall("glTexImage2D", {GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3, 1, internal, 2, 2})},
        {GL_TEXTURE_2D_ARRAY, 4, false, GLCall("glTexSubImage3D", {GL_TEXTURE_2D_ARRAY, 1, 0, 0, 4, 2, 2, 1})},
        {GL_TEXTURE_3D, 0, true, GLCall("glTexSubImage3D", {GL_TEXTURE_3D, 1, 0, 0, 0, 2, 2, 1})},
        {GL_TEXTURE_3D, 0, false, GLCall("glTexImage3D", {GL_TEXTURE_3D, 1, internal, 2, 2, 1})},
    };
    for (const Case& c : cases)
    {
        t.Row(8).useStorage = c.storage ? 1 : 0;
        t.gl.ClearLog();
        // Uploads mip 1 of format 8 at 2 x 2 x 1: four texels of 4 bytes make the 16 bytes passed.
        t.api.UploadTexture(9, c.target, c.faceOrSlice, 8, 1, 2, 2, 1, 16, pixels);
        std::vector<std::string> uploads;
        // The prefix leaves out binds and pixel-store calls but still catches texture parameters,
        // so an unexpected one would fail the comparison.
        for (const std::string& call : t.gl.calls)
            if (call.rfind("glTex", 0) == 0)
                uploads.push_back(call);
        EXPECT_EQ(uploads, (std::vector<std::string>{c.expected})) << c.target << " storage " << c.storage;
    }
}
