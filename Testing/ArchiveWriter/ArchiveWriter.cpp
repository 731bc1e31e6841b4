/*
 * Lays the nodes out as one uncompressed stream, cuts or compresses it, and wraps the result in a
 * big-endian container header with its tables. Build clears the BuildInfo and picks a layout
 * method. That method and its helpers then fill the BuildInfo step by step: first the stream, then
 * block sizes and types, then file positions. Lengths and positions that are known only later go
 * in as zeros and are patched once the bytes they describe exist, so the order of writes decides
 * what such a field says. Building leaves the nodes untouched, so one writer can produce several
 * layouts.
 */
#include "Testing/ArchiveWriter/ArchiveWriter.h"
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include <lz4.h>
#include <lz4hc.h>
#include <lzma.h>

namespace archivewriter
{
    namespace
    {
        // A growing buffer that writes integers most significant byte first: U32(0x01020304)
        // appends 01 02 03 04. Strings carry no length, only a closing zero byte.
        struct Out
        {
            std::vector<uint8_t> bytes;
            void U8(uint8_t v) { bytes.push_back(v); }
            void U16(uint16_t v) { U8((uint8_t)(v >> 8)); U8((uint8_t)v); }
            void U32(uint32_t v) { for (int s = 24; s >= 0; s -= 8) U8((uint8_t)(v >> s)); }
            void U64(uint64_t v) { U32((uint32_t)(v >> 32)); U32((uint32_t)v); }
            void Str(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); U8(0); }
            void Raw(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
            void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
            size_t Size() const { return bytes.size(); }
            // Overwrites four bytes that are already in the buffer and leaves its size alone, so
            // `at` has to be the Size() taken just before the placeholder was appended.
            void PatchU32(size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) bytes[at + i] = (uint8_t)(v >> (24 - 8 * i)); }
            void PatchU64(size_t at, uint64_t v) { PatchU32(at, (uint32_t)(v >> 32)); PatchU32(at + 4, (uint32_t)v); }
        };

        // The preset matters to LZMA only. kStored and numbers outside the enum reach the default
        // case and come back as a plain copy.
        std::vector<uint8_t> Compress(int type, const uint8_t* data, size_t size, int preset)
        {
            switch (type)
            {
                case kLzma: return CompressLzma(data, size, preset);
                case kLz4: return CompressLz4(data, size, false);
                case kLz4HC: return CompressLz4(data, size, true);
                default: return std::vector<uint8_t>(data, data + size);
            }
        }

        // The nodes back to back onto the stream; returns where each one starts.
        std::vector<uint64_t> AppendNodes(const std::vector<Node>& nodes, std::vector<uint8_t>& stream)
        {
            std::vector<uint64_t> offsets;
            for (const Node& n : nodes)
            {
                // Taken before the append. A directory node has no data, so it gets the same
                // offset as the node after it.
                offsets.push_back(stream.size());
                stream.insert(stream.end(), n.data.begin(), n.data.end());
            }
            return offsets;
        }

        // Cuts info.stream into blocks and compresses each with its type from the options,
        // recording every block's uncompressed size and final type in info.
        std::vector<std::vector<uint8_t>> CompressBlocks(const Options& options, BuildInfo& info)
        {
            const std::vector<uint8_t>& stream = info.stream;
            std::vector<std::vector<uint8_t>> stored;
            // A block size of 0 means one block holding the whole stream. With an empty stream the
            // step is 0 too, but the loop below then never runs and no block is made.
            const uint32_t blockSize = options.blockSize ? options.blockSize : (uint32_t)stream.size();
            // Cuts ignore node borders, so a node can span blocks. A stream of 300000 bytes at
            // 131072 per block gives 131072, 131072 and 37856.
            for (size_t pos = 0, b = 0; pos < stream.size(); pos += blockSize, ++b)
            {
                const size_t n = stream.size() - pos < blockSize ? stream.size() - pos : blockSize;
                // The list of types repeats: with { kLzma, kStored }, blocks 0 and 2 are LZMA and
                // blocks 1 and 3 are stored.
                int type = options.blockCompression.empty() ? kStored : options.blockCompression[b % options.blockCompression.size()];
                std::vector<uint8_t> bytes = Compress(type, stream.data() + pos, n, options.lzmaPreset);
                // Only the real compressors are checked. A number outside the enum also leaves the
                // size at n, but it stays in blockTypes and so reaches the container as given.
                if (type >= kLzma && type <= kLz4HC && bytes.size() == n)
                {
                    // Equal sizes would read as stored: keep it stored then.
                    type = kStored;
                    bytes.assign(stream.data() + pos, stream.data() + pos + n);
                }
                stored.push_back(std::move(bytes));
                info.blockUncompressedSizes.push_back((uint32_t)n);
                info.blockTypes.push_back(type);
            }
            return stored;
        }

        // The stored blocks back to back, recording where each one landed.
        void WriteBlocks(Out& out, const std::vector<std::vector<uint8_t>>& stored, BuildInfo& info)
        {
            // Positions are read from the buffer's size, so everything that precedes the blocks in
            // the file has to be in `out` by now.
            info.dataStart = out.Size();
            for (size_t b = 0; b < stored.size(); ++b)
            {
                info.blockFileOffsets.push_back(out.Size());
                info.blockStoredSizes.push_back((uint32_t)stored[b].size());
                out.Raw(stored[b]);
            }
        }
    }

    std::vector<uint8_t> CompressLz4(const uint8_t* data, size_t size, bool highCompression)
    {
        // The bound is LZ4's worst case for this input size, so incompressible data fits as well.
        std::vector<uint8_t> out((size_t)LZ4_compressBound((int)size));
        int n = highCompression
            ? LZ4_compress_HC((const char*)data, (char*)out.data(), (int)size, (int)out.size(), LZ4HC_CLEVEL_DEFAULT)
            : LZ4_compress_default((const char*)data, (char*)out.data(), (int)size, (int)out.size());
        // LZ4 returns 0 or less on failure, which callers see as an empty vector.
        out.resize(n > 0 ? (size_t)n : 0);
        return out;
    }

    std::vector<uint8_t> CompressLzmaAlone(const uint8_t* data, size_t size, int preset)
    {
        lzma_options_lzma options;
        lzma_lzma_preset(&options, (uint32_t)preset);
        // Caps the dictionary at 1 MiB whatever the preset asks for, which bounds the memory
        // needed to encode and decode.
        if (options.dict_size > (1u << 20))
            options.dict_size = 1u << 20;
        lzma_stream stream = LZMA_STREAM_INIT;
        std::vector<uint8_t> out;
        if (lzma_alone_encoder(&stream, &options) != LZMA_OK)
            return out;
        // A first guess, not a limit: the loop doubles the buffer whenever it fills up.
        out.resize(size + size / 2 + 1024);
        stream.next_in = data;
        stream.avail_in = size;
        stream.next_out = out.data();
        stream.avail_out = out.size();
        for (;;)
        {
            // All input is handed over at once, so the action is LZMA_FINISH from the first call
            // and stays so until the stream end is reported.
            lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
            if (ret == LZMA_STREAM_END)
                break;
            if (ret != LZMA_OK)
            {
                out.clear();
                lzma_end(&stream);
                return out;
            }
            if (stream.avail_out == 0)
            {
                // Growing can move the storage, so next_out is set again from the new data
                // pointer, just past the bytes already written.
                size_t used = out.size();
                out.resize(used * 2);
                stream.next_out = out.data() + used;
                stream.avail_out = out.size() - used;
            }
        }
        // total_out counts the output across all growth steps, so this cuts off the unused tail.
        out.resize((size_t)stream.total_out);
        lzma_end(&stream);
        return out;
    }

    std::vector<uint8_t> CompressLzma(const uint8_t* data, size_t size, int preset)
    {
        std::vector<uint8_t> alone = CompressLzmaAlone(data, size, preset);
        // 13 bytes is the header alone, 5 of properties and 8 of length. A shorter result is the
        // empty vector of a failed encode and is passed on as it is.
        if (alone.size() < 13)
            return alone;
        // Keeps bytes 0 to 4 and continues at byte 13, which drops the length; the block tables
        // carry the sizes instead.
        std::vector<uint8_t> out(alone.begin(), alone.begin() + 5);
        out.insert(out.end(), alone.begin() + 13, alone.end());
        return out;
    }

    bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        // Overwritten in place and then cut to length: emptying the file first would free and
        // allocate its blocks again, which tests that rewrite one file thousands of times pay for.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        bool ok = true;
        for (size_t done = 0; ok && done < bytes.size();)
        {
            // pwrite may take fewer bytes than offered, so the loop goes on from `done`. A result
            // of 0 or -1 ends it as a failure.
            const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, (off_t)done);
            ok = n > 0;
            done += ok ? (size_t)n : 0;
        }
        // Removes what is left of a longer old file. For empty input the loop above does nothing
        // and this alone empties the file.
        ok = ok && ftruncate(fd, (off_t)bytes.size()) == 0;
        // close comes first in the condition so that the descriptor is released even when a write
        // has failed.
        return close(fd) == 0 && ok;
    }

    std::vector<uint8_t> MakeTestBytes(size_t size, uint32_t seed)
    {
        static const char* const kWords[] = { "velto ", "archive ", "block ", "node ", "stream ", "level0 ", "asset ", "mesh ",
                                              "texture ", "\x01\x02\x03\x04", "0123456789", "scene " };
        std::vector<uint8_t> out;
        out.reserve(size);
        uint32_t x = seed * 2654435761u + 12345u;
        while (out.size() < size)
        {
            // One xorshift step per round. It uses only 32-bit unsigned arithmetic, so a seed
            // gives the same bytes on every platform.
            x ^= x << 13; x ^= x >> 17; x ^= x << 5;
            if ((x & 7) == 0)
                out.push_back((uint8_t)(x >> 8)); // a little noise
            else
            {
                // The index comes from bits 4 and up, apart from the low three bits that chose
                // between noise and a word.
                const char* w = kWords[(x >> 4) % (sizeof(kWords) / sizeof(kWords[0]))];
                // The last word is cut off at `size`, so the output never runs past the request.
                for (const char* c = w; *c && out.size() < size; ++c)
                    out.push_back((uint8_t)*c);
            }
        }
        out.resize(size);
        return out;
    }

    void ArchiveWriter::AddFile(const std::string& path, std::vector<uint8_t> data, uint32_t flags)
    {
        Node n;
        n.path = path;
        n.data = std::move(data);
        n.flags = flags;
        m_Nodes.push_back(std::move(n));
    }

    void ArchiveWriter::AddDirectory(const std::string& path)
    {
        Node n;
        n.path = path;
        // The data stays empty, so the entry takes up no room in the stream.
        n.flags = kNodeDirectory;
        m_Nodes.push_back(std::move(n));
    }

    std::vector<uint8_t> ArchiveWriter::Build(Layout layout, BuildInfo* info) const
    {
        BuildInfo local;
        BuildInfo& i = info != nullptr ? *info : local;
        // The build steps append to these vectors, so a BuildInfo reused from an earlier build has
        // to start empty.
        i = BuildInfo();
        switch (layout)
        {
            case kLayoutVeltoFS: return BuildCurrent(false, i);
            case kLayoutVeltoWebV6: return BuildCurrent(true, i);
            case kLayoutVeltoWeb: return BuildLegacyStream(true, i);
            case kLayoutVeltoRaw: return BuildLegacyStream(false, i);
            case kLayoutVeltoArchive: return BuildLegacyArchive(i);
        }
        // A value outside the enum gives no bytes, and WriteFile would then write an empty file.
        return std::vector<uint8_t>();
    }

    bool ArchiveWriter::WriteFile(const std::string& path, Layout layout, BuildInfo* info) const
    {
        return WriteBytes(path, Build(layout, info));
    }

    std::vector<uint8_t> ArchiveWriter::BuildCurrent(bool webSignature, BuildInfo& info) const
    {
        // The data stream: the nodes back to back, then cut into blocks.
        std::vector<uint64_t> offsets = AppendNodes(m_Nodes, info.stream);
        std::vector<std::vector<uint8_t>> stored = CompressBlocks(options, info);

        // Blocks info and directory.
        Out blocksInfo;
        blocksInfo.Zeros(16);
        blocksInfo.U32((uint32_t)stored.size());
        for (size_t b = 0; b < stored.size(); ++b)
        {
            // The type recorded by CompressBlocks, not the one asked for in the options, since a
            // block may have fallen back to stored.
            const int type = info.blockTypes[b];
            uint16_t blockFlags = (uint16_t)type;
            // In a block's flags 0x40 marks streamed LZMA; in the header flags below the same bit
            // stands for the directory.
            if (type == kLzma && options.streamedLzma)
                blockFlags |= 0x40;
            blocksInfo.U32(info.blockUncompressedSizes[b]);
            blocksInfo.U32((uint32_t)stored[b].size());
            blocksInfo.U16(blockFlags);
        }
        if (options.withDirectory)
        {
            blocksInfo.U32((uint32_t)m_Nodes.size());
            for (size_t k = 0; k < m_Nodes.size(); ++k)
            {
                blocksInfo.U64(offsets[k]);
                blocksInfo.U64(m_Nodes[k].data.size());
                blocksInfo.U32(m_Nodes[k].flags);
                blocksInfo.Str(m_Nodes[k].path);
            }
        }
        std::vector<uint8_t> infoBytes = Compress(options.blocksInfoCompression, blocksInfo.bytes.data(), blocksInfo.Size(), options.lzmaPreset);

        // The low bits hold the compression type and the high ones the layout: kLz4HC with a
        // directory and the info at the end gives 3 + 0x40 + 0x80 = 0xC3.
        uint32_t flags = (uint32_t)options.blocksInfoCompression;
        if (options.withDirectory)
            flags |= 0x40;
        if (options.blocksInfoAtEnd)
            flags |= 0x80;

        Out out;
        out.Str(webSignature ? "VeltoWeb" : "VeltoFS");
        // The web signature fixes the version at 6 and ignores options.formatVersion.
        out.U32(webSignature ? 6 : options.formatVersion);
        out.Str(options.playerVersion);
        out.Str(options.engineRevision);
        const size_t totalSizeAt = out.Size();
        out.U64(0);
        out.U32((uint32_t)infoBytes.size());
        out.U32((uint32_t)blocksInfo.Size());
        out.U32(flags);
        // With the default strings the "VeltoFS" header is 8 + 4 + 6 + 11 + 8 + 12 = 49 bytes
        // long.
        info.headerLength = out.Size();
        if (!options.blocksInfoAtEnd)
        {
            info.blocksInfoPosition = out.Size();
            out.Raw(infoBytes);
        }
        WriteBlocks(out, stored, info);
        if (options.blocksInfoAtEnd)
        {
            info.blocksInfoPosition = out.Size();
            out.Raw(infoBytes);
        }
        // Patched last so that the total also covers blocks info placed after the data.
        out.PatchU64(totalSizeAt, out.Size());
        return out.bytes;
    }

    std::vector<uint8_t> ArchiveWriter::BuildLegacyStream(bool web, BuildInfo& info) const
    {
        const uint32_t version = options.legacyVersion ? options.legacyVersion : 3;

        // The data: the legacy directory, then the nodes. Node offsets count from the data start.
        Out dir;
        dir.U32((uint32_t)m_Nodes.size());
        // The directory's size is needed before its first entry is written, because node offsets
        // include it. Each entry takes the path, its zero byte and two 32-bit numbers: a single
        // node "level0" gives 4 + 7 + 8 = 19, so its data starts at 19.
        size_t dirSize = 4;
        for (const Node& n : m_Nodes)
            dirSize += n.path.size() + 1 + 8;
        uint64_t offset = dirSize;
        for (const Node& n : m_Nodes)
        {
            dir.Str(n.path);
            dir.U32((uint32_t)offset);
            dir.U32((uint32_t)n.data.size());
            offset += n.data.size();
        }
        std::vector<uint8_t>& stream = info.stream;
        // Unlike in the other layouts, info.stream begins with the directory here, and node flags
        // are not written at all.
        stream = dir.bytes;
        for (const Node& n : m_Nodes)
            stream.insert(stream.end(), n.data.begin(), n.data.end());
        // This layout takes the LZMA form that keeps the eight-byte length, while the block
        // layouts use the one without it.
        std::vector<uint8_t> data = web ? CompressLzmaAlone(stream.data(), stream.size(), options.lzmaPreset) : stream;

        Out out;
        out.Str(web ? "VeltoWeb" : "VeltoRaw");
        out.U32(version);
        out.Str(options.playerVersion);
        out.Str(options.engineRevision);
        if (version >= 4)
        {
            out.Zeros(16);
            out.U32(0); // CRC, never verified
        }
        out.U32(0); // minimum streamed bytes
        const size_t headerSizeAt = out.Size();
        out.U32(0);
        out.U32(1); // levels before streaming
        out.U32(1); // level count
        out.U32((uint32_t)data.size());
        out.U32((uint32_t)stream.size());
        const size_t completeAt = out.Size();
        if (version >= 2)
            out.U32(0);
        if (version >= 3)
            out.U32(0); // file-info header size
        info.headerLength = out.Size();
        // The header size is the position right after the last header field, which is also where
        // the data starts.
        out.PatchU32(headerSizeAt, (uint32_t)out.Size());
        info.dataStart = out.Size();
        info.blockFileOffsets.push_back(out.Size());
        info.blockStoredSizes.push_back((uint32_t)data.size());
        info.blockUncompressedSizes.push_back((uint32_t)stream.size());
        info.blockTypes.push_back(web ? kLzma : kStored);
        out.Raw(data);
        // Below version 2 the field was never written and completeAt is where the data begins, so
        // patching would overwrite its first four bytes.
        if (version >= 2)
            out.PatchU32(completeAt, (uint32_t)out.Size());
        return out.bytes;
    }

    std::vector<uint8_t> ArchiveWriter::BuildLegacyArchive(BuildInfo& info) const
    {
        const uint32_t version = options.legacyVersion ? options.legacyVersion : 5;
        std::vector<uint64_t> offsets = AppendNodes(m_Nodes, info.stream);
        std::vector<std::vector<uint8_t>> stored = CompressBlocks(options, info);
        const std::vector<int>& types = info.blockTypes;

        Out out;
        out.Str("VeltoArchive");
        const size_t headerPositionAt = out.Size();
        out.U64(0);
        const size_t p = out.Size();
        // The field holds the position just after itself: 13 bytes of signature and 8 of the field
        // make 21.
        out.PatchU64(headerPositionAt, p);
        out.U32(version);
        out.Str(options.playerVersion);
        out.Str(options.engineRevision);
        out.Zeros(16);
        out.U32(0);
        out.U32(0);
        const size_t distanceAt = out.Size();
        out.U32(0);
        // Counted from p and including this field. With the default strings it is 49, which puts
        // headerLength at 21 + 49 = 70.
        out.PatchU32(distanceAt, (uint32_t)(out.Size() - p));
        info.headerLength = out.Size();
        const size_t dataOffsetAt = out.Size();
        out.U32(0);
        out.U32((uint32_t)m_Nodes.size());
        for (size_t k = 0; k < m_Nodes.size(); ++k)
        {
            out.U64(offsets[k]);
            out.U64(m_Nodes[k].data.size());
            out.U32(m_Nodes[k].flags);
            out.Str(m_Nodes[k].path);
        }
        out.U32((uint32_t)stored.size());
        if (!stored.empty())
        {
            uint64_t u = 0;
            // Runs one step past the last block to write a closing offset, so a block's size is
            // the difference of two neighbours: blocks of 100 and 50 bytes give 0, 100, 150.
            for (size_t b = 0; b <= stored.size(); ++b)
            {
                out.U64(u);
                if (b < stored.size())
                    u += info.blockUncompressedSizes[b];
            }
            uint64_t c = 0;
            for (size_t b = 0; b <= stored.size(); ++b)
            {
                out.U64(c);
                // The closing entry belongs to no block, so its type and streamed flag are 0 and
                // the vectors are not read past their end.
                out.U32(b < stored.size() ? (uint32_t)types[b] : 0);
                out.U32(b < stored.size() && types[b] == kLzma && options.streamedLzma ? 1 : 0);
                if (b < stored.size())
                    c += stored[b].size();
            }
        }
        // Has to come after the tables and before the blocks, when the buffer's size equals the
        // position of block 0.
        out.PatchU32(dataOffsetAt, (uint32_t)out.Size());
        WriteBlocks(out, stored, info);
        return out.bytes;
    }
}
