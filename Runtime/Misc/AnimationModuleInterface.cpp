/*
 * Gives the animation interfaces their do-nothing answers, so that a handler or module overrides
 * just what it supports, and looks up the skin-matrix function through the module slot.
 */
#include "Runtime/Misc/AnimationModuleInterface.h"

#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Misc/ModuleInterfaces.h"

void IAnimationBinding::SetPPtrValue(const BoundCurve&, int32_t) const {}

int32_t IAnimationBinding::GetPPtrValue(const BoundCurve&) const { return 0; }

void IAnimationBinding::DidModifyValues(Object&) const {}

core::string IAnimationBinding::SerializedPropertyPathToCurveAttribute(Object&, const char*) const { return core::string(); }

core::string IAnimationBinding::CurveAttributeToSerializedPath(Object&, const GenericPropertyBindingRecord&) const { return core::string(); }

IAnimatedPropertyEvaluator* IAnimation::CreateAnimatedPropertyEvaluator(const AnimatedPropertyCurveList*, managed::Class*) { return nullptr; }

void IAnimation::DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator** evaluator)
{
    // Nothing is freed here, matching the creation default that returns null; a module that makes
    // evaluators must override both.
    if (evaluator != nullptr)
        *evaluator = nullptr;
}

bool IAnimation::GetSkeletonBoneIndices(Animator&, const uint32_t*, int, void*, bool) { return false; }

JobFence& IAnimation::GetSkinningFence(Animator&)
{
    // Static because the caller gets a reference that must outlive the call.
    static JobFence s_NoModuleFence;
    return s_NoModuleFence;
}

AnimatorSkinMatrices GetAnimatorSkinMatrices()
{
    IAnimation* module = GetIAnimation();
    return module != nullptr ? module->skinMatrices : nullptr;
}
