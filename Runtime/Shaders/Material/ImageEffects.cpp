/*
 * Draws textures into render targets with a full-screen quad and runs a camera's image-effect
 * callbacks as a chain. The blits narrow down in steps: BlitTexture picks a built-in material,
 * BlitTextureWithMaterial settles the state keys and the main-texture flag, and
 * BlitWithMaterialPasses binds the target, fills a property sheet and draws. DoRenderImageFilters
 * hands each effect the previous result and a pooled temporary to write, and gives a temporary
 * back once it has been read. The opaque and final entry points feed it the camera stack's
 * targets. Built-in materials and property ids are cached in static storage shared by all blits.
 */
#include "Runtime/Shaders/Material/ImageEffects.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/DeviceMatrixUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/MaterialsServices.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    // Indexed by the header's blit constants, so the order matters: kBlitCopyDepth is 2 and picks
    // "Hidden/BlitCopyDepth", kBlitConvertTexture is 3 and picks "Hidden/ConvertTexture". A name
    // inserted earlier would shift both.
    const char* const kBlitShaderNames[kBlitMaterialCount] = {
        "Hidden/BlitCopy",         "Hidden/VR/BlitTexArraySlice", "Hidden/BlitCopyDepth",         "Hidden/ConvertTexture",
        "Hidden/BlitToDepth",      "Hidden/BlitToDepth_MSAA",     "Hidden/VR/BlitTexArraySliceToDepth", "Hidden/VR/BlitTexArraySliceToDepth_MSAA",
    };
    PPtr<Material> s_BlitMaterials[kBlitMaterialCount];

    Camera* CurrentCamera()
    {
        RenderManager* manager = GetRenderManager();
        return manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    }

    RenderTexture* AsRenderTexture(Texture* texture) { return texture != nullptr ? dynamic_engine_cast<RenderTexture>(texture) : nullptr; }

    // Colour formats 1 and 3 count as depth. A null texture or one that is not a render texture
    // answers false, so BlitTexture uses the colour copy shader for it.
    bool IsDepthRenderTexture(Texture* texture)
    {
        const RenderTexture* renderTexture = AsRenderTexture(texture);
        return renderTexture != nullptr && (renderTexture->GetColorFormat() == 1 || renderTexture->GetColorFormat() == 3);
    }

    // 3D, 2D-array and cube-array destinations take the slice; the others bind slice 0.
    int SliceForDestination(const RenderTexture* destination, int slice)
    {
        if (destination == nullptr)
            return 0;
        const int dimension = destination->GetDimension();
        return dimension == 3 || dimension == 5 || dimension == 6 ? slice : 0;
    }

    // Binds the destination when the flag asks for it, but also without the flag when the active
    // target is multisampled or a random-write target is bound. Leaving out kBlitSetRenderTarget
    // therefore keeps the present target only when neither of these holds.
    void SetBlitRenderTarget(RenderTexture* destination, int slice, int flags, int face)
    {
        GfxDevice* device = GetFrontGfxDevicePointer();
        RenderTexture* active = RenderTexture::GetActive(0);
        const bool multisampled = active != nullptr && active->GetAntiAliasing() > 1;
        const bool randomWrite = device != nullptr && device->HasActiveRandomWriteTarget();
        if ((flags & kBlitSetRenderTarget) == 0 && !multisampled && !randomWrite)
            return;
        // The multisample bit depends on the target being left, not on the destination. The
        // keep-viewport bit matters to DoRenderImageFilters, which sets the viewport before its
        // blit binds the target.
        const uint32_t bindFlags = (multisampled ? kTargetResolveStaying : 0u) | ((flags & kBlitKeepViewport) != 0 ? kTargetKeepViewport : 0u);
        (void)RenderTexture::SetActive(destination, 0, face, SliceForDestination(destination, slice), bindFlags);
    }

    int32_t PropertyID(const char* name) { return ShaderPropertyNameToID(name); }

    // The ids every blit sets, looked up once for each start-up of the property names rather than
    // by name in every blit.
    struct BlitPropertyIDs
    {
        // The generation of property names the ids below belong to; 0 means none have been looked
        // up yet.
        uint32_t generation = 0;
        int32_t mainTex = -1;
        int32_t mainTexST = -1;
        int32_t depthST[4] = {-1, -1, -1, -1};
    };

    const BlitPropertyIDs& GetBlitPropertyIDs()
    {
        static BlitPropertyIDs s_IDs;
        const uint32_t generation = GetShaderPropertyNameGeneration();
        // The ids are reused while the generation stays the same. A current generation of 0 equals
        // the field's starting value, so it is tested separately: otherwise the first call would
        // answer the -1 placeholders as if they were real ids.
        if (s_IDs.generation != generation || generation == 0)
        {
            s_IDs.mainTex = PropertyID("_MainTex");
            s_IDs.mainTexST = PropertyID("_MainTex_ST");
            const char* const depth[4] = {"_CameraDepthTexture_ST", "_CameraDepthNormalsTexture_ST", "_LastCameraDepthTexture_ST",
                                          "_LastCameraDepthNormalsTexture_ST"};
            for (int i = 0; i < 4; ++i)
                s_IDs.depthST[i] = PropertyID(depth[i]);
            s_IDs.generation = generation;
        }
        return s_IDs;
    }

    // An installed service decides the format. Failing that the device's defaults are used, and
    // without a device the fixed codes 2 for HDR and 0 otherwise; 2 is a code IsHDRFormat accepts.
    int CameraTargetColorFormat(bool hdr)
    {
        if (int (*format)(bool) = GetMaterialsServices().getCameraTargetColorFormat)
            return format(hdr);
        GfxDevice* device = GetFrontGfxDevicePointer();
        if (device == nullptr)
            return hdr ? 2 : 0;
        return hdr ? device->GetDefaultHDRRenderTextureFormat() : device->GetDefaultRenderTextureFormat();
    }

    // Without the service the answer is false, so an empty list is then copied without the
    // viewport limit and RenderImageFiltersFinal answers the stack's current target.
    bool IsLastCameraOfStack()
    {
        bool (*last)() = GetMaterialsServices().isLastCameraOfStack;
        return last != nullptr && last();
    }

    // Codes 2, 11 to 15 and 22 are HDR, while 10 and 16, for example, are not. The answer for the
    // source decides whether the effect chain starts with HDR temporaries.
    bool IsHDRFormat(int format) { return format == 2 || (format >= 11 && format <= 15) || format == 22; }

    bool IsArrayTexture(const RenderTexture* texture) { return texture != nullptr && texture->GetDimension() == 5; }

    RenderTexture* FinishTemporary(RenderTexture* texture)
    {
        if (texture == nullptr)
            return nullptr;
        // Set at every hand-out, because a pooled texture may have served other code that left a
        // different sign or name on it.
        texture->SetVerticalTexelSizeSign(true);
        texture->SetName("ImageEffects Temp");
        return texture;
    }

    // A target written from scratch: its old contents are not loaded.
    void PrepareOutput(RenderTexture* texture)
    {
        if (texture == nullptr)
            return;
        (void)RenderTexture::EnsureCreated(texture);
        // Creation comes first so that there is something to discard. Afterwards the old contents
        // must not be read, so this may not be called on a texture that is still needed as an
        // input.
        texture->DiscardContents();
    }

    // A null texture or a missing pool is ignored, so callers can pass on the result of a
    // temporary that could not be had.
    void ReleaseTemporary(RenderTexture* texture)
    {
        if (RenderBufferManager* pool = GetRenderBufferManager(); pool != nullptr && texture != nullptr)
            pool->ReleaseTempBuffer(texture);
    }

    // Answers -1 for an owner that is null, is not a component or has no game object. Such filters
    // sort ahead of those with a real index of the same kind.
    int ComponentIndexOf(Object* owner)
    {
        Component* component = owner != nullptr ? dynamic_engine_cast<Component>(owner) : nullptr;
        GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
        return gameObject != nullptr ? gameObject->GetComponentIndex(component) : -1;
    }
}

void SetRenderTextureProperty(RenderTexture* texture, int32_t name, Material& material)
{
    material.SetTextureFromScript(name, texture);
    // Scale and offset are reset with the texture, so values set for an earlier texture under this
    // name do not carry over.
    material.SetTextureScaleAndOffset(name, Vector2f(1, 1), Vector2f(0, 0));
}

Material* GetBlitMaterial(int index)
{
    if (index < 0 || index >= kBlitMaterialCount)
        return nullptr;
    // An entry that reads as null is made again below, which covers both the first use and the
    // first use after ClearBlitMaterials.
    if (Material* material = s_BlitMaterials[index])
        return material;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(kBlitShaderNames[index]) : nullptr;
    if (shader == nullptr)
    {
        ErrorString("Unable to blit. Shader is not yet initialized!");
        return nullptr;
    }
    Material* material = Material::CreateMaterial(shader, 61);
    s_BlitMaterials[index] = material;
    return material;
}

void ClearBlitMaterials()
{
    // Only the references are dropped; the materials themselves are not destroyed here.
    for (PPtr<Material>& material : s_BlitMaterials)
        material = PPtr<Material>();
}

void BlitTexture(ShaderPassContext& context, Texture* source, RenderTexture* destination, int slice, const Vector2f& scale, const Vector2f& offset,
                 bool limitToViewport)
{
    if (source == nullptr && destination != nullptr)
    {
        float x = 0, y = 0, width = float(destination->GetWidth()), height = float(destination->GetHeight());
        if (Camera* camera = CurrentCamera())
        {
            const Rectf pixels = camera->GetScreenViewportRect();
            x = pixels.x;
            y = pixels.y;
            width = pixels.width;
            height = pixels.height;
        }
        // The edges are rounded and the size is taken from their difference, so adjoining
        // rectangles meet without a gap or overlap. With x 10.4 and width 20.3, left is 10, the
        // right edge 30.7 rounds to 31 and the grabbed width is 21.
        const int left = int(std::floor(x + 0.5f));
        const int bottom = int(std::floor(y + 0.5f));
        destination->GrabFromActiveTarget(left, bottom, int(std::floor(x + width + 0.5f)) - left, int(std::floor(y + height + 0.5f)) - bottom);
        return;
    }
    // This also ends the call when both are null, since the grab above needs a destination.
    if (source == static_cast<Texture*>(destination))
        return;
    Material* material = GetBlitMaterial(IsDepthRenderTexture(source) ? kBlitCopyDepth : kBlitCopy);
    if (material == nullptr)
        return;
    // Neither flag value contains kBlitSetMainTexture; BlitTextureWithMaterial adds it when the
    // shader's defaults have "_MainTex". Pass -1 draws all passes of the copy shader.
    BlitTextureWithMaterial(context, source, destination, slice, *material, -1, limitToViewport ? (kBlitSetRenderTarget | kBlitKeepViewport) : kBlitSetRenderTarget,
                            -1, scale, offset);
}

void BlitTextureWithMaterial(ShaderPassContext& context, Texture* source, RenderTexture* destination, int slice, Material& material, int pass, int flags,
                             int face, const Vector2f& scale, const Vector2f& offset)
{
    // Property setters only mark the state dirty, so the keys are brought up to date here before
    // any pass is set.
    if (const SharedMaterialData* data = material.GetSharedMaterialData(); data != nullptr && (data->flags & SharedMaterialData::kStateDirty) != 0)
        material.UpdateStateKeys();
    Shader* shader = material.GetShader();
    if (shader == nullptr)
        return;
    const Prism::RuntimeShader* runtime = shader->GetRuntimeShader();
    // A shader whose defaults have "_MainTex" gets the source bound even when the caller left the
    // flag out. The flag makes a difference only for shaders that lack the property.
    if ((flags & kBlitSetMainTexture) == 0 && runtime != nullptr && runtime->m_DefaultProperties != nullptr &&
        runtime->m_DefaultProperties->HasProperty(GetBlitPropertyIDs().mainTex))
        flags |= kBlitSetMainTexture;
    BlitWithMaterialPasses(context, source, destination, slice, material, *shader, pass, flags, face, scale, offset);
}

void BlitWithMaterialPasses(ShaderPassContext& context, Texture* source, RenderTexture* destination, int slice, Material& material, Shader& shader,
                            int pass, int flags, int face, const Vector2f& scale, const Vector2f& offset)
{
    // Passes are counted in sub-shader 0, the same one handed to SetPass below.
    // Material::GetPassCount counts the active sub-shader and can give another number.
    const Prism::RuntimeShader* runtime = shader.GetRuntimeShader();
    const int passCount = runtime != nullptr && runtime->GetSubShaderCount() > 0 ? runtime->GetSubShader(0).GetPassCount() : 0;
    int firstPass = 0, endPass = passCount;
    // The range is half open: -1 keeps 0 to passCount, while pass 2 gives 2 to 3 and draws that
    // pass alone. With no passes at all, -1 logs nothing and draws nothing, though the target is
    // still bound.
    if (pass != -1)
    {
        if (pass < 0 || pass >= passCount)
        {
            ErrorStringFormat("Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)", pass, material.GetName(), passCount);
            return;
        }
        firstPass = pass;
        endPass = pass + 1;
    }
    GfxDevice& device = GetGfxDevice();
    DeviceMVPMatricesState matrices(device);
    // Wireframe is switched off so that the quad is filled, and put back by hand on the last line.
    // A return added in between would have to restore it too.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    // The quad covers the target whatever the world matrix was left at.
    device.SetWorldMatrix(Matrix4x4f::identity);
    // The quad is drawn at depth 0.1, which lies inside this -1 to 100 range.
    LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);

    SetBlitRenderTarget(destination, slice, flags, face);

    float texelX = 0, texelY = 0;
    if (source != nullptr)
        source->GetTexelSize(texelX, texelY);
    // A negative vertical texel size marks a source whose rows run the other way. Swapping v0 and
    // v1 makes the corners at y 0 sample v 1 and those at y 1 sample v 0.
    const bool flipped = texelY < 0.0f;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (flipped)
        std::swap(v0, v1);

    // The blit's own values live in this sheet, so the source is bound without being written into
    // the material.
    ShaderPropertySheet sheet(kMemTempAlloc);
    const Vector4f eye(1, 1, 0, 0);
    const BlitPropertyIDs& ids = GetBlitPropertyIDs();
    if ((flags & kBlitSetMainTexture) != 0)
    {
        // A null source still sets "_MainTex", to null. Scale goes into x and y and offset into z
        // and w, so scale (1, 1) with offset (0, 0) gives the neutral (1, 1, 0, 0).
        sheet.SetTexture(ShaderTexturePropertyNames(ids.mainTex), source != nullptr ? ResolveMaterialTexture(source->GetInstanceID()) : nullptr);
        sheet.SetVector(ids.mainTexST, Vector4f(scale.x, scale.y, offset.x, offset.y), 0);
    }
    // The camera depth textures get a neutral scale and offset as well, so that values set for
    // them elsewhere do not shift what the blit shader samples.
    for (int32_t id : ids.depthST)
        sheet.SetVector(id, eye, 0);

    const int subShader = 0;
    for (int i = firstPass; i < endPass; ++i)
    {
        // A pass that cannot be set is skipped and the remaining ones are still drawn.
        if (material.SetPass(i, context, subShader) == -1)
            continue;
        // Applied after each SetPass, so that the blit's values are laid over what the material
        // has just set.
        device.SetShaderPropertiesCopied(sheet);
        device.ImmediateBegin(kPrimitiveQuads, 0xFFFFFFFFu);
        // A corner's position also chooses its texture coordinate: y 0 takes v0 and y 1 takes v1,
        // which is where the flip above takes effect.
        const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (const auto& corner : corners)
        {
            device.ImmediateTexCoordAll(corner[0] == 0 ? u0 : u1, corner[1] == 0 ? v0 : v1, 0.0f);
            device.ImmediateVertex(corner[0], corner[1], 0.1f);
        }
        device.ImmediateEnd();
    }
    device.SetWireframe(wireframe);
}

void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    // Removal looks in both lists, so a filter registered again with another kind moves to its new
    // list instead of running twice.
    RemoveImageFilter(filter);
    std::vector<ImageFilter>& list = filter.kind == 0 ? opaque : final;
    const int index = ComponentIndexOf(filter.component);
    auto position = list.begin();
    // Searches from the back for the last entry that does not sort after the new one and inserts
    // behind it, so equals keep their order of registration. With component indices 1, 2, 2, 5 of
    // one kind, a new 2 lands just before the 5. When no such entry exists the filter goes to the
    // front.
    for (auto it = list.end(); it != list.begin();)
    {
        --it;
        if (it->kind < filter.kind || (it->kind == filter.kind && ComponentIndexOf(it->component) <= index))
        {
            position = it + 1;
            break;
        }
    }
    list.insert(position, filter);
}

// Kind is not compared, so both lists are searched; without a match nothing changes.
void ImageFilters::RemoveImageFilter(const ImageFilter& filter)
{
    for (std::vector<ImageFilter>* list : {&opaque, &final})
        list->erase(std::remove_if(list->begin(), list->end(),
                                   [&filter](const ImageFilter& entry) { return entry.component == filter.component && entry.callback == filter.callback; }),
                    list->end());
}

RenderTexture* GetImageEffectsTemporary(bool depth, bool hdr, int antiAliasing, bool array)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    if (pool == nullptr)
        return nullptr;
    RenderTextureDescriptor desc;
    desc.width = -1;
    desc.height = -1;
    desc.depthFormat = depth ? 2 : 0;
    desc.colorFormat = CameraTargetColorFormat(hdr);
    // A request of 0 or less becomes one sample.
    desc.samples = std::max(antiAliasing, 1);
    if (GetActiveColorSpace() == 1)
        desc.flags |= kRTSRGB;
    if (array)
    {
        desc.dimension = 5;
        desc.volumeDepth = 2;
    }
    return FinishTemporary(pool->GetTempBufferWithDesc(desc));
}

RenderTexture* GetImageEffectsTemporaryFromDesc(const RenderTextureDescriptor& source, bool hdr)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    if (pool == nullptr)
        return nullptr;
    // Size, dimension, slices and flags are carried over. The sRGB flag is not added here, so a
    // caller that wants it must have it in the descriptor already.
    RenderTextureDescriptor desc = source;
    desc.samples = 1;
    desc.depthFormat = 0;
    desc.colorFormat = CameraTargetColorFormat(hdr);
    return FinishTemporary(pool->GetTempBufferWithDesc(desc));
}

namespace
{
    // Without a current texture there is no descriptor to copy, so a camera-sized temporary is
    // used; otherwise the next texture keeps the shape of the current one.
    RenderTexture* NextTemporary(RenderTexture* current, const ImageFilter& entry, bool hdr, bool setSRGB)
    {
        if (current == nullptr)
            return GetImageEffectsTemporary(false, hdr, 1, false);
        RenderTextureDescriptor desc = current->GetRenderTextureDesc();
        // The temporary for a kind 2 effect is made without dynamic scaling. Those after it copy
        // its descriptor and so go without it as well.
        if (entry.kind == 2)
            desc.flags &= ~uint32_t(kRTDynamicScale);
        if (setSRGB && GetActiveColorSpace() == 1)
            desc.flags |= kRTSRGB;
        return GetImageEffectsTemporaryFromDesc(desc, hdr);
    }

    void CopyInto(ShaderPassContext& context, RenderTexture* source, RenderTexture* destination)
    {
        // For an array destination the slice is -1, which SliceForDestination passes on unchanged;
        // any other destination gets slice 0.
        BlitTexture(context, source, destination, IsArrayTexture(destination) ? -1 : 0, Vector2f(1, 1), Vector2f(0, 0), false);
    }
}

// All effects but the last write temporaries, and the last writes the destination directly where
// it can. For effects A, B and C of kinds 0 or 1 the path is source to T1, T1 to T2, T2 to
// destination, with T1 released after B and T2 after C.
void DoRenderImageFilters(ShaderPassContext& context, RenderTexture* source, RenderTexture* destination, const std::vector<ImageFilter>& list)
{
    if (!GetGraphicsCaps().hasImageEffects)
        return;
    if (list.empty())
    {
        // This must come before PrepareOutput, which would discard the very contents that are to
        // stay.
        if (source == destination)
            return;
        PrepareOutput(destination);
        // Only the last camera of the stack, drawing into a texture, is limited to its screen
        // viewport; the other cases take the plain copy.
        Camera* camera = destination != nullptr && IsLastCameraOfStack() ? CurrentCamera() : nullptr;
        if (camera == nullptr)
        {
            CopyInto(context, source, destination);
            return;
        }
        GfxDevice& device = GetGfxDevice();
        // The viewport is set before the blit and kept through the target binding by the
        // limitToViewport argument, then put back for the code that follows.
        const RectInt previous = device.GetViewport();
        device.SetViewport(RoundRectfToRectInt(camera->GetScreenViewportRect()));
        BlitTexture(context, source, destination, IsArrayTexture(destination) ? -1 : 0, Vector2f(1, 1), Vector2f(0, 0), true);
        device.SetViewport(previous);
        return;
    }

    bool hdr = source != nullptr && IsHDRFormat(source->GetColorFormat());
    RenderTexture* current = source;
    if (list.front().kind == 2 && !(source == destination && list.size() == 1))
    {
        RenderTexture* copy = GetImageEffectsTemporary(false, hdr, 1, IsArrayTexture(source));
        if (copy != nullptr)
        {
            PrepareOutput(copy);
            CopyInto(context, source, copy);
            current = copy;
        }
    }
    for (size_t i = 0; i + 1 < list.size(); ++i)
    {
        const ImageFilter& entry = list[i];
        // Once an effect turns the image to LDR, the flag stays false for the rest. If the second
        // of three looped entries does so, their temporaries are HDR, LDR and LDR.
        hdr = hdr && !entry.transformsToLDR;
        RenderTexture* next = NextTemporary(current, entry, hdr, true);
        PrepareOutput(next);
        if (entry.callback != nullptr)
            entry.callback(entry.component, current, next);
        // The source belongs to the caller and is never given back here. Temporaries, including
        // the opening copy, are returned only after the callback has read them.
        if (current != source)
            ReleaseTemporary(current);
        current = next;
    }

    const ImageFilter& last = list.back();
    RenderTexture* output = destination;
    RenderTexture* standIn = nullptr;
    if (current == destination)
    {
        if (destination != nullptr)
        {
            RenderTextureDescriptor desc = destination->GetRenderTextureDesc();
            if (last.kind == 2)
                desc.flags &= ~uint32_t(kRTDynamicScale);
            standIn = GetImageEffectsTemporaryFromDesc(desc, hdr && !last.transformsToLDR);
        }
        else
            standIn = GetImageEffectsTemporary(false, hdr && !last.transformsToLDR, 1, false);
        output = standIn;
    }
    PrepareOutput(output);
    if (last.callback != nullptr)
        last.callback(last.component, current, output);
    if (current != source)
        ReleaseTemporary(current);
    if (standIn != nullptr)
    {
        // The destination was the last effect's input, so its contents may be discarded only now
        // that the callback has run.
        PrepareOutput(destination);
        CopyInto(context, standIn, destination);
        ReleaseTemporary(standIn);
    }
}

namespace
{
    // The camera stack's textures as pointers. A field is null for id 0, for an id that is not a
    // render texture, or when the stack cannot be asked; DoRenderImageFilters takes a null as the
    // back buffer.
    struct StackTargets
    {
        RenderTexture* source = nullptr;
        RenderTexture* destination = nullptr;
        RenderTexture* finalTarget = nullptr;
        RenderTexture* current = nullptr;
    };

    RenderTexture* RenderTextureOfID(int32_t id) { return id != 0 ? dynamic_engine_cast<RenderTexture>(PPtr<Object>(id)) : nullptr; }

    StackTargets CameraStackTargets()
    {
        StackTargets targets;
        int32_t source = 0, destination = 0, finalTarget = 0, current = 0;
        bool (*stack)(int32_t&, int32_t&, int32_t&, int32_t&) = GetMaterialsServices().getCameraStackTargets;
        if (stack == nullptr || !stack(source, destination, finalTarget, current))
            return targets;
        targets.source = RenderTextureOfID(source);
        targets.destination = RenderTextureOfID(destination);
        targets.finalTarget = RenderTextureOfID(finalTarget);
        targets.current = RenderTextureOfID(current);
        return targets;
    }
}

namespace
{
    // The entries with work this frame: the list itself when none is idle, else the others in their
    // order (in a list kept for the next frame, so no frame allocates).
    const std::vector<ImageFilter>& ActiveImageFilters(const std::vector<ImageFilter>& list, std::vector<ImageFilter>& scratch)
    {
        // The result refers either to the list itself or to the scratch list, so it must be used
        // up before the next call with the same scratch list.
        if (std::none_of(list.begin(), list.end(), [](const ImageFilter& filter) { return filter.IsIdle(); }))
            return list;
        scratch.clear();
        for (const ImageFilter& filter : list)
            if (!filter.IsIdle())
                scratch.push_back(filter);
        return scratch;
    }
}

RenderTexture* RenderImageFiltersOpaque(const ImageFilters& filters)
{
    ShaderPassContext* context = GetGlobalPassContext();
    StackTargets targets = CameraStackTargets();
    static std::vector<ImageFilter> active;
    // Source and destination are the same texture, so with no active entry the call returns
    // without drawing.
    if (context != nullptr)
        DoRenderImageFilters(*context, targets.source, targets.source, ActiveImageFilters(filters.opaque, active));
    // The stack is asked again because its current target may have changed while the effects ran.
    return CameraStackTargets().current;
}

RenderTexture* RenderImageFiltersFinal(const ImageFilters& filters)
{
    ShaderPassContext* context = GetGlobalPassContext();
    StackTargets targets = CameraStackTargets();
    static std::vector<ImageFilter> active;
    if (context != nullptr)
        DoRenderImageFilters(*context, targets.source, targets.destination, ActiveImageFilters(filters.final, active));
    const StackTargets after = CameraStackTargets();
    // The last camera ends on the stack's final target, any other on the current one, both read
    // after the effects have run.
    return IsLastCameraOfStack() ? after.finalTarget : after.current;
}
