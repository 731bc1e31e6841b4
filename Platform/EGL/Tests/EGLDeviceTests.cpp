// The OpenGL ES device started on a real Mesa context without a display: renderer choice, the
// start-up log, the capabilities, clears read back, the state cache against the GL state and the
// contexts. Nothing here depends on the driver's exact strings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sched.h>
#include <sys/sysinfo.h>
#include <thread>
#include <string>
#include <vector>

#include "Platform/EGL/EGLShell.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/DebugMarkerGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GLESServices.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/TranslateGLES.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Testing/Harness/EngineTestEnvironment.h"

namespace
{
    // Shared by the tests of this program: the print hook appends to it, the tests search it, and
    // ResetAfterTest empties it so that one test's log cannot satisfy the next one's search.
    std::string s_EGLPrinted;

    bool CaptureEGLPrint(int, const char* format, va_list args)
    {
        // vsnprintf stops at the buffer's size, so a single message longer than 8191 characters is
        // captured without its tail. The searches in the tests look for short lines.
        char buffer[8192];
        vsnprintf(buffer, sizeof(buffer), format, args);
        s_EGLPrinted += buffer;
        return false;
    }

    // Brings the process-wide state back to its starting point between tests: device, display,
    // services, capabilities, boot config, arguments and log hook. A test that changes another
    // global has to restore it itself, as the one that sets an environment variable does.
    class EGLTestEnvironment : public EngineTestEnvironment
    {
    public:
        void SetUp() override
        {
            // Done here and not in StartDevice because one test reads and edits the capabilities
            // without creating a device.
            InitializeShaderPropertyNames();
            InitializeGraphicsCaps();
        }
        void ResetAfterTest() override
        {
            // Several tests destroy the device themselves before they end, so this call also runs
            // when there is none left. The device goes before the display and the service tables,
            // since its GL objects live in the context that the display provides.
            DestroyGfxDevice();
            SetRealGfxDevice(nullptr);
            SetRealGfxDeviceThread(CurrentThreadID());
            ShutdownDisplayForGLES();
            ResetGfxDeviceServices();
            ResetGLESServices();
            // Cleanup and a fresh initialisation together drop what a test wrote into the
            // capabilities, such as hasKHRDebug or the render target count.
            CleanupGraphicsCaps();
            InitializeGraphicsCaps();
            GetGlobalBootConfig().Clear();
            // Replaces the arguments of the test that passes -force-clamped, which would otherwise
            // change the context level logged by later tests. The array is static, so its pointers
            // stay valid after this function returns.
            static const char* argv[] = {"tests"};
            SetupArgv(1, argv);
            // The hook is removed before the text is cleared, so nothing printed in between can be
            // left over for the next test.
            SetLogPrintHook(nullptr);
            s_EGLPrinted.clear();
        }
    };

    // Starts the engine's device on the headless context, printing into s_EGLPrinted.
    GfxDevice* StartDevice()
    {
        // The layer, the boot config and the print hook all have to be in place before
        // InitializeGfxDevice: the start-up log is printed during that call, and the tests look
        // for it afterwards. A null result is passed on to the caller to check.
        InstallEGLLayer();
        GetGlobalBootConfig().Parse("force-gfx-direct=1\n", nullptr, 0);
        SetLogPrintHook(&CaptureEGLPrint);
        return InitializeGfxDevice();
    }

    // An unchecked downcast: it is valid because the devices started here are the OpenGL ES ones.
    // Callers check the device for null first.
    ApiGLES& DeviceApi(GfxDevice* device) { return static_cast<GfxDeviceGLES*>(device)->GetApi(); }

    // Counters and real entry points for the wrappers below. They are plain globals because a GL
    // entry point has no parameter through which a test object could be passed.
    int s_BindTextureCalls, s_UseProgramCalls, s_EnableCalls, s_BindFramebufferCalls;
    PFNGLBINDTEXTUREPROC s_RealBindTexture;
    PFNGLUSEPROGRAMPROC s_RealUseProgram;
    PFNGLENABLEPROC s_RealEnable;
    PFNGLBINDFRAMEBUFFERPROC s_RealBindFramebuffer;
    // Each wrapper counts and then forwards, so GL's real state still changes and can be compared
    // with the cached one. The signature and GL_APIENTRY must match the GL prototype, because the
    // table stores untyped pointers and the compiler cannot check them.
    void GL_APIENTRY CountingBindTexture(GLenum target, GLuint name) { ++s_BindTextureCalls; s_RealBindTexture(target, name); }
    void GL_APIENTRY CountingUseProgram(GLuint program) { ++s_UseProgramCalls; s_RealUseProgram(program); }
    void GL_APIENTRY CountingEnable(GLenum cap) { ++s_EnableCalls; s_RealEnable(cap); }
    void GL_APIENTRY CountingBindFramebuffer(GLenum target, GLuint name) { ++s_BindFramebufferCalls; s_RealBindFramebuffer(target, name); }
}
VELTO_TEST_ENVIRONMENT(EGLTestEnvironment);

TEST(EGLDevice, HeadlessStartUpPicksES3AndLogsTheContext)
{
    GfxDevice* device = StartDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetRenderer(), kGfxRendererOpenGLES3x);
    // The shell takes the driver's highest ES 3 context (Mesa's is 3.2, which holds the extension
    // pack): the device runs at the level that context reaches.
    const GraphicsCaps& context = GetGraphicsCaps();
    // The major version is asserted, not just expected, because the levels, limits and program
    // types tested below make sense for an ES 3 context alone.
    ASSERT_EQ(context.gles.majorVersion, 3);
    EXPECT_EQ(context.gles.minorVersion, 2);
    EXPECT_EQ(device->GetDeviceLevel(), 4);
    EXPECT_NE(context.shaderCaps & 0x4000u, 0u) << "compute";
    // Plug-ins asking the graphics interface learn the created device's renderer.
    CreatePluginInterfaceRegistry();
    // FindInterface's result is reinterpreted as the type that belongs to the GUID; a GUID paired
    // with another type would compile just as well.
    const auto* graphics = reinterpret_cast<const PluginGraphicsInterface*>(GetPluginInterfaces()->FindInterface(&kGraphicsInterfaceGUID));
    ASSERT_NE(nullptr, graphics);
    EXPECT_EQ(11, graphics->QueryRendererId());
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_FALSE(caps.rendererString.empty());
    // The expected lines are built from the capability strings, so the test checks that the log
    // agrees with the capabilities without knowing which driver is running.
    EXPECT_NE(s_EGLPrinted.find("Renderer: " + std::string(caps.rendererString.c_str()) + "\n"), std::string::npos);
    EXPECT_NE(s_EGLPrinted.find("Vendor:   " + std::string(caps.vendorString.c_str()) + "\n"), std::string::npos);
    EXPECT_NE(s_EGLPrinted.find("Version:  " + std::string(caps.driverVersionString.c_str()) + "\n"), std::string::npos);
    EXPECT_NE(s_EGLPrinted.find("GLES:     3\n"), std::string::npos);
    // Version and handle are read at run time, while the level's name is fixed text: on a 3.2
    // context the line begins "Creating OpenGL ES 3.2" and still names the level "OpenGL ES 3.1
    // AEP".
    const std::string line = "OPENGL LOG: Creating OpenGL ES " + std::to_string(caps.gles.majorVersion) + "." +
                             std::to_string(caps.gles.minorVersion) + " graphics device ; Context level  <OpenGL ES 3.1 AEP> ; Context handle " +
                             std::to_string((long long)VeltoGetEAGLContext()) + "\n";
    EXPECT_NE(s_EGLPrinted.find(line), std::string::npos) << s_EGLPrinted;
    // The limits are the context's, clamped to what the device keeps.
    ApiGLES& api = DeviceApi(device);
    // The smaller of the driver's value and the device's own ceiling is expected: a driver
    // reporting 16 vertex attributes gives 15, one reporting 8 gives 8.
    EXPECT_EQ(caps.gles.maxVertexAttributes, std::min(api.GetInteger(GL_MAX_VERTEX_ATTRIBS), 15));
    EXPECT_EQ(caps.features.maxTextureUnits, std::min(api.GetInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 32));
    EXPECT_EQ(caps.gles.maxUniformBufferBindings, std::min(api.GetInteger(GL_MAX_UNIFORM_BUFFER_BINDINGS), 64));
    EXPECT_GT(caps.gles.maxVertexAttributes, 0);
    EXPECT_EQ(api.GetTextureTarget(4, 1), (uint32_t)GL_TEXTURE_CUBE_MAP);
    // The count is asserted before the entries are read. They are ordered from the highest program
    // type to the lowest: 4, 3, 2.
    ASSERT_EQ(caps.gles.programTypeCount, 3);
    EXPECT_EQ(caps.gles.programTypes[0], 4);
    EXPECT_EQ(caps.gles.programTypes[1], 3);
    EXPECT_EQ(caps.gles.programTypes[2], 2);
    EXPECT_NE(caps.shaderCaps & 0x0800u, 0u);
    EXPECT_TRUE(caps.gles.isPowerVR);
    EXPECT_TRUE(CheckGPURequirements(caps).empty()) << CheckGPURequirements(caps).c_str();
}

TEST(EGLDevice, ForceClampedNamesTheLevelWithoutExtensions)
{
    // The arguments must be set before StartDevice, because the level is named in the start-up
    // log. ResetAfterTest puts the plain argument list back.
    static const char* argv[] = {"tests", "-force-clamped"};
    SetupArgv(2, argv);
    ASSERT_NE(StartDevice(), nullptr);
    EXPECT_NE(s_EGLPrinted.find("Context level  <OpenGL ES 3.1 AEP (no extensions)> ;"), std::string::npos);
}

TEST(EGLDevice, ClearsReadBackThroughTheTable)
{
    GfxDevice* device = StartDevice();
    ASSERT_NE(device, nullptr);
    ApiGLES& api = DeviceApi(device);
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // Clears the default framebuffer, which is what readPixels below takes its pixel from, as no
    // other framebuffer has been bound by this test.
    api.Clear(GL_COLOR_BUFFER_BIT, color, false, 0, 1.0f);
    uint8_t pixel[4] = {};
    // The entry is called straight from the table with its GL prototype, so the check of the
    // result does not depend on a wrapper method of ApiGLES.
    auto readPixels = reinterpret_cast<PFNGLREADPIXELSPROC>(api.GetEntry(kGL_glReadPixels));
    ASSERT_NE(readPixels, nullptr);
    readPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // An 8-bit channel stores the value times 255: 0.25 gives 63.75, 0.5 gives 127.5 and 0.75
    // gives 191.25. The tolerance of 1 covers drivers that round 127.5 either way.
    EXPECT_NEAR(pixel[0], 64, 1);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_NEAR(pixel[2], 191, 1);
    EXPECT_EQ(pixel[3], 255);

    const float alpha[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    // With the flag set, the clear writes alpha alone. The colour passed has red, green and blue
    // at 1.0, so a clear that ignored the flag would read back 255 where 64 and 191 are expected.
    api.Clear(GL_COLOR_BUFFER_BIT, alpha, true, 0, 1.0f);
    readPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_NEAR(pixel[0], 64, 1);
    EXPECT_NEAR(pixel[2], 191, 1);
    EXPECT_EQ(pixel[3], 0);

    // A zero mask reaches GL not at all: the clear entry is absent and nothing breaks.
    void* clear = api.GetEntry(kGL_glClear);
    // With a null entry a call to glClear would crash, so getting past the next line shows that
    // none was made. The entry is put back at once because the table belongs to the running
    // device.
    api.SetEntry(kGL_glClear, nullptr);
    api.Clear(0, color, true, 0, 1.0f);
    api.SetEntry(kGL_glClear, clear);
    readPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // The colour passed with the zero mask has alpha 1.0, so a clear that did happen would show
    // 255 here in place of the 0 left by the alpha clear.
    EXPECT_EQ(pixel[3], 0);
}

namespace
{
    // Reads level `level` of a 2D texture through a framebuffer of its own.
    std::vector<uint8_t> ReadTextureLevel(ApiGLES& api, uint32_t texture, int level, int width, int height)
    {
        // These calls go straight to the table, so ApiGLES is not told of the binding change, and
        // framebuffer 0 is left bound at the end. Code that draws through the device afterwards
        // has to set its target again or invalidate the cached state.
        auto genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(api.GetEntry(kGL_glGenFramebuffers));
        auto bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(api.GetEntry(kGL_glBindFramebuffer));
        auto attach = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(api.GetEntry(kGL_glFramebufferTexture2D));
        auto readPixels = reinterpret_cast<PFNGLREADPIXELSPROC>(api.GetEntry(kGL_glReadPixels));
        auto deleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(api.GetEntry(kGL_glDeleteFramebuffers));
        GLuint framebuffer = 0;
        genFramebuffers(1, &framebuffer);
        bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
        // Prefilled with 0xEE because a glReadPixels that fails leaves the buffer untouched: the
        // failure then shows as 0xEE and cannot pass for a black or zeroed image. Rows are width *
        // 4 bytes, a multiple of GL's default pack alignment of 4, so no padding appears between
        // them.
        std::vector<uint8_t> pixels((size_t)width * height * 4, 0xEE);
        readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        bindFramebuffer(GL_FRAMEBUFFER, 0);
        deleteFramebuffers(1, &framebuffer);
        return pixels;
    }

    std::vector<uint8_t> Pattern(int width, int height, uint8_t seed)
    {
        // Byte i is seed + 7 * i modulo 256: seed 50 gives 50, 57, 64 and wraps to 4 at i = 30. As
        // 7 is odd, 256 consecutive bytes are all different, so in an 8 x 8 image a shifted or
        // swapped pixel cannot go unnoticed.
        std::vector<uint8_t> pixels((size_t)width * height * 4);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = (uint8_t)(seed + i * 7);
        return pixels;
    }
}

TEST(EGLDevice, UploadedMipsAndCopiedImagesReadBackThroughAFramebuffer)
{
    GfxDevice* device = StartDevice();
    ASSERT_NE(device, nullptr);
    ApiGLES& api = DeviceApi(device);
    const int kFormat = 8;  // RGBA, 8 bits a channel
    // Three levels of an 8 x 8 image: 8, 4 and 2 pixels a side. The last possible level, 1 x 1, is
    // left out.
    const uint32_t texture = api.CreateTexture(GL_TEXTURE_2D, kFormat, 3, 1, 8, 8, 1);
    std::vector<std::vector<uint8_t>> levels;
    for (int level = 0; level < 3; ++level)
    {
        // The sizes are 8, 4 and 2, which makes uploads of 256, 64 and 16 bytes. The seeds 0, 50
        // and 100 keep the levels apart, so data landing in the wrong level is seen.
        const int size = 8 >> level;
        levels.push_back(Pattern(size, size, (uint8_t)(level * 50)));
        api.UploadTexture(texture, GL_TEXTURE_2D, 0, kFormat, level, size, size, 1, size * size * 4, levels.back().data());
    }
    for (int level = 0; level < 3; ++level)
        EXPECT_EQ(ReadTextureLevel(api, texture, level, 8 >> level, 8 >> level), levels[level]) << "level " << level;

    // A region: 2 x 2 pixels at (3, 1) of level 0.
    const std::vector<uint8_t> region = Pattern(2, 2, 200);
    // The 16 is the region's byte count, 2 * 2 pixels of 4 bytes, not that of the whole level.
    api.UploadTextureRegion(texture, GL_TEXTURE_2D, kFormat, 0, 3, 1, 0, 2, 2, 1, 16, region.data());
    // The region's rows replace 8 bytes each in a copy of level 0, at (1 * 8 + 3) * 4 = 44 and (2
    // * 8 + 3) * 4 = 76. Comparing the whole level also shows that its neighbours were left alone.
    std::vector<uint8_t> expected = levels[0];
    for (int row = 0; row < 2; ++row)
        std::copy(region.begin() + row * 8, region.begin() + row * 8 + 8, expected.begin() + ((1 + row) * 8 + 3) * 4);
    EXPECT_EQ(ReadTextureLevel(api, texture, 0, 8, 8), expected);

    // The uploads above are tested on any context; the copies below need support from it.
    // GTEST_SKIP returns from the test, so the device is destroyed first.
    if (GetGraphicsCaps().features.copyTextureSupport == 0)
    {
        DestroyGfxDevice();
        GTEST_SKIP() << "the context copies no images";
    }
    // The whole chain into a second texture, then a rectangle of level 0 into a third one.
    const uint32_t copy = api.CreateTexture(GL_TEXTURE_2D, kFormat, 3, 1, 8, 8, 1);
    api.CopyTextureImages(texture, GL_TEXTURE_2D, 0, 0, 0, 0, copy, GL_TEXTURE_2D, 0, 0, 0, 0, 8, 8, 1, 3, 1);
    // Compared with `expected` and not levels[0], because the source already holds the uploaded
    // region when it is copied.
    EXPECT_EQ(ReadTextureLevel(api, copy, 0, 8, 8), expected);
    EXPECT_EQ(ReadTextureLevel(api, copy, 2, 2, 2), levels[2]);

    const uint32_t partial = api.CreateTexture(GL_TEXTURE_2D, kFormat, 1, 1, 4, 4, 1);
    // A new texture's contents are undefined until something is uploaded, so zeros are written
    // first to give the pixels around the copied rectangle a known value.
    const std::vector<uint8_t> zeros(4 * 4 * 4, 0);
    api.UploadTexture(partial, GL_TEXTURE_2D, 0, kFormat, 0, 4, 4, 1, 64, zeros.data());
    // Takes 2 x 2 pixels from (3, 1) to (1, 2). The source rectangle is exactly the region
    // uploaded earlier, so its rows are expected at bytes (2 * 4 + 1) * 4 = 36 and (3 * 4 + 1) * 4
    // = 52 of the small image.
    api.CopyTextureImages(texture, GL_TEXTURE_2D, 0, 3, 1, 0, partial, GL_TEXTURE_2D, 0, 1, 2, 0, 2, 2, 1, 1, 1);
    std::vector<uint8_t> partialExpected = zeros;
    for (int row = 0; row < 2; ++row)
        std::copy(region.begin() + row * 8, region.begin() + row * 8 + 8, partialExpected.begin() + ((2 + row) * 4 + 1) * 4);
    EXPECT_EQ(ReadTextureLevel(api, partial, 0, 4, 4), partialExpected);
    DestroyGfxDevice();
}

TEST(EGLDevice, RepeatedRequestsReachGLOnceAndMemosMatchGL)
{
    GfxDevice* device = StartDevice();
    ASSERT_NE(device, nullptr);
    ApiGLES& api = DeviceApi(device);
    // The real entries have to be saved before the wrappers are installed. Read afterwards, they
    // would be the wrappers themselves, which would then call themselves without end.
    s_RealBindTexture = reinterpret_cast<PFNGLBINDTEXTUREPROC>(api.GetEntry(kGL_glBindTexture));
    s_RealUseProgram = reinterpret_cast<PFNGLUSEPROGRAMPROC>(api.GetEntry(kGL_glUseProgram));
    s_RealEnable = reinterpret_cast<PFNGLENABLEPROC>(api.GetEntry(kGL_glEnable));
    s_RealBindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(api.GetEntry(kGL_glBindFramebuffer));
    api.SetEntry(kGL_glBindTexture, reinterpret_cast<void*>(&CountingBindTexture));
    api.SetEntry(kGL_glUseProgram, reinterpret_cast<void*>(&CountingUseProgram));
    api.SetEntry(kGL_glEnable, reinterpret_cast<void*>(&CountingEnable));
    api.SetEntry(kGL_glBindFramebuffer, reinterpret_cast<void*>(&CountingBindFramebuffer));
    // Zeroed after the swap and right before the requests, so the counts belong to the loop below.
    s_BindTextureCalls = s_UseProgramCalls = s_EnableCalls = s_BindFramebufferCalls = 0;

    // Program and texture are made through raw entries, which leaves ApiGLES's memos as the
    // device's start left them; the first request in the loop is therefore new to it.
    const GLuint program = reinterpret_cast<PFNGLCREATEPROGRAMPROC>(api.GetEntry(kGL_glCreateProgram))();
    GLuint texture = 0;
    reinterpret_cast<PFNGLGENTEXTURESPROC>(api.GetEntry(kGL_glGenTextures))(1, &texture);
    const GLFramebufferHandle framebuffer = api.GenFramebuffer();
    // Three identical rounds: the first changes the state and reaches GL, the other two match the
    // memos and are dropped, hence the expected counts of 1.
    for (int i = 0; i < 3; ++i)
    {
        api.BindTexture(2, texture, GL_TEXTURE_2D);
        api.UseProgram(program);
        api.Enable(kGLCapBlend);
        api.BindFramebuffer(0, framebuffer);
    }
    EXPECT_EQ(s_BindTextureCalls, 1);
    EXPECT_EQ(s_UseProgramCalls, 1);
    // The program was never linked: GL refused it. Drain that error.
    auto getError = reinterpret_cast<PFNGLGETERRORPROC>(api.GetEntry(kGL_glGetError));
    // glGetError hands out one recorded error per call and several can be pending, so it is called
    // until it reports none.
    while (getError() != GL_NO_ERROR)
    {
    }
    EXPECT_EQ(s_EnableCalls, 1);
    EXPECT_EQ(s_BindFramebufferCalls, 1);

    // GL refused the program, yet the repeated requests for it were dropped, so the memo and GL
    // disagree at this point. Invalidate brings the two back together, and the comparisons below
    // depend on it.
    api.Invalidate(static_cast<GfxDeviceGLES*>(device)->GetContexts());
    auto isEnabled = reinterpret_cast<PFNGLISENABLEDPROC>(api.GetEntry(kGL_glIsEnabled));
    // The kGLCap values are the engine's own indices. Capability turns one into the GL enum for
    // glIsEnabled, while ApiGLES is asked with the index itself.
    for (int capability : {kGLCapBlend, kGLCapDepthTest, kGLCapCullFace, kGLCapScissorTest, kGLCapStencilTest, kGLCapDither})
        EXPECT_EQ(isEnabled(TranslateGLES::Capability(capability)) == GL_TRUE, api.IsEnabled((GLESCapability)capability)) << capability;
    EXPECT_EQ((uint32_t)api.GetInteger(GL_CURRENT_PROGRAM), api.GetProgram());
    // GL reports the active unit as an enum counted from GL_TEXTURE0, ApiGLES as a plain index, so
    // the base is added before comparing.
    EXPECT_EQ(api.GetInteger(GL_ACTIVE_TEXTURE), (int)GL_TEXTURE0 + api.GetActiveTextureUnit());
    EXPECT_EQ((uint32_t)api.GetInteger(GL_DRAW_FRAMEBUFFER_BINDING), api.GetFramebufferBinding(0).name);
    // GL answers this query for the active unit, whereas the memo is asked by unit number.
    EXPECT_EQ((uint32_t)api.GetInteger(GL_TEXTURE_BINDING_2D), api.GetBoundTexture(0));

    GLFramebufferHandle deleted = framebuffer;
    api.DeleteFramebuffer(deleted, GLFramebufferHandle::Default());
    reinterpret_cast<PFNGLDELETETEXTURESPROC>(api.GetEntry(kGL_glDeleteTextures))(1, &texture);
    reinterpret_cast<PFNGLDELETEPROGRAMPROC>(api.GetEntry(kGL_glDeleteProgram))(program);
}

TEST(EGLDevice, ASecondContextHasItsOwnRecord)
{
    GfxDevice* device = StartDevice();
    ASSERT_NE(device, nullptr);
    GfxDeviceGLES* gles = static_cast<GfxDeviceGLES*>(device);
    GLContextRegistry* contexts = gles->GetContexts();
    GLContextRecord* master = contexts->GetMasterRecord();
    ASSERT_NE(master, nullptr);
    const intptr_t second = CreateEAGLContext(3);
    ASSERT_NE(second, 0);
    // The context is made current in EGL first and then announced to the device, so that the
    // device switches its record while GL calls already go to the new context.
    ASSERT_TRUE(SetCurrentEAGLContext(second));
    device->SetActiveContext((void*)second);
    GLContextRecord* record = contexts->GetCurrentRecord();
    EXPECT_NE(record, master);
    // Framebuffer objects are not shared between contexts, so a cache common to both records would
    // hand out names that mean nothing in the other context.
    EXPECT_NE(&record->framebufferCache, &master->framebufferCache);
    EXPECT_EQ(record->handle, (int64_t)second);
    EXPECT_EQ(gles->GetApi().GetCurrentContext(), (int64_t)second);

    // The main context has to be current again before the device returns to its record, the same
    // order as on the way in.
    ASSERT_TRUE(EnsureMainRenderingSurface());
    // The value 1 is not a context handle here: it takes the device back to the master record, as
    // the next line checks.
    device->SetActiveContext((void*)1);
    EXPECT_EQ(contexts->GetCurrentRecord(), master);
    EXPECT_TRUE(device->HandleInvalidState());
    EXPECT_EQ(contexts->GetCurrentRecord(), master);
    // Destroyed last, when neither EGL nor the device's current record uses it any more.
    DestroyEAGLContext(second);
}

namespace
{
    // The OpenGL ES glue's display start, refusing the APIs of the mask (bit n: API n).
    int s_RefusedAPIs = 0;
    // Holds the glue's own function while the refusing one stands in its place in the services
    // table. It must be filled before the replacement is installed.
    bool (*s_RealInitializeDisplay)(int api) = nullptr;
    // With the mask 1 << 3 = 8, API 3 gives 8 & 8 and is refused without the real function being
    // called; API 2 gives 8 & 4 = 0 and goes through to it.
    bool RefusingInitializeDisplay(int api) { return (s_RefusedAPIs & (1 << api)) == 0 && s_RealInitializeDisplay(api); }
}

// The launch's choice walks the preference list [4, 3, 2]: no Metal here, so OpenGL ES 3; when no
// ES 3 context can be made, OpenGL ES 2 (the device then starts at that level); when nothing can
// be made, 0, and the device cannot be created.
TEST(EGLDevice, TheLaunchChoosesTheFirstAPIWhoseContextCanBeMade)
{
    struct Case
    {
        int refused;
        int chosen;
        GfxDeviceRenderer renderer;
    };
    // The rows refuse nothing, then ES 3, then both versions, so the choice moves from 3 to 2 to
    // 0. In the last row the renderer is a filler: with no device there is nothing to compare it
    // with.
    const Case cases[] = {
        {0, 3, kGfxRendererOpenGLES3x},
        {1 << 3, 2, kGfxRendererOpenGLES20},
        {(1 << 3) | (1 << 2), 0, kGfxRendererOpenGLES20},
    };
    const int preferences[] = {4, 3, 2};
    for (const Case& c : cases)
    {
        // Installed anew in each round so that the function saved below is the glue's own. Were
        // the refusing function saved instead, it would call itself.
        InstallEGLLayer();
        GLESServices gles = GetGLESServices();
        s_RealInitializeDisplay = gles.initializeDisplay;
        gles.initializeDisplay = &RefusingInitializeDisplay;
        InstallGLESServices(gles);
        // The mask must be set before SelectRenderingAPI, which tries to start a display for the
        // APIs in the list.
        s_RefusedAPIs = c.refused;
        ASSERT_EQ(c.chosen, SelectRenderingAPI(preferences, 3)) << c.refused;
        EXPECT_EQ(c.chosen, GetSelectedRenderingAPI());
        // The context handle is non-zero exactly when an API was chosen, so a failed launch leaves
        // no half-made context behind.
        EXPECT_EQ(c.chosen != 0, VeltoGetEAGLContext() != 0) << c.refused;
        GetGlobalBootConfig().Parse("force-gfx-direct=1\n", nullptr, 0);
        GfxDevice* device = InitializeGfxDevice();
        if (c.chosen == 0)
            EXPECT_EQ(nullptr, device);
        else
        {
            ASSERT_NE(nullptr, device) << c.refused;
            EXPECT_EQ(c.renderer, device->GetRenderer());
        }
        // Each round ends without device and display, so that the next choice is made from nothing
        // and not on the context of the round before.
        DestroyGfxDevice();
        SetRealGfxDevice(nullptr);
        ShutdownDisplayForGLES();
    }
    // With an empty mask the refusing function passes every API on, so the selection below works
    // although it is still installed.
    s_RefusedAPIs = 0;
    const int es3 = 3;
    EXPECT_EQ(3, SelectRenderingAPI(&es3, 1));  // the other tests start on OpenGL ES 3
    ShutdownDisplayForGLES();
}

// On a machine without OpenGL ES 3 (the glue's seam withholds it) the launch's choice falls back to
// OpenGL ES 2 on a config that renders it: the device starts at the ES 2.0 level, and no ES 3
// context can be made meanwhile. Without the seam the next launch is on ES 3 again.
TEST(EGLDevice, WithoutES3TheLaunchStartsTheDeviceOnAnES2Config)
{
    InstallEGLLayer();
    ASSERT_EQ(0, setenv(kEGLWithholdES3Variable, "1", 1));
    const int preferences[] = {4, 3, 2};
    // The results are collected while the variable is set and checked after it is removed. A
    // failing ASSERT returns from the test at once, and placed any earlier it would leave ES 3
    // withheld from the tests that follow.
    const int chosen = SelectRenderingAPI(preferences, 3);
    const intptr_t refused = CreateEAGLContext(3);
    // The device is started on the expected choice alone. Otherwise it stays null, and the
    // assertion on `chosen` fails first and names the real cause.
    GfxDevice* device = chosen == 2 ? StartDevice() : nullptr;
    unsetenv(kEGLWithholdES3Variable);
    ASSERT_EQ(2, chosen);
    EXPECT_EQ(0, refused);
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(kGfxRendererOpenGLES20, device->GetRenderer());
    EXPECT_EQ(1, device->GetDeviceLevel());
    EXPECT_NE(s_EGLPrinted.find("Context level  <OpenGL ES 2.0> ;"), std::string::npos) << s_EGLPrinted;
    EXPECT_TRUE(CheckGPURequirements(GetGraphicsCaps()).empty()) << CheckGPURequirements(GetGraphicsCaps()).c_str();
    // The ES 2 display has to be gone before the API is selected again, so that the second choice
    // starts afresh without the variable.
    DestroyGfxDevice();
    SetRealGfxDevice(nullptr);
    ShutdownDisplayForGLES();

    // Besides checking the recovery, this leaves ES 3 as the selected API for later tests.
    EXPECT_EQ(3, SelectRenderingAPI(preferences, 3));
    const intptr_t es3 = CreateEAGLContext(3);
    EXPECT_NE(0, es3);
    DestroyEAGLContext(es3);
    ShutdownDisplayForGLES();
}

// The shell hook answers with the processors this process may run on (its affinity's, as the job
// system counts them: on two cores of a larger machine, two) and the machine's physical memory, so
// the threading mode's choice and the capabilities' memory rule for the prepass and deferred paths
// see them.
TEST(EGLDevice, TheShellHookAnswersThisMachinesProcessorCountAndMemory)
{
    InstallEGLLayer();
    const int64_t processors = QueryGfxShell(GfxShellQuery::ProcessorCount);
    cpu_set_t usable;
    CPU_ZERO(&usable);
    // Process id 0 means the calling thread. The call fails if the kernel's mask does not fit into
    // cpu_set_t, so its result is asserted before the set is counted.
    ASSERT_EQ(0, sched_getaffinity(0, sizeof(usable), &usable));
    EXPECT_EQ(int64_t(CPU_COUNT(&usable)), processors);
    struct sysinfo machine{};
    ASSERT_EQ(0, sysinfo(&machine));
    // totalram counts units of mem_unit bytes, so both are needed: 2097152 units of 4096 bytes
    // make 8192 MB. The multiplication is done in 64 bits and the division rounds down.
    const int64_t memoryMB = int64_t(machine.totalram) * machine.mem_unit / (1024 * 1024);
    EXPECT_EQ(memoryMB, QueryGfxShell(GfxShellQuery::PhysicalMemoryMB));
    ASSERT_GT(memoryMB, 0);

    ASSERT_TRUE(IsInteractive());
    // StartDevice is not used here, so force-gfx-direct is absent from the boot config and the
    // processor count decides: one processor gives the direct mode, two or more the threaded one.
    EXPECT_EQ(processors < 2 ? kGfxThreadingModeDirect : kGfxThreadingModeThreaded, GetGfxThreadingMode());

    GraphicsCaps& caps = GetGraphicsCaps();
    // Shader support, a renderable depth format and four render targets are set by hand, which
    // leaves memory as the deciding condition: 449 MB turns both paths off, 450 MB turns them on.
    // FinishInitialization derives the two flags, so it has to run after these writes.
    caps.shaderCaps |= kShaderCapsDeferred;
    caps.formatCaps[kGraphicsFormatOfDepthRenderTexture] |= 1u << kFormatRenderBit;
    caps.supportedRenderTargetCount = 4;
    caps.FinishInitialization();
    EXPECT_EQ(memoryMB >= 450, caps.hasPrePassRenderLoop);
    EXPECT_EQ(memoryMB >= 450, caps.hasDeferredRenderLoop);
}

// ---- Device slots on the headless context ----

namespace
{
    TextureID MakeTextureID(uint32_t value)
    {
        TextureID id;
        id.id = value;
        return id;
    }

    // Describes a target with one colour surface; the depth surface keeps the default that
    // RenderTargetSetup gives it.
    RenderTargetSetup TargetOf(RenderSurfaceBase* color)
    {
        RenderTargetSetup target;
        target.color[0] = color;
        target.colorCount = 1;
        return target;
    }

    std::vector<uint8_t> Filled(int width, int height, const uint8_t rgba[4])
    {
        std::vector<uint8_t> pixels((size_t)width * height * 4);
        // i % 4 walks through the four channels, so each group of four bytes is one pixel of the
        // given colour.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = rgba[i % 4];
        return pixels;
    }
}

TEST(EGLDevice, TextureSlotsUploadAndCopyWhatReadsBack)
{
    GfxDevice* device = StartDevice();
    ASSERT_NE(device, nullptr);
    ApiGLES& api = DeviceApi(device);
    // RGBA, 8 bits a channel, 8 x 8 with three mips, levels one after the other.
    std::vector<uint8_t> data;
    for (int level = 0; level < 3; ++level)
    {
        // The levels are appended without gaps, 256 + 64 + 16 = 336 bytes, and the seeds 0, 40 and
        // 80 tell them apart. Reading level 2 back correctly shows that the device stepped over
        // the first two by the right amounts.
        const std::vector<uint8_t> pixels = Pattern(8 >> level, 8 >> level, (uint8_t)(level * 40));
        data.insert(data.end(), pixels.begin(), pixels.end());
    }
    device->UploadTexture2D(MakeTextureID(1001), 2, data.data(), (int)data.size(), 8, 8, 8, 3, 0, 0);
    // The device knows textures by TextureID, GL by name. This lookup gives the name that
    // ReadTextureLevel needs.
    const TextureGLES* texture = FindTextureGLES(MakeTextureID(1001));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(ReadTextureLevel(api, texture->name, 0, 8, 8), Pattern(8, 8, 0));
    EXPECT_EQ(ReadTextureLevel(api, texture->name, 2, 2, 2), Pattern(2, 2, 80));
    if (GetGraphicsCaps().features.copyTextureSupport == 0)
    {
        DestroyGfxDevice();
        GTEST_SKIP() << "the context copies no images";
    }
    // Without data the texture is still created, which gives CopyTexture a destination; its pixels
    // have no defined value until the copy.
    device->UploadTexture2D(MakeTextureID(1002), 2, nullptr, 0, 8, 8, 8, 1, 0, 0);
    device->CopyTexture(MakeTextureID(1001), MakeTextureID(1002));
    EXPECT_EQ(ReadTextureLevel(api, FindTextureGLES(MakeTextureID(1002))->name, 0, 8, 8), Pattern(8, 8, 0));

    const std::vector<uint8_t> zeros(4 * 4 * 4, 0);
    device->UploadTexture2D(MakeTextureID(1003), 2, zeros.data(), (int)zeros.size(), 4, 4, 8, 1, 0, 0);
    // Copies 2 x 2 pixels at (3, 1) of the first texture's level 0 to (1, 2) of the 4 x 4 one,
    // whose zeros make a stray write visible.
    device->CopyTextureRegion(MakeTextureID(1001), 0, 0, 3, 1, 2, 2, MakeTextureID(1003), 0, 0, 1, 2);
    std::vector<uint8_t> expected = zeros;
    const std::vector<uint8_t> source = Pattern(8, 8, 0);
    // Row 0 takes source bytes 44 to 51 to offset 36, row 1 takes bytes 76 to 83 to offset 52.
    for (int row = 0; row < 2; ++row)
        std::copy(source.begin() + ((1 + row) * 8 + 3) * 4, source.begin() + ((1 + row) * 8 + 5) * 4, expected.begin() + ((2 + row) * 4 + 1) * 4);
    EXPECT_EQ(ReadTextureLevel(api, FindTextureGLES(MakeTextureID(1003))->name, 0, 4, 4), expected);
    DestroyGfxDevice();
}

TEST(EGLDevice, AMultisampledSurfaceResolvesByBlitAndTargetsReadBack)
{
    GfxDevice* device = StartDevice();
    ASSERT_NE(device, nullptr);
    ApiGLES& api = DeviceApi(device);
    // The surface below is made with 4 samples, so a context with fewer could not run this test.
    ASSERT_GE(GetGraphicsCaps().gles.maxSamples, 4);
    RenderSurfaceBase* multisampled = device->CreateRenderColorSurface(TextureID(), 8, 8, 4, 1, 2, 0, 0);
    RenderSurfaceBase* resolved = device->CreateRenderColorSurface(MakeTextureID(2001), 8, 8, 1, 1, 2, 0, 0);
    EXPECT_EQ(multisampled->samples, 4);
    device->SetRenderTargets(TargetOf(multisampled));
    const float color[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    device->Clear(1, color, 1.0f, 0);
    // glReadPixels does not read from a multisampled framebuffer, so the clear is checked through
    // the single-sampled surface it is resolved into.
    device->ResolveColorSurface(multisampled, resolved);
    const uint8_t green[4] = {0, 255, 0, 255};
    EXPECT_EQ(ReadTextureLevel(api, FindTextureGLES(resolved->textureID)->name, 0, 8, 8), Filled(8, 8, green));

    // Readback of the single-sampled target: whole, and a narrow rectangle at an offset of a wider
    // image (rows at the image's pitch, nothing written outside the image).
    device->SetRenderTargets(TargetOf(resolved));
    // Blue differs from the green that the resolve left in this surface, so pixels read back from
    // before this clear would be noticed.
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    device->Clear(1, blue, 1.0f, 0);
    const uint8_t blueBytes[4] = {0, 0, 255, 255};
    std::vector<uint8_t> whole(8 * 8 * 4, 0xEE);
    // The third argument is the pitch in bytes: 8 pixels of 4 bytes make 32, and the 16-pixel
    // image further down uses 64.
    ImageReference wholeImage(8, 8, 32, kTexFormatRGBA32, whole.data());
    EXPECT_TRUE(device->ReadbackImage(wholeImage, 0, 0, 8, 8, 0, 0));
    EXPECT_EQ(whole, Filled(8, 8, blueBytes));

    std::vector<uint8_t> wide(16 * 6 * 4 + 64, 0xEE);  // 64 guard bytes after the image
    ImageReference wideImage(16, 6, 64, kTexFormatRGBA32, wide.data());
    // The 3 x 2 rectangle lands at (5, 1), so it covers x 5 to 7 and y 1 to 2. Each row has to
    // advance by the image's 64 bytes, not by the rectangle's 12.
    EXPECT_TRUE(device->ReadbackImage(wideImage, 0, 0, 3, 2, 5, 1));
    EXPECT_TRUE(device->ReadbackImage(wideImage, 0, 0, 8, 8, 14, 4));  // reaches past the right and bottom edges
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 16; ++x)
        {
            // The second readback asks for 8 x 8 pixels at (14, 4) of a 16 x 6 image, so x 14 to
            // 15 and y 4 to 5 remain after clipping. Other pixels must still hold 0xEE.
            const bool written = (y >= 1 && y < 3 && x >= 5 && x < 8) || (y >= 4 && x >= 14);
            const uint8_t* pixel = wide.data() + (y * 16 + x) * 4;
            EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), written ? std::vector<uint8_t>(blueBytes, blueBytes + 4) : std::vector<uint8_t>(4, 0xEE))
                << x << ", " << y;
        }
    // Rows 6 and beyond would start right behind the image, so a missing clip at the bottom edge
    // shows up in these bytes.
    EXPECT_EQ(std::vector<uint8_t>(wide.end() - 64, wide.end()), std::vector<uint8_t>(64, 0xEE));
    device->DestroyRenderSurface(multisampled);
    device->DestroyRenderSurface(resolved);
    DestroyGfxDevice();
}

TEST(EGLDevice, BackBufferClearsLandInTheShellsFramebuffer)
{
    GfxDevice* device = StartDevice();
    ASSERT_NE(device, nullptr);
    ApiGLES& api = DeviceApi(device);
    // The shell's display: a framebuffer of its own with a texture.
    const uint32_t texture = api.CreateTexture(GL_TEXTURE_2D, 8, 1, 1, 8, 8, 1);
    auto genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(api.GetEntry(kGL_glGenFramebuffers));
    auto bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(api.GetEntry(kGL_glBindFramebuffer));
    auto attach = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(api.GetEntry(kGL_glFramebufferTexture2D));
    GLuint name = 0;
    genFramebuffers(1, &name);
    bindFramebuffer(GL_FRAMEBUFFER, name);
    attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    bindFramebuffer(GL_FRAMEBUFFER, 0);
    device->InvalidateState();  // GL was used behind the device's back

    // Shared by the colour and the depth surface, so both report the size of the texture behind
    // the framebuffer.
    ShellSurfaceParamsGLES params;
    params.width = params.height = 8;
    params.isBackBuffer = true;
    RenderSurfaceGLES* color = WrapShellSurface(*device, nullptr, true, 2, TextureID(), 0, GL_RGBA8, 0, params);
    RenderSurfaceGLES* depth = AllocDummySurface(*device, false, params);
    // The handle pairs the name with its context, because a framebuffer name has a meaning only in
    // the context that made it.
    const GLFramebufferHandle handle{name, api.GetCurrentContext()};
    // Ties the colour surface to the existing framebuffer, so that the device uses the shell's
    // object for this target and does not build one of its own.
    RegisterFramebuffer(*device, TargetOf(color), handle);
    SetBackBufferSurfaces(*device, color, depth, &handle);
    device->BeginFrame();
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    device->Clear(1, red, 1.0f, 0);
    device->EndFrame();
    const uint8_t redBytes[4] = {255, 0, 0, 255};
    // Reading the shell's texture, and not the bound framebuffer, proves that the clear went to
    // the shell's object.
    EXPECT_EQ(ReadTextureLevel(api, texture, 0, 8, 8), Filled(8, 8, redBytes));

    // The shell rebuilds its display while the back buffer is the target: the next clear of the back
    // buffer lands in the new framebuffer, not in the one the target was first resolved to.
    const uint32_t texture2 = api.CreateTexture(GL_TEXTURE_2D, 8, 1, 1, 8, 8, 1);
    GLuint name2 = 0;
    genFramebuffers(1, &name2);
    bindFramebuffer(GL_FRAMEBUFFER, name2);
    attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture2, 0);
    bindFramebuffer(GL_FRAMEBUFFER, 0);
    // The raw binds above have changed GL without the device knowing, so its cached framebuffer
    // binding must be dropped before the next target is set.
    device->InvalidateState();
    RenderTargetSetup backBuffer;
    backBuffer.color[0] = device->GetBackBufferColorSurface();
    backBuffer.depth = device->GetBackBufferDepthSurface();
    backBuffer.colorCount = 1;
    // Makes the back buffer the current target while the first framebuffer is still the registered
    // one. This is the situation the test is about, so it has to come before the second
    // registration.
    device->SetRenderTargets(backBuffer);
    const GLFramebufferHandle handle2{name2, api.GetCurrentContext()};
    RegisterFramebuffer(*device, TargetOf(color), handle2);
    SetBackBufferSurfaces(*device, color, depth, &handle2);
    // The same surfaces are set again on purpose: a device that compared the surfaces alone would
    // see no change and keep drawing into the old framebuffer.
    device->SetRenderTargets(backBuffer);
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    device->Clear(1, green, 1.0f, 0);
    const uint8_t greenBytes[4] = {0, 255, 0, 255};
    EXPECT_EQ(ReadTextureLevel(api, texture2, 0, 8, 8), Filled(8, 8, greenBytes));
    // The first texture must still be red: green here would mean that the clear went to the
    // framebuffer the shell has replaced.
    EXPECT_EQ(ReadTextureLevel(api, texture, 0, 8, 8), Filled(8, 8, redBytes));
    for (RenderSurfaceGLES* surface : {color, depth})
    {
        // These surfaces are released by hand, in this order: the counter is reached through the
        // surface, so it has to go before the surface itself. Both steps come before the device is
        // destroyed.
        VELTO_DELETE(surface->sharedRefCount, kMemGfxDevice);
        device->DeallocRenderSurface(surface);
    }
    DestroyGfxDevice();
}

namespace
{
    struct DebugMessage
    {
        GLenum source, type;
        GLuint id;
        GLenum severity;
        std::string text;
    };
    std::vector<DebugMessage> s_DebugMessages;

    void GL_APIENTRY RecordDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length, const GLchar* message, const void*)
    {
        // The text is copied because the message pointer is good only for the duration of the
        // callback. A negative length means that the message ends with a null character.
        s_DebugMessages.push_back({source, type, id, severity, length < 0 ? std::string(message) : std::string(message, size_t(length))});
    }

    template<class Function>
    Function* SystemInfoCall(const char* name)
    {
        // The lookup gives an untyped pointer, and nothing compares Function with what was
        // registered under the name, so the caller must spell out the exact signature. The
        // const_cast is there because reinterpret_cast cannot remove const.
        return reinterpret_cast<Function*>(const_cast<void*>(managed::LookupInternalCall(name)));
    }
}

void InstallImageLayer();

// With debug output on and a callback set, a marker the device's record inserts reaches the callback
// as an application notification carrying the text; while the capabilities report no debug output,
// nothing is inserted.
TEST(EGLDevice, ADebugMarkerReachesTheContextsDebugCallback)
{
    GfxDevice* device = StartDevice();
    ASSERT_NE(device, nullptr);
    ApiGLES& api = DeviceApi(device);
    auto callback = reinterpret_cast<PFNGLDEBUGMESSAGECALLBACKKHRPROC>(api.GetEntry(kGL_glDebugMessageCallback));
    auto enable = reinterpret_cast<PFNGLENABLEPROC>(api.GetEntry(kGL_glEnable));
    ASSERT_NE(nullptr, callback);
    ASSERT_NE(nullptr, api.GetEntry(kGL_glDebugMessageInsert));
    enable(GL_DEBUG_OUTPUT);
    // Synchronous output makes GL run the callback on this thread, inside the call that caused the
    // message. The vector therefore needs no lock and is complete as soon as the marker call
    // returns.
    enable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    s_DebugMessages.clear();
    callback(&RecordDebugMessage, nullptr);

    // Set by hand so that both branches are tested whatever the start-up found: on for the first
    // marker, off for the second.
    GetGraphicsCaps().gles.hasKHRDebug = true;
    GLESInsertDebugMarker(api.GetDebugMarkerRecord(), "velto marker");
    GetGraphicsCaps().gles.hasKHRDebug = false;
    GLESInsertDebugMarker(api.GetDebugMarkerRecord(), "not inserted");
    // The callback is taken out before the messages are examined, so the vector no longer changes
    // and later messages, such as those during shutdown, are not recorded.
    callback(nullptr, nullptr);
    std::vector<DebugMessage> markers;
    // The driver can send messages of its own through the same callback, so those from the
    // application are picked out before they are counted.
    for (const DebugMessage& message : s_DebugMessages)
        if (message.source == GL_DEBUG_SOURCE_APPLICATION)
            markers.push_back(message);
    // One message for two calls: the second marker was held back by the capability flag. The
    // assertion also guards the access to markers[0].
    ASSERT_EQ(1u, markers.size());
    EXPECT_EQ(0x8251u, markers[0].type);
    EXPECT_EQ(0u, markers[0].id);
    EXPECT_EQ(0x826Bu, markers[0].severity);
    EXPECT_EQ("velto marker", markers[0].text);
    DestroyGfxDevice();
}

// The ES 3 context makes 3D textures, and a render-texture format the context cannot render into
// reads as unsupported through SystemInfo's calls.
TEST(EGLDevice, SystemInfoReadsTheContextsTexturesAndRenderFormats)
{
    InstallImageLayer();
    GfxDevice* device = StartDevice();
    ASSERT_NE(device, nullptr);
    // The bindings have to be registered before SystemInfoCall can look their functions up by
    // name.
    RegisterSystemInfoBindings();
    EXPECT_TRUE(GetGraphicsCaps().has3DTextures);
    EXPECT_TRUE(SystemInfoCall<bool()>("VeltoEngine.SystemInfo::Supports3DTextures")());
    // The looked-up pointer is kept so that one format the context can render into and one it
    // cannot are asked through the same function.
    auto hasNative = SystemInfoCall<bool(int32_t)>("VeltoEngine.SystemInfo::HasRenderTextureNative");
    EXPECT_TRUE(hasNative(0));    // ARGB32
    EXPECT_FALSE(hasNative(26));  // BGRA10101010_XR: a wide-colour format of other devices
    DestroyGfxDevice();
}
