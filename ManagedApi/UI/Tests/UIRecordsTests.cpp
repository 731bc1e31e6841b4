// The toolkit's records: the colour and float tweens' values, the colour block's defaults and
// equality, the animation triggers' default names and the property setters.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/UI/ColorBlock.h"
#include "ManagedApi/UI/SetPropertyUtility.h"
#include "ManagedApi/UI/Tests/UIToolkitTestSupport.h"
#include "ManagedApi/UI/UITweens.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using namespace VeltoEngine::UI;
using namespace uitoolkit_tests;

namespace
{
    // Compares within a few units in the last place, because interpolated channels such as 0.2 +
    // 0.8 * 0.5 need not come out as exactly the nearest float to 0.6.
    void ExpectColor(const Color& expected, const Color& actual)
    {
        EXPECT_FLOAT_EQ(expected.r, actual.r);
        EXPECT_FLOAT_EQ(expected.g, actual.g);
        EXPECT_FLOAT_EQ(expected.b, actual.b);
        EXPECT_FLOAT_EQ(expected.a, actual.a);
    }

    // Looks the class up by name in the toolkit's image, so the tests reach the managed
    // declarations and not just the C++ functions behind them.
    managed::Class* UIClass(const char* name) { return managed::ClassFromName(managed::ImageFromName("VeltoEngine.UI.dll"), "VeltoEngine.UI", name); }
}

TEST(UIToolkitTweenTest, ColourTweensMoveTheChannelsOfTheirMode)
{
    struct Case
    {
        ColorTweenMode mode;
        float percentage;
        Color expected;
    };
    // Red, blue and alpha differ between start and target, so a channel that moves in the wrong
    // mode shows. Green is 0 in both.
    const Color start{1, 0, 0, 0.2f};
    const Color target{0, 0, 1, 1};
    // Channels outside the mode keep the start's value. Halfway in RGB mode, red goes from 1 to
    // 0.5 and blue from 0 to 0.5 while alpha stays at 0.2; in Alpha mode only alpha moves, to 0.2
    // + 0.8 * 0.5 = 0.6. Percentages outside 0 to 1 are clamped, so 1.5 gives the target and -0.5
    // the start, again only in the mode's channels.
    const Case cases[] = {
        {ColorTweenMode::RGB, 0.5f, {0.5f, 0, 0.5f, 0.2f}},
        {ColorTweenMode::Alpha, 0.5f, {1, 0, 0, 0.6f}},
        {ColorTweenMode::All, 0.5f, {0.5f, 0, 0.5f, 0.6f}},
        {ColorTweenMode::All, 1.5f, target},
        {ColorTweenMode::All, -0.5f, start},
        {ColorTweenMode::RGB, 1.5f, {0, 0, 1, 0.2f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.percentage);
        // The tween starts without a target event; adding the listener on the next line supplies
        // it.
        ColorTween tween{nullptr, start, target, c.mode, 1.0f, false};
        ColorTween_AddOnChangedCallback(&tween, ColorListener());
        // The received colours pile up across the cases, and the size check below expects just the
        // one from this call.
        ReceivedColors().clear();
        // Through the record's managed member, whose receiver is the unboxed value.
        float percentage = c.percentage;
        // A float argument is passed by address, which is why the percentage is copied out of the
        // const case first.
        void* args[] = {&percentage};
        managed::Object* exception = nullptr;
        (void)managed::RuntimeInvoke(MethodOf(UIClass("ColorTween"), "TweenValue", 1), &tween, args, &exception);
        ASSERT_EQ(nullptr, exception);
        ASSERT_EQ(1u, ReceivedColors().size());
        ExpectColor(c.expected, ReceivedColors()[0]);
    }
}

TEST(UIToolkitTweenTest, FloatTweensClampTheirPercentageAndNeedATarget)
{
    FloatTween tween{nullptr, 2.0f, 4.0f, 1.0f, false};
    // A tween has no valid target until a listener has been added.
    EXPECT_FALSE(FloatTween_ValidTarget(&tween));
    FloatTween_TweenValue(&tween, 0.5f);  // no target: nothing is called
    EXPECT_TRUE(ReceivedFloats().empty());
    FloatTween_AddOnChangedCallback(&tween, FloatListener());
    // Remembered so that the second registration can be shown to join the existing event.
    // Replacing the event would lose the first listener.
    Events::VeltoEvent1* target = tween.m_Target;
    FloatTween_AddOnChangedCallback(&tween, FloatListener());
    EXPECT_EQ(target, tween.m_Target) << "the target event is made once";
    // From 2 to 4, a quarter gives 2 + 2 * 0.25 = 2.5. The other two percentages are clamped to 1
    // and 0 and give the ends, 4 and 2.
    for (float percentage : {0.25f, 1.5f, -0.5f})
        FloatTween_TweenValue(&tween, percentage);
    // Two listeners: each value twice.
    EXPECT_EQ((std::vector<float>{2.5f, 2.5f, 4.0f, 4.0f, 2.0f, 2.0f}), ReceivedFloats());
}

TEST(UIToolkitColorBlockTest, TheDefaultBlockAndItsEquality)
{
    const ColorBlock block = ColorBlock_get_defaultColorBlock();
    ExpectColor({1, 1, 1, 1}, block.m_NormalColor);
    ExpectColor({0.9607843f, 0.9607843f, 0.9607843f, 1}, block.m_HighlightedColor);
    ExpectColor({0.7843137f, 0.7843137f, 0.7843137f, 1}, block.m_PressedColor);
    ExpectColor({0.7843137f, 0.7843137f, 0.7843137f, 0.5019608f}, block.m_DisabledColor);
    // The multiplier and the fade duration are compared exactly, unlike the colours above.
    EXPECT_EQ(1.0f, block.m_ColorMultiplier);
    EXPECT_EQ(0.1f, block.m_FadeDuration);

    struct Case
    {
        const char* name;
        void (*change)(ColorBlock& block);
        bool equal;
    };
    // Colours are compared with a tolerance, the two plain floats exactly. Adding 1e-6 to a
    // channel really changes the stored float, yet the blocks still count as equal, while 1e-3
    // makes them differ. For the fade duration the smallest possible step, the next float towards
    // 1, is already a difference.
    const Case cases[] = {
        {"a colour below the epsilon", [](ColorBlock& b) { b.m_PressedColor.g += 1e-6f; }, true},
        {"a colour above the epsilon", [](ColorBlock& b) { b.m_DisabledColor.a += 1e-3f; }, false},
        {"the fade by any amount", [](ColorBlock& b) { b.m_FadeDuration = std::nextafter(b.m_FadeDuration, 1.0f); }, false},
        {"the multiplier", [](ColorBlock& b) { b.m_ColorMultiplier = 2.0f; }, false},
    };
    managed::Method* equality = MethodOf(UIClass("ColorBlock"), "op_Equality", 2);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ColorBlock other = block;
        c.change(other);
        // The arguments need non-const addresses, and the setter at the end of the loop writes
        // into this copy, so the default block itself stays as it was for the next case.
        ColorBlock left = block;
        void* args[] = {&left, &other};
        managed::Object* result = managed::RuntimeInvoke(equality, nullptr, args, nullptr);
        ASSERT_NE(nullptr, result);
        // The operator returns its bool boxed, so the result has to be unboxed before it is read.
        EXPECT_EQ(c.equal, *static_cast<bool*>(managed::ObjectUnbox(result)));
        // The setter returns true when it stored a change, so for equal blocks it must return
        // false. It runs after the operator because it overwrites the left block when the two
        // differ.
        EXPECT_EQ(c.equal, SetPropertyUtility_SetStruct(left, other) == false);
    }

    // The setter never clamps the multiplier.
    ColorBlock changed = block;
    float seven = 7.0f;
    void* args[] = {&seven};
    (void)managed::RuntimeInvoke(MethodOf(UIClass("ColorBlock"), "set_colorMultiplier", 1), &changed, args, nullptr);
    // The receiver of both calls is the address of the same record, so the getter reads what the
    // setter wrote in place.
    managed::Object* read = managed::RuntimeInvoke(MethodOf(UIClass("ColorBlock"), "get_colorMultiplier", 0), &changed, nullptr, nullptr);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(7.0f, *static_cast<float*>(managed::ObjectUnbox(read)));
}

TEST(UIToolkitColorBlockTest, AnimationTriggersStartWithFourDistinctNames)
{
    managed::Object* exception = nullptr;
    // The default names are set by the constructor, so the object has to be constructed and not
    // merely allocated.
    auto* triggers = static_cast<AnimationTriggers*>(managed::ObjectNewAndConstruct(UIClass("AnimationTriggers"), &exception));
    ASSERT_NE(nullptr, triggers);
    const std::string names[] = {Text(triggers->m_NormalTrigger), Text(triggers->m_HighlightedTrigger), Text(triggers->m_PressedTrigger),
                                 Text(triggers->m_DisabledTrigger)};
    EXPECT_EQ("Normal", names[0]);
    EXPECT_EQ("Highlighted", names[1]);
    EXPECT_EQ("Pressed", names[2]);
    EXPECT_EQ("Disabled", names[3]);
}

TEST(UIToolkitSetPropertyTest, SettersStoreOnlyAChange)
{
    float value = 1.0f;
    // The result tells the caller whether anything changed, so a property can skip its follow-up
    // work when the same value is set again.
    EXPECT_FALSE(SetPropertyUtility_SetStruct(value, 1.0f));
    EXPECT_TRUE(SetPropertyUtility_SetStruct(value, 2.0f));
    EXPECT_EQ(2.0f, value);
    float nan = std::nanf("");
    // NaN over 2 is a change, but NaN over NaN is not, although C++'s == calls two NaNs unequal.
    // With a plain == a property holding NaN would report a change each time it was set.
    EXPECT_TRUE(SetPropertyUtility_SetStruct(value, nan));
    EXPECT_FALSE(SetPropertyUtility_SetStruct(value, nan)) << "NaN equals NaN";

    // Through the managed overload, the field passed by reference.
    int32_t field = 3, same = 3, other = 4;
    managed::Method* setInt = nullptr;
    managed::Class* setters = UIClass("SetPropertyUtility");
    // Name and parameter count cannot tell the SetStruct methods apart, so the search goes by the
    // type of the second parameter, the new value. The type is read only for methods of that name,
    // because the name is tested first.
    for (int i = 0; i < managed::ClassGetMethodCount(setters); ++i)
    {
        managed::Method* method = managed::ClassGetMethod(setters, i);
        if (std::string(managed::MethodGetName(method)) == "SetStruct" && managed::ClassFromType(managed::MethodGetParamType(method, 1)) == managed::ClassOf<int32_t>())
            setInt = method;
    }
    ASSERT_NE(nullptr, setInt);
    // The first address is the reference parameter that the setter may write through, the second
    // merely carries the int argument.
    void* sameArgs[] = {&field, &same};
    EXPECT_FALSE(*static_cast<bool*>(managed::ObjectUnbox(managed::RuntimeInvoke(setInt, nullptr, sameArgs, nullptr))));
    void* otherArgs[] = {&field, &other};
    EXPECT_TRUE(*static_cast<bool*>(managed::ObjectUnbox(managed::RuntimeInvoke(setInt, nullptr, otherArgs, nullptr))));
    // The store has reached the caller's variable, not a copy of it.
    EXPECT_EQ(4, field);

    // References: null over null and a destroyed engine object (its native object gone) over null
    // are no change; a different value is stored.
    VeltoEngine::Object* destroyed = static_cast<VeltoEngine::Object*>(managed::ObjectNew(managed::ClassOf<VeltoEngine::Component>()));
    VeltoEngine::Object* live = static_cast<VeltoEngine::Object*>(managed::ObjectNew(managed::ClassOf<VeltoEngine::Component>()));
    // The non-null pointer is what tells this object from the destroyed one, which is left as
    // allocated. The address of a local variable is enough here.
    live->m_CachedPtr = &field;
    managed::Method* setClass = MethodOf(setters, "SetClass", 2);
    struct Case
    {
        const char* name;
        managed::Object* current;
        managed::Object* value;
        bool changed;
    };
    managed::String* text = managed::StringNew("a");
    // Null over a destroyed object counts as no change even though the slot holds a non-null
    // reference. Strings are compared by their text, so a second "a" is no change although it was
    // made separately.
    const Case cases[] = {
        {"null over null", nullptr, nullptr, false},
        {"null over a destroyed object", destroyed, nullptr, false},
        {"a live object over null", nullptr, live, true},
        {"null over a live object", live, nullptr, true},
        {"the same object", live, live, false},
        {"an equal string", text, managed::StringNew("a"), false},
        {"another string", text, managed::StringNew("b"), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The setter takes the slot by reference, so it works on a copy and the table keeps its
        // values.
        managed::Object* slot = c.current;
        EXPECT_EQ(c.changed, SetPropertyUtility_SetClass(slot, c.value));
        // Without a change the slot keeps its old reference: the destroyed object is not replaced
        // by null, nor the first "a" by the second.
        EXPECT_EQ(c.changed ? c.value : c.current, slot);
        managed::Object* managedSlot = c.current;
        // The field goes in as the address of the variable holding the reference, the new value as
        // the object pointer itself.
        void* args[] = {&managedSlot, c.value};
        managed::Object* result = managed::RuntimeInvoke(setClass, nullptr, args, nullptr);
        ASSERT_NE(nullptr, result);
        EXPECT_EQ(c.changed, *static_cast<bool*>(managed::ObjectUnbox(result)));
        // The C++ function and the managed method must leave the same reference behind.
        EXPECT_EQ(slot, managedSlot);
    }
}

// The toolkit's obsolete members carry their messages, and the vertex-list fill is marked as an
// error: the attribute objects built from them answer the message and the error flag.
TEST(UIToolkitObsoleteTest, ObsoleteMembersCarryTheirMessageAndSeverity)
{
    managed::Class* obsolete = managed::GetCoreClass("System", "ObsoleteAttribute");
    managed::Method* getMessage = managed::ClassGetMethodFromName(obsolete, "get_Message", 0);
    managed::Method* getIsError = managed::ClassGetMethodFromName(obsolete, "get_IsError", 0);
    ASSERT_NE(getMessage, nullptr);
    ASSERT_NE(getIsError, nullptr);
    struct Expected
    {
        const char* klass;
        const char* method;
        const char* message;
        bool error;
    };
    // The first entry is the only one marked as an error; the other two are warnings. The second
    // one's message points to an overload of the same name, which must not carry the attribute
    // itself.
    const Expected expected[] = {
        {"Graphic", "OnFillVertexList", "Use OnPopulateMesh instead.", true},
        {"Graphic", "OnPopulateMesh", "Use OnPopulateMesh(VertexHelper vh) instead.", false},
        {"InputField", "get_onValueChange", "onValueChange has been renamed to onValueChanged", false},
    };
    for (const Expected& entry : expected)
    {
        SCOPED_TRACE(entry.method);
        managed::Class* klass = UIClass(entry.klass);
        ASSERT_NE(klass, nullptr);
        int found = 0;
        // Walks the methods instead of asking for one by name, because a lookup by name could
        // return an overload without the attribute.
        for (int i = 0; i < managed::ClassGetMethodCount(klass); ++i)
        {
            managed::Method* method = managed::ClassGetMethod(klass, i);
            // Both conditions are needed: the name alone also matches the overload that is still
            // in use.
            if (std::string(managed::MethodGetName(method)) != entry.method || !managed::MethodHasAttribute(method, obsolete))
                continue;
            ++found;
            managed::Attribute* attribute = nullptr;
            // A method can carry several attributes, so the one to build is picked by its class.
            for (int a = 0; a < managed::MethodGetAttributeCount(method); ++a)
                if (managed::AttributeGetClass(managed::MethodGetAttribute(method, a)) == obsolete)
                    attribute = managed::MethodGetAttribute(method, a);
            managed::Object* exception = nullptr;
            // The message and the flag are read from a real attribute object, so the stored
            // constructor arguments are tested as well.
            managed::Object* object = managed::AttributeCreateObject(attribute, &exception);
            ASSERT_NE(object, nullptr);
            ASSERT_EQ(exception, nullptr);
            auto* message = reinterpret_cast<managed::String*>(managed::RuntimeInvoke(getMessage, object, nullptr, &exception));
            char* text = managed::StringToUtf8(message);
            // A failed expectation does not leave the function, so the text is still freed on the
            // next line.
            EXPECT_STREQ(text, entry.message);
            managed::FreeText(text);
            managed::Object* isError = managed::RuntimeInvoke(getIsError, object, nullptr, &exception);
            ASSERT_NE(isError, nullptr);
            EXPECT_EQ(*static_cast<bool*>(managed::ObjectUnbox(isError)), entry.error);
        }
        // Exactly one: zero would mean that the attribute is missing, two that an overload was
        // marked by mistake.
        EXPECT_EQ(found, 1);
    }
}
