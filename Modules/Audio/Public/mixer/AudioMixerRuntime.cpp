#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"

#include <algorithm>
#include <cstring>

#include "Modules/Audio/Public/AudioErrors.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    const char kRuntimePath[] = "Modules/Audio/Public/mixer/audiomixerruntime";
    const float kNotSet = -std::numeric_limits<float>::infinity();

    // Kit failures inside the runtime are printed and ignored.
    bool Printed(FMOD_RESULT result, int line)
    {
        if (result == FMOD_OK)
            return true;
        LogPrintf("FMOD error in %s line %d: code=%s (%d)\n", kRuntimePath, line, FMOD_ErrorString(result), result);
        return false;
    }
#define MIXER_CHECK(call) Printed((call), __LINE__)

    // The group fader meters only: the group's gain goes to its kit group's volume.
    int FaderProcess(AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int)
    {
        AudioMixerRuntime::FaderRecord* record = static_cast<AudioMixerRuntime::FaderRecord*>(state->effectData);
        float peak = 0.0f;
        for (unsigned int i = 0; i < frames * unsigned(inChannels); ++i)
            peak = std::max(peak, std::fabs(in[i]));
        if (record != nullptr)
            record->metered = record->metered || peak > 0.0f;
        std::memcpy(out, in, sizeof(float) * frames * unsigned(inChannels));
        return 0;
    }

    FMOD::DSP* MakeFader(FMOD::System* system, AudioMixerRuntime::FaderRecord* record, const char* name)
    {
        AudioEffectDefinition definition{};
        definition.structSize = 136;
        definition.parameterStructSize = 64;
        std::strncpy(definition.name, name, sizeof(definition.name) - 1);
        definition.process = &FaderProcess;
        AudioEffectWrapper* wrapper = CreateAudioEffectWrapper(definition);
        FMOD::DSP* unit = CreateAudioEffectUnit(wrapper, system, record, nullptr, nullptr, nullptr);
        wrapper->Release();
        return unit;
    }

    bool SameMixerGroupGuid(const FMOD_GUID& a, const FMOD_GUID& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }
}

float AudioMixerGainFromDecibels(float decibels) { return decibels <= -80.0f ? 0.0f : std::pow(10.0f, decibels / 20.0f); }

float AudioMixerTransition(int type, float t)
{
    switch (type)
    {
        case 0: return t;
        case 1: return 3.0f * t * t - 2.0f * t * t * t;
        case 2: return t * t;
        case 3: return std::sqrt(t);
        case 4: return t > 1e-9f ? 1.0f : 0.0f;
        case 5: return t >= 1.0f ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

AudioMixerRuntime* AudioMixerRuntime::Create(const AudioMixerConstant& constant, FMOD::System* system, int snapshotIndex, bool suspension)
{
    AudioMixerRuntime* runtime = VELTO_NEW(AudioMixerRuntime, kMemAudio);
    MIXER_CHECK(system->createChannelGroup("MuteGroup", &runtime->muteGroup));
    if (runtime->muteGroup != nullptr)
        MIXER_CHECK(runtime->muteGroup->setMute(true));

    runtime->groups.resize(constant.groups.size());
    for (size_t g = 0; g < constant.groups.size(); ++g)
    {
        Group& group = runtime->groups[g];
        const char* name = g < constant.groupNames.size() ? constant.groupNames[g].c_str() : "";
        MIXER_CHECK(system->createChannelGroup(name, &group.group));
        group.defaultFader.active = true;
        group.defaultFader.metered = g == 0;
        const int parent = constant.groups[g].parentIndex;
        FMOD::ChannelGroup* into = g == 0 || parent < 0 || size_t(parent) >= g ? runtime->muteGroup : runtime->groups[size_t(parent)].group;
        if (group.group != nullptr && into != nullptr)
            MIXER_CHECK(into->addGroup(group.group));
    }

    runtime->effects.resize(constant.effects.size());
    for (size_t e = 0; e < constant.effects.size(); ++e)
    {
        const AudioMixerEffectConstant& definition = constant.effects[e];
        Effect& effect = runtime->effects[e];
        if (definition.groupIndex < 0 || size_t(definition.groupIndex) >= runtime->groups.size())
            continue;
        Group& group = runtime->groups[size_t(definition.groupIndex)];
        if (definition.type == kMixerEffectFader)
        {
            group.effectFader.active = true;
            group.defaultFader.active = false;
            effect.unit = MakeFader(system, &group.effectFader, "EmbeddedFader");
            if (effect.unit != nullptr)
                MIXER_CHECK(effect.unit->setBypass(true));  // until set-up ends
        }
        else if (definition.type == -1 || (definition.type >= 1 && definition.type <= 999))
        {
            if (system->createDSPByType(definition.type, &effect.unit) != FMOD_OK)
                ErrorString("Could not initialise internal audio effect");
        }
        else if (definition.type == 0 || definition.type >= 1000)
        {
            const size_t plugin = definition.type >= 1000 ? size_t(definition.type - 1000) : 0;
            const std::string name = plugin < constant.pluginNames.size() ? constant.pluginNames[plugin] : std::string();
            AudioEffectWrapper* wrapper = nullptr;
            if (AudioManager* manager = GetAudioManagerPtr())
                for (AudioEffectWrapperRef& ref : manager->GetEffectWrappers())
                    if (name == ref.wrapper->GetDefinition().name)
                        wrapper = ref.wrapper;
            if (wrapper == nullptr)
                ErrorStringFormat("Audio effect %s could not be found. Check that the project contains the correct native audio plugin libraries and that the importer settings are set up correctly.",
                                  name.c_str());
            else
                effect.unit = CreateAudioEffectUnit(wrapper, system, nullptr, nullptr, nullptr, nullptr);
        }
        if (effect.unit == nullptr)
        {
            LogPrintf("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does not seem to support it.\n", definition.type);
            continue;
        }
        MIXER_CHECK(group.group->addDSP(effect.unit, nullptr));
        effect.wetLevel = 1.0f;
    }

    for (Group& group : runtime->groups)
    {
        if (!group.defaultFader.active && !group.defaultFader.metered)
            continue;
        group.fader = MakeFader(system, &group.defaultFader, "Fader");
        if (group.fader != nullptr)
        {
            MIXER_CHECK(group.fader->setBypass(true));
            MIXER_CHECK(group.group->addDSP(group.fader, nullptr));
        }
    }

    const int snapshots = int(constant.snapshots.size());
    runtime->snapshotIndex = snapshots > 0 ? std::clamp(snapshotIndex, 0, snapshots - 1) : 0;
    runtime->startValues = constant.startValues;
    runtime->currentValues = constant.startValues;
    runtime->previousValues.assign(constant.startValues.size(), std::numeric_limits<float>::quiet_NaN());
    runtime->changed.assign(constant.startValues.size(), false);
    runtime->exposedValues.assign(constant.exposedParameters.size(), kNotSet);
    runtime->transitionProgress = 1.0f;
    runtime->transitionTime = 0.0f;

    for (Effect& effect : runtime->effects)
        if (effect.unit != nullptr)
            MIXER_CHECK(effect.unit->setBypass(false));
    runtime->suspended = false;
    (void)suspension;
    Update(constant, *runtime, system, 0.0f, 10000.0f);
    return runtime;
}

void AudioMixerRuntime::Update(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, FMOD::System*, float deltaTime, float)
{
    // 1. Transition progress.
    if (runtime.transitionTime > 0.0f)
        runtime.transitionProgress = std::min(1.0f, runtime.transitionProgress + deltaTime / runtime.transitionTime);
    else
        runtime.transitionProgress = 1.0f;
    const float t = runtime.transitionProgress;

    // 2. Current values.
    const size_t count = runtime.currentValues.size();
    if (runtime.blendToTarget && runtime.targetValues.size() == count)
    {
        for (size_t p = 0; p < count; ++p)
            runtime.currentValues[p] = runtime.startValues[p] + t * (runtime.targetValues[p] - runtime.startValues[p]);
    }
    else if (size_t(runtime.snapshotIndex) < constant.snapshots.size())
    {
        const AudioMixerSnapshotConstant& snapshot = constant.snapshots[size_t(runtime.snapshotIndex)];
        auto move = [&](size_t p) {
            if (p >= count || p >= snapshot.values.size())
                return;
            const int type = p < snapshot.transitionTypes.size() ? snapshot.transitionTypes[p] : 0;
            runtime.currentValues[p] = runtime.startValues[p] + AudioMixerTransition(type, t) * (snapshot.values[p] - runtime.startValues[p]);
        };
        for (size_t p = 0; p < count; ++p)
            move(p);
        for (int p : snapshot.overrides)
            if (p >= 0)
                move(size_t(p));
    }
    // 3. Exposed values that are set win.
    for (size_t e = 0; e < runtime.exposedValues.size() && e < constant.exposedParameters.size(); ++e)
    {
        const int p = constant.exposedParameters[e];
        if (runtime.exposedValues[e] != kNotSet && p >= 0 && size_t(p) < count)
            runtime.currentValues[size_t(p)] = runtime.exposedValues[e];
    }
    // 4. Changes against the previous frame.
    for (size_t p = 0; p < count; ++p)
        runtime.changed[p] = !(runtime.currentValues[p] == runtime.previousValues[p]);
    // 5. Group volume and pitch.
    for (size_t g = 0; g < runtime.groups.size() && g < constant.groups.size(); ++g)
    {
        Group& group = runtime.groups[g];
        const int volume = constant.groups[g].volumeIndex;
        if (volume >= 0 && size_t(volume) < count && runtime.changed[size_t(volume)])
        {
            const float gain = AudioMixerGainFromDecibels(runtime.currentValues[size_t(volume)]);
            if (group.defaultFader.active)
                group.defaultFader.level = gain;
            if (group.effectFader.active)
                group.effectFader.level = gain;
            if (group.group != nullptr)
                MIXER_CHECK(group.group->setVolume(gain));
        }
        const int pitch = constant.groups[g].pitchIndex;
        if (pitch >= 0 && size_t(pitch) < count && runtime.changed[size_t(pitch)] && group.group != nullptr)
            MIXER_CHECK(group.group->setPitch(runtime.currentValues[size_t(pitch)]));
    }
    // 6. Wet levels and bypass; changed parameters go to their units in list order.
    for (size_t e = 0; e < runtime.effects.size() && e < constant.effects.size(); ++e)
    {
        const AudioMixerEffectConstant& definition = constant.effects[e];
        Effect& effect = runtime.effects[e];
        if (effect.unit == nullptr)
            continue;
        if (definition.wetMixIndex >= 0 && size_t(definition.wetMixIndex) < count && runtime.changed[size_t(definition.wetMixIndex)])
            effect.wetLevel = AudioMixerGainFromDecibels(runtime.currentValues[size_t(definition.wetMixIndex)]);
        const bool groupBypasses = definition.groupIndex >= 0 && size_t(definition.groupIndex) < constant.groups.size() &&
                                   constant.groups[size_t(definition.groupIndex)].bypassEffects;
        const bool bypassable = definition.type >= 0 || (definition.type == kMixerEffectSend && effect.wetLevel == 0.0f);
        const bool bypass = bypassable && (effect.wetLevel == 0.0f || groupBypasses || definition.bypass);
        if (bypass != effect.bypassed)
        {
            effect.bypassed = bypass;
            MIXER_CHECK(effect.unit->setBypass(bypass));
        }
        for (size_t i = 0; i < definition.parameterIndices.size(); ++i)
        {
            const int p = definition.parameterIndices[i];
            if (p >= 0 && size_t(p) < count && runtime.changed[size_t(p)])
            {
                const FMOD_RESULT result = effect.unit->setParameter(int(i), runtime.currentValues[size_t(p)]);
                if (result != FMOD_ERR_INVALID_FLOAT && result != FMOD_ERR_INVALID_PARAM)
                    MIXER_CHECK(result);
            }
        }
    }
    // 7.
    runtime.previousValues = runtime.currentValues;
}

void AudioMixerRuntime::Destroy(AudioMixerRuntime* runtime, FMOD::System* system)
{
    if (runtime == nullptr)
        return;
    for (Effect& effect : runtime->effects)
        if (effect.unit != nullptr)
            MIXER_CHECK(effect.unit->release());
    for (Group& group : runtime->groups)
    {
        if (group.fader != nullptr)
            MIXER_CHECK(group.fader->release());
        if (group.group != nullptr)
            MIXER_CHECK(group.group->release());
    }
    if (runtime->muteGroup != nullptr)
        MIXER_CHECK(runtime->muteGroup->release());
    if (system != nullptr)
        MIXER_CHECK(system->update());
    VELTO_DELETE(runtime, kMemAudio);
}

FMOD::ChannelGroup* AudioMixerRuntime::GetGroupChannelGroup(const AudioMixerConstant& constant, const AudioMixerRuntime& runtime, const FMOD_GUID& guid)
{
    for (size_t g = 0; g < constant.groups.size() && g < runtime.groups.size(); ++g)
        if (SameMixerGroupGuid(constant.groups[g].guid, guid))
            return runtime.groups[g].muted ? runtime.muteGroup : runtime.groups[g].group;
    return nullptr;
}

void AudioMixerRuntime::ConnectOutput(AudioMixerRuntime& runtime, FMOD::ChannelGroup* output)
{
    if (!runtime.groups.empty() && runtime.groups[0].group != nullptr && output != nullptr)
        MIXER_CHECK(output->addGroup(runtime.groups[0].group));
}

void AudioMixerRuntime::SetGroupMuted(AudioMixerRuntime& runtime, int group, bool muted)
{
    if (group < 0 || size_t(group) >= runtime.groups.size())
        return;
    runtime.groups[size_t(group)].muted = muted;
}

void AudioMixerRuntime::UpdateBypass(const AudioMixerConstant& constant, AudioMixerRuntime& runtime)
{
    for (size_t e = 0; e < runtime.effects.size() && e < constant.effects.size(); ++e)
    {
        const int group = constant.effects[e].groupIndex;
        const bool muted = group >= 0 && size_t(group) < runtime.groups.size() && runtime.groups[size_t(group)].muted;
        runtime.effects[e].stateFlags = muted ? (runtime.effects[e].stateFlags | 4u) : (runtime.effects[e].stateFlags & ~4u);
    }
}

// ---- AudioMixer -------------------------------------------------------------------------------------

AudioMixer::AudioMixer(std::string name, AudioMixerConstant constant) : m_Name(std::move(name)), m_Constant(std::move(constant)) {}

AudioMixer::~AudioMixer() { ReleaseRuntime(); }

bool AudioMixer::EnsureRuntime()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->m_DisableAudio || manager->GetFMODSystem() == nullptr)
        return false;
    if (m_Runtime != nullptr)
        return true;
    m_Runtime = AudioMixerRuntime::Create(m_Constant, manager->GetFMODSystem(), m_StartSnapshot, m_EnableSuspend);
    if (m_Runtime == nullptr)
        return false;
    UpdateMuteSoloBypass();
    AssignOutput();
    return true;
}

void AudioMixer::Update(float deltaTime)
{
    if (!EnsureRuntime())
    {
        ErrorString("Mixer is not initialized");
        return;
    }
    const float level = m_EnableSuspend ? std::pow(10.0f, m_SuspensionThreshold / 10.0f) : 0.0f;
    AudioMixerRuntime::Update(m_Constant, *m_Runtime, GetAudioManager().GetFMODSystem(), deltaTime, level);
}

void AudioMixer::ReleaseRuntime()
{
    if (m_Runtime == nullptr)
        return;
    AudioManager* manager = GetAudioManagerPtr();
    AudioMixerRuntime::Destroy(m_Runtime, manager != nullptr ? manager->GetFMODSystem() : nullptr);
    m_Runtime = nullptr;
}

void AudioMixer::UpdateMuteSoloBypass()
{
    if (!EnsureRuntime())
    {
        ErrorString("Mixer is not initialized");
        return;
    }
    const std::vector<AudioMixerGroupConstant>& groups = m_Constant.groups;
    bool anySolo = false;
    for (const AudioMixerGroupConstant& group : groups)
        anySolo = anySolo || group.solo;
    for (size_t g = 0; g < groups.size(); ++g)
    {
        bool flagged = false;
        for (int at = int(g); at >= 0 && size_t(at) < groups.size() && !flagged; at = groups[size_t(at)].parentIndex)
        {
            flagged = anySolo ? groups[size_t(at)].solo : groups[size_t(at)].mute;
            if (at == groups[size_t(at)].parentIndex)
                break;
        }
        AudioMixerRuntime::SetGroupMuted(*m_Runtime, int(g), anySolo ? !flagged : flagged);
    }
    AudioMixerRuntime::UpdateBypass(m_Constant, *m_Runtime);
    GetAudioManager().ReassignMixerOutputs(this);
}

FMOD::ChannelGroup* AudioMixer::GetGroupChannelGroup(const FMOD_GUID& guid)
{
    if (!EnsureRuntime())
    {
        ErrorString("Mixer is not initialized");
        return nullptr;
    }
    return AudioMixerRuntime::GetGroupChannelGroup(m_Constant, *m_Runtime, guid);
}

void AudioMixer::AssignOutput()
{
    if (!EnsureRuntime())
    {
        ErrorString("Mixer is not initialized");
        return;
    }
    FMOD::ChannelGroup* output = GetAudioManager().GetChannelGroup_FX_UseVolume();
    if (m_OutputMixer != nullptr)
    {
        FMOD::ChannelGroup* group = m_OutputMixer->GetGroupChannelGroup(m_OutputGroup);
        if (group != nullptr)
            output = group;
        else
            ErrorStringFormat("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.", m_Name.c_str());
    }
    AudioMixerRuntime::ConnectOutput(*m_Runtime, output);
}

void AudioMixer::SetExposedValue(int exposedIndex, float value)
{
    if (!EnsureRuntime())
    {
        ErrorString("Mixer is not initialized");
        return;
    }
    if (exposedIndex >= 0 && size_t(exposedIndex) < m_Runtime->exposedValues.size())
        m_Runtime->exposedValues[size_t(exposedIndex)] = value;
}

void AudioMixer::TransitionToSnapshot(int snapshot, float time)
{
    if (!EnsureRuntime())
    {
        ErrorString("Mixer is not initialized");
        return;
    }
    m_Runtime->startValues = m_Runtime->currentValues;
    const int snapshots = int(m_Constant.snapshots.size());
    m_Runtime->snapshotIndex = snapshots > 0 ? std::clamp(snapshot, 0, snapshots - 1) : 0;
    m_Runtime->transitionProgress = 0.0f;
    m_Runtime->transitionTime = time;
}
