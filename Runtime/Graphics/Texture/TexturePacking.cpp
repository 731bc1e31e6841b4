/*
 * Builds one atlas out of many textures. Null and repeated entries are folded away first, then one
 * pass over the distinct textures settles their packed sizes and a common format number. A search
 * re-sorts the textures, grows the atlas and finally shrinks the textures until the packing tree
 * takes them all. The rectangles are read off the tree's nodes, and the atlas is re-created,
 * cleared and filled either in whole blocks or through the blitter. Shrinking any texture rules
 * out a compressed atlas, because blocks are copied only at their stored size.
 */
#include "Runtime/Graphics/Texture/TexturePacking.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/PackingTree.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    constexpr int kMaxShrinkSteps = 100;

    // The smallest power of two not below v (1 for v <= 1), at most 2^30.
    int NextPowerOfTwo(int64_t v)
    {
        int result = 1;
        // For v = 1000 the doubling ends at 1024. The second test stops it at 2^30, before the
        // shift could overflow a signed int.
        while (result < v && result < (1 << 30))
            result <<= 1;
        return result;
    }

    // Formats the first texture may hand to the atlas; any other starts it at 4. Format 47 is not
    // among them and is reached only by merging 47 into 34 or 45.
    bool IsCandidateStart(int format) { return format == 2 || format == 10 || format == 12 || format == 13 || format == 34 || format == 45; }

    // The atlas format that can take both the formats packed so far and one more texture's format.
    int MergeCandidate(int candidate, int format)
    {
        // The order of textures does not matter within a family: 10 then 12, or 12 then 10, both
        // give 12. Once the result is 4 it stays 4, since the default case takes every later
        // format.
        switch (candidate)
        {
            case 2:
            case 13: return format == 2 || format == 13 ? candidate : 4;
            case 10: return format == 10 ? 10 : format == 12 ? 12 : 4;
            case 12: return format == 10 || format == 12 ? 12 : 4;
            case 34: return format == 34 ? 34 : format == 45 || format == 47 ? format : 4;
            case 45: return format == 34 || format == 45 ? 45 : format == 47 ? 47 : 4;
            case 47: return format == 34 || format == 45 || format == 47 ? 47 : 4;
            default: return 4;
        }
    }

    // One side of a texture brought within the limit by halving; the atlas cannot stay compressed then.
    int FitSide(int side, int limit, int& candidate)
    {
        if (side <= limit || side <= 4)
            return side;
        // With a limit of 1024, a side of 3000 goes to 1500 and then 750. A side of 9 or less is
        // halved one last time, so the result never drops below 4.
        for (;;)
        {
            const bool last = side <= 9;
            side /= 2;
            if (last || side <= limit)
                break;
        }
        candidate = 4;
        return side;
    }

    // The texels a texture takes up in the atlas, without padding. It starts as the stored size
    // and may be reduced to make the texture fit.
    struct PackSize
    {
        int width;
        int height;
    };

    bool IsFormatSupported(int format)
    {
        return GetGraphicsCaps().IsFormatSupportedForUsage1(int(GetGraphicsFormat(format, false)), 0);
    }

    // Copies one texture's block-compressed levels into the atlas's, block row by block row, while
    // the level's rectangle still starts on whole blocks of the atlas.
    void CopyCompressedTexture(Texture2D& atlas, Texture2D& texture, const PackingTreeNode& node, const PackSize& size)
    {
        SharedTextureData* atlasData = atlas.GetImageData();
        const SharedTextureData* source = texture.GetImageData();
        if (source == nullptr || !source->HasBytes())
        {
            ErrorStringFormat(
                "Could not read texture data for texture '%s'. Make sure that Read/Write access is enabled in the texture importer advanced settings\n",
                texture.GetName());
            return;
        }
        const int atlasFormat = atlasData->GetFormat();
        const int textureFormat = source->GetFormat();
        const bool sameFormat = textureFormat == atlasFormat;
        // Besides equal formats, these are the mixes MergeCandidate lets into a compressed atlas:
        // 10 into 12, 34 or 45 into 47, and 34 into 45. A texture in any other format is skipped
        // and its rectangle stays zero.
        const bool addAlpha = (atlasFormat == 12 && textureFormat == 10) || (atlasFormat == 47 && (textureFormat == 34 || textureFormat == 45));
        const bool sameBlocks = atlasFormat == 45 && textureFormat == 34;
        if (!sameFormat && !addAlpha && !sameBlocks)
            return;
        // Bytes per 4 x 4 block. The sources that gain alpha have 8-byte blocks while the atlas
        // has 16-byte ones, so the two sizes are kept apart for the bounds checks below.
        const int atlasBlockBytes = atlasFormat == 12 || atlasFormat == 47 ? 16 : 8;
        const int sourceBlockBytes = addAlpha ? 8 : atlasBlockBytes;

        const int levels = std::min(texture.CountDataMipmaps(), atlas.CountDataMipmaps());
        int x = int(node.x), y = int(node.y), nodeWidth = int(node.width), nodeHeight = int(node.height);
        int w = size.width, h = size.height, W = atlas.GetDataWidth(), H = atlas.GetDataHeight();
        for (int level = 0; level < levels; ++level)
        {
            // The level's blocks must lie inside both images.
            const uint64_t blocksAcross = uint64_t((w + 3) / 4), blockRows = uint64_t((h + 3) / 4);
            const uint64_t atlasAcross = uint64_t((W + 3) / 4), atlasRows = uint64_t((H + 3) / 4);
            const uint64_t atlasLevelEnd = level + 1 < atlasData->GetMipCount() ? atlasData->GetMipOffset(level + 1) : atlasData->GetImageSize();
            const uint64_t sourceLevelEnd = level + 1 < source->GetMipCount() ? source->GetMipOffset(level + 1) : source->GetImageSize();
            // Whole block rows above the rectangle, then whole blocks to its left. With W = 1024,
            // x = 64, y = 32 and 8-byte blocks this is 1024 * 8 / 4 + 16 = 2064 blocks, or 16512
            // bytes into the level.
            const uint64_t destinationOffset = atlasData->GetMipOffset(level) + (uint64_t(W) * uint64_t(y / 4) / 4 + uint64_t(x / 4)) * atlasBlockBytes;
            if (uint64_t(x / 4) + blocksAcross > atlasAcross || uint64_t(y / 4) + blockRows > atlasRows ||
                atlasData->GetMipOffset(level) + atlasAcross * (uint64_t(y / 4) + blockRows) * atlasBlockBytes > atlasLevelEnd ||
                source->GetMipOffset(level) + blocksAcross * blockRows * sourceBlockBytes > sourceLevelEnd)
                break;
            uint8_t* destination = atlasData->GetData() + destinationOffset;
            const uint8_t* from = source->GetData() + source->GetMipOffset(level);
            if (addAlpha)
                ConvertDXT1ToDXT5(from, w, h, destination, W);
            else
                PadCompressedImage(atlasFormat, from, w, h, destination, W, h, false);

            // The next level is copied only if its corner falls on a block boundary. An x of 8
            // becomes 4, which is fine, but then 2, so at most two levels are copied; the deeper
            // ones stay cleared.
            if ((x / 2) % 4 != 0 || (y / 2) % 4 != 0 || nodeWidth < 8 || nodeHeight < 8)
                break;
            x /= 2;
            y /= 2;
            nodeWidth /= 2;
            nodeHeight /= 2;
            // Sizes stop at 4 because even the smallest level occupies one whole block.
            w = std::max(w / 2, 4);
            h = std::max(h / 2, 4);
            W = std::max(W / 2, 4);
            H = std::max(H / 2, 4);
        }
    }

    // Copies one texture's levels into the atlas's with conversion, scaling a level whose size differs
    // from the packed size; textures without addressable pixels are decoded through a scratch image.
    void CopyTexture(Texture2D& atlas, Texture2D& texture, const PackingTreeNode& node, const PackSize& size, Image& scratch)
    {
        const int levels = std::min(atlas.CountDataMipmaps(), texture.CountDataMipmaps());
        int x = int(node.x), y = int(node.y), w = size.width, h = size.height;
        int scratchWidth = w, scratchHeight = h;
        for (int level = 0; level < levels; ++level)
        {
            ImageReference atlasLevel;
            if (!atlas.GetWritableImageReference(atlasLevel, 0, level))
                break;
            ImageReference destination = atlasLevel.ClipImage(x, y, w, h);
            ImageReference source;
            // A level that already has the packed size is copied texel for texel. One whose
            // texture was shrunk is scaled to the rectangle instead.
            if (texture.GetWritableImageReference(source, 0, level))
                BlitImage(destination, source, source.GetWidth() == w && source.GetHeight() == h ? kImageBlitCopy : kImageBlitBilinear);
            else
            {
                // One scratch image serves all textures and is reformatted for each level. Its
                // sides are held at 1 or more as they halve.
                scratch.ReformatImage(scratchWidth, scratchHeight, kTexFormatRGBA32);
                if (texture.ExtractImage(scratch, kImageBlitBilinear, true, 0))
                    BlitImage(destination, scratch, scratchWidth == w && scratchHeight == h ? kImageBlitCopy : kImageBlitBilinear);
            }
            x /= 2;
            y /= 2;
            w /= 2;
            h /= 2;
            scratchWidth = std::max(scratchWidth / 2, 1);
            scratchHeight = std::max(scratchHeight / 2, 1);
        }
    }
}

// With no textures it succeeds and leaves the atlas alone. The rectangles are written before the
// atlas is re-created, so a false result can still leave them filled.
bool PackAtlas(Texture2D& atlas, int maximumAtlasSize, int count, Texture2D* const* textures, PackedTextureRect* rects, int padding)
{
    if (count <= 0)
        return true;
    // The limit is at least 8 and rounds up to a power of two, so 3000 becomes 4096. The doubling
    // below relies on this to land exactly on it.
    const int limit = NextPowerOfTwo(std::max(8, maximumAtlasSize));

    // Sizes and the atlas format.
    int candidate = IsCandidateStart(textures[0]->GetEffectiveFormat()) ? textures[0]->GetEffectiveFormat() : 4;
    std::vector<PackSize> sizes(static_cast<size_t>(count));
    bool someWithMips = false, someWithoutMips = false;
    for (int i = 0; i < count; ++i)
    {
        Texture2D& texture = *textures[i];
        sizes[i].width = FitSide(texture.GetDataWidth(), limit, candidate);
        sizes[i].height = FitSide(texture.GetDataHeight(), limit, candidate);
        candidate = MergeCandidate(candidate, texture.GetEffectiveFormat());
        (texture.HasMipMap() ? someWithMips : someWithoutMips) = true;
    }
    // The atlas gets a mip chain as soon as one texture has one, but a copy ends at the shorter
    // chain of the two. A mix of both kinds therefore gives up block compression.
    if (someWithMips && someWithoutMips && IsBlockCompressedTextureFormat(candidate))
        candidate = 4;

    // The first atlas size: large enough for the widest and tallest texture and for the total area.
    uint32_t area = 0;
    int widest = 0, tallest = 0;
    for (const PackSize& size : sizes)
    {
        area += uint32_t(size.width) * uint32_t(size.height);
        widest = std::max(widest, size.width);
        tallest = std::max(tallest, size.height);
    }
    // Textures of 300 x 100 and 200 x 50 cover 40000 texels, whose root is 200. The width follows
    // the widest, 300, and becomes 512; the height is the larger of 100 and 40000 / 512 = 78, and
    // becomes 128.
    int atlasWidth = std::min(limit, NextPowerOfTwo(std::max<int64_t>(widest, int64_t(std::floor(std::sqrt(double(area)))))));
    int atlasHeight = std::min(limit, NextPowerOfTwo(std::max<int64_t>(tallest, int64_t(area / uint32_t(atlasWidth)))));

    // Placement: three orders per atlas size, the atlas growing to the limit, then the textures shrinking.
    PackingTreeNode root;
    std::vector<int> order(static_cast<size_t>(count));
    std::vector<PackingTreeNode*> nodes(size_t(count), nullptr);
    int shrinkCount = 0;
    for (;;)
    {
        // Worked out anew on each pass, since a shrink may have dropped the compressed format and
        // with it the need for block alignment.
        const bool align = IsBlockCompressedTextureFormat(candidate);
        bool placed = false;
        for (int attempt = 0; attempt < 3 && !placed; ++attempt)
        {
            PackingTree::Reset(root);
            root.x = root.y = 0;
            root.width = float(atlasWidth);
            root.height = float(atlasHeight);
            root.borderFlags = kPackingBorderAll;
            std::iota(order.begin(), order.end(), 0);
            std::sort(order.begin(), order.end(), [&](int a, int b) {
                const PackSize& l = sizes[a];
                const PackSize& r = sizes[b];
                // Largest first: by area, then by width, then by height, with the other side
                // breaking ties in the last two. The strict comparisons give std::sort the
                // ordering it requires.
                switch (attempt)
                {
                    case 0: return int64_t(l.width) * l.height > int64_t(r.width) * r.height;
                    case 1: return l.width != r.width ? l.width > r.width : l.height > r.height;
                    default: return l.height != r.height ? l.height > r.height : l.width > r.width;
                }
            });
            placed = true;
            for (int index : order)
            {
                float w = float(sizes[index].width), h = float(sizes[index].height);
                nodes[index] = PackingTree::Insert(root, w, h, align, false, float(padding), float(padding));
                // One texture without a place ends the attempt. Entries of nodes may then be left
                // from an earlier try, but they are read only after a full placement.
                if (nodes[index] == nullptr)
                {
                    placed = false;
                    break;
                }
            }
        }
        if (placed)
            break;
        // Below the limit the shorter side doubles, and the height when both are equal: 512 x 512,
        // 512 x 1024, 1024 x 1024. At the limit the textures lose a quarter per side instead, 100
        // going to 75 and then 56, except those with a side under 5.
        if (atlasWidth == limit && atlasHeight == limit)
        {
            for (PackSize& size : sizes)
                if (size.width >= 5 && size.height >= 5)
                {
                    size.width = size.width * 3 / 4;
                    size.height = size.height * 3 / 4;
                }
            if (IsBlockCompressedTextureFormat(candidate))
                candidate = 4;
            ++shrinkCount;
        }
        else if (atlasWidth == limit)
            atlasHeight *= 2;
        else if (atlasHeight == limit)
            atlasWidth *= 2;
        else if (atlasWidth < atlasHeight)
            atlasWidth *= 2;
        else
            atlasHeight *= 2;
        // The hundredth shrink ends the search without another try. Neither the atlas nor the
        // rectangles have been touched by then.
        if (shrinkCount >= kMaxShrinkSteps)
            return false;
    }

    for (int i = 0; i < count; ++i)
    {
        const PackingTreeNode& node = *nodes[i];
        PackedTextureRect& rect = rects[i];
        rect.x = node.x / float(atlasWidth);
        rect.y = node.y / float(atlasHeight);
        // The far edge is divided first and the near one subtracted. A 256-wide texture at x = 512
        // in a 1024 atlas gets 768 / 1024 - 0.5 = 0.25. Padding is not part of the rectangle.
        rect.width = (float(sizes[i].width) + node.x) / float(atlasWidth) - rect.x;
        rect.height = (float(sizes[i].height) + node.y) / float(atlasHeight) - rect.y;
    }

    // The atlas image, cleared.
    int format = candidate;
    // Formats 2 and 13 stand in for each other: the device's support decides, with 2 tried first
    // and 4 as the fallback.
    if (format == 2 || format == 13)
        format = IsFormatSupported(2) ? 2 : IsFormatSupported(13) ? 13 : 4;
    if (!atlas.InitTexture(atlasWidth, atlasHeight, format, someWithMips ? Texture2D::kMipmapMask : 0u, 1))
    {
        ErrorStringObject("Unable to init atlas texture", atlas.GetInstanceID());
        return false;
    }
    // Unsharing comes before the data pointer is fetched, so the clear and the copies write to the
    // atlas's own pixels.
    atlas.UnshareImageData();
    SharedTextureData* atlasData = atlas.GetImageData();
    if (atlasData == nullptr || atlasData->GetData() == nullptr)
    {
        ErrorStringObject("Unable to init atlas texture", atlas.GetInstanceID());
        return false;
    }
    // Padding, gaps, and textures or levels that the copies skip keep these zeros.
    std::memset(atlasData->GetData(), 0, size_t(atlasData->GetImageSize()));

    // The pixels, in the order the textures were placed.
    if (IsBlockCompressedTextureFormat(format))
    {
        for (int index : order)
            CopyCompressedTexture(atlas, *textures[index], *nodes[index], sizes[index]);
    }
    else
    {
        Image scratch;
        for (int index : order)
            CopyTexture(atlas, *textures[index], *nodes[index], sizes[index], scratch);
    }
    return true;
}

bool PackTextures(Texture2D& atlas, int count, Texture2D* const* textures, PackedTextureRect* rects, int padding, int maximumAtlasSize,
                  bool finish, bool makeNoLongerReadable)
{
    maximumAtlasSize = std::min(maximumAtlasSize, GetGraphicsCaps().maxTextureSize);
    // A negative padding would let rectangles overlap their neighbours and leave the atlas.
    padding = std::max(padding, 0);

    // Each texture once, in the order first seen; every entry remembers its texture's index.
    std::vector<Texture2D*> distinct;
    std::unordered_map<const Texture2D*, int> indexOf;
    // For the entries A, B, A, null the distinct list is A, B and this holds 0, 1, 0, -1. The -1
    // marks entries that keep their zero rectangle.
    std::vector<int> entryTexture(size_t(std::max(count, 0)), -1);
    for (int i = 0; i < count; ++i)
    {
        rects[i] = PackedTextureRect();
        if (textures[i] == nullptr)
            continue;
        const auto inserted = indexOf.emplace(textures[i], int(distinct.size()));
        if (inserted.second)
            distinct.push_back(textures[i]);
        entryTexture[i] = inserted.first->second;
    }

    if (!distinct.empty())
    {
        std::vector<PackedTextureRect> packed(distinct.size());
        // The results go to a separate array first, so a failure leaves every caller rectangle at
        // zero. It also returns before the finishing step.
        if (!PackAtlas(atlas, maximumAtlasSize, int(distinct.size()), distinct.data(), packed.data(), padding))
            return false;
        for (int i = 0; i < count; ++i)
            if (entryTexture[i] >= 0)
                rects[i] = packed[size_t(entryTexture[i])];
    }
    if (finish)
        FinishPackedTexture(atlas, makeNoLongerReadable);
    return true;
}
