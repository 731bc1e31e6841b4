/*
 * Holds what the engine knows about each graphics format and answers questions about sizes, names,
 * kinds and fallbacks from it. Two tables are built at compile time: one indexed by graphics
 * format, with block shape, flags, fallback and the matching texture and render-texture numbers,
 * and one indexed by texture format, which leads back to a linear and an sRGB graphics format. A
 * third, written out by hand, does the same for render-texture formats. The functions below are
 * lookups into these constants, so they share no changing state and need no set-up call. The links
 * in both directions are entered separately and have to be kept in step by hand.
 */
#include "Runtime/Graphics/Format/TextureFormat.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>

namespace
{
    // sRGB rows also carry the normalized and unsigned flags, so code that tells sRGB from UNorm
    // has to test the sRGB flag first.
    constexpr uint32_t kSRGBKind = kFormatFlagSRGB | kFormatFlagNorm | kFormatFlagUnsigned;
    constexpr uint32_t kUNormKind = kFormatFlagNorm | kFormatFlagUnsigned;
    constexpr uint32_t kSNormKind = kFormatFlagNorm | kFormatFlagSigned;
    constexpr uint32_t kUIntKind = kFormatFlagInteger | kFormatFlagUnsigned;
    constexpr uint32_t kSIntKind = kFormatFlagInteger | kFormatFlagSigned;
    constexpr uint32_t kUFloatKind = kFormatFlagFloatingPoint | kFormatFlagUnsigned;
    constexpr uint32_t kSFloatKind = kFormatFlagFloatingPoint | kFormatFlagSigned;
    constexpr uint32_t P = kFormatFlagPacked;
    // Rows without a render-texture format must store this value, because 0 is itself a
    // render-texture format. For texture formats 0 is invalid and serves as "none".
    constexpr uint32_t kNone = kRenderTextureFormatNone;

    // One source per output position: 0 to 3 pick a channel, while 4 and 5 stand for no stored
    // channel. GetFormatName spells the entries in order, so {3, 0, 1, 2} gives "ARGB" and {0, 4,
    // 4, 5} gives just "R".
    struct Swz
    {
        uint32_t r, g, b, a;
    };
    constexpr Swz kR001{0, 4, 4, 5}, kRG01{0, 1, 4, 5}, kRGB1{0, 1, 2, 5}, kRGBA{0, 1, 2, 3};
    constexpr Swz kBGR1{2, 1, 0, 5}, kBGRA{2, 1, 0, 3}, k0001{4, 4, 4, 5}, k000R{4, 4, 4, 0}, kARGB{3, 0, 1, 2};

    // Keeps the long rows below short by spreading the swizzle into the descriptor. The block size
    // is in bytes for a whole block, which for uncompressed formats is one pixel.
    constexpr GraphicsFormatDesc Row(uint8_t bytes, uint8_t bw, uint8_t bh, uint8_t bd, Swz s, uint32_t fallback, uint32_t alpha,
                                     uint32_t texture, uint32_t render, uint8_t colors, uint8_t alphas, const char* name, uint32_t flags)
    {
        return GraphicsFormatDesc{bytes, bw, bh, bd, {s.r, s.g, s.b, s.a}, fallback, alpha, texture, render, colors, alphas, name, flags};
    }

    using DescTable = std::array<GraphicsFormatDesc, kGraphicsFormatTableCount>;

    // Runs at compile time. It starts from a zeroed table, fills the regular groups by formula and
    // then patches the exceptions, so a patch has to come after the loop that writes its row.
    constexpr DescTable BuildDescTable()
    {
        DescTable t{};
        t[0] = Row(0, 0, 0, 0, k0001, 0, 0, 0, kNone, 0, 0, "", 0);

        // Rows 1 to 52: thirteen groups of R, RG, RGB and RGBA.
        constexpr uint8_t widths[13] = {1, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 2, 4};
        // One kind per group, in step with the component widths above: group 6, for example, is
        // 2-byte SNorm.
        constexpr uint32_t kinds[13] = {kSRGBKind, kUNormKind, kSNormKind, kUIntKind, kSIntKind, kUNormKind, kSNormKind,
                                        kUIntKind, kSIntKind, kUIntKind, kSIntKind, kSFloatKind, kSFloatKind};
        constexpr Swz swizzles[4] = {kR001, kRG01, kRGB1, kRGBA};
        for (uint32_t g = 0; g < 13; ++g)
            for (uint32_t n = 1; n <= 4; ++n)
            {
                // Group 11 (half float) with n = 4 gives 1 + 44 + 3 = 48, which is RGBA16 SFloat.
                const uint32_t row = 1 + g * 4 + (n - 1);
                // The four-channel row of the same group. It is both the usual fallback of the
                // narrower rows and the alpha-carrying counterpart of all four.
                const uint32_t four = 1 + g * 4 + 3;
                uint32_t fallback = n < 4 ? four : 0;
                // The 32-bit integer groups, rows 37 to 44, get no fallback, not even to their own
                // four-channel row.
                if (g == 9 || g == 10)
                    fallback = 0;
                // Color components stop at three; the fourth channel is counted as alpha. The
                // block size is n times the component width, so RGB with 2-byte components takes
                // 6.
                t[row] = Row((uint8_t)(n * widths[g]), 1, 1, 1, swizzles[n - 1], fallback, four, 0, kNone, (uint8_t)std::min(n, 3u),
                             n == 4 ? 1 : 0, "", kinds[g]);
            }
        // Half float RGBA continues to full float RGBA, which gives narrower half rows a second
        // step: 45, 48, 52.
        t[48].fallbackFormat = 52;
        struct Pair
        {
            uint32_t row, texture, render;
        };
        // Graphics row, texture format, render-texture format. The sRGB and UNorm rows of one
        // layout name the same number, as rows 3 and 7 both do with texture format 3; going the
        // other way, the caller's sRGB choice picks the row.
        constexpr Pair pairs[] = {{3, 3, kNone}, {4, 4, 0}, {5, 63, 16}, {6, 62, 25}, {7, 3, kNone}, {8, 4, 0}, {22, 0, 23},
                                  {24, 0, 10}, {32, 0, 24}, {41, 0, 19}, {42, 0, 18}, {44, 0, 17}, {45, 15, 15}, {46, 16, 13},
                                  {48, 17, 2}, {49, 18, 14}, {50, 19, 12}, {51, 23, kNone}, {52, 20, 11}};
        for (const Pair& p : pairs)
        {
            t[p.row].textureFormat = p.texture;
            t[p.row].renderTextureFormat = p.render;
        }

        // Rows 60 to 69: BGR and BGRA pairs of five kinds.
        constexpr uint32_t bgrKinds[5] = {kSRGBKind, kUNormKind, kSNormKind, kUIntKind, kSIntKind};
        // Each BGR or BGRA row falls back to the RGB or RGBA row of the same kind: row 62, BGR8
        // UNorm, goes to 7 and row 63 to 8.
        constexpr uint32_t bgrFallbacks[10] = {3, 4, 7, 8, 11, 12, 15, 16, 19, 20};
        for (uint32_t k = 0; k < 5; ++k)
        {
            const uint32_t bgr = 60 + k * 2;
            t[bgr] = Row(3, 1, 1, 1, kBGR1, bgrFallbacks[k * 2], bgr + 1, 0, kNone, 3, 0, "", bgrKinds[k]);
            t[bgr + 1] = Row(4, 1, 1, 1, kBGRA, bgrFallbacks[k * 2 + 1], bgr + 1, 0, kNone, 3, 1, "", bgrKinds[k]);
        }
        // Row() stored 0 and kNone for these in the loop above, so the assignments have to follow
        // it.
        t[60].textureFormat = 8;
        t[62].textureFormat = 8;
        t[61].textureFormat = 14;
        t[63].textureFormat = 14;
        t[61].renderTextureFormat = 20;
        t[63].renderTextureFormat = 20;

        // Packed, alpha-only, depth and special rows.
        t[53] = Row(4, 1, 1, 1, kRGBA, 0, 53, 0, 8, 3, 1, "RGB10A2", P | kUNormKind);
        t[54] = Row(4, 1, 1, 1, kRGBA, 0, 54, 0, kNone, 3, 1, "RGB10A2", P | kUIntKind);
        t[55] = Row(4, 1, 1, 1, kRGBA, 0, 55, 0, kNone, 3, 1, "RGB10A2", P | kSIntKind);
        t[56] = Row(4, 1, 1, 1, kRGB1, 47, 48, 22, kNone, 3, 0, "RGB9E5", P | kUFloatKind);
        t[57] = Row(4, 1, 1, 1, kRGB1, 47, 48, 0, 22, 3, 0, "RG11B10", P | kUFloatKind);
        // Alpha-only rows have no color components, which is how GetFormatName recognizes them.
        t[58] = Row(1, 1, 1, 1, k000R, 8, 58, 1, kNone, 0, 1, "", kUNormKind);
        t[59] = Row(2, 1, 1, 1, k000R, 58, 59, 9, kNone, 0, 1, "", kUNormKind);
        t[70] = Row(4, 1, 1, 1, kBGRA, 53, 70, 0, 8, 3, 1, "BGR10A2", P | kUNormKind);
        t[71] = Row(4, 1, 1, 1, kBGRA, 54, 71, 0, kNone, 3, 1, "BGR10A2", P | kUIntKind);
        t[72] = Row(4, 1, 1, 1, kBGRA, 0, 72, 0, kNone, 3, 1, "BGR10A2XR", P | kSRGBKind);
        t[73] = Row(4, 1, 1, 1, kBGRA, 0, 73, 0, kNone, 3, 1, "BGR10A2XR", P | kUNormKind);
        t[74] = Row(4, 1, 1, 1, kBGR1, 0, 76, 0, kNone, 3, 0, "BGR10XR", P | kSRGBKind);
        t[75] = Row(4, 1, 1, 1, kBGR1, 0, 77, 0, 27, 3, 0, "BGR10XR", P | kUNormKind);
        t[76] = Row(8, 1, 1, 1, kBGRA, 0, 76, 0, kNone, 3, 1, "BGRA10XR", P | kSRGBKind);
        t[77] = Row(8, 1, 1, 1, kBGRA, 0, 77, 0, 26, 3, 1, "BGRA10XR", P | kUNormKind);
        t[78] = Row(2, 1, 1, 1, kBGRA, 8, 78, 13, kNone, 3, 1, "RGBA4", P | kUNormKind);
        t[79] = Row(2, 1, 1, 1, kBGRA, 78, 79, 2, 5, 3, 1, "BGRA4", P | kUNormKind);
        t[80] = Row(2, 1, 1, 1, kRGB1, 7, 78, 0, kNone, 3, 0, "R5G6B5", P | kUNormKind);
        // The 16-bit rows step through one another before widening: 81 goes to 80, then to 7 and
        // 8. A new link must not lead back into its own chain, because a walk along the fallbacks
        // stops only at 0.
        t[81] = Row(2, 1, 1, 1, kRGB1, 80, 79, 7, 4, 3, 0, "B5G6B5", P | kUNormKind);
        t[82] = Row(2, 1, 1, 1, kRGBA, 8, 78, 0, kNone, 3, 1, "RGB5A1", P | kUNormKind);
        t[83] = Row(2, 1, 1, 1, kBGRA, 82, 79, 0, 6, 3, 1, "BGR5A1", P | kUNormKind);
        t[84] = Row(2, 1, 1, 1, kRGBA, 83, 78, 0, kNone, 3, 1, "A1RGB5", P | kUNormKind);
        t[85] = Row(4, 1, 1, 1, kARGB, 4, 85, 5, kNone, 3, 1, "", kSRGBKind);
        t[86] = Row(4, 1, 1, 1, kARGB, 8, 86, 5, kNone, 3, 1, "", kUNormKind);
        t[87] = Row(16, 1, 1, 1, kARGB, 52, 87, 6, kNone, 3, 1, "", kSFloatKind);
        // Depth and stencil rows spell their number type in the name and carry no signed or
        // unsigned flag, since GetFormatName adds no suffix to them.
        t[88] = Row(2, 1, 1, 1, kRGBA, 0, 0, 0, kNone, 1, 0, "D16 UInt", P | kFormatFlagInteger | kFormatFlagDepth);
        t[89] = Row(3, 1, 1, 1, kRGBA, 0, 0, 0, kNone, 1, 0, "D24 UInt", P | kFormatFlagInteger | kFormatFlagDepth);
        t[90] = Row(4, 1, 1, 1, kRGBA, 0, 0, 0, kNone, 2, 0, "D24 UInt S8 UInt",
                    P | kFormatFlagInteger | kFormatFlagDepth | kFormatFlagStencil);
        t[91] = Row(4, 1, 1, 1, kRGBA, 0, 0, 0, kNone, 1, 0, "D32 SFloat", P | kFormatFlagFloatingPoint | kFormatFlagDepth);
        // Depth and stencil count as two components, so the eight bytes give 4 per component and
        // IsSingleFloatFormat holds for this row as it does for row 91.
        t[92] = Row(8, 1, 1, 1, kRGBA, 0, 0, 0, kNone, 2, 0, "D32 SFloat S8 UInt",
                    P | kFormatFlagFloatingPoint | kFormatFlagDepth | kFormatFlagStencil);
        t[93] = Row(1, 1, 1, 1, kRGBA, 0, 0, 0, kNone, 1, 0, "S8 UInt", P | kFormatFlagInteger | kFormatFlagStencil);
        t[139] = Row(2, 2, 2, 2, k0001, 0, 0, 21, kNone, 3, 0, "YUV", 0);
        t[140] = Row(2, 1, 1, 1, kRGBA, 78, 140, 13, 7, 3, 1, "RGBA4", P | kUNormKind);
        t[141] = Row(2, 1, 1, 1, kRGBA, 78, 141, 13, 9, 3, 1, "RGBA4", P | kUNormKind);
        // The depth flag sits on rows whose layout is called RGBA4. They belong to render-texture
        // formats 1 and 3, the pair IsDepthRTFormat accepts, and the flag also keeps a kind suffix
        // out of their names.
        t[142] = Row(2, 1, 1, 1, kRGBA, 78, 0, 13, 1, 3, 1, "RGBA4", P | kUNormKind | kFormatFlagDepth);
        t[143] = Row(2, 1, 1, 1, kRGBA, 78, 0, 13, 3, 3, 1, "RGBA4", P | kUNormKind | kFormatFlagDepth);
        t[144] = Row(2, 2, 2, 2, k0001, 0, 0, 0, 21, 3, 0, "Video", 0);

        // Compressed pairs 94 to 138: first row, second row.
        struct Family
        {
            // Describes two neighbouring rows at once: fields ending in 0 go to this row and those
            // ending in 1 to the next. Everything else is shared by both.
            uint32_t row;
            // True when the family has only one row, in which case the second set of values is
            // never used.
            bool single;
            uint32_t kind0, kind1;
            const char* name;
            uint8_t bytes, bw, bh;
            Swz swizzle;
            uint8_t colors, alphas;
            uint32_t fallback0, fallback1;
            int alpha0, alpha1;  // -1: itself
            uint32_t texture0, texture1;
            // Adds the block-minimum flag, which makes GetMinimumMipExtent and ComputeImageSize
            // widen small images to the block's longest side.
            bool minimum;
        };
        constexpr Family families[] = {
            {94, false, kSRGBKind, kUNormKind, "DXT1", 8, 4, 4, kRGB1, 3, 0, 4, 8, 98, 99, 10, 10, false},
            {96, false, kSRGBKind, kUNormKind, "DXT3", 16, 4, 4, kRGBA, 3, 1, 4, 8, -1, -1, 11, 11, false},
            {98, false, kSRGBKind, kUNormKind, "DXT5", 16, 4, 4, kRGBA, 3, 1, 4, 8, -1, -1, 12, 12, false},
            {100, false, kUNormKind, kSNormKind, "BC4", 8, 4, 4, kR001, 1, 0, 8, 10, 0, 0, 26, 0, false},
            {102, false, kUNormKind, kSNormKind, "BC5", 16, 4, 4, kRG01, 2, 0, 8, 12, 0, 0, 27, 0, false},
            {104, false, kUFloatKind, kSFloatKind, "BC6H", 16, 4, 4, kRGB1, 3, 0, 48, 48, 0, 0, 24, 0, false},
            {106, false, kSRGBKind, kUNormKind, "BC7", 16, 4, 4, kRGBA, 3, 1, 4, 8, -1, -1, 25, 25, false},
            {108, false, kSRGBKind, kUNormKind, "PVRTC 2BPP", 32, 16, 8, kRGB1, 3, 0, 4, 8, 112, 113, 30, 30, true},
            {110, false, kSRGBKind, kUNormKind, "PVRTC 4BPP", 32, 8, 8, kRGB1, 3, 0, 4, 8, 114, 115, 32, 32, true},
            {112, false, kSRGBKind, kUNormKind, "PVRTC 2BPP", 32, 16, 8, kRGBA, 3, 1, 4, 8, -1, -1, 31, 31, true},
            {114, false, kSRGBKind, kUNormKind, "PVRTC 4BPP", 32, 8, 8, kRGBA, 3, 1, 4, 8, -1, -1, 33, 33, true},
            {116, true, kUNormKind, kUNormKind, "ETC", 8, 4, 4, kRGB1, 3, 0, 8, 8, 122, 122, 34, 34, true},
            {117, false, kSRGBKind, kUNormKind, "ETC2", 8, 4, 4, kRGB1, 3, 0, 4, 8, 121, 122, 45, 45, true},
            {119, false, kSRGBKind, kUNormKind, "ETC2 punchthrough", 8, 4, 4, kRGBA, 3, 1, 4, 8, 121, 122, 46, 46, true},
            {121, false, kSRGBKind, kUNormKind, "ETC2", 16, 4, 4, kRGBA, 3, 1, 4, 8, -1, -1, 47, 47, true},
            {123, false, kUNormKind, kSNormKind, "EAC", 8, 4, 4, kR001, 1, 0, 5, 9, 0, 0, 41, 42, true},
            {125, false, kUNormKind, kSNormKind, "EAC", 16, 4, 4, kRG01, 2, 0, 6, 10, 0, 0, 43, 44, true},
            {127, false, kSRGBKind, kUNormKind, "ASTC4X4", 16, 4, 4, kRGBA, 3, 1, 4, 8, -1, -1, 48, 48, false},
            {129, false, kSRGBKind, kUNormKind, "ASTC5X5", 16, 5, 5, kRGBA, 3, 1, 4, 8, -1, -1, 49, 49, false},
            {131, false, kSRGBKind, kUNormKind, "ASTC6X6", 16, 6, 6, kRGBA, 3, 1, 4, 8, -1, -1, 50, 50, false},
            {133, false, kSRGBKind, kUNormKind, "ASTC8X8", 16, 8, 8, kRGBA, 3, 1, 4, 8, -1, -1, 51, 51, false},
            {135, false, kSRGBKind, kUNormKind, "ASTC10X10", 16, 10, 10, kRGBA, 3, 1, 4, 8, -1, -1, 52, 52, false},
            {137, false, kSRGBKind, kUNormKind, "ASTC12X12", 16, 12, 12, kRGBA, 3, 1, 4, 8, -1, -1, 53, 53, false},
        };
        for (const Family& f : families)
        {
            // These flags are common to both rows; the kind is added per row below.
            const uint32_t extra = kFormatFlagCompressed | (f.minimum ? (uint32_t)kFormatFlagBlockMinimum : 0u);
            for (uint32_t i = 0; i < (f.single ? 1u : 2u); ++i)
            {
                const uint32_t row = f.row + i;
                const int alpha = i == 0 ? f.alpha0 : f.alpha1;
                // For the DXT1 family with i = 1 this writes row 95: UNorm, fallback 8, alpha
                // counterpart 99, texture format 10. An alpha of -1 becomes the row's own number,
                // while 0 is kept and means there is none.
                t[row] = Row(f.bytes, f.bw, f.bh, 1, f.swizzle, i == 0 ? f.fallback0 : f.fallback1, alpha < 0 ? row : (uint32_t)alpha,
                             i == 0 ? f.texture0 : f.texture1, kNone, f.colors, f.alphas, f.name, extra | (i == 0 ? f.kind0 : f.kind1));
            }
        }
        return t;
    }

    // Being constexpr, the table is ready before any dynamic initializer runs, so other static
    // objects may use the lookups while they are constructed.
    constexpr DescTable kDescTable = BuildDescTable();

    // Texture formats 0 to 65: bytes per pixel, linear and sRGB graphics format.
    struct TextureFormatRow
    {
        // 0 for block-compressed formats, which have no whole number of bytes per pixel here.
        uint8_t bytes;
        uint8_t linear;
        // 0 when the format has no sRGB form; the conversion functions then return the linear one.
        uint8_t sRGB;
    };
    constexpr std::array<TextureFormatRow, 66> BuildTextureFormatTable()
    {
        std::array<TextureFormatRow, 66> t{};
        // Rows that are never set, 0 and 35 to 40, stay zero, so their size and formats read as 0.
        auto set = [&t](int f, uint8_t bytes, uint8_t linear, uint8_t srgb) { t[f] = TextureFormatRow{bytes, linear, srgb}; };
        set(1, 1, 58, 0);
        set(2, 2, 79, 0);
        set(3, 3, 7, 3);
        set(4, 4, 8, 4);
        set(5, 4, 86, 85);
        set(6, 16, 87, 0);
        set(7, 2, 81, 0);
        set(8, 3, 62, 60);
        set(9, 2, 59, 0);
        set(10, 0, 95, 94);
        set(11, 0, 97, 96);
        set(12, 0, 99, 98);
        set(13, 2, 78, 0);
        set(14, 4, 63, 61);
        set(15, 2, 45, 0);
        set(16, 4, 46, 0);
        set(17, 8, 48, 0);
        set(18, 4, 49, 0);
        set(19, 8, 50, 0);
        set(20, 16, 52, 0);
        set(21, 2, 139, 0);
        set(22, 4, 56, 0);
        set(23, 12, 51, 0);
        set(24, 0, 104, 0);
        set(25, 0, 107, 106);
        set(26, 0, 100, 0);
        set(27, 0, 102, 0);
        set(28, 0, 95, 94);
        set(29, 0, 99, 98);
        set(30, 0, 109, 108);
        set(31, 0, 113, 112);
        set(32, 0, 111, 110);
        set(33, 0, 115, 114);
        set(34, 0, 116, 117);
        set(41, 0, 123, 0);
        set(42, 0, 124, 0);
        set(43, 0, 125, 0);
        set(44, 0, 126, 0);
        set(45, 0, 118, 117);
        set(46, 0, 120, 119);
        set(47, 0, 122, 121);
        // Two runs of six texture formats share the ASTC rows. With k = 2, formats 50 and 56 both
        // map to 132 and, for sRGB, 131. The descriptor table names only the first run, so format
        // 56 comes back from the reverse lookup as 50.
        for (int k = 0; k < 6; ++k)
        {
            set(48 + k, 0, (uint8_t)(128 + 2 * k), (uint8_t)(127 + 2 * k));
            set(54 + k, 0, (uint8_t)(128 + 2 * k), (uint8_t)(127 + 2 * k));
        }
        set(60, 0, 116, 0);
        set(61, 0, 122, 0);
        set(62, 2, 6, 0);
        set(63, 1, 5, 0);
        set(64, 0, 116, 117);
        set(65, 0, 122, 121);
        return t;
    }
    constexpr std::array<TextureFormatRow, 66> kTextureFormats = BuildTextureFormatTable();

    // Render-texture formats 0 to 27: linear and sRGB graphics format.
    constexpr uint8_t kRenderTextureFormats[28][2] = {
        {8, 4}, {142, 0}, {48, 0}, {143, 0}, {81, 0}, {79, 0}, {83, 0}, {140, 0}, {53, 0}, {141, 0},
        {24, 0}, {52, 0}, {50, 0}, {46, 0}, {49, 0}, {45, 0}, {5, 0}, {44, 0}, {42, 0}, {41, 0},
        {63, 61}, {144, 0}, {57, 0}, {22, 0}, {32, 0}, {6, 0}, {77, 76}, {75, 74},
    };

    // The second value of each entry is the sample count, 1, 2, 4 or 8, which GetSampleCountIndex
    // searches for.
    constexpr RenderUsage kRenderUsage[4] = {{3, 1}, {4, 2}, {5, 4}, {6, 8}};

    // Bit masks over texture-format ranges: bit f set for f in the list (f below 64), plus one flag
    // for 64 and 65.
    constexpr bool InMask(uint64_t low, uint32_t high, int32_t format)
    {
        // Negative values must be rejected before the shifts below, where they would be undefined.
        if (format < 0)
            return false;
        if (format < 64)
            return ((low >> format) & 1) != 0;
        // Formats 64 and 65 do not fit the 64-bit mask and use bits 0 and 1 of the second one: 3
        // selects both, 2 only format 65.
        if (format < 66)
            return ((high >> (format - 64)) & 1) != 0;
        return false;
    }
    constexpr uint64_t Bits(std::initializer_list<int> list)
    {
        uint64_t bits = 0;
        // Entries have to lie in 0 to 63; a larger one would shift out of the 64-bit value.
        for (int f : list)
            bits |= 1ull << f;
        return bits;
    }
    constexpr uint64_t Range(int first, int last)
    {
        uint64_t bits = 0;
        // Both ends are included: Range(10, 12) sets bits 10, 11 and 12.
        for (int f = first; f <= last; ++f)
            bits |= 1ull << f;
        return bits;
    }
    constexpr uint64_t kFourByFourBlocks = Range(10, 12) | Range(24, 29) | Bits({34}) | Range(41, 47);
    constexpr uint64_t kBlockCompressed = Range(10, 12) | Range(24, 34) | Range(41, 59);

    uint32_t Log2Ceil(uint32_t v)
    {
        uint32_t log = 0;
        // Finds the smallest power of two that is not below v: 100 gives 7, since 64 is too small
        // and 128 is enough. 0 and 1 both give 0. The limit of 31 keeps the shift within 32 bits.
        while ((1u << log) < v && log < 31)
            ++log;
        return log;
    }
}

// The index is not checked here or in the lookups that follow, so the format must be below
// kGraphicsFormatTableCount.
const GraphicsFormatDesc& GetGraphicsFormatDesc(uint32_t format) { return kDescTable[format]; }
uint32_t GetColorComponentCount(uint32_t format) { return kDescTable[format].colorComponents; }
uint32_t GetAlphaComponentCount(uint32_t format) { return kDescTable[format].alphaComponents; }
bool IsCompressedFormat(uint32_t format) { return (kDescTable[format].flags & kFormatFlagCompressed) != 0; }
bool IsDepthFormat(uint32_t format) { return (kDescTable[format].flags & kFormatFlagDepth) != 0; }
bool IsStencilFormat(uint32_t format) { return (kDescTable[format].flags & kFormatFlagStencil) != 0; }
bool IsFloatFormat(uint32_t format) { return (kDescTable[format].flags & kFormatFlagFloatingPoint) != 0; }
bool IsSRGBFormat(uint32_t format) { return (kDescTable[format].flags & kFormatFlagSRGB) != 0; }

// Integer division, so uneven layouts fall between the sizes the callers ask for: RG11B10 gives 4
// / 3 = 1 and BC6H 16 / 3 = 5, and neither counts as half or single float. Rows without components
// give 0 instead of dividing by zero.
static uint32_t BytesPerComponent(uint32_t format)
{
    const GraphicsFormatDesc& d = kDescTable[format];
    const uint32_t components = d.colorComponents + d.alphaComponents;
    return components == 0 ? 0 : d.blockSize / components;
}

bool IsSingleFloatFormat(uint32_t format) { return IsFloatFormat(format) && BytesPerComponent(format) == 4; }
bool IsHalfFloatFormat(uint32_t format) { return IsFloatFormat(format) && BytesPerComponent(format) == 2; }

bool IsUnnormalizedFormat(uint32_t format)
{
    const uint32_t flags = kDescTable[format].flags;
    // True for integer and floating-point rows, and also for rows with no kind flags, such as 0
    // and 139.
    return !((flags & kFormatFlagNorm) != 0 && (flags & kFormatFlagInteger) == 0);
}

bool IsPacked16BitColorFormat(uint32_t format)
{
    // The upper bound leaves out rows 139 to 144, which also have two bytes and three color
    // components. What remains is 78 to 84.
    return kDescTable[format].colorComponents >= 3 && kDescTable[format].blockSize == 2 && format < 139;
}

uint32_t GetBlockSize(uint32_t format) { return kDescTable[format].blockSize; }

uint32_t GetMinimumMipExtent(uint32_t format)
{
    const GraphicsFormatDesc& d = kDescTable[format];
    if ((d.flags & kFormatFlagBlockMinimum) == 0)
        return 1;
    // The longest block side applies to both directions: a 16 x 8 PVRTC block gives 16, so even
    // the height is widened to 16.
    return std::max({(uint32_t)d.blockWidth, (uint32_t)d.blockHeight, (uint32_t)d.blockDepth});
}

uint64_t ComputeImageSize(uint32_t width, uint32_t height, uint32_t format)
{
    // The signed view rejects zero and also values from 0x80000000 up, such as a negative int that
    // was passed as unsigned.
    if ((int32_t)width < 1 || (int32_t)height < 1)
        return 0;
    const GraphicsFormatDesc& d = kDescTable[format];
    const uint32_t m = GetMinimumMipExtent(format);
    const uint32_t w = std::max(width, m);
    const uint32_t h = std::max(height, m);
    // Rows 108 to 126 are the PVRTC, ETC and EAC families. Their size is worked out from bits per
    // pixel instead of a count of blocks.
    if (format >= 108 && format <= 126)
    {
        // These blocks divide evenly: PVRTC 2 bpp is 256 / 16 / 8 = 2 bits, ETC 64 / 4 / 4 = 4.
        const uint32_t bits = d.blockSize * 8u / d.blockWidth / d.blockHeight;
        // The first factor is widened so that the whole product is 64-bit. Adding 7 rounds a
        // partial byte up.
        return ((uint64_t)bits * std::max(w, (uint32_t)d.blockWidth) * std::max(h, (uint32_t)d.blockHeight) + 7) / 8;
    }
    if ((d.flags & kFormatFlagCompressed) == 0)
        return (uint64_t)(uint32_t)(w * h * d.blockSize);
    // Both sides round up to whole blocks: ASTC 5 x 5 at 6 x 5 needs 2 * 1 blocks, or 32 bytes.
    return (uint64_t)((w + d.blockWidth - 1) / d.blockWidth) * ((h + d.blockHeight - 1) / d.blockHeight) * d.blockSize;
}

uint64_t ComputeVolumeSize(uint32_t width, uint32_t height, uint32_t depth, uint32_t format)
{
    // Only width and height are widened to the block minimum; the depth multiplies the slice size
    // as it is, so a depth of 0 gives 0.
    return ComputeImageSize(width, height, format) * depth;
}

// Gives 0 when no texture format matches. The sRGB distinction is lost on the way: rows 4 and 8
// both return 4.
uint32_t GetTextureFormatFromGraphicsFormat(uint32_t format) { return kDescTable[format].textureFormat; }

// Builds the name in up to three parts: the channels, then the bits per component or the
// compression name, then the number kind. The parts are chosen by flags, so a new row gets its
// name from its data.
core::string GetFormatName(uint32_t format)
{
    if (format == 0)
        return core::string("None");
    // Handled first because these rows have no flags and no lettered channels; the names stored in
    // the table are not used.
    if (format == 139 || format == 144)
        return core::string("YUV");
    const GraphicsFormatDesc& d = kDescTable[format];
    core::string name;
    // Packed rows bring their own channel and bit text, so the bit count further down is skipped
    // for them.
    if ((d.flags & kFormatFlagPacked) != 0)
        name = d.name;
    else if (d.alphaComponents == 1 && d.colorComponents == 0)
        name = "Alpha";
    else
    {
        // Sources 4 and 5 index the two empty strings, which drops the channels that are not
        // stored.
        static const char* const letters[] = {"R", "G", "B", "A", "", ""};
        for (uint32_t source : d.swizzle)
            name += letters[source];
    }
    if ((d.flags & kFormatFlagCompressed) != 0)
    {
        name += " Compressed ";
        name += d.name;
    }
    else if ((d.flags & kFormatFlagPacked) == 0)
    {
        char digits[16];
        const uint32_t components = d.colorComponents + d.alphaComponents;
        // RGBA16 SFloat has 8 bytes and 4 components: 64 / 4 = 16.
        const uint32_t bits = components == 0 ? 0 : d.blockSize * 8u / components;
        std::snprintf(digits, sizeof(digits), "%u", bits);
        name += digits;
    }
    const uint32_t f = d.flags;
    // Depth and stencil names already end in their number type, so a suffix would repeat it.
    if ((f & (kFormatFlagDepth | kFormatFlagStencil)) == 0)
    {
        const bool fp = (f & kFormatFlagFloatingPoint) != 0, norm = (f & kFormatFlagNorm) != 0;
        const bool u = (f & kFormatFlagUnsigned) != 0, s = (f & kFormatFlagSigned) != 0;
        // Has to come before the UNorm test: sRGB rows also have the normalized and unsigned flags
        // and would be named " UNorm".
        if ((f & kFormatFlagSRGB) != 0)
            name += " sRGB";
        else if (fp && u)
            name += " UFloat";
        else if (fp && s)
            name += " SFloat";
        else if (norm && u)
            name += " UNorm";
        else if (norm && s)
            name += " SNorm";
        else if (!(norm && (f & kFormatFlagInteger) == 0))
        {
            // Reached by the pure integer rows, as in "R32 UInt" for 37. A row with neither sign
            // flag gets no suffix.
            if (u)
                name += " UInt";
            else if (s)
                name += " SInt";
        }
    }
    return name;
}

// The index is masked to 0 to 3, so larger values wrap around instead of reading past the table.
RenderUsage GetRenderUsage(int sampleCountIndex) { return kRenderUsage[sampleCountIndex & 3]; }

int GetSampleCountIndex(int samples)
{
    for (int i = 0; i < 4; ++i)
        if (kRenderUsage[i].sampleCount == samples)
            return i;
    // Counts that are not listed, such as 3, are treated as a single sample.
    return 0;
}

bool GetTextureFormatPair(int32_t textureFormat, uint32_t* linear, uint32_t* sRGB)
{
    // On failure the outputs are left as they were, so callers set them beforehand or test the
    // result. A success may still store 0 as the sRGB format.
    if (!IsValidTextureFormat(textureFormat))
        return false;
    *linear = kTextureFormats[textureFormat].linear;
    *sRGB = kTextureFormats[textureFormat].sRGB;
    return true;
}

bool GetRenderTextureFormatPair(int32_t renderTextureFormat, uint32_t* linear, uint32_t* sRGB)
{
    // Bounds the index to the 28 table rows. The outputs are not written on failure, as in
    // GetTextureFormatPair.
    if (renderTextureFormat < 0 || renderTextureFormat >= 28)
        return false;
    *linear = kRenderTextureFormats[renderTextureFormat][0];
    *sRGB = kRenderTextureFormats[renderTextureFormat][1];
    return true;
}

uint32_t GetGraphicsFormat(int32_t textureFormat, bool sRGB)
{
    uint32_t linear = 0, srgb = 0;
    if (!GetTextureFormatPair(textureFormat, &linear, &srgb))
        return 0;
    // An sRGB request for a format without an sRGB form quietly yields the linear one: format 34
    // gives 117, but format 1 gives 58 either way.
    return sRGB && srgb != 0 ? srgb : linear;
}

uint32_t GetGraphicsFormatForRenderTexture(int32_t renderTextureFormat, bool sRGB)
{
    uint32_t linear = 0, srgb = 0;
    if (!GetRenderTextureFormatPair(renderTextureFormat, &linear, &srgb))
        return 0;
    return sRGB && srgb != 0 ? srgb : linear;
}

int32_t GetBytesPerPixel(int32_t format)
{
    // These formats have numbers outside the table and must be answered before the range check,
    // which would turn them into 0.
    switch (format)
    {
        case kTexFormatABGR32: return 4;
        case kTexFormatLuminance8: return 1;
        case kTexFormatARGB1555: return 2;
        default: break;
    }
    if (format < 0 || format > kTexFormatMaxValid)
        return 0;
    // Block-compressed formats and the unused numbers read 0 here.
    return kTextureFormats[format].bytes;
}

// Tightly packed rows without alignment. A compressed format gives 0, so the result cannot size
// its data.
int32_t GetRowBytesFromWidthAndFormat(int32_t width, int32_t format) { return width * GetBytesPerPixel(format); }

// The gap 35 to 40 matches the zero rows of the table and has to change together with it.
bool IsValidTextureFormat(int32_t format) { return (format >= 1 && format <= 34) || (format >= 41 && format <= 65); }

int32_t GetTextureFormatBlockAlignment(int32_t format) { return InMask(kFourByFourBlocks, 3, format) ? 4 : 1; }

int32_t GetMinimumTextureSize(int32_t format)
{
    if (format == 30 || format == 31)
        return 16;
    if (format == 32 || format == 33 || format == 60 || format == 61)
        return 8;
    // Unlike the alignment list, this one leaves out formats 28 and 29: they align to 4 but have a
    // minimum size of 1.
    if (InMask(Range(10, 12) | Range(24, 27) | Bits({34}) | Range(41, 47), 3, format))
        return 4;
    return 1;
}

bool IsHDRTextureFormat(int32_t format) { return InMask(Bits({6}) | Range(15, 20) | Range(22, 24), 0, format); }
bool IsHalfTextureFormat(int32_t format) { return format >= 15 && format <= 17; }
bool IsFloatTextureFormat(int32_t format) { return InMask(Bits({6, 18, 19, 20, 23}), 0, format); }

bool HasAlphaTextureFormat(int32_t format)
{
    // The second mask is 2, so 65 has alpha and 64 does not.
    return InMask(Bits({1, 2, 4, 5, 6, 9, 11, 12, 13, 14, 17, 20, 25, 29, 31, 33, 46, 47, 61}) | Range(54, 59), 2, format);
}

bool IsReadPixelsFormat(int32_t format, int rendererKind)
{
    if (InMask(Bits({3, 4, 5, 6, 17, 20, 62}), 0, format))
        return true;
    // Alpha8 can be read back with these three renderer kinds only; the formats in the mask above
    // do not depend on the renderer.
    return format == kTexFormatAlpha8 && (rendererKind == 8 || rendererKind == 11 || rendererKind == 16);
}

int32_t GetUncompressedBytesPerPixel(int32_t format)
{
    // The second mask 3 adds formats 64 and 65 to the compressed ones.
    if (InMask(kBlockCompressed, 3, format))
        return 0;
    return GetBytesPerPixel(format);
}

int MipLevelsBetween(int width, int height, int referenceWidth, int referenceHeight)
{
    // Sizes below 1 count as 1, so their logarithm is 0.
    auto log2 = [](int v) { return (int)Log2Ceil(v < 1 ? 1u : (uint32_t)v); };
    // Takes the larger drop of the two sides and never goes below 0: 1024 x 512 against 256 x 256
    // gives max(0, 2, 1) = 2, and a smaller image gives 0.
    return std::max({0, log2(width) - log2(referenceWidth), log2(height) - log2(referenceHeight)});
}

// Matches the render-texture formats whose graphics rows, 142 and 143, carry the depth flag.
bool IsDepthRTFormat(int32_t format) { return format == 1 || format == 3; }

bool IsHDRRenderTextureFormat(int32_t format)
{
    // Each of these maps to a floating-point graphics row, for instance 2 to row 48 and 22 to row
    // 57.
    return format == 2 || (format >= 11 && format <= 15) || format == 22;
}
