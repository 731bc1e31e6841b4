#include "Modules/Audio/Public/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioErrors.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/PhysicsModuleInterface.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PPtrTransfer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    const char kSourcePath[] = "Modules/Audio/Public/AudioSource";
#define SOURCE_CHECK(call) AUDIO_CHECK_AT(kSourcePath, call)

    AudioManager* RunningAudio()
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager != nullptr && !manager->m_DisableAudio && manager->GetFMODSystem() != nullptr ? manager : nullptr;
    }

    FMOD_VECTOR SourceVector(const Vector3f& v) { return FMOD_VECTOR{v.x, v.y, v.z}; }

    KeyframeTpl<float> Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
    {
        KeyframeTpl<float> key;
        key.time = time;
        key.value = value;
        key.inSlope = inSlope;
        key.outSlope = outSlope;
        key.weightedMode = 0;
        key.inWeight = key.outWeight = 1.0f / 3.0f;
        return key;
    }

    void SetSingleKey(AnimationCurve& curve, float time, float value)
    {
        curve.Assign(nullptr, nullptr);
        (void)curve.AddKey(Key(time, value));
    }

    // A curve without keys gets its default keys; a curve of one key has its value clamped.
    void CheckCurve(AnimationCurve& curve, std::initializer_list<KeyframeTpl<float>> defaults, float maxValue)
    {
        if (curve.GetKeyCount() == 0)
        {
            for (const KeyframeTpl<float>& key : defaults)
                (void)curve.AddKey(key);
        }
        else if (curve.GetKeyCount() == 1)
        {
            KeyframeTpl<float> key = curve.GetKey(0);
            key.value = std::clamp(key.value, 0.0f, maxValue);
            curve.Assign(&key, &key + 1);
        }
    }

    // Times scaled by 1 / maxDistance, slopes by maxDistance: world distances become the normalised
    // distance the curves are read at.
    void NormaliseCurve(AnimationCurve& curve, float maxDistance)
    {
        if (maxDistance <= 0.0f)
            return;
        std::vector<KeyframeTpl<float>> keys;
        for (int i = 0; i < curve.GetKeyCount(); ++i)
        {
            KeyframeTpl<float> key = curve.GetKey(i);
            key.time /= maxDistance;
            key.inSlope *= maxDistance;
            key.outSlope *= maxDistance;
            keys.push_back(key);
        }
        curve.Assign(keys.data(), keys.data() + keys.size());
        curve.InvalidateCache();
    }

    void OnSourceDidAddComponent(Component* receiver, int, MessageData&) { static_cast<AudioSource*>(receiver)->ApplyFilters(); }

    const int kSpeakerCounts[] = {1, 2, 4, 5, 6, 8};
}

template<class TransferFunction>
void AudioMixerGroupReference::Transfer(TransferFunction& transfer)
{
    transfer.TransferPPtr(instanceID, kMetaFlagHidden | kMetaFlagPPtrField);
}

float AudioRolloffAttenuation(int mode, float d, float minDistance, float maxDistance, float scale, const AnimationCurve& custom)
{
    float attenuation = 1.0f;
    switch (mode)
    {
        case kRolloffLogarithmic:
            if (scale != 1.0f && d > minDistance)
                d = minDistance + scale * (d - minDistance);
            attenuation = minDistance / std::max(d, 1e-6f);
            break;
        case kRolloffLinear:
            attenuation = maxDistance - minDistance <= 0.0f ? 1.0f : (maxDistance - d) / (maxDistance - minDistance);
            break;
        case kRolloffCustom:
            attenuation = maxDistance <= 0.0f ? 1.0f : custom.Evaluate(d / maxDistance);
            break;
        default: break;
    }
    return std::clamp(attenuation, 0.0f, 1.0f);
}

int AudioReverbRoomFromMix(float mix)
{
    if (mix > 1.0f)
        return int((mix - 1.0f) * 10000.0f);
    if (mix > 0.0f)
        return int(std::log10(mix) * 2000.0f);
    return -10000;
}

AudioSource::AudioSource(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) { SetDefaults(); }

AudioSource::~AudioSource() { FreeAmbisonicData(); }

void AudioSource::FreeAmbisonicData()
{
    if (m_AmbisonicData != nullptr)
        VELTO_FREE(kMemAudio, m_AmbisonicData);
    m_AmbisonicData = nullptr;
}

void AudioSource::SetDefaults()
{
    m_Loop = false;
    m_Pitch = 1.0f;
    m_Volume = 1.0f;
    Priority = 128;
    DopplerLevel = 1.0f;
    MinDistance = 1.0f;
    MaxDistance = 500.0f;
    Pan2D = 0.0f;
    rolloffMode = kRolloffLogarithmic;
    Mute = Spatialize = SpatializePostEffects = BypassEffects = BypassListenerEffects = BypassReverbZones = false;
    m_PlayOnAwake = true;
    SetSingleKey(panLevelCustomCurve, 0.0f, 1.0f);
    SetSingleKey(spreadCustomCurve, 0.0f, 0.0f);
    SetSingleKey(reverbZoneMixCustomCurve, 0.0f, 1.0f);
    rolloffCustomCurve.Assign(nullptr, nullptr);
    m_audioClip = PPtr<AudioClip>();
    OutputAudioMixerGroup = AudioMixerGroupReference();
}

void AudioSource::Reset()
{
    Behaviour::Reset();
    SetDefaults();
    for (AnimationCurve* curve : {&panLevelCustomCurve, &spreadCustomCurve, &reverbZoneMixCustomCurve, &rolloffCustomCurve})
        curve->Assign(nullptr, nullptr);
    m_Cache = Cache();
    CheckConsistency();
}

void AudioSource::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    Priority = std::clamp(Priority, 0, 256);
    m_Pitch = std::clamp(m_Pitch, -3.0f, 3.0f);
    DopplerLevel = std::clamp(DopplerLevel, 0.0f, 5.0f);
    MinDistance = std::max(MinDistance, 0.0f);
    MaxDistance = std::max(MaxDistance, MinDistance + 1e-6f);
    CheckCurve(rolloffCustomCurve, {Key(0.0f, 1.0f), Key(1.0f, 0.0f)}, 1.0f);
    CheckCurve(panLevelCustomCurve, {Key(0.0f, 0.0f)}, 1.0f);
    CheckCurve(spreadCustomCurve, {Key(0.0f, 0.0f)}, 1.0f);
    CheckCurve(reverbZoneMixCustomCurve, {Key(0.0f, 1.0f)}, 1.1f);
    if (m_ConvertedFromOldVersion)
    {
        AudioClip* clip = m_audioClip;
        if (clip != nullptr && panLevelCustomCurve.GetKeyCount() == 1 && !clip->m_Legacy3D)
        {
            SetSingleKey(panLevelCustomCurve, panLevelCustomCurve.GetKey(0).time, 0.0f);
            if (reverbZoneMixCustomCurve.GetKeyCount() > 0)
            {
                std::vector<KeyframeTpl<float>> keys;
                for (int i = 0; i < reverbZoneMixCustomCurve.GetKeyCount(); ++i)
                    keys.push_back(reverbZoneMixCustomCurve.GetKey(i));
                keys[0].value = 0.0f;
                reverbZoneMixCustomCurve.Assign(keys.data(), keys.data() + keys.size());
            }
        }
    }
}

template<class TransferFunction>
void AudioSource::ConvertVersion1(TransferFunction& transfer)
{
    float minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 1.0f;
    transfer.Transfer(m_audioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(minVolume, "m_MinVolume");
    transfer.Transfer(maxVolume, "m_MaxVolume");
    transfer.Transfer(rolloffFactor, "m_RolloffFactor");
    transfer.Transfer(m_Loop, "Loop");
    const float volume = m_Volume;
    auto k = [&](float x) {
        const float divisor = (x - 1.0f) * rolloffFactor + 1.0f;
        const float g = std::min(maxVolume, volume * (divisor > 0.0f ? 1.0f / divisor : 1.0f));
        return std::max(minVolume, g);
    };
    std::vector<KeyframeTpl<float>> keys;
    keys.push_back(Key(0.0f, k(0.0f)));
    for (float x = 0.1f; x < MaxDistance; x *= 2.0f)
    {
        const float step = x / 10.0f;
        keys.push_back(Key(x, k(x), (k(x) - k(x - step)) / step, (k(x + step) - k(x)) / step));
    }
    keys.push_back(Key(MaxDistance, k(MaxDistance)));
    rolloffCustomCurve.Assign(keys.data(), keys.data() + keys.size());
    // Curves are read at distance / MaxDistance: the converted keys are normalised like version 2's.
    NormaliseCurve(rolloffCustomCurve, MaxDistance);
    rolloffMode = kRolloffCustom;
}

template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(4);
    if constexpr (requires { transfer.IsSafeRead(); })
    {
        if (transfer.IsSafeRead() && !transfer.IsCurrentVersion())
        {
            m_ConvertedFromOldVersion = true;
            if (transfer.IsOldVersion(1))
            {
                ConvertVersion1(transfer);
                return;
            }
        }
    }
    transfer.Transfer(OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_audioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(Mute, "Mute");
    transfer.Transfer(Spatialize, "Spatialize");
    transfer.Transfer(SpatializePostEffects, "SpatializePostEffects");
    transfer.Align();
    transfer.Transfer(Priority, "Priority");
    transfer.Transfer(DopplerLevel, "DopplerLevel");
    transfer.Transfer(MinDistance, "MinDistance");
    transfer.Transfer(MaxDistance, "MaxDistance");
    transfer.Transfer(Pan2D, "Pan2D");
    transfer.Transfer(rolloffMode, "rolloffMode");
    transfer.Transfer(BypassEffects, "BypassEffects");
    transfer.Transfer(BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(rolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(panLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(spreadCustomCurve, "spreadCustomCurve");
    transfer.Transfer(reverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");
    if constexpr (requires { transfer.IsSafeRead(); })
    {
        if (transfer.IsSafeRead() && transfer.IsOldVersion(2))
            for (AnimationCurve* curve : {&rolloffCustomCurve, &panLevelCustomCurve, &spreadCustomCurve})
                NormaliseCurve(*curve, MaxDistance);
    }
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(AudioSource)

AudioClip* AudioSource::GetAudioClip() const { return m_audioClip; }

// ---- Life cycle ---------------------------------------------------------------------------------------

void AudioSource::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeAfterLoad(mode);
    if (AudioManager* manager = GetAudioManagerPtr(); manager != nullptr && !m_Registered)
    {
        manager->RegisterSource(this);
        m_Registered = true;
    }
    if (IsLive())
    {
        if ((mode & 0xD) != 0)
            if (Transform* transform = static_cast<Transform*>(GetGameObject().GetTransformComponent()))
            {
                m_Cache.position = transform->GetPosition();
                m_HasCachedPosition = true;
            }
        AssignProps();
    }
}

void AudioSource::CleanupBeforeDelete()
{
    for (VideoAudioData* output : m_VideoAudio)
    {
        (void)output->Release();
        output->detached = true;
        output->owner = nullptr;
    }
    m_VideoAudio.clear();
    RemoveFromManagerIfIdle(false);
    ReleaseChannelGroups();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->UnregisterSource(this);
    m_Registered = false;
    Behaviour::CleanupBeforeDelete();
}

void AudioSource::AddToManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    if (!m_Registered)
    {
        manager->RegisterSource(this);
        m_Registered = true;
    }
    if (!m_VideoAudio.empty())
    {
        SetupGroups();
        for (VideoAudioData* output : m_VideoAudio)
            if (SoundChannelInstance* channel = output->channel.Get())
            {
                SOURCE_CHECK(channel->setChannelGroup(m_DryGroup));
                ApplyChannelParameters(*channel);
                SOURCE_CHECK(channel->setMute(Mute));
            }
        ApplyFilters();
        AssignProps();
    }
    if (m_PlayOnAwake && IsWorldPlaying())
    {
        if (manager->GetActiveListener() != nullptr)
        {
            m_PlayOnAwakePending = false;
            Play(0.0);
        }
        else
        {
            m_PlayOnAwakePending = true;
            if (AudioClip* clip = m_audioClip; clip != nullptr && !clip->IsLoaded())
                clip->LoadAudioData();
            manager->AddActiveSource(this);
        }
    }
}

void AudioSource::RemoveFromManager()
{
    Stop(true);
    ReleaseChannelGroups();
    for (VideoAudioData* output : m_VideoAudio)
        if (SoundChannelInstance* channel = output->channel.Get())
            SOURCE_CHECK(channel->setMute(true));
    RemoveFromManagerIfIdle(true);
}

void AudioSource::Update()
{
    if (m_PlayOnAwakePending)
    {
        m_PlayOnAwakePending = false;
        UpdateCache();
        Play(0.0);
        if (!IsPlaying())
            if (AudioManager* manager = GetAudioManagerPtr())
                manager->RemoveSource(this);
    }
    if (m_VelocityUpdateMode == 0 && IsLive())
        m_VelocityUpdateMode = GetAudioUpdateMode(GetGameObject());
    if (m_VelocityUpdateMode == kAudioUpdateDynamic)
        Update3D();
}

void AudioSource::FixedUpdate()
{
    if (m_VelocityUpdateMode == kAudioUpdateFixed)
        Update3D();
}

// ---- Playback -----------------------------------------------------------------------------------------

// Scripts hear of every play of the source, also one no script has touched yet: its managed object is
// made for the call. Without a scripting runtime there is no one to tell.
void AudioSource::InvokeSourcePlayHook()
{
    if (ScriptingObjectPtr source = GetOrCreateScriptingWrapper(this))
        InvokeAudioSettingsOnAudioSourcePlay(source);
}

void AudioSource::Play(double time)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->m_DisableAudio)
        return;
    if (!IsLive())
    {
        WarningStringObject("Can not play a disabled audio source", GetInstanceID());
        return;
    }
    AudioClip* clip = m_audioClip;
    if (clip != nullptr && clip->m_Ambisonic && Spatialize)
        WarningStringObject("Playing an ambisonic audio clip on a spatialized audio source is not expected. Spatialization, distance attenuation, and "
                            "SetSpatializerFloat script calls may not work as expected.",
                            GetInstanceID());
    SetupGroups();
    if (clip != nullptr && !clip->IsLoaded())
        clip->LoadAudioData();
    if (m_Channel.IsValid())
    {
        SOURCE_CHECK(m_Channel->setChannelGroup(m_DryGroup));
        if (m_Channel->m_Paused)
        {
            AssignProps();
            ApplyChannelParameters(*m_Channel.Get());
            m_Paused = false;
            UpdatePauseState();
            return;
        }
        Stop(false);
    }
    if (clip != nullptr)
    {
        m_Channel = clip->CreateChannel(true, 0);
        if (!m_Channel.IsValid())
        {
            InvokeSourcePlayHook();
            return;
        }
        clip->m_PlayCount.fetch_add(1);
    }
    else
    {
        // Without a clip the first script filter of the game object is the signal.
        GameObject& go = GetGameObject();
        for (size_t i = 0; i < go.GetComponentCount() && m_PlayingFilter == nullptr; ++i)
        {
            Component* component = go.GetComponentPtrAtIndex(i);
            if (!MonoBehaviour::IsObjectMonoBehaviour(component))
                continue;
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(component);
            FMOD::DSP* dsp = behaviour->GetAudioCustomFilterDSP();
            if (dsp == nullptr)
                continue;
            m_PlayingFilter = behaviour->GetAudioCustomFilter();
            m_PlayingFilter->m_OwnerSource = this;
            if (std::find(m_Filters.begin(), m_Filters.end(), m_PlayingFilter) == m_Filters.end())
                m_Filters.push_back(m_PlayingFilter);
            SOURCE_CHECK(dsp->remove());
            FMOD::Channel* fmodChannel = nullptr;
            const FMOD_RESULT played = manager->GetFMODSystem()->playDSP(FMOD_CHANNEL_FREE, dsp, true, &fmodChannel);
            if (played == FMOD_ERR_CHANNEL_ALLOC)
            {
                WarningStringObject("Ran out of virtual channels. Sound will not be played.", GetInstanceID());
                return;
            }
            if (played != FMOD_OK)
            {
                ErrorStringObject((std::string("Sound could not be played. FMOD Error: ") + FMOD_ErrorString(played)).c_str(), GetInstanceID());
                return;
            }
            SOURCE_CHECK(fmodChannel->setMode(FMOD_LOOP_NORMAL | FMOD_3D | FMOD_SOFTWARE));
            int samplerate = 0;
            SOURCE_CHECK(manager->GetFMODSystem()->getSoftwareFormat(&samplerate, nullptr, nullptr, nullptr, nullptr, nullptr));
            SOURCE_CHECK(fmodChannel->setFrequency(float(samplerate)));
            m_Channel = SoundChannel::Create(SoundHandle(), true);
            m_Channel->SetFMODChannel(fmodChannel);
        }
    }
    if (m_Channel.IsValid())
    {
        SOURCE_CHECK(m_Channel->setChannelGroup(m_DryGroup));
        if (clip != nullptr && clip->m_Ambisonic)
            SetupAmbisonicDecoder(*m_Channel.Get());
        ApplyFilters();
        AssignProps();
        ApplyChannelParameters(*m_Channel.Get());
        m_Paused = false;
        // A channel playing a script filter has no position to rewind.
        if (clip != nullptr)
            SOURCE_CHECK(m_Channel->SetPositionPCM(0));
        manager->ScheduleSource(this, time);
    }
    InvokeSourcePlayHook();
}

void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->m_DisableAudio)
        return;
    if (!IsLive())
    {
        WarningStringObject("Can not play a disabled audio source", GetInstanceID());
        return;
    }
    if (clip.m_Ambisonic && Spatialize)
        WarningStringObject("Playing an ambisonic audio clip on a spatialized audio source is not expected. Spatialization, distance attenuation, and "
                            "SetSpatializerFloat script calls will not work as expected.",
                            GetInstanceID());
    SetupGroups();
    if (!clip.IsLoaded())
        clip.LoadAudioData();
    SoundChannel channel = clip.CreateChannel(true, 0);
    if (!channel.IsValid())
        return;
    clip.m_PlayCount.fetch_add(1);
    if (clip.m_Ambisonic)
        SetupAmbisonicDecoder(*channel.Get());
    channel->m_OneShotVolumeScale = volumeScale;
    channel->m_Flags |= 1u;
    channel->UpdateVolume();
    SOURCE_CHECK(channel->SetLoop(false));
    ApplyFilters();
    SOURCE_CHECK(channel->setChannelGroup(m_DryGroup));
    const FMOD_VECTOR position = SourceVector(m_Cache.position);
    SOURCE_CHECK(channel->set3DAttributes(&position, nullptr));
    m_OneShots.push_back(channel);
    AssignProps();
    ApplyChannelParameters(*channel.Get());
    manager->AddActiveSource(this);
    m_Paused = false;
    UpdatePauseState();
    InvokeSourcePlayHook();
}

void AudioSource::Stop(bool stopOneShots)
{
    m_PlayOnAwakePending = false;
    m_HasScheduledStart = m_HasScheduledEnd = false;
    if (SoundChannelInstance* channel = m_Channel.Get())
        channel->Stop();
    m_Channel = SoundChannel();
    if (m_PlayingFilter != nullptr)
    {
        if (FMOD::DSP* dsp = m_PlayingFilter->GetUnit())
            SOURCE_CHECK(dsp->remove());
        m_PlayingFilter->m_OwnerSource = nullptr;
        m_PlayingFilter = nullptr;
    }
    if (stopOneShots)
    {
        for (SoundChannel& oneShot : m_OneShots)
            if (SoundChannelInstance* channel = oneShot.Get())
                channel->Stop();
        m_OneShots.clear();
    }
    RemoveFromManagerIfIdle(false);
}

bool AudioSource::IsPlaying() const
{
    if (inScheduledList && !m_Paused)
        return true;
    bool anyOneShot = false;
    for (const SoundChannel& oneShot : m_OneShots)
        anyOneShot = anyOneShot || oneShot.IsValid();
    if (anyOneShot && !m_Paused)
        return true;
    SoundChannelInstance* channel = m_Channel.Get();
    if (channel == nullptr || channel->m_Paused)
        return false;
    bool playing = false;
    if (channel->GetFMODChannel() == nullptr)
        return true;  // still waiting for its sound
    return channel->isPlaying(&playing) == FMOD_OK && playing;
}

void AudioSource::RemoveFromManagerIfIdle(bool force)
{
    bool anyOneShot = false;
    for (const SoundChannel& oneShot : m_OneShots)
        anyOneShot = anyOneShot || oneShot.IsValid();
    if (m_Channel.IsValid() || anyOneShot || (!force && !m_VideoAudio.empty()))
        return;
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveSource(this);
}

void AudioSource::UpdatePauseState()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    const bool listenerPaused = manager->IsPaused(m_IgnoreListenerPause);
    if (listenerPaused)
    {
        if (!m_ListenerPauseNoted)
        {
            m_ListenerPauseClock = manager->GetDSPClock();
            m_ListenerPauseNoted = true;
        }
    }
    else if (m_ListenerPauseNoted)
    {
        if (m_HasScheduledStart || m_HasScheduledEnd)
            ShiftScheduledTimes(int64_t(manager->GetDSPClock() - m_ListenerPauseClock));
        m_ListenerPauseClock = 0;
        m_ListenerPauseNoted = false;
    }
    const bool paused = listenerPaused || m_Paused;
    auto apply = [&](const SoundChannel& handle) {
        if (SoundChannelInstance* channel = handle.Get())
        {
            channel->m_Paused = paused;
            channel->UpdatePauseState();
        }
    };
    apply(m_Channel);
    for (const SoundChannel& oneShot : m_OneShots)
        apply(oneShot);
}

void AudioSource::ShiftScheduledTimes(int64_t samples)
{
    SoundChannelInstance* channel = m_Channel.Get();
    if (channel == nullptr)
        return;
    for (FMOD_DELAYTYPE type : {FMOD_DELAYTYPE_DSPCLOCK_START, FMOD_DELAYTYPE_DSPCLOCK_END})
    {
        if ((type == FMOD_DELAYTYPE_DSPCLOCK_START && !m_HasScheduledStart) || (type == FMOD_DELAYTYPE_DSPCLOCK_END && !m_HasScheduledEnd))
            continue;
        unsigned int high = 0, low = 0;
        if (!SOURCE_CHECK(channel->getDelay(type, &high, &low)))
            continue;
        const uint64_t shifted = ((uint64_t(high) << 32) | low) + uint64_t(samples);
        SOURCE_CHECK(channel->setDelay(type, unsigned(shifted >> 32), unsigned(shifted & 0xffffffffu)));
    }
}

void AudioSource::SetPitch(float pitch)
{
    if (!std::isfinite(pitch))
    {
        WarningStringObject(std::isnan(pitch) ? "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"
                                              : "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!",
                            GetInstanceID());
        return;
    }
    AudioClip* clip = m_audioClip;
    if (pitch < 0.0f && clip != nullptr && clip->m_CompressionFormat != 0 && clip->m_LoadType != kDecompressOnLoad)
    {
        WarningStringObject("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported for AudioClips which are "
                            "stored in an uncompressed format or will be decompressed at load time.",
                            GetInstanceID());
        return;
    }
    m_Pitch = pitch;
    auto apply = [&](const SoundChannel& handle) {
        if (SoundChannelInstance* channel = handle.Get())
        {
            channel->m_Pitch = pitch;
            channel->UpdatePitch();
        }
    };
    apply(m_Channel);
    for (const SoundChannel& oneShot : m_OneShots)
        apply(oneShot);
}

void AudioSource::SetVolume(float volume) { m_Volume = std::clamp(volume, 0.0f, 1.0f); }

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    if (SoundChannelInstance* channel = m_Channel.Get())
        SOURCE_CHECK(channel->SetLoop(loop));
    for (const SoundChannel& oneShot : m_OneShots)
        if (SoundChannelInstance* channel = oneShot.Get())
            SOURCE_CHECK(channel->SetLoop(false));
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    if (m_audioClip.GetInstanceID() != (clip != nullptr ? clip->GetInstanceID() : 0))
    {
        Stop(false);
        m_audioClip = PPtr<AudioClip>(clip);
    }
}

void AudioSource::SetMaxDistance(float distance) { MaxDistance = std::max(distance, MinDistance); }

// ---- Groups and routing -------------------------------------------------------------------------------

void AudioSource::SetupGroups()
{
    AudioManager* manager = RunningAudio();
    if (manager == nullptr)
        return;
    if (m_DryGroup == nullptr)
        SOURCE_CHECK(manager->GetFMODSystem()->createChannelGroup("ASrcDryGroup", &m_DryGroup));
    if (m_WetGroup == nullptr)
        SOURCE_CHECK(manager->GetFMODSystem()->createChannelGroup("ASrcWetGroup", &m_WetGroup));
    if (!Spatialize)
        ReleaseSpatializer();
    else if (m_SpatializerDSP == nullptr && manager->HasSpatializerPlugin())
    {
        AudioEffectWrapper* wrapper = manager->FindSpatializerPlugin();
        void* data = nullptr;
        FMOD::DSP* unit = wrapper != nullptr ? CreateAudioEffectUnit(wrapper, manager->GetFMODSystem(), nullptr, nullptr, nullptr, &data) : nullptr;
        if (wrapper == nullptr)
            WarningStringObject("Audio source failed to initialize audio spatializer. An audio spatializer is specified in the audio project settings, "
                                "but the associated plugin was not found or initialized properly. Please make sure that the selected spatializer is "
                                "compatible with the target.",
                                GetInstanceID());
        else if (unit == nullptr)
            WarningStringObject("Audio source failed to initialize audio spatializer. Please check that the project audio settings and make sure that "
                                "the selected spatializer is compatible with the target.",
                                GetInstanceID());
        else
        {
            m_SpatializerDSP = unit;
            m_SpatializerData = static_cast<AudioSpatializerData*>(data);
            m_SpatializerFlags = wrapper->GetDefinition().flags;
            ApplyFilters();
        }
    }
    AssignOutputGroup();
}

void AudioSource::ReleaseSpatializer()
{
    m_SpatializerData = nullptr;
    if (m_SpatializerDSP != nullptr)
        SOURCE_CHECK(m_SpatializerDSP->release());
    m_SpatializerDSP = nullptr;
}

void AudioSource::SetSpatialize(bool spatialize)
{
    Spatialize = spatialize;
    if ((spatialize && m_SpatializerDSP == nullptr) || (!spatialize && m_SpatializerDSP != nullptr))
        SetupGroups();
}

void AudioSource::SetEffectsActive(bool active)
{
    if (m_SpatializerDSP != nullptr)
        SOURCE_CHECK(m_SpatializerDSP->setActive(active));
}

void AudioSource::AssignOutputGroup()
{
    AudioManager* manager = RunningAudio();
    if (manager == nullptr || m_DryGroup == nullptr || m_WetGroup == nullptr)
        return;
    // Mixer groups are not registered here: the reference never resolves and the source plays into
    // the manager's groups.
    FMOD::ChannelGroup* output = BypassListenerEffects ? (m_IgnoreListenerPause ? manager->GetChannelGroup_NoFX_IgnoreVolume() : manager->GetChannelGroup_NoFX_UseVolume())
                                                       : (m_IgnoreListenerPause ? manager->GetChannelGroup_FX_IgnoreVolume() : manager->GetChannelGroup_FX_UseVolume());
    FMOD::ChannelGroup* parent = nullptr;
    if (BypassEffects)
    {
        if (SOURCE_CHECK(m_DryGroup->getParentGroup(&parent)) && parent != output)
            SOURCE_CHECK(output->addGroup(m_DryGroup));
    }
    else if (SOURCE_CHECK(m_DryGroup->getParentGroup(&parent)) && parent != m_WetGroup)
        SOURCE_CHECK(m_WetGroup->addGroup(m_DryGroup));
    if (SOURCE_CHECK(m_WetGroup->getParentGroup(&parent)) && parent != output)
        SOURCE_CHECK(output->addGroup(m_WetGroup));
    ApplyFilters();
}

void AudioSource::ApplyFilters()
{
    if (m_WetGroup == nullptr)
        return;
    if (GetGameObjectPtr() != nullptr)
        ForEachScriptFilter(GetGameObject(), [this](AudioCustomFilter* filter, FMOD::DSP* dsp) {
            filter->m_OwnerSource = this;
            if (std::find(m_Filters.begin(), m_Filters.end(), filter) == m_Filters.end())
                m_Filters.push_back(filter);
            if (filter == m_PlayingFilter)
                return true;
            SOURCE_CHECK(dsp->remove());
            SOURCE_CHECK(m_WetGroup->addDSP(dsp, 0));
            return true;
        });
    // The spatializer sits before the effects (in the dry group) unless it comes after them.
    if (m_SpatializerDSP != nullptr)
    {
        SOURCE_CHECK(m_SpatializerDSP->remove());
        if (BypassEffects || !SpatializePostEffects)
            SOURCE_CHECK(m_DryGroup->addDSP(m_SpatializerDSP, nullptr));
        else
            SOURCE_CHECK(m_WetGroup->addDSP(m_SpatializerDSP, nullptr));
    }
    SetEffectsActive(!m_EffectsInactive);
}

void AudioSource::DetachFilters()
{
    for (AudioCustomFilter* filter : m_Filters)
        if (filter->m_OwnerSource == this)
            filter->m_OwnerSource = nullptr;
    m_Filters.clear();
}

void AudioSource::ForgetFilter(AudioCustomFilter* filter)
{
    m_Filters.erase(std::remove(m_Filters.begin(), m_Filters.end(), filter), m_Filters.end());
    if (m_PlayingFilter == filter)
        m_PlayingFilter = nullptr;
}

void AudioSource::ReleaseChannelGroups()
{
    Stop(true);
    DetachFilters();
    ReleaseSpatializer();
    FreeAmbisonicData();
    if (m_DryGroup != nullptr)
        SOURCE_CHECK(m_DryGroup->release());
    if (m_WetGroup != nullptr)
        SOURCE_CHECK(m_WetGroup->release());
    m_DryGroup = m_WetGroup = nullptr;
}

// ---- 3D -------------------------------------------------------------------------------------------------

float AudioSource::CurveValue(const AnimationCurve& curve, float distance) const
{
    if (curve.GetKeyCount() == 0)
        return 0.0f;
    if (MaxDistance <= 0.0f || curve.GetKeyCount() == 1)
        return curve.GetKey(0).value;
    return curve.Evaluate(distance / MaxDistance);
}

void AudioSource::UpdateCache()
{
    AudioManager* manager = GetAudioManagerPtr();
    Transform* transform = IsAddedToManager() || GetGameObjectPtr() != nullptr ? static_cast<Transform*>(GetGameObject().GetTransformComponent()) : nullptr;
    // 1. Position and velocity: a rigid body's from the physics module, else from the move.
    const Vector3f position = transform != nullptr ? transform->GetPosition() : m_Cache.position;
    Component* body = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent(TYPEOF(Rigidbody)) : nullptr;
    float bodyVelocity[3] = {0, 0, 0};
    if (IPhysics* physics = GetIPhysics(); body != nullptr && physics != nullptr && physics->GetRigidbodyVelocity(*body, bodyVelocity))
        m_Cache.velocity = Vector3f(bodyVelocity[0], bodyVelocity[1], bodyVelocity[2]);
    else
        m_Cache.velocity = m_HasCachedPosition ? (position - m_Cache.position) * AudioInverseDeltaTime() : Vector3f::zero;
    m_Cache.position = position;
    m_HasCachedPosition = true;
    AudioListener* listener = manager != nullptr ? dynamic_cast<AudioListener*>(manager->GetActiveListener()) : nullptr;
    if (listener != nullptr)
    {
        m_Cache.relativePosition = position - listener->GetPosition();
        m_Cache.relativeVelocity = m_Cache.velocity - listener->GetVelocity();
        m_Cache.distance = Magnitude(m_Cache.relativePosition);
    }
    else
    {
        m_Cache.relativeVelocity = Vector3f::zero;
        m_Cache.relativePosition = Vector3f(0, 0, 1);
        m_Cache.distance = 0.0f;
    }
    // 2-5.
    const float d = m_Cache.distance;
    m_Cache.spatialBlend = std::clamp(CurveValue(panLevelCustomCurve, d), 0.0f, 1.0f);
    m_Cache.spread = std::clamp(CurveValue(spreadCustomCurve, d), 0.0f, 1.0f) * 360.0f;
    m_Cache.stereoPan = std::clamp(Pan2D, -1.0f, 1.0f);
    m_Cache.minDistance = MinDistance;
    m_Cache.maxDistance = MaxDistance;
    m_Cache.reverbZoneMix = BypassReverbZones ? 0.0f : std::clamp(CurveValue(reverbZoneMixCustomCurve, d), 0.0f, 1.1f);
    m_Cache.reverbRoom = AudioReverbRoomFromMix(m_Cache.reverbZoneMix);
    m_Cache.dopplerLevel = DopplerLevel;
    // 6. Doppler: a source moving away lowers the pitch.
    if (DopplerLevel <= 0.0f || m_Cache.spatialBlend <= 0.0f)
        m_Cache.dopplerPitch = 1.0f;
    else
    {
        const float length = Magnitude(m_Cache.relativePosition);
        const float radial = length > 0.0f && d > 0.0f ? Dot(m_Cache.relativePosition, m_Cache.relativeVelocity) / length : 0.0f;
        const float factor = manager != nullptr ? manager->m_DopplerFactor : 1.0f;
        const float raw = std::max((340.0f - factor * DopplerLevel * radial) / 340.0f, 1e-6f);
        m_Cache.dopplerPitch = (1.0f - m_Cache.spatialBlend) + m_Cache.spatialBlend * raw;
    }
    // 7-8.
    m_Cache.sourceMatrix = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    m_Cache.listenerMatrix = listener != nullptr ? listener->GetMatrix() : m_Cache.sourceMatrix;
    m_Cache.speakerCount = 2;
    if (manager != nullptr && manager->GetFMODSystem() != nullptr && manager->m_DefaultSpeakerMode >= 1 && manager->m_DefaultSpeakerMode <= 6)
        m_Cache.speakerCount = kSpeakerCounts[manager->m_DefaultSpeakerMode - 1];
    // 9-11.
    m_Cache.attenuation = AudioRolloffAttenuation(rolloffMode, d, MinDistance, MaxDistance, manager != nullptr ? manager->m_RolloffScale : 1.0f, rolloffCustomCurve);
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr)
    {
        // The plug-in may attenuate by distance itself.
        AudioSpatializerDistanceAttenuation callback = nullptr;
        std::memcpy(&callback, &m_SpatializerData->values[4], sizeof(callback));
        void* state = nullptr;
        if (callback != nullptr && SOURCE_CHECK(m_SpatializerDSP->getUserData(&state)) && state != nullptr)
        {
            float attenuation = m_Cache.attenuation;
            if (callback(static_cast<AudioEffectState*>(state), d, m_Cache.attenuation, &attenuation) == 0)
                m_Cache.attenuation = attenuation;
        }
    }
    m_Cache.volume = m_Volume;
    float audibility = 1.0f;
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr)
    {
        // The plug-in attenuates: before the effects the source's volume carries it, after them the
        // spatializer's input does; a plug-in that attenuates itself (flag 8) takes its input whole.
        const float blended = 1.0f + (m_Cache.attenuation - 1.0f) * m_SpatializerData->values[0];
        float gain = blended;
        audibility = blended;
        if ((m_SpatializerFlags & 8u) != 0)
            gain = 1.0f;
        else if (!SpatializePostEffects || BypassEffects)
        {
            gain = 1.0f;
            m_Cache.volume *= blended;
            audibility = 1.0f;
        }
        FMOD::DSPConnection* connection = nullptr;
        if (SOURCE_CHECK(m_SpatializerDSP->getInput(0, nullptr, &connection)) && connection != nullptr)
            SOURCE_CHECK(connection->setMix(gain));
    }
    if (m_DryGroup != nullptr)
        SOURCE_CHECK(m_DryGroup->setAudibilityFactor(audibility));
    m_Cache.mute = Mute;
    m_Cache.priority = Priority;
}

void AudioSource::AssignProps()
{
    AssignOutputGroup();
    DopplerLevel = std::clamp(DopplerLevel, 0.0f, 5.0f);
    SetPitch(m_Pitch);
    Priority = std::clamp(Priority, 0, 256);
    MinDistance = std::max(MinDistance, 0.0f);
    MaxDistance = std::max(MaxDistance, MinDistance);
    Pan2D = std::clamp(Pan2D, -1.0f, 1.0f);
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    SetLoop(m_Loop);
    SetSpatialize(Spatialize);
    UpdateCache();
}

bool AudioSource::ApplyChannelParameters(SoundChannelInstance& channel)
{
    const Cache& c = m_Cache;
    AudioSpatializerData* record = m_SpatializerDSP != nullptr ? m_SpatializerData : nullptr;
    AudioSpatializerData* ambisonic = channel.m_AmbisonicDecoder != nullptr ? m_AmbisonicData : nullptr;
    // A spatializer or an ambisonic decoder attenuates and pans itself.
    channel.m_DistanceAttenuation = record != nullptr || ambisonic != nullptr ? 1.0f : c.attenuation * c.spatialBlend + (1.0f - c.spatialBlend);
    channel.UpdateVolume();
    if (ambisonic != nullptr)
    {
        float attenuation = c.attenuation;
        AudioSpatializerDistanceAttenuation callback = nullptr;
        std::memcpy(&callback, &ambisonic->values[4], sizeof(callback));
        void* state = nullptr;
        if (callback != nullptr && SOURCE_CHECK(channel.m_AmbisonicDecoder->getUserData(&state)) && state != nullptr)
        {
            float overridden = attenuation;
            if (callback(static_cast<AudioEffectState*>(state), c.distance, attenuation, &overridden) == 0)
                attenuation = overridden;
        }
        channel.m_AmbisonicAttenuation = 1.0f + (attenuation - 1.0f) * ambisonic->values[0];
    }
    const FMOD_VECTOR position = SourceVector(c.position), velocity = SourceVector(c.velocity);
    SOURCE_CHECK(channel.set3DAttributes(&position, &velocity));
    if (m_SpatializerDSP != nullptr || channel.m_AmbisonicDecoder != nullptr)
    {
        SOURCE_CHECK(channel.set3DPanLevel(0.0f));
        SOURCE_CHECK(channel.setPan(0.0f));
    }
    else
    {
        SOURCE_CHECK(channel.set3DPanLevel(c.spatialBlend));
        SOURCE_CHECK(channel.set3DSpread(c.spread));
        SOURCE_CHECK(channel.setPan(c.stereoPan));
    }
    SOURCE_CHECK(channel.set3DMinMaxDistance(c.minDistance, c.maxDistance));
    for (AudioSpatializerData* each : {record, ambisonic})
        if (each != nullptr)
        {
            each->values[0] = c.spatialBlend;   // 32
            each->values[1] = c.reverbZoneMix;  // 33
            each->values[2] = c.spread;         // 34
            each->values[3] = c.stereoPan;      // 35
        }
    if (record != nullptr)
    {
        record->values[6] = c.minDistance;  // 38
        record->values[7] = c.maxDistance;  // 39
    }
    FMOD_REVERB_CHANNELPROPERTIES properties{};
    if (SOURCE_CHECK(channel.getReverbProperties(&properties)))
    {
        properties.Room = record != nullptr || ambisonic != nullptr ? -10000 : c.reverbRoom;
        SOURCE_CHECK(channel.setReverbProperties(&properties));
    }
    channel.m_DopplerPitch = c.dopplerPitch;
    channel.UpdatePitch();
    channel.m_SourceVolume = c.volume;
    if (ambisonic != nullptr)
    {
        channel.m_SourceVolume *= channel.m_AmbisonicAttenuation;
        ambisonic->values[7] = c.mute ? 0.0f : c.volume;
    }
    channel.UpdateVolume();
    SOURCE_CHECK(channel.setMute(c.mute));
    SOURCE_CHECK(channel.setPriority(c.priority));
    bool isVirtual = true;
    if (channel.GetFMODChannel() != nullptr)
        SOURCE_CHECK(channel.isVirtual(&isVirtual));
    return isVirtual;
}

void AudioSource::Update3D()
{
    if (!IsLive())
        return;
    UpdateCache();
    if (!m_Channel.IsValid())
    {
        m_HasScheduledStart = m_HasScheduledEnd = false;
        if (inScheduledList)
            if (AudioManager* manager = GetAudioManagerPtr())
            {
                const bool active = inActiveList;
                manager->RemoveSource(this);
                if (active)
                    manager->AddActiveSource(this);
            }
    }
    // An idle source counts as all virtual.
    bool allVirtual = true;
    if (m_Channel.IsValid())
        allVirtual = ApplyChannelParameters(*m_Channel.Get()) && allVirtual;
    m_OneShots.erase(std::remove_if(m_OneShots.begin(), m_OneShots.end(), [](const SoundChannel& c) { return !c.IsValid(); }), m_OneShots.end());
    for (const SoundChannel& oneShot : m_OneShots)
        allVirtual = ApplyChannelParameters(*oneShot.Get()) && allVirtual;
    for (VideoAudioData* output : m_VideoAudio)
        if (SoundChannelInstance* channel = output->channel.Get())
            allVirtual = ApplyChannelParameters(*channel) && allVirtual;
    // Effects of a source nobody hears sleep, when the settings say so.
    AudioManager* manager = GetAudioManagerPtr();
    const bool inactive = allVirtual && manager != nullptr && manager->m_VirtualizeEffects;
    if (inactive != m_EffectsInactive)
    {
        SetEffectsActive(!inactive);
        m_EffectsInactive = inactive;
    }
    RefreshPluginRecords();
}

void AudioSource::RefreshPluginRecords()
{
    for (AudioSpatializerData* record : {m_SpatializerData, m_AmbisonicData})
        if (record != nullptr)
        {
            std::memcpy(record->sourceMatrix, m_Cache.sourceMatrix.GetPtr(), sizeof(float) * 16);
            std::memcpy(record->listenerMatrix, m_Cache.listenerMatrix.GetPtr(), sizeof(float) * 16);
        }
    if (m_AmbisonicData != nullptr)
    {
        const int32_t speakers = m_Cache.speakerCount;
        std::memcpy(&m_AmbisonicData->values[6], &speakers, sizeof(speakers));  // 38
    }
}

// ---- Video audio ----------------------------------------------------------------------------------------

VideoAudioData::VideoAudioData(uint32_t providerId)
{
    if (!AudioSampleProvider::Acquire(providerId, &provider))
        provider = nullptr;
}

VideoAudioData::~VideoAudioData()
{
    if (owner != nullptr)
        owner->ForgetVideoAudio(this);
    channel = SoundChannel();
    if (provider != nullptr)
        provider->Release();
}

bool VideoAudioData::Open()
{
    AudioManager* manager = RunningAudio();
    if (provider == nullptr || manager == nullptr)
        return false;
    provider->SetOutputMode(1);
    FMOD::System* system = manager->GetFMODSystem();
    FMOD_DSP_DESCRIPTION dspDesc{};
    std::strncpy(dspDesc.name, "Video Audio", sizeof(dspDesc.name) - 1);
    dspDesc.channels = provider->GetChannelCount();
    dspDesc.read = &ReadCallback;
    dspDesc.userdata = this;
    FMOD::DSP* customdsp = nullptr;
    if (!SOURCE_CHECK(system->createDSP(&dspDesc, &customdsp)) || customdsp == nullptr)
        return false;
    FMOD::Channel* customchannel = nullptr;
    SOURCE_CHECK(system->playDSP(FMOD_CHANNEL_FREE, customdsp, true, &customchannel));
    if (customchannel == nullptr)
    {
        SOURCE_CHECK(customdsp->release());
        return false;
    }
    const FMOD_MODE mode = FMOD_LOOP_NORMAL | FMOD_3D | FMOD_SOFTWARE;
    SOURCE_CHECK(customchannel->setMode(mode));
    SOURCE_CHECK(customchannel->setFrequency(float(provider->GetSampleRate())));
    m_Dsp = customdsp;
    channel = SoundChannel::Create(SoundHandle(), true);
    channel->SetFMODChannel(customchannel);
    channel->m_Paused = false;
    channel->UpdatePauseState();
    return true;
}

FMOD_RESULT VideoAudioData::Release()
{
    if (SoundChannelInstance* instance = channel.Get())
        instance->Stop();
    channel = SoundChannel();
    FMOD_RESULT result = FMOD_OK;
    if (m_Dsp != nullptr)
    {
        result = m_Dsp->release();
        SOURCE_CHECK(result);
        m_Dsp = nullptr;
    }
    return result;
}

FMOD_RESULT VideoAudioData::ReadCallback(FMOD_DSP_STATE* state, float*, float* out, unsigned int length, int, int outChannels)
{
    VideoAudioData* data = nullptr;
    if (!SOURCE_CHECK(state->instance->getUserData(reinterpret_cast<void**>(&data))) || data == nullptr || data->provider == nullptr)
        return FMOD_ERR_INTERNAL;
    (void)data->provider->ConsumeSampleFrames(out, length * unsigned(outChannels));
    return FMOD_OK;
}

VideoAudioData* AudioSource::CreateVideoAudio(uint32_t providerId)
{
    AudioManager* manager = RunningAudio();
    if (manager == nullptr)
        return nullptr;
    SetupGroups();
    VideoAudioData* output = VELTO_NEW(VideoAudioData, kMemVideo, providerId);
    if (!output->Open())
    {
        VELTO_DELETE(output, kMemVideo);
        return nullptr;
    }
    output->owner = this;
    m_VideoAudio.push_back(output);
    SOURCE_CHECK(output->channel->setChannelGroup(m_DryGroup));
    ApplyFilters();
    AssignProps();
    ApplyChannelParameters(*output->channel.Get());
    manager->AddActiveSource(this);
    return output;
}

void AudioSource::ForgetVideoAudio(VideoAudioData* output)
{
    m_VideoAudio.erase(std::remove(m_VideoAudio.begin(), m_VideoAudio.end(), output), m_VideoAudio.end());
}

void AudioSource::SetupAmbisonicDecoder(SoundChannelInstance& channel)
{
    if (m_AmbisonicData == nullptr)
    {
        m_AmbisonicData = static_cast<AudioSpatializerData*>(VELTO_MALLOC(kMemAudio, sizeof(AudioSpatializerData)));
        std::memset(m_AmbisonicData, 0, sizeof(AudioSpatializerData));
        for (int i = 0; i < 16; ++i)
            m_AmbisonicData->listenerMatrix[i] = m_AmbisonicData->sourceMatrix[i] = (i % 5) == 0 ? 1.0f : 0.0f;
        m_AmbisonicData->values[7] = 1.0f;  // volume
    }
    AudioManager* manager = GetAudioManagerPtr();
    AudioEffectWrapper* wrapper = manager != nullptr ? manager->FindAmbisonicDecoderPlugin(kAudioEffectAmbisonicDecoder) : nullptr;
    if (wrapper != nullptr && m_AmbisonicParameters.size() != wrapper->GetDefinition().parameterCount)
        m_AmbisonicParameters.assign(wrapper->GetDefinition().parameterCount, std::numeric_limits<float>::infinity());
    if (channel.m_AmbisonicDecoder == nullptr)
    {
        if (FMOD::DSP* decoder = channel.AttachAmbisonicDecoder(m_AmbisonicData))
        {
            // Parameters set before are sent; unset ones take the decoder's own values.
            for (size_t i = 0; i < m_AmbisonicParameters.size(); ++i)
            {
                if (m_AmbisonicParameters[i] != std::numeric_limits<float>::infinity())
                    SOURCE_CHECK(decoder->setParameter(int(i), m_AmbisonicParameters[i]));
                else
                    SOURCE_CHECK(decoder->getParameter(int(i), &m_AmbisonicParameters[i], nullptr, 0));
            }
        }
    }
    if (channel.m_AmbisonicDecoder == nullptr)
        WarningStringObject("Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be created successfully. Make sure an "
                            "ambisonic decoder is selected in the audio settings.",
                            GetInstanceID());
}

void AudioSource::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(TYPEOF(AudioSource), kOnDidAddComponentMessage, &OnSourceDidAddComponent, nullptr);
}

void ProvideAudioSourceClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::AudioSource, ConcreteClassImplementation<AudioSource>(&AudioSource::InitializeClass));
}
