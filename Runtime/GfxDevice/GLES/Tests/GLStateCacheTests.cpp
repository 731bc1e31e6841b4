// The GL state cache and the framebuffer operations on the recording GL, and the device's start-up
// and contexts on it.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/TranslateGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/RecordingGL.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    // An ES 3.0 API on the recording GL, invalidated so that the cache is on.
    struct CachedApi
    {
        // Declared before the API on purpose: members are built in order and destroyed in reverse,
        // so the recording GL is installed before ApiGLES exists and outlives it.
        RecordingGL gl;
        ApiGLES api;
        // Level 1 swaps in an ES 2.0 version string; other levels keep the script's own. The
        // single-target option stands for a context whose draw and read framebuffers cannot be
        // bound apart.
        explicit CachedApi(int level = 2, bool singleFramebufferTarget = false)
        {
            // The script has to be complete before Init runs, because Init is what meets the
            // scripted context.
            gl.ScriptES3Limits();
            if (level == 1)
                gl.script.version = "OpenGL ES 2.0 Recording";
            int negotiated = level;
            api.Init(negotiated);
            if (singleFramebufferTarget)
            {
                // The capability changes after Init, so the translation tables built from it must
                // be built again. GetTranslate hands out a const reference, hence the cast.
                GetGraphicsCaps().gles.hasMultisampleResolve = false;
                const_cast<TranslateGLES&>(api.GetTranslate()).Build(GetGraphicsCaps(), negotiated);
            }
            // Invalidate issues GL calls of its own, so the log is cleared after it and a test
            // sees only what it asked for.
            api.Invalidate(nullptr);
            gl.ClearLog();
        }
    };

    using ScopedGfxServices = ScopedServices<GfxDeviceServices, GetGfxDeviceServices, InstallGfxDeviceServices>;
}

// Each request is made three times with the same values; the first fills the memo and the other
// two must stop there, so each count is 1. Framebuffer target 0 is the draw binding, which is why
// GL sees GL_DRAW_FRAMEBUFFER.
TEST(GLStateCache, RepeatedRequestsReachGLOnce)
{
    CachedApi t;
    for (int i = 0; i < 3; ++i)
    {
        t.api.BindTexture(0, 5, GL_TEXTURE_2D);
        t.api.UseProgram(9);
        t.api.Enable(kGLCapBlend);
        // The handle carries the current context. With another context the bind would go out under
        // the invalid name, as ForeignContainersBindTheInvalidName shows.
        t.api.BindFramebuffer(0, GLFramebufferHandle{3, t.api.GetCurrentContext()});
    }
    EXPECT_EQ(t.gl.Count(GLCall("glBindTexture", {GL_TEXTURE_2D, 5})), 1);
    EXPECT_EQ(t.gl.Count(GLCall("glUseProgram", {9})), 1);
    EXPECT_EQ(t.gl.Count(GLCall("glEnable", {GL_BLEND})), 1);
    EXPECT_EQ(t.gl.Count(GLCall("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, 3})), 1);
}

// Texture 7 stays held on unit 3 while the bind of texture 1 moves the active unit to 0. Asking
// for 7 on unit 3 again must still select the unit, since later texture calls act on the active
// one, but needs no new bind. The whole log is compared, so an extra call of any kind fails the
// test.
TEST(GLStateCache, BindingTheHeldNameOnAnotherUnitOnlyActivatesIt)
{
    CachedApi t;
    t.api.BindTexture(3, 7, GL_TEXTURE_2D);
    t.api.BindTexture(0, 1, GL_TEXTURE_2D);
    t.gl.ClearLog();
    t.api.BindTexture(3, 7, GL_TEXTURE_2D);
    EXPECT_EQ(t.gl.calls, (std::vector<std::string>{GLCall("glActiveTexture", {GL_TEXTURE3})}));
}

// The program name alone decides whether GL is called: 4 with the flag off and 4 with the flag on
// are the same request to the cache.
TEST(GLStateCache, SameProgramWithAnotherTessellationFlagChangesNothing)
{
    CachedApi t;
    t.api.UseProgram(4, false);
    t.gl.ClearLog();
    t.api.UseProgram(4, true);
    EXPECT_TRUE(t.gl.calls.empty());
}

// Texture 8 sits on unit 1 as 2D and on unit 4 as 3D, and unit 2 is the active one. The unbind has
// to visit both units, use the target each was bound with, leave texture 6 alone and then select
// unit 2 again, so that callers relying on the active unit are not disturbed.
TEST(GLStateCache, UnbindTextureEverywhereRestoresTheActiveUnit)
{
    CachedApi t;
    t.api.BindTexture(1, 8, GL_TEXTURE_2D);
    t.api.BindTexture(4, 8, GL_TEXTURE_3D);
    t.api.BindTexture(2, 6, GL_TEXTURE_2D);
    t.gl.ClearLog();
    t.api.UnbindTextureEverywhere(8);
    EXPECT_EQ(t.api.GetBoundTexture(1), 0u);
    EXPECT_EQ(t.api.GetBoundTexture(4), 0u);
    EXPECT_EQ(t.api.GetBoundTexture(2), 6u);
    EXPECT_EQ(t.api.GetActiveTextureUnit(), 2);
    // Unit 4 held the texture as 3D; binding 0 to the 2D target there would leave the 3D binding
    // in place.
    EXPECT_EQ(t.gl.Count(GLCall("glBindTexture", {GL_TEXTURE_3D, 0})), 1);
    EXPECT_EQ(t.gl.calls.back(), GLCall("glActiveTexture", {GL_TEXTURE2}));
}

// Invalidate puts the cache at a known starting state and not at all zeros: no program, scissor
// test off, depth test and face culling on, unit 0 active. A program used before it must be sent
// again after it.
TEST(GLStateCache, InvalidateForgetsEveryMemo)
{
    CachedApi t;
    t.api.UseProgram(4);
    t.api.Enable(kGLCapScissorTest);
    t.api.Invalidate(nullptr);
    EXPECT_EQ(t.api.GetProgram(), 0u);
    EXPECT_FALSE(t.api.IsEnabled(kGLCapScissorTest));
    EXPECT_TRUE(t.api.IsEnabled(kGLCapDepthTest));
    EXPECT_TRUE(t.api.IsEnabled(kGLCapCullFace));
    EXPECT_EQ(t.api.GetActiveTextureUnit(), 0);
    t.gl.ClearLog();
    t.api.UseProgram(4);
    EXPECT_EQ(t.gl.Count(GLCall("glUseProgram", {4})), 1);
}

// One stencil state costs two glStencilFuncSeparate calls. Two equal requests still give a count
// of 2, so the second was absorbed; after Invalidate a single request gives 2 again.
TEST(GLStateCache, StencilStateIsIssuedAgainAfterInvalidate)
{
    CachedApi t;
    static const uint8_t kStencil[12] = {1, 255, 255, 0, 3, 2, 0, 0, 8, 0, 0, 0};
    t.api.SetStencilState(kStencil, 5);
    t.api.SetStencilState(kStencil, 5);
    EXPECT_EQ(t.gl.Count("glStencilFuncSeparate"), 2);
    EXPECT_EQ(t.gl.Count(GLCall("glEnable", {GL_STENCIL_TEST})), 1);
    t.api.Invalidate(nullptr);
    t.gl.ClearLog();
    t.api.SetStencilState(kStencil, 5);
    EXPECT_EQ(t.gl.Count("glStencilFuncSeparate"), 2);
    EXPECT_EQ(t.gl.Count(GLCall("glStencilMask", {255})), 1);
}

// The last argument of DrawElements is the index size in bytes: 4 selects GL_UNSIGNED_INT and 2
// selects GL_UNSIGNED_SHORT. Without the capability a 4-byte draw is dropped with a warning on
// each request, so two requests leave two warnings, while 2-byte draws go on working.
TEST(GLStateCache, ThirtyTwoBitIndicesWithoutSupportDrawNothing)
{
    CachedApi t;
    // The capability is switched off after Init and still takes effect at the next draw, with no
    // rebuild of the translation tables.
    GetGraphicsCaps().features.has32BitIndices = false;
    for (int i = 0; i < 2; ++i)
        t.api.DrawElements(0, 0, 6, 0, 1, 4);
    EXPECT_EQ(t.gl.Count(GLCall("glDrawElements", {GL_TRIANGLES, 6, GL_UNSIGNED_INT})), 0);
    size_t warnings = 0;
    // Each search starts one character after the last hit, so every occurrence in the posted text
    // is counted once and the loop ends at npos.
    for (size_t at = t.gl.posted.find("32 bit mesh index"); at != std::string::npos; at = t.gl.posted.find("32 bit mesh index", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 2u);
    t.api.DrawElements(0, 0, 6, 0, 1, 2);
    EXPECT_EQ(t.gl.calls.back(), GLCall("glDrawElements", {GL_TRIANGLES, 6, GL_UNSIGNED_SHORT}));
    // Four instances turn the call into the instanced form, and topology 5 is drawn as GL_POINTS.
    t.api.DrawArrays(5, 2, 3, 4);
    EXPECT_EQ(t.gl.calls.back(), GLCall("glDrawArraysInstanced", {GL_POINTS, 2, 3, 4}));
}

// The repeated pointer request must add no bind, enable or pointer call. The recorder logs no
// offset, so the 8 passed here is not part of what is compared.
TEST(GLStateCache, VertexAttributesAreCachedAndZeroStrideSetsAConstant)
{
    CachedApi t;
    t.api.VertexAttribPointer(2, 9, 3, 4, 16, 8);
    t.api.VertexAttribPointer(2, 9, 3, 4, 16, 8);
    EXPECT_EQ(t.gl.Count(GLCall("glVertexAttribPointer", {2, 4, GL_UNSIGNED_BYTE, 1, 16})), 1);
    EXPECT_EQ(t.gl.Count(GLCall("glEnableVertexAttribArray", {2})), 1);
    EXPECT_EQ(t.gl.Count(GLCall("glBindBuffer", {GL_ARRAY_BUFFER, 9})), 1);
    // With stride 0 and no buffer, the format and offset pick a constant: format 0 at offset 12
    // gives (1, 0, 0, -1), format 2 at offset 4 gives (1, 0, 0, 1). All values are whole numbers
    // because the recorder cuts fractions off.
    const struct
    {
        int format;
        uint64_t offset;
        std::vector<long long> value;
    } cases[] = {{0, 0, {0, 0, -1, 0}}, {0, 12, {1, 0, 0, -1}}, {2, 0, {0, 0, 1, 0}}, {2, 4, {1, 0, 0, 1}}, {2, 8, {1, 1, 1, 1}}, {2, 12, {0, 0, 0, 0}}};
    for (const auto& c : cases)
    {
        t.api.VertexAttribPointer(3, 0, c.format, 4, 0, c.offset);
        EXPECT_EQ(t.gl.calls.back(), GLCall("glVertexAttrib4fv", {3, c.value[0], c.value[1], c.value[2], c.value[3]})) << c.format << " " << c.offset;
    }
}

// Framebuffers and vertex arrays belong to the context that made them, so names 5 and 6 from
// context 0x7777 could mean other objects here. The API binds 0xFFFFFFFF instead of the foreign
// name.
TEST(GLFramebuffers, ForeignContainersBindTheInvalidName)
{
    CachedApi t;
    t.api.BindFramebuffer(0, GLFramebufferHandle{5, 0x7777});
    EXPECT_EQ(t.gl.calls.back(), GLCall("glBindFramebuffer", {GL_DRAW_FRAMEBUFFER, 0xFFFFFFFF}));
    t.api.BindVertexArray(GLVertexArrayHandle{6, 0x7777});
    EXPECT_EQ(t.gl.calls.back(), GLCall("glBindVertexArray", {0xFFFFFFFF}));
}

// Init without Invalidate leaves the cache off, which the assertion pins down before the test
// relies on it. The first bind fills the framebuffer memo; the second must be silent even so.
TEST(GLFramebuffers, TheDrawMemoSkipsEvenWithTheCacheOff)
{
    RecordingGL gl;
    gl.ScriptES3Limits();
    ApiGLES api;
    int level = 2;
    api.Init(level);
    ASSERT_FALSE(api.IsCacheEnabled());
    const GLFramebufferHandle handle{4, api.GetCurrentContext()};
    api.BindFramebuffer(0, handle);
    gl.ClearLog();
    api.BindFramebuffer(0, handle);
    EXPECT_TRUE(gl.calls.empty());
}

// When GL has one framebuffer target, a bind for reading (1) also replaces the draw binding (0).
// Both memos must follow, or a later draw bind would be judged against a framebuffer that is no
// longer bound.
TEST(GLFramebuffers, OneBindingPointMovesBothMemos)
{
    CachedApi t(1, true);
    const GLFramebufferHandle handle = t.api.GenFramebuffer();
    t.api.BindFramebuffer(1, handle);
    EXPECT_EQ(t.api.GetFramebufferBinding(0), handle);
    EXPECT_EQ(t.gl.calls.back(), GLCall("glBindFramebuffer", {GL_FRAMEBUFFER, handle.name}));
}

// The dying framebuffer is bound for draw and read and is also named as its own fallback. Falling
// back to it would bind a deleted name, so both bindings go to the default framebuffer, name 0,
// before the delete call.
TEST(GLFramebuffers, DeletingTheBoundFramebufferWithItselfAsFallbackBindsTheDefault)
{
    CachedApi t;
    GLFramebufferHandle handle = t.api.GenFramebuffer();
    t.api.BindFramebuffer(0, handle);
    t.api.BindFramebuffer(1, handle);
    // DeleteFramebuffer resets the handle it is given, so the name is kept for the comparison with
    // the log.
    const uint32_t name = handle.name;
    t.api.DeleteFramebuffer(handle, handle);
    EXPECT_EQ(t.api.GetFramebufferBinding(0).name, 0u);
    EXPECT_EQ(t.api.GetFramebufferBinding(1).name, 0u);
    EXPECT_EQ(t.gl.calls.back(), GLCall("glDeleteFramebuffers", {name}));
    EXPECT_EQ(handle, GLFramebufferHandle());
    // An emptied handle and the default framebuffer own nothing that can be deleted, so neither
    // request may reach GL.
    t.gl.ClearLog();
    t.api.DeleteFramebuffer(handle, handle);
    GLFramebufferHandle defaultFramebuffer = GLFramebufferHandle::Default();
    t.api.DeleteFramebuffer(defaultFramebuffer, handle);
    EXPECT_TRUE(t.gl.calls.empty());
}

// ES 3.0 rejects a multisampled blit whose rectangles differ. Going from 256x256 to 128x128 with 4
// samples therefore takes two steps: a 1:1 resolve into the intermediate with nearest filtering,
// then a scaled blit from there with linear filtering. The 8x8 depth blit keeps its size and goes
// out as one call.
TEST(GLFramebuffers, ScaledMultisampledBlitResolvesFirst)
{
    CachedApi t;
    t.gl.script.integers[GL_SAMPLES] = 4;
    const int64_t context = t.api.GetCurrentContext();
    const GLFramebufferHandle source{20, context}, destination{21, context}, intermediate{22, context};
    t.api.BlitFramebuffer(source, 3, destination, intermediate, GLRect{0, 0, 256, 256}, GLRect{0, 0, 128, 128}, 0);
    std::vector<std::string> blits;
    // Framebuffer binds and read-buffer changes are in the log too; the prefix test picks out just
    // the blits and keeps their order.
    for (const std::string& call : t.gl.calls)
        if (call.rfind("glBlitFramebuffer", 0) == 0)
            blits.push_back(call);
    ASSERT_EQ(blits.size(), 2u);
    EXPECT_EQ(blits[0], GLCall("glBlitFramebuffer", {0, 0, 256, 256, 0, 0, 256, 256, GL_COLOR_BUFFER_BIT, GL_NEAREST}));
    EXPECT_EQ(blits[1], GLCall("glBlitFramebuffer", {0, 0, 256, 256, 0, 0, 128, 128, GL_COLOR_BUFFER_BIT, GL_LINEAR}));
    // The draw binding ends on the default framebuffer and is not left on the destination.
    EXPECT_EQ(t.api.GetFramebufferBinding(0).name, 0u);

    t.gl.ClearLog();
    t.api.BlitFramebuffer(source, 1, destination, intermediate, GLRect{0, 0, 8, 8}, GLRect{0, 0, 8, 8}, 1);
    EXPECT_EQ(t.gl.Count(GLCall("glBlitFramebuffer", {0, 0, 8, 8, 0, 0, 8, 8, GL_DEPTH_BUFFER_BIT, GL_NEAREST})), 1);
    for (const std::string& call : t.gl.calls)
        EXPECT_NE(call.rfind("glReadBuffer", 0), 0u) << "a depth blit never changes the read buffer";
}

// Format 90 with 4 samples becomes multisampled GL_DEPTH24_STENCIL8 storage, and 7 is the name the
// recorder gives to every renderbuffer. The delete writes the invalid name back into the variable,
// which is what makes a second delete do nothing.
TEST(GLFramebuffers, RenderbuffersAndDrawBuffers)
{
    CachedApi t;
    uint32_t name = t.api.CreateRenderbuffer(4, 90, 16, 8);
    EXPECT_EQ(name, 7u);
    EXPECT_EQ(t.gl.Count(GLCall("glRenderbufferStorageMultisample", {4, GL_DEPTH24_STENCIL8, 16, 8})), 1);
    t.gl.ClearLog();
    t.api.DeleteRenderbuffer(name);
    EXPECT_EQ(name, kGLESInvalidName);
    EXPECT_EQ(t.gl.calls.back(), GLCall("glDeleteRenderbuffers", {7}));
    t.gl.ClearLog();
    t.api.DeleteRenderbuffer(name);
    EXPECT_TRUE(t.gl.calls.empty());
    const uint32_t buffers[1] = {GL_COLOR_ATTACHMENT0};
    t.api.SetDrawBuffers(1, buffers);
    EXPECT_EQ(t.gl.calls.back(), GLCall("glDrawBuffers", {1}));
}

TEST(GfxDeviceGLESOnRecordingGL, LevelAndRendererByRequest)
{
    struct Case
    {
        int renderer;
        int selectedAPI;
        int major, minor;
        int level;
        int deviceRenderer;
    };
    // API 3 takes the context's own ES 3 level; 2, 4 and 5 name one.
    const Case cases[] = {
        {11, 2, 3, 0, 1, 8},
        {11, 3, 3, 2, 4, 11},
        {11, 3, 3, 1, 3, 11},
        {11, 3, 3, 0, 2, 11},
        {11, 4, 3, 2, 3, 11},
        {11, 9, 3, 0, 2, 11},
        {8, 3, 3, 0, 1, 8},
        {17, 3, 3, 3, 6, 17},
    };
    for (const Case& c : cases)
    {
        RecordingGL gl;
        gl.ScriptES3Limits();
        gl.script.integers[GL_MAJOR_VERSION] = c.major;
        gl.script.integers[GL_MINOR_VERSION] = c.minor;
        // Static, so that the lambda below can read it without a capture; it is assigned again for
        // every row.
        static int s_SelectedAPI;
        s_SelectedAPI = c.selectedAPI;
        GfxDeviceServices services;
        services.queryShell = [](GfxShellQuery query) -> int64_t { return query == GfxShellQuery::SelectedRenderingAPI ? s_SelectedAPI : 0; };
        ScopedGfxServices scope(services);
        GfxDevice* device = CreateGfxDeviceGLES(c.renderer);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetDeviceLevel(), c.level) << c.renderer << " " << c.selectedAPI;
        EXPECT_EQ((int)device->GetRenderer(), c.deviceRenderer) << c.renderer << " " << c.selectedAPI;
        // The device must go before the iteration ends, while the recording GL and the scoped
        // services it was created with are still installed.
        VELTO_DELETE(device, kMemGfxDevice);
    }
}

// Start-up makes one record, the master. A context seen for the first time adds a record with its
// own vertex array, and returning to a known context finds the old record again, so the count
// stays at 2.
TEST(GfxDeviceGLESOnRecordingGL, ContextsGetTheirOwnRecords)
{
    RecordingGL gl;
    gl.ScriptES3Limits();
    gl.script.integers[GL_MINOR_VERSION] = 1;
    GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
    ASSERT_NE(device, nullptr);
    GfxDeviceGLES* gles = static_cast<GfxDeviceGLES*>(device);
    GLContextRegistry* contexts = gles->GetContexts();
    ASSERT_EQ(contexts->GetRecordCount(), 1u);
    GLContextRecord* master = contexts->GetMasterRecord();
    EXPECT_EQ(contexts->GetCurrentRecord(), master);
    EXPECT_EQ(GetCurrentFramebufferCacheGLES(device), &master->framebufferCache);

    // The script plays the platform here: it changes the context that getCurrentContext reports,
    // and SetActiveContext then has to notice it.
    gl.script.currentContext = 0x2000;
    device->SetActiveContext((void*)0x2000);
    EXPECT_EQ(contexts->GetRecordCount(), 2u);
    GLContextRecord* second = contexts->GetCurrentRecord();
    EXPECT_NE(second, master);
    EXPECT_NE(second->vertexArray.name, master->vertexArray.name);
    EXPECT_EQ(second->vertexArray.context, 0x2000);
    EXPECT_EQ(gles->GetApi().GetCurrentContext(), 0x2000);

    // The argument 1 is not the handle of either context, yet the master record is found: the
    // record follows the context that is reported as current, not the pointer passed in.
    gl.script.currentContext = 0x1000;
    device->SetActiveContext((void*)1);
    EXPECT_EQ(contexts->GetCurrentRecord(), master);
    EXPECT_EQ(contexts->GetRecordCount(), 2u);
    EXPECT_TRUE(device->IsValidState());
    gl.ClearLog();
    EXPECT_TRUE(device->HandleInvalidState());
    // Invalidation keeps the context and sets the clockwise front face again (the context's reset
    // sets it, and so does the device from its back-face state).
    std::string lastFrontFace;
    // The front face is set more than once during invalidation, so the last call is the one that
    // holds.
    for (const std::string& call : gl.calls)
        if (call.rfind("glFrontFace", 0) == 0)
            lastFrontFace = call;
    EXPECT_EQ(lastFrontFace, GLCall("glFrontFace", {GL_CW}));
    EXPECT_EQ(contexts->GetCurrentRecord(), master);
    VELTO_DELETE(device, kMemGfxDevice);
}

// The handle needs more than 32 bits: 0x123456789ab prints as 1250999896491, while its low 32 bits
// alone would print as 1164413355.
TEST(GfxDeviceGLESOnRecordingGL, StartUpLogNamesTheLevelAndTheWholeHandle)
{
    RecordingGL gl;
    gl.ScriptES3Limits();
    gl.script.currentContext = (intptr_t)0x123456789abLL;
    GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
    ASSERT_NE(device, nullptr);
    EXPECT_NE(gl.printed.find("OPENGL LOG: Creating OpenGL ES 3.0 graphics device ; Context level  <OpenGL ES 3.0> ; Context handle 1250999896491\n"), std::string::npos) << gl.printed;
    VELTO_DELETE(device, kMemGfxDevice);
}

// Three public ways to drop the device's idea of the GL state go through the same check. The
// requests are first repeated without a call reaching GL, which proves the cache was holding them;
// after the invalidation each must arrive exactly once.
TEST(GfxDeviceGLESOnRecordingGL, InvalidatingTheDeviceStateForgetsTheGLCache)
{
    // After GL calls the device did not make (a plug-in, an outside library), what the cache holds
    // may no longer be what the context holds: every request must reach GL again.
    struct Case
    {
        const char* name;
        void (*invalidate)(GfxDevice& device);
    };
    const Case cases[] = {
        {"InvalidateState", [](GfxDevice& device) { device.InvalidateState(); }},
        {"AfterPluginRender", [](GfxDevice& device) { device.AfterPluginRender(); }},
        {"HandleInvalidState", [](GfxDevice& device) { EXPECT_TRUE(device.HandleInvalidState()); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingGL gl;
        gl.ScriptES3Limits();
        GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
        ASSERT_NE(device, nullptr);
        ApiGLES& api = static_cast<GfxDeviceGLES*>(device)->GetApi();
        // The same four requests serve for filling, probing and checking the cache, so the values
        // cannot drift apart between the steps.
        auto request = [&api]() {
            api.UseProgram(9);
            api.BindTexture(2, 5, GL_TEXTURE_2D);
            api.Enable(kGLCapBlend);
            api.BindArrayBuffer(4);
        };
        request();
        gl.ClearLog();
        request();
        EXPECT_TRUE(gl.calls.empty()) << "held state is not asked for again";

        c.invalidate(*device);
        gl.ClearLog();
        request();
        EXPECT_EQ(gl.Count(GLCall("glUseProgram", {9})), 1);
        EXPECT_EQ(gl.Count(GLCall("glBindTexture", {GL_TEXTURE_2D, 5})), 1);
        EXPECT_EQ(gl.Count(GLCall("glEnable", {GL_BLEND})), 1);
        EXPECT_EQ(gl.Count(GLCall("glBindBuffer", {GL_ARRAY_BUFFER, 4})), 1);
        VELTO_DELETE(device, kMemGfxDevice);
    }
}

// The device makes its dynamic VBO once, on the first request: the capability detection leaves the
// packed mode off, so it places one buffer per chunk (mode 1, no minimum sizes).
TEST(GfxDeviceGLESOnRecordingGL, DynamicVBOIsMadeOnceInModeOne)
{
    RecordingGL gl;
    gl.ScriptES3Limits();
    GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(GetGraphicsCaps().gles.useLargeDynamicBuffer);
    // Asked before GetDynamicVBO, because that call creates the object; this query only reports it
    // and must still give null.
    EXPECT_EQ(nullptr, device->GetDynamicVBOIfCreated());
    DynamicVBO* vbo = device->GetDynamicVBO();
    ASSERT_NE(nullptr, vbo);
    EXPECT_EQ(vbo, device->GetDynamicVBO());
    EXPECT_EQ(1, static_cast<GenericDynamicVBO*>(vbo)->GetMode());
    VELTO_DELETE(device, kMemGfxDevice);
}
