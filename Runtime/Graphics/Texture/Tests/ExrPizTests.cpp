/*
 * Decodes the PIZ blocks of an EXR file and compares them byte for byte with the same image
 * written uncompressed. DecodeBlock undoes the stages in order: Huffman codes become 16-bit words,
 * the wavelet is reversed for each plane of words, and a table turns the resulting indices back
 * into sample words. ExpectPizDecodesToThePlainFile finds the blocks through the offset tables,
 * joining up to 32 one-line blocks of the plain file for each PIZ block. The tests use images with
 * few and with many distinct words, because the size of that table selects one of two wavelet
 * forms.
 */
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Graphics/Texture/ExrWriter.h"

// A reader of PIZ blocks, written from the format's description, to show that what the writer
// produces decodes to the samples it was given.
namespace piz_test
{
    // Puts a little-endian value together byte by byte, so the position needs no alignment.
    uint32_t Word32(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24; }

    // The first offset-table entry follows the header's closing 0 after the last attribute.
    size_t OffsetTable(const std::vector<uint8_t>& file)
    {
        // Skips the magic number and the version, 4 bytes each. Each attribute is then a name and
        // a type, both ending in 0, a 4-byte size and the value; a 0 where a name would start ends
        // the header.
        size_t at = 8;
        while (file[at] != 0)
        {
            at += strlen(reinterpret_cast<const char*>(&file[at])) + 1;
            at += strlen(reinterpret_cast<const char*>(&file[at])) + 1;
            at += 4 + Word32(file, at);
        }
        return at + 1;
    }

    // Reads bits from the highest of each byte downwards: the first 3 bits of 0xA0 give 5. The
    // position counts bits from the start of the data and is also used to see how much was read.
    struct BitReader
    {
        const uint8_t* data;
        uint64_t position = 0;
        uint64_t Bits(int count)
        {
            uint64_t v = 0;
            for (int i = 0; i < count; ++i, ++position)
                v = (v << 1) | ((data[position >> 3] >> (7 - (position & 7))) & 1);
            return v;
        }
    };

    std::vector<uint16_t> HuffmanDecode(const uint8_t* data, size_t expectedCount)
    {
        std::vector<uint8_t> header(data, data + 20);
        const uint32_t minSymbol = Word32(header, 0), runSymbol = Word32(header, 4), tableLength = Word32(header, 8), bitCount = Word32(header, 12);
        // One length for each 16-bit word and one more for the run symbol, which may lie just past
        // the last word.
        std::vector<uint64_t> lengths(65537, 0);
        BitReader table{data + 20};
        // Each entry is a 6-bit code length, with runs of unused symbols packed: 59 to 62 skip 2
        // to 5 symbols, and 63 takes 8 more bits and skips that many plus 6. A 63 followed by 10
        // skips 16.
        for (uint32_t i = minSymbol; i <= runSymbol;)
        {
            const uint64_t l = table.Bits(6);
            if (l == 63)
                i += uint32_t(table.Bits(8)) + 6;
            else if (l >= 59)
                i += uint32_t(l) - 59 + 2;
            else
                lengths[i++] = l;
        }
        EXPECT_LE((table.position + 7) / 8, tableLength);
        // Canonical codes: the lowest code of each length from the longest down.
        uint64_t count[59] = {}, first[59] = {};
        for (uint64_t l : lengths)
            ++count[l];
        uint64_t c = 0;
        // With one code of length 1 and two of length 2, length 2 starts at 0 and length 1 at (0 +
        // 2) >> 1 = 1, which gives the codes 00, 01 and 1.
        for (int i = 58; i > 0; --i)
        {
            first[i] = c;
            c = (c + count[i]) >> 1;
        }
        std::map<std::pair<int, uint64_t>, uint32_t> symbols;
        // Symbols of equal length get rising codes in symbol order. The length is part of the key
        // because 0 and 00 are different codes with the same value.
        for (uint32_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] > 0)
                symbols[{int(lengths[s]), first[lengths[s]]++}] = s;
        BitReader bits{data + 20 + tableLength};
        std::vector<uint16_t> out;
        uint64_t code = 0;
        int length = 0;
        // The bit count ends the loop, so padding bits in the last byte are not taken for codes.
        while (bits.position < bitCount)
        {
            code = (code << 1) | bits.Bits(1);
            ++length;
            const auto found = symbols.find({length, code});
            if (found == symbols.end())
                continue;
            if (found->second == runSymbol)
            {
                // The count says how many further copies of the last word follow: a 7 and then a
                // run of 4 make five 7s. A run therefore needs a word before it.
                const uint64_t repeats = bits.Bits(8);
                for (uint64_t i = 0; i < repeats; ++i)
                    out.push_back(out.back());
            }
            else
                out.push_back(uint16_t(found->second));
            code = 0;
            length = 0;
        }
        // Bits left over here would mean that the stream stopped in the middle of a code.
        EXPECT_EQ(0, length);
        EXPECT_EQ(expectedCount, out.size());
        return out;
    }

    // Recovers two values from their average, rounded down, and their signed difference. For 5 and
    // 2 the pair is l = 3, h = 3: a = 3 + 1 + 1 = 5 and b = 5 - 3 = 2.
    void Decode14(uint16_t l, uint16_t h, uint16_t& a, uint16_t& b)
    {
        const int hi = int16_t(h);
        const int ai = int16_t(l) + (hi & 1) + (hi >> 1);
        a = uint16_t(int16_t(ai));
        b = uint16_t(int16_t(ai - hi));
    }
    // The form for the full 16-bit range, calculated modulo 65536 with the difference shifted by
    // 0x8000. Two equal values of 5 are stored as l = 0x4005, h = 0x8000: b = 0x4005 - 0x4000 = 5,
    // and a = 0x8000 + 5 - 0x8000 = 5.
    void Decode16(uint16_t l, uint16_t h, uint16_t& a, uint16_t& b)
    {
        const int m = l, d = h;
        const int bb = (m - (d >> 1)) & 0xFFFF;
        a = uint16_t((d + bb - 0x8000) & 0xFFFF);
        b = uint16_t(bb);
    }

    // Reverses the transform in place on one plane of nx by ny words; ox is the step between
    // neighbours in a line and oy the step between lines.
    void WaveletDecode(uint16_t* in, int nx, int ox, int ny, int oy, uint16_t maxValue)
    {
        auto pair = [maxValue](uint16_t l, uint16_t h, uint16_t& a, uint16_t& b) { maxValue < (1 << 14) ? Decode14(l, h, a, b) : Decode16(l, h, a, b); };
        const int n = std::min(nx, ny);
        int p = 1;
        // Finds the largest power of two within the shorter side. For 5 x 32 p2 becomes 4 and p 2,
        // so the levels are 2 and 1. For a single line p ends at 0 and the words stay as they are.
        while (p <= n)
            p <<= 1;
        p >>= 1;
        int p2 = p;
        p >>= 1;
        while (p >= 1)
        {
            const int oy1 = oy * p, oy2 = oy * p2, ox1 = ox * p, ox2 = ox * p2;
            uint16_t i00, i01, i10, i11;
            long y = 0;
            for (; y <= long(oy) * (ny - p2); y += oy2)
            {
                long x = y;
                for (; x <= y + long(ox) * (nx - p2); x += ox2)
                {
                    uint16_t *px = in + x, *p01 = px + ox1, *p10 = px + oy1, *p11 = p10 + ox1;
                    pair(*px, *p10, i00, i10);
                    pair(*p01, *p11, i01, i11);
                    // The vertical pairs have to be undone first, since these two horizontal ones
                    // take their results.
                    pair(i00, i01, *px, *p01);
                    pair(i10, i11, *p10, *p11);
                }
                // A column without a partner at this level was combined only vertically: with nx =
                // 5 that is column 4 when p is 1.
                if (nx & p)
                {
                    uint16_t *px = in + x, *p10 = px + oy1;
                    pair(*px, *p10, i00, *p10);
                    *px = i00;
                }
            }
            // The same for a leftover row; y still stands on it after the loop above.
            if (ny & p)
                for (long x = y; x <= y + long(ox) * (nx - p2); x += ox2)
                {
                    uint16_t *px = in + x, *p01 = px + ox1;
                    pair(*px, *p01, i00, *p01);
                    *px = i00;
                }
            // Goes from coarse to fine, because each level restores the averages that the next
            // finer one needs.
            p2 = p;
            p >>= 1;
        }
    }

    // The block's bytes as the uncompressed layout has them.
    std::vector<uint8_t> DecodeBlock(const uint8_t* data, uint32_t size, const std::vector<int>& wordsPerSample, int width, int lines)
    {
        std::vector<uint8_t> block(data, data + size);
        const uint32_t minNonZero = uint32_t(block[0] | block[1] << 8), maxNonZero = uint32_t(block[2] | block[3] << 8);
        std::vector<uint8_t> bitmap(8192, 0);
        size_t at = 4;
        // Only the used range of the bitmap is stored. A minimum above the maximum means that no
        // word but 0 occurs, and then no bitmap bytes follow.
        if (minNonZero <= maxNonZero)
        {
            memcpy(&bitmap[minNonZero], &block[at], maxNonZero - minNonZero + 1);
            at += maxNonZero - minNonZero + 1;
        }
        std::vector<uint16_t> reverse;
        // Lists the words in use in rising order, so that an index from the wavelet leads back to
        // its word. Zero gets index 0 even when its bit is not set.
        for (int v = 0; v < 65536; ++v)
            if (v == 0 || (bitmap[size_t(v >> 3)] & (1 << (v & 7))) != 0)
                reverse.push_back(uint16_t(v));
        const uint32_t length = Word32(block, at);
        at += 4;
        EXPECT_EQ(size, at + length);
        size_t total = 0;
        for (int w : wordsPerSample)
            total += size_t(width * w * lines);
        std::vector<uint16_t> words = HuffmanDecode(&block[at], total);
        // The count mismatch is already reported; an empty result keeps the wavelet from running
        // past the words and still fails the comparison.
        if (words.size() != total)
            return {};
        size_t start = 0;
        std::vector<size_t> starts;
        for (int w : wordsPerSample)
        {
            starts.push_back(start);
            // A 32-bit sample has two words side by side, and each of them forms a plane of its
            // own, starting at j with a step of w.
            for (int j = 0; j < w; ++j)
                WaveletDecode(words.data() + start + size_t(j), width, w, lines, width * w, uint16_t(reverse.size() - 1));
            start += size_t(width * w * lines);
        }
        std::vector<uint8_t> raw;
        // The words lie channel after channel, while the plain layout has all channels of a line
        // together, hence the loop order.
        for (int line = 0; line < lines; ++line)
            for (size_t c = 0; c < wordsPerSample.size(); ++c)
                for (int i = 0; i < width * wordsPerSample[c]; ++i)
                {
                    const uint16_t v = reverse.at(words[starts[c] + size_t(line * width * wordsPerSample[c] + i)]);
                    raw.push_back(uint8_t(v));
                    raw.push_back(uint8_t(v >> 8));
                }
        return raw;
    }

    // Every block of a PIZ file against the same image written uncompressed.
    void ExpectPizDecodesToThePlainFile(const ExrImage& image, ExrHeader header, const std::vector<uint32_t>& expectedLines)
    {
        std::vector<int> wordsPerSample;
        for (int32_t type : header.requestedTypes)
            wordsPerSample.push_back(type == kExrSampleHalf ? 1 : 2);
        // The header is a private copy, so both files differ in nothing but the compression.
        header.compression = kExrCompressionPIZ;
        const std::vector<uint8_t> piz = WriteEXRToMemory(&image, header, nullptr);
        header.compression = kExrCompressionNone;
        const std::vector<uint8_t> plain = WriteEXRToMemory(&image, header, nullptr);
        ASSERT_FALSE(piz.empty());
        const size_t table = OffsetTable(piz), plainTable = OffsetTable(plain);
        // Runs on across the PIZ blocks, since each plain block holds one line.
        size_t plainBlock = 0;
        // Blocks have to follow the table and each other without gaps; this offset tracks where
        // the next one must begin.
        uint64_t expectedOffset = table + 8 * expectedLines.size();
        for (size_t block = 0; block < expectedLines.size(); ++block)
        {
            const uint64_t offset = uint64_t(Word32(piz, table + block * 8)) | uint64_t(Word32(piz, table + block * 8 + 4)) << 32;
            ASSERT_EQ(expectedOffset, offset);
            const uint32_t firstLine = Word32(piz, offset), size = Word32(piz, offset + 4);
            EXPECT_EQ(32 * block, firstLine);
            std::vector<uint8_t> expected;
            for (uint32_t line = 0; line < expectedLines[block]; ++line, ++plainBlock)
            {
                const size_t at = Word32(plain, plainTable + plainBlock * 8);
                // Skips the 8 bytes of line number and size in front of the block's data.
                expected.insert(expected.end(), plain.begin() + long(at) + 8, plain.begin() + long(at) + 8 + Word32(plain, at + 4));
            }
            EXPECT_EQ(expected, DecodeBlock(&piz[offset + 8], size, wordsPerSample, image.width, int(expectedLines[block]))) << "block " << block;
            expectedOffset = offset + 8 + size;
        }
        // Nothing may follow the last block.
        EXPECT_EQ(piz.size(), expectedOffset);
    }
}

TEST(ExrWriter, PizBlocksHoldThirtyTwoLinesAndDecodeToTheSamples)
{
    // 5 x 40: blocks of 32 and 8 lines; half and float channels, few distinct values (14-bit wavelet).
    std::vector<float> a(5 * 40), b(5 * 40);
    for (size_t i = 0; i < a.size(); ++i)
    {
        a[i] = float(i % 7) * 0.25f;
        b[i] = i % 3 == 0 ? 0.0f : -float(i) * 1.5f;
    }
    ExrImage image;
    image.width = 5;
    image.height = 40;
    image.planes = {a.data(), b.data()};
    ExrHeader header;
    header.channels = {"A", "B"};
    header.inputTypes = {kExrSampleFloat, kExrSampleFloat};
    // One channel is converted to half and one stays float, so planes of one and of two words
    // share a block.
    header.requestedTypes = {kExrSampleHalf, kExrSampleFloat};
    piz_test::ExpectPizDecodesToThePlainFile(image, header, {32, 8});

    // A constant image: one value in use besides none at all.
    std::vector<float> zero(5 * 40, 0.0f);
    // With no word but 0 the table has a single entry, and every index has to decode to 0.
    image.planes = {zero.data(), zero.data()};
    piz_test::ExpectPizDecodesToThePlainFile(image, header, {32, 8});
}

TEST(ExrWriter, PizOfManyDistinctValuesUsesTheSixteenBitWavelet)
{
    // 1000 x 33 float samples of a scrambled sequence: more than 2^14 distinct words in the first
    // block; an odd line count.
    const int width = 1000, height = 33;
    std::vector<float> r(size_t(width * height));
    // A fixed seed gives the same samples in each run.
    uint32_t state = 12345;
    for (float& v : r)
    {
        state = state * 1664525u + 1013904223u;
        // The shift clears the top two bits and the mask sets bits 24 to 29, so each sample is a
        // finite positive float from 0.5 up to below 2.
        uint32_t bits = (state >> 2) | 0x3F000000u;
        memcpy(&v, &bits, 4);
    }
    std::vector<bool> used(65536, false);
    for (size_t i = 0; i < size_t(width * 32); ++i)
    {
        uint32_t bits;
        memcpy(&bits, &r[i], 4);
        used[bits & 0xFFFF] = true;
        used[bits >> 16] = true;
    }
    // Tests the input before the codec, so a change of seed or size that left too few distinct
    // words shows up here.
    ASSERT_GE(std::count(used.begin(), used.end(), true), 1 << 14);
    ExrImage image;
    image.width = width;
    image.height = height;
    image.planes = {r.data()};
    ExrHeader header;
    header.channels = {"R"};
    header.inputTypes = {kExrSampleFloat};
    header.requestedTypes = {kExrSampleFloat};
    // The second block has one line, so it passes through the wavelet unchanged.
    piz_test::ExpectPizDecodesToThePlainFile(image, header, {32, 1});
}
