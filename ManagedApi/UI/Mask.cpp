#include "ManagedApi/UI/Mask.h"

#include <string>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/MaskableGraphic.h"
#include "ManagedApi/UI/RectMask2D.h"
#include "ManagedApi/UI/UICollections.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::UI
{
    namespace
    {
        managed::Class* g_Mask = nullptr;
        managed::Class* g_StencilEntry = nullptr;
        managed::Class* g_StencilEntryList = nullptr;
        managed::Method* g_MaskEnabled = nullptr;
        managed::ListObject* s_List = nullptr;  // List<StencilMaterial/MatEntry>

        class StencilMaterialClass : public managed::Object
        {
        };
        class MaskUtilitiesClass : public managed::Object
        {
        };
        class DestroyUtilityClass : public managed::Object
        {
        };

        // The six stencil properties in the order they are tested, as property ids.
        const int32_t* StencilPropertyIds()
        {
            static int32_t ids[6] = {};
            static bool made = false;
            if (!made)
            {
                const char* names[6] = {kStencilRefProperty,       kStencilOperationProperty, kStencilCompareProperty,
                                        kStencilReadMaskProperty,  kStencilWriteMaskProperty, kColorWriteMaskProperty};
                for (int i = 0; i < 6; ++i)
                    ids[i] = Shader_PropertyToID(managed::StringNew(names[i]));
                made = true;
            }
            return ids;
        }
        const char* const kStencilPropertyNames[6] = {kStencilRefProperty,      kStencilOperationProperty, kStencilCompareProperty,
                                                      kStencilReadMaskProperty, kStencilWriteMaskProperty, kColorWriteMaskProperty};
        int32_t AlphaClipPropertyId()
        {
            static const int32_t id = Shader_PropertyToID(managed::StringNew(kUIAlphaClipProperty));
            return id;
        }

        managed::ListObject* Entries()
        {
            if (s_List == nullptr)
                s_List = static_cast<managed::ListObject*>(managed::ObjectNew(g_StencilEntryList));
            return s_List;
        }

        std::string NameOf(Object* object)
        {
            managed::String* name = Object_get_name(object);
            char* text = managed::StringToUtf8(name);
            std::string result = text != nullptr ? text : "";
            managed::FreeText(text);
            return result;
        }

        // A pooled list of the class and its release on every path out of a scope.
        struct Pooled
        {
            managed::Class* klass;
            managed::ListObject* list;
            explicit Pooled(managed::Class* elementClass) : klass(elementClass), list(ListPool_Get(elementClass)) {}
            ~Pooled() { ListPool_Release(klass, list); }
            Pooled(const Pooled&) = delete;
            Pooled& operator=(const Pooled&) = delete;
            int32_t Count() const { return list->m_Size; }
            template <class T>
            T* At(int32_t i) const
            {
                return ListItem<T*>(list, i);
            }
        };

        // The components below (and on) the object of `from` that are of the class, active ones only,
        // each but those on from's own object told through `tell`.
        void NotifyBelow(Component* from, managed::Class* klass, void (*tell)(managed::Object*))
        {
            Pooled components(managed::ClassOf<Component>());
            Component_GetComponentsInChildren<Component>(from, false, components.list);
            GameObject* own = Component_get_gameObject(from);
            for (int32_t i = 0; i < components.Count(); ++i)
            {
                Component* component = components.At<Component>(i);
                if (component == nullptr || Same(Component_get_gameObject(component), own))
                    continue;
                if (managed::ObjectIsInstanceOf(component, klass))
                    tell(component);
            }
        }

        // Whether a canvas of the list (outermost first) that the mask is not on or below sorts on
        // its own, cutting the mask off from what lies below that canvas.
        bool CutOffBySortingCanvas(const Pooled& canvases, RectMask2D* mask)
        {
            for (int32_t k = canvases.Count() - 1; k >= 0; --k)
            {
                Canvas* canvas = canvases.At<Canvas>(k);
                if (!MaskUtilities_IsDescendantOrSelf(Component_get_transform(canvas), Component_get_transform(mask)) &&
                    Canvas_get_overrideSorting(canvas))
                    return true;
            }
            return false;
        }

        // ---- Mask ----
        bool MaskEnabledOwn(Mask* self) { return UIBehaviour_IsActive(self) && Alive(Mask_get_graphic(self)); }

        void MaskOnEnable(Mask* self)
        {
            UIBehaviour_Hook(self);
            Graphic* graphic = Mask_get_graphic(self);
            if (Alive(graphic))
            {
                CanvasRenderer_set_hasPopInstruction(Graphic_get_canvasRenderer(graphic), true);
                Graphic_SetMaterialDirty(graphic);
            }
            MaskUtilities_NotifyStencilStateChanged(self);
        }

        void MaskOnDisable(Mask* self)
        {
            UIBehaviour_Hook(self);
            Graphic* graphic = Mask_get_graphic(self);
            if (Alive(graphic))
            {
                Graphic_SetMaterialDirty(graphic);
                CanvasRenderer* renderer = Graphic_get_canvasRenderer(graphic);
                CanvasRenderer_set_hasPopInstruction(renderer, false);
                CanvasRenderer_set_popMaterialCount(renderer, 0);
            }
            StencilMaterial_Remove(self->m_MaskMaterial);
            self->m_MaskMaterial = nullptr;
            StencilMaterial_Remove(self->m_UnmaskMaterial);
            self->m_UnmaskMaterial = nullptr;
            MaskUtilities_NotifyStencilStateChanged(self);
        }

        // Takes the new material before giving the old one back, so that an unchanged setting keeps
        // its entry alive.
        void Replace(Material*& held, Material* next)
        {
            Material* old = held;
            held = next;
            StencilMaterial_Remove(old);
        }

        void TellMaskable(managed::Object* component) { IMaskable_RecalculateMasking(component); }
        void TellClippable(managed::Object* component) { IClippable_RecalculateClipping(component); }

        Material* AddThunk(Material* baseMat, int32_t id, StencilOp op, CompareFunction compare, int32_t colorMask, int32_t readMask, int32_t writeMask)
        {
            return StencilMaterial_Add(baseMat, id, op, compare, colorMask, readMask, writeMask);
        }
        Material* AddShortThunk(Material* baseMat, int32_t id, StencilOp op, CompareFunction compare, int32_t colorMask)
        {
            return StencilMaterial_Add(baseMat, id, op, compare, colorMask);
        }
        void MaskUtilitiesConstruct(MaskUtilitiesClass*) {}
        void GetRectMasksThunk(RectMask2D* clipper, managed::Object* masks) { MaskUtilities_GetRectMasksForClip(clipper, static_cast<managed::ListObject*>(masks)); }
    }

    managed::Class* MaskClass() { return g_Mask; }

    void Mask_ctor(Mask* self) { self->m_ShowMaskGraphic = true; }

    RectTransform* Mask_get_rectTransform(Mask* self)
    {
        if (self->m_RectTransform == nullptr)
            self->m_RectTransform = Component_GetComponent<RectTransform>(self);
        return self->m_RectTransform;
    }

    Graphic* Mask_get_graphic(Mask* self)
    {
        if (self->m_Graphic == nullptr)
            self->m_Graphic = Component_GetComponent<Graphic>(self);
        return self->m_Graphic;
    }

    bool Mask_get_showMaskGraphic(Mask* self) { return self->m_ShowMaskGraphic; }

    void Mask_set_showMaskGraphic(Mask* self, bool value)
    {
        if (self->m_ShowMaskGraphic == value)
            return;
        self->m_ShowMaskGraphic = value;
        Graphic* graphic = Mask_get_graphic(self);
        if (Alive(graphic))
            Graphic_SetMaterialDirty(graphic);
    }

    bool Mask_MaskEnabled(Mask* self) { return CallVirtual<bool>(g_MaskEnabled, self); }

    bool Mask_IsRaycastLocationValid(Mask* self, Vector2 sp, Camera* eventCamera)
    {
        if (!Behaviour_get_isActiveAndEnabled(self))
            return true;
        return RectTransformUtility_RectangleContainsScreenPoint(Mask_get_rectTransform(self), sp, eventCamera);
    }

    Material* Mask_GetModifiedMaterial(Mask* self, Material* baseMaterial)
    {
        if (!Mask_MaskEnabled(self))
            return baseMaterial;
        Transform* own = Component_get_transform(self);
        const int32_t depth = MaskUtilities_GetStencilDepth(own, MaskUtilities_FindRootSortOverrideCanvas(own));
        if (depth >= kMaxStencilDepth)
        {
            Debug_LogErrorContext(managed::StringNew("Attempting to use a stencil mask with depth 8 or more"), Component_get_gameObject(self));
            return baseMaterial;
        }
        const int32_t bit = 1 << depth;
        const int32_t colorMask = self->m_ShowMaskGraphic ? kColorWriteAll : 0;
        CanvasRenderer* renderer = Graphic_get_canvasRenderer(Mask_get_graphic(self));
        if (bit == 1)
        {
            Replace(self->m_MaskMaterial, StencilMaterial_Add(baseMaterial, 1, StencilOp::Replace, CompareFunction::Always, colorMask, 255, 255));
            Replace(self->m_UnmaskMaterial, StencilMaterial_Add(baseMaterial, 1, StencilOp::Zero, CompareFunction::Always, 0, 255, 255));
        }
        else
        {
            Replace(self->m_MaskMaterial,
                    StencilMaterial_Add(baseMaterial, bit | (bit - 1), StencilOp::Replace, CompareFunction::Equal, colorMask, bit - 1, bit | (bit - 1)));
            CanvasRenderer_set_hasPopInstruction(renderer, true);
            Replace(self->m_UnmaskMaterial,
                    StencilMaterial_Add(baseMaterial, bit - 1, StencilOp::Replace, CompareFunction::Equal, 0, bit - 1, bit | (bit - 1)));
        }
        CanvasRenderer_set_popMaterialCount(renderer, 1);
        CanvasRenderer_SetPopMaterial(renderer, self->m_UnmaskMaterial, 0);
        return self->m_MaskMaterial;
    }

    // ---- StencilMaterial ----

    Material* StencilMaterial_Add(Material* baseMat, int32_t stencilID, StencilOp operation, CompareFunction compareFunction, int32_t colorWriteMask,
                                  int32_t readMask, int32_t writeMask)
    {
        if ((stencilID <= 0 && colorWriteMask == kColorWriteAll) || !Alive(baseMat))
            return baseMat;
        const int32_t* ids = StencilPropertyIds();
        for (int i = 0; i < 6; ++i)
        {
            if (!Material_HasProperty(baseMat, ids[i]))
            {
                const std::string message = "Material " + NameOf(baseMat) + " doesn't have a " + kStencilPropertyNames[i] +
                                            " property: it draws unmasked";
                Debug_LogWarning(managed::StringNew(message.c_str()), baseMat);
                return baseMat;
            }
        }
        managed::ListObject* list = Entries();
        for (int32_t i = 0; i < list->m_Size; ++i)
        {
            StencilMaterialEntry* entry = ListItem<StencilMaterialEntry*>(list, i);
            if (Same(entry->baseMat, baseMat) && entry->stencilId == stencilID && entry->operation == operation &&
                entry->compareFunction == compareFunction && entry->readMask == readMask && entry->writeMask == writeMask &&
                entry->colorMask == colorWriteMask)
            {
                ++entry->count;
                return entry->customMat;
            }
        }

        auto* entry = static_cast<StencilMaterialEntry*>(managed::ObjectNew(g_StencilEntry));
        entry->count = 1;
        entry->baseMat = baseMat;
        auto* custom = static_cast<Material*>(managed::ObjectNew(managed::ClassOf<Material>()));
        Material_ctor(custom, baseMat);
        entry->customMat = custom;
        Object_set_hideFlags(custom, int32_t(HideFlags::HideAndDontSave));
        entry->stencilId = stencilID;
        entry->operation = operation;
        entry->compareFunction = compareFunction;
        entry->readMask = readMask;
        entry->writeMask = writeMask;
        entry->colorMask = colorWriteMask;
        entry->useAlphaClip = operation != StencilOp::Keep && writeMask > 0;
        const std::string name = "Stencil Id:" + std::to_string(stencilID) + ", Op:" + std::to_string(int32_t(operation)) +
                                 ", Comp:" + std::to_string(int32_t(compareFunction)) + ", WriteMask:" + std::to_string(writeMask) +
                                 ", ReadMask:" + std::to_string(readMask) + ", ColorMask:" + std::to_string(colorWriteMask) +
                                 ", AlphaClip:" + (entry->useAlphaClip ? "1" : "0") + " (" + NameOf(baseMat) + ")";
        Object_set_name(custom, managed::StringNew(name.c_str()));
        const int32_t values[6] = {stencilID, int32_t(operation), int32_t(compareFunction), readMask, writeMask, colorWriteMask};
        for (int i = 0; i < 6; ++i)
            Material_SetInt(custom, ids[i], values[i]);
        if (Material_HasProperty(custom, AlphaClipPropertyId()))
            Material_SetInt(custom, AlphaClipPropertyId(), entry->useAlphaClip ? 1 : 0);
        if (entry->useAlphaClip)
            Material_EnableKeyword(custom, managed::StringNew(kUIAlphaClipKeyword));
        else
            Material_DisableKeyword(custom, managed::StringNew(kUIAlphaClipKeyword));
        managed::ListAddRaw(list, &entry);
        return custom;
    }

    Material* StencilMaterial_Add(Material* baseMat, int32_t stencilID, StencilOp operation, CompareFunction compareFunction, int32_t colorWriteMask)
    {
        return StencilMaterial_Add(baseMat, stencilID, operation, compareFunction, colorWriteMask, 255, 255);
    }

    void StencilMaterial_Remove(Material* customMat)
    {
        if (customMat == nullptr)
            return;
        managed::ListObject* list = Entries();
        for (int32_t i = 0; i < list->m_Size; ++i)
        {
            StencilMaterialEntry* entry = ListItem<StencilMaterialEntry*>(list, i);
            if (entry->customMat != customMat)
                continue;
            if (--entry->count == 0)
            {
                DestroyUtility_DestroyImmediate(entry->customMat);
                entry->baseMat = nullptr;
                managed::ListRemoveAtRaw(list, i);
            }
            return;
        }
    }

    void StencilMaterial_ClearAll()
    {
        managed::ListObject* list = Entries();
        for (int32_t i = 0; i < list->m_Size; ++i)
        {
            StencilMaterialEntry* entry = ListItem<StencilMaterialEntry*>(list, i);
            DestroyUtility_DestroyImmediate(entry->customMat);
            entry->baseMat = nullptr;
        }
        managed::ListClearRaw(list);
    }

    managed::ListObject* StencilMaterial_Entries() { return Entries(); }

    // ---- MaskUtilities ----

    void MaskUtilities_NotifyStencilStateChanged(Component* mask) { NotifyBelow(mask, IMaskableClass(), &TellMaskable); }
    void MaskUtilities_Notify2DMaskStateChanged(Component* mask) { NotifyBelow(mask, IClippableClass(), &TellClippable); }

    Transform* MaskUtilities_FindRootSortOverrideCanvas(Transform* start)
    {
        Pooled canvases(managed::ClassOf<Canvas>());
        Component_GetComponentsInParent<Canvas>(start, false, canvases.list);
        Canvas* found = nullptr;
        for (int32_t i = 0; i < canvases.Count(); ++i)
        {
            found = canvases.At<Canvas>(i);
            if (Canvas_get_overrideSorting(found))
                break;
        }
        return found != nullptr ? Component_get_transform(found) : nullptr;
    }

    int32_t MaskUtilities_GetStencilDepth(Transform* transform, Transform* stopAfter)
    {
        int32_t depth = 0;
        if (transform == stopAfter)
            return depth;
        Pooled masks(g_Mask);
        for (Transform* t = Transform_get_parent(transform); Alive(t); t = Transform_get_parent(t))
        {
            Component_GetComponents<Mask>(t, masks.list);
            for (int32_t i = 0; i < masks.Count(); ++i)
            {
                Mask* mask = masks.At<Mask>(i);
                if (Alive(mask) && Mask_MaskEnabled(mask) && UIBehaviour_IsActive(Mask_get_graphic(mask)))
                {
                    ++depth;
                    break;
                }
            }
            if (t == stopAfter)
                break;
        }
        return depth;
    }

    bool MaskUtilities_IsDescendantOrSelf(Transform* father, Transform* child)
    {
        if (!Alive(father) || !Alive(child))
            return false;
        if (father == child)
            return true;
        for (Transform* t = Transform_get_parent(child); Alive(t); t = Transform_get_parent(t))
            if (t == father)
                return true;
        return false;
    }

    RectMask2D* MaskUtilities_GetRectMaskForClippable(managed::Object* clippable)
    {
        Pooled rectMasks(RectMask2DClass());
        Pooled canvases(managed::ClassOf<Canvas>());
        RectTransform* rect = IClippable_get_rectTransform(clippable);
        Component_GetComponentsInParent<RectMask2D>(rect, false, rectMasks.list);
        GameObject* own = IClippable_get_gameObject(clippable);
        for (int32_t i = 0; i < rectMasks.Count(); ++i)
        {
            RectMask2D* mask = rectMasks.At<RectMask2D>(i);
            if (Same(Component_get_gameObject(mask), own) || !UIBehaviour_IsActive(mask))
                continue;
            Component_GetComponentsInParent<Canvas>(rect, false, canvases.list);
            return CutOffBySortingCanvas(canvases, mask) ? nullptr : mask;
        }
        return nullptr;
    }

    void MaskUtilities_GetRectMasksForClip(RectMask2D* clipper, managed::ListObject* masks)
    {
        managed::ListClearRaw(masks);
        Pooled canvases(managed::ClassOf<Canvas>());
        Pooled rectMasks(RectMask2DClass());
        Transform* own = Component_get_transform(clipper);
        Component_GetComponentsInParent<RectMask2D>(own, false, rectMasks.list);
        if (rectMasks.Count() == 0)
            return;
        Component_GetComponentsInParent<Canvas>(own, false, canvases.list);
        for (int32_t i = rectMasks.Count() - 1; i >= 0; --i)
        {
            RectMask2D* mask = rectMasks.At<RectMask2D>(i);
            if (!UIBehaviour_IsActive(mask) || CutOffBySortingCanvas(canvases, mask))
                continue;
            managed::ListAddRaw(masks, &mask);
        }
    }

    // ---- DestroyUtility ----

    void DestroyUtility_DestroyImmediate(Object* obj)
    {
        if (obj == nullptr)
            return;
        Object_Destroy(obj);
    }

    void DestroyUtility_Destroy(Object* obj)
    {
        if (obj == nullptr)
            return;
        if (managed::ObjectIsInstanceOf(obj, managed::ClassOf<GameObject>()))
            Transform_SetParent(GameObject_get_transform(static_cast<GameObject*>(obj)), nullptr);
        Object_Destroy(obj);
    }
}

void DeclareUIMaskClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    g_Mask = DeclareClass<Mask>(image, ns, "Mask", ClassOf<UIBehaviour>()).Get();
    DeclareEnum<StencilOp>(image, "VeltoEngine.Rendering", "StencilOp");
    DeclareEnum<CompareFunction>(image, "VeltoEngine.Rendering", "CompareFunction");
}

void DeclareUIMaskMembers(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    using namespace VeltoEngine::UI;
    const char* ns = "VeltoEngine.UI";
    Image* core = ImageFromName("VeltoEngine.CoreModule.dll");
    Class* serializeField = ClassFromName(core, "VeltoEngine", "SerializeField");
    Class* formerly = ClassFromName(core, "VeltoEngine.Serialization", "FormerlySerializedAsAttribute");
    Class* material = ClassOf<Material>();

    ClassBuilder<StencilOp> op(ClassOf<StencilOp>());
    const char* ops[] = {"Keep", "Zero", "Replace", "IncrementSaturate", "DecrementSaturate", "Invert", "IncrementWrap", "DecrementWrap"};
    for (int32_t i = 0; i < 8; ++i)
        op.Constant(ops[i], StencilOp(i), op.Get());
    ClassBuilder<CompareFunction> compare(ClassOf<CompareFunction>());
    const char* compares[] = {"Disabled", "Never", "Less", "Equal", "LessEqual", "Greater", "NotEqual", "GreaterEqual", "Always"};
    for (int32_t i = 0; i < 9; ++i)
        compare.Constant(compares[i], CompareFunction(i), compare.Get());

    // ---- Mask ----
    ClassBuilder<Mask> mask(g_Mask);
    mask.Attribute(DisallowMultipleComponentClass()).Attribute(ExecuteInEditModeClass());
    mask.Attribute(RequireComponentClass(), {AttributeArgument(ClassOf<RectTransform>())});
    mask.Implements(ICanvasRaycastFilterClass()).Implements(IMaterialModifierClass());
    mask.Field("m_RectTransform", &Mask::m_RectTransform, kFieldPrivate | kFieldNotSerialized);
    mask.Field("m_ShowMaskGraphic", &Mask::m_ShowMaskGraphic, kFieldPrivate).Attribute(serializeField).Attribute(formerly, {"m_ShowGraphic"});
    mask.Field("m_Graphic", &Mask::m_Graphic, kFieldPrivate | kFieldNotSerialized);
    mask.FieldOf("m_MaskMaterial", &Mask::m_MaskMaterial, TypeRef{material}, kFieldPrivate | kFieldNotSerialized);
    mask.FieldOf("m_UnmaskMaterial", &Mask::m_UnmaskMaterial, TypeRef{material}, kFieldPrivate | kFieldNotSerialized);
    mask.InstanceMethod<&Mask_ctor>(".ctor");
    mask.InstanceMethod<&Mask_get_rectTransform>("get_rectTransform");
    mask.InstanceMethod<&Mask_get_showMaskGraphic>("get_showMaskGraphic");
    mask.InstanceMethod<&Mask_set_showMaskGraphic>("set_showMaskGraphic");
    mask.InstanceMethod<&Mask_get_graphic>("get_graphic");
    g_MaskEnabled = DeclareVirtual<&MaskEnabledOwn>(mask, "MaskEnabled").Get();
    DeclareVirtual<&MaskOnEnable>(mask, "OnEnable");
    DeclareVirtual<&MaskOnDisable>(mask, "OnDisable");
    DeclareVirtual<&Mask_IsRaycastLocationValid>(mask, "IsRaycastLocationValid");
    DeclareVirtual<&Mask_GetModifiedMaterial>(mask, "GetModifiedMaterial");

    // ---- StencilMaterial ----
    auto stencil = DeclareClass<StencilMaterialClass>(image, ns, "StencilMaterial", nullptr, kClassPublic | kClassAbstract | kClassSealed);
    auto entry = DeclareClass<StencilMaterialEntry>(image, ns, "MatEntry", nullptr, kClassNestedPublic, stencil.Get());
    g_StencilEntry = entry.Get();
    entry.FieldOf("baseMat", &StencilMaterialEntry::baseMat, TypeRef{material});
    entry.FieldOf("customMat", &StencilMaterialEntry::customMat, TypeRef{material});
    entry.Field("count", &StencilMaterialEntry::count);
    entry.Field("stencilId", &StencilMaterialEntry::stencilId);
    entry.Field("operation", &StencilMaterialEntry::operation);
    entry.Field("compareFunction", &StencilMaterialEntry::compareFunction);
    entry.Field("readMask", &StencilMaterialEntry::readMask);
    entry.Field("writeMask", &StencilMaterialEntry::writeMask);
    entry.Field("useAlphaClip", &StencilMaterialEntry::useAlphaClip);
    entry.Field("colorMask", &StencilMaterialEntry::colorMask);
    g_StencilEntryList = ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &g_StencilEntry, 1);
    stencil.StaticFieldOf("m_List", &s_List, TypeRef{g_StencilEntryList}, kFieldPrivate);
    stencil.Method<&AddThunk>("Add");
    stencil.Method<&AddShortThunk>("Add");
    stencil.Method<&StencilMaterial_Remove>("Remove");
    stencil.Method<&StencilMaterial_ClearAll>("ClearAll");

    // ---- MaskUtilities ----
    auto utilities = DeclareClass<MaskUtilitiesClass>(image, ns, "MaskUtilities", nullptr, kClassPublic);
    utilities.InstanceMethod<&MaskUtilitiesConstruct>(".ctor");
    utilities.Method<&MaskUtilities_NotifyStencilStateChanged>("NotifyStencilStateChanged");
    utilities.Method<&MaskUtilities_Notify2DMaskStateChanged>("Notify2DMaskStateChanged");
    utilities.Method<&MaskUtilities_FindRootSortOverrideCanvas>("FindRootSortOverrideCanvas");
    utilities.Method<&MaskUtilities_GetStencilDepth>("GetStencilDepth");
    utilities.Method<&MaskUtilities_IsDescendantOrSelf>("IsDescendantOrSelf");
    utilities.Method<&MaskUtilities_GetRectMaskForClippable>("GetRectMaskForClippable").Param(0, IClippableClass());
    Class* rectMask = RectMask2DClass();
    utilities.Method<&GetRectMasksThunk>("GetRectMasksForClip").Param(1, ClassInflate(GetCoreClass("System.Collections.Generic", "List`1"), &rectMask, 1));

    // ---- DestroyUtility ----
    auto destroy = DeclareClass<DestroyUtilityClass>(image, ns, "DestroyUtility", nullptr, kClassPublic | kClassAbstract | kClassSealed);
    destroy.Method<&DestroyUtility_DestroyImmediate>("DestroyImmediate");
    destroy.Method<&DestroyUtility_Destroy>("Destroy");
}
