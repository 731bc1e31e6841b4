/*
 * Holds a particle renderer's serialized settings, turns its mesh references into the pointers,
 * triangle lists and bounds that drawing uses, and connects the renderer type to the engine.
 * Transfer reads the settings and upgrades older data; AwakeAfterLoad then resolves the meshes and
 * sets the mask property. A zero m_VertexStreamHash tells the rest of the renderer that the vertex
 * layout is out of date, and changes to the streams, render mode or instancing made in Transfer
 * reset it. Each mesh in use keeps a link back to the renderer, so its deletion can clear the
 * pointers held here. Filling render nodes and preparing them is passed on to free functions.
 */
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Modules/ParticleSystem/Core/ParticleBounds.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Rendering/MeshParticleSet.h"
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJob.h"
#include "Runtime/Camera/RenderNodePreparation.h"
#include "Runtime/Camera/RendererUpdateManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PPtrTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/ComputeShader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
    // Reported by ResolveMeshes, which then treats the mesh as absent.
    const char* const kRendererComponentSubMeshError = "Particle system meshes will only work with exactly one (1) sub mesh";

    // The mark the stored layout carries on the alignment and the two switches.
    constexpr uint32_t kRendererComponentMarkedField = 0x800000;

    // This list has no terminator, unlike the stored ones: ApplyDefaults appends it, and
    // GetVertexStreamMask takes the length from sizeof instead of searching for the end.
    const uint8_t kRendererComponentDefaultStreams[] = {kParticleStreamPosition, kParticleStreamNormal, kParticleStreamColor, kParticleStreamTexCoord0};

    // Older data kept a bit mask of stream groups; each bit stands for these streams, in bit order.
    struct RendererComponentMaskStreams
    {
        // Says how many ids are valid. Unused ids are zero, which is also the position stream's
        // id, so a reader has to stop at the count.
        uint8_t count;
        uint8_t ids[3];
    };
    // The position in the table is the bit number: bit 5, for example, adds streams 5, 8 and 9.
    // All fourteen entries together give 23 streams, well within a list's 45.
    const RendererComponentMaskStreams kRendererComponentMaskBits[] = {
        {1, {0}},       {1, {1}},      {1, {2}},      {1, {3}},      {2, {4, 5}},   {3, {5, 8, 9}}, {2, {10, 11}},
        {2, {14, 12}},  {2, {16, 15}}, {2, {19, 31}}, {2, {21, 22}}, {1, {34}},     {1, {38}},      {2, {25, 27}},
    };
    // 27 is binary 11011, so bits 0, 1, 3 and 4 are set, which the table expands to streams 0, 1,
    // 3, 4 and 5.
    constexpr int32_t kRendererComponentDefaultStreamMask = 27;

    // Fills a stream list (ids, the terminator, zeros after it) from the older mask.
    void RendererComponentStreamsFromMask(uint32_t mask, uint8_t (&streams)[kMaxParticleVertexStreams + 1])
    {
        std::memset(streams, 0, sizeof streams);
        int n = 0;
        // Mask bits beyond the table are ignored, and a mask of zero leaves a list holding only
        // the terminator.
        for (size_t bit = 0; bit < sizeof kRendererComponentMaskBits / sizeof kRendererComponentMaskBits[0]; ++bit)
            if ((mask & (1u << bit)) != 0)
                for (uint8_t k = 0; k < kRendererComponentMaskBits[bit].count; ++k)
                    streams[n++] = kRendererComponentMaskBits[bit].ids[k];
        streams[n] = kParticleStreamEnd;
    }

    // The number of streams before the terminator (at most the list's capacity).
    int RendererComponentStreamCount(const uint8_t* streams)
    {
        // The capacity test comes first, so a list filled without a terminator still ends the
        // search inside the array.
        int n = 0;
        while (n < kMaxParticleVertexStreams && streams[n] != kParticleStreamEnd)
            ++n;
        return n;
    }

    // The triangle-list form of a strip: every triple of pairwise different indices is one
    // triangle, the first two swapped on odd positions to keep the winding.
    template<class Index>
    void RendererComponentStripToTriangles(const Index* strip, size_t count, dynamic_array<uint32_t>& triangles)
    {
        triangles.clear();
        // Written as j + 2 < count because count - 2 would wrap around for a strip of fewer than
        // two indices. The strip 0, 1, 2, 3 gives the triangles (0, 1, 2) and (2, 1, 3).
        for (size_t j = 0; j + 2 < count; ++j)
        {
            const uint32_t a = strip[j], b = strip[j + 1], c = strip[j + 2];
            // Repeated indices join separate pieces of a strip and cover no area. The skipped
            // triple still counts towards j, so the winding of the triangles after it stays right.
            if (a == b || b == c || a == c)
                continue;
            if ((j & 1) != 0)
                triangles.push_back(b), triangles.push_back(a);
            else
                triangles.push_back(a), triangles.push_back(b);
            triangles.push_back(c);
        }
    }

    // The strip sub-mesh's indices as triangles, read with the mesh's own index size and never past
    // its index buffer.
    void RendererComponentConvertStrip(const Mesh& mesh, dynamic_array<uint32_t>& triangles)
    {
        // Cleared before the early return, so a mesh without index data doesn't keep the triangles
        // of an earlier one.
        triangles.clear();
        const SubMesh& subMesh = mesh.GetSubMesh(0);
        const void* first = mesh.GetSubMeshIndexData(0);
        if (first == nullptr)
            return;
        const bool wide = mesh.GetIndexFormat() == 1;
        const size_t indexSize = wide ? 4 : 2;
        // Counts the whole indices between the sub-mesh's first byte and the buffer's end. With
        // 100 bytes, a first byte of 40 and 16-bit indices that is 30, so a sub-mesh claiming 50
        // indices is read as 30.
        const size_t available = (mesh.GetSharedData().m_IndexBuffer.size() - subMesh.firstByte) / indexSize;
        const size_t count = std::min<size_t>(subMesh.indexCount, available);
        if (wide)
            RendererComponentStripToTriangles(static_cast<const uint32_t*>(first), count, triangles);
        else
            RendererComponentStripToTriangles(static_cast<const uint16_t*>(first), count, triangles);
    }

    int32_t RendererComponentMaskPropertyID()
    {
        // The static keeps the id after the first call, so the name is looked up only once.
        static const int32_t id = ShaderPropertyNameToID("_MaskInteractionEnabled");
        return id;
    }

    // A mesh of the renderer is being deleted.
    void RendererComponentOnMeshDeleted(Component* receiver, int, MessageData& data)
    {
        // The cast relies on InitializeClass registering this handler for ParticleSystemRenderer
        // alone. The message data carries the mesh being deleted.
        static_cast<ParticleSystemRenderer*>(receiver)->ForgetMesh(data.GetData<Mesh*>());
    }
}

ParticleSystemRenderer::ParticleSystemRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererTypeParticleSystem, label, mode)
{
    // Particles cast and receive no shadows and use no probes unless asked.
    m_RendererData.flags &= ~uint32_t((3u << kRendererCastShadowsShift) | kRendererReceiveShadowsBit | kRendererReflectionProbeUsageMask |
                                      kRendererLightProbeUsageMask);
    for (int i = 0; i < 4; ++i)
    {
        m_MeshIndexLists[i].set_memory_label(kMemDynamicArray);
        // The owner is what a mesh finds when it walks its list of users, so it is set before any
        // node can be linked.
        m_MeshUserNodes[i].SetOwner(this);
    }
    m_RenderData = ParticleRenderData();
    ApplyDefaults();
}

// Nothing is released here: the mesh links and the instance buffer are given up in
// CleanupBeforeDelete, which has to run first.
ParticleSystemRenderer::~ParticleSystemRenderer() = default;

// Shared by the constructor and both resets. It rewrites the serialized settings but leaves the
// mesh references alone.
void ParticleSystemRenderer::ApplyDefaults()
{
    ParticleRendererSettings& s = m_Settings;
    s.m_RenderMode = kParticleRenderBillboard;
    s.m_SortMode = kParticleSortNone;
    s.m_MinParticleSize = 0.0f;
    s.m_MaxParticleSize = 0.5f;
    s.m_CameraVelocityScale = 0.0f;
    s.m_VelocityScale = 0.0f;
    s.m_LengthScale = 2.0f;
    s.m_SortingFudge = 0.0f;
    s.m_NormalDirection = 1.0f;
    s.m_RenderAlignment = kParticleAlignView;
    s.m_Pivot = Vector3f(0.0f, 0.0f, 0.0f);
    s.m_UseCustomVertexStreams = false;
    s.m_EnableGPUInstancing = true;
    // The list ends up as 0, 1, 3, 4, 45 with zeros after it. Clearing first keeps ids of a longer
    // earlier list from staying behind the terminator.
    std::memset(s.m_VertexStreams, 0, sizeof s.m_VertexStreams);
    std::memcpy(s.m_VertexStreams, kRendererComponentDefaultStreams, sizeof kRendererComponentDefaultStreams);
    s.m_VertexStreams[sizeof kRendererComponentDefaultStreams] = kParticleStreamEnd;
    s.m_MaskInteraction = kParticleMaskNone;
    // Zero marks the derived layout as stale, so the active list is no longer taken as valid.
    s.m_VertexStreamHash = 0;
    // An inverted box stands for empty bounds: the first mesh merged in replaces every component,
    // whatever its position.
    const float inf = std::numeric_limits<float>::infinity();
    s.m_MeshBoundsMin = Vector3f(inf, inf, inf);
    s.m_MeshBoundsMax = Vector3f(-inf, -inf, -inf);
}

void ParticleSystemRenderer::CleanupBeforeDelete()
{
    // The nodes are members of this object, so a mesh's user list must not still point at them
    // once the renderer is destroyed.
    for (ListNode<Component>& node : m_MeshUserNodes)
        node.RemoveFromList();
    if (m_RenderData.instanceBuffer != nullptr)
    {
        // The renderer owns this buffer. The pointer is cleared after the delete, so a second
        // cleanup would find nothing to free.
        VELTO_DELETE(m_RenderData.instanceBuffer, kMemParticles);
        m_RenderData.instanceBuffer = nullptr;
    }
    Renderer::CleanupBeforeDelete();
}

void ParticleSystemRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Renderer::AwakeAfterLoad(mode);
    // The second slot holds the trail material.
    if (GetMaterialCount() < 2)
        SetMaterialCount(2);
    // Loading fills in only the references; the pointers, triangle lists and bounds in the
    // settings are derived from them here.
    ResolveMeshes();
    UpdateMaskInteractionProperty();
}

void ParticleSystemRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    ParticleRendererSettings& s = m_Settings;
    // Comparing with "greater than zero" turns a NaN into 0 as well as a negative size.
    s.m_MinParticleSize = s.m_MinParticleSize > 0.0f ? s.m_MinParticleSize : 0.0f;
    // Depends on the minimum being corrected first. A minimum of 0.6 with a maximum of 0.5 raises
    // the maximum to 0.6, so the range is never inverted.
    s.m_MaxParticleSize = s.m_MinParticleSize < s.m_MaxParticleSize ? s.m_MaxParticleSize : s.m_MinParticleSize;
    s.m_NormalDirection = s.m_NormalDirection < 0.0f ? 0.0f : std::min(s.m_NormalDirection, 1.0f);
}

void ParticleSystemRenderer::Reset() { ApplyDefaults(); }

void ParticleSystemRenderer::ResetWithContext()
{
    Renderer::ResetWithContext();
    ApplyDefaults();
}

void ParticleSystemRenderer::BecameVisible()
{
    Renderer::BecameVisible();
    // Visibility drives the simulation as well as the drawing: a system on the same game object is
    // told to resume here, and BecameInvisible lets it cull itself.
    if (ParticleSystem* system = GetParticleSystem())
        system->Uncull();
}

void ParticleSystemRenderer::BecameInvisible()
{
    Renderer::BecameInvisible();
    if (ParticleSystem* system = GetParticleSystem())
        system->CullIfInvisible();
}

int ParticleSystemRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeAddContext& context)
{
    return FillParticleRenderNode(*this, queue, context);
}

void ParticleSystemRenderer::SetParticleRenderingFlag(bool on)
{
    if (ParticleSystem* system = GetParticleSystem())
        system->SetTransformInterest(on);
    SetRenderingFlag(on);
}

void ParticleSystemRenderer::RefreshSceneNode() { NotifySceneNodeChanged(); }

// Packs the usable meshes to the front: i walks the references and d counts those accepted.
// References A, missing, B, missing give the pointers A, B, null, null. Since d never exceeds i,
// clearing slot i cannot wipe out a mesh already accepted. Triangle lists and user links follow
// the packed index d.
void ParticleSystemRenderer::ResolveMeshes()
{
    ParticleRendererSettings& s = m_Settings;
    const float inf = std::numeric_limits<float>::infinity();
    s.m_MeshBoundsMin = Vector3f(inf, inf, inf);
    s.m_MeshBoundsMax = Vector3f(-inf, -inf, -inf);
    int d = 0;
    for (int i = 0; i < 4; ++i)
    {
        s.m_Meshes[i] = nullptr;
        Mesh* mesh = m_MeshRefs[i].Resolve();
        // A mesh whose channels the mesh writers would misread counts as missing.
        if (mesh != nullptr && !MeshParticleMeshIsReadable(*mesh))
            mesh = nullptr;
        // A mesh dropped as unreadable is already null here and passes silently; only a wrong
        // sub-mesh count is reported.
        if (mesh == nullptr || mesh->GetSubMeshCount() != 1)
        {
            if (mesh != nullptr)
                ErrorStringObject(kRendererComponentSubMeshError, GetInstanceID());
            // Slot i has not been taken by a packed mesh yet, so this removes only what an earlier
            // call left there.
            m_MeshUserNodes[i].RemoveFromList();
            m_MeshIndexLists[i].clear();
            continue;
        }
        s.m_Meshes[d] = mesh;
        // A strip becomes a triangle list, so that drawing deals with a single topology. For other
        // meshes the list is emptied, which tells old converted data apart from a mesh using its
        // own indices.
        if (mesh->GetSubMesh(0).topology == kMeshTopologyTriangleStrip)
            RendererComponentConvertStrip(*mesh, m_MeshIndexLists[d]);
        else
            m_MeshIndexLists[d].clear();
        // One link per mesh: a mesh named in two slots would otherwise have the renderer twice in
        // its user list, and forgetting it while the mesh walks that list would cut the walk short.
        m_MeshUserNodes[i].RemoveFromList();
        // Searches only the slots filled before d. If the mesh is found there, the earlier node
        // already links it and node d stays unlinked.
        if (std::find(s.m_Meshes, s.m_Meshes + d, mesh) == s.m_Meshes + d)
            mesh->AddUserAtFront(m_MeshUserNodes[d]);
        else
            m_MeshUserNodes[d].RemoveFromList();
        // Merges the mesh's box into the running bounds as corners. When no mesh is accepted, the
        // bounds keep their inverted infinite values.
        const AABB& bounds = mesh->GetLocalAABB();
        const Vector3f low = bounds.m_Center - bounds.m_Extent;
        const Vector3f high = bounds.m_Center + bounds.m_Extent;
        s.m_MeshBoundsMin = Vector3f(std::min(s.m_MeshBoundsMin.x, low.x), std::min(s.m_MeshBoundsMin.y, low.y), std::min(s.m_MeshBoundsMin.z, low.z));
        s.m_MeshBoundsMax = Vector3f(std::max(s.m_MeshBoundsMax.x, high.x), std::max(s.m_MeshBoundsMax.y, high.y), std::max(s.m_MeshBoundsMax.z, high.z));
        ++d;
    }
}

// Clears every slot holding the mesh, not just the first, because one mesh may be named twice. The
// remaining meshes are not moved up, so they still match their triangle lists by index. The bounds
// are left as they were until ResolveMeshes runs again.
void ParticleSystemRenderer::ForgetMesh(const Mesh* mesh)
{
    if (mesh == nullptr)
        return;
    for (int i = 0; i < 4; ++i)
        if (m_Settings.m_Meshes[i] == mesh)
        {
            m_Settings.m_Meshes[i] = nullptr;
            m_MeshUserNodes[i].RemoveFromList();
        }
}

void ParticleSystemRenderer::UpdateMaskInteractionProperty()
{
    ShaderPropertySheet* sheet = GetOrCreateCustomProperties();
    if (sheet == nullptr)
        return;
    // The property is only a switch: both the inside and the outside setting give 1, and no
    // masking gives 0.
    sheet->SetFloat(RendererComponentMaskPropertyID(), 0, m_Settings.m_MaskInteraction != kParticleMaskNone ? 1.0f : 0.0f);
    // Follows the write so that the sheet's hash covers the new value.
    sheet->ComputeHash();
}

// Returns one bit for each listed stream id. The active list is used while the layout is valid;
// otherwise the stored list if custom streams are on, or else the default one. The default streams
// 0, 1, 3 and 4 give 1 + 2 + 8 + 16 = 27.
uint64_t ParticleSystemRenderer::GetVertexStreamMask() const
{
    const ParticleRendererSettings& s = m_Settings;
    const uint8_t* list = s.m_VertexStreamHash != 0 ? s.m_ActiveVertexStreams
                          : s.m_UseCustomVertexStreams ? s.m_VertexStreams
                                                       : kRendererComponentDefaultStreams;
    // The default list is recognised by its address because it has no terminator to count up to.
    const int count = list == kRendererComponentDefaultStreams ? int(sizeof kRendererComponentDefaultStreams) : RendererComponentStreamCount(list);
    uint64_t mask = 0;
    // A stored list may hold any byte value read from data. Ids of 45 and above name no stream and
    // are skipped, which also keeps the shift below 64.
    for (int i = 0; i < count; ++i)
        if (list[i] < kMaxParticleVertexStreams)
            mask |= uint64_t(1) << list[i];
    return mask;
}

void ParticleSystemRenderer::InitializeClass()
{
    // Asks for the delete message with a Mesh as its data, which is what the handler unpacks.
    GetMessageHandlerTable().RegisterHandler(TYPEOF(ParticleSystemRenderer), kOnDidModifyMeshDeleteMessage, &RendererComponentOnMeshDeleted, TYPEOF(Mesh));
    RegisterRendererTypeCallbacks(kRendererTypeParticleSystem, &PrepareParticleRenderNodesMainThread, &PrepareParticleRenderNodesJob);
    // Without a transform change dispatch the update callback isn't registered. The change mask
    // given here is the same one the callback tests before refreshing an emitter.
    if (GetTransformChangeDispatchPtr() != nullptr)
        GetRendererUpdateManager().RegisterRendererType(kRendererTypeParticleSystem, ParticleTransformChangeMask(), &UpdateParticleRendererTransforms,
                                                        &RendererUpdateManager::CreateDefaultJobContext,
                                                        &RendererUpdateManager::CreateDefaultJobContextForRenderer,
                                                        &RendererUpdateManager::DestroyDefaultJobContext);
    // The cameras reach the geometry set-up through the particle system manager's forwarding
    // callback, which the manager registers when it is made.
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    // The check keeps a repeated initialization from registering the function twice; the two
    // device callbacks below are guarded in the same way.
    if (!callbacks.onGraphicsInitialized.IsRegistered(&BuildParticleStencilStates))
        (void)callbacks.onGraphicsInitialized.Register(&BuildParticleStencilStates);
    // The first callback builds the stencil states and the second releases them, so they follow
    // the lifetime of the device's resources.
    GfxDeviceResourceCallbacks& device = GetGfxDeviceResourceCallbacks();
    if (!device.first.IsRegistered(&BuildParticleStencilStates))
        (void)device.first.Register(&BuildParticleStencilStates);
    if (!device.second.IsRegistered(&ReleaseParticleStencilStates))
        (void)device.second.Register(&ReleaseParticleStencilStates);
}

void ParticleSystemRenderer::CleanupClass()
{
    GfxDeviceResourceCallbacks& device = GetGfxDeviceResourceCallbacks();
    device.first.Unregister(&BuildParticleStencilStates);
    device.second.Unregister(&ReleaseParticleStencilStates);
    // Null callbacks take the place of the render node functions set in InitializeClass.
    RegisterRendererTypeCallbacks(kRendererTypeParticleSystem, nullptr, nullptr);
}

// Looks the system up on each call instead of caching it. The answer is null without a game object
// or a particle system on it, so callers have to test it.
ParticleSystem* ParticleSystemRenderer::GetParticleSystem() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
}

// Stores the list as a plain byte array of the ids in use, without terminator or padding, and
// rebuilds the fixed form on reading.
template<class TransferFunction>
void ParticleSystemRenderer::TransferStreamList(TransferFunction& transfer)
{
    ParticleRendererSettings& s = m_Settings;
    dynamic_array<uint8_t> streams(kMemTempAlloc);
    if (!transfer.IsReading())
        streams.assign(s.m_VertexStreams, s.m_VertexStreams + RendererComponentStreamCount(s.m_VertexStreams));
    transfer.Transfer(streams, "m_VertexStreams");
    // The array is made of single bytes and may have any length, so the alignment is restored
    // before the next field.
    transfer.Align();
    if (!transfer.IsReading())
        return;
    // When the data has no such field, the list already in the settings is kept.
    if (transfer.DidReadLastProperty())
    {
        // The fixed list holds 45 streams: a longer stored list keeps its first 45. A stored 45
        // ends the list where it stands.
        std::memset(s.m_VertexStreams, 0, sizeof s.m_VertexStreams);
        const size_t kept = std::min<size_t>(streams.size(), kMaxParticleVertexStreams);
        if (kept != 0)  // an empty stored list has no bytes to copy (and no data pointer)
            std::memcpy(s.m_VertexStreams, streams.data(), kept);
        // kept is at most 45, the index of the list's last byte, so the terminator always fits.
        // Three stored ids put it at index 3.
        s.m_VertexStreams[kept] = kParticleStreamEnd;
    }
    // Reset on every read, even when the field was absent, so the layout is derived again from the
    // loaded settings.
    s.m_VertexStreamHash = 0;
}

// Reads or writes the settings in a fixed order, then upgrades older data. The upgrades come after
// the fields they depend on, such as the render mode, and change the values just read.
template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.SetVersion(5);
    ParticleRendererSettings& s = m_Settings;
    // Remembered before the fields are overwritten, for the comparison at the end.
    const uint16_t modeBefore = s.m_RenderMode;
    const bool instancingBefore = s.m_EnableGPUInstancing;

    transfer.Transfer(s.m_RenderMode, "m_RenderMode");
    transfer.Transfer(s.m_SortMode, "m_SortMode");
    transfer.Transfer(s.m_MinParticleSize, "m_MinParticleSize");
    transfer.Transfer(s.m_MaxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(s.m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(s.m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(s.m_LengthScale, "m_LengthScale");
    transfer.Transfer(s.m_SortingFudge, "m_SortingFudge");
    transfer.Transfer(s.m_NormalDirection, "m_NormalDirection");
    transfer.Transfer(s.m_RenderAlignment, "m_RenderAlignment", kRendererComponentMarkedField);
    transfer.Transfer(s.m_Pivot, "m_Pivot", kMetaFlagVectorValue);
    transfer.Transfer(s.m_UseCustomVertexStreams, "m_UseCustomVertexStreams", kRendererComponentMarkedField);
    transfer.Transfer(s.m_EnableGPUInstancing, "m_EnableGPUInstancing", kRendererComponentMarkedField);
    // Restores the alignment after the single-byte switches, before the stream list begins.
    transfer.Align();
    TransferStreamList(transfer);
    transfer.Transfer(m_MeshRefs[0], "m_Mesh");
    transfer.Transfer(m_MeshRefs[1], "m_Mesh1");
    transfer.Transfer(m_MeshRefs[2], "m_Mesh2");
    transfer.Transfer(m_MeshRefs[3], "m_Mesh3");

    // Older data: instancing came later, mesh particles were aligned locally, stretched pivots
    // counted twice and the streams were a mask of groups.
    if (transfer.IsOldVersion(4))
        s.m_EnableGPUInstancing = false;
    // Applies only to mesh particles; other render modes keep the alignment that was read.
    if (transfer.IsOldVersion(3) && s.m_RenderMode == kParticleRenderMesh)
        s.m_RenderAlignment = kParticleAlignLocal;
    // Halving keeps the look of the old data: a stored pivot of (0, 1, 0) becomes (0, 0.5, 0).
    if (transfer.IsOldVersion(3) && s.m_RenderMode == kParticleRenderStretch)
        s.m_Pivot = s.m_Pivot * 0.5f;
    if (transfer.IsOldVersion(2))
    {
        int32_t mask = kRendererComponentDefaultStreamMask;
        transfer.Transfer(mask, "m_VertexStreamMask");
        // Runs after TransferStreamList, so the list built from the mask replaces whatever that
        // left. A mask of 27 gives 0, 1, 3, 4, 5, 45.
        RendererComponentStreamsFromMask(uint32_t(mask), s.m_VertexStreams);
        // In the oldest data a mask other than the default is the sign that custom streams were
        // wanted, so the switch is turned on for it.
        if (transfer.IsOldVersion(1) && mask != kRendererComponentDefaultStreamMask)
            s.m_UseCustomVertexStreams = true;
        s.m_VertexStreamHash = 0;
    }

    transfer.Transfer(s.m_MaskInteraction, "m_MaskInteraction");
    // Compared after the upgrades, since one of them can turn instancing off. A change in either
    // value marks the vertex layout for rebuilding.
    if (s.m_RenderMode != modeBefore || s.m_EnableGPUInstancing != instancingBefore)
        s.m_VertexStreamHash = 0;
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(ParticleSystemRenderer)

void ProvideParticleSystemRendererClassImplementation()
{
    // Hands the engine the two class functions, so that the callbacks and handlers above are set
    // up and taken down with the class.
    ProvideEngineClassImplementation(ClassID::ParticleSystemRenderer,
                                     ConcreteClassImplementation<ParticleSystemRenderer>(&ParticleSystemRenderer::InitializeClass,
                                                                                         &ParticleSystemRenderer::CleanupClass));
}
