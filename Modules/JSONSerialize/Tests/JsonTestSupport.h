#pragma once
// Calls of the managed JsonUtility as scripts make them, and reads into existing objects.
#include <functional>
#include <string>

#include "Modules/JSONSerialize/Tests/JsonScriptFixtures.h"
#include "Runtime/Scripting/ScriptingTypes.h"

namespace json_fixtures
{
    inline const Classes& Save() { return GetClasses(); }
    // JsonUtility.ToJson(obj, pretty) as text.
    std::string ToJson(ScriptingObjectPtr object, bool pretty = false);
    // JsonUtility.FromJson(text, type of klass); a null text passes a null string.
    ScriptingObjectPtr FromJson(const char* text, ScriptingClassPtr klass);
    // "Namespace.Class: message" of the managed exception the call raised; empty when none.
    std::string RaisedBy(const std::function<void()>& call);
    // The object's fields read from the text through the JSON read commands of its class, with the
    // JSON utility's options.
    void ReadInto(ScriptingObjectPtr object, const char* text);
    std::string ToStd(ScriptingStringPtr string);
}
