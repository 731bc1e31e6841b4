/*
 * Lets effects written against the plugin interface run as units of the kit. A wrapper copies a
 * definition and builds the matching kit description, whose callbacks are the translators here.
 * CreateAudioEffectUnit gives each unit a zeroed state that travels as its user data; the
 * translators fetch it, refresh it from the shared host record where needed and call the
 * definition's functions. Each state holds a reference to its wrapper until the unit is released
 * or its creation fails. A separate list keeps the definition tables that plugins register.
 */
#include "Modules/Audio/Public/AudioEffectHost.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // One record shared by all units: each state's hostInternal points here, and the create and
    // read translators copy the clock, sample rate, buffer length and flags from it.
    AudioHostRecord g_HostRecord;

    struct PluginEntry
    {
        // Borrowed, not copied: the plugin's table has to stay in place until it is unregistered.
        AudioEffectDefinition* const* definitions;
        int count;
    };
    std::vector<PluginEntry>& Plugins()
    {
        // A function-local static is built on first use, so a plugin may register during static
        // initialization.
        static std::vector<PluginEntry> plugins;
        return plugins;
    }

    void SetIdentity(float* matrix)
    {
        // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix.
        for (int i = 0; i < 16; ++i)
            matrix[i] = (i % 5) == 0 ? 1.0f : 0.0f;
    }

    // Whenever this returns null, result holds an error, because missing user data is turned into
    // FMOD_ERR_INVALID_HANDLE. Callers can therefore return result without a further check.
    AudioEffectState* StateOf(FMOD_DSP_STATE* dspState, FMOD_RESULT& result)
    {
        void* userData = nullptr;
        result = dspState->instance->getUserData(&userData);
        if (result != FMOD_OK)
            return nullptr;
        if (userData == nullptr)
            result = FMOD_ERR_INVALID_HANDLE;
        return static_cast<AudioEffectState*>(userData);
    }

    void RefreshFromHost(AudioEffectState& state)
    {
        const AudioHostRecord& host = *state.hostInternal;
        // Bits 0 and 1 follow the host; the main thread may change bit 2 (muted) meanwhile.
        const uint32_t hostFlags = host.flags.load(std::memory_order_relaxed) & 3u;
        std::atomic_ref<uint32_t> flags(state.flags);
        if ((flags.load(std::memory_order_relaxed) & 3u) != hostFlags)
        {
            // Clears the bits the host lacks, then sets those it has. With host flags 1 and state
            // flags 6 (bits 1 and 2), the first step leaves 4 and the second gives 5. A plain
            // store could overwrite a mute that arrives in between.
            flags.fetch_and(~(3u & ~hostFlags), std::memory_order_relaxed);
            flags.fetch_or(hostFlags, std::memory_order_relaxed);
        }
        state.currentDSPTick = host.dspClock.load(std::memory_order_relaxed);
        state.sampleRate = host.sampleRate.load(std::memory_order_relaxed);
        state.dspBufferLength = host.dspBufferLength.load(std::memory_order_relaxed);
    }

    // The translators: the kit's calls on a unit become the definition's callbacks.
    FMOD_RESULT TranslateCreate(FMOD_DSP_STATE* dspState)
    {
        // The state travels in the description's user data, set just before the creation.
        FMOD_RESULT result;
        AudioEffectState* state = StateOf(dspState, result);
        if (state == nullptr)
            return result;
        RefreshFromHost(*state);
        const AudioEffectDefinition& definition = state->wrapper->GetDefinition();
        if ((definition.flags & kAudioEffectSpatializer) != 0)
        {
            // A spatializer gets a block of its own, since its source data differs per unit;
            // ownsSpatializerData records that it must be freed with the state.
            AudioSpatializerData* data = static_cast<AudioSpatializerData*>(VELTO_MALLOC(kMemAudio, sizeof(AudioSpatializerData)));
            std::memset(data, 0, sizeof(*data));
            SetIdentity(data->listenerMatrix);
            SetIdentity(data->sourceMatrix);
            state->spatializerData = data;
            state->ownsSpatializerData = true;
        }
        // state->unit and the manager's listener data are filled in only after createDSP returns,
        // so a definition's create still finds them null. On refusal nothing is freed here;
        // CreateAudioEffectUnit does that when it sees the error.
        if (definition.create != nullptr && definition.create(state) != 0)
            return FMOD_ERR_UNSUPPORTED;
        dspState->plugindata = state;
        return FMOD_OK;
    }

    // Undoes the creation. The user data is cleared first, so that later lookups find null instead
    // of freed memory.
    FMOD_RESULT TranslateRelease(FMOD_DSP_STATE* dspState)
    {
        FMOD_RESULT result;
        AudioEffectState* state = StateOf(dspState, result);
        if (state == nullptr)
            return result;
        (void)dspState->instance->setUserData(nullptr);
        const AudioEffectDefinition& definition = state->wrapper->GetDefinition();
        // Called while the spatializer block and the wrapper still exist, as the plugin may use
        // both.
        if (definition.release != nullptr)
            (void)definition.release(state);
        if (state->ownsSpatializerData)
            VELTO_FREE(kMemAudio, state->spatializerData);
        // This may delete the wrapper and with it the definition referred to above, so it comes
        // after the last use of either; the state goes last because it holds the wrapper pointer.
        state->wrapper->Release();
        VELTO_FREE(kMemAudio, state);
        return FMOD_OK;
    }

    FMOD_RESULT TranslateRead(FMOD_DSP_STATE* dspState, float* in, float* out, unsigned int length, int inChannels, int outChannels)
    {
        FMOD_RESULT result;
        AudioEffectState* state = StateOf(dspState, result);
        if (state == nullptr)
            return result;
        RefreshFromHost(*state);
        const bool clearSideChain = state->sideChainBuffer != nullptr && (std::atomic_ref<uint32_t>(state->flags).load(std::memory_order_relaxed) & kAudioEffectStateSideChainTarget) != 0;
        // A gap longer than one block means that the unit was skipped and the buffer holds old
        // samples. With blocks of 1024, going from tick 4096 to 5120 is a gap of 1024 and clears
        // after processing; going from 4096 to 8192 clears before it. The first block compares
        // against tick 0, the zeroed start value.
        const bool clearBefore = clearSideChain && state->currentDSPTick - state->previousDSPTick > length;
        if (clearBefore)
            std::memset(state->sideChainBuffer, 0, sizeof(float) * length * unsigned(inChannels));
        const AudioEffectDefinition& definition = state->wrapper->GetDefinition();
        const int answer = definition.process != nullptr ? definition.process(state, in, out, length, inChannels, outChannels) : 0;
        // In the regular case the effect has now consumed the buffer, and it is emptied for the
        // next block's input.
        if (clearSideChain && !clearBefore)
            std::memset(state->sideChainBuffer, 0, sizeof(float) * length * unsigned(inChannels));
        state->previousDSPTick = state->currentDSPTick;
        return answer == 0 ? FMOD_OK : FMOD_ERR_UNSUPPORTED;
    }

    FMOD_RESULT TranslateReset(FMOD_DSP_STATE* dspState)
    {
        FMOD_RESULT result;
        AudioEffectState* state = StateOf(dspState, result);
        if (state == nullptr)
            return result;
        const AudioEffectDefinition& definition = state->wrapper->GetDefinition();
        // A callback the definition leaves out counts as success; a nonzero answer becomes
        // FMOD_ERR_UNSUPPORTED. The translators below follow the same rule.
        return definition.reset == nullptr || definition.reset(state) == 0 ? FMOD_OK : FMOD_ERR_UNSUPPORTED;
    }

    FMOD_RESULT TranslateSetPosition(FMOD_DSP_STATE* dspState, unsigned int position)
    {
        FMOD_RESULT result;
        AudioEffectState* state = StateOf(dspState, result);
        if (state == nullptr)
            return result;
        const AudioEffectDefinition& definition = state->wrapper->GetDefinition();
        return definition.setPosition == nullptr || definition.setPosition(state, position) == 0 ? FMOD_OK : FMOD_ERR_UNSUPPORTED;
    }

    FMOD_RESULT TranslateSetParameter(FMOD_DSP_STATE* dspState, int index, float value)
    {
        FMOD_RESULT result;
        AudioEffectState* state = StateOf(dspState, result);
        if (state == nullptr)
            return result;
        const AudioEffectDefinition& definition = state->wrapper->GetDefinition();
        return definition.setFloatParameter == nullptr || definition.setFloatParameter(state, index, value) == 0 ? FMOD_OK : FMOD_ERR_UNSUPPORTED;
    }

    FMOD_RESULT TranslateGetParameter(FMOD_DSP_STATE* dspState, int index, float* value, char* text)
    {
        FMOD_RESULT result;
        AudioEffectState* state = StateOf(dspState, result);
        if (state == nullptr)
            return result;
        const AudioEffectDefinition& definition = state->wrapper->GetDefinition();
        return definition.getFloatParameter == nullptr || definition.getFloatParameter(state, index, value, text) == 0 ? FMOD_OK : FMOD_ERR_UNSUPPORTED;
    }
}

AudioHostRecord& GetAudioHostRecord() { return g_HostRecord; }

AudioEffectWrapper::AudioEffectWrapper(const AudioEffectDefinition& definition) : m_Definition(definition)
{
    // Terminates the name before all 32 bytes are copied into the kit's description, so a name
    // that fills the field loses its last character.
    m_Definition.name[31] = 0;
    std::memcpy(m_Description.name, m_Definition.name, 32);
    if (definition.parameters != nullptr)
        m_Parameters.assign(definition.parameters, definition.parameters + definition.parameterCount);
    // The copied definition still points to the plugin's parameter table; this redirects it to the
    // wrapper's own copy.
    m_Definition.parameters = m_Parameters.empty() ? nullptr : m_Parameters.data();
    for (const AudioEffectParameterDefinition& parameter : m_Parameters)
    {
        FMOD_DSP_PARAMETERDESC kit{};
        kit.min = parameter.min;
        kit.max = parameter.max;
        kit.defaultval = parameter.defaultValue;
        std::memcpy(kit.name, parameter.name, 16);
        // The kit's name and label hold at most 15 characters plus the terminator; longer ones are
        // cut.
        kit.name[15] = 0;
        std::memcpy(kit.label, parameter.unit, 16);
        kit.label[15] = 0;
        char* text = nullptr;
        if (parameter.description != nullptr)
        {
            const size_t length = std::strlen(parameter.description);
            // The kit's parameter keeps only a pointer to its text, so the wrapper owns a copy and
            // frees it in its destructor.
            text = static_cast<char*>(VELTO_MALLOC(kMemAudio, length + 1));
            std::memcpy(text, parameter.description, length + 1);
        }
        m_DescriptionTexts.push_back(text);
        kit.description = text;
        m_KitParameters.push_back(kit);
    }
    m_Description.numparameters = int(m_KitParameters.size());
    // Taken only after the loop, because push_back may move the vector's storage.
    m_Description.paramdesc = m_KitParameters.empty() ? nullptr : m_KitParameters.data();
    m_Description.create = &TranslateCreate;
    m_Description.release = &TranslateRelease;
    m_Description.reset = &TranslateReset;
    m_Description.read = &TranslateRead;
    m_Description.setposition = &TranslateSetPosition;
    m_Description.setparameter = &TranslateSetParameter;
    m_Description.getparameter = &TranslateGetParameter;
}

AudioEffectWrapper::~AudioEffectWrapper()
{
    for (char* text : m_DescriptionTexts)
        VELTO_FREE(kMemAudio, text);
}

void AudioEffectWrapper::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means that this was the last
    // reference. Nothing may touch the wrapper after that.
    if (m_References.fetch_sub(1) == 1)
    {
        AudioEffectWrapper* self = this;
        VELTO_DELETE(self, kMemAudio);
    }
}

AudioEffectWrapper* CreateAudioEffectWrapper(const AudioEffectDefinition& definition) { return VELTO_NEW(AudioEffectWrapper, kMemAudio, definition); }

// Returns null on failure, with the kit's code in resultOut when the caller passed one. Afterwards
// the state belongs to the unit, and TranslateRelease frees it.
FMOD::DSP* CreateAudioEffectUnit(AudioEffectWrapper* wrapper, FMOD::System* system, void* effectData, float* sideChainBuffer, void* ambisonicData,
                                 void** spatializerData, FMOD_RESULT* resultOut)
{
    AudioEffectState* state = static_cast<AudioEffectState*>(VELTO_MALLOC(kMemAudio, sizeof(AudioEffectState)));
    std::memset(state, 0, sizeof(*state));
    state->structSize = 80;
    state->effectData = effectData;
    state->sideChainBuffer = sideChainBuffer;
    state->ambisonicData = ambisonicData;
    state->hostInternal = &g_HostRecord;
    state->hostAPIVersion = 0x010402;
    state->wrapper = wrapper;
    // The unit's own reference, dropped by TranslateRelease or in the failure branch below.
    wrapper->Retain();
    if ((wrapper->GetDefinition().flags & kAudioEffectSideChainTarget) != 0)
        state->flags |= 8u;
    // The state reaches the create translator as the new unit's user data.
    FMOD_DSP_DESCRIPTION description = wrapper->GetDescription();
    // Set on a local copy, so the wrapper's description stays free of per-unit data and can serve
    // many units.
    description.userdata = state;
    FMOD::DSP* unit = nullptr;
    const FMOD_RESULT result = system != nullptr ? system->createDSP(&description, &unit) : FMOD_ERR_UNINITIALIZED;
    if (resultOut != nullptr)
        *resultOut = result;
    if (result != FMOD_OK)
    {
        // The create translator may have allocated the block before the definition refused, so it
        // is freed here along with the state.
        if (state->ownsSpatializerData)
            VELTO_FREE(kMemAudio, state->spatializerData);
        wrapper->Release();
        VELTO_FREE(kMemAudio, state);
        return nullptr;
    }
    state->unit = unit;
    // Effects that only read listener data share the manager's block. ownsSpatializerData stays
    // false for them, so the release does not free it.
    if (state->spatializerData == nullptr && (wrapper->GetDefinition().flags & kAudioEffectUsesListenerData) != 0)
        if (AudioManager* manager = GetAudioManagerPtr())
            state->spatializerData = &manager->GetSpatializerData();
    if (spatializerData != nullptr)
        *spatializerData = state->spatializerData;
    return unit;
}

void RegisterAudioPlugin(AudioEffectDefinition* const* definitions, int count) { Plugins().push_back(PluginEntry{definitions, count}); }

// Finds the plugin by the address of its table and removes the first match only. Later plugins
// move down one index: with three registered, removing index 0 turns index 1 into 0, so indices
// must not be kept across this call.
void UnregisterAudioPlugin(AudioEffectDefinition* const* definitions)
{
    std::vector<PluginEntry>& plugins = Plugins();
    for (size_t i = 0; i < plugins.size(); ++i)
        if (plugins[i].definitions == definitions)
        {
            plugins.erase(plugins.begin() + long(i));
            return;
        }
}

int GetAudioPluginCount() { return int(Plugins().size()); }

// An index out of range gives null and a count of 0; count itself must not be null.
AudioEffectDefinition* const* GetAudioPluginDefinitions(int plugin, int* count)
{
    std::vector<PluginEntry>& plugins = Plugins();
    if (plugin < 0 || size_t(plugin) >= plugins.size())
    {
        *count = 0;
        return nullptr;
    }
    *count = plugins[size_t(plugin)].count;
    return plugins[size_t(plugin)].definitions;
}

// The unit must come from CreateAudioEffectUnit, because its user data is cast to AudioEffectState
// unchecked; a script filter's unit carries a different record.
void SetAudioEffectUnitMuted(FMOD::DSP* unit, bool muted)
{
    void* userData = nullptr;
    if (unit == nullptr || unit->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return;
    // Atomic changes to the single bit, because the mixer thread may be updating the host bits of
    // the same word in RefreshFromHost.
    std::atomic_ref<uint32_t> flags(static_cast<AudioEffectState*>(userData)->flags);
    if (muted)
        flags.fetch_or(kAudioEffectStateMuted, std::memory_order_relaxed);
    else
        flags.fetch_and(~kAudioEffectStateMuted, std::memory_order_relaxed);
}
