#include "ManagedApi/AudioModule/AudioModule.h"

#include <vector>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        // The audio playables' handles (the playable graph is not part of this system).
        struct AudioClipPlayable
        {
            uint64_t m_Handle;
        };
        struct AudioMixerPlayable
        {
            uint64_t m_Handle;
        };
        struct AudioPlayableOutput
        {
            uint64_t m_Handle;
        };

        managed::Class* g_ChangeHandlerClass = nullptr;
        // The event's handlers. Static data is a root of the collector, so the delegate stays alive.
        managed::Delegate* g_OnAudioConfigurationChanged = nullptr;

        // Invoke of the handler class: each single delegate in order, as the class library's delegates run.
        void InvokeHandler(managed::Method*, void* target, void** args, void*)
        {
            auto* delegate = static_cast<managed::Delegate*>(static_cast<managed::Object*>(target));
            std::vector<managed::Delegate*> singles;
            if (delegate->m_InvocationList == nullptr)
                singles.push_back(delegate);
            else
                for (size_t i = 0; i < delegate->m_InvocationList->Length(); ++i)
                    singles.push_back(delegate->m_InvocationList->Elements<managed::Delegate*>()[i]);
            for (managed::Delegate* single : singles)
                (void)managed::RuntimeInvoke(single->m_Method, single->m_Target, args, nullptr);  // an exception leaves Invoke
        }

        void ConstructHandler(managed::Delegate* self, managed::Object* target, void* method)
        {
            self->m_Target = target;
            self->m_Method = static_cast<managed::Method*>(method);
        }

        managed::Class* g_PCMReaderCallbackClass = nullptr;
        managed::Class* g_PCMSetPositionCallbackClass = nullptr;
        managed::Class* g_SampleFramesHandlerClass = nullptr;

        // The engine's hooks: each calls the script's delegate when there is one (an exception
        // leaves to the engine, which logs it).
        void AudioClip_InvokePCMReaderCallback(AudioClip* self, managed::Array* data)
        {
            RequireReceiver(self);
            if (self->m_PCMReaderCallback == nullptr)
                return;
            void* args[] = {data};
            (void)managed::DelegateInvoke(self->m_PCMReaderCallback, args, nullptr);
        }
        void AudioClip_InvokePCMSetPositionCallback(AudioClip* self, int32_t position)
        {
            RequireReceiver(self);
            if (self->m_PCMSetPositionCallback == nullptr)
                return;
            void* args[] = {&position};
            (void)managed::DelegateInvoke(self->m_PCMSetPositionCallback, args, nullptr);
        }
        void RaiseSampleFrames(Experimental::Audio::AudioSampleProvider* self, managed::Delegate* handlers, int32_t frames)
        {
            RequireReceiver(self);
            if (handlers == nullptr)
                return;
            uint32_t count = uint32_t(frames);
            void* args[] = {self, &count};
            (void)managed::DelegateInvoke(handlers, args, nullptr);
        }
        void InvokeSampleFramesAvailable(Experimental::Audio::AudioSampleProvider* self, int32_t frames)
        {
            RaiseSampleFrames(self, self != nullptr ? self->sampleFramesAvailable : nullptr, frames);
        }
        void InvokeSampleFramesOverflow(Experimental::Audio::AudioSampleProvider* self, int32_t frames)
        {
            RaiseSampleFrames(self, self != nullptr ? self->sampleFramesOverflow : nullptr, frames);
        }

        // A delegate class nested in the declaring class, invoked as the class library's delegates run.
        managed::Class* DeclareDelegate(managed::Image* image, managed::Class* declaring, const char* name, std::initializer_list<managed::TypeRef> parameters)
        {
            using namespace managed;
            ClassDefinition definition;
            definition.image = image;
            definition.nameSpace = "";
            definition.name = name;
            definition.declaringClass = declaring;
            definition.parent = GetCoreClass("System", "MulticastDelegate");
            definition.flags = kClassPublic | kClassSealed;
            definition.instanceSize = int32_t(sizeof(Delegate));
            definition.construct = &detail::Construct<Delegate>;
            ClassBuilder<Delegate> handler(DefineClass(definition));
            handler.InstanceMethod<&ConstructHandler>(".ctor");
            handler.RawMethod("Invoke", kMethodPublic | kMethodVirtual, &InvokeHandler, parameters, TypeRef{GetCoreClass("System", "Void")});
            return handler.Get();
        }


        void DeclareAudioModule(managed::Image* image)
        {
            using namespace managed;
            Class* systemObject = GetCoreClass("System", "Object");
            auto settings = DeclareDerivedClass(image, "VeltoEngine", "AudioSettings", systemObject, kClassPublic | kClassSealed);

            ClassDefinition definition;
            definition.image = image;
            definition.nameSpace = "";
            definition.name = "AudioConfigurationChangeHandler";
            definition.declaringClass = settings.Get();
            definition.parent = GetCoreClass("System", "MulticastDelegate");
            definition.flags = kClassPublic | kClassSealed;
            definition.instanceSize = int32_t(sizeof(Delegate));
            definition.construct = &detail::Construct<Delegate>;
            ClassBuilder<Delegate> handler(DefineClass(definition));
            handler.InstanceMethod<&ConstructHandler>(".ctor");
            handler.RawMethod("Invoke", kMethodPublic | kMethodVirtual, &InvokeHandler, {TypeRef{GetCoreClass("System", "Boolean")}},
                              TypeRef{GetCoreClass("System", "Void")});
            g_ChangeHandlerClass = handler.Get();

            settings.StaticFieldOf("OnAudioConfigurationChanged", &g_OnAudioConfigurationChanged, TypeRef{g_ChangeHandlerClass}, kFieldPrivate);
            settings.Method<&AudioSettings_add_OnAudioConfigurationChanged>("add_OnAudioConfigurationChanged").Param(0, g_ChangeHandlerClass);
            settings.Method<&AudioSettings_remove_OnAudioConfigurationChanged>("remove_OnAudioConfigurationChanged").Param(0, g_ChangeHandlerClass);
            settings.Method<&AudioSettings_InvokeOnAudioConfigurationChanged>("InvokeOnAudioConfigurationChanged", kMethodPrivate);
            settings.Method<&AudioSettings_InvokeOnAudioManagerUpdate>("InvokeOnAudioManagerUpdate", kMethodPrivate);
            settings.Method<&AudioSettings_GetSpatializerPluginName>("GetSpatializerPluginName");
            settings.Method<&AudioSettings_GetAmbisonicDecoderPluginName>("GetAmbisonicDecoderPluginName");

            if (ImageFromName("VeltoEngine.CoreModule.dll") == nullptr)
                return;  // the engine classes are not there to derive from
            Class* single = GetCoreClass("System", "Single");
            auto behaviour = DeclareClass<AudioBehaviour>(image, "VeltoEngine", "AudioBehaviour", ClassOf<Behaviour>());
            auto clip = DeclareClass<AudioClip>(image, "VeltoEngine", "AudioClip", ClassOf<Object>(), kClassPublic | kClassSealed);
            auto source = DeclareClass<AudioSource>(image, "VeltoEngine", "AudioSource", behaviour, kClassPublic | kClassSealed);
            auto listener = DeclareClass<AudioListener>(image, "VeltoEngine", "AudioListener", behaviour, kClassPublic | kClassSealed);
            settings.Method<&AudioSettings_InvokeOnAudioSourcePlay>("InvokeOnAudioSourcePlay", kMethodPrivate).Param(0, source);

            clip.InstanceMethod<&AudioClip_get_length>("get_length");
            clip.InstanceMethod<&AudioClip_get_ambisonic>("get_ambisonic");
            g_PCMReaderCallbackClass = DeclareDelegate(image, clip.Get(), "PCMReaderCallback", {TypeRef{ArrayOf(single)}});
            g_PCMSetPositionCallbackClass = DeclareDelegate(image, clip.Get(), "PCMSetPositionCallback", {TypeRef{GetCoreClass("System", "Int32")}});
            clip.FieldOf("m_PCMReaderCallback", &AudioClip::m_PCMReaderCallback, TypeRef{g_PCMReaderCallbackClass}, kFieldPrivate);
            clip.FieldOf("m_PCMSetPositionCallback", &AudioClip::m_PCMSetPositionCallback, TypeRef{g_PCMSetPositionCallbackClass}, kFieldPrivate);
            clip.Method<&AudioClip_Create>("Create").Returns(clip).Param(5, g_PCMReaderCallbackClass).Param(6, g_PCMSetPositionCallbackClass);
            clip.InstanceMethod<&AudioClip_InvokePCMReaderCallback>("InvokePCMReaderCallback_Internal", kMethodPrivate).Param(0, ArrayOf(single));
            clip.InstanceMethod<&AudioClip_InvokePCMSetPositionCallback>("InvokePCMSetPositionCallback_Internal", kMethodPrivate);

            source.InstanceMethod<&AudioSource_get_volume>("get_volume");
            source.InstanceMethod<&AudioSource_set_volume>("set_volume");
            source.InstanceMethod<&AudioSource_get_pitch>("get_pitch");
            source.InstanceMethod<&AudioSource_set_pitch>("set_pitch");
            source.InstanceMethod<&AudioSource_get_clip>("get_clip").Returns(clip);
            source.InstanceMethod<&AudioSource_set_clip>("set_clip").Param(0, clip);
            source.InstanceMethod<&AudioSource_Play>("Play");
            source.InstanceMethod<&AudioSource_Stop>("Stop");
            source.InstanceMethod<&AudioSource_get_isPlaying>("get_isPlaying");
            source.InstanceMethod<&AudioSource_PlayOneShot>("PlayOneShot").Param(0, clip);
            source.InstanceMethod<&AudioSource_get_loop>("get_loop");
            source.InstanceMethod<&AudioSource_set_loop>("set_loop");
            source.InstanceMethod<&AudioSource_get_spatialize>("get_spatialize");
            source.InstanceMethod<&AudioSource_set_maxDistance>("set_maxDistance");
            source.InstanceMethod<&AudioSource_GetNumExtensionProperties>("GetNumExtensionProperties", kMethodPrivate);
            source.InstanceMethod<&AudioSource_ReadExtensionPropertyValue>("ReadExtensionPropertyValue", kMethodPrivate);
            listener.InstanceMethod<&AudioListener_GetNumExtensionProperties>("GetNumExtensionProperties", kMethodPrivate);
            listener.InstanceMethod<&AudioListener_ReadExtensionPropertyValue>("ReadExtensionPropertyValue", kMethodPrivate);

            auto extensions = DeclareDerivedClass(image, "VeltoEngine", "AudioExtensionManager", systemObject, kClassPublic | kClassSealed);
            extensions.Method<&AudioExtensionManager_GetAudioListener>("GetAudioListener", kMethodPrivate).Returns(listener);

            auto provider = DeclareClass<Experimental::Audio::AudioSampleProvider>(image, "VeltoEngine.Experimental.Audio", "AudioSampleProvider", systemObject,
                                                                                   kClassPublic | kClassSealed);
            provider.FieldOf("m_Id", &Experimental::Audio::AudioSampleProvider::m_Id, TypeRef{GetCoreClass("System", "UInt32")}, kFieldPrivate);
            g_SampleFramesHandlerClass = DeclareDelegate(image, provider.Get(), "SampleFramesHandler",
                                                         {TypeRef{provider.Get()}, TypeRef{GetCoreClass("System", "UInt32")}});
            provider.FieldOf("sampleFramesAvailable", &Experimental::Audio::AudioSampleProvider::sampleFramesAvailable, TypeRef{g_SampleFramesHandlerClass},
                             kFieldPrivate);
            provider.FieldOf("sampleFramesOverflow", &Experimental::Audio::AudioSampleProvider::sampleFramesOverflow, TypeRef{g_SampleFramesHandlerClass},
                             kFieldPrivate);
            provider.InstanceMethod<&Experimental::Audio::AudioSampleProvider_add_sampleFramesAvailable>("add_sampleFramesAvailable")
                .Param(0, g_SampleFramesHandlerClass);
            provider.InstanceMethod<&Experimental::Audio::AudioSampleProvider_remove_sampleFramesAvailable>("remove_sampleFramesAvailable")
                .Param(0, g_SampleFramesHandlerClass);
            provider.InstanceMethod<&Experimental::Audio::AudioSampleProvider_add_sampleFramesOverflow>("add_sampleFramesOverflow")
                .Param(0, g_SampleFramesHandlerClass);
            provider.InstanceMethod<&Experimental::Audio::AudioSampleProvider_remove_sampleFramesOverflow>("remove_sampleFramesOverflow")
                .Param(0, g_SampleFramesHandlerClass);
            provider.InstanceMethod<&InvokeSampleFramesAvailable>("InvokeSampleFramesAvailable", kMethodPrivate);
            provider.InstanceMethod<&InvokeSampleFramesOverflow>("InvokeSampleFramesOverflow", kMethodPrivate);
            provider.Method<&Experimental::Audio::AudioSampleProvider_InternalSetScriptingPtr>("InternalSetScriptingPtr", kMethodPrivate);

            DeclareValueType<AudioClipPlayable>(image, "VeltoEngine.Audio", "AudioClipPlayable")
                .FieldOf("m_Handle", &AudioClipPlayable::m_Handle, TypeRef{GetCoreClass("System", "UInt64")}, kFieldPrivate);
            DeclareValueType<AudioMixerPlayable>(image, "VeltoEngine.Audio", "AudioMixerPlayable")
                .FieldOf("m_Handle", &AudioMixerPlayable::m_Handle, TypeRef{GetCoreClass("System", "UInt64")}, kFieldPrivate);
            DeclareValueType<AudioPlayableOutput>(image, "VeltoEngine.Audio", "AudioPlayableOutput")
                .FieldOf("m_Handle", &AudioPlayableOutput::m_Handle, TypeRef{GetCoreClass("System", "UInt64")}, kFieldPrivate);
        }
    }

    managed::Class* AudioConfigurationChangeHandlerClass() { return g_ChangeHandlerClass; }
    managed::Class* PCMReaderCallbackClass() { return g_PCMReaderCallbackClass; }
    managed::Class* PCMSetPositionCallbackClass() { return g_PCMSetPositionCallbackClass; }
    managed::Class* Experimental::Audio::SampleFramesHandlerClass() { return g_SampleFramesHandlerClass; }

    AudioClip* AudioClip_Create(managed::String* name, int32_t lengthSamples, int32_t channels, int32_t frequency, bool stream,
                                managed::Delegate* reader, managed::Delegate* setPosition)
    {
        if (name == nullptr)
            managed::RaiseNullReference(nullptr);
        if (lengthSamples <= 0)
            managed::RaiseException(managed::ExceptionNewArgument("Length of created clip must be larger than 0", nullptr));
        if (channels <= 0)
            managed::RaiseException(managed::ExceptionNewArgument("Number of channels in created clip must be greater than 0", nullptr));
        if (frequency <= 0)
            managed::RaiseException(managed::ExceptionNewArgument("Frequency in created clip must be greater than 0", nullptr));
        static InternalCallSlot construct{"VeltoEngine.AudioClip::Construct_Internal()"};
        auto* clip = static_cast<AudioClip*>(CallInternal<managed::Object*()>(construct));
        RequireReceiver(clip);
        clip->m_PCMReaderCallback = managed::DelegateCombine(clip->m_PCMReaderCallback, reader);
        clip->m_PCMSetPositionCallback = managed::DelegateCombine(clip->m_PCMSetPositionCallback, setPosition);
        static InternalCallSlot create{"VeltoEngine.AudioClip::CreateUserSound(System.String,System.Int32,System.Int32,System.Int32,System.Boolean)"};
        CallInternal<void(managed::Object*, managed::String*, int32_t, int32_t, int32_t, bool)>(create, clip, name, lengthSamples, channels, frequency, stream);
        return clip;
    }

    void Experimental::Audio::AudioSampleProvider_add_sampleFramesAvailable(AudioSampleProvider* self, managed::Delegate* handler)
    {
        RequireReceiver(self);
        self->sampleFramesAvailable = managed::DelegateCombine(self->sampleFramesAvailable, handler);
    }
    void Experimental::Audio::AudioSampleProvider_remove_sampleFramesAvailable(AudioSampleProvider* self, managed::Delegate* handler)
    {
        RequireReceiver(self);
        self->sampleFramesAvailable = managed::DelegateRemove(self->sampleFramesAvailable, handler);
    }
    void Experimental::Audio::AudioSampleProvider_add_sampleFramesOverflow(AudioSampleProvider* self, managed::Delegate* handler)
    {
        RequireReceiver(self);
        self->sampleFramesOverflow = managed::DelegateCombine(self->sampleFramesOverflow, handler);
    }
    void Experimental::Audio::AudioSampleProvider_remove_sampleFramesOverflow(AudioSampleProvider* self, managed::Delegate* handler)
    {
        RequireReceiver(self);
        self->sampleFramesOverflow = managed::DelegateRemove(self->sampleFramesOverflow, handler);
    }

    void AudioSettings_add_OnAudioConfigurationChanged(managed::Delegate* handler)
    {
        g_OnAudioConfigurationChanged = managed::DelegateCombine(g_OnAudioConfigurationChanged, handler);
    }

    void AudioSettings_remove_OnAudioConfigurationChanged(managed::Delegate* handler)
    {
        g_OnAudioConfigurationChanged = managed::DelegateRemove(g_OnAudioConfigurationChanged, handler);
    }

    void AudioSettings_InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
    {
        managed::Delegate* handlers = g_OnAudioConfigurationChanged;
        if (handlers == nullptr)
            return;
        void* args[] = {&deviceWasChanged};
        (void)managed::DelegateInvoke(handlers, args, nullptr);
    }

    void AudioSettings_InvokeOnAudioManagerUpdate() {}
    void AudioSettings_InvokeOnAudioSourcePlay(AudioSource*) {}

    managed::String* AudioSettings_GetSpatializerPluginName()
    {
        static InternalCallSlot slot{"VeltoEngine.AudioSettings::GetSpatializerPluginName()"};
        return static_cast<managed::String*>(CallInternal<managed::Object*()>(slot));
    }
    managed::String* AudioSettings_GetAmbisonicDecoderPluginName()
    {
        static InternalCallSlot slot{"VeltoEngine.AudioSettings::GetAmbisonicDecoderPluginName()"};
        return static_cast<managed::String*>(CallInternal<managed::Object*()>(slot));
    }

    float AudioSource_get_volume(AudioSource* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::get_volume()"};
        return CallInternal<float(managed::Object*)>(slot, self);
    }
    void AudioSource_set_volume(AudioSource* self, float value)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::set_volume(System.Single)"};
        CallInternal<void(managed::Object*, float)>(slot, self, value);
    }
    float AudioSource_get_pitch(AudioSource* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::get_pitch()"};
        return CallInternal<float(managed::Object*)>(slot, self);
    }
    void AudioSource_set_pitch(AudioSource* self, float value)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::set_pitch(System.Single)"};
        CallInternal<void(managed::Object*, float)>(slot, self, value);
    }
    AudioClip* AudioSource_get_clip(AudioSource* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::get_clip()"};
        return static_cast<AudioClip*>(CallInternal<managed::Object*(managed::Object*)>(slot, self));
    }
    void AudioSource_set_clip(AudioSource* self, AudioClip* clip)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::set_clip(VeltoEngine.AudioClip)"};
        CallInternal<void(managed::Object*, managed::Object*)>(slot, self, clip);
    }
    void AudioSource_Play(AudioSource* self, uint64_t delay)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::Play(System.UInt64)"};
        CallInternal<void(managed::Object*, uint64_t)>(slot, self, delay);
    }
    void AudioSource_Stop(AudioSource* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::Stop()"};
        CallInternal<void(managed::Object*)>(slot, self);
    }
    bool AudioSource_get_isPlaying(AudioSource* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::get_isPlaying()"};
        return CallInternal<bool(managed::Object*)>(slot, self);
    }
    void AudioSource_PlayOneShot(AudioSource* self, AudioClip* clip, float volumeScale)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::PlayOneShotHelper(VeltoEngine.AudioClip,System.Single)"};
        CallInternal<void(managed::Object*, managed::Object*, float)>(slot, self, clip, volumeScale);
    }
    bool AudioSource_get_loop(AudioSource* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::get_loop()"};
        return CallInternal<bool(managed::Object*)>(slot, self);
    }
    void AudioSource_set_loop(AudioSource* self, bool value)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::set_loop(System.Boolean)"};
        CallInternal<void(managed::Object*, bool)>(slot, self, value);
    }
    bool AudioSource_get_spatialize(AudioSource* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::get_spatializeInternal()"};
        return CallInternal<bool(managed::Object*)>(slot, self);
    }
    void AudioSource_set_maxDistance(AudioSource* self, float value)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::set_maxDistance(System.Single)"};
        CallInternal<void(managed::Object*, float)>(slot, self, value);
    }
    int32_t AudioSource_GetNumExtensionProperties(AudioSource* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::GetNumExtensionProperties()"};
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }
    float AudioSource_ReadExtensionPropertyValue(AudioSource* self, int32_t index)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioSource::ReadExtensionPropertyValue(System.Int32)"};
        return CallInternal<float(managed::Object*, int32_t)>(slot, self, index);
    }
    int32_t AudioListener_GetNumExtensionProperties(AudioListener* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioListener::GetNumExtensionProperties()"};
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }
    float AudioListener_ReadExtensionPropertyValue(AudioListener* self, int32_t index)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioListener::ReadExtensionPropertyValue(System.Int32)"};
        return CallInternal<float(managed::Object*, int32_t)>(slot, self, index);
    }
    AudioListener* AudioExtensionManager_GetAudioListener()
    {
        static InternalCallSlot slot{"VeltoEngine.AudioExtensionManager::GetAudioListener()"};
        return static_cast<AudioListener*>(CallInternal<managed::Object*()>(slot));
    }
    float AudioClip_get_length(AudioClip* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioClip::get_length()"};
        return CallInternal<float(managed::Object*)>(slot, self);
    }
    bool AudioClip_get_ambisonic(AudioClip* self)
    {
        RequireReceiver(self);
        static InternalCallSlot slot{"VeltoEngine.AudioClip::get_ambisonic()"};
        return CallInternal<bool(managed::Object*)>(slot, self);
    }

    void Experimental::Audio::AudioSampleProvider_InternalSetScriptingPtr(uint32_t id, managed::Object* object)
    {
        static InternalCallSlot slot{"VeltoEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr(System.UInt32,System.Object)"};
        CallInternal<void(uint32_t, managed::Object*)>(slot, id, object);
    }
}

void RegisterAudioModuleImage()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    managed::RegisterImageContents("VeltoEngine.AudioModule.dll", &VeltoEngine::DeclareAudioModule);
}
