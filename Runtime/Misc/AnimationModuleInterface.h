#pragma once
// What engine classes see of the animation module (its slot: GetIAnimation): the registration of the
// bindings through which animation curves read and write a class's animatable properties.
class Object;
struct TypeRecord;

// A stateless binding of one class's animatable properties to float curve values.
class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() = default;
    virtual float GetFloatValue(Object& bound) const = 0;
    virtual void SetFloatValue(Object& bound, float value) const = 0;
    // Whether the attribute of the class can be bound (object-reference curves or float curves).
    virtual bool GenerateBinding(const char* attribute, bool isObjectReferenceCurve) const = 0;
};

class IAnimation
{
public:
    virtual ~IAnimation() = default;
    virtual void RegisterBinding(const TypeRecord* type, int bindingKind, IAnimationBinding* binding) = 0;
    virtual void UnregisterBinding(const TypeRecord* type, int bindingKind) = 0;
};
