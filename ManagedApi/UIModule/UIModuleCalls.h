#pragma once
// The canvas module's property calls: a managed object's getter and setter through their internal
// call slots, and bools as the Int32 the calls take.
#include <cstdint>

#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::uimodule
{
    inline int32_t Flag(bool value) { return value ? 1 : 0; }

    template<class Result, class Self>
    Result Get(managed::InternalCallSlot& slot, Self* self)
    {
        return managed::CallInternal<Result(managed::Object*)>(slot, self);
    }
    template<class Value, class Self>
    void Set(managed::InternalCallSlot& slot, Self* self, Value value)
    {
        managed::CallInternal<void(managed::Object*, Value)>(slot, self, value);
    }
}
