/*
 * Runs the game's sound from one board object: music on one audio source, one-shots on a second,
 * and placed sounds on pooled objects. A placed sound moves from a pool's idle queue to the busy
 * entry with the same key when it is acquired, and ReturnToPool moves it back, so pool keys tie
 * the two sides together. Music goes from a named list to the playlist, and a watcher routine
 * draws the next track once the source falls silent. Volumes and pitches are plain fields that
 * Update copies to both sources. The last part exposes the board through a table of function
 * pointers and declares its classes to the managed runtime.
 */
#include "GameScripts/Effects/Sound/SoundBoard.h"

#include <string>
#include <vector>

#include "GameScripts/Effects/Sound/PooledSound.h"
#include "GameScripts/Effects/Sound/SoundLinks.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Play/Actors/NamedSoundList.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;

    // False for null and also for an engine object that has been destroyed while its pointer is
    // still held. That is why sounds, clips and parents are tested with this rather than against
    // nullptr.
    bool BoardAlive(ve::Object* object) { return ve::Object_op_Implicit(object); }

    // Ordinal equality; a null text equals nothing (not even another null), so a list or pool
    // without a name is never found by name.
    bool BoardNamesEqual(managed::String* a, managed::String* b)
    {
        if (a == nullptr || b == nullptr)
            return false;
        const int32_t length = managed::StringGetLength(a);
        // The lengths must match before the characters are compared, because the comparison reads
        // that many units from both texts.
        if (length != managed::StringGetLength(b))
            return false;
        return std::char_traits<char16_t>::compare(managed::StringGetChars(a), managed::StringGetChars(b), size_t(length)) == 0;
    }

    bool BoardNameEmpty(managed::String* name) { return name == nullptr || managed::StringGetLength(name) == 0; }

    std::string BoardText(managed::String* text)
    {
        // The UTF-8 buffer has to be given back with FreeText, so its contents are copied into a
        // std::string first.
        char* utf8 = managed::StringToUtf8(text);
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    }

    managed::ListObject* BoardNewList(managed::Class* klass) { return static_cast<managed::ListObject*>(managed::ObjectNew(klass)); }

    managed::Class* BoardListOf(managed::Class* element)
    {
        // Closes the generic List`1 over the element class, so the runtime sees a typed list such
        // as List<PooledSound>.
        return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
    }
    managed::Class* PooledSoundListClass() { return BoardListOf(managed::ClassOf<PooledSound>()); }
    managed::Class* NamedSoundListListClass() { return BoardListOf(managed::ClassOf<NamedSoundList>()); }

    // Compares pointers only and returns the first match or -1. Liveness plays no part, so a
    // destroyed sound that is still queued is found too.
    int32_t BoardQueueIndexOf(managed::ListObject* queue, PooledSound* sound)
    {
        managed::ListOf<PooledSound*> sounds(queue);
        for (int32_t i = 0; i < sounds.Count(); ++i)
        {
            if (sounds[i] == sound)
                return i;
        }
        return -1;
    }

    // Treats a null list as empty, so callers can ask for a count without a test of their own.
    int32_t BoardCount(managed::ListObject* list) { return list == nullptr ? 0 : managed::ListOf<managed::Object*>(list).Count(); }

    ve::GameObject* BoardObjectOf(ve::Component* component) { return ve::Component_get_gameObject(component); }

    // Never yields; the co_return alone makes this a routine, so callers start it with
    // StartCoroutine like any other and the switch needs no waiting time.
    managed::Iterator BoardFade(SoundBoard* self, ve::AudioClip* clip)
    {
        // The switch is immediate: the track changes at once and the music volume stays.
        ve::AudioSource_Stop(self->musicSource);
        ve::AudioSource_set_clip(self->musicSource, clip);
        ve::AudioSource_Play(self->musicSource, 0);
        co_return;
    }

    // Waits for the delay, then polls until the source stops playing, and then asks for the next
    // track. PlayNextTrack starts a new watcher for a track it draws from several, so each watcher
    // covers one track and then ends.
    managed::Iterator BoardWatch(SoundBoard* self, float delay)
    {
        co_yield ve::NewWaitForSeconds(delay);
        // Yields the board's one shared wait object on each poll, so polling creates no new wait
        // each time.
        while (BoardAlive(self->musicSource) && ve::AudioSource_get_isPlaying(self->musicSource))
            co_yield self->pollWait;
        // StopMusic clears musicActive before it stops the source. Without this test the silence
        // it causes would look like the end of a track and start the next one.
        if (self->musicActive)
            SoundBoard_PlayNextTrack(self);
    }

    // Counts down in frame time and releases the sound once the time is used up. The test comes
    // after the wait and before the subtraction: with 0.05 seconds and frames of 0.02, the
    // remainder goes 0.05, 0.03, 0.01, -0.01 and the release comes at the fourth frame end. With 0
    // seconds it comes at the first.
    managed::Iterator BoardReleaseAfter(PooledSound* sound, float seconds)
    {
        float remaining = seconds;
        for (;;)
        {
            co_yield ve::NewWaitForEndOfFrame();
            // The liveness test must stay first, since the active test reads the sound's object. A
            // sound that something else has switched off ends the wait early.
            if (!BoardAlive(sound) || !ve::GameObject_get_activeSelf(BoardObjectOf(sound)) || remaining <= 0.0f)
                break;
            remaining -= ve::Time_get_deltaTime();
        }
        // The loop also ends for a destroyed sound, which must not be released.
        if (BoardAlive(sound))
            PooledSound_Release(sound, false);
    }

    // The request takes the caller's list itself, not a copy, so later changes to that list show
    // in the request. Loop and maximum distance keep the defaults of a new request.
    SoundRequest* BoardRequestOf(managed::ListObject* clips, float volume, float pitch)
    {
        SoundRequest* request = NewSoundRequest();
        request->clips = clips;
        request->volume = volume;
        request->pitch = pitch;
        return request;
    }

    // Adds the clip to the list the new request already owns, so no list of the caller's is
    // involved. The clip is not checked here; a null one becomes an entry like any other.
    SoundRequest* BoardRequestOfClip(ve::AudioClip* clip, float volume, float pitch)
    {
        SoundRequest* request = NewSoundRequest();
        managed::ListOf<ve::AudioClip*>(request->clips).Add(clip);
        request->volume = volume;
        request->pitch = pitch;
        return request;
    }

    ve::Transform* BoardTransformOf(ve::Component* component) { return ve::Component_get_transform(component); }
}

// ---- SoundPool ----

managed::ListObject* SoundPool_GetQueue(SoundPool* self)
{
    // The queue is runtime state that is not serialized, so a pool loaded from data starts without
    // one. Creating it on first use means callers can use the result without a null test.
    ve::RequireReceiver(self);
    if (self->queue == nullptr)
        self->queue = BoardNewList(PooledSoundListClass());
    return self->queue;
}

// Builds both real pools and busy entries. TakeFromPool passes a null prefab and a count of 0,
// because a busy entry only records taken sounds and is never filled.
SoundPool* NewSoundPool(managed::String* name, int32_t key, ve::Transform* prefab, int32_t count)
{
    auto* pool = static_cast<SoundPool*>(managed::ObjectNew(managed::ClassOf<SoundPool>()));
    pool->name = name;
    pool->key = key;
    pool->prefab = prefab;
    pool->count = count;
    return pool;
}

// ---- SoundBoard: state ----

void SoundBoard_ctor(SoundBoard* self)
{
    self->musicActive = true;
    // Unlike the playlist, music lists and pools, the busy list has no getter that creates it on
    // demand. The pool methods read the field directly and depend on it being made here.
    self->busy = BoardNewList(SoundPoolListClass());
    self->fadeTime = SoundBoardDefaults::kFadeTime;
    self->musicVolume = 1.0f;
    self->musicPitch = 1.0f;
    self->effectsVolume = 1.0f;
    self->effectsPitch = 1.0f;
    // No list has been chosen yet. With 0 here, PlayMusic would take a first request for list 0 as
    // a repeat and ignore it.
    self->currentMusicIndex = -1;
    // One wait object made once and yielded again by every watcher between its polls.
    self->pollWait = ve::NewWaitForSeconds(SoundBoardDefaults::kPollSeconds);
    self->positionalPoolKey = SoundBoardDefaults::kPositionalPoolKey;
}

// Creates the list on first use, as the next two getters do, so a board without configured data
// behaves as if the list were empty.
managed::ListObject* SoundBoard_GetPlaylist(SoundBoard* self)
{
    ve::RequireReceiver(self);
    if (self->playlist == nullptr)
        self->playlist = BoardNewList(AudioClipListClass());
    return self->playlist;
}
managed::ListObject* SoundBoard_GetMusicLists(SoundBoard* self)
{
    ve::RequireReceiver(self);
    if (self->musicLists == nullptr)
        self->musicLists = BoardNewList(NamedSoundListListClass());
    return self->musicLists;
}
managed::ListObject* SoundBoard_GetPools(SoundBoard* self)
{
    ve::RequireReceiver(self);
    if (self->pools == nullptr)
        self->pools = BoardNewList(SoundPoolListClass());
    return self->pools;
}

void SoundBoard_Start(SoundBoard* self)
{
    // The locals start from the configured values and are written back only when saved volumes are
    // reported, so a failed lookup leaves the board's own settings in place.
    float music = self->musicVolume;
    float effects = self->effectsVolume;
    if (SoundBoardSavedVolumes(music, effects))
    {
        self->musicVolume = music;
        self->effectsVolume = effects;
    }
    // Fills the pools at start. Until then the idle queues are empty and AcquireSound has nothing
    // to hand out.
    SoundBoard_FillPools(self);
}

// Copies the fields to the sources every frame. Code that changes a volume or pitch therefore only
// writes the field and hears the change from the next update.
void SoundBoard_Update(SoundBoard* self) { SoundBoard_ApplyVolumes(self); }

void SoundBoard_OnDestroy(SoundBoard* self)
{
    // The engine stops a destroyed board's routines; the handle would otherwise keep the watcher's
    // record waiting for a collection through the registered instance, past the end of the run.
    self->musicRoutine = nullptr;
}

void SoundBoard_ApplyVolumes(SoundBoard* self)
{
    // Each source is checked separately, so a board with only one of them still keeps that one in
    // step.
    if (BoardAlive(self->musicSource))
    {
        ve::AudioSource_set_volume(self->musicSource, self->musicVolume);
        ve::AudioSource_set_pitch(self->musicSource, self->musicPitch);
    }
    if (BoardAlive(self->effectsSource))
    {
        ve::AudioSource_set_volume(self->effectsSource, self->effectsVolume);
        ve::AudioSource_set_pitch(self->effectsSource, self->effectsPitch);
    }
}

// ---- Music ----

int32_t SoundBoard_FindMusicList(SoundBoard* self, managed::String* name)
{
    managed::ListOf<NamedSoundList*> lists(SoundBoard_GetMusicLists(self));
    for (int32_t i = 0; i < lists.Count(); ++i)
    {
        if (lists[i] != nullptr && BoardNamesEqual(lists[i]->name, name))
            return i;
    }
    return -1;
}

// Looks up a list by name and plays it. An unknown name and a repeat of the last chosen index both
// change nothing, so callers may ask for the same music again without restarting it.
void SoundBoard_PlayMusic(SoundBoard* self, managed::String* name)
{
    const int32_t index = SoundBoard_FindMusicList(self, name);
    if (index == -1 || index == self->currentMusicIndex)
        return;
    // The index is stored before playback starts, so the next call with the same name returns
    // early even if this list turns out to be empty.
    self->currentMusicIndex = index;
    NamedSoundList* list = managed::ListOf<NamedSoundList*>(SoundBoard_GetMusicLists(self))[index];
    SoundBoard_PlayPlaylist(self, NamedSoundList_GetClips(list));
}

// Replaces the playlist and moves to a track from it at once. A null list is logged and leaves the
// current music alone, whereas an empty list silences it.
void SoundBoard_PlayPlaylist(SoundBoard* self, managed::Object* clips)
{
    ve::RequireReceiver(self);
    if (clips == nullptr)
    {
        LogTool_Log(SoundBoardText::kMissingPlaylist, 5, 12);
        return;
    }
    auto* list = static_cast<managed::ListObject*>(clips);
    // PlayNextTrack only logs when there are no clips, so the old track has to be cleared and
    // stopped here or it would play on.
    if (BoardCount(list) == 0)
    {
        ve::AudioSource_set_clip(self->musicSource, nullptr);
        ve::AudioSource_Stop(self->musicSource);
    }
    if (self->musicRoutine != nullptr)
    {
        // The old watcher must go before a new track starts. Left running, it would wait on the
        // same source beside the new one, and both would draw a next track at its end.
        ve::MonoBehaviour_StopCoroutine(self, self->musicRoutine);
        self->musicRoutine = nullptr;
    }
    // Keeps the caller's list itself, so clips added to it later take part in later draws.
    self->playlist = list;
    SoundBoard_PlayNextTrack(self);
}

// Picks what to play from the playlist. One clip loops on the source, several are drawn at random
// with a watcher to follow on, and none only logs. The same clip may be drawn twice running, since
// the last one is not remembered.
void SoundBoard_PlayNextTrack(SoundBoard* self)
{
    // Set before anything else because the watcher continues only while this is true; it undoes an
    // earlier StopMusic.
    self->musicActive = true;
    managed::ListOf<ve::AudioClip*> clips(SoundBoard_GetPlaylist(self));
    const int32_t count = clips.Count();
    // A single clip is looped by the source itself, so it never ends by itself and needs no
    // watcher.
    if (count == 1)
    {
        ve::AudioSource_set_clip(self->musicSource, clips[0]);
        ve::AudioSource_set_loop(self->musicSource, true);
        ve::AudioSource_Play(self->musicSource, 0);
        return;
    }
    if (count == 0)
    {
        LogTool_Log(SoundBoardText::kNoClip, 5, 12);
        return;
    }
    // The draw is used directly as an index and relies on the upper bound being left out: with 3
    // clips it gives 0, 1 or 2.
    const int32_t index = ve::Random_Range(0, count);
    ve::AudioClip* clip = clips[index];
    // A drawn entry that is null or destroyed is logged with its index, and neither a track nor a
    // watcher is started.
    if (!BoardAlive(clip))
    {
        LogTool_Log(SoundBoardText::kMissingClipAt + std::to_string(index), 5, 12);
        return;
    }
    // This is the usual path from a watcher, which calls only after the source has stopped. The
    // clip starts directly and the new watcher needs no delay.
    if (!ve::AudioSource_get_isPlaying(self->musicSource))
    {
        ve::AudioSource_set_clip(self->musicSource, clip);
        ve::AudioSource_set_loop(self->musicSource, false);
        ve::AudioSource_Play(self->musicSource, 0);
        self->musicRoutine = ve::MonoBehaviour_StartCoroutine(self, SoundBoard_WatchMusic(self, 0.0f));
        return;
    }
    // The source may still loop from a single-clip list or from PlayMusicClip. A looping source
    // never stops playing, so the watcher would wait forever unless this is turned off.
    ve::AudioSource_set_loop(self->musicSource, false);
    (void)ve::MonoBehaviour_StartCoroutine(self, SoundBoard_FadeToClip(self, clip));
    // The watcher makes its first check only after fadeTime, which leaves the switch time to
    // happen before the source is asked whether it plays.
    self->musicRoutine = ve::MonoBehaviour_StartCoroutine(self, SoundBoard_WatchMusic(self, self->fadeTime));
}

// Plays one clip in a loop outside the playlist. It neither changes the playlist nor starts a
// watcher, since a looping clip has no end to wait for.
void SoundBoard_PlayMusicClip(SoundBoard* self, ve::AudioClip* clip)
{
    ve::RequireReceiver(self);
    self->musicActive = true;
    if (ve::AudioSource_get_isPlaying(self->musicSource))
    {
        ve::AudioSource_set_loop(self->musicSource, true);
        (void)ve::MonoBehaviour_StartCoroutine(self, SoundBoard_FadeToClip(self, clip));
        return;
    }
    ve::AudioSource_set_clip(self->musicSource, clip);
    ve::AudioSource_set_loop(self->musicSource, true);
    ve::AudioSource_Play(self->musicSource, 0);
}

void SoundBoard_StopMusic(SoundBoard* self)
{
    ve::RequireReceiver(self);
    // Cleared before the source stops, so a waiting watcher that sees the silence ends instead of
    // starting another track.
    self->musicActive = false;
    ve::AudioSource_Stop(self->musicSource);
}

// The receiver is checked here, at the call, and not inside the routine. Get hands out the
// enumerator that StartCoroutine runs.
managed::Object* SoundBoard_FadeToClip(SoundBoard* self, ve::AudioClip* clip)
{
    ve::RequireReceiver(self);
    return BoardFade(self, clip).Get();
}

managed::Object* SoundBoard_WatchMusic(SoundBoard* self, float delay)
{
    ve::RequireReceiver(self);
    return BoardWatch(self, delay).Get();
}

// ---- The effects source ----

void SoundBoard_PlayOneShot(SoundBoard* self, ve::AudioClip* clip, float volumeScale)
{
    ve::RequireReceiver(self);
    ve::AudioSource_PlayOneShot(self->effectsSource, clip, volumeScale);
}

void SoundBoard_PlayRandom(SoundBoard* self, managed::Array* clips)
{
    ve::RequireReceiver(self);
    if (clips == nullptr)
    {
        LogTool_Log(SoundBoardText::kMissingClips, 5, 12);
        return;
    }
    // An empty array has no clip to draw.
    const int32_t length = int32_t(managed::ArrayGetLength(clips));
    // Must come before the draw: a range from 0 to 0 has no valid index to give.
    if (length == 0)
        return;
    ve::AudioClip* clip = clips->Elements<ve::AudioClip*>()[ve::Random_Range(0, length)];
    if (BoardAlive(clip))
        ve::AudioSource_PlayOneShot(self->effectsSource, clip, 1.0f);
}

// The same draw as PlayRandom, but for a List<AudioClip>. Null is logged, while an empty list or a
// dead clip is passed over silently.
void SoundBoard_PlayRandomFromList(SoundBoard* self, managed::Object* clips)
{
    ve::RequireReceiver(self);
    if (clips == nullptr)
    {
        LogTool_Log(SoundBoardText::kMissingClips, 5, 12);
        return;
    }
    managed::ListOf<ve::AudioClip*> list(clips);
    if (list.Count() == 0)
        return;
    ve::AudioClip* clip = list[ve::Random_Range(0, list.Count())];
    if (BoardAlive(clip))
        ve::AudioSource_PlayOneShot(self->effectsSource, clip, 1.0f);
}

void SoundBoard_StopEffects(SoundBoard* self)
{
    ve::RequireReceiver(self);
    ve::AudioSource_Stop(self->effectsSource);
}

// ---- Pools ----

int32_t SoundBoard_FindPoolByKey(int32_t key, managed::Object* pools)
{
    if (pools == nullptr)
        return -1;
    managed::ListOf<SoundPool*> list(pools);
    for (int32_t i = 0; i < list.Count(); ++i)
    {
        if (list[i] != nullptr && list[i]->key == key)
            return i;
    }
    return -1;
}

// Returns the first pool with this name or -1. A null name never matches, so it gives -1 even when
// some pool has no name.
int32_t SoundBoard_FindPoolByName(SoundBoard* self, managed::String* name)
{
    managed::ListOf<SoundPool*> list(SoundBoard_GetPools(self));
    for (int32_t i = 0; i < list.Count(); ++i)
    {
        if (list[i] != nullptr && BoardNamesEqual(list[i]->name, name))
            return i;
    }
    return -1;
}

// Moves the longest waiting sound from the idle queue to the busy entry with the pool's key.
// Sounds leave at the front and return at the end, so they are used in turn. An empty queue gives
// null, and activating the sound is left to AcquireSound.
PooledSound* SoundBoard_TakeFromPool(SoundBoard* self, SoundPool* pool)
{
    ve::RequireReceiver(self);
    managed::ListObject* queue = SoundPool_GetQueue(pool);
    managed::ListOf<PooledSound*> idle(queue);
    if (idle.Count() == 0)
        return nullptr;
    PooledSound* sound = idle[0];
    managed::ListRemoveAtRaw(queue, 0);
    const int32_t index = SoundBoard_FindPoolByKey(pool->key, self->busy);
    SoundPool* entry = nullptr;
    // The busy entry is made the first time a sound with this key is taken and found again by key
    // afterwards, so the busy list holds one entry per key and not one per sound.
    if (index == -1)
    {
        entry = NewSoundPool(pool->name, pool->key, nullptr, 0);
        managed::ListOf<SoundPool*>(self->busy).Add(entry);
    }
    else
    {
        entry = managed::ListOf<SoundPool*>(self->busy)[index];
    }
    managed::ListOf<PooledSound*>(SoundPool_GetQueue(entry)).Add(sound);
    return sound;
}

// Picks a pool, takes an idle sound from it and activates it. The key comes first, then the name,
// then the first pool: with key 3 and a name, the name is ignored, and with key -1 and no name,
// pool 0 is used. The result is null only when both the chosen pool and pool 0 have nothing idle.
PooledSound* SoundBoard_AcquireSound(SoundBoard* self, int32_t key, managed::String* name)
{
    managed::ListOf<SoundPool*> pools(SoundBoard_GetPools(self));
    const int32_t poolCount = pools.Count();
    SoundPool* chosen = nullptr;
    if (key != -1)
    {
        // Reading the field directly works here because the GetPools call above has already
        // created the list if it was missing.
        const int32_t index = SoundBoard_FindPoolByKey(key, self->pools);
        if (index >= 0 && index < poolCount)
            chosen = pools[index];
        else
            LogTool_Log(SoundBoardText::kPoolKeyNotFound + std::to_string(poolCount) + SoundBoardText::kPoolKeyIndex + std::to_string(index), 4, 12);
    }
    else if (!BoardNameEmpty(name))
    {
        const int32_t index = SoundBoard_FindPoolByName(self, name);
        if (index >= 0)
            chosen = pools[index];
    }
    else if (poolCount > 0)
    {
        chosen = pools[0];
    }

    PooledSound* sound = nullptr;
    if (chosen != nullptr && BoardCount(SoundPool_GetQueue(chosen)) > 0)
        sound = SoundBoard_TakeFromPool(self, chosen);
    // The first pool serves as the reserve when the chosen one is missing or empty. If pool B has
    // no idle sound and pool A is first, the caller gets one of A's sounds; it keeps A's key and
    // so goes back to A.
    if (sound == nullptr && poolCount > 0 && pools[0] != nullptr && BoardCount(SoundPool_GetQueue(pools[0])) > 0)
        sound = SoundBoard_TakeFromPool(self, pools[0]);
    if (sound == nullptr)
    {
        LogTool_Log(SoundBoardText::kNoSound, 5, 12);
        return nullptr;
    }
    // Idle sounds are kept inactive, so the object must be switched on before the caller plays
    // anything on it.
    ve::GameObject_SetActive(BoardObjectOf(sound), true);
    return sound;
}

// Switches the sound off and moves it from its busy entry back to the idle queue of the pool with
// its key. A sound not recorded as taken is only switched off. With keepInBusy it is put in the
// idle queue but also stays in the busy one, for a caller such as StopAll that clears that queue
// itself.
void SoundBoard_ReturnToPool(SoundBoard* self, PooledSound* sound, bool keepInBusy)
{
    ve::RequireReceiver(self);
    ve::GameObject_SetActive(BoardObjectOf(sound), false);
    managed::ListOf<SoundPool*> busy(self->busy);
    SoundPool* entry = nullptr;
    for (int32_t i = 0; i < busy.Count() && entry == nullptr; ++i)
    {
        if (busy[i] != nullptr && busy[i]->key == sound->poolKey)
            entry = busy[i];
    }
    // No sound with this key has ever been taken, so there is no record to undo.
    if (entry == nullptr)
        return;
    managed::ListObject* taken = SoundPool_GetQueue(entry);
    const int32_t at = BoardQueueIndexOf(taken, sound);
    if (at < 0)
        return;
    if (!keepInBusy)
        managed::ListRemoveAtRaw(taken, at);
    // The first pool with the key counts as home, so pools need distinct keys for each sound to
    // return to its own.
    const int32_t home = SoundBoard_FindPoolByKey(sound->poolKey, self->pools);
    if (home < 0)
        return;
    managed::ListObject* idle = SoundPool_GetQueue(managed::ListOf<SoundPool*>(self->pools)[home]);
    // A sound kept in the busy queue can come through here a second time. Without this test it
    // would be queued twice and could be lent to two callers at once.
    if (BoardQueueIndexOf(idle, sound) < 0)
        managed::ListOf<PooledSound*>(idle).Add(sound);
}

// Works in two passes. The first releases the taken sounds and empties the busy queues; the second
// stops and releases what lies in the pools' idle queues, including sounds the first pass has just
// put there. Music and the effects source are not touched.
void SoundBoard_StopAll(SoundBoard* self)
{
    ve::RequireReceiver(self);
    // Snapshots: a release may touch the lists being walked.
    std::vector<SoundPool*> entries;
    {
        managed::ListOf<SoundPool*> busy(self->busy);
        for (int32_t i = 0; i < busy.Count(); ++i)
            entries.push_back(busy[i]);
    }
    for (SoundPool* entry : entries)
    {
        if (entry == nullptr)
            continue;
        managed::ListObject* taken = SoundPool_GetQueue(entry);
        std::vector<PooledSound*> sounds;
        managed::ListOf<PooledSound*> list(taken);
        for (int32_t i = 0; i < list.Count(); ++i)
            sounds.push_back(list[i]);
        for (PooledSound* sound : sounds)
        {
            // Releasing with keepInBusy leaves the taken queue unchanged during the loop; the
            // clear after it then drops all entries in one step, destroyed sounds included.
            if (BoardAlive(sound))
                PooledSound_Release(sound, true);
        }
        managed::ListClearRaw(taken);
    }
    std::vector<SoundPool*> pools;
    {
        managed::ListOf<SoundPool*> list(SoundBoard_GetPools(self));
        for (int32_t i = 0; i < list.Count(); ++i)
            pools.push_back(list[i]);
    }
    for (SoundPool* pool : pools)
    {
        if (pool == nullptr)
            continue;
        std::vector<PooledSound*> sounds;
        managed::ListOf<PooledSound*> list(SoundPool_GetQueue(pool));
        for (int32_t i = 0; i < list.Count(); ++i)
            sounds.push_back(list[i]);
        for (PooledSound* sound : sounds)
        {
            if (!BoardAlive(sound))
                continue;
            PooledSound_Stop(sound);
            PooledSound_Release(sound, true);
        }
    }
}

// Destroys the idle sounds of one pool, chosen by its position in the list and not by its key.
// Sounds that are currently taken are not in this queue and stay alive, and the pool itself
// remains and can be filled again.
void SoundBoard_ClearPool(SoundBoard* self, int32_t index)
{
    managed::ListOf<SoundPool*> pools(SoundBoard_GetPools(self));
    if (index < 0 || index >= pools.Count())
        managed::RaiseByName("System", "ArgumentOutOfRangeException", "no pool at that index");
    managed::ListObject* queue = SoundPool_GetQueue(pools[index]);
    managed::ListOf<PooledSound*> sounds(queue);
    for (int32_t i = 0; i < sounds.Count(); ++i)
    {
        if (BoardAlive(sounds[i]))
            ve::Object_DestroyImmediate(BoardObjectOf(sounds[i]));
    }
    // The queue still holds pointers to the destroyed sounds. It must be emptied, or TakeFromPool
    // would hand them out.
    managed::ListClearRaw(queue);
}

void SoundBoard_FillPools(SoundBoard* self)
{
    managed::ListOf<SoundPool*> pools(SoundBoard_GetPools(self));
    for (int32_t i = 0; i < pools.Count(); ++i)
        SoundBoard_FillPool(self, pools[i]);
}

// Makes count instances of the prefab as children of the board and queues them inactive. It adds
// to what is there: a pool with count 3 filled twice has 6 idle sounds. A count of 0 or less makes
// none.
void SoundBoard_FillPool(SoundBoard* self, SoundPool* pool)
{
    ve::RequireReceiver(self);
    ve::RequireReceiver(pool);
    ve::Transform* own = BoardTransformOf(self);
    for (int32_t i = 0; i < pool->count; ++i)
    {
        auto* instance = static_cast<ve::Transform*>(
            ve::Object_Instantiate(pool->prefab, ve::Transform_get_position(own), ve::Transform_get_rotation(own)));
        ve::Transform_SetParent(instance, own);
        const std::string number = std::to_string(ve::Random_Range(0, SoundBoardDefaults::kInstanceNumberEnd));
        // Appends a random number to the instance's name, which helps to tell copies apart. Two
        // copies can still draw the same number, so the name is no key.
        ve::Object_set_name(instance, managed::StringNew((BoardText(ve::Object_get_name(instance)) + number).c_str()));
        ve::GameObject* object = BoardObjectOf(instance);
        PooledSound* sound = ve::GameObject_GetComponent<PooledSound>(object);
        // The instance just made is of no use without the component and is destroyed again. The
        // loop ends as well, because each further copy would come from the same prefab.
        if (!BoardAlive(sound))
        {
            LogTool_Log(SoundBoardText::kPrefabWithoutSound + BoardText(ve::Object_get_name(pool->prefab)), 4, 12);
            ve::Object_DestroyImmediate(object);
            return;
        }
        // The sound must know its pool's key before it is ever lent out, since ReturnToPool finds
        // both the busy entry and the home pool by it.
        PooledSound_SetPool(sound, pool->key, pool->name);
        managed::ListOf<PooledSound*>(SoundPool_GetQueue(pool)).Add(sound);
        ve::GameObject_SetActive(object, false);
    }
}

// ---- Placed sounds ----

PooledSound* SoundBoard_PlayRequest(SoundBoard* self, SoundRequest* request, ve::Transform* parent, int32_t key, managed::String* name)
{
    // The sound is taken before the parent is checked, which is why the failure path below has to
    // give it back.
    PooledSound* sound = SoundBoard_AcquireSound(self, key, name);
    if (BoardAlive(sound) && BoardAlive(parent))
    {
        PooledSound_Play(sound, request);
        ve::Transform* own = BoardTransformOf(sound);
        // Places the sound at the parent's current position before the follow link is set up.
        ve::Transform_set_position(own, ve::Transform_get_position(parent));
        SoundFollowAttached(BoardObjectOf(sound), parent, own);
        ve::GameObject_SetActive(BoardObjectOf(sound), true);
        return sound;
    }
    if (!BoardAlive(parent))
        LogTool_LogPlain(SoundBoardText::kMissingParent);
    // A sound taken for a parent that is gone goes back at once rather than idling in the busy
    // registry until the next StopAll.
    if (BoardAlive(sound))
        PooledSound_Release(sound, false);
    managed::ListOf<SoundPool*> pools(SoundBoard_GetPools(self));
    // Pool 0 is the last one AcquireSound tries, so its idle count shows whether the pools have
    // run dry. With no pools or a null first entry it is 0.
    const int32_t idle = pools.Count() > 0 && pools[0] != nullptr ? BoardCount(SoundPool_GetQueue(pools[0])) : 0;
    LogTool_Log(SoundBoardText::kIdleInFirstPool + std::to_string(idle), 4, 12);
    return nullptr;
}

PooledSound* SoundBoard_PlayAttached(SoundBoard* self, ve::AudioClip* clip, ve::Transform* parent, int32_t key, managed::String* name,
                                     float volume, float pitch)
{
    return SoundBoard_PlayRequest(self, BoardRequestOfClip(clip, volume, pitch), parent, key, name);
}

PooledSound* SoundBoard_PlayClips(SoundBoard* self, managed::Object* clips, ve::Transform* parent, int32_t key, managed::String* name,
                                  float volume, float pitch)
{
    // The clips are cast without a check, so the object must really be a List<AudioClip>.
    return SoundBoard_PlayRequest(self, BoardRequestOf(static_cast<managed::ListObject*>(clips), volume, pitch), parent, key, name);
}

// Plays at a fixed starting point instead of at the parent. The parent is passed on to the follow
// link untested, so unlike PlayRequest a missing parent does not make this give up the sound.
PooledSound* SoundBoard_PlayRequestAt(SoundBoard* self, SoundRequest* request, ve::Transform* parent, int32_t key, managed::String* name,
                                      float x, float y, float z)
{
    PooledSound* sound = SoundBoard_AcquireSound(self, key, name);
    if (!BoardAlive(sound))
        return nullptr;
    PooledSound_Play(sound, request);
    ve::Transform* own = BoardTransformOf(sound);
    ve::Transform_set_position(own, ve::Vector3{x, y, z});
    SoundFollowAtPoint(BoardObjectOf(sound), parent, own);
    return sound;
}

PooledSound* SoundBoard_PlayClipAt(SoundBoard* self, ve::AudioClip* clip, ve::Transform* parent, int32_t key, managed::String* name, float x,
                                   float y, float z, float volume, float pitch)
{
    return SoundBoard_PlayRequestAt(self, BoardRequestOfClip(clip, volume, pitch), parent, key, name, x, y, z);
}

PooledSound* SoundBoard_PlayClipsAt(SoundBoard* self, managed::Object* clips, ve::Transform* parent, int32_t key, managed::String* name,
                                    float x, float y, float z, float volume, float pitch)
{
    return SoundBoard_PlayRequestAt(self, BoardRequestOf(static_cast<managed::ListObject*>(clips), volume, pitch), parent, key, name, x, y, z);
}

// Plays a clip once at a point and returns the sound to its pool by itself when the clip's length
// has passed. The caller gets the handle of the releasing routine and not the sound, or null when
// nothing was idle.
ve::Coroutine* SoundBoard_PlayAtPosition(SoundBoard* self, ve::AudioClip* clip, float x, float y, float z)
{
    // With no name given, the configured key alone decides; a key of -1 would mean the first pool.
    PooledSound* sound = SoundBoard_AcquireSound(self, self->positionalPoolKey, nullptr);
    if (!BoardAlive(sound))
    {
        LogTool_Log(SoundBoardText::kNoPositionalSound + std::to_string(self->positionalPoolKey), 5, 12);
        return nullptr;
    }
    ve::Transform_set_position(BoardTransformOf(sound), ve::Vector3{x, y, z});
    // Tested here as well so that the text is not put together when logging is off.
    if (LogTool::enabled)
        LogTool_Log(std::string(SoundBoardText::kPlayAtPosition) + "(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + ")",
                    2, 12);
    PooledSound_PlayClip(sound, clip, 1.0f);
    // A missing clip counts as 0 seconds long, so its sound is released at the first frame end
    // instead of staying taken.
    const float length = BoardAlive(clip) ? ve::AudioClip_get_length(clip) : 0.0f;
    // The routine is started on the board and not on the sound, so it does not depend on the
    // sound's own object staying active.
    return ve::MonoBehaviour_StartCoroutine(self, SoundBoard_ReleaseAfter(sound, length));
}

managed::Object* SoundBoard_ReleaseAfter(PooledSound* sound, float seconds) { return BoardReleaseAfter(sound, seconds).Get(); }

// ---- The service record ----

namespace
{
    // The registered board when it is alive, else null: each member then does nothing.
    SoundBoard* BoardLive()
    {
        SoundBoard* board = SoundBoard::GetInstance();
        return BoardAlive(board) ? board : nullptr;
    }
    // An unchecked downcast: the service table names sounds only by their base class, so callers
    // must pass back what the board gave them.
    PooledSound* BoardSoundOf(ve::MonoBehaviour* sound) { return static_cast<PooledSound*>(sound); }

    void BoardServiceStopAll()
    {
        if (SoundBoard* board = BoardLive())
            SoundBoard_StopAll(board);
    }
    void BoardServicePlayMusic(managed::String* track)
    {
        if (SoundBoard* board = BoardLive())
            SoundBoard_PlayMusic(board, track);
    }
    void BoardServicePlayOneShot(ve::AudioClip* clip, float volumeScale)
    {
        if (SoundBoard* board = BoardLive())
            SoundBoard_PlayOneShot(board, clip, volumeScale);
    }
    void BoardServicePlayRandom(managed::Array* clips)
    {
        if (SoundBoard* board = BoardLive())
            SoundBoard_PlayRandom(board, clips);
    }
    // Returns the sound as its base class, so users of the table need not know the pooled type.
    // Null means either no live board or no sound to lend.
    ve::MonoBehaviour* BoardServicePlayAttached(ve::AudioClip* clip, ve::Transform* parent, int32_t key, managed::String* name, float volume, float pitch)
    {
        SoundBoard* board = BoardLive();
        return board != nullptr ? SoundBoard_PlayAttached(board, clip, parent, key, name, volume, pitch) : nullptr;
    }
    ve::MonoBehaviour* BoardServicePlayRequest(managed::Object* request, ve::Transform* parent, int32_t key, managed::String* name)
    {
        SoundBoard* board = BoardLive();
        return board != nullptr ? SoundBoard_PlayRequest(board, static_cast<SoundRequest*>(request), parent, key, name) : nullptr;
    }
    void BoardServicePlayAtPosition(ve::AudioClip* clip, const ve::Vector3& position)
    {
        // The routine's handle is dropped, since the release needs nothing more from the caller.
        if (SoundBoard* board = BoardLive())
            (void)SoundBoard_PlayAtPosition(board, clip, position.x, position.y, position.z);
    }
    ve::MonoBehaviour* BoardServiceAcquireSound(int32_t key, managed::String* name)
    {
        SoundBoard* board = BoardLive();
        return board != nullptr ? SoundBoard_AcquireSound(board, key, name) : nullptr;
    }
    // Gives 0 when no board is alive, which a caller cannot tell from a volume that is really 0.
    // The other three getters do the same.
    float BoardServiceGetMusicVolume() { return BoardLive() != nullptr ? BoardLive()->musicVolume : 0.0f; }
    void BoardServiceSetMusicVolume(float value)
    {
        // Only the field is written; the board's next Update passes it to the source. Without a
        // live board the value is dropped and not kept for later.
        if (SoundBoard* board = BoardLive())
            board->musicVolume = value;
    }
    float BoardServiceGetEffectsVolume() { return BoardLive() != nullptr ? BoardLive()->effectsVolume : 0.0f; }
    void BoardServiceSetEffectsVolume(float value)
    {
        if (SoundBoard* board = BoardLive())
            board->effectsVolume = value;
    }
    float BoardServiceGetMusicPitch() { return BoardLive() != nullptr ? BoardLive()->musicPitch : 0.0f; }
    void BoardServiceSetMusicPitch(float value)
    {
        if (SoundBoard* board = BoardLive())
            board->musicPitch = value;
    }
    float BoardServiceGetEffectsPitch() { return BoardLive() != nullptr ? BoardLive()->effectsPitch : 0.0f; }
    void BoardServiceSetEffectsPitch(float value)
    {
        if (SoundBoard* board = BoardLive())
            board->effectsPitch = value;
    }
    // Requests and the calls on a sound below need no live board; they work on the object they are
    // given.
    managed::Object* BoardServiceNewRequest() { return NewSoundRequest(); }
    void BoardServiceSoundPlay(ve::MonoBehaviour* sound, managed::Object* request) { PooledSound_Play(BoardSoundOf(sound), static_cast<SoundRequest*>(request)); }
    void BoardServiceSoundPlayClip(ve::MonoBehaviour* sound, ve::AudioClip* clip, float volumeScale) { PooledSound_PlayClip(BoardSoundOf(sound), clip, volumeScale); }
    void BoardServiceSoundPlayVaried(ve::MonoBehaviour* sound, ve::AudioClip* clip) { PooledSound_PlayVaried(BoardSoundOf(sound), clip); }
    void BoardServiceSoundStop(ve::MonoBehaviour* sound) { PooledSound_Stop(BoardSoundOf(sound)); }
    void BoardServiceSoundStopNow(ve::MonoBehaviour* sound) { PooledSound_StopNow(BoardSoundOf(sound)); }
    void BoardServiceSoundRelease(ve::MonoBehaviour* sound, bool keepInBusy) { PooledSound_Release(BoardSoundOf(sound), keepInBusy); }
    managed::Object* BoardServiceSoundGetRequest(ve::MonoBehaviour* sound) { return PooledSound_GetRequest(BoardSoundOf(sound)); }
}

// Stores only function addresses. The board functions look up the registered instance at each
// call, so the table can be filled before a board exists and stays valid when it is replaced.
void FillSoundServices(GameServices& services)
{
    services.soundBoardStopAll = &BoardServiceStopAll;
    services.soundBoardPlayMusic = &BoardServicePlayMusic;
    services.soundBoardPlayOneShot = &BoardServicePlayOneShot;
    services.soundBoardPlayRandom = &BoardServicePlayRandom;
    services.soundBoardPlayAttached = &BoardServicePlayAttached;
    services.soundBoardPlayRequest = &BoardServicePlayRequest;
    services.soundBoardPlayAtPosition = &BoardServicePlayAtPosition;
    services.soundBoardAcquireSound = &BoardServiceAcquireSound;
    services.getSoundBoardMusicVolume = &BoardServiceGetMusicVolume;
    services.setSoundBoardMusicVolume = &BoardServiceSetMusicVolume;
    services.getSoundBoardEffectsVolume = &BoardServiceGetEffectsVolume;
    services.setSoundBoardEffectsVolume = &BoardServiceSetEffectsVolume;
    services.getSoundBoardMusicPitch = &BoardServiceGetMusicPitch;
    services.setSoundBoardMusicPitch = &BoardServiceSetMusicPitch;
    services.getSoundBoardEffectsPitch = &BoardServiceGetEffectsPitch;
    services.setSoundBoardEffectsPitch = &BoardServiceSetEffectsPitch;
    services.newSoundRequest = &BoardServiceNewRequest;
    services.pooledSoundPlay = &BoardServiceSoundPlay;
    services.pooledSoundPlayClip = &BoardServiceSoundPlayClip;
    services.pooledSoundPlayVaried = &BoardServiceSoundPlayVaried;
    services.pooledSoundStop = &BoardServiceSoundStop;
    services.pooledSoundStopNow = &BoardServiceSoundStopNow;
    services.pooledSoundRelease = &BoardServiceSoundRelease;
    services.pooledSoundGetRequest = &BoardServiceSoundGetRequest;
}

// ---- Classes ----

namespace
{
    // The managed forms of the list getters (the metadata takes a list result as an object).
    managed::Object* BoardPoolQueueThunk(SoundPool* self) { return SoundPool_GetQueue(self); }
    managed::Object* BoardPlaylistThunk(SoundBoard* self) { return SoundBoard_GetPlaylist(self); }
    managed::Object* BoardMusicListsThunk(SoundBoard* self) { return SoundBoard_GetMusicLists(self); }
    managed::Object* BoardPoolsThunk(SoundBoard* self) { return SoundBoard_GetPools(self); }
}

managed::Class* SoundPoolListClass() { return BoardListOf(managed::ClassOf<SoundPool>()); }

void DeclareSoundBoardClasses(managed::Image* image)
{
    using namespace managed;
    // For fields that exist only while the game runs: private and left out of serialization. They
    // start from the constructor or a creating getter and never from saved data.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");

    auto pool = DeclareClass<SoundPool>(image, "", "SoundPool", nullptr, kClassPublic | kClassSerializable);
    pool.Field("name", &SoundPool::name);
    pool.Field("key", &SoundPool::key);
    pool.Field("prefab", &SoundPool::prefab);
    pool.Field("count", &SoundPool::count);
    // The C++ field is a plain ListObject, which does not show its element type. FieldOf supplies
    // the closed list class, as for the other list fields.
    pool.FieldOf("queue", &SoundPool::queue, TypeRef{PooledSoundListClass()}, kState);
    pool.InstanceMethod<&BoardPoolQueueThunk>("GetQueue").Returns(PooledSoundListClass());

    const TypeRef pools{SoundPoolListClass()};
    const TypeRef clips{AudioClipListClass()};
    auto board = DeclareClass<SoundBoard>(image, "", "SoundBoard", ClassOf<ve::MonoBehaviour>());
    DeclareSingletonMembers(board);
    board.Field("musicSource", &SoundBoard::musicSource);
    board.Field("effectsSource", &SoundBoard::effectsSource);
    board.Field("musicActive", &SoundBoard::musicActive, kState);
    board.FieldOf("playlist", &SoundBoard::playlist, clips);
    board.FieldOf("musicLists", &SoundBoard::musicLists, TypeRef{NamedSoundListListClass()});
    board.FieldOf("pools", &SoundBoard::pools, pools);
    board.FieldOf("busy", &SoundBoard::busy, pools, kState);
    board.Field("musicRoutine", &SoundBoard::musicRoutine, kState);
    board.Field("fadeTime", &SoundBoard::fadeTime);
    board.Field("musicVolume", &SoundBoard::musicVolume);
    board.Field("musicPitch", &SoundBoard::musicPitch);
    board.Field("effectsVolume", &SoundBoard::effectsVolume);
    board.Field("effectsPitch", &SoundBoard::effectsPitch);
    board.Field("currentMusicIndex", &SoundBoard::currentMusicIndex, kState);
    board.FieldOf("pollWait", &SoundBoard::pollWait, TypeRef{GetCoreClass("System", "Object")}, kState);
    board.Field("positionalPoolKey", &SoundBoard::positionalPoolKey);

    board.InstanceMethod<&SoundBoard_ctor>(".ctor");
    board.InstanceMethod<&SoundBoard_Start>("Start", kMethodPrivate);
    board.InstanceMethod<&SoundBoard_Update>("Update", kMethodPrivate);
    board.InstanceMethod<&SoundBoard_OnDestroy>("OnDestroy", kMethodPrivate);
    board.InstanceMethod<&SoundBoard_ApplyVolumes>("ApplyVolumes");
    board.InstanceMethod<&BoardPlaylistThunk>("GetPlaylist").Returns(clips.klass);
    board.InstanceMethod<&BoardMusicListsThunk>("GetMusicLists").Returns(NamedSoundListListClass());
    board.InstanceMethod<&BoardPoolsThunk>("GetPools").Returns(pools.klass);
    board.InstanceMethod<&SoundBoard_PlayMusic>("PlayMusic");
    // Parameter numbers leave out the receiver, so 0 is the clips argument although it comes
    // second in the C++ function. The override is needed because C++ declares it only as an
    // object.
    board.InstanceMethod<&SoundBoard_PlayPlaylist>("PlayPlaylist").Param(0, clips.klass);
    board.InstanceMethod<&SoundBoard_PlayNextTrack>("PlayNextTrack");
    board.InstanceMethod<&SoundBoard_PlayMusicClip>("PlayMusicClip");
    board.InstanceMethod<&SoundBoard_StopMusic>("StopMusic");
    board.InstanceMethod<&SoundBoard_FindMusicList>("FindMusicList");
    board.InstanceMethod<&SoundBoard_FadeToClip>("FadeToClip").Returns(enumerator);
    board.InstanceMethod<&SoundBoard_WatchMusic>("WatchMusic").Returns(enumerator);
    board.InstanceMethod<&SoundBoard_PlayOneShot>("PlayOneShot");
    board.InstanceMethod<&SoundBoard_PlayRandom>("PlayRandom").Param(0, ArrayOf(ClassOf<ve::AudioClip>()));
    board.InstanceMethod<&SoundBoard_PlayRandomFromList>("PlayRandomFromList").Param(0, clips.klass);
    board.InstanceMethod<&SoundBoard_StopEffects>("StopEffects");
    board.InstanceMethod<&SoundBoard_AcquireSound>("AcquireSound");
    board.InstanceMethod<&SoundBoard_TakeFromPool>("TakeFromPool");
    board.InstanceMethod<&SoundBoard_ReturnToPool>("ReturnToPool");
    board.InstanceMethod<&SoundBoard_StopAll>("StopAll");
    board.InstanceMethod<&SoundBoard_ClearPool>("ClearPool");
    // Takes no board as its first argument and is therefore declared with Method, not
    // InstanceMethod. Here the list really is parameter 1, after the key. ReleaseAfter is declared
    // the same way.
    board.Method<&SoundBoard_FindPoolByKey>("FindPoolByKey").Param(1, pools.klass);
    board.InstanceMethod<&SoundBoard_FindPoolByName>("FindPoolByName");
    board.InstanceMethod<&SoundBoard_FillPools>("FillPools");
    board.InstanceMethod<&SoundBoard_FillPool>("FillPool");
    board.InstanceMethod<&SoundBoard_PlayRequest>("PlayRequest");
    board.InstanceMethod<&SoundBoard_PlayAttached>("PlayAttached");
    board.InstanceMethod<&SoundBoard_PlayClips>("PlayClips").Param(0, clips.klass);
    board.InstanceMethod<&SoundBoard_PlayRequestAt>("PlayRequestAt");
    board.InstanceMethod<&SoundBoard_PlayClipAt>("PlayClipAt");
    board.InstanceMethod<&SoundBoard_PlayClipsAt>("PlayClipsAt").Param(0, clips.klass);
    board.InstanceMethod<&SoundBoard_PlayAtPosition>("PlayAtPosition");
    board.Method<&SoundBoard_ReleaseAfter>("ReleaseAfter").Returns(enumerator);
}
