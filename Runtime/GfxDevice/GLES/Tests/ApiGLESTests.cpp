// The GL table on the recording GL: filling by level and extension, the extension query, the error
// check and the flush and clear operations.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/Tests/RecordingGL.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Testing/Harness/EngineTestEnvironment.h"

namespace
{
    // Checks the GL function table against a scripted recording GL. A test first sets the script
    // (extensions, exported or missing functions, queued errors), then loads entry points at a
    // level, since loading is where the table is filled, and afterwards compares the logged calls,
    // the printed text or the pixels. The environment prepares shader property names and graphics
    // capabilities. After a test it puts back the process-wide state tests alter: the command
    // line, the GLES services and the capabilities, which are torn down before they are
    // initialised again.
    class GLESTestEnvironment : public EngineTestEnvironment
    {
    public:
        void SetUp() override
        {
            InitializeShaderPropertyNames();
            InitializeGraphicsCaps();
        }
        void ResetAfterTest() override
        {
            static const char* argv[] = {"tests"};
            SetupArgv(1, argv);
            ResetGLESServices();
            CleanupGraphicsCaps();
            InitializeGraphicsCaps();
        }
    };
}
VELTO_TEST_ENVIRONMENT(GLESTestEnvironment);

TEST(ApiGLESTable, CoreNamesLoadAndMissingNamesStayNull)
{
    RecordingGL gl;
    gl.script.missing.insert("glGetStringi");
    ApiGLES api;
    api.LoadEntryPoints(2);
    EXPECT_NE(api.GetEntry(kGL_glEnable), nullptr);
    EXPECT_NE(api.GetEntry(kGL_glBindTexture), nullptr);
    EXPECT_EQ(api.GetEntry(kGL_glGetStringi), nullptr);
    // Compute dispatch arrived with ES 3.1 and level 2 is ES 3.0, so this entry stays null without
    // being scripted as missing.
    EXPECT_EQ(api.GetEntry(kGL_glDispatchCompute), nullptr);
    EXPECT_EQ(GetGLProcAddress("glNoSuchFunctionXYZ"), nullptr);
}

TEST(ApiGLESTable, ExtensionMultisampleEntryReplacesTheCoreOne)
{
    RecordingGL gl;
    gl.script.exported = {"glRenderbufferStorageMultisampleEXT"};
    ApiGLES api;
    api.LoadEntryPoints(2);
    auto storage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC>(api.GetEntry(kGL_glRenderbufferStorageMultisample));
    ASSERT_NE(storage, nullptr);
    // Calling through the core slot shows which driver function it holds: the log must name the
    // EXT one. The log entry leaves out the target argument.
    storage(GL_RENDERBUFFER, 4, GL_RGBA8, 8, 8);
    EXPECT_EQ(gl.calls.back(), GLCall("glRenderbufferStorageMultisampleEXT", {4, GL_RGBA8, 8, 8}));
}

TEST(ApiGLESTable, NoExtensionsOptionAnswersFalseAndSkipsTheFallbacks)
{
    RecordingGL gl;
    gl.script.extensions = {"GL_EXT_texture_storage", "GL_OES_vertex_array_object"};
    gl.script.exported = {"glTexStorage2DEXT", "glBindVertexArrayOES"};
    gl.script.missing = {"glBindVertexArray"};
    {
        ApiGLES api;
        api.LoadEntryPoints(1);
        // Without the option the same script reports the extension, so the false answer further
        // down can only come from -no-extensions.
        EXPECT_TRUE(api.QueryExtension("GL_OES_vertex_array_object"));
    }
    static const char* argv[] = {"tests", "-no-extensions"};
    SetupArgv(2, argv);
    ApiGLES api;
    api.LoadEntryPoints(1);
    EXPECT_FALSE(api.QueryExtension("GL_OES_vertex_array_object"));
    // The core function is scripted as missing and the OES one is exported. A null slot therefore
    // means the fallback was not tried.
    EXPECT_EQ(api.GetEntry(kGL_glBindVertexArray), nullptr);
}

TEST(ApiGLESTable, ExtensionQueryMatchesWholeNames)
{
    struct Case
    {
        int level;
        std::vector<std::string> extensions;
        const char* name;
        bool expected;
    };
    // Level 1 and level 2 hand out extensions differently, so prefix cases run on both. In
    // "GL_XGL_EXT_foo" the wanted name sits at offset 4 and reaches the end, so checking only the
    // character after a match would wrongly accept it.
    const Case cases[] = {
        // A name that first appears as the start of a longer one is still found further on.
        {1, {"GL_EXT_foo_bar", "GL_EXT_foo"}, "GL_EXT_foo", true},
        {1, {"GL_EXT_foo_bar"}, "GL_EXT_foo", false},
        {1, {"GL_XGL_EXT_foo"}, "GL_EXT_foo", false},
        {1, {"GL_A", "GL_EXT_foo"}, "GL_EXT_foo", true},
        {2, {"GL_EXT_foo_bar", "GL_EXT_foo"}, "GL_EXT_foo", true},
        {2, {"GL_EXT_foo_bar"}, "GL_EXT_foo", false},
        {2, {}, "GL_EXT_foo", false},
    };
    for (const Case& c : cases)
    {
        RecordingGL gl;
        gl.script.extensions = c.extensions;
        ApiGLES api;
        api.LoadEntryPoints(c.level);
        EXPECT_EQ(api.QueryExtension(c.name), c.expected) << c.level << " " << c.name;
    }
}

TEST(ApiGLESTable, ExtensionStringByLevel)
{
    RecordingGL gl;
    gl.script.extensions = {"GL_A", "GL_B"};
    ApiGLES es2;
    es2.LoadEntryPoints(1);
    EXPECT_EQ(es2.GetExtensionString(), "GL_A GL_B");
    ApiGLES es3;
    es3.LoadEntryPoints(2);
    // At level 2 each name is appended with a space before it, so the string starts with one; at
    // level 1 it is the plain joined list.
    EXPECT_EQ(es3.GetExtensionString(), " GL_A GL_B");
}

TEST(ApiGLESErrors, FifteenPendingErrorsGiveElevenReportsAndStop)
{
    RecordingGL gl;
    ApiGLES api;
    api.LoadEntryPoints(2);
    EXPECT_TRUE(CheckErrorGLES(api, "TAG", "file", 7));
    for (int i = 0; i < 15; ++i)
        gl.script.errors.push_back(i == 0 ? 0x0502 : 0x0500);
    // One call drains the queue until its count passes 10. With 15 errors queued it takes and
    // reports 11, prints the stop message and leaves 4 in the queue.
    EXPECT_FALSE(CheckErrorGLES(api, "TAG", "file", 7));
    size_t reports = 0;
    for (size_t at = gl.posted.find("TAG: "); at != std::string::npos; at = gl.posted.find("TAG: ", at + 1))
        ++reports;
    EXPECT_EQ(reports, 11u);
    EXPECT_NE(gl.posted.find("TAG: GL_INVALID_OPERATION: Operation illegal in current state"), std::string::npos);
    EXPECT_NE(gl.printed.find("GLES: error count exceeds 10, stop reporting errors\n"), std::string::npos);
    EXPECT_EQ(gl.script.errors.size(), 4u);

    gl.script.errors = {0x1234};
    gl.posted.clear();
    // With a null tag the "TAG: " prefix is dropped, and a code that is not a known GL error still
    // counts as a failure.
    EXPECT_FALSE(CheckErrorGLES(api, nullptr, "file", 7));
    EXPECT_EQ(gl.posted, "Unknown error\n");
}

TEST(ApiGLESErrors, MissingGetErrorMeansNoError)
{
    RecordingGL gl;
    gl.script.missing = {"glGetError"};
    gl.script.errors = {0x0500};
    ApiGLES api;
    api.LoadEntryPoints(2);
    // An error is queued, but without glGetError it cannot be fetched, so the check reports
    // success instead of calling through null.
    EXPECT_TRUE(CheckErrorGLES(api, "TAG", "file", 1));
}

TEST(ApiGLESSubmit, FlushFinishOrNothing)
{
    RecordingGL gl;
    ApiGLES api;
    api.LoadEntryPoints(2);
    api.Submit(0);
    api.Submit(1);
    api.Submit(2);
    // Three modes give two logged calls, so one of the modes must reach GL with nothing at all.
    EXPECT_EQ(gl.calls, (std::vector<std::string>{"glFlush", "glFinish"}));
}

TEST(ApiGLESClear, ColourReadsBackAndAlphaOnlyKeepsRGB)
{
    RecordingGL gl;
    ApiGLES api;
    api.LoadEntryPoints(2);
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    api.Clear(GL_COLOR_BUFFER_BIT, color, false, 0, 1.0f);
    uint8_t pixel[4] = {};
    api.ReadPixels(0, 0, 1, 1, pixel);
    // Channels are rounded to the nearest byte: 0.25 * 255 = 63.75 gives 64, 127.5 gives 128 and
    // 191.25 gives 191.
    EXPECT_EQ(pixel[0], 64);
    EXPECT_EQ(pixel[1], 128);
    EXPECT_EQ(pixel[2], 191);
    EXPECT_EQ(pixel[3], 255);

    const float alpha[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    gl.ClearLog();
    api.Clear(GL_COLOR_BUFFER_BIT, alpha, true, 0, 1.0f);
    // The alpha-only clear narrows the colour mask first and restores it last. Without the
    // restore, later draws would write alpha only. Red stays 64 below although the clear colour
    // has red 1.
    EXPECT_EQ(gl.calls.front(), GLCall("glColorMask", {0, 0, 0, 1}));
    EXPECT_EQ(gl.calls.back(), GLCall("glColorMask", {1, 1, 1, 1}));
    api.ReadPixels(0, 0, 1, 1, pixel);
    EXPECT_EQ(pixel[0], 64);
    EXPECT_EQ(pixel[3], 0);

    gl.ClearLog();
    // With no buffer bits set, even the alpha-only flag must not touch the colour mask.
    api.Clear(0, color, true, 0, 1.0f);
    EXPECT_TRUE(gl.calls.empty());
}

TEST(ApiGLESLevels, LevelTable)
{
    // Levels are positions in a table, not version numbers: level 4 has minor version 1 and level
    // 6 has minor version 3.
    EXPECT_EQ(GetGLESLevelInfo(1).shaderCapabilities, 0x0000E3u);
    EXPECT_EQ(GetGLESLevelInfo(2).shaderCapabilities, 0x000EEBu);
    EXPECT_EQ(GetGLESLevelInfo(4).minor, 1);
    EXPECT_EQ(GetGLESLevelInfo(6).minor, 3);
    EXPECT_EQ(GetGLESLevelInfo(12).shaderCapabilities, 0x13FEFFu);
}

TEST(ApiGLESTable, AFeatureWhoseEntryDidNotLoadSkipsTheCall)
{
    RecordingGL gl;
    ApiGLES api;
    api.LoadEntryPoints(2);
    // The capability claims labels and a depth clear, but the driver gave no functions for them.
    GetGraphicsCaps().gles.hasDebugLabel = true;
    GetGraphicsCaps().gles.hasClearDepthf = true;
    ASSERT_EQ(api.GetEntry(kGL_glLabelObject), nullptr);
    api.SetEntry(kGL_glClearDepthf, nullptr);
    api.SetObjectLabel(7, 3, "texture");
    char label[8] = "x";
    // The -1 is a sentinel: if it survives, the skipped query wrote nothing to the caller's
    // length.
    int length = -1;
    api.GetObjectLabel(7, 3, 8, &length, label);
    EXPECT_EQ(length, -1);
    const float color[4] = {0, 0, 0, 0};
    api.Clear(GL_DEPTH_BUFFER_BIT, color, false, 0, 1.0f);
    // Only the call that sets the depth clear value is skipped; the clear itself still goes out.
    EXPECT_EQ(gl.calls, (std::vector<std::string>{GLCall("glClear", {GL_DEPTH_BUFFER_BIT})}));
}
