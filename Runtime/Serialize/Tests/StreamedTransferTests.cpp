/*
 * Checks streamed transfers from single byte layouts up to whole objects. Samples and small
 * structs are written to memory and compared with literal bytes or read back, in both byte orders
 * and with truncated or altered data. Linked components then go through the other passes of the
 * same Transfer function: pointer remapping, collecting strong references and building type trees.
 * Tests that create engine objects also delete them, since the fixture itself does no clean-up.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <vector>
#include "Runtime/Objects/Tests/ObjectTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
    class StreamedTransferTest : public ::testing::Test
    {
    };

    // Copies into a standard vector so that results can be compared with literal byte lists.
    std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& a) { return std::vector<uint8_t>(a.begin(), a.end()); }

    struct BoolInt
    {
        bool b = true;
        // All four bytes differ, so the byte order can be read off the output.
        int32_t i = 0x01020304;
        static const char* GetTypeString() { return "BoolInt"; }
        template<class T> void Transfer(T& t) { t.Transfer(b, "b"); t.Align(); t.Transfer(i, "i"); }
    };
    struct OneString
    {
        core::string s;
        static const char* GetTypeString() { return "OneString"; }
        template<class T> void Transfer(T& t) { t.Transfer(s, "s"); }
    };
    struct OneStreamingInfo
    {
        StreamingInfo info;
        static const char* GetTypeString() { return "OneStreamingInfo"; }
        template<class T> void Transfer(T& t) { t.TransferStreamingInfo("m_StreamData", info); }
    };
    struct Typeless
    {
        std::vector<uint8_t> bytes;
        bool keep = true;   // false: read with a null destination
        int16_t tail = 0x0A0B;
        static const char* GetTypeString() { return "Typeless"; }
        template<class T> void Transfer(T& t)
        {
            // When writing, the size comes from the vector; when reading, the header call
            // overwrites it with the stored count. With keep off, the vector stays empty but the
            // size still tells the reader how many bytes to pass over.
            uint32_t size = uint32_t(bytes.size());
            t.TransferTypelessDataHeader("m_Bytes", size);
            if (t.IsReading() && keep)
                bytes.resize(size);
            t.TransferTypelessData(size, keep ? bytes.data() : nullptr);
            t.Transfer(tail, "tail");
        }
    };

    // Remembers every call and maps ids through a table.
    class RecordingFunctor : public GenerateIDFunctor
    {
    public:
        int32_t operator()(int32_t instanceID, uint32_t metaFlags) override
        {
            // Each call is recorded before the lookup, so ids without a mapping are remembered
            // too. Those ids are returned unchanged.
            calls.push_back({ instanceID, metaFlags });
            for (auto& m : mapping)
                if (m.first == instanceID)
                    return m.second;
            return instanceID;
        }
        std::vector<std::pair<int32_t, uint32_t>> calls;
        std::vector<std::pair<int32_t, int32_t>> mapping;
    };
}

TEST_F(StreamedTransferTest, RoundTripsEveryFieldKindInBothByteOrders)
{
    Sample original = MakeSample();
    dynamic_array<uint8_t> native = WriteStreamed(original);
    dynamic_array<uint8_t> swapped = WriteStreamed(original, kTransferSwapEndianess);
    // Swapping reorders bytes inside a value but never changes its width, so the sizes agree while
    // the contents differ.
    ASSERT_EQ(native.size(), swapped.size());
    EXPECT_NE(Bytes(native), Bytes(swapped));
    EXPECT_EQ(0u, native.size() % 4);

    // The count after the aligned bool lies at offset 4, in the byte order asked for.
    int32_t count;
    memcpy(&count, native.data() + 4, 4);
    EXPECT_EQ(original.count, count);
    memcpy(&count, swapped.data() + 4, 4);
    EXPECT_EQ(original.count, int32_t(__builtin_bswap32(uint32_t(count))));

    for (uint32_t flags : { 0u, uint32_t(kTransferSwapEndianess) })
    {
        Sample back;
        int64_t consumed = ReadStreamed(back, flags ? swapped : native, flags);
        // Consuming exactly what was written shows that reading and writing agree on every
        // alignment step, which equal field values alone would not prove.
        EXPECT_EQ(int64_t(native.size()), consumed);
        ExpectSamplesEqual(original, back);
    }
}

TEST_F(StreamedTransferTest, WritesTheDocumentedByteLayouts)
{
    BoolInt boolInt;
    OneString empty;
    OneString abc;
    abc.s = "abc";
    OneStreamingInfo info;
    info.info.offset = 1;
    info.info.size = 2;
    info.info.path = "ab";
    Typeless typeless;
    typeless.bytes = { 1, 2, 3, 4, 5 };

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> expected;
    };
    // The expected bytes are for a little-endian host. Streaming info "ab" takes offset 1, size 2,
    // length 2, two characters and two zeros, 16 bytes in all. Typeless data takes a count of 5,
    // five bytes, three zeros and the tail 0x0A0B as 0B 0A, so 14 bytes; nothing pads the end.
    const Case cases[] = {
        { "bool aligned before an int", Bytes(WriteStreamed(boolInt)), { 1, 0, 0, 0, 4, 3, 2, 1 } },
        { "bool aligned, other byte order", Bytes(WriteStreamed(boolInt, kTransferSwapEndianess)), { 1, 0, 0, 0, 1, 2, 3, 4 } },
        { "empty string", Bytes(WriteStreamed(empty)), { 0, 0, 0, 0 } },
        { "string and its padding", Bytes(WriteStreamed(abc)), { 3, 0, 0, 0, 'a', 'b', 'c', 0 } },
        { "streaming info", Bytes(WriteStreamed(info)), { 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0 } },
        { "typeless data", Bytes(WriteStreamed(typeless)), { 5, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0, 0x0B, 0x0A } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.bytes) << c.what;
}

TEST_F(StreamedTransferTest, TypelessDataCanBeSkippedAndStillAligns)
{
    Typeless source;
    source.bytes = { 1, 2, 3, 4, 5 };
    dynamic_array<uint8_t> bytes = WriteStreamed(source);

    Typeless skipping;
    skipping.keep = false;
    // Zeroed so that the value checked below can only come from the stream. The tail is found only
    // if the reader passes over the count, five bytes and three of padding, to offset 12.
    skipping.tail = 0;
    EXPECT_EQ(int64_t(bytes.size()), ReadStreamed(skipping, bytes));
    EXPECT_EQ(0x0A0B, skipping.tail);
    EXPECT_TRUE(skipping.bytes.empty());

    // A count of 0 moves nothing, not even an alignment.
    Typeless none;
    dynamic_array<uint8_t> emptyBytes = WriteStreamed(none);
    EXPECT_EQ((std::vector<uint8_t>{ 0, 0, 0, 0, 0x0B, 0x0A }), Bytes(emptyBytes));
    Typeless backNone;
    backNone.tail = 0;
    // Four bytes of count and two of tail.
    EXPECT_EQ(6, ReadStreamed(backNone, emptyBytes));
    EXPECT_EQ(0x0A0B, backNone.tail);
}

TEST_F(StreamedTransferTest, TruncatedOrDamagedDataIsReportedAndNeverOverruns)
{
    Sample original = MakeSample();
    dynamic_array<uint8_t> good = WriteStreamed(original);

    // Every truncation: one corrupted-data report (a line per failed bounds test, at most three), zeros
    // for what is missing, no overrun.
    for (size_t cut = 0; cut < good.size(); cut += 3)
    {
        // A new recorder for each cut starts the count from zero.
        LogRecorder log;
        Sample back;
        MemoryStreamReader reader(good.data(), cut, "cut data");
        StreamReadTransfer transfer(reader);
        TransferRoot(transfer, back);
        EXPECT_TRUE(reader.IsOutOfBounds()) << cut;
        size_t reports = log.Count("The file 'cut data' is corrupted! Remove it and launch velto again!\n[Position out of bounds!]");
        EXPECT_TRUE(reports >= 1 && reports <= 3) << cut;
    }

    // Counts past the end: the array stays empty and reading stops.
    // The numbers' count follows the name and its padding.
    std::string all(good.begin(), good.end());
    size_t nameAt = all.find(original.name.c_str());
    ASSERT_NE(std::string::npos, nameAt);
    // Rounds up to the next multiple of 4. The name starts at 56 and has 37 characters, so it ends
    // at 93, and (56 + 37 + 3) & ~3 gives 96.
    size_t numbersAt = (nameAt + original.name.size() + 3) & ~size_t(3);
    int32_t storedCount;
    memcpy(&storedCount, good.data() + numbersAt, 4);
    // Confirms that the computed offset really holds the count of the three numbers before it is
    // overwritten; otherwise the cases below would damage some other field.
    ASSERT_EQ(3, storedCount);
    // The largest int would overflow if multiplied by the element size in 32 bits, -1 is negative,
    // and 1000 looks plausible but asks for 4000 bytes, more than the sample holds.
    for (int32_t badCount : { 0x7FFFFFFF, -1, 1000 })
    {
        std::vector<uint8_t> bytes(good.begin(), good.end());
        memcpy(bytes.data() + numbersAt, &badCount, 4);
        LogRecorder log;
        Sample back;
        MemoryStreamReader reader(bytes.data(), bytes.size());
        StreamReadTransfer transfer(reader);
        TransferRoot(transfer, back);
        EXPECT_TRUE(back.numbers.empty()) << badCount;
        // Words and blob are intact in the data but come after the bad count. They stay empty
        // because the reader remains out of bounds once a check has failed.
        EXPECT_TRUE(back.words.empty()) << badCount;
        EXPECT_TRUE(back.blob.empty()) << badCount;
        EXPECT_TRUE(log.Contains("[Position out of bounds!]")) << badCount;
    }
}

TEST_F(StreamedTransferTest, MemoryReaderKeepsToItsRange)
{
    const uint8_t data[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    MemoryStreamReader reader(data, sizeof(data), "ranged");
    // The range begins at offset 2 and ends before offset 6, so the four bytes read are 3, 4, 5
    // and 6.
    reader.SetRange(2, 6);
    // Filled with 0xFF so that a zero seen later must have been written by the reader.
    uint8_t out[4] = { 0xFF, 0xFF, 0xFF, 0xFF };
    reader.Read(out, 4);
    EXPECT_EQ(3, out[0]);
    EXPECT_EQ(6, out[3]);
    EXPECT_FALSE(reader.IsOutOfBounds());

    LogRecorder log;
    uint8_t more = 0xFF;
    // The position is now 6, the end of the range. Data does exist there, so it is the range that
    // stops this read and not the end of the buffer.
    reader.Read(&more, 1);
    EXPECT_EQ(0, more);
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_EQ(1u, log.Count("The file 'ranged' is corrupted!"));
    // Out of bounds for good: positions are ignored and reads yield zeros without new reports.
    reader.SetPosition(2);
    reader.Read(out, 1);
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(1u, log.Count("corrupted"));

    // Before the minimum and past the data each fail their own test.
    MemoryStreamReader before(data, sizeof(data), "before");
    before.SetRange(4, 8);
    // Offset 2 lies inside the data but below the minimum of 4.
    EXPECT_FALSE(before.CheckRange(2, 1));
    MemoryStreamReader after(data, sizeof(data), "after");
    // Offset 4 plus 5 bytes ends at 9, beyond the 8 available. No range was set, so the maximum is
    // passed together with the end of the data.
    EXPECT_FALSE(after.CheckRange(4, 5));
    // One line for the read past the maximum, one before the minimum, two past the data and the maximum.
    EXPECT_EQ(4u, log.Count("[Position out of bounds!]"));
}

TEST_F(StreamedTransferTest, ObjectsRoundTripWithPointersInBothModes)
{
    LinkedComponent* a = CreateObjectOfType<LinkedComponent>();
    LinkedComponent* b = CreateObjectOfType<LinkedComponent>();
    GameObject* owner = CreateObjectOfType<GameObject>();
    a->mass = 2.5f;
    a->text = "first";
    a->strong = b;
    a->weak = owner;
    a->strongList.push_back(PPtr<Component>(b));
    // An empty pointer in the list has to survive as an entry of its own, with id 0.
    a->strongList.push_back(PPtr<Component>());
    a->owner = owner;

    // Memory-only mode: instance ids travel as they are.
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter writer(bytes);
        StreamWriteTransfer write(writer);
        a->TransferStreamedWrite(write);

        LinkedComponent* copy = CreateObjectOfType<LinkedComponent>();
        MemoryStreamReader reader(bytes.data(), bytes.size());
        StreamReadTransfer read(reader);
        copy->TransferStreamedRead(read);
        // The whole buffer is used up, so reading took the fields in the order and widths in which
        // they were written.
        EXPECT_EQ(int64_t(bytes.size()), reader.GetPosition());
        EXPECT_EQ(2.5f, copy->mass);
        EXPECT_STREQ("first", copy->text.c_str());
        EXPECT_EQ(b->GetInstanceID(), copy->strong.GetInstanceID());
        EXPECT_EQ(owner->GetInstanceID(), copy->weak.GetInstanceID());
        ASSERT_EQ(2u, copy->strongList.size());
        EXPECT_EQ(b->GetInstanceID(), copy->strongList[0].GetInstanceID());
        EXPECT_EQ(0, copy->strongList[1].GetInstanceID());
        EXPECT_EQ(owner, copy->owner);
        DeleteEngineObject(copy);
    }

    // Persistent-file mode: pointers become (file, local id) pairs and come back as instance ids.
    {
        // Declared before the scope object below, so it is destroyed after it and stays valid for
        // as long as the services are in use.
        FakePersistence persistence;
        // Gives b the local id 77 in "file" and the owner 5. The first of these is looked for in
        // the raw bytes below.
        persistence.entries.push_back({ b->GetInstanceID(), "file", 77, nullptr });
        persistence.entries.push_back({ owner->GetInstanceID(), "file", 5, nullptr });
        ObjectServices services = GetObjectServices();
        UsePersistenceDouble(services, &persistence);
        ScopedObjectServices scope(services);

        for (uint32_t swap : { 0u, uint32_t(kTransferSwapEndianess) })
        {
            uint32_t flags = kTransferReadWriteFromSerializedFile | swap;
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            MemoryStreamWriter writer(bytes);
            StreamWriteTransfer write(writer, flags);
            a->TransferStreamedWrite(write);
            // m_Strong follows the mass (4) and the aligned label (4 + 5 + 3).
            int32_t fileID;
            int64_t pathID;
            // The label's count, five characters and three zeros follow the mass, so the pointer
            // starts at 4 + 4 + 5 + 3 = 16. Its 64-bit part follows at 20, which isn't a multiple
            // of 8, hence memcpy.
            memcpy(&fileID, bytes.data() + 16, 4);
            memcpy(&pathID, bytes.data() + 20, 8);
            if (swap)
            {
                // The two numbers are swapped one by one; the pair isn't reversed as a block, so
                // their offsets are the same in both byte orders.
                fileID = int32_t(__builtin_bswap32(uint32_t(fileID)));
                pathID = int64_t(__builtin_bswap64(uint64_t(pathID)));
            }
            EXPECT_EQ(1, fileID);
            EXPECT_EQ(77, pathID);

            LinkedComponent* copy = CreateObjectOfType<LinkedComponent>();
            MemoryStreamReader reader(bytes.data(), bytes.size());
            StreamReadTransfer read(reader, flags);
            copy->TransferStreamedRead(read);
            EXPECT_EQ(b->GetInstanceID(), copy->strong.GetInstanceID());
            EXPECT_EQ(owner->GetInstanceID(), copy->weak.GetInstanceID());
            EXPECT_EQ(b->GetInstanceID(), copy->strongList[0].GetInstanceID());
            EXPECT_EQ(0, copy->strongList[1].GetInstanceID());
            EXPECT_EQ(owner, copy->owner);
            DeleteEngineObject(copy);
        }
    }
    DeleteEngineObject(a);
    DeleteEngineObject(b);
    DeleteEngineObject(owner);
}

TEST_F(StreamedTransferTest, RemapVisitsEveryPointerWithItsMetaFlags)
{
    LinkedComponent* a = CreateObjectOfType<LinkedComponent>();
    GameObject* owner = CreateObjectOfType<GameObject>();
    GameObject* replacement = CreateObjectOfType<GameObject>();
    // These ids need no objects behind them, because remapping a PPtr works on the number alone.
    // The owner is a raw pointer, so it and its replacement have to be real objects.
    a->strong = PPtr<Object>(100);
    a->weak = PPtr<Object>(200);
    a->strongList = { PPtr<Component>(300), PPtr<Component>(400) };
    a->owner = owner;

    RecordingFunctor functor;
    // 200 and 400 are left out on purpose, to show that unmapped pointers keep their ids.
    functor.mapping = { { 100, 101 }, { 300, 301 }, { owner->GetInstanceID(), replacement->GetInstanceID() } };

    // Without write-back the fields stay as they are.
    PPtrRemapTransfer look(0, false);
    look.SetGenerateIDFunctor(&functor);
    a->TransferRemapPPtrs(look);
    // The calls follow the order of the Transfer function. The mass and label cause none, each
    // list element causes its own with the flags of the list, and the weak pointer comes with no
    // flags.
    std::vector<std::pair<int32_t, uint32_t>> expected = {
        { 100, kMetaFlagStrongPPtr }, { 200, 0 }, { 300, kMetaFlagStrongPPtr }, { 400, kMetaFlagStrongPPtr },
        { owner->GetInstanceID(), kMetaFlagStrongPPtr | kMetaFlagHidden },
    };
    EXPECT_EQ(expected, functor.calls);
    EXPECT_EQ(100, a->strong.GetInstanceID());
    EXPECT_EQ(owner, a->owner);
    // The flag stack is back to its single base entry with no flags set, so every push during the
    // walk was matched by a pop.
    EXPECT_EQ(1u, look.GetMetaFlagDepth());
    EXPECT_EQ(0u, look.GetCurrentMetaFlags());

    PPtrRemapTransfer redirect(0x4080, true);
    redirect.SetGenerateIDFunctor(&functor);
    a->TransferRemapPPtrs(redirect);
    EXPECT_EQ(101, a->strong.GetInstanceID());
    EXPECT_EQ(200, a->weak.GetInstanceID());
    EXPECT_EQ(301, a->strongList[0].GetInstanceID());
    EXPECT_EQ(400, a->strongList[1].GetInstanceID());
    // The mapped id was turned back into an object pointer, not merely stored as a number.
    EXPECT_EQ(replacement, a->owner);

    DeleteEngineObject(a);
    DeleteEngineObject(owner);
    DeleteEngineObject(replacement);
}

TEST_F(StreamedTransferTest, CollectorFollowsStrongReferencesOnceAndEndsCycles)
{
    LinkedComponent* a = CreateObjectOfType<LinkedComponent>();
    LinkedComponent* b = CreateObjectOfType<LinkedComponent>();
    LinkedComponent* weaklyHeld = CreateObjectOfType<LinkedComponent>();
    GameObject* owner = CreateObjectOfType<GameObject>();
    a->strong = b;
    b->strong = a;                          // a cycle
    // The unknown id must be passed over without ending up in the result.
    b->strongList = { PPtr<Component>(a), PPtr<Component>(-999999) };   // again a, and an id of nothing
    a->weak = weaklyHeld;                   // not followed
    b->owner = owner;                       // an object-pointer link held strongly

    std::set<int32_t> collected;
    CollectReferencedObjects(*a, collected);
    // The starting object belongs to the result. The weakly held one is missing although it
    // exists, and the owner is reached through b and not through a.
    EXPECT_EQ((std::set<int32_t>{ a->GetInstanceID(), b->GetInstanceID(), owner->GetInstanceID() }), collected);

    // A long chain does not deepen the stack.
    std::vector<LinkedComponent*> chain;
    // Each object holds the next one strongly, so the first reaches all 2000. The first round has
    // no predecessor to link.
    for (int i = 0; i < 2000; ++i)
    {
        chain.push_back(CreateObjectOfType<LinkedComponent>());
        if (i > 0)
            chain[i - 1]->strong = chain[i];
    }
    std::set<int32_t> all;
    CollectReferencedObjects(*chain[0], all);
    EXPECT_EQ(chain.size(), all.size());
    for (LinkedComponent* c : chain)
        DeleteEngineObject(c);

    DeleteEngineObject(a);
    DeleteEngineObject(b);
    DeleteEngineObject(weaklyHeld);
    DeleteEngineObject(owner);
}

TEST_F(StreamedTransferTest, ObjectsGenerateTheirTypeTreesThroughTheObjectModel)
{
    LinkedComponent* a = CreateObjectOfType<LinkedComponent>();
    TypeTree tree;
    GenerateTypeTree(*a, tree, 0);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("Rigidbody", root.Type());
    // The label and the list vary in length, so the object as a whole has no fixed size.
    EXPECT_EQ(-1, root.GetNode().m_ByteSize);

    TypeTreeIterator strong = root.FindChild("m_Strong");
    EXPECT_STREQ("PPtr<Object>", strong.Type());
    // Four bytes of file id and eight of path id, the same 12 bytes that the persistent-file mode
    // writes.
    EXPECT_EQ(12, strong.GetNode().m_ByteSize);
    EXPECT_EQ(uint32_t(kMetaFlagStrongPPtr), strong.GetNode().m_MetaFlag);
    EXPECT_STREQ("int", strong.Children().Type());
    EXPECT_STREQ("m_FileID", strong.Children().Name());
    EXPECT_STREQ("SInt64", strong.Children().Next().Type());
    // Compared with the path id of m_Weak below, 0x800041 against 0x800001, the one under the
    // strong pointer carries the additional bit 0x40.
    EXPECT_EQ(0x800041u, strong.Children().Next().GetNode().m_MetaFlag);
    EXPECT_EQ(0x800001u, root.FindChild("m_Weak.m_PathID").GetNode().m_MetaFlag);
    EXPECT_STREQ("PPtr<Component>", root.FindChild("m_StrongList.Array.data").Type());
    EXPECT_STREQ("PPtr<GameObject>", root.FindChild("m_Owner").Type());
    EXPECT_EQ(0x41u, root.FindChild("m_Owner.m_FileID").GetNode().m_MetaFlag);

    // Offsets are relative to the object.
    const uint8_t* base = reinterpret_cast<const uint8_t*>(static_cast<Object*>(a));
    EXPECT_EQ(int32_t(reinterpret_cast<const uint8_t*>(&a->mass) - base), root.FindChild("m_Mass").ByteOffset());
    EXPECT_EQ(int32_t(reinterpret_cast<const uint8_t*>(&a->strong) - base), strong.ByteOffset());

    // The same class always yields an equal tree.
    TypeTree again;
    // The second tree is built separately from the same object, so the comparison covers content
    // and not identity.
    GenerateTypeTree(*a, again, 0);
    EXPECT_TRUE(IsTypeTreeEqual(tree.Root(), again.Root()));
    DeleteEngineObject(a);
}
