// The crunched-file writer: every range is written twice over the same symbol walk, once to count
// each model's symbols and once to write them with the codes built from the counts.
#include "Testing/CrunchWriter/CrunchWriter.h"

#include <algorithm>
#include <functional>
#include <queue>

namespace
{
    // Packs values into bytes from the highest bit down. Bits gather in m_Byte until there are
    // eight, so m_Bits is 0 to 7 between calls.
    class CrunchWriterBits
    {
    public:
        // Writes the low count bits of value, highest first, and drops the bits above them. Put(5,
        // 3) and then Put(1, 1) leave 1011 waiting; Finish makes that the byte 0xB0. A count of 0
        // writes nothing.
        void Put(uint32_t value, uint32_t count)
        {
            for (uint32_t i = count; i-- > 0;)
            {
                m_Byte = uint8_t((m_Byte << 1) | ((value >> i) & 1));
                if (++m_Bits == 8)
                {
                    m_Bytes.push_back(m_Byte);
                    m_Byte = 0;
                    m_Bits = 0;
                }
            }
        }

        // Fills the last byte up with zero bits. If nothing was put, the result is empty, which
        // WriteCrunchFile has to handle for level ranges.
        std::vector<uint8_t> Finish()
        {
            if (m_Bits != 0)
                Put(0, 8 - m_Bits);
            return m_Bytes;
        }

    private:
        std::vector<uint8_t> m_Bytes;
        uint8_t m_Byte = 0;
        uint32_t m_Bits = 0;
    };

    // A model's symbols counted, then its canonical code.
    struct CrunchWriterModel
    {
        // Indexed by symbol, as are the two vectors below. After Build an empty counts marks the
        // model that needs no bits; a length of 0 marks a symbol that was not used.
        std::vector<uint32_t> counts;
        std::vector<uint8_t> lengths;
        std::vector<uint32_t> codes;

        void Count(uint32_t symbol)
        {
            if (symbol >= counts.size())
                counts.resize(symbol + 1, 0);
            ++counts[symbol];
        }

        // Turns the counts into Huffman code lengths, then numbers the codes from the lengths
        // alone, so that a reader can rebuild them from what Serialize writes. Counts 5, 2, 1 for
        // symbols 0, 1, 2 give lengths 1, 2, 2 and the codes 0, 10, 11.
        void Build()
        {
            // Only symbol 0 (or nothing) used: the empty model, which decodes every symbol as 0.
            if (counts.size() <= 1)
            {
                counts.clear();
                return;
            }
            const size_t n = counts.size();
            lengths.assign(n, 0);
            using Node = std::pair<uint64_t, int>;
            // Smallest count first. Equal counts are ordered by node number, so the same counts
            // give the same tree on each run.
            std::priority_queue<Node, std::vector<Node>, std::greater<Node>> queue;
            std::vector<int> parent;
            for (size_t s = 0; s < n; ++s)
                if (counts[s] != 0)
                {
                    queue.push({counts[s], int(parent.size())});
                    parent.push_back(-1);
                }
            const size_t leaves = parent.size();
            // A single used symbol has no parent, and its depth of 0 would read as unused, so it
            // gets a one-bit code instead.
            if (leaves == 1)
            {
                for (size_t s = 0; s < n; ++s)
                    if (counts[s] != 0)
                        lengths[s] = 1;
            }
            else
            {
                // Joins the two rarest nodes until one is left. For the counts 5, 2, 1 the nodes 1
                // and 2 join to 3, then 3 and 5 to 8, which puts symbol 0 at depth 1 and the
                // others at depth 2.
                while (queue.size() > 1)
                {
                    const Node a = queue.top();
                    queue.pop();
                    const Node b = queue.top();
                    queue.pop();
                    const int node = int(parent.size());
                    parent.push_back(-1);
                    parent[size_t(a.second)] = node;
                    parent[size_t(b.second)] = node;
                    queue.push({a.first + b.first, node});
                }
                size_t leaf = 0;
                bool tooLong = false;
                for (size_t s = 0; s < n; ++s)
                    if (counts[s] != 0)
                    {
                        uint32_t depth = 0;
                        // Leaves were numbered in symbol order with unused symbols skipped, so
                        // counting them up in the same order finds each symbol's leaf. The steps
                        // up to the root are the code length.
                        for (int at = int(leaf++); parent[size_t(at)] != -1; at = parent[size_t(at)])
                            ++depth;
                        lengths[s] = uint8_t(std::min<uint32_t>(depth, 255));
                        tooLong = tooLong || depth > 16;
                    }
                // Codes may have 16 bits at most. When the tree is deeper, it is given up and used
                // symbols share the smallest length that has room for them: 20 symbols get 5 bits,
                // as 16 is too few and 32 enough.
                if (tooLong)
                {
                    uint8_t flat = 1;
                    while ((size_t(1) << flat) < leaves)
                        ++flat;
                    for (size_t s = 0; s < n; ++s)
                        lengths[s] = counts[s] != 0 ? flat : 0;
                }
            }
            codes.assign(n, 0);
            // Shorter codes come first and, within a length, lower symbols. The shift appends a
            // zero bit when moving to the next length, which keeps a short code from being the
            // start of a longer one.
            uint32_t code = 0;
            for (uint8_t length = 1; length <= 16; ++length)
            {
                for (size_t s = 0; s < n; ++s)
                    if (lengths[s] == length)
                        codes[s] = code++;
                code <<= 1;
            }
        }

        // A symbol that was not counted has length 0 and would vanish from the stream without
        // notice, so the writing walk must give the same symbols as the counting walk.
        void Write(CrunchWriterBits& bits, uint32_t symbol) const
        {
            if (counts.empty())
                return;
            bits.Put(codes[symbol], lengths[symbol]);
        }

        // Symbol count, the code-length code (every length symbol 5 bits long, so symbol s is
        // written as s), then the lengths with runs of zeros and repeats.
        void Serialize(CrunchWriterBits& bits, bool repeatFirst) const
        {
            // The count has 14 bits, so a model can hold up to 16383 symbols. An empty model is
            // these 14 zero bits and nothing else.
            bits.Put(uint32_t(std::max<size_t>(counts.size(), repeatFirst ? 1 : 0)), 14);
            if (counts.empty() && !repeatFirst)
                return;
            bits.Put(21, 5);
            for (int i = 0; i < 21; ++i)
                bits.Put(5, 3);
            // Writes a repeat as the very first length symbol, before there is a length to repeat,
            // and ends the table there.
            if (repeatFirst)
            {
                bits.Put(19, 5);
                bits.Put(0, 2);
                return;
            }
            size_t at = 0;
            while (at < lengths.size())
            {
                const uint8_t length = lengths[at];
                size_t run = 1;
                while (at + run < lengths.size() && lengths[at + run] == length)
                    ++run;
                // Seven bits hold 11 to 138 zeros, three bits 3 to 10. A longer run is split: 200
                // zeros go as 138 and then 62, with 127 and 51 in the extra bits.
                if (length == 0 && run >= 11)
                {
                    run = std::min<size_t>(run, 138);
                    bits.Put(18, 5);
                    bits.Put(uint32_t(run - 11), 7);
                }
                else if (length == 0 && run >= 3)
                {
                    bits.Put(17, 5);
                    bits.Put(uint32_t(run - 3), 3);
                }
                else if (length != 0 && run >= 4)
                {
                    // The first is written as itself, the rest repeat it.
                    bits.Put(length, 5);
                    // Symbol 20 takes 7 to 70 repeats in six bits, symbol 19 takes 3 to 6 in two.
                    // Five equal lengths are the length itself and 19 with 1 (four repeats); the
                    // extra 1 in run counts the length written first.
                    const size_t repeats = std::min<size_t>(run - 1, 70);
                    if (repeats >= 7)
                    {
                        bits.Put(20, 5);
                        bits.Put(uint32_t(repeats - 7), 6);
                    }
                    else
                    {
                        bits.Put(19, 5);
                        bits.Put(uint32_t(repeats - 3), 2);
                    }
                    run = repeats + 1;
                }
                else
                {
                    // Runs too short for a repeat go one length at a time, and the next pass looks
                    // at what is left.
                    run = 1;
                    bits.Put(length, 5);
                }
                at += run;
            }
        }
    };

    using CrunchWriterSink = std::function<void(int model, uint32_t symbol)>;

    // Counts the walk's symbols, builds the models, writes them first (unless the caller wrote them
    // elsewhere) and then the walk itself.
    std::vector<uint8_t> CrunchWriterRange(std::vector<CrunchWriterModel>& models, bool serializeModels,
                                           const std::function<void(const CrunchWriterSink&)>& walk)
    {
        // The walk runs twice and must start from the same state both times, which is why the
        // callers keep their previous values as locals inside it.
        walk([&](int model, uint32_t symbol) { models[size_t(model)].Count(symbol); });
        for (CrunchWriterModel& model : models)
            model.Build();
        CrunchWriterBits bits;
        if (serializeModels)
            for (const CrunchWriterModel& model : models)
                model.Serialize(bits, false);
        walk([&](int model, uint32_t symbol) { models[size_t(model)].Write(bits, symbol); });
        return bits.Finish();
    }

    bool CrunchWriterIsEtc(uint32_t format) { return format == 10 || format == 11 || format == 12; }

    // The step from one value to the next, wrapped around count so that it is not negative: to 3
    // from 30 with count 32 gives (3 + 32 - 30) % 32 = 5. An empty list has count 0 and gives 0
    // instead of dividing by it.
    uint32_t CrunchWriterDelta(uint32_t to, uint32_t from, uint32_t count) { return count == 0 ? 0 : (to + count - from % count) % count; }

    enum
    {
        // These values are the indices into the five level models in WriteCrunchFile.
        kWriterReference,
        kWriterColorDelta,
        kWriterAlphaDelta,
        kWriterColorSelector,
        kWriterAlphaSelector
    };

    // What the block above in the same column left behind, for blocks that take their endpoints
    // from there. color1 and alpha1 are used in the ETC walk, for the block diagonally above.
    struct CrunchWriterColumn
    {
        uint32_t reference = 0, color0 = 0, alpha0 = 0, alpha0b = 0, color1 = 0, alpha1 = 0;
    };

    // Gives the sink the symbols of one level, block by block through faces, rows and columns. The
    // grid sizes are even, so looking one block right or down from an even position stays inside.
    // The level must hold gx * gy blocks per face.
    void CrunchWriterLevel(const CrunchWriterTexture& texture, uint32_t level, std::vector<CrunchWriterColumn>& columns, const CrunchWriterSink& sink)
    {
        const uint32_t gx = CrunchWriterGridWidth(texture.width, level), gy = CrunchWriterGridHeight(texture.height, level);
        const std::vector<CrunchWriterBlock>& blocks = texture.levels[level];
        const uint32_t colorCount = uint32_t(texture.colorEndpoints.size()), alphaCount = uint32_t(texture.alphaEndpoints.size());
        auto at = [&](uint32_t face, uint32_t k, uint32_t j) -> const CrunchWriterBlock& { return blocks[(size_t(face) * gy + j) * gx + k]; };
        const uint32_t format = texture.format;
        // The decoder starts every level from fresh column state.
        columns.assign(size_t(gx) + 1, CrunchWriterColumn());
        if (!CrunchWriterIsEtc(format))
        {
            const bool hasColor = format == 0 || (format >= 2 && format <= 6), hasAlpha = format != 0, twoAlpha = format == 7 || format == 8;
            uint32_t color = 0, alpha = 0, alphaB = 0;
            for (uint32_t face = 0; face < texture.faces; ++face)
                for (uint32_t j = 0; j < gy; ++j)
                    for (uint32_t k = 0; k < gx; ++k)
                    {
                        const CrunchWriterBlock& block = at(face, k, j);
                        // One symbol carries the references of a 2 x 2 group, two bits each: this
                        // block, the one below, the one to the right, the one below that.
                        // References 0, 2, 1, 0 in that order give 2 << 2 | 1 << 4 = 24.
                        if ((j & 1) == 0 && (k & 1) == 0)
                            sink(kWriterReference, block.reference | at(face, k, j + 1).reference << 2 | at(face, k + 1, j).reference << 4 |
                                                       at(face, k + 1, j + 1).reference << 6);
                        CrunchWriterColumn& column = columns[k];
                        // Reference 0 writes new endpoints as steps from the running ones, 1 keeps
                        // the running ones, and higher values take the column's. Outside reference
                        // 0 the block's own endpoint fields are not looked at.
                        if (block.reference == 0)
                        {
                            if (hasColor)
                                sink(kWriterColorDelta, CrunchWriterDelta(block.color, color, colorCount)), color = block.color;
                            if (hasAlpha)
                                sink(kWriterAlphaDelta, CrunchWriterDelta(block.alpha, alpha, alphaCount)), alpha = block.alpha;
                            if (twoAlpha)
                                sink(kWriterAlphaDelta, CrunchWriterDelta(block.alpha2, alphaB, alphaCount)), alphaB = block.alpha2;
                        }
                        if (block.reference <= 1)
                            column.color0 = color, column.alpha0 = alpha, column.alpha0b = alphaB;
                        else
                            color = column.color0, alpha = column.alpha0, alphaB = column.alpha0b;
                        if (hasColor)
                            sink(kWriterColorSelector, block.colorSelector);
                        if (hasAlpha)
                            sink(kWriterAlphaSelector, block.alphaSelector);
                        if (twoAlpha)
                            sink(kWriterAlphaSelector, block.alphaSelector2);
                    }
            return;
        }
        const bool withAlpha = format == 12;
        // The low two bits are the reference, bit 2 says there is a second colour, bit 3 that the
        // block is not flipped. Reference 1, not flipped, with a second colour is 1 + 4 + 8 = 13.
        auto codeOf = [](const CrunchWriterBlock& block) {
            return (block.reference & 3) | (((block.flip ? 0u : 2u) | (block.hasSecondColor ? 1u : 0u)) << 2);
        };
        uint32_t color = 0, alpha = 0, aboveLeftColor = 0, aboveLeftAlpha = 0;
        for (uint32_t face = 0; face < texture.faces; ++face)
            for (uint32_t j = 0; j < gy; ++j)
                for (uint32_t k = 0; k < gx; ++k)
                {
                    const CrunchWriterBlock& block = at(face, k, j);
                    const uint32_t h = codeOf(block);
                    // Here a symbol covers two rows of one column: both references first, then
                    // both pairs of upper bits. Codes 13 and 2 below it give 1 + 8 + 48 = 57.
                    if ((j & 1) == 0)
                    {
                        const uint32_t below = codeOf(at(face, k, j + 1));
                        sink(kWriterReference, (h & 3) | (below & 3) << 2 | (h >> 2) << 4 | (below >> 2) << 6);
                    }
                    CrunchWriterColumn& column = columns[k];
                    // 0 writes new endpoints, 2 takes those of the block above, 3 those of the
                    // block diagonally above to the left, and 1 falls to the default and keeps the
                    // running ones.
                    switch (h & 3)
                    {
                        case 0:
                            sink(kWriterColorDelta, CrunchWriterDelta(block.color, color, colorCount));
                            color = block.color;
                            if (withAlpha)
                                sink(kWriterAlphaDelta, CrunchWriterDelta(block.alpha, alpha, alphaCount)), alpha = block.alpha;
                            break;
                        case 2: color = column.color0, alpha = column.alpha0; break;
                        case 3: color = aboveLeftColor, alpha = aboveLeftAlpha; break;
                        default: break;
                    }
                    column.color0 = color;
                    column.alpha0 = alpha;
                    sink(kWriterColorSelector, block.colorSelector);
                    if (withAlpha)
                        sink(kWriterAlphaSelector, block.alphaSelector);
                    uint32_t second = color;
                    // A block that is not flipped gets this symbol even without a second colour,
                    // as a step of 0; a flipped one without it gets none. The running colour stays
                    // the first one, so the next block's step starts from there.
                    if ((h >> 2) != 0)
                    {
                        second = block.hasSecondColor ? block.secondColor : color;
                        sink(kWriterColorDelta, CrunchWriterDelta(second, color, colorCount));
                    }
                    // Read before the column is overwritten: what it still holds comes from the
                    // row above, which is the diagonal neighbour of the next column.
                    aboveLeftColor = column.color1;
                    aboveLeftAlpha = column.alpha1;
                    column.color1 = second;
                    column.alpha1 = alpha;
                }
    }

    // Overwrites count bytes in place, highest first, so the buffer must already reach that far.
    // Bits above count bytes are cut off: 0x012345 with count 2 leaves 0x23, 0x45.
    void CrunchWriterPutBE(std::vector<uint8_t>& bytes, size_t offset, uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            bytes[offset + size_t(i)] = uint8_t(value >> (8 * (count - 1 - i)));
    }
}

// Pixels to 4 x 4 blocks, rounded up, then up to an even number. A width of 20 is 5 blocks and
// gives 6; at level 3 it is 2 pixels, 1 block, and gives 2, the smallest result.
uint32_t CrunchWriterGridWidth(uint32_t width, uint32_t level) { return (((std::max(1u, width >> level) + 3) / 4) + 1) & ~1u; }
uint32_t CrunchWriterGridHeight(uint32_t height, uint32_t level) { return (((std::max(1u, height >> level) + 3) / 4) + 1) & ~1u; }

// Lays out the header, the level tables, the colour and alpha ranges and then the levels, entering
// offsets as the parts are placed. One set of level models serves all levels, so the symbols of
// every level are counted before the tables are written.
std::vector<uint8_t> WriteCrunchFile(const CrunchWriterTexture& texture)
{
    const uint32_t levelCount = uint32_t(texture.levels.size());
    const uint32_t headerSize = 70 + 4 * std::max(levelCount, 1u);
    std::vector<uint8_t> file(headerSize, 0);
    const bool etc = CrunchWriterIsEtc(texture.format);

    // The level models: counted over every level, in order, with the columns as the decoder keeps them.
    std::vector<CrunchWriterModel> levelModels(5);
    auto walkLevels = [&](uint32_t level, const CrunchWriterSink& sink, std::vector<CrunchWriterColumn>& columns) {
        CrunchWriterLevel(texture, level, columns, sink);
    };
    {
        std::vector<CrunchWriterColumn> columns;
        for (uint32_t level = 0; level < levelCount; ++level)
            walkLevels(level, [&](int model, uint32_t symbol) { levelModels[size_t(model)].Count(symbol); }, columns);
        for (CrunchWriterModel& model : levelModels)
            model.Build();
    }
    // Decided by the lists, while CrunchWriterLevel goes by the format. A format with colour or
    // alpha needs endpoints of that kind, or its level symbols would have no table in the file.
    const bool color = !texture.colorEndpoints.empty(), alpha = !texture.alphaEndpoints.empty();
    CrunchWriterBits tables;
    levelModels[kWriterReference].Serialize(tables, texture.repeatBeforeFirstLength);
    if (color)
        levelModels[kWriterColorDelta].Serialize(tables, false), levelModels[kWriterColorSelector].Serialize(tables, false);
    if (alpha)
        levelModels[kWriterAlphaDelta].Serialize(tables, false), levelModels[kWriterAlphaSelector].Serialize(tables, false);

    // Adds a range at the end and, unless descriptor is 0, enters its offset, size and entry count
    // in 3 + 3 + 2 bytes. The four descriptors at 33, 41, 49 and 57 end at 65, where the table
    // size and offset follow up to 70.
    auto append = [&](const std::vector<uint8_t>& range, uint32_t descriptor, uint32_t count) {
        const uint32_t offset = uint32_t(file.size());
        file.insert(file.end(), range.begin(), range.end());
        if (descriptor != 0)
        {
            CrunchWriterPutBE(file, descriptor, offset, 3);
            CrunchWriterPutBE(file, descriptor + 3, uint32_t(range.size()), 3);
            CrunchWriterPutBE(file, descriptor + 6, count, 2);
        }
        return offset;
    };
    const std::vector<uint8_t> tableBytes = tables.Finish();
    const uint32_t tablesAt = append(tableBytes, 0, 0);
    CrunchWriterPutBE(file, 65, uint32_t(tableBytes.size()), 2);
    CrunchWriterPutBE(file, 67, tablesAt, 3);

    if (color)
    {
        // Outside ETC, green has 6 bits and the other channels 5, so green gets a model of its
        // own.
        std::vector<CrunchWriterModel> models(etc ? 1 : 2);
        append(CrunchWriterRange(models, true,
                                 [&](const CrunchWriterSink& sink) {
                                     uint32_t previous[6] = {};
                                     for (uint32_t entry : texture.colorEndpoints)
                                     {
                                         if (etc)
                                         {
                                             for (int b = 0; b < 4; ++b)
                                             {
                                                 const uint32_t value = (entry >> (8 * b)) & 31;
                                                 sink(0, CrunchWriterDelta(value, previous[b], 32));
                                                 previous[b] = value;
                                             }
                                             continue;
                                         }
                                         // Two 5-6-5 colours per entry, the one in the low half
                                         // first; each component is a step from the same component
                                         // of the entry before.
                                         const uint32_t values[6] = {(entry >> 11) & 31, (entry >> 5) & 63, entry & 31,
                                                                     (entry >> 27) & 31, (entry >> 21) & 63, (entry >> 16) & 31};
                                         for (int i = 0; i < 6; ++i)
                                         {
                                             const bool green = i == 1 || i == 4;
                                             sink(green ? 1 : 0, CrunchWriterDelta(values[i], previous[i], green ? 64 : 32));
                                             previous[i] = values[i];
                                         }
                                     }
                                 }),
               33, uint32_t(texture.colorEndpoints.size()));
        std::vector<CrunchWriterModel> selectorModel(1);
        append(CrunchWriterRange(selectorModel, true,
                                 [&](const CrunchWriterSink& sink) {
                                     // An entry is written as its difference in bits from the one
                                     // before, four bits at a time from the low end. 0x12 after
                                     // 0x10 gives the symbol 2 and then seven zeros.
                                     uint32_t running = 0;
                                     for (uint32_t entry : texture.colorSelectors)
                                     {
                                         for (int i = 0; i < 8; ++i)
                                             sink(0, ((entry ^ running) >> (4 * i)) & 15);
                                         running = entry;
                                     }
                                 }),
               41, uint32_t(texture.colorSelectors.size()));
    }
    if (alpha)
    {
        std::vector<CrunchWriterModel> model(1);
        append(CrunchWriterRange(model, true,
                                 [&](const CrunchWriterSink& sink) {
                                     // The two bytes run as separate chains but share one model.
                                     // 0x10F0 after 0x0FFA gives 246 for the low byte (240 + 256 -
                                     // 250) and 1 for the high one.
                                     uint32_t low = 0, high = 0;
                                     for (uint16_t entry : texture.alphaEndpoints)
                                     {
                                         sink(0, CrunchWriterDelta(entry & 255u, low, 256));
                                         sink(0, CrunchWriterDelta(uint32_t(entry) >> 8, high, 256));
                                         low = entry & 255u;
                                         high = uint32_t(entry) >> 8;
                                     }
                                 }),
               49, uint32_t(texture.alphaEndpoints.size()));
        std::vector<CrunchWriterModel> selectorModel(1);
        append(CrunchWriterRange(selectorModel, true,
                                 [&](const CrunchWriterSink& sink) {
                                     uint64_t running = 0;
                                     for (uint64_t entry : texture.alphaSelectors)
                                     {
                                         // Both forms XOR 6-bit symbols into the 48 linear bits: DXT as two
                                         // 24-bit halves, ETC as eight texel pairs.
                                         entry &= 0xFFFFFFFFFFFFull;
                                         for (int i = 0; i < 8; ++i)
                                             sink(0, uint32_t(((entry ^ running) >> (6 * i)) & 63));
                                         running = entry;
                                     }
                                 }),
               57, uint32_t(texture.alphaSelectors.size()));
    }

    std::vector<CrunchWriterColumn> columns;
    for (uint32_t level = 0; level < levelCount; ++level)
    {
        // A fresh bit writer per level, so a level starts on a byte boundary and its offset is
        // enough to find it. No models precede the symbols, as they are in the shared tables.
        CrunchWriterBits bits;
        walkLevels(level, [&](int model, uint32_t symbol) { levelModels[size_t(model)].Write(bits, symbol); }, columns);
        std::vector<uint8_t> bytes = bits.Finish();
        // A level's range is never empty.
        if (bytes.empty())
            bytes.push_back(0);
        // append has grown the file by the time the offset is entered, which does no harm because
        // the place is given as an index.
        CrunchWriterPutBE(file, 70 + 4 * level, append(bytes, 0, 0), 4);
    }

    file[0] = 0x48;
    file[1] = 0x78;
    CrunchWriterPutBE(file, 2, headerSize, 2);
    // The total size is known only after the last level, so it is entered here.
    CrunchWriterPutBE(file, 6, uint32_t(file.size()), 4);
    CrunchWriterPutBE(file, 12, texture.width, 2);
    CrunchWriterPutBE(file, 14, texture.height, 2);
    file[16] = uint8_t(levelCount);
    file[17] = uint8_t(texture.faces);
    file[18] = uint8_t(texture.format);
    CrunchWriterPutBE(file, 25, texture.userdata0, 4);
    CrunchWriterPutBE(file, 29, texture.userdata1, 4);
    return file;
}
