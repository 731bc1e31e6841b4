// The realtime lights the GI kit is given: the frame's diff by content key, the three light records,
// the bounce colour and the falloff table, over the kit's counting double.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Camera/LightTypes.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/LightingServices.h"
#include "Runtime/GI/Enlighten/GIInputHashes.h"
#include "Runtime/GI/Enlighten/GIRealtimeLights.h"
#include "Runtime/GI/Enlighten/Tests/GIManagerTestSupport.h"
#include "Runtime/Graphics/Mesh/Renderers/LightingSettings.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Fixture for comparing the records in manager->m_Lights with what the counting kit was sent.
    // Realtime lightmaps are switched on for each test, because with the setting off UpdateLights
    // sends no light and removes the ones it knows.
    class GIRealtimeLightsTest : public GIManagerTest
    {
    protected:
        void SetUp() override
        {
            GIManagerTest::SetUp();
            CreateLightManager();
            GetGISettings().m_EnableRealtimeLightmaps = true;
        }
        void TearDown() override
        {
            // Out of the light manager's list; like the lighting tests' lights, the objects stay.
            for (Light* light : m_Lights)
                light->GetGameObject().SetActive(false);
            // Goes after the loop, since the lights have to leave the list while the light manager
            // still exists. The base fixture comes down last, in the reverse order of SetUp.
            DestroyLightManager();
            GIManagerTest::TearDown();
        }
        // Remembers the light so that TearDown can deactivate it. A light made by calling
        // NewGITestLight directly would stay active past its test.
        Light* NewLight(int type, const Vector3f& position = Vector3f(0, 0, 0))
        {
            Light* light = NewGITestLight(type, position);
            m_Lights.push_back(light);
            return light;
        }
        // The kit's guid is made from the bytes of a record's key, which lets a record and a kit
        // call be compared directly.
        static Geo::GeoGuid Guid(const Hash128& key) { return Geo::GeoGuid::FromBytes(key.bytes); }
        // Counts every light sent so far, not the lights alive now: removals go to
        // kit.removedLights and leave these three lists as they are.
        size_t Sent() const { return kit.directionalLights.size() + kit.pointLights.size() + kit.spotLights.size(); }

        std::vector<Light*> m_Lights;
    };

    // The size is in bytes, not in elements, whatever the type of the field passed in. A size of
    // zero gives true.
    bool GIAllZero(const void* bytes, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        for (size_t i = 0; i < size; ++i)
            if (p[i] != 0)
                return false;
        return true;
    }
}

// The key comes from the light's content, so a changed light is not updated in place: its old key
// is removed and a second light is added.
TEST_F(GIRealtimeLightsTest, AColourChangeRemovesTheOldKeyAndAddsTheNewOneInTheSameFrame)
{
    Light* sun = NewLight(kLightDirectional);
    UpdateLights(*manager);
    ASSERT_EQ(1u, kit.directionalLights.size());
    ASSERT_EQ(1u, manager->m_Lights.size());
    // Copied by value, because the later UpdateLights replaces the record it is read from.
    const Hash128 first = manager->m_Lights.records[0].key;
    EXPECT_EQ(Guid(first), kit.directionalLights[0].m_Guid);
    EXPECT_EQ(sun->GetInstanceID(), manager->m_Lights.records[0].instanceID);

    // An unchanged frame sends nothing.
    kit.calls.clear();
    UpdateLights(*manager);
    EXPECT_TRUE(kit.calls.empty());
    EXPECT_EQ(1u, kit.directionalLights.size());

    sun->SetColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    UpdateLights(*manager);
    ASSERT_EQ(1u, kit.removedLights.size());
    EXPECT_EQ(Guid(first), kit.removedLights[0]);
    // The kit's list holds both sends, the old colour at index 0 and the new one at index 1, while
    // the manager keeps a single record.
    ASSERT_EQ(2u, kit.directionalLights.size());
    ASSERT_EQ(1u, manager->m_Lights.size());
    EXPECT_NE(first, manager->m_Lights.records[0].key);
    EXPECT_EQ(Guid(manager->m_Lights.records[0].key), kit.directionalLights[1].m_Guid);
}

// The first two lights are separate objects with equal content, so the instance ID cannot be part
// of the key. The third differs only in x, which is enough for a second record.
TEST_F(GIRealtimeLightsTest, LightsWithIdenticalKeysMakeOneRecord)
{
    NewLight(kLightPoint, Vector3f(1, 2, 3));
    NewLight(kLightPoint, Vector3f(1, 2, 3));
    NewLight(kLightPoint, Vector3f(4, 2, 3));
    UpdateLights(*manager);
    EXPECT_EQ(2u, manager->m_Lights.size());
    EXPECT_EQ(2u, kit.pointLights.size());
}

TEST_F(GIRealtimeLightsTest, TheThreeRecordsCarryTheirFieldsAndZeroWhatTheEngineLeavesUnset)
{
    Light* spot = NewLight(kLightSpot, Vector3f(1, 2, 3));
    spot->GetSharedLightData()->m_SpotAngle = 90.0f;
    spot->GetSharedLightData()->m_Range = 7.0f;
    Light* lamp = NewLight(kLightPoint, Vector3f(-1, 0, 0));
    lamp->GetSharedLightData()->m_Range = 5.0f;
    // Covers the case without a table: the lamp gives its table up, while the spot above keeps the
    // one it was created with.
    lamp->GetSharedLightData()->ReleaseFalloffTable();
    NewLight(kLightDirectional);
    UpdateLights(*manager);

    ASSERT_EQ(1u, kit.spotLights.size());
    const Enlighten::Spotlight& s = kit.spotLights[0];
    EXPECT_EQ(Enlighten::kLightTypeSpot, s.m_Type);
    // The 90 degrees arrive as the full cone angle in radians, not as the half angle.
    EXPECT_FLOAT_EQ(float(M_PI / 2.0), s.m_ConeAngle);
    // The tangent of half of 90 degrees is 1, so the factor 0.71875 shows up unscaled: the inner
    // angle is about 71.4 degrees, within the outer 90.
    EXPECT_FLOAT_EQ(float(2.0 * std::atan(0.71875)), s.m_InnerAngle);
    EXPECT_FLOAT_EQ(7.0f, s.m_Range);
    // Positions carry 1 in the fourth component and directions carry 0.
    EXPECT_EQ((std::vector<float>{1, 2, 3, 1}), std::vector<float>(s.m_Position, s.m_Position + 4));
    EXPECT_EQ(0.0f, s.m_Direction[3]);
    // The spot holds the lights' falloff table, so it refers to the manager's.
    EXPECT_EQ(&GetInputLightFalloffTable(*manager), s.m_FalloffTable);
    EXPECT_TRUE(GIAllZero(&s.m_Unset0, 4) && s.m_Zero == 0 && s.m_Zero2 == 0 && GIAllZero(s.m_Unset1, 8) && GIAllZero(s.m_Unset2, 2));
    EXPECT_EQ(0, s.m_Flags[0]);
    EXPECT_EQ(1, s.m_Flags[1]);
    EXPECT_EQ(0, s.m_Pair[0]);
    EXPECT_EQ(1, s.m_Pair[1]);

    ASSERT_EQ(1u, kit.pointLights.size());
    const Enlighten::PointLight& p = kit.pointLights[0];
    EXPECT_EQ(Enlighten::kLightTypePoint, p.m_Type);
    EXPECT_EQ((std::vector<float>{-1, 0, 0, 1}), std::vector<float>(p.m_Position, p.m_Position + 4));
    EXPECT_FLOAT_EQ(5.0f, p.m_Range);
    // The lamp holds none: the kit takes its defaults.
    EXPECT_EQ(nullptr, p.m_FalloffTable);
    EXPECT_TRUE(GIAllZero(&p.m_Unset0, 4) && p.m_Zero == 0 && p.m_Zero2 == 0 && GIAllZero(p.m_Unset2, 2));
    EXPECT_EQ((std::vector<int>{0, 1, 0, 1}), (std::vector<int>{p.m_Flags[0], p.m_Flags[1], p.m_Pair[0], p.m_Pair[1]}));

    ASSERT_EQ(1u, kit.directionalLights.size());
    const Enlighten::DirectionalLight& d = kit.directionalLights[0];
    EXPECT_EQ(Enlighten::kLightTypeDirectional, d.m_Type);
    EXPECT_EQ(-1, d.m_MinusOne);
    // The light's transform is never rotated, so it points along +z.
    EXPECT_EQ((std::vector<float>{0, 0, 1, 0}), std::vector<float>(d.m_Direction, d.m_Direction + 4));
    EXPECT_TRUE(GIAllZero(&d.m_Unset0, 4) && d.m_Zero == 0 && GIAllZero(d.m_Unset1, 12) && GIAllZero(d.m_Unset2, 2));
    // The first flag is 1 here, unlike the 0 of the spot and point records.
    EXPECT_EQ((std::vector<int>{1, 1, 0, 1}), (std::vector<int>{d.m_Flags[0], d.m_Flags[1], d.m_Pair[0], d.m_Pair[1]}));
}

TEST_F(GIRealtimeLightsTest, TheBounceColourIsTheLinearOfIntensityTimesColourTimesBounce)
{
    Light* lamp = NewLight(kLightPoint);
    // A reference into the light's own data. BounceColor works from that data alone, so no
    // UpdateLights is needed.
    SharedLightData& data = *lamp->GetSharedLightData();
    data.m_Color = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.5f);
    data.m_Intensity = 2.0f;
    data.m_BounceIntensity = 1.0f;
    // The product before conversion is 2 × (0.5, 0.25, 1) × 1 = (1, 0.5, 2). Green 0.5 follows the
    // sRGB curve to 0.2140; a plain power of 2.2 would give 0.2176, which the tolerance rejects.
    // Blue lies above 1 and does use the plain power, about 4.59.
    const ColorRGBAf colour = BounceColor(data);
    EXPECT_FLOAT_EQ(1.0f, colour.r);
    EXPECT_NEAR(0.2140f, colour.g, 1e-4f);
    EXPECT_FLOAT_EQ(std::pow(2.0f, 2.2f), colour.b);
    EXPECT_FLOAT_EQ(1.0f, colour.a);
}

TEST_F(GIRealtimeLightsTest, UnsentLightsAndRealtimeGIOff)
{
    Light* dark = NewLight(kLightPoint, Vector3f(0, 1, 0));
    dark->GetSharedLightData()->m_BounceIntensity = 0.0f;
    // Marked realtime, so it is the area type that keeps this light from the kit and not its bake
    // mode.
    NewLight(kLightArea, Vector3f(0, 2, 0))->GetSharedLightData()->m_Lightmapping = kLightBakeRealtime;
    NewLight(kLightPoint, Vector3f(0, 3, 0));
    NewLight(kLightSpot, Vector3f(0, 4, 0));
    UpdateLights(*manager);
    // Neither the dark light nor the area light reaches the kit.
    EXPECT_EQ(0u, kit.directionalLights.size());
    EXPECT_EQ(1u, kit.pointLights.size());
    EXPECT_EQ(1u, kit.spotLights.size());

    GetGISettings().m_EnableRealtimeLightmaps = false;
    // Read before the update, which empties the set.
    const size_t known = manager->m_Lights.size();
    UpdateLights(*manager);
    EXPECT_EQ(known, kit.removedLights.size());
    EXPECT_TRUE(manager->m_Lights.empty());
    // Still the two sends from the first frame: switching off removes lights and adds none.
    EXPECT_EQ(2u, Sent());
}

TEST_F(GIRealtimeLightsTest, TheSetErasesManyKeysAndKeepsTheRestFindable)
{
    GILightSet set;
    for (int i = 0; i < 10; ++i)
        set.Append({Hash128(uint64_t(i), 7), i});
    // The keys come unsorted and include the first record, the last, one in the middle and 42,
    // which is not in the set and has no effect. Seven of the ten records remain.
    set.EraseKeys({Hash128(9, 7), Hash128(0, 7), Hash128(4, 7), Hash128(42, 7)});
    GILightSet expected;
    for (int i : {1, 2, 3, 5, 6, 7, 8})
        expected.Append({Hash128(uint64_t(i), 7), i});
    EXPECT_EQ(expected.ContentHash(), set.ContentHash());
    std::vector<GILightRecord> toRemove, toAdd;
    // The diff has to match the survivors by key, so a lookup left stale by the erase would show
    // up as a record to add or remove.
    DiffGILightSets(set, expected, toRemove, toAdd);
    EXPECT_TRUE(toRemove.empty() && toAdd.empty());
}

TEST_F(GIRealtimeLightsTest, TheFalloffTableAndTheLightsServiceShareTheManagersTable)
{
    const float distances[13] = {0.68138516f, 0.53452247f, 0.44320264f, 0.37796447f, 0.32732683f, 0.2857143f, 0.25f,
                                 0.21821789f, 0.18898223f, 0.1611646f,  0.13363062f, 0.10482848f, 0.07142857f};
    const VeltoInputLightFalloffTable& table = GetInputLightFalloffTable(*manager);
    EXPECT_EQ(&table, &GetInputLightFalloffTable(*manager));
    ASSERT_NE(nullptr, table.m_Table);
    EXPECT_EQ(0.0f, table.m_Table[0]);
    EXPECT_EQ(0.0f, table.m_Table[1]);
    // Entry i takes distances[i - 2], so the 13 distances fill entries 2 to 14. They shrink as i
    // grows: the table runs from far away towards the light. The falloff function takes the
    // squared distance.
    for (int i = 2; i <= 14; ++i)
        EXPECT_FLOAT_EQ(LightAttenuationFalloff(distances[i - 2] * distances[i - 2]), table.m_Table[i]) << i;
    EXPECT_FLOAT_EQ(1.0f, table.m_Table[15]);  // the kit's default at the light
    // Entry 8 uses distances[6] = 0.25, which gives 1 / (25 × 0.0625 + 1) = 1 / 2.5625, about
    // 0.390.
    EXPECT_NEAR(1.0f / (25.0f * 0.25f * 0.25f + 1.0f), table.m_Table[8], 1e-6f);

    // The lights' service hands out the layer's manager's table with a count for each caller.
    ASSERT_EQ(&AcquireGIFalloffTable, GetLightingServices().acquireFalloffTable);
    ASSERT_NE(nullptr, GetEnlightenRuntimeManager());
    LightFalloffTable* shared = GetLightingServices().acquireFalloffTable();
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ(GetInputLightFalloffTable(*GetEnlightenRuntimeManager()).GetSharedTable(), shared);
    // One count belongs to the manager's table and one to this caller, who has to give it back
    // with Release.
    EXPECT_EQ(2, shared->RefCount());
    shared->Release();
}
