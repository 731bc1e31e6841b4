/*
 * Borrows one or two pooled render textures and returns them, with m_Allocated pairing the two
 * calls. The destructor releases whatever is still held.
 */
#include "Runtime/Graphics/Texture/StereoRenderTexture.h"

#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Logging/LogAssert.h"

StereoRenderTexture::~StereoRenderTexture()
{
    if (m_Allocated)
        ReleaseTemporary();
}

void StereoRenderTexture::AllocateTemporary(const RenderTextureDescriptor& descriptor)
{
    if (m_Allocated)
    {
        ErrorString("StereoRenderTexture already allocated.");
        return;
    }
    RenderBufferManager* pool = GetRenderBufferManager();
    // Set before the pool is checked, so without a pool the object counts as allocated though
    // empty, and ReleaseTemporary must still be called before the next allocation.
    m_Allocated = true;
    if (pool == nullptr)
        return;
    RenderTextureDescriptor desc = descriptor;
    m_Left = pool->GetTempBufferWithDesc(desc);
    if (descriptor.stereoUsage == 1)
    {
        // The second request starts from the caller's descriptor again.
        desc = descriptor;
        m_Right = pool->GetTempBufferWithDesc(desc);
    }
    else
        m_Right = nullptr;
}

void StereoRenderTexture::ReleaseTemporary()
{
    if (!m_Allocated)
    {
        ErrorString("Can't release a temp StereoRenderTexture that is not allocated.");
        return;
    }
    if (RenderBufferManager* pool = GetRenderBufferManager())
    {
        pool->ReleaseTempBuffer(m_Left);
        pool->ReleaseTempBuffer(m_Right);
    }
    m_Left = m_Right = nullptr;
    m_Allocated = false;
}
