// Pass application on a recording device: the order in which a pass's states reach the device, and
// grab passes through a camera render's grab cache and without one, with the camera and the
// temporary render textures played by doubles behind the layer's service record.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderAsset/GrabPassCache.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetServices.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"

namespace pass_application_tests
{
    // Records the state, program and grab calls a pass makes.
    class PassRecordingDevice : public TestGfxDevice
    {
    public:
        PassRecordingDevice() : TestGfxDevice(kGfxRendererOpenGLES3x) {}
        // A pass's own states: one handle per kind.
        const DeviceBlendState* CreateBlendState(const GfxBlendState&) override { return reinterpret_cast<const DeviceBlendState*>(&made[0]); }
        // The handles are addresses of separate bytes in made, so blend, depth, stencil and raster
        // handles differ from one another and from null. They are compared and never followed. The
        // descriptor passed in is ignored, so two passes with different states would get the same
        // handle here.
        const DeviceDepthState* CreateDepthState(GfxDepthState) override { return reinterpret_cast<const DeviceDepthState*>(&made[1]); }
        const DeviceStencilState* CreateStencilState(const GfxStencilState&) override { return reinterpret_cast<const DeviceStencilState*>(&made[2]); }
        const DeviceRasterState* CreateRasterState(const GfxRasterState&) override { return reinterpret_cast<const DeviceRasterState*>(&made[3]); }
        // Each setter keeps two records: a word in calls, which gives the order of binding, and
        // the handle in bound, which gives what ended up bound. A test can clear calls between
        // applications without losing the bound handles.
        void SetBlendState(const DeviceBlendState* state) override
        {
            calls.push_back("blend");
            bound.blend = state;
        }
        void SetDepthState(const DeviceDepthState* state) override
        {
            calls.push_back("depth");
            bound.depth = state;
        }
        void SetRasterState(const DeviceRasterState* state) override
        {
            calls.push_back("raster");
            bound.raster = state;
        }
        // The reference goes into the recorded text, so that comparing the call list also checks
        // its value: "stencil 3" and "stencil 42" are different calls.
        void SetStencilState(const DeviceStencilState* state, int ref) override
        {
            calls.push_back("stencil " + std::to_string(ref));
            bound.stencil = state;
        }
        // A change of the reference alone has its own word and leaves bound.stencil as it was,
        // which lets a test tell it from a full stencil bind.
        void SetStencilRefOnly(int ref) override { calls.push_back("ref " + std::to_string(ref)); }
        void SetShadersThreadable(GpuProgram* const*, const GpuProgramParameters* const*, const uint8_t* const*) override { calls.push_back("shaders"); }
        // Grabs go into their own list rather than into calls, so a test can count copies and
        // check rectangles apart from the order of states. The second surface is ignored.
        void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase*, int x, int y, int w, int h) override
        {
            grabs.push_back(GrabCall{color, x, y, w, h});
        }
        struct GrabCall
        {
            RenderSurfaceBase* surface;
            int x, y, w, h;
        };
        // The list grows for the life of the device and nothing here clears it, so the counts that
        // tests expect are running totals.
        std::vector<GrabCall> grabs;
        // The states last bound.
        Prism::StateVariant bound;
        char made[4] = {};
    };

    // A texture the sheets bind by id.
    class PoolTexture : public ShaderTextureSource
    {
    public:
        // TakeTexture fills these in before the texture is handed out. The size has to be set
        // before the texel size is asked for, since that divides by it: a width of 64 gives
        // 0.015625.
        int32_t id = 0, width = 0, height = 0;
        int32_t GetOwnTextureID() const override { return id; }
        int32_t GetSamplingTextureID() const override { return id; }
        int32_t GetDimension() const override { return 2; }
        int32_t GetGPUWidth() const override { return width; }
        int32_t GetGPUHeight() const override { return height; }
        int32_t GetDataWidth() const override { return width; }
        int32_t GetDataHeight() const override { return height; }
        float GetTexelSizeX() const override { return 1.0f / float(width); }
        float GetTexelSizeY() const override { return 1.0f / float(height); }
        Vector4f GetHDRDecodeValues(bool) const override { return Vector4f(1, 1, 0, 0); }
    };

    // The temporary texture pool: every texture handed out, and those in use.
    struct PooledGrabTexture
    {
        // The texture and surface pointers in grab refer to the neighbouring members of the same
        // record, so a record must stay at one address for as long as anyone holds the grab.
        GrabTexture grab;
        PoolTexture texture;
        RenderSurfaceBase surface{};
        GrabTextureDescriptor descriptor;
        // True from the start because a record is created at the moment it is handed out.
        // ReturnTexture clears it and nothing sets it again, so a returned record is never handed
        // out a second time.
        bool inUse = true;
    };
    // Holding the records through pointers keeps their addresses fixed while the vector grows. The
    // size of the vector is the number of textures ever taken in the test, returned ones included.
    std::vector<std::unique_ptr<PooledGrabTexture>> s_Pool;
    bool s_CameraRenders = true;
    GrabTargetDescription s_Camera;

    // The description is written even when the answer is false, so the code under test has to go
    // by the returned value and not by what is in out.
    bool CurrentTarget(GrabTargetDescription& out)
    {
        out = s_Camera;
        return s_CameraRenders;
    }
    // Makes a new record for each request, however many have been returned, so a test sees each
    // request as one more entry in s_Pool. Reuse of a texture therefore shows as a pool that did
    // not grow.
    GrabTexture* TakeTexture(const GrabTextureDescriptor& descriptor)
    {
        s_Pool.push_back(std::make_unique<PooledGrabTexture>());
        PooledGrabTexture& pooled = *s_Pool.back();
        pooled.descriptor = descriptor;
        // The record is already in the pool here, so the first id is 501 and the second 502. No id
        // is 0, which BoundTexture uses for "nothing bound".
        pooled.texture.id = 500 + int32_t(s_Pool.size());
        // The requested size is given both to the texture, which reports it to the sheets, and to
        // the grab record. The two must agree.
        pooled.texture.width = pooled.grab.width = descriptor.width;
        pooled.texture.height = pooled.grab.height = descriptor.height;
        pooled.grab.texture = &pooled.texture;
        pooled.grab.colorSurface = &pooled.surface;
        return &pooled.grab;
    }
    // Finds the record by the address of its grab and marks it as returned, but keeps it in the
    // pool, so ids and pointers taken earlier can still be compared. A pointer that is not in the
    // pool changes nothing.
    void ReturnTexture(GrabTexture* texture)
    {
        for (auto& pooled : s_Pool)
            if (&pooled->grab == texture)
                pooled->inUse = false;
    }
    int TexturesInUse()
    {
        int count = 0;
        for (auto& pooled : s_Pool)
            count += pooled->inUse ? 1 : 0;
        return count;
    }

    // The texture id a sheet binds under the name (0: none).
    int32_t BoundTexture(const ShaderPropertySheet& sheet, const char* name)
    {
        // The sheet answers with a byte offset into its value buffer, or a negative number when
        // the name has no texture property. The sign must be checked before the offset is added to
        // the buffer's address.
        const int offset = sheet.FindTextureProperty(ShaderPropertyNameToID(name));
        return offset < 0 ? 0 : reinterpret_cast<const ShaderTextureRecord*>(sheet.GetValueBytes() + offset)->textureID;
    }

    class PassApplicationTest : public ::testing::Test
    {
    protected:
        // Rebuilds the globals that passes reach without being handed them: the property names,
        // the global pass context, the device and the service record. The pool and the camera are
        // reset too, as they are namespace variables that would otherwise carry over from the test
        // before.
        void SetUp() override
        {
            CleanupShaderPropertyNames();
            InitializeShaderPropertyNames();
            CreateGlobalPassContext();
            SetGfxDeviceForTests(&device);
            s_Pool.clear();
            s_CameraRenders = true;
            s_Camera = GrabTargetDescription();
            // Entries 2 and 3 are the width and height, and the origin keeps its default. An
            // unclamped grab of this camera is therefore 64 x 32 pixels.
            s_Camera.pixelRect[2] = 64;
            s_Camera.pixelRect[3] = 32;
            ShaderAssetServices services;
            services.getCurrentGrabTarget = &CurrentTarget;
            services.getTemporaryGrabTexture = &TakeTexture;
            services.releaseTemporaryGrabTexture = &ReturnTexture;
            InstallShaderAssetServices(services);
        }
        void TearDown() override
        {
            // This has to come first. Releasing hands the textures back through ReturnTexture,
            // which needs the services still installed and the pool records still alive; clearing
            // the pool earlier would leave the held grab pointers dangling.
            ReleaseGrabTextures();
            ResetShaderAssetServices();
            SetGfxDeviceForTests(nullptr);
            DestroyGlobalPassContext();
            s_Pool.clear();
        }
        // A grab pass; a null name grabs into "_GrabTexture".
        std::unique_ptr<Prism::Pass, void (*)(Prism::Pass*)> GrabPass(const char* name)
        {
            Prism::Pass* pass = VELTO_NEW(Prism::Pass, kMemShader, Prism::kPassKindGrab);
            if (name != nullptr)
                pass->m_GrabTextureName.Init(name);
            // The deleter calls Release instead of delete, because the pass was made with
            // VELTO_NEW and gives itself up through its own Release.
            return {pass, [](Prism::Pass* p) { p->Release(); }};
        }

        PassRecordingDevice device;
    };
}
using namespace pass_application_tests;

// A pass without a vertex program returns -1, yet its states are bound all the same. That lets the
// test look at the order of the calls without building any program.
TEST_F(PassApplicationTest, StatesReachTheDeviceAsBlendDepthRasterThenStencilOrOnlyItsReference)
{
    Prism::Pass pass(Prism::kPassKindNormal);
    pass.m_State.m_StencilRef.value = 3.0f;
    ShaderPassContext context;
    context.CopyFrom(*GetGlobalPassContext());
    // The counter is read beforehand and compared as a difference, so the result does not depend
    // on what the device counted earlier. Both applications count, although both return -1.
    const int before = device.GetFrameStats().setPassCalls;
    EXPECT_EQ(-1, pass.ApplyPass(0, nullptr, context, nullptr, nullptr, nullptr, nullptr));  // no vertex program
    EXPECT_EQ((std::vector<std::string>{"shaders", "blend", "depth", "raster", "stencil 3"}), device.calls);

    device.calls.clear();
    // With this flag off, the stencil state is not sent and the reference travels alone. Mask 8
    // selects the stencil part of the block, so the reference sent is 9 from the block and not 3
    // from the pass.
    context.setStencilState = false;
    RenderStateOverride replaced;
    replaced.mask = 8;
    replaced.stencilRef = 9;
    EXPECT_EQ(-1, pass.ApplyPass(0, nullptr, context, nullptr, nullptr, nullptr, &replaced));
    EXPECT_EQ((std::vector<std::string>{"shaders", "blend", "depth", "raster", "ref 9"}), device.calls);
    EXPECT_EQ(before + 2, device.GetFrameStats().setPassCalls);
}

namespace pass_application_tests
{
    // Distinct handles that stand for device states; they are only compared, never used.
    struct OverrideHandles
    {
        // Bytes 0 to 3 stand for a pass's own states and 4 to 7 for the replacements, so a handle
        // from one group can never equal one from the other.
        char storage[8] = {};
        template<class State>
        const State* Handle(int i) const { return reinterpret_cast<const State*>(&storage[i]); }
        Prism::StateVariant PassStates() const
        {
            Prism::StateVariant states;
            // An arbitrary value that lets the test notice if applying an override changes the
            // key.
            states.key = 77;
            states.blend = Handle<DeviceBlendState>(0);
            states.depth = Handle<DeviceDepthState>(1);
            states.raster = Handle<DeviceRasterState>(2);
            states.stencil = Handle<DeviceStencilState>(3);
            return states;
        }
        // Fills in every handle and the reference whatever the mask is, so the mask alone decides
        // what gets replaced. A part taken without its bit would show up as a handle from bytes 4
        // to 7.
        RenderStateOverride Override(uint32_t mask) const
        {
            RenderStateOverride block;
            block.blend = Handle<DeviceBlendState>(4);
            block.depth = Handle<DeviceDepthState>(5);
            block.raster = Handle<DeviceRasterState>(6);
            block.stencil = Handle<DeviceStencilState>(7);
            block.stencilRef = 42;
            block.mask = mask;
            return block;
        }
    };
}

TEST(RenderStateOverride, TheMaskReplacesBlendRasterDepthAndStencilWithItsReference)
{
    const OverrideHandles handles;
    struct Case
    {
        uint32_t mask;
        bool blend, depth, raster, stencil;
    };
    // Bit 0 blend, bit 1 raster, bit 2 depth, bit 3 the stencil state with its reference; the bit order
    // differs from the field order, and higher bits change nothing.
    const Case cases[] = {
        {0, false, false, false, false},   {1, true, false, false, false},   {2, false, false, true, false},
        {4, false, true, false, false},    {8, false, false, false, true},   {15, true, true, true, true},
        {0x80000000u, false, false, false, false}, {0xFFFFFFF2u, false, false, true, false},
    };
    for (const Case& c : cases)
    {
        // The override edits the states and the reference in place, so both are made afresh for
        // each case. The expected values come from a second, untouched copy.
        Prism::StateVariant states = handles.PassStates();
        int stencilRef = 3;
        const RenderStateOverride block = handles.Override(c.mask);
        ApplyRenderStateOverride(block, states, stencilRef);
        const Prism::StateVariant own = handles.PassStates();
        EXPECT_EQ(77u, states.key) << c.mask;
        EXPECT_EQ(c.blend ? block.blend : own.blend, states.blend) << c.mask;
        EXPECT_EQ(c.depth ? block.depth : own.depth, states.depth) << c.mask;
        EXPECT_EQ(c.raster ? block.raster : own.raster, states.raster) << c.mask;
        EXPECT_EQ(c.stencil ? block.stencil : own.stencil, states.stencil) << c.mask;
        // The reference follows the same bit as the stencil state: 42 from the block when bit 3 is
        // set, otherwise the 3 it started with. For 0xFFFFFFF2 the low four bits are 2, so the
        // raster state changes and the reference stays 3.
        EXPECT_EQ(c.stencil ? 42 : 3, stencilRef) << c.mask;
    }
}

TEST_F(PassApplicationTest, TheOverriddenStatesAreTheOnesBoundOnTheDevice)
{
    Prism::Pass pass(Prism::kPassKindNormal);
    pass.m_State.m_StencilRef.value = 3.0f;
    ShaderPassContext context;
    context.CopyFrom(*GetGlobalPassContext());
    EXPECT_EQ(-1, pass.ApplyPass(0, nullptr, context, nullptr, nullptr, nullptr, nullptr));
    // A copy, because the next application overwrites device.bound. The null checks below matter:
    // if nothing had been bound, the later comparisons with own could hold by accident.
    const Prism::StateVariant own = device.bound;
    ASSERT_NE(nullptr, own.blend);
    ASSERT_NE(nullptr, own.depth);
    ASSERT_NE(nullptr, own.raster);
    ASSERT_NE(nullptr, own.stencil);

    const OverrideHandles handles;
    // Mask 4 is bit 2, the depth state alone. All four states are still sent, in the usual order,
    // with the pass's own reference 3.
    const RenderStateOverride depthOnly = handles.Override(4);
    device.calls.clear();
    EXPECT_EQ(-1, pass.ApplyPass(0, nullptr, context, nullptr, nullptr, nullptr, &depthOnly));
    EXPECT_EQ((std::vector<std::string>{"shaders", "blend", "depth", "raster", "stencil 3"}), device.calls);
    EXPECT_EQ(own.blend, device.bound.blend);
    EXPECT_EQ(depthOnly.depth, device.bound.depth);
    EXPECT_EQ(own.raster, device.bound.raster);
    EXPECT_EQ(own.stencil, device.bound.stencil);

    const RenderStateOverride all = handles.Override(15);
    device.calls.clear();
    EXPECT_EQ(-1, pass.ApplyPass(0, nullptr, context, nullptr, nullptr, nullptr, &all));
    EXPECT_EQ((std::vector<std::string>{"shaders", "blend", "depth", "raster", "stencil 42"}), device.calls);
    EXPECT_EQ(all.blend, device.bound.blend);
    EXPECT_EQ(all.depth, device.bound.depth);
    EXPECT_EQ(all.raster, device.bound.raster);
    EXPECT_EQ(all.stencil, device.bound.stencil);

    // Without a block the pass's own states are bound again.
    EXPECT_EQ(-1, pass.ApplyPass(0, nullptr, context, nullptr, nullptr, nullptr, nullptr));
    // The pass was last applied with all four parts replaced. Getting its own handles back shows
    // that an override works on a copy and leaves nothing behind in the pass.
    EXPECT_EQ(own.blend, device.bound.blend);
    EXPECT_EQ(own.depth, device.bound.depth);
    EXPECT_EQ(own.raster, device.bound.raster);
    EXPECT_EQ(own.stencil, device.bound.stencil);
}

TEST_F(PassApplicationTest, UnnamedGrabsCopyAtEveryPassAndNamedOnesOncePerCameraRender)
{
    auto unnamedA = GrabPass(nullptr), unnamedB = GrabPass(nullptr);
    auto namedA = GrabPass("_Refraction"), namedB = GrabPass("_Refraction");
    GrabPassCache cache(kMemShader);
    for (Prism::Pass* pass : {unnamedA.get(), unnamedB.get(), namedA.get(), namedB.get()})
        ASSERT_TRUE(cache.Prepare(*pass, s_Camera));
    // Four passes give two entries and two textures, because an entry belongs to a texture name:
    // both unnamed passes share "_GrabTexture" and both named ones share "_Refraction". Preparing
    // copies nothing yet.
    EXPECT_EQ(2u, cache.GetEntryCount());
    EXPECT_EQ(2u, s_Pool.size());
    // Prepared textures are published in the global sheet.
    EXPECT_NE(0, BoundTexture(GetGlobalPassContext()->properties, "_GrabTexture"));
    EXPECT_NE(0, BoundTexture(GetGlobalPassContext()->properties, "_Refraction"));

    ShaderPassContext context;
    Prism::SubProgram* programs[kShaderStageSlotCount];
    // Any non-null address will do; it is never followed. It makes the check after the call
    // meaningful, since the null found there must have been written by ApplyPass.
    programs[kShaderStageVertex] = reinterpret_cast<Prism::SubProgram*>(&context);
    EXPECT_EQ(-1, unnamedA->ApplyPass(0, nullptr, context, nullptr, &cache, programs, nullptr));
    EXPECT_EQ(nullptr, programs[kShaderStageVertex]);
    EXPECT_EQ(-1, unnamedB->ApplyPass(0, nullptr, context, nullptr, &cache, nullptr, nullptr));
    // The running count goes 2 after the two unnamed passes and 3 after the two named ones, since
    // the second "_Refraction" pass finds that its copy has been made.
    EXPECT_EQ(2u, device.grabs.size());
    EXPECT_EQ(-1, namedA->ApplyPass(0, nullptr, context, nullptr, &cache, nullptr, nullptr));
    EXPECT_EQ(-1, namedB->ApplyPass(0, nullptr, context, nullptr, &cache, nullptr, nullptr));
    EXPECT_EQ(3u, device.grabs.size());
    // The last copy must have gone into the surface that the cache prepared for the name. The
    // checks after it show that the passes also put the same textures into the context's own
    // sheet.
    EXPECT_EQ(cache.Find(ShaderPropertyNameToID("_Refraction"))->surface, device.grabs.back().surface);
    EXPECT_EQ(BoundTexture(GetGlobalPassContext()->properties, "_Refraction"), BoundTexture(context.properties, "_Refraction"));
    EXPECT_EQ(BoundTexture(GetGlobalPassContext()->properties, "_GrabTexture"), BoundTexture(context.properties, "_GrabTexture"));

    // The next camera render of the frame reuses the named texture but grabs it once again.
    cache.Clear();
    // Clearing drops the entries but does not return the textures, so preparing "_Refraction"
    // again leaves the pool at two. The entry's flags equal the reuse flag alone, and the next
    // application copies again, bringing the total from 3 to 4.
    EXPECT_EQ(0u, cache.GetEntryCount());
    ASSERT_TRUE(cache.Prepare(*namedA, s_Camera));
    EXPECT_EQ(2u, s_Pool.size());
    EXPECT_EQ(uint32_t(GrabPassCache::kEntryReusedTexture), cache.Find(ShaderPropertyNameToID("_Refraction"))->flags);
    EXPECT_EQ(-1, namedA->ApplyPass(0, nullptr, context, nullptr, &cache, nullptr, nullptr));
    EXPECT_EQ(4u, device.grabs.size());

    ReleaseGrabTextures();
    EXPECT_EQ(0, TexturesInUse());
}

TEST_F(PassApplicationTest, TheGrabRectangleIsClampedToTheTexture)
{
    // The camera's texture is 40 x 30 but its pixel rectangle starts left of and below the target.
    auto pass = GrabPass("_Clamped");
    GrabPassCache cache(kMemShader);
    GrabTargetDescription camera = s_Camera;
    // The rectangle is x, y, width, height. Of 50 columns, 8 lie left of zero, which leaves 42; of
    // 20 rows, 4.4 lie below zero, which leaves 15.6, or 16 in whole pixels. The origin moves to
    // 0, 0.
    camera.pixelRect[0] = -8;
    camera.pixelRect[1] = -4.4f;
    camera.pixelRect[2] = 50;
    camera.pixelRect[3] = 20;
    ASSERT_TRUE(cache.Prepare(*pass, camera));
    const GrabPassCache::Entry* entry = cache.Find(ShaderPropertyNameToID("_Clamped"));
    ASSERT_NE(nullptr, entry);
    // The texture is the rounded rectangle (50 x 20); the rectangle loses what lies outside it.
    EXPECT_EQ((std::vector<int>{0, 0, 42, 16}), (std::vector<int>{entry->rect[0], entry->rect[1], entry->rect[2], entry->rect[3]}));

    // A render texture target grabs all of it, up to the texture's size.
    GrabPassCache second(kMemShader);
    // Named textures are kept for reuse beyond one cache, so the 50 x 20 texture held for
    // "_Clamped" is let go before the same name is prepared with another size.
    ReleaseGrabTextures();
    camera.renderTexture = true;
    // The pixel rectangle with its negative origin is still set, but a render texture target goes
    // by these two sizes, so the result is 0, 0, 24, 12.
    camera.textureWidth = 24;
    camera.textureHeight = 12;
    ASSERT_TRUE(second.Prepare(*pass, camera));
    entry = second.Find(ShaderPropertyNameToID("_Clamped"));
    EXPECT_EQ((std::vector<int>{0, 0, 24, 12}), (std::vector<int>{entry->rect[0], entry->rect[1], entry->rect[2], entry->rect[3]}));

    // No texture to be had: nothing is prepared.
    ShaderAssetServices services = GetShaderAssetServices();
    // One entry of the installed record is replaced and the others are kept. TearDown resets the
    // whole record, so the change does not reach the next test.
    services.getTemporaryGrabTexture = nullptr;
    InstallShaderAssetServices(services);
    GrabPassCache third(kMemShader);
    // An unnamed pass is used because nothing has been prepared under the default name in this
    // test, so there is no held texture to fall back on. The temporary pass lives until the end of
    // the full expression, which covers the call.
    EXPECT_FALSE(third.Prepare(*GrabPass(nullptr), camera));
    EXPECT_EQ(0u, third.GetEntryCount());
}

TEST_F(PassApplicationTest, GrabbingWithoutACacheNeedsACameraAndReusesNamedTexturesWithinTheFrame)
{
    auto unnamed = GrabPass(nullptr), named = GrabPass("_Behind");
    ShaderPassContext context;
    // CurrentTarget now answers false. The pass must then take no texture, copy nothing and bind
    // nothing, and still return -1.
    s_CameraRenders = false;
    EXPECT_EQ(-1, unnamed->ApplyPass(0, nullptr, context, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(device.grabs.empty());
    EXPECT_TRUE(s_Pool.empty());
    EXPECT_EQ(0, BoundTexture(context.properties, "_GrabTexture"));

    s_CameraRenders = true;
    EXPECT_EQ(-1, unnamed->ApplyPass(0, nullptr, context, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(-1, unnamed->ApplyPass(0, nullptr, context, nullptr, nullptr, nullptr, nullptr));
    // Without a cache, each unnamed application takes a new texture and copies again: two records
    // in the pool, of which the first has been returned. The sheet must hold the id of the second,
    // 502.
    EXPECT_EQ(2u, device.grabs.size());
    EXPECT_EQ(1, TexturesInUse());  // the previous default texture went back to the pool
    EXPECT_EQ(s_Pool.back()->texture.id, BoundTexture(context.properties, "_GrabTexture"));
    EXPECT_EQ((std::vector<int>{0, 0, 64, 32}), (std::vector<int>{device.grabs[0].x, device.grabs[0].y, device.grabs[0].w, device.grabs[0].h}));

    EXPECT_EQ(-1, named->ApplyPass(0, nullptr, context, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(-1, named->ApplyPass(0, nullptr, context, nullptr, nullptr, nullptr, nullptr));
    // The second application of the named pass finds the texture of the first and copies nothing,
    // so the total is 2 + 1 = 3. In use are the current default texture and the one for "_Behind".
    EXPECT_EQ(3u, device.grabs.size());
    EXPECT_EQ(2, TexturesInUse());
    ReleaseGrabTextures();
    EXPECT_EQ(0, TexturesInUse());
}

TEST(GrabTextureDescriptorTest, SizeFormatAndFlagsFollowTheTarget)
{
    // The capabilities are global and this test has no fixture to restore them, so the old value
    // is kept here and put back at the end. The checks in between are EXPECTs, which do not leave
    // the function early.
    const bool savedSRGB = GetGraphicsCaps().hasSRGBReadWrite;
    GetGraphicsCaps().hasSRGBReadWrite = true;
    struct Case
    {
        bool renderTexture;
        int32_t textureSize[2];
        float pixelRect[4];
        bool sRGB;
        int32_t width, height, antiAliasing, dimension;
        uint32_t flags;
    };
    // A render texture passes on its size, sample count and dimension, and its 10 x 10 rectangle
    // is ignored. A camera rectangle is rounded, 99.6 x 50.2 to 100 x 50, with one sample and
    // dimension 2. An empty rectangle falls back to 256 x 256. The sRGB row's flags are 134 + 1024
    // = 1158.
    const Case cases[] = {
        {true, {128, 64}, {5, 5, 10, 10}, false, 128, 64, 4, 5, 134},
        {false, {0, 0}, {0.4f, 0, 99.6f, 50.2f}, true, 100, 50, 1, 2, 1158},
        {false, {0, 0}, {0, 0, 0, 0}, false, 256, 256, 1, 2, 134},  // nothing known yet
    };
    for (const Case& c : cases)
    {
        GrabTargetDescription target;
        target.renderTexture = c.renderTexture;
        target.textureWidth = c.textureSize[0];
        target.textureHeight = c.textureSize[1];
        for (int i = 0; i < 4; ++i)
            target.pixelRect[i] = c.pixelRect[i];
        target.antiAliasing = 4;
        target.dimension = 5;
        target.colorFormat = 9;
        target.sRGB = c.sRGB;
        int32_t rect[4];
        const GrabTextureDescriptor d = ComputeGrabTextureDescriptor(target, rect);
        // All fields are compared as one list, so a failure prints the whole descriptor. The
        // colour format 9 passes through unchanged, and there is one slice and no depth buffer in
        // each case.
        EXPECT_EQ((std::vector<int>{c.width, c.height, 1, c.antiAliasing, 9, 0, c.dimension, int(c.flags)}),
                  (std::vector<int>{d.width, d.height, d.volumeDepth, d.antiAliasing, d.colorFormat, d.depthBufferBits, d.dimension, int(d.creationFlags)}))
            << c.width;
    }
    GetGraphicsCaps().hasSRGBReadWrite = savedSRGB;
}
