#pragma once
// What the core module's tests share: the stand-ins for the engine calls, and reading a raised
// managed exception.
#include <functional>
#include <string>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace coremoduletests
{
    // What the stand-in Euler conversion answers, in radians.
    extern VeltoEngine::Vector3 g_EulerRadians;
    // What the stand-in frame delta time answers.
    extern float g_DeltaTime;

    // "Namespace.Class: message" of the managed exception the call raised; empty when none.
    std::string RaisedBy(const std::function<void()>& call);
    std::string Text(managed::String* string);
}
