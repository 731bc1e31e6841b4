/*
 * Pairs placement construction in memory from the kit's allocator with teardown in the reverse
 * order, so creation and Release must change together.
 */
#include "Runtime/GI/Enlighten/GIOutputTextures.h"

#include <new>

#include "Platform/GIKit/GeoAllocator.h"

VeltoGPUTextureUpdater::VeltoGPUTextureUpdater(int32_t textureFormat, int32_t rowPitch, void* destination, int32_t width, int32_t height,
                                               int32_t colorSpace, int32_t outputIndex)
    : m_TextureFormat(textureFormat), m_RowPitch(rowPitch), m_Width(width), m_Height(height), m_Destination(destination),
      m_ColorSpace(colorSpace), m_OutputIndex(outputIndex)
{
}

void VeltoGPUTextureUpdater::Release()
{
    // The object was built by placement new, so its destructor is called by hand; plain delete
    // would pass the block to the wrong heap.
    this->~VeltoGPUTextureUpdater();
    Geo::AlignedFree(this);
}

void VeltoGPUTexture::Release()
{
    // Null after ForgetUpdater, when the updater is already released and a second Release would
    // free it twice.
    if (m_Updater != nullptr)
    {
        m_Updater->Release();
        m_Updater = nullptr;
    }
    this->~VeltoGPUTexture();
    // No member may be touched after this.
    Geo::AlignedFree(this);
}

VeltoGPUTextureUpdater* CreateVeltoGPUTextureUpdater(int32_t textureFormat, int32_t rowPitch, void* destination, int32_t width,
                                                     int32_t height, int32_t colorSpace, int32_t outputIndex)
{
    void* memory = Geo::AlignedMalloc(sizeof(VeltoGPUTextureUpdater), 8);
    if (memory == nullptr)
        return nullptr;
    return new (memory) VeltoGPUTextureUpdater(textureFormat, rowPitch, destination, width, height, colorSpace, outputIndex);
}

VeltoGPUTexture* CreateVeltoGPUTexture(VeltoGPUTextureUpdater* updater)
{
    if (updater == nullptr)
        return nullptr;
    void* memory = Geo::AlignedMalloc(sizeof(VeltoGPUTexture), 8);
    // On failure the updater is left unreleased, so it remains the caller's to release.
    if (memory == nullptr)
        return nullptr;
    return new (memory) VeltoGPUTexture(updater);
}
