// The render state cache and the device's state slots on the recording GL.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLESServices.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/RecordingGL.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // An ES 3.0 device on the recording GL, with the log cleared after start-up.
    struct DeviceFixture
    {
        // Declared before the device pointer because members are built in order: the recorder's
        // look-up is installed before the constructor creates the device, and the recorder
        // outlives the delete in the destructor, so GL calls made during shutdown still land in
        // it.
        RecordingGL gl;
        GfxDeviceGLES* device = nullptr;
        DeviceFixture()
        {
            // The limits have to be scripted before the device is created, so that whatever
            // start-up queries gets these answers.
            gl.ScriptES3Limits();
            device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
            // Many tests compare the whole log with an exact list, so start-up calls must not be
            // left in it.
            gl.ClearLog();
        }
        ~DeviceFixture() { VELTO_DELETE(device, kMemGfxDevice); }
        GLRenderStateCache& Cache() { return device->GetStateCache(); }
        std::vector<std::string> Only(const char* prefix) const
        {
            std::vector<std::string> out;
            for (const std::string& call : gl.calls)
                if (call.rfind(prefix, 0) == 0)
                    out.push_back(call);
            return out;
        }
    };

    // Factor 1 comes out as GL_ONE for both colour factors. The alpha factors and the equation
    // keep their defaults, which is why the expected calls end in GL_ONE, GL_ZERO.
    GfxBlendState Additive()
    {
        GfxBlendState blend;
        blend.renderTargets[0].srcBlend = 1;
        blend.renderTargets[0].dstBlend = 1;
        return blend;
    }
}

TEST(RenderStateGLES, EqualDescriptionsShareOneObjectAndRebindingIssuesNothing)
{
    DeviceFixture t;
    const DeviceBlendState* blend = t.device->CreateBlendState(Additive());
    // Creating from an equal description returns the same pointer, so callers may compare state
    // objects by address.
    EXPECT_EQ(t.device->CreateBlendState(Additive()), blend);
    t.device->SetBlendState(blend);
    // No equation call is expected: the description's equation already matches what start-up left
    // in the cache.
    EXPECT_EQ(t.gl.calls, (std::vector<std::string>{GLCall("glEnable", {GL_BLEND}), GLCall("glBlendFuncSeparate", {GL_ONE, GL_ONE, GL_ONE, GL_ZERO})}));
    t.gl.ClearLog();
    t.device->SetBlendState(blend);
    EXPECT_TRUE(t.gl.calls.empty());

    // Back to opaque: blending off, nothing else differs.
    t.device->SetBlendState(t.device->CreateBlendState(GfxBlendState()));
    // The opaque description has other factors than the additive one, yet no glBlendFuncSeparate
    // follows, because factors have no effect while blending is off.
    EXPECT_EQ(t.gl.calls, (std::vector<std::string>{GLCall("glDisable", {GL_BLEND})}));
}

TEST(RenderStateGLES, ABlendWithoutColourWritesBindsTheNoColourWriteObject)
{
    DeviceFixture t;
    GfxBlendState first = Additive();
    // With a zero write mask the factors and equation no longer matter. Both descriptions end up
    // on the one shared object, so GL_BLEND is never enabled for the additive one and the second
    // bind finds nothing to change.
    first.renderTargets[0].writeMask = 0;
    GfxBlendState second;
    second.renderTargets[0].writeMask = 0;
    second.renderTargets[0].blendOp = 1;
    t.device->SetBlendState(t.device->CreateBlendState(first));
    EXPECT_EQ(t.Cache().currentBlend, t.Cache().noColorWriteBlend);
    EXPECT_EQ(t.gl.calls, (std::vector<std::string>{GLCall("glColorMask", {0, 0, 0, 0})}));
    t.gl.ClearLog();
    t.device->SetBlendState(t.device->CreateBlendState(second));
    EXPECT_TRUE(t.gl.calls.empty());
}

TEST(RenderStateGLES, PerTargetBlendingSetsEachTargetAndSkipsUnsupportedEquations)
{
    DeviceFixture t;
    // Cleared before the state is created and bound, so both steps see a driver without these
    // equations.
    GetGraphicsCaps().features.hasBlendMinMax = false;
    GetGraphicsCaps().features.hasAdvancedBlend = false;
    GfxBlendState blend = Additive();
    blend.separateMRTBlend = 1;
    blend.renderTargets[0].blendOp = 3;       // min: skipped without min/max
    blend.renderTargets[0].blendOpAlpha = 3;
    // 0xE is binary 1110 and is expected as the mask 1, 1, 1, 0, so the lowest bit is alpha.
    blend.renderTargets[0].writeMask = 0xE;   // no alpha
    t.device->SetBlendState(t.device->CreateBlendState(blend));
    // The indexed entry points take the target first, here 0, while GL_BLEND is still enabled for
    // all targets at once. The missing glBlendEquationSeparatei is the skipped min equation; mask
    // and factors are applied all the same.
    EXPECT_EQ(t.gl.calls, (std::vector<std::string>{GLCall("glEnable", {GL_BLEND}), GLCall("glColorMaski", {0, 1, 1, 1, 0}),
                                                     GLCall("glBlendFuncSeparatei", {0, GL_ONE, GL_ONE, GL_ONE, GL_ZERO})}));
    t.gl.ClearLog();
    // A supported pair, 1 for subtract and 0 for add, is issued at once. Mask and factors are
    // unchanged since the last bind and are not repeated.
    blend.renderTargets[0].blendOp = 1;
    blend.renderTargets[0].blendOpAlpha = 0;
    t.device->SetBlendState(t.device->CreateBlendState(blend));
    EXPECT_EQ(t.gl.calls, (std::vector<std::string>{GLCall("glBlendEquationSeparatei", {0, GL_FUNC_SUBTRACT, GL_FUNC_ADD})}));
}

TEST(RenderStateGLES, DepthAndStencilIssueOnlyWhatDiffers)
{
    DeviceFixture t;
    GfxDepthState depth;  // write on, less-equal
    t.device->SetDepthState(t.device->CreateDepthState(depth));
    EXPECT_EQ(t.gl.calls, (std::vector<std::string>{GLCall("glDepthFunc", {GL_LEQUAL}), GLCall("glDepthMask", {GL_TRUE})}));
    t.gl.ClearLog();
    // Only the write flag changes, so the compare function must not be sent again.
    depth.depthWrite = 0;
    t.device->SetDepthState(t.device->CreateDepthState(depth));
    EXPECT_EQ(t.gl.calls, (std::vector<std::string>{GLCall("glDepthMask", {GL_FALSE})}));

    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    const DeviceStencilState* object = t.device->CreateStencilState(stencil);
    t.gl.ClearLog();
    t.device->SetStencilState(object, 3);
    EXPECT_FALSE(t.gl.calls.empty());
    t.gl.ClearLog();
    t.device->SetStencilState(object, 3);
    EXPECT_TRUE(t.gl.calls.empty());
    // The reference value is passed at bind time and is not part of the object. The cache
    // therefore has to compare both: the same object with 4 instead of 3 must still reach GL.
    t.device->SetStencilState(object, 4);
    EXPECT_EQ(t.Cache().stencilRef, 4);
    EXPECT_FALSE(t.gl.calls.empty());
}

TEST(RenderStateGLES, GlobalBiasAndForcedCullModeFoldIntoTheBoundRasterObject)
{
    DeviceFixture t;
    GfxRasterState desc;
    desc.depthBias = 2;
    desc.flags = 1;
    const DeviceRasterState* raster = t.device->CreateRasterState(desc);
    // The global bias is set first and folded in when the raster state is bound: 2 plus 1.5 is
    // stored as the whole number 3, and the offset is logged as 300.
    t.device->SetGlobalDepthBias(1.5f, 0.0f);
    t.device->SetRasterState(raster);
    EXPECT_EQ(t.Cache().currentRaster->depthBias, 3);
    EXPECT_EQ(t.gl.calls, (std::vector<std::string>{GLCall("glPolygonOffset", {0, 300}), GLCall("glEnable", {GL_POLYGON_OFFSET_FILL})}));

    // The global bias goes back to zero and the state is bound again before the log is cleared, so
    // the cull mode checks start from the unmodified object.
    t.device->SetGlobalDepthBias(0.0f, 0.0f);
    t.device->SetRasterState(raster);
    t.gl.ClearLog();
    // Forcing a cull mode acts at once on the bound state, without another SetRasterState. Mode 0
    // turns culling off.
    t.device->SetForceCullMode(0);
    EXPECT_EQ(t.Cache().currentRaster->cullMode, 0);
    EXPECT_EQ(t.gl.calls, (std::vector<std::string>{GLCall("glDisable", {GL_CULL_FACE})}));
    t.gl.ClearLog();
    // -1 lifts the override. The caller's own object is bound again, which shows that folding
    // works on a different object and leaves the caller's untouched. The cull face is sent again
    // along with the enable.
    t.device->SetForceCullMode(-1);
    EXPECT_EQ(t.Cache().currentRaster, reinterpret_cast<const RasterStateGLES*>(raster));
    EXPECT_EQ(t.gl.calls, (std::vector<std::string>{GLCall("glCullFace", {GL_BACK}), GLCall("glEnable", {GL_CULL_FACE})}));
}

TEST(RenderStateGLES, SRGBWriteIsNeverReportedWithoutFramebufferSRGBControl)
{
    DeviceFixture t;
    // The test means something only without this capability. The request is then dropped rather
    // than remembered, so the getter stays false.
    ASSERT_FALSE(GetGraphicsCaps().gles.hasFramebufferSRGBControl);
    t.device->SetSRGBWrite(true);
    EXPECT_FALSE(t.device->GetSRGBWrite());
    EXPECT_EQ(t.gl.Count(GLCall("glEnable", {GL_FRAMEBUFFER_SRGB_EXT})), 0);
}

TEST(RenderStateGLES, FrontFaceFollowsTheBackFaceModeAgainstTheUsersFlag)
{
    DeviceFixture t;
    t.device->SetBackfaceMode(true);
    EXPECT_EQ(t.gl.calls, (std::vector<std::string>{GLCall("glFrontFace", {GL_CCW})}));
    t.gl.ClearLog();
    // The two flags cancel out: one of them set gives GL_CCW, both set give GL_CW again.
    t.device->SetUserBackfaceMode(true);
    EXPECT_EQ(t.gl.calls, (std::vector<std::string>{GLCall("glFrontFace", {GL_CW})}));
    t.gl.ClearLog();
    t.device->SetUserBackfaceMode(true);
    t.device->SetBackfaceMode(true);
    EXPECT_TRUE(t.gl.calls.empty());
}

TEST(RenderStateGLES, TextureUnitsBindSamplersByKeyAndForgetDeletedTextures)
{
    DeviceFixture t;
    GetGraphicsCaps().shaderCaps |= kShaderCapsCompute;
    GLRenderStateCache& cache = t.Cache();
    const int trilinear = 2;
    cache.BindTexture(5, GL_TEXTURE_2D, 1, trilinear);
    // The log was empty before this bind, so the single glSamplerParameteri below shows that the
    // sampler object for this key is created on first use and then kept in the cache.
    ASSERT_NE(cache.samplers[trilinear], 0u);
    EXPECT_EQ(t.gl.Count(GLCall("glSamplerParameteri", {(long long)cache.samplers[trilinear], GL_TEXTURE_MIN_FILTER, GL_LINEAR})), 1);
    EXPECT_EQ(t.gl.Count(GLCall("glBindSampler", {1, (long long)cache.samplers[trilinear]})), 1);
    EXPECT_EQ(t.gl.Count(GLCall("glBindTexture", {GL_TEXTURE_2D, 5})), 1);

    t.gl.ClearLog();
    cache.BindTexture(5, GL_TEXTURE_2D, 1, trilinear);
    EXPECT_TRUE(t.gl.calls.empty());
    // Key -1 binds sampler 0, which leaves the texture's own parameters in force. The texture
    // binding itself is not repeated.
    cache.BindTexture(5, GL_TEXTURE_2D, 1, -1);
    EXPECT_EQ(t.gl.calls, (std::vector<std::string>{GLCall("glBindSampler", {1, 0})}));

    // Deletion forgets the units and unbinds the name in GL; the next bind must reach GL.
    cache.ForgetTexture(5, 8);
    t.device->GetApi().UnbindTextureEverywhere(5);
    t.gl.ClearLog();
    cache.BindTexture(5, GL_TEXTURE_2D, 1, -1);
    EXPECT_EQ(t.gl.Count(GLCall("glBindTexture", {GL_TEXTURE_2D, 5})), 1);
}

TEST(RenderStateGLES, InvalidatingTheStateBindsTheDefaultObjectsAgain)
{
    DeviceFixture t;
    const DeviceBlendState* blend = t.device->CreateBlendState(Additive());
    t.device->SetBlendState(blend);
    t.device->InvalidateState();
    t.gl.ClearLog();
    // The same pointer as before the invalidation, which would otherwise be skipped as already
    // bound.
    t.device->SetBlendState(blend);
    EXPECT_EQ(t.gl.Count(GLCall("glEnable", {GL_BLEND})), 1);
    EXPECT_EQ(t.Cache().currentDepth, t.Cache().defaultDepth);
}

TEST(RenderStateGLES, SetsThatDifferInOneValuePerKindIssueOneCallPerKind)
{
    DeviceFixture t;
    struct Set
    {
        const DeviceBlendState* blend;
        const DeviceDepthState* depth;
        const DeviceStencilState* stencil;
        const DeviceRasterState* raster;
    } sets[2];
    // The two sets differ in one value per kind: destination factor, depth function, stencil write
    // mask and depth bias. Everything else matches, so alternating between them should cost four
    // calls.
    for (int i = 0; i < 2; ++i)
    {
        GfxBlendState blend;
        blend.renderTargets[0].srcBlend = 5;
        blend.renderTargets[0].dstBlend = i == 0 ? 10 : 1;
        GfxDepthState depth;
        depth.depthFunc = i == 0 ? 4 : 2;
        GfxStencilState stencil;
        stencil.stencilEnable = 1;
        stencil.writeMask = i == 0 ? 0xFF : 0x0F;
        GfxRasterState raster;
        raster.depthBias = i + 1;
        sets[i] = Set{t.device->CreateBlendState(blend), t.device->CreateDepthState(depth), t.device->CreateStencilState(stencil),
                      t.device->CreateRasterState(raster)};
    }
    for (int round = 0; round < 4; ++round)
    {
        const Set& set = sets[round & 1];
        t.gl.ClearLog();
        t.device->SetBlendState(set.blend);
        t.device->SetDepthState(set.depth);
        // The reference stays 1 in both sets, so the write mask is the only stencil difference.
        t.device->SetStencilState(set.stencil, 1);
        t.device->SetRasterState(set.raster);
        // Round 0 starts from the start-up state and needs further calls such as the enables. By
        // round 2 both sets have been bound, and each round only undoes the one before it. The
        // exact list also fixes the order: blend, depth, stencil, raster.
        if (round >= 2)
            EXPECT_EQ(t.gl.calls, (std::vector<std::string>{GLCall("glBlendFuncSeparate", {GL_SRC_ALPHA, round & 1 ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO}),
                                                             GLCall("glDepthFunc", {round & 1 ? GL_LESS : GL_LEQUAL}),
                                                             GLCall("glStencilMask", {round & 1 ? 0x0F : 0xFF}),
                                                             GLCall("glPolygonOffset", {0, round & 1 ? 200 : 100})}))
                << "round " << round;
    }
}

namespace
{
    int s_StatsReports = 0;
    void CountStatsReport() { ++s_StatsReports; }
}

TEST(RenderStateGLES, PresentReportsTheStatisticsWorldMatricesMarkTheBuiltinsAndDefaultFormatsFollowTheCaps)
{
    DeviceFixture t;
    // The counter is a global because the hook is a plain function pointer, so it has to be reset
    // for repeated runs in one process.
    s_StatsReports = 0;
    t.device->PresentFrame();  // no hook: nothing
    // A copy of the installed services with one hook added, so the recorder's look-up of GL names
    // stays in place.
    GLESServices services = GetGLESServices();
    services.reportGfxDeviceStatsToAppShell = &CountStatsReport;
    InstallGLESServices(services);
    t.device->PresentFrame();
    EXPECT_EQ(s_StatsReports, 1);
    EXPECT_TRUE(t.gl.calls.empty());

    // Cleared by hand so that only SetWorldMatrix can raise it; even an identity matrix does.
    t.Cache().matricesDirty = false;
    t.device->SetWorldMatrix(Matrix4x4f::identity);
    EXPECT_TRUE(t.Cache().matricesDirty);

    // Changed after the device was created, so the getter has to read the caps on each call.
    GetGraphicsCaps().gles.defaultRenderTextureFormat = 4;
    EXPECT_EQ(t.device->GetDefaultRenderTextureFormat(), 4);
    // The HDR format depends on the caps: 2 when format 48 is supported, else the default 4 set
    // above. The test asks the caps instead of assuming either answer.
    const bool halfFloatRenders = GetGraphicsCaps().IsFormatSupported(48, 0, 0);
    EXPECT_EQ(t.device->GetDefaultHDRRenderTextureFormat(), halfFloatRenders ? 2 : 4);
}
