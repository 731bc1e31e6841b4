/*
 * Implements the managed classes around canvas drawing: canvas groups, canvas renderers, the rect
 * transform helpers and the UI profiler markers. Most functions only pass their arguments to an
 * internal call named by a static slot, with booleans as 32-bit numbers and structs by address.
 * The screen-point and layout-flip helpers do their own work instead: a screen point becomes a
 * ray, the ray meets the rect's plane, and the hit is turned into local coordinates, while the
 * flips rewrite pivot, anchors and position. DeclareCanvasRendererClasses binds the functions to
 * their managed names and sets the interface class that ICanvasRaycastFilterClass returns.
 */
#include "ManagedApi/UIModule/CanvasRendererApi.h"

#include <algorithm>

#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/CoreModule/PlaneApi.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/CoreModule/ValueTypeSupport.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using MObject = managed::Object;

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        // Null until DeclareCanvasRendererClasses has run, and so is the result of
        // ICanvasRaycastFilterClass.
        managed::Class* g_RaycastFilterClass = nullptr;
        // RectTransformUtility's scratch corners (made by its static constructor, read by nothing here).
        managed::Array* s_Corners = nullptr;

        // The internal calls take a boolean as a 32-bit 0 or 1, so setters convert with this
        // before Set deduces its value type.
        int32_t Flag(bool value) { return value ? 1 : 0; }

        template<class Result, class Self>
        Result Get(InternalCallSlot& slot, Self* self)
        {
            // Self may be any managed class here; it is passed on as a plain object pointer.
            // Result has to be the internal call's real return type, since nothing checks it
            // against the slot's string.
            return CallInternal<Result(MObject*)>(slot, self);
        }
        template<class Value, class Self>
        void Set(InternalCallSlot& slot, Self* self, Value value)
        {
            // Value is part of the call's signature. It is deduced for numbers, but callers with
            // an object name it as MObject*, so that a Texture* or Mesh* is converted to the base
            // pointer first.
            CallInternal<void(MObject*, Value)>(slot, self, value);
        }
    }

    managed::Class* ICanvasRaycastFilterClass() { return g_RaycastFilterClass; }

    // ---- CanvasGroup ---------------------------------------------------------------------------------
    float CanvasGroup_get_alpha(CanvasGroup* self)
    {
        static InternalCallSlot slot{"VeltoEngine.CanvasGroup::get_alpha()"};
        return Get<float>(slot, self);
    }
    void CanvasGroup_set_alpha(CanvasGroup* self, float value)
    {
        static InternalCallSlot slot{"VeltoEngine.CanvasGroup::set_alpha(System.Single)"};
        Set(slot, self, value);
    }
    bool CanvasGroup_get_interactable(CanvasGroup* self)
    {
        static InternalCallSlot slot{"VeltoEngine.CanvasGroup::get_interactable()"};
        return Get<int32_t>(slot, self) != 0;
    }
    void CanvasGroup_set_interactable(CanvasGroup* self, bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.CanvasGroup::set_interactable(System.Boolean)"};
        Set(slot, self, Flag(value));
    }
    bool CanvasGroup_get_blocksRaycasts(CanvasGroup* self)
    {
        static InternalCallSlot slot{"VeltoEngine.CanvasGroup::get_blocksRaycasts()"};
        return Get<int32_t>(slot, self) != 0;
    }
    void CanvasGroup_set_blocksRaycasts(CanvasGroup* self, bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.CanvasGroup::set_blocksRaycasts(System.Boolean)"};
        Set(slot, self, Flag(value));
    }
    bool CanvasGroup_get_ignoreParentGroups(CanvasGroup* self)
    {
        static InternalCallSlot slot{"VeltoEngine.CanvasGroup::get_ignoreParentGroups()"};
        return Get<int32_t>(slot, self) != 0;
    }
    // The point and the camera are ignored: a group lets a location count exactly when it blocks
    // raycasts, wherever the location is. This is the method that fulfils ICanvasRaycastFilter.
    bool CanvasGroup_IsRaycastLocationValid(CanvasGroup* self, Vector2, Camera*) { return CanvasGroup_get_blocksRaycasts(self); }

    // ---- CanvasRenderer ------------------------------------------------------------------------------
    void CanvasRenderer_SetColor(CanvasRenderer* self, Color color)
    {
        // In the INTERNAL_CALL_ forms the renderer is named as an ordinary parameter and the
        // struct is a reference, marked by the '&' in the string, so the address of the local copy
        // is passed. That copy lives only as long as this call.
        static InternalCallSlot slot{"VeltoEngine.CanvasRenderer::INTERNAL_CALL_SetColor(VeltoEngine.CanvasRenderer,VeltoEngine.Color&)"};
        CallInternal<void(MObject*, const void*)>(slot, self, &color);
    }
    Color CanvasRenderer_GetColor(CanvasRenderer* self)
    {
        static InternalCallSlot slot{"VeltoEngine.CanvasRenderer::INTERNAL_CALL_GetColor(VeltoEngine.CanvasRenderer,VeltoEngine.Color&)"};
        // The result comes back through the pointer, not as a return value; the local starts at
        // zero and the call fills it in.
        Color color{};
        CallInternal<void(MObject*, void*)>(slot, self, &color);
        return color;
    }
    void CanvasRenderer_EnableRectClipping(CanvasRenderer* self, Rect rect)
    {
        static InternalCallSlot slot{"VeltoEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping(VeltoEngine.CanvasRenderer,VeltoEngine.Rect&)"};
        CallInternal<void(MObject*, const void*)>(slot, self, &rect);
    }
    void CanvasRenderer_DisableRectClipping(CanvasRenderer* self)
    {
        static InternalCallSlot slot{"VeltoEngine.CanvasRenderer::DisableRectClipping()"};
        CallInternal<void(MObject*)>(slot, self);
    }
    void CanvasRenderer_set_hasPopInstruction(CanvasRenderer* self, bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.CanvasRenderer::set_hasPopInstruction(System.Boolean)"};
        Set(slot, self, Flag(value));
    }
    int32_t CanvasRenderer_get_materialCount(CanvasRenderer* self)
    {
        static InternalCallSlot slot{"VeltoEngine.CanvasRenderer::get_materialCount()"};
        return Get<int32_t>(slot, self);
    }
    void CanvasRenderer_set_materialCount(CanvasRenderer* self, int32_t value)
    {
        static InternalCallSlot slot{"VeltoEngine.CanvasRenderer::set_materialCount(System.Int32)"};
        Set(slot, self, value);
    }
    void CanvasRenderer_SetMaterial(CanvasRenderer* self, Material* material, int32_t index)
    {
        static InternalCallSlot slot{"VeltoEngine.CanvasRenderer::SetMaterial(VeltoEngine.Material,System.Int32)"};
        // Forwards the index as given and does not touch the material count; the overload with a
        // texture makes room before it calls this one.
        CallInternal<void(MObject*, MObject*, int32_t)>(slot, self, material, index);
    }
    void CanvasRenderer_SetMaterial(CanvasRenderer* self, Material* material, Texture* texture)
    {
        // Raises the count to at least 1 so that index 0 exists before it is written, and never
        // lowers it: 0 becomes 1, 3 stays 3. It has to come before the SetMaterial call below.
        CanvasRenderer_set_materialCount(self, std::max(1, CanvasRenderer_get_materialCount(self)));
        // The literal 0 is an int and so picks the index overload; a nullptr there would pick this
        // function again.
        CanvasRenderer_SetMaterial(self, material, 0);
        CanvasRenderer_SetTexture(self, texture);
    }
    void CanvasRenderer_set_popMaterialCount(CanvasRenderer* self, int32_t value)
    {
        static InternalCallSlot slot{"VeltoEngine.CanvasRenderer::set_popMaterialCount(System.Int32)"};
        Set(slot, self, value);
    }
    void CanvasRenderer_SetPopMaterial(CanvasRenderer* self, Material* material, int32_t index)
    {
        static InternalCallSlot slot{"VeltoEngine.CanvasRenderer::SetPopMaterial(VeltoEngine.Material,System.Int32)"};
        CallInternal<void(MObject*, MObject*, int32_t)>(slot, self, material, index);
    }
    void CanvasRenderer_SetTexture(CanvasRenderer* self, Texture* texture)
    {
        static InternalCallSlot slot{"VeltoEngine.CanvasRenderer::SetTexture(VeltoEngine.Texture)"};
        // Set is given MObject* explicitly, because the deduced Texture* would make a different
        // call signature.
        Set<MObject*>(slot, self, texture);
    }
    void CanvasRenderer_SetAlphaTexture(CanvasRenderer* self, Texture* texture)
    {
        static InternalCallSlot slot{"VeltoEngine.CanvasRenderer::SetAlphaTexture(VeltoEngine.Texture)"};
        Set<MObject*>(slot, self, texture);
    }
    void CanvasRenderer_SetMesh(CanvasRenderer* self, Mesh* mesh)
    {
        static InternalCallSlot slot{"VeltoEngine.CanvasRenderer::SetMesh(VeltoEngine.Mesh)"};
        Set<MObject*>(slot, self, mesh);
    }
    void CanvasRenderer_Clear(CanvasRenderer* self)
    {
        static InternalCallSlot slot{"VeltoEngine.CanvasRenderer::Clear()"};
        CallInternal<void(MObject*)>(slot, self);
    }
    bool CanvasRenderer_get_cull(CanvasRenderer* self)
    {
        static InternalCallSlot slot{"VeltoEngine.CanvasRenderer::get_cull()"};
        return Get<int32_t>(slot, self) != 0;
    }
    void CanvasRenderer_set_cull(CanvasRenderer* self, bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.CanvasRenderer::set_cull(System.Boolean)"};
        Set(slot, self, Flag(value));
    }
    int32_t CanvasRenderer_get_absoluteDepth(CanvasRenderer* self)
    {
        static InternalCallSlot slot{"VeltoEngine.CanvasRenderer::get_absoluteDepth()"};
        return Get<int32_t>(slot, self);
    }
    bool CanvasRenderer_get_hasMoved(CanvasRenderer* self)
    {
        static InternalCallSlot slot{"VeltoEngine.CanvasRenderer::get_hasMoved()"};
        return Get<int32_t>(slot, self) != 0;
    }

    void CanvasRenderer_SplitUIVertexStreams(MObject* verts, MObject* positions, MObject* colors, MObject* uv0S, MObject* uv1S, MObject* uv2S, MObject* uv3S,
                                             MObject* normals, MObject* tangents)
    {
        // The nine lists travel as plain objects, in the order of the string's nine System.Object
        // entries. Since they share one C++ type, two swapped arguments would still compile.
        static InternalCallSlot slot{"VeltoEngine.CanvasRenderer::SplitUIVertexStreamsInternal(System.Object,System.Object,System.Object,"
                                     "System.Object,System.Object,System.Object,System.Object,System.Object,System.Object)"};
        CallInternal<void(MObject*, MObject*, MObject*, MObject*, MObject*, MObject*, MObject*, MObject*, MObject*)>(slot, verts, positions, colors, uv0S, uv1S,
                                                                                                          uv2S, uv3S, normals, tangents);
    }
    void CanvasRenderer_SplitUIVertexStreams(MObject* verts, MObject* positions, MObject* colors, MObject* uv0S, MObject* uv1S, MObject* uv2S, MObject* uv3S,
                                             MObject* normals, MObject* tangents, MObject* indices)
    {
        // This slot covers the indices alone. The vertex data is split first by the overload with
        // nine lists, then a second internal call is made with the same verts and the index list.
        static InternalCallSlot slot{"VeltoEngine.CanvasRenderer::SplitIndicesStreamsInternal(System.Object,System.Object)"};
        CanvasRenderer_SplitUIVertexStreams(verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents);
        CallInternal<void(MObject*, MObject*)>(slot, verts, indices);
    }
    void CanvasRenderer_CreateUIVertexStream(MObject* verts, MObject* positions, MObject* colors, MObject* uv0S, MObject* uv1S, MObject* uv2S, MObject* uv3S,
                                             MObject* normals, MObject* tangents, MObject* indices)
    {
        // Unlike the split with indices, this direction passes the ten lists in a single internal
        // call.
        static InternalCallSlot slot{"VeltoEngine.CanvasRenderer::CreateUIVertexStreamInternal(System.Object,System.Object,System.Object,"
                                     "System.Object,System.Object,System.Object,System.Object,System.Object,System.Object,System.Object)"};
        CallInternal<void(MObject*, MObject*, MObject*, MObject*, MObject*, MObject*, MObject*, MObject*, MObject*, MObject*)>(
            slot, verts, positions, colors, uv0S, uv1S, uv2S, uv3S, normals, tangents, indices);
    }

    // ---- RectTransformUtility ------------------------------------------------------------------------
    bool RectTransformUtility_RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* cam)
    {
        static InternalCallSlot slot{"VeltoEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint(VeltoEngine.RectTransform,"
                                     "VeltoEngine.Vector2&,VeltoEngine.Camera)"};
        // The point is passed by the address of the local copy, and the managed boolean comes back
        // as a 32-bit number, hence the comparison with 0.
        return CallInternal<int32_t(MObject*, const void*, MObject*)>(slot, rect, &screenPoint, cam) != 0;
    }
    Vector2 RectTransformUtility_PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas)
    {
        static InternalCallSlot slot{"VeltoEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint(VeltoEngine.Vector2&,VeltoEngine.Transform,"
                                     "VeltoEngine.Canvas,VeltoEngine.Vector2&)"};
        Vector2 result{};
        // Two struct addresses are passed: the first is only read, as its const pointer says, and
        // the last receives the adjusted point.
        CallInternal<void(const void*, MObject*, MObject*, void*)>(slot, &point, elementTransform, canvas, &result);
        return result;
    }
    Rect RectTransformUtility_PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas)
    {
        static InternalCallSlot slot{"VeltoEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustRect(VeltoEngine.RectTransform,VeltoEngine.Canvas,"
                                     "VeltoEngine.Rect&)"};
        Rect result{};
        CallInternal<void(MObject*, MObject*, void*)>(slot, rectTransform, canvas, &result);
        return result;
    }

    Ray RectTransformUtility_ScreenPointToRay(Camera* cam, Vector2 screenPos)
    {
        // The test uses the engine's own inequality operator rather than a comparison of pointers,
        // so that operator decides what counts as no camera.
        if (Object_op_Inequality(cam, nullptr))
            return Camera_ScreenPointToRay(cam, Vector3{screenPos.x, screenPos.y, 0.0f});
        // Without a camera, screen coordinates are taken as world coordinates, and the ray starts
        // 100 units before z = 0 and runs along +z. The point (300, 200) gives the origin (300,
        // 200, -100), which meets a plane at z = 0 after a distance of 100.
        return Ray{Vector3{screenPos.x, screenPos.y, -100.0f}, Vector3{0.0f, 0.0f, 1.0f}};
    }

    bool RectTransformUtility_ScreenPointToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector3& worldPoint)
    {
        // Written before anything can return or raise, so a caller that gets false finds zeros and
        // not an old value.
        worldPoint = Vector3{0.0f, 0.0f, 0.0f};
        Ray ray = RectTransformUtility_ScreenPointToRay(cam, screenPoint);
        // The ray above doesn't need the rect; from here on it is read, so it is checked first.
        RequireReceiver(rect);
        Plane plane{};
        // The plane goes through the rect's position, with the rect's own -z axis turned into
        // world space as its normal. An unrotated rect therefore faces the ray made without a
        // camera, which runs along +z.
        Plane_ctor(&plane, Quaternion_op_MultiplyVector(Transform_get_rotation(rect), Vector3{0.0f, 0.0f, -1.0f}), Transform_get_position(rect));
        float enter = 0.0f;
        // The plane has no edges: a point far outside the rect's borders still gives a hit and
        // true. A caller that needs to know whether the point is inside has to ask
        // RectangleContainsScreenPoint.
        if (!Plane_Raycast(&plane, ray, enter))
            return false;
        // The hit is the point at distance enter along the ray: from (300, 200, -100) along +z
        // with enter 100 it is (300, 200, 0).
        worldPoint = Ray_GetPoint(&ray, enter);
        return true;
    }

    bool RectTransformUtility_ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector2& localPoint)
    {
        // Cleared first for the same reason as the world point: a miss leaves zeros.
        localPoint = Vector2{0.0f, 0.0f};
        Vector3 world{};
        if (!RectTransformUtility_ScreenPointToWorldPointInRectangle(rect, screenPoint, cam, world))
            return false;
        // The hit lies in the plane through the rect's position and across its z axis, so local z
        // is 0 but for rounding and can be dropped. The local coordinates count from the rect
        // transform's position, not from a corner.
        const Vector3 local = Transform_InverseTransformPoint(rect, world);
        localPoint = Vector2{local.x, local.y};
        return true;
    }

    namespace
    {
        // Returns a reference into the caller's vector, so the same helper reads and writes a
        // component. Axis 0 is x, 1 is y, and other values raise, which is why no return follows
        // the last line.
        float& Axis(Vector2& v, int32_t axis)
        {
            if (axis == 0)
                return v.x;
            if (axis == 1)
                return v.y;
            RaiseIndexOutOfRange("Invalid Vector2 index!");
        }

        // Each child that is exactly a RectTransform, the count read again before each one.
        template<class Flip>
        void ForEachRectChild(RectTransform* rect, Flip flip)
        {
            for (int32_t i = 0; i < Transform_get_childCount(rect); ++i)
            {
                Transform* child = Transform_GetChild(rect, i);
                // The null test has to come first, since the class is read from the child next.
                // The class must be equal, not derived, so a plain Transform is skipped along with
                // whatever lies under it.
                if (child != nullptr && managed::ObjectGetClass(child) == managed::ClassOf<RectTransform>() && Object_op_Inequality(child, nullptr))
                    flip(static_cast<RectTransform*>(child));
            }
        }
    }

    void RectTransformUtility_FlipLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive)
    {
        if (!Object_op_Inequality(rect, nullptr))
            return;
        // Children are flipped before their parent and with keepPositioning off, whatever the
        // caller asked for: only the rect the caller named can keep its place, while its children
        // are mirrored inside it. A bad axis raises in the first rect that reaches Axis, before a
        // setter has run, so the tree stays unchanged.
        if (recursive)
            ForEachRectChild(rect, [axis](RectTransform* child) { RectTransformUtility_FlipLayoutOnAxis(child, axis, false, true); });
        Vector2 pivot = RectTransform_get_pivot(rect);
        // Mirrors the pivot: 0.2 becomes 0.8 and 0.5 stays. A second flip brings the old value
        // back.
        Axis(pivot, axis) = 1.0f - Axis(pivot, axis);
        RectTransform_set_pivot(rect, pivot);
        // With keepPositioning only the pivot (and, when recursive, the children) has changed;
        // anchored position and anchors stay.
        if (keepPositioning)
            return;
        Vector2 position = RectTransform_get_anchoredPosition(rect);
        // The offset from the anchors changes its side: 30 becomes -30.
        Axis(position, axis) = -Axis(position, axis);
        RectTransform_set_anchoredPosition(rect, position);
        Vector2 anchorMin = RectTransform_get_anchorMin(rect);
        Vector2 anchorMax = RectTransform_get_anchorMax(rect);
        // Kept because the next line overwrites the minimum that the maximum still needs. Anchors
        // of 0.1 and 0.4 become 0.6 and 0.9; without the saved value the maximum would come out as
        // 1 - 0.6 = 0.4. Each end is made from the opposite one so that the minimum stays the
        // smaller.
        const float oldMin = Axis(anchorMin, axis);
        Axis(anchorMin, axis) = 1.0f - Axis(anchorMax, axis);
        Axis(anchorMax, axis) = 1.0f - oldMin;
        // The vectors changed so far are local copies; the rect takes the new anchors only through
        // these two setters.
        RectTransform_set_anchorMin(rect, anchorMin);
        RectTransform_set_anchorMax(rect, anchorMax);
    }

    Vector2 RectTransformUtility_GetTransposed(Vector2 v) { return Vector2{v.y, v.x}; }

    void RectTransformUtility_FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive)
    {
        if (!Object_op_Inequality(rect, nullptr))
            return;
        // As in FlipLayoutOnAxis, the children are always flipped in full, even when this rect
        // keeps its position.
        if (recursive)
            ForEachRectChild(rect, [](RectTransform* child) { RectTransformUtility_FlipLayoutAxes(child, false, true); });
        // Pivot and size are swapped even with keepPositioning, unlike the mirror flip, which
        // leaves the size alone: a size delta of (200, 50) becomes (50, 200).
        RectTransform_set_pivot(rect, RectTransformUtility_GetTransposed(RectTransform_get_pivot(rect)));
        RectTransform_set_sizeDelta(rect, RectTransformUtility_GetTransposed(RectTransform_get_sizeDelta(rect)));
        if (keepPositioning)
            return;
        RectTransform_set_anchoredPosition(rect, RectTransformUtility_GetTransposed(RectTransform_get_anchoredPosition(rect)));
        // Swapping x and y works within each anchor, so minimum and maximum don't mix and no old
        // value has to be saved as in the mirror flip.
        RectTransform_set_anchorMin(rect, RectTransformUtility_GetTransposed(RectTransform_get_anchorMin(rect)));
        RectTransform_set_anchorMax(rect, RectTransformUtility_GetTransposed(RectTransform_get_anchorMax(rect)));
    }

    // ---- UISystemProfilerApi -------------------------------------------------------------------------
    void UISystemProfilerApi_BeginSample(int32_t type)
    {
        // The nested enum's value is passed as its 32-bit number, although the string names the
        // enum type; EndSample does the same.
        static InternalCallSlot slot{"VeltoEngine.UISystemProfilerApi::BeginSample(VeltoEngine.UISystemProfilerApi/SampleType)"};
        CallInternal<void(int32_t)>(slot, type);
    }
    void UISystemProfilerApi_EndSample(int32_t type)
    {
        static InternalCallSlot slot{"VeltoEngine.UISystemProfilerApi::EndSample(VeltoEngine.UISystemProfilerApi/SampleType)"};
        CallInternal<void(int32_t)>(slot, type);
    }
    void UISystemProfilerApi_AddMarker(managed::String* name, Object* obj)
    {
        static InternalCallSlot slot{"VeltoEngine.UISystemProfilerApi::AddMarker(System.String,VeltoEngine.Object)"};
        CallInternal<void(managed::String*, managed::Object*)>(slot, name, obj);
    }

    namespace
    {
        void RectTransformUtility_cctor()
        {
            // Bound as the managed class's static constructor below, so the array is made when the
            // runtime runs that constructor, not at declaration.
            s_Corners = managed::ArrayNew(managed::ClassOf<Vector3>(), 4);
        }
    }
}

void DeclareCanvasRendererClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* object = GetCoreClass("System", "Object");
    // Declared ahead of CanvasGroup, which names this class as an interface it implements.
    auto filter = DeclareInterface(image, "VeltoEngine", "ICanvasRaycastFilter");
    g_RaycastFilterClass = filter.Get();
    // The parameter and return types repeat those of CanvasGroup_IsRaycastLocationValid; the two
    // have to be changed together.
    filter.AbstractMethod("IsRaycastLocationValid", {TypeRef{ClassOf<Vector2>()}, TypeRef{ClassOf<Camera>()}}, TypeRef{ClassOf<bool>()});

    auto group = DeclareClass<CanvasGroup>(image, "VeltoEngine", "CanvasGroup", ClassOf<Behaviour>(), kClassPublic | kClassSealed);
    group.Implements(g_RaycastFilterClass);
    group.InstanceMethod<&CanvasGroup_get_alpha>("get_alpha");
    group.InstanceMethod<&CanvasGroup_set_alpha>("set_alpha");
    group.InstanceMethod<&CanvasGroup_get_interactable>("get_interactable");
    group.InstanceMethod<&CanvasGroup_set_interactable>("set_interactable");
    group.InstanceMethod<&CanvasGroup_get_blocksRaycasts>("get_blocksRaycasts");
    group.InstanceMethod<&CanvasGroup_set_blocksRaycasts>("set_blocksRaycasts");
    group.InstanceMethod<&CanvasGroup_get_ignoreParentGroups>("get_ignoreParentGroups");
    // Has to be virtual and carry the interface method's name and parameters, as it is the group's
    // implementation of that abstract method.
    group.InstanceMethod<&CanvasGroup_IsRaycastLocationValid>("IsRaycastLocationValid", kMethodPublic | kMethodVirtual);

    // The open generic List`1, used below as the parameter type of the stream methods whose C++
    // parameters are plain objects.
    Class* list = GetCoreClass("System.Collections.Generic", "List`1");
    auto renderer = DeclareClass<CanvasRenderer>(image, "VeltoEngine", "CanvasRenderer", ClassOf<Component>(), kClassPublic | kClassSealed);
    renderer.InstanceMethod<&CanvasRenderer_SetColor>("SetColor");
    renderer.InstanceMethod<&CanvasRenderer_GetColor>("GetColor");
    renderer.InstanceMethod<&CanvasRenderer_EnableRectClipping>("EnableRectClipping");
    renderer.InstanceMethod<&CanvasRenderer_DisableRectClipping>("DisableRectClipping");
    renderer.InstanceMethod<&CanvasRenderer_set_hasPopInstruction>("set_hasPopInstruction");
    renderer.InstanceMethod<&CanvasRenderer_get_materialCount>("get_materialCount");
    renderer.InstanceMethod<&CanvasRenderer_set_materialCount>("set_materialCount");
    // Both overloads share the managed name, so the cast picks the C++ function by its third
    // parameter, an index here and a texture in the next line.
    renderer.InstanceMethod<static_cast<void (*)(CanvasRenderer*, Material*, int32_t)>(&CanvasRenderer_SetMaterial)>("SetMaterial");
    renderer.InstanceMethod<static_cast<void (*)(CanvasRenderer*, Material*, Texture*)>(&CanvasRenderer_SetMaterial)>("SetMaterial");
    renderer.InstanceMethod<&CanvasRenderer_set_popMaterialCount>("set_popMaterialCount");
    renderer.InstanceMethod<&CanvasRenderer_SetPopMaterial>("SetPopMaterial");
    renderer.InstanceMethod<&CanvasRenderer_SetTexture>("SetTexture");
    renderer.InstanceMethod<&CanvasRenderer_SetAlphaTexture>("SetAlphaTexture");
    renderer.InstanceMethod<&CanvasRenderer_SetMesh>("SetMesh");
    renderer.InstanceMethod<&CanvasRenderer_Clear>("Clear");
    renderer.InstanceMethod<&CanvasRenderer_get_cull>("get_cull");
    renderer.InstanceMethod<&CanvasRenderer_set_cull>("set_cull");
    renderer.InstanceMethod<&CanvasRenderer_get_absoluteDepth>("get_absoluteDepth");
    renderer.InstanceMethod<&CanvasRenderer_get_hasMoved>("get_hasMoved");
    {
        using Split10 = void (*)(MObject*, MObject*, MObject*, MObject*, MObject*, MObject*, MObject*, MObject*, MObject*, MObject*);
        using Split9 = void (*)(MObject*, MObject*, MObject*, MObject*, MObject*, MObject*, MObject*, MObject*, MObject*);
        // The casts tell the overloads with ten and nine lists apart, which the name alone can't
        // do.
        auto split10 = renderer.Method<static_cast<Split10>(&CanvasRenderer_SplitUIVertexStreams)>("SplitUIVertexStreams");
        auto split9 = renderer.Method<static_cast<Split9>(&CanvasRenderer_SplitUIVertexStreams)>("SplitUIVertexStreams");
        auto create = renderer.Method<&CanvasRenderer_CreateUIVertexStream>("CreateUIVertexStream");
        // Gives the parameters their managed list type, as the C++ types say only object.
        // Positions 0 to 9 exist in split10 and create, but split9 ends at 8, so the last round
        // leaves it out.
        for (int i = 0; i < 10; ++i)
        {
            split10.Param(i, list);
            create.Param(i, list);
            if (i < 9)
                split9.Param(i, list);
        }
    }

    // Sealed together with abstract is how the runtime's metadata expresses a static class: it can
    // be neither created nor derived from. The profiler class below is declared the same way.
    auto utility = DeclareDerivedClass(image, "VeltoEngine", "RectTransformUtility", object, kClassPublic | kClassSealed | kClassAbstract);
    // Binds the managed field to the C++ variable, so the array that the static constructor stores
    // is what managed code finds there.
    utility.StaticFieldOf("s_Corners", &s_Corners, ArrayOf(ClassOf<Vector3>()), kFieldPrivate);
    utility.Method<&RectTransformUtility_cctor>(".cctor", kMethodPrivate | kMethodStatic);
    utility.Method<&RectTransformUtility_RectangleContainsScreenPoint>("RectangleContainsScreenPoint");
    utility.Method<&RectTransformUtility_PixelAdjustPoint>("PixelAdjustPoint");
    utility.Method<&RectTransformUtility_PixelAdjustRect>("PixelAdjustRect");
    utility.Method<&RectTransformUtility_ScreenPointToRay>("ScreenPointToRay");
    utility.Method<&RectTransformUtility_ScreenPointToWorldPointInRectangle>("ScreenPointToWorldPointInRectangle");
    utility.Method<&RectTransformUtility_ScreenPointToLocalPointInRectangle>("ScreenPointToLocalPointInRectangle");
    utility.Method<&RectTransformUtility_FlipLayoutOnAxis>("FlipLayoutOnAxis");
    utility.Method<&RectTransformUtility_FlipLayoutAxes>("FlipLayoutAxes");
    utility.Method<&RectTransformUtility_GetTransposed>("GetTransposed");

    auto profiler = DeclareDerivedClass(image, "VeltoEngine", "UISystemProfilerApi", object, kClassPublic | kClassSealed | kClassAbstract);
    // The enum is nested in the profiler class, so that class has to be declared first and is
    // passed as the last argument.
    auto sampleType = DeclareEnum<SampleType>(image, "VeltoEngine", "SampleType", kClassPublic | kClassSealed, profiler.Get());
    sampleType.Constant("Layout", SampleType::Layout, sampleType.Get());
    sampleType.Constant("Render", SampleType::Render, sampleType.Get());
    // The C++ function takes an int32_t, so the enum is set here as the managed parameter type;
    // AddMarker needs no such step, as its string and object types already say what they are.
    profiler.Method<&UISystemProfilerApi_BeginSample>("BeginSample").Param(0, sampleType.Get());
    profiler.Method<&UISystemProfilerApi_EndSample>("EndSample").Param(0, sampleType.Get());
    profiler.Method<&UISystemProfilerApi_AddMarker>("AddMarker");
}
