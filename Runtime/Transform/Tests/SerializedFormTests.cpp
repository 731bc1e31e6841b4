// The serialized forms of the object model's classes and the transforms: the type tree of every
// registered class that can be produced, the streamed bytes, reads in both byte orders by the streamed
// read and through a stored tree, object copies, pointer remapping, and the conversions of older data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Tests/TransformComponentSupport.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

namespace
{
    // One line per node: level, type, name, byte size, meta flags (hex) and "v<version>" when not 1.
    std::vector<std::string> Describe(const TypeTree& tree)
    {
        // The lines follow the node order of the tree, a parent before its children, so two trees
        // are equal in all the printed properties when their line lists are equal.
        std::vector<std::string> lines;
        for (size_t i = 0; i < tree.NodeCount(); ++i)
        {
            TypeTreeIterator it(&tree, i);
            const TypeTreeNode& node = it.GetNode();
            char line[256];
            // The temporary string with the version lives until the end of this full expression,
            // so its c_str() is still valid while snprintf reads it.
            std::snprintf(line, sizeof(line), "%d %s %s %d %x%s", int(node.m_Level), it.Type(), it.Name(), int(node.m_ByteSize),
                          unsigned(node.m_MetaFlag), node.m_Version != 1 ? (" v" + std::to_string(node.m_Version)).c_str() : "");
            lines.push_back(line);
        }
        return lines;
    }

    // Gives the bytes of the object's streamed form alone, with no header or tree. The flags
    // decide the byte order and which fields are written, so a read of the result needs matching
    // flags.
    std::vector<uint8_t> Write(Object& object, uint32_t flags)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter stream(bytes);
        StreamWriteTransfer transfer(stream, flags);
        object.TransferStreamedWrite(transfer);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // Reads by the streamed read, or through the tree as a file read does (reset, then the safe read).
    void Read(Object& object, const std::vector<uint8_t>& bytes, uint32_t flags, const TypeTree* tree = nullptr)
    {
        // The stream refers to the caller's bytes, so they must outlive the read. The streamed
        // branch also checks that the read used up exactly all of them: a field read too short or
        // too long shows up here, even if the values looked right.
        MemoryStreamReader stream(bytes.data(), bytes.size());
        if (tree == nullptr)
        {
            StreamReadTransfer transfer(stream, flags);
            object.TransferStreamedRead(transfer);
            EXPECT_EQ(stream.GetPosition(), int64_t(bytes.size()));
            return;
        }
        TypeTreeReadTransfer transfer(stream);
        // The tree must describe these very bytes: it tells the reader where each stored field
        // lies. That is how data with other field names or an older layout can still be read into
        // the current class.
        transfer.Setup(tree->Root(), 0, int64_t(bytes.size()), flags);
        object.Reset();
        object.TransferSafeRead(transfer);
    }

    // Appends a little-endian value.
    template<class T>
    void Put(std::vector<uint8_t>& bytes, T value)
    {
        // Copies the value as it lies in memory, so the result is little-endian on a little-endian
        // host. Callers name T because it fixes the width: Put<uint16_t>(bytes, 7) adds two bytes,
        // while a bare 7 would add four as an int.
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
    }

    // Builds the 12 bytes of a stored pointer: the instance ID as a 32-bit m_FileID, then a 64-bit
    // m_PathID of 0. A null pointer is therefore twelve zero bytes.
    void PutPointer(std::vector<uint8_t>& bytes, const Object* object)
    {
        Put<int32_t>(bytes, object != nullptr ? object->GetInstanceID() : 0);
        Put<int64_t>(bytes, 0);
    }

    // A behaviour that joins no manager.
    class PlainBehaviour : public Behaviour
    {
    public:
        PlainBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
        void AddToManager() override {}
        void RemoveFromManager() override {}
    };

    // A named asset class.
    class PlainNamedObject : public NamedObject
    {
    public:
        PlainNamedObject(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    };

    // Gives each test an empty fake scene and cleans up what the test made. Objects must come from
    // Make, Loose or Unregistered, since each of these puts them in the list that matches the way
    // they have to be deleted.
    class SerializedFormTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The list is emptied before the hooks go in, so the first root made by a test joins a
            // list that holds nothing else.
            gSceneA.Empty();
            // Works on a copy of the current record and replaces the scene hooks alone, so the
            // other services stay as they were.
            TransformServices services = GetTransformServices();
            services.scene = FakeSceneHooks();
            InstallTransformServices(services);
        }
        void TearDown() override
        {
            // Objects read from others hold pointers into them: they go first.
            for (Object* object : m_Loose)
                DeleteEngineObject(object);
            // These were made without registration, so they need the matching delete and can't
            // share the list of the loose objects.
            for (Object* object : m_Unregistered)
                DeleteObjectNoUnregister(object);
            // The roots are gathered before any of them is destroyed, so GetParent() is not asked
            // of an object that has already gone. Children are left out because they go with their
            // root; destroying them here as well would delete them twice.
            std::vector<GameObject*> roots;
            for (GameObject* go : m_Objects)
                if (TransformOf(go).GetParent() == nullptr)
                    roots.push_back(go);
            for (GameObject* go : roots)
                DestroyObject(go);
            // Done after the destruction, which may still call the removeRoot hook, and before the
            // default hooks come back. Whatever is still listed is taken out, so gSceneA keeps no
            // link into a transform of this test.
            gSceneA.UnlinkRoots();
            TransformServices services = GetTransformServices();
            services.scene = TransformSceneHooks();
            InstallTransformServices(services);
        }

        // Makes a game object that TearDown destroys, directly or through its parent. The tests
        // rely on its layout: component 0 is the transform, of transformType if one is given, and
        // component 1 is a MeshFilter.
        GameObject* Make(const char* name, Transform* parent = nullptr, const TypeRecord* transformType = nullptr)
        {
            GameObject* go = NewObject(name, transformType);
            m_Objects.push_back(go);
            if (parent != nullptr)
            {
                EXPECT_TRUE(SetParent(TransformOf(go), parent, 0));
            }
            return go;
        }

        // For objects that are read into or stand alone. They may point at objects from Make
        // without being part of their hierarchy, which is why TearDown deletes them one by one and
        // first.
        template<class T>
        T* Loose()
        {
            T* object = CreateObjectOfType<T>();
            m_Loose.push_back(object);
            return object;
        }

        // For the classes defined in this file: the object is produced straight from T, without a
        // lookup of its type in the registry.
        template<class T>
        T* Unregistered()
        {
            T* object = static_cast<T*>(ProduceEngineObject<T>(kMemBaseObject, kCreateObjectDefault));
            m_Unregistered.push_back(object);
            return object;
        }

        // Holds parents and children alike; TearDown picks out those without a parent.
        std::vector<GameObject*> m_Objects;
        std::vector<Object*> m_Loose;
        std::vector<Object*> m_Unregistered;
    };

    // The pointer that begins the form of each component, at the levels it has right under a root.
    // Its 12 bytes are the 4 of m_FileID and the 8 of m_PathID.
    const std::vector<std::string> kComponentNodes = {
        "1 PPtr<GameObject> m_GameObject 12 41",
        "2 int m_FileID 4 41",
        "2 SInt64 m_PathID 8 41",
    };

    // Keeps the order of the parts, which matters: the trees are compared line by line, so the
    // root comes first, then the component's pointer, then the fields of the class.
    std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
    {
        std::vector<std::string> all;
        for (const std::vector<std::string>& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }

    // The fields a Transform adds after the component's pointer, in stream order: rotation before
    // position before scale. A size of -1 marks a node whose length depends on the data; one such
    // node, here m_Children, makes the size of the root -1 too.
    const std::vector<std::string> kTransformFields = {
        "1 Quaternionf m_LocalRotation 16 200000",
        "2 float x 4 200000",
        "2 float y 4 200000",
        "2 float z 4 200000",
        "2 float w 4 200000",
        "1 Vector3f m_LocalPosition 12 200000",
        "2 float x 4 200000",
        "2 float y 4 200000",
        "2 float z 4 200000",
        "1 Vector3f m_LocalScale 12 200000",
        "2 float x 4 200000",
        "2 float y 4 200000",
        "2 float z 4 200000",
        "1 vector m_Children -1 8041",
        "2 Array Array -1 4041",
        "3 int size 4 41",
        "3 PPtr<Transform> data 12 41",
        "4 int m_FileID 4 41",
        "4 SInt64 m_PathID 8 41",
        "1 PPtr<Transform> m_Father 12 1",
        "2 int m_FileID 4 1",
        "2 SInt64 m_PathID 8 1",
    };
}

// Walks all runtime types and makes an object of each that has a working factory. Every one gets
// the general checks on its root and names; those listed in expected are also compared node by
// node. A new class thus needs no entry here to pass, but a changed form of a listed class fails.
TEST_F(SerializedFormTest, EveryClassThatCanBeProducedHasItsTypeTree)
{
    std::map<std::string, std::vector<std::string>> expected;
    expected["GameObject"] = {
        "0 GameObject Base -1 8000 v5",
        "1 vector m_Component -1 8041",
        "2 Array Array -1 4041",
        "3 int size 4 41",
        "3 ComponentPair data 12 41",
        "4 PPtr<Component> component 12 41",
        "5 int m_FileID 4 41",
        "5 SInt64 m_PathID 8 41",
        "1 unsigned int m_Layer 4 0",
        "1 string m_Name -1 8000",
        "2 Array Array -1 4001",
        "3 int size 4 1",
        "3 char data 1 1",
        "1 UInt16 m_Tag 2 0",
        "1 bool m_IsActive 1 0",
    };
    expected["Component"] = Join({ { "0 Component Base 12 0" }, kComponentNodes });
    expected["Transform"] = Join({ { "0 Transform Base -1 8000" }, kComponentNodes, kTransformFields });
    // The fields of the base class come first, so a RectTransform begins with the nodes of a
    // Transform and adds its five vectors at the end.
    expected["RectTransform"] = Join({ { "0 RectTransform Base -1 8000" }, kComponentNodes, kTransformFields,
                                       {
                                           "1 Vector2f m_AnchorMin 8 200000",
                                           "2 float x 4 200000",
                                           "2 float y 4 200000",
                                           "1 Vector2f m_AnchorMax 8 200000",
                                           "2 float x 4 200000",
                                           "2 float y 4 200000",
                                           "1 Vector2f m_AnchoredPosition 8 200000",
                                           "2 float x 4 200000",
                                           "2 float y 4 200000",
                                           "1 Vector2f m_SizeDelta 8 200000",
                                           "2 float x 4 200000",
                                           "2 float y 4 200000",
                                           "1 Vector2f m_Pivot 8 200000",
                                           "2 float x 4 200000",
                                           "2 float y 4 200000",
                                       } });
    expected["TagManager"] = {
        "0 TagManager Base -1 8000 v2",
        "1 vector tags -1 8000",
        "2 Array Array -1 8000",
        "3 int size 4 0",
        "3 string data -1 8000",
        "4 Array Array -1 4001",
        "5 int size 4 1",
        "5 char data 1 1",
        "1 vector layers -1 8000",
        "2 Array Array -1 8000",
        "3 int size 4 0",
        "3 string data -1 8000",
        "4 Array Array -1 4001",
        "5 int size 4 1",
        "5 char data 1 1",
        "1 vector m_SortingLayers -1 8000",
        "2 Array Array -1 8000",
        "3 int size 4 0",
        "3 SortingLayerEntry data -1 8000",
        "4 string name -1 8000",
        "5 Array Array -1 4001",
        "6 int size 4 1",
        "6 char data 1 1",
        "4 unsigned int uniqueID 4 4000",
    };
    // Classes without fields of their own have their root only.
    expected["DelayedCallManager"] = { "0 DelayedCallManager Base 0 0" };

    // Collects the listed classes that were really met, for the count after the loop.
    std::vector<std::string> described;
    const RuntimeTypeArray& types = GetTypeRegistry().GetRuntimeTypes();
    for (int32_t i = 0; i < types.count; ++i)
    {
        const TypeRecord* type = types.types[i];
        // A type without a factory, or one whose factory gives null, can't be instantiated and is
        // passed over.
        Object* object = type->factory != nullptr ? ProduceObjectFromType(type, type, 0, kMemBaseObject, kCreateObjectDefault) : nullptr;
        if (object == nullptr)
            continue;
        // Handed to m_Loose before the checks, so the object is deleted in TearDown whatever they
        // find.
        m_Loose.push_back(object);
        SCOPED_TRACE(type->className);
        TypeTree tree;
        GenerateTypeTree(*object, tree, kTransferReadWriteFromSerializedFile);
        EXPECT_STREQ(tree.Root().Name(), "Base");
        EXPECT_STREQ(tree.Root().Type(), type->className);
        // Starts at 1 because the root, named "Base", was checked above.
        for (size_t n = 1; n < tree.NodeCount(); ++n)
            EXPECT_NE(TypeTreeIterator(&tree, n).Name()[0], '\0');
        auto it = expected.find(type->className);
        if (it != expected.end())
        {
            EXPECT_EQ(Describe(tree), it->second);
            described.push_back(type->className);
        }
    }
    // Without this a listed class that is no longer registered or produced would go unnoticed, as
    // the loop would just not meet it.
    EXPECT_EQ(described.size(), expected.size());

    // Abstract classes with fields: their forms as the root of a class deriving from them.
    TypeTree behaviourTree;
    GenerateTypeTree(*Unregistered<PlainBehaviour>(), behaviourTree, 0);
    // The root's 13 bytes are 12 for the pointer and 1 for the flag: padding is not counted in the
    // tree, though the stream does hold it. The root is named Behaviour, not after the class that
    // derives from it.
    EXPECT_EQ(Describe(behaviourTree), Join({ { "0 Behaviour Base 13 8000" }, kComponentNodes, { "1 UInt8 m_Enabled 1 4101" } }));
    TypeTree namedTree;
    GenerateTypeTree(*Unregistered<PlainNamedObject>(), namedTree, 0);
    // Unlike the game object's m_Name, which is listed with the flags 8000, the name of a named
    // object has 8001.
    EXPECT_EQ(Describe(namedTree), (std::vector<std::string>{ "0 NamedObject Base -1 8000", "1 string m_Name -1 8001",
                                                              "2 Array Array -1 4001", "3 int size 4 1", "3 char data 1 1" }));
}

// Builds the expected bytes by hand, without the transfer code, so that a mistake made alike in
// writing and reading can't hide as it could in a round trip.
TEST_F(SerializedFormTest, StreamedFormsHaveTheirDocumentedBytes)
{
    GameObject* root = Make("abc");
    GameObject* child = Make("kid", &TransformOf(root));
    root->SetLayer(5);
    root->SetTag(7);
    Transform& t = TransformOf(root);
    // Ten different roles, mostly different numbers: swapped fields would show in the bytes. The
    // rotation has unit length, as 0.36 + 0.64 = 1.
    t.SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(4, 5, 6));

    std::vector<uint8_t> gameObject;
    // The component count comes first, then one pointer per component. The type indices the object
    // keeps beside them are not in the stream.
    Put<int32_t>(gameObject, 2);
    PutPointer(gameObject, &t);
    PutPointer(gameObject, root->GetComponentPtrAtIndex(1));
    Put<uint32_t>(gameObject, 5);
    // The length counts the three letters only; the zero after them pads the text to four bytes.
    // The form then ends unpadded after the tag and the active flag: 4 + 24 + 4 + 8 + 2 + 1 = 43
    // bytes.
    Put<int32_t>(gameObject, 3);
    gameObject.insert(gameObject.end(), { 'a', 'b', 'c', 0 });
    Put<uint16_t>(gameObject, 7);
    gameObject.push_back(1);
    EXPECT_EQ(Write(*root, 0), gameObject);

    std::vector<uint8_t> transform;
    PutPointer(transform, root);
    for (float f : { 0.0f, 0.6f, 0.0f, 0.8f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f })
        Put<float>(transform, f);
    // One child, then its pointer, then the father, which is null for a root. In all 12 + 40 + 4 +
    // 12 + 12 = 80 bytes.
    Put<int32_t>(transform, 1);
    PutPointer(transform, &TransformOf(child));
    PutPointer(transform, nullptr);
    EXPECT_EQ(Write(t, 0), transform);

    // A behaviour's flag is padded to four bytes.
    PlainBehaviour* behaviour = Unregistered<PlainBehaviour>();
    behaviour->SetEnabledFlagInternal(true);
    // The behaviour belongs to no game object, so its pointer is twelve zeros; the flag and three
    // bytes of padding follow.
    EXPECT_EQ(Write(*behaviour, 0), (std::vector<uint8_t>{ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0 }));
}

// Copies four kinds of object by a write and a read, in each of the four combinations of byte
// order and way of reading. The copies are compared with the values set here, so losing a field to
// its default is noticed.
TEST_F(SerializedFormTest, ReadsGiveBackWhatWasWrittenInBothByteOrdersAndThroughTheTree)
{
    GameObject* root = Make("root object");
    GameObject* child = Make("kid", &TransformOf(root), TYPEOF(RectTransform));
    root->SetLayer(9);
    // Uses the number that "Coin" gets in the tag manager below. It also has different high and
    // low bytes, so a missed byte swap would change it.
    root->SetTag(20001);
    TransformOf(root).SetLocalTRS(Vector3f(1, -2, 3.5f), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 2, 2));
    RectTransform& rect = static_cast<RectTransform&>(TransformOf(child));
    rect.SetAnchorMin(Vector2f(0.1f, 0.2f));
    rect.SetAnchorMax(Vector2f(0.9f, 0.8f));
    rect.SetAnchoredPosition(Vector2f(7, -8));
    rect.SetSizeDelta(Vector2f(30, 40));
    rect.SetPivot(Vector2f(0, 1));
    TagManager* tags = Loose<TagManager>();
    tags->RegisterTag(20000, "Enemy");
    tags->RegisterTag(20001, "Coin");
    tags->RegisterLayer(9, "Ground");

    for (bool big : { false, true })
    {
        for (bool throughTree : { false, true })
        {
            SCOPED_TRACE(std::string(big ? "big-endian" : "little-endian") + (throughTree ? ", through the tree" : ", streamed"));
            // The same flags go to the write and the read, so big-endian bytes are swapped once on
            // the way out and once on the way in.
            const uint32_t flags = big ? uint32_t(kTransferSwapEndianess) : 0u;
            // The tree is built from the source with flags 0, as byte order is no part of a tree;
            // the swap is asked of the reader by the flags alone.
            auto copy = [&](Object& source, Object& target) {
                TypeTree tree;
                GenerateTypeTree(source, tree, 0);
                Read(target, Write(source, flags), flags, throughTree ? &tree : nullptr);
            };

            // A new target in each round, so a value left from an earlier round can't pass for one
            // that was read.
            GameObject* go = Loose<GameObject>();
            copy(*root, *go);
            EXPECT_STREQ(go->GetName(), "root object");
            EXPECT_EQ(go->GetLayer(), 9u);
            EXPECT_EQ(go->GetTag(), 20001);
            EXPECT_TRUE(go->IsActive());
            ASSERT_EQ(go->GetComponentCount(), 2u);
            // Pointers are stored as instance IDs, so the copy refers to the source's own
            // component, not to a copy of it.
            EXPECT_EQ(go->GetComponentPtrAtIndex(0), &TransformOf(root));
            // The stream holds no type indices; the read has to work them out from the components
            // it finds.
            EXPECT_EQ(go->GetComponentContainer()[0].typeIndex, TYPEOF(Transform)->runtimeTypeIndex);
            EXPECT_EQ(go->GetComponentContainer()[1].typeIndex, TYPEOF(MeshFilter)->runtimeTypeIndex);

            Transform* t = Loose<Transform>();
            copy(TransformOf(root), *t);
            // The links are compared by address too: the copy names the source's game object and
            // child as its own, while those objects know nothing of it.
            EXPECT_EQ(t->GetGameObjectPtr(), root);
            EXPECT_EQ(t->GetSerializedLocalPosition(), Vector3f(1, -2, 3.5f));
            EXPECT_EQ(t->GetSerializedLocalRotation(), Quaternionf(0, 0.6f, 0, 0.8f));
            EXPECT_EQ(t->GetSerializedLocalScale(), Vector3f(2, 2, 2));
            ASSERT_EQ(t->GetChildCount(), 1u);
            EXPECT_EQ(&t->GetChild(0), &rect);
            EXPECT_EQ(t->GetParent(), nullptr);

            RectTransform* r = Loose<RectTransform>();
            copy(rect, *r);
            EXPECT_EQ(r->GetParent(), &TransformOf(root));
            EXPECT_EQ(r->GetAnchorMin(), Vector2f(0.1f, 0.2f));
            EXPECT_EQ(r->GetAnchorMax(), Vector2f(0.9f, 0.8f));
            EXPECT_EQ(r->GetSizeDelta(), Vector2f(30, 40));
            EXPECT_EQ(r->GetPivot(), Vector2f(0, 1));
            // The read has changed the values the rectangle is computed from, so it must be marked
            // for recomputing.
            EXPECT_TRUE(r->IsRectDirty());

            TagManager* readTags = Loose<TagManager>();
            copy(*tags, *readTags);
            EXPECT_EQ(readTags->StringToTag("Coin"), 20001);
            EXPECT_EQ(readTags->LayerFromName("Ground"), 9);
            // "Water" is not registered by this test: it is a built-in name, which a read must
            // leave in place.
            EXPECT_EQ(readTags->LayerFromName("Water"), 4);
        }
    }
}

// Checks the form used for copying objects, from which the pointers to the game object,
// components, children and father are missing. A copy that held them would point into the
// hierarchy of its source.
TEST_F(SerializedFormTest, ObjectCopiesLeaveOutTheLinksOfTheHierarchy)
{
    // Four letters fill their four bytes, so the name takes 4 + 4 bytes without padding in the
    // size check below.
    GameObject* root = Make("copy");
    Make("kid", &TransformOf(root));
    for (Object* object : { static_cast<Object*>(root), static_cast<Object*>(&TransformOf(root)) })
    {
        SCOPED_TRACE(object->GetClassName());
        TypeTree tree;
        GenerateTypeTree(*object, tree, kTransferObjectCopy);
        // Each link name is searched for with a space on both sides, so it matches a whole node
        // name and not a part of a longer one.
        for (const std::string& line : Describe(tree))
            for (const char* link : { " m_Component ", " m_GameObject ", " m_Children ", " m_Father " })
                EXPECT_EQ(line.find(link), std::string::npos) << line;
    }
    // Only the ten floats of the pose remain.
    EXPECT_EQ(Write(TransformOf(root), kTransferObjectCopy).size(), 40u);
    // Layer, name (4 + 4 bytes), tag and flag.
    EXPECT_EQ(Write(*root, kTransferObjectCopy).size(), 4u + 8u + 2u + 1u);
}

namespace
{
    struct Visit
    {
        int32_t id;
        uint32_t flags;
    };

    // Records every pointer and moves the ones it knows to their replacements.
    class Remapper : public GenerateIDFunctor
    {
    public:
        // An ID without a replacement is returned as it came, so with an empty map the functor
        // records the pointers and changes nothing.
        int32_t operator()(int32_t instanceID, uint32_t metaFlags) override
        {
            visits.push_back(Visit{ instanceID, metaFlags });
            auto it = replacements.find(instanceID);
            return it != replacements.end() ? it->second : instanceID;
        }
        std::vector<Visit> visits;
        std::map<int32_t, int32_t> replacements;
    };
}

// Uses one functor in two ways: first to collect the links of a live transform without writing,
// then to write replacements into loose copies, which leaves the live hierarchy alone.
TEST_F(SerializedFormTest, PointerRemappingVisitsEveryLinkWithItsFlagsAndWritesBack)
{
    GameObject* root = Make("remap");
    GameObject* child = Make("kid", &TransformOf(root));
    GameObject* other = Make("other");
    Transform& t = TransformOf(root);

    Remapper remapper;
    // The second argument says whether the IDs returned by the functor are written back into the
    // object.
    PPtrRemapTransfer collect(0, false);
    collect.SetGenerateIDFunctor(&remapper);
    t.TransferRemapPPtrs(collect);
    // The order is that of the fields: game object, child, father. The null father is visited as
    // well, with ID 0, so a functor must cope with 0.
    ASSERT_EQ(remapper.visits.size(), 3u);
    EXPECT_EQ(remapper.visits[0].id, root->GetInstanceID());
    EXPECT_EQ(remapper.visits[0].flags, uint32_t(kMetaFlagStrongPPtr | kMetaFlagHidden));
    EXPECT_EQ(remapper.visits[1].id, TransformOf(child).GetInstanceID());
    EXPECT_EQ(remapper.visits[1].flags, uint32_t(kMetaFlagStrongPPtr | kMetaFlagHidden));
    EXPECT_EQ(remapper.visits[2].id, 0);
    EXPECT_EQ(remapper.visits[2].flags, uint32_t(kMetaFlagHidden));

    // Written back, the links move; a game object's list keeps its type indices in step.
    Transform* copy = Loose<Transform>();
    // The copy starts with the links of t, so the replacements below have something to match.
    Read(*copy, Write(t, 0), 0);
    remapper.replacements[root->GetInstanceID()] = other->GetInstanceID();
    // Component 0 of a game object is its transform, so the child is replaced by an object of the
    // class the link demands.
    remapper.replacements[TransformOf(child).GetInstanceID()] = other->GetComponentPtrAtIndex(0)->GetInstanceID();
    PPtrRemapTransfer writeBack(0, true);
    writeBack.SetGenerateIDFunctor(&remapper);
    copy->TransferRemapPPtrs(writeBack);
    EXPECT_EQ(copy->GetGameObjectPtr(), other);
    ASSERT_EQ(copy->GetChildCount(), 1u);
    EXPECT_EQ(&copy->GetChild(0), &TransformOf(other));

    GameObject* go = Loose<GameObject>();
    Read(*go, Write(*root, 0), 0);
    remapper.replacements.clear();
    // Puts a MeshFilter where the transform was, so that a type index left over from before would
    // be wrong.
    remapper.replacements[t.GetInstanceID()] = root->GetComponentPtrAtIndex(1)->GetInstanceID();
    go->TransferRemapPPtrs(writeBack);
    EXPECT_EQ(go->GetComponentPtrAtIndex(0), root->GetComponentPtrAtIndex(1));
    // The entry came from the read as a Transform; the index must follow the pointer when the
    // remapping changes it.
    EXPECT_EQ(go->GetComponentContainer()[0].typeIndex, TYPEOF(MeshFilter)->runtimeTypeIndex);
}

namespace
{
    // A game object as data of version 4 and older stored it.
    struct OldComponentEntry
    {
        // A number stored beside each pointer. The current form has no such field: its entries
        // hold the pointer alone, under the name "component".
        int32_t first = 0;
        PPtr<Component> second;
        // Goes into the generated tree as the type name of an entry, in place of today's
        // "ComponentPair".
        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(first, "first");
            transfer.Transfer(second, "second");
        }
    };

    struct OldGameObject
    {
        int version = 4;
        std::vector<OldComponentEntry> components;
        uint32_t layer = 0;
        core::string name;
        uint16_t tag = 0;
        bool active = false;

        static const char* GetTypeString() { return "GameObject"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Puts the version into the root of the generated tree, where the reading class finds
            // it and picks its conversion. It is a member so that one struct can play several
            // versions.
            transfer.SetVersion(version);
            transfer.Transfer(components, "m_Component");
            transfer.Align();
            transfer.Transfer(layer, "m_Layer");
            transfer.Transfer(name, "m_Name");
            transfer.Transfer(tag, "m_Tag");
            transfer.Transfer(active, "m_IsActive");
        }
    };

    // Lets one Transfer method produce both the tree and the bytes, so the two can't disagree,
    // then reads them into a current object through the tree. The old structs are no Objects,
    // which is why TransferRoot is used here and not Write().
    template<class T>
    void ReadOld(T& old, Object& target, bool big)
    {
        TypeTree tree;
        GenerateTypeTreeOf(old, tree);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter stream(bytes);
        const uint32_t flags = big ? uint32_t(kTransferSwapEndianess) : 0u;
        StreamWriteTransfer transfer(stream, flags);
        TransferRoot(transfer, old);
        Read(target, std::vector<uint8_t>(bytes.begin(), bytes.end()), flags, &tree);
    }
}

// Covers two conversions at once: the old list of pairs turning into the current component list,
// and the active flag, whose meaning depends on the version and on whether the object is
// persistent.
TEST_F(SerializedFormTest, OlderGameObjectDataIsConverted)
{
    GameObject* source = Make("source");
    Component* transform = source->GetComponentPtrAtIndex(0);
    Component* recorder = source->GetComponentPtrAtIndex(1);

    struct Case
    {
        int version;
        bool persistent;
        bool storedActive;
        bool expectActive;
    };
    // The first three rows store false. Of these, version 3 data on a persistent object comes out
    // active, while version 4 data, or version 3 data on an object that isn't persistent, keeps
    // what was stored. The last row shows a stored true surviving in version 2.
    const Case cases[] = {
        { 4, true, false, false },
        { 3, true, false, true },
        { 3, false, false, false },
        { 2, false, true, true },
    };
    for (const Case& c : cases)
    {
        for (bool big : { false, true })
        {
            SCOPED_TRACE("version " + std::to_string(c.version) + (c.persistent ? " persistent" : "") + (big ? " big-endian" : ""));
            OldGameObject old;
            old.version = c.version;
            // Three entries are stored and two are expected: the middle one, whose ID resolves to
            // no object, is dropped, and the other two close up in their order.
            old.components.resize(3);
            // Both loadable entries carry the same number though their components are of different
            // classes. The type indices expected below differ, so they must come from the
            // components and not from this number.
            old.components[0].first = 4;
            old.components[0].second = recorder;
            old.components[1].first = 114;   // a component that cannot be loaded
            old.components[1].second = PPtr<Component>(-999999);
            old.components[2].first = 4;
            old.components[2].second = transform;
            old.layer = 3;
            old.name = "old one";
            old.tag = 6;
            old.active = c.storedActive;

            GameObject* go = Loose<GameObject>();
            // Set before the read, because the conversion of the active flag looks at it, and
            // cleared right after, so the object is an ordinary one again when it is deleted.
            Object::SetPersistentFlag(go, c.persistent);
            ReadOld(old, *go, big);
            Object::SetPersistentFlag(go, false);
            ASSERT_EQ(go->GetComponentCount(), 2u);
            EXPECT_EQ(go->GetComponentPtrAtIndex(0), recorder);
            EXPECT_EQ(go->GetComponentContainer()[0].typeIndex, TYPEOF(MeshFilter)->runtimeTypeIndex);
            EXPECT_EQ(go->GetComponentPtrAtIndex(1), transform);
            EXPECT_EQ(go->GetComponentContainer()[1].typeIndex, TYPEOF(Transform)->runtimeTypeIndex);
            EXPECT_STREQ(go->GetName(), "old one");
            EXPECT_EQ(go->GetLayer(), 3u);
            EXPECT_EQ(go->GetTag(), 6);
            EXPECT_EQ(go->IsActive(), c.expectActive);
        }
    }

    // Any byte other than 0 is an active flag; a stored bool is never trusted to be 0 or 1.
    GameObject* flagged = Loose<GameObject>();
    std::vector<uint8_t> bytes = Write(*flagged, 0);
    // The active flag is the last field and has no padding after it, so the last byte of the form
    // is the flag.
    bytes.back() = 0x7F;
    Read(*flagged, bytes, 0);
    EXPECT_TRUE(flagged->IsActive());
}

namespace
{
    // A tag manager as version 1 data stored it: one string field per layer.
    struct OldTagManager
    {
        // There is no SetVersion call in Transfer, so the root of the tree has version 1, and this
        // is what tells the reader to look for single layer fields.
        std::vector<core::string> tags;
        core::string layers[32];
        std::vector<SortingLayerEntry> sortingLayers;

        static const char* GetTypeString() { return "TagManager"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(tags, "tags");
            for (int i = 0; i < 32; ++i)
            {
                char name[32];
                // The names must match the stored ones exactly, as the read finds fields by name:
                // "Builtin Layer 0" to "Builtin Layer 7", then "User Layer 8" to "User Layer 31".
                std::snprintf(name, sizeof(name), i < 8 ? "Builtin Layer %d" : "User Layer %d", i);
                // Each name is kept by the tree as it is built.
                transfer.Transfer(layers[i], name);
            }
            transfer.Transfer(sortingLayers, "m_SortingLayers");
        }
    };
}

// Reads version 1 data in both byte orders and checks tags, layers and sorting layers, then looks
// at how empty tag names are treated in files and in memory.
TEST_F(SerializedFormTest, TagManagerDataOfVersionOneNamesEachLayerInAFieldOfItsOwn)
{
    OldTagManager old;
    // Tags are numbered by their place in the list, from 20000 on: "Enemy" becomes 20000 and
    // "Coin" 20001.
    old.tags = { "Enemy", "Coin" };
    old.layers[3] = "Hidden";   // a built-in position: ignored
    old.layers[9] = "Ground";
    old.layers[31] = "Last";
    // Neither entry has the ID 0, so the read has to add the default layer: two are stored and
    // three come back.
    old.sortingLayers.resize(2);
    old.sortingLayers[0].name = "Background";
    old.sortingLayers[0].uniqueID = 7;
    old.sortingLayers[1].name = "Front";
    old.sortingLayers[1].uniqueID = 9;
    for (bool big : { false, true })
    {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        TagManager* tags = Loose<TagManager>();
        ReadOld(old, *tags, big);
        EXPECT_EQ(tags->StringToTag("Coin"), 20001);
        EXPECT_EQ(tags->TagToString(20000), "Enemy");
        // The stored "Hidden" has not reached position 3, which stays without a name, while 9 and
        // 31 below take theirs.
        EXPECT_EQ(tags->LayerToName(3), "");
        EXPECT_EQ(tags->LayerFromName("Ground"), 9);
        EXPECT_EQ(tags->LayerFromName("Last"), 31);
        EXPECT_EQ(tags->LayerFromName("Water"), 4);
        // No sorting layer with id 0: "Default" goes in front.
        ASSERT_EQ(tags->GetSortingLayers().size(), 3u);
        EXPECT_EQ(tags->GetSortingLayers()[0].name, "Default");
        // The added entry stands before "Background" and "Front", so the default position is 0 and
        // both stored layers move up by one.
        EXPECT_EQ(tags->GetDefaultSortingLayerPosition(), 0);
    }

    // Stored data without "layers" keeps the built-in names only; empty tag names are not written
    // into files.
    TagManager* source = Loose<TagManager>();
    source->RegisterTag(20000, "");
    source->RegisterTag(20001, "Kept");
    std::vector<uint8_t> inFile = Write(*source, kTransferReadWriteFromSerializedFile);
    std::vector<uint8_t> inMemory = Write(*source, 0);
    // An empty string takes just the 4 bytes of its length, so leaving it out makes the file form
    // shorter by 4.
    EXPECT_EQ(inMemory.size(), inFile.size() + 4);
    TagManager* read = Loose<TagManager>();
    Read(*read, inFile, kTransferReadWriteFromSerializedFile);
    // With the empty name gone, "Kept" is first in the list and its tag moves from 20001 to 20000.
    // Tag numbers thus depend on the names before them.
    EXPECT_EQ(read->StringToTag("Kept"), 20000);
}

// Gets data with an old field name by renaming one node of a current tree; the bytes stay as they
// are written today.
TEST_F(SerializedFormTest, ARectTransformStoredUnderTheOldNameOfItsAnchoredPositionReadsIt)
{
    GameObject* go = Make("ui", nullptr, TYPEOF(RectTransform));
    RectTransform& rect = static_cast<RectTransform&>(TransformOf(go));
    rect.SetAnchoredPosition(Vector2f(12, -3));
    TypeTree tree;
    GenerateTypeTree(rect, tree, 0);
    // Guards the rename: without the field there would be nothing to rename, and the test would
    // prove nothing about the old name.
    TypeTreeIterator field = tree.Root().FindChild("m_AnchoredPosition");
    ASSERT_FALSE(field.IsNull());
    tree.SetName(field, "m_Position");

    RectTransform* read = Loose<RectTransform>();
    Read(*read, Write(rect, 0), 0, &tree);
    EXPECT_EQ(read->GetAnchoredPosition(), Vector2f(12, -3));
    // The field stored right after the renamed one must still be read from its own place.
    EXPECT_EQ(read->GetSizeDelta(), rect.GetSizeDelta());
}

// A live transform holds its pose in the hierarchy and also in serialized copies. This test checks
// that a write takes the pose from the hierarchy and that a read passes it on to the hierarchy.
TEST_F(SerializedFormTest, TheTransformKeepsItsHierarchyInStepWithTheSerializedValues)
{
    GameObject* root = Make("live");
    GameObject* child = Make("kid", &TransformOf(root));
    Transform& t = TransformOf(root);
    // Set through the hierarchy: the serialized copies are refreshed by the write.
    t.SetLocalPosition(Vector3f(4, 5, 6));
    // Read from t, so it also holds the links of t: the same game object and the same child. That
    // matters further down, where its form is read back into t.
    Transform* copy = Loose<Transform>();
    Read(*copy, Write(t, 0), 0);
    EXPECT_EQ(copy->GetSerializedLocalPosition(), Vector3f(4, 5, 6));

    // A read into a transform with a hierarchy reaches the hierarchy, by either read.
    for (bool throughTree : { false, true })
    {
        // y is 0 in the first round and 1 in the second, so the second check can't pass on what
        // the first round left behind.
        copy->SetSerializedLocalValues(Vector3f(-1, float(throughTree), 0), Quaternionf::identity, Vector3f(3, 3, 3));
        TypeTree tree;
        GenerateTypeTree(*copy, tree, 0);
        // The form carries the game object and child of t itself, so the read replaces the pose
        // and gives back the same links.
        Read(t, Write(*copy, 0), 0, throughTree ? &tree : nullptr);
        EXPECT_EQ(t.GetLocalPosition(), Vector3f(-1, float(throughTree), 0));
        EXPECT_EQ(t.GetLocalScale(), Vector3f(3, 3, 3));
    }
    // The child is still the same object after both reads, though the tree read resets t before it
    // fills it.
    EXPECT_EQ(&t.GetChild(0), &TransformOf(child));

    // Pointers to objects of another class read as null.
    std::vector<uint8_t> bytes = Write(TransformOf(child), 0);
    // The father is the last field and takes 12 bytes. With no children the form has 12 + 40 + 4 +
    // 12 = 68 bytes, so the father begins at 56.
    const size_t father = bytes.size() - 12;
    const int32_t notATransform = root->GetInstanceID();
    // Replaces just the 4 bytes of the ID; the 8 bytes of m_PathID after it stay 0. The ID belongs
    // to a living game object, so it can be found but has the wrong class for a father.
    std::memcpy(&bytes[father], &notATransform, 4);
    Transform* orphan = Loose<Transform>();
    Read(*orphan, bytes, 0);
    EXPECT_EQ(orphan->GetParent(), nullptr);
    // The other pointer in the same bytes is still resolved: a link of the wrong class is dropped
    // on its own and does not spoil the rest of the read.
    EXPECT_EQ(orphan->GetGameObjectPtr(), child);
}
