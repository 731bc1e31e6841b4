/*
 * Keeps a static table of 269 managed classes from 17 engine assemblies, each row naming a class
 * and caching its handle. A static object enters callbacks in the start-up table; when they run,
 * one creates the registry and the others add a record for each row. LookupScriptingClassAccessors
 * then walks the records to fill in the handles, and ClearScriptingClassAccessors walks them again
 * to set the handles back to null. The row for VeltoEngine.Object is special, because its lookup
 * also resolves the field m_CachedPtr and its offset. The registry has to exist before a row is
 * registered, otherwise the registration is dropped.
 */
#include "Runtime/Scripting/ClassTables/ScriptingClassAccessors.h"

#include <cstring>

#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/dynamic_array.h"

// Every accessor of the engine's bindings, module assembly by module assembly, in registration
// order. Class handles start null (constant initialisation).
namespace
{
    // Each row gives the assembly, the namespace, the class name, the registry name and the class
    // handle. The namespace appears twice in different spellings: with dots for the class lookup,
    // as in "VeltoEngine.Rendering", and with double colons behind "::Scripting" in the registry
    // name, as in "::Scripting::VeltoEngine::Rendering::GPUFence". No code here compares the two,
    // so change them together. The table is not const, since the lookups write the handles into
    // it, and constinit makes the rows ready before any constructor of a static object runs.
    constinit ScriptingClassAccessor s_ClassAccessors[] = {
        // "VeltoEngine.CoreModule.dll"
        {"VeltoEngine.CoreModule.dll", "Velto.Collections", "Allocator", "::Scripting::Velto::Collections::Allocator", nullptr},
        {"VeltoEngine.CoreModule.dll", "Velto.Collections", "DeallocateOnJobCompletionAttribute", "::Scripting::Velto::Collections::DeallocateOnJobCompletionAttribute", nullptr},
        {"VeltoEngine.CoreModule.dll", "Velto.Collections", "NativeDisableParallelForRestrictionAttribute", "::Scripting::Velto::Collections::NativeDisableParallelForRestrictionAttribute", nullptr},
        {"VeltoEngine.CoreModule.dll", "Velto.Collections", "NativeFixedLengthAttribute", "::Scripting::Velto::Collections::NativeFixedLengthAttribute", nullptr},
        {"VeltoEngine.CoreModule.dll", "Velto.Collections", "NativeMatchesParallelForLengthAttribute", "::Scripting::Velto::Collections::NativeMatchesParallelForLengthAttribute", nullptr},
        {"VeltoEngine.CoreModule.dll", "Velto.Collections", "ReadOnlyAttribute", "::Scripting::Velto::Collections::ReadOnlyAttribute", nullptr},
        {"VeltoEngine.CoreModule.dll", "Velto.Collections", "WriteOnlyAttribute", "::Scripting::Velto::Collections::WriteOnlyAttribute", nullptr},
        {"VeltoEngine.CoreModule.dll", "Velto.Collections.LowLevel.Unsafe", "NativeContainerAttribute", "::Scripting::Velto::Collections::LowLevel::Unsafe::NativeContainerAttribute", nullptr},
        {"VeltoEngine.CoreModule.dll", "Velto.Collections.LowLevel.Unsafe", "NativeContainerIsAtomicWriteOnlyAttribute", "::Scripting::Velto::Collections::LowLevel::Unsafe::NativeContainerIsAtomicWriteOnlyAttribute", nullptr},
        {"VeltoEngine.CoreModule.dll", "Velto.Collections.LowLevel.Unsafe", "NativeContainerIsReadOnlyAttribute", "::Scripting::Velto::Collections::LowLevel::Unsafe::NativeContainerIsReadOnlyAttribute", nullptr},
        {"VeltoEngine.CoreModule.dll", "Velto.Collections.LowLevel.Unsafe", "NativeContainerNeedsThreadIndexAttribute", "::Scripting::Velto::Collections::LowLevel::Unsafe::NativeContainerNeedsThreadIndexAttribute", nullptr},
        {"VeltoEngine.CoreModule.dll", "Velto.Collections.LowLevel.Unsafe", "NativeContainerSupportsDeallocateOnJobCompletionAttribute", "::Scripting::Velto::Collections::LowLevel::Unsafe::NativeContainerSupportsDeallocateOnJobCompletionAttribute", nullptr},
        {"VeltoEngine.CoreModule.dll", "Velto.Collections.LowLevel.Unsafe", "NativeContainerSupportsDeferredConvertListToArray", "::Scripting::Velto::Collections::LowLevel::Unsafe::NativeContainerSupportsDeferredConvertListToArray", nullptr},
        {"VeltoEngine.CoreModule.dll", "Velto.Collections.LowLevel.Unsafe", "NativeContainerSupportsMinMaxWriteRestrictionAttribute", "::Scripting::Velto::Collections::LowLevel::Unsafe::NativeContainerSupportsMinMaxWriteRestrictionAttribute", nullptr},
        {"VeltoEngine.CoreModule.dll", "Velto.Collections.LowLevel.Unsafe", "NativeDisableContainerSafetyRestrictionAttribute", "::Scripting::Velto::Collections::LowLevel::Unsafe::NativeDisableContainerSafetyRestrictionAttribute", nullptr},
        {"VeltoEngine.CoreModule.dll", "Velto.Collections.LowLevel.Unsafe", "NativeDisableUnsafePtrRestrictionAttribute", "::Scripting::Velto::Collections::LowLevel::Unsafe::NativeDisableUnsafePtrRestrictionAttribute", nullptr},
        {"VeltoEngine.CoreModule.dll", "Velto.Collections.LowLevel.Unsafe", "NativeSetClassTypeToNullOnScheduleAttribute", "::Scripting::Velto::Collections::LowLevel::Unsafe::NativeSetClassTypeToNullOnScheduleAttribute", nullptr},
        {"VeltoEngine.CoreModule.dll", "Velto.Collections.LowLevel.Unsafe", "NativeSetThreadIndexAttribute", "::Scripting::Velto::Collections::LowLevel::Unsafe::NativeSetThreadIndexAttribute", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "_AndroidJNIHelper", "::Scripting::VeltoEngine::_AndroidJNIHelper", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "AndroidJNIHelper", "::Scripting::VeltoEngine::AndroidJNIHelper", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "AnimationCurve", "::Scripting::VeltoEngine::AnimationCurve", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Application", "::Scripting::VeltoEngine::Application", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "AssemblyIsEditorAssembly", "::Scripting::VeltoEngine::AssemblyIsEditorAssembly", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "YieldInstruction", "::Scripting::VeltoEngine::YieldInstruction", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "AsyncOperation", "::Scripting::VeltoEngine::AsyncOperation", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "AttributeHelperEngine", "::Scripting::VeltoEngine::AttributeHelperEngine", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Object", "::Scripting::VeltoEngine::Object", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Component", "::Scripting::VeltoEngine::Component", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Behaviour", "::Scripting::VeltoEngine::Behaviour", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "BitStream", "::Scripting::VeltoEngine::BitStream", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "BoneWeight", "::Scripting::VeltoEngine::BoneWeight", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "BootConfigData", "::Scripting::VeltoEngine::BootConfigData", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Bounds", "::Scripting::VeltoEngine::Bounds", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "BoundsInt", "::Scripting::VeltoEngine::BoundsInt", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "CachedAssetBundle", "::Scripting::VeltoEngine::CachedAssetBundle", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "CacheIndex", "::Scripting::VeltoEngine::CacheIndex", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Camera", "::Scripting::VeltoEngine::Camera", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "ClassLibraryInitializer", "::Scripting::VeltoEngine::ClassLibraryInitializer", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Color", "::Scripting::VeltoEngine::Color", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Color32", "::Scripting::VeltoEngine::Color32", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "ColorGamut", "::Scripting::VeltoEngine::ColorGamut", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "ComputeBuffer", "::Scripting::VeltoEngine::ComputeBuffer", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "ContextMenu", "::Scripting::VeltoEngine::ContextMenu", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Coroutine", "::Scripting::VeltoEngine::Coroutine", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "CullingGroup", "::Scripting::VeltoEngine::CullingGroup", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Texture", "::Scripting::VeltoEngine::Texture", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "RenderTexture", "::Scripting::VeltoEngine::RenderTexture", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "CustomRenderTexture", "::Scripting::VeltoEngine::CustomRenderTexture", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "CustomRenderTextureUpdateZone", "::Scripting::VeltoEngine::CustomRenderTextureUpdateZone", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "DefaultExecutionOrder", "::Scripting::VeltoEngine::DefaultExecutionOrder", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "DiagnosticSwitch", "::Scripting::VeltoEngine::DiagnosticSwitch", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Display", "::Scripting::VeltoEngine::Display", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "EnumInfo", "::Scripting::VeltoEngine::EnumInfo", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "ExcludeFromObjectFactoryAttribute", "::Scripting::VeltoEngine::ExcludeFromObjectFactoryAttribute", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "ExcludeFromPresetAttribute", "::Scripting::VeltoEngine::ExcludeFromPresetAttribute", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "FailedToLoadScriptObject", "::Scripting::VeltoEngine::FailedToLoadScriptObject", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Gradient", "::Scripting::VeltoEngine::Gradient", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "GradientAlphaKey", "::Scripting::VeltoEngine::GradientAlphaKey", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "GradientColorKey", "::Scripting::VeltoEngine::GradientColorKey", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Hash128", "::Scripting::VeltoEngine::Hash128", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "HelpURLAttribute", "::Scripting::VeltoEngine::HelpURLAttribute", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "HideInInspector", "::Scripting::VeltoEngine::HideInInspector", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "HostData", "::Scripting::VeltoEngine::HostData", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "ImageEffectAfterScale", "::Scripting::VeltoEngine::ImageEffectAfterScale", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "ImageEffectOpaque", "::Scripting::VeltoEngine::ImageEffectOpaque", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "ImageEffectTransformsToLDR", "::Scripting::VeltoEngine::ImageEffectTransformsToLDR", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Keyframe", "::Scripting::VeltoEngine::Keyframe", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "LayerMask", "::Scripting::VeltoEngine::LayerMask", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "LightmapData", "::Scripting::VeltoEngine::LightmapData", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "LOD", "::Scripting::VeltoEngine::LOD", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "ManagedStreamHelpers", "::Scripting::VeltoEngine::ManagedStreamHelpers", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Matrix4x4", "::Scripting::VeltoEngine::Matrix4x4", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "MonoBehaviour", "::Scripting::VeltoEngine::MonoBehaviour", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "ScriptableObject", "::Scripting::VeltoEngine::ScriptableObject", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "NetworkMessageInfo", "::Scripting::VeltoEngine::NetworkMessageInfo", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "NetworkPlayer", "::Scripting::VeltoEngine::NetworkPlayer", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "NetworkViewID", "::Scripting::VeltoEngine::NetworkViewID", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Plane", "::Scripting::VeltoEngine::Plane", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "PreferBinarySerialization", "::Scripting::VeltoEngine::PreferBinarySerialization", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "PropertyName", "::Scripting::VeltoEngine::PropertyName", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Quaternion", "::Scripting::VeltoEngine::Quaternion", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Rect", "::Scripting::VeltoEngine::Rect", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "RectInt", "::Scripting::VeltoEngine::RectInt", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "RectOffset", "::Scripting::VeltoEngine::RectOffset", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Transform", "::Scripting::VeltoEngine::Transform", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "RectTransform", "::Scripting::VeltoEngine::RectTransform", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Resolution", "::Scripting::VeltoEngine::Resolution", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "ResourceRequest", "::Scripting::VeltoEngine::ResourceRequest", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "RPC", "::Scripting::VeltoEngine::RPC", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "SendMouseEvents", "::Scripting::VeltoEngine::SendMouseEvents", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "SerializeField", "::Scripting::VeltoEngine::SerializeField", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "SerializePrivateVariables", "::Scripting::VeltoEngine::SerializePrivateVariables", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "SetupCoroutine", "::Scripting::VeltoEngine::SetupCoroutine", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "StackTraceUtility", "::Scripting::VeltoEngine::StackTraceUtility", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Texture2D", "::Scripting::VeltoEngine::Texture2D", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "TrackedReference", "::Scripting::VeltoEngine::TrackedReference", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "UnhandledExceptionHandler", "::Scripting::VeltoEngine::UnhandledExceptionHandler", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "VeltoException", "::Scripting::VeltoEngine::VeltoException", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "VeltoSynchronizationContext", "::Scripting::VeltoEngine::VeltoSynchronizationContext", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Vector2", "::Scripting::VeltoEngine::Vector2", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Vector2Int", "::Scripting::VeltoEngine::Vector2Int", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Vector3", "::Scripting::VeltoEngine::Vector3", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Vector3Int", "::Scripting::VeltoEngine::Vector3Int", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "Vector4", "::Scripting::VeltoEngine::Vector4", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "WaitForEndOfFrame", "::Scripting::VeltoEngine::WaitForEndOfFrame", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "WaitForFixedUpdate", "::Scripting::VeltoEngine::WaitForFixedUpdate", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine", "WaitForSeconds", "::Scripting::VeltoEngine::WaitForSeconds", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Events", "VeltoEventBase", "::Scripting::VeltoEngine::Events::VeltoEventBase", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Events", "VeltoEvent", "::Scripting::VeltoEngine::Events::VeltoEvent", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.GlobalIllumination", "LightDataGI", "::Scripting::VeltoEngine::Experimental::GlobalIllumination::LightDataGI", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.GlobalIllumination", "Lightmapping", "::Scripting::VeltoEngine::Experimental::GlobalIllumination::Lightmapping", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.LowLevel", "PlayerLoopSystemInternal", "::Scripting::VeltoEngine::Experimental::LowLevel::PlayerLoopSystemInternal", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.Playables", "CameraPlayable", "::Scripting::VeltoEngine::Experimental::Playables::CameraPlayable", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.Playables", "MaterialEffectPlayable", "::Scripting::VeltoEngine::Experimental::Playables::MaterialEffectPlayable", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.Playables", "TextureMixerPlayable", "::Scripting::VeltoEngine::Experimental::Playables::TextureMixerPlayable", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.Playables", "TexturePlayableOutput", "::Scripting::VeltoEngine::Experimental::Playables::TexturePlayableOutput", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.PlayerLoop", "EarlyUpdate", "::Scripting::VeltoEngine::Experimental::PlayerLoop::EarlyUpdate", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.PlayerLoop", "FixedUpdate", "::Scripting::VeltoEngine::Experimental::PlayerLoop::FixedUpdate", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.PlayerLoop", "Initialization", "::Scripting::VeltoEngine::Experimental::PlayerLoop::Initialization", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.PlayerLoop", "PostLateUpdate", "::Scripting::VeltoEngine::Experimental::PlayerLoop::PostLateUpdate", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.PlayerLoop", "PreLateUpdate", "::Scripting::VeltoEngine::Experimental::PlayerLoop::PreLateUpdate", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.PlayerLoop", "PreUpdate", "::Scripting::VeltoEngine::Experimental::PlayerLoop::PreUpdate", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.PlayerLoop", "Update", "::Scripting::VeltoEngine::Experimental::PlayerLoop::Update", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.Rendering", "AsyncGPUReadbackRequest", "::Scripting::VeltoEngine::Experimental::Rendering::AsyncGPUReadbackRequest", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.Rendering", "CameraProperties", "::Scripting::VeltoEngine::Experimental::Rendering::CameraProperties", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.Rendering", "CoreCameraValues", "::Scripting::VeltoEngine::Experimental::Rendering::CoreCameraValues", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.Rendering", "CullResults", "::Scripting::VeltoEngine::Experimental::Rendering::CullResults", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.Rendering", "DrawShadowsSettings", "::Scripting::VeltoEngine::Experimental::Rendering::DrawShadowsSettings", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.Rendering", "RenderPipelineManager", "::Scripting::VeltoEngine::Experimental::Rendering::RenderPipelineManager", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.Rendering", "ScriptableCullingParameters", "::Scripting::VeltoEngine::Experimental::Rendering::ScriptableCullingParameters", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.Rendering", "ShadowSplitData", "::Scripting::VeltoEngine::Experimental::Rendering::ShadowSplitData", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.Rendering", "SupportedRenderingFeatures", "::Scripting::VeltoEngine::Experimental::Rendering::SupportedRenderingFeatures", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.Rendering", "VisibleLight", "::Scripting::VeltoEngine::Experimental::Rendering::VisibleLight", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.Rendering", "VisibleReflectionProbe", "::Scripting::VeltoEngine::Experimental::Rendering::VisibleReflectionProbe", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Experimental.U2D", "SpriteBone", "::Scripting::VeltoEngine::Experimental::U2D::SpriteBone", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.iOS", "LocalNotification", "::Scripting::VeltoEngine::iOS::LocalNotification", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.iOS", "OnDemandResourcesRequest", "::Scripting::VeltoEngine::iOS::OnDemandResourcesRequest", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.iOS", "RemoteNotification", "::Scripting::VeltoEngine::iOS::RemoteNotification", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Networking.PlayerConnection", "PlayerConnection", "::Scripting::VeltoEngine::Networking::PlayerConnection::PlayerConnection", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Playables", "Playable", "::Scripting::VeltoEngine::Playables::Playable", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Playables", "PlayableAsset", "::Scripting::VeltoEngine::Playables::PlayableAsset", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Playables", "PlayableBehaviour", "::Scripting::VeltoEngine::Playables::PlayableBehaviour", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Playables", "PlayableGraph", "::Scripting::VeltoEngine::Playables::PlayableGraph", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Playables", "PlayableHandle", "::Scripting::VeltoEngine::Playables::PlayableHandle", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Playables", "PlayableOutput", "::Scripting::VeltoEngine::Playables::PlayableOutput", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Playables", "PlayableOutputHandle", "::Scripting::VeltoEngine::Playables::PlayableOutputHandle", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Playables", "ScriptPlayableOutput", "::Scripting::VeltoEngine::Playables::ScriptPlayableOutput", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Profiling", "Sampler", "::Scripting::VeltoEngine::Profiling::Sampler", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Profiling", "CustomSampler", "::Scripting::VeltoEngine::Profiling::CustomSampler", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Profiling", "Profiler", "::Scripting::VeltoEngine::Profiling::Profiler", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Profiling", "Recorder", "::Scripting::VeltoEngine::Profiling::Recorder", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Rendering", "CommandBuffer", "::Scripting::VeltoEngine::Rendering::CommandBuffer", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Rendering", "GPUFence", "::Scripting::VeltoEngine::Rendering::GPUFence", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Rendering", "GraphicsDeviceType", "::Scripting::VeltoEngine::Rendering::GraphicsDeviceType", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Rendering", "ReflectionProbeBlendInfo", "::Scripting::VeltoEngine::Rendering::ReflectionProbeBlendInfo", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Rendering", "SphericalHarmonicsL2", "::Scripting::VeltoEngine::Rendering::SphericalHarmonicsL2", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.SceneManagement", "SceneManager", "::Scripting::VeltoEngine::SceneManagement::SceneManager", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.Serialization", "FormerlySerializedAsAttribute", "::Scripting::VeltoEngine::Serialization::FormerlySerializedAsAttribute", nullptr},
        {"VeltoEngine.CoreModule.dll", "VeltoEngine.U2D", "SpriteAtlasManager", "::Scripting::VeltoEngine::U2D::SpriteAtlasManager", nullptr},
        // "VeltoEngine.ParticleSystemModule.dll"
        {"VeltoEngine.ParticleSystemModule.dll", "VeltoEngine", "ParticleCollisionEvent", "::Scripting::VeltoEngine::ParticleCollisionEvent", nullptr},
        {"VeltoEngine.ParticleSystemModule.dll", "VeltoEngine", "ParticleSystem", "::Scripting::VeltoEngine::ParticleSystem", nullptr},
        {"VeltoEngine.ParticleSystemModule.dll", "VeltoEngine", "ParticleSystemVertexStream", "::Scripting::VeltoEngine::ParticleSystemVertexStream", nullptr},
        // "VeltoEngine.PhysicsModule.dll"
        {"VeltoEngine.PhysicsModule.dll", "VeltoEngine", "Collider", "::Scripting::VeltoEngine::Collider", nullptr},
        {"VeltoEngine.PhysicsModule.dll", "VeltoEngine", "BoxCollider", "::Scripting::VeltoEngine::BoxCollider", nullptr},
        {"VeltoEngine.PhysicsModule.dll", "VeltoEngine", "CapsuleCollider", "::Scripting::VeltoEngine::CapsuleCollider", nullptr},
        {"VeltoEngine.PhysicsModule.dll", "VeltoEngine", "Collision", "::Scripting::VeltoEngine::Collision", nullptr},
        {"VeltoEngine.PhysicsModule.dll", "VeltoEngine", "ContactPoint", "::Scripting::VeltoEngine::ContactPoint", nullptr},
        {"VeltoEngine.PhysicsModule.dll", "VeltoEngine", "ControllerColliderHit", "::Scripting::VeltoEngine::ControllerColliderHit", nullptr},
        {"VeltoEngine.PhysicsModule.dll", "VeltoEngine", "MeshCollider", "::Scripting::VeltoEngine::MeshCollider", nullptr},
        {"VeltoEngine.PhysicsModule.dll", "VeltoEngine", "Physics", "::Scripting::VeltoEngine::Physics", nullptr},
        {"VeltoEngine.PhysicsModule.dll", "VeltoEngine", "RaycastHit", "::Scripting::VeltoEngine::RaycastHit", nullptr},
        {"VeltoEngine.PhysicsModule.dll", "VeltoEngine", "SphereCollider", "::Scripting::VeltoEngine::SphereCollider", nullptr},
        // "VeltoEngine.AnimationModule.dll"
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine", "AnimationEvent", "::Scripting::VeltoEngine::AnimationEvent", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine", "AnimationState", "::Scripting::VeltoEngine::AnimationState", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine", "Animator", "::Scripting::VeltoEngine::Animator", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine", "AnimatorClipInfo", "::Scripting::VeltoEngine::AnimatorClipInfo", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine", "AnimatorControllerParameter", "::Scripting::VeltoEngine::AnimatorControllerParameter", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine", "RuntimeAnimatorController", "::Scripting::VeltoEngine::RuntimeAnimatorController", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine", "AnimatorOverrideController", "::Scripting::VeltoEngine::AnimatorOverrideController", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine", "AnimatorStateInfo", "::Scripting::VeltoEngine::AnimatorStateInfo", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine", "AnimatorTransitionInfo", "::Scripting::VeltoEngine::AnimatorTransitionInfo", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine", "Avatar", "::Scripting::VeltoEngine::Avatar", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine", "AvatarMask", "::Scripting::VeltoEngine::AvatarMask", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine", "HumanBone", "::Scripting::VeltoEngine::HumanBone", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine", "SharedBetweenAnimatorsAttribute", "::Scripting::VeltoEngine::SharedBetweenAnimatorsAttribute", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine", "SkeletonBone", "::Scripting::VeltoEngine::SkeletonBone", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine", "StateMachineBehaviour", "::Scripting::VeltoEngine::StateMachineBehaviour", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine.Animations", "AimConstraint", "::Scripting::VeltoEngine::Animations::AimConstraint", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine.Animations", "AnimationClipPlayable", "::Scripting::VeltoEngine::Animations::AnimationClipPlayable", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine.Animations", "AnimationLayerMixerPlayable", "::Scripting::VeltoEngine::Animations::AnimationLayerMixerPlayable", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine.Animations", "AnimationMixerPlayable", "::Scripting::VeltoEngine::Animations::AnimationMixerPlayable", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine.Animations", "AnimationMotionXToDeltaPlayable", "::Scripting::VeltoEngine::Animations::AnimationMotionXToDeltaPlayable", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine.Animations", "AnimationOffsetPlayable", "::Scripting::VeltoEngine::Animations::AnimationOffsetPlayable", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine.Animations", "AnimationPlayableOutput", "::Scripting::VeltoEngine::Animations::AnimationPlayableOutput", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine.Animations", "AnimatorControllerPlayable", "::Scripting::VeltoEngine::Animations::AnimatorControllerPlayable", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine.Animations", "ConstraintSource", "::Scripting::VeltoEngine::Animations::ConstraintSource", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine.Animations", "ParentConstraint", "::Scripting::VeltoEngine::Animations::ParentConstraint", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine.Animations", "PositionConstraint", "::Scripting::VeltoEngine::Animations::PositionConstraint", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine.Animations", "RotationConstraint", "::Scripting::VeltoEngine::Animations::RotationConstraint", nullptr},
        {"VeltoEngine.AnimationModule.dll", "VeltoEngine.Animations", "ScaleConstraint", "::Scripting::VeltoEngine::Animations::ScaleConstraint", nullptr},
        // "VeltoEngine.UIModule.dll"
        {"VeltoEngine.UIModule.dll", "VeltoEngine", "Canvas", "::Scripting::VeltoEngine::Canvas", nullptr},
        // "VeltoEngine.AIModule.dll"
        {"VeltoEngine.AIModule.dll", "VeltoEngine.AI", "NavMesh", "::Scripting::VeltoEngine::AI::NavMesh", nullptr},
        {"VeltoEngine.AIModule.dll", "VeltoEngine.AI", "NavMeshBuildSource", "::Scripting::VeltoEngine::AI::NavMeshBuildSource", nullptr},
        {"VeltoEngine.AIModule.dll", "VeltoEngine.AI", "NavMeshTriangulation", "::Scripting::VeltoEngine::AI::NavMeshTriangulation", nullptr},
        // "VeltoEngine.AudioModule.dll"
        {"VeltoEngine.AudioModule.dll", "VeltoEngine.Audio", "AudioClipPlayable", "::Scripting::VeltoEngine::Audio::AudioClipPlayable", nullptr},
        {"VeltoEngine.AudioModule.dll", "VeltoEngine.Audio", "AudioMixerPlayable", "::Scripting::VeltoEngine::Audio::AudioMixerPlayable", nullptr},
        {"VeltoEngine.AudioModule.dll", "VeltoEngine.Audio", "AudioPlayableOutput", "::Scripting::VeltoEngine::Audio::AudioPlayableOutput", nullptr},
        {"VeltoEngine.AudioModule.dll", "VeltoEngine", "AudioClip", "::Scripting::VeltoEngine::AudioClip", nullptr},
        {"VeltoEngine.AudioModule.dll", "VeltoEngine", "AudioSettings", "::Scripting::VeltoEngine::AudioSettings", nullptr},
        {"VeltoEngine.AudioModule.dll", "VeltoEngine", "WebCamDevice", "::Scripting::VeltoEngine::WebCamDevice", nullptr},
        {"VeltoEngine.AudioModule.dll", "VeltoEngine.Experimental.Audio", "AudioSampleProvider", "::Scripting::VeltoEngine::Experimental::Audio::AudioSampleProvider", nullptr},
        // "VeltoEngine.DirectorModule.dll"
        {"VeltoEngine.DirectorModule.dll", "VeltoEngine.Playables", "PlayableDirector", "::Scripting::VeltoEngine::Playables::PlayableDirector", nullptr},
        // "VeltoEngine.IMGUIModule.dll"
        {"VeltoEngine.IMGUIModule.dll", "VeltoEngine", "Event", "::Scripting::VeltoEngine::Event", nullptr},
        {"VeltoEngine.IMGUIModule.dll", "VeltoEngine", "GUI", "::Scripting::VeltoEngine::GUI", nullptr},
        {"VeltoEngine.IMGUIModule.dll", "VeltoEngine", "GUILayoutEntry", "::Scripting::VeltoEngine::GUILayoutEntry", nullptr},
        {"VeltoEngine.IMGUIModule.dll", "VeltoEngine", "GUILayoutGroup", "::Scripting::VeltoEngine::GUILayoutGroup", nullptr},
        {"VeltoEngine.IMGUIModule.dll", "VeltoEngine", "GUIScrollGroup", "::Scripting::VeltoEngine::GUIScrollGroup", nullptr},
        {"VeltoEngine.IMGUIModule.dll", "VeltoEngine", "GUISkin", "::Scripting::VeltoEngine::GUISkin", nullptr},
        {"VeltoEngine.IMGUIModule.dll", "VeltoEngine", "GUIStyle", "::Scripting::VeltoEngine::GUIStyle", nullptr},
        {"VeltoEngine.IMGUIModule.dll", "VeltoEngine", "GUITargetAttribute", "::Scripting::VeltoEngine::GUITargetAttribute", nullptr},
        {"VeltoEngine.IMGUIModule.dll", "VeltoEngine", "GUIUtility", "::Scripting::VeltoEngine::GUIUtility", nullptr},
        {"VeltoEngine.IMGUIModule.dll", "VeltoEngine", "ScrollViewState", "::Scripting::VeltoEngine::ScrollViewState", nullptr},
        {"VeltoEngine.IMGUIModule.dll", "VeltoEngine", "SliderState", "::Scripting::VeltoEngine::SliderState", nullptr},
        {"VeltoEngine.IMGUIModule.dll", "VeltoEngine", "StylePainter", "::Scripting::VeltoEngine::StylePainter", nullptr},
        {"VeltoEngine.IMGUIModule.dll", "VeltoEngine", "TextEditor", "::Scripting::VeltoEngine::TextEditor", nullptr},
        // "VeltoEngine.Physics2DModule.dll"
        {"VeltoEngine.Physics2DModule.dll", "VeltoEngine", "CachedContactPoints2D", "::Scripting::VeltoEngine::CachedContactPoints2D", nullptr},
        {"VeltoEngine.Physics2DModule.dll", "VeltoEngine", "Collision2D", "::Scripting::VeltoEngine::Collision2D", nullptr},
        {"VeltoEngine.Physics2DModule.dll", "VeltoEngine", "ContactPoint2D", "::Scripting::VeltoEngine::ContactPoint2D", nullptr},
        {"VeltoEngine.Physics2DModule.dll", "VeltoEngine", "Physics2D", "::Scripting::VeltoEngine::Physics2D", nullptr},
        {"VeltoEngine.Physics2DModule.dll", "VeltoEngine", "PhysicsJobOptions2D", "::Scripting::VeltoEngine::PhysicsJobOptions2D", nullptr},
        {"VeltoEngine.Physics2DModule.dll", "VeltoEngine", "RaycastHit2D", "::Scripting::VeltoEngine::RaycastHit2D", nullptr},
        // "VeltoEngine.TerrainModule.dll"
        {"VeltoEngine.TerrainModule.dll", "VeltoEngine", "DetailPrototype", "::Scripting::VeltoEngine::DetailPrototype", nullptr},
        {"VeltoEngine.TerrainModule.dll", "VeltoEngine", "SplatPrototype", "::Scripting::VeltoEngine::SplatPrototype", nullptr},
        {"VeltoEngine.TerrainModule.dll", "VeltoEngine", "Terrain", "::Scripting::VeltoEngine::Terrain", nullptr},
        {"VeltoEngine.TerrainModule.dll", "VeltoEngine", "TerrainData", "::Scripting::VeltoEngine::TerrainData", nullptr},
        {"VeltoEngine.TerrainModule.dll", "VeltoEngine", "TreeInstance", "::Scripting::VeltoEngine::TreeInstance", nullptr},
        {"VeltoEngine.TerrainModule.dll", "VeltoEngine", "TreePrototype", "::Scripting::VeltoEngine::TreePrototype", nullptr},
        // "VeltoEngine.TextRenderingModule.dll"
        {"VeltoEngine.TextRenderingModule.dll", "VeltoEngine", "CharacterInfo", "::Scripting::VeltoEngine::CharacterInfo", nullptr},
        {"VeltoEngine.TextRenderingModule.dll", "VeltoEngine", "Font", "::Scripting::VeltoEngine::Font", nullptr},
        {"VeltoEngine.TextRenderingModule.dll", "VeltoEngine", "TextGenerator", "::Scripting::VeltoEngine::TextGenerator", nullptr},
        {"VeltoEngine.TextRenderingModule.dll", "VeltoEngine", "UICharInfo", "::Scripting::VeltoEngine::UICharInfo", nullptr},
        {"VeltoEngine.TextRenderingModule.dll", "VeltoEngine", "UILineInfo", "::Scripting::VeltoEngine::UILineInfo", nullptr},
        {"VeltoEngine.TextRenderingModule.dll", "VeltoEngine", "UIVertex", "::Scripting::VeltoEngine::UIVertex", nullptr},
        // "VeltoEngine.TilemapModule.dll"
        {"VeltoEngine.TilemapModule.dll", "VeltoEngine.Tilemaps", "ITilemap", "::Scripting::VeltoEngine::Tilemaps::ITilemap", nullptr},
        {"VeltoEngine.TilemapModule.dll", "VeltoEngine.Tilemaps", "TileBase", "::Scripting::VeltoEngine::Tilemaps::TileBase", nullptr},
        {"VeltoEngine.TilemapModule.dll", "VeltoEngine.Tilemaps", "Tile", "::Scripting::VeltoEngine::Tilemaps::Tile", nullptr},
        {"VeltoEngine.TilemapModule.dll", "VeltoEngine.Tilemaps", "TileAnimationData", "::Scripting::VeltoEngine::Tilemaps::TileAnimationData", nullptr},
        {"VeltoEngine.TilemapModule.dll", "VeltoEngine.Tilemaps", "TileData", "::Scripting::VeltoEngine::Tilemaps::TileData", nullptr},
        // "VeltoEngine.VeltoConnectModule.dll"
        {"VeltoEngine.VeltoConnectModule.dll", "VeltoEngine.Analytics", "AnalyticsSessionInfo", "::Scripting::VeltoEngine::Analytics::AnalyticsSessionInfo", nullptr},
        {"VeltoEngine.VeltoConnectModule.dll", "VeltoEngine.Analytics", "AnalyticsSessionState", "::Scripting::VeltoEngine::Analytics::AnalyticsSessionState", nullptr},
        {"VeltoEngine.VeltoConnectModule.dll", "VeltoEngine", "RemoteConfigSettings", "::Scripting::VeltoEngine::RemoteConfigSettings", nullptr},
        {"VeltoEngine.VeltoConnectModule.dll", "VeltoEngine", "RemoteSettings", "::Scripting::VeltoEngine::RemoteSettings", nullptr},
        // "VeltoEngine.VeltoWebRequestModule.dll"
        {"VeltoEngine.VeltoWebRequestModule.dll", "VeltoEngine.Networking", "CertificateHandler", "::Scripting::VeltoEngine::Networking::CertificateHandler", nullptr},
        {"VeltoEngine.VeltoWebRequestModule.dll", "VeltoEngine.Networking", "DownloadHandler", "::Scripting::VeltoEngine::Networking::DownloadHandler", nullptr},
        {"VeltoEngine.VeltoWebRequestModule.dll", "VeltoEngine.Networking", "VeltoWebRequestAsyncOperation", "::Scripting::VeltoEngine::Networking::VeltoWebRequestAsyncOperation", nullptr},
        {"VeltoEngine.VeltoWebRequestModule.dll", "VeltoEngineInternal", "WebRequestUtils", "::Scripting::VeltoEngineInternal::WebRequestUtils", nullptr},
        // "VeltoEngine.VideoModule.dll"
        {"VeltoEngine.VideoModule.dll", "VeltoEngine.Experimental.Video", "VideoClipPlayable", "::Scripting::VeltoEngine::Experimental::Video::VideoClipPlayable", nullptr},
        {"VeltoEngine.VideoModule.dll", "VeltoEngine.Video", "VideoPlayer", "::Scripting::VeltoEngine::Video::VideoPlayer", nullptr},
        // "VeltoEngine.XRModule.dll"
        {"VeltoEngine.XRModule.dll", "VeltoEngine.Experimental", "Internal_SubsystemDescriptors", "::Scripting::VeltoEngine::Experimental::Internal_SubsystemDescriptors", nullptr},
        {"VeltoEngine.XRModule.dll", "VeltoEngine.Experimental", "Internal_SubsystemInstances", "::Scripting::VeltoEngine::Experimental::Internal_SubsystemInstances", nullptr},
        {"VeltoEngine.XRModule.dll", "VeltoEngine.Experimental", "Subsystem", "::Scripting::VeltoEngine::Experimental::Subsystem", nullptr},
        {"VeltoEngine.XRModule.dll", "VeltoEngine.Experimental", "SubsystemDescriptorBase", "::Scripting::VeltoEngine::Experimental::SubsystemDescriptorBase", nullptr},
        {"VeltoEngine.XRModule.dll", "VeltoEngine.Experimental.XR", "BoundedPlane", "::Scripting::VeltoEngine::Experimental::XR::BoundedPlane", nullptr},
        {"VeltoEngine.XRModule.dll", "VeltoEngine.Experimental.XR", "PlaneAlignment", "::Scripting::VeltoEngine::Experimental::XR::PlaneAlignment", nullptr},
        {"VeltoEngine.XRModule.dll", "VeltoEngine.Experimental.XR", "ReferencePoint", "::Scripting::VeltoEngine::Experimental::XR::ReferencePoint", nullptr},
        {"VeltoEngine.XRModule.dll", "VeltoEngine.Experimental.XR", "TrackableId", "::Scripting::VeltoEngine::Experimental::XR::TrackableId", nullptr},
        {"VeltoEngine.XRModule.dll", "VeltoEngine.Experimental.XR", "TrackableType", "::Scripting::VeltoEngine::Experimental::XR::TrackableType", nullptr},
        {"VeltoEngine.XRModule.dll", "VeltoEngine.Experimental.XR", "TrackingState", "::Scripting::VeltoEngine::Experimental::XR::TrackingState", nullptr},
        {"VeltoEngine.XRModule.dll", "VeltoEngine.Experimental.XR", "XRRaycastHit", "::Scripting::VeltoEngine::Experimental::XR::XRRaycastHit", nullptr},

    };
    // The row count comes from the array itself, so loops and the handle array in
    // ClassAccessorStartupRegistration follow the table when a row is added. The division works
    // because s_ClassAccessors is a true array in this scope; a pointer to its first row would
    // give a wrong size.
    constexpr size_t kClassAccessorCount = sizeof(s_ClassAccessors) / sizeof(s_ClassAccessors[0]);
    // A guard against losing or duplicating a row by accident while editing the long table. A
    // deliberate change has to be made here too: one more class makes it 270. It checks the number
    // of rows and not their content, so replacing one row by another passes.
    static_assert(kClassAccessorCount == 269);

    // Place and handle of the native pointer field in the managed Object class. The offset of -1
    // marks the field as unresolved, which is its state before the first lookup, after a clear,
    // and when the class or the field was not found. The text in this initialiser is not what the
    // lookup searches for: LookupObjectClassAccessor asks for "m_CachedPtr" with its own literal.
    constinit ScriptingClassAccessorField s_ObjectCachedPtrField = {-1, "CachedPtr", nullptr};

    // Finds the row of VeltoEngine.Object by its registry name instead of by a fixed index, so
    // rows can be inserted or moved without touching this function. The table must keep a row with
    // exactly that registry name, because the result is returned as a reference.
    ScriptingClassAccessor& ObjectAccessor()
    {
        // The search runs once, on the first call, and the pointer is kept in a function-local
        // static, whose initialisation the language makes thread-safe. This matters because
        // RegisterClassAccessorAtStartup calls this function for each row: without the cached
        // pointer, each of the 269 registrations would repeat the string comparisons.
        static ScriptingClassAccessor* const object = [] {
            // Rows are compared in table order and the first match ends the search. Object is the
            // 27th row, at index 26, so the scan makes 27 comparisons. The comparison uses the
            // full registry name, as the class name "Object" alone would not tell namespaces
            // apart.
            for (ScriptingClassAccessor& accessor : s_ClassAccessors)
                if (std::strcmp(accessor.registryName, "::Scripting::VeltoEngine::Object") == 0)
                    return &accessor;
            // The cast gives this return the same type as the one in the loop. A lambda without a
            // declared return type needs all its return statements to agree, and a bare nullptr
            // would have a type of its own.
            return static_cast<ScriptingClassAccessor*>(nullptr);
        }();
        return *object;
    }
}

// Defined outside the unnamed namespace because functions with external linkage, such as
// GetScriptingClassAccessorRegistry, use it in their signatures. Callers of those functions handle
// it through a pointer, and the count and record functions below give them its content without
// needing this definition.
class ScriptingClassAccessorRegistry
{
public:
    // The 128 is a starting capacity and not a limit. With 269 rows registered the array holds
    // more than twice that, so it has to grow during start-up, and references to records taken
    // before a registration must not be used after it. The cast to void discards the result of
    // reserve on purpose.
    ScriptingClassAccessorRegistry() : records(kMemDynamicArray) { (void)records.reserve(128); }
    // Records stay in the order in which they were added, and both the lookup and clear passes
    // follow it. A record points at its accessor without owning it; for the rows of this file the
    // accessor lives in the static table, so dropping the records leaves the rows and their
    // handles as they are.
    dynamic_array<ScriptingClassAccessorRecord> records;
};

namespace
{
    // The one registry instance of the process, null until CreateAccessorRegistry has run and
    // again after DestroyAccessorRegistry. The functions that use it directly test for null first,
    // which makes lookup and clear do nothing, and makes a search by name find nothing, outside
    // that span. There is no lock around it in this file.
    ScriptingClassAccessorRegistry* s_AccessorRegistry = nullptr;

    // The lookup callback for ordinary rows. It works from the names stored in the row, so it can
    // be run again later and replaces the earlier handle with the new result.
    void LookupClassAccessor(ScriptingClassAccessor& accessor)
    {
        // For the GPUFence row this searches "VeltoEngine.CoreModule.dll" for "GPUFence" in the
        // namespace "VeltoEngine.Rendering". The result is stored without a test or a message, so
        // code that reads klass has to be ready for null.
        accessor.klass = FindScriptingClass(accessor.assembly, accessor.nameSpace, accessor.className);
    }
    // The counterpart of LookupClassAccessor. It resets the handle and leaves the names alone,
    // because the next lookup needs them to find the class again.
    void ClearClassAccessor(ScriptingClassAccessor& accessor)
    {
        accessor.klass = nullptr;
    }
    // The lookup callback for the Object row, chosen in RegisterClassAccessorAtStartup. Besides
    // the class it fills s_ObjectCachedPtrField, in three steps that depend on each other: class,
    // then field, then offset. A failure at one step makes the later ones fall back to their
    // unresolved values instead of keeping those of an earlier lookup.
    void LookupObjectClassAccessor(ScriptingClassAccessor& accessor)
    {
        // Has to come first, since the field search below reads the class handle that this call
        // stores in the row.
        LookupClassAccessor(accessor);
        // The field is searched for by its managed name, so renaming m_CachedPtr in the managed
        // class requires the same change in this literal. With a null class the search is skipped
        // and the field becomes null.
        s_ObjectCachedPtrField.field = accessor.klass != nullptr ? ScriptingClassGetFieldFromName(accessor.klass, "m_CachedPtr") : nullptr;
        // The offset is taken from the field just found. If that field lies at offset 16, for
        // example, 16 is stored; if the class or the field is missing, -1 is stored. Readers
        // should therefore compare with -1, as zero is not the mark for an unresolved field.
        s_ObjectCachedPtrField.offset = s_ObjectCachedPtrField.field != nullptr ? ScriptingFieldGetOffset(s_ObjectCachedPtrField.field) : -1;
    }
    // Undoes both parts of LookupObjectClassAccessor. If the Object row were registered with the
    // ordinary clear callback, its class handle would become null while the field and offset kept
    // values from the cleared class.
    void ClearObjectClassAccessor(ScriptingClassAccessor& accessor)
    {
        ClearClassAccessor(accessor);
        // These two assignments restore the values the entry had at program start. The field and
        // the offset have to change together, because a reader may look at the offset alone and
        // take anything other than -1 as resolved.
        s_ObjectCachedPtrField.field = nullptr;
        s_ObjectCachedPtrField.offset = -1;
    }

    // Start-up callback that makes the registry. The unused parameter is there because the
    // start-up table calls its callbacks with a user data pointer, which is null for this entry.
    void CreateAccessorRegistry(void*)
    {
        // A repeated call keeps the existing registry together with its records, instead of
        // replacing it and losing the first allocation. The memory label given here must match the
        // one in DestroyAccessorRegistry.
        if (s_AccessorRegistry == nullptr)
            s_AccessorRegistry = VELTO_NEW(ScriptingClassAccessorRegistry, kMemScriptingNativeRuntime);
    }
    // Clean-up callback paired with CreateAccessorRegistry. It frees the registry and its records
    // but does not reset class handles; that is the task of ClearScriptingClassAccessors, which
    // can do nothing any more once the registry is gone.
    void DestroyAccessorRegistry(void*)
    {
        VELTO_DELETE(s_AccessorRegistry, kMemScriptingNativeRuntime);
        // Without this reset, the null tests in the functions below would let a freed registry
        // through, and CreateAccessorRegistry would take it for a live one and not make a new one.
        s_AccessorRegistry = nullptr;
    }

    // The start-up callback of one accessor.
    void RegisterClassAccessorAtStartup(void* userData)
    {
        // The user data is the address of one row of s_ClassAccessors, passed in by the
        // constructor of ClassAccessorStartupRegistration. One callback therefore serves all 269
        // rows, and the row tells it which class it is working for.
        ScriptingClassAccessor* accessor = static_cast<ScriptingClassAccessor*>(userData);
        // Compares addresses and not names, which works because both pointers lead into the same
        // static table. It is true for one row, that of VeltoEngine.Object, and selects the
        // callbacks that also maintain the cached pointer field.
        const bool object = accessor == &ObjectAccessor();
        // Adds a record holding the row's registry name, its two callbacks and its address; no
        // class is looked up at this point. The lookup and clear callbacks are chosen by the same
        // condition, so a row gets a matching pair. If the registry has not been created yet, the
        // call does nothing and the row is left out of later lookups, which is why the creation
        // callback has to run earlier.
        RegisterScriptingClassAccessor(GetScriptingClassAccessorRegistry(), accessor->registryName,
                                       object ? &LookupObjectClassAccessor : &LookupClassAccessor,
                                       object ? &ClearObjectClassAccessor : &ClearClassAccessor, accessor);
    }

    // Registers the registry's creation and every accessor with the start-up table while the process
    // runs, and takes them out again at exit.
    struct ClassAccessorStartupRegistration
    {
        // Identifies the entry for creating and destroying the registry in the start-up table. It
        // is kept because the destructor needs it to remove that entry.
        uint64_t registryHandle;
        // One handle for each row, at the same index: accessorHandles[26] belongs to
        // s_ClassAccessors[26], the Object row. The size comes from kClassAccessorCount, so the
        // array grows with the table.
        uint64_t accessorHandles[kClassAccessorCount];

        // Makes 270 entries in the start-up table: one for the registry and one for each of the
        // 269 rows. It creates no registry and looks up no class; it just hands over function
        // pointers and row addresses. The rows are constant-initialised, so their addresses and
        // names are valid here even though this constructor runs during static initialisation.
        ClassAccessorStartupRegistration()
        {
            // The registry is entered with the order for shared tables and the rows with the
            // default order. The code depends on the shared tables being set up first, because
            // RegisterScriptingClassAccessor ignores a null registry. Giving both the same order
            // would leave it to the start-up table which comes first, and rows could go missing
            // without any message.
            registryHandle = RegisterRuntimeInitializeAndCleanup::Register(&CreateAccessorRegistry, &DestroyAccessorRegistry,
                                                                           kRuntimeInitOrderSharedTables, nullptr);
            // The clean-up callback is null because a row has nothing of its own to undo: its
            // record disappears when DestroyAccessorRegistry deletes the registry. The last
            // argument passes the row's address, which comes back as userData in
            // RegisterClassAccessorAtStartup.
            for (size_t i = 0; i < kClassAccessorCount; ++i)
                accessorHandles[i] = RegisterRuntimeInitializeAndCleanup::Register(&RegisterClassAccessorAtStartup, nullptr,
                                                                                   kRuntimeInitOrderDefault, &s_ClassAccessors[i]);
        }
        ~ClassAccessorStartupRegistration()
        {
            // The entries are removed in the reverse of the order in which the two groups were
            // added: the rows first and the registry last. At no point is a row's callback left in
            // the start-up table without the one that creates the registry it depends on.
            for (uint64_t handle : accessorHandles)
                RegisterRuntimeInitializeAndCleanup::Unregister(handle);
            // Removes the table entry and does not delete the registry by itself; the deletion is
            // done by DestroyAccessorRegistry, which was handed over as the clean-up callback.
            RegisterRuntimeInitializeAndCleanup::Unregister(registryHandle);
        }
    };
    // Nothing refers to this object by name; it exists for its constructor and destructor, which
    // run at static initialisation and at exit. Removing it as unused would leave the registry
    // uncreated, so lookups would do nothing and the class handles would stay null.
    ClassAccessorStartupRegistration s_ClassAccessorStartupRegistration;
}

// Gives direct access to the Object row without a search through the registry, so it works before
// start-up and after clean-up as well. The reference stays valid for the life of the process, but
// the klass in it changes: it is null before a lookup and after a clear.
const ScriptingClassAccessor& GetObjectClassAccessor()
{
    return ObjectAccessor();
}

// Returns the live entry and not a snapshot, so a lookup or clear made later shows through the
// same reference. Test the offset for -1 before adding it to an object's address; otherwise the
// result would point one byte before the object.
const ScriptingClassAccessorField& GetObjectCachedPtrField()
{
    return s_ObjectCachedPtrField;
}

// Counts the rows of the static table and gives 269 whether or not start-up has run.
// GetScriptingClassAccessorRecordCount, in contrast, counts what was registered, which is zero
// without a registry and can include records added by other callers.
size_t GetScriptingClassAccessorCount()
{
    return kClassAccessorCount;
}

// Reads the static table directly, so it needs no registry. The index is not checked and has to be
// below GetScriptingClassAccessorCount, which makes 268 the last valid one. Positions shift when a
// row is inserted, so an index should not be stored as a lasting name for a class; the registry
// name serves for that.
const ScriptingClassAccessor& GetScriptingClassAccessor(size_t index)
{
    return s_ClassAccessors[index];
}

// Can return null, before the creation callback and after the clean-up one. The registration and
// count functions accept such a null, but GetScriptingClassAccessorRecord does not. Ownership
// stays here: the caller must not delete the registry or use it after clean-up.
ScriptingClassAccessorRegistry* GetScriptingClassAccessorRegistry()
{
    return s_AccessorRegistry;
}

// Appends one record, and is open to accessors outside this file's table too. The accessor must
// not be null when a callback is given, because the lookup and clear passes dereference it, and it
// has to live as long as records are used. Either callback may be null, in which case that pass
// skips the record. Names are not checked for duplicates.
void RegisterScriptingClassAccessor(ScriptingClassAccessorRegistry* registry, const char* name, void (*lookup)(ScriptingClassAccessor&),
                                    void (*clear)(ScriptingClassAccessor&), ScriptingClassAccessor* accessor)
{
    // With a null registry the request is dropped without a message or a return value. A caller
    // who needs to know whether it took effect can compare the record count before and after.
    if (registry != nullptr)
        registry->records.push_back({name, lookup, clear, accessor});
}

// Gives the upper bound for the index of GetScriptingClassAccessorRecord. A null registry counts
// as empty, so a loop from zero up to this count needs no separate null test before it.
size_t GetScriptingClassAccessorRecordCount(const ScriptingClassAccessorRegistry* registry)
{
    return registry != nullptr ? registry->records.size() : 0;
}

// Requires a registry that is not null and an index below the record count; neither is tested
// here. The reference points into the growing array, so a later registration may move the record,
// and destroying the registry ends its life.
const ScriptingClassAccessorRecord& GetScriptingClassAccessorRecord(const ScriptingClassAccessorRegistry* registry, size_t index)
{
    return registry->records[index];
}

// Fills in the class handles of all registered accessors. The start-up callbacks must have run
// first, since without a registry it returns at once and the handles stay as they were. It may be
// repeated: each lookup overwrites the previous result, including with null when a class is no
// longer found.
void LookupScriptingClassAccessors()
{
    if (s_AccessorRegistry == nullptr)
        return;
    // Runs in registration order through the callback stored in each record, so the Object row
    // gets its extra field lookup without a special case here. A callback must not register
    // further accessors, because growing the array while this loop walks it would invalidate the
    // iteration.
    for (const ScriptingClassAccessorRecord& record : s_AccessorRegistry->records)
        if (record.lookup != nullptr)
            record.lookup(*record.accessor);
}

// Puts the registered accessors back into their unresolved state, so that code reading klass sees
// null and not a handle from an earlier lookup. The records themselves stay, and
// LookupScriptingClassAccessors can fill the same rows again afterwards.
void ClearScriptingClassAccessors()
{
    // This has to be called while the registry still exists. After DestroyAccessorRegistry it
    // returns here, and handles that were filled in remain in the static rows.
    if (s_AccessorRegistry == nullptr)
        return;
    // The callback is tested separately from the lookup one, so an accessor registered with a
    // lookup and no clear keeps its handle through this pass.
    for (const ScriptingClassAccessorRecord& record : s_AccessorRegistry->records)
        if (record.clear != nullptr)
            record.clear(*record.accessor);
}

// Finds a registered accessor by its full registry name, including the "::Scripting" prefix:
// "::Scripting::VeltoEngine::Camera" matches, while "Camera" or "VeltoEngine.Camera" does not. The
// name must not be null, as it goes straight to strcmp. A result that is not null means that the
// accessor is registered, and not that its class was found; klass still needs its own test.
const ScriptingClassAccessor* FindScriptingClassAccessor(const char* registryName)
{
    // Before the registry exists even a class with a row in the static table is reported as not
    // found, because the search goes through the records and not through s_ClassAccessors.
    if (s_AccessorRegistry == nullptr)
        return nullptr;
    // A linear search with up to 269 string comparisons for this file's rows, so a caller that
    // needs an accessor often should keep the pointer. If a name was registered twice, the earlier
    // record wins. The assembly is not part of the name, so two classes with the same namespace
    // and class name in different assemblies would share it.
    for (const ScriptingClassAccessorRecord& record : s_AccessorRegistry->records)
        if (std::strcmp(record.name, registryName) == 0)
            return record.accessor;
    return nullptr;
}
