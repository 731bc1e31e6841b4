#pragma once
// The mixer runtime: a mixer's constant (groups, effects, parameters, snapshots, exposed parameters)
// becomes one kit channel group per mixer group with its fader and effect units, and parameter
// arrays that move between snapshots each frame. The mixer asset classes are not registered here:
// mixers are made in code (AudioMixer) from a constant made in code.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioClients.h"
#include "Modules/Audio/Public/AudioEffectHost.h"

struct AudioMixerGroupConstant
{
    FMOD_GUID guid{};
    int parentIndex = -1;
    int volumeIndex = -1;  // parameter of the group's volume (dB), -1 for none
    int pitchIndex = -1;   // parameter of the group's pitch, -1 for none
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;
};

enum AudioMixerEffectType
{
    kMixerEffectDuckVolume = -5,
    kMixerEffectReceive = -4,
    kMixerEffectSend = -3,
    kMixerEffectFader = -2,
};

struct AudioMixerEffectConstant
{
    int type = kMixerEffectFader;  // -1 and 1..999 built-in kit types; 0 and from 1000 plug-ins (index type - 1000)
    int groupIndex = 0;
    int sendTarget = -1;
    int wetMixIndex = -1;
    int levelEffect = -1;
    std::vector<int> parameterIndices;
    bool bypass = false;
};

struct AudioMixerSnapshotConstant
{
    std::vector<float> values;           // one per parameter
    std::vector<int> transitionTypes;    // one per parameter
    std::vector<int> overrides;          // parameter indices
};

struct AudioMixerConstant
{
    std::vector<AudioMixerGroupConstant> groups;
    std::vector<std::string> groupNames;
    std::vector<AudioMixerEffectConstant> effects;
    std::vector<float> startValues;
    std::vector<AudioMixerSnapshotConstant> snapshots;
    std::vector<int> exposedParameters;
    std::vector<std::string> pluginNames;
};

// A gain from decibels: 0 at -80 dB or below.
float AudioMixerGainFromDecibels(float decibels);
// The transition curve of a snapshot parameter at progress t (types 0 to 5; others give 0).
float AudioMixerTransition(int type, float t);

struct AudioMixerRuntime
{
    struct FaderRecord
    {
        float level = 1.0f;
        bool active = false;
        bool metered = false;
        // Metering on the mixer thread: the smoothed mean square of up to 8 channels and the
        // largest of them, the level the suspension test reads.
        float meanSquare[8] = {};
        float measuredLevel = 0.0f;
    };
    // "Duck Volume": parameters (threshold dB, ratio, attack ms, release ms, make-up gain dB, knee dB,
    // side-chain mix) and its state on the mixer thread.
    struct DuckState
    {
        float parameters[7] = {-25.0f, 2.0f, 100.0f, 500.0f, 0.0f, 10.0f, 1.0f};
        float envelope = 0.0f;
        float gain = 1.0f;
        float targetGain = 1.0f;
        unsigned int frameCounter = 0;
        float meterLevelDecibels = -200.0f;
        float meterGainDecibels = 0.0f;
        float* sideChain = nullptr;  // what sends aimed at the duck added this block
        size_t sideChainSize = 0;
    };
    struct Group
    {
        FMOD::ChannelGroup* group = nullptr;
        FMOD::DSP* fader = nullptr;
        FaderRecord defaultFader;
        FaderRecord effectFader;
        bool muted = false;
    };
    struct Effect
    {
        FMOD::DSP* unit = nullptr;
        FMOD::DSPConnection* dry = nullptr;
        FMOD::DSPConnection* wet = nullptr;
        float wetLevel = 1.0f;
        bool bypassed = false;
        uint32_t stateFlags = 0;
        // Receives, sends and side-chain targets: the block the sends add into.
        std::vector<float> sideChain;
        DuckState duck;
        // A send: the target's buffer and the level applied to the last block.
        float* sendTarget = nullptr;
        size_t sendTargetSize = 0;
        float lastSendLevel = 0.0f;
    };

    std::vector<Group> groups;
    std::vector<Effect> effects;
    FMOD::ChannelGroup* muteGroup = nullptr;
    std::vector<float> startValues, currentValues, previousValues, targetValues;
    std::vector<bool> changed;
    std::vector<float> exposedValues;  // negative infinity: not set
    int snapshotIndex = 0;
    float transitionProgress = 1.0f;
    float transitionTime = 0.0f;
    bool blendToTarget = false;
    bool suspended = false;
    bool suspensionEnabled = false;
    unsigned int sampleRate = 48000;

    static AudioMixerRuntime* Create(const AudioMixerConstant& constant, FMOD::System* system, int snapshotIndex, bool suspension);
    static void Update(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, FMOD::System* system, float deltaTime, float suspensionLevel);
    static void Destroy(AudioMixerRuntime* runtime, FMOD::System* system);
    static FMOD::ChannelGroup* GetGroupChannelGroup(const AudioMixerConstant& constant, const AudioMixerRuntime& runtime, const FMOD_GUID& guid);
    static void ConnectOutput(AudioMixerRuntime& runtime, FMOD::ChannelGroup* output);
    static void SetGroupMuted(AudioMixerRuntime& runtime, int group, bool muted);
    static void UpdateBypass(const AudioMixerConstant& constant, AudioMixerRuntime& runtime);
};

// The dry level of an effect at the given wet gain: what the wet path leaves, scaled by the level
// of the effect it refers to (none: 1).
float AudioMixerDryLevel(float wetGain, const AudioMixerRuntime::Effect* levelEffect);

// Processes of the built-in effects, on the kit's mixer thread (effectData is the runtime's Effect).
int AudioMixerDuckVolumeProcess(AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int outChannels);
int AudioMixerSendProcess(AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int outChannels);
int AudioMixerReceiveProcess(AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int outChannels);

// A capture sink of a mixer: its unit copies what reaches the mixer's master group into the buffer
// (as far as it has room) and passes it on, or outputs silence while the sink is muted.
struct AudioMixerSink
{
    FMOD::DSP* m_DSP = nullptr;
    std::vector<float> buffer;
    size_t written = 0;     // samples copied so far (mixer thread)
    bool muted = false;
    bool remove = false;    // released and dropped by the next CreateSinks
};

// A mixer made in code: its constant, runtime, output group and settings.
class AudioMixer : public AudioMixerClient
{
public:
    AudioMixer(std::string name, AudioMixerConstant constant);
    ~AudioMixer() override;

    bool EnsureRuntime();
    void Update(float deltaTime) override;
    bool UsesUnscaledTime() const override { return m_UnscaledTime; }
    void ReleaseRuntime() override;
    void ReassignOutput() override { AssignOutput(); }
    const AudioMixerClient* GetOutputMixer() const override { return m_OutputMixer; }
    void AssignOutput();
    void UpdateMuteSoloBypass();
    FMOD::ChannelGroup* GetGroupChannelGroup(const FMOD_GUID& guid);
    // Sets an exposed parameter (negative infinity clears it).
    void SetExposedValue(int exposedIndex, float value);
    void TransitionToSnapshot(int snapshot, float time);
    void CreateSinks();
    void ReleaseSinks();

    AudioMixerRuntime* GetRuntime() const { return m_Runtime; }
    const AudioMixerConstant& GetConstant() const { return m_Constant; }
    AudioMixerConstant& GetWritableConstant() { return m_Constant; }

    // The output: a group of another mixer (by GUID), or none for the device.
    AudioMixer* m_OutputMixer = nullptr;
    FMOD_GUID m_OutputGroup{};
    float m_SuspensionThreshold = -80.0f;
    bool m_EnableSuspend = false;
    bool m_UnscaledTime = false;
    int m_StartSnapshot = 0;
    // Capture sinks (owned by whoever added them; the mixer owns their units).
    std::vector<AudioMixerSink*> m_Sinks;

private:
    std::string m_Name;
    AudioMixerConstant m_Constant;
    AudioMixerRuntime* m_Runtime = nullptr;
};
