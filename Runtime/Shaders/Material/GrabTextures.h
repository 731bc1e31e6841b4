#pragma once
// The temporary render textures grab passes copy the render target into, taken from and given back
// to the temporary render-texture pool.
struct GrabTexture;
struct GrabTextureDescriptor;

GrabTexture* GetTemporaryGrabTexture(const GrabTextureDescriptor& descriptor);
void ReleaseTemporaryGrabTexture(GrabTexture* texture);
