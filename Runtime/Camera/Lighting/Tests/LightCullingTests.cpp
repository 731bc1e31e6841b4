// Light culling of one camera: gathering, the sphere test with its fade band, screen rectangles, the
// directional records and the callbacks' lights.
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"

namespace
{
    // One plane x >= 0, clip space equal to world space.
    LightCullingParameters HalfSpace()
    {
        LightCullingParameters p;
        // The normal points along +x, so a point's signed distance is simply its x: a light at x =
        // -15 lies 15 outside.
        p.planes[0] = Vector4f(1, 0, 0, 0);
        p.planeCount = 1;
        // The camera looks along +z from z = -5, so a light at z = 10 is 15 away along the view.
        p.cameraPosition = Vector3f(0, 0, -5);
        p.cameraForward = Vector3f(0, 0, 1);
        // World coordinates up to 100 fit in the clip volume. A light at y = 500 lands at 5, far
        // outside the limit of 1, although the single plane accepts it.
        p.viewProjection.SetScale(Vector3f(0.01f, 0.01f, 0.01f));  // clip space: world / 100
        p.nearDistance = 0.1f;
        p.farDistance = 100.0f;
        return p;
    }

    // Supplies an address to pass along and nothing more. The storage is one int, so no code
    // reached by these tests may read or write it as a CullingOutput.
    CullingOutput& FakeCullingOutput()
    {
        static int storage;
        return *reinterpret_cast<CullingOutput*>(&storage);
    }

    // Identifies a light by its shared data record and returns null when the list has none. The
    // result points into the list, so it is no longer valid after Clear.
    const CulledLight* FindRecord(const ActiveLightList& active, const SharedLightData* data)
    {
        for (const CulledLight& light : active.lights)
            if (light.lightData == data)
                return &light;
        return nullptr;
    }
}

TEST_F(LightingFixture, PointLightsAreVisibleOffScreenWithAFadeOrDroppedByTheirDistanceOutside)
{
    // Range 10: the sphere's centre at 0.5 r, 1.5 r and 2 r outside the plane.
    Light* inside = NewLight(kLightPoint, Vector3f(-5, 0, 0));
    // The sphere reaches 10, so at 15 outside it misses the plane by half a radius and the fade is
    // (20 - 15) / 10 = 0.5. At 20 nothing is left and the light gets no record.
    Light* fading = NewLight(kLightPoint, Vector3f(-15, 0, 0));
    Light* dropped = NewLight(kLightPoint, Vector3f(-20, 0, 0));
    Light* noRect = NewLight(kLightPoint, Vector3f(0, 500, 0));  // inside the plane, outside the clip volume
    const LightCullingParameters parameters = HalfSpace();
    ActiveLightList active;
    CullLightsForCamera(parameters, &FakeCullingOutput(), active);

    EXPECT_EQ(active.directionalCount, 0);
    EXPECT_EQ(active.visiblePointCount, 1);
    // Counts two different cases: the fading light outside the plane, and the light that passes
    // the plane but has no screen rectangle.
    EXPECT_EQ(active.offScreenPointCount, 2);
    const CulledLight* visible = FindRecord(active, inside->GetSharedLightData());
    ASSERT_NE(visible, nullptr);
    EXPECT_TRUE(visible->onScreen);
    EXPECT_GT(visible->screenRects[0].width, 0.0f);
    EXPECT_EQ(visible->fade, 1.0f);
    const CulledLight* off = FindRecord(active, fading->GetSharedLightData());
    ASSERT_NE(off, nullptr);
    EXPECT_TRUE(off->offScreen);
    EXPECT_FLOAT_EQ(off->fade, 0.5f);
    const CulledLight* empty = FindRecord(active, noRect->GetSharedLightData());
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->offScreen);
    // Only distance outside the planes reduces the fade. This light is off screen for want of a
    // rectangle, so it stays at full strength.
    EXPECT_EQ(empty->fade, 1.0f);
    EXPECT_EQ(empty->screenRects[0].width, 0.0f);
    EXPECT_EQ(FindRecord(active, dropped->GetSharedLightData()), nullptr);
    // Records hold counts until the list is cleared; the gather's own counts are gone.
    EXPECT_EQ(inside->GetSharedLightData()->GetRefCount(), 2);
    EXPECT_EQ(dropped->GetSharedLightData()->GetRefCount(), 1);
    // Gives back the count each record held, leaving just the light's own. Tests that check counts
    // or cull again need this call.
    active.Clear();
    EXPECT_EQ(inside->GetSharedLightData()->GetRefCount(), 1);
}

TEST_F(LightingFixture, TheBrighterDirectionalLightIsTheFirstRecord)
{
    // The dim light is created first, so the order of the records below can only come from the
    // intensities.
    Light* dim = NewLight(kLightDirectional);
    Light* bright = NewLight(kLightDirectional);
    bright->SetIntensity(2.0f);
    ActiveLightList active;
    CullLightsForCamera(HalfSpace(), &FakeCullingOutput(), active);
    ASSERT_EQ(active.directionalCount, 2);
    EXPECT_TRUE(active.hasMainLight);
    EXPECT_EQ(active.lights[0].lightData, bright->GetSharedLightData());
    EXPECT_EQ(active.lights[1].lightData, dim->GetSharedLightData());
    EXPECT_TRUE(active.lights[0].onScreen);
    EXPECT_EQ(active.lights[0].screenRects[0].width, 1.0f);
    active.Clear();

    // Lights marked as not important cannot be the main light, yet they are still culled and
    // counted as directional lights.
    bright->GetSharedLightData()->m_RenderMode = kLightRenderModeNotImportant;
    dim->GetSharedLightData()->m_RenderMode = kLightRenderModeNotImportant;
    CullLightsForCamera(HalfSpace(), &FakeCullingOutput(), active);
    EXPECT_FALSE(active.hasMainLight);
    EXPECT_EQ(active.directionalCount, 2);
    active.Clear();
}

TEST_F(LightingFixture, AnAreaLightIsReportedOncePerCameraAndLeftOut)
{
    Light* area = NewLight(kLightArea);
    LightingLogCapture log;
    ActiveLightList active;
    CullLightsForCamera(HalfSpace(), &FakeCullingOutput(), active);
    EXPECT_TRUE(active.lights.empty());
    EXPECT_EQ(log.Count("Unsupported light type"), 1);
    // The log entry carries the light's instance id, which ties the message to the object at
    // fault.
    EXPECT_EQ(log.entries.back().second, area->GetInstanceID());
}

TEST_F(LightingFixture, NoLightsAndNoCallbacksGiveAnEmptyList)
{
    ActiveLightList active;
    CullLightsForCamera(HalfSpace(), &FakeCullingOutput(), active);
    EXPECT_TRUE(active.lights.empty());
    EXPECT_FALSE(active.hasMainLight);
}

TEST_F(LightingFixture, LightsOfCallbacksJoinTheVisibleLightsOfTheirType)
{
    // Static because the callback has no captures. The record starts with one count, which belongs
    // to the test.
    static SharedLightData* extra = nullptr;
    extra = VELTO_NEW(SharedLightData, kMemDefault, kMemDefault);
    extra->Reset();
    auto callback = [](LightCullingJobData&, CullingOutput&, CallbackLights& lights, int& counter, int type) {
        // The callback is run for more than one light type, and without this check the light would
        // be added for each of them.
        if (type != kLightPoint)
            return;
        CulledLight& record = AppendCulledLight(lights.lights);
        record = CulledLight();
        record.lightData = extra;
        // The list releases one count per record when it is cleared, so whoever appends a record
        // must add that count first.
        extra->AddRef();
        record.type = kLightPoint;
        // Appending alone is not enough: the counter has to grow with the list, and it is what
        // makes visiblePointCount 1.
        ++counter;
    };
    GetGlobalCallbacks().cullLights.Register(callback);
    ActiveLightList active;
    CullLightsForCamera(HalfSpace(), &FakeCullingOutput(), active);
    // Removed as soon as the culling is done, so that the global callback cannot add lights to
    // later tests.
    GetGlobalCallbacks().cullLights.Unregister(callback);
    EXPECT_EQ(active.visiblePointCount, 1);
    ASSERT_EQ(active.lights.size(), 1u);
    EXPECT_EQ(active.lights[0].lightData, extra);
    EXPECT_EQ(extra->GetRefCount(), 2);  // ours and the list's
    active.Clear();
    // Clear has already taken the list's count, so this drops the last one.
    extra->Release();
}

TEST_F(LightingFixture, ASpotLightBeyondTheFarDistanceKeepsItsRecordOffScreen)
{
    // An x of 0.5 keeps the light on the inner side of the plane, leaving the far distance as the
    // only thing that changes the outcome.
    Light* spot = NewLight(kLightSpot, Vector3f(0.5f, 0, 0));
    LightCullingParameters parameters = HalfSpace();
    ActiveLightList active;
    CullLightsForCamera(parameters, &FakeCullingOutput(), active);
    ASSERT_EQ(active.visibleSpotCount, 1);
    EXPECT_TRUE(active.lights[0].onScreen);
    active.Clear();
    parameters.farDistance = 1.0f;  // the whole cone lies further than that along the view
    spot->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0.5f, 0, 10));
    CullLightsForCamera(parameters, &FakeCullingOutput(), active);
    // The spot light is not dropped: it keeps a record with an empty rectangle, unlike a point
    // light too far outside the planes.
    ASSERT_EQ(active.lights.size(), 1u);
    EXPECT_FALSE(active.lights[0].onScreen);
    EXPECT_EQ(active.lights[0].screenRects[0].width, 0.0f);
    active.Clear();
}

TEST_F(LightingFixture, APointLightHoldingTheWholeViewCoversTheScreen)
{
    NewLight(kLightPoint, Vector3f(-5, 0, 0));
    LightCullingParameters parameters = HalfSpace();
    // Clip space now equals world space, from -1 to 1 on each axis. The light spans x from -15 to
    // 5 and y and z from -10 to 10, so it encloses all of it.
    parameters.viewProjection.SetIdentity();  // the view lies inside the light's cube
    ActiveLightList active;
    CullLightsForCamera(parameters, &FakeCullingOutput(), active);
    ASSERT_EQ(active.visiblePointCount, 1);
    EXPECT_EQ(active.lights[0].screenRects[0].width, 1.0f);
    EXPECT_EQ(active.lights[0].screenRects[0].height, 1.0f);
    active.Clear();
}

TEST_F(LightingFixture, CullingOnWorkerThreadsGivesTheListOfTheSerialCulling)
{
    // Fifty point lights of range 10 from inside the plane to well outside it.
    for (int i = 0; i < 50; ++i)
        NewLight(kLightPoint, Vector3f(10.0f - float(i), float(i % 5), 0));
    // Copies out the identities, fades and counts before clearing, so two runs can be compared by
    // value. The record pointers serve only for comparison.
    auto cull = [] {
        ActiveLightList active;
        CullLightsForCamera(HalfSpace(), &FakeCullingOutput(), active);
        std::vector<std::pair<const SharedLightData*, float>> out;
        for (const CulledLight& light : active.lights)
            out.emplace_back(light.lightData, light.fade);
        const int counts[2] = {active.visiblePointCount, active.offScreenPointCount};
        active.Clear();
        return std::make_pair(out, std::vector<int>(counts, counts + 2));
    };
    // Must run before the job system exists, as this is the serial result that the threaded one is
    // held against.
    const auto serial = cull();
    // With x = 10 - i, lights 0 to 19 are visible and 20 to 29 fade. The remaining 20 are dropped.
    EXPECT_EQ(serial.second, (std::vector<int>{20, 10}));  // x > -10 visible, -20 < x <= -10 fading
    CreateJobSystem();
    const auto threaded = cull();
    DestroyJobSystem();
    // Compares the order of the records too, so the workers' results have to be joined in the
    // order of the serial list.
    EXPECT_EQ(threaded, serial);
}

TEST_F(LightingFixture, LightsOfScenesTheCameraDoesNotCullAreLeftOut)
{
    NewLight(kLightDirectional);  // in no scene: bit 63, as renderer nodes
    LightCullingParameters parameters = HalfSpace();
    // Selects only bit 0, which the light's bit 63 does not match.
    parameters.sceneMask = 1;
    ActiveLightList active;
    CullLightsForCamera(parameters, &FakeCullingOutput(), active);
    EXPECT_TRUE(active.lights.empty());
    parameters.sceneMask = uint64_t(1) << 63;
    CullLightsForCamera(parameters, &FakeCullingOutput(), active);
    EXPECT_EQ(active.directionalCount, 1);
    active.Clear();
}

TEST_F(LightingFixture, ShadowCastingRecordsGetTheNextShadowIndex)
{
    Light* sun = NewLight(kLightDirectional);
    // The lower intensity also fixes the order: the sun is record 0 and this light record 1.
    NewLight(kLightDirectional)->SetIntensity(0.5f);  // no shadows
    Light* lamp = NewLight(kLightPoint, Vector3f(2, 0, 0));
    for (Light* light : {sun, lamp})
    {
        // Gives the light its own record first, so the direct write to the shadow type cannot
        // reach other lights sharing the data.
        light->UnshareLightData();
        light->GetSharedLightData()->m_Shadows.m_Type = 1;
    }
    LightCullingParameters parameters = HalfSpace();
    parameters.shadowDistance = 50.0f;
    ActiveLightList active;
    CullLightsForCamera(parameters, &FakeCullingOutput(), active);
    ASSERT_EQ(active.lights.size(), 3u);
    // Indices are handed out only to records that cast shadows. The light between the two takes
    // none, so the lamp gets 1 and not 2 once local shadows are on.
    EXPECT_EQ(active.lights[0].shadowIndex, 0);
    EXPECT_EQ(active.lights[1].shadowIndex, -1);
    EXPECT_EQ(active.lights[2].shadowIndex, -1);  // local shadows are off for this camera
    active.Clear();
    parameters.shadowsEnabled = true;
    CullLightsForCamera(parameters, &FakeCullingOutput(), active);
    EXPECT_TRUE(active.lights[2].castsShadowsHere);
    EXPECT_EQ(active.lights[2].shadowIndex, 1);
    EXPECT_EQ(active.shadowedLightCount, 2);
    active.Clear();
}
