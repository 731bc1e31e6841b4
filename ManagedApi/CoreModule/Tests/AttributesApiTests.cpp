// The attribute classes: validated binding names, the constructors that set more than they are
// given, the result-type rule's text and the default value's equality.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ManagedApi/CoreModule/AttributesApi.h"
#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using coremoduletests::RaisedBy;
using coremoduletests::Text;

namespace
{
    // Allocates the object without running a constructor, so a test must call one of the `_ctor`
    // functions on it before reading what a constructor sets. Build takes the other route and lets
    // the runtime pick and run the constructor.
    template <class T>
    T* NewAttribute()
    {
        return static_cast<T*>(managed::ObjectNew(managed::ClassOf<T>()));
    }

    // Looks the class up by its managed names, so it also reaches classes with no C++ type in this
    // test. Callers check the result for null before using it.
    managed::Class* CoreModuleClass(const char* nameSpace, const char* name)
    {
        return managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), nameSpace, name);
    }

    // An attribute as the attribute data builds it: through the constructor its arguments select.
    managed::Object* Build(managed::Class* attributeClass, std::initializer_list<managed::AttributeArgument> arguments)
    {
        // The counter gives every call a class name of its own (Annotated0, Annotated1 and so on),
        // so each declared class carries exactly one attribute and index 0 below is the one just
        // added.
        static int s_Count = 0;
        const std::string name = "Annotated" + std::to_string(s_Count++);
        managed::Class* annotated = managed::DeclareDerivedClass(managed::GetCoreImage(), "AttributeTests", name.c_str(), managed::GetCoreClass("System", "Object"));
        managed::ClassAddAttribute(annotated, attributeClass, arguments.begin(), int(arguments.size()));
        managed::Object* exception = nullptr;
        managed::Object* attribute = managed::AttributeCreateObject(managed::ClassGetAttribute(annotated, 0), &exception);
        // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a
        // value. After a failure the caller still receives the attribute pointer, so it needs its
        // own null check where it matters.
        EXPECT_EQ(nullptr, exception);
        return attribute;
    }
}

TEST(AttributesApi, AValidatedNameRefusesNullAndEmpty)
{
    // Each lambda wraps one constructor in the same signature and allocates a fresh attribute per
    // call, so nothing stored by one input carries over to the next.
    const std::function<void(managed::String*)> constructors[] = {
        [](managed::String* name) { BindingHeaderAttribute_ctor(NewAttribute<BindingHeaderAttribute>(), name); },
        [](managed::String* name) { BindingMethodAttribute_ctor(NewAttribute<BindingMethodAttribute>(), name); },
        [](managed::String* name) { BindingFreeFunctionAttribute_ctorName(NewAttribute<BindingFreeFunctionAttribute>(), name); },
        [](managed::String* name) { BindingPropertyAttribute_ctor(NewAttribute<BindingPropertyAttribute>(), name); },
        [](managed::String* name) { BindingNameAttribute_ctor(NewAttribute<BindingNameAttribute>(), name); },
        [](managed::String* name) { BindingTypeAttribute_ctorHeader(NewAttribute<BindingTypeAttribute>(), name); },
    };
    for (size_t i = 0; i < std::size(constructors); ++i)
    {
        // `rfind` with position 0 tests for a prefix: it gives 0 when the text starts with the
        // class name and leaves the message after it open. When nothing is raised the text is
        // empty, the result is npos and the check fails.
        EXPECT_EQ(0u, RaisedBy([&] { constructors[i](nullptr); }).rfind("System.ArgumentNullException: ", 0)) << i;
        EXPECT_EQ("System.ArgumentException: The name must not be empty.", RaisedBy([&] { constructors[i](managed::StringNew("")); })) << i;
        // An empty text from RaisedBy means that no managed exception was raised.
        EXPECT_EQ("", RaisedBy([&] { constructors[i](managed::StringNew("Runtime/Math/Vector3.h")); })) << i;
    }
}

TEST(AttributesApi, AFreeFunctionIsOption2AndTakesOption1FromItsArgument)
{
    // Two arguments select the form that takes a name and option1. No argument mentions option2,
    // so its true value below comes from the constructor itself.
    auto* attribute = static_cast<BindingFreeFunctionAttribute*>(
        Build(managed::ClassOf<BindingFreeFunctionAttribute>(), {"Coroutine::CleanupCoroutineGC", true}));
    ASSERT_NE(nullptr, attribute);
    EXPECT_EQ("Coroutine::CleanupCoroutineGC", Text(attribute->name));
    EXPECT_TRUE(attribute->option1);
    EXPECT_TRUE(attribute->option2);
    EXPECT_FALSE(attribute->option3);
    EXPECT_FALSE(attribute->option4);
    auto* named = static_cast<BindingFreeFunctionAttribute*>(Build(managed::ClassOf<BindingFreeFunctionAttribute>(), {"Scripting::DestroyObjectFromScripting"}));
    EXPECT_TRUE(named->option2);
    EXPECT_FALSE(named->option1);
    // The method attribute's two-option form sets option2, then option1.
    auto* method = static_cast<BindingMethodAttribute*>(Build(managed::ClassOf<BindingMethodAttribute>(), {"MaterialPropertyBlockScripting::Destroy", true, false}));
    // The two flags differ on purpose of the check: the first argument, true, must land in option2
    // and the second, false, in option1, so a swap would fail both lines.
    EXPECT_TRUE(method->option2);
    EXPECT_FALSE(method->option1);
    // Of the type attribute's one-argument forms, a text is the header and a number the option.
    auto* header = static_cast<BindingTypeAttribute*>(Build(managed::ClassOf<BindingTypeAttribute>(), {"Runtime/Geometry/AABB.h"}));
    EXPECT_EQ("Runtime/Geometry/AABB.h", Text(header->header));
    // The header form leaves the option at 0, which shows that the text was not taken for the
    // other one-argument form.
    EXPECT_EQ(0, header->codegenOption);
    auto* bone = static_cast<BindingTypeAttribute*>(Build(managed::ClassOf<BindingTypeAttribute>(), {1, "ScriptingSpriteBone"}));
    EXPECT_EQ(1, bone->codegenOption);
    EXPECT_EQ("ScriptingSpriteBone", Text(bone->structName));
    auto* condition = static_cast<BindingConditionAttribute*>(Build(managed::ClassOf<BindingConditionAttribute>(), {"PLATFORM_IPHONE"}));
    // Only the condition text was passed; `enabled` is set by the constructor.
    EXPECT_TRUE(condition->enabled);
}

TEST(AttributesApi, AResultTypeRulePrintsTheRulesText)
{
    // The rule arrives as the plain number 2, as attribute data holds it, and must print as the
    // name of that rule. ObjectToString goes through the runtime, while the second half of the
    // test calls the C++ function directly.
    auto* rule = static_cast<ResultTypeRuleAttribute*>(Build(managed::ClassOf<ResultTypeRuleAttribute>(), {2}));
    ASSERT_NE(nullptr, rule);
    EXPECT_EQ("ArrayOfTypeNamedByFirstArgument", Text(managed::ObjectToString(rule)));
    auto* direct = NewAttribute<ResultTypeRuleAttribute>();
    ResultTypeRuleAttribute_ctor(direct, ResultTypeRule::TypeOfFirstArgument);
    EXPECT_EQ("TypeOfFirstArgument", Text(ResultTypeRuleAttribute_ToString(direct)));
}

TEST(AttributesApi, AColorUsageHoldsItsPickerDefaults)
{
    // Only showAlpha is given, so the other five values are the constructor's own. All of them are
    // exactly representable as floats, which makes exact comparison valid.
    auto* usage = static_cast<ColorUsageAttribute*>(Build(managed::ClassOf<ColorUsageAttribute>(), {true}));
    ASSERT_NE(nullptr, usage);
    EXPECT_TRUE(usage->showAlpha);
    EXPECT_FALSE(usage->hdr);
    EXPECT_EQ(0.0f, usage->minBrightness);
    EXPECT_EQ(8.0f, usage->maxBrightness);
    EXPECT_EQ(0.125f, usage->minExposureValue);
    EXPECT_EQ(3.0f, usage->maxExposureValue);
    auto* hidden = NewAttribute<ColorUsageAttribute>();
    ColorUsageAttribute_ctor(hidden, false);
    EXPECT_FALSE(hidden->showAlpha);
    // A false showAlpha must not stop the constructor from filling in the rest.
    EXPECT_EQ(8.0f, hidden->maxBrightness);
}

TEST(AttributesApi, DefaultValuesCompareByTheirValues)
{
    // Makes a new attribute on each call, so two equal results are never the same object and the
    // comparisons below cannot pass by identity. A null argument gives a null value, not an empty
    // string.
    auto make = [](const char* value) {
        auto* attribute = NewAttribute<DefaultValueAttribute>();
        DefaultValueAttribute_ctor(attribute, value != nullptr ? managed::StringNew(value) : nullptr);
        return attribute;
    };
    EXPECT_TRUE(DefaultValueAttribute_Equals(make(nullptr), make(nullptr)));
    // Null is tried on both sides, because a null held value on the left cannot be asked to
    // compare itself.
    EXPECT_FALSE(DefaultValueAttribute_Equals(make(nullptr), make("3")));
    EXPECT_FALSE(DefaultValueAttribute_Equals(make("3"), make(nullptr)));
    EXPECT_TRUE(DefaultValueAttribute_Equals(make("3"), make("3")));
    EXPECT_FALSE(DefaultValueAttribute_Equals(make("3"), make("4")));
    // A bare string equal to the held value is still not equal to the attribute; the other object
    // must be a default value attribute too.
    EXPECT_FALSE(DefaultValueAttribute_Equals(make("3"), managed::StringNew("3")));
    EXPECT_FALSE(DefaultValueAttribute_Equals(make("3"), nullptr));
    // Equal objects must share a hash code, or hashed collections would miss them.
    EXPECT_EQ(DefaultValueAttribute_GetHashCode(make("3")), DefaultValueAttribute_GetHashCode(make("3")));
    // The virtual Equals reaches it as the collections call it.
    managed::Method* equals = managed::ClassGetMethodFromName(managed::ClassOf<DefaultValueAttribute>(), "Equals", 1);
    ASSERT_NE(nullptr, equals);
    // An argument of a reference type is passed as the object pointer itself. The result comes
    // back as a boxed bool, hence the unboxing below.
    void* args[] = {make(nullptr)};
    managed::Object* result = managed::RuntimeInvoke(equals, make(nullptr), args, nullptr);
    EXPECT_TRUE(*static_cast<bool*>(managed::ObjectUnbox(result)));
}

TEST(AttributesApi, TheMarkerAttributesAreAttributes)
{
    const std::pair<const char*, const char*> markers[] = {
        {"Velto.Collections", "ReadOnlyAttribute"},
        {"Velto.Collections.LowLevel.Unsafe", "NativeContainerSupportsDeferredConvertListToArray"},
        {"VeltoEngine", "ContextMenu"},
        {"VeltoEngine", "SerializePrivateVariables"},
    };
    for (const auto& [nameSpace, name] : markers)
    {
        managed::Class* klass = CoreModuleClass(nameSpace, name);
        // Stops the test at a missing class, since Build needs one to attach.
        ASSERT_NE(nullptr, klass) << name;
        EXPECT_NE(nullptr, Build(klass, {})) << name;
    }
}
