/*
 * Implements a playing sound as two objects: a counted handle that callers hold, and an instance
 * that carries the settings and, once it exists, the kit channel. Handle and instance share a
 * small block whose object pointer is cleared when the instance dies, so handles can outlive the
 * sound. Setters called before the kit channel arrives only record and mark their value;
 * SetFMODChannel then installs the end callback and flushes what was marked. The instance is
 * destroyed by that callback, or directly by Stop when there is no kit channel. Apart from the
 * handle's copying, the work is meant for the main thread.
 */
#include "Modules/Audio/Public/sound/SoundChannel.h"

#include <algorithm>

#include "Modules/Audio/Public/AudioErrors.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    const char kSoundChannelPath[] = "Modules/Audio/Public/sound/SoundChannel";
// Yields a result that can be tested as well as ignored; FMODChannelCallback uses it inside a
// condition.
#define CHANNEL_CHECK(call) AUDIO_CHECK_AT(kSoundChannelPath, call)

    // Removes every occurrence and keeps the order of the rest. A channel that is not in the list
    // leaves it unchanged, so the destructor can call this without knowing which lists hold the
    // instance.
    void Erase(std::vector<SoundChannelInstance*>& list, SoundChannelInstance* channel)
    {
        list.erase(std::remove(list.begin(), list.end(), channel), list.end());
    }
}

// ---- SoundChannel --------------------------------------------------------------------------------

SoundChannel::SoundChannel(SharedData* shared) : m_Shared(shared)
{
    // A handle may be empty; only a handle with a shared block counts as a reference.
    if (m_Shared != nullptr)
        m_Shared->references.fetch_add(1);
}

SoundChannel::SoundChannel(const SoundChannel& other) : SoundChannel(other.m_Shared) {}

SoundChannel& SoundChannel::operator=(const SoundChannel& other)
{
    // The new block is counted before the old one is let go. With self-assignment, a count of 1
    // goes to 2 and back to 1, so the block survives; in the opposite order it would be deleted
    // while still in use.
    if (other.m_Shared != nullptr)
        other.m_Shared->references.fetch_add(1);
    SharedData* old = m_Shared;
    m_Shared = other.m_Shared;
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    if (old != nullptr && old->references.fetch_sub(1) == 1)
        VELTO_DELETE(old, kMemAudio);
    return *this;
}

// Drops the reference to the shared block only. Losing the last handle does not stop the sound or
// destroy the instance, which holds a reference of its own.
SoundChannel::~SoundChannel()
{
    if (m_Shared != nullptr && m_Shared->references.fetch_sub(1) == 1)
        VELTO_DELETE(m_Shared, kMemAudio);
}

// Makes an instance without a kit channel, so settings made through the handle are buffered until
// SetFMODChannel. The caller does not own the instance: it ends through Stop or the channel
// callback.
SoundChannel SoundChannel::Create(const SoundHandle& handle, bool paused)
{
    SoundMainThreadCheck("static SoundChannel SoundChannel::Create(const SoundHandle &, bool)");
    SoundChannelInstance* instance = VELTO_NEW(SoundChannelInstance, kMemAudio, handle, paused);
    return instance->MakeHandle();
}

// ---- SoundChannelInstance ------------------------------------------------------------------------

SoundChannelInstance::SoundChannelInstance(const SoundHandle& handle, bool paused) : m_Paused(paused), m_Sound(handle)
{
    // The kit channel gets the address of this member as its user data, and the callback finds its
    // way back to the instance through it.
    m_UserData.Set(this);
    m_Shared = VELTO_NEW(SoundChannel::SharedData, kMemAudio);
    m_Shared->object = this;
    // The manager's list holds a plain pointer, which the destructor takes out again.
    if (SoundManager* manager = GetSoundManager())
        manager->m_Channels.push_back(this);
}

SoundChannel SoundChannelInstance::MakeHandle() { return SoundChannel(m_Shared); }

// Detaches the instance from everything that points at it: the decoder unit, the sound's two
// lists, the manager's list and the shared block. The kit channel is not touched, because by then
// it has ended or was never there.
SoundChannelInstance::~SoundChannelInstance()
{
    if (m_AmbisonicDecoder != nullptr)
        CHANNEL_CHECK(m_AmbisonicDecoder->release());
    m_AmbisonicDecoder = nullptr;
    if (SoundHandle::Instance* sound = m_Sound.GetInstance())
    {
        Erase(sound->m_Channels, this);
        Erase(sound->m_Pending, this);
        // A stream closes when its play ends: the clip gives up its own handle when it is this one.
        if ((sound->m_Mode & FMOD_CREATESTREAM) != 0 && sound->m_Resource.m_Size != 0 && sound->m_Clip != nullptr && sound->m_Clip->owner != nullptr)
            sound->m_Clip->owner->ReleaseOwnHandleIfSame(m_Sound);
    }
    if (SoundManager* manager = GetSoundManager())
        Erase(manager->m_Channels, this);
    // Clearing the pointer must come before the reference is dropped: remaining handles then see
    // that the sound is gone, and after the drop the block may already be deleted.
    m_Shared->object = nullptr;
    if (m_Shared->references.fetch_sub(1) == 1)
        VELTO_DELETE(m_Shared, kMemAudio);
    m_Shared = nullptr;
}

// Makes the decoder unit at most once; a later call returns the existing unit and ignores its
// argument. Answers null when there is no audio manager, decoder plug-in or kit system. The unit
// may be made before or after the kit channel: whichever comes second, here or in SetFMODChannel,
// does the addDSP.
FMOD::DSP* SoundChannelInstance::AttachAmbisonicDecoder(void* ambisonicData)
{
    if (m_AmbisonicDecoder != nullptr)
        return m_AmbisonicDecoder;
    AudioManager* manager = GetAudioManagerPtr();
    AudioEffectWrapper* wrapper = manager != nullptr ? manager->FindAmbisonicDecoderPlugin(kAudioEffectAmbisonicDecoder) : nullptr;
    if (wrapper == nullptr || manager->GetFMODSystem() == nullptr)
        return nullptr;
    m_AmbisonicDecoder = CreateAudioEffectUnit(wrapper, manager->GetFMODSystem(), nullptr, nullptr, ambisonicData, nullptr);
    if (m_AmbisonicDecoder != nullptr && m_FMODChannel != nullptr)
        CHANNEL_CHECK(m_FMODChannel->addDSP(m_AmbisonicDecoder, nullptr));
    return m_AmbisonicDecoder;
}

// Takes over a kit channel and brings it to the recorded state. Null only forgets the current
// channel, after which setters buffer again.
void SoundChannelInstance::SetFMODChannel(FMOD::Channel* channel)
{
    if (!SoundMainThreadCheck("void SoundChannelInstance::SetFMODChannel(FMOD::Channel *)"))
        return;
    m_FMODChannel = channel;
    if (channel == nullptr)
        return;
    FMOD::Channel* fmodchannel = channel;
    if (m_AmbisonicDecoder != nullptr)
        CHANNEL_CHECK(fmodchannel->addDSP(m_AmbisonicDecoder, nullptr));
    // The user data goes in before the callback, which does nothing for a channel without it.
    CHANNEL_CHECK(fmodchannel->setUserData(&m_UserData));
    CHANNEL_CHECK(fmodchannel->setCallback(FMODChannelCallback));
    // The base frequency must be read before the buffered parameters are applied, since
    // UpdatePitch multiplies by it.
    CHANNEL_CHECK(fmodchannel->getFrequency(&m_BaseFrequency));
    ApplyBufferedParameters();
}

void SoundChannelInstance::ApplyBufferedParameters()
{
    if (!SoundMainThreadCheck("void SoundChannelInstance::ApplyBufferedParameters()"))
        return;
    if (m_FMODChannel == nullptr)
        return;
    // The pause state comes last, so that a channel handed over paused starts only once its
    // volume, pitch and buffered settings are in place.
    m_Buffer.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
}

void SoundChannelInstance::UpdateVolume()
{
    if (!SoundMainThreadCheck("void SoundChannelInstance::UpdateVolume()"))
        return;
    if (m_FMODChannel == nullptr)
        return;
    // The one-shot scale counts only when flag bit 0 is set. Attenuation 0.5 and source volume 0.8
    // give 0.4; with the bit set and a scale of 0.5, the kit gets 0.2.
    float mixVolume = m_DistanceAttenuation * m_SourceVolume;
    if ((m_Flags & 1u) != 0)
        mixVolume *= m_OneShotVolumeScale;
    CHANNEL_CHECK(m_FMODChannel->setVolume(mixVolume));
}

void SoundChannelInstance::UpdatePitch()
{
    if (!SoundMainThreadCheck("void SoundChannelInstance::UpdatePitch()"))
        return;
    if (m_FMODChannel == nullptr)
        return;
    // Pitch is set as an absolute frequency from the stored base, so repeated calls do not
    // accumulate: 44100 Hz at pitch 1.5 and Doppler 1.0 gives 66150 Hz each time.
    CHANNEL_CHECK(m_FMODChannel->setFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency));
}

void SoundChannelInstance::UpdatePauseState()
{
    if (!SoundMainThreadCheck("void SoundChannelInstance::UpdatePauseState()"))
        return;
    if (m_FMODChannel == nullptr)
        return;
    const bool paused = m_Paused;
    CHANNEL_CHECK(m_FMODChannel->setPaused(paused));
}

// Ends the sound and with it this instance. Callers must not use the instance pointer afterwards;
// a SoundChannel handle stays valid and finds a null object.
void SoundChannelInstance::Stop()
{
    if (!SoundMainThreadCheck("void SoundChannelInstance::Stop()"))
        return;
    if (m_AmbisonicDecoder != nullptr)
    {
        CHANNEL_CHECK(m_AmbisonicDecoder->release());
        // Cleared so that the destructor, which runs next on either path, does not release the
        // unit a second time.
        m_AmbisonicDecoder = nullptr;
    }
    if (m_FMODChannel == nullptr)
    {
        // Without a kit channel no end callback will come, so the instance deletes itself here,
        // and nothing may touch a member after this line.
        VELTO_DELETE(this, kMemAudio);
        return;
    }
    // The kit reports the end through the channel callback, which destroys this instance.
    CHANNEL_CHECK(m_FMODChannel->stop());
}

// Retries a seek that SetPositionPCM or the buffer left pending. The bit is cleared only when the
// kit accepts the position, so a sound that is not ready yet is tried again on the next call.
void SoundChannelInstance::Update()
{
    if (!SoundMainThreadCheck("void SoundChannelInstance::Update()"))
        return;
    if (m_FMODChannel != nullptr && (m_Buffer.pending & kPendingPositionPCM) != 0)
        if (m_FMODChannel->setPosition(m_Buffer.positionPCM, FMOD_TIMEUNIT_PCM) == FMOD_OK)
            m_Buffer.pending &= ~uint32_t(kPendingPositionPCM);
}

// On the main thread this answers FMOD_OK even when the kit refuses the seek: "not ready" leaves
// the position pending for Update, and any other result goes to the error report only.
FMOD_RESULT SoundChannelInstance::SetPositionPCM(unsigned int position)
{
    if (!SoundMainThreadCheck("FMOD_RESULT SoundChannelInstance::SetPositionPCM(unsigned int)"))
        return FMOD_ERR_INTERNAL;
    m_Buffer.positionPCM = position;
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.Mark(kPendingPositionPCM);
        return FMOD_OK;
    }
    const FMOD_RESULT result = m_FMODChannel->setPosition(position, FMOD_TIMEUNIT_PCM);
    if (result == FMOD_ERR_NOTREADY)
        m_Buffer.Mark(kPendingPositionPCM);
    else
        (void)ReportFMODResult(result, kSoundChannelPath, __LINE__, "result");
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::SetLoop(bool loop)
{
    if (!SoundMainThreadCheck("FMOD_RESULT SoundChannelInstance::SetLoop(bool)"))
        return FMOD_ERR_INTERNAL;
    // Recorded even when a kit channel exists, as in the other setters, so the buffer holds the
    // last requested value.
    m_Buffer.loop = loop;
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.Mark(kPendingLoop);
        return FMOD_OK;
    }
    const FMOD_RESULT result = m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
    (void)ReportFMODResult(result, kSoundChannelPath, __LINE__, "m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF)");
    return result;
}

// Each buffered setter records its value; with a kit channel it calls the kit and answers its result.
#define CHANNEL_SETTER(signature, bit, record, call, text)          \
    if (!SoundMainThreadCheck(signature))                           \
        return FMOD_ERR_INTERNAL;                                   \
    record;                                                         \
    if (m_FMODChannel == nullptr)                                   \
    {                                                               \
        m_Buffer.Mark(bit);                                         \
        return FMOD_OK;                                             \
    }                                                               \
    const FMOD_RESULT result = (call);                              \
    (void)ReportFMODResult(result, kSoundChannelPath, __LINE__, text);          \
    return result;

// Either pointer may be null, which leaves that recorded vector as it was. Before the kit channel
// exists, the pair is marked as one, so setting only a position later sends the recorded velocity
// with it.
FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    if (!SoundMainThreadCheck("FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR *, const FMOD_VECTOR *)"))
        return FMOD_ERR_INTERNAL;
    if (pos != nullptr)
        m_Buffer.position = *pos;
    if (vel != nullptr)
        m_Buffer.velocity = *vel;
    if (m_FMODChannel == nullptr)
    {
        // With both pointers null nothing was recorded, so nothing is marked.
        if (pos != nullptr || vel != nullptr)
            m_Buffer.Mark(kPending3DAttributes);
        return FMOD_OK;
    }
    const FMOD_RESULT result = m_FMODChannel->set3DAttributes(pos, vel);
    (void)ReportFMODResult(result, kSoundChannelPath, __LINE__, "m_FMODChannel->set3DAttributes(pos, vel)");
    return result;
}

FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float minDist, float maxDist)
{
    // The buffer keeps the raw values while the direct call gets ordered, non-negative ones: (10,
    // 5) reaches the kit as (10, 10), and (-1, -5) as (0, 0). The parentheses around the two
    // assignments keep their comma from splitting the macro argument.
    CHANNEL_SETTER("FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float, float)", kPendingDistances,
                   (m_Buffer.minDistance = minDist, m_Buffer.maxDistance = maxDist),
                   m_FMODChannel->set3DMinMaxDistance(std::max(minDist, 0.0f), std::max(maxDist, std::max(minDist, 0.0f))),
                   "m_FMODChannel->set3DMinMaxDistance(minDist, maxDist)")
}

FMOD_RESULT SoundChannelInstance::set3DPanLevel(float panlevel)
{
    CHANNEL_SETTER("FMOD_RESULT SoundChannelInstance::set3DPanLevel(float)", kPendingPanLevel, m_Buffer.panLevel = panlevel,
                   m_FMODChannel->set3DPanLevel(std::clamp(panlevel, 0.0f, 1.0f)), "m_FMODChannel->set3DPanLevel(panlevel)")
}

FMOD_RESULT SoundChannelInstance::set3DSpread(float spread)
{
    CHANNEL_SETTER("FMOD_RESULT SoundChannelInstance::set3DSpread(float)", kPendingSpread, m_Buffer.spread = spread,
                   m_FMODChannel->set3DSpread(std::clamp(spread, 0.0f, 360.0f)), "m_FMODChannel->set3DSpread(spread)")
}

FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup* group)
{
    CHANNEL_SETTER("FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup *)", kPendingChannelGroup, m_Buffer.channelGroup = group,
                   m_FMODChannel->setChannelGroup(group), "m_FMODChannel->setChannelGroup(group)")
}

FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo)
{
    // Maps a delay type to its pending bit, indexed by the kit's enum value. Start, end and pause
    // have separate bits, so setting one before the channel exists does not send the others.
    static const uint32_t kBits[FMOD_DELAYTYPE_MAX] = {0, kPendingDelayStart, kPendingDelayEnd, kPendingDelayPause};
    // Must precede the macro, because the type indexes both this table and the buffer's delay
    // arrays.
    if (delaytype < 0 || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    CHANNEL_SETTER("FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE, unsigned int, unsigned int)", kBits[delaytype],
                   (m_Buffer.delayHigh[delaytype] = delayhi, m_Buffer.delayLow[delaytype] = delaylo),
                   m_FMODChannel->setDelay(delaytype, delayhi, delaylo), "m_FMODChannel->setDelay(delaytype, delayhi, delaylo)")
}

FMOD_RESULT SoundChannelInstance::setMute(bool mute)
{
    CHANNEL_SETTER("FMOD_RESULT SoundChannelInstance::setMute(bool)", kPendingMute, m_Buffer.mute = mute, m_FMODChannel->setMute(mute),
                   "m_FMODChannel->setMute(mute)")
}

FMOD_RESULT SoundChannelInstance::setPan(float pan)
{
    CHANNEL_SETTER("FMOD_RESULT SoundChannelInstance::setPan(float)", kPendingPan, m_Buffer.pan = pan, m_FMODChannel->setPan(pan),
                   "m_FMODChannel->setPan(pan)")
}

FMOD_RESULT SoundChannelInstance::setPriority(int priority)
{
    CHANNEL_SETTER("FMOD_RESULT SoundChannelInstance::setPriority(int)", kPendingPriority, m_Buffer.priority = priority,
                   m_FMODChannel->setPriority(priority), "m_FMODChannel->setPriority(priority)")
}

FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    if (!SoundMainThreadCheck("FMOD_RESULT SoundChannelInstance::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES *)"))
        return FMOD_ERR_INTERNAL;
    // Null is accepted as "no change", whereas getReverbProperties rejects it as an invalid
    // parameter.
    if (reverbproperties == nullptr)
        return FMOD_OK;
    m_Buffer.reverb = *reverbproperties;
    if (m_FMODChannel == nullptr)
    {
        m_Buffer.Mark(kPendingReverb);
        return FMOD_OK;
    }
    const FMOD_RESULT result = m_FMODChannel->setReverbProperties(reverbproperties);
    (void)ReportFMODResult(result, kSoundChannelPath, __LINE__, "m_FMODChannel->setReverbProperties(reverbproperties)");
    return result;
}

// Answers from the buffer and does not ask the kit. setDelay records before it calls the kit, so
// this is the last requested delay, even if the kit refused it. Either output pointer may be null.
FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE type, unsigned int* high, unsigned int* low) const
{
    if (!SoundMainThreadCheck("FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE, unsigned int *, unsigned int *)"))
        return FMOD_ERR_INTERNAL;
    if (type < 0 || type >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    if (high != nullptr)
        *high = m_Buffer.delayHigh[type];
    if (low != nullptr)
        *low = m_Buffer.delayLow[type];
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* reverbproperties) const
{
    if (!SoundMainThreadCheck("FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES *)"))
        return FMOD_ERR_INTERNAL;
    if (reverbproperties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *reverbproperties = m_Buffer.reverb;
    // Before the kit channel exists the recorded value is the answer; otherwise the kit's own
    // answer is requested into the same struct.
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    const FMOD_RESULT result = m_FMODChannel->getReverbProperties(reverbproperties);
    (void)ReportFMODResult(result, kSoundChannelPath, __LINE__, "m_FMODChannel->getReverbProperties(reverbproperties)");
    return result;
}

FMOD_RESULT SoundChannelInstance::isPlaying(bool* playing) const
{
    if (!SoundMainThreadCheck("FMOD_RESULT SoundChannelInstance::isPlaying(bool *)"))
        return FMOD_ERR_INTERNAL;
    // An instance still waiting for its kit channel counts as not playing, so false does not by
    // itself mean that the sound has ended.
    if (m_FMODChannel == nullptr)
    {
        *playing = false;
        return FMOD_OK;
    }
    const FMOD_RESULT result = m_FMODChannel->isPlaying(playing);
    (void)ReportFMODResult(result, kSoundChannelPath, __LINE__, "m_FMODChannel->isPlaying(playing)");
    return result;
}

FMOD_RESULT SoundChannelInstance::isVirtual(bool* isVirtual) const
{
    if (!SoundMainThreadCheck("FMOD_RESULT SoundChannelInstance::isVirtual(bool *)"))
        return FMOD_ERR_INTERNAL;
    // Without a kit channel nothing can be heard, so the sound is reported as virtual.
    if (m_FMODChannel == nullptr)
    {
        *isVirtual = true;
        return FMOD_OK;
    }
    const FMOD_RESULT result = m_FMODChannel->isVirtual(isVirtual);
    (void)ReportFMODResult(result, kSoundChannelPath, __LINE__, "m_FMODChannel->isVirtual(isVirtual)");
    return result;
}

// Sends the marked settings to a new kit channel; unmarked ones keep what the channel already has.
// Volume, pitch and pause are not in this buffer: ApplyBufferedParameters sets them afterwards.
void SoundChannelInstance::ParameterBuffer::Apply(FMOD::Channel* channel)
{
    if ((pending & kSomethingPending) == 0)
        return;
    pending &= ~uint32_t(kSomethingPending);
    // Tests a bit and clears it in one step, so a setting is sent once and a later Apply does not
    // repeat it, whatever the kit answered.
    auto take = [this](uint32_t bit) {
        const bool was = (pending & bit) != 0;
        pending &= ~bit;
        return was;
    };
    if (take(kPendingMute))
        CHANNEL_CHECK(channel->setMute(mute));
    if (take(kPendingCallback))
        CHANNEL_CHECK(channel->setCallback(callback));
    if (take(kPendingLoop))
        (void)channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
    if (take(kPendingPositionPCM))
        CHANNEL_CHECK(channel->setPosition(positionPCM, FMOD_TIMEUNIT_PCM));
    if (take(kPendingChannelGroup))
        CHANNEL_CHECK(channel->setChannelGroup(channelGroup));
    if (take(kPendingPriority))
        CHANNEL_CHECK(channel->setPriority(priority));
    if (take(kPendingReverb))
        CHANNEL_CHECK(channel->setReverbProperties(&reverb));
    const unsigned int* delayhi = delayHigh;
    const unsigned int* delaylo = delayLow;
    if (take(kPendingDelayStart))
        CHANNEL_CHECK(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, delayhi[FMOD_DELAYTYPE_DSPCLOCK_START], delaylo[FMOD_DELAYTYPE_DSPCLOCK_START]));
    if (take(kPendingDelayEnd))
        CHANNEL_CHECK(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayhi[FMOD_DELAYTYPE_DSPCLOCK_END], delaylo[FMOD_DELAYTYPE_DSPCLOCK_END]));
    if (take(kPendingDelayPause))
        CHANNEL_CHECK(channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, delayhi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE], delaylo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE]));
    if (take(kPendingPan))
        CHANNEL_CHECK(channel->setPan(pan));
    if (take(kPending3DAttributes))
    {
        const FMOD_VECTOR pos = position, vel = velocity;
        CHANNEL_CHECK(channel->set3DAttributes(&pos, &vel));
    }
    if (take(kPendingConeOrientation))
        CHANNEL_CHECK(channel->set3DConeOrientation(&coneOrientation));
    const float insideconeangle = coneInside, outsideconeangle = coneOutside, outsidevolume = coneOutsideVolume;
    if (take(kPendingConeSettings))
        CHANNEL_CHECK(channel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume));
    const float minDist = minDistance, maxDist = maxDistance, panlevel = panLevel;
    if (take(kPendingDistances))
        CHANNEL_CHECK(channel->set3DMinMaxDistance(minDist, maxDist));
    if (take(kPendingPanLevel))
        CHANNEL_CHECK(channel->set3DPanLevel(panlevel));
    if (take(kPendingSpread))
        CHANNEL_CHECK(channel->set3DSpread(spread));
}

// Called by the kit for channel events; only the end of a channel that carries a
// SoundChannelInstance has an effect. The type hash is compared before the cast, because the user
// data holds an untyped object pointer.
FMOD_RESULT FMODChannelCallback(FMOD::Channel* channel, int type, void*, void*)
{
    if (!SoundMainThreadCheck("FMOD_RESULT FMODChannelCallback(FMOD_CHANNEL *, FMOD_CHANNEL_CALLBACKTYPE, void *, void *)"))
        return FMOD_ERR_INTERNAL;
    FMOD::Channel* fmodchannel = channel;
    SoundUserDataGeneric* userData = nullptr;
    if (!CHANNEL_CHECK(fmodchannel->getUserData((void**)&userData)) || userData == nullptr)
        return FMOD_OK;
    if (userData->typeHash == SoundUserDataGeneric::GetTypeHash<SoundChannelInstance>() && type == FMOD_CHANNEL_CALLBACKTYPE_END && userData->object != nullptr)
    {
        // The user data points into the instance, so it is detached first; otherwise the kit
        // channel would keep a pointer into freed memory.
        CHANNEL_CHECK(fmodchannel->setUserData(NULL));
        SoundChannelInstance* instance = static_cast<SoundChannelInstance*>(userData->object);
        VELTO_DELETE(instance, kMemAudio);
    }
    return FMOD_OK;
}
