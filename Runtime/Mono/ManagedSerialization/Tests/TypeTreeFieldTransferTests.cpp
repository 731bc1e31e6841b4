/*
 * Checks the type tree that GenerateFieldTree produces for a managed object's script fields: node
 * types, meta flags, nesting and the type names of object references. Both tests create an
 * instance with ObjectNew, let the helper fill an empty TypeTree from it, and then look nodes up
 * by dotted path from the root. The first test compares a table of expected nodes with the shared
 * fixture class; the second declares classes of its own to exercise a very long class name.
 */
#include <gtest/gtest.h>
#include <string>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/ManagedSerialization/Tests/FieldTestSupport.h"
#include "Runtime/Mono/ManagedSerialization/Tests/ScriptFieldFixtures.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
    const field_fixtures::Classes& TreeClasses() { return field_fixtures::GetClasses(); }

    struct ExpectedNode
    {
        const char* path;
        const char* type;
        uint32_t metaFlags;  // the bits that must be set
    };

    class TypeTreeFieldTransferTest : public ScriptComponentTest
    {
    protected:
        TypeTreeFieldTransferTest() : ScriptComponentTest({field_fixtures::kFieldScriptsAssembly}) {}
    };

    TEST_F(TypeTreeFieldTransferTest, FieldNodesCarryTheirTypeNamesAndFlags)
    {
        TypeTree tree;
        field_fixtures::GenerateFieldTree(tree, managed::ObjectNew(TreeClasses().allFields));
        const TypeTreeIterator root = tree.Root();
        const ExpectedNode expected[] = {
            {"i32", "int", 0},
            {"flag", "UInt8", 0x100 | kMetaFlagAlignBytes},
            {"single", "float", 0},
            {"text", "string", 0},
            {"text.Array", "Array", 0},
            {"position", "Vector3f", 0x200000},
            {"position.z", "float", 0},
            {"byteValue", "UInt8", kMetaFlagAlignBytes},
            {"shortValue", "SInt16", kMetaFlagAlignBytes},
            {"character", "UInt16", 0x2000000},
            {"matrix", "Matrix4x4f", 0},
            {"matrix.e12", "float", 0},
            {"color", "ColorRGBA", 0},
            {"color.rgba", "unsigned int", 1},
            {"ulongValue", "UInt64", 0},
            {"numbers", "vector", 0},
            {"numbers.Array", "Array", 0},
            {"numbers.Array.data", "int", 0},
            {"list", "vector", 0},
            {"words.Array.data", "string", 0},
            {"inner", "Inner", 0},
            {"inner.label", "string", 0},
            {"pair.b", "float", 0},
            {"inners", "Inner", 0},
            {"inners.Array.data", "Inner", 0},
            {"inners.Array.data.number", "int", 0},
            {"target", "PPtr<$Component>", 0},
            {"target.m_FileID", "int", 0x800001},
            {"target.m_PathID", "SInt64", 0x800001},
            {"buddies", "vector", 0},
            {"buddies.Array.data", "PPtr<$Filtered>", 0},
        };
        for (const ExpectedNode& node : expected)
        {
            // The path is resolved from the root each time, so a row may name a nested node
            // without its parent having a row: "pair.b" is looked up although "pair" is not
            // listed. The null check must stay an ASSERT, because the next lines read the node.
            const TypeTreeIterator found = root.FindChild(node.path);
            ASSERT_FALSE(found.IsNull()) << node.path;
            EXPECT_STREQ(node.type, found.Type()) << node.path;
            // The node's flags are masked with the expected bits before comparing, so extra bits
            // are tolerated and a row with 0 checks no flags at all. For "color.rgba" the mask is
            // 1: a node with flags 0x8001 would pass, one with 0x8000 would not.
            EXPECT_EQ(node.metaFlags, found.GetNode().m_MetaFlag & node.metaFlags) << node.path;
        }
        EXPECT_EQ(0u, root.FindChild("byteValue").GetNode().m_MetaFlag & 0x100u);  // a byte is no bool
        EXPECT_EQ(2, root.FindChild("color").GetNode().m_Version);
        // The element is described once, whatever the array holds.
        EXPECT_TRUE(root.FindChild("inners.Array.data").Next().IsNull());
    }

    TEST_F(TypeTreeFieldTransferTest, AReferenceToAClassWithAVeryLongNameKeepsTheWholeName)
    {
        // With 200 letters the expected type name is "PPtr<$" (6) + 200 + ">" (1) = 207
        // characters, so a name cut off at any shorter length fails the comparison.
        const std::string longName(200, 'L');
        // Declared once per process: a repeated run finds the classes there already.
        static managed::Class* const holder = [&longName] {
            // The lambda runs while the static is being initialised, on the first pass only.
            // Capturing longName by reference is fine for that reason: nothing keeps the reference
            // once the initialiser returns.
            managed::Image* image = managed::ImageFromName("FieldScripts.dll");
            managed::Class* component = managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "Component");
            auto target = managed::DeclareDerivedClass(image, "Fields", longName.c_str(), component);
            auto script = managed::DeclareDerivedClass(image, "Fields", "LongReferenceHolder",
                                                       managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "MonoBehaviour"));
            script.FieldAt("reference", managed::TypeRef{target.Get()});
            return script.Get();
        }();
        TypeTree tree;
        field_fixtures::GenerateFieldTree(tree, managed::ObjectNew(holder));
        const TypeTreeIterator node = tree.Root().FindChild("reference");
        ASSERT_FALSE(node.IsNull());
        EXPECT_EQ("PPtr<$" + longName + ">", std::string(node.Type()));
    }
}
