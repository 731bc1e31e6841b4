#pragma once
// The canvas renderer: the component that makes one UI element drawable on the nearest canvas above
// it. Managed code hands it a mesh, a colour, up to eight materials (and pop materials), a main and an
// alpha texture, a clipping rectangle and a cull flag; the renderer never builds geometry itself.
// Every setter ORs dirty bits and puts the renderer into its canvas's dirty set at the canvas manager;
// once per canvas update the canvas asks each dirty renderer to synchronise, and the renderer copies
// exactly the changed state into its slot record(s) of the canvas batch data, from which the batching
// builds draw calls. The renderer also follows its transform through three change-dispatch systems of
// its class (pose, parent, sibling order) and keeps the canvas's vertex and index totals current.
//
// Everything here runs on the main thread; the canvas's batching jobs read the slot records, so a
// slot is released only after the canvas's job fence was waited for.
#include <cstdint>

#include "Modules/UI/CanvasBatching.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Rectf.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/dynamic_array.h"

class Material;
class Mesh;
class SharedMeshData;
class Texture;

namespace UI
{
    class Canvas;

    // Pending changes of a canvas renderer; the synchronisation handles them in a fixed order.
    enum CanvasRendererDirtyBits : uint16_t
    {
        kCanvasRendererDirtyCanvasBounds = 0x001,
        kCanvasRendererDirtyMatrix = 0x002,
        kCanvasRendererDirtyLocalBounds = 0x004,
        kCanvasRendererDirtyMaterials = 0x008,
        kCanvasRendererDirtyClipping = 0x010,
        kCanvasRendererDirtyMesh = 0x020,
        kCanvasRendererDirtyColor = 0x040,
        kCanvasRendererDirtyInheritedAlpha = 0x080,
        kCanvasRendererDirtyNewSlot = 0x100,
        kCanvasRendererDirtyCull = 0x200,
        kCanvasRendererDirtyEvenIfInactive = 0x400,
        kCanvasRendererDirtyRequestRebuild = 0x800,
    };

    // The bit sets the operations OR in.
    enum : uint16_t
    {
        kCanvasRendererClearBits = 0xC6D,
        kCanvasRendererFirstRegistrationBits = 0xC02,
        kCanvasRendererTransformBits = 0x813,
        kCanvasRendererMeshBits = 0x825,
        kCanvasRendererMaterialBits = 0x808,
        kCanvasRendererColorBits = 0x840,
        kCanvasRendererCullBits = 0xA00,
        kCanvasRendererClippingBits = 0x810,
        kCanvasRendererGroupBits = 0x880,
        kCanvasRendererSlotBits = 0xBFF,
    };

    class CanvasRenderer : public Component
    {
    public:
        CanvasRenderer(MemLabelId label, ObjectCreationMode mode);
        ~CanvasRenderer() override;

        const TypeRecord* GetType() const override { return TYPEOF(CanvasRenderer); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(CanvasRenderer); }

        // Waits for the canvas's jobs when it holds a slot, releases both slots, clears the renderer
        // and leaves its canvas's dirty set.
        void CleanupBeforeDelete() override;
        void AwakeAfterLoad(AwakeFromLoadMode mode) override;
        // Marks the main slot's batch data renderer-list-changed.
        void CheckConsistency() override;
        // The game object is being destroyed: the renderer forgets its canvas.
        void WillDestroyComponent() override;
        void Deactivate(int operation) override;
        // No fields of its own: the component's only.
        VELTO_DECLARE_OBJECT_TRANSFERS()
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);

        // Colour: written when any component differs; dirty in either case.
        void SetColor(const ColorRGBAf& color);
        const ColorRGBAf& GetColor() const { return m_Color; }

        // Releases the current mesh data; with a mesh, takes a reference on its shared data and its
        // bounds. More than 8 sub-meshes are warned about (the extra ones are not drawn).
        void SetMesh(Mesh* mesh);
        SharedMeshData* GetMeshData() const { return m_MeshData; }
        const MinMaxAABB& GetLocalBounds() const { return m_LocalBounds; }

        // Material arrays: new entries are 0; an equal count changes nothing.
        void SetMaterialCount(int count);
        void SetPopMaterialCount(int count);
        int GetMaterialCount() const { return int(m_Materials.size()); }
        int GetPopMaterialCount() const { return int(m_PopMaterials.size()); }
        // An index not below the count logs "Failed setting material. Index is out of bounds." and
        // changes nothing. Null stores 0.
        void SetMaterial(Material* material, int index);
        void SetPopMaterial(Material* material, int index);
        const dynamic_array<int32_t>& GetMaterialIDs() const { return m_Materials; }
        const dynamic_array<int32_t>& GetPopMaterialIDs() const { return m_PopMaterials; }

        // Textures: the id, texel size, data size and alpha-only flag are kept; only an id or flag
        // change marks the renderer dirty.
        void SetTexture(Texture* texture);
        void SetAlphaTexture(Texture* texture);
        int32_t GetTextureID() const { return m_TextureID; }
        int32_t GetAlphaTextureID() const { return m_AlphaTextureID; }
        const Vector4f& GetTextureInfo() const { return m_TextureInfo; }
        bool IsAlphaOnlyTexture() const { return m_AlphaOnlyTexture != 0; }

        void EnableRectClipping(const Rectf& rect);
        void DisableRectClipping();
        bool IsClippingEnabled() const { return m_ClippingEnabled; }
        const Rectf& GetClipRect() const { return m_ClipRect; }

        void SetCull(bool cull);
        bool GetCull() const { return m_Cull; }

        // A pop renderer owns a second slot, drawn after its descendants with the pop materials.
        // Changing it asks the canvas to rebuild its renderer list; no dirty bit.
        void SetHasPopInstruction(bool hasPop);
        bool GetHasPopInstruction() const { return m_HasPopInstruction; }

        // The main slot's absolute depth, -1 without a main slot.
        int GetAbsoluteDepth() const;
        // Runs the three pending transform-change passes, then answers whether the matrix, the bounds
        // or the even-if-inactive bit is pending.
        bool HasMoved();
        // No mesh, white, no materials, no textures; pop materials, clipping, cull and the pop flag stay.
        void Clear();

        // Copies the changed state into the slot record(s); see the .cpp for the ten steps. Keeps the
        // dirty bits without a main slot, or for an inactive object without the even-if-inactive bit.
        void SyncToRenderData(JobFence& fence);
        // Called by the canvas while it rebuilds its renderer list: takes the main (or pop) slot of the
        // canvas's batch data. Nothing with a null canvas.
        void AttachToSlot(JobFence& fence, Canvas* canvas, bool isPop);

        // Finds the nearest canvas on the game object or above and marks the batch data that must
        // rebuild its renderer list. False when there is no canvas and no main slot.
        [[nodiscard]] bool FindCanvas();
        // A different canvas: leaves the old canvas's dirty set and resets the contributions.
        void SetCanvas(Canvas* canvas);
        Canvas* GetCanvas() const { return m_Canvas; }

        uint16_t GetDirtyBits() const { return m_DirtyBits; }
        // ORs bits and joins the current canvas's dirty set at the canvas manager.
        void MarkDirty(uint16_t bits);

        uint32_t GetVertexContribution() const { return m_VertexContribution; }
        uint32_t GetIndexContribution() const { return m_IndexContribution; }

        CanvasRenderDataSlot& GetMainSlot() { return m_MainSlot; }
        CanvasRenderDataSlot& GetPopSlot() { return m_PopSlot; }
        const CanvasRenderDataSlot& GetMainSlot() const { return m_MainSlot; }
        const CanvasRenderDataSlot& GetPopSlot() const { return m_PopSlot; }

        // The three transform-change passes of the class, in the order parent, sibling order, pose.
        // The canvas runs them before it synchronises its renderers.
        static void RunTransformChangePasses();

        // The class's change-dispatch systems and message handlers (type callbacks).
        static void InitializeClass();
        static void CleanupClass();
        static TransformChangeSystemHandle GetPoseSystem();
        static TransformChangeSystemHandle GetParentSystem();
        static TransformChangeSystemHandle GetOrderSystem();

    private:
        void UpdateContributions();
        void HandleParentChange();
        void HandleOrderChange();
        void HandlePoseChange();
        void OnCanvasHierarchyChanged();
        // Marks the canvases above the canvas renderer-list-changed, up to the first holding records.
        static void MarkEnclosingCanvasesChanged(Canvas* canvas);
        static void PassParentChanges();
        static void PassOrderChanges();
        static void PassPoseChanges();
        static void OnCanvasGroupChangedMessage(Component* receiver, int, MessageData&);
        static void OnCanvasHierarchyChangedMessage(Component* receiver, int, MessageData&);

        ColorRGBAf m_Color;
        SharedMeshData* m_MeshData;
        MinMaxAABB m_LocalBounds;
        dynamic_array<int32_t> m_Materials;
        dynamic_array<int32_t> m_PopMaterials;
        int32_t m_TextureID;
        int32_t m_AlphaTextureID;
        Vector4f m_TextureInfo;
        uint8_t m_AlphaOnlyTexture;
        uint16_t m_DirtyBits;
        bool m_Cull;
        bool m_ClippingEnabled;
        Rectf m_ClipRect;
        bool m_HasPopInstruction;
        Canvas* m_Canvas;
        uint32_t m_VertexContribution;
        uint32_t m_IndexContribution;
        bool m_TransformInterestRegistered;
        CanvasRenderDataSlot m_MainSlot;
        CanvasRenderDataSlot m_PopSlot;
    };
}

// Hands the class's factory and type callbacks to the engine class registration.
void ProvideCanvasRendererClassImplementation();
