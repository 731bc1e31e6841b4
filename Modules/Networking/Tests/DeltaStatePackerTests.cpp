// The state packer: what a value costs on the wire with and without delta marks, what the new state
// buffer keeps, and how a reader copes with a short message or a short previous state.
#include <gtest/gtest.h>

#include <cstring>

#include "Modules/Networking/DeltaStatePacker.h"
#include "Platform/PeerTransport/BitStream.h"

namespace
{
    // The bytes a state buffer holds for a float.
    std::vector<uint8_t> PackerTestFloatBytes(float value)
    {
        // The float's raw bytes in the host's order, so a test can compare a state buffer with an
        // exact value.
        std::vector<uint8_t> bytes(4);
        std::memcpy(bytes.data(), &value, 4);
        return bytes;
    }

    // One value of each kind, in the order the tests write and read them.
    struct PackerTestValues
    {
        bool flag = false;
        uint8_t byte = 0;
        int32_t number = 0;
        float real = 0;
        Vector3f vector{0, 0, 0};
        Quaternionf rotation{0, 0, 0, 1};
        NetworkViewID viewID;
        uint8_t bytes[3] = {0, 0, 0};

        // One routine serves both directions, so the writing and the reading order cannot drift
        // apart.
        void Serialize(StatePacker& packer)
        {
            packer.SerializeBool(flag);
            packer.SerializeByte(byte);
            packer.SerializeInt(number);
            packer.SerializeFloat(real, 1e-5f);
            packer.SerializeVector3(vector, 1e-5f);
            packer.SerializeQuaternion(rotation, 1e-4f);
            packer.SerializeViewID(viewID);
            packer.SerializeBytes(bytes, 3);
        }
        bool operator==(const PackerTestValues& o) const
        {
            return flag == o.flag && byte == o.byte && number == o.number && real == o.real && vector == o.vector && rotation == o.rotation &&
                   viewID == o.viewID && std::memcmp(bytes, o.bytes, 3) == 0;
        }
    };

    PackerTestValues PackerTestSample()
    {
        PackerTestValues values;
        values.flag = true;
        values.byte = 200;
        values.number = -123456;
        values.real = 2.5f;
        values.vector = Vector3f(1, -2, 3);
        values.rotation = Quaternionf(0, 0.7071f, 0, 0.7071f);
        // 16383 is the largest allocated id the 16-bit compressed form holds, so 16384 is the
        // first that needs 32 bits.
        values.viewID = NetworkViewID::Allocated(16384);
        values.bytes[0] = 9;
        values.bytes[2] = 7;
        return values;
    }
}

TEST(StatePacker, AFloatWithinTheToleranceCostsOneZeroBitAndKeepsThePreviousValue)
{
    // About 0.000005 away from the 1.0 written below, which is half the tolerance.
    const std::vector<uint8_t> previous = PackerTestFloatBytes(1.000005f);
    peernet::BitStream stream;
    std::vector<uint8_t> newState;
    StatePacker packer(stream, &newState, previous.data(), int32_t(previous.size()), false);
    float value = 1.0f;
    packer.SerializeFloat(value, 1e-5f);

    EXPECT_EQ(1u, stream.GetNumberOfBitsUsed());
    // The stream fills each byte from its highest bit, so the mask picks the first bit written: a
    // zero mark, meaning unchanged.
    EXPECT_EQ(0, stream.GetData()[0] & 0x80);
    EXPECT_FALSE(packer.HasChanged());
    // The base stays the value last sent, so a slow drift is still sent once it adds up.
    EXPECT_EQ(previous, newState);

    // The second message starts from the state the first one left, as successive updates of a view
    // would.
    peernet::BitStream drifted;
    std::vector<uint8_t> next;
    StatePacker again(drifted, &next, newState.data(), int32_t(newState.size()), false);
    float further = 0.99999f;  // within the tolerance of 1.0, not of 1.000005
    again.SerializeFloat(further, 1e-5f);
    EXPECT_TRUE(again.HasChanged());
    // One change mark and the 32 bits of the float. The value is 0.000015 away from the kept
    // 1.000005, more than the tolerance; had the base moved to 1.0, this drift would have gone
    // unsent.
    EXPECT_EQ(33u, drifted.GetNumberOfBitsUsed());
    EXPECT_EQ(PackerTestFloatBytes(0.99999f), next);
}

TEST(StatePacker, ValuesOfEveryKindRoundTripWithAndWithoutDelta)
{
    const PackerTestValues sent = PackerTestSample();
    for (const bool delta : {false, true})
        for (const bool againstPrevious : {false, true})
        {
            // Without delta marks the previous state plays no part, so three of the four
            // combinations are run.
            if (!delta && againstPrevious)
                continue;
            SCOPED_TRACE(delta ? (againstPrevious ? "delta against a previous state" : "delta from nothing") : "no delta");
            // A previous state equal in some values and different in others.
            std::vector<uint8_t> previous;
            if (againstPrevious)
            {
                // The number, the vector's y and the view id differ from the sample and the rest
                // is equal, so a single message mixes changed and unchanged values.
                PackerTestValues base = sent;
                base.number = 5;
                base.vector.y = 4;
                base.viewID = NetworkViewID::Scene(3, 5);
                peernet::BitStream scratch;
                // Only the state buffer this fills is wanted; the bits in the scratch stream are
                // thrown away.
                StatePacker baseWriter(scratch, &previous, nullptr, 0, false);
                base.Serialize(baseWriter);
            }

            peernet::BitStream stream;
            std::vector<uint8_t> writerState, readerState;
            PackerTestValues written = sent;
            // A null state buffer is what turns delta marks off. Writer and reader get the same
            // previous state, as two peers in step would have.
            StatePacker writer(stream, delta ? &writerState : nullptr, previous.data(), int32_t(previous.size()), false);
            written.Serialize(writer);
            EXPECT_TRUE(writer.HasChanged());

            // Starts from defaults that differ from the sample in every field, so a field the
            // reader skipped would fail the comparison.
            PackerTestValues received;
            StatePacker reader(stream, delta ? &readerState : nullptr, previous.data(), int32_t(previous.size()), true);
            received.Serialize(reader);
            EXPECT_TRUE(reader.IsOk());
            EXPECT_TRUE(received == sent);
            EXPECT_EQ(writerState, readerState);  // both sides keep the same base for the next message
            // The reader took exactly the bits the writer made; a surplus on either side would
            // shift whatever follows in a real message.
            EXPECT_EQ(0u, stream.GetNumberOfUnreadBits());
        }
}

TEST(StatePacker, AnUnchangedStateCostsOneBitPerValueAndReportsNoChange)
{
    const PackerTestValues values = PackerTestSample();
    std::vector<uint8_t> previous;
    peernet::BitStream scratch;
    // With no previous state to compare against, this pass fills the complete state that the
    // second one is measured by.
    StatePacker first(scratch, &previous, nullptr, 0, false);
    PackerTestValues copy = values;
    copy.Serialize(first);

    peernet::BitStream stream;
    std::vector<uint8_t> newState;
    StatePacker writer(stream, &newState, previous.data(), int32_t(previous.size()), false);
    // The packer takes its values by reference, so the second pass starts from a fresh copy, not
    // from what the first one left.
    copy = values;
    copy.Serialize(writer);
    // bool, byte, int, float, 3 + 4 floats, view id, byte range: one bit each.
    EXPECT_EQ(13u, stream.GetNumberOfBitsUsed());
    EXPECT_FALSE(writer.HasChanged());
    // The new state is complete even when nothing was sent, so it can serve as the next message's
    // base.
    EXPECT_EQ(previous, newState);
}

TEST(StatePacker, ABoolIsOneBitInBothModesAndChangesOnlyWhenItDiffers)
{
    for (const bool delta : {false, true})
        for (const bool previousValue : {false, true})
            for (const bool value : {false, true})
            {
                SCOPED_TRACE(testing::Message() << "delta " << delta << " previous " << previousValue << " value " << value);
                // A state buffer holds a bool as one byte, 0 or 1, although the wire spends only a
                // bit on it.
                const uint8_t previous[1] = {uint8_t(previousValue ? 1 : 0)};
                peernet::BitStream stream;
                std::vector<uint8_t> newState;
                StatePacker writer(stream, delta ? &newState : nullptr, previous, 1, false);
                bool written = value;
                writer.SerializeBool(written);
                EXPECT_EQ(1u, stream.GetNumberOfBitsUsed());
                // Without delta marks there is nothing to compare with, so a written value counts
                // as a change. With them, true after false is a change and true after true is not.
                EXPECT_EQ(delta ? value != previousValue : true, writer.HasChanged());

                // Starts as the opposite of the expected value, so the check passes only if the
                // reader really stored something.
                bool read = !value;
                std::vector<uint8_t> readState;
                StatePacker reader(stream, delta ? &readState : nullptr, previous, 1, true);
                reader.SerializeBool(read);
                EXPECT_TRUE(reader.IsOk());
                EXPECT_EQ(value, read);
                if (delta)
                    EXPECT_EQ(std::vector<uint8_t>{uint8_t(value ? 1 : 0)}, readState);
            }
}

TEST(StatePacker, AnExhaustedStreamClearsOkAndKeepsThePreviousValue)
{
    int32_t previousNumber = 42;
    std::vector<uint8_t> previous(4);
    std::memcpy(previous.data(), &previousNumber, 4);

    // No bit at all, and a change mark whose value is cut off.
    peernet::BitStream empty;
    peernet::BitStream cut;
    // A set mark promises a 32-bit number, but only 8 bits follow, so the read fails halfway
    // instead of at the mark.
    cut.Write1();
    cut.Write(uint8_t(1));
    for (peernet::BitStream* stream : {&empty, &cut})
    {
        std::vector<uint8_t> newState;
        StatePacker reader(*stream, &newState, previous.data(), 4, true);
        // Neither the previous 42 nor anything in the stream, so the 42 below can only come from
        // the previous state.
        int32_t value = 7;
        reader.SerializeInt(value);
        EXPECT_FALSE(reader.IsOk());
        EXPECT_EQ(42, value);
        // The failed value still fills its four bytes in the new state, with the previous content.
        EXPECT_EQ(previous, newState);
    }

    // Without delta the value stays what it was.
    peernet::BitStream shortStream;
    // 16 bits where a float needs 32. With no previous state to fall back on, the caller's 3.0 has
    // to survive.
    shortStream.Write(uint16_t(1));
    StatePacker plain(shortStream, nullptr, nullptr, 0, true);
    float real = 3.0f;
    plain.SerializeFloat(real, 0.0f);
    EXPECT_FALSE(plain.IsOk());
    EXPECT_EQ(3.0f, real);
}

TEST(StatePacker, AShortPreviousStateReadsZerosForTheMissingValues)
{
    // The previous state holds one int; the message marks both values unchanged.
    int32_t previousNumber = 9;
    std::vector<uint8_t> previous(4);
    std::memcpy(previous.data(), &previousNumber, 4);
    peernet::BitStream stream;
    // Three zero marks, one for each of the two ints and one for the view id.
    stream.Write0();
    stream.Write0();
    stream.Write0();

    std::vector<uint8_t> newState;
    StatePacker reader(stream, &newState, previous.data(), 4, true);
    // Both start away from the expected 9 and 0, and the view id below starts nonzero, so a value
    // left untouched would show.
    int32_t first = -1, second = -1;
    NetworkViewID viewID = NetworkViewID::Allocated(3);
    reader.SerializeInt(first);
    reader.SerializeInt(second);
    reader.SerializeViewID(viewID);
    // A short previous state is no stream error: all the marks were there, so ok stays set.
    EXPECT_TRUE(reader.IsOk());
    EXPECT_EQ(9, first);
    EXPECT_EQ(0, second);
    EXPECT_TRUE(viewID.IsZero());
    // Two ints of 4 bytes and a view id of 12 make 20. The missing values are stored as zeros, so
    // the new state has its full length although the previous one held only 4 bytes.
    EXPECT_EQ(size_t(4 + 4 + 12), newState.size());
}
