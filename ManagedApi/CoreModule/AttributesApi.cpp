/*
 * Implements managed attribute classes as native constructors, accessors and overrides that work
 * on plain fields of the attribute object, and registers them with an image. Some constructors
 * taking a header or a name pass it through ValidatedName, which raises on null or empty text; the
 * remaining constructors and the property setters store what they are given.
 * DeclareAttributeClasses ties these functions to managed class and method names. It also fills
 * the two file-level class pointers that ResultTypeRuleAttribute_ctor and
 * DefaultValueAttribute_Equals read, so it has to run before either of them is used.
 */
#include "ManagedApi/CoreModule/AttributesApi.h"

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        // Gatekeeper for constructors that demand a usable name: null raises an argument-null
        // exception for the given parameter, "" raises an argument exception, and anything else
        // comes back unchanged. Only the length is tested, so a single space passes.
        managed::String* ValidatedName(managed::String* name, const char* parameter)
        {
            // The null test has to come first and its raise must not return, because the next test
            // dereferences the name.
            if (name == nullptr)
                managed::RaiseArgumentNull(parameter);
            if (name->Length() == 0)
                managed::RaiseException(managed::ExceptionNewArgument("The name must not be empty.", parameter));
            // Returning the same pointer lets callers validate and assign in one expression.
            return name;
        }

        void FieldTooltip_ctor(FieldTooltipAttribute* self, managed::String* text) { self->tooltipText = text; }
        // Both limits are stored as given, with no ordering or range check: (3, 10) gives
        // minimumLines 3 and maximumLines 10, and swapped arguments would be kept swapped.
        void MultilineField_ctor(MultilineFieldAttribute* self, int32_t minimum, int32_t maximum)
        {
            self->minimumLines = minimum;
            self->maximumLines = maximum;
        }
        void ApiVersion_ctor(ApiVersionAttribute* self, managed::String* version) { self->version = version; }
        // Takes the rule as ready-made text, where ResultTypeRuleAttribute_ctor derives it from
        // the enum. Both end up in ruleName, so ToString can't tell which constructor ran; null
        // text is stored and later returned as null.
        void ResultTypeRule_ctorText(ResultTypeRuleAttribute* self, managed::String* rule) { self->ruleName = rule; }

        managed::String* BindingHeader_get(BindingHeaderAttribute* self) { return self->header; }
        // Unlike BindingHeaderAttribute_ctor, the setter does not go through ValidatedName, so the
        // header can become null or empty after construction.
        void BindingHeader_set(BindingHeaderAttribute* self, managed::String* value) { self->header = value; }

        // Assigns nothing, so every field keeps the value it had when the object was allocated. It
        // exists so that the class has a constructor without arguments.
        void BindingMethod_ctor(BindingMethodAttribute*) {}
        // The name is stored without validation here; only the constructor taking just a name
        // checks it. The other three options are left untouched.
        void BindingMethod_ctorOption2(BindingMethodAttribute* self, managed::String* name, bool option2)
        {
            self->name = name;
            self->option2 = option2;
        }
        // Mind the parameter order: option2 comes before option1. A call with (name, true, false)
        // sets option2 to true and option1 to false. The first two arguments are handed to the
        // shorter constructor so that both overloads treat them alike.
        void BindingMethod_ctorOption2Option1(BindingMethodAttribute* self, managed::String* name, bool option2, bool option1)
        {
            BindingMethod_ctorOption2(self, name, option2);
            self->option1 = option1;
        }
        managed::String* BindingMethod_getName(BindingMethodAttribute* self) { return self->name; }
        void BindingMethod_setName(BindingMethodAttribute* self, managed::String* value) { self->name = value; }
        // The field is chosen at compile time through a pointer to member, so one body serves
        // option1 to option4. Each instantiation is a distinct function with its own address,
        // which registration needs because it takes the function as a template argument.
        template <bool BindingMethodAttribute::*Option>
        bool BindingMethod_getOption(BindingMethodAttribute* self)
        {
            return self->*Option;
        }
        // Setter twin of BindingMethod_getOption; both must be instantiated with the same member
        // for a managed property to read back what was written to it.
        template <bool BindingMethodAttribute::*Option>
        void BindingMethod_setOption(BindingMethodAttribute* self, bool value)
        {
            self->*Option = value;
        }

        void BindingProperty_ctor(BindingPropertyAttribute*) {}
        // Writes name and option2 straight into the fields inherited from BindingMethodAttribute,
        // without validating the name, and leaves the other options alone. The target kind is kept
        // as a raw integer with no range check.
        void BindingProperty_ctorTarget(BindingPropertyAttribute* self, managed::String* name, bool option2, int32_t targetKind)
        {
            self->name = name;
            self->option2 = option2;
            self->targetKind = targetKind;
        }
        int32_t BindingProperty_getTarget(BindingPropertyAttribute* self) { return self->targetKind; }
        void BindingProperty_setTarget(BindingPropertyAttribute* self, int32_t value) { self->targetKind = value; }

        managed::String* BindingName_get(BindingNameAttribute* self) { return self->name; }
        void BindingName_set(BindingNameAttribute* self, managed::String* value) { self->name = value; }

        managed::String* BindingCondition_getCondition(BindingConditionAttribute* self) { return self->condition; }
        void BindingCondition_setCondition(BindingConditionAttribute* self, managed::String* value) { self->condition = value; }
        bool BindingCondition_getEnabled(BindingConditionAttribute* self) { return self->enabled; }
        void BindingCondition_setEnabled(BindingConditionAttribute* self, bool value) { self->enabled = value; }

        void BindingType_ctor(BindingTypeAttribute*) {}
        // Sets the option only; header and structName keep their allocation-time values. The
        // integer is not checked against any list of known options.
        void BindingType_ctorOption(BindingTypeAttribute* self, int32_t option) { self->codegenOption = option; }
        // Repeats the assignment of the option-only constructor and adds the struct name, which
        // may be null or empty. The header is not touched, so a caller that needs one must use its
        // setter.
        void BindingType_ctorOptionStruct(BindingTypeAttribute* self, int32_t option, managed::String* structName)
        {
            self->codegenOption = option;
            self->structName = structName;
        }
        managed::String* BindingType_getHeader(BindingTypeAttribute* self) { return self->header; }
        void BindingType_setHeader(BindingTypeAttribute* self, managed::String* value) { self->header = value; }
        managed::String* BindingType_getStruct(BindingTypeAttribute* self) { return self->structName; }
        void BindingType_setStruct(BindingTypeAttribute* self, managed::String* value) { self->structName = value; }
        int32_t BindingType_getOption(BindingTypeAttribute* self) { return self->codegenOption; }
        void BindingType_setOption(BindingTypeAttribute* self, int32_t value) { self->codegenOption = value; }

        // Neither argument is validated: a null accessor is stored as null, and the kind is kept
        // as a plain integer.
        void BindingStaticAccessor_ctor(BindingStaticAccessorAttribute* self, managed::String* accessor, int32_t kind)
        {
            self->accessor = accessor;
            self->accessorKind = kind;
        }
        managed::String* BindingStaticAccessor_getAccessor(BindingStaticAccessorAttribute* self) { return self->accessor; }
        void BindingStaticAccessor_setAccessor(BindingStaticAccessorAttribute* self, managed::String* value) { self->accessor = value; }
        int32_t BindingStaticAccessor_getKind(BindingStaticAccessorAttribute* self) { return self->accessorKind; }
        void BindingStaticAccessor_setKind(BindingStaticAccessorAttribute* self, int32_t value) { self->accessorKind = value; }

        void BindingNativeClass_ctor(BindingNativeClassAttribute* self, managed::String* name) { self->name = name; }
        managed::String* BindingNativeClass_get(BindingNativeClassAttribute* self) { return self->name; }
        void BindingNativeClass_set(BindingNativeClassAttribute* self, managed::String* value) { self->name = value; }

        // Leaves flag untouched; it can be changed only through its setter once the object exists.
        void BindingStructName_ctor(BindingStructNameAttribute* self, managed::String* name) { self->name = name; }
        managed::String* BindingStructName_getName(BindingStructNameAttribute* self) { return self->name; }
        void BindingStructName_setName(BindingStructNameAttribute* self, managed::String* value) { self->name = value; }
        bool BindingStructName_getFlag(BindingStructNameAttribute* self) { return self->flag; }
        void BindingStructName_setFlag(BindingStructNameAttribute* self, bool value) { self->flag = value; }

        // Keeps the reference to the caller's array rather than a copy of its elements, so a later
        // change to an element shows through the attribute too.
        void BindingAlias_ctor(BindingAliasAttribute* self, managed::String* name, managed::Array* types)
        {
            self->name = name;
            self->types = types;
        }

        // The module list is accepted and not kept.
        void ModuleAccess_ctor(managed::AttributeObject*, managed::Array*) {}

        // Shared empty constructor for attributes without constructor work: PropertyAttribute,
        // ExcludeFromDocsAttribute and the marker classes. Taking the common AttributeObject base
        // is what lets one function be registered on such different classes.
        void Attribute_ctor(managed::AttributeObject*) {}
        // Stores the bounds in the order given and neither swaps nor clamps them, so (0, 1) gives
        // min 0 and max 1, and (1, 0) would stay reversed.
        void Range_ctor(RangeAttribute* self, float min, float max)
        {
            self->min = min;
            self->max = max;
        }
        managed::Object* DefaultValue_get(DefaultValueAttribute* self) { return self->value; }

        // Managed class of the ResultTypeRule enum, needed to box a rule value. Null until
        // DeclareAttributeClasses has run.
        managed::Class* g_ResultTypeRuleClass = nullptr;
        // Managed class against which DefaultValueAttribute_Equals tests its argument before
        // casting it. Also null until DeclareAttributeClasses has run.
        managed::Class* g_DefaultValueClass = nullptr;

        // The marker attributes: no state, one constructor without arguments.
        struct MarkerName
        {
            const char* nameSpace;
            const char* name;
        };
        // Table driving the last loop of DeclareAttributeClasses: adding a row is enough to
        // register another marker class. Names are used exactly as written, with no suffix
        // appended, which is why "ContextMenu" and a few others stand without "Attribute". A
        // marker that needs a field or a constructor argument can't live here and needs its own
        // declaration.
        constexpr MarkerName kMarkerAttributes[] = {
            {"Velto.Collections", "DeallocateOnJobCompletionAttribute"},
            {"Velto.Collections", "NativeDisableParallelForRestrictionAttribute"},
            {"Velto.Collections", "NativeFixedLengthAttribute"},
            {"Velto.Collections", "NativeMatchesParallelForLengthAttribute"},
            {"Velto.Collections", "ReadOnlyAttribute"},
            {"Velto.Collections", "WriteOnlyAttribute"},
            {"Velto.Collections.LowLevel.Unsafe", "NativeContainerAttribute"},
            {"Velto.Collections.LowLevel.Unsafe", "NativeContainerIsAtomicWriteOnlyAttribute"},
            {"Velto.Collections.LowLevel.Unsafe", "NativeContainerIsReadOnlyAttribute"},
            {"Velto.Collections.LowLevel.Unsafe", "NativeContainerNeedsThreadIndexAttribute"},
            {"Velto.Collections.LowLevel.Unsafe", "NativeContainerSupportsDeallocateOnJobCompletionAttribute"},
            {"Velto.Collections.LowLevel.Unsafe", "NativeContainerSupportsDeferredConvertListToArray"},
            {"Velto.Collections.LowLevel.Unsafe", "NativeContainerSupportsMinMaxWriteRestrictionAttribute"},
            {"Velto.Collections.LowLevel.Unsafe", "NativeDisableContainerSafetyRestrictionAttribute"},
            {"Velto.Collections.LowLevel.Unsafe", "NativeDisableUnsafePtrRestrictionAttribute"},
            {"Velto.Collections.LowLevel.Unsafe", "NativeSetClassTypeToNullOnScheduleAttribute"},
            {"Velto.Collections.LowLevel.Unsafe", "NativeSetThreadIndexAttribute"},
            {"VeltoEngine", "AssemblyIsEditorAssembly"},
            {"VeltoEngine", "ContextMenu"},
            {"VeltoEngine", "PreferBinarySerialization"},
            {"VeltoEngine", "SerializePrivateVariables"},
        };
    }

    void BindingHeaderAttribute_ctor(BindingHeaderAttribute* self, managed::String* header) { self->header = ValidatedName(header, "header"); }
    // The base constructor with validation. BindingFreeFunctionAttribute_ctorName and
    // BindingPropertyAttribute_ctor call it too, so a change to the check here changes those
    // classes as well.
    void BindingMethodAttribute_ctor(BindingMethodAttribute* self, managed::String* name) { self->name = ValidatedName(name, "name"); }
    // Turning option2 on is what sets a free function apart from a plain BindingMethodAttribute;
    // the three constructors of this class all do it. The inherited setter can still turn it off
    // afterwards.
    void BindingFreeFunctionAttribute_ctor(BindingFreeFunctionAttribute* self) { self->option2 = true; }
    void BindingFreeFunctionAttribute_ctorName(BindingFreeFunctionAttribute* self, managed::String* name)
    {
        // Runs first so that a null or empty name raises before option2 is changed.
        BindingMethodAttribute_ctor(self, name);
        self->option2 = true;
    }
    // Sets the inherited fields directly instead of calling the base constructor, so this overload
    // accepts a null or empty name where the name-only overload raises. The caller chooses
    // option1, while option2 is fixed to true.
    void BindingFreeFunctionAttribute_ctorNameOption1(BindingFreeFunctionAttribute* self, managed::String* name, bool option1)
    {
        self->name = name;
        self->option2 = true;
        self->option1 = option1;
    }
    // Reuses the base check, so a null or empty name raises here too. targetKind is not assigned;
    // use the three-argument constructor or the setter for that.
    void BindingPropertyAttribute_ctor(BindingPropertyAttribute* self, managed::String* name) { BindingMethodAttribute_ctor(self, name); }
    void BindingNameAttribute_ctor(BindingNameAttribute* self, managed::String* name) { self->name = ValidatedName(name, "name"); }
    // The one BindingTypeAttribute constructor that fills header, and the only one that validates
    // its text. structName and codegenOption stay as allocated.
    void BindingTypeAttribute_ctorHeader(BindingTypeAttribute* self, managed::String* header) { self->header = ValidatedName(header, "header"); }
    // A condition starts out enabled and can be switched off later through set_enabled. The
    // condition text is stored unchecked, null included.
    void BindingConditionAttribute_ctor(BindingConditionAttribute* self, managed::String* condition)
    {
        self->enabled = true;
        self->condition = condition;
    }

    // Turns the enum value into text once, at construction, so that ToString only has to return a
    // stored string. The text comes from the constants declared for the enum: TypeOfFirstArgument
    // is meant to read "TypeOfFirstArgument".
    void ResultTypeRuleAttribute_ctor(ResultTypeRuleAttribute* self, ResultTypeRule rule)
    {
        // The raw value carries no type at run time; boxing it with its enum class is what gives
        // ObjectToString a managed object to convert. The class pointer must already be set by
        // DeclareAttributeClasses.
        managed::Object* boxed = managed::ValueBox(g_ResultTypeRuleClass, &rule);
        self->ruleName = managed::ObjectToString(boxed);
    }
    managed::String* ResultTypeRuleAttribute_ToString(ResultTypeRuleAttribute* self) { return self->ruleName; }

    // Fills in the defaults first and then applies the argument. Passing false therefore leaves
    // showAlpha false, hdr false, brightness 0 to 8 and exposure 0.125 to 3; the argument affects
    // nothing but showAlpha.
    void ColorUsageAttribute_ctor(ColorUsageAttribute* self, bool showAlpha)
    {
        self->showAlpha = true;
        self->hdr = false;
        self->minBrightness = 0.0f;
        self->maxBrightness = 8.0f;
        self->minExposureValue = 0.125f;
        self->maxExposureValue = 3.0f;
        // Must stay after the default above, which would otherwise overwrite the caller's choice.
        self->showAlpha = showAlpha;
    }

    void DefaultValueAttribute_ctor(DefaultValueAttribute* self, managed::String* value) { self->value = value; }
    // Two attributes are equal when their stored values are equal, not when they are the same
    // object. With "5" on both sides the comparison is left to the values themselves; null on both
    // sides is equal; null here against "5" there is not.
    bool DefaultValueAttribute_Equals(DefaultValueAttribute* self, managed::Object* other)
    {
        // Both tests must precede the cast below: static_cast checks nothing at run time, so an
        // object of another class would be read through the wrong layout.
        if (other == nullptr || !managed::ObjectIsInstanceOf(other, g_DefaultValueClass))
            return false;
        managed::Object* otherValue = static_cast<DefaultValueAttribute*>(other)->value;
        // Handled separately so that the library comparison is never asked to compare on behalf of
        // a null value. The other side may still be null when it is called.
        if (self->value == nullptr)
            return otherValue == nullptr;
        return managed::LibraryObjectEquals(self->value, otherValue);
    }
    int32_t DefaultValueAttribute_GetHashCode(DefaultValueAttribute* self)
    {
        return managed::LibraryObjectHashCode(self->value != nullptr ? self->value : self);
    }
}

// Registers the attribute classes one after another. Order matters in places: a base class must be
// declared before the classes that pass its Get() as parent, and the enum before its constants are
// added. A field or method added to one of the structs stays unknown to managed code until it is
// listed here.
void DeclareAttributeClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* attribute = GetCoreClass("System", "Attribute");
    Class* string = GetCoreClass("System", "String");
    const uint32_t sealed = kClassPublic | kClassSealed;
    // Used for ToString, Equals and GetHashCode, which stand in for the System.Object methods of
    // the same name and so have to be virtual to be reached through a base reference.
    const uint32_t virtualMethod = kMethodPublic | kMethodVirtual;

    // Inspector and assembly attributes.
    auto tooltip = DeclareClass<FieldTooltipAttribute>(image, "VeltoEngine", "FieldTooltipAttribute", attribute, sealed);
    // No access flag is passed here, so the field gets the default of Field; the binding
    // attributes below pass kFieldPrivate and expose their values through get_ and set_ methods
    // instead.
    tooltip.Field("tooltipText", &FieldTooltipAttribute::tooltipText);
    tooltip.InstanceMethod<&FieldTooltip_ctor>(".ctor");
    auto multiline = DeclareClass<MultilineFieldAttribute>(image, "VeltoEngine", "MultilineFieldAttribute", attribute, sealed);
    multiline.Field("minimumLines", &MultilineFieldAttribute::minimumLines);
    multiline.Field("maximumLines", &MultilineFieldAttribute::maximumLines);
    multiline.InstanceMethod<&MultilineField_ctor>(".ctor");
    auto apiVersion = DeclareClass<ApiVersionAttribute>(image, "VeltoEngine", "ApiVersionAttribute", attribute, sealed);
    apiVersion.Field("version", &ApiVersionAttribute::version);
    apiVersion.InstanceMethod<&ApiVersion_ctor>(".ctor");
    auto rules = DeclareEnum<ResultTypeRule>(image, "VeltoEngine", "ResultTypeRule");
    // Saved for ResultTypeRuleAttribute_ctor, which boxes its argument with this class.
    g_ResultTypeRuleClass = rules.Get();
    // The first entry spells out std::pair because the element type of the list is deduced from
    // it; the bare braces that follow then convert to that type. A new enum value needs an entry
    // here, or its name won't be known when a rule is turned into text.
    for (auto [name, value] : {std::pair{"TypeNamedByFirstArgument", ResultTypeRule::TypeNamedByFirstArgument},
                               {"TypeNamedBySecondArgument", ResultTypeRule::TypeNamedBySecondArgument},
                               {"ArrayOfTypeNamedByFirstArgument", ResultTypeRule::ArrayOfTypeNamedByFirstArgument},
                               {"TypeOfFirstArgument", ResultTypeRule::TypeOfFirstArgument}})
        rules.Constant(name, value, rules.Get());
    auto ruleAttribute = DeclareClass<ResultTypeRuleAttribute>(image, "VeltoEngine", "ResultTypeRuleAttribute", attribute, sealed);
    ruleAttribute.Field("ruleName", &ResultTypeRuleAttribute::ruleName, kFieldPrivate);
    // Two constructors share the name ".ctor" and differ only in their parameter, the enum or a
    // string. The same pattern of overloads by parameter list recurs in the classes below.
    ruleAttribute.InstanceMethod<&ResultTypeRuleAttribute_ctor>(".ctor");
    ruleAttribute.InstanceMethod<&ResultTypeRule_ctorText>(".ctor");
    ruleAttribute.InstanceMethod<&ResultTypeRuleAttribute_ToString>("ToString", virtualMethod);

    // Binding attributes.
    auto header = DeclareClass<BindingHeaderAttribute>(image, "VeltoEngine", "BindingHeaderAttribute", attribute, sealed);
    header.Field("header", &BindingHeaderAttribute::header, kFieldPrivate);
    header.InstanceMethod<&BindingHeaderAttribute_ctor>(".ctor");
    header.InstanceMethod<&BindingHeader_get>("get_header");
    header.InstanceMethod<&BindingHeader_set>("set_header");

    // Left unsealed, unlike most classes here, because BindingFreeFunctionAttribute and
    // BindingPropertyAttribute derive from it.
    auto method = DeclareClass<BindingMethodAttribute>(image, "VeltoEngine", "BindingMethodAttribute", attribute, kClassPublic);
    method.Field("name", &BindingMethodAttribute::name, kFieldPrivate);
    method.Field("option1", &BindingMethodAttribute::option1, kFieldPrivate);
    method.Field("option2", &BindingMethodAttribute::option2, kFieldPrivate);
    method.Field("option3", &BindingMethodAttribute::option3, kFieldPrivate);
    method.Field("option4", &BindingMethodAttribute::option4, kFieldPrivate);
    // Four overloads follow: no argument, (name), (name, option2) and (name, option2, option1).
    // Only the second validates the name.
    method.InstanceMethod<&BindingMethod_ctor>(".ctor");
    method.InstanceMethod<&BindingMethodAttribute_ctor>(".ctor");
    method.InstanceMethod<&BindingMethod_ctorOption2>(".ctor");
    method.InstanceMethod<&BindingMethod_ctorOption2Option1>(".ctor");
    method.InstanceMethod<&BindingMethod_getName>("get_name");
    method.InstanceMethod<&BindingMethod_setName>("set_name");
    // The option is written twice on each of these lines, as a member pointer and as part of the
    // managed name. Nothing checks that the two agree, so keep them in step when adding or copying
    // a pair.
    method.InstanceMethod<&BindingMethod_getOption<&BindingMethodAttribute::option1>>("get_option1");
    method.InstanceMethod<&BindingMethod_setOption<&BindingMethodAttribute::option1>>("set_option1");
    method.InstanceMethod<&BindingMethod_getOption<&BindingMethodAttribute::option2>>("get_option2");
    method.InstanceMethod<&BindingMethod_setOption<&BindingMethodAttribute::option2>>("set_option2");
    method.InstanceMethod<&BindingMethod_getOption<&BindingMethodAttribute::option3>>("get_option3");
    method.InstanceMethod<&BindingMethod_setOption<&BindingMethodAttribute::option3>>("set_option3");
    method.InstanceMethod<&BindingMethod_getOption<&BindingMethodAttribute::option4>>("get_option4");
    method.InstanceMethod<&BindingMethod_setOption<&BindingMethodAttribute::option4>>("set_option4");

    // Passing method.Get() makes this a managed subclass, so name, the options and their accessors
    // are inherited. No fields are declared because the constructors write only to inherited ones.
    auto freeFunction = DeclareClass<BindingFreeFunctionAttribute>(image, "VeltoEngine", "BindingFreeFunctionAttribute", method.Get(), sealed);
    freeFunction.InstanceMethod<&BindingFreeFunctionAttribute_ctor>(".ctor");
    freeFunction.InstanceMethod<&BindingFreeFunctionAttribute_ctorName>(".ctor");
    freeFunction.InstanceMethod<&BindingFreeFunctionAttribute_ctorNameOption1>(".ctor");

    auto property = DeclareClass<BindingPropertyAttribute>(image, "VeltoEngine", "BindingPropertyAttribute", method.Get(), sealed);
    // Only the field this class adds is listed; the inherited ones are already declared on
    // BindingMethodAttribute.
    property.Field("targetKind", &BindingPropertyAttribute::targetKind, kFieldPrivate);
    property.InstanceMethod<&BindingProperty_ctor>(".ctor");
    property.InstanceMethod<&BindingPropertyAttribute_ctor>(".ctor");
    property.InstanceMethod<&BindingProperty_ctorTarget>(".ctor");
    property.InstanceMethod<&BindingProperty_getTarget>("get_targetKind");
    property.InstanceMethod<&BindingProperty_setTarget>("set_targetKind");

    auto bindingName = DeclareClass<BindingNameAttribute>(image, "VeltoEngine", "BindingNameAttribute", attribute, sealed);
    bindingName.Field("name", &BindingNameAttribute::name, kFieldPrivate);
    bindingName.InstanceMethod<&BindingNameAttribute_ctor>(".ctor");
    bindingName.InstanceMethod<&BindingName_get>("get_name");
    bindingName.InstanceMethod<&BindingName_set>("set_name");

    auto condition = DeclareClass<BindingConditionAttribute>(image, "VeltoEngine", "BindingConditionAttribute", attribute, sealed);
    condition.Field("condition", &BindingConditionAttribute::condition, kFieldPrivate);
    condition.Field("enabled", &BindingConditionAttribute::enabled, kFieldPrivate);
    condition.InstanceMethod<&BindingConditionAttribute_ctor>(".ctor");
    condition.InstanceMethod<&BindingCondition_getCondition>("get_condition");
    condition.InstanceMethod<&BindingCondition_setCondition>("set_condition");
    condition.InstanceMethod<&BindingCondition_getEnabled>("get_enabled");
    condition.InstanceMethod<&BindingCondition_setEnabled>("set_enabled");

    auto type = DeclareClass<BindingTypeAttribute>(image, "VeltoEngine", "BindingTypeAttribute", attribute, sealed);
    type.Field("header", &BindingTypeAttribute::header, kFieldPrivate);
    type.Field("structName", &BindingTypeAttribute::structName, kFieldPrivate);
    type.Field("codegenOption", &BindingTypeAttribute::codegenOption, kFieldPrivate);
    type.InstanceMethod<&BindingType_ctor>(".ctor");
    // This overload takes an integer and the next one a string, so a single argument picks between
    // setting codegenOption and setting a validated header.
    type.InstanceMethod<&BindingType_ctorOption>(".ctor");
    type.InstanceMethod<&BindingTypeAttribute_ctorHeader>(".ctor");
    type.InstanceMethod<&BindingType_ctorOptionStruct>(".ctor");
    type.InstanceMethod<&BindingType_getHeader>("get_header");
    type.InstanceMethod<&BindingType_setHeader>("set_header");
    type.InstanceMethod<&BindingType_getStruct>("get_structName");
    type.InstanceMethod<&BindingType_setStruct>("set_structName");
    type.InstanceMethod<&BindingType_getOption>("get_codegenOption");
    type.InstanceMethod<&BindingType_setOption>("set_codegenOption");

    auto accessor = DeclareClass<BindingStaticAccessorAttribute>(image, "VeltoEngine", "BindingStaticAccessorAttribute", attribute, sealed);
    accessor.Field("accessor", &BindingStaticAccessorAttribute::accessor, kFieldPrivate);
    accessor.Field("accessorKind", &BindingStaticAccessorAttribute::accessorKind, kFieldPrivate);
    accessor.InstanceMethod<&BindingStaticAccessor_ctor>(".ctor");
    accessor.InstanceMethod<&BindingStaticAccessor_getAccessor>("get_accessor");
    accessor.InstanceMethod<&BindingStaticAccessor_setAccessor>("set_accessor");
    accessor.InstanceMethod<&BindingStaticAccessor_getKind>("get_accessorKind");
    accessor.InstanceMethod<&BindingStaticAccessor_setKind>("set_accessorKind");

    auto nativeClass = DeclareClass<BindingNativeClassAttribute>(image, "VeltoEngine", "BindingNativeClassAttribute", attribute, sealed);
    nativeClass.Field("name", &BindingNativeClassAttribute::name, kFieldPrivate);
    nativeClass.InstanceMethod<&BindingNativeClass_ctor>(".ctor");
    nativeClass.InstanceMethod<&BindingNativeClass_get>("get_name");
    nativeClass.InstanceMethod<&BindingNativeClass_set>("set_name");

    auto structName = DeclareClass<BindingStructNameAttribute>(image, "VeltoEngine", "BindingStructNameAttribute", attribute, sealed);
    structName.Field("name", &BindingStructNameAttribute::name, kFieldPrivate);
    structName.Field("flag", &BindingStructNameAttribute::flag, kFieldPrivate);
    structName.InstanceMethod<&BindingStructName_ctor>(".ctor");
    structName.InstanceMethod<&BindingStructName_getName>("get_name");
    structName.InstanceMethod<&BindingStructName_setName>("set_name");
    structName.InstanceMethod<&BindingStructName_getFlag>("get_flag");
    structName.InstanceMethod<&BindingStructName_setFlag>("set_flag");

    // The array type of System.Type, built once because both the field and the constructor
    // parameter of BindingAliasAttribute need it.
    const TypeRef types = ArrayOf(GetCoreClass("System", "Type"));
    auto alias = DeclareClass<BindingAliasAttribute>(image, "VeltoEngine", "BindingAliasAttribute", attribute, sealed);
    alias.Field("name", &BindingAliasAttribute::name, kFieldPrivate);
    // A managed::Array pointer doesn't say what its elements are, so the field type is stated
    // explicitly with FieldOf.
    alias.FieldOf("types", &BindingAliasAttribute::types, types, kFieldPrivate);
    // Overrides the type of one parameter for the same reason. Positions leave out self: in (self,
    // name, types) the name is 0 and the array is 1.
    alias.InstanceMethod<&BindingAlias_ctor>(".ctor").Param(1, types.klass);

    // Declared without a C++ struct, since the constructor discards its argument and there are no
    // fields to describe.
    auto moduleAccess = DeclareDerivedClass(image, "VeltoEngine", "ModuleAccessAttribute", attribute, sealed);
    // The array is the first parameter after self, hence index 0, and is typed as an array of
    // strings. Callers must still pass it even though its content is dropped.
    moduleAccess.InstanceMethod<&ModuleAccess_ctor>(".ctor").Param(0, ArrayOf(string).klass);

    // Annotation attributes.
    auto propertyAttribute = DeclareClass<PropertyAttribute>(image, "VeltoEngine", "PropertyAttribute", attribute, kClassPublic | kClassAbstract);
    propertyAttribute.InstanceMethod<&Attribute_ctor>(".ctor");
    auto colorUsage = DeclareClass<ColorUsageAttribute>(image, "VeltoEngine", "ColorUsageAttribute", propertyAttribute.Get(), sealed);
    colorUsage.Field("showAlpha", &ColorUsageAttribute::showAlpha);
    colorUsage.Field("hdr", &ColorUsageAttribute::hdr);
    colorUsage.Field("minBrightness", &ColorUsageAttribute::minBrightness);
    colorUsage.Field("maxBrightness", &ColorUsageAttribute::maxBrightness);
    colorUsage.Field("minExposureValue", &ColorUsageAttribute::minExposureValue);
    colorUsage.Field("maxExposureValue", &ColorUsageAttribute::maxExposureValue);
    colorUsage.InstanceMethod<&ColorUsageAttribute_ctor>(".ctor");
    auto range = DeclareClass<RangeAttribute>(image, "VeltoEngine", "RangeAttribute", propertyAttribute.Get(), sealed);
    range.Field("min", &RangeAttribute::min);
    range.Field("max", &RangeAttribute::max);
    range.InstanceMethod<&Range_ctor>(".ctor");
    auto defaultValue = DeclareClass<DefaultValueAttribute>(image, "VeltoEngine", "DefaultValueAttribute", attribute, kClassPublic);
    // Saved for the instance test in DefaultValueAttribute_Equals. The class is not sealed, so
    // managed code may derive from it.
    g_DefaultValueClass = defaultValue.Get();
    // Typed as System.Object although the constructor accepts a string, which matches get_Value
    // returning a plain object.
    defaultValue.FieldOf("value", &DefaultValueAttribute::value, TypeRef{GetCoreClass("System", "Object")}, kFieldPrivate);
    defaultValue.InstanceMethod<&DefaultValueAttribute_ctor>(".ctor");
    defaultValue.InstanceMethod<&DefaultValue_get>("get_Value");
    // Equals and GetHashCode are registered as a pair, since hashed collections rely on both; a
    // change to what one compares has to be carried over to the other.
    defaultValue.InstanceMethod<&DefaultValueAttribute_Equals>("Equals", virtualMethod);
    defaultValue.InstanceMethod<&DefaultValueAttribute_GetHashCode>("GetHashCode", virtualMethod);
    auto excludeFromDocs = DeclareDerivedClass(image, "VeltoEngine", "ExcludeFromDocsAttribute", attribute, sealed);
    excludeFromDocs.InstanceMethod<&Attribute_ctor>(".ctor");

    // Marker attributes.
    for (const MarkerName& marker : kMarkerAttributes)
        DeclareDerivedClass(image, marker.nameSpace, marker.name, attribute, sealed).InstanceMethod<&Attribute_ctor>(".ctor");
}
