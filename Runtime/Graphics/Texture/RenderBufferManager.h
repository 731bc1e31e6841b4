#pragma once
// RenderBufferManager: the pool of temporary render textures. A request is a render-texture
// descriptor; a released texture with a matching descriptor is handed out again, and one nobody took
// for more than the collection's maximum age (in collection passes) is destroyed. One per process.
#include <cstdint>
#include <list>
#include <map>

#include "Runtime/Graphics/Texture/RenderTexture.h"

class RenderBufferManager
{
public:
    ~RenderBufferManager();

    // Builds a descriptor from the request flags (bit 0 cube, 5 2D array, 1 no surfaces, 4 random
    // write, 6 dynamic scaling, 11 multisampled binding) and asks for it; read-write mode 1 is linear.
    RenderTexture* GetTempBuffer(int width, int height, int depthFormat, int colorFormat, uint32_t requestFlags, int readWrite, int antiAliasing,
                                 int memorylessMode);
    // A pooled or new texture for the descriptor, which gets the resolved size and sRGB bit; null
    // for an impossible request. Sizes below 1 are taken from the current camera (-n: its size / n).
    RenderTexture* GetTempBufferWithDesc(RenderTextureDescriptor& desc);
    // Gives a texture back; one the pool did not hand out logs an error and stays as it is.
    void ReleaseTempBuffer(RenderTexture* texture);
    // Advances the frame counter and destroys free textures older than maximumAge passes.
    void GarbageCollect(int maximumAge);
    // Destroys every texture of the pool, in use or free.
    void Cleanup();

    size_t CountFree() const { return m_Free.size(); }
    size_t CountInUse() const { return m_InUse.size(); }

private:
    struct FreeEntry
    {
        int32_t releaseFrame;
        int32_t texture;  // instance id
        RenderTextureDescriptor desc;
    };
    std::list<FreeEntry> m_Free;
    std::map<int32_t, RenderTextureDescriptor> m_InUse;
    int32_t m_NameCounter = 0;
    int32_t m_FrameCounter = 0;
};

// The manager (null before start-up and after shutdown).
RenderBufferManager* GetRenderBufferManager();
void CreateRenderBufferManager();
void DestroyRenderBufferManager();
