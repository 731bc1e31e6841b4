// The kit's objects, its mixer and its stream thread.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/SoundKit/SoundKitInternal.h"

using namespace soundkit;

namespace
{
    FMOD_MEMORY_ALLOCCALLBACK g_Alloc = nullptr;
    FMOD_MEMORY_REALLOCCALLBACK g_Realloc = nullptr;
    FMOD_MEMORY_FREECALLBACK g_Free = nullptr;
    unsigned int g_DebugLevel = 0;

    const char* const kErrorTexts[FMOD_RESULT_COUNT] = {
        "No errors.",
        "Tried to call a function on a data type that does not allow this type of functionality.",
        "Error trying to allocate a channel.",
        "The specified channel has been reused to play another sound.",
        "A channel index is out of range.",
        "A playback device is not present.",
        "A playback device is in use by another application.",
        "A playback device failed to open.",
        "A playback device failed to start.",
        "A playback device reported an unknown error.",
        "Error trying to allocate a channel.",
        "The sound format is not usable for this operation.",
        "The sound's sample data could not be prepared.",
        "A file read could not be done asynchronously.",
        "A read from a network source failed.",
        "A network source could not be reached.",
        "A network source refused the request.",
        "A network source did not answer in time.",
        "The DSP unit is already connected.",
        "Error loading file.",
        "Couldn't perform seek operation.",
        "Media was ejected while reading.",
        "End of file unexpectedly reached while trying to read essential data (truncated data?).",
        "File not found.",
        "The file is not readable here.",
        "Unsupported file or audio format.",
        "A sound format conversion failed.",
        "The HTTP request failed.",
        "The HTTP request was refused.",
        "The HTTP address was not found.",
        "The HTTP request timed out.",
        "The kit is already initialized.",
        "The kit is not initialized.",
        "An error occured that wasn't supposed to. Contact support.",
        "The kit could not reach its input device.",
        "Value passed in was a NaN, Inf or denormalized float.",
        "An invalid object handle was used.",
        "An invalid parameter was passed to this function.",
        "An invalid seek position was passed to this function.",
        "An invalid speaker was passed to this function.",
        "The object is not usable in a sync point this way.",
        "The vector passed is not a unit vector.",
        "The driver is busy.",
        "Not enough memory or resources.",
        "The memory pool cannot be used this way.",
        "The memory block could not be resized.",
        "The requested item was not found.",
        "The channel is not playing a sound.",
        "The network module could not start.",
        "The network connection failed.",
        "The network stream failed.",
        "The network stream timed out.",
        "The output plug-in has no driver.",
        "The output plug-in could not be found.",
        "Operation could not be performed because specified sound/DSP connection is not ready.",
        "The output device refused the allocation.",
        "The output device reported an error.",
        "The output device could not create its buffer.",
        "The output device did not accept the driver call.",
        "The output device does not support the requested format.",
        "Error initializing output device.",
        "The output device does not support this object.",
        "The output device has no software mixer.",
        "The plug-in is missing a callback.",
        "The plug-in's version does not match.",
        "The plug-in resources could not be found.",
        "A plug-in could not be created.",
        "A plug-in instance could not be created.",
        "The device is in use by another stream.",
        "The recording driver is busy.",
        "The reverb instance is out of range.",
        "The sound is still being used.",
        "A sub-sound could not be used this way.",
        "The sub-sound is already in a parent.",
        "The tag could not be found.",
        "The tag list is full.",
        "The kit is too many levels deep in a call.",
        "Too many listeners were requested.",
        "The kit is not initialized for this call.",
        "A sound could not be opened because it is too large.",
        "A command issued was not supported by this object.",
        "The version of the sound kit does not match.",
        "An event could not be found.",
        "An event failed.",
        "An event's data is busy.",
        "An event is already playing.",
        "An event's information is missing.",
        "An event's instance limit was reached.",
        "An event's name could not be found.",
        "An event's project could not be found.",
        "The music data failed.",
        "The music data is not ready.",
        "The music data is not found.",
        "The music data is not supported.",
        "A sound could not be found in its bank.",
        "The requested item was not found.",
    };

    constexpr unsigned int kMemoryUnit = 0x8;

    FMOD_RESULT StdioOpen(const char* name, int, unsigned int* size, void** handle, void**)
    {
        FILE* file = std::fopen(name, "rb");
        if (file == nullptr)
            return FMOD_ERR_FILE_NOTFOUND;
        std::fseek(file, 0, SEEK_END);
        const long length = std::ftell(file);
        std::fseek(file, 0, SEEK_SET);
        *size = length > 0 ? unsigned(length) : 0;
        *handle = file;
        return FMOD_OK;
    }
    FMOD_RESULT StdioClose(void* handle, void*) { return std::fclose(static_cast<FILE*>(handle)) == 0 ? FMOD_OK : FMOD_ERR_FILE_BAD; }
    FMOD_RESULT StdioRead(void* handle, void* buffer, unsigned int size, unsigned int* read, void*)
    {
        *read = unsigned(std::fread(buffer, 1, size, static_cast<FILE*>(handle)));
        return *read < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
    }
    FMOD_RESULT StdioSeek(void* handle, unsigned int position, void*)
    {
        return std::fseek(static_cast<FILE*>(handle), long(position), SEEK_SET) == 0 ? FMOD_OK : FMOD_ERR_FILE_COULDNOTSEEK;
    }

    bool UsableFloat(float value) { return std::isfinite(value); }

    FMOD_VECTOR Cross(const FMOD_VECTOR& a, const FMOD_VECTOR& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
}

const char* FMOD_ErrorString(FMOD_RESULT result)
{
    if (result < 0 || result >= FMOD_RESULT_COUNT)
        return "Unknown error.";
    return kErrorTexts[result];
}

int FMOD_SpeakerModeChannels(int speakerMode)
{
    static const int kChannels[] = {2, 1, 2, 4, 5, 6, 8};
    return speakerMode >= 1 && speakerMode <= 6 ? kChannels[speakerMode] : 2;
}

FMOD_RESULT FMOD_Memory_Initialize(void*, int, FMOD_MEMORY_ALLOCCALLBACK useralloc, FMOD_MEMORY_REALLOCCALLBACK userrealloc, FMOD_MEMORY_FREECALLBACK userfree,
                                   unsigned int)
{
    if ((useralloc == nullptr) != (userfree == nullptr))
        return FMOD_ERR_INVALID_PARAM;
    g_Alloc = useralloc;
    g_Realloc = userrealloc;
    g_Free = userfree;
    return FMOD_OK;
}

FMOD_RESULT FMOD_Debug_GetLevel(unsigned int* level)
{
    if (level == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *level = g_DebugLevel;
    return FMOD_OK;
}

FMOD_RESULT FMOD_Debug_SetLevel(unsigned int level)
{
    g_DebugLevel = level;
    return FMOD_OK;
}

FMOD_RESULT FMOD_System_Create(FMOD::System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* impl = New<SystemImpl>(FMOD_MEMORY_NORMAL);
    if (impl == nullptr)
        return FMOD_ERR_MEMORY;
    *system = impl;
    return FMOD_OK;
}

namespace soundkit
{
    void* Allocate(size_t size, unsigned int type)
    {
        if (size > 0xffffffffu)
            return nullptr;
        return g_Alloc != nullptr ? g_Alloc(unsigned(size), type, "SoundKit") : std::malloc(size);
    }

    void Free(void* block, unsigned int type)
    {
        if (block == nullptr)
            return;
        if (g_Free != nullptr)
            g_Free(block, type, "SoundKit");
        else
            std::free(block);
    }

    FMOD_GUID GuidFromName(const std::string& name)
    {
        // Two FNV-1a hashes of the name fill the sixteen bytes; a name always gives the same GUID.
        uint64_t a = 1469598103934665603ull, b = 1099511628211ull ^ 0x9e3779b97f4a7c15ull;
        for (unsigned char c : name)
        {
            a = (a ^ c) * 1099511628211ull;
            b = (b ^ c) * 0x100000001b3ull + 0x7f4a7c15ull;
        }
        FMOD_GUID guid;
        guid.Data1 = unsigned(a);
        guid.Data2 = uint16_t(a >> 32);
        guid.Data3 = uint16_t(a >> 48);
        for (int i = 0; i < 8; ++i)
            guid.Data4[i] = uint8_t(b >> (8 * i));
        return guid;
    }

    SystemImpl::SystemImpl()
    {
        fileOpen = &StdioOpen;
        fileClose = &StdioClose;
        fileRead = &StdioRead;
        fileSeek = &StdioSeek;
    }

    SystemImpl::~SystemImpl() {}

    GroupImpl* SystemImpl::NewGroup(const char* name)
    {
        GroupImpl* group = New<GroupImpl>(FMOD_MEMORY_NORMAL);
        if (group == nullptr)
            return nullptr;
        DSPImpl* head = New<DSPImpl>(kMemoryUnit);
        if (head == nullptr)
        {
            Delete(group, FMOD_MEMORY_NORMAL);
            return nullptr;
        }
        group->system = this;
        std::snprintf(group->name, sizeof(group->name), "%s", name != nullptr ? name : "");
        head->system = this;
        head->kind = DSPImpl::kHead;
        head->group = group;
        std::snprintf(head->description.name, sizeof(head->description.name), "ChannelGroup");
        head->state.instance = head;
        group->head = head;
        std::lock_guard<std::mutex> guard(lock);
        groups.push_back(group);
        return group;
    }

    void SystemImpl::ChooseOutput()
    {
        int type = outputType;
        if (type == FMOD_OUTPUTTYPE_AUTODETECT)
            type = PumpedOutputChosenByAutodetect() ? FMOD_OUTPUTTYPE_PUMPED : FMOD_OUTPUTTYPE_SDL;
        if (output != nullptr && resolvedOutput == type)
            return;
        delete output;
        output = type == FMOD_OUTPUTTYPE_PUMPED ? CreatePumpedOutput(*this) : type == FMOD_OUTPUTTYPE_NOSOUND ? CreateNoSoundOutput(*this) : CreateSDLOutput(*this);
        resolvedOutput = type;
    }

    void SystemImpl::Retire(void* object, int kind)
    {
        // Called with the lock held: no block that starts from now on sees the object.
        retired.push_back(Retired{object, kind, blocksStarted.load()});
    }

    void SystemImpl::FreeRetired(bool all)
    {
        std::vector<Retired> ready;
        {
            std::lock_guard<std::mutex> guard(lock);
            const uint64_t completed = blocksCompleted.load();
            for (size_t i = 0; i < retired.size();)
            {
                if (all || retired[i].block <= completed)
                {
                    ready.push_back(retired[i]);
                    retired[i] = retired.back();
                    retired.pop_back();
                }
                else
                    ++i;
            }
        }
        for (const Retired& each : ready)
        {
            switch (each.kind)
            {
                case 0: Delete(static_cast<ChannelImpl*>(each.object), FMOD_MEMORY_NORMAL); break;
                case 1:
                {
                    GroupImpl* group = static_cast<GroupImpl*>(each.object);
                    delete group->parentConnection;
                    Delete(group->head, kMemoryUnit);
                    Delete(group, FMOD_MEMORY_NORMAL);
                    break;
                }
                case 2:
                {
                    DSPImpl* unit = static_cast<DSPImpl*>(each.object);
                    if (unit->description.release != nullptr)
                        unit->description.release(&unit->state);
                    for (FMOD::DSPConnection* connection : unit->inputs)
                        delete connection;
                    Delete(unit, kMemoryUnit);
                    break;
                }
                case 3:
                {
                    SoundImpl* sound = static_cast<SoundImpl*>(each.object);
                    for (SoundImpl* sub : sound->subSounds)
                        Delete(sub, FMOD_MEMORY_NORMAL);
                    Delete(sound, FMOD_MEMORY_NORMAL);
                    break;
                }
            }
        }
    }

    // ---- Mixing ---------------------------------------------------------------------------------

    // A channel of playDSP plays its unit's output (read with a silent input at the output rate) with
    // the channel's volume, mute and pan.
    void SystemImpl::RenderUnitChannel(ChannelImpl& channel, float* out, unsigned int frames)
    {
        const ChannelParams& p = channel.mix;
        DSPImpl* unit = p.sourceUnit;
        if (channel.ended.load(std::memory_order_relaxed))
            return;
        bool paused = p.paused || channel.pausedByDelay.load(std::memory_order_relaxed);
        for (const GroupImpl* g = p.group; g != nullptr && !paused; g = g->mix.parent)
            paused = g->mix.paused;
        if (paused || unit->description.read == nullptr || unit->mixBypass || !unit->mixActive)
            return;
        const int unitChannels = unit->description.channels > 0 ? unit->description.channels : outputChannels;
        const size_t samples = size_t(frames) * size_t(unitChannels);
        if (channel.unitOutput.size() < samples || channel.unitInput.size() < samples)
            return;  // sized by playDSP for the largest block
        std::fill_n(channel.unitInput.data(), samples, 0.0f);
        std::fill_n(channel.unitOutput.data(), samples, 0.0f);
        if (unit->description.read(&unit->state, channel.unitInput.data(), channel.unitOutput.data(), frames, unitChannels, unitChannels) != FMOD_OK)
            return;
        const float pan = std::clamp(p.pan * (1.0f - std::clamp(p.panLevel, 0.0f, 1.0f)), -1.0f, 1.0f);
        const float volume = (p.mute || !channel.real) ? 0.0f : p.volume;
        const float left = volume * std::min(1.0f, 1.0f - pan);
        const float right = volume * std::min(1.0f, 1.0f + pan);
        if (out == nullptr || volume == 0.0f)
            return;
        const float* data = channel.unitOutput.data();
        for (unsigned int i = 0; i < frames; ++i)
        {
            const float l = data[size_t(i) * size_t(unitChannels)];
            const float r = unitChannels > 1 ? data[size_t(i) * size_t(unitChannels) + 1] : l;
            float* o = out + size_t(i) * size_t(outputChannels);
            if (outputChannels == 1)
                o[0] += (l * left + r * right) * 0.5f;
            else
            {
                o[0] += l * left;
                o[1] += r * right;
            }
        }
    }

    void ReadConnectionLevels(DSPImpl& unit)
    {
        unit.mixWet = 1.0f;
        unit.mixDry = 0.0f;
        if (unit.inputs.empty())
            return;
        const FMOD::DSP* input = unit.inputs[0]->m_Input;
        const float first = std::atomic_ref<float>(unit.inputs[0]->m_Mix).load(std::memory_order_relaxed);
        bool again = false;
        float wet = 0.0f;
        for (size_t i = 1; i < unit.inputs.size(); ++i)
            if (unit.inputs[i]->m_Input == input)
            {
                again = true;
                wet += std::atomic_ref<float>(unit.inputs[i]->m_Mix).load(std::memory_order_relaxed);
            }
        if (again)
        {
            unit.mixDry = first;
            unit.mixWet = wet;
        }
        else
            unit.mixWet = first;
    }

    void DropChainInput(DSPImpl& unit)
    {
        for (size_t i = 0; i < unit.inputs.size();)
        {
            FMOD::DSPConnection* connection = unit.inputs[i];
            DSPImpl* input = Impl(connection->m_Input);
            if (input->kind != DSPImpl::kHead)
            {
                ++i;
                continue;
            }
            input->outputs.erase(std::remove(input->outputs.begin(), input->outputs.end(), connection), input->outputs.end());
            unit.inputs.erase(unit.inputs.begin() + long(i));
            delete connection;
        }
    }

    void DropConnectionsFrom(DSPImpl& unit)
    {
        for (FMOD::DSPConnection* connection : unit.outputs)
        {
            auto& ins = Impl(connection->m_Output)->inputs;
            ins.erase(std::remove(ins.begin(), ins.end(), connection), ins.end());
            delete connection;
        }
        unit.outputs.clear();
    }

    void SystemImpl::MixBlock(float* out, unsigned int frames)
    {
        const size_t samples = size_t(frames) * size_t(outputChannels);
        {
            std::lock_guard<std::mutex> guard(lock);
            blocksStarted.fetch_add(1);
            for (GroupImpl* group : groups)
            {
                group->mix = group->pub;
                group->mixChildren = group->children;
                group->mixUnits = group->units;
                (void)group->scratch.Resize(samples * 2);
            }
            for (DSPImpl* unit : units)
            {
                unit->mixBypass = unit->bypass;
                unit->mixActive = unit->active;
                ReadConnectionLevels(*unit);
            }
            for (GroupImpl* group : groups)
            {
                group->head->mixActive = group->head->active;
            }
            mixChannels.clear();
            for (ChannelImpl* channel : channels)
            {
                channel->mix = channel->pub;
                mixChannels.push_back(channel);
            }
            mixListenerPosition = listenerPosition;
            FMOD_VECTOR right = Cross(listenerUp, listenerForward);
            const float length = std::sqrt(right.x * right.x + right.y * right.y + right.z * right.z);
            mixListenerRight = length > 0 ? FMOD_VECTOR{right.x / length, right.y / length, right.z / length} : FMOD_VECTOR{1, 0, 0};
            (void)mixScratch.Resize(samples * 2);
        }
        const uint64_t blockStart = clock.load();

        // Voices: the audible channels by priority, then loudness; past the real voice count the rest
        // advance without being heard.
        std::vector<ChannelImpl*> voices;
        voices.reserve(mixChannels.size());
        for (ChannelImpl* channel : mixChannels)
            if (!channel->ended.load(std::memory_order_relaxed))
                voices.push_back(channel);
        auto loudness = [](const ChannelImpl* c) {
            float volume = c->mix.mute ? 0.0f : c->mix.volume;
            for (const GroupImpl* g = c->mix.group; g != nullptr; g = g->mix.parent)
                volume *= (g->mix.mute ? 0.0f : g->mix.volume) * g->mix.audibility;
            return volume;
        };
        std::stable_sort(voices.begin(), voices.end(), [&](const ChannelImpl* a, const ChannelImpl* b) {
            if (a->mix.priority != b->mix.priority)
                return a->mix.priority < b->mix.priority;
            return loudness(a) > loudness(b);
        });
        for (size_t i = 0; i < voices.size(); ++i)
        {
            voices[i]->real = int(i) < softwareChannels;
            voices[i]->isVirtual.store(!voices[i]->real, std::memory_order_relaxed);
        }

        if (out != nullptr && master != nullptr)
            RenderGroup(*master, out, frames, blockStart);
        else if (master != nullptr && mixScratch.Data() != nullptr)
            RenderGroup(*master, mixScratch.Data(), frames, blockStart);
        else if (out != nullptr)
            std::memset(out, 0, samples * sizeof(float));
        clock.store(blockStart + frames);
        blocksCompleted.fetch_add(1);
    }

    void SystemImpl::RenderGroup(GroupImpl& group, float* out, unsigned int frames, uint64_t blockStart)
    {
        const size_t samples = size_t(frames) * size_t(outputChannels);
        std::memset(out, 0, samples * sizeof(float));
        if (!group.head->mixActive)
            return;
        float pitch = 1.0f;
        for (const GroupImpl* g = &group; g != nullptr; g = g->mix.parent)
            pitch *= g->mix.pitch;
        for (GroupImpl* child : group.mixChildren)
        {
            float* temp = child->scratch.Data();
            if (temp == nullptr)
                continue;
            RenderGroup(*child, temp, frames, blockStart);
            const float gain = (child->mix.mute ? 0.0f : child->mix.volume) * (child->parentConnection != nullptr ? child->parentConnection->m_Mix : 1.0f);
            for (size_t i = 0; i < samples; ++i)
                out[i] += temp[i] * gain;
        }
        for (ChannelImpl* channel : mixChannels)
            if (channel->mix.group == &group)
                RenderChannel(*channel, out, frames, blockStart, pitch);
        float* temp = group.scratch.Data() != nullptr ? group.scratch.Data() + samples : nullptr;
        for (DSPImpl* unit : group.mixUnits)
        {
            if (temp == nullptr || !unit->mixActive || unit->mixBypass || unit->description.read == nullptr)
                continue;
            std::memset(temp, 0, samples * sizeof(float));
            if (unit->description.read(&unit->state, out, temp, frames, outputChannels, outputChannels) != FMOD_OK)
                continue;
            if (unit->mixWet == 1.0f && unit->mixDry == 0.0f)
                std::memcpy(out, temp, samples * sizeof(float));
            else
                for (size_t i = 0; i < samples; ++i)
                    out[i] = temp[i] * unit->mixWet + out[i] * unit->mixDry;
        }
    }

    void SystemImpl::RenderChannel(ChannelImpl& channel, float* out, unsigned int frames, uint64_t blockStart, float pitch)
    {
        if (channel.mix.sourceUnit != nullptr)
        {
            RenderUnitChannel(channel, out, frames);
            return;
        }
        SoundImpl* sound = channel.sound;
        if (channel.ended.load(std::memory_order_relaxed) || sound == nullptr || sound->frames == 0)
        {
            if (sound != nullptr && sound->frames == 0)
                channel.ended.store(true);
            return;
        }
        const ChannelParams& p = channel.mix;
        if (p.positionSerial != channel.appliedSerial)
        {
            channel.appliedSerial = p.positionSerial;
            if (sound->stream == nullptr)  // a stream plays on from where its source is
                channel.readPosition = std::min<double>(p.positionRequest, sound->frames);
        }
        bool paused = p.paused || channel.pausedByDelay.load(std::memory_order_relaxed);
        for (const GroupImpl* g = p.group; g != nullptr && !paused; g = g->mix.parent)
            paused = g->mix.paused;
        if (paused)
            return;

        unsigned int begin = 0, end = frames;
        const uint64_t start = p.delay[FMOD_DELAYTYPE_DSPCLOCK_START];
        if (start > blockStart)
        {
            if (start - blockStart >= frames)
                return;
            begin = unsigned(start - blockStart);
        }
        const uint64_t stopAt = p.delay[FMOD_DELAYTYPE_DSPCLOCK_END];
        bool endsHere = false;
        if (stopAt != 0)
        {
            if (stopAt <= blockStart)
            {
                channel.ended.store(true);
                return;
            }
            if (stopAt - blockStart <= frames)
            {
                end = unsigned(stopAt - blockStart);
                endsHere = true;
            }
        }
        const uint64_t pauseAt = p.delay[FMOD_DELAYTYPE_DSPCLOCK_PAUSE];
        bool pausesHere = false;
        if (pauseAt != 0 && pauseAt != channel.firedPauseDelay)
        {
            if (pauseAt <= blockStart)
            {
                channel.firedPauseDelay = pauseAt;
                channel.pausedByDelay.store(true);
                return;
            }
            if (pauseAt - blockStart < end)
            {
                end = unsigned(pauseAt - blockStart);
                pausesHere = true;
            }
        }

        // Gains: volume and mute, pan (left x min(1, 1 - pan), right x min(1, 1 + pan)), and the pan
        // from listener 0 for 3D sounds, weighted by the pan level.
        float pan = p.pan;
        if ((p.mode & FMOD_3D) != 0)
        {
            const FMOD_VECTOR d{p.position.x - mixListenerPosition.x, p.position.y - mixListenerPosition.y, p.position.z - mixListenerPosition.z};
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            const float pan3D = length > 0 ? (d.x * mixListenerRight.x + d.y * mixListenerRight.y + d.z * mixListenerRight.z) / length : 0.0f;
            const float level = std::clamp(p.panLevel, 0.0f, 1.0f);
            pan = pan * (1.0f - level) + pan3D * level;
        }
        pan = std::clamp(pan, -1.0f, 1.0f);
        const float volume = (p.mute || !channel.real) ? 0.0f : p.volume;
        const float left = volume * std::min(1.0f, 1.0f - pan);
        const float right = volume * std::min(1.0f, 1.0f + pan);

        // In double: a large frequency times the groups' pitch stays finite. A negative frequency
        // plays the sound backwards.
        const double step = double(p.frequency) * double(pitch) / double(sampleRate);
        const bool exact = step == 1.0;
        const bool reverse = step < 0.0;
        const bool loop = (p.mode & FMOD_LOOP_NORMAL) != 0;
        if (sound->stream != nullptr)
        {
            bool finished = false;
            const bool audible = channel.real && volume != 0.0f && out != nullptr;
            // A stream is read forwards only: backwards it holds where it is, silent.
            const bool lost = !reverse && !RenderStreamFrames(channel, *sound, out, begin, end, exact ? 1.0 : step, left, right, audible, loop, finished);
            if (lost || finished || endsHere)
                channel.ended.store(true);
            return;
        }
        const unsigned int lastFrame = sound->frames - 1;
        const unsigned int loopEnd = std::min(sound->loopEnd, lastFrame);
        const unsigned int loopStart = std::min(sound->loopStart, loopEnd);
        const int inChannels = sound->channels;
        const float* data = sound->samples.Data();
        const int outChannels = outputChannels;
        double position = channel.readPosition;
        bool finished = false;
        const bool audible = channel.real && volume != 0.0f && out != nullptr;
        const double frameCount = double(sound->frames);
        const double loopFirst = double(loopStart);
        const double loopLimit = double(loopEnd) + 1.0;
        const double loopLength = loopLimit - loopFirst;
        // Forwards past the loop's end, or backwards before its start, the position comes back into
        // the loop by whole loop lengths: a step longer than the loop passes it more than once.
        const auto wrapIntoLoop = [&](double at) {
            if (at < loopLimit && (!reverse || at >= loopFirst))
                return at;
            at = loopFirst + std::fmod(at - loopFirst, loopLength);
            if (at < loopFirst)
                at += loopLength;
            return at >= loopFirst && at < loopLimit ? at : loopFirst;  // rounding at the edges
        };
        for (unsigned int i = begin; i < end; ++i)
        {
            if (loop)
                position = wrapIntoLoop(position);
            else if (reverse ? position < 0.0 : position >= frameCount)
            {
                finished = true;
                break;
            }
            else if (position >= frameCount)
                position = double(lastFrame);  // backwards from the very end: the last frame first
            if (audible)
            {
                const unsigned int index = unsigned(position);
                float l, r;
                const float* a = data + size_t(index) * size_t(inChannels);
                if (exact)
                {
                    l = a[0];
                    r = inChannels > 1 ? a[1] : a[0];
                }
                else
                {
                    unsigned int next = index + 1;
                    if (next > (loop ? loopEnd : lastFrame))
                        next = loop ? loopStart : index;
                    const float* b = data + size_t(next) * size_t(inChannels);
                    const float t = float(position - double(index));
                    l = a[0] + (b[0] - a[0]) * t;
                    r = inChannels > 1 ? a[1] + (b[1] - a[1]) * t : l;
                }
                float* o = out + size_t(i) * size_t(outChannels);
                if (outChannels == 1)
                    o[0] += (l * left + r * right) * 0.5f;
                else
                {
                    o[0] += l * left;
                    o[1] += r * right;
                }
            }
            position += exact ? 1.0 : step;
        }
        if (loop && !finished)
            position = wrapIntoLoop(position);
        channel.readPosition = std::max(position, 0.0);
        channel.position.store(unsigned(std::clamp<double>(position, 0.0, frameCount)), std::memory_order_relaxed);
        if (finished || endsHere)
            channel.ended.store(true);
        if (pausesHere)
        {
            channel.firedPauseDelay = pauseAt;
            channel.pausedByDelay.store(true);
        }
    }

    bool SystemImpl::RenderStreamFrames(ChannelImpl& channel, SoundImpl& sound, float* out, unsigned int begin, unsigned int end, double step,
                                        float left, float right, bool audible, bool loop, bool& finished)
    {
        SoundStream& stream = *sound.stream;
        stream.loop.store(loop, std::memory_order_relaxed);
        std::lock_guard<std::mutex> guard(stream.mutex);
        if (channel.streamGeneration != stream.generation)
            return false;  // a later play took the stream
        const int inChannels = sound.channels;
        const float* ring = stream.ring.Data();
        double position = channel.readPosition;
        // Every pass of the source is its whole length: a channel that does not loop ends at the end
        // of the pass it is in, whatever was read ahead.
        const uint64_t at = uint64_t(position);
        const uint64_t passEnd = sound.frames == 0 ? ~uint64_t(0) : at == 0 ? sound.frames : (at + sound.frames - 1) / sound.frames * sound.frames;
        for (unsigned int i = begin; i < end; ++i)
        {
            const uint64_t index = uint64_t(position);
            if (!loop && index >= passEnd)
            {
                finished = true;
                break;
            }
            if (index >= stream.produced)
            {
                // Past what was read: the end of the sound, or the stream starves (it waits).
                finished = stream.ended;
                break;
            }
            if (audible)
            {
                const float* a = ring + size_t(index % stream.capacityFrames) * size_t(inChannels);
                float l = a[0], r = inChannels > 1 ? a[1] : a[0];
                if (step != 1.0 && index + 1 < stream.produced)
                {
                    const float* b = ring + size_t((index + 1) % stream.capacityFrames) * size_t(inChannels);
                    const float t = float(position - double(index));
                    l += (b[0] - l) * t;
                    r = inChannels > 1 ? r + (b[1] - r) * t : l;
                }
                float* o = out + size_t(i) * size_t(outputChannels);
                if (outputChannels == 1)
                    o[0] += (l * left + r * right) * 0.5f;
                else
                {
                    o[0] += l * left;
                    o[1] += r * right;
                }
            }
            position += step;
        }
        channel.readPosition = position;
        stream.consumed = std::max(stream.consumed, std::min<uint64_t>(uint64_t(position), stream.produced));
        const uint64_t played = uint64_t(position);
        channel.position.store(unsigned(sound.frames != 0 ? played % sound.frames : played), std::memory_order_relaxed);
        return true;
    }

    // ---- Stream thread --------------------------------------------------------------------------

    void SystemImpl::StartStreamThread()
    {
        if (streamRunning)
            return;
        streamStop = false;
        streamRunning = true;
        streamThread = std::thread([this] { StreamThreadMain(); });
    }

    void SystemImpl::StopStreamThread()
    {
        if (!streamRunning)
            return;
        {
            std::lock_guard<std::mutex> guard(streamLock);
            streamStop = true;
            streamHeld = false;
        }
        streamWake.notify_all();
        streamThread.join();
        streamRunning = false;
    }

    void SystemImpl::StreamThreadMain()
    {
        for (;;)
        {
            SoundImpl* sound = nullptr;
            {
                std::unique_lock<std::mutex> guard(streamLock);
                const auto opening = [this] { return streamStop || (!streamHeld && !streamQueue.empty()); };
                if (streamSounds.empty())
                    streamWake.wait(guard, [&] { return opening() || (!streamHeld && !streamSounds.empty()); });
                else
                    // Streams are fed every couple of milliseconds; a start of play wakes the thread at once.
                    (void)streamWake.wait_for(guard, std::chrono::milliseconds(2), opening);
                if (streamStop && streamQueue.empty())
                    return;
                if (streamHeld)
                    continue;
                if (!streamQueue.empty())
                {
                    sound = streamQueue.front();
                    streamQueue.pop_front();
                }
            }
            if (sound != nullptr)
            {
                const FMOD_RESULT result = LoadSound(*sound);
                sound->openResult = result;
                if (sound->hasExinfo && sound->exinfo.nonblockcallback != nullptr)
                    sound->exinfo.nonblockcallback(sound, result);
                sound->openState.store(result == FMOD_OK ? FMOD_OPENSTATE_READY : FMOD_OPENSTATE_ERROR);
                continue;
            }
            for (size_t i = 0;; ++i)
            {
                SoundImpl* fed = nullptr;
                {
                    std::lock_guard<std::mutex> guard(streamLock);
                    if (i >= streamSounds.size() || streamStop || streamHeld)
                        break;
                    fed = streamSounds[i];
                    streamBusy = fed;
                }
                FeedStream(*fed);
                {
                    std::lock_guard<std::mutex> guard(streamLock);
                    streamBusy = nullptr;
                }
                streamIdle.notify_all();
            }
        }
    }

    void SystemImpl::FeedStream(SoundImpl& sound)
    {
        SoundStream& stream = *sound.stream;
        unsigned int frames = 0;
        uint64_t generation = 0;
        uint64_t from = 0;
        bool rewind = false;
        {
            std::lock_guard<std::mutex> guard(stream.mutex);
            if (stream.ended && stream.loop.load())
            {
                // Looping was turned on after the last pass was read: the source starts again.
                stream.ended = false;
                stream.sourcePosition = 0;
                stream.rewind = true;
            }
            if (stream.generation == 0 || stream.ended || stream.capacityFrames - (stream.produced - stream.consumed) < stream.pieceFrames)
                return;
            frames = unsigned(std::min<uint64_t>(stream.pieceFrames, sound.frames - std::min<uint64_t>(stream.sourcePosition, sound.frames)));
            generation = stream.generation;
            from = stream.sourcePosition;
            rewind = stream.rewind;
            stream.rewind = false;
        }
        const FMOD_CREATESOUNDEXINFO& exinfo = sound.exinfo;
        const size_t samples = size_t(frames) * size_t(sound.channels);
        const int bytesPerSample = PCMBytesPerSample(sound.format);
        const size_t frameBytes = size_t(bytesPerSample) * size_t(sound.channels);
        streamBytes.assign(samples * size_t(bytesPerSample), 0);
        FMOD_RESULT result = FMOD_OK;
        if (stream.fileRead != nullptr)
        {
            // A file that may still be arriving: whole frames from where the source is; what is not
            // there yet is asked for again.
            unsigned int read = 0;
            result = stream.fileSeek(stream.fileHandle, unsigned(stream.dataOffset + from * frameBytes), stream.fileUser);
            if (result == FMOD_OK && frames != 0)
                result = stream.fileRead(stream.fileHandle, streamBytes.data(), unsigned(streamBytes.size()), &read, stream.fileUser);
            if (result == FMOD_ERR_FILE_EOF)
                result = FMOD_OK;
            frames = unsigned(std::min<size_t>(read / frameBytes, frames));
            if (result != FMOD_OK || frames == 0)
            {
                std::lock_guard<std::mutex> guard(stream.mutex);
                stream.rewind = stream.rewind || rewind;
                return;
            }
        }
        else
        {
            if (rewind && exinfo.pcmsetposcallback != nullptr)
                (void)exinfo.pcmsetposcallback(&sound, 0, 0, FMOD_TIMEUNIT_PCM);
            if (frames != 0 && exinfo.pcmreadcallback != nullptr)
                result = exinfo.pcmreadcallback(&sound, streamBytes.data(), unsigned(streamBytes.size()));
        }
        std::lock_guard<std::mutex> guard(stream.mutex);
        if (generation != stream.generation)
            return;  // a new start of play came during the read
        if (result != FMOD_OK && result != FMOD_ERR_FILE_EOF)
            return;  // not ready (a queue still filling): the same piece is asked for again
        float* ring = stream.ring.Data();
        for (unsigned int f = 0; f < frames; ++f)
            ConvertPCM(streamBytes.data() + size_t(f) * size_t(sound.channels) * size_t(bytesPerSample), sound.format, size_t(sound.channels),
                       ring + size_t((stream.produced + f) % stream.capacityFrames) * size_t(sound.channels));
        stream.produced += frames;
        stream.sourcePosition += frames;
        if (stream.sourcePosition >= sound.frames || result == FMOD_ERR_FILE_EOF)
        {
            if (stream.loop.load())
            {
                stream.sourcePosition = 0;
                stream.rewind = true;
            }
            else
                stream.ended = true;
        }
    }

    FMOD_RESULT SystemImpl::ReadSource(SoundImpl& sound, FloatBuffer*, std::vector<unsigned char>& bytes)
    {
        const FMOD_CREATESOUNDEXINFO* exinfo = sound.hasExinfo ? &sound.exinfo : nullptr;
        if ((sound.mode & FMOD_OPENMEMORY) != 0)
        {
            if (sound.memory == nullptr || exinfo == nullptr)
                return FMOD_ERR_INVALID_PARAM;
            const unsigned char* from = static_cast<const unsigned char*>(sound.memory) + exinfo->fileoffset;
            bytes.assign(from, from + exinfo->length);
            return FMOD_OK;
        }
        // The sound's own file callbacks (all four given) replace the system's.
        const bool own = exinfo != nullptr && exinfo->useropen != nullptr && exinfo->userclose != nullptr && exinfo->userread != nullptr &&
                         exinfo->userseek != nullptr;
        const FMOD_FILE_OPENCALLBACK fileOpen = own ? exinfo->useropen : this->fileOpen;
        const FMOD_FILE_CLOSECALLBACK fileClose = own ? exinfo->userclose : this->fileClose;
        const FMOD_FILE_READCALLBACK fileRead = own ? exinfo->userread : this->fileRead;
        const FMOD_FILE_SEEKCALLBACK fileSeek = own ? exinfo->userseek : this->fileSeek;
        void* handle = nullptr;
        void* user = own ? exinfo->userdata : nullptr;
        unsigned int size = 0;
        FMOD_RESULT result = fileOpen(own ? sound.userName : sound.path.c_str(), 0, &size, &handle, &user);
        if (result != FMOD_OK)
            return result;
        const unsigned int offset = exinfo != nullptr ? exinfo->fileoffset : 0;
        unsigned int length = exinfo != nullptr && exinfo->length != 0 ? exinfo->length : (size > offset ? size - offset : 0);
        if (offset > size || length > size - offset)
        {
            (void)fileClose(handle, user);
            return FMOD_ERR_FILE_EOF;
        }
        if (offset != 0 && (result = fileSeek(handle, offset, user)) != FMOD_OK)
        {
            (void)fileClose(handle, user);
            return result;
        }
        bytes.resize(length);
        unsigned int read = 0;
        result = length != 0 ? fileRead(handle, bytes.data(), length, &read, user) : FMOD_OK;
        (void)fileClose(handle, user);
        if (result != FMOD_OK && result != FMOD_ERR_FILE_EOF)
            return result;
        bytes.resize(read);
        return FMOD_OK;
    }

    FMOD_RESULT SystemImpl::StartSoundStream(SoundImpl& sound, SoundStream* stream, unsigned int pieceFrames)
    {
        // A piece is the decode buffer (frames), else 400 ms; the ring holds two.
        const unsigned int piece = pieceFrames != 0 ? pieceFrames : std::max(256u, unsigned(sound.rate) * 2u / 5u);
        if (piece > (1u << 22) || !stream->ring.Resize(size_t(piece) * 2u * size_t(sound.channels)))
        {
            Delete(stream, FMOD_MEMORY_STREAM_DECODE);
            return piece > (1u << 22) ? FMOD_ERR_INVALID_PARAM : FMOD_ERR_MEMORY;
        }
        stream->pieceFrames = piece;
        stream->capacityFrames = piece * 2;
        stream->loop.store((sound.mode & FMOD_LOOP_NORMAL) != 0);
        sound.stream = stream;
        {
            std::lock_guard<std::mutex> guard(streamLock);
            streamSounds.push_back(&sound);
        }
        StartStreamThread();
        streamWake.notify_all();
        return FMOD_OK;
    }

    FMOD_RESULT SystemImpl::OpenFileStream(SoundImpl& sound)
    {
        const FMOD_CREATESOUNDEXINFO& exinfo = sound.exinfo;
        SoundStream* stream = New<SoundStream>(FMOD_MEMORY_STREAM_DECODE);
        if (stream == nullptr)
            return FMOD_ERR_MEMORY;
        stream->fileUser = exinfo.userdata;
        unsigned int size = 0;
        FMOD_RESULT result = exinfo.useropen(sound.userName, 0, &size, &stream->fileHandle, &stream->fileUser);
        if (result != FMOD_OK)
        {
            stream->fileHandle = nullptr;
            Delete(stream, FMOD_MEMORY_STREAM_DECODE);
            return result;
        }
        stream->fileClose = exinfo.userclose;
        stream->fileRead = exinfo.userread;
        stream->fileSeek = exinfo.userseek;
        int channels = exinfo.numchannels, rate = exinfo.defaultfrequency, format = exinfo.format != 0 ? exinfo.format : FMOD_SOUND_FORMAT_PCM16;
        size_t dataOffset = 0, dataSize = size;
        if ((sound.mode & FMOD_OPENRAW) == 0 && exinfo.suggestedsoundtype != FMOD_SOUND_TYPE_RAW)
        {
            if (exinfo.suggestedsoundtype != FMOD_SOUND_TYPE_UNKNOWN && exinfo.suggestedsoundtype != FMOD_SOUND_TYPE_WAV)
                result = FMOD_ERR_FORMAT;  // compressed data: no decoder
            else
            {
                // The header from what has arrived (it must all be there).
                std::vector<unsigned char> header(size != 0 ? std::min<size_t>(size, 65536) : 65536);
                unsigned int read = 0;
                result = exinfo.userread(stream->fileHandle, header.data(), unsigned(header.size()), &read, stream->fileUser);
                if (result == FMOD_OK || result == FMOD_ERR_FILE_EOF)
                    result = ParseWavHeader(header.data(), read, channels, rate, format, dataOffset, dataSize);
                if (result == FMOD_ERR_FILE_EOF)
                    result = FMOD_ERR_NOTREADY;
                sound.type = FMOD_SOUND_TYPE_WAV;
            }
        }
        else
            sound.type = FMOD_SOUND_TYPE_RAW;
        const int bytesPerSample = PCMBytesPerSample(format);
        if (result == FMOD_OK && (channels < 1 || channels > 16 || rate < 1 || bytesPerSample == 0))
            result = FMOD_ERR_FORMAT;
        if (result != FMOD_OK)
        {
            Delete(stream, FMOD_MEMORY_STREAM_DECODE);
            return result;
        }
        // The data ends at the file's end when the header says more than the file holds.
        if (size != 0 && dataOffset <= size)
            dataSize = std::min<size_t>(dataSize, size - dataOffset);
        stream->dataOffset = unsigned(dataOffset);
        sound.format = format;
        sound.channels = channels;
        sound.rate = rate;
        sound.frames = unsigned(std::min<size_t>(dataSize / (size_t(bytesPerSample) * size_t(channels)), 0xffffffffu));
        sound.loopStart = 0;
        sound.loopEnd = sound.frames > 0 ? sound.frames - 1 : 0;
        return StartSoundStream(sound, stream, exinfo.decodebuffersize);
    }

    FMOD_RESULT SystemImpl::LoadSound(SoundImpl& sound)
    {
        const FMOD_CREATESOUNDEXINFO* exinfo = sound.hasExinfo ? &sound.exinfo : nullptr;
        if ((sound.mode & FMOD_OPENUSER) != 0 && (sound.mode & FMOD_CREATESTREAM) != 0)
        {
            // A user stream: its PCM callback is read on the stream thread, a piece at a time, once
            // a channel plays it.
            if (exinfo == nullptr || exinfo->numchannels < 1 || exinfo->numchannels > 16 || exinfo->defaultfrequency < 1)
                return FMOD_ERR_INVALID_PARAM;
            const int format = exinfo->format != 0 ? exinfo->format : FMOD_SOUND_FORMAT_PCM16;
            const int bytesPerSample = PCMBytesPerSample(format);
            if (bytesPerSample == 0)
                return FMOD_ERR_FORMAT;
            sound.type = FMOD_SOUND_TYPE_USER;
            sound.format = format;
            sound.channels = exinfo->numchannels;
            sound.rate = exinfo->defaultfrequency;
            sound.frames = exinfo->length / unsigned(bytesPerSample * exinfo->numchannels);
            sound.loopStart = 0;
            sound.loopEnd = sound.frames > 0 ? sound.frames - 1 : 0;
            SoundStream* stream = New<SoundStream>(FMOD_MEMORY_STREAM_DECODE);
            if (stream == nullptr)
                return FMOD_ERR_MEMORY;
            return StartSoundStream(sound, stream, exinfo->decodebuffersize);
        }
        if ((sound.mode & (FMOD_CREATESTREAM | FMOD_OPENUSER | FMOD_OPENMEMORY)) == FMOD_CREATESTREAM && exinfo != nullptr &&
            exinfo->useropen != nullptr && exinfo->userclose != nullptr && exinfo->userread != nullptr && exinfo->userseek != nullptr)
            return OpenFileStream(sound);
        if ((sound.mode & FMOD_OPENUSER) != 0)
        {
            // A sound the caller fills: its PCM callback gives the data (the whole length, once).
            if (exinfo == nullptr || exinfo->numchannels < 1 || exinfo->defaultfrequency < 1)
                return FMOD_ERR_INVALID_PARAM;
            const int format = exinfo->format != 0 ? exinfo->format : FMOD_SOUND_FORMAT_PCM16;
            std::vector<unsigned char> bytes(exinfo->length);
            if (exinfo->pcmreadcallback != nullptr && !bytes.empty())
                (void)exinfo->pcmreadcallback(&sound, bytes.data(), unsigned(bytes.size()));
            FMOD_CREATESOUNDEXINFO raw = *exinfo;
            raw.format = format;
            const FMOD_MODE saved = sound.mode;
            sound.mode |= FMOD_OPENRAW;
            const FMOD_RESULT result = DecodeSound(sound, bytes.data(), bytes.size(), FMOD_SOUND_TYPE_RAW, &raw);
            sound.mode = saved;
            sound.type = FMOD_SOUND_TYPE_USER;
            return result;
        }
        std::vector<unsigned char> bytes;
        FMOD_RESULT result = ReadSource(sound, nullptr, bytes);
        if (result != FMOD_OK)
            return result;
        return DecodeSound(sound, bytes.data(), bytes.size(), exinfo != nullptr ? exinfo->suggestedsoundtype : 0, exinfo);
    }
}

// ---- DSPConnection ------------------------------------------------------------------------------

FMOD_RESULT FMOD::DSPConnection::setMix(float volume)
{
    if (!UsableFloat(volume))
        return FMOD_ERR_INVALID_FLOAT;
    std::atomic_ref<float>(m_Mix).store(volume, std::memory_order_relaxed);
    return FMOD_OK;
}
FMOD_RESULT FMOD::DSPConnection::getMix(float* volume)
{
    if (volume == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *volume = std::atomic_ref<float>(m_Mix).load(std::memory_order_relaxed);
    return FMOD_OK;
}
FMOD_RESULT FMOD::DSPConnection::getInputUnit(DSP** input)
{
    *input = m_Input;
    return FMOD_OK;
}
FMOD_RESULT FMOD::DSPConnection::getOutputUnit(DSP** output)
{
    *output = m_Output;
    return FMOD_OK;
}

// ---- DSP ----------------------------------------------------------------------------------------

FMOD_RESULT FMOD::DSP::release()
{
    DSPImpl* self = Impl(this);
    if (self->released)
        return FMOD_ERR_INVALID_HANDLE;
    if (self->kind == DSPImpl::kHead)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* system = self->system;
    std::lock_guard<std::mutex> guard(system->lock);
    self->released = true;
    if (self->group != nullptr)
        self->group->units.erase(std::remove(self->group->units.begin(), self->group->units.end(), self), self->group->units.end());
    if (self->channel != nullptr)
        self->channel->units.erase(std::remove(self->channel->units.begin(), self->channel->units.end(), self), self->channel->units.end());
    system->units.erase(std::remove(system->units.begin(), system->units.end(), self), system->units.end());
    for (DSPImpl* other : system->units)
    {
        auto& in = other->inputs;
        for (size_t i = 0; i < in.size();)
            if (in[i]->m_Input == self)
            {
                delete in[i];
                in.erase(in.begin() + long(i));
            }
            else
                ++i;
    }
    self->outputs.clear();
    // Channels playing the unit end.
    for (ChannelImpl* channel : system->channels)
        if (channel->pub.sourceUnit == self)
        {
            channel->pub.sourceUnit = nullptr;
            channel->ended.store(true);
        }
    for (FMOD::DSPConnection* connection : self->inputs)
    {
        auto& outs = Impl(connection->m_Input)->outputs;
        outs.erase(std::remove(outs.begin(), outs.end(), connection), outs.end());
    }
    system->Retire(self, 2);
    return FMOD_OK;
}
FMOD_RESULT FMOD::DSP::getSystemObject(System** system)
{
    *system = Impl(this)->system;
    return FMOD_OK;
}
FMOD_RESULT FMOD::DSP::getNumInputs(int* numinputs)
{
    DSPImpl* self = Impl(this);
    *numinputs = self->kind == DSPImpl::kHead ? int(self->group->children.size()) : int(self->inputs.size());
    return FMOD_OK;
}
FMOD_RESULT FMOD::DSP::getNumOutputs(int* numoutputs)
{
    DSPImpl* self = Impl(this);
    *numoutputs = self->kind == DSPImpl::kHead ? (self->group->pub.parent != nullptr ? 1 : 0) : int(self->outputs.size());
    return FMOD_OK;
}
FMOD_RESULT FMOD::DSP::getInput(int index, DSP** input, DSPConnection** inputconnection)
{
    // Either answer may be left out (null).
    DSPImpl* self = Impl(this);
    DSP* ignored = nullptr;
    if (input == nullptr)
        input = &ignored;
    *input = nullptr;
    if (self->kind == DSPImpl::kHead)
    {
        if (index < 0 || size_t(index) >= self->group->children.size())
            return FMOD_ERR_INVALID_PARAM;
        GroupImpl* child = self->group->children[size_t(index)];
        *input = child->head;
        if (inputconnection != nullptr)
            *inputconnection = child->parentConnection;
        return FMOD_OK;
    }
    if (index < 0 || size_t(index) >= self->inputs.size())
        return FMOD_ERR_INVALID_PARAM;
    *input = self->inputs[size_t(index)]->m_Input;
    if (inputconnection != nullptr)
        *inputconnection = self->inputs[size_t(index)];
    return FMOD_OK;
}
FMOD_RESULT FMOD::DSP::getOutput(int index, DSP** output, DSPConnection** outputconnection)
{
    DSPImpl* self = Impl(this);
    if (output == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *output = nullptr;
    if (self->kind == DSPImpl::kHead)
    {
        GroupImpl* parent = self->group->pub.parent;
        if (index != 0 || parent == nullptr)
            return index == 0 ? FMOD_OK : FMOD_ERR_INVALID_PARAM;  // the master's head leads to the output itself
        *output = parent->head;
        if (outputconnection != nullptr)
            *outputconnection = self->group->parentConnection;
        return FMOD_OK;
    }
    if (index < 0 || size_t(index) >= self->outputs.size())
        return FMOD_ERR_INVALID_PARAM;
    *output = self->outputs[size_t(index)]->m_Output;
    if (outputconnection != nullptr)
        *outputconnection = self->outputs[size_t(index)];
    return FMOD_OK;
}
FMOD_RESULT FMOD::DSP::addInput(DSP* target, DSPConnection** connection)
{
    DSPImpl* self = Impl(this);
    if (target == nullptr || target == this)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(self->system->lock);
    DSPConnection* made = new DSPConnection;
    made->m_Input = target;
    made->m_Output = this;
    self->inputs.push_back(made);
    Impl(target)->outputs.push_back(made);
    if (connection != nullptr)
        *connection = made;
    return FMOD_OK;
}
FMOD_RESULT FMOD::DSP::disconnectFrom(DSP* target)
{
    DSPImpl* self = Impl(this);
    std::lock_guard<std::mutex> guard(self->system->lock);
    for (size_t i = 0; i < self->inputs.size();)
    {
        DSPConnection* c = self->inputs[i];
        if (target == nullptr || c->m_Input == target)
        {
            auto& outs = Impl(c->m_Input)->outputs;
            outs.erase(std::remove(outs.begin(), outs.end(), c), outs.end());
            delete c;
            self->inputs.erase(self->inputs.begin() + long(i));
        }
        else
            ++i;
    }
    return FMOD_OK;
}
FMOD_RESULT FMOD::DSP::disconnectAll(bool inputs, bool outputs)
{
    DSPImpl* self = Impl(this);
    if (inputs)
        (void)disconnectFrom(nullptr);
    if (outputs)
    {
        std::vector<DSPConnection*> copy = self->outputs;
        for (DSPConnection* c : copy)
            (void)c->m_Output->disconnectFrom(this);
        std::lock_guard<std::mutex> guard(self->system->lock);
        if (self->group != nullptr && self->kind == DSPImpl::kUser)
        {
            self->group->units.erase(std::remove(self->group->units.begin(), self->group->units.end(), self), self->group->units.end());
            DropChainInput(*self);
            self->group = nullptr;
        }
    }
    return FMOD_OK;
}
FMOD_RESULT FMOD::DSP::remove() { return disconnectAll(false, true); }
FMOD_RESULT FMOD::DSP::setActive(bool active)
{
    DSPImpl* self = Impl(this);
    std::lock_guard<std::mutex> guard(self->system->lock);
    self->active = active;
    return FMOD_OK;
}
FMOD_RESULT FMOD::DSP::getActive(bool* active)
{
    *active = Impl(this)->active;
    return FMOD_OK;
}
FMOD_RESULT FMOD::DSP::setBypass(bool bypass)
{
    DSPImpl* self = Impl(this);
    std::lock_guard<std::mutex> guard(self->system->lock);
    self->bypass = bypass;
    return FMOD_OK;
}
FMOD_RESULT FMOD::DSP::getBypass(bool* bypass)
{
    *bypass = Impl(this)->bypass;
    return FMOD_OK;
}
FMOD_RESULT FMOD::DSP::setParameter(int index, float value)
{
    DSPImpl* self = Impl(this);
    if (index < 0 || index >= self->description.numparameters)
        return FMOD_ERR_INVALID_PARAM;
    if (!UsableFloat(value))
        return FMOD_ERR_INVALID_FLOAT;
    return self->description.setparameter != nullptr ? self->description.setparameter(&self->state, index, value) : FMOD_OK;
}
FMOD_RESULT FMOD::DSP::getParameter(int index, float* value, char* valuestr, int)
{
    DSPImpl* self = Impl(this);
    if (index < 0 || index >= self->description.numparameters)
        return FMOD_ERR_INVALID_PARAM;
    return self->description.getparameter != nullptr ? self->description.getparameter(&self->state, index, value, valuestr) : FMOD_OK;
}
FMOD_RESULT FMOD::DSP::getNumParameters(int* numparams)
{
    *numparams = Impl(this)->description.numparameters;
    return FMOD_OK;
}
FMOD_RESULT FMOD::DSP::getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight)
{
    DSPImpl* self = Impl(this);
    if (name != nullptr)
    {
        std::memcpy(name, self->description.name, 32);
        name[31] = 0;
    }
    if (version != nullptr)
        *version = self->description.version;
    if (channels != nullptr)
        *channels = self->description.channels;
    if (configwidth != nullptr)
        *configwidth = 0;
    if (configheight != nullptr)
        *configheight = 0;
    return FMOD_OK;
}
FMOD_RESULT FMOD::DSP::reset()
{
    DSPImpl* self = Impl(this);
    return self->description.reset != nullptr ? self->description.reset(&self->state) : FMOD_OK;
}
FMOD_RESULT FMOD::DSP::setUserData(void* userdata)
{
    Impl(this)->userData = userdata;
    return FMOD_OK;
}
FMOD_RESULT FMOD::DSP::getUserData(void** userdata)
{
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = Impl(this)->userData;
    return FMOD_OK;
}

// ---- ChannelGroup -------------------------------------------------------------------------------

FMOD_RESULT FMOD::ChannelGroup::release()
{
    GroupImpl* self = Impl(this);
    SystemImpl* system = self->system;
    if (self == system->master)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(system->lock);
    // Children and channels move to the master group; units added to the group are left without one.
    GroupImpl* parent = self->pub.parent;
    if (parent != nullptr)
        parent->children.erase(std::remove(parent->children.begin(), parent->children.end(), self), parent->children.end());
    for (GroupImpl* child : self->children)
    {
        child->pub.parent = system->master;
        if (system->master != nullptr)
            system->master->children.push_back(child);
    }
    self->children.clear();
    for (ChannelImpl* channel : system->channels)
        if (channel->pub.group == self)
            channel->pub.group = system->master;
    for (DSPImpl* unit : self->units)
        unit->group = nullptr;
    self->units.clear();
    DropConnectionsFrom(*self->head);
    system->groups.erase(std::remove(system->groups.begin(), system->groups.end(), self), system->groups.end());
    self->dead = true;
    system->Retire(self, 1);
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::getSystemObject(System** system)
{
    *system = Impl(this)->system;
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::setVolume(float volume)
{
    if (!UsableFloat(volume))
        return FMOD_ERR_INVALID_FLOAT;
    GroupImpl* self = Impl(this);
    std::lock_guard<std::mutex> guard(self->system->lock);
    self->pub.volume = volume;
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::getVolume(float* volume)
{
    *volume = Impl(this)->pub.volume;
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::setPitch(float pitch)
{
    if (!UsableFloat(pitch) || pitch < 0)
        return FMOD_ERR_INVALID_PARAM;
    GroupImpl* self = Impl(this);
    std::lock_guard<std::mutex> guard(self->system->lock);
    self->pub.pitch = pitch;
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::getPitch(float* pitch)
{
    *pitch = Impl(this)->pub.pitch;
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::setMute(bool mute)
{
    GroupImpl* self = Impl(this);
    std::lock_guard<std::mutex> guard(self->system->lock);
    self->pub.mute = mute;
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::getMute(bool* mute)
{
    *mute = Impl(this)->pub.mute;
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::setAudibilityFactor(float factor)
{
    if (!UsableFloat(factor) || factor < 0.0f)
        return FMOD_ERR_INVALID_PARAM;
    GroupImpl* self = Impl(this);
    std::lock_guard<std::mutex> guard(self->system->lock);
    self->pub.audibility = factor;
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::getAudibilityFactor(float* factor)
{
    if (factor == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    GroupImpl* self = Impl(this);
    std::lock_guard<std::mutex> guard(self->system->lock);
    *factor = self->pub.audibility;
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::setPaused(bool paused)
{
    GroupImpl* self = Impl(this);
    std::lock_guard<std::mutex> guard(self->system->lock);
    self->pub.paused = paused;
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::getPaused(bool* paused)
{
    *paused = Impl(this)->pub.paused;
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::stop()
{
    GroupImpl* self = Impl(this);
    std::vector<ChannelImpl*> playing;
    {
        std::lock_guard<std::mutex> guard(self->system->lock);
        for (ChannelImpl* channel : self->system->channels)
            if (channel->pub.group == self)
                playing.push_back(channel);
    }
    for (ChannelImpl* channel : playing)
        (void)channel->stop();
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::addGroup(ChannelGroup* group)
{
    GroupImpl* self = Impl(this);
    GroupImpl* child = Impl(group);
    if (child == nullptr || child == self)
        return FMOD_ERR_INVALID_PARAM;
    for (GroupImpl* g = self; g != nullptr; g = g->pub.parent)
        if (g == child)
            return FMOD_ERR_INVALID_PARAM;  // would make a cycle
    std::lock_guard<std::mutex> guard(self->system->lock);
    if (child->pub.parent != nullptr)
    {
        auto& siblings = child->pub.parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
    }
    child->pub.parent = self;
    self->children.push_back(child);
    if (child->parentConnection == nullptr)
        child->parentConnection = new DSPConnection;
    child->parentConnection->m_Input = child->head;
    child->parentConnection->m_Output = self->head;
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::getNumGroups(int* numgroups)
{
    *numgroups = int(Impl(this)->children.size());
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::getGroup(int index, ChannelGroup** group)
{
    GroupImpl* self = Impl(this);
    if (index < 0 || size_t(index) >= self->children.size())
        return FMOD_ERR_INVALID_PARAM;
    *group = self->children[size_t(index)];
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::getParentGroup(ChannelGroup** group)
{
    *group = Impl(this)->pub.parent;
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    GroupImpl* self = Impl(this);
    DSPImpl* unit = Impl(dsp);
    if (unit == nullptr || unit->kind != DSPImpl::kUser || unit->released)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(self->system->lock);
    if (unit->group != nullptr)
        unit->group->units.erase(std::remove(unit->group->units.begin(), unit->group->units.end(), unit), unit->group->units.end());
    DropChainInput(*unit);
    unit->group = self;
    self->units.push_back(unit);
    // The unit's first input: the group's signal it processes.
    FMOD::DSPConnection* made = new FMOD::DSPConnection;
    made->m_Input = self->head;
    made->m_Output = dsp;
    unit->inputs.insert(unit->inputs.begin(), made);
    self->head->outputs.push_back(made);
    if (connection != nullptr)
        *connection = made;
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::getDSPHead(DSP** dsp)
{
    *dsp = Impl(this)->head;
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::getName(char* name, int namelen)
{
    if (name == nullptr || namelen <= 0)
        return FMOD_ERR_INVALID_PARAM;
    std::snprintf(name, size_t(namelen), "%s", Impl(this)->name);
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::getNumChannels(int* numchannels)
{
    GroupImpl* self = Impl(this);
    std::lock_guard<std::mutex> guard(self->system->lock);
    int count = 0;
    for (ChannelImpl* channel : self->system->channels)
        count += channel->pub.group == self ? 1 : 0;
    *numchannels = count;
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::getChannel(int index, Channel** channel)
{
    GroupImpl* self = Impl(this);
    std::lock_guard<std::mutex> guard(self->system->lock);
    int count = 0;
    for (ChannelImpl* each : self->system->channels)
        if (each->pub.group == self && count++ == index)
        {
            *channel = each;
            return FMOD_OK;
        }
    return FMOD_ERR_INVALID_PARAM;
}
FMOD_RESULT FMOD::ChannelGroup::setUserData(void* userdata)
{
    Impl(this)->userData = userdata;
    return FMOD_OK;
}
FMOD_RESULT FMOD::ChannelGroup::getUserData(void** userdata)
{
    *userdata = Impl(this)->userData;
    return FMOD_OK;
}

// ---- Sound --------------------------------------------------------------------------------------

FMOD_RESULT FMOD::Sound::release()
{
    SoundImpl* self = Impl(this);
    if (self->parent != nullptr)
        return FMOD_OK;  // sub-sounds go with their container
    SystemImpl* system = self->system;
    if (self->openState.load() == FMOD_OPENSTATE_LOADING)
    {
        // The stream thread still reads it: wait for the open to end (or take it off the queue).
        std::unique_lock<std::mutex> guard(system->streamLock);
        auto it = std::find(system->streamQueue.begin(), system->streamQueue.end(), self);
        if (it != system->streamQueue.end())
        {
            system->streamQueue.erase(it);
            self->openState = FMOD_OPENSTATE_ERROR;
        }
    }
    while (self->openState.load() == FMOD_OPENSTATE_LOADING)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (self->stream != nullptr)
    {
        // The stream thread stops feeding it (a read in progress ends first).
        std::unique_lock<std::mutex> guard(system->streamLock);
        system->streamSounds.erase(std::remove(system->streamSounds.begin(), system->streamSounds.end(), self), system->streamSounds.end());
        system->streamIdle.wait(guard, [&] { return system->streamBusy != self; });
    }
    std::vector<ChannelImpl*> playing;
    {
        std::lock_guard<std::mutex> guard(system->lock);
        for (ChannelImpl* channel : system->channels)
            if (channel->sound == self || (channel->sound != nullptr && channel->sound->parent == self))
                playing.push_back(channel);
    }
    for (ChannelImpl* channel : playing)
        (void)channel->stop();
    std::lock_guard<std::mutex> guard(system->lock);
    self->released = true;
    system->sounds.erase(std::remove(system->sounds.begin(), system->sounds.end(), self), system->sounds.end());
    system->Retire(self, 3);
    return FMOD_OK;
}
FMOD_RESULT FMOD::Sound::getSystemObject(System** system)
{
    *system = Impl(this)->system;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Sound::getLength(unsigned int* length, unsigned int lengthtype)
{
    SoundImpl* self = Impl(this);
    if (length == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (self->openState.load() != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    switch (lengthtype)
    {
        case FMOD_TIMEUNIT_MS: *length = self->rate > 0 ? unsigned(uint64_t(self->frames) * 1000u / unsigned(self->rate)) : 0; return FMOD_OK;
        case FMOD_TIMEUNIT_PCM: *length = self->frames; return FMOD_OK;
        case FMOD_TIMEUNIT_PCMBYTES:
        {
            static const int kBytes[] = {0, 1, 2, 3, 4, 4};
            *length = self->frames * unsigned(self->channels) * unsigned(self->format >= 0 && self->format <= 5 ? kBytes[self->format] : 0);
            return FMOD_OK;
        }
        default: return FMOD_ERR_INVALID_PARAM;
    }
}
FMOD_RESULT FMOD::Sound::getFormat(int* type, int* format, int* channels, int* bits)
{
    SoundImpl* self = Impl(this);
    static const int kBits[] = {0, 8, 16, 24, 32, 32};
    if (type != nullptr)
        *type = self->type;
    if (format != nullptr)
        *format = self->format;
    if (channels != nullptr)
        *channels = self->channels;
    if (bits != nullptr)
        *bits = self->format >= 0 && self->format <= 5 ? kBits[self->format] : 0;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    SoundImpl* self = Impl(this);
    if (frequency != nullptr)
        *frequency = float(self->rate);
    if (volume != nullptr)
        *volume = 1.0f;
    if (pan != nullptr)
        *pan = 0.0f;
    if (priority != nullptr)
        *priority = 128;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Sound::getOpenState(int* openstate, unsigned int* percentbuffered, bool* starving)
{
    SoundImpl* self = Impl(this);
    if (openstate != nullptr)
        *openstate = self->openState.load();
    if (percentbuffered != nullptr)
        *percentbuffered = self->openState.load() == FMOD_OPENSTATE_READY ? 100 : 0;
    if (starving != nullptr)
        *starving = false;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Sound::getNumSubSounds(int* numsubsounds)
{
    SoundImpl* self = Impl(this);
    if (self->openState.load() != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    *numsubsounds = int(self->subSounds.size());
    return FMOD_OK;
}
FMOD_RESULT FMOD::Sound::getSubSound(int index, Sound** subsound)
{
    SoundImpl* self = Impl(this);
    if (self->openState.load() != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    if (index < 0 || size_t(index) >= self->subSounds.size())
        return FMOD_ERR_INVALID_PARAM;
    *subsound = self->subSounds[size_t(index)];
    return FMOD_OK;
}
FMOD_RESULT FMOD::Sound::setLoopPoints(unsigned int loopstart, unsigned int loopstarttype, unsigned int loopend, unsigned int loopendtype)
{
    SoundImpl* self = Impl(this);
    if (loopstarttype != FMOD_TIMEUNIT_PCM || loopendtype != FMOD_TIMEUNIT_PCM || loopstart > loopend)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(self->system->lock);
    self->loopStart = loopstart;
    self->loopEnd = loopend;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Sound::getLoopPoints(unsigned int* loopstart, unsigned int, unsigned int* loopend, unsigned int)
{
    SoundImpl* self = Impl(this);
    if (loopstart != nullptr)
        *loopstart = self->loopStart;
    if (loopend != nullptr)
        *loopend = self->loopEnd;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Sound::setMode(FMOD_MODE mode)
{
    Impl(this)->mode = mode;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Sound::getMode(FMOD_MODE* mode)
{
    *mode = Impl(this)->mode;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Sound::setUserData(void* userdata)
{
    Impl(this)->userData = userdata;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Sound::getUserData(void** userdata)
{
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = Impl(this)->userData;
    return FMOD_OK;
}

// ---- Channel ------------------------------------------------------------------------------------

#define VELTO_KIT_CHANNEL_GUARD()          \
    ChannelImpl* self = Impl(this);        \
    if (self == nullptr || self->dead)     \
        return FMOD_ERR_INVALID_HANDLE;

FMOD_RESULT FMOD::Channel::getSystemObject(System** system)
{
    VELTO_KIT_CHANNEL_GUARD()
    *system = self->system;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::stop()
{
    VELTO_KIT_CHANNEL_GUARD()
    SystemImpl* system = self->system;
    if (self->stopping)
        return FMOD_OK;
    self->stopping = true;
    {
        std::lock_guard<std::mutex> guard(system->lock);
        system->channels.erase(std::remove(system->channels.begin(), system->channels.end(), self), system->channels.end());
    }
    // A stop on the calling thread is reported at once (the callback may still read the channel).
    if (self->callback != nullptr)
        (void)self->callback(self, FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
    std::lock_guard<std::mutex> guard(system->lock);
    self->dead = true;
    for (DSPImpl* unit : self->units)
        unit->channel = nullptr;
    system->Retire(self, 0);
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::setPaused(bool paused)
{
    VELTO_KIT_CHANNEL_GUARD()
    std::lock_guard<std::mutex> guard(self->system->lock);
    self->pub.paused = paused;
    if (!paused)
        self->pausedByDelay.store(false);
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::getPaused(bool* paused)
{
    VELTO_KIT_CHANNEL_GUARD()
    *paused = self->pub.paused || self->pausedByDelay.load();
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::setVolume(float volume)
{
    VELTO_KIT_CHANNEL_GUARD()
    if (!UsableFloat(volume))
        return FMOD_ERR_INVALID_FLOAT;
    std::lock_guard<std::mutex> guard(self->system->lock);
    self->pub.volume = volume;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::getVolume(float* volume)
{
    VELTO_KIT_CHANNEL_GUARD()
    *volume = self->pub.volume;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::setFrequency(float frequency)
{
    VELTO_KIT_CHANNEL_GUARD()
    if (!UsableFloat(frequency))
        return FMOD_ERR_INVALID_FLOAT;
    std::lock_guard<std::mutex> guard(self->system->lock);
    self->pub.frequency = frequency;  // negative plays backwards
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::getFrequency(float* frequency)
{
    VELTO_KIT_CHANNEL_GUARD()
    *frequency = self->pub.frequency;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::setPan(float pan)
{
    VELTO_KIT_CHANNEL_GUARD()
    if (!UsableFloat(pan))
        return FMOD_ERR_INVALID_FLOAT;
    std::lock_guard<std::mutex> guard(self->system->lock);
    self->pub.pan = std::clamp(pan, -1.0f, 1.0f);
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::getPan(float* pan)
{
    VELTO_KIT_CHANNEL_GUARD()
    *pan = self->pub.pan;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo)
{
    VELTO_KIT_CHANNEL_GUARD()
    if (delaytype < 0 || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(self->system->lock);
    self->pub.delay[delaytype] = uint64_t(delayhi) << 32 | delaylo;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo)
{
    VELTO_KIT_CHANNEL_GUARD()
    if (delaytype < 0 || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    if (delayhi != nullptr)
        *delayhi = unsigned(self->pub.delay[delaytype] >> 32);
    if (delaylo != nullptr)
        *delaylo = unsigned(self->pub.delay[delaytype]);
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::setMute(bool mute)
{
    VELTO_KIT_CHANNEL_GUARD()
    std::lock_guard<std::mutex> guard(self->system->lock);
    self->pub.mute = mute;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::getMute(bool* mute)
{
    VELTO_KIT_CHANNEL_GUARD()
    *mute = self->pub.mute;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::setPriority(int priority)
{
    VELTO_KIT_CHANNEL_GUARD()
    if (priority < 0 || priority > 256)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(self->system->lock);
    self->pub.priority = priority;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::getPriority(int* priority)
{
    VELTO_KIT_CHANNEL_GUARD()
    *priority = self->pub.priority;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::setPosition(unsigned int position, unsigned int postype)
{
    VELTO_KIT_CHANNEL_GUARD()
    SoundImpl* sound = self->sound;
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (sound->openState.load() != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    unsigned int frames = position;
    if (postype == FMOD_TIMEUNIT_MS)
        frames = unsigned(uint64_t(position) * unsigned(sound->rate) / 1000u);
    else if (postype != FMOD_TIMEUNIT_PCM)
        return FMOD_ERR_INVALID_PARAM;
    if (frames > sound->frames)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(self->system->lock);
    self->pub.positionRequest = frames;
    ++self->pub.positionSerial;
    self->position.store(frames);
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::getPosition(unsigned int* position, unsigned int postype)
{
    VELTO_KIT_CHANNEL_GUARD()
    const unsigned int frames = self->position.load();
    if (postype == FMOD_TIMEUNIT_PCM)
        *position = frames;
    else if (postype == FMOD_TIMEUNIT_MS && self->sound != nullptr && self->sound->rate > 0)
        *position = unsigned(uint64_t(frames) * 1000u / unsigned(self->sound->rate));
    else
        return FMOD_ERR_INVALID_PARAM;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    VELTO_KIT_CHANNEL_GUARD()
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    self->reverb = *prop;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    VELTO_KIT_CHANNEL_GUARD()
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *prop = self->reverb;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::setChannelGroup(ChannelGroup* channelgroup)
{
    VELTO_KIT_CHANNEL_GUARD()
    std::lock_guard<std::mutex> guard(self->system->lock);
    self->pub.group = channelgroup != nullptr ? Impl(channelgroup) : self->system->master;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::getChannelGroup(ChannelGroup** channelgroup)
{
    VELTO_KIT_CHANNEL_GUARD()
    *channelgroup = self->pub.group;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    VELTO_KIT_CHANNEL_GUARD()
    self->callback = callback;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    VELTO_KIT_CHANNEL_GUARD()
    std::lock_guard<std::mutex> guard(self->system->lock);
    if (pos != nullptr)
        self->pub.position = *pos;
    if (vel != nullptr)
        self->pub.velocity = *vel;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel)
{
    VELTO_KIT_CHANNEL_GUARD()
    if (pos != nullptr)
        *pos = self->pub.position;
    if (vel != nullptr)
        *vel = self->pub.velocity;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::set3DMinMaxDistance(float mindistance, float maxdistance)
{
    VELTO_KIT_CHANNEL_GUARD()
    if (!UsableFloat(mindistance) || !UsableFloat(maxdistance) || mindistance < 0 || maxdistance < mindistance)
        return FMOD_ERR_INVALID_PARAM;
    self->minDistance = mindistance;
    self->maxDistance = maxdistance;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::set3DConeOrientation(FMOD_VECTOR*)
{
    VELTO_KIT_CHANNEL_GUARD()
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::set3DConeSettings(float, float, float)
{
    VELTO_KIT_CHANNEL_GUARD()
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::set3DPanLevel(float level)
{
    VELTO_KIT_CHANNEL_GUARD()
    if (!UsableFloat(level) || level < 0 || level > 1)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(self->system->lock);
    self->pub.panLevel = level;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::set3DSpread(float angle)
{
    VELTO_KIT_CHANNEL_GUARD()
    if (!UsableFloat(angle) || angle < 0 || angle > 360)
        return FMOD_ERR_INVALID_PARAM;
    self->spread = angle;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::isPlaying(bool* isplaying)
{
    VELTO_KIT_CHANNEL_GUARD()
    *isplaying = !self->ended.load();
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::isVirtual(bool* isvirtual)
{
    VELTO_KIT_CHANNEL_GUARD()
    *isvirtual = self->isVirtual.load();
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::getCurrentSound(Sound** sound)
{
    VELTO_KIT_CHANNEL_GUARD()
    *sound = self->sound;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::setMode(FMOD_MODE mode)
{
    VELTO_KIT_CHANNEL_GUARD()
    std::lock_guard<std::mutex> guard(self->system->lock);
    const FMOD_MODE loopBits = FMOD_LOOP_OFF | FMOD_LOOP_NORMAL;
    if ((mode & loopBits) != 0)
        self->pub.mode = (self->pub.mode & ~loopBits) | (mode & loopBits);
    if ((mode & FMOD_3D) != 0)
        self->pub.mode |= FMOD_3D;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::getMode(FMOD_MODE* mode)
{
    VELTO_KIT_CHANNEL_GUARD()
    *mode = self->pub.mode;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::setLoopCount(int)
{
    VELTO_KIT_CHANNEL_GUARD()
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::addDSP(DSP* dsp, DSPConnection** connection)
{
    VELTO_KIT_CHANNEL_GUARD()
    DSPImpl* unit = Impl(dsp);
    if (unit == nullptr || unit->kind != DSPImpl::kUser)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(self->system->lock);
    unit->channel = self;
    self->units.push_back(unit);
    if (connection != nullptr)
        *connection = nullptr;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::setUserData(void* userdata)
{
    VELTO_KIT_CHANNEL_GUARD()
    self->userData = userdata;
    return FMOD_OK;
}
FMOD_RESULT FMOD::Channel::getUserData(void** userdata)
{
    VELTO_KIT_CHANNEL_GUARD()
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = self->userData;
    return FMOD_OK;
}

// ---- System -------------------------------------------------------------------------------------

FMOD_RESULT FMOD::System::release()
{
    SystemImpl* self = Impl(this);
    (void)close();
    self->StopStreamThread();
    self->streamSounds.clear();
    {
        // Whatever the caller did not release goes with the system.
        std::lock_guard<std::mutex> guard(self->lock);
        for (DSPImpl* unit : self->units)
            self->Retire(unit, 2);
        self->units.clear();
        for (SoundImpl* sound : self->sounds)
            if (!sound->released)
                self->Retire(sound, 3);
        self->sounds.clear();
    }
    self->FreeRetired(true);
    delete self->output;
    self->output = nullptr;
    for (FMOD_OUTPUT_STATE* state : self->outputInstances)
        Delete(state, FMOD_MEMORY_NORMAL);
    Delete(self, FMOD_MEMORY_NORMAL);
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::setOutput(int output)
{
    SystemImpl* self = Impl(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (output != FMOD_OUTPUTTYPE_AUTODETECT && output != FMOD_OUTPUTTYPE_SDL && output != FMOD_OUTPUTTYPE_NOSOUND && output != FMOD_OUTPUTTYPE_PUMPED)
        return FMOD_ERR_INVALID_PARAM;
    self->outputType = output;
    self->ChooseOutput();
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::getOutput(int* output)
{
    SystemImpl* self = Impl(this);
    *output = self->resolvedOutput >= 0 ? self->resolvedOutput : self->outputType;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::getNumDrivers(int* numdrivers)
{
    SystemImpl* self = Impl(this);
    if (numdrivers == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    self->ChooseOutput();
    *numdrivers = self->output->DriverCount();
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid)
{
    SystemImpl* self = Impl(this);
    self->ChooseOutput();
    std::string driverName;
    FMOD_GUID driverGuid{};
    if (!self->output->DriverInfo(id, driverName, driverGuid))
        return FMOD_ERR_INVALID_PARAM;
    if (name != nullptr && namelen > 0)
        std::snprintf(name, size_t(namelen), "%s", driverName.c_str());
    if (guid != nullptr)
        *guid = driverGuid;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::getDriverCaps(int id, unsigned int* caps, int* controlpaneloutputrate, int* controlpanelspeakermode)
{
    SystemImpl* self = Impl(this);
    self->ChooseOutput();
    int rate = 0, mode = 0;
    if (!self->output->DriverCaps(id, rate, mode))
        return FMOD_ERR_INVALID_PARAM;
    if (caps != nullptr)
        *caps = 0;
    if (controlpaneloutputrate != nullptr)
        *controlpaneloutputrate = rate;
    if (controlpanelspeakermode != nullptr)
        *controlpanelspeakermode = mode;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::setDriver(int driver)
{
    SystemImpl* self = Impl(this);
    self->ChooseOutput();
    const int count = self->output->DriverCount();
    if (driver < 0 || driver >= std::max(count, 1))
        return FMOD_ERR_INVALID_PARAM;
    if (self->initialized && driver != self->driver)
    {
        const FMOD_RESULT result = self->output->SwitchDriver(driver);
        if (result != FMOD_OK)
            return result;
    }
    self->driver = driver;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::getDriver(int* driver)
{
    *driver = Impl(this)->driver;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::setSoftwareChannels(int numsoftwarechannels)
{
    SystemImpl* self = Impl(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (numsoftwarechannels < 0 || numsoftwarechannels > 4095)
        return FMOD_ERR_INVALID_PARAM;
    self->softwareChannels = numsoftwarechannels;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::getSoftwareChannels(int* numsoftwarechannels)
{
    *numsoftwarechannels = Impl(this)->softwareChannels;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::setSoftwareFormat(int samplerate, int format, int numoutputchannels, int maxinputchannels, int resamplemethod)
{
    SystemImpl* self = Impl(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (samplerate < 8000 || samplerate > 192000 || maxinputchannels < 0 || maxinputchannels > 16 || numoutputchannels < 0 || numoutputchannels > 8)
        return FMOD_ERR_INVALID_PARAM;
    self->ChooseOutput();
    const FMOD_RESULT result = self->output->CanUseRate(samplerate);
    if (result != FMOD_OK)
        return result;
    self->sampleRate = samplerate;
    (void)format;  // the kit mixes in float
    if (numoutputchannels != 0)
        self->outputChannels = numoutputchannels;
    if (maxinputchannels != 0)
        self->maxInputChannels = maxinputchannels;
    self->resampler = resamplemethod;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::getSoftwareFormat(int* samplerate, int* format, int* numoutputchannels, int* maxinputchannels, int* resamplemethod, int* bits)
{
    SystemImpl* self = Impl(this);
    if (samplerate != nullptr)
        *samplerate = self->sampleRate;
    if (format != nullptr)
        *format = FMOD_SOUND_FORMAT_PCMFLOAT;
    if (numoutputchannels != nullptr)
        *numoutputchannels = self->outputChannels;
    if (maxinputchannels != nullptr)
        *maxinputchannels = self->maxInputChannels;
    if (resamplemethod != nullptr)
        *resamplemethod = self->resampler;
    if (bits != nullptr)
        *bits = 32;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::setDSPBufferSize(unsigned int bufferlength, int numbuffers)
{
    SystemImpl* self = Impl(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (bufferlength < 1 || bufferlength > 16384 || numbuffers < 2)
        return FMOD_ERR_INVALID_PARAM;
    self->bufferLength = bufferlength;
    self->bufferCount = numbuffers;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::getDSPBufferSize(unsigned int* bufferlength, int* numbuffers)
{
    SystemImpl* self = Impl(this);
    if (self->bufferLength == 0)
        self->bufferLength = self->resolvedOutput == FMOD_OUTPUTTYPE_PUMPED ? PumpedDefaultBufferLength() : 1024;
    if (bufferlength != nullptr)
        *bufferlength = self->bufferLength;
    if (numbuffers != nullptr)
        *numbuffers = self->bufferCount;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose, FMOD_FILE_READCALLBACK userread,
                                        FMOD_FILE_SEEKCALLBACK userseek, FMOD_FILE_ASYNCREADCALLBACK, FMOD_FILE_ASYNCCANCELCALLBACK, int)
{
    SystemImpl* self = Impl(this);
    const bool all = useropen != nullptr && userclose != nullptr && userread != nullptr && userseek != nullptr;
    self->fileOpen = all ? useropen : &StdioOpen;
    self->fileClose = all ? userclose : &StdioClose;
    self->fileRead = all ? userread : &StdioRead;
    self->fileSeek = all ? userseek : &StdioSeek;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::setSpeakerMode(int speakermode)
{
    SystemImpl* self = Impl(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (speakermode < 0 || speakermode > 7)
        return FMOD_ERR_INVALID_PARAM;
    self->ChooseOutput();
    const FMOD_RESULT result = self->output->CanUseSpeakerMode(speakermode);
    if (result != FMOD_OK)
        return result;
    self->speakerMode = speakermode;
    self->outputChannels = FMOD_SpeakerModeChannels(speakermode);
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::getSpeakerMode(int* speakermode)
{
    *speakermode = Impl(this)->speakerMode;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::setCallback(FMOD_SYSTEM_CALLBACK callback)
{
    Impl(this)->systemCallback = callback;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::setStreamBufferSize(unsigned int filebuffersize, unsigned int)
{
    return filebuffersize > 0 ? FMOD_OK : FMOD_ERR_INVALID_PARAM;
}
FMOD_RESULT FMOD::System::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback)
{
    Impl(this)->rolloffCallback = callback;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale)
{
    SystemImpl* self = Impl(this);
    if (!UsableFloat(dopplerscale) || !UsableFloat(distancefactor) || !UsableFloat(rolloffscale) || distancefactor <= 0)
        return FMOD_ERR_INVALID_PARAM;
    self->dopplerScale = dopplerscale;
    self->distanceFactor = distancefactor;
    self->rolloffScale = rolloffscale;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale)
{
    SystemImpl* self = Impl(this);
    if (dopplerscale != nullptr)
        *dopplerscale = self->dopplerScale;
    if (distancefactor != nullptr)
        *distancefactor = self->distanceFactor;
    if (rolloffscale != nullptr)
        *rolloffscale = self->rolloffScale;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel, const FMOD_VECTOR* forward, const FMOD_VECTOR* up)
{
    SystemImpl* self = Impl(this);
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(self->lock);
    if (pos != nullptr)
        self->listenerPosition = *pos;
    if (vel != nullptr)
        self->listenerVelocity = *vel;
    if (forward != nullptr)
        self->listenerForward = *forward;
    if (up != nullptr)
        self->listenerUp = *up;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward, FMOD_VECTOR* up)
{
    SystemImpl* self = Impl(this);
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> guard(self->lock);
    if (pos != nullptr)
        *pos = self->listenerPosition;
    if (vel != nullptr)
        *vel = self->listenerVelocity;
    if (forward != nullptr)
        *forward = self->listenerForward;
    if (up != nullptr)
        *up = self->listenerUp;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::registerOutput(FMOD_OUTPUT_DESCRIPTION* description, unsigned int* handle)
{
    SystemImpl* self = Impl(this);
    if (description == nullptr || handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    self->outputPlugins.push_back(*description);
    *handle = unsigned(self->outputPlugins.size());
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::createOutputInstance(unsigned int handle, void** instance)
{
    SystemImpl* self = Impl(this);
    if (handle == 0 || handle > self->outputPlugins.size() || instance == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    FMOD_OUTPUT_STATE* state = New<FMOD_OUTPUT_STATE>(FMOD_MEMORY_NORMAL);
    if (state == nullptr)
        return FMOD_ERR_MEMORY;
    state->plugindata = nullptr;
    self->outputInstances.push_back(state);
    *instance = state;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::init(int maxchannels, unsigned int, void*)
{
    SystemImpl* self = Impl(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (maxchannels < 1 || maxchannels > 4095)
        return FMOD_ERR_INVALID_PARAM;
    self->ChooseOutput();
    unsigned int length = 0;
    (void)getDSPBufferSize(&length, nullptr);
    if (self->master == nullptr)
    {
        self->master = self->NewGroup("master");
        if (self->master == nullptr)
            return FMOD_ERR_MEMORY;
    }
    self->maxChannels = maxchannels;
    self->clock = 0;
    const FMOD_RESULT result = self->output->Start(self->driver, self->sampleRate, self->outputChannels, length);
    if (result != FMOD_OK)
    {
        std::lock_guard<std::mutex> guard(self->lock);
        self->groups.erase(std::remove(self->groups.begin(), self->groups.end(), self->master), self->groups.end());
        self->Retire(self->master, 1);
        self->master = nullptr;
        return result;
    }
    self->initialized = true;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::close()
{
    SystemImpl* self = Impl(this);
    if (!self->initialized)
        return FMOD_OK;
    self->output->Stop();
    self->initialized = false;
    std::vector<ChannelImpl*> playing;
    {
        std::lock_guard<std::mutex> guard(self->lock);
        playing = self->channels;
    }
    for (ChannelImpl* channel : playing)
        (void)channel->stop();
    std::vector<GroupImpl*> groups;
    {
        std::lock_guard<std::mutex> guard(self->lock);
        groups = self->groups;
    }
    for (GroupImpl* group : groups)
        if (group != self->master)
            (void)group->release();
    {
        std::lock_guard<std::mutex> guard(self->lock);
        self->groups.erase(std::remove(self->groups.begin(), self->groups.end(), self->master), self->groups.end());
        if (self->master != nullptr)
            self->Retire(self->master, 1);
        self->master = nullptr;
    }
    self->FreeRetired(true);
    self->bufferLength = 0;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::update()
{
    SystemImpl* self = Impl(this);
    if (self->output != nullptr && self->output->DeviceListChanged())
        self->deviceListChanged = true;
    if (self->deviceListChanged.exchange(false) && self->systemCallback != nullptr)
        (void)self->systemCallback(self, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr);
    // Channels the mixer finished are reported here, on the calling thread.
    std::vector<ChannelImpl*> ended;
    {
        std::lock_guard<std::mutex> guard(self->lock);
        for (ChannelImpl* channel : self->channels)
            if (channel->ended.load())
                ended.push_back(channel);
    }
    for (ChannelImpl* channel : ended)
        (void)channel->stop();
    self->FreeRetired(false);
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::getVersion(unsigned int* version)
{
    if (version == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *version = 0x00010000;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::getDSPClock(unsigned int* hi, unsigned int* lo)
{
    const uint64_t clock = Impl(this)->clock.load();
    if (hi != nullptr)
        *hi = unsigned(clock >> 32);
    if (lo != nullptr)
        *lo = unsigned(clock);
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::getChannelsPlaying(int* channels)
{
    SystemImpl* self = Impl(this);
    std::lock_guard<std::mutex> guard(self->lock);
    *channels = int(self->channels.size());
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    SystemImpl* self = Impl(this);
    if (sound == nullptr || (name_or_data == nullptr && (mode & FMOD_OPENUSER) == 0))
        return FMOD_ERR_INVALID_PARAM;
    if (exinfo != nullptr && exinfo->cbsize != int(sizeof(FMOD_CREATESOUNDEXINFO)))
        return FMOD_ERR_INVALID_PARAM;
    if ((mode & FMOD_OPENMEMORY) != 0 && (exinfo == nullptr || exinfo->length == 0))
        return FMOD_ERR_INVALID_PARAM;
    SoundImpl* made = New<SoundImpl>(FMOD_MEMORY_NORMAL);
    if (made == nullptr)
        return FMOD_ERR_MEMORY;
    made->system = self;
    made->mode = mode;
    if (exinfo != nullptr)
    {
        made->exinfo = *exinfo;
        made->hasExinfo = true;
        made->userData = exinfo->userdata;
    }
    if ((mode & FMOD_OPENMEMORY) != 0)
        made->memory = name_or_data;
    else if (exinfo != nullptr && exinfo->useropen != nullptr && (mode & FMOD_OPENUSER) == 0)
        made->userName = name_or_data;  // the caller's own file callbacks read it: any pointer
    else if (name_or_data != nullptr && (mode & FMOD_OPENUSER) == 0)
        made->path = name_or_data;
    if ((mode & FMOD_NONBLOCKING) != 0)
    {
        // Opened on the stream thread; the caller polls the open state (memory it hands in stays
        // valid until the open ends).
        {
            std::lock_guard<std::mutex> guard(self->lock);
            self->sounds.push_back(made);
        }
        self->StartStreamThread();
        {
            std::lock_guard<std::mutex> guard(self->streamLock);
            self->streamQueue.push_back(made);
        }
        self->streamWake.notify_all();
        *sound = made;
        return FMOD_OK;
    }
    const FMOD_RESULT result = self->LoadSound(*made);
    if (result != FMOD_OK)
    {
        for (SoundImpl* sub : made->subSounds)
            Delete(sub, FMOD_MEMORY_NORMAL);
        Delete(made, FMOD_MEMORY_NORMAL);
        *sound = nullptr;
        return result;
    }
    made->openState = FMOD_OPENSTATE_READY;
    {
        std::lock_guard<std::mutex> guard(self->lock);
        self->sounds.push_back(made);
    }
    *sound = made;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    return createSound(name_or_data, mode | FMOD_CREATESTREAM, exinfo, sound);
}
FMOD_RESULT FMOD::System::createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp)
{
    SystemImpl* self = Impl(this);
    if (description == nullptr || dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    DSPImpl* unit = New<DSPImpl>(kMemoryUnit);
    if (unit == nullptr)
        return FMOD_ERR_MEMORY;
    unit->system = self;
    unit->description = *description;
    unit->state.instance = unit;
    unit->userData = description->userdata;
    if (description->create != nullptr)
    {
        const FMOD_RESULT result = description->create(&unit->state);
        if (result != FMOD_OK)
        {
            Delete(unit, kMemoryUnit);
            *dsp = nullptr;
            return result;
        }
    }
    {
        std::lock_guard<std::mutex> guard(self->lock);
        self->units.push_back(unit);
    }
    *dsp = unit;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::createDSPByType(int, DSP** dsp)
{
    if (dsp != nullptr)
        *dsp = nullptr;
    return FMOD_ERR_UNSUPPORTED;  // the kit has no built-in effects
}
FMOD_RESULT FMOD::System::createChannelGroup(const char* name, ChannelGroup** channelgroup)
{
    SystemImpl* self = Impl(this);
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    GroupImpl* group = self->NewGroup(name);
    if (group == nullptr)
        return FMOD_ERR_MEMORY;
    (void)self->master->addGroup(group);
    *channelgroup = group;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::getMasterChannelGroup(ChannelGroup** channelgroup)
{
    SystemImpl* self = Impl(this);
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    *channelgroup = self->master;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::playSound(int, Sound* sound, bool paused, Channel** channel)
{
    SystemImpl* self = Impl(this);
    SoundImpl* source = Impl(sound);
    if (source == nullptr || source->released)
        return FMOD_ERR_INVALID_PARAM;
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (source->openState.load() != FMOD_OPENSTATE_READY)
        return source->openState.load() == FMOD_OPENSTATE_ERROR ? source->openResult : FMOD_ERR_NOTREADY;
    std::lock_guard<std::mutex> guard(self->lock);
    if (int(self->channels.size()) >= self->maxChannels)
        return FMOD_ERR_CHANNEL_ALLOC;
    ChannelImpl* made = New<ChannelImpl>(FMOD_MEMORY_NORMAL);
    if (made == nullptr)
        return FMOD_ERR_MEMORY;
    made->system = self;
    made->sound = source;
    if (source->stream != nullptr)
    {
        // A stream plays from its start again; a channel still playing it stops taking frames.
        SoundStream& stream = *source->stream;
        std::lock_guard<std::mutex> streamGuard(stream.mutex);
        stream.produced = stream.consumed = stream.sourcePosition = 0;
        stream.rewind = true;
        stream.ended = false;
        made->streamGeneration = ++stream.generation;
        self->streamWake.notify_all();
    }
    made->pub.frequency = float(source->rate);
    made->pub.mode = source->mode;
    made->pub.paused = paused;
    made->pub.group = self->master;
    self->channels.push_back(made);
    if (channel != nullptr)
        *channel = made;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::playDSP(int, DSP* dsp, bool paused, Channel** channel)
{
    if (channel != nullptr)
        *channel = nullptr;
    SystemImpl* self = Impl(this);
    DSPImpl* unit = Impl(dsp);
    if (unit == nullptr || unit->kind != DSPImpl::kUser || unit->released)
        return FMOD_ERR_INVALID_PARAM;
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    unsigned int length = 0;
    (void)getDSPBufferSize(&length, nullptr);
    std::lock_guard<std::mutex> guard(self->lock);
    if (int(self->channels.size()) >= self->maxChannels)
        return FMOD_ERR_CHANNEL_ALLOC;
    ChannelImpl* made = New<ChannelImpl>(FMOD_MEMORY_NORMAL);
    if (made == nullptr)
        return FMOD_ERR_MEMORY;
    made->system = self;
    made->pub.frequency = float(self->sampleRate);
    made->pub.paused = paused;
    made->pub.group = self->master;
    made->pub.sourceUnit = unit;
    // Blocks are at most the buffer length (a pump mixes in blocks of it).
    const size_t samples = size_t(std::max(length, 1u)) * size_t(std::max(unit->description.channels > 0 ? unit->description.channels : self->outputChannels, 1));
    made->unitInput.assign(samples, 0.0f);
    made->unitOutput.assign(samples, 0.0f);
    self->channels.push_back(made);
    if (channel != nullptr)
        *channel = made;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::setUserData(void* userdata)
{
    Impl(this)->userData = userdata;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::getUserData(void** userdata)
{
    *userdata = Impl(this)->userData;
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::pumpOutput(unsigned int frames, float* out)
{
    SystemImpl* self = Impl(this);
    if (!self->initialized || self->output == nullptr || !self->output->Pumped())
        return FMOD_ERR_UNSUPPORTED;
    unsigned int length = 0;
    (void)getDSPBufferSize(&length, nullptr);
    unsigned int done = 0;
    while (done < frames)
    {
        const unsigned int block = std::min(length, frames - done);
        self->MixBlock(out != nullptr ? out + size_t(done) * size_t(self->outputChannels) : nullptr, block);
        done += block;
    }
    return FMOD_OK;
}
FMOD_RESULT FMOD::System::holdStreamThread(bool hold)
{
    SystemImpl* self = Impl(this);
    {
        std::lock_guard<std::mutex> guard(self->streamLock);
        self->streamHeld = hold;
    }
    self->streamWake.notify_all();
    return FMOD_OK;
}
