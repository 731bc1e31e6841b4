#pragma once
// The LOD group manager: a compact record per registered LOD group (slot 0 reserved), the distances
// each record precomputes from its level heights, the per-camera selection of active levels with
// their cross-fade values, and the tracking of the groups' transforms.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/dynamic_array.h"

class LODGroup;

struct LODGroupRecord
{
    Vector3f worldReferencePoint;
    float worldSize;
    float largestDistance;
    uint32_t lodCount;
    float distances[8];
    float fades[8];  // 0, a band width, or one of the tag patterns below
    LODGroup* group;
};

// Fade tags stored in a record's fade values.
enum : uint32_t
{
    kLODFadeTreeMarker = 0x80000000u,      // -0.0
    kLODFadeAnimated = 0x80000001u,
    kLODFadeAnimatedBothWays = 0x80000003u, // may also animate from the finer neighbour
};

// What a camera hands to the selection.
struct LODCameraParameters
{
    int32_t orthographic = 0;
    Vector3f position = Vector3f(0, 0, 0);
    float fieldOfView = 60;
    float orthographicSize = 5;
};

// The selection result of one camera and one manager: per group index an active mask and a fade.
struct LODData
{
    const uint8_t* activeMasks = nullptr;
    const float* fades = nullptr;
    uint32_t count = 0;
};

// What culling hands to render-node preparation as its LOD data: one entry per manager index.
struct LODDataArray
{
    const LODData* managers = nullptr;
    uint32_t count = 0;
};

class LODGroupManager
{
public:
    LODGroupManager();
    ~LODGroupManager();
    LODGroupManager(const LODGroupManager&) = delete;
    LODGroupManager& operator=(const LODGroupManager&) = delete;

    uint32_t GetManagerID() const { return m_ManagerID; }
    // The new index, or 0 (with a warning) when the records are full.
    uint32_t AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint, float worldSize);
    void RemoveLODGroup(uint32_t index);
    void UpdateLODGroupData(uint32_t index, LODGroup& group, const Vector3f& worldReferencePoint, float worldSize);

    // The camera's state, created when new and recomputed when more than a millisecond passed since
    // its last computation (now: seconds since start-up).
    LODData GetLODData(int32_t cameraID, const LODCameraParameters& camera, float deltaTime, double now);
    LODData GetLODData(int32_t cameraID, const LODCameraParameters& camera, float deltaTime);
    // Discards the states not computed for longer than the cross-fade animation duration.
    void RemoveStaleLODData(double now);
    void RemoveStaleLODData();
    void RemoveCameraLODData(int32_t cameraID);
    int GetCameraStateCount() const { return int(m_CameraStates.size()); }

    // Brings the records of groups whose transforms changed up to date: reference points in jobs,
    // whole records (scale changes) on the calling thread.
    void UpdateTransforms();
    // Turns the group transform's change interests on or off.
    void SetTransformInterest(LODGroup& group, bool interested);

    uint32_t GetRecordCount() const { return uint32_t(m_Records.size()); }
    const LODGroupRecord& GetRecord(uint32_t index) const { return m_Records[index]; }
    LODGroupRecord& GetRecord(uint32_t index) { return m_Records[index]; }

    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int32_t GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(int32_t level) { m_MaximumLODLevel = level; }
    float GetCrossFadeAnimationDuration() const { return m_CrossFadeAnimationDuration; }

private:
    struct CameraState;
    void ComputeMasks(CameraState& state, const LODCameraParameters& camera, float deltaTime);

    uint32_t m_ManagerID;
    dynamic_array<LODGroupRecord> m_Records;
    float m_LODBias = 1.0f;
    int32_t m_MaximumLODLevel = 0;
    float m_CrossFadeAnimationDuration = 0.5f;
    dynamic_array<CameraState*> m_CameraStates;
    TransformChangeSystemHandle m_PositionSystem = -1;
    TransformChangeSystemHandle m_ScaleSystem = -1;
};

// The main manager (created on first use); its id is 0.
LODGroupManager& GetLODGroupManager();
LODGroupManager* GetLODGroupManagerPtr();
// The managers by id (null where no manager holds an id); the main manager is entry 0.
void GetLODGroupManagers(dynamic_array<LODGroupManager*>& out);
// Clean-up: destroys the main manager and its id allocator.
void DestroyLODGroupManager();

// One level's selection with the previous frame's mask and fade in and out; t is the frame's step
// of the cross-fade animation (delta time / duration).
void SelectLOD(const LODGroupRecord& record, uint32_t firstLOD, uint32_t firstBit, uint8_t& mask, float& fade, float measure, float t);
// The fade value of one renderer from its LOD mask and the group's active mask and fade.
float CalculateLODFade(uint8_t rendererMask, uint8_t activeMask, float fade);
