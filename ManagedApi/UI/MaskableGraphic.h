#pragma once
// VeltoEngine.UI.MaskableGraphic in "VeltoEngine.UI.dll": the graphic base that takes part in stencil
// masking and in rectangular clipping (image, raw image and text derive from it), with the masking
// contracts it implements:
// - IMaskable (RecalculateMasking): its stencil depth, the number of active masks above it up to the
//   nearest canvas that sorts on its own, is computed again at the next material update;
// - IMaterialModifier: below a mask, the material is replaced by a shared stencil-testing copy;
// - IClippable: the rect mask that clips it (the nearest qualifying one above it) sends it a clip
//   rect and culls it when it lies wholly outside; a change of the cull state raises
//   onCullStateChanged and re-queues work skipped while culled.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/UI/Graphic.h"

namespace VeltoEngine::UI
{
    class RectMask2D;

    class MaskableGraphic : public Graphic
    {
    public:
        bool m_ShouldRecalculateStencil;
        Material* m_MaskMaterial;
        RectMask2D* m_ParentMask;
        bool m_Maskable;
        Events::VeltoEvent1* m_OnCullStateChanged;  // MaskableGraphic/CullStateChangedEvent (VeltoEvent<bool>)
        int32_t m_StencilValue;
        managed::Array* m_Corners;  // Vector3[4]
    };

    managed::Class* MaskableGraphicClass();
    managed::Class* IMaskableClass();
    managed::Class* IClippableClass();

    // The fields' defaults (stencil to be computed, maskable, a new event, four corners), then the
    // graphic constructor.
    void MaskableGraphic_ctor(MaskableGraphic* self);

    bool MaskableGraphic_get_maskable(MaskableGraphic* self);
    // A change flags the stencil for recalculation and marks the material dirty.
    void MaskableGraphic_set_maskable(MaskableGraphic* self, bool value);
    Events::VeltoEvent1* MaskableGraphic_get_onCullStateChanged(MaskableGraphic* self);
    void MaskableGraphic_set_onCullStateChanged(MaskableGraphic* self, Events::VeltoEvent1* value);
    // The graphic's rect in the root canvas's space (corner 0 to corner 2).
    Rect MaskableGraphic_get_rootCanvasRect(MaskableGraphic* self);
    // Culled when the rect is not valid or does not overlap the graphic's root canvas rect.
    void MaskableGraphic_Cull(MaskableGraphic* self, Rect clipRect, bool validRect);
    void MaskableGraphic_UpdateCull(MaskableGraphic* self, bool cull);
    void MaskableGraphic_SetClipRect(MaskableGraphic* self, Rect clipRect, bool validRect);
    // Moves the graphic to the rect mask that now clips it (none when not maskable or not active).
    void MaskableGraphic_UpdateClipParent(MaskableGraphic* self);

    // ---- The virtuals, dispatched ----
    Material* MaskableGraphic_GetModifiedMaterial(MaskableGraphic* self, Material* baseMaterial);
    void MaskableGraphic_RecalculateMasking(MaskableGraphic* self);
    void MaskableGraphic_RecalculateClipping(MaskableGraphic* self);

    // ---- Own code, for overrides that extend it ----
    Material* MaskableGraphic_GetModifiedMaterialBase(MaskableGraphic* self, Material* baseMaterial);
    void MaskableGraphic_RecalculateMaskingBase(MaskableGraphic* self);
    void MaskableGraphic_OnEnable(MaskableGraphic* self);
    void MaskableGraphic_OnDisable(MaskableGraphic* self);
    void MaskableGraphic_OnTransformParentChanged(MaskableGraphic* self);
    void MaskableGraphic_OnCanvasHierarchyChanged(MaskableGraphic* self);

    // ---- IMaskable and IClippable on any implementation ----
    void IMaskable_RecalculateMasking(managed::Object* maskable);
    GameObject* IClippable_get_gameObject(managed::Object* clippable);
    void IClippable_RecalculateClipping(managed::Object* clippable);
    RectTransform* IClippable_get_rectTransform(managed::Object* clippable);
    void IClippable_Cull(managed::Object* clippable, Rect clipRect, bool validRect);
    void IClippable_SetClipRect(managed::Object* clippable, Rect value, bool validRect);
}

void DeclareUIMaskableGraphicClasses(managed::Image* image);
void DeclareUIMaskableGraphicMembers(managed::Image* image);
