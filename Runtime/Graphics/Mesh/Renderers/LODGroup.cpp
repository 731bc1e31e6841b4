/*
 * Ties a group's levels to the renderers they list and to a slot in the LOD group manager.
 * Register takes the slot and then claims the renderers, writing slot and level mask into their
 * scene nodes; Unregister undoes this in reverse. Slot index 0 means unregistered, and most of the
 * life-cycle methods turn on it. The list of claimed renderers is kept apart from the serialized
 * levels, so a claim can be undone after the levels have changed. Plain setters only store values,
 * which reach the manager through UpdateGroup.
 */
#include "Runtime/Graphics/Mesh/Renderers/LODGroup.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/Mesh/Renderers/LODGroupManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // A level of version 1 data.
    struct LODStruct50
    {
        float screenRelativeHeight = 0;
        // Version 1 kept a fade mode on each level; the upgrade in LODGroup::Transfer looks at the
        // first level's only.
        int32_t fadeMode = 0;
        float fadeTransitionWidth = 0;
        dynamic_array<LODRenderer> renderers{kMemTempAlloc};

        static const char* GetTypeString() { return "LODStruct50"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
            transfer.Transfer(fadeMode, "fadeMode");
            transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
            transfer.Transfer(renderers, "renderers");
            transfer.Align();
        }
    };

    RendererSceneNode* SceneNodeOf(Renderer& renderer)
    {
        // Null outside the scene, which turns the three functions below into no-ops.
        return renderer.IsInScene() ? &GetRendererScene().GetNode(renderer.GetSceneHandle()) : nullptr;
    }

    Transform* TransformOf(const LODGroup& group)
    {
        GameObject* go = group.GetGameObjectPtr();
        return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    }
}

void SetRendererSceneLODData(Renderer& renderer, uint32_t managerIndex, uint32_t groupIndex, uint8_t mask)
{
    if (RendererSceneNode* node = SceneNodeOf(renderer))
    {
        node->rendererValue = uint16_t(managerIndex);
        // The group index shares its word with four high bits that must survive: flags 0xA0000005
        // with group 3 become 0xA0000003.
        node->flags = int32_t((uint32_t(node->flags) & 0xF0000000u) | (groupIndex & 0x0FFFFFFFu));
        node->lodByte = mask;
    }
}

// Used when the manager moves a group to another slot: the levels that list the renderer are
// unchanged, so the mask stays.
void SetRendererSceneLODIndex(Renderer& renderer, uint32_t managerIndex, uint32_t groupIndex)
{
    if (RendererSceneNode* node = SceneNodeOf(renderer))
    {
        node->rendererValue = uint16_t(managerIndex);
        node->flags = int32_t((uint32_t(node->flags) & 0xF0000000u) | (groupIndex & 0x0FFFFFFFu));
    }
}

void OrRendererSceneLODMask(Renderer& renderer, uint8_t mask)
{
    if (RendererSceneNode* node = SceneNodeOf(renderer))
        node->lodByte = uint8_t(node->lodByte | mask);
}

LODGroup::LODGroup(MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode), m_LocalReferencePoint(0, 0, 0), m_Size(1), m_FadeMode(kLODFadeNone), m_AnimateCrossFading(false),
      m_LODs(label), m_LODGroupIndex(0), m_Enabled(true), m_RegisteredRenderers(label)
{
}

LODGroup::~LODGroup()
{
    // A group deleted without its clean-up leaves no pointers behind.
    ClearRenderers();
    // After CleanupBeforeDelete the index is 0 and this is skipped. The pointer getter is used
    // because it does not create a manager just to remove something from it.
    if (m_LODGroupIndex != 0)
        if (LODGroupManager* manager = GetLODGroupManagerPtr())
            manager->RemoveLODGroup(m_LODGroupIndex);
}

void LODGroup::CleanupBeforeDelete()
{
    // Giving up the slot looks up the transform through the game object, so it comes before the
    // base class's clean-up.
    Unregister();
    Component::CleanupBeforeDelete();
}

void LODGroup::Reset()
{
    Component::Reset();
    m_LocalReferencePoint = Vector3f(0, 0, 0);
    m_Size = 1;
    m_LODs.clear();
}

void LODGroup::ResetWithContext()
{
    // Default levels, finest first and without renderers. They are appended, so the list is
    // expected to be empty, as Reset leaves it.
    static const float kHeights[] = {0.6f, 0.3f, 0.1f};
    for (float height : kHeights)
    {
        LOD lod;
        lod.screenRelativeHeight = height;
        m_LODs.push_back(lod);
    }
}

void LODGroup::CheckConsistency()
{
    Component::CheckConsistency();
    // A renderer's mask is one byte with a bit per level, so a ninth level could not be
    // represented.
    if (m_LODs.size() > kMaximumLODLevels)
        m_LODs.resize_initialized(kMaximumLODLevels);
}

void LODGroup::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Component::AwakeAfterLoad(mode);
    // Loading may have replaced the levels. Unregister works from the list of claimed renderers,
    // so it still releases the old ones before the new levels are registered.
    Unregister();
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->IsActiveInHierarchy())
        Register();
    UpdateGroup();
}

void LODGroup::Deactivate(int operation)
{
    Unregister();
    Component::Deactivate(operation);
}

void LODGroup::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    // Set before Register, which refuses a disabled group.
    m_Enabled = enabled;
    Unregister();
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->IsActiveInHierarchy())
        Register();
}

Vector3f LODGroup::GetWorldReferencePoint() const
{
    Transform* transform = TransformOf(*this);
    return transform != nullptr ? transform->TransformPoint(m_LocalReferencePoint) : m_LocalReferencePoint;
}

float LODGroup::GetWorldSize() const
{
    Transform* transform = TransformOf(*this);
    if (transform == nullptr)
        return m_Size;
    const Vector3f scale = transform->GetLossyScale();
    // The largest axis counts, its sign ignored: size 2 under scale (1, -3, 2) gives 6.
    return m_Size * std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
}

// Does not look for a slot already held, so callers go through Unregister first. If the manager is
// full it returns 0, and no renderer is claimed.
void LODGroup::Register()
{
    if (!m_Enabled || TransformOf(*this) == nullptr)
        return;
    m_LODGroupIndex = GetLODGroupManager().AddLODGroup(*this, GetWorldReferencePoint(), GetWorldSize());
    if (m_LODGroupIndex != 0)
        RegisterRenderers();
}

void LODGroup::Unregister()
{
    if (m_LODGroupIndex == 0)
        return;
    // The renderers are detached while the slot is still this group's. Once it is released another
    // group may be moved into it, and a node left with the old index would follow that group.
    ClearRenderers();
    // After the manager's clean-up there is no slot left to free.
    if (LODGroupManager* manager = GetLODGroupManagerPtr())
        manager->RemoveLODGroup(m_LODGroupIndex);
    m_LODGroupIndex = 0;
}

void LODGroup::UpdateGroup()
{
    if (m_LODGroupIndex == 0)
        return;
    // Refreshing the record keeps the slot, and with it each camera's current mask and fade;
    // unregistering and registering again would lose them.
    GetLODGroupManager().UpdateLODGroupData(m_LODGroupIndex, *this, GetWorldReferencePoint(), GetWorldSize());
    ClearRenderers();
    RegisterRenderers();
}

void LODGroup::RegisterRenderers()
{
    for (size_t i = 0; i < m_LODs.size() && i < kMaximumLODLevels; ++i)
    {
        const uint8_t bit = uint8_t(1u << i);
        for (const LODRenderer& entry : m_LODs[i].renderers)
        {
            Renderer* renderer = entry.renderer.Resolve();
            if (renderer == nullptr)
                continue;
            // The first group to claim a renderer keeps it. One listed in levels 0 and 2 of this
            // group is claimed with mask 1 on the first pass and gets 4 added on the later one,
            // giving 5; it enters the claimed list once. A renderer held by another group is left
            // alone with a warning.
            LODGroup* current = renderer->GetLODGroup();
            if (current == nullptr)
            {
                renderer->SetLODGroup(this);
                SetRendererSceneLODData(*renderer, 0, m_LODGroupIndex, bit);
                m_RegisteredRenderers.push_back(renderer);
            }
            else if (current != this)
            {
                PostLogMessageFormat("", 0, kLogModeWarning, renderer->GetInstanceID(),
                                     "Renderer '%s' is registered with more than one LODGroup ('%s' and '%s').", renderer->GetName(), GetName(),
                                     current->GetName());
            }
            else
                OrRendererSceneLODMask(*renderer, bit);
        }
    }
}

void LODGroup::ClearRenderers()
{
    // These are raw pointers, so a renderer that goes away must first be taken out with
    // RemoveRenderer.
    for (Renderer* renderer : m_RegisteredRenderers)
    {
        renderer->SetLODGroup(nullptr);
        SetRendererSceneLODData(*renderer, 0, 0, 0);
    }
    m_RegisteredRenderers.clear();
}

void LODGroup::GetRendererLODMask(const Renderer& renderer, uint32_t& groupIndex, uint8_t& mask) const
{
    groupIndex = m_LODGroupIndex;
    mask = 0;
    // Comparing instance IDs avoids resolving the references. The result comes from the levels,
    // not from the claimed list, so the mask is filled in even for an unregistered group, with
    // group index 0.
    const int32_t id = renderer.GetInstanceID();
    for (size_t i = 0; i < m_LODs.size() && i < kMaximumLODLevels; ++i)
        for (const LODRenderer& entry : m_LODs[i].renderers)
            if (entry.renderer.GetInstanceID() == id)
            {
                mask = uint8_t(mask | (1u << i));
                // One hit settles this level's bit; the outer loop goes on, as other levels may
                // list the renderer too.
                break;
            }
}

void LODGroup::RemoveRenderer(Renderer& renderer)
{
    for (size_t i = 0; i < m_RegisteredRenderers.size(); ++i)
        if (m_RegisteredRenderers[i] == &renderer)
        {
            // The last entry fills the gap, so the list's order is not kept. The levels still name
            // the renderer, and a later RegisterRenderers claims it again if the reference
            // resolves.
            m_RegisteredRenderers[i] = m_RegisteredRenderers.back();
            m_RegisteredRenderers.pop_back();
            break;
        }
    if (renderer.GetLODGroup() == this)
        renderer.SetLODGroup(nullptr);
}

template<class TransferFunction>
void LODGroup::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    // The order of the transfers below is the stored layout. The slot index and the claimed
    // renderers are runtime state and are not stored.
    transfer.SetVersion(2);
    transfer.Transfer(m_LocalReferencePoint, "m_LocalReferencePoint", kMetaFlagVectorValue);
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_FadeMode, "m_FadeMode");
    transfer.Transfer(m_AnimateCrossFading, "m_AnimateCrossFading");
    transfer.Align();
    if (transfer.IsReading() && transfer.IsSafeRead() && transfer.IsOldVersion(1))
    {
        dynamic_array<LODStruct50> old(kMemTempAlloc);
        transfer.Transfer(old, "m_LODs");
        // If the data has no such property, the current levels are kept.
        if (transfer.DidReadLastProperty())
        {
            m_LODs.clear();
            for (const LODStruct50& entry : old)
            {
                LOD lod;
                lod.screenRelativeHeight = entry.screenRelativeHeight;
                lod.fadeTransitionWidth = entry.fadeTransitionWidth;
                lod.renderers = entry.renderers;
                m_LODs.push_back(lod);
            }
            // The mode now belongs to the whole group, so the first level's value stands for all
            // of them.
            if (!old.empty())
            {
                if (old[0].fadeMode == 1)
                    m_FadeMode = kLODFadeSpeedTree;
                else if (old[0].fadeMode == 2)
                    m_FadeMode = kLODFadeCrossFade;
            }
        }
    }
    else
        transfer.Transfer(m_LODs, "m_LODs");
    transfer.Align();
    transfer.Transfer(m_Enabled, "m_Enabled", kMetaFlagHidden);
    transfer.Align();
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(LODGroup)

void ProvideLODGroupClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::LODGroup, ConcreteClassImplementation<LODGroup>());
}
