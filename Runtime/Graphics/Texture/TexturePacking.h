#pragma once
// Packing readable 2D textures into one atlas texture at run time: the atlas size and format are
// chosen from the textures, each texture gets a rectangle from the packing tree (three orders are
// tried, the atlas grows up to the maximum size, then the textures shrink), the atlas is re-created
// and every texture's pixels (each mip level that fits) are copied into its rectangle.
#include <cstdint>

class Texture2D;

// A rectangle in the atlas, as fractions of its width and height.
struct PackedTextureRect
{
    float x = 0, y = 0, width = 0, height = 0;
};

// Packs count textures (entries may be null or repeat) into atlas and writes one rectangle per
// entry: a repeated texture is packed once and its entries share the rectangle, null entries get
// (0, 0, 0, 0). The maximum size is capped by the device's maximum texture size. With finish the
// atlas is finished afterwards (also when nothing was packed): mip levels, readability and upload.
// False when no placement was found or the atlas could not be re-created.
[[nodiscard]] bool PackTextures(Texture2D& atlas, int count, Texture2D* const* textures, PackedTextureRect* rects, int padding,
                                int maximumAtlasSize, bool finish, bool makeNoLongerReadable);

// The packing proper, for distinct non-null textures: one rectangle per texture.
[[nodiscard]] bool PackAtlas(Texture2D& atlas, int maximumAtlasSize, int count, Texture2D* const* textures, PackedTextureRect* rects,
                             int padding);
