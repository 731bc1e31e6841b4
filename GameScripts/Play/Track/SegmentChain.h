#pragma once
// The track of a level built from pooled segments ("Assembly-CSharp.dll", global namespace), a
// singleton scene component. One frame after start-up it chains initialSegmentCount segments from
// the start point, each at the previous one's end point; every frame it scrolls them toward -z at the
// world speed and, once the front one is behind recycleZ, returns it to the pool and appends the next
// (at most one a frame). The next segment is chosen from the table entry named by the last segment's
// nextKey, by weight among the options whose difficulty range holds the difficulty (the last option
// when none does). The running total of lengths places the best-distance marker on the ground once
// it passes the selected level's best distance. A failed spawn in a recycle leaves the chain one
// shorter; an emptied chain stands still.
#include <cstdint>
#include <string>

#include "GameScripts/Game/Core/SingletonBehaviour.h"

namespace managed
{
    class ListObject;
}
class TrackSegment;

namespace GameTrack
{
    inline constexpr const char* kChainTextPrefix = "Chain: ";
    inline constexpr const char* kChainTextSeparator = " | ";
    inline constexpr const char* kChainStartText = "SegmentChain: start";
    inline constexpr const char* kChainBuildText = "SegmentChain: building at difficulty ";
    inline constexpr const char* kChainRecycledText = "SegmentChain: recycled ";
    inline constexpr const char* kChainNoPrefabText = "SegmentChain: no segment to spawn";
    inline constexpr const char* kChainSpawnFailedText = "SegmentChain: the pool gave no segment";
    inline constexpr const char* kChainClearText = "SegmentChain: clear";
    inline constexpr const char* kChainMarkerText = "SegmentChain: best-distance marker placed";
    inline constexpr const char* kChainNoChoiceText = "SegmentChain: no eligible option, taking the last";
}

class SegmentOption : public managed::Object
{
public:
    TrackSegment* segment;
    int32_t weight;
};

class SegmentChoice : public managed::Object
{
public:
    managed::String* key;
    managed::Array* options;  // SegmentOption[]
};

class SegmentChain : public SingletonBehaviour<SegmentChain>
{
public:
    int32_t initialSegmentCount;
    managed::Array* segmentChoices;        // SegmentChoice[]
    managed::ListObject* spawnedSegments;  // List<Transform>
    float recycleZ;
    float unusedDepth;  // not read here
    VeltoEngine::Transform* startPoint;
    VeltoEngine::Transform* firstSegmentPrefab;
    float totalLength;
    bool markerPlaced;
    VeltoEngine::GameObject* markerPrefab;
    managed::Object* link;  // not read here
    int32_t groundMask;     // the layer mask's bits
    int32_t timedSpawnGap;
    int32_t timedSpawnCountdown;
    // What the chain text was last built from and what the text element held after it was set:
    // the text is built again only when the chain or the element's text has changed since.
    managed::ListObject* shownSegments;  // List<Transform>
    managed::String* shownText;
};

SegmentOption* NewSegmentOption(TrackSegment* segment, int32_t weight);
SegmentChoice* NewSegmentChoice(managed::String* key, int32_t optionCount);

void SegmentChain_ctor(SegmentChain* self);
void SegmentChain_Start(SegmentChain* self);
void SegmentChain_Update(SegmentChain* self);
void SegmentChain_Clear(SegmentChain* self);
void SegmentChain_Prepare(SegmentChain* self);
void SegmentChain_SpawnInitial(SegmentChain* self);
VeltoEngine::Transform* SegmentChain_NextPrefab(SegmentChain* self);
VeltoEngine::Transform* SegmentChain_PickForKey(SegmentChain* self, managed::String* key);
void SegmentChain_MoveSegments(SegmentChain* self);
void SegmentChain_RecycleFront(SegmentChain* self);
void SegmentChain_PlaceBestMarker(SegmentChain* self, VeltoEngine::Transform* instance, TrackSegment* segment);
void SegmentChain_ShowChain(SegmentChain* self);
// The choice on its own: the index of the option chosen by r among those eligible at the difficulty
// (the first at which r is at most the running sum of eligible weights); the last option when none
// is eligible; -1 for an entry without options.
int32_t SegmentChainPickOption(managed::Array* options, float difficulty, float r);
// The chain's text as ShowChain builds it.
std::string SegmentChainText(SegmentChain* self);

void DeclareSegmentChainClasses(managed::Image* image);
