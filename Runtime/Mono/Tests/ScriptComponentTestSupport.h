#pragma once
// The script component's tests: the object model with the transform classes, the script manager, the
// script assets and the real script component, the managed runtime with the core module and the test
// scripts, the layer's wiring installed. A fixture stands up a woken script manager and a
// delayed-call manager on a test clock, and runs frames the way the player loop orders its passes.
#include <gtest/gtest.h>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/Tests/ScriptComponentFixtures.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

class ScriptComponentTestEnvironment : public ObjectModelTestEnvironment
{
public:
    void TearDown() override;

protected:
    void BeforeEngineClasses() override;
    void AfterEngineClasses() override;
};

class ScriptTestClock : public DelayedCallTimeSource
{
public:
    double GetFixedTime() override { return fixedTime; }
    double GetFrameTime() override { return frameTime; }
    double GetCurTime() override { return frameTime; }
    int32_t GetFrameCount() override { return frame; }
    double fixedTime = 0.0, frameTime = 0.0;
    int32_t frame = 0;
};

// Records the log entries posted while it lives.
class ScriptLogCapture
{
public:
    ScriptLogCapture();
    ~ScriptLogCapture();
    int Count(const std::string& message) const;
    bool Contains(const std::string& part) const;
    std::vector<std::string> messages;
};

class IAnimationBinding;
// What the animation module double got from the script component's class registration.
struct AnimationBindingRecord
{
    const TypeRecord* type = nullptr;
    int kind = -1;
    IAnimationBinding* binding = nullptr;
};
const AnimationBindingRecord& RegisteredAnimationBinding();

// Collects, waits for the finalisers and runs the calls they queued for the main thread.
void CollectManagedGarbage();

// A script manager woken as a player's would be, with the engine, core module and game assemblies,
// then the named test assemblies (their classes are the loaded user classes, as a game's are).
MonoManager* CreateWokenScriptManager(const std::vector<const char*>& testAssemblies = {});

class ScriptComponentTest : public testing::Test
{
protected:
    // The fixture's script manager also loads these test assemblies.
    explicit ScriptComponentTest(std::initializer_list<const char*> testAssemblies = {}) : m_TestAssemblies(testAssemblies) {}
    void SetUp() override;
    void TearDown() override;

    GameObject* NewGameObject(const char* name, bool active = true);
    // A script component of the class on the game object, woken as an object created at run time.
    MonoBehaviour* AddScript(GameObject* gameObject, ScriptingClassPtr klass);
    // One frame: the start-up pass on the first, a fixed step, Update, LateUpdate, end of frame, each
    // followed by its delayed-call pass; the clock advances by the step first.
    void RunFrame(double step = 0.1);
    std::vector<std::string>& Log() { return script_fixtures::Log(); }

    const script_fixtures::Classes& classes = script_fixtures::GetClasses();
    MonoManager* monoManager = nullptr;
    DelayedCallManager* delayedCalls = nullptr;
    ScriptTestClock clock;
    // Checked after the test, once the collector has run the handles' finalisers.
    bool expectAllCoroutinesFreed = true;
    // Coroutine records made since the test began (an earlier test's record may wait for its
    // handle's finaliser: the collector is conservative).
    int LiveCoroutines() const;

private:
    int m_CoroutinesAtStart = 0;
    int m_ScriptHeldAtStart = 0;

protected:

private:
    ObjectServices m_SavedObjectServices;
    std::vector<const char*> m_TestAssemblies;
};

// Runs a call and answers the managed exception it raised as "Namespace.Class: message" ("" when it
// raised none).
std::string ManagedRaisedText(const std::function<void()>& call);
