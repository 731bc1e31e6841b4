// Materials on a real headless ES device: saved values and their stored form, render-side snapshots
// shared copy-on-write with render nodes, the material operations, and drawing with a material's pass.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/CGProgram.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/ProceduralDrawing.h"
#include "Runtime/Shaders/Material/ShaderVariantWarmUp.h"
#include "Runtime/Shaders/Material/Tests/MaterialTestSupport.h"
#include "Runtime/Shaders/ShaderAsset/PrismProgram.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Testing/ContentBuilder/MaterialAssetWriter.h"

using namespace material_tests;

namespace material_tests
{
    int32_t Id(const char* name) { return ShaderPropertyNameToID(name); }

    // A material read from the description's bytes: streamed, or through the description's type tree.
    Material* ReadMaterial(const contentbuilder::MaterialAssetDescription& description, bool withTypeTree)
    {
        // The reader works on this buffer, so it has to stay alive until the transfer is done.
        const std::vector<uint8_t> bytes = contentbuilder::WriteMaterialObjectData(description);
        Material* material = CreateObjectOfType<Material>();
        MemoryStreamReader reader(bytes.data(), bytes.size(), "material data");
        if (withTypeTree)
        {
            // The tree is generated from the same description as the bytes, so whatever the
            // description leaves out or versions differently is reflected in both.
            TypeTree tree;
            contentbuilder::GenerateMaterialTypeTree(description, tree);
            TypeTreeReadTransfer transfer(reader);
            transfer.Setup(tree.Root(), 0, int64_t(bytes.size()), 0);
            material->TransferSafeRead(transfer);
        }
        else
        {
            StreamReadTransfer transfer(reader);
            material->TransferStreamedRead(transfer);
        }
        // Follows the transfer because it works from the values just read; the tests expect a
        // usable snapshot right afterwards. The caller owns the result and usually hands it to
        // Keep.
        material->AwakeAfterLoad(kDidLoadFromDisk);
        return material;
    }

    // Looks a value up in the render-side snapshot by name and type. The test values are never
    // negative, so -1 in all components clearly means that the snapshot lacks the property.
    Vector4f SheetColor(const SharedMaterialData& data, const char* name)
    {
        const int index = data.properties.FindPropertyIndex(Id(name), kShaderPropertyVector);
        return index >= 0 ? data.properties.GetVector(index) : Vector4f(-1, -1, -1, -1);
    }
    // Float counterpart of SheetColor, with the same -1 marker for a property that is not in the
    // snapshot.
    float SheetFloat(const SharedMaterialData& data, const char* name)
    {
        const int index = data.properties.FindPropertyIndex(Id(name), kShaderPropertyFloat);
        return index >= 0 ? data.properties.GetFloat(index) : -1.0f;
    }

    // Adds a shader and a list of owned objects to the device fixture. A test passes a material to
    // Keep to have it deleted at the end; an object the test deletes itself must not be kept, or
    // it would be deleted twice.
    class MaterialTest : public MaterialDeviceTest
    {
    protected:
        void SetUp() override
        {
            MaterialDeviceTest::SetUp();
            // The base SetUp may have skipped, and that skip does not stop this function.
            if (device == nullptr)
                return;
            shader = BuildShader(MaterialShaderDescription());
            ASSERT_NE(nullptr, shader->GetRuntimeShader());
        }
        void TearDown() override
        {
            // Materials go before the shader they use, and both go before the base class takes the
            // device down.
            for (Object* object : created)
                DeleteEngineObject(object);
            if (shader != nullptr)
                DeleteEngineObject(shader);
            MaterialDeviceTest::TearDown();
        }
        // Returns its argument, so that a creation call can be wrapped in place.
        Material* Keep(Material* material)
        {
            created.push_back(material);
            return material;
        }
        // Deliberately does not match the shader's property list: _AlphaTex is absent and _Unknown
        // is not declared. That lets the load test check both that defaults are filled in and that
        // foreign values are kept. Needs the fixture's shader, whose instance ID it stores.
        contentbuilder::MaterialAssetDescription Description()
        {
            contentbuilder::MaterialAssetDescription description;
            description.name = "Stored";
            description.shaderInstanceID = shader->GetInstanceID();
            description.keywords = "FOG_LINEAR";
            description.customRenderQueue = 2450;
            description.tags = {{"RenderType", "Opaque"}};
            description.disabledPasses = {"ShadowCaster"};
            description.colors = {{"_Color", {0.25f, 0.5f, 0.75f, 1.0f}}};
            description.floats = {{"_Glossiness", 0.125f}, {"_Unknown", 7.0f}};
            // Only one component each of scale and offset is changed. Read back as a vector with
            // scale first and offset last, this gives (2, 1, 0, 0.5).
            contentbuilder::MaterialTexEnvDescription env;
            env.scale[0] = 2.0f;
            env.offset[1] = 0.5f;
            description.textures = {{"_MainTex", env}};
            return description;
        }

        Shader* shader = nullptr;
        std::vector<Object*> created;
    };
}

TEST_F(MaterialTest, AStoredMaterialLoadsStreamedWithTypeTreesAndWithOldKeysAlike)
{
    contentbuilder::MaterialAssetDescription legacy = Description();
    legacy.propertySheetVersion = 2;
    // Each case keeps its own copy of a description. The changed sheet version is paired with the
    // type tree read alone, because a streamed read has no description of the layout it is given.
    const struct
    {
        const contentbuilder::MaterialAssetDescription description;
        bool withTypeTree;
    } cases[] = {{Description(), false}, {Description(), true}, {legacy, true}};
    for (const auto& c : cases)
    {
        // Names the case in failure output, as the checks below are shared by all three.
        SCOPED_TRACE(std::string(c.withTypeTree ? "type tree" : "streamed") + " version " + std::to_string(c.description.propertySheetVersion));
        Material* material = Keep(ReadMaterial(c.description, c.withTypeTree));
        EXPECT_STREQ("Stored", material->GetName());
        EXPECT_EQ(shader, material->GetShaderPtr());
        // The stored custom queue, 2450, decides the result here.
        EXPECT_EQ(2450, material->GetActualRenderQueue());
        EXPECT_TRUE(material->IsKeywordEnabled("FOG_LINEAR"));
        EXPECT_EQ(ShaderTagRegistry::GetID("Opaque"), material->GetTagValueID(kShaderTagRenderType, false));
        const SharedMaterialData& data = *material->GetSharedMaterialData();
        ASSERT_EQ(1u, data.disabledPasses.size());
        EXPECT_EQ(ShaderTagRegistry::GetID("ShadowCaster"), data.disabledPasses[0]);
        // The snapshot: the shader's defaults with the saved values over them.
        ASSERT_TRUE(data.IsValid());
        EXPECT_EQ(shader, data.shader);
        EXPECT_EQ(Vector4f(0.25f, 0.5f, 0.75f, 1.0f), SheetColor(data, "_Color"));
        EXPECT_EQ(0.125f, SheetFloat(data, "_Glossiness"));
        EXPECT_EQ(-1.0f, SheetFloat(data, "_Unknown"));  // saved, never drawn
        // The value stays in the saved map although this shader does not declare it, so loading
        // does not lose data that belongs to another shader.
        EXPECT_EQ(7.0f, material->GetSavedProperties().floats.at(Id("_Unknown")));
        EXPECT_EQ(Vector4f(2, 1, 0, 0.5f), material->GetTextureScaleAndOffsetFromScript(Id("_MainTex")));
        // The saved maps gained the defaults they lacked.
        EXPECT_EQ(1u, material->GetSavedProperties().textures.count(Id("_AlphaTex")));
    }
}

TEST_F(MaterialTest, RepeatedNamesKeepTheFirstAndAMissingPassListIsEmpty)
{
    contentbuilder::MaterialAssetDescription description = Description();
    // Green comes first and red second under one name; reading green back shows that the later
    // entry did not overwrite the earlier one.
    description.colors = {{"_Color", {0.0f, 1.0f, 0.0f, 1.0f}}, {"_Color", {1.0f, 0.0f, 0.0f, 1.0f}}};
    Material* streamed = Keep(ReadMaterial(description, false));
    EXPECT_EQ(Vector4f(0, 1, 0, 1), streamed->GetColorFromScript(Id("_Color")));

    // A stored layout without the list (only a type tree can say so) leaves it empty.
    description.writeDisabledPasses = false;
    // Description() still names ShadowCaster as a disabled pass, but with the flag off neither the
    // bytes nor the tree contain the list, so the material ends up with none.
    Material* safe = Keep(ReadMaterial(description, true));
    EXPECT_EQ(Vector4f(0, 1, 0, 1), safe->GetColorFromScript(Id("_Color")));
    EXPECT_TRUE(safe->GetSharedMaterialData()->disabledPasses.empty());
}

TEST_F(MaterialTest, AWrittenMaterialListsEveryDeclaredPropertySortedByNameAndMatchesTheWriterLayout)
{
    Material* material = Keep(Material::CreateMaterial(shader, 0));
    material->SetName("Stored");
    material->ClearProperties();  // not valid: the write adds the shader's defaults itself
    // With the saved maps empty too, the values in the written bytes can come from nowhere but the
    // shader's defaults.
    material->GetSavedProperties() = SavedShaderProperties();
    const std::vector<uint8_t> written = contentbuilder::WriteMaterialObject(*material);

    contentbuilder::MaterialAssetDescription expected;
    expected.name = "Stored";
    expected.shaderInstanceID = shader->GetInstanceID();
    expected.textures = {{"_AlphaTex", {}}, {"_MainTex", {}}};  // "_MainTex" was registered first
    expected.floats = {{"_Glossiness", 0.5f}};
    expected.colors = {{"_Color", {1, 1, 1, 1}}};
    // Compares byte for byte, so order, padding and defaults all have to agree with the content
    // builder's own writer.
    EXPECT_EQ(contentbuilder::WriteMaterialObjectData(expected), written);

    // Written back and read again, the values round-trip.
    material->SetShader(shader);
    // The snapshot was emptied above, and setting the shader has just rebuilt it; the changes from
    // here on are what the second write must carry.
    material->SetColorFromScript(Id("_Color"), Vector4f(0.5f, 0.25f, 0, 1));
    material->EnableKeyword("FOG_LINEAR");
    const std::vector<uint8_t> second = contentbuilder::WriteMaterialObject(*material);
    // A fresh object, so that no value can be left over from the material that was written.
    Material* read = Keep(CreateObjectOfType<Material>());
    MemoryStreamReader reader(second.data(), second.size(), "material data");
    StreamReadTransfer transfer(reader);
    read->TransferStreamedRead(transfer);
    read->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(Vector4f(0.5f, 0.25f, 0, 1), read->GetColorFromScript(Id("_Color")));
    EXPECT_STREQ("FOG_LINEAR", read->GetShaderKeywordString().c_str());
}

TEST_F(MaterialTest, ASnapshotANodeHoldsIsCopiedOnTheNextChangeAndFreedWithItsLastHolder)
{
    Material* material = Keep(Material::CreateMaterial(shader, 0));
    SharedMaterialData* held = material->AcquireSharedMaterialData();  // as a render node does
    // One reference belongs to the material and one to the caller.
    ASSERT_EQ(2, held->GetRefCount());
    // With two holders the material must not change the shared snapshot. It makes a copy, moves
    // its own reference there and writes 0.75 to it; each snapshot then has one holder, and the
    // held one keeps the default 0.5.
    material->SetFloatFromScript(Id("_Glossiness"), 0.75f);
    const SharedMaterialData* own = material->GetSharedMaterialData();
    EXPECT_NE(held, own);
    EXPECT_EQ(1, own->GetRefCount());
    EXPECT_EQ(1, held->GetRefCount());
    EXPECT_EQ(0.5f, SheetFloat(*held, "_Glossiness"));
    EXPECT_EQ(0.75f, SheetFloat(*own, "_Glossiness"));
    material->SetFloatFromScript(Id("_Glossiness"), 0.25f);  // sole holder: changed in place
    EXPECT_EQ(own, material->GetSharedMaterialData());
    // The last reference to the first snapshot; held must not be used after this.
    held->Release();

    // A keyword change leaves the keys stale: only the rebuilding acquisition succeeds.
    material->EnableKeyword("FOG_LINEAR");
    // The trying form does not rebuild, so it returns null as long as the keyword state is dirty,
    // and there is no reference to release.
    EXPECT_EQ(nullptr, material->TryAcquireSharedMaterialData());
    SharedMaterialData* rebuilt = material->AcquireSharedMaterialData();
    ASSERT_NE(nullptr, rebuilt);
    EXPECT_FALSE(rebuilt->IsStateDirty());
    // Now that the state is up to date, the trying form returns the same snapshot with a reference
    // of its own, hence the two releases below.
    SharedMaterialData* again = material->TryAcquireSharedMaterialData();
    EXPECT_EQ(rebuilt, again);
    again->Release();
    rebuilt->Release();

    // A deleted material's snapshot keeps its values for the node that still holds it.
    Material* doomed = Material::CreateMaterial(shader, 0);
    // This material is deleted within the test, so it is not passed to Keep.
    doomed->SetColorFromScript(Id("_Color"), Vector4f(0, 0, 1, 1));
    SharedMaterialData* survivor = doomed->AcquireSharedMaterialData();
    DeleteEngineObject(doomed);
    // Deleting the material gives up its reference, 2 to 1. The snapshot is marked invalid, yet
    // its property values can still be read.
    EXPECT_EQ(1, survivor->GetRefCount());
    EXPECT_FALSE(survivor->IsValid());
    EXPECT_EQ(Vector4f(0, 0, 1, 1), SheetColor(*survivor, "_Color"));
    survivor->Release();
}

TEST_F(MaterialTest, SetShaderResetsQueueAndRenderTypeButKeepsSavedValuesAndKeywords)
{
    // Declares the same properties under another shader name, so _Color exists in both and its
    // saved value can carry over.
    Shader* other = BuildShader(MaterialShaderDescription("Test/Other"));
    Material* material = Keep(Material::CreateMaterial(shader, 0));
    material->SetCustomRenderQueue(3000);
    material->SetOverrideTag(kShaderTagRenderType, ShaderTagRegistry::GetID("Transparent"));
    material->EnableKeyword("FOG_LINEAR");
    // Written straight into the saved map, as neither shader declares this property and the check
    // should concern the saved data alone.
    material->GetSavedProperties().floats[Id("_OnlyElsewhere")] = 3.0f;
    material->SetColorFromScript(Id("_Color"), Vector4f(0, 1, 0, 1));
    material->SetShader(other);
    // The value -1 stands for no custom queue and tag value 0 for no override, so both the 3000
    // and the Transparent tag are gone.
    EXPECT_EQ(-1, material->GetCustomRenderQueue());
    EXPECT_EQ(0, material->GetTagValueID(kShaderTagRenderType, false));
    EXPECT_TRUE(material->IsKeywordEnabled("FOG_LINEAR"));
    EXPECT_EQ(Vector4f(0, 1, 0, 1), material->GetColorFromScript(Id("_Color")));
    EXPECT_EQ(3.0f, material->GetSavedProperties().floats.at(Id("_OnlyElsewhere")));
    // The snapshot has to follow the change as well, since it is what drawing reads.
    EXPECT_EQ(other, material->GetSharedMaterialData()->shader);
    DeleteEngineObject(other);
    // The deleted shader's materials draw with the error shader (none loaded here).
    EXPECT_EQ(nullptr, material->GetSharedMaterialData()->shader);
}

TEST_F(MaterialTest, MissingPropertiesAreReportedOncePerCallWithNeutralValues)
{
    // Created before the calls under test, as it records just the messages logged during its
    // lifetime.
    MaterialLogCapture log;
    Material* material = Keep(Material::CreateMaterial(shader, 0));
    EXPECT_EQ(0.0f, material->GetFloatFromScript(Id("_Nope")));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), material->GetColorFromScript(Id("_Nope")));
    EXPECT_EQ(nullptr, material->GetTextureFromScript(Id("_Nope")));
    // The neutral scale and offset leave texture coordinates unchanged: scale 1, offset 0.
    EXPECT_EQ(Vector4f(1, 1, 0, 0), material->GetTextureScaleAndOffsetFromScript(Id("_Nope")));
    EXPECT_EQ(1, log.Count("Material doesn't have a float or range property '_Nope'"));
    EXPECT_EQ(1, log.Count("Material doesn't have a color property '_Nope'"));
    // Two, because the texture getter and the scale and offset getter each report the missing
    // texture property.
    EXPECT_EQ(2, log.Count("Material doesn't have a texture property '_Nope'"));

    // Without a shader nothing is reported.
    Material* bare = Keep(Material::CreateMaterial(nullptr, 0));
    // Taken after the material is created, so that a message from creation could not disturb the
    // comparison.
    const size_t before = log.Messages().size();
    EXPECT_EQ(0.0f, bare->GetFloatFromScript(Id("_Nope")));
    EXPECT_EQ(before, log.Messages().size());
}

TEST_F(MaterialTest, InstancesKeysAndChecksums)
{
    Material* material = Keep(Material::CreateMaterial(shader, 0));
    material->SetName("Source");
    Material* renderer = Keep(Material::CreateMaterial(shader, 0));  // any object stands for the renderer
    // Makes a copy for the given renderer, with a suffix on the name and the renderer's ID as
    // owner.
    Material* instance = Keep(Material::GetInstantiatedMaterial(material, *renderer, false));
    EXPECT_STREQ("Source (Instance)", instance->GetName());
    EXPECT_EQ(renderer->GetInstanceID(), instance->GetOwnerRenderer());
    // A material already owned by this renderer is returned as it is; otherwise each request would
    // make a further copy.
    EXPECT_EQ(instance, Material::GetInstantiatedMaterial(instance, *renderer, false));
    EXPECT_EQ(instance->GetInstanceID(), instance->GetSharedMaterialData()->ownerMaterial);
    // Changes the source after the copy was made: the instance has its own values and stays white.
    material->SetColorFromScript(Id("_Color"), Vector4f(1, 0, 0, 1));
    EXPECT_EQ(Vector4f(1, 1, 1, 1), instance->GetColorFromScript(Id("_Color")));

    // A second EnableKeyword rewrites nothing.
    material->EnableKeyword("FOG_LINEAR");
    // Acquiring clears the dirty state left by the first EnableKeyword. Without this step the
    // check below could not tell whether the second call set it again.
    SharedMaterialData* data = material->AcquireSharedMaterialData();
    data->Release();
    material->EnableKeyword("FOG_LINEAR");
    EXPECT_FALSE(material->GetSharedMaterialData()->IsStateDirty());

    // The checksum covers the texture offset but not the name: renaming leaves it equal, moving
    // _MainTex by 0.5 changes it.
    const uint32_t crc = material->ComputeCRC();
    material->SetName("Renamed");
    EXPECT_EQ(crc, material->ComputeCRC());
    material->SetTextureOffsetFromScript(Id("_MainTex"), Vector2f(0.5f, 0));
    EXPECT_NE(crc, material->ComputeCRC());
}

TEST_F(MaterialTest, SetPassDrawsTheColourThroughTheVariantOfItsKeywordsAndRestoresTheContext)
{
    Material* material = Keep(Material::CreateMaterial(shader, 0));
    // Half grey times the plain variant's red gives 0.5 in red, or 127.5 of 255, so 128 with a
    // tolerance of 1 is expected; green is 0 times 0.5, exactly 0.
    material->SetColorFromScript(Id("_Color"), Vector4f(0.5f, 0.5f, 0.5f, 1));
    ShaderPassContext& context = *GetGlobalPassContext();
    // A copy, not a reference, so that keywords left behind by a pass show up in the later
    // comparisons.
    const ShaderKeywordSet before = context.keywords;

    ClearTarget();
    // SetPass reports failure as -1. It must precede the draw, which uses whatever pass was
    // applied last.
    EXPECT_NE(-1, material->SetPass(0, context, 0));
    DrawProcedural(kPrimitiveTriangles, 3, 1);
    std::vector<int> pixel = CentrePixel();
    EXPECT_NEAR(128, pixel[0], 1);
    EXPECT_EQ(0, pixel[1]);

    // Selects the green variant, so the expected values of the red and green channels change
    // places.
    material->EnableKeyword("FOG_LINEAR");
    ClearTarget();
    EXPECT_NE(-1, material->SetPass(0, context, 0));
    DrawProcedural(kPrimitiveTriangles, 3, 1);
    pixel = CentrePixel();
    EXPECT_EQ(0, pixel[0]);
    EXPECT_NEAR(128, pixel[1], 1);
    EXPECT_TRUE(context.keywords == before);

    // The render loops' wrapper adds the snapshot's keywords for the call only.
    SharedMaterialData* data = material->AcquireSharedMaterialData();
    Prism::Pass& pass = *shader->GetRuntimeShader()->GetSubShader(0).GetPass(0);
    // Receives the subprogram chosen for each shader stage, one slot per stage.
    Prism::SubProgram* programs[kShaderStageSlotCount];
    ClearTarget();
    EXPECT_NE(-1, ApplyPassWithMaterialKeywords(*data, context, shader, pass, 0, programs));
    // Drawn directly through the device, since the pass is already applied and the vertex shader
    // needs no vertex data.
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_NEAR(128, CentrePixel()[1], 1);
    EXPECT_NE(nullptr, programs[kShaderStageVertex]);
    EXPECT_TRUE(context.keywords == before);
    data->Release();

    // The scripting entry checks the pass index and remembers what it applied until the shader goes.
    MaterialLogCapture log;
    // The shader has one pass, so 0 is the sole valid index. The material was never given a name,
    // and the message shows that of its shader.
    EXPECT_FALSE(SetMaterialPassFromScript(*material, 3));
    EXPECT_EQ(1, log.Count("Trying to access pass 3, but material 'Test/Material' subshader (0) has only 1 valid passes."));
    // A second shader is used because the test deletes it to see the remembered result go back to
    // -1; the fixture's own shader has to last until TearDown.
    Shader* other = BuildShader(MaterialShaderDescription("Test/Other"));
    Material* second = Keep(Material::CreateMaterial(other, 0));
    EXPECT_TRUE(SetMaterialPassFromScript(*second, 0));
    EXPECT_EQ(other->GetInstanceID(), GetMaterialSetPassMemory().shaderID);
    EXPECT_NE(-1, GetMaterialSetPassMemory().result);
    DeleteEngineObject(other);
    EXPECT_EQ(-1, GetMaterialSetPassMemory().result);
}

// Needs no device or shader, so it uses neither fixture and deletes its object itself.
TEST(CGProgramTest, ProgramSourceLoadsItsNameAndTextAndWritesBackAsATextAsset)
{
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    {
        MemoryStreamWriter writer(stored);
        StreamWriteTransfer transfer(writer);
        // Name, then script text: the order in which the object is expected to read its stored
        // data.
        core::string name("Lighting.cginc"), text("float4 Lit() { return 1; }");
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(text, "m_Script");
    }
    Object* object = ProduceObjectFromType(TYPEOF(CGProgram), TYPEOF(CGProgram), 0, kMemBaseObject, kCreateObjectDefault);
    CGProgram* program = dynamic_engine_cast<CGProgram>(object);
    ASSERT_NE(nullptr, program);
    EXPECT_TRUE(program->Is<TextAsset>());
    // Loading has not happened yet; a new program starts with no processed source.
    EXPECT_TRUE(program->GetProcessedSource().empty());
    MemoryStreamReader reader(stored.data(), stored.size(), "program data");
    StreamReadTransfer read(reader);
    program->TransferStreamedRead(read);
    EXPECT_STREQ("Lighting.cginc", program->GetName());
    EXPECT_STREQ("float4 Lit() { return 1; }", program->GetScriptText().c_str());

    dynamic_array<uint8_t> written(kMemTempAlloc);
    {
        MemoryStreamWriter writer(written);
        StreamWriteTransfer transfer(writer);
        program->TransferStreamedWrite(transfer);
    }
    // The four-iterator form compares lengths too, so missing or extra bytes at the end would
    // fail.
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), written.begin(), written.end()));
    DeleteEngineObject(program);
}

TEST_F(MaterialTest, WarmUpMakesTheListedVariantsProgramsOnceAndSkipsSubShadersAboveTheMaximumLevel)
{
    contentbuilder::ShaderAssetDescription description = MaterialShaderDescription("Test/WarmUp");
    // Appending an element of the same vector is allowed; the library handles a reallocation
    // during the call. Both subshaders are therefore alike until their levels are set below.
    description.subShaders.push_back(description.subShaders[0]);
    description.subShaders[0].lod = 600;  // the active one while every level is allowed
    description.subShaders[1].lod = 100;
    Shader* warmed = BuildShader(description);
    ASSERT_EQ(2, warmed->GetRuntimeShader()->GetSubShaderCount());
    ResolveStaticVertexFormats();
    // With a maximum of 300 the subshader at 600 is too high and the one at 100 is eligible, so
    // programs should be made for index 1 and not for index 0.
    Prism::SetGlobalMaximumLOD(300);

    ShaderVariantCollection collection;
    ShaderVariantCollection::Variant fog;
    fog.keywords.Enable(kShaderKeywordFogLinear);
    collection.shaders[warmed->GetInstanceID()] = {fog};
    ShaderVariantCollection::Variant noSuchPassType;
    // The shader has no shadow caster pass, so this entry should be passed over without a pass
    // being set.
    noSuchPassType.passType = kPassShadowCaster;
    collection.shaders[warmed->GetInstanceID()].push_back(noSuchPassType);
    // Registers a pointer to a local object, so the registration has to be removed before the
    // function ends.
    RegisterShaderVariantCollection(77, &collection);
    WarmUpShaderVariantCollection(77);
    WarmUpShaderVariantCollection(78);  // no such collection

    // Index 1 is the fog variant, the second in the description's list. The GPU program stays null
    // until something makes the variant's program.
    auto fogProgram = [&](int subShader) {
        return warmed->GetRuntimeShader()->GetSubShader(subShader).GetPass(0)->m_State.GetProgram(kShaderStageFragment)->GetSubProgram(1)->GetGpuProgram();
    };
    EXPECT_NE(nullptr, fogProgram(1));
    EXPECT_EQ(nullptr, fogProgram(0));
    const int passes = device->GetFrameStats().setPassCalls;
    // One listed variant matches a pass; the shadow caster entry and the unknown collection 78 add
    // nothing.
    EXPECT_EQ(1, passes);
    collection.WarmUp();  // once only
    EXPECT_EQ(passes, device->GetFrameStats().setPassCalls);

    UnregisterShaderVariantCollection(77);
    // The limit is global. Putting it back to the largest int keeps later tests from losing
    // subshaders to it.
    Prism::SetGlobalMaximumLOD(2147483647);
    ClearStaticVertexFormats();
    DeleteEngineObject(warmed);
}

TEST_F(MaterialTest, TheLayerAnswersTheCamerasSettingsAndPlayersMaterialQuestions)
{
    // Settings: materials made for a shader, their shader read and replaced.
    const SettingsServices& settings = GetSettingsServices();
    // The service deals in instance IDs, so the object is looked up to be kept and checked
    // directly.
    const int32_t id = settings.createMaterial(shader->GetInstanceID(), 0);
    Material* material = Keep(dynamic_engine_cast<Material>(FindRegisteredObject(id)));
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(shader->GetInstanceID(), settings.getMaterialShader(id));
    settings.setMaterialShader(id, 0);
    EXPECT_EQ(0, settings.getMaterialShader(id));
    // An unknown ID gives the same answer as a material without a shader, 0.
    EXPECT_EQ(0, settings.getMaterialShader(12345));
    // Puts the shader back, because the snapshot checks below need a material with valid
    // properties.
    material->SetShader(shader);
    material->SetCustomRenderQueue(2500);

    // Render nodes: a reference on the snapshot with the custom queue; the loaded-only form refuses
    // a snapshot whose keys are stale; empty slots take the default material's.
    const CameraServices& camera = GetCameraServices();
    int32_t queue = 0;
    // The count goes from 1 to 2 here and to 4 with the two retained below; the three releases
    // then leave just the material's own reference.
    SharedMaterialData* data = camera.acquireSharedMaterialData(id, false, queue);
    ASSERT_EQ(material->GetSharedMaterialData(), data);
    EXPECT_EQ(2500, queue);
    camera.retainSharedMaterialData(data, 2);
    EXPECT_EQ(4, data->GetRefCount());
    for (int i = 0; i < 3; ++i)
        camera.releaseSharedMaterialData(data);
    material->EnableKeyword("FOG_LINEAR");
    // The second argument asks for the loaded-only form. The keyword change has just made the
    // state stale, so no snapshot and no reference are handed out.
    EXPECT_EQ(nullptr, camera.acquireSharedMaterialData(id, true, queue));
    EXPECT_EQ(shader, camera.getMaterialShader(id));
    EXPECT_EQ(nullptr, camera.acquireEmptySlotMaterialData());  // before graphics started
    // The default material exists only once this callback has run. The test deletes it below, as
    // it is not in the fixture's list.
    GetGlobalCallbacks().onGraphicsInitialized.Invoke();
    ASSERT_NE(nullptr, Material::GetDefault());
    SharedMaterialData* empty = camera.acquireEmptySlotMaterialData();
    EXPECT_EQ(Material::GetDefault()->GetSharedMaterialData(), empty);
    empty->Release();
    DeleteEngineObject(Material::GetDefault());

    // Player shutdown: every material's sheet emptied.
    GetPlayerServices().clearMaterialPropertySheets();
    // The material still exists and still has a snapshot object, but its contents are no longer
    // valid.
    EXPECT_FALSE(material->GetSharedMaterialData()->IsValid());
}

TEST_F(MaterialTest, AShadersNonModifiableTextureWinsAfterEveryRebuild)
{
    Texture2D* fixed = CreateObjectOfType<Texture2D>();
    fixed->Reset();
    ASSERT_TRUE(fixed->InitTexture(4, 4, kTexFormatRGBA32, 0));
    Texture2D* own = CreateObjectOfType<Texture2D>();
    own->Reset();
    ASSERT_TRUE(own->InitTexture(4, 4, kTexFormatRGBA32, 0));
    // Entered before the material is read, so that its very first snapshot already takes the
    // texture from here.
    shader->GetNonModifiableTextures()[core::string("_MainTex")] = TextureReference(fixed->GetInstanceID());

    contentbuilder::MaterialAssetDescription description = Description();
    // Description() has a single texture entry, _MainTex, so index 0 is the property the shader
    // fixes.
    description.textures[0].second.textureInstanceID = own->GetInstanceID();
    Material* material = Keep(ReadMaterial(description, false));
    // Fetches the snapshot anew on each call, as a change to the material may replace it. Returns
    // 0 if the property is not found.
    auto boundTexture = [&] {
        const ShaderPropertySheet& sheet = material->GetSharedMaterialData()->properties;
        const int index = sheet.FindPropertyIndex(Id("_MainTex"), kShaderPropertyTexture);
        return index >= 0 ? uint32_t(sheet.GetTextureValue(index)->textureID) : 0u;
    };
    // The stored texture was own, yet the shader's entry replaces it when the snapshot is built.
    EXPECT_EQ(fixed->GetTextureID().id, boundTexture());
    EXPECT_EQ(fixed, material->GetTextureFromScript(Id("_MainTex")));
    material->SetTextureFromScript(Id("_MainTex"), own);
    // A direct set does take effect, but it lasts only until the next rebuild puts the shader's
    // texture back.
    EXPECT_EQ(own->GetTextureID().id, boundTexture());
    material->SetShader(shader);  // a rebuild
    EXPECT_EQ(fixed->GetTextureID().id, boundTexture());
    // The shader outlives both textures, so its entry is removed before the texture it refers to
    // is deleted.
    shader->GetNonModifiableTextures().clear();
    DeleteEngineObject(own);
    DeleteEngineObject(fixed);
}
