// The lighting, lightmap, quality and skybox classes as scripts find them: their places in the class
// tree, the lightmap record a script constructs, and the members whose engine side is not there
// (every call here, in this executable) naming their full binding.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/LightingQualityApi.h"
#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using coremoduletests::RaisedBy;

namespace
{
    // Looks the class up by name in the module image, the way a script binding would, instead of
    // through ClassOf. The answer is null when either the image or the class is missing, so
    // callers check it before using it.
    managed::Class* CoreClass(const char* name)
    {
        managed::Image* image = managed::ImageFromName("VeltoEngine.CoreModule.dll");
        return image != nullptr ? managed::ClassFromName(image, "VeltoEngine", name) : nullptr;
    }

    // Only allocates: no constructor runs here. That is enough for calls that are expected to
    // raise before any field matters.
    template <class T>
    T* NewEngineObject()
    {
        return static_cast<T*>(managed::ObjectNew(managed::ClassOf<T>()));
    }
}

TEST(LightingQualityApi, ScriptsFindTheClassesAndMembersByName)
{
    const std::pair<const char*, const char*> classes[] = {
        {"Light", "Behaviour"}, {"Skybox", "Behaviour"}, {"LightmapData", "Object"}, {"LightmapSettings", "Object"}, {"QualitySettings", "Object"}};
    for (auto [name, parent] : classes)
    {
        managed::Class* klass = CoreClass(name);
        // An assert, not an expectation, because the parent lookup below needs a class to work on.
        ASSERT_NE(nullptr, klass) << name;
        EXPECT_STREQ(parent, managed::ClassGetName(managed::ClassGetParent(klass))) << name;
    }
    // The loop compares parent names only. These two lines compare class pointers, so a different
    // class that happened to be called Behaviour would fail.
    EXPECT_EQ(managed::ClassOf<Behaviour>(), managed::ClassGetParent(CoreClass("Light")));
    EXPECT_EQ(managed::ClassOf<Behaviour>(), managed::ClassGetParent(CoreClass("Skybox")));

    // The parameter count is part of the lookup and leaves out the receiver: a getter has 0, a
    // setter 1, and SetQualityLevel is found with 2. Changing a signature means changing its row.
    const std::tuple<const char*, const char*, int> members[] = {
        {"Light", "get_shadowStrength", 0},       {"Light", "set_shadowStrength", 1},         {"Light", "set_shadowBias", 1},
        {"LightmapSettings", "get_lightmaps", 0}, {"LightmapSettings", "set_lightmaps", 1},    {"QualitySettings", "get_pixelLightCount", 0},
        {"QualitySettings", "set_pixelLightCount", 1}, {"QualitySettings", "set_shadowDistance", 1}, {"QualitySettings", "get_activeColorSpace", 0},
        {"QualitySettings", "GetQualityLevel", 0}, {"QualitySettings", "SetQualityLevel", 2},  {"Skybox", "get_material", 0},
        {"Skybox", "set_material", 1},            {"LightmapData", ".ctor", 0}};
    for (auto [klass, name, count] : members)
        EXPECT_NE(nullptr, managed::ClassGetMethodFromName(CoreClass(klass), name, count)) << klass << "::" << name << "/" << count;
}

TEST(LightingQualityApi, ANewLightmapRecordHoldsThreeNullTextures)
{
    managed::Class* klass = CoreClass("LightmapData");
    ASSERT_NE(nullptr, klass);
    // As a script constructs it: allocation, then the constructor through the runtime.
    managed::Object* record = managed::ObjectNew(klass);
    // An exception raised inside the constructor comes back through this pointer instead of
    // unwinding into the test, so it has to be checked before the fields are read.
    managed::Object* exception = nullptr;
    managed::RuntimeInvoke(managed::ClassGetMethodFromName(klass, ".ctor", 0), record, nullptr, &exception);
    ASSERT_EQ(nullptr, exception);

    // The engine reads the textures field by field, in this order.
    int32_t previous = -1;
    // Starting from -1 lets the first field sit at any offset from 0 up. After that each offset
    // must be strictly greater, so reordering the fields, or two of them sharing a slot, fails
    // here.
    for (const char* name : {"m_Light", "directionalTexture", "shadowMaskTexture"})
    {
        managed::Field* field = managed::ClassGetFieldFromName(klass, name);
        ASSERT_NE(nullptr, field) << name;
        EXPECT_EQ(managed::ClassOf<Texture2D>(), managed::ClassFromType(managed::FieldGetType(field))) << name;
        const int32_t offset = managed::FieldGetOffset(field);
        EXPECT_GT(offset, previous) << name;
        previous = offset;
        // The offset counts from the start of the object, header included, so the slot is read
        // straight from the record's address without the C++ struct.
        EXPECT_EQ(nullptr, *reinterpret_cast<managed::Object**>(reinterpret_cast<char*>(record) + offset)) << name;
    }
    // The native helper must leave the same state as the runtime's constructor did above.
    LightmapData* made = LightmapData_New();
    EXPECT_EQ(nullptr, made->m_Light);
    EXPECT_EQ(nullptr, made->directionalTexture);
    EXPECT_EQ(nullptr, made->shadowMaskTexture);
}

TEST(LightingQualityApi, WithoutTheEngineEachClassNamesItsFullBinding)
{
    // Each row pairs a call with the whole signature its message must carry: parameter types by
    // full name, [] for an array, empty brackets for a getter.
    const std::pair<std::string, std::function<void()>> cases[] = {
        {"VeltoEngine.Light::set_shadowStrength(System.Single)", [] { Light_set_shadowStrength(NewEngineObject<Light>(), 0.5f); }},
        {"VeltoEngine.LightmapSettings::set_lightmaps(VeltoEngine.LightmapData[])", [] { LightmapSettings_set_lightmaps(nullptr); }},
        {"VeltoEngine.LightmapSettings::get_lightmaps()", [] { (void)LightmapSettings_get_lightmaps(); }},
        {"VeltoEngine.QualitySettings::get_activeColorSpace()", [] { (void)QualitySettings_get_activeColorSpace(); }},
        {"VeltoEngine.Skybox::get_material()", [] { (void)Skybox_get_material(NewEngineObject<Skybox>()); }},
        {"VeltoEngine.Skybox::set_material(VeltoEngine.Material)", [] { Skybox_set_material(NewEngineObject<Skybox>(), nullptr); }},
    };
    for (const auto& [name, call] : cases)
        EXPECT_EQ("System.MissingMethodException: " + name, RaisedBy(call));
    // A null receiver is refused before the binding is looked for.
    EXPECT_EQ("System.NullReferenceException", RaisedBy([] { Skybox_set_material(nullptr, nullptr); }).substr(0, 29));
}
