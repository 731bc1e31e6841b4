#pragma once
// UI::Canvas: the component that turns a transform hierarchy of canvas renderers into drawable UI.
// It decides how its content reaches the screen (its render mode), drives the rect transform of a
// screen-space root so that it covers its display or its camera's view, keeps track of the canvas it
// is nested in, and owns the per-canvas rendering state that the batching fills: the canvas batch
// data (renderer slots and their records) and the canvas batch output (batches and buffers).
//
// Render modes: 0 screen-space overlay, 1 camera space, 2 world space. A canvas's effective render
// mode, scale factor, reference pixels per unit, target display and camera come from its root canvas;
// its sorting layer and order from its sorting root (the first canvas up the parent chain that has no
// parent or overrides sorting). Everything here runs on the main thread; the batch data is changed or
// released only after the batching job's fence has been waited on.
#include <cstdint>

#include "Modules/UI/CanvasBatching.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class RectTransform;
class Transform;
struct MessageDescriptor;

namespace UI
{
    // The transform of a component's game object; null without a game object.
    Transform* TransformOf(const Component& component);

    enum RenderMode : int32_t
    {
        kRenderModeScreenSpaceOverlay = 0,
        kRenderModeCameraSpace = 1,
        kRenderModeWorldSpace = 2,
    };

    class Canvas : public Behaviour
    {
    public:
        Canvas(MemLabelId label, ObjectCreationMode mode);
        ~Canvas() override;

        const TypeRecord* GetType() const override { return TYPEOF(Canvas); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Canvas); }

        void CleanupBeforeDelete() override;
        void AwakeAfterLoad(AwakeFromLoadMode mode) override;
        void CheckConsistency() override;
        VELTO_DECLARE_OBJECT_TRANSFERS()
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
        // The game object is being destroyed: the canvas is no longer a parent candidate.
        void WillDestroyComponent() override;
        void AddToManager() override;
        void RemoveFromManager() override;
        // Releases the batch output and dirties the canvas.
        virtual void ClearBatches();

        // ---- Stored settings ----------------------------------------------------------------------
        int32_t GetStoredRenderMode() const { return m_RenderMode; }
        void SetRenderMode(int32_t mode);
        Camera* GetCamera() const;          // m_Camera resolved (none when it does not resolve)
        void SetCamera(Camera* camera);
        float GetPlaneDistance() const { return m_PlaneDistance; }
        void SetPlaneDistance(float distance);
        bool GetStoredPixelPerfect() const { return m_PixelPerfect; }
        void SetPixelPerfect(bool value);
        bool GetOverridePixelPerfect() const { return m_OverridePixelPerfect; }
        void SetOverridePixelPerfect(bool value);
        bool GetReceivesEvents() const { return m_ReceivesEvents; }
        bool GetOverrideSorting() const { return m_OverrideSorting; }
        int16_t GetStoredSortingOrder() const { return m_SortingOrder; }
        int32_t GetStoredSortingLayerID() const { return m_SortingLayerID; }
        int8_t GetStoredTargetDisplay() const { return m_TargetDisplay; }
        void SetTargetDisplay(int8_t display);
        float GetSortingBucketNormalizedSize() const { return m_SortingBucketNormalizedSize; }
        int32_t GetAdditionalShaderChannels() const { return m_AdditionalShaderChannelsFlag; }
        void SetAdditionalShaderChannels(int32_t flags);
        // The cached position of the sorting layer among the sorting layers (tag manager).
        int16_t GetSortingLayerValue() const { return m_SortingLayerValue; }

        // ---- Setters of the managed properties ------------------------------------------------------
        // On the root canvas: raised to at least 0.0001; NaN or an equal value changes nothing;
        // otherwise the root's rect transform is driven again (with camera alignment) and
        // "OnRectTransformDimensionsChange" goes to the root's hierarchy.
        void SetScaleFactor(float value);
        // On the root canvas: raised to at least 0.0001; an equal value changes nothing; otherwise
        // "OnRectTransformDimensionsChange" goes to the root's hierarchy.
        void SetReferencePixelsPerUnit(float value);
        // Only for a nested canvas and a new value; a root canvas keeps its old value.
        void SetOverrideSorting(bool value);
        // Ignored on a nested canvas that does not override sorting; an overlay canvas re-sorts the
        // manager's list.
        void SetSortingOrder(int16_t order);
        // Ignored for an effective overlay canvas and a nested canvas that does not override
        // sorting; an id unknown to the tag manager becomes 0.
        void SetSortingLayerID(int32_t id);
        // Clamped to [0, 1] (negative → 0); a changed value dirties the canvas.
        void SetSortingBucketNormalizedSize(float value);

        // ---- Derived values -------------------------------------------------------------------------
        Canvas* GetParentCanvas() const { return m_ParentCanvas; }
        bool IsRootCanvas() const { return m_ParentCanvas == nullptr; }
        // Up the parent chain while there is a parent.
        Canvas* GetRootCanvas();
        const Canvas* GetRootCanvas() const;
        // Up the parent chain while there is a parent and sorting is not overridden.
        Canvas* GetSortingRoot();
        const Canvas* GetSortingRoot() const;
        // The root's render mode; camera space without a resolving camera answers overlay.
        int32_t GetRenderMode() const;
        int16_t GetSortingOrder() const;
        int32_t GetSortingLayerID() const;
        // m_PixelPerfect of the first canvas up the chain without parent or overriding pixel perfect.
        bool GetPixelPerfect() const;
        float GetScaleFactor() const;
        float GetReferencePixelsPerUnit() const;
        int32_t GetTargetDisplay() const;
        // The root's camera (none when it does not resolve).
        Camera* GetWorldCamera() const;
        // The position in the canvas manager's list; a canvas not in it answers the list's size.
        int32_t GetRenderOrder() const;
        bool IsBeingDestroyed() const { return m_BeingDestroyed; }

        // World-to-local and local-to-world matrices of the root canvas's transform.
        Matrix4x4f GetRootWorldToLocal();
        Matrix4x4f GetRootLocalToWorld();
        // The canvas-space box of the batches of this canvas and its nested canvases.
        const MinMaxAABB& GetBounds();
        void SetBoundsDirty() { m_BoundsDirty = true; }
        bool IsBoundsDirty() const { return m_BoundsDirty; }
        // The product of the canvas groups between this canvas and its parent canvas times the
        // parent's inherited alpha (1 above a root).
        float GetInheritedAlpha();

        // Drives the rect transform of a root overlay or camera-space canvas, then recurses into the
        // nested canvases (with camera alignment).
        static void UpdateCanvasRectTransform(Canvas& canvas, bool alignCamera);
        void UpdateCanvasRectTransform(bool alignCamera) { UpdateCanvasRectTransform(*this, alignCamera); }
        // Places a root camera-space canvas at the plane distance in front of its camera, facing it.
        void AlignWithCamera();

        // ---- Nesting --------------------------------------------------------------------------------
        void UpdateParentCanvas();
        // Direct nested canvases without override sorting, in drawing order.
        const dynamic_array<Canvas*>& GetNestedCanvases() const { return m_NestedCanvases; }
        dynamic_array<Canvas*>& GetNestedCanvasesInternal() { return m_NestedCanvases; }
        // Appends the child unless present and sets the renderer-list flag.
        void AddNestedCanvas(Canvas& child);
        // Removes the child if present (keeping the others' order), sets the renderer-list flag and
        // drops the child's dirty-renderer set in the canvas manager.
        void RemoveNestedCanvas(Canvas& child);
        // Position of this nested canvas in its parent's element stream; −1: not placed yet.
        float GetPlacementIndex() const { return m_PlacementIndex; }
        void SetPlacementIndex(float index) { m_PlacementIndex = index; }

        // ---- Change handling ------------------------------------------------------------------------
        void OnOverrideSortingChanged();
        void OnPlaneDistanceChanged();
        // The engine message "OnCanvasHierarchyChanged": the renderer list changed; a canvas in a
        // drawing place finds its parent again and refreshes its root-space matrix.
        void OnCanvasHierarchyChanged();
        // ORs 6 into the rebuild flags of the batch data.
        void SetDirty();
        void SetBatchFlags(uint16_t flags);
        uint16_t GetBatchFlags() const;

        // ---- Rendering state ------------------------------------------------------------------------
        CanvasBatchData& GetBatchData() { return m_BatchData; }
        const CanvasBatchData& GetBatchData() const { return m_BatchData; }
        CanvasBatchOutput& GetBatchOutput() { return m_BatchOutput; }
        const CanvasBatchOutput& GetBatchOutput() const { return m_BatchOutput; }
        // Recomputed each time an overlay canvas is drawn.
        Matrix4x4f& GetOverlayProjection() { return m_OverlayProjection; }
        // The canvas batch renderers that hold this canvas's batches; unlinked when the canvas is
        // cleaned up before deletion.
        AssetUserList& GetBatchUsers() { return m_BatchUsers; }

        // ---- Class ----------------------------------------------------------------------------------
        static void InitializeClass();
        static void CleanupClass();
        // The canvas's own change-dispatch systems (−1 until the class is initialised).
        static int32_t GetPoseSystem();
        static int32_t GetOrderSystem();
        static int32_t GetHierarchySystem();

    private:
        // Leaves the manager's list (no parent or override sorting) or the parent's nested list.
        void LeaveCurrentPlace();
        // Enters the manager's list (no parent or override sorting) or the parent's nested list.
        void EnterCurrentPlace();
        void RecomputeSortingLayerValue();
        void SendDimensionsChangedToHierarchy();
        void SendHierarchyChanged();
        void SetTransformInterests(bool interested);

        int32_t m_RenderMode;
        PPtr<Camera> m_Camera;
        Matrix4x4f m_OverlayProjection;
        CanvasBatchData m_BatchData;
        CanvasBatchOutput m_BatchOutput;
        Canvas* m_ParentCanvas;
        float m_PlacementIndex;
        float m_ScaleFactor;
        float m_ReferencePixelsPerUnit;
        bool m_PixelPerfect;
        bool m_OverridePixelPerfect;
        bool m_ReceivesEvents;
        float m_PlaneDistance;
        int32_t m_SortingLayerID;
        int16_t m_SortingOrder;
        int8_t m_TargetDisplay;
        bool m_OverrideSorting;
        MinMaxAABB m_CachedBounds;
        bool m_BoundsDirty;
        float m_SortingBucketNormalizedSize;
        bool m_BeingDestroyed;
        int32_t m_AdditionalShaderChannelsFlag;
        float m_PreviousPlaneDistance;
        bool m_PreviousPixelPerfect;
        bool m_PreviousOverrideSorting;
        float m_PreviousBucketSize;
        int16_t m_SortingLayerValue;
        dynamic_array<Canvas*> m_NestedCanvases;
        AssetUserList m_BatchUsers;
    };

    // The rendering width and height of a display: an index above 0 and below the shell's display
    // count answers that display's size; any other index the screen manager's current size.
    Vector2f GetCanvasDisplaySize(int32_t display);

    // The engine messages the canvas declares (one argument each).
    const MessageDescriptor& GetCanvasHierarchyChangedMessage();   // "OnCanvasHierarchyChanged"
    const MessageDescriptor& GetCanvasGroupChangedMessage();       // "OnCanvasGroupChanged"

    // Hands the canvas's factory and class callbacks to the class registration.
    void ProvideCanvasClassImplementation();
}
