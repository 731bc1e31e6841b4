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
    // Run once per audio update; nothing to do until scripts can attach audio extensions.
    void AudioSettings_InvokeOnAudioManagerUpdate();

    class AudioBehaviour : public Behaviour
    {
    };
    class AudioSource : public AudioBehaviour
    {
    };
    class AudioListener : public AudioBehaviour
    {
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
    // The source of a play, told to the audio extensions (none exist here: it does nothing).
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
    void AudioSource_PlayOneShot(AudioSource* self, AudioClip* clip, float volumeScale);
    bool AudioSource_get_loop(AudioSource* self);
    void AudioSource_set_loop(AudioSource* self, bool value);
    bool AudioSource_get_spatialize(AudioSource* self);
    void AudioSource_set_maxDistance(AudioSource* self, float value);
    int32_t AudioSource_GetNumExtensionProperties(AudioSource* self);
    float AudioSource_ReadExtensionPropertyValue(AudioSource* self, int32_t index);

    int32_t AudioListener_GetNumExtensionProperties(AudioListener* self);
    float AudioListener_ReadExtensionPropertyValue(AudioListener* self, int32_t index);
    AudioListener* AudioExtensionManager_GetAudioListener();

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
}

// Compiles "VeltoEngine.AudioModule.dll" in, before or after the runtime starts; later calls do
// nothing. The audio module registers it when its layer is installed.
void RegisterAudioModuleImage();
