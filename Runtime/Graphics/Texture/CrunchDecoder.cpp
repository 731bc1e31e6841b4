// The crunched-texture decoder: header, bit reader, canonical prefix codes, palettes and the block
// routines of every decodable format.
#include "Runtime/Graphics/Texture/CrunchDecoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Marks a live decoder object and is not part of the file, whose own signature is the two
    // bytes tested in CrunchParseHeader.
    constexpr uint32_t kCrunchMagic = 0x1EF9CABD;
    constexpr uint32_t kCrunchMinHeaderSize = 74;
    // The table holds one four-byte offset a level, so the smallest header, 74 bytes, has room for
    // exactly one level.
    constexpr uint32_t kCrunchLevelTableOffset = 70;
    constexpr uint32_t kCrunchMaxCodeLength = 16;
    // The most blocks of its largest level a file may declare for each of its bytes. The encoder
    // spends bits on every group of blocks; data declaring more (a few hundred bytes naming a texture
    // of ten thousand texels square) is not a texture, and decoding it would take seconds.
    constexpr uint64_t kCrunchMaxBlocksPerByte = 256;

    // Reads a big-endian number of up to four bytes: 0x12, 0x34 gives 0x1234. It does no bounds
    // check, so callers must have checked the range first.
    uint32_t CrunchReadBE(const uint8_t* p, int bytes)
    {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | p[i];
        return value;
    }

    // The offset counts from the start of the file, size is the length of the coded stream in
    // bytes, and count is the number of entries it decodes to.
    struct CrunchPaletteRange
    {
        uint32_t offset = 0;
        uint32_t size = 0;
        uint32_t count = 0;
    };

    struct CrunchHeader
    {
        uint32_t headerSize = 0;
        uint32_t dataSize = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t levels = 0;
        uint32_t faces = 0;
        uint32_t format = 0;
        uint32_t userdata0 = 0;
        uint32_t userdata1 = 0;
        CrunchPaletteRange colorEndpoints, colorSelectors, alphaEndpoints, alphaSelectors;
        uint32_t tablesSize = 0;
        uint32_t tablesOffset = 0;
    };

    // A descriptor takes eight bytes (3 + 3 + 2), which is why the four of them lie at 33, 41, 49
    // and 57. The two-byte count limits a palette to 65535 entries.
    CrunchPaletteRange CrunchReadPalette(const uint8_t* p) { return {CrunchReadBE(p, 3), CrunchReadBE(p + 3, 3), CrunchReadBE(p + 6, 2)}; }

    // Subtracts instead of adding, because the sum can wrap: offset 10 with size 0xFFFFFFFF would
    // add up to 9 and seem to fit.
    bool CrunchRangeFits(uint32_t offset, uint32_t size, uint32_t bufferSize) { return offset <= bufferSize && size <= bufferSize - offset; }

    // The header's own checks, and the ranges it names checked against the buffer and the level table
    // against the header's size, so nothing later reads outside the file.
    bool CrunchParseHeader(const uint8_t* data, uint32_t size, CrunchHeader& header)
    {
        if (data == nullptr || size < kCrunchMinHeaderSize)
            return false;
        if (data[0] != 0x48 || data[1] != 0x78)
            return false;
        header.headerSize = CrunchReadBE(data + 2, 2);
        header.dataSize = CrunchReadBE(data + 6, 4);
        // The declared data size may be smaller than the buffer, so trailing bytes are accepted,
        // while a truncated file is refused.
        if (header.headerSize < kCrunchMinHeaderSize || header.dataSize > size || header.headerSize > size)
            return false;
        header.width = CrunchReadBE(data + 12, 2);
        header.height = CrunchReadBE(data + 14, 2);
        header.levels = data[16];
        header.faces = data[17];
        header.format = data[18];
        header.userdata0 = CrunchReadBE(data + 25, 4);
        header.userdata1 = CrunchReadBE(data + 29, 4);
        header.colorEndpoints = CrunchReadPalette(data + 33);
        header.colorSelectors = CrunchReadPalette(data + 41);
        header.alphaEndpoints = CrunchReadPalette(data + 49);
        header.alphaSelectors = CrunchReadPalette(data + 57);
        header.tablesSize = CrunchReadBE(data + 65, 2);
        header.tablesOffset = CrunchReadBE(data + 67, 3);
        // Ten levels need 70 + 40 = 110 header bytes. The level count comes from one byte, so the
        // product cannot overflow.
        if (kCrunchLevelTableOffset + 4 * header.levels > header.headerSize)
            return false;
        // Palettes of size 0 are checked as well: their offset must still lie within the file.
        for (const CrunchPaletteRange* range : {&header.colorEndpoints, &header.colorSelectors, &header.alphaEndpoints, &header.alphaSelectors})
            if (!CrunchRangeFits(range->offset, range->size, size))
                return false;
        return CrunchRangeFits(header.tablesOffset, header.tablesSize, size);
    }

    // Reads most significant bit first over a byte range; bytes past the range's end read as 0.
    class CrunchBitReader
    {
    public:
        // Drops bits left from the previous range, so a new range begins on its own first byte.
        void Start(const uint8_t* begin, uint32_t size)
        {
            m_Data = begin;
            m_Size = size;
            m_Position = 0;
            m_Buffer = 0;
            m_Bits = 0;
        }

        // Unread bits sit at the top of m_Buffer. With the byte 0xA5, Read(3) loads 0xA5000000,
        // returns binary 101 = 5 and leaves 0x28000000 with five valid bits.
        uint32_t Read(uint32_t count)
        {
            // Larger reads are split so that a refill begins with at most 15 buffered bits. That
            // keeps the shift by 24 - m_Bits from going negative and no byte falls off the low
            // end.
            if (count > 16)
            {
                const uint32_t high = Read(count - 16);
                return (high << 16) | Read(16);
            }
            // A shift by 32 - 0 would be undefined for a 32-bit value.
            if (count == 0)
                return 0;
            while (m_Bits < count)
            {
                // Running past the end is not reported. Decoding goes on with zero bits, and the
                // checks on symbols and palette indices have to catch a bad result.
                const uint32_t byte = m_Position < m_Size ? m_Data[m_Position] : 0;
                ++m_Position;
                m_Buffer |= byte << (24 - m_Bits);
                m_Bits += 8;
            }
            const uint32_t value = m_Buffer >> (32 - count);
            m_Buffer <<= count;
            m_Bits -= count;
            return value;
        }

    private:
        const uint8_t* m_Data = nullptr;
        uint32_t m_Size = 0;
        uint32_t m_Position = 0;
        uint32_t m_Buffer = 0;
        uint32_t m_Bits = 0;
    };

    // A canonical prefix code: codes by increasing length, within a length by increasing symbol.
    class CrunchPrefixCode
    {
    public:
        // Needs just the code lengths. For lengths {2, 1, 2}, symbol 1 gets code 0, symbol 0 gets
        // 10 and symbol 2 gets 11, so m_Sorted is {1, 0, 2}. Length 0 means the symbol has no
        // code. An empty or all-zero list succeeds and gives a code that decodes to 0.
        bool Build(const std::vector<uint8_t>& lengths)
        {
            m_SymbolCount = uint32_t(lengths.size());
            m_Sorted.clear();
            std::fill(std::begin(m_Count), std::end(m_Count), 0u);
            // The length is tested before it is used as an index, since m_Count ends at the
            // longest allowed length.
            for (uint8_t length : lengths)
                if (length > kCrunchMaxCodeLength)
                    return false;
                else if (length != 0)
                    ++m_Count[length];
            // An over-subscribed set of lengths is no prefix code.
            uint32_t code = 0;
            uint32_t index = 0;
            for (uint32_t length = 1; length <= kCrunchMaxCodeLength; ++length)
            {
                code <<= 1;
                m_First[length] = code;
                m_FirstIndex[length] = index;
                code += m_Count[length];
                index += m_Count[length];
                // Lengths {1, 1, 1} reach code 3 at length 1, above the 2 that one bit can name,
                // and are refused. Sets that leave codes unused are accepted.
                if (code > (1u << length))
                    return false;
            }
            // The outer loop runs over lengths and the inner one over symbols, which gives the
            // order m_FirstIndex relies on. Symbols fit sixteen bits because a model has at most
            // 16383 of them.
            for (uint32_t length = 1; length <= kCrunchMaxCodeLength; ++length)
                for (uint32_t symbol = 0; symbol < m_SymbolCount; ++symbol)
                    if (lengths[symbol] == length)
                        m_Sorted.push_back(uint16_t(symbol));
            return true;
        }

        uint32_t SymbolCount() const { return m_SymbolCount; }

        // Symbol 0 for an empty code or bits that name no code.
        uint32_t Decode(CrunchBitReader& reader) const
        {
            // No bits are consumed for an empty code, so the reader stays in place.
            if (m_Sorted.empty())
                return 0;
            uint32_t code = 0;
            // Adds one bit at a time until the code falls within the codes of its length. With
            // lengths {2, 1, 2} and bits 1, 1: code 1 is not below the single code of length 1; at
            // length 2, code 3 minus first code 2 is 1, so the result is m_Sorted[1 + 1] = symbol
            // 2.
            for (uint32_t length = 1; length <= kCrunchMaxCodeLength; ++length)
            {
                code = (code << 1) | reader.Read(1);
                if (code - m_First[length] < m_Count[length])
                    return m_Sorted[m_FirstIndex[length] + (code - m_First[length])];
            }
            return 0;
        }

    private:
        uint32_t m_SymbolCount = 0;
        uint32_t m_Count[kCrunchMaxCodeLength + 1] = {};
        uint32_t m_First[kCrunchMaxCodeLength + 1] = {};
        uint32_t m_FirstIndex[kCrunchMaxCodeLength + 1] = {};
        std::vector<uint16_t> m_Sorted;
    };

    // A serialised model: symbol count, the code-length code, then the run-coded code lengths.
    bool CrunchReadModel(CrunchBitReader& reader, CrunchPrefixCode& model)
    {
        const uint32_t symbolCount = reader.Read(14);
        // An empty model ends after its 14-bit count, with no length table to read.
        if (symbolCount == 0)
            return model.Build({});
        const uint32_t lengthCodeCount = reader.Read(5);
        if (lengthCodeCount < 1 || lengthCodeCount > 21)
            return false;
        // The order in which the three-bit lengths are sent. Symbols beyond lengthCodeCount keep
        // length 0: a count of 4 sets those of 17 to 20 and no others.
        static const uint8_t kOrder[21] = {17, 18, 19, 20, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15, 16};
        std::vector<uint8_t> lengthCodeLengths(21, 0);
        for (uint32_t i = 0; i < lengthCodeCount; ++i)
            lengthCodeLengths[kOrder[i]] = uint8_t(reader.Read(3));
        CrunchPrefixCode lengthCode;
        if (!lengthCode.Build(lengthCodeLengths))
            return false;
        std::vector<uint8_t> lengths;
        lengths.reserve(symbolCount);
        // A pass either adds at least one length or fails, so the loop ends even when the reader
        // has run out and returns zeros.
        while (lengths.size() < symbolCount)
        {
            const uint32_t symbol = lengthCode.Decode(reader);
            const uint32_t left = symbolCount - uint32_t(lengths.size());
            if (symbol <= 16)
                lengths.push_back(uint8_t(symbol));
            else if (symbol == 17 || symbol == 18)
            {
                // Runs of unused symbols: 17 stands for 3 to 10 zeros, 18 for 11 to 138. A run
                // longer than the symbols left is an error and is not shortened.
                const uint32_t run = symbol == 17 ? 3 + reader.Read(3) : 11 + reader.Read(7);
                if (run > left)
                    return false;
                lengths.insert(lengths.end(), run, 0);
            }
            else if (symbol == 19 || symbol == 20)
            {
                // Repeats copy the previous length, 3 to 6 times for 19 and 7 to 70 times for 20.
                // There must be a previous length and it must not be 0, because zeros have their
                // own run symbols.
                if (lengths.empty() || lengths.back() == 0)
                    return false;
                const uint32_t run = symbol == 19 ? 3 + reader.Read(2) : 7 + reader.Read(6);
                if (run > left)
                    return false;
                lengths.insert(lengths.end(), run, lengths.back());
            }
            else
                return false;
        }
        return model.Build(lengths);
    }

    // Indexes crnd_decoder::models. This is not the order in the file: CrunchOpen reads the colour
    // selector model before the alpha delta model.
    enum CrunchModel
    {
        kCrunchReferenceModel,
        kCrunchColorDeltaModel,
        kCrunchAlphaDeltaModel,
        kCrunchColorSelectorModel,
        kCrunchAlphaSelectorModel,
        kCrunchModelCount
    };

    // Decides the layout of the colour palettes as well as the block routine, so the palette
    // decoders and crnd_decode_level must use the same test.
    bool CrunchIsEtc(uint32_t format) { return format == 10 || format == 11 || format == 12; }

    // The per-column state level decoding keeps across rows: the reference for the block below and
    // the endpoint indices of the last block of the column.
    struct CrunchColumn
    {
        uint32_t reference = 0;
        // The endpoints of the block above, for blocks that reuse them. Dxt uses alpha0b for the
        // second alpha block; Etc leaves it alone.
        uint32_t color0 = 0, alpha0 = 0, alpha0b = 0;
        // Used by Etc alone: the endpoints of the second half of the column's last block, which
        // become the above-left source of the next block.
        uint32_t color1 = 0, alpha1 = 0;
    };
}

struct crnd_decoder
{
    uint32_t magic = kCrunchMagic;
    // Borrowed, not copied: levels are decoded straight from this memory, so it must stay valid
    // until the decoder is closed.
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    CrunchHeader header;
    // One reader serves the tables, the palettes and then the levels. Starting a new range
    // discards its previous position.
    CrunchBitReader reader;
    CrunchPrefixCode models[kCrunchModelCount];
    std::vector<uint32_t> colorEndpoints;
    std::vector<uint32_t> colorSelectors;  // DXT: one word an entry; ETC: two
    std::vector<uint16_t> alphaEndpoints;
    std::vector<uint8_t> alphaSelectors;  // DXT: 6 bytes an entry; ETC2 RGBA: 12
    std::vector<CrunchColumn> columns;
};

namespace
{
    // Endpoint palettes go through this check, so an endpoint palette with entries but no coded
    // bytes fails to open.
    bool CrunchStartRange(crnd_decoder& decoder, const CrunchPaletteRange& range)
    {
        if (range.size == 0)
            return false;
        decoder.reader.Start(decoder.data + range.offset, range.size);
        return true;
    }

    bool CrunchDecodeColorEndpoints(crnd_decoder& decoder)
    {
        const CrunchPaletteRange& range = decoder.header.colorEndpoints;
        if (!CrunchStartRange(decoder, range))
            return false;
        CrunchBitReader& reader = decoder.reader;
        decoder.colorEndpoints.resize(range.count);
        if (CrunchIsEtc(decoder.header.format))
        {
            // ETC endpoints are three five-bit colour components and a fourth value for the
            // intensity table, all coded with one model.
            CrunchPrefixCode model;
            if (!CrunchReadModel(reader, model))
                return false;
            uint8_t bytes[4] = {0, 0, 0, 0};
            for (uint32_t& entry : decoder.colorEndpoints)
            {
                // The bytes carry over from entry to entry, so the symbols are differences modulo
                // 32: 30 plus a symbol of 5 gives 35 & 31 = 3. Entries can therefore be decoded in
                // sequence only.
                for (uint8_t& b : bytes)
                    b = uint8_t((b + model.Decode(reader)) & 31);
                entry = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
            }
            return true;
        }
        // Red and blue have five bits and share the first model; green has six and uses the
        // second. The two models alternate over one bit stream, so the order of the six reads
        // below is fixed.
        CrunchPrefixCode a, b;
        if (!CrunchReadModel(reader, a) || !CrunchReadModel(reader, b))
            return false;
        uint32_t r0 = 0, g0 = 0, b0 = 0, r1 = 0, g1 = 0, b1 = 0;
        for (uint32_t& entry : decoder.colorEndpoints)
        {
            r0 = (r0 + a.Decode(reader)) & 31;
            g0 = (g0 + b.Decode(reader)) & 63;
            b0 = (b0 + a.Decode(reader)) & 31;
            r1 = (r1 + a.Decode(reader)) & 31;
            g1 = (g1 + b.Decode(reader)) & 63;
            b1 = (b1 + a.Decode(reader)) & 31;
            // Packs two RGB565 colours with the first in the low half, so that a little-endian
            // write puts it first in the block. A first colour of full red (r0 = 31) contributes
            // 0xF800.
            entry = (b0 | g0 << 5 | r0 << 11) | (b1 | g1 << 5 | r1 << 11) << 16;
        }
        return true;
    }

    bool CrunchDecodeColorSelectors(crnd_decoder& decoder)
    {
        const CrunchPaletteRange& range = decoder.header.colorSelectors;
        CrunchBitReader& reader = decoder.reader;
        if (range.size != 0)
            reader.Start(decoder.data + range.offset, range.size);
        CrunchPrefixCode model;
        if (!CrunchReadModel(reader, model))
            return false;
        const bool etc = CrunchIsEtc(decoder.header.format);
        decoder.colorSelectors.assign(size_t(range.count) * (etc ? 2 : 1), 0);
        // Selectors are coded as XOR differences from the previous entry, so running must survive
        // from one entry to the next.
        uint32_t running = 0;
        for (uint32_t entry = 0; entry < range.count; ++entry)
        {
            // A symbol covers four bits, two texels of two bits each, and eight symbols make up
            // the 16 texels.
            for (uint32_t i = 0; i < 8; ++i)
                running ^= model.Decode(reader) << (4 * i);
            if (!etc)
            {
                // The file numbers texels in order along the line between the endpoints, while DXT
                // puts the endpoints at 0 and 1. The bit operations map all 16 texels at once: 0,
                // 1, 2, 3 become 0, 2, 3, 1.
                decoder.colorSelectors[entry] = ((running >> 1) & 0x55555555u) | ((running ^ (running << 1)) & 0xAAAAAAAAu);
                continue;
            }
            // Maps the file's order, from darkest to brightest, to ETC's modifier indices, where 3
            // is the large negative step and 1 the large positive one.
            static const uint32_t kEtcIndex[4] = {3, 2, 0, 1};
            uint32_t transposed = 0, standard = 0;
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x)
                {
                    const uint32_t index = kEtcIndex[(running >> (8 * y + 2 * x)) & 3];
                    // ETC numbers texels by column and stores the words big-endian. Adding 8
                    // modulo 16 swaps the two bytes of each half, so a later little-endian write
                    // gives the right order: texel (0, 0) lands in bit 8, which is bit 0 of the
                    // second byte.
                    const uint32_t p0 = (4 * y + x + 8) & 15, p1 = (4 * x + y + 8) & 15;
                    transposed |= ((index >> 1) << p0) | ((index & 1) << (16 + p0));
                    standard |= ((index >> 1) << p1) | ((index & 1) << (16 + p1));
                }
            // Both orientations are kept because the block, not the palette, chooses the flip. Etc
            // adds its flip bit to the index: 0 takes the transposed word, 1 the standard one.
            decoder.colorSelectors[2 * size_t(entry)] = transposed;
            decoder.colorSelectors[2 * size_t(entry) + 1] = standard;
        }
        return true;
    }

    bool CrunchDecodeAlphaEndpoints(crnd_decoder& decoder)
    {
        const CrunchPaletteRange& range = decoder.header.alphaEndpoints;
        if (!CrunchStartRange(decoder, range))
            return false;
        CrunchPrefixCode model;
        if (!CrunchReadModel(decoder.reader, model))
            return false;
        decoder.alphaEndpoints.resize(range.count);
        uint32_t low = 0, high = 0;
        for (uint16_t& entry : decoder.alphaEndpoints)
        {
            // Differences modulo 256, low endpoint first: 250 plus a symbol of 10 gives 4. Both
            // endpoints use the same model.
            low = (low + model.Decode(decoder.reader)) & 255;
            high = (high + model.Decode(decoder.reader)) & 255;
            entry = uint16_t(low | high << 8);
        }
        return true;
    }

    // Writes byte by byte, so the block layout does not depend on the processor's byte order.
    void CrunchPutLE(uint8_t* out, uint64_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out[i] = uint8_t(value >> (8 * i));
    }

    // The ETC2 alpha block keeps its 48 index bits with the highest byte first, unlike the DXT
    // one.
    void CrunchPutBE48(uint8_t* out, uint64_t value)
    {
        for (int i = 0; i < 6; ++i)
            out[i] = uint8_t(value >> (40 - 8 * i));
    }

    bool CrunchDecodeAlphaSelectors(crnd_decoder& decoder)
    {
        const CrunchPaletteRange& range = decoder.header.alphaSelectors;
        CrunchBitReader& reader = decoder.reader;
        if (range.size != 0)
            reader.Start(decoder.data + range.offset, range.size);
        CrunchPrefixCode model;
        if (!CrunchReadModel(reader, model))
            return false;
        if (decoder.header.format == 12)
        {
            // An entry takes 12 bytes: six for the transposed orientation and six for the standard
            // one, again chosen by the block's flip bit.
            decoder.alphaSelectors.assign(size_t(range.count) * 12, 0);
            uint32_t running[8] = {};
            for (uint32_t entry = 0; entry < range.count; ++entry)
            {
                uint64_t transposed = 0, standard = 0;
                for (uint32_t pair = 0; pair < 8; ++pair)
                {
                    // A symbol changes two neighbouring three-bit texels, so eight running values
                    // cover the 16 texels of a block.
                    running[pair] = (running[pair] ^ model.Decode(reader)) & 63;
                    for (uint32_t half = 0; half < 2; ++half)
                    {
                        const uint32_t texel = 2 * pair + half;
                        const uint32_t v = (running[pair] >> (3 * half)) & 7;
                        // Turns the order from lowest to highest into ETC2 alpha indices, in which
                        // 3 is the most negative modifier: 0, 1, 2, 3 become 3, 2, 1, 0 and 4 to 7
                        // stay.
                        const uint64_t index = v < 4 ? 3 - v : v;
                        const uint32_t x = texel & 3, y = texel >> 2;
                        // Texel 0 takes the top three bits, 45 to 47. The standard layout numbers
                        // texels by column; the transposed one swaps x and y.
                        transposed |= index << (45 - 3 * (4 * y + x));
                        standard |= index << (45 - 3 * (4 * x + y));
                    }
                }
                CrunchPutBE48(&decoder.alphaSelectors[12 * size_t(entry)], transposed);
                CrunchPutBE48(&decoder.alphaSelectors[12 * size_t(entry) + 6], standard);
            }
            return true;
        }
        decoder.alphaSelectors.assign(size_t(range.count) * 6, 0);
        // DXT5 puts the two endpoints at codes 0 and 1 and the steps between them at 2 to 7, so
        // the last value in line order, 7, becomes code 1.
        static const uint64_t kDxt5Index[8] = {0, 2, 3, 4, 5, 6, 7, 1};
        uint32_t running[2] = {0, 0};
        for (uint32_t entry = 0; entry < range.count; ++entry)
        {
            uint64_t bits = 0;
            for (uint32_t half = 0; half < 2; ++half)
            {
                // Four six-bit differences update the 24 bits that describe eight texels, and two
                // such halves fill the 48 index bits of a block.
                for (uint32_t i = 0; i < 4; ++i)
                    running[half] = (running[half] ^ (model.Decode(reader) << (6 * i))) & 0xFFFFFFu;
                for (uint32_t t = 0; t < 8; ++t)
                    bits |= kDxt5Index[(running[half] >> (3 * t)) & 7] << (3 * (8 * half + t));
            }
            CrunchPutLE(&decoder.alphaSelectors[6 * size_t(entry)], bits, 6);
        }
        return true;
    }

    // Reads the models from the tables first and the palettes afterwards, because a palette
    // restarts the shared reader at its own range. An endpoint count of 0 means that the file has
    // no colour or no alpha part; one of them must exist.
    bool CrunchOpen(crnd_decoder& decoder)
    {
        const CrunchHeader& header = decoder.header;
        if (header.tablesSize == 0)
            return false;
        const bool color = header.colorEndpoints.count != 0, alpha = header.alphaEndpoints.count != 0;
        if (!color && !alpha)
            return false;
        decoder.reader.Start(decoder.data + header.tablesOffset, header.tablesSize);
        if (!CrunchReadModel(decoder.reader, decoder.models[kCrunchReferenceModel]))
            return false;
        // The delta model precedes the selector model in the stream, for colour here and for alpha
        // below, so these reads cannot be reordered.
        if (color && (!CrunchReadModel(decoder.reader, decoder.models[kCrunchColorDeltaModel]) ||
                      !CrunchReadModel(decoder.reader, decoder.models[kCrunchColorSelectorModel])))
            return false;
        if (alpha && (!CrunchReadModel(decoder.reader, decoder.models[kCrunchAlphaDeltaModel]) ||
                      !CrunchReadModel(decoder.reader, decoder.models[kCrunchAlphaSelectorModel])))
            return false;
        if (color && (!CrunchDecodeColorEndpoints(decoder) || !CrunchDecodeColorSelectors(decoder)))
            return false;
        if (alpha && (!CrunchDecodeAlphaEndpoints(decoder) || !CrunchDecodeAlphaSelectors(decoder)))
            return false;
        return true;
    }

    // One level's block routines. Every palette index a block takes is checked, so a file whose
    // deltas or selector symbols point past a palette fails instead of reading outside it.
    struct CrunchLevelDecoder
    {
        crnd_decoder& decoder;
        uint8_t** faces;
        // Bytes from one row of blocks to the next, which may exceed the bytes the blocks take.
        uint32_t pitch;
        uint32_t blocksX, blocksY;
        // Once set it stays set. The block loops test it after taking a block's symbols and before
        // any palette lookup.
        bool failed = false;

        uint32_t Symbol(CrunchModel model) { return decoder.models[model].Decode(decoder.reader); }

        // The delta moves the index forward around the palette, wrapping once: with 10 entries,
        // index 8 and delta 5 give 13 - 10 = 3. A delta of 15 gives 13, still outside, and marks
        // the level as failed. The returned index may then be out of range and must not be used.
        uint32_t Step(uint32_t index, CrunchModel model, uint32_t count)
        {
            uint32_t next = index + Symbol(model);
            if (next >= count)
                next -= count;
            if (next >= count)
                failed = true;
            return next;
        }

        // Selectors are coded as plain palette indices, so there is no wrap here and a value past
        // the end fails at once.
        uint32_t Pick(CrunchModel model, uint32_t count)
        {
            const uint32_t index = Symbol(model);
            if (index >= count)
                failed = true;
            return index;
        }

        uint8_t* Block(uint32_t face, uint32_t k, uint32_t j, uint32_t bytes) const
        {
            // Widening before the multiplication keeps the offset from overflowing 32 bits on
            // large levels.
            return faces[face] + size_t(j) * pitch + size_t(k) * bytes;
        }

        bool Dxt()
        {
            const uint32_t format = decoder.header.format;
            // Format 0 has colour alone and formats 2 to 6 have colour and alpha. Formats 7 and 8
            // hold two alpha blocks, and 9 a single one.
            const bool hasColor = format == 0 || (format >= 2 && format <= 6);
            const bool hasAlpha = format != 0;
            const bool twoAlpha = format == 7 || format == 8;
            const uint32_t bytes = format == 0 || format == 9 ? 8 : 16;
            const uint32_t colorCount = uint32_t(decoder.colorEndpoints.size()), alphaCount = uint32_t(decoder.alphaEndpoints.size());
            const uint32_t colorSelectorCount = uint32_t(decoder.colorSelectors.size()), alphaSelectorCount = uint32_t(decoder.alphaSelectors.size() / 6);
            // Step wraps by the palette's size, so a palette that the format needs must not be
            // empty.
            if ((hasColor && colorCount == 0) || (hasAlpha && alphaCount == 0))
                return false;
            // Blocks are coded in groups of 2 x 2, so a level of 5 x 3 blocks is walked as 6 x 4.
            // The padding blocks consume symbols but are not written.
            const uint32_t evenX = (blocksX + 1) & ~1u, evenY = (blocksY + 1) & ~1u;
            // The indices run on over rows and faces, so blocks must be decoded in file order and
            // no face can be skipped.
            uint32_t color = 0, alpha = 0, alphaB = 0, group = 0;
            for (uint32_t face = 0; face < decoder.header.faces; ++face)
                for (uint32_t j = 0; j < evenY; ++j)
                    for (uint32_t k = 0; k < evenX; ++k)
                    {
                        CrunchColumn& column = decoder.columns[k];
                        uint32_t reference;
                        if ((j & 1) == 0)
                        {
                            if ((k & 1) == 0)
                            {
                                // One symbol describes the whole group in two-bit fields: this
                                // block, the one below, the one to the right and the one below
                                // that. The value 0x1B gives 3, 2, 1 and 0 in that order.
                                group = Symbol(kCrunchReferenceModel);
                                reference = group & 3;
                                column.reference = (group >> 2) & 3;
                                decoder.columns[k + 1].reference = (group >> 6) & 3;
                            }
                            else
                                reference = (group >> 4) & 3;
                        }
                        else
                            reference = column.reference;
                        // 0 takes new endpoints by delta, 1 keeps those of the block just decoded,
                        // and 2 or 3 copy those of the block above.
                        if (reference == 0)
                        {
                            if (hasColor)
                                color = Step(color, kCrunchColorDeltaModel, colorCount);
                            if (hasAlpha)
                                alpha = Step(alpha, kCrunchAlphaDeltaModel, alphaCount);
                            if (twoAlpha)
                                alphaB = Step(alphaB, kCrunchAlphaDeltaModel, alphaCount);
                        }
                        if (reference <= 1)
                        {
                            // The column remembers the endpoints for the row below. In the other
                            // case the copied ones become current, so the next block continues
                            // from them.
                            column.color0 = color;
                            column.alpha0 = alpha;
                            column.alpha0b = alphaB;
                        }
                        else
                        {
                            color = column.color0;
                            alpha = column.alpha0;
                            alphaB = column.alpha0b;
                        }
                        const uint32_t colorSelector = hasColor ? Pick(kCrunchColorSelectorModel, colorSelectorCount) : 0;
                        const uint32_t alphaSelector = hasAlpha ? Pick(kCrunchAlphaSelectorModel, alphaSelectorCount) : 0;
                        const uint32_t alphaSelectorB = twoAlpha ? Pick(kCrunchAlphaSelectorModel, alphaSelectorCount) : 0;
                        if (failed)
                            return false;
                        // The test comes after all symbols of the block have been read; leaving
                        // earlier would put the reader out of step for the rest of the level.
                        if (k >= blocksX || j >= blocksY)
                            continue;
                        uint8_t* out = Block(face, k, j, bytes);
                        if (hasAlpha)
                        {
                            // An alpha block is two endpoint bytes followed by six index bytes. It
                            // comes before the colour block, as DXT5 requires.
                            CrunchPutLE(out, decoder.alphaEndpoints[alpha], 2);
                            memcpy(out + 2, &decoder.alphaSelectors[6 * size_t(alphaSelector)], 6);
                            out += 8;
                        }
                        if (twoAlpha)
                        {
                            CrunchPutLE(out, decoder.alphaEndpoints[alphaB], 2);
                            memcpy(out + 2, &decoder.alphaSelectors[6 * size_t(alphaSelectorB)], 6);
                        }
                        if (hasColor)
                        {
                            CrunchPutLE(out, decoder.colorEndpoints[color], 4);
                            CrunchPutLE(out + 4, decoder.colorSelectors[colorSelector], 4);
                        }
                    }
            return true;
        }

        // Blocks have two halves with an endpoint each, and the second is coded relative to the
        // first. Blocks are also walked over an even width and height here, but an upper block has
        // a symbol of its own that describes it and the block below.
        bool Etc()
        {
            const bool withAlpha = decoder.header.format == 12;
            const uint32_t bytes = withAlpha ? 16 : 8;
            const uint32_t colorCount = uint32_t(decoder.colorEndpoints.size()), alphaCount = uint32_t(decoder.alphaEndpoints.size());
            const uint32_t colorSelectorCount = uint32_t(decoder.colorSelectors.size() / 2), alphaSelectorCount = uint32_t(decoder.alphaSelectors.size() / 12);
            if (colorCount == 0 || (withAlpha && alphaCount == 0))
                return false;
            const uint32_t evenX = (blocksX + 1) & ~1u, evenY = (blocksY + 1) & ~1u;
            uint32_t color = 0, alpha = 0, aboveLeftColor = 0, aboveLeftAlpha = 0;
            for (uint32_t face = 0; face < decoder.header.faces; ++face)
                for (uint32_t j = 0; j < evenY; ++j)
                    for (uint32_t k = 0; k < evenX; ++k)
                    {
                        CrunchColumn& column = decoder.columns[k];
                        uint32_t h;
                        if ((j & 1) == 0)
                        {
                            const uint32_t symbol = Symbol(kCrunchReferenceModel);
                            // Collects four bits for this block and four for the one below. Symbol
                            // 0x4A gives h = 2 (endpoints from above, both halves equal) and 6 for
                            // the block below (endpoints from above, second half by delta).
                            h = (symbol & 3) | (((symbol >> 4) & 3) << 2);
                            column.reference = ((symbol >> 2) & 3) | (((symbol >> 6) & 3) << 2);
                        }
                        else
                            h = column.reference;
                        switch (h & 3)
                        {
                            case 0:
                                color = Step(color, kCrunchColorDeltaModel, colorCount);
                                if (withAlpha)
                                    alpha = Step(alpha, kCrunchAlphaDeltaModel, alphaCount);
                                break;
                            // The column still holds the block above at this point, because it is
                            // overwritten after the switch.
                            case 2:
                                color = column.color0;
                                alpha = column.alpha0;
                                break;
                            // Takes the second half's endpoints of the block above and to the
                            // left, saved while the previous block was decoded.
                            case 3:
                                color = aboveLeftColor;
                                alpha = aboveLeftAlpha;
                                break;
                            // A value of 1 leaves the current indices alone and so repeats the
                            // first endpoints of the block to the left.
                            default: break;
                        }
                        column.color0 = color;
                        column.alpha0 = alpha;
                        const uint32_t selector = Pick(kCrunchColorSelectorModel, colorSelectorCount);
                        const uint32_t alphaSelector = withAlpha ? Pick(kCrunchAlphaSelectorModel, alphaSelectorCount) : 0;
                        // The step starts from the first half's index but does not change color,
                        // so the next block continues from the first half.
                        const uint32_t second = ((h >> 2) & 3) != 0 ? Step(color, kCrunchColorDeltaModel, colorCount) : color;
                        // The old values must be saved before the column is overwritten, since for
                        // the next block they are the ones above and to the left.
                        aboveLeftColor = column.color1;
                        aboveLeftAlpha = column.alpha1;
                        column.color1 = second;
                        column.alpha1 = alpha;
                        if (failed)
                            return false;
                        if (k >= blocksX || j >= blocksY)
                            continue;
                        uint8_t* out = Block(face, k, j, bytes);
                        // Bit 3 is inverted: clear means flip 1, halves one above the other; set
                        // means flip 0, halves side by side with the transposed selectors.
                        const uint32_t flip = 1 - ((h >> 3) & 1);
                        if (withAlpha)
                        {
                            CrunchPutLE(out, decoder.alphaEndpoints[alpha], 2);
                            memcpy(out + 2, &decoder.alphaSelectors[12 * size_t(alphaSelector) + (flip ? 6 : 0)], 6);
                            out += 8;
                        }
                        const uint32_t e1 = decoder.colorEndpoints[color], e2 = decoder.colorEndpoints[second];
                        // The differential mode stores the second colour as three-bit differences,
                        // so all three components must differ by -4 to 3. Otherwise the block
                        // falls back to two independent colours.
                        bool differential = true;
                        for (int c = 0; c < 3; ++c)
                        {
                            const int d = int((e2 >> (8 * c)) & 255) - int((e1 >> (8 * c)) & 255);
                            if (d < -4 || d > 3)
                                differential = false;
                        }
                        for (int c = 0; c < 3; ++c)
                        {
                            const uint32_t a = (e1 >> (8 * c)) & 255, b = (e2 >> (8 * c)) & 255;
                            // In differential mode, 10 and 8 give 0x50 | 6 = 0x56. In the other
                            // mode, 10 and 20 are cut to four bits and give 0x5A, which loses the
                            // lowest bit of both.
                            out[c] = differential ? uint8_t((a << 3) | ((b - a) & 7)) : uint8_t(((a << 3) & 0xF0) | (b >> 1));
                        }
                        // Bit 0 is the flip and bit 1 the differential flag; the second half's
                        // intensity table starts at bit 2 and the first half's at bit 5.
                        out[3] = uint8_t(flip | uint32_t(differential) << 1 | (e1 >> 24) << 5 | (e2 >> 24) << 2);
                        CrunchPutLE(out + 4, decoder.colorSelectors[2 * size_t(selector) + flip], 4);
                    }
            return true;
        }
    };
}

uint32_t CrunchBytesPerBlock(uint32_t crunchFormat)
{
    return crunchFormat == 0 || crunchFormat == 9 || crunchFormat == 10 || crunchFormat == 11 ? 8 : 16;
}

// Needs just the header, so it can succeed for a file that crnd_open refuses because of its tables
// or palettes. The caller must have set struct_size to 40, and info is left untouched on failure.
bool crnd_get_info(const void* data, uint32_t size, crnd_info* info)
{
    if (data == nullptr || size <= 73 || info == nullptr || info->struct_size != 40)
        return false;
    CrunchHeader header;
    if (!CrunchParseHeader(static_cast<const uint8_t*>(data), size, header))
        return false;
    info->width = header.width;
    info->height = header.height;
    info->levels = header.levels;
    info->faces = header.faces;
    info->bytes_per_block = CrunchBytesPerBlock(header.format);
    info->userdata0 = header.userdata0;
    info->userdata1 = header.userdata1;
    info->format = header.format;
    return true;
}

// Decodes all models and palettes up front, so damage there shows here, before any level is asked
// for. A decoder that is returned must be given to crnd_close.
crnd_decoder* crnd_open(const void* data, uint32_t size)
{
    if (data == nullptr || size <= 61)
        return nullptr;
    crnd_decoder* decoder = new crnd_decoder;
    decoder->data = static_cast<const uint8_t*>(data);
    decoder->size = size;
    if (!CrunchParseHeader(decoder->data, size, decoder->header) || !CrunchOpen(*decoder))
    {
        delete decoder;
        return nullptr;
    }
    return decoder;
}

// destinationSize is the room behind each face pointer, not the total. A failure in the middle of
// a level leaves the blocks already written in place.
bool crnd_decode_level(crnd_decoder* decoder, void** faces, uint32_t destinationSize, uint32_t rowPitch, uint32_t level)
{
    if (decoder == nullptr || decoder->magic != kCrunchMagic || faces == nullptr || destinationSize <= 7 || level > 15)
        return false;
    const CrunchHeader& header = decoder->header;
    // The level table has an entry for each of the header's levels only.
    if (level >= header.levels)
        return false;
    for (uint32_t face = 0; face < header.faces; ++face)
        if (faces[face] == nullptr)
            return false;
    // The table holds where a level starts; it ends where the next one starts, and the last one at
    // the end of the buffer.
    const uint32_t begin = CrunchReadBE(decoder->data + kCrunchLevelTableOffset + 4 * level, 4);
    const uint32_t end = level + 1 < header.levels ? CrunchReadBE(decoder->data + kCrunchLevelTableOffset + 4 * (level + 1), 4) : decoder->size;
    // Sizes are halved with a minimum of 1 and then rounded up to whole blocks: a width of 20 at
    // level 2 is 5 texels, so 2 blocks.
    const uint32_t blocksX = (std::max(1u, header.width >> level) + 3) / 4, blocksY = (std::max(1u, header.height >> level) + 3) / 4;
    const uint32_t bytes = CrunchBytesPerBlock(header.format);
    const uint32_t minimalPitch = blocksX * bytes;
    // A pitch of 0 asks for tightly packed rows; any other must be a multiple of 4 and hold a full
    // row.
    if (rowPitch == 0)
        rowPitch = minimalPitch;
    else if ((rowPitch & 3) != 0 || rowPitch < minimalPitch)
        return false;
    if (uint64_t(destinationSize) < uint64_t(rowPitch) * blocksY)
        return false;
    if (begin >= end || end > decoder->size)
        return false;
    const uint32_t format = header.format;
    if (format == 1 || format > 12)
        return false;
    const bool etc = CrunchIsEtc(format);
    // Each level starts from fresh column state: what a level left behind (a failed level's endpoint
    // indices among it) is never read by the next.
    decoder->columns.assign(size_t((blocksX + 1) & ~1u) + 1, CrunchColumn());
    decoder->reader.Start(decoder->data + begin, end - begin);
    CrunchLevelDecoder routine{*decoder, reinterpret_cast<uint8_t**>(faces), rowPitch, blocksX, blocksY};
    return etc ? routine.Etc() : routine.Dxt();
}

bool crnd_close(crnd_decoder* decoder)
{
    // A null decoder yields false and no error, so callers can close one that failed to open.
    if (decoder == nullptr || decoder->magic != kCrunchMagic)
        return false;
    decoder->magic = 0;
    delete decoder;
    return true;
}

// size and format are both input and output. size changes on success alone, but format may already
// be replaced when a later check fails. The result belongs to the caller and must be freed with
// the same label.
uint8_t* DecrunchTexture(const uint8_t* data, uint64_t& size, int32_t& format, int32_t mipCount, int32_t width, int32_t height, int32_t imageCount,
                         MemLabelId label, const char* source)
{
    const uint32_t fileSize = uint32_t(std::min<uint64_t>(size, 0xFFFFFFFFu));
    // The result may be null here. It is tested further down, so that a bad header gets its own
    // message first.
    crnd_decoder* decoder = crnd_open(data, fileSize);
    crnd_info info;
    if (!crnd_get_info(data, fileSize, &info))
    {
        ErrorString("Failed getting crunch texture info.");
        (void)crnd_close(decoder);
        return nullptr;
    }
    const int32_t maxSize = GetGraphicsCaps().maxTextureSize;
    // Takes the larger of the file's and the caller's size, with negative arguments counted as 0,
    // so neither can slip under the limits below.
    const uint64_t declaredWidth = std::max<uint64_t>(info.width, uint64_t(std::max(width, 0)));
    const uint64_t declaredHeight = std::max<uint64_t>(info.height, uint64_t(std::max(height, 0)));
    const bool named = source != nullptr && source[0] != '\0';
    const uint64_t declaredFaces = std::max<uint64_t>({info.faces, uint64_t(std::max(imageCount, 0)), 1});
    // 10000 x 10000 texels in one face are 2500 x 2500 = 6250000 blocks, which needs a file of at
    // least 24415 bytes at 256 blocks a byte.
    const uint64_t declaredBlocks = (declaredWidth + 3) / 4 * ((declaredHeight + 3) / 4) * declaredFaces;
    if (declaredBlocks > kCrunchMaxBlocksPerByte * fileSize)
    {
        ErrorStringFormat("The crunched texture data%s%s%s declares %llu x %llu texels in %llu faces, out of proportion to its %u bytes: "
                          "it is not decoded",
                          named ? " of '" : "", named ? source : "", named ? "'" : "", static_cast<unsigned long long>(declaredWidth),
                          static_cast<unsigned long long>(declaredHeight), static_cast<unsigned long long>(declaredFaces), fileSize);
        (void)crnd_close(decoder);
        return nullptr;
    }
    if (declaredWidth > uint64_t(std::max(maxSize, 0)) || declaredHeight > uint64_t(std::max(maxSize, 0)))
    {
        ErrorStringFormat("The crunched texture data%s%s%s declares %llu x %llu texels, more than the device's largest texture size %d: "
                          "it is not decoded",
                          named ? " of '" : "", named ? source : "", named ? "'" : "", static_cast<unsigned long long>(declaredWidth),
                          static_cast<unsigned long long>(declaredHeight), int(maxSize));
        (void)crnd_close(decoder);
        return nullptr;
    }
    if (info.userdata0 != 1)
    {
        ErrorString("The texture could not be loaded because it has been encoded with an older version of Crunch. This can happen when loading "
                    "AssetBundles containing Crunch-compressed textures built with Velto version prior to 2017.3");
        (void)crnd_close(decoder);
        return nullptr;
    }
    // Translates the file's format number into the engine's texture format. A number without a
    // case leaves the caller's format in place.
    switch (info.format)
    {
        case 0: format = 10; break;
        case 1: format = 11; break;
        case 2: format = 12; break;
        case 10: format = 34; break;
        case 12: format = 47; break;
        default: break;
    }
    // Computed after the translation, because the size of the chain depends on the decoded format.
    const uint64_t faceBytes = CalculateFullMipChainSize(width, height, format);
    const uint64_t total = faceBytes * uint64_t(std::max(imageCount, 0));
    // The decoder writes one destination a face of the file: the caller's images must cover them.
    if (decoder == nullptr || total == 0 || imageCount < int32_t(info.faces) || info.faces == 0 || total > 0x7FFF0000u)
    {
        ErrorString("Failed unpacking crunch mip level.");
        (void)crnd_close(decoder);
        return nullptr;
    }
    uint8_t* output = static_cast<uint8_t*>(VELTO_MALLOC_ALIGNED(label, size_t(total), 16));
    // Levels past the file's stay zero rather than uninitialised.
    memset(output, 0, size_t(total));
    const uint32_t pitchBytes = info.format == 0 || info.format == 9 || info.format == 10 || info.format == 11 ? 8
                                : info.format <= 12                                                         ? 16
                                                                                                            : 0;
    // Faces follow one another, each with its whole mip chain, so a level of a face lies at face *
    // faceBytes + levelOffset. For 8 x 8 texels in 8-byte blocks, level 0 takes 32 bytes and level
    // 1 of the second face starts at faceBytes + 32.
    uint64_t levelOffset = 0;
    std::vector<void*> faces(info.faces);
    // A mipCount above the file's level count fails, because crnd_decode_level refuses levels the
    // header does not have.
    for (int32_t level = 0; level < mipCount; ++level)
    {
        for (uint32_t face = 0; face < info.faces; ++face)
            faces[face] = output + face * faceBytes + levelOffset;
        // Uses the width of the current level, which is halved at the end of each pass.
        const uint32_t pitch = uint32_t((width + 3) / 4) * pitchBytes;
        const uint64_t levelBytes = CalculateImageSize(width, height, format);
        // The room left in each face's chain, so a file whose levels outgrow the caller's sizes fails
        // rather than writing past the buffer.
        if (levelOffset + levelBytes > faceBytes ||
            !crnd_decode_level(decoder, faces.data(), uint32_t(faceBytes - levelOffset), pitch, uint32_t(level)))
        {
            // One bad level discards the levels already decoded; a partial texture is not
            // returned.
            VELTO_FREE(label, output);
            ErrorString("Failed unpacking crunch mip level.");
            (void)crnd_close(decoder);
            return nullptr;
        }
        levelOffset += levelBytes;
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
    if (!crnd_close(decoder))
    {
        VELTO_FREE(label, output);
        ErrorString("Failed crunch end.");
        return nullptr;
    }
    size = total;
    return output;
}

// Takes the size, level and face counts from the file itself. The three outputs are written on
// success alone, and the returned memory was allocated with kMemTempAlloc, the label needed to
// free it.
bool DecrunchTextureData(int32_t format, const uint8_t* data, uint64_t size, int32_t* outFormat, uint8_t** outData, uint64_t* outSize)
{
    if (outFormat == nullptr || outData == nullptr || outSize == nullptr)
        return false;
    crnd_info info;
    const bool known = crnd_get_info(data, uint32_t(std::min<uint64_t>(size, 0xFFFFFFFFu)), &info);
    // Works on copies, because DecrunchTexture may change the format before it fails.
    int32_t decodedFormat = format;
    uint64_t decodedSize = size;
    // With an unreadable header zeros are passed on, and DecrunchTexture then reports the error
    // itself.
    uint8_t* decoded = DecrunchTexture(data, decodedSize, decodedFormat, known ? int32_t(info.levels) : 0, known ? int32_t(info.width) : 0,
                                       known ? int32_t(info.height) : 0, known ? int32_t(info.faces) : 0, kMemTempAlloc);
    if (decoded == nullptr)
        return false;
    *outFormat = decodedFormat;
    *outData = decoded;
    *outSize = decodedSize;
    return true;
}
