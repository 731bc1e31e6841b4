#pragma once
// Animated plain fields of managed script objects: each curve is bound once to a "."-separated field
// path of a managed class (bool, float and double fields, nested struct fields included), and an
// evaluation at a time writes every curve's value into those fields of one object.
#include <vector>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Misc/AnimationModuleInterface.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

// One field curve: the field path and its curve.
struct AnimatedPropertyCurve
{
    core::string path;
    AnimationCurve curve;
};
struct AnimatedPropertyCurveList
{
    std::vector<AnimatedPropertyCurve> curves;
};

namespace jorvane
{
    class AnimatedPropertyEvaluator final : public IAnimatedPropertyEvaluator
    {
    public:
        AnimatedPropertyEvaluator();
        ~AnimatedPropertyEvaluator() override;
        AnimatedPropertyEvaluator(const AnimatedPropertyEvaluator&) = delete;
        AnimatedPropertyEvaluator& operator=(const AnimatedPropertyEvaluator&) = delete;

        // Binds the curve when its path resolves to a bool, float or double field of the class.
        bool AddProperty(const AnimatedPropertyCurve& record, managed::Class* managedClass);
        void Evaluate(void* objectData, float time) override;
        size_t GetPropertyCount() const { return m_Properties.size(); }

    private:
        struct BoundProperty;
        dynamic_array<BoundProperty*> m_Properties;
    };

    // Null for null records; otherwise one bound property per record whose path resolves.
    IAnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(const AnimatedPropertyCurveList* records, managed::Class* managedClass);
    // Frees the evaluator (label "Animation") and clears the pointer; null-safe.
    void DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator** evaluator);
}
