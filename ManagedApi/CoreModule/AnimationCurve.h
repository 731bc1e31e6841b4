#pragma once
// VeltoEngine.AnimationCurve of the core module: a managed object owning the engine's curve through
// its first field, with its keys as VeltoEngine.Keyframe values.
#include <cstdint>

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
    // The curve's value at the time.
    float AnimationCurve_Evaluate(AnimationCurve* self, float time);
    // Adds a copy of the key; answers the new key's index.
    int32_t AnimationCurve_AddKey(AnimationCurve* self, Keyframe key);
    // The indexer: a copy of key index; IndexOutOfRangeException "GetKey" outside 0 to length - 1.
    Keyframe AnimationCurve_get_Item(AnimationCurve* self, int32_t index);
    int32_t AnimationCurve_get_length(AnimationCurve* self);
    // A new Keyframe[] of the keys given (for callers building curves).
    managed::Array* NewKeyframeArray(const Keyframe* keys, size_t count);
}

// Adds Keyframe and AnimationCurve to "VeltoEngine.CoreModule.dll" (run by RegisterCoreModuleImage).
void DeclareAnimationCurveClasses(managed::Image* image);
