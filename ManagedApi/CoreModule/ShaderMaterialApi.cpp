/*
 * Implements the managed Shader, Material and MaterialPropertyBlock members as thin calls into the
 * engine, and declares the three classes to the runtime. Calls that take a property name first
 * turn it into an integer id with Shader_PropertyToID, then join the by-id path, where one helper
 * or overload per value kind makes the internal call. Small structs cross to the engine by
 * address, scalars and object references by value. A property block owns a native pointer that
 * Dispose or the finalizer gives back, whichever comes first. DeclareShaderMaterialClasses at the
 * end binds the functions to their managed names, choosing among overloads by signature.
 */
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    // ---- Shader ----

    int32_t Shader_PropertyToID(managed::String* name)
    {
        // The slot picks the engine function by its full managed signature. Nothing here remembers
        // the id, so each by-name call further down pays for this extra call; code that sets a
        // property often does better to keep the id and use the by-id overload.
        static InternalCallSlot slot{"VeltoEngine.Shader::PropertyToID(System.String)"};
        return CallInternal<int32_t(managed::String*)>(slot, name);
    }

    Shader* Shader_Find(managed::String* name)
    {
        // The internal call is typed to return a plain managed object. The downcast is unchecked
        // and relies on the engine answering with a Shader; a null answer stays null.
        static InternalCallSlot slot{"VeltoEngine.Shader::Find(System.String)"};
        return static_cast<Shader*>(CallInternal<managed::Object*(managed::String*)>(slot, name));
    }

    void Shader_set_maximumLOD(Shader* self, int32_t value)
    {
        // The signature in the name lists only the declared parameters. The receiver is not part
        // of it, yet it is passed as the first argument, as in the other instance calls here.
        static InternalCallSlot slot{"VeltoEngine.Shader::set_maximumLOD(System.Int32)"};
        CallInternal<void(managed::Object*, int32_t)>(slot, self, value);
    }

    void Shader_EnableKeyword(managed::String* keyword)
    {
        // Takes neither a shader nor a material, so the keyword is not tied to one object, unlike
        // Material_EnableKeyword, which passes its receiver.
        static InternalCallSlot slot{"VeltoEngine.Shader::EnableKeyword(System.String)"};
        CallInternal<void(managed::String*)>(slot, keyword);
    }

    void Shader_DisableKeyword(managed::String* keyword)
    {
        static InternalCallSlot slot{"VeltoEngine.Shader::DisableKeyword(System.String)"};
        CallInternal<void(managed::String*)>(slot, keyword);
    }

    // ---- Material: the internal calls the by-name and by-id members share ----

    namespace
    {
        // For names that are C++ constants. It makes a new managed string on each call, because
        // the lookup accepts only managed strings.
        int32_t PropertyID(const char* name) { return Shader_PropertyToID(managed::StringNew(name)); }

        void SetFloatImpl(Material* self, int32_t nameID, float value)
        {
            static InternalCallSlot slot{"VeltoEngine.Material::SetFloatImpl(System.Int32,System.Single)"};
            CallInternal<void(managed::Object*, int32_t, float)>(slot, self, nameID, value);
        }
        // The engine's function takes the colour by reference (the & in its signature), so the
        // address of the by-value parameter is passed. That address is good only for the duration
        // of the call.
        void SetColorImpl(Material* self, int32_t nameID, Color value)
        {
            static InternalCallSlot slot{"VeltoEngine.Material::SetColorImpl_Injected(System.Int32,VeltoEngine.Color&)"};
            CallInternal<void(managed::Object*, int32_t, const void*)>(slot, self, nameID, static_cast<const void*>(&value));
        }
        void SetTextureImpl(Material* self, int32_t nameID, Texture* value)
        {
            static InternalCallSlot slot{"VeltoEngine.Material::SetTextureImpl(System.Int32,VeltoEngine.Texture)"};
            CallInternal<void(managed::Object*, int32_t, managed::Object*)>(slot, self, nameID, value);
        }
        float GetFloatImpl(Material* self, int32_t nameID)
        {
            static InternalCallSlot slot{"VeltoEngine.Material::GetFloatImpl(System.Int32)"};
            return CallInternal<float(managed::Object*, int32_t)>(slot, self, nameID);
        }
        Color GetColorImpl(Material* self, int32_t nameID)
        {
            static InternalCallSlot slot{"VeltoEngine.Material::GetColorImpl_Injected(System.Int32,VeltoEngine.Color&)"};
            // The engine writes its answer through the pointer. Zeroing first keeps the result
            // defined, as (0, 0, 0, 0), should nothing be written.
            Color result{};
            CallInternal<void(managed::Object*, int32_t, void*)>(slot, self, nameID, static_cast<void*>(&result));
            return result;
        }
        Texture* GetTextureImpl(Material* self, int32_t nameID)
        {
            static InternalCallSlot slot{"VeltoEngine.Material::GetTextureImpl(System.Int32)"};
            // Same unchecked downcast as in Shader_Find: the caller gets whatever object the
            // engine returns, seen as a Texture, or null.
            return static_cast<Texture*>(CallInternal<managed::Object*(managed::Object*, int32_t)>(slot, self, nameID));
        }
        // One call fetches both values packed in a vector: x and y are the scale, z and w the
        // offset. A texture with scale (2, 3) and offset (0.5, 0.25) comes back as (2, 3, 0.5,
        // 0.25).
        Vector4 GetTextureScaleAndOffsetImpl(Material* self, int32_t nameID)
        {
            static InternalCallSlot slot{"VeltoEngine.Material::GetTextureScaleAndOffsetImpl_Injected(System.Int32,VeltoEngine.Vector4&)"};
            Vector4 result{};
            CallInternal<void(managed::Object*, int32_t, void*)>(slot, self, nameID, static_cast<void*>(&result));
            return result;
        }
        // Writing is split although reading is packed: offset and scale each have their own engine
        // call, so setting one needs no read of the other.
        void SetTextureOffsetImpl(Material* self, int32_t nameID, Vector2 offset)
        {
            static InternalCallSlot slot{"VeltoEngine.Material::SetTextureOffsetImpl_Injected(System.Int32,VeltoEngine.Vector2&)"};
            CallInternal<void(managed::Object*, int32_t, const void*)>(slot, self, nameID, static_cast<const void*>(&offset));
        }
        void SetTextureScaleImpl(Material* self, int32_t nameID, Vector2 scale)
        {
            static InternalCallSlot slot{"VeltoEngine.Material::SetTextureScaleImpl_Injected(System.Int32,VeltoEngine.Vector2&)"};
            CallInternal<void(managed::Object*, int32_t, const void*)>(slot, self, nameID, static_cast<const void*>(&scale));
        }

        // The block's release: the engine drops one reference of the sheet (an atomic count, safe
        // from the finalizer's thread).
        void ReleasePropertyBlock(MaterialPropertyBlock* self)
        {
            // This engine function is static and takes the raw pointer, not the managed block, so
            // the pointer has to be read from the object before the call.
            static InternalCallSlot slot{"VeltoEngine.MaterialPropertyBlock::DestroyImpl(System.IntPtr)"};
            // A block whose pointer is already null has nothing to release. This is what lets
            // Dispose be called twice, or run on a block that never got a native value.
            if (self->m_Ptr != nullptr)
            {
                CallInternal<void(void*)>(slot, self->m_Ptr);
                // Must follow the release: a pointer left in place would be released again by the
                // next Dispose, dropping a reference this block no longer holds.
                self->m_Ptr = nullptr;
            }
            // After an explicit Dispose the finalizer has no work left, so the collector is told
            // to skip it. The call is made for an empty block too.
            managed::GCSuppressFinalize(self);
        }
    }

    // ---- Material: construction and the whole material ----

    void Material_ctor(Material* self, Shader* shader)
    {
        // The engine's function is static and gets the new material as an ordinary first argument,
        // to give the already allocated managed object its native side. That is why the name lists
        // Material before Shader.
        static InternalCallSlot slot{"VeltoEngine.Material::CreateWithShader(VeltoEngine.Material,VeltoEngine.Shader)"};
        RequireReceiver(self);
        CallInternal<void(managed::Object*, managed::Object*)>(slot, self, shader);
    }

    void Material_ctor(Material* self, Material* source)
    {
        static InternalCallSlot slot{"VeltoEngine.Material::CreateWithMaterial(VeltoEngine.Material,VeltoEngine.Material)"};
        // Checked before the call because, to a static engine function, the receiver is just
        // another argument. The two constructors differ only in their second parameter, so a bare
        // nullptr there would be ambiguous in C++.
        RequireReceiver(self);
        CallInternal<void(managed::Object*, managed::Object*)>(slot, self, source);
    }

    bool Material_SetPass(Material* self, int32_t pass)
    {
        static InternalCallSlot slot{"VeltoEngine.Material::SetPass(System.Int32)"};
        // The engine's boolean is received as a 32-bit integer and any non-zero value counts as
        // true; Material_HasProperty does the same.
        return CallInternal<int32_t(managed::Object*, int32_t)>(slot, self, pass) != 0;
    }

    void Material_CopyPropertiesFromMaterial(Material* self, Material* source)
    {
        static InternalCallSlot slot{"VeltoEngine.Material::CopyPropertiesFromMaterial(VeltoEngine.Material)"};
        // Mind the direction: self is the material being changed and source is the one read.
        CallInternal<void(managed::Object*, managed::Object*)>(slot, self, source);
    }

    void Material_set_shaderKeywords(Material* self, managed::Array* keywords)
    {
        static InternalCallSlot slot{"VeltoEngine.Material::set_shaderKeywords(System.String[])"};
        // The array goes over whole, with no length or element check on this side. Its element
        // type is not visible in C++ and is stated where the method is declared.
        CallInternal<void(managed::Object*, managed::Array*)>(slot, self, keywords);
    }

    Shader* Material_get_shader(Material* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Material::get_shader()"};
        return static_cast<Shader*>(CallInternal<managed::Object*(managed::Object*)>(slot, self));
    }

    void Material_set_shader(Material* self, Shader* shader)
    {
        static InternalCallSlot slot{"VeltoEngine.Material::set_shader(VeltoEngine.Shader)"};
        // Counterpart of Material_get_shader; passing a Shader as a plain managed object needs no
        // cast, since it is an upcast.
        CallInternal<void(managed::Object*, managed::Object*)>(slot, self, shader);
    }

    void Material_EnableKeyword(Material* self, managed::String* keyword)
    {
        static InternalCallSlot slot{"VeltoEngine.Material::EnableKeyword(System.String)"};
        CallInternal<void(managed::Object*, managed::String*)>(slot, self, keyword);
    }

    void Material_DisableKeyword(Material* self, managed::String* keyword)
    {
        static InternalCallSlot slot{"VeltoEngine.Material::DisableKeyword(System.String)"};
        CallInternal<void(managed::Object*, managed::String*)>(slot, self, keyword);
    }

    managed::String* Material_GetTag(Material* self, managed::String* tag, bool searchFallbacks)
    {
        static InternalCallSlot slot{"VeltoEngine.Material::GetTagImpl(System.String,System.Boolean,System.String)"};
        // The engine's flag has the opposite sense of the parameter, hence the inversion:
        // searchFallbacks true sends 0 (look further), false sends 1 (this subshader only).
        // Passing the parameter straight through would swap the two behaviours.
        const int32_t currentSubShaderOnly = searchFallbacks ? 0 : 1;
        // The last argument is the default value the engine's signature asks for; callers cannot
        // choose it, and a new managed string is made for it on each call.
        return CallInternal<managed::String*(managed::Object*, managed::String*, int32_t, managed::String*)>(slot, self, tag, currentSubShaderOnly,
                                                                                                               managed::StringNew(kMissingTagValue));
    }

    // ---- Material: property values ----

    bool Material_HasProperty(Material* self, managed::String* name) { return Material_HasProperty(self, Shader_PropertyToID(name)); }
    // The by-name overload ends up here once it has resolved the id, so this is the one place that
    // asks the engine.
    bool Material_HasProperty(Material* self, int32_t nameID)
    {
        static InternalCallSlot slot{"VeltoEngine.Material::HasProperty(System.Int32)"};
        return CallInternal<int32_t(managed::Object*, int32_t)>(slot, self, nameID) != 0;
    }

    // The pattern for the by-name setters: resolve the id, then share the helper with the by-id
    // overload, so the two forms cannot drift apart.
    void Material_SetFloat(Material* self, managed::String* name, float value) { SetFloatImpl(self, Shader_PropertyToID(name), value); }
    void Material_SetFloat(Material* self, int32_t nameID, float value) { SetFloatImpl(self, nameID, value); }
    // There is no integer storage behind this: the value is converted to float. Whole numbers are
    // exact up to 16777216; 16777217, for instance, is stored as 16777216.
    void Material_SetInt(Material* self, managed::String* name, int32_t value) { SetFloatImpl(self, Shader_PropertyToID(name), static_cast<float>(value)); }
    void Material_SetInt(Material* self, int32_t nameID, int32_t value) { SetFloatImpl(self, nameID, static_cast<float>(value)); }
    void Material_SetColor(Material* self, managed::String* name, Color value) { SetColorImpl(self, Shader_PropertyToID(name), value); }
    void Material_SetColor(Material* self, int32_t nameID, Color value) { SetColorImpl(self, nameID, value); }
    void Material_SetVector(Material* self, managed::String* name, Vector4 value) { Material_SetVector(self, Shader_PropertyToID(name), value); }
    // Vectors travel through the colour call, component by component: (1, 2, 3, 4) is sent as r 1,
    // g 2, b 3, a 4. SetColor and SetVector with the same id therefore write through the same
    // engine function.
    void Material_SetVector(Material* self, int32_t nameID, Vector4 value) { SetColorImpl(self, nameID, Color{value.x, value.y, value.z, value.w}); }

    void Material_SetMatrix(Material* self, int32_t nameID, Matrix4x4 value)
    {
        // The matrix is too big to pass in registers like a scalar, and the engine's signature
        // wants a reference, so the address of the local copy is handed over.
        static InternalCallSlot slot{"VeltoEngine.Material::SetMatrixImpl_Injected(System.Int32,VeltoEngine.Matrix4x4&)"};
        CallInternal<void(managed::Object*, int32_t, const void*)>(slot, self, nameID, static_cast<const void*>(&value));
    }

    void Material_SetTexture(Material* self, managed::String* name, Texture* value) { SetTextureImpl(self, Shader_PropertyToID(name), value); }
    void Material_SetTexture(Material* self, int32_t nameID, Texture* value) { SetTextureImpl(self, nameID, value); }

    // The buffer is typed as a plain object because its class may not be declared in this image;
    // DeclareShaderMaterialClasses decides which managed type the parameter shows.
    void Material_SetBuffer(Material* self, managed::String* name, managed::Object* buffer)
    {
        static InternalCallSlot slot{"VeltoEngine.Material::SetBufferImpl(System.Int32,VeltoEngine.ComputeBuffer)"};
        const int32_t nameID = Shader_PropertyToID(name);
        CallInternal<void(managed::Object*, int32_t, managed::Object*)>(slot, self, nameID, buffer);
    }

    void Material_SetColorArray(Material* self, managed::String* name, managed::Array* values)
    {
        // The length is read next, so a null array has to be stopped here. It raises
        // NullReferenceException, while the by-id overload reports the same mistake as
        // ArgumentNullException.
        if (values == nullptr)
            managed::RaiseNullReference("");
        // This form always sends the whole array: with count equal to the length, the count check
        // in the other overload cannot fail. An empty array is still refused there.
        const int32_t count = static_cast<int32_t>(managed::ArrayGetLength(values));
        Material_SetColorArray(self, Shader_PropertyToID(name), values, count);
    }

    // All checks come before the internal call, in the order null, empty, too short, so the engine
    // is not reached with an array that fails one of them.
    void Material_SetColorArray(Material* self, int32_t nameID, managed::Array* values, int32_t count)
    {
        static InternalCallSlot slot{"VeltoEngine.Material::SetColorArrayImpl(System.Int32,VeltoEngine.Color[],System.Int32)"};
        if (values == nullptr)
            managed::RaiseArgumentNull("values");
        const size_t length = managed::ArrayGetLength(values);
        if (length == 0)
            managed::RaiseByName("System", "ArgumentException", "Zero-sized array is not allowed.");
        // With 3 elements, a count of 4 raises and a count of 2 goes on, sending the array along
        // with the smaller count. The sign is tested first so that the conversion to size_t is
        // done only on a positive number.
        if (count > 0 && length < size_t(count))
            managed::RaiseByName("System", "ArgumentException", "Array has fewer elements than the count given.");
        CallInternal<void(managed::Object*, int32_t, managed::Array*, int32_t)>(slot, self, nameID, values, count);
    }

    // The getters mirror the setters: id first, then the shared helper. In this group only the
    // by-name forms exist.
    float Material_GetFloat(Material* self, managed::String* name) { return GetFloatImpl(self, Shader_PropertyToID(name)); }
    Color Material_GetColor(Material* self, managed::String* name) { return GetColorImpl(self, Shader_PropertyToID(name)); }
    Texture* Material_GetTexture(Material* self, managed::String* name) { return GetTextureImpl(self, Shader_PropertyToID(name)); }

    void Material_SetTextureOffset(Material* self, managed::String* name, Vector2 value) { SetTextureOffsetImpl(self, Shader_PropertyToID(name), value); }
    void Material_SetTextureOffset(Material* self, int32_t nameID, Vector2 value) { SetTextureOffsetImpl(self, nameID, value); }
    void Material_SetTextureScale(Material* self, managed::String* name, Vector2 value) { SetTextureScaleImpl(self, Shader_PropertyToID(name), value); }
    void Material_SetTextureScale(Material* self, int32_t nameID, Vector2 value) { SetTextureScaleImpl(self, nameID, value); }

    Vector2 Material_GetTextureOffset(Material* self, managed::String* name) { return Material_GetTextureOffset(self, Shader_PropertyToID(name)); }
    Vector2 Material_GetTextureOffset(Material* self, int32_t nameID)
    {
        const Vector4 scaleAndOffset = GetTextureScaleAndOffsetImpl(self, nameID);
        // Offset is the second half of the packed vector: from (2, 3, 0.5, 0.25) this returns
        // (0.5, 0.25).
        return Vector2{scaleAndOffset.z, scaleAndOffset.w};
    }
    Vector2 Material_GetTextureScale(Material* self, managed::String* name) { return Material_GetTextureScale(self, Shader_PropertyToID(name)); }
    Vector2 Material_GetTextureScale(Material* self, int32_t nameID)
    {
        const Vector4 scaleAndOffset = GetTextureScaleAndOffsetImpl(self, nameID);
        // Scale is the first half: the same (2, 3, 0.5, 0.25) gives (2, 3). Swapping the halves
        // here or in Material_GetTextureOffset would still compile, since all four are floats.
        return Vector2{scaleAndOffset.x, scaleAndOffset.y};
    }

    // ---- Material: the main colour and texture ----

    Color Material_get_color(Material* self) { return GetColorImpl(self, PropertyID(kMainColorPropertyName)); }
    // The main colour is an ordinary property under a fixed name, so setting that property by name
    // or id has the same effect. Each access builds the name string and looks up the id again.
    void Material_set_color(Material* self, Color value) { SetColorImpl(self, PropertyID(kMainColorPropertyName), value); }
    Texture* Material_get_mainTexture(Material* self) { return GetTextureImpl(self, PropertyID(kMainTexturePropertyName)); }
    void Material_set_mainTexture(Material* self, Texture* value) { SetTextureImpl(self, PropertyID(kMainTexturePropertyName), value); }
    // Offset and scale of the main texture are addressed with the texture's own property name;
    // they have no names of their own here.
    void Material_set_mainTextureOffset(Material* self, Vector2 value) { SetTextureOffsetImpl(self, PropertyID(kMainTexturePropertyName), value); }
    void Material_set_mainTextureScale(Material* self, Vector2 value) { SetTextureScaleImpl(self, PropertyID(kMainTexturePropertyName), value); }

    // ---- MaterialPropertyBlock ----

    void MaterialPropertyBlock_Dispose(MaterialPropertyBlock* self)
    {
        // Dispose is called by user code, so the receiver is checked before its pointer is read.
        RequireReceiver(self);
        ReleasePropertyBlock(self);
    }

    // No receiver check: the runtime calls this with the object being finalized. If Dispose ran
    // earlier, the pointer is null and nothing is released again.
    void MaterialPropertyBlock_Finalize(MaterialPropertyBlock* self) { ReleasePropertyBlock(self); }
}

// Order matters. The engine's Object and Color classes are looked up at the top, so they must be
// declared before this runs, and the three classes must exist before members are added to them.
void DeclareShaderMaterialClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using VeltoEngine::Object;
    // Object exists in both namespaces opened above; the using-declaration settles on the
    // engine's, the base of Shader and Material. The property block derives from System.Object
    // instead.
    Class* objectClass = ClassOf<Object>();
    Class* stringClass = GetCoreClass("System", "String");
    // C++ sees only managed::Array*, which does not tell the element type. This one-dimensional
    // Color array class is supplied to the SetColorArray declarations by hand.
    Class* colorArray = ArrayClassOf(ClassOf<Color>(), 1);
    // The compute buffer's class when its module declared it first; any object otherwise.
    Class* computeBuffer = ClassFromName(image, "VeltoEngine", "ComputeBuffer");
    // The lookup happens once, at this moment: a ComputeBuffer class declared later does not
    // change SetBuffer's parameter, which then stays System.Object.
    if (computeBuffer == nullptr)
        computeBuffer = GetCoreClass("System", "Object");

    auto shader = DeclareClass<Shader>(image, "VeltoEngine", "Shader", objectClass, kClassPublic | kClassSealed);
    // Declared without explicit flags, unlike Shader and the block, which are marked public and
    // sealed.
    auto material = DeclareClass<Material>(image, "VeltoEngine", "Material", objectClass);
    auto block = DeclareClass<MaterialPropertyBlock>(image, "VeltoEngine", "MaterialPropertyBlock", GetCoreClass("System", "Object"), kClassPublic | kClassSealed);
    block.Field("m_Ptr", &MaterialPropertyBlock::m_Ptr, kFieldPrivate);
    // The interface is added only if the core library has it; without it the block still has its
    // Dispose method.
    if (Class* disposable = GetCoreClass("System", "IDisposable"))
        block.Implements(disposable);

// Taking the address of an overloaded function is ambiguous as a template argument; the cast to an
// exact signature picks one. The macro is undefined again once the last member of Material is
// declared.
#define VELTO_OVERLOAD(Signature, function) static_cast<Signature>(&function)
    shader.Method<&Shader_PropertyToID>("PropertyToID");
    shader.Method<&Shader_Find>("Find");
    shader.InstanceMethod<&Shader_set_maximumLOD>("set_maximumLOD");
    shader.Method<&Shader_EnableKeyword>("EnableKeyword");
    shader.Method<&Shader_DisableKeyword>("DisableKeyword");

    // Both constructors share the managed name and are told apart by parameter type alone: Shader
    // here, Material in the next one.
    material.InstanceMethod<VELTO_OVERLOAD(void (*)(Material*, Shader*), Material_ctor)>(".ctor");
    material.InstanceMethod<VELTO_OVERLOAD(void (*)(Material*, Material*), Material_ctor)>(".ctor");
    material.InstanceMethod<&Material_SetPass>("SetPass");
    material.InstanceMethod<&Material_CopyPropertiesFromMaterial>("CopyPropertiesFromMaterial");
    // Param counts managed parameters from 0 and leaves out the receiver: keywords is the second
    // C++ argument but has index 0.
    material.InstanceMethod<&Material_set_shaderKeywords>("set_shaderKeywords").Param(0, ArrayClassOf(stringClass, 1));
    material.InstanceMethod<&Material_get_shader>("get_shader");
    material.InstanceMethod<&Material_set_shader>("set_shader");
    material.InstanceMethod<&Material_EnableKeyword>("EnableKeyword");
    material.InstanceMethod<&Material_DisableKeyword>("DisableKeyword");
    material.InstanceMethod<&Material_GetTag>("GetTag");
    material.InstanceMethod<VELTO_OVERLOAD(bool (*)(Material*, managed::String*), Material_HasProperty)>("HasProperty");
    material.InstanceMethod<VELTO_OVERLOAD(bool (*)(Material*, int32_t), Material_HasProperty)>("HasProperty");
    material.InstanceMethod<VELTO_OVERLOAD(void (*)(Material*, managed::String*, float), Material_SetFloat)>("SetFloat");
    material.InstanceMethod<VELTO_OVERLOAD(void (*)(Material*, int32_t, float), Material_SetFloat)>("SetFloat");
    material.InstanceMethod<VELTO_OVERLOAD(void (*)(Material*, managed::String*, int32_t), Material_SetInt)>("SetInt");
    material.InstanceMethod<VELTO_OVERLOAD(void (*)(Material*, int32_t, int32_t), Material_SetInt)>("SetInt");
    material.InstanceMethod<VELTO_OVERLOAD(void (*)(Material*, managed::String*, Color), Material_SetColor)>("SetColor");
    material.InstanceMethod<VELTO_OVERLOAD(void (*)(Material*, int32_t, Color), Material_SetColor)>("SetColor");
    material.InstanceMethod<VELTO_OVERLOAD(void (*)(Material*, managed::String*, Vector4), Material_SetVector)>("SetVector");
    material.InstanceMethod<VELTO_OVERLOAD(void (*)(Material*, int32_t, Vector4), Material_SetVector)>("SetVector");
    material.InstanceMethod<&Material_SetMatrix>("SetMatrix");
    material.InstanceMethod<VELTO_OVERLOAD(void (*)(Material*, managed::String*, Texture*), Material_SetTexture)>("SetTexture");
    material.InstanceMethod<VELTO_OVERLOAD(void (*)(Material*, int32_t, Texture*), Material_SetTexture)>("SetTexture");
    // Index 1 because the name comes first: in SetBuffer(name, buffer) the name is 0 and the
    // buffer 1. The SetColorArray overloads use index 1 for the same reason.
    material.InstanceMethod<&Material_SetBuffer>("SetBuffer").Param(1, computeBuffer);
    material.InstanceMethod<VELTO_OVERLOAD(void (*)(Material*, managed::String*, managed::Array*), Material_SetColorArray)>("SetColorArray").Param(1, colorArray);
    material.InstanceMethod<VELTO_OVERLOAD(void (*)(Material*, int32_t, managed::Array*, int32_t), Material_SetColorArray)>("SetColorArray").Param(1, colorArray);
    material.InstanceMethod<&Material_GetFloat>("GetFloat");
    material.InstanceMethod<&Material_GetColor>("GetColor");
    material.InstanceMethod<&Material_GetTexture>("GetTexture");
    material.InstanceMethod<VELTO_OVERLOAD(void (*)(Material*, managed::String*, Vector2), Material_SetTextureOffset)>("SetTextureOffset");
    material.InstanceMethod<VELTO_OVERLOAD(void (*)(Material*, int32_t, Vector2), Material_SetTextureOffset)>("SetTextureOffset");
    material.InstanceMethod<VELTO_OVERLOAD(void (*)(Material*, managed::String*, Vector2), Material_SetTextureScale)>("SetTextureScale");
    material.InstanceMethod<VELTO_OVERLOAD(void (*)(Material*, int32_t, Vector2), Material_SetTextureScale)>("SetTextureScale");
    material.InstanceMethod<VELTO_OVERLOAD(Vector2 (*)(Material*, managed::String*), Material_GetTextureOffset)>("GetTextureOffset");
    material.InstanceMethod<VELTO_OVERLOAD(Vector2 (*)(Material*, int32_t), Material_GetTextureOffset)>("GetTextureOffset");
    material.InstanceMethod<VELTO_OVERLOAD(Vector2 (*)(Material*, managed::String*), Material_GetTextureScale)>("GetTextureScale");
    material.InstanceMethod<VELTO_OVERLOAD(Vector2 (*)(Material*, int32_t), Material_GetTextureScale)>("GetTextureScale");
    // The get_ and set_ prefixes follow the managed naming of property accessors, so a script's
    // use of color or mainTexture compiles to calls of these names.
    material.InstanceMethod<&Material_get_color>("get_color");
    material.InstanceMethod<&Material_set_color>("set_color");
    material.InstanceMethod<&Material_get_mainTexture>("get_mainTexture");
    material.InstanceMethod<&Material_set_mainTexture>("set_mainTexture");
    material.InstanceMethod<&Material_set_mainTextureOffset>("set_mainTextureOffset");
    material.InstanceMethod<&Material_set_mainTextureScale>("set_mainTextureScale");
#undef VELTO_OVERLOAD

    block.InstanceMethod<&MaterialPropertyBlock_Dispose>("Dispose");
    // Private and virtual so that it overrides System.Object's Finalize; under another name the
    // collector would not run it, and blocks that were never disposed would keep their native
    // reference.
    block.InstanceMethod<&MaterialPropertyBlock_Finalize>("Finalize", kMethodPrivate | kMethodVirtual);
}
