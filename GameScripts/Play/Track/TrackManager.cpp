/*
 * Scrolls track pieces toward negative z each frame and keeps a list of active pieces whose front
 * element is the next to pass the recycle limit. In sequential mode, a passed piece is switched
 * off and the next one from the fixed array joins the list; otherwise the passed piece is moved
 * behind the last one and reused. Sequential mode needs BuildQueue or ResetPieces to fill the
 * list, since Start leaves it empty and Update does nothing with an empty list. Other game code
 * reaches the manager through a table of service functions, which look up the singleton at call
 * time.
 */
#include "GameScripts/Play/Track/TrackManager.h"

#include <string>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Track/SegmentChain.h"
#include "GameScripts/Play/Track/TrackSegment.h"
#include "GameScripts/Play/Track/TrackText.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    namespace gt = GameTrack;
    using ve::Transform;
    using ve::Vector3;

    size_t TmCount(TrackManager* self) { return managed::ArrayGetLengthOrZero(self->pieces); }
    Transform* TmPiece(TrackManager* self, size_t i) { return pm::RefAt<Transform>(self->pieces, i); }
    TrackSegment* TmSegment(Transform* piece) { return pm::Exists(piece) ? ve::Component_GetComponent<TrackSegment>(piece) : nullptr; }
    void TmSetActive(Transform* piece, bool on)
    {
        if (pm::Exists(piece))
            ve::GameObject_SetActive(ve::Component_get_gameObject(piece), on);
    }
    // World-space step for this frame. With a worldSpeed of 20 and a delta of 0.05 the step is -1
    // on z. A missing director or clock makes the factor zero, so the track stands still.
    Vector3 TmMotion()
    {
        GameDirector* director = GameDirector_Find();
        TimeScaler* clock = TimeScaler::GetInstance();
        const float speed = director != nullptr ? director->worldSpeed : 0.0f;
        const float delta = pm::Exists(clock) ? TimeScaler_GetDeltaTime(clock) : 0.0f;
        return Vector3{0.0f, 0.0f, -speed * delta};
    }
    void TmMove(Transform* piece, Vector3 motion)
    {
        if (pm::Exists(piece))
            ve::Transform_Translate(piece, motion, int32_t(ve::Space::World));
    }

    // The queue of a run's start; withBegin starts the queued pieces that have not started.
    void TmQueue(TrackManager* self, bool withBegin)
    {
        // A fresh list replaces the old one, so repeated calls cannot queue a piece twice over.
        self->activePieces = pm::NewList(managed::ClassOf<Transform>());
        LogTool_LogPlain(gt::kTrackQueueText);
        const size_t count = TmCount(self);
        for (size_t i = 0; i < count; ++i)
        {
            Transform* piece = TmPiece(self, i);
            // The first initialActiveCount array entries become active and the rest are hidden.
            // With five pieces and a count of 3, indices 0 to 2 are queued and nextPieceIndex
            // becomes 3.
            if (int32_t(i) < self->initialActiveCount)
            {
                TmSetActive(piece, true);
                pm::Add(self->activePieces, piece);
                if (TrackSegment* segment = TmSegment(piece); withBegin && segment != nullptr && !segment->started)
                    TrackSegment_Begin(segment);
            }
            else
                TmSetActive(piece, false);
        }
        self->nextPieceIndex = self->initialActiveCount;
    }

    // Gives null when the singleton fails the Exists check, which turns the services below into
    // no-ops, or into false or null results.
    TrackManager* TmLive()
    {
        TrackManager* manager = TrackManager::GetInstance();
        return pm::Exists(manager) ? manager : nullptr;
    }
    void TmServiceBuildQueue()
    {
        if (TrackManager* manager = TmLive())
            TrackManager_BuildQueue(manager);
    }
    bool TmServiceScrolling()
    {
        TrackManager* manager = TmLive();
        return manager != nullptr && manager->advancing;
    }
    void TmServiceSetScrolling(bool scrolling)
    {
        if (TrackManager* manager = TmLive())
            manager->advancing = scrolling;
    }
    ve::MonoBehaviour* TmServiceGet() { return TmLive(); }
    void TmServiceReset()
    {
        if (TrackManager* manager = TmLive())
            TrackManager_ResetPieces(manager);
    }
}

void TrackManager_ctor(TrackManager* self)
{
    self->activePieces = pm::NewList(managed::ClassOf<Transform>());
    self->recycleZ = -500.0f;
    self->initialActiveCount = 3;
    self->advancing = true;
}

void TrackManager_Start(TrackManager* self)
{
    if (self->sequential)
    {
        // Remembers where the first piece stands before any scrolling, because ResetPieces puts it
        // back there.
        Transform* first = TmPiece(self, 0);
        if (pm::Exists(first))
            self->startPosition = ve::Transform_get_position(first);
        return;
    }
    const size_t count = TmCount(self);
    for (size_t i = 0; i < count; ++i)
        pm::Add(self->activePieces, TmPiece(self, i));
}

void TrackManager_Update(TrackManager* self)
{
    // An empty list also stops the movement of all pieces, including the hidden ones that
    // sequential mode would otherwise move.
    const int32_t active = pm::Count(self->activePieces);
    if (active == 0)
        return;
    const Vector3 motion = TmMotion();
    if (self->sequential)
    {
        const size_t count = TmCount(self);
        // Moves the whole array, not just the active list, so hidden pieces keep their spacing and
        // are already in place when they are switched on.
        for (size_t i = 0; i < count; ++i)
            TmMove(TmPiece(self, i), motion);
        Transform* front = pm::At<Transform*>(self->activePieces, 0);
        // With advancing off, the pieces still move but none is retired. The comparison is strict:
        // at the default limit of -500, a front piece at exactly -500 stays. At most one piece is
        // retired per update.
        if (!pm::Exists(front) || !(ve::Transform_get_position(front).z < self->recycleZ) || !self->advancing)
            return;
        const Vector3 at = ve::Transform_get_position(front);
        LogTool_LogPlain(gt::kTrackRetiredText + tracktext::Name(front) + gt::kTrackRetiredAtText + std::to_string(at.x) + " " +
                         std::to_string(at.y) + " " + std::to_string(at.z));
        TmSetActive(front, false);
        pm::RemoveAt(self->activePieces, 0);
        // Once the array is used up, the list only shrinks. With five pieces and three active at
        // first, the first two retirements bring in indices 3 and 4, and the next three empty the
        // list. An initialActiveCount above the array length also ends up here with nothing to
        // add.
        if (self->nextPieceIndex < int32_t(count))
        {
            Transform* next = TmPiece(self, size_t(self->nextPieceIndex));
            pm::Add(self->activePieces, next);
            TmSetActive(next, true);
            self->nextPieceIndex += 1;
        }
        return;
    }
    for (int32_t i = 0; i < active; ++i)
        TmMove(pm::At<Transform*>(self->activePieces, i), motion);
    Transform* front = pm::At<Transform*>(self->activePieces, 0);
    if (!pm::Exists(front) || !(ve::Transform_get_position(front).z < self->recycleZ))
        return;
    // The end position is read after this frame's move, so the recycled piece lines up with where
    // the last one is now. Without a segment on the last piece there is no end to attach to, and
    // the list stays as it is.
    TrackSegment* last = TmSegment(pm::At<Transform*>(self->activePieces, active - 1));
    if (last == nullptr)
        return;
    ve::Transform_set_position(front, TrackSegment_EndPosition(last));
    // Rotates the list to match the new order on the track: A, B, C becomes B, C, A. The count
    // stays the same, and B is tested next.
    pm::RemoveAt(self->activePieces, 0);
    pm::Add(self->activePieces, front);
}

void TrackManager_BuildQueue(TrackManager* self)
{
    ve::RequireReceiver(self);
    if (!self->sequential)
        return;
    // Pieces are queued where they stand and no segment is begun; ResetPieces is the call that
    // also repositions them.
    TmQueue(self, false);
}

void TrackManager_ResetPieces(TrackManager* self)
{
    ve::RequireReceiver(self);
    self->advancing = true;
    Transform* first = TmPiece(self, 0);
    if (pm::Exists(first))
    {
        ve::Transform_set_position(first, self->startPosition);
        TrackSegment* segment = TmSegment(first);
        // Running joint where the next piece is placed. It must be read after the first piece is
        // back at the start, since the end moves with the piece.
        Vector3 end = segment != nullptr ? TrackSegment_EndPosition(segment) : self->startPosition;
        const size_t count = TmCount(self);
        for (size_t i = 1; i < count; ++i)
        {
            Transform* piece = TmPiece(self, i);
            // A missing entry leaves the joint unchanged, so it opens no gap. A repeat of the
            // first piece is skipped, as placing it again would pull it off the start position.
            if (!pm::Exists(piece) || piece == first)
                continue;
            ve::Transform_set_position(piece, end);
            if (TrackSegment* own = TmSegment(piece))
            {
                // Clearing started lets TmQueue begin this segment again if it falls within the
                // initial count. A piece without a segment does not advance the joint, so the
                // following piece lands on the same spot.
                end = TrackSegment_EndPosition(own);
                own->started = false;
            }
        }
    }
    // Must come after the loop, because it begins only segments whose started flag is clear. The
    // first piece's flag is not cleared above, so its segment begins here only if it had not
    // started yet.
    TmQueue(self, true);
}

// The table can be filled before a manager or chain exists, since each entry fetches its instance
// when called.
void FillTrackServices(GameServices& services)
{
    services.trackManagerBuildQueue = &TmServiceBuildQueue;
    services.getTrackManagerScrolling = &TmServiceScrolling;
    services.setTrackManagerScrolling = &TmServiceSetScrolling;
    services.getTrackManager = &TmServiceGet;
    services.trackManagerResetPieces = &TmServiceReset;
    services.segmentChainClear = [] {
        if (SegmentChain* chain = SegmentChain::GetInstance(); pm::Exists(chain))
            SegmentChain_Clear(chain);
    };
}

void DeclareTrackManagerClasses(managed::Image* image)
{
    using namespace managed;
    Class* transform = ClassOf<Transform>();
    auto manager = DeclareClass<TrackManager>(image, "", "TrackManager", ClassOf<ve::MonoBehaviour>());
    DeclareSingletonMembers(manager);
    manager.FieldOf("pieces", &TrackManager::pieces, TypeRef{ArrayClassOf(transform, 1)});
    // Kept out of serialization: the constructor creates this list, and Start or TmQueue fills it
    // from pieces at run time.
    manager.FieldOf("activePieces", &TrackManager::activePieces, TypeRef{pm::ListClassOf(transform)}, kFieldPrivate | kFieldNotSerialized);
    manager.Field("recycleZ", &TrackManager::recycleZ);
    manager.Field("sequential", &TrackManager::sequential);
    manager.Field("initialActiveCount", &TrackManager::initialActiveCount);
    manager.Field("nextPieceIndex", &TrackManager::nextPieceIndex);
    manager.Field("startPosition", &TrackManager::startPosition);
    manager.Field("advancing", &TrackManager::advancing);
    manager.InstanceMethod<&TrackManager_ctor>(".ctor");
    manager.InstanceMethod<&TrackManager_Start>("Start", kMethodPrivate);
    manager.InstanceMethod<&TrackManager_Update>("Update", kMethodPrivate);
    manager.InstanceMethod<&TrackManager_BuildQueue>("BuildQueue");
    manager.InstanceMethod<&TrackManager_ResetPieces>("ResetPieces");
}
