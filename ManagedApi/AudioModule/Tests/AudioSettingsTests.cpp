/*
 * These tests drive the managed audio classes through the embedded runtime, which an environment
 * object starts before the tests and shuts down after them. The event tests subscribe handlers
 * through the C++ add and remove functions, then call the hook by name and compare what the
 * handlers wrote into g_Calls. That list and the event's subscriber list outlive a single test, so
 * the fixture clears the first before each test and empties the second after it. The wrapper test
 * checks the declared fields and methods of the playable wrappers and compares handle values
 * directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ManagedApi/AudioModule/AudioModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/Harness/EngineTestEnvironment.h"

namespace
{
    class AudioModuleTestEnvironment : public EngineTestEnvironment
    {
    public:
        void SetUp() override
        {
            // Both images are registered before Startup runs, so the runtime comes up with the
            // core and audio classes already known to it.
            RegisterCoreModuleImage();
            RegisterAudioModuleImage();
            const char* arguments[] = {"VeltoManagedAudioApiTests"};
            managed::StartupOptions options;
            options.argumentCount = 1;
            options.arguments = arguments;
            // A fatal assertion works here because SetUp returns void; if the runtime does not
            // start, the rest of SetUp is skipped and the failure is reported.
            ASSERT_TRUE(managed::Startup(options));
        }
        void TearDown() override { managed::Shutdown(); }
    };

    // One entry per handler run, in the order of the runs: the handler's letter and the flag it
    // was given. The handlers are static, so they have no object of their own to write to and
    // share this list.
    std::vector<std::pair<char, bool>> g_Calls;

    void First(bool deviceWasChanged) { g_Calls.emplace_back('a', deviceWasChanged); }
    void Second(bool deviceWasChanged) { g_Calls.emplace_back('b', deviceWasChanged); }
    void Throwing(bool deviceWasChanged)
    {
        // The entry is written before the raise, so a test can tell a handler that ran and failed
        // from one that did not run.
        g_Calls.emplace_back('x', deviceWasChanged);
        managed::RaiseByName("System", "InvalidOperationException", "handler failed");
    }

    managed::Image* AudioModuleImage() { return managed::ImageFromName("VeltoEngine.AudioModule.dll"); }

    // Handlers are static methods of a class of the test's own, bound as the event's delegates.
    managed::Delegate* Handler(const char* name)
    {
        // The class is declared once, on the first call, and kept in a function static; a second
        // call must not declare the same name in the image again. The first call has to come after
        // the runtime has started, which holds because the calls come from test bodies and
        // TearDown.
        static managed::Class* handlers = [] {
            auto klass = managed::DeclareDerivedClass(AudioModuleImage(), "AudioTests", "Handlers", managed::GetCoreClass("System", "Object"));
            klass.Method<&First>("First");
            klass.Method<&Second>("Second");
            klass.Method<&Throwing>("Throwing");
            return klass.Get();
        }();
        // Each call makes a new delegate, with a null target because the handlers are static.
        // Removal therefore depends on the event matching delegates by method and target and not
        // by object identity.
        return managed::DelegateNew(VeltoEngine::AudioConfigurationChangeHandlerClass(), nullptr, managed::ClassGetMethodFromName(handlers, name, 1));
    }

    // Calls the hook by name, as the native audio side does: an exception comes back in the slot.
    managed::Object* InvokeHookByName(bool deviceWasChanged)
    {
        managed::Class* settings = managed::ClassFromName(AudioModuleImage(), "VeltoEngine", "AudioSettings");
        managed::Method* hook = managed::ClassGetMethodFromName(settings, "InvokeOnAudioConfigurationChanged", 1);
        EXPECT_NE(nullptr, hook);
        // The invocation takes the address of each argument's value, so the bool parameter itself
        // serves as storage for the length of the call.
        void* args[] = {&deviceWasChanged};
        managed::Object* exception = nullptr;
        (void)managed::RuntimeInvoke(hook, nullptr, args, &exception);
        return exception;
    }

    class AudioSettingsEvent : public ::testing::Test
    {
    protected:
        void SetUp() override { g_Calls.clear(); }
        void TearDown() override
        {
            // Takes off all three handlers whether or not the test added them, because a
            // subscription left behind would add entries to the next test's g_Calls. It also
            // relies on removing an unsubscribed handler being harmless.
            for (const char* name : {"First", "Second", "Throwing"})
                VeltoEngine::AudioSettings_remove_OnAudioConfigurationChanged(Handler(name));
        }
    };
}

VELTO_TEST_ENVIRONMENT(AudioModuleTestEnvironment);

TEST_F(AudioSettingsEvent, TheImageDeclaresTheHooksAndTheNestedHandlerType)
{
    managed::Class* settings = managed::ClassFromName(AudioModuleImage(), "VeltoEngine", "AudioSettings");
    ASSERT_NE(nullptr, settings);
    for (const char* hook : {"InvokeOnAudioConfigurationChanged", "InvokeOnAudioManagerUpdate", "add_OnAudioConfigurationChanged",
                             "remove_OnAudioConfigurationChanged"})
        EXPECT_NE(nullptr, managed::ClassGetMethodFromName(settings, hook, -1)) << hook;
    // Exactly one nested type is expected, and it must be the very class that the C++ accessor
    // returns, not merely one of the same name.
    ASSERT_EQ(1, managed::ClassGetNestedTypeCount(settings));
    EXPECT_EQ(VeltoEngine::AudioConfigurationChangeHandlerClass(), managed::ClassGetNestedType(settings, 0));
    EXPECT_STREQ("AudioConfigurationChangeHandler", managed::ClassGetName(managed::ClassGetNestedType(settings, 0)));
}

// The hook raises the event to every subscribed handler in order with deviceWasChanged; a removed
// handler hears no more, and with none subscribed the hook does nothing.
TEST_F(AudioSettingsEvent, TheHookRaisesTheEventToItsHandlersInOrder)
{
    using Calls = std::vector<std::pair<char, bool>>;
    // With no subscriber yet, the hook must come back without an exception and leave the list
    // empty.
    EXPECT_EQ(nullptr, InvokeHookByName(true));
    EXPECT_EQ(Calls{}, g_Calls);

    VeltoEngine::AudioSettings_add_OnAudioConfigurationChanged(Handler("First"));
    VeltoEngine::AudioSettings_add_OnAudioConfigurationChanged(Handler("Second"));
    EXPECT_EQ(nullptr, InvokeHookByName(true));
    VeltoEngine::AudioSettings_remove_OnAudioConfigurationChanged(Handler("First"));
    EXPECT_EQ(nullptr, InvokeHookByName(false));
    VeltoEngine::AudioSettings_remove_OnAudioConfigurationChanged(Handler("Second"));
    EXPECT_EQ(nullptr, InvokeHookByName(true));
    // The first call gives a and b with true, the second only b with false since First is gone,
    // and the third nothing, which makes three entries in total.
    EXPECT_EQ((Calls{{'a', true}, {'b', true}, {'b', false}}), g_Calls);
}

// A handler's exception comes back to the native caller, and the handlers after it do not run.
TEST_F(AudioSettingsEvent, AHandlersExceptionReachesTheCaller)
{
    using Calls = std::vector<std::pair<char, bool>>;
    VeltoEngine::AudioSettings_add_OnAudioConfigurationChanged(Handler("Throwing"));
    VeltoEngine::AudioSettings_add_OnAudioConfigurationChanged(Handler("Second"));
    managed::Object* exception = InvokeHookByName(true);
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("InvalidOperationException", managed::ClassGetName(managed::ObjectGetClass(exception)));
    // Second was subscribed after Throwing, so a single x entry shows that the raise ended the
    // round before b.
    EXPECT_EQ((Calls{{'x', true}}), g_Calls);
}

// The audio playable wrappers hold the engine's handle record: a node handle for the clip and mixer
// wrappers, whose Equals compares pointer and version, and an output handle, without operations, for
// the output wrapper.
TEST(AudioPlayableWrappers, HoldTheHandleRecordAndCompareIt)
{
    using namespace VeltoEngine;
    // One row per wrapper: its name, the class its m_Handle field must have, and whether Equals
    // and GetPlayableHandle must be found on it.
    const struct
    {
        const char* name;
        managed::Class* handleClass;
        bool hasOperations;
    } wrappers[] = {
        {"AudioClipPlayable", managed::ClassOf<PlayableHandle>(), true},
        {"AudioMixerPlayable", managed::ClassOf<PlayableHandle>(), true},
        {"AudioPlayableOutput", managed::ClassOf<PlayableOutputHandle>(), false},
    };
    for (const auto& wrapper : wrappers)
    {
        managed::Class* klass = managed::ClassFromName(AudioModuleImage(), "VeltoEngine.Audio", wrapper.name);
        ASSERT_NE(nullptr, klass) << wrapper.name;
        managed::Field* handle = managed::ClassGetFieldFromName(klass, "m_Handle");
        ASSERT_NE(nullptr, handle) << wrapper.name;
        EXPECT_EQ(wrapper.handleClass, managed::TypeGetClassOrElementClass(managed::FieldGetType(handle))) << wrapper.name;
        EXPECT_EQ(wrapper.hasOperations, managed::ClassGetMethodFromName(klass, "Equals", 1) != nullptr) << wrapper.name;
        EXPECT_EQ(wrapper.hasOperations, managed::ClassGetMethodFromName(klass, "GetPlayableHandle", 0) != nullptr) << wrapper.name;
    }

    // The address is just a number to compare and nothing lies behind it. The version of 3 lets
    // the next checks change one half of the handle at a time.
    const PlayableHandle node{reinterpret_cast<void*>(0xA0), 3};
    Audio::AudioClipPlayable clip{node};
    EXPECT_TRUE(Audio::AudioClipPlayable_Equals(&clip, Audio::AudioClipPlayable{node}));
    // Same pointer but version 4 against 3: equality on the pointer alone would wrongly pass this
    // pair.
    EXPECT_FALSE(Audio::AudioClipPlayable_Equals(&clip, Audio::AudioClipPlayable{PlayableHandle{node.m_Handle, 4}}));
    EXPECT_FALSE(Audio::AudioClipPlayable_Equals(&clip, Audio::AudioClipPlayable{PlayableHandle_get_Null()}));
    Audio::AudioMixerPlayable mixer{PlayableHandle_get_Null()};
    // Two null handles count as equal, so a wrapper without a node still equals another such
    // wrapper.
    EXPECT_TRUE(Audio::AudioMixerPlayable_Equals(&mixer, Audio::AudioMixerPlayable{PlayableHandle_get_Null()}));
    EXPECT_EQ(node.m_Handle, Audio::AudioClipPlayable_GetPlayableHandle(&clip).m_Handle);
}
