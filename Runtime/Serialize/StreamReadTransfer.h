#pragma once
// The streamed read: mirrors the streamed write exactly. It checks no names or sizes (it is used only
// when the stored layout matches the class's own), but it guards every count it reads: an array or
// string whose count runs past the readable data is reported as corrupted data and left empty, and
// after that every read yields zeros. With kTransferSwapEndianess multi-byte values are swapped.
#include <cstdint>
#include <type_traits>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferStream.h"

class StreamReadTransfer : public TransferBase
{
public:
    StreamReadTransfer(TransferStreamReader& reader, uint32_t flags = 0, MemLabelId label = kMemBaseObject, void* userData = nullptr)
        : TransferBase(flags, userData), m_Reader(reader), m_Label(label)
    {
    }

    bool IsReading() const { return true; }
    MemLabelId GetMemLabel() const { return m_Label; }
    TransferStreamReader& GetStream() { return m_Reader; }

    template<class T>
    void Transfer(T& data, const char*, uint32_t = kNoTransferMetaFlags)
    {
        if constexpr (IsFloatBlockSerializeType<T>())
            ReadBasicArray(&data, sizeof(float), sizeof(T) / sizeof(float));
        else
            SerializeTraits<T>::Transfer(data, *this);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char*, const char*, uint32_t = kNoTransferMetaFlags) { SerializeTraits<T>::Transfer(data, *this); }

    // Inline in the stream's current block; the other byte order swaps after reading. A stored bool
    // is true for any byte but 0.
    template<class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t stored = 0;
            m_Reader.ReadInline(&stored, 1);
            data = stored != 0;
        }
        else
        {
            m_Reader.ReadInline(&data, sizeof(T));
            if (sizeof(T) > 1 && ConvertEndianess())
                SwapEndianBytes(data);
        }
    }

    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t)
    {
        typedef typename Container::value_type Element;
        int32_t count = ReadArraySize();
        size_t minimumElementBytes = IsBasicSerializeType<Element>() ? sizeof(Element) : 1;
        if (!CheckArrayCount(count, minimumElementBytes))
        {
            data.resize(0);
            return;
        }
        data.resize(size_t(count));
        if (data.size() != size_t(count))
            return;
        if constexpr (IsBasicSerializeType<Element>())
        {
            ReadBasicArray(data.data(), sizeof(Element), data.size());
            if constexpr (std::is_same_v<Element, bool>)
                StoredBytesToBools(data.data(), data.size());
        }
        else
        {
            for (Element& element : data)
            {
                if (m_Reader.IsOutOfBounds())
                    break;
                Transfer(element, "data");
            }
        }
    }

    void TransferPPtr(int32_t& instanceID, uint32_t fieldMetaFlags);

    // The 32-bit count of typeless data (0 when it runs past the readable data).
    void TransferTypelessDataHeader(const char*, uint32_t& size, uint32_t = kNoTransferMetaFlags);
    // Reads the bytes into the destination or, with a null destination, skips them; then aligns.
    // Nothing at all for a count of 0.
    void TransferTypelessData(uint32_t size, void* destination);
    void TransferStreamingInfo(const char* name, StreamingInfo& info) { Transfer(info, name); }

    void Align() { m_Reader.Align4(); }
    int32_t ReadArraySize()
    {
        int32_t count = 0;
        TransferBasicData(count);
        return count;
    }
    // Inline from the current block, like a single value: a fixed-size block (a vector, a
    // quaternion) compiles into a plain copy.
    void ReadBasicArray(void* data, size_t elementSize, size_t count)
    {
        if (count == 0)
            return;
        m_Reader.ReadInline(data, elementSize * count);
        if (elementSize > 1 && ConvertEndianess())
            SwapEndianArray(data, elementSize, count);
    }
    // False (with the corrupted-data report) when count elements of at least minimumElementBytes
    // each cannot lie in the readable data.
    bool CheckArrayCount(int32_t count, size_t minimumElementBytes)
    {
        // Inside the current block the bytes are readable (it is empty once the stream is out of bounds).
        if (count >= 0 && uint64_t(count) * minimumElementBytes <= m_Reader.WindowBytes())
            return true;
        return CheckArrayCountBeyondWindow(count, minimumElementBytes);
    }

private:
    bool CheckArrayCountBeyondWindow(int32_t count, size_t minimumElementBytes);

    TransferStreamReader& m_Reader;
    MemLabelId m_Label;
};
