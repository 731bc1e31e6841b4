/*
 * Checks the graphics capability record: its defaults, the per-format support bits, the render
 * loops derived from it, the GPU requirement texts, the built-in constant buffers and the
 * SystemInfo getters. Format support is a bit mask per graphics format, either queried directly,
 * searched through a fallback table, or filled from the older texture formats through pair
 * functions. Those tables, like the memory size, come from the installed service record, so tests
 * that depend on them install doubles before touching the caps. FinishInitialization derives the
 * render-loop flags from fields set beforehand, so the order within those tests matters.
 */
#include <gtest/gtest.h>
#include <string>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Math/MathServices.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    typedef ScopedServices<GfxDeviceServices, GetGfxDeviceServices, InstallGfxDeviceServices> ScopedCapsServices;
    typedef ScopedServices<MathServices, GetMathServices, InstallMathServices> ScopedColorSpace;

    // Reports colour space 1, which CheckGPURequirements treats as linear.
    bool ReadLinearColorSpace(int32_t* out)
    {
        *out = 1;
        return true;
    }

    // Format 3 has a linear and an sRGB partner, format 4 a linear one only, with 0 standing for
    // none. For any other format the result is false and the outputs are left untouched.
    bool DoubleTextureFormatPair(int textureFormat, int* outLinear, int* outSRGB)
    {
        if (textureFormat == 3)
        {
            *outLinear = 20;
            *outSRGB = 21;
            return true;
        }
        if (textureFormat == 4)
        {
            *outLinear = 22;
            *outSRGB = 0;
            return true;
        }
        return false;
    }

    // Gives an sRGB number for format 5 as well, so the test below can show that the number alone
    // does not get that format marked.
    bool DoubleRenderTextureFormatPair(int renderTextureFormat, int* outLinear, int* outSRGB)
    {
        switch (renderTextureFormat)
        {
            case 0: *outLinear = 30; *outSRGB = 31; return true;
            case 5: *outLinear = 40; *outSRGB = 41; return true;
            case 20: *outLinear = 50; *outSRGB = 51; return true;
            default: return false;
        }
    }
}

TEST(GraphicsCaps, ConstructionDefaults)
{
    GraphicsCaps caps;
    EXPECT_EQ(256, caps.maxTextureSize);
    EXPECT_EQ(128, caps.maxRenderTextureSize);
    EXPECT_EQ(64, caps.maxCubeMapSize);
    EXPECT_EQ(1, caps.maxTextureArraySlices);
    EXPECT_EQ(1, caps.supportedRenderTargetCount);
    EXPECT_EQ(1u, caps.shaderCaps);
    EXPECT_EQ(2, caps.activeTier);
    EXPECT_EQ(16.0f, caps.videoMemoryMB);
    EXPECT_EQ(0, caps.hasMotionVectors);
    EXPECT_FALSE(caps.hasSRGBReadWrite);
    EXPECT_FALSE(caps.hasPrePassRenderLoop);
    EXPECT_FALSE(caps.hasDeferredRenderLoop);
    EXPECT_TRUE(caps.rendererString.empty());
    EXPECT_EQ(kGfxRendererNull, caps.renderer);
    // 0x84 sets bits 2 and 7, and 0x7E sets bits 1 to 6. Formats 140 and 141 therefore start with
    // abilities, such as multisampling, that the rest lack.
    for (int format = 0; format < kGraphicsFormatCount; ++format)
        EXPECT_EQ((format == 140 || format == 141) ? 0x7Eu : 0x84u, caps.formatCaps[format]) << format;
}

TEST(GraphicsCaps, FormatSupportThroughTheFallbackChain)
{
    ScopedCapsServices services(MakeDoubleGfxDeviceServices());
    GraphicsCaps caps;
    // Only the end of the chain gets the render bit, so a positive answer for format 10 must have
    // gone through both steps.
    caps.formatCaps[12] |= 1u << kFormatRenderBit;
    // 10 -> 11 -> 12: renderable only through the chain.
    EXPECT_FALSE(caps.IsFormatSupported(10, 0, 0));
    // The last argument allows the fallback search; with 0, as in the line before, the format has
    // to have the bit itself.
    EXPECT_TRUE(caps.IsFormatSupported(10, 0, 1));
    EXPECT_EQ(12, caps.FindSupportedFallbackFormat(10, kFormatRenderBit));
    EXPECT_TRUE(caps.IsFormatSupported(12, 0, 0));
    // Usage 1 asks for two samples (bit 4), which nothing in the chain has.
    EXPECT_FALSE(caps.IsFormatSupported(10, 1, 1));
    // Sampling: format 140 has it by default; 10's chain does not.
    EXPECT_TRUE(caps.IsFormatSupportedForUsage1(140, 0));
    EXPECT_FALSE(caps.IsFormatSupportedForUsage1(10, 1));
    // Random writes: the default bits have it.
    EXPECT_TRUE(caps.IsFormatSupportedForRandomWrite(10, 0));
    // A loop in the table ends with no format.
    EXPECT_EQ(0, caps.FindSupportedFallbackFormat(20, kFormatRenderBit));
    // Format 0 is answered without the table.
    int calls = GetGfxServiceDoubles().fallbackCalls;
    EXPECT_EQ(0, caps.FindSupportedFallbackFormat(0, kFormatRenderBit));
    EXPECT_EQ(calls, GetGfxServiceDoubles().fallbackCalls);
    // Outside the table: unsupported, in every mode.
    EXPECT_FALSE(caps.IsFormatSupported(-3, 0, 1));
    EXPECT_FALSE(caps.IsFormatSupported(kGraphicsFormatCount, 0, 1));
}

TEST(GraphicsCaps, InitializeFormatSupportFromTheLegacyFormats)
{
    GfxDeviceServices record = MakeDoubleGfxDeviceServices();
    record.getTextureFormatPair = &DoubleTextureFormatPair;
    record.getRenderTextureFormatPair = &DoubleRenderTextureFormatPair;
    ScopedCapsServices services(record);
    uint8_t textureFlags[kTextureFormatCount] = {};
    uint8_t renderTextureFlags[kRenderTextureFormatCount] = {};
    textureFlags[3] = 1;
    textureFlags[4] = 3;
    renderTextureFlags[0] = 1;
    renderTextureFlags[5] = 1;
    GraphicsCaps caps;
    // The base 0x80 replaces the constructor's defaults in the whole table, which is why format
    // 140 ends as 0x80 and not 0x7E.
    caps.InitializeFormatSupport(0x80, textureFlags, renderTextureFlags);
    // Texture flag bits land one place higher: flag 1 becomes 0x02, giving 0x82, and flag 3
    // becomes 0x06, giving 0x86. A set render-texture flag adds 0x08, giving 0x88.
    EXPECT_EQ(0x82u, caps.formatCaps[20]);
    EXPECT_EQ(0x82u, caps.formatCaps[21]);
    EXPECT_EQ(0x86u, caps.formatCaps[22]);
    EXPECT_EQ(0x88u, caps.formatCaps[30]);
    EXPECT_EQ(0x88u, caps.formatCaps[31]);  // render-texture format 0 has an sRGB counterpart
    EXPECT_EQ(0x88u, caps.formatCaps[40]);
    EXPECT_EQ(0x80u, caps.formatCaps[41]);  // format 5 has none
    EXPECT_EQ(0x80u, caps.formatCaps[50]);  // format 20's flag is clear
    EXPECT_EQ(0x80u, caps.formatCaps[140]);
    // Format 4's sRGB partner is 0, meaning none, so entry 0 must not pick up its bits.
    EXPECT_EQ(0x80u, caps.formatCaps[0]);
}

TEST(GraphicsCaps, PrepassAndDeferredNeedMemoryRenderTargetsAndDepth)
{
    ScopedCapsServices services(MakeDoubleGfxDeviceServices());
    int evaluated = 0;
    // The callback's user data arrives as a const pointer, so the cast is needed to count in the
    // local variable.
    auto countEvaluated = [](const void* counter) { ++*static_cast<int*>(const_cast<void*>(counter)); };
    GetGlobalCallbacks().onGraphicsCapsEvaluated.Register(countEvaluated, &evaluated);
    struct Case
    {
        int64_t memoryMB;
        bool prepass;
    };
    // The limit lies between 449 and 450 MB. A size of 0 passes, so an unknown amount of memory
    // does not switch the render loops off.
    const Case cases[] = {{449, false}, {450, true}, {0, true}, {4096, true}};
    for (const Case& c : cases)
    {
        GetGfxServiceDoubles().physicalMemoryMB = c.memoryMB;
        GraphicsCaps caps;
        // The other conditions are all met here, which leaves memory as the one thing that
        // decides. They must be set before FinishInitialization, which reads them.
        caps.shaderCaps |= kShaderCapsDeferred;
        caps.formatCaps[kGraphicsFormatOfDepthRenderTexture] |= 1u << kFormatRenderBit;
        caps.supportedRenderTargetCount = 4;
        caps.FinishInitialization();
        EXPECT_EQ(c.prepass, caps.hasPrePassRenderLoop) << c.memoryMB;
        EXPECT_EQ(c.prepass, caps.hasDeferredRenderLoop) << c.memoryMB;
    }
    // One notification for each of the four FinishInitialization calls above.
    EXPECT_EQ(4, evaluated);

    // Well above the memory limit, so the cases that follow turn on targets, depth and renderer
    // alone.
    GetGfxServiceDoubles().physicalMemoryMB = 1024;
    GraphicsCaps fewTargets;
    fewTargets.shaderCaps |= kShaderCapsDeferred;
    fewTargets.formatCaps[kGraphicsFormatOfDepthRenderTexture] |= 1u << kFormatRenderBit;
    // Three targets are one short for deferred rendering, while the prepass loop does not need the
    // fourth.
    fewTargets.supportedRenderTargetCount = 3;
    fewTargets.FinishInitialization();
    EXPECT_TRUE(fewTargets.hasPrePassRenderLoop);
    EXPECT_FALSE(fewTargets.hasDeferredRenderLoop);

    // Eight targets and the shader bit do not help when the depth format cannot be rendered to.
    GraphicsCaps noDepth;
    noDepth.shaderCaps |= kShaderCapsDeferred;
    noDepth.supportedRenderTargetCount = 8;
    noDepth.FinishInitialization();
    EXPECT_FALSE(noDepth.hasPrePassRenderLoop);

    GraphicsCaps metal;
    metal.renderer = kGfxRendererMetal;
    metal.shaderCaps |= kShaderCapsDeferred;
    metal.formatCaps[kGraphicsFormatOfDepthRenderTexture] |= 1u << kFormatRenderBit;
    metal.supportedRenderTargetCount = 8;
    metal.FinishInitialization();
    EXPECT_TRUE(metal.hasPrePassRenderLoop);
    EXPECT_FALSE(metal.hasDeferredRenderLoop);
    // Metal needs this flag for deferred rendering on top of the general conditions. Calling
    // FinishInitialization again works out the results anew from the changed fields.
    metal.hasMetalFeatures = true;
    metal.FinishInitialization();
    EXPECT_TRUE(metal.hasDeferredRenderLoop);
    // The registration points at a local variable, so it has to be removed before the test
    // returns. The same function and pointer identify it.
    GetGlobalCallbacks().onGraphicsCapsEvaluated.Unregister(countEvaluated, &evaluated);
}

TEST(GraphicsCaps, GpuRequirementTexts)
{
    struct Case
    {
        int renderer;
        int level;
        int major;
        int minor;
        const char* expected;
    };
    // The feature level sets the required version, for example 2 for ES 3.0, 3 for ES 3.1 and 5
    // for desktop 3.2. The minor number counts too: 3.1 fails where 3.2 is needed. A driver
    // version of 0.0 gets the plainer text, and level 7 has no requirement, so even 0.0 passes.
    const Case cases[] = {
        {kGfxRendererOpenGLES3x, 2, 3, 0, ""},
        {kGfxRendererOpenGLES3x, 2, 2, 0, "OpenGL ES 3.0 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 2.0"},
        {kGfxRendererOpenGLES3x, 2, 0, 0, "Your GPU (Test GPU) or driver doesn't support OpenGL ES 3"},
        {kGfxRendererOpenGLES20, 1, 2, 0, ""},
        {kGfxRendererOpenGLES20, 1, 1, 1, "OpenGL ES 2.0 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 1.1"},
        {kGfxRendererOpenGLES3x, 3, 3, 0, "OpenGL ES 3.1 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 3.0"},
        {kGfxRendererOpenGLES3x, 4, 3, 1, ""},
        {kGfxRendererOpenGLES3x, 7, 0, 0, ""},
        {kGfxRendererOpenGLCore, 5, 3, 1, "OpenGL 3.2 is required. Your GPU (Test GPU) or OpenGL drivers only supports OpenGL 3.1"},
        {kGfxRendererOpenGLCore, 5, 3, 2, ""},
        {kGfxRendererMetal, 0, 0, 0, ""},
    };
    for (const Case& c : cases)
    {
        GraphicsCaps caps;
        caps.rendererString = "Test GPU";
        caps.renderer = (GfxDeviceRenderer)c.renderer;
        caps.glesFeatureLevel = c.level;
        caps.driverVersionMajor = c.major;
        caps.driverVersionMinor = c.minor;
        EXPECT_STREQ(c.expected, CheckGPURequirements(caps).c_str()) << c.renderer << " level " << c.level;
    }

    // A linear project needs linear rendering, except on the null device.
    MathServices math = GetMathServices();
    math.activeColorSpaceReader = &ReadLinearColorSpace;
    // Installed after the table on purpose of order: its Metal row has no sRGB support and expects
    // an empty text, which a linear project would turn into the message below.
    ScopedColorSpace linear(math);
    GraphicsCaps metal;
    metal.rendererString = "Test GPU";
    metal.renderer = kGfxRendererMetal;
    EXPECT_STREQ("Your GPU (Test GPU) or driver doesn't support linear rendering", CheckGPURequirements(metal).c_str());
    metal.hasSRGBReadWrite = true;
    EXPECT_STREQ("", CheckGPURequirements(metal).c_str());
    // The constructor leaves the renderer at the null device and sRGB support off, so this passes
    // by the exception and not by ability.
    GraphicsCaps null;
    EXPECT_STREQ("", CheckGPURequirements(null).c_str());
}

TEST(GraphicsCaps, BuiltinConstantBuffersHaveTheirNamesAndSizes)
{
    // The table must be filled before it is read below.
    InitializeBuiltinConstantBuffers();
    // The order matters, as names and sizes are compared with the table index by index.
    const char* names[kBuiltinConstantBufferCount] = {
        "VeltoStereoGlobals", "VeltoStereoGlobals_LeftRight", "VeltoStereoEyeIndex", "VeltoEyeIndex_Left",
        "VeltoEyeIndex_Right", "VeltoStereoEyeIndices", "VeltoStereoEyeIndices_LeftRight", "VeltoDrawCallInfo",
    };
    // All sizes are multiples of 16 bytes, one four-float register; 1088 is 68 of them.
    const int sizes[kBuiltinConstantBufferCount] = {1088, 1088, 16, 16, 16, 32, 32, 16};
    const BuiltinConstantBuffer* buffers = GetBuiltinConstantBuffers();
    for (int i = 0; i < kBuiltinConstantBufferCount; ++i)
    {
        EXPECT_EQ(ShaderPropertyNameToID(names[i]), buffers[i].nameID) << names[i];
        // Checks the way back from ID to name, so a wrong ID cannot pass just by being equal on
        // both sides.
        EXPECT_STREQ(names[i], FastPropertyName{buffers[i].nameID}.GetName());
        EXPECT_EQ(sizes[i], buffers[i].size) << names[i];
    }
}

TEST(GraphicsCaps, SystemInfoGettersAreBoundByFullName)
{
    GfxDeviceServices record = MakeDoubleGfxDeviceServices();
    record.getRenderTextureFormatPair = &DoubleRenderTextureFormatPair;
    ScopedCapsServices services(record);
    // The getters can be looked up by name once they have been registered.
    RegisterSystemInfoBindings();
    const char* names[] = {
        "VeltoEngine.SystemInfo::GetGraphicsMemorySize", "VeltoEngine.SystemInfo::GetGraphicsDeviceName",
        "VeltoEngine.SystemInfo::GetGraphicsDeviceType", "VeltoEngine.SystemInfo::GetGraphicsDeviceVersion",
        "VeltoEngine.SystemInfo::GetGraphicsShaderLevel", "VeltoEngine.SystemInfo::SupportsMotionVectors",
        "VeltoEngine.SystemInfo::SupportsImageEffects", "VeltoEngine.SystemInfo::SupportsComputeShaders",
        "VeltoEngine.SystemInfo::SupportedRenderTargetCount", "VeltoEngine.SystemInfo::HasRenderTextureNative",
        "VeltoEngine.SystemInfo::GetMaxTextureSize", "VeltoEngine.SystemInfo::Supports3DTextures",
    };
    for (const char* name : names)
        EXPECT_NE(nullptr, managed::LookupInternalCall(name)) << name;

    // A reference to the shared caps, which the getters read at the time of the call. The values
    // set here need no new registration.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.videoMemoryMB = 511.9f;
    caps.maxTextureSize = 8192;
    caps.shaderCaps = 0x13DEEB | kShaderCapsCompute;
    // Format 30 is the linear partner of render-texture format 0 in the pair double, so this makes
    // that format count as native.
    caps.formatCaps[30] |= 1u << kFormatRenderBit;
    // The lookup returns an untyped pointer, so the compiler cannot check the signature. The
    // return type and parameters in these casts must match the bound function.
    auto intCall = [](const char* name) { return reinterpret_cast<int32_t (*)()>(const_cast<void*>(managed::LookupInternalCall(name)))(); };
    auto boolCall = [](const char* name) { return reinterpret_cast<bool (*)()>(const_cast<void*>(managed::LookupInternalCall(name)))(); };
    auto hasNative = reinterpret_cast<bool (*)(int32_t)>(const_cast<void*>(managed::LookupInternalCall("VeltoEngine.SystemInfo::HasRenderTextureNative")));
    // The fraction is cut off, not rounded: 511.9 gives 511.
    EXPECT_EQ(511, intCall("VeltoEngine.SystemInfo::GetGraphicsMemorySize"));
    EXPECT_EQ(8192, intCall("VeltoEngine.SystemInfo::GetMaxTextureSize"));
    EXPECT_EQ(50, intCall("VeltoEngine.SystemInfo::GetGraphicsShaderLevel"));
    EXPECT_EQ(kGfxRendererNull, intCall("VeltoEngine.SystemInfo::GetGraphicsDeviceType"));
    EXPECT_TRUE(boolCall("VeltoEngine.SystemInfo::SupportsComputeShaders"));
    EXPECT_FALSE(boolCall("VeltoEngine.SystemInfo::SupportsMotionVectors"));
    EXPECT_FALSE(boolCall("VeltoEngine.SystemInfo::Supports3DTextures"));
    // Changed after the first call to show that the getter does not keep an earlier answer.
    caps.has3DTextures = true;
    EXPECT_TRUE(boolCall("VeltoEngine.SystemInfo::Supports3DTextures"));
    EXPECT_TRUE(hasNative(0));
    // Format 5 maps to 40, which has no render bit, and 27 has no pair at all; both count as not
    // native.
    EXPECT_FALSE(hasNative(5));
    EXPECT_FALSE(hasNative(27));
}
