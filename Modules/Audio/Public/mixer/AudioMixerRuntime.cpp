/*
 * Builds and runs the FMOD side of an audio mixer: a tree of channel groups with effect units and
 * metering faders, driven by one flat array of float values. AudioMixer creates its runtime on
 * first need, and Create lays out groups, side-chain buffers and units before a first Update. Each
 * later Update blends the values towards a snapshot, lets exposed values override them, and pushes
 * those that changed to the kit. The process callbacks work on records inside the runtime, sharing
 * levels through relaxed atomics and passing sends through side-chain buffers. Those records and
 * buffers must therefore stay in place until Destroy has released the units.
 */
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Modules/Audio/Public/AudioErrors.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    const char kRuntimePath[] = "Modules/Audio/Public/mixer/audiomixerruntime";
    // Marks an exposed value as not set. Unlike NaN, negative infinity equals itself, so Update
    // can test for it with a plain comparison.
    const float kNotSet = -std::numeric_limits<float>::infinity();

    // Kit failures inside the runtime are printed and ignored.
    bool Printed(FMOD_RESULT result, int line)
    {
        if (result == FMOD_OK)
            return true;
        LogPrintf("FMOD error in %s line %d: code=%s (%d)\n", kRuntimePath, line, FMOD_ErrorString(result), result);
        return false;
    }
// Yields true on FMOD_OK, so a call can also guard the step after it; the line number printed is
// that of the place where the macro is used.
#define MIXER_CHECK(call) Printed((call), __LINE__)

    // The group fader meters only: the group's gain goes to its kit group's volume.
    int FaderProcess(AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int)
    {
        AudioMixerRuntime::FaderRecord* record = static_cast<AudioMixerRuntime::FaderRecord*>(state->effectData);
        float peak = 0.0f;
        const unsigned int samples = frames * unsigned(inChannels);
        for (unsigned int i = 0; i < samples; ++i)
            peak = std::max(peak, std::fabs(in[i]));
        if (record != nullptr)
        {
            // Once a nonzero sample has been seen the flag stays set; silence later does not clear
            // it.
            record->metered = record->metered || peak > 0.0f;
            // The mean square settles within 1 % of a step in 0.3 s.
            const float rate = float(state->sampleRate > 0 ? state->sampleRate : 48000);
            // Solves (1 - c)^(0.3 * rate) = 0.01 for c. At 48000 Hz that is 14400 frames, which
            // gives c of about 0.00032.
            const float coefficient = 1.0f - std::pow(0.01f, 1.0f / (0.3f * rate));
            // Channels past the eighth still count towards the peak but not towards the level.
            const int metered = std::min(inChannels, 8);
            float level = 0.0f;
            for (int c = 0; c < metered; ++c)
            {
                // The running value is kept in a local during the block and written back
                // afterwards, so the smoothing carries on from block to block.
                float meanSquare = record->meanSquare[c];
                for (unsigned int frame = 0; frame < frames; ++frame)
                {
                    const float x = in[size_t(frame) * size_t(inChannels) + size_t(c)];
                    meanSquare += coefficient * (x * x - meanSquare);
                }
                record->meanSquare[c] = meanSquare;
                // The published level is that of the loudest channel, not a sum or an average over
                // channels.
                level = std::max(level, meanSquare);
            }
            // This single float is what Update compares with the suspension level. No other data
            // is ordered by it, so relaxed access is enough.
            std::atomic_ref<float>(record->measuredLevel).store(level, std::memory_order_relaxed);
        }
        // The signal leaves unchanged. Applying the gain here as well would count it twice, since
        // the kit group's volume already holds it.
        std::memcpy(out, in, sizeof(float) * frames * unsigned(inChannels));
        return 0;
    }

    // The unit keeps the record pointer as its effect data, so the record must neither move nor be
    // freed before the unit is released.
    FMOD::DSP* MakeFader(FMOD::System* system, AudioMixerRuntime::FaderRecord* record, const char* name)
    {
        AudioEffectDefinition definition{};
        definition.structSize = 136;
        definition.parameterStructSize = 64;
        // The definition starts zeroed and the copy stops one short of the array, so a name that
        // is too long is cut but still ends in a zero.
        std::strncpy(definition.name, name, sizeof(definition.name) - 1);
        definition.process = &FaderProcess;
        AudioEffectWrapper* wrapper = CreateAudioEffectWrapper(definition);
        FMOD::DSP* unit = CreateAudioEffectUnit(wrapper, system, record, nullptr, nullptr, nullptr);
        wrapper->Release();
        return unit;
    }

    bool SameMixerGroupGuid(const FMOD_GUID& a, const FMOD_GUID& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }
    AudioMixerRuntime::Effect* EffectOf(AudioEffectState* state) { return static_cast<AudioMixerRuntime::Effect*>(state->effectData); }

    // Stores a parameter for the duck process, which loads all seven at the start of its next
    // block. An index outside 0 to 6 returns 1 and changes nothing.
    int SetDuckParameter(AudioEffectState* state, int index, float value)
    {
        if (index < 0 || index >= 7)
            return 1;
        std::atomic_ref<float>(EffectOf(state)->duck.parameters[index]).store(value, std::memory_order_relaxed);
        return 0;
    }

    AudioEffectParameterDefinition DuckParameter(const char* name, const char* unit, float min, float max, float value)
    {
        AudioEffectParameterDefinition parameter{};
        std::strncpy(parameter.name, name, sizeof(parameter.name) - 1);
        std::strncpy(parameter.unit, unit, sizeof(parameter.unit) - 1);
        // The pointer is stored, not the text, so the name must outlive the definition; the
        // callers pass string literals.
        parameter.description = name;
        parameter.min = min;
        parameter.max = max;
        parameter.defaultValue = value;
        parameter.displayScale = 1.0f;
        parameter.displayExponent = 1.0f;
        return parameter;
    }

    // A built-in effect unit through the effect host; its data is the runtime's effect record.
    FMOD::DSP* MakeBuiltInEffect(FMOD::System* system, const char* name, AudioEffectProcessCallback process, AudioMixerRuntime::Effect* effect,
                                 float* sideChain)
    {
        // The table is static because the definition keeps a pointer to it. The row order is the
        // parameter index that SetDuckParameter receives and the duck process reads: row 0 is the
        // threshold, row 4 the make-up gain. Reordering the rows means changing that process too.
        static AudioEffectParameterDefinition duckParameters[7] = {
            DuckParameter("Threshold", "dB", -80.0f, 0.0f, -25.0f),   DuckParameter("Ratio", "", 0.0f, 100.0f, 2.0f),
            DuckParameter("Attack Time", "ms", 0.0f, 5000.0f, 100.0f), DuckParameter("Release Time", "ms", 0.0f, 5000.0f, 500.0f),
            DuckParameter("Make-up Gain", "dB", -80.0f, 40.0f, 0.0f), DuckParameter("Knee", "dB", 0.0f, 50.0f, 10.0f),
            DuckParameter("Sidechain Mix", "", 0.0f, 1.0f, 1.0f)};
        AudioEffectDefinition definition{};
        definition.structSize = 136;
        definition.parameterStructSize = 64;
        std::strncpy(definition.name, name, sizeof(definition.name) - 1);
        definition.process = process;
        // The duck effect is told apart by its callback; receives and sends expose no parameters
        // through their definition.
        if (process == &AudioMixerDuckVolumeProcess)
        {
            definition.parameterCount = 7;
            definition.parameters = duckParameters;
            definition.setFloatParameter = &SetDuckParameter;
        }
        AudioEffectWrapper* wrapper = CreateAudioEffectWrapper(definition);
        FMOD::DSP* unit = CreateAudioEffectUnit(wrapper, system, effect, sideChain, nullptr, nullptr);
        wrapper->Release();
        return unit;
    }

    // Whether a channel plays in the group or one below it.
    bool AnyChannelIn(FMOD::ChannelGroup* group)
    {
        // A null group or a failed query counts as having no channels.
        if (group == nullptr)
            return false;
        int channels = 0;
        if (group->getNumChannels(&channels) == FMOD_OK && channels > 0)
            return true;
        int groups = 0;
        if (group->getNumGroups(&groups) != FMOD_OK)
            return false;
        // The kit's channel count covers a group's own channels, not those of its children, hence
        // the recursion. It stops at the first group that has a channel.
        for (int i = 0; i < groups; ++i)
        {
            FMOD::ChannelGroup* child = nullptr;
            if (group->getGroup(i, &child) == FMOD_OK && AnyChannelIn(child))
                return true;
        }
        return false;
    }

    // Captures the signal into the sink's buffer and then passes it on or silences it. Muting
    // affects the output alone: the samples are captured either way.
    int SinkProcess(AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int)
    {
        AudioMixerSink* sink = static_cast<AudioMixerSink*>(state->effectData);
        const size_t samples = size_t(frames) * size_t(inChannels);
        // Free space, held at zero once the buffer is full. With 2048 samples of room in total,
        // 1536 written and a block of 1024, 512 samples are copied and the rest of the block is
        // not captured.
        const size_t room = sink->buffer.size() - std::min(sink->buffer.size(), sink->written);
        const size_t copied = std::min(room, samples);
        if (copied > 0)
            std::memcpy(sink->buffer.data() + sink->written, in, copied * sizeof(float));
        sink->written += copied;
        if (std::atomic_ref<bool>(sink->muted).load(std::memory_order_relaxed))
            std::memset(out, 0, samples * sizeof(float));
        else
            std::memcpy(out, in, samples * sizeof(float));
        return 0;
    }
}

// Lowers the input's gain when the side-chain signal is loud. Each frame updates an envelope of
// the squared level; every eighth frame turns that envelope into a target gain, and the applied
// gain glides towards it.
int AudioMixerDuckVolumeProcess(AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int)
{
    AudioMixerRuntime::DuckState& duck = EffectOf(state)->duck;
    float parameters[7];
    for (int i = 0; i < 7; ++i)
        parameters[i] = std::atomic_ref<float>(duck.parameters[i]).load(std::memory_order_relaxed);
    // The floor on the ratio keeps 1 / ratio finite, since the parameter's range starts at 0.
    const float threshold = parameters[0], ratio = std::max(parameters[1], 1e-3f), makeUp = parameters[4], knee = std::max(parameters[5], 0.0f);
    const float sideChainMix = std::clamp(parameters[6], 0.0f, 1.0f);
    const float rate = float(state->sampleRate > 0 ? state->sampleRate : 48000);
    // Envelope coefficients: the level reaches within 1 % of a step after the attack (release) time.
    auto coefficient = [&](float milliseconds) { return milliseconds <= 0.0f ? 1.0f : 1.0f - std::pow(0.01f, 1.0f / (0.001f * milliseconds * rate)); };
    // At 48000 Hz an attack of 100 ms spans 4800 frames. A time of 0 gives a coefficient of 1, so
    // the envelope follows the level at once.
    const float attack = coefficient(parameters[2]), release = coefficient(parameters[3]);
    for (unsigned int frame = 0; frame < frames; ++frame)
    {
        float level = 0.0f;
        for (int c = 0; c < inChannels; ++c)
        {
            const size_t i = size_t(frame) * size_t(inChannels) + size_t(c);
            // Samples beyond the side-chain buffer, or all of them when there is none, fall back
            // to the input, which makes the mix setting have no effect on them.
            const float side = duck.sideChain != nullptr && i < duck.sideChainSize ? duck.sideChain[i] : in[i];
            // A mix of 0 listens to the effect's own input, a mix of 1 to the side chain alone.
            const float x = in[i] + sideChainMix * (side - in[i]);
            level = std::max(level, x * x);
        }
        // A rising level uses the attack coefficient, a falling one the release coefficient.
        duck.envelope += (level > duck.envelope ? attack : release) * (level - duck.envelope);
        // The logarithm and power are costly, so they run once in eight frames. The counter lives
        // in the state, so the rhythm continues over block borders.
        if ((duck.frameCounter++ & 7u) == 0)
        {
            // The factor is 10 rather than 20 because the envelope holds a squared level. The
            // small offset puts silence at -200 dB instead of minus infinity.
            const float levelDecibels = 10.0f * std::log10(duck.envelope + 1e-20f);
            const float over = levelDecibels - threshold;
            float reduction = 0.0f;  // dB
            // With threshold -25, ratio 2 and knee 10, a level of -25 dB gives -0.5 * 5 * 5 / 20 =
            // -0.625 dB. At -20 dB this curve and the straight line below both give -2.5 dB, so
            // there is no jump at the edge of the knee. A level of -15 dB gives -5 dB.
            if (knee > 0.0f && over > -0.5f * knee && over < 0.5f * knee)
                reduction = (1.0f / ratio - 1.0f) * (over + 0.5f * knee) * (over + 0.5f * knee) / (2.0f * knee);
            else if (over >= 0.5f * knee)
                reduction = (1.0f / ratio - 1.0f) * over;
            // Make-up gain is added in decibels before the conversion; it also applies while the
            // level is below the threshold. A reduction of -5 dB without make-up becomes a gain of
            // about 0.56.
            duck.targetGain = std::pow(10.0f, (reduction + makeUp) / 20.0f);
            duck.meterLevelDecibels = levelDecibels;
        }
        // Moves an eighth of the remaining way each frame, which smooths the steps of the target:
        // after eight frames about a third of a step is left.
        duck.gain += (duck.targetGain - duck.gain) * 0.125f;
        for (int c = 0; c < inChannels; ++c)
        {
            const size_t i = size_t(frame) * size_t(inChannels) + size_t(c);
            // One gain for all channels of the frame keeps the balance between them.
            out[i] = in[i] * duck.gain;
        }
    }
    // The floor limits the meter to -200 dB when the gain is zero.
    duck.meterGainDecibels = 20.0f * std::log10(std::max(duck.gain, 1e-10f));
    // What the sends added is heard once.
    if (duck.sideChain != nullptr)
        std::fill_n(duck.sideChain, duck.sideChainSize, 0.0f);
    return 0;
}

// Passes its input through unchanged and adds a scaled copy to the target effect's side-chain
// buffer. The target clears that buffer after reading it, so a send that runs after its target in
// a block is heard one block later.
int AudioMixerSendProcess(AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int)
{
    AudioMixerRuntime::Effect* effect = EffectOf(state);
    const size_t samples = size_t(frames) * size_t(inChannels);
    std::memcpy(out, in, samples * sizeof(float));
    // The send level is the effect's wet level, which Update stores from the wet mix value.
    const float level = std::atomic_ref<float>(effect->wetLevel).load(std::memory_order_relaxed);
    const float from = effect->lastSendLevel;
    if (effect->sendTarget != nullptr && frames > 0)
        for (unsigned int frame = 0; frame < frames; ++frame)
        {
            // Ramps from the last block's level to the new one to avoid a click. From 0 to 1 over
            // four frames the gains are 0.25, 0.5, 0.75 and 1.
            const float gain = from + (level - from) * float(frame + 1) / float(frames);
            for (int c = 0; c < inChannels; ++c)
            {
                const size_t i = size_t(frame) * size_t(inChannels) + size_t(c);
                // The buffer was sized for one output block; samples beyond it are dropped. Adding
                // instead of assigning lets several sends feed one target.
                if (i < effect->sendTargetSize)
                    effect->sendTarget[i] += in[i] * gain;
            }
        }
    // The next ramp starts where this one ended.
    effect->lastSendLevel = level;
    return 0;
}

int AudioMixerReceiveProcess(AudioEffectState* state, float* in, float* out, unsigned int frames, int inChannels, int)
{
    // Taken by reference so that the clearing below reaches the real buffer. Sends hold raw
    // pointers to its data, so it must not be resized while units exist.
    std::vector<float>& buffer = EffectOf(state)->sideChain;
    const size_t samples = size_t(frames) * size_t(inChannels);
    for (size_t i = 0; i < samples; ++i)
        out[i] = in[i] + (i < buffer.size() ? buffer[i] : 0.0f);
    // What the sends added is heard once.
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    return 0;
}

namespace
{
}

// Converts decibels to a linear gain: 0 gives 1, -20 gives 0.1. From -80 down the result is
// exactly 0, which the bypass test in Update relies on.
float AudioMixerGainFromDecibels(float decibels) { return decibels <= -80.0f ? 0.0f : std::pow(10.0f, decibels / 20.0f); }

// The dry path takes what the wet path leaves: a wet gain of 0.25 gives 0.75, and a level effect
// at 0.5 halves that to 0.375. A wet gain of 1 or more gives no dry signal.
float AudioMixerDryLevel(float wetGain, const AudioMixerRuntime::Effect* levelEffect)
{
    const float factor = levelEffect != nullptr ? std::clamp(levelEffect->wetLevel, 0.0f, 1.0f) : 1.0f;
    return std::clamp(1.0f - wetGain, 0.0f, 1.0f) * factor;
}

// Maps progress from 0 to 1 onto a blend factor. At a progress of 0.5 types 0 to 3 give 0.5, 0.5,
// 0.25 and about 0.71; type 4 jumps as soon as the transition moves, type 5 at its end. An unknown
// type gives 0, so its value stays at the start value.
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
    // The mute group is the parent of whatever must not be heard, and the place to which muted
    // groups send their callers.
    MIXER_CHECK(system->createChannelGroup("MuteGroup", &runtime->muteGroup));
    if (runtime->muteGroup != nullptr)
        MIXER_CHECK(runtime->muteGroup->setMute(true));

    // Sized once, before fader units receive pointers to the elements; a later resize could leave
    // them dangling.
    runtime->groups.resize(constant.groups.size());
    for (size_t g = 0; g < constant.groups.size(); ++g)
    {
        Group& group = runtime->groups[g];
        const char* name = g < constant.groupNames.size() ? constant.groupNames[g].c_str() : "";
        MIXER_CHECK(system->createChannelGroup(name, &group.group));
        group.defaultFader.active = true;
        // The first group is metered even if an embedded fader replaces its default one, because
        // suspension reads the level from its default fader record.
        group.defaultFader.metered = g == 0;
        const int parent = constant.groups[g].parentIndex;
        // A parent must come earlier in the list, since its kit group has to exist already;
        // otherwise the group goes under the mute group. The first group starts there too, so it
        // stays silent until ConnectOutput moves it.
        FMOD::ChannelGroup* into = g == 0 || parent < 0 || size_t(parent) >= g ? runtime->muteGroup : runtime->groups[size_t(parent)].group;
        if (group.group != nullptr && into != nullptr)
            MIXER_CHECK(into->addGroup(group.group));
    }

    // Side-chain buffers: a block of the output for receives, sends and side-chain targets.
    int rate = 0, outputChannels = 0;
    unsigned int blockLength = 0;
    MIXER_CHECK(system->getSoftwareFormat(&rate, nullptr, &outputChannels, nullptr, nullptr, nullptr));
    MIXER_CHECK(system->getDSPBufferSize(&blockLength, nullptr));
    runtime->sampleRate = rate > 0 ? unsigned(rate) : 48000u;
    // For 1024 frames and two output channels this is 2048 floats, interleaved.
    const size_t blockSamples = size_t(blockLength) * size_t(std::max(outputChannels, 1));
    auto pluginDefinition = [&](const AudioMixerEffectConstant& definition) -> AudioEffectWrapper* {
        // Plug-in types count from 1000: 1002 is the third name in the list. Type 0 also picks the
        // first name.
        const size_t plugin = definition.type >= 1000 ? size_t(definition.type - 1000) : 0;
        const std::string name = plugin < constant.pluginNames.size() ? constant.pluginNames[plugin] : std::string();
        if (AudioManager* manager = GetAudioManagerPtr())
            for (AudioEffectWrapperRef& ref : manager->GetEffectWrappers())
                if (name == ref.wrapper->GetDefinition().name)
                    return ref.wrapper;
        // Reached when there is no audio manager or no registered effect has the name; callers
        // must expect null.
        return nullptr;
    };
    runtime->effects.resize(constant.effects.size());
    // Buffers are allocated for the whole list before units are made, because a send may aim at an
    // effect that comes after it.
    for (size_t e = 0; e < constant.effects.size(); ++e)
    {
        const int type = constant.effects[e].type;
        // "Duck Volume" listens to the sends aimed at it: it gets a buffer like a receive.
        bool target = type == kMixerEffectReceive || type == kMixerEffectSend || type == kMixerEffectDuckVolume;
        if (type == 0 || type >= 1000)
            if (AudioEffectWrapper* wrapper = pluginDefinition(constant.effects[e]))
                target = (wrapper->GetDefinition().flags & kAudioEffectSideChainTarget) != 0;
        if (target)
            runtime->effects[e].sideChain.assign(blockSamples, 0.0f);
    }
    for (size_t e = 0; e < constant.effects.size(); ++e)
    {
        const AudioMixerEffectConstant& definition = constant.effects[e];
        Effect& effect = runtime->effects[e];
        // An effect without a valid group gets no unit, and Update skips it for that reason.
        if (definition.groupIndex < 0 || size_t(definition.groupIndex) >= runtime->groups.size())
            continue;
        Group& group = runtime->groups[size_t(definition.groupIndex)];
        if (definition.type == kMixerEffectDuckVolume)
        {
            // The duck state holds a raw pointer and size for the same buffer that the sends write
            // into.
            effect.duck.sideChain = effect.sideChain.data();
            effect.duck.sideChainSize = effect.sideChain.size();
            effect.unit = MakeBuiltInEffect(system, "Duck Volume", &AudioMixerDuckVolumeProcess, &effect, effect.sideChain.data());
        }
        else if (definition.type == kMixerEffectReceive)
            effect.unit = MakeBuiltInEffect(system, "Receive", &AudioMixerReceiveProcess, &effect, effect.sideChain.data());
        else if (definition.type == kMixerEffectSend)
        {
            // A send whose target has no buffer has nothing to write into.
            const int to = definition.sendTarget;
            if (to >= 0 && size_t(to) < runtime->effects.size() && !runtime->effects[size_t(to)].sideChain.empty())
            {
                effect.sendTarget = runtime->effects[size_t(to)].sideChain.data();
                effect.sendTargetSize = runtime->effects[size_t(to)].sideChain.size();
                effect.unit = MakeBuiltInEffect(system, "Send", &AudioMixerSendProcess, &effect, nullptr);
            }
        }
        else if (definition.type == kMixerEffectFader)
        {
            // The embedded fader takes over from the default one, so the group's gain is recorded
            // in its record from now on.
            group.effectFader.active = true;
            group.defaultFader.active = false;
            effect.unit = MakeFader(system, &group.effectFader, "EmbeddedFader");
            if (effect.unit != nullptr)
                MIXER_CHECK(effect.unit->setBypass(true));  // until set-up ends
        }
        else if (definition.type == -1 || (definition.type >= 1 && definition.type <= 999))
        {
            // Types in this branch are passed to the kit as its own unit type numbers.
            if (system->createDSPByType(definition.type, &effect.unit) != FMOD_OK)
                ErrorString("Could not initialise internal audio effect");
        }
        else if (definition.type == 0 || definition.type >= 1000)
        {
            const size_t plugin = definition.type >= 1000 ? size_t(definition.type - 1000) : 0;
            const std::string name = plugin < constant.pluginNames.size() ? constant.pluginNames[plugin] : std::string();
            AudioEffectWrapper* wrapper = pluginDefinition(definition);
            if (wrapper == nullptr)
                ErrorStringFormat("Audio effect %s could not be found. Check that the project contains the correct native audio plugin libraries and that the importer settings are set up correctly.",
                                  name.c_str());
            else
                effect.unit = CreateAudioEffectUnit(wrapper, system, nullptr, effect.sideChain.empty() ? nullptr : effect.sideChain.data(), nullptr, nullptr);
        }
        // Reached by every kind of effect that produced no unit, including a send without a usable
        // target. The mixer carries on without it.
        if (effect.unit == nullptr)
        {
            LogPrintf("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does not seem to support it.\n", definition.type);
            continue;
        }
        MIXER_CHECK(group.group->addDSP(effect.unit, nullptr));
        // Effects with no wet mix value keep this level; at 0 Update would bypass them.
        effect.wetLevel = 1.0f;
    }

    // Runs after the effects because they decide whether a group still needs its default fader.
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

    // Wet and dry paths: the connection from the effect's input passes the signal by (dry), the
    // input connected again carries the processed signal (wet).
    for (size_t e = 0; e < constant.effects.size(); ++e)
    {
        Effect& effect = runtime->effects[e];
        // Units below this type keep their single connection, and Update's null tests leave their
        // mix alone.
        if (effect.unit == nullptr || constant.effects[e].type < kMixerEffectFader)
            continue;
        FMOD::DSP* input = nullptr;
        // Input 0 exists because the unit has already been added to its group's chain; this loop
        // cannot move ahead of that step.
        if (!MIXER_CHECK(effect.unit->getInput(0, &input, &effect.dry)) || input == nullptr)
            continue;
        if (!MIXER_CHECK(effect.unit->addInput(input, &effect.wet)))
            continue;
        // Starts fully wet. Without this, both connections would carry the input and it would
        // arrive doubled.
        MIXER_CHECK(effect.dry->setMix(0.0f));
        MIXER_CHECK(effect.wet->setMix(1.0f));
    }

    const int snapshots = int(constant.snapshots.size());
    runtime->snapshotIndex = snapshots > 0 ? std::clamp(snapshotIndex, 0, snapshots - 1) : 0;
    runtime->startValues = constant.startValues;
    runtime->currentValues = constant.startValues;
    // NaN compares unequal to everything, itself included, so the first Update sees every value as
    // changed and pushes the complete state to the units.
    runtime->previousValues.assign(constant.startValues.size(), std::numeric_limits<float>::quiet_NaN());
    runtime->changed.assign(constant.startValues.size(), false);
    runtime->exposedValues.assign(constant.exposedParameters.size(), kNotSet);
    // A finished transition makes the first Update apply the start snapshot in full rather than
    // blend into it.
    runtime->transitionProgress = 1.0f;
    runtime->transitionTime = 0.0f;

    // The bypass set during set-up is lifted before the first Update; done afterwards, it would
    // undo the bypasses that Update decides on.
    for (Effect& effect : runtime->effects)
        if (effect.unit != nullptr)
            MIXER_CHECK(effect.unit->setBypass(false));
    for (Group& group : runtime->groups)
        if (group.fader != nullptr)
            MIXER_CHECK(group.fader->setBypass(false));
    runtime->suspended = false;
    runtime->suspensionEnabled = suspension;
    // No time passes, so this call just applies the values. A full-scale signal has a mean square
    // of about 1, so a threshold of 10000 lets a mixer with suspension enabled and no channels go
    // to sleep at once.
    Update(constant, *runtime, system, 0.0f, 10000.0f);
    return runtime;
}

// Values are settled completely before the comparison, and the units are touched after it. Since
// unchanged values are not sent again, a group volume or wet mix altered elsewhere stays altered
// until its value changes here.
void AudioMixerRuntime::Update(const AudioMixerConstant& constant, AudioMixerRuntime& runtime, FMOD::System* system, float deltaTime,
                               float suspensionLevel)
{
    // 1. Transition progress.
    if (runtime.transitionTime > 0.0f)
        runtime.transitionProgress = std::min(1.0f, runtime.transitionProgress + deltaTime / runtime.transitionTime);
    else
        runtime.transitionProgress = 1.0f;
    // With a transition time of 2 s and steps of 0.5 s the progress grows by 0.25 per call and
    // stops at 1.
    const float t = runtime.transitionProgress;

    // 2. Current values.
    const size_t count = runtime.currentValues.size();
    // Blending to a target is linear for all values and ignores the snapshot and its transition
    // types. Start 0, target -20 and progress 0.25 give -5.
    if (runtime.blendToTarget && runtime.targetValues.size() == count)
    {
        for (size_t p = 0; p < count; ++p)
            runtime.currentValues[p] = runtime.startValues[p] + t * (runtime.targetValues[p] - runtime.startValues[p]);
    }
    else if (size_t(runtime.snapshotIndex) < constant.snapshots.size())
    {
        const AudioMixerSnapshotConstant& snapshot = constant.snapshots[size_t(runtime.snapshotIndex)];
        // Computes from the start value, not the current one, so running it twice for an index, as
        // the override list does, gives the same result.
        auto move = [&](size_t p) {
            if (p >= count || p >= snapshot.values.size())
                return;
            const int type = p < snapshot.transitionTypes.size() ? snapshot.transitionTypes[p] : 0;
            // Example: start -80, snapshot 0, type 2 and progress 0.5 give -80 + 0.25 * 80 = -60.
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
        // An exposed value replaces the blended result on each call for as long as it is set, so a
        // snapshot transition does not move it.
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
            // The volume value is in decibels. Child groups also take on this gain, because the
            // kit multiplies volumes down the group tree.
            const float gain = AudioMixerGainFromDecibels(runtime.currentValues[size_t(volume)]);
            if (group.defaultFader.active)
                group.defaultFader.level = gain;
            if (group.effectFader.active)
                group.effectFader.level = gain;
            if (group.group != nullptr)
                MIXER_CHECK(group.group->setVolume(gain));
        }
        const int pitch = constant.groups[g].pitchIndex;
        // Pitch goes to the kit as it is, without a decibel conversion.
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
        {
            const float wet = AudioMixerGainFromDecibels(runtime.currentValues[size_t(definition.wetMixIndex)]);
            // The atomic store pairs with the load in the send callback, which uses this level as
            // its send gain.
            std::atomic_ref<float>(effect.wetLevel).store(wet, std::memory_order_relaxed);
            if (effect.wet != nullptr)
                MIXER_CHECK(effect.wet->setMix(wet));
            if (effect.dry != nullptr)
                MIXER_CHECK(effect.dry->setMix(AudioMixerDryLevel(wet, definition.levelEffect >= 0 && size_t(definition.levelEffect) < runtime.effects.size()
                                                                           ? &runtime.effects[size_t(definition.levelEffect)]
                                                                           : nullptr)));
        }
        // A group's bypass setting covers the effects placed directly in it; parent groups are not
        // consulted.
        const bool groupBypasses = definition.groupIndex >= 0 && size_t(definition.groupIndex) < constant.groups.size() &&
                                   constant.groups[size_t(definition.groupIndex)].bypassEffects;
        // Effects with a negative type keep running whatever the bypass settings say, except a
        // send whose level is 0, which adds nothing to its target.
        const bool bypassable = definition.type >= 0 || (definition.type == kMixerEffectSend && effect.wetLevel == 0.0f);
        const bool bypass = bypassable && (effect.wetLevel == 0.0f || groupBypasses || definition.bypass);
        // The kit is called on a change alone; effect.bypassed must therefore match the state of
        // the unit.
        if (bypass != effect.bypassed)
        {
            effect.bypassed = bypass;
            MIXER_CHECK(effect.unit->setBypass(bypass));
        }
        for (size_t i = 0; i < definition.parameterIndices.size(); ++i)
        {
            // The position in the list is the unit's own parameter number, the entry is the index
            // of the value. With a list of 7 and 9, a change of value 9 sets parameter 1.
            const int p = definition.parameterIndices[i];
            if (p >= 0 && size_t(p) < count && runtime.changed[size_t(p)])
            {
                const FMOD_RESULT result = effect.unit->setParameter(int(i), runtime.currentValues[size_t(p)]);
                // These two results mean that the unit rejected the number or the parameter; they
                // are passed over silently, other errors are printed.
                if (result != FMOD_ERR_INVALID_FLOAT && result != FMOD_ERR_INVALID_PARAM)
                    MIXER_CHECK(result);
            }
        }
    }
    // 7.
    runtime.previousValues = runtime.currentValues;

    // 8. Suspension: a mixer in which nothing plays and whose master level fell below the
    // suspension level stops processing its master group until a channel plays in it again.
    if (runtime.groups.empty() || runtime.groups[0].group == nullptr)
        return;
    // The head unit is the output end of the master group, so switching it off stops the
    // processing of what feeds it.
    FMOD::DSP* head = nullptr;
    if (!MIXER_CHECK(runtime.groups[0].group->getDSPHead(&head)) || head == nullptr)
        return;
    // All groups are searched, not just those below the master, since a group can also sit under
    // the mute group.
    bool plays = false;
    for (const Group& group : runtime.groups)
        plays = plays || AnyChannelIn(group.group);
    if (plays)
    {
        bool active = true;
        // The kit is asked for the real state instead of trusting the suspended flag. If the query
        // fails, the unit counts as active.
        MIXER_CHECK(head->getActive(&active));
        if (!active)
        {
            int rate = 0;
            // The output rate may have changed during the suspension, so it is read again before
            // processing resumes.
            if (system != nullptr && MIXER_CHECK(system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr)) && rate > 0)
                runtime.sampleRate = unsigned(rate);
            MIXER_CHECK(head->setActive(true));
        }
        runtime.suspended = false;
    }
    else if (runtime.suspensionEnabled && !runtime.suspended &&
             std::atomic_ref<float>(runtime.groups[0].defaultFader.measuredLevel).load(std::memory_order_relaxed) < suspensionLevel)
    {
        // From here on the master fader no longer runs and its measured level stands still. A
        // playing channel, not the level, is what wakes the mixer.
        MIXER_CHECK(head->setActive(false));
        runtime.suspended = true;
    }
}

// Takes down units first, then groups, then the mute group, and frees the runtime last, because
// the units point into it. A null runtime is accepted.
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
    // Lets the kit process the releases before the memory used by the callbacks goes away.
    if (system != nullptr)
        MIXER_CHECK(system->update());
    VELTO_DELETE(runtime, kMemAudio);
}

// Finds where something that plays into the group must be attached: the mute group while the group
// is muted, otherwise its own kit group. An unknown GUID gives null.
FMOD::ChannelGroup* AudioMixerRuntime::GetGroupChannelGroup(const AudioMixerConstant& constant, const AudioMixerRuntime& runtime, const FMOD_GUID& guid)
{
    for (size_t g = 0; g < constant.groups.size() && g < runtime.groups.size(); ++g)
        if (SameMixerGroupGuid(constant.groups[g].guid, guid))
            return runtime.groups[g].muted ? runtime.muteGroup : runtime.groups[g].group;
    return nullptr;
}

// Adding the master group to the output takes it away from its former parent, at first the mute
// group. With a null output it stays where it is.
void AudioMixerRuntime::ConnectOutput(AudioMixerRuntime& runtime, FMOD::ChannelGroup* output)
{
    if (!runtime.groups.empty() && runtime.groups[0].group != nullptr && output != nullptr)
        MIXER_CHECK(output->addGroup(runtime.groups[0].group));
}

// Sets the flag alone. Routing follows when callers ask for the group again, which is why
// UpdateMuteSoloBypass ends by reassigning the outputs.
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
        Effect& effect = runtime.effects[e];
        // Changes the muted bit and keeps the other state flags.
        effect.stateFlags = muted ? (effect.stateFlags | kAudioEffectStateMuted) : (effect.stateFlags & ~kAudioEffectStateMuted);
        SetAudioEffectUnitMuted(effect.unit, muted);
    }
}

// ---- AudioMixer -------------------------------------------------------------------------------------

AudioMixer::AudioMixer(std::string name, AudioMixerConstant constant) : m_Name(std::move(name)), m_Constant(std::move(constant)) {}

AudioMixer::~AudioMixer() { ReleaseRuntime(); }

// Creates the runtime on first use and returns false while audio is disabled or there is no FMOD
// system, even if a runtime exists.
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
    // These three call EnsureRuntime themselves. The recursion ends there because m_Runtime is
    // already set, so the assignment must stay ahead of them.
    CreateSinks();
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
    // Divides by 10 because the measured level is a mean square: -80 dB becomes 1e-8. Without
    // suspension the level is 0, and a mean square never falls below that.
    const float level = m_EnableSuspend ? std::pow(10.0f, m_SuspensionThreshold / 10.0f) : 0.0f;
    AudioMixerRuntime::Update(m_Constant, *m_Runtime, GetAudioManager().GetFMODSystem(), deltaTime, level);
}

// The sinks go first, since their units sit in the master group that Destroy releases. The sinks
// stay in the list, so the next EnsureRuntime can equip them again.
void AudioMixer::ReleaseRuntime()
{
    if (m_Runtime == nullptr)
        return;
    ReleaseSinks();
    AudioManager* manager = GetAudioManagerPtr();
    AudioMixerRuntime::Destroy(m_Runtime, manager != nullptr ? manager->GetFMODSystem() : nullptr);
    m_Runtime = nullptr;
}

// As soon as one group is soloed, solo flags alone decide and mute flags are ignored. If Music and
// Effects share the parent Master and Music is soloed, Music and its children are heard while
// Effects and Master count as muted. Music still sounds, because its kit group stays below
// Master's.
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
        // Walks up through the parents until one carries the flag, so children inherit mute or
        // solo. A negative or too large parent index ends the walk.
        for (int at = int(g); at >= 0 && size_t(at) < groups.size() && !flagged; at = groups[size_t(at)].parentIndex)
        {
            flagged = anySolo ? groups[size_t(at)].solo : groups[size_t(at)].mute;
            // A group that names itself as parent would otherwise keep the loop running forever.
            if (at == groups[size_t(at)].parentIndex)
                break;
        }
        AudioMixerRuntime::SetGroupMuted(*m_Runtime, int(g), anySolo ? !flagged : flagged);
    }
    AudioMixerRuntime::UpdateBypass(m_Constant, *m_Runtime);
    // Comes last so that the routing sees the new muted flags.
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

// Routes the master group into the chosen group of the output mixer, or into the manager's FX
// channel group if there is none.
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
        // May create the other mixer's runtime. If the group is muted there, its mute group comes
        // back and this mixer falls silent with it.
        FMOD::ChannelGroup* group = m_OutputMixer->GetGroupChannelGroup(m_OutputGroup);
        if (group != nullptr)
            output = group;
        else
            ErrorStringFormat("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.", m_Name.c_str());
    }
    AudioMixerRuntime::ConnectOutput(*m_Runtime, output);
}

// Takes effect at the next Update. An index out of range is ignored without a message.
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
    // Starts from the values as they are now, so interrupting a running transition causes no jump.
    m_Runtime->startValues = m_Runtime->currentValues;
    const int snapshots = int(m_Constant.snapshots.size());
    // An index out of range is moved to the nearest snapshot: with three snapshots, 7 becomes 2.
    m_Runtime->snapshotIndex = snapshots > 0 ? std::clamp(snapshot, 0, snapshots - 1) : 0;
    m_Runtime->transitionProgress = 0.0f;
    // A time of 0 makes the next Update finish the transition at once.
    m_Runtime->transitionTime = time;
}

// Drops the sinks marked for removal, then gives a unit to those that lack one. Sinks that already
// have a unit are left alone, so it can be called repeatedly.
void AudioMixer::CreateSinks()
{
    if (!EnsureRuntime())
    {
        ErrorString("Mixer is not initialized");
        return;
    }
    const char kMixerPath[] = "Modules/Audio/Public/AudioMixer";
    for (size_t i = 0; i < m_Sinks.size();)
    {
        AudioMixerSink* sink = m_Sinks[i];
        if (!sink->remove)
        {
            ++i;
            continue;
        }
        if (sink->m_DSP != nullptr)
            (void)ReportFMODResult(sink->m_DSP->release(), kMixerPath, __LINE__, "sink->m_DSP->release()");
        sink->m_DSP = nullptr;
        // The index does not advance, so the sink moved here is examined in the next round. The
        // order of the list is not kept, and the removed sink object is not deleted here.
        m_Sinks[i] = m_Sinks.back();  // the last sink takes its place
        m_Sinks.pop_back();
    }
    FMOD::ChannelGroup* outputGroup = m_Runtime->groups.empty() ? nullptr : m_Runtime->groups[0].group;
    FMOD::System* system = GetAudioManager().GetFMODSystem();
    for (AudioMixerSink* sink : m_Sinks)
    {
        // Without a master group the sinks stay in the list without a unit, and a later call tries
        // again.
        if (sink->m_DSP != nullptr || outputGroup == nullptr)
            continue;
        AudioEffectDefinition definition{};
        definition.structSize = 136;
        definition.parameterStructSize = 64;
        std::strncpy(definition.name, "Mixer", sizeof(definition.name) - 1);
        definition.process = &SinkProcess;
        AudioEffectWrapper* wrapper = CreateAudioEffectWrapper(definition);
        sink->m_DSP = CreateAudioEffectUnit(wrapper, system, sink, nullptr, nullptr, nullptr);
        wrapper->Release();
        // In the master group's chain the sink receives the mix of the whole mixer, not that of a
        // single group.
        if (sink->m_DSP != nullptr)
            (void)ReportFMODResult(outputGroup->addDSP(sink->m_DSP, NULL), kMixerPath, __LINE__, "outputGroup->addDSP(sink->m_DSP, NULL)");
    }
}

void AudioMixer::ReleaseSinks()
{
    for (AudioMixerSink* sink : m_Sinks)
    {
        if (sink->m_DSP != nullptr)
            (void)ReportFMODResult(sink->m_DSP->release(), "Modules/Audio/Public/AudioMixer", __LINE__, "sink->m_DSP->release()");
        // The null pointer tells CreateSinks to make a new unit for this sink, and it prevents a
        // second release.
        sink->m_DSP = nullptr;
    }
}
