#include "Modules/UI/CanvasManager.h"

#include <algorithm>

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasBatching.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace UI
{
    namespace
    {
        CanvasManager* s_CanvasManager = nullptr;

        enum
        {
            kStepEarlyUpdateCanvasRectTransform = 24,
            kStepPostLateUpdateCanvasRectTransform = 81,
            kEmitOffscreenCameras = 2,
            kEmitOnscreenCameras = 1,
        };

        // ---- The hooks (each does nothing without a manager) ------------------------------------
        void UpdateCanvasRectTransformsStep()
        {
            if (CanvasManager* manager = GetCanvasManager())
                manager->UpdateCanvasRectTransforms();
        }

        void AlignCameraCanvasesHook()
        {
            if (CanvasManager* manager = GetCanvasManager())
                manager->AlignCameraCanvases();
        }

        void UpdateCanvasesHook()
        {
            if (CanvasManager* manager = GetCanvasManager())
                manager->UpdateCanvases();
        }

        void EmitGeometryForOffscreenCamerasHook()
        {
            if (CanvasManager* manager = GetCanvasManager())
                manager->EmitGeometryForCameras(kEmitOffscreenCameras);
        }

        void EmitGeometryForOnscreenCamerasHook()
        {
            if (CanvasManager* manager = GetCanvasManager())
                manager->EmitGeometryForCameras(kEmitOnscreenCameras);
        }

        void RenderOverlaysHook(int displayIndex)
        {
            if (CanvasManager* manager = GetCanvasManager())
                manager->RenderOverlays(displayIndex);
        }

        template<class T>
        void SetHook(T& slot, T hook)
        {
            slot = hook;
        }

        // Clears a slot only while it still holds this module's hook.
        template<class T>
        void ClearHook(T& slot, T hook)
        {
            if (slot == hook)
                slot = nullptr;
        }

        bool IsCanvasActive(const Canvas& canvas)
        {
            const GameObject* gameObject = canvas.GetGameObjectPtr();
            return gameObject != nullptr && gameObject->IsActiveInHierarchy();
        }
    }

    CanvasManager* GetCanvasManager() { return s_CanvasManager; }

    bool CompareCanvasesForDrawing(const Canvas* a, const Canvas* b)
    {
        const int32_t modeA = a->GetRenderMode();
        const int32_t modeB = b->GetRenderMode();
        if (modeA != modeB)
            return modeA < modeB;
        if (modeA == kRenderModeScreenSpaceOverlay)
        {
            const int16_t orderA = a->GetSortingRoot()->GetStoredSortingOrder();
            const int16_t orderB = b->GetSortingRoot()->GetStoredSortingOrder();
            if (orderA != orderB)
                return orderA < orderB;
        }
        else if (modeA == kRenderModeCameraSpace)
        {
            const float distanceA = a->GetPlaneDistance();
            const float distanceB = b->GetPlaneDistance();
            if (distanceA != distanceB)
                return distanceA > distanceB;
        }
        return a->GetInstanceID() < b->GetInstanceID();
    }

    CanvasManager::CanvasManager() = default;
    CanvasManager::~CanvasManager() = default;

    void CanvasManager::Create()
    {
        if (s_CanvasManager != nullptr)
            return;
        s_CanvasManager = VELTO_NEW(CanvasManager, kMemRenderer);

        PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
        SetHook(hooks.steps[kStepEarlyUpdateCanvasRectTransform], &UpdateCanvasRectTransformsStep);
        SetHook(hooks.steps[kStepPostLateUpdateCanvasRectTransform], &UpdateCanvasRectTransformsStep);
        SetHook(hooks.beforeCanvasUpdate, &AlignCameraCanvasesHook);
        SetHook(hooks.afterCanvasUpdate, &UpdateCanvasesHook);
        SetHook(hooks.emitCanvasGeometry, &EmitGeometryForOffscreenCamerasHook);
        SetHook(hooks.afterEmitCanvasGeometry, &EmitGeometryForOnscreenCamerasHook);
        SetHook(hooks.renderDisplayCanvases, &RenderOverlaysHook);

        GlobalCallbacks& callbacks = GetGlobalCallbacks();
        (void)callbacks.onCameraRenderRequested.Register(&CanvasManager::OnCameraPreRender);
        (void)callbacks.onVRDeviceChanged.Register(&CanvasManager::ResetVRWarning);
        SetIUISystem(s_CanvasManager);
    }

    void CanvasManager::Destroy()
    {
        if (s_CanvasManager == nullptr)
            return;
        if (GetIUISystem() == s_CanvasManager)
            SetIUISystem(nullptr);
        VELTO_DELETE(s_CanvasManager, kMemRenderer);
        s_CanvasManager = nullptr;

        PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
        ClearHook(hooks.steps[kStepEarlyUpdateCanvasRectTransform], &UpdateCanvasRectTransformsStep);
        ClearHook(hooks.steps[kStepPostLateUpdateCanvasRectTransform], &UpdateCanvasRectTransformsStep);
        ClearHook(hooks.beforeCanvasUpdate, &AlignCameraCanvasesHook);
        ClearHook(hooks.afterCanvasUpdate, &UpdateCanvasesHook);
        ClearHook(hooks.emitCanvasGeometry, &EmitGeometryForOffscreenCamerasHook);
        ClearHook(hooks.afterEmitCanvasGeometry, &EmitGeometryForOnscreenCamerasHook);
        ClearHook(hooks.renderDisplayCanvases, &RenderOverlaysHook);

        GlobalCallbacks& callbacks = GetGlobalCallbacks();
        callbacks.onCameraRenderRequested.Unregister(&CanvasManager::OnCameraPreRender);
        callbacks.onVRDeviceChanged.Unregister(&CanvasManager::ResetVRWarning);
    }

    // ---- The canvas list ---------------------------------------------------------------------------

    void CanvasManager::AddCanvas(Canvas* canvas)
    {
        if (canvas == nullptr || std::find(m_Canvases.begin(), m_Canvases.end(), canvas) != m_Canvases.end())
            return;
        if (canvas->GetRenderMode() == kRenderModeScreenSpaceOverlay)
        {
            const int16_t order = canvas->GetSortingRoot()->GetStoredSortingOrder();
            for (auto it = m_Canvases.begin(); it != m_Canvases.end(); ++it)
            {
                if ((*it)->GetSortingRoot()->GetStoredSortingOrder() > order)
                {
                    m_Canvases.insert(it, canvas);
                    return;
                }
            }
        }
        m_Canvases.push_back(canvas);
    }

    void CanvasManager::RemoveCanvas(Canvas* canvas)
    {
        auto found = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
        if (found != m_Canvases.end())
            m_Canvases.erase(found);
        (void)ForgetCanvas(canvas);
    }

    void CanvasManager::SortCanvases() { std::sort(m_Canvases.begin(), m_Canvases.end(), &CompareCanvasesForDrawing); }

    int CanvasManager::GetCanvasIndex(const Canvas* canvas) const
    {
        auto found = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
        return int(found - m_Canvases.begin());
    }

    // ---- Dirty renderers ---------------------------------------------------------------------------

    void CanvasManager::MarkRendererDirty(Canvas* canvas, CanvasRenderer* renderer)
    {
        if (canvas == nullptr || !IsCanvasActive(*canvas))
            return;
        m_DirtyRenderers[canvas].insert(renderer);
    }

    void CanvasManager::UnmarkRendererDirty(Canvas* canvas, CanvasRenderer* renderer)
    {
        if (canvas == nullptr)
            return;
        m_DirtyRenderers[canvas].erase(renderer);
    }

    void CanvasManager::SyncDirtyRenderers(JobFence& fence, Canvas* canvas)
    {
        auto found = m_DirtyRenderers.find(canvas);
        if (found == m_DirtyRenderers.end())
            return;
        // A renderer's sync does not reach back into this set; the set is taken first all the same,
        // so that a renderer marked during the walk waits for the next update.
        std::set<CanvasRenderer*> renderers;
        renderers.swap(found->second);
        for (CanvasRenderer* renderer : renderers)
            renderer->SyncToRenderData(fence);
    }

    bool CanvasManager::ForgetCanvas(Canvas* canvas) { return m_DirtyRenderers.erase(canvas) != 0; }

    const std::set<CanvasRenderer*>* CanvasManager::GetDirtyRenderers(const Canvas* canvas) const
    {
        auto found = m_DirtyRenderers.find(const_cast<Canvas*>(canvas));
        return found != m_DirtyRenderers.end() ? &found->second : nullptr;
    }

    // ---- Per-frame work ------------------------------------------------------------------------------

    void CanvasManager::UpdateCanvasRectTransforms()
    {
        // A canvas's update may add or remove canvases: the walk reads the list afresh each step.
        for (size_t i = 0; i < m_Canvases.size(); ++i)
            Canvas::UpdateCanvasRectTransform(*m_Canvases[i], false);
    }

    void CanvasManager::AlignCameraCanvases()
    {
        for (size_t i = 0; i < m_Canvases.size(); ++i)
            if (m_Canvases[i]->GetRenderMode() == kRenderModeCameraSpace)
                m_Canvases[i]->AlignWithCamera();
    }

    void CanvasManager::UpdateCanvases()
    {
        // The managed canvases' will-render event first: the UI toolkit rebuilds its layouts and
        // graphics there. An exception in a handler is logged by the invocation; the rebuild goes on.
        if (const UIScriptingClasses* classes = GetUIScriptingClasses())
        {
            if (classes->canvas_SendWillRenderCanvases != nullptr)
            {
                ScriptingInvocation invocation(classes->canvas_SendWillRenderCanvases);
                invocation.logException = true;
                ScriptingObjectPtr exception = nullptr;
                (void)invocation.Invoke(&exception);
            }
        }
        for (size_t i = 0; i < m_Canvases.size(); ++i)
            UpdateCanvasBatches(*m_Canvases[i], false);
    }

    void CanvasManager::OnCameraPreRender(Camera& camera)
    {
        if (CanvasManager* manager = GetCanvasManager())
            manager->EmitGeometryForCamera(camera);
    }

    void CanvasManager::ResetVRWarning()
    {
        if (CanvasManager* manager = GetCanvasManager())
            manager->m_VRWarningGiven = false;
    }
}
