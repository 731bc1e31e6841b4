#pragma once
// The managed face of the engine's playable graphs: the handles that name a node or an output of a
// graph (a native pointer and the version the node had when the handle was made), the node and
// output wrappers over them, the base classes of script-defined playable assets and behaviours,
// the statics of the output binding record, and the property-name hash.
//
// A handle refers to a live node only while the node exists with the handle's version; the engine
// answers that through IsValid, and equality of handles compares both pointer and version.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    // The version of the null node handle and of the null output handle.
    inline constexpr int32_t kNullPlayableVersion = 10;
    inline constexpr int32_t kNullPlayableOutputVersion = 2147483647;

    struct PlayableHandle
    {
        void* m_Handle;
        int32_t m_Version;
    };
    struct PlayableOutputHandle
    {
        void* m_Handle;
        int32_t m_Version;
    };
    // The graph a playable asset creates its playables in (its members come with the graph).
    struct PlayableGraph
    {
        void* m_Handle;
        uint32_t m_Version;
    };
    // The node wrapper and the output wrappers: one handle each.
    struct Playable
    {
        PlayableHandle m_Handle;
    };
    struct PlayableOutput
    {
        PlayableOutputHandle m_Handle;
    };
    struct ScriptPlayableOutput
    {
        PlayableOutputHandle m_Handle;
    };
    // The experimental camera, material-effect and texture-mixer playables: node wrappers too.
    struct CameraPlayable
    {
        PlayableHandle m_Handle;
    };
    struct MaterialEffectPlayable
    {
        PlayableHandle m_Handle;
    };
    struct TextureMixerPlayable
    {
        PlayableHandle m_Handle;
    };
    // Declared for the engine's class table; it has no members yet.
    struct TexturePlayableOutput
    {
        PlayableOutputHandle m_Handle;
    };
    // One output binding of a playable asset. It holds managed references, so it never crosses to
    // native code by value.
    struct PlayableBinding
    {
        managed::String* m_StreamName;
        Object* m_SourceObject;
        managed::Object* m_SourceBindingType;
    };

    // A script data asset that creates playables: CreatePlayable (abstract), duration and outputs.
    class PlayableAsset : public ScriptableObject
    {
    };
    // The base of script playable behaviours.
    class PlayableBehaviour : public managed::Object
    {
    };

    // ---- PlayableHandle ----
    PlayableHandle PlayableHandle_get_Null();
    bool PlayableHandle_op_Equality(PlayableHandle x, PlayableHandle y);
    bool PlayableHandle_CompareVersion(PlayableHandle x, PlayableHandle y);
    // False unless other is a boxed PlayableHandle; then pointer and version.
    bool PlayableHandle_Equals(PlayableHandle* self, managed::Object* other);
    int32_t PlayableHandle_GetHashCode(PlayableHandle* self);
    bool PlayableHandle_IsValid(PlayableHandle* self);
    // The System.Type of the node's playable; null for an invalid handle.
    managed::Object* PlayableHandle_GetPlayableType(PlayableHandle* self);
    // Whether the node's playable type is exactly T (a derived type does not count; an invalid
    // handle is of no type).
    template <class T>
    bool PlayableHandle_IsOfPlayableType(PlayableHandle* self)
    {
        managed::Object* type = PlayableHandle_GetPlayableType(self);
        return type != nullptr && type == TypeOf<T>();
    }

    // ---- PlayableOutputHandle ----
    PlayableOutputHandle PlayableOutputHandle_get_Null();
    bool PlayableOutputHandle_op_Equality(PlayableOutputHandle x, PlayableOutputHandle y);
    bool PlayableOutputHandle_CompareVersion(PlayableOutputHandle x, PlayableOutputHandle y);
    bool PlayableOutputHandle_Equals(PlayableOutputHandle* self, managed::Object* other);
    int32_t PlayableOutputHandle_GetHashCode(PlayableOutputHandle* self);

    // ---- Playable ----
    void Playable_ctor(Playable* self, PlayableHandle handle);
    Playable Playable_get_Null();
    PlayableHandle Playable_GetHandle(Playable* self);
    bool Playable_Equals(Playable* self, Playable other);

    // ---- The experimental playables ----
    PlayableHandle CameraPlayable_GetHandle(CameraPlayable* self);
    bool CameraPlayable_Equals(CameraPlayable* self, CameraPlayable other);
    PlayableHandle MaterialEffectPlayable_GetHandle(MaterialEffectPlayable* self);
    bool MaterialEffectPlayable_Equals(MaterialEffectPlayable* self, MaterialEffectPlayable other);
    PlayableHandle TextureMixerPlayable_GetHandle(TextureMixerPlayable* self);
    bool TextureMixerPlayable_Equals(TextureMixerPlayable* self, TextureMixerPlayable other);

    // ---- PlayableOutput and ScriptPlayableOutput ----
    void PlayableOutput_ctor(PlayableOutput* self, PlayableOutputHandle handle);
    PlayableOutput PlayableOutput_get_Null();
    PlayableOutputHandle PlayableOutput_GetHandle(PlayableOutput* self);
    bool PlayableOutput_Equals(PlayableOutput* self, PlayableOutput other);
    void ScriptPlayableOutput_ctor(ScriptPlayableOutput* self, PlayableOutputHandle handle);
    PlayableOutputHandle ScriptPlayableOutput_GetHandle(ScriptPlayableOutput* self);
    bool ScriptPlayableOutput_Equals(ScriptPlayableOutput* self, ScriptPlayableOutput other);

    // ---- PlayableBinding ----
    // The empty binding array that stands for "no outputs".
    managed::Array* PlayableBinding_get_None();
    // Positive infinity.
    double PlayableBinding_get_DefaultDuration();

    // ---- PlayableAsset ----
    void PlayableAsset_ctor(PlayableAsset* self);
    double PlayableAsset_get_duration(PlayableAsset* self);
    managed::Array* PlayableAsset_get_outputs(PlayableAsset* self);
    // The engine's entries. A destroyed or missing asset creates the null playable; the created
    // playable's handle is written to destination.
    void PlayableAsset_Internal_CreatePlayable(PlayableAsset* asset, PlayableGraph graph, GameObject* owner, void* destination);
    // The asset's duration, written to destination; a null asset raises NullReferenceException.
    void PlayableAsset_Internal_GetPlayableAssetDuration(PlayableAsset* asset, void* destination);

    // ---- PlayableBehaviour ----
    void PlayableBehaviour_ctor(PlayableBehaviour* self);
    // A shallow member-wise copy.
    managed::Object* PlayableBehaviour_Clone(PlayableBehaviour* self);

    // ---- PropertyNameUtils ----
    // The CRC-32 of the name's UTF-8 text; 0 for null.
    PropertyName PropertyNameUtils_PropertyNameFromString(managed::String* name);
}

// Declares the playable handles, wrappers, asset and behaviour classes and PropertyNameUtils.
void DeclarePlayableClasses(managed::Image* image);
