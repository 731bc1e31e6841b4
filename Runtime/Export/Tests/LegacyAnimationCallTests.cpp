// The legacy Animation component from a script's side: its internal calls as a script reaches them
// (the managed methods of "VeltoEngine.AnimationModule.dll" invoked on wrappers of a real component
// and its states), and a physics-animated component sampled by the real loop's fixed steps.
#include <gtest/gtest.h>

#include <string>

#include "ManagedApi/AnimationModule/AnimationModule.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/LegacyAnimation.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Export/Tests/ExportTestSupport.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Testing/AnimationWriter/LegacyClipWriter.h"

using namespace jorvane;

namespace
{
    // The outcome of a managed call: the exception's class and message ("" without one), and the value.
    struct Outcome
    {
        // The class name without its namespace, for example "NullReferenceException".
        std::string exception;
        std::string message;
        // Null both when the call raised and when the method itself returned null, as get_Item
        // does for an unknown name. Check the message before reading anything into a null here.
        managed::Object* value = nullptr;
    };
    // Calls a managed method by name and argument count on the target's own class; property
    // accessors go by names such as "get_Item". In the argument array a value type is passed by
    // its address, while a reference such as a string is passed as the object pointer itself.
    Outcome Invoke(managed::Object* target, const char* name, int argumentCount, void** arguments)
    {
        managed::Method* method = managed::ClassGetMethodFromName(managed::ObjectGetClass(target), name, argumentCount);
        EXPECT_NE(nullptr, method) << name;
        Outcome outcome;
        // The lookup is reported with EXPECT because ASSERT cannot be used in a function that
        // returns a value. This early return keeps the null method from being invoked.
        if (method == nullptr)
            return outcome;
        // The runtime hands the exception back through this pointer, so a raising call becomes
        // data that the test can compare.
        managed::Object* exception = nullptr;
        outcome.value = managed::RuntimeInvoke(method, target, arguments, &exception);
        if (exception != nullptr)
        {
            outcome.exception = managed::ClassGetName(managed::ObjectGetClass(exception));
            outcome.message = NativeText(managed::ExceptionGetMessage(exception));
        }
        return outcome;
    }

    // Reads the native pointer that the wrapper keeps at a fixed offset. The result is null for a
    // null wrapper and also for a wrapper whose state has been destroyed.
    AnimationState* NativeState(managed::Object* wrapper)
    {
        return wrapper != nullptr ? *reinterpret_cast<AnimationState**>(reinterpret_cast<char*>(wrapper) + kScriptingWrapperCachedPtrOffset) : nullptr;
    }

    class LegacyAnimationCallTest : public ScriptComponentTest
    {
    protected:
        LegacyAnimationCallTest() : ScriptComponentTest({"VeltoEngine.AnimationModule.dll"}) {}
        void SetUp() override
        {
            ScriptComponentTest::SetUp();
            gameObject = NewGameObject("Animated");
            animation = CreateObjectOfType<Animation>();
            gameObject->AddComponentInternal(animation);
            dynamic_array<PPtr<AnimationClip>> list(kMemTempAlloc);
            // The order of the names fixes the state indices the tests rely on: a is 0, b is 1 and
            // c is 2.
            for (const char* name : {"a", "b", "c"})
            {
                AnimationClip* clip = CreateObjectOfType<AnimationClip>();
                clip->SetName(name);
                animationwriter::AddFloatCurve(*clip, "", TYPEOF(Transform), "speed", {{0.0f, 0.0f}, {1.0f, 1.0f}});
                animationwriter::FinishLegacyClip(*clip, kWrapLoop);
                // The component's list refers to the clips by instance id, so the fixture keeps
                // the pointers and deletes the clips itself in TearDown.
                clips.push_back(clip);
                list.push_back(PPtr<AnimationClip>(clip->GetInstanceID()));
            }
            animation->SetClips(list);
            wrapper = GetOrCreateScriptingWrapper(animation);
            ASSERT_NE(nullptr, wrapper);
        }
        void TearDown() override
        {
            // The test that destroys the component sets this pointer to null, which prevents a
            // second delete here. The component goes before the clips it refers to.
            if (animation != nullptr)
                DeleteEngineObject(animation);
            for (AnimationClip* clip : clips)
                DeleteEngineObject(clip);
            ScriptComponentTest::TearDown();
        }
        // The index is a value type, so its address is passed; the parameter lives until Invoke
        // returns.
        Outcome AtIndex(int32_t index)
        {
            void* arguments[] = {&index};
            return Invoke(wrapper, "GetStateAtIndex", 1, arguments);
        }

        GameObject* gameObject = nullptr;
        Animation* animation = nullptr;
        std::vector<AnimationClip*> clips;
        managed::Object* wrapper = nullptr;
    };
}

// The indexer builds the states on first use and hands out one wrapper per state; an index outside
// the states raises.
TEST_F(LegacyAnimationCallTest, StatesAreBuiltOnDemandAndIndicesAreChecked)
{
    // The component is not in the manager's list, so the states found below come from the indexer
    // call and not from a running update.
    EXPECT_FALSE(animation->IsInManagerList());
    managed::String* name = managed::StringNew("b");
    void* arguments[] = {name};
    const Outcome b = Invoke(wrapper, "get_Item", 1, arguments);
    ASSERT_EQ("", b.message);
    ASSERT_NE(nullptr, b.value);
    AnimationState* state = NativeState(b.value);
    ASSERT_NE(nullptr, state) << "GetState builds the states";
    EXPECT_EQ("b", std::string(state->GetName().c_str()));
    // Compares object identity: reaching state b by name and by index must give the very same
    // managed object.
    EXPECT_EQ(b.value, AtIndex(1).value) << "one wrapper per state";

    // The indices sit on both sides of each bound. With three states 0 and 2 are the first and
    // last valid ones, and -1 and 3 are the nearest invalid ones.
    struct Case
    {
        int32_t index;
        bool raises;
    } cases[] = {{-1, true}, {0, false}, {2, false}, {3, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        const Outcome outcome = AtIndex(c.index);
        EXPECT_EQ(c.raises ? "Animation State out of bounds!" : "", outcome.message);
        if (!c.raises)
            EXPECT_EQ(animation->GetStateAtIndex(c.index), NativeState(outcome.value));
    }
    // An unknown name is answered with null and no exception, unlike an index outside the range.
    name = managed::StringNew("missing");
    arguments[0] = name;
    const Outcome missing = Invoke(wrapper, "get_Item", 1, arguments);
    EXPECT_EQ("", missing.message);
    EXPECT_EQ(nullptr, missing.value);
}

// The enumerator a script's foreach gets walks the component's three states in order, raises for
// Current before MoveNext and past the end, and starts over after Reset.
TEST_F(LegacyAnimationCallTest, TheEnumeratorWalksTheComponentsStates)
{
    managed::Object* enumerator = Invoke(wrapper, "GetEnumerator", 0, nullptr).value;
    ASSERT_NE(nullptr, enumerator);
    EXPECT_EQ("Animation State out of bounds!", Invoke(enumerator, "get_Current", 0, nullptr).message) << "before MoveNext";
    std::vector<int> walked;
    for (;;)
    {
        const Outcome more = Invoke(enumerator, "MoveNext", 0, nullptr);
        ASSERT_EQ("", more.message);
        ASSERT_NE(nullptr, more.value);
        // MoveNext returns a boxed bool, so the value has to be unboxed before it is tested.
        if (!*static_cast<bool*>(managed::ObjectUnbox(more.value)))
            break;
        const Outcome current = Invoke(enumerator, "get_Current", 0, nullptr);
        ASSERT_EQ("", current.message);
        // Turns the current state back into its index by comparing native pointers, so the walk
        // can be checked as the plain list 0, 1, 2.
        for (int i = 0; i < animation->GetStateCount(); ++i)
            if (animation->GetStateAtIndex(i) == NativeState(current.value))
                walked.push_back(i);
        // Ends the test when a fourth state is recorded, so an enumerator that starts over by
        // itself does not loop forever.
        ASSERT_LT(walked.size(), 4u);
    }
    EXPECT_EQ(std::vector<int>({0, 1, 2}), walked);
    EXPECT_EQ("Animation State out of bounds!", Invoke(enumerator, "get_Current", 0, nullptr).message) << "past the end";
    EXPECT_EQ("", Invoke(enumerator, "Reset", 0, nullptr).message);
    (void)Invoke(enumerator, "MoveNext", 0, nullptr);
    // Reset puts the enumerator before the first state, so one MoveNext is needed before Current
    // gives state 0.
    EXPECT_EQ(animation->GetStateAtIndex(0), NativeState(Invoke(enumerator, "get_Current", 0, nullptr).value)) << "Reset starts over";
}

// A state's wrapper sets the time and speed of its state; once the component is gone the wrapper
// raises the null reference instead of writing through a freed state.
TEST_F(LegacyAnimationCallTest, AStateWrapperOfADestroyedComponentRaises)
{
    // Asking through the wrapper first also builds the states, so the native lookup two lines down
    // finds one.
    managed::Object* stateWrapper = AtIndex(0).value;
    ASSERT_NE(nullptr, stateWrapper);
    AnimationState* state = animation->GetStateAtIndex(0);
    // 0.75 and 2 have exact binary forms, so the values can be compared for equality even where a
    // float is widened to double.
    float time = 0.75f;
    void* arguments[] = {&time};
    EXPECT_EQ("", Invoke(stateWrapper, "set_time", 1, arguments).message);
    EXPECT_EQ(0.75, state->GetTime());
    float speed = 2.0f;
    arguments[0] = &speed;
    EXPECT_EQ("", Invoke(stateWrapper, "set_speed", 1, arguments).message);
    EXPECT_EQ(2.0f, state->GetSpeed());

    DeleteEngineObject(animation);
    // TearDown deletes the component unless this is null.
    animation = nullptr;
    // The managed wrapper outlives its state, and its stored pointer must have been cleared.
    EXPECT_EQ(nullptr, NativeState(stateWrapper));
    // The slot still points at the speed from the previous call, so it is set back to the time.
    arguments[0] = &time;
    const Outcome outcome = Invoke(stateWrapper, "set_time", 1, arguments);
    EXPECT_EQ("NullReferenceException", outcome.exception);
    EXPECT_EQ("GetRef", outcome.message);
}

// Play on a real component plays its default clip in mode 0: only the default's layer stops.
TEST_F(LegacyAnimationCallTest, PlayPlaysTheDefaultClip)
{
    // Clip a becomes the default. State b is moved to layer 1, while c stays on the same layer as
    // a; both are enabled so that the test can tell which of them Play stops.
    animation->SetClip(clips[0]);
    AnimationState* b = animation->GetStateAtIndex(1);
    b->SetLayer(1);
    b->SetEnabled(true);
    AnimationState* c = animation->GetStateAtIndex(2);
    c->SetEnabled(true);
    const Outcome played = Invoke(wrapper, "Play", 0, nullptr);
    ASSERT_EQ("", played.message);
    ASSERT_NE(nullptr, played.value);
    EXPECT_TRUE(*static_cast<bool*>(managed::ObjectUnbox(played.value)));
    EXPECT_TRUE(animation->GetStateAtIndex(0)->IsEnabled());
    EXPECT_TRUE(b->IsEnabled()) << "mode 0 leaves the other layer playing";
    EXPECT_FALSE(c->IsEnabled()) << "and stops the default's layer";
}

namespace
{
    // The loop takes its time source as a plain function pointer, so the clock has to be a global
    // that the test moves by hand.
    double g_LoopClock = 0.0;
    double LoopClock() { return g_LoopClock; }
    // WatchFixedStep dereferences this without a check, so it must be set before the loop runs.
    Transform* g_Watched = nullptr;
    std::vector<float>& SeenInFixedSteps()
    {
        static std::vector<float> seen;
        return seen;
    }
    // Runs in each fixed step before the legacy fixed step: it sees the previous step's sample.
    void WatchFixedStep() { SeenInFixedSteps().push_back(g_Watched->GetLocalPosition().x); }
}

// A component with m_AnimatePhysics is sampled in "FixedUpdate/LegacyFixedAnimationUpdate" once per
// fixed step of the real loop: two fixed steps in one frame give two poses a fixed step apart.
TEST_F(LegacyAnimationCallTest, PhysicsAnimationSamplesOncePerFixedStep)
{
    // The test replaces process-wide callbacks and services. Copies are taken before anything is
    // installed and put back at the end, so that later tests do not run with this clock and
    // watcher.
    const PlayerLoopCallbacks savedCallbacks = GetPlayerLoopCallbacks();
    const PlayerLoopServices savedServices = GetPlayerLoopServices();
    g_LoopClock = 10.0;
    g_Watched = static_cast<Transform*>(gameObject->GetTransformComponent());
    SeenInFixedSteps().clear();
    PlayerLoopServices services;
    services.getTimeSinceStartup = &LoopClock;
    services.steps[int(PlayerLoopService::RunFixedBehaviourUpdate)] = {"test double", &WatchFixedStep};
    const ObjectServices savedObjectServices = GetObjectServices();
    const LoadingServices savedLoadingServices = GetLoadingServices();
    InstallPlayerLoopServices(services);
    InstallPlayerLoopLayer();
    jorvane::InitializeLegacyAnimationClass();
    TimeManager* time = CreateObjectOfType<TimeManager>();
    time->Reset();
    time->AwakeAfterLoad(AwakeFromLoadMode(0));
    time->ResetTime(true);
    // The fixed step is 0.02 and each frame moves the clock by 0.04, which makes two fixed steps
    // per frame.
    time->SetFixedDeltaTime(0.02f);
    SetManagerInSlot(kTimeManagerSlot, time);

    AnimationClip* slide = CreateObjectOfType<AnimationClip>();
    slide->SetName("slide");
    // The clip moves x by 100 units in 100 seconds, so one fixed step of 0.02 seconds moves it by
    // 0.02 units.
    animationwriter::AddPositionCurve(*slide, "", {{0.0f, Vector3f(0, 0, 0)}, {100.0f, Vector3f(100, 0, 0)}});
    animationwriter::FinishLegacyClip(*slide, kWrapClampForever);
    // Handed to the fixture's list so that TearDown deletes it with the other clips.
    clips.push_back(slide);
    dynamic_array<PPtr<AnimationClip>> list(kMemTempAlloc);
    list.push_back(PPtr<AnimationClip>(slide->GetInstanceID()));
    animation->SetClips(list);
    animation->SetAnimatePhysics(true);
    // The clip's x runs from 0 to 100, so -5 cannot come from sampling. If it is still there after
    // a frame, the clip was never applied.
    g_Watched->SetLocalPosition(Vector3f(-5, 0, 0));
    animation->Play(*animation->GetState("slide"), 0);
    animation->AddToManager();
    ASSERT_FALSE(jorvane::GetLegacyAnimationManager()->GetPhysicsList().empty());

    // Each frame advances two fixed steps' worth.
    bool sawTwoSteps = false;
    for (int frame = 0; frame < 6; ++frame)
    {
        SeenInFixedSteps().clear();
        g_LoopClock += 0.04;
        PlayerLoop();
        std::vector<float> poses = SeenInFixedSteps();
        // A frame with fewer than two fixed steps has no pair to compare and is skipped. The flag
        // set below makes the test fail if every frame was skipped.
        if (poses.size() < 2)
            continue;
        sawTwoSteps = true;
        poses.push_back(g_Watched->GetLocalPosition().x);  // the last step's sample
        // The watcher runs before the sample, so with two steps the list holds the pose before the
        // frame, after step one and after step two. Index 0 may still be the starting -5, so the
        // comparison begins with poses[2] - poses[1], about 0.02.
        for (size_t i = 1; i + 1 < poses.size(); ++i)
            EXPECT_NEAR(0.02f, poses[i + 1] - poses[i], 1e-4f) << "frame " << frame << ", step " << i;
        EXPECT_NE(-5.0f, poses.back());
    }
    EXPECT_TRUE(sawTwoSteps);

    // The slot is emptied before the manager is deleted, so it never points at a freed object.
    SetManagerInSlot(kTimeManagerSlot, nullptr);
    DeleteEngineObject(time);
    GetPlayerLoopCallbacks() = savedCallbacks;
    InstallPlayerLoopServices(savedServices);
    InstallObjectServices(savedObjectServices);
    InstallLoadingServices(savedLoadingServices);
    ReleasePlayerLoopBuffers();
}
