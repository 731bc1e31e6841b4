#pragma once
// The script API's JsonUtility: a managed object's serialized fields (the same fields a scene
// stores) as JSON text, and a new managed object read from JSON text. The game keeps its progress
// this way.
#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreStringFwd.h"

// Writes the object's serialized fields as one JSON object into output (compact or indented by four
// spaces). A null object leaves output as it was.
void SerializeObjectToJson(ScriptingObjectPtr object, core::string& output, bool pretty, uint32_t extraOptions);
// A new instance of the class (its default constructor run) with the fields the text holds read
// into it. Null on failure, with error set to "JSON parse error: <message>" or "JSON must represent
// an object type.". The text is parsed in place: it is changed.
ScriptingObjectPtr DeserializeJsonToNewInstance(core::string& text, ScriptingClassPtr klass, core::string& error, uint32_t extraOptions);

// The internal calls "VeltoEngine.JsonUtility::ToJson" and "VeltoEngine.JsonUtility::FromJson".
// ToJson(null) gives ""; an engine object other than a script raises System.ArgumentException.
ScriptingStringPtr ICall_JsonUtility_ToJson(ScriptingObjectPtr object, bool prettyPrint);
// A null or empty text gives null; a null type raises System.ArgumentNullException ("type"); an
// abstract class or an engine object class raises System.ArgumentException, and so does text that
// does not parse or is no object (the error text taken literally).
ScriptingObjectPtr ICall_JsonUtility_FromJson(const ScriptingStringPtr* json, ScriptingObjectPtr type);

// Registers the two calls under their full names.
void RegisterJsonUtilityInternalCalls();
