/*
 * Puts the engine's frame delta, fixed delta and log output under a test's control. SetUp replaces
 * those three engine calls with functions that read one shared clock and append to two shared
 * lists, and patches two service records so that scripts can be added and destroyed during a test.
 * The fixture keeps the functions and records it replaced, and TearDown puts them back after the
 * base fixture has shut its world down. The clock and the lists live at file scope because plain
 * engine calls carry no fixture pointer; GameClock and GameLogCapture are the ways in for a test.
 */
#include "GameScripts/Game/Tests/GameCoreTestSupport.h"

#include <iterator>

#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/GameScripts.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    GameTestClock g_GameTestClock;

    // The product is taken at call time, so changing the scale in mid-test changes the next
    // answer: raw 0.1 at scale 0.5 gives 0.05, and scale 0 gives 0.
    float GameTestDelta() { return g_GameTestClock.rawDelta * g_GameTestClock.engineTimeScale; }
    float GameTestFixedDelta() { return g_GameTestClock.rawFixedDelta * g_GameTestClock.engineTimeScale; }

    std::vector<std::string> g_GameTestLogTexts;
    std::vector<int32_t> g_GameTestLogTypes;
    void GameTestLog(int32_t type, managed::String* const* message, managed::Object*)
    {
        // A null message is still recorded, as an empty text, so that texts and types grow
        // together and share their indices.
        std::string text;
        if (message != nullptr && *message != nullptr)
        {
            // The converted buffer has to be released with FreeText, so the text is copied out
            // first.
            char* utf8 = managed::StringToUtf8(*message);
            text = utf8;
            managed::FreeText(utf8);
        }
        g_GameTestLogTexts.push_back(text);
        g_GameTestLogTypes.push_back(type);
    }

    // Names and functions are paired by index, so a new call needs its entry at the same place in
    // both arrays. The assertion below compares the lengths only.
    const char* const kGameTestCalls[] = {"VeltoEngine.Time::get_deltaTime", "VeltoEngine.Time::get_fixedDeltaTime",
                                          "VeltoEngine.DebugLogHandler::Internal_Log"};
    const void* const kGameTestStandIns[] = {reinterpret_cast<const void*>(&GameTestDelta), reinterpret_cast<const void*>(&GameTestFixedDelta),
                                             reinterpret_cast<const void*>(&GameTestLog)};
    static_assert(std::size(kGameTestCalls) == std::size(kGameTestStandIns));

    // AddComponent of a script class as the engine's rules do it: a woken script component.
    Component* GameTestAddComponent(GameObject& gameObject, const TypeRecord*, ScriptingClassPtr klass, core::string&)
    {
        if (klass == nullptr)
            return nullptr;
        ::MonoBehaviour* behaviour = CreateObjectOfType<::MonoBehaviour>();
        // Waking comes last, when the component already sits on its object and knows its script
        // class.
        gameObject.AddComponentInternal(behaviour);
        behaviour->SetScriptClass(klass);
        behaviour->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return behaviour;
    }

    class GameCoreTestEnvironment : public ScriptComponentTestEnvironment
    {
    protected:
        void AfterEngineClasses() override
        {
            ScriptComponentTestEnvironment::AfterEngineClasses();
            RegisterExportInternalCalls();
        }
    };
}

VELTO_TEST_ENVIRONMENT(GameCoreTestEnvironment);

GameTestClock& GameClock() { return g_GameTestClock; }

// The references bind to the shared lists, so creating a second capture also empties what an
// earlier one shows.
GameLogCapture::GameLogCapture() : messages(g_GameTestLogTexts), types(g_GameTestLogTypes)
{
    messages.clear();
    types.clear();
}

int GameLogCapture::Count(const std::string& message) const
{
    int count = 0;
    // Counts whole-line matches, adding 1 for each true comparison; Contains below accepts a part
    // of a line instead.
    for (const std::string& entry : messages)
        count += entry == message;
    return count;
}

bool GameLogCapture::Contains(const std::string& part) const
{
    for (const std::string& entry : messages)
        if (entry.find(part) != std::string::npos)
            return true;
    return false;
}

// Registration happens in the constructor because the test framework runs it before SetUp, where
// the base fixture builds its world.
GameCoreTest::GameCoreTest() { RegisterGameScripts(); }

GameCoreTest::GameCoreTest(std::initializer_list<const char*> testAssemblies) : ScriptComponentTest(testAssemblies) { RegisterGameScripts(); }

void GameCoreTest::SetUp()
{
    ScriptComponentTest::SetUp();
    g_GameTestClock = GameTestClock{};
    m_Saved.assign(std::size(kGameTestCalls), nullptr);
    for (size_t i = 0; i < std::size(kGameTestCalls); ++i)
    {
        // The lookup must come before the replacement; the other way round the saved pointer would
        // be the test's own function.
        m_Saved[i] = managed::LookupInternalCall(kGameTestCalls[i]);
        managed::AddInternalCall(kGameTestCalls[i], kGameTestStandIns[i]);
    }
    m_SavedServices = GetMonoServices();
    // Works on a copy of the current record so that only the one member differs from what the base
    // fixture installed.
    MonoServices services = m_SavedServices;
    services.addComponentWithRequirements = &GameTestAddComponent;
    InstallMonoServices(services);
    // A script's delayed destroy takes its component off its game object as in the player.
    m_SavedObjectServices = GetObjectServices();
    ObjectServices objects = m_SavedObjectServices;
    // The component rules fill three records at once. Two are scratch here, and from the third
    // only the delayed destroy is carried over, leaving the other object services as they were.
    LoadingServices loading{};
    MonoServices rules{};
    FillComponentRulesLayer(objects, loading, rules);
    ObjectServices installed = m_SavedObjectServices;
    installed.delayedDestroy = objects.delayedDestroy;
    InstallObjectServices(installed);
    LogTool::InstanceSlot() = nullptr;
    TimeScaler::InstanceSlot() = nullptr;
    LogTool::enabled = false;
    ResetGameServices();
}

void GameCoreTest::TearDown()
{
    // The slots are static and outlive a test, so they are cleared before the world that holds
    // their objects goes down.
    LogTool::InstanceSlot() = nullptr;
    TimeScaler::InstanceSlot() = nullptr;
    LogTool::enabled = false;
    ResetGameServices();
    ScriptComponentTest::TearDown();
    InstallMonoServices(m_SavedServices);
    InstallObjectServices(m_SavedObjectServices);
    for (size_t i = 0; i < std::size(kGameTestCalls); ++i)
        if (m_Saved[i] != nullptr)
            managed::AddInternalCall(kGameTestCalls[i], m_Saved[i]);
}

void GameCoreTest::Step(float rawDelta)
{
    // The clock is set before the frame runs, so a script asking for the delta inside this frame
    // gets the new value.
    g_GameTestClock.rawDelta = rawDelta;
    RunFrame(rawDelta);
}

managed::Class* GameCoreTest::GameClass(const char* className)
{
    // A missing class is reported by name without stopping the test; the caller then receives
    // null.
    managed::Class* klass = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", className);
    EXPECT_NE(nullptr, klass) << className;
    return klass;
}

managed::String* GameCoreTest::Text(const char* text) { return managed::StringNew(text); }
