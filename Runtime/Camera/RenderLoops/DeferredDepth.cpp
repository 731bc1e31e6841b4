/*
 * Makes the depth textures that go with deferred rendering: a copy of the depth surface on OpenGL,
 * the depth of leftover objects, the depth of the prepass base passes, and the combined
 * depth-normals texture. The functions do not call one another; the calling loop picks and orders
 * them. New textures come from the current camera stack through one shared helper, so outside a
 * stack's render the functions that need one produce nothing. The combine material is the one
 * piece of state kept between calls.
 */
#include "Runtime/Camera/RenderLoops/DeferredDepth.h"

#include <vector>

#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/DepthPasses.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/PerDrawCaches.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/ImageEffects.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
    enum
    {
        kDeferredDepthBuiltinDepthNormals = 4,
        kDeferredDepthBuiltinResolved = 5,
        kDeferredDepthBuiltinBasePass = 6,
        kDeferredDepthFormatColor = 0,
        kDeferredDepthFormatDepth = 1,
        kDeferredDepthBufferCode = 2,
        kDeferredDepthResolvedFlags = 4,
        kDeferredDepthLinear = 1,
        kDeferredDepthFilterPoint = 0,
        kDeferredDepthHiddenDontSave = 61,
        kDeferredDepthSubShaderPathPrepass = 3,
    };

    // Filled by the first combine that finds the shader and kept until
    // ReleaseDepthNormalsCombineMaterial clears it.
    PPtr<Material> s_CombineDepthNormalsMaterial;

    // A temporary built-in texture of the current camera stack, named, point-filtered and created.
    RenderTexture* DeferredDepthTemporary(int builtinType, int depthCode, int colorFormat, int flags, const char* name)
    {
        // Needs a camera stack that is being rendered; without one the result is null. None of the
        // functions below hands the texture back itself.
        RenderManager* manager = GetRenderManager();
        CameraStackRenderingState* stack = manager != nullptr ? manager->GetCurrentStackState() : nullptr;
        if (stack == nullptr)
            return nullptr;
        const int32_t id = GetTemporaryBuiltinRenderTexture(*stack, builtinType, -1, -1, depthCode, colorFormat, flags, kDeferredDepthLinear, 0, 1);
        RenderTexture* texture = id != 0 ? dynamic_cast<RenderTexture*>(FindRegisteredObject(id)) : nullptr;
        if (texture == nullptr)
            return nullptr;
        texture->SetName(name);
        texture->SetFilterMode(kDeferredDepthFilterPoint);
        return RenderTexture::EnsureCreated(texture);
    }

    void DeferredDepthPublish(ShaderPassContext& passContext, const char* name, const RenderTexture& texture)
    {
        passContext.properties.SetTexture(ShaderTexturePropertyNames(ShaderPropertyNameToID(name)), ResolveMaterialTexture(texture.GetInstanceID()));
    }

    Material* CombineDepthNormalsMaterial()
    {
        if (Material* material = s_CombineDepthNormalsMaterial)
            return material;
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-CombineDepthNormals") : nullptr;
        // Nothing is cached on failure, so the next call looks for the shader again.
        if (shader == nullptr)
            return nullptr;
        Material* material = Material::CreateMaterial(shader, kDeferredDepthHiddenDontSave);
        s_CombineDepthNormalsMaterial = material;
        return material;
    }
}

void ResolveDeferredDepth(GfxDevice& device, RenderSurfaceBase* depthSurface, int depthCode, RenderTexture*& texture, TextureID& textureID, bool& resolved)
{
    // On other devices the three outputs stay as they came in, and the same holds when no texture
    // with a depth surface can be had. The caller therefore sets them beforehand and reads
    // resolved to learn whether they changed.
    const GfxDeviceRenderer renderer = device.GetRenderer();
    if (renderer != kGfxRendererOpenGLES3x && renderer != kGfxRendererOpenGLCore)
        return;
    RenderTexture* resolvedDepth =
        DeferredDepthTemporary(kDeferredDepthBuiltinResolved, depthCode, kDeferredDepthFormatDepth, kDeferredDepthResolvedFlags, "Deferred Depth");
    if (resolvedDepth == nullptr || resolvedDepth->GetDepthSurface() == nullptr)
        return;
    device.ResolveDepthIntoTexture(depthSurface, resolvedDepth->GetDepthSurface());
    texture = resolvedDepth;
    textureID = resolvedDepth->GetTextureID();
    resolved = true;
}

void RenderLeftoverDepth(RenderLoopContext& context, CullResults& results, RenderTexture* target, const dynamic_array<RenderObjectData>& leftovers,
                         RenderSurfaceBase* colorSurface, RenderSurfaceBase* depthSurface, bool all)
{
    // The depth pass takes one contiguous array, so the chosen records are gathered into a list of
    // their own.
    dynamic_array<RenderObjectData> selected(kMemTempAlloc);
    for (const RenderObjectData& record : leftovers)
    {
        // With all set, records go in unchecked and context.queue is not read.
        if (all)
        {
            selected.push_back(record);
            continue;
        }
        const RenderNode& node = context.queue->GetNode(int(record.nodeIndex));
        const Prism::RuntimeShader* runtime = record.shader != nullptr ? record.shader->GetRuntimeShader() : nullptr;
        // A shadow-receiving object whose shader has forward subshader index 0 is taken; one with
        // index -1, or without the receive bit, is left out.
        if ((node.rendererFlags & kRendererReceiveShadowsBit) != 0 && runtime != nullptr && runtime->m_BestSubShaderForPath[kSubShaderPathForward] >= 0)
            selected.push_back(record);
    }
    // Leaves before the target is switched, so an empty selection keeps the current render target.
    if (selected.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    // The explicit surface wins, then the target's own colour surface, then the back buffer. The
    // owner is looked up from the surface chosen, so it matches in each case.
    RenderSurfaceBase* color = colorSurface != nullptr ? colorSurface : (target != nullptr ? target->GetColorSurface() : device.GetBackBufferColorSurface());
    RenderTexture* owner = RenderTexture::FindRenderTextureBySurface(color);
    (void)RenderTexture::SetRenderTargetSurfaces(1, &color, depthSurface, &owner, 0, -1, 0, 0);
    // The depth pass draws every caster pass; with a null replacement each record keeps its shader.
    RenderDepthPassForList(selected.data(), int(selected.size()), results, ReplacementRequest(), false, GetRenderLoopPassContext());
}

RenderTexture* RenderBasePassDepth(RenderLoopContext& context, const RenderObjectData* records, const int32_t* drawOrder, int count,
                                   ShaderPassContext& passContext)
{
    RenderTexture* texture = DeferredDepthTemporary(kDeferredDepthBuiltinBasePass, kDeferredDepthBufferCode, kDeferredDepthFormatDepth, 0,
                                                    "Deferred BasePassDepth");
    if (texture == nullptr)
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    (void)RenderTexture::SetActive(texture, 0, -1, 0, 0);
    const float zero[4] = {0, 0, 0, 0};
    // Cleared whether or not a record qualifies, so the returned texture may hold nothing but the
    // clear depth of 1. The function does not switch back to the earlier target; the caller binds
    // the one it needs next.
    device.Clear(7, zero, 1.0f, 0);
    device.SetViewMatrix(context.viewMatrix);

    RenderNodeQueue& queue = *context.queue;
    // Both kinds of batching are off and each node goes through RenderSingle, so no items are
    // collected and the built-ins can change between nodes without a Flush.
    BatchRenderer batch(queue, false, false);
    batch.BindDevice(device);
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    for (int i = 0; i < count; ++i)
    {
        // A null drawOrder means array order. With drawOrder {2, 0, 1} the first draw takes
        // records[2].
        const RenderObjectData& record = records[drawOrder != nullptr ? drawOrder[i] : i];
        const Prism::RuntimeShader* runtime = record.shader != nullptr ? record.shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr)
            continue;
        const int subShaderIndex = runtime->m_BestSubShaderForPath[kDeferredDepthSubShaderPathPrepass];
        // A negative index means the shader has no subshader for this path; such records are
        // skipped, not treated as errors.
        if (subShaderIndex < 0 || subShaderIndex >= runtime->GetSubShaderCount())
            continue;
        const RenderNode& node = queue.GetNode(int(record.nodeIndex));
        // Checked before the dereference below: a record with materialIndex 2 on a node with
        // materialCount 2 is skipped.
        if (node.materials == nullptr || record.materialIndex >= node.materialCount || node.materials[record.materialIndex].sharedData == nullptr)
            continue;
        const SharedMaterialData& material = *node.materials[record.materialIndex].sharedData;
        const Prism::SubShader& subShader = runtime->GetSubShader(subShaderIndex);
        for (int p = 0; p < subShader.GetPassCount(); ++p)
        {
            Prism::Pass& pass = *subShader.GetPass(p);
            if (pass.m_PassType != kPassPrepassBase)
                continue;
            // Fade and scale sign belong to the node and RenderSingle takes neither as an
            // argument, so both are set right before its draw.
            SetLODFadeDirect(builtins, passContext, node.lodFade);
            // A transformType of 5 gives 5 & 4 = 4, hence a sign of -1; a type of 3 gives 0 and a
            // sign of 1.
            SetNegativeScaleSign(builtins, (node.transformType & 4u) != 0);
            batch.RenderSingle(passContext, material, record.shader, pass, p, int(record.nodeIndex), record.subMeshIndex, nullptr, 0);
        }
    }
    // The built-ins belong to the device and outlive this function, so a negatively scaled last
    // node would otherwise pass its sign on to later draws.
    SetNegativeScaleSign(builtins, false);
    return texture;
}

RenderTexture* CombineDepthNormals(ShaderPassContext& passContext)
{
    // The material comes first: if its shader is missing, no texture is taken and the published
    // properties keep their earlier values.
    Material* material = CombineDepthNormalsMaterial();
    if (material == nullptr)
        return nullptr;
    RenderTexture* texture =
        DeferredDepthTemporary(kDeferredDepthBuiltinDepthNormals, 0, kDeferredDepthFormatColor, 0, "Camera DepthNormals");
    if (texture == nullptr)
        return nullptr;
    (void)RenderTexture::SetActive(texture, 0, -1, 0, 0);
    const float clearColor[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    GetGfxDevice().Clear(1, clearColor, 1.0f, 0);
    // No source texture is given, so whatever the shader reads has to be set before this call.
    BlitTextureWithMaterial(passContext, nullptr, texture, 0, *material, 0, 0, -1, Vector2f(1, 1), Vector2f(0, 0));
    // These are the names the forward path publishes, so shaders sample the same property on
    // either path. They are set only after the blit has filled the texture.
    DeferredDepthPublish(passContext, "_CameraDepthNormalsTexture", *texture);
    DeferredDepthPublish(passContext, "_LastCameraDepthNormalsTexture", *texture);
    return texture;
}

// Clears the cached reference; a later combine finds it empty and builds a new material.
void ReleaseDepthNormalsCombineMaterial() { s_CombineDepthNormalsMaterial = PPtr<Material>(); }
