/*
 * Derives a content key for a debug view of one GI system and builds a texture holding that
 * content. BuildSnapshotTexture finds the system in the scene mapping, works out the size with
 * terrain chunks joined, has BuildSystemTexture make a zeroed texture, then fills it through
 * SnapshotFillFloat or FillGIDebugTexture and uploads it. The key mixes in counters of the runtime
 * manager that the GI frame update advances, so a caller can compare keys and rebuild only after a
 * change.
 */
#include "Runtime/GI/Enlighten/GISnapshots.h"

#include <algorithm>
#include <vector>

#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/GI/Enlighten/GIManager.h"
#include "Runtime/GI/Enlighten/GISystemTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/FloatToHalf.h"
#include "Runtime/Utilities/SpookyHash.h"

namespace
{
    const int32_t kSnapshotRGB9e5Format = 22;

    // The fill of emission and shared-exponent irradiance in float colours (the 8-bit fill would lose
    // their range). A GIDebugFillResult.
    int32_t SnapshotFillFloat(EnlightenRuntimeManager& manager, const GIDebugSnapshotRequest& request, int width, int height)
    {
        // Called for its verdict alone: the copies below use the width and height passed in, which
        // the caller took from the output texture.
        int sizeW = 0, sizeH = 0;
        if (!GetGIDebugTextureSize(request.systemHash, request.type, sizeW, sizeH))
            return kGIDebugFillNoSize;
        LightmapSettings* settings = GetLightmapSettings();
        const EnlightenSystemInformation* system = settings != nullptr ? settings->GetEnlightenSceneMapping().FindSystemByHash(request.systemHash) : nullptr;
        if (system == nullptr)
            return kGIDebugFillNotMapped;

        // Starts at zero, so texels that the emission copy does not reach come out as zero.
        std::vector<ColorRGBAf> colours(size_t(width) * size_t(height), ColorRGBAf(0, 0, 0, 0));
        if (request.type == kGITextureEmissive)
        {
            auto found = manager.m_GuidToHash.find(request.systemHash);
            RadiosityData* data = found != manager.m_GuidToHash.end() ? manager.m_DataCache.FindRadiosityData(found->second) : nullptr;
            const uint16_t* halves = data != nullptr && data->systemCore != nullptr ? static_cast<const uint16_t*>(data->GetEmissiveTextureData()) : nullptr;
            int32_t texW = 0, texH = 0;
            if (halves == nullptr || !data->GetAlbedoTextureSize(texW, texH))
                return kGIDebugFillDone;
            // The smaller of the two texel counts bounds the loop, so neither the kit's buffer nor
            // colours is overrun.
            const int64_t count = std::min<int64_t>(int64_t(texW) * texH, int64_t(colours.size()));
            for (int64_t i = 0; i < count; ++i, halves += 4)
                colours[size_t(i)] = ColorRGBAf(HalfToFloat(halves[0]), HalfToFloat(halves[1]), HalfToFloat(halves[2]), HalfToFloat(halves[3]));
        }
        else
        {
            if (request.source == nullptr)
                return kGIDebugFillNoSource;
            if (!request.source->GetPixels(system->atlasOffsetX, system->atlasOffsetY, width, height, 0, colours.data(), 0))
                return kGIDebugFillNoSource;
        }
        if (request.output == nullptr)
            return kGIDebugFillNoOutput;
        request.output->SetPixels(0, 0, width, height, int64_t(colours.size()), colours.data(), 0, 0);
        return kGIDebugFillDone;
    }
}

// The two halves of the system hash are the seeds, and each Hash128 call replaces them with its
// result, so the steps chain. Raising the upload count from 7 to 8 changes the irradiance key but
// leaves the albedo key alone. Types outside the two groups get a key that depends on system and
// type only.
Hash128 GetSnapshotKey(const EnlightenRuntimeManager& manager, const Hash128& systemHash, int32_t type)
{
    uint64_t first = systemHash.Half(0), second = systemHash.Half(1);
    SpookyHash::Hash128(&type, sizeof(type), &first, &second);
    switch (type)
    {
        case kGITextureAlbedo:
        case kGITextureEmissive:
            SpookyHash::Hash128(&manager.m_AlbedoApplyCount, sizeof(manager.m_AlbedoApplyCount), &first, &second);
            break;
        case kGITextureIrradiance:
        case kGITextureDirectionality:
        case kGITextureInputWorkspace:
            SpookyHash::Hash128(&manager.m_TextureUploadCount, sizeof(manager.m_TextureUploadCount), &first, &second);
            break;
        default:
            break;
    }
    return Hash128(first, second);
}

int32_t BuildSnapshotTexture(EnlightenRuntimeManager& manager, const Hash128& systemHash, int32_t type)
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return 0;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const EnlightenSystemInformation* system = mapping.FindSystemByHash(systemHash);
    int width = 0, height = 0;
    if (system == nullptr || !GetGIDebugTextureSize(systemHash, type, width, height))
        return 0;

    GIDebugSnapshotRequest request;
    request.type = type;
    // The manager's atlas set holds irradiance in slot 0 and directionality in slot 1. For other
    // types source stays null, as their fills read the system's own data.
    request.key = GetSnapshotKey(manager, systemHash, type);
    request.systemHash = systemHash;
    if (type == kGITextureIrradiance || type == kGITextureDirectionality)
        request.source = manager.GetAtlasTexture(system->radiositySystemHash, type == kGITextureIrradiance ? 0 : 1);

    int chunksX = 0, chunksY = 0;
    if (mapping.GetTerrainChunkCountsByHash(chunksX, chunksY, systemHash) && chunksX > 0 && chunksY > 0)
    {
        if (type == kGITextureIrradiance || type == kGITextureDirectionality)
        {
            // Atlas chunks overlap by one edge texel: two chunks 33 wide join to 2 * 32 + 1 = 65.
            // FillGIDebugTexture repeats this formula, and the two must agree or its pixel count
            // will not match the output.
            width = chunksX * (width - 1) + 1;
            height = chunksY * (height - 1) + 1;
        }
        else
        {
            // Here the chunks lie side by side without overlap, so two chunks 33 wide make 66.
            width *= chunksX;
            height *= chunksY;
        }
    }

    request.output = BuildSystemTexture(width, height, type, nullptr);
    if (request.output == nullptr)
        return 0;
    // Emission follows the irradiance format too: both take the float path when it is format 22,
    // and the 8-bit path otherwise.
    const bool floatFill = (type == kGITextureEmissive || type == kGITextureIrradiance) && GetGIIrradianceTextureFormat() == kSnapshotRGB9e5Format;
    const int32_t result = floatFill ? SnapshotFillFloat(manager, request, width, height) : FillGIDebugTexture(request, systemHash, type);
    if (result != kGIDebugFillDone)
    {
        // Nothing else refers to the texture.
        DeleteEngineObject(request.output);
        return 0;
    }
    // The fill functions write only the pixel data, so the upload has to follow them.
    request.output->Apply(false, false);
    return request.output->GetInstanceID();
}

bool IsGIRunning() { return GetEnlightenRuntimeManager() != nullptr; }

bool IsIrradianceRGB9e5() { return GetGIIrradianceTextureFormat() == kSnapshotRGB9e5Format; }
