#pragma once
// The scene's hand-placed track ("Assembly-CSharp.dll", global namespace), a singleton scene
// component. Every frame the pieces slide toward -z at the world speed x the game clock's delta; a
// front piece below recycleZ is either retired, switching the next piece of the level on
// (sequential: the pieces run once, and only while advancing is set), or moved to the end point of
// the last piece (endless: the pieces loop, contents kept). At most one piece is recycled a frame.
// BuildQueue (a run's start) and ResetPieces (a level's restart) switch the first
// initialActiveCount pieces on and the rest off; the reset also chains the pieces from the start
// position and starts the queued pieces that have not started. A piece carries a TrackSegment,
// whose enable fills it; a piece without one, or listed twice, is skipped where it would be moved.
#include <cstdint>

#include "GameScripts/Game/Core/SingletonBehaviour.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace managed
{
    class ListObject;
}
struct GameServices;

namespace GameTrack
{
    inline constexpr const char* kTrackQueueText = "TrackManager: queue built";
    inline constexpr const char* kTrackRetiredText = "TrackManager: retired ";
    inline constexpr const char* kTrackRetiredAtText = " at ";
}

class TrackManager : public SingletonBehaviour<TrackManager>
{
public:
    managed::Array* pieces;             // Transform[]
    managed::ListObject* activePieces;  // List<Transform>, front first
    float recycleZ;
    bool sequential;
    int32_t initialActiveCount;
    int32_t nextPieceIndex;
    VeltoEngine::Vector3 startPosition;
    bool advancing;
};

void TrackManager_ctor(TrackManager* self);
void TrackManager_Start(TrackManager* self);
void TrackManager_Update(TrackManager* self);
void TrackManager_BuildQueue(TrackManager* self);
void TrackManager_ResetPieces(TrackManager* self);

// The track's members of the game's service record.
void FillTrackServices(GameServices& services);

void DeclareTrackManagerClasses(managed::Image* image);
