#pragma once
// The script manager's tests: the object model with the transform classes, the script manager and a
// script behaviour double registered as MonoBehaviour, the managed runtime with the fixture images;
// a fixture that stands up a woken script manager over the fixture assemblies, strong handles for
// the objects' wrappers and the script component's doubles.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Mono/Tests/MonoFixtures.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Scripting/ScriptingServices.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

class MonoTestEnvironment : public ObjectModelTestEnvironment
{
public:
    void TearDown() override;

protected:
    void BeforeEngineClasses() override;
    void AfterEngineClasses() override;
};

// Registered as MonoBehaviour: a script behaviour with a settable script class and script kind.
class ScriptBehaviourDouble : public Behaviour
{
public:
    ScriptBehaviourDouble(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(MonoBehaviour); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MonoBehaviour); }
    bool IsScriptInstance() const override { return true; }
    void AddToManager() override {}
    void RemoveFromManager() override {}
    void Reset() override { ++resets; }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override { awakeModes.push_back(int(mode)); }

    ScriptingClassPtr scriptClass = nullptr;
    int scriptType = 0;
    int resets = 0;
    std::vector<int> awakeModes;
};

// Registered as MeshFilter: a component type without a managed class of its own.
class MeshFilterDouble : public Component
{
public:
    MeshFilterDouble(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(MeshFilter); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MeshFilter); }
};

// What the script component's doubles saw.
struct ScriptComponentRecord
{
    std::vector<std::string> calls;
    // Run by the method-call double after recording (for a receiver that destroys its game object).
    void (*onCall)(Object& behaviour) = nullptr;
};
ScriptComponentRecord& ScriptCalls();

// Installs the script component's doubles into the record and the record as the mono services.
void InstallScriptComponentDoubles(MonoServices& services);
// A script manager in slot 5 over the fixture assemblies, woken (its tables built).
MonoManager* CreateFixtureMonoManager();
// A game object with a transform, active or not, under the parent when given.
GameObject* NewFixtureGameObject(const char* name, GameObject* parent = nullptr, bool active = true);
// A script behaviour of the class on the game object; with a managed instance when asked.
ScriptBehaviourDouble* AddFixtureScript(GameObject* gameObject, ScriptingClassPtr klass, bool withInstance = true);

class MonoTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    GameObject* NewGameObject(const char* name, GameObject* parent = nullptr, bool active = true)
    {
        return NewFixtureGameObject(name, parent, active);
    }
    ScriptBehaviourDouble* AddScript(GameObject* gameObject, ScriptingClassPtr klass, bool withInstance = true)
    {
        return AddFixtureScript(gameObject, klass, withInstance);
    }
    template<class T>
    T* AddComponent(GameObject* gameObject)
    {
        T* component = CreateObjectOfType<T>();
        gameObject->AddComponentInternal(component);
        return component;
    }

    MonoManager* manager = nullptr;
    MonoServices monoServices;
    const mono_fixtures::Classes& classes = mono_fixtures::GetClasses();

private:
    ScriptingServices m_SavedScriptingServices;
    MonoServices m_SavedMonoServices;
};

// Records the log entries posted while it lives.
class MonoLogCapture
{
public:
    struct Entry
    {
        std::string message;
        int mode;
        int instanceID;
    };
    MonoLogCapture();
    ~MonoLogCapture();
    int Count(const std::string& message) const;
    std::vector<Entry> entries;
};

// The class and message of the managed exception the call raises, with the parameter name of an
// argument exception in brackets ("" when it raises none).
std::string RaisedBy(void (*call)(void*), void* context);
template<class F>
std::string RaisedBy(F&& function)
{
    return RaisedBy([](void* context) { (*static_cast<F*>(context))(); }, &function);
}
