/*
 * Maintains a texture that has a size and a texel size but no pixels, and supplies the factory and
 * object size under which its class is created.
 */
#include "Runtime/Graphics/Texture/LowerResBlitTexture.h"

#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Objects/Core/EngineClasses.h"

LowerResBlitTexture::LowerResBlitTexture(MemLabelId label, ObjectCreationMode mode) : Texture(label, mode) {}

LowerResBlitTexture::~LowerResBlitTexture() {}

void LowerResBlitTexture::CleanupBeforeDelete()
{
    // The map entry goes first: once the id is freed, a new texture may take it.
    TextureIdMap::Remove(m_TexID);
    Texture::CleanupBeforeDelete();
}

void LowerResBlitTexture::SetSize(int width, int height, bool flipped)
{
    m_Width = width;
    m_Height = height;
    // A side of zero or less gives a texel size of 1 instead of a division by zero; a width of
    // 1000 gives 0.001.
    m_TexelSizeX = width > 0 ? 1.0f / float(width) : 1.0f;
    m_TexelSizeY = height > 0 ? 1.0f / float(height) : 1.0f;
    if (flipped)
        m_TexelSizeY = -m_TexelSizeY;
}

void ProvideLowerResBlitTextureClassImplementation()
{
    EngineClassImplementation blit;
    blit.factory = &ProduceEngineObject<LowerResBlitTexture>;
    blit.size = int32_t(sizeof(LowerResBlitTexture));
    ProvideEngineClassImplementation(ClassID::LowerResBlitTexture, blit);
}
