/*
 * Makes the Texture2D for one GI texture type. A table indexed by type gives format, colour space,
 * filtering and name suffix, with a fallback row where the device lacks the shared-exponent
 * format. BuildSystemTexture creates the object, optionally moves its pixels to a block under the
 * caller's memory label, then zeroes and uploads them; a failure on the way deletes the object and
 * returns null.
 */
#include "Runtime/GI/Enlighten/GISystemTextures.h"

#include <cstdio>
#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    struct GITextureTypeInfo
    {
        // Appended to the texture's name after its size.
        const char* suffix;
        int32_t format;
        // Handed to SetUsageMode; only the baked and RGBM rows differ from 0.
        int32_t lightmapFormat;
        int32_t colorSpace;
        // False leaves the filter mode the texture already has.
        bool pointFilter;
    };

    // By GI texture type; type 3 is decided by the device (below) and type 8 is not a type.
    const GITextureTypeInfo kGITextureTypes[14] = {
        {" Charting", 4, 0, 1, true},
        {" Albedo", 4, 0, 1, true},
        {" Emissive fp16", 17, 0, 0, true},
        {" Irradiance RGB9e5", 22, 0, 0, false},
        {" Realtime Directionality", 4, 0, 0, false},
        {" Baked", 4, 2, 1, false},
        {" Baked Dir", 4, 0, 1, false},
        {" Input Workspace", 4, 0, 1, true},
        {"", 4, 0, 1, false},
        {" Baked Albedo", 5, 0, 1, true},
        {" Baked Emissive fp16", 17, 0, 0, true},
        {" Baked Charting", 4, 0, 1, true},
        {" Baked Texel Validity", 4, 0, 1, true},
        {" Baked UV Overlap", 4, 0, 1, true},
    };
    // Takes the place of row 3 when the device refuses the shared-exponent format.
    const GITextureTypeInfo kGIIrradianceRGBM = {" Irradiance RGBM", 4, 9, 0, false};
    const GITextureTypeInfo kGIUnknownType = {"", 4, 0, 1, false};

    // The shared-exponent graphics format of the irradiance output.
    const int kGISharedExponentGraphicsFormat = 56;
}

Texture2D* BuildSystemTexture(int width, int height, int32_t type, const MemLabelId* label)
{
    GITextureTypeInfo info;
    // Must come before the table lookup: only 0 to 13 are valid indices. Row 8 exists just to keep
    // types 9 to 13 at their own index. A refused type logs an error but still gets a plain
    // texture.
    if (type == 8 || type < 0 || type > 13)
    {
        ErrorStringFormat("Explicitly handle all the GI texture types in BuildSystemTexture.");
        info = kGIUnknownType;
    }
    else if (type == kGITextureIrradiance && !GetGraphicsCaps().IsFormatSupportedForUsage1(kGISharedExponentGraphicsFormat, 0))
        info = kGIIrradianceRGBM;
    else
        info = kGITextureTypes[type];

    // The longest suffix with two 11-character numbers needs 58 characters, so the name fits.
    char name[96];
    snprintf(name, sizeof(name), "Velto GI (%dx%d)%s", width, height, info.suffix);

    Texture2D* texture = CreateObjectOfType<Texture2D>(label != nullptr ? *label : kMemBaseObject);
    texture->Reset();
    texture->AwakeAfterLoad(AwakeFromLoadMode(4));
    texture->SetHideFlags(61);
    // One image, one mip level; the pixel block is made zeroed below.
    if (!texture->InitTexture(width, height, info.format, Texture2D::kDontFillMask, 1, -1))
    {
        DeleteEngineObject(texture);
        return nullptr;
    }
    texture->SetName(name);
    texture->SetUsageMode(info.lightmapFormat);
    texture->SetWrapMode(1);
    texture->SetStoredColorSpace(info.colorSpace);
    if (info.pointFilter)
        texture->SetFilterMode(0);
    if (label != nullptr)
    {
        // The replacement block copies the image size and mip count of the one InitTexture made,
        // so it fits the same texture description.
        const SharedTextureData* current = texture->GetImageData();
        SharedTextureData* pixels = NewSharedTextureData(*label, width, height, info.format, current->GetImageSize(), 1,
                                                          current->GetMipCount(), true, false);
        if (!texture->ShareImageData(pixels))
        {
            pixels->Release();
            DeleteEngineObject(texture);
            return nullptr;
        }
        // Drops the local reference; the texture keeps the block alive through its own.
        pixels->Release();
    }
    // The pointer is fetched after unsharing, so the zeroes go into the texture's own block. The
    // upload comes last, because it has to carry them.
    texture->UnshareImageData();
    SharedTextureData* pixels = texture->GetImageData();
    if (pixels != nullptr && pixels->GetData() != nullptr)
        memset(pixels->GetData(), 0, pixels->GetAllocatedSize());
    texture->Apply(false, false);
    return texture;
}
