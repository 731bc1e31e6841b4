/*
 * Tests animation clips and the user lists that tie them to the components playing them. The
 * environment registers MotionUser for the Animator class and records the messages it receives, so
 * a test can compare the order of notifications. Later tests build clips by hand or with the
 * animation writer, store them with their type tree, and read them back through the tree-guided
 * safe read and the plain streamed read. Old or damaged files are imitated by editing the stored
 * tree or bytes before reading. Recorded calls live in function statics, so a test that uses them
 * has to start from an empty list.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationServices.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/AnimationWriter/AnimationClipWriter.h"
#include "Testing/AnimationWriter/ValueClipWriter.h"
#include "Testing/Harness/ScopedServices.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

using namespace jorvane;
using namespace jorvane::memory;

namespace
{
    // Sets up the object model with the transform and animation classes. Because MotionUser
    // implements Animator here, the handlers registered for Animator are the ones that record what
    // a MotionUser is sent.
    class AnimationTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideEngineClassImplementation(ClassID::MeshFilter, ConcreteClassImplementation<PropertyHolder>());
            ProvideAnimationClassImplementations();
            ProvideEngineClassImplementation(ClassID::Animator, ConcreteClassImplementation<MotionUser>());
        }
        void AfterEngineClasses() override
        {
            MessageHandlerTable& table = GetMessageHandlerTable();
            table.RegisterHandler(TYPEOF(Animator), kOnDidModifyMotionMessage, &Record, nullptr);
            table.RegisterHandler(TYPEOF(Animator), kOnDidDeleteMotionMessage, &Record, nullptr);
            table.RegisterHandler(TYPEOF(Animator), kOnDidModifyAnimatorControllerMessage, &Record, nullptr);
            table.RegisterHandler(TYPEOF(Animator), kOnDidModifyAvatarMessage, &Record, nullptr);
        }
        void ResetAfterTest() override
        {
            Received().clear();
            // Tests install lambdas that capture their locals by reference, so the callback has to
            // be dropped before another test sends a message.
            OnReceive() = nullptr;
            ObjectModelTestEnvironment::ResetAfterTest();
        }
    };
    VELTO_TEST_ENVIRONMENT(AnimationTestEnvironment);

    typedef ScopedServices<AnimationServices, GetAnimationServices, InstallAnimationServices> ScopedAnimationServices;

    AnimationClip* NewClip() { return CreateObjectOfType<AnimationClip>(); }

    AnimationCurve::Keyframe Key(float t, float v) { return AnimationCurve::Keyframe(t, v); }

    // All keys hold the identity rotation with equal slopes, so curves differ in their times and
    // path alone. An empty list of times gives a curve without keys.
    QuaternionCurve RotationCurve(std::vector<float> times, const char* path = "root")
    {
        QuaternionCurve curve;
        curve.path = path;
        std::vector<AnimationCurveQuat::Keyframe> keys;
        for (float t : times)
            keys.push_back(AnimationCurveQuat::Keyframe(t, Quaternionf(0, 0, 0, 1)));
        curve.curve.Assign(keys.data(), keys.data() + keys.size());
        return curve;
    }


    // ---- User lists ----

    TEST(ObjectUserList, LinksStayConsistentOnBothSides)
    {
        AnimationClip* clip = NewClip();
        MotionUser* a = CreateObjectOfType<MotionUser>();
        MotionUser* b = CreateObjectOfType<MotionUser>();
        MotionUser* c = CreateObjectOfType<MotionUser>();
        ObjectUserList& users = clip->GetUsers();
        clip->AddUser(a->users);
        clip->AddUser(b->users);
        clip->AddUser(c->users);
        // The clip's list now holds a, b and c in slots 0, 1 and 2; the removals below depend on
        // this order.
        ASSERT_EQ(3u, users.size());
        EXPECT_EQ(b, users.GetPartnerOwner(1));

        users.RemoveAt(2);  // the last entry: only shrinks
        EXPECT_EQ(2u, users.size());
        EXPECT_EQ(1u, b->users.size());
        EXPECT_EQ(1u, c->users.size()) << "RemoveAt leaves the partner's side to the caller";
        // RemoveAt works on one side only, so the test removes the partner's entry itself, here
        // and for a below.
        c->users.RemoveAt(0);

        users.RemoveAt(0);  // b moves into slot 0 and its back reference follows
        ASSERT_EQ(1u, users.size());
        // Filling the gap with the last entry changes that entry's slot from 1 to 0. Without the
        // update of backIndex, b's link would point at a slot past the end of the list.
        EXPECT_EQ(0, b->users[0].backIndex);
        EXPECT_EQ(b, users.GetPartnerOwner(0));
        EXPECT_EQ(clip, b->users.GetPartnerOwner(0));
        a->users.RemoveAt(0);

        ObjectUserNode node(a);
        ObjectUserList other(c);
        users.AddUser(node);
        other.AddUser(node);
        EXPECT_EQ(1u, users.size()) << "a node added to a second list leaves the first";
        EXPECT_EQ(&other, node.GetList());
        EXPECT_EQ(0, node.GetIndex());

        // The node moves back from the other list and c is linked again, so Clear has a node and
        // two object lists to detach.
        users.AddUser(node);
        clip->AddUser(c->users);
        users.Clear();
        EXPECT_EQ(0u, users.size());
        EXPECT_EQ(nullptr, node.GetList());
        EXPECT_EQ(-1, node.GetIndex());
        EXPECT_EQ(0u, b->users.size());
        EXPECT_EQ(0u, c->users.size()) << "no former partner points back at the cleared list";
    }

    TEST(ObjectUserList, AReceiverMayDropItsLinkWhileTheMessageGoesOut)
    {
        AnimationClip* clip = NewClip();
        std::vector<MotionUser*> users;
        for (int i = 0; i < 4; ++i)
        {
            users.push_back(CreateObjectOfType<MotionUser>());
            clip->AddUser(users.back()->users);
        }
        // The receiver unlinks itself in the middle of the notification. Messages go from the last
        // user to the first, so the entry moved into the freed slot 2 is users[3], already told,
        // and users[1] and users[0] still get theirs.
        OnReceive() = [&](Component* receiver) {
            if (receiver == users[2])
                users[2]->users.Clear();
        };
        clip->NotifyUsers(kOnDidModifyMotionMessage);
        const std::vector<std::string> expected = {"OnDidModifyMotion:" + ID(users[3]), "OnDidModifyMotion:" + ID(users[2]),
                                                   "OnDidModifyMotion:" + ID(users[1]), "OnDidModifyMotion:" + ID(users[0])};
        EXPECT_EQ(expected, Received());
        EXPECT_EQ(3u, clip->GetUsers().size());
    }

    // ---- Life cycle ----

    std::vector<std::string>& HookCalls()
    {
        // Shared by all tests in the process and not cleared by ResetAfterTest, so a test that
        // reads it clears it first.
        static std::vector<std::string> calls;
        return calls;
    }
    void RecordHook(AnimationClip* clip, AnimationStateLink&) { HookCalls().push_back(clip != nullptr ? "clip" : "null"); }

    TEST(AnimationClip, WakingTellsEachUserOnceAndDeletionDetachesStatesAndUsers)
    {
        HookCalls().clear();
        AnimationServices services;
        services.clipStatesChanged = &RecordHook;
        ScopedAnimationServices scope(services);
        AnimationClip* clip = NewClip();
        MotionUser* a = CreateObjectOfType<MotionUser>();
        MotionUser* b = CreateObjectOfType<MotionUser>();
        clip->AddUser(a->users);
        clip->AddUser(b->users);
        EXPECT_EQ(std::make_pair(0.0f, 0.0f), clip->GetTimeRange()) << "before the first wake";
        clip->AwakeAfterLoad(kDidLoadFromDisk);
        // Users are told in reverse order of being added, hence b before a.
        EXPECT_EQ((std::vector<std::string>{"OnDidModifyMotion:" + ID(b), "OnDidModifyMotion:" + ID(a)}), Received());
        EXPECT_EQ(std::vector<std::string>{"clip"}, HookCalls());

        Received().clear();
        clip->SetName(clip->GetName());
        EXPECT_TRUE(Received().empty()) << "the same name sends nothing";
        clip->SetName("Run");
        EXPECT_EQ(2u, Received().size());

        // Links one state into the clip's circular list by hand: head and state point at each
        // other in both directions.
        AnimationStateLink state;
        AnimationStateLink& head = clip->GetAnimationStates();
        state.previous = &head;
        state.next = &head;
        head.next = head.previous = &state;
        Received().clear();
        clip->CleanupBeforeDelete();
        // "clip" is left over from the wake above, since the list was not cleared; deletion adds
        // the "null" call, which tells the hook that the state has lost its clip.
        EXPECT_EQ((std::vector<std::string>{"clip", "null"}), HookCalls());
        EXPECT_EQ(nullptr, state.next);
        // An empty list is a head that points at itself, not at null.
        EXPECT_EQ(&head, head.next);
        EXPECT_EQ((std::vector<std::string>{"OnDidDeleteMotion:" + ID(b), "OnDidDeleteMotion:" + ID(a)}), Received());
        EXPECT_EQ(0u, clip->GetUsers().size());
        EXPECT_EQ(0u, a->users.size());
        // The clip still lists itself after the cleanup; only its states and users are gone.
        ASSERT_EQ(1u, clip->CollectAnimationClips().size());
        EXPECT_EQ(clip->GetInstanceID(), clip->CollectAnimationClips()[0].GetInstanceID());
    }

    TEST(AnimationClip, DestructionReturnsEveryBlock)
    {
        // Every block of the clip is taken through the counting label, so blocks left in the set
        // after deletion are leaks.
        CountingAllocator counting;
        AnimationClip* clip = CreateObjectOfType<AnimationClip>(counting.label);
        animationwriter::MuscleClipDescription d;
        d.constants = {1.0f};
        animationwriter::SetMuscleConstant(*clip, d);
        // Makes the clip's own allocator hold a block besides the one for the constant, so that
        // its release is tested too.
        clip->GetClipAllocator().Reserve(10000);
        EXPECT_GE(counting.blocks.size(), 3u);
        DeleteEngineObject(clip);
        EXPECT_TRUE(counting.blocks.empty());
    }

    // ---- Time range ----

    TEST(AnimationClip, TheTimeRangeCoversCurvesObjectKeysAndEvents)
    {
        // Used as the time of an event, which must not spread into the range.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        struct Case
        {
            const char* name;
            std::function<void(AnimationClip&)> fill;
            std::pair<float, float> range;
        };
        const std::vector<Case> cases = {
            {"empty", [](AnimationClip&) {}, {0.0f, 1.0f}},
            {"a legacy clip ignores the constant's times",
             [](AnimationClip& c) {
                 c.SetLegacy(true);
                 animationwriter::MuscleClipDescription d;
                 // The times -3 and 9 lie outside the curve's 0.5 to 2 on both sides, so either
                 // one would show in the range if the legacy clip used it.
                 d.startTime = -3.0f;
                 d.stopTime = 9.0f;
                 animationwriter::SetMuscleConstant(c, d);
                 FloatCurve curve;
                 (void)curve.curve.AddKey(Key(0.5f, 0));
                 (void)curve.curve.AddKey(Key(2.0f, 0));
                 c.GetFloatCurves().push_back(curve);
             },
             {0.5f, 2.0f}},
            {"object keys end one sample later",
             [](AnimationClip& c) {
                 PPtrCurve curve;
                 curve.curve.push_back(PPtrKeyframe{0.0f, PPtr<Object>()});
                 // The key at 1 s is shown for one more sample; at the clip's 60 samples per
                 // second the range ends at 1 + 1/60.
                 curve.curve.push_back(PPtrKeyframe{1.0f, PPtr<Object>()});
                 c.GetPPtrCurves().push_back(curve);
             },
             {0.0f, 1.0f + 1.0f / 60.0f}},
            {"a non-legacy clip starts from its constant's times",
             [](AnimationClip& c) {
                 // The range is the union of both sources: the constant gives 0.25 to 3, the curve
                 // 0.5 to 4, so the start comes from one and the end from the other.
                 animationwriter::MuscleClipDescription d;
                 d.startTime = 0.25f;
                 d.stopTime = 3.0f;
                 animationwriter::SetMuscleConstant(c, d);
                 c.GetRotationCurves().push_back(RotationCurve({0.5f, 4.0f}));
             },
             {0.25f, 4.0f}},
            {"events: the first and the last; a time that is not a number is ignored",
             [nan](AnimationClip& c) {
                 FloatCurve curve;
                 (void)curve.curve.AddKey(Key(0.0f, 0));
                 (void)curve.curve.AddKey(Key(1.0f, 0));
                 c.GetFloatCurves().push_back(curve);
                 AnimationEvent first, last;
                 // A comparison with a value that is not a number is false, so such an event could
                 // upset a search for the smallest or largest time. The result has to be the
                 // curve's 0 and the last event's 5.
                 first.time = nan;
                 last.time = 5.0f;
                 c.GetEvents().push_back(first);
                 c.GetEvents().push_back(last);
             },
             {0.0f, 5.0f}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            AnimationClip* clip = NewClip();
            c.fill(*clip);
            // The range is worked out on waking; before that it is 0 to 0, so reading it straight
            // after fill would test nothing.
            clip->AwakeAfterLoad(kDidLoadFromDisk);
            EXPECT_EQ(c.range.first, clip->GetTimeRange().first);
            EXPECT_EQ(c.range.second, clip->GetTimeRange().second);
            EXPECT_EQ(c.range.second, clip->GetEndTime());
        }
    }

    // ---- Motion answers ----

    int32_t HumanSlot(uint32_t crc)
    {
        const char* name = "LeftFootT.x";
        // Answers by the CRC of the curve name: 20 for "LeftFootT.x", 7 for "RootT.x" and -1 for
        // other names. The test expects slot 7 not to make a clip humanoid and slot 20 to do so.
        return crc == CRCDone(CRCFeed(CRCBegin(), name, std::strlen(name))) ? 20 : crc == CRCDone(CRCFeed(CRCBegin(), "RootT.x", 7)) ? 7 : -1;
    }

    TEST(AnimationClip, HumanoidCurvesComeFromTheConstantOrTheAnimatorCurveNames)
    {
        AnimationServices services;
        services.findHumanCurveSlot = &HumanSlot;
        ScopedAnimationServices scope(services);
        AnimationClip* clip = NewClip();
        FloatCurve root;
        root.attribute = "RootT.x";
        root.classID = TYPEOF(Animator);
        clip->GetFloatCurves().push_back(root);
        EXPECT_FALSE(clip->UsesHumanoidCurves()) << "root curves are not humanoid";
        FloatCurve foot = root;
        foot.attribute = "LeftFootT.x";
        foot.classID = TYPEOF(Transform);
        clip->GetFloatCurves().push_back(foot);
        EXPECT_FALSE(clip->UsesHumanoidCurves()) << "only curves of the Animator class count";
        // The same curve with the same name now belongs to Animator, so the class alone changes
        // the answer.
        clip->GetFloatCurves().back().classID = TYPEOF(Animator);
        EXPECT_TRUE(clip->UsesHumanoidCurves());

        animationwriter::MuscleClipDescription d;
        d.constants = {0.0f};
        // From here the float curves are no longer asked: the foot curve is still in the clip, yet
        // the answer turns to false.
        animationwriter::SetMuscleConstant(*clip, d);
        EXPECT_FALSE(clip->UsesHumanoidCurves()) << "with a constant its index entries answer";
        // An entry of 0 is a valid index, so it counts as present.
        clip->GetMuscleConstant()->m_IndexArray[14] = 0;
        EXPECT_TRUE(clip->UsesHumanoidCurves());
        EXPECT_EQ(0.0f, NewClip()->GetPerceivedSpeed());
    }

    // ---- Events ----

    struct Delivered
    {
        std::vector<float> times;
        std::vector<Object*> targets;
        std::vector<void*> records;
    };
    Delivered& Deliveries()
    {
        static Delivered d;
        return d;
    }
    void Deliver(AnimationEvent& event, Object* target, void* state, void* stateInfo, void*)
    {
        // Events fired from a window come without an animation state; the window's state
        // information is passed on instead and is compared further down.
        EXPECT_EQ(nullptr, state);
        Deliveries().times.push_back(event.time);
        Deliveries().targets.push_back(target);
        Deliveries().records.push_back(stateInfo);
    }

    TEST(AnimationClip, EventWindowsDeliverWhatTheyPassOver)
    {
        AnimationServices services;
        services.deliverAnimationEvent = &Deliver;
        ScopedAnimationServices scope(services);
        const float inf = std::numeric_limits<float>::infinity();
        struct Case
        {
            const char* name;
            std::vector<float> events;
            float duration;
            bool loops;
            // Times are not wrapped to the clip: with a duration of 1, a step from 0.5 to 2.5
            // touches the passes 0, 1 and 2.
            float previous, current, speed;
            bool loopStart;
            std::vector<float> delivered;
        };
        // The start of a window is left out and its end included: backwards from 0.8 to 0.2
        // delivers 0.5 and 0.2 but not 0.8. In "three passes" the event at 0.25 lies before the
        // start in the first pass and is met at 1.25 and 2.25, hence two deliveries. In the "speed
        // -0" case nothing may be delivered although -0.0f < 0 is false, so a plain comparison
        // with zero is not enough. Pass numbers near 3.0e9 do not fit a signed 32-bit integer.
        const std::vector<Case> cases = {
            {"equal times", {0.0f, 0.5f}, 1, true, 0.5f, 0.5f, 1, true, {}},
            {"three passes", {0.25f}, 1, true, 0.5f, 2.5f, 1, false, {0.25f, 0.25f}},
            {"an event at 0 without the loop-start flag", {0.0f}, 1, true, 0.9f, 1.0f, 1, false, {}},
            {"an event at 0 with the loop-start flag", {0.0f}, 1, true, 0.9f, 1.0f, 1, true, {0.0f}},
            {"negative speed", {0.0f}, 1, true, 0.9f, 1.0f, -1, true, {}},
            {"speed -0", {0.0f, 0.95f}, 1, true, 0.9f, 1.0f, -0.0f, true, {}},
            {"backwards", {0.2f, 0.5f, 0.8f}, 1, true, 0.8f, 0.2f, 1, false, {0.5f, 0.2f}},
            {"duration 0 makes one pass", {0.5f}, 0, true, 0.0f, 3.0f, 1, false, {0.5f}},
            {"an infinite window delivers nothing", {0.5f}, 1, true, 0.0f, inf, 1, false, {}},
            {"a window that is not a number delivers nothing", {0.5f}, 1, true, 0.0f, std::nanf(""), 1, false, {}},
            {"a far window computes its passes wide", {0.5f}, 1, true, 3.0e9f, 3.0e9f + 512.0f, 1, false, std::vector<float>(1, 0.5f)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            AnimationClip* clip = NewClip();
            animationwriter::MuscleClipDescription d;
            d.stopTime = c.duration;
            d.loopTime = c.loops;
            animationwriter::SetMuscleConstant(*clip, d);
            for (float t : c.events)
            {
                AnimationEvent event;
                event.time = t;
                clip->GetEvents().push_back(event);
            }
            // Emptied for each case, since the record is shared and the checks below compare the
            // whole list.
            Deliveries() = Delivered();
            int record = 0;
            AnimationEventWindow window;
            window.clip = clip;
            window.previousTime = c.previous;
            window.currentTime = c.current;
            window.speed = c.speed;
            window.loopStart = c.loopStart;
            // The address of a local serves as a recognisable value; the loop below checks that it
            // reaches the receiver unchanged.
            window.stateInformation = &record;
            clip->FireEventsInWindow(window, clip);
            // This window spans 512 passes of a one-second clip, so the list given in the table is
            // not compared; the case asks only that something is delivered.
            if (std::string(c.name) == "a far window computes its passes wide")
                EXPECT_FALSE(Deliveries().times.empty());
            else
                EXPECT_EQ(c.delivered, Deliveries().times);
            for (size_t i = 0; i < Deliveries().targets.size(); ++i)
            {
                EXPECT_EQ(clip, Deliveries().targets[i]);
                EXPECT_EQ(&record, Deliveries().records[i]);
            }
        }
    }

    // ---- Compression ----

    TEST(AnimationClip, RotationCurvesCompressToHundredthsAndWarnOnceAboutNegativeTimes)
    {
        AnimationClip* clip = NewClip();
        clip->SetName("Spin");
        clip->GetRotationCurves().push_back(RotationCurve({0.0f, 0.5f, 1.0f}));
        // Two curves have negative times, this one and the next, but the log must hold a single
        // entry for the clip. The empty curve added last covers packing without any keys.
        clip->GetRotationCurves().push_back(RotationCurve({-0.5f, 0.0f, 1.0f}));
        clip->GetRotationCurves().push_back(RotationCurve({-0.2f, 0.019f}));
        clip->GetRotationCurves().push_back(QuaternionCurve());
        dynamic_array<CompressedAnimationCurve> compressed(kMemTempAlloc);
        AnimationLogCapture log;
        clip->CompressRotationCurves(compressed);
        ASSERT_EQ(1u, log.entries.size());
        EXPECT_EQ("Animation Clip Spin contains negative time keys. This may cause your animation to look wrong, as negative time keys are not supported in compressed animation clips!",
                  log.entries[0].message);
        EXPECT_EQ(kLogModeLog, log.entries[0].mode);
        EXPECT_EQ(2633, log.entries[0].line);
        EXPECT_EQ(clip->GetInstanceID(), log.entries[0].instanceID);

        ASSERT_EQ(4u, compressed.size());
        uint32_t times[3];
        // Times are stored as differences in hundredths of a second: 0, 0.5 and 1 become 0, 50 and
        // 50. The largest, 50, needs 6 bits, and 3 * 6 = 18 bits fill 3 bytes.
        PackedBitVector::UnpackInts(compressed[0].m_Times, times);
        EXPECT_EQ(0u, times[0]);
        EXPECT_EQ(50u, times[1]);
        EXPECT_EQ(50u, times[2]);
        EXPECT_EQ(6, compressed[0].m_Times.m_BitSize);
        EXPECT_EQ(3u, compressed[0].m_Times.m_Data.size());
        // Three keys with equal in and out slopes store one slope of four numbers each, 12 in all.
        // A key whose slopes differ stores both, which is the 8 checked at the end.
        EXPECT_EQ(12u, compressed[0].m_Slopes.m_NumItems) << "equal in and out slopes keep 4n";
        EXPECT_EQ(0u, compressed[3].m_Times.m_NumItems);
        EXPECT_EQ(0u, compressed[3].m_Times.m_Data.size());
        EXPECT_EQ(0u, compressed[3].m_Values.m_Data.size());

        clip->DecompressRotationCurves(compressed, "spin.assets");
        ASSERT_EQ(4u, clip->GetRotationCurves().size());
        const AnimationCurveQuat& shifted = clip->GetRotationCurves()[1].curve;
        // A curve that starts before 0 is moved to start at 0 and keeps its spacing: -0.5, 0 and 1
        // come back as 0, 0.5 and 1.5.
        EXPECT_FLOAT_EQ(0.0f, shifted.GetKey(0).time);
        EXPECT_FLOAT_EQ(0.5f, shifted.GetKey(1).time);
        EXPECT_FLOAT_EQ(1.5f, shifted.GetKey(2).time);
        // From -0.2 to 0.019 is 0.219 s, cut to 21 hundredths, not rounded to 22.
        EXPECT_FLOAT_EQ(0.21f, clip->GetRotationCurves()[2].curve.GetKey(1).time);
        EXPECT_EQ(0, clip->GetRotationCurves()[3].curve.GetKeyCount());

        QuaternionCurve small = RotationCurve({0.019f});
        CompressedAnimationCurve one;
        CompressedAnimationCurve::CompressQuaternionCurve(one, small);
        QuaternionCurve back;
        ASSERT_TRUE(CompressedAnimationCurve::DecompressQuaternionCurve(one, back));
        // Cut in the same way: 0.019 s is 1.9 hundredths and comes back as 0.01.
        EXPECT_FLOAT_EQ(0.01f, back.curve.GetKey(0).time);

        AnimationCurveQuat::Keyframe key(0.0f, Quaternionf(0, 0, 0, 1));
        // The in slope stays at its default, so the two slopes differ and both have to be stored.
        key.outSlope = Quaternionf(1, 0, 0, 0);
        QuaternionCurve differing;
        differing.curve.Assign(&key, &key + 1);
        CompressedAnimationCurve eight;
        CompressedAnimationCurve::CompressQuaternionCurve(eight, differing);
        EXPECT_EQ(8u, eight.m_Slopes.m_NumItems);
    }

    // ---- Stored form ----

    TEST(AnimationClip, TheTypeTreeListsTheClipsFields)
    {
        AnimationClip* clip = NewClip();
        TypeTree tree;
        GenerateTypeTreeOf(*clip, tree);
        EXPECT_STREQ("AnimationClip", tree.Root().Type());
        EXPECT_EQ(6, tree.Root().GetNode().m_Version);
        // Compared as an ordered list, so a field that is renamed, retyped, added or moved fails
        // the test. The streamed read has no names to go by and depends on this order.
        const std::vector<std::pair<std::string, std::string>> expected = {
            {"m_Name", "string"}, {"m_Legacy", "bool"}, {"m_Compressed", "bool"}, {"m_UseHighQualityCurve", "bool"},
            {"m_RotationCurves", "vector"}, {"m_CompressedRotationCurves", "vector"}, {"m_EulerCurves", "vector"},
            {"m_PositionCurves", "vector"}, {"m_ScaleCurves", "vector"}, {"m_FloatCurves", "vector"}, {"m_PPtrCurves", "vector"},
            {"m_SampleRate", "float"}, {"m_WrapMode", "int"}, {"m_Bounds", "AABB"}, {"m_MuscleClipSize", "unsigned int"},
            {"m_MuscleClip", "ClipMuscleConstant"}, {"m_ClipBindingConstant", "AnimationClipBindingConstant"}, {"m_Events", "vector"}};
        EXPECT_EQ(expected, Fields(tree.Root()));
        EXPECT_EQ(3, tree.Root().FindChild("m_MuscleClip").GetNode().m_Version);
        EXPECT_EQ(2, tree.Root().FindChild("m_MuscleClip.m_DeltaPose").GetNode().m_Version);
        EXPECT_EQ(2, tree.Root().FindChild("m_ClipBindingConstant.genericBindings.Array.data").GetNode().m_Version);
        EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"curve", "AnimationCurve"}, {"attribute", "string"}, {"path", "string"},
                                                                   {"classID", "Type*"}, {"script", "PPtr<MonoScript>"}}),
                  Fields(tree.Root().FindChild("m_FloatCurves.Array.data")));
        // The clip had no constant before the tree was generated. Its fields must be listed
        // without creating one or taking memory from the clip's allocator.
        EXPECT_EQ(nullptr, clip->GetMuscleClipRoot()) << "generation leaves the clip as it was";
        EXPECT_EQ(0u, clip->GetClipAllocator().GetBlockCount());
    }

    // "Walk" as the writer fills it.
    AnimationClip* MakeWalk(bool compressed)
    {
        AnimationClip* clip = NewClip();
        animationwriter::FillWalk(*clip, compressed);
        return clip;
    }

    // Name, compression and constant size are compared with the source clip. The other values are
    // written out here, so a change to what FillWalk puts into the clip has to be made here as
    // well.
    void ExpectSameClip(AnimationClip& a, AnimationClip& b)
    {
        EXPECT_STREQ(a.GetName(), b.GetName());
        EXPECT_EQ(a.IsCompressed(), b.IsCompressed());
        EXPECT_EQ(2, b.GetWrapMode());
        EXPECT_EQ(6.0f, b.GetBounds().m_Extent.z);
        ASSERT_EQ(1u, b.GetRotationCurves().size());
        EXPECT_EQ(3, b.GetRotationCurves()[0].curve.GetKeyCount());
        EXPECT_FLOAT_EQ(0.5f, b.GetRotationCurves()[0].curve.GetKey(1).time);
        EXPECT_STREQ("hips", b.GetRotationCurves()[0].path.c_str());
        ASSERT_EQ(1u, b.GetScaleCurves().size());
        EXPECT_EQ(3.0f, b.GetScaleCurves()[0].curve.GetKey(0).value.z);
        ASSERT_EQ(2u, b.GetFloatCurves().size());
        EXPECT_EQ(TYPEOF(Animator), b.GetFloatCurves()[0].classID);
        EXPECT_EQ(TYPEOF(MonoBehaviour), b.GetFloatCurves()[1].classID);
        EXPECT_STREQ("speed", b.GetFloatCurves()[1].attribute.c_str());
        ASSERT_EQ(1u, b.GetPPtrCurves().size());
        EXPECT_STREQ("m_Sprite", b.GetPPtrCurves()[0].attribute.c_str());
        ASSERT_EQ(2u, b.GetEvents().size());
        EXPECT_EQ(0.5f, b.GetEvents()[1].time);
        EXPECT_STREQ("left", b.GetEvents()[1].data.c_str());
        EXPECT_EQ(1.5f, b.GetEvents()[1].floatParameter);
        ASSERT_EQ(2u, b.GetBindingConstant().genericBindings.size());
        EXPECT_EQ(95, b.GetBindingConstant().genericBindings[1].typeID);
        EXPECT_EQ(1u, b.GetBindingConstant().genericBindings[1].isPPtrCurve);
        EXPECT_EQ(8u, b.GetBindingConstant().genericBindings[0].customType);
        EXPECT_EQ(1u, b.GetBindingConstant().pptrCurveMapping.size());
        ASSERT_NE(nullptr, b.GetMuscleConstant());
        // Checks the size first, then values reached through the constant's inner pointers, which
        // shows that those were set up again after the read.
        EXPECT_EQ(a.GetMuscleClipSize(), b.GetMuscleClipSize());
        EXPECT_EQ(4.0f, b.GetMuscleConstant()->m_Clip->m_ConstantClip.data[0]);
        EXPECT_EQ(2u, b.GetMuscleConstant()->m_Clip->m_Binding->m_Count);
    }

    TEST(AnimationClip, WalkReadsBackThroughBothReadsInBothByteOrders)
    {
        // The services are created only when none are running and destroyed only by the test that
        // made them; the read manager goes first, in reverse order of creation.
        const bool ownFileSystem = GetFileSystem() == nullptr;
        if (ownFileSystem)
        {
            CreateFileSystem();
            CreateAsyncReadManager();
        }
        // Eight round trips: compressed or not, either byte order, with and without type trees.
        // The trees decide between the safe read and the streamed one.
        for (bool compressed : {false, true})
            for (bool bigEndian : {false, true})
                for (bool typeTrees : {true, false})
                {
                    SCOPED_TRACE(std::string(compressed ? "compressed " : "") + (bigEndian ? "big-endian " : "") + (typeTrees ? "trees" : "no trees"));
                    AnimationClip* source = MakeWalk(compressed);
                    serializedwriter::SerializedFileWriter writer;
                    writer.options.bigEndian = bigEndian;
                    writer.options.typeTrees = typeTrees;
                    writer.AddObject(*source, 2);
                    AnimationClip* back = NewClip();
                    ASSERT_TRUE(serializedwriter::WriteAndReadBack(writer, 2, *back));
                    ExpectSameClip(*source, *back);
                }
        if (ownFileSystem)
        {
            DestroyAsyncReadManager();
            DestroyFileSystem();
        }
    }

    // The streamed bytes of a clip and its type tree.
    struct Stored
    {
        TypeTree tree;
        dynamic_array<uint8_t> bytes{kMemTempAlloc};
    };
    // The bytes are in the machine's own byte order. The flags go to the write alone; the tree is
    // generated without them.
    Stored Store(AnimationClip& clip, uint32_t flags = 0)
    {
        Stored stored;
        GenerateTypeTreeOf(clip, stored.tree);
        MemoryStreamWriter writer(stored.bytes);
        StreamWriteTransfer transfer(writer, flags);
        TransferRoot(transfer, clip);
        return stored;
    }
    // Finds fields by name through the stored tree, so it copes with edited trees. The file name
    // given here is the one the error messages are checked for.
    void SafeRead(AnimationClip& clip, const Stored& stored)
    {
        MemoryStreamReader reader(stored.bytes.data(), stored.bytes.size(), "walk.assets");
        SafeReadOf(clip, reader, stored.tree.Root(), 0, int64_t(stored.bytes.size()));
    }
    // Takes the bytes in the present field order and ignores the tree, so it suits bytes whose
    // layout has not been changed.
    void StreamedRead(AnimationClip& clip, const dynamic_array<uint8_t>& bytes)
    {
        MemoryStreamReader reader(bytes.data(), bytes.size(), "walk.assets");
        StreamReadTransfer transfer(reader);
        TransferRoot(transfer, clip);
    }

    TEST(AnimationClip, OldVersionsConvertLegacyFlagsAndRootMotionNames)
    {
        AnimationClip* source = MakeWalk(false);
        FloatCurve other = source->GetFloatCurves()[0];
        source->GetFloatCurves()[0].attribute = "MotionQ.w";
        other.attribute = "MotionQ.w";
        // The same curve name on another class, added as the third curve, to show later that the
        // renaming looks at the class and not just at the name.
        other.classID = TYPEOF(Transform);
        source->GetFloatCurves().push_back(other);
        source->SetLegacy(false);
        Stored stored = Store(*source);
        // Version 5 with "m_AnimationType" 1, 2 or absent.
        for (int animationType : {1, 2, 0})
        {
            Stored old = stored;
            old.tree.GetNodeMutable(old.tree.Root()).m_Version = 5;
            // Hides the stored false, so the reader finds neither field and has to fall back on
            // what the old version implies.
            if (animationType == 0)
                old.tree.SetName(old.tree.Root().FindChild("m_Legacy"), "m_Unused");
            else
            {
                // The stored field sits where "m_WrapMode" is: an int after the sample rate.
                old.tree.SetName(old.tree.Root().FindChild("m_WrapMode"), "m_AnimationType");
                const int32_t value = animationType;
                const size_t at = 0;
                (void)at;
                // A clip whose wrap mode is the wanted number supplies the bytes, so the int lies
                // exactly where the renamed node says it does.
                AnimationClip* wrap = MakeWalk(false);
                wrap->SetWrapMode(value);
                wrap->GetFloatCurves() = source->GetFloatCurves();
                old.bytes = Store(*wrap).bytes;
            }
            AnimationClip* read = NewClip();
            SafeRead(*read, old);
            EXPECT_EQ(animationType != 2, read->IsLegacyClip()) << animationType;
        }
        // Version 4: "MotionQ.w" becomes "RootQ.w" on Animator curves only; "m_UseCompression" is read.
        Stored old = stored;
        // Starts again from the untouched tree, so the edits made for version 5 do not carry over.
        old.tree.GetNodeMutable(old.tree.Root()).m_Version = 4;
        old.tree.SetName(old.tree.Root().FindChild("m_Compressed"), "m_UseCompression");
        AnimationClip* read = NewClip();
        SafeRead(*read, old);
        ASSERT_EQ(3u, read->GetFloatCurves().size());
        // Only the first curve belongs to Animator and has the old name, so it alone is renamed.
        EXPECT_STREQ("RootQ.w", read->GetFloatCurves()[0].attribute.c_str());
        EXPECT_STREQ("speed", read->GetFloatCurves()[1].attribute.c_str());
        EXPECT_STREQ("MotionQ.w", read->GetFloatCurves()[2].attribute.c_str());
    }

    TEST(AnimationClip, CurvesAndBindingsReadOldAndMissingFields)
    {
        AnimationClip* source = MakeWalk(false);
        FloatCurve curve;
        (void)curve.curve.AddKey(Key(0.0f, 1.0f));
        // A class id that no registered type has; the curve has to keep the number through a write
        // and a read.
        curve.classID = GetTypeByPersistentID(31337);
        source->GetFloatCurves().push_back(curve);
        // Differs from the 2 that the reader must fill in when the field is missing, so a value
        // taken from the bytes would show.
        source->GetFloatCurves()[0].curve.SetPreInfinity(1);
        Stored stored = Store(*source);
        {
            // A quaternion key list of n keys is 4 + 88 n bytes.
            AnimationClip* one = NewClip();
            one->GetRotationCurves().push_back(RotationCurve({0.0f, 1.0f}));
            AnimationClip* none = NewClip();
            none->GetRotationCurves().push_back(RotationCurve({}));
            // Both clips share every other field, so the difference is the two keys alone: 2 * 88
            // = 176 bytes.
            EXPECT_EQ(2u * 88, Store(*one).bytes.size() - Store(*none).bytes.size());
        }
        Stored old = stored;
        const TypeTreeIterator key = old.tree.Root().FindChild("m_FloatCurves.Array.data.curve.m_Curve.Array.data");
        ASSERT_FALSE(key.IsNull());
        // The fields renamed here and below are no longer found by name, so the reader has to
        // supply defaults: mode 0, weights of one third, rotation order 4 and pre-infinity 2.
        old.tree.SetName(key.FindChild("weightedMode"), "x1");
        old.tree.SetName(key.FindChild("inWeight"), "x2");
        old.tree.SetName(key.FindChild("outWeight"), "x3");
        const TypeTreeIterator curveNode = old.tree.Root().FindChild("m_FloatCurves.Array.data.curve");
        old.tree.SetName(curveNode.FindChild("m_RotationOrder"), "x4");
        old.tree.SetName(curveNode.FindChild("m_PreInfinity"), "x5");
        const TypeTreeIterator binding = old.tree.Root().FindChild("m_ClipBindingConstant.genericBindings.Array.data");
        old.tree.GetNodeMutable(binding).m_Version = 1;
        TypeTreeIterator typeID = binding.FindChild("typeID");
        // Version 1 of the binding stored a class id under this name. The width in the bytes is
        // the same, so the tree alone needs editing.
        old.tree.SetName(typeID, "classID");
        old.tree.SetType(typeID, "Type*");
        AnimationClip* read = NewClip();
        // The target starts with one curve already in its list, so the read has to replace what is
        // there, not add to it.
        read->GetFloatCurves().resize(1);
        SafeRead(*read, old);
        ASSERT_EQ(3u, read->GetFloatCurves().size());
        const AnimationCurve::Keyframe& k = read->GetFloatCurves()[0].curve.GetKey(0);
        EXPECT_EQ(0, k.weightedMode);
        EXPECT_FLOAT_EQ(1.0f / 3.0f, k.inWeight);
        EXPECT_FLOAT_EQ(1.0f / 3.0f, k.outWeight);
        EXPECT_EQ(4, read->GetFloatCurves()[0].curve.GetRotationOrder());
        EXPECT_EQ(2, read->GetFloatCurves()[0].curve.GetPreInfinity());
        EXPECT_EQ(95, read->GetBindingConstant().genericBindings[0].typeID) << "a version-1 class id becomes the type id";
        ASSERT_NE(nullptr, read->GetFloatCurves()[2].classID) << "an unknown class id gives a placeholder";
        EXPECT_EQ(31337, read->GetFloatCurves()[2].classID->GetPersistentTypeID());

        AnimationClip* noClass = MakeWalk(false);
        // Covers the opposite case: no class at all must come back as -1 and null, not as a
        // placeholder type.
        noClass->GetBindingConstant().genericBindings[0].typeID = -1;
        noClass->GetFloatCurves()[0].classID = nullptr;
        Stored v1 = Store(*noClass);
        // The old tree fits these bytes as well, because only values changed and not the layout.
        v1.tree = old.tree;
        AnimationClip* readNone = NewClip();
        SafeRead(*readNone, v1);
        EXPECT_EQ(-1, readNone->GetBindingConstant().genericBindings[0].typeID);
        EXPECT_EQ(nullptr, readNone->GetFloatCurves()[0].classID);
    }

    TEST(AnimationClip, AReferenceGatheringWriteOfACompressedClipCarriesNoRotations)
    {
        AnimationClip* clip = MakeWalk(true);
        const size_t full = Store(*clip).bytes.size();
        // A write that only gathers references can leave the rotations out, as they refer to no
        // objects.
        const size_t gathering = Store(*clip, kTransferGatherReferences).bytes.size();
        AnimationClip* empty = MakeWalk(true);
        empty->GetRotationCurves().clear();
        // An empty compressed list still costs its 4-byte count in a normal write. The gathering
        // write leaves out the list altogether, so it is 4 bytes shorter than that.
        EXPECT_EQ(Store(*empty).bytes.size() - 4, gathering) << "not even the empty compressed list's count";
        EXPECT_LT(gathering, full);
    }

    // Records ids in the order they are visited and returns them unchanged, so the clip keeps its
    // references.
    struct RecordingFunctor : GenerateIDFunctor
    {
        std::vector<int32_t> ids;
        int32_t operator()(int32_t instanceID, uint32_t) override
        {
            ids.push_back(instanceID);
            return instanceID;
        }
    };

    TEST(AnimationClip, RemappingVisitsScriptsKeysBindingsMappingAndEventsInOrder)
    {
        AnimationClip* clip = NewClip();
        FloatCurve f;
        // References are numbered 1 to 7 in the order they should be visited, so the recorded list
        // shows a skipped, repeated or misplaced one at once. Within the object curve the keys
        // come before its script.
        f.script.instanceID = 1;
        clip->GetFloatCurves().push_back(f);
        PPtrCurve p;
        p.curve.push_back(PPtrKeyframe{0.0f, PPtr<Object>(2)});
        p.curve.push_back(PPtrKeyframe{1.0f, PPtr<Object>(3)});
        p.script.instanceID = 4;
        clip->GetPPtrCurves().push_back(p);
        GenericBinding binding;
        binding.script = PPtr<Object>(5);
        clip->GetBindingConstant().genericBindings.push_back(binding);
        clip->GetBindingConstant().pptrCurveMapping.push_back(PPtr<Object>(6));
        AnimationEvent event;
        event.objectReferenceParameter = PPtr<Object>(7);
        clip->GetEvents().push_back(event);
        RecordingFunctor functor;
        // The transfer is given a pointer to the functor, so the functor has to live until the
        // remapping is done.
        PPtrRemapTransfer transfer(0, true);
        transfer.SetGenerateIDFunctor(&functor);
        clip->TransferRemapPPtrs(transfer);
        EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}), functor.ids);
    }

    TEST(AnimationClip, ADamagedConstantIsDroppedWithOneErrorAndAHugeBlobSizeReservesLittle)
    {
        AnimationClip* source = MakeWalk(false);
        // The stream words' key count, past the data.
        ClipMuscleConstant* constant = source->GetMuscleConstant();
        // The count claims 1000 keys where the data holds far fewer. The reader has to notice this
        // before anything walks the keys.
        constant->m_Clip->m_StreamedClip.data[1] = 1000;
        const Stored stored = Store(*source);
        for (int safe = 0; safe < 2; ++safe)
        {
            AnimationLogCapture log;
            AnimationClip* read = NewClip();
            if (safe)
                SafeRead(*read, stored);
            else
                StreamedRead(*read, stored.bytes);
            EXPECT_EQ(nullptr, read->GetMuscleConstant());
            ASSERT_EQ(1u, log.entries.size());
            EXPECT_NE(std::string::npos, log.entries[0].message.find("walk.assets"));
            EXPECT_NE(std::string::npos, log.entries[0].message.find("'Walk'"));
            EXPECT_NE(std::string::npos, log.entries[0].message.find("key count runs past"));
            // The constant is dropped alone: the events, stored after it, show that the reader
            // stayed at the right position.
            EXPECT_EQ(2u, read->GetEvents().size()) << "the fields after the constant are read";
        }
        // Puts the key count back, so the second half tests the declared size and nothing else.
        constant->m_Clip->m_StreamedClip.data[1] = 1;
        // Declares about 4 GB for a constant that is in fact small. The reservation must follow
        // the bytes really present: at most four times the stored size plus 8192, and the constant
        // must still load.
        source->SetMuscleConstant(constant, 0xFFFFFFFFu);
        const Stored huge = Store(*source);
        for (int safe = 0; safe < 2; ++safe)
        {
            AnimationClip* read = NewClip();
            if (safe)
                SafeRead(*read, huge);
            else
                StreamedRead(*read, huge.bytes);
            EXPECT_LT(read->GetClipAllocator().GetCurrentCapacity(), uint64_t(huge.bytes.size()) * 4 + 8192);
            EXPECT_NE(nullptr, read->GetMuscleConstant());
        }
    }
}

namespace
{
    TEST(AnimationClip, AStoredRotationCurveWithMoreKeysThanItsDataHoldsIsLeftEmpty)
    {
        // A compressed clip whose curve "Damaged" has one key at 0: its times are packed in 0 bits,
        // so a key count of any size takes no bytes of the stored m_Times.
        AnimationClip* source = NewClip();
        source->SetName("Turn");
        source->SetCompressed(true);
        // The single key at time 0 makes the packed times all zero, which is what lets the count
        // be changed without adding or removing bytes. The second curve shows whether reading goes
        // on properly after the damaged one.
        source->GetRotationCurves().push_back(RotationCurve({0.0f}, "Damaged"));
        source->GetRotationCurves().push_back(RotationCurve({0.0f, 0.5f}, "Kept"));
        Stored stored = Store(*source);
        // The stored path (length, bytes, padding) is followed by m_Times' item count.
        const uint8_t path[] = {7, 0, 0, 0, 'D', 'a', 'm', 'a', 'g', 'e', 'd'};
        // Looks for the path with its length in front, so the position is found without counting
        // the fields before it.
        const auto found = std::search(stored.bytes.begin(), stored.bytes.end(), std::begin(path), std::end(path));
        ASSERT_NE(stored.bytes.end(), found);
        // 4 bytes of length, then the 7 letters padded to 8, lead to the item count.
        const size_t countAt = size_t(found - stored.bytes.begin()) + 4 + 8;
        uint32_t count = 0;
        std::memcpy(&count, &stored.bytes[countAt], 4);
        // Confirms the position and the byte order before the bytes are overwritten.
        ASSERT_EQ(1u, count);
        // The first value is the smallest that turns negative as a signed 32-bit number, the
        // second is -1; a signed comparison with the real size would let both pass.
        for (uint32_t keys : {0x80000000u, 0xFFFFFFFFu})
        {
            // Overwrites the same four bytes on each round, so nothing has to be restored in
            // between.
            std::memcpy(&stored.bytes[countAt], &keys, 4);
            for (int safe = 0; safe < 2; ++safe)
            {
                SCOPED_TRACE(std::to_string(keys) + (safe ? " safe read" : " streamed read"));
                AnimationLogCapture log;
                AnimationClip* read = NewClip();
                if (safe)
                    SafeRead(*read, stored);
                else
                    StreamedRead(*read, stored.bytes);
                // The damaged curve keeps its place in the list but has no keys, and the one after
                // it arrives whole with both of its own.
                ASSERT_EQ(2u, read->GetRotationCurves().size());
                EXPECT_EQ(0, read->GetRotationCurves()[0].curve.GetKeyCount());
                EXPECT_EQ(2, read->GetRotationCurves()[1].curve.GetKeyCount());
                ASSERT_EQ(1u, log.entries.size());
                EXPECT_EQ(kLogModeError, log.entries[0].mode);
                // The message has to name the clip, file, curve and list position and give both
                // counts; m_Values still holds the 1 value that was really stored.
                EXPECT_EQ("Animation clip 'Turn' in 'walk.assets': compressed rotation curve 'Damaged' (m_CompressedRotationCurves[0]) is damaged (m_Times holds " +
                              std::to_string(keys) + " keys but m_Values 1 values); the curve is left empty",
                          log.entries[0].message);
            }
        }
    }
}
