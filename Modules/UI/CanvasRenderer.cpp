#include "Modules/UI/CanvasRenderer.h"

#include <algorithm>
#include <cmath>

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasManager.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/ComponentRules/GameObjectUtility.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Transform/Transform.h"

namespace UI
{
    namespace
    {
        TransformChangeSystemHandle gPoseSystem = -1;    // position, rotation, scale (per transform)
        TransformChangeSystemHandle gParentSystem = -1;  // parent change (every canvas renderer's transform)
        TransformChangeSystemHandle gOrderSystem = -1;   // sibling order (per transform)

        const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);

        bool IsActiveInHierarchy(const Component& component)
        {
            GameObject* go = component.GetGameObjectPtr();
            return go != nullptr && go->IsActiveInHierarchy();
        }

        // The nearest canvas on the game object or above. A canvas whose game object is being destroyed
        // is passed over (it is about to go away and would leave the renderer pointing at it), and a
        // renderer that is being destroyed itself finds none.
        Canvas* FindEnclosingCanvas(const Component& component)
        {
            GameObject* go = component.GetGameObjectPtr();
            if (go == nullptr || go->GetActivationState() == kBeingDestroyed)
                return nullptr;
            while (go != nullptr)
            {
                Canvas* canvas = static_cast<Canvas*>(FindComponentInParents(*go, TYPEOF(Canvas)));
                if (canvas == nullptr || !canvas->IsBeingDestroyed())
                    return canvas;
                Transform* transform = TransformOf(*canvas);
                Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
                go = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
            }
            return nullptr;
        }

        CanvasSlotRecord* RecordOf(const CanvasRenderDataSlot& slot)
        {
            if (slot.owner == nullptr || slot.recordIndex < 0 || size_t(slot.recordIndex) >= slot.owner->records.size())
                return nullptr;
            return &slot.owner->records[size_t(slot.recordIndex)];
        }

        void MarkRenderDataChanged(const CanvasRenderDataSlot& slot)
        {
            if (slot.owner != nullptr)
                slot.owner->flags |= kCanvasRebuildBatches;
        }

        // The new total when a renderer's contribution goes from old to now; never below zero.
        uint32_t ReplaceContribution(uint32_t total, uint32_t old, uint32_t now)
        {
            return (total < old ? 0u : total - old) + now;
        }

        int DrawCount(const SharedMeshData* data, size_t materialCount)
        {
            if (data == nullptr)
                return 0;
            return int(std::min({data->m_SubMeshes.size(), materialCount, size_t(kCanvasMaxMaterials)}));
        }

        bool IsEmptyBox(const MinMaxAABB& box)
        {
            return !(box.m_Min.x <= box.m_Max.x && box.m_Min.y <= box.m_Max.y && box.m_Min.z <= box.m_Max.z);
        }

        // The renderer on a changed transform of one of the class's systems.
        CanvasRenderer* RendererOn(const TransformAccess& access)
        {
            Transform* transform = access.hierarchy != nullptr ? access.hierarchy->transforms[access.index] : nullptr;
            GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
            return go != nullptr ? go->QueryComponent<CanvasRenderer>() : nullptr;
        }

        // The renderers are gathered first and looked up again one by one: handling one may send
        // messages whose receivers move or destroy others.
        template<class Handle>
        void ForEachChangedRenderer(TransformChangeSystemHandle system, Handle handle)
        {
            TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
            if (dispatch == nullptr || system < 0)
                return;
            dynamic_array<TransformAccess> changed(kMemTempAlloc);
            if (dispatch->GetChangedTransforms(system, changed) == 0)
                return;
            dynamic_array<int32_t> renderers(kMemTempAlloc);
            for (const TransformAccess& access : changed)
                if (CanvasRenderer* renderer = RendererOn(access))
                    renderers.push_back(renderer->GetInstanceID());
            for (int32_t id : renderers)
                if (Object* object = FindRegisteredObject(id); object != nullptr && object->Is(TYPEOF(CanvasRenderer)))
                    handle(*static_cast<CanvasRenderer*>(object));
        }
    }

    CanvasRenderer::CanvasRenderer(MemLabelId label, ObjectCreationMode mode)
        : Component(label, mode)
        , m_Color(kWhite)
        , m_MeshData(nullptr)
        , m_Materials(label)
        , m_PopMaterials(label)
        , m_TextureID(0)
        , m_AlphaTextureID(0)
        , m_TextureInfo(0.0f, 0.0f, 0.0f, 0.0f)
        , m_AlphaOnlyTexture(0)
        , m_DirtyBits(0)
        , m_Cull(false)
        , m_ClippingEnabled(false)
        , m_HasPopInstruction(false)
        , m_Canvas(nullptr)
        , m_VertexContribution(0)
        , m_IndexContribution(0)
        , m_TransformInterestRegistered(false)
    {
    }

    CanvasRenderer::~CanvasRenderer()
    {
        // CleanupBeforeDelete dropped the mesh already; a renderer deleted without it still must not
        // leak the reference.
        if (m_MeshData != nullptr)
            m_MeshData->Release();
    }

    // ---- Object and component operations -----------------------------------------------------------

    template<class TransferFunction>
    void CanvasRenderer::Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
    }

    VELTO_IMPLEMENT_OBJECT_TRANSFERS(CanvasRenderer)

    void CanvasRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
    {
        Component::AwakeAfterLoad(mode);
        if (!IsActiveInHierarchy(*this))
            return;
        if (!m_TransformInterestRegistered)
        {
            if (Transform* transform = TransformOf(*this); transform != nullptr && GetTransformChangeDispatchPtr() != nullptr)
            {
                const TransformAccess access = transform->GetTransformAccess();
                GetTransformChangeDispatch().SetSystemInterested(access, gPoseSystem, true);
                GetTransformChangeDispatch().SetSystemInterested(access, gOrderSystem, true);
            }
            m_TransformInterestRegistered = true;
            MarkDirty(kCanvasRendererFirstRegistrationBits);
        }
        if ((int(mode) & 1) != 0 || !m_MainSlot.IsEmpty())
            return;
        Canvas* canvas = FindEnclosingCanvas(*this);
        SetCanvas(canvas);
        if (canvas != nullptr)
        {
            canvas->GetBatchData().flags |= kCanvasRendererListChanged;
            MarkEnclosingCanvasesChanged(canvas);
        }
    }

    void CanvasRenderer::CheckConsistency()
    {
        Component::CheckConsistency();
        if (m_MainSlot.owner != nullptr)
            m_MainSlot.owner->flags |= kCanvasRendererListChanged;
    }

    void CanvasRenderer::WillDestroyComponent()
    {
        Component::WillDestroyComponent();
        SetCanvas(nullptr);
    }

    void CanvasRenderer::Deactivate(int operation)
    {
        Component::Deactivate(operation);
        if (!m_TransformInterestRegistered)
            return;
        m_TransformInterestRegistered = false;
        Transform* transform = TransformOf(*this);
        TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
        if (transform == nullptr || dispatch == nullptr)
            return;
        const TransformAccess access = transform->GetTransformAccess();
        if (access.hierarchy == nullptr)
            return;
        if (operation == 0)
        {
            // Changes that arrived while the renderer was active are handled now: its systems stop
            // hearing about this transform below.
            uint64_t& pending = access.hierarchy->systemChanged[access.index];
            const TransformChangeSystemHandle systems[3] = {gParentSystem, gOrderSystem, gPoseSystem};
            bool taken[3] = {false, false, false};
            for (int i = 0; i < 3; ++i)
                if (systems[i] >= 0)
                {
                    const uint64_t bit = uint64_t(1) << systems[i];
                    taken[i] = (pending & bit) != 0;
                    pending &= ~bit;
                }
            if (taken[0])
                HandleParentChange();
            if (taken[1])
                HandleParentChange();
            if (taken[2])
                MarkDirty(kCanvasRendererTransformBits);
        }
        dispatch->SetSystemInterested(access, gPoseSystem, false);
        dispatch->SetSystemInterested(access, gOrderSystem, false);
    }

    void CanvasRenderer::CleanupBeforeDelete()
    {
        Component::CleanupBeforeDelete();
        JobFence none;
        JobFence& fence = m_Canvas != nullptr ? m_Canvas->GetBatchOutput().jobFence : none;
        if (!fence.IsEmpty() && (!m_MainSlot.IsEmpty() || !m_PopSlot.IsEmpty()))
            SyncFence(fence);
        if (m_MainSlot.owner != nullptr)
            CanvasBatchData::ReleaseSlot(fence, m_MainSlot, *m_MainSlot.owner);
        if (m_PopSlot.owner != nullptr)
            CanvasBatchData::ReleaseSlot(fence, m_PopSlot, *m_PopSlot.owner);
        Clear();
        if (CanvasManager* manager = GetCanvasManager())
            manager->UnmarkRendererDirty(m_Canvas, this);
    }

    // ---- Setters -------------------------------------------------------------------------------------

    void CanvasRenderer::MarkDirty(uint16_t bits)
    {
        m_DirtyBits = uint16_t(m_DirtyBits | bits);
        if (CanvasManager* manager = GetCanvasManager())
            manager->MarkRendererDirty(m_Canvas, this);
    }

    void CanvasRenderer::SetColor(const ColorRGBAf& color)
    {
        if (color != m_Color)
            m_Color = color;
        MarkDirty(kCanvasRendererColorBits);
    }

    void CanvasRenderer::SetMesh(Mesh* mesh)
    {
        if (m_MeshData != nullptr)
        {
            m_MeshData->Release();
            m_MeshData = nullptr;
        }
        m_LocalBounds = MinMaxAABB();
        if (mesh != nullptr)
        {
            m_MeshData = mesh->AcquireSharedMeshData();
            const AABB& bounds = mesh->GetLocalAABB();
            m_LocalBounds.m_Min = bounds.m_Center - bounds.m_Extent;
            m_LocalBounds.m_Max = bounds.m_Center + bounds.m_Extent;
            if (mesh->GetSubMeshCount() > size_t(kCanvasMaxMaterials))
                PostLogMessageFormat(__FILE__, __LINE__, kLogModeWarning, mesh->GetInstanceID(),
                                     "Mesh '%s' has more than the %d submeshes. Extra submeshes will be ignored.", mesh->GetName(),
                                     kCanvasMaxMaterials);
        }
        MarkDirty(kCanvasRendererMeshBits);
    }

    namespace
    {
        // A count from script: negative counts are taken as 0.
        bool ResizeMaterials(dynamic_array<int32_t>& materials, int count)
        {
            const size_t n = count > 0 ? size_t(count) : 0;
            if (n == materials.size())
                return false;
            materials.resize_initialized(n, 0);
            return true;
        }

        bool StoreMaterial(dynamic_array<int32_t>& materials, Material* material, int index)
        {
            if (index < 0 || size_t(index) >= materials.size())
            {
                ErrorString("Failed setting material. Index is out of bounds.");
                return false;
            }
            const int32_t previous = materials[size_t(index)];
            materials[size_t(index)] = material != nullptr ? material->GetInstanceID() : 0;
            Object* previousObject = previous != 0 ? FindRegisteredObject(previous) : nullptr;
            return previousObject != static_cast<Object*>(material);
        }
    }

    void CanvasRenderer::SetMaterialCount(int count)
    {
        if (ResizeMaterials(m_Materials, count))
            MarkDirty(kCanvasRendererMaterialBits);
    }

    void CanvasRenderer::SetPopMaterialCount(int count)
    {
        if (ResizeMaterials(m_PopMaterials, count))
            MarkDirty(kCanvasRendererMaterialBits);
    }

    void CanvasRenderer::SetMaterial(Material* material, int index)
    {
        if (StoreMaterial(m_Materials, material, index))
            MarkDirty(kCanvasRendererMaterialBits);
    }

    void CanvasRenderer::SetPopMaterial(Material* material, int index)
    {
        if (StoreMaterial(m_PopMaterials, material, index))
            MarkDirty(kCanvasRendererMaterialBits);
    }

    void CanvasRenderer::SetTexture(Texture* texture)
    {
        int32_t id = 0;
        uint8_t alphaOnly = 0;
        m_TextureInfo = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        if (texture != nullptr)
        {
            id = int32_t(texture->GetTextureID().id);
            float texelX = 0, texelY = 0;
            texture->GetTexelSize(texelX, texelY);
            m_TextureInfo = Vector4f(texelX, texelY, float(texture->GetDataWidth()), float(texture->GetDataHeight()));
            if (texture->GetType() == TYPEOF(Texture2D) && static_cast<Texture2D*>(texture)->GetTextureFormat() == kTexFormatAlpha8)
                alphaOnly = 1;
        }
        const bool changed = id != m_TextureID || alphaOnly != m_AlphaOnlyTexture;
        m_TextureID = id;
        m_AlphaOnlyTexture = alphaOnly;
        if (changed)
            MarkDirty(kCanvasRendererMaterialBits);
    }

    void CanvasRenderer::SetAlphaTexture(Texture* texture)
    {
        const int32_t id = texture != nullptr ? int32_t(texture->GetTextureID().id) : 0;
        if (id == m_AlphaTextureID)
            return;
        m_AlphaTextureID = id;
        MarkDirty(kCanvasRendererMaterialBits);
    }

    void CanvasRenderer::EnableRectClipping(const Rectf& rect)
    {
        if (m_ClippingEnabled && m_ClipRect == rect)
            return;
        m_ClipRect = rect;
        m_ClippingEnabled = true;
        MarkDirty(kCanvasRendererClippingBits);
    }

    void CanvasRenderer::DisableRectClipping()
    {
        if (!m_ClippingEnabled)
            return;
        m_ClippingEnabled = false;
        MarkDirty(kCanvasRendererClippingBits);
    }

    void CanvasRenderer::SetCull(bool cull)
    {
        if (cull == m_Cull)
            return;
        m_Cull = cull;
        MarkDirty(kCanvasRendererCullBits);
    }

    void CanvasRenderer::SetHasPopInstruction(bool hasPop)
    {
        if (hasPop == m_HasPopInstruction)
            return;
        m_HasPopInstruction = hasPop;
        if (m_Canvas != nullptr)
            m_Canvas->GetBatchData().flags |= kCanvasRendererListChanged;
    }

    int CanvasRenderer::GetAbsoluteDepth() const { return m_MainSlot.IsEmpty() ? -1 : m_MainSlot.absoluteDepth; }

    bool CanvasRenderer::HasMoved()
    {
        RunTransformChangePasses();
        return (m_DirtyBits & (kCanvasRendererDirtyCanvasBounds | kCanvasRendererDirtyMatrix | kCanvasRendererDirtyLocalBounds |
                               kCanvasRendererDirtyEvenIfInactive)) != 0;
    }

    void CanvasRenderer::Clear()
    {
        SetMesh(nullptr);
        if (m_Color != kWhite)
            m_Color = kWhite;
        SetMaterialCount(0);
        SetTexture(nullptr);
        SetAlphaTexture(nullptr);
        MarkDirty(kCanvasRendererClearBits);
    }

    // ---- Canvas and slots ---------------------------------------------------------------------------

    void CanvasRenderer::SetCanvas(Canvas* canvas)
    {
        if (canvas == m_Canvas)
            return;
        if (CanvasManager* manager = GetCanvasManager())
            manager->UnmarkRendererDirty(m_Canvas, this);
        m_VertexContribution = 0;
        m_IndexContribution = 0;
        m_Canvas = canvas;
    }

    void CanvasRenderer::MarkEnclosingCanvasesChanged(Canvas* canvas)
    {
        // A canvas that holds no records yet may have no placeholder in its parent's stream either:
        // the parents rebuild their lists up to the first one that already holds records.
        for (Canvas* current = canvas; current != nullptr && current->GetBatchData().records.empty();)
        {
            Canvas* parent = current->GetParentCanvas();
            if (parent != nullptr)
                parent->GetBatchData().flags |= kCanvasRendererListChanged;
            current = parent;
        }
    }

    bool CanvasRenderer::FindCanvas()
    {
        Canvas* canvas = FindEnclosingCanvas(*this);
        SetCanvas(canvas);
        if (canvas == nullptr)
        {
            if (m_MainSlot.owner == nullptr)
                return false;
            m_MainSlot.owner->flags |= kCanvasRendererListChanged;
            return true;
        }
        canvas->GetBatchData().flags |= kCanvasRendererListChanged;
        if (m_MainSlot.owner != nullptr && m_MainSlot.owner != &canvas->GetBatchData())
            m_MainSlot.owner->flags |= kCanvasRendererListChanged;
        MarkEnclosingCanvasesChanged(canvas);
        return true;
    }

    void CanvasRenderer::AttachToSlot(JobFence& fence, Canvas* canvas, bool isPop)
    {
        if (canvas == nullptr)
            return;
        SetCanvas(canvas);
        CanvasBatchData::AllocateSlot(fence, isPop ? m_PopSlot : m_MainSlot, canvas->GetBatchData());
        m_VertexContribution = 0;
        m_IndexContribution = 0;
        MarkDirty(kCanvasRendererSlotBits);
    }

    // ---- Synchronisation ----------------------------------------------------------------------------

    void CanvasRenderer::UpdateContributions()
    {
        if (m_Canvas == nullptr)
            return;
        uint32_t vertices = 0, indices = 0;
        if (!m_Cull && m_MeshData != nullptr)
        {
            const size_t count = std::min(m_MeshData->m_SubMeshes.size(), size_t(kCanvasMaxMaterials));
            for (size_t i = 0; i < count; ++i)
            {
                vertices += m_MeshData->m_SubMeshes[i].vertexCount;
                indices += m_MeshData->m_SubMeshes[i].indexCount;
            }
        }
        if (m_HasPopInstruction)
        {
            vertices <<= 1;
            indices <<= 1;
        }
        CanvasBatchData& data = m_Canvas->GetBatchData();
        if (vertices != m_VertexContribution)
        {
            data.vertexTotal = ReplaceContribution(data.vertexTotal, m_VertexContribution, vertices);
            m_VertexContribution = vertices;
        }
        if (indices != m_IndexContribution)
        {
            data.indexTotal = ReplaceContribution(data.indexTotal, m_IndexContribution, indices);
            m_IndexContribution = indices;
        }
    }

    void CanvasRenderer::SyncToRenderData(JobFence& fence)
    {
        if (m_MainSlot.IsEmpty() || m_DirtyBits == 0)
            return;
        if (!IsActiveInHierarchy(*this) && (m_DirtyBits & kCanvasRendererDirtyEvenIfInactive) == 0)
            return;
        // The batching jobs read the records: they are written only once the jobs are done.
        if (!fence.IsEmpty())
            SyncFence(fence);

        struct SlotToWrite
        {
            CanvasRenderDataSlot* slot;
            CanvasSlotRecord* record;
            const dynamic_array<int32_t>* materials;
        };
        SlotToWrite slots[2];
        int slotCount = 0;
        for (CanvasRenderDataSlot* slot : {&m_MainSlot, &m_PopSlot})
            if (CanvasSlotRecord* record = RecordOf(*slot))
                slots[slotCount++] = {slot, record, slot == &m_MainSlot ? &m_Materials : &m_PopMaterials};

        const uint16_t bits = m_DirtyBits;
        const bool requestRebuild = (bits & kCanvasRendererDirtyRequestRebuild) != 0;
        auto changed = [&](int i) { MarkRenderDataChanged(*slots[i].slot); };

        // 1. A new slot.
        if (bits & kCanvasRendererDirtyNewSlot)
            for (int i = 0; i < slotCount; ++i)
                changed(i);

        // 2. The canvas matrix: root space of the main slot's canvas x the renderer's local-to-world.
        if (bits & kCanvasRendererDirtyMatrix)
            if (Transform* transform = TransformOf(*this))
            {
                Matrix4x4f matrix;
                MultiplyMatrices3x4(m_MainSlot.owner->rootSpaceMatrix, transform->GetLocalToWorldMatrix(), matrix);
                for (int i = 0; i < slotCount; ++i)
                {
                    slots[i].record->canvasMatrix = matrix;
                    if (requestRebuild)
                        changed(i);
                }
            }

        // 3. Cull.
        if (bits & kCanvasRendererDirtyCull)
        {
            UpdateContributions();
            for (int i = 0; i < slotCount; ++i)
            {
                slots[i].record->culled = m_Cull ? 1 : 0;
                changed(i);
            }
        }

        // 4. The mesh.
        if (bits & kCanvasRendererDirtyMesh)
        {
            UpdateContributions();
            for (int i = 0; i < slotCount; ++i)
            {
                CanvasSlotRecord& record = *slots[i].record;
                record.SetMeshData(m_MeshData);
                const size_t subMeshes = m_MeshData != nullptr ? std::min(m_MeshData->m_SubMeshes.size(), size_t(kCanvasMaxMaterials)) : 0;
                for (size_t k = 0; k < size_t(kCanvasMaxMaterials); ++k)
                    record.subMeshes[k] = k < subMeshes ? m_MeshData->m_SubMeshes[k] : SubMesh();
                record.drawCount = DrawCount(m_MeshData, slots[i].materials->size());
                changed(i);
            }
        }

        // 5. Local bounds.
        if (bits & kCanvasRendererDirtyLocalBounds)
            for (int i = 0; i < slotCount; ++i)
            {
                slots[i].record->localBounds = m_LocalBounds;
                changed(i);
            }

        // 6. Canvas bounds: the local box through the record's matrix, and its overlap rectangles.
        if (bits & kCanvasRendererDirtyCanvasBounds)
            for (int i = 0; i < slotCount; ++i)
            {
                CanvasSlotRecord& record = *slots[i].record;
                MinMaxAABB bounds;
                if (!IsEmptyBox(record.localBounds))
                    TransformAABBCorners(record.localBounds, record.canvasMatrix, bounds);
                record.canvasBounds = bounds;
                ComputeOverlapRects(bounds, record.overlapRects);
                record.flat = std::fabs(bounds.m_Min.z) <= 0.001f && std::fabs(bounds.m_Max.z) <= 0.001f ? 1 : 0;
                if (requestRebuild)
                    changed(i);
            }

        // 7. Clipping.
        if (bits & kCanvasRendererDirtyClipping)
            for (int i = 0; i < slotCount; ++i)
            {
                slots[i].record->clipEnabled = m_ClippingEnabled ? 1 : 0;
                slots[i].record->clipRect = m_ClipRect;
                if (requestRebuild)
                    changed(i);
            }

        // 8. Colour.
        if (bits & kCanvasRendererDirtyColor)
            for (int i = 0; i < slotCount; ++i)
            {
                slots[i].record->color = m_Color;
                changed(i);
            }

        // 9. The alpha of the canvas groups between the renderer and its canvas.
        if (bits & kCanvasRendererDirtyInheritedAlpha)
        {
            float alpha = 1.0f;
            if (Transform* transform = TransformOf(*this))
                alpha = GetCanvasGroupAlpha(*transform, m_Canvas != nullptr ? TransformOf(*m_Canvas) : nullptr, 1.0f);
            for (int i = 0; i < slotCount; ++i)
            {
                slots[i].record->inheritedAlpha = alpha;
                changed(i);
            }
        }

        // 10. Materials and textures.
        if (bits & kCanvasRendererDirtyMaterials)
            for (int i = 0; i < slotCount; ++i)
            {
                CanvasSlotRecord& record = *slots[i].record;
                const dynamic_array<int32_t>& materials = *slots[i].materials;
                const size_t count = std::min(materials.size(), size_t(kCanvasMaxMaterials));
                for (size_t k = 0; k < size_t(kCanvasMaxMaterials); ++k)
                    record.materialIds[k] = k < count ? materials[k] : 0;
                record.drawCount = DrawCount(m_MeshData, materials.size());
                record.textureId = m_TextureID;
                record.alphaTextureId = m_AlphaTextureID;
                record.textureInfo = m_TextureInfo;
                record.alphaOnlyTexture = m_AlphaOnlyTexture;
                changed(i);
            }

        m_DirtyBits = 0;
    }

    // ---- Transform changes ----------------------------------------------------------------------------

    void CanvasRenderer::HandleParentChange()
    {
        if (!FindCanvas())
            MarkDirty(kCanvasRendererTransformBits);
    }

    void CanvasRenderer::HandleOrderChange()
    {
        if (m_MainSlot.owner != nullptr)
            m_MainSlot.owner->flags |= kCanvasRendererListChanged;
    }

    void CanvasRenderer::HandlePoseChange()
    {
        if (m_Canvas != nullptr && m_Canvas->GetRenderMode() != kRenderModeWorldSpace && m_Canvas->GetPixelPerfect())
            SendEngineMessage(kOnRectTransformDimensionsChangeMessage);
        MarkDirty(kCanvasRendererTransformBits);
    }

    void CanvasRenderer::PassParentChanges()
    {
        ForEachChangedRenderer(gParentSystem, [](CanvasRenderer& renderer) { renderer.HandleParentChange(); });
    }

    void CanvasRenderer::PassOrderChanges()
    {
        ForEachChangedRenderer(gOrderSystem, [](CanvasRenderer& renderer) { renderer.HandleOrderChange(); });
    }

    void CanvasRenderer::PassPoseChanges()
    {
        ForEachChangedRenderer(gPoseSystem, [](CanvasRenderer& renderer) { renderer.HandlePoseChange(); });
    }

    void CanvasRenderer::RunTransformChangePasses()
    {
        PassParentChanges();
        PassOrderChanges();
        PassPoseChanges();
    }

    void CanvasRenderer::OnCanvasHierarchyChanged()
    {
        PassParentChanges();
        if (m_Canvas != nullptr)
            MarkEnclosingCanvasesChanged(m_Canvas);
        SetCanvas(nullptr);
    }

    void CanvasRenderer::OnCanvasGroupChangedMessage(Component* receiver, int, MessageData&)
    {
        static_cast<CanvasRenderer*>(receiver)->MarkDirty(kCanvasRendererGroupBits);
    }

    void CanvasRenderer::OnCanvasHierarchyChangedMessage(Component* receiver, int, MessageData&)
    {
        static_cast<CanvasRenderer*>(receiver)->OnCanvasHierarchyChanged();
    }

    // ---- Class ---------------------------------------------------------------------------------------

    void CanvasRenderer::InitializeClass()
    {
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        {
            gPoseSystem = dispatch->RegisterSystem(kTransformInterestPosition | kTransformInterestRotation | kTransformInterestScale);
            gParentSystem = dispatch->RegisterSystemForType(TYPEOF(CanvasRenderer), kTransformInterestParent);
            gOrderSystem = dispatch->RegisterSystem(kTransformInterestSiblingOrder);
        }
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.RegisterHandler(TYPEOF(CanvasRenderer), kOnCanvasGroupChangedMessage, &OnCanvasGroupChangedMessage, nullptr);
        table.RegisterHandler(TYPEOF(CanvasRenderer), kOnCanvasHierarchyChangedMessage, &OnCanvasHierarchyChangedMessage, nullptr);
    }

    void CanvasRenderer::CleanupClass()
    {
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        {
            dispatch->UnregisterSystem(gPoseSystem);
            dispatch->UnregisterSystem(gParentSystem);
            dispatch->UnregisterSystem(gOrderSystem);
        }
        gPoseSystem = gParentSystem = gOrderSystem = -1;
    }

    TransformChangeSystemHandle CanvasRenderer::GetPoseSystem() { return gPoseSystem; }
    TransformChangeSystemHandle CanvasRenderer::GetParentSystem() { return gParentSystem; }
    TransformChangeSystemHandle CanvasRenderer::GetOrderSystem() { return gOrderSystem; }
}

namespace
{
    void InitializeCanvasRendererClass() { UI::CanvasRenderer::InitializeClass(); }
    void CleanupCanvasRendererClass() { UI::CanvasRenderer::CleanupClass(); }
}

void ProvideCanvasRendererClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::CanvasRenderer, ConcreteClassImplementation<UI::CanvasRenderer>(&InitializeCanvasRendererClass,
                                                                                                              &CleanupCanvasRendererClass));
}
