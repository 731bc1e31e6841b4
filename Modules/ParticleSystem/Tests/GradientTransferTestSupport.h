#pragma once
// Runs a value's transfer function through memory for the colour-value and clamped-field tests:
// streamed write and read, the generated tree, and the safe read of stored bytes through a tree.
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace gradienttest
{
    template<class T>
    dynamic_array<uint8_t> WriteStreamed(T& data, uint32_t flags = 0)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter writer(bytes);
        StreamWriteTransfer transfer(writer, flags);
        TransferRoot(transfer, data);
        return bytes;
    }

    // The bytes read.
    template<class T>
    int64_t ReadStreamed(T& data, const dynamic_array<uint8_t>& bytes, uint32_t flags = 0)
    {
        MemoryStreamReader reader(bytes.data(), bytes.size(), "particle test data");
        StreamReadTransfer transfer(reader, flags);
        TransferRoot(transfer, data);
        return reader.GetPosition();
    }

    // Reads into target what `stored` (a value of the stored layout) writes, through stored's tree.
    template<class Stored, class T>
    void SafeReadFrom(Stored& stored, T& target, uint32_t flags = 0)
    {
        TypeTree tree;
        GenerateTypeTreeOf(stored, tree);
        dynamic_array<uint8_t> bytes = WriteStreamed(stored, flags);
        MemoryStreamReader reader(bytes.data(), bytes.size(), "particle test data");
        SafeReadOf(target, reader, tree.Root(), 0, int64_t(bytes.size()), flags);
    }

    template<class T>
    void Remap(T& data)
    {
        PPtrRemapTransfer transfer(0, true);
        TransferRoot(transfer, data);
    }
}
