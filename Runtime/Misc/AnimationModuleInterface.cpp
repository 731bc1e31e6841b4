#include "Runtime/Misc/AnimationModuleInterface.h"

void IAnimationBinding::SetPPtrValue(const BoundCurve&, int32_t) const {}

int32_t IAnimationBinding::GetPPtrValue(const BoundCurve&) const { return 0; }

void IAnimationBinding::DidModifyValues(Object&) const {}

core::string IAnimationBinding::SerializedPropertyPathToCurveAttribute(Object&, const char*) const { return core::string(); }

core::string IAnimationBinding::CurveAttributeToSerializedPath(Object&, const GenericPropertyBindingRecord&) const { return core::string(); }

IAnimatedPropertyEvaluator* IAnimation::CreateAnimatedPropertyEvaluator(const AnimatedPropertyCurveList*, managed::Class*) { return nullptr; }

void IAnimation::DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator** evaluator)
{
    if (evaluator != nullptr)
        *evaluator = nullptr;
}
