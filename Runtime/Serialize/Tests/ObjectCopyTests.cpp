// Objects written to and read from byte arrays, and copies of every serialized field between two
// objects of one class.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Serialize/ObjectCopy.h"
#include "Runtime/Serialize/Tests/ObjectCopyTestSupport.h"

namespace
{
    // Owns the objects the tests create. Tests hold plain pointers and must not delete them, since
    // TearDown deletes whatever Make has listed.
    class ObjectCopyTest : public ::testing::Test
    {
    protected:

        template<class T>
        T* Make()
        {
            T* object = CreateObjectOfType<T>();
            objects.push_back(object);
            return object;
        }

        // Runs after a failed assertion as well, so a test that stops early still gives its
        // objects back.
        void TearDown() override
        {
            for (Object* object : objects)
                DeleteEngineObject(object);
        }

        AssetDouble* MakeFilledAsset()
        {
            AssetDouble* asset = Make<AssetDouble>();
            asset->SetName("Rock");
            asset->sample = MakeSample();
            // The asset refers to itself, which gives the reference a real instance ID without a
            // second object.
            asset->reference = PPtr<Object>(asset);
            asset->payload = { 1, 2, 3, 4, 5, 6, 7 };
            return asset;
        }

        std::vector<Object*> objects;
    };

    TEST_F(ObjectCopyTest, AnObjectRoundTripsThroughAnArrayInEitherByteOrder)
    {
        for (uint32_t flags : { 0u, uint32_t(kTransferSwapEndianess) })
        {
            AssetDouble* source = MakeFilledAsset();
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            bytes.push_back(0xEE);   // replaced, not appended to
            // Recording starts before the write, so the empty log expected at the end covers both
            // directions.
            LogRecorder log;
            WriteObjectToVector(*source, bytes, flags);
            EXPECT_EQ(bytes.size(), bytes.capacity());

            AssetDouble* destination = Make<AssetDouble>();
            ReadObjectFromVector(*destination, bytes, flags);
            EXPECT_STREQ("Rock", destination->GetName());
            ExpectSamplesEqual(source->sample, destination->sample);
            // The reference travels as an ID and is not redirected: the destination ends up
            // pointing at the source, not at itself.
            EXPECT_EQ(source->GetInstanceID(), destination->reference.GetInstanceID());
            EXPECT_EQ(source->payload, destination->payload);
            EXPECT_EQ("", log.Text());
        }
    }

    TEST_F(ObjectCopyTest, AWrittenObjectTakesExactlyItsStreamedSize)
    {
        // Name "" (4 bytes), the sample, the reference (12) and the payload's count (4): the payload
        // is sized so the whole comes to 300 bytes, more than one block.
        AssetDouble* asset = Make<AssetDouble>();
        // The probe measures the object with an empty payload, which is the part of the size that
        // stays fixed.
        dynamic_array<uint8_t> probe(kMemTempAlloc);
        WriteObjectToVector(*asset, probe);
        const size_t fixed = probe.size();
        // Guards the unsigned subtraction below, which would wrap to a huge payload if the fixed
        // part were larger than 300.
        ASSERT_LT(fixed, 300u);
        // The payload's count takes four bytes whatever its value, so the padding is plain
        // subtraction: a fixed part of 120 bytes, for instance, would leave 180 for the payload.
        asset->payload.assign(300 - fixed, 0xAB);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToVector(*asset, bytes);
        EXPECT_EQ(300u, bytes.size());
        EXPECT_EQ(300u, bytes.capacity());
        EXPECT_EQ(0xAB, bytes[299]);
    }

    TEST_F(ObjectCopyTest, ReadingPastTheEndIsReportedAndKeepsWhatWasRead)
    {
        AssetDouble* source = MakeFilledAsset();
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToVector(*source, bytes);
        // The payload is transferred last, so the name and the sample lie before the cut and must
        // still arrive whole.
        bytes.resize_uninitialized(bytes.size() - 10);   // the payload is cut short

        AssetDouble* destination = Make<AssetDouble>();
        LogRecorder log;
        ReadObjectFromVector(*destination, bytes);
        EXPECT_TRUE(log.Contains("Error while reading serialized data."));
        EXPECT_TRUE(log.Contains("The file 'MemoryStream' is corrupted!"));
        EXPECT_STREQ("Rock", destination->GetName());
        ExpectSamplesEqual(source->sample, destination->sample);

        // An empty array: block 0 has no memory, nothing is read.
        AssetDouble* fresh = Make<AssetDouble>();
        dynamic_array<uint8_t> empty(kMemTempAlloc);
        // Without clearing, the message from the truncated read would satisfy the check on the
        // empty one.
        log.Clear();
        ReadObjectFromVector(*fresh, empty);
        EXPECT_TRUE(log.Contains("Error while reading serialized data."));
        EXPECT_STREQ("", fresh->GetName());
        EXPECT_EQ(0, fresh->sample.count);
        EXPECT_TRUE(fresh->payload.empty());
    }

    TEST_F(ObjectCopyTest, CopySerializedCopiesEveryFieldThenChecksAndWakesTheDestination)
    {
        AssetDouble* source = MakeFilledAsset();
        AssetDouble* destination = Make<AssetDouble>();
        LogRecorder log;
        CopySerialized(*source, *destination);
        EXPECT_STREQ("Rock", destination->GetName());
        ExpectSamplesEqual(source->sample, destination->sample);
        EXPECT_EQ(source->payload, destination->payload);
        // Comparing the whole list fixes the order as well as the number of calls: the consistency
        // check comes first, then a single wake-up with mode 0.
        EXPECT_EQ((std::vector<std::string>{ "CheckConsistency", "AwakeAfterLoad:0" }), destination->calls);
        // Being copied from must not check or wake an object.
        EXPECT_TRUE(source->calls.empty());
        EXPECT_EQ("", log.Text());
    }

    // Sharing a class is not enough for a copy: script objects may differ in fields from one
    // instance to another, so the layouts themselves have to match.
    TEST_F(ObjectCopyTest, CopySerializedRefusesObjectsOfDifferentLayouts)
    {
        AssetDouble* asset = MakeFilledAsset();
        ScriptAssetDouble* script = Make<ScriptAssetDouble>();
        script->speed = 2.0f;
        // Same class as script but with one more field. Its speed of 9 differs from script's 2, so
        // a wrongly permitted copy in either direction would show.
        ScriptAssetDouble* wider = Make<ScriptAssetDouble>();
        wider->hasExtraField = true;
        wider->speed = 9.0f;
        // Its speed starts at 0, so finding 2 afterwards proves that the matching copy took place.
        ScriptAssetDouble* same = Make<ScriptAssetDouble>();
        AssetDouble* untouched = Make<AssetDouble>();
        untouched->SetName("Kept");

        struct Case
        {
            Object* source;
            Object* destination;
            bool copied;
        };
        const Case cases[] = {
            { asset, script, false },     // different classes
            { script, untouched, false }, // ... either way round
            { script, wider, false },     // script objects whose fields differ
            { wider, script, false },
            { script, same, true },       // same fields: copied
        };
        for (const Case& c : cases)
        {
            // A new recorder for each case makes the count belong to that one copy: one message
            // when refused, none when copied.
            LogRecorder log;
            CopySerialized(*c.source, *c.destination);
            EXPECT_EQ(c.copied ? 0u : 1u, log.Count("Source and Destination Types do not match"));
        }
        // A refusal must come before anything is written: the name survives, and the destination
        // is neither checked nor woken.
        EXPECT_STREQ("Kept", untouched->GetName());
        EXPECT_TRUE(untouched->calls.empty());
        EXPECT_EQ(9.0f, wider->speed);
        EXPECT_EQ(2.0f, script->speed);
        EXPECT_EQ(2.0f, same->speed);
    }
}
