#pragma once
// The managed classes script-field serialization knows by name: the [SerializeField] attribute, the
// ISerializationCallbackReceiver interface and the plain engine value types a script field may hold.
// They fill "VeltoEngine.CoreModule.dll" beside the core module's own classes.
#include "ManagedApi/CoreModule/AnimationCurve.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    // Classes that own a native value through their first field: a gradient, a rect offset (left,
    // right, top, bottom); the curve is AnimationCurve.h's. The default constructor creates the native
    // value, the finalizer releases it; both through the engine's internal calls.
    class Gradient : public managed::Object
    {
    public:
        void* m_Ptr;
    };
    class RectOffset : public managed::Object
    {
    public:
        void* m_Ptr;
    };
}

// Adds the classes above to the core module image, once (RegisterCoreModuleImage calls it; tests that
// need only these classes call it before start-up instead).
void RegisterSerializationApiImage();
