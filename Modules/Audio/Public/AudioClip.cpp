#include "Modules/Audio/Public/AudioClip.h"

#include <cctype>
#include <cstring>

#include "Modules/Audio/Public/AudioErrors.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/ObjectTransfer.h"

namespace
{
    const char kClipPath[] = "Modules/Audio/Public/AudioClip";
#define CLIP_CHECK(call) AUDIO_CHECK_AT(kClipPath, call)

    bool AudioRuns()
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager != nullptr && !manager->m_DisableAudio && manager->GetFMODSystem() != nullptr;
    }
}

// ---- SampleClip -------------------------------------------------------------------------------------

SampleClip::SampleClip(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) { m_Link = SoundClipLink::Create(this); }

SampleClip::~SampleClip()
{
    if (m_Link != nullptr)
    {
        m_Link->owner = nullptr;
        m_Link->Release();
        m_Link = nullptr;
    }
}

void SampleClip::CleanupBeforeDelete()
{
    if (m_Link != nullptr)
    {
        if (SoundManager* sounds = GetSoundManager(); sounds != nullptr && m_Link->inModifiedList)
            sounds->UnloadClip(m_Link);
        m_Link->owner = nullptr;
    }
    NamedObject::CleanupBeforeDelete();
}

template<class TransferFunction>
void SampleClip::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(SampleClip)

FMOD_MODE SampleClip::CalculateSoundMode() const
{
    const bool hardware = m_CompressionFormat == 4 || m_CompressionFormat == 5 || m_CompressionFormat == 8;
    FMOD_MODE mode = hardware ? (FMOD_LOOP_NORMAL | FMOD_3D | FMOD_HARDWARE) : (FMOD_LOOP_NORMAL | FMOD_3D | FMOD_SOFTWARE);
    if (m_IsTrackerFormat)
    {
        mode |= FMOD_ACCURATETIME;
        if (m_LoadInBackground)
            ErrorStringObject("At present background loading of tracked music files is not supported and will therefore block the system. Consider "
                              "changing the load type of the AudioClip such that it is loaded when the scene is initialized.",
                              Object::GetInstanceID());
    }
    else if (m_LoadInBackground)
        mode |= FMOD_NONBLOCKING;
    int loadType = m_LoadType;
    if (m_Channels >= 3)
    {
        if (m_CompressionFormat != 0 && loadType == kCompressedInMemory)
            loadType = kStreaming;
    }
    else if (loadType == kStreaming && m_Length < 0.5f)
        loadType = kCompressedInMemory;
    if (loadType == kStreaming)
        mode |= FMOD_CREATESTREAM;
    else if (loadType == kCompressedInMemory)
        mode |= FMOD_CREATECOMPRESSEDSAMPLE;
    else if (loadType == kDecompressOnLoad)
        mode |= FMOD_CREATESAMPLE;
    return mode;
}

bool SampleClip::NeedsSoundPerChannel() const
{
    return (CalculateSoundMode() & FMOD_CREATESTREAM) != 0 || (m_IsTrackerFormat && m_LoadType == kCompressedInMemory);
}

void SampleClip::LoadSound()
{
    if (m_Resource.m_Source.empty() || !AudioRuns())
        return;
    if (SoundManager* sounds = GetSoundManager())
        m_Sound = sounds->GetHandle(m_Resource, m_SubsoundIndex, CalculateSoundMode(), NeedsSoundPerChannel() ? 1u : 0u, m_Link, false);
}

int SampleClip::GetLoadState() const
{
    if (!AudioRuns())
        return SoundHandle::kNone;
    return m_Sound.GetLoadState();
}

void SampleClip::ReleaseOwnHandleIfSame(const SoundHandle& handle)
{
    if (m_Sound == handle)
        m_Sound.Release();
}

// ---- AudioClip --------------------------------------------------------------------------------------

AudioClip::AudioClip(MemLabelId label, ObjectCreationMode mode) : SampleClip(label, mode) {}

AudioClip::~AudioClip() = default;

template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_LoadType, "m_LoadType");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    transfer.Transfer(m_Ambisonic, "m_Ambisonic");
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    transfer.Align();
    transfer.Transfer(m_Resource, "m_Resource");
    transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
    transfer.Align();
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(AudioClip)

void AudioClip::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    SampleClip::AwakeAfterLoad(mode);
    if (AudioManager* manager = GetAudioManagerPtr(); manager != nullptr && !m_Registered)
    {
        manager->RegisterClip(this);
        m_Registered = true;
    }
    if (!AudioRuns() || !m_PreloadAudioData || m_LoadType == kStreaming || m_Resource.m_Source.empty())
        return;
    if ((mode & 2) != 0)
    {
        // Read from a file: the sound opens as the loader opens it and joins the sound manager.
        SoundManager* sounds = GetSoundManager();
        SoundHandle::Instance* instance = nullptr;
        if (sounds != nullptr && !m_Sound.IsValid() &&
            sounds->CreateFMODSoundInstance(&instance, m_Resource.m_Source.c_str(), CalculateSoundMode(), m_Link, unsigned(m_Resource.m_Size),
                                            unsigned(m_Resource.m_Offset), nullptr) == FMOD_OK)
            m_Sound = sounds->IntegrateFMODSound(instance, m_Resource, NeedsSoundPerChannel() ? 1u : 0u, m_SubsoundIndex, SoundHandle::kLoadingContainer);
    }
    else
        (void)ReloadSound();
}

void AudioClip::CleanupBeforeDelete()
{
    ReleaseSound();
    if (m_Registered)
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->UnregisterClip(this);
        m_Registered = false;
    }
    SampleClip::CleanupBeforeDelete();
}

void AudioClip::LoadAudioData()
{
    LoadSound();
    if (!m_PreloadAudioData)
        if (SoundManager* sounds = GetSoundManager())
            sounds->RegisterModifiedClip(m_Link);
}

void AudioClip::UnloadAudioData()
{
    SoundManager* sounds = GetSoundManager();
    if (sounds == nullptr)
        return;
    const int state = m_Sound.GetLoadState();
    if (m_Sound.IsValid() && state != SoundHandle::kLoaded && state != SoundHandle::kFailed)
        WarningStringObject("Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, some scripts may be doing "
                            "too many dynamic load/unload operations which will negatively affect performance.",
                            Object::GetInstanceID());
    m_Sound.Release();
    sounds->UnloadClip(m_Link);
    if (m_PreloadAudioData)
        sounds->RegisterModifiedClip(m_Link);
}

bool AudioClip::ReloadSound()
{
    ReleaseSound();
    m_Sound = CreateSound();
    return m_Sound.IsValid();
}

SoundHandle AudioClip::CreateSound()
{
    // Clips fed from a download, a movie or a script are not made in this system: every clip loads
    // its own resource.
    LoadSound();
    return m_Sound;
}

void AudioClip::ReleaseSound()
{
    m_Sound.Release();
    if (!m_Resource.m_Source.empty())
        if (SoundManager* sounds = GetSoundManager())
            sounds->UnloadClip(m_Link);
}

void AudioClip::ReloadFromDisk()
{
    if (m_Link != nullptr && m_Link->inModifiedList)
        if (SoundManager* sounds = GetSoundManager())
            sounds->UnloadClip(m_Link);
    if (IsPersistent() && m_PreloadAudioData && m_LoadType != kStreaming)
        (void)ReloadSound();
}

SoundChannel AudioClip::CreateChannel(bool paused, uint64_t startClock)
{
    if (!AudioRuns())
        return SoundChannel();
    if (!m_Sound.IsValid())
        LoadSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    if (channel.IsValid() && startClock != 0 && SoundMainThreadCheck("SoundChannel AudioClip::CreateChannel(bool, UInt64)"))
        CLIP_CHECK(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, unsigned(startClock >> 32), unsigned(startClock & 0xffffffffu)));
    return channel;
}

float AudioClip::GetLength() const { return m_Length; }

int AudioClip::GetTypeFromExtension(const char* url)
{
    if (url == nullptr)
        return 0;
    const char* slash = std::strrchr(url, '/');
    const char* dot = std::strrchr(url, '.');
    if (dot == nullptr || (slash != nullptr && dot < slash))
        return 0;
    std::string extension;
    for (const char* c = dot + 1; *c != '\0'; ++c)
        extension.push_back(char(std::tolower(static_cast<unsigned char>(*c))));
    static const struct
    {
        const char* extension;
        int type;
    } kTypes[] = {{"ogg", 14}, {"mp2", 13}, {"mp3", 13}, {"wav", 20}, {"it", 10}, {"xm", 21}, {"s3m", 17}, {"mod", 12}};
    for (const auto& entry : kTypes)
        if (extension == entry.extension)
            return entry.type;
    return 0;
}

bool AudioClip::IsURLTypeSupported(const char* url)
{
    const int type = GetTypeFromExtension(url);
    return type != 0 && type != 13;
}

void ProvideAudioClipClassImplementations()
{
    EngineClassImplementation sample;
    sample.factory = &ProduceNothing;
    sample.size = int32_t(sizeof(SampleClip));
    ProvideEngineClassImplementation(ClassID::SampleClip, sample);
    ProvideEngineClassImplementation(ClassID::AudioClip, ConcreteClassImplementation<AudioClip>());
}
