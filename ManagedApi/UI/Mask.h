#pragma once
// Stencil masking, in "VeltoEngine.UI.dll":
// - Mask: on an object with a graphic, makes that graphic write one stencil bit per nesting level
//   (up to 8 levels) and, after the subtree under it was drawn, draw once more with an unmask
//   material that takes the bit away again (the canvas renderer's pop material). With its graphic
//   hidden it writes the stencil only (colour mask 0). An enabled mask rejects raycasts outside its
//   rect.
// - StencilMaterial: the stencil-carrying copies of base materials, shared by every holder with the
//   same base and settings and counted; the last holder's Remove destroys the copy. A base whose
//   shader lacks one of the six stencil properties is logged as a warning and used unmasked.
// - MaskUtilities: the hierarchy queries of masking and rect clipping.
// - DestroyUtility: destroying objects the toolkit made (the player always plays: deferred).
// The stencil and colour-mask state of the UI shaders comes from named material properties:
// kStencilRefProperty ... kColorWriteMaskProperty; kUIAlphaClipProperty and the keyword
// kUIAlphaClipKeyword make a stencil-writing pass discard transparent fragments.
#include <cstdint>

#include "ManagedApi/UI/UIBehaviour.h"

namespace VeltoEngine
{
    class Material;
    class RectTransform;
}

namespace VeltoEngine::UI
{
    class Graphic;
    class RectMask2D;

    inline constexpr const char* kStencilRefProperty = "_StencilRef";
    inline constexpr const char* kStencilOperationProperty = "_StencilOperation";
    inline constexpr const char* kStencilCompareProperty = "_StencilCompare";
    inline constexpr const char* kStencilReadMaskProperty = "_StencilReadBits";
    inline constexpr const char* kStencilWriteMaskProperty = "_StencilWriteBits";
    inline constexpr const char* kColorWriteMaskProperty = "_ChannelWriteMask";
    inline constexpr const char* kUIAlphaClipProperty = "_UIAlphaClip";
    inline constexpr const char* kUIAlphaClipKeyword = "VELTO_UI_ALPHA_CLIP";

    // The graphics devices' stencil operations and comparisons.
    enum class StencilOp : int32_t
    {
        Keep = 0,
        Zero = 1,
        Replace = 2,
        IncrementSaturate = 3,
        DecrementSaturate = 4,
        Invert = 5,
        IncrementWrap = 6,
        DecrementWrap = 7,
    };
    enum class CompareFunction : int32_t
    {
        Disabled = 0,
        Never = 1,
        Less = 2,
        Equal = 3,
        LessEqual = 4,
        Greater = 5,
        NotEqual = 6,
        GreaterEqual = 7,
        Always = 8,
    };
    inline constexpr int32_t kColorWriteAll = 15;
    // The deepest nesting of masks: masks at this depth or below mask nothing.
    inline constexpr int32_t kMaxStencilDepth = 8;

    // ---- Mask ----
    class Mask : public UIBehaviour
    {
    public:
        RectTransform* m_RectTransform;
        bool m_ShowMaskGraphic;
        Graphic* m_Graphic;
        Material* m_MaskMaterial;
        Material* m_UnmaskMaterial;
    };
    managed::Class* MaskClass();
    void Mask_ctor(Mask* self);
    RectTransform* Mask_get_rectTransform(Mask* self);
    Graphic* Mask_get_graphic(Mask* self);
    bool Mask_get_showMaskGraphic(Mask* self);
    void Mask_set_showMaskGraphic(Mask* self, bool value);
    bool Mask_MaskEnabled(Mask* self);  // the virtual, dispatched
    bool Mask_IsRaycastLocationValid(Mask* self, Vector2 sp, Camera* eventCamera);
    Material* Mask_GetModifiedMaterial(Mask* self, Material* baseMaterial);

    // ---- StencilMaterial ----
    class StencilMaterialEntry : public managed::Object
    {
    public:
        Material* baseMat;
        Material* customMat;
        int32_t count;
        int32_t stencilId;
        StencilOp operation;
        CompareFunction compareFunction;
        int32_t readMask;
        int32_t writeMask;
        bool useAlphaClip;
        int32_t colorMask;
    };
    // The base unchanged for no stencil with all colours, for a null or destroyed base, and (with
    // a warning) for a base without the stencil properties; else the shared copy, counted once more.
    Material* StencilMaterial_Add(Material* baseMat, int32_t stencilID, StencilOp operation, CompareFunction compareFunction, int32_t colorWriteMask,
                                  int32_t readMask, int32_t writeMask);
    Material* StencilMaterial_Add(Material* baseMat, int32_t stencilID, StencilOp operation, CompareFunction compareFunction, int32_t colorWriteMask);
    void StencilMaterial_Remove(Material* customMat);
    void StencilMaterial_ClearAll();
    // The entries (a List<StencilMaterial/MatEntry>), for inspection.
    managed::ListObject* StencilMaterial_Entries();

    // ---- MaskUtilities ----
    void MaskUtilities_NotifyStencilStateChanged(Component* mask);
    void MaskUtilities_Notify2DMaskStateChanged(Component* mask);
    Transform* MaskUtilities_FindRootSortOverrideCanvas(Transform* start);
    int32_t MaskUtilities_GetStencilDepth(Transform* transform, Transform* stopAfter);
    bool MaskUtilities_IsDescendantOrSelf(Transform* father, Transform* child);
    // clippable: an IClippable.
    RectMask2D* MaskUtilities_GetRectMaskForClippable(managed::Object* clippable);
    // masks: a List<RectMask2D>, cleared first.
    void MaskUtilities_GetRectMasksForClip(RectMask2D* clipper, managed::ListObject* masks);

    // ---- DestroyUtility ----
    void DestroyUtility_DestroyImmediate(Object* obj);
    void DestroyUtility_Destroy(Object* obj);
}

void DeclareUIMaskClasses(managed::Image* image);
void DeclareUIMaskMembers(managed::Image* image);
