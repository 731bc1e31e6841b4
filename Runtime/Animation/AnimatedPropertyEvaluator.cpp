/*
 * Binds float curves to fields of a managed class once, then writes their values into an object on
 * each evaluation. CreateAnimatedPropertyEvaluator passes the records to AddProperty, which keeps
 * a heap-allocated pair of binding and curve for each path that resolves, and Evaluate walks those
 * pairs in the order they were added. The object handed to Evaluate must be of the class the paths
 * were resolved against, because Evaluate tests it only for null.
 */
#include "Runtime/Animation/AnimatedPropertyEvaluator.h"

#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace jorvane
{
    struct AnimatedPropertyEvaluator::BoundProperty
    {
        ScriptFieldBinding binding;
        AnimationCurve curve;
    };

    AnimatedPropertyEvaluator::AnimatedPropertyEvaluator() : m_Properties(kMemAnimation) {}

    AnimatedPropertyEvaluator::~AnimatedPropertyEvaluator()
    {
        // The array holds plain pointers and owns what they point to, so the pairs go before the
        // array's storage.
        for (BoundProperty* property : m_Properties)
            VELTO_DELETE(property, kMemAnimation);
        m_Properties.clear_dealloc();
    }

    bool AnimatedPropertyEvaluator::AddProperty(const AnimatedPropertyCurve& record, managed::Class* managedClass)
    {
        // Resolved into a local first, so a path that fails allocates nothing and leaves the list
        // unchanged.
        ScriptFieldBinding binding;
        if (managedClass == nullptr || !ResolveScriptFieldPath(record.path, managedClass, binding))
            return false;
        BoundProperty* property = VELTO_NEW(BoundProperty, kMemAnimation);
        if (property == nullptr)
            return false;
        property->binding = binding;
        property->curve = record.curve;
        m_Properties.push_back(property);
        return true;
    }

    void AnimatedPropertyEvaluator::Evaluate(void* objectData, float time)
    {
        if (objectData == nullptr)
            return;
        for (BoundProperty* property : m_Properties)
        {
            const AnimationCurve& curve = property->curve;
            // A curve with one key gives that key's value at any time, without a call to the
            // curve's own evaluation.
            const float value = curve.GetKeyCount() == 1 ? curve.GetKey(0).value : curve.Evaluate(time);
            WriteScriptFieldValue(property->binding, objectData, value);
        }
    }

    IAnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(const AnimatedPropertyCurveList* records, managed::Class* managedClass)
    {
        if (records == nullptr)
            return nullptr;
        AnimatedPropertyEvaluator* evaluator = VELTO_NEW(AnimatedPropertyEvaluator, kMemAnimation);
        if (evaluator == nullptr)
            return nullptr;
        // A record that fails to bind is skipped and the rest still bind, so the evaluator can end
        // up with no properties.
        for (const AnimatedPropertyCurve& record : records->curves)
            (void)evaluator->AddProperty(record, managedClass);
        return evaluator;
    }

    void DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator** evaluator)
    {
        if (evaluator == nullptr || *evaluator == nullptr)
            return;
        VELTO_DELETE(*evaluator, kMemAnimation);
        *evaluator = nullptr;
    }
}
