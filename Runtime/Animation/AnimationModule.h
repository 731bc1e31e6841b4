#pragma once
// The animation module's interface for the other engine modules (GetIAnimation): the registration of
// their binding handlers with the process's binding cache. The module's start-up creates the cache and
// publishes the interface (with its skin-matrix hook) before the engine classes initialise, so that
// their handlers register; its shutdown clears the hook and the interface and destroys both.
#include "Runtime/Misc/AnimationModuleInterface.h"

namespace jorvane
{
    class JorvaneAnimation final : public IAnimation
    {
    public:
        // The skinned mesh renderers' view of an Animator's skeleton (SkinMatrices.h).
        bool GetSkeletonBoneIndices(Animator& animator, const uint32_t* hashes, int count, void* out, bool sixteenBit) override;
        JobFence& GetSkinningFence(Animator& animator) override;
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
