#pragma once
// The pooled sound objects of the sound board (SoundBoard.h), in "Assembly-CSharp.dll" (global
// namespace):
// - SoundRequest: what to play: candidate clips (one drawn per play), volume and pitch (scaled by
//   the board's effects pair), loop, and a maximum distance (above 0 replaces the source's own).
// - PooledSound: the component of each pre-made sound object. It plays a request (a non-looping one
//   keeps playing drawn clips back to back while it is marked playing) or single one-shots, keeps
//   its source's volume, pitch and loop in step with its request and the board every frame, and
//   goes back to its pool on Release. Stop silences and deactivates it but keeps it taken.
// - SoundTester: a developer component that tries the board's sounds from the keyboard (Space takes
//   or releases an attached sound, M plays a one-shot, K stops the effects source) while it drives
//   itself forward.
#include <cstdint>

#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

namespace managed
{
    class ListObject;
}

namespace PooledSoundText
{
    inline constexpr const char* kMissingClips = "PooledSound: no clips to play";
    inline constexpr const char* kReplayMissingList = "PooledSound: the request has no clip list";
    inline constexpr const char* kReplayMissingClip = "PooledSound: no clip at request index ";
    // PlayVaried's line: kPlayed, clip name, kOn, object name, kLoop, loop flag.
    inline constexpr const char* kPlayed = "PooledSound: playing ";
    inline constexpr const char* kOn = " on ";
    inline constexpr const char* kLoop = " loop ";
}

namespace PooledSoundDefaults
{
    inline constexpr float kVolumeVariation = 0.4f;
    inline constexpr float kPitchVariation = 0.1f;
    // The tester's forward speed, units a second.
    inline constexpr float kTesterSpeed = 5.0f;
    inline constexpr int32_t kKeySpace = 32;
    inline constexpr int32_t kKeyK = 107;
    inline constexpr int32_t kKeyM = 109;
}

class SoundRequest : public managed::Object
{
public:
    float maxDistance;           // [-1]
    float volume;                // [1]
    float pitch;                 // [1]
    bool loop;                   // [false]
    managed::ListObject* clips;  // List<AudioClip>, a new empty list
};

class PooledSound : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::AudioSource* source;
    managed::String* poolName;
    int32_t poolKey;
    bool playing;
    SoundRequest* request;  // none until read or played
    VeltoEngine::Coroutine* replayRoutine;
    bool vary;
    float volumeVariation;  // [0.4]
    float pitchVariation;   // [0.1]
};

class SoundTester : public VeltoEngine::MonoBehaviour
{
public:
    managed::ListObject* clips;  // List<AudioClip>, not used further
    VeltoEngine::AudioClip* testClip;
    PooledSound* currentSound;
    bool playing;
};

// ---- SoundRequest ----
void SoundRequest_ctor(SoundRequest* self);
SoundRequest* NewSoundRequest();

// ---- PooledSound ----
void PooledSound_ctor(PooledSound* self);
void PooledSound_SetPool(PooledSound* self, int32_t key, managed::String* name);
SoundRequest* PooledSound_GetRequest(PooledSound* self);
void PooledSound_SetRequest(PooledSound* self, SoundRequest* request);
void PooledSound_Update(PooledSound* self);
void PooledSound_OnDestroy(PooledSound* self);
void PooledSound_ApplySettings(PooledSound* self);
void PooledSound_Play(PooledSound* self, SoundRequest* request);
void PooledSound_PlayClip(PooledSound* self, VeltoEngine::AudioClip* clip, float volumeScale);
void PooledSound_PlayVaried(PooledSound* self, VeltoEngine::AudioClip* clip);
void PooledSound_PlayRandomClip(PooledSound* self, managed::Array* clips);           // AudioClip[]
void PooledSound_PlayRandomClipFromList(PooledSound* self, managed::Object* clips);  // List<AudioClip>
void PooledSound_StopNow(PooledSound* self);
void PooledSound_Stop(PooledSound* self);
void PooledSound_Release(PooledSound* self, bool keepInBusy);
managed::Object* PooledSound_WatchReplay(PooledSound* self);  // IEnumerator

// ---- SoundTester ----
void SoundTester_ctor(SoundTester* self);
void SoundTester_Start(SoundTester* self);
void SoundTester_Update(SoundTester* self);
void SoundTester_OnDisable(SoundTester* self);
void SoundTester_OnDestroy(SoundTester* self);

void DeclarePooledSoundClasses(managed::Image* image);
