// The kit's stream over an engine file: which reads the page serves, which go straight to the file,
// how a read past the end fails, and that a writer's bytes reach the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Files/FileSystemHandler.h"
#include "Runtime/GI/Enlighten/Tests/GITestSupport.h"
#include "Runtime/GI/Enlighten/VeltoGeoStream.h"
#include "Testing/GIWriter/GIWriter.h"

namespace
{
    uint8_t GeoStreamTestByte(uint64_t position) { return uint8_t(position * 13 + 1); }

    class VeltoGeoStreamTest : public GIDataTest
    {
    protected:
        // A file of length bytes, byte i = GeoStreamTestByte(i), opened for reading.
        void OpenFile(size_t length)
        {
            path = folder + "/stream.bin";
            FILE* file = fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file);
            for (size_t i = 0; i < length; ++i)
                fputc(GeoStreamTestByte(i), file);
            fclose(file);
            ASSERT_TRUE(accessor.OpenPath(path.c_str(), kFileOpenRead));
        }
        void TearDown() override
        {
            accessor.Close();
            GIDataTest::TearDown();
        }
        static bool HoldsFileBytes(const std::vector<uint8_t>& bytes, uint64_t from)
        {
            for (size_t i = 0; i < bytes.size(); ++i)
                if (bytes[i] != GeoStreamTestByte(from + i))
                    return false;
            return true;
        }

        std::string path;
        FileAccessor accessor;
    };
}

TEST_F(VeltoGeoStreamTest, ReadsFromThePageOrStraightFromTheFileAndFailsPastTheEnd)
{
    struct Case
    {
        const char* name;
        uint64_t fileLength, position, size;
        bool read, direct;
    };
    const Case cases[] = {
        {"inside the first page", 10000, 100, 4, true, false},
        {"crossing a page boundary", 10000, 4094, 4, true, true},
        {"longer than a page", 10000, 10, 5000, true, true},
        {"in the partly filled last page", 10000, 9990, 10, true, false},
        {"past the end of the file", 10000, 9990, 11, false, false},
        {"starting past the end", 100, 200, 4, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        accessor.Close();
        OpenFile(size_t(c.fileLength));
        VeltoGeoStream stream(accessor);
        EXPECT_TRUE(stream.SetPosition(c.position));
        std::vector<uint8_t> bytes(size_t(c.size));
        EXPECT_EQ(c.read ? 1u : 0u, stream.Read(bytes.data(), size_t(c.size), 1));
        EXPECT_EQ(c.read, stream.IsOk());
        EXPECT_EQ(c.direct, stream.GetDirectFlag());
        if (c.read)
        {
            EXPECT_TRUE(HoldsFileBytes(bytes, c.position));
            EXPECT_EQ(c.position + c.size, stream.GetPosition());
        }
        EXPECT_EQ(c.fileLength, stream.GetLength());
    }
}

TEST_F(VeltoGeoStreamTest, ElementReadsSeeksBackAndZeroLengthReads)
{
    OpenFile(9000);
    VeltoGeoStream stream(accessor);
    uint32_t words[3] = {};
    ASSERT_TRUE(stream.SetPosition(4200));
    EXPECT_EQ(3u, stream.Read(words, 4, 3));
    std::vector<uint8_t> got(12);
    memcpy(got.data(), words, 12);
    EXPECT_TRUE(HoldsFileBytes(got, 4200));

    // Back before the held page: the first page is read again, not the file straight.
    ASSERT_TRUE(stream.SetPosition(8));
    uint8_t two[2] = {};
    EXPECT_EQ(2u, stream.Read(two, 1, 2));
    EXPECT_EQ(GeoStreamTestByte(8), two[0]);
    EXPECT_EQ(GeoStreamTestByte(9), two[1]);
    EXPECT_FALSE(stream.GetDirectFlag());

    EXPECT_EQ(0u, stream.Read(two, 1, 0));
    EXPECT_EQ(0u, stream.Read(two, 0, 5));
    EXPECT_TRUE(stream.IsOk());
    EXPECT_EQ(10u, stream.GetPosition());

    // Once a read failed the stream stays failed, even for a read that would succeed.
    ASSERT_TRUE(stream.SetPosition(8999));
    EXPECT_EQ(0u, stream.Read(two, 1, 2));
    ASSERT_TRUE(stream.SetPosition(0));
    EXPECT_EQ(2u, stream.Read(two, 1, 2));
    EXPECT_FALSE(stream.IsOk());
}

TEST_F(VeltoGeoStreamTest, WritesReachTheFileThroughThePageAndStraight)
{
    path = folder + "/written.bin";
    ASSERT_TRUE(accessor.OpenPath(path.c_str(), kFileOpenReadWrite));
    std::vector<uint8_t> expected;
    {
        VeltoGeoStream stream(accessor);
        const giwriter::Bytes small = giwriter::SampleBlockBytes(1, 100);
        const giwriter::Bytes large = giwriter::SampleBlockBytes(2, 6000);
        EXPECT_EQ(1u, stream.Write(small.data(), small.size(), 1));  // into the page
        EXPECT_EQ(25u, stream.Write(small.data(), 4, 25));            // the page again
        EXPECT_EQ(1u, stream.Write(large.data(), large.size(), 1));  // flushes, then straight
        EXPECT_EQ(1u, stream.Write(small.data(), 1, 1));              // a page of its own...
        EXPECT_EQ(1u, stream.Write(small.data(), 1, 1));
        ASSERT_TRUE(stream.SetPosition(100000));                      // ...flushed by a write with a gap
        EXPECT_EQ(1u, stream.Write(small.data(), 1, 1));
        EXPECT_TRUE(stream.IsOk());
        expected.insert(expected.end(), small.begin(), small.end());
        expected.insert(expected.end(), small.begin(), small.end());
        expected.insert(expected.end(), large.begin(), large.end());
        expected.push_back(small[0]);
        expected.push_back(small[0]);
    }
    accessor.Close();
    // The last byte was buffered and never flushed: the stream does not flush on destruction.
    FILE* file = fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, file);
    std::vector<uint8_t> contents(expected.size() + 16);
    contents.resize(fread(contents.data(), 1, contents.size(), file));
    fclose(file);
    EXPECT_EQ(expected, contents);
}
