/*
 * Checks the storage rules of dynamic_array: when it grows and by how much, who owns the memory,
 * and what a failed growth leaves behind. The tests watch data(), capacity() and owns_data()
 * beside the elements, because a wrong storage choice may not show in the values. Integers cover
 * the plain cases, while core::string elements cover those whose own storage has to survive a
 * reallocation.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "Runtime/Utilities/Tests/ContainerTestSupport.h"

TEST(DynamicArray, PushBackDoublesTheCapacityFromOne)
{
    dynamic_array<int> a;
    EXPECT_EQ(0u, a.capacity());
    EXPECT_EQ(kMemDynamicArray, a.label());
    // Capacity after each push: it doubles when the array is full, so pushes 3, 5 and 9 give 4, 8
    // and 16.
    const size_t expected[] = { 1, 2, 4, 4, 8, 8, 8, 8, 16 };
    for (size_t i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i)
    {
        a.push_back(static_cast<int>(i * 10));
        EXPECT_EQ(expected[i], a.capacity()) << "after push " << i + 1;
    }
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(static_cast<int>(i * 10), a[i]);

    dynamic_array<int, 16> aligned;
    // The new slot has no value until it is assigned through the returned reference, so it must be
    // written before it is read.
    aligned.emplace_back_uninitialized() = 7;
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(aligned.data()) % 16);
    EXPECT_EQ(7, aligned[0]);
}

TEST(DynamicArray, ExternalStorageIsCopiedOnFirstGrowthAndNeverFreed)
{
    int external[3] = { 1, 2, 3 };
    dynamic_array<int> a(kMemTempAlloc);
    a.assign_external(external, external + 3);
    EXPECT_FALSE(a.owns_data());
    EXPECT_EQ(3u, a.capacity());
    EXPECT_EQ(external, a.data());

    ASSERT_TRUE(a.reserve(2));  // already enough room: stays external
    EXPECT_EQ(external, a.data());

    // All three places are taken, so this push moves the contents to an owned block of twice the
    // capacity, 6.
    a.push_back(4);
    EXPECT_TRUE(a.owns_data());
    EXPECT_NE(external, a.data());
    EXPECT_EQ(6u, a.capacity());
    const int expected[] = { 1, 2, 3, 4 };
    ASSERT_EQ(4u, a.size());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], a[i]);
    EXPECT_EQ(1, external[0]);

    // Wrapping again frees the owned block; clearing an external array releases nothing.
    a.assign_external(external, external + 2);
    a.clear_dealloc();
    EXPECT_EQ(nullptr, a.data());
    EXPECT_EQ(0u, a.size());
    EXPECT_EQ(0u, a.capacity());
    EXPECT_TRUE(a.owns_data());

    // Assigning other contents to a wrapper takes an owned block instead of writing into the memory.
    dynamic_array<int> b;
    b.assign_external(external, external + 3);
    const int other[] = { 9, 9 };
    // Two elements would fit in the three borrowed places, so capacity alone cannot decide;
    // external[1] would become 9 if they were written there.
    b.assign(other, other + 2);
    EXPECT_TRUE(b.owns_data());
    EXPECT_EQ(2, external[1]);
    EXPECT_EQ(9, b[1]);
}

TEST(DynamicArray, ResizeAndInsertGrowthRules)
{
    dynamic_array<uint8_t> a;
    a.resize_uninitialized(5);
    EXPECT_EQ(5u, a.capacity());
    a.resize_uninitialized(6, true);
    EXPECT_EQ(10u, a.capacity());
    // Twice 10 is 20, still short of 25, so the requested size wins over doubling.
    a.resize_uninitialized(25, true);
    EXPECT_EQ(25u, a.capacity());
    a.resize_uninitialized(3);
    EXPECT_EQ(25u, a.capacity());
    EXPECT_EQ(3u, a.size());

    dynamic_array<int> b;
    b.resize_initialized(3, 7);
    const int range[] = { 1, 2 };
    b.insert(b.begin() + 1, range, range + 2);  // needs 5, doubling gives 6
    EXPECT_EQ(6u, b.capacity());
    const int expected[] = { 7, 1, 2, 7, 7 };
    ASSERT_EQ(5u, b.size());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], b[i]);
    const int many[20] = {};
    b.insert(b.end(), many, many + 20);  // needs 25 > 12
    EXPECT_EQ(25u, b.capacity());
    // The 25 places are full, so two more elements need another block while the source range still
    // lies in the old one. The values 1 and 2 must be read before that block goes away.
    b.insert(b.begin(), b.begin() + 1, b.begin() + 3);  // a range of the array itself
    EXPECT_EQ(1, b[0]);
    EXPECT_EQ(2, b[1]);
    EXPECT_EQ(7, b[2]);
    b.erase(b.begin(), b.begin() + 2);
    EXPECT_EQ(7, b[0]);
    EXPECT_EQ(25u, b.size());
    b.resize_initialized(2);
    EXPECT_EQ(2u, b.size());
}

TEST(DynamicArray, CopiesAndLabels)
{
    dynamic_array<int> source(kMemTempAlloc);
    for (int i = 0; i < 5; ++i)
        source.push_back(i);
    dynamic_array<int> copy(source);
    EXPECT_EQ(kMemTempAlloc, copy.label());
    EXPECT_EQ(5u, copy.size());
    EXPECT_NE(source.data(), copy.data());

    dynamic_array<int> target(kMemDefault);
    target = source;
    EXPECT_EQ(kMemDefault, target.label());
    EXPECT_EQ(4, target[4]);

    // The move leaves the source without a block, so the two arrays cannot both free the same one.
    dynamic_array<int> moved(std::move(copy));
    EXPECT_EQ(5u, moved.size());
    EXPECT_EQ(nullptr, copy.data());
}

TEST(DynamicArray, ElementsWithOwnStorageSurviveGrowthAndSelfReferences)
{
    dynamic_array<core::string> names;
    names.push_back(core::string("a long name that lives on the heap"));
    // names[0] refers into the very block that a growth replaces, so the new string must be made
    // from it before the old elements are moved away or destroyed.
    for (int i = 0; i < 10; ++i)
        names.push_back(names[0]);  // the source moves while the array grows
    names.emplace_back("emplaced");
    ASSERT_EQ(12u, names.size());
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(core::string("a long name that lives on the heap"), names[i]);
    EXPECT_EQ(core::string("emplaced"), names[11]);

    const core::string extra[] = { core::string("x"), core::string("y") };
    names.insert(names.begin() + 1, extra, extra + 2);
    EXPECT_EQ(core::string("x"), names[1]);
    EXPECT_EQ(core::string("y"), names[2]);
    names.erase(names.begin() + 1);
    EXPECT_EQ(core::string("y"), names[1]);
    names.resize_initialized(3);
    names.pop_back();
    EXPECT_EQ(2u, names.size());
}

TEST(DynamicArray, FailedAllocationLeavesTheArrayUnchanged)
{
    dynamic_array<int> a;
    a.push_back(1);
    a.push_back(2);
    const int* before = a.data();
    // Turns the byte size into an element count, so that the request in bytes is the impossible
    // size.
    size_t count = kImpossibleAllocationSize / sizeof(int);

    EXPECT_FALSE(a.reserve(count));
    a.resize_uninitialized(count);
    a.resize_initialized(count, 5);
    EXPECT_FALSE(a.reserve(size_t(-1) / 2));  // the byte size would overflow

    EXPECT_EQ(before, a.data());
    EXPECT_EQ(2u, a.size());
    EXPECT_EQ(2u, a.capacity());
    EXPECT_EQ(1, a[0]);
    EXPECT_EQ(2, a[1]);

    int external[2] = { 3, 4 };
    a.assign_external(external, external + 2);
    // A wrapper that fails to grow keeps pointing at the borrowed memory and still does not own
    // it.
    EXPECT_FALSE(a.reserve(count));
    EXPECT_EQ(external, a.data());
    EXPECT_FALSE(a.owns_data());
}
