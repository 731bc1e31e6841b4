#pragma once
// Software decoding of the compressed texture formats a device cannot sample: whether decoding is
// needed, the warnings, the decoder keyed by texture format with the PVRTC, ETC, ETC2 and EAC
// decoders, the ASTC blocks through the platform's decoder, and conversions between graphics formats.
#include <cstdint>

// True for the compressed families (10 to 12, 24 to 34, 41 to 59, 64, 65) whose graphics format
// (the sRGB one when asked for and present) the device cannot sample; formats 60 to 63 and the
// uncompressed formats never.
[[nodiscard]] bool IsCompressedFormatUnsupported(int32_t textureFormat, bool sRGB);
// Prints the warning of the format's family.
void LogUnsupportedCompressedFormat(int32_t textureFormat);
// Prints that the graphics format is not supported and the texture is being decompressed.
void LogGraphicsFormatDecompression(uint32_t graphicsFormat);

// Decodes one image level of the source format into destination pixels of the destination format
// (rows packed at destinationWidth pixels). PVRTC 1, ETC, ETC2, unsigned EAC and ASTC are decoded; for
// the other formats (DXT, BC, crunched, signed EAC, 60, 61) the result is false and the destination
// untouched.
[[nodiscard]] bool DecompressTextureData(int32_t sourceFormat, int32_t destinationFormat, int32_t width, int32_t height,
                                         const uint8_t* source, int32_t destinationWidth, int32_t destinationHeight, uint8_t* destination);

// Converts sliceCount consecutive width x height images between graphics formats: compressed
// sources are decoded, uncompressed ones copied with format conversion.
void ConvertImages(uint32_t sourceFormat, const uint8_t* source, uint32_t destinationFormat, uint8_t* destination, uint32_t destinationRowBytes,
                   int32_t width, int32_t height, int32_t sliceCount);
void ConvertImagesPacked(uint32_t sourceFormat, const uint8_t* source, uint32_t destinationFormat, uint8_t* destination, int32_t width,
                         int32_t height, int32_t sliceCount);
