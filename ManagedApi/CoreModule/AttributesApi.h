#pragma once
// The core module's attribute classes: the inspector and assembly attributes (tooltip, multi-line
// field, API version, result-type rule), the engine-binding attributes, the annotation attributes
// (PropertyAttribute, ColorUsageAttribute, RangeAttribute, DefaultValueAttribute,
// ExcludeFromDocsAttribute) and the marker attributes the engine tests members against (the job
// containers' attributes of Velto.Collections, AssemblyIsEditorAssembly, ContextMenu,
// PreferBinarySerialization, SerializePrivateVariables). They only hold what they are given.
#include <cstdint>

#include "Platform/ManagedRuntime/ManagedObjects.h"

void DeclareAttributeClasses(managed::Image* image);

namespace VeltoEngine
{
    // The type-inference rules of generic API methods.
    enum class ResultTypeRule : int32_t
    {
        TypeNamedByFirstArgument = 0,
        TypeNamedBySecondArgument = 1,
        ArrayOfTypeNamedByFirstArgument = 2,
        TypeOfFirstArgument = 3,
    };

    class FieldTooltipAttribute : public managed::AttributeObject
    {
    public:
        managed::String* tooltipText;
    };
    class MultilineFieldAttribute : public managed::AttributeObject
    {
    public:
        int32_t minimumLines;
        int32_t maximumLines;
    };
    class ApiVersionAttribute : public managed::AttributeObject
    {
    public:
        managed::String* version;
    };
    class ResultTypeRuleAttribute : public managed::AttributeObject
    {
    public:
        managed::String* ruleName;
    };

    class BindingHeaderAttribute : public managed::AttributeObject
    {
    public:
        managed::String* header;
    };
    class BindingMethodAttribute : public managed::AttributeObject
    {
    public:
        managed::String* name;
        bool option1;
        bool option2;
        bool option3;
        bool option4;
    };
    class BindingFreeFunctionAttribute : public BindingMethodAttribute
    {
    };
    class BindingPropertyAttribute : public BindingMethodAttribute
    {
    public:
        int32_t targetKind;
    };
    class BindingNameAttribute : public managed::AttributeObject
    {
    public:
        managed::String* name;
    };
    class BindingConditionAttribute : public managed::AttributeObject
    {
    public:
        managed::String* condition;
        bool enabled;
    };
    class BindingTypeAttribute : public managed::AttributeObject
    {
    public:
        managed::String* header;
        managed::String* structName;
        int32_t codegenOption;
    };
    class BindingStaticAccessorAttribute : public managed::AttributeObject
    {
    public:
        managed::String* accessor;
        int32_t accessorKind;
    };
    class BindingNativeClassAttribute : public managed::AttributeObject
    {
    public:
        managed::String* name;
    };
    class BindingStructNameAttribute : public managed::AttributeObject
    {
    public:
        managed::String* name;
        bool flag;
    };
    class BindingAliasAttribute : public managed::AttributeObject
    {
    public:
        managed::String* name;
        managed::Array* types;  // System.Type[]
    };

    class PropertyAttribute : public managed::AttributeObject
    {
    };
    class ColorUsageAttribute : public PropertyAttribute
    {
    public:
        bool showAlpha;
        bool hdr;
        float minBrightness;
        float maxBrightness;
        float minExposureValue;
        float maxExposureValue;
    };
    class RangeAttribute : public PropertyAttribute
    {
    public:
        float min;
        float max;
    };
    class DefaultValueAttribute : public managed::AttributeObject
    {
    public:
        managed::Object* value;
    };

    // The constructors whose behaviour goes beyond keeping their arguments.
    // A null name raises ArgumentNullException, an empty one ArgumentException.
    void BindingHeaderAttribute_ctor(BindingHeaderAttribute* self, managed::String* header);
    void BindingMethodAttribute_ctor(BindingMethodAttribute* self, managed::String* name);
    void BindingFreeFunctionAttribute_ctor(BindingFreeFunctionAttribute* self);
    void BindingFreeFunctionAttribute_ctorName(BindingFreeFunctionAttribute* self, managed::String* name);
    void BindingFreeFunctionAttribute_ctorNameOption1(BindingFreeFunctionAttribute* self, managed::String* name, bool option1);
    void BindingPropertyAttribute_ctor(BindingPropertyAttribute* self, managed::String* name);
    void BindingNameAttribute_ctor(BindingNameAttribute* self, managed::String* name);
    void BindingTypeAttribute_ctorHeader(BindingTypeAttribute* self, managed::String* header);
    void BindingConditionAttribute_ctor(BindingConditionAttribute* self, managed::String* condition);
    // The rule's member name (its boxed text form).
    void ResultTypeRuleAttribute_ctor(ResultTypeRuleAttribute* self, ResultTypeRule rule);
    managed::String* ResultTypeRuleAttribute_ToString(ResultTypeRuleAttribute* self);
    // Alpha shown, no high dynamic range, brightness 0 to 8, exposure 0.125 to 3; then showAlpha.
    void ColorUsageAttribute_ctor(ColorUsageAttribute* self, bool showAlpha);
    void DefaultValueAttribute_ctor(DefaultValueAttribute* self, managed::String* value);
    bool DefaultValueAttribute_Equals(DefaultValueAttribute* self, managed::Object* other);
    int32_t DefaultValueAttribute_GetHashCode(DefaultValueAttribute* self);
}
