#pragma once
// Runs a value's transfer function through memory for the colour-value and clamped-field tests:
// streamed write and read, the generated tree, and the safe read of stored bytes through a tree.
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Tests/MemoryTransferTestSupport.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace gradienttest
{
    using ::ReadStreamed;
    using ::WriteStreamed;

    // Reads into target what `stored` (a value of the stored layout) writes, through stored's tree.
    template<class Stored, class T>
    void SafeReadFrom(Stored& stored, T& target, uint32_t flags = 0)
    {
        TypeTree tree;
        GenerateTypeTreeOf(stored, tree);
        SafeReadStored(target, tree, WriteStreamed(stored, flags), flags);
    }

    template<class T>
    void Remap(T& data)
    {
        PPtrRemapTransfer transfer(0, true);
        TransferRoot(transfer, data);
    }
}
