#include "ManagedApi/CoreModule/AnimationCurve.h"

#include <cstring>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        void AnimationCurveConstruct(AnimationCurve* self, managed::Array* keys)
        {
            static managed::InternalCallSlot slot{"VeltoEngine.AnimationCurve::Init(VeltoEngine.Keyframe[])"};
            managed::CallInternal<void(managed::Object*, managed::Array*)>(slot, self, keys);
        }

        // new AnimationCurve(): a curve without keys (what script-field serialization creates).
        void AnimationCurveConstructEmpty(AnimationCurve* self) { AnimationCurveConstruct(self, nullptr); }

        // The finaliser's thread frees the curve; the call takes no lock and touches nothing else.
        void AnimationCurveFinalize(AnimationCurve* self)
        {
            static managed::InternalCallSlot slot{"VeltoEngine.AnimationCurve::Cleanup()"};
            managed::CallInternal<void(managed::Object*)>(slot, self);
        }
    }

    AnimationCurve* NewAnimationCurve(managed::Array* keys)
    {
        auto* curve = static_cast<AnimationCurve*>(managed::ObjectNew(managed::ClassOf<AnimationCurve>()));
        AnimationCurveConstruct(curve, keys);
        return curve;
    }

    managed::Array* AnimationCurve_get_keys(AnimationCurve* self)
    {
        static managed::InternalCallSlot slot{"VeltoEngine.AnimationCurve::GetKeys()"};
        return managed::CallInternal<managed::Array*(managed::Object*)>(slot, self);
    }

    void AnimationCurve_set_keys(AnimationCurve* self, managed::Array* keys)
    {
        static managed::InternalCallSlot slot{"VeltoEngine.AnimationCurve::SetKeys(VeltoEngine.Keyframe[])"};
        managed::CallInternal<void(managed::Object*, managed::Array*)>(slot, self, keys);
    }

    float AnimationCurve_Evaluate(AnimationCurve* self, float time)
    {
        static managed::InternalCallSlot slot{"VeltoEngine.AnimationCurve::Evaluate(System.Single)"};
        return managed::CallInternal<float(managed::Object*, float)>(slot, self, time);
    }

    int32_t AnimationCurve_AddKey(AnimationCurve* self, Keyframe key)
    {
        static managed::InternalCallSlot slot{"VeltoEngine.AnimationCurve::INTERNAL_CALL_AddKey_Internal(VeltoEngine.AnimationCurve,VeltoEngine.Keyframe&)"};
        return managed::CallInternal<int32_t(managed::Object*, const void*)>(slot, self, &key);
    }

    Keyframe AnimationCurve_get_Item(AnimationCurve* self, int32_t index)
    {
        static managed::InternalCallSlot slot{"VeltoEngine.AnimationCurve::INTERNAL_CALL_GetKey_Internal(VeltoEngine.AnimationCurve,System.Int32,VeltoEngine.Keyframe&)"};
        Keyframe key{};
        managed::CallInternal<void(managed::Object*, int32_t, void*)>(slot, self, index, &key);
        return key;
    }

    int32_t AnimationCurve_get_length(AnimationCurve* self)
    {
        static managed::InternalCallSlot slot{"VeltoEngine.AnimationCurve::get_length()"};
        return managed::CallInternal<int32_t(managed::Object*)>(slot, self);
    }

    managed::Array* NewKeyframeArray(const Keyframe* keys, size_t count)
    {
        managed::Array* array = managed::ArrayNew(managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "Keyframe"), count);
        if (count > 0)
            std::memcpy(managed::ArrayElementAddress(array, sizeof(Keyframe), 0), keys, count * sizeof(Keyframe));
        return array;
    }
}

void DeclareAnimationCurveClasses(managed::Image* image)
{
    using namespace managed;
    using VeltoEngine::AnimationCurve;
    using VeltoEngine::Keyframe;
    // The core module and script-field serialization both need these; whichever runs first declares them.
    if (ClassFromName(image, "VeltoEngine", "AnimationCurve") != nullptr)
        return;
    Class* keyframeClass = ClassFromName(image, "VeltoEngine", "Keyframe");
    if (keyframeClass == nullptr)
    {
        Class* single = GetCoreClass("System", "Single");
        auto keyframe = DeclareValueType<Keyframe>(image, "VeltoEngine", "Keyframe");
        keyframe.FieldOf("time", &Keyframe::time, TypeRef{single});
        keyframe.FieldOf("value", &Keyframe::value, TypeRef{single});
        keyframe.FieldOf("inSlope", &Keyframe::inSlope, TypeRef{single});
        keyframe.FieldOf("outSlope", &Keyframe::outSlope, TypeRef{single});
        keyframe.FieldOf("weightedMode", &Keyframe::weightedMode, TypeRef{GetCoreClass("System", "Int32")});
        keyframe.FieldOf("inWeight", &Keyframe::inWeight, TypeRef{single});
        keyframe.FieldOf("outWeight", &Keyframe::outWeight, TypeRef{single});
        keyframeClass = keyframe.Get();
    }

    Class* keyArray = ArrayClassOf(keyframeClass, 1);
    auto curve = DeclareClass<AnimationCurve>(image, "VeltoEngine", "AnimationCurve", GetCoreClass("System", "Object"),
                                              kClassPublic | kClassSealed | kClassSerializable);
    curve.Field("m_Ptr", &AnimationCurve::m_Ptr, kFieldPrivate);
    curve.InstanceMethod<&VeltoEngine::AnimationCurveConstructEmpty>(".ctor");
    curve.InstanceMethod<&VeltoEngine::AnimationCurveConstruct>(".ctor").Param(0, keyArray);
    curve.InstanceMethod<&VeltoEngine::AnimationCurveFinalize>("Finalize", kMethodPrivate | kMethodVirtual);
    curve.InstanceMethod<&VeltoEngine::AnimationCurve_get_keys>("get_keys").Returns(keyArray);
    curve.InstanceMethod<&VeltoEngine::AnimationCurve_set_keys>("set_keys").Param(0, keyArray);
    curve.InstanceMethod<&VeltoEngine::AnimationCurve_Evaluate>("Evaluate");
    curve.InstanceMethod<&VeltoEngine::AnimationCurve_AddKey>("AddKey");
    curve.InstanceMethod<&VeltoEngine::AnimationCurve_get_Item>("get_Item");
    curve.InstanceMethod<&VeltoEngine::AnimationCurve_get_length>("get_length");
}
