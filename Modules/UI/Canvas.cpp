/*
 * Keeps each UI canvas in its place in the drawing order, fits root canvases to their screen or
 * camera, and flags batches for rebuilding when something changes. A canvas sits either in the
 * canvas manager's list, as a root or as a nested canvas that overrides sorting, or in its
 * parent's nested list. The parent link carries the shared settings: getters walk up it to the
 * root or to the nearest overriding canvas. Changes in the hierarchy arrive as a broadcast message
 * or through the transform dispatch, and both lead to a new search for the parent. The link and
 * the list entry have to change together, so the old place is left before the link is replaced.
 */
#include "Modules/UI/Canvas.h"

#include <algorithm>
#include <cmath>

#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/ComponentRules/GameObjectUtility.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformMath.h"

namespace UI
{
    // Null when the component has no game object, so callers test the result before they use it.
    Transform* TransformOf(const Component& component)
    {
        GameObject* go = component.GetGameObjectPtr();
        return go != nullptr ? static_cast<Transform*>(go->GetTransformComponent()) : nullptr;
    }

    namespace
    {
        constexpr uint16_t kCanvasDirtyFlags = kCanvasRebuildBatches | kCanvasRendererListChanged;
        // Floor for values set through the setters. It is above zero because the driven rect
        // divides by the scale factor.
        constexpr float kMinimumScriptScale = 0.0001f;
        // Higher floor that CheckConsistency applies: a scale factor of 0.0005 passes the setter
        // but is raised to 0.001 there.
        constexpr float kMinimumStoredScaleFactor = 0.001f;
        constexpr float kPi = 3.14159265358979323846f;

        // Awake-mode bits the canvas reacts to.
        constexpr int kAwakeLoadedBits = 1 | 2;
        constexpr int kAwakeDriveRectBits = 1 | 4;
        constexpr int kAwakeSortingLayerBits = 1 | 4 | 8;
        constexpr int kAwakeChangedFromOutsideBit = 16;

        // The handles stay at -1 while no system is registered, and each use tests for that first.
        TransformChangeSystemHandle s_PoseSystem = -1;
        TransformChangeSystemHandle s_OrderSystem = -1;
        TransformHierarchyChangeSystemHandle s_HierarchySystem = -1;

        // Null for a plain Transform too; UpdateCanvasRectTransform then drives nothing for that
        // canvas itself.
        RectTransform* RectTransformOf(const Component& component)
        {
            Transform* transform = TransformOf(component);
            return transform != nullptr && transform->Is<RectTransform>() ? static_cast<RectTransform*>(transform) : nullptr;
        }

        // [0, 1]; NaN and negative values give 0.
        float ClampBucketSize(float value)
        {
            // Written as a negated comparison so that NaN, which fails every comparison, also ends
            // up at 0.
            if (!(value > 0.0f))
                return 0.0f;
            return std::min(value, 1.0f);
        }

        // The cast holds because InitializeClass registers this handler for the Canvas type.
        void OnCanvasHierarchyChangedMessage(Component* receiver, int, MessageData&)
        {
            static_cast<Canvas*>(receiver)->OnCanvasHierarchyChanged();
        }

        // Called by the hierarchy dispatch with transforms whose parent changed. Each canvas on
        // their objects searches for its parent again, without waiting for a broadcast.
        void OnTransformHierarchyChanged(const TransformAccess* nodes, uint32_t count)
        {
            for (uint32_t i = 0; i < count; ++i)
            {
                Transform* transform = nodes[i].hierarchy->transforms[nodes[i].index];
                GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
                if (go == nullptr)
                    continue;
                for (size_t c = 0; c < go->GetComponentCount(); ++c)
                {
                    Component* component = go->GetComponentPtrAtIndex(c);
                    // Only canvases that are in a drawing place look for a new one: a disabled
                    // canvas must not enter the manager's list.
                    if (component != nullptr && component->Is<Canvas>() && static_cast<Canvas*>(component)->IsAddedToManager())
                        static_cast<Canvas*>(component)->UpdateParentCanvas();
                }
            }
        }
    }

    // ---- Construction and class ------------------------------------------------------------------

    Canvas::Canvas(MemLabelId label, ObjectCreationMode mode)
        : Behaviour(label, mode),
          m_RenderMode(kRenderModeWorldSpace),
          m_OverlayProjection(Matrix4x4f::identity),
          m_ParentCanvas(nullptr),
          m_PlacementIndex(0.0f),
          m_ScaleFactor(1.0f),
          m_ReferencePixelsPerUnit(100.0f),
          m_PixelPerfect(false),
          m_OverridePixelPerfect(false),
          m_ReceivesEvents(true),
          m_PlaneDistance(100.0f),
          m_SortingLayerID(0),
          m_SortingOrder(0),
          m_TargetDisplay(0),
          m_OverrideSorting(false),
          m_BoundsDirty(true),
          m_SortingBucketNormalizedSize(0.0f),
          m_BeingDestroyed(false),
          m_AdditionalShaderChannelsFlag(0),
          m_PreviousPlaneDistance(100.0f),
          m_PreviousPixelPerfect(false),
          m_PreviousOverrideSorting(false),
          m_PreviousBucketSize(0.0f),
          m_SortingLayerValue(0)
    {
    }

    Canvas::~Canvas() = default;

    // Position, rotation and scale share one change system while sibling order has its own, so the
    // two kinds of change can be asked for separately. Without a dispatch the handles keep their
    // -1.
    void Canvas::InitializeClass()
    {
        GetMessageHandlerTable().RegisterHandler(TYPEOF(Canvas), kOnCanvasHierarchyChangedMessage, &OnCanvasHierarchyChangedMessage, nullptr);
        CanvasManager::Create();
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        {
            s_PoseSystem = dispatch->RegisterSystem(kTransformInterestPosition | kTransformInterestRotation | kTransformInterestScale);
            s_OrderSystem = dispatch->RegisterSystem(kTransformInterestSiblingOrder);
        }
        if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
            s_HierarchySystem = dispatch->RegisterSystem(kHierarchyChangeParentChanged, &OnTransformHierarchyChanged);
    }

    void Canvas::CleanupClass()
    {
        CanvasManager::Destroy();
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        {
            if (s_PoseSystem != -1)
                dispatch->UnregisterSystem(s_PoseSystem);
            if (s_OrderSystem != -1)
                dispatch->UnregisterSystem(s_OrderSystem);
        }
        if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr(); dispatch != nullptr && s_HierarchySystem != -1)
            dispatch->UnregisterSystem(s_HierarchySystem);
        // Back to the unregistered state, so no later call uses a handle of a system that is gone.
        s_PoseSystem = s_OrderSystem = s_HierarchySystem = -1;
    }

    int32_t Canvas::GetPoseSystem() { return s_PoseSystem; }
    int32_t Canvas::GetOrderSystem() { return s_OrderSystem; }
    int32_t Canvas::GetHierarchySystem() { return s_HierarchySystem; }

    void ProvideCanvasClassImplementation()
    {
        ProvideEngineClassImplementation(ClassID::Canvas, ConcreteClassImplementation<Canvas>(&Canvas::InitializeClass, &Canvas::CleanupClass));
    }

    const MessageDescriptor& GetCanvasHierarchyChangedMessage() { return kOnCanvasHierarchyChangedMessage; }
    const MessageDescriptor& GetCanvasGroupChangedMessage() { return kOnCanvasGroupChangedMessage; }

    // ---- Stored form -----------------------------------------------------------------------------

    template<class TransferFunction>
    void Canvas::Transfer(TransferFunction& transfer)
    {
        // The scale factor and the reference pixels per unit aren't transferred, so loading leaves
        // them as they are. The previous-value fields aren't either; AwakeAfterLoad fills them
        // from the loaded values.
        Behaviour::Transfer(transfer);
        transfer.SetVersion(3);
        transfer.Transfer(m_RenderMode, "m_RenderMode");
        transfer.Transfer(m_Camera, "m_Camera");
        transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
        transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
        transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
        transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
        transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
        transfer.Transfer(m_SortingBucketNormalizedSize, "m_SortingBucketNormalizedSize");
        transfer.Transfer(m_AdditionalShaderChannelsFlag, "m_AdditionalShaderChannelsFlag");
        transfer.Align();
        transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kMetaFlagPPtrField | kMetaFlagHidden);
        transfer.Transfer(m_SortingOrder, "m_SortingOrder", kMetaFlagHidden);
        transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", kMetaFlagHidden);
        // Data of version 2 and older had no channel choice: it drew with uv1, normal and tangent.
        if (transfer.IsSafeRead() && transfer.IsOldVersion(2))
            m_AdditionalShaderChannelsFlag = 25;
    }

    VELTO_INSTANTIATE_TRANSFER_FUNCTION(Canvas)
    VELTO_IMPLEMENT_OBJECT_TRANSFERS(Canvas)

    // ---- Derived values --------------------------------------------------------------------------

    Canvas* Canvas::GetRootCanvas()
    {
        Canvas* canvas = this;
        while (canvas->m_ParentCanvas != nullptr)
            canvas = canvas->m_ParentCanvas;
        return canvas;
    }

    const Canvas* Canvas::GetRootCanvas() const { return const_cast<Canvas*>(this)->GetRootCanvas(); }

    // Stops at the first canvas that overrides sorting, or at the root. If a root has order 0 and
    // a nested canvas overrides it with 5, a canvas inside that one without an override reports 5.
    Canvas* Canvas::GetSortingRoot()
    {
        Canvas* canvas = this;
        while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverrideSorting)
            canvas = canvas->m_ParentCanvas;
        return canvas;
    }

    const Canvas* Canvas::GetSortingRoot() const { return const_cast<Canvas*>(this)->GetSortingRoot(); }

    Camera* Canvas::GetCamera() const { return m_Camera.Resolve(); }

    // The mode is the root's, whatever a nested canvas has stored. Camera space without a camera
    // that resolves counts as overlay, so a result of camera space guarantees that the root's
    // camera exists.
    int32_t Canvas::GetRenderMode() const
    {
        const Canvas* root = GetRootCanvas();
        if (root->m_RenderMode == kRenderModeCameraSpace && root->m_Camera.Resolve() == nullptr)
            return kRenderModeScreenSpaceOverlay;
        return root->m_RenderMode;
    }

    int16_t Canvas::GetSortingOrder() const { return GetSortingRoot()->m_SortingOrder; }
    int32_t Canvas::GetSortingLayerID() const { return GetSortingRoot()->m_SortingLayerID; }

    // Same walk as for sorting, but it stops at the pixel-perfect override, so the two settings
    // can come from different canvases.
    bool Canvas::GetPixelPerfect() const
    {
        const Canvas* canvas = this;
        while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverridePixelPerfect)
            canvas = canvas->m_ParentCanvas;
        return canvas->m_PixelPerfect;
    }

    float Canvas::GetScaleFactor() const { return GetRootCanvas()->m_ScaleFactor; }
    float Canvas::GetReferencePixelsPerUnit() const { return GetRootCanvas()->m_ReferencePixelsPerUnit; }
    int32_t Canvas::GetTargetDisplay() const { return GetRootCanvas()->m_TargetDisplay; }
    Camera* Canvas::GetWorldCamera() const { return GetRootCanvas()->m_Camera.Resolve(); }

    int32_t Canvas::GetRenderOrder() const
    {
        const CanvasManager* manager = GetCanvasManager();
        return manager != nullptr ? manager->GetCanvasIndex(this) : 0;
    }

    Matrix4x4f Canvas::GetRootWorldToLocal()
    {
        Transform* transform = TransformOf(*GetRootCanvas());
        return transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
    }

    Matrix4x4f Canvas::GetRootLocalToWorld()
    {
        Transform* transform = TransformOf(*GetRootCanvas());
        return transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    }

    // Combines this canvas's batch bounds with those of its nested list and keeps the result until
    // the dirty flag is set. The recursion refreshes dirty nested canvases on the way. Nothing is
    // recomputed while this flag is clear, so a change further down has to mark the ancestors as
    // well.
    const MinMaxAABB& Canvas::GetBounds()
    {
        if (m_BoundsDirty)
        {
            m_CachedBounds = m_BatchOutput.bounds;
            for (Canvas* nested : m_NestedCanvases)
            {
                const MinMaxAABB& inner = nested->GetBounds();
                m_CachedBounds.Encapsulate(inner.m_Min);
                m_CachedBounds.Encapsulate(inner.m_Max);
            }
            m_BoundsDirty = false;
        }
        return m_CachedBounds;
    }

    // The parent canvas's alpha is worked out first, by recursion up to the root, which starts at
    // 1. It is then handed over as the starting value, with the parent's transform as the stop, so
    // this canvas's step covers only the groups between the two.
    float Canvas::GetInheritedAlpha()
    {
        Transform* transform = TransformOf(*this);
        const float parentAlpha = m_ParentCanvas != nullptr ? m_ParentCanvas->GetInheritedAlpha() : 1.0f;
        if (transform == nullptr)
            return parentAlpha;
        const Transform* stop = m_ParentCanvas != nullptr ? TransformOf(*m_ParentCanvas) : nullptr;
        return GetCanvasGroupAlpha(*transform, stop, parentAlpha);
    }

    Vector2f GetCanvasDisplaySize(int32_t display)
    {
        // Display 0, an index out of range and a display without a record all fall through to the
        // main screen's size. Without a screen manager the size is 0 by 0.
        if (display > 0 && display < GetDisplayCount())
        {
            if (const DisplayRecord* record = GetDisplayRecord(display))
                return Vector2f(float(record->renderingWidth), float(record->renderingHeight));
        }
        const ScreenManager* screen = GetScreenManagerPtr();
        return screen != nullptr ? Vector2f(float(screen->GetWidth()), float(screen->GetHeight())) : Vector2f(0.0f, 0.0f);
    }

    // ---- Setters ---------------------------------------------------------------------------------

    void Canvas::SetScaleFactor(float value)
    {
        Canvas* root = GetRootCanvas();
        // NaN has to be caught before the clamp: std::max would return it unchanged, and as it
        // equals nothing it would then be stored.
        if (std::isnan(value))
            return;
        value = std::max(value, kMinimumScriptScale);
        if (value == root->m_ScaleFactor)
            return;
        root->m_ScaleFactor = value;
        // The rect goes first, so receivers of the message find the new size already in place.
        UpdateCanvasRectTransform(*root, true);
        root->SendDimensionsChangedToHierarchy();
    }

    void Canvas::SetReferencePixelsPerUnit(float value)
    {
        Canvas* root = GetRootCanvas();
        // A NaN would reach every pixel-size computation of the managed toolkit.
        if (std::isnan(value))
            return;
        value = std::max(value, kMinimumScriptScale);
        if (value == root->m_ReferencePixelsPerUnit)
            return;
        root->m_ReferencePixelsPerUnit = value;
        // The driven rect doesn't use this value, so the message alone is enough.
        root->SendDimensionsChangedToHierarchy();
    }

    void Canvas::SetOverrideSorting(bool value)
    {
        // A root is in the manager's list with or without the override, so the setter ignores it.
        if (m_ParentCanvas == nullptr || value == m_OverrideSorting)
            return;
        m_OverrideSorting = value;
        OnOverrideSortingChanged();
    }

    void Canvas::SetSortingOrder(int16_t order)
    {
        // A nested canvas without the override draws with an ancestor's order, so its own value
        // isn't changed.
        if (m_ParentCanvas != nullptr && !m_OverrideSorting)
            return;
        m_SortingOrder = order;
        if (GetRenderMode() == kRenderModeScreenSpaceOverlay)
        {
            if (CanvasManager* manager = GetCanvasManager())
                manager->SortCanvases();
        }
    }

    void Canvas::SetSortingLayerID(int32_t id)
    {
        // Ignored for overlay canvases, whatever canvas in the nesting is asked, since the mode
        // comes from the root.
        if (GetRenderMode() == kRenderModeScreenSpaceOverlay)
            return;
        if (m_ParentCanvas != nullptr && !m_OverrideSorting)
            return;
        const TagManager* tags = GetTagManagerPtr();
        if (tags == nullptr || !tags->IsValidSortingLayerID(uint32_t(id)))
            id = 0;
        // Compared after the check, so an unknown ID on a canvas already on layer 0 changes
        // nothing.
        if (id == m_SortingLayerID)
            return;
        m_SortingLayerID = id;
        RecomputeSortingLayerValue();
    }

    void Canvas::SetSortingBucketNormalizedSize(float value)
    {
        m_SortingBucketNormalizedSize = ClampBucketSize(value);
        // Compares with the value last applied and not with the field, which has just been
        // overwritten. The previous-value fields also let AwakeAfterLoad notice values that were
        // written without a setter.
        if (m_SortingBucketNormalizedSize == m_PreviousBucketSize)
            return;
        m_PreviousBucketSize = m_SortingBucketNormalizedSize;
        SetDirty();
    }

    void Canvas::SetRenderMode(int32_t mode)
    {
        if (mode == m_RenderMode)
            return;
        m_RenderMode = mode;
        // The mode decides the canvas's place in the drawing order and how its rect is driven.
        if (IsAddedToManager())
        {
            if (CanvasManager* manager = GetCanvasManager())
                manager->SortCanvases();
            UpdateCanvasRectTransform(*this, true);
        }
        SetDirty();
    }

    void Canvas::SetCamera(Camera* camera)
    {
        // Compares instance IDs, with 0 for no camera, so the stored reference needn't be
        // resolved.
        if (m_Camera.GetInstanceID() == (camera != nullptr ? camera->GetInstanceID() : 0))
            return;
        m_Camera = camera;
        if (IsAddedToManager())
        {
            if (CanvasManager* manager = GetCanvasManager())
                manager->SortCanvases();
            UpdateCanvasRectTransform(*this, true);
        }
        SetDirty();
    }

    void Canvas::SetPlaneDistance(float distance)
    {
        m_PlaneDistance = distance;
        if (m_PlaneDistance == m_PreviousPlaneDistance)
            return;
        // Also brings the previous value up to date, which makes a repeated call with the same
        // distance stop above.
        OnPlaneDistanceChanged();
        if (IsAddedToManager())
            UpdateCanvasRectTransform(*this, true);
    }

    void Canvas::SetPixelPerfect(bool value)
    {
        m_PixelPerfect = value;
        if (m_PixelPerfect == m_PreviousPixelPerfect)
            return;
        m_PreviousPixelPerfect = m_PixelPerfect;
        // Nested canvases may take the setting from this one, so the message goes down the whole
        // hierarchy.
        SendDimensionsChangedToHierarchy();
    }

    void Canvas::SetOverridePixelPerfect(bool value)
    {
        if (value == m_OverridePixelPerfect)
            return;
        m_OverridePixelPerfect = value;
        SendDimensionsChangedToHierarchy();
    }

    void Canvas::SetTargetDisplay(int8_t display)
    {
        if (display == m_TargetDisplay)
            return;
        m_TargetDisplay = display;
        if (IsAddedToManager())
            UpdateCanvasRectTransform(*this, true);
        SetDirty();
    }

    void Canvas::SetAdditionalShaderChannels(int32_t flags)
    {
        if (flags == m_AdditionalShaderChannelsFlag)
            return;
        m_AdditionalShaderChannelsFlag = flags;
        SetDirty();
    }

    // ---- Driven rect and camera alignment --------------------------------------------------------

    void Canvas::UpdateCanvasRectTransform(Canvas& canvas, bool alignCamera)
    {
        RectTransform* rect = RectTransformOf(canvas);
        if ((canvas.m_RenderMode == kRenderModeScreenSpaceOverlay || canvas.m_RenderMode == kRenderModeCameraSpace) && canvas.m_ParentCanvas == nullptr &&
            rect != nullptr)
        {
            rect->SetAnchorMin(Vector2f(0.0f, 0.0f));
            rect->SetAnchorMax(Vector2f(0.0f, 0.0f));
            rect->SetPivot(Vector2f(0.5f, 0.5f));
            // The stored mode was tested above, but this is the effective one: a camera-space
            // canvas without a camera takes the overlay branch.
            const int32_t mode = canvas.GetRenderMode();
            const float s = canvas.m_ScaleFactor;
            float w = 0.0f, h = 0.0f, u = s;
            if (mode == kRenderModeCameraSpace)
            {
                // The dereference relies on GetRenderMode, which returns camera space only if the
                // root's camera resolves, and this canvas is the root.
                const Camera& camera = *canvas.m_Camera.Resolve();
                const Rectf viewport = camera.GetScreenViewportRect();
                w = viewport.width;
                h = viewport.height;
                float f = 1.0f;
                // A viewport without a usable height leaves f at 1, which avoids a division by
                // zero.
                if (h != 0.0f && !std::isnan(h))
                {
                    // The visible height in world units is twice the orthographic size: with size
                    // 5 it is 10, and over 1080 pixels f becomes about 0.00926 units per pixel.
                    if (camera.GetOrthographic())
                        f = 2.0f * camera.GetOrthographicSize();
                    else
                    {
                        // Half the field of view in radians. For 60 degrees it is about 0.5236, so
                        // at plane distance 100 the visible height is 2 * 100 * 0.57735, about
                        // 115.5 units.
                        const float angle = camera.GetFov() * 0.5f / 360.0f * 2.0f * kPi;
                        f = float(2.0 * double(canvas.m_PlaneDistance) * std::tan(double(angle)));
                    }
                    f = f / h;
                }
                // The scale factor enlarges the scale and shrinks the size below by the same
                // amount, so the canvas covers the same area while its content looks larger.
                u = f * s;
            }
            else
            {
                const Vector2f size = GetCanvasDisplaySize(canvas.m_TargetDisplay);
                w = size.x;
                h = size.y;
            }

            const Vector2f sizeDelta(w / s, h / s);
            // Written only on a real difference, so a repeated update leaves an unchanged size
            // alone.
            if (sizeDelta != rect->GetSizeDelta())
                rect->SetSizeDelta(sizeDelta);

            if (mode == kRenderModeCameraSpace)
            {
                const Vector3f scale(u, u, u);
                if (rect->GetLocalScale() != scale)
                    rect->SetLocalScaleWithoutNotification(scale);
                // Runs after size and scale are set, so the canvas is moved to the camera with its
                // final dimensions.
                if (alignCamera)
                    canvas.AlignWithCamera();
            }
            else
            {
                // One world unit is one pixel in overlay mode, so a 1920 by 1080 screen has its
                // centre at (960, 540, 0).
                const Vector3f centre(w * 0.5f, h * 0.5f, 0.0f);
                Vector2f compared(centre.x, centre.y);
                if (Transform* parent = rect->GetParent())
                {
                    const Vector3f local = parent->InverseTransformPoint(centre);
                    compared = Vector2f(local.x, local.y);
                }
                if (SqrMagnitude(rect->GetAnchoredPosition() - compared) > 1e-8f)
                    rect->SetAnchoredPosition(Vector2f(centre.x, centre.y));
                const Matrix3x3f scale(u, 0.0f, 0.0f, 0.0f, u, 0.0f, 0.0f, 0.0f, u);
                (void)KeepWorldPoseAfterReparent(rect->GetTransformAccess(), centre, Quaternionf::identity, scale);
            }
            QueueHierarchyOf(*rect);
        }
        // Runs for canvases that aren't driven too. Nested canvases that override sorting are in
        // the manager's list and aren't reached from here.
        for (size_t i = 0; i < canvas.m_NestedCanvases.size(); ++i)
            UpdateCanvasRectTransform(*canvas.m_NestedCanvases[i], true);
    }

    // Puts a camera-space root at the plane distance in front of its camera and turns it the same
    // way. The scale worked out in UpdateCanvasRectTransform fits the view at that distance only.
    void Canvas::AlignWithCamera()
    {
        if (m_ParentCanvas != nullptr || GetRenderMode() != kRenderModeCameraSpace)
            return;
        Transform* transform = TransformOf(*this);
        Camera* camera = m_Camera.Resolve();
        Transform* cameraTransform = camera != nullptr ? TransformOf(*camera) : nullptr;
        // A camera below the canvas would move along with it, so each alignment would push the
        // target further away.
        if (transform == nullptr || cameraTransform == nullptr || cameraTransform->IsChildOf(*transform))
            return;
        Vector3f cameraPosition;
        Quaternionf cameraRotation;
        cameraTransform->GetPositionAndRotation(cameraPosition, cameraRotation);
        // The offset lies along the camera's own z axis: an unrotated camera at (0, 1, -10) with
        // distance 100 puts the canvas at (0, 1, 90).
        const Vector3f target = cameraPosition + RotateVectorByQuat(cameraRotation, Vector3f(0.0f, 0.0f, m_PlaneDistance));
        bool changed = false;
        // The tolerance is on the squared distance, so moves of up to about 0.00001 units are
        // ignored. The rotation below is compared exactly.
        if (SqrMagnitude(target - transform->GetPosition()) > 1e-10f)
        {
            transform->SetPositionWithoutNotification(target);
            changed = true;
        }
        const Quaternionf rotation = transform->GetRotation();
        if (rotation.x != cameraRotation.x || rotation.y != cameraRotation.y || rotation.z != cameraRotation.z || rotation.w != cameraRotation.w)
        {
            transform->SetRotationWithoutNotification(cameraRotation);
            changed = true;
        }
        QueueHierarchyOf(*transform);
        if (changed && transform->Is<RectTransform>())
            (void)static_cast<RectTransform*>(transform)->GetAnchoredPosition();  // brings the rect up to the new pose
    }

    // ---- Nesting ---------------------------------------------------------------------------------

    void Canvas::UpdateParentCanvas()
    {
        Transform* transform = TransformOf(*this);
        if (transform == nullptr)
            return;
        Canvas* found = nullptr;
        // The search begins at the parent transform, so a canvas can't find itself.
        for (Transform* from = transform->GetParent(); from != nullptr;)
        {
            Canvas* candidate = static_cast<Canvas*>(FindComponentInParents(from->GetGameObject(), TYPEOF(Canvas)));
            if (candidate == nullptr)
                break;
            // A candidate that is inactive and not in the manager, or that is being destroyed, is
            // passed over, and the search goes on above it.
            if ((candidate->GetGameObject().IsActiveInHierarchy() || candidate->IsAddedToManager()) && !candidate->m_BeingDestroyed)
            {
                found = candidate;
                break;
            }
            Transform* candidateTransform = TransformOf(*candidate);
            from = candidateTransform != nullptr ? candidateTransform->GetParent() : nullptr;
        }
        if (found == m_ParentCanvas)
            return;
        if (m_ParentCanvas != nullptr)
        {
            // The old ancestors' cached bounds may still include this canvas, so the whole chain
            // is marked while the old link is there to follow.
            m_BoundsDirty = true;
            for (Canvas* c = m_ParentCanvas; c != nullptr; c = c->m_ParentCanvas)
                c->m_BoundsDirty = true;
        }
        // The new ancestors have to take this canvas into their bounds as well.
        for (Canvas* c = found; c != nullptr; c = c->m_ParentCanvas)
            c->m_BoundsDirty = true;
        // LeaveCurrentPlace reads the link to know which list holds this canvas, so it runs before
        // the assignment, and EnterCurrentPlace after it.
        LeaveCurrentPlace();
        m_ParentCanvas = found;
        EnterCurrentPlace();
    }

    // Uses the same test as EnterCurrentPlace. The parent link and the override must still be
    // those the canvas entered with, or it would be removed from the wrong list.
    void Canvas::LeaveCurrentPlace()
    {
        if (m_ParentCanvas == nullptr || m_OverrideSorting)
        {
            if (CanvasManager* manager = GetCanvasManager())
                manager->RemoveCanvas(this);
        }
        else
            m_ParentCanvas->RemoveNestedCanvas(*this);
    }

    void Canvas::EnterCurrentPlace()
    {
        if (m_ParentCanvas == nullptr || m_OverrideSorting)
        {
            if (CanvasManager* manager = GetCanvasManager())
                manager->AddCanvas(this);
        }
        else
            m_ParentCanvas->AddNestedCanvas(*this);
    }

    void Canvas::AddNestedCanvas(Canvas& child)
    {
        // Adding a canvas twice keeps one entry, but the renderer list is flagged in either case.
        if (std::find(m_NestedCanvases.begin(), m_NestedCanvases.end(), &child) == m_NestedCanvases.end())
            m_NestedCanvases.push_back(&child);
        m_BatchData.flags |= kCanvasRendererListChanged;
    }

    // A child that isn't listed is accepted. The manager is told to forget the child as well, so a
    // caller that moves it to the manager's list adds it there after this call.
    void Canvas::RemoveNestedCanvas(Canvas& child)
    {
        Canvas** it = std::find(m_NestedCanvases.begin(), m_NestedCanvases.end(), &child);
        if (it != m_NestedCanvases.end())
            m_NestedCanvases.erase(it);
        m_BatchData.flags |= kCanvasRendererListChanged;
        if (CanvasManager* manager = GetCanvasManager())
            (void)manager->ForgetCanvas(&child);
    }

    // ---- Change handling -------------------------------------------------------------------------

    void Canvas::SetDirty() { m_BatchData.flags |= kCanvasDirtyFlags; }
    void Canvas::SetBatchFlags(uint16_t flags) { m_BatchData.flags |= flags; }
    uint16_t Canvas::GetBatchFlags() const { return m_BatchData.flags; }

    void Canvas::OnOverrideSortingChanged()
    {
        // Recorded before the root check, so a root doesn't report the same change again.
        m_PreviousOverrideSorting = m_OverrideSorting;
        if (m_ParentCanvas == nullptr)
            return;
        CanvasManager* manager = GetCanvasManager();
        if (m_OverrideSorting)
        {
            // Removal comes first because RemoveNestedCanvas also makes the manager forget this
            // canvas.
            m_ParentCanvas->RemoveNestedCanvas(*this);
            if (manager != nullptr)
                manager->AddCanvas(this);
        }
        else
        {
            m_ParentCanvas->AddNestedCanvas(*this);
            if (manager != nullptr)
                manager->RemoveCanvas(this);
        }
        SendHierarchyChanged();
        // Taken after the message, since handling it can give this canvas another parent and so
        // another root.
        m_BatchData.rootSpaceMatrix = GetRootWorldToLocal();
        SetDirty();
    }

    void Canvas::OnPlaneDistanceChanged()
    {
        m_PreviousPlaneDistance = m_PlaneDistance;
        if (m_ParentCanvas == nullptr)
        {
            // Only a root is sorted again here.
            if (CanvasManager* manager = GetCanvasManager())
                manager->SortCanvases();
        }
        SetDirty();
    }

    void Canvas::OnCanvasHierarchyChanged()
    {
        // Set even for a canvas that is outside the manager, so the change isn't lost while it is
        // disabled.
        m_BatchData.flags |= kCanvasRendererListChanged;
        // A canvas that announces its own going looks for no parent: its parents may be gone already.
        if (!IsAddedToManager() || m_BeingDestroyed)
            return;
        UpdateParentCanvas();
        m_BatchData.rootSpaceMatrix = GetRootWorldToLocal();
        SetDirty();
    }

    void Canvas::RecomputeSortingLayerValue()
    {
        // Turns the layer's ID into its sorting value, or 0 without a tag manager. It has to run
        // again whenever the ID changes.
        const TagManager* tags = GetTagManagerPtr();
        m_SortingLayerValue = int16_t(tags != nullptr ? tags->GetSortingLayerValueFromID(uint32_t(m_SortingLayerID)) : 0);
    }

    void Canvas::SendDimensionsChangedToHierarchy()
    {
        if (Transform* transform = TransformOf(*this))
            transform->BroadcastEngineMessage(kOnRectTransformDimensionsChangeMessage);
    }

    void Canvas::SendHierarchyChanged()
    {
        if (Transform* transform = TransformOf(*this))
            transform->BroadcastEngineMessage(kOnCanvasHierarchyChangedMessage);
    }

    // Turns change tracking for this canvas's transform on or off. AddToManager and
    // RemoveFromManager call it as a pair, so disabled canvases cause no tracking work.
    void Canvas::SetTransformInterests(bool interested)
    {
        Transform* transform = TransformOf(*this);
        if (transform == nullptr)
            return;
        const TransformAccess access = transform->GetTransformAccess();
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        {
            if (s_PoseSystem != -1)
                dispatch->SetSystemInterested(access, s_PoseSystem, interested);
            if (s_OrderSystem != -1)
                dispatch->SetSystemInterested(access, s_OrderSystem, interested);
        }
        if (s_HierarchySystem != -1)
            TransformHierarchyChangeDispatch::SetSystemInterested(access, s_HierarchySystem, interested);
    }

    // ---- Life cycle ------------------------------------------------------------------------------

    void Canvas::AwakeAfterLoad(AwakeFromLoadMode mode)
    {
        Behaviour::AwakeAfterLoad(mode);
        SetDirty();
        if ((mode & kAwakeDriveRectBits) != 0 && IsAddedToManager())
        {
            UpdateCanvasRectTransform(*this, true);
            SendDimensionsChangedToHierarchy();
        }
        if ((mode & kAwakeSortingLayerBits) != 0)
            RecomputeSortingLayerValue();
        // The loaded values become the last applied ones. If the mode also has the bit for outside
        // changes, the comparisons below then find no difference.
        if ((mode & kAwakeLoadedBits) != 0)
        {
            m_PreviousOverrideSorting = m_OverrideSorting;
            m_PreviousPixelPerfect = m_PixelPerfect;
            m_PreviousPlaneDistance = m_PlaneDistance;
            m_PreviousBucketSize = m_SortingBucketNormalizedSize;
        }
        // The fields were written without their setters, so each is compared with its last applied
        // value and the setter's follow-up work is done here.
        if ((mode & kAwakeChangedFromOutsideBit) != 0)
        {
            if (m_PlaneDistance != m_PreviousPlaneDistance)
                OnPlaneDistanceChanged();
            if (m_PixelPerfect != m_PreviousPixelPerfect)
            {
                m_PreviousPixelPerfect = m_PixelPerfect;
                SendDimensionsChangedToHierarchy();
            }
            if (m_OverrideSorting != m_PreviousOverrideSorting)
                OnOverrideSortingChanged();
            if (m_SortingBucketNormalizedSize != m_PreviousBucketSize)
            {
                m_SortingBucketNormalizedSize = ClampBucketSize(m_SortingBucketNormalizedSize);
                // Clamping can cancel the change: with 1 applied before, an outside value of 1.5
                // is clamped to 1 and no rebuild is needed.
                if (m_SortingBucketNormalizedSize != m_PreviousBucketSize)
                {
                    m_PreviousBucketSize = m_SortingBucketNormalizedSize;
                    SetDirty();
                }
            }
        }
    }

    void Canvas::CheckConsistency()
    {
        Behaviour::CheckConsistency();
        // The negated comparison raises NaN to the floor too.
        if (!(m_ScaleFactor >= kMinimumStoredScaleFactor))
            m_ScaleFactor = kMinimumStoredScaleFactor;
        CanvasManager* manager = GetCanvasManager();
        if (m_ParentCanvas != nullptr)
        {
            dynamic_array<Canvas*>& nested = m_ParentCanvas->m_NestedCanvases;
            // Membership in the parent's list is compared with the override flag, as the flag may
            // have been written directly. A mismatch moves the canvas to the other list.
            const bool listed = std::find(nested.begin(), nested.end(), this) != nested.end();
            if (listed && m_OverrideSorting)
            {
                m_ParentCanvas->RemoveNestedCanvas(*this);
                if (manager != nullptr)
                    manager->AddCanvas(this);
            }
            else if (!listed && !m_OverrideSorting)
            {
                m_ParentCanvas->AddNestedCanvas(*this);
                if (manager != nullptr)
                    manager->RemoveCanvas(this);
            }
        }
        if (GetRenderMode() == kRenderModeScreenSpaceOverlay && manager != nullptr)
            manager->SortCanvases();
        // The driven rect needs a RectTransform, so an object that lacks one gets it here.
        if (GameObject* go = GetGameObjectPtr(); go != nullptr && RectTransformOf(*this) == nullptr)
            (void)AddComponentByName(*go, "RectTransform", nullptr);
        SetDirty();
    }

    // The canvas enters the manager's list first, as a root would. Handling the hierarchy message
    // then finds its real parent and, without the sorting override, moves it to that parent's
    // list.
    void Canvas::AddToManager()
    {
        SetTransformInterests(true);
        if (CanvasManager* manager = GetCanvasManager())
            manager->AddCanvas(this);
        // Has to be cleared before the message, because OnCanvasHierarchyChanged looks for no
        // parent while it is set.
        m_BeingDestroyed = false;
        SendHierarchyChanged();
        // Follows the message because only a root is driven, and the parent link settles whether
        // this canvas is one. The root matrix below depends on it too.
        UpdateCanvasRectTransform(*this, true);
        m_BatchData.rootSpaceMatrix = GetRootWorldToLocal();
        SetDirty();
        if (m_ParentCanvas != nullptr)
            m_ParentCanvas->SetDirty();
    }

    void Canvas::RemoveFromManager()
    {
        // Needs the parent link to pick the list, so the link is cleared only further down.
        LeaveCurrentPlace();
        SendHierarchyChanged();
        // The next AddToManager then starts without a parent, which matches the place it gives the
        // canvas in the manager's list.
        m_ParentCanvas = nullptr;
        CanvasBatchData::Clear(m_BatchOutput.jobFence, m_BatchData);
        SetTransformInterests(false);
    }

    void Canvas::WillDestroyComponent()
    {
        // Set before the message, so nested canvases that search for a parent in response pass
        // over this one.
        m_BeingDestroyed = true;
        if (GetGameObjectPtr() != nullptr)
            SendHierarchyChanged();
    }

    void Canvas::CleanupBeforeDelete()
    {
        // Canvases nested in this one must not keep pointing at it: they look for another parent
        // (already done when the game object announced its destruction).
        if (!m_BeingDestroyed)
        {
            m_BeingDestroyed = true;
            SendHierarchyChanged();
        }
        // Cuts the links that the message didn't move elsewhere, such as those of disabled
        // canvases, which don't search. They would otherwise point at deleted memory.
        for (Canvas* nested : m_NestedCanvases)
            if (nested->m_ParentCanvas == this)
                nested->m_ParentCanvas = nullptr;
        m_NestedCanvases.clear_dealloc();
        if (CanvasManager* manager = GetCanvasManager())
        {
            // Nested canvases that override sorting aren't in the nested list but in the
            // manager's, so their links are cut here.
            for (Canvas* other : manager->GetCanvasList())
                if (other->m_ParentCanvas == this)
                    other->m_ParentCanvas = nullptr;
            manager->RemoveCanvas(this);
        }
        if (m_ParentCanvas != nullptr)
        {
            // The parent's list holds a plain pointer to this canvas, so the entry has to go
            // before the object does.
            m_ParentCanvas->RemoveNestedCanvas(*this);
            m_ParentCanvas = nullptr;
        }

        // Reset uses the job fence stored in the batch output, so it comes before that output is
        // released.
        CanvasBatchData::Reset(m_BatchOutput.jobFence, m_BatchData);
        CanvasBatchOutput::Release(m_BatchOutput);
        // Batch renderers still queued at cameras keep nothing of this canvas and draw nothing.
        m_BatchUsers.ReleaseAllAndUnlink();
        Behaviour::CleanupBeforeDelete();
    }

    // Drops the finished batches and flags the canvas, so that they are built anew.
    void Canvas::ClearBatches()
    {
        CanvasBatchOutput::Release(m_BatchOutput);
        SetDirty();
    }
}
