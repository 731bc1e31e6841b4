// The curve's keys handed to managed code as VeltoEngine.Keyframe values (the element class comes from
// the core module's class table, which the script manager builds).
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/AnimationCurve.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/System/ManagedSystemCalls.h"
#include "Runtime/Export/Tests/ExportTestSupport.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"

using CurveKeysTest = ScriptComponentTest;

TEST_F(CurveKeysTest, KeysComeBackAsANewManagedKeyframeArraySortedWithoutNonFiniteKeys)
{
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    // Out of order, with keys whose time or value is not finite (dropped by the curve).
    const VeltoEngine::Keyframe given[] = {
        {2.0f, 20.0f, 0.5f, -0.5f, 1, 0.25f, 0.75f},
        {nan, 1.0f, 0.0f, 0.0f, 0, 0.0f, 0.0f},
        {1.0f, 10.0f, 1.5f, 2.5f, 3, 0.1f, 0.2f},
        {4.0f, inf, 0.0f, 0.0f, 0, 0.0f, 0.0f},
    };
    VeltoEngine::AnimationCurve* curve = VeltoEngine::NewAnimationCurve(VeltoEngine::NewKeyframeArray(given, 4));
    ASSERT_NE(nullptr, curve->m_Ptr);

    managed::Array* keys = VeltoEngine::AnimationCurve_get_keys(curve);
    ASSERT_NE(nullptr, keys);
    EXPECT_EQ(GetCoreScriptingClasses()->keyframe, managed::ArrayGetElementClass(keys));
    EXPECT_STREQ("Keyframe", managed::ClassGetName(managed::ArrayGetElementClass(keys)));
    ASSERT_EQ(2u, managed::ArrayGetLength(keys));
    const auto* got = static_cast<const VeltoEngine::Keyframe*>(managed::ArrayElementAddress(keys, sizeof(VeltoEngine::Keyframe), 0));
    for (int i = 0; i < 2; ++i)
    {
        const VeltoEngine::Keyframe& expected = given[i == 0 ? 2 : 0];
        EXPECT_EQ(expected.time, got[i].time);
        EXPECT_EQ(expected.value, got[i].value);
        EXPECT_EQ(expected.inSlope, got[i].inSlope);
        EXPECT_EQ(expected.outSlope, got[i].outSlope);
        EXPECT_EQ(expected.weightedMode, got[i].weightedMode);
        EXPECT_EQ(expected.inWeight, got[i].inWeight);
        EXPECT_EQ(expected.outWeight, got[i].outWeight);
    }

    // Each call copies: writing into one array changes neither the curve nor the next array.
    auto* written = static_cast<VeltoEngine::Keyframe*>(managed::ArrayElementAddress(keys, sizeof(VeltoEngine::Keyframe), 0));
    written[0].value = 99.0f;
    managed::Array* again = VeltoEngine::AnimationCurve_get_keys(curve);
    EXPECT_NE(keys, again);
    EXPECT_EQ(10.0f, static_cast<const VeltoEngine::Keyframe*>(managed::ArrayElementAddress(again, sizeof(VeltoEngine::Keyframe), 0))->value);
    EXPECT_EQ(10.0f, AnimationCurveCall_Evaluate(curve, 1.0f));

    // A curve without keys gives an empty array, not null.
    VeltoEngine::AnimationCurve_set_keys(curve, nullptr);
    managed::Array* none = VeltoEngine::AnimationCurve_get_keys(curve);
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0u, managed::ArrayGetLength(none));

    // Without its native curve the call raises.
    AnimationCurveCall_Cleanup(curve);
    const RaisedException released = CatchManaged([&] { (void)VeltoEngine::AnimationCurve_get_keys(curve); });
    EXPECT_EQ("System.NullReferenceException", released.className);
    EXPECT_EQ("GetRef", released.message);
    EXPECT_EQ("GetRef", CatchManaged([] { (void)AnimationCurveCall_GetKeys(nullptr); }).message);
}

// The core module's class table finds the optional value and support types the core module now
// declares, beside the vector, colour, rectangle, bounds, quaternion and matrix types, the events'
// base class and the attribute naming a field's former names.
TEST_F(CurveKeysTest, TheCoreClassTableFindsTheValueAndSupportTypes)
{
    const CoreScriptingClasses* classes = GetCoreScriptingClasses();
    ASSERT_NE(nullptr, classes);
    struct Case
    {
        const char* name;
        ScriptingClassPtr klass;
    };
    const Case cases[] = {{"BoneWeight", classes->boneWeight}, {"TrackedReference", classes->trackedReference}, {"Vector3", classes->vector3},
                          {"Color", classes->color},           {"Rect", classes->rect},                         {"Bounds", classes->bounds},
                          {"Quaternion", classes->quaternion}, {"Matrix4x4", classes->matrix4x4},
                          {"VeltoEventBase", classes->veltoEventBase},
                          {"FormerlySerializedAsAttribute", classes->formerlySerializedAsAttribute}};
    for (const Case& c : cases)
    {
        ASSERT_NE(nullptr, c.klass) << c.name;
        EXPECT_STREQ(c.name, managed::ClassGetName(c.klass));
    }
}

// The managed curve's members over the engine's curve: keys added in any order are kept sorted,
// the indexer copies a key out and refuses an index outside the keys, and evaluation interpolates.
TEST_F(CurveKeysTest, TheManagedCurveAddsIndexesAndEvaluatesKeys)
{
    VeltoEngine::AnimationCurve* curve = VeltoEngine::NewAnimationCurve(nullptr);
    ASSERT_NE(nullptr, curve->m_Ptr);
    managed::Array* none = VeltoEngine::AnimationCurve_get_keys(curve);
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0u, managed::ArrayGetLength(none));
    EXPECT_EQ(0, VeltoEngine::AnimationCurve_get_length(curve));

    EXPECT_EQ(0, VeltoEngine::AnimationCurve_AddKey(curve, VeltoEngine::Keyframe{2.0f, 20.0f, 0, 0, 0, 0, 0}));
    EXPECT_EQ(0, VeltoEngine::AnimationCurve_AddKey(curve, VeltoEngine::Keyframe{0.0f, 0.0f, 0, 0, 0, 0, 0}));
    ASSERT_EQ(2, VeltoEngine::AnimationCurve_get_length(curve));
    EXPECT_EQ(0.0f, VeltoEngine::AnimationCurve_get_Item(curve, 0).time);
    EXPECT_EQ(20.0f, VeltoEngine::AnimationCurve_get_Item(curve, 1).value);
    EXPECT_EQ(0.0f, VeltoEngine::AnimationCurve_Evaluate(curve, 0.0f));
    EXPECT_EQ(20.0f, VeltoEngine::AnimationCurve_Evaluate(curve, 2.0f));

    for (int32_t index : {-1, 2})
    {
        const RaisedException outside = CatchManaged([&] { (void)VeltoEngine::AnimationCurve_get_Item(curve, index); });
        EXPECT_EQ("System.IndexOutOfRangeException", outside.className) << index;
        EXPECT_EQ("GetKey", outside.message) << index;
    }
    AnimationCurveCall_Cleanup(curve);
    EXPECT_EQ("GetRef", CatchManaged([&] { (void)VeltoEngine::AnimationCurve_get_length(curve); }).message);
}

// The default player loop takes each phase's and step's managed type from the core module's
// player-loop types, through the core class table.
TEST_F(CurveKeysTest, TheDefaultPlayerLoopCarriesTheCoreModulesPlayerLoopTypes)
{
    BuildDefaultPlayerLoop();
    managed::Image* core = managed::ImageFromName("VeltoEngine.CoreModule.dll");
    const char* const ns = "VeltoEngine.Experimental.PlayerLoop";
    const std::vector<PlayerLoopNode>& loop = GetDefaultPlayerLoop();
    ASSERT_EQ(size_t(kDefaultPlayerLoopNodeCount), loop.size());
    // The first phase node follows the root; its first step follows it.
    EXPECT_EQ(managed::ClassFromName(core, ns, GetPlayerLoopPhaseName(0)), loop[1].type);
    EXPECT_NE(nullptr, loop[1].type);
    const std::string firstStep = std::string(GetPlayerLoopPhaseName(0)) + "/" + GetPlayerLoopStepName(0);
    EXPECT_EQ(managed::ClassFromName(core, ns, firstStep.c_str()), loop[2].type);
    EXPECT_NE(nullptr, loop[2].type);
    const std::string present = std::string(GetPlayerLoopPhaseName(GetPlayerLoopStepPhase(kStepPresentAfterDraw))) + "/" +
                                GetPlayerLoopStepName(kStepPresentAfterDraw);
    EXPECT_EQ("PostLateUpdate/PresentAfterDraw", present);
    EXPECT_EQ(managed::ClassFromName(core, ns, present.c_str()), GetPlayerLoopCallbacks().types[kStepPresentAfterDraw]);
    EXPECT_NE(nullptr, GetPlayerLoopCallbacks().types[kStepPresentAfterDraw]);
    ReleasePlayerLoopBuffers();
}

// The core class table finds the plane, the culling group's entry, the player-loop record and every
// player-loop type the core module declares.
TEST_F(CurveKeysTest, TheCoreClassTableFindsThePlaneCullingGroupAndPlayerLoopMembers)
{
    const CoreScriptingClasses* classes = GetCoreScriptingClasses();
    ASSERT_NE(nullptr, classes);
    EXPECT_STREQ("Plane", managed::ClassGetName(classes->plane));
    EXPECT_STREQ("PlayerLoopSystemInternal", managed::ClassGetName(classes->playerLoopSystemInternal));
    ASSERT_NE(nullptr, classes->cullingGroup_SendEvents);
    EXPECT_STREQ("SendEvents", ScriptingMethodGetName(classes->cullingGroup_SendEvents));
    const void* const* slots = reinterpret_cast<const void* const*>(classes);
    for (int i = kCorePlayerLoopFirstSlot; i < kCorePlayerLoopFirstSlot + kCorePlayerLoopTypeCount; ++i)
        EXPECT_NE(nullptr, slots[i]) << "slot " << i + 1;
}
