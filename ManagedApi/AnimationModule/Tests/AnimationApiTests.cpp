// The managed Animation API over doubles of its internal calls: the conveniences, the state
// enumerator, the event record and its marshal refusal.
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
    class AnimationModuleTestEnvironment : public EngineTestEnvironment
    {
    public:
        void SetUp() override
        {
            RegisterCoreModuleImage();
            RegisterAnimationModuleImage();
            const char* arguments[] = {"VeltoManagedAnimationApiTests"};
            managed::StartupOptions options;
            options.argumentCount = 1;
            options.arguments = arguments;
            ASSERT_TRUE(managed::Startup(options));
        }
        void TearDown() override { managed::Shutdown(); }
    };

    std::vector<int32_t> g_PlayModes;
    int32_t g_StateCount = 3;
    std::vector<int32_t> g_Indices;

    bool PlayDefault(managed::Object*, int32_t mode)
    {
        g_PlayModes.push_back(mode);
        return true;
    }
    int32_t StateCount(managed::Object*) { return g_StateCount; }
    managed::Object* StateAt(managed::Object*, int32_t index)
    {
        if (index < 0 || index >= g_StateCount)
            managed::RaiseByName("VeltoEngine", "VeltoException", "Animation State out of bounds!");
        g_Indices.push_back(index);
        return managed::ObjectNew(managed::ClassOf<AnimationState>());
    }

    void Marshal(AnimationEvent* event) { AnimationEvent_MarshalToNative(event); }

    std::string Text(managed::String* string)
    {
        char* utf8 = managed::StringToUtf8(string);
        std::string text(utf8);
        managed::FreeText(utf8);
        return text;
    }

    managed::Image* Image() { return managed::ImageFromName("VeltoEngine.AnimationModule.dll"); }

    // Calls an instance method of the object by name; the exception's message, or "" without one.
    std::string Call(managed::Object* target, const char* name, bool* result = nullptr)
    {
        managed::Method* method = managed::ClassGetMethodFromName(managed::ObjectGetClass(target), name, 0);
        EXPECT_NE(nullptr, method) << name;
        managed::Object* exception = nullptr;
        managed::Object* value = managed::RuntimeInvoke(method, target, nullptr, &exception);
        if (exception != nullptr)
            return Text(managed::ExceptionGetMessage(exception));
        if (result != nullptr && value != nullptr)
            *result = *static_cast<bool*>(managed::ObjectUnbox(value));
        return "";
    }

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
    EXPECT_EQ(std::vector<int32_t>({0, 4}), g_PlayModes);
}

TEST_F(AnimationApi, TheEnumeratorWalksEveryStateAndResets)
{
    AnimationStateEnumerator* enumerator = Animation_GetEnumerator(animation);
    EXPECT_EQ("Animation State out of bounds!", Call(enumerator, "get_Current")) << "Current before MoveNext";
    bool more = false;
    int steps = 0;
    while (Call(enumerator, "MoveNext", &more).empty() && more)
    {
        EXPECT_EQ("", Call(enumerator, "get_Current"));
        ++steps;
    }
    EXPECT_EQ(3, steps);
    EXPECT_EQ(std::vector<int32_t>({0, 1, 2}), g_Indices);
    EXPECT_EQ("Animation State out of bounds!", Call(enumerator, "get_Current")) << "after the last state";
    AnimationStateEnumerator_Reset(enumerator);
    EXPECT_TRUE(AnimationStateEnumerator_MoveNext(enumerator));
    EXPECT_EQ(0, enumerator->m_CurrentIndex);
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

    static managed::Class* marshaller = [] {
        auto klass = managed::DeclareDerivedClass(Image(), "AnimationTests", "Marshaller", managed::GetCoreClass("System", "Object"));
        klass.Method<&Marshal>("Marshal");
        return klass.Get();
    }();
    managed::Method* method = managed::ClassGetMethodFromName(marshaller, "Marshal", 1);
    ASSERT_NE(nullptr, method);
    void* args[] = {event};
    managed::Object* exception = nullptr;
    (void)managed::RuntimeInvoke(method, nullptr, args, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("MarshalDirectiveException", managed::ClassGetName(managed::ObjectGetClass(exception)));
    EXPECT_EQ("Cannot marshal field 'm_StateSender' of type 'AnimationEvent': Reference type field marshaling is not supported.",
              Text(managed::ExceptionGetMessage(exception)));
}
