#pragma once
// The game's one sound manager ("Assembly-CSharp.dll", global namespace): a scene singleton with a
// music source and an effects source, named music lists, and keyed pools of pre-made pooled sound
// objects (PooledSound.h) that play attached to moving objects or at points of the world.
//
// Music: PlayMusic switches by list name (ordinal equality; an unknown name or the list already
// switched to changes nothing). A one-clip list loops; a longer list plays drawn clips one after
// another, the watcher polling the source every 0.2 s and starting the next when it went quiet
// (a repeat of the clip just played is allowed). StopMusic lets the watcher end at its next poll.
//
// Pools: Start fills every pool once (instances parented to the board, named with a number,
// inactive in their pool's queue); playing takes an idle sound from a queue and never makes one.
// A sound taken from a pool sits in the busy registry entry of its key until released. A key no
// pool has, or an exhausted pool, falls back to the first pool (the overflow).
//
// The four volume and pitch fields are public: the option sliders write them and Update hands them
// to the two sources every frame; every pooled sound scales its request by the effects pair.
#include <cstdint>

#include "GameScripts/Game/Core/SingletonBehaviour.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace managed
{
    class ListObject;
}
class PooledSound;
class SoundRequest;
struct GameServices;

namespace SoundBoardText
{
    // Log lines (the number or name follows where the line ends in a space or a colon).
    inline constexpr const char* kMissingPlaylist = "SoundBoard: no playlist to play";
    inline constexpr const char* kNoClip = "SoundBoard: the playlist has no clip";
    inline constexpr const char* kMissingClipAt = "SoundBoard: no clip at playlist index ";
    inline constexpr const char* kMissingClips = "SoundBoard: no clips to play";
    inline constexpr const char* kPoolKeyNotFound = "SoundBoard: no pool for the key; pools ";  // count, " index ", index
    inline constexpr const char* kPoolKeyIndex = " index ";
    inline constexpr const char* kNoSound = "SoundBoard: no idle sound in the chosen or the first pool";
    inline constexpr const char* kMissingParent = "SoundBoard: the sound's parent is missing";
    inline constexpr const char* kIdleInFirstPool = "SoundBoard: nothing played; idle sounds in the first pool: ";
    inline constexpr const char* kNoPositionalSound = "SoundBoard: no sound for the positional pool key ";
    inline constexpr const char* kPlayAtPosition = "SoundBoard: one-shot at ";
    inline constexpr const char* kPrefabWithoutSound = "SoundBoard: the pool prefab has no PooledSound: ";
}

namespace SoundBoardDefaults
{
    inline constexpr float kFadeTime = 1.0f;
    inline constexpr float kPollSeconds = 0.2f;
    inline constexpr int32_t kPositionalPoolKey = 3;
    // Instance numbers are drawn from [0, kInstanceNumberEnd).
    inline constexpr int32_t kInstanceNumberEnd = 999999;
}

// One pool of the board, or one entry of its busy registry (then only key, name and queue are set).
class SoundPool : public managed::Object
{
public:
    managed::String* name;
    int32_t key;
    VeltoEngine::Transform* prefab;
    int32_t count;
    managed::ListObject* queue;  // List<PooledSound>, not serialized; taken from the front, added at the back
};

class SoundBoard : public SingletonBehaviour<SoundBoard>
{
public:
    VeltoEngine::AudioSource* musicSource;
    VeltoEngine::AudioSource* effectsSource;
    bool musicActive;                  // [true]
    managed::ListObject* playlist;     // List<AudioClip>, made on first read
    managed::ListObject* musicLists;   // List<NamedSoundList>, made on first read
    managed::ListObject* pools;        // List<SoundPool>, made on first read
    managed::ListObject* busy;         // List<SoundPool>, made with the board
    VeltoEngine::Coroutine* musicRoutine;
    float fadeTime;                    // [1]
    float musicVolume;                 // [1]
    float musicPitch;                  // [1]
    float effectsVolume;               // [1]
    float effectsPitch;                // [1]
    int32_t currentMusicIndex;         // [-1]
    managed::Object* pollWait;         // one 0.2 s WaitForSeconds, reused
    int32_t positionalPoolKey;         // [3]
};

// ---- SoundPool ----
managed::ListObject* SoundPool_GetQueue(SoundPool* self);
SoundPool* NewSoundPool(managed::String* name, int32_t key, VeltoEngine::Transform* prefab, int32_t count);

// ---- SoundBoard ----
void SoundBoard_ctor(SoundBoard* self);
void SoundBoard_Start(SoundBoard* self);
void SoundBoard_Update(SoundBoard* self);
void SoundBoard_OnDestroy(SoundBoard* self);
void SoundBoard_ApplyVolumes(SoundBoard* self);
managed::ListObject* SoundBoard_GetPlaylist(SoundBoard* self);
managed::ListObject* SoundBoard_GetMusicLists(SoundBoard* self);
managed::ListObject* SoundBoard_GetPools(SoundBoard* self);

// Music.
void SoundBoard_PlayMusic(SoundBoard* self, managed::String* name);
void SoundBoard_PlayPlaylist(SoundBoard* self, managed::Object* clips);  // List<AudioClip>
void SoundBoard_PlayNextTrack(SoundBoard* self);
void SoundBoard_PlayMusicClip(SoundBoard* self, VeltoEngine::AudioClip* clip);
void SoundBoard_StopMusic(SoundBoard* self);
int32_t SoundBoard_FindMusicList(SoundBoard* self, managed::String* name);
managed::Object* SoundBoard_FadeToClip(SoundBoard* self, VeltoEngine::AudioClip* clip);  // IEnumerator
managed::Object* SoundBoard_WatchMusic(SoundBoard* self, float delay);                  // IEnumerator

// The effects source.
void SoundBoard_PlayOneShot(SoundBoard* self, VeltoEngine::AudioClip* clip, float volumeScale);
void SoundBoard_PlayRandom(SoundBoard* self, managed::Array* clips);           // AudioClip[]
void SoundBoard_PlayRandomFromList(SoundBoard* self, managed::Object* clips);  // List<AudioClip>
void SoundBoard_StopEffects(SoundBoard* self);

// Pools.
PooledSound* SoundBoard_AcquireSound(SoundBoard* self, int32_t key, managed::String* name);
PooledSound* SoundBoard_TakeFromPool(SoundBoard* self, SoundPool* pool);
void SoundBoard_ReturnToPool(SoundBoard* self, PooledSound* sound, bool keepInBusy);
void SoundBoard_StopAll(SoundBoard* self);
void SoundBoard_ClearPool(SoundBoard* self, int32_t index);
int32_t SoundBoard_FindPoolByKey(int32_t key, managed::Object* pools);  // List<SoundPool>
int32_t SoundBoard_FindPoolByName(SoundBoard* self, managed::String* name);
void SoundBoard_FillPools(SoundBoard* self);
void SoundBoard_FillPool(SoundBoard* self, SoundPool* pool);

// Playing pooled sounds (key -1: no key; an empty name: no name).
PooledSound* SoundBoard_PlayRequest(SoundBoard* self, SoundRequest* request, VeltoEngine::Transform* parent, int32_t key, managed::String* name);
PooledSound* SoundBoard_PlayAttached(SoundBoard* self, VeltoEngine::AudioClip* clip, VeltoEngine::Transform* parent, int32_t key,
                                     managed::String* name, float volume, float pitch);
PooledSound* SoundBoard_PlayClips(SoundBoard* self, managed::Object* clips, VeltoEngine::Transform* parent, int32_t key, managed::String* name,
                                  float volume, float pitch);
PooledSound* SoundBoard_PlayRequestAt(SoundBoard* self, SoundRequest* request, VeltoEngine::Transform* parent, int32_t key, managed::String* name,
                                      float x, float y, float z);
PooledSound* SoundBoard_PlayClipAt(SoundBoard* self, VeltoEngine::AudioClip* clip, VeltoEngine::Transform* parent, int32_t key,
                                   managed::String* name, float x, float y, float z, float volume, float pitch);
PooledSound* SoundBoard_PlayClipsAt(SoundBoard* self, managed::Object* clips, VeltoEngine::Transform* parent, int32_t key, managed::String* name,
                                    float x, float y, float z, float volume, float pitch);
VeltoEngine::Coroutine* SoundBoard_PlayAtPosition(SoundBoard* self, VeltoEngine::AudioClip* clip, float x, float y, float z);
managed::Object* SoundBoard_ReleaseAfter(PooledSound* sound, float seconds);  // IEnumerator

// The class List<SoundPool> (the clip lists are NamedSoundList.h's List<AudioClip>).
managed::Class* SoundPoolListClass();

// The board's members of the game's service record.
void FillSoundServices(GameServices& services);

void DeclareSoundBoardClasses(managed::Image* image);
