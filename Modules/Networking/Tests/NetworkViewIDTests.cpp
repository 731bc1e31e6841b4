// View ids: the text form, the batches a server records and a client receives, who owns an id,
// and the ids a player takes from its batches.
#include <gtest/gtest.h>

#include "Modules/Networking/NetworkViewID.h"
#include "Modules/Networking/NetworkViewIDStream.h"
#include "Modules/Networking/Tests/NetworkTestSupport.h"

namespace networkviewidtests
{
    // Refused with an error naming the id, and sent as the zero id.
    void ExpectUnsendable(const NetworkViewID& viewID)
    {
        networktest::NetworkLogCapture log;
        peernet::BitStream stream;
        WriteCompressedViewID(stream, viewID);
        EXPECT_TRUE(log.Contains(std::string("View ID ") + viewID.ToString().c_str() + " does not fit")) << log.Text();
        NetworkViewID read = viewID;
        ASSERT_TRUE(ReadCompressedViewID(stream, read));
        EXPECT_TRUE(read.IsZero());
    }
}

TEST(NetworkViewID, TextFormsNameTheKindOfId)
{
    EXPECT_EQ("SceneID: 5 Level Prefix: 3", std::string(NetworkViewID::Scene(3, 5).ToString().c_str()));
    EXPECT_EQ("AllocatedID: 77", std::string(NetworkViewID::Allocated(77).ToString().c_str()));
    EXPECT_TRUE(NetworkViewID().IsZero());
    EXPECT_NE(NetworkViewID::Scene(0, 4), NetworkViewID::Allocated(4));
}

TEST(ViewIDBatchAllocator, AServerAnswersTheRecordedOwnerOfEachBatch)
{
    ViewIDBatchAllocator allocator;
    allocator.Clear(50, 100, 0, 0);
    EXPECT_EQ(0, allocator.AssignBatch(1));
    EXPECT_EQ(1, allocator.AssignBatch(1));
    EXPECT_EQ(2, allocator.AssignBatch(2));
    EXPECT_EQ(1, allocator.FindOwner(NetworkViewID::Allocated(99)));
    EXPECT_EQ(2, allocator.FindOwner(NetworkViewID::Allocated(100)));
    EXPECT_EQ(-1, allocator.FindOwner(NetworkViewID::Allocated(150)));  // never handed out
    EXPECT_EQ(0, allocator.FindOwner(NetworkViewID::Scene(1, 99)));     // scene ids are the server's
}

TEST(ViewIDBatchAllocator, AClientOwnsItsBatchesAndTheServerTheRest)
{
    ViewIDBatchAllocator allocator;
    allocator.Clear(50, 100, 0, 3);
    allocator.FeedBatch(4);
    allocator.FeedBatch(6);
    EXPECT_EQ(3, allocator.FindOwner(NetworkViewID::Allocated(200)));
    EXPECT_EQ(3, allocator.FindOwner(NetworkViewID::Allocated(349)));
    EXPECT_EQ(0, allocator.FindOwner(NetworkViewID::Allocated(250)));  // batch 5: never received
    EXPECT_EQ(0, allocator.FindOwner(NetworkViewID::Allocated(10)));
    EXPECT_EQ(100u, allocator.CountAvailable());
}

TEST(ViewIDBatchAllocator, TakenIdsComeInBatchOrderAndSkipTheZeroId)
{
    ViewIDBatchAllocator allocator;
    allocator.Clear(2, 2, 0, 1);
    allocator.FeedBatch(0);  // ids 0 and 1: 0 is "no view"
    allocator.FeedBatch(3);  // ids 6 and 7
    NetworkViewID id;
    ASSERT_TRUE(allocator.TakeViewID(id));
    EXPECT_EQ(NetworkViewID::Allocated(1), id);
    ASSERT_TRUE(allocator.TakeViewID(id));
    EXPECT_EQ(NetworkViewID::Allocated(6), id);
    ASSERT_TRUE(allocator.TakeViewID(id));
    EXPECT_EQ(NetworkViewID::Allocated(7), id);
    EXPECT_FALSE(allocator.TakeViewID(id));
    EXPECT_TRUE(id.IsZero());

    // A server's own batch stays recorded as its own, so it still answers owners as a server.
    ViewIDBatchAllocator server;
    server.Clear(2, 2, 0, 0);
    EXPECT_EQ(0, server.AssignBatch(5));
    EXPECT_EQ(1, server.AssignOwnBatch(0));
    ASSERT_TRUE(server.TakeViewID(id));
    EXPECT_EQ(NetworkViewID::Allocated(2), id);
    EXPECT_EQ(5, server.FindOwner(NetworkViewID::Allocated(1)));
    EXPECT_EQ(0, server.FindOwner(NetworkViewID::Allocated(3)));
}

namespace
{
    struct CompressedViewIDCase
    {
        NetworkViewID viewID;
        unsigned bits;
    };
}

TEST(CompressedViewID, EachFormTakesItsBitsAndReadsBack)
{
    const CompressedViewIDCase cases[] = {
        {NetworkViewID::Scene(3, 5), 16},       {NetworkViewID::Scene(15, 1023), 16}, {NetworkViewID::Scene(3, 1024), 32},
        {NetworkViewID::Scene(16, 5), 32},      {NetworkViewID::Scene(32767, 16383), 32}, {NetworkViewID::Allocated(16383), 16},
        {NetworkViewID::Allocated(16384), 32}, {NetworkViewID::Allocated(536870911), 32}, {NetworkViewID(), 16},
    };
    for (const CompressedViewIDCase& c : cases)
    {
        peernet::BitStream stream;
        stream.Write1();  // off byte boundaries, as inside a state message
        WriteCompressedViewID(stream, c.viewID);
        EXPECT_EQ(c.bits + 1, stream.GetNumberOfBitsUsed()) << c.viewID.ToString().c_str();
        bool marker = false;
        ASSERT_TRUE(stream.Read(marker));
        NetworkViewID read;
        ASSERT_TRUE(ReadCompressedViewID(stream, read));
        EXPECT_EQ(c.viewID, read) << c.viewID.ToString().c_str();
        EXPECT_EQ(0u, stream.GetNumberOfUnreadBits());
    }
}

TEST(CompressedViewID, TheBitsAreLowBytesFirstAsTheWriterLaysThemOut)
{
    // Allocated 0x1234 (14 bits): 0, 1, then the low byte 0x34 whole, then the low 6 bits of 0x12.
    peernet::BitStream stream;
    WriteCompressedViewID(stream, NetworkViewID::Allocated(0x1234));
    ASSERT_EQ(16u, stream.GetNumberOfBitsUsed());
    const unsigned char* bytes = stream.GetData();
    EXPECT_EQ(0x4D, bytes[0]);  // 01 001101
    EXPECT_EQ(0x12, bytes[1]);  // 00 010010: the rest of 0x34, then 010010
}

TEST(CompressedViewID, ShortStreamsAndUnsendableIdsGiveTheZeroId)
{
    peernet::BitStream shortStream;
    for (int i = 0; i < 15; ++i)
        shortStream.Write0();
    NetworkViewID read = NetworkViewID::Allocated(9);
    EXPECT_FALSE(ReadCompressedViewID(shortStream, read));
    EXPECT_TRUE(read.IsZero());

    // A long form cut short after its first 16 bits.
    peernet::BitStream cut;
    cut.Write1();
    cut.Write0();
    for (int i = 0; i < 20; ++i)
        cut.Write1();
    read = NetworkViewID::Allocated(9);
    EXPECT_FALSE(ReadCompressedViewID(cut, read));
    EXPECT_TRUE(read.IsZero());

    // The reserved 64-bit form reads its type and nothing more.
    peernet::BitStream reserved;
    reserved.Write1();
    reserved.Write1();
    reserved.Write0();  // scene
    for (int i = 0; i < 61; ++i)
        reserved.Write1();
    ASSERT_TRUE(ReadCompressedViewID(reserved, read));
    EXPECT_EQ(NetworkViewID::Scene(0, 0), read);

    networkviewidtests::ExpectUnsendable(NetworkViewID::Allocated(536870912));
    networkviewidtests::ExpectUnsendable(NetworkViewID::Scene(32768, 1));
    networkviewidtests::ExpectUnsendable(NetworkViewID::Scene(1, 16384));
}
