// The internal calls of the managed audio API ("VeltoEngine.AudioModule.dll"): sources, listeners,
// clips, the settings' plug-in names, the extension manager's listener and sample providers.
#include <cmath>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
    // A self that has no native source is dealt with by the conversion, which throws, so the
    // bindings below use the returned reference without a null test of their own.
    AudioSource& Source(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<AudioSource>(self); }
    AudioListener& Listener(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<AudioListener>(self); }
    AudioClip& Clip(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<AudioClip>(self); }

    ScriptingObjectPtr AudioSettings_GetSpatializerPluginName()
    {
        // The manager may be absent. Scripts then get an empty string, not a null one, so managed
        // code can use the result either way.
        AudioManager* manager = GetAudioManagerPtr();
        return reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew(manager != nullptr ? manager->GetSpatializerPluginName().c_str() : ""));
    }
    ScriptingObjectPtr AudioSettings_GetAmbisonicDecoderPluginName()
    {
        AudioManager* manager = GetAudioManagerPtr();
        return reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNew(manager != nullptr ? manager->GetAmbisonicDecoderPluginName(kAudioEffectAmbisonicDecoder).c_str() : ""));
    }
    ScriptingObjectPtr AudioExtensionManager_GetAudioListener()
    {
        AudioManager* manager = GetAudioManagerPtr();
        // The active listener comes back as a more general type. The cast yields null both for no
        // listener and for one that is not an AudioListener, and the next line turns either case
        // into a managed null.
        AudioListener* listener = manager != nullptr ? dynamic_cast<AudioListener*>(manager->GetActiveListener()) : nullptr;
        return listener != nullptr ? GetOrCreateScriptingWrapper(listener) : nullptr;
    }

    // A new clip for AudioClip.Create; its sound comes with CreateUserSound.
    ScriptingObjectPtr AudioClip_Construct_Internal()
    {
        // Creation may fail, and the null goes straight back to the managed caller before anything
        // touches the clip.
        AudioClip* clip = CreateObjectOfType<AudioClip>(kMemBaseObject);
        if (clip == nullptr)
            return nullptr;
        // Reset comes before the awake call, because AwakeAfterLoad already reads the clip's
        // fields: the preload flag, the load type and the resource. It also registers the clip
        // with the audio manager, so the wrapper is handed out only for a clip that is set up.
        clip->Reset();
        clip->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return GetOrCreateScriptingWrapper(clip);
    }
    // A negative length is turned into 0 before the conversion to unsigned: -5 would otherwise
    // arrive as 4294967291 frames. CreateUserSound refuses a length of 0 and changes nothing. Its
    // result is dropped here, so the script learns of a refusal at most from the log.
    void AudioClip_CreateUserSound(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t lengthSamples, int32_t channels, int32_t frequency, bool stream)
    {
        AudioClip& clip = Clip(self);
        // The string must be a named local: the native call gets a bare pointer into it, which has
        // to stay valid until the sound is made.
        const core::string text = ScriptingStringToCoreString(name);
        (void)clip.CreateUserSound(text.c_str(), lengthSamples > 0 ? uint32_t(lengthSamples) : 0u, channels, frequency, stream);
    }
    // For clips made by scripts or fed from outside this is measured on the sound while audio
    // runs, not read from the stored length; a movie clip reports 0.
    float AudioClip_Get_Length(ScriptingObjectPtr self) { return Clip(self).GetLength(); }
    bool AudioClip_Get_Ambisonic(ScriptingObjectPtr self) { return Clip(self).m_Ambisonic; }

    int32_t AudioListener_GetNumExtensionProperties(ScriptingObjectPtr self) { return Listener(self).GetNumExtensionProperties(); }
    // Names travel as 32-bit numbers, not as strings, and leave through the pointer, which must
    // point to storage the caller owns. The property values further down are plain return values
    // instead.
    void AudioListener_ReadExtensionName(ScriptingObjectPtr self, int32_t index, int32_t* name) { *name = Listener(self).ReadExtensionName(index); }
    void AudioListener_ReadExtensionPropertyName(ScriptingObjectPtr self, int32_t index, int32_t* name)
    {
        *name = Listener(self).ReadExtensionPropertyName(index);
    }
    float AudioListener_ReadExtensionPropertyValue(ScriptingObjectPtr self, int32_t index) { return Listener(self).ReadExtensionPropertyValue(index); }
    // The name is an input here although it comes by pointer: it is read once and not written
    // back.
    void AudioListener_ClearExtensionProperties(ScriptingObjectPtr self, const int32_t* name) { Listener(self).ClearExtensionProperties(*name); }

    float AudioSource_Get_Volume(ScriptingObjectPtr self) { return Source(self).GetVolume(); }
    void AudioSource_Set_Volume(ScriptingObjectPtr self, float value) { Source(self).SetVolume(value); }
    float AudioSource_Get_Pitch(ScriptingObjectPtr self) { return Source(self).GetPitch(); }
    void AudioSource_Set_Pitch(ScriptingObjectPtr self, float value)
    {
        // The source is resolved before the value is looked at, so a self without a native source
        // throws even when the pitch itself would have been ignored.
        AudioSource& source = Source(self);
        // Infinity and NaN are tested apart only to give each its own warning; both leave the
        // current pitch in place. Finite values, zero and negative ones included, go on to
        // SetPitch.
        if (std::isinf(value))
            WarningStringObject("Attempt to set pitch to infinite value from script ignored!", source.GetInstanceID());
        else if (std::isnan(value))
            WarningStringObject("Attempt to set pitch to NaN value from script ignored!", source.GetInstanceID());
        else
            source.SetPitch(value);
    }
    ScriptingObjectPtr AudioSource_Get_Clip(ScriptingObjectPtr self) { return GetOrCreateScriptingWrapper(Source(self).GetAudioClip()); }
    // The clip goes through the cached lookup and not through the throwing accessor used for self,
    // and the pointer found is handed on untested. SetAudioClip therefore has to cope with null.
    void AudioSource_Set_Clip(ScriptingObjectPtr self, ScriptingObjectPtr clip) { Source(self).SetAudioClip(ScriptingObjectGetCachedPtr<AudioClip>(clip)); }
    // The delay is divided by a fixed 44100, whatever the clip's own frequency, and handed on
    // negated: 22050 gives -0.5, half a second from now, and 0 gives a zero start.
    void AudioSource_Play(ScriptingObjectPtr self, uint64_t delay)
    {
        AudioSource& source = Source(self);
        // The warning does not stop the call; a delay given this way is still honoured below.
        if (delay != 0)
            WarningStringObject("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!", source.GetInstanceID());
        // The delay counts samples at 44100 Hz: a relative start in seconds.
        source.Play(-double(delay) / 44100.0);
    }
    void AudioSource_Stop(ScriptingObjectPtr self) { Source(self).Stop(true); }
    bool AudioSource_Get_IsPlaying(ScriptingObjectPtr self) { return Source(self).IsPlaying(); }
    void AudioSource_PlayOneShotHelper(ScriptingObjectPtr self, ScriptingObjectPtr clip, float volumeScale)
    {
        // Resolved first, so a bad self throws even when the clip is missing too.
        AudioSource& source = Source(self);
        // A clip without a native object plays nothing and raises no error. The test is needed
        // because PlayOneShot takes a reference.
        if (AudioClip* native = ScriptingObjectGetCachedPtr<AudioClip>(clip))
            source.PlayOneShot(*native, volumeScale);
    }
    bool AudioSource_Get_Loop(ScriptingObjectPtr self) { return Source(self).GetLoop(); }
    void AudioSource_Set_Loop(ScriptingObjectPtr self, bool value) { Source(self).SetLoop(value); }
    bool AudioSource_Get_SpatializeInternal(ScriptingObjectPtr self) { return Source(self).Spatialize; }
    void AudioSource_Set_MaxDistance(ScriptingObjectPtr self, float value) { Source(self).SetMaxDistance(value); }
    int32_t AudioSource_GetNumExtensionProperties(ScriptingObjectPtr self) { return Source(self).GetNumExtensionProperties(); }
    void AudioSource_ReadExtensionName(ScriptingObjectPtr self, int32_t index, int32_t* name) { *name = Source(self).ReadExtensionName(index); }
    void AudioSource_ReadExtensionPropertyName(ScriptingObjectPtr self, int32_t index, int32_t* name) { *name = Source(self).ReadExtensionPropertyName(index); }
    float AudioSource_ReadExtensionPropertyValue(ScriptingObjectPtr self, int32_t index) { return Source(self).ReadExtensionPropertyValue(index); }
    void AudioSource_ClearExtensionProperties(ScriptingObjectPtr self, const int32_t* name) { Source(self).ClearExtensionProperties(*name); }

    // The provider is found by its number, not through a wrapper. Whether the binding took place
    // is not reported to the script, since the result is dropped.
    void AudioSampleProvider_InternalSetScriptingPtr(uint32_t id, ScriptingObjectPtr object) { (void)AudioSampleProvider::BindScriptingObject(id, object); }

    // Ties each managed method name to its function. The text must match the managed declaration
    // exactly, and so must the parameters, as the runtime calls through the bare function pointer.
    // Functions that pass a name by pointer are bound under the INTERNAL_CALL_ form, properties
    // under get_ and set_. A new binding needs its function above and its line here.
    void RegisterAudioInternalCalls()
    {
        RegisterInternalCallFunction("VeltoEngine.AudioSettings::GetSpatializerPluginName", &AudioSettings_GetSpatializerPluginName);
        RegisterInternalCallFunction("VeltoEngine.AudioSettings::GetAmbisonicDecoderPluginName", &AudioSettings_GetAmbisonicDecoderPluginName);
        RegisterInternalCallFunction("VeltoEngine.AudioExtensionManager::GetAudioListener", &AudioExtensionManager_GetAudioListener);
        RegisterInternalCallFunction("VeltoEngine.AudioClip::Construct_Internal", &AudioClip_Construct_Internal);
        RegisterInternalCallFunction("VeltoEngine.AudioClip::CreateUserSound", &AudioClip_CreateUserSound);
        RegisterInternalCallFunction("VeltoEngine.AudioClip::get_length", &AudioClip_Get_Length);
        RegisterInternalCallFunction("VeltoEngine.AudioClip::get_ambisonic", &AudioClip_Get_Ambisonic);
        RegisterInternalCallFunction("VeltoEngine.AudioListener::GetNumExtensionProperties", &AudioListener_GetNumExtensionProperties);
        RegisterInternalCallFunction("VeltoEngine.AudioListener::INTERNAL_CALL_ReadExtensionName", &AudioListener_ReadExtensionName);
        RegisterInternalCallFunction("VeltoEngine.AudioListener::INTERNAL_CALL_ReadExtensionPropertyName", &AudioListener_ReadExtensionPropertyName);
        RegisterInternalCallFunction("VeltoEngine.AudioListener::ReadExtensionPropertyValue", &AudioListener_ReadExtensionPropertyValue);
        RegisterInternalCallFunction("VeltoEngine.AudioListener::INTERNAL_CALL_ClearExtensionProperties", &AudioListener_ClearExtensionProperties);
        RegisterInternalCallFunction("VeltoEngine.AudioSource::get_volume", &AudioSource_Get_Volume);
        RegisterInternalCallFunction("VeltoEngine.AudioSource::set_volume", &AudioSource_Set_Volume);
        RegisterInternalCallFunction("VeltoEngine.AudioSource::get_pitch", &AudioSource_Get_Pitch);
        RegisterInternalCallFunction("VeltoEngine.AudioSource::set_pitch", &AudioSource_Set_Pitch);
        RegisterInternalCallFunction("VeltoEngine.AudioSource::get_clip", &AudioSource_Get_Clip);
        RegisterInternalCallFunction("VeltoEngine.AudioSource::set_clip", &AudioSource_Set_Clip);
        RegisterInternalCallFunction("VeltoEngine.AudioSource::Play", &AudioSource_Play);
        RegisterInternalCallFunction("VeltoEngine.AudioSource::Stop", &AudioSource_Stop);
        RegisterInternalCallFunction("VeltoEngine.AudioSource::get_isPlaying", &AudioSource_Get_IsPlaying);
        RegisterInternalCallFunction("VeltoEngine.AudioSource::PlayOneShotHelper", &AudioSource_PlayOneShotHelper);
        RegisterInternalCallFunction("VeltoEngine.AudioSource::get_loop", &AudioSource_Get_Loop);
        RegisterInternalCallFunction("VeltoEngine.AudioSource::set_loop", &AudioSource_Set_Loop);
        RegisterInternalCallFunction("VeltoEngine.AudioSource::get_spatializeInternal", &AudioSource_Get_SpatializeInternal);
        RegisterInternalCallFunction("VeltoEngine.AudioSource::set_maxDistance", &AudioSource_Set_MaxDistance);
        RegisterInternalCallFunction("VeltoEngine.AudioSource::GetNumExtensionProperties", &AudioSource_GetNumExtensionProperties);
        RegisterInternalCallFunction("VeltoEngine.AudioSource::INTERNAL_CALL_ReadExtensionName", &AudioSource_ReadExtensionName);
        RegisterInternalCallFunction("VeltoEngine.AudioSource::INTERNAL_CALL_ReadExtensionPropertyName", &AudioSource_ReadExtensionPropertyName);
        RegisterInternalCallFunction("VeltoEngine.AudioSource::ReadExtensionPropertyValue", &AudioSource_ReadExtensionPropertyValue);
        RegisterInternalCallFunction("VeltoEngine.AudioSource::INTERNAL_CALL_ClearExtensionProperties", &AudioSource_ClearExtensionProperties);
        RegisterInternalCallFunction("VeltoEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr", &AudioSampleProvider_InternalSetScriptingPtr);
    }
    // The constructor gets the function during static initialisation, so nothing else has to call
    // it by name. No order is given between the statics of different source files, so nothing here
    // may count on another file's statics being ready.
    InternalCallRegistration s_AudioInternalCalls(&RegisterAudioInternalCalls);
}
