#pragma once
// VeltoEngine.Debug of the core module: Log writes a message through the engine's log as a script
// message of type Log.
#include "Platform/ManagedRuntime/ManagedHandles.h"

void DeclareDebugClass(managed::Image* image);

namespace VeltoEngine
{
    // Debug.Log for native code of managed classes: the message's text (ToString; "Null" for null).
    void Debug_Log(managed::Object* message);
    // Debug.LogWarning(message, context): the same as a warning, with the context object.
    void Debug_LogWarning(managed::Object* message, managed::Object* context);
}
