// The content of the GI debug textures: the size of each kind and the copy of a system's albedo,
// emission, charting, irradiance or directionality into a debug texture, terrain chunks joined.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/GIKit/KitMaterial.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/GI/Enlighten/GIManager.h"
#include "Runtime/GI/Enlighten/GISystemTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/FloatToHalf.h"

namespace
{
    // Two lookups: the system's hash gives a data hash, and that finds the loaded radiosity data
    // in the cache. Null when there is no runtime manager or the system is not registered with it.
    RadiosityData* GIFillFindData(const Hash128& systemHash)
    {
        EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
        if (manager == nullptr)
            return nullptr;
        auto found = manager->m_GuidToHash.find(systemHash);
        return found != manager->m_GuidToHash.end() ? manager->m_DataCache.FindRadiosityData(found->second) : nullptr;
    }

    // Clamps, then rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128, and both 1.0 and 4.0 give
    // 255. The clamp has to come first, since converting a float outside the range of uint8_t is
    // undefined.
    uint8_t GIFillTo8Bits(float value) { return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); }
}

// Width and height are written only on success, so a caller's values survive a false return. The
// sizes are those of one system; joining terrain chunks is left to the callers.
bool GetGIDebugTextureSize(const Hash128& systemHash, int32_t type, int& width, int& height)
{
    RadiosityData* data = GIFillFindData(systemHash);
    if (data == nullptr)
        return false;
    switch (type)
    {
        case kGITextureAlbedo:
        case kGITextureEmissive:
        {
            if (data->systemCore == nullptr)
                return false;
            // The buffer is checked as well as the size, because a system can have a core without
            // holding this kind of texels.
            void* texels = type == kGITextureAlbedo ? data->GetAlbedoTextureData() : data->GetEmissiveTextureData();
            int32_t w = 0, h = 0;
            if (texels == nullptr || !Enlighten::GetTextureSize(*data->systemCore, 1, w, h))
                return false;
            width = w, height = h;
            return true;
        }
        case kGITextureCharting:
        case kGITextureIrradiance:
        case kGITextureDirectionality:
            if (data->systemCore == nullptr)
                return false;
            // These three types share the resolution of the solver's output, not that of the input
            // texture used above.
            width = data->systemCore->GetOutputWidth();
            height = data->systemCore->GetOutputHeight();
            return true;
        case kGITextureInputWorkspace:
        {
            if (data->inputWorkspace == nullptr)
                return false;
            const int points = int(Enlighten::GetInputPointCount(*data->inputWorkspace));
            if (points <= 0)
                return false;
            // Ten points give width 3 and height 10 / 3 + 1 = 4, which is 12 cells. The added row
            // means the grid has room for all points even when the division leaves a remainder;
            // nine points also get 3 by 4.
            width = std::max(1, int(std::sqrt(double(points))));
            height = points / width + 1;
            return true;
        }
        default:
            return false;
    }
}

namespace
{
    // The lit input points, one colour each in point order, the rest of the colours zero.
    bool GIFillCopyInputPoints(const Hash128& systemHash, ColorRGBA32* colours, int64_t count)
    {
        EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
        if (manager == nullptr)
            return false;
        // Tried first, yet the kit may still be missing afterwards, hence the null test below.
        manager->EnsureUpdateManager();
        Enlighten::IUpdateManager* kit = manager->m_UpdateManager;
        RadiosityData* data = GIFillFindData(systemHash);
        if (kit == nullptr || data == nullptr || data->inputWorkspace == nullptr)
            return false;
        // The worker puts the system's input lighting where the command points; the flush waits
        // for it (a kit without a worker runs the command at once).
        float* lighting = nullptr;
        // The command holds the address of a local variable, so the flush must run before this
        // function reads lighting or returns.
        if (!kit->EnqueueCommand(Enlighten::NewCommand<Enlighten::CopyInputLightingCommand>(Geo::GeoGuid::FromBytes(systemHash.bytes), &lighting)))
            return false;
        kit->FlushCommands();
        std::vector<ColorRGBA32> lit;
        const int32_t points = Enlighten::GetNumberOfPointsInInputWorkspace(data->inputWorkspace);
        for (int32_t i = 0; i < points; ++i)
        {
            Enlighten::InputWorkspaceDebugPoint point;
            Enlighten::InputWorkspaceLitDebugPoint litPoint;
            // A point the kit cannot describe is skipped without leaving a gap, so the colours
            // after it move up one place.
            if (!Enlighten::GetInputWorkspaceDebugPoint(data->inputWorkspace, &point, i) ||
                !Enlighten::GetInputWorkspaceLitDebugPoint(data->inputWorkspace, &litPoint, i, lighting))
                continue;
            lit.push_back(ColorRGBA32(GIFillTo8Bits(litPoint.m_Lighting[0]), GIFillTo8Bits(litPoint.m_Lighting[1]),
                                      GIFillTo8Bits(litPoint.m_Lighting[2]), 255));
        }
        // The colours in lit are copies, so the lighting buffer can go before they are written
        // out.
        Geo::AlignedFree(lighting);
        // Clearing first gives unused cells alpha 0, while lit points have alpha 255: ten points
        // in a grid of 12 leave two clear cells. Points beyond count are dropped.
        std::fill_n(colours, count, ColorRGBA32(0, 0, 0, 0));
        std::copy_n(lit.begin(), std::min<int64_t>(count, int64_t(lit.size())), colours);
        return true;
    }
}

// Writes one system's texels row after row from the start of colours; entries past the system's
// texel count are not touched. The input workspace takes its own path, which does overwrite the
// whole range.
bool CopyRuntimeTexels(const Hash128& systemHash, int32_t type, ColorRGBA32* colours, int64_t count)
{
    if (type == kGITextureInputWorkspace)
        return GIFillCopyInputPoints(systemHash, colours, count);
    if (type != kGITextureAlbedo && type != kGITextureEmissive)
        return false;
    RadiosityData* data = GIFillFindData(systemHash);
    if (data == nullptr || data->systemCore == nullptr)
        return false;
    const void* texels = type == kGITextureAlbedo ? data->GetAlbedoTextureData() : data->GetEmissiveTextureData();
    int32_t width = 0, height = 0;
    // The product is taken in 64 bits and compared with count before anything is written, so a
    // system larger than the caller's buffer fails instead of overrunning it.
    if (texels == nullptr || !Enlighten::GetTextureSize(*data->systemCore, 1, width, height) || int64_t(width) * height > count)
        return false;
    const int64_t texelCount = int64_t(width) * height;
    // Albedo is stored as four bytes a texel, the same size as ColorRGBA32, so it can be copied as
    // a block.
    if (type == kGITextureAlbedo)
        memcpy(colours, texels, size_t(texelCount) * 4);
    else
    {
        // Emission is four half floats a texel.
        const uint16_t* halves = static_cast<const uint16_t*>(texels);
        for (int64_t i = 0; i < texelCount; ++i, halves += 4)
            colours[i] = ColorRGBA32(GIFillTo8Bits(HalfToFloat(halves[0])), GIFillTo8Bits(HalfToFloat(halves[1])),
                                     GIFillTo8Bits(HalfToFloat(halves[2])), GIFillTo8Bits(HalfToFloat(halves[3])));
    }
    return true;
}

// Gathers the pixels in a local array and writes the output once at the end, so a failure leaves
// the output untouched. Irradiance and directionality come from the atlas texture in the request;
// other types are copied from the systems themselves, chunk by chunk for a split terrain.
int32_t FillGIDebugTexture(const GIDebugSnapshotRequest& request, const Hash128& systemHash, int32_t type)
{
    int width = 0, height = 0;
    if (!GetGIDebugTextureSize(systemHash, type, width, height))
        return kGIDebugFillNoSize;
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return kGIDebugFillNotMapped;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const EnlightenSystemInformation* system = mapping.FindSystemByHash(systemHash);
    if (system == nullptr)
        return kGIDebugFillNotMapped;
    int chunksX = 0, chunksY = 0;
    const bool chunked = mapping.GetTerrainChunkCountsByHash(chunksX, chunksY, systemHash) && chunksX > 0 && chunksY > 0;

    std::vector<ColorRGBA32> pixels;
    if (type != kGITextureIrradiance && type != kGITextureDirectionality)
    {
        if (chunked)
        {
            // The chunks are taken as chunksX * chunksY consecutive entries of m_Systems,
            // beginning with the system asked for. Their order in that list does not decide their
            // place in the picture; the scale and offset below do.
            const int firstSystem = mapping.FindSystemIndexByHash(systemHash);
            const EnlightenRendererInformation* terrain = mapping.GetFirstRendererOfSystem(firstSystem);
            pixels.assign(size_t(chunksX) * width * chunksY * height, ColorRGBA32(0, 0, 0, 0));
            // One buffer, sized from the first system, serves all chunks. A chunk with more texels
            // does not fit and fails the whole fill.
            std::vector<ColorRGBA32> chunk(size_t(width) * height);
            for (int i = 0; i < chunksX * chunksY; ++i)
            {
                const size_t index = size_t(firstSystem + i);
                if (terrain == nullptr || index >= mapping.m_Systems.size())
                    return kGIDebugFillCopyFailed;
                const Hash128& chunkHash = mapping.m_Systems[index].inputSystemHash;
                Vector4f scaleOffset;
                if (!CopyRuntimeTexels(chunkHash, type, chunk.data(), int64_t(chunk.size())) ||
                    !mapping.GetTerrainChunkST(scaleOffset, terrain->renderer, chunkHash))
                    return kGIDebugFillCopyFailed;
                // Offset divided by scale is the chunk's place in the grid: scale 0.5 with offset
                // 0.5 gives 1. Adding a half before the floor rounds to nearest, so 0.9999 still
                // lands in column 1.
                const int column = int(std::floor(scaleOffset.z / scaleOffset.x + 0.5f));
                const int row = int(std::floor(scaleOffset.w / scaleOffset.y + 0.5f));
                // Keeps the row copies inside pixels.
                if (column < 0 || column >= chunksX || row < 0 || row >= chunksY)
                    return kGIDebugFillCopyFailed;
                // Each chunk row goes to its place in the joined picture. With two columns of 4 by
                // 4 chunks, column 1, row 1 and y = 2 start at (4 + 2) * 8 + 4 = 52, which is row
                // 6, texel 4.
                for (int y = 0; y < height; ++y)
                    std::copy_n(chunk.begin() + ptrdiff_t(y) * width, width,
                                pixels.begin() + (ptrdiff_t(row) * height + y) * ptrdiff_t(chunksX) * width + ptrdiff_t(column) * width);
            }
            width *= chunksX;
            height *= chunksY;
        }
        else
        {
            pixels.assign(size_t(width) * height, ColorRGBA32(0, 0, 0, 0));
            if (!CopyRuntimeTexels(systemHash, type, pixels.data(), int64_t(pixels.size())))
                return kGIDebugFillCopyFailed;
        }
    }
    else
    {
        if (request.source == nullptr)
            return kGIDebugFillNoSource;
        if (chunked)
        {
            // Neighbouring chunks share their edge texels.
            width = chunksX * (width - 1) + 1;
            height = chunksY * (height - 1) + 1;
        }
        pixels.resize(size_t(width) * height);
        // One read covers all chunks, as they lie together in the atlas. The rectangle starts at
        // this system's offset and extends to higher x and y.
        if (!request.source->GetPixelsColor32(system->atlasOffsetX, system->atlasOffsetY, width, height, 0, pixels.data(), 0))
            return kGIDebugFillNoSource;
    }
    // Tested last, so an earlier failure is the one reported: an irradiance request with neither
    // source nor output returns kGIDebugFillNoSource.
    if (request.output == nullptr)
        return kGIDebugFillNoOutput;
    // The output must have the joined size, since the whole array is passed for mip 0.
    request.output->SetPixels32(0, pixels.data(), int64_t(pixels.size()));
    return kGIDebugFillDone;
}
