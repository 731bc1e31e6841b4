#pragma once
// The export layer's tests: the script component's environment with the export layer's wiring
// installed before the runtime starts (so the internal calls are registered by the start-up), and
// test scripts in "Assembly-CSharp.dll" (namespace "ExportTests") that record the messages they get.
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Core/EngineClasses.h"

class ExportTestEnvironment : public ScriptComponentTestEnvironment
{
protected:
    void BeforeEngineClasses() override;
    void AfterEngineClasses() override;
};

// An engine behaviour that is no script (registered as Light): only its enabled state matters.
class EngineBehaviourDouble : public Behaviour
{
public:
    EngineBehaviourDouble(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(Light); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Light); }
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

namespace export_fixtures
{
    // "Name.Method" entries of ExportTests.Receiver (Name: its game object's name).
    std::vector<std::string>& Calls();
    // ExportTests.Receiver: Fire, fire, FireAll and Ping record; DestroyOnPing destroys its game
    // object at once.
    ScriptingClassPtr ReceiverClass();
    // ExportTests.DisableDestroyer: OnDisable records and destroys its game object at once.
    ScriptingClassPtr DisableDestroyerClass();
    // ExportTests.DestroysSelfIn<Message> / DestroysGameObjectIn<Message> for "Awake", "OnEnable" or
    // "Start": that message destroys the behaviour (or its game object) at once. Every message of
    // the life cycle is recorded by its name alone.
    ScriptingClassPtr EarlyDestroyerClass(const char* message, bool wholeGameObject);
    // ExportTests.AbstractScript (abstract) and ExportTests.GenericScript`1 (a generic definition):
    // behaviour classes no game object can take.
    ScriptingClassPtr AbstractScriptClass();
    ScriptingClassPtr GenericScriptClass();
    // ExportTests.SelfDestroyer: OnDestroy records and destroys its own behaviour at once.
    ScriptingClassPtr SelfDestroyerClass();
    // ExportTests.Waiter: its coroutine WaitForCountdown yields an ExportTests.CountdownWait, a custom
    // wait that keeps waiting for the given number of checks, then records.
    ScriptingClassPtr WaiterClass();
    // A script class and one that requires it on its game object.
    ScriptingClassPtr RequiredPartClass();
    ScriptingClassPtr NeedsPartClass();
    void SetCountdown(int32_t checks);
    int32_t Countdown();  // -1 once the check that answered false has run
}

// Runs the call and answers the managed exception it raised ("" and no class when none).
struct RaisedException
{
    bool raised = false;
    std::string className;
    std::string message;
};
template<class Call>
RaisedException CatchManaged(Call call)
{
    RaisedException result;
    try
    {
        call();
    }
    catch (const managed::Raised& raised)
    {
        result.raised = true;
        managed::Object* exception = raised.GetException();
        managed::Class* klass = managed::ObjectGetClass(exception);
        result.className = std::string(managed::ClassGetNamespace(klass)) + "." + managed::ClassGetName(klass);
        char* text = managed::StringToUtf8(managed::ExceptionGetMessage(exception));
        result.message = text != nullptr ? text : "";
        managed::FreeText(text);
    }
    return result;
}

// Managed string of UTF-8 text.
managed::String* ManagedText(const char* text);
// The text of a managed string ("<null>" for null).
std::string NativeText(managed::String* string);

// The parameter named by the System.ArgumentNullException the call raises ("" when it raises none,
// "(another exception)" for any other exception).
template<class Call>
std::string MissingArgument(Call call)
{
    try
    {
        call();
    }
    catch (const managed::Raised& raised)
    {
        managed::Object* exception = raised.GetException();
        if (managed::ObjectGetClass(exception) != managed::GetCoreClass("System", "ArgumentNullException"))
            return "(another exception)";
        return NativeText(static_cast<managed::ArgumentException*>(exception)->m_ParamName);
    }
    return "";
}

// Replaces an engine call for the scope and puts the one before it back.
class CallDouble
{
public:
    CallDouble(const char* name, const void* function) : m_Name(name), m_Saved(managed::LookupInternalCall(name)) { managed::AddInternalCall(name, function); }
    ~CallDouble() { managed::AddInternalCall(m_Name, m_Saved); }
    CallDouble(const CallDouble&) = delete;
    CallDouble& operator=(const CallDouble&) = delete;

private:
    const char* m_Name;
    const void* m_Saved;
};
