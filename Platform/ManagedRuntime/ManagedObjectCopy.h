#pragma once
// Copying managed objects field by field.
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace managed
{
    // System.Object.MemberwiseClone: a new object of the same class whose fields (array elements,
    // characters) are copies of the original's; references are copied, not what they refer to.
    // Null for null.
    Object* ObjectMemberwiseClone(Object* object);
}
