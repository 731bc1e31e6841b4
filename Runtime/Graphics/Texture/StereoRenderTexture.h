#pragma once
// A pair of temporary render textures, one per eye, or one texture both eyes share, taken from the
// temporary render-texture pool for a camera's intermediate target and given back after the frame.
#include "Runtime/Graphics/Texture/RenderTexture.h"

class StereoRenderTexture
{
public:
    StereoRenderTexture() = default;
    ~StereoRenderTexture();
    StereoRenderTexture(const StereoRenderTexture&) = delete;
    StereoRenderTexture& operator=(const StereoRenderTexture&) = delete;

    // Takes the texture (two for stereo usage 1) from the pool; an error when already allocated.
    void AllocateTemporary(const RenderTextureDescriptor& descriptor);
    // Gives them back; an error when nothing is allocated.
    void ReleaseTemporary();
    bool IsEmpty() const { return m_Left == nullptr; }
    RenderTexture* GetEyeTexture(int eye) const { return m_Right != nullptr && eye == 1 ? m_Right : m_Left; }

private:
    RenderTexture* m_Left = nullptr;
    RenderTexture* m_Right = nullptr;
    bool m_Allocated = false;
};
