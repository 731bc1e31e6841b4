/*
 * Checks that an object written under one layout can be read into another through the type tree
 * kept with its bytes. Store writes a value and derives its tree; SafeRead hands both to a
 * TypeTreeReadTransfer, which looks fields up by name and converts the stored type where a
 * conversion exists. Pairs such as OldLayout and NewLayout share a type string, so their roots
 * match and only the fields differ. Stored does not record the byte order, so the flags given to
 * Store must be repeated to SafeRead. Later tests build trees by hand or overwrite stored bytes to
 * see that damage is logged and reading stops.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Objects/Tests/ObjectTestSupport.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
    class TypeTreeReadTest : public ::testing::Test
    {
    };

    // What a file holds for one object: its bytes and the stored tree of its class.
    struct Stored
    {
        dynamic_array<uint8_t> bytes{ kMemTempAlloc };
        TypeTree tree;
    };

    // The flags shape only the bytes. The tree is generated without them, so one tree describes
    // the data in either byte order and the reader has to be told the order separately.
    template<class T>
    Stored Store(T& data, uint32_t flags = 0)
    {
        Stored s;
        s.bytes = WriteStreamed(data, flags);
        GenerateTypeTreeOf(data, s.tree);
        return s;
    }

    // Reads through the stored tree; the data lies after 4 unrelated bytes, as inside a file.
    template<class T>
    void SafeRead(T& data, const Stored& stored, uint32_t flags = 0, const AllowedNameConversions* names = nullptr,
                  int64_t sizeOverride = -1)
    {
        // The filler is not zero, so a read that forgets the base offset gets 0xEEEEEEEE instead
        // of a harmless-looking 0.
        std::vector<uint8_t> file(4, 0xEE);
        file.insert(file.end(), stored.bytes.begin(), stored.bytes.end());
        MemoryStreamReader reader(file.data(), file.size(), "stored object");
        TypeTreeReadTransfer transfer(reader);
        // The object starts at offset 4 and its size excludes the filler. A negative sizeOverride
        // means the full size, while 0 is a real override that declares an empty object.
        transfer.Setup(stored.tree.Root(), 4, sizeOverride >= 0 ? sizeOverride : int64_t(stored.bytes.size()), flags);
        transfer.SetNameConversions(names);
        TransferRoot(transfer, data);
        // Runs after reads of damaged data too: whatever goes wrong inside, entries and arrays
        // that were opened have to be closed again.
        EXPECT_EQ(0u, transfer.GetOpenEntryCount());
        EXPECT_EQ(0u, transfer.GetOpenArrayCount());
    }

    // The type string is the same for each T, so the root of a stored One<int32_t> matches
    // One<float> and only the type of "v" is left to convert.
    template<class T>
    struct One
    {
        T v{};
        static const char* GetTypeString() { return "One"; }
        template<class TF> void Transfer(TF& t) { t.Transfer(v, "v"); }
    };

    // Stores a value as one type and reads it back as another. Where no conversion exists the
    // field is not written, so the caller gets "initial" back; pass an initial value that differs
    // from the expected result to tell a write from a skipped field.
    template<class StoredType, class Expected>
    Expected Convert(StoredType value, uint32_t flags = 0, Expected initial = Expected())
    {
        One<StoredType> old;
        old.v = value;
        Stored s = Store(old, flags);
        One<Expected> now;
        now.v = initial;
        SafeRead(now, s, flags);
        return now.v;
    }

    // A layout of an earlier build and the current one: "m_Removed" and "m_Strings" are gone,
    // "m_Added" is new, "m_Scale" was an int, "m_Items" elements gained a field, the order of
    // "m_Tail" and "m_Name" changed.
    struct OldItem
    {
        core::string label;
        int32_t weight = 0;
        static const char* GetTypeString() { return "Item"; }
        template<class TF> void Transfer(TF& t) { t.Transfer(label, "label"); t.Transfer(weight, "weight"); }
    };
    struct NewItem
    {
        core::string label;
        float weight = 0;
        // Not part of the stored item. The default is true because a reader that zeroed missing
        // fields would then be noticed.
        bool fresh = true;
        static const char* GetTypeString() { return "Item"; }
        template<class TF> void Transfer(TF& t) { t.Transfer(label, "label"); t.Transfer(weight, "weight"); t.Transfer(fresh, "fresh"); }
    };
    struct OldLayout
    {
        int32_t scale = 0;
        std::vector<core::string> strings;
        int32_t removed = 0;
        std::vector<OldItem> items;
        core::string name;
        double tail = 0;
        static const char* GetTypeString() { return "Widget"; }
        template<class TF> void Transfer(TF& t)
        {
            // The order of these calls is the order in the file. The two fields that NewLayout
            // does not ask for lie between fields it does, so the reader must step over them
            // correctly to reach "m_Items".
            t.Transfer(scale, "m_Scale");
            t.Transfer(strings, "m_Strings");
            t.Transfer(removed, "m_Removed");
            t.Transfer(items, "m_Items");
            t.Transfer(name, "m_Name");
            t.Transfer(tail, "m_Tail");
        }
    };
    struct NewLayout
    {
        // The defaults differ from the stored values 3, 6.5 and "widget", so a field that was not
        // read fails the comparison; "added" has to keep its 42.
        float scale = -1;
        int32_t added = 42;
        std::vector<NewItem> items;
        double tail = -1;
        core::string name;
        static const char* GetTypeString() { return "Widget"; }
        template<class TF> void Transfer(TF& t)
        {
            t.Transfer(scale, "m_Scale");
            t.Transfer(added, "m_Added");
            t.Transfer(items, "m_Items");
            t.Transfer(tail, "m_Tail");
            t.Transfer(name, "m_Name");
        }
    };

    // The skipped strings have 7 and 25 characters, neither a multiple of four, so passing over
    // them goes wrong if the padding after each string is ignored. The empty label and the
    // negative weight are edge cases within the list.
    OldLayout MakeOldLayout()
    {
        OldLayout old;
        old.scale = 3;
        old.strings = { core::string("skip me"), core::string("and me too, a longer text") };
        old.removed = 99;
        old.items.push_back(OldItem{ core::string("first"), 10 });
        old.items.push_back(OldItem{ core::string(""), -20 });
        old.items.push_back(OldItem{ core::string("the third label"), 30 });
        old.name = "widget";
        old.tail = 6.5;
        return old;
    }

    void ExpectConvertedLayout(const NewLayout& now)
    {
        EXPECT_EQ(3.0f, now.scale);
        EXPECT_EQ(42, now.added);
        // ASSERT leaves only this helper, not the calling test; it is here to keep the loop from
        // indexing past a list that came back short.
        ASSERT_EQ(3u, now.items.size());
        const char* labels[] = { "first", "", "the third label" };
        const float weights[] = { 10.0f, -20.0f, 30.0f };
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_STREQ(labels[i], now.items[i].label.c_str()) << i;
            EXPECT_EQ(weights[i], now.items[i].weight) << i;
            EXPECT_TRUE(now.items[i].fresh) << i;
        }
        EXPECT_STREQ("widget", now.name.c_str());
        EXPECT_EQ(6.5, now.tail);
    }

    // Shares the type string "Widget" with OldLayout but asks for "m_Kept", a name that layout
    // never stores. The field therefore stays -1 unless a name conversion leads to a stored one.
    struct Later
    {
        int32_t removedRenamed = -1;
        static const char* GetTypeString() { return "Widget"; }
        template<class TF> void Transfer(TF& t) { t.Transfer(removedRenamed, "m_Kept"); }
    };

    // The type string differs from the current streaming info's and the offset is a signed 32-bit
    // value, so a read has to find the struct by its field name and convert the offset.
    struct OldInfo
    {
        int32_t offset = 0;
        uint32_t size = 0;
        core::string path;
        static const char* GetTypeString() { return "StreamInfoV1"; }
        template<class TF> void Transfer(TF& t) { t.Transfer(offset, "offset"); t.Transfer(size, "size"); t.Transfer(path, "path"); }
    };
    struct OldInfoHolder
    {
        OldInfo info;
        // Differs from the 0 in NewInfoHolder, so reading 5 shows that the reader found its place
        // again behind the path string.
        int32_t after = 5;
        static const char* GetTypeString() { return "Holder"; }
        template<class TF> void Transfer(TF& t) { t.Transfer(info, "m_Stream"); t.Transfer(after, "m_After"); }
    };
    struct NewInfoHolder
    {
        StreamingInfo info;
        int32_t after = 0;
        static const char* GetTypeString() { return "Holder"; }
        template<class TF> void Transfer(TF& t) { t.TransferStreamingInfo("m_Stream", info); t.Transfer(after, "m_After"); }
    };

    struct OldPhysics
    {
        float bounce = 0;
        float gravity = 0;
        static const char* GetTypeString() { return "PhysicsManager"; }
        // The spelling "m_BounceTreshold" is the old name under test. Correcting it would make the
        // names equal and the test would no longer use the name conversion. The field order
        // follows these calls, not the member declarations.
        template<class TF> void Transfer(TF& t) { t.Transfer(gravity, "m_Gravity"); t.Transfer(bounce, "m_BounceTreshold"); }
    };
    struct NewPhysics
    {
        float bounce = -1;
        float gravity = -1;
        int32_t iterations = 6;
        static const char* GetTypeString() { return "PhysicsManager"; }
        template<class TF> void Transfer(TF& t)
        {
            t.Transfer(gravity, "m_Gravity");
            t.Transfer(bounce, "m_BounceThreshold");
            t.Transfer(iterations, "m_DefaultSolverIterations");
        }
    };
}

// Covers the case where the stored and the current layout are the same, so later failures with
// differing layouts can be told from faults in plain reading.
TEST_F(TypeTreeReadTest, ReadsAMatchingLayoutInBothByteOrders)
{
    Sample original = MakeSample();
    for (uint32_t flags : { 0u, uint32_t(kTransferSwapEndianess) })
    {
        Stored s = Store(original, flags);
        Sample back;
        SafeRead(back, s, flags);
        ExpectSamplesEqual(original, back);
    }
}

namespace
{
    struct StoredFlags
    {
        bool flag = false;
        dynamic_array<bool> flags{ kMemTempAlloc };
        static const char* GetTypeString() { return "StoredFlags"; }
        // Align pads the single flag byte to 4, which puts the array count at offset 4 and its
        // elements at offset 8.
        template<class TF> void Transfer(TF& t) { t.Transfer(flag, "flag"); t.Align(); t.Transfer(flags, "flags"); }
    };

    // Copies the raw byte out, since a conversion from bool to int lets the compiler assume the
    // value is 0 or 1 already. With memcpy a stored 2 would show up as 2.
    int ByteOf(bool value)
    {
        uint8_t byte;
        memcpy(&byte, &value, 1);
        return byte;
    }
}

// A stored bool byte other than 0 and 1 (damaged or foreign data) reads as true, a C++ bool of 1,
// through the streamed read and the read through the stored tree, alone and in an array.
TEST_F(TypeTreeReadTest, StoredBoolBytesOtherThanZeroAndOneReadAsTrue)
{
    StoredFlags written;
    written.flags.push_back(true);
    written.flags.push_back(false);
    written.flags.push_back(true);
    Stored s = Store(written);
    // The flag, its padding, the array count, then one byte per element.
    ASSERT_EQ(11u, s.bytes.size());
    // Offset 0 is the flag, 8 and 10 are the first and third element: 1 + 3 padding + 4 count + 3
    // elements = 11. The element at 9 stays 0, to show that false is still read as false.
    s.bytes[0] = 2;
    s.bytes[8] = 0x80;
    s.bytes[10] = 0xFF;
    for (bool throughTree : { false, true })
    {
        SCOPED_TRACE(throughTree ? "through the stored tree" : "streamed");
        StoredFlags back;
        if (throughTree)
            SafeRead(back, s);
        else
            EXPECT_EQ(int64_t(s.bytes.size()), ReadStreamed(back, s.bytes));
        // Compares with exactly 1; EXPECT_TRUE could also pass for a bool whose byte is 2.
        EXPECT_EQ(1, ByteOf(back.flag));
        ASSERT_EQ(3u, back.flags.size());
        EXPECT_EQ((std::vector<int>{ 1, 0, 1 }),
                  (std::vector<int>{ ByteOf(back.flags[0]), ByteOf(back.flags[1]), ByteOf(back.flags[2]) }));
    }
}

TEST_F(TypeTreeReadTest, ConvertsStoredBasicValues)
{
    // Pins the number of conversions, so a change to the set has to be made here as well.
    EXPECT_EQ(79u, GetConversionCount());
    for (uint32_t flags : { 0u, uint32_t(kTransferSwapEndianess) })
    {
        SCOPED_TRACE(flags);
        EXPECT_EQ(3.0f, (Convert<int32_t, float>(3, flags)));
        EXPECT_EQ(-7.0f, (Convert<int32_t, float>(-7, flags)));
        EXPECT_EQ(0.25, (Convert<float, double>(0.25f, flags)));
        EXPECT_EQ(1.5f, (Convert<double, float>(1.5, flags)));
        // Widening follows the stored type's sign: int8_t -1 extends to 0xFFFFFFFF here, whereas
        // uint8_t 255 in the next case stays 255.
        EXPECT_EQ(0xFFFFFFFFu, (Convert<int8_t, uint32_t>(-1, flags)));
        EXPECT_EQ(255, (Convert<uint8_t, int32_t>(255, flags)));
        EXPECT_EQ(-2, (Convert<int32_t, int64_t>(-2, flags)));
        EXPECT_EQ(0xFFFEu, (Convert<int16_t, uint64_t>(-2, flags) & 0xFFFF));
        EXPECT_EQ(uint64_t(0xFFFFFFFFFFFFFFFEull), (Convert<int16_t, uint64_t>(-2, flags)));
        EXPECT_EQ(65535u, (Convert<uint16_t, uint32_t>(65535, flags)));
        // Narrowing keeps the low bits without clamping: 0x1234000000005678 becomes 0x5678, and
        // below 0x180 becomes 0x80, which is -128 as int8_t.
        EXPECT_EQ(0x5678, (Convert<uint64_t, uint16_t>(0x1234000000005678ull, flags)));
        EXPECT_EQ(int8_t(0x80), (Convert<uint32_t, int8_t>(0x180u, flags)));
        // The low byte of 256 is 0, so a conversion that cut the value to one byte before testing
        // it would give false. The whole stored value has to be compared with zero.
        EXPECT_EQ(true, (Convert<int32_t, bool>(256, flags)));
        // Starts from true, because with the usual false an untouched field would look the same as
        // a converted 0.
        EXPECT_EQ(false, (Convert<uint16_t, bool>(0, flags, true)));
        EXPECT_EQ(1, (Convert<bool, int32_t>(true, flags)));
        EXPECT_EQ(7, (Convert<uint8_t, uint8_t>(7, flags)));
    }
}

namespace
{
    // Counts calls to Read, not bytes, so a test can measure how much work the transfer does to
    // reach its elements. The count goes up before the base class reads, so a failing read is
    // counted too.
    class CountingReader : public MemoryStreamReader
    {
    public:
        using MemoryStreamReader::MemoryStreamReader;
        void Read(void* destination, size_t size) override
        {
            ++reads;
            MemoryStreamReader::Read(destination, size);
        }
        size_t reads = 0;
    };

    struct ManyStrings
    {
        std::vector<core::string> strings;
        int32_t after = 0;
        static const char* GetTypeString() { return "ManyStrings"; }
        template<class TF> void Transfer(TF& t) { t.Transfer(strings, "m_Strings"); t.Transfer(after, "m_After"); }
    };
}

// The strings run from 1 to 7 digits, so an element's offset cannot be computed as index times
// size; the reader has to carry its position on from the element before.
TEST_F(TypeTreeReadTest, ElementsOfVariableSizeAreReachedWithoutRescanning)
{
    ManyStrings many;
    for (int i = 0; i < 300; ++i)
        many.strings.push_back(core::string(std::to_string(i * 7919).c_str()));
    many.after = 17;
    Stored s = Store(many);

    CountingReader reader(s.bytes.data(), s.bytes.size());
    TypeTreeReadTransfer transfer(reader);
    transfer.Setup(s.tree.Root(), 0, int64_t(s.bytes.size()), 0);
    ManyStrings back;
    TransferRoot(transfer, back);
    ASSERT_EQ(300u, back.strings.size());
    EXPECT_STREQ(std::to_string(299 * 7919).c_str(), back.strings[299].c_str());
    EXPECT_EQ(17, back.after);
    // Each element costs a skip over its predecessor, its count and its characters: linear, where
    // a rescan from element 0 would cost tens of thousands of reads.
    EXPECT_LT(reader.reads, 5u * 300u);
}

TEST_F(TypeTreeReadTest, TypesWithoutConversionLeaveTheFieldUnchanged)
{
    // The initial values 11 and 2.5 must survive: a stored 5 of a type that cannot be converted
    // leaves the field alone and does not zero it.
    EXPECT_EQ(11, (Convert<int64_t, int32_t>(5, 0, 11)));
    EXPECT_EQ(2.5f, (Convert<int16_t, float>(5, 0, 2.5f)));
    EXPECT_EQ(nullptr, FindConversion("SInt64", "int"));

    // The match result itself: -1 with a null conversion.
    One<int64_t> old;
    old.v = 5;
    Stored s = Store(old);
    MemoryStreamReader reader(s.bytes.data(), s.bytes.size());
    TypeTreeReadTransfer transfer(reader);
    transfer.Setup(s.tree.Root(), 0, int64_t(s.bytes.size()), 0);
    // The root has to be opened first, since "v" and "w" are looked up among the children of the
    // entry that is open.
    EXPECT_EQ(kSafeReadMatchesType, transfer.BeginTransfer("Base", "One", nullptr, 0));
    // A non-null dummy that is never called. It makes the null check below prove that
    // BeginTransfer overwrote the pointer.
    ConversionFunction conversion = reinterpret_cast<ConversionFunction>(1);
    EXPECT_EQ(kSafeReadNeedsConversion, transfer.BeginTransfer("v", "int", &conversion, 0));
    EXPECT_EQ(nullptr, conversion);
    transfer.EndTransfer();
    // The same stored field is opened a second time, now under its stored type name, so it matches
    // directly and needs no conversion.
    EXPECT_EQ(kSafeReadFastPathMatchesType, transfer.BeginTransfer("v", "SInt64", &conversion, 0));
    transfer.EndTransfer();
    EXPECT_EQ(kSafeReadNotFound, transfer.BeginTransfer("w", "int", &conversion, 0));
    transfer.EndTransfer();
}

TEST_F(TypeTreeReadTest, ConvertsStoredClassIdsToTypeRecords)
{
    struct Case
    {
        const char* storedType;
        // 64 bits wide so that one table can hold both -1 and 0xFFFFFFFF; only the low bytes reach
        // the stored field.
        int64_t value;
        const TypeRecord* expected;
    };
    // "No type" is all bits set in the stored width: 0xFFFF for UInt16, 0xFFFFFFFF for unsigned
    // int, -1 for the signed types. A conversion that looked for -1 only after widening would miss
    // the unsigned ones, as 0xFFFF becomes 65535.
    const Case cases[] = {
        { "UInt16", 0xFFFF, nullptr },
        { "SInt16", -1, nullptr },
        { "int", -1, nullptr },
        { "unsigned int", 0xFFFFFFFF, nullptr },
        { "int", 1, TYPEOF(GameObject) },
        { "UInt16", 54, TYPEOF(Rigidbody) },
        { "SInt16", 4, TYPEOF(Transform) },
        { "int", 123456, nullptr },   // no class has that id
    };
    for (const Case& c : cases)
    {
        // One stored field "v" of the stored type, written by hand.
        TypeTree tree;
        tree.SetType(tree.Root(), "Holder");
        tree.SetName(tree.Root(), "Base");
        TypeTreeIterator field = tree.AddChild(tree.Root());
        tree.SetType(field, c.storedType);
        tree.SetName(field, "v");
        // Has to agree with the stored type, since the tree and the reader both take their size
        // from it. The root holds only this field and so has the same width.
        int32_t width = strcmp(c.storedType, "UInt16") == 0 || strcmp(c.storedType, "SInt16") == 0 ? 2 : 4;
        tree.GetNodeMutable(field).m_ByteSize = width;
        tree.GetNodeMutable(tree.Root()).m_ByteSize = width;
        uint8_t bytes[4];
        // Takes the low bytes of the value, which come first on a little-endian machine: 54 gives
        // 36 00 00 00, of which a UInt16 case reads just the first two.
        memcpy(bytes, &c.value, 4);

        MemoryStreamReader reader(bytes, size_t(width));
        TypeTreeReadTransfer transfer(reader);
        transfer.Setup(tree.Root(), 0, width, 0);
        transfer.BeginTransfer("Base", "Holder", nullptr, 0);
        ConversionFunction conversion = nullptr;
        ASSERT_EQ(kSafeReadNeedsConversion, transfer.BeginTransfer("v", "Type*", &conversion, 0)) << c.storedType;
        ASSERT_NE(nullptr, conversion) << c.storedType;
        // Starts as a valid type, so the cases that expect null show that the conversion stored
        // null and did not just leave the variable alone.
        const TypeRecord* type = TYPEOF(Object);
        // The conversion reads from the field that is currently open, so it has to run between
        // BeginTransfer and EndTransfer.
        conversion(&type, transfer);
        EXPECT_EQ(c.expected, type) << c.storedType << " " << c.value;
        transfer.EndTransfer();
        transfer.EndTransfer();
    }
}

TEST_F(TypeTreeReadTest, ReadsAnEarlierLayoutFieldByField)
{
    OldLayout old = MakeOldLayout();
    for (uint32_t flags : { 0u, uint32_t(kTransferSwapEndianess) })
    {
        Stored s = Store(old, flags);
        NewLayout now;
        SafeRead(now, s, flags);
        ExpectConvertedLayout(now);
    }
}

TEST_F(TypeTreeReadTest, FieldsStoredUnderRegisteredOldNames)
{
    OldPhysics old;
    old.bounce = 2.0f;
    old.gravity = -9.81f;
    Stored s = Store(old);
    NewPhysics now;
    SafeRead(now, s);
    EXPECT_EQ(2.0f, now.bounce);
    EXPECT_EQ(-9.81f, now.gravity);
    EXPECT_EQ(6, now.iterations);

    // Old names are tied to the enclosing type: under another type name nothing matches.
    const AllowedNameConversions::OldNames* names = FindAllowedNameConversions(GetAllowedNameConversions(), "PhysicsManager", "m_BounceThreshold");
    ASSERT_NE(nullptr, names);
    EXPECT_TRUE(names->Contains("m_BounceTreshold"));
    EXPECT_EQ(nullptr, FindAllowedNameConversions(GetAllowedNameConversions(), "OtherManager", "m_BounceThreshold"));

    // A per-read map is consulted as well (before the global one).
    OldLayout widget = MakeOldLayout();
    Stored w = Store(widget);
    Later later;
    SafeRead(later, w);
    // Without a map "m_Kept" matches nothing. This is the baseline that gives the 99 read further
    // down its meaning.
    EXPECT_EQ(-1, later.removedRenamed);
    AllowedNameConversions perRead(kMemTempAlloc, true);
    {
        std::string temporary = "m_Removed";   // the map keeps its own copy
        perRead.Register("Widget", temporary.c_str(), "m_Kept");
        perRead.Register("Widget", temporary.c_str(), "m_Kept");
    }
    // Registering the same pair twice leaves one old name, not two.
    ASSERT_EQ(1u, perRead.Find("Widget", "m_Kept")->names.size());
    // The string used for registering is destroyed by now, so the lookup depends on the map's
    // copy. "m_Removed" was stored as 99.
    SafeRead(later, w, 0, &perRead);
    EXPECT_EQ(99, later.removedRenamed);
}

TEST_F(TypeTreeReadTest, PointersReadThroughTheStoredTree)
{
    LinkedComponent* source = CreateObjectOfType<LinkedComponent>();
    LinkedComponent* target = CreateObjectOfType<LinkedComponent>();
    GameObject* owner = CreateObjectOfType<GameObject>();
    source->mass = 4.0f;
    source->strong = target;
    source->weak = owner;
    source->strongList = { PPtr<Component>(target) };
    source->owner = owner;

    // Ties each pointed-to object to a file and an id in it, which the modes that write file
    // references need to turn an instance ID into a reference and back.
    FakePersistence persistence;
    persistence.entries.push_back({ target->GetInstanceID(), "file", 1, nullptr });
    persistence.entries.push_back({ owner->GetInstanceID(), "file", 2, nullptr });
    const ObjectServices previousServices = GetObjectServices();
    // Begins as a copy of the installed services, so whatever UsePersistenceDouble does not
    // replace keeps working.
    ObjectServices services = previousServices;
    UsePersistenceDouble(services, &persistence);
    InstallObjectServices(services);
    TypeTree tree;
    // One tree, generated with flags 0, serves all four combinations below: neither the pointer
    // mode nor the byte order may change the described layout.
    GenerateTypeTree(*source, tree, 0);

    for (uint32_t mode : { 0u, uint32_t(kTransferReadWriteFromSerializedFile) })
    {
        for (uint32_t swap : { 0u, uint32_t(kTransferSwapEndianess) })
        {
            uint32_t flags = mode | swap;
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            MemoryStreamWriter writer(bytes);
            StreamWriteTransfer write(writer, flags);
            source->TransferStreamedWrite(write);

            LinkedComponent* copy = CreateObjectOfType<LinkedComponent>();
            MemoryStreamReader reader(bytes.data(), bytes.size());
            TypeTreeReadTransfer read(reader);
            read.Setup(tree.Root(), 0, int64_t(bytes.size()), flags);
            copy->TransferSafeRead(read);
            EXPECT_EQ(4.0f, copy->mass) << flags;
            EXPECT_EQ(target->GetInstanceID(), copy->strong.GetInstanceID()) << flags;
            EXPECT_EQ(owner->GetInstanceID(), copy->weak.GetInstanceID()) << flags;
            ASSERT_EQ(1u, copy->strongList.size());
            EXPECT_EQ(target->GetInstanceID(), copy->strongList[0].GetInstanceID()) << flags;
            EXPECT_EQ(owner, copy->owner) << flags;
            DeleteEngineObject(copy);
        }
    }
    // Put back before the double goes out of scope, since the installed services would otherwise
    // refer to a destroyed object.
    InstallObjectServices(previousServices);

    // A stored tree without "m_PathID": in memory-only mode "m_FileID" alone names the object; in file
    // mode the missing path id reads as 0, which is null.
    TypeTree narrow;
    narrow.SetType(narrow.Root(), "Rigidbody");
    narrow.SetName(narrow.Root(), "Base");
    TypeTreeIterator ptr = narrow.AddChild(narrow.Root());
    narrow.SetType(ptr, "PPtr<Object>");
    narrow.SetName(ptr, "m_Strong");
    TypeTreeIterator fileID = narrow.AddChild(ptr);
    narrow.SetType(fileID, "int");
    narrow.SetName(fileID, "m_FileID");
    // The pointer and the root contain nothing but this one int, so all three nodes have a size of
    // 4.
    narrow.GetNodeMutable(fileID).m_ByteSize = 4;
    narrow.GetNodeMutable(ptr).m_ByteSize = 4;
    narrow.GetNodeMutable(narrow.Root()).m_ByteSize = 4;
    int32_t id = target->GetInstanceID();
    for (uint32_t flags : { 0u, uint32_t(kTransferReadWriteFromSerializedFile) })
    {
        LinkedComponent* copy = CreateObjectOfType<LinkedComponent>();
        // Neither 0 nor the target's ID, so both expected results below can come only from a write
        // to the pointer; the mass, which is not stored, has to keep its 8.
        copy->strong = PPtr<Object>(12345);
        copy->mass = 8.0f;
        MemoryStreamReader reader(&id, 4);
        TypeTreeReadTransfer read(reader);
        read.Setup(narrow.Root(), 0, 4, flags);
        copy->TransferSafeRead(read);
        // With flags 0 the stored int is taken as the instance ID itself. In file mode the same
        // int is only the file part of the reference, and with path id 0 the pointer becomes null.
        EXPECT_EQ(flags ? 0 : target->GetInstanceID(), copy->strong.GetInstanceID()) << flags;
        EXPECT_EQ(8.0f, copy->mass);   // not stored: unchanged
        DeleteEngineObject(copy);
    }
    DeleteEngineObject(source);
    DeleteEngineObject(target);
    DeleteEngineObject(owner);
}

TEST_F(TypeTreeReadTest, StreamingInfoVersionsAndRootName)
{
    // Streaming info is found by name whatever its stored type; an "int" offset converts.
    OldInfoHolder oldInfo;
    oldInfo.info.offset = 12;
    oldInfo.info.size = 34;
    oldInfo.info.path = "archive:/data.resS";
    for (uint32_t flags : { 0u, uint32_t(kTransferSwapEndianess) })
    {
        Stored stored = Store(oldInfo, flags);
        NewInfoHolder info;
        SafeRead(info, stored, flags);
        EXPECT_EQ(12u, info.info.offset);
        EXPECT_EQ(34u, info.info.size);
        EXPECT_STREQ("archive:/data.resS", info.info.path.c_str());
        EXPECT_EQ(5, info.after);
    }

    One<int32_t> plain;
    plain.v = 5;
    Stored s = Store(plain);
    MemoryStreamReader reader(s.bytes.data(), s.bytes.size());
    TypeTreeReadTransfer transfer(reader);
    transfer.Setup(s.tree.Root(), 0, int64_t(s.bytes.size()), 0);
    {
        // Records the message about the unexpected root name "Root". The entry is opened all the
        // same, as the version checks below work on it and EndTransfer closes it.
        LogRecorder log;
        transfer.BeginTransfer("Root", "One", nullptr, 0);
        EXPECT_TRUE(log.Contains("name != m_OldBaseType.Name()"));
    }
    // SetVersion states the version the code is at; the stored tree, for which none was set,
    // counts as 1. At 2 the data is therefore old, and after setting 1 the same data is current.
    transfer.SetVersion(2);
    EXPECT_FALSE(transfer.IsCurrentVersion());
    EXPECT_TRUE(transfer.IsOldVersion(1));
    EXPECT_TRUE(transfer.IsVersion(1));
    EXPECT_FALSE(transfer.IsVersion(2));
    transfer.SetVersion(1);
    EXPECT_TRUE(transfer.IsCurrentVersion());
    transfer.EndTransfer();
    EXPECT_TRUE(transfer.DidReadLastProperty());
}

TEST_F(TypeTreeReadTest, DamagedDataIsReportedWithoutOverrunsOrHangs)
{
    Sample original = MakeSample();
    Stored s = Store(original);
    std::string all(s.bytes.begin(), s.bytes.end());
    // The offsets are found by searching for the name in the bytes, so fields placed before it may
    // change without breaking the test.
    size_t nameAt = all.find(original.name.c_str());
    ASSERT_NE(std::string::npos, nameAt);
    // Rounds the end of the name up to a multiple of four: a name of 5 characters at offset 8 ends
    // at 13, and (13 + 3) & ~3 gives 16, where the count of "numbers" lies.
    size_t numbersAt = (nameAt + original.name.size() + 3) & ~size_t(3);
    // Passes the count and three 4-byte numbers to reach the count of "words". If MakeSample gets
    // another amount of numbers, this has to follow.
    size_t wordsAt = numbersAt + 4 + 3 * 4;

    struct Case
    {
        const char* what;
        size_t at;
        int32_t value;
    };
    // Each value replaces a 4-byte count; the one at nameAt - 4 is the length of the name.
    const Case cases[] = {
        { "huge array of fixed elements", numbersAt, 0x7FFFFFFF },
        { "negative array count", numbersAt, -2 },
        { "huge array of variable elements", wordsAt, 0x40000000 },
        { "string past the end", nameAt - 4, 0x10000 },
    };
    for (const Case& c : cases)
    {
        Stored damaged = Store(original);
        memcpy(damaged.bytes.data() + c.at, &c.value, 4);
        LogRecorder log;
        Sample back;
        back.after = 77;
        SafeRead(back, damaged);
        EXPECT_TRUE(log.Contains("The serialized data is corrupted")) << c.what;
        // Exactly one report: once the data is known to be corrupted, the fields after it must not
        // each log it again.
        EXPECT_EQ(1u, log.Count("corrupted")) << c.what;
        // Fields before the damage were read.
        EXPECT_EQ(original.count, back.count) << c.what;
    }

    // The declared object size cut short: fields past it are not read.
    for (int64_t size = 0; size < int64_t(s.bytes.size()); size += 7)
    {
        LogRecorder log;
        Sample back;
        SafeRead(back, s, 0, nullptr, size);
    }

    // Random damage, any byte: never an overrun (the sanitizer build checks), never a hang.
    uint32_t state = 12345;
    // The generator starts from a fixed state, so the same 300 damaged objects come up in each run
    // and a failure can be repeated.
    for (int round = 0; round < 300; ++round)
    {
        Stored damaged = Store(original);
        for (int k = 0; k < 4; ++k)
        {
            state = state * 1664525u + 1013904223u;
            // The position comes from the bits above the lowest 8 and the value from the top 8,
            // because the low bits of such a generator repeat after a short period. The same byte
            // may be hit twice, so a round changes at most four bytes.
            damaged.bytes[(state >> 8) % damaged.bytes.size()] = uint8_t(state >> 24);
        }
        LogRecorder log;
        Sample back;
        SafeRead(back, damaged);
    }

    // The stored tree damaged: an array without its element node (moved one level down, under
    // "size"). The elements cannot be found and the data after the array cannot be located.
    Stored noElement = Store(original);
    TypeTreeIterator dataNode = noElement.tree.Root().FindChild("numbers.Array.data");
    ASSERT_FALSE(dataNode.IsNull());
    // Nodes take their parent from their level, so one level deeper makes "data" a child of the
    // "size" node before it and leaves "Array" without an element.
    noElement.tree.GetNodeMutable(dataNode).m_Level++;
    LogRecorder log;
    Sample back;
    SafeRead(back, noElement);
    // The count itself is intact, so the list gets its 3 elements, but their values cannot be read
    // and stay 0.
    EXPECT_EQ(3u, back.numbers.size());
    EXPECT_EQ(0, back.numbers[0]);
    EXPECT_TRUE(back.words.empty());
    EXPECT_TRUE(log.Contains("The serialized data is corrupted"));
}

namespace
{
    // A struct with a list of structs, and a plain value after it.
    struct ItemHolder
    {
        std::vector<Inner> items;
        int32_t after = 0;
        static const char* GetTypeString() { return "ItemHolder"; }
        template<class TF> void Transfer(TF& t)
        {
            t.Transfer(items, "items");
            t.Transfer(after, "after");
        }
    };

    // A stored list node "name" ("vector" > "Array" > "size", "data") under the root; the element
    // is left out when elementType is null.
    void AddStoredList(TypeTree& tree, const char* name, bool arrayFlag, const char* elementType, int32_t elementSize,
                       uint32_t elementFlags)
    {
        TypeTreeIterator list = tree.AddChild(tree.Root());
        tree.SetType(list, "vector");
        tree.SetName(list, name);
        // -1 stands for a size that depends on the data, as it does for the array node below; the
        // tests use values under -1 as damage.
        tree.GetNodeMutable(list).m_ByteSize = -1;
        TypeTreeIterator array = tree.AddChild(list);
        tree.SetType(array, "Array");
        tree.SetName(array, "Array");
        tree.GetNodeMutable(array).m_ByteSize = -1;
        // The node keeps the name "Array" in either case, so a test can separate what the reader
        // concludes from the name and what from the flag.
        tree.GetNodeMutable(array).m_TypeFlags = arrayFlag ? kTypeTreeNodeIsArray : 0;
        TypeTreeIterator size = tree.AddChild(array);
        tree.SetType(size, "int");
        tree.SetName(size, "size");
        tree.GetNodeMutable(size).m_ByteSize = 4;
        if (elementType == nullptr)
            return;
        // Comes after "size" because the order of the children is the order in the data: first the
        // count, then the elements.
        TypeTreeIterator element = tree.AddChild(array);
        tree.SetType(element, elementType);
        tree.SetName(element, "data");
        tree.GetNodeMutable(element).m_ByteSize = elementSize;
        tree.GetNodeMutable(element).m_MetaFlag = elementFlags;
    }

    // Appends to the root, so the order of the calls decides the layout: a field meant to lie
    // behind a list has to be added after it.
    void AddStoredInt(TypeTree& tree, const char* name)
    {
        TypeTreeIterator field = tree.AddChild(tree.Root());
        tree.SetType(field, "int");
        tree.SetName(field, name);
        tree.GetNodeMutable(field).m_ByteSize = 4;
    }
}

TEST_F(TypeTreeReadTest, DamagedCountsAreBoundedByTheObjectWhateverTheElementSays)
{
    // The list is read into a container. Its count is far past the object's 16 bytes; the stored
    // element would never have bounded it (no bytes per element, a size below -1, no element at
    // all, an "Array" without its array flag).
    struct Case
    {
        const char* what;
        bool arrayFlag;
        const char* elementType;
        int32_t elementSize;
        uint32_t elementFlags;
        int32_t count;
    };
    // The last case marks the limit. The object has 16 bytes, the count takes 4 and 12 are left,
    // so at one element per remaining byte 13 is one too many, even though the node claims 0 bytes
    // per element.
    const Case cases[] = {
        { "element of 0 bytes", true, "Inner", 0, 0, 0x7FFFFFF0 },
        { "element of 0 bytes that aligns", true, "Inner", 0, kMetaFlagAlignBytes, 0x7FFFFFF0 },
        { "element of -7 bytes", true, "Inner", -7, 0, 0x40000000 },
        { "no element node", true, nullptr, 0, 0, 0x7FFFFFF0 },
        { "unflagged Array", false, "Inner", 0, 0, 0x7FFFFFF0 },
        { "count of 13 in 12 bytes", true, "Inner", 0, 0, 13 },
    };
    for (const Case& c : cases)
    {
        Stored stored;
        stored.tree.SetType(stored.tree.Root(), "ItemHolder");
        stored.tree.SetName(stored.tree.Root(), "Base");
        AddStoredList(stored.tree, "items", c.arrayFlag, c.elementType, c.elementSize, c.elementFlags);
        AddStoredInt(stored.tree, "after");
        // The words after the count are not zero, so an "after" read from a wrong position gives
        // 5, 6 or 7 and not the expected 0.
        const int32_t words[4] = { c.count, 5, 6, 7 };
        stored.bytes.resize_uninitialized(sizeof(words));
        memcpy(stored.bytes.data(), words, sizeof(words));

        LogRecorder log;
        ItemHolder back;
        // Starts with two elements, so an empty list afterwards shows that the rejected read
        // cleared it and did not just leave it alone.
        back.items.resize(2);
        SafeRead(back, stored);
        EXPECT_TRUE(back.items.empty()) << c.what;
        EXPECT_TRUE(log.Contains("The serialized data is corrupted")) << c.what;
        EXPECT_EQ(0, back.after) << c.what;
    }
}

// Here "skipped" exists only in the stored tree. ItemHolder asks for "items", which is missing,
// and then for "after", so the reader has to work out for itself where the unknown list ends.
TEST_F(TypeTreeReadTest, SkippingDamagedDataStopsAtTheObjectsEnd)
{
    // A stored list nobody asks for lies before "after" and is skipped; its elements advance the
    // position by nothing (0 bytes with the align flag, a sized node that says a child aligns but has
    // none), so the count alone would decide how often each is skipped.
    struct Case
    {
        const char* what;
        int32_t elementSize;
        uint32_t elementFlags;
        int32_t count;
        bool damaged;
    };
    // In the last case 4 elements of 8 bytes would take 32 bytes, more than the 16 behind the
    // count, yet the data is valid. With kMetaFlagAnyChildAligns an element is passed child by
    // child, and without children that advances by 0, whatever its size says.
    const Case cases[] = {
        { "huge count of 0-byte aligned elements", 0, kMetaFlagAlignBytes, 0x7FFFFFFF, true },
        { "huge count of sized elements without children", 8, kMetaFlagAnyChildAligns, 0x7FFFFFFF, true },
        { "element of -3 bytes", -3, 0, 2, true },
        // Within the object's bytes: the empty elements are passed over once and "after" is found.
        { "a few 0-byte aligned elements", 0, kMetaFlagAlignBytes, 4, false },
        { "a few sized elements without children", 8, kMetaFlagAnyChildAligns, 4, false },
    };
    for (const Case& c : cases)
    {
        Stored stored;
        stored.tree.SetType(stored.tree.Root(), "ItemHolder");
        stored.tree.SetName(stored.tree.Root(), "Base");
        AddStoredList(stored.tree, "skipped", true, "Inner", c.elementSize, c.elementFlags);
        AddStoredInt(stored.tree, "after");
        // The elements take no bytes, so "after" lies directly behind the count, at offset 4, and
        // reads 41.
        const int32_t words[5] = { c.count, 41, 0, 0, 0 };
        stored.bytes.resize_uninitialized(sizeof(words));
        memcpy(stored.bytes.data(), words, sizeof(words));

        LogRecorder log;
        ItemHolder back;
        SafeRead(back, stored);
        // Checked in both directions: the damaged cases have to log the corruption and the two
        // valid ones must not, which keeps the limit from rejecting small counts of empty
        // elements.
        EXPECT_EQ(c.damaged, log.Contains("The serialized data is corrupted")) << c.what << log.Text();
        EXPECT_EQ(c.damaged ? 0 : 41, back.after) << c.what;
    }
}
