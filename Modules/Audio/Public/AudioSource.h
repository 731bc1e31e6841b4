#pragma once
// The audio source (class 82): plays audio clips in the scene. One source owns a main channel
// (Play), one-shot channels (PlayOneShot), and a dry and a wet channel group through which they reach
// the audio manager's output groups. Every frame (or fixed step) it recomputes its 3D state from the
// listener and sends it to its channels.
#include <vector>

#include "Modules/Audio/Public/AudioClients.h"
#include "Modules/Audio/Public/AudioExtensionProperties.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Core/PPtr.h"

class AudioClip;
class AudioCustomFilter;
struct AudioSpatializerData;
class AudioSampleProvider;
class AudioSource;

// A video player's audio track played through a source: a "Video Audio" unit that drains the track's
// sample provider on the mixer thread, played as a channel of the source. The video player owns it
// (AudioSource::CreateVideoAudio) and deletes it when done; a source that goes first releases its
// unit and marks it detached.
class VideoAudioData
{
public:
    explicit VideoAudioData(uint32_t providerId);
    virtual ~VideoAudioData();
    // Stops and detaches the channel, releases the unit.
    FMOD_RESULT Release();
    static FMOD_RESULT ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int outChannels);

    bool detached = false;
    FMOD::DSP* m_Dsp = nullptr;
    SoundChannel channel;
    AudioSampleProvider* provider = nullptr;
    AudioSource* owner = nullptr;

private:
    friend class AudioSource;
    bool Open();
};

// The reference to the output mixer group: an object pointer stored as "PPtr<AudioMixerGroup>" (the
// mixer group class is not registered here, so it never resolves).
struct AudioMixerGroupReference
{
    int32_t instanceID = 0;
    static const char* GetTypeString() { return "PPtr<AudioMixerGroup>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

enum AudioRolloffMode
{
    kRolloffLogarithmic = 0,
    kRolloffLinear = 1,
    kRolloffCustom = 2,
};

// The rolloff attenuation at distance d (clamped to 0..1); scale is the manager's rolloff scale.
float AudioRolloffAttenuation(int mode, float distance, float minDistance, float maxDistance, float scale, const AnimationCurve& custom);
// The reverb room in millibels of a reverb-zone mix.
int AudioReverbRoomFromMix(float mix);

class AudioSource : public Behaviour, public AudioSourceClient, public AudioExtensionPropertyHolder
{
public:
    AudioSource(MemLabelId label, ObjectCreationMode mode);
    ~AudioSource() override;

    const TypeRecord* GetType() const override { return TYPEOF(AudioSource); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(AudioSource); }
    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AddToManager() override;
    void RemoveFromManager() override;

    // AudioSourceClient (the audio manager's calls).
    void Update() override;
    void FixedUpdate() override;
    void UpdatePauseState() override;
    SoundChannel GetMainChannel() override { return m_Channel; }
    void SetStartDelayInPlace() override { m_HasScheduledStart = true; }
    void ReleaseChannelGroups() override;
    void AwakeAfterLoad(int loadMode) override { AwakeAfterLoad(AwakeFromLoadMode(loadMode)); }
    bool IgnoresListenerPause() const override { return m_IgnoreListenerPause; }
    void AssignOutputGroup() override;

    // Playback. Play: 0 at once, -d in d seconds, a positive time on the audio manager's clock.
    void Play(double time = 0.0);
    void PlayOneShot(AudioClip& clip, float volumeScale = 1.0f);
    void Stop(bool stopOneShots);
    bool IsPlaying() const;
    void SetPitch(float pitch);
    float GetPitch() const { return m_Pitch; }
    void SetVolume(float volume);
    float GetVolume() const { return m_Volume; }
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }
    void SetAudioClip(AudioClip* clip);
    AudioClip* GetAudioClip() const;
    void SetMaxDistance(float distance);
    // Stored; a source that now wants a spatializer and has none, or has one it no longer wants,
    // sets up its groups again.
    void SetSpatialize(bool spatialize);
    void ShiftScheduledTimes(int64_t samples);
    void SetupGroups();
    // Puts the script filters of the game object into the wet group (in component order).
    void ApplyFilters();
    AudioCustomFilter* GetPlayingFilter() const { return m_PlayingFilter; }
    // A filter that goes tells its source.
    void ForgetFilter(AudioCustomFilter* filter);
    void RemoveFromManagerIfIdle(bool force);
    // A video audio output of the provider (null with audio disabled or when it cannot be opened).
    VideoAudioData* CreateVideoAudio(uint32_t providerId);
    const std::vector<VideoAudioData*>& GetVideoAudio() const { return m_VideoAudio; }
    void ForgetVideoAudio(VideoAudioData* output);
    bool IsLive() const { return IsAddedToManager(); }

    // 3D.
    struct Cache
    {
        Vector3f position = Vector3f::zero;
        Vector3f velocity = Vector3f::zero;
        float distance = 0.0f;
        Vector3f relativeVelocity = Vector3f::zero;
        Vector3f relativePosition = Vector3f::zero;
        float spatialBlend = 0.0f;
        float spread = 0.0f;
        float stereoPan = 0.0f;
        float minDistance = 0.0f, maxDistance = 0.0f;
        float reverbZoneMix = 0.0f;
        int reverbRoom = 0;
        float dopplerPitch = 1.0f;
        float dopplerLevel = 0.0f;
        Matrix4x4f sourceMatrix = Matrix4x4f::identity;
        Matrix4x4f listenerMatrix = Matrix4x4f::identity;
        int speakerCount = 2;
        float attenuation = 1.0f;
        float volume = 1.0f;
        bool mute = false;
        int priority = 128;
    };
    void UpdateCache();
    void AssignProps();
    // Sends the cache to the channel; answers whether the channel is virtual.
    bool ApplyChannelParameters(SoundChannelInstance& channel);
    void Update3D();
    void SetupAmbisonicDecoder(SoundChannelInstance& channel);
    // The spatializer plug-in's records take the source and listener matrices.
    void RefreshPluginRecords();
    void SetEffectsActive(bool active);
    const Cache& GetCache() const { return m_Cache; }
    FMOD::DSP* GetSpatializerDSP() const { return m_SpatializerDSP; }
    AudioSpatializerData* GetSpatializerData() const { return m_SpatializerData; }
    // Every channel virtual (or none playing) while the audio settings virtualize effects.
    bool AreEffectsInactive() const { return m_EffectsInactive; }
    // The record the channels' ambisonic decoders read (made on the first ambisonic play), and the
    // decoder's parameters (+infinity: not set, read back from the decoder).
    AudioSpatializerData* GetAmbisonicData() const { return m_AmbisonicData; }
    const std::vector<float>& GetAmbisonicParameters() const { return m_AmbisonicParameters; }

    FMOD::ChannelGroup* GetDryGroup() const { return m_DryGroup; }
    FMOD::ChannelGroup* GetWetGroup() const { return m_WetGroup; }
    size_t GetOneShotCount() const { return m_OneShots.size(); }
    SoundChannel GetOneShot(size_t index) const { return m_OneShots[index]; }
    bool IsConvertedFromOldVersion() const { return m_ConvertedFromOldVersion; }

    // Serialized settings.
    AnimationCurve panLevelCustomCurve;
    AnimationCurve reverbZoneMixCustomCurve;
    AnimationCurve spreadCustomCurve;
    AnimationCurve rolloffCustomCurve;
    int Priority = 128;
    float DopplerLevel = 1.0f;
    float MinDistance = 1.0f;
    float MaxDistance = 500.0f;
    float Pan2D = 0.0f;
    int rolloffMode = kRolloffLogarithmic;
    bool Mute = false;
    bool Spatialize = false;
    bool SpatializePostEffects = false;
    bool BypassEffects = false;
    bool BypassListenerEffects = false;
    bool BypassReverbZones = false;
    PPtr<AudioClip> m_audioClip;
    AudioMixerGroupReference OutputAudioMixerGroup;
    bool m_PlayOnAwake = true;

    static void InitializeClass();

private:
    template<class TransferFunction>
    void ConvertVersion1(TransferFunction& transfer);
    void SetDefaults();
    // Tells the managed audio settings that this source started playing.
    void InvokeSourcePlayHook();
    float CurveValue(const AnimationCurve& curve, float distance) const;
    void ClearChannelsAndFlags();
    void ReleaseSpatializer();

    float m_Pitch = 1.0f;
    float m_Volume = 1.0f;
    bool m_Loop = false;
    bool m_IgnoreListenerPause = false;
    bool m_ConvertedFromOldVersion = false;

    Cache m_Cache;
    std::vector<SoundChannel> m_OneShots;
    SoundChannel m_Channel;
    FMOD::ChannelGroup* m_DryGroup = nullptr;
    FMOD::ChannelGroup* m_WetGroup = nullptr;
    bool m_PlayOnAwakePending = false;
    bool m_HasScheduledStart = false;
    bool m_HasScheduledEnd = false;
    int m_VelocityUpdateMode = 0;
    uint64_t m_ListenerPauseClock = 0;
    bool m_ListenerPauseNoted = false;  // a clock of 0 is a valid note
    bool m_Paused = true;
    bool m_Registered = false;
    bool m_HasCachedPosition = false;
    void DetachFilters();
    AudioCustomFilter* m_PlayingFilter = nullptr;
    std::vector<AudioCustomFilter*> m_Filters;  // the filters this source owns
    std::vector<VideoAudioData*> m_VideoAudio;
    FMOD::DSP* m_SpatializerDSP = nullptr;
    AudioSpatializerData* m_SpatializerData = nullptr;  // the plug-in's record (the unit owns it)
    uint64_t m_SpatializerFlags = 0;
    bool m_EffectsInactive = false;
    AudioSpatializerData* m_AmbisonicData = nullptr;  // owned
    std::vector<float> m_AmbisonicParameters;
    void FreeAmbisonicData();
};

void ProvideAudioSourceClassImplementation();
