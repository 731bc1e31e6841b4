/*
 * Turns the engine's small integer codes into GL enums and maps some GL enums back. The static
 * methods are look-ups in constant tables and hold no state. Build fills the per-object rows for
 * formats, vertex formats and framebuffer targets from the detected capabilities, and it must run
 * before their getters, which return zeroed rows until then. TranslateBlendState and
 * TranslateStencilState pass packed descriptors through the static look-ups and return records
 * holding both the descriptor and its GL values. Of the methods that index a table directly, only
 * Topology checks its range, so callers must pass valid codes to the others.
 */
#include "Runtime/GfxDevice/GLES/TranslateGLES.h"

#include <initializer_list>

#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#ifndef GL_SR8_EXT
// The fallback defines let the tables compile against GL headers that lack these extension names.
// They say nothing about driver support, which the capabilities describe.
#define GL_SR8_EXT 0x8FBD
#endif
#ifndef GL_SRG8_EXT
#define GL_SRG8_EXT 0x8FBE
#endif
#ifndef GL_DEPTH_COMPONENT16_NONLINEAR_NV
#define GL_DEPTH_COMPONENT16_NONLINEAR_NV 0x8E2C
#endif
#ifndef GL_R16
// One guard covers all eight 16-bit names, so a header that defines GL_R16 is expected to define
// the other seven as well.
#define GL_R16 0x822A
#define GL_RG16 0x822C
#define GL_RGB16 0x8054
#define GL_RGBA16 0x805B
#define GL_R16_SNORM 0x8F98
#define GL_RG16_SNORM 0x8F99
#define GL_RGB16_SNORM 0x8F9A
#define GL_RGBA16_SNORM 0x8F9B
#endif
#ifndef GL_ALPHA8
#define GL_ALPHA8 0x803C
#define GL_ALPHA16 0x803E
#endif
#ifndef GL_BGRA8_EXT
#define GL_BGRA8_EXT 0x93A1
#endif
#ifndef GL_BUFFER_OBJECT_EXT
#define GL_BUFFER_OBJECT_EXT 0x9151
#define GL_SHADER_OBJECT_EXT 0x8B48
#define GL_PROGRAM_OBJECT_EXT 0x8B40
#define GL_VERTEX_ARRAY_OBJECT_EXT 0x9154
#define GL_QUERY_OBJECT_EXT 0x9153
#endif

namespace
{
    // The position in each of these tables is the engine code, so entries can't be reordered or
    // inserted without changing the codes callers pass.
    constexpr uint32_t kTranslateCapabilities[18] = {
        GL_BLEND, GL_CULL_FACE, GL_DEBUG_OUTPUT, GL_DEBUG_OUTPUT_SYNCHRONOUS, GL_DEPTH_TEST, GL_DITHER,
        GL_FRAMEBUFFER_SRGB, GL_LINE_SMOOTH, GL_MULTISAMPLE, GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE,
        GL_RASTERIZER_DISCARD, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST,
        GL_TEXTURE_CUBE_MAP_SEAMLESS, GL_PROGRAM_POINT_SIZE, GL_DEPTH_CLAMP};
    constexpr uint32_t kTranslateBufferTargets[10] = {
        GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER, GL_COPY_WRITE_BUFFER, GL_COPY_READ_BUFFER,
        GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER, GL_UNIFORM_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER,
        GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER};
    // Index 2 has no GL primitive and holds 0. GL_POINTS is also 0, so indices 2 and 5 and an
    // out-of-range topology all give the same result.
    constexpr uint32_t kTranslateTopologies[6] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, 0, GL_LINES, GL_LINE_STRIP, GL_POINTS};
    constexpr uint32_t kTranslateBlendFactors[11] = {
        GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
        GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA};
    // Three blocks: 0 to 4 are the basic equations, 5 to 20 the sixteen values from 0x1500 to
    // 0x150F, and 21 to 35 the KHR advanced equations. TranslateBlendState classifies operations
    // by these index ranges, so a moved entry must be matched by a change there.
    constexpr uint32_t kTranslateBlendOperations[36] = {
        GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX,
        0x1500, 0x150F, 0x1503, 0x150C, 0x1505, 0x150A, 0x1501, 0x150E, 0x1507, 0x1508, 0x1506, 0x1509,
        0x1502, 0x1504, 0x150B, 0x150D,
        GL_MULTIPLY_KHR, GL_SCREEN_KHR, GL_OVERLAY_KHR, GL_DARKEN_KHR, GL_LIGHTEN_KHR, GL_COLORDODGE_KHR,
        GL_COLORBURN_KHR, GL_HARDLIGHT_KHR, GL_SOFTLIGHT_KHR, GL_DIFFERENCE_KHR, GL_EXCLUSION_KHR,
        GL_HSL_HUE_KHR, GL_HSL_SATURATION_KHR, GL_HSL_COLOR_KHR, GL_HSL_LUMINOSITY_KHR};
    // Codes 0 and 8 both mean GL_ALWAYS, so a zero-filled descriptor compares as "always pass".
    constexpr uint32_t kTranslateCompare[9] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    constexpr uint32_t kTranslateStencilOps[8] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    constexpr uint32_t kTranslateObjectTypes[10] = {
        GL_BUFFER_OBJECT_EXT, GL_SHADER_OBJECT_EXT, GL_PROGRAM_OBJECT_EXT, GL_VERTEX_ARRAY_OBJECT_EXT,
        GL_QUERY_OBJECT_EXT, GL_TRANSFORM_FEEDBACK, GL_SAMPLER, GL_TEXTURE, GL_RENDERBUFFER, GL_FRAMEBUFFER};

    // Pairs a GL sampler type with the engine's dimension code, the same 2 to 7 that
    // GetDefaultTarget turns into a texture target. Shadow, integer and multisample variants share
    // the code of their base shape.
    struct SamplerDimension
    {
        uint32_t type;
        int dimension;
    };
    // Sorted by GL value.
    constexpr SamplerDimension kTranslateSamplerTypes[] = {
        {GL_SAMPLER_2D, 2}, {GL_SAMPLER_3D, 3}, {GL_SAMPLER_CUBE, 4}, {GL_SAMPLER_2D_SHADOW, 2},
        {GL_SAMPLER_2D_ARRAY, 5}, {GL_SAMPLER_CUBE_SHADOW, 4}, {GL_INT_SAMPLER_2D, 2}, {GL_INT_SAMPLER_3D, 3},
        {GL_INT_SAMPLER_CUBE, 4}, {GL_UNSIGNED_INT_SAMPLER_2D, 2}, {GL_UNSIGNED_INT_SAMPLER_3D, 3},
        {GL_UNSIGNED_INT_SAMPLER_CUBE, 4}, {GL_SAMPLER_BUFFER, 7}, {GL_INT_SAMPLER_BUFFER, 7},
        {GL_UNSIGNED_INT_SAMPLER_BUFFER, 7}, {GL_SAMPLER_CUBE_MAP_ARRAY, 6}, {GL_SAMPLER_2D_MULTISAMPLE, 2},
        {GL_INT_SAMPLER_2D_MULTISAMPLE, 2}, {GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE, 2}};
}

uint32_t TranslateGLES::Capability(int index) { return kTranslateCapabilities[index]; }
uint32_t TranslateGLES::BufferTarget(int index) { return kTranslateBufferTargets[index]; }
// The only range-checked table look-up: negative values and values from 6 up return 0 instead of
// reading outside the table.
uint32_t TranslateGLES::Topology(int topology) { return topology >= 0 && topology < 6 ? kTranslateTopologies[topology] : 0; }
uint32_t TranslateGLES::BlendFactor(int factor) { return kTranslateBlendFactors[factor]; }
uint32_t TranslateGLES::BlendOperation(int operation) { return kTranslateBlendOperations[operation]; }
uint32_t TranslateGLES::CompareFunction(int function) { return kTranslateCompare[function]; }
uint32_t TranslateGLES::StencilOperation(int operation) { return kTranslateStencilOps[operation]; }
uint32_t TranslateGLES::GetObjectType(int kind) const { return kTranslateObjectTypes[kind]; }

// Kind 3 combines colour and depth but leaves stencil out. Kinds must be 0 to 3.
uint32_t TranslateGLES::BlitMask(int kind)
{
    static constexpr uint32_t kMasks[4] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT};
    return kMasks[kind];
}

uint32_t TranslateGLES::ShaderStage(int stage)
{
    static constexpr uint32_t kStages[6] = {GL_VERTEX_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER, GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER, GL_COMPUTE_SHADER};
    return kStages[stage];
}

// Channels 0 to 3 select a component of the texture, while 4 and 5 give the constants zero and
// one.
uint32_t TranslateGLES::Swizzle(int channel)
{
    static constexpr uint32_t kSwizzle[6] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, GL_ZERO, GL_ONE};
    return kSwizzle[channel];
}

// Any non-zero value requests decoding; only 0 skips it.
uint32_t TranslateGLES::SRGBDecode(int decode) { return decode == 0 ? GL_SKIP_DECODE_EXT : GL_DECODE_EXT; }

// Mode 3 yields an extension enum without looking at the capabilities, so whether the device
// accepts it has to be settled before the call.
uint32_t TranslateGLES::WrapMode(int mode)
{
    static constexpr uint32_t kWrap[4] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_MIRROR_CLAMP_TO_EDGE_EXT};
    return kWrap[mode];
}

uint32_t TranslateGLES::MagFilter(int filter) { return filter == 0 ? GL_NEAREST : GL_LINEAR; }

uint32_t TranslateGLES::MinFilter(int filter, bool mipmaps)
{
    // Without mipmaps GL accepts only the two plain filters, so filters 1 and 2 both become
    // GL_LINEAR.
    if (!mipmaps)
        return filter == 0 ? GL_NEAREST : GL_LINEAR;
    // Filter 1 is linear within the nearest mip level; only filter 2 also blends between two
    // levels.
    static constexpr uint32_t kMip[3] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
    return kMip[filter];
}

uint32_t TranslateGLES::MatrixType(int columns, int rows)
{
    static constexpr uint32_t kMatrices[9] = {GL_FLOAT_MAT2, GL_FLOAT_MAT2x3, GL_FLOAT_MAT2x4, GL_FLOAT_MAT3x2, GL_FLOAT_MAT3,
                                              GL_FLOAT_MAT3x4, GL_FLOAT_MAT4x2, GL_FLOAT_MAT4x3, GL_FLOAT_MAT4};
    // Row-major index over columns, then rows, each starting at 2. For 3 columns and 4 rows: (3 -
    // 2) * 3 + (4 - 2) = 5, which is GL_FLOAT_MAT3x4. A size outside 2 to 4 can still land on a
    // valid entry: 2 columns and 5 rows give 3, GL_FLOAT_MAT3x2.
    return kMatrices[(columns - 2) * 3 + (rows - 2)];
}

uint32_t TranslateGLES::ReadBuffer(int attachment)
{
    // Every attachment value up to 1, negative ones included, selects no read buffer.
    if (attachment <= 1)
        return GL_NONE;
    if (attachment == 2)
        return GL_BACK;
    // Colour attachments start at 3, so 3 gives GL_COLOR_ATTACHMENT0 and 5 gives
    // GL_COLOR_ATTACHMENT0 + 2. No upper limit is checked.
    return GL_COLOR_ATTACHMENT0 + (uint32_t)(attachment - 3);
}

int TranslateGLES::GetSamplerDimension(uint32_t samplerType) const
{
    // A linear scan, so the result does not depend on the table staying sorted.
    for (const SamplerDimension& entry : kTranslateSamplerTypes)
        if (entry.type == samplerType)
            return entry.dimension;
    return -1;
}

bool TranslateGLES::IsMultisampledSampler(uint32_t samplerType) { return samplerType == GL_SAMPLER_2D_MULTISAMPLE; }

uint32_t TranslateGLES::GetDefaultTarget(int dimension)
{
    switch (dimension)
    {
        case 2: return GL_TEXTURE_2D;
        case 3: return GL_TEXTURE_3D;
        case 4: return GL_TEXTURE_CUBE_MAP;
        case 5: return GL_TEXTURE_2D_ARRAY;
        case 6: return GL_TEXTURE_CUBE_MAP_ARRAY;
        case 7: return GL_TEXTURE_BUFFER;
        // Unknown dimensions yield 1, not 0, so a caller can't detect them by testing for zero.
        default: return 1;
    }
}

int TranslateGLES::GetTargetDimension(uint32_t target)
{
    // GetDefaultTarget never returns the multisample target, so the search below could not find
    // it; it counts as an ordinary 2D texture.
    if (target == GL_TEXTURE_2D_MULTISAMPLE)
        return 2;
    // Inverts GetDefaultTarget by trying each dimension it knows, which keeps the two directions
    // in step. A dimension added there must also fall inside this loop's bounds.
    for (int dimension = 2; dimension <= 7; ++dimension)
        if (GetDefaultTarget(dimension) == target)
            return dimension;
    return -1;
}

// Writes all 145 format rows, so a second call leaves nothing behind from an earlier one. The
// capabilities are read only here: a flag changed afterwards has no effect until Build runs again.
// Several rows are copied from earlier ones, so the order of the statements matters.
void TranslateGLES::Build(const GraphicsCaps& caps, int level)
{
    const GLESCaps& gles = caps.gles;
    const bool es2 = level == 1;
    const bool desktop = level >= 5 && level <= 12;
    const uint32_t storage = gles.hasTextureStorage ? 1 : 0;
    // True on ES 2.0 without texture storage, where the sRGB rows and the swizzled BGRA row take
    // unsized internal formats.
    const bool ns = es2 && !gles.hasTextureStorage;
    const bool swizzle = gles.hasTextureSwizzle;

    // Without multisample resolve, draw and read both name GL_FRAMEBUFFER, so binding through one
    // kind also replaces the binding of the other.
    m_FramebufferTargets[0] = gles.hasMultisampleResolve ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    m_FramebufferTargets[1] = gles.hasMultisampleResolve ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;

    // Stamps the common storage flag on each row it writes. Rows that need a different flag are
    // assigned directly or patched later.
    auto set = [&](int index, uint32_t internalFormat, uint32_t format, uint32_t type) {
        m_Formats[index] = GLFormatRow{internalFormat, format, type, storage};
    };
    // Fills four consecutive rows for one to four channels. With first = 9, row 10 becomes
    // GL_RG8_SNORM, GL_RG, GL_BYTE. A shorter braced list would still compile, with zeros for the
    // absent entries.
    auto setGroup = [&](int first, const uint32_t (&internalFormats)[4], const uint32_t (&formats)[4], uint32_t type) {
        for (int i = 0; i < 4; ++i)
            set(first + i, internalFormats[i], formats[i], type);
    };
    const uint32_t plain[4] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
    const uint32_t integer[4] = {GL_RED_INTEGER, GL_RG_INTEGER, GL_RGB_INTEGER, GL_RGBA_INTEGER};
    // The OES half-float enum has a different numeric value from the core one, so the two can't be
    // interchanged.
    const uint32_t halfType = es2 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;

    // Engine formats given no GL format here. Their enums are 0, but useStorage still carries the
    // common flag, so test internalFormat to recognise them.
    for (int index : {0, 55, 72, 73, 74, 75, 76, 77, 139, 144})
        set(index, 0, 0, 0);
    set(1, GL_SR8_EXT, GL_RED, GL_UNSIGNED_BYTE);
    set(2, GL_SRG8_EXT, GL_RG, GL_UNSIGNED_BYTE);
    const bool hasSRGB = caps.features.hasSRGB;
    set(3, ns ? GL_SRGB_EXT : GL_SRGB8, ns && hasSRGB ? GL_SRGB_EXT : GL_RGB, GL_UNSIGNED_BYTE);
    // A copy of the finished row, so it has to come after row 3 is set; the later row copies
    // depend on order in the same way.
    m_Formats[60] = m_Formats[3];
    set(4, ns ? GL_SRGB_ALPHA_EXT : GL_SRGB8_ALPHA8, ns && hasSRGB ? GL_SRGB_ALPHA_EXT : GL_RGBA, GL_UNSIGNED_BYTE);
    set(5, gles.hasTextureRG ? GL_R8 : GL_LUMINANCE, gles.hasTextureRG ? GL_RED : GL_LUMINANCE, GL_UNSIGNED_BYTE);
    set(6, GL_RG8, GL_RG, GL_UNSIGNED_BYTE);
    set(7, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE);
    m_Formats[62] = m_Formats[7];
    set(8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    m_Formats[86] = m_Formats[8];
    setGroup(9, {GL_R8_SNORM, GL_RG8_SNORM, GL_RGB8_SNORM, GL_RGBA8_SNORM}, plain, GL_BYTE);
    setGroup(13, {GL_R8UI, GL_RG8UI, GL_RGB8UI, GL_RGBA8UI}, integer, GL_UNSIGNED_BYTE);
    setGroup(17, {GL_R8I, GL_RG8I, GL_RGB8I, GL_RGBA8I}, integer, GL_BYTE);
    setGroup(21, {GL_R16, GL_RG16, GL_RGB16, GL_RGBA16}, plain, GL_UNSIGNED_SHORT);
    setGroup(25, {GL_R16_SNORM, GL_RG16_SNORM, GL_RGB16_SNORM, GL_RGBA16_SNORM}, plain, GL_SHORT);
    setGroup(29, {GL_R16UI, GL_RG16UI, GL_RGB16UI, GL_RGBA16UI}, integer, GL_UNSIGNED_SHORT);
    setGroup(33, {GL_R16I, GL_RG16I, GL_RGB16I, GL_RGBA16I}, integer, GL_SHORT);
    setGroup(37, {GL_R32UI, GL_RG32UI, GL_RGB32UI, GL_RGBA32UI}, integer, GL_UNSIGNED_INT);
    setGroup(41, {GL_R32I, GL_RG32I, GL_RGB32I, GL_RGBA32I}, integer, GL_INT);
    setGroup(45, {GL_R16F, GL_RG16F, GL_RGB16F, GL_RGBA16F}, plain, halfType);
    setGroup(49, {GL_R32F, GL_RG32F, GL_RGB32F, GL_RGBA32F}, plain, GL_FLOAT);
    set(53, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV);
    m_Formats[70] = m_Formats[53];
    set(54, GL_RGB10_A2UI, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV);
    m_Formats[71] = m_Formats[54];
    set(56, GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV);
    set(57, GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV);
    // With swizzle support, alpha is kept in a red texture and relies on a swizzle to be read as
    // alpha. Otherwise the row uses unsized GL_ALPHA, and since texture storage accepts only sized
    // formats, its storage flag is forced to 0.
    m_Formats[58] = GLFormatRow{swizzle ? (uint32_t)GL_R8 : (uint32_t)GL_ALPHA, swizzle ? (uint32_t)GL_RED : (uint32_t)GL_ALPHA, GL_UNSIGNED_BYTE, swizzle ? storage : 0};
    set(59, GL_R16, GL_RED, GL_UNSIGNED_SHORT);
    // Takes its internal format from row 4, so sRGB handling is decided in one place. Only the
    // channel order of the uploaded pixels differs.
    m_Formats[61] = GLFormatRow{m_Formats[4].internalFormat, swizzle ? (uint32_t)GL_RGBA : (uint32_t)GL_BGRA_EXT, GL_UNSIGNED_BYTE, storage};
    uint32_t bgraInternal;
    // With swizzling, BGRA data is treated as RGBA throughout. Without it, ES needs a BGRA
    // internal format, sized if texture storage is used, while desktop GL stores RGBA8 and
    // reorders from the GL_BGRA_EXT upload format.
    if (swizzle)
        bgraInternal = ns ? GL_RGBA : GL_RGBA8;
    else if (!desktop)
        bgraInternal = gles.hasTextureStorage ? GL_BGRA8_EXT : GL_BGRA_EXT;
    else
        bgraInternal = GL_RGBA8;
    set(63, bgraInternal, swizzle ? GL_RGBA : GL_BGRA_EXT, GL_UNSIGNED_BYTE);
    set(64, GL_RGB8_SNORM, GL_RGB, GL_BYTE);
    set(65, GL_RGBA8_SNORM, GL_RGBA, GL_BYTE);
    set(66, GL_RGB8UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE);
    set(67, GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE);
    set(68, GL_RGB8I, GL_RGB_INTEGER, GL_BYTE);
    set(69, GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE);
    // Six engine formats share one GL layout; the reverse look-up returns only 78 for it.
    for (int index : {78, 79, 140, 141, 142, 143})
        set(index, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
    set(80, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
    m_Formats[81] = m_Formats[80];
    set(82, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1);
    m_Formats[83] = m_Formats[82];
    set(84, GL_RGB5_A1, GL_BGRA_EXT, GL_UNSIGNED_SHORT_5_5_5_1);
    set(85, m_Formats[3].internalFormat, GL_RGBA, GL_UNSIGNED_BYTE);
    set(87, GL_RGBA32F, GL_RGBA, GL_FLOAT);
    set(88, gles.hasDepthNonlinear ? GL_DEPTH_COMPONENT16_NONLINEAR_NV : GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT);
    // Depth formats fall back in a chain, 90 to 89 to 88, so they must be filled in ascending
    // order. With neither 24-bit depth nor packed depth-stencil, row 90 ends up as the 16-bit
    // depth format and has no stencil.
    if (gles.hasDepth24)
        set(89, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
    else
        m_Formats[89] = m_Formats[88];
    if (gles.hasPackedDepthStencil)
        set(90, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
    else
        m_Formats[90] = m_Formats[89];
    set(91, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT);
    set(92, GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV);
    set(93, GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE);

    // Entry i belongs to format 94 + i. The 0 at position 22 is a placeholder for format 116,
    // whose value depends on the level and is filled in after the loop.
    static constexpr uint32_t kCompressed[] = {
        GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT,
        GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
        GL_COMPRESSED_RED_RGTC1_EXT, GL_COMPRESSED_SIGNED_RED_RGTC1_EXT, GL_COMPRESSED_RED_GREEN_RGTC2_EXT,
        GL_COMPRESSED_SIGNED_RED_GREEN_RGTC2_EXT,
        GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT_EXT, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT_EXT,
        GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT, GL_COMPRESSED_RGBA_BPTC_UNORM_EXT,
        GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT,
        GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG,
        GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG,
        0 /* 116 */, GL_COMPRESSED_SRGB8_ETC2, GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2,
        GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, GL_COMPRESSED_RGBA8_ETC2_EAC,
        GL_COMPRESSED_R11_EAC, GL_COMPRESSED_SIGNED_R11_EAC, GL_COMPRESSED_RG11_EAC, GL_COMPRESSED_SIGNED_RG11_EAC,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR,
        GL_COMPRESSED_RGBA_ASTC_5x5_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, GL_COMPRESSED_RGBA_ASTC_6x6_KHR,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, GL_COMPRESSED_RGBA_ASTC_8x8_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR,
        GL_COMPRESSED_RGBA_ASTC_10x10_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR};
    // Catches an entry added or dropped, but not two entries swapped.
    static_assert(sizeof(kCompressed) / sizeof(kCompressed[0]) == 139 - 94, "formats 94 to 138");
    // Format and type stay 0 because compressed uploads are described by the internal format
    // alone.
    for (int index = 94; index <= 138; ++index)
        set(index, kCompressed[index - 94], 0, 0);
    // Above ES 2.0 the ETC2 enum is used, as ETC2 decoders also read ETC1 data. Only the internal
    // format changes; the storage flag set by the loop stays.
    m_Formats[116].internalFormat = es2 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_RGB8_ETC2;
    // Turns storage off for the six S3TC rows only. It must follow the loop above, which would
    // otherwise set the flag again.
    if (gles.isVivanteWorkaround)
        for (int index = 94; index <= 99; ++index)
            m_Formats[index].useStorage = 0;

    // Columns are type, integer, normalized. Rows 2 to 6 are scaled to a unit range and rows 7 to
    // 12 reach the shader as integers; no row sets both flags.
    static constexpr GLVertexFormatRow kVertexFormats[13] = {
        {GL_FLOAT, false, false}, {GL_HALF_FLOAT, false, false}, {GL_UNSIGNED_BYTE, false, true},
        {GL_UNSIGNED_BYTE, false, true}, {GL_BYTE, false, true}, {GL_UNSIGNED_SHORT, false, true},
        {GL_SHORT, false, true}, {GL_UNSIGNED_BYTE, true, false}, {GL_BYTE, true, false},
        {GL_UNSIGNED_SHORT, true, false}, {GL_SHORT, true, false}, {GL_UNSIGNED_INT, true, false}, {GL_INT, true, false}};
    for (int i = 0; i < 13; ++i)
        m_VertexFormats[i] = kVertexFormats[i];
    // Patches the half-float row after the copy, since the constant table holds the core enum.
    if (es2)
        m_VertexFormats[1].type = GL_HALF_FLOAT_OES;
}

// Not an exact inverse of the rows Build makes, because several engine formats share one internal
// format. GL_RGBA8 returns 8, never 86, and both ETC1 and ETC2 RGB return 118, never 116.
int GetGraphicsFormatForGLFormat(uint32_t internalFormat)
{
    static constexpr uint32_t kPairs[][2] = {
        {GL_R8, 5}, {GL_RG8, 6}, {GL_RGB8, 7}, {GL_RGBA8, 8}, {GL_R16, 21}, {GL_RG16, 22}, {GL_RGB16, 23},
        {GL_RGBA16, 24}, {GL_R16F, 45}, {GL_RG16F, 46}, {GL_RGB16F, 47}, {GL_RGBA16F, 48}, {GL_R32F, 49},
        {GL_RG32F, 50}, {GL_RGB32F, 51}, {GL_RGBA32F, 52}, {GL_RGB10_A2, 53}, {GL_RGB9_E5, 56},
        {GL_R11F_G11F_B10F, 57}, {GL_ALPHA, 58}, {GL_ALPHA8, 58}, {GL_ALPHA16, 59}, {GL_BGRA8_EXT, 63},
        {GL_RGBA4, 78}, {GL_RGB565, 80}, {GL_RGB5_A1, 82}, {GL_DEPTH_COMPONENT16, 88},
        {GL_DEPTH_COMPONENT16_NONLINEAR_NV, 88}, {GL_DEPTH_COMPONENT24, 89}, {GL_DEPTH24_STENCIL8, 90},
        {GL_SRGB8, 3}, {GL_SRGB_ALPHA_EXT, 4}, {GL_SRGB8_ALPHA8, 4},
        {GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, 94}, {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 95},
        {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 96}, {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 97},
        {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 98}, {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 99},
        {GL_COMPRESSED_RED_RGTC1_EXT, 100}, {GL_COMPRESSED_RED_GREEN_RGTC2_EXT, 102},
        {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT_EXT, 104}, {GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT_EXT, 105},
        {GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT, 106}, {GL_COMPRESSED_RGBA_BPTC_UNORM_EXT, 107},
        {GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT, 108}, {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 109},
        {GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT, 110}, {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 111},
        {GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT, 112}, {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 113},
        {GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, 114}, {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 115},
        {GL_ETC1_RGB8_OES, 118}, {GL_COMPRESSED_RGB8_ETC2, 118}, {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 120},
        {GL_COMPRESSED_RGBA8_ETC2_EAC, 122}, {GL_COMPRESSED_R11_EAC, 123}, {GL_COMPRESSED_SIGNED_R11_EAC, 124},
        {GL_COMPRESSED_RG11_EAC, 125}, {GL_COMPRESSED_SIGNED_RG11_EAC, 126},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, 127}, {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 128},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, 129}, {GL_COMPRESSED_RGBA_ASTC_5x5_KHR, 130},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, 131}, {GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 132},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, 133}, {GL_COMPRESSED_RGBA_ASTC_8x8_KHR, 134},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, 135}, {GL_COMPRESSED_RGBA_ASTC_10x10_KHR, 136},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, 137}, {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 138}};
    for (const auto& pair : kPairs)
        if (pair[0] == internalFormat)
            return (int)pair[1];
    // The fallback equals the answer for GL_RGBA8, so a caller can't tell an unlisted format from
    // a real match.
    return 8;
}

// Translates all eight targets, whether or not they are in use, so each needs valid factor and
// operation codes. The write mask is not translated and stays available in the copied descriptor.
GLESBlendRecord TranslateBlendState(const GLESBlendDescriptor& descriptor)
{
    GLESBlendRecord record = {};
    record.descriptor = descriptor;
    // Alpha-to-coverage alone is enough to set the flag; the loop below can only turn it on, never
    // off.
    record.blendingEnabled = descriptor.alphaToCoverage != 0;
    for (int target = 0; target < 8; ++target)
    {
        const uint8_t* d = descriptor.targets[target];
        uint16_t* out = record.targets[target];
        // d[0] is the write mask, so the four factors start at d[1]. The GL enums used here fit in
        // 16 bits, so the narrowing loses nothing.
        for (int i = 0; i < 4; ++i)
            out[i] = (uint16_t)TranslateGLES::BlendFactor(d[1 + i]);
        out[4] = (uint16_t)TranslateGLES::BlendOperation(d[5]);
        out[5] = (uint16_t)TranslateGLES::BlendOperation(d[6]);
        int kind = 0;
        // Colour and alpha operations are merged into one set of bits. Colour operation 3 (GL_MIN)
        // with alpha operation 21 (GL_MULTIPLY_KHR) gives 1 | 2 = 3; operations 0 to 2 and 5 to 20
        // add no bit.
        for (int op : {d[5], d[6]})
        {
            if (op == 3 || op == 4)
                kind |= 1;
            if (op >= 21 && op <= 35)
                kind |= 2;
        }
        out[6] = (uint16_t)kind;
        // One, zero and add for both colour and alpha just write the source, so blending is needed
        // only if a target differs. In descriptor bytes 1 to 6 that neutral state is 1, 0, 1, 0,
        // 0, 0. A zero-filled target is not neutral: its source factor is GL_ZERO, which turns the
        // flag on for the whole record.
        if (out[0] != GL_ONE || out[1] != GL_ZERO || out[2] != GL_ONE || out[3] != GL_ZERO || out[4] != GL_FUNC_ADD || out[5] != GL_FUNC_ADD)
            record.blendingEnabled = true;
    }
    return record;
}

// The array parameter is really a pointer, so the compiler does not check its length; the caller
// must supply at least 12 readable bytes.
GLESStencilRecord TranslateStencilState(const uint8_t descriptor[12])
{
    GLESStencilRecord record = {};
    for (int i = 0; i < 12; ++i)
        record.descriptor[i] = descriptor[i];
    // Skips the four header bytes, then handles four bytes per face: the front reads bytes 4 to 7
    // into values 0 to 3, the back reads 8 to 11 into values 4 to 7.
    for (int face = 0; face < 2; ++face)
    {
        const uint8_t* d = descriptor + 4 + face * 4;
        uint16_t* out = record.values + face * 4;
        out[0] = (uint16_t)TranslateGLES::CompareFunction(d[0]);
        // The operations keep the descriptor's order of pass, fail, depth-fail.
        // glStencilOpSeparate expects fail, depth-fail, pass, so these values can't be handed over
        // in sequence.
        out[1] = (uint16_t)TranslateGLES::StencilOperation(d[1]);
        out[2] = (uint16_t)TranslateGLES::StencilOperation(d[2]);
        out[3] = (uint16_t)TranslateGLES::StencilOperation(d[3]);
    }
    return record;
}
