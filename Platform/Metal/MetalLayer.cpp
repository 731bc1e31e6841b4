// The view's layer and its drawables.
#include "Platform/Metal/MetalLayer.h"

namespace mtl
{
    // Stored unchecked: a zero or negative size makes NextDrawable answer null, and drawables
    // already handed out keep their size.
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
        // Framebuffer-only gives usage 4, otherwise 4 | 1 = 5, which adds shader reads.
        descriptor.usage = kTextureUsageRenderTarget | (m_FramebufferOnly ? 0u : kTextureUsageShaderRead);
        TextureRef texture = m_Device->NewTexture(descriptor);
        if (!texture)
            return nullptr;
        // Numbered before the increment, so the first is "Drawable0" and a refused texture uses up
        // no number.
        texture->SetLabel("Drawable" + std::to_string(m_DrawablesTaken));
        texture->SetFramebufferOnly(m_FramebufferOnly);
        ++m_DrawablesTaken;
        return std::make_shared<Drawable>(std::move(texture));
    }
}
