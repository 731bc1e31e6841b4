#pragma once
// VeltoEngine.JsonUtility: an object's serialized fields as JSON text and back, through the engine's
// internal calls "VeltoEngine.JsonUtility::ToJson" and "VeltoEngine.JsonUtility::FromJson".
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    managed::String* JsonUtility_ToJson(managed::Object* obj, bool prettyPrint);
    managed::Object* JsonUtility_FromJson(managed::String* json, managed::Object* type);
}

// Adds the class to "VeltoEngine.CoreModule.dll" (run by RegisterCoreModuleImage).
void DeclareJsonUtilityClass(managed::Image* image);
