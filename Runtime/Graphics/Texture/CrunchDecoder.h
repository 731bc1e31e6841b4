#pragma once
// The decoder of crunched texture data: one file holding every face and mip level of a texture as
// indices into shared endpoint and selector palettes, entropy-coded with canonical prefix codes. A
// decoder is opened on the file (header, code tables, palettes), decodes one level at a time into
// device blocks for every face, and is closed. Everything read from the file is checked against the
// buffer it was given: a damaged or truncated file fails, it is never read past its end.
#include <cstdint>

#include "Runtime/Memory/MemoryMacros.h"

struct crnd_decoder;

struct crnd_info
{
    uint32_t struct_size = 40;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t levels = 0;
    uint32_t faces = 0;
    uint32_t bytes_per_block = 0;
    uint32_t userdata0 = 0;
    uint32_t userdata1 = 0;
    uint32_t format = 0;
};

// Bytes of one block of the file's format: 8 for formats 0, 9, 10 and 11, 16 for the others.
uint32_t CrunchBytesPerBlock(uint32_t crunchFormat);

// True when data is non-null, size above 73, the record's size 40 and the header valid; then the
// record is filled.
[[nodiscard]] bool crnd_get_info(const void* data, uint32_t size, crnd_info* info);
// A decoder on the file, or null: null data, 61 bytes or fewer, a bad header, code tables or palettes.
[[nodiscard]] crnd_decoder* crnd_open(const void* data, uint32_t size);
// Decodes the level into one destination a face (header order), block rows every rowPitch bytes (0:
// the minimal pitch). False, with nothing written, for a bad decoder, null destinations, a
// destination below 8 bytes or below pitch x block rows, a level past 15 or the header's level count,
// a pitch below the minimum or not a multiple of 4, an empty level or an undecodable format; false
// too when the level's data refers to palette entries that do not exist.
[[nodiscard]] bool crnd_decode_level(crnd_decoder* decoder, void** faces, uint32_t destinationSize, uint32_t rowPitch, uint32_t level);
// Frees the decoder; false for null or a decoder already closed.
[[nodiscard]] bool crnd_close(crnd_decoder* decoder);

// Decodes a whole crunched texture (imageCount faces of mipCount levels from width x height) into
// the matching block format: each face's whole chain in turn, 16-byte aligned under the label, owned
// by the caller. On success size becomes the output's bytes and format the output format (0 -> 10,
// 1 -> 11, 2 -> 12, 10 -> 34, 12 -> 47; other file formats leave it). Null after a logged error.
// The work follows the declared size, which the file's bytes do not bound: data declaring more than
// 256 blocks (of the larger of its header's and the caller's sizes, in every face) for each of its
// bytes, or a width or height above the device's largest texture size, is refused before anything
// is decoded, the error naming the sizes and the source, the file the data came from (none when
// null).
[[nodiscard]] uint8_t* DecrunchTexture(const uint8_t* data, uint64_t& size, int32_t& format, int32_t mipCount, int32_t width, int32_t height,
                                       int32_t imageCount, MemLabelId label, const char* source = nullptr);

// The texture services' decoder: the sizes, levels and faces come from the file's own header; the
// output is allocated under the temporary label.
[[nodiscard]] bool DecrunchTextureData(int32_t format, const uint8_t* data, uint64_t size, int32_t* outFormat, uint8_t** outData, uint64_t* outSize);
