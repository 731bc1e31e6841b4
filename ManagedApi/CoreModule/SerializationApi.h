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
    // A rect offset's record belongs to the style in m_SourceStyle when that is set (RectTransformApi.h
    // has its other members).
    class RectOffset : public managed::Object
    {
    public:
        void* m_Ptr;
        managed::Object* m_SourceStyle;
    };
    // A new native record of four zeros.
    void RectOffset_ctor(RectOffset* self);
    // Frees the native record unless a style owns it.
    void RectOffset_Finalize(RectOffset* self);
}

// Adds the classes above to the core module image, once (RegisterCoreModuleImage calls it; tests that
// need only these classes call it before start-up instead).
void RegisterSerializationApiImage();
