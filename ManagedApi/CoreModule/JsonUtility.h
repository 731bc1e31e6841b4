#pragma once
// VeltoEngine.JsonUtility: an object's serialized fields as JSON text and back, through the engine's
// internal calls "VeltoEngine.JsonUtility::ToJson" and "VeltoEngine.JsonUtility::FromJson".
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    managed::String* JsonUtility_ToJson(managed::Object* obj, bool prettyPrint);
    managed::Object* JsonUtility_FromJson(managed::String* json, managed::Object* type);
    // FromJson<T>: a T by strict cast.
    template <class T>
    T* JsonUtility_FromJson(managed::String* json)
    {
        return CastStrict<T>(JsonUtility_FromJson(json, TypeOf<T>()));
    }
}

// Adds the class to "VeltoEngine.CoreModule.dll" (run by RegisterCoreModuleImage).
void DeclareJsonUtilityClass(managed::Image* image);
