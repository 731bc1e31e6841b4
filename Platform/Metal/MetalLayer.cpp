#include "Platform/Metal/MetalLayer.h"

namespace mtl
{
    TextureDescriptor TextureDescriptor::Texture2D(PixelFormat format, int width, int height)
    {
        TextureDescriptor descriptor;
        descriptor.pixelFormat = format;
        descriptor.width = width;
        descriptor.height = height;
        return descriptor;
    }

    TextureRef Device::NewTexture(const TextureDescriptor& d)
    {
        const bool multisample = d.type == kTextureType2DMultisample;
        const bool valid = d.width > 0 && d.height > 0 && d.pixelFormat != kPixelFormatInvalid && d.depth == 1 && d.arrayLength == 1 &&
                           d.mipmapLevelCount >= 1 && SupportsTextureSampleCount(d.sampleCount) && (multisample == (d.sampleCount > 1)) &&
                           (d.type == kTextureType2D || multisample);
        if (!valid)
        {
            ++m_Refused;
            return nullptr;
        }
        m_Created.push_back(d);
        return std::make_shared<Texture>(d);
    }

    CommandQueueRef Device::NewCommandQueue()
    {
        ++m_Queues;
        return std::make_shared<CommandQueue>();
    }

    void Layer::SetDrawableSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
    }

    DrawableRef Layer::NextDrawable()
    {
        if (!m_Device || m_Width <= 0 || m_Height <= 0 || !m_DrawablesAvailable)
            return nullptr;
        TextureDescriptor descriptor = TextureDescriptor::Texture2D(m_PixelFormat, m_Width, m_Height);
        descriptor.usage = kTextureUsageRenderTarget | (m_FramebufferOnly ? 0u : kTextureUsageShaderRead);
        TextureRef texture = m_Device->NewTexture(descriptor);
        if (!texture)
            return nullptr;
        ++m_DrawablesTaken;
        return std::make_shared<Drawable>(std::move(texture));
    }
}
