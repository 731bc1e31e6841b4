#include "ManagedApi/UI/MaskableGraphic.h"

#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/UI/Mask.h"
#include "ManagedApi/UI/RectMask2D.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        managed::Class* g_MaskableGraphic = nullptr;
        managed::Class* g_Maskable = nullptr;
        managed::Class* g_Clippable = nullptr;
        managed::Class* g_CullStateChangedEvent = nullptr;
        managed::Method* g_RecalculateMasking = nullptr;
        managed::Method* g_MaskableGetModifiedMaterial = nullptr;
        managed::Method* g_RecalculateClipping = nullptr;
        managed::Method* g_ClippableGameObject = nullptr;
        managed::Method* g_ClippableRecalculate = nullptr;
        managed::Method* g_ClippableRectTransform = nullptr;
        managed::Method* g_ClippableCull = nullptr;
        managed::Method* g_ClippableSetClipRect = nullptr;

        constexpr const char* kCullMarker = "MaskableGraphic.cullingChanged";

        Events::VeltoEvent1* NewCullStateChangedEvent()
        {
            auto* event = static_cast<Events::VeltoEvent1*>(managed::ObjectNew(g_CullStateChangedEvent));
            Events::VeltoEventBase_ctor(event);
            return event;
        }

        // The stencil depth is computed again, and the material pushed again, at the next update.
        void RestencilAndRefresh(MaskableGraphic* self)
        {
            self->m_ShouldRecalculateStencil = true;
            MaskableGraphic_UpdateClipParent(self);
            Graphic_SetMaterialDirty(self);
        }
        void NotifyWhenMask(MaskableGraphic* self)
        {
            if (Alive(Component_GetComponent<Mask>(self)))
                MaskUtilities_NotifyStencilStateChanged(self);
        }

        void RecalculateClippingOwn(MaskableGraphic* self) { MaskableGraphic_UpdateClipParent(self); }
        GameObject* ClippableGameObject(MaskableGraphic* self) { return Component_get_gameObject(self); }
        RectTransform* ClippableRectTransform(MaskableGraphic* self) { return Graphic_get_rectTransform(self); }
        managed::Object* GetCullEventThunk(MaskableGraphic* self) { return MaskableGraphic_get_onCullStateChanged(self); }
        void SetCullEventThunk(MaskableGraphic* self, managed::Object* value)
        {
            MaskableGraphic_set_onCullStateChanged(self, static_cast<Events::VeltoEvent1*>(value));
        }
    }

    managed::Class* MaskableGraphicClass() { return g_MaskableGraphic; }
    managed::Class* IMaskableClass() { return g_Maskable; }
    managed::Class* IClippableClass() { return g_Clippable; }

    void MaskableGraphic_ctor(MaskableGraphic* self)
    {
        self->m_ShouldRecalculateStencil = true;
        self->m_Maskable = true;
        self->m_OnCullStateChanged = NewCullStateChangedEvent();
        self->m_Corners = managed::ArrayNew(managed::ClassOf<Vector3>(), 4);
        Graphic_ctor(self);
    }

    bool MaskableGraphic_get_maskable(MaskableGraphic* self) { return self->m_Maskable; }

    void MaskableGraphic_set_maskable(MaskableGraphic* self, bool value)
    {
        if (value == self->m_Maskable)
            return;
        self->m_Maskable = value;
        self->m_ShouldRecalculateStencil = true;
        Graphic_SetMaterialDirty(self);
    }

    Events::VeltoEvent1* MaskableGraphic_get_onCullStateChanged(MaskableGraphic* self) { return self->m_OnCullStateChanged; }
    void MaskableGraphic_set_onCullStateChanged(MaskableGraphic* self, Events::VeltoEvent1* value) { self->m_OnCullStateChanged = value; }

    Rect MaskableGraphic_get_rootCanvasRect(MaskableGraphic* self)
    {
        RectTransform_GetWorldCorners(Graphic_get_rectTransform(self), self->m_Corners);
        Vector3* corners = self->m_Corners->Elements<Vector3>();
        Canvas* canvas = Graphic_get_canvas(self);
        if (Alive(canvas))
        {
            Matrix4x4 toRoot = Transform_get_worldToLocalMatrix(Component_get_transform(Canvas_get_rootCanvas(canvas)));
            for (int i = 0; i < 4; ++i)
                corners[i] = Matrix4x4_MultiplyPoint(&toRoot, corners[i]);
        }
        return Rect{corners[0].x, corners[0].y, corners[2].x - corners[0].x, corners[2].y - corners[0].y};
    }

    void MaskableGraphic_Cull(MaskableGraphic* self, Rect clipRect, bool validRect)
    {
        const bool cull = !validRect || !Rect_OverlapsInverse(&clipRect, MaskableGraphic_get_rootCanvasRect(self), true);
        MaskableGraphic_UpdateCull(self, cull);
    }

    void MaskableGraphic_UpdateCull(MaskableGraphic* self, bool cull)
    {
        CanvasRenderer* renderer = Graphic_get_canvasRenderer(self);
        if (CanvasRenderer_get_cull(renderer) == cull)
            return;
        CanvasRenderer_set_cull(renderer, cull);
        UISystemProfilerApi_AddMarker(managed::StringNew(kCullMarker), self);
        Events::VeltoEvent1_InvokeWith(self->m_OnCullStateChanged, cull);
        Graphic_OnCullingChanged(self);
    }

    void MaskableGraphic_SetClipRect(MaskableGraphic* self, Rect clipRect, bool validRect)
    {
        CanvasRenderer* renderer = Graphic_get_canvasRenderer(self);
        if (validRect)
            CanvasRenderer_EnableRectClipping(renderer, clipRect);
        else
            CanvasRenderer_DisableRectClipping(renderer);
    }

    void MaskableGraphic_UpdateClipParent(MaskableGraphic* self)
    {
        RectMask2D* next = self->m_Maskable && UIBehaviour_IsActive(self) ? MaskUtilities_GetRectMaskForClippable(self) : nullptr;
        RectMask2D* current = self->m_ParentMask;
        if (current != nullptr && (next == nullptr || !Same(next, current) || !UIBehaviour_IsActive(next)))
        {
            RectMask2D_RemoveClippable(current, self);
            MaskableGraphic_UpdateCull(self, false);
        }
        if (next != nullptr && UIBehaviour_IsActive(next))
            RectMask2D_AddClippable(next, self);
        self->m_ParentMask = next;
    }

    Material* MaskableGraphic_GetModifiedMaterial(MaskableGraphic* self, Material* baseMaterial)
    {
        return CallVirtual<Material*>(g_MaskableGetModifiedMaterial, self, baseMaterial);
    }
    void MaskableGraphic_RecalculateMasking(MaskableGraphic* self) { CallVirtual<void>(g_RecalculateMasking, self); }
    void MaskableGraphic_RecalculateClipping(MaskableGraphic* self) { CallVirtual<void>(g_RecalculateClipping, self); }

    Material* MaskableGraphic_GetModifiedMaterialBase(MaskableGraphic* self, Material* baseMaterial)
    {
        if (self->m_ShouldRecalculateStencil)
        {
            Transform* own = Component_get_transform(self);
            Transform* root = MaskUtilities_FindRootSortOverrideCanvas(own);
            self->m_StencilValue = self->m_Maskable ? MaskUtilities_GetStencilDepth(own, root) : 0;
            self->m_ShouldRecalculateStencil = false;
        }
        if (self->m_StencilValue <= 0)
            return baseMaterial;
        Mask* mask = Component_GetComponent<Mask>(self);
        if (Alive(mask) && UIBehaviour_IsActive(mask))
            return baseMaterial;  // the mask's own modifier makes the material
        const int32_t bits = (1 << self->m_StencilValue) - 1;
        Material* material = StencilMaterial_Add(baseMaterial, bits, StencilOp::Keep, CompareFunction::Equal, kColorWriteAll, bits, 0);
        StencilMaterial_Remove(self->m_MaskMaterial);
        self->m_MaskMaterial = material;
        return material;
    }

    void MaskableGraphic_RecalculateMaskingBase(MaskableGraphic* self)
    {
        self->m_ShouldRecalculateStencil = true;
        Graphic_SetMaterialDirty(self);
    }

    void MaskableGraphic_OnEnable(MaskableGraphic* self)
    {
        Graphic_OnEnable(self);
        RestencilAndRefresh(self);
        NotifyWhenMask(self);
    }

    void MaskableGraphic_OnDisable(MaskableGraphic* self)
    {
        Graphic_OnDisable(self);
        self->m_ShouldRecalculateStencil = true;
        Graphic_SetMaterialDirty(self);
        MaskableGraphic_UpdateClipParent(self);
        StencilMaterial_Remove(self->m_MaskMaterial);
        self->m_MaskMaterial = nullptr;
        NotifyWhenMask(self);
    }

    void MaskableGraphic_OnTransformParentChanged(MaskableGraphic* self)
    {
        Graphic_OnTransformParentChanged(self);
        if (!Behaviour_get_isActiveAndEnabled(self))
            return;
        RestencilAndRefresh(self);
    }

    void MaskableGraphic_OnCanvasHierarchyChanged(MaskableGraphic* self)
    {
        Graphic_OnCanvasHierarchyChanged(self);
        if (!Behaviour_get_isActiveAndEnabled(self))
            return;
        RestencilAndRefresh(self);
    }

    void IMaskable_RecalculateMasking(managed::Object* maskable) { CallVirtual<void>(g_RecalculateMasking, maskable); }
    GameObject* IClippable_get_gameObject(managed::Object* clippable) { return CallVirtual<GameObject*>(g_ClippableGameObject, clippable); }
    void IClippable_RecalculateClipping(managed::Object* clippable) { CallVirtual<void>(g_ClippableRecalculate, clippable); }
    RectTransform* IClippable_get_rectTransform(managed::Object* clippable) { return CallVirtual<RectTransform*>(g_ClippableRectTransform, clippable); }
    void IClippable_Cull(managed::Object* clippable, Rect clipRect, bool validRect) { CallVirtual<void>(g_ClippableCull, clippable, clipRect, validRect); }
    void IClippable_SetClipRect(managed::Object* clippable, Rect value, bool validRect)
    {
        CallVirtual<void>(g_ClippableSetClipRect, clippable, value, validRect);
    }
}

void DeclareUIMaskableGraphicClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    g_Maskable = DeclareInterface(image, ns, "IMaskable").Get();
    g_Clippable = DeclareInterface(image, ns, "IClippable").Get();
    g_MaskableGraphic = DeclareClass<MaskableGraphic>(image, ns, "MaskableGraphic", GraphicClass(), kClassPublic | kClassAbstract).Get();
    Class* boolean = ClassOf<bool>();
    g_CullStateChangedEvent = DeclareDerivedClass(image, ns, "CullStateChangedEvent", ClassInflate(Events::VeltoEvent1Definition(), &boolean, 1),
                                                  kClassNestedPublic | kClassSerializable, g_MaskableGraphic)
                                  .Get();
}

void DeclareUIMaskableGraphicMembers(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    (void)image;
    Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");
    Class* voidClass = GetCoreClass("System", "Void");
    Class* material = ClassOf<Material>();

    ClassBuilder<void> maskable(g_Maskable);
    g_RecalculateMasking = maskable.AbstractMethod("RecalculateMasking", {}, TypeRef{voidClass}).Get();

    ClassBuilder<void> clippable(g_Clippable);
    g_ClippableGameObject = clippable.AbstractMethod("get_gameObject", {}, TypeRef{ClassOf<GameObject>()}).Get();
    g_ClippableRecalculate = clippable.AbstractMethod("RecalculateClipping", {}, TypeRef{voidClass}).Get();
    g_ClippableRectTransform = clippable.AbstractMethod("get_rectTransform", {}, TypeRef{ClassOf<RectTransform>()}).Get();
    g_ClippableCull = clippable.AbstractMethod("Cull", {TypeRef{ClassOf<Rect>()}, TypeRef{ClassOf<bool>()}}, TypeRef{voidClass}).Get();
    g_ClippableSetClipRect = clippable.AbstractMethod("SetClipRect", {TypeRef{ClassOf<Rect>()}, TypeRef{ClassOf<bool>()}}, TypeRef{voidClass}).Get();

    ClassBuilder<void>(g_CullStateChangedEvent).InstanceMethod<&Events::VeltoEventBase_ctor>(".ctor");

    ClassBuilder<MaskableGraphic> graphic(g_MaskableGraphic);
    graphic.Implements(g_Clippable).Implements(g_Maskable).Implements(IMaterialModifierClass());
    graphic.Field("m_ShouldRecalculateStencil", &MaskableGraphic::m_ShouldRecalculateStencil, kFieldPrivate | kFieldNotSerialized);
    graphic.Field("m_MaskMaterial", &MaskableGraphic::m_MaskMaterial, kFieldPrivate | kFieldNotSerialized);
    graphic.FieldOf("m_ParentMask", &MaskableGraphic::m_ParentMask, TypeRef{RectMask2DClass()}, kFieldPrivate | kFieldNotSerialized);
    graphic.Field("m_Maskable", &MaskableGraphic::m_Maskable, kFieldPrivate).Attribute(serializeField);
    graphic.FieldOf("m_OnCullStateChanged", &MaskableGraphic::m_OnCullStateChanged, TypeRef{g_CullStateChangedEvent}, kFieldPrivate)
        .Attribute(serializeField);
    graphic.Field("m_StencilValue", &MaskableGraphic::m_StencilValue, kFieldPrivate | kFieldNotSerialized);
    graphic.FieldOf("m_Corners", &MaskableGraphic::m_Corners, TypeRef{ArrayClassOf(ClassOf<Vector3>(), 1)}, kFieldPrivate | kFieldNotSerialized);

    graphic.InstanceMethod<&MaskableGraphic_ctor>(".ctor");
    graphic.InstanceMethod<&GetCullEventThunk>("get_onCullStateChanged").Returns(g_CullStateChangedEvent);
    graphic.InstanceMethod<&SetCullEventThunk>("set_onCullStateChanged").Param(0, g_CullStateChangedEvent);
    graphic.InstanceMethod<&MaskableGraphic_get_maskable>("get_maskable");
    graphic.InstanceMethod<&MaskableGraphic_set_maskable>("set_maskable");
    g_MaskableGetModifiedMaterial = DeclareVirtual<&MaskableGraphic_GetModifiedMaterialBase>(graphic, "GetModifiedMaterial").Get();
    DeclareVirtual<&MaskableGraphic_Cull>(graphic, "Cull");
    graphic.InstanceMethod<&MaskableGraphic_UpdateCull>("UpdateCull", kMethodPrivate);
    DeclareVirtual<&MaskableGraphic_SetClipRect>(graphic, "SetClipRect");
    DeclareVirtual<&MaskableGraphic_OnEnable>(graphic, "OnEnable");
    DeclareVirtual<&MaskableGraphic_OnDisable>(graphic, "OnDisable");
    DeclareVirtual<&MaskableGraphic_OnTransformParentChanged>(graphic, "OnTransformParentChanged");
    DeclareVirtual<&MaskableGraphic_RecalculateMaskingBase>(graphic, "RecalculateMasking");
    DeclareVirtual<&MaskableGraphic_OnCanvasHierarchyChanged>(graphic, "OnCanvasHierarchyChanged");
    graphic.InstanceMethod<&MaskableGraphic_get_rootCanvasRect>("get_rootCanvasRect", kMethodPrivate);
    graphic.InstanceMethod<&MaskableGraphic_UpdateClipParent>("UpdateClipParent", kMethodPrivate);
    g_RecalculateClipping = DeclareVirtual<&RecalculateClippingOwn>(graphic, "RecalculateClipping").Get();
    graphic.InstanceMethod<&ClippableGameObject>("VeltoEngine.UI.IClippable.get_gameObject", kMethodPrivate | kMethodVirtual);
    graphic.InstanceMethod<&ClippableRectTransform>("VeltoEngine.UI.IClippable.get_rectTransform", kMethodPrivate | kMethodVirtual);
    (void)material;
}
