#pragma once
// Reflection probes per camera and per renderer: each camera culls the manager's probes against its
// view (the probe box turned about the probe position) into its visible-probe list, and each
// renderer takes at most two of its candidate probes, sorted by importance, overlap and distance,
// blended into the data shaders read. Renderers may name an anchor transform whose position, not
// their bounds, decides which probes apply; the anchor manager keeps those positions.
#include <cstdint>

#include "Runtime/Camera/ReflectionProbeTypes.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Utilities/hash_map.h"

class Object;
class Transform;
struct CullResults;
struct Plane;
struct RenderNode;
struct ReflectionProbeBlock;

// A renderer's reflection-probe usage (renderer flag bits 13-14).
enum ReflectionProbeUsage
{
    kReflectionProbeUsageOff = 0,
    kReflectionProbeUsageBlendProbes = 1,
    kReflectionProbeUsageBlendProbesAndSkybox = 2,
    kReflectionProbeUsageSimple = 3,
};

enum { kMaxReflectionProbeCullingRanges = 16 };

// ---- Culling ----------------------------------------------------------------------------------------
// What one camera's probe culling reads and writes; the arrays must stay until the fence is synced.
struct ReflectionProbeCullingInput
{
    const Plane* planes = nullptr;
    int planeCount = 0;
    const AABB* bounds = nullptr;
    const ReflectionProbeData* data = nullptr;
    const int32_t* candidates = nullptr;  // probe indices
    int candidateCount = 0;
    int32_t* output = nullptr;            // room for candidateCount indices
    int32_t* outputCount = nullptr;
};

// The candidates (indices of probes whose scene culling mask shares a bit with sceneMask).
void GatherReflectionProbeCandidates(const ReflectionProbeData* data, int count, uint64_t sceneMask, dynamic_array<int32_t>& candidates);
// Culls the candidates in at most 16 ranges after the dependency, then packs the passing indices,
// in candidate order, into the output; fence completes with the pack. workerThreads -1: the job
// queue's count. Answers the number of ranges (0: nothing to cull, the count is 0 at once).
int ScheduleReflectionProbeCulling(JobFence& fence, const ReflectionProbeCullingInput& input, const JobFence& dependency, int workerThreads = -1);
// Whether the probe's box, turned with the rotation of its matrix about its position, meets every
// plane.
bool ReflectionProbePassesPlanes(const AABB& bounds, const ReflectionProbeData& data, const Plane* planes, int planeCount);

// One CulledReflectionProbe per candidate, in order: its data, bounds and index, whether it passed
// the frustum (its index is among the culled ones) and anchoredFlags[index] (null: 0).
void BuildVisibleReflectionProbes(dynamic_array<CulledReflectionProbe>& visible, const dynamic_array<AABB>& bounds,
                                  const dynamic_array<ReflectionProbeData>& data, const uint8_t* anchoredFlags, const int32_t* candidates,
                                  int candidateCount, const int32_t* culled, int culledCount);

// The camera's whole probe step: copies the manager's block into the results, culls after the
// scene-culling fence (results.probeCullingFence) and leaves the visible list to the fence's
// holder: the list is complete once the fence is synced.
void ScheduleCameraReflectionProbeCulling(CullResults& results, const JobFence& sceneCullingFence);

// ---- Blending ---------------------------------------------------------------------------------------
// The renderer side of a blend.
struct ReflectionProbeRendererInput
{
    int usage = kReflectionProbeUsageBlendProbes;
    AABB bounds;                   // the box that decides (the anchor-centred box, or the world bounds)
    int32_t anchorProbeIndex = -1; // the probe the anchor carries (an index into the manager's arrays)
};

// The blend data of a renderer from its candidates (indices into probes).
void CalculateReflectionProbeBlend(const ReflectionProbeBlendData& defaultBlend, const CulledReflectionProbe* probes, const ReflectionProbeRendererInput& renderer,
                                   const int32_t* candidates, int candidateCount, ReflectionProbeBlendData& out);
// The same for a render node: usage from its flags, its probe box and anchor probe, and its
// candidates [offsets[nodeIndex], offsets[nodeIndex + 1]) of the per-object lists (none when the
// offsets do not reach the node).
void CalculateRenderNodeReflectionProbeBlend(const ReflectionProbeBlendData& defaultBlend, const dynamic_array<CulledReflectionProbe>& probes,
                                             const RenderNode& node, const dynamic_array<int32_t>& indices, const dynamic_array<uint32_t>& offsets,
                                             int nodeIndex, ReflectionProbeBlendData& out);

// The per-draw block the render loops compare and apply (SetReflectionProbes) from a blend.
ReflectionProbeBlock MakeReflectionProbeBlock(const ReflectionProbeBlendData& blend);

// ---- Anchors ----------------------------------------------------------------------------------------
class ProbeAnchorManager
{
public:
    ProbeAnchorManager();
    ~ProbeAnchorManager();
    ProbeAnchorManager(const ProbeAnchorManager&) = delete;
    ProbeAnchorManager& operator=(const ProbeAnchorManager&) = delete;

    // Reference-counted by transform instance id; 0 is ignored.
    void AddAnchor(int32_t transformInstanceID);
    void RemoveAnchor(int32_t transformInstanceID);
    // Resolves pending anchors (an anchor whose transform went away waits again for one of its id)
    // and takes the positions of changed transforms.
    void UpdateAnchors();
    // The cached world position; false when the anchor is not registered.
    bool GetAnchorPosition(int32_t transformInstanceID, Vector3f& position) const;
    bool IsPending(int32_t transformInstanceID) const { return m_Pending.contains(transformInstanceID); }
    int GetReferenceCount(int32_t transformInstanceID) const;

    // The hierarchy-change system: the transform's anchor goes back to pending.
    void OnAnchorHierarchyChanged(int32_t transformInstanceID);
    // Sets flags[index] for the probe each resolved anchor's game object carries (count entries).
    void MarkAnchoredProbes(uint8_t* flags, int count) const;

private:
    struct Entry
    {
        int count = 0;
        Vector3f position = Vector3f(0, 0, 0);
        Transform* transform = nullptr;  // the transform resolved for the id (null while pending)
    };
    void Resolve(int32_t transformInstanceID, Entry& entry, Transform& transform);
    void SetInterested(Transform& transform, bool interested);

    hash_map<int32_t, uint8_t> m_Pending;  // a set: the value is unused
    hash_map<int32_t, Entry> m_Anchors;
    int32_t m_ChangeSystem = -1;     // the transform-change system's bit
    int32_t m_HierarchySystem = -1;  // the hierarchy-change system's slot
};

// Null before the reflection probe manager is made and after it is destroyed.
ProbeAnchorManager* GetProbeAnchorManager();
void CreateProbeAnchorManager();
void DestroyProbeAnchorManager();

// The anchor lookup: with an anchor transform whose game object carries a registered cube probe, the
// renderer's own bounds with that probe's index and importance; otherwise the bounds centred on the
// anchor's position with the renderer's half extents; no anchor: the bounds. Index and importance
// are -1 when no probe applies.
void GetReflectionProbeAnchorBlendInfo(Object* anchor, const AABB& worldBounds, AABB& probeBox, int16_t indices[2]);
