#pragma once
// What engine classes see of the animation module (its slot: GetIAnimation): the bound-curve record
// through which animation writes one animated value, the binding handlers through which a class's
// animatable properties are found and written, and their registration with the binding cache.
#include <cstdint>

#include "Runtime/Utilities/CoreString.h"

class Animator;
class Object;
struct JobFence;
struct SkinMatrixJobData;
struct TypeRecord;
class IAnimationBinding;

// One animated value bound to its target. `bindType` says how the value is written: 1 to 4 the
// transform parts, 5 a float field, 6 a bool field, 7 a game object's active state, 9 an object
// reference field of a script, 10 an int field, 11 an enum field of a script; any other value is the
// binding kind of the handler in `customBinding`, which writes it. A zeroed record is unbound.
struct BoundCurve
{
    // The value (float, byte, int32 or managed reference) for the built-in types; for a handler its
    // bind answer (the value type).
    void* targetAddress = nullptr;
    int32_t bindType = 0;
    const IAnimationBinding* customBinding = nullptr;
    // The engine object that owns the value.
    Object* targetObject = nullptr;
    // The target's instance id when it was bound.
    int32_t targetInstanceID = 0;
    // The legacy animation's states that write the value.
    uint32_t activeStateMask = 0;
    // The handler's own index of the bound property (its bind writes it).
    uint32_t customIndex = 0;
};

// A curve's binding as a handler sees it: the attribute (the text's CRC-32, or the handler's own key
// once its generate operation wrote one) and whether the curve animates an object reference.
struct GenericPropertyBindingRecord
{
    uint32_t attribute = 0;
    bool isObjectReferenceCurve = false;
};

// A class's animatable properties, for the binding cache. The cache asks the handlers registered for
// a curve's class (or a base class) whether they take the curve's attribute text; the first that does
// binds the curve's target, and reads and writes its value.
class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() = default;
    virtual float GetFloatValue(const BoundCurve& bound) const = 0;
    virtual void SetFloatValue(const BoundCurve& bound, float value) const = 0;
    // Object-reference curves: the object by instance id (0: none). Without such properties: nothing,
    // and 0.
    virtual void SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const;
    virtual int32_t GetPPtrValue(const BoundCurve& bound) const;
    // Told once values of the target were written; nothing by default.
    virtual void DidModifyValues(Object& target) const;
    // Whether the attribute text is one of the class's properties for this kind of curve; writes the
    // record's attribute when it takes it.
    [[nodiscard]] virtual bool GenerateBinding(const char* attribute, bool isObjectReferenceCurve, GenericPropertyBindingRecord& out) const = 0;
    // Binds the record to the target: the value type (null: not bound) and the handler's index of the
    // property.
    virtual const TypeRecord* BindValue(Object& target, const GenericPropertyBindingRecord& record, uint32_t& outIndex) const = 0;
    // Between a serialized property path of the target and a curve attribute: "" without paths.
    virtual core::string SerializedPropertyPathToCurveAttribute(Object& target, const char* path) const;
    virtual core::string CurveAttributeToSerializedPath(Object& target, const GenericPropertyBindingRecord& record) const;
};

// Writes animated plain fields (bool, float, double) of managed script objects from curves: one per
// playable whose behaviour has animated fields, made and freed by the animation module.
class IAnimatedPropertyEvaluator
{
public:
    virtual ~IAnimatedPropertyEvaluator() = default;
    // Writes every bound curve's value at the time into the object (nothing for a null object).
    virtual void Evaluate(void* objectData, float time) = 0;
};
// The field curves of an evaluator (defined by the animation module).
struct AnimatedPropertyCurveList;
namespace managed { struct Class; }

// The skin-matrix function of the animation module: for the job's Animator it evaluates the current
// skeleton pose and writes one matrix per bone into the job's output (the bone's skeleton node
// relative to the root's, times the bind pose; raw: the node's pose unchanged). A self-owned job is
// freed after it ran. Runs on job threads.
typedef void (*AnimatorSkinMatrices)(SkinMatrixJobData& job);

class IAnimation
{
public:
    virtual ~IAnimation() = default;
    // Maps each bone name hash to the skeleton index of the animator's avatar, written as 16-bit (or
    // 32-bit) indices into `out`. False when the animator has no skeleton (its bones are Transforms) or
    // a hash is missing from it. Without a module: false.
    [[nodiscard]] virtual bool GetSkeletonBoneIndices(Animator& animator, const uint32_t* hashes, int count, void* out, bool sixteenBit);
    // The fence of the animator's evaluation job; callers may replace it with a fence of their own that
    // the animator waits on before it evaluates again. Without a module: a process-wide empty fence.
    virtual JobFence& GetSkinningFence(Animator& animator);
    // Registers the handler (a binding object or a generic property table) for the class under the
    // binding kind (0 to 35); the cache asks handlers in registration order.
    virtual void RegisterBindingHandler(const TypeRecord* type, int bindingKind, IAnimationBinding* handler) = 0;
    // Removes the class's handler of that kind: a class that frees its handler at clean-up calls it
    // first, so the cache never holds a freed handler.
    virtual void UnregisterBinding(const TypeRecord* type, int bindingKind) = 0;
    // An evaluator with one bound field per curve whose path resolves in the class (null for null
    // records). A module without evaluators makes none: null.
    virtual IAnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(const AnimatedPropertyCurveList* records, managed::Class* managedClass);
    // Frees the evaluator the module made and sets the pointer to null; null is accepted.
    virtual void DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator** evaluator);

    // The skin-matrix function: set by the module at its start-up, cleared at its shutdown; null
    // while none is installed.
    AnimatorSkinMatrices skinMatrices = nullptr;
};

// The installed skin-matrix function of the interface in the animation slot (GetIAnimation), or null
// without a module or while none is installed.
AnimatorSkinMatrices GetAnimatorSkinMatrices();
