#pragma once
// The rest of "VeltoEngine.UIModule.dll": VeltoEngine.CanvasGroup (a canvas raycast filter that
// follows its blocks-raycasts setting), VeltoEngine.CanvasRenderer (mesh, materials, colour,
// clipping and the UI vertex streams), VeltoEngine.RectTransformUtility (screen points on
// rectangles, pixel snapping, layout flips) and VeltoEngine.UISystemProfilerApi (profiling hooks
// that do nothing). Members that reach the engine forward to the canvas module's internal calls; a
// null or destroyed group or renderer raises System.NullReferenceException there.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    class Camera;
    class Canvas;
    class Material;
    class Mesh;
    class RectTransform;
    class Texture;
    class Transform;

    class CanvasGroup : public Behaviour
    {
    };
    class CanvasRenderer : public Component
    {
    };

    // The interface class VeltoEngine.ICanvasRaycastFilter (IsRaycastLocationValid(Vector2, Camera)).
    managed::Class* ICanvasRaycastFilterClass();

    // ---- CanvasGroup ----
    float CanvasGroup_get_alpha(CanvasGroup* self);
    void CanvasGroup_set_alpha(CanvasGroup* self, float value);
    bool CanvasGroup_get_interactable(CanvasGroup* self);
    void CanvasGroup_set_interactable(CanvasGroup* self, bool value);
    bool CanvasGroup_get_blocksRaycasts(CanvasGroup* self);
    void CanvasGroup_set_blocksRaycasts(CanvasGroup* self, bool value);
    bool CanvasGroup_get_ignoreParentGroups(CanvasGroup* self);
    // blocksRaycasts, whatever the point and camera.
    bool CanvasGroup_IsRaycastLocationValid(CanvasGroup* self, Vector2 screenPoint, Camera* eventCamera);

    // ---- CanvasRenderer ----
    void CanvasRenderer_SetColor(CanvasRenderer* self, Color color);
    Color CanvasRenderer_GetColor(CanvasRenderer* self);
    void CanvasRenderer_EnableRectClipping(CanvasRenderer* self, Rect rect);
    void CanvasRenderer_DisableRectClipping(CanvasRenderer* self);
    void CanvasRenderer_set_hasPopInstruction(CanvasRenderer* self, bool value);
    int32_t CanvasRenderer_get_materialCount(CanvasRenderer* self);
    void CanvasRenderer_set_materialCount(CanvasRenderer* self, int32_t value);
    void CanvasRenderer_SetMaterial(CanvasRenderer* self, Material* material, int32_t index);
    // materialCount = max(1, materialCount), slot 0 = material, then the texture.
    void CanvasRenderer_SetMaterial(CanvasRenderer* self, Material* material, Texture* texture);
    void CanvasRenderer_set_popMaterialCount(CanvasRenderer* self, int32_t value);
    void CanvasRenderer_SetPopMaterial(CanvasRenderer* self, Material* material, int32_t index);
    void CanvasRenderer_SetTexture(CanvasRenderer* self, Texture* texture);
    void CanvasRenderer_SetAlphaTexture(CanvasRenderer* self, Texture* texture);
    void CanvasRenderer_SetMesh(CanvasRenderer* self, Mesh* mesh);
    void CanvasRenderer_Clear(CanvasRenderer* self);
    bool CanvasRenderer_get_cull(CanvasRenderer* self);
    void CanvasRenderer_set_cull(CanvasRenderer* self, bool value);
    int32_t CanvasRenderer_get_absoluteDepth(CanvasRenderer* self);
    bool CanvasRenderer_get_hasMoved(CanvasRenderer* self);

    // The streams of a list of UIVertex (all arguments List`1 objects): one element of each stream a
    // vertex, then (with indices) the indices 0 to n - 1. Create takes one vertex an index from the
    // streams; an index outside any stream, or a missing list, raises System.ArgumentException.
    void CanvasRenderer_SplitUIVertexStreams(managed::Object* verts, managed::Object* positions, managed::Object* colors, managed::Object* uv0S,
                                             managed::Object* uv1S, managed::Object* uv2S, managed::Object* uv3S, managed::Object* normals,
                                             managed::Object* tangents, managed::Object* indices);
    void CanvasRenderer_SplitUIVertexStreams(managed::Object* verts, managed::Object* positions, managed::Object* colors, managed::Object* uv0S,
                                             managed::Object* uv1S, managed::Object* uv2S, managed::Object* uv3S, managed::Object* normals,
                                             managed::Object* tangents);
    void CanvasRenderer_CreateUIVertexStream(managed::Object* verts, managed::Object* positions, managed::Object* colors, managed::Object* uv0S,
                                             managed::Object* uv1S, managed::Object* uv2S, managed::Object* uv3S, managed::Object* normals,
                                             managed::Object* tangents, managed::Object* indices);

    // ---- RectTransformUtility ----
    bool RectTransformUtility_RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* cam);
    Vector2 RectTransformUtility_PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas);
    Rect RectTransformUtility_PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas);
    // The camera's ray through the point (z 0); without a camera the ray from (x, y, -100) along +z.
    Ray RectTransformUtility_ScreenPointToRay(Camera* cam, Vector2 screenPos);
    // Where the ray through the point meets the rectangle's plane; false (with zero) when it misses.
    // A null rect raises System.NullReferenceException.
    bool RectTransformUtility_ScreenPointToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector3& worldPoint);
    bool RectTransformUtility_ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector2& localPoint);
    // Mirrors pivot, anchored position and anchors along the axis (0 or 1; keepPositioning: only
    // the pivot); recursive flips the rect-transform children with keepPositioning false.
    void RectTransformUtility_FlipLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive);
    // Swaps x and y of pivot and size (and, unless keepPositioning, anchored position and anchors).
    void RectTransformUtility_FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive);
    Vector2 RectTransformUtility_GetTransposed(Vector2 v);

    // ---- UISystemProfilerApi ----
    enum class SampleType : int32_t
    {
        Layout = 0,
        Render = 1,
    };
    void UISystemProfilerApi_BeginSample(int32_t type);
    void UISystemProfilerApi_EndSample(int32_t type);
    void UISystemProfilerApi_AddMarker(managed::String* name, Object* obj);
}

// Adds CanvasGroup, CanvasRenderer, ICanvasRaycastFilter, RectTransformUtility and
// UISystemProfilerApi to the UI module's image.
void DeclareCanvasRendererClasses(managed::Image* image);
