#pragma once
// The animation module's interface for the other engine modules (GetIAnimation): the registration of
// their binding handlers with the process's binding cache. The module's start-up creates the cache and
// publishes the interface before the engine classes initialise, so that their handlers register; its
// shutdown clears the interface and destroys both.
#include "Runtime/Misc/AnimationModuleInterface.h"

namespace jorvane
{
    class JorvaneAnimation final : public IAnimation
    {
    public:
        // Forwards to the binding cache (nothing without it).
        void RegisterBindingHandler(const TypeRecord* type, int bindingKind, IAnimationBinding* handler) override;
        void UnregisterBinding(const TypeRecord* type, int bindingKind) override;
        // The animated-field evaluators of managed behaviours (AnimatedPropertyEvaluator).
        IAnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(const AnimatedPropertyCurveList* records, managed::Class* managedClass) override;
        void DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator** evaluator) override;
    };

    void StartAnimationModule();
    void ShutdownAnimationModule();
    // The published interface object while the module runs, else null.
    JorvaneAnimation* GetJorvaneAnimation();
}
