/*
 * Forwards managed Renderer and RenderSettings members to native internal calls and registers them
 * with the runtime. Renderer functions check the receiver and pass it first, while RenderSettings
 * functions have no receiver and read global state. Small results come back as return values;
 * bounds, matrix, vector and colour travel through a pointer to a local. Several properties are
 * thin aliases: the shared-material setters use the plain ones, and the lightmap properties fix
 * the type to StaticLightmap. Nothing is cached apart from the static slots, so each read asks the
 * engine again.
 */
#include "ManagedApi/CoreModule/RendererApi.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;
    using VeltoEngineInternal::LightmapType;

    namespace
    {
        // The slot of a lightmap call is the enumeration's 32-bit value.
        int32_t TypeValue(LightmapType type) { return static_cast<int32_t>(type); }
    }

    // ---- Renderer: bounds, matrix, enabling and sorting ----

    Bounds Renderer_get_bounds(Renderer* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Renderer::get_bounds_Injected(VeltoEngine.Bounds&)"};
        RequireReceiver(self);
        // The _Injected calls write their struct through a pointer instead of returning it.
        // Zeroing the local first gives the caller defined contents even if nothing is written.
        Bounds result{};
        CallInternal<void(managed::Object*, void*)>(slot, self, static_cast<void*>(&result));
        return result;
    }

    Matrix4x4 Renderer_get_worldToLocalMatrix(Renderer* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Renderer::get_worldToLocalMatrix_Injected(VeltoEngine.Matrix4x4&)"};
        RequireReceiver(self);
        Matrix4x4 result{};
        CallInternal<void(managed::Object*, void*)>(slot, self, static_cast<void*>(&result));
        return result;
    }

    bool Renderer_get_enabled(Renderer* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Renderer::get_enabled()"};
        RequireReceiver(self);
        // Read as a 32-bit integer and compared with 0, so any non-zero answer is true; the setter
        // sends exactly 1 or 0.
        return CallInternal<int32_t(managed::Object*)>(slot, self) != 0;
    }

    void Renderer_set_enabled(Renderer* self, bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.Renderer::set_enabled(System.Boolean)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, int32_t)>(slot, self, value ? 1 : 0);
    }

    int32_t Renderer_get_sortingLayerID(Renderer* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Renderer::get_sortingLayerID()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }

    int32_t Renderer_get_sortingOrder(Renderer* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Renderer::get_sortingOrder()"};
        RequireReceiver(self);
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }

    // ---- Renderer: materials ----

    Material* Renderer_get_material(Renderer* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Renderer::GetMaterial()"};
        RequireReceiver(self);
        // This getter and the sharedMaterial one use different native calls, GetMaterial and
        // GetSharedMaterial, so they must not be merged the way their setters are.
        return static_cast<Material*>(CallInternal<managed::Object*(managed::Object*)>(slot, self));
    }

    void Renderer_set_material(Renderer* self, Material* value)
    {
        static InternalCallSlot slot{"VeltoEngine.Renderer::SetMaterial(VeltoEngine.Material)"};
        RequireReceiver(self);
        // The material is not checked here, so null goes to the engine like any other value; only
        // the receiver is required.
        CallInternal<void(managed::Object*, managed::Object*)>(slot, self, value);
    }

    // Assigning through either property has the same effect, because both end in SetMaterial. The
    // receiver check happens in the function called.
    void Renderer_set_sharedMaterial(Renderer* self, Material* value) { Renderer_set_material(self, value); }

    Material* Renderer_get_sharedMaterial(Renderer* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Renderer::GetSharedMaterial()"};
        RequireReceiver(self);
        return static_cast<Material*>(CallInternal<managed::Object*(managed::Object*)>(slot, self));
    }

    managed::Array* Renderer_get_materials(Renderer* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Renderer::GetMaterialArray()"};
        RequireReceiver(self);
        // The C++ type says only that this is an array; the element type, Material, is supplied at
        // registration through Returns.
        return CallInternal<managed::Array*(managed::Object*)>(slot, self);
    }

    managed::Array* Renderer_get_sharedMaterials(Renderer* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Renderer::GetSharedMaterialArray()"};
        RequireReceiver(self);
        return CallInternal<managed::Array*(managed::Object*)>(slot, self);
    }

    void Renderer_set_materials(Renderer* self, managed::Array* value)
    {
        static InternalCallSlot slot{"VeltoEngine.Renderer::SetMaterialArray(VeltoEngine.Material[])"};
        RequireReceiver(self);
        // The array is handed over whole: its length, its elements and a null array are not
        // examined on this side.
        CallInternal<void(managed::Object*, managed::Array*)>(slot, self, value);
    }

    void Renderer_set_sharedMaterials(Renderer* self, managed::Array* value) { Renderer_set_materials(self, value); }

    // ---- Renderer: lightmaps ----

    int32_t Renderer_GetLightmapIndex(Renderer* self, LightmapType lightmapType)
    {
        static InternalCallSlot slot{"VeltoEngine.Renderer::GetLightmapIndex(VeltoEngineInternal.LightmapType)"};
        RequireReceiver(self);
        // Receiver first, then the enumeration as a 32-bit value, in the order the slot's name
        // lists the parameters.
        return CallInternal<int32_t(managed::Object*, int32_t)>(slot, self, TypeValue(lightmapType));
    }

    void Renderer_SetLightmapIndex(Renderer* self, int32_t index, LightmapType lightmapType)
    {
        static InternalCallSlot slot{"VeltoEngine.Renderer::SetLightmapIndex(System.Int32,VeltoEngineInternal.LightmapType)"};
        RequireReceiver(self);
        // Index comes before type. Both are plain 32-bit integers by this point, so the compiler
        // would not notice if they were swapped.
        CallInternal<void(managed::Object*, int32_t, int32_t)>(slot, self, index, TypeValue(lightmapType));
    }

    // A shorthand for the static lightmap; the dynamic one has to be asked for by type through
    // GetLightmapIndex.
    int32_t Renderer_get_lightmapIndex(Renderer* self) { return Renderer_GetLightmapIndex(self, LightmapType::StaticLightmap); }

    // Setting 3 here sends index 3 together with the value of StaticLightmap, leaving the choice
    // of type out of the caller's hands.
    void Renderer_set_lightmapIndex(Renderer* self, int32_t value) { Renderer_SetLightmapIndex(self, value, LightmapType::StaticLightmap); }

    Vector4 Renderer_GetLightmapST(Renderer* self, LightmapType lightmapType)
    {
        static InternalCallSlot slot{"VeltoEngine.Renderer::GetLightmapST_Injected(VeltoEngineInternal.LightmapType,VeltoEngine.Vector4&)"};
        RequireReceiver(self);
        Vector4 result{};
        // The output pointer comes last, after the lightmap type, matching the parameter order in
        // the slot's name.
        CallInternal<void(managed::Object*, int32_t, void*)>(slot, self, TypeValue(lightmapType), static_cast<void*>(&result));
        return result;
    }

    // Reads the same static entry that the setter below writes, so the property's two halves agree
    // on the lightmap type.
    Vector4 Renderer_get_lightmapScaleOffset(Renderer* self) { return Renderer_GetLightmapST(self, LightmapType::StaticLightmap); }

    void Renderer_SetStaticLightmapST(Renderer* self, Vector4 st)
    {
        // This call has no lightmap type parameter, so a dynamic lightmap's vector can be read
        // with GetLightmapST but not written through these functions.
        static InternalCallSlot slot{"VeltoEngine.Renderer::SetStaticLightmapST_Injected(VeltoEngine.Vector4&)"};
        RequireReceiver(self);
        // The native call takes the vector by address; this copy lives on the stack and its
        // address is valid only until the function returns.
        const Vector4 local = st;
        CallInternal<void(managed::Object*, const void*)>(slot, self, static_cast<const void*>(&local));
    }

    void Renderer_set_lightmapScaleOffset(Renderer* self, Vector4 value) { Renderer_SetStaticLightmapST(self, value); }

    // ---- RenderSettings ----

    bool RenderSettings_get_fog()
    {
        // The RenderSettings calls take no receiver, so there is nothing to check before the call.
        static InternalCallSlot slot{"VeltoEngine.RenderSettings::get_fog()"};
        return CallInternal<bool()>(slot);
    }

    float RenderSettings_get_fogStartDistance()
    {
        static InternalCallSlot slot{"VeltoEngine.RenderSettings::get_fogStartDistance()"};
        return CallInternal<float()>(slot);
    }

    float RenderSettings_get_fogEndDistance()
    {
        static InternalCallSlot slot{"VeltoEngine.RenderSettings::get_fogEndDistance()"};
        return CallInternal<float()>(slot);
    }

    int32_t RenderSettings_get_fogMode()
    {
        static InternalCallSlot slot{"VeltoEngine.RenderSettings::get_fogMode()"};
        // The mode is passed on as the engine's plain integer, without conversion to an
        // enumeration.
        return CallInternal<int32_t()>(slot);
    }

    float RenderSettings_get_fogDensity()
    {
        static InternalCallSlot slot{"VeltoEngine.RenderSettings::get_fogDensity()"};
        return CallInternal<float()>(slot);
    }

    Color RenderSettings_get_fogColor()
    {
        static InternalCallSlot slot{"VeltoEngine.RenderSettings::get_fogColor_Injected(VeltoEngine.Color&)"};
        Color result{};
        // With no receiver, the output pointer is the only argument; the colour is zeroed
        // beforehand, so its four components are defined in any case.
        CallInternal<void(void*)>(slot, static_cast<void*>(&result));
        return result;
    }
}

void DeclareRendererClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using VeltoEngineInternal::LightmapType;
    // Component is looked up as the base class here, so it has to be declared before this function
    // runs.
    auto renderer = DeclareClass<Renderer>(image, "VeltoEngine", "Renderer", ClassOf<Component>());
    // Only the sealed flag is passed, without the public flag that RenderSettings gets. The
    // enumeration is declared before the members whose signatures use it.
    auto lightmapType = DeclareEnum<LightmapType>(image, "VeltoEngineInternal", "LightmapType", kClassSealed);
    lightmapType.Constant("StaticLightmap", LightmapType::StaticLightmap, lightmapType.Get());
    lightmapType.Constant("DynamicLightmap", LightmapType::DynamicLightmap, lightmapType.Get());
    // Sealed and abstract together are how .NET metadata expresses a static class: it can be
    // neither instantiated nor derived from.
    auto settings = DeclareDerivedClass(image, "VeltoEngine", "RenderSettings", GetCoreClass("System", "Object"),
                                        kClassPublic | kClassSealed | kClassAbstract);

    // Built once and used for four members. A managed::Array* does not reveal its element type, so
    // those members need this to appear as Material[].
    const TypeRef materials = ArrayOf(ClassOf<Material>());
    renderer.InstanceMethod<&Renderer_get_bounds>("get_bounds");
    renderer.InstanceMethod<&Renderer_get_worldToLocalMatrix>("get_worldToLocalMatrix");
    renderer.InstanceMethod<&Renderer_get_enabled>("get_enabled");
    renderer.InstanceMethod<&Renderer_set_enabled>("set_enabled");
    renderer.InstanceMethod<&Renderer_get_sortingLayerID>("get_sortingLayerID");
    renderer.InstanceMethod<&Renderer_get_sortingOrder>("get_sortingOrder");
    renderer.InstanceMethod<&Renderer_get_material>("get_material");
    renderer.InstanceMethod<&Renderer_set_material>("set_material");
    renderer.InstanceMethod<&Renderer_get_sharedMaterial>("get_sharedMaterial");
    renderer.InstanceMethod<&Renderer_set_sharedMaterial>("set_sharedMaterial");
    renderer.InstanceMethod<&Renderer_get_materials>("get_materials").Returns(materials);
    renderer.InstanceMethod<&Renderer_get_sharedMaterials>("get_sharedMaterials").Returns(materials);
    // Parameter numbers leave out the receiver, so 0 is the array and not self.
    renderer.InstanceMethod<&Renderer_set_materials>("set_materials").Param(0, materials);
    renderer.InstanceMethod<&Renderer_set_sharedMaterials>("set_sharedMaterials").Param(0, materials);
    renderer.InstanceMethod<&Renderer_GetLightmapIndex>("GetLightmapIndex");
    renderer.InstanceMethod<&Renderer_SetLightmapIndex>("SetLightmapIndex");
    renderer.InstanceMethod<&Renderer_get_lightmapIndex>("get_lightmapIndex");
    renderer.InstanceMethod<&Renderer_set_lightmapIndex>("set_lightmapIndex");
    // The managed signature returns the vector by value; the output pointer is a detail of the
    // native call and does not appear here.
    renderer.InstanceMethod<&Renderer_GetLightmapST>("GetLightmapST");
    renderer.InstanceMethod<&Renderer_get_lightmapScaleOffset>("get_lightmapScaleOffset");
    renderer.InstanceMethod<&Renderer_set_lightmapScaleOffset>("set_lightmapScaleOffset");
    renderer.InstanceMethod<&Renderer_SetStaticLightmapST>("SetStaticLightmapST");

    // These are added with Method rather than InstanceMethod because their functions take no self.
    settings.Method<&RenderSettings_get_fog>("get_fog");
    settings.Method<&RenderSettings_get_fogStartDistance>("get_fogStartDistance");
    settings.Method<&RenderSettings_get_fogEndDistance>("get_fogEndDistance");
    settings.Method<&RenderSettings_get_fogMode>("get_fogMode");
    settings.Method<&RenderSettings_get_fogDensity>("get_fogDensity");
    settings.Method<&RenderSettings_get_fogColor>("get_fogColor");
}
