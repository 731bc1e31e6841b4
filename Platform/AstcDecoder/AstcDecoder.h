#pragma once
// The ASTC block decoder the engine finds on its target system, provided here over the system
// library's public decompression entry: one-time table initialisation, an 8-bit RGBA image to
// decode into, the physical-to-symbolic decode of a 16-byte block, the low-dynamic-range
// decompression of a symbolic block, the block's write into the image and the image's release.
// Internal errors go to a reporter with a source file and line; decoding goes on after them.
#include <cstddef>
#include <cstdint>

namespace astcdecoder
{
    // Receives the file and line where the decoder met an internal error.
    using ErrorReporter = void (*)(const char* file, int line);
    // Installs the reporter (null: errors are dropped).
    void SetErrorReporter(ErrorReporter reporter);

    // Prepares the decoder's shared tables; cheap after the first call, safe from any thread.
    void InitializeTables();

    // An image of width x height texels of 4 bytes (R, G, B, A), rows packed, no padding.
    struct Image
    {
        int32_t width = 0;
        int32_t height = 0;
        uint8_t* texels = nullptr;
    };
    // Null when the size is not positive or the memory cannot be had.
    [[nodiscard]] Image* AllocateImage(int32_t width, int32_t height);
    void FreeImage(Image* image);

    // A block in decoded field form, tied to its footprint (blockSize x blockSize texels).
    struct SymbolicBlock
    {
        int32_t blockSize = 0;
        bool errorBlock = false;  // an illegal encoding: decompresses to the error colour
        uint8_t encoded[16] = {};
    };
    // A decompressed block: blockSize x blockSize texels of 4 bytes, rows packed.
    struct DecodedBlock
    {
        int32_t blockSize = 0;
        uint8_t texels[12 * 12 * 4] = {};
    };

    // True for the square footprints the decoder knows: 4, 5, 6, 8, 10 and 12.
    [[nodiscard]] bool IsSupportedBlockSize(int32_t blockSize);
    // Reads the 16 bytes of a block of the footprint into its symbolic form.
    [[nodiscard]] bool PhysicalToSymbolic(int32_t blockSize, const uint8_t* physical, SymbolicBlock& symbolic);
    // Decompresses a symbolic block in low-dynamic-range mode into 8-bit texels.
    [[nodiscard]] bool DecompressSymbolicBlock(const SymbolicBlock& symbolic, DecodedBlock& decoded);
    // Writes the block's texels into the image with its top-left texel at (x, y), in the identity
    // channel order; texels past the image's edges are dropped.
    void WriteDecodedBlock(Image& image, int32_t x, int32_t y, const DecodedBlock& decoded);
}
