// Capability detection on the recording GL: level negotiation, clamped limits, vendor traits and
// the extension-dependent flags.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLESCapsDetection.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/Tests/RecordingGL.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Utilities/CommandLine.h"

#include <string>
#include <vector>

namespace
{
    // Runs capability detection against a scripted recording GL and checks the resulting global
    // capabilities. Each test writes its script first (version numbers, strings, limits,
    // extensions), then calls this helper, which loads entry points at the requested level and
    // lets detection lower that level to what the context supports. The level returned is the
    // negotiated one, while everything else is read from GetGraphicsCaps(). The recording GL is
    // passed only to make callers create one first; its scripted answers are reached through the
    // loaded functions.
    int DetectWith(RecordingGL& gl, int requested)
    {
        ApiGLES api;
        api.LoadEntryPoints(requested);
        int level = requested;
        DetectGLESCapsAndVendor(api, GetGraphicsCaps(), level);
        (void)gl;
        return level;
    }
}

TEST(GLESCaps, LevelNegotiation)
{
    // The request is an upper limit, never a promise. Level 12 on a 4.6 context gives 12, on 4.1
    // it drops to 8 and on 3.3 to 6, while level 2 on 3.1 stays at 2 although more is available.
    // Asking for 4 on a 2.0 context ends at 1.
    struct Case
    {
        int requested, major, minor;
        bool extensionPack;
        int expected;
    };
    // ES 3.1 reaches level 4 only with the extension pack; ES 3.2 holds it.
    const Case cases[] = {
        {4, 3, 1, false, 3}, {4, 3, 1, true, 4}, {4, 3, 2, false, 4}, {3, 3, 2, false, 3}, {2, 3, 1, true, 2},
        {4, 3, 0, true, 2},  {4, 2, 0, false, 1}, {1, 3, 2, false, 1}, {12, 3, 2, false, 5}, {12, 3, 3, false, 6},
        {12, 4, 1, false, 8}, {12, 4, 6, false, 12}, {7, 4, 5, false, 7},
    };
    for (const Case& c : cases)
    {
        RecordingGL gl;
        gl.ScriptES3Limits();
        // Set after ScriptES3Limits, so the case's version replaces the default one.
        gl.script.integers[GL_MAJOR_VERSION] = c.major;
        gl.script.integers[GL_MINOR_VERSION] = c.minor;
        if (c.extensionPack)
            gl.script.extensions.push_back("GL_ANDROID_extension_pack_es31a");
        EXPECT_EQ(DetectWith(gl, c.requested), c.expected) << c.requested << " " << c.major << "." << c.minor << " " << c.extensionPack;
        EXPECT_EQ(GetGraphicsCaps().gles.level, c.expected);
    }
}

// The tier follows the level the context reaches, and a known low-end GPU takes the first tier.
TEST(GLESCaps, TheGraphicsTierFollowsTheLevelAndTheGPU)
{
    struct Case
    {
        int requested, major, minor;
        const char* renderer;
        int tier;
    };
    // A request for level 4 on ES 3.1 without the extension pack reaches only level 3, yet still
    // earns tier 2.
    const Case cases[] = {
        {1, 2, 0, "Mesa", 0}, {2, 3, 0, "Mesa", 1}, {4, 3, 2, "Mesa", 2}, {4, 3, 1, "Mesa", 2}, {12, 4, 6, "Mesa", 2},
        {1, 2, 0, "Mali-400 MP", 0}, {2, 3, 0, "Adreno (TM) 330", 1},
    };
    const int32_t saved = GetGraphicsCaps().activeTier;
    for (const Case& c : cases)
    {
        RecordingGL gl;
        gl.ScriptES3Limits();
        gl.script.integers[GL_MAJOR_VERSION] = c.major;
        gl.script.integers[GL_MINOR_VERSION] = c.minor;
        gl.script.renderer = c.renderer;
        // Marks the tier as not chosen, so detection has to pick one afresh for each case instead
        // of keeping the previous result.
        GetGraphicsCaps().activeTier = -1;
        (void)DetectWith(gl, c.requested);
        EXPECT_EQ(c.tier, GetGraphicsCaps().activeTier) << c.requested << " " << c.major << "." << c.minor << " " << c.renderer;
    }
    GetGraphicsCaps().activeTier = saved;
}

TEST(GLESCaps, LimitsAreClampedAndStringsKept)
{
    RecordingGL gl;
    gl.ScriptES3Limits();
    gl.script.version = "OpenGL ES 3.2 Driver 22.3";
    gl.script.renderer = "Some GPU";
    gl.script.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
    gl.script.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 96;
    gl.script.integers[GL_MAX_UNIFORM_BUFFER_BINDINGS] = 90;
    DetectWith(gl, 2);
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The driver's 16, 96 and 90 are cut to 15, 32 and 64, the most the engine uses of each.
    EXPECT_EQ(caps.gles.maxVertexAttributes, 15);
    EXPECT_EQ(caps.features.maxTextureUnits, 32);
    EXPECT_EQ(caps.gles.maxUniformBufferBindings, 64);
    EXPECT_EQ(caps.gles.versionNumberFromString, 3);
    // This is the word that follows the version number in the string, not the number after it.
    EXPECT_EQ(caps.gles.driverVersionText, "Driver");
    EXPECT_EQ(caps.rendererString, "Some GPU");
    EXPECT_EQ(caps.fixedVersionString, "OpenGL ES 3.2 Driver 22.3");
    ASSERT_EQ(caps.gles.programTypeCount, 1);
    EXPECT_EQ(caps.gles.programTypes[0], 4);
    EXPECT_NE(caps.shaderCaps & 0x0800u, 0u);
    EXPECT_TRUE(caps.gles.isPowerVR);
    EXPECT_TRUE(caps.gles.clearOnDontCareLoad);
    EXPECT_FALSE(caps.features.hasGPUSkinning);
    EXPECT_FALSE(caps.features.hasComputeSkinning);
    EXPECT_NE(gl.printed.find("Renderer: Some GPU\n"), std::string::npos);
    EXPECT_NE(gl.printed.find("GLES:     3\n"), std::string::npos);
    EXPECT_NE(gl.printed.find("glGetString(GL_EXTENSIONS) - failure"), std::string::npos);
}

TEST(GLESCaps, ColourAttachmentsSetRenderTargetBits)
{
    struct Case
    {
        int attachments;
        bool four, eight;
        int targets;
    };
    // Four attachments set the first render-target bit only. Twelve set both, and the count is cut
    // to 8. Two set neither bit but are still reported as 2 targets.
    for (const Case& c : {Case{4, true, false, 4}, Case{12, true, true, 8}, Case{2, false, false, 2}})
    {
        RecordingGL gl;
        gl.ScriptES3Limits();
        // ES 2.0, whose level bits hold neither render-target bit, with draw buffers.
        gl.script.version = "OpenGL ES 2.0 Recording";
        gl.script.extensions = {"WEBGL_draw_buffers"};
        gl.script.integers[GL_MAX_COLOR_ATTACHMENTS] = c.attachments;
        DetectWith(gl, 1);
        EXPECT_EQ((GetGraphicsCaps().shaderCaps & 0x8u) != 0, c.four) << c.attachments;
        EXPECT_EQ((GetGraphicsCaps().shaderCaps & 0x10u) != 0, c.eight) << c.attachments;
        EXPECT_EQ(GetGraphicsCaps().supportedRenderTargetCount, c.targets);
    }
}

TEST(GLESCaps, ForceClampedClearsExtensionFlagsEvenOnES3)
{
    static const char* argv[] = {"tests", "-force-clamped"};
    // The option must be on the command line before detection runs, since that is when the flags
    // are decided.
    SetupArgv(2, argv);
    RecordingGL gl;
    gl.ScriptES3Limits();
    gl.script.extensions = {"GL_EXT_texture_sRGB_decode", "GL_EXT_texture_filter_anisotropic"};
    DetectWith(gl, 2);
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_TRUE(caps.gles.noExtensions);
    // Two-channel textures are core in ES 3.0, so this shows that clamping also removes features
    // that need no extension.
    EXPECT_FALSE(caps.gles.hasTextureRG);
    EXPECT_FALSE(caps.gles.hasSRGBDecode);
    // 1 means no anisotropic filtering, even though the script lists the extension.
    EXPECT_EQ(caps.features.maxAnisotropy, 1);
    EXPECT_EQ(caps.formatCaps[5] & 8u, 0u);
    EXPECT_EQ(caps.formatCaps[6] & 8u, 0u);
    // The name suffix reads the no-extensions state left by detection, so it has to be checked
    // after DetectWith.
    EXPECT_STREQ(GetGLESDeviceNameSuffix(2), " <OpenGL ES 3.0 (no extensions)>");
}

// The driver's extension list reaches the log in lines of at most 512 characters, every name whole.
TEST(GLESCaps, TheExtensionListIsLoggedWithEveryNameWhole)
{
    RecordingGL gl;
    gl.ScriptES3Limits();
    // The padding varies from 0 to 22 characters, so line ends fall at different places within
    // names. The names add up to more than 3700 characters, which forces at least eight lines.
    for (int i = 0; i < 150; ++i)
        gl.script.extensions.push_back("GL_EXT_name_" + std::to_string(i) + std::string(size_t(i % 23), 'x'));
    DetectWith(gl, 2);
    const size_t first = gl.printed.find(gl.script.extensions.front());
    ASSERT_NE(first, std::string::npos) << gl.printed;
    std::string listed;
    for (size_t at = first; at < gl.printed.size();)
    {
        const size_t end = gl.printed.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = gl.printed.substr(at, end - at);
        at = end + 1;
        if (line.rfind("GL_EXT_name_", 0) != 0)
            break;  // past the list
        EXPECT_LE(line.size(), 512u);
        // Each line is joined with a space, as between names. A name cut at a line end would gain
        // a space in the middle and fail the comparison below.
        listed += " " + line;
    }
    std::string expected;
    for (const std::string& name : gl.script.extensions)
        expected += " " + name;
    EXPECT_EQ(expected, listed);
}

TEST(GLESCaps, ExtensionsAndVendorTraits)
{
    RecordingGL gl;
    gl.ScriptES3Limits();
    gl.script.renderer = "Mali-T880";
    gl.script.extensions = {"GL_EXT_texture_sRGB_decode", "GL_EXT_debug_label"};
    DetectWith(gl, 2);
    const GLESCaps& gles = GetGraphicsCaps().gles;
    EXPECT_TRUE(gles.isMali);
    EXPECT_TRUE(gles.bufferBindAnyTarget);
    EXPECT_TRUE(gles.hasSRGBDecode);
    EXPECT_TRUE(gles.hasDebugLabel);
    // No extension for this is scripted: it comes with ES 3.0 itself.
    EXPECT_TRUE(gles.hasTextureRG);
    EXPECT_FALSE(gles.useVertexArrayObjects);
    // Every renderable format also renders multisampled.
    for (uint32_t bits : GetGraphicsCaps().formatCaps)
        if ((bits & 8u) != 0)
        {
            // Bit 8 marks a renderable format and the 0x70 bits its multisampled use; the three
            // must be set together.
            EXPECT_EQ(bits & 0x70u, 0x70u);
        }
}

TEST(GLESCaps, ZeroSamplesDisableMultisampling)
{
    RecordingGL gl;
    gl.ScriptES3Limits();
    gl.script.integers[GL_MAX_SAMPLES] = 0;
    DetectWith(gl, 2);
    EXPECT_FALSE(GetGraphicsCaps().features.hasMultisample);
    // The count stays at 1 rather than 0, so it remains valid as a number of samples per pixel.
    EXPECT_EQ(GetGraphicsCaps().gles.maxSamples, 1);
}

TEST(GLESCaps, DeviceNameSuffixes)
{
    EXPECT_STREQ(GetGLESDeviceNameSuffix(0), " <OpenGL>");
    EXPECT_STREQ(GetGLESDeviceNameSuffix(1), " <OpenGL ES 2.0>");
    EXPECT_STREQ(GetGLESDeviceNameSuffix(4), " <OpenGL ES 3.1 AEP>");
    EXPECT_STREQ(GetGLESDeviceNameSuffix(12), " <OpenGL 4.5>");
    // A level past the end of the table falls back to the plain name instead of reading beyond it.
    EXPECT_STREQ(GetGLESDeviceNameSuffix(13), " <OpenGL>");
}

TEST(GLESCaps, FormatUsageFollowsTheExtensions)
{
    struct Case
    {
        std::vector<std::string> extensions;
        int format;
        uint32_t expected;
    };
    // The values are bit sums. 2 is sampled and 8 is renderable, and 138 = 128 + 8 + 2 adds
    // blending. The 0x70 bits for multisampling go with each renderable format, so the depth
    // format gets 8 | 0x70 without the sampled bit.
    const Case cases[] = {
        {{}, 48, 2},                                            // half-float RGBA: sampled only
        {{"GL_EXT_color_buffer_float"}, 48, 138 | 0x70},         // ... renderable and blendable
        {{}, 8, 138 | 0x70},                                     // RGBA8
        {{}, 122, 2},                                            // ETC2 on ES3
        {{}, 128, 0},                                            // ASTC without the extension
        {{"GL_KHR_texture_compression_astc_ldr"}, 128, 2},
        {{}, 58, 2},                                             // alpha, sampled through a swizzle
        {{}, 142, 8 | 0x70},                                     // depth texture
    };
    for (const Case& c : cases)
    {
        RecordingGL gl;
        gl.ScriptES3Limits();
        gl.script.extensions = c.extensions;
        DetectWith(gl, 2);
        EXPECT_EQ(GetGraphicsCaps().formatCaps[c.format], c.expected) << c.format;
    }
}

// 32-bit index buffers: every ES 3 context has them, an ES 2 context only with its extension.
TEST(GLESCaps, ThirtyTwoBitIndicesComeWithES3OrTheES2Extension)
{
    struct Case
    {
        const char* name;
        int requested, major;
        std::vector<std::string> extensions;
        bool expected;
    };
    const Case cases[] = {
        {"ES 3", 2, 3, {}, true},
        {"ES 2 without the extension", 1, 2, {}, false},
        {"ES 2 with GL_OES_element_index_uint", 1, 2, {"GL_OES_element_index_uint"}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingGL gl;
        gl.ScriptES3Limits();
        gl.script.integers[GL_MAJOR_VERSION] = c.major;
        gl.script.integers[GL_MINOR_VERSION] = 0;
        gl.script.extensions = c.extensions;
        // Starts from the opposite of the expected answer, so the test passes only if detection
        // writes the flag, both when setting it and when clearing it.
        GetGraphicsCaps().features.has32BitIndices = !c.expected;
        DetectWith(gl, c.requested);
        EXPECT_EQ(c.expected, GetGraphicsCaps().features.has32BitIndices);
    }
}
