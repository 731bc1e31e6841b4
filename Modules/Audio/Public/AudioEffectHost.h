#pragma once
// The native audio-effect host: an effect definition (the native interface's plain record) becomes
// an AudioEffectWrapper owning a kit DSP description whose callbacks translate the kit's calls into
// the definition's; units made from it carry an AudioEffectState. Built-in definitions ("MasterDSP")
// and the plug-ins' definitions go through the same path.
#include <atomic>
#include <cstdint>
#include <vector>

#include "Platform/SoundKit/SoundKit.h"

struct AudioEffectState;

typedef int (*AudioEffectCallback)(AudioEffectState* state);
typedef int (*AudioEffectProcessCallback)(AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int outChannels);
typedef int (*AudioEffectSetPositionCallback)(AudioEffectState* state, unsigned int position);
typedef int (*AudioEffectSetFloatCallback)(AudioEffectState* state, int index, float value);
typedef int (*AudioEffectGetFloatCallback)(AudioEffectState* state, int index, float* value, char* valueText);
typedef int (*AudioEffectGetFloatBufferCallback)(AudioEffectState* state, const char* name, float* buffer, int count);

struct AudioEffectParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultValue;
    float displayScale;
    float displayExponent;
    uint32_t padding;
};
static_assert(sizeof(AudioEffectParameterDefinition) == 64);

enum : uint64_t
{
    kAudioEffectSideChainTarget = 1u << 0,
    kAudioEffectSpatializer = 1u << 1,
    kAudioEffectAmbisonicDecoder = 1u << 2,
    kAudioEffectUsesListenerData = 1u << 4,
};

struct AudioEffectDefinition
{
    uint32_t structSize;            // 136
    uint32_t parameterStructSize;   // 64
    uint32_t apiVersion;
    uint32_t pluginVersion;
    uint32_t channels;
    uint32_t parameterCount;
    uint64_t flags;
    char name[32];
    AudioEffectCallback create;
    AudioEffectCallback release;
    AudioEffectCallback reset;
    AudioEffectProcessCallback process;
    AudioEffectSetPositionCallback setPosition;
    AudioEffectParameterDefinition* parameters;
    AudioEffectSetFloatCallback setFloatParameter;
    AudioEffectGetFloatCallback getFloatParameter;
    AudioEffectGetFloatBufferCallback getFloatBuffer;
};
static_assert(sizeof(AudioEffectDefinition) == 136);

// The process-wide host record: written by the audio manager, advanced by the master unit, read by
// every effect.
struct AudioHostRecord
{
    std::atomic<uint64_t> dspClock{0};
    std::atomic<uint32_t> flags{0};  // bit 0 playing, bit 1 paused
    std::atomic<uint32_t> sampleRate{0};
    std::atomic<uint32_t> dspBufferLength{0};
};
AudioHostRecord& GetAudioHostRecord();

class AudioEffectWrapper;

enum : uint32_t
{
    kAudioEffectStatePlaying = 1u << 0,
    kAudioEffectStatePaused = 1u << 1,
    kAudioEffectStateMuted = 1u << 2,
    kAudioEffectStateSideChainTarget = 1u << 3,
};

struct AudioEffectState
{
    uint32_t structSize;        // 80
    uint32_t sampleRate;
    uint64_t currentDSPTick;
    uint64_t previousDSPTick;
    float* sideChainBuffer;
    void* effectData;
    uint32_t flags;             // bit 0 playing, bit 1 paused, bit 2 muted, bit 3 side-chain target
    uint32_t padding;
    AudioHostRecord* hostInternal;
    void* spatializerData;
    uint32_t dspBufferLength;
    uint32_t hostAPIVersion;    // 0x010402
    void* ambisonicData;
    // Host data.
    AudioEffectWrapper* wrapper;
    FMOD::DSP* unit;
    bool ownsSpatializerData;
};
static_assert(offsetof(AudioEffectState, ambisonicData) == 72);

// The spatializer data record: listener matrix, source matrix, further per-source values: spatial
// blend, reverb-zone mix, spread, stereo pan, the plug-in's distance-attenuation callback (two
// slots), minimum and maximum distance.
struct AudioSpatializerData
{
    float listenerMatrix[16];
    float sourceMatrix[16];
    float values[8];
};
// The ambisonic data record a source hands its channels' decoders: the same matrices and values,
// but values[6] is the output speaker count (a 32-bit int) and values[7] the volume.
typedef AudioSpatializerData AudioAmbisonicData;
// The callback in values[4..5]: (plug-in state, distance, attenuation in, attenuation out); 0 means
// the output is used.
typedef int (*AudioSpatializerDistanceAttenuation)(AudioEffectState* state, float distance, float attenuationIn, float* attenuationOut);
static_assert(sizeof(AudioSpatializerDistanceAttenuation) <= 2 * sizeof(float));
static_assert(sizeof(AudioSpatializerData) == 160);

class AudioEffectWrapper
{
public:
    explicit AudioEffectWrapper(const AudioEffectDefinition& definition);
    ~AudioEffectWrapper();
    void Retain() { m_References.fetch_add(1); }
    void Release();
    int GetReferenceCount() const { return m_References.load(); }
    const AudioEffectDefinition& GetDefinition() const { return m_Definition; }
    FMOD_DSP_DESCRIPTION& GetDescription() { return m_Description; }

private:
    FMOD_DSP_DESCRIPTION m_Description{};
    AudioEffectDefinition m_Definition{};
    std::vector<FMOD_DSP_PARAMETERDESC> m_KitParameters;
    std::vector<char*> m_DescriptionTexts;
    std::vector<AudioEffectParameterDefinition> m_Parameters;
    std::atomic<int> m_References{1};
};

struct AudioEffectWrapperRef
{
    AudioEffectWrapper* wrapper = nullptr;
    bool seen = false;
};

// A wrapper reference from a definition (the wrapper starts with the reference's count of 1).
AudioEffectWrapper* CreateAudioEffectWrapper(const AudioEffectDefinition& definition);
// A unit from the wrapper: null on failure (the kit's result in *result when given).
FMOD::DSP* CreateAudioEffectUnit(AudioEffectWrapper* wrapper, FMOD::System* system, void* effectData, float* sideChainBuffer, void* ambisonicData,
                                 void** spatializerData, FMOD_RESULT* result = nullptr);

// Sets or clears the muted flag of the unit's effect state (the mixer marks the effects of muted
// groups); read by the effect on the mixer thread.
void SetAudioEffectUnitMuted(FMOD::DSP* unit, bool muted);

// The registered native plug-ins: each publishes an array of definitions. The registry refresh of
// the audio manager follows what is registered at the moment of the query.
void RegisterAudioPlugin(AudioEffectDefinition* const* definitions, int count);
void UnregisterAudioPlugin(AudioEffectDefinition* const* definitions);
int GetAudioPluginCount();
AudioEffectDefinition* const* GetAudioPluginDefinitions(int plugin, int* count);
