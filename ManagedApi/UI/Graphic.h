#pragma once
// The drawable base of the UI toolkit, in "VeltoEngine.UI.dll":
// - Graphic: the colour, material and raycast flag of one UI element. Property changes only mark it
//   dirty (layout, vertices, material) and queue it with the canvas update registry; in the
//   registry's PreRender stage it rebuilds its mesh (the default is one quad over its pixel-adjusted
//   rect, written through the shared vertex helper, rewritten by the IMeshModifier components of its
//   object) and hands mesh, material and texture to its canvas renderer. A culled graphic keeps its
//   dirty flags until OnCullingChanged finds it visible. It keeps itself registered for the canvas
//   it draws into (GraphicRegistry), answers the per-graphic raycast test through the hit filters of
//   its object and its parents, and cross-fades the canvas renderer's colour.
// - IMeshModifier (geometry rewriting) and IMaterialModifier (material substitution): what a graphic
//   looks for on its own object.
// - GraphicRegistry: the graphics registered for each canvas.
// The graphic's legacy mesh-generation flag is set by its constructor: the mesh path then runs
// OnPopulateMesh(Mesh), whose default fills the given mesh from the vertex helper form. Graphics
// that build through the vertex helper directly (image, raw image, text) clear it.
//
// The engine runs only a script class's own parameterless constructor: a class deriving from the
// graphic declares one that ends in (or calls) Graphic_ctor, MaskableGraphic_ctor for the maskable
// graphic.
//
// Toolkit code calls the managed virtuals through the dispatching functions (Graphic_X); an
// override that extends a base body calls the base's own code (Graphic_XBase, and the hooks
// Graphic_OnEnable and the others).
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/UI/UIBehaviour.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    class Camera;
    class Canvas;
    class CanvasRenderer;
    class Material;
    class Mesh;
    class RectTransform;
    class Texture;
    class Texture2D;
}

namespace VeltoEngine::UI
{
    class IndexedSet;
    class TweenRunner;
    class VertexHelper;
    enum class CanvasUpdate : int32_t;

    class Graphic : public UIBehaviour
    {
    public:
        Material* m_Material;
        Color m_Color;
        bool m_RaycastTarget;
        RectTransform* m_RectTransform;
        CanvasRenderer* m_CanvasRenderer;
        Canvas* m_Canvas;
        bool m_VertsDirty;
        bool m_MaterialDirty;
        managed::Delegate* m_OnDirtyLayoutCallback;    // VeltoAction
        managed::Delegate* m_OnDirtyVertsCallback;     // VeltoAction
        managed::Delegate* m_OnDirtyMaterialCallback;  // VeltoAction
        TweenRunner* m_ColorTweenRunner;               // TweenRunner<ColorTween>
        bool m_UseLegacyMeshGeneration;
    };

    // The name of the shared worker mesh.
    inline constexpr const char* kGraphicWorkerMeshName = "Shared UI Mesh";

    managed::Class* GraphicClass();
    managed::Class* IMeshModifierClass();
    managed::Class* IMaterialModifierClass();

    // ---- Construction ----
    // Colour white, raycast target on, the colour tween runner (run by this graphic), legacy mesh
    // generation on.
    void Graphic_ctor(Graphic* self);

    // ---- Plain members ----
    int32_t Graphic_get_depth(Graphic* self);  // the canvas renderer's absolute depth (-1: not placed)
    RectTransform* Graphic_get_rectTransform(Graphic* self);
    CanvasRenderer* Graphic_get_canvasRenderer(Graphic* self);
    // The cached canvas, looked up again when it is null or destroyed.
    Canvas* Graphic_get_canvas(Graphic* self);
    bool Graphic_get_useLegacyMeshGeneration(Graphic* self);
    void Graphic_set_useLegacyMeshGeneration(Graphic* self, bool value);
    Material* Graphic_get_defaultGraphicMaterial();
    Texture2D* Graphic_get_whiteTexture();  // null until the first graphic was enabled
    Mesh* Graphic_get_workerMesh();
    VertexHelper* Graphic_get_vertexHelper();
    Rect Graphic_GetPixelAdjustedRect(Graphic* self);
    Vector2 Graphic_PixelAdjustPoint(Graphic* self, Vector2 point);
    void Graphic_RegisterDirtyLayoutCallback(Graphic* self, managed::Delegate* action);
    void Graphic_UnregisterDirtyLayoutCallback(Graphic* self, managed::Delegate* action);
    void Graphic_RegisterDirtyVerticesCallback(Graphic* self, managed::Delegate* action);
    void Graphic_UnregisterDirtyVerticesCallback(Graphic* self, managed::Delegate* action);
    void Graphic_RegisterDirtyMaterialCallback(Graphic* self, managed::Delegate* action);
    void Graphic_UnregisterDirtyMaterialCallback(Graphic* self, managed::Delegate* action);
    // The two mesh paths (UpdateGeometry picks one).
    void Graphic_DoMeshGeneration(Graphic* self);
    void Graphic_DoLegacyMeshGeneration(Graphic* self);
    // The record of a cross-fade of only the alpha: black with the alpha.
    Color Graphic_CreateColorFromAlpha(float alpha);

    // ---- The virtuals, dispatched to the graphic's class ----
    Color Graphic_get_color(Graphic* self);
    void Graphic_set_color(Graphic* self, Color value);
    bool Graphic_get_raycastTarget(Graphic* self);
    void Graphic_set_raycastTarget(Graphic* self, bool value);
    void Graphic_SetAllDirty(Graphic* self);
    void Graphic_SetLayoutDirty(Graphic* self);
    void Graphic_SetVerticesDirty(Graphic* self);
    void Graphic_SetMaterialDirty(Graphic* self);
    Material* Graphic_get_defaultMaterial(Graphic* self);
    Material* Graphic_get_material(Graphic* self);
    void Graphic_set_material(Graphic* self, Material* value);
    Material* Graphic_get_materialForRendering(Graphic* self);
    Texture* Graphic_get_mainTexture(Graphic* self);
    void Graphic_OnCullingChanged(Graphic* self);
    void Graphic_Rebuild(Graphic* self, CanvasUpdate update);
    void Graphic_UpdateMaterial(Graphic* self);
    void Graphic_UpdateGeometry(Graphic* self);
    void Graphic_OnPopulateMesh(Graphic* self, Mesh* mesh);
    void Graphic_OnPopulateMesh(Graphic* self, VertexHelper* vh);
    void Graphic_SetNativeSize(Graphic* self);
    bool Graphic_Raycast(Graphic* self, Vector2 sp, Camera* eventCamera);
    void Graphic_CrossFadeColor(Graphic* self, Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha);
    void Graphic_CrossFadeColor(Graphic* self, Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB);
    void Graphic_CrossFadeAlpha(Graphic* self, float alpha, float duration, bool ignoreTimeScale);

    // ---- The graphic's own code of its virtuals, for overrides that extend it ----
    void Graphic_SetAllDirtyBase(Graphic* self);
    void Graphic_SetLayoutDirtyBase(Graphic* self);
    void Graphic_SetVerticesDirtyBase(Graphic* self);
    void Graphic_SetMaterialDirtyBase(Graphic* self);
    Material* Graphic_get_materialBase(Graphic* self);
    void Graphic_set_materialBase(Graphic* self, Material* value);
    Material* Graphic_get_materialForRenderingBase(Graphic* self);
    Texture* Graphic_get_mainTextureBase(Graphic* self);
    void Graphic_OnCullingChangedBase(Graphic* self);
    void Graphic_RebuildBase(Graphic* self, CanvasUpdate update);
    void Graphic_UpdateMaterialBase(Graphic* self);
    void Graphic_UpdateGeometryBase(Graphic* self);
    void Graphic_OnPopulateMeshBase(Graphic* self, Mesh* mesh);
    void Graphic_OnPopulateMeshBase(Graphic* self, VertexHelper* vh);
    bool Graphic_RaycastBase(Graphic* self, Vector2 sp, Camera* eventCamera);
    // The engine message hooks.
    void Graphic_OnEnable(Graphic* self);
    void Graphic_OnDisable(Graphic* self);
    void Graphic_OnRectTransformDimensionsChange(Graphic* self);
    void Graphic_OnBeforeTransformParentChanged(Graphic* self);
    void Graphic_OnTransformParentChanged(Graphic* self);
    void Graphic_OnDidApplyAnimationProperties(Graphic* self);
    void Graphic_OnCanvasHierarchyChanged(Graphic* self);

    // ---- IMeshModifier and IMaterialModifier on any implementation ----
    void IMeshModifier_ModifyMesh(managed::Object* modifier, Mesh* mesh);
    void IMeshModifier_ModifyMesh(managed::Object* modifier, VertexHelper* verts);
    Material* IMaterialModifier_GetModifiedMaterial(managed::Object* modifier, Material* baseMaterial);

    // ---- GraphicRegistry ----
    class GraphicRegistry : public managed::Object
    {
    public:
        managed::KeyedStoreObject* m_Graphics;  // Dictionary<Canvas, IndexedSet<Graphic>>
    };
    GraphicRegistry* GraphicRegistry_get_instance();
    // Nothing for a null or destroyed canvas; a graphic already registered stays once.
    void GraphicRegistry_RegisterGraphicForCanvas(Canvas* c, Graphic* graphic);
    // The canvas's entry goes when its last graphic leaves.
    void GraphicRegistry_UnregisterGraphicForCanvas(Canvas* c, Graphic* graphic);
    // The canvas's set (an IndexedSet<Graphic>), or the shared empty set; callers only read it.
    IndexedSet* GraphicRegistry_GetGraphicsForCanvas(Canvas* canvas);
}

void DeclareUIGraphicClasses(managed::Image* image);
void DeclareUIGraphicMembers(managed::Image* image);
