#pragma once
// The textures of a GI system (its outputs, and for diagnosis its inputs): one Texture2D per GI
// texture type, with that type's format, name and sampling.
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

class Texture2D;

// GI texture types.
enum GITextureType : int32_t
{
    kGITextureCharting = 0,
    kGITextureAlbedo = 1,
    kGITextureEmissive = 2,
    kGITextureIrradiance = 3,
    kGITextureDirectionality = 4,
    kGITextureBaked = 5,
    kGITextureBakedDirectional = 6,
    kGITextureInputWorkspace = 7,
    kGITextureBakedAlbedo = 9,
    kGITextureBakedEmissive = 10,
    kGITextureBakedCharting = 11,
    kGITextureBakedTexelValidity = 12,
    kGITextureBakedUVOverlap = 13
};

// A width × height texture of the type, all bytes zero and uploaded, named "Velto GI (WxH)" and the
// type's suffix; its pixel data under the label when one is given. Null when the texture cannot be
// made (size or format refused). The caller owns it.
Texture2D* BuildSystemTexture(int width, int height, int32_t type, const MemLabelId* label);
