/*
 * Plays audio clips through one source per sound: each sound holds a request with the clips,
 * volume, pitch, loop and distance it should use. Play stores the request and, when it does not
 * loop, starts a coroutine that keeps drawing further clips until the sound is no longer marked
 * playing. Every update writes the request's values, scaled by the board's, onto the source, so a
 * change to either is heard while a clip runs. Stop switches the sound's object off, while Release
 * drops the request and hands the sound back to the board's pool. A small keyboard-driven tester
 * exercises the board, and the last function registers the classes with the managed runtime.
 */
#include "GameScripts/Effects/Sound/PooledSound.h"

#include <string>

#include "GameScripts/Effects/Sound/SoundBoard.h"
#include "GameScripts/Effects/Sound/SoundLinks.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Play/Actors/NamedSoundList.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;

    // The engine's own conversion to bool is false for null and also for an object that has been
    // destroyed while a reference to it remains. A plain null test would miss the second case.
    bool SoundAlive(ve::Object* object) { return ve::Object_op_Implicit(object); }

    ve::GameObject* SoundObjectOf(ve::Component* component) { return ve::Component_get_gameObject(component); }

    // Stop leaves the object inactive, and an inactive object can neither sound nor start a
    // coroutine, so the play paths come through here first. The object's own flag is tested, not
    // that of its parents.
    void SoundActivate(ve::Component* component)
    {
        ve::GameObject* object = SoundObjectOf(component);
        if (!ve::GameObject_get_activeSelf(object))
            ve::GameObject_SetActive(object, true);
    }

    // A new volume and pitch around 1, by the sound's two spreads.
    void SoundDrawVariation(PooledSound* self)
    {
        // The draw goes into the request rather than the source, because ApplySettings would
        // overwrite the source from the request on the next update. With a spread of 0.1 the value
        // lands between 0.9 and 1.1. A request shared with a caller is changed for that caller
        // too.
        SoundRequest* request = PooledSound_GetRequest(self);
        request->pitch = 1.0f + ve::Random_Range(-self->pitchVariation, self->pitchVariation);
        request->volume = 1.0f + ve::Random_Range(-self->volumeVariation, self->volumeVariation);
    }

    // SoundReplay does not clear the handle when it ends by itself, so a kept handle may name a
    // loop that has already finished. Clearing it here means the same routine is not stopped
    // twice.
    void SoundStopReplay(PooledSound* self)
    {
        if (self->replayRoutine == nullptr)
            return;
        ve::MonoBehaviour_StopCoroutine(self, self->replayRoutine);
        self->replayRoutine = nullptr;
    }

    // Plays drawn clips of the request back to back while the sound is marked playing. One loop
    // with one kept handle, so a new play or a stop ends it rather than leaving a second watcher.
    managed::Iterator SoundReplay(PooledSound* self)
    {
        for (;;)
        {
            while (ve::AudioSource_get_isPlaying(self->source))
                co_yield ve::NewWaitForEndOfFrame();
            // StopNow and Release silence the source without stopping this coroutine. The cleared
            // flag is what tells it that the silence was wanted and not just the end of a clip.
            if (!self->playing)
                co_return;
            // Read again for each clip, so a request swapped in by SetRequest takes effect at the
            // next draw.
            SoundRequest* request = self->request;
            managed::ListObject* clips = request != nullptr ? request->clips : nullptr;
            const int32_t count = clips != nullptr ? managed::ListOf<ve::AudioClip*>(clips).Count() : 0;
            const int32_t index = ve::Random_Range(0, count);
            if (clips == nullptr)
            {
                LogTool_Log(PooledSoundText::kReplayMissingList, 5, 12);
                co_return;
            }
            // The comparison guards the empty list: with a count of 0 no index passes, and the
            // list is not read.
            ve::AudioClip* clip = index < count ? managed::ListOf<ve::AudioClip*>(clips)[index] : nullptr;
            if (!SoundAlive(clip))
                LogTool_Log(PooledSoundText::kReplayMissingClip + std::to_string(index), 5, 12);
            ve::AudioSource_set_clip(self->source, clip);
            ve::AudioSource_Play(self->source, 0);
            // A looping source does not fall silent by itself, so there would be no end of clip
            // left to wait for.
            if (ve::AudioSource_get_loop(self->source))
                co_return;
            co_yield ve::NewWaitForEndOfFrame();
        }
    }

    managed::Iterator SoundTesterDrive(SoundTester* self)
    {
        for (;;)
        {
            co_yield ve::NewWaitForEndOfFrame();
            ve::Transform* own = ve::Component_get_transform(self);
            // Scaling by the frame time makes the speed a distance per second whatever the frame
            // rate: at 0.02 seconds a frame, each step is a fiftieth of it.
            ve::Transform_Translate(own, ve::Vector3_op_Multiply(ve::Transform_get_forward(own), ve::Time_get_deltaTime() * PooledSoundDefaults::kTesterSpeed));
        }
    }

    managed::Iterator SoundTesterHold()
    {
        co_yield ve::NewWaitForSeconds(15.0f);
        co_yield ve::NewWaitForSeconds(15.0f);
    }

    // Shared by the second press of the space key, OnDisable and OnDestroy. The flag is cleared
    // even when the sound is already gone, so that the next press starts a new one.
    void SoundTesterRelease(SoundTester* self)
    {
        if (SoundAlive(self->currentSound))
            PooledSound_Release(self->currentSound, false);
        // Forgotten once given back: a later disable or destroy must not release it again.
        self->currentSound = nullptr;
        self->playing = false;
    }
}

// ---- SoundRequest ----

void SoundRequest_ctor(SoundRequest* self)
{
    // A marker for "not set": Play passes on only distances above 0, so the source keeps its own.
    self->maxDistance = -1.0f;
    self->volume = 1.0f;
    self->pitch = 1.0f;
    self->loop = false;
    self->clips = static_cast<managed::ListObject*>(managed::ObjectNew(AudioClipListClass()));
}

SoundRequest* NewSoundRequest()
{
    auto* request = static_cast<SoundRequest*>(managed::ObjectNew(managed::ClassOf<SoundRequest>()));
    SoundRequest_ctor(request);
    return request;
}

// ---- PooledSound ----

void PooledSound_ctor(PooledSound* self)
{
    self->volumeVariation = PooledSoundDefaults::kVolumeVariation;
    self->pitchVariation = PooledSoundDefaults::kPitchVariation;
}

void PooledSound_SetPool(PooledSound* self, int32_t key, managed::String* name)
{
    ve::RequireReceiver(self);
    self->poolKey = key;
    self->poolName = name;
}

SoundRequest* PooledSound_GetRequest(PooledSound* self)
{
    // Creates the request on first need, so callers can use the result without a null test. After
    // Release this gives a fresh one with volume and pitch 1 and no loop.
    ve::RequireReceiver(self);
    if (self->request == nullptr)
        self->request = NewSoundRequest();
    return self->request;
}

// Keeps the caller's object itself, so later edits to it reach the source through ApplySettings.
// Null is accepted, and the next GetRequest replaces it with a default one.
void PooledSound_SetRequest(PooledSound* self, SoundRequest* request)
{
    ve::RequireReceiver(self);
    self->request = request;
}

// Runs each frame so that board volume and pitch changes reach clips that are already sounding.
void PooledSound_Update(PooledSound* self) { PooledSound_ApplySettings(self); }

void PooledSound_OnDestroy(PooledSound* self)
{
    // As the board's: the engine stopped the routine; its handle goes with the sound.
    self->replayRoutine = nullptr;
}

void PooledSound_ApplySettings(PooledSound* self)
{
    SoundRequest* request = PooledSound_GetRequest(self);
    // Without a board (a sound left over from a scene without one) the request's own values stand.
    SoundBoard* board = SoundBoard::GetInstance();
    const bool withBoard = SoundAlive(board);
    // The two factors multiply: a request at 0.8 under a board at 0.5 plays at 0.4. The setters
    // below are called only when the value differs from the source's.
    const float volume = request->volume * (withBoard ? board->effectsVolume : 1.0f);
    const float pitch = request->pitch * (withBoard ? board->effectsPitch : 1.0f);
    if (ve::AudioSource_get_volume(self->source) != volume)
        ve::AudioSource_set_volume(self->source, volume);
    if (ve::AudioSource_get_pitch(self->source) != pitch)
        ve::AudioSource_set_pitch(self->source, pitch);
    if (ve::AudioSource_get_loop(self->source) != request->loop)
        ve::AudioSource_set_loop(self->source, request->loop);
}

void PooledSound_Play(PooledSound* self, SoundRequest* request)
{
    ve::RequireReceiver(self);
    SoundActivate(self);
    self->request = request;
    managed::ListObject* clips = request != nullptr ? request->clips : nullptr;
    const int32_t count = clips != nullptr ? managed::ListOf<ve::AudioClip*>(clips).Count() : 0;
    const int32_t index = ve::Random_Range(0, count);
    // Must be set before the coroutine starts, since SoundReplay ends as soon as it finds the
    // source silent and this flag false.
    self->playing = true;
    // A replay watcher of an earlier play would draw clips over this one's.
    SoundStopReplay(self);
    if (count == 0)
        return;
    ve::AudioClip* clip = managed::ListOf<ve::AudioClip*>(clips)[index];
    if (!SoundAlive(clip))
        return;
    ve::AudioSource_set_clip(self->source, clip);
    // Written at once instead of waiting for ApplySettings, because the loop setting has to be
    // right when the clip starts. Volume and pitch are left to the next update.
    ve::AudioSource_set_loop(self->source, request->loop);
    ve::AudioSource_Play(self->source, 0);
    if (request->maxDistance > 0.0f)
        ve::AudioSource_set_maxDistance(self->source, request->maxDistance);
    // A looping clip repeats on the source itself and needs no watcher. The handle is kept so that
    // a later Play or Stop can end the loop.
    if (!request->loop)
        self->replayRoutine = ve::MonoBehaviour_StartCoroutine(self, PooledSound_WatchReplay(self));
}

// Plays over whatever the source is doing: a one-shot does not replace the source's clip. It
// neither marks the sound as playing nor starts a replay loop, so the clip is heard once.
void PooledSound_PlayClip(PooledSound* self, ve::AudioClip* clip, float volumeScale)
{
    ve::RequireReceiver(self);
    SoundActivate(self->source);
    if (self->vary)
    {
        SoundDrawVariation(self);
        // Applied now so that this clip already starts with the drawn values; the next update
        // would come too late for its beginning.
        PooledSound_ApplySettings(self);
    }
    ve::AudioSource_PlayOneShot(self->source, clip, volumeScale);
}

// Unlike PlayClip, this replaces the source's clip and applies the settings whether or not the
// sound varies. It does not activate the object, so the sound must already be active.
void PooledSound_PlayVaried(PooledSound* self, ve::AudioClip* clip)
{
    ve::RequireReceiver(self);
    if (self->vary)
        SoundDrawVariation(self);
    PooledSound_ApplySettings(self);
    ve::AudioSource_set_clip(self->source, clip);
    ve::AudioSource_Play(self->source, 0);
    // Leaves before the names are fetched and converted, so a disabled log costs nothing here.
    if (!LogTool::enabled)
        return;
    // The converted text is a buffer the caller has to free, so it is copied into a string first.
    const auto text = [](managed::String* name) {
        char* utf8 = managed::StringToUtf8(name);
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    };
    const std::string clipName = SoundAlive(clip) ? text(ve::Object_get_name(clip)) : std::string("null");
    LogTool_LogPlain(PooledSoundText::kPlayed + clipName + PooledSoundText::kOn + text(ve::Object_get_name(SoundObjectOf(self))) +
                     PooledSoundText::kLoop + (ve::AudioSource_get_loop(self->source) ? "True" : "False"));
}

void PooledSound_PlayRandomClip(PooledSound* self, managed::Array* clips)
{
    ve::RequireReceiver(self);
    if (clips == nullptr)
    {
        LogTool_Log(PooledSoundText::kMissingClips, 5, 12);
        return;
    }
    const int32_t length = int32_t(managed::ArrayGetLength(clips));
    if (length == 0)
        return;
    // The upper bound is exclusive: a length of 3 draws 0, 1 or 2. If the drawn slot holds no live
    // clip, nothing plays and no second draw is made.
    ve::AudioClip* clip = clips->Elements<ve::AudioClip*>()[ve::Random_Range(0, length)];
    if (SoundAlive(clip))
        PooledSound_PlayClip(self, clip, 1.0f);
}

void PooledSound_PlayRandomClipFromList(PooledSound* self, managed::Object* clips)
{
    ve::RequireReceiver(self);
    if (clips == nullptr)
    {
        LogTool_Log(PooledSoundText::kMissingClips, 5, 12);
        return;
    }
    managed::ListOf<ve::AudioClip*> list(clips);
    if (list.Count() == 0)
        return;
    ve::AudioClip* clip = list[ve::Random_Range(0, list.Count())];
    if (SoundAlive(clip))
        PooledSound_PlayClip(self, clip, 1.0f);
}

// The light stop: the object stays active, its follower stays and the request is kept. A running
// replay loop sees the cleared flag when it next resumes and ends by itself.
void PooledSound_StopNow(PooledSound* self)
{
    ve::RequireReceiver(self);
    ve::AudioSource_Stop(self->source);
    self->playing = false;
}

// The full stop: it also removes the follower, ends the replay loop at once and switches the
// object off. The request stays in place, and the sound is not returned to the pool.
void PooledSound_Stop(PooledSound* self)
{
    ve::RequireReceiver(self);
    self->playing = false;
    ve::AudioSource_Stop(self->source);
    SoundFollowerDestroy(SoundObjectOf(self));
    SoundStopReplay(self);
    ve::GameObject_SetActive(SoundObjectOf(self), false);
}

void PooledSound_Release(PooledSound* self, bool keepInBusy)
{
    ve::RequireReceiver(self);
    self->playing = false;
    ve::AudioSource_Stop(self->source);
    // Request and variation are cleared before the board gets the sound, so its next user does not
    // inherit them. The replay handle stays until the next Play stops it or the sound is
    // destroyed.
    self->request = nullptr;
    self->vary = false;
    SoundBoard* board = SoundBoard::GetInstance();
    // Without a live board there is no pool to return to, but the sound is still silenced and its
    // follower removed.
    if (SoundAlive(board))
        SoundBoard_ReturnToPool(board, self, keepInBusy);
    SoundFollowerDestroy(SoundObjectOf(self));
}

managed::Object* PooledSound_WatchReplay(PooledSound* self)
{
    ve::RequireReceiver(self);
    return SoundReplay(self).Get();
}

// ---- SoundTester ----

void SoundTester_ctor(SoundTester* self) { self->clips = static_cast<managed::ListObject*>(managed::ObjectNew(AudioClipListClass())); }

void SoundTester_Start(SoundTester* self) { (void)ve::MonoBehaviour_StartCoroutine(self, SoundTesterDrive(self).Get()); }

void SoundTester_Update(SoundTester* self)
{
    SoundBoard* board = SoundBoard::GetInstance();
    if (ve::Input_GetKeyDown(PooledSoundDefaults::kKeySpace))
    {
        // The space key toggles: one press starts a sound attached to the tester, the next gives
        // it back. Only starting needs a live board here, as Release looks for the board itself.
        if (self->playing)
        {
            SoundTesterRelease(self);
        }
        else if (SoundAlive(board))
        {
            self->currentSound = SoundBoard_PlayAttached(board, self->testClip, ve::Component_get_transform(self), -1, nullptr, 1.0f, 1.0f);
            (void)ve::MonoBehaviour_StartCoroutine(self, SoundTesterHold().Get());
            self->playing = true;
        }
    }
    if (ve::Input_GetKeyDown(PooledSoundDefaults::kKeyM) && SoundAlive(board))
        SoundBoard_PlayOneShot(board, self->testClip, 1.0f);
    if (ve::Input_GetKeyDown(PooledSoundDefaults::kKeyK) && SoundAlive(board))
        SoundBoard_StopEffects(board);
}

void SoundTester_OnDisable(SoundTester* self) { SoundTesterRelease(self); }
void SoundTester_OnDestroy(SoundTester* self) { SoundTesterRelease(self); }

// The strings are the names the runtime knows these members by. The engine finds Start, Update,
// OnDisable and OnDestroy by name, so a changed string means the method is no longer called.
void DeclarePooledSoundClasses(managed::Image* image)
{
    using namespace managed;
    // For fields that only mean something while running. Saved with a scene, a playing flag or
    // coroutine handle would come back without the sound or routine it belongs to.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    Class* enumerator = ClassFromName(GetCoreImage(), "System.Collections", "IEnumerator");
    const TypeRef clips{AudioClipListClass()};

    auto request = DeclareClass<SoundRequest>(image, "", "SoundRequest", nullptr, kClassPublic | kClassSerializable);
    request.Field("maxDistance", &SoundRequest::maxDistance);
    request.Field("volume", &SoundRequest::volume);
    request.Field("pitch", &SoundRequest::pitch);
    request.Field("loop", &SoundRequest::loop);
    request.FieldOf("clips", &SoundRequest::clips, clips);
    request.InstanceMethod<&SoundRequest_ctor>(".ctor");

    auto sound = DeclareClass<PooledSound>(image, "", "PooledSound", ClassOf<ve::MonoBehaviour>());
    sound.Field("source", &PooledSound::source);
    sound.Field("poolName", &PooledSound::poolName);
    sound.Field("poolKey", &PooledSound::poolKey);
    sound.Field("playing", &PooledSound::playing, kState);
    sound.Field("request", &PooledSound::request, kState);
    sound.Field("replayRoutine", &PooledSound::replayRoutine, kState);
    sound.Field("vary", &PooledSound::vary);
    sound.Field("volumeVariation", &PooledSound::volumeVariation);
    sound.Field("pitchVariation", &PooledSound::pitchVariation);
    sound.InstanceMethod<&PooledSound_ctor>(".ctor");
    sound.InstanceMethod<&PooledSound_SetPool>("SetPool");
    sound.InstanceMethod<&PooledSound_GetRequest>("GetRequest");
    sound.InstanceMethod<&PooledSound_SetRequest>("SetRequest");
    sound.InstanceMethod<&PooledSound_Update>("Update", kMethodPrivate);
    sound.InstanceMethod<&PooledSound_OnDestroy>("OnDestroy", kMethodPrivate);
    sound.InstanceMethod<&PooledSound_ApplySettings>("ApplySettings");
    sound.InstanceMethod<&PooledSound_Play>("Play");
    sound.InstanceMethod<&PooledSound_PlayClip>("PlayClip");
    sound.InstanceMethod<&PooledSound_PlayVaried>("PlayVaried");
    // The C++ parameter is a bare array that does not tell its element type, so the managed
    // signature is spelled out. The list overload and the enumerator returned by WatchReplay need
    // the same.
    sound.InstanceMethod<&PooledSound_PlayRandomClip>("PlayRandomClip").Param(0, ArrayOf(ClassOf<ve::AudioClip>()));
    sound.InstanceMethod<&PooledSound_PlayRandomClipFromList>("PlayRandomClipFromList").Param(0, clips.klass);
    sound.InstanceMethod<&PooledSound_StopNow>("StopNow");
    sound.InstanceMethod<&PooledSound_Stop>("Stop");
    sound.InstanceMethod<&PooledSound_Release>("Release");
    sound.InstanceMethod<&PooledSound_WatchReplay>("WatchReplay").Returns(enumerator);

    auto tester = DeclareClass<SoundTester>(image, "", "SoundTester", ClassOf<ve::MonoBehaviour>());
    tester.FieldOf("clips", &SoundTester::clips, clips);
    tester.Field("testClip", &SoundTester::testClip);
    tester.Field("currentSound", &SoundTester::currentSound, kState);
    tester.Field("playing", &SoundTester::playing, kState);
    tester.InstanceMethod<&SoundTester_ctor>(".ctor");
    tester.InstanceMethod<&SoundTester_Start>("Start", kMethodPrivate);
    tester.InstanceMethod<&SoundTester_Update>("Update", kMethodPrivate);
    tester.InstanceMethod<&SoundTester_OnDisable>("OnDisable", kMethodPrivate);
    tester.InstanceMethod<&SoundTester_OnDestroy>("OnDestroy", kMethodPrivate);
}
