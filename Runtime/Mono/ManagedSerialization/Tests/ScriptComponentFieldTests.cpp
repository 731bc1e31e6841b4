/*
 * Takes a script component through writing, reading, copying and type-tree generation, and checks
 * that its script's fields travel with the component's own. Each test gets a managed instance from
 * a component, writes to it through a C++ class of the same layout, then compares what a second
 * component or a generated tree holds. The classes come from the shared field fixtures, whose
 * assembly the test fixture names so that it is loaded before a test body runs.
 */
#include <gtest/gtest.h>

#include "Runtime/Misc/AnimationModuleInterface.h"

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/ManagedSerialization/Tests/ScriptFieldFixtures.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Serialize/ObjectCopy.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"

namespace
{
    const field_fixtures::Classes& ComponentClasses() { return field_fixtures::GetClasses(); }

    // The field scripts' assembly is one of the loaded ones, so their script assets find them.
    class ScriptComponentFieldTest : public ScriptComponentTest
    {
    protected:
        ScriptComponentFieldTest() : ScriptComponentTest({field_fixtures::kFieldScriptsAssembly}) {}
    };

    TEST_F(ScriptComponentFieldTest, AStreamedScriptComponentCarriesItsScriptsFields)
    {
        MonoScript* script = CreateMonoScriptForClass(ComponentClasses().allFields);
        MonoBehaviour* source = CreateObjectOfType<MonoBehaviour>();
        source->SetScript(script->GetInstanceID());
        // The managed instance is viewed as the C++ class it was declared from, so the cast holds
        // only for a component whose script is of that class.
        auto* fields = reinterpret_cast<field_fixtures::AllFields*>(source->GetInstance());
        ASSERT_NE(nullptr, fields);
        fields->i32 = 31;
        fields->text = managed::StringNew("stored");
        fields->position = {4.f, 5.f, 6.f};
        dynamic_array<uint8_t> data;
        WriteObjectToVector(*source, data);

        // This component gets no script by hand: the reference to it and the field values both
        // have to come from the data.
        MonoBehaviour* read = CreateObjectOfType<MonoBehaviour>();
        ReadObjectFromVector(*read, data);
        auto* back = reinterpret_cast<field_fixtures::AllFields*>(read->GetInstance());
        ASSERT_EQ(script->GetInstanceID(), read->GetScriptInstanceID());
        ASSERT_NE(nullptr, back);
        EXPECT_NE(fields, back);
        EXPECT_EQ(script->GetInstanceID(), read->GetScriptInstanceID());
        EXPECT_EQ(31, back->i32);
        EXPECT_EQ(5.f, back->position.y);
        // The conversion returns text that the caller owns, hence the FreeText after the
        // comparison.
        char* text = managed::StringToUtf8(back->text);
        EXPECT_STREQ("stored", text);
        managed::FreeText(text);

        // A serialized copy onto a component of the same script copies the fields (their type trees match).
        MonoBehaviour* copy = CreateObjectOfType<MonoBehaviour>();
        copy->SetScript(script->GetInstanceID());
        CopySerialized(*source, *copy);
        auto* copied = reinterpret_cast<field_fixtures::AllFields*>(copy->GetInstance());
        ASSERT_NE(nullptr, copied);
        EXPECT_EQ(31, copied->i32);
    }

    TEST_F(ScriptComponentFieldTest, AScriptComponentsTypeTreeHoldsItsScriptsFieldsAfterItsOwn)
    {
        MonoBehaviour* behaviour = AddScript(nullptr, ComponentClasses().filtered);
        TypeTree tree;
        GenerateTypeTree(*behaviour, tree, 0);
        const TypeTreeIterator root = tree.Root();
        EXPECT_FALSE(root.FindChild("m_Script").IsNull());
        EXPECT_FALSE(root.FindChild("kept").IsNull());
        EXPECT_TRUE(root.FindChild("hidden").IsNull());
        // Three steps past "m_Name" pass "visible" and "kept" and land on "shown". Had a filtered
        // field such as "hidden" or "constant" been let in, the third step would stop earlier in
        // the list.
        EXPECT_STREQ("shown", root.FindChild("m_Name").Next().Next().Next().Name());
    }

    TEST_F(ScriptComponentFieldTest, TheAnimatedEnabledSwitchIsStoredBeforeTheScriptAndItsFields)
    {
        const AnimationBindingRecord& record = RegisteredAnimationBinding();
        ASSERT_NE(nullptr, record.binding);
        GenericPropertyBindingRecord binding;
        ASSERT_TRUE(record.binding->GenerateBinding("m_Enabled", false, binding));

        MonoScript* script = CreateMonoScriptForClass(ComponentClasses().allFields);
        MonoBehaviour* source = AddScript(NewGameObject("Animated"), ComponentClasses().allFields);
        source->SetScript(script->GetInstanceID());
        // Fetched after SetScript, so the pointer belongs to the instance the component holds once
        // its script asset is assigned.
        auto* fields = reinterpret_cast<field_fixtures::AllFields*>(source->GetInstance());
        ASSERT_NE(nullptr, fields);
        fields->i32 = 5;
        BoundCurve bound;
        bound.targetObject = source;
        record.binding->SetFloatValue(bound, 0.0005f);  // inside a thousandth: off
        ASSERT_FALSE(source->GetEnabled());

        // The switch the binding animates is the stored "m_Enabled", before the script and its fields.
        TypeTree tree;
        GenerateTypeTree(*source, tree, 0);
        // Compared with consecutive siblings from the root's first child, so an extra or swapped
        // field among the first five fails, not just a missing one.
        const char* const order[] = {"m_GameObject", "m_Enabled", "m_Script", "m_Name", "i32"};
        TypeTreeIterator node = tree.Root().Children();
        for (const char* name : order)
        {
            ASSERT_FALSE(node.IsNull()) << name;
            EXPECT_STREQ(name, node.Name());
            node = node.Next();
        }
        const TypeTreeIterator enabled = tree.Root().FindChild("m_Enabled");
        EXPECT_STREQ("UInt8", enabled.Type());
        // The switch takes one byte; the flag pads the data after it, so the script reference that
        // follows starts aligned.
        EXPECT_NE(0u, enabled.GetNode().m_MetaFlag & kMetaFlagAlignBytes);

        dynamic_array<uint8_t> data;
        WriteObjectToVector(*source, data);
        MonoBehaviour* read = CreateObjectOfType<MonoBehaviour>();
        ReadObjectFromVector(*read, data);
        EXPECT_FALSE(read->GetEnabled());
        BoundCurve readBound;
        readBound.targetObject = read;
        // Exactly zero, not the 0.0005 set above: the component keeps a switch, not the animated
        // number.
        EXPECT_EQ(0.0f, record.binding->GetFloatValue(readBound));
        auto* back = reinterpret_cast<field_fixtures::AllFields*>(read->GetInstance());
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(5, back->i32);
    }
}
