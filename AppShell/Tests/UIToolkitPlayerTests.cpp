// The UI toolkit in the player started as main starts it (headless, on Mesa, on the sample without
// its second scene): the tween runner over player-loop frames on an injected clock, with a test
// script component as the tweens' container, and the raycast method cache over the player's physics
// images, cast through a box collider. The engine starts once per process, so this runs in a process
// of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "ManagedApi/UI/RaycastMethodCache.h"
#include "ManagedApi/UI/UITweens.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"

namespace ve = VeltoEngine;
namespace ui = VeltoEngine::UI;

namespace
{
    WiredPlayer* s_ToolkitPlayer = nullptr;
    ::testing::Environment* const s_ToolkitEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_ONE_SCENE_BUNDLE, s_ToolkitPlayer));

    // The values the tweens' listeners received, in order, per listener.
    std::vector<float> g_First;
    std::vector<float> g_Second;
    void ReceiveFirst(float value) { g_First.push_back(value); }
    void ReceiveSecond(float value) { g_Second.push_back(value); }
    // Errors and warnings the scripts logged.
    std::vector<std::string> g_Logged;
    const void* g_EngineLog = nullptr;
    void RecordLog(int32_t type, managed::String* const* text, managed::Object* context)
    {
        if (type != 3)  // the sample's script logs plain lines every frame
        {
            char* utf8 = managed::StringToUtf8(*text);
            g_Logged.push_back(std::to_string(type) + " " + utf8);
            managed::FreeText(utf8);
        }
        reinterpret_cast<void (*)(int32_t, managed::String* const*, managed::Object*)>(const_cast<void*>(g_EngineLog))(type, text, context);
    }

    // The injected clock the time manager reads, in seconds.
    double g_Clock = 100.0;
    double Clock() { return g_Clock; }

    managed::Class* g_Host = nullptr;
    managed::Class* g_Helpers = nullptr;
    class Helpers : public managed::Object
    {
    };
    void DeclareTestScripts(managed::Image* image)
    {
        // The tweens' container: a script component without messages of its own.
        g_Host = managed::DeclareDerivedClass(image, "UIToolkitTests", "TweenHost", managed::ClassOf<ve::MonoBehaviour>()).Get();
        auto helpers = managed::DeclareClass<Helpers>(image, "UIToolkitTests", "Helpers");
        g_Helpers = helpers.Get();
        helpers.Method<&ReceiveFirst>("ReceiveFirst");
        helpers.Method<&ReceiveSecond>("ReceiveSecond");
    }

    managed::Delegate* Listener(const char* method)
    {
        managed::Class* single = managed::ClassOf<float>();
        managed::Class* action = managed::ClassInflate(ve::Events::VeltoAction1Definition(), &single, 1);
        return managed::DelegateNew(action, nullptr, managed::ClassGetMethodFromName(g_Helpers, method, 1));
    }

    ui::FloatTween Tween(const char* listener, float duration, bool ignoreTimeScale = false)
    {
        ui::FloatTween tween{nullptr, 0.0f, 1.0f, duration, ignoreTimeScale};
        if (listener != nullptr)
            ui::FloatTween_AddOnChangedCallback(&tween, Listener(listener));
        return tween;
    }

    class UIToolkitPlayerTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            if (g_Host != nullptr)
                return;
            // As the player's start registers it; here the runtime has started, so it is declared at once.
            RegisterUIToolkitImage();
            managed::RegisterImageContents("UIToolkitPlayerTests.dll", &DeclareTestScripts);
        }
        void SetUp() override
        {
            ASSERT_NE(nullptr, s_ToolkitPlayer);
            ASSERT_NE(nullptr, g_Host);
            m_SavedServices = GetPlayerLoopServices();
            PlayerLoopServices services = m_SavedServices;
            services.getTimeSinceStartup = &Clock;
            InstallPlayerLoopServices(services);
            g_EngineLog = managed::LookupInternalCall("VeltoEngine.DebugLogHandler::Internal_Log");
            ASSERT_NE(nullptr, g_EngineLog);
            managed::AddInternalCall("VeltoEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&RecordLog));
            ve::Time_set_timeScale(1.0f);
            Frame(0.1);
            Frame(0.1);
            g_First.clear();
            g_Second.clear();
            g_Logged.clear();
        }
        void TearDown() override
        {
            for (ve::Object* object : m_Made)
                if (ve::Object_op_Implicit(object))
                    ve::Object_DestroyImmediate(object);
            m_Made.clear();
            ve::Time_set_timeScale(1.0f);
            managed::AddInternalCall("VeltoEngine.DebugLogHandler::Internal_Log", g_EngineLog);
            InstallPlayerLoopServices(m_SavedServices);
        }

        // One player-loop frame, the clock moved on by the seconds first.
        static void Frame(double seconds)
        {
            g_Clock += seconds;
            s_ToolkitPlayer->Controller().DisplayLink()->Fire();
        }

        ve::MonoBehaviour* MakeHost(const char* name)
        {
            ve::GameObject* go = ve::GameObject_New(managed::StringNew(name));
            m_Made.push_back(go);
            auto* host = static_cast<ve::MonoBehaviour*>(ve::GameObject_AddComponent(go, managed::ClassGetSystemType(g_Host)));
            EXPECT_NE(nullptr, host);
            return host;
        }
        ui::TweenRunner* RunnerOn(ve::MonoBehaviour* host)
        {
            ui::TweenRunner* runner = ui::TweenRunner_New(managed::ClassOf<ui::FloatTween>());
            ui::TweenRunner_Init(runner, host);
            return runner;
        }

        std::vector<ve::Object*> m_Made;
        PlayerLoopServices m_SavedServices;
    };
}

// The frames run 0.1 seconds apart, so the first step, run at once, adds the last frame's 0.1.
TEST_F(UIToolkitPlayerTest, ATweenStepsOncePerFrameAndEndsOneFrameAfterReachingItsDuration)
{
    struct Case
    {
        const char* name;
        float duration;
        bool ignoreTimeScale;
        float timeScale;
        std::vector<float> atStart, afterFrames;  // the values at the start, then after four frames
    };
    const Case cases[] = {
        {"duration 0.25", 0.25f, false, 1.0f, {0.4f}, {0.4f, 0.8f, 1.0f, 1.0f}},
        {"duration 0.2: the step that reaches it applies 1, the next one 1 again", 0.2f, false, 1.0f, {0.5f}, {0.5f, 1.0f, 1.0f}},
        {"duration 0", 0.0f, false, 1.0f, {1.0f}, {1.0f}},
        {"time scale 0", 0.25f, false, 0.0f, {0.4f}, {0.4f, 0.4f, 0.4f, 0.4f, 0.4f}},
        {"time scale 0, unscaled time", 0.25f, true, 0.0f, {0.4f}, {0.4f, 0.8f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ui::TweenRunner* runner = RunnerOn(MakeHost("Host"));
        g_First.clear();
        // The first step reads the last frame's delta: a frame at the tested scale first.
        ve::Time_set_timeScale(c.timeScale == 0.0f ? 1.0f : c.timeScale);
        Frame(0.1);
        ui::TweenRunner_StartTween(runner, Tween("ReceiveFirst", c.duration, c.ignoreTimeScale));
        EXPECT_EQ(c.atStart.size(), g_First.size());
        for (size_t i = 0; i < c.atStart.size() && i < g_First.size(); ++i)
            EXPECT_NEAR(c.atStart[i], g_First[i], 1e-4f) << i;
        ve::Time_set_timeScale(c.timeScale);
        for (int frame = 0; frame < 4; ++frame)
            Frame(0.1);
        ASSERT_EQ(c.afterFrames.size(), g_First.size());
        for (size_t i = 0; i < g_First.size(); ++i)
            EXPECT_NEAR(c.afterFrames[i], g_First[i], 1e-4f) << i;
        ui::TweenRunner_StopTween(runner);  // the tween at time scale 0 would run on
        ve::Time_set_timeScale(1.0f);
    }
}

TEST_F(UIToolkitPlayerTest, TheRunnerStartsNoCoroutineWhereItCannotRun)
{
    // No listener: the coroutine ends at its first step and calls nothing.
    ui::TweenRunner* runner = RunnerOn(MakeHost("Silent"));
    ui::TweenRunner_StartTween(runner, Tween(nullptr, 0.25f));
    Frame(0.1);
    Frame(0.1);
    EXPECT_TRUE(g_First.empty());

    // An inactive container: 1.0 at once, no coroutine.
    ve::MonoBehaviour* inactive = MakeHost("Inactive");
    ve::GameObject_SetActive(ve::Component_get_gameObject(inactive), false);
    ui::TweenRunner* idle = RunnerOn(inactive);
    ui::TweenRunner_StartTween(idle, Tween("ReceiveFirst", 0.25f));
    EXPECT_EQ(std::vector<float>{1.0f}, g_First);
    EXPECT_EQ(nullptr, idle->m_Tween);
    Frame(0.1);
    EXPECT_EQ(std::vector<float>{1.0f}, g_First);

    // A destroyed container: the warning, and the value is left alone.
    ve::MonoBehaviour* gone = MakeHost("Gone");
    ui::TweenRunner* orphan = RunnerOn(gone);
    ve::Object_DestroyImmediate(gone);
    g_First.clear();
    ui::TweenRunner_StartTween(orphan, Tween("ReceiveFirst", 0.25f));
    Frame(0.1);
    EXPECT_TRUE(g_First.empty());
    ASSERT_EQ(1u, g_Logged.size());
    EXPECT_EQ('2', g_Logged[0][0]) << "a warning: " << g_Logged[0];
}

TEST_F(UIToolkitPlayerTest, ASecondTweenStopsTheFirstWithoutItsEndValue)
{
    ui::TweenRunner* runner = RunnerOn(MakeHost("Host"));
    ui::TweenRunner_StartTween(runner, Tween("ReceiveFirst", 1.0f));
    ASSERT_EQ(1u, g_First.size());
    ui::TweenRunner_StartTween(runner, Tween("ReceiveSecond", 0.2f));
    for (int frame = 0; frame < 4; ++frame)
        Frame(0.1);
    EXPECT_EQ(1u, g_First.size()) << "the first tween got no further step and no end value";
    ASSERT_EQ(3u, g_Second.size());
    EXPECT_FLOAT_EQ(1.0f, g_Second.back());
    EXPECT_TRUE(g_Logged.empty());
}

// The player's modules offer the two 3D queries; the 2D module has no queries and no 3D buffer query
// is named, so the other four stay empty. The all-hits query finds the box on the ray.
TEST_F(UIToolkitPlayerTest, TheMethodCacheBindsThePlayersPhysicsQueries)
{
    managed::Class* cacheClass = managed::ClassFromName(managed::ImageFromName(kUIToolkitImageName), "VeltoEngine.UI", "RaycastMethodCache");
    ASSERT_NE(nullptr, cacheClass);
    auto* cache = static_cast<ui::RaycastMethodCache*>(
        managed::RuntimeInvoke(managed::ClassGetMethodFromName(cacheClass, "GetInstance", 0), nullptr, nullptr, nullptr));
    ASSERT_NE(nullptr, cache);
    EXPECT_EQ(cache, ui::RaycastMethodCache_GetInstance());
    EXPECT_NE(nullptr, cache->raycast3D);
    EXPECT_NE(nullptr, cache->raycast3DAll);
    EXPECT_EQ(nullptr, cache->raycast2D);
    EXPECT_EQ(nullptr, cache->getRayIntersectionAll);
    EXPECT_EQ(nullptr, cache->getRayIntersectionAllNonAlloc);
    EXPECT_EQ(nullptr, cache->getRaycastNonAlloc);
    ASSERT_NE(nullptr, cache->raycast3DAll);

    ve::GameObject* box = ve::GameObject_New(managed::StringNew("Box"));
    m_Made.push_back(box);
    ve::Transform_set_position(ve::GameObject_get_transform(box), ve::Vector3{300, 0, 5});
    managed::Class* boxClass = managed::ClassFromName(managed::ImageFromName("VeltoEngine.PhysicsModule.dll"), "VeltoEngine", "BoxCollider");
    ASSERT_NE(nullptr, boxClass);
    auto* collider = static_cast<ve::Collider*>(ve::GameObject_AddComponent(box, managed::ClassGetSystemType(boxClass)));
    ASSERT_NE(nullptr, collider);
    Frame(0.1);

    ve::Ray ray{{300, 0, 0}, {0, 0, 1}};
    float distance = 100.0f;
    int32_t layers = -5;
    void* args[] = {&ray, &distance, &layers};
    managed::Object* exception = nullptr;
    auto* hits = static_cast<managed::Array*>(managed::DelegateInvoke(cache->raycast3DAll, args, &exception));
    ASSERT_EQ(nullptr, exception);
    ASSERT_NE(nullptr, hits);
    ASSERT_EQ(1u, managed::ArrayGetLength(hits));
    auto* hit = static_cast<ve::RaycastHit*>(managed::ArrayElementAddress(hits, sizeof(ve::RaycastHit), 0));
    EXPECT_EQ(collider, ve::RaycastHit_get_collider(hit));
    EXPECT_NEAR(4.5f, hit->m_Distance, 1e-4f);

    // The single-hit query fills the caller's record.
    ve::RaycastHit nearest{};
    void* single[] = {&ray, &nearest, &distance, &layers};
    managed::Object* found = managed::DelegateInvoke(cache->raycast3D, single, &exception);
    ASSERT_NE(nullptr, found);
    EXPECT_TRUE(*static_cast<bool*>(managed::ObjectUnbox(found)));
    EXPECT_EQ(collider, ve::RaycastHit_get_collider(&nearest));
}
