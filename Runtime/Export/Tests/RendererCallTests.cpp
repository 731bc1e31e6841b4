// The managed Renderer over the engine's renderer calls, on mesh renderers of game objects sharing
// one material: per-renderer material instances, the slot writes, lightmap and sorting values,
// enabling, and the self check of every call.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/RendererApi.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderersLayer.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Transform/Transform.h"

namespace ve = VeltoEngine;
using VeltoEngineInternal::LightmapType;

// Calls the managed Renderer entry points on native mesh renderers and checks each result against
// the native object, or writes on one side and reads on the other. The environment provides the
// shader, material and renderer classes before the engine classes come up, and installs the
// materials layer after them. The fixture then builds one shader, one material and two renderers,
// both with that material's id in slot 0, so a test can change quad and use other as the untouched
// control. Script turns a native pointer into the wrapper the calls take, and NameOf goes back
// through the wrapper's cached native pointer.
class RendererCallEnvironment : public ExportTestEnvironment
{
protected:
    void BeforeEngineClasses() override
    {
        ExportTestEnvironment::BeforeEngineClasses();
        ProvideShaderClassImplementation();
        ProvideMaterialsClassImplementations();
        ProvideRendererClassImplementation();
        ProvideMeshRendererClassImplementations();
    }
    void AfterEngineClasses() override
    {
        // The base step runs first, so the layer is installed on top of a finished class setup.
        // Without the layer the first test would have no per-renderer instances to read.
        ExportTestEnvironment::AfterEngineClasses();
        // Per-renderer material instances are made by the materials layer.
        InstallMaterialsLayer();
    }
};
VELTO_TEST_ENVIRONMENT(RendererCallEnvironment);

// Holds the scene the tests share. Slots store materials as instance ids, so the tests compare ids
// on the native side and wrapper pointers on the managed side.
class RendererCallTest : public ExportCallTest
{
protected:
    void SetUp() override
    {
        ExportCallTest::SetUp();
        shader = CreateObjectOfType<Shader>();
        // The shader is made in code, so the awake step that a load from disk would run is called
        // by hand before a material is built on it.
        shader->AwakeAfterLoad(kDidLoadFromDisk);
        sample = Material::CreateMaterial(shader, 0);
        // The name matters: an instance takes its own name from it, giving "SampleMaterial
        // (Instance)", and that is how the tests tell the two apart.
        sample->SetName("SampleMaterial");
        quadObject = NewGameObject("Quad");
        quad = NewRenderer(quadObject);
        other = NewRenderer(NewGameObject("Other"));
    }
    // Takes the scene down from users to used: game objects with their renderers, then materials,
    // then the shader the materials point to.
    void TearDown() override
    {
        // A test that destroys a renderer itself must set other to null, since this line reads the
        // game object through it. A null entry is skipped.
        for (GameObject* go : {quadObject, other != nullptr ? other->GetGameObjectPtr() : nullptr})
            if (go != nullptr)
                EXPECT_TRUE(DestroyObjectChecked(go, false));
        // Reading a renderer's material makes instances that no field of the fixture holds, so the
        // materials are found by type. They are gathered into a list first, which keeps the
        // deletions from changing the set while it is walked.
        std::vector<Object*> materials;
        Object::CollectObjectsOfType(TYPEOF(Material), materials, false);
        for (Object* material : materials)
            DeleteEngineObject(material);
        DeleteEngineObject(shader);
        ExportCallTest::TearDown();
    }
    // A mesh renderer on the game object whose one slot holds the sample material.
    Renderer* NewRenderer(GameObject* go)
    {
        auto* renderer = static_cast<Renderer*>(go->CreateAndAddComponent(TYPEOF(MeshRenderer)));
        EXPECT_NE(nullptr, renderer);
        renderer->SetMaterialCount(1);
        // Stores the id of the shared material itself, so no instance exists until a test reads
        // the material through the managed getter.
        renderer->SetMaterial(0, sample->GetInstanceID());
        return renderer;
    }
    ve::Renderer* Script(Renderer* renderer) { return Wrap<ve::Renderer>(renderer); }
    ve::Material* Script(Material* material) { return Wrap<ve::Material>(material); }
    static std::string NameOf(ve::Material* material)
    {
        Object* native = material != nullptr ? static_cast<Object*>(material->m_CachedPtr) : nullptr;
        return native != nullptr ? native->GetName() : "<none>";
    }
    // Builds the managed array that the slot setters take. A null entry stays a null element, and
    // an empty list gives an array of length 0, which the setters treat differently from a null
    // array.
    managed::Array* MaterialArray(std::initializer_list<Material*> materials)
    {
        managed::Array* array = managed::ArrayNew(managed::ClassOf<ve::Material>(), materials.size());
        size_t i = 0;
        for (Material* material : materials)
            managed::ArraySetRef(array, i++, material != nullptr ? Script(material) : nullptr);
        return array;
    }

    Shader* shader = nullptr;
    Material* sample = nullptr;
    GameObject* quadObject = nullptr;
    Renderer* quad = nullptr;
    // Set to null by the test that destroys it, which tells TearDown to leave it out.
    Renderer* other = nullptr;
};

// The first read of material replaces the id in slot 0 with that of a new instance. Later reads
// find the instance in place and return it, while other still points to the sample.
TEST_F(RendererCallTest, MaterialReadsMakeOneInstanceForTheRendererAndLeaveTheOthersShared)
{
    ve::Material* instance = ve::Renderer_get_material(Script(quad));
    ASSERT_NE(nullptr, instance);
    EXPECT_EQ(instance, ve::Renderer_get_material(Script(quad)));
    EXPECT_EQ("SampleMaterial (Instance)", NameOf(instance));
    // The shared getter returns whatever the slot holds now, so after the read above it gives the
    // instance and not the sample.
    EXPECT_EQ(instance, ve::Renderer_get_sharedMaterial(Script(quad)));
    EXPECT_NE(sample->GetInstanceID(), quad->GetMaterial(0));
    EXPECT_EQ(Script(sample), ve::Renderer_get_sharedMaterial(Script(other)));
    EXPECT_EQ("SampleMaterial", NameOf(ve::Renderer_get_sharedMaterial(Script(other))));
    EXPECT_EQ(shader, static_cast<Material*>(instance->m_CachedPtr)->GetShaderPtr());

    // The array read gives the same instance for slot 0 and one for a new second slot's material.
    quad->SetMaterialCount(2);
    // Slot 1 gets the original sample again while slot 0 already holds an instance. The array read
    // therefore has one slot to keep and one to instantiate, and the two results must differ
    // although both come from the same sample.
    quad->SetMaterial(1, sample->GetInstanceID());
    managed::Array* instances = ve::Renderer_get_materials(Script(quad));
    ASSERT_EQ(2u, managed::ArrayGetLength(instances));
    EXPECT_EQ(instance, managed::ArrayGetRef(instances, 0));
    EXPECT_EQ("SampleMaterial (Instance)", NameOf(static_cast<ve::Material*>(managed::ArrayGetRef(instances, 1))));
    EXPECT_NE(instance, managed::ArrayGetRef(instances, 1));
    managed::Array* shared = ve::Renderer_get_sharedMaterials(Script(other));
    ASSERT_EQ(1u, managed::ArrayGetLength(shared));
    EXPECT_EQ(Script(sample), managed::ArrayGetRef(shared, 0));
}

// Both single-material setters follow the same rule, so one loop runs the same steps through each:
// store the given id without a copy, and touch slot 0 alone.
TEST_F(RendererCallTest, MaterialWritesPutTheMaterialItselfInTheFirstSlot)
{
    Material* mine = Material::CreateMaterial(shader, 0);
    Material* second = Material::CreateMaterial(shader, 0);
    using Setter = void (*)(ve::Renderer*, ve::Material*);
    for (Setter set : {Setter(&ve::Renderer_set_material), Setter(&ve::Renderer_set_sharedMaterial)})
    {
        // Puts the slots back to one sample, because the first setter's pass leaves three slots
        // with mine in front and the second setter could then pass without writing anything.
        quad->SetMaterialCount(1);
        quad->SetMaterial(0, sample->GetInstanceID());
        set(Script(quad), Script(mine));
        ASSERT_EQ(1, quad->GetMaterialCount());
        EXPECT_EQ(mine->GetInstanceID(), quad->GetMaterial(0)) << "not a copy";

        // On three slots only the first changes.
        ve::Renderer_set_sharedMaterials(Script(quad), MaterialArray({sample, nullptr, second}));
        set(Script(quad), Script(mine));
        ASSERT_EQ(3, quad->GetMaterialCount());
        EXPECT_EQ(mine->GetInstanceID(), quad->GetMaterial(0));
        // The null element of the array was stored as id 0 and kept its place, so second stays in
        // slot 2 instead of moving up.
        EXPECT_EQ(0, quad->GetMaterial(1));
        EXPECT_EQ(second->GetInstanceID(), quad->GetMaterial(2));
    }
    // A renderer without slots gets one.
    ve::Renderer_set_materials(Script(other), MaterialArray({}));
    // An empty array is a valid value that removes the slots, and the shared getter then reads
    // null. The write that follows has to grow the count from 0 to 1 before it can store the id.
    EXPECT_EQ(0, other->GetMaterialCount());
    EXPECT_EQ(nullptr, ve::Renderer_get_sharedMaterial(Script(other)));
    ve::Renderer_set_material(Script(other), Script(second));
    ASSERT_EQ(1, other->GetMaterialCount());
    EXPECT_EQ(second->GetInstanceID(), other->GetMaterial(0));

    for (auto set : {&ve::Renderer_set_materials, &ve::Renderer_set_sharedMaterials})
    {
        // Stays "(none)" if the setter raises nothing, so the check after the catch fails in that
        // case too.
        std::string parameter = "(none)";
        try
        {
            set(Script(quad), nullptr);
        }
        catch (const managed::Raised& raised)
        {
            managed::Object* exception = raised.GetException();
            // Compares the exact class before the cast below, since m_ParamName is read through
            // the argument exception layout.
            ASSERT_EQ(managed::GetCoreClass("System", "ArgumentNullException"), managed::ObjectGetClass(exception));
            parameter = NativeText(static_cast<managed::ArgumentException*>(exception)->m_ParamName);
        }
        EXPECT_EQ("m", parameter);
        // The three slots are those left by the last pass of the first loop. The null check has to
        // come before the resize for them to survive.
        EXPECT_EQ(3, quad->GetMaterialCount()) << "the slots are unchanged";
    }
}

TEST_F(RendererCallTest, LightmapAndSortingValuesKeepTheirEngineForms)
{
    struct Case
    {
        // The index written, the index read back, and whether the range message is expected.
        int32_t value;
        int32_t reads;
        bool logs;
    };
    // The ends of the range are the point here. 65535 is accepted without a message yet reads as
    // -1, just as a written -1 does, while 70000 and -2 also read as -1 but log the message.
    for (const Case& c : {Case{-1, -1, false}, Case{0, 0, false}, Case{7, 7, false}, Case{65535, -1, false}, Case{70000, -1, true}, Case{-2, -1, true}})
    {
        SCOPED_TRACE(c.value);
        // Starts each case from 5, so a refused value that merely left the old index in place
        // would read 5 and fail. It must be replaced by -1.
        ve::Renderer_set_lightmapIndex(Script(quad), 5);
        ScriptLogCapture log;
        ve::Renderer_set_lightmapIndex(Script(quad), c.value);
        EXPECT_EQ(c.reads, ve::Renderer_get_lightmapIndex(Script(quad)));
        EXPECT_EQ(c.logs ? 1 : 0, log.Count("Lightmap index must be less than 65535"));
    }
    ve::Renderer_SetLightmapIndex(Script(quad), 3, LightmapType::DynamicLightmap);
    EXPECT_EQ(3, ve::Renderer_GetLightmapIndex(Script(quad), LightmapType::DynamicLightmap));
    // The last case of the loop left the plain index at -1. Writing 3 to the dynamic slot must not
    // show up here, so the two indices are kept apart.
    EXPECT_EQ(-1, ve::Renderer_get_lightmapIndex(Script(quad)));

    quad->SetSortingOrder(-5);
    EXPECT_EQ(-5, ve::Renderer_get_sortingOrder(Script(quad)));
    EXPECT_EQ(int32_t(tags->GetSortingLayerIDFromValue(0)), ve::Renderer_get_sortingLayerID(Script(quad)));

    // The scale and offset round-trip bit for bit; a statically batched renderer warns and still
    // takes the value.
    const ve::Vector4 st{0.1f, 3.0e-38f, -1234.5678f, -0.0f};
    {
        ScriptLogCapture quiet;
        ve::Renderer_set_lightmapScaleOffset(Script(quad), st);
        const ve::Vector4 read = ve::Renderer_get_lightmapScaleOffset(Script(quad));
        // Compares bytes because a float comparison would miss a lost sign: -0.0f equals 0.0f. The
        // other components would show a loss of precision or of very small values.
        EXPECT_EQ(0, std::memcmp(&st, &read, sizeof st));
        EXPECT_TRUE(quiet.messages.empty());
    }
    // Makes other part of a static batch, which quad is not. That is why the same kind of write
    // was silent above and logs here.
    other->SetStaticBatchInfo(0, 1);
    ScriptLogCapture log;
    ve::Renderer_SetStaticLightmapST(Script(other), ve::Vector4{2, 3, 0.5f, 0.25f});
    EXPECT_EQ(1, log.Count("The renderer Other is a part of a static batch. Setting the lightmap scale and offset will not affect the rendering. The "
                           "scale and offset is already burnt into the lightmapping UVs in the static batch."));
    EXPECT_EQ(3.0f, ve::Renderer_GetLightmapST(Script(other), LightmapType::StaticLightmap).y);
    EXPECT_EQ(1.0f, ve::Renderer_GetLightmapST(Script(other), LightmapType::DynamicLightmap).y) << "the realtime slot keeps its default";
}

TEST_F(RendererCallTest, EnablingMovesTheRendererInAndOutOfTheSceneAndTheMatrixFollowsTheTransform)
{
    // A fresh renderer on an active object is already in the scene, which gives the two switches
    // below a known starting point.
    ASSERT_TRUE(quad->IsInScene());
    EXPECT_TRUE(ve::Renderer_get_enabled(Script(quad)));
    ve::Renderer_set_enabled(Script(quad), false);
    EXPECT_FALSE(ve::Renderer_get_enabled(Script(quad)));
    EXPECT_FALSE(quad->IsInScene());
    ve::Renderer_set_enabled(Script(quad), true);
    EXPECT_TRUE(quad->IsInScene());

    quadObject->QueryComponent<Transform>()->SetLocalPosition(Vector3f(3, -2, 1));
    // The object is only moved, so the inverse is the negated position: (3, -2, 1) gives (-3, 2,
    // -1). The matrix is stored by columns, which puts the translation in elements 12 to 14.
    const ve::Matrix4x4 toLocal = ve::Renderer_get_worldToLocalMatrix(Script(quad));
    EXPECT_EQ(-3.0f, toLocal.m[12]);
    EXPECT_EQ(2.0f, toLocal.m[13]);
    EXPECT_EQ(-1.0f, toLocal.m[14]);
}

TEST_F(RendererCallTest, EveryCallOfADestroyedRendererRaisesTheNullReference)
{
    // The wrapper is taken while the renderer lives. It outlives the native object, and the calls
    // below must notice that.
    ve::Renderer* script = Script(other);
    ASSERT_TRUE(DestroyObjectChecked(other->GetGameObjectPtr(), false));
    other = nullptr;
    // Some setters get null on purpose. On a live renderer set_materials with null raises
    // ArgumentNullException, so the null reference expected here also shows that the renderer is
    // checked before the arguments.
    const std::vector<std::function<void()>> calls = {
        [&] { (void)ve::Renderer_get_bounds(script); },
        [&] { (void)ve::Renderer_get_worldToLocalMatrix(script); },
        [&] { (void)ve::Renderer_get_enabled(script); },
        [&] { ve::Renderer_set_enabled(script, true); },
        [&] { (void)ve::Renderer_get_sortingLayerID(script); },
        [&] { (void)ve::Renderer_get_sortingOrder(script); },
        [&] { (void)ve::Renderer_get_material(script); },
        [&] { (void)ve::Renderer_get_sharedMaterial(script); },
        [&] { ve::Renderer_set_material(script, nullptr); },
        [&] { (void)ve::Renderer_get_materials(script); },
        [&] { (void)ve::Renderer_get_sharedMaterials(script); },
        [&] { ve::Renderer_set_materials(script, nullptr); },
        [&] { (void)ve::Renderer_get_lightmapIndex(script); },
        [&] { ve::Renderer_set_lightmapIndex(script, 1); },
        [&] { (void)ve::Renderer_get_lightmapScaleOffset(script); },
        [&] { ve::Renderer_set_lightmapScaleOffset(script, ve::Vector4{}); },
    };
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ("System.NullReferenceException", CatchManaged(calls[i]).className) << "call " << i;
}
