/*
 * Keeps a canvas-drawn element's mesh and material up to date and records which elements each
 * canvas draws. Setters and engine hooks mark layout, vertices or material dirty; the last two
 * queue the graphic with CanvasUpdateRegistry, and the later Rebuild call regenerates what is
 * flagged and passes it to the canvas renderer. For virtual members, Graphic_X dispatches to
 * overrides, while the functions ending in Base or Own hold the base code. The worker mesh and
 * vertex helper are shared by all graphics, so generation must not be nested.
 * DeclareUIGraphicClasses, then DeclareUIGraphicMembers, must run before the rest is used.
 */
#include "ManagedApi/UI/Graphic.h"

#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/UI/CanvasUpdateRegistry.h"
#include "ManagedApi/UI/LayoutRebuilder.h"
#include "ManagedApi/UI/UICollections.h"
#include "ManagedApi/UI/UITweens.h"
#include "ManagedApi/UI/VertexHelper.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        // The four classes from here to g_GraphicRegistryClass are set by DeclareUIGraphicClasses;
        // the three generic instances below them are set by DeclareUIGraphicMembers, since they
        // are built from the first ones or from other modules' classes.
        managed::Class* g_Graphic = nullptr;
        managed::Class* g_MeshModifier = nullptr;
        managed::Class* g_MaterialModifier = nullptr;
        managed::Class* g_GraphicRegistryClass = nullptr;
        managed::Class* g_GraphicSet = nullptr;         // IndexedSet<Graphic>
        managed::Class* g_RegistryDictionary = nullptr;  // Dictionary<Canvas, IndexedSet<Graphic>>
        managed::Class* g_ColorAction = nullptr;         // VeltoAction<Color>

        // Both of these are named ModifyMesh in managed code and differ only in parameter type, so
        // each keeps its own handle instead of being looked up by name.
        managed::Method* g_ModifyMesh = nullptr;
        managed::Method* g_ModifyVertexHelper = nullptr;
        managed::Method* g_GetModifiedMaterial = nullptr;

        // The graphic's virtuals, as declared.
        struct GraphicMethods
        {
            // The handles are what the dispatching functions pass to CallVirtual. The cross-fade
            // pair shares one managed name; 4 and 5 count the parameters.
            managed::Method* getColor;
            managed::Method* setColor;
            managed::Method* getRaycastTarget;
            managed::Method* setRaycastTarget;
            managed::Method* setAllDirty;
            managed::Method* setLayoutDirty;
            managed::Method* setVerticesDirty;
            managed::Method* setMaterialDirty;
            managed::Method* getDefaultMaterial;
            managed::Method* getMaterial;
            managed::Method* setMaterial;
            managed::Method* getMaterialForRendering;
            managed::Method* getMainTexture;
            managed::Method* onCullingChanged;
            managed::Method* rebuild;
            managed::Method* updateMaterial;
            managed::Method* updateGeometry;
            managed::Method* populateMesh;
            managed::Method* populateVertexHelper;
            managed::Method* setNativeSize;
            managed::Method* raycast;
            managed::Method* crossFadeColor4;
            managed::Method* crossFadeColor5;
            managed::Method* crossFadeAlpha;
        };
        // Every handle is null until DeclareUIGraphicMembers fills it, so no dispatching function
        // may be called before that.
        GraphicMethods g_Methods{};

        // Static state (roots of the collector).
        Material* s_DefaultUI = nullptr;
        Texture2D* s_WhiteTexture = nullptr;
        Mesh* s_Mesh = nullptr;
        // One scratch buffer serves every graphic. Its contents belong to whichever graphic was
        // generated last.
        VertexHelper* s_VertexHelper = nullptr;
        GraphicRegistry* s_GraphicRegistryInstance = nullptr;
        // Handed out for canvases without graphics. It is shared between callers, so anything
        // added to it would show up for every such canvas.
        IndexedSet* s_EmptyList = nullptr;

        // Calls a parameterless callback, or nothing when none is registered. An exception from
        // the callback is raised again here and so reaches whoever marked the graphic dirty; the
        // setters below call this last, when their flag and registration are already in place.
        void InvokeAction(managed::Delegate* action)
        {
            if (action == nullptr)
                return;
            managed::Object* exception = nullptr;
            (void)managed::DelegateInvoke(action, nullptr, &exception);
            if (exception != nullptr)
                managed::RaiseException(exception);
        }

        // The components of the object (or its ancestors') that are of the class, into a pooled
        // list of components; the caller releases it.
        managed::ListObject* ComponentsOf(Component* self, managed::Class* klass)
        {
            // The list comes from the pool keyed by Component, whatever class is searched for, and
            // must go back to that same pool. Only components on self's own object are asked for.
            managed::ListObject* list = ListPool_Get(managed::ClassOf<Component>());
            Component_GetComponents(self, managed::ClassGetSystemType(klass), list);
            return list;
        }
        void ReleaseComponents(managed::ListObject* list) { ListPool_Release(managed::ClassOf<Component>(), list); }

        // Releases the pooled list on every path out of a scope.
        struct PooledComponents
        {
            // Owned by this scope. A copy of the struct would release the same list twice, so it
            // is only used as a local.
            managed::ListObject* list;
            ~PooledComponents() { ReleaseComponents(list); }
            int32_t Count() const { return list->m_Size; }
            Component* operator[](int32_t i) const { return ListItem<Component*>(list, i); }
        };

        // Exact comparison of all four channels, without tolerance: 0.5 and 0.5001 count as
        // different colors.
        bool SameColor(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

        // Finds the nearest canvas that is active and enabled, searching the object and its
        // ancestors. With no canvas at all the field becomes null; with canvases of which none is
        // enabled it keeps its earlier value, which is why the two hierarchy hooks set it to null
        // before calling this.
        void CacheCanvas(Graphic* self)
        {
            managed::Class* canvasClass = managed::ClassOf<Canvas>();
            managed::ListObject* list = ListPool_Get(canvasClass);
            Component_GetComponentsInParent<Canvas>(self, false, list);
            if (list->m_Size == 0)
                self->m_Canvas = nullptr;
            else
            {
                for (int32_t i = 0; i < list->m_Size; ++i)
                {
                    Canvas* canvas = ListItem<Canvas*>(list, i);
                    // A disabled canvas is passed over in favour of one further up. With a
                    // disabled canvas on the parent and an enabled one on the grandparent, the
                    // grandparent's is cached.
                    if (Behaviour_get_isActiveAndEnabled(canvas))
                    {
                        self->m_Canvas = canvas;
                        break;
                    }
                }
            }
            ListPool_Release(canvasClass, list);
        }

        // ---- Own code of the plain virtuals ----
        Color GetColorOwn(Graphic* self) { return self->m_Color; }
        void SetColorOwn(Graphic* self, Color value)
        {
            // An unchanged color costs no rebuild. The color is baked into the vertices by
            // Graphic_OnPopulateMeshBase, so a real change dirties the vertices and not the
            // material.
            if (SameColor(self->m_Color, value))
                return;
            self->m_Color = value;
            Graphic_SetVerticesDirty(self);
        }
        bool GetRaycastTargetOwn(Graphic* self) { return self->m_RaycastTarget; }
        // Only stores the flag: it affects neither the mesh nor the material, so nothing is marked
        // dirty.
        void SetRaycastTargetOwn(Graphic* self, bool value) { self->m_RaycastTarget = value; }
        Material* DefaultMaterialOwn(Graphic*) { return Graphic_get_defaultGraphicMaterial(); }
        void EmptyOwn(Graphic*) {}
        // Obsolete ("Use OnPopulateMesh instead."): does nothing.
        void OnFillVertexListOwn(Graphic*, managed::Object*) {}
        void CrossFadeColor4Own(Graphic* self, Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha)
        {
            // Goes through the dispatched six-argument form with useRGB set, so an override of
            // that form also receives these calls.
            Graphic_CrossFadeColor(self, targetColor, duration, ignoreTimeScale, useAlpha, true);
        }
        // Fades the canvas renderer's own color from its present value to the target. The
        // graphic's m_Color is not touched, so the vertices are not rebuilt while the fade runs.
        void CrossFadeColor5Own(Graphic* self, Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB)
        {
            CanvasRenderer* renderer = Graphic_get_canvasRenderer(self);
            // With no live renderer, or with neither color nor alpha to fade, the call ends here
            // and a fade already running goes on.
            if (!Alive(renderer) || (!useRGB && !useAlpha))
                return;
            const Color current = CanvasRenderer_GetColor(renderer);
            if (SameColor(current, targetColor))
            {
                // The target is already reached, but an earlier fade could still move the color
                // away from it, so that fade is stopped.
                TweenRunner_StopTween(self->m_ColorTweenRunner);
                return;
            }
            // The early return has ruled out both flags being false, so the last branch really
            // means alpha only. For example, useRGB false and useAlpha true gives Alpha, while
            // both true gives All.
            const ColorTweenMode mode = useRGB && useAlpha ? ColorTweenMode::All : useRGB ? ColorTweenMode::RGB : ColorTweenMode::Alpha;
            ColorTween tween{};
            tween.m_Duration = duration;
            tween.m_StartColor = current;
            tween.m_TargetColor = targetColor;
            // Looked up by name and parameter count on the first fade, then kept for later ones.
            static managed::Method* setColor = managed::ClassGetMethodFromName(managed::ClassOf<CanvasRenderer>(), "SetColor", 1);
            // The delegate's target is the renderer itself, so each tween step calls SetColor on
            // it directly, without going through the graphic.
            ColorTween_AddOnChangedCallback(&tween, managed::DelegateNew(g_ColorAction, renderer, setColor));
            tween.m_IgnoreTimeScale = ignoreTimeScale;
            tween.m_TweenMode = mode;
            TweenRunner_StartTween(self->m_ColorTweenRunner, tween);
        }
        void CrossFadeAlphaOwn(Graphic* self, float alpha, float duration, bool ignoreTimeScale)
        {
            // Only alpha is faded: alpha 0.5 becomes the target color (0, 0, 0, 0.5) with useAlpha
            // true and useRGB false, so the black in the target is not meant to reach the
            // renderer.
            Graphic_CrossFadeColor(self, Graphic_CreateColorFromAlpha(alpha), duration, ignoreTimeScale, true, false);
        }

        // ---- Engine message hooks ----
        void TransformParentWillChange(Graphic* self)
        {
            // Must run while the graphic still hangs under its old parent: the canvas found here
            // is the one it is registered with, and the layout marked is the one it is leaving.
            GraphicRegistry_UnregisterGraphicForCanvas(Graphic_get_canvas(self), self);
            LayoutRebuilder_MarkLayoutForRebuild(Graphic_get_rectTransform(self));
        }

        // ---- GraphicRegistry ----
        void GraphicRegistryConstruct(GraphicRegistry* self) { self->m_Graphics = managed::DictionaryNew(g_RegistryDictionary, 0, nullptr); }
        // The set stored for the canvas, or null when it has none. The raw dictionary calls take
        // the address of the key, hence &canvas, and a negative index means the key is absent.
        IndexedSet* SetOf(GraphicRegistry* registry, Canvas* canvas)
        {
            const int32_t index = managed::DictionaryFindRaw(registry->m_Graphics, &canvas);
            return index >= 0 ? registry->m_Graphics->m_Values->Elements<IndexedSet*>()[index] : nullptr;
        }
        // Returns the set as a plain object for the method binding; the declaration below restores
        // the real return type with Returns(g_GraphicSet).
        managed::Object* GetGraphicsThunk(Canvas* canvas) { return GraphicRegistry_GetGraphicsForCanvas(canvas); }

        // Thunks of the overloads, for the class declaration.
        void PopulateMeshThunk(Graphic* self, Mesh* mesh) { Graphic_OnPopulateMeshBase(self, mesh); }
        void PopulateVertexHelperThunk(Graphic* self, VertexHelper* vh) { Graphic_OnPopulateMeshBase(self, vh); }
    }

    managed::Class* GraphicClass() { return g_Graphic; }
    managed::Class* IMeshModifierClass() { return g_MeshModifier; }
    managed::Class* IMaterialModifierClass() { return g_MaterialModifier; }

    // ---- Construction ----

    void Graphic_ctor(Graphic* self)
    {
        self->m_Color = Color{1.0f, 1.0f, 1.0f, 1.0f};
        self->m_RaycastTarget = true;
        // A runner that is already present is kept and only initialised again with this graphic.
        if (self->m_ColorTweenRunner == nullptr)
            self->m_ColorTweenRunner = TweenRunner_New(managed::ClassOf<ColorTween>());
        TweenRunner_Init(self->m_ColorTweenRunner, self);
        // New graphics take the legacy path: Graphic_UpdateGeometryBase calls
        // Graphic_DoLegacyMeshGeneration, and mesh modifiers receive a Mesh. A derived class that
        // wants its modifiers to receive the vertex helper must set this to false.
        self->m_UseLegacyMeshGeneration = true;
    }

    // ---- Plain members ----

    int32_t Graphic_get_depth(Graphic* self) { return CanvasRenderer_get_absoluteDepth(Graphic_get_canvasRenderer(self)); }

    RectTransform* Graphic_get_rectTransform(Graphic* self)
    {
        // The lookup is repeated only while the field is null. The test is not Alive, so a caller
        // that may meet a destroyed component has to check for itself, as HasDrawableRect does.
        if (self->m_RectTransform == nullptr)
            self->m_RectTransform = Component_GetComponent<RectTransform>(self);
        return self->m_RectTransform;
    }

    CanvasRenderer* Graphic_get_canvasRenderer(Graphic* self)
    {
        // Cached in the same way as the rect transform. The result can be null when the object has
        // no canvas renderer, which Graphic_OnDisable and the color fade allow for.
        if (self->m_CanvasRenderer == nullptr)
            self->m_CanvasRenderer = Component_GetComponent<CanvasRenderer>(self);
        return self->m_CanvasRenderer;
    }

    Canvas* Graphic_get_canvas(Graphic* self)
    {
        // Unlike the two component caches above, a destroyed canvas triggers a new search. The
        // result can still be null or dead when no enabled canvas is found, so callers test it
        // with Alive or pass it to a function that does.
        if (!Alive(self->m_Canvas))
            CacheCanvas(self);
        return self->m_Canvas;
    }

    bool Graphic_get_useLegacyMeshGeneration(Graphic* self) { return self->m_UseLegacyMeshGeneration; }
    void Graphic_set_useLegacyMeshGeneration(Graphic* self, bool value) { self->m_UseLegacyMeshGeneration = value; }

    Material* Graphic_get_defaultGraphicMaterial()
    {
        // Fetched on first use and again if the material has been destroyed in the meantime.
        if (!Alive(s_DefaultUI))
            s_DefaultUI = Canvas_GetDefaultCanvasMaterial();
        return s_DefaultUI;
    }

    // Null until the first graphic is enabled, because Graphic_OnEnable fetches the texture and
    // this getter does not.
    Texture2D* Graphic_get_whiteTexture() { return s_WhiteTexture; }

    Mesh* Graphic_get_workerMesh()
    {
        // Made again when destroyed. Each generation overwrites the contents, so the mesh must not
        // be kept as the lasting mesh of one graphic.
        if (!Alive(s_Mesh))
        {
            s_Mesh = Mesh_New();
            Object_set_name(s_Mesh, managed::StringNew(kGraphicWorkerMeshName));
            // Keeps the helper mesh out of the hierarchy and out of saved scenes, and stops it
            // from being unloaded as an unused asset.
            Object_set_hideFlags(s_Mesh, int32_t(HideFlags::HideAndDontSave));
        }
        return s_Mesh;
    }

    VertexHelper* Graphic_get_vertexHelper()
    {
        if (s_VertexHelper == nullptr)
            s_VertexHelper = VertexHelper_New();
        return s_VertexHelper;
    }

    namespace
    {
        // Whether positions are snapped on the graphic's canvas: a live screen-space canvas with a
        // scale factor and pixel-perfect drawing.
        bool SnapsToPixels(Canvas* canvas)
        {
            // Alive comes first because the queries after it need a live canvas. A scale factor of
            // zero is ruled out before any snapping is attempted.
            return Alive(canvas) && Canvas_get_renderMode(canvas) != int32_t(RenderMode::WorldSpace) && Canvas_get_scaleFactor(canvas) != 0.0f &&
                   Canvas_get_pixelPerfect(canvas);
        }
    }

    // The rect in local space, snapped to whole pixels when the canvas asks for it. This is the
    // rect Graphic_OnPopulateMeshBase draws, so snapping shows up directly in the vertices.
    Rect Graphic_GetPixelAdjustedRect(Graphic* self)
    {
        Canvas* canvas = Graphic_get_canvas(self);
        if (!SnapsToPixels(canvas))
            return RectTransform_get_rect(Graphic_get_rectTransform(self));
        return RectTransformUtility_PixelAdjustRect(Graphic_get_rectTransform(self), canvas);
    }

    Vector2 Graphic_PixelAdjustPoint(Graphic* self, Vector2 point)
    {
        Canvas* canvas = Graphic_get_canvas(self);
        // Uses the same condition as the rect version, so points and rects of one graphic are
        // either both snapped or both left alone.
        if (!SnapsToPixels(canvas))
            return point;
        return RectTransformUtility_PixelAdjustPoint(point, Component_get_transform(self), canvas);
    }

    void Graphic_RegisterDirtyLayoutCallback(Graphic* self, managed::Delegate* action)
    {
        // Combining follows delegate rules: an action registered twice is called twice per change,
        // and unregistering removes one registration at a time. The vertices and material pairs
        // below work alike.
        self->m_OnDirtyLayoutCallback = managed::DelegateCombine(self->m_OnDirtyLayoutCallback, action);
    }
    void Graphic_UnregisterDirtyLayoutCallback(Graphic* self, managed::Delegate* action)
    {
        self->m_OnDirtyLayoutCallback = managed::DelegateRemove(self->m_OnDirtyLayoutCallback, action);
    }
    void Graphic_RegisterDirtyVerticesCallback(Graphic* self, managed::Delegate* action)
    {
        self->m_OnDirtyVertsCallback = managed::DelegateCombine(self->m_OnDirtyVertsCallback, action);
    }
    void Graphic_UnregisterDirtyVerticesCallback(Graphic* self, managed::Delegate* action)
    {
        self->m_OnDirtyVertsCallback = managed::DelegateRemove(self->m_OnDirtyVertsCallback, action);
    }
    void Graphic_RegisterDirtyMaterialCallback(Graphic* self, managed::Delegate* action)
    {
        self->m_OnDirtyMaterialCallback = managed::DelegateCombine(self->m_OnDirtyMaterialCallback, action);
    }
    void Graphic_UnregisterDirtyMaterialCallback(Graphic* self, managed::Delegate* action)
    {
        self->m_OnDirtyMaterialCallback = managed::DelegateRemove(self->m_OnDirtyMaterialCallback, action);
    }

    namespace
    {
        // Whether the graphic's rect can hold geometry: a rect transform whose rect is not negative.
        bool HasDrawableRect(Graphic* self)
        {
            RectTransform* rect = Graphic_get_rectTransform(self);
            if (!Alive(rect))
                return false;
            // A zero size still passes; only a negative one fails. A stretched element with a size
            // delta of -20 in a parent 10 wide has a width of -10 and gets no geometry.
            const Rect r = RectTransform_get_rect(rect);
            return r.width >= 0.0f && r.height >= 0.0f;
        }
    }

    // The vertex helper path: populate, let the modifiers edit the helper, then write the mesh
    // once at the end. Modifiers therefore see vertices that have not reached a mesh yet.
    void Graphic_DoMeshGeneration(Graphic* self)
    {
        VertexHelper* vh = Graphic_get_vertexHelper();
        // Nothing clears the shared helper before OnPopulateMesh, so an override must clear it
        // first, as Graphic_OnPopulateMeshBase does. When nothing can be drawn it is cleared here,
        // so the previous graphic's vertices are not sent to this renderer.
        if (HasDrawableRect(self))
            Graphic_OnPopulateMesh(self, vh);
        else
            VertexHelper_Clear(vh);
        {
            // Modifiers run in component order, each on the result of the one before, and also
            // when the rect was not drawable, in which case they start from an empty helper. The
            // inner scope returns the list to the pool before the mesh is written.
            PooledComponents modifiers{ComponentsOf(self, g_MeshModifier)};
            for (int32_t i = 0; i < modifiers.Count(); ++i)
                IMeshModifier_ModifyMesh(modifiers[i], vh);
        }
        Mesh* mesh = Graphic_get_workerMesh();
        VertexHelper_WriteToMesh(vh, mesh);
        CanvasRenderer_SetMesh(Graphic_get_canvasRenderer(self), mesh);
    }

    // The mesh path: the same steps as Graphic_DoMeshGeneration, but the worker mesh is filled
    // before the modifiers run, and they edit that mesh directly.
    void Graphic_DoLegacyMeshGeneration(Graphic* self)
    {
        Mesh* mesh = Graphic_get_workerMesh();
        if (HasDrawableRect(self))
            Graphic_OnPopulateMesh(self, mesh);
        else
            Mesh_Clear(mesh);
        {
            PooledComponents modifiers{ComponentsOf(self, g_MeshModifier)};
            for (int32_t i = 0; i < modifiers.Count(); ++i)
                IMeshModifier_ModifyMesh(modifiers[i], mesh);
        }
        CanvasRenderer_SetMesh(Graphic_get_canvasRenderer(self), mesh);
    }

    Color Graphic_CreateColorFromAlpha(float alpha) { return Color{0.0f, 0.0f, 0.0f, alpha}; }

    // ---- Dispatched virtuals ----

    Color Graphic_get_color(Graphic* self) { return CallVirtual<Color>(g_Methods.getColor, self); }
    // This and the functions around it run the most derived override. An override that wants the
    // base behaviour must call the Base function; calling the dispatching one from inside itself
    // would recurse without end.
    void Graphic_set_color(Graphic* self, Color value) { CallVirtual<void>(g_Methods.setColor, self, value); }
    bool Graphic_get_raycastTarget(Graphic* self) { return CallVirtual<bool>(g_Methods.getRaycastTarget, self); }
    void Graphic_set_raycastTarget(Graphic* self, bool value) { CallVirtual<void>(g_Methods.setRaycastTarget, self, value); }
    void Graphic_SetAllDirty(Graphic* self) { CallVirtual<void>(g_Methods.setAllDirty, self); }
    void Graphic_SetLayoutDirty(Graphic* self) { CallVirtual<void>(g_Methods.setLayoutDirty, self); }
    void Graphic_SetVerticesDirty(Graphic* self) { CallVirtual<void>(g_Methods.setVerticesDirty, self); }
    void Graphic_SetMaterialDirty(Graphic* self) { CallVirtual<void>(g_Methods.setMaterialDirty, self); }
    Material* Graphic_get_defaultMaterial(Graphic* self) { return CallVirtual<Material*>(g_Methods.getDefaultMaterial, self); }
    Material* Graphic_get_material(Graphic* self) { return CallVirtual<Material*>(g_Methods.getMaterial, self); }
    void Graphic_set_material(Graphic* self, Material* value) { CallVirtual<void>(g_Methods.setMaterial, self, value); }
    Material* Graphic_get_materialForRendering(Graphic* self) { return CallVirtual<Material*>(g_Methods.getMaterialForRendering, self); }
    Texture* Graphic_get_mainTexture(Graphic* self) { return CallVirtual<Texture*>(g_Methods.getMainTexture, self); }
    void Graphic_OnCullingChanged(Graphic* self) { CallVirtual<void>(g_Methods.onCullingChanged, self); }
    void Graphic_Rebuild(Graphic* self, CanvasUpdate update) { CallVirtual<void>(g_Methods.rebuild, self, update); }
    void Graphic_UpdateMaterial(Graphic* self) { CallVirtual<void>(g_Methods.updateMaterial, self); }
    void Graphic_UpdateGeometry(Graphic* self) { CallVirtual<void>(g_Methods.updateGeometry, self); }
    // The two overloads go to separate slots, so a derived class can override the Mesh form, the
    // VertexHelper form or both.
    void Graphic_OnPopulateMesh(Graphic* self, Mesh* mesh) { CallVirtual<void>(g_Methods.populateMesh, self, mesh); }
    void Graphic_OnPopulateMesh(Graphic* self, VertexHelper* vh) { CallVirtual<void>(g_Methods.populateVertexHelper, self, vh); }
    void Graphic_SetNativeSize(Graphic* self) { CallVirtual<void>(g_Methods.setNativeSize, self); }
    bool Graphic_Raycast(Graphic* self, Vector2 sp, Camera* eventCamera) { return CallVirtual<bool>(g_Methods.raycast, self, sp, eventCamera); }
    void Graphic_CrossFadeColor(Graphic* self, Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha)
    {
        CallVirtual<void>(g_Methods.crossFadeColor4, self, targetColor, duration, ignoreTimeScale, useAlpha);
    }
    void Graphic_CrossFadeColor(Graphic* self, Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha, bool useRGB)
    {
        CallVirtual<void>(g_Methods.crossFadeColor5, self, targetColor, duration, ignoreTimeScale, useAlpha, useRGB);
    }
    void Graphic_CrossFadeAlpha(Graphic* self, float alpha, float duration, bool ignoreTimeScale)
    {
        CallVirtual<void>(g_Methods.crossFadeAlpha, self, alpha, duration, ignoreTimeScale);
    }

    // ---- Own code ----

    void Graphic_SetAllDirtyBase(Graphic* self)
    {
        // All three go through dispatch, so a class that overrides only one of them still has its
        // version called from here.
        Graphic_SetLayoutDirty(self);
        Graphic_SetVerticesDirty(self);
        Graphic_SetMaterialDirty(self);
    }

    void Graphic_SetLayoutDirtyBase(Graphic* self)
    {
        // An inactive graphic ignores the request and nothing is remembered; Graphic_OnEnable
        // marks everything dirty again, so the change is picked up then. The vertices and material
        // setters below rely on the same thing.
        if (!UIBehaviour_IsActive(self))
            return;
        LayoutRebuilder_MarkLayoutForRebuild(Graphic_get_rectTransform(self));
        InvokeAction(self->m_OnDirtyLayoutCallback);
    }

    void Graphic_SetVerticesDirtyBase(Graphic* self)
    {
        if (!UIBehaviour_IsActive(self))
            return;
        // The flag tells Graphic_RebuildBase what to do, and the registration makes sure it is
        // called. Both are needed: a registered graphic with no flag set rebuilds nothing.
        self->m_VertsDirty = true;
        CanvasUpdateRegistry_RegisterCanvasElementForGraphicRebuild(self);
        InvokeAction(self->m_OnDirtyVertsCallback);
    }

    void Graphic_SetMaterialDirtyBase(Graphic* self)
    {
        if (!UIBehaviour_IsActive(self))
            return;
        // Kept apart from the vertices flag, so that a material change does not regenerate the
        // mesh and a color change does not reassign the material.
        self->m_MaterialDirty = true;
        CanvasUpdateRegistry_RegisterCanvasElementForGraphicRebuild(self);
        InvokeAction(self->m_OnDirtyMaterialCallback);
    }

    // A null or destroyed material falls back to the default through dispatch, so a derived class
    // can supply its own default.
    Material* Graphic_get_materialBase(Graphic* self) { return Alive(self->m_Material) ? self->m_Material : Graphic_get_defaultMaterial(self); }

    void Graphic_set_materialBase(Graphic* self, Material* value)
    {
        // Compares with the stored field, not with what the getter returns. Assigning the default
        // material while the field is null therefore counts as a change and marks the material
        // dirty.
        if (Same(self->m_Material, value))
            return;
        self->m_Material = value;
        Graphic_SetMaterialDirty(self);
    }

    // Passes the material through the modifiers on the object in component order: with modifiers A
    // and then B the result is B(A(material)). Without modifiers it is the plain material.
    Material* Graphic_get_materialForRenderingBase(Graphic* self)
    {
        PooledComponents modifiers{ComponentsOf(self, g_MaterialModifier)};
        Material* current = Graphic_get_material(self);
        for (int32_t i = 0; i < modifiers.Count(); ++i)
            current = IMaterialModifier_GetModifiedMaterial(modifiers[i], current);
        return current;
    }

    Texture* Graphic_get_mainTextureBase(Graphic*) { return s_WhiteTexture; }

    void Graphic_OnCullingChangedBase(Graphic* self)
    {
        // Counterpart of the early return in Graphic_RebuildBase: a culled graphic keeps its dirty
        // flags without being rebuilt, so it has to be queued again once it becomes visible.
        if (!CanvasRenderer_get_cull(Graphic_get_canvasRenderer(self)) && (self->m_VertsDirty || self->m_MaterialDirty))
            CanvasUpdateRegistry_RegisterCanvasElementForGraphicRebuild(self);
    }

    void Graphic_RebuildBase(Graphic* self, CanvasUpdate update)
    {
        // Without a canvas renderer the cull query raises System.NullReferenceException, which the
        // registry logs.
        if (CanvasRenderer_get_cull(Graphic_get_canvasRenderer(self)))
            return;
        // The registry calls this for several stages, and the base code works only in PreRender.
        // The flags stay set through the other stages.
        if (update != CanvasUpdate::PreRender)
            return;
        if (self->m_VertsDirty)
        {
            Graphic_UpdateGeometry(self);
            // Cleared only after the update returns, so an update that raises leaves the graphic
            // dirty. It also means that vertices marked dirty during UpdateGeometry are not
            // flagged for another pass.
            self->m_VertsDirty = false;
        }
        if (self->m_MaterialDirty)
        {
            Graphic_UpdateMaterial(self);
            self->m_MaterialDirty = false;
        }
    }

    void Graphic_UpdateMaterialBase(Graphic* self)
    {
        if (!UIBehaviour_IsActive(self))
            return;
        CanvasRenderer* renderer = Graphic_get_canvasRenderer(self);
        // The slot must exist before a material can be put in it, so the count is set to 1 before
        // index 0 is filled.
        CanvasRenderer_set_materialCount(renderer, 1);
        // Takes the material after the modifiers, not the plain one, so that effects supplied by
        // modifier components reach the renderer.
        CanvasRenderer_SetMaterial(renderer, Graphic_get_materialForRendering(self), 0);
        CanvasRenderer_SetTexture(renderer, Graphic_get_mainTexture(self));
    }

    void Graphic_UpdateGeometryBase(Graphic* self)
    {
        // The flag also decides which ModifyMesh overload the modifiers on this object receive.
        if (self->m_UseLegacyMeshGeneration)
            Graphic_DoLegacyMeshGeneration(self);
        else
            Graphic_DoMeshGeneration(self);
    }

    void Graphic_OnPopulateMeshBase(Graphic* self, Mesh* mesh)
    {
        VertexHelper* vh = Graphic_get_vertexHelper();
        // Forwards to the dispatched helper overload, so a class that overrides only that one
        // draws correctly on the legacy path too.
        Graphic_OnPopulateMesh(self, vh);
        VertexHelper_WriteToMesh(vh, mesh);
    }

    // Draws one flat rectangle in the graphic's color, covering the pixel-adjusted rect, with
    // texture coordinates from 0 to 1 across it.
    void Graphic_OnPopulateMeshBase(Graphic* self, VertexHelper* vh)
    {
        const Rect r = Graphic_GetPixelAdjustedRect(self);
        // Holds the left, bottom, right and top edges in x, y, z and w. A rect at (-50, -20) sized
        // 100 by 40 gives (-50, -20, 50, 20).
        const Vector4 v{r.x, r.y, r.x + r.width, r.y + r.height};
        const Color32 color32 = Color32_FromColor(Graphic_get_color(self));
        // The helper still holds whatever the last user left in it; without this the triangle
        // indices below would refer to old vertices.
        VertexHelper_Clear(vh);
        VertexHelper_AddVertex(vh, Vector3{v.x, v.y, 0.0f}, color32, Vector2{0.0f, 0.0f});
        VertexHelper_AddVertex(vh, Vector3{v.x, v.w, 0.0f}, color32, Vector2{0.0f, 1.0f});
        VertexHelper_AddVertex(vh, Vector3{v.z, v.w, 0.0f}, color32, Vector2{1.0f, 1.0f});
        VertexHelper_AddVertex(vh, Vector3{v.z, v.y, 0.0f}, color32, Vector2{1.0f, 0.0f});
        // Vertices 0 to 3 are bottom left, top left, top right and bottom right. The two triangles
        // share the diagonal from 0 to 2 and both run clockwise.
        VertexHelper_AddTriangle(vh, 0, 1, 2);
        VertexHelper_AddTriangle(vh, 2, 3, 0);
    }

    // Walks from the graphic's object up through its ancestors and lets each raycast filter on the
    // way veto the point. The first refusal ends the walk with false; a graphic that is disabled
    // or on an inactive object is never hit.
    bool Graphic_RaycastBase(Graphic* self, Vector2 sp, Camera* eventCamera)
    {
        if (!Behaviour_get_isActiveAndEnabled(self))
            return false;
        managed::Class* filterClass = ICanvasRaycastFilterClass();
        managed::Class* canvasClass = managed::ClassOf<Canvas>();
        managed::Class* groupClass = managed::ClassOf<CanvasGroup>();
        static managed::Method* isValid = managed::ClassGetMethodFromName(filterClass, "IsRaycastLocationValid", 2);
        // One pooled list serves the whole walk and is filled again for each ancestor. It is
        // returned to the pool on the early exits as well.
        PooledComponents components{ListPool_Get(managed::ClassOf<Component>())};
        bool ignoreParentGroups = false;
        bool continueTraversal = true;
        for (Transform* t = Component_get_transform(self); Alive(t);)
        {
            // Every component is fetched, not just the filters, because the canvases on the way
            // are needed for the stop condition.
            Component_GetComponents(t, managed::ClassGetSystemType(managed::ClassOf<Component>()), components.list);
            for (int32_t i = 0; i < components.Count(); ++i)
            {
                Component* component = components[i];
                // A canvas that overrides sorting ends the walk, but only after its own object:
                // the remaining components there are still tested, and the ancestors above are
                // not.
                if (managed::ObjectIsInstanceOf(component, canvasClass) && Canvas_get_overrideSorting(static_cast<Canvas*>(component)))
                    continueTraversal = false;
                if (!managed::ObjectIsInstanceOf(component, filterClass))
                    continue;
                bool valid = true;
                if (managed::ObjectIsInstanceOf(component, groupClass))
                {
                    // A group below one that ignores its parents counts as valid. The group's own
                    // test is called directly (its class is sealed).
                    if (ignoreParentGroups)
                        continue;
                    auto* group = static_cast<CanvasGroup*>(component);
                    // Once this becomes true it stays true, because later groups are skipped
                    // before reaching this line. If a child group accepts the point and ignores
                    // its parents, a parent group that would refuse it is not asked, while other
                    // kinds of filter further up still are.
                    ignoreParentGroups = CanvasGroup_get_ignoreParentGroups(group);
                    valid = CanvasGroup_IsRaycastLocationValid(group, sp, eventCamera);
                }
                else
                    valid = CallVirtual<bool>(isValid, component, sp, eventCamera);
                if (!valid)
                    return false;
            }
            t = continueTraversal ? Transform_get_parent(t) : nullptr;
        }
        return true;
    }

    // ---- Engine message hooks ----

    void Graphic_OnEnable(Graphic* self)
    {
        // Searches anew even if a canvas is cached, since the hierarchy may have changed while the
        // graphic was disabled.
        CacheCanvas(self);
        GraphicRegistry_RegisterGraphicForCanvas(Graphic_get_canvas(self), self);
        // Fetched before anything is marked dirty, because Graphic_get_mainTextureBase returns the
        // static as it is and the dirty callbacks may already ask for it.
        if (!Alive(s_WhiteTexture))
            s_WhiteTexture = Texture2D_get_whiteTexture();
        Graphic_SetAllDirty(self);
    }

    // Undoes Graphic_OnEnable: leaves the canvas's set, drops pending rebuilds and empties the
    // renderer so that nothing stays on screen.
    void Graphic_OnDisable(Graphic* self)
    {
        GraphicRegistry_UnregisterGraphicForCanvas(Graphic_get_canvas(self), self);
        CanvasUpdateRegistry_UnRegisterCanvasElementForRebuild(self);
        CanvasRenderer* renderer = Graphic_get_canvasRenderer(self);
        if (Alive(renderer))
            CanvasRenderer_Clear(renderer);
        // Asks LayoutRebuilder directly, because Graphic_SetLayoutDirtyBase does nothing for an
        // inactive graphic and the surrounding layout still has to close the gap.
        LayoutRebuilder_MarkLayoutForRebuild(Graphic_get_rectTransform(self));
    }

    void Graphic_OnRectTransformDimensionsChange(Graphic* self)
    {
        if (!GameObject_get_activeInHierarchy(Component_get_gameObject(self)))
            return;
        Graphic_SetVerticesDirty(self);
        // During a layout pass the new size usually comes from the layout itself, and marking the
        // layout again would ask for another pass over the same elements. The vertices are marked
        // in either case, as they depend on the size.
        if (!CanvasUpdateRegistry_IsRebuildingLayout())
            Graphic_SetLayoutDirty(self);
    }

    void Graphic_OnBeforeTransformParentChanged(Graphic* self) { TransformParentWillChange(self); }

    void Graphic_OnTransformParentChanged(Graphic* self)
    {
        // Forgets the old canvas before the activity test, so an inactive graphic does not hold on
        // to a canvas it no longer belongs to. Leaving the old canvas's set was done by
        // Graphic_OnBeforeTransformParentChanged.
        self->m_Canvas = nullptr;
        if (!UIBehaviour_IsActive(self))
            return;
        CacheCanvas(self);
        GraphicRegistry_RegisterGraphicForCanvas(Graphic_get_canvas(self), self);
        Graphic_SetAllDirty(self);
    }

    // An animation writes the serialized fields without going through the setters, so there is no
    // telling what changed and everything is marked.
    void Graphic_OnDidApplyAnimationProperties(Graphic* self) { Graphic_SetAllDirty(self); }

    void Graphic_OnCanvasHierarchyChanged(Graphic* self)
    {
        // Kept aside because the registry still lists the graphic under this canvas, and the field
        // is about to be replaced.
        Canvas* previous = self->m_Canvas;
        self->m_Canvas = nullptr;
        if (!UIBehaviour_IsActive(self))
            return;
        CacheCanvas(self);
        // Only a change of canvas moves the graphic from one set to the other; if the search finds
        // the same canvas again, its registration stays as it is.
        if (!Same(previous, self->m_Canvas))
        {
            GraphicRegistry_UnregisterGraphicForCanvas(previous, self);
            if (UIBehaviour_IsActive(self))
                GraphicRegistry_RegisterGraphicForCanvas(Graphic_get_canvas(self), self);
        }
    }

    // ---- The modifier interfaces ----

    void IMeshModifier_ModifyMesh(managed::Object* modifier, Mesh* mesh) { CallVirtual<void>(g_ModifyMesh, modifier, mesh); }
    // The form used by Graphic_DoMeshGeneration; the Mesh overload above it serves the legacy
    // path.
    void IMeshModifier_ModifyMesh(managed::Object* modifier, VertexHelper* verts) { CallVirtual<void>(g_ModifyVertexHelper, modifier, verts); }
    Material* IMaterialModifier_GetModifiedMaterial(managed::Object* modifier, Material* baseMaterial)
    {
        return CallVirtual<Material*>(g_GetModifiedMaterial, modifier, baseMaterial);
    }

    // ---- GraphicRegistry ----

    GraphicRegistry* GraphicRegistry_get_instance()
    {
        if (s_GraphicRegistryInstance == nullptr)
        {
            // The dictionary is created before the instance is stored in the static, so no caller
            // can get a registry without one.
            auto* registry = static_cast<GraphicRegistry*>(managed::ObjectNew(g_GraphicRegistryClass));
            GraphicRegistryConstruct(registry);
            s_GraphicRegistryInstance = registry;
        }
        return s_GraphicRegistryInstance;
    }

    // Adds the graphic to the canvas's set, creating the set on first use. A null or destroyed
    // canvas is ignored, so the hooks can pass on Graphic_get_canvas unchecked. Registering twice
    // is harmless, because an existing set takes a graphic only once.
    void GraphicRegistry_RegisterGraphicForCanvas(Canvas* c, Graphic* graphic)
    {
        if (!Alive(c))
            return;
        GraphicRegistry* registry = GraphicRegistry_get_instance();
        if (IndexedSet* graphics = SetOf(registry, c))
        {
            (void)IndexedSet_AddUnique(graphics, graphic);
            return;
        }
        // The new set gets its first graphic before it enters the dictionary, which keeps the rule
        // that a listed canvas has at least one graphic.
        IndexedSet* graphics = IndexedSet_New(g_Graphic);
        IndexedSet_Add(graphics, graphic);
        managed::DictionaryAddRaw(registry->m_Graphics, &c, &graphics);
    }

    void GraphicRegistry_UnregisterGraphicForCanvas(Canvas* c, Graphic* graphic)
    {
        if (!Alive(c))
            return;
        GraphicRegistry* registry = GraphicRegistry_get_instance();
        IndexedSet* graphics = SetOf(registry, c);
        if (graphics == nullptr)
            return;
        (void)IndexedSet_Remove(graphics, graphic);
        // The last graphic takes the whole entry with it, so the dictionary does not keep canvases
        // that draw nothing. A later registration creates a new set.
        if (IndexedSet_get_Count(graphics) == 0)
            (void)managed::DictionaryRemoveRaw(registry->m_Graphics, &c);
    }

    IndexedSet* GraphicRegistry_GetGraphicsForCanvas(Canvas* canvas)
    {
        // Returns the registry's own set and not a copy, so it changes as graphics are enabled and
        // disabled; a caller that may trigger either while iterating must allow for that.
        IndexedSet* graphics = canvas != nullptr ? SetOf(GraphicRegistry_get_instance(), canvas) : nullptr;
        if (graphics != nullptr)
            return graphics;
        if (s_EmptyList == nullptr)
            s_EmptyList = IndexedSet_New(g_Graphic);
        return s_EmptyList;
    }
}

// First phase: creates the classes without members, so that signatures declared in the second
// phase can refer to them. UIBehaviour must have been declared already, as it is the base class of
// Graphic.
void DeclareUIGraphicClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    g_MeshModifier = DeclareInterface(image, ns, "IMeshModifier").Get();
    g_MaterialModifier = DeclareInterface(image, ns, "IMaterialModifier").Get();
    g_Graphic = DeclareClass<Graphic>(image, ns, "Graphic", ClassOf<UIBehaviour>(), kClassPublic | kClassAbstract).Get();
    g_GraphicRegistryClass = DeclareClass<GraphicRegistry>(image, ns, "GraphicRegistry", nullptr, kClassPublic).Get();
}

// Second phase: adds fields and methods to the classes and stores the handles used for dispatch.
// The classes named in the signatures, such as Mesh, Material and VertexHelper, must exist by now.
void DeclareUIGraphicMembers(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");
    Class* formerly = ClassFromName(core, "VeltoEngine.Serialization", "FormerlySerializedAsAttribute");
    Class* obsolete = GetCoreClass("System", "ObsoleteAttribute");
    Class* voidClass = GetCoreClass("System", "Void");
    Class* material = ClassOf<Material>();
    Class* mesh = ClassOf<Mesh>();
    Class* colorClass = ClassOf<Color>();
    g_ColorAction = ClassInflate(Events::VeltoAction1Definition(), &colorClass, 1);
    Class* action = Events::VeltoActionClass();
    Class* colorTween = ClassOf<ColorTween>();
    Class* runner = ClassInflate(TweenRunnerDefinition(), &colorTween, 1);
    Class* vertexClass = ClassOf<UIVertex>();
    // List of UIVertex, needed only for the signature of the obsolete OnFillVertexList.
    Class* vertexList = ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &vertexClass, 1);
    (void)image;

    // ---- The modifier interfaces ----
    ClassBuilder<void> meshModifier(g_MeshModifier);
    // The Mesh form is marked obsolete for user code but is still called on the legacy path, so it
    // must stay.
    g_ModifyMesh = meshModifier.AbstractMethod("ModifyMesh", {TypeRef{mesh}}, TypeRef{voidClass}).Attribute(obsolete).Get();
    g_ModifyVertexHelper = meshModifier.AbstractMethod("ModifyMesh", {TypeRef{VertexHelperClass()}}, TypeRef{voidClass}).Get();
    ClassBuilder<void> materialModifier(g_MaterialModifier);
    g_GetModifiedMaterial = materialModifier.AbstractMethod("GetModifiedMaterial", {TypeRef{material}}, TypeRef{material}).Get();

    // ---- Graphic ----
    ClassBuilder<Graphic> graphic(g_Graphic);
    graphic.Implements(ICanvasElementClass());
    // Managed names are what stored data is matched by, so renaming one loses saved values unless
    // the old name is listed as m_Mat is here.
    graphic.Field("m_Material", &Graphic::m_Material, kFieldFamily).Attribute(serializeField).Attribute(formerly, {"m_Mat"});
    graphic.Field("m_Color", &Graphic::m_Color, kFieldPrivate).Attribute(serializeField);
    graphic.Field("m_RaycastTarget", &Graphic::m_RaycastTarget, kFieldPrivate).Attribute(serializeField);
    graphic.Field("m_RectTransform", &Graphic::m_RectTransform, kFieldPrivate | kFieldNotSerialized);
    // The managed name lacks the final "er" of the C++ member, so code that looks the field up by
    // name must use this spelling.
    graphic.Field("m_CanvasRender", &Graphic::m_CanvasRenderer, kFieldPrivate | kFieldNotSerialized);
    graphic.Field("m_Canvas", &Graphic::m_Canvas, kFieldPrivate | kFieldNotSerialized);
    // The dirty flags, like the cached components, are runtime state and are not saved;
    // Graphic_OnEnable sets up what is needed after loading.
    graphic.Field("m_VertsDirty", &Graphic::m_VertsDirty, kFieldPrivate | kFieldNotSerialized);
    graphic.Field("m_MaterialDirty", &Graphic::m_MaterialDirty, kFieldPrivate | kFieldNotSerialized);
    graphic.FieldOf("m_OnDirtyLayoutCallback", &Graphic::m_OnDirtyLayoutCallback, TypeRef{action}, kFieldFamily | kFieldNotSerialized);
    graphic.FieldOf("m_OnDirtyVertsCallback", &Graphic::m_OnDirtyVertsCallback, TypeRef{action}, kFieldFamily | kFieldNotSerialized);
    graphic.FieldOf("m_OnDirtyMaterialCallback", &Graphic::m_OnDirtyMaterialCallback, TypeRef{action}, kFieldFamily | kFieldNotSerialized);
    graphic.FieldOf("m_ColorTweenRunner", &Graphic::m_ColorTweenRunner, TypeRef{runner}, kFieldPrivate | kFieldNotSerialized);
    // Named as the backing field of an automatic property. It is not serialized, so a loaded
    // graphic has the value its constructor gave it.
    graphic.Field("<useLegacyMeshGeneration>k__BackingField", &Graphic::m_UseLegacyMeshGeneration, kFieldPrivate | kFieldNotSerialized);
    // The address of the C++ variable is passed, so managed code and the functions above work on
    // the same static.
    graphic.StaticFieldOf("s_DefaultUI", &s_DefaultUI, TypeRef{material}, kFieldFamily);
    graphic.StaticFieldOf("s_WhiteTexture", &s_WhiteTexture, TypeRef{ClassOf<Texture2D>()}, kFieldFamily);
    graphic.StaticFieldOf("s_Mesh", &s_Mesh, TypeRef{mesh}, kFieldFamily);
    graphic.StaticFieldOf("s_VertexHelper", &s_VertexHelper, TypeRef{VertexHelperClass()}, kFieldPrivate);

    graphic.InstanceMethod<&Graphic_ctor>(".ctor");
    graphic.Method<&Graphic_get_defaultGraphicMaterial>("get_defaultGraphicMaterial");
    // Get returns the handle of the declared method, which is stored for CallVirtual. Virtuals
    // declared below without storing it are not dispatched from here.
    g_Methods.getColor = DeclareVirtual<&GetColorOwn>(graphic, "get_color").Get();
    g_Methods.setColor = DeclareVirtual<&SetColorOwn>(graphic, "set_color").Get();
    graphic.InstanceMethod<&Graphic_get_useLegacyMeshGeneration>("get_useLegacyMeshGeneration");
    graphic.InstanceMethod<&Graphic_set_useLegacyMeshGeneration>("set_useLegacyMeshGeneration");
    g_Methods.getRaycastTarget = DeclareVirtual<&GetRaycastTargetOwn>(graphic, "get_raycastTarget").Get();
    g_Methods.setRaycastTarget = DeclareVirtual<&SetRaycastTargetOwn>(graphic, "set_raycastTarget").Get();
    g_Methods.setAllDirty = DeclareVirtual<&Graphic_SetAllDirtyBase>(graphic, "SetAllDirty").Get();
    g_Methods.setLayoutDirty = DeclareVirtual<&Graphic_SetLayoutDirtyBase>(graphic, "SetLayoutDirty").Get();
    g_Methods.setVerticesDirty = DeclareVirtual<&Graphic_SetVerticesDirtyBase>(graphic, "SetVerticesDirty").Get();
    g_Methods.setMaterialDirty = DeclareVirtual<&Graphic_SetMaterialDirtyBase>(graphic, "SetMaterialDirty").Get();
    graphic.InstanceMethod<&Graphic_get_depth>("get_depth");
    graphic.InstanceMethod<&Graphic_get_rectTransform>("get_rectTransform");
    graphic.InstanceMethod<&Graphic_get_canvas>("get_canvas");
    graphic.InstanceMethod<&Graphic_get_canvasRenderer>("get_canvasRenderer");
    g_Methods.getDefaultMaterial = DeclareVirtual<&DefaultMaterialOwn>(graphic, "get_defaultMaterial").Get();
    g_Methods.getMaterial = DeclareVirtual<&Graphic_get_materialBase>(graphic, "get_material").Get();
    g_Methods.setMaterial = DeclareVirtual<&Graphic_set_materialBase>(graphic, "set_material").Get();
    g_Methods.getMaterialForRendering = DeclareVirtual<&Graphic_get_materialForRenderingBase>(graphic, "get_materialForRendering").Get();
    g_Methods.getMainTexture = DeclareVirtual<&Graphic_get_mainTextureBase>(graphic, "get_mainTexture").Get();
    DeclareVirtual<&Graphic_OnEnable>(graphic, "OnEnable");
    DeclareVirtual<&Graphic_OnDisable>(graphic, "OnDisable");
    g_Methods.onCullingChanged = DeclareVirtual<&Graphic_OnCullingChangedBase>(graphic, "OnCullingChanged").Get();
    g_Methods.rebuild = DeclareVirtual<&Graphic_RebuildBase>(graphic, "Rebuild").Get();
    // The base class has nothing to do when a layout or graphic pass ends; the two methods are
    // declared so that the ICanvasElement interface is implemented and derived classes can
    // override them.
    DeclareVirtual<&EmptyOwn>(graphic, "LayoutComplete");
    DeclareVirtual<&EmptyOwn>(graphic, "GraphicUpdateComplete");
    g_Methods.updateMaterial = DeclareVirtual<&Graphic_UpdateMaterialBase>(graphic, "UpdateMaterial").Get();
    g_Methods.updateGeometry = DeclareVirtual<&Graphic_UpdateGeometryBase>(graphic, "UpdateGeometry").Get();
    graphic.InstanceMethod<&Graphic_DoMeshGeneration>("DoMeshGeneration", kMethodPrivate);
    graphic.InstanceMethod<&Graphic_DoLegacyMeshGeneration>("DoLegacyMeshGeneration", kMethodPrivate);
    graphic.Method<&Graphic_get_workerMesh>("get_workerMesh", kMethodPublic | kMethodStatic);
    // The C++ parameter is a plain object, so its managed type is given with Param. The second
    // attribute argument, true, turns use of the method into a compile error instead of a warning.
    DeclareVirtual<&OnFillVertexListOwn>(graphic, "OnFillVertexList")
        .Param(0, vertexList)
        .Attribute(obsolete, {AttributeArgument("Use OnPopulateMesh instead."), AttributeArgument(true)});
    g_Methods.populateMesh = DeclareVirtual<&PopulateMeshThunk>(graphic, "OnPopulateMesh")
                                 .Attribute(obsolete, {AttributeArgument("Use OnPopulateMesh(VertexHelper vh) instead.")})
                                 .Get();
    // Shares its managed name with the obsolete Mesh overload above; the two are told apart by the
    // parameter type, and each handle goes to its own slot.
    g_Methods.populateVertexHelper = DeclareVirtual<&PopulateVertexHelperThunk>(graphic, "OnPopulateMesh").Get();
    DeclareVirtual<&Graphic_OnRectTransformDimensionsChange>(graphic, "OnRectTransformDimensionsChange");
    DeclareVirtual<&Graphic_OnBeforeTransformParentChanged>(graphic, "OnBeforeTransformParentChanged");
    DeclareVirtual<&Graphic_OnTransformParentChanged>(graphic, "OnTransformParentChanged");
    DeclareVirtual<&Graphic_OnDidApplyAnimationProperties>(graphic, "OnDidApplyAnimationProperties");
    g_Methods.setNativeSize = DeclareVirtual<&EmptyOwn>(graphic, "SetNativeSize").Get();
    g_Methods.raycast = DeclareVirtual<&Graphic_RaycastBase>(graphic, "Raycast").Get();
    graphic.InstanceMethod<&Graphic_PixelAdjustPoint>("PixelAdjustPoint");
    graphic.InstanceMethod<&Graphic_GetPixelAdjustedRect>("GetPixelAdjustedRect");
    DeclareVirtual<&Graphic_OnCanvasHierarchyChanged>(graphic, "OnCanvasHierarchyChanged");
    g_Methods.crossFadeColor4 = DeclareVirtual<&CrossFadeColor4Own>(graphic, "CrossFadeColor").Get();
    g_Methods.crossFadeColor5 = DeclareVirtual<&CrossFadeColor5Own>(graphic, "CrossFadeColor").Get();
    graphic.Method<&Graphic_CreateColorFromAlpha>("CreateColorFromAlpha", kMethodPrivate | kMethodStatic);
    g_Methods.crossFadeAlpha = DeclareVirtual<&CrossFadeAlphaOwn>(graphic, "CrossFadeAlpha").Get();
    // The C++ side takes a general delegate; Param gives the managed signature the real action
    // type. The other five register and unregister methods do the same.
    graphic.InstanceMethod<&Graphic_RegisterDirtyLayoutCallback>("RegisterDirtyLayoutCallback").Param(0, action);
    graphic.InstanceMethod<&Graphic_UnregisterDirtyLayoutCallback>("UnregisterDirtyLayoutCallback").Param(0, action);
    graphic.InstanceMethod<&Graphic_RegisterDirtyVerticesCallback>("RegisterDirtyVerticesCallback").Param(0, action);
    graphic.InstanceMethod<&Graphic_UnregisterDirtyVerticesCallback>("UnregisterDirtyVerticesCallback").Param(0, action);
    graphic.InstanceMethod<&Graphic_RegisterDirtyMaterialCallback>("RegisterDirtyMaterialCallback").Param(0, action);
    graphic.InstanceMethod<&Graphic_UnregisterDirtyMaterialCallback>("UnregisterDirtyMaterialCallback").Param(0, action);

    // ---- GraphicRegistry ----
    g_GraphicSet = ClassInflate(IndexedSetDefinition(), &g_Graphic, 1);
    Class* canvas = ClassOf<Canvas>();
    Class* pair[] = {canvas, g_GraphicSet};
    g_RegistryDictionary = ClassInflate(GetCoreClass("System.Collections.Generic", "Dictionary`2"), pair, 2);
    ClassBuilder<GraphicRegistry> registry(g_GraphicRegistryClass);
    registry.StaticFieldOf("s_Instance", &s_GraphicRegistryInstance, TypeRef{g_GraphicRegistryClass}, kFieldPrivate);
    // Read-only for managed code: the constructor creates the dictionary, and afterwards only its
    // contents change.
    registry.FieldOf("m_Graphics", &GraphicRegistry::m_Graphics, TypeRef{g_RegistryDictionary}, kFieldPrivate | kFieldInitOnly);
    registry.StaticFieldOf("s_EmptyList", &s_EmptyList, TypeRef{g_GraphicSet}, kFieldPrivate);
    registry.InstanceMethod<&GraphicRegistryConstruct>(".ctor");
    registry.Method<&GraphicRegistry_get_instance>("get_instance");
    registry.Method<&GraphicRegistry_RegisterGraphicForCanvas>("RegisterGraphicForCanvas");
    registry.Method<&GraphicRegistry_UnregisterGraphicForCanvas>("UnregisterGraphicForCanvas");
    registry.Method<&GetGraphicsThunk>("GetGraphicsForCanvas").Returns(g_GraphicSet);
}
