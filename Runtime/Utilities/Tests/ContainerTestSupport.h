#pragma once
// Shared helpers of the container tests.
#include <cstddef>
#include <gtest/gtest.h>

// A size no allocator can satisfy (beyond any address space): the allocation entry point reports
// out of memory and returns null.
constexpr size_t kImpossibleAllocationSize = size_t(1) << 52;

// Creates the common-string table for a test and destroys it afterwards, as the runtime
// initialisation and cleanup passes do.
class CommonStringTableFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};
