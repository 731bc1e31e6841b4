// Game objects and transforms stored in their classes' file format: type trees made by hand node by
// node (not by the engine's generator) and data bytes written by hand in either byte order. Such
// files match the running layout, so every object takes the streamed read.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Serialize/Persistent/Tests/PersistentTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"

using namespace serializedwriter;

namespace
{
    // One node of a hand-made tree: depth, type name, field name, byte size, meta flags, version.
    struct LayoutNode
    {
        // Depth of the node, 0 for the root. Nodes are listed parent first, each followed by its
        // whole subtree, so the depths alone fix the shape of the tree.
        int level;
        const char* type;
        const char* name;
        // -1 where the size depends on the data: lists, strings and whatever contains one.
        int32_t byteSize;
        uint32_t metaFlags;
        bool isArray;
        int16_t version;
    };

    // Turns the flat list into a tree. The open vector holds the path from the root to the node
    // added last, so a node at depth n finds its parent at position n - 1. The list must start
    // with its single depth-0 node, and a depth may exceed the one before it by at most 1; a
    // larger jump would leave an unset iterator as the parent.
    void BuildLayoutTree(TypeTree& tree, const std::vector<LayoutNode>& nodes)
    {
        std::vector<TypeTreeIterator> open;
        for (const LayoutNode& n : nodes)
        {
            TypeTreeIterator it;
            if (n.level == 0)
                it = tree.Root();
            else
            {
                // Cuts the path back to the ancestors of this node. After the m_PathID at depth 5
                // comes m_Layer at depth 1: the path shrinks to one entry, the root, which becomes
                // the parent.
                open.resize(size_t(n.level));
                it = tree.AddChild(open.back());
            }
            tree.SetType(it, n.type);
            tree.SetName(it, n.name);
            TypeTreeNode& node = tree.GetNodeMutable(it);
            node.m_ByteSize = n.byteSize;
            node.m_MetaFlag = n.metaFlags;
            node.m_TypeFlags = n.isArray ? kTypeTreeNodeIsArray : 0;
            node.m_Version = n.version;
            node.m_Index = int32_t(it.GetIndex());
            open.push_back(it);
        }
    }

    // A pointer record's two fields at the given depth.
    void AppendPPtr(std::vector<LayoutNode>& nodes, int level, const char* type, const char* name, uint32_t flags)
    {
        // The record is 12 bytes, a 4-byte file ID directly followed by an 8-byte path ID with no
        // padding between them. The caller's flags go on all three nodes; the two fields add
        // kMetaFlagPPtrField and kMetaFlagHidden (0x800001).
        nodes.push_back({ level, type, name, 12, flags, false, 1 });
        nodes.push_back({ level + 1, "int", "m_FileID", 4, flags | 0x800001, false, 1 });
        nodes.push_back({ level + 1, "SInt64", "m_PathID", 8, flags | 0x800001, false, 1 });
    }

    // Aligned lists and strings carry the align flag on their "Array" node; the list node and every
    // node above it carry only the any-child-aligns flag.
    std::vector<LayoutNode> GameObjectLayout()
    {
        // 0x8041 combines kMetaFlagAnyChildAligns, kMetaFlagStrongPPtr and kMetaFlagHidden; 0x4041
        // has kMetaFlagAlignBytes in place of the first. The pointer flags thus show on the list,
        // its array, the size and the element alike.
        std::vector<LayoutNode> nodes = {
            { 0, "GameObject", "Base", -1, 0x8000, false, 5 },
            { 1, "vector", "m_Component", -1, 0x8041, false, 1 },
            { 2, "Array", "Array", -1, 0x4041, true, 1 },
            { 3, "int", "size", 4, 0x41, false, 1 },
            { 3, "ComponentPair", "data", 12, 0x41, false, 1 },
        };
        // Goes in between the two lists because the pointer must directly follow its parent, the
        // ComponentPair at depth 3. Its 12 bytes are the whole of the pair's size.
        AppendPPtr(nodes, 4, "PPtr<Component>", "component", 0x41);
        const std::vector<LayoutNode> rest = {
            { 1, "unsigned int", "m_Layer", 4, 0, false, 1 },
            { 1, "string", "m_Name", -1, 0x8000, false, 1 },
            { 2, "Array", "Array", -1, 0x4001, true, 1 },
            { 3, "int", "size", 4, 0x1, false, 1 },
            { 3, "char", "data", 1, 0x1, false, 1 },
            { 1, "UInt16", "m_Tag", 2, 0, false, 1 },
            { 1, "bool", "m_IsActive", 1, 0, false, 1 },
        };
        nodes.insert(nodes.end(), rest.begin(), rest.end());
        return nodes;
    }

    // Rotation comes before position and scale, and TransformBytes has to write them in that
    // order. The elements of m_Children are pointer records themselves, with no pair around them
    // as in m_Component.
    std::vector<LayoutNode> TransformLayout()
    {
        std::vector<LayoutNode> nodes = { { 0, "Transform", "Base", -1, 0x8000, false, 1 } };
        AppendPPtr(nodes, 1, "PPtr<GameObject>", "m_GameObject", 0x41);
        // 0x200000 is kMetaFlagVectorValue, set on the value and on each of its floats. The sizes
        // are the sums of the floats: 4 x 4 = 16 here, 3 x 4 = 12 for the vectors below.
        nodes.push_back({ 1, "Quaternionf", "m_LocalRotation", 16, 0x200000, false, 1 });
        for (const char* c : { "x", "y", "z", "w" })
            nodes.push_back({ 2, "float", c, 4, 0x200000, false, 1 });
        for (const char* field : { "m_LocalPosition", "m_LocalScale" })
        {
            nodes.push_back({ 1, "Vector3f", field, 12, 0x200000, false, 1 });
            for (const char* c : { "x", "y", "z" })
                nodes.push_back({ 2, "float", c, 4, 0x200000, false, 1 });
        }
        nodes.push_back({ 1, "vector", "m_Children", -1, 0x8041, false, 1 });
        nodes.push_back({ 2, "Array", "Array", -1, 0x4041, true, 1 });
        nodes.push_back({ 3, "int", "size", 4, 0x41, false, 1 });
        AppendPPtr(nodes, 3, "PPtr<Transform>", "data", 0x41);
        // Unlike m_GameObject and m_Children, the father lacks kMetaFlagStrongPPtr (0x40), so this
        // link does not hold its target.
        AppendPPtr(nodes, 1, "PPtr<Transform>", "m_Father", 0x1);
        return nodes;
    }

    // The streamed form, written byte by byte in the chosen order.
    struct HandWrittenBytes
    {
        bool big;
        std::vector<uint8_t> data;

        // Appends the value's bytes in memory order, or reversed when big is set, which gives the
        // two file orders on a little-endian host. I32(1) appends 01 00 00 00 or 00 00 00 01.
        void Put(const void* value, size_t size)
        {
            const uint8_t* p = static_cast<const uint8_t*>(value);
            for (size_t i = 0; i < size; ++i)
                data.push_back(big ? p[size - 1 - i] : p[i]);
        }
        void I32(int32_t v) { Put(&v, 4); }
        void U32(uint32_t v) { Put(&v, 4); }
        void U16(uint16_t v) { Put(&v, 2); }
        void U8(uint8_t v) { data.push_back(v); }
        void F32(float v) { Put(&v, 4); }
        void PPtr(int64_t localID)
        {
            // File ID 0 means the target is in the same file; a local ID of 0 as well makes a null
            // pointer.
            I32(0);
            Put(&localID, 8);
        }
        // Pads with zeros to a multiple of 4, counted from the start of the object's own data.
        // Does nothing when the size already fits.
        void Align()
        {
            while (data.size() % 4 != 0)
                data.push_back(0);
        }
    };

    // Writes the fields in the order of GameObjectLayout, with exactly one component, the
    // transform. For the name "child" the count and pointer end at 16, layer and length at 24, the
    // characters at 29, padding at 32, the tag at 34 and the flag at 35.
    std::vector<uint8_t> GameObjectBytes(bool big, int64_t transformID, uint32_t layer, const char* name, uint16_t tag, bool active)
    {
        HandWrittenBytes b{ big, {} };
        b.I32(1);
        b.PPtr(transformID);
        // Adds no bytes, as 4 + 12 is 16, but marks the place where the align flag of the
        // component array applies.
        b.Align();
        b.U32(layer);
        // The length leaves out the terminating zero, which is not stored either.
        b.U32(uint32_t(strlen(name)));
        for (const char* c = name; *c != '\0'; ++c)
            b.U8(uint8_t(*c));
        b.Align();
        b.U16(tag);
        // The data ends on this byte without padding, since m_IsActive carries no align flag.
        b.U8(active ? 1 : 0);
        return b.data;
    }

    // The ten floats are rotation x, y, z, w, then position and scale; the array reference makes
    // the compiler reject any other count. With n children the data is 12 + 40 + 4 + 12n + 12
    // bytes: 80 for the root below with its one child, 68 for the child without any.
    std::vector<uint8_t> TransformBytes(bool big, int64_t gameObjectID, const float (&trs)[10], const std::vector<int64_t>& children,
                                        int64_t father)
    {
        HandWrittenBytes b{ big, {} };
        b.PPtr(gameObjectID);
        for (float v : trs)
            b.F32(v);
        // An empty list is stored as a count of 0 with nothing after it.
        b.I32(int32_t(children.size()));
        for (int64_t child : children)
            b.PPtr(child);
        b.Align();
        b.PPtr(father);
        return b.data;
    }

    class StoredLayoutTest : public PersistentTest
    {
    };
}

TEST_F(StoredLayoutTest, GeneratedLayoutsOfGameObjectAndTransformEqualTheFileFormat)
{
    TypeTree gameObjectLayout;
    BuildLayoutTree(gameObjectLayout, GameObjectLayout());
    TypeTree transformLayout;
    BuildLayoutTree(transformLayout, TransformLayout());

    GameObject* gameObject = MakeGameObject("any", 0, 0, 0);
    TypeTree generated;
    // kTransferCompareLayout asks for the running layout as it is compared with stored trees, so
    // this is the same kind of tree that decides between the streamed and the safe read.
    GenerateTypeTree(*gameObject, generated, kTransferReadWriteFromSerializedFile | kTransferCompareLayout);
    EXPECT_TRUE(IsTypeTreeEqual(generated.Root(), gameObjectLayout.Root()));
    // The list aligns through its "Array" node, not through the list node.
    TypeTreeIterator components = generated.Root().FindChild("m_Component");
    ASSERT_FALSE(components.IsNull());
    EXPECT_EQ(components.GetNode().m_MetaFlag & kMetaFlagAlignBytes, 0u);
    EXPECT_NE(components.GetNode().m_MetaFlag & kMetaFlagAnyChildAligns, 0u);
    // The first child of the list node is its "Array" node.
    EXPECT_NE(components.Children().GetNode().m_MetaFlag & kMetaFlagAlignBytes, 0u);

    // Generates into the same tree again, so the components iterator taken above must not be used
    // from here on.
    GenerateTypeTree(*TransformOf(gameObject), generated, kTransferReadWriteFromSerializedFile | kTransferCompareLayout);
    EXPECT_TRUE(IsTypeTreeEqual(generated.Root(), transformLayout.Root()));
    TypeTreeIterator children = generated.Root().FindChild("m_Children");
    ASSERT_FALSE(children.IsNull());
    EXPECT_EQ(children.GetNode().m_MetaFlag & kMetaFlagAlignBytes, 0u);
    EXPECT_NE(children.Children().GetNode().m_MetaFlag & kMetaFlagAlignBytes, 0u);
}

TEST_F(StoredLayoutTest, ObjectsStoredInTheFileFormatTakeTheStreamedReadInBothByteOrders)
{
    TypeTree gameObjectLayout;
    BuildLayoutTree(gameObjectLayout, GameObjectLayout());
    TypeTree transformLayout;
    BuildLayoutTree(transformLayout, TransformLayout());
    // The rotation is a unit quaternion: 0.6 squared plus 0.8 squared is 1.
    const float rootTRS[10] = { 0, 0.6f, 0, 0.8f, 1, 2, 3, 1, 1, 1 };
    const float kidTRS[10] = { 0, 0, 0, 1, -4, 5.5f, 0.25f, 2, 2, 2 };

    for (int big = 0; big <= 1; ++big)
    {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        SerializedFileWriter writer;
        // Must agree with the order passed to the byte builders, since the raw data is handed over
        // already in its final order.
        writer.options.bigEndian = big != 0;
        auto add = [&](int64_t localID, int32_t classID, std::vector<uint8_t> data, const TypeTree& tree) {
            RawObject raw;
            raw.localID = localID;
            raw.classID = classID;
            raw.data = std::move(data);
            // Stores the address of the tree, so the layouts are declared outside the loop and
            // outlive each writer.
            raw.tree = &tree;
            writer.AddRawObject(raw);
        };
        // Names whose length is not a multiple of 4, so the string's padding is exercised.
        add(1, ClassID::GameObject, GameObjectBytes(big != 0, 2, 5, "root", 7, true), gameObjectLayout);
        // IDs 1 and 2 are the root object and its transform, 3 and 4 the child's. Each link is
        // written from both ends: transform 2 lists 4 as a child, and 4 names 2 as its father. The
        // root's father is 0, null.
        add(2, ClassID::Transform, TransformBytes(big != 0, 1, rootTRS, { 4 }, 0), transformLayout);
        add(3, ClassID::GameObject, GameObjectBytes(big != 0, 4, 3, "child", 9, false), gameObjectLayout);
        add(4, ClassID::Transform, TransformBytes(big != 0, 3, kidTRS, {}, 2), transformLayout);
        const std::string path = Write(writer, "fileformat" + std::to_string(big));

        // The file's own reader: every object takes the streamed read and consumes its bytes exactly.
        {
            SerializedFile* file = VELTO_NEW(SerializedFile, kMemSerialization, kMemSerialization);
            ResourceImageGroup images;
            ASSERT_EQ(file->InitializeRead(core::string(path.c_str()), images, 7168, false, 0, 0, -1), kSerializedFileLoadOK);
            LogLines log;
            for (int64_t id : { 1, 3 })
            {
                GameObject* object = CreateObjectOfType<GameObject>();
                // Starts as true, so the false expected below can only come from ReadObject.
                bool throughTree = true;
                file->ReadObject(id, 0, true, nullptr, &throughTree, *object);
                EXPECT_FALSE(throughTree) << id;
                EXPECT_STREQ(object->GetName(), id == 1 ? "root" : "child");
                EXPECT_EQ(object->GetLayer(), id == 1 ? 5u : 3u);
                EXPECT_EQ(object->GetTag(), id == 1 ? 7 : 9);
            }
            for (int64_t id : { 2, 4 })
            {
                Transform* object = CreateObjectOfType<Transform>();
                bool throughTree = true;
                file->ReadObject(id, 0, true, nullptr, &throughTree, *object);
                EXPECT_FALSE(throughTree) << id;
            }
            for (const SerializedFile::Type& type : file->GetTypes())
                EXPECT_EQ(type.layoutDiffers, 0);
            // No "Mismatched serialization" report: each object read exactly its stored bytes.
            EXPECT_EQ(log.Text(), "");
            // The objects read directly are deleted before the same file is loaded on demand, so
            // the checks further down see newly produced ones.
            file->Release();
            DeleteAllObjects();
        }

        // Loaded on demand: the links and the values written.
        LogLines log;
        // Just the root object is requested by its local ID; the transforms and the child object
        // are then reached through the stored pointers.
        GameObject* root = dynamic_engine_cast<GameObject>(ResolveInstanceID(PM().GetInstanceIDFromPathAndLocalID(path.c_str(), 1)));
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(log.Text(), "");
        EXPECT_STREQ(root->GetName(), "root");
        EXPECT_EQ(root->GetLayer(), 5u);
        EXPECT_EQ(root->GetTag(), 7);
        EXPECT_TRUE(root->IsActive());
        Transform* transform = TransformOf(root);
        ASSERT_NE(transform, nullptr);
        EXPECT_EQ(transform->GetGameObjectPtr(), root);
        EXPECT_EQ(transform->GetParent(), nullptr);
        EXPECT_EQ(transform->GetLocalPosition(), Vector3f(1, 2, 3));
        EXPECT_EQ(transform->GetLocalRotation(), Quaternionf(0, 0.6f, 0, 0.8f));
        // Stops the test on a wrong count, because GetChild(0) below needs a child to exist.
        ASSERT_EQ(transform->GetChildCount(), 1u);
        Transform* child = &transform->GetChild(0);
        EXPECT_EQ(child->GetParent(), transform);
        EXPECT_EQ(child->GetLocalPosition(), Vector3f(-4, 5.5f, 0.25f));
        EXPECT_EQ(child->GetLocalScale(), Vector3f(2, 2, 2));
        GameObject* childObject = child->GetGameObjectPtr();
        ASSERT_NE(childObject, nullptr);
        EXPECT_STREQ(childObject->GetName(), "child");
        EXPECT_EQ(childObject->GetTag(), 9);
        EXPECT_FALSE(childObject->IsActive());
        DeleteAllObjects();
    }
}

TEST_F(StoredLayoutTest, ADamagedGameObjectFailsQuicklyWithAnErrorNamingTheFile)
{
    // The stored component element claims no bytes and the count is near 2^31: the layout differs
    // from the running one, so the safe read runs; it refuses the count instead of allocating for it.
    std::vector<LayoutNode> nodes = GameObjectLayout();
    for (LayoutNode& node : nodes)
        if (std::string(node.type) == "ComponentPair")
            node.byteSize = 0;
    TypeTree damagedLayout;
    BuildLayoutTree(damagedLayout, nodes);
    for (int big = 0; big <= 1; ++big)
    {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        std::vector<uint8_t> data = GameObjectBytes(big != 0, 2, 5, "root", 7, true);
        HandWrittenBytes count{ big != 0, {} };
        // 2147483632, still positive as a signed 32-bit value. With an element size of 0 the list
        // claims 0 bytes in total, so comparing the claim with the remaining data would not expose
        // the count, while 12 bytes per element would come to about 25 GB.
        count.I32(0x7FFFFFF0);
        // Overwrites the first four bytes, the component count, in place. The size and the other
        // fields stay as they were, so the count is the one damaged value.
        std::copy(count.data.begin(), count.data.end(), data.begin());

        SerializedFileWriter writer;
        writer.options.bigEndian = big != 0;
        RawObject raw;
        raw.localID = 1;
        raw.classID = ClassID::GameObject;
        raw.data = data;
        raw.tree = &damagedLayout;
        writer.AddRawObject(raw);
        const std::string path = Write(writer, "damaged" + std::to_string(big));

        SerializedFile* file = VELTO_NEW(SerializedFile, kMemSerialization, kMemSerialization);
        ResourceImageGroup images;
        ASSERT_EQ(file->InitializeRead(core::string(path.c_str()), images, 7168, false, 0, 0, -1), kSerializedFileLoadOK);
        GameObject* object = CreateObjectOfType<GameObject>();
        LogLines log;
        // Starts as false, the opposite of the streamed test, so that true proves the safe read
        // ran.
        bool throughTree = false;
        file->ReadObject(1, 0, true, nullptr, &throughTree, *object);
        EXPECT_TRUE(throughTree);
        // The refused list is left empty rather than partly filled.
        EXPECT_EQ(object->GetComponentCount(), 0u);
        EXPECT_TRUE(log.Contains("The serialized data is corrupted")) << log.Text();
        EXPECT_TRUE(log.Contains(path)) << log.Text();
        EXPECT_TRUE(log.Contains("class GameObject")) << log.Text();
        file->Release();
        DeleteAllObjects();
    }
}
