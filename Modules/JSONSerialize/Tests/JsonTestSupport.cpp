/*
 * Gives the JSON tests plain C++ access to the managed JSON calls. ToJson and FromJson go through
 * the JsonUtility entry points, while ReadInto builds the read commands of a class and runs them
 * on an object that already exists. RaisedBy turns a managed exception into comparable text, and
 * it shares ToStd with ToJson.
 */
#include "Modules/JSONSerialize/Tests/JsonTestSupport.h"

#include "ManagedApi/CoreModule/JsonUtility.h"
#include "Modules/JSONSerialize/JSONRead.h"
#include "Modules/JSONSerialize/JSONScriptFields.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"

namespace json_fixtures
{
    std::string ToStd(ScriptingStringPtr string)
    {
        char* text = managed::StringToUtf8(string);
        // The copy has to be made before FreeText gives the buffer back.
        std::string result = text;
        managed::FreeText(text);
        return result;
    }

    std::string ToJson(ScriptingObjectPtr object, bool pretty) { return ToStd(VeltoEngine::JsonUtility_ToJson(object, pretty)); }

    ScriptingObjectPtr FromJson(const char* text, ScriptingClassPtr klass)
    {
        // Null and empty text stay distinct: null becomes a null managed string, "" an empty one.
        managed::String* json = text != nullptr ? managed::StringNew(text) : nullptr;
        return VeltoEngine::JsonUtility_FromJson(json, klass != nullptr ? managed::ClassGetSystemType(klass) : nullptr);
    }

    std::string RaisedBy(const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const managed::Raised& raised)
        {
            managed::Object* exception = raised.GetException();
            return std::string(managed::ClassGetNamespace(exception->GetClass())) + "." + managed::ClassGetName(exception->GetClass()) + ": " +
                   ToStd(managed::ExceptionGetMessage(exception));
        }
        return "";
    }

    void ReadInto(ScriptingObjectPtr object, const char* text)
    {
        JSONRead reader(text, kJSONUtilityOptions);
        // Set before the commands run, so references met while reading pass the filter.
        reader.SetReferenceFilter(&FilterJSONReadReference, nullptr);
        SerializationCommandList list;
        ScriptingClassPtr klass = managed::ObjectGetClass(object);
        BuildSerializationCommands(klass, MakeTransferKindKey(kScriptTransferJSONRead, false), list);
        ExecuteSerializationCommands(list, &reader, reader.GetFlags(), TransferTarget{true, object, klass, -1});
    }
}
