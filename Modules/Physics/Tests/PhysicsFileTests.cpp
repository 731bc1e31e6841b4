// The physics classes read from serialized files: the manager's older versions and field names, the
// box collider's extents form and the rigid body's frozen rotation, laid out by the file writer.
#include <cstring>
#include <string>
#include <vector>

#include "Modules/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Utilities/Tests/LogMessageCapture.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace
{
    // An object's stored bytes and its current layout, to be changed by a test.
    struct Stored
    {
        std::vector<uint8_t> bytes;
        TypeTree tree;
    };

    Stored Store(Object& object)
    {
        serializedwriter::SerializedFileWriter writer;
        writer.AddObject(object, 1);
        serializedwriter::BuildInfo info;
        const std::vector<uint8_t> file = writer.Build(&info);
        Stored stored;
        EXPECT_EQ(1u, info.objects.size());
        if (info.objects.size() == 1)
        {
            const auto& placement = info.objects[0];
            stored.bytes.assign(file.begin() + std::ptrdiff_t(placement.position), file.begin() + std::ptrdiff_t(placement.position + placement.size));
        }
        GenerateTypeTree(object, stored.tree, 0);
        return stored;
    }

    int FindNode(const TypeTree& tree, const char* name)
    {
        for (size_t i = 0; i < tree.NodeCount(); ++i)
            if (std::strcmp(tree.GetString(tree.Nodes()[i].m_NameStrOffset), name) == 0)
                return int(i);
        return -1;
    }

    void Rename(TypeTree& tree, const char* from, const char* to)
    {
        const int node = FindNode(tree, from);
        ASSERT_GT(node, 0) << from;
        tree.SetName(TypeTreeIterator(&tree, size_t(node)), to);
    }

    void SetVersion(TypeTree& tree, int version) { tree.GetNodeMutable(TypeTreeIterator(&tree, 0)).m_Version = int16_t(version); }

    // A stored int32 field becomes a bool followed by alignment: the same four bytes for 0 and 1.
    void AsAlignedBool(TypeTree& tree, const char* from, const char* to)
    {
        Rename(tree, from, to);
        const int node = FindNode(tree, to);
        ASSERT_GT(node, 0);
        tree.SetType(TypeTreeIterator(&tree, size_t(node)), "bool");
        TypeTreeNode& n = tree.GetNodeMutable(TypeTreeIterator(&tree, size_t(node)));
        n.m_ByteSize = 1;
        n.m_MetaFlag |= kMetaFlagAlignBytes;
    }

    // The four-byte-aligned position of the one occurrence of a marker value.
    size_t Find(const std::vector<uint8_t>& bytes, float marker)
    {
        size_t found = 0;
        size_t at = 0;
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
            if (std::memcmp(&bytes[i], &marker, 4) == 0)
            {
                ++found;
                at = i;
            }
        EXPECT_EQ(1u, found) << "the marker value must occur once";
        return at;
    }

    template<class T>
    void Put(std::vector<uint8_t>& bytes, size_t at, T value)
    {
        static_assert(sizeof(T) == 4);
        ASSERT_LE(at + 4, bytes.size());
        std::memcpy(&bytes[at], &value, 4);
    }

    template<class T>
    T* Read(const std::vector<uint8_t>& bytes, const TypeTree& tree, int32_t classID)
    {
        serializedwriter::SerializedFileWriter writer;
        serializedwriter::RawObject raw;
        raw.localID = 1;
        raw.classID = classID;
        raw.data = bytes;
        raw.tree = &tree;
        writer.AddRawObject(raw);
        T* read = CreateObjectOfType<T>();
        read->Reset();
        EXPECT_TRUE(serializedwriter::WriteAndReadBack(writer, 1, *read));
        return read;
    }

    bool LogContains(const std::vector<std::string>& messages, const std::string& text)
    {
        for (const std::string& message : messages)
            if (message.find(text) != std::string::npos)
                return true;
        return false;
    }
}

// Versions 7, 3 and 1 of the manager with their field names; stored iteration counts are clamped,
// a stored zero contact offset is refused and a five-entry layer matrix is read as 32 entries, the
// missing layers colliding with all.
TEST_F(PhysicsTest, StoredManagerVersionsAndOldNames)
{
    // The source manager carries marker values the cases patch or rename.
    PhysicsManager* source = CreateObjectOfType<PhysicsManager>();
    source->Reset();
    source->SetDefaultContactOffset(0.0173f);
    source->SetBroadphaseType(1);
    Stored stored = Store(*source);
    DeleteEngineObject(source);

    // After the contact offset: solver iterations (+4), velocity iterations (+8), three flags and
    // alignment, the two cloth values, then the contacts generation (+24).
    const size_t offset = Find(stored.bytes, 0.0173f);
    struct Case
    {
        const char* what;
        int version;
        std::vector<std::pair<const char*, const char*>> renames;
        bool enablePCM;  // the contacts generation stored as the version 3 bool
        int32_t iterations;
        int32_t velocityIterations;
        float contactOffset;
        int expectedIterations;
        int expectedVelocityIterations;
        float expectedContactOffset;
    };
    const Case cases[] = {
        {"version 7", 7, {}, false, 0, 300, 0.0173f, 1, 255, 0.0173f},
        {"version 7 with zero contact offset", 7, {}, false, 6, 1, 0.0f, 6, 1, 0.01f},
        {"version 3 with m_EnablePCM and old names", 3,
         {{"m_BounceThreshold", "m_BounceTreshold"}, {"m_DefaultSolverIterations", "m_SolverIterationCount"},
          {"m_DefaultSolverVelocityIterations", "m_SolverVelocityIterationCount"}},
         true, 300, 0, 0.0173f, 255, 1, 0.0173f},
        {"version 1 with m_RaycastsHitTriggers", 1,
         {{"m_QueriesHitTriggers", "m_RaycastsHitTriggers"}, {"m_DefaultSolverVelocityIterations", "m_SolverVelocityIterations"}},
         false, 4, 9, 0.0173f, 4, 9, 0.0173f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TypeTree tree = stored.tree;
        SetVersion(tree, c.version);
        for (const auto& rename : c.renames)
            Rename(tree, rename.first, rename.second);
        std::vector<uint8_t> bytes = stored.bytes;
        Put<float>(bytes, offset, c.contactOffset);
        Put<int32_t>(bytes, offset + 4, c.iterations);
        Put<int32_t>(bytes, offset + 8, c.velocityIterations);
        const bool shortMatrix = c.version == 7 && c.contactOffset != 0.0f;
        if (shortMatrix)
        {
            // A five-entry layer matrix (after the aligned contacts generation): layer 0 ignores layer 1.
            ASSERT_EQ(32, *reinterpret_cast<const int32_t*>(&bytes[offset + 28]));
            Put<int32_t>(bytes, offset + 28, 5);
            Put<uint32_t>(bytes, offset + 32, 0xFFFFFFFDu);
            bytes.erase(bytes.begin() + std::ptrdiff_t(offset + 32 + 5 * 4), bytes.begin() + std::ptrdiff_t(offset + 32 + 32 * 4));
        }
        if (c.enablePCM)
        {
            AsAlignedBool(tree, "m_ContactsGeneration", "m_EnablePCM");
            Put<int32_t>(bytes, offset + 24, 0);  // PCM off: contacts generation 0
        }
        LogMessageCapture log;
        PhysicsManager* read = Read<PhysicsManager>(bytes, tree, 55);
        EXPECT_EQ(c.expectedIterations, read->GetDefaultSolverIterations());
        EXPECT_EQ(c.expectedVelocityIterations, read->GetDefaultSolverVelocityIterations());
        EXPECT_FLOAT_EQ(c.expectedContactOffset, read->GetDefaultContactOffset());
        EXPECT_EQ(c.contactOffset == 0.0f, LogContains(log.messages, "The default contact offset must be greater than zero"));
        EXPECT_EQ(c.enablePCM ? 0 : 1, read->GetContactsGeneration());
        EXPECT_EQ(1, read->GetBroadphaseType());
        ASSERT_EQ(32u, read->GetLayerCollisionMatrix().size());
        EXPECT_EQ(shortMatrix ? 0xFFFFFFFDu : 0xFFFFFFFFu, read->GetLayerCollisionMatrix()[0]);
        EXPECT_EQ(0xFFFFFFFFu, read->GetLayerCollisionMatrix()[31]);
        DeleteEngineObject(read);
    }
}

// "m_Extents" of a version 1 box is half its size; "m_FreezeRotation" of a version 1 body freezes
// the three rotation axes.
TEST_F(PhysicsTest, StoredBoxExtentsAndFrozenRotation)
{
    BoxCollider* box = CreateObjectOfType<BoxCollider>();
    box->Reset();
    box->SetSize(Vector3f(0.5f, 1, 2));
    Stored storedBox = Store(*box);
    DeleteEngineObject(box);
    Rename(storedBox.tree, "m_Size", "m_Extents");
    SetVersion(storedBox.tree, 1);
    BoxCollider* readBox = Read<BoxCollider>(storedBox.bytes, storedBox.tree, 65);
    EXPECT_EQ(Vector3f(1, 2, 4), readBox->GetSize());
    DeleteEngineObject(readBox);

    for (int32_t frozen : {1, 0})
    {
        SCOPED_TRACE(frozen);
        Rigidbody* body = CreateObjectOfType<Rigidbody>();
        body->Reset();
        body->SetConstraints(frozen);
        Stored storedBody = Store(*body);
        DeleteEngineObject(body);
        AsAlignedBool(storedBody.tree, "m_Constraints", "m_FreezeRotation");
        SetVersion(storedBody.tree, 1);
        Rigidbody* readBody = Read<Rigidbody>(storedBody.bytes, storedBody.tree, 54);
        EXPECT_EQ(frozen ? 112 : 0, readBody->GetConstraints());
        DeleteEngineObject(readBody);
    }
}

// The spring joint's stored layout in order, read back with its values; a stored minimum above the
// maximum reaches the kit in order while the stored minimum stays.
TEST_F(PhysicsTest, StoredSpringJoint)
{
    SpringJoint* joint = CreateObjectOfType<SpringJoint>();
    joint->Reset();
    joint->SetSpring(123.5f);
    joint->SetMaxDistance(0.75f);
    joint->SetAnchor(Vector3f(0.125f, 0.25f, 0.375f));
    Stored stored = Store(*joint);
    DeleteEngineObject(joint);
    EXPECT_EQ(2, stored.tree.Nodes()[0].m_Version);
    const char* kOrder[] = {"m_ConnectedBody", "m_Anchor", "m_AutoConfigureConnectedAnchor", "m_ConnectedAnchor", "m_Spring", "m_Damper",
                            "m_MinDistance", "m_MaxDistance", "m_Tolerance", "m_BreakForce", "m_BreakTorque", "m_EnableCollision",
                            "m_EnablePreprocessing", "m_MassScale", "m_ConnectedMassScale"};
    int previous = 0;
    for (const char* name : kOrder)
    {
        const int node = FindNode(stored.tree, name);
        EXPECT_GT(node, previous) << name;
        previous = node;
    }
    // The minimum distance is the one stored 0 after the spring and damper: put 2 there.
    const size_t spring = Find(stored.bytes, 123.5f);
    Put(stored.bytes, spring + 8, 2.0f);

    GameObject& go = Make("Stored", Vector3f(0, 0, 0), {TYPEOF(Transform), TYPEOF(Rigidbody)});
    SpringJoint* read = Read<SpringJoint>(stored.bytes, stored.tree, 145);
    EXPECT_FLOAT_EQ(123.5f, read->GetSpring());
    EXPECT_FLOAT_EQ(2.0f, read->GetMinDistance());
    EXPECT_FLOAT_EQ(0.75f, read->GetMaxDistance());
    EXPECT_EQ(Vector3f(0.125f, 0.25f, 0.375f), read->GetAnchor());
    go.AddComponentInternal(read);
    read->Create();
    ASSERT_NE(nullptr, read->GetKitJoint());
    EXPECT_FLOAT_EQ(0.75f, read->GetKitJoint()->getMinDistance());
    EXPECT_FLOAT_EQ(2.0f, read->GetKitJoint()->getMaxDistance());
    read->SetMaxDistance(-1);
    EXPECT_FLOAT_EQ(0.0f, read->GetMaxDistance());
    EXPECT_FLOAT_EQ(2.0f, read->GetMinDistance());
    EXPECT_FLOAT_EQ(0.0f, read->GetKitJoint()->getMinDistance());
    EXPECT_FLOAT_EQ(2.0f, read->GetKitJoint()->getMaxDistance());
}

// A stored version-2 mesh collider's "m_InflateMesh" sets the inflate option over the defaults; the
// current version keeps its cooking options.
TEST_F(PhysicsTest, StoredMeshColliderVersions)
{
    MeshCollider* collider = CreateObjectOfType<MeshCollider>();
    collider->Reset();
    collider->SetCookingOptions(7);
    collider->SetSkinWidth(0.125f);
    Stored stored = Store(*collider);
    DeleteEngineObject(collider);
    MeshCollider* current = Read<MeshCollider>(stored.bytes, stored.tree, 64);
    EXPECT_EQ(7, current->GetCookingOptions());
    EXPECT_FLOAT_EQ(0.125f, current->GetSkinWidth());
    DeleteEngineObject(current);

    for (int32_t inflate : {1, 0})
    {
        SCOPED_TRACE(inflate);
        Stored old = stored;
        AsAlignedBool(old.tree, "m_CookingOptions", "m_InflateMesh");
        SetVersion(old.tree, 2);
        const size_t skin = Find(old.bytes, 0.125f);
        Put(old.bytes, skin - 4, int32_t(inflate));
        MeshCollider* read = Read<MeshCollider>(old.bytes, old.tree, 64);
        EXPECT_EQ(inflate ? 15 : 14, read->GetCookingOptions());
        DeleteEngineObject(read);
    }
}
