/*
 * Checks how type trees are built, named, walked, compared, stored and read back, and how
 * serialized type entries carry them. Small structs with a templated Transfer feed
 * GenerateTypeTreeOf, and Describe turns the result into text lines so that a whole tree fits one
 * expectation. Tests of the stored formats take bytes from WriteTypeTreeBlob or RecursiveWriter,
 * damage or shorten some of them, and check the return value, read pointer, target tree and log.
 * Each test builds its own trees and data, so no state is shared and order does not matter.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Serialize/SerializedType.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Utilities/CommonString.h"

namespace
{
    // Holds no state or setup; it exists to group the tests under one suite name.
    class TypeTreeTest : public ::testing::Test
    {
    };

    // One line per node: indentation by level, type, name, byte size, index, meta flags.
    std::vector<std::string> Describe(const TypeTree& tree)
    {
        std::vector<std::string> lines;
        // Goes by flat node index, so the lines come out in storage order, with a parent ahead of
        // its children.
        for (size_t i = 0; i < tree.NodeCount(); ++i)
        {
            TypeTreeIterator it(&tree, i);
            const TypeTreeNode& n = it.GetNode();
            char line[256];
            // A level 1 node gets two spaces, as in "  int m_Int 4 #1 0x0". Version, type flags
            // and byte offset are not printed, so tests that care about those check them
            // separately.
            snprintf(line, sizeof(line), "%s%s %s %d #%d 0x%x%s", std::string(n.m_Level * 2, ' ').c_str(), it.Type(), it.Name(),
                     n.m_ByteSize, n.m_Index, n.m_MetaFlag, n.IsArray() ? " array" : "");
            lines.push_back(line);
        }
        return lines;
    }

    // Two 4-byte fields with no padding, so stored size and memory layout agree: i at 0, f at 4, 8
    // bytes in total.
    struct IntFloat
    {
        int32_t i = 0;
        float f = 0;
        static const char* GetTypeString() { return "IntFloat"; }
        template<class T> void Transfer(T& t) { t.Transfer(i, "m_Int"); t.Transfer(f, "m_Float"); }
    };

    struct Named
    {
        core::string name;
        static const char* GetTypeString() { return "Named"; }
        template<class T> void Transfer(T& t) { t.Transfer(name, "m_Name"); }
    };

    // Puts the less common transfer calls into one object: a version, a field flag, alignment,
    // typeless data and streaming info. The expected lines of the test that uses it follow the
    // order of these calls.
    struct Special
    {
        bool flag = false;
        int32_t value = 0;
        StreamingInfo info;
        static const char* GetTypeString() { return "Special"; }
        template<class T> void Transfer(T& t)
        {
            t.SetVersion(3);
            t.Transfer(flag, "m_Flag", kMetaFlagNoIndex);
            // Applies to the field transferred just before it, so the alignment flag lands on
            // m_Flag and not on m_Value.
            t.Align();
            t.Transfer(value, "m_Value");
            uint32_t size = 0;
            // The size is 0 and the pointer null, so there are no bytes to move; the node and its
            // size and data children must still appear in the tree.
            t.TransferTypelessDataHeader("m_Bytes", size);
            t.TransferTypelessData(size, nullptr);
            t.TransferStreamingInfo("m_Stream", info);
        }
    };

    // The one-byte bool followed by Align puts m_Script 4 bytes into the stored object, which the
    // script reference test depends on.
    struct Scripted
    {
        bool enabled = true;
        int32_t fileID = 0;
        int32_t pathID = 0;
        static const char* GetTypeString() { return "Scripted"; }
        template<class T> void Transfer(T& t)
        {
            t.Transfer(enabled, "m_Enabled");
            t.Align();
            t.Transfer(fileID, "m_Script");
            t.Transfer(pathID, "m_ScriptPath");
        }
    };

    // Test data in the recursive record form.
    struct RecursiveWriter
    {
        std::vector<uint8_t> bytes;
        // Decides which integers Node writes; it must match the version later passed to
        // ReadTypeTreeBlob.
        int version;
        // True stores integers in the reverse of the host byte order. Texts are bytes and stay as
        // they are.
        bool swap;
        void Int(int32_t v)
        {
            uint32_t u = uint32_t(v);
            if (swap)
                u = __builtin_bswap32(u);
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&u);
            bytes.insert(bytes.end(), p, p + 4);
        }
        // The + 1 stores the terminator too, which is how the reader finds the end of a text.
        void Text(const char* s) { bytes.insert(bytes.end(), s, s + strlen(s) + 1); }
        // Writes one record and nothing below it. The caller must follow it with exactly the given
        // number of child records, each directly followed by its own children. In version 9,
        // "Thing" and "Base" take 6 + 5 bytes and the six integers 24, so that record is 35 bytes
        // long.
        void Node(const char* type, const char* name, int32_t size, int32_t index, int32_t isArray, int32_t nodeVersion,
                  int32_t meta, int32_t children)
        {
            Text(type);
            Text(name);
            Int(size);
            // Version 2 has one more integer between size and index. It shows up in no expected
            // tree, so the reader has to step over it.
            if (version == 2)
                Int(0x55555555);
            // Version 3 stores neither index nor meta flags, which leaves four integers in its
            // record instead of six.
            if (version != 3)
                Int(index);
            Int(isArray);
            Int(nodeVersion);
            if (version != 3)
                Int(meta);
            Int(children);
        }
    };
}

// The root exists from construction on; other tests call AddChild(tree.Root()) on a new tree
// without any setup.
TEST_F(TypeTreeTest, FreshTreeHoldsOneUnnamedRoot)
{
    TypeTree tree;
    ASSERT_EQ(1u, tree.NodeCount());
    const TypeTreeNode& root = tree.Root().GetNode();
    EXPECT_EQ(1, root.m_Version);
    EXPECT_EQ(0, root.m_Level);
    EXPECT_EQ(0, root.m_TypeFlags);
    EXPECT_EQ(-1, root.m_ByteSize);
    EXPECT_EQ(-1, root.m_Index);
    EXPECT_EQ(0u, root.m_MetaFlag);
    // The name reads as empty although the string buffer holds nothing, so an unnamed node costs
    // no bytes there.
    EXPECT_STREQ("", tree.Root().Name());
    EXPECT_TRUE(tree.StringBuffer().empty());
    EXPECT_TRUE(tree.ByteOffsets().empty());
    EXPECT_TRUE(tree.Root().Children().IsNull());
    EXPECT_TRUE(tree.Root().Father().IsNull());
}

TEST_F(TypeTreeTest, GeneratesSizesIndicesAndOffsetsOfPlainFields)
{
    IntFloat data;
    TypeTree tree;
    // The root's 8 bytes are the sum of the two 4-byte fields, and indices count up from the root
    // at 0.
    GenerateTypeTreeOf(data, tree);
    std::vector<std::string> expected = {
        "IntFloat Base 8 #0 0x0",
        "  int m_Int 4 #1 0x0",
        "  float m_Float 4 #2 0x0",
    };
    EXPECT_EQ(expected, Describe(tree));
    EXPECT_EQ(0, TypeTreeIterator(&tree, 0).ByteOffset());
    EXPECT_EQ(int32_t(offsetof(IntFloat, i)), TypeTreeIterator(&tree, 1).ByteOffset());
    EXPECT_EQ(int32_t(offsetof(IntFloat, f)), TypeTreeIterator(&tree, 2).ByteOffset());
}

TEST_F(TypeTreeTest, OffsetsOfManagedFieldsAreMarkedAndOthersLeftOut)
{
    IntFloat native;
    IntFloat managed;
    IntFloat elsewhere;
    TypeTree tree;
    // Takes two memory blocks, a native and a managed one. Which block a field belongs to is told
    // by its address, so the three objects must be separate.
    TypeTreeGenerateTransfer transfer(tree, 0, &native, sizeof(native), &managed, sizeof(managed));
    // Opens the root node; the fields transferred before EndTransfer become its children.
    transfer.BeginTransfer("Base", "Script", &native, 0);
    transfer.Transfer(native.f, "m_Native");
    transfer.Transfer(managed.f, "m_Managed");
    transfer.Transfer(elsewhere.i, "m_Elsewhere");
    transfer.EndTransfer();

    TypeTreeIterator root = tree.Root();
    EXPECT_EQ(int32_t(offsetof(IntFloat, f)), root.FindChild("m_Native").ByteOffset());
    // The top bit marks an offset into the managed block: f lies at 4, so the stored value is
    // 0x80000004.
    EXPECT_EQ(int32_t(0x80000000u | offsetof(IntFloat, f)), root.FindChild("m_Managed").ByteOffset());
    // This field lies in neither block, so no offset can be given and -1 stands for that.
    EXPECT_EQ(-1, root.FindChild("m_Elsewhere").ByteOffset());
    // Sizes do not depend on where a field lives: three 4-byte fields give 12, including the one
    // without an offset.
    EXPECT_EQ(12, root.GetNode().m_ByteSize);
}

TEST_F(TypeTreeTest, StringsAreVariableSizedAlignedHiddenCharacterArrays)
{
    Named data;
    TypeTree tree;
    GenerateTypeTreeOf(data, tree);
    // The variable size -1 passes from the array up to the string and the root. The array itself
    // carries the alignment bit 0x4000, while the nodes above it show 0x8000 instead. The 0x1 bit
    // is on the array and its children but not on the string node.
    std::vector<std::string> expected = {
        "Named Base -1 #0 0x8000",
        "  string m_Name -1 #1 0x8000",
        "    Array Array -1 #2 0x4001 array",
        "      int size 4 #3 0x1",
        "      char data 1 #4 0x1",
    };
    EXPECT_EQ(expected, Describe(tree));
}

TEST_F(TypeTreeTest, GeneratesVersionsAlignmentTypelessDataAndStreamingInfo)
{
    Special data;
    TypeTree tree;
    // With this flag, m_Flag gets index -1 and uses up no number, so m_Value follows the root with
    // #1.
    GenerateTypeTreeOf(data, tree, kTransferSkipUnindexedNodes);
    std::vector<std::string> expected = {
        "Special Base -1 #0 0x8000",
        "  bool m_Flag 1 #-1 0x5000",
        "  int m_Value 4 #1 0x0",
        "  TypelessData m_Bytes -1 #2 0x4000 array",
        "    int size 4 #3 0x0",
        "    UInt8 data 1 #4 0x0",
        "  StreamingInfo m_Stream -1 #5 0x8000",
        "    unsigned int offset 4 #6 0x0",
        "    unsigned int size 4 #7 0x0",
        "    string path -1 #8 0x8000",
        "      Array Array -1 #9 0x4001 array",
        "        int size 4 #10 0x1",
        "        char data 1 #11 0x1",
    };
    EXPECT_EQ(expected, Describe(tree));
    // Set by SetVersion(3) inside Transfer; Describe leaves versions out, so it needs its own
    // check.
    EXPECT_EQ(3, tree.Root().GetNode().m_Version);

    // Without the flag the unindexed node is numbered like the others.
    GenerateTypeTreeOf(data, tree, 0);
    // The same tree is generated into again. Had the earlier nodes been kept, node 1 would still
    // show index -1.
    EXPECT_EQ(1, TypeTreeIterator(&tree, 1).GetNode().m_Index);
}

TEST_F(TypeTreeTest, NamesUseCommonStringsOrOneCopyInTheBuffer)
{
    TypeTree tree;
    // Both iterators stay in use while the tree and its string buffer grow.
    TypeTreeIterator a = tree.AddChild(tree.Root());
    TypeTreeIterator b = tree.AddChild(tree.Root());
    tree.SetType(a, "int");
    tree.SetName(a, "m_Custom");
    tree.SetType(b, "CustomType");
    tree.SetName(b, "m_Custom");
    tree.SetName(tree.Root(), "m_Custom");

    // The top bit of a string offset tells the two sources apart: set means the shared common
    // strings, clear means this tree's own buffer.
    EXPECT_NE(0u, a.GetNode().m_TypeStrOffset & kCommonStringOffsetBit);
    // Compares pointers and not text, so this proves that the common string itself is used and not
    // a copy.
    EXPECT_EQ(FindCommonString("int"), a.Type());
    EXPECT_EQ(0u, a.GetNode().m_NameStrOffset & kCommonStringOffsetBit);
    // Three nodes are named m_Custom, yet the text is stored once and the offset is reused.
    EXPECT_EQ(a.GetNode().m_NameStrOffset, b.GetNode().m_NameStrOffset);
    // The length is given because the text contains terminators: 9 bytes for "m_Custom" and 11 for
    // "CustomType" make 20. "int" is absent, being a common string.
    EXPECT_EQ(std::string("m_Custom\0CustomType\0", 20), std::string(tree.StringBuffer().data(), tree.StringBuffer().size()));
    EXPECT_STREQ("CustomType", b.Type());
}

TEST_F(TypeTreeTest, IteratorsWalkTheFlatTree)
{
    Sample data;
    TypeTree tree;
    GenerateTypeTreeOf(data, tree);
    TypeTreeIterator root = tree.Root();
    TypeTreeIterator first = root.Children();
    EXPECT_STREQ("flag", first.Name());
    EXPECT_STREQ("count", first.Next().Name());
    EXPECT_STREQ("after", first.LastSibling().Name());
    // The root has no sibling; Next must give a null iterator and not move on to the next node in
    // the flat array, which is the root's child.
    EXPECT_TRUE(root.Next().IsNull());

    // Dots separate the names along the path, each looked up among the children of the node found
    // before it.
    TypeTreeIterator b = root.FindChild("inner.b");
    ASSERT_FALSE(b.IsNull());
    EXPECT_STREQ("float", b.Type());
    EXPECT_STREQ("inner", b.Father().Name());
    EXPECT_EQ(root, b.Father().Father());
    EXPECT_TRUE(b.Next().IsNull());
    // Paths into arrays pass through the Array node and its element node "data", which is the
    // father of the element's fields.
    EXPECT_STREQ("data", root.FindChild("inners.Array.data.a").Father().Name());
    // The first part matches and the second does not. The result is null, not the last node that
    // was found.
    EXPECT_TRUE(root.FindChild("inner.c").IsNull());
    EXPECT_TRUE(root.FindChild("missing").IsNull());
    // Offsets of nested fields are relative to the object.
    EXPECT_EQ(int32_t(offsetof(Sample, inner) + offsetof(Inner, b)), b.ByteOffset());
}

TEST_F(TypeTreeTest, EqualityComparesLayoutNotBookkeeping)
{
    Sample data;
    TypeTree reference;
    GenerateTypeTreeOf(data, reference);

    TypeTree copy(reference);
    EXPECT_TRUE(IsTypeTreeEqual(reference.Root(), copy.Root()));
    // Indices, type flags and meta flags other than alignment are not compared.
    copy.GetNodeMutable(TypeTreeIterator(&copy, 2)).m_Index = 99;
    // Adds to the flags with |=, so the alignment bit, which equality does look at, keeps its
    // value.
    copy.GetNodeMutable(TypeTreeIterator(&copy, 2)).m_MetaFlag |= kMetaFlagStrongPPtr;
    copy.GetNodeMutable(TypeTreeIterator(&copy, 2)).m_TypeFlags = 1;
    EXPECT_TRUE(IsTypeTreeEqual(reference.Root(), copy.Root()));

    struct Change
    {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*apply)(TypeTree&);
    };
    const Change changes[] = {
        { "byte size", [](TypeTree& t) { t.GetNodeMutable(t.Root().FindChild("count")).m_ByteSize = 8; } },
        { "version", [](TypeTree& t) { t.GetNodeMutable(t.Root().FindChild("count")).m_Version = 2; } },
        { "name", [](TypeTree& t) { t.SetName(t.Root().FindChild("count"), "m_Count"); } },
        { "type", [](TypeTree& t) { t.SetType(t.Root().FindChild("count"), "unsigned int"); } },
        { "alignment", [](TypeTree& t) { t.GetNodeMutable(t.Root().FindChild("count")).m_MetaFlag |= kMetaFlagAlignBytes; } },
        { "extra child", [](TypeTree& t) { t.SetName(t.AddChild(t.Root()), "extra"); } },
    };
    for (const Change& change : changes)
    {
        // Starts from a new copy for each change, so a difference can come from that one edit
        // alone. The copy must own its nodes, or the edit would reach the reference as well and
        // the trees would still be equal.
        TypeTree changed(reference);
        change.apply(changed);
        // Compared in both directions: with the extra child, a walk that followed just the
        // children of its first argument would miss the difference one way round.
        EXPECT_FALSE(IsTypeTreeEqual(reference.Root(), changed.Root())) << change.what;
        EXPECT_FALSE(IsTypeTreeEqual(changed.Root(), reference.Root())) << change.what;
    }
}

TEST_F(TypeTreeTest, BlobRoundTripsInBothByteOrders)
{
    Sample data;
    TypeTree tree;
    GenerateTypeTreeOf(data, tree);
    for (bool swap : { false, true })
    {
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        blob.push_back(0xAB);   // the blob need not start the buffer
        WriteTypeTreeBlob(tree, blob, swap);
        // One byte of prefix, two 4-byte counts, 24 bytes per node, then the string buffer with no
        // padding.
        ASSERT_EQ(1 + 8 + 24 * tree.NodeCount() + tree.StringBuffer().size(), blob.size());

        TypeTree back;
        const uint8_t* p = blob.data() + 1;
        ASSERT_TRUE(ReadTypeTreeBlob(back, p, blob.end(), 17, swap));
        // The pointer must end right behind the blob, since a caller reads on from there.
        EXPECT_EQ(blob.end(), p);
        // The nodes match byte for byte, string offsets included, so a swapped read has to restore
        // the host order of every multi-byte member.
        EXPECT_EQ(0, memcmp(tree.Nodes().data(), back.Nodes().data(), 24 * tree.NodeCount()));
        EXPECT_TRUE(IsTypeTreeEqual(tree.Root(), back.Root()));
        EXPECT_EQ(Describe(tree), Describe(back));
    }
    // The native blob starts with the counts, then the first node as laid out in memory.
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    WriteTypeTreeBlob(tree, blob, false);
    int32_t count;
    memcpy(&count, blob.data(), 4);
    EXPECT_EQ(int32_t(tree.NodeCount()), count);
    // The counts take 8 bytes, so the root node starts at offset 8.
    EXPECT_EQ(0, memcmp(blob.data() + 8, &tree.Nodes()[0], 24));
}

TEST_F(TypeTreeTest, DamagedBlobsAreRejectedAndLeaveTheTreeAlone)
{
    IntFloat data;
    TypeTree tree;
    GenerateTypeTreeOf(data, tree);
    dynamic_array<uint8_t> good(kMemTempAlloc);
    WriteTypeTreeBlob(tree, good, false);

    struct Case
    {
        const char* what;
        void (*damage)(std::vector<uint8_t>&);
        // Whether the damage is logged. Blobs whose counts do not fit the data fail silently;
        // those that are complete but hold inconsistent nodes report an invalid header.
        bool reported;
    };
    auto setInt = [](std::vector<uint8_t>& b, size_t at, int32_t v) { memcpy(b.data() + at, &v, 4); };
    (void)setInt;
    // Offsets follow the blob layout: 8 bytes of counts, then 24 per node. So 8 + 4 is the type
    // offset of the root, 8 + 24 + 8 = 40 the name offset of node 1, and 8 + 24 + 2 = 34 its
    // level. Level 0 there makes a second root, and level 3 skips two levels below the root.
    // Cutting to 20 bytes ends inside the first node, which would reach to 32.
    const Case cases[] = {
        { "truncated inside the nodes", [](std::vector<uint8_t>& b) { b.resize(20); }, false },
        { "string buffer past the end", [](std::vector<uint8_t>& b) { b.pop_back(); }, false },
        { "shorter than the counts", [](std::vector<uint8_t>& b) { b.resize(6); }, false },
        { "negative node count", [](std::vector<uint8_t>& b) { int32_t v = -1; memcpy(b.data(), &v, 4); }, false },
        { "huge node count", [](std::vector<uint8_t>& b) { int32_t v = 0x7FFFFFFF; memcpy(b.data(), &v, 4); }, false },
        { "huge string size", [](std::vector<uint8_t>& b) { int32_t v = 0x7FFFFFF0; memcpy(b.data() + 4, &v, 4); }, false },
        { "no nodes", [](std::vector<uint8_t>& b) { int32_t v = 0; memcpy(b.data(), &v, 4); }, true },
        { "name offset past the buffer", [](std::vector<uint8_t>& b) { uint32_t v = 5000; memcpy(b.data() + 8 + 24 + 8, &v, 4); }, true },
        { "common offset past the buffer", [](std::vector<uint8_t>& b) { uint32_t v = 0x80000000u | 5000; memcpy(b.data() + 8 + 4, &v, 4); }, true },
        { "second root", [](std::vector<uint8_t>& b) { b[8 + 24 + 2] = 0; }, true },
        { "level jump", [](std::vector<uint8_t>& b) { b[8 + 24 + 2] = 3; }, true },
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes(good.begin(), good.end());
        c.damage(bytes);
        TypeTree target;
        // Gives the target content of its own, two nodes and a name, so that a read which clears
        // or partly fills it before failing is noticed.
        TypeTreeIterator marker = target.AddChild(target.Root());
        target.SetName(marker, "kept");
        LogRecorder log;
        const uint8_t* p = bytes.data();
        EXPECT_FALSE(ReadTypeTreeBlob(target, p, bytes.data() + bytes.size(), 17, false)) << c.what;
        // On failure the read pointer stays at the start, so the caller does not continue from the
        // middle of a damaged blob.
        EXPECT_EQ(bytes.data(), p) << c.what;
        EXPECT_EQ(2u, target.NodeCount()) << c.what;
        EXPECT_STREQ("kept", TypeTreeIterator(&target, 1).Name()) << c.what;
        EXPECT_EQ(c.reported, log.Contains("Fatal error while reading file. Header is invalid!")) << c.what;
    }
}

TEST_F(TypeTreeTest, ReadsRecursiveRecordsOfOlderFiles)
{
    struct Case
    {
        int version;
        bool swap;
    };
    // Covers the three record layouts: version 2 with its extra integer, version 3 without index
    // and meta flags, and the common one, once swapped and once not.
    for (Case c : { Case{ 2, false }, Case{ 3, false }, Case{ 9, true }, Case{ 11, false } })
    {
        RecursiveWriter w{ {}, c.version, c.swap };
        // The last argument is the child count: the root owns m_Count and m_List, m_List owns
        // Array, and Array owns size and data.
        w.Node("Thing", "Base", -1, 0, 0, 2, 0x8000, 2);
        // The older type names are translated on reading: SInt32 is expected back as int, and
        // UInt32 below as unsigned int.
        w.Node("SInt32", "m_Count", 4, 1, 0, 1, 0x4000, 0);
        w.Node("vector", "m_List", -1, 2, 0, 1, 0, 1);
        w.Node("Array", "Array", -1, 3, 1, 1, 0, 2);
        w.Node("UInt32", "size", 4, 4, 0, 1, 0, 0);
        w.Node("CustomElement", "data", 1, 5, 0, 1, 0, 0);
        w.bytes.push_back(0xEE);   // what follows the tree

        TypeTree tree;
        const uint8_t* p = w.bytes.data();
        ASSERT_TRUE(ReadTypeTreeBlob(tree, p, w.bytes.data() + w.bytes.size(), c.version, c.swap)) << c.version;
        // Nothing marks the end of the tree; the reader stops when the child counts are used up
        // and must leave the trailing byte unread.
        EXPECT_EQ(w.bytes.data() + w.bytes.size() - 1, p);
        // Where the record has no index and meta flags, the nodes are expected to show -1 and 0.
        bool hasMeta = c.version != 3;
        std::vector<std::string> expected = {
            std::string("Thing Base -1 #") + (hasMeta ? "0 0x8000" : "-1 0x0"),
            std::string("  int m_Count 4 #") + (hasMeta ? "1 0x4000" : "-1 0x0"),
            std::string("  vector m_List -1 #") + (hasMeta ? "2" : "-1") + " 0x0",
            std::string("    Array Array -1 #") + (hasMeta ? "3" : "-1") + " 0x0 array",
            std::string("      unsigned int size 4 #") + (hasMeta ? "4" : "-1") + " 0x0",
            std::string("      CustomElement data 1 #") + (hasMeta ? "5" : "-1") + " 0x0",
        };
        EXPECT_EQ(expected, Describe(tree)) << c.version;
        EXPECT_EQ(2, tree.Root().GetNode().m_Version);
        // A pointer comparison again: the translated name must refer to the common string.
        EXPECT_EQ(FindCommonString("int"), tree.Root().Children().Type());
    }
}

TEST_F(TypeTreeTest, RecursiveRecordsRejectBadCountsDepthAndTexts)
{
    {
        RecursiveWriter w{ {}, 9, false };
        // No child records follow. The logged error therefore shows that the count itself is
        // refused, because running out of data logs nothing, as the last block checks.
        w.Node("Thing", "Base", -1, 0, 0, 1, 0, 5001);
        TypeTree tree;
        LogRecorder log;
        const uint8_t* p = w.bytes.data();
        EXPECT_FALSE(ReadTypeTreeBlob(tree, p, w.bytes.data() + w.bytes.size(), 9, false));
        EXPECT_EQ(1u, log.Count("Fatal error while reading file. Header is invalid!"));
        EXPECT_EQ(1u, tree.NodeCount());
    }
    {
        RecursiveWriter w{ {}, 9, false };
        w.Node("Thing", "Base", -1, 0, 0, 1, 0, -1);
        TypeTree tree;
        LogRecorder log;
        const uint8_t* p = w.bytes.data();
        EXPECT_FALSE(ReadTypeTreeBlob(tree, p, w.bytes.data() + w.bytes.size(), 9, false));
        EXPECT_EQ(1u, log.Count("Header is invalid!"));
    }
    // The two sides of the depth limit: 49 means 50 nested nodes and is accepted, 50 means 51 and
    // is refused.
    for (int depth : { 49, 50 })
    {
        // depth + 1 nodes, each the only child of the one before.
        RecursiveWriter w{ {}, 9, false };
        for (int i = 0; i <= depth; ++i)
            w.Node("Thing", "n", -1, i, 0, 1, 0, i < depth ? 1 : 0);
        TypeTree tree;
        LogRecorder log;
        const uint8_t* p = w.bytes.data();
        bool ok = ReadTypeTreeBlob(tree, p, w.bytes.data() + w.bytes.size(), 9, false);
        EXPECT_EQ(depth < 50, ok) << depth;
        // One message is expected even though the failure has to pass back through all the levels
        // above it.
        EXPECT_EQ(depth < 50 ? 0u : 1u, log.Count("Header is invalid!")) << depth;
    }
    {
        // A text without its terminator, and records cut short.
        RecursiveWriter w{ {}, 9, false };
        w.Node("Thing", "Base", -1, 0, 0, 1, 0, 0);
        // The record is 35 bytes long. Cutting at 3 ends inside "Thing", 11 ends right after both
        // texts and before the size, and 34 drops the last byte of the child count.
        for (size_t cut : { size_t(3), size_t(11), w.bytes.size() - 1 })
        {
            TypeTree tree;
            LogRecorder log;
            const uint8_t* p = w.bytes.data();
            EXPECT_FALSE(ReadTypeTreeBlob(tree, p, w.bytes.data() + cut, 9, false)) << cut;
            EXPECT_EQ(w.bytes.data(), p);
            EXPECT_TRUE(log.Text().empty());
        }
    }
}

TEST_F(TypeTreeTest, ReadsSerializedTypeEntries)
{
    Sample data;
    TypeTree tree;
    GenerateTypeTreeOf(data, tree);

    // Version 15: a negative class id is reported as stored and read as -1; no trees.
    {
        // Four bytes of class id, 16 of script id and 16 of old type hash. Counting the bytes up
        // from 1 makes the first byte of the script id 1 and that of the hash 17.
        std::vector<uint8_t> bytes(4 + 32);
        int32_t id = -5;
        memcpy(bytes.data(), &id, 4);
        for (int i = 0; i < 32; ++i)
            bytes[4 + i] = uint8_t(i + 1);
        SerializedType entry;
        // Set to something else first, so the -1 expected below proves that the read resets it;
        // this version stores neither a script index nor a stripped flag.
        entry.m_ScriptTypeIndex = 7;
        int32_t stored = 0;
        const uint8_t* p = bytes.data();
        ASSERT_TRUE(ReadSerializedType(entry, 15, false, p, bytes.data() + bytes.size(), &stored, false));
        EXPECT_EQ(-5, stored);
        EXPECT_EQ(nullptr, entry.m_Type);
        EXPECT_FALSE(entry.m_IsStrippedType);
        EXPECT_EQ(-1, entry.m_ScriptTypeIndex);
        // Class id -1 carries a script id before the old type hash.
        EXPECT_EQ(1, entry.m_ScriptID[0]);
        EXPECT_EQ(17, entry.m_OldTypeHash[0]);
        EXPECT_EQ(bytes.data() + bytes.size(), p);
        EXPECT_EQ(nullptr, entry.m_OldType);
    }
    // Version 17, big-endian, a script class with its tree; then an unregistered id.
    for (int32_t classID : { ClassID::MonoBehaviour, 999 })
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        int32_t id = int32_t(__builtin_bswap32(uint32_t(classID)));
        bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&id), reinterpret_cast<uint8_t*>(&id) + 4);
        bytes.push_back(1);                 // stripped
        bytes.push_back(0x00);
        bytes.push_back(0x03);              // script type index 3, big-endian
        // The script class has a 16-byte script id ahead of the 16-byte hash; the other id has
        // just the hash. That is why the hash starts with 0xB0 in one case and 0xA0 in the other.
        size_t hashes = classID == ClassID::MonoBehaviour ? 32 : 16;
        for (size_t i = 0; i < hashes; ++i)
            bytes.push_back(uint8_t(0xA0 + i));
        WriteTypeTreeBlob(tree, bytes, true);

        SerializedType entry;
        const uint8_t* p = bytes.data();
        // The pointer for the stored id may be null, and the last argument says that a type tree
        // follows the hashes.
        ASSERT_TRUE(ReadSerializedType(entry, 17, true, p, bytes.end(), nullptr, true));
        EXPECT_EQ(bytes.end(), p);
        ASSERT_NE(nullptr, entry.m_Type);
        // An id without a registered class still yields a type object that keeps the number 999,
        // so the information is not lost.
        EXPECT_EQ(classID, entry.m_Type->persistentTypeID);
        EXPECT_STREQ(classID == ClassID::MonoBehaviour ? "MonoBehaviour" : "[UNREGISTERED]", entry.m_Type->className);
        EXPECT_TRUE(entry.m_IsStrippedType);
        EXPECT_EQ(3, entry.m_ScriptTypeIndex);
        EXPECT_EQ(classID == ClassID::MonoBehaviour ? 0xA0 : 0, entry.m_ScriptID[0]);
        EXPECT_EQ(classID == ClassID::MonoBehaviour ? 0xB0 : 0xA0, entry.m_OldTypeHash[0]);
        ASSERT_NE(nullptr, entry.m_OldType);
        EXPECT_TRUE(IsTypeTreeEqual(tree.Root(), entry.m_OldType->Root()));

        // Cut anywhere, the entry fails; a tree read partly is freed.
        for (size_t cut : { size_t(2), size_t(6), size_t(20), bytes.size() - 1 })
        {
            SerializedType partial;
            const uint8_t* q = bytes.data();
            EXPECT_FALSE(ReadSerializedType(partial, 17, true, q, bytes.data() + cut, nullptr, true)) << cut;
            EXPECT_EQ(nullptr, partial.m_OldType);
        }
    }
}

TEST_F(TypeTreeTest, FindsTheScriptReferenceByFixedOffsets)
{
    Scripted s;
    TypeTree tree;
    GenerateTypeTreeOf(s, tree);
    // m_Script as an 8-byte node: widen the stored tree as an old file would have it.
    tree.GetNodeMutable(tree.Root().FindChild("m_Script")).m_ByteSize = 8;

    const uint8_t data[] = { 0xFF, 0xFF, 0xFF, 0xFF,   // something before the object
                             1, 0, 0, 0,               // m_Enabled and its padding
                             0, 0, 0, 2,               // file id 2 (big-endian)
                             0, 0, 0, 9 };             // path id 9
    MemoryStreamReader reader(data, sizeof(data));
    int32_t fileID = 0, pathID = 0;
    // The object starts at 4. The walk passes the one-byte m_Enabled to 5, aligns to 8, and reads
    // the file id at 8 and the path id at 12, both from the 8-byte m_Script node.
    ASSERT_TRUE(FindScriptReference(tree.Root(), 4, reader, true, fileID, pathID));
    EXPECT_EQ(2, fileID);
    EXPECT_EQ(9, pathID);

    // A variable-sized field before it ends the walk.
    Named named;
    TypeTree stringFirst;
    GenerateTypeTreeOf(named, stringFirst);
    // The script node comes after m_Name, whose size is -1. Its position cannot be worked out from
    // the tree alone, so the search has to give up.
    TypeTreeIterator script = stringFirst.AddChild(stringFirst.Root());
    stringFirst.SetName(script, "m_Script");
    EXPECT_FALSE(FindScriptReference(stringFirst.Root(), 0, reader, false, fileID, pathID));
}
