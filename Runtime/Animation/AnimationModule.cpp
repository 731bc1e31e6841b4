#include "Runtime/Animation/AnimationModule.h"

#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Animation/GenericBindingCache.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ModuleInterfaces.h"

namespace jorvane
{
    namespace
    {
        JorvaneAnimation* s_Module = nullptr;
    }

    void JorvaneAnimation::RegisterBindingHandler(const TypeRecord* type, int bindingKind, IAnimationBinding* handler)
    {
        if (GenericBindingCache* cache = GetGenericBindingCache())
            cache->RegisterBindingHandler(type, bindingKind, handler);
    }

    IAnimatedPropertyEvaluator* JorvaneAnimation::CreateAnimatedPropertyEvaluator(const AnimatedPropertyCurveList* records, managed::Class* managedClass)
    {
        return jorvane::CreateAnimatedPropertyEvaluator(records, managedClass);
    }

    void JorvaneAnimation::DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator** evaluator) { jorvane::DestroyAnimatedPropertyEvaluator(evaluator); }

    void JorvaneAnimation::UnregisterBinding(const TypeRecord* type, int bindingKind)
    {
        if (GenericBindingCache* cache = GetGenericBindingCache())
            cache->UnregisterBinding(type, bindingKind);
    }

    void StartAnimationModule()
    {
        CreateGenericBindingCache();
        if (s_Module != nullptr)
            return;
        s_Module = VELTO_NEW(JorvaneAnimation, kMemAnimation);
        SetIAnimation(s_Module);
    }

    void ShutdownAnimationModule()
    {
        if (s_Module != nullptr)
        {
            if (GetIAnimation() == s_Module)
                SetIAnimation(nullptr);
            VELTO_DELETE(s_Module, kMemAnimation);
            s_Module = nullptr;
        }
        DestroyGenericBindingCache();
    }

    JorvaneAnimation* GetJorvaneAnimation() { return s_Module; }
}
