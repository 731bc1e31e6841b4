// The managed shader and material members' own code, with stand-ins for the engine calls: what
// scripts find by name, what the by-name and colour-array members pass on, and a missing engine.
#include <gtest/gtest.h>
#include <vector>

#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using coremoduletests::RaisedBy;

namespace shader_material_tests
{
    // Gives the same id for any name, so a 42 further on shows that the id came from the name
    // lookup and not from the caller.
    int32_t PropertyToIDStandIn(managed::String* name) { return name == nullptr ? -1 : 42; }

    // One recorded engine call. Only the array's pointer is kept, so a test can check that the
    // very same array was passed on, not an equal copy.
    struct ArrayCall
    {
        int32_t nameID;
        managed::Array* values;
        int32_t count;
    };
    std::vector<ArrayCall> g_ArrayCalls;
    void SetColorArrayStandIn(managed::Object*, int32_t nameID, managed::Array* values, int32_t count) { g_ArrayCalls.push_back({nameID, values, count}); }

    class ShaderMaterialApiTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            g_ArrayCalls.clear();
            managed::AddInternalCall("VeltoEngine.Shader::PropertyToID", reinterpret_cast<const void*>(&PropertyToIDStandIn));
            managed::AddInternalCall("VeltoEngine.Material::SetColorArrayImpl", reinterpret_cast<const void*>(&SetColorArrayStandIn));
        }
        void TearDown() override
        {
            // Leave no stand-in behind: the other tests see the calls as missing.
            managed::AddInternalCall("VeltoEngine.Shader::PropertyToID", nullptr);
            managed::AddInternalCall("VeltoEngine.Material::SetColorArrayImpl", nullptr);
        }
        // The object is allocated without running a Material constructor, so no engine call for
        // creating a material is needed.
        Material* NewMaterial() { return static_cast<Material*>(managed::ObjectNew(managed::ClassOf<Material>())); }
        static managed::Array* Colors(size_t length) { return managed::ArrayNew(managed::ClassOf<Color>(), length); }
    };
}
using namespace shader_material_tests;

TEST_F(ShaderMaterialApiTest, ScriptsFindTheClassesAndMembersByName)
{
    managed::Image* image = managed::ImageFromName("VeltoEngine.CoreModule.dll");
    ASSERT_NE(nullptr, image);
    for (const char* name : {"Shader", "Material"})
    {
        managed::Class* klass = managed::ClassFromName(image, "VeltoEngine", name);
        ASSERT_NE(nullptr, klass) << name;
        EXPECT_EQ(managed::ClassOf<Object>(), managed::ClassGetParent(klass)) << name;
    }
    managed::Class* material = managed::ClassOf<Material>();
    // Methods are looked up by name and parameter count, so SetColorArray is listed once for each
    // of its two counts.
    const std::pair<const char*, int> members[] = {{".ctor", 1}, {"GetTag", 2}, {"SetColorArray", 2}, {"SetColorArray", 3}, {"SetMatrix", 2},
                                                   {"get_mainTexture", 0}, {"set_mainTextureScale", 1}, {"GetTextureOffset", 1}};
    for (auto [name, count] : members)
        EXPECT_NE(nullptr, managed::ClassGetMethodFromName(material, name, count)) << name << "/" << count;
    EXPECT_NE(nullptr, managed::ClassGetMethodFromName(managed::ClassOf<Shader>(), "PropertyToID", 1));
    managed::Class* block = managed::ClassFromName(image, "VeltoEngine", "MaterialPropertyBlock");
    ASSERT_NE(nullptr, block);
    EXPECT_NE(nullptr, managed::ClassGetMethodFromName(block, "Dispose", 0));
    EXPECT_NE(nullptr, managed::ClassGetMethodFromName(block, "Finalize", 0));
}

TEST_F(ShaderMaterialApiTest, TheColorArrayMembersPassTheIdArrayAndCountOn)
{
    Material* material = NewMaterial();
    managed::Array* four = Colors(4);
    SetColorArrayStandIn(nullptr, 0, nullptr, 0);  // a marker: the refused calls below add nothing
    EXPECT_EQ("", RaisedBy([&] { Material_SetColorArray(material, 7, four, 3); }));
    EXPECT_EQ("", RaisedBy([&] { Material_SetColorArray(material, 7, four, -2); }));
    // Four colours asked of an array of three must raise before the engine is called, and so must
    // the empty array in the next case.
    EXPECT_NE("", RaisedBy([&] { Material_SetColorArray(material, 7, Colors(3), 4); }));
    EXPECT_NE("", RaisedBy([&] { Material_SetColorArray(material, 7, Colors(0), 0); }));
    EXPECT_EQ("", RaisedBy([&] { Material_SetColorArray(material, managed::StringNew("_Palette"), four); }));
    // The marker is entry 0, the counts 3 and -2 are entries 1 and 2, and the call by name is
    // entry 3. A refused call that still got through would make the size more than 4. This check
    // is fatal because the lines below index into the vector.
    ASSERT_EQ(4u, g_ArrayCalls.size());
    EXPECT_EQ(3, g_ArrayCalls[1].count);
    EXPECT_EQ(-2, g_ArrayCalls[2].count) << "the count is the engine's to check";
    EXPECT_EQ(7, g_ArrayCalls[1].nameID);
    EXPECT_EQ(42, g_ArrayCalls[3].nameID) << "by name: the property's id";
    EXPECT_EQ(4, g_ArrayCalls[3].count) << "by name: the whole array";
    EXPECT_EQ(four, g_ArrayCalls[3].values);
}

TEST_F(ShaderMaterialApiTest, WithoutTheEngineAMemberNamesItsFullBinding)
{
    EXPECT_EQ("System.MissingMethodException: VeltoEngine.Material::GetFloatImpl(System.Int32)",
              RaisedBy([&] { (void)Material_GetFloat(NewMaterial(), managed::StringNew("_Glossiness")); }));
    EXPECT_EQ("System.MissingMethodException: VeltoEngine.Shader::Find(System.String)", RaisedBy([] { (void)Shader_Find(managed::StringNew("Any")); }));
}
