/*
 * Takes temporary render textures from the render buffer manager's pool, creates them on the
 * device and wraps each in a heap object that both grab passes and property sheets can read.
 * GetTemporaryGrabTexture translates the descriptor and fills the wrapper, whose texture field
 * points back at the wrapper itself as the sheet's view. The caller owns the wrapper, so a
 * successful get has to be matched by one ReleaseTemporaryGrabTexture, which returns the render
 * texture and deletes the wrapper.
 */
#include "Runtime/Shaders/Material/GrabTextures.h"

#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetServices.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    // A pooled render texture as grab passes and property sheets see it.
    struct PooledGrabTexture : GrabTexture, ShaderTextureSource
    {
        RenderTexture* renderTexture = nullptr;
        int32_t GetOwnTextureID() const override { return int32_t(renderTexture->GetTextureID().id); }
        int32_t GetSamplingTextureID() const override { return int32_t(renderTexture->GetTextureID().id); }
        int32_t GetDimension() const override { return renderTexture->GetDimension(); }
        int32_t GetGPUWidth() const override { return renderTexture->GetDeviceWidth(); }
        int32_t GetGPUHeight() const override { return renderTexture->GetDeviceHeight(); }
        int32_t GetDataWidth() const override { return renderTexture->GetDataWidth(); }
        int32_t GetDataHeight() const override { return renderTexture->GetDataHeight(); }
        float GetTexelSizeX() const override
        {
            float x, y;
            renderTexture->GetTexelSize(x, y);
            return x;
        }
        float GetTexelSizeY() const override
        {
            float x, y;
            renderTexture->GetTexelSize(x, y);
            return y;
        }
        Vector4f GetHDRDecodeValues(bool) const override { return Vector4f(1, 1, 0, 0); }
        int32_t IsMultisampledBinding() const override { return renderTexture->IsBoundMultisampled() ? 1 : 0; }
    };
}

GrabTexture* GetTemporaryGrabTexture(const GrabTextureDescriptor& descriptor)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    if (pool == nullptr)
        return nullptr;
    RenderTextureDescriptor desc;
    desc.width = descriptor.width;
    desc.height = descriptor.height;
    desc.volumeDepth = descriptor.volumeDepth;
    desc.samples = descriptor.antiAliasing;
    desc.colorFormat = descriptor.colorFormat;
    // The bit count becomes a format code: 0 or less gives 0, 1 to 16 gives 1 and anything above
    // gives 2, so 24 bits end up as 2.
    desc.depthFormat = descriptor.depthBufferBits <= 0 ? 0 : descriptor.depthBufferBits <= 16 ? 1 : 2;
    desc.dimension = descriptor.dimension;
    desc.flags = descriptor.creationFlags;
    RenderTexture* texture = pool->GetTempBufferWithDesc(desc);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("GrabPass Temp");
    // On failure the texture goes back to the pool right here, since no wrapper exists yet through
    // which the caller could release it.
    if (!texture->Create())
    {
        pool->ReleaseTempBuffer(texture);
        return nullptr;
    }
    texture->GetSettingsForWrite().m_FilterMode = 1;
    texture->ApplySettings();
    PooledGrabTexture* grab = new PooledGrabTexture();
    grab->renderTexture = texture;
    grab->texture = grab;
    // A resolved colour surface wins over the texture's plain colour surface, which is used only
    // when there is no resolved one.
    grab->colorSurface = texture->GetResolvedColorSurface() != nullptr ? texture->GetResolvedColorSurface() : texture->GetColorSurface();
    grab->width = texture->GetWidth();
    grab->height = texture->GetHeight();
    return grab;
}

void ReleaseTemporaryGrabTexture(GrabTexture* texture)
{
    if (texture == nullptr)
        return;
    // The downcast holds only for pointers that came from GetTemporaryGrabTexture, and it lets the
    // delete run on the full type.
    PooledGrabTexture* grab = static_cast<PooledGrabTexture*>(texture);
    if (RenderBufferManager* pool = GetRenderBufferManager())
        pool->ReleaseTempBuffer(grab->renderTexture);
    delete grab;
}
