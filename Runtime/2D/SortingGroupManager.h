#pragma once
// Sorting groups: renderers below a sorting group in the transform hierarchy sort together, as one
// item placed at the group's position. Every renderer carries the index of its group (none:
// kSortingGroupNone); the one manager keeps the groups by index and, once per frame in the
// player-loop step "PostLateUpdate/SortingGroupsUpdate", updates the groups marked dirty and writes
// one sort record per top-level group, which a camera's scene render data copies for its render
// loops. This build has no sorting-group component: groups are whatever registers here.
#include <cstdint>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Core/IntrusiveList.h"
#include "Runtime/Utilities/dynamic_array.h"

class GameObject;
class Renderer;

// A sorting group as far as the manager uses it.
class SortingGroup
{
public:
    SortingGroup() : dirtyNode(this) {}
    virtual ~SortingGroup() = default;
    SortingGroup(const SortingGroup&) = delete;
    SortingGroup& operator=(const SortingGroup&) = delete;

    // Brings the group's renderers and nested groups up to date; run by the frame step for each
    // group in the dirty list.
    virtual void UpdateGroup() = 0;

    GameObject* gameObject = nullptr;  // the game object the group sits on; its transform places the group
    bool enabled = true;
    bool active = true;
    uint32_t index = 0xFFFFF;              // place in the manager's groups (0xFFFFF: not registered)
    uint32_t sortingGroupIndex = 0xFFFFF;  // the enclosing group's index; 0xFFFFF for a top-level group
    uint32_t sortingWord = 0;              // low half: first sort value, high half: second (signed 16-bit each)
    bool dirty = false;
    ListNode<SortingGroup> dirtyNode;

    bool IsTopLevel() const { return sortingGroupIndex == 0xFFFFF; }
};

// The 28-byte sort record of a top-level group.
struct SortingGroupSortRecord
{
    Vector3f center{0, 0, 0};
    Vector3f extent{1, 1, 1};
    uint32_t sortKey = 0;
};

class SortingGroupManager
{
public:
    SortingGroupManager() = default;
    ~SortingGroupManager();
    SortingGroupManager(const SortingGroupManager&) = delete;
    SortingGroupManager& operator=(const SortingGroupManager&) = delete;

    // Gives the group the next index; RemoveGroup takes it out again (the last group takes its index).
    void AddGroup(SortingGroup& group);
    void RemoveGroup(SortingGroup& group);
    size_t GetGroupCount() const { return m_Groups.size(); }

    // The renderer's hierarchy changed: its group (found again when it has none) is marked for
    // re-sorting; without a group every sorting slot of the renderer is set to none.
    void UpdateRendererSortingGroup(Renderer& renderer);
    // The frame step: updates the dirty groups, then rewrites the records of the top-level groups.
    void UpdateSortingGroups();

    const dynamic_array<SortingGroupSortRecord>& GetSortRecords() const { return m_SortRecords; }
    // The records as a camera's scene render data holds them.
    void CopySortRecords(dynamic_array<SharedSceneRenderData::SortingGroupRecord>& destination) const;

    // The sort key of a packed sorting word: unsigned order follows the low half, then the high half,
    // each read as a signed 16-bit value.
    static uint32_t SortKeyOf(uint32_t sortingWord);

private:
    void MarkDirty(SortingGroup& group);
    SortingGroup* FindEnclosingGroup(const Renderer& renderer) const;

    dynamic_array<SortingGroup*> m_Groups;
    dynamic_array<SortingGroupSortRecord> m_SortRecords;
    List<SortingGroup> m_DirtyGroups;
};

// The one manager, from the runtime's start to its clean-up (null outside); creating it serves the
// frame step "PostLateUpdate/SortingGroupsUpdate", destroying it clears the step.
SortingGroupManager* GetSortingGroupManager();
void CreateSortingGroupManager();
void DestroySortingGroupManager();
