/*
 * Keeps sorting groups in an array where a group's index is its slot, and turns the top-level ones
 * into sort records at the same indices. Renderer changes enter through
 * UpdateRendererSortingGroup, which flags the group and queues it if nested; UpdateSortingGroups
 * drains that queue, then fills the records that CopySortRecords hands on. Groups are referenced,
 * not owned. The single manager lives between the runtime's initialize and clean-up callbacks,
 * which also hook and unhook its player-loop step.
 */
#include "Runtime/2D/SortingGroupManager.h"

#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    SortingGroupManager* s_Manager = nullptr;

    // Both the step's and the phase's name must match; -1 means the loop has no such step, and the
    // callers then leave the callback table alone.
    int FindSortingGroupsUpdateStep()
    {
        for (int step = 0; step < kPlayerLoopStepCount; ++step)
            if (std::strcmp(GetPlayerLoopStepName(step), "SortingGroupsUpdate") == 0 &&
                std::strcmp(GetPlayerLoopPhaseName(GetPlayerLoopStepPhase(step)), "PostLateUpdate") == 0)
                return step;
        return -1;
    }

    void SortingGroupsUpdateStep()
    {
        if (s_Manager != nullptr)
            s_Manager->UpdateSortingGroups();
    }

    Transform* TransformOf(const GameObject* gameObject)
    {
        return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
    }
}

SortingGroupManager::~SortingGroupManager()
{
    // The groups outlive the manager, so their nodes are unlinked and their indices reset; a later
    // manager then sees them as unregistered.
    m_DirtyGroups.clear();
    for (SortingGroup* group : m_Groups)
        group->index = kSortingGroupNone;
}

void SortingGroupManager::AddGroup(SortingGroup& group)
{
    // Checking the slot as well as the range makes a second add a no-op, yet still accepts a group
    // whose index is stale.
    if (group.index < m_Groups.size() && m_Groups[group.index] == &group)
        return;
    group.index = uint32_t(m_Groups.size());
    m_Groups.push_back(&group);
}

void SortingGroupManager::RemoveGroup(SortingGroup& group)
{
    if (group.index >= m_Groups.size() || m_Groups[group.index] != &group)
        return;
    // Swap with the last: removing index 1 of 4 moves group 3 into slot 1 and shortens the array
    // to 3. When the group is itself the last, it is briefly given its own index again, so its
    // index is cleared only afterwards.
    SortingGroup* last = m_Groups.back();
    m_Groups[group.index] = last;
    last->index = group.index;
    m_Groups.pop_back();
    group.index = kSortingGroupNone;
    group.dirtyNode.RemoveFromList();
    // Records never outnumber groups. Removing the last group empties them here, which matters
    // because UpdateSortingGroups returns early without groups.
    if (m_SortRecords.size() > m_Groups.size())
        m_SortRecords.resize_initialized(m_Groups.size(), SortingGroupSortRecord());
}

void SortingGroupManager::MarkDirty(SortingGroup& group)
{
    group.dirty = true;
    // Nested groups are brought up to date by the frame step; top-level ones only need new records.
    if (!group.IsTopLevel())
        m_DirtyGroups.push_back(group.dirtyNode);
}

SortingGroup* SortingGroupManager::FindEnclosingGroup(const Renderer& renderer) const
{
    if (m_Groups.empty())
        return nullptr;
    // Walks from the renderer's own object towards the root, so the nearest group wins. Disabled
    // or inactive groups are passed over and an outer one may be found instead.
    for (Transform* transform = TransformOf(renderer.GetGameObjectPtr()); transform != nullptr; transform = transform->GetParent())
    {
        const GameObject* gameObject = transform->GetGameObjectPtr();
        for (SortingGroup* group : m_Groups)
            if (group->gameObject == gameObject && group->enabled && group->active && group->index < m_Groups.size())
                return group;
    }
    return nullptr;
}

void SortingGroupManager::UpdateRendererSortingGroup(Renderer& renderer)
{
    const uint32_t index = renderer.GetSortingGroupID();
    if (index == kSortingGroupNone)
    {
        if (SortingGroup* group = FindEnclosingGroup(renderer))
            MarkDirty(*group);
        else
            renderer.SetSortingGroupID(kSortingGroupNone);  // the renderer's one sorting slot
        return;
    }
    if (index < m_Groups.size())
        MarkDirty(*m_Groups[index]);
}

uint32_t SortingGroupManager::SortKeyOf(uint32_t sortingWord)
{
    const int32_t low = int16_t(uint16_t(sortingWord & 0xFFFFu));
    const int32_t high = int16_t(uint16_t(sortingWord >> 16));
    // Adding 32768 maps the signed range onto 0..65535, and the low half takes the upper 16 bits.
    // Word 0x0001FFFF has low -1 and high 1, giving 0x7FFF8001, just below the 0x80008000 of word
    // 0.
    return uint32_t(low + 32768) * 65536u + uint32_t(high + 32768);
}

void SortingGroupManager::UpdateSortingGroups()
{
    if (m_Groups.empty())
        return;
    // A group's update may mark others dirty: those wait for the next frame.
    List<SortingGroup> dirty;
    dirty.append(m_DirtyGroups);
    while (ListNode<SortingGroup>* node = dirty.first())
    {
        SortingGroup* group = node->GetOwner();
        // Unlinked and unflagged before the update, so that a mark made while UpdateGroup runs is
        // kept for the next frame.
        node->RemoveFromList();
        group->dirty = false;
        group->UpdateGroup();
    }

    // Sized to all groups, nested ones included, so that a record's index equals its group's;
    // nested groups are skipped below.
    m_SortRecords.resize_initialized(m_Groups.size(), SortingGroupSortRecord());
    for (size_t i = 0; i < m_Groups.size(); ++i)
    {
        const SortingGroup& group = *m_Groups[i];
        if (!group.IsTopLevel())
            continue;
        SortingGroupSortRecord& record = m_SortRecords[i];
        Transform* transform = TransformOf(group.gameObject);
        record.center = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
        record.extent = Vector3f(1, 1, 1);
        record.sortKey = SortKeyOf(group.sortingWord);
    }
}

void SortingGroupManager::CopySortRecords(dynamic_array<SharedSceneRenderData::SortingGroupRecord>& destination) const
{
    // Leaving the elements uninitialized is fine because the loop writes both the bounds and the
    // key of each.
    destination.resize_uninitialized(m_SortRecords.size());
    for (size_t i = 0; i < m_SortRecords.size(); ++i)
    {
        destination[i].bounds = AABB(m_SortRecords[i].center, m_SortRecords[i].extent);
        destination[i].sortingKey = m_SortRecords[i].sortKey;
    }
}

SortingGroupManager* GetSortingGroupManager() { return s_Manager; }

void CreateSortingGroupManager()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = VELTO_NEW(SortingGroupManager, kMemManager);
    const int step = FindSortingGroupsUpdateStep();
    // Without the step the manager still exists, but nothing here calls its frame update.
    if (step >= 0)
        GetPlayerLoopCallbacks().steps[step] = &SortingGroupsUpdateStep;
}

void DestroySortingGroupManager()
{
    const int step = FindSortingGroupsUpdateStep();
    // Cleared only while it still holds this function, so a callback installed by someone else
    // stays.
    if (step >= 0 && GetPlayerLoopCallbacks().steps[step] == &SortingGroupsUpdateStep)
        GetPlayerLoopCallbacks().steps[step] = nullptr;
    SortingGroupManager* manager = s_Manager;
    // The global is cleared first, so GetSortingGroupManager returns null while the destructor
    // runs.
    s_Manager = nullptr;
    if (manager != nullptr)
        VELTO_DELETE(manager, kMemManager);
}

namespace
{
    void InitializeSortingGroupManager(void*) { CreateSortingGroupManager(); }
    void CleanupSortingGroupManager(void*) { DestroySortingGroupManager(); }
    RegisterRuntimeInitializeAndCleanup s_SortingGroupManagerRegistration(&InitializeSortingGroupManager, &CleanupSortingGroupManager);
}
