/*
 * Builds a whole OpenEXR scan-line image as one byte vector. WriteEXRToMemory checks its
 * arguments, writes the header attributes, then cuts the image into blocks of lines, converts
 * samples between half and float where the channel types ask for it, and compresses each block on
 * its own. Finished blocks are kept aside until the last one is done, because the offset table
 * that precedes them depends on their sizes. The Put helpers append to a growing vector, and the
 * RLE and ZIP paths both prepare their bytes with ReorderAndDifference.
 */
#include "Runtime/Graphics/Texture/ExrWriter.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "Runtime/Graphics/Image/ImageBlitter.h"
#include "Runtime/Graphics/Texture/ExrPiz.h"
#include "Runtime/Math/FloatToHalf.h"

namespace
{
    // Shifting fixes the byte order whatever the machine's own is: 0x01020304 goes out as 04 03 02
    // 01.
    void Put32(std::vector<uint8_t>& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    }
    void Put64(std::vector<uint8_t>& out, uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    }
    void PutFloat(std::vector<uint8_t>& out, float f)
    {
        uint32_t v;
        memcpy(&v, &f, 4);
        Put32(out, v);
    }
    void PutString(std::vector<uint8_t>& out, const std::string& s)
    {
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
    // Name and type are zero-terminated, and the size lets a reader step over an attribute it does
    // not know. The lineOrder attribute below takes 10 + 10 + 4 + 1 = 25 bytes.
    void PutAttribute(std::vector<uint8_t>& out, const char* name, const char* type, const std::vector<uint8_t>& value)
    {
        PutString(out, name);
        PutString(out, type);
        Put32(out, uint32_t(value.size()));
        out.insert(out.end(), value.begin(), value.end());
    }

    int SampleBytes(int type) { return type == kExrSampleHalf ? 2 : 4; }

    // Even-indexed bytes first, then odd ones; then each byte after the first as the difference to the
    // previous original byte plus 128.
    std::vector<uint8_t> ReorderAndDifference(const std::vector<uint8_t>& raw)
    {
        std::vector<uint8_t> t(raw.size());
        // Rounding up gives the even half the extra byte of an odd length: 10 20 30 40 50 splits 3
        // to 2 and becomes 10 30 50 20 40.
        size_t half = (raw.size() + 1) / 2, a = 0, b = half;
        for (size_t i = 0; i < raw.size(); ++i)
            t[(i & 1) ? b++ : a++] = raw[i];
        // Runs backwards so that t[i - 1] still holds its original byte when it is subtracted. The
        // example above ends as 10 148 148 98 148; the cast wraps the result modulo 256.
        for (size_t i = t.size(); i-- > 1;)
            t[i] = uint8_t(int(t[i]) - int(t[i - 1]) + 128);
        return t;
    }

    // A count byte of 0 to 127 repeats the next byte count + 1 times; a negative one is followed
    // by that many literal bytes. So 5 5 5 5 7 8 becomes 3 5 254 7 8, where 254 is -2 as a byte.
    std::vector<uint8_t> CompressRLE(const std::vector<uint8_t>& in)
    {
        std::vector<uint8_t> out;
        size_t start = 0;
        while (start < in.size())
        {
            size_t run = 1;
            // The cap of 128 keeps run - 1 within the 127 that a positive signed byte can hold; a
            // longer run continues in the next turn.
            while (start + run < in.size() && in[start + run] == in[start] && run < 128)
                ++run;
            if (run >= 3)
            {
                out.push_back(uint8_t(run - 1));
                out.push_back(in[start]);
                start += run;
                continue;
            }
            size_t end = start;
            while (end < in.size() && end - start < 127)
            {
                // Literals stop before three equal bytes, which the next turn packs as a run. This
                // cannot happen at end == start, where run would have been 3 already, so each turn
                // consumes at least one byte.
                if (end + 2 < in.size() && in[end] == in[end + 1] && in[end] == in[end + 2])
                    break;
                ++end;
            }
            out.push_back(uint8_t(-int(end - start)));
            out.insert(out.end(), in.begin() + long(start), in.begin() + long(end));
            start = end;
        }
        return out;
    }
}

// Rounds to the nearest half, with ties going away from zero. The sign survives on every path, so
// -0 stays -0.
uint16_t ExrFloatToHalf(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000);
    const int exponent = int((bits >> 23) & 0xFF);
    const uint32_t mantissa = bits & 0x7FFFFF;
    // A NaN becomes a quiet NaN without its payload; infinity stays infinity.
    if (exponent == 255)
        return uint16_t(sign | (mantissa != 0 ? 0x7E00 : 0x7C00));
    if (exponent == 0)
        return sign;
    // A biased exponent of 142 stands for 2^15, the largest power of two a finite half reaches.
    if (exponent > 142)
        return uint16_t(sign | 0x7C00);
    if (exponent >= 113)
    {
        // Moves the exponent bias from 127 to 15, hence the 112: 1.0f has exponent 127, giving 15
        // << 10 = 0x3C00. For 65520 the truncated 0x7BFF is rounded up to 0x7C00, which is
        // infinity.
        uint32_t h = uint32_t((exponent - 112) << 10) | (mantissa >> 13);
        h += (mantissa >> 12) & 1;  // the highest dropped bit rounds (a carry may reach infinity)
        return uint16_t(sign | h);
    }
    if (exponent >= 102)
    {
        // Results below 2^-14 are half subnormals, so the implicit leading one is made explicit
        // and shifted down with the rest. 2^-24 has exponent 103 and shift 23, giving 1; 2^-25 has
        // shift 24 and reaches 1 through rounding alone. Anything smaller falls through to a
        // signed zero.
        const uint32_t m = mantissa | 0x800000;
        const int shift = 126 - exponent;
        uint32_t h = m >> shift;
        h += (m >> (shift - 1)) & 1;
        return uint16_t(sign | h);
    }
    return sign;
}

// The error pointer may be null. It is written only on failure, with static text that the caller
// must not free.
std::vector<uint8_t> WriteEXRToMemory(const ExrImage* image, const ExrHeader& header, const char** error)
{
    static const char kInvalid[] = "Invalid argument.";
    const size_t channelCount = header.channels.size();
    if (image == nullptr || header.compression < 0 || image->planes.size() != channelCount || header.inputTypes.size() != channelCount ||
        header.requestedTypes.size() != channelCount || image->width <= 0 || image->height <= 0)
    {
        if (error != nullptr)
            *error = kInvalid;
        return {};
    }
    // Tested before the range check below, because 128 is also above kExrCompressionPIZ and would
    // otherwise get the general error text.
    if (header.compression == kExrCompressionZFP)
    {
        if (error != nullptr)
            *error = "ZFP compression is not supported in this build.";
        return {};
    }
    if (header.compression > kExrCompressionPIZ)
    {
        if (error != nullptr)
            *error = kInvalid;
        return {};
    }
    const int width = image->width, height = image->height;
    // The OpenEXR magic bytes, followed by version 2 with no flag bits set, which marks a
    // single-part scan-line file.
    std::vector<uint8_t> head = {0x76, 0x2F, 0x31, 0x01};
    Put32(head, 2);
    std::vector<uint8_t> value;
    // Each entry is the name, the stored type, four zero bytes and a sampling step of 1 in x and
    // y, so a channel named R takes 2 + 16 = 18 bytes. The sample loop below must visit the
    // channels in this same order.
    for (size_t c = 0; c < channelCount; ++c)
    {
        PutString(value, header.channels[c]);
        Put32(value, uint32_t(header.requestedTypes[c]));
        value.insert(value.end(), {0, 0, 0, 0});
        Put32(value, 1);
        Put32(value, 1);
    }
    value.push_back(0);
    PutAttribute(head, "channels", "chlist", value);
    PutAttribute(head, "compression", "compression", {uint8_t(header.compression)});
    value.clear();
    // The corners are inclusive: a 640 x 480 image gives 0, 0, 639, 479. Both windows share this
    // value, so it is cleared only after the second one.
    for (uint32_t v : {0u, 0u, uint32_t(width - 1), uint32_t(height - 1)})
        Put32(value, v);
    PutAttribute(head, "dataWindow", "box2i", value);
    PutAttribute(head, "displayWindow", "box2i", value);
    PutAttribute(head, "lineOrder", "lineOrder", {0});
    value.clear();
    PutFloat(value, 1.0f);
    PutAttribute(head, "pixelAspectRatio", "float", value);
    value.clear();
    PutFloat(value, 0.0f);
    PutFloat(value, 0.0f);
    PutAttribute(head, "screenWindowCenter", "v2f", value);
    value.clear();
    PutFloat(value, float(width));
    PutAttribute(head, "screenWindowWidth", "float", value);
    for (const ExrAttribute& attribute : header.customAttributes)
        PutAttribute(head, attribute.name.c_str(), attribute.type.c_str(), attribute.value);
    // An empty name ends the attribute list, so custom attributes have to go in before it.
    head.push_back(0);

    const int linesPerBlock = header.compression == kExrCompressionZIP ? 16 : header.compression == kExrCompressionPIZ ? 32 : 1;
    std::vector<ExrPizChannel> pizChannels;
    for (int32_t type : header.requestedTypes)
        pizChannels.push_back({SampleBytes(type) / 2});
    // Rounds up so that a partial last block counts: 100 lines in blocks of 16 give 7 blocks, the
    // last with 4 lines.
    const int blockCount = (height + linesPerBlock - 1) / linesPerBlock;
    std::vector<std::vector<uint8_t>> blocks;
    blocks.resize(size_t(blockCount));
    for (int block = 0; block < blockCount; ++block)
    {
        const int firstLine = block * linesPerBlock, lines = std::min(linesPerBlock, height - firstLine);
        std::vector<uint8_t> raw;
        for (int line = firstLine; line < firstLine + lines; ++line)
        {
            for (size_t c = 0; c < channelCount; ++c)
            {
                const int in = header.inputTypes[c], out = header.requestedTypes[c];
                // The plane is stepped in the input type's size, while raw grows in the requested
                // type's size. Widening to size_t first keeps large images from overflowing int.
                const uint8_t* plane = static_cast<const uint8_t*>(image->planes[c]) + size_t(line) * size_t(width) * size_t(SampleBytes(in));
                for (int x = 0; x < width; ++x)
                {
                    const uint8_t* sample = plane + size_t(x) * size_t(SampleBytes(in));
                    if (in == kExrSampleFloat && out == kExrSampleHalf)
                    {
                        float f;
                        // Copying the bytes out avoids assuming that the caller's plane is aligned
                        // for float.
                        memcpy(&f, sample, 4);
                        const uint16_t h = ExrFloatToHalf(f);
                        raw.push_back(uint8_t(h));
                        raw.push_back(uint8_t(h >> 8));
                    }
                    else if (in == kExrSampleHalf && out == kExrSampleFloat)
                    {
                        uint16_t h;
                        memcpy(&h, sample, 2);
                        PutFloat(raw, HalfToFloat(h));
                    }
                    else
                        raw.insert(raw.end(), sample, sample + SampleBytes(out));
                }
            }
        }
        std::vector<uint8_t> data;
        if (header.compression == kExrCompressionRLE)
            data = CompressRLE(ReorderAndDifference(raw));
        else if (header.compression == kExrCompressionZIPS || header.compression == kExrCompressionZIP)
        {
            const std::vector<uint8_t> prepared = ReorderAndDifference(raw);
            // compressBound gives the worst-case size, so the buffer cannot be too small.
            // compress2 then replaces size with the length it used, and the second resize trims to
            // that.
            uLongf size = compressBound(uLong(prepared.size()));
            data.resize(size);
            if (compress2(data.data(), &size, prepared.data(), uLong(prepared.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
            {
                if (error != nullptr)
                    *error = kInvalid;
                return {};
            }
            data.resize(size);
        }
        else if (header.compression == kExrCompressionPIZ)
            data = CompressExrPiz(raw, pizChannels, width, lines);
        else
            data = std::move(raw);
        std::vector<uint8_t>& out = blocks[size_t(block)];
        Put32(out, uint32_t(firstLine));
        Put32(out, uint32_t(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    }

    std::vector<uint8_t> file = std::move(head);
    // Offsets count from the start of the file and the table itself comes first: a 300-byte header
    // with 7 blocks puts the first block at 300 + 56 = 356. Each block's size already includes its
    // 8 bytes of line number and length.
    uint64_t offset = file.size() + 8 * uint64_t(blockCount);
    for (const std::vector<uint8_t>& block : blocks)
    {
        Put64(file, offset);
        offset += block.size();
    }
    for (const std::vector<uint8_t>& block : blocks)
        file.insert(file.end(), block.begin(), block.end());
    return file;
}
