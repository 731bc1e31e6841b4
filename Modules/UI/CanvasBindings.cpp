// The canvas module's internal calls: VeltoEngine.Canvas, CanvasGroup, CanvasRenderer, the UI vertex
// streams, RectTransformUtility and the UI profiler hooks, each registered under the full managed
// name of the method that calls it. The instance calls of Canvas, CanvasGroup and CanvasRenderer take
// the native object of their receiver (a null or destroyed one raises System.NullReferenceException);
// the rect-transform utilities take missing objects as null. Values travel by address. Also the UI
// module's static record in the module registry, whose three callbacks do nothing.
#include <cstdint>

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/CanvasRendering.h"
#include "Modules/UI/RectTransformUtility.h"
#include "Modules/UI/UIVertexStreams.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace
{
    // Booleans cross to managed code as int32_t, and this makes the result exactly 1 or 0. The
    // setters go the other way with value != 0, so 2 or -1 from the managed side counts as true
    // just like 1.
    int32_t Flag(bool value) { return value ? 1 : 0; }

    // ---- VeltoEngine.Canvas ------------------------------------------------------------------------
    UI::Canvas& CanvasSelf(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<UI::Canvas>(self); }

    // Returned without Flag because it is a number, not a yes or no. The conversion to int32_t is
    // implicit, so changing the native return type to a scoped enum would stop this line
    // compiling.
    int32_t Canvas_GetRenderMode(ScriptingObjectPtr self) { return CanvasSelf(self).GetRenderMode(); }
    int32_t Canvas_GetIsRootCanvas(ScriptingObjectPtr self) { return Flag(CanvasSelf(self).IsRootCanvas()); }
    // A native object cannot be handed to a script directly. GetOrCreateScriptingWrapper turns it
    // into its managed object and makes one when there is none yet, so even a plain read like this
    // may allocate on the managed side.
    ScriptingObjectPtr Canvas_GetWorldCamera(ScriptingObjectPtr self) { return GetOrCreateScriptingWrapper(CanvasSelf(self).GetWorldCamera()); }
    float Canvas_GetScaleFactor(ScriptingObjectPtr self) { return CanvasSelf(self).GetScaleFactor(); }
    // The factor goes on exactly as the script gave it, including zero, negative numbers and NaN;
    // this layer does no range handling for any of the float setters.
    void Canvas_SetScaleFactor(ScriptingObjectPtr self, float value) { CanvasSelf(self).SetScaleFactor(value); }
    float Canvas_GetReferencePixelsPerUnit(ScriptingObjectPtr self) { return CanvasSelf(self).GetReferencePixelsPerUnit(); }
    void Canvas_SetReferencePixelsPerUnit(ScriptingObjectPtr self, float value) { CanvasSelf(self).SetReferencePixelsPerUnit(value); }
    int32_t Canvas_GetPixelPerfect(ScriptingObjectPtr self) { return Flag(CanvasSelf(self).GetPixelPerfect()); }
    int32_t Canvas_GetRenderOrder(ScriptingObjectPtr self) { return CanvasSelf(self).GetRenderOrder(); }
    int32_t Canvas_GetOverrideSorting(ScriptingObjectPtr self) { return Flag(CanvasSelf(self).GetOverrideSorting()); }
    void Canvas_SetOverrideSorting(ScriptingObjectPtr self, int32_t value) { CanvasSelf(self).SetOverrideSorting(value != 0); }
    // A script may read back another number than it wrote, because the setter below keeps only 16
    // bits. Values from -32768 to 32767 pass unchanged, but 40000 (0x9C40) reaches the canvas as
    // 40000 - 65536 = -25536, and 65536 reaches it as 0.
    int32_t Canvas_GetSortingOrder(ScriptingObjectPtr self) { return CanvasSelf(self).GetSortingOrder(); }
    // The low 16 bits, read as a signed number.
    void Canvas_SetSortingOrder(ScriptingObjectPtr self, int32_t value) { CanvasSelf(self).SetSortingOrder(int16_t(uint16_t(uint32_t(value) & 0xFFFFu))); }
    int32_t Canvas_GetTargetDisplay(ScriptingObjectPtr self) { return CanvasSelf(self).GetTargetDisplay(); }
    int32_t Canvas_GetSortingLayerID(ScriptingObjectPtr self) { return CanvasSelf(self).GetSortingLayerID(); }
    // Unlike the sorting order, the layer ID is passed with all its 32 bits. It is an identifier,
    // so cutting it to 16 bits could make two different layers look the same.
    void Canvas_SetSortingLayerID(ScriptingObjectPtr self, int32_t value) { CanvasSelf(self).SetSortingLayerID(value); }
    ScriptingObjectPtr Canvas_GetRootCanvas(ScriptingObjectPtr self) { return GetOrCreateScriptingWrapper(CanvasSelf(self).GetRootCanvas()); }
    // This call and the next belong to the class and not to one canvas: they take no receiver, so
    // there is nothing to resolve and no null-receiver exception. Their managed declarations have
    // to be static to match the empty parameter list.
    ScriptingObjectPtr Canvas_GetDefaultCanvasMaterial() { return GetOrCreateScriptingWrapper(UI::GetDefaultCanvasMaterial()); }
    ScriptingObjectPtr Canvas_GetETC1SupportedCanvasMaterial() { return GetOrCreateScriptingWrapper(UI::GetETC1SupportedCanvasMaterial()); }

    // ---- VeltoEngine.CanvasGroup -------------------------------------------------------------------
    UI::CanvasGroup& GroupSelf(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<UI::CanvasGroup>(self); }

    float CanvasGroup_GetAlpha(ScriptingObjectPtr self) { return GroupSelf(self).GetAlpha(); }
    void CanvasGroup_SetAlpha(ScriptingObjectPtr self, float value) { GroupSelf(self).SetAlpha(value); }
    int32_t CanvasGroup_GetInteractable(ScriptingObjectPtr self) { return Flag(GroupSelf(self).GetInteractable()); }
    // The parameter is int32_t and not bool, so the comparison is what turns the managed value
    // into a C++ bool. The other on/off setters follow the same pattern.
    void CanvasGroup_SetInteractable(ScriptingObjectPtr self, int32_t value) { GroupSelf(self).SetInteractable(value != 0); }
    int32_t CanvasGroup_GetBlocksRaycasts(ScriptingObjectPtr self) { return Flag(GroupSelf(self).GetBlocksRaycasts()); }
    void CanvasGroup_SetBlocksRaycasts(ScriptingObjectPtr self, int32_t value) { GroupSelf(self).SetBlocksRaycasts(value != 0); }
    int32_t CanvasGroup_GetIgnoreParentGroups(ScriptingObjectPtr self) { return Flag(GroupSelf(self).GetIgnoreParentGroups()); }

    // ---- VeltoEngine.CanvasRenderer ----------------------------------------------------------------
    UI::CanvasRenderer& RendererSelf(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<UI::CanvasRenderer>(self); }

    // The colour arrives as the address of the caller's struct, and ValueIn reads it as a
    // ColorRGBAf. The managed struct must therefore have the same field order and size as the
    // native one. The wrappers here that take a void* are the ones registered below under
    // INTERNAL_CALL_ names.
    void CanvasRenderer_SetColor(ScriptingObjectPtr self, const void* color) { RendererSelf(self).SetColor(ValueIn<ColorRGBAf>(color)); }
    // The result is written into storage the caller provides, which is why the function returns
    // void. The receiver is resolved before the assignment happens, so when it raises, the
    // caller's colour keeps its old value.
    void CanvasRenderer_GetColor(ScriptingObjectPtr self, void* color) { ValueOut<ColorRGBAf>(color) = RendererSelf(self).GetColor(); }
    void CanvasRenderer_EnableRectClipping(ScriptingObjectPtr self, const void* rect) { RendererSelf(self).EnableRectClipping(ValueIn<Rectf>(rect)); }
    void CanvasRenderer_DisableRectClipping(ScriptingObjectPtr self) { RendererSelf(self).DisableRectClipping(); }
    void CanvasRenderer_SetHasPopInstruction(ScriptingObjectPtr self, int32_t value) { RendererSelf(self).SetHasPopInstruction(value != 0); }
    int32_t CanvasRenderer_GetMaterialCount(ScriptingObjectPtr self) { return RendererSelf(self).GetMaterialCount(); }
    // The count is handed on as given. A slot record has room for kCanvasMaxMaterials (8)
    // materials, so that is the most the batching draws for one renderer.
    void CanvasRenderer_SetMaterialCount(ScriptingObjectPtr self, int32_t count) { RendererSelf(self).SetMaterialCount(count); }
    void CanvasRenderer_SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index)
    {
        // The receiver gets a statement of its own, so a null or destroyed renderer raises before
        // the material argument is looked up. The other setters that take an object argument keep
        // the same order.
        UI::CanvasRenderer& renderer = RendererSelf(self);
        // A missing material does not raise, unlike a missing receiver: the lookup gives null, and
        // null is passed on with the index unchanged. Code in UI::CanvasRenderer::SetMaterial
        // therefore has to expect a null pointer.
        renderer.SetMaterial(ScriptingObjectGetCachedPtr<Material>(material), index);
    }
    void CanvasRenderer_SetPopMaterialCount(ScriptingObjectPtr self, int32_t count) { RendererSelf(self).SetPopMaterialCount(count); }
    void CanvasRenderer_SetPopMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material, int32_t index)
    {
        UI::CanvasRenderer& renderer = RendererSelf(self);
        // Pop materials go through their own setter and have their own count, so an index here
        // refers to the pop list and not to the list SetMaterial fills.
        renderer.SetPopMaterial(ScriptingObjectGetCachedPtr<Material>(material), index);
    }
    void CanvasRenderer_SetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
    {
        UI::CanvasRenderer& renderer = RendererSelf(self);
        // The lookup asks for the base type Texture and not for one concrete kind, so any texture
        // class derived from it can be passed. Null again stands for a missing object.
        renderer.SetTexture(ScriptingObjectGetCachedPtr<Texture>(texture));
    }
    void CanvasRenderer_SetAlphaTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
    {
        UI::CanvasRenderer& renderer = RendererSelf(self);
        renderer.SetAlphaTexture(ScriptingObjectGetCachedPtr<Texture>(texture));
    }
    void CanvasRenderer_SetMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
    {
        UI::CanvasRenderer& renderer = RendererSelf(self);
        renderer.SetMesh(ScriptingObjectGetCachedPtr<Mesh>(mesh));
    }
    void CanvasRenderer_Clear(ScriptingObjectPtr self) { RendererSelf(self).Clear(); }
    int32_t CanvasRenderer_GetCull(ScriptingObjectPtr self) { return Flag(RendererSelf(self).GetCull()); }
    void CanvasRenderer_SetCull(ScriptingObjectPtr self, int32_t value) { RendererSelf(self).SetCull(value != 0); }
    int32_t CanvasRenderer_GetAbsoluteDepth(ScriptingObjectPtr self) { return RendererSelf(self).GetAbsoluteDepth(); }
    int32_t CanvasRenderer_GetHasMoved(ScriptingObjectPtr self) { return Flag(RendererSelf(self).HasMoved()); }

    // ---- VeltoEngine.RectTransformUtility ----------------------------------------------------------
    int32_t RectTransformUtility_RectangleContainsScreenPoint(ScriptingObjectPtr rect, const void* point, ScriptingObjectPtr camera)
    {
        // The utilities have no receiver; the rectangle is an ordinary argument. A null rectangle
        // therefore reaches UI::RectTransformUtility as a null pointer instead of raising here,
        // and so does a null camera.
        return Flag(UI::RectTransformUtility::RectangleContainsScreenPoint(ScriptingObjectGetCachedPtr<RectTransform>(rect), ValueIn<Vector2f>(point),
                                                                           ScriptingObjectGetCachedPtr<Camera>(camera)));
    }
    void RectTransformUtility_PixelAdjustPoint(const void* point, ScriptingObjectPtr element, ScriptingObjectPtr canvas, void* out)
    {
        // The adjusted point is computed in full before it is stored, so point and out may be the
        // same address. The element is looked up as a plain Transform, whereas PixelAdjustRect
        // asks for a RectTransform.
        ValueOut<Vector2f>(out) = UI::RectTransformUtility::PixelAdjustPoint(ValueIn<Vector2f>(point), ScriptingObjectGetCachedPtr<Transform>(element),
                                                                             ScriptingObjectGetCachedPtr<UI::Canvas>(canvas));
    }
    void RectTransformUtility_PixelAdjustRect(ScriptingObjectPtr rect, ScriptingObjectPtr canvas, void* out)
    {
        // There is no input rectangle: the result is worked out from the two objects alone, and
        // out is only written, so its earlier contents do not matter.
        ValueOut<Rectf>(out) =
            UI::RectTransformUtility::PixelAdjustRect(ScriptingObjectGetCachedPtr<RectTransform>(rect), ScriptingObjectGetCachedPtr<UI::Canvas>(canvas));
    }

    // ---- VeltoEngine.UISystemProfilerApi: no profiler in this build --------------------------------
    void UISystemProfilerApi_BeginSample(int32_t) {}
    // The hooks stay registered although their bodies are empty, so a managed sample call finds a
    // function under its name and returns at once. Even the unnamed parameters have to keep
    // matching the managed signatures.
    void UISystemProfilerApi_EndSample(int32_t) {}
    void UISystemProfilerApi_AddMarker(ScriptingStringPtr, ScriptingObjectPtr) {}

    // One registration function a call, run from the export layer's list.
#define VELTO_CANVAS_CALL_AS(tag, name, function) \
    void Register_##tag() { RegisterInternalCallFunction(name, &function); } \
    InternalCallRegistration s_Register_##tag(&Register_##tag);
// Short form for functions whose name is a plain identifier: CanvasGroup_GetAlpha gives
// Register_CanvasGroup_GetAlpha and s_Register_CanvasGroup_GetAlpha. A qualified name such as
// UI::SplitUIVertexStreams cannot be pasted into an identifier, so those entries use
// VELTO_CANVAS_CALL_AS with a tag of their own. Tags must be unique in this namespace, so one
// function cannot be listed twice under the same tag.
#define VELTO_CANVAS_CALL(name, function) VELTO_CANVAS_CALL_AS(function, name, function)

    // Each entry defines a function and a static object that passes its address to the export
    // layer during static initialisation. The managed name is only a string, so the compiler
    // cannot notice a misspelling or a parameter list that differs from the managed declaration.
    // When a wrapper's signature changes, change the managed side with it. New entries must stand
    // above the #undef lines.
    VELTO_CANVAS_CALL("VeltoEngine.CanvasGroup::get_alpha", CanvasGroup_GetAlpha)
    VELTO_CANVAS_CALL("VeltoEngine.CanvasGroup::set_alpha", CanvasGroup_SetAlpha)
    VELTO_CANVAS_CALL("VeltoEngine.CanvasGroup::get_interactable", CanvasGroup_GetInteractable)
    VELTO_CANVAS_CALL("VeltoEngine.CanvasGroup::set_interactable", CanvasGroup_SetInteractable)
    VELTO_CANVAS_CALL("VeltoEngine.CanvasGroup::get_blocksRaycasts", CanvasGroup_GetBlocksRaycasts)
    VELTO_CANVAS_CALL("VeltoEngine.CanvasGroup::set_blocksRaycasts", CanvasGroup_SetBlocksRaycasts)
    VELTO_CANVAS_CALL("VeltoEngine.CanvasGroup::get_ignoreParentGroups", CanvasGroup_GetIgnoreParentGroups)
    VELTO_CANVAS_CALL("VeltoEngine.CanvasRenderer::INTERNAL_CALL_SetColor", CanvasRenderer_SetColor)
    VELTO_CANVAS_CALL("VeltoEngine.CanvasRenderer::INTERNAL_CALL_GetColor", CanvasRenderer_GetColor)
    VELTO_CANVAS_CALL("VeltoEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping", CanvasRenderer_EnableRectClipping)
    VELTO_CANVAS_CALL("VeltoEngine.CanvasRenderer::DisableRectClipping", CanvasRenderer_DisableRectClipping)
    VELTO_CANVAS_CALL("VeltoEngine.CanvasRenderer::set_hasPopInstruction", CanvasRenderer_SetHasPopInstruction)
    VELTO_CANVAS_CALL("VeltoEngine.CanvasRenderer::get_materialCount", CanvasRenderer_GetMaterialCount)
    VELTO_CANVAS_CALL("VeltoEngine.CanvasRenderer::set_materialCount", CanvasRenderer_SetMaterialCount)
    VELTO_CANVAS_CALL("VeltoEngine.CanvasRenderer::SetMaterial", CanvasRenderer_SetMaterial)
    VELTO_CANVAS_CALL("VeltoEngine.CanvasRenderer::set_popMaterialCount", CanvasRenderer_SetPopMaterialCount)
    VELTO_CANVAS_CALL("VeltoEngine.CanvasRenderer::SetPopMaterial", CanvasRenderer_SetPopMaterial)
    VELTO_CANVAS_CALL("VeltoEngine.CanvasRenderer::SetTexture", CanvasRenderer_SetTexture)
    VELTO_CANVAS_CALL("VeltoEngine.CanvasRenderer::SetAlphaTexture", CanvasRenderer_SetAlphaTexture)
    VELTO_CANVAS_CALL("VeltoEngine.CanvasRenderer::SetMesh", CanvasRenderer_SetMesh)
    VELTO_CANVAS_CALL("VeltoEngine.CanvasRenderer::Clear", CanvasRenderer_Clear)
    VELTO_CANVAS_CALL_AS(SplitUIVertexStreams, "VeltoEngine.CanvasRenderer::SplitUIVertexStreamsInternal", UI::SplitUIVertexStreams)
    VELTO_CANVAS_CALL_AS(SplitIndicesStreams, "VeltoEngine.CanvasRenderer::SplitIndicesStreamsInternal", UI::SplitIndicesStreams)
    VELTO_CANVAS_CALL_AS(CreateUIVertexStream, "VeltoEngine.CanvasRenderer::CreateUIVertexStreamInternal", UI::CreateUIVertexStream)
    VELTO_CANVAS_CALL("VeltoEngine.CanvasRenderer::get_cull", CanvasRenderer_GetCull)
    VELTO_CANVAS_CALL("VeltoEngine.CanvasRenderer::set_cull", CanvasRenderer_SetCull)
    VELTO_CANVAS_CALL("VeltoEngine.CanvasRenderer::get_absoluteDepth", CanvasRenderer_GetAbsoluteDepth)
    VELTO_CANVAS_CALL("VeltoEngine.CanvasRenderer::get_hasMoved", CanvasRenderer_GetHasMoved)
    VELTO_CANVAS_CALL("VeltoEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint", RectTransformUtility_RectangleContainsScreenPoint)
    VELTO_CANVAS_CALL("VeltoEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint", RectTransformUtility_PixelAdjustPoint)
    VELTO_CANVAS_CALL("VeltoEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustRect", RectTransformUtility_PixelAdjustRect)
    VELTO_CANVAS_CALL("VeltoEngine.Canvas::get_renderMode", Canvas_GetRenderMode)
    VELTO_CANVAS_CALL("VeltoEngine.Canvas::get_isRootCanvas", Canvas_GetIsRootCanvas)
    VELTO_CANVAS_CALL("VeltoEngine.Canvas::get_worldCamera", Canvas_GetWorldCamera)
    VELTO_CANVAS_CALL("VeltoEngine.Canvas::get_scaleFactor", Canvas_GetScaleFactor)
    VELTO_CANVAS_CALL("VeltoEngine.Canvas::set_scaleFactor", Canvas_SetScaleFactor)
    VELTO_CANVAS_CALL("VeltoEngine.Canvas::get_referencePixelsPerUnit", Canvas_GetReferencePixelsPerUnit)
    VELTO_CANVAS_CALL("VeltoEngine.Canvas::set_referencePixelsPerUnit", Canvas_SetReferencePixelsPerUnit)
    VELTO_CANVAS_CALL("VeltoEngine.Canvas::get_pixelPerfect", Canvas_GetPixelPerfect)
    VELTO_CANVAS_CALL("VeltoEngine.Canvas::get_renderOrder", Canvas_GetRenderOrder)
    VELTO_CANVAS_CALL("VeltoEngine.Canvas::get_overrideSorting", Canvas_GetOverrideSorting)
    VELTO_CANVAS_CALL("VeltoEngine.Canvas::set_overrideSorting", Canvas_SetOverrideSorting)
    VELTO_CANVAS_CALL("VeltoEngine.Canvas::get_sortingOrder", Canvas_GetSortingOrder)
    VELTO_CANVAS_CALL("VeltoEngine.Canvas::set_sortingOrder", Canvas_SetSortingOrder)
    VELTO_CANVAS_CALL("VeltoEngine.Canvas::get_targetDisplay", Canvas_GetTargetDisplay)
    VELTO_CANVAS_CALL("VeltoEngine.Canvas::get_sortingLayerID", Canvas_GetSortingLayerID)
    VELTO_CANVAS_CALL("VeltoEngine.Canvas::set_sortingLayerID", Canvas_SetSortingLayerID)
    VELTO_CANVAS_CALL("VeltoEngine.Canvas::get_rootCanvas", Canvas_GetRootCanvas)
    VELTO_CANVAS_CALL("VeltoEngine.Canvas::GetDefaultCanvasMaterial", Canvas_GetDefaultCanvasMaterial)
    VELTO_CANVAS_CALL("VeltoEngine.Canvas::GetETC1SupportedCanvasMaterial", Canvas_GetETC1SupportedCanvasMaterial)
    VELTO_CANVAS_CALL("VeltoEngine.UISystemProfilerApi::BeginSample", UISystemProfilerApi_BeginSample)
    VELTO_CANVAS_CALL("VeltoEngine.UISystemProfilerApi::EndSample", UISystemProfilerApi_EndSample)
    VELTO_CANVAS_CALL("VeltoEngine.UISystemProfilerApi::AddMarker", UISystemProfilerApi_AddMarker)
#undef VELTO_CANVAS_CALL
#undef VELTO_CANVAS_CALL_AS

    // ---- The UI module's static record -------------------------------------------------------------
    void UIModuleInitialize() {}
    void UIModuleSecondPhase() {}
    void UIModuleCleanup() {}
    // The three callbacks have the same type, so swapping two of them would still compile; take
    // care to keep each with its own phase once the bodies do real work.
    void RegisterUIModule()
    {
        // The registry is fetched inside the function and not kept in a static of this file, so
        // nothing here depends on the registry existing while this file's own statics are being
        // constructed.
        ModuleRegistry& registry = ModuleRegistry::Get();
        (void)registry.initialize.Register(&UIModuleInitialize);
        (void)registry.secondPhase.Register(&UIModuleSecondPhase);
        (void)registry.cleanup.Register(&UIModuleCleanup);
    }
    // A bare function call cannot stand at namespace scope, so a type with a constructor and one
    // static instance of it make the call instead. Nothing refers to the instance by name, as with
    // the s_Register_ objects above; if this file is linked from a static library, the linker must
    // be made to keep it.
    struct UIModuleRegistration
    {
        // This runs during static initialisation, whose order between source files is not fixed.
        // AddStaticModuleRegistration must therefore work before other files' statics are
        // constructed; it is given only a function address, which is valid at any time.
        UIModuleRegistration() { AddStaticModuleRegistration(&RegisterUIModule); }
    } s_UIModuleRegistration;
}
