// The managed Shader, Material and MaterialPropertyBlock over the engine's material calls: by-name
// members reach the same values as their by-id twins, the colour-array checks, construction and
// copies, tags, and the property block's single release.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"

namespace ve = VeltoEngine;

namespace material_api
{
    managed::String* Text(const char* text) { return managed::StringNew(text); }

    std::vector<int32_t> g_TagSubShaderOnly;
    std::string g_TagDefault;
    // Installed as an untyped address, so nothing checks that these parameters match the call it
    // replaces. It records the flag and the default, and answers with a fixed text that an
    // untagged shader would not give.
    ScriptingStringPtr TagDouble(ScriptingObjectPtr, ScriptingStringPtr, int32_t currentSubShaderOnly, ScriptingStringPtr defaultValue)
    {
        g_TagSubShaderOnly.push_back(currentSubShaderOnly);
        g_TagDefault = NativeText(defaultValue);
        return ScriptingStringNew("Opaque");
    }

    std::vector<void*> g_DestroyedBlocks;
    // Only notes the address and releases nothing, so a test can pass a pointer to a local
    // variable and count the releases.
    void DestroyBlockDouble(void* block) { g_DestroyedBlocks.push_back(block); }
}
using material_api::Text;

// Gives each test one shader and keeps the engine materials it makes. A material constructed
// outside NewMaterial has to be added to the list by hand, or tear-down will not delete it.
class MaterialApiTest : public ExportCallTest
{
protected:
    void SetUp() override
    {
        ExportCallTest::SetUp();
        shaderObject = CreateObjectOfType<Shader>();
        // The shader is made in code and not loaded, so the step that follows loading is called by
        // hand before scripts get a handle to it.
        shaderObject->AwakeAfterLoad(kDidLoadFromDisk);
        shader = Wrap<ve::Shader>(shaderObject);
    }
    void TearDown() override
    {
        // The materials go before the shader they were made from, and the base tear-down comes
        // last, once the engine objects of this class are gone.
        for (Material* material : created)
            DeleteEngineObject(material);
        DeleteEngineObject(shaderObject);
        ExportCallTest::TearDown();
    }
    // new Material(shader) from a script.
    ve::Material* NewMaterial()
    {
        auto* material = static_cast<ve::Material*>(managed::ObjectNew(managed::ClassOf<ve::Material>()));
        ve::Material_ctor(material, shader);
        // The engine pointer is stored, not the managed object, because tear-down deletes the
        // engine side.
        created.push_back(static_cast<Material*>(material->m_CachedPtr));
        return material;
    }

    Shader* shaderObject = nullptr;
    ve::Shader* shader = nullptr;
    std::vector<Material*> created;
};

TEST_F(MaterialApiTest, PropertyIdsAreStablePerNameAndAnUnknownShaderIsNull)
{
    const int32_t gloss = ve::Shader_PropertyToID(Text("_Glossiness"));
    EXPECT_EQ(gloss, ve::Shader_PropertyToID(Text("_Glossiness")));
    // The managed call and the engine's own lookup must share one name table, or values set from
    // one side would not be found from the other.
    EXPECT_EQ(gloss, ShaderPropertyNameToID("_Glossiness"));
    EXPECT_NE(gloss, ve::Shader_PropertyToID(Text("_Metallic")));
    // A null name gives -1 and raises nothing.
    EXPECT_EQ(-1, ve::Shader_PropertyToID(nullptr));
    EXPECT_EQ(nullptr, ve::Shader_Find(Text("No/Such/Shader")));
}

TEST_F(MaterialApiTest, ValuesSetByNameReadBackThroughTheirStoredForms)
{
    ve::Material* material = NewMaterial();
    ASSERT_NE(nullptr, material->m_CachedPtr);
    EXPECT_EQ(managed::ClassOf<ve::Material>(), managed::ObjectGetClass(material));
    EXPECT_EQ(shader, ve::Material_get_shader(material));

    // Integers are kept as floats; vectors as colours; by name and by id reach one value.
    ve::Material_SetInt(material, Text("_Stencil"), 7);
    EXPECT_EQ(7.0f, ve::Material_GetFloat(material, Text("_Stencil")));
    // Written by id and read back by name. The value 2.5 also shows that a property first set as
    // an integer takes a fraction.
    ve::Material_SetFloat(material, ve::Shader_PropertyToID(Text("_Stencil")), 2.5f);
    EXPECT_EQ(2.5f, ve::Material_GetFloat(material, Text("_Stencil")));
    EXPECT_TRUE(ve::Material_HasProperty(material, Text("_Stencil")));
    // Setting a value is enough to make the property exist on the material; a name that was never
    // set answers false.
    EXPECT_FALSE(ve::Material_HasProperty(material, Text("_NeverSet")));

    ve::Material_SetVector(material, Text("_Tint"), ve::Vector4{1, 2, 3, 4});
    // The vector's x, y, z and w come back as r, g, b and a in that order, and values above 1 are
    // not clamped.
    const ve::Color tint = ve::Material_GetColor(material, Text("_Tint"));
    EXPECT_EQ(1.0f, tint.r);
    EXPECT_EQ(2.0f, tint.g);
    EXPECT_EQ(3.0f, tint.b);
    EXPECT_EQ(4.0f, tint.a);

    // Scale and offset of one texture property are kept apart.
    ve::Material_SetTextureScale(material, Text("_DetailTex"), ve::Vector2{2, 3});
    // Set after the scale, so an offset stored over the scale would show in the scale read below.
    ve::Material_SetTextureOffset(material, Text("_DetailTex"), ve::Vector2{0.5f, 0.25f});
    const ve::Vector2 scale = ve::Material_GetTextureScale(material, Text("_DetailTex"));
    const ve::Vector2 offset = ve::Material_GetTextureOffset(material, ve::Shader_PropertyToID(Text("_DetailTex")));
    EXPECT_EQ(2.0f, scale.x);
    EXPECT_EQ(3.0f, scale.y);
    EXPECT_EQ(0.5f, offset.x);
    EXPECT_EQ(0.25f, offset.y);

    // The conveniences use the main colour and main texture names.
    ve::Material_set_color(material, ve::Color{0.25f, 0.5f, 0.75f, 1.0f});
    // One channel is read through the named property and another through the convenience, so both
    // routes are tied to the same value.
    EXPECT_EQ(0.75f, ve::Material_GetColor(material, Text("_Color")).b);
    EXPECT_EQ(0.5f, ve::Material_get_color(material).g);
    ve::Material_set_mainTextureScale(material, ve::Vector2{4, 5});
    EXPECT_EQ(5.0f, ve::Material_GetTextureScale(material, Text("_MainTex")).y);
    // Setting a scale on the main texture creates no texture: the texture itself still reads as
    // null.
    EXPECT_EQ(nullptr, ve::Material_get_mainTexture(material));
}

TEST_F(MaterialApiTest, ACopyKeepsTheShaderValuesAndKeywords)
{
    ve::Material* source = NewMaterial();
    ve::Material_SetFloat(source, Text("_Glossiness"), 0.75f);
    ve::Material_EnableKeyword(source, Text("FOG_LINEAR"));

    auto* copy = static_cast<ve::Material*>(managed::ObjectNew(managed::ClassOf<ve::Material>()));
    ve::Material_ctor(copy, source);
    ASSERT_NE(nullptr, copy->m_CachedPtr);
    // This material did not come from NewMaterial, so it is handed to tear-down here.
    created.push_back(static_cast<Material*>(copy->m_CachedPtr));
    // The copy has an engine object of its own, so a later change to one material does not write
    // into the other.
    EXPECT_NE(source->m_CachedPtr, copy->m_CachedPtr);
    EXPECT_EQ(shader, ve::Material_get_shader(copy));
    EXPECT_STREQ("FOG_LINEAR", static_cast<Material*>(copy->m_CachedPtr)->GetShaderKeywordString().c_str());
    // The values of a property the shader does not declare go with copied properties.
    ve::Material_CopyPropertiesFromMaterial(copy, source);
    EXPECT_EQ(0.75f, ve::Material_GetFloat(copy, Text("_Glossiness")));

    // Copying from nothing is reported and changes nothing, whatever the receiver.
    ScriptLogCapture log;
    // A null source is logged, not raised. The second call has a null receiver too and still does
    // not raise, so the source must be tested before the receiver.
    EXPECT_FALSE(CatchManaged([&] { ve::Material_CopyPropertiesFromMaterial(copy, nullptr); }).raised);
    EXPECT_FALSE(CatchManaged([&] { ve::Material_CopyPropertiesFromMaterial(nullptr, nullptr); }).raised);
    EXPECT_TRUE(log.Contains("Trying to copy properties from null material."));
    EXPECT_EQ(0.75f, ve::Material_GetFloat(copy, Text("_Glossiness")));
}

TEST_F(MaterialApiTest, AMaterialNeedsAShaderOrASource)
{
    auto* material = static_cast<ve::Material*>(managed::ObjectNew(managed::ClassOf<ve::Material>()));
    // The cast selects the constructor, and the name of the missing argument tells which of the
    // two refused: shader here, source below.
    EXPECT_EQ("shader", MissingArgument([&] { ve::Material_ctor(material, static_cast<ve::Shader*>(nullptr)); }));
    // The argument is refused before an engine object is made, so the same managed object is still
    // unbound and can be used for the second attempt.
    EXPECT_EQ(nullptr, material->m_CachedPtr);
    EXPECT_EQ("source", MissingArgument([&] { ve::Material_ctor(material, static_cast<ve::Material*>(nullptr)); }));
    EXPECT_EQ(nullptr, material->m_CachedPtr);
}

TEST_F(MaterialApiTest, TheColorArraySetterChecksItsArgumentsBeforeTheEngine)
{
    ve::Material* material = NewMaterial();
    const int32_t id = ve::Shader_PropertyToID(Text("_Palette"));
    // Builds a managed array whose colours carry their index in red. The elements are structs
    // stored in place, so each address is computed from the element size.
    auto colors = [&](size_t length) {
        managed::Array* array = managed::ArrayNew(managed::ClassOf<ve::Color>(), length);
        for (size_t i = 0; i < length; ++i)
            *static_cast<ve::Color*>(managed::ArrayElementAddress(array, sizeof(ve::Color), i)) = ve::Color{float(i), 0, 0, 1};
        return array;
    };
    struct Case
    {
        const char* what;
        managed::Array* values;
        int32_t count;
        const char* raises;
    };
    // The array must hold at least count elements: 3 values for a count of 4 are refused, while 4
    // values for a count of 3 are accepted. An empty array is refused even for a count of 0, and
    // an empty class name means that nothing was raised.
    const Case cases[] = {
        {"null array", nullptr, 1, "System.ArgumentNullException"},
        {"empty array", colors(0), 0, "System.ArgumentException"},
        {"fewer than the count", colors(3), 4, "System.ArgumentException"},
        {"more than the count", colors(4), 3, ""},
    };
    for (const Case& c : cases)
    {
        const RaisedException raised = CatchManaged([&] { ve::Material_SetColorArray(material, id, c.values, c.count); });
        EXPECT_EQ(c.raises, raised.className) << c.what;
    }
    EXPECT_TRUE(ve::Material_HasProperty(material, id)) << "the last case set the array";

    // By name the length is read first: a null array is a null reference.
    EXPECT_EQ("System.NullReferenceException", CatchManaged([&] { ve::Material_SetColorArray(material, Text("_Palette"), nullptr); }).className);
    EXPECT_FALSE(CatchManaged([&] { ve::Material_SetColorArray(material, Text("_Palette"), colors(2)); }).raised);
}

TEST_F(MaterialApiTest, GetTagAsksForTheCurrentSubShaderOnlyWhenNotSearchingFallbacks)
{
    ve::Material* material = NewMaterial();
    // No tag on the shader: the empty text.
    EXPECT_EQ("", NativeText(ve::Material_GetTag(material, Text("RenderType"), true)));

    // Installed after the real call has been checked, since from here on the engine's answer is
    // replaced by the double's.
    CallDouble tag("VeltoEngine.Material::GetTagImpl", reinterpret_cast<const void*>(&material_api::TagDouble));
    material_api::g_TagSubShaderOnly.clear();
    EXPECT_EQ("Opaque", NativeText(ve::Material_GetTag(material, Text("RenderType"), true)));
    EXPECT_EQ("Opaque", NativeText(ve::Material_GetTag(material, Text("RenderType"), false)));
    // The script's flag says whether to search fallbacks and the engine's says the opposite, so
    // true arrives as 0 and false as 1.
    EXPECT_EQ((std::vector<int32_t>{0, 1}), material_api::g_TagSubShaderOnly);
    // This form has no default parameter of its own, and the default that reaches the engine reads
    // as empty text.
    EXPECT_EQ("", material_api::g_TagDefault);
}

TEST_F(MaterialApiTest, APropertyBlockReleasesItsSheetOnce)
{
    CallDouble destroy("VeltoEngine.MaterialPropertyBlock::DestroyImpl", reinterpret_cast<const void*>(&material_api::DestroyBlockDouble));
    material_api::g_DestroyedBlocks.clear();
    int sheet = 0;
    auto* block = static_cast<ve::MaterialPropertyBlock*>(managed::ObjectNew(managed::ClassOf<ve::MaterialPropertyBlock>()));
    // The constructor is not run, so no real sheet is made; the pointer is set by hand to a local
    // variable whose address only identifies the block.
    block->m_Ptr = &sheet;
    // The first call releases the sheet and clears the pointer. The second Dispose and the
    // finalizer then find null and release nothing, so one address is recorded for three calls.
    ve::MaterialPropertyBlock_Dispose(block);
    ve::MaterialPropertyBlock_Dispose(block);
    ve::MaterialPropertyBlock_Finalize(block);
    EXPECT_EQ((std::vector<void*>{&sheet}), material_api::g_DestroyedBlocks);
    EXPECT_EQ(nullptr, block->m_Ptr);
    // A null block is an error, unlike a block that has already been released.
    EXPECT_EQ("System.NullReferenceException", CatchManaged([] { ve::MaterialPropertyBlock_Dispose(nullptr); }).className);
}
