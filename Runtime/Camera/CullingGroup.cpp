/*
 * Tracks the visibility and distance band of bounding spheres, packed into one state byte per
 * sphere, and reports changes as events. ProcessCullingGroups drives a cull: it snapshots each
 * group into a record, lets jobs rewrite the current state bytes, waits, then compares them with
 * the previous bytes and sends the differences. Groups register in a global list that stores each
 * group's position in the group itself. The jobs work through raw pointers into the groups, so
 * spheres, thresholds and state arrays must not move or be freed until the fence is synced.
 */
#include "Runtime/Camera/CullingGroup.h"

#include <cmath>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    dynamic_array<CullingGroup*>* s_CullingGroups = nullptr;
}

void CreateCullingGroupList()
{
    if (s_CullingGroups == nullptr)
        s_CullingGroups = VELTO_NEW(dynamic_array<CullingGroup*>, kMemCulling, kMemDynamicArray);
}

void DestroyCullingGroupList()
{
    // Frees the list but not the groups in it, which it does not own. Clearing the pointer lets a
    // later call create a new list.
    VELTO_DELETE(s_CullingGroups, kMemCulling);
    s_CullingGroups = nullptr;
}

dynamic_array<CullingGroup*>& GetCullingGroups()
{
    // Creating on demand means callers need not have called CreateCullingGroupList first.
    CreateCullingGroupList();
    return *s_CullingGroups;
}

// ---- The group ------------------------------------------------------------------------------------

CullingGroup::CullingGroup() : m_States(kMemCulling), m_PreviousStates(kMemCulling), m_Thresholds(kMemCulling) {}

CullingGroup::~CullingGroup()
{
    // Leaves the global list before the memory goes away, otherwise the list would keep a dangling
    // pointer. An unregistered group returns early and does not touch the list.
    SetRegistered(false);
    m_ManagedObject = nullptr;
}

void CullingGroup::SetRegistered(bool registered)
{
    // An index of -1 means unregistered, so this compares the wanted state with the present one.
    if (registered == (m_ListIndex != -1))
        return;
    dynamic_array<CullingGroup*>& list = GetCullingGroups();
    if (registered)
    {
        m_ListIndex = int32_t(list.size());
        list.push_back(this);
        return;
    }
    // Removal takes constant time: the last group moves into the vacated slot and learns its new
    // index, so list order is not kept. Removing index 1 from A, B, C, D gives A, D, C. The
    // group's own index is cleared last, because the group may itself be the last entry and have
    // just been given its old index again.
    CullingGroup* last = list.back();
    list[size_t(m_ListIndex)] = last;
    last->m_ListIndex = m_ListIndex;
    list.pop_back();
    m_ListIndex = -1;
}

void CullingGroup::Dispose(CullingGroup* group)
{
    VELTO_DELETE(group, kMemCulling);
}

void CullingGroup::FinalizerFailure(CullingGroup* group)
{
    ErrorString("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will likely result in a crash.");
    Dispose(group);
}

// Stores the pointer without copying, so the array must stay valid and hold at least the sphere
// count during updates.
void CullingGroup::SetBoundingSpheres(const Vector4f* spheres) { m_Spheres = spheres; }

void CullingGroup::SetBoundingSphereCount(int count)
{
    // A negative count is treated as zero. Both arrays grow with zero bytes, meaning band 0 and
    // not visible, so a new sphere raises no event until an update changes its state.
    m_SphereCount = count < 0 ? 0 : count;
    m_States.resize_initialized(size_t(m_SphereCount), 0);
    m_PreviousStates.resize_initialized(size_t(m_SphereCount), 0);
}

void CullingGroup::SetBoundingDistances(const float* distances, int count)
{
    m_Thresholds.clear();
    // Squaring here spares the update a square root per sphere. The band search stops at the first
    // threshold not exceeded, so the distances must be ascending.
    for (int i = 0; i < count; ++i)
        m_Thresholds.push_back(distances[i] * distances[i]);
}

void CullingGroup::InvokeSendEvents(const CullingGroupEvent* events, int count)
{
    const CameraServices& services = GetCameraServices();
    if (services.sendCullingGroupEvents)
        services.sendCullingGroupEvents(*this, events, count);
}

// Collects every sphere whose state differs from the last reported one, then sends them in one
// call. With visibleOnly, changed spheres that are not visible now are left for a later pass.
void CullingGroup::SendEvents(bool visibleOnly)
{
    dynamic_array<CullingGroupEvent> events(kMemTempAlloc);
    for (int i = 0; i < m_SphereCount; ++i)
    {
        const uint8_t current = m_States[size_t(i)];
        uint8_t& previous = m_PreviousStates[size_t(i)];
        if (current == previous || (visibleOnly && (current & kCullingGroupVisibleBit) == 0))
            continue;
        events.push_back(CullingGroupEvent{i, previous, current, {0, 0}});
        // Marking the change as reported keeps the second pass from sending it again. A change
        // from 0x00 to 0x81 goes out in the visible pass, while 0x80 to 0x01 waits for the changed
        // pass.
        previous = current;
    }
    // Runs after the loop and touches no member afterwards, since the callback may dispose this
    // group. It is called even when no events were collected.
    InvokeSendEvents(events.data(), int(events.size()));
}

void CullingGroup::SendVisibleEvents() { SendEvents(true); }

void CullingGroup::SendChangedEvents() { SendEvents(false); }

// ---- The update -----------------------------------------------------------------------------------

namespace
{
    // A copy of one group's settings, taken at scheduling. In mode, bit 0 asks for the visibility
    // test and bit 1 for the distance bands.
    struct GroupRecord
    {
        const Vector4f* spheres;
        Vector3f origin;
        const float* thresholds;
        int mode;
        int thresholdCount;
        bool beyondLastBand;
        uint8_t* states;
    };

    // Everything one scheduled update needs. It is allocated at scheduling and freed by the
    // cleanup callback, so it outlives the scheduling function.
    struct CullingGroupJobData
    {
        SceneCullingParameters parameters;
        dynamic_array<GroupRecord> groups{kMemTempJobAlloc};
        dynamic_array<int> owners{kMemTempJobAlloc};
        dynamic_array<JobItemRange> pieces{kMemTempJobAlloc};
        JobBlock blocks[kMaxJobRanges + 1];
        int blockCount = 0;
    };

    void UpdateDistances(const GroupRecord& g, int first, int count)
    {
        for (int i = first; i < first + count; ++i)
        {
            const Vector4f& s = g.spheres[i];
            const Vector3f d = Vector3f(s.x, s.y, s.z) - g.origin;
            // Squared centre distance less squared radius, compared with squared thresholds. At
            // distance 5 with radius 3 the value is 25 - 9 = 16; thresholds 3 and 10 are stored as
            // 9 and 100, so the sphere passes the first and lands in band 1.
            const float value = SqrMagnitude(d) - s.w * s.w;
            int band = 0;
            while (band < g.thresholdCount && value > g.thresholds[band])
                ++band;
            // A plain assignment that also clears the visible bit, so visibility has to be
            // computed after the distances.
            g.states[i] = uint8_t(band & kCullingGroupBandMask);
        }
    }

    void UpdateVisibility(const GroupRecord& g, const OptimizedPlaneGroup* planes, int planeCount, int first, int count)
    {
        for (int i = first; i < first + count; ++i)
        {
            const Vector4f& s = g.spheres[i];
            // Changes the visible bit alone and keeps the band written before it.
            if (IntersectSphereOptimizedPlanes(Sphere(Vector3f(s.x, s.y, s.z), s.w), planes, planeCount))
                g.states[i] |= kCullingGroupVisibleBit;
            else
                g.states[i] &= uint8_t(~kCullingGroupVisibleBit);
        }
    }

    void CullingGroupJob(void* userData, unsigned blockIndex)
    {
        CullingGroupJobData& data = *static_cast<CullingGroupJobData*>(userData);
        OptimizedPlaneGroup planes[3];
        // Each block prepares its own planes on the stack, so blocks share no writable plane data.
        const int planeCount = PrepareOptimizedPlanes(data.parameters.cullingPlanes, data.parameters.cullingPlaneCount, planes);
        const JobBlock& block = data.blocks[blockIndex];
        for (int p = block.firstPiece; p < block.firstPiece + block.pieceCount; ++p)
        {
            // A block can span several groups; the owner index tells which record a piece belongs
            // to.
            const GroupRecord& g = data.groups[size_t(data.owners[size_t(p)])];
            const JobItemRange& piece = data.pieces[size_t(p)];
            switch (g.mode)
            {
                case 0:
                    for (int i = piece.firstItem; i < piece.firstItem + piece.itemCount; ++i)
                        g.states[i] &= uint8_t(~kCullingGroupVisibleBit);
                    break;
                case 1:
                    UpdateVisibility(g, planes, planeCount, piece.firstItem, piece.itemCount);
                    break;
                // Distances without visibility: the group targets another camera, and the
                // assignment in UpdateDistances leaves its spheres not visible.
                case 2:
                    UpdateDistances(g, piece.firstItem, piece.itemCount);
                    break;
                default:
                    UpdateDistances(g, piece.firstItem, piece.itemCount);
                    UpdateVisibility(g, planes, planeCount, piece.firstItem, piece.itemCount);
                    break;
            }
            if (!g.beyondLastBand)
                continue;
            // A band equal to the threshold count lies past the last threshold. With two
            // thresholds the bands are 0, 1 and 2, and spheres in band 2 lose their visible bit.
            for (int i = piece.firstItem; i < piece.firstItem + piece.itemCount; ++i)
                if ((g.states[i] & kCullingGroupBandMask) >= g.thresholdCount)
                    g.states[i] &= uint8_t(~kCullingGroupVisibleBit);
        }
    }

    void CullingGroupCleanup(void* userData) { VELTO_DELETE(static_cast<CullingGroupJobData*>(userData), kMemTempJobAlloc); }
}

void ScheduleCullingGroupJobs(JobFence& outFence, const SceneCullingParameters& parameters, int32_t cameraInstanceID,
                              dynamic_array<CullingGroup*>& groups, const JobFence& dependency)
{
    int total = 0;
    for (CullingGroup* group : groups)
        total += group->GetBoundingSphereCount();
    // With no spheres nothing is scheduled and the out fence is left untouched.
    if (total == 0 || groups.empty())
        return;
    CullingGroupJobData* data = VELTO_NEW(CullingGroupJobData, kMemTempJobAlloc);
    data->parameters = parameters;
    for (CullingGroup* group : groups)
    {
        GroupRecord record;
        record.spheres = group->GetBoundingSpheres();
        record.origin = group->GetReferencePoint();
        record.thresholds = group->GetThresholds();
        record.thresholdCount = group->GetBoundingDistanceCount();
        // Starts at 3 with thresholds or 1 without, then loses bit 0 if the group targets another
        // camera, giving 2 or 0. Clearing visibility during another camera's cull sends no event,
        // because ProcessCullingGroups skips such groups.
        record.mode = record.thresholdCount > 0 ? 3 : 1;
        if (group->GetTargetCamera() != cameraInstanceID)
            record.mode &= ~1;
        // Without thresholds every band index is 0 and the flag has nothing to cut.
        record.beyondLastBand = !group->GetKeepVisibleBeyondLastBand() && record.thresholdCount > 0;
        record.states = group->GetStates();
        data->groups.push_back(record);
    }
    const int jobCount = CalculateJobCountForRange(total, 256);
    // Rounding up makes the blocks cover all spheres: 1000 spheres in 3 jobs need blocks of 334,
    // as 333 would leave one over.
    const int blockSize = int(std::ceil(float(total) / float(jobCount)));
    // Leaves room for pieces cut at block boundaries as well as at group boundaries.
    data->pieces.resize_uninitialized(size_t(jobCount + int(groups.size()) + 1));
    data->owners.resize_uninitialized(data->pieces.size());
    JobBlocks blocks{data->blocks, 0, 0, blockSize, 0, 0};
    // Walks the groups in the order their records were pushed, since the job uses owner values as
    // indices into those records.
    for (CullingGroup* group : groups)
        (void)AddItemsToJobBlocks(blocks, group->GetBoundingSphereCount(), data->pieces.data(), data->owners.data());
    data->blockCount = blocks.blockCount;
    ScheduleJobForEachDepends(outFence, CullingGroupJob, data, data->blockCount, dependency, CullingGroupCleanup);
}

void ProcessCullingGroups(dynamic_array<CullingGroup*>& groups, const SceneCullingParameters& parameters, int32_t cameraInstanceID,
                          const JobFence& dependency)
{
    JobFence fence;
    ScheduleCullingGroupJobs(fence, parameters, cameraInstanceID, groups, dependency);
    // The state arrays are read and compared below, so the jobs must have finished writing them.
    SyncFence(fence);
    // The managed callbacks may dispose groups: the size is read again after each group.
    for (size_t i = 0; i < groups.size(); ++i)
    {
        CullingGroup* group = groups[i];
        if (group->GetTargetCamera() != cameraInstanceID)
            continue;
        group->SendVisibleEvents();
        // The first callback may have disposed this group, so its slot is checked again before the
        // pointer is used.
        if (i < groups.size() && groups[i] == group)
            group->SendChangedEvents();
    }
}
