/*
 * Builds small GI data files in memory as byte vectors and writes them to disk under names made
 * from a hash. The Write functions turn content structures into bytes through the little Put
 * helpers, which append integers low byte first whatever the host's byte order. The Sample
 * functions fill those structures from fixed formulas, so equal arguments give equal files.
 * WriteSampleSystem and WriteSampleProbeSet chain the two and pass the result to WriteFile, while
 * MakeDamagedFile spoils one aspect of a sample and returns the bytes without writing them. Apart
 * from constants there is no shared state.
 */
#include "Testing/GIWriter/GIWriter.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "Runtime/Utilities/GUID.h"

namespace giwriter
{
    // A tag is the part of the file name after the hash and a dot. Three of them hold a dot
    // themselves, so such a file ends in, for example, ".iws.neo".
    const char* const kInputWorkspaceTag = "iws.neo";
    const char* const kVisibilityTag = "vis";
    const char* const kMaterialDataTag = "caw";
    const char* const kSystemCoreTag = "rsc.neo";
    const char* const kRGBXTextureTag = "rgb";
    const char* const kChartIndexMapTag = "ecm";
    const char* const kProbeSetCoreTag = "rpc.neo";
    const char* const kProbeSetPositionsTag = "pos";
}

namespace
{
    using namespace giwriter;

    // Opens the iws, caw, rsc and rpc files, followed by a version word; on disk its bytes are 74
    // 51 10 AD. The vis, ecm and pos files start straight with a length, a size or a count.
    const uint32_t kGIWriterMagic = 0xAD105174u;

    void PutU16(Bytes& out, uint16_t value)
    {
        out.push_back(uint8_t(value));
        out.push_back(uint8_t(value >> 8));
    }
    void PutU32(Bytes& out, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(value >> (8 * i)));
    }
    void PutBytes(Bytes& out, const uint8_t* data, size_t size) { out.insert(out.end(), data, data + size); }
    // Copies the bit pattern rather than converting the value, so 1.0f is stored as 00 00 80 3F.
    void PutFloat(Bytes& out, float value)
    {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        PutU32(out, bits);
    }
    // A block is an 8-byte header (tag, solver, length) and then its bytes. The override changes
    // only the length field; the real bytes still follow in full, which lets a damaged file
    // declare a length that its data does not have.
    void PutBlock(Bytes& out, const Block& block)
    {
        PutU16(out, block.tag);
        PutU16(out, block.solver);
        PutU32(out, uint32_t(block.overrideLength ? block.length : int32_t(block.bytes.size())));
        PutBytes(out, block.bytes.data(), block.bytes.size());
    }
    // The array type accepts only four-character literals, and the terminating zero is not
    // written.
    void PutId(Bytes& out, const char (&id)[5]) { PutBytes(out, reinterpret_cast<const uint8_t*>(id), 4); }
    // Overwrites four bytes in place instead of appending, so offset + 4 must stay within the
    // header.
    void PutWord(uint8_t* header, int offset, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            header[offset + i] = uint8_t(value >> (8 * i));
    }
    Block SampleBlock(uint16_t tag, size_t size)
    {
        Block block;
        block.tag = tag;
        block.bytes = SampleBlockBytes(tag, size);
        return block;
    }
    void SampleIdentifier(uint8_t (&identifier)[16], uint8_t seed)
    {
        for (int i = 0; i < 16; ++i)
            identifier[i] = uint8_t(seed + i);
    }
}

namespace giwriter
{
    // The main block starts at byte 24, after magic, version and the 16-byte identifier. Blocks
    // carry no presence flag: an empty optional block still takes its 8-byte header, which keeps
    // the sequence of blocks fixed.
    Bytes WriteInputWorkspace(const InputWorkspaceContent& content)
    {
        Bytes out;
        PutU32(out, kGIWriterMagic);
        PutU32(out, 17);
        PutBytes(out, content.identifier, 16);
        PutBlock(out, content.main);
        for (const Block& block : content.optional)
            PutBlock(out, block);
        return out;
    }

    Bytes WriteMaterialData(const MaterialDataContent& content)
    {
        Bytes out;
        PutU32(out, kGIWriterMagic);
        PutU32(out, 12);
        PutBytes(out, content.identifier, 16);
        PutBlock(out, content.first);
        PutBlock(out, content.second);
        return out;
    }

    // The 48-byte header follows the two leading words, so a header offset of 16 lies at byte 24
    // of the file and the main block starts at byte 56.
    Bytes WriteSystemCore(const SystemCoreContent& content)
    {
        Bytes out;
        PutU32(out, kGIWriterMagic);
        PutU32(out, 37);
        PutBytes(out, content.header, 48);
        PutBlock(out, content.main);
        for (const Block& block : content.optional)
            PutBlock(out, block);
        return out;
    }

    // Unlike the system core there is no main block: the optional blocks follow the 192-byte
    // header directly, from byte 200.
    Bytes WriteProbeSetCore(const ProbeSetCoreContent& content)
    {
        Bytes out;
        PutU32(out, kGIWriterMagic);
        PutU32(out, 40);
        PutBytes(out, content.header, 192);
        for (const Block& block : content.optional)
            PutBlock(out, block);
        return out;
    }

    Bytes WriteVisibilityData(const Bytes& content)
    {
        Bytes out;
        PutU32(out, uint32_t(content.size()));
        PutBytes(out, content.data(), content.size());
        return out;
    }

    // The chunks are gathered in a separate buffer first because the FORM length stands before
    // them. That length counts the RTEX id but not the 8 bytes of FORM and the length itself: the
    // sample has 4 + 12 + 56 = 72, in a file of 80 bytes. Chunk lengths are little-endian and
    // odd-sized chunks get no padding byte.
    Bytes WriteRGBXTexture(const RGBXContent& content)
    {
        Bytes form;
        PutId(form, "RTEX");
        PutId(form, "VERS");
        PutU32(form, 4);
        PutU32(form, 1);
        for (const Chunk& chunk : content.before)
        {
            PutBytes(form, reinterpret_cast<const uint8_t*>(chunk.id), 4);
            PutU32(form, uint32_t(chunk.content.size()));
            PutBytes(form, chunk.content.data(), chunk.content.size());
        }
        PutId(form, "BODY");
        // The 16 covers the four words written before the texels: width, height and the two
        // extras.
        PutU32(form, uint32_t(16 + content.texels.size()));
        PutU32(form, content.width);
        PutU32(form, content.height);
        PutU32(form, content.extra[0]);
        PutU32(form, content.extra[1]);
        PutBytes(form, content.texels.data(), content.texels.size());

        Bytes out;
        PutId(out, "FORM");
        PutU32(out, uint32_t(form.size()));
        PutBytes(out, form.data(), form.size());
        return out;
    }

    // The number of values is not stored, so it has to equal width × height for the file to be
    // consistent; 3 × 2 takes six values and 32 bytes in total.
    Bytes WriteChartIndexMap(const ChartIndexMapContent& content)
    {
        Bytes out;
        PutU32(out, uint32_t(content.width));
        PutU32(out, uint32_t(content.height));
        for (int32_t value : content.values)
            PutU32(out, uint32_t(value));
        return out;
    }

    // Each position takes 16 bytes after the count. An empty list gives a file of four zero bytes.
    Bytes WriteProbeSetPositions(const PositionsContent& content)
    {
        Bytes out;
        PutU32(out, uint32_t(content.size()));
        for (const std::array<float, 4>& position : content)
            for (float value : position)
                PutFloat(out, value);
        return out;
    }

    // The start depends on the tag and the step is 7, modulo 256: tag 2 gives 62, 69, 76 and so
    // on. Blocks with different sample tags therefore begin differently, which shows up a mix-up
    // of blocks, and the pattern repeats only after 256 bytes.
    Bytes SampleBlockBytes(uint16_t tag, size_t size)
    {
        Bytes bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(tag * 31 + i * 7);
        return bytes;
    }

    InputWorkspaceContent SampleInputWorkspace()
    {
        InputWorkspaceContent content;
        SampleIdentifier(content.identifier, 0x10);
        content.main = SampleBlock(1, 96);
        content.optional[0] = SampleBlock(2, 8);
        content.optional[1] = SampleBlock(3, 0); // an empty block reads as a block without data
        content.optional[2] = SampleBlock(4, 24);
        return content;
    }

    MaterialDataContent SampleMaterialData()
    {
        MaterialDataContent content;
        SampleIdentifier(content.identifier, 0x20);
        content.first = SampleBlock(11, 40);
        content.second = SampleBlock(12, 64);
        return content;
    }

    // The output size sits in the header at offsets 16 and 20.
    SystemCoreContent SampleSystemCore(int32_t outputWidth, int32_t outputHeight)
    {
        SystemCoreContent content;
        PutWord(content.header, 16, uint32_t(outputWidth));
        PutWord(content.header, 20, uint32_t(outputHeight));
        content.main = SampleBlock(21, 128);
        // The two blocks the loader passes over are the large ones.
        content.optional[0] = SampleBlock(22, 9000);
        content.optional[1] = SampleBlock(23, 48);
        content.optional[2] = SampleBlock(24, 5000);
        return content;
    }

    // The probe count goes to header offset 16. The five blocks take tags 31 to 35 and sizes 16 to
    // 80, so no two are alike.
    ProbeSetCoreContent SampleProbeSetCore(int32_t probeCount)
    {
        ProbeSetCoreContent content;
        PutWord(content.header, 16, uint32_t(probeCount));
        for (int i = 0; i < 5; ++i)
            content.optional[i] = SampleBlock(uint16_t(31 + i), size_t(16 * (i + 1)));
        return content;
    }

    Bytes SampleVisibilityData() { return SampleBlockBytes(41, 256); }

    RGBXContent SampleRGBXTexture()
    {
        RGBXContent content;
        content.width = 4;
        content.height = 2;
        content.extra[0] = 7;
        content.extra[1] = 9;
        content.texels = SampleBlockBytes(51, 4 * 2 * 4);
        return content;
    }

    ChartIndexMapContent SampleChartIndexMap()
    {
        ChartIndexMapContent content;
        content.width = 3;
        content.height = 2;
        content.values = {0, 0, 1, 1, 2, 2};
        return content;
    }

    // Probe 2 lands at (2, 1, -2, 1). A count of zero or less gives an empty list.
    PositionsContent SampleProbeSetPositions(int count)
    {
        PositionsContent content;
        for (int i = 0; i < count; ++i)
            content.push_back({float(i), 1.0f, float(-i), 1.0f});
        return content;
    }

    // The first two digits of the hash name a subfolder and are repeated in the file name, as in
    // "ab/ab….vis". The buffer holds 32 hex digits and the terminator. An empty tag adds no dot.
    std::string RelativePath(const Hash128& hash, const std::string& tag)
    {
        char text[33];
        Hash128ToString(hash.bytes, text);
        std::string path = std::string(text, 2) + "/" + text;
        if (!tag.empty())
            path += "." + tag;
        return path;
    }

    bool WriteFile(const std::string& folder, const Hash128& hash, const std::string& tag, const Bytes& bytes)
    {
        const std::string relative = RelativePath(hash, tag);
        // The results of mkdir are ignored because the folders often exist already; if one could
        // not be made, fopen fails and reports it. mkdir makes a single level, so the parent of
        // folder must exist.
        mkdir(folder.c_str(), 0755);
        mkdir((folder + "/" + relative.substr(0, 2)).c_str(), 0755);
        FILE* file = fopen((folder + "/" + relative).c_str(), "wb");
        if (file == nullptr)
            return false;
        const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // fclose comes first so that the file is closed even after a short write. Its result
        // counts too, since buffered bytes may reach the disk only then. A failure can leave a
        // partial file behind.
        return fclose(file) == 0 && written;
    }

    // Stops at the first file that fails and leaves the earlier ones in place. The output size
    // reaches only the core; the sample texture stays 4 × 2 and the chart map 3 × 2 whatever is
    // passed.
    bool WriteSampleSystem(const std::string& folder, const Hash128& hash, int32_t outputWidth, int32_t outputHeight)
    {
        return WriteFile(folder, hash, kInputWorkspaceTag, WriteInputWorkspace(SampleInputWorkspace())) &&
               WriteFile(folder, hash, kVisibilityTag, WriteVisibilityData(SampleVisibilityData())) &&
               WriteFile(folder, hash, kMaterialDataTag, WriteMaterialData(SampleMaterialData())) &&
               WriteFile(folder, hash, kSystemCoreTag, WriteSystemCore(SampleSystemCore(outputWidth, outputHeight))) &&
               WriteFile(folder, hash, kRGBXTextureTag, WriteRGBXTexture(SampleRGBXTexture())) &&
               WriteFile(folder, hash, kChartIndexMapTag, WriteChartIndexMap(SampleChartIndexMap()));
    }

    // Both files get the same count, so the core's header agrees with the list of positions.
    bool WriteSampleProbeSet(const std::string& folder, const Hash128& hash, int probeCount)
    {
        return WriteFile(folder, hash, kProbeSetCoreTag, WriteProbeSetCore(SampleProbeSetCore(probeCount))) &&
               WriteFile(folder, hash, kProbeSetPositionsTag, WriteProbeSetPositions(SampleProbeSetPositions(probeCount)));
    }

    // Starts from sample content in most cases and changes one thing, so that a reader's rejection
    // can be traced to it. The returned tag tells which of the files the bytes stand for.
    DamagedFile MakeDamagedFile(Damage damage)
    {
        switch (damage)
        {
            case kDamageWrongMagic:
            {
                Bytes bytes = WriteInputWorkspace(SampleInputWorkspace());
                bytes[0] ^= 0xFF;
                return {"wrong magic", kInputWorkspaceTag, bytes};
            }
            case kDamageVersion16:
            {
                Bytes bytes = WriteInputWorkspace(SampleInputWorkspace());
                // The version 17 fits in the low byte, so changing byte 4 alone gives 16.
                bytes[4] = 16;
                return {"version 16", kInputWorkspaceTag, bytes};
            }
            case kDamageTruncatedMaterial:
            {
                Bytes bytes = WriteMaterialData(SampleMaterialData());
                // The cut falls in the last block, which still declares 64 bytes but keeps 54.
                bytes.resize(bytes.size() - 10);
                return {"truncated caw", kMaterialDataTag, bytes};
            }
            case kDamageTruncatedVisibility:
            {
                Bytes bytes = WriteVisibilityData(SampleVisibilityData());
                // Of 260 bytes 130 remain: the length still says 256 while 126 follow.
                bytes.resize(bytes.size() / 2);
                return {"truncated vis", kVisibilityTag, bytes};
            }
            case kDamageNegativeBlockLength:
            {
                InputWorkspaceContent content = SampleInputWorkspace();
                content.main.overrideLength = true;
                content.main.length = -1;
                return {"negative block length", kInputWorkspaceTag, WriteInputWorkspace(content)};
            }
            case kDamageHugeBlockLength:
            {
                SystemCoreContent content = SampleSystemCore(64, 64);
                content.main.overrideLength = true;
                // The largest positive int32, though only 128 bytes of the block follow before the
                // next header.
                content.main.length = 0x7FFFFFFF;
                return {"huge block length", kSystemCoreTag, WriteSystemCore(content)};
            }
            case kDamageHugeVisibility:
            {
                Bytes bytes = WriteVisibilityData(SampleVisibilityData());
                // Read low byte first, these four make 0x7FFFFFFF, in front of the unchanged 256
                // bytes.
                bytes[0] = 0xFF;
                bytes[1] = 0xFF;
                bytes[2] = 0xFF;
                bytes[3] = 0x7F;
                return {"huge vis length", kVisibilityTag, bytes};
            }
            case kDamageUnknownRGBXChunk:
            {
                RGBXContent content = SampleRGBXTexture();
                // The extra chunk lands between VERS and BODY with a correct length, and the FORM
                // length includes its 20 bytes. Only its id is unfamiliar, so a reader that skips
                // by length still finds BODY.
                content.before.push_back({{'J', 'U', 'N', 'K'}, SampleBlockBytes(61, 12)});
                return {"unknown rgb chunk", kRGBXTextureTag, WriteRGBXTexture(content)};
            }
            case kDamageChartMapWidth0:
            {
                ChartIndexMapContent content;
                // No values are added, which matches 0 × 5; the size words are then the whole
                // file.
                content.width = 0;
                content.height = 5;
                return {"ecm of width 0", kChartIndexMapTag, WriteChartIndexMap(content)};
            }
            // Both leave the switch for the return below it, so kDamageCount yields the empty
            // positions file as well.
            case kDamagePositionsCount0:
            case kDamageCount:
                break;
        }
        return {"pos of count 0", kProbeSetPositionsTag, WriteProbeSetPositions(PositionsContent())};
    }
}
