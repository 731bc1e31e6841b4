// The managed Animation API over doubles of its internal calls: the conveniences, the state
// enumerator, the event record and its marshal refusal, the Animator's members, the override
// controller's invalidation hook, the playable wrappers' checks and the module's class table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagedApi/AnimationModule/AnimationModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/Harness/EngineTestEnvironment.h"

using namespace VeltoEngine;

namespace
{
    // Starts the managed runtime for the tests of this program. Both images are registered before
    // Startup, because the tests look their classes up by name and create objects of them;
    // TearDown shuts the runtime down again.
    class AnimationModuleTestEnvironment : public EngineTestEnvironment
    {
    public:
        void SetUp() override
        {
            RegisterCoreModuleImage();
            RegisterAnimationModuleImage();
            const char* arguments[] = {"VeltoManagedAnimationApiTests"};
            managed::StartupOptions options;
            // The count has to agree with the one-entry array that options.arguments points to.
            options.argumentCount = 1;
            options.arguments = arguments;
            ASSERT_TRUE(managed::Startup(options));
        }
        void TearDown() override { managed::Shutdown(); }
    };

    // What the doubles below were given, and what they answer from. It lives at file scope because
    // an internal call is a plain function pointer with no fixture to write to;
    // AnimationApi::SetUp puts it back to a known state before each test.
    std::vector<int32_t> g_PlayModes;
    int32_t g_StateCount = 3;
    std::vector<int32_t> g_Indices;

    // Logs the mode as the raw integer that crosses the internal call, and answers true so that a
    // test can see the answer come back through Animation_Play.
    bool PlayDefault(managed::Object*, int32_t mode)
    {
        g_PlayModes.push_back(mode);
        return true;
    }
    int32_t StateCount(managed::Object*) { return g_StateCount; }
    // Plays the engine's bounds check. With g_StateCount at 3, indices 0, 1 and 2 give a new state
    // object, while -1 and 3 raise.
    managed::Object* StateAt(managed::Object*, int32_t index)
    {
        // The check stands before the log, and the raise leaves the function, so g_Indices holds
        // just the indices that produced a state.
        if (index < 0 || index >= g_StateCount)
            managed::RaiseByName("VeltoEngine", "VeltoException", "Animation State out of bounds!");
        g_Indices.push_back(index);
        return managed::ObjectNew(managed::ClassOf<AnimationState>());
    }

    // Gives the marshalling function a plain static signature, so that it can be declared as a
    // managed method and run through RuntimeInvoke, which hands a raised exception back as an
    // object.
    void Marshal(AnimationEvent* event) { AnimationEvent_MarshalToNative(event); }

    // Copies a managed string into a std::string. The UTF-8 buffer is the caller's to release with
    // FreeText, so the copy is taken before the buffer goes.
    std::string Text(managed::String* string)
    {
        char* utf8 = managed::StringToUtf8(string);
        std::string text(utf8);
        managed::FreeText(utf8);
        return text;
    }

    // The module's image. The helper classes Marshaller and DirtyHandlers are declared into it as
    // well.
    managed::Image* Image() { return managed::ImageFromName("VeltoEngine.AnimationModule.dll"); }

    // Calls an instance method of the object by name; the exception's message, or "" without one.
    std::string Call(managed::Object* target, const char* name, bool* result = nullptr)
    {
        // The 0 asks for the method without parameters, which is why RuntimeInvoke below gets no
        // argument array.
        managed::Method* method = managed::ClassGetMethodFromName(managed::ObjectGetClass(target), name, 0);
        EXPECT_NE(nullptr, method) << name;
        managed::Object* exception = nullptr;
        managed::Object* value = managed::RuntimeInvoke(method, target, nullptr, &exception);
        if (exception != nullptr)
            return Text(managed::ExceptionGetMessage(exception));
        // The boxed value is read as a bool, so pass result just for methods that return one. The
        // get_Current calls leave it null, and their state object is not unboxed.
        if (result != nullptr && value != nullptr)
            *result = *static_cast<bool*>(managed::ObjectUnbox(value));
        return "";
    }

    // Gives each test a fresh Animation object, cleared logs and a state count of 3, with the
    // three doubles installed under the names the managed members ask for.
    class AnimationApi : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            managed::AddInternalCall("VeltoEngine.Animation::PlayDefaultAnimation", reinterpret_cast<const void*>(&PlayDefault));
            managed::AddInternalCall("VeltoEngine.Animation::GetStateCount", reinterpret_cast<const void*>(&StateCount));
            managed::AddInternalCall("VeltoEngine.Animation::GetStateAtIndex", reinterpret_cast<const void*>(&StateAt));
            g_PlayModes.clear();
            g_Indices.clear();
            g_StateCount = 3;
            animation = static_cast<Animation*>(managed::ObjectNew(managed::ClassOf<Animation>()));
        }
        Animation* animation = nullptr;
    };
}

VELTO_TEST_ENVIRONMENT(AnimationModuleTestEnvironment);

TEST_F(AnimationApi, PlayPassesModeZeroAndReturnsTheAnswer)
{
    EXPECT_TRUE(Animation_Play(animation));
    EXPECT_TRUE(Animation_Play(animation, PlayMode::StopAll));
    // The call without a mode reaches the engine as 0 and PlayMode::StopAll reaches it as 4.
    EXPECT_EQ(std::vector<int32_t>({0, 4}), g_PlayModes);
}

TEST_F(AnimationApi, TheEnumeratorWalksEveryStateAndResets)
{
    AnimationStateEnumerator* enumerator = Animation_GetEnumerator(animation);
    // The enumerator starts before the first state, so the index it asks for lies outside 0 to 2
    // and StateAt refuses it.
    EXPECT_EQ("Animation State out of bounds!", Call(enumerator, "get_Current")) << "Current before MoveNext";
    bool more = false;
    int steps = 0;
    // MoveNext answers true three times and false on the fourth call, which ends the loop. A
    // raised exception ends it too, since the text is then not empty, and the step count below
    // would show it.
    while (Call(enumerator, "MoveNext", &more).empty() && more)
    {
        EXPECT_EQ("", Call(enumerator, "get_Current"));
        ++steps;
    }
    EXPECT_EQ(3, steps);
    // The refused read before the loop is missing here, because StateAt logs after its bounds
    // check.
    EXPECT_EQ(std::vector<int32_t>({0, 1, 2}), g_Indices);
    EXPECT_EQ("Animation State out of bounds!", Call(enumerator, "get_Current")) << "after the last state";
    // Reset takes the enumerator back to before the first state, so a single MoveNext lands on
    // index 0 again.
    AnimationStateEnumerator_Reset(enumerator);
    EXPECT_TRUE(AnimationStateEnumerator_MoveNext(enumerator));
    EXPECT_EQ(0, enumerator->m_CurrentIndex);
    // The enumerator stands on index 0. With the count cut from 3 to 0 the next step has no state
    // to reach, which shows that no earlier count was kept.
    g_StateCount = 0;
    EXPECT_FALSE(AnimationStateEnumerator_MoveNext(enumerator)) << "the count is read at every step";
}

TEST_F(AnimationApi, EventsStartEmptyAndRefuseToMarshal)
{
    AnimationEvent* event = AnimationEvent_New();
    EXPECT_EQ(0.0f, event->m_Time);
    EXPECT_EQ("", Text(event->m_FunctionName));
    EXPECT_EQ("", Text(event->m_StringParameter));
    EXPECT_EQ(nullptr, event->m_StateSender);

    // The static initialiser runs once, so the class is declared a single time even if the test is
    // repeated in the same process.
    static managed::Class* marshaller = [] {
        auto klass = managed::DeclareDerivedClass(Image(), "AnimationTests", "Marshaller", managed::GetCoreClass("System", "Object"));
        klass.Method<&Marshal>("Marshal");
        return klass.Get();
    }();
    managed::Method* method = managed::ClassGetMethodFromName(marshaller, "Marshal", 1);
    ASSERT_NE(nullptr, method);
    // The event is a managed object, so its pointer itself fills the argument slot; a value type
    // would be passed by the address of its storage.
    void* args[] = {event};
    managed::Object* exception = nullptr;
    (void)managed::RuntimeInvoke(method, nullptr, args, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("MarshalDirectiveException", managed::ClassGetName(managed::ObjectGetClass(exception)));
    // The event's m_StateSender is null here, as checked above, so the refusal comes from the
    // field's type and not from what it holds.
    EXPECT_EQ("Cannot marshal field 'm_StateSender' of type 'AnimationEvent': Reference type field marshaling is not supported.",
              Text(managed::ExceptionGetMessage(exception)));
}

namespace
{
    // What the Animator's internal-call doubles were given, one line a call.
    std::vector<std::string> g_AnimatorCalls;
    // The answer AnimHasBoundDouble gives. Tests switch it to see both values travel back through
    // the getter.
    bool g_BoundPlayables = false;
    void AnimSetTriggerDouble(managed::Object*, managed::String* name) { g_AnimatorCalls.push_back("set " + Text(name)); }
    void AnimResetTriggerDouble(managed::Object*, managed::String* name) { g_AnimatorCalls.push_back("reset " + Text(name)); }
    // std::to_string writes six decimals, so a speed of 2 is logged as "speed 2.000000".
    void AnimSetSpeedDouble(managed::Object*, float value) { g_AnimatorCalls.push_back("speed " + std::to_string(value)); }
    // Logs the question as well as answering it, so a test can tell a getter that asked the engine
    // from one that was stopped earlier.
    bool AnimHasBoundDouble(managed::Object*)
    {
        g_AnimatorCalls.push_back("bound?");
        return g_BoundPlayables;
    }

    // The raised exception's class and message ("" when nothing was raised).
    template <class F>
    std::string AnimRaisedBy(F&& call)
    {
        try
        {
            // The call runs directly and not through RuntimeInvoke, so a managed exception arrives
            // here as the C++ exception managed::Raised.
            call();
        }
        catch (const managed::Raised& raised)
        {
            managed::Object* exception = raised.GetException();
            return std::string(managed::ClassGetName(managed::ObjectGetClass(exception))) + ": " + Text(managed::ExceptionGetMessage(exception));
        }
        return "";
    }

    // Runs a method of the class by name, on the target (null: static); the exception's class, or "".
    std::string AnimInvoke(managed::Class* klass, managed::Object* target, const char* name, std::vector<void*> args)
    {
        // The number of arguments takes part in the lookup, so a wrong argument list shows up as a
        // missing method.
        managed::Method* method = managed::ClassGetMethodFromName(klass, name, int(args.size()));
        // The text comes back in place of an exception's class, so the caller's comparison fails
        // and prints which method was not found.
        if (method == nullptr)
            return std::string("no method ") + name;
        managed::Object* exception = nullptr;
        (void)managed::RuntimeInvoke(method, target, args.empty() ? nullptr : args.data(), &exception);
        return exception != nullptr ? managed::ClassGetName(managed::ObjectGetClass(exception)) : "";
    }

    // Gives each test a new Animator, an empty call log and the answer false for bound playables,
    // with four doubles in the engine's place.
    class AnimatorApi : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            managed::AddInternalCall("VeltoEngine.Animator::SetTriggerString", reinterpret_cast<const void*>(&AnimSetTriggerDouble));
            managed::AddInternalCall("VeltoEngine.Animator::ResetTriggerString", reinterpret_cast<const void*>(&AnimResetTriggerDouble));
            managed::AddInternalCall("VeltoEngine.Animator::set_speed", reinterpret_cast<const void*>(&AnimSetSpeedDouble));
            managed::AddInternalCall("VeltoEngine.Animator::get_hasBoundPlayables", reinterpret_cast<const void*>(&AnimHasBoundDouble));
            g_AnimatorCalls.clear();
            g_BoundPlayables = false;
            animator = static_cast<Animator*>(managed::ObjectNew(managed::ClassOf<Animator>()));
        }
        Animator* animator = nullptr;
    };
}

TEST_F(AnimatorApi, ScriptsReachTheFourInternalCallsWithTheNamesUnhashed)
{
    managed::Class* klass = managed::ClassOf<Animator>();
    float speed = 2.0f;
    // Strings go in as object pointers, while the speed further down goes in as the address of a
    // float. That is how RuntimeInvoke takes reference and value arguments.
    EXPECT_EQ("", AnimInvoke(klass, animator, "SetTrigger", {managed::StringNew("Bend")}));
    EXPECT_EQ("", AnimInvoke(klass, animator, "ResetTrigger", {managed::StringNew("Pressed")}));
    // An empty name is passed on like any other and appears in the log as "set " with nothing
    // after it.
    EXPECT_EQ("", AnimInvoke(klass, animator, "SetTrigger", {managed::StringNew("")}));
    EXPECT_EQ("", AnimInvoke(klass, animator, "set_speed", {&speed}));
    EXPECT_FALSE(Animator_get_hasBoundPlayables(animator));
    g_BoundPlayables = true;
    EXPECT_TRUE(Animator_get_hasBoundPlayables(animator));
    EXPECT_EQ(std::vector<std::string>({"set Bend", "reset Pressed", "set ", "speed 2.000000", "bound?", "bound?"}), g_AnimatorCalls);

    // A null receiver is refused before the engine is asked.
    EXPECT_EQ("NullReferenceException", AnimInvoke(klass, nullptr, "SetTrigger", {managed::StringNew("Bend")}));
    // The class name has 22 characters and the separator 2, so the first 24 hold both and leave
    // the message out of the comparison.
    EXPECT_EQ("NullReferenceException: ", AnimRaisedBy([] { (void)Animator_get_hasBoundPlayables(nullptr); }).substr(0, 24));
    // Still the six calls from above, so neither null receiver got as far as a double.
    EXPECT_EQ(6u, g_AnimatorCalls.size());
}

TEST_F(AnimatorApi, TheUIToolkitsMembersDriveTheAnimator)
{
    // Three of the members the player installs in the UI toolkit's record reach the internal calls
    // through the managed members (the fourth, the search, needs the engine's components).
    Behaviour* asBehaviour = animator;
    g_BoundPlayables = true;
    EXPECT_TRUE(Animator_HasBoundPlayablesOf(asBehaviour));
    Animator_ResetTriggerOf(asBehaviour, managed::StringNew("Normal"));
    Animator_SetTriggerOf(asBehaviour, managed::StringNew("Highlighted"));
    // The log has the same form as for the Animator's own members, in the order of the calls, so
    // these functions end in the same doubles.
    EXPECT_EQ(std::vector<std::string>({"bound?", "reset Normal", "set Highlighted"}), g_AnimatorCalls);
}

namespace
{
    int g_DirtyCalls = 0;
    // Takes no arguments, like the delegate it is bound to, and just counts how often it ran.
    void AnimDirtyHandler() { ++g_DirtyCalls; }
}

TEST_F(AnimatorApi, TheInvalidationHookRunsTheDirtyDelegateWhenThereIsOne)
{
    managed::Class* klass = managed::ClassOf<AnimatorOverrideController>();
    ASSERT_EQ(1, managed::ClassGetNestedTypeCount(klass));
    // The dirty delegate's class is the controller's single nested type, so index 0 finds it
    // without a name.
    managed::Class* dirtyClass = managed::ClassGetNestedType(klass, 0);
    static managed::Class* handlers = [] {
        auto builder = managed::DeclareDerivedClass(Image(), "AnimationTests", "DirtyHandlers", managed::GetCoreClass("System", "Object"));
        builder.Method<&AnimDirtyHandler>("OnDirty");
        return builder.Get();
    }();
    auto* controller = static_cast<AnimatorOverrideController*>(managed::ObjectNew(klass));
    g_DirtyCalls = 0;
    EXPECT_EQ("", AnimInvoke(klass, nullptr, "OnInvalidateOverrideController", {controller})) << "without a delegate nothing happens";
    EXPECT_EQ(0, g_DirtyCalls);

    // The target is null because OnDirty is static. Combining the delegate with itself gives a
    // list of two entries, so one invalidation must raise the counter from 0 to 2.
    managed::Delegate* once = managed::DelegateNew(dirtyClass, nullptr, managed::ClassGetMethodFromName(handlers, "OnDirty", 0));
    controller->OnOverrideControllerDirty = managed::DelegateCombine(once, once);
    EXPECT_EQ("", AnimInvoke(klass, nullptr, "OnInvalidateOverrideController", {controller}));
    EXPECT_EQ(2, g_DirtyCalls) << "the whole invocation list runs";

    // The braces hold one null argument, so the lookup for one parameter still succeeds and the
    // null reaches the hook, which refuses it.
    EXPECT_EQ("NullReferenceException", AnimInvoke(klass, nullptr, "OnInvalidateOverrideController", {nullptr}));
    EXPECT_EQ(2, g_DirtyCalls);
}

namespace
{
    using namespace VeltoEngine::Animations;

    // The engine's side of the handle queries: node 0xA0 is a controller playable and node 0xB0 a
    // mixer, both at version 3; nothing else exists.
    PlayableHandle AnimNode(uintptr_t address, int32_t version = 3) { return PlayableHandle{reinterpret_cast<void*>(address), version}; }
    // A node counts as valid when its address is one of the two known ones and its version is 3.
    // The pair 0xA0 with version 2 therefore acts as a stale handle to a node that was replaced.
    bool AnimIsValidDouble(PlayableHandle* handle)
    {
        const uintptr_t node = reinterpret_cast<uintptr_t>(handle->m_Handle);
        return (node == 0xA0 || node == 0xB0) && handle->m_Version == 3;
    }
    managed::Object* AnimTypeDouble(PlayableHandle* handle)
    {
        // A stale or unknown handle has no type, so the wrappers can meet a type just where the
        // handle is valid.
        if (!AnimIsValidDouble(handle))
            return nullptr;
        return reinterpret_cast<uintptr_t>(handle->m_Handle) == 0xA0 ? TypeOf<AnimatorControllerPlayable>() : TypeOf<AnimationMixerPlayable>();
    }

    // Installs the two handle queries the wrappers' checks rest on. The names carry the full
    // parameter list here, unlike those of the other fixtures.
    class PlayableWrapperApi : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            managed::AddInternalCall("VeltoEngine.Playables.PlayableHandle::IsValid_Injected(VeltoEngine.Playables.PlayableHandle&)",
                                     reinterpret_cast<const void*>(&AnimIsValidDouble));
            managed::AddInternalCall("VeltoEngine.Playables.PlayableHandle::GetPlayableType_Injected(VeltoEngine.Playables.PlayableHandle&)",
                                     reinterpret_cast<const void*>(&AnimTypeDouble));
        }
    };

    // Both texts have the "class: message" form that AnimRaisedBy builds.
    constexpr const char* kIncompatible = "InvalidCastException: Incompatible playable handle type.";
    constexpr const char* kAlreadyHeld = "InvalidOperationException: The wrapper already holds a valid playable handle.";
}

TEST_F(PlayableWrapperApi, ValidatingWrappersTakeTheNullOrAStaleHandleAndRefuseAnotherType)
{
    AnimationClipPlayable clip{};
    AnimationOffsetPlayable offset{};
    AnimationClipPlayable_ctor(&clip, PlayableHandle_get_Null());
    AnimationOffsetPlayable_ctor(&offset, PlayableHandle_get_Null());
    EXPECT_TRUE(AnimationClipPlayable_Equals(&clip, AnimationClipPlayable_get_Null()));
    EXPECT_TRUE(AnimationOffsetPlayable_Equals(&offset, AnimationOffsetPlayable_get_Null()));

    // The managed null instance, as the type initialiser leaves it.
    for (const char* name : {"AnimationClipPlayable", "AnimationOffsetPlayable", "AnimatorControllerPlayable"})
    {
        managed::Class* klass = managed::ClassFromName(Image(), "VeltoEngine.Animations", name);
        ASSERT_NE(nullptr, klass) << name;
        managed::Object* exception = nullptr;
        managed::Object* boxed = managed::RuntimeInvoke(managed::ClassGetMethodFromName(klass, "get_Null", 0), nullptr, nullptr, &exception);
        ASSERT_EQ(nullptr, exception) << name;
        // The boxed wrapper is read as a bare handle, which works because the handle is what the
        // wrapper's storage begins with.
        const auto* handle = static_cast<const PlayableHandle*>(managed::ObjectUnbox(boxed));
        EXPECT_TRUE(PlayableHandle_CompareVersion(*handle, PlayableHandle_get_Null())) << name;
    }

    // The address 0xA0 belongs to a controller playable, yet version 2 makes the handle invalid,
    // so the clip wrapper has no type to object to.
    const PlayableHandle stale = AnimNode(0xA0, 2);
    EXPECT_EQ("", AnimRaisedBy([&] { AnimationClipPlayable_ctor(&clip, stale); })) << "an invalid handle is taken unchanged";
    EXPECT_TRUE(PlayableHandle_CompareVersion(stale, AnimationClipPlayable_GetPlayableHandle(&clip)));
    EXPECT_FALSE(AnimationClipPlayable_Equals(&clip, AnimationClipPlayable_get_Null()));

    // With the default version 3 the same node is valid and typed as a controller, so the clip
    // wrapper refuses it. The offset wrapper refuses the mixer node for the same reason.
    EXPECT_EQ(kIncompatible, AnimRaisedBy([&] { AnimationClipPlayable_ctor(&clip, AnimNode(0xA0)); }));
    EXPECT_EQ(kIncompatible, AnimRaisedBy([&] { AnimationOffsetPlayable_ctor(&offset, AnimNode(0xB0)); }));
    EXPECT_TRUE(PlayableHandle_CompareVersion(stale, AnimationClipPlayable_GetPlayableHandle(&clip))) << "a refused handle is not stored";
}

TEST_F(PlayableWrapperApi, TheControllerWrapperTakesOneValidHandleOfItsType)
{
    AnimatorControllerPlayable controller{};
    AnimatorControllerPlayable_ctor(&controller, PlayableHandle_get_Null());
    EXPECT_TRUE(AnimatorControllerPlayable_Equals(&controller, AnimatorControllerPlayable_get_Null()));
    // The refusal leaves the wrapper empty, which is why the next line can still give it a handle
    // of the right type.
    EXPECT_EQ(kIncompatible, AnimRaisedBy([&] { AnimatorControllerPlayable_AssignHandle(&controller, AnimNode(0xB0)); }));
    EXPECT_EQ("", AnimRaisedBy([&] { AnimatorControllerPlayable_AssignHandle(&controller, AnimNode(0xA0)); }));
    EXPECT_TRUE(PlayableHandle_CompareVersion(AnimNode(0xA0), AnimatorControllerPlayable_GetPlayableHandle(&controller)));
    EXPECT_EQ(kAlreadyHeld, AnimRaisedBy([&] { AnimatorControllerPlayable_AssignHandle(&controller, AnimNode(0xA0)); }));
    // Even the null handle is refused once a valid one is held, so assigning cannot be used to
    // empty the wrapper.
    EXPECT_EQ(kAlreadyHeld, AnimRaisedBy([&] { AnimatorControllerPlayable_AssignHandle(&controller, PlayableHandle_get_Null()); }));

    AnimatorControllerPlayable other{};
    EXPECT_EQ(kIncompatible, AnimRaisedBy([&] { AnimatorControllerPlayable_ctor(&other, AnimNode(0xB0)); }));
    AnimatorControllerPlayable_ctor(&other, AnimNode(0xA0));
    // The two wrappers were filled in different ways, one by assignment and one by its
    // constructor, and are equal because their handles match.
    EXPECT_TRUE(AnimatorControllerPlayable_Equals(&controller, other));

    // The plain wrappers compare pointer and version.
    AnimationMixerPlayable mixer{AnimNode(0xB0)};
    EXPECT_TRUE(AnimationMixerPlayable_Equals(&mixer, AnimationMixerPlayable{AnimNode(0xB0)}));
    // Same node, version 4 against 3: a reused node must not pass for the earlier playable.
    EXPECT_FALSE(AnimationMixerPlayable_Equals(&mixer, AnimationMixerPlayable{AnimNode(0xB0, 4)}));
    AnimationPlayableOutput output{PlayableOutputHandle{reinterpret_cast<void*>(0xC0), 1}};
    EXPECT_FALSE(AnimationPlayableOutput_Equals(&output, AnimationPlayableOutput{PlayableOutputHandle_get_Null()}));
}

TEST(AnimationModuleClassTable, TheTablesTwentyNineEntriesAreFound)
{
    // The engine's class table of the module: 28 classes and the override controller's hook.
    const std::pair<const char*, const char*> classes[] = {
        {"VeltoEngine", "AnimationEvent"}, {"VeltoEngine", "AnimationState"}, {"VeltoEngine", "Animator"},
        {"VeltoEngine", "AnimatorClipInfo"}, {"VeltoEngine", "AnimatorControllerParameter"}, {"VeltoEngine", "RuntimeAnimatorController"},
        {"VeltoEngine", "AnimatorOverrideController"}, {"VeltoEngine", "AnimatorStateInfo"}, {"VeltoEngine", "AnimatorTransitionInfo"},
        {"VeltoEngine", "Avatar"}, {"VeltoEngine", "AvatarMask"}, {"VeltoEngine", "HumanBone"},
        {"VeltoEngine", "SharedBetweenAnimatorsAttribute"}, {"VeltoEngine", "SkeletonBone"}, {"VeltoEngine", "StateMachineBehaviour"},
        {"VeltoEngine.Animations", "AimConstraint"}, {"VeltoEngine.Animations", "AnimationClipPlayable"},
        {"VeltoEngine.Animations", "AnimationLayerMixerPlayable"}, {"VeltoEngine.Animations", "AnimationMixerPlayable"},
        {"VeltoEngine.Animations", "AnimationMotionXToDeltaPlayable"}, {"VeltoEngine.Animations", "AnimationOffsetPlayable"},
        {"VeltoEngine.Animations", "AnimationPlayableOutput"}, {"VeltoEngine.Animations", "AnimatorControllerPlayable"},
        {"VeltoEngine.Animations", "ConstraintSource"}, {"VeltoEngine.Animations", "ParentConstraint"},
        {"VeltoEngine.Animations", "PositionConstraint"}, {"VeltoEngine.Animations", "RotationConstraint"},
        {"VeltoEngine.Animations", "ScaleConstraint"},
    };
    // Counts the finds besides checking each one, so a failure names the missing class and the
    // total still has to come to 28 classes plus 1 hook.
    int found = 0;
    for (const auto& [nameSpace, name] : classes)
    {
        const bool present = managed::ClassFromName(Image(), nameSpace, name) != nullptr;
        EXPECT_TRUE(present) << nameSpace << "." << name;
        found += present ? 1 : 0;
    }
    managed::Class* controller = managed::ClassFromName(Image(), "VeltoEngine", "AnimatorOverrideController");
    ASSERT_NE(nullptr, controller);
    // The hook is looked up with one parameter, the controller, as the engine's call to this
    // static method passes it.
    managed::Method* hook = managed::ClassGetMethodFromName(controller, "OnInvalidateOverrideController", 1);
    EXPECT_NE(nullptr, hook);
    found += hook != nullptr ? 1 : 0;
    EXPECT_EQ(29, found);
}
