// The per-draw caches: which values count as unchanged, what reaches the device and the batch's
// per-draw sheet, and the proxy-volume values.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/ShaderLightValues.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/PerDrawCaches.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopsTestSupport.h"

using namespace render_loops_tests;

namespace
{
    // Each test starts with three queued nodes and a batch whose shader pass is already applied,
    // so it can call Add(0, 0) to Add(2, 0) straight away. A cache is initialised against the
    // batch and the device's built-in values, its setter is called before each Add, and Flush then
    // leaves the changed vectors in device.copiedSheets.
    class PerDrawCachesTest : public RenderLoopsTest
    {
    protected:
        void SetUp() override
        {
            RenderLoopsTest::SetUp();
            AddNodes({MakeNode(1), MakeNode(2), MakeNode(3)});
            batch = std::make_unique<BatchRenderer>(*queue, true, false);
            // A pass that fails to apply gives -1. The fatal assertion then makes gtest skip the
            // test body, while TearDown still runs.
            ASSERT_NE(-1, batch->ApplyShaderPass(state, *material, nullptr, pass.Get(), 0, kRenderNodeDynamicBatchable, false, false, nullptr));
        }
        void TearDown() override
        {
            // The batch was built on the queue of the base fixture, and as a member it would
            // outlive the base TearDown, so it is destroyed by hand first.
            batch.reset();
            RenderLoopsTest::TearDown();
        }
        // The number of per-draw sheets that carried the built-in vector.
        int SheetsWith(int index) const
        {
            int count = 0;
            // A sheet counts once if the vector is in it at all, whatever its value. A setter that
            // finds its value unchanged leaves the vector out, so the result is the number of
            // times the value was written for a draw.
            for (const auto& sheet : device.copiedSheets)
                count += sheet.count(index) != 0 ? 1 : 0;
            return count;
        }
        BuiltinShaderParamValues& Builtins() { return device.GetBuiltinParamValues(); }

        TestPass pass;
        std::unique_ptr<BatchRenderer> batch;
    };
}

TEST(LODFadeValues, EqualFadesAreTheSameSixteenthOrWithinAMillionthWhenNegative)
{
    struct Case
    {
        float cached, fade;
        bool same;
    };
    // Positive fades compare by whole sixteenths: 0.50 and 0.52 give 8 and 8.32, both step 8,
    // while 0.5625 is step 9. Zero is a case of its own, since 0.01 would also fall in step 0 yet
    // counts as different. 1.0 is step 16 and 0.99 is step 15, so they differ although the
    // quantised component stops at 15/16 for 1.0.
    const Case cases[] = {
        {0.50f, 0.52f, true},   {0.50f, 0.5625f, false}, {-0.5f, -0.5000005f, true}, {-0.5f, -0.502f, false},
        {0.5f, -0.5f, false},   {0.0f, 0.0f, true},      {0.0f, 0.01f, false},        {-0.0f, 0.0f, true},
        {0.99f, 0.9375f, true}, {1.0f, 0.99f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.same, IsSameLODFade(c.cached, c.fade)) << c.cached << " then " << c.fade;

    EXPECT_FLOAT_EQ(0.9375f, MakeLODFadeVector(1.0f).y) << "the quantised fade stops at 15/16";
    EXPECT_FLOAT_EQ(0.8f, MakeLODFadeVector(-0.8f).x);
    // The sign is dropped before quantising: 0.8 * 16 = 12.8, cut to 12, and 12 / 16 = 0.75.
    EXPECT_FLOAT_EQ(0.75f, MakeLODFadeVector(-0.8f).y);
}

TEST_F(PerDrawCachesTest, LODFadeKeywordsFollowTheSignOfADirectFade)
{
    // The fades run negative, positive, zero on the same state, so each call must also switch off
    // the keyword that the call before it left on. The vector receives the magnitude, so the sign
    // survives in the keywords alone.
    SetLODFadeDirect(Builtins(), state, -0.25f);
    EXPECT_TRUE(state.keywords.IsEnabled(kKeywordLODFadePercentage));
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordLODFadeCrossfade));
    EXPECT_FLOAT_EQ(0.25f, Builtins().GetVector(kBuiltinVecLODFade).x);
    SetLODFadeDirect(Builtins(), state, 0.25f);
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordLODFadePercentage));
    EXPECT_TRUE(state.keywords.IsEnabled(kKeywordLODFadeCrossfade));
    SetLODFadeDirect(Builtins(), state, 0.0f);
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordLODFadePercentage));
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordLODFadeCrossfade));
    EXPECT_TRUE(device.copiedSheets.empty()) << "direct values go to the device block only";
}

TEST_F(PerDrawCachesTest, ConsecutiveEqualValuesReachTheDeviceOnce)
{
    ProbeOcclusionCache occlusion;
    InitProbeOcclusionCache(occlusion, *batch, Builtins());
    SHCache sh;
    InitSHCache(sh, *batch, Builtins(), state);
    // With the keyword off after initialisation, finding it on at the end proves that SetSH
    // enabled it.
    EXPECT_FALSE(state.keywords.IsEnabled(kKeywordLightProbeSH));

    SHBlock block = {};
    block.vectors[0] = Vector4f(0.1f, 0.2f, 0.3f, 0.4f);
    for (int i = 0; i < 3; ++i)
    {
        // The third value differs from the cached one by about 1e-6 in w, which is about 1e-12
        // squared and so under the 1e-10 limit. It must not start a new write.
        SetProbeOcclusion(occlusion, Vector4f(1, 0.5f, 1, 1 + (i == 2 ? 1e-6f : 0.0f)));
        if (i == 0)
        {
            // No node has been added yet, so this flush draws nothing and the single entry
            // expected in g_Draws comes from the flush after the loop. SetSH is called for the
            // first node and not again, so the later nodes bring no new SH vectors.
            batch->Flush();
            SetSH(*batch, state, block, true);
        }
        batch->Add(i, 0);
    }
    batch->Flush();
    EXPECT_EQ(1, SheetsWith(kBuiltinVecProbesOcclusion)) << "a difference below 1e-10 squared counts as none";
    EXPECT_EQ(1, SheetsWith(kBuiltinVecSHAr));
    EXPECT_TRUE(state.keywords.IsEnabled(kKeywordLightProbeSH));
    EXPECT_FLOAT_EQ(0.5f, Builtins().GetVector(kBuiltinVecProbesOcclusion).y);
    EXPECT_FLOAT_EQ(0.3f, Builtins().GetVector(kBuiltinVecSHAr).z);
    EXPECT_EQ(1u, g_Draws.size()) << "unchanged values keep the batch open: " << g_Draws.front();
}

TEST_F(PerDrawCachesTest, TheMainLightColourIsScaledByItsFadeAndWrittenWhenTheFadeChanges)
{
    ActiveLightList lights;
    CulledLight light;
    // The test owns the reference that creation gives and releases it at the end, once the light
    // list is no longer read.
    SharedLightData* data = VELTO_NEW(SharedLightData, kMemShader, kMemShader);
    data->m_FinalColor = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
    light.lightData = data;
    lights.lights.push_back(light);
    ObjectLightRecord record;
    // mainLight is an index into the light list, and -1 means that the object has no main light.
    record.mainLight = 0;
    record.mainLightFade = 0.5f;

    LightColorCache cache;
    InitLightColorCache(cache, *batch, Builtins());
    SetMainLightFade(cache, record, lights);
    batch->Add(0, 0);
    // This is about 1e-7 away from the cached 0.5 and counts as unchanged, so the second draw gets
    // no sheet. That is why three draws leave two sheets.
    record.mainLightFade = 0.5000001f;
    SetMainLightFade(cache, record, lights);
    batch->Add(1, 0);
    record.mainLight = -1;
    // The fade moves from 0.5 to 1 together with the index, so the third draw is sure to see a
    // changed fade.
    record.mainLightFade = 1.0f;
    SetMainLightFade(cache, record, lights);
    batch->Add(2, 0);
    batch->Flush();
    ASSERT_EQ(2u, device.copiedSheets.size());
    // Green is 0.5 and the fade 0.5, which gives 0.25.
    EXPECT_FLOAT_EQ(0.25f, device.copiedSheets[0][kBuiltinVecLightColor0].y);
    EXPECT_FLOAT_EQ(0.0f, device.copiedSheets[1][kBuiltinVecLightColor0].x) << "no main light: black";
    data->Release();
}

TEST_F(PerDrawCachesTest, ReflectionProbesWriteBothProbesBoxesAndTheBlend)
{
    ReflectionProbeCache cache;
    InitReflectionProbeCache(cache, *batch, Builtins());
    ReflectionProbeBlock block;
    block.probes[0].boxCenter = Vector4f(1, 2, 3, 0);
    block.probes[0].boxExtents = Vector4f(1, 1, 1, 0);
    block.probes[1].boxCenter = Vector4f(0, 0, 0, 0);
    block.probes[1].boxExtents = Vector4f(2, 2, 2, 0);
    block.blend = 0.25f;
    // SetReflectionProbes is not given the cache, so the comparison with the cached block is a
    // separate step and is checked on its own. The block used here must differ from the initial
    // one.
    EXPECT_FALSE(block == cache.block);
    SetReflectionProbes(*batch, block);
    batch->Add(0, 0);
    batch->Flush();
    ASSERT_EQ(1u, device.copiedSheets.size());
    auto& sheet = device.copiedSheets[0];
    // Each probe's box maximum is one vector after its HDR vector and the minimum two after. For
    // probe 0, z gives 3 + 1 = 4 at the maximum and y gives 2 - 1 = 1 at the minimum.
    EXPECT_FLOAT_EQ(4.0f, sheet[kBuiltinVecSpecCube0HDR + 1].z) << "box max";
    EXPECT_FLOAT_EQ(1.0f, sheet[kBuiltinVecSpecCube0HDR + 2].y) << "box min";
    EXPECT_FLOAT_EQ(0.25f, sheet[kBuiltinVecSpecCube0HDR + 2].w) << "the blend rides on probe 0's box min";
    // Probe 1 has 1 in the component where probe 0 carries the blend.
    EXPECT_FLOAT_EQ(1.0f, sheet[kBuiltinVecSpecCube1HDR + 2].w);
    EXPECT_FLOAT_EQ(-2.0f, sheet[kBuiltinVecSpecCube1HDR + 2].x);
}

TEST_F(PerDrawCachesTest, ProxyVolumesScaleByHalfTheInverseExtentsUnlessTheExtentsAreZero)
{
    ProxyVolumeCache cache;
    InitProxyVolumeCache(cache, *batch, Builtins());
    // Initialisation writes the default volume: index -1, lighting class 4 and infinite bounds.
    EXPECT_EQ(-1, cache.volumeIndex);
    EXPECT_EQ(4, cache.lightingClass);
    EXPECT_FLOAT_EQ(0.0f, Builtins().GetVector(kBuiltinVecProbeVolumeParams).x);
    EXPECT_FLOAT_EQ(1.0f, Builtins().GetVector(kBuiltinVecProbeVolumeParams).y);
    EXPECT_TRUE(std::isinf(Builtins().GetVector(kBuiltinVecProbeVolumeMin).x));

    ProxyVolumeRecord records[1];
    records[0] = MakeDefaultProxyVolumeRecord();
    records[0].center = Vector3f(1, 1, 1);
    records[0].extents = Vector3f(2, 4, 0.5f);
    records[0].textureA = 11;
    records[0].textureB = 12;
    records[0].flag = 0;
    ProxyVolumeRecord record;
    GetProxyVolumeRecord(records, 1, -1, record);
    EXPECT_TRUE(std::isinf(record.extents.x)) << "index -1 is the default volume";
    GetProxyVolumeRecord(records, 1, 0, record);
    SetProxyVolume(*batch, record, 3, true);
    // The built-in values are read back without a flush, because SetProxyVolume writes them at
    // once. The scale is 0.5 / extents, so extents 2, 4 and 0.5 give 0.25, 0.125 and 1. The
    // minimum is centre minus extents, so y is 1 - 4 = -3.
    EXPECT_FLOAT_EQ(0.25f, Builtins().GetVector(kBuiltinVecProbeVolumeSizeInv).x);
    EXPECT_FLOAT_EQ(0.125f, Builtins().GetVector(kBuiltinVecProbeVolumeSizeInv).y);
    EXPECT_FLOAT_EQ(1.0f, Builtins().GetVector(kBuiltinVecProbeVolumeSizeInv).z);
    EXPECT_FLOAT_EQ(-3.0f, Builtins().GetVector(kBuiltinVecProbeVolumeMin).y);
    const Vector4f params = Builtins().GetVector(kBuiltinVecProbeVolumeParams);
    EXPECT_EQ(Vector4f(1, 0, 1, 0), params);
    EXPECT_EQ(12, Builtins().textures[kBuiltinTexProbeVolumeSH].words[0]) << "lighting class 3 reads the second texture";

    record.extents = Vector3f(0, 0, 0);
    SetProxyVolume(*batch, record, 4, true);
    // Zero extents would divide by zero, so the scale falls back to 1 on each axis. Class 4 reads
    // textureA, which is 11.
    EXPECT_EQ(Vector4f(1, 1, 1, 0), Builtins().GetVector(kBuiltinVecProbeVolumeSizeInv));
    EXPECT_EQ(11, Builtins().textures[kBuiltinTexProbeVolumeSH].words[0]);
    // These extents would give a scale of 0.25 if the volume were enabled, so a result of 1 can
    // come only from the disabled flag.
    record.extents = Vector3f(2, 2, 2);
    SetProxyVolume(*batch, record, 4, false);
    EXPECT_EQ(Vector4f(1, 1, 1, 0), Builtins().GetVector(kBuiltinVecProbeVolumeSizeInv)) << "a disabled volume does not scale";
}

TEST(LightProbeProxyVolumeManagerTest, TheManagerIsEnabledOnlyWithProbeDataProbesAndTheTierSwitch)
{
    LightProbeProxyVolumeManager manager;
    // The three calls share one manager: a single false argument keeps it disabled, and it can
    // still be enabled later. Enabling it adds no records by itself.
    manager.UpdateEnabled(true, true, false);
    EXPECT_FALSE(manager.IsEnabled());
    manager.UpdateEnabled(true, false, true);
    EXPECT_FALSE(manager.IsEnabled());
    manager.UpdateEnabled(true, true, true);
    EXPECT_TRUE(manager.IsEnabled());
    EXPECT_TRUE(manager.GetRecords().empty());
}
