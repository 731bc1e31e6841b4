#pragma once
// What the code of an engine class implemented by T hands to its registration: T's factory and
// size, with the class's type callbacks.
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/EngineClasses.h"

template<class T>
EngineClassImplementation ConcreteClassImplementation(TypeCallback init = nullptr, TypeCallback cleanup = nullptr)
{
    EngineClassImplementation implementation;
    implementation.factory = &ProduceEngineObject<T>;
    implementation.size = int32_t(sizeof(T));
    implementation.initCallback = init;
    implementation.cleanupCallback = cleanup;
    return implementation;
}
