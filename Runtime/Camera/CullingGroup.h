#pragma once
// Culling groups: bounding spheres whose visibility to one camera and distance band from a
// reference point are updated in jobs during every cull of a camera, and whose changes are reported
// to the group's managed object on the main thread afterwards.
#include <cstdint>

#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

// One reported change: the sphere, its previous and current state byte. Eight bytes per event.
struct CullingGroupEvent
{
    int32_t index;
    uint8_t previousState;
    uint8_t currentState;
    uint8_t unused[2];
};

enum : uint8_t { kCullingGroupVisibleBit = 0x80, kCullingGroupBandMask = 0x7F };

class CullingGroup
{
public:
    CullingGroup();
    // Unregisters and frees the thresholds and state arrays.
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    // Adds to or removes from the global list; asking for the current state does nothing.
    void SetRegistered(bool registered);
    int GetListIndex() const { return m_ListIndex; }

    // The managed Dispose: destroys the group and frees it ("Culling").
    static void Dispose(CullingGroup* group);
    // An undisposed group reached its managed finalizer: the message, then the same as Dispose. The
    // managed side calls it through the main-thread call queue.
    static void FinalizerFailure(CullingGroup* group);

    // Spheres (caller-owned: centre and radius, four floats each) and how many are in use; the
    // state arrays follow the count.
    void SetBoundingSpheres(const Vector4f* spheres);
    void SetBoundingSphereCount(int count);
    int GetBoundingSphereCount() const { return m_SphereCount; }
    const Vector4f* GetBoundingSpheres() const { return m_Spheres; }
    // Ascending distance thresholds (distances; stored squared as the update compares them).
    void SetBoundingDistances(const float* distances, int count);
    int GetBoundingDistanceCount() const { return int(m_Thresholds.size()); }
    const float* GetThresholds() const { return m_Thresholds.data(); }
    void SetReferencePoint(const Vector3f& point) { m_ReferencePoint = point; }
    const Vector3f& GetReferencePoint() const { return m_ReferencePoint; }
    void SetTargetCamera(int32_t cameraInstanceID) { m_TargetCamera = cameraInstanceID; }
    int32_t GetTargetCamera() const { return m_TargetCamera; }
    void SetKeepVisibleBeyondLastBand(bool keep) { m_KeepVisibleBeyondLastBand = keep; }
    bool GetKeepVisibleBeyondLastBand() const { return m_KeepVisibleBeyondLastBand; }
    // The managed object events go to (opaque to the engine).
    void SetManagedObject(void* object) { m_ManagedObject = object; }
    void* GetManagedObject() const { return m_ManagedObject; }

    uint8_t* GetStates() { return m_States.data(); }
    const uint8_t* GetStates() const { return m_States.data(); }
    const uint8_t* GetPreviousStates() const { return m_PreviousStates.data(); }

    // Report the changed spheres: the visible ones first, then every other change.
    void SendVisibleEvents();
    void SendChangedEvents();
    void InvokeSendEvents(const CullingGroupEvent* events, int count);

private:
    void SendEvents(bool visibleOnly);

    void* m_ManagedObject = nullptr;
    int32_t m_ListIndex = -1;
    int32_t m_TargetCamera = 0;
    const Vector4f* m_Spheres = nullptr;
    int32_t m_SphereCount = 0;
    dynamic_array<uint8_t> m_States;
    dynamic_array<uint8_t> m_PreviousStates;
    Vector3f m_ReferencePoint = Vector3f(0, 0, 0);
    dynamic_array<float> m_Thresholds;
    bool m_KeepVisibleBeyondLastBand = false;
};

// The global list of registered groups (created at start-up, destroyed at clean-up).
dynamic_array<CullingGroup*>& GetCullingGroups();
void CreateCullingGroupList();
void DestroyCullingGroupList();

// Updates every group against the culling parameters in jobs after the dependency (out fence);
// nothing for no spheres.
void ScheduleCullingGroupJobs(JobFence& outFence, const SceneCullingParameters& parameters, int32_t cameraInstanceID,
                              dynamic_array<CullingGroup*>& groups, const JobFence& dependency);
// The per-cull entry: the jobs, a wait, then the events of each group targeting the camera.
void ProcessCullingGroups(dynamic_array<CullingGroup*>& groups, const SceneCullingParameters& parameters, int32_t cameraInstanceID,
                          const JobFence& dependency);
