#pragma once
// How canvas batches reach the screen. Overlay canvases (render mode 0) are drawn by the canvas
// manager once per display, after that display's cameras, in pixel space with depth testing off.
// Camera-space and world-space canvases hand every batch group to the cameras as one canvas batch
// renderer (CanvasBatchIntermediateRenderer) each frame; the camera culls, sorts and draws them with
// its scene. The UI shaders read the global float "velto_GUIZTestMode" as their depth test (4 less or
// equal while canvases are handed to cameras, 8 always while overlays draw) and switch their clip
// rectangle with the material keyword "VELTO_UI_CLIP_RECT". Main thread.
#include <cstdint>

class Camera;
class GfxBuffer;
class Material;
class Matrix4x4f;

namespace UI
{
    class Canvas;
    class CanvasManager;
    struct BatchGroup;

    // The name of the global depth-test float of the UI shaders and its two values.
    inline constexpr const char* kGUIZTestModeName = "velto_GUIZTestMode";
    inline constexpr float kGUIZTestCameras = 4.0f;   // less or equal
    inline constexpr float kGUIZTestOverlay = 8.0f;   // always

    // The default material of canvas renderers without one: the render pipeline's default UI
    // material when a pipeline supplies one, else "Default UI Material" on "UI/Default" (the error
    // shader when that is missing), hide flags 61, made on first use and kept for the run.
    Material* GetDefaultCanvasMaterial();
    // The instance id of the canvas's default material when it has been made with the canvas's own
    // default shader (whose colour is the texture's times the vertex colour, alpha blended), else 0:
    // under it geometry whose vertices are all clear leaves every pixel as it was.
    int32_t GetDefaultCanvasMaterialIDForClearGeometry();
    // As above for ETC1 textures with a separate alpha texture: the pipeline's kind 6, else
    // "ETC1 Supported UI Material" on "UI/DefaultETC1".
    Material* GetETC1SupportedCanvasMaterial();
    // Forgets the two cached materials, destroying them (the end of the run, and tests).
    void ReleaseDefaultCanvasMaterials();

    // The 64-bit sorting value of a canvas batch renderer: the sorting order + 32768 in bits 0..15,
    // the sorting layer value + 32768 in bits 16..31, bits 32..43 0 and bits 44..63 1.
    uint64_t MakeCanvasSortingValue(int32_t sortingLayerValue, int32_t sortingOrder);

    // Waits for the canvas's batching job and its geometry job: its batches and buffers are complete.
    void WaitForCanvasBatches(Canvas& canvas);
    // True when a batch of the group has a non-zero "_UseClipRect" (a sheet without it counts as 0).
    bool CanvasGroupUsesClipRect(const Canvas& canvas, const BatchGroup& group);

    // Hands the canvas's batch groups (and its nested canvases' in their places) to the camera, each
    // numbered by counter += 1. Unless forced, a camera that is not enabled and active gets nothing.
    void EmitCanvasForCamera(Canvas& canvas, Camera& camera, int& counter, bool forced);
    // One batch group as a canvas batch renderer in the camera's list (the scene-wide list when camera
    // is null). Nothing when the sorting root's bounds are empty or the list refuses it.
    void EmitCanvasBatchGroup(Canvas& canvas, const BatchGroup& group, const Matrix4x4f& rootLocalToWorld, int layer, Camera* camera, int batchIndex);

    // Before the first overlay canvas of a display: sets the viewport and the screen parameters to
    // the display's pixel size and "velto_GUIZTestMode" to 8, and has the stencil cleared before the
    // first draw of the display's overlays that tests or writes it (a mask's), none when none does.
    void BeginOverlayRendering(int displayIndex);
    // Draws the overlay canvas's batch groups (and its nested canvases' in their places) in its
    // display's pixel space.
    void DrawCanvasOverlay(Canvas& canvas);
    // Draws one group with its material (every pass), the clip keyword switched to the group's need
    // for the draw and restored afterwards; first clears the stencil when the overlays' clear is still
    // due and a pass of the material uses the stencil. Nothing without a material.
    void DrawCanvasBatchGroupOverlay(Canvas& canvas, const BatchGroup& group, GfxBuffer* vertexBuffer, GfxBuffer* indexBuffer);
}
