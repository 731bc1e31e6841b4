// Render targets, render surfaces and the texture slots of the OpenGL ES device on the recording GL:
// framebuffer cache, load actions and clears, surfaces dying with their framebuffers (in this and
// other contexts), aliases, resolve refusals, uploads, deletion and copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/DynamicScaleManager.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/BuffersGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/TranslateGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/RecordingGL.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    // An id of 0 means no texture: surfaces made with it in these tests are backed by a
    // renderbuffer only.
    TextureID Id(uint32_t value)
    {
        TextureID id;
        id.id = value;
        return id;
    }

    // An ES 3.0 device on the recording GL with a texture-id map; surfaces made through it are
    // destroyed with it.
    struct SlotFixture
    {
        // Declared first and so destroyed last: the destructor below still issues GL calls through
        // the device.
        RecordingGL gl;
        GfxDeviceGLES* device = nullptr;
        std::vector<RenderSurfaceBase*> surfaces;

        SlotFixture()
        {
            surfaces.reserve(16);  // references to entries stay valid
            gl.ScriptES3Limits();
            TextureIdMap::Create();
            device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
            gl.ClearLog();
        }
        // The order matters: surfaces need the device to be destroyed, and the texture-id map is
        // created before the device and outlives it. Entries a test has already destroyed must be
        // null by now, or they would be destroyed a second time.
        ~SlotFixture()
        {
            for (RenderSurfaceBase* surface : surfaces)
                if (surface != nullptr)
                    device->DestroyRenderSurface(surface);
            VELTO_DELETE(device, kMemGfxDevice);
            TextureIdMap::Destroy();
        }
        FramebufferCacheGLES& Cache() { return *device->GetFramebufferCache(); }
        // Returns a reference to the entry in the surfaces list. A test that destroys a surface
        // itself must keep this reference rather than a copied pointer, so that the entry the
        // destructor looks at changes too. The references hold only while the list stays within
        // the 16 entries reserved.
        RenderSurfaceBase*& Color(uint32_t id, int width, int height, int flags = 0, int samples = 1)
        {
            surfaces.push_back(device->CreateRenderColorSurface(Id(id), width, height, samples, 1, 2, 0, flags));
            return surfaces.back();
        }
        RenderSurfaceBase*& Depth(uint32_t id, int width, int height)
        {
            surfaces.push_back(device->CreateRenderDepthSurface(Id(id), width, height, 1, 1, 2, 2, 0));
            return surfaces.back();
        }
        void Destroy(RenderSurfaceBase*& surface) { device->DestroyRenderSurface(surface); }
        // Matches by prefix, so a trailing space picks out one function: "glClear " leaves out
        // glClearColor and glClearDepthf, while "glClear" takes in all of them.
        std::vector<std::string> Only(const char* prefix) const
        {
            std::vector<std::string> out;
            for (const std::string& call : gl.calls)
                if (call.rfind(prefix, 0) == 0)
                    out.push_back(call);
            return out;
        }
        int CountPrefix(const char* prefix) const { return (int)Only(prefix).size(); }
    };

    // A null colour gives a target with a colour count of 0, not a count of 1 with an empty slot.
    RenderTargetSetup Target(RenderSurfaceBase* color, RenderSurfaceBase* depth = nullptr)
    {
        RenderTargetSetup target;
        target.color[0] = color;
        target.colorCount = color != nullptr ? 1 : 0;
        target.depth = depth;
        return target;
    }

    // Needs a surface whose texture id has a record; a surface made with id 0 has none to look up.
    uint32_t GLName(RenderSurfaceBase* surface) { return FindTextureGLES(surface->textureID)->name; }

    int Occurrences(const std::string& text, const std::string& part)
    {
        int count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }
}

// ---- Targets ----

TEST(TargetsGLES, AnUnchangedTargetBindsNothingAndFlag0x10AppliesItAgain)
{
    SlotFixture t;
    RenderSurfaceBase* color = t.Color(5, 32, 16);
    t.device->SetRenderTargets(Target(color));
    t.Cache().Apply();
    EXPECT_EQ(t.Only("glBindFramebuffer").size(), 3u);  // made (bound and back), then applied
    EXPECT_EQ(t.Only("glViewport"), (std::vector<std::string>{GLCall("glViewport", {0, 0, 32, 16})}));
    // Moves the viewport away from the target's full size, so the two cases below differ: a
    // repeated request must leave it alone, while flag 0x10 must bring back 0, 0, 32, 16.
    t.device->SetViewport(RectInt{1, 2, 3, 4});
    t.gl.ClearLog();

    t.device->SetRenderTargets(Target(color));
    t.Cache().Apply();
    EXPECT_TRUE(t.gl.calls.empty());

    RenderTargetSetup again = Target(color);
    again.flags = 0x10;
    t.device->SetRenderTargets(again);
    // The viewport is issued by SetRenderTargets itself, without a call to Apply, and there is no
    // framebuffer bind because the right one is still bound.
    EXPECT_EQ(t.gl.calls, (std::vector<std::string>{GLCall("glViewport", {0, 0, 32, 16})}));
    EXPECT_EQ(t.Cache().framebuffers.size(), 2u);  // the back buffer's and this one
}

// The target still claims one colour, but that surface has nothing GL could attach. The depth
// renderbuffer has to be attached all the same.
TEST(TargetsGLES, AColourWithoutGLObjectGetsNoAttachment)
{
    SlotFixture t;
    GetGraphicsCaps().gles.desktopWithoutES2Compatibility = true;
    RenderSurfaceBase* color = t.Color(5, 16, 16, 0x40);
    RenderSurfaceBase* depth = t.Depth(0, 16, 16);
    t.gl.ClearLog();
    t.device->SetRenderTargets(Target(color, depth));
    // Looks for the attachment as a whole argument of any call. The spaces around the number keep
    // it from matching inside a longer one.
    for (const std::string& call : t.gl.calls)
        EXPECT_EQ(call.find(" " + std::to_string(GL_COLOR_ATTACHMENT0) + " "), std::string::npos) << call;
    EXPECT_EQ(t.gl.Count(GLCall("glFramebufferRenderbuffer", {GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, ToGLES(depth)->renderbuffer})), 1);
    EXPECT_EQ(t.Only("glDrawBuffers"), (std::vector<std::string>{GLCall("glDrawBuffers", {1})}));
    // The cache key counts only colours that can be attached, so it holds 0 here although Target()
    // set the colour count to 1.
    EXPECT_EQ(FramebufferKeyGLES::Make(Target(color, depth)).colorCount, 0);
}

TEST(TargetsGLES, TheFirstDrawOfAFrameClearsTheBackBufferUnlessAFullClearCameFirst)
{
    for (bool fullClear : {false, true})
    {
        SlotFixture t;
        GetGraphicsCaps().gles.clearOnDontCareLoad = true;
        // These surfaces are locals and are not entered in the fixture's list, so the fixture does
        // not try to destroy them.
        RenderSurfaceGLES color, depth;
        color.isColor = 1;
        for (RenderSurfaceGLES* surface : {&color, &depth})
        {
            surface->width = 64;
            surface->height = 32;
            surface->isBackBuffer = 1;
        }
        depth.format = 90;
        SetBackBufferSurfaces(*t.device, &color, &depth, nullptr);
        t.device->BeginFrame();
        t.gl.ClearLog();
        if (fullClear)
        {
            const float red[4] = {1, 0, 0, 1};
            // The clear comes before any Apply, so the pending load clear could still run. The
            // single colour-only glClear expected next shows that the explicit clear replaces it
            // instead of following it.
            t.device->Clear(1, red, 1.0f, 0);
            EXPECT_EQ(t.Only("glClear "), (std::vector<std::string>{GLCall("glClear", {GL_COLOR_BUFFER_BIT})}));
            EXPECT_EQ(t.gl.pixel[0], 255);
        }
        else
        {
            // Without a clear from the caller, the load action clears colour, depth and stencil in
            // one call, to black with an alpha of 1.
            t.Cache().Apply();  // what a draw does first
            EXPECT_EQ(t.Only("glClear "), (std::vector<std::string>{GLCall("glClear", {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT})}));
            EXPECT_EQ(std::vector<float>(t.gl.clearColor, t.gl.clearColor + 4), (std::vector<float>{0, 0, 0, 1}));
            EXPECT_EQ(t.gl.Count("glClearDepthf"), 1);
        }
        // The load actions are spent: the next apply clears nothing.
        t.gl.ClearLog();
        // Forces the apply to run although the target has not changed. Otherwise the missing clear
        // could come from a skipped apply instead of from spent load actions.
        t.Cache().needsApply = true;
        t.Cache().Apply();
        EXPECT_EQ(t.CountPrefix("glClear"), 0);
    }
}

// The fallback happens in two steps: destroying the surface makes the back buffer the active
// target at once and deletes the framebuffer, and the next Apply binds the back buffer's
// framebuffer in GL.
TEST(TargetsGLES, DestroyingTheActiveTargetFallsBackToTheBackBufferWithOneWarning)
{
    SlotFixture t;
    RenderSurfaceBase*& color = t.Color(5, 16, 16);
    t.device->SetRenderTargets(Target(color));
    t.Cache().Apply();
    // Copied before the destruction, since the cache's bound framebuffer changes with the fallback
    // and the old name is needed to check its deletion.
    const GLFramebufferHandle framebuffer = t.Cache().boundFramebuffer;
    t.gl.ClearLog();
    t.Destroy(color);
    EXPECT_EQ(Occurrences(t.gl.posted, "RenderTexture warning: Destroying active render texture. Switching to main context."), 1) << t.gl.posted;
    EXPECT_EQ(t.gl.Count(GLCall("glDeleteFramebuffers", {framebuffer.name})), 1);
    EXPECT_EQ(t.device->GetActiveRenderColorSurface(0), &t.Cache().backBufferColor);
    t.Cache().Apply();
    EXPECT_EQ(t.Cache().boundFramebuffer, t.Cache().backBufferFramebuffer);
    EXPECT_EQ(t.Cache().framebuffers.size(), 1u);
}

// GL framebuffer objects belong to one context and are not shared, so a surface destroyed while
// another context is current cannot take its framebuffer along immediately. The cache of the
// owning context notes the texture id and deletes the framebuffer when that context is active
// again.
TEST(TargetsGLES, AFramebufferOfAnotherContextGoesWhenThatContextReturns)
{
    SlotFixture t;
    RenderSurfaceBase*& color = t.Color(5, 16, 16);
    t.device->SetRenderTargets(Target(color));  // made in the first context
    FramebufferCacheGLES& first = t.Cache();
    // Apply has not run, so the framebuffer exists but is only pending, not yet bound for drawing.
    const GLFramebufferHandle framebuffer = first.pendingFramebuffer;
    t.device->SetActiveContext((void*)0x2000);
    ASSERT_NE(&t.Cache(), &first);
    t.Destroy(color);
    EXPECT_EQ(first.deletedTextures, (std::vector<uint32_t>{5}));
    // The pending target has to be dropped at once, although the GL delete waits: it refers to a
    // surface that no longer exists.
    EXPECT_FALSE(first.pendingValid);
    EXPECT_EQ(t.gl.Count(GLCall("glDeleteFramebuffers", {framebuffer.name})), 0);
    // Returning to the first context works off the noted ids: the framebuffer is deleted, the list
    // is emptied and only the back buffer's entry is left.
    t.device->SetActiveContext((void*)1);
    EXPECT_EQ(&t.Cache(), &first);
    EXPECT_EQ(t.gl.Count(GLCall("glDeleteFramebuffers", {framebuffer.name})), 1);
    EXPECT_TRUE(first.deletedTextures.empty());
    EXPECT_EQ(first.framebuffers.size(), 1u);
}

// The request for level 2 is not refused outright: after the warning the texture is attached at
// level 0, the last argument of the expected call.
TEST(TargetsGLES, MipLevelsOtherThanZeroNeedRenderToMip)
{
    SlotFixture t;
    GetGraphicsCaps().gles.hasRenderToMipLevel = false;
    RenderSurfaceBase* color = t.Color(5, 16, 16, 0x2);
    RenderTargetSetup target = Target(color);
    target.mipLevel = 2;
    t.gl.ClearLog();
    t.device->SetRenderTargets(target);
    EXPECT_NE(t.gl.posted.find("Warning: Rendering to mipmap levels other than zero is not supported on this device"), std::string::npos);
    EXPECT_EQ(t.Only("glFramebufferTexture2D"),
              (std::vector<std::string>{GLCall("glFramebufferTexture2D", {GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLName(color), 0})}));
}

TEST(TargetsGLES, AttachmentsWithOneLabelLabelTheFramebuffer)
{
    for (bool same : {true, false})
    {
        SlotFixture t;
        // The names must be exported by the script before Resolve is asked for them. The entries
        // are then set by hand, because the device was created before this point.
        t.gl.script.exported = {"glLabelObjectEXT", "glGetObjectLabelEXT"};
        ApiGLES& api = t.device->GetApi();
        api.SetEntry(kGL_glLabelObject, RecordingGL::Resolve("glLabelObjectEXT"));
        api.SetEntry(kGL_glGetObjectLabelEXT, RecordingGL::Resolve("glGetObjectLabelEXT"));
        GetGraphicsCaps().gles.hasDebugLabel = true;
        RenderSurfaceBase* first = t.Color(5, 8, 8);
        RenderSurfaceBase* second = t.Color(6, 8, 8);
        // The labels are attached to the GL texture names, which is where the device has to find
        // them again when it builds the framebuffer.
        api.SetObjectLabel(7, GLName(first), "Shadows");
        api.SetObjectLabel(7, GLName(second), same ? "Shadows" : "Lights");
        RenderTargetSetup target = Target(first);
        target.color[1] = second;
        target.colorCount = 2;
        t.gl.ClearLog();
        t.device->SetRenderTargets(target);
        // The framebuffer takes a label only when the attachments agree: two times "Shadows" gives
        // one call with that text, while "Shadows" and "Lights" give none at all.
        const std::string expected = GLCall("glLabelObjectEXT", {api.GetTranslate().GetObjectType(9), t.Cache().pendingFramebuffer.name}) + " Shadows";
        EXPECT_EQ(t.Only("glLabelObjectEXT"), same ? std::vector<std::string>{expected} : std::vector<std::string>{});
    }
}

// ---- Surfaces ----

TEST(SurfacesGLES, RenderTextureFormatZeroIsSRGBOnlyWithTheFlag)
{
    SlotFixture t;
    // Color() passes 0 as the render texture format, so the flag alone decides: with 0x4 the
    // surface gets format 4, without it format 8. The texture record carries the same choice.
    EXPECT_EQ(ToGLES(t.Color(5, 4, 4, 0x4))->format, 4);
    EXPECT_EQ(ToGLES(t.Color(6, 4, 4))->format, 8);
    EXPECT_EQ(FindTextureGLES(Id(5))->format, 4);
}

// Two texture ids share one GL name here. Destroying the first surface may remove only its own
// record; the GL texture has to live until the last record that uses it goes.
TEST(SurfacesGLES, TheLastAliasDeletesTheSharedTexture)
{
    SlotFixture t;
    RenderSurfaceBase*& first = t.Color(5, 4, 4);
    const uint32_t name = GLName(first);
    // The first reference points into the same list, so this push must not reallocate it; the
    // fixture's reserve sees to that.
    t.surfaces.push_back(t.device->CloneRenderSurface(Id(6), *first));
    RenderSurfaceBase*& second = t.surfaces.back();
    ASSERT_NE(FindTextureGLES(Id(6)), nullptr);
    EXPECT_EQ(GLName(second), name);
    t.gl.ClearLog();
    t.Destroy(first);
    EXPECT_EQ(t.gl.Count(GLCall("glDeleteTextures", {name})), 0);
    EXPECT_EQ(FindTextureGLES(Id(5)), nullptr);
    t.Destroy(t.surfaces.back());
    EXPECT_EQ(t.gl.Count(GLCall("glDeleteTextures", {name})), 1);
    EXPECT_EQ(FindTextureGLES(Id(6)), nullptr);
}

TEST(SurfacesGLES, ADynamicallyScaledSurfaceGetsStorageOfTheScaledSizeAndKeepsItsCreatedSize)
{
    SlotFixture t;
    DynamicScaleManager& scale = GetDynamicScaleManager();
    // An odd width makes the rounding visible: 101 * 0.5 is 50.5 and the storage becomes 51 wide,
    // while 40 * 0.5 is exactly 20.
    RenderSurfaceBase* color = t.Color(5, 101, 40, kSurfaceDynamicScale);
    // Created directly because Depth() passes no flags. The new entry is copied into a plain
    // pointer, which is enough as this test does not destroy it itself.
    RenderSurfaceBase* depth = t.surfaces.emplace_back(t.device->CreateRenderDepthSurface(Id(0), 101, 40, 1, 1, 2, 2, kSurfaceDynamicScale));
    (void)t.Color(6, 101, 40);  // without the flag
    ASSERT_TRUE(scale.IsRegistered(color));
    ASSERT_TRUE(scale.IsRegistered(depth));
    // Scaling replaces the texture instead of resizing it, so the old GL name is kept to check
    // that it is deleted exactly once and no longer used.
    const uint32_t before = GLName(color);
    t.gl.ClearLog();

    // The factors as the player sets them between frames; the device makes the storage again.
    (void)scale.SetScale(0.5f, 0.5f);
    // Setting the factors in the manager is not enough for the storage to follow; each surface is
    // scaled through the device as well.
    for (RenderSurfaceBase* surface : {color, depth})
        t.device->ScaleRenderSurface(surface, 0.5f, 0.5f);
    // The surface keeps its created size while the texture record holds the scaled one. Later
    // factors therefore start from 101 again; going back from the stored 51 would give 102.
    EXPECT_EQ(101, color->width);
    EXPECT_EQ(40, color->height);
    EXPECT_EQ(51, FindTextureGLES(Id(5))->width);
    EXPECT_EQ(20, FindTextureGLES(Id(5))->height);
    EXPECT_NE(before, GLName(color));
    EXPECT_EQ(1, t.gl.Count(GLCall("glDeleteTextures", {before})));
    // The depth surface has no texture record, so its new size can only be read from the
    // renderbuffer storage call. The prefix also accepts the multisample form of that call.
    bool scaledDepth = false;
    for (const std::string& call : t.Only("glRenderbufferStorage"))
        scaledDepth = scaledDepth || (call.find(" 51 20") != std::string::npos);
    EXPECT_TRUE(scaledDepth) << "the depth renderbuffer is made at 51 x 20";
    EXPECT_EQ(101, FindTextureGLES(Id(6))->width) << "a surface without the flag keeps its storage";

    // Bound, it draws into its scaled storage; the same factors again change nothing.
    t.device->SetRenderTargets(Target(color, depth));
    t.Cache().Apply();
    ASSERT_FALSE(t.Only("glViewport").empty());
    // The viewport follows the storage size, not the created size of 101 x 40.
    EXPECT_EQ(t.Only("glViewport").back(), GLCall("glViewport", {0, 0, 51, 20}));
    t.gl.ClearLog();
    t.device->ScaleRenderSurface(color, 0.5f, 0.5f);
    EXPECT_TRUE(t.Only("glDeleteTextures").empty());
    EXPECT_TRUE(t.Only("glTexStorage2D").empty());

    // Back to the full size: a bound surface's target is requested again over the new storage.
    (void)scale.SetScale(1.0f, 1.0f);
    for (RenderSurfaceBase* surface : {color, depth})
        t.device->ScaleRenderSurface(surface, 1.0f, 1.0f);
    EXPECT_EQ(101, FindTextureGLES(Id(5))->width);
    // Cleared after the rescale, so the viewport found below must come from this new request. The
    // target holds the same surface pointers as before, and an unchanged target would normally
    // issue nothing; the rescale has to make it count as changed.
    t.gl.ClearLog();
    t.device->SetRenderTargets(Target(color, depth));
    t.Cache().Apply();
    ASSERT_FALSE(t.Only("glViewport").empty());
    EXPECT_EQ(t.Only("glViewport").back(), GLCall("glViewport", {0, 0, 101, 40}));
}

TEST(SurfacesGLES, ResolvesOfNonColourSurfacesOrIntoNothingAreRefused)
{
    SlotFixture t;
    RenderSurfaceBase* color = t.Color(5, 4, 4);
    // With id 0 this colour has a renderbuffer but no texture, so there is nothing to resolve
    // into.
    RenderSurfaceBase* renderbufferOnly = t.Color(0, 4, 4);
    RenderSurfaceBase* depth = t.Depth(0, 4, 4);
    t.gl.ClearLog();
    t.device->ResolveColorSurface(depth, color);
    EXPECT_NE(t.gl.posted.find("RenderTexture: Resolving non-color surfaces."), std::string::npos);
    t.device->ResolveColorSurface(color, renderbufferOnly);
    EXPECT_NE(t.gl.posted.find("RenderTexture: Resolving NULL buffers."), std::string::npos);
    // Both refusals come before any GL blit; the messages are their only effect.
    EXPECT_EQ(t.CountPrefix("glBlitFramebuffer"), 0);
}

TEST(SurfacesGLES, GrabsIntoTheBackBufferDoNothing)
{
    SlotFixture t;
    t.device->SetRenderTargets(Target(t.Color(5, 4, 4)));
    t.gl.ClearLog();
    // The back buffer's surface and a null colour are handled alike: neither leads to a GL call,
    // even with a valid target to read from.
    t.device->GrabIntoRenderTexture(&t.Cache().backBufferColor, nullptr, 0, 0, 4, 4);
    t.device->GrabIntoRenderTexture(nullptr, nullptr, 0, 0, 4, 4);
    EXPECT_TRUE(t.gl.calls.empty());
}

TEST(SurfacesGLES, ShellSurfacesAndTextures)
{
    SlotFixture t;
    ShellSurfaceParamsGLES params;
    params.width = 20;
    params.height = 10;
    // The wrapped surface does not keep this count; it ends up with the device's maxSamples.
    params.samples = 16;
    params.isBackBuffer = true;
    RenderSurfaceGLES* dummy = AllocDummySurface(*t.device, true, params);
    EXPECT_EQ(dummy->flags, 0x40);
    EXPECT_EQ(dummy->width, 20);
    EXPECT_EQ(dummy->isBackBuffer, 1);
    dummy->isBackBuffer = 0;  // destroyed with the fixture
    t.surfaces.push_back(dummy);

    RenderSurfaceGLES* wrapped = WrapShellSurface(*t.device, nullptr, true, 2, Id(0), 33, GL_RGBA8, 0, params);
    t.surfaces.push_back(wrapped);
    EXPECT_EQ(wrapped->renderbuffer, 33u);
    EXPECT_EQ(wrapped->samples, GetGraphicsCaps().gles.maxSamples);
    EXPECT_EQ(wrapped->format, GetGraphicsFormatForGLFormat(GL_RGBA8));
    // The surface was wrapped with id 0, so registering the texture hands out a new id, writes it
    // back into the surface and makes a record with the size taken from that surface.
    const TextureID id = RegisterShellTexture(*t.device, wrapped, 77);
    ASSERT_NE(id.id, 0u);
    EXPECT_EQ(wrapped->textureID.id, id.id);
    EXPECT_EQ(FindTextureGLES(id)->name, 77u);
    EXPECT_EQ(FindTextureGLES(id)->width, 20);
    wrapped->textureID = TextureID();  // the shell's texture and renderbuffer are not the device's to delete
    wrapped->renderbuffer = 0;
    wrapped->isBackBuffer = 0;
    // The surface no longer carries this id, so destroying it would not remove the record; it is
    // taken out by hand.
    RemoveTextureRecordGLES(id);
}

// ---- Texture slots ----

TEST(TextureSlotsGLES, BlockCompressedChainsAndCubeUploads)
{
    SlotFixture t;
    int format = -1;
    // Finds the first 4 x 4 block format that has a GL format and is its own sample fallback. A
    // format with another fallback would be converted on upload and would not test the
    // block-compressed path.
    for (uint32_t f = 1; f < kGraphicsFormatTableCount && format < 0; ++f)
    {
        const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(f);
        if (IsCompressedFormat(f) && desc.blockWidth == 4 && desc.blockHeight == 4 && t.device->GetApi().GetTranslate().GetFormat((int)f).internalFormat != 0 &&
            GetGraphicsCaps().FindSampleFallbackFormat((int)f) == (int)f)
            format = (int)f;
    }
    ASSERT_GE(format, 0);
    GLFormatRow& row = const_cast<GLFormatRow&>(t.device->GetApi().GetTranslate().GetFormat(format));
    row.useStorage = 1;
    GetGraphicsCaps().features.hasMipLevelControl = true;
    // Nine levels are asked for, 256 down to 1, but the chain stops at the size of one block: 256
    // >> 6 is 4, so levels 0 to 6 remain, which gives 7 mips and a maximum level of 6.
    t.device->UploadTexture2D(Id(5), 2, nullptr, 0, 256, 256, format, 9, 0, 0);
    EXPECT_EQ(FindTextureGLES(Id(5))->mipCount, 7);
    EXPECT_EQ(t.gl.Count(GLCall("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 6})), 1);

    // Three mips of six faces: 18 level uploads, face after face.
    std::vector<uint8_t> pixels(6 * (16 + 4 + 1) * 4, 0x11);
    GLFormatRow& rgba = const_cast<GLFormatRow&>(t.device->GetApi().GetTranslate().GetFormat(8));
    rgba.useStorage = 1;
    t.gl.ClearLog();
    // One face holds 16 + 4 + 1 = 21 pixels of 4 bytes, so the next face starts 84 bytes further
    // on and all six take 504 bytes.
    t.device->UploadTextureCube(Id(6), pixels.data(), (int)pixels.size(), 21 * 4, 4, 8, 3, 0);
    std::vector<std::string> expected;
    for (int face = 0; face < 6; ++face)
        for (int level = 0; level < 3; ++level)
            expected.push_back(GLCall("glTexSubImage2D", {GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, 0, 0, 4 >> level, 4 >> level}));
    EXPECT_EQ(t.Only("glTexSubImage2D"), expected);
    EXPECT_EQ(FindTextureGLES(Id(6))->depth, 6);
}

namespace
{
    // The conversion service is a plain function without a context argument, so its calls are
    // collected in a variable at file level. A test has to clear it before use.
    std::vector<std::string> s_Conversions;
    void RecordingConvert(uint32_t from, const uint8_t*, uint32_t to, uint8_t* destination, uint32_t rowBytes, int32_t width, int32_t height, int32_t)
    {
        s_Conversions.push_back(GLCall("convert", {from, to, width, height, rowBytes}));
        // Fills every row completely, so the caller must provide at least rowBytes * height bytes.
        std::memset(destination, 0x5A, (size_t)rowBytes * (size_t)height);
    }
    int FallbackTo8(int) { return 8; }
}

TEST(TextureSlotsGLES, FormatsTheDeviceCannotSampleAreConvertedLevelByLevel)
{
    SlotFixture t;
    const int unsampleable = 12;  // any format other than the fallback
    // Clearing only the sample bit is what sends this format through the fallback and conversion
    // services.
    GetGraphicsCaps().formatCaps[unsampleable] &= ~(1u << kFormatSampleBit);
    // Starts from the installed services, so everything except the two replaced functions keeps
    // working as before.
    GfxDeviceServices services = GetGfxDeviceServices();
    services.convertImages = &RecordingConvert;
    services.getFallbackFormat = &FallbackTo8;
    ScopedServices<GfxDeviceServices, GetGfxDeviceServices, InstallGfxDeviceServices> scope(services);
    s_Conversions.clear();
    // Twice the size of level 0 is enough for the whole chain: 8 x 8, 4 x 4 and 2 x 2 make 84
    // pixels, against the 128 allotted.
    std::vector<uint8_t> source((size_t)ComputeImageSize(8, 8, unsampleable) * 2, 0);
    t.device->UploadTexture2D(Id(5), 2, source.data(), (int)source.size(), 8, 8, unsampleable, 3, 0, 0);
    // Each level is converted on its own with tightly packed rows of the target format: 8, 4 and 2
    // pixels of 4 bytes give 32, 16 and 8 bytes per row.
    EXPECT_EQ(s_Conversions, (std::vector<std::string>{GLCall("convert", {unsampleable, 8, 8, 8, 32}), GLCall("convert", {unsampleable, 8, 4, 4, 16}),
                                                       GLCall("convert", {unsampleable, 8, 2, 2, 8})}));
    EXPECT_EQ(FindTextureGLES(Id(5))->format, 8);
    // The sum accepts either upload call, as long as there is one per level.
    EXPECT_EQ(t.CountPrefix("glTexImage2D") + t.CountPrefix("glTexSubImage2D"), 3);
}

TEST(TextureSlotsGLES, DeletionUnbindsEveryUnitAndTheNextBindReachesGL)
{
    SlotFixture t;
    t.device->UploadTexture2D(Id(5), 2, nullptr, 0, 4, 4, 8, 1, 0, 0);
    const uint32_t name = FindTextureGLES(Id(5))->name;
    GLRenderStateCache& cache = t.device->GetStateCache();
    cache.BindTexture(name, GL_TEXTURE_2D, 0, -1);
    cache.BindTexture(name, GL_TEXTURE_2D, 5, -1);
    // Bound last, so unit 3 is the active one. Unbinding the deleted texture from units 0 and 5
    // has to switch units, and the check below expects unit 3 to be active again afterwards.
    cache.BindTexture(41, GL_TEXTURE_2D, 3, -1);
    ApiGLES& api = t.device->GetApi();
    t.gl.ClearLog();
    t.device->DeleteTexture(Id(5));
    EXPECT_EQ(FindTextureGLES(Id(5)), nullptr);
    EXPECT_EQ(api.GetBoundTexture(0), 0u);
    EXPECT_EQ(api.GetBoundTexture(5), 0u);
    EXPECT_EQ(api.GetActiveTextureUnit(), 3);
    EXPECT_EQ(t.gl.Count(GLCall("glDeleteTextures", {name})), 1);
    t.gl.ClearLog();
    // GL may hand out a deleted name again. If the cache still remembered it on unit 5, this bind
    // would be dropped as redundant and the new texture would never be bound.
    cache.BindTexture(name, GL_TEXTURE_2D, 5, -1);
    EXPECT_EQ(t.gl.Count(GLCall("glBindTexture", {GL_TEXTURE_2D, name})), 1);
}

TEST(TextureSlotsGLES, SparseTexturesOfPartialPagesGetOnePixelTiles)
{
    SlotFixture t;
    t.device->GetApi().SetEntry(kGL_glTexPageCommitment, RecordingGL::Resolve("glTexPageCommitment"));
    t.gl.script.integers[GL_VIRTUAL_PAGE_SIZE_X_EXT] = 128;
    t.gl.script.integers[GL_VIRTUAL_PAGE_SIZE_Y_EXT] = 128;
    int width = 0, height = 0;
    // 257 is two pages of 128 and one pixel more, so the size is not a multiple of the page size.
    // The returned tile size of 1 x 1 is how the caller sees this.
    t.device->CreateSparseTexture(Id(5), 257, 256, 8, 1, &width, &height);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);
    EXPECT_NE(t.gl.posted.find("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is 128x128; trying to create texture of size 257x256"),
              std::string::npos);
    t.device->CreateSparseTexture(Id(6), 256, 256, 8, 1, &width, &height);
    EXPECT_EQ(width, 128);
    t.gl.ClearLog();
    // Tile 1, 0 of level 0 starts at pixel 128, 0. Null data releases the page instead of filling
    // it, hence the final 0, the commit argument.
    t.device->UploadSparseTextureTile(Id(6), 1, 0, 0, nullptr, 0, 0);
    EXPECT_EQ(t.Only("glTexPageCommitment"), (std::vector<std::string>{GLCall("glTexPageCommitment", {GL_TEXTURE_2D, 0, 128, 0, 0, 128, 128, 1, 0})}));
}

TEST(TextureSlotsGLES, CopiesNeedEqualBlockSizes)
{
    SlotFixture t;
    GetGraphicsCaps().features.copyTextureSupport = 1;
    t.device->GetApi().SetEntry(kGL_glCopyImageSubData, RecordingGL::Resolve("glCopyImageSubData"));
    int sameBlock = -1, otherBlock = -1;
    for (uint32_t f = 1; f < kGraphicsFormatTableCount; ++f)
    {
        if (IsCompressedFormat(f) || t.device->GetApi().GetTranslate().GetFormat((int)f).internalFormat == 0)
            continue;
        // Looks for two uncompressed partners for format 8, whose block is 4 bytes: another format
        // with the same block size, which can be copied, and one with 8 bytes, which cannot.
        if (sameBlock < 0 && f != 8 && GetBlockSize(f) == GetBlockSize(8))
            sameBlock = (int)f;
        if (otherBlock < 0 && GetBlockSize(f) == 8)
            otherBlock = (int)f;
    }
    ASSERT_GT(sameBlock, 0);
    ASSERT_GT(otherBlock, 0);
    t.device->UploadTexture2D(Id(1), 2, nullptr, 0, 8, 4, 8, 1, 0, 0);
    t.device->UploadTexture2D(Id(2), 2, nullptr, 0, 8, 4, sameBlock, 1, 0, 0);
    t.device->UploadTexture2D(Id(3), 2, nullptr, 0, 8, 4, otherBlock, 1, 0, 0);
    // The upload may have recorded a fallback format. The copy check reads the record, so the
    // intended formats are written into it to get the block sizes this test needs.
    FindTextureGLES(Id(2))->format = sameBlock;  // whatever the device samples it as
    FindTextureGLES(Id(3))->format = otherBlock;
    t.gl.ClearLog();
    t.device->CopyTexture(Id(1), Id(3));
    EXPECT_NE(t.gl.posted.find("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: src=" +
                               std::to_string(t.device->GetApi().GetTranslate().GetFormat(8).internalFormat) + ", blockSize=4 ; dst="),
              std::string::npos) << t.gl.posted;
    EXPECT_EQ(t.CountPrefix("glCopyImageSubData"), 0);
    t.device->CopyTexture(Id(1), Id(2));
    // The formats differ but their block sizes agree, so the whole of level 0 is copied: 8 x 4
    // with a depth of 1, from origin to origin.
    EXPECT_EQ(t.Only("glCopyImageSubData"), (std::vector<std::string>{GLCall("glCopyImageSubData", {FindTextureGLES(Id(1))->name, GL_TEXTURE_2D, 0, 0, 0, 0,
                                                                                                    FindTextureGLES(Id(2))->name, GL_TEXTURE_2D, 0, 0, 0, 0, 8, 4, 1})}));
    // Id 9 was never uploaded, so there is no source record and the copy ends with a message.
    t.device->CopyTexture(Id(9), Id(2));
    EXPECT_NE(t.gl.posted.find("Graphics.CopyTexture could not find source GL texture object."), std::string::npos);
}

// ---- Buffer slots ----

TEST(BufferSlotsGLES, WritesMapWhereTheContextCanElseGoThroughACopy)
{
    for (bool mapping : {true, false})
    {
        SlotFixture t;
        GetGraphicsCaps().gles.hasMapBufferRange = mapping;
        GfxBufferDesc desc;
        desc.size = 64;
        desc.target = kGfxBufferTargetVertex;
        desc.usage = 1;
        GfxBuffer* buffer = t.device->CreateBuffer(desc, nullptr, 0);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->GetBufferSize(), 64u);
        const long long target = TranslateGLES::BufferTarget(GetDataBufferTargetIndexGLES(1));
        t.gl.ClearLog();
        // A size of 0 means the rest of the buffer: from offset 16 of 64 bytes, 48 bytes are
        // mapped.
        uint8_t* memory = static_cast<uint8_t*>(t.device->BeginBufferWrite(buffer, 16, 0));
        ASSERT_NE(memory, nullptr);
        std::memset(memory, 1, 8);
        // The end call receives the number of bytes really written. Without mapping, only these 8
        // bytes are sent, to offset 16, and not the 48 that were made available.
        t.device->EndBufferWrite(buffer, 8);
        if (mapping)
        {
            EXPECT_EQ(t.Only("glMapBufferRange"), (std::vector<std::string>{GLCall("glMapBufferRange", {target, 16, 48, 0x3A})}));
            EXPECT_EQ(t.Only("glFlushMappedBufferRange"), (std::vector<std::string>{GLCall("glFlushMappedBufferRange", {target, 16, 8})}));
            EXPECT_EQ(t.gl.Count(GLCall("glUnmapBuffer", {target})), 1);
        }
        else
            EXPECT_EQ(t.Only("glBufferSubData"), (std::vector<std::string>{GLCall("glBufferSubData", {target, 16, 8})}));
        // A write beginning past the end gets nothing to write into.
        EXPECT_EQ(t.device->BeginBufferWrite(buffer, 65, 4), nullptr);
        const uint32_t name = static_cast<BufferGLES*>(buffer)->GetDataBuffer()->GetName();
        EXPECT_NE(name, 0u);
        // The native pointer is the GL buffer name stored in a pointer, not an address, so it must
        // not be dereferenced.
        EXPECT_EQ(t.device->GetNativeBufferPointer(buffer), reinterpret_cast<void*>((uintptr_t)name));
        // The fixture keeps track of surfaces only, so the test has to delete its buffer while the
        // device still exists.
        t.device->DeleteBuffer(buffer);
    }
}
