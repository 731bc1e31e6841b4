#pragma once
// The canvas manager: the one object that knows every canvas drawn on its own (every root canvas and
// every nested canvas that overrides sorting), in drawing order, and that runs the canvases'
// per-frame work from the player loop and from frame rendering. Per canvas it keeps the set of
// canvas renderers whose state changed since the canvas last rebuilt, so a rebuild copies only what
// changed. It exists from the canvas class's initialisation (Create) to its clean-up (Destroy) and is
// also the core's UI-system interface. Main thread only.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Misc/UISystemInterface.h"

class Camera;

namespace UI
{
    class Canvas;
    class CanvasRenderer;

    // True when a draws before b: the smaller effective render mode first; two overlay canvases by
    // their sorting roots' sorting order (smaller first); two camera-space canvases by plane
    // distance (larger first); otherwise the smaller instance id.
    bool CompareCanvasesForDrawing(const Canvas* a, const Canvas* b);

    class CanvasManager : public IUISystem
    {
    public:
        // Makes the global instance and installs every hook: player-loop entries 24 and 81, the
        // canvas-update, geometry and per-display overlay hooks, the camera pre-render callback, the
        // VR warning's reset and the core's UI-system slot.
        static void Create();
        // Removes the hooks and frees the global instance.
        static void Destroy();

        CanvasManager();
        ~CanvasManager() override;

        // ---- The canvas list -------------------------------------------------------------------
        // Nothing when listed already. An effective overlay canvas goes before the first canvas
        // (any mode) whose sorting root has a larger sorting order than its own, else last; any
        // other canvas goes last.
        void AddCanvas(Canvas* canvas);
        // Out of the list (the others keep their order), then ForgetCanvas.
        void RemoveCanvas(Canvas* canvas);
        // The whole list by CompareCanvasesForDrawing.
        void SortCanvases();
        // The canvas's position in the list, or the list's size when absent.
        int GetCanvasIndex(const Canvas* canvas) const;
        const std::vector<Canvas*>& GetCanvasList() const { return m_Canvases; }

        // ---- Dirty renderers -------------------------------------------------------------------
        // The renderer joins the canvas's set when the canvas is not null and its game object is
        // active in the hierarchy.
        void MarkRendererDirty(Canvas* canvas, CanvasRenderer* renderer);
        // The renderer leaves the canvas's set (when the canvas is not null).
        void UnmarkRendererDirty(Canvas* canvas, CanvasRenderer* renderer);
        // Every renderer of the canvas's set, in set order, syncs to its render data with the fence;
        // then the set is emptied (its entry stays).
        void SyncDirtyRenderers(JobFence& fence, Canvas* canvas);
        // Erases the canvas's entry; true when there was one.
        bool ForgetCanvas(Canvas* canvas);
        // The canvas's set, or null when it has no entry.
        const std::set<CanvasRenderer*>* GetDirtyRenderers(const Canvas* canvas) const;

        // ---- Per-frame work (each walks the list from front to back) ---------------------------
        // Player-loop entries 24 and 81: every canvas fits its rect transform (camera not aligned).
        void UpdateCanvasRectTransforms();
        // Every effective camera-space canvas aligns with its camera.
        void AlignCameraCanvases();
        // The managed will-render event, then every canvas updates its batches.
        void UpdateCanvases();
        // The canvases' batches go to the cameras of the mode (2 off-screen, 1 on-screen) as
        // intermediate renderers. Defined with the canvas drawing (CanvasRendering.cpp).
        void EmitGeometryForCameras(int mode);
        // The canvases' batches for one camera (a camera rendered on a script's request).
        void EmitGeometryForCamera(Camera& camera);
        // The overlay canvases of a display, drawn after its cameras.
        void RenderOverlays(int displayIndex);
        // Warns once (until the VR device changes) that an overlay canvas is drawn while a VR device
        // is active.
        void WarnOverlayInVR(const Canvas& canvas);

        // The camera pre-render callback: EmitGeometryForCamera.
        static void OnCameraPreRender(Camera& camera);
        // The VR warning may be logged again.
        static void ResetVRWarning();
        bool GetVRWarningGiven() const { return m_VRWarningGiven; }
        void SetVRWarningGiven(bool given) { m_VRWarningGiven = given; }

    private:
        std::vector<Canvas*> m_Canvases;
        std::map<Canvas*, std::set<CanvasRenderer*>> m_DirtyRenderers;
        bool m_VRWarningGiven = false;
    };

    // The instance; null before Create and after Destroy.
    CanvasManager* GetCanvasManager();
}
