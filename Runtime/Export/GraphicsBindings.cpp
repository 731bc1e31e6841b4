// The internal calls of VeltoEngine.GL, Graphics and the Renderer's materials and lightmap
// settings: immediate-mode begin and end, clear, the matrix stack and the orthographic load on the
// device, render targets from script render buffers, texture drawing, the renderer's material
// slots, enabling, sorting and lightmap values, the release of property blocks and the creation of
// render and volume textures.
#include <algorithm>

#include "Runtime/Camera/DeviceMatrixUtility.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Export/ExportServices.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ServiceRecord.h"

// Managed calls arrive here with script handles and plain values, which are turned into native
// objects and passed on. The GL calls go straight to the graphics device, while texture drawing,
// blits and texture creation go through function pointers in the ExportServices record; each
// pointer is tested first, and without it the call does nothing or, for Texture3D creation,
// returns 0. Structs cross by address and are read with ValueIn and written with ValueOut. The
// Renderer functions resolve their handle through RendererSelf, which throws when no native
// renderer is behind it. Register pairs the functions with their managed names, and the object at
// the end hands Register over.
VELTO_DEFINE_SERVICE_RECORD(ExportServices)

namespace graphics_bindings
{
    // ---- GL --------------------------------------------------------------------------------------
    // Immediate vertices carry every channel; the draw reads what the applied pass uses.
    constexpr uint32_t kAllImmediateChannels = 0xFFFFFFFFu;

    void Begin(int32_t mode)
    {
        // Left unset until GetGLBeginTopology accepts the mode. The draw below may read it only
        // because a refused mode raises and never gets that far.
        GfxPrimitiveType topology;
        if (!GetGLBeginTopology(mode, &topology))
            RaiseArgumentException("Invalid mode for GL.Begin: %i", mode);
        GetGfxDevice().ImmediateBegin(topology, kAllImmediateChannels);
    }
    void End() { GetGfxDevice().ImmediateEnd(); }
    // The two switches come as 32-bit integers and any non-zero value counts as true. The colour
    // is read through its address even when clearColor is 0, so the address has to be valid in
    // both cases.
    void Clear(int32_t clearDepth, int32_t clearColor, const void* color, float depth)
    {
        const ColorRGBAf& c = ValueIn<ColorRGBAf>(color);
        // The helper takes four plain floats in r, g, b, a order, so the channels are copied out
        // one by one and do not depend on how ColorRGBAf is laid out.
        const float rgba[4] = {c.r, c.g, c.b, c.a};
        GraphicsHelperClear(GetGfxDevice(), GetGLClearFlags(clearDepth != 0, clearColor != 0), rgba, depth, 0, nullptr);
    }
    void PushMatrix() { GLPushMatrix(GetGfxDevice()); }
    void PopMatrix() { GLPopMatrix(GetGfxDevice()); }
    // Loads the full-screen orthographic matrix and, in single-pass stereo, repeats it for both
    // eyes, since the per-eye matrices are set separately from the device's own.
    void LoadOrtho()
    {
        GfxDevice& device = GetGfxDevice();
        LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
        // This has to follow the load above: the loop reads the projection back from the device,
        // so running it earlier would give both eyes the previous projection.
        if (device.GetSinglePassStereoMode() != 0)
        {
            for (int eye = 0; eye < 2; ++eye)
            {
                // Both eyes get the same projection in slot 0 and identity in slots 1 and 4, so
                // nothing shifts one eye's image against the other.
                device.SetStereoMatrix(eye, 0, device.GetProjectionMatrix());
                device.SetStereoMatrix(eye, 1, Matrix4x4f::identity);
                device.SetStereoMatrix(eye, 4, Matrix4x4f::identity);
            }
        }
    }

    // ---- Graphics: render targets from script render buffers ----------------------------------------
    // The managed RenderBuffer: the render texture's instance id (0 for the screen) and its surface.
    struct ScriptRenderBuffer
    {
        // The order and types of these fields must match the managed struct, because arrays of it
        // are read in place. With 8-byte pointers the id takes bytes 0 to 3, four bytes of padding
        // follow, and the surface starts at byte 8, which makes 16 bytes per element.
        int32_t renderTextureInstanceID;
        RenderSurfaceBase* surface;
    };

    // An action value of 0 means load or store here, so a memoryless surface passes only when both
    // actions are non-zero. For example, loadAction 2 with storeAction 0 is refused, and
    // loadAction 2 with storeAction 1 is accepted. A surface without the memoryless flag passes
    // whatever its actions are.
    bool IsMemorylessWithLoadOrStore(const RenderSurfaceBase& surface)
    {
        return (surface.flags & kSurfaceMemoryless) != 0 && (surface.loadAction == 0 || surface.storeAction == 0);
    }

    // Checks everything before it touches the device, so a refused call leaves the current targets
    // bound. Wrong arguments raise an exception, while a memoryless conflict only logs an error
    // and returns. The order of the checks matters: the surfaces are dereferenced by the screen
    // and memoryless tests, so the null tests must come first.
    void SetMRTSimple(ScriptingArrayPtr colorBuffers, const void* depthBuffer, int32_t mipLevel, int32_t face, int32_t depthSlice)
    {
        // A null array counts as length 0, so null and empty arrays end in the same exception.
        const size_t length = colorBuffers != nullptr ? ScriptingArrayLengthOrZero(colorBuffers) : 0;
        if (length == 0)
            RaiseArgumentException("Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.");
        // A null address and a buffer without a surface are both refused below. A depth buffer is
        // therefore required even when a script only wants to draw colour.
        const ScriptRenderBuffer* depth = depthBuffer != nullptr ? &ValueIn<ScriptRenderBuffer>(depthBuffer) : nullptr;
        if (depth == nullptr || depth->surface == nullptr)
            RaiseArgumentException("Graphics.SetRenderTarget called with bad depth RenderBuffer.");
        // Buffers past the device limit are dropped without a message. They are not checked
        // either, so a bad entry beyond kMaxColorRenderTargets raises nothing.
        const int count = int(std::min<size_t>(length, kMaxColorRenderTargets));
        // Points into the managed array itself, without a copy. Elements are found by the native
        // struct size, so with 16-byte elements colors[2] is read 32 bytes after the first.
        const ScriptRenderBuffer* colors = static_cast<const ScriptRenderBuffer*>(ScriptingArrayElementAddress(colorBuffers, 0, sizeof(ScriptRenderBuffer)));
        for (int i = 0; i < count; ++i)
            if (colors[i].surface == nullptr)
                RaiseArgumentException("Graphics.SetRenderTarget called with bad color RenderBuffer.");
        // The first buffer decides which kind the rest must be. With one buffer the loop below has
        // nothing to compare, and the value only serves the depth checks.
        const bool colorFromScreen = colors[0].surface->isBackBuffer != 0;
        for (int i = 1; i < count; ++i)
            if ((colors[i].surface->isBackBuffer != 0) != colorFromScreen)
                RaiseArgumentException("Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and from-Screen RenderBuffers.");
        // Colour and depth must both come from the screen or both from render textures. The two
        // mixed cases are tested apart so that each message can say which side came from where.
        const bool depthFromScreen = depth->surface->isBackBuffer != 0;
        if (colorFromScreen && !depthFromScreen)
            RaiseArgumentException("Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from RenderTexture");
        if (!colorFromScreen && depthFromScreen)
            RaiseArgumentException("Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from RenderTexture");

        // Memoryless surfaces keep nothing between passes: they can neither load nor store.
        for (int i = 0; i < count; ++i)
        {
            if (IsMemorylessWithLoadOrStore(*colors[i].surface))
            {
                // The index is the position in the script's array, and only the first offending
                // buffer is reported.
                ErrorStringFormat("Memoryless color RenderBuffer with index %d can't be used with load/store action.", i);
                return;
            }
        }
        if (IsMemorylessWithLoadOrStore(*depth->surface))
        {
            ErrorString("Memoryless depth RenderBuffer can't be used with load/store action.");
            return;
        }

        // Cleared to null, so the slots from count upwards hold no surface when the whole array is
        // passed on.
        RenderSurfaceBase* surfaces[kMaxColorRenderTargets] = {};
        ScriptRenderTargets targets;
        for (int i = 0; i < count; ++i)
        {
            surfaces[i] = colors[i].surface;
            targets.colorTextures[i] = colors[i].renderTextureInstanceID;
        }
        // The ids travel beside the surfaces: the setup describes the native surfaces, while
        // targets also tells the service which render textures they belong to, with 0 for the
        // screen.
        targets.depthTexture = depth->renderTextureInstanceID;
        const RenderTargetSetup setup = TakeRenderTargetSetupFromSurfaces(count, surfaces, depth->surface, mipLevel, face, depthSlice, 0);
        // The setup lives on this stack frame, so the pointer is good only until this function
        // returns. A service that needs it for longer has to copy it.
        targets.setup = &setup;
        // The service takes precedence and receives ids and setup together. Without it the setup
        // goes directly to the device, which has no use for the ids, and with neither of them
        // nothing is bound.
        if (void (*activate)(const ScriptRenderTargets&) = GetExportServices().setScriptRenderTargets)
            activate(targets);
        else if (IsGfxDeviceCreated())
            GetGfxDevice().SetRenderTargets(setup);
    }

    // ---- Graphics: texture drawing ---------------------------------------------------------------
    // The managed Internal_DrawTextureArguments, field for field.
    struct DrawTextureArguments
    {
        // Field order and sizes must stay equal to the managed struct, since DrawTexture reads the
        // script's memory through this type. With 8-byte pointers the rectangles fill bytes 0 to
        // 31, the borders 32 to 47, the colour 48 to 51, the widths and radii 52 to 83 and the
        // pass 84 to 87, so texture falls on byte 88 without padding and material on 96.
        float screenRect[4];
        float sourceRect[4];
        int32_t leftBorder, rightBorder, topBorder, bottomBorder;
        uint8_t color[4];
        float borderWidths[4];
        float cornerRadii[4];
        int32_t pass;
        ScriptingObjectPtr texture;
        ScriptingObjectPtr material;
    };

    // Copies the script's arguments into the native draw description and passes it to the GUI
    // drawing service. Null arguments or an absent service make it a quiet no-op.
    void DrawTexture(const void* arguments)
    {
        void (*draw)(const ScriptTextureDraw&) = GetExportServices().drawGUITexture;
        if (arguments == nullptr || draw == nullptr)
            return;
        const DrawTextureArguments& in = ValueIn<DrawTextureArguments>(arguments);
        ScriptTextureDraw out;
        std::copy(std::begin(in.screenRect), std::end(in.screenRect), out.screenRect);
        std::copy(std::begin(in.sourceRect), std::end(in.sourceRect), out.sourceRect);
        // The order left, right, top, bottom is fixed by these four indices; the service sees only
        // positions in the array, not names.
        out.borders[0] = in.leftBorder;
        out.borders[1] = in.rightBorder;
        out.borders[2] = in.topBorder;
        out.borders[3] = in.bottomBorder;
        std::copy(std::begin(in.color), std::end(in.color), out.color);
        std::copy(std::begin(in.borderWidths), std::end(in.borderWidths), out.borderWidths);
        std::copy(std::begin(in.cornerRadii), std::end(in.cornerRadii), out.cornerRadii);
        out.pass = in.pass;
        // Managed handles are replaced by native pointers here. Either may come out null, which is
        // passed on for the service to handle.
        out.texture = ScriptingObjectGetCachedPtr(in.texture);
        out.material = ScriptingObjectGetCachedPtr(in.material);
        draw(out);
    }

    // ---- Graphics: blits -------------------------------------------------------------------------
    void Blit(ScriptingObjectPtr source, ScriptingObjectPtr destination)
    {
        // Source and destination are passed as they resolve, null included, and no exception is
        // raised here.
        if (void (*blit)(Object*, Object*) = GetExportServices().blitTexture)
            blit(ScriptingObjectGetCachedPtr(source), ScriptingObjectGetCachedPtr(destination));
    }

    void BlitMaterial(ScriptingObjectPtr source, ScriptingObjectPtr destination, ScriptingObjectPtr material, int32_t pass, int32_t setRenderTarget)
    {
        Object* nativeMaterial = ScriptingObjectGetCachedPtr(material);
        // The material is passed on by reference, so it must exist; a handle without a native
        // object is refused even when no blit service is set. Source and destination may be null.
        if (nativeMaterial == nullptr)
            RaiseArgumentNullException("mat");
        Object* nativeSource = ScriptingObjectGetCachedPtr(source);
        // The type is tested before the cast because the handle can resolve to any Object, and
        // GetDimension belongs to Texture. A texture of dimension 5 makes the last argument of the
        // blit -1; every other source, null included, gives 0.
        const bool arraySource = nativeSource != nullptr && nativeSource->Is(TYPEOF(Texture)) && static_cast<Texture*>(nativeSource)->GetDimension() == 5;
        if (void (*blit)(Object*, Object*, Object&, int32_t, bool, int32_t) = GetExportServices().blitTextureWithMaterial)
            blit(nativeSource, ScriptingObjectGetCachedPtr(destination), *nativeMaterial, pass, setRenderTarget != 0, arraySource ? -1 : 0);
    }

    // ---- MaterialPropertyBlock, RenderTexture, Texture3D -----------------------------------------
    // The managed block's native sheet: the last reference frees it with its own label.
    void DestroyPropertyBlock(void* block)
    {
        // Gives up one reference, so a sheet that something else still holds outlives the managed
        // block. A null block is ignored.
        if (block != nullptr)
            static_cast<ShaderPropertySheet*>(block)->Release();
    }

    void CreateRenderTexture(ScriptingObjectPtr managedObject)
    {
        Object* (*create)() = GetExportServices().newScriptRenderTexture;
        Object* texture = create != nullptr ? create() : nullptr;
        // Nothing reports the failure to the script: the managed object simply stays without a
        // native texture.
        if (texture == nullptr)
            return;
        // The wrapper is connected before the awake call, so the texture already has its managed
        // object while it wakes. Without a managed object the texture is still created and woken.
        if (managedObject != nullptr)
            (void)ConnectScriptingWrapper(managedObject, *texture);
        texture->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    }

    // Follows the same steps as CreateRenderTexture, in the same order, but returns 1 or 0 so that
    // the managed side can tell whether a native texture was made.
    int32_t CreateTexture3D(ScriptingObjectPtr managedObject, int32_t width, int32_t height, int32_t depth, int32_t format, int32_t mipChain)
    {
        Object* (*create)(int32_t, int32_t, int32_t, int32_t, bool) = GetExportServices().newTexture3D;
        Object* texture = create != nullptr ? create(width, height, depth, format, mipChain != 0) : nullptr;
        if (texture == nullptr)
            return 0;
        if (managedObject != nullptr)
            (void)ConnectScriptingWrapper(managedObject, *texture);
        texture->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return 1;
    }

    void ApplyTexture3D(ScriptingObjectPtr self, int32_t updateMipmaps, int32_t makeNoLongerReadable)
    {
        // Resolved before the service is looked up, so a destroyed texture throws even when there
        // is no service to apply it.
        Object& texture = ScriptingObjectToNativeOrThrow(self);
        if (void (*apply)(Object&, bool, bool) = GetExportServices().applyTexture3D)
            apply(texture, updateMipmaps != 0, makeNoLongerReadable != 0);
    }

    // ---- Renderer --------------------------------------------------------------------------------
    Renderer& RendererSelf(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<Renderer>(self); }

    // Finds the element type for material arrays. The plain object class stands in when the
    // Material class is not found, so scripts still get an array; null comes back only when that
    // class is missing too.
    ScriptingClassPtr MaterialElementClass()
    {
        if (ScriptingClassPtr material = FindModuleClass("Material", "Core"))
            return material;
        const CoreScriptingClasses* classes = GetCoreScriptingClasses();
        return classes != nullptr ? classes->object : nullptr;
    }

    // A managed array of the materials of every slot, instantiated for this renderer when asked.
    ScriptingArrayPtr MaterialArray(Renderer& renderer, bool instantiate)
    {
        ScriptingClassPtr elementClass = MaterialElementClass();
        if (elementClass == nullptr)
            return nullptr;
        const int count = renderer.GetMaterialCount();
        // Elements are references, hence the pointer size. A renderer without slots gives an array
        // of length 0, not null; null means that no element class was found.
        ScriptingArrayPtr array = ScriptingArrayNew(elementClass, sizeof(ScriptingObjectPtr), size_t(count));
        for (int i = 0; i < count; ++i)
        {
            // GetMaterialInstance gives the renderer its own material for the slot, while
            // GetMaterial reports the assigned one unchanged. Reading the shared array therefore
            // leaves the renderer as it was.
            const int32_t id = instantiate ? renderer.GetMaterialInstance(i) : renderer.GetMaterial(i);
            ScriptingArraySetRef(array, size_t(i), GetScriptingWrapperForInstanceID(id));
        }
        return array;
    }

    ScriptingObjectPtr GetMaterial(ScriptingObjectPtr self) { return GetScriptingWrapperForInstanceID(RendererSelf(self).GetMaterialInstance(0)); }
    ScriptingObjectPtr GetSharedMaterial(ScriptingObjectPtr self)
    {
        Renderer& renderer = RendererSelf(self);
        // Slot 0 is read only if it exists; a renderer without material slots gives null.
        return renderer.GetMaterialCount() > 0 ? GetScriptingWrapperForInstanceID(renderer.GetMaterial(0)) : nullptr;
    }
    ScriptingArrayPtr GetMaterialArray(ScriptingObjectPtr self) { return MaterialArray(RendererSelf(self), true); }
    ScriptingArrayPtr GetSharedMaterialArray(ScriptingObjectPtr self) { return MaterialArray(RendererSelf(self), false); }

    void SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
    {
        Renderer& renderer = RendererSelf(self);
        Object* native = ScriptingObjectGetCachedPtr(material);
        // Makes sure slot 0 exists before it is written and never removes slots: a count of 0
        // becomes 1, and a count of 3 stays 3 with slots 1 and 2 untouched.
        renderer.SetMaterialCount(std::max(1, renderer.GetMaterialCount()));
        // A null or destroyed material is stored as id 0, which empties the slot.
        renderer.SetMaterial(0, native != nullptr ? native->GetInstanceID() : 0);
    }
    void SetMaterialArray(ScriptingObjectPtr self, ScriptingArrayPtr materials)
    {
        Renderer& renderer = RendererSelf(self);
        // Only a null array is refused. An empty one is valid and leaves the renderer with no
        // material slots.
        if (materials == nullptr)
            RaiseArgumentNullException("m");
        const size_t count = ScriptingArrayLengthOrZero(materials);
        // The slot count follows the array in both directions and is set before the loop, so each
        // index written below exists. Going from three materials to an array of two drops the last
        // slot.
        renderer.SetMaterialCount(int(count));
        for (size_t i = 0; i < count; ++i)
        {
            Object* native = ScriptingObjectGetCachedPtr(ScriptingArrayGetRef(materials, i));
            renderer.SetMaterial(int(i), native != nullptr ? native->GetInstanceID() : 0);
        }
    }
    // The world bounds (centre, extents) of the renderer, brought up to date first.
    void GetBounds(ScriptingObjectPtr self, void* result) { ValueOut<AABB>(result) = RendererSelf(self).GetWorldBounds(); }
    void SetStaticLightmapST(ScriptingObjectPtr self, const void* value)
    {
        Renderer& renderer = RendererSelf(self);
        // A warning only: the value is stored below in either case, and reading it back returns
        // what the script set.
        if (renderer.GetRendererData().staticBatchSubMeshCount != 0)
            WarningStringFormat("The renderer %s is a part of a static batch. Setting the lightmap scale and offset will not affect the rendering. The scale and "
                                "offset is already burnt into the lightmapping UVs in the static batch.",
                                renderer.GetName());
        // Slot 0 is the static lightmap, the same slot that lightmap type 0 selects in the other
        // lightmap functions.
        renderer.SetLightmapST(0, ValueIn<Vector4f>(value));
    }

    int32_t GetEnabled(ScriptingObjectPtr self) { return RendererSelf(self).GetEnabled() ? 1 : 0; }
    // Registers the renderer for drawing or takes it out.
    void SetEnabled(ScriptingObjectPtr self, int32_t value) { RendererSelf(self).SetEnabled(value != 0); }
    int32_t GetSortingLayerID(ScriptingObjectPtr self) { return int32_t(RendererSelf(self).GetSortingLayerID()); }
    // The stored 16-bit order, widened with its sign.
    int32_t GetSortingOrder(ScriptingObjectPtr self) { return int32_t(RendererSelf(self).GetSortingOrder()); }
    // The world-to-local matrix of the renderer's game object's transform; identity for a renderer
    // on no game object.
    void GetWorldToLocalMatrix(ScriptingObjectPtr self, void* result)
    {
        GameObject* go = RendererSelf(self).GetGameObjectPtr();
        // Both steps may come up empty, a renderer without a game object or a game object without
        // a transform, and both end in the identity matrix, so the result is always written.
        Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
        ValueOut<Matrix4x4f>(result) = transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::identity;
    }

    // Lightmap slots: 0 the static lightmap, any other type the realtime one.
    int32_t GetLightmapIndex(ScriptingObjectPtr self, int32_t lightmapType) { return GetLightmapIndexInt(RendererSelf(self), lightmapType == 0 ? 0 : 1); }
    // -1 and 0 to 65535 are stored; any other value stores none and logs.
    void SetLightmapIndex(ScriptingObjectPtr self, int32_t index, int32_t lightmapType)
    {
        constexpr int32_t kLightmapIndexLimit = 65535;
        Renderer& renderer = RendererSelf(self);
        if (index < -1)
            ErrorStringFormat("Lightmap index must be less than %d", kLightmapIndexLimit);
        renderer.SetLightmapIndex(index, lightmapType == 0 ? 0 : 1);
    }
    // Copies the stored scale and offset for type 0 from the static lightmap and for any other
    // type from the realtime one.
    void GetLightmapST(ScriptingObjectPtr self, int32_t lightmapType, void* result)
    {
        const BaseRendererData& data = RendererSelf(self).GetRendererData();
        ValueOut<Vector4f>(result) = lightmapType == 0 ? data.lightmapScaleOffset : data.realtimeLightmapScaleOffset;
    }

    void Register()
    {
        // Each string has to match the managed declaration exactly, and the function's parameters
        // must match it in order and size, since nothing here checks one against the other. Names
        // ending in _Injected belong to functions that take or return a struct by address.
        RegisterInternalCallFunction("VeltoEngine.GL::Begin", &Begin);
        RegisterInternalCallFunction("VeltoEngine.GL::End", &End);
        RegisterInternalCallFunction("VeltoEngine.GL::GLClear_Injected", &Clear);
        RegisterInternalCallFunction("VeltoEngine.GL::PushMatrix", &PushMatrix);
        RegisterInternalCallFunction("VeltoEngine.GL::PopMatrix", &PopMatrix);
        RegisterInternalCallFunction("VeltoEngine.GL::LoadOrtho", &LoadOrtho);
        RegisterInternalCallFunction("VeltoEngine.Graphics::Internal_SetMRTSimple", &SetMRTSimple);
        RegisterInternalCallFunction("VeltoEngine.Graphics::Internal_DrawTexture", &DrawTexture);
        RegisterInternalCallFunction("VeltoEngine.Graphics::Blit2", &Blit);
        RegisterInternalCallFunction("VeltoEngine.Graphics::Internal_BlitMaterial", &BlitMaterial);
        RegisterInternalCallFunction("VeltoEngine.MaterialPropertyBlock::DestroyImpl", &DestroyPropertyBlock);
        RegisterInternalCallFunction("VeltoEngine.RenderTexture::Internal_Create", &CreateRenderTexture);
        RegisterInternalCallFunction("VeltoEngine.Texture3D::Internal_CreateImpl", &CreateTexture3D);
        RegisterInternalCallFunction("VeltoEngine.Texture3D::ApplyImpl", &ApplyTexture3D);
        RegisterInternalCallFunction("VeltoEngine.Renderer::GetMaterial", &GetMaterial);
        RegisterInternalCallFunction("VeltoEngine.Renderer::GetSharedMaterial", &GetSharedMaterial);
        RegisterInternalCallFunction("VeltoEngine.Renderer::GetMaterialArray", &GetMaterialArray);
        RegisterInternalCallFunction("VeltoEngine.Renderer::GetSharedMaterialArray", &GetSharedMaterialArray);
        RegisterInternalCallFunction("VeltoEngine.Renderer::SetMaterial", &SetMaterial);
        RegisterInternalCallFunction("VeltoEngine.Renderer::SetMaterialArray", &SetMaterialArray);
        RegisterInternalCallFunction("VeltoEngine.Renderer::SetStaticLightmapST_Injected", &SetStaticLightmapST);
        RegisterInternalCallFunction("VeltoEngine.Renderer::get_bounds_Injected", &GetBounds);
        RegisterInternalCallFunction("VeltoEngine.Renderer::get_enabled", &GetEnabled);
        RegisterInternalCallFunction("VeltoEngine.Renderer::set_enabled", &SetEnabled);
        RegisterInternalCallFunction("VeltoEngine.Renderer::get_sortingLayerID", &GetSortingLayerID);
        RegisterInternalCallFunction("VeltoEngine.Renderer::get_sortingOrder", &GetSortingOrder);
        RegisterInternalCallFunction("VeltoEngine.Renderer::get_worldToLocalMatrix_Injected", &GetWorldToLocalMatrix);
        RegisterInternalCallFunction("VeltoEngine.Renderer::GetLightmapIndex", &GetLightmapIndex);
        RegisterInternalCallFunction("VeltoEngine.Renderer::SetLightmapIndex", &SetLightmapIndex);
        RegisterInternalCallFunction("VeltoEngine.Renderer::GetLightmapST_Injected", &GetLightmapST);
    }

    // Constructed during static initialization, which is how Register becomes known without a
    // direct call to it. If this object were removed, the code would still compile, but none of
    // these managed methods would be bound.
    const InternalCallRegistration registration(&Register);
}
