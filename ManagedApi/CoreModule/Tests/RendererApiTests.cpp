// The renderer's and the render settings' managed members over doubles of their engine calls: which
// call each member reaches, the lightmap type the conveniences fill in, and structures passed
// through locals both ways.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/CoreModule/RendererApi.h"
#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using coremoduletests::RaisedBy;
using coremoduletests::SameBits;
using VeltoEngineInternal::LightmapType;

namespace renderer_api_tests
{
    // Only the setter doubles write here. The getters leave their trace in g_LastType or in the
    // value they return, so the expected lists below hold setters alone.
    std::vector<std::string> g_Calls;
    // Written by the static setter double and read back by GetST for type 0, which makes a round
    // trip through both calls possible.
    Vector4 g_StoredST{};
    // Starts at -1, which is neither lightmap type, so an expected 0 proves that a call arrived
    // with that type.
    int32_t g_LastType = -1;
    managed::Object* g_SetMaterial = nullptr;
    managed::Array* g_SetArray = nullptr;

    void Note(const std::string& call) { g_Calls.push_back(call); }

    // All six numbers differ, so checking the first and the last one shows that the centre and the
    // extents landed in their places.
    void GetBounds(managed::Object*, void* out) { *static_cast<Bounds*>(out) = Bounds{{1, 2, 3}, {4, 5, 6}}; }
    void GetWorldToLocal(managed::Object*, void* out)
    {
        Matrix4x4& matrix = *static_cast<Matrix4x4*>(out);
        // Each element holds its own index, so reading 15 from m[15] shows that the copy reaches
        // the end of the matrix.
        for (int i = 0; i < 16; ++i)
            matrix.m[i] = float(i);
    }
    void SetStaticST(managed::Object*, const void* st)
    {
        Note("SetStaticLightmapST_Injected");
        g_StoredST = *static_cast<const Vector4*>(st);
    }
    // Any type but 0 answers nines, so a getter that passed the wrong type could not return the
    // stored value by accident.
    void GetST(managed::Object*, int32_t type, void* out)
    {
        g_LastType = type;
        *static_cast<Vector4*>(out) = type == 0 ? g_StoredST : Vector4{9, 9, 9, 9};
    }
    int32_t GetIndex(managed::Object*, int32_t type)
    {
        g_LastType = type;
        return -1;
    }
    // Puts the index before the type in the text, in the order of the parameters, so swapped
    // arguments would show.
    void SetIndex(managed::Object*, int32_t index, int32_t type)
    {
        Note("SetLightmapIndex " + std::to_string(index) + " " + std::to_string(type));
    }
    void SetMaterial(managed::Object*, managed::Object* material)
    {
        Note("SetMaterial");
        g_SetMaterial = material;
    }
    void SetMaterialArray(managed::Object*, managed::Array* materials)
    {
        Note("SetMaterialArray");
        g_SetArray = materials;
    }
    // A negative answer shows that the sign survives the way back.
    int32_t SortingOrder(managed::Object*) { return -5; }
    void FogColor(void* out) { *static_cast<Color*>(out) = Color{0.25f, 0.5f, 0.75f, 1}; }
    int32_t FogMode() { return 3; }

    void Register(const char* name, const void* function) { managed::AddInternalCall(name, function); }

    class RendererApiTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The calls without a double matter too: the last test expects get_enabled to be
            // missing, so registering it here would break that test.
            Register("VeltoEngine.Renderer::get_bounds_Injected", reinterpret_cast<const void*>(&GetBounds));
            Register("VeltoEngine.Renderer::get_worldToLocalMatrix_Injected", reinterpret_cast<const void*>(&GetWorldToLocal));
            Register("VeltoEngine.Renderer::SetStaticLightmapST_Injected", reinterpret_cast<const void*>(&SetStaticST));
            Register("VeltoEngine.Renderer::GetLightmapST_Injected", reinterpret_cast<const void*>(&GetST));
            Register("VeltoEngine.Renderer::GetLightmapIndex", reinterpret_cast<const void*>(&GetIndex));
            Register("VeltoEngine.Renderer::SetLightmapIndex", reinterpret_cast<const void*>(&SetIndex));
            Register("VeltoEngine.Renderer::SetMaterial", reinterpret_cast<const void*>(&SetMaterial));
            Register("VeltoEngine.Renderer::SetMaterialArray", reinterpret_cast<const void*>(&SetMaterialArray));
            Register("VeltoEngine.Renderer::get_sortingOrder", reinterpret_cast<const void*>(&SortingOrder));
            Register("VeltoEngine.RenderSettings::get_fogColor_Injected", reinterpret_cast<const void*>(&FogColor));
            Register("VeltoEngine.RenderSettings::get_fogMode", reinterpret_cast<const void*>(&FogMode));
            g_Calls.clear();
            g_StoredST = {};
            g_LastType = -1;
            g_SetMaterial = nullptr;
            g_SetArray = nullptr;
            // A MeshRenderer is used where the members take a Renderer, so the base class members
            // are exercised on an object of a derived class.
            renderer = static_cast<Renderer*>(managed::ObjectNew(managed::ClassOf<MeshRenderer>()));
        }

        Renderer* renderer = nullptr;
    };
}
using renderer_api_tests::RendererApiTest;

TEST_F(RendererApiTest, TheClassesAreDeclaredWithTheirMembers)
{
    managed::Image* image = managed::ImageFromName("VeltoEngine.CoreModule.dll");
    managed::Class* rendererClass = managed::ClassFromName(image, "VeltoEngine", "Renderer");
    // Fatal, because the lookups below all start from this class.
    ASSERT_NE(nullptr, rendererClass);
    EXPECT_TRUE(managed::ClassIsSubclassOf(rendererClass, managed::ClassOf<Component>()));
    EXPECT_TRUE(managed::ClassIsSubclassOf(managed::ClassFromName(image, "VeltoEngine", "MeshRenderer"), rendererClass));
    EXPECT_NE(nullptr, managed::ClassFromName(image, "VeltoEngineInternal", "LightmapType"));
    // A lookup needs the name and the parameter count. These getters take none, not even the
    // lightmap ones, which fill in the type themselves.
    for (const char* member : {"get_bounds", "get_worldToLocalMatrix", "get_enabled", "get_sortingLayerID", "get_sortingOrder", "get_material",
                               "get_sharedMaterial", "get_materials", "get_sharedMaterials", "get_lightmapIndex", "get_lightmapScaleOffset"})
        EXPECT_NE(nullptr, managed::ClassGetMethodFromName(rendererClass, member, 0)) << member;
    // Besides the setters, this group holds GetLightmapIndex and GetLightmapST, whose one
    // parameter is the lightmap type.
    for (const char* member : {"set_enabled", "set_material", "set_sharedMaterial", "set_materials", "set_sharedMaterials", "set_lightmapIndex",
                               "set_lightmapScaleOffset", "SetStaticLightmapST", "GetLightmapIndex", "GetLightmapST"})
        EXPECT_NE(nullptr, managed::ClassGetMethodFromName(rendererClass, member, 1)) << member;
    EXPECT_NE(nullptr, managed::ClassGetMethodFromName(rendererClass, "SetLightmapIndex", 2));
    managed::Class* settings = managed::ClassFromName(image, "VeltoEngine", "RenderSettings");
    ASSERT_NE(nullptr, settings);
    for (const char* member : {"get_fog", "get_fogStartDistance", "get_fogEndDistance", "get_fogMode", "get_fogDensity", "get_fogColor"})
        EXPECT_NE(nullptr, managed::ClassGetMethodFromName(settings, member, 0)) << member;
}

TEST_F(RendererApiTest, StructuresTravelThroughLocalsAndTheConveniencesUseTheStaticLightmap)
{
    const Bounds bounds = Renderer_get_bounds(renderer);
    EXPECT_EQ(1.0f, bounds.center.x);
    EXPECT_EQ(6.0f, bounds.extents.z);
    EXPECT_EQ(15.0f, Renderer_get_worldToLocalMatrix(renderer).m[15]);

    // Values that a conversion or an ordinary comparison could hide: 0.1 has no exact binary form,
    // the second is close to the smallest normal float, and -0.0 compares equal to 0.0. That is
    // why the round trip is compared bit by bit.
    const Vector4 st{0.1f, -3.0e-38f, 1234.5678f, -0.0f};
    Renderer_set_lightmapScaleOffset(renderer, st);
    EXPECT_TRUE(SameBits(st, Renderer_get_lightmapScaleOffset(renderer)));
    // The property took no type, so the 0 seen by the double was filled in on the managed side.
    EXPECT_EQ(0, renderer_api_tests::g_LastType);
    Renderer_SetStaticLightmapST(renderer, Vector4{1, 1, 0, 0});
    EXPECT_EQ(1.0f, Renderer_GetLightmapST(renderer, LightmapType::StaticLightmap).x);
    EXPECT_EQ(9.0f, Renderer_GetLightmapST(renderer, LightmapType::DynamicLightmap).x);
    // Leaves 1 behind, so the 0 expected after the index getter below cannot be a leftover.
    EXPECT_EQ(1, renderer_api_tests::g_LastType);

    EXPECT_EQ(-1, Renderer_get_lightmapIndex(renderer));
    EXPECT_EQ(0, renderer_api_tests::g_LastType);
    // 70000 does not fit into 16 bits, so the index has to travel at its full width.
    Renderer_set_lightmapIndex(renderer, 70000);
    Renderer_SetLightmapIndex(renderer, 3, LightmapType::DynamicLightmap);
    // Both ways of setting the scale and offset end in the same engine call, hence the repeated
    // first entry. The property adds type 0 to 70000, while the explicit form passes its own type
    // 1.
    EXPECT_EQ((std::vector<std::string>{"SetStaticLightmapST_Injected", "SetStaticLightmapST_Injected", "SetLightmapIndex 70000 0", "SetLightmapIndex 3 1"}),
              renderer_api_tests::g_Calls);
    EXPECT_EQ(-5, Renderer_get_sortingOrder(renderer));

    const Color fog = RenderSettings_get_fogColor();
    // The fog components are exact in binary, so plain equality is enough.
    EXPECT_EQ(0.75f, fog.b);
    EXPECT_EQ(3, RenderSettings_get_fogMode());
}

TEST_F(RendererApiTest, TheSharedAndInstanceSettersReachTheSameCall)
{
    auto* material = static_cast<Material*>(managed::ObjectNew(managed::ClassOf<Material>()));
    Renderer_set_material(renderer, material);
    Renderer_set_sharedMaterial(renderer, nullptr);
    // The first setter stored the material, so null here shows that the second call reached the
    // double and replaced it.
    EXPECT_EQ(nullptr, renderer_api_tests::g_SetMaterial);
    managed::Array* materials = managed::ArrayNew(managed::ClassOf<Material>(), 2);
    Renderer_set_materials(renderer, materials);
    Renderer_set_sharedMaterials(renderer, nullptr);
    EXPECT_EQ(nullptr, renderer_api_tests::g_SetArray) << "null goes to the engine unchanged";
    // Each pair gives the same entry twice: the engine call does not tell a shared setter from an
    // instance setter.
    EXPECT_EQ((std::vector<std::string>{"SetMaterial", "SetMaterial", "SetMaterialArray", "SetMaterialArray"}), renderer_api_tests::g_Calls);

    // The fixture registers no double for get_sharedMaterial, yet the null receiver is what gets
    // reported, so that check comes before the search for the call.
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([] { (void)Renderer_get_sharedMaterial(nullptr); }));
    // With a valid receiver the absent call is reported under its full name, including the empty
    // parameter list.
    EXPECT_EQ("System.MissingMethodException: VeltoEngine.Renderer::get_enabled()", RaisedBy([this] { (void)Renderer_get_enabled(renderer); }));
}
