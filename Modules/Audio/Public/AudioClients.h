#pragma once
// What the audio manager does to the objects that play through it: audio sources, listeners, clips,
// script filters and mixers register a client with the manager, which calls it from its start-up,
// shutdown, re-initialisation, frame steps and pause.
#include "Modules/Audio/Public/sound/SoundChannel.h"

class AudioSourceClient
{
public:
    virtual ~AudioSourceClient() = default;
    virtual void Update() = 0;
    virtual void FixedUpdate() = 0;
    virtual void UpdatePauseState() = 0;
    // The source's main channel (may be empty).
    virtual SoundChannel GetMainChannel() = 0;
    // Marks that the start delay of the main channel is in place.
    virtual void SetStartDelayInPlace() = 0;
    virtual void ReleaseChannelGroups() = 0;
    virtual void AwakeAfterLoad(int loadMode) = 0;
    // Whether the source ignores the listener (user) pause.
    virtual bool IgnoresListenerPause() const { return false; }
    // Routes the source's signal into its output group again.
    virtual void AssignOutputGroup() {}

    // The manager's bookkeeping.
    double scheduledTime = 0;
    bool inActiveList = false;
    bool inScheduledList = false;
};

class AudioListenerClient
{
public:
    virtual ~AudioListenerClient() = default;
    virtual void Update() = 0;
    virtual void FixedUpdate() = 0;
    virtual void ApplyFilters() = 0;
    virtual void ReleaseFilterUnits() = 0;
};

class AudioClipClient
{
public:
    virtual ~AudioClipClient() = default;
    virtual void ReleaseSound() = 0;
    virtual bool IsPersistent() const = 0;
    virtual void ReloadFromDisk() = 0;
    virtual SoundClipLink* GetClipLink() = 0;
};

class AudioScriptFilterClient
{
public:
    virtual ~AudioScriptFilterClient() = default;
    virtual FMOD::DSP* GetUnit() = 0;
    // The sound system goes: release the unit (made again on the next use).
    virtual void ReleaseUnit() {}
    bool m_SavedBypassState = false;
};

class AudioMixerClient
{
public:
    virtual ~AudioMixerClient() = default;
    virtual void Update(float deltaTime) = 0;
    virtual bool UsesUnscaledTime() const = 0;
    virtual void ReleaseRuntime() = 0;
    virtual void ReassignOutput() {}
    // The mixer whose group this mixer's output is (none: the device).
    virtual const AudioMixerClient* GetOutputMixer() const { return nullptr; }
};
