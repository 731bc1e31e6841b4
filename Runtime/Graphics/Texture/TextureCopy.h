#pragma once
// Texture-to-texture copies on the device, the way scripts and command buffers ask for them: whole
// textures, every mip of one element, one element and mip, or a rectangle of one. Each entry point
// checks its arguments in a fixed order, logs one error for the first rule broken and then does
// nothing; otherwise it brings the readable CPU copy of the destination in step (where both sides
// have one) and issues the device copy. The messages keep the scripting API's "Graphics.CopyTexture".
#include <cstdint>

class Texture;

// The CPU pixels a copy keeps in step with the device: one element's (or, for whole copies, every
// element's) bytes and their format; null pixels and format -1 when the texture has none.
struct TextureCopyReadableData
{
    uint8_t* pixels = nullptr;
    uint64_t size = 0;
    int32_t format = -1;
};

// How many elements a copy can address: 6 for a cube, the depth of a volume or the layers of an
// array, else 1.
int GetTextureCopyElementCount(const Texture& texture);
// The readable pixels of one element (-1: every element), made private to the texture first. Only
// two-dimensional textures and cube maps keep such a copy today.
TextureCopyReadableData GetReadableTextureData(Texture& texture, int element);

// The null check and the element and mip rules shared by every copy and the conversion; false
// after logging the first broken rule.
[[nodiscard]] bool ValidateCopyTextureElementMip(Texture* source, int sourceElement, int sourceMip, Texture* destination, int destinationElement,
                                                 int destinationMip);

// The render texture format a conversion into a texture of the format draws through; -1 for a
// format that cannot be converted into, or whose render format the device cannot render to.
int GetConvertTextureRenderFormat(int32_t textureFormat);

// Each returns true when the device copy was issued, false after an error.
[[nodiscard]] bool CopyTexture(Texture* source, Texture* destination);
[[nodiscard]] bool CopyTextureElement(Texture* source, int sourceElement, Texture* destination, int destinationElement);
[[nodiscard]] bool CopyTextureElementMip(Texture* source, int sourceElement, int sourceMip, Texture* destination, int destinationElement,
                                         int destinationMip);
[[nodiscard]] bool CopyTextureRegion(Texture* source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width, int height,
                                     Texture* destination, int destinationElement, int destinationMip, int destinationX, int destinationY);
