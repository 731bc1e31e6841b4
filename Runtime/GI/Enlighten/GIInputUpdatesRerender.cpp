// Re-rendering one system's surface data through the meta passes (see GIInputUpdates.h).
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Platform/GIKit/KitMaterial.h"
#include "Runtime/Camera/Lighting/GISceneMapping.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GI/Enlighten/GIDataCache.h"
#include "Runtime/GI/Enlighten/GIInputUpdates.h"
#include "Runtime/GI/Enlighten/GIManager.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/Objects/Core/BaseObject.h"

namespace
{
    // A 16-byte aligned scratch block freed on every path.
    struct GIRerenderBlock
    {
        // A size of 0 and a failed allocation both leave memory null, which the callers test. The
        // reset is needed because posix_memalign does not promise the pointer's value on failure.
        explicit GIRerenderBlock(size_t size)
        {
            if (size == 0 || posix_memalign(&memory, 16, size) != 0)
                memory = nullptr;
        }
        ~GIRerenderBlock() { free(memory); }
        // A copy would free the same block twice.
        GIRerenderBlock(const GIRerenderBlock&) = delete;
        GIRerenderBlock& operator=(const GIRerenderBlock&) = delete;
        uint8_t* bytes() const { return static_cast<uint8_t*>(memory); }
        void* memory = nullptr;
    };

    // Null for an ID of 0, an unregistered object or one that is not a Renderer; the cast needs
    // the type check.
    const Renderer* GIRerenderFindRenderer(int32_t instanceID)
    {
        Object* object = instanceID != 0 ? FindRegisteredObject(instanceID) : nullptr;
        return object != nullptr && object->GetType()->IsDerivedFrom(TYPEOF(Renderer)) ? static_cast<const Renderer*>(object) : nullptr;
    }
}

// Order matters: the system's data and buffers are checked before the first render, then the
// texture data is written, then the kit buffers are derived from it. The kit system is told only
// by a later ApplyAlbedo, for which ProcessMaterialRenders queues the system on success.
bool RerenderSystemMaterials(EnlightenRuntimeManager& manager, const Hash128& systemGuid, const EnlightenSceneMapping& mapping,
                             bool emissionEnabled)
{
    const auto hash = manager.m_GuidToHash.find(systemGuid);
    if (hash == manager.m_GuidToHash.end())
        return false;
    RadiosityData* data = manager.m_DataCache.FindRadiosityData(hash->second);
    if (data == nullptr)
        return false;
    void* albedoTexture = data->GetAlbedoTextureData();
    void* emissiveTexture = data->GetEmissiveTextureData();
    void* albedoBuffer = data->GetAlbedoBuffer();
    void* emissiveBuffer = data->GetEmissiveBuffer();
    void* workspace = data->GetDynamicMaterialWorkspace();
    if (albedoTexture == nullptr || emissiveTexture == nullptr || albedoBuffer == nullptr || emissiveBuffer == nullptr ||
        workspace == nullptr || data->materialData == nullptr)
        return false;

    int32_t width = 0, height = 0;
    if (!data->GetAlbedoTextureSize(width, height))
        return false;
    const size_t texels = size_t(width) * size_t(height);
    // Rendering goes to a scratch block, so a failed render leaves the old texture data in place.
    // A 64 x 32 texture has 2048 texels, hence 8192 bytes here and 16384 for the emission.
    GIRerenderBlock albedo(texels * 4);
    if (albedo.memory == nullptr)
        return false;

    const EnlightenSystemInformation* system = mapping.FindSystemByHash(systemGuid);
    std::vector<MetaPassEntry> entries;
    // Without a mapping entry the list stays empty and RenderAlbedo's answer decides.
    if (system != nullptr)
    {
        for (uint32_t i = 0; i < system->rendererSize; ++i)
        {
            const size_t index = size_t(system->rendererIndex) + i;
            // The indices only grow, so once one is past the end all later ones are too.
            if (index >= mapping.m_Renderers.size())
                break;
            const EnlightenRendererInformation& info = mapping.m_Renderers[index];
            MetaPassEntry entry;
            entry.instanceID = info.renderer;
            // Terrains come only with the terrain module, which the player does not have: every
            // entry keeps the unit terrain scale-offset.
            const Vector4f st = EnlightenSceneMapping::ComputeDynamicLightmapST(GIRerenderFindRenderer(info.renderer), info);
            entry.atlasScaleOffset[0] = st.x;
            entry.atlasScaleOffset[1] = st.y;
            entry.atlasScaleOffset[2] = st.z;
            entry.atlasScaleOffset[3] = st.w;
            entries.push_back(entry);
        }
    }

    const GIChartIndexMap* charts = data->chartIndexMap;
    // The render size is twice the width and height, 128 x 64 for a 64 x 32 texture, while the
    // block holds just the texture's own size.
    if (!RenderAlbedo(width * 2, height * 2, entries.data(), entries.size(), albedo.bytes(), 1, 1, kMetaPassAlbedo, true, charts))
        return false;
    memcpy(albedoTexture, albedo.memory, texels * 4);

    // With emission off the texture data is zeroed, so what an earlier render left there does not
    // reach the emissive buffer below.
    if (emissionEnabled)
    {
        GIRerenderBlock emission(texels * 8);
        if (emission.memory == nullptr)
            return false;
        if (!RenderEmission(width * 2, height * 2, entries.data(), entries.size(), emission.bytes(), 1, 1, kMetaPassRealtimeEmission, true,
                            charts))
            return false;
        memcpy(emissiveTexture, emission.memory, texels * 8);
    }
    else
        memset(emissiveTexture, 0, texels * 8);

    // The row pitch is in bytes: 4 per albedo texel, 8 per emission texel. Both textures share the
    // same width and height.
    Enlighten::InputTextureParams albedoParams;
    albedoParams.m_Pixels = albedoTexture;
    albedoParams.m_Width = width;
    albedoParams.m_Height = height;
    albedoParams.m_RowPitch = width * 4;
    if (!Enlighten::InitialiseAlbedoBufferFromTexture(workspace, *data->materialData, albedoParams, 1, albedoBuffer))
        return false;
    Enlighten::InputTextureParams emissiveParams = albedoParams;
    emissiveParams.m_Pixels = emissiveTexture;
    emissiveParams.m_RowPitch = width * 8;
    return Enlighten::InitialiseEmissiveBufferFromTexture(workspace, *data->materialData, emissiveParams, 1, emissiveBuffer);
}
