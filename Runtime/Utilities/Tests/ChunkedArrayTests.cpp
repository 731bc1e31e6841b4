#include <gtest/gtest.h>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/chunked_array.h"
#include "Runtime/Utilities/Tests/ContainerTestSupport.h"

namespace
{
    struct ExternalReference
    {
        core::string path;
        int type;
        void* pointer;
    };
}

TEST(ChunkedArray, ChunksComeAndGoAtTheBoundaries)
{
    chunked_array<int> a(4);
    for (int i = 0; i < 4; ++i)
        a.push_back(i);
    EXPECT_EQ(1u, a.chunk_count());
    const int* first = &a[0];
    a.push_back(4);  // the count reached the boundary: a second chunk
    EXPECT_EQ(2u, a.chunk_count());
    EXPECT_EQ(first, &a[0]);  // elements never move

    a.pop_back();  // removes the element of chunk 1: the (now empty) chunk stays
    EXPECT_EQ(2u, a.chunk_count());
    a.pop_back();  // removes an element of chunk 0: the empty chunk beyond goes
    EXPECT_EQ(1u, a.chunk_count());
    EXPECT_EQ(3u, a.size());
    EXPECT_EQ(2, a.back());

    ASSERT_TRUE(a.resize(9));
    EXPECT_EQ(3u, a.chunk_count());
    EXPECT_EQ(0, a[8]);
    ASSERT_TRUE(a.resize(0));
    EXPECT_EQ(1u, a.chunk_count());
    a.clear();
    EXPECT_EQ(0u, a.chunk_count());
    EXPECT_EQ(0u, a.size());
}

TEST(ChunkedArray, ResizeAppendsEmptyRecords)
{
    chunked_array<ExternalReference> refs(2, kMemTempAlloc);
    ASSERT_TRUE(refs.resize(3));
    for (size_t i = 0; i < refs.size(); ++i)
    {
        EXPECT_TRUE(refs[i].path.empty());
        EXPECT_EQ(kMemString, refs[i].path.label());
        EXPECT_EQ(0, refs[i].type);
        EXPECT_EQ(nullptr, refs[i].pointer);
    }
    refs[2].path = "library/a path long enough for the heap";
    refs.push_back(refs[2]);
    EXPECT_EQ(refs[2].path, refs[3].path);
    // The destructor destroys the strings and frees every chunk (checked by the sanitizer build).
}

TEST(ChunkedArray, FailedChunkAllocationLeavesTheArrayUnchanged)
{
    chunked_array<int> a(kImpossibleAllocationSize / sizeof(int));
    EXPECT_FALSE(a.push_back(1));
    EXPECT_FALSE(a.resize(2));
    EXPECT_EQ(0u, a.size());
    EXPECT_EQ(0u, a.chunk_count());
}
