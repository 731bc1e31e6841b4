/*
 * Warms up shader variants by applying each matching pass and drawing one zero-area triangle with
 * it. Collections are found by instance id in a map of pointers this code does not own. WarmUp
 * opens a device frame if none is running, fills one three-vertex chunk, and then reuses that
 * chunk for each variant. Guard objects put the matrices back and close the frame on the way out.
 */
#include "Runtime/Shaders/Material/ShaderVariantWarmUp.h"

#include <cstring>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Shaders/Material/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"

namespace
{
    enum
    {
        // The size of one vertex holding all six channels listed below. The 3-vertex chunk is
        // allocated with it, so it has to change together with the channel mask.
        kWarmUpVertexSize = 60,
        kWarmUpVertexChannels = 0x3F,  // position, normal, tangent, colour, two texture coordinates
        kLastWarmedPassType = 14,
    };

    StaticVertexFormat s_WarmUpVertexFormat;
    struct WarmUpFormatRegistration
    {
        WarmUpFormatRegistration() { RegisterStaticVertexFormat(s_WarmUpVertexFormat, kWarmUpVertexChannels); }
    } s_WarmUpFormatRegistration;

    // A function-local static is built on first use, so registering works even from another file's
    // static initialisation. The map has no lock of its own.
    std::map<int32_t, ShaderVariantCollection*>& Collections()
    {
        static std::map<int32_t, ShaderVariantCollection*> s_Collections;
        return s_Collections;
    }

    // Takes the three matrices on construction and sets them again on destruction.
    struct SavedMatrices
    {
        GfxDevice& device;
        Matrix4x4f world, view, projection;
        explicit SavedMatrices(GfxDevice& d) : device(d), world(d.GetWorldMatrix()), view(d.GetViewMatrix()), projection(d.GetProjectionMatrix()) {}
        ~SavedMatrices()
        {
            device.SetProjectionMatrix(projection);
            device.SetViewMatrix(view);
            device.SetWorldMatrix(world);
        }
    };

    // An orthographic projection over the unit square with near -1 and far 100.
    Matrix4x4f WarmUpProjection()
    {
        // Maps x and y from 0..1 to -1..1: 0 gives -1, 1 gives 2 - 1 = 1. Depth looks down
        // negative z: z = 1 lands on -1 and z = -100 on 1.
        Matrix4x4f m = Matrix4x4f::identity;
        const float nearPlane = -1.0f, farPlane = 100.0f;
        m.Get(0, 0) = 2.0f;
        m.Get(1, 1) = 2.0f;
        m.Get(2, 2) = -2.0f / (farPlane - nearPlane);
        m.Get(0, 3) = -1.0f;
        m.Get(1, 3) = -1.0f;
        m.Get(2, 3) = -(farPlane + nearPlane) / (farPlane - nearPlane);
        return m;
    }
}

// A second registration under the same id replaces the pointer. The owner must unregister a
// collection before destroying it, or a later lookup returns a dangling pointer.
void RegisterShaderVariantCollection(int32_t instanceID, ShaderVariantCollection* collection) { Collections()[instanceID] = collection; }
void UnregisterShaderVariantCollection(int32_t instanceID) { Collections().erase(instanceID); }

ShaderVariantCollection* FindShaderVariantCollection(int32_t instanceID)
{
    auto found = Collections().find(instanceID);
    return found != Collections().end() ? found->second : nullptr;
}

void WarmUpShaderVariantCollection(int32_t instanceID)
{
    if (ShaderVariantCollection* collection = FindShaderVariantCollection(instanceID))
        collection->WarmUp();
}

void ShaderVariantCollection::WarmUp()
{
    if (warmedUp)
        return;
    // Set before the checks below, so a call that returns early also counts as the one warm-up.
    warmedUp = true;
    if (shaders.empty() || GetGfxDevicePointer() == nullptr || GetGlobalPassContext() == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const bool beganFrame = !device.GetRenderState().insideFrame;
    if (beganFrame)
    {
        device.BeginFrame();
        if (!device.IsValidState())
        {
            // The frame guard does not exist yet at this point, so this way out ends the frame by
            // hand.
            device.EndFrame();
            return;
        }
    }
    // Ends the frame on every later return, but only if this call began it; a frame already
    // running stays open for its owner.
    struct FrameEnd
    {
        GfxDevice& device;
        bool end;
        ~FrameEnd()
        {
            if (end)
                device.EndFrame();
        }
    } frameEnd{device, beganFrame};

    DynamicVBOChunkHandle chunk;
    DynamicVBO* vbo = device.GetRenderer() != kGfxRendererNull ? device.GetDynamicVBO() : nullptr;
    if (vbo == nullptr || !vbo->GetChunk(kWarmUpVertexSize, 3, 0, 0, &chunk))
        return;
    // All three vertices are zero and so coincide: the triangle has no area and covers no pixel.
    std::memset(chunk.vbPtr, 0, 3 * kWarmUpVertexSize);
    vbo->ReleaseChunk(chunk, 3, 0);

    // Declared after the frame guard and therefore destroyed first: the matrices are restored
    // before the frame ends.
    SavedMatrices saved(device);
    device.SetProjectionMatrix(WarmUpProjection());
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);

    ShaderPassContext context;
    // Works on a copy, so the keywords set for each variant never reach the global context.
    context.CopyFrom(*GetGlobalPassContext());
    const int32_t maximumLOD = Shader::GetGlobalMaximumLOD();
    for (const auto& entry : shaders)
    {
        Shader* shader = PPtr<Shader>(entry.first);
        Prism::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr)
            continue;
        for (const Variant& variant : entry.second)
        {
            if (variant.passType < 0 || variant.passType > kLastWarmedPassType)
                continue;
            for (int s = 0; s < runtime->GetSubShaderCount(); ++s)
            {
                Prism::SubShader& sub = runtime->GetSubShader(s);
                // Sub-shaders above the global limit are left out: with a limit of 200, one of LOD
                // 300 is skipped.
                if (sub.m_LOD > maximumLOD)
                    continue;
                for (int p = 0; p < sub.GetPassCount(); ++p)
                {
                    Prism::Pass& pass = *sub.GetPass(p);
                    if (pass.m_PassType != variant.passType || pass.m_Kind != Prism::kPassKindNormal)
                        continue;
                    // Replaces the context's keywords instead of adding to them, so the pass is
                    // asked for the variant's listed set alone.
                    context.keywords = variant.keywords;
                    const int channels = ApplyPassWithSheet(runtime->m_DefaultProperties, 0, context, shader, pass, nullptr);
                    // -1 means nothing was bound, so there is nothing to draw with; any other
                    // value is the channel mask for the declaration.
                    if (channels == -1)
                        continue;
                    VertexDeclaration* declaration =
                        s_WarmUpVertexFormat.resolved != nullptr ? s_WarmUpVertexFormat.resolved->GetVertexDeclaration(device, uint32_t(channels)) : nullptr;
                    if (declaration != nullptr)
                        vbo->DrawChunk(chunk, declaration, nullptr, 0);
                }
            }
        }
    }
}
