/*
 * Passes objects and JSON text to the engine's two conversion calls and registers them as a
 * managed class.
 */
#include "ManagedApi/CoreModule/JsonUtility.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    managed::String* JsonUtility_ToJson(managed::Object* obj, bool prettyPrint)
    {
        static managed::InternalCallSlot slot{"VeltoEngine.JsonUtility::ToJson(System.Object,System.Boolean)"};
        return managed::CallInternal<managed::String*(managed::Object*, bool)>(slot, obj, prettyPrint);
    }

    // The engine takes the string by the address of its reference but the type object directly, so
    // the two arguments are not passed alike.
    managed::Object* JsonUtility_FromJson(managed::String* json, managed::Object* type)
    {
        static managed::InternalCallSlot slot{"VeltoEngine.JsonUtility::FromJson(System.String,System.Type)"};
        return managed::CallInternal<managed::Object*(managed::String* const*, managed::Object*)>(slot, &json, type);
    }

    namespace
    {
        // Gives managed code the one-argument ToJson, with pretty printing off.
        managed::String* JsonUtility_ToJsonCompact(managed::Object* obj) { return JsonUtility_ToJson(obj, false); }
    }
}

void DeclareJsonUtilityClass(managed::Image* image)
{
    using namespace managed;
    // Sealed together with abstract is how a static class is marked.
    auto utility = DeclareDerivedClass(image, "VeltoEngine", "JsonUtility", GetCoreClass("System", "Object"), kClassPublic | kClassSealed | kClassAbstract);
    utility.Method<&VeltoEngine::JsonUtility_ToJsonCompact>("ToJson");
    utility.Method<&VeltoEngine::JsonUtility_ToJson>("ToJson");
    // The cast selects the two-argument function from an overload set that also holds the FromJson
    // template.
    utility.Method<static_cast<managed::Object* (*)(managed::String*, managed::Object*)>(&VeltoEngine::JsonUtility_FromJson)>("FromJson").Param(1, GetCoreClass("System", "Type"));
}
