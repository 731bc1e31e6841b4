/*
 * Checks that the input manager unit's state exists only between the initialization pass and the
 * cleanup pass, and that the two passes together leave the kMemInput allocation count where it
 * started.
 */
#include <gtest/gtest.h>
#include "Runtime/Input/InputManagerUnit.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

TEST(InputManagerUnit, StateLivesUnderTheInputLabelBetweenThePasses)
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(kMemInput);
    ASSERT_NE(nullptr, allocator);
    const int32_t before = allocator->GetNumberOfAllocations();
    EXPECT_EQ(nullptr, GetInputManagerUnitState());

    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    InputManagerUnitState* state = GetInputManagerUnitState();
    ASSERT_NE(nullptr, state);
    // A fresh state has just the two highest bits set, 63 and 62.
    EXPECT_EQ(0xC000000000000000ull, state->flags);
    EXPECT_TRUE(state->names.empty());
    EXPECT_TRUE(state->entries.empty());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(state) % 16);

    // The cleanup pass destroys both arrays with their strings and frees the object.
    state->names.push_back(core::string("Horizontal", kMemInput));
    // This string needs a heap block of its own, so the final count would stay one too high if
    // cleanup freed the array without destroying its entries.
    state->entries.push_back(InputManagerUnitState::NamedEntry{core::string("a name longer than the inline buffer", kMemInput)});
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    EXPECT_EQ(nullptr, GetInputManagerUnitState());
    EXPECT_EQ(before, allocator->GetNumberOfAllocations());
}
