#pragma once
// VeltoEngine.AnimationCurve of the core module: a managed object owning the engine's curve through
// its first field, with its keys as VeltoEngine.Keyframe values.
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    class AnimationCurve : public managed::Object
    {
    public:
        void* m_Ptr;
    };

    // new AnimationCurve(keys): the engine's curve made and given the keys (null: none).
    AnimationCurve* NewAnimationCurve(managed::Array* keys);
    // A new Keyframe[] holding a copy of the keys.
    managed::Array* AnimationCurve_get_keys(AnimationCurve* self);
    void AnimationCurve_set_keys(AnimationCurve* self, managed::Array* keys);
    // A new Keyframe[] of the keys given (for callers building curves).
    managed::Array* NewKeyframeArray(const Keyframe* keys, size_t count);
}

// Adds Keyframe and AnimationCurve to "VeltoEngine.CoreModule.dll" (run by RegisterCoreModuleImage).
void DeclareAnimationCurveClasses(managed::Image* image);
