#pragma once
// The audio module's managed classes, "VeltoEngine.AudioModule.dll": AudioSettings, whose static
// event tells scripts that the audio configuration changed, and the hooks the native audio side
// calls on it by name (InvokeOnAudioConfigurationChanged, InvokeOnAudioManagerUpdate,
// InvokeOnAudioSourcePlay); the components AudioSource and AudioListener, the asset AudioClip,
// AudioExtensionManager, Experimental.Audio.AudioSampleProvider and the audio playable types.
// Each member that reaches the engine resolves its internal call by full name with the parameter
// list; each instance member refuses a null receiver with System.NullReferenceException.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/PlayableApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"

namespace VeltoEngine
{
    // AudioSettings.AudioConfigurationChangeHandler: a delegate taking deviceWasChanged (bool).
    managed::Class* AudioConfigurationChangeHandlerClass();  // null before the image is declared

    // The event OnAudioConfigurationChanged (add/remove as the event's accessors do; null does nothing).
    void AudioSettings_add_OnAudioConfigurationChanged(managed::Delegate* handler);
    void AudioSettings_remove_OnAudioConfigurationChanged(managed::Delegate* handler);
    // Raises the event when it has handlers; a handler's exception leaves to the caller (the native
    // invocation logs it).
    void AudioSettings_InvokeOnAudioConfigurationChanged(bool deviceWasChanged);
    // Run once per audio update: the extension manager's UpdateExtensions.
    void AudioSettings_InvokeOnAudioManagerUpdate();

    class SourceExtension;
    class ListenerExtension;
    class AudioBehaviour : public Behaviour
    {
    };
    // A source keeps the spatializer and ambisonic-decoder extensions attached to it (null when none).
    class AudioSource : public AudioBehaviour
    {
    public:
        SourceExtension* spatializerExtension;
        SourceExtension* ambisonicExtension;
    };
    class AudioListener : public AudioBehaviour
    {
    public:
        ListenerExtension* spatializerExtension;
    };
    // A clip; one made by AudioClip.Create keeps the script's reader and set-position delegates,
    // which the engine calls (on the stream thread) through the Invoke…_Internal hooks.
    class AudioClip : public Object
    {
    public:
        managed::Delegate* m_PCMReaderCallback;
        managed::Delegate* m_PCMSetPositionCallback;
    };
    // AudioClip.PCMReaderCallback (float[] data) and AudioClip.PCMSetPositionCallback (int position).
    managed::Class* PCMReaderCallbackClass();
    managed::Class* PCMSetPositionCallbackClass();
    // The source of a play: attaches its spatializer extension (and, for an ambisonic clip, its
    // ambisonic decoder) and makes each ready to play. A null source raises NullReferenceException.
    void AudioSettings_InvokeOnAudioSourcePlay(AudioSource* source);
    managed::String* AudioSettings_GetSpatializerPluginName();
    managed::String* AudioSettings_GetAmbisonicDecoderPluginName();

    float AudioSource_get_volume(AudioSource* self);
    void AudioSource_set_volume(AudioSource* self, float value);
    float AudioSource_get_pitch(AudioSource* self);
    void AudioSource_set_pitch(AudioSource* self, float value);
    AudioClip* AudioSource_get_clip(AudioSource* self);
    void AudioSource_set_clip(AudioSource* self, AudioClip* clip);
    // Play with a delay in samples at 44100 Hz (deprecated; 0 plays at once).
    void AudioSource_Play(AudioSource* self, uint64_t delay);
    void AudioSource_Stop(AudioSource* self);
    bool AudioSource_get_isPlaying(AudioSource* self);
    // An ambisonic clip first attaches the source's ambisonic decoder and makes it ready to play.
    void AudioSource_PlayOneShot(AudioSource* self, AudioClip* clip, float volumeScale);
    bool AudioSource_get_loop(AudioSource* self);
    void AudioSource_set_loop(AudioSource* self, bool value);
    bool AudioSource_get_spatialize(AudioSource* self);
    void AudioSource_set_maxDistance(AudioSource* self, float value);
    int32_t AudioSource_GetNumExtensionProperties(AudioSource* self);
    float AudioSource_ReadExtensionPropertyValue(AudioSource* self, int32_t index);

    // The properties scripts set for extensions before one was attached, read by index.
    PropertyName AudioSource_ReadExtensionName(AudioSource* self, int32_t index);
    PropertyName AudioSource_ReadExtensionPropertyName(AudioSource* self, int32_t index);
    void AudioSource_ClearExtensionProperties(AudioSource* self, PropertyName extensionName);
    // Creates the extension of the type (a scriptable object) when the source has none; an object
    // that is no SourceExtension is not kept. The source's extension, or null.
    SourceExtension* AudioSource_CreateSpatializerExtension(AudioSource* self, managed::Object* extensionType);
    SourceExtension* AudioSource_CreateAmbisonicExtension(AudioSource* self, managed::Object* extensionType);

    int32_t AudioListener_GetNumExtensionProperties(AudioListener* self);
    float AudioListener_ReadExtensionPropertyValue(AudioListener* self, int32_t index);
    PropertyName AudioListener_ReadExtensionName(AudioListener* self, int32_t index);
    PropertyName AudioListener_ReadExtensionPropertyName(AudioListener* self, int32_t index);
    void AudioListener_ClearExtensionProperties(AudioListener* self, PropertyName extensionName);
    ListenerExtension* AudioListener_CreateSpatializerExtension(AudioListener* self, managed::Object* extensionType);
    AudioListener* AudioExtensionManager_GetAudioListener();

    // A script-side extension of a source. Its overridable operations, in slot order: ReadProperty
    // (0 by default), WriteProperty, StartPlayback, StopPlayback, UpdateExtension (nothing by
    // default). m_ExtCollectionIndex is its place in the manager's update list, -1 outside it.
    class SourceExtension : public ScriptableObject
    {
    public:
        AudioSource* m_audioSource;
        int32_t m_ExtCollectionIndex;
    };
    // A script-side extension of the listener: ReadProperty, WriteProperty, UpdateExtension.
    class ListenerExtension : public ScriptableObject
    {
    public:
        AudioListener* m_audioListener;
    };
    // Where an extension's class lives; the type is resolved once and kept.
    class ExtensionDefinition : public managed::Object
    {
    public:
        managed::String* assemblyName;
        managed::String* extensionNamespace;
        managed::String* extensionTypeName;
        managed::Object* extensionType;  // System.Type, null until resolved
    };
    // The extension of a spatializer or ambisonic-decoder plug-in, by the plug-in's name.
    class SpatializerExtensionDefinition : public managed::Object
    {
    public:
        PropertyName spatializerName;
        ExtensionDefinition* definition;
    };
    class AmbisonicExtensionDefinition : public managed::Object
    {
    public:
        PropertyName ambisonicPluginName;
        ExtensionDefinition* definition;
    };
    ExtensionDefinition* NewExtensionDefinition(const char* assemblyName, const char* nameSpace, const char* typeName);
    // The type the definition names (assembly-qualified lookup, then the audio module's own
    // classes), kept after the first lookup; null when nothing matches.
    managed::Object* ExtensionDefinition_ResolveType(ExtensionDefinition* self);

    // The audio extension manager: the extensions of the spatializer and ambisonic-decoder
    // plug-ins the audio settings name, attached on demand and updated once per audio update.
    // The definition lists start empty and nothing in the player fills them.
    ListenerExtension* AudioExtensionManager_AttachSpatializer(AudioListener* listener);
    SourceExtension* AudioExtensionManager_AttachSpatializer(AudioSource* source);
    SourceExtension* AudioExtensionManager_AttachAmbisonicDecoder(AudioSource* source);
    void AudioExtensionManager_PrepareForPlayback(SourceExtension* extension);
    void AudioExtensionManager_TrackExtension(SourceExtension* extension);
    void AudioExtensionManager_UntrackExtension(SourceExtension* extension);
    void AudioExtensionManager_UpdateExtensions();
    void AudioExtensionManager_EnsureBuiltinDefinitions();
    // Adds a definition (an extension package registers its own; the player has none).
    void AudioExtensionManager_AddSpatializerDefinition(SpatializerExtensionDefinition* definition);
    void AudioExtensionManager_AddListenerSpatializerDefinition(SpatializerExtensionDefinition* definition);
    void AudioExtensionManager_AddAmbisonicDefinition(AmbisonicExtensionDefinition* definition);
    SpatializerExtensionDefinition* NewSpatializerExtensionDefinition(const char* pluginName, ExtensionDefinition* definition);
    AmbisonicExtensionDefinition* NewAmbisonicExtensionDefinition(const char* pluginName, ExtensionDefinition* definition);
    // The update list, its next stop-check index, and a return to the start state (definitions,
    // update list, names), for tests.
    int32_t AudioExtensionManager_GetTrackedExtensionCount();
    SourceExtension* AudioExtensionManager_GetTrackedExtension(int32_t index);
    int32_t AudioExtensionManager_GetNextStopIndex();
    void AudioExtensionManager_Reset();

    float AudioClip_get_length(AudioClip* self);
    // A clip of lengthSamples frames fed by the reader (streamed on the stream thread when stream is
    // set, else read whole when it opens). A null name raises System.NullReferenceException; a
    // length, channel count or frequency below 1 raises System.ArgumentException.
    AudioClip* AudioClip_Create(managed::String* name, int32_t lengthSamples, int32_t channels, int32_t frequency, bool stream,
                                managed::Delegate* reader, managed::Delegate* setPosition);
    bool AudioClip_get_ambisonic(AudioClip* self);

    namespace Experimental::Audio
    {
        // A provider of samples the engine made (its id), seen from scripts.
        class AudioSampleProvider : public managed::Object
        {
        public:
            uint32_t m_Id;
            managed::Delegate* sampleFramesAvailable;
            managed::Delegate* sampleFramesOverflow;
        };
        // AudioSampleProvider.SampleFramesHandler (AudioSampleProvider provider, uint sampleFrameCount).
        managed::Class* SampleFramesHandlerClass();
        // The provider's events (add/remove as the events' accessors do). The engine raises them on the
        // producer's thread: sampleFramesAvailable when the free frames drop to the threshold (while
        // the engine has the event enabled), sampleFramesOverflow when frames were discarded.
        void AudioSampleProvider_add_sampleFramesAvailable(AudioSampleProvider* self, managed::Delegate* handler);
        void AudioSampleProvider_remove_sampleFramesAvailable(AudioSampleProvider* self, managed::Delegate* handler);
        void AudioSampleProvider_add_sampleFramesOverflow(AudioSampleProvider* self, managed::Delegate* handler);
        void AudioSampleProvider_remove_sampleFramesOverflow(AudioSampleProvider* self, managed::Delegate* handler);
        // Binds the managed object to the native provider of its id.
        void AudioSampleProvider_InternalSetScriptingPtr(uint32_t id, managed::Object* object);
    }

    // The audio playable wrappers, one playable handle each: the clip and mixer wrappers hand out
    // and compare their handle (pointer and version); the output wrapper has no operations.
    namespace Audio
    {
        struct AudioClipPlayable
        {
            PlayableHandle m_Handle;
        };
        struct AudioMixerPlayable
        {
            PlayableHandle m_Handle;
        };
        struct AudioPlayableOutput
        {
            PlayableOutputHandle m_Handle;
        };
        PlayableHandle AudioClipPlayable_GetPlayableHandle(AudioClipPlayable* self);
        bool AudioClipPlayable_Equals(AudioClipPlayable* self, AudioClipPlayable other);
        PlayableHandle AudioMixerPlayable_GetPlayableHandle(AudioMixerPlayable* self);
        bool AudioMixerPlayable_Equals(AudioMixerPlayable* self, AudioMixerPlayable other);
    }
}

// Compiles "VeltoEngine.AudioModule.dll" in, before or after the runtime starts; later calls do
// nothing. The audio module registers it when its layer is installed.
void RegisterAudioModuleImage();
