/*
 * Checks two arena allocators, then the value arrays that take their storage from one of them. The
 * allocator tests pin down block counts, capacities and cursor positions. The streaming tests
 * write an object to bytes and check the size or read the bytes back into a fresh object, passing
 * an allocator to both steps. Each test builds its own allocators, and these must outlive the
 * objects placed in them, since no test frees such an object by itself.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"

using namespace jorvane;
using namespace jorvane::memory;

namespace
{
    // One table row: run acts on a fresh allocator with a block size of 4096, and the two numbers
    // are the state expected right after it, before FreeAll.
    struct AllocatorCase
    {
        const char* name;
        std::function<void(ChainedAllocator&)> run;
        size_t blocks;
        // Capacity of the newest block, not a sum: a block of 5000 followed by one of 4096 gives
        // 4096, not 9096.
        uint64_t currentCapacity;
    };

    TEST(ChainedAllocator, OpensBlocksAsTheRequestsNeed)
    {
        const std::vector<AllocatorCase> cases = {
            {"reserving 0 opens nothing; the next request opens a block of the block size",
             [](ChainedAllocator& a) {
                 a.Reserve(0);
                 EXPECT_EQ(0u, a.GetBlockCount());
                 EXPECT_NE(nullptr, a.Allocate(10, 4));
             },
             1, 4096},
            {"a request above the block size gets a block of exactly its size",
             [](ChainedAllocator& a) { EXPECT_NE(nullptr, a.Allocate(5000, 16)); }, 1, 5000},
            {"the next small request opens a block of the block size",
             [](ChainedAllocator& a) {
                 // 5000 bytes fill the oversized block to its end, so even 8 more need a second
                 // block.
                 EXPECT_NE(nullptr, a.Allocate(5000, 16));
                 EXPECT_NE(nullptr, a.Allocate(8, 4));
             },
             2, 4096},
            {"a reserved block takes allocations up to its size, alignment gaps included",
             [](ChainedAllocator& a) {
                 a.Reserve(64);
                 // Offsets in the 64-byte block: this takes byte 0, the next request skips to 4
                 // and ends at 8, and the last one runs from 8 to 64.
                 EXPECT_NE(nullptr, a.Allocate(1, 1));
                 EXPECT_NE(nullptr, a.Allocate(4, 4));   // three bytes of gap
                 EXPECT_NE(nullptr, a.Allocate(56, 8));  // exactly to the end
             },
             1, 64},
            {"one byte more than the reservation opens another block",
             [](ChainedAllocator& a) {
                 a.Reserve(64);
                 EXPECT_NE(nullptr, a.Allocate(64, 16));
                 // The block opened here has the block size, 4096; the earlier reservation of 64
                 // does not set the size of later blocks.
                 EXPECT_NE(nullptr, a.Allocate(1, 1));
             },
             2, 4096},
            {"a request of 0 bytes to an empty allocator opens a block",
             [](ChainedAllocator& a) { EXPECT_NE(nullptr, a.Allocate(0, 4)); }, 1, 4096},
            {"freeing an empty allocator does nothing", [](ChainedAllocator& a) { a.FreeAll(); }, 0, 0},
        };
        // Shared by all rows, so each row must end with no counted blocks or the next row's count
        // would be off.
        CountingAllocator counting;
        for (const AllocatorCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            {
                // The inner scope ends this allocator's life before the last check, which
                // therefore sees what the destructor did. The allocation after FreeAll leaves it a
                // block to free.
                ChainedAllocator allocator(4096, counting.label);
                c.run(allocator);
                EXPECT_EQ(c.blocks, allocator.GetBlockCount());
                EXPECT_EQ(c.blocks, counting.blocks.size()) << "every block is counted under the owner's label";
                EXPECT_EQ(c.currentCapacity, allocator.GetCurrentCapacity());
                allocator.FreeAll();
                EXPECT_EQ(0u, counting.blocks.size());
                EXPECT_EQ(0u, allocator.GetBlockCount());
                EXPECT_NE(nullptr, allocator.Allocate(16, 16)) << "usable again after FreeAll";
            }
            EXPECT_EQ(0u, counting.blocks.size()) << "the destructor frees what is left";
        }
    }

    TEST(ChainedAllocator, ARequestOfZeroBytesAnswersTheAlignedCursorAndLeavesIt)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        uint8_t* first = static_cast<uint8_t*>(allocator.Allocate(3, 1));
        void* empty = allocator.Allocate(0, 8);
        // The cursor stands at first + 3 after three bytes; rounding up to 8 gives first + 8. The
        // empty request takes no bytes there, so the next request with the same alignment gets the
        // same address.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(first + 8), reinterpret_cast<uintptr_t>(empty));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(empty), allocator.GetCursor());
        EXPECT_EQ(empty, allocator.Allocate(4, 8));
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(allocator.Allocate(1, 16)) % 16);
    }

    TEST(InPlaceAllocator, CarvesTheBufferUntilItIsFull)
    {
        // The alignment matters: only with a buffer starting on a multiple of 16 does the
        // 16-aligned request land at buffer + 16. It ends at 24, leaving 8 of the 32 bytes.
        alignas(16) uint8_t buffer[32];
        InPlaceAllocator allocator(buffer, sizeof(buffer));
        EXPECT_EQ(buffer, allocator.Allocate(1, 1));
        EXPECT_EQ(buffer + 16, allocator.Allocate(8, 16));
        EXPECT_EQ(nullptr, allocator.Allocate(9, 1)) << "does not fit the 8 bytes left";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer + 24), allocator.GetCursor()) << "a refusal leaves the cursor";
        EXPECT_EQ(buffer + 24, allocator.Allocate(8, 4));
        EXPECT_EQ(nullptr, allocator.Allocate(1, 1));
    }

    TEST(OffsetPtr, ZeroIsNullAndAnEmptyBlobArrayHasNoStorage)
    {
        OffsetPtr<int> pointer;
        EXPECT_EQ(nullptr, pointer.Get());
        ChainedAllocator allocator(4096, kMemTempAlloc);
        ValueArrayConstant* constant = NewBlobObject<ValueArrayConstant>(&allocator);
        const dynamic_array<uint8_t> bytes = WriteStreamed(*constant, 0, &allocator);
        ValueArrayConstant read;
        // Preset to a nonzero count so that the 0 checked below has to come from the stream.
        read.m_Count = 5;
        ReadStreamed(read, bytes, 0, &allocator);
        EXPECT_EQ(0u, read.m_Count);
        EXPECT_EQ(nullptr, read.m_ValueArray.Get());
    }

    // ---- Value arrays ----

    std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }

    TEST(ValueArray, StreamsEachArrayAsItsCountAndItsValues)
    {
        ChainedAllocator allocator(4096, kMemTempAlloc);
        ValueArray empty;
        EXPECT_EQ(std::vector<uint8_t>(24, 0), Bytes(WriteStreamed(empty, 0, &allocator))) << "six zero counts, no filler";

        ValueArrayConstant description;
        // Both entries use index 0 without clashing, because positions and bools are numbered in
        // separate arrays.
        ValueConstant entries[2] = {{7, kPositionType, 0}, {8, kBoolType, 0}};
        description.m_Count = 2;
        description.m_ValueArray = entries;
        ValueArray* values = CreateValueArray(description, allocator);
        ASSERT_NE(nullptr, values);
        values->m_PositionValues[0] = float3(1, 2, 3);
        values->m_BoolValues[0] = true;
        const dynamic_array<uint8_t> bytes = WriteStreamed(*values, 0, &allocator);
        // A position is three floats; the bool one byte and three of alignment.
        ASSERT_EQ(4u + 12 + 4 * 4 + 4 + 1 + 3, bytes.size());
        float position[3];
        std::memcpy(position, bytes.data() + 4, 12);
        EXPECT_EQ(3.0f, position[2]);
        // Looks at the lowest byte of the bool count, so it relies on little-endian output.
        EXPECT_EQ(1u, bytes[4 + 12 + 16]);
        EXPECT_EQ(1u, bytes[4 + 12 + 20]);

        ValueArray read;
        ReadStreamed(read, bytes, 0, &allocator);
        ASSERT_EQ(1u, read.m_PositionCount);
        EXPECT_EQ(2.0f, read.m_PositionValues[0].y);
        EXPECT_EQ(0.0f, read.m_PositionValues[0].w) << "the fourth lane is never read";
        ASSERT_EQ(1u, read.m_BoolCount);
        EXPECT_TRUE(read.m_BoolValues[0]);
        // The floats sit at offset 4 in the stream, yet the values read must lie on a 16-byte
        // boundary.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(read.m_PositionValues.Get()) % 16);
    }

    TEST(ValueArray, DescriptionsFindTheFirstIdAndShareTheBoolSlots)
    {
        // Id 2 occurs at positions 1 and 3, and the search must answer 1. The bool, trigger and
        // bool entries hold indices 0, 1 and 2 of one shared range, hence three bool slots.
        ValueConstant entries[5] = {{1, kBoolType, 0}, {2, kTriggerType, 1}, {3, kBoolType, 2}, {2, kFloatType, 0}, {4, 5, 0}};
        ValueArrayConstant description;
        description.m_Count = 5;
        description.m_ValueArray = entries;
        EXPECT_EQ(1, FindValueIndex(description, 2));
        EXPECT_EQ(-1, FindValueIndex(description, 9));
        const ValueArrayCounts counts = CountValueSlots(description);
        EXPECT_EQ(3u, counts.bools);
        EXPECT_EQ(1u, counts.floats);
        EXPECT_EQ(0u, counts.ints + counts.positions + counts.quaternions + counts.scales) << "type 5 takes no slot";
    }

    TEST(ValueArray, AnEntryReadWithoutItsFieldsHasNoType)
    {
        // A stored description whose entries carry no fields: each entry keeps its construction values.
        ValueArrayConstant source;
        // A float entry, so a type that was read after all would show up as one float slot at the
        // end.
        ValueConstant one[1] = {{5, kFloatType, 0}};
        source.m_Count = 1;
        source.m_ValueArray = one;
        ChainedAllocator writing(4096, kMemTempAlloc);
        const dynamic_array<uint8_t> bytes = WriteStreamed(source, 0, &writing);
        TypeTree tree;
        GenerateTree(source, tree);
        // This node describes the array's element, so renaming its children affects every entry,
        // while the count keeps its name and is still read as 1.
        TypeTreeIterator data = tree.Root().FindChild("m_ValueArray.Array.data");
        ASSERT_FALSE(data.IsNull());
        ASSERT_STREQ("ValueConstant", data.Type());
        // Only names in the tree change, after the bytes were written; the reader then finds no
        // stored field matching a member of the entry.
        for (TypeTreeIterator field = data.Children(); !field.IsNull(); field = field.Next())
            tree.SetName(field, "stored_elsewhere");
        ChainedAllocator allocator(4096, kMemTempAlloc);
        ValueArrayConstant read;
        ReadSafe(read, tree, bytes, 0, &allocator);
        ASSERT_EQ(1u, read.m_Count);
        EXPECT_EQ(uint32_t(kLastType), read.m_ValueArray[0].m_Type);
        EXPECT_EQ(0u, CountValueSlots(read).floats);
    }
}
