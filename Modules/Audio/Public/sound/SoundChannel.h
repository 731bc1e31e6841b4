#pragma once
// SoundChannelInstance: the engine's side of one playing voice. It exists before the kit channel
// does (its sound may still be loading) and buffers every parameter set on it until the kit
// channel arrives; from then on each setter goes to the kit. SoundChannel is the owners' weak
// handle: the instance is destroyed when the kit reports its channel's end, and every SoundChannel
// then turns empty. Main thread only.
#include <atomic>

#include "Modules/Audio/Public/sound/SoundHandle.h"
#include "Platform/SoundKit/SoundKit.h"

class SoundChannelInstance;

class SoundChannel
{
public:
    struct SharedData
    {
        std::atomic<int> references{1};
        SoundChannelInstance* object = nullptr;
    };

    SoundChannel() = default;
    SoundChannel(const SoundChannel& other);
    SoundChannel& operator=(const SoundChannel& other);
    ~SoundChannel();

    // A new instance playing handle (its kit channel comes later), linked into the sound manager's
    // channel list.
    static SoundChannel Create(const SoundHandle& handle, bool paused);

    SoundChannelInstance* operator->() const { return m_Shared != nullptr ? m_Shared->object : nullptr; }
    SoundChannelInstance* Get() const { return operator->(); }
    bool IsValid() const { return Get() != nullptr; }

private:
    friend class SoundChannelInstance;
    explicit SoundChannel(SharedData* shared);
    SharedData* m_Shared = nullptr;
};

class SoundChannelInstance
{
public:
    enum PendingBit : uint32_t
    {
        kPending3DAttributes = 1u << 0,
        kPendingConeOrientation = 1u << 1,
        kPendingConeSettings = 1u << 2,
        kPendingDistances = 1u << 3,
        kPendingPanLevel = 1u << 4,
        kPendingSpread = 1u << 5,
        kPendingCallback = 1u << 6,
        kPendingChannelGroup = 1u << 7,
        kPendingDelayStart = 1u << 8,
        kPendingDelayEnd = 1u << 9,
        kPendingDelayPause = 1u << 10,
        kPendingPan = 1u << 11,
        kPendingPositionPCM = 1u << 12,
        kPendingPriority = 1u << 13,
        kPendingReverb = 1u << 14,
        kPendingMute = 1u << 15,
        kPendingLoop = 1u << 16,
        kSomethingPending = 1u << 31,
    };

    struct ParameterBuffer
    {
        FMOD_VECTOR position{};
        FMOD_VECTOR velocity{};
        FMOD_VECTOR coneOrientation{};
        float coneInside = 360.0f, coneOutside = 360.0f, coneOutsideVolume = 1.0f;
        float minDistance = 1.0f, maxDistance = 500.0f;
        float panLevel = 1.0f;
        float spread = 0.0f;
        FMOD_CHANNEL_CALLBACK callback = nullptr;
        FMOD::ChannelGroup* channelGroup = nullptr;
        unsigned int delayHigh[FMOD_DELAYTYPE_MAX] = {};
        unsigned int delayLow[FMOD_DELAYTYPE_MAX] = {};
        float pan = 0.0f;
        unsigned int positionPCM = 0;
        int priority = 128;
        FMOD_REVERB_CHANNELPROPERTIES reverb{};
        bool mute = false;
        bool loop = false;
        uint32_t pending = 0;

        void Mark(uint32_t bit) { pending |= bit | kSomethingPending; }
        // Sends every pending parameter to the kit channel in the fixed order and clears its bit.
        void Apply(FMOD::Channel* channel);
    };

    SoundChannelInstance(const SoundHandle& handle, bool paused);
    virtual ~SoundChannelInstance();

    void SetFMODChannel(FMOD::Channel* channel);
    FMOD::Channel* GetFMODChannel() const { return m_FMODChannel; }
    void ApplyBufferedParameters();
    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    void Stop();
    void Update();
    FMOD_RESULT SetPositionPCM(unsigned int position);
    FMOD_RESULT SetLoop(bool loop);

    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, const FMOD_VECTOR* velocity);
    FMOD_RESULT set3DMinMaxDistance(float minDistance, float maxDistance);
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT set3DSpread(float angle);
    FMOD_RESULT setChannelGroup(FMOD::ChannelGroup* group);
    FMOD_RESULT setDelay(FMOD_DELAYTYPE type, unsigned int high, unsigned int low);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* properties);
    FMOD_RESULT getDelay(FMOD_DELAYTYPE type, unsigned int* high, unsigned int* low) const;
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties) const;
    FMOD_RESULT isPlaying(bool* playing) const;
    FMOD_RESULT isVirtual(bool* isVirtual) const;

    // The ambisonic-decoder plug-in's unit on this channel, made from the plug-in the audio settings
    // name with the given record (kept while the channel lives); null when none can be made.
    FMOD::DSP* AttachAmbisonicDecoder(void* ambisonicData);

    const ParameterBuffer& GetParameterBuffer() const { return m_Buffer; }
    const SoundHandle& GetSoundHandle() const { return m_Sound; }
    SoundChannel MakeHandle();

    // Set by the owners, then the matching update.
    float m_SourceVolume = 1.0f;
    float m_OneShotVolumeScale = 1.0f;
    float m_Pitch = 1.0f;
    float m_DopplerPitch = 1.0f;
    float m_BaseFrequency = 1.0f;
    float m_DistanceAttenuation = 1.0f;
    bool m_Paused = false;
    float m_AmbisonicAttenuation = 1.0f;
    uint32_t m_Flags = 0;  // bit 0: the one-shot volume scale applies
    FMOD::DSP* m_AmbisonicDecoder = nullptr;
    SoundUserDataGeneric m_UserData;

private:
    friend class SoundChannel;
    ParameterBuffer m_Buffer;
    FMOD::Channel* m_FMODChannel = nullptr;
    SoundHandle m_Sound;
    SoundChannel::SharedData* m_Shared = nullptr;
};

template<>
const char* SoundUserDataGeneric::GetUserDataString<SoundChannelInstance>();
template<>
uint32_t SoundUserDataGeneric::GetTypeHash<SoundChannelInstance>();

// The kit's channel callback: a channel end destroys the instance that owns the channel.
FMOD_RESULT FMODChannelCallback(FMOD::Channel* channel, int type, void* commandData1, void* commandData2);
