/*
 * Turns the current OpenGL or OpenGL ES context into the capability data the renderer reads: it
 * settles on a feature level, queries driver strings, limits and extensions, and fills
 * GraphicsCaps with its gles and features parts. Levels 1 to 4 are ES and 5 to 12 desktop GL, so a
 * comparison of levels says something about versions only inside one of these ranges. Later flags
 * are derived from earlier ones, which makes the order of the assignments matter. The per-format
 * usage table is built at the end, from the finished flags.
 */
#include "Runtime/GfxDevice/GLES/GLESCapsDetection.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLESServices.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CommandLine.h"

#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif

// The level indexes both tables directly, so level 3 gives " <OpenGL ES 3.1>" and level 10 gives "
// <OpenGL 4.3>". Both tables have to keep 13 entries in level order, because other code here
// compares the same numbers.
const char* GetGLESDeviceNameSuffix(int level)
{
    static const char* const kPlain[13] = {
        " <OpenGL>", " <OpenGL ES 2.0>", " <OpenGL ES 3.0>", " <OpenGL ES 3.1>", " <OpenGL ES 3.1 AEP>",
        " <OpenGL 3.2>", " <OpenGL 3.3>", " <OpenGL 4.0>", " <OpenGL 4.1>", " <OpenGL 4.2>", " <OpenGL 4.3>",
        " <OpenGL 4.4>", " <OpenGL 4.5>"};
    static const char* const kClamped[13] = {
        " <OpenGL>", " <OpenGL ES 2.0 (no extensions)>", " <OpenGL ES 3.0 (no extensions)>",
        " <OpenGL ES 3.1 (no extensions)>", " <OpenGL ES 3.1 AEP (no extensions)>", " <OpenGL 3.2 (no extensions)>",
        " <OpenGL 3.3 (no extensions)>", " <OpenGL 4.0 (no extensions)>", " <OpenGL 4.1 (no extensions)>",
        " <OpenGL 4.2 (no extensions)>", " <OpenGL 4.3 (no extensions)>", " <OpenGL 4.4 (no extensions)>",
        " <OpenGL 4.5 (no extensions)>"};
    // Anything outside 1 to 12 gets the plain generic suffix before the command line is looked at,
    // so such a level shows no "(no extensions)" note even with force-clamped.
    if (level < 1 || level > 12)
        return kPlain[0];
    return HasARGV("force-clamped") ? kClamped[level] : kPlain[level];
}

// Either extension is enough. The result later becomes hasMultisampleAutoResolve, which also
// decides the memoryless and resolving render texture flags.
bool HasMultisampledRenderToTextureGLES(const ApiGLES& api, bool noExtensions)
{
    return !noExtensions && (api.QueryExtension("GL_EXT_multisampled_render_to_texture") || api.QueryExtension("GL_IMG_multisampled_render_to_texture"));
}

// For level 1 the answer can depend on caps.gles.versionNumberFromString, so the version string
// has to be parsed before this is called.
bool HasTextureStorageGLES(const ApiGLES& api, const GraphicsCaps& caps, int level, bool noExtensions)
{
    // Texture storage is core from desktop GL 4.2 (level 9) and from ES 3.0 (level 2), so these
    // levels answer true even when extensions are switched off. Levels 5 to 8 fall between the two
    // ranges and go through the extension tests.
    if ((level >= 9 && level <= 12) || (level >= 2 && level <= 4))
        return true;
    if (noExtensions)
        return false;
    if (api.QueryExtension("GL_ARB_texture_storage"))
        return true;
    if (!api.QueryExtension("GL_EXT_texture_storage"))
        return false;
    // ES 2.0 has no core way to limit a texture's highest mip level. Without the extension for it,
    // storage is accepted only when the driver string names a newer ES: "OpenGL ES 3.0 ..." parses
    // to 3 and passes, "OpenGL ES 2.0 ..." parses to 2 and fails.
    if (level == 1 && !api.QueryExtension("GL_APPLE_texture_max_level"))
        return caps.gles.versionNumberFromString > 2;
    return true;
}

bool HasDrawBuffersGLES(const ApiGLES& api, int level)
{
    if (level >= 2 && level <= 12)
        return true;
    // The NV route needs both names, since one brings the draw-buffer call and the other the
    // colour attachments beyond the first. Level 0 ends in false, which later limits
    // supportedRenderTargetCount to 1.
    if (level == 1)
        return api.QueryExtension("WEBGL_draw_buffers") || (api.QueryExtension("GL_NV_draw_buffers") && api.QueryExtension("GL_NV_fbo_color_attachments"));
    return false;
}

// The GPU family flags are read here, so they must be filled from the renderer string first. On
// the excluded families the result is false even if the driver lists the extension.
bool HasDisjointTimerQueryGLES(const ApiGLES& api, const GraphicsCaps& caps, bool noExtensions)
{
    if (caps.gles.isAdreno || caps.gles.isTegra || caps.gles.isNVIDIA || noExtensions)
        return false;
    return api.QueryExtension("GL_EXT_disjoint_timer_query");
}

namespace
{
    // Writes the context's version into gles and returns the level to run at. The result is never
    // above the requested level, so a caller can hold a newer context down to an older feature
    // set.
    int NegotiateGLESLevel(const ApiGLES& api, GLESCaps& gles, int requested)
    {
        // The GL_MAJOR_VERSION and GL_MINOR_VERSION queries do not exist in ES 2.0, so a request
        // for level 1 fills in 2.0 by hand and returns before reaching them. A newer context
        // opened with this request is therefore also recorded as 2.0.
        if (requested == 1)
        {
            gles.majorVersion = 2;
            gles.minorVersion = 0;
            return 1;
        }
        gles.majorVersion = api.GetInteger(GL_MAJOR_VERSION);
        gles.minorVersion = api.GetInteger(GL_MINOR_VERSION);
        int detected;
        // In this branch 12 serves as "no limit": an ES 3.2 context matches none of the version
        // tests, gets 12, and the final minimum gives back the requested level. On the desktop
        // side minor + 7 maps 4.0 to 7 and 4.5 to 12.
        if (requested <= 4)
        {
            // ES 3.1 is level 3; with the extension pack (part of ES 3.2) it is level 4.
            if (gles.majorVersion == 2)
                detected = 1;
            else if (gles.majorVersion == 3 && gles.minorVersion == 0)
                detected = 2;
            else if (gles.majorVersion == 3 && gles.minorVersion == 1)
                detected = api.QueryExtension("GL_ANDROID_extension_pack_es31a") ? 4 : 3;
            else
                detected = 12;
        }
        else if (gles.majorVersion == 4)
            detected = gles.minorVersion + 7;
        else if (gles.majorVersion == 3)
            detected = gles.minorVersion > 2 ? 6 : 5;
        else
            detected = 12;
        // Taking the smaller value also keeps newer desktop versions in range: a 4.6 context is
        // detected as 13, but a request for 12 returns 12, the highest index the level tables
        // have.
        return detected < requested ? detected : requested;
    }

    int MinInt(int a, int b) { return a < b ? a : b; }
}

namespace
{
    // The per-format usage bits: 2 sample and filter, 4 random write, 8 render target, 128 blend;
    // every renderable format also renders multisampled (0x70).
    void BuildGLESFormatUsage(const ApiGLES& api, GraphicsCaps& caps, int level, bool compute)
    {
        // These references read flags that must be final by now: the noExtensions switch, the GPU
        // family flags, swizzle, 24-bit depth, packed depth-stencil, native depth textures and
        // shadow samplers. A flag changed after this function has run does not reach the table.
        const GLESCaps& g = caps.gles;
        const GraphicsFeatureCaps& f = caps.features;
        auto has = [&api](const char* name) { return api.QueryExtension(name); };
        const bool x = !g.noExtensions;
        const bool desktop = level >= 5 && level <= 12;
        const bool es = level >= 1 && level <= 4;
        const bool es3 = level >= 2 && level <= 4;
        const bool es2 = level == 1;
        const bool ne2 = !es2;
        // The names are sums of usage bits: SRB is 2 + 8 + 128 = 138 and RB is 8 + 128 = 136.
        // Entries below start from SRB and subtract what is missing, for example 138 - 136 - 2 =
        // 0. This works only while each bit is subtracted at most once; a second subtraction would
        // borrow from other bits.
        const uint32_t S = 2, R = 8, B = 128, SRB = 138, RB = 136;
        // Two variants of the random-write bit: A4 is set only for compute on desktop levels,
        // while C4 is set wherever compute exists, ES 3.1 included. An entry built with A4
        // therefore never reports random write on ES.
        const uint32_t A4 = compute && desktop ? 4 : 0;
        const uint32_t C4 = compute ? 4 : 0;
        const bool rg = x && (!es2 || has("GL_EXT_texture_rg"));
        // The pattern in these lines is: with extensions allowed, ES 2.0 has to list the extension
        // and other levels have the feature; with extensions clamped, ES 2.0 loses it and the
        // other levels keep it.
        const bool flt = x ? (es2 ? has("GL_OES_texture_float") : true) : !es2;
        const bool half = x ? (es2 ? has("GL_OES_texture_half_float") : true) : !es2;
        const bool pack = x ? (es2 ? (has("GL_APPLE_texture_packed_float") || has("GL_NV_packed_float")) : true) : !es2;
        const bool n16 = es3 ? has("GL_EXT_texture_norm16") : true;
        const bool fb = has("GL_EXT_float_blend");
        const bool cbf = desktop || (x && has("GL_EXT_color_buffer_float"));
        const bool cbf2 = desktop || (x && (has("WEBGL_color_buffer_float") || has("GL_EXT_color_buffer_float")));
        const bool cbh = desktop || (x && (has("GL_EXT_color_buffer_float") || has("GL_EXT_color_buffer_half_float")));
        // Rendering to the smaller half-float entries is decided separately from cbh, because one
        // GPU series is refused on ES although it lists the float extension, and because ES 2.0
        // with only the half-float extension also needs the RG and half-float texture extensions.
        // The order of the tests matters: the float extension is looked at before the half-float
        // one.
        bool hr;
        if (desktop)
            hr = true;
        else if (!x)
            hr = false;
        else if (has("GL_EXT_color_buffer_float"))
            hr = !(es && g.isAdreno && std::strstr(caps.rendererString.c_str(), "Adreno (TM) 3") != nullptr);
        else if (!has("GL_EXT_color_buffer_half_float"))
            hr = false;
        else
            hr = es3 || (has("GL_EXT_texture_rg") && has("GL_OES_texture_half_float"));
        const bool sn = desktop || has("GL_EXT_render_snorm");
        const bool nr16 = desktop || has("GL_EXT_texture_norm16");
        // Level 4 gets this without an extension test, even when clamped. ES 3.0 and 3.1 need one
        // of two render extensions; ES 2.0 needs the APPLE texture and render extensions together,
        // or the NV one alone.
        bool pr;
        if (desktop || level == 4)
            pr = true;
        else if (x && es3)
            pr = has("GL_EXT_color_buffer_float") || has("GL_APPLE_color_buffer_packed_float");
        else if (x)
            pr = (has("GL_APPLE_texture_packed_float") && has("GL_APPLE_color_buffer_packed_float")) || has("GL_NV_packed_float");
        else
            pr = false;
        // The conditional operator binds last, so the whole or-expression is its condition. The
        // value can be true only with extensions allowed, and outside ES 3 only if the APPLE
        // packed-float texture extension is listed too.
        const bool pr2 = !x || (!es3 && !has("GL_APPLE_texture_packed_float")) ? false : has("GL_APPLE_color_buffer_packed_float");
        const uint32_t ten = es2 ? (has("GL_EXT_texture_type_2_10_10_10_REV") ? SRB : 0) : SRB;
        const bool sw = g.hasTextureSwizzle;
        // Any one of these conditions yields 2, because the conditional covers the full or-chain.
        // With texture swizzle the channels can be reordered at sampling time, so no BGRA
        // extension is needed then.
        const uint32_t bgra = desktop || sw || has("GL_APPLE_texture_format_BGRA8888") || has("GL_EXT_texture_format_BGRA8888") || has("GL_IMG_texture_format_BGRA8888") ? S : 0;
        const uint32_t nSRB = ne2 ? SRB : 0;

        uint32_t* u = caps.formatCaps;
        // Clearing first gives every index that is not assigned below, such as 0, 55 or 139, the
        // value 0, which means no supported use. The fixed indices go up to 143, so
        // kGraphicsFormatCount has to stay above that.
        for (int i = 0; i < kGraphicsFormatCount; ++i)
            u[i] = 0;
        u[1] = has("GL_EXT_texture_sRGB_R8") ? S : 0;
        u[2] = has("GL_EXT_texture_sRGB_RG8") ? S : 0;
        u[3] = u[4] = (level >= 2 && level <= 12) || has("GL_EXT_sRGB") ? SRB : 0;
        // rg is false under the extension clamp even on ES 3, so there this entry drops from 138
        // to 2: it can still be sampled but no longer rendered to.
        u[5] = A4 + (rg ? SRB : (es ? S : 0));
        u[6] = rg ? A4 + SRB : A4;
        u[7] = SRB;
        u[8] = C4 + SRB;
        // On ES 2.0 without the snorm render extension both parts are taken away and 0 is left; on
        // ES 3 in the same case 2 remains, so the format can be sampled only.
        u[9] = u[10] = A4 + (SRB - (sn ? 0 : RB) - (es2 ? S : 0));
        u[11] = (desktop ? RB : 0) + (es2 ? 0 : S);
        u[12] = C4 + (SRB - (sn ? 0 : RB) - (es2 ? S : 0));
        for (int i : {13, 14, 17, 18, 29, 30, 33, 34, 38, 42})
            u[i] = A4 + nSRB;
        for (int i : {15, 19, 31, 35, 39, 43})
            u[i] = nSRB;
        for (int i : {16, 20, 32, 36, 37, 40, 41, 44})
            u[i] = C4 + nSRB;
        for (int i : {21, 22, 24})
            u[i] = A4 + (SRB - (n16 ? 0 : S) - (nr16 ? 0 : RB));
        u[23] = u[27] = (desktop ? RB : 0) + (n16 ? S : 0);
        for (int i : {25, 26, 28})
            u[i] = A4 + (SRB - (sn ? 0 : RB) - (n16 ? 0 : S));
        u[45] = u[46] = A4 + (SRB - ((rg && half) ? 0 : S) - (hr ? 0 : RB));
        u[47] = (desktop ? RB : 0) + (half ? S : 0);
        u[48] = C4 + (SRB - (half ? 0 : S) - (cbh ? 0 : RB));
        // Blending is granted only together with rendering, and only if the float blend extension
        // is listed. An ES 3.0 context with the float colour buffer extension but no float blend
        // gets 2 + 8 = 10 here, which the closing loop raises to 122.
        const uint32_t floatRG = ((rg && flt) ? S : 0) + (cbf ? R : 0) + ((fb && cbf) ? B : 0);
        u[49] = C4 + floatRG;
        u[50] = A4 + floatRG;
        u[51] = (desktop ? R : 0) + (flt ? S : 0) + ((fb && desktop) ? B : 0);
        u[52] = C4 + (flt ? S : 0) + (cbf2 ? R : 0) + ((fb && cbf2) ? B : 0);
        u[53] = u[54] = A4 + ten;
        u[56] = SRB - (pack ? 0 : S) - (pr2 ? 0 : RB);
        u[57] = A4 + (SRB - (pack ? 0 : S) - (pr ? 0 : RB));
        u[58] = (rg ? (es2 || sw) : es2) ? S : 0;
        u[59] = sw && n16 ? S : 0;
        u[60] = u[62] = sw ? S : 0;
        u[61] = u[63] = bgra;
        for (int i = 64; i <= 71; ++i)
            u[i] = ne2 ? S : 0;
        u[78] = u[80] = desktop ? 10 : 8;
        u[79] = 8;
        u[81] = u[83] = 10;
        u[82] = es ? 10 : 8;
        u[84] = desktop ? 10 : 0;
        u[88] = SRB;
        // These two entries copy the depth flags set during detection. Without the flag the entry
        // is 0, so the format is neither sampled nor rendered.
        u[89] = g.hasDepth24 ? SRB : 0;
        u[90] = g.hasPackedDepthStencil ? SRB : 0;
        u[91] = u[92] = u[93] = nSRB;
        const bool s3tcSRGB = desktop || (x && (has("GL_EXT_sRGB") || has("GL_NV_sRGB_formats") || g.isIntel || has("WEBGL_compressed_texture_s3tc_srgb")));
        const bool s3tc = desktop || (x && (has("GL_EXT_texture_compression_s3tc") || has("WEBGL_compressed_texture_s3tc") || has("WEBKIT_WEBGL_compressed_texture_s3tc")));
        // The sRGB and linear variants alternate and depend on different extensions, so a context
        // can sample the odd indices while the even ones stay 0.
        for (int i : {94, 96, 98})
            u[i] = s3tcSRGB ? S : 0;
        for (int i : {95, 97, 99})
            u[i] = s3tc ? S : 0;
        const bool rgtc = desktop || (x && (has("GL_ARB_texture_compression_rgtc") || has("GL_EXT_texture_compression_rgtc")));
        const bool bptc = (level >= 9 && level <= 12) || (x && has("GL_ARB_texture_compression_bptc"));
        for (int i = 100; i <= 103; ++i)
            u[i] = rgtc ? S : 0;
        for (int i = 104; i <= 107; ++i)
            u[i] = bptc ? S : 0;
        const bool pvrtcSRGB = x && has("GL_EXT_pvrtc_sRGB");
        const bool pvrtc = x && (has("GL_IMG_texture_compression_pvrtc") || has("WEBGL_compressed_texture_pvrtc"));
        // Even indices are the sRGB variants and odd ones the linear variants, so the parity test
        // picks the flag: 108 follows pvrtcSRGB and 109 follows pvrtc. Inserting a format before
        // this range would swap the two unless the bounds and the test move with it.
        for (int i = 108; i <= 115; ++i)
            u[i] = (i % 2 == 0 ? pvrtcSRGB : pvrtc) ? S : 0;
        const bool etc2 = !g.isAMD && ((level >= 10 && level <= 12) || es3 || (x && (has("GL_ARB_ES3_compatibility") || has("WEBGL_compressed_texture_es3"))));
        // ETC2 decoders also read ETC1 data, so ETC2 support implies this one. It has to be
        // computed after etc2.
        const bool etc1 = (x && (has("GL_OES_compressed_ETC1_RGB8_texture") || has("WEBGL_compressed_texture_etc1"))) || etc2;
        u[116] = etc1 ? S : 0;
        for (int i = 117; i <= 126; ++i)
            u[i] = etc2 ? S : 0;
        // Level 4 keeps ASTC under the extension clamp, but the driver must still list one of the
        // names; the level alone is not enough.
        const bool astc = (x || level == 4) && (has("GL_KHR_texture_compression_astc_ldr") || has("WEBGL_compressed_texture_astc_ldr"));
        for (int i = 127; i <= 138; ++i)
            u[i] = astc ? S : 0;
        u[140] = u[141] = RB;
        u[142] = f.hasNativeDepthTexture ? R : 0;
        u[143] = f.hasShadowSamplers ? R : 0;
        // This pass must follow every assignment above, since it looks at the finished render bit.
        // An entry of 8 becomes 120 and 138 becomes 250, while a sample-only 2 is left alone.
        for (int i = 0; i < kGraphicsFormatCount; ++i)
            if ((u[i] & R) != 0)
                u[i] |= 0x70;
    }
}

// level goes in as the requested level and comes out as the negotiated one. A GL context must be
// current, as nearly everything is queried from it. gles.disableUniformBuffers is read but never
// written here, so it has to be set before the call. Limits that belong to an absent feature, such
// as the storage buffer bindings without compute, are not reset and keep the values caps came
// with.
void DetectGLESCapsAndVendor(ApiGLES& api, GraphicsCaps& caps, int& level)
{
    GLESCaps& g = caps.gles;
    GraphicsFeatureCaps& f = caps.features;
    level = NegotiateGLESLevel(api, g, level);
    g.level = level;
    caps.glesFeatureLevel = level;
    caps.driverVersionMajor = g.majorVersion;
    caps.driverVersionMinor = g.minorVersion;

    const bool desktop = level >= 5 && level <= 12;
    const bool es = level >= 1 && level <= 4;

    // The GLSL program types the shader data may hold for this level: 5 for ES 2.0, 4 from ES 3.0, 3
    // from ES 3.1, 2 above it; 6 for desktop GL 3.x, 7 from 4.1, 8 from 4.3.
    caps.supportedGLSLProgramTypeCount = 0;
    // The array is filled without a bounds check; the branches below add at most three types, so
    // it needs room for at least three.
    auto addType = [&caps](int type) { caps.supportedGLSLProgramTypes[caps.supportedGLSLProgramTypeCount++] = type; };
    if (level == 1)
        addType(5);
    else if (level >= 2 && level <= 4)
    {
        addType(4);
        if (level >= 3)
            addType(3);
        if (level >= 4)
            addType(2);
    }
    else if (desktop)
    {
        // This uses the context's own version and not the negotiated level. A 4.5 context held
        // down to level 7 gives 45 and lists 6, 7 and 8 here, while programTypes further down goes
        // by level and gets only 6.
        const int version = g.majorVersion * 10 + g.minorVersion;
        addType(6);
        if (version >= 41)
            addType(7);
        if (version >= 43)
            addType(8);
    }
    const bool es3 = level >= 2 && level <= 4;
    const bool es2 = level == 1;
    // The lambda ignores the force-clamped switch. A test that has to obey the switch must be
    // combined with x, as many below are; a bare has() still sees the driver's extension.
    auto has = [&api](const char* name) { return api.QueryExtension(name); };

    caps.vendorString = api.GetDriverString(0);
    caps.rendererString = api.GetDriverString(1);
    caps.driverVersionString = api.GetDriverString(2);
    g.noExtensions = HasARGV("force-clamped");
    const bool x = !g.noExtensions;

    // GL_VERSION words: "OpenGL ES 3.2 Mesa 22.3.6".
    {
        const core::string& version = caps.driverVersionString;
        core::string words[4];
        int count = 0;
        size_t start = 0;
        // Splits off at most four words. Repeated spaces give end == start and add no word, and
        // after the last word start becomes size + 1, which ends the loop. An empty string leaves
        // count at 0.
        while (count < 4 && start < version.size())
        {
            size_t end = version.find(' ', start);
            if (end == core::string::npos)
                end = version.size();
            if (end > start)
                words[count++] = version.substr(start, end - start);
            start = end + 1;
        }
        // For "OpenGL ES 3.2 Mesa 22.3.6" the third word "3.2" goes through atoi, which stops at
        // the dot and gives 3, and the fourth word "Mesa" becomes the driver text. A desktop
        // string such as "4.5.0 Core" gives 0 and an empty text.
        const bool isESVersion = count >= 3 && words[0] == "OpenGL" && words[1] == "ES";
        g.versionNumberFromString = isESVersion ? std::atoi(words[2].c_str()) : 0;
        g.driverVersionText = isESVersion && count >= 4 ? words[3] : core::string();
        // Desktop drivers start with the bare number, so "4.5.0 Core" becomes "OpenGL 4.5.0 Core";
        // a string that already begins with the word OpenGL is kept as it is.
        caps.fixedVersionString = count >= 1 && words[0] == "OpenGL" ? version : core::string("OpenGL ") + version;
    }

    // This pointer refers into caps.rendererString and is captured by rendererHas, so the string
    // must not be assigned again while the lambda is in use. Matching is by case-sensitive
    // substring.
    const char* renderer = caps.rendererString.c_str();
    auto rendererHas = [renderer](const char* text) { return std::strstr(renderer, text) != nullptr; };
    g.isVideoCore = rendererHas("VideoCore");
    g.isPowerVR = rendererHas("PowerVR");
    g.isMali = rendererHas("Mali");
    g.isAdreno = rendererHas("Adreno");
    g.isTegra = rendererHas("Tegra");
    g.isIntel = rendererHas("Intel");
    g.isNVIDIA = rendererHas("NVIDIA");
    g.isAMD = rendererHas("AMD") || rendererHas("ATI");
    g.isVivante = std::strstr(caps.vendorString.c_str(), "Vivante") != nullptr;
    g.isLowEndGPU = false;
    // The names are partly prefixes, so one entry covers a whole GPU series. At levels other than
    // 1 the list is not searched and the flag stays false.
    if (es2)
        for (const char* name : {"Mali-200", "Mali-300", "Mali-400", "Mali-450", "Mali-470", "PowerVR SGX", "Adreno (TM) 2", "Tegra 3", "Tegra 4", "Vivante GC1000", "GC1000 core", "VideoCore IV", "Bluestacks"})
            g.isLowEndGPU = g.isLowEndGPU || rendererHas(name);
    g.isPowerVR = true;
    // The graphics tier (the index of the graphics settings' per-tier switches and of tiered shader
    // variants): the first for OpenGL ES 2.0 and the known low-end GPUs, the second for ES 3.0, the
    // third from ES 3.1 and on desktop GL.
    caps.activeTier = es2 || g.isLowEndGPU ? 0 : (level == 2 ? 1 : 2);
    g.invalidateOnDontCareLoad = g.isAdreno;
    g.clearOnDontCareLoad = g.isPowerVR || g.isMali;

    // This plain assignment sets the base bits for the level. Every later step sets or clears
    // single bits on top of it, so moving it down would wipe their results.
    caps.shaderCaps = GetGLESLevelInfo(level).shaderCapabilities;
    // Both services are optional function pointers: without them the device does not count as
    // newer and the memory estimate is 0.
    f.isNewerDevice = GetGLESServices().deviceGeneration != nullptr && GetGLESServices().deviceGeneration() > 17;
    caps.videoMemoryMB = GetGLESServices().estimateVideoMemoryMB != nullptr ? GetGLESServices().estimateVideoMemoryMB() : 0.0f;

    g.maxVertexAttributes = MinInt(api.GetInteger(GL_MAX_VERTEX_ATTRIBS), kGLESMaxVertexAttributes);
    g.hasVertexTextures = api.GetInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
    // ES 2.0 reports whole four-component vectors where later versions report components, hence
    // the factor: 128 vectors are stored as 512 components.
    g.maxVertexUniformComponents = es2 ? api.GetInteger(GL_MAX_VERTEX_UNIFORM_VECTORS) * 4 : api.GetInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    g.minBufferSize = 64;
    // The limit may only be queried if an extension defines it; otherwise GL would raise an error.
    // The fallback of 1 also turns hasAnisotropicFiltering off.
    f.maxAnisotropy = x && (has("GL_EXT_texture_filter_anisotropic") || has("WEBKIT_EXT_texture_filter_anisotropic")) ? api.GetInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT) : 1;
    f.hasAnisotropicFiltering = f.maxAnisotropy > 1;
    f.maxTextureUnits = MinInt(api.GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), kGLESMaxTextureUnits);
    caps.maxTextureSize = api.GetInteger(GL_MAX_TEXTURE_SIZE);
    caps.maxCubeMapSize = api.GetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    caps.maxRenderTextureSize = api.GetInteger(GL_MAX_RENDERBUFFER_SIZE);

    // Program types in order of preference.
    g.programTypeCount = 0;
    auto addProgram = [&g](int type) { g.programTypes[g.programTypeCount++] = type; };
    if (desktop)
    {
        addProgram(6);
        if (level >= 8)
            addProgram(7);
        if (level >= 10)
            addProgram(8);
    }
    else if (es2)
        addProgram(5);
    else if (es3)
    {
        addProgram(4);
        if (level >= 3)
            addProgram(3);
        if (level == 4)
            addProgram(2);
    }

    // A framebuffer with 5, 6 and 5 colour bits selects 4, anything else 0. The es test comes
    // first so that these bit queries are not sent to desktop contexts, whose core profile no
    // longer has them.
    g.defaultRenderTextureFormat = es && api.GetInteger(GL_RED_BITS) == 5 && api.GetInteger(GL_GREEN_BITS) == 6 && api.GetInteger(GL_BLUE_BITS) == 5 ? 4 : 0;
    g.bufferTargetMode = desktop || es3 ? 2 : (x && has("GL_ARB_copy_buffer") ? 2 : 1);
    g.hasSRGBDecode = x && has("GL_EXT_texture_sRGB_decode");
    g.hasTextureView = (level >= 10 && level <= 12) || (x && (has("GL_ARB_texture_view") || has("GL_OES_texture_view") || has("GL_EXT_texture_view")));
    g.hasES3Compatibility = desktop && has("GL_ARB_ES3_compatibility");
    g.hasES31Compatibility = desktop && has("GL_ARB_ES3_1_compatibility");
    g.hasDebugLabel = has("GL_EXT_debug_label");
    g.hasBlitScaled = x && has("GL_EXT_framebuffer_multisample_blit_scaled");
    g.hasInvalidateFramebuffer = es3 || (level >= 10 && level <= 12) || (x && (has("GL_ARB_invalidate_subdata") || has("GL_EXT_discard_framebuffer")));
    g.hasDrawBuffers = HasDrawBuffersGLES(api, level);
    g.desktopWithoutES2Compatibility = desktop && (!has("GL_ARB_ES2_compatibility") || g.isIntel || g.isAMD);
    g.hasDepth24 = !es2 || has("GL_OES_depth24");
    // These older series are refused swizzle whatever the level or extensions say. The flag also
    // feeds the format table, where it decides several sample-only entries.
    if (rendererHas("Radeon HD 2") || rendererHas("Radeon HD 3") || rendererHas("Radeon HD 4"))
        g.hasTextureSwizzle = false;
    else
        g.hasTextureSwizzle = (level >= 6 && level <= 12) || es3 || (x && (has("GL_ARB_texture_swizzle") || has("GL_EXT_texture_swizzle")));
    g.hasTextureStorage = HasTextureStorageGLES(api, caps, level, g.noExtensions);
    g.hasTextureBuffer = (level >= 10 && level <= 12) || (x && (level == 3 || level == 4) && has("GL_EXT_texture_buffer"));
    g.isNotDesktop = !desktop;
    g.hasTextureRG = x && (!es2 || has("GL_EXT_texture_rg"));
    g.isNotES2 = !es2;
    g.hasDirectStateAccess = level == 12 || (x && (has("GL_EXT_direct_state_access") || has("GL_ARB_direct_state_access")));
    g.enableSeamlessCubemaps = desktop || HasARGV("force-desktop-glcontext");
    g.hasTextureStorageES2 = es2 && HasTextureStorageGLES(api, caps, 1, g.noExtensions);
    g.hasSamplerObjects = (level >= 6 && level <= 12) || es3 || (x && has("GL_ARB_sampler_objects"));
    g.hasMapBuffer = desktop || (x && (has("GL_OES_mapbuffer") || has("GL_ARB_vertex_buffer_object")));
    g.hasMapBufferRange = desktop || es3 || (x && (has("GL_EXT_map_buffer_range") || has("GL_ARB_map_buffer_range")));
    g.hasCopyBuffer = desktop || es3 || (x && has("GL_ARB_copy_buffer"));
    g.useVertexArrayObjects = level >= 3 && level <= 12;
    g.hasDrawIndirect = level == 3 || level == 4 || (level >= 7 && level <= 12) || (x && has("GL_ARB_draw_indirect"));
    g.hasBaseVertex = desktop || (x && (has("GL_EXT_draw_elements_base_vertex") || has("GL_OES_draw_elements_base_vertex") || has("GL_ARB_draw_elements_base_vertex")));
    g.hasPackedDepthStencil = (level >= 2 && level <= 12) || (es2 && (has("GL_OES_packed_depth_stencil") || has("GL_EXT_packed_depth_stencil")));
    g.hasSyncObjects = level >= 2 && level <= 12;
    g.isDesktop = desktop;
    g.hasOVRMultiview = x && es3 && has("GL_OVR_multiview");
    g.hasClipDistance = desktop || (x && has("GL_EXT_clip_cull_distance"));
    g.hasDepthClamp = desktop || (x && has("GL_ARB_depth_clamp"));
    g.isES31OrLater = level >= 3 && level <= 12;
    g.hasComputeLevel = level == 3 || level == 4 || (level >= 10 && level <= 12);
    g.hasHighpFragment = true;
    if (es2)
    {
        // Highp floats are optional in ES 2.0 fragment shaders, and a driver reports zeros when it
        // lacks them. The variables start at zero, so a missing entry point also ends up as no
        // highp; one nonzero value is enough for support.
        GLint range[2] = {0, 0};
        GLint precision = 0;
        if (PFN_glGetShaderPrecisionFormat query = reinterpret_cast<PFN_glGetShaderPrecisionFormat>(api.GetEntry(kGL_glGetShaderPrecisionFormat)))
            query(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        g.hasHighpFragment = range[0] != 0 || range[1] != 0 || precision != 0;
    }
    g.hasShaderTextureLod = !es2 || has("GL_EXT_shader_texture_lod");
    g.isVivanteWorkaround = g.isVivante;
    g.hasMipMaxLevel = !es2 || (x && has("GL_APPLE_texture_max_level"));
    // Set before the depth-texture flags because stencil in depth textures, depth cube render
    // textures and native shadow map cubes all depend on it.
    g.noDepthCubemap = es2 && g.isAdreno && !has("GL_OES_depth_texture_cube_map");
    g.bufferBindAnyTarget = g.isMali;
    g.hasPolygonMode = desktop;
    g.hasClearDepthf = (level >= 8 && level <= 12) || es || (x && has("GL_ARB_ES2_compatibility"));
    g.hasDisjointTimerQuery = HasDisjointTimerQueryGLES(api, caps, g.noExtensions);
    g.acceptsESShaders = es || (((level >= 8 && level <= 12) || (x && has("GL_ARB_ES2_compatibility"))) && !g.isIntel);
    g.hasInternalFormatQuery2 = (level >= 10 && level <= 12) || (x && has("GL_ARB_internalformat_query2"));
    g.hasDepthNonlinear = x && has("GL_NV_depth_nonlinear");
    g.hasCoverageSample = x && has("GL_NV_coverage_sample");
    g.hasRenderToMipLevel = !es2 || has("GL_OES_fbo_render_mipmap");

    // Uniform buffers.
    if (g.disableUniformBuffers)
        g.hasUniformBuffers = false;
    else
        g.hasUniformBuffers = desktop || es3 || (x && has("GL_ARB_uniform_buffer_object"));
    // The limits are queried only when uniform buffers are in use, with the binding count capped
    // at 64. Otherwise maxUniformBlockSize is not touched, and the two copies below pass on the
    // value it already had.
    if (g.hasUniformBuffers)
    {
        g.maxUniformBlockSize = api.GetInteger(GL_MAX_UNIFORM_BLOCK_SIZE);
        g.maxUniformBufferBindings = MinInt(api.GetInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS), 64);
    }
    f.maxUniformBlockSizeShared = g.maxUniformBlockSize;
    caps.maxConstantBufferSize = g.maxUniformBlockSize;

    // Compute and random-write targets.
    const bool compute = (level >= 10 && level <= 12) || level == 3 || level == 4 ||
                         (x && has("GL_ARB_compute_shader") && has("GL_ARB_shader_image_load_store") && has("GL_ARB_shader_storage_buffer_object"));
    if (compute)
    {
        caps.shaderCaps |= 0x4000;
        g.maxStorageBufferBindings = MinInt(api.GetInteger(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 24);
        g.maxAtomicCounterBufferBindings = MinInt(api.GetInteger(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 8);
        // A random-write target needs both a storage binding and an image unit, so the smaller
        // limit counts: 24 bindings and 8 image units give 8. If the result is 0, compute stays on
        // but bit 0x8000 is cleared, even if the level's base bits had it.
        f.maxRandomWriteTargets = MinInt(g.maxStorageBufferBindings, api.GetInteger(GL_MAX_IMAGE_UNITS));
        if (f.maxRandomWriteTargets >= 1)
            caps.shaderCaps |= 0x8000;
        else
            caps.shaderCaps &= ~0x8000u;
    }
    // ES 2.0 has no transform feedback. The buffer limit is queried, up to 4, from level 7 or with
    // the extension on levels 5 and 6; other levels from 2 up get one buffer without a query.
    if (es2)
        g.maxTransformFeedbackBuffers = 0;
    else if ((level >= 7 && level <= 12) || ((level == 5 || level == 6) && x && has("GL_ARB_transform_feedback3")))
        g.maxTransformFeedbackBuffers = MinInt(api.GetInteger(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS), 4);
    else
        g.maxTransformFeedbackBuffers = level >= 2 && level <= 12 ? 1 : 0;

    // Render targets.
    const int colorAttachments = MinInt(api.GetInteger(GL_MAX_COLOR_ATTACHMENTS), 8);
    // The thresholds add up: 8 attachments set both bits, 4 to 7 only the first.
    if (colorAttachments >= 4)
        caps.shaderCaps |= 0x0008;
    if (colorAttachments >= 8)
        caps.shaderCaps |= 0x0010;
    // Without draw buffers only one target is reported, however many attachments exist, and a
    // query result of 0 is raised to 1.
    caps.supportedRenderTargetCount = g.hasDrawBuffers ? (colorAttachments < 1 ? 1 : colorAttachments) : 1;
    f.has2DArrayTextures = !es2;
    // On Vivante GPUs has2DArrayTextures stays true and only the shader capability bit is
    // withheld, so the two can differ.
    if (!es2 && !g.isVivante)
        caps.shaderCaps |= 0x0400;
    caps.maxTextureArraySlices = f.has2DArrayTextures ? api.GetInteger(GL_MAX_ARRAY_TEXTURE_LAYERS) : 1;
    // An ES 3 context (levels 2 to 4) has cube-map arrays through its extension as the older desktop
    // levels do; without that the cube array textures of a context that has them would never be made.
    if ((level >= 7 && level <= 12) || (x && (level == 0 || (level >= 2 && level <= 6)) && (has("GL_ARB_texture_cube_map_array") || has("GL_OES_texture_cube_map_array") || has("GL_EXT_texture_cube_map_array"))))
        caps.shaderCaps |= 0x2000;
    // Level 4 looks for these extensions even under the clamp, but still needs one of them listed.
    if (desktop || ((level == 4 || x) && (has("GL_ARB_geometry_shader4") || has("GL_OES_geometry_shader") || has("GL_EXT_geometry_shader"))))
        caps.shaderCaps |= 0x1000;
    if ((level >= 7 && level <= 12) || ((level == 4 || x) && (has("GL_ARB_tessellation_shader") || has("GL_OES_tessellation_shader") || has("GL_EXT_tessellation_shader"))))
        caps.shaderCaps |= 0x30000;
    // The bit from the level's base value is dropped and has to be earned again. Since it requires
    // uniform buffers, disabling those also removes bit 0x0800 on desktop and ES 3.
    caps.shaderCaps &= ~0x0800u;
    if (g.hasUniformBuffers && (desktop || es3 || (x && (has("GL_NV_draw_instanced") || has("GL_EXT_draw_instanced") || has("GL_ARB_draw_instanced") || has("ANGLE_instanced_arrays")))))
        caps.shaderCaps |= 0x0800;
    if (level >= 3 && level <= 12)
        caps.shaderCaps |= 0x100000;

    // Multisampling, blit and resolve.
    f.hasMultisampleAutoResolve = HasMultisampledRenderToTextureGLES(api, g.noExtensions);
    // Below level 2, auto-resolve alone counts as multisampling. With extensions clamped
    // auto-resolve is already false, so the middle branch then gives false without further
    // lookups.
    if (level >= 2 && level <= 12)
        f.hasMultisample = true;
    else if (g.noExtensions || f.hasMultisampleAutoResolve)
        f.hasMultisample = f.hasMultisampleAutoResolve;
    else
        f.hasMultisample = has("GL_ARB_framebuffer_object") || has("GL_APPLE_framebuffer_multisample") ||
                           (has("GL_NV_framebuffer_multisample") && has("GL_NV_framebuffer_blit"));
    g.maxSamples = 1;
    if (f.hasMultisample || f.hasMultisampleAutoResolve)
    {
        // The IMG extension has its own enum for the sample limit, so the query depends on which
        // one is listed. A result of 0 switches both multisample flags off, even on levels that
        // had set them to true, and the count goes back to 1 for no multisampling.
        g.maxSamples = api.GetInteger(has("GL_IMG_multisampled_render_to_texture") ? GL_MAX_SAMPLES_IMG : GL_MAX_SAMPLES);
        if (g.maxSamples == 0)
        {
            f.hasMultisample = f.hasMultisampleAutoResolve = false;
            g.maxSamples = 1;
        }
    }
    // Blit and resolve are separate flags because the APPLE extension can resolve a multisampled
    // framebuffer without offering a general blit. Where blitting exists, resolve is true as well.
    if (desktop || es3)
        g.hasBlitFramebuffer = g.hasMultisampleResolve = true;
    else if (g.noExtensions)
    {
        g.hasBlitFramebuffer = false;
        g.hasMultisampleResolve = false;
    }
    else if (has("GL_NV_framebuffer_blit") && has("GL_NV_read_buffer"))
        g.hasBlitFramebuffer = g.hasMultisampleResolve = true;
    else
    {
        g.hasBlitFramebuffer = has("GL_ARB_framebuffer_blit");
        g.hasMultisampleResolve = g.hasBlitFramebuffer || has("GL_APPLE_framebuffer_multisample");
    }
    g.framebufferTarget = g.hasMultisampleResolve && g.isVivante ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;

    // The remaining feature flags.
    f.hasLodBias = desktop;
    f.hasMipLevelControl = !es2 || (x && has("GL_APPLE_texture_max_level"));
    f.hasStereoContext = desktop && api.GetInteger(GL_STEREO) == 1;
    f.hasMultiviewMultisample = x && es3 && has("GL_OVR_multiview_multisampled_render_to_texture");
    f.hasMultiview = (level >= 4 && level <= 12) || f.hasMultiviewMultisample;
    f.hasIndependentBlend = (level >= 7 && level <= 12) || (desktop && has("GL_ARB_draw_buffers_blend"));
    f.hasBlendMinMax = !es2 || has("GL_EXT_blend_minmax");
    f.hasAdvancedBlend = (level == 4 || x) && (has("GL_KHR_blend_equation_advanced") || has("GL_NV_blend_equation_advanced"));
    f.hasAdvancedBlendCoherent = x && (has("GL_KHR_blend_equation_advanced_coherent") || has("GL_NV_blend_equation_advanced_coherent"));
    f.has32BitIndices = desktop || es3 || (es2 && x && has("GL_OES_element_index_uint"));
    // The last argument is false because x has already checked the clamp; the vendor exclusions
    // inside the helper still apply.
    f.hasTimerQuery = (level >= 6 && level <= 12) || (x && (has("GL_ARB_timer_query") || has("GL_NV_timer_query") || HasDisjointTimerQueryGLES(api, caps, false)));
    f.hasComputeIndirect = level >= 3 && level <= 12;
    f.hasHalfFloatFiltering = !es2 || has("GL_OES_texture_half_float_linear") || has("GL_ARB_texture_float");
    f.hasFloatFiltering = desktop || has("GL_OES_texture_float_linear") || has("GL_ARB_texture_float");
    f.isNotES = level == 0 || desktop;
    f.hasMirrorOnceWrap = level == 11 || level == 12 || (x && (has("GL_EXT_texture_mirror_clamp_to_edge") || has("GL_ARB_texture_mirror_clamp_to_edge") || has("GL_EXT_texture_mirror_clamp") || has("GL_ATI_texture_mirror_once")));
    f.isES = es;
    f.has3DTextures = !es2 || has("GL_OES_texture_3D");
    // 2 stands for unrestricted non-power-of-two textures and 1 for the restricted form ES 2.0 has
    // in core. isVideoCore keeps the value at 1 on ES 2.0 even if the extension is listed.
    f.npotSupport = f.npotRenderSupport = !es2 ? 2 : (x && !g.isVideoCore && has("GL_OES_texture_npot") ? 2 : 1);
    f.hasSRGB = !es2 || (has("GL_EXT_sRGB") && has("GL_EXT_pvrtc_sRGB"));
    f.has3DAndArrayTextures = f.has3DTextures && f.has2DArrayTextures;
    // Comparison samplers are core from ES 3 on; ES 2 has them only through the extension.
    f.hasShadowSamplers = !es2 || has("GL_EXT_shadow_samplers");
    f.hasNativeDepthTexture = !es2 || has("GL_OES_depth_texture") || has("GL_GOOGLE_depth_texture") || has("WEBGL_depth_texture") || has("GL_WEBGL_depth_texture") || has("GL_ARB_depth_texture");
    // Reads noDepthCubemap and hasPackedDepthStencil from above and the native depth flag from the
    // line before, so it has to stay after all three.
    f.hasStencilInDepthTexture = f.hasNativeDepthTexture && !g.noDepthCubemap && g.hasPackedDepthStencil;
    f.hasShadowCompare = f.hasShadowSamplers;
    f.isDesktopFlag = desktop;
    // No GPU skinning: skinned meshes are skinned by the CPU geometry jobs. Compute skinning stays off
    // on this device, also on the ES 3.1 levels that run compute.
    f.hasGPUSkinning = false;
    f.hasComputeSkinning = false;
    f.isES2 = es2;
    f.copyTextureSupport = level == 4 || (level >= 10 && level <= 12) || (x && (has("GL_ARB_copy_image") || has("GL_OES_copy_image") || has("GL_EXT_copy_image"))) ? 31 : 0;
    f.stereoMode = es ? (g.hasOVRMultiview ? 3 : 0) : 1;
    // Everything starts at 15, the four low bits, and then only entry 1 is corrected, because
    // half-float vertices are an extension on ES 2.0. The correction has to come before the masks
    // are copied into caps.
    for (int i = 0; i < 12; ++i)
        f.vertexFormatSupport[i] = 15;
    f.vertexFormatSupport[1] = desktop || es3 || (es2 && x && has("GL_OES_vertex_half_float")) ? 15 : 0;
    // The table covers twelve formats; the thirteenth (SInt32) fetches like the other integers.
    for (int i = 0; i < 13; ++i)
        caps.vertexFormatDimensionMasks[i] = i < 12 ? f.vertexFormatSupport[i] : 15;

    // Render textures.
    caps.hasImageEffects = true;
    caps.npotRenderTextureLevel = f.npotRenderSupport == 2 ? 2 : 1;
    caps.hasCubeRenderTextures = true;
    caps.hasDepthCubeRenderTextures = f.hasNativeDepthTexture && !g.noDepthCubemap;
    caps.has2DArrayRenderTextures = f.has2DArrayTextures;
    caps.hasCubeArrayRenderTextures = (caps.shaderCaps & 0x2000u) != 0;
    caps.has3DTextures = f.has3DTextures;
    // On ES 2.0 3D textures may exist through an extension, but they are not offered as render
    // targets.
    caps.has3DRenderTextures = f.has3DTextures && !es2;
    caps.has3DRenderTargets = caps.has3DRenderTextures;
    // Reads the 0x8000 bit that the compute step finished, just as the cube array flag above reads
    // 0x2000; both must follow the last change to shaderCaps.
    caps.hasRandomWrite = f.maxRandomWriteTargets >= 1 && (caps.shaderCaps & 0x8000u) != 0;
    caps.hasNativeDepthRenderTextures = f.hasNativeDepthTexture;
    caps.hasNativeShadowMapRenderTextures = !es2 || f.hasShadowSamplers;
    caps.hasMipMappedRenderTextures = true;
    caps.forbidsMipsOn3DRenderTextures = false;
    caps.hasRenderTextureMultisampling = f.hasMultisample || f.hasMultisampleAutoResolve;
    caps.hasMultisampled2DArrays = f.hasMultiviewMultisample;
    caps.resolvesMultisampled2D = f.hasMultisampleAutoResolve;
    caps.resolvesMultisampled2DArrays = f.hasMultiviewMultisample;
    caps.hasMemorylessMultisampling = f.hasMultisampleAutoResolve;
    // Render surfaces with the dynamic-scale flag are made again at the scaled size (ScaleRenderSurface).
    caps.hasDynamicResolution = true;
    caps.hasSampleableDepthTextures = f.hasNativeDepthTexture;
    // Shadow maps are depth textures sampled with comparison; point lights use the native depth cube
    // where the context has it. The device doubles point and spot depth bias.
    caps.hasShadowSampling = f.hasShadowSamplers;
    caps.hasShadowSupport2 = f.hasNativeDepthTexture;
    caps.shadowSupportLevel = f.hasShadowSamplers && f.hasNativeDepthTexture ? 1 : 0;
    caps.hasNativeShadowMapCubes = f.hasShadowSamplers && caps.hasDepthCubeRenderTextures;
    caps.storesShadowDistancesIn8BitColor = false;
    caps.hasShadowComparisonSampling = f.hasShadowCompare;
    caps.doublesShadowDepthBias = true;
    caps.permitsSoftShadowFilter = !es2;
    caps.isLowestFeatureLevel = es2;
    caps.filtersShadowMaps = false;
    // A texture's rows start at the bottom as the framebuffer's do: nothing renders upside down.
    caps.renderTexturesNeedNoFlip = true;
    // Clip depth runs from -1 to 1, so projections keep the whole depth range and a shadow map's
    // stored depth is what the receivers' scale-biased projection computes.
    caps.usesOpenGLDepthRange = true;

    // Has to come after the feature flags: hasNativeDepthTexture and hasShadowSamplers, for
    // example, are set only late in this function and decide whether entries 142 and 143 can be
    // rendered to.
    BuildGLESFormatUsage(api, caps, level, compute);

    LogPrintf("Renderer: %s\n", caps.rendererString.c_str());
    LogPrintf("Vendor:   %s\n", caps.vendorString.c_str());
    LogPrintf("Version:  %s\n", caps.driverVersionString.c_str());
    // Prints the number parsed from the version string, so a desktop context shows 0 here.
    LogPrintf("GLES:     %d\n", g.versionNumberFromString);
    const core::string extensions = api.GetExtensionString();
    // An empty list is only logged. The capabilities are complete by this point and are left as
    // they are.
    if (extensions.empty())
        LogPrintf("glGetString(GL_EXTENSIONS) - failure\n");
    else
        PrintSpaceSeparatedList(extensions.c_str(), 512);  // whole names, in lines a system log keeps
}
