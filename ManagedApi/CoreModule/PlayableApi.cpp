/*
 * Implements the managed playable types: value handles compared by pointer and version, thin
 * wrappers around those handles, and the base classes for assets and behaviours. Questions such as
 * whether a handle is valid go to the engine through internal calls. In the other direction, the
 * two PlayableAsset_Internal functions run an asset's managed override and write the result to an
 * address the caller supplies. They use method pointers that DeclarePlayableClasses stores, so the
 * declaration has to run before either of them.
 */
#include "ManagedApi/CoreModule/PlayableApi.h"

#include <cstring>
#include <limits>

#include "Platform/ManagedRuntime/ManagedObjectCopy.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        // These hold the base declarations from PlayableAsset, not the override of a particular
        // asset; InvokeVirtual looks that up for each target. They stay null until
        // DeclarePlayableClasses has run.
        managed::Method* g_CreatePlayable = nullptr;
        managed::Method* g_GetDuration = nullptr;

        // Serves both handle kinds, which share these field names. Both fields must match: one
        // address with versions 3 and 4 makes two different handles. Equality says nothing about
        // validity, which only the engine can answer.
        template <class Handle>
        bool SameHandle(const Handle& x, const Handle& y)
        {
            return x.m_Handle == y.m_Handle && x.m_Version == y.m_Version;
        }

        // Mixes the same two fields that SameHandle compares, so equal handles hash alike, as
        // Equals and GetHashCode require together. The address is cut to its low 32 bits: address
        // 0x100000020 with version 3 gives 0x20 ^ 3 = 0x23, or 35.
        template <class Handle>
        int32_t HandleHash(const Handle& handle)
        {
            return int32_t(uint32_t(reinterpret_cast<uintptr_t>(handle.m_Handle)) ^ uint32_t(handle.m_Version));
        }

        // The boxed handle inside other, or null when other is anything else.
        template <class Handle>
        const Handle* UnboxedHandle(managed::Object* other)
        {
            // The class must match exactly, so a boxed PlayableOutputHandle is not taken for a
            // PlayableHandle although both hold a pointer and a version.
            if (other == nullptr || managed::ObjectGetClass(other) != managed::ClassOf<Handle>())
                return nullptr;
            return static_cast<const Handle*>(managed::ObjectUnbox(other));
        }

        // Runs the asset's override of a virtual operation; its exception goes to the caller.
        managed::Object* InvokeVirtual(managed::Object* target, managed::Method* method, void** args)
        {
            // Turns the base method into the target's own implementation. A result that is missing
            // or still abstract has no body to run, so it is refused before the invoke.
            managed::Method* implementation = managed::ObjectGetVirtualMethod(target, method);
            if (implementation == nullptr || managed::MethodIsAbstract(implementation))
                managed::RaiseByName("System", "MissingMethodException", "The playable asset does not implement the operation.");
            // RuntimeInvoke hands back a managed exception through this pointer instead of
            // throwing it, so it has to be tested before the result is used.
            managed::Object* exception = nullptr;
            managed::Object* result = managed::RuntimeInvoke(implementation, target, args, &exception);
            if (exception != nullptr)
                managed::RaiseException(exception);
            return result;
        }

        // Takes no arguments and touches no state, so one body can serve the static initialisers
        // of several types.
        void NoStaticState() {}
    }

    // ---- PlayableHandle ----

    PlayableHandle PlayableHandle_get_Null() { return PlayableHandle{nullptr, kNullPlayableVersion}; }
    // Compares by value, so two null handles are equal: both hold a null pointer and
    // kNullPlayableVersion.
    bool PlayableHandle_op_Equality(PlayableHandle x, PlayableHandle y) { return PlayableHandle_CompareVersion(x, y); }
    bool PlayableHandle_CompareVersion(PlayableHandle x, PlayableHandle y) { return SameHandle(x, y); }

    bool PlayableHandle_Equals(PlayableHandle* self, managed::Object* other)
    {
        // Null or an object of another class comes back as null here, which makes the answer false
        // instead of an exception.
        const PlayableHandle* handle = UnboxedHandle<PlayableHandle>(other);
        return handle != nullptr && SameHandle(*self, *handle);
    }

    int32_t PlayableHandle_GetHashCode(PlayableHandle* self) { return HandleHash(*self); }

    bool PlayableHandle_IsValid(PlayableHandle* self)
    {
        // The injected form of the call takes the handle by reference, so self is passed on as a
        // pointer and not copied. The text names the engine's entry and must stay in step with it.
        static InternalCallSlot slot{"VeltoEngine.Playables.PlayableHandle::IsValid_Injected(VeltoEngine.Playables.PlayableHandle&)"};
        return CallInternal<bool(PlayableHandle*)>(slot, self);
    }

    managed::Object* PlayableHandle_GetPlayableType(PlayableHandle* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Playables.PlayableHandle::GetPlayableType_Injected(VeltoEngine.Playables.PlayableHandle&)"};
        return CallInternal<managed::Object*(PlayableHandle*)>(slot, self);
    }

    // ---- PlayableOutputHandle ----

    PlayableOutputHandle PlayableOutputHandle_get_Null() { return PlayableOutputHandle{nullptr, kNullPlayableOutputVersion}; }
    // Follows the same rule as the playable handle, but as a separate type with its own null
    // version.
    bool PlayableOutputHandle_op_Equality(PlayableOutputHandle x, PlayableOutputHandle y) { return PlayableOutputHandle_CompareVersion(x, y); }
    bool PlayableOutputHandle_CompareVersion(PlayableOutputHandle x, PlayableOutputHandle y) { return SameHandle(x, y); }

    bool PlayableOutputHandle_Equals(PlayableOutputHandle* self, managed::Object* other)
    {
        const PlayableOutputHandle* handle = UnboxedHandle<PlayableOutputHandle>(other);
        return handle != nullptr && SameHandle(*self, *handle);
    }

    int32_t PlayableOutputHandle_GetHashCode(PlayableOutputHandle* self) { return HandleHash(*self); }

    // ---- Playable ----

    void Playable_ctor(Playable* self, PlayableHandle handle) { self->m_Handle = handle; }
    // Built from the null handle on each call, so there is no shared instance that a static
    // initialiser would have to set up first.
    Playable Playable_get_Null() { return Playable{PlayableHandle_get_Null()}; }
    PlayableHandle Playable_GetHandle(Playable* self) { return self->m_Handle; }
    // Two wrappers are equal when their handles are; the engine is not asked.
    bool Playable_Equals(Playable* self, Playable other) { return SameHandle(self->m_Handle, other.m_Handle); }

    // ---- The experimental playables ----

    PlayableHandle CameraPlayable_GetHandle(CameraPlayable* self) { return self->m_Handle; }
    // The signature already fixes the type of other, so the class check that PlayableHandle_Equals
    // makes on a boxed object is not needed here.
    bool CameraPlayable_Equals(CameraPlayable* self, CameraPlayable other) { return SameHandle(self->m_Handle, other.m_Handle); }
    PlayableHandle MaterialEffectPlayable_GetHandle(MaterialEffectPlayable* self) { return self->m_Handle; }
    bool MaterialEffectPlayable_Equals(MaterialEffectPlayable* self, MaterialEffectPlayable other) { return SameHandle(self->m_Handle, other.m_Handle); }
    PlayableHandle TextureMixerPlayable_GetHandle(TextureMixerPlayable* self) { return self->m_Handle; }
    bool TextureMixerPlayable_Equals(TextureMixerPlayable* self, TextureMixerPlayable other) { return SameHandle(self->m_Handle, other.m_Handle); }

    // ---- PlayableOutput and ScriptPlayableOutput ----

    void PlayableOutput_ctor(PlayableOutput* self, PlayableOutputHandle handle) { self->m_Handle = handle; }
    PlayableOutput PlayableOutput_get_Null() { return PlayableOutput{PlayableOutputHandle_get_Null()}; }
    PlayableOutputHandle PlayableOutput_GetHandle(PlayableOutput* self) { return self->m_Handle; }
    bool PlayableOutput_Equals(PlayableOutput* self, PlayableOutput other) { return SameHandle(self->m_Handle, other.m_Handle); }

    void ScriptPlayableOutput_ctor(ScriptPlayableOutput* self, PlayableOutputHandle handle) { self->m_Handle = handle; }
    PlayableOutputHandle ScriptPlayableOutput_GetHandle(ScriptPlayableOutput* self) { return self->m_Handle; }
    bool ScriptPlayableOutput_Equals(ScriptPlayableOutput* self, ScriptPlayableOutput other) { return SameHandle(self->m_Handle, other.m_Handle); }

    // ---- PlayableBinding ----

    managed::Array* PlayableBinding_get_None()
    {
        // Made once, by whichever thread asks first; the static keeps it alive for the collector.
        static managed::Array* const s_NoBindings = managed::ArrayNew(managed::ClassOf<PlayableBinding>(), 0);
        // Callers share this one array object, which works because an array of length zero has no
        // element to change. The first call needs the class of PlayableBinding, so it must come
        // after the declaration.
        return s_NoBindings;
    }

    // Positive infinity is longer than any finite duration it is compared with. Take care in
    // arithmetic: infinity minus infinity is NaN.
    double PlayableBinding_get_DefaultDuration() { return std::numeric_limits<double>::infinity(); }

    // ---- PlayableAsset ----

    void PlayableAsset_ctor(PlayableAsset* self) { ScriptableObject_ctor(self); }
    // This is the value Internal_GetPlayableAssetDuration writes for an asset that does not
    // override get_duration.
    double PlayableAsset_get_duration(PlayableAsset*) { return PlayableBinding_get_DefaultDuration(); }
    // An empty array rather than null, so a caller can enumerate the outputs without testing for
    // null first.
    managed::Array* PlayableAsset_get_outputs(PlayableAsset*) { return PlayableBinding_get_None(); }

    void PlayableAsset_Internal_CreatePlayable(PlayableAsset* asset, PlayableGraph graph, GameObject* owner, void* destination)
    {
        // Tested before the asset's code runs, so a zero address is reported without
        // CreatePlayable having had any effect. The code below relies on the raise not returning.
        if (destination == nullptr)
            managed::RaiseException(managed::ExceptionNewArgument("The result address is zero.", "ptr"));
        // The fallback result: a null asset, or an override that gives back no object, still
        // leaves a well-defined null handle at the destination.
        Playable result = Playable_get_Null();
        // Asks the engine's own object equality instead of comparing the pointer.
        if (!Object_op_Equality(asset, nullptr))
        {
            // The invoke convention takes a value type by address and a reference type as the
            // object pointer itself, hence &graph but plain owner. The order must match the
            // parameters declared for CreatePlayable.
            void* args[] = {&graph, owner};
            managed::Object* boxed = InvokeVirtual(asset, g_CreatePlayable, args);
            if (boxed != nullptr)
                result = *static_cast<Playable*>(managed::ObjectUnbox(boxed));
        }
        // Only the handle is written, so the caller must provide room for one PlayableHandle. If
        // the override throws, this line is not reached and the destination keeps its old
        // contents.
        std::memcpy(destination, &result.m_Handle, sizeof result.m_Handle);
    }

    void PlayableAsset_Internal_GetPlayableAssetDuration(PlayableAsset* asset, void* destination)
    {
        if (destination == nullptr)
            managed::RaiseException(managed::ExceptionNewArgument("The result address is zero.", "ptrToDouble"));
        // A null asset is an error here, whereas Internal_CreatePlayable answers it with the null
        // playable.
        if (asset == nullptr)
            managed::RaiseNullReference("The playable asset is null.");
        // The getter has no parameters, so there is no argument array to pass.
        managed::Object* boxed = InvokeVirtual(asset, g_GetDuration, nullptr);
        // The override returns a boxed double, which must be read as exactly that type; no box at
        // all counts as a duration of 0.
        const double duration = boxed != nullptr ? *static_cast<double*>(managed::ObjectUnbox(boxed)) : 0.0;
        std::memcpy(destination, &duration, sizeof duration);
    }

    // ---- PlayableBehaviour ----

    void PlayableBehaviour_ctor(PlayableBehaviour*) {}

    managed::Object* PlayableBehaviour_Clone(PlayableBehaviour* self)
    {
        // The receiver is checked before the copy reads from it. The copy is shallow: reference
        // fields of the clone point to the same objects as the original's. Clone is declared
        // virtual, so a derived behaviour can copy more deeply.
        RequireReceiver(self);
        return managed::ObjectMemberwiseClone(self);
    }

    // ---- PropertyNameUtils ----

    PropertyName PropertyNameUtils_PropertyNameFromString(managed::String* name)
    {
        // The entry returns its PropertyName through the trailing reference parameter. The address
        // of id is passed for it, which relies on id lying at the start of the struct.
        static InternalCallSlot slot{"VeltoEngine.PropertyNameUtils::PropertyNameFromString_Injected(System.String,VeltoEngine.PropertyName&)"};
        PropertyName result{};
        CallInternal<void(managed::String*, int32_t*)>(slot, name, &result.id);
        return result;
    }
}

// Needs the classes of Object, ScriptableObject and GameObject to be declared already, since it
// looks them up with ClassOf. Besides declaring the types, it fills the two method pointers that
// InvokeVirtual is given.
void DeclarePlayableClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* systemObject = GetCoreClass("System", "Object");
    Class* intPtr = GetCoreClass("System", "IntPtr");
    Class* int32 = GetCoreClass("System", "Int32");
    Class* uint32 = GetCoreClass("System", "UInt32");
    Class* type = GetCoreClass("System", "Type");
    const uint32_t kStaticInit = kMethodPrivate | kMethodStatic;
    const uint32_t kOverride = kMethodPublic | kMethodVirtual;
    const char* const ns = "VeltoEngine.Playables";

    // The value types first: the members below name them.
    auto handle = DeclareValueType<PlayableHandle>(image, ns, "PlayableHandle");
    // FieldOf states the managed type outright, here IntPtr for a native pointer. The wrappers
    // below use Field without a type, so the handle types have to be declared before them.
    handle.FieldOf("m_Handle", &PlayableHandle::m_Handle, TypeRef{intPtr}, kFieldPrivate);
    handle.FieldOf("m_Version", &PlayableHandle::m_Version, TypeRef{int32}, kFieldPrivate);
    auto outputHandle = DeclareValueType<PlayableOutputHandle>(image, ns, "PlayableOutputHandle");
    outputHandle.FieldOf("m_Handle", &PlayableOutputHandle::m_Handle, TypeRef{intPtr}, kFieldPrivate);
    outputHandle.FieldOf("m_Version", &PlayableOutputHandle::m_Version, TypeRef{int32}, kFieldPrivate);
    auto graph = DeclareValueType<PlayableGraph>(image, ns, "PlayableGraph");
    graph.FieldOf("m_Handle", &PlayableGraph::m_Handle, TypeRef{intPtr}, kFieldPrivate);
    // The graph's version is unsigned, unlike the Int32 versions of the two handles.
    graph.FieldOf("m_Version", &PlayableGraph::m_Version, TypeRef{uint32}, kFieldPrivate);
    auto playable = DeclareValueType<Playable>(image, ns, "Playable");
    playable.Field("m_Handle", &Playable::m_Handle, kFieldPrivate);
    auto output = DeclareValueType<PlayableOutput>(image, ns, "PlayableOutput");
    output.Field("m_Handle", &PlayableOutput::m_Handle, kFieldPrivate);
    auto scriptOutput = DeclareValueType<ScriptPlayableOutput>(image, ns, "ScriptPlayableOutput");
    scriptOutput.Field("m_Handle", &ScriptPlayableOutput::m_Handle, kFieldPrivate);
    const char* const experimental = "VeltoEngine.Experimental.Playables";
    auto camera = DeclareValueType<CameraPlayable>(image, experimental, "CameraPlayable");
    camera.Field("m_Handle", &CameraPlayable::m_Handle, kFieldPrivate);
    auto effect = DeclareValueType<MaterialEffectPlayable>(image, experimental, "MaterialEffectPlayable");
    effect.Field("m_Handle", &MaterialEffectPlayable::m_Handle, kFieldPrivate);
    auto mixer = DeclareValueType<TextureMixerPlayable>(image, experimental, "TextureMixerPlayable");
    mixer.Field("m_Handle", &TextureMixerPlayable::m_Handle, kFieldPrivate);
    DeclareValueType<TexturePlayableOutput>(image, experimental, "TexturePlayableOutput");
    auto binding = DeclareValueType<PlayableBinding>(image, ns, "PlayableBinding");
    binding.FieldOf("m_StreamName", &PlayableBinding::m_StreamName, TypeRef{GetCoreClass("System", "String")}, kFieldPrivate);
    binding.FieldOf("m_SourceObject", &PlayableBinding::m_SourceObject, TypeRef{ClassOf<VeltoEngine::Object>()}, kFieldPrivate);
    binding.FieldOf("<sourceBindingType>k__BackingField", &PlayableBinding::m_SourceBindingType, TypeRef{type}, kFieldPrivate);

    handle.Method<&PlayableHandle_get_Null>("get_Null");
    handle.Method<&PlayableHandle_op_Equality>("op_Equality");
    handle.Method<&PlayableHandle_CompareVersion>("CompareVersion", kMethodPrivate);
    // Declared virtual to replace the class library object's Equals, so boxed handles compare by
    // pointer and version. Change it only together with GetHashCode, or equal handles could hash
    // differently.
    handle.InstanceMethod<&PlayableHandle_Equals>("Equals", kOverride);
    handle.InstanceMethod<&PlayableHandle_GetHashCode>("GetHashCode", kOverride);
    handle.InstanceMethod<&PlayableHandle_IsValid>("IsValid");
    // The native function returns a plain managed object, so the signature has to name System.Type
    // explicitly.
    handle.InstanceMethod<&PlayableHandle_GetPlayableType>("GetPlayableType").Returns(type);
    handle.InstanceMethod<&PlayableHandle_IsOfPlayableType<Playable>>("IsOfPlayableType").GenericParameters(1);

    outputHandle.Method<&PlayableOutputHandle_get_Null>("get_Null");
    outputHandle.Method<&PlayableOutputHandle_op_Equality>("op_Equality");
    outputHandle.Method<&PlayableOutputHandle_CompareVersion>("CompareVersion", kMethodPrivate);
    outputHandle.InstanceMethod<&PlayableOutputHandle_Equals>("Equals", kOverride);
    outputHandle.InstanceMethod<&PlayableOutputHandle_GetHashCode>("GetHashCode", kOverride);

    // The null wrappers are constants; their static initialisers have nothing left to do.
    playable.Method<&NoStaticState>(".cctor", kStaticInit);
    playable.InstanceMethod<&Playable_ctor>(".ctor");
    playable.Method<&Playable_get_Null>("get_Null");
    playable.InstanceMethod<&Playable_GetHandle>("GetHandle");
    // Takes a Playable and not an object, so it is an ordinary method beside the inherited Equals
    // and is declared without the override flags.
    playable.InstanceMethod<&Playable_Equals>("Equals");

    camera.InstanceMethod<&CameraPlayable_GetHandle>("GetHandle");
    camera.InstanceMethod<&CameraPlayable_Equals>("Equals");
    effect.InstanceMethod<&MaterialEffectPlayable_GetHandle>("GetHandle");
    effect.InstanceMethod<&MaterialEffectPlayable_Equals>("Equals");
    mixer.InstanceMethod<&TextureMixerPlayable_GetHandle>("GetHandle");
    mixer.InstanceMethod<&TextureMixerPlayable_Equals>("Equals");

    output.Method<&NoStaticState>(".cctor", kStaticInit);
    output.InstanceMethod<&PlayableOutput_ctor>(".ctor");
    output.Method<&PlayableOutput_get_Null>("get_Null");
    output.InstanceMethod<&PlayableOutput_GetHandle>("GetHandle");
    output.InstanceMethod<&PlayableOutput_Equals>("Equals");
    scriptOutput.InstanceMethod<&ScriptPlayableOutput_ctor>(".ctor");
    scriptOutput.InstanceMethod<&ScriptPlayableOutput_GetHandle>("GetHandle");
    scriptOutput.InstanceMethod<&ScriptPlayableOutput_Equals>("Equals");

    // A native managed::Array does not tell its element type, so the return type of get_None is
    // spelled out as an array of bindings.
    const TypeRef bindings = ArrayOf(binding.Get());
    binding.Method<&NoStaticState>(".cctor", kStaticInit);
    binding.Method<&PlayableBinding_get_None>("get_None").Returns(bindings);
    binding.Method<&PlayableBinding_get_DefaultDuration>("get_DefaultDuration");

    // The operations after the class library's object's, in slot order: create playable, duration,
    // outputs.
    auto asset = DeclareClass<PlayableAsset>(image, ns, "PlayableAsset", ClassOf<ScriptableObject>(), kClassPublic | kClassAbstract | kClassSerializable);
    asset.InstanceMethod<&PlayableAsset_ctor>(".ctor");
    // With no native body to derive a signature from, the parameter and return types are listed by
    // hand. Internal_CreatePlayable builds its arguments in this order, graph and then owner, and
    // reads the result as a Playable.
    g_CreatePlayable = asset.AbstractMethod("CreatePlayable", {TypeRef{graph.Get()}, TypeRef{ClassOf<GameObject>()}}, TypeRef{playable.Get()}).Get();
    // Unlike CreatePlayable this has a body, so InvokeVirtual finds an implementation even when
    // the asset does not override it.
    g_GetDuration = asset.InstanceMethod<&PlayableAsset_get_duration>("get_duration", kOverride).Get();
    // Declared as IEnumerable although the base returns an array, which implements that interface;
    // an override may return another kind of sequence.
    asset.InstanceMethod<&PlayableAsset_get_outputs>("get_outputs", kOverride).Returns(GetCoreClass("System.Collections", "IEnumerable"));
    // Registered as a static method with the asset as its first argument, so a null asset reaches
    // the function's own check.
    asset.Method<&PlayableAsset_Internal_CreatePlayable>("Internal_CreatePlayable", kMethodPrivate);
    asset.Method<&PlayableAsset_Internal_GetPlayableAssetDuration>("Internal_GetPlayableAssetDuration", kMethodPrivate);

    auto behaviour = DeclareClass<PlayableBehaviour>(image, ns, "PlayableBehaviour", systemObject, kClassPublic | kClassAbstract | kClassSerializable);
    behaviour.InstanceMethod<&PlayableBehaviour_ctor>(".ctor");
    behaviour.InstanceMethod<&PlayableBehaviour_Clone>("Clone", kOverride);

    // Sealed together with abstract is how the runtime represents a C# static class: it can be
    // neither instantiated nor derived from.
    auto utils = DeclareDerivedClass(image, "VeltoEngine", "PropertyNameUtils", systemObject, kClassSealed | kClassAbstract);
    utils.Method<&PropertyNameUtils_PropertyNameFromString>("PropertyNameFromString");
}
