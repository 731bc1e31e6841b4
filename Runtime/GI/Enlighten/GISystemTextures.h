#pragma once
// The textures of a GI system (its outputs, and for diagnosis its inputs): one Texture2D per GI
// texture type, with that type's format, name and sampling.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/Hash128.h"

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

// What a debug view asks of one system: the type, the key of the content it shows, the system
// (its inputSystemHash), the atlas texture to copy from (may be null) and the texture to fill (may
// be null).
struct GIDebugSnapshotRequest
{
    int32_t type = 0;
    Hash128 key;
    Hash128 systemHash;
    Texture2D* source = nullptr;
    Texture2D* output = nullptr;
};

// Results of FillGIDebugTexture.
enum GIDebugFillResult : int32_t
{
    kGIDebugFillDone = 0,
    kGIDebugFillNoSize = 2,
    kGIDebugFillNotMapped = 3,
    kGIDebugFillNoSource = 4,
    kGIDebugFillCopyFailed = 5,
    kGIDebugFillNoOutput = 6
};

// The size of the debug texture of the system (of the GI runtime manager) and type: the albedo
// texture size for albedo and emission, the output size for charting, irradiance and
// directionality, and for the input workspace a near-square grid of its points. False when the
// system's data or the type's part of it is missing, or for another type.
[[nodiscard]] bool GetGIDebugTextureSize(const Hash128& systemHash, int32_t type, int& width, int& height);
// Copies the system's albedo (or emission, converted to 8 bits a channel) texels into colours;
// false when the data is missing, does not fit count colours, or for another type.
[[nodiscard]] bool CopyRuntimeTexels(const Hash128& systemHash, int32_t type, ColorRGBA32* colours, int64_t count);
// Fills the request's output texture (mip 0; the caller uploads it) with the system's content of
// the type, joining the chunks of a terrain split into several systems. A GIDebugFillResult.
int32_t FillGIDebugTexture(const GIDebugSnapshotRequest& request, const Hash128& systemHash, int32_t type);
