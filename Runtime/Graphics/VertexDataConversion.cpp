// Moves vertex values between two layouts channel by channel: component format conversion and
// widening or narrowing of the component count. The pair of formats is chosen once per channel;
// each pair runs its own loop over the vertices.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatToHalf.h"

namespace
{
    // Half of u/255 and s/127 for every byte, built once.
    struct ByteToHalfTables
    {
        // Both tables are indexed by the raw byte. For snorm, entries 128 to 255 hold the negative
        // values: byte 0xFF is -1 and gives -1/127. Byte 0x80 is -128 and gives a value slightly
        // below -1, as it is not clamped.
        uint16_t unorm[256];
        uint16_t snorm[256];
        ByteToHalfTables()
        {
            for (int i = 0; i < 256; ++i)
            {
                unorm[i] = FloatToHalf((float)i / 255.0f);
                snorm[i] = FloatToHalf((float)(int8_t)i / 127.0f);
            }
        }
    };
    const ByteToHalfTables& GetByteToHalfTables()
    {
        // Built on the first call; the language guarantees that a function-local static is
        // initialized once even when threads race to it.
        static const ByteToHalfTables tables;
        return tables;
    }

    // The formats that convert through float. Color and UNorm8 share one kind because their
    // components are read and written alike.
    enum ComponentKind
    {
        kKindFloat,
        kKindHalf,
        kKindUNorm8,
        kKindSNorm8,
    };

    // Every format not named here falls to UNorm8, so callers must first rule out the others with
    // IsFloatLike.
    ComponentKind KindOf(uint32_t format)
    {
        switch (format)
        {
            case kChannelFormatFloat: return kKindFloat;
            case kChannelFormatFloat16: return kKindHalf;
            case kChannelFormatSNorm8: return kKindSNorm8;
            default: return kKindUNorm8;  // Color and UNorm8
        }
    }

    // Both tests rely on the order of VertexChannelFormat. UNorm16 and SNorm16 lie between the two
    // ranges and belong to neither, so they can only be copied to the same format.
    bool IsFloatLike(uint32_t f) { return f <= kChannelFormatSNorm8; }
    bool IsInteger(uint32_t f) { return f >= kChannelFormatUInt8 && f <= kChannelFormatSInt32; }

    // Decodes one component to float. Wider values are read with memcpy because vertex offsets do
    // not guarantee alignment.
    template<ComponentKind Src>
    float ReadComponent(const uint8_t* p)
    {
        if constexpr (Src == kKindFloat)
        {
            float f;
            std::memcpy(&f, p, 4);
            return f;
        }
        else if constexpr (Src == kKindHalf)
        {
            uint16_t h;
            std::memcpy(&h, p, 2);
            return HalfToFloat(h);
        }
        else if constexpr (Src == kKindUNorm8)
            return (float)*p / 255.0f;
        else
            return (float)(int8_t)*p * 0.007874016f;
    }

    // Encodes one float as a component. UNorm8 is rounded to nearest: 0.5 becomes 127.5 + 0.5 and
    // is stored as 128.
    template<ComponentKind Dst>
    void WriteComponent(uint8_t* p, float v)
    {
        if constexpr (Dst == kKindFloat)
            std::memcpy(p, &v, 4);
        else if constexpr (Dst == kKindHalf)
        {
            const uint16_t h = FloatToHalf(v);
            std::memcpy(p, &h, 2);
        }
        else if constexpr (Dst == kKindUNorm8)
        {
            // Clamped to the format's range, a NaN (a script's value) as 0: every value converts.
            const float t = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
            *p = (uint8_t)(t * 255.0f + 0.5f);
        }
        else
        {
            // The last test separates a NaN, which is not equal to itself and becomes 0, from
            // values at or below -1. A plain cast would truncate toward zero: -1 gives -126.5,
            // which floor takes to -127 but a cast to -126. The byte -128 is therefore not
            // produced.
            const float t = v > -1.0f ? (v < 1.0f ? v : 1.0f) : (v == v ? -1.0f : 0.0f);
            // Rounded toward minus infinity.
            *p = (uint8_t)(int8_t)(int)std::floor(t * 127.0f + 0.5f);
        }
    }

    // Writes the value 1 in the destination format; for the byte kinds this is the largest value,
    // stored directly.
    template<ComponentKind Dst>
    void WriteOne(uint8_t* p)
    {
        if constexpr (Dst == kKindUNorm8)
            *p = 255;
        else if constexpr (Dst == kKindSNorm8)
            *p = 127;
        else
            WriteComponent<Dst>(p, 1.0f);
    }

    constexpr uint32_t SizeOfKind(ComponentKind k) { return k == kKindFloat ? 4 : k == kKindHalf ? 2 : 1; }

    // One channel's work for all vertices. src and dst point at the channel's first component in
    // vertex 0, and the strides lead to the next vertex. convertCount is at most dstDimension; the
    // loops rely on this.
    struct ChannelPass
    {
        const uint8_t* src;
        uint32_t srcStride;
        uint8_t* dst;
        uint32_t dstStride;
        uint32_t vertexCount;
        uint32_t convertCount;  // components converted
        uint32_t dstDimension;
        bool wIsOne;            // component 3 of a position receives 1
    };

    // Converts the shared components, then fills the rest with zero, or with 1 for a position's
    // fourth. A position of three floats widened to four halves gets x, y, z and 1. With
    // convertCount 0 the source is not read.
    template<ComponentKind Src, ComponentKind Dst>
    void ConvertLoop(const ChannelPass& pass)
    {
        constexpr uint32_t srcSize = SizeOfKind(Src);
        constexpr uint32_t dstSize = SizeOfKind(Dst);
        for (uint32_t v = 0; v < pass.vertexCount; ++v)
        {
            const uint8_t* s = pass.src + (size_t)v * pass.srcStride;
            uint8_t* d = pass.dst + (size_t)v * pass.dstStride;
            uint32_t c = 0;
            for (; c < pass.convertCount; ++c)
                WriteComponent<Dst>(d + c * dstSize, ReadComponent<Src>(s + c * srcSize));
            for (; c < pass.dstDimension; ++c)
            {
                if (c == 3 && pass.wIsOne)
                    WriteOne<Dst>(d + c * dstSize);
                else
                    std::memset(d + c * dstSize, 0, dstSize);
            }
        }
    }

    // Byte to half through the tables.
    void ConvertBytesToHalf(const ChannelPass& pass, const uint16_t* table)
    {
        // The table must match the source format: a byte selects its entry directly, whether it is
        // signed or not. Each half is then a lookup instead of a computation per component.
        for (uint32_t v = 0; v < pass.vertexCount; ++v)
        {
            const uint8_t* s = pass.src + (size_t)v * pass.srcStride;
            uint8_t* d = pass.dst + (size_t)v * pass.dstStride;
            uint32_t c = 0;
            for (; c < pass.convertCount; ++c)
                std::memcpy(d + c * 2, &table[s[c]], 2);
            for (; c < pass.dstDimension; ++c)
            {
                // 0x3C00 is 1.0 as a half.
                const uint16_t value = (c == 3 && pass.wIsOne) ? 0x3C00 : 0;
                std::memcpy(d + c * 2, &value, 2);
            }
        }
    }

    // Needs no decoding, so it serves every known format, those outside the two conversion groups
    // included. Narrowing drops the trailing components: four floats into two copies 8 bytes and
    // clears none.
    void CopySameFormat(const ChannelPass& pass, uint32_t componentSize)
    {
        const uint32_t copyBytes = pass.convertCount * componentSize;
        // Unsigned, so it depends on convertCount not exceeding dstDimension.
        const uint32_t zeroBytes = (pass.dstDimension - pass.convertCount) * componentSize;
        for (uint32_t v = 0; v < pass.vertexCount; ++v)
        {
            uint8_t* d = pass.dst + (size_t)v * pass.dstStride;
            std::memcpy(d, pass.src + (size_t)v * pass.srcStride, copyBytes);
            std::memset(d + copyBytes, 0, zeroBytes);
        }
    }

    // 64 bits hold the full range of both UInt32 and SInt32, so a single return type serves all
    // six formats. Signed values keep their sign.
    int64_t ReadInteger(const uint8_t* p, uint32_t format)
    {
        switch (format)
        {
            case kChannelFormatUInt8: return *p;
            case kChannelFormatSInt8: return (int8_t)*p;
            case kChannelFormatUInt16: { uint16_t v; std::memcpy(&v, p, 2); return v; }
            case kChannelFormatSInt16: { int16_t v; std::memcpy(&v, p, 2); return v; }
            case kChannelFormatUInt32: { uint32_t v; std::memcpy(&v, p, 4); return v; }
            default: { int32_t v; std::memcpy(&v, p, 4); return v; }
        }
    }

    // Integers change width without scaling or clamping: 300 stored as UInt8 becomes 44, its low
    // byte, and -1 from SInt8 becomes 65535 as UInt16. Going through float would lose the low bits
    // of large 32-bit values.
    void ConvertIntegers(const ChannelPass& pass, uint32_t srcFormat, uint32_t dstFormat)
    {
        const uint32_t srcSize = GetVertexFormatSize(srcFormat);
        const uint32_t dstSize = GetVertexFormatSize(dstFormat);
        for (uint32_t v = 0; v < pass.vertexCount; ++v)
        {
            const uint8_t* s = pass.src + (size_t)v * pass.srcStride;
            uint8_t* d = pass.dst + (size_t)v * pass.dstStride;
            uint32_t c = 0;
            for (; c < pass.convertCount; ++c)
            {
                // The unsigned cast keeps the bit pattern, with the sign extended through the
                // upper bytes, so widening a negative value fills them correctly.
                const uint64_t value = (uint64_t)ReadInteger(s + c * srcSize, srcFormat);
                // Little-endian low bytes of the value.
                for (uint32_t b = 0; b < dstSize; ++b)
                    d[c * dstSize + b] = (uint8_t)(value >> (8 * b));
            }
            // c equals convertCount here, so this clears exactly the components the source did not
            // supply.
            std::memset(d + c * dstSize, 0, (pass.dstDimension - c) * dstSize);
        }
    }

    // Second half of the choice of loop: the source kind is already a template argument, and the
    // destination is picked here. False means the pair is not supported and nothing was written.
    template<ComponentKind Src>
    bool DispatchDestination(const ChannelPass& pass, uint32_t srcFormat, uint32_t dstFormat)
    {
        // Color and UNorm8 do not convert into each other, and neither to or from SNorm8.
        const bool srcByte = Src == kKindUNorm8 || Src == kKindSNorm8;
        // A byte format going to itself does not arrive here, since ConvertChannel has already
        // copied it.
        const bool dstByte = dstFormat == kChannelFormatColor || dstFormat == kChannelFormatUNorm8 || dstFormat == kChannelFormatSNorm8;
        if (srcByte && dstByte)
            return false;
        switch (KindOf(dstFormat))
        {
            case kKindFloat: ConvertLoop<Src, kKindFloat>(pass); return true;
            case kKindHalf:
                // Decided at compile time. A byte source has only 256 possible values, so it uses
                // the tables; floats and halves convert each component.
                if constexpr (Src == kKindUNorm8)
                    ConvertBytesToHalf(pass, GetByteToHalfTables().unorm);
                else if constexpr (Src == kKindSNorm8)
                    ConvertBytesToHalf(pass, GetByteToHalfTables().snorm);
                else
                    ConvertLoop<Src, kKindHalf>(pass);
                return true;
            case kKindUNorm8: ConvertLoop<Src, kKindUNorm8>(pass); return true;
            case kKindSNorm8: ConvertLoop<Src, kKindSNorm8>(pass); return true;
        }
        (void)srcFormat;
        return false;
    }

    // The order of the tests matters. Equal formats are copied before the groups are looked at,
    // which is the only way UNorm16 and SNorm16 succeed. Integers then convert among themselves,
    // and what is left must be float-like on both sides.
    bool ConvertChannel(const ChannelPass& pass, uint32_t srcFormat, uint32_t dstFormat)
    {
        if (srcFormat == dstFormat)
        {
            CopySameFormat(pass, GetVertexFormatSize(dstFormat));
            return true;
        }
        if (IsInteger(srcFormat) && IsInteger(dstFormat))
        {
            ConvertIntegers(pass, srcFormat, dstFormat);
            return true;
        }
        // Also keeps integer and 16-bit normalized formats away from KindOf, which would treat
        // them as UNorm8.
        if (!IsFloatLike(srcFormat) || !IsFloatLike(dstFormat))
            return false;
        switch (KindOf(srcFormat))
        {
            case kKindFloat: return DispatchDestination<kKindFloat>(pass, srcFormat, dstFormat);
            case kKindHalf: return DispatchDestination<kKindHalf>(pass, srcFormat, dstFormat);
            case kKindUNorm8: return DispatchDestination<kKindUNorm8>(pass, srcFormat, dstFormat);
            case kKindSNorm8: return DispatchDestination<kKindSNorm8>(pass, srcFormat, dstFormat);
        }
        return false;
    }
}

// Runs one pass per requested channel. vertexCount has to fit both blocks, as neither size is
// known here, and the blocks must not overlap, because the same-format pass uses memcpy.
void ConvertVertexData(uint32_t vertexCount, uint32_t channels, const StreamInfo* srcStreams, const ChannelInfo* srcChannels,
                       const uint8_t* srcData, const StreamInfo* dstStreams, const ChannelInfo* dstChannels, uint8_t* dstData)
{
    if (vertexCount == 0 || channels == 0 || srcData == nullptr || dstData == nullptr)
        return;
    // Stops after the highest requested channel.
    for (int channel = 0; channel < kShaderChannelCount && (1u << channel) <= channels; ++channel)
    {
        if ((channels & (1u << channel)) == 0)
            continue;
        const ChannelInfo& src = srcChannels[channel];
        const ChannelInfo& dst = dstChannels[channel];
        // Without a place in the destination there is nothing to write. An absent source is
        // different: its destination still gets filled.
        if (!dst.IsValid())
            continue;
        const StreamInfo& srcStream = srcStreams[src.stream & (kMaxVertexStreams - 1)];
        const StreamInfo& dstStream = dstStreams[dst.stream & (kMaxVertexStreams - 1)];
        ChannelPass pass;
        pass.src = srcData + srcStream.offset + src.offset;
        pass.srcStride = srcStream.stride;
        pass.dst = dstData + dstStream.offset + dst.offset;
        pass.dstStride = dstStream.stride;
        pass.vertexCount = vertexCount;
        // Three components into four convert three and fill one; four into two convert two and
        // drop the rest.
        pass.convertCount = std::min(src.GetDimension(), dst.GetDimension());
        pass.dstDimension = dst.GetDimension();
        pass.wIsOne = channel == kShaderChannelVertex;
        // An absent source contributes no components; its format does not matter.
        const uint32_t srcFormat = src.IsValid() ? src.format : dst.format;
        // An unsupported pair is logged and the loop goes on with the next channel. The
        // destination bytes stay as they were, which is zero in the fresh blocks that Resize and
        // ConstructConverted pass in.
        if (!ConvertChannel(pass, srcFormat, dst.format))
        {
            PostLogMessageFormat("", 0, kLogModeError, 0, "Unsupported conversion of vertex data (format %d to %d, dimensions %d to %d)",
                                 (int)src.format, (int)dst.format, (int)src.GetDimension(), (int)dst.GetDimension());
        }
    }
}
