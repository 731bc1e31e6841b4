#pragma once
// Runs a value's transfer through memory for tests: the streamed write and read, the safe read of
// stored bytes through their tree, and a check of a tree node's children.
#include <cstdint>

#include <gtest/gtest.h>

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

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
    MemoryStreamReader reader(bytes.data(), bytes.size(), "test data");
    StreamReadTransfer transfer(reader, flags);
    TransferRoot(transfer, data);
    return reader.GetPosition();
}

// Reads data from bytes stored with the layout of tree.
template<class T>
void SafeReadStored(T& data, const TypeTree& tree, const dynamic_array<uint8_t>& bytes, uint32_t flags = 0)
{
    MemoryStreamReader reader(bytes.data(), bytes.size(), "test data");
    SafeReadOf(data, reader, tree.Root(), 0, int64_t(bytes.size()), flags);
}

// The node's children are exactly these names and types, in order.
inline void ExpectTreeChildren(const TypeTreeIterator& node, const char* const* names, const char* const* types, int count)
{
    int found = 0;
    for (TypeTreeIterator c = node.Children(); !c.IsNull(); c = c.Next(), ++found)
    {
        ASSERT_LT(found, count);
        EXPECT_STREQ(names[found], c.Name());
        EXPECT_STREQ(types[found], c.Type());
    }
    EXPECT_EQ(count, found);
}
