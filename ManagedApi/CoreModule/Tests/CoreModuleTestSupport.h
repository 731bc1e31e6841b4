#pragma once
// What the core module's tests share: the stand-ins for the engine calls, and reading a raised
// managed exception.
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace coremoduletests
{
    // What the stand-in Euler conversion answers, in radians.
    extern VeltoEngine::Vector3 g_EulerRadians;
    // What the stand-in frame delta time answers.
    extern float g_DeltaTime;

    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();

    // The same bytes: bit-for-bit equal values (-0 differs from 0, NaN equals the same NaN).
    template <class T>
    bool SameBits(const T& a, const T& b)
    {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }

    // "Namespace.Class: message" of the managed exception the call raised; empty when none.
    std::string RaisedBy(const std::function<void()>& call);
    // "<exception class> <parameter name>" of the argument exception the call raised; empty when none.
    std::string ArgumentRaisedBy(const std::function<void()>& call);
    std::string Text(managed::String* string);
}
