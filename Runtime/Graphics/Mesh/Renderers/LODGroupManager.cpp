/*
 * Chooses, for each camera, which levels of every registered group are active and how far a fade
 * between them has gone. Groups occupy a dense array of records, and each camera state holds mask
 * and fade arrays with the same indices, so adding and removing must change all of them together.
 * Slot 0 is an empty placeholder. GetLODData finds or creates a camera's state and runs
 * ComputeMasks, which calls SelectLOD per record; earlier masks feed the animated fades.
 * UpdateTransforms carries transform changes into the records.
 */
#include "Runtime/Graphics/Mesh/Renderers/LODGroupManager.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "Runtime/Graphics/Mesh/Renderers/LODGroup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformMath.h"
#include "Runtime/Utilities/IDAllocator.h"

namespace
{
    // Matches the 28 bits a scene node has for the group index: the highest index handed out is
    // 0x0FFFFFFF.
    constexpr uint32_t kMaximumLODGroupRecords = 0x10000000;

    IDAllocator* s_ManagerIDs = nullptr;
    LODGroupManager* s_MainManager = nullptr;

    IDAllocator& GetManagerIDs()
    {
        if (s_ManagerIDs == nullptr)
            s_ManagerIDs = VELTO_NEW(IDAllocator, kMemRenderer, kMemRenderer);
        return *s_ManagerIDs;
    }

    uint32_t FloatBits(float value) { return std::bit_cast<uint32_t>(value); }
    float BitsFloat(uint32_t bits) { return std::bit_cast<float>(bits); }
    // A record's fade entry holds either a distance width or a tag stored as a float's bit
    // pattern, so tags are recognised by comparing bits, not float values.
    bool IsAnimatedTag(float value)
    {
        const uint32_t bits = FloatBits(value);
        return bits == kLODFadeAnimated || bits == kLODFadeAnimatedBothWays;
    }

    // The animated cross-fade of the chosen level; false when it does not decide.
    bool AnimateLOD(uint32_t bit, uint32_t tag, uint8_t& mask, float& fade, float t)
    {
        if (t <= 0)
            return false;
        if (tag == kLODFadeAnimatedBothWays)
        {
            const uint32_t finer = bit >> 1;
            if (mask == finer)
            {
                mask = uint8_t(bit | finer), fade = 1.0f;
                return true;
            }
            if (mask == (bit | finer))
            {
                fade -= t;
                if (fade <= 0)
                    mask = uint8_t(bit), fade = 0;
                return true;
            }
        }
        // The eighth level has no coarser neighbour within the byte.
        if (bit == 0x80)
            return false;
        const uint32_t coarser = bit << 1;
        if (mask == coarser)
        {
            mask = uint8_t(bit | coarser), fade = 0;
            return true;
        }
        if (mask == (bit | coarser))
        {
            fade += t;
            if (fade >= 1.0f)
                mask = uint8_t(bit), fade = 0;
            return true;
        }
        return false;
    }

    LODGroup* FindLODGroup(TransformAccess access)
    {
        Transform* transform = access.hierarchy->transforms[access.index];
        GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        return go != nullptr ? go->QueryComponent<LODGroup>() : nullptr;
    }

    struct ReferencePointUpdate
    {
        LODGroupManager* manager;
    };

    void UpdateReferencePoints(void* userData, uint32_t, const TransformAccess* accesses, const uint64_t*, uint32_t count)
    {
        LODGroupManager& manager = *static_cast<ReferencePointUpdate*>(userData)->manager;
        for (uint32_t i = 0; i < count; ++i)
        {
            LODGroup* group = FindLODGroup(accesses[i]);
            // Index 0 marks an unregistered group; the upper check keeps the write inside the
            // records.
            if (group == nullptr || group->GetLODGroupIndex() == 0 || group->GetLODGroupIndex() >= manager.GetRecordCount())
                continue;
            // Level distances depend on size alone, so after a move or a turn only this point
            // needs refreshing.
            manager.GetRecord(group->GetLODGroupIndex()).worldReferencePoint = TransformPoint(accesses[i], group->GetLocalReferencePoint());
        }
    }
}

struct LODGroupManager::CameraState
{
    int32_t cameraID = 0;
    double lastTime = 0;
    dynamic_array<uint8_t> masks{kMemRenderer};
    dynamic_array<float> fades{kMemRenderer};
};

LODGroupManager::LODGroupManager() : m_Records(kMemRenderer), m_CameraStates(kMemRenderer)
{
    // The ID is the allocator's index less one; the destructor adds the one back when freeing it.
    m_ManagerID = GetManagerIDs().AllocateIndex() - 1;
    // Fills slot 0, so that real groups start at 1 and index 0 can mean "no group".
    LODGroupRecord empty{};
    m_Records.push_back(empty);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        // Rotation matters because it swings a reference point that lies away from the transform's
        // origin. Scale has its own system since it calls for a full recomputation.
        m_PositionSystem = dispatch->RegisterSystem(kTransformInterestPosition | kTransformInterestRotation);
        m_ScaleSystem = dispatch->RegisterSystem(kTransformInterestScale);
    }
}

LODGroupManager::~LODGroupManager()
{
    for (CameraState* state : m_CameraStates)
        VELTO_DELETE(state, kMemRenderer);
    m_CameraStates.clear();
    if (s_ManagerIDs != nullptr)
        s_ManagerIDs->FreeIndex(m_ManagerID + 1);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        dispatch->UnregisterSystem(m_PositionSystem);
        dispatch->UnregisterSystem(m_ScaleSystem);
    }
}

void LODGroupManager::SetTransformInterest(LODGroup& group, bool interested)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    GameObject* go = group.GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    if (dispatch == nullptr || transform == nullptr || m_PositionSystem < 0)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    if (access.hierarchy == nullptr)
        return;
    // Nothing to withdraw when the transform was not being watched.
    if (!interested && !dispatch->GetSystemInterested(access, m_PositionSystem))
        return;
    dispatch->SetSystemInterested(access, m_PositionSystem, interested);
    if (m_ScaleSystem >= 0)
        dispatch->SetSystemInterested(access, m_ScaleSystem, interested);
}

uint32_t LODGroupManager::AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint, float worldSize)
{
    if (m_Records.size() >= kMaximumLODGroupRecords)
    {
        PostLogMessageFormat("", 0, kLogModeWarning, group.GetInstanceID(), "Reaching maximum allowed number of LODGroups. Skipping.");
        return 0;
    }
    // The caller stores this index in the group; until then the group still reports its old one.
    const uint32_t index = uint32_t(m_Records.size());
    LODGroupRecord record{};
    m_Records.push_back(record);
    SetTransformInterest(group, true);
    UpdateLODGroupData(index, group, worldReferencePoint, worldSize);
    for (CameraState* state : m_CameraStates)
    {
        // Keeps each camera's arrays as long as the records. With mask 0 there is no earlier level
        // to blend from, so a new group appears without an animated fade.
        state->masks.push_back(0);
        state->fades.push_back(0.0f);
    }
    return index;
}

void LODGroupManager::RemoveLODGroup(uint32_t index)
{
    if (index == 0 || index >= m_Records.size())
        return;
    // Has to happen while the record still names the departing group, as the move below may
    // overwrite it.
    if (LODGroup* group = m_Records[index].group)
        SetTransformInterest(*group, false);
    // The last record fills the hole: with records 0 to 4, removing 2 turns group 4 into group 2.
    // The moved group and its renderers' scene nodes must learn the new index. The removed group's
    // own index is left for its caller to clear.
    const uint32_t last = uint32_t(m_Records.size() - 1);
    if (index != last)
    {
        LODGroup* moved = m_Records[last].group;
        if (moved != nullptr)
        {
            moved->SetLODGroupIndex(index);
            for (Renderer* renderer : moved->GetRegisteredRenderers())
                SetRendererSceneLODIndex(*renderer, 0, index);
        }
        m_Records[index] = m_Records[last];
    }
    m_Records.pop_back();
    for (CameraState* state : m_CameraStates)
    {
        // The moved group takes its mask and fade along, so a fade in progress goes on. If the
        // last slot is the one removed, this copies it onto itself.
        state->masks[index] = state->masks[last];
        state->fades[index] = state->fades[last];
        state->masks.pop_back();
        state->fades.pop_back();
    }
}

void LODGroupManager::UpdateLODGroupData(uint32_t index, LODGroup& group, const Vector3f& worldReferencePoint, float worldSize)
{
    LODGroupRecord& record = m_Records[index];
    const float S = worldSize;
    const uint32_t n = uint32_t(std::min(group.GetLODCount(), int(kMaximumLODLevels)));
    record.worldReferencePoint = worldReferencePoint;
    record.worldSize = S;
    record.group = &group;
    record.lodCount = n;
    std::fill(record.distances, record.distances + 8, 0.0f);
    std::fill(record.fades, record.fades + 8, 0.0f);
    float largest = 0;
    const int32_t fadeMode = group.GetFadeMode();
    // In tree mode the levels before the last fade inside themselves, and only the last one takes
    // the cross-fade path below. In cross-fade mode the limit is 0, so each level takes that path.
    const uint32_t treeLimit = fadeMode == kLODFadeSpeedTree && n > 0 ? n - 1 : 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const LOD& lod = group.GetLOD(int(i));
        const float h = lod.screenRelativeHeight;
        // A size S covers the relative height h at measure S / h: size 1 with height 0.25 gives 4.
        // SelectLOD compares this with the camera's scaled distance, so no division per camera is
        // needed.
        record.distances[i] = S / h;
        largest = std::max(largest, record.distances[i]);
        record.fades[i] = 0;
        // With practically no size there is no range to fade over, so the entry stays 0.
        if (std::fabs(S) <= 0.000001f)
            continue;
        if (i < treeLimit || fadeMode == kLODFadeNone)
        {
            if (fadeMode == kLODFadeSpeedTree && i < treeLimit)
                record.fades[i] = BitsFloat(kLODFadeTreeMarker);
            continue;
        }
        bool stop = false;
        if (group.GetAnimateCrossFading())
        {
            // Levels past the limit can blend with both neighbours; the one at the limit blends
            // with the coarser side only.
            record.fades[i] = BitsFloat(i > treeLimit ? kLODFadeAnimatedBothWays : kLODFadeAnimated);
            stop = i > 6;
        }
        else if (i > 6)
            stop = true;
        else if (lod.fadeTransitionWidth > 0.00001f)
        {
            const float hp = i == 0 ? 1.0f : group.GetLOD(int(i) - 1).screenRelativeHeight;
            // The width is a fraction of the height range up to the next finer level, or up to 1
            // for level 0. With S 1, h 0.25, previous height 0.5 and width 1, the result is 4 - 2
            // = 2, so the blend covers measures 2 to 4.
            record.fades[i] = std::max(0.0f, S / h - S / (h + lod.fadeTransitionWidth * (hp - h)));
        }
        if (stop)
        {
            // Fading out needs a bit for the culled state after the last level, and the eighth
            // level already uses the last bit of the mask.
            if (!lod.renderers.empty())
                PostLogMessageFormat("", 0, kLogModeWarning, group.GetInstanceID(), "Cross-fading from LOD%d to Culled is disabled.", 7);
            break;
        }
    }
    record.largestDistance = largest;
}

void SelectLOD(const LODGroupRecord& record, uint32_t firstLOD, uint32_t firstBit, uint8_t& mask, float& fade, float measure, float t)
{
    const uint32_t n = record.lodCount;
    // Beyond the last distance, or with every level excluded by the maximum LOD level, the group
    // is culled.
    if (n <= firstLOD || measure >= record.largestDistance)
    {
        if (n >= 1 && n <= 7 && IsAnimatedTag(record.fades[n - 1]))
        {
            // Culled gets a bit of its own just past the last level. With three levels it is 8 and
            // the blend is 12. Keeping 8 instead of 0 lets AnimateLOD see a coarser neighbour when
            // the group comes back, so it can fade in.
            const uint32_t culled = 1u << n;
            const uint32_t both = culled | (1u << (n - 1));
            if (t > 0 && mask == (1u << (n - 1)))
                mask = uint8_t(both), fade = 1.0f;
            else if (t > 0 && mask == both)
            {
                fade -= t;
                if (fade <= 0)
                    mask = uint8_t(culled), fade = 0;
            }
            else
                mask = uint8_t(culled), fade = 0;
        }
        else
            mask = 0, fade = 0;
        return;
    }
    uint32_t bit = firstBit;
    for (uint32_t i = firstLOD; i < n; ++i, bit <<= 1)
    {
        const float D = record.distances[i];
        // Distances are searched from the finest permitted level, and the first one above the
        // measure wins.
        if (!(D > measure))
            continue;
        const float F = record.fades[i];
        const uint32_t bits = FloatBits(F);
        if (F > 0)
        {
            // Within the last F before the limit this level and the next are both active. With D
            // 4, F 2 and measure 3, fade is 0.5; it falls to 0 at the limit.
            if (D - measure < F)
                mask = uint8_t(bit | (bit << 1)), fade = (D - measure) / F;
            else
                mask = uint8_t(bit), fade = 0;
        }
        else if (bits == kLODFadeTreeMarker)
        {
            // The position inside the level runs from 0 at its near end to 1 at its far end. Level
            // 0 starts at the world size, which is the measure at relative height 1.
            const float E = i == 0 ? record.worldSize : record.distances[i - 1];
            mask = uint8_t(bit);
            fade = (measure - E) / (D - E);
        }
        else if (bits == kLODFadeAnimated || bits == kLODFadeAnimatedBothWays)
        {
            if (!AnimateLOD(bit, bits, mask, fade, t))
                mask = uint8_t(bit), fade = 0;
        }
        else
            mask = uint8_t(bit), fade = 0;
        return;
    }
    mask = 0, fade = 0;
}

float CalculateLODFade(uint8_t rendererMask, uint8_t activeMask, float fade)
{
    const int bits = std::popcount(unsigned(activeMask));
    // A single active level means an in-level fade, handed on as a negative number to set it apart
    // from a blend. A camera nearer than the level's start has a negative fade, and the minimum
    // turns that into 0.
    if (bits == 1)
        return std::min(-fade, 0.0f);
    // A renderer listed in both blending levels stays fully drawn. An empty active mask ends here
    // too, with 0.
    if ((rendererMask & activeMask) == activeMask || bits >= 3)
        return 0;
    float f = fade;
    // The share is kept off 0, 0.5 and 1, so that the two sides of a blend stay distinct and
    // neither result becomes 0, which means no fade.
    if (f <= 0.5f)
        f = std::clamp(f, 0.001f, 0.499f);
    else
        f = std::clamp(f, 0.501f, 0.999f);
    // fade is the finer level's share, so a renderer of the coarser level gets the rest. With
    // active mask 3 and fade 0.7, renderer mask 1 yields 0.7 and mask 2 yields 0.3.
    return ((rendererMask >> 1) & activeMask) != 0 ? 1.0f - f : f;
}

void LODGroupManager::ComputeMasks(CameraState& state, const LODCameraParameters& camera, float deltaTime)
{
    // A zero bias would divide by zero, so it counts as 1. A larger bias shrinks the measure and
    // keeps fine levels longer.
    const float bias = m_LODBias != 0 ? m_LODBias : 1.0f;
    float k;
    if (camera.orthographic != 0)
        k = 2.0f * camera.orthographicSize / bias;
    else
        k = 2.0f * std::tan(camera.fieldOfView * 0.5f * 3.14159265358979f / 180.0f) / bias;
    const uint32_t firstLOD = uint32_t(std::max(m_MaximumLODLevel, 0));
    // Clamped to keep the bit within the byte; a first level beyond that finds no level to choose
    // in SelectLOD.
    const uint32_t firstBit = 1u << std::min(firstLOD, 7u);
    // The part of a full fade that this step covers. With no duration it is 1, so a blend that has
    // begun ends on the next computation.
    const float t = m_CrossFadeAnimationDuration > 0 ? deltaTime / m_CrossFadeAnimationDuration : 1.0f;
    if (!state.fades.empty())
        state.fades[0] = 0;
    const uint32_t count = std::min(uint32_t(m_Records.size()), uint32_t(state.masks.size()));
    for (uint32_t r = 1; r < count; ++r)
    {
        const LODGroupRecord& record = m_Records[r];
        float measure;
        if (camera.orthographic != 0)
            measure = k;
        else
        {
            const Vector3f d = record.worldReferencePoint - camera.position;
            measure = std::sqrt(k * k * (d.x * d.x + d.y * d.y + d.z * d.z));
        }
        SelectLOD(record, firstLOD, firstBit, state.masks[r], state.fades[r], measure, t);
    }
}

LODData LODGroupManager::GetLODData(int32_t cameraID, const LODCameraParameters& camera, float deltaTime, double now)
{
    CameraState* state = nullptr;
    for (CameraState* candidate : m_CameraStates)
        if (candidate->cameraID == cameraID)
        {
            state = candidate;
            break;
        }
    // A new camera's state is always computed, however soon after start-up it is asked for.
    const bool created = state == nullptr;
    if (created)
    {
        state = VELTO_NEW(CameraState, kMemRenderer);
        state->cameraID = cameraID;
        state->masks.resize_initialized(m_Records.size(), 0);
        state->fades.resize_initialized(m_Records.size(), 0.0f);
        m_CameraStates.push_back(state);
    }
    // Repeated requests at nearly the same time reuse the result; computing again would advance
    // the animated fades twice.
    if (created || now - state->lastTime > 0.001)
    {
        state->lastTime = now;
        ComputeMasks(*state, camera, deltaTime);
    }
    // The arrays belong to the camera state. Adding or removing groups, or dropping the state, can
    // leave these pointers dangling, so they are for immediate use.
    LODData data;
    data.activeMasks = state->masks.data();
    data.fades = state->fades.data();
    data.count = uint32_t(state->masks.size());
    return data;
}

LODData LODGroupManager::GetLODData(int32_t cameraID, const LODCameraParameters& camera, float deltaTime)
{
    return GetLODData(cameraID, camera, deltaTime, GetPlayerLoopFrameClock());
}

void LODGroupManager::RemoveStaleLODData(double now)
{
    for (size_t i = 0; i < m_CameraStates.size();)
    {
        if (now - m_CameraStates[i]->lastTime > m_CrossFadeAnimationDuration)
        {
            VELTO_DELETE(m_CameraStates[i], kMemRenderer);
            // The last state moves into this place and i stays put, so the moved one is checked as
            // well.
            m_CameraStates[i] = m_CameraStates.back();
            m_CameraStates.pop_back();
        }
        else
            ++i;
    }
}

void LODGroupManager::RemoveStaleLODData() { RemoveStaleLODData(GetPlayerLoopFrameClock()); }

void LODGroupManager::RemoveCameraLODData(int32_t cameraID)
{
    for (size_t i = 0; i < m_CameraStates.size(); ++i)
        if (m_CameraStates[i]->cameraID == cameraID)
        {
            VELTO_DELETE(m_CameraStates[i], kMemRenderer);
            m_CameraStates[i] = m_CameraStates.back();
            m_CameraStates.pop_back();
            return;
        }
}

void LODGroupManager::UpdateTransforms()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || m_PositionSystem < 0)
        return;
    ReferencePointUpdate update{this};
    dispatch->ProcessChangedTransforms(1ull << m_PositionSystem, &UpdateReferencePoints, &update);
    if (m_ScaleSystem < 0)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    // Scaling changes the world size and with it every level distance, so these groups get their
    // whole record recomputed.
    dispatch->GetChangedTransforms(m_ScaleSystem, changed);
    for (const TransformAccess& access : changed)
    {
        LODGroup* group = FindLODGroup(access);
        if (group == nullptr || group->GetLODGroupIndex() == 0 || group->GetLODGroupIndex() >= m_Records.size())
            continue;
        UpdateLODGroupData(group->GetLODGroupIndex(), *group, group->GetWorldReferencePoint(), group->GetWorldSize());
    }
}

LODGroupManager& GetLODGroupManager()
{
    if (s_MainManager == nullptr)
        s_MainManager = VELTO_NEW(LODGroupManager, kMemRenderer);
    return *s_MainManager;
}

// Unlike GetLODGroupManager this never creates the manager, so clean-up code can call it and must
// expect null.
LODGroupManager* GetLODGroupManagerPtr() { return s_MainManager; }

void GetLODGroupManagers(dynamic_array<LODGroupManager*>& out)
{
    out.clear();
    LODGroupManager& main = GetLODGroupManager();
    // The list is indexed by manager ID; the entries below the main manager's stay null.
    out.resize_initialized(size_t(main.GetManagerID()) + 1, nullptr);
    out[main.GetManagerID()] = &main;
}

void DestroyLODGroupManager()
{
    if (s_MainManager != nullptr)
    {
        // The manager goes before the ID allocator because its destructor returns its ID there.
        VELTO_DELETE(s_MainManager, kMemRenderer);
        s_MainManager = nullptr;
    }
    if (s_ManagerIDs != nullptr)
    {
        VELTO_DELETE(s_ManagerIDs, kMemRenderer);
        s_ManagerIDs = nullptr;
    }
}
