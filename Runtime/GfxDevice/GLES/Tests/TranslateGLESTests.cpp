// The translation rows: formats by capability, the reverse look-ups and the blend translation.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/TranslateGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

// Core ES 2 wants the internal format of glTexImage2D to equal the pixel format, so the unsized
// sRGB enum fills both fields. glTexStorage2D accepts sized formats, and then the pixel format
// goes back to plain GL_RGBA.
TEST(TranslateGLES, SRGBAlphaFormatOnES2DependsOnTextureStorage)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.features.hasSRGB = true;
    TranslateGLES translate;
    caps.gles.hasTextureStorage = false;
    translate.Build(caps, 1);
    EXPECT_EQ(translate.GetFormat(4).internalFormat, (uint32_t)GL_SRGB_ALPHA_EXT);
    EXPECT_EQ(translate.GetFormat(4).format, (uint32_t)GL_SRGB_ALPHA_EXT);
    caps.gles.hasTextureStorage = true;
    // The same object is built a second time, so Build must replace what the first capabilities
    // left in the row.
    translate.Build(caps, 1);
    EXPECT_EQ(translate.GetFormat(4).internalFormat, (uint32_t)GL_SRGB8_ALPHA8);
    EXPECT_EQ(translate.GetFormat(4).format, (uint32_t)GL_RGBA);
}

// A swizzle lets a format be stored in a common layout and reordered when sampled. Format 58 then
// becomes one red channel and format 63 becomes RGBA8; without it both need their own GL formats.
TEST(TranslateGLES, SwizzleDecidesAlphaAndBGRAFormats)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.gles.hasTextureStorage = true;
    TranslateGLES translate;
    caps.gles.hasTextureSwizzle = false;
    translate.Build(caps, 2);
    EXPECT_EQ(translate.GetFormat(58).internalFormat, (uint32_t)GL_ALPHA);
    // GL_ALPHA is unsized and so cannot be given to glTexStorage2D, which is why the row turns
    // storage off until GL_R8 takes over.
    EXPECT_EQ(translate.GetFormat(58).useStorage, 0u);
    EXPECT_EQ(translate.GetFormat(63).internalFormat, 0x93A1u);  // GL_BGRA8_EXT
    EXPECT_EQ(translate.GetFormat(63).format, (uint32_t)GL_BGRA_EXT);
    caps.gles.hasTextureSwizzle = true;
    translate.Build(caps, 2);
    EXPECT_EQ(translate.GetFormat(58).internalFormat, (uint32_t)GL_R8);
    EXPECT_EQ(translate.GetFormat(58).useStorage, 1u);
    EXPECT_EQ(translate.GetFormat(63).internalFormat, (uint32_t)GL_RGBA8);
    EXPECT_EQ(translate.GetFormat(63).format, (uint32_t)GL_RGBA);
}

// Index 0 is the draw target and index 1 the read target. Without multisample resolve the read
// index falls back to the single GL_FRAMEBUFFER target.
TEST(TranslateGLES, FramebufferTargetsFollowResolveSupport)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    TranslateGLES translate;
    caps.gles.hasMultisampleResolve = false;
    translate.Build(caps, 1);
    EXPECT_EQ(translate.GetFramebufferTarget(1), (uint32_t)GL_FRAMEBUFFER);
    caps.gles.hasMultisampleResolve = true;
    translate.Build(caps, 2);
    EXPECT_EQ(translate.GetFramebufferTarget(0), (uint32_t)GL_DRAW_FRAMEBUFFER);
    EXPECT_EQ(translate.GetFramebufferTarget(1), (uint32_t)GL_READ_FRAMEBUFFER);
}

TEST(TranslateGLES, ReverseLookUps)
{
    // Pairs of GL format and expected format number. The value 0x1234 has no row and yields 8, the
    // same as GL_RGBA8, so a caller cannot tell an unknown format from that one by the result.
    const struct
    {
        uint32_t gl;
        int format;
    } cases[] = {{GL_COMPRESSED_SRGB8_ETC2, 8}, {GL_ETC1_RGB8_OES, 118}, {GL_RGBA8, 8}, {GL_R8, 5},
                 {GL_DEPTH24_STENCIL8, 90}, {GL_SRGB8_ALPHA8, 4}, {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 138}, {0x1234, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(GetGraphicsFormatForGLFormat(c.gl), c.format) << c.gl;

    // Build is not called on this object, so the sampler look-ups must work without any
    // capabilities.
    TranslateGLES translate;
    // External textures have no dimension of their own and give -1, here and for the texture
    // target below, so the result must be checked before it is used as an index.
    EXPECT_EQ(translate.GetSamplerDimension(GL_SAMPLER_EXTERNAL_OES), -1);
    EXPECT_EQ(translate.GetSamplerDimension(GL_SAMPLER_CUBE_SHADOW), 4);
    EXPECT_EQ(translate.GetSamplerDimension(GL_UNSIGNED_INT_SAMPLER_BUFFER), 7);
    EXPECT_TRUE(TranslateGLES::IsMultisampledSampler(GL_SAMPLER_2D_MULTISAMPLE));
    EXPECT_FALSE(TranslateGLES::IsMultisampledSampler(GL_INT_SAMPLER_2D_MULTISAMPLE));
    EXPECT_EQ(TranslateGLES::GetTargetDimension(GL_TEXTURE_2D_MULTISAMPLE), 2);
    EXPECT_EQ(TranslateGLES::GetTargetDimension(GL_TEXTURE_CUBE_MAP_ARRAY), 6);
    EXPECT_EQ(TranslateGLES::GetTargetDimension(GL_TEXTURE_EXTERNAL_OES), -1);
    // Topology 2 has no primitive type here and gives 0. GL_POINTS is also 0 in GL, so the value
    // alone does not separate the two.
    EXPECT_EQ(TranslateGLES::Topology(2), 0u);
    EXPECT_EQ(TranslateGLES::Topology(5), (uint32_t)GL_POINTS);
    EXPECT_EQ(TranslateGLES::ReadBuffer(1), (uint32_t)GL_NONE);
    // Buffer 10 maps to attachment 7, an offset of 3, while 1 selects no buffer at all.
    EXPECT_EQ(TranslateGLES::ReadBuffer(10), (uint32_t)GL_COLOR_ATTACHMENT7);
}

// The descriptor bytes of each target become GL enums, and one flag for the whole record says
// whether blending must be on.
TEST(TranslateGLES, BlendRecord)
{
    GLESBlendDescriptor opaque = {};
    // Slots 1 to 4 hold the source and destination factors for colour and then alpha. One and zero
    // write the source unchanged, which needs no blending, so a record of such targets leaves the
    // flag off.
    for (auto& target : opaque.targets)
    {
        target[1] = 1, target[2] = 0, target[3] = 1, target[4] = 0;  // one, zero
    }
    EXPECT_FALSE(TranslateBlendState(opaque).blendingEnabled);

    GLESBlendDescriptor coverage = opaque;
    // Alpha to coverage sets the flag by itself, even though every factor is still one and zero.
    coverage.alphaToCoverage = 1;
    EXPECT_TRUE(TranslateBlendState(coverage).blendingEnabled);

    // Changing one target out of the array is enough to turn blending on. The record's slots sit
    // one below the descriptor's: factors 1 and 2 land in 0 and 1, operations 5 and 6 land in 4
    // and 5.
    GLESBlendDescriptor blended = opaque;
    blended.targets[3][1] = 5;   // source alpha
    blended.targets[3][2] = 10;  // one minus source alpha
    blended.targets[3][5] = 4;   // max
    blended.targets[3][6] = 21;  // multiply
    GLESBlendRecord record = TranslateBlendState(blended);
    EXPECT_TRUE(record.blendingEnabled);
    EXPECT_EQ(record.targets[3][0], GL_SRC_ALPHA);
    EXPECT_EQ(record.targets[3][1], GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(record.targets[3][4], GL_MAX);
    EXPECT_EQ(record.targets[3][5], GL_MULTIPLY_KHR);
    // Slot 6 matches the target's own index: 3 for the changed target and 0 for the first.
    EXPECT_EQ(record.targets[3][6], 3);
    EXPECT_EQ(record.targets[0][6], 0);
}

TEST(TranslateGLES, FixedRowsAndStencilRecord)
{
    // Function 0 means no comparison, and it translates to GL_ALWAYS so that the result is still a
    // valid GL enum.
    EXPECT_EQ(TranslateGLES::CompareFunction(0), (uint32_t)GL_ALWAYS);
    EXPECT_EQ(TranslateGLES::CompareFunction(4), (uint32_t)GL_LEQUAL);
    EXPECT_EQ(TranslateGLES::MinFilter(2, true), (uint32_t)GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(TranslateGLES::MinFilter(2, false), (uint32_t)GL_LINEAR);
    // The first argument is the column count, as in the GLSL name mat4x3, and square sizes use the
    // short enum.
    EXPECT_EQ(TranslateGLES::MatrixType(4, 3), (uint32_t)GL_FLOAT_MAT4x3);
    EXPECT_EQ(TranslateGLES::MatrixType(2, 2), (uint32_t)GL_FLOAT_MAT2);
    EXPECT_EQ(TranslateGLES::ShaderStage(5), (uint32_t)GL_COMPUTE_SHADER);
    EXPECT_EQ(TranslateGLES::BlendOperation(5), 0x1500u);  // the first logic operation, clear
    // Bytes 4 to 11 are two groups of four, each a comparison followed by three operations. Byte 4
    // is 3 and gives GL_EQUAL, byte 5 is 2 and gives GL_REPLACE, and byte 8 is 8 and gives
    // GL_ALWAYS. They fill values 0 to 7 in order.
    const uint8_t stencil[12] = {1, 255, 15, 0, 3, 2, 1, 7, 8, 6, 5, 4};
    const GLESStencilRecord record = TranslateStencilState(stencil);
    const uint16_t expected[8] = {GL_EQUAL, GL_REPLACE, GL_ZERO, GL_DECR_WRAP, GL_ALWAYS, GL_INCR_WRAP, GL_INVERT, GL_DECR};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(record.values[i], expected[i]) << i;
    // The source bytes are kept in the record beside the translated values; byte 2 is read back as
    // 15.
    EXPECT_EQ(record.descriptor[2], 15);
}
