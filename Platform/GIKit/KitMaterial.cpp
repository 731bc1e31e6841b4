#include "Platform/GIKit/KitMaterial.h"

#include <cstring>

namespace
{
    // Every runtime block starts with a small header the kit checks when it is handed back.
    struct KitRuntimeHeader
    {
        uint32_t magic;
        uint32_t count;
        uint32_t reserved[2];
    };
    const uint32_t kKitWorkspaceMagic = 0x574D4447u; // "GDMW"
    const uint32_t kKitAlbedoMagic = 0x42414447u;    // "GDAB"
    const uint32_t kKitEmissiveMagic = 0x42454447u;  // "GDEB"
    const uint32_t kKitTexelBytes = 16;              // four floats per cluster or input point

    // 0 (nothing can be allocated) when the size does not fit 32 bits.
    uint32_t KitRuntimeSize(uint32_t count)
    {
        const uint64_t size = sizeof(KitRuntimeHeader) + uint64_t(count) * kKitTexelBytes;
        return size > 0xFFFFFFFFull ? 0 : uint32_t(size);
    }

    void* KitCreateRuntime(void* memory, uint32_t magic, uint32_t count)
    {
        if (memory == nullptr)
            return nullptr;
        memset(memory, 0, KitRuntimeSize(count));
        KitRuntimeHeader* header = static_cast<KitRuntimeHeader*>(memory);
        header->magic = magic;
        header->count = count;
        return memory;
    }
}

namespace Enlighten
{
    uint32_t GetInputPointCount(const InputWorkspace& workspace)
    {
        return workspace.main.length > 0 ? uint32_t(workspace.main.length) / uint32_t(sizeof(InputPoint)) : 0;
    }

    uint32_t GetClusterCount(const ClusterAlbedoWorkspaceMaterialData& material)
    {
        return material.first.length > 0 ? uint32_t(material.first.length) / 8 : 0;
    }

    uint32_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData& material)
    {
        return KitRuntimeSize(GetClusterCount(material));
    }
    void* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData& material, void* memory)
    {
        return KitCreateRuntime(memory, kKitWorkspaceMagic, GetClusterCount(material));
    }

    uint32_t CalcAlbedoBufferSize(const InputWorkspace& workspace) { return KitRuntimeSize(GetInputPointCount(workspace)); }
    void* CreateAlbedoBuffer(const InputWorkspace& workspace, void* memory)
    {
        return KitCreateRuntime(memory, kKitAlbedoMagic, GetInputPointCount(workspace));
    }

    uint32_t CalcEmissiveBufferSize(const InputWorkspace& workspace) { return KitRuntimeSize(GetInputPointCount(workspace)); }
    void* CreateEmissiveBuffer(const InputWorkspace& workspace, void* memory)
    {
        return KitCreateRuntime(memory, kKitEmissiveMagic, GetInputPointCount(workspace));
    }

    bool GetTextureSize(const RadSystemCore& core, int shift, int32_t& width, int32_t& height)
    {
        const int32_t outputWidth = core.GetOutputWidth(), outputHeight = core.GetOutputHeight();
        if (outputWidth <= 0 || outputHeight <= 0 || shift < 0 || shift > 30)
        {
            width = height = -1;
            return false;
        }
        width = outputWidth >> shift;
        height = outputHeight >> shift;
        return true;
    }
}
