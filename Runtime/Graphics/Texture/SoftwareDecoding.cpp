/*
 * Turns block-compressed texture levels into plain pixels on the CPU and decides and logs when
 * that is needed. DecompressTextureData picks a decoder by format number. ETC and EAC go through
 * WalkBlocks, which has one block at a time decoded to 16 RGBA pixels and stored by a writer for
 * the destination format. PVRTC is decoded as a whole image first, because its pixels depend on
 * neighbouring blocks, and ASTC blocks go to the platform decoder. ConvertImages runs over slices,
 * decoding compressed sources and blitting the others.
 */
#include "Runtime/Graphics/Texture/SoftwareDecoding.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "Platform/AstcDecoder/AstcDecoder.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // The member order and the four-byte size are the RGBA32 layout itself: WriteRGBA32 and
    // DecodePvrtcLevel copy these structs straight into the output with memcpy.
    struct RGBA
    {
        uint8_t r, g, b, a;
    };

    uint8_t Clamp255(int v) { return (uint8_t)std::clamp(v, 0, 255); }
    // The Extend functions widen a channel to 8 bits by repeating its top bits below, so zero
    // stays 0 and the maximum becomes 255. With 5 bits, 16 gives 128 | 4 = 132 and 31 gives 255.
    // The input must already fit its width.
    int Extend4(int v) { return (v << 4) | v; }
    int Extend5(int v) { return (v << 3) | (v >> 2); }
    int Extend6(int v) { return (v << 2) | (v >> 4); }
    int Extend7(int v) { return (v << 1) | (v >> 6); }

    // Assembles the bytes most significant first, so p[0] lands in bits 63 to 56 on a host of
    // either byte order. The bit positions in the ETC and EAC decoders rely on this.
    uint64_t ReadBlockWord(const uint8_t* p)
    {
        uint64_t w = 0;
        for (int i = 0; i < 8; ++i)
            w = (w << 8) | p[i];
        return w;
    }

    // Both ends are inclusive: Bits(w, 63, 59) is a five-bit field. The span must stay below 64
    // bits, or the shift that builds the mask would be undefined.
    uint32_t Bits(uint64_t w, int high, int low) { return uint32_t((w >> low) & ((1ull << (high - low + 1)) - 1)); }

    // The row is the block's table number and the column is the low bit of the pixel index; the
    // high bit of the index negates the value. Row 0 with index 3 gives -8.
    const int kEtcModifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
    const int kEtcDistances[8] = {3, 6, 11, 16, 20, 23, 27, 32};
    // The row is the block's table number and the column is the 3-bit pixel index. Columns 0 to 3
    // darken; 4 to 7 brighten or, in one row, leave the base as it is.
    const int kEacModifiers[16][8] = {
        {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12}, {-2, -4, -6, -13, 1, 3, 5, 12},
        {-3, -6, -8, -12, 2, 5, 7, 11}, {-3, -7, -9, -11, 2, 6, 8, 10},  {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},
        {-2, -6, -8, -10, 1, 5, 7, 9},  {-2, -5, -8, -10, 1, 4, 7, 9},   {-2, -4, -8, -10, 1, 3, 7, 9},  {-2, -5, -7, -10, 1, 4, 6, 9},
        {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},   {-3, -5, -7, -9, 2, 4, 6, 8},
    };

    // The pixel index (0..3) of pixel (x, y): column-major, most significant bits in the upper half.
    int EtcIndex(uint64_t w, int x, int y)
    {
        // Pixel (1, 2) has i = 6, so its high bit is bit 22 and its low bit is bit 6.
        const int i = x * 4 + y;
        return int((((w >> (16 + i)) & 1) << 1) | ((w >> i) & 1));
    }

    // Decodes an ETC1 or ETC2 colour block into 16 pixels (row-major). punchThrough: bit 33 is the
    // opaque flag and the block is always differential.
    void DecodeEtcColorBlock(uint64_t w, bool etc2, bool punchThrough, RGBA out[16])
    {
        // With punchThrough, bit 33 no longer selects the mode, so differential is forced on and
        // the same bit is read as the opaque flag instead.
        const bool differential = punchThrough || Bits(w, 33, 33) != 0;
        const bool opaque = !punchThrough || Bits(w, 33, 33) != 0;
        // Shared by the T and H modes, where the pixel index selects one of four ready colours.
        // They are clamped here because adding or subtracting the distance can leave 0 to 255. In
        // a block that is not opaque, index 2 means transparent black.
        auto setPaint = [&](const int paint[4][3]) {
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                {
                    const int index = EtcIndex(w, x, y);
                    RGBA& p = out[y * 4 + x];
                    if (!opaque && index == 2)
                        p = {0, 0, 0, 0};
                    else
                        p = {Clamp255(paint[index][0]), Clamp255(paint[index][1]), Clamp255(paint[index][2]), 255};
                }
        };
        if (differential)
        {
            const int r = (int)Bits(w, 63, 59), g = (int)Bits(w, 55, 51), b = (int)Bits(w, 47, 43);
            // The deltas are 3-bit two's complement numbers. Moving the field to the top of the
            // int and shifting back copies its sign bit down, so binary 110 becomes -2.
            const int dr = ((int)Bits(w, 58, 56) << 29) >> 29, dg = ((int)Bits(w, 50, 48) << 29) >> 29, db = ((int)Bits(w, 42, 40) << 29) >> 29;
            const int r2 = r + dr, g2 = g + dg, b2 = b + db;
            // A sum outside 0 to 31 is how ETC2 signals its extra modes, for example r = 31 with
            // dr = 1. The tests must run in the order red, green, blue: a block whose red
            // overflows is T mode whatever the other two sums are.
            if (etc2 && (r2 < 0 || r2 > 31))
            {
                // T mode.
                const int c1[3] = {Extend4((int)((Bits(w, 60, 59) << 2) | Bits(w, 57, 56))), Extend4((int)Bits(w, 55, 52)), Extend4((int)Bits(w, 51, 48))};
                const int c2[3] = {Extend4((int)Bits(w, 47, 44)), Extend4((int)Bits(w, 43, 40)), Extend4((int)Bits(w, 39, 36))};
                // The distance number skips bit 33, which still holds the differential or opaque
                // flag. Bits 35 and 34 supply the upper two bits and bit 32 the lowest.
                const int d = kEtcDistances[(Bits(w, 35, 34) << 1) | Bits(w, 32, 32)];
                const int paint[4][3] = {{c1[0], c1[1], c1[2]}, {c2[0] + d, c2[1] + d, c2[2] + d}, {c2[0], c2[1], c2[2]}, {c2[0] - d, c2[1] - d, c2[2] - d}};
                setPaint(paint);
                return;
            }
            // Red is known to be in range here. The colour fields below are split around the bits
            // that force the green overflow.
            if (etc2 && (g2 < 0 || g2 > 31))
            {
                // H mode.
                const int r1 = (int)Bits(w, 62, 59), g1 = (int)((Bits(w, 58, 56) << 1) | Bits(w, 52, 52)),
                          b1 = (int)((Bits(w, 51, 51) << 3) | Bits(w, 49, 47));
                const int rr2 = (int)Bits(w, 46, 43), gg2 = (int)Bits(w, 42, 39), bb2 = (int)Bits(w, 38, 35);
                // The lowest bit of the distance number is not stored but follows from the order
                // of the two colours, each packed into 12 bits. Equal colours count as 1. The
                // comparison needs the 4-bit values, before they are extended.
                const int order = ((r1 << 8) | (g1 << 4) | b1) >= ((rr2 << 8) | (gg2 << 4) | bb2) ? 1 : 0;
                const int d = kEtcDistances[(Bits(w, 34, 34) << 2) | (Bits(w, 32, 32) << 1) | order];
                const int c1[3] = {Extend4(r1), Extend4(g1), Extend4(b1)}, c2[3] = {Extend4(rr2), Extend4(gg2), Extend4(bb2)};
                const int paint[4][3] = {{c1[0] + d, c1[1] + d, c1[2] + d}, {c1[0] - d, c1[1] - d, c1[2] - d}, {c2[0] + d, c2[1] + d, c2[2] + d},
                                         {c2[0] - d, c2[1] - d, c2[2] - d}};
                setPaint(paint);
                return;
            }
            // The last overflow case. Planar blocks have no pixel indices, so they come out fully
            // opaque even when the punch-through flag is clear.
            if (etc2 && (b2 < 0 || b2 > 31))
            {
                // Planar mode.
                const int ro = Extend6((int)Bits(w, 62, 57)), go = Extend7((int)((Bits(w, 56, 56) << 6) | Bits(w, 54, 49)));
                const int bo = Extend6((int)((Bits(w, 48, 48) << 5) | (Bits(w, 44, 43) << 3) | Bits(w, 41, 39)));
                const int rh = Extend6((int)((Bits(w, 38, 34) << 1) | Bits(w, 32, 32))), gh = Extend7((int)Bits(w, 31, 25)), bh = Extend6((int)Bits(w, 24, 19));
                const int rv = Extend6((int)Bits(w, 18, 13)), gv = Extend7((int)Bits(w, 12, 6)), bv = Extend6((int)Bits(w, 5, 0));
                // Each channel is a plane through the colour at the block's origin, the one at x =
                // 4 and the one at y = 4. The added 2 rounds the division by four: with ro = 0, rh
                // = 255, rv = 0, pixel (2, 0) gets (510 + 2) >> 2 = 128. Pixel (3, 3) can
                // overshoot, hence the clamp.
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 4; ++x)
                        out[y * 4 + x] = {Clamp255((x * (rh - ro) + y * (rv - ro) + 4 * ro + 2) >> 2), Clamp255((x * (gh - go) + y * (gv - go) + 4 * go + 2) >> 2),
                                          Clamp255((x * (bh - bo) + y * (bv - bo) + 4 * bo + 2) >> 2), 255};
                return;
            }
            // Only ETC1 can arrive with a sum out of range, and the mask wraps it, so 32 becomes
            // 0. For ETC2 the sums are in range by now and the mask changes nothing.
            const int base[2][3] = {{Extend5(r), Extend5(g), Extend5(b)}, {Extend5(r2 & 31), Extend5(g2 & 31), Extend5(b2 & 31)}};
            // The flip bit selects how the block is halved: clear gives left and right halves two
            // pixels wide, set gives top and bottom halves two pixels high. Each half has its own
            // base colour and modifier table.
            const bool flip = Bits(w, 32, 32) != 0;
            const int tables[2] = {(int)Bits(w, 39, 37), (int)Bits(w, 36, 34)};
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                {
                    const int sub = flip ? (y >= 2) : (x >= 2);
                    const int index = EtcIndex(w, x, y);
                    RGBA& p = out[y * 4 + x];
                    if (!opaque && index == 2)
                    {
                        p = {0, 0, 0, 0};
                        continue;
                    }
                    // One modifier is added to all three channels. With table 3 and index 3 it is
                    // -42, which takes a base of 132 down to 90.
                    int m = kEtcModifiers[tables[sub]][index & 1] * ((index & 2) ? -1 : 1);
                    // In a block that is not opaque, index 0 gives the bare base colour, as index
                    // 2 is taken by transparency.
                    if (!opaque && index == 0)
                        m = 0;
                    p = {Clamp255(base[sub][0] + m), Clamp255(base[sub][1] + m), Clamp255(base[sub][2] + m), 255};
                }
            return;
        }
        // Individual mode: two independent 4-bit colours instead of a base and a delta.
        // Punch-through blocks never get here, so each pixel is opaque.
        const int base[2][3] = {{Extend4((int)Bits(w, 63, 60)), Extend4((int)Bits(w, 55, 52)), Extend4((int)Bits(w, 47, 44))},
                                {Extend4((int)Bits(w, 59, 56)), Extend4((int)Bits(w, 51, 48)), Extend4((int)Bits(w, 43, 40))}};
        const bool flip = Bits(w, 32, 32) != 0;
        const int tables[2] = {(int)Bits(w, 39, 37), (int)Bits(w, 36, 34)};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const int sub = flip ? (y >= 2) : (x >= 2);
                const int index = EtcIndex(w, x, y);
                const int m = kEtcModifiers[tables[sub]][index & 1] * ((index & 2) ? -1 : 1);
                out[y * 4 + x] = {Clamp255(base[sub][0] + m), Clamp255(base[sub][1] + m), Clamp255(base[sub][2] + m), 255};
            }
    }

    // An ETC2 alpha or EAC block at 8-bit precision.
    void DecodeEacBlock(uint64_t w, uint8_t out[16])
    {
        // A multiplier of zero makes all 16 values equal to the base.
        const int base = (int)Bits(w, 63, 56), multiplier = (int)Bits(w, 55, 52), table = (int)Bits(w, 51, 48);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                // The 3-bit indices run down the columns from the top of the low 48 bits: i = 0
                // uses bits 47 to 45 and i = 15 uses bits 2 to 0. With base 128, multiplier 2,
                // table 0 and index 3 the value is 128 - 30 = 98.
                const int i = x * 4 + y;
                const int index = (int)((w >> (45 - 3 * i)) & 7);
                out[y * 4 + x] = Clamp255(base + kEacModifiers[table][index] * multiplier);
            }
    }

    // Walks the 4 x 4 blocks of a level, decoding each into 16 pixels and writing the visible part.
    template<class DecodeBlock, class WritePixel>
    void WalkBlocks(int width, int height, int blockBytes, const uint8_t* source, int destinationWidth, int destinationHeight, int pixelBytes,
                    uint8_t* destination, DecodeBlock decode, WritePixel write)
    {
        // Partial blocks are stored whole, so the counts round up: a width of 5 takes two blocks.
        // The source must hold blocksX * blocksY blocks, row by row.
        const int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
        const int pitch = destinationWidth * pixelBytes;
        for (int by = 0; by < blocksY; ++by)
        {
            for (int bx = 0; bx < blocksX; ++bx)
            {
                RGBA pixels[16];
                decode(source + size_t(by * blocksX + bx) * size_t(blockBytes), pixels);
                // The limit is the destination's size, not the level's. For a block entirely
                // beyond the destination the count is zero or negative, and the loops below write
                // nothing.
                const int w = std::min(4, destinationWidth - 4 * bx), h = std::min(4, destinationHeight - 4 * by);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        write(destination + size_t(4 * by + y) * size_t(pitch) + size_t(4 * bx + x) * size_t(pixelBytes), pixels[y * 4 + x]);
            }
        }
    }

    void WriteRGBA32(uint8_t* d, const RGBA& p) { memcpy(d, &p, 4); }
    // Keeps the top 5, 6 and 5 bits and drops the rest without rounding; pure red becomes 0xF800.
    // memcpy stores the value in host byte order without requiring an aligned pointer.
    void WriteRGB565(uint8_t* d, const RGBA& p)
    {
        const uint16_t v = uint16_t(((p.r >> 3) << 11) | ((p.g >> 2) << 5) | (p.b >> 3));
        memcpy(d, &v, 2);
    }
    // Keeps the top four bits of each channel, red highest and alpha lowest: opaque red becomes
    // 0xF00F.
    void WriteRGBA4444(uint8_t* d, const RGBA& p)
    {
        const uint16_t v = uint16_t(((p.r >> 4) << 12) | ((p.g >> 4) << 8) | ((p.b >> 4) << 4) | (p.a >> 4));
        memcpy(d, &v, 2);
    }

    bool DecodeEtcFamily(int source, int destination, int width, int height, const uint8_t* data, int dw, int dh, uint8_t* out)
    {
        // Format 34 alone is decoded by the ETC1 rules, where an overflowing delta wraps instead
        // of choosing another mode.
        const bool etc2 = source != 34;
        const bool punchThrough = source == 46;
        const bool withAlphaBlock = source == 47;
        const int blockBytes = withAlphaBlock ? 16 : 8;
        // In format 47 the alpha block takes the first 8 bytes and the colour block the next 8.
        // The colour is decoded first because it sets alpha to 255, which the alpha block then
        // replaces.
        auto decode = [&](const uint8_t* block, RGBA pixels[16]) {
            DecodeEtcColorBlock(ReadBlockWord(block + (withAlphaBlock ? 8 : 0)), etc2, punchThrough, pixels);
            if (withAlphaBlock)
            {
                uint8_t alpha[16];
                DecodeEacBlock(ReadBlockWord(block), alpha);
                for (int i = 0; i < 16; ++i)
                    pixels[i].a = alpha[i];
            }
        };
        // The 16-bit destination depends on the source: formats without alpha may go to RGB565,
        // those with alpha to RGBA4444.
        const bool colourOnly = source == 34 || source == 45;
        if (destination == kTexFormatRGBA32)
            WalkBlocks(width, height, blockBytes, data, dw, dh, 4, out, decode, &WriteRGBA32);
        else if (colourOnly && destination == kTexFormatRGB565)
            WalkBlocks(width, height, blockBytes, data, dw, dh, 2, out, decode, &WriteRGB565);
        else if (!colourOnly && destination == kTexFormatRGBA4444)
            WalkBlocks(width, height, blockBytes, data, dw, dh, 2, out, decode, &WriteRGBA4444);
        // Another destination: nothing written, success reported.
        return true;
    }

    bool DecodeEac(int source, int destination, int width, int height, const uint8_t* data, int dw, int dh, uint8_t* out)
    {
        const bool twoChannels = source == 43;
        const int blockBytes = twoChannels ? 16 : 8;
        auto decode = [&](const uint8_t* block, RGBA pixels[16]) {
            // Green starts at zero because a single-channel block never fills it, yet the loop
            // below reads it.
            uint8_t red[16], green[16] = {};
            DecodeEacBlock(ReadBlockWord(block), red);
            if (twoChannels)
                DecodeEacBlock(ReadBlockWord(block + 8), green);
            for (int i = 0; i < 16; ++i)
                pixels[i] = {red[i], green[i], 0, 255};
        };
        // R8 and RG16 are paired with one and two channels. The remaining combinations are written
        // as four-byte RGBA with blue 0 and alpha 255.
        if (!twoChannels && destination == kTexFormatR8)
            WalkBlocks(width, height, blockBytes, data, dw, dh, 1, out, decode, [](uint8_t* d, const RGBA& p) { *d = p.r; });
        else if (twoChannels && destination == kTexFormatRG16)
            WalkBlocks(width, height, blockBytes, data, dw, dh, 2, out, decode, [](uint8_t* d, const RGBA& p) {
                d[0] = p.r;
                d[1] = p.g;
            });
        else
            WalkBlocks(width, height, blockBytes, data, dw, dh, 4, out, decode, &WriteRGBA32);
        return true;
    }


    // ---- PVRTC -----------------------------------------------------------------------------------

    struct PvrColor
    {
        int r, g, b, a;  // 5-bit colour channels, 4-bit alpha
    };

    // Colour A sits in the low half of the word. Bit 15 set means opaque, with 5, 5 and 4 colour
    // bits; clear means 4, 4 and 3 colour bits plus 3 of alpha. Short channels repeat their top
    // bits to reach 5, while alpha is only doubled, so it ends at 14. Bit 0 is the block's mode
    // and is kept out of blue.
    PvrColor PvrColorA(uint32_t c)
    {
        if ((c & 0x8000) != 0)
            return {int((c & 0x7C00) >> 10), int((c & 0x3E0) >> 5), int((c & 0x1E) | ((c & 0x1E) >> 4)), 15};
        return {int(((c & 0xF00) >> 7) | ((c & 0xF00) >> 11)), int(((c & 0xF0) >> 3) | ((c & 0xF0) >> 7)), int(((c & 0xE) << 1) | ((c & 0xE) >> 2)),
                int((c & 0x7000) >> 11)};
    }

    // Colour B is the high half, with bit 31 as its opaque flag. Its blue has one bit more than in
    // colour A, because no mode bit is taken from it.
    PvrColor PvrColorB(uint32_t c)
    {
        if ((c & 0x80000000u) != 0)
            return {int((c & 0x7C000000) >> 26), int((c & 0x3E00000) >> 21), int((c & 0x1F0000) >> 16), 15};
        return {int(((c & 0xF000000) >> 23) | ((c & 0xF000000) >> 27)), int(((c & 0xF00000) >> 19) | ((c & 0xF00000) >> 23)),
                int(((c & 0xF0000) >> 15) | ((c & 0xF0000) >> 19)), int((c & 0x70000000) >> 27)};
    }

    uint32_t Load32LE(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

    // The Morton index of block (x, y) on a grid of gridX x gridY blocks.
    uint32_t PvrBlockIndex(uint32_t x, uint32_t y, uint32_t gridX, uint32_t gridY)
    {
        // d is the number of index bits of the shorter side. That many bits of x and y are
        // interleaved, y in the even places, and what is left of the longer side's coordinate goes
        // above them. On a 4 x 2 grid d is 1, and block (3, 1) gets 3 | (1 << 2) = 7.
        uint32_t d = 0;
        while ((1u << (d + 1)) <= std::min(gridX, gridY))
            ++d;
        uint32_t index = 0;
        for (uint32_t i = 0; i < d; ++i)
        {
            index |= ((y >> i) & 1u) << (2 * i);
            index |= ((x >> i) & 1u) << (2 * i + 1);
        }
        const uint32_t rest = (gridX > gridY ? x : y) >> d;
        return index | (rest << (2 * d));
    }

    // Decodes a whole PVRTC 1 image (blocks of blockW x 4 pixels) into RGBA pixels of the grid's size.
    void DecodePvrtc(const uint8_t* data, bool twoBpp, uint32_t gridX, uint32_t gridY, std::vector<RGBA>& out)
    {
        const int blockW = twoBpp ? 8 : 4, blockH = 4;
        const int width = int(gridX) * blockW, height = int(gridY) * blockH;
        out.assign(size_t(width) * size_t(height), RGBA{0, 0, 0, 0});
        auto word = [&](int bx, int by, uint32_t& modulation, uint32_t& colour) {
            // Masking wraps the coordinates around the image, so -1 becomes the last block. This
            // holds only for grid sides that are powers of two, which DecodePvrtcLevel checks
            // beforehand.
            bx = bx & int(gridX - 1);
            by = by & int(gridY - 1);
            const uint8_t* p = data + size_t(PvrBlockIndex(uint32_t(bx), uint32_t(by), gridX, gridY)) * 8;
            modulation = Load32LE(p);
            colour = Load32LE(p + 4);
        };
        // Modulation weights (0..8, +10 for punch-through) of every pixel, and the block modes.
        std::vector<int> weights(size_t(width) * size_t(height)), modes(size_t(width) * size_t(height));
        // For 4 bpp this holds the final weight; for 2 bpp a 2-bit value, or -1 where the block
        // stores nothing for the pixel and the weight must come from its neighbours.
        std::vector<int> stored(size_t(width) * size_t(height));
        for (int by = 0; by < int(gridY); ++by)
            for (int bx = 0; bx < int(gridX); ++bx)
            {
                uint32_t bits = 0, colour = 0;
                word(bx, by, bits, colour);
                int mode = int(colour & 1);
                // Here the lowest bits of two stored values double as flags. Bit 0 clear keeps
                // mode 1, averaging four neighbours; set, bit 20 selects mode 3 (vertical) or 2
                // (horizontal). Each flag bit is then overwritten with the bit above it, so the
                // affected value reads as 0 or 3. The mode must be taken before that.
                if (twoBpp && mode != 0)
                {
                    if ((bits & 1) != 0)
                    {
                        mode = (bits & (1u << 20)) != 0 ? 3 : 2;
                        bits = (bits & (1u << 21)) != 0 ? bits | (1u << 20) : bits & ~(1u << 20);
                    }
                    bits = (bits & 2) != 0 ? bits | 1u : bits & ~1u;
                }
                for (int y = 0; y < blockH; ++y)
                    for (int x = 0; x < blockW; ++x)
                    {
                        const size_t at = size_t(by * blockH + y) * size_t(width) + size_t(bx * blockW + x);
                        modes[at] = mode;
                        if (twoBpp)
                        {
                            // Both layouts use up exactly 32 bits: one for each of the 32 pixels
                            // in mode 0, or two for each of the 16 on a checkerboard.
                            if (mode == 0)
                            {
                                stored[at] = (bits & 1) ? 3 : 0;
                                bits >>= 1;
                            }
                            else if (((x ^ y) & 1) == 0)
                            {
                                stored[at] = int(bits & 3);
                                bits >>= 2;
                            }
                            else
                                stored[at] = -1;
                        }
                        else
                        {
                            const int v = int(bits & 3);
                            bits >>= 2;
                            // The four values mean 0, 4, 14 and 8 in mode 1, where 14 is weight 4
                            // with the punch-through mark of 10, and 0, 3, 5 and 8 in mode 0.
                            stored[at] = mode != 0 ? (v == 1 ? 4 : v == 2 ? 14 : v == 3 ? 8 : 0) : (v * 3 > 3 ? v * 3 - 1 : v * 3);
                        }
                    }
            }
        static const int kRepresented[4] = {0, 3, 5, 8};
        // Neighbours are looked up across block and image edges. Block sides are even, so the
        // checkerboard continues from block to block and the four neighbours of an empty pixel do
        // hold values. This needs stored to be complete, hence the separate pass.
        auto storedAt = [&](int x, int y) {
            x = (x + width) % width;
            y = (y + height) % height;
            return kRepresented[std::max(stored[size_t(y) * size_t(width) + size_t(x)], 0)];
        };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const size_t at = size_t(y) * size_t(width) + size_t(x);
                if (!twoBpp)
                    weights[at] = stored[at];
                else if (modes[at] == 0 || stored[at] >= 0)
                    weights[at] = kRepresented[std::max(stored[at], 0)];
                else if (modes[at] == 1)
                    weights[at] = (storedAt(x, y - 1) + storedAt(x, y + 1) + storedAt(x - 1, y) + storedAt(x + 1, y) + 2) / 4;
                else if (modes[at] == 2)
                    weights[at] = (storedAt(x - 1, y) + storedAt(x + 1, y) + 1) / 2;
                else
                    weights[at] = (storedAt(x, y - 1) + storedAt(x, y + 1) + 1) / 2;
            }
        // Colours A and B of each pixel: bilinear between the centres of the four surrounding blocks.
        const int cells = blockW * blockH;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Shifting by half a block measures from block centres. Division truncates towards
                // zero, so positions before the first centre are sent to block -1 explicitly. For
                // 4 bpp, x = 0 gives px = -2, bx = -1 and fx = 2, halfway between the last and
                // first columns.
                const int px = x - blockW / 2, py = y - blockH / 2;
                const int bx = px < 0 ? -1 : px / blockW, by = py < 0 ? -1 : py / blockH;
                const int fx = px - bx * blockW, fy = py - by * blockH;
                uint32_t m[4], c[4];
                word(bx, by, m[0], c[0]);
                word(bx + 1, by, m[1], c[1]);
                word(bx, by + 1, m[2], c[2]);
                word(bx + 1, by + 1, m[3], c[3]);
                // The four weights add up to cells, which is why the sums are divided by it later.
                const int w[4] = {(blockW - fx) * (blockH - fy), fx * (blockH - fy), (blockW - fx) * fy, fx * fy};
                int a[4] = {}, b[4] = {};
                for (int i = 0; i < 4; ++i)
                {
                    const PvrColor ca = PvrColorA(c[i]), cb = PvrColorB(c[i]);
                    a[0] += ca.r * w[i]; a[1] += ca.g * w[i]; a[2] += ca.b * w[i]; a[3] += ca.a * w[i];
                    b[0] += cb.r * w[i]; b[1] += cb.g * w[i]; b[2] += cb.b * w[i]; b[3] += cb.a * w[i];
                }
                int ea[4], eb[4];
                // With 31 in all four blocks at 4 bpp the sum is 496, and (3968 + 124) / 16 gives
                // 255.
                for (int k = 0; k < 3; ++k)
                {
                    // 5-bit values scaled by the cell count, replicated to 8 bits.
                    ea[k] = (a[k] * 8 + a[k] / 4) / cells;
                    eb[k] = (b[k] * 8 + b[k] / 4) / cells;
                }
                // Multiplying by 17 takes 4-bit alpha to 8 bits, so 15 becomes 255.
                ea[3] = a[3] * 17 / cells;
                eb[3] = b[3] * 17 / cells;
                int weight = weights[size_t(y) * size_t(width) + size_t(x)];
                // Only the stored 14 exceeds 10. The colour is still blended at weight 4, and
                // alpha is cleared afterwards.
                const bool punchThrough = weight > 10;
                if (punchThrough)
                    weight -= 10;
                RGBA& p = out[size_t(y) * size_t(width) + size_t(x)];
                p = {Clamp255((ea[0] * (8 - weight) + eb[0] * weight) / 8), Clamp255((ea[1] * (8 - weight) + eb[1] * weight) / 8),
                     Clamp255((ea[2] * (8 - weight) + eb[2] * weight) / 8), Clamp255((ea[3] * (8 - weight) + eb[3] * weight) / 8)};
                if (punchThrough)
                    p.a = 0;
            }
    }

    bool DecodePvrtcLevel(int source, int width, int height, const uint8_t* data, int dw, int dh, uint8_t* out)
    {
        const bool twoBpp = source == 30 || source == 31;
        // The grid is at least 2 x 2 blocks, so a 4 x 4 level at 4 bpp is still read as four
        // blocks, 32 bytes, and decoded to 8 x 8 pixels.
        const uint32_t gridX = uint32_t(std::max(width / (twoBpp ? 8 : 4), 2)), gridY = uint32_t(std::max(height / 4, 2));
        if ((gridX & (gridX - 1)) != 0 || (gridY & (gridY - 1)) != 0)
            return false;  // the block grid of PVRTC 1 is a power of two on each side
        std::vector<RGBA> pixels;
        DecodePvrtc(data, twoBpp, gridX, gridY, pixels);
        const int gridWidth = int(gridX) * (twoBpp ? 8 : 4), gridHeight = int(gridY) * 4;
        // Small levels decode to more pixels than they have, so the copy is cut to the smallest of
        // level, destination and grid. Output is four-byte RGBA with rows dw pixels apart.
        const int columns = std::min({width, dw, gridWidth});
        for (int y = 0; y < std::min({height, dh, gridHeight}); ++y)
            memcpy(out + size_t(y) * size_t(dw) * 4, pixels.data() + size_t(y) * size_t(gridWidth), size_t(columns) * 4);
        return true;
    }

    bool InRange(int v, int low, int high) { return v >= low && v <= high; }

    void ReportAstcInternalError(const char* file, int line) { LogPrintf("ASTC decoder: Internal error: File=%s Line=%d\n", file, line); }

    // 48 to 53 and 54 to 59 are the six square footprints, linear and sRGB.
    int AstcBlockSize(int format)
    {
        // The result is 0 for other formats. DecodeAstc divides by it, so it must be called with
        // 48 to 59 only, as DecompressTextureData does.
        static const int kSizes[] = {4, 5, 6, 8, 10, 12};
        return InRange(format, 48, 53) ? kSizes[format - 48] : InRange(format, 54, 59) ? kSizes[format - 54] : 0;
    }

    bool DecodeAstc(int source, int width, int height, const uint8_t* data, int dw, int dh, uint8_t* out)
    {
        // call_once installs the reporter a single time even when several threads decode at once.
        // It comes before the tables and blocks, so their errors can be reported.
        static std::once_flag s_Reporter;
        std::call_once(s_Reporter, [] { astcdecoder::SetErrorReporter(&ReportAstcInternalError); });
        astcdecoder::InitializeTables();
        const int n = AstcBlockSize(source);
        // An empty level counts as decoded, and nothing is allocated or written.
        if (width <= 0 || height <= 0)
            return true;
        astcdecoder::Image* image = astcdecoder::AllocateImage(width, height);
        if (image == nullptr)
            return false;
        const int blocksPerRow = (width + n - 1) / n, blockRows = (height + n - 1) / n;
        astcdecoder::SymbolicBlock symbolic;
        astcdecoder::DecodedBlock decoded;
        for (int row = 0; row < blockRows; ++row)
            for (int column = 0; column < blocksPerRow; ++column)
            {
                // A block takes 16 bytes whatever its footprint, so only the block counts depend
                // on n. A width of 10 with n = 6 makes two blocks a row.
                const uint8_t* block = data + (size_t(row) * size_t(blocksPerRow) + size_t(column)) * 16;
                // A block the decoder refuses has been reported; its texels stay zero.
                if (astcdecoder::PhysicalToSymbolic(n, block, symbolic) && astcdecoder::DecompressSymbolicBlock(symbolic, decoded))
                    astcdecoder::WriteDecodedBlock(*image, column * n, row * n, decoded);
            }
        // Rows are copied no wider than the destination, which may be narrower than the level.
        const size_t rowBytes = size_t(std::min(width, dw)) * 4;
        for (int y = 0; y < std::min(height, dh); ++y)
            memcpy(out + size_t(y) * size_t(dw) * 4, image->texels + size_t(y) * size_t(width) * 4, rowBytes);
        // The image belongs to this function, and no path returns between its allocation and this
        // call.
        astcdecoder::FreeImage(image);
        return true;
    }
}

bool IsCompressedFormatUnsupported(int32_t format, bool sRGB)
{
    const bool family = InRange(format, 10, 12) || InRange(format, 24, 34) || InRange(format, 41, 59) || format == 64 || format == 65;
    if (!family)
        return false;
    // Not every format has an sRGB variant; 0 means none was found, and the linear one is checked
    // instead.
    uint32_t graphicsFormat = GetGraphicsFormat(format, sRGB);
    if (graphicsFormat == 0)
        graphicsFormat = GetGraphicsFormat(format, false);
    return !GetGraphicsCaps().IsFormatSupportedForUsage1((int)graphicsFormat, 0);
}

void LogUnsupportedCompressedFormat(int32_t format)
{
    const char* text = nullptr;
    if (InRange(format, 10, 12))
        text = "DXT";
    else if (InRange(format, 30, 33))
        text = "PVRTC";
    else if (format == 34 || format == 64)
        text = "ETC";
    else if (InRange(format, 41, 44))
        text = "EAC";
    else if (InRange(format, 45, 47) || format == 65)
        text = "ETC2";
    else if (InRange(format, 48, 59))
        text = "ASTC";
    else if (format == 24 || format == 25)
        text = "BC6H/BC7";
    else if (format == 26 || format == 27)
        text = "BC4/BC5";
    else if (format == 28 || format == 29)
        text = "Crunch";
    if (text != nullptr)
        LogPrintf("WARNING: %s texture format is not supported, decompressing texture\n", text);
    else
        LogPrintf("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", format);
}

void LogGraphicsFormatDecompression(uint32_t graphicsFormat)
{
    LogPrintf("WARNING: %s format is not supported, decompressing texture\n", GetFormatName(graphicsFormat).c_str());
}

bool DecompressTextureData(int32_t source, int32_t destination, int32_t width, int32_t height, const uint8_t* data, int32_t dw, int32_t dh,
                           uint8_t* out)
{
    if (data == nullptr || out == nullptr)
        return false;
    // Only the ETC and EAC decoders receive the destination format. PVRTC and ASTC write four
    // bytes per pixel, so their destination needs dw * dh * 4 bytes.
    switch (source)
    {
        case 30:
        case 31:
        case 32:
        case 33: return DecodePvrtcLevel(source, width, height, data, dw, dh, out);
        case 34:
        case 45:
        case 46:
        case 47: return DecodeEtcFamily(source, destination, width, height, data, dw, dh, out);
        case 41:
        case 43: return DecodeEac(source, destination, width, height, data, dw, dh, out);
        case 48: case 49: case 50: case 51: case 52: case 53:
        case 54: case 55: case 56: case 57: case 58: case 59: return DecodeAstc(source, width, height, data, dw, dh, out);
        default: return false;
    }
}

void ConvertImages(uint32_t sourceFormat, const uint8_t* source, uint32_t destinationFormat, uint8_t* destination, uint32_t destinationRowBytes,
                   int32_t width, int32_t height, int32_t sliceCount)
{
    const GraphicsFormatDesc& s = GetGraphicsFormatDesc(sourceFormat);
    const GraphicsFormatDesc& d = GetGraphicsFormatDesc(destinationFormat);
    for (int32_t slice = 0; slice < sliceCount; ++slice)
    {
        if (IsCompressedFormat(sourceFormat))
            (void)DecompressTextureData((int32_t)s.textureFormat, (int32_t)d.textureFormat, width, height, source, width, height, destination);
        else
        {
            // The source row size is derived from the block description, with std::max preventing
            // a division by zero. The const_cast is there because ImageReference takes a mutable
            // pointer; this image is passed to BlitImage as the source.
            ImageReference from(width, height, width * s.blockSize / std::max<int>(s.blockWidth, 1), (int32_t)s.textureFormat, const_cast<uint8_t*>(source));
            ImageReference to(width, height, (int32_t)destinationRowBytes, (int32_t)d.textureFormat, destination);
            BlitImage(to, from, kImageBlitCopy);
        }
        // Each pointer advances by the image size in its own format, so slices lie back to back on
        // both sides.
        source += ComputeImageSize((uint32_t)width, (uint32_t)height, sourceFormat);
        destination += ComputeImageSize((uint32_t)width, (uint32_t)height, destinationFormat);
    }
}

void ConvertImagesPacked(uint32_t sourceFormat, const uint8_t* source, uint32_t destinationFormat, uint8_t* destination, int32_t width,
                         int32_t height, int32_t sliceCount)
{
    // The row size is that of tightly packed pixels: 10 pixels of 4 bytes in blocks one wide make
    // 40.
    const GraphicsFormatDesc& d = GetGraphicsFormatDesc(destinationFormat);
    ConvertImages(sourceFormat, source, destinationFormat, destination, uint32_t(width * d.blockSize / std::max<int>(d.blockWidth, 1)), width,
                  height, sliceCount);
}
