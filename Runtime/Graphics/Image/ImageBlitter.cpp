/*
 * Copies, converts and rescales images row by row with functions picked from tables.
 * BlitImageRemap decides the path: equal formats without scaling are copied as bytes, a float or
 * half format on either side goes to BlitFloatImage, and the other pairs are converted or scaled
 * as integer pixels. A RowConverter holds one direct row function, or two that meet in a temporary
 * ARGB32 row, and its functions must be found and checked before it runs. A scaler stays within
 * one format, so conversion happens before or after it. Positions along both axes are 16.16 fixed
 * point and come from ComputeSteps.
 */
#include "Runtime/Graphics/Image/ImageBlitter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatToHalf.h"

namespace
{
    // ---- Grey table: greyR[i] + greyG[i] + greyB[i] never exceeds 254.
    struct GreyTable
    {
        // Share of each channel value in the grey result, cut to a whole number per channel. White
        // gives 76 + 149 + 29 = 254, so white encoded as format 1001 reads back as 254, and the
        // sum fits a byte.
        uint8_t r[256], g[256], b[256];
    };

    const GreyTable& GetGreyTable()
    {
        // The first caller builds the table; C++ runs this initialiser once even if several
        // threads arrive together.
        static const GreyTable table = [] {
            GreyTable t{};
            for (int i = 0; i < 256; ++i)
            {
                t.r[i] = (uint8_t)((float)i * 0.299f);
                t.g[i] = (uint8_t)((float)i * 0.587f);
                t.b[i] = (uint8_t)((float)i * 0.114f);
            }
            return t;
        }();
        return table;
    }

    // Put together from single bytes, low byte first, so 16-bit pixels are little-endian on any
    // platform and need no alignment.
    inline uint16_t Load16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
    inline void Store16(uint8_t* p, uint32_t v)
    {
        p[0] = (uint8_t)v;
        p[1] = (uint8_t)(v >> 8);
    }
    // Times 17 repeats the nibble in both halves of the byte: 8 becomes 136 and 15 becomes 255.
    inline uint8_t Widen4(uint32_t v) { return (uint8_t)(v * 17); }
    // The top bits refill the low ones so that the full range is reached: 31 becomes 248 | 7 =
    // 255, where a plain shift would stop at 248. Shifting the result right by 3 gives the 5-bit
    // value back.
    inline uint8_t Widen5(uint32_t v) { return (uint8_t)((v << 3) | (v >> 2)); }
    // The same refill for 6 bits: 63 becomes 252 | 3 = 255 and 32 becomes 128 | 2 = 130.
    inline uint8_t Widen6(uint32_t v) { return (uint8_t)((v << 2) | (v >> 4)); }

    // ---- Pixel codecs through ARGB32 (bytes A, R, G, B). Composing a decode and an encode gives
    // the bytes of every direct conversion rule.
    enum
    {
        A = 0,
        R = 1,
        G = 2,
        B = 3
    };
    // The general template has no body, so an unlisted format number fails to compile. A new
    // format needs a specialisation here, a place in kBlitterFormats, its AddConverter lines and
    // an entry at the same position in kBilinearScalers; the array sizes and loop limits of 15
    // grow with it.
    template<int F> struct Codec;

    // The common format itself: both directions are plain copies, so a detour through it changes
    // no byte.
    template<> struct Codec<5>
    {
        static constexpr int kBytes = 4;
        static void Decode(const uint8_t* s, uint8_t* c) { std::memcpy(c, s, 4); }
        static void Encode(const uint8_t* c, uint8_t* d) { std::memcpy(d, c, 4); }
    };
    template<> struct Codec<1001>
    {
        static constexpr int kBytes = 1;
        static void Decode(const uint8_t* s, uint8_t* c)
        {
            c[A] = 255;
            c[R] = c[G] = c[B] = s[0];
        }
        static void Encode(const uint8_t* c, uint8_t* d)
        {
            // Alpha is not read here; a decoded grey pixel is opaque.
            const GreyTable& grey = GetGreyTable();
            d[0] = (uint8_t)(grey.r[c[R]] + grey.g[c[G]] + grey.b[c[B]]);
        }
    };
    // Alpha alone: the colour decodes to black, so going on to format 1001 gives 0 whatever the
    // alpha was.
    template<> struct Codec<1>
    {
        static constexpr int kBytes = 1;
        static void Decode(const uint8_t* s, uint8_t* c)
        {
            c[A] = s[0];
            c[R] = c[G] = c[B] = 0;
        }
        static void Encode(const uint8_t* c, uint8_t* d) { d[0] = c[A]; }
    };
    // Red in the top 5 bits, green in 6, blue in the low 5. Encoding cuts the low bits off and
    // does not round, so red 7 becomes 0 and red 255 becomes 31; alpha is lost and decodes as 255.
    template<> struct Codec<7>
    {
        static constexpr int kBytes = 2;
        static void Decode(const uint8_t* s, uint8_t* c)
        {
            const uint32_t w = Load16(s);
            c[A] = 255;
            c[R] = Widen5(w >> 11);
            c[G] = Widen6((w >> 5) & 63);
            c[B] = Widen5(w & 31);
        }
        static void Encode(const uint8_t* c, uint8_t* d) { Store16(d, ((c[R] >> 3) << 11) | ((c[G] >> 2) << 5) | (c[B] >> 3)); }
    };
    template<> struct Codec<3>
    {
        static constexpr int kBytes = 3;
        static void Decode(const uint8_t* s, uint8_t* c)
        {
            c[A] = 255;
            c[R] = s[0];
            c[G] = s[1];
            c[B] = s[2];
        }
        static void Encode(const uint8_t* c, uint8_t* d)
        {
            d[0] = c[R];
            d[1] = c[G];
            d[2] = c[B];
        }
    };
    // One alpha bit above three 5-bit channels. Alpha 128 sets the bit and reads back as 255;
    // alpha 127 clears it and reads back as 0.
    template<> struct Codec<1002>
    {
        static constexpr int kBytes = 2;
        static void Decode(const uint8_t* s, uint8_t* c)
        {
            const uint32_t w = Load16(s);
            c[A] = (w >> 15) != 0 ? 255 : 0;
            c[R] = Widen5((w >> 10) & 31);
            c[G] = Widen5((w >> 5) & 31);
            c[B] = Widen5(w & 31);
        }
        static void Encode(const uint8_t* c, uint8_t* d)
        {
            Store16(d, ((uint32_t)(c[A] >> 7) << 15) | ((c[R] >> 3) << 10) | ((c[G] >> 3) << 5) | (c[B] >> 3));
        }
    };
    // Four nibbles with alpha highest, then red, green and blue. Encoding keeps the upper nibble
    // of a byte: 156 is stored as 9 and reads back as 153.
    template<> struct Codec<2>
    {
        static constexpr int kBytes = 2;
        static void Decode(const uint8_t* s, uint8_t* c)
        {
            const uint32_t w = Load16(s);
            c[A] = Widen4(w >> 12);
            c[R] = Widen4((w >> 8) & 15);
            c[G] = Widen4((w >> 4) & 15);
            c[B] = Widen4(w & 15);
        }
        static void Encode(const uint8_t* c, uint8_t* d)
        {
            Store16(d, ((c[A] >> 4) << 12) | ((c[R] >> 4) << 8) | ((c[G] >> 4) << 4) | (c[B] >> 4));
        }
    };
    // Format 3 with its bytes in reverse order.
    template<> struct Codec<8>
    {
        static constexpr int kBytes = 3;
        static void Decode(const uint8_t* s, uint8_t* c)
        {
            c[A] = 255;
            c[B] = s[0];
            c[G] = s[1];
            c[R] = s[2];
        }
        static void Encode(const uint8_t* c, uint8_t* d)
        {
            d[0] = c[B];
            d[1] = c[G];
            d[2] = c[R];
        }
    };
    // Alpha first as in format 5, but the colour bytes run blue, green, red.
    template<> struct Codec<1000>
    {
        static constexpr int kBytes = 4;
        static void Decode(const uint8_t* s, uint8_t* c)
        {
            c[A] = s[0];
            c[B] = s[1];
            c[G] = s[2];
            c[R] = s[3];
        }
        static void Encode(const uint8_t* c, uint8_t* d)
        {
            d[0] = c[A];
            d[1] = c[B];
            d[2] = c[G];
            d[3] = c[R];
        }
    };
    // Nibbles as in format 2, but red is highest and alpha lowest.
    template<> struct Codec<13>
    {
        static constexpr int kBytes = 2;
        static void Decode(const uint8_t* s, uint8_t* c)
        {
            const uint32_t w = Load16(s);
            c[A] = Widen4(w & 15);
            c[B] = Widen4((w >> 4) & 15);
            c[G] = Widen4((w >> 8) & 15);
            c[R] = Widen4(w >> 12);
        }
        static void Encode(const uint8_t* c, uint8_t* d)
        {
            Store16(d, (c[A] >> 4) | ((c[B] >> 4) << 4) | ((c[G] >> 4) << 8) | ((c[R] >> 4) << 12));
        }
    };
    template<> struct Codec<14>
    {
        static constexpr int kBytes = 4;
        static void Decode(const uint8_t* s, uint8_t* c)
        {
            c[B] = s[0];
            c[G] = s[1];
            c[R] = s[2];
            c[A] = s[3];
        }
        static void Encode(const uint8_t* c, uint8_t* d)
        {
            d[0] = c[B];
            d[1] = c[G];
            d[2] = c[R];
            d[3] = c[A];
        }
    };
    template<> struct Codec<4>
    {
        static constexpr int kBytes = 4;
        static void Decode(const uint8_t* s, uint8_t* c)
        {
            c[R] = s[0];
            c[G] = s[1];
            c[B] = s[2];
            c[A] = s[3];
        }
        static void Encode(const uint8_t* c, uint8_t* d)
        {
            d[0] = c[R];
            d[1] = c[G];
            d[2] = c[B];
            d[3] = c[A];
        }
    };
    // Red alone. The channels it does not store read as 255, unlike format 1, where they read as
    // 0; a red of 0 therefore decodes to opaque cyan.
    template<> struct Codec<63>
    {
        static constexpr int kBytes = 1;
        static void Decode(const uint8_t* s, uint8_t* c)
        {
            c[R] = s[0];
            c[A] = c[G] = c[B] = 255;
        }
        static void Encode(const uint8_t* c, uint8_t* d) { d[0] = c[R]; }
    };
    template<> struct Codec<62>
    {
        static constexpr int kBytes = 2;
        static void Decode(const uint8_t* s, uint8_t* c)
        {
            c[R] = s[0];
            c[G] = s[1];
            c[A] = c[B] = 255;
        }
        static void Encode(const uint8_t* c, uint8_t* d)
        {
            d[0] = c[R];
            d[1] = c[G];
        }
    };

    // Each pixel is decoded into a local before anything is written, so a conversion between
    // formats of equal pixel size can write over its own source row.
    template<int S, int D>
    void ConvertRow(const BlitRowArgs& args)
    {
        const uint8_t* s = args.source;
        uint8_t* d = args.destination;
        for (uint64_t i = 0; i < args.count; ++i, s += Codec<S>::kBytes, d += Codec<D>::kBytes)
        {
            uint8_t argb[4];
            Codec<S>::Decode(s, argb);
            Codec<D>::Encode(argb, d);
        }
    }

    // ---- Tables.
    constexpr int kBlitterFormats[15] = {-1, 5, 1001, 1, 7, 3, 1002, 2, 8, 1000, 13, 14, 4, 63, 62};
    // Working formats for bilinear scaling between two different formats: the first entry that
    // equals either side wins, so 7 to 3 is blended in format 3, which has more bits per channel.
    // Formats 1002 and 63 are absent; a pair made of just these two finds no entry.
    constexpr int kBilinearPreference[12] = {5, 1000, 14, 4, 3, 8, 7, 2, 13, 1, 62, 1001};

    // The search starts at 1 because slot 0 only holds the placeholder -1. ScaleIntegerImage
    // passes -1 when it found no working format and relies on getting -1 back.
    int BlitterPosition(int32_t format)
    {
        for (int i = 1; i < 15; ++i)
            if (kBlitterFormats[i] == format)
                return i;
        return -1;
    }

    // Indexed [source][destination] by position in kBlitterFormats, not by format number. A null
    // entry means there is no direct function for the pair.
    struct ConverterTable
    {
        BlitRowFunction entries[15][15] = {};
    };

    // Turns the two format numbers into positions. A number missing from kBlitterFormats would
    // stay at position 0, a row and column that LookupConverter never reads.
    template<int S, int D>
    constexpr void AddConverter(ConverterTable& t)
    {
        int sp = 0, dp = 0;
        for (int i = 1; i < 15; ++i)
        {
            if (kBlitterFormats[i] == S)
                sp = i;
            if (kBlitterFormats[i] == D)
                dp = i;
        }
        t.entries[sp][dp] = &ConvertRow<S, D>;
    }

    // Each listed format other than 5 has a function to 5 and one from 5, so two steps can join
    // any two of them. The remaining pairs are shortcuts that spare the temporary row and give the
    // same bytes. The diagonal stays null.
    constexpr ConverterTable BuildConverterTable()
    {
        ConverterTable t{};
        AddConverter<5, 1001>(t);
        AddConverter<5, 1>(t);
        AddConverter<5, 7>(t);
        AddConverter<5, 3>(t);
        AddConverter<5, 1002>(t);
        AddConverter<5, 2>(t);
        AddConverter<5, 8>(t);
        AddConverter<5, 1000>(t);
        AddConverter<5, 13>(t);
        AddConverter<5, 14>(t);
        AddConverter<5, 4>(t);
        AddConverter<5, 63>(t);
        AddConverter<5, 62>(t);
        AddConverter<1001, 5>(t);
        AddConverter<1001, 7>(t);
        AddConverter<1001, 3>(t);
        AddConverter<1001, 2>(t);
        AddConverter<1, 5>(t);
        AddConverter<7, 5>(t);
        AddConverter<7, 1001>(t);
        AddConverter<7, 3>(t);
        AddConverter<7, 2>(t);
        AddConverter<7, 8>(t);
        AddConverter<3, 5>(t);
        AddConverter<3, 1001>(t);
        AddConverter<3, 7>(t);
        AddConverter<3, 2>(t);
        AddConverter<1002, 5>(t);
        AddConverter<1002, 4>(t);
        AddConverter<2, 5>(t);
        AddConverter<2, 1001>(t);
        AddConverter<2, 7>(t);
        AddConverter<2, 3>(t);
        AddConverter<2, 1000>(t);
        AddConverter<8, 5>(t);
        AddConverter<1000, 5>(t);
        AddConverter<13, 5>(t);
        AddConverter<13, 1000>(t);
        AddConverter<14, 5>(t);
        AddConverter<14, 1000>(t);
        AddConverter<4, 5>(t);
        AddConverter<4, 1002>(t);
        AddConverter<4, 1000>(t);
        AddConverter<63, 5>(t);
        AddConverter<62, 5>(t);
        return t;
    }
    constexpr ConverterTable kConverters = BuildConverterTable();

    // Null both for a format outside the list and for a pair without a direct function; callers
    // cannot tell the two apart.
    BlitRowFunction LookupConverter(int32_t source, int32_t destination)
    {
        const int sp = BlitterPosition(source), dp = BlitterPosition(destination);
        if (sp < 0 || dp < 0)
            return nullptr;
        return kConverters.entries[sp][dp];
    }

    // ---- Point scalers by bytes per pixel.
    template<int N>
    void PointScaleRow(const BlitRowArgs& args)
    {
        // The source width must be at least 1, or this subtraction wraps and the clamp below loses
        // its effect.
        const uint32_t last = args.sourceWidth - 1;
        for (uint64_t i = 0; i < args.count; ++i)
        {
            // The whole part of the 16.16 position is the source column. For 4 pixels to 2 the
            // step is 131072 and the start 65536, which picks columns 1 and 3.
            const uint32_t x = std::min((uint32_t)(args.xStart + (uint32_t)i * (uint32_t)args.xStep) >> 16, last);
            std::memcpy(args.destination + i * N, args.source + (size_t)x * N, N);
        }
    }
    constexpr BlitRowFunction kPointScalers[4] = {&PointScaleRow<1>, &PointScaleRow<2>, &PointScaleRow<3>, &PointScaleRow<4>};

    // ---- Bilinear scalers: each channel an unsigned field with weights of k bits.
    inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t w, uint32_t k) { return (a * ((1u << k) - w) + b * w) >> k; }

    // The two neighbouring source columns, and the weights of the right column and of the lower
    // row.
    struct BilinearSample
    {
        uint32_t x0, x1, wx, wy;
    };
    inline BilinearSample Sample(const BlitRowArgs& args, uint64_t i, uint32_t k)
    {
        const uint32_t pos = args.xStart + (uint32_t)i * (uint32_t)args.xStep;
        const uint32_t last = args.sourceWidth - 1;
        BilinearSample s;
        s.x0 = std::min(pos >> 16, last);
        // In the last column both neighbours are the same pixel, so nothing beyond the row is read
        // and the weight has no effect.
        s.x1 = std::min(s.x0 + 1, last);
        // The top k bits of the position's fraction. With k = 8, position 0x18000 gives x0 = 1 and
        // wx = 128, an even blend of columns 1 and 2.
        s.wx = (pos >> (16 - k)) & ((1u << k) - 1);
        s.wy = (args.yFraction & 0xFFFF) >> (16 - k);
        return s;
    }

    // N 8-bit channels per pixel, weights of K bits.
    template<int N, uint32_t K>
    void BilinearBytesRow(const BlitRowArgs& args)
    {
        // Blends across in both rows, then down, cutting the fraction off each time. A weight
        // stops one short of 1 << K: from 0 towards 255 at weight 255 of 256 gives 65025 >> 8 =
        // 254. Equal inputs come back unchanged. With K = 16 the largest product, 255 * 65536,
        // still fits in 32 bits.
        for (uint64_t i = 0; i < args.count; ++i)
        {
            const BilinearSample s = Sample(args, i, K);
            const uint8_t* a0 = args.source + s.x0 * N;
            const uint8_t* a1 = args.source + s.x1 * N;
            const uint8_t* b0 = args.source2 + s.x0 * N;
            const uint8_t* b1 = args.source2 + s.x1 * N;
            for (int c = 0; c < N; ++c)
            {
                const uint32_t top = Lerp(a0[c], a1[c], s.wx, K);
                const uint32_t bottom = Lerp(b0[c], b1[c], s.wx, K);
                args.destination[i * N + c] = (uint8_t)Lerp(top, bottom, s.wy, K);
            }
        }
    }

    // Four 8-bit channels, two per 32-bit word in 16-bit lanes: no lane overflows into the next.
    inline uint32_t LerpLanes(uint32_t a, uint32_t b, uint32_t w) { return ((a * (256 - w) + b * w) >> 8) & 0x00FF00FFu; }

    // Gives the bytes BilinearBytesRow would give for four channels with 8-bit weights, but blends
    // two channels per multiplication. The four bytes are treated alike, so their order does not
    // matter and formats 5, 1000, 14 and 4 share this function.
    void BilinearFourBytesRow(const BlitRowArgs& args)
    {
        const uint32_t last = args.sourceWidth - 1;
        const uint32_t wy = (args.yFraction & 0xFFFF) >> 8;
        uint32_t pos = args.xStart;
        uint8_t* out = args.destination;
        for (uint64_t i = 0; i < args.count; ++i, pos += (uint32_t)args.xStep, out += 4)
        {
            const uint32_t x0 = std::min(pos >> 16, last);
            const uint32_t x1 = std::min(x0 + 1, last);
            const uint32_t wx = (pos >> 8) & 0xFF;
            uint32_t p00, p01, p10, p11;
            std::memcpy(&p00, args.source + x0 * 4, 4);
            std::memcpy(&p01, args.source + x1 * 4, 4);
            std::memcpy(&p10, args.source2 + x0 * 4, 4);
            std::memcpy(&p11, args.source2 + x1 * 4, 4);
            // The Lo words hold bytes 0 and 2 of a pixel, the Hi words bytes 1 and 3 moved down. A
            // lane reaches at most 255 * 256 = 65280, below 65536, so it cannot carry. The mask in
            // LerpLanes then drops the upper lane's fraction, which the shift moves into the lower
            // lane.
            const uint32_t topLo = LerpLanes(p00 & 0x00FF00FFu, p01 & 0x00FF00FFu, wx);
            const uint32_t topHi = LerpLanes((p00 >> 8) & 0x00FF00FFu, (p01 >> 8) & 0x00FF00FFu, wx);
            const uint32_t bottomLo = LerpLanes(p10 & 0x00FF00FFu, p11 & 0x00FF00FFu, wx);
            const uint32_t bottomHi = LerpLanes((p10 >> 8) & 0x00FF00FFu, (p11 >> 8) & 0x00FF00FFu, wx);
            const uint32_t result = LerpLanes(topLo, bottomLo, wy) | (LerpLanes(topHi, bottomHi, wy) << 8);
            std::memcpy(out, &result, 4);
        }
    }

    // 16-bit pixels of bit fields (shift, width), weights of K bits.
    template<uint32_t K, int Fields>
    void BilinearFieldsRow(const BlitRowArgs& args, const uint32_t (&shifts)[Fields], const uint32_t (&widths)[Fields])
    {
        // The fields are blended one by one, since a blend of the whole 16-bit word would carry
        // from one field into the next. Half way from red 31 to red 0 with K = 5 gives (31 * 16 +
        // 0 * 16) >> 5 = 15.
        for (uint64_t i = 0; i < args.count; ++i)
        {
            const BilinearSample s = Sample(args, i, K);
            const uint32_t a0 = Load16(args.source + s.x0 * 2), a1 = Load16(args.source + s.x1 * 2);
            const uint32_t b0 = Load16(args.source2 + s.x0 * 2), b1 = Load16(args.source2 + s.x1 * 2);
            uint32_t result = 0;
            for (int f = 0; f < Fields; ++f)
            {
                const uint32_t mask = (1u << widths[f]) - 1;
                auto field = [&](uint32_t w) { return (w >> shifts[f]) & mask; };
                const uint32_t top = Lerp(field(a0), field(a1), s.wx, K);
                const uint32_t bottom = Lerp(field(b0), field(b1), s.wx, K);
                result |= (Lerp(top, bottom, s.wy, K) & mask) << shifts[f];
            }
            Store16(args.destination + i * 2, result);
        }
    }
    void Bilinear565Row(const BlitRowArgs& args)
    {
        static const uint32_t shifts[3] = {11, 5, 0};
        static const uint32_t widths[3] = {5, 6, 5};
        BilinearFieldsRow<5, 3>(args, shifts, widths);
    }
    // Serves formats 2 and 13: the four fields have the same width, so it does not matter which
    // channel each one holds. Weights of 4 bits give sixteen blend steps.
    void Bilinear4444Row(const BlitRowArgs& args)
    {
        static const uint32_t shifts[4] = {12, 8, 4, 0};
        static const uint32_t widths[4] = {4, 4, 4, 4};
        BilinearFieldsRow<4, 4>(args, shifts, widths);
    }

    // By position in the blitter format list.
    constexpr BlitRowFunction kBilinearScalers[15] = {
        nullptr,                        // -1
        &BilinearFourBytesRow,          // 5
        &BilinearBytesRow<1, 8>,        // 1001
        &BilinearBytesRow<1, 8>,        // 1
        &Bilinear565Row,                // 7
        &BilinearBytesRow<3, 8>,        // 3
        nullptr,                        // 1002
        &Bilinear4444Row,               // 2
        &BilinearBytesRow<3, 8>,        // 8
        &BilinearFourBytesRow,          // 1000
        &Bilinear4444Row,               // 13
        &BilinearFourBytesRow,          // 14
        &BilinearFourBytesRow,          // 4
        &BilinearBytesRow<1, 8>,        // 63
        &BilinearBytesRow<2, 16>,       // 62
    };

    // These three numbers have to agree with the entries marked half in kFloatFormats.
    bool IsHalfFormat(int32_t f) { return f >= 15 && f <= 17; }
    bool IsFloatOrHalf(int32_t f) { return IsHalfFormat(f) || IsFloatTextureFormat(f); }

    void LogUnsupportedRemap(int32_t source, int32_t destination)
    {
        ErrorStringFormat("Remapping between formats %d -> %d is not supported", source, destination);
    }

    // The 16.16 steps hold source sizes up to 32767 along an axis.
    constexpr int32_t kMaxScaledSourceSize = 32767;
    // True means the caller must stop; the error has then been logged. The limit comes from
    // ComputeSteps: 32767 * 65536 = 2147418112 fits a signed 32-bit integer, while 32768 * 65536
    // is 2^31 and does not.
    bool RefuseOversizedScale(const ImageReference& source)
    {
        if (source.GetWidth() <= kMaxScaledSourceSize && source.GetHeight() <= kMaxScaledSourceSize)
            return false;
        ErrorStringFormat("Scaling an image of %dx%d pixels is not supported: a scaled source holds at most %d pixels along an axis",
                          source.GetWidth(), source.GetHeight(), kMaxScaledSourceSize);
        return true;
    }

    // Position of the first sample and the distance between samples, in source pixels as 16.16
    // fixed point.
    struct Steps
    {
        uint32_t start;
        int32_t step;
    };
    // Both sizes must be positive, as the destination size is a divisor, and the source size must
    // have passed RefuseOversizedScale.
    Steps ComputeSteps(int32_t src, int32_t dst, bool point)
    {
        Steps s;
        if (point)
        {
            // Starting half a step in samples the centre of each destination pixel. For 2 pixels
            // to 4 the step is 32768 and the start 16384, which picks columns 0, 0, 1, 1.
            s.step = (src * 65536) / dst;
            s.start = (uint32_t)s.step >> 1;
        }
        else if (dst < src)
        {
            // Shrinking also samples at centres, less half a source pixel, because a blend
            // position counts from the centre of a pixel. For 4 to 2 the step is 131072 and the
            // start 32768: pixels 0 and 1 are averaged, then 2 and 3. The step is at least 65536
            // here, so the start cannot go below 0.
            s.step = (src * 65536) / dst;
            s.start = (uint32_t)(s.step / 2 - 32768);
        }
        else
        {
            // Enlarging puts the first destination pixel on the first source pixel and the last on
            // the last: 2 to 3 gives a step of 32768 and the positions 0, 0.5 and 1. An axis of
            // unchanged size gets a step of 65536 and is copied as it is. The max keeps a
            // destination of one pixel from dividing by zero.
            s.step = (int32_t)((uint32_t)(src * 65536 - 65536) / (uint32_t)std::max(dst - 1, 1));
            s.start = 0;
        }
        return s;
    }

    // Grows the temporary row when it is too small and drops its old content. The capacity counts
    // pixels, so it holds only for the pixel size the row was reserved with.
    void ReserveConverterRow(RowConverter& converter, uint64_t count)
    {
        if (converter.tempRow != nullptr && converter.tempCapacity >= count)
            return;
        converter.FreeTempRow();
        // One more pixel than asked for; it is zeroed below and left out of tempCapacity.
        const size_t bytes = (size_t)(count + 1) * converter.tempBytesPerPixel;
        converter.tempRow = new uint8_t[bytes];
        std::memset(converter.tempRow + count * converter.tempBytesPerPixel, 0, converter.tempBytesPerPixel);
        converter.tempCapacity = (uint32_t)count;
    }

    // Fields not set here, such as the second source row and the steps, are zero. The pixel sizes
    // matter even where the row function knows its formats, because FloatToArgb32RowInBlocks uses
    // them to find its tail.
    BlitRowArgs RowArgs(uint8_t* destination, const uint8_t* source, int32_t destinationFormat, int32_t sourceFormat, uint64_t count)
    {
        BlitRowArgs args{};
        args.destination = destination;
        args.source = source;
        args.destinationBytesPerPixel = (uint8_t)GetBytesPerPixel(destinationFormat);
        args.sourceBytesPerPixel = (uint8_t)GetBytesPerPixel(sourceFormat);
        args.count = count;
        return args;
    }

    // Chooses one working format and takes each row through conversion in, scaling and conversion
    // out, so it holds a few rows and no whole temporary image. Destination rows are written while
    // source rows are still to be read, so the two images must not share pixels.
    void ScaleIntegerImage(const ImageReference& source, ImageReference& destination, ImageBlitMode mode)
    {
        const int32_t sf = source.GetFormat(), df = destination.GetFormat();
        const int32_t sw = source.GetWidth(), sh = source.GetHeight(), dw = destination.GetWidth(), dh = destination.GetHeight();
        int32_t working = -1;
        // In point mode the conversion runs on the narrower side. From 100 pixels wide to 50, rows
        // are scaled in the source format and 50 pixels are converted; from 50 to 100, the 50
        // source pixels are converted first.
        if (sf == df)
            working = sf;
        else if (mode == kImageBlitPoint)
            working = sw > dw ? sf : df;
        else
            for (int f : kBilinearPreference)
                if (f == sf || f == df)
                {
                    working = f;
                    break;
                }
        // No scaler exists for format 1002 in bilinear mode or for a working format left at -1;
        // ARGB32 has one in both modes.
        BlitRowFunction scaler = FindRowScaler(working, mode);
        if (scaler == nullptr)
        {
            working = kTexFormatARGB32;
            scaler = FindRowScaler(working, mode);
        }
        RowConverter in, out;
        // Both converters are needed only after the fallback to ARGB32, since the working format
        // is otherwise one of the two sides.
        const bool hasIn = working != sf, hasOut = working != df;
        if (hasIn)
            FindRowConverter(sf, working, in);
        if (hasOut)
            FindRowConverter(working, df, out);
        // Checked before the first row is written, so an unsupported pair leaves the destination
        // as it was.
        if ((hasIn && !in.IsComplete()) || (hasOut && !out.IsComplete()))
        {
            LogUnsupportedRemap(sf, df);
            return;
        }
        if (RefuseOversizedScale(source))
            return;

        const bool point = mode == kImageBlitPoint;
        const Steps xs = ComputeSteps(sw, dw, point), ys = ComputeSteps(sh, dh, point);
        const uint32_t bpp = (uint32_t)GetBytesPerPixel(working);
        // All rows in the block share one size, which must hold the wider user: a converted source
        // row has sw pixels and a scaled row dw.
        const size_t rowBytes = (size_t)(std::max(hasIn ? sw : 0, hasOut ? dw : 0) + 1) * bpp;
        // A bilinear step needs two converted source rows at once, a point step one.
        const int inRows = hasIn ? (point ? 1 : 2) : 0;
        const int rowCount = inRows + (hasOut ? 1 : 0);
        uint8_t* block = rowCount > 0 ? new uint8_t[rowBytes * rowCount] : nullptr;
        uint8_t* converted[2] = {block, block != nullptr && inRows == 2 ? block + rowBytes : nullptr};
        // The source row each slot holds at the moment, or -1 for none.
        int32_t held[2] = {-1, -1};
        uint8_t* scaled = hasOut ? block + rowBytes * inRows : nullptr;

        auto convertIn = [&](int slot, int32_t row) {
            BlitRowArgs args = RowArgs(converted[slot], source.GetRowPtr(row), working, sf, (uint64_t)sw);
            RunRowConverter(in, args);
            held[slot] = row;
        };

        for (int32_t j = 0; j < dh; ++j)
        {
            const uint32_t ypos = ys.start + (uint32_t)j * (uint32_t)ys.step;
            const int32_t r0 = std::min((int32_t)(ypos >> 16), sh - 1);
            // The last source row is blended with itself, so no row beyond the image is read.
            const int32_t r1 = r0 + 1 < sh ? r0 + 1 : r0;
            const uint8_t* row0;
            const uint8_t* row1;
            if (hasIn)
            {
                // When sampling moves down by one source row, the lower row becomes the upper one.
                // Going from rows 0 and 1 to rows 1 and 2 swaps the slots and converts only row 2;
                // staying on the same pair, as enlarging often does, converts nothing.
                if (held[1] == r0 && !point)
                {
                    std::swap(converted[0], converted[1]);
                    std::swap(held[0], held[1]);
                }
                else if (held[0] != r0)
                    convertIn(0, r0);
                if (!point && held[1] != r1)
                    convertIn(1, r1);
                row0 = converted[0];
                row1 = point ? converted[0] : converted[1];
            }
            else
            {
                row0 = source.GetRowPtr(r0);
                row1 = source.GetRowPtr(r1);
            }
            BlitRowArgs args{};
            args.destination = hasOut ? scaled : destination.GetRowPtr(j);
            args.source = row0;
            args.source2 = row1;
            args.destinationBytesPerPixel = (uint8_t)bpp;
            args.sourceBytesPerPixel = (uint8_t)bpp;
            args.count = (uint64_t)dw;
            args.xStart = xs.start;
            args.xStep = xs.step;
            // The whole part has already chosen the rows; only the fraction is left as the
            // vertical weight. Point scalers ignore it along with source2.
            args.yFraction = ypos & 0xFFFF;
            args.sourceWidth = (uint32_t)sw;
            scaler(args);
            if (hasOut)
            {
                BlitRowArgs outArgs = RowArgs(destination.GetRowPtr(j), scaled, df, working, (uint64_t)dw);
                RunRowConverter(out, outArgs);
            }
        }
        delete[] block;
    }
}

// Works on a converter without a row too, since delete[] accepts null. With the capacity back at
// 0, the next two-step run reserves a new row.
void RowConverter::FreeTempRow()
{
    delete[] tempRow;
    tempRow = nullptr;
    tempCapacity = 0;
}

// Takes the direct function if there is one, else the pair of steps through ARGB32. It logs
// nothing: a step that does not exist stays null, so callers must check IsComplete before running
// the converter.
void FindRowConverter(int32_t sourceFormat, int32_t destinationFormat, RowConverter& converter)
{
    converter.FreeTempRow();
    if (BlitRowFunction direct = LookupConverter(sourceFormat, destinationFormat))
    {
        converter.twoStep = false;
        converter.first = direct;
        converter.second = nullptr;
        return;
    }
    converter.twoStep = true;
    converter.first = LookupConverter(sourceFormat, kTexFormatARGB32);
    converter.second = LookupConverter(kTexFormatARGB32, destinationFormat);
    converter.tempBytesPerPixel = 4;
}

// The converter must be complete, as its functions are called without a test. Both steps work on a
// copy of the arguments, so the caller's stay unchanged.
void RunRowConverter(RowConverter& converter, BlitRowArgs& args)
{
    if (!converter.twoStep)
    {
        converter.first(args);
        return;
    }
    ReserveConverterRow(converter, args.count);
    BlitRowArgs step = args;
    step.destination = converter.tempRow;
    // This must be the size of a temporary pixel and not of the final one:
    // FloatToArgb32RowInBlocks multiplies by it to place its tail, which would otherwise land at
    // the wrong offset.
    step.destinationBytesPerPixel = (uint8_t)converter.tempBytesPerPixel;
    converter.first(step);
    step = args;
    step.source = converter.tempRow;
    step.sourceBytesPerPixel = (uint8_t)converter.tempBytesPerPixel;
    converter.second(step);
}

// Covers the width and height both images have, from their first row and column, and leaves the
// rest of the destination alone. The width stays the same from row to row, so the converter's
// temporary row is allocated once at most.
void ConvertImageRows(ImageReference& destination, const ImageReference& source, RowConverter& converter)
{
    const int32_t rows = std::min(source.GetHeight(), destination.GetHeight());
    const int32_t width = std::min(source.GetWidth(), destination.GetWidth());
    for (int32_t y = 0; y < rows; ++y)
    {
        BlitRowArgs args = RowArgs(destination.GetRowPtr(y), source.GetRowPtr(y), destination.GetFormat(), source.GetFormat(), (uint64_t)width);
        RunRowConverter(converter, args);
    }
}

// Bilinear scalers go by format, because they blend channels; point scalers move whole pixels and
// go by their size of 1 to 4 bytes. Null means no scaler, as for the copy mode.
BlitRowFunction FindRowScaler(int32_t workingFormat, ImageBlitMode mode)
{
    if (mode == kImageBlitBilinear)
    {
        const int position = BlitterPosition(workingFormat);
        return position < 0 ? nullptr : kBilinearScalers[position];
    }
    if (mode == kImageBlitPoint)
    {
        const int32_t bytes = GetBytesPerPixel(workingFormat);
        return bytes >= 1 && bytes <= 4 ? kPointScalers[bytes - 1] : nullptr;
    }
    return nullptr;
}

void BlitImageRemap(const ImageReference& source, ImageReference& destination, ImageBlitMode mode)
{
    // Builds the grey table up front; otherwise the first pixel encoded as 1001 would do it in the
    // middle of a row.
    GetGreyTable();
    // Empty images must end here: ComputeSteps divides by the destination size, and the scalers
    // subtract 1 from the source width.
    if (!source.HasPixels() || !destination.HasPixels() || source.GetWidth() == 0 || source.GetHeight() == 0 ||
        destination.GetWidth() == 0 || destination.GetHeight() == 0)
        return;
    // In any mode other than point and bilinear, images of different sizes are not scaled but cut
    // to the size they share.
    const bool scale = (source.GetWidth() != destination.GetWidth() || source.GetHeight() != destination.GetHeight()) &&
                       (mode == kImageBlitPoint || mode == kImageBlitBilinear);
    const bool same = source.GetFormat() == destination.GetFormat();
    // Comes before the float test, so float images of equal format and size are copied as bytes
    // here too. The conversion tables can therefore leave their diagonals null.
    if (!scale && same)
    {
        const int32_t rows = std::min(source.GetHeight(), destination.GetHeight());
        const size_t bytes = (size_t)std::min(source.GetWidth(), destination.GetWidth()) * GetBytesPerPixel(source.GetFormat());
        for (int32_t y = 0; y < rows; ++y)
            std::memmove(destination.GetRowPtr(y), source.GetRowPtr(y), bytes);
        return;
    }
    // One float side is enough to leave the integer path, whose tables hold none of these formats.
    if (IsFloatOrHalf(source.GetFormat()) || IsFloatOrHalf(destination.GetFormat()))
    {
        BlitFloatImage(source, destination, mode);
        return;
    }
    if (scale)
    {
        ScaleIntegerImage(source, destination, mode);
        return;
    }
    RowConverter converter;
    FindRowConverter(source.GetFormat(), destination.GetFormat(), converter);
    if (!converter.IsComplete())
    {
        LogUnsupportedRemap(source.GetFormat(), destination.GetFormat());
        return;
    }
    ConvertImageRows(destination, source, converter);
}

// Copies the source with its first pixel at (x, y) of the destination, clipped to the destination;
// nothing happens when they do not overlap.
void BlitImageAtOffset(const ImageReference& source, ImageReference& destination, int32_t x, int32_t y)
{
    const int32_t ix = std::max(0, x), iy = std::max(0, y);
    // Summed in 64 bits, as x plus the width could overflow 32 bits for a large offset.
    const int64_t right = std::min<int64_t>(destination.GetWidth(), (int64_t)x + source.GetWidth());
    const int64_t bottom = std::min<int64_t>(destination.GetHeight(), (int64_t)y + source.GetHeight());
    const int32_t w = (int32_t)std::max<int64_t>(0, right - ix), h = (int32_t)std::max<int64_t>(0, bottom - iy);
    if (w == 0 || h == 0 || !source.HasPixels() || !destination.HasPixels())
        return;
    const int32_t dbpp = GetBytesPerPixel(destination.GetFormat()), sbpp = GetBytesPerPixel(source.GetFormat());
    // Both references are views into the existing pixels with the full row pitch kept, so rows
    // still step correctly. With x = -2, a source width of 5 and a wide destination, ix is 0 and w
    // is 3, and the source view starts at its column 2. Equal sizes mean that the remap only
    // copies or converts.
    ImageReference to(w, h, destination.GetRowBytes(), destination.GetFormat(), destination.GetRowPtr(iy) + (size_t)ix * dbpp);
    ImageReference from(w, h, source.GetRowBytes(), source.GetFormat(), source.GetRowPtr(iy - y) + (size_t)(ix - x) * sbpp);
    BlitImageRemap(from, to, kImageBlitCopy);
}

// ---- Float and half-float images.
namespace
{
    // Layout of one float or half format. The templates below take a position in kFloatFormats as
    // their parameter, not a format number.
    struct FloatFormatInfo
    {
        int32_t format;
        int bytes;
        bool half;
        int channel[4];  // element index of R, G, B, A; -1 when absent
    };
    // The order fixes the positions that the templates and tables use; BuildFloatTables relies on
    // format 18 being at position 0. Format 6 stores alpha first, hence the channel indices {1, 2,
    // 3, 0}.
    constexpr FloatFormatInfo kFloatFormats[8] = {
        {18, 4, false, {0, -1, -1, -1}}, {19, 8, false, {0, 1, -1, -1}}, {23, 12, false, {0, 1, 2, -1}},
        {20, 16, false, {0, 1, 2, 3}},   {6, 16, false, {1, 2, 3, 0}},   {15, 2, true, {0, -1, -1, -1}},
        {16, 4, true, {0, 1, -1, -1}},   {17, 8, true, {0, 1, 2, 3}},
    };
    // Byte of channel R, G, B, A in ARGB32.
    constexpr int kArgbByte[4] = {1, 2, 3, 0};

    int FloatPosition(int32_t format)
    {
        for (int i = 0; i < 8; ++i)
            if (kFloatFormats[i].format == format)
                return i;
        return -1;
    }

    // The element counts 2-byte or 4-byte units from the start of the pixel. Copying with memcpy
    // lets rows start at any alignment.
    template<int P>
    inline float LoadChannel(const uint8_t* pixel, int element)
    {
        if constexpr (kFloatFormats[P].half)
        {
            uint16_t h;
            std::memcpy(&h, pixel + element * 2, 2);
            return HalfToFloat(h);
        }
        else
        {
            float f;
            std::memcpy(&f, pixel + element * 4, 4);
            return f;
        }
    }

    template<int P>
    inline void StoreChannel(uint8_t* pixel, int element, float value)
    {
        if constexpr (kFloatFormats[P].half)
        {
            const uint16_t h = FloatToHalf(value);
            std::memcpy(pixel + element * 2, &h, 2);
        }
        else
            std::memcpy(pixel + element * 4, &value, 4);
    }

    // Goes through the channels of the destination. Formats of the same precision have their bits
    // copied untouched; the others are converted through float.
    template<int SP, int DP>
    void FloatToFloatRow(const BlitRowArgs& args)
    {
        constexpr FloatFormatInfo s = kFloatFormats[SP], d = kFloatFormats[DP];
        for (uint64_t i = 0; i < args.count; ++i)
        {
            const uint8_t* in = args.source + i * s.bytes;
            uint8_t* out = args.destination + i * d.bytes;
            for (int c = 0; c < 4; ++c)
            {
                if (d.channel[c] < 0)
                    continue;
                const int de = d.channel[c], se = s.channel[c];
                // A channel the source lacks becomes 1.0, green and blue as well as alpha: 0.25 in
                // format 18 becomes 0.25, 1, 1, 1 in format 20.
                if (se < 0)
                {
                    if constexpr (d.half)
                    {
                        const uint16_t one = 0x3C00;
                        std::memcpy(out + de * 2, &one, 2);
                    }
                    else
                    {
                        const float one = 1.0f;
                        std::memcpy(out + de * 4, &one, 4);
                    }
                }
                else if constexpr (s.half == d.half)
                    std::memcpy(out + de * (d.half ? 2 : 4), in + se * (s.half ? 2 : 4), d.half ? 2 : 4);
                else
                    StoreChannel<DP>(out, de, LoadChannel<SP>(in, se));
            }
        }
    }

    template<int DP>
    void Argb32ToFloatRow(const BlitRowArgs& args)
    {
        constexpr FloatFormatInfo d = kFloatFormats[DP];
        // The bits are those of the float nearest to 1/255, with which byte 255 comes out as
        // exactly 1.0.
        const float scale = std::bit_cast<float>(0x3B808081u);
        for (uint64_t i = 0; i < args.count; ++i)
        {
            const uint8_t* in = args.source + i * 4;
            uint8_t* out = args.destination + i * d.bytes;
            for (int c = 0; c < 4; ++c)
                if (d.channel[c] >= 0)
                    StoreChannel<DP>(out, d.channel[c], (float)in[kArgbByte[c]] * scale);
        }
    }

    // Limits to 0..1 and rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. NaN has to be
    // caught first, as converting it to an integer is undefined; positive infinity gives 255.
    inline uint8_t FloatToByte(float v)
    {
        if (std::isnan(v) || v < 0.0f)
            return 0;
        float t = std::min(v, 1.0f) * 255.0f;
        t = t + 0.5f;
        return (uint8_t)t;
    }

    // Absent channels become 255, the byte that stands for the 1.0 used between float formats.
    template<int SP>
    void FloatToArgb32Row(const BlitRowArgs& args)
    {
        constexpr FloatFormatInfo s = kFloatFormats[SP];
        for (uint64_t i = 0; i < args.count; ++i)
        {
            const uint8_t* in = args.source + i * s.bytes;
            uint8_t* out = args.destination + i * 4;
            for (int c = 0; c < 4; ++c)
                out[kArgbByte[c]] = s.channel[c] < 0 ? 255 : FloatToByte(LoadChannel<SP>(in, s.channel[c]));
        }
    }

    // Format 18 in groups of four pixels.
    void RFloatToArgb32Blocks(const BlitRowArgs& args)
    {
        // Stops at the last whole group: of 10 pixels it writes 8, and the caller must convert the
        // other 2.
        for (uint64_t i = 0; i + 4 <= args.count; i += 4)
        {
            float v[4];
            std::memcpy(v, args.source + i * 4, 16);
            uint8_t* out = args.destination + i * 4;
            for (int k = 0; k < 4; ++k)
            {
                // Format 18 stores only red, so the other three bytes are 255, just as
                // FloatToArgb32Row writes them.
                out[k * 4 + 0] = 255;
                out[k * 4 + 1] = FloatToByte(v[k]);
                out[k * 4 + 2] = 255;
                out[k * 4 + 3] = 255;
            }
        }
    }

    // Blends in float without limiting the range, so values above 1 or below 0 survive. Half
    // values are widened for the blend and rounded back when stored. The vertical weight is
    // yFractionFloat, not the integer yFraction.
    template<int P>
    void FloatBilinearRow(const BlitRowArgs& args)
    {
        constexpr FloatFormatInfo f = kFloatFormats[P];
        const uint32_t last = args.sourceWidth - 1;
        const float fy = args.yFractionFloat;
        for (uint64_t i = 0; i < args.count; ++i)
        {
            const uint32_t x = args.xStart + (uint32_t)i * (uint32_t)args.xStep;
            // The full 16-bit fraction serves as the weight: 0x8000 becomes 0.5.
            const float fx = (float)(x & 0xFFFF) * (1.0f / 65536.0f);
            const uint32_t x0 = std::min(x >> 16, last), x1 = std::min(x0 + 1, last);
            uint8_t* out = args.destination + i * f.bytes;
            for (int c = 0; c < 4; ++c)
            {
                const int e = f.channel[c];
                if (e < 0)
                    continue;
                const float p00 = LoadChannel<P>(args.source + x0 * f.bytes, e), p01 = LoadChannel<P>(args.source + x1 * f.bytes, e);
                const float p10 = LoadChannel<P>(args.source2 + x0 * f.bytes, e), p11 = LoadChannel<P>(args.source2 + x1 * f.bytes, e);
                float a = (1.0f - fx) * p00;
                float b = fx * p01;
                const float top = a + b;
                a = (1.0f - fx) * p10;
                b = fx * p11;
                const float bottom = a + b;
                a = (1.0f - fy) * top;
                b = fy * bottom;
                StoreChannel<P>(out, e, a + b);
            }
        }
    }

    // Row functions by position in kFloatFormats; convert is indexed [source][destination]. A
    // block size of 0 means the format has no block function.
    struct FloatTables
    {
        BlitRowFunction convert[8][8] = {};
        BlitRowFunction fromArgb[8] = {};
        BlitRowFunction toArgb[8] = {};
        BlitRowFunction toArgbBlocks[8] = {};
        uint32_t blockSize[8] = {};
        BlitRowFunction bilinear[8] = {};
    };

    // Fills one source row of the table. Its diagonal entry stays null, as equal formats need no
    // conversion.
    template<int SP, int... DP>
    constexpr void FillFloatRow(FloatTables& t, std::integer_sequence<int, DP...>)
    {
        ((t.convert[SP][DP] = SP == DP ? nullptr : &FloatToFloatRow<SP, DP>), ...);
    }

    template<int... P>
    constexpr FloatTables BuildFloatTables(std::integer_sequence<int, P...> seq)
    {
        FloatTables t{};
        (FillFloatRow<P>(t, seq), ...);
        ((t.fromArgb[P] = &Argb32ToFloatRow<P>), ...);
        ((t.toArgb[P] = &FloatToArgb32Row<P>), ...);
        ((t.bilinear[P] = &FloatBilinearRow<P>), ...);
        t.toArgbBlocks[0] = &RFloatToArgb32Blocks;
        t.blockSize[0] = 4;
        return t;
    }
    constexpr FloatTables kFloatTables = BuildFloatTables(std::make_integer_sequence<int, 8>());

    // A float-to-ARGB32 record run over a row: the block function over whole blocks (rows of two
    // blocks or more), the per-pixel one over the rest.
    template<int SP>
    void FloatToArgb32RowInBlocks(const BlitRowArgs& args)
    {
        const uint32_t blockSize = kFloatTables.blockSize[SP];
        if (blockSize == 0)
        {
            kFloatTables.toArgb[SP](args);
            return;
        }
        // With blocks of 4, a row of 10 pixels goes as 8 through the block function and 2 through
        // the per-pixel one; a row of 7 has a single whole block and goes entirely per pixel.
        const uint64_t blocks = args.count / blockSize;
        if (blocks <= 1)
        {
            kFloatTables.toArgb[SP](args);
            return;
        }
        BlitRowArgs head = args;
        head.count = blocks * blockSize;
        kFloatTables.toArgbBlocks[SP](head);
        BlitRowArgs tail = args;
        // Moves past the finished pixels by the sizes in the arguments, so the caller must have
        // set both.
        tail.source += head.count * args.sourceBytesPerPixel;
        tail.destination += head.count * args.destinationBytesPerPixel;
        tail.count = args.count - head.count;
        if (tail.count > 0)
            kFloatTables.toArgb[SP](tail);
    }
    // Wraps each position in the block-aware function, so callers index one table whether or not
    // the format has blocks.
    template<int... P>
    constexpr std::array<BlitRowFunction, 8> BuildToArgbEntries(std::integer_sequence<int, P...>)
    {
        return {&FloatToArgb32RowInBlocks<P>...};
    }
    constexpr std::array<BlitRowFunction, 8> kToArgbEntries = BuildToArgbEntries(std::make_integer_sequence<int, 8>());
}

// Returns false after logging when the pair is not supported, so a caller that goes on to use the
// destination can stop.
bool ConvertIntegerImageToFloatChecked(const ImageReference& source, ImageReference& destination)
{
    const int dp = FloatPosition(destination.GetFormat());
    RowConverter converter;
    if (source.GetFormat() == kTexFormatARGB32)
        converter.first = kFloatTables.fromArgb[dp];
    else
    {
        // Other integer formats pass through ARGB32 first, so a float channel gets one of 256
        // values.
        converter.twoStep = true;
        converter.first = LookupConverter(source.GetFormat(), kTexFormatARGB32);
        converter.second = kFloatTables.fromArgb[dp];
        converter.tempBytesPerPixel = 4;
    }
    if (dp < 0 || !converter.IsComplete())
    {
        LogUnsupportedRemap(source.GetFormat(), destination.GetFormat());
        return false;
    }
    ConvertImageRows(destination, source, converter);
    return true;
}

void ConvertIntegerImageToFloat(const ImageReference& source, ImageReference& destination)
{
    (void)ConvertIntegerImageToFloatChecked(source, destination);
}

// Expects a newly made converter: the ARGB32 branch sets only the first function and does not
// clear what an earlier use left. It logs nothing; that is up to the callers.
static bool FindFloatToIntegerConverter(int32_t sourceFormat, int32_t destinationFormat, RowConverter& converter)
{
    const int sp = FloatPosition(sourceFormat);
    if (sp < 0)
        return false;
    if (destinationFormat == kTexFormatARGB32)
        converter.first = kToArgbEntries[sp];
    else
    {
        converter.twoStep = true;
        // The float side is reduced to 8 bits per channel first, so a destination with fewer bits
        // is cut down from the rounded byte.
        converter.first = kToArgbEntries[sp];
        converter.second = LookupConverter(kTexFormatARGB32, destinationFormat);
        converter.tempBytesPerPixel = 4;
    }
    return converter.IsComplete();
}

void ConvertFloatImageToInteger(const ImageReference& source, ImageReference& destination)
{
    RowConverter converter;
    if (!FindFloatToIntegerConverter(source.GetFormat(), destination.GetFormat(), converter))
    {
        LogUnsupportedRemap(source.GetFormat(), destination.GetFormat());
        return;
    }
    ConvertImageRows(destination, source, converter);
}

// Blends within one format only; BlitFloatImage converts before or after it where the formats
// differ. The sizes must not be 0, which BlitImageRemap has already checked.
void ScaleFloatImageBilinear(const ImageReference& source, ImageReference& destination)
{
    if (source.GetFormat() != destination.GetFormat())
    {
        ErrorString("Bilinear floating-point blitter is not supported for different pixel formats");
        return;
    }
    const int p = FloatPosition(source.GetFormat());
    if (p < 0 || !source.HasPixels() || !destination.HasPixels() || RefuseOversizedScale(source))
        return;
    const int32_t sw = source.GetWidth(), sh = source.GetHeight(), dw = destination.GetWidth(), dh = destination.GetHeight();
    const Steps xs = ComputeSteps(sw, dw, false), ys = ComputeSteps(sh, dh, false);
    for (int32_t j = 0; j < dh; ++j)
    {
        const uint32_t ypos = ys.start + (uint32_t)j * (uint32_t)ys.step;
        const int32_t r0 = std::min((int32_t)(ypos >> 16), sh - 1);
        const int32_t r1 = r0 + 1 < sh ? r0 + 1 : r0;
        BlitRowArgs args{};
        args.destination = destination.GetRowPtr(j);
        args.source = source.GetRowPtr(r0);
        args.source2 = source.GetRowPtr(r1);
        args.destinationBytesPerPixel = args.sourceBytesPerPixel = (uint8_t)kFloatFormats[p].bytes;
        args.count = (uint64_t)dw;
        args.xStart = xs.start;
        args.xStep = xs.step;
        // Set in place of yFraction, because the float scalers read only this field for the
        // vertical weight.
        args.yFractionFloat = (float)(ypos & 0xFFFF) * (1.0f / 65536.0f);
        args.sourceWidth = (uint32_t)sw;
        kFloatTables.bilinear[p](args);
    }
}

// Handles pairs with a float or half format on at least one side. Where an integer format takes
// part in scaling, the blend is done on float pixels in a temporary image, so no precision is lost
// between the two steps.
void BlitFloatImage(const ImageReference& source, ImageReference& destination, ImageBlitMode mode)
{
    const int32_t sf = source.GetFormat(), df = destination.GetFormat();
    const bool scale = (source.GetWidth() != destination.GetWidth() || source.GetHeight() != destination.GetHeight()) &&
                       (mode == kImageBlitPoint || mode == kImageBlitBilinear);
    const bool sourceFloat = IsFloatOrHalf(sf), destinationFloat = IsFloatOrHalf(df);
    if (sourceFloat && destinationFloat)
    {
        if (scale)
        {
            // The mode is not passed on, so a point request between float images is blended
            // bilinearly too.
            ScaleFloatImageBilinear(source, destination);
            return;
        }
        RowConverter converter;
        // For equal formats this entry is null and the function returns without writing;
        // BlitImageRemap has copied such images before it gets here.
        converter.first = kFloatTables.convert[FloatPosition(sf)][FloatPosition(df)];
        if (!converter.IsComplete())
            return;
        ConvertImageRows(destination, source, converter);
        return;
    }
    if (sourceFloat)
    {
        if (!scale)
        {
            ConvertFloatImageToInteger(source, destination);
            return;
        }
        // Only tests whether the conversion exists, so that an unsupported pair is reported before
        // an image is allocated and scaled. ConvertFloatImageToInteger finds its own converter
        // again.
        RowConverter check;
        if (!FindFloatToIntegerConverter(sf, df, check))
        {
            LogUnsupportedRemap(sf, df);
            return;
        }
        // Has the destination's size and the source's format: scaling comes first, and the
        // reduction to bytes happens once, at the end.
        Image temporary(destination.GetWidth(), destination.GetHeight(), sf);
        if (!temporary.HasPixels())
            return;
        ScaleFloatImageBilinear(source, temporary);
        ConvertFloatImageToInteger(temporary, destination);
        return;
    }
    if (!scale)
    {
        ConvertIntegerImageToFloat(source, destination);
        return;
    }
    // Tested here as well as in ScaleFloatImageBilinear, because the temporary image has the full
    // source size and would otherwise be allocated and filled for nothing.
    if (RefuseOversizedScale(source))
        return;
    // The opposite order: the source is converted at its own size and then scaled in the
    // destination's format. If the conversion fails, nothing is scaled and the destination stays
    // untouched.
    Image temporary(source.GetWidth(), source.GetHeight(), df);
    if (!temporary.HasPixels() || !ConvertIntegerImageToFloatChecked(source, temporary))
        return;
    ScaleFloatImageBilinear(temporary, destination);
}
