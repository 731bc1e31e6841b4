#pragma once
// The streamed write: an object's fields as bare bytes in the transfer function's order, with no
// names, sizes or type information. Arrays and strings write their 32-bit count first; Align writes
// zero bytes up to the next multiple of 4. With kTransferSwapEndianess every multi-byte value is
// written in the other byte order.
#include <cstdint>
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferStream.h"

class StreamWriteTransfer : public TransferBase
{
public:
    // buildTarget and option are handed through for classes that write per target (object copies
    // pass -2 and 0).
    StreamWriteTransfer(TransferStreamWriter& writer, uint32_t flags = 0, int32_t buildTarget = 0, int32_t option = 0,
                        void* userData = nullptr)
        : TransferBase(flags, userData), m_Writer(writer), m_BuildTarget(buildTarget), m_Option(option)
    {
    }

    bool IsWriting() const { return true; }
    int32_t GetBuildTarget() const { return m_BuildTarget; }
    int32_t GetOption() const { return m_Option; }
    TransferStreamWriter& GetStream() { return m_Writer; }

    template<class T>
    void Transfer(T& data, const char*, uint32_t = kNoTransferMetaFlags)
    {
        if constexpr (IsFloatBlockSerializeType<T>())
            WriteBasicArray(&data, sizeof(float), sizeof(T) / sizeof(float));
        else
            SerializeTraits<T>::Transfer(data, *this);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char*, const char*, uint32_t = kNoTransferMetaFlags) { SerializeTraits<T>::Transfer(data, *this); }

    // Inline in the stream's current block; the other byte order swaps a copy first.
    template<class T>
    void TransferBasicData(T& data)
    {
        if (sizeof(T) > 1 && ConvertEndianess())
        {
            T value = data;
            SwapEndianBytes(value);
            m_Writer.WriteInline(&value, sizeof(T));
        }
        else
            m_Writer.WriteInline(&data, sizeof(T));
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t)
    {
        typedef typename Container::value_type Element;
        const Container& c = data;
        WriteArraySize(int32_t(c.size()));
        if constexpr (IsBasicSerializeType<Element>())
            WriteBasicArray(c.data(), sizeof(Element), c.size());
        else
        {
            for (Element& element : data)
                Transfer(element, "data");
        }
    }

    void TransferPPtr(int32_t& instanceID, uint32_t fieldMetaFlags);

    void TransferTypelessDataHeader(const char*, uint32_t& size, uint32_t = kNoTransferMetaFlags) { WriteArraySize(int32_t(size)); }
    // The bytes, then zero bytes up to a multiple of 4.
    void TransferTypelessData(uint32_t size, const void* data);
    void TransferStreamingInfo(const char* name, StreamingInfo& info) { Transfer(info, name); }

    void Align() { m_Writer.Align4(); }
    void WriteArraySize(int32_t count);
    // Writes count elements of elementSize bytes, swapping each when the flags ask for it.
    void WriteBasicArray(const void* data, size_t elementSize, size_t count);

private:
    TransferStreamWriter& m_Writer;
    int32_t m_BuildTarget;
    int32_t m_Option;
};
