/*
 * Checks how render surfaces are created, cloned, flipped and fitted, and how render targets and
 * render passes are validated and carried out. The device used here records the target, clear and
 * resolve calls it receives, so the tests compare calls and state rather than pixels. A pass takes
 * a setup of attachments and subpasses through BeginRenderPass, steps on with NextSubPass and
 * resolves in EndRenderPass; outside a pass the current subpass is -1. Refused input is expected
 * to log a message and leave the earlier state as it was.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
    TextureID MakeID(uint32_t id)
    {
        TextureID texture;
        texture.id = id;
        return texture;
    }

    // Surfaces a test owns; freed through the device at the end.
    struct SurfaceSet
    {
        explicit SurfaceSet(TestGfxDevice& inDevice) : device(inDevice) {}
        // Locals are destroyed in reverse order, so a set declared after its device releases the
        // surfaces while the device still exists. A test must not destroy a surface from the set
        // itself.
        ~SurfaceSet()
        {
            for (RenderSurfaceBase*& surface : surfaces)
                device.DestroyRenderSurface(surface);
        }
        // Color and depth surfaces come from different creation calls, and the kind decides later
        // where a surface may be bound. The returned pointer is borrowed from the set. The id
        // matters only to tests that compare texture ids, so it defaults to 0.
        RenderSurfaceBase* Make(bool color, int width, int height, int samples = 1, uint32_t id = 0)
        {
            RenderSurfaceBase* surface = color ? device.CreateRenderColorSurface(MakeID(id), width, height, samples, 1, 2, 8, 0)
                                               : device.CreateRenderDepthSurface(MakeID(id), width, height, samples, 1, 2, 2, 0);
            surfaces.push_back(surface);
            return surface;
        }
        TestGfxDevice& device;
        std::vector<RenderSurfaceBase*> surfaces;
    };

    // The actions are raw numbers. In the pass tests load 1 asks for a clear and load 0 for none;
    // store 1 and 2 lead to a resolve at the end of the pass, 3 is don't care and 0 does neither.
    RenderPassAttachment Attach(RenderSurfaceBase* surface, int load, int store)
    {
        RenderPassAttachment attachment;
        attachment.surface = surface;
        attachment.loadAction = load;
        attachment.storeAction = store;
        return attachment;
    }

    // Colors and inputs are indices into the setup's attachment list, not surfaces. Depth isn't
    // given here because one depth attachment serves the whole pass.
    RenderPassSubpass Subpass(std::vector<int> colors, std::vector<int> inputs = {}, uint8_t flags = 0)
    {
        RenderPassSubpass subpass;
        subpass.colorAttachments = std::move(colors);
        subpass.inputAttachments = std::move(inputs);
        subpass.flags = flags;
        return subpass;
    }

    struct GlobalTextureCall
    {
        int nameID;
        int32_t textureID;
    };
    // The texture service is a plain function pointer without a context argument, so its calls are
    // collected at file level. A test clears the list before it starts counting.
    std::vector<GlobalTextureCall> s_GlobalTextures;
    void RecordGlobalTexture(int nameID, int32_t textureID) { s_GlobalTextures.push_back({nameID, textureID}); }
}

TEST(RenderSurfaces, CreationFillsTheRecordAndKeepsAFailedOne)
{
    TestGfxDevice device(kGfxRendererMetal);
    // Asks for 32 bytes beyond the base record, the room a device keeps for its own data. The
    // checks below need those bytes to be zeroed as well as the base fields.
    device.surfaceSize = sizeof(RenderSurfaceBase) + 32;
    RenderSurfaceBase* allocated = device.AllocRenderSurface(false);
    EXPECT_EQ(1, allocated->samples);
    EXPECT_EQ(0, allocated->isColor);
    EXPECT_EQ(0, allocated->width);
    EXPECT_EQ(nullptr, allocated->resolveSurface);
    const uint8_t* tail = reinterpret_cast<const uint8_t*>(allocated) + sizeof(RenderSurfaceBase);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(0, tail[i]) << "device byte " << i;
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(allocated) % 16);
    // Pairs with the bare allocation: this surface never went through platform creation, so it
    // isn't among the platform destroy calls counted at the end.
    device.DeallocRenderSurface(allocated);

    device.platformCreationSucceeds = false;
    // A failed platform creation still returns a record, with its size, samples and texture id
    // filled in and the failure bit added to the requested flags. Callers therefore have to test
    // the flag, not the pointer.
    RenderSurfaceBase* failed = device.CreateRenderDepthSurface(MakeID(7), 64, 32, 4, 1, 2, 3, kSurfaceMemoryless);
    ASSERT_NE(nullptr, failed);
    EXPECT_EQ(kSurfaceMemoryless | kSurfaceCreateFailed, failed->flags);
    EXPECT_EQ(7u, failed->textureID.id);
    EXPECT_EQ(64, failed->width);
    EXPECT_EQ(32, failed->height);
    EXPECT_EQ(4, failed->samples);
    EXPECT_EQ(0, failed->isColor);
    EXPECT_EQ(0, failed->loadAction);  // no memoryless support
    EXPECT_EQ(0, failed->storeAction);
    device.DestroyRenderSurface(failed);

    device.platformCreationSucceeds = true;
    // With the capability on, a memoryless surface starts with load action 2 and store action 3;
    // the failed surface above, made before this line, kept 0 for both.
    GetGraphicsCaps().hasMemorylessRenderTargets = true;
    RenderSurfaceBase* memoryless = device.CreateRenderColorSurface(MakeID(8), 16, 16, 1, 1, 2, 8, kSurfaceMemoryless);
    EXPECT_EQ(kSurfaceMemoryless, memoryless->flags);
    EXPECT_EQ(1, memoryless->isColor);
    EXPECT_EQ(2, memoryless->loadAction);
    EXPECT_EQ(3, memoryless->storeAction);

    // Marks the very last device byte. Finding it in the clone shows that the copy covers the full
    // surfaceSize and not just the base record.
    reinterpret_cast<uint8_t*>(memoryless)[device.surfaceSize - 1] = 0x5C;
    RenderSurfaceBase* clone = device.CloneRenderSurface(MakeID(99), *memoryless);
    // The clone gets the new texture id while the source keeps 8; the other fields checked here
    // are copied.
    EXPECT_EQ(99u, clone->textureID.id);
    EXPECT_EQ(8u, memoryless->textureID.id);
    EXPECT_EQ(16, clone->width);
    EXPECT_EQ(kSurfaceMemoryless, clone->flags);
    EXPECT_EQ(2, clone->loadAction);
    EXPECT_EQ(0x5C, reinterpret_cast<uint8_t*>(clone)[device.surfaceSize - 1]);
    device.DestroyRenderSurface(clone);
    device.DestroyRenderSurface(memoryless);
    // The failed surface, the clone and the memoryless one make three, so a surface whose creation
    // failed is also handed to the platform for destruction.
    EXPECT_EQ(3, device.CountCalls("DestroyRenderSurfacePlatform"));
}

TEST(RenderSurfaces, FlipRectForSurfaceTurnsBackBufferAndUpsideDownRects)
{
    TestGfxDevice device(kGfxRendererMetal);
    RenderSurfaceBase* surface = device.AllocRenderSurface(true);
    surface->height = 100;
    struct Case
    {
        uint8_t backBuffer;
        int flags;
        RectInt in;
        RectInt expected;
    };
    // With a height of 100 the new y is 100 - y - height, so the first row gives 100 - 10 - 30 =
    // 60. In the fourth row 90 + 40 = 130 passes the edge: the flipped bottom of -30 is raised to
    // 0 and the height shrinks to 100 - 90 = 10. In the last row the edges 10 and -10 become 90
    // and 110, stored as y 90 with a positive height of 20.
    const Case cases[] = {
        {1, 0, {5, 10, 20, 30}, {5, 60, 20, 30}},
        {0, kSurfaceUpsideDown, {0, 0, 50, 100}, {0, 0, 50, 100}},
        {0, 0, {5, 10, 20, 30}, {5, 10, 20, 30}},         // an ordinary surface is left alone
        {1, 0, {0, 90, 10, 40}, {0, 0, 10, 10}},           // clipped at the bottom
        {1, 0, {0, 110, 10, 5}, {0, 0, 10, 0}},            // wholly outside
        {0, kSurfaceUpsideDown, {0, 10, 10, -20}, {0, 90, 10, 20}},  // a negative height
    };
    // One surface serves all rows, so both the back buffer mark and the flags are written each
    // time; either of them alone is enough to turn the rect.
    for (const Case& c : cases)
    {
        surface->isBackBuffer = c.backBuffer;
        surface->flags = c.flags;
        RectInt rect = c.in;
        FlipRectForSurface(surface, rect);
        EXPECT_EQ(c.expected.x, rect.x) << c.in.y;
        EXPECT_EQ(c.expected.y, rect.y) << c.in.y;
        EXPECT_EQ(c.expected.width, rect.width) << c.in.y;
        EXPECT_EQ(c.expected.height, rect.height) << c.in.y;
    }
    RectInt untouched = {1, 2, 3, 4};
    // Without a surface there is no height to flip against, and the rect stays as it is.
    FlipRectForSurface(nullptr, untouched);
    EXPECT_EQ(2, untouched.y);
    device.DeallocRenderSurface(surface);
}

TEST(RenderSurfaces, FitRectKeepingAspectCentresTheSourceShape)
{
    struct Case
    {
        int sw, sh, tw, th;
        RectInt expected;
    };
    // One side fills the target and the other is scaled with integer division, then centred. First
    // row: 1000 x 1080 / 1920 = 562 and (1000 - 562) / 2 = 219. The result isn't limited to the
    // target: for -1 x -10 the height is 100 x 10 = 1000 and y is (50 - 1000) / 2 = -475. The side
    // chosen in each row agrees with comparing sw x th with sh x tw, signs included.
    const Case cases[] = {
        {1920, 1080, 1000, 1000, {0, 219, 1000, 562}},  // wider: bars above and below
        {1080, 1920, 1000, 1000, {219, 0, 562, 1000}},  // taller: bars at the sides
        {4, 3, 8, 6, {0, 0, 8, 6}},
        {0, 0, 100, 50, {0, 25, 100, 0}},               // a division by 0 gives 0
        {-2, 0, 100, 50, {50, 0, 0, 50}},               // and on the other side
        {-1, -10, 100, 50, {0, -475, 100, 1000}},       // a division by -1 negates
        {-10, -1, 100, 50, {-200, 0, 500, 50}},
    };
    for (const Case& c : cases)
    {
        const RectInt rect = FitRectKeepingAspect(c.sw, c.sh, c.tw, c.th);
        EXPECT_EQ(c.expected.x, rect.x) << c.sw << "x" << c.sh;
        EXPECT_EQ(c.expected.y, rect.y) << c.sw << "x" << c.sh;
        EXPECT_EQ(c.expected.width, rect.width) << c.sw << "x" << c.sh;
        EXPECT_EQ(c.expected.height, rect.height) << c.sw << "x" << c.sh;
    }
}

TEST(RenderSurfaces, SetRenderTargetsRecordsTheTargetOrRefusesMixedKinds)
{
    TestGfxDevice device(kGfxRendererMetal);
    SurfaceSet set(device);
    RenderSurfaceBase* color = set.Make(true, 8, 8);
    RenderSurfaceBase* depth = set.Make(false, 8, 8);

    RenderTargetSetup good;
    good.color[0] = color;
    good.colorCount = 1;
    good.depth = depth;
    good.cubemapFace = 3;
    good.mipLevel = 2;
    good.depthSlice = 5;
    // Clears the flags that setup may have left, so the dirty state checked below comes from
    // SetRenderTargets.
    device.ClearDirtyFlags();
    device.SetRenderTargets(good);
    ASSERT_EQ(1u, device.renderTargetCalls.size());
    EXPECT_EQ(3, device.GetRenderState().activeCubeFace);
    EXPECT_EQ(2, device.GetRenderState().activeMipLevel);
    EXPECT_EQ(5, device.GetRenderState().activeDepthSlice);
    EXPECT_TRUE(device.GetRenderState().renderStateDirty);

    struct Case
    {
        RenderSurfaceBase* color;
        RenderSurfaceBase* depth;
        int colorCount;
        const char* message;
    };
    // The second row has a valid color target, so it gets as far as the depth check. The third
    // fails on the count of 9 alone.
    const Case cases[] = {
        {depth, nullptr, 1, "SetRenderTargets: Cannot set a depth surface as a color render target"},
        {color, color, 1, "SetRenderTargets: Cannot set a color surface as a depth render target"},
        {color, nullptr, 9, "SetRenderTargets: Color surface count out of range"},
    };
    for (const Case& c : cases)
    {
        RenderTargetSetup bad;
        bad.color[0] = c.color;
        bad.colorCount = c.colorCount;
        bad.depth = c.depth;
        // Differs from the accepted 3, 2 and 5, so a refused setup that still wrote its face, mip
        // or slice would show up below.
        bad.cubemapFace = 1;
        bad.mipLevel = 1;
        bad.depthSlice = 1;
        GfxLogCapture log;
        device.SetRenderTargets(bad);
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        EXPECT_EQ(1u, device.renderTargetCalls.size()) << c.message;
        EXPECT_EQ(3, device.GetRenderState().activeCubeFace) << c.message;
        EXPECT_EQ(2, device.GetRenderState().activeMipLevel) << c.message;
        EXPECT_EQ(5, device.GetRenderState().activeDepthSlice) << c.message;
    }
}

TEST(RenderPasses, BeginRenderPassChecksInOrder)
{
    TestGfxDevice device(kGfxRendererOpenGLES3x);
    SurfaceSet set(device);
    RenderSurfaceBase* color = set.Make(true, 64, 32);
    RenderSurfaceBase* wide = set.Make(true, 128, 32);
    RenderSurfaceBase* msaa = set.Make(true, 64, 32, 4);
    RenderSurfaceBase* depth = set.Make(false, 64, 32);
    // Surfaces with no width are left out of the comparison of attachment sizes; the two accepted
    // rows at the end of the table depend on this.
    RenderSurfaceBase* empty = set.Make(true, 0, 0);
    RenderSurfaceBase* zeroWidth = set.Make(true, 0, 16);

    struct Case
    {
        const char* name;
        std::vector<RenderPassAttachment> attachments;
        std::vector<RenderPassSubpass> subpasses;
        int depthAttachment;
        const char* message;  // null: accepted
    };
    // A row is built to pass the checks that come before the one it names: the "samples" row has
    // equal sizes of 64x32 and differs only in 1 against 4 samples. The "null" row shows that an
    // attachment is checked even when no subpass uses it. In the "0 x 0 first" row the empty
    // surface doesn't set the size that the 64x32 ones must match.
    const Case cases[] = {
        {"none", {}, {Subpass({})}, -1, "BeginRenderPass: No attachments specified"},
        {"no subpass", {Attach(color, 0, 0)}, {}, -1, "BeginRenderPass: No subpasses specified"},
        {"null", {Attach(color, 0, 0), Attach(nullptr, 0, 0)}, {Subpass({0})}, -1, "BeginRenderPass: Attachment surface == NULL"},
        {"size", {Attach(color, 0, 0), Attach(wide, 0, 0)}, {Subpass({0, 1})}, -1, "BeginRenderPass: Attachment resolutions must match: (64x32) vs (128x32) in attachment 1"},
        {"samples", {Attach(color, 0, 0), Attach(msaa, 0, 0)}, {Subpass({0, 1})}, -1, "BeginRenderPass: Attachment AA sample counts must match"},
        {"colour as depth", {Attach(color, 0, 0)}, {Subpass({})}, 0, "BeginRenderPass: Cannot use color surface as depth attachment"},
        {"depth as colour", {Attach(color, 0, 0), Attach(depth, 0, 0)}, {Subpass({0, 1})}, -1, "BeginRenderPass: Cannot use depth surface as color attachment"},
        {"depth index", {Attach(color, 0, 0)}, {Subpass({0})}, 1, "BeginRenderPass: Depth attachment index out of range"},
        {"colour index", {Attach(color, 0, 0)}, {Subpass({0, 1})}, -1, "BeginRenderPass: Subpass attachment index out of range"},
        {"input index", {Attach(color, 0, 0)}, {Subpass({0}, {-1})}, -1, "BeginRenderPass: Subpass attachment index out of range"},
        {"nine colours", {Attach(color, 0, 0)}, {Subpass({0, 0, 0, 0, 0, 0, 0, 0, 0})}, -1, "BeginRenderPass: Too many attachments in a subpass"},
        {"0 x 0 first", {Attach(empty, 0, 0), Attach(color, 0, 0), Attach(depth, 0, 0)}, {Subpass({0, 1})}, 2, nullptr},
        {"width 0 skipped", {Attach(color, 0, 0), Attach(zeroWidth, 0, 0)}, {Subpass({0, 1})}, -1, nullptr},
    };
    for (const Case& c : cases)
    {
        RenderPassSetup setup;
        setup.attachments = c.attachments;
        setup.subpasses = c.subpasses;
        setup.depthAttachment = c.depthAttachment;
        device.renderTargetCalls.clear();
        GfxLogCapture log;
        device.BeginRenderPass(setup);
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message)) << c.name << ": " << log.Text();
            // A refused pass is never entered, so no EndRenderPass is due and the next row starts
            // clean.
            EXPECT_EQ(-1, device.GetCurrentSubpass()) << c.name;
            EXPECT_TRUE(device.renderTargetCalls.empty()) << c.name;
        }
        else
        {
            EXPECT_EQ("", log.Text()) << c.name;
            EXPECT_EQ(0, device.GetCurrentSubpass()) << c.name;
            EXPECT_EQ(1u, device.renderTargetCalls.size()) << c.name;
            // Leaves the pass so that the following row can begin its own and a later check for -1
            // holds.
            device.EndRenderPass();
        }
    }
}

TEST(RenderPasses, EmulationGivesEachSubpassItsLoadStoreActionsAndInputs)
{
    TestGfxDevice device(kGfxRendererOpenGLES3x);
    GfxDeviceServices services;
    services.setGlobalTextureByID = &RecordGlobalTexture;
    InstallGfxDeviceServices(services);
    s_GlobalTextures.clear();
    SurfaceSet set(device);
    RenderSurfaceBase* gbuffer = set.Make(true, 32, 32, 1, 11);
    RenderSurfaceBase* lit = set.Make(true, 32, 32, 1, 12);
    RenderSurfaceBase* depth = set.Make(false, 32, 32, 1, 13);

    RenderPassSetup setup;
    RenderPassAttachment a0 = Attach(gbuffer, 1, 3);  // clear, don't care; read by subpass 1
    a0.clearColor[0] = 0.25f;
    // Packs cubemap face -1, mip 2 and slice 7 into one word; the same three values are expected
    // in the first target setup.
    a0.targetWord = RenderPassAttachment::PackTarget(-1, 2, 7);
    RenderPassAttachment a1 = Attach(lit, 1, 3);      // written in 0 and 1, never read
    a1.clearColor[1] = 0.5f;
    RenderPassAttachment a2 = Attach(depth, 1, 3);
    // For the depth attachment the first color component carries the clear depth, which arrives as
    // 0.75 in the clear call.
    a2.clearColor[0] = 0.75f;
    a2.clearStencil = 9;
    setup.attachments = {a0, a1, a2};
    // Subpass 0 writes attachments 0 and 1; subpass 1 writes 1 again and reads 0 as an input. The
    // store actions expected below follow from this later use.
    setup.subpasses = {Subpass({0, 1}), Subpass({1}, {0}, 1)};
    setup.depthAttachment = 2;

    device.BeginRenderPass(setup);
    ASSERT_EQ(1u, device.renderTargetCalls.size());
    const RenderTargetSetup& first = device.renderTargetCalls[0];
    EXPECT_EQ(2, first.colorCount);
    EXPECT_EQ(0x20u, first.flags);
    EXPECT_EQ(gbuffer, first.color[0]);
    EXPECT_EQ(1, first.colorLoadAction[0]);
    EXPECT_EQ(0, first.colorStoreAction[0]);  // read as input later: never don't care
    EXPECT_EQ(1, first.colorLoadAction[1]);
    EXPECT_EQ(0, first.colorStoreAction[1]);  // written again in subpass 1
    EXPECT_EQ(2, first.mipLevel);
    EXPECT_EQ(-1, first.cubemapFace);
    EXPECT_EQ(7, first.depthSlice);
    EXPECT_EQ(depth, first.depth);
    EXPECT_EQ(1, first.depthLoadAction);
    // Depth is bound in both subpasses, so its contents have to survive the first one; the
    // declared 3 takes effect only in the last.
    EXPECT_EQ(0, first.depthStoreAction);
    ASSERT_EQ(1u, device.clearCalls.size());
    EXPECT_EQ(7, device.clearCalls[0].flags);
    // All attachments share a single clear call. The first color attachment set only component 0,
    // so 0.5 in component 1 identifies the second one as the source.
    EXPECT_EQ(0.5f, device.clearCalls[0].color[1]);  // the last clearing attachment's colour
    EXPECT_EQ(0.75f, device.clearCalls[0].depth);
    EXPECT_EQ(9u, device.clearCalls[0].stencil);
    EXPECT_TRUE(s_GlobalTextures.empty());

    device.NextSubPass();
    ASSERT_EQ(2u, device.renderTargetCalls.size());
    const RenderTargetSetup& second = device.renderTargetCalls[1];
    EXPECT_EQ(1, second.colorCount);
    EXPECT_EQ(0x60u, second.flags);
    EXPECT_EQ(lit, second.color[0]);
    // The declared clear belongs to the first use. Loading with 1 again here would wipe what
    // subpass 0 wrote, so the action turns to 0, and the count of clear calls stays at one.
    EXPECT_EQ(0, second.colorLoadAction[0]);
    EXPECT_EQ(3, second.colorStoreAction[0]);
    EXPECT_EQ(0, second.depthLoadAction);
    EXPECT_EQ(3, second.depthStoreAction);
    EXPECT_EQ(1u, device.clearCalls.size());
    ASSERT_EQ(1u, s_GlobalTextures.size());
    // The input reaches shaders as a global texture: the name ending in 0 receives texture id 11,
    // that of the attachment subpass 0 has written. Nothing was published before this, as no input
    // was declared for subpass 0.
    EXPECT_EQ(ShaderPropertyNameToID("_VeltoFBInput0"), s_GlobalTextures[0].nameID);
    EXPECT_EQ(11, s_GlobalTextures[0].textureID);

    {
        GfxLogCapture log;
        device.NextSubPass();
        EXPECT_TRUE(log.Contains("NextSubPass: Already at the last subpass"));
        // The index still moves past the last subpass, to 2, but no targets are set. EndRenderPass
        // is still valid from here.
        EXPECT_EQ(2, device.GetCurrentSubpass());
        EXPECT_EQ(2u, device.renderTargetCalls.size());
    }
    device.EndRenderPass();
    EXPECT_EQ(-1, device.GetCurrentSubpass());

    GfxLogCapture log;
    // Both calls outside a pass are expected to log and return, not to disturb the device.
    device.NextSubPass();
    device.EndRenderPass();
    EXPECT_TRUE(log.Contains("NextSubPass: Not inside a renderpass"));
    EXPECT_TRUE(log.Contains("EndRenderPass: Not inside a renderpass"));
}

TEST(RenderPasses, EndRenderPassResolvesAntialiasedAttachments)
{
    TestGfxDevice device(kGfxRendererOpenGLES3x);
    SurfaceSet set(device);
    RenderSurfaceBase* msaaColor = set.Make(true, 16, 16, 4, 21);
    RenderSurfaceBase* msaaDepth = set.Make(false, 16, 16, 4, 22);
    RenderSurfaceBase* noTarget = set.Make(true, 16, 16, 4, 23);
    // The empty size keeps this surface out of the matching of sample counts; otherwise 1 against
    // 4 samples would refuse the pass before the resolve check could be reached.
    RenderSurfaceBase* single = set.Make(true, 0, 0, 1, 24);
    RenderSurfaceBase* colorTarget = set.Make(true, 16, 16, 1, 31);
    RenderSurfaceBase* depthTarget = set.Make(false, 16, 16, 1, 32);
    msaaColor->resolveSurface = colorTarget;
    msaaDepth->resolveSurface = depthTarget;
    single->resolveSurface = colorTarget;

    RenderPassSetup setup;
    // The fifth entry repeats the first surface with store action 0. It must not resolve, or
    // "color 21 31" would appear twice. The fourth is in no subpass, yet its error is expected, so
    // the end of the pass goes through the attachments and not just those a subpass uses.
    setup.attachments = {Attach(msaaColor, 0, 1), Attach(msaaDepth, 0, 2), Attach(noTarget, 0, 2), Attach(single, 0, 1), Attach(msaaColor, 0, 0)};
    setup.subpasses = {Subpass({0, 2})};
    setup.depthAttachment = 1;
    GfxLogCapture log;
    device.BeginRenderPass(setup);
    device.EndRenderPass();
    // An entry reads kind, source texture id, target texture id. The two faulty attachments add
    // none, and their errors don't stop the valid resolves.
    EXPECT_EQ((std::vector<std::string>{"color 21 31", "depth 22 32"}), device.resolves);
    EXPECT_TRUE(log.Contains("Error: Attempting to resolve render surface with no resolve target specified."));
    EXPECT_TRUE(log.Contains("Error: Attempting to resolve a render surface that isn't antialiased."));
    EXPECT_EQ(-1, device.GetCurrentSubpass());
}
