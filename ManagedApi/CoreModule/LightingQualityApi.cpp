/*
 * Passes light, lightmap, quality and skybox properties to the engine and registers them as
 * managed members. The accessors keep no copy of a value: each get or set is one engine call
 * through its own static slot. Light and Skybox members check their receiver first, while the
 * lightmap and quality settings are static and have none. LightmapData is the exception, a plain
 * managed object whose fields are declared here and which travels to and from the engine in
 * arrays.
 */
#include "ManagedApi/CoreModule/LightingQualityApi.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    // ---- Light ----

    float Light_get_shadowStrength(Light* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Light::get_shadowStrength()"};
        // Checks the receiver before the engine is entered; the other Light and Skybox accessors
        // keep the same order.
        RequireReceiver(self);
        return CallInternal<float(managed::Object*)>(slot, self);
    }

    // The value is not clamped here, so whatever range applies is up to the engine.
    void Light_set_shadowStrength(Light* self, float value)
    {
        static InternalCallSlot slot{"VeltoEngine.Light::set_shadowStrength(System.Single)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, float)>(slot, self, value);
    }

    void Light_set_shadowBias(Light* self, float value)
    {
        static InternalCallSlot slot{"VeltoEngine.Light::set_shadowBias(System.Single)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, float)>(slot, self, value);
    }

    // ---- LightmapData ----

    void LightmapData_ctor(LightmapData*) {}

    // Allocates and then runs the same constructor that managed code gets as .ctor. That
    // constructor writes no field, so the three fields stay as ObjectNew leaves them.
    LightmapData* LightmapData_New()
    {
        auto* data = static_cast<LightmapData*>(managed::ObjectNew(managed::ClassOf<LightmapData>()));
        LightmapData_ctor(data);
        return data;
    }

    // ---- LightmapSettings ----

    managed::Array* LightmapSettings_get_lightmaps()
    {
        static InternalCallSlot slot{"VeltoEngine.LightmapSettings::get_lightmaps()"};
        return CallInternal<managed::Array*()>(slot);
    }

    // Hands over the array reference as it is, without checking it or its elements for null.
    void LightmapSettings_set_lightmaps(managed::Array* value)
    {
        static InternalCallSlot slot{"VeltoEngine.LightmapSettings::set_lightmaps(VeltoEngine.LightmapData[])"};
        CallInternal<void(managed::Array*)>(slot, value);
    }

    // ---- QualitySettings ----

    int32_t QualitySettings_get_pixelLightCount()
    {
        static InternalCallSlot slot{"VeltoEngine.QualitySettings::get_pixelLightCount()"};
        return CallInternal<int32_t()>(slot);
    }

    void QualitySettings_set_pixelLightCount(int32_t value)
    {
        static InternalCallSlot slot{"VeltoEngine.QualitySettings::set_pixelLightCount(System.Int32)"};
        CallInternal<void(int32_t)>(slot, value);
    }

    void QualitySettings_set_shadowDistance(float value)
    {
        static InternalCallSlot slot{"VeltoEngine.QualitySettings::set_shadowDistance(System.Single)"};
        CallInternal<void(float)>(slot, value);
    }

    int32_t QualitySettings_get_activeColorSpace()
    {
        static InternalCallSlot slot{"VeltoEngine.QualitySettings::get_activeColorSpace()"};
        return CallInternal<int32_t()>(slot);
    }

    // ---- Skybox ----

    Material* Skybox_get_material(Skybox* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Skybox::get_material()"};
        RequireReceiver(self);
        // The engine call is typed to return a plain object, and static_cast does no check at run
        // time: the result is taken to be a Material, and null stays null.
        return static_cast<Material*>(CallInternal<managed::Object*(managed::Object*)>(slot, self));
    }

    // Only the receiver is checked; a null material is passed on to the engine.
    void Skybox_set_material(Skybox* self, Material* value)
    {
        static InternalCallSlot slot{"VeltoEngine.Skybox::set_material(VeltoEngine.Material)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, managed::Object*)>(slot, self, value);
    }
}

void DeclareLightingQualityClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* systemObject = GetCoreClass("System", "Object");
    // Light and Skybox derive from Behaviour, so its class must be available before this function
    // runs.
    Class* behaviourClass = ClassOf<Behaviour>();

    auto light = DeclareClass<Light>(image, "VeltoEngine", "Light", behaviourClass, kClassPublic | kClassSealed);
    light.InstanceMethod<&Light_get_shadowStrength>("get_shadowStrength");
    light.InstanceMethod<&Light_set_shadowStrength>("set_shadowStrength");
    light.InstanceMethod<&Light_set_shadowBias>("set_shadowBias");

    auto data = DeclareClass<LightmapData>(image, "VeltoEngine", "LightmapData", systemObject, kClassPublic | kClassSealed);
    data.Field("m_Light", &LightmapData::m_Light, kFieldPrivate);
    data.Field("directionalTexture", &LightmapData::directionalTexture, kFieldPrivate);
    data.Field("shadowMaskTexture", &LightmapData::shadowMaskTexture, kFieldPrivate);
    data.InstanceMethod<&LightmapData_ctor>(".ctor");

    // LightmapData[] can only be made once the element class is declared, so this has to follow
    // the declaration above. The getter and setter then share this one array class, because their
    // C++ type, managed::Array*, does not tell the element type.
    Class* dataArray = ArrayClassOf(data.Get(), 1);
    auto lightmaps = DeclareDerivedClass(image, "VeltoEngine", "LightmapSettings", systemObject, kClassPublic | kClassSealed);
    lightmaps.Method<&LightmapSettings_get_lightmaps>("get_lightmaps").Returns(dataArray);
    lightmaps.Method<&LightmapSettings_set_lightmaps>("set_lightmaps").Param(0, dataArray);

    // The class itself comes with the quality level's members.
    ClassBuilder<void> quality(ClassFromName(image, "VeltoEngine", "QualitySettings"));
    // These members are added to a class looked up by name in the image, so QualitySettings must
    // have been declared there before this function is called.
    quality.Method<&QualitySettings_get_pixelLightCount>("get_pixelLightCount");
    quality.Method<&QualitySettings_set_pixelLightCount>("set_pixelLightCount");
    quality.Method<&QualitySettings_set_shadowDistance>("set_shadowDistance");
    quality.Method<&QualitySettings_get_activeColorSpace>("get_activeColorSpace");

    auto skybox = DeclareClass<Skybox>(image, "VeltoEngine", "Skybox", behaviourClass, kClassPublic | kClassSealed);
    skybox.InstanceMethod<&Skybox_get_material>("get_material");
    skybox.InstanceMethod<&Skybox_set_material>("set_material");
}
