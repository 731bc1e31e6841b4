/*
 * Keeps renderers registered in the renderer scene, holds their materials, property sheets and
 * transform data, and loads, saves and copies that state into render nodes. Enabling and loading
 * go through UpdateSceneRegistration, which compares the wanted state with the scene handle (-1
 * when out of the scene) and calls AddToScene or RemoveFromScene. What the first takes, the second
 * gives back: the update manager's entry, the count per game object and the probe anchor
 * reference. Scene nodes repeat some renderer settings, so code that changes those settings has to
 * write the node too. Other systems are reached through optional function pointers in the camera
 * services, tested before each call.
 */
#include "Runtime/Camera/Renderer.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RendererAnimationBindings.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PPtrTransfer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
    // A persistent pointer field held as an instance id, named by the class it points to.
    template<class T>
    struct PPtrField
    {
        // Held by reference, so a reading transfer writes straight into the renderer's member.
        int32_t& instanceID;
        static const char* GetTypeString() { return GetPPtrTypeString(T::GetClassTypeRecord()); }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferPPtr(instanceID, kMetaFlagHidden | kMetaFlagPPtrField);
        }
    };

    struct MaterialSlot
    {
        // Held by value, unlike PPtrField: slots live in a temporary array during a transfer and
        // are copied to and from the renderer's id array.
        int32_t instanceID = 0;
        static const char* GetTypeString() { return GetPPtrTypeString(TYPEOF(Material)); }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferPPtr(instanceID, kMetaFlagHidden | kMetaFlagPPtrField);
        }
    };

    struct StaticBatchInfoField
    {
        uint16_t& firstSubMesh;
        uint16_t& subMeshCount;
        static const char* GetTypeString() { return "StaticBatchInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(firstSubMesh, "firstSubMesh");
            transfer.Transfer(subMeshCount, "subMeshCount");
        }
    };

    struct Vector4Field
    {
        Vector4f& value;
        static const char* GetTypeString() { return "Vector4f"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(value.x, "x");
            transfer.Transfer(value.y, "y");
            transfer.Transfer(value.z, "z");
            transfer.Transfer(value.w, "w");
        }
    };

    // The stored byte of a flag-word field: its bits at the shift, within the mask.
    uint8_t GetFlagField(uint32_t flags, int shift, uint32_t mask) { return uint8_t((flags >> shift) & mask); }
    void SetFlagField(uint32_t& flags, int shift, uint32_t mask, uint8_t value)
    {
        // The old bits are cleared first, since OR alone could only add bits. A value wider than
        // the mask is cut: 5 with mask 3 stores 1 and leaves the neighbouring fields untouched.
        flags = (flags & ~(mask << shift)) | ((uint32_t(value) & mask) << shift);
    }

    enum { kLightmapIndexLimit = 65535 };

    // How many of each game object's renderers are in the scene: the game object's transform is
    // interested in the renderers' hierarchy system from the first to the last of them.
    std::unordered_map<int32_t, int>& RenderersPerGameObject()
    {
        static std::unordered_map<int32_t, int> counts;
        return counts;
    }
    // -1 while no system is registered.
    TransformHierarchyChangeSystemHandle s_HierarchySystem = -1;

    // A game object that moved in the hierarchy may have left its sorting group: its renderers
    // forget the group so that it is found again.
    void OnRendererHierarchyChanged(const TransformAccess* nodes, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            Transform* transform = nodes[i].hierarchy->transforms[nodes[i].index];
            GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            if (go == nullptr)
                continue;
            // Every renderer among the components is reset, not just the first one.
            for (size_t c = 0; c < go->GetComponentCount(); ++c)
            {
                Component* component = go->GetComponentPtrAtIndex(c);
                if (component != nullptr && component->Is(TYPEOF(Renderer)))
                    static_cast<Renderer*>(component)->SetSortingGroupID(kSortingGroupNone);
            }
        }
    }

    TransformHierarchyChangeSystemHandle RendererHierarchySystem()
    {
        // Registers on first need. When no dispatch exists yet the handle stays -1, and the next
        // call tries again.
        if (s_HierarchySystem == -1)
            if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
                s_HierarchySystem = dispatch->RegisterSystem(4, &OnRendererHierarchyChanged);
        return s_HierarchySystem;
    }

    void SetHierarchyInterest(GameObject* go, bool interested)
    {
        Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
        const TransformHierarchyChangeSystemHandle system = RendererHierarchySystem();
        // Interest is set per transform, so a game object without one, or a missing system, leaves
        // nothing to do.
        if (transform != nullptr && system != -1)
            TransformHierarchyChangeDispatch::SetSystemInterested(transform->GetTransformAccess(), system, interested);
    }

    void CountRendererIn(GameObject* go)
    {
        const int32_t id = go != nullptr ? go->GetInstanceID() : 0;
        // The count before the increment is tested, so only the first renderer turns the interest
        // on; a second one on the same game object just raises the count to 2.
        if (RenderersPerGameObject()[id]++ == 0)
            SetHierarchyInterest(go, true);
    }

    void CountRendererOut(GameObject* go)
    {
        const int32_t id = go != nullptr ? go->GetInstanceID() : 0;
        auto found = RenderersPerGameObject().find(id);
        // The entry can be gone already, because ForgetRendererHierarchySystem empties the table
        // while renderers may still be in the scene.
        if (found == RenderersPerGameObject().end())
            return;
        if (--found->second == 0)
        {
            // The entry is erased rather than left at zero, so the table lists only game objects
            // that have renderers in the scene.
            RenderersPerGameObject().erase(found);
            SetHierarchyInterest(go, false);
        }
    }
}

namespace
{
    int32_t s_IdentityObjectID = 0;

    // The hidden object whose transform stands for statically batched renderers without a loaded root.
    // Kept by its id: when something destroyed it (a clean-up of every object), it is made again.
    Transform& InternalIdentityTransform()
    {
        Object* existing = s_IdentityObjectID != 0 ? FindLoadedObject(s_IdentityObjectID) : nullptr;
        GameObject* identity = existing != nullptr && existing->Is(TYPEOF(GameObject)) ? static_cast<GameObject*>(existing) : nullptr;
        // An object found without a Transform is not usable either, so it is replaced by a new one
        // and the stored id moves on to that.
        if (identity == nullptr || identity->QueryComponent<Transform>() == nullptr)
        {
            GameObject* go = static_cast<GameObject*>(ProduceObjectFromType(TYPEOF(GameObject), TYPEOF(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
            go->Reset();
            go->SetName("InternalIdentityTransform");
            go->SetHideFlags(125);
            go->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            (void)CreateAndAddComponentUnchecked(*go, TYPEOF(Transform));
            s_IdentityObjectID = go->GetInstanceID();
            identity = go;
        }
        return *identity->QueryComponent<Transform>();
    }
}

Transform& Renderer::GetSourceTransform() const
{
    // A nonzero sub-mesh count marks the renderer as statically batched. Its geometry then follows
    // the batch root instead of its own transform, and the identity object stands in when the
    // root's id finds no Transform.
    if (m_RendererData.staticBatchSubMeshCount != 0)
    {
        Object* root = FindLoadedObject(m_StaticBatchRoot);
        if (root != nullptr && root->Is(TYPEOF(Transform)))
            return *static_cast<Transform*>(root);
        return InternalIdentityTransform();
    }
    // Outside a batch the renderer must have a game object with a Transform, as the result is
    // dereferenced without a test.
    return *GetGameObject().QueryComponent<Transform>();
}

void ForgetRendererHierarchySystem()
{
    if (s_HierarchySystem != -1)
        if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
            dispatch->UnregisterSystem(s_HierarchySystem);
    // Back to the start-up state: the next request registers a new system, and with the counts
    // empty the next renderer added to a game object sets its interest again.
    s_HierarchySystem = -1;
    RenderersPerGameObject().clear();
    s_IdentityObjectID = 0;
}

TransformHierarchyChangeSystemHandle GetRendererHierarchySystem()
{
    return s_HierarchySystem;
}

int GetSceneRendererCount(const GameObject& go)
{
    auto found = RenderersPerGameObject().find(go.GetInstanceID());
    return found != RenderersPerGameObject().end() ? found->second : 0;
}

Renderer::Renderer(int rendererType, MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode), BaseRenderer(rendererType), m_Materials(label), m_PropertySheets(label)
{
    uint32_t& flags = m_RendererData.flags;
    // The three usage fields start at 1 instead of the 0 that cleared flags would give. A load
    // overwrites them with the stored values.
    SetFlagField(flags, kRendererMotionVectorsShift, 3, 1);
    SetFlagField(flags, kRendererReflectionProbeUsageShift, 3, 1);
    SetFlagField(flags, kRendererLightProbeUsageShift, 7, 1);
}

Renderer::~Renderer()
{
    // A renderer deleted without its cleanup must not stay behind in the scene; a dying renderer
    // sends no messages.
    m_RendererData.flags &= ~uint32_t(kRendererVisibleBit);
    if (m_LODGroup != nullptr)
        if (void (*removeFromGroup)(Renderer&) = GetCameraServices().removeRendererFromLODGroup)
            removeFromGroup(*this);
    // After CleanupBeforeDelete the handle is already -1, and this call only cancels an addition
    // that a locked scene may still have pending.
    RemoveFromScene();
    ClearPropertySheets();
}

void Renderer::CleanupBeforeDelete()
{
    if (void (*removeFromGroup)(Renderer&) = GetCameraServices().removeRendererFromLODGroup)
        removeFromGroup(*this);
    // Done before the base class's cleanup because RemoveFromScene asks for the game object to
    // lower its renderer count.
    RemoveFromScene();
    Component::CleanupBeforeDelete();
}

void Renderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Component::AwakeAfterLoad(mode);
    RefreshSceneRegistration();
    // A registered renderer whose anchor changed with the load hands its reference over to the new
    // anchor (a renderer that registered just now holds the new one already).
    if (IsInScene())
    {
        if (m_RegisteredProbeAnchor != m_ProbeAnchor)
        {
            RemoveFromProbeAnchorManager();
            AddToProbeAnchorManager();
        }
        m_PreviousProbeAnchor = 0;
    }
}

void Renderer::CheckConsistency()
{
    Component::CheckConsistency();
    // A batch cannot cover more sub-meshes than there are material slots: a loaded count of 5 with
    // 3 materials becomes 3.
    if (m_RendererData.staticBatchSubMeshCount > uint16_t(m_Materials.size()))
        m_RendererData.staticBatchSubMeshCount = uint16_t(m_Materials.size());
}

void Renderer::ResetWithContext()
{
    // A new renderer starts with one slot holding id 0, that is, no material.
    SetMaterialCount(1);
}

void Renderer::Deactivate(int operation)
{
    Component::Deactivate(operation);
    // Removed directly instead of through UpdateSceneRegistration, so the result does not depend
    // on whether the game object still reports itself as active at this point.
    RemoveFromScene();
}

void Renderer::SetEnabled(bool enabled)
{
    // Only one of the conditions for being in the scene; UpdateSceneRegistration weighs it against
    // the rendering flag and the game object's active state.
    m_Enabled = enabled ? 1 : 0;
    UpdateSceneRegistration();
}

void Renderer::SetRenderingFlag(bool value)
{
    // A second switch beside m_Enabled. Transfer does not store it, so turning it off leaves the
    // saved enabled state alone.
    m_RenderingFlag = value ? 1 : 0;
    UpdateSceneRegistration();
}

int Renderer::GetLayer() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? int(go->GetLayer()) : 0;
}

void Renderer::SetMaterialCount(int count)
{
    if (count < 0)
        count = 0;
    if ((size_t)count != m_Materials.size())
    {
        m_Materials.resize_initialized((size_t)count, 0);
        // The sheet array is either empty or as long as the material array. Going from 4 slots to
        // 2 releases sheets 2 and 3 before the array shrinks, since the array holds plain
        // pointers; growing adds null entries.
        if (!m_PropertySheets.empty() && m_PropertySheets.size() != (size_t)count)
        {
            for (size_t i = (size_t)count; i < m_PropertySheets.size(); ++i)
                if (m_PropertySheets[i] != nullptr)
                    m_PropertySheets[i]->Release();
            m_PropertySheets.resize_initialized((size_t)count, nullptr);
        }
    }
    // The batch's sub-mesh count follows the slots down, as in CheckConsistency, but never up.
    if (m_RendererData.staticBatchSubMeshCount > uint16_t(count))
        m_RendererData.staticBatchSubMeshCount = uint16_t(count);
    if (IsInScene())
        NotifySceneNodeChanged();
}

void Renderer::SetPropertySheet(int index, ShaderPropertySheet* sheet)
{
    if (index < 0 || (size_t)index >= m_Materials.size())
        return;
    // The array is made with the first sheet set. From then on CopyPropertySheetsToRenderNode
    // takes its per-slot path, with null entries falling back to the custom properties.
    if (m_PropertySheets.empty())
        m_PropertySheets.resize_initialized(m_Materials.size(), nullptr);
    // The new reference is taken before the old one is dropped: setting the sheet a slot already
    // holds would otherwise free it when the slot has the last reference.
    if (sheet != nullptr)
        sheet->AddRef();
    if (m_PropertySheets[(size_t)index] != nullptr)
        m_PropertySheets[(size_t)index]->Release();
    m_PropertySheets[(size_t)index] = sheet;
}

ShaderPropertySheet* Renderer::GetPropertySheet(int index) const
{
    // A negative index becomes a huge size_t and fails the same comparison, so it also gives null.
    return (size_t)index < m_PropertySheets.size() ? m_PropertySheets[(size_t)index] : nullptr;
}

ShaderPropertySheet* Renderer::GetOrCreateCustomProperties()
{
    if (m_CustomProperties == nullptr)
    {
        m_CustomProperties = VELTO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
        return m_CustomProperties;
    }
    // Render nodes hold references to the sheet as well, so an existing one is unshared before the
    // caller gets it for writing.
    return UnshareShaderPropertySheet(m_CustomProperties, kMemShader);
}

void Renderer::ReleaseCustomProperties()
{
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
    m_CustomProperties = nullptr;
}

void Renderer::ClearPropertySheets()
{
    // The slots are set to null but the array keeps its length, so the renderer goes on being
    // copied slot by slot.
    ReleaseCustomProperties();
    for (ShaderPropertySheet*& sheet : m_PropertySheets)
    {
        if (sheet != nullptr)
            sheet->Release();
        sheet = nullptr;
    }
}

void Renderer::SetLightmapIndex(int value, int kind)
{
    // 0xFFFF is what -1 becomes in 16 bits, so it stands for no lightmap. Values below -1 store it
    // silently; 70000 stores it too, after logging an error.
    uint16_t stored = 0xFFFF;
    if (value >= -1 && value <= kLightmapIndexLimit)
        stored = uint16_t(value);
    else if (value > kLightmapIndexLimit)
        ErrorStringFormat("Lightmap index must be less than %d", kLightmapIndexLimit);
    (kind == 0 ? m_RendererData.lightmapIndex : m_RendererData.realtimeLightmapIndex) = stored;
}

void Renderer::SetLightmapST(int kind, const Vector4f& value)
{
    Vector4f& stored = kind == 0 ? m_RendererData.lightmapScaleOffset : m_RendererData.realtimeLightmapScaleOffset;
    if (stored.x != value.x || stored.y != value.y || stored.z != value.z || stored.w != value.w)
        stored = value;
}

void Renderer::UpdateSortingKey()
{
    // Adding 32768 moves the signed values into unsigned order, with the layer in the upper half
    // so that it outranks the order. Layer -1 with order 0 gives 0x7FFF8000, which sorts before
    // layer 0 with order 0 at 0x80008000; order 5 in layer 0 gives 0x80008005.
    m_RendererData.sortingKey = (uint32_t(uint16_t(m_SortingLayer + 32768)) << 16) | uint32_t(uint16_t(m_SortingOrder + 32768));
    // Within a sorting group the key alone is not enough, so the group's service is told about the
    // change.
    if (GetSortingGroupID() != kSortingGroupNone)
        if (void (*update)(Renderer&) = GetCameraServices().updateRendererSortingGroup)
            update(*this);
}

uint32_t Renderer::GetSortingLayerID() const
{
    const TagManager* tags = GetTagManagerPtr();
    return tags != nullptr ? tags->GetSortingLayerIDFromValue(m_SortingLayer) : 0;
}

void Renderer::AddToProbeAnchorManager()
{
    if (m_ProbeAnchor == 0)
        return;
    if (void (*add)(int32_t) = GetCameraServices().addProbeAnchorReference)
        add(m_ProbeAnchor);
    // Remembers which anchor the reference was taken for. m_ProbeAnchor can be changed by a load
    // before the reference is given back.
    m_RegisteredProbeAnchor = m_ProbeAnchor;
}

void Renderer::RemoveFromProbeAnchorManager()
{
    // Zero means no reference is held, so a second call does nothing.
    if (m_RegisteredProbeAnchor == 0)
        return;
    if (void (*remove)(int32_t) = GetCameraServices().removeProbeAnchorReference)
        remove(m_RegisteredProbeAnchor);
    m_RegisteredProbeAnchor = 0;
}

void Renderer::SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount)
{
    // Only stores the pair and does not mark the renderer dirty, whereas ClearStaticBatchInfo
    // does.
    m_RendererData.staticBatchFirstSubMesh = firstSubMesh;
    m_RendererData.staticBatchSubMeshCount = subMeshCount;
}

void Renderer::ClearStaticBatchInfo()
{
    SetStaticBatchInfo(0, 0);
    // With the count at zero GetSourceTransform returns the renderer's own transform instead of
    // the batch root, so the matrix and bounds have to be computed again.
    NotifySceneNodeChanged();
}

bool Renderer::IsBoundsValid(const AABB& box)
{
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    // A single NaN or infinity in the centre or extent rejects the box.
    for (float v : {c.x, c.y, c.z, e.x, e.y, e.z})
        if (!std::isfinite(v))
            return false;
    return true;
}

void Renderer::UpdateSceneRegistration()
{
    GameObject* go = GetGameObjectPtr();
    const bool wanted = m_Enabled != 0 && m_RenderingFlag != 0 && go != nullptr && go->IsActiveInHierarchy();
    if (wanted && !IsInScene())
        AddToScene();
    else if (!wanted)
        RemoveFromScene();
}

void Renderer::AddToScene()
{
    // Called only while the renderer is out of the scene; a second addition would overwrite the
    // handle of the first.
    const int handle = GetRendererScene().AddRenderer(*this);
    // A locked scene postpones the addition and calls RefreshSceneRegistration when it unlocks.
    if (handle == -1)
        return;
    // Stored before the steps below, since WriteMessageBitToSceneNode and OnCullSceneChanged find
    // the node through it.
    m_SceneHandle = handle;
    WriteMessageBitToSceneNode();
    // The node keeps the cast-shadows mode in its top bits and the dynamic-occludee bit.
    RendererSceneNode& record = GetRendererScene().GetNode(handle);
    // The two-bit mode moves to bits 30 and 31: mode 2 becomes 0x80000000, while the mask keeps
    // the lower 30 bits as they are.
    const uint32_t castShadows = (m_RendererData.flags >> kRendererCastShadowsShift) & 3;
    record.flags = int32_t((uint32_t(record.flags) & 0x3FFFFFFFu) | (castShadows << 30));
    record.rendererByte = (m_RendererData.flags & kRendererDynamicOccludeeBit) != 0 ? 1 : 0;
    // LOD data: the group listing this renderer, if any, and its levels that list it.
    uint32_t groupIndex = 0;
    uint8_t lodMask = 0;
    // A lookup that returns false may have written to its outputs, so both are set back to zero.
    if (bool (*lodGroup)(const Renderer&, uint32_t&, uint8_t&) = GetCameraServices().getRendererLODGroup)
        if (!lodGroup(*this, groupIndex, lodMask))
            groupIndex = 0, lodMask = 0;
    record.rendererValue = 0;
    // The group index takes the low 28 bits and the top four stay, which keeps the shadow mode
    // written above. Mode 2 with group 5 and the two bits between them clear gives 0x80000005.
    record.flags = int32_t((uint32_t(record.flags) & 0xF0000000u) | (groupIndex & 0x0FFFFFFFu));
    record.lodByte = lodMask;
    // Marks that no matrix was taken since the addition, so the first ApplyTransformUpdate uses
    // the current matrix as the previous one and a renderer added again shows no jump from its old
    // place.
    m_LastTransformUpdateFrame = -1;
    GetRendererUpdateManager().OnRendererAdded(*this);
    CountRendererIn(GetGameObjectPtr());
    AddToProbeAnchorManager();
    OnCullSceneChanged();
    // The hook for derived types comes last, when the handle, the node and all registrations are
    // in place.
    DidAddToScene();
}

void Renderer::RefreshSceneRegistration()
{
    UpdateSceneRegistration();
    // Also done out of the scene, because the key lives in the renderer's own data and not in the
    // node.
    UpdateSortingKey();
    if (!IsInScene())
        return;
    // A renderer that was in the scene before this call did not pass through AddToScene, so
    // settings changed by a load are written to its node here.
    RendererSceneNode& record = GetRendererScene().GetNode(m_SceneHandle);
    const uint32_t castShadows = (m_RendererData.flags >> kRendererCastShadowsShift) & 3;
    record.flags = int32_t((uint32_t(record.flags) & 0x3FFFFFFFu) | (castShadows << 30));
    record.rendererByte = (m_RendererData.flags & kRendererDynamicOccludeeBit) != 0 ? 1 : 0;
}

void Renderer::OnLayersChanged()
{
    if (IsInScene())
        GetRendererScene().GetNode(m_SceneHandle).layer = GetLayer();
}

void Renderer::OnCullSceneChanged()
{
    GameObject* go = GetGameObjectPtr();
    if (!IsInScene() || go == nullptr)
        return;
    // The node takes its game object's scene culling mask, not the scene's handle (which a camera's
    // scene mask would not match).
    GetRendererScene().GetNode(m_SceneHandle).sceneCullingMask = go->GetSceneMask();
}

void Renderer::WriteMessageBitToSceneNode()
{
    GameObject* go = GetGameObjectPtr();
    const MessageDescriptor& message = kOnWillRenderObjectMessage;
    // The index is checked before the shift, as shifting a 32-bit value by 32 or more is
    // undefined. Without a game object the bit is cleared.
    const bool receives = go != nullptr && (message.options & kUseNotificationMask) != 0 && message.index >= 0 && message.index < 32 &&
                          (go->GetSupportedMessages() & (1u << message.index)) != 0;
    int32_t& flags = GetRendererScene().GetNode(m_SceneHandle).flags;
    flags = receives ? (flags | kSceneNodeWillRenderObject) : (flags & ~kSceneNodeWillRenderObject);
}

void Renderer::SupportedMessagesDidChange(uint32_t mask)
{
    Component::SupportedMessagesDidChange(mask);
    // Out of the scene there is no node to write; AddToScene sets the bit when the renderer
    // enters.
    if (IsInScene())
        WriteMessageBitToSceneNode();
}

void Renderer::UpdateSceneOfHierarchy(GameObject* root)
{
    Transform* rootTransform = root != nullptr ? root->QueryComponent<Transform>() : nullptr;
    // Called when a root transform enters a scene, as registered in InitializeRendererClass. A
    // root without a scene leaves the nodes as they are.
    if (rootTransform == nullptr || rootTransform->GetScene() == nullptr)
        return;
    // Every game object of the hierarchy, without recursion (hierarchies may be deep).
    std::vector<Transform*> pending{rootTransform};
    // The vector serves as a stack: each transform is taken off once and pushes its children, so
    // the depth of the hierarchy costs heap memory instead of call stack.
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        if (GameObject* go = transform->GetGameObjectPtr())
            if (Renderer* renderer = FindRendererOfGameObject(*go))
                if (renderer->IsInScene())
                    renderer->OnCullSceneChanged();
        for (size_t i = 0; i < transform->GetChildCount(); ++i)
            pending.push_back(&transform->GetChild(i));
    }
}

Renderer* FindRendererOfGameObject(GameObject& go)
{
    // The first renderer in component order wins when a game object has several.
    for (size_t c = 0; c < go.GetComponentCount(); ++c)
    {
        Component* component = go.GetComponentPtrAtIndex(c);
        if (component != nullptr && component->Is(TYPEOF(Renderer)))
            return static_cast<Renderer*>(component);
    }
    return nullptr;
}

bool Renderer::GetTransformAccess(TransformAccess& out) const
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    // On false the output is left untouched, so callers must test the result before using it.
    if (transform == nullptr || transform->GetHierarchyInternal() == nullptr)
        return false;
    out = transform->GetTransformAccess();
    return true;
}

void Renderer::UpdateTransformInfo()
{
    GetRendererUpdateManager().UpdateRendererTransform(*this, GetRendererScene());
}

const AABB& Renderer::GetWorldBounds()
{
    // The stored box may be older than the transform, so it is brought up to date first. The
    // returned reference is to the member itself and changes with later updates; copy it to keep a
    // value.
    UpdateTransformInfo();
    return m_RendererData.worldBounds;
}

const AABB& Renderer::GetLocalBounds()
{
    UpdateTransformInfo();
    return m_RendererData.localBounds;
}

int32_t Renderer::GetMaterialInstance(int index, int flags)
{
    if (index < 0)
        return 0;
    int32_t (*instantiate)(int32_t, Renderer&, int) = GetCameraServices().getInstantiatedMaterial;
    if (instantiate == nullptr)
        return 0;
    // An index past the last slot is allowed: the service is then given id 0 as the source, and
    // the slots grow only if it returns a material.
    const bool inSlots = index < GetMaterialCount();
    const int32_t source = inSlots ? m_Materials[(size_t)index] : 0;
    const int32_t instance = instantiate(source, *this, flags);
    // Nothing is written when no instance was made or when the slot already holds the instance.
    if (instance == 0 || (inSlots && instance == source))
        return instance;
    // With 2 slots and index 3 the count becomes 4, and slot 2 stays at 0.
    if (GetMaterialCount() < index + 1)
        SetMaterialCount(index + 1);
    m_Materials[(size_t)index] = instance;
    return instance;
}

void Renderer::RemoveFromScene()
{
    RendererScene& scene = GetRendererScene();
    // Without a handle the renderer may still be queued by a locked scene. Unless that is
    // cancelled, it would be added at the unlock although it is no longer wanted.
    if (m_SceneHandle == -1)
    {
        scene.CancelPendingAdd(*this);
        return;
    }
    // The counterpart of DidAddToScene runs while the handle and the node are still valid.
    WillRemoveFromScene();
    GetRendererUpdateManager().OnRendererRemoved(*this);
    scene.RemoveRenderer(m_SceneHandle);
    // Cleared only after the scene has used it; from here on IsInScene is false for everything
    // called below.
    m_SceneHandle = -1;
    CountRendererOut(GetGameObjectPtr());
    RemoveFromProbeAnchorManager();
    // Scripts hear of it once the renderer is out, so that one enabling it again adds it afresh.
    if ((m_RendererData.flags & kRendererVisibleBit) != 0)
        BecameInvisible();
}

void Renderer::NotifySceneNodeChanged()
{
    if (IsInScene())
        GetRendererUpdateManager().MarkDirty(*this);
}

void Renderer::BecameVisible()
{
    // The bit is set before the callbacks and the message, so listeners already see the new state.
    // RemoveFromScene relies on this bit to decide whether BecameInvisible is due.
    m_RendererData.flags |= kRendererVisibleBit;
    Object::InvokeEventCallbacks(this, 0);
    if (GetGameObjectPtr() != nullptr)
        SendEngineMessage(kOnBecameVisibleMessage);
}

void Renderer::SendWillRenderObject()
{
    if (GetGameObjectPtr() != nullptr)
        SendEngineMessage(kOnWillRenderObjectMessage);
}

void Renderer::BecameInvisible()
{
    // Cleared before the message, so a handler that takes the renderer out of the scene does not
    // bring on a second BecameInvisible. The message precedes the event callbacks here, the
    // reverse of BecameVisible.
    m_RendererData.flags &= ~uint32_t(kRendererVisibleBit);
    if (GetGameObjectPtr() != nullptr)
        SendEngineMessage(kOnBecameInvisibleMessage);
    Object::InvokeEventCallbacks(this, 1);
}

bool Renderer::CopyPropertySheetsToRenderNode(PerThreadPageAllocator& pages, RenderNode& node) const
{
    if (m_PropertySheets.empty())
    {
        // Without per-slot sheets one pointer stands for the whole renderer; it is null when no
        // custom properties were set.
        ShaderPropertySheet* const single = m_CustomProperties;
        return CopyCustomPropertiesToRenderNode(&single, 1, pages, node);
    }
    enum { kStackSheets = 249 };
    const int count = GetMaterialCount();
    ShaderPropertySheet* stackSheets[kStackSheets];
    ShaderPropertySheet** sheets = stackSheets;
    // Up to 249 slots fit the stack array; from 250 on, a temporary block is used.
    if (count > kStackSheets)
        sheets = static_cast<ShaderPropertySheet**>(VELTO_MALLOC(kMemTempAlloc, sizeof(ShaderPropertySheet*) * (size_t)count));
    for (int i = 0; i < count; ++i)
    {
        ShaderPropertySheet* own = (size_t)i < m_PropertySheets.size() ? m_PropertySheets[(size_t)i] : nullptr;
        // A slot's own sheet replaces the custom properties for that slot and is not merged with
        // them.
        sheets[i] = own != nullptr ? own : m_CustomProperties;
    }
    const bool copied = CopyCustomPropertiesToRenderNode(sheets, count, pages, node);
    // The result is kept in a variable so that the temporary block is freed on failure as well.
    if (sheets != stackSheets)
        VELTO_FREE(kMemTempAlloc, sheets);
    return copied;
}

int Renderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context)
{
    RenderNode& node = queue.GetNode(context.nodeIndex);
    FillRenderNodeCommon(node, context.lodFade);
    // Fails when the node's data gets no page; -1 tells the caller that no node was built.
    if (!CopyPropertySheetsToRenderNode(*context.pages, node))
        return -1;
    node.rendererInstanceID = GetInstanceID();
    int16_t (*volumeIndex)(const Renderer&) = GetCameraServices().getRendererLightProbeVolumeIndex;
    // A volume index of -1 is passed when no service can supply one.
    FillRenderNodeProbes(m_ProbeAnchor, m_LightProbeHint, volumeIndex != nullptr ? volumeIndex(*this) : int16_t(-1), node);
    if (!CopyRendererMaterialsToRenderNode(*this, *context.pages, node))
        return -1;
    // The base class has no drawing of its own. Clearing these fields keeps ReleaseNodes from
    // calling a cleanup callback that was never set.
    node.nodeData = nullptr;
    node.drawCallback = nullptr;
    node.alternateDrawCallback = nullptr;
    node.batchDrawCallback = nullptr;
    node.cleanupCallback = nullptr;
    return context.nodeIndex;
}

template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(1);
    uint32_t& flags = m_RendererData.flags;
    // The flag word is stored as separate named bytes: each field is unpacked into a local,
    // transferred, and packed again only when reading.
    uint8_t castShadows = GetFlagField(flags, kRendererCastShadowsShift, 3);
    uint8_t receiveShadows = GetFlagField(flags, 8, 1);
    uint8_t dynamicOccludee = GetFlagField(flags, 18, 1);
    uint8_t motionVectors = GetFlagField(flags, kRendererMotionVectorsShift, 3);
    uint8_t lightProbeUsage = GetFlagField(flags, kRendererLightProbeUsageShift, 7);
    uint8_t reflectionProbeUsage = GetFlagField(flags, kRendererReflectionProbeUsageShift, 3);
    bool enabled = m_Enabled != 0;
    transfer.Transfer(enabled, "m_Enabled", kMetaFlagHidden);
    transfer.Transfer(castShadows, "m_CastShadows");
    transfer.Transfer(receiveShadows, "m_ReceiveShadows", kMetaFlagByteIsBoolean);
    transfer.Transfer(dynamicOccludee, "m_DynamicOccludee", kMetaFlagByteIsBoolean);
    transfer.Transfer(motionVectors, "m_MotionVectors");
    transfer.Transfer(lightProbeUsage, "m_LightProbeUsage");
    transfer.Transfer(reflectionProbeUsage, "m_ReflectionProbeUsage");
    // Seven one-byte fields precede this point, which leaves the stream unaligned.
    transfer.Align();
    if (transfer.IsReading())
    {
        // Written directly instead of through SetEnabled: the game object may not be ready during
        // a read, and AwakeAfterLoad refreshes the scene registration afterwards.
        m_Enabled = enabled ? 1 : 0;
        SetFlagField(flags, kRendererCastShadowsShift, 3, castShadows);
        SetFlagField(flags, 8, 1, receiveShadows);
        SetFlagField(flags, 18, 1, dynamicOccludee);
        SetFlagField(flags, kRendererMotionVectorsShift, 3, motionVectors);
        SetFlagField(flags, kRendererLightProbeUsageShift, 7, lightProbeUsage);
        SetFlagField(flags, kRendererReflectionProbeUsageShift, 3, reflectionProbeUsage);
    }
    transfer.Transfer(m_RendererData.renderingLayerMask, "m_RenderingLayerMask");
    const uint32_t hiddenSetting = kMetaFlagPPtrField | kMetaFlagHidden;
    transfer.Transfer(m_RendererData.lightmapIndex, "m_LightmapIndex", hiddenSetting);
    transfer.Transfer(m_RendererData.realtimeLightmapIndex, "m_LightmapIndexDynamic", hiddenSetting);
    Vector4Field scaleOffset{m_RendererData.lightmapScaleOffset};
    transfer.Transfer(scaleOffset, "m_LightmapTilingOffset", hiddenSetting);
    Vector4Field realtimeScaleOffset{m_RendererData.realtimeLightmapScaleOffset};
    transfer.Transfer(realtimeScaleOffset, "m_LightmapTilingOffsetDynamic", hiddenSetting);

    // The ids pass through a temporary array whose element type transfers each one as a material
    // pointer instead of a plain integer.
    dynamic_array<MaterialSlot> materials(kMemTempAlloc);
    if (!transfer.IsReading())
    {
        materials.resize_initialized(m_Materials.size(), MaterialSlot());
        for (size_t i = 0; i < m_Materials.size(); ++i)
            materials[i].instanceID = m_Materials[i];
    }
    transfer.Transfer(materials, "m_Materials");
    // A remapping transfer changes the ids in the temporary array, so they are copied back just as
    // after a read. Only a read may change the number of slots.
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
    {
        const size_t count = materials.size();
        if (transfer.IsReading())
            SetMaterialCount(int(count));
        for (size_t i = 0; i < count && i < m_Materials.size(); ++i)
            m_Materials[i] = materials[i].instanceID;
    }

    // Read after the materials, so the clamp in SetMaterialCount has not seen this count;
    // CheckConsistency limits it to the slots.
    StaticBatchInfoField batch{m_RendererData.staticBatchFirstSubMesh, m_RendererData.staticBatchSubMeshCount};
    transfer.Transfer(batch, "m_StaticBatchInfo", kMetaFlagHidden);
    PPtrField<Transform> root{m_StaticBatchRoot};
    transfer.Transfer(root, "m_StaticBatchRoot", kMetaFlagHidden);
    // Must come before the anchor is transferred, which overwrites the old value.
    if (transfer.IsReading())
        m_PreviousProbeAnchor = m_ProbeAnchor;
    PPtrField<Transform> anchor{m_ProbeAnchor};
    transfer.Transfer(anchor, "m_ProbeAnchor");
    PPtrField<GameObject> volume{m_LightProbeVolumeOverride};
    transfer.Transfer(volume, "m_LightProbeVolumeOverride");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", hiddenSetting);
    transfer.Transfer(m_SortingLayer, "m_SortingLayer", kMetaFlagHidden);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kMetaFlagHidden);
    transfer.Align();
    // The key itself is not stored; it is rebuilt from the layer and order just read.
    if (transfer.IsReading())
        UpdateSortingKey();
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(Renderer)
VELTO_INSTANTIATE_TRANSFER_FUNCTION(Renderer)

void Renderer::ApplyTransformUpdate(const Matrix4x4f& matrix, uint32_t transformType, int frameNumber, AABB* sceneBounds)
{
    m_RendererData.transformType = transformType;
    // Only the first update of a frame moves the current matrix to the previous one. With A from
    // frame 10, then B and C both in frame 11, the previous matrix stays A while the world matrix
    // ends as C.
    if (m_LastTransformUpdateFrame != frameNumber)
    {
        // -1 means there is no earlier matrix since the renderer was added, so the previous one
        // equals the new one and no motion results.
        m_RendererData.previousWorldMatrix = m_LastTransformUpdateFrame == -1 ? matrix : m_RendererData.worldMatrix;
        m_LastTransformUpdateFrame = frameNumber;
    }
    m_RendererData.worldMatrix = matrix;
    TransformAABB(m_RendererData.localBounds, matrix, m_RendererData.worldBounds);
    // The array is indexed by scene handle, so a renderer out of the scene updates only its own
    // box.
    if (sceneBounds != nullptr && m_SceneHandle != -1)
        sceneBounds[m_SceneHandle] = m_RendererData.worldBounds;
}

bool Renderer::StorePreviousMatrixOnce(int frameNumber, const Matrix4x4f& saved)
{
    // False when this frame's previous matrix is already stored. After a true result the frame is
    // marked, so an ApplyTransformUpdate in the same frame leaves the stored matrix alone.
    if (m_LastTransformUpdateFrame == frameNumber)
        return false;
    m_RendererData.previousWorldMatrix = m_LastTransformUpdateFrame == -1 ? m_RendererData.worldMatrix : saved;
    m_LastTransformUpdateFrame = frameNumber;
    return true;
}

namespace
{
    // Plain functions that forward to the members; the table calls them with a Component, and the
    // cast holds because they are registered for Renderer types only.
    void OnRendererLayersChanged(Component* receiver, int, MessageData&) { static_cast<Renderer*>(receiver)->OnLayersChanged(); }
    void OnRendererCullSceneChanged(Component* receiver, int, MessageData&) { static_cast<Renderer*>(receiver)->OnCullSceneChanged(); }

    void InitializeRendererClass()
    {
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.RegisterHandler(TYPEOF(Renderer), kOnLayersChangedMessage, &OnRendererLayersChanged, nullptr);
        table.RegisterHandler(TYPEOF(Renderer), kOnCullSceneChangedMessage, &OnRendererCullSceneChanged, nullptr);
        (void)GetGlobalCallbacks().onRootTransformEnteredScene.Register(&Renderer::UpdateSceneOfHierarchy);
        (void)RendererHierarchySystem();
        RegisterRendererAnimationBindings();
    }

    void CleanupRendererClass()
    {
        // Takes back the hierarchy callback registered at initialization, with the same function
        // pointer as the key.
        GetGlobalCallbacks().onRootTransformEnteredScene.Unregister(&Renderer::UpdateSceneOfHierarchy);
        ForgetRendererHierarchySystem();
        CleanupRendererAnimationBindings();
    }
}

void ProvideRendererClassImplementation()
{
    EngineClassImplementation implementation;
    // Renderer serves as a base class, so its entry gets a factory that makes no object; concrete
    // types bring their own.
    implementation.factory = &ProduceNothing;
    implementation.size = int32_t(sizeof(Renderer));
    implementation.initCallback = &InitializeRendererClass;
    implementation.cleanupCallback = &CleanupRendererClass;
    ProvideEngineClassImplementation(ClassID::Renderer, implementation);
}
