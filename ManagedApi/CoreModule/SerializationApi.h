#pragma once
// The managed classes script-field serialization knows by name: the [SerializeField] attribute, the
// ISerializationCallbackReceiver interface and the plain engine value types a script field may hold.
// They fill "VeltoEngine.CoreModule.dll" beside the core module's own classes.
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    // Classes that own a native value through their first field: a curve, a gradient, a rect offset
    // (left, right, top, bottom). The default constructor creates the native value, the finalizer
    // releases it; both through the engine's internal calls.
    class AnimationCurve : public managed::Object
    {
    public:
        void* m_Ptr;
    };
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

// Adds the classes above to the core module image (call before start-up, like RegisterCoreModuleImage).
void RegisterSerializationApiImage();
