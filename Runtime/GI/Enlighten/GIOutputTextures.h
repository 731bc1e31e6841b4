#pragma once
// The GI kit's output textures as the engine gives them: no graphics resource, only a rectangle of
// the CPU image of a GI output atlas that the kit writes at the atlas's row pitch. The engine
// uploads the atlas itself. Both objects come from the kit's allocator and end with the texture's
// Release; their fields never change after creation, so the kit's worker threads read them freely.
#include <cstdint>

#include "Platform/GIKit/KitRuntime.h"

class VeltoGPUTextureUpdater : public Enlighten::IGpuTextureUpdater
{
public:
    VeltoGPUTextureUpdater(int32_t textureFormat, int32_t rowPitch, void* destination, int32_t width, int32_t height,
                           int32_t colorSpace, int32_t outputIndex);
    ~VeltoGPUTextureUpdater() override {}

    void Release() override;
    void* GetDestination() override { return m_Destination; }
    int32_t GetRowPitch() override { return m_RowPitch; }
    int32_t GetPendingUploadCount() override { return 0; }
    bool IsCpuWritable() override { return true; }
    void BeginWrite() override {}
    void EndWrite() override {}
    void Invalidate() override {}
    void Detach() override {}
    bool IsFormat(int32_t textureFormat) override { return textureFormat == m_TextureFormat; }

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetColorSpace() const { return m_ColorSpace; }
    int32_t GetOutputIndex() const { return m_OutputIndex; }

private:
    int32_t m_TextureFormat;
    int32_t m_RowPitch;
    int32_t m_Width;
    int32_t m_Height;
    void* m_Destination; // not owned
    int32_t m_ColorSpace;
    int32_t m_OutputIndex;
};

class VeltoGPUTexture : public Enlighten::IGpuTexture
{
public:
    explicit VeltoGPUTexture(VeltoGPUTextureUpdater* updater) : m_Updater(updater) {}
    ~VeltoGPUTexture() override {}

    // Releases the updater it still holds, then itself.
    void Release() override;
    Enlighten::IGpuTextureUpdater* GetUpdater() override { return m_Updater; }
    // Lets go of the updater without releasing it (its owner released it).
    void ForgetUpdater() { m_Updater = nullptr; }

private:
    VeltoGPUTextureUpdater* m_Updater;
};

// Null when the allocation fails.
[[nodiscard]] VeltoGPUTextureUpdater* CreateVeltoGPUTextureUpdater(int32_t textureFormat, int32_t rowPitch, void* destination,
                                                                   int32_t width, int32_t height, int32_t colorSpace,
                                                                   int32_t outputIndex);
// Null for a null updater or when the allocation fails; otherwise the texture owns the updater.
[[nodiscard]] VeltoGPUTexture* CreateVeltoGPUTexture(VeltoGPUTextureUpdater* updater);
