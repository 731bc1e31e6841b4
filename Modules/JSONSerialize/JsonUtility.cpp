/*
 * Turns a managed object into JSON text, and JSON text into a new managed object, for the script
 * API. Both directions meet in one helper that builds the serialization commands of a class and
 * runs them against a JSON writer or reader. The script-facing calls check their arguments first,
 * do the work in temporary engine strings and hand managed values back. Errors in the text travel
 * up as a string and become an exception at the outermost call.
 */
#include "Modules/JSONSerialize/JsonUtility.h"

#include "Modules/JSONSerialize/JSONRead.h"
#include "Modules/JSONSerialize/JSONScriptFields.h"
#include "Modules/JSONSerialize/JSONWrite.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingServices.h"
#include "Runtime/Utilities/CoreString.h"

namespace jsonutility
{
    // Runs the class's list of the kind over the object. No script cache is asked: every call
    // reflects over the class again, so a class changed at run time is always seen as it is.
    void TransferScriptingObject(int kind, void* transfer, uint32_t options, ScriptingObjectPtr object, ScriptingClassPtr klass)
    {
        SerializationCommandList list;
        BuildSerializationCommands(klass, MakeTransferKindKey(kind, false), list);
        // The transfer pointer is untyped here, so the kind must match what it points to: the
        // write kind goes with a JSONWrite, the read kind with a JSONRead.
        ExecuteSerializationCommands(list, transfer, options, TransferTarget{true, object, klass, -1});
    }

    ScriptingClassPtr EngineObjectClass()
    {
        if (ScriptingClassPtr klass = GetCoreScriptingClass(kCoreEngineObjectClass))
            return klass;
        // Reached when the core class table has no entry; the class is then looked up by name, and
        // a module that is not found gives null.
        managed::Image* module = managed::ImageFromName("VeltoEngine.CoreModule.dll");
        return module != nullptr ? managed::ClassFromName(module, "VeltoEngine", "Object") : nullptr;
    }

    bool IsEngineObjectClass(ScriptingClassPtr klass)
    {
        ScriptingClassPtr engineObject = EngineObjectClass();
        return engineObject != nullptr && managed::ClassHasParent(klass, engineObject);
    }
}

void SerializeObjectToJson(ScriptingObjectPtr object, core::string& output, bool pretty, uint32_t extraOptions)
{
    if (object == nullptr)
        return;
    // The caller's options are added to the utility's own and cannot switch those off.
    const uint32_t options = extraOptions | kJSONUtilityOptions;
    JSONWrite writer(options);
    jsonutility::TransferScriptingObject(kScriptTransferJSONWrite, &writer, options, object, managed::ObjectGetClass(object));
    writer.OutputToString(output, pretty);
}

ScriptingObjectPtr DeserializeJsonToNewInstance(core::string& text, ScriptingClassPtr klass, core::string& error, uint32_t extraOptions)
{
    const uint32_t options = extraOptions | kJSONUtilityOptions;
    JSONRead* reader = CreateJSONReadFromText(text.data(), error, options);
    // The text is parsed before the instance is made, so bad text runs no script constructor.
    if (reader == nullptr)
        return nullptr;
    // The filter has to be in place before the transfer, because references are filtered while
    // they are read.
    reader->SetReferenceFilter(&FilterJSONReadReference, nullptr);
    ScriptingObjectPtr object = CreateScriptingObjectWithDefaultConstructor(klass);
    jsonutility::TransferScriptingObject(kScriptTransferJSONRead, reader, options, object, klass);
    DestroyJSONRead(reader);
    return object;
}

ScriptingStringPtr ICall_JsonUtility_ToJson(ScriptingObjectPtr object, bool prettyPrint)
{
    if (object == nullptr)
        return ScriptingStringNew("");
    ScriptingClassPtr klass = managed::ObjectGetClass(object);
    if (jsonutility::IsEngineObjectClass(klass) && NativeTypeForScriptingClass(klass) != TYPEOF(MonoBehaviour))
        RaiseArgumentException("JsonUtility.ToJson does not support engine types.");
    core::string json(kMemTempAlloc);
    SerializeObjectToJson(object, json, prettyPrint, 0);
    return ScriptingStringNewLen(json.c_str(), json.size());
}

ScriptingObjectPtr ICall_JsonUtility_FromJson(const ScriptingStringPtr* json, ScriptingObjectPtr type)
{
    // This check comes before the type checks, so empty text returns null even when the type is
    // null too.
    if (ScriptingStringRefLength(json) == 0)
        return nullptr;
    if (type == nullptr)
        RaiseArgumentNullException("type");
    ScriptingClassPtr klass = managed::ClassFromSystemType(type);
    if (klass == nullptr)
        RaiseArgumentNullException("type");
    if (managed::ClassIsAbstract(klass) || jsonutility::IsEngineObjectClass(klass))
        RaiseArgumentException("Cannot deserialize JSON to new instances of type '%s.'", managed::ClassGetName(klass));
    ScriptingObjectPtr object = nullptr;
    // Every engine string is freed before the exception is raised; the error text is taken
    // literally, never as a format.
    ScriptingObjectPtr exception = nullptr;
    {
        // Parsing changes its input, so the reader gets its own writable copy in temporary memory.
        const core::string converted = ScriptingStringRefToCoreString(json);
        core::string text(converted.c_str(), converted.size(), kMemTempAlloc);
        core::string error(kMemTempAlloc);
        object = DeserializeJsonToNewInstance(text, klass, error, 0);
        // An empty error means success. The exception copies the message while the string is still
        // alive, and is raised after the block has ended.
        if (!error.empty())
            exception = CreateArgumentExceptionFormat("%s", error.c_str());
    }
    if (exception != nullptr)
        managed::RaiseException(exception);
    return object;
}

void RegisterJsonUtilityInternalCalls()
{
    RegisterInternalCallFunction("VeltoEngine.JsonUtility::ToJson", &ICall_JsonUtility_ToJson);
    RegisterInternalCallFunction("VeltoEngine.JsonUtility::FromJson", &ICall_JsonUtility_FromJson);
}

namespace
{
    InternalCallRegistration s_JsonUtilityCalls(&RegisterJsonUtilityInternalCalls);
}
