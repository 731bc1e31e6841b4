// The legacy Animation component: its states' clocks, fades and event passes, playing, queueing and
// culling, the binding of clip curves under the game object, and the update that blends the states.
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationServices.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/LegacyAnimation.h"
#include "Runtime/Animation/SkeletonBinding.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/AnimationStateNetworkProvider.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/AnimationWriter/LegacyClipWriter.h"
#include "Testing/Harness/ScopedServices.h"

using namespace jorvane;
using namespace animationwriter;

namespace
{
    // Steps states and components through explicit global times, then compares the clocks,
    // weights, events and transforms they hold. Clips are built in code with a range of one second
    // unless a test needs another, which keeps the expected numbers easy to work out. State tests
    // advance one AnimationState with no component, through StateFixture. Event tests first create
    // an EventRecorder, which replaces the delivery service and keeps its log and callback in
    // statics. Component tests follow the longer path: clips become states, their curves are bound
    // to targets under the root, and UpdateAnimation writes the result into the transforms that
    // the test reads back.
    typedef ScopedServices<AnimationServices, GetAnimationServices, InstallAnimationServices> ScopedLegacyServices;

    // A clip of range [0, 1] (a float curve on the root's holder), legacy, with the wrap mode.
    AnimationClip* RangeClip(const char* name, int32_t wrapMode = 0, std::vector<float> events = {})
    {
        // The caller owns the clip. StateFixture and ComponentFixture delete the ones handed to
        // them; a test that keeps the clip itself has to delete it.
        AnimationClip* clip = CreateObjectOfType<AnimationClip>();
        clip->SetName(name);
        // Keys at 0 and 1 make the range one second, so a time in these tests is also the fraction
        // of the clip that has played.
        AddFloatCurve(*clip, "", TYPEOF(MeshFilter), "speed", {{0.0f, 0.0f}, {1.0f, 1.0f}});
        for (float t : events)
            AddEvent(*clip, EventDescription{t, "OnEvent"});
        FinishLegacyClip(*clip, wrapMode);
        return clip;
    }

    // A state of the clip, enabled at weight 1, at global time 0.
    struct StateFixture
    {
        explicit StateFixture(AnimationClip* c) : clip(c)
        {
            // Global time 0 is the base of the clock. There is no component here to play the
            // state, so the enabled flag and the weight are set by hand below.
            state.Init(clip->GetName(), clip, clip->GetWrapMode(), false, 0.0);
            state.SetFlag(AnimationState::kEnabled, true);
            state.SetWeightImmediate(1.0f, false);
        }
        // The body runs before the members are destroyed, so the clip goes while the state still
        // refers to it. This relies on the state dropping a clip that is deleted, which
        // AClipThatGoesLeavesItsStatesWithoutAClip checks.
        ~StateFixture() { DeleteEngineObject(clip); }
        // UpdateTime takes an absolute global time, so the step is added to the last one seen. The
        // result is true when the step stopped the state. The null component is enough for a state
        // on its own.
        bool Advance(float dt) { return state.UpdateTime(nullptr, state.GetLastGlobalTime() + dt); }
        AnimationClip* clip;
        AnimationState state;
    };

    // ---- States ----

    TEST(LegacyAnimationState, WrapModesAdvanceTheClock)
    {
        // The clock and the wrapped time are checked apart. A loop from 0.9 by 0.3 has time 1.2
        // but samples at 0.2; a ping-pong at 1.25 is on its way back at 0.75, and at 2.25 it goes
        // forward again at 0.25. Once, run backwards from 0.5 by 0.6, would reach -0.1, so it is
        // held at 0 and stops. Clamp-forever runs on to 2.5 while the sample stays at 1.
        struct Case
        {
            int32_t wrap;
            float start;
            float speed;
            float dt;
            float wrapped;
            double time;
            bool stopped;
        } cases[] = {
            {kWrapLoop, 0.9f, 1.0f, 0.3f, 0.2f, 1.2, false},
            {kWrapPingPong, 0.0f, 1.0f, 1.25f, 0.75f, 1.25, false},
            {kWrapPingPong, 0.0f, 1.0f, 2.25f, 0.25f, 2.25, false},
            {kWrapOnce, 0.5f, -1.0f, 0.6f, 0.0f, 0.0, true},
            {kWrapClampForever, 0.5f, 1.0f, 2.0f, 1.0f, 2.5, false},
            {kWrapOnce, 0.5f, 1.0f, 0.2f, 0.7f, 0.7, false},
        };
        for (const Case& c : cases)
        {
            StateFixture f(RangeClip("clip", c.wrap));
            f.state.SetSpeed(c.speed);
            f.state.SetTime(c.start);
            EXPECT_EQ(c.stopped, f.Advance(c.dt)) << "wrap " << c.wrap;
            EXPECT_NEAR(c.wrapped, f.state.GetWrappedTime(), 1e-5f) << "wrap " << c.wrap << " from " << c.start;
            EXPECT_NEAR(c.time, f.state.GetTime(), 1e-5) << "wrap " << c.wrap;
            // Reaching the end does two things together: UpdateTime returns true and the state
            // disables itself. Clamp-forever does neither, although its sample no longer moves.
            EXPECT_EQ(!c.stopped, f.state.IsEnabled());
        }
        StateFixture once(RangeClip("once", kWrapOnce));
        once.state.SetSpeed(-1.0f);
        EXPECT_EQ(0.0f, once.state.GetStopTime()) << "backwards a clip stops at its start";
    }

    TEST(LegacyAnimationState, FadesStopAndEnable)
    {
        StateFixture f(RangeClip("clip", kWrapLoop));
        f.state.SetWeightImmediate(0.0f, false);
        // The second argument is the length of the fade in seconds. With length 0 no speed can be
        // derived from it, so the weight has to land on the target in one step, however small the
        // step is.
        f.state.FadeTo(1.0f, 0.0f, false);
        f.Advance(0.01f);
        EXPECT_EQ(1.0f, f.state.GetWeight()) << "a zero-length fade completes on the next step";
        EXPECT_FALSE(f.state.HasFlag(AnimationState::kFading));

        f.state.SetWeightImmediate(0.0f, false);
        f.state.FadeTo(1.0f, 0.5f, false);
        // From weight 0 to 1, a length of 0.5 s is a speed of 2 per second and a length of 2 s is
        // a speed of 0.5. The later, slower request must not slow down the fade already running,
        // so the speed stays 2.
        f.state.FadeTo(1.0f, 2.0f, false);
        EXPECT_FLOAT_EQ(2.0f, f.state.GetFadeSpeed()) << "the faster of two fades to one target continues";

        const double last = f.state.GetLastGlobalTime();
        f.state.SetEnabled(true);
        EXPECT_EQ(last, f.state.GetLastGlobalTime()) << "enabling an enabled state keeps its clock";

        // A weight other than 0 or 1 shows that Stop rewinds and disables the state but leaves the
        // weight as it was.
        f.state.SetWeightImmediate(0.7f, false);
        f.state.SetTime(0.4f);
        f.state.Stop();
        EXPECT_FLOAT_EQ(0.7f, f.state.GetWeight());
        EXPECT_EQ(0.0, f.state.GetTime());
        EXPECT_FALSE(f.state.IsEnabled());
    }

    TEST(LegacyAnimationState, ACloneSharesTheCurveTableAndNeverFreesIt)
    {
        StateFixture f(RangeClip("clip"));
        // Three slots, so 2 is the last valid index, the one written further down.
        f.state.AllocateCurveTable(3);
        const void** table = f.state.GetCurveTable();
        {
            AnimationState clone;
            clone.Init("clip - Queued Clone", f.clip, 0, true, 0.0);
            // Sharing copies the pointer without the ownership flag. The state that allocated the
            // table must therefore outlive its clones, and the clone's destruction at the end of
            // this block must leave the table alone.
            clone.ShareCurveTable(f.state);
            EXPECT_EQ(table, clone.GetCurveTable());
            EXPECT_FALSE(clone.HasFlag(AnimationState::kOwnsCurveTable));
        }
        EXPECT_EQ(table, f.state.GetCurveTable());
        f.state.SetCurve(2, table);  // still writable: not freed by the clone
        // Releasing also clears the pointer, so nothing is left for the state to free a second
        // time.
        f.state.ReleaseCurveTable();
        EXPECT_EQ(nullptr, f.state.GetCurveTable());
    }

    TEST(LegacyAnimationState, AnUnknownWrapModeLogsOnEachAdvance)
    {
        AnimationLogCapture log;
        StateFixture f(RangeClip("clip", 3));
        f.Advance(0.1f);
        f.Advance(0.1f);
        // A step of zero length does not reach the wrap code's message, which is why three calls
        // give two entries. The two real steps of 0.1 add up to the 0.2 checked below.
        f.Advance(0.0f);
        int count = 0;
        for (const auto& entry : log.entries)
            count += entry.message == "Unknown wrapMode" ? 1 : 0;
        EXPECT_EQ(2, count);
        EXPECT_NEAR(0.2, f.state.GetTime(), 1e-6) << "the time still advances";
    }

    // ---- Event passes ----

    // Records the times of the events delivered; the action runs inside each delivery.
    struct EventRecorder
    {
        // Static because the delivery lambda captures nothing and has no other way to reach the
        // recorder. The list outlives each recorder, so the constructor empties it, and a test
        // with several blocks clears it between them.
        static std::vector<float>& Fired()
        {
            static std::vector<float> fired;
            return fired;
        }
        // Static for the same reason as Fired. It is reset at both ends of a recorder's life so
        // that one test's callback cannot run in another.
        static std::function<void(AnimationState&, float)>& Action()
        {
            static std::function<void(AnimationState&, float)> action;
            return action;
        }
        EventRecorder() : services(Make())
        {
            Fired().clear();
            Action() = nullptr;
        }
        ~EventRecorder() { Action() = nullptr; }
        static AnimationServices Make()
        {
            // Starts from the services already installed, so delivery is the one entry that
            // differs and the others keep working.
            AnimationServices s = GetAnimationServices();
            s.deliverAnimationEvent = [](AnimationEvent& event, Object*, void* state, void*, void*) {
                // The time is recorded before the action runs, so an event whose callback moves or
                // pauses the state still appears in the list.
                Fired().push_back(event.time);
                if (Action())
                    Action()(*static_cast<AnimationState*>(state), event.time);
            };
            return s;
        }
        ScopedLegacyServices services;
    };

    TEST(LegacyAnimationEvents, LoopsFireAcrossTheWrap)
    {
        // Declared before the state fixtures, so it is destroyed after them and delivery is
        // recorded for as long as a state can advance.
        EventRecorder recorder;
        {
            StateFixture f(RangeClip("loop", kWrapLoop, {0.2f, 0.9f}));
            f.state.SetTime(0.8f);
            f.Advance(0.3f);
            EXPECT_EQ(std::vector<float>({0.9f}), EventRecorder::Fired()) << "0.8 to 1.1 passes 0.9 only";
        }
        EventRecorder::Fired().clear();
        {
            StateFixture f(RangeClip("loop", kWrapLoop, {0.2f, 0.9f}));
            f.state.SetTime(0.8f);
            // From 0.8 to 1.3 the pass crosses 0.9, wraps at 1.0 and crosses 0.2 of the next
            // round. The events come in the order they are met, not in the order of their times.
            f.Advance(0.5f);
            EXPECT_EQ(std::vector<float>({0.9f, 0.2f}), EventRecorder::Fired());
            EventRecorder::Fired().clear();
            f.Advance(0.5f);  // 0.3 to 0.8: nothing
            // Time goes from 1.8 to 1.95, so 0.9 is crossed a second time. The empty step before
            // it must not have moved the cursor past that event.
            f.Advance(0.15f);
            EXPECT_EQ(std::vector<float>({0.9f}), EventRecorder::Fired()) << "the cursor carries on from where it stood";
        }
    }

    TEST(LegacyAnimationEvents, APingPongEventAtTheStartFiresOnceAfterTheTurn)
    {
        EventRecorder recorder;
        StateFixture f(RangeClip("pingpong", kWrapPingPong, {0.0f, 0.5f}));
        f.state.SetTime(1.4f);  // travelling back at 0.6
        // The way back passes 0.5 at time 1.5. The event at 0 lies at time 2.0, which this step
        // does not reach.
        f.Advance(0.5f);        // 1.9: back at 0.1
        EXPECT_EQ(std::vector<float>({0.5f}), EventRecorder::Fired());
        // The event at 0 sits on the turn itself: it ends the backward leg and begins the forward
        // one. It has to count once for both, and the short step that follows shows it is not
        // delivered again as the state moves away.
        f.Advance(0.3f);        // 2.2: turned at the start, forward at 0.2
        EXPECT_EQ(std::vector<float>({0.5f, 0.0f}), EventRecorder::Fired());
        f.Advance(0.1f);
        EXPECT_EQ(std::vector<float>({0.5f, 0.0f}), EventRecorder::Fired()) << "the start's event does not fire twice";
    }

    TEST(LegacyAnimationEvents, CallbacksThatSetTimeOrSpeedStopThePass)
    {
        EventRecorder recorder;
        {
            StateFixture f(RangeClip("settime", kWrapLoop, {0.2f, 0.4f, 0.6f}));
            // The comparison is exact on purpose: the event hands back the same float the clip was
            // given, so 0.2f matches without a tolerance.
            EventRecorder::Action() = [](AnimationState& state, float t) {
                if (t == 0.2f)
                    state.SetTime(0.5f);
            };
            f.state.SetTime(0.1f);
            // The step would run from 0.1 to 0.5 and cross both 0.2 and 0.4. The missing 0.4 shows
            // that the rest of the pass was dropped once the callback had set a new time.
            f.Advance(0.4f);
            EXPECT_EQ(std::vector<float>({0.2f}), EventRecorder::Fired()) << "SetTime in a callback stops the pass";
            EXPECT_NEAR(0.5f, f.state.GetWrappedTime(), 1e-6f);
            EventRecorder::Action() = nullptr;
            // From 0.5 to 0.65 crosses 0.6 alone. The event at 0.4 is behind the new time and is
            // not made up for.
            f.Advance(0.15f);
            EXPECT_EQ(std::vector<float>({0.2f, 0.6f}), EventRecorder::Fired()) << "the next pass seeks from the new time";
        }
        EventRecorder::Fired().clear();
        {
            StateFixture f(RangeClip("pause", kWrapLoop, {0.2f, 0.4f}));
            EventRecorder::Action() = [](AnimationState& state, float t) {
                if (t == 0.2f)
                    state.SetSpeed(0.0f);
            };
            f.state.SetTime(0.1f);
            // The step asks for 0.5, but a speed of 0 set inside the callback holds the clock at
            // the event that caused it. The cursor state remembers that this event has already
            // been delivered.
            f.Advance(0.4f);
            EXPECT_EQ(std::vector<float>({0.2f}), EventRecorder::Fired());
            EXPECT_EQ(AnimationState::kCursorPausedAtEvent, f.state.GetCursorState());
            EXPECT_FLOAT_EQ(0.2f, f.state.GetWrappedTime()) << "playback stops at the event";
            EventRecorder::Action() = nullptr;
            f.state.SetSpeed(1.0f);
            // From 0.2 to 0.45. Playback resumes exactly on the event at 0.2, so without the
            // paused cursor that event could be delivered a second time.
            f.Advance(0.25f);
            EXPECT_EQ(std::vector<float>({0.2f, 0.4f}), EventRecorder::Fired()) << "speed 1 continues with the next event";
        }
    }

    // ---- The component ----

    struct ComponentFixture
    {
        // Builds Root, Arm and Hand as a chain, so curve paths are "", "Arm" and "Arm/Hand" seen
        // from the component on Root.
        ComponentFixture()
        {
            root = &scene.Add("Root", nullptr, true);
            arm = &scene.Add("Arm", root);
            hand = &scene.Add("Hand", arm);
            for (Transform* t : {root, arm, hand})
                t->GetGameObject().SetActiveFlagInternal(true);
            animation = CreateObjectOfType<Animation>();
            root->GetGameObject().AddComponentInternal(animation);
        }
        // The clips go first, while the component and the scene still exist, since the scene
        // member is destroyed after this body. States that refer to a clip therefore see it go, as
        // they do in StateFixture.
        ~ComponentFixture()
        {
            for (AnimationClip* clip : clips)
                DeleteEngineObject(clip);
        }
        // Takes ownership of the clip. SetClips replaces the whole list, so the list is rebuilt
        // from all clips added so far. States follow the order of adding, which the tests rely on
        // when they ask for a state by index.
        AnimationClip* Add(AnimationClip* clip)
        {
            clips.push_back(clip);
            dynamic_array<PPtr<AnimationClip>> list(kMemTempAlloc);
            for (AnimationClip* c : clips)
                list.push_back(PPtr<AnimationClip>(c->GetInstanceID()));
            animation->SetClips(list);
            return clip;
        }
        // Moves from the first value at 0 s to the second at 1 s and adds the clip to the
        // component at once. Giving the same value twice makes a constant curve.
        AnimationClip* PositionClip(const char* name, const char* path, Vector3f from, Vector3f to, int32_t wrap = kWrapOnce)
        {
            AnimationClip* clip = CreateObjectOfType<AnimationClip>();
            clip->SetName(name);
            AddPositionCurve(*clip, path, {{0.0f, from}, {1.0f, to}});
            FinishLegacyClip(*clip, wrap);
            return Add(clip);
        }
        Scene scene;
        Transform* root;
        Transform* arm;
        Transform* hand;
        Animation* animation;
        std::vector<AnimationClip*> clips;
    };

    TEST(LegacyAnimationComponent, PlayingTheDefaultClipStopsByLayer)
    {
        ComponentFixture f;
        f.Add(RangeClip("a"));
        f.Add(RangeClip("b"));
        f.Add(RangeClip("c"));
        f.animation->SetClip(f.clips[0]);
        ASSERT_EQ(3, f.animation->GetStateCount());
        AnimationState* a = f.animation->GetStateAtIndex(0);
        AnimationState* b = f.animation->GetStateAtIndex(1);
        AnimationState* c = f.animation->GetStateAtIndex(2);
        c->SetLayer(1);
        // Both states have to be running beforehand, so that each stop mode has something to stop:
        // b shares layer 0 with the default clip's state, and c must survive the first call to be
        // stopped by the second.
        for (AnimationState* s : {b, c})
            s->SetEnabled(true);
        EXPECT_TRUE(f.animation->PlayDefaultAnimation(Animation::kStopSameLayer));
        EXPECT_TRUE(a->IsEnabled());
        EXPECT_FALSE(b->IsEnabled()) << "same layer";
        EXPECT_TRUE(c->IsEnabled()) << "another layer plays on";
        EXPECT_TRUE(f.animation->PlayDefaultAnimation(Animation::kStopAll));
        EXPECT_FALSE(c->IsEnabled());
        EXPECT_EQ(0.0f, c->GetWeight());

        f.animation->CrossFade(*b, 0, true, 0.001f);
        EXPECT_EQ(1.0f, b->GetWeight()) << "a fade of 0.001 plays at once";
        EXPECT_FALSE(b->HasFlag(AnimationState::kFading));
    }

    TEST(LegacyAnimationComponent, QueuedClonesStartWhenTheFirstHasLessThanItsFadeLeft)
    {
        ComponentFixture f;
        f.Add(RangeClip("walk", kWrapOnce));
        AnimationState* walk = f.animation->GetState("walk");
        ASSERT_NE(nullptr, walk);
        f.animation->Play(*walk, 0);
        // Each queued entry waits for the one before it: the first clone for walk, the second for
        // the first clone. Both last one second and fade over 0.3 s, so a clone starts once its
        // predecessor has passed 0.7 s.
        AnimationState* first = f.animation->QueueCrossFade(*walk, false, 0, 0.3f);
        AnimationState* second = f.animation->QueueCrossFade(*walk, false, 0, 0.3f);
        ASSERT_NE(nullptr, first);
        ASSERT_NE(nullptr, second);
        EXPECT_EQ("walk - Queued Clone", std::string(first->GetName().c_str()));
        EXPECT_EQ(first->GetName(), second->GetName());
        EXPECT_EQ(walk->GetCurveTable(), first->GetCurveTable());

        f.animation->UpdateAnimation(walk->GetLastGlobalTime() + 0.5);
        EXPECT_FALSE(first->IsEnabled()) << "0.5 s left of walk";
        // The last global time has moved with the previous update, so this adds up to 0.75 s of
        // walk, not 0.25 s.
        f.animation->UpdateAnimation(walk->GetLastGlobalTime() + 0.25);
        EXPECT_TRUE(first->IsEnabled()) << "0.25 s left: below the fade";
        EXPECT_FALSE(second->IsEnabled());
        // A started clone leaves the queue, so only the second is still waiting.
        ASSERT_EQ(1u, f.animation->GetQueue().size());
        // Kept in a variable because each update moves the clone's last global time. The two
        // updates below are then both measured from the clone's start: 0.5 s in leaves 0.5 s, and
        // 0.75 s in leaves 0.25 s, below the fade.
        double t = first->GetLastGlobalTime();
        f.animation->UpdateAnimation(t + 0.5);
        EXPECT_FALSE(second->IsEnabled()) << "the first clone has 0.5 s left";
        f.animation->UpdateAnimation(t + 0.75);
        EXPECT_TRUE(second->IsEnabled());
    }

    TEST(LegacyAnimationComponent, MisuseIsReported)
    {
        AnimationLogCapture log;
        ComponentFixture f;
        AnimationClip* generic = RangeClip("generic");
        // RangeClip finishes its clips as legacy, so the mark is taken away afterwards. The
        // component reports such a clip and makes no state for it, which leaves one state for two
        // clips.
        generic->SetLegacy(false);
        f.Add(generic);
        f.Add(RangeClip("legacy"));
        f.animation->SetName("Root");
        EXPECT_EQ(1, f.animation->GetStateCount());
        ComponentFixture other;
        other.Add(RangeClip("foreign"));
        // The default clip belongs to the other component and is not in this one's list, so
        // playing the default fails and is logged.
        other.animation->SetClip(f.clips[0]);
        EXPECT_FALSE(other.animation->PlayDefaultAnimation(0));
        // A state can be played only by the component it is attached to. This one is refused with
        // a message rather than started.
        f.animation->Play(*other.animation->GetStateAtIndex(0), 0);
        std::vector<std::string> messages;
        for (const auto& entry : log.entries)
            messages.push_back(entry.message);
        // Looks for each message anywhere in the log, so its position and other entries do not
        // matter.
        auto has = [&](const std::string& text) { return std::find(messages.begin(), messages.end(), text) != messages.end(); };
        EXPECT_TRUE(has("The AnimationClip 'generic' used by the Animation component 'Root' must be marked as Legacy."));
        EXPECT_TRUE(has("Default clip could not be found in attached animations list."));
        EXPECT_TRUE(has("The animation state foreign could not be played because it is not attached to the animation component!\n"
                        "You have to provide an animation state that is attached to the same animation component."));
    }

    TEST(LegacyAnimationComponent, OnlyComponentsWithStatesJoinTheManager)
    {
        ComponentFixture f;
        ASSERT_NE(nullptr, GetLegacyAnimationManager());
        f.animation->AddToManager();
        EXPECT_FALSE(f.animation->IsInManagerList()) << "an empty component is not managed";
        f.Add(RangeClip("a"));
        // No second AddToManager call is needed: building the first state is enough for the
        // component to turn up in the manager.
        f.animation->BuildAnimationStates();
        EXPECT_TRUE(f.animation->IsInManagerList());
        f.animation->RemoveFromManager();
        // Changed while the component is in no list; the AddToManager that follows then puts it in
        // the physics list.
        f.animation->SetAnimatePhysics(true);
        f.animation->AddToManager();
        EXPECT_FALSE(GetLegacyAnimationManager()->GetPhysicsList().empty());
        f.animation->RemoveFromManager();
    }

    // The stored form of version 2.
    struct Version2Animation
    {
        // The initial values are the test data. They are picked so that the conversion can be
        // checked field by field, with the two bools set differently so that mixing them up would
        // show.
        int32_t wrap = kWrapLoop;
        bool onlyIfVisible = true;
        bool play = false;
        static const char* GetTypeString() { return "Animation"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The version is written with the data and tells the reader to convert. The order of
            // the calls below is the layout of the stored bytes.
            transfer.SetVersion(2);
            transfer.Transfer(wrap, "m_WrapMode");
            transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
            transfer.Transfer(play, "m_PlayAutomatically");
            transfer.Align();
        }
    };

    TEST(LegacyAnimationComponent, StoredCullingTypesAndVersionsLoad)
    {
        ComponentFixture f;
        f.animation->SetCullingType(3);
        dynamic_array<uint8_t> bytes = WriteStreamed(*f.animation);
        Animation* read = CreateObjectOfType<Animation>();
        ReadStreamed(*read, bytes);
        EXPECT_EQ(Animation::kBasedOnRenderers, read->GetCullingType()) << "culling type 3 loads as 1";

        // Version 2 data kept the bool "m_AnimateOnlyIfVisible" before "m_PlayAutomatically".
        Version2Animation old;
        // The tree describes the old layout. ReadSafe needs it next to the bytes to match fields
        // by name, which a plain streamed read does not do.
        TypeTree tree;
        GenerateTree(old, tree);
        dynamic_array<uint8_t> oldBytes = WriteStreamed(old);
        Animation* converted = CreateObjectOfType<Animation>();
        ReadSafe(*converted, tree, oldBytes);
        EXPECT_EQ(Animation::kBasedOnRenderers, converted->GetCullingType());
        // This bool follows the old culling bool in the data, so its value also shows that the
        // fields after the converted one are still read from the right place.
        EXPECT_FALSE(converted->GetPlayAutomatically());
        EXPECT_EQ(kWrapLoop, converted->GetWrapMode());
        DeleteEngineObject(converted);
        DeleteEngineObject(read);
    }

    // ---- Binding and sampling ----

    TEST(LegacyAnimationBinding, KeysShareBoundCurvesAndStatesPointAtTheirOwn)
    {
        ComponentFixture f;
        // Both clips animate the same property on the same path. They form one key, so the
        // component keeps one record for them while each state points at its own curve.
        AnimationClip* a = f.PositionClip("a", "Arm/Hand", Vector3f(0, 0, 0), Vector3f(1, 0, 0));
        AnimationClip* b = f.PositionClip("b", "Arm/Hand", Vector3f(0, 0, 0), Vector3f(0, 2, 0));
        AnimationClip* animator = CreateObjectOfType<AnimationClip>();
        animator->SetName("animator");
        AddFloatCurve(*animator, "", TYPEOF(Animator), "MotionT.x", {{0.0f, 1.0f}});
        // Added straight to the clip's array to get a curve that has a key in the binding list but
        // no keyframes. The reference is used up before anything else is added to the array.
        jorvane::FloatCurve& empty = animator->GetFloatCurves().emplace_back();
        empty.path = "";
        empty.attribute = "speed";
        empty.classID = TYPEOF(MeshFilter);
        FinishLegacyClip(*animator, 0);
        f.Add(animator);
        f.animation->BuildAnimationStates();
        f.animation->RebuildBindings();
        const dynamic_array<BoundCurve>& bound = f.animation->GetBoundCurves();
        ASSERT_EQ(3u, bound.size()) << "one record per distinct key";
        // Records are ordered by path: the root's Animator curve and keyless curve, then Arm/Hand.
        const size_t animatorIndex = 0, keylessIndex = 1, handIndex = 2;
        EXPECT_EQ(1, bound[handIndex].bindType);
        EXPECT_EQ(f.hand, bound[handIndex].targetObject);
        AnimationState* sa = f.animation->FindStateWithClip(a);
        AnimationState* sb = f.animation->FindStateWithClip(b);
        AnimationState* sc = f.animation->FindStateWithClip(animator);
        // A state's table is indexed like the bound records, and each entry points into the clip's
        // own curve array; the curve is not copied. The entries are therefore good only while the
        // clip and its curves stay in place.
        EXPECT_EQ(&a->GetPositionCurves()[0].curve, sa->GetCurveTable()[handIndex]);
        EXPECT_EQ(&b->GetPositionCurves()[0].curve, sb->GetCurveTable()[handIndex]);
        EXPECT_EQ(0, bound[animatorIndex].bindType) << "an Animator curve is never bound";
        EXPECT_EQ(nullptr, sc->GetCurveTable()[animatorIndex]);
        EXPECT_EQ(nullptr, sc->GetCurveTable()[keylessIndex]) << "a curve without keys is never entered";
        // Hand is listed once although two clips move it.
        ASSERT_EQ(1u, f.animation->GetAnimatedTransforms().size());
        EXPECT_EQ(f.hand, f.animation->GetAnimatedTransforms()[0]);
    }

    TEST(LegacyAnimationBinding, MaterialAttributesChooseTheirComponent)
    {
        ComponentFixture f;
        // An attribute is an optional "[material]." prefix, a property name and an optional
        // suffix. For "[1]._Color.a" that is material 1, _Color and component 3. The first letter
        // of "xr" gives component 0, while "rr" and "q" are refused. The largest accepted index
        // here is 2147483647.
        struct Case
        {
            const char* attribute;
            bool binds;
            int32_t type;
            int32_t component;
            intptr_t material;
            const char* property;
        } cases[] = {
            {"[1]._Color.a", true, 15, 3, 1, "_Color"},
            {"[1]", false, 0, 0, 0, ""},
            // Material indices past 32 bits would wrap onto material 0 or 1 when applied.
            {"[4294967296]._Color.a", false, 0, 0, 0, ""},
            {"[4294967297]._Color.a", false, 0, 0, 0, ""},
            {"[99999999999999999999]._Color.a", false, 0, 0, 0, ""},
            {"[2147483647]._Color.a", true, 15, 3, 2147483647, "_Color"},
            {"_MainTex.ox", true, 16, 2, 0, "_MainTex"},
            {"_MainTex.sy", true, 16, 1, 0, "_MainTex"},
            {"_MainTex.oy", true, 16, 3, 0, "_MainTex"},
            {"_Color.rr", false, 0, 0, 0, ""},
            {"_Color.xr", true, 15, 0, 0, "_Color"},
            {"_Glossiness", true, 14, 0, 0, "_Glossiness"},
            {"_Color.q", false, 0, 0, 0, ""},
        };
        for (const Case& c : cases)
        {
            BoundCurve bound;
            EXPECT_EQ(c.binds, ResolveLegacyBinding(TYPEOF(Material), c.attribute, *f.animation, bound)) << c.attribute;
            // When nothing binds, the record's contents mean nothing, so they are not checked.
            if (!c.binds)
                continue;
            // The bind type packs three values into 32 bits: 5 for the type, 24 for the property
            // id and 3 for the component. The shifts work on an unsigned copy, because a component
            // of 4 or more sets the top bit and a signed shift would drag it along.
            EXPECT_EQ(c.type, bound.bindType & 0x1F) << c.attribute;
            EXPECT_EQ(c.component, int32_t(uint32_t(bound.bindType) >> 29)) << c.attribute;
            EXPECT_EQ(ShaderPropertyNameToID(c.property) & 0xFFFFFF, int32_t((uint32_t(bound.bindType) >> 5) & 0xFFFFFF)) << c.attribute;
            // For materials this field holds the index of the material as a number, not an
            // address, so it must not be dereferenced.
            EXPECT_EQ(c.material, reinterpret_cast<intptr_t>(bound.targetAddress)) << c.attribute;
        }
    }

    TEST(LegacyAnimationBinding, MixingTransformsAndDestroyedTargets)
    {
        ComponentFixture f;
        AnimationClip* clip = CreateObjectOfType<AnimationClip>();
        clip->SetName("mixed");
        AddPositionCurve(*clip, "", {{0.0f, Vector3f(0, 0, 0)}, {1.0f, Vector3f(1, 1, 1)}});
        AddPositionCurve(*clip, "Arm", {{0.0f, Vector3f(0, 0, 0)}, {1.0f, Vector3f(1, 1, 1)}});
        AddPositionCurve(*clip, "Arm/Hand", {{0.0f, Vector3f(0, 0, 0)}, {1.0f, Vector3f(1, 1, 1)}});
        AddFloatCurve(*clip, "", TYPEOF(GameObject), "m_IsActive", {{0.0f, 1.0f}, {1.0f, 1.0f}});
        FinishLegacyClip(*clip, kWrapClampForever);
        f.Add(clip);
        AnimationState* state = f.animation->GetState("mixed");
        // The key is the transform's instance id, and true takes in its children, so Arm brings
        // Hand with it. The map is edited directly, which is why the bindings are rebuilt by hand
        // on the next line.
        state->GetMixingTransforms()[f.arm->GetInstanceID()] = true;
        f.animation->RebuildBindings();
        int tableEntries = 0;
        for (size_t i = 0; i < f.animation->GetBoundCurves().size(); ++i)
        {
            const BoundCurve& b = f.animation->GetBoundCurves()[i];
            // Mixing filters the transform curves: Root's position is left out because it is above
            // Arm. The curve on the game object's active flag is not a transform curve and stays,
            // which makes three entries of four.
            const bool expected = b.targetObject == f.arm || b.targetObject == f.hand || b.bindType == kBoundGameObjectActive;
            EXPECT_EQ(expected, state->GetCurveTable()[i] != nullptr) << i;
            tableEntries += state->GetCurveTable()[i] != nullptr ? 1 : 0;
        }
        EXPECT_EQ(3, tableEntries);

        // A target whose instance id no longer maps to it is rebound, not written through.
        f.animation->Play(*state, 0);
        f.animation->UpdateAnimation(state->GetLastGlobalTime() + 0.5);
        EXPECT_NEAR(0.5f, f.hand->GetLocalPosition().x, 1e-4f);
        // Created and deleted just to get an instance id that no longer leads to an object.
        AnimationClip* gone = CreateObjectOfType<AnimationClip>();
        const int32_t deadID = gone->GetInstanceID();
        DeleteEngineObject(gone);
        size_t handIndex = 0;
        for (size_t i = 0; i < f.animation->GetBoundCurves().size(); ++i)
            if (f.animation->GetBoundCurves()[i].targetObject == f.hand)
                handIndex = i;
        // Puts the dead id into the record while Hand itself lives on, so the result of the
        // rebinding can still be read from Hand. Only the id tells the component that the record
        // is stale.
        const_cast<BoundCurve&>(f.animation->GetBoundCurves()[handIndex]).targetInstanceID = deadID;
        f.animation->UpdateAnimation(state->GetLastGlobalTime() + 0.25);
        EXPECT_EQ(f.hand->GetInstanceID(), f.animation->GetBoundCurves()[handIndex].targetInstanceID) << "rebound";
        // Time is now 0.5 + 0.25, so the same update that noticed the stale id also rebound the
        // curve and wrote the new sample.
        EXPECT_NEAR(0.75f, f.hand->GetLocalPosition().x, 1e-4f);
    }

    // One bound position curve per clip at x = the clip's value: the blend of the given states.
    struct BlendCase
    {
        // The three vectors run in parallel, one entry per state. State i plays a clip whose value
        // is i + 1, so the first adds 1 and the second 2.
        const char* name;
        std::vector<int> layers;
        std::vector<float> weights;
        std::vector<int> blendModes;
        float expected;
    };

    TEST(LegacyAnimationUpdate, LayersAndWeightsBlend)
    {
        // Weights 3 and 1 in one layer become 0.75 and 0.25, which gives 1.25. Across layers the
        // higher one takes its share first: at 0.5 it leaves half for the layer below, so 0.5 * 1
        // + 0.5 * 2 = 1.5. A lone state at 0.3 is scaled up to the whole pose. Additive weights
        // come on top and stop counting at 1, so weight 2 adds the same 2 as weight 1.
        const BlendCase cases[] = {
            {"one state at 0.3 is all of the pose", {0}, {0.3f}, {0}, 1.0f},
            {"layer 1 takes all before layer 0", {1, 0}, {1.0f, 1.0f}, {0, 0}, 1.0f},
            {"layer 1 at 0.5 leaves half to layer 0", {1, 0}, {0.5f, 1.0f}, {0, 0}, 0.5f * 1.0f + 0.5f * 2.0f},
            {"two states of a layer share it", {0, 0}, {1.0f, 1.0f}, {0, 0}, 1.5f},
            {"weights above one in a layer are scaled", {0, 0}, {3.0f, 1.0f}, {0, 0}, 0.75f * 1.0f + 0.25f * 2.0f},
            {"an additive state at weight 2 adds as at 1", {0, 0}, {1.0f, 2.0f}, {0, 1}, 1.0f + 2.0f},
            {"an additive state at 0.5 adds half", {0, 0}, {1.0f, 0.5f}, {0, 1}, 1.0f + 1.0f},
            {"states below the threshold are left out", {0, 0}, {1.0f, 0.00005f}, {0, 0}, 1.0f},
        };
        for (const BlendCase& c : cases)
        {
            ComponentFixture f;
            for (size_t i = 0; i < c.layers.size(); ++i)
            {
                const float value = float(i + 1);
                const std::string name = std::string("s") + char('a' + i);
                // Additive clips start at 0, so that they add their value at the clip's end.
                const float first = c.blendModes[i] == kBlendModeAdditive ? 0.0f : value;
                // Clamp-forever matters here: the states start at 1.0 and the update takes them to
                // 1.1, past the end, where they must keep their last value and stay enabled.
                f.PositionClip(name.c_str(), "Arm", Vector3f(first, 0, 0), Vector3f(value, 0, 0), kWrapClampForever);
            }
            f.animation->BuildAnimationStates();
            for (size_t i = 0; i < c.layers.size(); ++i)
            {
                AnimationState* s = f.animation->GetStateAtIndex(int(i));
                s->SetLayer(c.layers[i]);
                s->SetBlendMode(c.blendModes[i]);
                s->SetEnabled(true);
                s->SetWeight(c.weights[i]);
                s->SetTime(1.0f);
                // Layers and blend modes were changed after the states were built, so their order
                // is marked as out of date before the update relies on it.
                s->SetDirty(AnimationState::kDirtySort);
            }
            f.arm->SetLocalPosition(Vector3f(0, 0, 0));
            f.animation->UpdateAnimation(f.animation->GetStateAtIndex(0)->GetLastGlobalTime() + 0.1);
            EXPECT_NEAR(c.expected, f.arm->GetLocalPosition().x, 1e-5f) << c.name;
        }
    }

    TEST(LegacyAnimationUpdate, OppositeRotationsAndTheLastPose)
    {
        {
            ComponentFixture f;
            // q and -q are the same rotation, but added as plain numbers at equal weight they
            // cancel to zero. The blend has to flip one of them first.
            const Quaternionf q = EulerToQuaternion(Vector3f(0, 0.5f, 0));
            for (const char* name : {"p", "n"})
            {
                AnimationClip* clip = CreateObjectOfType<AnimationClip>();
                clip->SetName(name);
                const Quaternionf v = name[0] == 'p' ? q : -q;
                AddRotationCurve(*clip, "Arm", {{0.0f, v}, {1.0f, v}});
                FinishLegacyClip(*clip, kWrapLoop);
                f.Add(clip);
            }
            for (int i = 0; i < 2; ++i)
            {
                f.animation->GetStateAtIndex(i)->SetEnabled(true);
                f.animation->GetStateAtIndex(i)->SetWeight(1.0f);
            }
            f.animation->UpdateAnimation(f.animation->GetStateAtIndex(0)->GetLastGlobalTime() + 0.1);
            const Quaternionf r = f.arm->GetLocalRotation();
            // The result may come out as q or -q, so the size of the dot product is compared, not
            // its sign.
            EXPECT_NEAR(1.0f, std::fabs(Dot(r, q)), 1e-5f) << "opposite hemispheres blend to the aligned mean";
        }
        {
            ComponentFixture f;
            f.PositionClip("once", "Arm", Vector3f(0, 0, 0), Vector3f(3, 0, 0), kWrapOnce);
            AnimationState* s = f.animation->GetState("once");
            f.animation->Play(*s, 0);
            // The step goes past the end of the one-second clip, so the state stops within this
            // update. Its end sample still has to be written, or Arm would be left short of 3.
            f.animation->UpdateAnimation(s->GetLastGlobalTime() + 1.5);
            EXPECT_FALSE(s->IsEnabled());
            EXPECT_EQ(3.0f, f.arm->GetLocalPosition().x) << "the last pose is held exactly";
        }
    }

    TEST(LegacyAnimationUpdate, MoreThan32StatesTakeThePerCurvePath)
    {
        // The two counts on either side of the limit must give the same kind of result, so one
        // loop body checks both paths.
        for (int count : {32, 33})
        {
            ComponentFixture f;
            for (int i = 0; i < count; ++i)
            {
                const std::string name = "s" + std::to_string(100 + i);
                // State i holds the constant i, so equal weights give the mean (count - 1) / 2:
                // 15.5 for 32 states and 16 for 33.
                f.PositionClip(name.c_str(), "Arm", Vector3f(float(i), 0, 0), Vector3f(float(i), 0, 0), kWrapLoop);
            }
            for (int i = 0; i < count; ++i)
            {
                f.animation->GetStateAtIndex(i)->SetEnabled(true);
                f.animation->GetStateAtIndex(i)->SetWeight(1.0f);
            }
            f.animation->UpdateAnimation(f.animation->GetStateAtIndex(0)->GetLastGlobalTime() + 0.1);
            EXPECT_NEAR(float(count - 1) / 2.0f, f.arm->GetLocalPosition().x, 1e-4f) << count;
            // The list of active states holds at most 32. With 33 it is left empty, which is how
            // the test can tell that the other path was taken.
            EXPECT_EQ(count == 32 ? 32 : 0, f.animation->GetActiveStateCount()) << count;
        }
    }

    // A synced layer moves its enabled states to the weighted mean of their times and speeds, each
    // measured in its own clip's stop time; disabled states and other layers keep theirs.
    TEST(LegacyAnimationUpdate, ASyncedLayerSharesTheWeightedNormalisedTimeAndSpeed)
    {
        ComponentFixture f;
        f.Add(RangeClip("a", kWrapLoop));
        // Twice as long as the other clips, so that times and speeds have to be divided by the
        // stop time before they can be averaged.
        AnimationClip* longer = CreateObjectOfType<AnimationClip>();
        longer->SetName("b");
        AddFloatCurve(*longer, "", TYPEOF(MeshFilter), "speed", {{0.0f, 0.0f}, {2.0f, 1.0f}});
        FinishLegacyClip(*longer, kWrapLoop);
        f.Add(longer);
        f.Add(RangeClip("c", kWrapLoop));
        f.Add(RangeClip("d", kWrapLoop));
        AnimationState* a = f.animation->GetState("a");
        AnimationState* b = f.animation->GetState("b");
        AnimationState* c = f.animation->GetState("c");
        AnimationState* d = f.animation->GetState("d");
        ASSERT_EQ(2.0f, b->GetClipStopTime());
        // a and b take part in syncing layer 0. c is in the same layer but disabled, and d is
        // enabled but in layer 1, so both must come out unchanged.
        const struct
        {
            AnimationState* state;
            bool enabled;
            int layer;
            float weight;
            float speed;
            float time;
        } setups[] = {{a, true, 0, 1.0f, 1.0f, 0.5f}, {b, true, 0, 3.0f, 1.0f, 1.6f}, {c, false, 0, 1.0f, 4.0f, 0.1f}, {d, true, 1, 1.0f, 3.0f, 0.2f}};
        for (const auto& setup : setups)
        {
            setup.state->SetEnabled(setup.enabled);
            setup.state->SetLayer(setup.layer);
            setup.state->SetWeightImmediate(setup.weight, false);
            setup.state->SetSpeed(setup.speed);
            setup.state->SetTime(setup.time);
        }
        f.animation->SyncLayer(0);
        // Normalised speeds 1 and 0.5, times 0.5 and 0.8, weighted 1 : 3.
        EXPECT_FLOAT_EQ(0.625f, a->GetSyncedSpeed());
        // The mean speed is (1 * 1 + 3 * 0.5) / 4 = 0.625 clips per second. Turned back into
        // seconds of the two-second clip, that is 1.25.
        EXPECT_FLOAT_EQ(1.25f, b->GetSyncedSpeed());
        EXPECT_FLOAT_EQ(0.725f, float(a->GetTime()));
        // The mean time is (1 * 0.5 + 3 * 0.8) / 4 = 0.725 of a clip, which is 1.45 s in this one.
        EXPECT_FLOAT_EQ(1.45f, float(b->GetTime()));
        EXPECT_EQ(1.0f, a->GetSpeed()) << "the speed set by the user stays";
        EXPECT_EQ(4.0f, c->GetSyncedSpeed());
        EXPECT_FLOAT_EQ(0.1f, float(c->GetTime()));
        EXPECT_EQ(3.0f, d->GetSyncedSpeed());
        EXPECT_FLOAT_EQ(0.2f, float(d->GetTime()));

        // The update syncs the listed layers first, then advances at the synced speed.
        f.animation->GetSyncedLayers().push_back(1);
        d->SetEnabled(true);
        c->SetEnabled(true);
        c->SetLayer(1);
        // With c at weight 0 the mean is d's own time 0.2 and speed 3. c still follows it: its
        // time jumps from 0.1 to 0.2 and it runs at 3, not at its own 4, so both end at 0.5.
        c->SetWeightImmediate(0.0f, false);
        f.animation->UpdateAnimation(d->GetLastGlobalTime() + 0.1);
        EXPECT_FLOAT_EQ(0.2f + 0.3f, float(d->GetTime())) << "a zero weight state adds nothing to the mean";
        EXPECT_FLOAT_EQ(0.2f + 0.3f, float(c->GetTime()));

        // Weights at or below the threshold leave the layer as it was.
        for (AnimationState* s : {c, d})
            s->SetWeightImmediate(0.00005f, false);
        c->SetTime(0.9f);
        f.animation->SyncLayer(1);
        EXPECT_FLOAT_EQ(0.9f, float(c->GetTime()));
    }

    TEST(LegacyAnimationUpdate, NetworkRecordsWriteWeightAndTimeOfDisabledStates)
    {
        ComponentFixture f;
        f.Add(RangeClip("a", kWrapLoop));
        IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
        ASSERT_NE(nullptr, provider);
        ASSERT_EQ(1, provider->GetStateCount(*f.animation));
        // The state starts enabled so that the record has to switch it off. Weight and time must
        // be taken over all the same, even though the record says disabled.
        f.animation->GetStateAtIndex(0)->SetEnabled(true);
        AnimationStateNetworkRecord record;
        record.enabled = 0;
        record.weight = 0.25f;
        record.time = 1.5f;
        provider->WriteStates(*f.animation, &record, 1);
        AnimationState* s = f.animation->GetStateAtIndex(0);
        EXPECT_FALSE(s->IsEnabled());
        EXPECT_EQ(0.25f, s->GetWeight());
        EXPECT_EQ(1.5, s->GetTime());
        // The time is kept as sent, 1.5, and the loop puts the sample at 0.5.
        EXPECT_FLOAT_EQ(0.5f, s->GetWrappedTime());
        AnimationStateNetworkRecord back;
        provider->ReadStates(*f.animation, &back, 1);
        EXPECT_EQ(0, back.enabled);
        EXPECT_EQ(1.5f, back.time);
    }
}

namespace
{
    TEST(LegacyAnimationEvents, TheStoredFormRoundTripsWithTheStringUnderData)
    {
        AnimationEvent event;
        event.time = 0.5f;
        event.functionName = "OnSlideEvent";
        event.data = "half";
        event.floatParameter = 2.5f;
        event.intParameter = 7;
        event.messageOptions = 1;
        // The tree is made from the event itself and serves twice: its field names are compared in
        // order, and the safe read below uses it to find the fields.
        TypeTree tree;
        GenerateTree(event, tree);
        std::vector<std::string> names;
        for (const auto& field : Fields(tree.Root()))
            names.push_back(field.first);
        EXPECT_EQ(std::vector<std::string>({"time", "functionName", "data", "objectReferenceParameter", "floatParameter", "intParameter", "messageOptions"}),
                  names);
        const dynamic_array<uint8_t> bytes = WriteStreamed(event);
        // The same bytes go through both readers: the streamed one takes the fields in order, the
        // safe one matches them through the tree. Each gets a new event, so no value can carry
        // over from the first read.
        for (bool safe : {false, true})
        {
            AnimationEvent read;
            if (safe)
                ReadSafe(read, tree, bytes);
            else
                ReadStreamed(read, bytes);
            EXPECT_EQ(0.5f, read.time) << safe;
            EXPECT_EQ(std::string("OnSlideEvent"), read.functionName.c_str()) << safe;
            EXPECT_EQ(std::string("half"), read.data.c_str()) << safe;
            EXPECT_EQ(2.5f, read.floatParameter) << safe;
            EXPECT_EQ(7, read.intParameter) << safe;
            EXPECT_EQ(1, read.messageOptions) << safe;
        }
    }
}

namespace
{
    TEST(LegacyAnimationState, AClipThatGoesLeavesItsStatesWithoutAClip)
    {
        AnimationClip* clip = RangeClip("going", kWrapLoop, {0.5f});
        AnimationState state;
        state.Init("going", clip, kWrapLoop, false, 0.0);
        // Taking the mask also clears it. What Init marked is dropped here, so the checks below
        // see only what the clip's change and its deletion add.
        state.TakeDirtyMask();
        EXPECT_TRUE(state.HasFlag(AnimationState::kHasEvents));
        clip->SetWrapMode(kWrapLoop);
        clip->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);  // a change reaches the state
        EXPECT_EQ(AnimationState::kDirtyBindings, state.TakeDirtyMask());
        // No component is involved: the clip itself has to reach the states that use it. It must
        // do so before its memory goes, since a state's curve table may point into the clip's
        // curves.
        DeleteEngineObject(clip);
        EXPECT_EQ(nullptr, state.GetClip());
        EXPECT_FALSE(state.HasFlag(AnimationState::kHasEvents));
        // Losing the clip marks the bindings just as a change to it does, so the table is rebuilt
        // without the curves that are gone.
        EXPECT_EQ(AnimationState::kDirtyBindings, state.TakeDirtyMask());
        state.SetFlag(AnimationState::kEnabled, true);
        EXPECT_FALSE(state.UpdateTime(nullptr, 0.5)) << "the clock still runs without a clip";
    }
}
