/*
 * Compresses a block of OpenEXR scan lines with the PIZ method. CompressExrPiz sorts the
 * interleaved words by channel, renumbers the 16-bit values in use without gaps, runs a wavelet
 * over each plane and Huffman-codes the result. Each step serves the next: renumbering keeps the
 * values small, and the wavelet turns smooth areas into small differences that repeat often and so
 * get short codes. The output holds the bitmap of used values, a length and the coded data. A
 * decoder undoes the steps in reverse, so their order, rounding and byte layout are fixed by the
 * format.
 */
#include "Runtime/Graphics/Texture/ExrPiz.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace
{
    constexpr int kValueRange = 1 << 16;
    constexpr int kBitmapSize = kValueRange >> 3;
    constexpr int kSymbolCount = kValueRange + 1;  // the values and the run-length symbol
    constexpr int kShortZeroRun = 59;
    constexpr int kLongZeroRun = 63;
    // Comes to 6: runs of 2 to 5 zeros are written as 59 to 62, and 63 announces a long run whose
    // 8-bit count covers 6 to 261.
    constexpr int kShortestLongRun = 2 + kLongZeroRun - kShortZeroRun;
    constexpr int kLongestLongRun = 255 + kShortestLongRun;

    void Put16(std::vector<uint8_t>& out, uint32_t v)
    {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    // Overwrites four bytes already in the output, low byte first, for sizes known only once the
    // data behind them is written.
    void Put32At(std::vector<uint8_t>& out, size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out[at + size_t(i)] = uint8_t(v >> (8 * i));
    }

    // The wavelet's pair step where every value is below 2^14: average and difference as signed.
    void Encode14(uint16_t a, uint16_t b, uint16_t& l, uint16_t& h)
    {
        // The average rounds down, but the difference keeps the lost bit: 7 and 4 give 5 and 3,
        // and the odd 3 shows that the sum was odd.
        const int16_t as = int16_t(a), bs = int16_t(b);
        l = uint16_t(int16_t((as + bs) >> 1));
        h = uint16_t(int16_t(as - bs));
    }

    // The pair step over the full 16 bits, modulo 2^16.
    void Encode16(uint16_t a, uint16_t b, uint16_t& l, uint16_t& h)
    {
        const int ao = (int(a) + 0x8000) & 0xFFFF;
        int m = (ao + int(b)) >> 1;
        int d = ao - int(b);
        // The half range added to the average keeps the step reversible when the difference wraps.
        // For a = 0x8000 and b = 1, ao is 0 and d is -1, so l becomes 0x8000 and h 0xFFFF.
        if (d < 0)
            m = (m + 0x8000) & 0xFFFF;
        d &= 0xFFFF;
        l = uint16_t(m);
        h = uint16_t(d);
    }

    // The two-dimensional wavelet of nx x ny values at x stride ox and y stride oy, in place.
    void WaveletEncode(uint16_t* in, int nx, int ox, int ny, int oy, uint16_t maxValue)
    {
        // One choice for the whole plane. A decoder can make the same one, because the largest
        // value follows from the bitmap in the output.
        const bool w14 = maxValue < (1 << 14);
        auto pair = [w14](uint16_t a, uint16_t b, uint16_t& l, uint16_t& h) { w14 ? Encode14(a, b, l, h) : Encode16(a, b, l, h); };
        const int n = std::min(nx, ny);
        int p = 1, p2 = 2;
        // p is the distance between the values paired. The averages of one level lie p2 apart and
        // are the input of the next, until p2 exceeds the shorter side: 5 x 4 values get the
        // levels p = 1 and p = 2.
        while (p2 <= n)
        {
            const int oy1 = oy * p, oy2 = oy * p2, ox1 = ox * p, ox2 = ox * p2;
            uint16_t i00, i01, i10, i11;
            ptrdiff_t y = 0;
            for (; y <= ptrdiff_t(oy) * (ny - p2); y += oy2)
            {
                ptrdiff_t x = y;
                for (; x <= y + ptrdiff_t(ox) * (nx - p2); x += ox2)
                {
                    uint16_t* px = in + x;
                    uint16_t* p01 = px + ox1;
                    uint16_t* p10 = px + oy1;
                    uint16_t* p11 = p10 + ox1;
                    // First across, then down. Each group of four ends with its average in px,
                    // where the next level looks for it, and differences in the other three
                    // places. The temporaries hold the first results until the second pass writes
                    // them back.
                    pair(*px, *p01, i00, i01);
                    pair(*p10, *p11, i10, i11);
                    pair(i00, i10, *px, *p10);
                    pair(i01, i11, *p01, *p11);
                }
                // With nx = 5 and p = 1, column 4 has no partner to its right and is paired only
                // downwards. x was left at that column by the loop above.
                if (nx & p)  // the odd column, one-dimensional
                {
                    uint16_t* px = in + x;
                    uint16_t* p10 = px + oy1;
                    pair(*px, *p10, i00, *p10);
                    *px = i00;
                }
            }
            // The last line is paired only across. Where a column is left over as well, the corner
            // value stays as it is.
            if (ny & p)  // the odd line, one-dimensional
            {
                for (ptrdiff_t x = y; x <= y + ptrdiff_t(ox) * (nx - p2); x += ox2)
                {
                    uint16_t* px = in + x;
                    uint16_t* p01 = px + ox1;
                    pair(*px, *p01, i00, *p01);
                    *px = i00;
                }
            }
            p = p2;
            p2 <<= 1;
        }
    }

    // Codes are kept as (code << 6) | length.
    int CodeLength(uint64_t code) { return int(code & 63); }
    uint64_t CodeBits(uint64_t code) { return code >> 6; }

    // Replaces code lengths by canonical codes: the numerically lowest code of each length is found
    // from the longest length down, and symbols take the codes of their length in symbol order.
    void MakeCanonicalCodes(std::vector<uint64_t>& codes)
    {
        // Indexed by code length, so lengths must not exceed 58.
        uint64_t count[59] = {};
        for (uint64_t length : codes)
            count[length] += 1;
        uint64_t c = 0;
        for (int i = 58; i > 0; --i)
        {
            // Lengths 1, 2 and 2 show the rule: the codes of length 2 start at 0, and (0 + 2) >> 1
            // = 1 is the first of length 1, which gives 1, 00 and 01.
            const uint64_t next = (c + count[i]) >> 1;
            count[i] = c;
            c = next;
        }
        for (uint64_t& code : codes)
        {
            const uint64_t length = code;
            // The counter moves on with each symbol of that length. Length 0 marks a symbol that
            // does not occur, and it gets no code.
            if (length > 0)
                code = length | (count[length]++ << 6);
        }
    }

    // Builds the code table from the symbol frequencies (the run-length symbol, one past the largest
    // value, is added with frequency 1); the smallest and the run-length symbol come back.
    std::vector<uint64_t> BuildCodes(std::vector<uint64_t>& frequency, int& minSymbol, int& runSymbol)
    {
        minSymbol = 0;
        // Needs at least one frequency above zero to end; HuffmanCompress returns on empty input
        // before calling.
        while (frequency[size_t(minSymbol)] == 0)
            ++minSymbol;
        std::vector<int> link(kSymbolCount);
        std::vector<uint64_t*> heap;
        int maxSymbol = minSymbol;
        for (int i = minSymbol; i < kSymbolCount; ++i)
        {
            // A link to itself ends a list, so each symbol starts as a list of its own.
            link[size_t(i)] = i;
            if (frequency[size_t(i)] != 0)
            {
                heap.push_back(&frequency[size_t(i)]);
                maxSymbol = i;
            }
        }
        // The extra symbol gives the heap at least two entries, so a block with one repeated value
        // still gets a code of length 1. If 65535 is in use this symbol is 65536, hence the
        // additional table place.
        runSymbol = maxSymbol + 1;
        frequency[size_t(runSymbol)] = 1;
        heap.push_back(&frequency[size_t(runSymbol)]);

        // The standard heap keeps its largest element in front; the reversed comparison puts the
        // least frequent there.
        auto greater = [](const uint64_t* a, const uint64_t* b) { return *a > *b; };
        std::make_heap(heap.begin(), heap.end(), greater);
        std::vector<uint64_t> codes(kSymbolCount, 0);
        while (heap.size() > 1)
        {
            // The two least frequent entries merge: the second takes the sum, every symbol of both
            // lists gets one bit longer, and the lists are joined.
            const int mm = int(heap.front() - frequency.data());
            std::pop_heap(heap.begin(), heap.end(), greater);
            heap.pop_back();
            const int m = int(heap.front() - frequency.data());
            std::pop_heap(heap.begin(), heap.end(), greater);
            // The sum is written while m is out of the heap, because changing an entry inside
            // would break the heap order.
            frequency[size_t(m)] += frequency[size_t(mm)];
            std::push_heap(heap.begin(), heap.end(), greater);
            // Ends by hooking mm's list onto the end of m's. The next loop walks only mm's part,
            // so no symbol is lengthened twice in one merge.
            for (int j = m;; j = link[size_t(j)])
            {
                ++codes[size_t(j)];
                if (link[size_t(j)] == j)
                {
                    link[size_t(j)] = mm;
                    break;
                }
            }
            for (int j = mm;; j = link[size_t(j)])
            {
                ++codes[size_t(j)];
                if (link[size_t(j)] == j)
                    break;
            }
        }
        MakeCanonicalCodes(codes);
        return codes;
    }

    struct BitWriter
    {
        std::vector<uint8_t>& out;
        uint64_t c = 0;
        int lc = 0;
        uint64_t bitCount = 0;

        void Bits(int count, uint64_t bits)
        {
            c = (c << count) | bits;
            lc += count;
            bitCount += uint64_t(count);
            while (lc >= 8)
            {
                lc -= 8;
                // Bits already written stay in c above the lowest lc; the cast to a byte drops
                // them.
                out.push_back(uint8_t(c >> lc));
            }
        }
        void Code(uint64_t code) { Bits(CodeLength(code), CodeBits(code)); }
        void Flush()
        {
            // Fills the last byte with zero bits on the right, so a remaining 101 becomes
            // 10100000. bitCount leaves the padding out.
            if (lc > 0)
                out.push_back(uint8_t(c << (8 - lc)));
            lc = 0;
        }
    };

    // The code lengths of minSymbol..runSymbol, 6 bits each, with runs of zero lengths shortened.
    void PackCodeLengths(const std::vector<uint64_t>& codes, int minSymbol, int runSymbol, std::vector<uint8_t>& out)
    {
        BitWriter writer{out};
        for (int i = minSymbol; i <= runSymbol; ++i)
        {
            const int length = CodeLength(codes[size_t(i)]);
            if (length == 0)
            {
                int zeros = 1;
                // i advances with the run, so the outer loop continues behind it. Zeros beyond 261
                // start another run.
                while (i < runSymbol && zeros < kLongestLongRun && CodeLength(codes[size_t(i) + 1]) == 0)
                {
                    ++i;
                    ++zeros;
                }
                // Three zeros are written as 59 + 3 - 2 = 60, and seven as 63 followed by 7 - 6 =
                // 1 in 8 bits. A single zero falls through and is written as a plain length of 0.
                if (zeros >= 2)
                {
                    if (zeros >= kShortestLongRun)
                    {
                        writer.Bits(6, kLongZeroRun);
                        writer.Bits(8, uint64_t(zeros - kShortestLongRun));
                    }
                    else
                        writer.Bits(6, uint64_t(kShortZeroRun + zeros - 2));
                    continue;
                }
            }
            writer.Bits(6, uint64_t(length));
        }
        writer.Flush();
    }

    // A symbol followed by `repeats` more of itself: the symbol, the run-length symbol and the repeat
    // count when that is shorter than the symbols themselves.
    void SendSymbol(BitWriter& writer, uint64_t code, int repeats, uint64_t runCode)
    {
        // With a 2-bit symbol and a 6-bit run code the short form costs 16 bits, so it is taken
        // from 9 repeats on; at 8 both cost the same and the symbols are written out.
        if (CodeLength(code) + CodeLength(runCode) + 8 < CodeLength(code) * repeats)
        {
            writer.Code(code);
            writer.Code(runCode);
            writer.Bits(8, uint64_t(repeats));
        }
        else
            for (int i = 0; i <= repeats; ++i)
                writer.Code(code);
    }

    void HuffmanCompress(const std::vector<uint16_t>& values, std::vector<uint8_t>& out)
    {
        if (values.empty())
            return;
        std::vector<uint64_t> frequency(kSymbolCount, 0);
        for (uint16_t v : values)
            ++frequency[v];
        int minSymbol = 0, runSymbol = 0;
        const std::vector<uint64_t> codes = BuildCodes(frequency, minSymbol, runSymbol);

        const size_t header = out.size();
        // Room for the five header numbers, filled in at the end. They are addressed by position
        // because the vector may move as it grows.
        out.resize(header + 20, 0);
        PackCodeLengths(codes, minSymbol, runSymbol, out);
        const size_t tableLength = out.size() - header - 20;

        BitWriter writer{out};
        int symbol = values[0], repeats = 0;
        for (size_t i = 1; i < values.size(); ++i)
        {
            // 255 is the most the 8-bit count can hold. A longer run starts anew, so 300 equal
            // values go out as 256 and 44.
            if (values[i] == symbol && repeats < 255)
                ++repeats;
            else
            {
                SendSymbol(writer, codes[size_t(symbol)], repeats, codes[size_t(runSymbol)]);
                repeats = 0;
            }
            symbol = values[i];
        }
        // The loop sends a run only when the next one begins, so the last is still open here.
        SendSymbol(writer, codes[size_t(symbol)], repeats, codes[size_t(runSymbol)]);
        const uint64_t bitCount = writer.bitCount;
        writer.Flush();

        Put32At(out, header, uint32_t(minSymbol));
        Put32At(out, header + 4, uint32_t(runSymbol));
        Put32At(out, header + 8, uint32_t(tableLength));
        Put32At(out, header + 12, uint32_t(bitCount));
        Put32At(out, header + 16, 0);
    }
}

std::vector<uint8_t> CompressExrPiz(const std::vector<uint8_t>& block, const std::vector<ExrPizChannel>& channels, int32_t width, int32_t lines)
{
    // The words of each channel, line after line, taken apart from the interleaved block.
    size_t wordsPerLine = 0;
    for (const ExrPizChannel& channel : channels)
        wordsPerLine += size_t(width) * size_t(channel.wordsPerSample);
    std::vector<uint16_t> words(wordsPerLine * size_t(lines));
    // Two bytes make a word. A block of another size gives an empty result, since the loops below
    // read it without further checks.
    if (block.size() != words.size() * 2)
        return {};
    std::vector<size_t> starts(channels.size());
    {
        size_t at = 0;
        for (size_t c = 0; c < channels.size(); ++c)
        {
            // With a width of 4, two lines and two channels of one word each, the channels start
            // at words 0 and 8.
            starts[c] = at;
            at += size_t(width) * size_t(channels[c].wordsPerSample) * size_t(lines);
        }
    }
    size_t read = 0;
    for (int32_t line = 0; line < lines; ++line)
        for (size_t c = 0; c < channels.size(); ++c)
        {
            const size_t count = size_t(width) * size_t(channels[c].wordsPerSample);
            uint16_t* to = words.data() + starts[c] + size_t(line) * count;
            for (size_t i = 0; i < count; ++i, read += 2)
                to[i] = uint16_t(block[read] | (block[read + 1] << 8));
        }

    // The values in use; zero is taken as always present and never marked.
    std::vector<uint8_t> bitmap(kBitmapSize, 0);
    for (uint16_t v : words)
        bitmap[v >> 3] |= uint8_t(1 << (v & 7));
    bitmap[0] &= uint8_t(~1);
    // The ends start crossed. If zero is the only value they stay at 8191 and 0, and the output
    // then has no bitmap bytes after them.
    int minNonZero = kBitmapSize - 1, maxNonZero = 0;
    for (int i = 0; i < kBitmapSize; ++i)
        if (bitmap[size_t(i)] != 0)
        {
            minNonZero = std::min(minNonZero, i);
            maxNonZero = std::max(maxNonZero, i);
        }

    // The used values map to 0, 1, 2 ... in increasing order.
    std::vector<uint16_t> lookup(kValueRange, 0);
    int next = 0;
    // With 0, 5 and 9 in use they become 0, 1 and 2, and maxValue is 2. At most 65536 numbers are
    // given, so the last still fits 16 bits.
    for (int i = 0; i < kValueRange; ++i)
        if (i == 0 || (bitmap[size_t(i >> 3)] & (1 << (i & 7))) != 0)
            lookup[size_t(i)] = uint16_t(next++);
    const uint16_t maxValue = uint16_t(next - 1);
    for (uint16_t& v : words)
        v = lookup[v];

    // A channel with several words per sample is treated as that many planes: j picks the word and
    // the stride skips the others, so different words of a sample are never paired.
    for (size_t c = 0; c < channels.size(); ++c)
        for (int j = 0; j < channels[c].wordsPerSample; ++j)
            WaveletEncode(words.data() + starts[c] + size_t(j), width, channels[c].wordsPerSample, lines, width * channels[c].wordsPerSample,
                          maxValue);

    std::vector<uint8_t> out;
    Put16(out, uint32_t(minNonZero));
    Put16(out, uint32_t(maxNonZero));
    if (minNonZero <= maxNonZero)
        out.insert(out.end(), bitmap.begin() + minNonZero, bitmap.begin() + maxNonZero + 1);
    const size_t lengthAt = out.size();
    out.resize(lengthAt + 4, 0);
    HuffmanCompress(words, out);
    // The length counts only the Huffman data, not its own four bytes.
    Put32At(out, lengthAt, uint32_t(out.size() - lengthAt - 4));
    return out;
}
