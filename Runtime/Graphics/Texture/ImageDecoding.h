#pragma once
// Loading PNG and JPEG files held in memory into two-dimensional textures. Undecodable data (empty,
// unrecognised, cut short, or claiming a size the data cannot hold) leaves the 8 x 8 placeholder image
// (a red question mark on white) in the texture and still succeeds.
#include <cstdint>

class Texture2D;

// Decodes into the texture and uploads it (mips rebuilt except for the DXT formats).
[[nodiscard]] bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, uint64_t size, bool compress, bool markNonReadable);
// Decodes into the texture without uploading. A JPEG gives RGB24, a PNG ARGB32, of the image's size;
// the file's first row lands in the texture's last row.
[[nodiscard]] bool DecodeImageIntoTexture(Texture2D& texture, const uint8_t* data, uint64_t size, bool compress, bool markNonReadable);
